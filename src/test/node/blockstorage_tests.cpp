/*
 * Runs the block and undo files through booking, chunk reservation, framing, the move to a next
 * file, checked reads and closing, on real files in a test data directory. A write takes two steps
 * in fixed order: FindBlockPos or FindUndoPos books the record in vBlockFileInfo and yields its
 * place, then the write call puts the frame there and moves the position on to the data. Store and
 * StoreUndo wrap that pair, and the positions they return feed the reads. The records are guarded
 * by g_blockFileLock and the block index by g_chainLock; both are global, so Reset() empties them
 * before and after each test.
 */
#include <node/blockstorage.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/pow.h>
#include <consensus/validation.h>
#include <crypto/sha256.h>
#include <node/blockaccept.h>
#include <node/chainstate.h>
#include <node/prune.h>
#include <primitives/block.h>
#include <primitives/blockbytes.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <storage/undo.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>
#include <util/clientversion.h>
#include <util/datadir.h>
#include <util/shutdown.h>
#include <util/warnings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace {

/** A data directory of its own, the main network's parameters and empty file records. */
class BlockStorageTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        UseDataDir();
        SelectChainParams("main");
        Reset();
    }
    void TearDown() override
    {
        // Comes before the base class is torn down, so no kept file handle outlives the test's
        // environment.
        Reset();
        UtilEnvironmentTest::TearDown();
    }
    static void Reset()
    {
        // A test's query may hold a reference to one of its local variables, so it must be gone
        // before the next disk space check.
        SetFreeDiskSpaceQueryForTesting(nullptr);
        // Low disk space is fatal: it stops the node and sets the warning.
        ResetShutdownRequest();
        SetMiscWarning("");
        fCheckForPruneFiles = false;
        g_fPruneEnabled = false;
        // Handles are kept by file number. One left open for file 0 could otherwise serve a later
        // test whose file 0 is a different file.
        CloseAllBlockStoreFiles();
        {
            LockGuard<RecursiveMutex> lock(g_blockFileLock);
            vBlockFileInfo.clear();
            nLastBlockFileNum = 0;
            setBlockFileInfoToWrite.clear();
        }
        // The block file lock was released with the scope above, so the two locks are not held
        // together here.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
    }
    static boost::filesystem::path BlockFile(int n) { return GetBlockStorePath(CBlockDiskPosition(n, 0), "blk"); }
    static boost::filesystem::path UndoFile(int n) { return GetBlockStorePath(CBlockDiskPosition(n, 0), "rev"); }
    static uint64_t FileSize(const boost::filesystem::path& p) { return boost::filesystem::file_size(p); }

    /** Books and writes the block as block acceptance does; the position of its data. */
    static CBlockDiskPosition Store(const CBlock& block, unsigned int nHeight = 0)
    {
        const unsigned int nSize = static_cast<unsigned int>(GetSerializeSize(block, SER_DISK, NODE_CLIENT_VERSION));
        CValidationState state;
        CBlockDiskPosition pos;
        // The 8 extra bytes are the frame, four of network magic and four of size. Booking less
        // than is written would let the next record overlap this one's end. EXPECT is used because
        // ASSERT macros cannot stand in a function that returns a value.
        EXPECT_TRUE(FindBlockPos(state, pos, nSize + 8, nHeight, block.nTime));
        EXPECT_TRUE(WriteBlockToDisk(block, pos, Params().MessageStart()));
        return pos;
    }
    /** The next block leaves the current file: its record is one byte short of the limit. */
    static void FillCurrentFile()
    {
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        // Only the record changes; no bytes are written to the file.
        vBlockFileInfo[nLastBlockFileNum].nBlockBytes = BLOCK_FILE_SIZE_LIMIT - 1;
    }
    // Needs 40 bytes beyond the record: the 8 byte frame in front and the 32 byte checksum behind.
    // The checksum covers hashParent, so a reader must pass the same hash.
    static CBlockDiskPosition StoreUndo(const CBlockUndoData& undo, int nFile, const uint256& hashParent)
    {
        const unsigned int nSize = static_cast<unsigned int>(GetBlockUndoSerializeSize(undo, SER_DISK, NODE_CLIENT_VERSION));
        CValidationState state;
        CBlockDiskPosition pos;
        EXPECT_TRUE(FindUndoPos(state, nFile, pos, nSize + 40));
        EXPECT_TRUE(UndoWriteToDisk(undo, pos, hashParent, Params().MessageStart()));
        return pos;
    }
    // Returns a copy made under the lock, so the caller can look at it after the lock is released.
    // A file number without a record makes at() throw.
    static CBlockFileInfo Record(int n)
    {
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        return vBlockFileInfo.at(n);
    }
};

template <typename T>
std::string SerializeToString(const T& obj)
{
    // The same type and version as the disk writer uses, so the result can be compared with file
    // contents byte for byte.
    CDataStream ss(SER_DISK, NODE_CLIENT_VERSION);
    ss << obj;
    return ss.str();
}

