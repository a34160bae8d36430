/*
 * Drives FlushChainState, WriteBlockIndexNow and SelectFilesToPrune over an in-memory block index
 * and a counting coins view, and checks what reached each store and in what order. MakeChanges
 * leaves a coins entry and a file record unsaved; Flush then runs one mode and works out what was
 * written by comparing the stores before and after. Tests steer the outcome through the cache
 * budget, the clock, the free-space query, the pruning flags and the view's result. The globals
 * and hooks among these outlive a test, so SetUp and TearDown both reset them. PruneTest adds a
 * chain and a table of file records.
 */
#include <node/flush.h>
#include <node/prune.h>

#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <node/validationinterface.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <storage/blocktree.h>
#include <storage/coins.h>
#include <storage/undo.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>
#include <util/clientversion.h>
#include <util/shutdown.h>
#include <util/warnings.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

namespace {

// Clock values are in microseconds, so one second is 1000000 of them.
constexpr int64_t SECOND = 1000000;
constexpr uint64_t MIB = 1048576;

// Stores n in the first four bytes, lowest byte first, so different n give different hashes: 258
// becomes 02 01 00 00. The fixed last byte keeps the hash of n = 0 from being null.
uint256 NumberedHash(uint32_t n)
{
    uint256 h;
    for (int i = 0; i < 4; i++) h.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
    h.begin()[31] = 0x6b;
    return h;
}

/** The coins database stand-in: counts the writes, and fails them (by false or by throwing) on demand. */
class CountingCoinsView : public CCoinsView
{
public:
    // THROW and FALSE are separate because FlushChainState reports them with different messages.
    enum class Outcome { OK, FALSE, THROW };
    Outcome outcome = Outcome::OK;
    int nWrites = 0;
    size_t nWrittenItems = 0;

