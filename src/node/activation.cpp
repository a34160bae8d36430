#include <node/activation.h>

#include <consensus/assert.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/validation.h>
#include <node/blockaccept.h>
#include <node/blockindexcheck.h>
#include <node/blockstorage.h>
#include <node/connectblock.h>
#include <node/disconnect.h>
#include <node/flush.h>
#include <node/poolhooks.h>
#include <node/validationinterface.h>
#include <node/vposstate.h>
#include <primitives/block.h>
#include <storage/coins.h>
#include <util/logging.h>
#include <util/shutdown.h>
#include <util/time.h>
#include <util/ui_interface.h>

#include <list>
#include <vector>

#include <boost/thread/thread.hpp>

namespace {

// Stage totals of ConnectTip for the bench lines, in microseconds.
int64_t g_nTimeReadFromDisk = 0;
int64_t g_nTimeConnectTotal = 0;
int64_t g_nTimeFlush = 0;
int64_t g_nTimeChainState = 0;
int64_t g_nTimePostConnect = 0;
int64_t g_nTimeTotal = 0;

void LogBench(const char* format, int64_t nInterval, int64_t nTotal)
{
    LogPrintCategory("bench", format, nInterval * 0.001, nTotal * 0.000001);
}

// Whether the new tip weighs more than the old one, by the new tip's era.
bool WeighsMore(const CBlockIndex* pindexNew, const CBlockIndex* pindexOld)
{
    if (!pindexOld) return true;
    if (pindexNew->nHeight < g_nStartVPOSHeight) return pindexNew->nChainWork > pindexOld->nChainWork;
    return CompareBestChainActiveTime(pindexNew, pindexOld, false);
}

void NoteMostWorkInvalid(CBlockIndex* pindex) REQUIRES(g_chainLock)
{
    if (pindex->nHeight < g_nStartVPOSHeight) {
        if (!pindexMostWorkInvalid || pindex->nChainWork > pindexMostWorkInvalid->nChainWork) pindexMostWorkInvalid = pindex;
    } else if (!pindexMostWorkInvalid ||
               (pindex->nHeight > pindexMostWorkInvalid->nHeight && CompareBestChainActiveTime(pindex, pindexMostWorkInvalid, false))) {
        pindexMostWorkInvalid = pindex;
    }
}

} // namespace

CBlockIndex* FindBestValidCandidate()
{
    while (true) {
        CBlockIndex* pindexNew = FindBestCandidate();
        if (!pindexNew) return nullptr;

        CBlockIndex* pindexTest = pindexNew;
        bool fRestart = false;
        while (pindexTest && !chainActive.HasBlock(pindexTest)) {
            CONSENSUS_ASSERT(pindexTest->nChainTx || pindexTest->nHeight == 0);
            const bool fFailed = pindexTest->nStatus & BLOCK_FAILED_MASK;
            const bool fMissing = !(pindexTest->nStatus & BLOCK_HAVE_DATA);
            if (fFailed || fMissing) {
                if (fFailed) NoteMostWorkInvalid(pindexNew);
                for (CBlockIndex* pindexFailed = pindexNew; pindexFailed != pindexTest; pindexFailed = pindexFailed->pprev) {
                    if (fFailed) {
                        pindexFailed->nStatus |= BLOCK_FAILED_ANCESTOR;
                    } else {
                        // Back to a candidate once the missing data arrives.
                        mapBlocksUnlinked.insert(std::make_pair(pindexFailed->pprev, pindexFailed));
                    }
                    setBlockIndexCandidates.erase(pindexFailed);
                }
                setBlockIndexCandidates.erase(pindexTest);
                fRestart = true;
                break;
            }
            pindexTest = pindexTest->pprev;
        }
        if (!fRestart) return pindexNew;
    }
}

