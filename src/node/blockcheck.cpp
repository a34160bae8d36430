#include <node/blockcheck.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/merkle.h>
#include <consensus/pow.h>
#include <consensus/txcheck.h>
#include <consensus/validation.h>
#include <consensus/versionbits.h>
#include <node/txverify.h>
#include <primitives/script.h>
#include <primitives/serialize.h>
#include <util/hookslot.h>
#include <util/logging.h>
#include <util/time.h>
#include <util/timedata.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

Mutex g_forkPayeeMutex;
CScript g_forkPayeeScript GUARDED_BY(g_forkPayeeMutex);

CHookSlot<VposBlockCheck> g_vposBlockCheck{"VposBlockCheck", {RequiredHook<VposBlockCheck>("checkBlock")}};
CHookSlot<InstantLockView> g_instantLockView{"InstantLockView", {
    RequiredHook("isFilteringActive", &InstantLockView::isFilteringActive),
    RequiredHook("getLockingTx", &InstantLockView::getLockingTx),
}};

bool IsForkFirstBlockOnParent(const CBlockHead& header, const CBlockIndex* pindexParent)
{
    if (!pindexParent || pindexParent->nHeight + 1 != g_nForkHeight) return false;
    CScript payee;
    {
        LockGuard<Mutex> lock(g_forkPayeeMutex);
        payee = g_forkPayeeScript;
    }
    if (payee.empty()) return false;
    return IsForkFirstBlockOn(header, pindexParent, GetNextBlockVersion(pindexParent, Params().GetConsensus(), false),
                              payee);
}

/**
 * The rules ask, block after block, how many of the last nWindow entries carry version 2, 3 or
 * 4 or more. Each entry keeps the counts of its window, so that its child's follow from one
 * entry that joins and one that leaves instead of a walk over the window. An entry's parent,
 * height and version never change once it is linked, so its counts stay true.
 */
constexpr int MAJORITY_FIRST_VERSION = 2;
constexpr int MAJORITY_VERSIONS = 3;
constexpr int MAJORITY_MAX_WINDOW = 0xffff; // the counts are 16 bits wide

Mutex g_majorityCountsMutex;

void CountMajorityEntry(uint16_t (&nAtLeast)[MAJORITY_VERSIONS], const CBlockIndex* pindex, int nStep)
{
    for (int i = 0; i < MAJORITY_VERSIONS; i++) {
        if (pindex->nVersion >= MAJORITY_FIRST_VERSION + i) nAtLeast[i] = static_cast<uint16_t>(nAtLeast[i] + nStep);
    }
}

/**
 * Counts the window of pstart by a walk and keeps the counts when the heights step by one
 * down the window and, if the window is cut short, end at 0: then the window is the heights
 * above pstart's less nWindow, which the step from parent to child relies on.
 */
void WalkMajorityWindow(const CBlockIndex* pstart, int nWindow, uint16_t (&nAtLeast)[MAJORITY_VERSIONS])
    REQUIRES(g_majorityCountsMutex)
{
    bool fHeightsStep = true;
    const CBlockIndex* pOldest = pstart;
    int nEntries = 0;
    for (const CBlockIndex* p = pstart; p && nEntries < nWindow; p = p->pprev, nEntries++) {
        if (p != pstart && p->nHeight + 1 != pOldest->nHeight) fHeightsStep = false;
        CountMajorityEntry(nAtLeast, p, 1);
        pOldest = p;
    }
    if (nEntries < nWindow && pOldest->nHeight != 0) fHeightsStep = false;
    if (!fHeightsStep) return;
    pstart->nMajorityWindow = nWindow;
    std::copy(std::begin(nAtLeast), std::end(nAtLeast), pstart->nMajorityAtLeast);
}