    bool WriteCoinsMap(CCoinsItemMap& mapCoins, const uint256&) override
    {
        // Counted before the outcome is decided, so a failed attempt counts too. That lets a test
        // tell a write that failed from one that was never tried.
        nWrites++;
        nWrittenItems += mapCoins.size();
        // The map is emptied whatever the outcome, so after a failed write the cache above has
        // lost its changes. AFailedCoinsWriteIsFatalAndNeverRetried depends on this.
        mapCoins.clear();
        if (outcome == Outcome::THROW) throw std::runtime_error("disk gone");
        return outcome == Outcome::OK;
    }
};

/**
 * The node's flush globals over an in-memory block-tree database, a coins cache over the
 * counting view and a clock the test moves; each test starts as a fresh process.
 */
class FlushTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        UseDataDir();
        SelectChainParams("main");
        m_db.reset(new CBlockIndexDB(1 << 20, true));
        m_cache.reset(new CCoinsViewCache(&m_base));
        g_pBlockIndexDB = m_db.get();
        g_pChainStateCache = m_cache.get();
        // A budget of 1 GiB keeps the small test caches far from full, so a flush for size happens
        // only where a test lowers it.
        g_nCoinsCacheBytes = 1 << 30;
        // The lambda reads m_now at each call, so a test moves time just by assigning the field.
        // It holds this, which is why TearDown has to take the clock away again.
        SetFlushClock([this] { return m_now; });
        SetFreeDiskSpaceQueryForTesting([] { return uint64_t(1) << 50; });
        ResetFlushState();
        ResetGlobals();
        // Counts notifications in a field of the fixture; Flush reports the difference across one
        // call.
        m_notify = GetValidationSignals().ChainStateFlushed.connect([this](const CBlockLocator&) { m_nNotified++; });
    }
    void TearDown() override
    {
        m_notify.disconnect();
        ResetGlobals();
        ResetFlushState();
        SetFlushClock(nullptr);
        SetFreeDiskSpaceQueryForTesting(nullptr);
        // The globals are plain pointers to objects the fixture owns, so they are cleared before
        // m_db and m_cache are destroyed.
        g_pBlockIndexDB = nullptr;
        g_pChainStateCache = nullptr;
        g_nCoinsCacheBytes = 1500000;
        UtilEnvironmentTest::TearDown();
    }
    // Run at both ends of a test, so neither a leftover of an earlier test nor one of this test
    // carries over. The two locks are taken one after the other, never nested.
    static void ResetGlobals()
    {
        g_fPruneEnabled = false;
        g_nPruneTargetBytes = 0;
        fCheckForPruneFiles = false;
        fHavePruned = false;
        g_fReindexing = false;
        // A failed write is fatal: it stops the node and sets the warning.
        ResetShutdownRequest();
        SetMiscWarning("");
        {
            LockGuard<RecursiveMutex> lock(g_blockFileLock);
            vBlockFileInfo.clear();
            nLastBlockFileNum = 0;
            setBlockFileInfoToWrite.clear();
        }
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
    }

    /** A changed coins entry and a changed file record, as connecting a block leaves them. */
    void MakeChanges(uint32_t n)
    {
        {
            // The edit handle ends with this scope, before a caller measures or flushes the cache.
            CCoinsEditHandle coins = m_cache->EditNewCoins(NumberedHash(n));
            coins->vout.push_back(CTxOut(1000, CScript() << OP_TRUE));
            coins->nTxHeight = 1;
        }
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        if (vBlockFileInfo.empty()) vBlockFileInfo.resize(1);
        vBlockFileInfo[0].nBlockCount++;
        vBlockFileInfo[0].nBlockBytes += 1000;
        setBlockFileInfoToWrite.insert(0);
    }
    /** The block count of file 0 as the database has it; -1 when it has none. */
    int StoredBlockCount() const
    {
        CBlockFileInfo info;
        // -1 keeps a missing record apart from a stored count of 0, so even the first write shows
        // up as a change.
        return m_db->ReadFileInfo(0, info) ? static_cast<int>(info.nBlockCount) : -1;
    }
    struct Outcome {
        bool fResult;
        bool fIndexWritten;
        bool fCoinsWritten;
        int nNotified;
    };
    // An index write is seen only through the stored count of file 0. After MakeChanges the count
    // goes, say, from -1 to 1 and fIndexWritten is true; a write with no new change to file 0
    // would leave the count equal and read as false. Call MakeChanges before expecting true here.
    Outcome Flush(FlushMode mode)
    {
        const int nStoredBefore = StoredBlockCount();
        const int nWritesBefore = m_base.nWrites;
        const int nNotifiedBefore = m_nNotified;
        CValidationState state;
        const bool fResult = FlushChainState(state, mode);
        return {fResult, StoredBlockCount() != nStoredBefore, m_base.nWrites != nWritesBefore, m_nNotified - nNotifiedBefore};
    }

    // The cache points to m_base, so m_base is declared first and outlives it: members are
    // destroyed in reverse order.
    CountingCoinsView m_base;
    std::unique_ptr<CBlockIndexDB> m_db;
    std::unique_ptr<CCoinsViewCache> m_cache;
    int64_t m_now = 1700000000 * SECOND;
    int m_nNotified = 0;
    boost::signals2::scoped_connection m_notify;
};