// Two transactions with one spent output each. The second record is the first with the coinbase
// flag set, so both values of the flag go through serialization.
CBlockUndoData SampleUndo()
{
    CBlockUndoData undo;
    undo.vTxUndo.resize(2);
    CInputUndo in;
    in.outSpent = CTxOut(5000, CScript() << OP_TRUE);
    in.nTxHeight = 77;
    in.nTxVersion = 1;
    undo.vTxUndo[0].vInputUndo.push_back(in);
    in.fCoinbaseTx = true;
    undo.vTxUndo[1].vInputUndo.push_back(in);
    return undo;
}

// Fills all 32 bytes with b, so different values of b give different hashes.
uint256 SomeHash(unsigned char b)
{
    uint256 h;
    std::memset(h.begin(), b, 32);
    return h;
}

TEST_F(BlockStorageTest, SizesOfFilesChunksAndReserve)
{
    // In order these are 128 MiB, 16 MiB, 1 MiB and 50 MiB. They are written as numbers because
    // the other tests compute with the names and would follow a changed constant without failing.
    // A full block file is eight chunks.
    EXPECT_EQ(BLOCK_FILE_SIZE_LIMIT, 134217728u);
    EXPECT_EQ(BLOCK_FILE_CHUNK, 16777216u);
    EXPECT_EQ(UNDO_FILE_CHUNK, 1048576u);
    EXPECT_EQ(MIN_FREE_DISK_BYTES, 52428800u);
}

TEST_F(BlockStorageTest, FirstBlockIsFramedAtTheStartOfBlockFileZero)
{
    const CBlock& genesis = Params().GenesisBlock();
    CConsoleLogCapture log;
    const CBlockDiskPosition pos = Store(genesis);
    const std::string text = log.Finish();

    // The record was booked at 0; the write moved the position past the 8 byte frame, to where a
    // read has to start.
    EXPECT_EQ(pos, CBlockDiskPosition(0, 8));
    EXPECT_EQ(BlockFile(0).filename().string(), "blk00000.dat");
    EXPECT_EQ(BlockFile(0).parent_path(), GetDataDirectory() / "blocks");
    EXPECT_NE(text.find("Pre-allocating up to position 0x1000000 in blk00000.dat\n"), std::string::npos) << text;
    // A whole chunk is reserved, however small the block: 0x1000000 is 16777216.
    EXPECT_EQ(FileSize(BlockFile(0)), 16777216u);

    const std::string bytes = ReadWholeFile(BlockFile(0));
    const std::string block = SerializeToString(genesis);
    EXPECT_EQ(bytes.substr(0, 4), std::string(reinterpret_cast<const char*>(Params().MessageStart()), 4));
    const uint32_t nSize = static_cast<uint32_t>(block.size());
    // The size field is little-endian whatever the host's byte order. A size of 300, which is
    // 0x12c, would be stored as 2c 01 00 00.
    const unsigned char le[4] = {static_cast<unsigned char>(nSize), static_cast<unsigned char>(nSize >> 8),
                                 static_cast<unsigned char>(nSize >> 16), static_cast<unsigned char>(nSize >> 24)};
    EXPECT_EQ(bytes.substr(4, 4), std::string(reinterpret_cast<const char*>(le), 4));
    EXPECT_EQ(bytes.substr(8, block.size()), block);
    // What follows the record is reserved space that was never written.
    EXPECT_EQ(bytes.substr(8 + block.size(), 64), std::string(64, '\0'));

    const CBlockFileInfo info = Record(0);
    EXPECT_EQ(info.nBlockCount, 1u);
    // The booked size counts the frame too, since the next record starts from this figure.
    EXPECT_EQ(info.nBlockBytes, block.size() + 8);
    {
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        // Booking a block marks the record of its file as still to be written.
        EXPECT_EQ(setBlockFileInfoToWrite, std::set<int>{0});
    }

    CBlock read;
    ASSERT_TRUE(ReadBlockFromDisk(read, pos, Params().GetConsensus()));
    EXPECT_EQ(read.GetHash(), genesis.GetHash());

    // The next record follows without a gap.
    EXPECT_EQ(Store(genesis, 1), CBlockDiskPosition(0, static_cast<uint32_t>(block.size() + 16)));
}

