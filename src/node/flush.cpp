#include <node/flush.h>

#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <node/blockstorage.h>
#include <node/prune.h>
#include <node/chainstate.h>
#include <node/validationinterface.h>
#include <storage/blocktree.h>
#include <storage/coins.h>
#include <util/sync.h>
#include <util/time.h>

#include <exception>
#include <utility>
#include <vector>

std::atomic<int> g_nChainStateFlushedHeight{-1};

namespace {

/** Cache use times this above the budget makes a periodic call flush: 90 % of the budget. */
constexpr double CACHE_LARGE_RATIO = 10.0 / 9.0;
constexpr int64_t MICROS = 1000000;

int64_t g_nLastIndexWrite GUARDED_BY(g_chainLock) = 0;
int64_t g_nLastFullFlush GUARDED_BY(g_chainLock) = 0;
int64_t g_nLastBestChainNotify GUARDED_BY(g_chainLock) = 0;
/** A coins write failed: the cache lost its changes, and its best block must not be written over the old coins. */
bool g_fCoinsWriteFailed GUARDED_BY(g_chainLock) = false;

Mutex g_flushClockMutex;
FlushClock g_flushClock GUARDED_BY(g_flushClockMutex);

int64_t FlushNow()
{
    {
        LockGuard<Mutex> lock(g_flushClockMutex);
        if (g_flushClock) return g_flushClock();
    }
    return GetClockMicroseconds();
}

/**
 * Writes the changed file records and index entries; the sets are emptied only once the batch is
 * written (on disk, or without fSync with the system).
 */
bool WriteBlockIndexBatch(CValidationState& state, bool fSync = true) REQUIRES(g_chainLock, g_blockFileLock)
{
    std::vector<std::pair<int, const CBlockFileInfo*>> vFiles;
    vFiles.reserve(setBlockFileInfoToWrite.size());
    for (int nFile : setBlockFileInfoToWrite) vFiles.emplace_back(nFile, &vBlockFileInfo[nFile]);
    std::vector<const CBlockIndex*> vBlocks(setBlockIndexToWrite.begin(), setBlockIndexToWrite.end());

    if (!g_pBlockIndexDB || !g_pBlockIndexDB->WriteIndexBatch(vFiles, nLastBlockFileNum, vBlocks, fSync)) {
        // The sets keep what was not written: the next flush (at the latest the one at
        // shutdown) tries again, and no coins are written ahead of their index entries.
        return ReportFatalErrorToState(state, "Files to write to block index database");
    }
    setBlockFileInfoToWrite.clear();
    setBlockIndexToWrite.clear();
    return true;
}

bool WriteBlockIndexChanges(CValidationState& state) REQUIRES(g_chainLock, g_blockFileLock)
{
    if (!HasEnoughDiskSpace(0)) return state.SetError("out of disk space");
    // The files reach the disk before anything that points into them.
    CommitCurrentBlockFiles();
    return WriteBlockIndexBatch(state);
}

} // namespace

void SetFlushClock(FlushClock clock)
{
    LockGuard<Mutex> lock(g_flushClockMutex);
    g_flushClock = std::move(clock);
}

void ResetFlushState()
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    g_nLastIndexWrite = 0;
    g_nLastFullFlush = 0;
    g_nLastBestChainNotify = 0;
    g_fCoinsWriteFailed = false;
}