TEST_F(FlushTest, ModesOnTheFirstCall)
{
    struct Case {
        const char* name;
        FlushMode mode;
        // Signed, as -1 puts the cache one byte over its budget. At 0 the cache fills the budget
        // exactly, which is above 90 % for a periodic call but not yet over for FLUSH_IF_NEEDED.
        int64_t nBudgetOverUsage; // budget = cache memory use + this
        bool fIndex, fCoins;
        int nNotified;
    } cases[] = {
        {"periodic, small cache", FlushMode::FLUSH_PERIODIC, 1 << 20, false, false, 0},
        {"periodic, cache above 90 %", FlushMode::FLUSH_PERIODIC, 0, true, true, 1},
        {"none, cache over budget", FlushMode::FLUSH_NONE, -1, false, false, 0},
        {"if needed, cache at budget", FlushMode::FLUSH_IF_NEEDED, 0, false, false, 0},
        {"if needed, cache over budget", FlushMode::FLUSH_IF_NEEDED, -1, true, true, 1},
        {"always, small cache", FlushMode::FLUSH_ALWAYS, 1 << 20, true, true, 1},
    };
    uint32_t n = 0;
    for (const Case& c : cases) {
        // Makes each case the first call again, without timers started by the case before.
        ResetFlushState();
        MakeChanges(++n);
        // Measured after MakeChanges, since the new entry adds to the memory use and the offset
        // has to be exact to the byte.
        g_nCoinsCacheBytes = static_cast<uint64_t>(static_cast<int64_t>(m_cache->GetMemoryUsage()) + c.nBudgetOverUsage);
        const Outcome out = Flush(c.mode);
        EXPECT_TRUE(out.fResult) << c.name;
        EXPECT_EQ(out.fIndexWritten, c.fIndex) << c.name;
        EXPECT_EQ(out.fCoinsWritten, c.fCoins) << c.name;
        EXPECT_EQ(out.nNotified, c.nNotified) << c.name;
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        // A file number leaves the set only when its record is written. Changes a case does not
        // write stay for the next: the first case leaves count 1 unsaved and the second stores 2.
        EXPECT_EQ(setBlockFileInfoToWrite.empty(), c.fIndex) << c.name;
    }
}

TEST_F(FlushTest, PeriodicCallsWriteTheIndexHourlyAndTheCoinsDaily)
{
    MakeChanges(1);
    EXPECT_FALSE(Flush(FlushMode::FLUSH_PERIODIC).fIndexWritten); // starts the timers

    // Exactly one hour is not enough; the write comes at 3601 seconds.
    m_now += 3600 * SECOND;
    Outcome out = Flush(FlushMode::FLUSH_PERIODIC);
    EXPECT_FALSE(out.fIndexWritten);
    EXPECT_EQ(out.nNotified, 0);

    m_now += 1 * SECOND;
    out = Flush(FlushMode::FLUSH_PERIODIC);
    EXPECT_TRUE(out.fIndexWritten);
    EXPECT_FALSE(out.fCoinsWritten);
    EXPECT_EQ(out.nNotified, 1);
    // An index-only write leaves the coins in the cache, yet it still sends the notification
    // checked above.
    EXPECT_TRUE(m_cache->IsCached(NumberedHash(1)));

    // The hour is counted again from that write.
    MakeChanges(2);
    m_now += 1800 * SECOND;
    out = Flush(FlushMode::FLUSH_PERIODIC);
    EXPECT_FALSE(out.fIndexWritten);
    EXPECT_EQ(out.nNotified, 0);
    // Modes other than periodic never write on time alone.
    m_now += 3 * 3600 * SECOND;
    EXPECT_FALSE(Flush(FlushMode::FLUSH_IF_NEEDED).fIndexWritten);
    EXPECT_FALSE(Flush(FlushMode::FLUSH_NONE).fIndexWritten);

    // Set from the start time, not added to the last one. The day runs from the first call: the
    // index write at 3601 seconds did not restart it, or only 82800 seconds would have passed
    // here, less than a day.
    m_now = 1700000000 * SECOND + 86401 * SECOND;
    out = Flush(FlushMode::FLUSH_PERIODIC);
    EXPECT_TRUE(out.fIndexWritten);
    EXPECT_TRUE(out.fCoinsWritten);
    // Both coins entries arrive in this one write, as the earlier index write took neither.
    EXPECT_EQ(m_base.nWrittenItems, 2u);
    EXPECT_FALSE(m_cache->IsCached(NumberedHash(1)));
}