/** The counts of pstart's window of nWindow entries, from its own, its parent's or a walk. */
void GetMajorityCounts(const CBlockIndex* pstart, int nWindow, uint16_t (&nAtLeast)[MAJORITY_VERSIONS])
    EXCLUDES(g_majorityCountsMutex)
{
    LockGuard<Mutex> lock(g_majorityCountsMutex);
    if (pstart->nMajorityWindow == nWindow) {
        std::copy(std::begin(pstart->nMajorityAtLeast), std::end(pstart->nMajorityAtLeast), nAtLeast);
        return;
    }
    const CBlockIndex* pprev = pstart->pprev;
    if (!pprev || pprev->nMajorityWindow != nWindow || pstart->nHeight != pprev->nHeight + 1) {
        WalkMajorityWindow(pstart, nWindow, nAtLeast);
        return;
    }
    std::copy(std::begin(pprev->nMajorityAtLeast), std::end(pprev->nMajorityAtLeast), nAtLeast);
    CountMajorityEntry(nAtLeast, pstart, 1);
    // The parent's window is full: its oldest entry leaves. The heights step by one down to it.
    if (pstart->nHeight >= nWindow) CountMajorityEntry(nAtLeast, pstart->GetAncestorAtHeight(pstart->nHeight - nWindow), -1);
    pstart->nMajorityWindow = nWindow;
    std::copy(std::begin(nAtLeast), std::end(nAtLeast), pstart->nMajorityAtLeast);
}

bool Reject(CValidationState& state, int32_t score, const std::string& reason, bool corruptionPossible = false,
            unsigned int code = REJECT_INVALID_DATA)
{
    return state.SetInvalid(score, code, reason, corruptionPossible);
}

} // namespace

int GetBlockHeightByHash(const uint256& hash)
{
    BlockMap::const_iterator mi = mapBlockIndex.find(hash);
    if (mi == mapBlockIndex.end() || !mi->second) return -1;
    return mi->second->nHeight;
}

void SetForkFirstBlockPayee(const CScript& payeeScript)
{
    LockGuard<Mutex> lock(g_forkPayeeMutex);
    g_forkPayeeScript = payeeScript;
}

CScript GetForkFirstBlockPayee()
{
    LockGuard<Mutex> lock(g_forkPayeeMutex);
    return g_forkPayeeScript;
}

bool IsForkFirstBlock(const CBlockHead& header)
{
    BlockMap::const_iterator mi = mapBlockIndex.find(header.hashPrevBlock);
    return mi != mapBlockIndex.end() && IsForkFirstBlockOnParent(header, mi->second);
}

bool IsSuperMajority(int minVersion, const CBlockIndex* pstart, unsigned int nRequired, int nWindow)
{
    if (pstart && nWindow > 0 && nWindow <= MAJORITY_MAX_WINDOW && minVersion >= MAJORITY_FIRST_VERSION &&
        minVersion < MAJORITY_FIRST_VERSION + MAJORITY_VERSIONS) {
        uint16_t nAtLeast[MAJORITY_VERSIONS] = {};
        GetMajorityCounts(pstart, nWindow, nAtLeast);
        return nAtLeast[minVersion - MAJORITY_FIRST_VERSION] >= nRequired;
    }
    unsigned int nFound = 0;
    for (int i = 0; i < nWindow && nFound < nRequired && pstart; i++, pstart = pstart->pprev) {
        if (pstart->nVersion >= minVersion) ++nFound;
    }
    return nFound >= nRequired;
}

double GetDifficultyOfBits(uint32_t nBits)
{
    const uint32_t nMantissa = nBits & 0x00ffffff;
    // No target at all: the difficulty that no required bits come near.
    if (nMantissa == 0) return 0.0;
    int nShift = static_cast<int>(nBits >> 24);
    double dDiff = 65535.0 / static_cast<double>(nMantissa);
    for (; nShift < 29; nShift++) dDiff *= 256.0;
    for (; nShift > 29; nShift--) dDiff /= 256.0;
    return dDiff;
}

void ComputeTxListSerializedSize(const std::vector<CTransaction>& vtx, uint64_t& nBytes)
{
    nBytes += GetCompactSizeLength(vtx.size());
    for (const CTransaction& tx : vtx) ComputeTxSerializedSize(tx, nBytes);
}

uint64_t ComputeBlockSerializedSize(const CBlock& block)
{
    uint64_t nBytes = CBlockHead::SERIALIZED_SIZE;
    ComputeTxListSerializedSize(block.vtx, nBytes);
    return nBytes;
}

