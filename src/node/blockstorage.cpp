#include <node/blockstorage.h>

#include <consensus/chain.h>
#include <consensus/forkconsensus.h>
#include <consensus/params.h>
#include <consensus/pow.h>
#include <consensus/validation.h>
#include <node/chainstate.h>
#include <primitives/block.h>
#include <primitives/blockbytes.h>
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

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

RecursiveMutex g_blockFileLock;
std::vector<CBlockFileInfo> vBlockFileInfo;
int nLastBlockFileNum = 0;
std::set<int> setBlockFileInfoToWrite;
std::atomic<bool> fCheckForPruneFiles{false};

namespace {

Mutex g_freeSpaceQueryMutex;
FreeDiskSpaceQuery g_freeSpaceQuery GUARDED_BY(g_freeSpaceQueryMutex);
Mutex g_syncObserverMutex;
StoreFileSyncObserver g_syncObserver GUARDED_BY(g_syncObserverMutex);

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

/**
 * A block or undo file kept open. It is read with pread and written with pwrite, which carry
 * their own offsets, so threads share it without a file position to agree on; the last user
 * of a handle dropped from the list closes it.
 */
class StoreFile
{
public:
    explicit StoreFile(int fd) : m_fd(fd) {}
    ~StoreFile() { ::close(m_fd); }
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;
    int Fd() const { return m_fd; }