TEST_F(FlushTest, TheIndexWriteFollowsTheSyncOfEveryFileWrittenSinceTheLast)
{
    // Storage moves on to file 1 between storing a block in file 0 and connecting it, which
    // writes the block's undo record into rev00000.dat.
    const CBlock& block = Params().GenesisBlock();
    const unsigned int nSize = static_cast<unsigned int>(GetSerializeSize(block, SER_DISK, NODE_CLIENT_VERSION)) + 8;
    CValidationState state;
    CBlockDiskPosition first;
    ASSERT_TRUE(FindBlockPos(state, first, nSize, 1, block.nTime));
    ASSERT_TRUE(WriteBlockToDisk(block, first, Params().MessageStart()));
    {
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        // One byte below the limit leaves no room for nSize more, so the next FindBlockPos has to
        // move on to file 1.
        vBlockFileInfo[0].nBlockBytes = BLOCK_FILE_SIZE_LIMIT - 1;
    }
    CBlockDiskPosition second;
    ASSERT_TRUE(FindBlockPos(state, second, nSize, 2, block.nTime));
    ASSERT_EQ(second.nFile, 1);
    ASSERT_TRUE(WriteBlockToDisk(block, second, Params().MessageStart()));
    CBlockUndoData undo;
    undo.vTxUndo.resize(1);
    CBlockDiskPosition undoPos;
    // Asks for undo space in file 0 while file 1 is already current. rev00000.dat is thus written
    // after storage left it, and syncing only the current files would miss it.
    ASSERT_TRUE(FindUndoPos(state, 0, undoPos,
                            static_cast<unsigned int>(GetBlockUndoSerializeSize(undo, SER_DISK, NODE_CLIENT_VERSION)) + 40));
    ASSERT_TRUE(UndoWriteToDisk(undo, undoPos, block.GetHash(), Params().MessageStart()));

    // Each file synced, and whether the index already held the record of file 1 by then.
    std::set<std::pair<std::string, bool>> synced;
    // Runs at each sync and looks up the record of file 1 at that moment: false means the index
    // had not been written yet. It refers to locals of this test, so it must be removed before
    // they go.
    SetStoreFileSyncObserverForTesting([&](const std::string& name) {
        CBlockFileInfo info;
        synced.emplace(name, m_db->ReadFileInfo(1, info));
    });
    const bool fWritten = WriteBlockIndexNow(state);
    // Copied and cleared between the two calls so that the syncs of each can be checked on their
    // own.
    const std::set<std::pair<std::string, bool>> firstWrite = synced;
    synced.clear();
    const bool fWrittenAgain = WriteBlockIndexNow(state);
    SetStoreFileSyncObserverForTesting(nullptr);
    CloseAllBlockStoreFiles();

    // Checked only after the observer is removed: a failing ASSERT leaves the function at once and
    // would keep a hook to dead locals installed.
    ASSERT_TRUE(fWritten && fWrittenAgain) << state.GetRejectReason();
    CBlockFileInfo info;
    EXPECT_TRUE(m_db->ReadFileInfo(1, info));
    const std::set<std::pair<std::string, bool>> expected = {
        {"blk00001.dat", false}, {"rev00001.dat", false}, {"rev00000.dat", false}};
    EXPECT_EQ(firstWrite, expected);
    // Synced once is enough: the next write syncs the current files only.
    const std::set<std::pair<std::string, bool>> current = {{"blk00001.dat", true}, {"rev00001.dat", true}};
    EXPECT_EQ(synced, current);
}