bool ConnectTip(CValidationState& state, const CChainParams& chainParams, CBlockIndex* pindexNew, const CBlock* pblock)
{
    CONSENSUS_ASSERT(pindexNew->pprev == chainActive.Tip());
    int64_t nTime1 = GetClockMicroseconds();
    CBlock blockRead;
    if (!pblock) {
        if (!ReadBlockFromDisk(blockRead, pindexNew, chainParams.GetConsensus())) {
            return ReportFatalErrorToState(state, "Failed to read block");
        }
        pblock = &blockRead;
    }
    const CBlock& block = *pblock;
    int64_t nTime2 = GetClockMicroseconds();
    g_nTimeReadFromDisk += nTime2 - nTime1;
    LogBench("  - Load block from disk: %.2fms [%.2fs]\n", nTime2 - nTime1, g_nTimeReadFromDisk);

    int64_t nTime3 = 0;
    {
        CCoinsViewCache view(g_pChainStateCache);
        const bool fConnected = ConnectBlock(block, state, pindexNew, view);
        GetValidationSignals().BlockValidated(block, state);
        if (!fConnected) {
            if (state.IsInvalid() && !state.CorruptionPossible()) {
                pindexNew->nStatus |= BLOCK_FAILED_SELF;
                setBlockIndexToWrite.insert(pindexNew);
                setBlockIndexCandidates.erase(pindexNew);
                InvalidChainFound(pindexNew);
            }
            return LogError("ConnectTip(): ConnectBlock %s failed", pindexNew->GetBlockHash().ToString());
        }
        nTime3 = GetClockMicroseconds();
        g_nTimeConnectTotal += nTime3 - nTime2;
        LogBench("  - Connect total: %.2fms [%.2fs]\n", nTime3 - nTime2, g_nTimeConnectTotal);
        const bool fFlushed = view.Flush();
        CONSENSUS_ASSERT(fFlushed && "view.Flush()");
    }
    int64_t nTime4 = GetClockMicroseconds();
    g_nTimeFlush += nTime4 - nTime3;
    LogBench("  - Flush: %.2fms [%.2fs]\n", nTime4 - nTime3, g_nTimeFlush);

    if (!FlushChainState(state, FlushMode::FLUSH_IF_NEEDED)) return false;
    int64_t nTime5 = GetClockMicroseconds();
    g_nTimeChainState += nTime5 - nTime4;
    LogBench("  - Writing chainstate: %.2fms [%.2fs]\n", nTime5 - nTime4, g_nTimeChainState);

    std::list<CTransaction> conflicts;
    const auto removeConnected = g_chainPoolHooks.Get(&CChainPoolHooks::removeForConnectedBlock);
    if (removeConnected) {
        removeConnected(block.vtx, static_cast<uint32_t>(pindexNew->nHeight), conflicts, !InInitialBlockDownload());
    }
    UpdateTip(pindexNew);
    if (pindexNew->nHeight + 1 >= g_nStartVPOSHeight) UpdateVposSelectionOnConnect(pindexNew);

    // The wallet hears of every transaction, also when the producer selection was skipped.
    for (const CTransaction& tx : conflicts) GetValidationSignals().SyncTransaction(tx, nullptr);
    for (const CTransaction& tx : block.vtx) GetValidationSignals().SyncTransaction(tx, &block);

    int64_t nTime6 = GetClockMicroseconds();
    g_nTimePostConnect += nTime6 - nTime5;
    g_nTimeTotal += nTime6 - nTime1;
    LogBench("  - Connect postprocess: %.2fms [%.2fs]\n", nTime6 - nTime5, g_nTimePostConnect);
    LogBench("- Connect block: %.2fms [%.2fs]\n", nTime6 - nTime1, g_nTimeTotal);
    return true;
}

bool ActivateChainStep(CValidationState& state, const CChainParams& chainParams, CBlockIndex* pindexTarget,
                       const CBlock* pblock, bool& fInvalidFound)
{
    const CBlockIndex* pindexOldTip = chainActive.Tip();
    const CBlockIndex* pindexFork = chainActive.FindForkPoint(pindexTarget);

    bool fBlocksDisconnected = false;
    while (chainActive.Tip() && chainActive.Tip() != pindexFork) {
        if (!DisconnectTip(state, chainParams.GetConsensus())) return false;
        fBlocksDisconnected = true;
    }

    std::vector<CBlockIndex*> vpindexToConnect;
    bool fContinue = true;
    int nHeight = pindexFork ? pindexFork->nHeight : -1;
    while (fContinue && nHeight != pindexTarget->nHeight) {
        const int nTargetHeight = std::min(nHeight + MAX_BLOCKS_PER_ACTIVATION_STEP, pindexTarget->nHeight);
        vpindexToConnect.clear();
        vpindexToConnect.reserve(nTargetHeight - nHeight);
        CBlockIndex* pindexIter = pindexTarget->GetAncestorAtHeight(nTargetHeight);
        while (pindexIter && pindexIter->nHeight != nHeight) {
            vpindexToConnect.push_back(pindexIter);
            pindexIter = pindexIter->pprev;
        }
        nHeight = nTargetHeight;

        for (auto it = vpindexToConnect.rbegin(); it != vpindexToConnect.rend(); ++it) {
            CBlockIndex* pindexConnect = *it;
            SetVposConnectingFlag(true);
            const bool fConnected =
                ConnectTip(state, chainParams, pindexConnect, pindexConnect == pindexTarget ? pblock : nullptr);
            SetVposConnectingFlag(false);
            if (!fConnected) {
                if (state.IsInvalid()) {
                    // The lowest entry of this run is the first one tried.
                    if (!state.CorruptionPossible()) InvalidChainFound(vpindexToConnect.back());
                    state = CValidationState();
                    fInvalidFound = true;
                    fContinue = false;
                    break;
                }
                return false;
            }
            DropWorseCandidates();
            if (WeighsMore(chainActive.Tip(), pindexOldTip)) {
                // Better off than before: let other threads have the lock.
                fContinue = false;
                break;
            }
        }
    }

    const CChainPoolHooks pool = g_chainPoolHooks.Get();
    if (fBlocksDisconnected) {
        if (pool.removeInvalidAfterReorg) {
            pool.removeInvalidAfterReorg(*g_pChainStateCache, static_cast<uint32_t>(chainActive.Height() + 1), 3);
        }
        LimitMemoryPool();
    }
    if (pool.checkConsistency) pool.checkConsistency(*g_pChainStateCache, chainActive.Height() + 1);

    if (fInvalidFound) {
        // The tip may now be below blocks the step gave up or that ranked below the old tip when
        // they arrived, and other threads take the lock before the next step goes back to them.
        AddCandidatesNotBelowTip();
        CheckForkWarningOnNewFork(vpindexToConnect.back());
    } else {
        CheckForkWarningConditions();
    }
    return true;
}