    /** Written since its last flush to disk: the next commit flushes it, whichever file is current. */
    std::atomic<bool> fUnsynced{false};

private:
    const int m_fd;
};
using StoreFileRef = std::shared_ptr<StoreFile>;

/** The files written and read lately: the current block and undo file and a few that are read. */
constexpr size_t MAX_OPEN_STORE_FILES = 8;

struct OpenStoreFile {
    std::string prefix;
    int nFile;
    /** Of the data directory the file was opened in. */
    uint64_t nDirGeneration;
    StoreFileRef file;
};

Mutex g_openStoreFilesMutex;
/** Most recently used first. */
std::vector<OpenStoreFile> g_openStoreFiles GUARDED_BY(g_openStoreFilesMutex);
/** Counts the closes, so that a handle opened across one (of a file being deleted) is not kept. */
uint64_t g_nStoreFileCloses GUARDED_BY(g_openStoreFilesMutex) = 0;

/** The kept handle of the file, moved to the front; null when it is not kept. */
StoreFileRef FindOpenStoreFile(const char* prefix, int nFile, uint64_t nDirGeneration) REQUIRES(g_openStoreFilesMutex)
{
    for (auto it = g_openStoreFiles.begin(); it != g_openStoreFiles.end(); ++it) {
        if (it->nFile != nFile || it->nDirGeneration != nDirGeneration || it->prefix != prefix) continue;
        std::rotate(g_openStoreFiles.begin(), it, it + 1);
        return g_openStoreFiles.front().file;
    }
    return nullptr;
}

/** The open handle of the file of pos; created when it does not exist and fCreate. Null when it cannot be opened. */
StoreFileRef GetStoreFile(const CBlockDiskPosition& pos, const char* prefix, bool fCreate) EXCLUDES(g_openStoreFilesMutex)
{
    if (pos.IsNull()) return nullptr;
    // Blocks are read back far more often than files are opened: the path is made on a miss only.
    const uint64_t nDirGeneration = DataDirectoryGeneration();
    uint64_t nClosesBefore;
    {
        LockGuard<Mutex> lock(g_openStoreFilesMutex);
        if (StoreFileRef file = FindOpenStoreFile(prefix, pos.nFile, nDirGeneration)) return file;
        nClosesBefore = g_nStoreFileCloses;
    }
    const boost::filesystem::path path = GetBlockStorePath(pos, prefix);
    const std::string name = path.string();
    int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    // The folder is looked for only when a new file is made: blocks are read back far more often.
    if (fd < 0 && fCreate) {
        boost::filesystem::create_directories(path.parent_path());
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        LogPrintCategory(nullptr, "Unable to open file %s\n", name);
        return nullptr;
    }
    StoreFileRef file = std::make_shared<StoreFile>(fd);
    StoreFileRef evicted;
    {
        LockGuard<Mutex> lock(g_openStoreFilesMutex);
        if (StoreFileRef other = FindOpenStoreFile(prefix, pos.nFile, nDirGeneration)) return other;
        if (g_nStoreFileCloses != nClosesBefore) return file;
        g_openStoreFiles.insert(g_openStoreFiles.begin(), OpenStoreFile{prefix, pos.nFile, nDirGeneration, file});
        if (g_openStoreFiles.size() > MAX_OPEN_STORE_FILES) {
            // A handle with writes not yet on disk stays until the commit has flushed them.
            const auto victim = std::find_if(g_openStoreFiles.rbegin(), g_openStoreFiles.rend(),
                                             [](const OpenStoreFile& f) { return !f.file->fUnsynced; });
            if (victim != g_openStoreFiles.rend()) {
                evicted = std::move(victim->file);
                g_openStoreFiles.erase(std::next(victim).base());
            }
        }
    }
    return file;
}

/** Flushes the file to disk; false when the system refused, and the next commit tries again. */
bool SyncStoreFile(StoreFile& file, const std::string& prefix, int nFile) EXCLUDES(g_syncObserverMutex)
{
    {
        LockGuard<Mutex> lock(g_syncObserverMutex);
        if (g_syncObserver) g_syncObserver(FormatToString("%s%05u.dat", prefix, static_cast<unsigned int>(nFile)));
    }
    // Cleared first: a write that comes in meanwhile marks it again.
    file.fUnsynced = false;
    if (SyncDescriptorToDisk(file.Fd())) return true;
    file.fUnsynced = true;
    return false;
}

/** Flushes the kept handles written since their last flush, the current files' or earlier ones'. */
void SyncWrittenStoreFiles() EXCLUDES(g_openStoreFilesMutex)
{
    std::vector<OpenStoreFile> written;
    {
        LockGuard<Mutex> lock(g_openStoreFilesMutex);
        for (const OpenStoreFile& f : g_openStoreFiles) {
            if (f.file->fUnsynced) written.push_back(f);
        }
    }
    for (const OpenStoreFile& f : written) (void)SyncStoreFile(*f.file, f.prefix, f.nFile);
}

/** Writes all of the record at nPos; a failure throws, as a failed stream write does. */
void WriteStoreRecord(StoreFile& file, uint32_t nPos, const CDataStream& record)
{
    const char* p = record.data();
    size_t n = record.size();
    off_t offset = static_cast<off_t>(nPos);
    while (n > 0) {
        const ssize_t written = ::pwrite(file.Fd(), p, n, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) ThrowStreamFailure("WriteStoreRecord: write failed");
        p += written;
        n -= static_cast<size_t>(written);
        offset += written;
    }
    file.fUnsynced = true;
}

/**
 * Stream over a kept file from an offset on. It reads ahead in chunks that start small (the
 * blocks are mostly small) and double as a large record goes on.
 */
class StoreFileReader
{
    static constexpr size_t FIRST_CHUNK = 4096;
    static constexpr size_t MAX_CHUNK = 1 << 20;

    int m_type;
    int m_version;
    StoreFileRef m_file;
    uint64_t m_nNextPos;
    std::unique_ptr<char[]> m_buf;
    size_t m_nCapacity = 0;
    size_t m_nBegin = 0;
    size_t m_nEnd = 0;
    size_t m_nChunk = FIRST_CHUNK;

    void Fill()
    {
        if (m_nCapacity < m_nChunk) {
            m_buf.reset(new char[m_nChunk]);
            m_nCapacity = m_nChunk;
        }
        ssize_t got;
        do {
            got = ::pread(m_file->Fd(), m_buf.get(), m_nChunk, static_cast<off_t>(m_nNextPos));
        } while (got < 0 && errno == EINTR);
        if (got < 0) ThrowStreamFailure("StoreFileReader: read failed");
        if (got == 0) ThrowStreamFailure("StoreFileReader: end of file");
        m_nBegin = 0;
        m_nEnd = static_cast<size_t>(got);
        m_nNextPos += static_cast<uint64_t>(got);
        m_nChunk = std::min(m_nChunk * 2, MAX_CHUNK);
    }

public:
    StoreFileReader(StoreFileRef file, uint64_t nPos, int type, int version)
        : m_type(type), m_version(version), m_file(std::move(file)), m_nNextPos(nPos)
    {
    }
    int GetType() const { return m_type; }
    int GetVersion() const { return m_version; }