TEST_F(BlockStorageTest, ReservationGrowsOnlyWhenARecordCrossesAChunk)
{
    CValidationState state;
    CBlockDiskPosition pos;
    // Only booked, with no block written. It leaves exactly 100 bytes free in the first chunk for
    // the cases below.
    ASSERT_TRUE(FindBlockPos(state, pos, BLOCK_FILE_CHUNK - 100, 0, 1));
    EXPECT_EQ(FileSize(BlockFile(0)), BLOCK_FILE_CHUNK);

    // The cases build on one another and their order matters: the booked end moves to one chunk
    // exactly, then to one byte past it, then to 11 bytes past it.
    struct Case {
        unsigned int nAdd;
        bool fGrows;
        uint64_t nFileSize;
    } cases[] = {
        {100, false, BLOCK_FILE_CHUNK},    // ends exactly at the boundary
        {1, true, 2ull * BLOCK_FILE_CHUNK}, // one byte into the next chunk
        {10, false, 2ull * BLOCK_FILE_CHUNK},
    };
    for (const Case& c : cases) {
        CConsoleLogCapture log;
        ASSERT_TRUE(FindBlockPos(state, pos, c.nAdd, 1, 2));
        const std::string text = log.Finish();
        EXPECT_EQ(text.find("Pre-allocating") != std::string::npos, c.fGrows) << c.nAdd << ": " << text;
        EXPECT_EQ(FileSize(BlockFile(0)), c.nFileSize) << c.nAdd;
    }
    // The sum of all bookings: chunk - 100, then 100, 1 and 10.
    EXPECT_EQ(Record(0).nBlockBytes, BLOCK_FILE_CHUNK + 11);
    EXPECT_FALSE(fCheckForPruneFiles);

    // In prune mode a new chunk asks for a prune check.
    g_fPruneEnabled = true;
    // Moves the end from chunk + 11 to two chunks + 11, which needs a third chunk. The growth to
    // the second chunk above left the flag alone because pruning was off.
    ASSERT_TRUE(FindBlockPos(state, pos, BLOCK_FILE_CHUNK, 2, 3));
    EXPECT_TRUE(fCheckForPruneFiles);
}

TEST_F(BlockStorageTest, ABlockThatWouldReachTheLimitStartsTheNextFile)
{
    const CBlock& genesis = Params().GenesisBlock();
    // The same sum that Store books, so that the limit can be met to the byte.
    const unsigned int nAdd = static_cast<unsigned int>(GetSerializeSize(genesis, SER_DISK, NODE_CLIENT_VERSION)) + 8;
    Store(genesis);
    // From here a record of nAdd bytes would end exactly at the limit.
    const uint32_t nUsed = BLOCK_FILE_SIZE_LIMIT - nAdd;
    {
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        vBlockFileInfo[0].nBlockBytes = nUsed - 1; // one byte short of leaving
    }
    CValidationState state;
    CBlockDiskPosition pos;
    ASSERT_TRUE(FindBlockPos(state, pos, nAdd, 5, genesis.nTime));
    // The record would end at the limit less one byte, so it stays in file 0. Nothing is written
    // after this booking, so the position still points at the frame and not 8 bytes behind it.
    EXPECT_EQ(pos, CBlockDiskPosition(0, nUsed - 1));
    {
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        // Set again by hand, because the booking just made has raised the figure to one byte below
        // the limit. The block count stays at 2.
        vBlockFileInfo[0].nBlockBytes = nUsed; // now the record would end at the limit
        EXPECT_EQ(nLastBlockFileNum, 0);
    }
    // Taken before the move, so the log line can be compared with the record as it stood when the
    // file was left.
    const std::string leftRecord = Record(0).ToString();

    CConsoleLogCapture log;
    pos = Store(genesis, 6);
    const std::string text = log.Finish();
    EXPECT_EQ(pos, CBlockDiskPosition(1, 8));
    EXPECT_NE(text.find("Leaving block file 0: " + leftRecord + "\n"), std::string::npos) << text;
    // The two blocks are the one stored at height 0 and the one only booked at height 5. Calling
    // rfind with position 0 tests for a prefix, which leaves the times out of the comparison.
    EXPECT_EQ(leftRecord.rfind("CBlockFileInfo(blocks=2, size=" + std::to_string(nUsed) + ", heights=0...5, time=", 0), 0u)
        << leftRecord;
    // The left file is cut to its records; the new one is reserved.
    EXPECT_EQ(FileSize(BlockFile(0)), nUsed);
    // No undo data was written, yet the undo file is there: leaving a block file also opens the
    // undo file of the same number.
    EXPECT_TRUE(boost::filesystem::exists(UndoFile(0)));
    EXPECT_EQ(BlockFile(1).filename().string(), "blk00001.dat");
    EXPECT_EQ(FileSize(BlockFile(1)), BLOCK_FILE_CHUNK);
    {
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        EXPECT_EQ(nLastBlockFileNum, 1);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((setBlockFileInfoToWrite), (std::set<int>{0, 1}));
    }
    EXPECT_EQ(Record(1).nBlockCount, 1u);
    EXPECT_EQ(Record(1).nFirstHeight, 6u);
}