bool ActivateBestChain(CValidationState& state, const CChainParams& chainParams, const CBlock* pblock)
{
    CBlockIndex* pindexTarget = nullptr;
    // The tip this call's last step left: the lock is free between steps.
    const CBlockIndex* pindexLeft = nullptr;
    while (true) {
        boost::this_thread::interruption_point();
        if (IsShutdownRequested()) break;

        const CBlockIndex* pindexNewTip = nullptr;
        const CBlockIndex* pindexFork = nullptr;
        bool fInitialDownload = false;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            const CBlockIndex* pindexOldTip = chainActive.Tip();
            // Another caller that moved the chain meanwhile may have gone past the target, or
            // off its branch: stepping to it then would undo that caller's blocks.
            if (pindexTarget && (pindexOldTip != pindexLeft || !setBlockIndexCandidates.count(pindexTarget))) {
                pindexTarget = nullptr;
            }
            if (!pindexTarget) pindexTarget = FindBestValidCandidate();
            if (!pindexTarget || pindexTarget == chainActive.Tip()) return true;

            bool fInvalidFound = false;
            const CBlock* pblockStep = pblock && pblock->GetHash() == pindexTarget->GetBlockHash() ? pblock : nullptr;
            if (!ActivateChainStep(state, chainParams, pindexTarget, pblockStep, fInvalidFound)) return false;
            if (fInvalidFound) pindexTarget = nullptr;

            pindexNewTip = chainActive.Tip();
            pindexLeft = pindexNewTip;
            pindexFork = chainActive.FindForkPoint(pindexOldTip);
            fInitialDownload = InInitialBlockDownload();
        }
        // Without the chain lock, so listeners may take their own locks in any order.
        GetValidationSignals().UpdatedBlockTip(pindexNewTip, pindexFork, fInitialDownload);
        if (pindexFork != pindexNewTip) g_clientNotifier.BlockTipChanged(fInitialDownload, pindexNewTip);

        if (pindexNewTip == pindexTarget) break;
    }
    CheckBlockIndexConsistency(chainParams.GetConsensus());
    return FlushChainState(state, FlushMode::FLUSH_PERIODIC);
}

bool ProcessNewBlock(const CChainParams& chainParams, const CBlock* pblock, bool fForceProcessing,
                     const CBlockDiskPosition* dbp, bool* fNewBlock)
{
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        if (fNewBlock) *fNewBlock = false;
        CValidationState state;
        CBlockIndex* pindex = nullptr;
        const bool fAccepted = AcceptBlock(*pblock, state, chainParams, &pindex, fForceProcessing, dbp, fNewBlock);
        CheckBlockIndexConsistency(chainParams.GetConsensus());
        if (!fAccepted) {
            GetValidationSignals().BlockValidated(*pblock, state);
            if (AwaitsParent(*pblock, state)) {
                LogPrintCategory("net", "%s: AcceptBlock FAILED\n", "ProcessNewBlock");
                return false;
            }
            return LogError("%s: AcceptBlock FAILED", "ProcessNewBlock");
        }
    }
    SignalHeaderTip();

    CValidationState state;
    if (!ActivateBestChain(state, chainParams, pblock)) return LogError("%s: ActivateBestChain failed", "ProcessNewBlock");
    // A block from a file is one of thousands: the tip line and the progress line tell enough.
    if (!fImporting && !g_fReindexing) LogPrintCategory(nullptr, "%s : ACCEPTED\n", "ProcessNewBlock");
    return true;
}

bool ProcessOwnBlock(const CChainParams& chainParams, const CBlock* pblock, bool fSync)
{
    const bool fProcessed = ProcessNewBlock(chainParams, pblock, true, nullptr, nullptr);
    CValidationState state;
    if (!(fSync ? WriteBlockIndexNow(state) : WriteBlockIndexToSystem(state))) {
        return LogError("%s: the block index was not written", "ProcessOwnBlock");
    }
    return fProcessed;
}

void ReprocessBlocks(int nBlocks)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const int64_t cutoff = GetTime() - int64_t(nBlocks) * 300;
    for (const auto& [hash, time] : g_mapLockConflictBlocks) {
        if (time <= cutoff) continue;
        const BlockMap::iterator it = mapBlockIndex.find(hash);
        if (it == mapBlockIndex.end() || !it->second) continue;
        LogPrintCategory(nullptr, "ReprocessBlocks -- %s\n", hash.ToHex());
        CValidationState state;
        (void)ClearInvalidBlockFlags(state, it->second);
    }
    (void)DisconnectBlocks(nBlocks);
    CValidationState state;
    (void)ActivateBestChain(state, Params());
}