    void read(char* dst, size_t n)
    {
        while (n > 0) {
            if (m_nBegin == m_nEnd) Fill();
            const size_t k = std::min(n, m_nEnd - m_nBegin);
            std::memcpy(dst, m_buf.get() + m_nBegin, k);
            m_nBegin += k;
            dst += k;
            n -= k;
        }
    }

    template <typename T>
    StoreFileReader& operator>>(T&& obj)
    {
        ::Unserialize(*this, obj);
        return *this;
    }
};

/** The frame of a record: the network's message start and the size, which is filled in once known. */
void BeginRecord(CDataStream& record, const unsigned char* pchMessageStart)
{
    record.write(reinterpret_cast<const char*>(pchMessageStart), 4);
    record << uint32_t{0};
}

void SetRecordSize(CDataStream& record, uint32_t nSize)
{
    for (int i = 0; i < 4; i++) record[4 + i] = static_cast<char>(nSize >> (8 * i));
}

/** Cuts (when fFinalize) and flushes one file of the current number to its used size. */
void CommitFile(const CBlockDiskPosition& pos, const char* prefix, uint32_t nUsedBytes, bool fFinalize)
{
    const StoreFileRef file = GetStoreFile(pos, prefix, true);
    if (!file) return;
    // A failed cut leaves only reserved zero bytes behind the records; a failed flush is
    // repeated by the next commit. Neither loses a record.
    if (fFinalize) (void)SetDescriptorFileSize(file->Fd(), nUsedBytes);
    (void)SyncStoreFile(*file, prefix, pos.nFile);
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
    if (const StoreFileRef file = GetStoreFile(pos, prefix, true)) {
        LogPrintCategory(nullptr, "Pre-allocating up to position 0x%x in %s%05u.dat\n", nReserveEnd, prefix, pos.nFile);
        (void)ReserveDescriptorSpace(file->Fd(), pos.nPos, nReserveEnd - pos.nPos);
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

FILE* OpenBlockFile(const CBlockDiskPosition& pos)
{
    if (pos.IsNull()) return nullptr;
    const boost::filesystem::path path = GetBlockStorePath(pos, "blk");
    FILE* file = fopen(path.string().c_str(), "rb+");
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

namespace {

/** A handle leaves the list with its writes on disk: no later commit would find it. */
void SyncClosedStoreFiles(const std::vector<OpenStoreFile>& closed)
{
    for (const OpenStoreFile& f : closed) {
        if (f.file->fUnsynced) (void)SyncStoreFile(*f.file, f.prefix, f.nFile);
    }
}

} // namespace

void CloseBlockStoreFiles(int nFile)
{
    std::vector<OpenStoreFile> closed;
    {
        LockGuard<Mutex> lock(g_openStoreFilesMutex);
        g_nStoreFileCloses++;
        auto keep = std::stable_partition(g_openStoreFiles.begin(), g_openStoreFiles.end(),
                                          [nFile](const OpenStoreFile& f) { return f.nFile != nFile; });
        closed.assign(std::make_move_iterator(keep), std::make_move_iterator(g_openStoreFiles.end()));
        g_openStoreFiles.erase(keep, g_openStoreFiles.end());
    }
    SyncClosedStoreFiles(closed);
}

void CloseAllBlockStoreFiles()
{
    std::vector<OpenStoreFile> closed;
    {
        LockGuard<Mutex> lock(g_openStoreFilesMutex);
        g_nStoreFileCloses++;
        closed.swap(g_openStoreFiles);
    }
    SyncClosedStoreFiles(closed);
}

size_t CountOpenBlockStoreFiles()
{
    LockGuard<Mutex> lock(g_openStoreFilesMutex);
    return g_openStoreFiles.size();
}

void CommitCurrentBlockFiles(bool fFinalize)
{
    LockGuard<RecursiveMutex> lock(g_blockFileLock);
    EnsureFileRecord(nLastBlockFileNum);
    const CBlockDiskPosition pos(nLastBlockFileNum, 0);
    const CBlockFileInfo& info = vBlockFileInfo[nLastBlockFileNum];
    CommitFile(pos, "blk", info.nBlockBytes, fFinalize);
    CommitFile(pos, "rev", info.nUndoBytes, fFinalize);
    // A file left earlier may have been written since it was left: the undo record of a block
    // stored before the switch and connected after it.
    SyncWrittenStoreFiles();
}

void SetStoreFileSyncObserverForTesting(StoreFileSyncObserver observer)
{
    LockGuard<Mutex> lock(g_syncObserverMutex);
    g_syncObserver = std::move(observer);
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
        CloseBlockStoreFiles(nLastBlockFileNum);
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

void IncludeReadRecord(int nFile, uint32_t nEnd)
{
    LockGuard<RecursiveMutex> lock(g_blockFileLock);
    EnsureFileRecord(nFile);
    CBlockFileInfo& info = vBlockFileInfo[nFile];
    if (info.nBlockBytes >= nEnd) return;
    info.nBlockBytes = nEnd;
    setBlockFileInfoToWrite.insert(nFile);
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
    const StoreFileRef file = GetStoreFile(pos, "blk", true);
    if (!file) return LogError("WriteBlockToDisk: OpenBlockFile failed");

    CDataStream record(SER_DISK, NODE_CLIENT_VERSION);
    BeginRecord(record, pchMessageStart);
    record << block;
    SetRecordSize(record, static_cast<uint32_t>(record.size() - 8));
    WriteStoreRecord(*file, pos.nPos, record);
    pos.nPos += 8;
    return true;
}

bool UndoWriteToDisk(const CBlockUndoData& blockundo, CBlockDiskPosition& pos, const uint256& hashParent,
                     const unsigned char* pchMessageStart)
{
    const StoreFileRef file = GetStoreFile(pos, "rev", true);
    if (!file) return LogError("%s: OpenUndoFile failed", "UndoWriteToDisk");

    CDataStream record(SER_DISK, NODE_CLIENT_VERSION);
    BeginRecord(record, pchMessageStart);
    SetRecordSize(record, static_cast<uint32_t>(GetBlockUndoSerializeSize(blockundo, SER_DISK, NODE_CLIENT_VERSION)));
    record << blockundo;
    record << UndoChecksum(blockundo, hashParent);
    WriteStoreRecord(*file, pos.nPos, record);
    pos.nPos += 8;
    return true;
}

bool UndoReadFromDisk(CBlockUndoData& blockundo, const CBlockDiskPosition& pos, const uint256& hashParent)
{
    StoreFileRef file = GetStoreFile(pos, "rev", false);
    if (!file) return LogError("%s: OpenUndoFile failed", "UndoReadFromDisk");
    StoreFileReader filein(std::move(file), pos.nPos, SER_DISK, NODE_CLIENT_VERSION);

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

namespace {

bool ReadBlockRecord(CBlock& block, const CBlockDiskPosition& pos)
{
    block.Reset();

    StoreFileRef file = GetStoreFile(pos, "blk", false);
    if (!file) return LogError("ReadBlockFromDisk: OpenBlockFile failed for %s", pos.ToString());
    StoreFileReader filein(std::move(file), pos.nPos, SER_DISK, NODE_CLIENT_VERSION);

    try {
        filein >> block;
    } catch (const std::exception& e) {
        return LogError("%s: Deserialize or I/O error - %s at %s", "ReadBlockFromDisk", e.what(), pos.ToString());
    }
    return true;
}

bool CheckStoredBlockWork(const CBlockHead& block, int nHeight, const CBlockDiskPosition& pos, const ConsensusParams& params)
{
    // The fork's first block was made without proof of work, and VPOS blocks carry none.
    if (nHeight != g_nForkHeight && nHeight < g_nStartVPOSHeight &&
        !CheckProofOfWork(block.GetHash(), block.nBits, params)) {
        return LogError("ReadBlockFromDisk: Errors in block header at %s", pos.ToString());
    }
    return true;
}

bool HeaderEqualsEntry(const CBlockHead& header, const CBlockIndex& entry)
{
    return entry.pprev && header.nVersion == entry.nVersion && header.hashPrevBlock == entry.pprev->GetBlockHash() &&
           header.hashMerkleRoot == entry.hashMerkleRoot && header.nTime == entry.nTime && header.nBits == entry.nBits &&
           header.nNonce == entry.nNonce;
}

/** The stored header must be the entry's, with its work. */
bool CheckStoredHeader(const CBlockHead& header, const CBlockIndex* pindex, const CBlockDiskPosition& blockPos,
                       const ConsensusParams& params)
{
    // Blocks connected after an import or a reindex are read back right after their entries were
    // made: the hash computed then stands for a stored header equal to the entry's.
    if (pindex->fHashOfOwnFields && HeaderEqualsEntry(header, *pindex)) header.AdoptHash(pindex->GetBlockHash());
    if (!CheckStoredBlockWork(header, pindex->nHeight, blockPos, params)) return false;
    if (header.GetHash() != pindex->GetBlockHash()) {
        return LogError("ReadBlockFromDisk(CBlock&, CBlockIndex*): GetHash() doesn't match index for %s at %s",
                        pindex->ToString(), blockPos.ToString());
    }
    return true;
}

bool ReadStoreBytes(const StoreFile& file, uint64_t nPos, unsigned char* dst, size_t n)
{
    while (n > 0) {
        const ssize_t got = ::pread(file.Fd(), dst, n, static_cast<off_t>(nPos));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        dst += got;
        n -= static_cast<size_t>(got);
        nPos += static_cast<uint64_t>(got);
    }
    return true;
}

} // namespace

bool ReadBlockFromDisk(CBlock& block, const CBlockDiskPosition& pos, const ConsensusParams& params)
{
    if (!ReadBlockRecord(block, pos)) return false;
    int nHeight = 0;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        BlockMap::const_iterator it = mapBlockIndex.find(block.hashPrevBlock);
        if (it != mapBlockIndex.end() && it->second) nHeight = it->second->nHeight + 1;
    }
    return CheckStoredBlockWork(block, nHeight, pos, params);
}

bool ReadBlockFromDisk(CBlock& block, const CBlockIndex* pindex, const ConsensusParams& params)
{
    CBlockDiskPosition blockPos;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        blockPos = GetBlockDataPosition(*pindex);
    }
    return ReadBlockRecord(block, blockPos) && CheckStoredHeader(block, pindex, blockPos, params);
}

bool ReadBlockBytesFromDisk(BlockBytes& bytes, CBlockHead& header, std::vector<ByteSpan>* spans,
                            const CBlockIndex* pindex, const ConsensusParams& params)
{
    CBlockDiskPosition blockPos;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        blockPos = GetBlockDataPosition(*pindex);
    }
    const StoreFileRef file = GetStoreFile(blockPos, "blk", false);
    if (!file) return LogError("ReadBlockFromDisk: OpenBlockFile failed for %s", blockPos.ToString());
    // The record's size stands in its frame, just before the block.
    unsigned char frame[4];
    if (blockPos.nPos < sizeof(frame) || !ReadStoreBytes(*file, blockPos.nPos - sizeof(frame), frame, sizeof(frame)))
        return LogError("%s: I/O error at %s", "ReadBlockFromDisk", blockPos.ToString());
    const uint32_t nSize = uint32_t(frame[0]) | uint32_t(frame[1]) << 8 | uint32_t(frame[2]) << 16 | uint32_t(frame[3]) << 24;
    if (nSize > MAX_SIZE) return LogError("%s: record size %u at %s", "ReadBlockFromDisk", nSize, blockPos.ToString());
    bytes.resize(nSize);
    if (!ReadStoreBytes(*file, blockPos.nPos, bytes.data(), bytes.size()))
        return LogError("%s: I/O error at %s", "ReadBlockFromDisk", blockPos.ToString());
    if (!ReadBlockLayout(bytes.data(), bytes.size(), header, spans))
        return LogError("%s: Deserialize error at %s", "ReadBlockFromDisk", blockPos.ToString());
    return CheckStoredHeader(header, pindex, blockPos, params);
}