TEST_F(BlockStorageTest, AKnownBlockIsOnlyBooked)
{
    CValidationState state;
    CBlockDiskPosition pos(2, 5000);
    // The last argument says the block is already on disk. The position is then an input and stays
    // as given, and the records grow to reach file 2.
    ASSERT_TRUE(FindBlockPos(state, pos, 300, 10, 100, true));
    EXPECT_EQ(pos, CBlockDiskPosition(2, 5000));
    // The end of the block, 5000 + 300.
    EXPECT_EQ(Record(2).nBlockBytes, 5300u);
    // Nothing is reserved for a block that already lies in its file.
    EXPECT_FALSE(boost::filesystem::exists(BlockFile(2)));

    pos = CBlockDiskPosition(2, 1000);
    // This block ends at 1300, below the recorded 5300, so the size must stay. Its height 4 and
    // time 50 lie below the recorded ones and move only the lower ends of the two ranges.
    ASSERT_TRUE(FindBlockPos(state, pos, 300, 4, 50, true));
    const CBlockFileInfo info = Record(2);
    EXPECT_EQ(info.nBlockBytes, 5300u); // never shrinks
    EXPECT_EQ(info.nBlockCount, 2u);
    EXPECT_EQ(info.nFirstHeight, 4u);
    EXPECT_EQ(info.nLastHeight, 10u);
    EXPECT_EQ(info.nFirstTime, 50u);
    EXPECT_EQ(info.nLastTime, 100u);

    // A reindex may move back to an earlier file: the files passed are flushed, not cut.
    pos = CBlockDiskPosition(1, 0);
    ASSERT_TRUE(FindBlockPos(state, pos, 300, 1, 1, true));
    LockGuard<RecursiveMutex> lock(g_blockFileLock);
    EXPECT_EQ(nLastBlockFileNum, 1);
}

TEST_F(BlockStorageTest, FreeSpaceMustKeepTheReserveAfterTheRequest)
{
    const uint64_t n = 4096;
    // The exact boundary: after taking n bytes the reserve is left whole. One byte less must fail.
    uint64_t nFree = MIN_FREE_DISK_BYTES + n;
    // Captures nFree by reference, so the later assignments change the answer without setting the
    // query again.
    SetFreeDiskSpaceQueryForTesting([&nFree] { return nFree; });
    {
        CConsoleLogCapture log;
        EXPECT_TRUE(HasEnoughDiskSpace(n));
        EXPECT_EQ(log.Finish(), "");
    }
    nFree--;
    {
        CConsoleLogCapture log;
        EXPECT_FALSE(HasEnoughDiskSpace(n));
        EXPECT_NE(log.Finish().find("Disk space is low!"), std::string::npos);
    }
    // A failed check does more than return false: it also asks the node to shut down.
    EXPECT_TRUE(IsShutdownAfterFailure());

    // The reservation of a new chunk asks for the chunk less what is already reserved.
    nFree = MIN_FREE_DISK_BYTES + BLOCK_FILE_CHUNK - 1;
    CValidationState state;
    CBlockDiskPosition pos;
    {
        CConsoleLogCapture log;
        // The block needs only 1000 bytes, but the check is made for the whole 16 MiB chunk, and
        // the free space is one byte short of that plus the reserve.
        EXPECT_FALSE(FindBlockPos(state, pos, 1000, 0, 0));
        EXPECT_NE(log.Finish().find("*** Disk space is low!"), std::string::npos);
    }
    EXPECT_TRUE(state.IsError());
    EXPECT_EQ(state.GetRejectReason(), "out of disk space");
    EXPECT_FALSE(boost::filesystem::exists(BlockFile(0)));
    // A refused block is not booked, so the next one still gets its chunk reserved.
    EXPECT_EQ(Record(0).nBlockBytes, 0u);
    // Record() would throw if file 0 had no entry, so the refused call has still created an empty
    // one.
    EXPECT_EQ(Record(0).nBlockCount, 0u);
    {
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        EXPECT_TRUE(setBlockFileInfoToWrite.empty());
    }

    nFree = MIN_FREE_DISK_BYTES + UNDO_FILE_CHUNK - 1;
    // A fresh state, since the first already holds the same error and could not show that the undo
    // call set it.
    CValidationState undoState;
    EXPECT_FALSE(FindUndoPos(undoState, 0, pos, 100));
    EXPECT_EQ(undoState.GetRejectReason(), "out of disk space");
    EXPECT_EQ(Record(0).nUndoBytes, 0u);

    nFree = MIN_FREE_DISK_BYTES + UNDO_FILE_CHUNK;
    CValidationState okState;
    EXPECT_TRUE(FindUndoPos(okState, 0, pos, 100));
    // Both refusals left the undo size at 0, so the first accepted record starts the file. The
    // position is that of the frame, as nothing is written here.
    EXPECT_EQ(pos, CBlockDiskPosition(0, 0));
    EXPECT_EQ(FileSize(UndoFile(0)), UNDO_FILE_CHUNK);
}