TEST_F(FlushTest, LowDiskSpaceWritesNothing)
{
    MakeChanges(1);
    uint64_t nFree = MIN_FREE_DISK_BYTES - 1;
    // Captured by reference, so the assignments to nFree below change the answer without a new
    // hook.
    SetFreeDiskSpaceQueryForTesting([&nFree] { return nFree; });
    CValidationState state;
    {
        CConsoleLogCapture log;
        EXPECT_FALSE(FlushChainState(state, FlushMode::FLUSH_ALWAYS));
        EXPECT_NE(log.Finish().find("*** Disk space is low!"), std::string::npos);
    }
    EXPECT_EQ(state.GetRejectReason(), "out of disk space");
    EXPECT_TRUE(IsShutdownAfterFailure());
    EXPECT_EQ(StoredBlockCount(), -1);
    EXPECT_EQ(m_base.nWrites, 0);

    // The index fits but the coins' reserve of 512 bytes per entry does not.
    nFree = MIN_FREE_DISK_BYTES + 511;
    // A fresh state, so the error of the first flush cannot be taken for this one's.
    CValidationState coinState;
    EXPECT_FALSE(FlushChainState(coinState, FlushMode::FLUSH_ALWAYS));
    EXPECT_EQ(coinState.GetRejectReason(), "out of disk space");
    // A failed flush is not all or nothing: the index was stored before the check for the coins
    // refused.
    EXPECT_EQ(StoredBlockCount(), 1);
    EXPECT_EQ(m_base.nWrites, 0);
    nFree = MIN_FREE_DISK_BYTES + 512;
    EXPECT_TRUE(Flush(FlushMode::FLUSH_ALWAYS).fCoinsWritten);
}

TEST_F(FlushTest, AFailedIndexWriteKeepsTheChangesAndWritesNoCoins)
{
    MakeChanges(1);
    CBlockIndex* pindex;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        pindex = FindOrAddBlockIndex(NumberedHash(100));
        // Queues a block index entry beside the file record, so that both sets of pending changes
        // are tested.
        setBlockIndexToWrite.insert(pindex);
    }
    g_pBlockIndexDB = nullptr; // no database to take the batch
    CValidationState state;
    {
        CConsoleLogCapture log;
        EXPECT_FALSE(FlushChainState(state, FlushMode::FLUSH_ALWAYS));
        EXPECT_NE(log.Finish().find("*** Files to write to block index database"), std::string::npos);
    }
    EXPECT_TRUE(state.IsError());
    EXPECT_EQ(m_base.nWrites, 0); // the coins never get ahead of the index
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The entry must still be queued after the failure. If it were dropped, the next flush
        // would succeed without storing it and the index would lack the block.
        EXPECT_EQ(setBlockIndexToWrite.count(pindex), 1u);
    }
    {
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        EXPECT_EQ(setBlockFileInfoToWrite.count(0), 1u);
    }

    // The shutdown flush writes what the failed one could not, then the coins.
    g_pBlockIndexDB = m_db.get();
    // Unlike a failed coins write, a failed index write does not bar later flushes: once the
    // database is back, everything pending goes out.
    FlushChainStateAlways();
    EXPECT_EQ(StoredBlockCount(), 1);
    EXPECT_TRUE(m_db->Exists(std::make_pair(DB_BLOCK_INDEX, NumberedHash(100))));
    EXPECT_EQ(m_base.nWrites, 1);
    LockGuard<RecursiveMutex> lock(g_chainLock);
    EXPECT_TRUE(setBlockIndexToWrite.empty());
}

TEST_F(FlushTest, AFailedCoinsWriteIsFatalAndNeverRetried)
{
    struct Case {
        CountingCoinsView::Outcome outcome;
        const char* message;
    } cases[] = {
        {CountingCoinsView::Outcome::FALSE, "*** Failed to write to coin database"},
        {CountingCoinsView::Outcome::THROW, "*** System error while flushing: disk gone"},
    };
    uint32_t n = 0;
    for (const Case& c : cases) {
        // Lifts the bar left by the failed write of the previous case; otherwise the second case
        // would never reach the view.
        ResetFlushState();
        m_base.outcome = c.outcome;
        m_base.nWrites = 0;
        MakeChanges(++n);
        CValidationState state;
        {
            CConsoleLogCapture log;
            // In the THROW case the exception must not escape: the flush turns it into false and
            // an error state, with the exception's text in the log.
            EXPECT_FALSE(FlushChainState(state, FlushMode::FLUSH_ALWAYS));
            EXPECT_NE(log.Finish().find(c.message), std::string::npos) << c.message;
        }
        EXPECT_TRUE(state.IsError());
        EXPECT_EQ(m_base.nWrites, 1);
        EXPECT_EQ(m_cache->GetEntryCount(), 0u);

        // The cache lost its changes: writing it again would store its best block over old coins.
        m_base.outcome = CountingCoinsView::Outcome::OK;
        CValidationState again;
        EXPECT_FALSE(FlushChainState(again, FlushMode::FLUSH_ALWAYS));
        // The refusal has this reason in both cases, also when the first failure was an exception.
        // The count stays at 1 because the view is not called, although it would now succeed.
        EXPECT_EQ(again.GetRejectReason(), "Failed to write to coin database");
        EXPECT_EQ(m_base.nWrites, 1) << c.message;
    }
}

