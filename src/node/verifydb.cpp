/*
 * Walks the active chain down from its tip, checking each block more deeply the higher the level,
 * and at level 4 climbs back up again. Both walks share one scratch coins view: the way down
 * disconnects blocks from it, and the way up connects the same blocks again. pindexState ties the
 * walks together by marking the block whose coins the scratch view currently holds. Progress goes
 * to the user interface throughout, framed by the verifier's constructor and destructor.
 */
#include <node/verifydb.h>

#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <node/blockcheck.h>
#include <node/blockstorage.h>
#include <node/connectblock.h>
#include <node/disconnect.h>
#include <primitives/block.h>
#include <storage/coins.h>
#include <storage/undo.h>
#include <util/logging.h>
#include <util/shutdown.h>
#include <util/translation.h>
#include <util/ui_interface.h>

#include <algorithm>

#include <boost/thread/thread.hpp>

namespace {

// Clamped to 1 through 99 because 0 and 100 are sent by the constructor and destructor to mark the
// start and end of the run.
void ReportProgress(int nPercent)
{
    g_clientNotifier.ProgressChanged(WindowText("Verifying blocks..."), std::clamp(nPercent, 1, 99));
}

} // namespace

CChainVerifier::CChainVerifier()
{
    g_clientNotifier.ProgressChanged(WindowText("Verifying blocks..."), 0);
}

CChainVerifier::~CChainVerifier()
{
    g_clientNotifier.ProgressChanged("", 100);
}