TEST_F(BlockStorageTest, ReadsFailWithoutCreatingFiles)
{
    CBlock block;
    {
        CConsoleLogCapture log;
        // A default position has file number -1 and stands for no position at all.
        EXPECT_FALSE(ReadBlockFromDisk(block, CBlockDiskPosition(), Params().GetConsensus()));
        EXPECT_NE(log.Finish().find("ERROR: ReadBlockFromDisk: OpenBlockFile failed for CBlockDiskPos(nFile=-1, nPos=0)\n"),
                  std::string::npos);
    }
    // Not even the directory may appear, since a read must leave the disk as it found it.
    EXPECT_FALSE(boost::filesystem::exists(GetDataDirectory() / "blocks"));

    {
        CConsoleLogCapture log;
        // A well-formed position in a file that does not exist. Opening for a write would create
        // the file, opening for a read must not.
        EXPECT_FALSE(ReadBlockFromDisk(block, CBlockDiskPosition(3, 8), Params().GetConsensus()));
        CBlockUndoData undo;
        EXPECT_FALSE(UndoReadFromDisk(undo, CBlockDiskPosition(3, 8), SomeHash(1)));
        const std::string text = log.Finish();
        EXPECT_NE(text.find("OpenBlockFile failed for CBlockDiskPos(nFile=3, nPos=8)"), std::string::npos) << text;
        EXPECT_NE(text.find("ERROR: UndoReadFromDisk: OpenUndoFile failed\n"), std::string::npos) << text;
    }
    EXPECT_FALSE(boost::filesystem::exists(BlockFile(3)));
    EXPECT_FALSE(boost::filesystem::exists(UndoFile(3)));
}

TEST_F(BlockStorageTest, UndoRecordCarriesAChecksumOverItsParent)
{
    const CBlockUndoData undo = SampleUndo();
    const uint256 parent = SomeHash(0x11);
    const unsigned int nUndoSize = static_cast<unsigned int>(GetBlockUndoSerializeSize(undo, SER_DISK, NODE_CLIENT_VERSION));
    CValidationState state;
    CBlockDiskPosition pos;
    ASSERT_TRUE(FindUndoPos(state, 0, pos, nUndoSize + 40));
    ASSERT_TRUE(UndoWriteToDisk(undo, pos, parent, Params().MessageStart()));
    EXPECT_EQ(pos, CBlockDiskPosition(0, 8));
    // The record plus 8 bytes of frame and 32 of checksum, the same sum that was booked.
    EXPECT_EQ(Record(0).nUndoBytes, nUndoSize + 40);

    // The frame, then the record, then the double SHA-256 of the parent's hash and the record.
    const std::string bytes = ReadWholeFile(UndoFile(0));
    const std::string record = bytes.substr(8, nUndoSize);
    EXPECT_EQ(bytes.substr(0, 4), std::string(reinterpret_cast<const char*>(Params().MessageStart()), 4));
    // Compares the two low bytes of the little-endian size, which is enough while the sample
    // record is shorter than 65536 bytes.
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8, static_cast<int>(nUndoSize));
    unsigned char first[32], second[32];
    // The parent's hash goes in first, then the record without its frame. The second round hashes
    // only the 32 byte result of the first.
    CSha256Hasher().Update(parent.begin(), 32).Update(reinterpret_cast<const unsigned char*>(record.data()), record.size()).Finish(first);
    CSha256Hasher().Update(first, 32).Finish(second);
    EXPECT_EQ(bytes.substr(8 + nUndoSize, 32), std::string(reinterpret_cast<const char*>(second), 32));

    CBlockUndoData read;
    ASSERT_TRUE(UndoReadFromDisk(read, pos, parent));
    EXPECT_EQ(SerializeToString(read), record);

    CConsoleLogCapture log;
    // The bytes on disk are intact and only the parent differs, so undo data cannot be read back
    // for a block with another parent.
    EXPECT_FALSE(UndoReadFromDisk(read, pos, SomeHash(0x12)));
    EXPECT_NE(log.Finish().find("ERROR: UndoReadFromDisk: Checksum mismatch\n"), std::string::npos);
}

TEST_F(BlockStorageTest, ProofOfWorkIsCheckedOnReadOnlyBeforeTheVposEra)
{
    CBlock block = Params().GenesisBlock();
    // The new parent changes the header and with it the hash, so the genesis block's proof of work
    // no longer applies.
    block.hashPrevBlock = SomeHash(0x33);
    block.nBits = 0x1d00ffff; // far too hard for this hash
    const CBlockDiskPosition pos = Store(block);

    // The block's height is taken as its parent's plus one. A parent at g_nStartVPOSHeight - 2
    // puts the block one below the start, where work is still checked; a parent at - 1 puts it on
    // the start, where it is not. With an unknown parent the check is made.
    struct Case {
        int nParentHeight; // -1: the parent is not in the index
        bool fReads;
    } cases[] = {{-1, false}, {1000, false}, {g_nStartVPOSHeight - 2, false}, {g_nStartVPOSHeight - 1, true}, {g_nStartVPOSHeight + 50, true}};
    for (const Case& c : cases) {
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            // Leaves the index with at most this round's parent, so the -1 case finds none.
            ClearBlockIndexEntries();
            if (c.nParentHeight >= 0) FindOrAddBlockIndex(block.hashPrevBlock)->nHeight = c.nParentHeight;
        }
        CBlock read;
        CConsoleLogCapture log;
        EXPECT_EQ(ReadBlockFromDisk(read, pos, Params().GetConsensus()), c.fReads) << c.nParentHeight;
        const std::string text = log.Finish();
        EXPECT_EQ(text.find("ERROR: ReadBlockFromDisk: Errors in block header at CBlockDiskPos(nFile=0, nPos=8)") != std::string::npos,
                  !c.fReads)
            << text;
    }
}

