#include <mining/blockassembler.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/merkle.h>
#include <consensus/pow.h>
#include <consensus/subsidy.h>
#include <consensus/txcheck.h>
#include <consensus/validation.h>
#include <mempool/txmempool.h>
#include <node/blockcheck.h>
#include <node/checkpoints.h>
#include <node/connectblock.h>
#include <node/chainstate.h>
#include <policy/policy.h>
#include <primitives/serialize.h>
#include <storage/coins.h>
#include <util/hookslot.h>
#include <util/logging.h>
#include <util/timedata.h>

#include <algorithm>
#include <map>
#include <queue>
#include <set>
#include <stdexcept>

std::atomic<uint64_t> g_nLastBlockTx{0};
std::atomic<uint64_t> g_nLastBlockSize{0};

namespace {

CHookSlot<BlockPaymentsFiller> g_paymentsFiller{"BlockPaymentsFiller", {RequiredHook<BlockPaymentsFiller>("fill")}};
CHookSlot<VposCoinbasePayee> g_vposPayee{"VposCoinbasePayee", {RequiredHook<VposCoinbasePayee>("payee")}};

typedef CTxMemPool::txiter PoolIter;

// Score order: a higher modified fee rate first; of equal rates the greater id first.
bool ScoreBefore(PoolIter a, PoolIter b)
{
    const double fa = static_cast<double>(a->GetModifiedFee()) * static_cast<double>(b->GetTxSize());
    const double fb = static_cast<double>(b->GetModifiedFee()) * static_cast<double>(a->GetTxSize());
    if (fa != fb) return fa > fb;
    const uint256& ha = a->GetTxid();
    const uint256& hb = b->GetTxid();
    return std::lexicographical_compare(hb.begin(), hb.end(), ha.begin(), ha.end());
}

struct ScoreQueueLess {
    bool operator()(PoolIter a, PoolIter b) const { return ScoreBefore(b, a); }
};

typedef std::pair<double, PoolIter> PriorityItem;
struct PriorityQueueLess {
    bool operator()(const PriorityItem& a, const PriorityItem& b) const
    {
        if (a.first != b.first) return a.first < b.first;
        return ScoreBefore(b.second, a.second);
    }
};

Mutex g_assemblerSettingsMutex;
CBlockAssemblerSettings g_assemblerSettings GUARDED_BY(g_assemblerSettingsMutex);

// Shared by every miner thread; each keeps its own counter.
Mutex g_extraNonceMutex;
uint256 g_extraNoncePrevHash GUARDED_BY(g_extraNonceMutex);

} // namespace

void SetBlockAssemblerSettings(const CBlockAssemblerSettings& settings)
{
    LockGuard<Mutex> lock(g_assemblerSettingsMutex);
    g_assemblerSettings = settings;
}

CBlockAssemblerSettings GetBlockAssemblerSettings()
{
    LockGuard<Mutex> lock(g_assemblerSettingsMutex);
    return g_assemblerSettings;
}

void SetBlockPaymentsFiller(BlockPaymentsFiller filler)
{
    g_paymentsFiller.Set(std::move(filler));
}

void SetVposCoinbasePayee(VposCoinbasePayee payee)
{
    g_vposPayee.Set(std::move(payee));
}

bool LargeBlocksActive(const CBlockIndex* pindexPrev, const ConsensusParams& params)
{
    return GetVersionBitsState(pindexPrev, params, DEPLOYMENT_ZOM0001, g_deploymentStateCache) == THRESHOLD_ACTIVE;
}

int64_t RefreshBlockTime(CBlockHead& block, const ConsensusParams& params, const CBlockIndex* pindexPrev)
{
    const int64_t nNew = std::max(pindexPrev->ComputeMedianTime() + 1, GetAdjustedTime());
    const int64_t nOld = block.nTime;
    if (pindexPrev->nHeight + 1 < g_nStartVPOSHeight) {
        if (nOld < nNew) block.nTime = static_cast<uint32_t>(nNew);
        if (params.fPowAllowMinDifficulty) block.nBits = GetNextWorkRequired(pindexPrev, &block, params);
    }
    return nNew - nOld;
}