/** Files and a chain for the pruning tests. */
class PruneTest : public FlushTest
{
protected:
    /** An active chain of nHeight + 1 entries. */
    void BuildChain(int nHeight)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CBlockIndex* prev = nullptr;
        for (int h = 0; h <= nHeight; h++) {
            // Numbers from 1000000 up keep these hashes apart from the small ones used for coins
            // and single entries.
            CBlockIndex* pindex = FindOrAddBlockIndex(NumberedHash(1000000 + h));
            pindex->pprev = prev;
            pindex->nHeight = h;
            prev = pindex;
        }
        // Set after the loop, when each entry is already linked to its parent.
        chainActive.SetTipIndex(prev);
    }
    /** File records: block bytes, undo bytes and highest height of each file. */
    void SetFiles(const std::vector<std::vector<uint64_t>>& files, int nLast)
    {
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        vBlockFileInfo.clear();
        for (const auto& f : files) {
            CBlockFileInfo info;
            // A file with 0 block bytes gets no blocks either, which is how a pruned file looks to
            // the selection.
            info.nBlockCount = f[0] ? 1 : 0;
            info.nBlockBytes = static_cast<uint32_t>(f[0]);
            info.nUndoBytes = static_cast<uint32_t>(f[1]);
            info.nLastHeight = static_cast<uint32_t>(f[2]);
            vBlockFileInfo.push_back(info);
        }
        nLastBlockFileNum = nLast;
    }
};