bool CChainVerifier::VerifyDB(const CChainParams& chainParams, CCoinsView* coinsview, int nCheckLevel, int nCheckDepth)
{
    // Held for the whole run: both walks follow chainActive and must meet the same tip.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // A chain of only the first block has nothing to disconnect. Past this line the height is at
    // least 1, so the depth used as a divisor below is too.
    if (chainActive.Tip() == nullptr || chainActive.Tip()->pprev == nullptr) return true;

    const int nChainHeight = chainActive.Height();
    if (nCheckDepth <= 0) nCheckDepth = 1000000000;
    if (nCheckDepth > nChainHeight) nCheckDepth = nChainHeight;
    nCheckLevel = std::clamp(nCheckLevel, 0, 4);
    LogPrintCategory(nullptr, "Verifying last %i blocks at level %i\n", nCheckDepth, nCheckLevel);

    const ConsensusParams& consensus = chainParams.GetConsensus();
    // Disconnects and reconnects land in this cache, which is never flushed, so they vanish when
    // the function returns.
    CCoinsViewCache coins(coinsview);
    CBlockIndex* pindexState = chainActive.Tip();
    CBlockIndex* pindexFailure = nullptr;
    int nGoodTransactions = 0;
    CValidationState state;

    for (CBlockIndex* pindex = chainActive.Tip(); pindex && pindex->pprev; pindex = pindex->pprev) {
        boost::this_thread::interruption_point();
        // At level 4 this walk fills only the first half of the bar. With height 500 and depth
        // 288, block 356 gives 144 / 288, which is 50 percent, or 25 at level 4.
        ReportProgress(static_cast<int>(static_cast<double>(nChainHeight - pindex->nHeight) / nCheckDepth *
                                        (nCheckLevel >= 4 ? 50 : 100)));
        // With height 500 and depth 288 the walk breaks at 211, so 212 is the lowest block
        // checked. At full depth it ends at the first block instead, which has no predecessor and
        // is not checked.
        if (pindex->nHeight < nChainHeight - nCheckDepth) break;

        CBlock block;
        if (!ReadBlockFromDisk(block, pindex, consensus)) {
            return LogError("VerifyDB(): *** ReadBlockFromDisk failed at %d, hash=%s", pindex->nHeight,
                            pindex->GetBlockHash().ToString());
        }
        if (nCheckLevel >= 1 && !CheckBlock(block, pindex->nHeight, state, true, true)) {
            return LogError("VerifyDB(): *** found bad block at %d, hash=%s", pindex->nHeight,
                            pindex->GetBlockHash().ToString());
        }
        if (nCheckLevel >= 2) {
            const CBlockDiskPosition pos = GetUndoDataPosition(*pindex);
            // A block without a recorded undo position passes this level unread.
            if (!pos.IsNull()) {
                CBlockUndoData undo;
                if (!UndoReadFromDisk(undo, pos, pindex->pprev->GetBlockHash())) {
                    return LogError("VerifyDB(): *** found bad undo data at %d, hash=%s", pindex->nHeight,
                                    pindex->GetBlockHash().ToString());
                }
            }
        }
        // The scratch view grows with every disconnected block: stop before it outgrows the budget.
        if (nCheckLevel >= 3 && pindex == pindexState &&
            coins.GetMemoryUsage() + g_pChainStateCache->GetMemoryUsage() <= g_nCoinsCacheBytes) {
            bool fClean = true;
            if (!DisconnectBlock(block, state, pindex, coins, &fClean)) {
                return LogError("VerifyDB(): *** irrecoverable inconsistency in block data at %d, hash=%s", pindex->nHeight,
                                pindex->GetBlockHash().ToString());
            }
            pindexState = pindex->pprev;
            // An unclean disconnect does not end the walk. pindexFailure ends up as the lowest
            // unclean block, and the count restarts so that it covers only clean blocks below it.
            if (!fClean) {
                nGoodTransactions = 0;
                pindexFailure = pindex;
            } else {
                nGoodTransactions += static_cast<int>(block.vtx.size());
            }
        }
        // Leaves before pindexFailure is looked at, so true here means only that the run was cut
        // short.
        if (IsShutdownRequested()) return true;
    }
    if (pindexFailure) {
        // The count includes the failing block: with the tip at 500 and the lowest unclean block
        // at 490 it gives 11.
        return LogError("VerifyDB(): *** coin database inconsistencies found (last %i blocks, %i good transactions before that)",
                        nChainHeight - pindexFailure->nHeight + 1, nGoodTransactions);
    }

    if (nCheckLevel >= 4) {
        // Starts at the highest block still applied in the scratch view. If nothing was
        // disconnected, that is the tip and the loop does not run.
        CBlockIndex* pindex = pindexState;
        while (pindex != chainActive.Tip()) {
            boost::this_thread::interruption_point();
            ReportProgress(100 - static_cast<int>(static_cast<double>(nChainHeight - pindex->nHeight) / nCheckDepth * 50));
            // Steps up before reading, since the block at the old position is already in the view.
            // Going upwards matters because a block may spend outputs created by the ones below
            // it.
            pindex = chainActive.Next(pindex);
            CBlock block;
            if (!ReadBlockFromDisk(block, pindex, consensus)) {
                return LogError("VerifyDB(): *** ReadBlockFromDisk failed at %d, hash=%s", pindex->nHeight,
                                pindex->GetBlockHash().ToString());
            }
            // These blocks are connected in the databases already: only the scratch view may
            // change, so no undo record, index entry, payee count or candy change is written again.
            if (!ConnectBlock(block, state, pindex, coins, true)) {
                return LogError("VerifyDB(): *** found unconnectable block at %d, hash=%s", pindex->nHeight,
                                pindex->GetBlockHash().ToString());
            }
            // Keeps the view's best block in step with the coins it now holds before the next
            // block goes on top.
            coins.SetBestBlock(pindex->GetBlockHash());
        }
    }

    // pindexState was not moved by the reconnecting walk, so this counts disconnected blocks;
    // below level 3 both numbers are 0.
    LogPrintCategory(nullptr, "No coin database inconsistencies in last %i blocks (%i transactions)\n",
                     nChainHeight - pindexState->nHeight, nGoodTransactions);
    return true;
}