void AdvanceExtraNonce(CBlock& block, const CBlockIndex* pindexPrev, uint32_t& nExtraNonce)
{
    {
        LockGuard<Mutex> lock(g_extraNonceMutex);
        if (g_extraNoncePrevHash != block.hashPrevBlock) {
            nExtraNonce = 0;
            g_extraNoncePrevHash = block.hashPrevBlock;
        }
    }
    ++nExtraNonce;
    const int nHeight = pindexPrev->nHeight + 1;
    if (nHeight >= g_nStartVPOSHeight) {
        nExtraNonce = 0;
        return;
    }
    CMutableTransaction coinbase(block.vtx[0]);
    coinbase.vin[0].scriptSig = (CScript() << nHeight) << CScriptNumber(nExtraNonce);
    block.vtx[0] = CTransaction(coinbase);
    block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
}

bool TestBlockValidity(CValidationState& state, const CChainParams& chainParams, const CBlock& block,
                       CBlockIndex* pindexPrev, bool fCheckPOW, bool fCheckMerkleRoot)
{
    if (!pindexPrev || pindexPrev != chainActive.Tip()) return state.SetError("TestBlockValidity(): not on the tip");
    if (g_fUseCheckpoints && !CheckIndexAgainstCheckpoint(pindexPrev, state, chainParams)) {
        return LogError("%s: CheckIndexAgainstCheckpoint(): %s", "TestBlockValidity", state.GetRejectReason());
    }
    CCoinsViewCache view(g_pChainStateCache);
    const uint256 hash = block.GetHash();
    CBlockIndex indexDummy;
    indexDummy.pBlockHash = &hash;
    indexDummy.pprev = pindexPrev;
    indexDummy.nHeight = pindexPrev->nHeight + 1;
    indexDummy.nVersion = block.nVersion;
    indexDummy.hashMerkleRoot = block.hashMerkleRoot;
    indexDummy.nTime = block.nTime;
    indexDummy.nBits = block.nBits;
    indexDummy.nNonce = block.nNonce;
    if (!ContextualCheckBlockHeader(block, state, pindexPrev)) return false;
    // Nothing has accepted this header yet, and CheckBlock leaves the clock to header acceptance:
    // a proposal or template is refused for a future time just as its submission would be.
    if (!CheckBlockHeader(block, state, fCheckPOW)) return false;
    if (!CheckBlock(block, indexDummy.nHeight, state, fCheckPOW, fCheckMerkleRoot)) return false;
    if (!ContextualCheckBlock(block, state, pindexPrev)) return false;
    return ConnectBlock(block, state, &indexDummy, view, true);
}