TEST_F(PruneTest, SelectionKeepsRecentBlocksAndTheCurrentFile)
{
    // With the tip at 100001 the highest height that may go is 99713, which is 288 lower.
    BuildChain(100001); // main network: pruning may start above height 100000
    const uint64_t nFile = 100 * MIB, nUndo = 10 * MIB;
    const uint64_t nBuffer = BLOCK_FILE_CHUNK + UNDO_FILE_CHUNK;
    EXPECT_EQ(PRUNE_BUFFER_BYTES, nBuffer);
    struct Case {
        const char* name;
        // Each file takes 110 MiB with its undo data, and the buffer is kept free on top. In the
        // second case 440 MiB are used and the target is 220 MiB plus buffer plus 1 byte: dropping
        // file 0 leaves 330, dropping file 1 leaves 220, which is just under, so file 2 stays.
        uint64_t nTarget;
        // The height decides file by file: 99713 may go and 99714 may not. A file that is too
        // recent is passed over without ending the search, so in the third case file 2 goes
        // although file 1 stays.
        std::vector<std::vector<uint64_t>> files;
        int nLast;
        std::set<int> expected;
        std::string logTail;
    } cases[] = {
        {"under the target", 4 * (nFile + nUndo) + nBuffer + 1, {{nFile, nUndo, 10}, {nFile, nUndo, 20}, {nFile, nUndo, 30}, {nFile, nUndo, 40}}, 3, {},
         "max_prune_height=99713 removed 0 blk/rev pairs\n"},
        {"oldest first until under", 2 * (nFile + nUndo) + nBuffer + 1, {{nFile, nUndo, 10}, {nFile, nUndo, 20}, {nFile, nUndo, 30}, {nFile, nUndo, 40}}, 3, {0, 1},
         "removed 2 blk/rev pairs\n"},
        {"recent file skipped", 2 * (nFile + nUndo) + nBuffer + 1, {{nFile, nUndo, 10}, {nFile, nUndo, 99714}, {nFile, nUndo, 30}, {nFile, nUndo, 40}}, 3, {0, 2},
         "removed 2 blk/rev pairs\n"},
        {"at the keep limit", 2 * (nFile + nUndo) + nBuffer, {{nFile, nUndo, 99713}, {nFile, nUndo, 99714}, {nFile, nUndo, 99800}, {nFile, nUndo, 99900}}, 3, {0},
         "removed 1 blk/rev pairs\n"},
        {"pruned file skipped", 1, {{0, 0, 0}, {nFile, nUndo, 20}, {nFile, nUndo, 30}}, 2, {1}, "removed 1 blk/rev pairs\n"},
        {"current file stays", 1, {{nFile, nUndo, 10}}, 0, {}, "removed 0 blk/rev pairs\n"},
    };
    for (const Case& c : cases) {
        SetFiles(c.files, c.nLast);
        g_nPruneTargetBytes = c.nTarget;
        std::set<int> chosen;
        CConsoleLogCapture log({"prune"});
        SelectFilesToPrune(chosen, Params().PruneFloorHeight());
        const std::string text = log.Finish();
        EXPECT_EQ(chosen, c.expected) << c.name;
        EXPECT_NE(text.find("Prune: target="), std::string::npos) << c.name;
        EXPECT_NE(text.find(c.logTail), std::string::npos) << c.name << ": " << text;
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        // The selection itself clears the records in memory; no file on disk is needed for that.
        for (int n : c.expected) EXPECT_EQ(vBlockFileInfo[n].nBlockBytes, 0u) << c.name;
    }

    // The numbers of the line, in MiB.
    SetFiles({{nFile, nUndo, 10}, {nFile, nUndo, 20}}, 1);
    // 220 MiB are over the target, so file 0 goes and 110 remain: diff = 200 - 110 = 90. File 1 is
    // current and would stay in any case.
    g_nPruneTargetBytes = 200 * MIB;
    std::set<int> chosen;
    CConsoleLogCapture log({"prune"});
    SelectFilesToPrune(chosen, Params().PruneFloorHeight());
    const std::string text = log.Finish();
    EXPECT_NE(text.find("\nPrune: target=200MiB actual=110MiB diff=90MiB max_prune_height=99713 removed 1 blk/rev pairs\n"),
              std::string::npos)
        << text;
}

TEST_F(PruneTest, NothingBeforeThePruneAfterHeightOrWithoutATarget)
{
    SetFiles({{100 * MIB, 0, 1}, {100 * MIB, 0, 2}}, 1);
    // With 200 MiB in use and a target of 1 byte, only the conditions tested here can hold pruning
    // back.
    g_nPruneTargetBytes = 1;
    std::set<int> chosen;
    {
        CConsoleLogCapture log({"prune"});
        SelectFilesToPrune(chosen, Params().PruneFloorHeight()); // no tip
        BuildChain(100000);
        SelectFilesToPrune(chosen, Params().PruneFloorHeight()); // at the height, not above
        g_nPruneTargetBytes = 0;
        // The tip is far above a floor of 10, so the zero target alone stops this call.
        SelectFilesToPrune(chosen, 10);
        EXPECT_EQ(log.Finish().find("Prune:"), std::string::npos);
    }
    EXPECT_TRUE(chosen.empty());
}