TEST_F(BlockStorageTest, ReadingThroughAnEntryChecksItsHash)
{
    const CBlock& genesis = Params().GenesisBlock();
    const CBlockDiskPosition pos = Store(genesis);
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CBlockIndex* good = FindOrAddBlockIndex(genesis.GetHash());
    CBlockIndex* other = FindOrAddBlockIndex(SomeHash(0x44));
    // Both entries point at the same stored block, so only the hash they are filed under tells
    // them apart.
    for (CBlockIndex* p : {good, other}) {
        p->nFile = pos.nFile;
        p->nBlockDataPos = pos.nPos;
        p->nStatus = BLOCK_HAVE_DATA;
    }
    CBlock read;
    EXPECT_TRUE(ReadBlockFromDisk(read, good, Params().GetConsensus()));
    EXPECT_EQ(read.GetHash(), genesis.GetHash());

    CConsoleLogCapture log;
    // The genesis block reads and parses well here; the failure comes from comparing its hash with
    // the entry's.
    EXPECT_FALSE(ReadBlockFromDisk(read, other, Params().GetConsensus()));
    // Without BLOCK_HAVE_DATA the entry has no position.
    other->nStatus = 0;
    EXPECT_FALSE(ReadBlockFromDisk(read, other, Params().GetConsensus()));
    const std::string text = log.Finish();
    EXPECT_NE(text.find("ReadBlockFromDisk(CBlock&, CBlockIndex*): GetHash() doesn't match index for " + other->ToString() +
                        " at CBlockDiskPos(nFile=0, nPos=8)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("OpenBlockFile failed for CBlockDiskPos(nFile=-1, nPos=0)"), std::string::npos) << text;
}

// An entry made from a header here lends its hash to the block read back for it; any header
// field that changed on disk must still make the read fail.
TEST_F(BlockStorageTest, ReadBackThroughAnEntryMadeHereSeesEveryChangedHeaderField)
{
    SelectChainParams("regtest");
    const ConsensusParams& consensus = Params().GetConsensus();
    const CBlock& genesis = Params().GenesisBlock();
    CBlock child;
    child.nVersion = 4;
    child.hashPrevBlock = genesis.GetHash();
    child.hashMerkleRoot = SomeHash(0x21);
    child.nTime = genesis.nTime + 150;
    // Regtest's genesis target is very easy to meet, so the search for a nonce ends after a few
    // tries.
    child.nBits = genesis.nBits;
    while (!CheckProofOfWork(child.GetHash(), child.nBits, consensus)) child.nNonce++;

    CBlockIndex* entry;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The genesis entry has to be added first. The flag is set for an entry whose parent is in
        // the index, which is what the child then relies on.
        ASSERT_FALSE(AddBlockIndexEntry(genesis)->fHashOfOwnFields); // no parent to vouch for
        entry = AddBlockIndexEntry(child);
        ASSERT_TRUE(entry->fHashOfOwnFields);
    }
    // Moves the one entry to another record on disk and leaves its header fields alone, so entry
    // and disk differ just by what was changed in the stored block.
    const auto pointAt = [&](const CBlockDiskPosition& pos) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        entry->nFile = pos.nFile;
        entry->nBlockDataPos = pos.nPos;
        entry->nStatus |= BLOCK_HAVE_DATA;
    };
    pointAt(Store(child));
    CBlock read;
    ASSERT_TRUE(ReadBlockFromDisk(read, entry, consensus));
    EXPECT_EQ(read.GetHash(), child.GetHash());

    // One case for each of the six header fields, so that a field left out of the comparison would
    // show up by name.
    struct Case {
        const char* field;
        void (*change)(CBlock&);
    } cases[] = {
        {"version", [](CBlock& b) { b.nVersion++; }},
        {"parent", [](CBlock& b) { b.hashPrevBlock = SomeHash(0x31); }},
        {"merkle root", [](CBlock& b) { b.hashMerkleRoot = SomeHash(0x32); }},
        {"time", [](CBlock& b) { b.nTime++; }},
        {"bits", [](CBlock& b) { b.nBits = 0x207ffffe; }},
        {"nonce", [](CBlock& b) { b.nNonce++; }},
    };
    for (const Case& c : cases) {
        // Starts from the unchanged child each round, so exactly one field differs.
        CBlock changed = child;
        c.change(changed);
        pointAt(Store(changed));
        CConsoleLogCapture log;
        // The changed header is not mined again, so the read may fail on its work or on its hash.
        // Either will do, and the log text is not examined.
        EXPECT_FALSE(ReadBlockFromDisk(read, entry, consensus)) << c.field;
        log.Finish();
    }
}