namespace {

// The writes, under the block files' lock; fNotify says whether the listeners are due.
bool WriteChainState(CValidationState& state, FlushMode mode, bool& fNotify) REQUIRES(g_chainLock)
{
    LockGuard<RecursiveMutex> fileLock(g_blockFileLock);
    try {
        std::set<int> setFilesToPrune;
        bool fFlushForPrune = false;
        if (g_fPruneEnabled && fCheckForPruneFiles && !g_fReindexing) {
            SelectFilesToPrune(setFilesToPrune, Params().PruneFloorHeight());
            fCheckForPruneFiles = false;
            if (!setFilesToPrune.empty()) {
                fFlushForPrune = true;
                if (!fHavePruned) {
                    if (!g_pBlockIndexDB || !g_pBlockIndexDB->WriteNamedFlag("prunedblockfiles", true)) {
                        return ReportFatalErrorToState(state, "Failed to write to block index database");
                    }
                    fHavePruned = true;
                }
            }
        }

        const int64_t nNow = FlushNow();
        if (g_nLastIndexWrite == 0) g_nLastIndexWrite = nNow;
        if (g_nLastFullFlush == 0) g_nLastFullFlush = nNow;
        if (g_nLastBestChainNotify == 0) g_nLastBestChainNotify = nNow;

        const size_t nCacheUsage = g_pChainStateCache ? g_pChainStateCache->GetMemoryUsage() : 0;
        const uint64_t nBudget = g_nCoinsCacheBytes;
        const bool fCacheLarge =
            mode == FlushMode::FLUSH_PERIODIC && static_cast<double>(nCacheUsage) * CACHE_LARGE_RATIO > static_cast<double>(nBudget);
        const bool fCacheCritical = mode == FlushMode::FLUSH_IF_NEEDED && nCacheUsage > nBudget;
        const bool fPeriodicWrite = mode == FlushMode::FLUSH_PERIODIC && nNow > g_nLastIndexWrite + INDEX_WRITE_INTERVAL * MICROS;
        const bool fPeriodicFlush = mode == FlushMode::FLUSH_PERIODIC && nNow > g_nLastFullFlush + COINS_FLUSH_INTERVAL * MICROS;
        const bool fDoFullFlush =
            mode == FlushMode::FLUSH_ALWAYS || fCacheLarge || fCacheCritical || fPeriodicFlush || fFlushForPrune;

        if (fDoFullFlush || fPeriodicWrite) {
            if (!WriteBlockIndexChanges(state)) return false;
            // Deleted only once the index that no longer points into them is on disk.
            if (fFlushForPrune) UnlinkPrunedFiles(setFilesToPrune);
            g_nLastIndexWrite = nNow;
        }

        if (fDoFullFlush) {
            if (g_fCoinsWriteFailed) return ReportFatalErrorToState(state, "Failed to write to coin database");
            const uint64_t nEntries = g_pChainStateCache ? g_pChainStateCache->GetEntryCount() : 0;
            if (!HasEnoughDiskSpace(COINS_FLUSH_DISK_RESERVE_PER_ENTRY * nEntries)) return state.SetError("out of disk space");
            if (g_pChainStateCache) {
                bool fFlushed = false;
                try {
                    fFlushed = g_pChainStateCache->Flush();
                } catch (...) {
                    g_fCoinsWriteFailed = true;
                    throw;
                }
                if (!fFlushed) {
                    g_fCoinsWriteFailed = true;
                    return ReportFatalErrorToState(state, "Failed to write to coin database");
                }
            }
            g_nLastFullFlush = nNow;
            g_nChainStateFlushedHeight = chainActive.Height();
        }

        const bool fNotifyDue = (mode == FlushMode::FLUSH_PERIODIC || mode == FlushMode::FLUSH_ALWAYS) &&
                                nNow > g_nLastBestChainNotify + INDEX_WRITE_INTERVAL * MICROS;
        if (fDoFullFlush || fNotifyDue) {
            fNotify = true;
            g_nLastBestChainNotify = nNow;
        }
    } catch (const std::runtime_error& e) {
        return ReportFatalErrorToState(state, std::string("System error while flushing: ") + e.what());
    }
    return true;
}

} // namespace

bool FlushChainState(CValidationState& state, FlushMode mode)
{
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    bool fNotify = false;
    if (!WriteChainState(state, mode, fNotify)) return false;
    // The listeners (the wallet writes its position under its own lock, which comes before the
    // block files' lock) are called with the chain lock only.
    if (fNotify) GetValidationSignals().ChainStateFlushed(chainActive.MakeLocator(chainActive.Tip()));
    return true;
}

bool WriteBlockIndexNow(CValidationState& state)
{
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    LockGuard<RecursiveMutex> fileLock(g_blockFileLock);
    try {
        if (!WriteBlockIndexChanges(state)) return false;
    } catch (const std::runtime_error& e) {
        return ReportFatalErrorToState(state, std::string("System error while flushing: ") + e.what());
    }
    g_nLastIndexWrite = FlushNow();
    return true;
}

bool WriteBlockIndexToSystem(CValidationState& state)
{
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    LockGuard<RecursiveMutex> fileLock(g_blockFileLock);
    try {
        return WriteBlockIndexBatch(state, false);
    } catch (const std::runtime_error& e) {
        return ReportFatalErrorToState(state, std::string("System error while flushing: ") + e.what());
    }
}

void FlushChainStateAlways()
{
    CValidationState state;
    (void)FlushChainState(state, FlushMode::FLUSH_ALWAYS);
}

void FlushChainStateForPruning()
{
    fCheckForPruneFiles = true;
    CValidationState state;
    (void)FlushChainState(state, FlushMode::FLUSH_NONE);
}
