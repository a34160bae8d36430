#include <node/blockstorage.h>

#include <consensus/chain.h>
#include <consensus/forkconsensus.h>
#include <consensus/params.h>
#include <consensus/pow.h>
#include <consensus/validation.h>
#include <node/chainstate.h>
#include <primitives/block.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <storage/undo.h>
#include <util/clientversion.h>
#include <util/datadir.h>
#include <util/files.h>
#include <util/logging.h>
#include <util/sync.h>
#include <util/tinyformat.h>
#include <util/translation.h>

#include <exception>

#include <boost/filesystem/operations.hpp>

RecursiveMutex g_blockFileLock;
std::vector<CBlockFileInfo> vBlockFileInfo;
int nLastBlockFileNum = 0;
std::set<int> setBlockFileInfoToWrite;
std::atomic<bool> fCheckForPruneFiles{false};

namespace {

Mutex g_freeSpaceQueryMutex;
FreeDiskSpaceQuery g_freeSpaceQuery GUARDED_BY(g_freeSpaceQueryMutex);

uint64_t FreeDiskBytes()
{
    {
        LockGuard<Mutex> lock(g_freeSpaceQueryMutex);
        if (g_freeSpaceQuery) return g_freeSpaceQuery();
    }
    return boost::filesystem::space(GetDataDirectory()).available;
}

/** Grows the record list so that file n has one. */
void EnsureFileRecord(int n) REQUIRES(g_blockFileLock)
{
    if (vBlockFileInfo.size() <= static_cast<size_t>(n)) vBlockFileInfo.resize(n + 1);
}

/** Cuts (when fFinalize) and flushes one file of the current number to its used size. */
void CommitFile(const CBlockDiskPosition& pos, const char* prefix, uint32_t nUsedBytes, bool fFinalize)
{
    FILE* file = OpenBlockStoreFile(pos, prefix, false);
    if (!file) return;
    // A failed cut leaves only reserved zero bytes behind the records; a failed flush is
    // repeated by the next commit. Neither loses a record.
    if (fFinalize) (void)SetFileSize(file, nUsedBytes);
    (void)FlushFileToDisk(file);
    fclose(file);
}

/** Reserves [0, nNewChunks * nChunk) of the file when the record crossed into a new chunk. */
bool ReserveChunks(CValidationState& state, const CBlockDiskPosition& pos, const char* prefix, uint32_t nOldEnd,
                   uint32_t nNewEnd, uint32_t nChunk)
{
    const uint32_t nOldChunks = (nOldEnd + nChunk - 1) / nChunk;
    const uint32_t nNewChunks = (nNewEnd + nChunk - 1) / nChunk;
    if (nNewChunks <= nOldChunks) return true;
    if (g_fPruneEnabled) fCheckForPruneFiles = true;
    const uint32_t nReserveEnd = nNewChunks * nChunk;
    if (!HasEnoughDiskSpace(nReserveEnd - pos.nPos)) return state.SetError("out of disk space");
    FILE* file = OpenBlockStoreFile(pos, prefix, false);
    if (file) {
        LogPrintCategory(nullptr, "Pre-allocating up to position 0x%x in %s%05u.dat\n", nReserveEnd, prefix, pos.nFile);
        (void)ReserveFileSpace(file, pos.nPos, nReserveEnd - pos.nPos);
        fclose(file);
    }
    return true;
}

/** The checksum that follows an undo record: double SHA-256 of the parent's hash and the record. */
uint256 UndoChecksum(const CBlockUndoData& blockundo, const uint256& hashParent)
{
    CHashStream hasher(SER_GETHASH, TX_PROTOCOL_VERSION);
    hasher << hashParent;
    hasher << blockundo;
    return hasher.GetHash();
}

} // namespace

CBlockDiskPosition GetBlockDataPosition(const CBlockIndex& index)
{
    if (!(index.nStatus & BLOCK_HAVE_DATA)) return CBlockDiskPosition();
    return CBlockDiskPosition(index.nFile, index.nBlockDataPos);
}

CBlockDiskPosition GetUndoDataPosition(const CBlockIndex& index)
{
    if (!(index.nStatus & BLOCK_HAVE_UNDO_DATA)) return CBlockDiskPosition();
    return CBlockDiskPosition(index.nFile, index.nUndoDataPos);
}

boost::filesystem::path GetBlockStorePath(const CBlockDiskPosition& pos, const char* prefix)
{
    return GetDataDirectory() / "blocks" / FormatToString("%s%05u.dat", prefix, static_cast<unsigned int>(pos.nFile));
}