unsigned int CountLegacySigOps(const CTransaction& tx)
{
    unsigned int n = 0;
    for (const CTxIn& in : tx.vin) n += in.scriptSig.CountSigOps(false);
    for (const CTxOut& out : tx.vout) n += out.scriptPubKey.CountSigOps(false);
    return n;
}

bool AreLockPointsValid(const CLockPoints* lp)
{
    CONSENSUS_ASSERT(lp);
    if (!lp->pMaxInputBlock) return true;
    return chainActive.HasBlock(lp->pMaxInputBlock);
}

void SetVposBlockCheck(VposBlockCheck check) { g_vposBlockCheck.Set(std::move(check)); }

void SetInstantLockView(InstantLockView view) { g_instantLockView.Set(std::move(view)); }

// ---- Header checks ---------------------------------------------------------------------------

namespace {

bool CheckHeaderProofOfWork(const CBlockHead& header, CValidationState& state, bool fCheckPOW) REQUIRES(g_chainLock)
{
    // An orphan is taken for a block of the era after the best header: headers run ahead of the
    // blocks, and past the VPOS start a header has no work to check. Headers that lag behind the
    // clock cannot tell that era (the network may be past the VPOS start while they are not): such
    // an orphan is not judged by its work, it only waits for its parent.
    const int nParentHeight = GetBlockHeightByHash(header.hashPrevBlock);
    if (nParentHeight < 0 &&
        (!pindexBestHeader || pindexBestHeader->GetBlockTime() < GetAdjustedTime() - Params().TipAgeLimit())) {
        return true;
    }
    const int nHeight = nParentHeight >= 0 ? nParentHeight + 1 : pindexBestHeader->nHeight + 1;
    // One line for the refusal: the block's sender, often a nonce search through submitblock, hears why.
    if (nHeight < g_nStartVPOSHeight && fCheckPOW &&
        TestProofOfWork(header.GetHash(), header.nBits, Params().GetConsensus()) != ProofOfWorkResult::VALID) {
        LogError("CheckBlockHeader(): proof of work failed");
        return Reject(state, 50, "high-hash");
    }
    return true;
}

} // namespace

bool IsBlockTimeTooNew(int64_t nBlockTime) { return nBlockTime > GetAdjustedTime() + MAX_FUTURE_BLOCK_TIME; }

bool IsRefusedForTheClock(const CValidationState& state)
{
    return state.IsInvalid() && state.GetRejectReason() == "time-too-new";
}

bool CheckBlockHeader(const CBlockHead& header, CValidationState& state, bool fCheckPOW)
{
    if (IsForkFirstBlock(header)) return true;
    if (!CheckHeaderProofOfWork(header, state, fCheckPOW)) return false;
    if (IsBlockTimeTooNew(header.GetBlockTime())) {
        LogError("CheckBlockHeader(): block timestamp too far in the future");
        return Reject(state, 0, "time-too-new");
    }
    return true;
}