std::unique_ptr<CBlockCandidate> CreateNewBlock(const CChainParams& chainParams, const CScript& scriptPubKeyIn)
{
    const ConsensusParams& consensus = chainParams.GetConsensus();
    auto candidate = std::make_unique<CBlockCandidate>();
    CBlock& block = candidate->block;

    CMutableTransaction coinbase;
    coinbase.vin.resize(1);
    coinbase.vout.resize(1);
    coinbase.vout[0].scriptPubKey = scriptPubKeyIn;

    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    CBlockIndex* pindexPrev = chainActive.Tip();
    if (!pindexPrev) return nullptr;
    candidate->pindexPrev = pindexPrev;
    const int nHeight = pindexPrev->nHeight + 1;
    // Blocks from the VPOS start height on pay the local masternode that produces them.
    const bool fVpos = nHeight >= g_nStartVPOSHeight;
    if (fVpos) {
        const VposCoinbasePayee payee = g_vposPayee.Get();
        if (!payee || !payee(coinbase.vout[0].scriptPubKey)) return nullptr;
    }

    const bool fLarge = LargeBlocksActive(pindexPrev, consensus);
    const uint64_t nLimitSize = fLarge ? MAX_BLOCK_SIZE_LARGE : MAX_BLOCK_SIZE_LEGACY;
    const int64_t nSigOpLimit = static_cast<int64_t>(fLarge ? MAX_BLOCK_SIGOPS_LARGE : MAX_BLOCK_SIGOPS_LEGACY);
    const CBlockAssemblerSettings settings = GetBlockAssemblerSettings();
    const uint64_t nMaxSize = std::max<uint64_t>(1000, std::min<uint64_t>(nLimitSize - 1000, settings.nBlockMaxSize));
    const uint64_t nPrioritySize = std::min(nMaxSize, settings.nBlockPrioritySize);
    const uint64_t nMinSize = std::min(nMaxSize, settings.nBlockMinSize);
    const bool fPrintPriority = settings.fPrintPriority;
    block.nTime = static_cast<uint32_t>(GetAdjustedTime());
    const int64_t nMedianTimePast = pindexPrev->ComputeMedianTime();

    block.vtx.emplace_back();
    candidate->txFees.push_back(-1);
    candidate->txSigOps.push_back(-1);

    block.nVersion = GetNextBlockVersion(pindexPrev, consensus, false);
    if (chainParams.MineOnDemand() && settings.nBlockVersion) block.nVersion = static_cast<int32_t>(*settings.nBlockVersion);

    uint64_t nBlockSize = 1000;
    int64_t nBlockSigOps = 100;
    uint64_t nBlockTx = 0;
    int nNearFull = 0;
    CAmount nFees = 0;
    {
        LockGuard<RecursiveMutex> poolLock(g_txMemPool.poolLock);
        bool fPriorityPhase = nPrioritySize > 0;
        double dPriority = -1.0;
        std::vector<PriorityItem> vPriority;
        if (fPriorityPhase) {
            for (PoolIter it = g_txMemPool.mapTx.begin(); it != g_txMemPool.mapTx.end(); ++it) {
                double dPriorityDelta = 0;
                CAmount nFeeDelta = 0;
                g_txMemPool.ApplyTxDeltas(it->GetTxid(), dPriorityDelta, nFeeDelta);
                vPriority.emplace_back(it->GetPriorityAtHeight(static_cast<uint32_t>(nHeight)) + dPriorityDelta, it);
            }
            std::make_heap(vPriority.begin(), vPriority.end(), PriorityQueueLess());
        }
        std::set<PoolIter, CompareEntryRefByTxid> inBlock, waitSet;
        std::map<PoolIter, double, CompareEntryRefByTxid> waitPriority;
        std::priority_queue<PoolIter, std::vector<PoolIter>, ScoreQueueLess> childQueue;

        const auto& byScore = g_txMemPool.mapTx.get<ByMiningScore>();
        auto scoreIt = byScore.begin();
        while (scoreIt != byScore.end() || !childQueue.empty()) {
            PoolIter it;
            bool fPriorityItem = false;
            if (fPriorityPhase && !vPriority.empty()) {
                std::pop_heap(vPriority.begin(), vPriority.end(), PriorityQueueLess());
                dPriority = vPriority.back().first;
                it = vPriority.back().second;
                vPriority.pop_back();
                fPriorityItem = true;
            } else if (childQueue.empty()) {
                it = g_txMemPool.mapTx.project<0>(scoreIt);
                ++scoreIt;
            } else {
                it = childQueue.top();
                childQueue.pop();
            }
            if (inBlock.count(it)) continue;

            bool fParentMissing = false;
            for (PoolIter parent : g_txMemPool.GetMemPoolParents(it)) {
                if (!inBlock.count(parent)) {
                    fParentMissing = true;
                    break;
                }
            }
            if (fParentMissing) {
                if (fPriorityItem)
                    waitPriority[it] = dPriority;
                else
                    waitSet.insert(it);
                continue;
            }

            const uint64_t nTxSize = it->GetTxSize();
            if (fPriorityPhase && (nBlockSize + nTxSize >= nPrioritySize || dPriority <= PRIORITY_PHASE_FLOOR)) {
                fPriorityPhase = false;
                waitPriority.clear();
            }
            if (!fPriorityItem && it->GetModifiedFee() < g_minRelayFeeRate.FeeForSize(nTxSize) && nBlockSize >= nMinSize) break;
            if (nBlockSize + nTxSize >= nMaxSize) {
                if (nBlockSize > nMaxSize - 100 || nNearFull > 50) break;
                if (nBlockSize > nMaxSize - 1000) nNearFull++;
                continue;
            }
            if (!IsTransactionFinal(it->GetTx(), nHeight, nMedianTimePast)) continue;
            // The pool takes only new-version transactions, which a block below the protocol-v1
            // height may not carry; including one would make every candidate fail its check.
            if (IsProtocolV0Height(nHeight) && it->GetTx().nVersion > 101) continue;
            // The pool judged its outputs' lock windows at an earlier height, or not at all before
            // the masternode sync passed its waiting stage; one that a block at this height refuses
            // is left out (it stays pooled until it expires), or every candidate would fail.
            CValidationState txState;
            if (!CheckTransaction(it->GetTx(), txState, CHECK_TX_BLOCK, nHeight)) continue;
            const int64_t nTxSigOps = it->GetSigOps();
            if (nBlockSigOps + nTxSigOps >= nSigOpLimit) {
                if (nBlockSigOps > nSigOpLimit - 2) break;
                continue;
            }

            block.vtx.push_back(it->GetTx());
            candidate->txFees.push_back(it->GetFee());
            candidate->txSigOps.push_back(nTxSigOps);
            nBlockTx++;
            nFees += it->GetFee();
            nBlockSize += nTxSize;
            nBlockSigOps += nTxSigOps;
            if (fPrintPriority) {
                double dPriorityDelta = 0;
                CAmount nFeeDelta = 0;
                g_txMemPool.ApplyTxDeltas(it->GetTxid(), dPriorityDelta, nFeeDelta);
                WriteDebugLog(FormatToString("priority %.1f fee %s txid %s\n",
                                             it->GetPriorityAtHeight(static_cast<uint32_t>(nHeight)) + dPriorityDelta,
                                             CFeePerKb(it->GetModifiedFee(), nTxSize).ToString(), it->GetTxid().ToString()));
            }
            inBlock.insert(it);
            for (PoolIter child : g_txMemPool.GetMemPoolChildren(it)) {
                if (fPriorityPhase) {
                    auto wait = waitPriority.find(child);
                    if (wait != waitPriority.end()) {
                        vPriority.emplace_back(wait->second, child);
                        std::push_heap(vPriority.begin(), vPriority.end(), PriorityQueueLess());
                        waitPriority.erase(wait);
                    }
                } else if (waitSet.erase(child)) {
                    childQueue.push(child);
                }
            }
        }
    }

    const CAmount nReward = (fVpos ? CalcVposBlockSubsidy(pindexPrev->nHeight, consensus, false)
                                   : CalcBlockSubsidy(static_cast<int32_t>(pindexPrev->nBits), pindexPrev->nHeight, consensus, false)) +
                            nFees;
    coinbase.vout[0].nValue = nReward;
    coinbase.vin[0].scriptSig = CScript() << nHeight << OP_0;
    // Blocks below the protocol-v1 height take only transactions of the old versions.
    if (IsProtocolV0Height(nHeight)) coinbase.nVersion = 1;
    const BlockPaymentsFiller filler = g_paymentsFiller.Get();
    if (filler) filler(coinbase, nHeight, nReward, block.txoutMasternodePayee, block.voutSuperblockPayees);
    g_nLastBlockTx = nBlockTx;
    g_nLastBlockSize = nBlockSize;
    block.vtx[0] = CTransaction(coinbase);
    candidate->txFees[0] = -nFees;

    block.hashPrevBlock = pindexPrev->GetBlockHash();
    RefreshBlockTime(block, consensus, pindexPrev);
    block.nBits = fVpos ? 0 : GetNextWorkRequired(pindexPrev, &block, consensus);
    block.nNonce = 0;
    candidate->txSigOps[0] = CountLegacySigOps(block.vtx[0]);
    if (fVpos) return candidate;

    CValidationState state;
    if (!TestBlockValidity(state, chainParams, block, pindexPrev, false, false))
        throw std::runtime_error(FormatToString("%s: TestBlockValidity failed: %s", "CreateNewBlock", FormatValidationState(state)));
    return candidate;
}