FILE* OpenBlockStoreFile(const CBlockDiskPosition& pos, const char* prefix, bool fReadOnly)
{
    if (pos.IsNull()) return nullptr;
    const boost::filesystem::path path = GetBlockStorePath(pos, prefix);
    FILE* file = fopen(path.string().c_str(), "rb+");
    // The folder is looked for only when a new file is made: blocks are read back far more often.
    if (!file && !fReadOnly) {
        boost::filesystem::create_directories(path.parent_path());
        file = fopen(path.string().c_str(), "wb+");
    }
    if (!file) {
        LogPrintCategory(nullptr, "Unable to open file %s\n", path.string());
        return nullptr;
    }
    if (pos.nPos != 0 && fseek(file, static_cast<long>(pos.nPos), SEEK_SET) != 0) {
        LogPrintCategory(nullptr, "Unable to seek to position %u of %s\n", pos.nPos, path.string());
        fclose(file);
        return nullptr;
    }
    return file;
}

FILE* OpenBlockFile(const CBlockDiskPosition& pos, bool fReadOnly)
{
    return OpenBlockStoreFile(pos, "blk", fReadOnly);
}

FILE* OpenUndoFile(const CBlockDiskPosition& pos, bool fReadOnly)
{
    return OpenBlockStoreFile(pos, "rev", fReadOnly);
}

void CommitCurrentBlockFiles(bool fFinalize)
{
    LockGuard<RecursiveMutex> lock(g_blockFileLock);
    EnsureFileRecord(nLastBlockFileNum);
    const CBlockDiskPosition pos(nLastBlockFileNum, 0);
    const CBlockFileInfo& info = vBlockFileInfo[nLastBlockFileNum];
    CommitFile(pos, "blk", info.nBlockBytes, fFinalize);
    CommitFile(pos, "rev", info.nUndoBytes, fFinalize);
}

void SetFreeDiskSpaceQueryForTesting(FreeDiskSpaceQuery query)
{
    LockGuard<Mutex> lock(g_freeSpaceQueryMutex);
    g_freeSpaceQuery = std::move(query);
}

bool HasEnoughDiskSpace(uint64_t nAdditionalBytes)
{
    const uint64_t nFree = FreeDiskBytes();
    if (nFree < MIN_FREE_DISK_BYTES + nAdditionalBytes) {
        ReportFatalError("Disk space is low!", TranslateText("Error: Disk space is low!"));
        return false;
    }
    return true;
}

bool FindBlockPos(CValidationState& state, CBlockDiskPosition& pos, unsigned int nAddSize, unsigned int nHeight,
                  uint64_t nTime, bool fKnown)
{
    LockGuard<RecursiveMutex> lock(g_blockFileLock);

    int nFile = fKnown ? pos.nFile : nLastBlockFileNum;
    EnsureFileRecord(nFile);
    if (!fKnown) {
        while (static_cast<uint32_t>(vBlockFileInfo[nFile].nBlockBytes + nAddSize) >= BLOCK_FILE_SIZE_LIMIT) {
            nFile++;
            EnsureFileRecord(nFile);
        }
        pos.nFile = nFile;
        pos.nPos = vBlockFileInfo[nFile].nBlockBytes;
    }

    if (nFile != nLastBlockFileNum) {
        if (!fKnown) {
            LogPrintCategory(nullptr, "Leaving block file %i: %s\n", nLastBlockFileNum,
                             vBlockFileInfo[nLastBlockFileNum].ToString());
        }
        // A file left in normal operation is cut to its records; during a reindex the files
        // passed over hold records still to be read, so they are only flushed.
        CommitCurrentBlockFiles(!fKnown);
        nLastBlockFileNum = nFile;
    }

    CBlockFileInfo& info = vBlockFileInfo[nFile];
    const CBlockFileInfo before = info;
    info.IncludeBlock(nHeight, nTime);
    if (fKnown) {
        info.nBlockBytes = std::max(info.nBlockBytes, static_cast<uint32_t>(pos.nPos + nAddSize));
    } else {
        info.nBlockBytes += nAddSize;
        if (!ReserveChunks(state, pos, "blk", pos.nPos, info.nBlockBytes, BLOCK_FILE_CHUNK)) {
            // Nothing was stored: the record must not count the block, or the next one would
            // be placed behind a gap in space that was never reserved.
            info = before;
            return false;
        }
    }

    setBlockFileInfoToWrite.insert(nFile);
    return true;
}

bool FindUndoPos(CValidationState& state, int nFile, CBlockDiskPosition& pos, unsigned int nAddSize)
{
    pos.nFile = nFile;
    LockGuard<RecursiveMutex> lock(g_blockFileLock);
    EnsureFileRecord(nFile);
    CBlockFileInfo& info = vBlockFileInfo[nFile];
    pos.nPos = info.nUndoBytes;
    info.nUndoBytes += nAddSize;
    if (!ReserveChunks(state, pos, "rev", pos.nPos, info.nUndoBytes, UNDO_FILE_CHUNK)) {
        info.nUndoBytes = pos.nPos;
        return false;
    }
    setBlockFileInfoToWrite.insert(nFile);
    return true;
}