TEST_F(BlockStorageTest, KeptHandlesCloseWithTheirFile)
{
    const CBlock& genesis = Params().GenesisBlock();
    const CBlockUndoData undo = SampleUndo();
    const CBlockDiskPosition first = Store(genesis);
    const CBlockDiskPosition firstUndo = StoreUndo(undo, 0, SomeHash(7));
    // One handle for the block file and one for the undo file of number 0.
    EXPECT_EQ(CountOpenBlockStoreFiles(), 2u);
    CBlock read;
    CBlockUndoData readUndo;
    // The writer's handles serve the reads.
    ASSERT_TRUE(ReadBlockFromDisk(read, first, Params().GetConsensus()));
    ASSERT_TRUE(UndoReadFromDisk(readUndo, firstUndo, SomeHash(7)));
    EXPECT_EQ(CountOpenBlockStoreFiles(), 2u);

    // A file left is closed; a read opens it again.
    FillCurrentFile();
    EXPECT_EQ(Store(genesis, 1), CBlockDiskPosition(1, 8));
    // Both handles of file 0 were closed on leaving it; what remains is the block file of number
    // 1.
    EXPECT_EQ(CountOpenBlockStoreFiles(), 1u);
    ASSERT_TRUE(ReadBlockFromDisk(read, first, Params().GetConsensus()));
    ASSERT_TRUE(UndoReadFromDisk(readUndo, firstUndo, SomeHash(7)));
    // The two handles of file 0, opened again by the reads, and the one of file 1.
    EXPECT_EQ(CountOpenBlockStoreFiles(), 3u);

    // A pruned file is gone for the readers too, though it was open.
    UnlinkPrunedFiles({0});
    EXPECT_FALSE(boost::filesystem::exists(BlockFile(0)));
    EXPECT_EQ(CountOpenBlockStoreFiles(), 1u);
    {
        CConsoleLogCapture log;
        // On POSIX systems an open handle can still read a file after it is unlinked, so these
        // reads fail only if pruning closed the handles too.
        EXPECT_FALSE(ReadBlockFromDisk(read, first, Params().GetConsensus()));
        EXPECT_FALSE(UndoReadFromDisk(readUndo, firstUndo, SomeHash(7)));
        const std::string text = log.Finish();
        EXPECT_NE(text.find("OpenBlockFile failed for CBlockDiskPos(nFile=0, nPos=8)"), std::string::npos) << text;
        EXPECT_NE(text.find("ERROR: UndoReadFromDisk: OpenUndoFile failed\n"), std::string::npos) << text;
    }
    // The failed reads must not have brought the file back.
    EXPECT_FALSE(boost::filesystem::exists(BlockFile(0)));

    // Reads over many files keep only a few of them open, and each still reads its block.
    std::vector<CBlockDiskPosition> stored;
    // Each round fills the current file first, so the 12 blocks land in 12 different files.
    for (int i = 0; i < 12; i++) {
        FillCurrentFile();
        stored.push_back(Store(genesis, 2 + i));
    }
    for (const CBlockDiskPosition& pos : stored) {
        ASSERT_TRUE(ReadBlockFromDisk(read, pos, Params().GetConsensus())) << pos.ToString();
        EXPECT_EQ(read.GetHash(), genesis.GetHash());
    }
    // With one handle kept per file there would be at least 12.
    EXPECT_LT(CountOpenBlockStoreFiles(), stored.size());
    CloseAllBlockStoreFiles();
    EXPECT_EQ(CountOpenBlockStoreFiles(), 0u);
}

TEST_F(BlockStorageTest, ReadersOnOtherThreadsReadWhileFilesAreWrittenAndLeft)
{
    const CBlock& genesis = Params().GenesisBlock();
    const CBlockUndoData undo = SampleUndo();
    constexpr int ROUNDS = 45;
    // Sized in advance, so no element moves while the reader looks at it. The writer touches only
    // slots that nStored does not cover yet.
    std::vector<CBlockDiskPosition> blocks(ROUNDS), undos(ROUNDS);
    std::atomic<int> nStored{0};
    std::atomic<bool> fDone{false};
    std::atomic<int> nFailures{0};
    std::atomic<int> nLastPassReads{0};
    std::thread reader([&] {
        for (;;) {
            // fDone must be read before nStored. Once it is true the count is final, so the last
            // pass covers every round; read the other way round, blocks stored between the two
            // reads could be missed.
            const bool fLast = fDone;
            const int n = nStored;
            for (int i = 0; i < n; i++) {
                CBlock block;
                CBlockUndoData blockUndo;
                if (!ReadBlockFromDisk(block, blocks[i], Params().GetConsensus()) || block.GetHash() != genesis.GetHash()) nFailures++;
                // Each undo record has its own parent hash, so reading the record of another round
                // fails the checksum.
                if (!UndoReadFromDisk(blockUndo, undos[i], SomeHash(static_cast<unsigned char>(i)))) nFailures++;
            }
            if (fLast) {
                nLastPassReads = n;
                return;
            }
        }
    });
    for (int i = 0; i < ROUNDS; i++) {
        blocks[i] = Store(genesis, i);
        // Undo data goes into the file with the same number as its block's file, even if that is
        // no longer the first one.
        undos[i] = StoreUndo(undo, blocks[i].nFile, SomeHash(static_cast<unsigned char>(i)));
        // Publishes the slot, and so comes after both positions are stored. The atomic store makes
        // them visible to a reader that sees the new count.
        nStored = i + 1;
        // Fills the file after rounds 2, 5, 8 and so on, so the next block starts a new one and
        // block i lies in file i / 3.
        if (i % 3 == 2) FillCurrentFile();
    }
    fDone = true;
    reader.join();
    EXPECT_EQ(nFailures, 0);
    EXPECT_EQ(nLastPassReads, ROUNDS);
    LockGuard<RecursiveMutex> lock(g_blockFileLock);
    // With 45 rounds the last block is number 44, in file 14. The fill after it has no effect, as
    // no block follows.
    EXPECT_EQ(nLastBlockFileNum, (ROUNDS - 1) / 3); // every third block left its file
}