bool ContextualCheckBlockHeader(const CBlockHead& header, CValidationState& state, const CBlockIndex* pindexPrev)
{
    CONSENSUS_ASSERT(pindexPrev);
    const CChainParams& chainParams = Params();
    const ConsensusParams& consensus = chainParams.GetConsensus();
    const int nHeight = pindexPrev->nHeight + 1;

    if (nHeight < g_nStartVPOSHeight) {
        if (chainParams.NetworkName() == "main" && nHeight < DGW_TOLERANCE_END_HEIGHT) {
            // The early main chain was mined while nodes disagreed slightly on the retarget.
            const double d1 = GetDifficultyOfBits(header.nBits);
            const double d2 = GetDifficultyOfBits(GetNextWorkRequired(pindexPrev, &header, consensus));
            const double dDelta = std::fabs(d1 - d2);
            if (!(dDelta <= 0.5 * d1)) {
                LogError("%s : incorrect proof of work (DGW pre-fork) - %f %f %f at %d", "ContextualCheckBlockHeader",
                         dDelta, d1, d2, nHeight);
                return Reject(state, 100, "bad-diffbits");
            }
        } else if (!IsForkFirstBlockOnParent(header, pindexPrev) &&
                   header.nBits != GetNextWorkRequired(pindexPrev, &header, consensus)) {
            LogError("%s : incorrect proof of work at %d", "ContextualCheckBlockHeader", nHeight);
            return Reject(state, 100, "bad-diffbits");
        }
    }

    if (header.GetBlockTime() <= pindexPrev->ComputeMedianTime()) {
        LogError("%s: block's timestamp is too early", "ContextualCheckBlockHeader");
        return Reject(state, 0, "time-too-old");
    }

    static const struct {
        int32_t nBelow;
        const char* format;
    } outdated[] = {
        {2, "%s: rejected nVersion=1 block"},
        {3, "%s: rejected nVersion=2 block"},
        {4, "%s : rejected nVersion=3 block"},
    };
    for (const auto& rule : outdated) {
        if (header.nVersion < rule.nBelow &&
            IsSuperMajority(rule.nBelow, pindexPrev, consensus.nMajorityRejectOutdated, consensus.nMajorityWindowBlocks)) {
            LogError(rule.format, "ContextualCheckBlockHeader");
            return Reject(state, 0, "bad-version", false, REJECT_OUTDATED);
        }
    }
    return true;
}

// ---- Block checks ----------------------------------------------------------------------------

bool CheckBlock(const CBlock& block, const int& nHeight, CValidationState& state, bool fCheckPOW, bool fCheckMerkleRoot)
{
    if (block.fBlockChecked) return true;

    if (block.vtx.empty() || !block.vtx[0].IsCoinbaseTx()) {
        LogError("CheckBlock(): first tx is not coinbase");
        return Reject(state, 100, "bad-cb-missing");
    }
    for (size_t i = 1; i < block.vtx.size(); i++) {
        if (block.vtx[i].IsCoinbaseTx()) {
            LogError("CheckBlock(): more than one coinbase");
            return Reject(state, 100, "bad-cb-multiple");
        }
    }

    // The clock was asked when the header came in: a stored block is neither refused nor marked
    // failed later because the clock has since been set back.
    if (!IsForkFirstBlock(block) && !CheckHeaderProofOfWork(block, state, fCheckPOW)) return false;

    if (nHeight >= g_nStartVPOSHeight) {
        const VposBlockCheck check = g_vposBlockCheck.Get();
        if (check && !check(block, state, nHeight, fCheckPOW)) return false;
    }

    if (fCheckMerkleRoot) {
        bool fMutated = false;
        const uint256 root = ComputeBlockMerkleRoot(block, &fMutated);
        if (root != block.hashMerkleRoot) {
            LogError("CheckBlock(): hashMerkleRoot mismatch");
            return Reject(state, 100, "bad-txnmrklroot", true);
        }
        // Two lists of transactions can share a root when one repeats a subtree of the other.
        if (fMutated) {
            LogError("CheckBlock(): duplicate transaction");
            return Reject(state, 100, "bad-txns-duplicate", true);
        }
    }

    if (block.vtx.size() > MAX_BLOCK_SIZE_LARGE || ComputeBlockSerializedSize(block) > MAX_BLOCK_SIZE_LARGE) {
        LogError("%s: size limits failed", "CheckBlock");
        return Reject(state, 100, "bad-blk-length");
    }

    const InstantLockView locks = g_instantLockView.Get();
    if (locks.isFilteringActive && locks.getLockingTx) {
        if (locks.isFilteringActive()) {
            for (const CTransaction& tx : block.vtx) {
                if (tx.IsCoinbaseTx()) continue;
                for (const CTxIn& in : tx.vin) {
                    uint256 hashLocking;
                    if (locks.getLockingTx(in.prevout, hashLocking) && hashLocking != tx.GetHash()) {
                        g_mapLockConflictBlocks.emplace(block.GetHash(), GetTime());
                        LogError("CheckBlock(VESK): transaction %s conflicts with transaction lock %s",
                                 tx.GetHash().ToString(), hashLocking.ToString());
                        return Reject(state, 0, "conflict-tx-lock");
                    }
                }
            }
        } else {
            LogPrintCategory(nullptr, "CheckBlock(VESK): spork is off, skipping transaction locking checks\n");
        }
    }

    for (const CTransaction& tx : block.vtx) {
        if (!CheckTransaction(tx, state, CHECK_TX_BLOCK, nHeight)) {
            return LogError("CheckBlock(): CheckTransaction of %s failed with %s", tx.GetHash().ToString(),
                            FormatValidationState(state));
        }
    }

    uint64_t nSigOps = 0;
    for (const CTransaction& tx : block.vtx) nSigOps += CountLegacySigOps(tx);
    if (nSigOps > MAX_BLOCK_SIGOPS_LARGE) {
        LogError("CheckBlock(): out-of-bounds SigOpCount");
        return Reject(state, 100, "bad-blk-sigops");
    }

    if (fCheckPOW && fCheckMerkleRoot) block.fBlockChecked = true;
    return true;
}