TEST_F(PruneTest, AFlushForgetsDeletesAndRecordsThePrunedFile)
{
    BuildChain(2000);
    SelectChainParams("regtest"); // prune-after height 1000
    UseDataDir();
    // With the tip at 2000, heights up to 1712 may go: file 3 ends at 500 and qualifies, file 4
    // ends at 1900 and is also the current file.
    SetFiles({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {100 * MIB, 10 * MIB, 500}, {100 * MIB, 10 * MIB, 1900}}, 4);
    CBlockIndex* inFile3;
    CBlockIndex* inFile4;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        inFile3 = chainActive[500];
        inFile4 = chainActive[1900];
        for (CBlockIndex* p : {inFile3, inFile4}) {
            p->nStatus = BLOCK_VALID_SCRIPTS_CHECKED | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA;
            p->nTx = 1;
            p->nBlockDataPos = 8;
            p->nUndoDataPos = 8;
        }
        inFile3->nFile = 3;
        inFile4->nFile = 4;
        CBlockIndex* child = chainActive[501];
        child->nFile = 3;
        child->nStatus = BLOCK_HAVE_DATA;
        // The child's data lies in file 3 as well, so pruning that file must drop this entry too,
        // or it would still promise a block that can no longer be read.
        mapBlocksUnlinked.emplace(inFile3, child);
    }
    for (int n : {3, 4}) {
        for (const char* prefix : {"blk", "rev"}) {
            const CBlockDiskPosition pos(n, 0);
            boost::filesystem::create_directories(GetBlockStorePath(pos, prefix).parent_path());
            WriteWholeFile(GetBlockStorePath(pos, prefix), "data");
        }
    }
    g_fPruneEnabled = true;
    g_nPruneTargetBytes = 1;
    MakeChanges(1);

    // Not during a reindex: the check stays due.
    fCheckForPruneFiles = true;
    g_fReindexing = true;
    // FLUSH_NONE writes nothing by itself, so the writes seen in the second call come from pruning
    // alone.
    Outcome out = Flush(FlushMode::FLUSH_NONE);
    EXPECT_FALSE(out.fIndexWritten);
    EXPECT_TRUE(fCheckForPruneFiles);
    g_fReindexing = false;

    CConsoleLogCapture log;
    out = Flush(FlushMode::FLUSH_NONE);
    const std::string text = log.Finish();
    EXPECT_TRUE(out.fResult);
    EXPECT_TRUE(out.fIndexWritten);
    EXPECT_TRUE(out.fCoinsWritten); // pruning flushes fully, whatever the mode
    EXPECT_FALSE(fCheckForPruneFiles);
    EXPECT_TRUE(fHavePruned);
    bool fFlag = false;
    // The fact of pruning is kept in the database as well as in fHavePruned.
    EXPECT_TRUE(m_db->ReadNamedFlag("prunedblockfiles", fFlag));
    EXPECT_TRUE(fFlag);
    EXPECT_NE(text.find("Prune: UnlinkPrunedFiles deleted blk/rev (00003)\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("(00004)"), std::string::npos);
    for (const char* prefix : {"blk", "rev"}) {
        EXPECT_FALSE(boost::filesystem::exists(GetBlockStorePath(CBlockDiskPosition(3, 0), prefix)));
        EXPECT_TRUE(boost::filesystem::exists(GetBlockStorePath(CBlockDiskPosition(4, 0), prefix)));
    }
    CBlockFileInfo info;
    // The record of the pruned file stays in the database with zero bytes; it is not erased.
    ASSERT_TRUE(m_db->ReadFileInfo(3, info));
    EXPECT_EQ(info.nBlockBytes, 0u);

    LockGuard<RecursiveMutex> lock(g_chainLock);
    // An entry must not claim data in a deleted file: the flags are cleared and the position goes
    // back to zero.
    EXPECT_EQ(inFile3->nStatus & (BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA), 0u);
    EXPECT_EQ(inFile3->nFile, 0);
    EXPECT_EQ(inFile3->nBlockDataPos, 0u);
    EXPECT_EQ(inFile3->nUndoDataPos, 0u);
    EXPECT_TRUE(mapBlocksUnlinked.empty());
    EXPECT_TRUE(inFile4->nStatus & BLOCK_HAVE_DATA);
    EXPECT_EQ(inFile4->nFile, 4);
    EXPECT_TRUE(setBlockIndexToWrite.empty());
}

} // namespace
