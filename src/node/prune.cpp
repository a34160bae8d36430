#include <node/prune.h>

#include <consensus/chain.h>
#include <util/logging.h>

#include <boost/filesystem/operations.hpp>

uint64_t GetBlockStoreUsage()
{
    uint64_t nTotal = 0;
    for (const CBlockFileInfo& info : vBlockFileInfo) nTotal += uint64_t(info.nBlockBytes) + info.nUndoBytes;
    return nTotal;
}

void ForgetBlockFile(int nFile)
{
    for (const auto& item : mapBlockIndex) {
        CBlockIndex* pindex = item.second;
        if (pindex->nFile != nFile) continue;
        pindex->nStatus &= ~static_cast<uint32_t>(BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA);
        pindex->nFile = 0;
        pindex->nBlockDataPos = 0;
        pindex->nUndoDataPos = 0;
        setBlockIndexToWrite.insert(pindex);

        // Without its data the entry cannot wait for its parent's any more.
        auto range = mapBlocksUnlinked.equal_range(pindex->pprev);
        for (auto it = range.first; it != range.second;) {
            if (it->second == pindex) {
                it = mapBlocksUnlinked.erase(it);
            } else {
                ++it;
            }
        }
    }

    if (static_cast<size_t>(nFile) < vBlockFileInfo.size()) vBlockFileInfo[nFile].Clear();
    setBlockFileInfoToWrite.insert(nFile);
}

void SelectFilesToPrune(std::set<int>& setFilesToPrune, uint64_t nPruneAfterHeight)
{
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    LockGuard<RecursiveMutex> fileLock(g_blockFileLock);

    const uint64_t nTarget = g_nPruneTargetBytes;
    if (chainActive.Tip() == nullptr || nTarget == 0) return;
    if (static_cast<uint64_t>(chainActive.Height()) <= nPruneAfterHeight) return;

    const unsigned int nLastBlockWeCanPrune = static_cast<unsigned int>(chainActive.Height()) - PRUNE_KEEP_BLOCKS;
    uint64_t nCurrentUsage = GetBlockStoreUsage();
    int nPruned = 0;

    if (nCurrentUsage + PRUNE_BUFFER_BYTES >= nTarget) {
        for (int nFile = 0; nFile < nLastBlockFileNum && static_cast<size_t>(nFile) < vBlockFileInfo.size(); nFile++) {
            const CBlockFileInfo& info = vBlockFileInfo[nFile];
            if (info.nBlockBytes == 0) continue;
            if (nCurrentUsage + PRUNE_BUFFER_BYTES < nTarget) break;
            // A file that may hold one of the last blocks stays; a later one may still go.
            if (info.nLastHeight > nLastBlockWeCanPrune) continue;

            const uint64_t nBytesToPrune = uint64_t(info.nBlockBytes) + info.nUndoBytes;
            ForgetBlockFile(nFile);
            setFilesToPrune.insert(nFile);
            nCurrentUsage -= nBytesToPrune;
            nPruned++;
        }
    }

    LogPrintCategory("prune",
                     "Prune: target=%dMiB actual=%dMiB diff=%dMiB max_prune_height=%d removed %d blk/rev pairs\n",
                     nTarget / 1048576, nCurrentUsage / 1048576,
                     (static_cast<int64_t>(nTarget) - static_cast<int64_t>(nCurrentUsage)) / 1048576, nLastBlockWeCanPrune,
                     nPruned);
}

void UnlinkPrunedFiles(const std::set<int>& setFilesToPrune)
{
    for (int nFile : setFilesToPrune) {
        const CBlockDiskPosition pos(nFile, 0);
        CloseBlockStoreFiles(nFile);
        boost::filesystem::remove(GetBlockStorePath(pos, "blk"));
        boost::filesystem::remove(GetBlockStorePath(pos, "rev"));
        LogPrintCategory(nullptr, "Prune: %s deleted blk/rev (%05u)\n", "UnlinkPrunedFiles", static_cast<unsigned int>(nFile));
    }
}