// The stored bytes of a block read into room that is not zeroed first: exactly the block's
// serialization for any count of transactions, and a short or broken record still fails the read.
TEST_F(BlockStorageTest, BlockBytesAreTheSerializationAndBrokenRecordsFail)
{
    const CBlock& genesis = Params().GenesisBlock();
    std::vector<CBlock> blocks;
    // The counts cover an empty block, the usual one byte count and, with 300, a count above 252
    // that takes three bytes.
    for (size_t count : {0, 1, 300}) {
        // Copies only the header, so vtx starts empty. The merkle root stays that of the genesis
        // block, which these reads do not object to.
        CBlock block(static_cast<const CBlockHead&>(genesis));
        // A different time gives each block its own hash and so its own index entry.
        block.nTime = genesis.nTime + static_cast<uint32_t>(count) + 1;
        for (size_t i = 0; i < count; ++i) {
            CMutableTransaction tx(genesis.vtx[0]);
            tx.nLockTime = static_cast<uint32_t>(i);
            block.vtx.emplace_back(tx);
        }
        blocks.push_back(block);
    }
    std::vector<CBlockIndex*> entries;
    for (const CBlock& block : blocks) {
        const CBlockDiskPosition pos = Store(block);
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CBlockIndex* entry = FindOrAddBlockIndex(block.GetHash());
        entry->nFile = pos.nFile;
        entry->nBlockDataPos = pos.nPos;
        entry->nStatus = BLOCK_HAVE_DATA;
        entry->nHeight = g_nStartVPOSHeight + 50; // no proof of work to check
        entries.push_back(entry);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(blocks[i].vtx.size());
        // Room left over from a larger read must not show through either.
        BlockBytes bytes(400000, 0xee);
        CBlockHead header;
        std::vector<ByteSpan> spans;
        ASSERT_TRUE(ReadBlockBytesFromDisk(bytes, header, &spans, entries[i], Params().GetConsensus()));
        // Compares the length as well, so the buffer must have shrunk from its 400000 bytes and no
        // 0xee filler may remain.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), SerializeToString(blocks[i]));
        EXPECT_EQ(header.GetHash(), blocks[i].GetHash());
        // One span for each transaction, and none for the empty block.
        EXPECT_EQ(spans.size(), blocks[i].vtx.size());
    }

    const CBlockDiskPosition onePos(entries[1]->nFile, entries[1]->nBlockDataPos);
    // The one transaction's input count, after the header and the transaction count, made 252.
    {
        FILE* file = fopen(BlockFile(onePos.nFile).string().c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        // Skips the 80 byte header, the one byte transaction count and the transaction's 4 byte
        // version, which leads to the first byte of the input count.
        ASSERT_EQ(fseek(file, static_cast<long>(onePos.nPos + 80 + 1 + 4), SEEK_SET), 0);
        // 0xfc is the largest count that still fits in one byte, so the record keeps its length.
        // It claims 252 inputs where there is one, and parsing must fail although all bytes can be
        // read.
        ASSERT_EQ(fputc(0xfc, file), 0xfc);
        // Closing also flushes the buffered byte, which the reads below need to see on disk.
        fclose(file);
    }
    // The last block's record cut short by a byte (the file is longer: room is reserved ahead).
    boost::filesystem::resize_file(BlockFile(entries[2]->nFile),
                                   entries[2]->nBlockDataPos + SerializeToString(blocks[2]).size() - 1);
    // The two kinds of damage must be told apart: block 1 is complete but cannot be parsed, block
    // 2 lacks its last byte and fails while being read.
    const struct {
        size_t block;
        std::string error;
    } broken[] = {{1, "ERROR: ReadBlockFromDisk: Deserialize error at " + onePos.ToString()},
                  {2, "ERROR: ReadBlockFromDisk: I/O error at " +
                          CBlockDiskPosition(entries[2]->nFile, entries[2]->nBlockDataPos).ToString()}};
    for (const auto& c : broken) {
        BlockBytes bytes;
        CBlockHead header;
        CConsoleLogCapture log;
        // No spans are asked for here, yet the damage inside the transaction of block 1 must still
        // be found.
        EXPECT_FALSE(ReadBlockBytesFromDisk(bytes, header, nullptr, entries[c.block], Params().GetConsensus()));
        const std::string text = log.Finish();
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
    }
}

} // namespace