bool ContextualCheckBlock(const CBlock& block, CValidationState& state, const CBlockIndex* pindexPrev)
{
    const ConsensusParams& consensus = Params().GetConsensus();
    const int nHeight = pindexPrev ? pindexPrev->nHeight + 1 : 0;

    const bool fCsv = pindexPrev &&
                      GetVersionBitsState(pindexPrev, consensus, DEPLOYMENT_CSV, g_deploymentStateCache) == THRESHOLD_ACTIVE;
    const int64_t nLockTimeCutoff = fCsv ? pindexPrev->ComputeMedianTime() : block.GetBlockTime();

    const bool fLarge = GetVersionBitsState(pindexPrev, consensus, DEPLOYMENT_ZOM0001, g_deploymentStateCache) == THRESHOLD_ACTIVE;
    const uint64_t nMaxSize = fLarge ? MAX_BLOCK_SIZE_LARGE : MAX_BLOCK_SIZE_LEGACY;
    const uint64_t nMaxSigOps = fLarge ? MAX_BLOCK_SIGOPS_LARGE : MAX_BLOCK_SIGOPS_LEGACY;

    if (block.vtx.empty() || block.vtx.size() > nMaxSize || ComputeBlockSerializedSize(block) > nMaxSize) {
        LogError("%s: size limits failed", "ContextualCheckBlock");
        return Reject(state, 100, "bad-blk-length");
    }

    uint64_t nSigOps = 0;
    for (const CTransaction& tx : block.vtx) {
        if (!IsTransactionFinal(tx, nHeight, nLockTimeCutoff)) {
            LogError("%s: contains a non-final transaction", "ContextualCheckBlock");
            return Reject(state, 10, "bad-txns-nonfinal");
        }
        if (fLarge) {
            uint64_t nTxSize = 0;
            ComputeTxSerializedSize(tx, nTxSize);
            if (nTxSize > MAX_TX_SIZE_ZOM0001) {
                LogError("%s: contains an over-sized transaction", "ContextualCheckBlock");
                return Reject(state, 100, "bad-txns-oversized");
            }
        }
        nSigOps += CountLegacySigOps(tx);
    }
    if (nSigOps > nMaxSigOps) {
        LogError("%s: out-of-bounds SigOpCount", "ContextualCheckBlock");
        return Reject(state, 100, "bad-blk-sigops");
    }

    if (pindexPrev && block.nVersion >= 2 &&
        IsSuperMajority(2, pindexPrev, consensus.nMajorityEnforceUpgrade, consensus.nMajorityWindowBlocks)) {
        const CScript expect = CScript().PushInt64(nHeight);
        const CTransaction& coinbase = block.vtx[0];
        const bool fMatches = !coinbase.vin.empty() && coinbase.vin[0].scriptSig.size() >= expect.size() &&
                              std::equal(expect.begin(), expect.end(), coinbase.vin[0].scriptSig.begin());
        if (!fMatches) {
            LogError("%s: block height mismatch in coinbase", "ContextualCheckBlock");
            return Reject(state, 100, "bad-cb-height");
        }
    }
    return true;
}