bool WriteBlockToDisk(const CBlock& block, CBlockDiskPosition& pos, const unsigned char* pchMessageStart)
{
    CAutoFile fileout(OpenBlockFile(pos), SER_DISK, NODE_CLIENT_VERSION);
    if (fileout.IsNull()) return LogError("WriteBlockToDisk: OpenBlockFile failed");

    const uint32_t nSize = static_cast<uint32_t>(GetSerializeSize(block, SER_DISK, NODE_CLIENT_VERSION));
    fileout.write(reinterpret_cast<const char*>(pchMessageStart), 4);
    fileout << nSize;

    const long fileOutPos = ftell(fileout.Get());
    if (fileOutPos < 0) return LogError("WriteBlockToDisk: ftell failed");
    pos.nPos = static_cast<uint32_t>(fileOutPos);
    fileout << block;
    return true;
}

bool UndoWriteToDisk(const CBlockUndoData& blockundo, CBlockDiskPosition& pos, const uint256& hashParent,
                     const unsigned char* pchMessageStart)
{
    CAutoFile fileout(OpenUndoFile(pos), SER_DISK, NODE_CLIENT_VERSION);
    if (fileout.IsNull()) return LogError("%s: OpenUndoFile failed", "UndoWriteToDisk");

    const uint32_t nSize = static_cast<uint32_t>(GetBlockUndoSerializeSize(blockundo, SER_DISK, NODE_CLIENT_VERSION));
    fileout.write(reinterpret_cast<const char*>(pchMessageStart), 4);
    fileout << nSize;

    const long fileOutPos = ftell(fileout.Get());
    if (fileOutPos < 0) return LogError("%s: ftell failed", "UndoWriteToDisk");
    pos.nPos = static_cast<uint32_t>(fileOutPos);
    fileout << blockundo;
    fileout << UndoChecksum(blockundo, hashParent);
    return true;
}

bool UndoReadFromDisk(CBlockUndoData& blockundo, const CBlockDiskPosition& pos, const uint256& hashParent)
{
    CAutoFile filein(OpenUndoFile(pos, true), SER_DISK, NODE_CLIENT_VERSION);
    if (filein.IsNull()) return LogError("%s: OpenUndoFile failed", "UndoReadFromDisk");

    uint256 hashChecksum;
    try {
        filein >> blockundo;
        filein >> hashChecksum;
    } catch (const std::exception& e) {
        return LogError("%s: Deserialize or I/O error - %s", "UndoReadFromDisk", e.what());
    }
    if (hashChecksum != UndoChecksum(blockundo, hashParent)) return LogError("%s: Checksum mismatch", "UndoReadFromDisk");
    return true;
}

bool ReadBlockFromDisk(CBlock& block, const CBlockDiskPosition& pos, const ConsensusParams& params)
{
    block.Reset();

    CAutoFile filein(OpenBlockFile(pos, true), SER_DISK, NODE_CLIENT_VERSION);
    if (filein.IsNull()) return LogError("ReadBlockFromDisk: OpenBlockFile failed for %s", pos.ToString());

    try {
        filein >> block;
    } catch (const std::exception& e) {
        return LogError("%s: Deserialize or I/O error - %s at %s", "ReadBlockFromDisk", e.what(), pos.ToString());
    }

    int nHeight = 0;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        BlockMap::const_iterator it = mapBlockIndex.find(block.hashPrevBlock);
        if (it != mapBlockIndex.end() && it->second) nHeight = it->second->nHeight + 1;
    }
    // The fork's first block was made without proof of work, and VPOS blocks carry none.
    if (nHeight != g_nForkHeight && nHeight < g_nStartVPOSHeight &&
        !CheckProofOfWork(block.GetHash(), block.nBits, params)) {
        return LogError("ReadBlockFromDisk: Errors in block header at %s", pos.ToString());
    }
    return true;
}

bool ReadBlockFromDisk(CBlock& block, const CBlockIndex* pindex, const ConsensusParams& params)
{
    CBlockDiskPosition blockPos;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        blockPos = GetBlockDataPosition(*pindex);
    }
    if (!ReadBlockFromDisk(block, blockPos, params)) return false;
    if (block.GetHash() != pindex->GetBlockHash()) {
        return LogError("ReadBlockFromDisk(CBlock&, CBlockIndex*): GetHash() doesn't match index for %s at %s",
                        pindex->ToString(), blockPos.ToString());
    }
    return true;
}
