#include <candy/candyamount.h>
#include <candy/candystartup.h>
#include <candy/candytables.h>
#include <candy/candywriter.h>

#include <app/identifiers.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <node/chainstate.h>
#include <node/flush.h>
#include <storage/blocktree.h>
#include <test/fixtures/environment.h>
#include <util/tinyformat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace fs = boost::filesystem;

namespace {

typedef std::map<std::string, int64_t> Changes;

/** The chain's height as the candy threads read it, put back when done. */
class TipHeight
{
public:
    explicit TipHeight(int32_t nHeight) : m_nBefore(g_nChainHeight.load()) { Set(nHeight); }
    ~TipHeight() { g_nChainHeight = m_nBefore; }
    void Set(int32_t nHeight) { g_nChainHeight = nHeight; }

private:
    const int32_t m_nBefore;
};

const std::string A = "VAaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";  // 35 characters
const std::string B = "VBbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
const std::string C = "VCcccccccccccccccccccccccccccccccc";

class CandyTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectChainParams("main");
        dir = tmp.Path() / "height";
        fs::create_directories(dir);
        SetHeightDirectoryForTesting(dir);
        db = std::make_unique<CBlockIndexDB>("candy-tables-memory", 1 << 20, true, false);
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            g_pBlockIndexDB = db.get();
        }
        ResetQueue();
        ASSERT_TRUE(VerifyDetailFile());
        WriteWholeFile(dir / "all.dat", "");
    }
    void TearDown() override
    {
        ResetQueue();
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            g_pBlockIndexDB = nullptr;
        }
        SetHeightDirectoryForTesting(fs::path());
    }
    static void ResetQueue()
    {
        {
            LockGuard<Mutex> lock(cs_changeInfoList);
            g_listChangeInfo.clear();
            g_nLastCandyHeight = 0;
        }
        LockGuard<Mutex> lock(cs_candyHeightList);
        g_listCandyHeight.clear();
    }

    std::string P(const std::string& name) const { return (dir / name).string(); }

    /** The table's records as a map, checking order and the fixed layout on the way. */
    Changes Table(const std::string& name) const
    {
        const std::string bytes = ReadWholeFile(dir / name);
        EXPECT_EQ(bytes.size() % 48, 0u);
        Changes out;
        std::string prev;
        for (size_t pos = 0; pos + 48 <= bytes.size(); pos += 48) {
            AddressAmountRecord rec;
            rec.Decode(reinterpret_cast<const unsigned char*>(bytes.data() + pos));
            EXPECT_EQ(bytes[pos + 35], '\0');
            EXPECT_LT(prev, rec.Address());
            EXPECT_NE(rec.nAmount, 0);
            prev = rec.Address();
            out[rec.Address()] = rec.nAmount;
        }
        return out;
    }
    void WriteTable(const std::string& name, const Changes& records)
    {
        std::string bytes;
        for (const auto& item : records) {
            AddressAmountRecord rec;
            rec.SetAddress(item.first);
            rec.nAmount = item.second;
            unsigned char buf[48];
            rec.Encode(buf);
            bytes.append(reinterpret_cast<const char*>(buf), 48);
        }
        WriteWholeFile(dir / name, bytes);
    }

    /** Queues blocks from the next height with a reward of 1 coin each, and runs the writer on what it takes. */
    void Connect(int32_t nHeight, const Changes& changes, bool fCandy = false)
    {
        ASSERT_TRUE(PutChangeInfo(nHeight, 100000000, fCandy, changes));
        Drain();
    }
    void Drain()
    {
        CChangeInfo info;
        uint64_t gen = 0;
        while (TakeOldestChangeInfo(info, gen)) ASSERT_TRUE(WriteOneChangeInfo(info, gen));
    }
    /** Writes what the queue lets the writer take in runs of at most nMost entries. */
    void DrainInRuns(size_t nMost)
    {
        std::vector<CChangeInfo> run;
        uint64_t gen = 0;
        while (TakeChangeInfoRun(run, nMost, gen)) ASSERT_TRUE(WriteChangeInfoRun(run, gen));
    }
    /** Every file of the folder (the kept block changes aside) and the stored candy heights. */
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> files;
        for (fs::directory_iterator it(dir), end; it != end; ++it) {
            if (fs::is_regular_file(it->status())) files[it->path().filename().string()] = ReadWholeFile(it->path());
        }
        std::vector<int> heights;
        if (db->ReadCandyHeights(heights)) {
            std::sort(heights.begin(), heights.end());
            for (int h : heights) files["candy height " + std::to_string(h)] = "";
        }
        return files;
    }
    /** Blocks from F on: money moves each block, candy blocks among them, as a chain of n blocks would. */
    void QueueChain(int32_t from, int32_t to)
    {
        const int32_t F = g_nForkHeight;
        for (int32_t h = from; h < to; h++) {
            Changes ch{{A, 3}};
            if (h % 7 == 0) ch = {{A, -2}, {B, 2}};
            if (h % 11 == 0) ch = {{B, -1}, {C, 1}};
            const bool fCandy = (h - F) % 25 == 10;
            ASSERT_TRUE(PutChangeInfo(h, 100000000, fCandy, ch));
        }
    }
    /** Balance at the height by the lookup. */
    int64_t BalanceAt(int nHeight, const std::string& address)
    {
        int64_t amount = 0;
        EXPECT_TRUE(GetAddressAmountByHeight(nHeight, address, amount));
        return amount;
    }

    ScopedTempDir tmp;
    fs::path dir;
    std::unique_ptr<CBlockIndexDB> db;
};

TEST_F(CandyTablesTest, RecordLayoutsAreFixed)
{
    AddressAmountRecord rec;
    rec.SetAddress(A + "overlong");
    rec.nAmount = -1;
    unsigned char buf[48];
    rec.Encode(buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 35), A);
    for (int i = 35; i < 40; i++) EXPECT_EQ(buf[i], 0) << i;
    for (int i = 40; i < 48; i++) EXPECT_EQ(buf[i], 0xff) << i;

    DetailRecord d;
    d.nHeight = 807085;
    d.nLastCandyHeight = 0x01020304;
    d.nChangeAmount = 2100000000000000LL;
    d.nFilterAmount = -1;
    d.fCandy = true;
    unsigned char dbuf[32];
    std::memset(dbuf, 0xee, sizeof(dbuf));
    d.Encode(dbuf);
    const std::vector<unsigned char> expected = {0xad, 0x50, 0x0c, 0x00, 0x04, 0x03, 0x02, 0x01, 0x00, 0x40, 0x07, 0x5a, 0xf0,
                                                 0x75, 0x07, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01, 0,
                                                 0,    0,    0,    0,    0,    0};
    EXPECT_EQ(std::vector<unsigned char>(dbuf, dbuf + 32), expected);
    DetailRecord back;
    back.Decode(dbuf);
    EXPECT_EQ(back.nLastCandyHeight, d.nLastCandyHeight);
    EXPECT_EQ(back.nFilterAmount, -1);
    EXPECT_TRUE(back.fCandy);
}

TEST_F(CandyTablesTest, DetailFileLastHeightCountsWholeRecords)
{
    EXPECT_EQ(GetDetailFileLastHeight(), g_nForkHeight - 1);
    WriteWholeFile(dir / "detail.dat", std::string(100, '\0'));
    EXPECT_EQ(GetDetailFileLastHeight(), 807087);
    fs::remove(dir / "detail.dat");
    EXPECT_THROW(GetDetailFileLastHeight(), fs::filesystem_error);
}

TEST_F(CandyTablesTest, BinarySearchResults)
{
    WriteTable("t.dat", {{B, 5}, {"VD", 7}});
    FILE* f = fopen(P("t.dat").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    struct Case {
        std::string address;
        int result;
        int index;
        int64_t amount;
    } cases[] = {{B, 0, 0, 5}, {"VD", 0, 1, 7}, {A, 1, 0, -9}, {C, 1, 1, -9}, {"VZ", 2, 2, -9}};
    for (const Case& c : cases) {
        int64_t amount = -9;
        int index = -1;
        EXPECT_EQ(BinarySearchFromFile(f, c.address, amount, &index), c.result) << c.address;
        EXPECT_EQ(index, c.index) << c.address;
        EXPECT_EQ(amount, c.amount) << c.address;
    }
    fclose(f);
    int64_t amount = 0;
    EXPECT_EQ(BinarySearchFromFile(nullptr, A, amount, nullptr), -1);
    WriteWholeFile(dir / "empty.dat", "");
    FILE* e = fopen(P("empty.dat").c_str(), "rb");
    int index = -1;
    EXPECT_EQ(BinarySearchFromFile(e, A, amount, &index), 2);
    EXPECT_EQ(index, 0);
    fclose(e);
    amount = 42;
    EXPECT_EQ(SearchAddressInHeightFile("missing.change", A, amount), 0);
    EXPECT_EQ(amount, 42);
}

TEST_F(CandyTablesTest, MergeAppliesChangesInOrder)
{
    WriteTable("src.dat", {{B, 5}, {"VD", 7}});
    ASSERT_TRUE(MergeFileAndMap(P("src.dat"), {{A, 1}, {B, -5}, {C, 2}, {"VZ", 3}}, P("dst.dat")));
    EXPECT_EQ(Table("dst.dat"), (Changes{{A, 1}, {C, 2}, {"VD", 7}, {"VZ", 3}}));
    ASSERT_TRUE(MergeFileAndMap(P("src.dat"), {}, P("copy.dat")));
    EXPECT_EQ(ReadWholeFile(dir / "copy.dat"), ReadWholeFile(dir / "src.dat"));
    EXPECT_FALSE(MergeFileAndMap(P("none.dat"), {{A, 1}}, P("x.dat")));

    ASSERT_TRUE(WriteChangeFile(P("src.dat"), {{B, 1}}));
    EXPECT_EQ(Table("src.dat"), (Changes{{B, 6}, {"VD", 7}}));
    EXPECT_FALSE(fs::exists(dir / "src.dat.temp"));
    // A table that cannot be read stays as it was.
    EXPECT_FALSE(WriteChangeFile(P("none.dat"), {{A, 1}}));
    EXPECT_FALSE(fs::exists(dir / "none.dat"));
}

TEST_F(CandyTablesTest, MergeCopiesPastTheBuffer)
{
    Changes many;
    for (int i = 0; i < 10005; i++) many[FormatToString("V%06d", i)] = i + 1;
    WriteTable("big.dat", many);
    ASSERT_TRUE(WriteChangeFile(P("big.dat"), {{"V010002", -10003}, {"V000000", 1}}));
    many.erase("V010002");
    many["V000000"] = 2;
    EXPECT_EQ(Table("big.dat"), many);
}

TEST_F(CandyTablesTest, WriterTakesTheOldestOnceTwentyWait)
{
    for (int i = 0; i < 19; i++) ASSERT_TRUE(PutChangeInfo(g_nForkHeight + i, 1, false, {{A, 1}}));
    CChangeInfo info;
    uint64_t gen = 0;
    EXPECT_FALSE(TakeOldestChangeInfo(info, gen));
    ASSERT_TRUE(PutChangeInfo(g_nForkHeight + 19, 1, false, {{A, 1}}));
    ASSERT_TRUE(TakeOldestChangeInfo(info, gen));
    EXPECT_EQ(info.nHeight, g_nForkHeight);
    EXPECT_FALSE(TakeOldestChangeInfo(info, gen));
}

TEST_F(CandyTablesTest, ABlockWaitsForRoomWhileTheWriterIsOnAnEntryItTook)
{
    const int32_t F = g_nForkHeight;
    const int32_t N = static_cast<int32_t>(CHANGE_QUEUE_CAPACITY);
    for (int i = 0; i < N; i++) ASSERT_TRUE(PutChangeInfo(F + i, 100000000, false, {{A, 1}}));
    // The writer took F and is still writing it; the next block fills the queue again.
    CChangeInfo first;
    uint64_t gen = 0;
    ASSERT_TRUE(TakeOldestChangeInfo(first, gen));
    ASSERT_TRUE(PutChangeInfo(F + N, 100000000, false, {{A, 1}}));
    ASSERT_EQ(GetDetailFileLastHeight(), F - 1);

    // F + N + 1 is N + 2 above the last detail record: it must wait for the writer, not fail.
    std::atomic<bool> fDone{false};
    bool fResult = false;
    std::thread producer([&] {
        fResult = PutChangeInfo(F + N + 1, 100000000, false, {{A, 1}});
        fDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fDone.load());
    ASSERT_TRUE(WriteOneChangeInfo(first, gen));
    CChangeInfo next;
    ASSERT_TRUE(TakeOldestChangeInfo(next, gen));
    producer.join();
    EXPECT_TRUE(fResult);
    EXPECT_EQ(GetDetailFileLastHeight(), F);
    LockGuard<Mutex> lock(cs_changeInfoList);
    EXPECT_EQ(g_listChangeInfo.back().nHeight, F + N + 1);
}

TEST_F(CandyTablesTest, ShallowReorgReplacesQueuedEntriesOnly)
{
    const int32_t F = g_nForkHeight;
    for (int i = 0; i < 10; i++) ASSERT_TRUE(PutChangeInfo(F + i, 1, i == 4, {{A, 1}}));
    // A new branch from F + 2: the candy block at F + 4 no longer counts.
    ASSERT_TRUE(PutChangeInfo(F + 3, 1, false, {{B, 1}}));
    LockGuard<Mutex> lock(cs_changeInfoList);
    ASSERT_EQ(g_listChangeInfo.size(), 4u);
    EXPECT_EQ(g_listChangeInfo.back().nHeight, F + 3);
    EXPECT_EQ(g_listChangeInfo.back().mapAddressAmount, (Changes{{B, 1}}));
    EXPECT_EQ(g_nLastCandyHeight, 0);
}

TEST_F(CandyTablesTest, TablesFollowTheBlocksAndBalancesAtCandyHeights)
{
    const int32_t F = g_nForkHeight;
    // Blocks F .. F+59; candy at F+30 and F+40; the tables lag 19 behind.
    for (int32_t h = F; h < F + 60; h++) {
        Changes ch;
        if (h == F) ch = {{A, 1000}, {B, 500}};
        if (h == F + 35) ch = {{A, -300}, {C, 300}};
        if (h == F + 45) ch = {{B, -500}, {C, 500}};
        Connect(h, ch, h == F + 30 || h == F + 40);
    }
    EXPECT_EQ(GetDetailFileLastHeight(), F + 40);
    EXPECT_EQ(Table("all.dat"), (Changes{{A, 700}, {B, 500}, {C, 300}}));
    // The first block after the candy height made its change file; the candy block itself is
    // counted in the change file of the candy height before it (none here).
    EXPECT_EQ(Table(FormatToString("%d.change", F + 30)), (Changes{{A, -300}, {C, 300}}));
    EXPECT_FALSE(fs::exists(dir / FormatToString("%d.change", F + 40)));
    std::vector<int> heights;
    ASSERT_TRUE(db->ReadCandyHeights(heights));
    EXPECT_EQ(heights, (std::vector<int>{F + 30, F + 40}));
    {
        LockGuard<Mutex> lock(cs_candyHeightList);
        EXPECT_EQ(g_listCandyHeight, (std::vector<int>{F + 30, F + 40}));
    }
    EXPECT_EQ(BalanceAt(F + 30, A), 1000);
    EXPECT_EQ(BalanceAt(F + 30, C), 0);
    EXPECT_EQ(BalanceAt(F + 30, "Vnobody"), 0);
    int64_t amount = 0;
    EXPECT_FALSE(GetAddressAmountByHeight(F + 31, A, amount));  // no candy there

    for (int32_t h = F + 60; h < F + 70; h++) Connect(h, {});
    EXPECT_TRUE(fs::exists(dir / FormatToString("%d.change", F + 40)));
    EXPECT_EQ(Table(FormatToString("%d.change", F + 40)), (Changes{{B, -500}, {C, 500}}));
    EXPECT_EQ(BalanceAt(F + 40, B), 500);
    EXPECT_EQ(BalanceAt(F + 30, B), 500);
    EXPECT_EQ(BalanceAt(F + 30, C), 0);
    EXPECT_EQ(BalanceAt(F + 40, C), 300);

    // The records: reward, the candy flag, the last candy height.
    DetailRecord rec;
    const std::string detail = ReadWholeFile(dir / "detail.dat");
    rec.Decode(reinterpret_cast<const unsigned char*>(detail.data()) + 31 * 32);
    EXPECT_EQ(rec.nHeight, F + 31);
    EXPECT_EQ(rec.nLastCandyHeight, F + 30);
    EXPECT_EQ(rec.nChangeAmount, 100000000);
    EXPECT_FALSE(rec.fCandy);
    EXPECT_TRUE(VerifyDetailFile());
}

TEST_F(CandyTablesTest, FilterAddressesAreSummedInTheDetailRecord)
{
    const int32_t F = g_nForkHeight;
    Connect(F, {{A, 10}, {g_strCandyAddress, 7}, {g_strCancelledAddress, 5}});
    for (int32_t h = F + 1; h < F + 20; h++) Connect(h, {});
    ASSERT_EQ(GetDetailFileLastHeight(), F);
    DetailRecord rec;
    rec.Decode(reinterpret_cast<const unsigned char*>(ReadWholeFile(dir / "detail.dat").data()));
    EXPECT_EQ(rec.nFilterAmount, 12);
}

TEST_F(CandyTablesTest, DeepReorgTakesTheTablesBack)
{
    const int32_t F = g_nForkHeight;
    for (int32_t h = F; h < F + 60; h++) Connect(h, h == F ? Changes{{A, 1000}} : Changes{{A, 1}}, h == F + 10);
    ASSERT_EQ(GetDetailFileLastHeight(), F + 40);
    const Changes before = Table("all.dat");
    EXPECT_EQ(before.at(A), 1040);
    // A branch from F + 4: heights F + 5 onwards are replaced, the candy block among them.
    Connect(F + 5, {{B, 50}});
    EXPECT_EQ(GetDetailFileLastHeight(), F + 4);
    EXPECT_EQ(Table("all.dat"), (Changes{{A, 1004}}));
    EXPECT_FALSE(fs::exists(dir / FormatToString("%d.change", F + 10)));
    std::vector<int> heights;
    EXPECT_TRUE(!db->ReadCandyHeights(heights) || heights.empty());
    for (int32_t h = F + 6; h < F + 30; h++) Connect(h, {});
    EXPECT_EQ(GetDetailFileLastHeight(), F + 10);
    EXPECT_EQ(Table("all.dat"), (Changes{{A, 1004}, {B, 50}}));
    EXPECT_TRUE(VerifyDetailFile());
}

TEST_F(CandyTablesTest, RestartFinishesACommitOnce)
{
    const int32_t F = g_nForkHeight;
    for (int32_t h = F; h < F + 21; h++) Connect(h, {{A, 1}});
    ASSERT_EQ(GetDetailFileLastHeight(), F + 1);
    const std::string allBefore = ReadWholeFile(dir / "all.dat");
    // A stop after the commit of F + 2 was written, before it was applied.
    CChangeInfo info;
    uint64_t gen = 0;
    ASSERT_TRUE(PutChangeInfo(F + 21, 100000000, false, {{A, 1}}));
    ASSERT_TRUE(TakeOldestChangeInfo(info, gen));
    ASSERT_EQ(info.nHeight, F + 2);
    ASSERT_TRUE(WriteOneChangeInfo(info, gen));
    // Simulate the stop by putting back the state just before ApplyCommit: the commit
    // and the temp file exist, the table and detail.dat are old.
    const std::string allAfter = ReadWholeFile(dir / "all.dat");
    const std::string detailAfter = ReadWholeFile(dir / "detail.dat");
    WriteWholeFile(dir / "all.dat.temp", allAfter);
    WriteWholeFile(dir / "all.dat", allBefore);
    WriteWholeFile(dir / "detail.dat", detailAfter.substr(0, detailAfter.size() - 32));
    DetailRecord rec;
    rec.Decode(reinterpret_cast<const unsigned char*>(detailAfter.data() + detailAfter.size() - 32));
    std::string commit(1, '\x01');
    unsigned char buf[32];
    rec.Encode(buf);
    commit.append(reinterpret_cast<char*>(buf), 32);
    commit += "all.dat\n";
    WriteWholeFile(dir / "commit.dat", commit);

    ASSERT_TRUE(VerifyDetailFile());
    EXPECT_EQ(ReadWholeFile(dir / "all.dat"), allAfter);
    EXPECT_EQ(ReadWholeFile(dir / "detail.dat"), detailAfter);
    EXPECT_FALSE(fs::exists(dir / "commit.dat"));
    // Finishing it again changes nothing; the block is not applied twice.
    EXPECT_TRUE(RecoverCandyTables());
    EXPECT_EQ(ReadWholeFile(dir / "all.dat"), allAfter);
    // A commit naming a path outside the folder is refused.
    WriteWholeFile(dir / "commit.dat", commit.substr(0, 33) + "../x\n");
    EXPECT_FALSE(RecoverCandyTables());
}

TEST_F(CandyTablesTest, RunsOfBlocksLeaveTheTablesBlockByBlockWould)
{
    const int32_t F = g_nForkHeight;
    // Block by block first: the tables the runs must match, after the chain and after a deep
    // reorganisation into the middle of what a run wrote.
    for (int32_t h = F; h < F + 140; h++) {
        QueueChain(h, h + 1);
        Drain();
    }
    const auto expected = Snapshot();
    ASSERT_EQ(GetDetailFileLastHeight(), F + 120);
    ASSERT_TRUE(PutChangeInfo(F + 57, 100000000, false, {{C, 9}}));
    Drain();
    const auto expectedAfterReorg = Snapshot();
    ASSERT_EQ(GetDetailFileLastHeight(), F + 56);

    for (size_t nMost : {size_t(1), size_t(13), CHANGE_RUN_LIMIT}) {
        SCOPED_TRACE(nMost);
        TearDown();
        fs::remove_all(dir);
        fs::create_directories(dir);
        db.reset();
        SetUp();
        // Runs that span candy heights and the change files they start.
        QueueChain(F, F + 119);
        DrainInRuns(nMost);
        QueueChain(F + 119, F + 140);
        DrainInRuns(nMost);
        EXPECT_EQ(Snapshot(), expected);
        // The blocks' changes kept by the runs take the tables back.
        ASSERT_TRUE(PutChangeInfo(F + 57, 100000000, false, {{C, 9}}));
        DrainInRuns(nMost);
        EXPECT_EQ(Snapshot(), expectedAfterReorg);
        EXPECT_TRUE(VerifyDetailFile());
    }
}

TEST_F(CandyTablesTest, RestartFinishesTheCommitOfARunOnce)
{
    const int32_t F = g_nForkHeight;
    QueueChain(F, F + 40);
    CChangeInfo info;
    uint64_t gen = 0;
    ASSERT_TRUE(TakeOldestChangeInfo(info, gen));
    ASSERT_TRUE(WriteOneChangeInfo(info, gen));
    const auto before = Snapshot();
    std::vector<CChangeInfo> run;
    ASSERT_TRUE(TakeChangeInfoRun(run, 100, gen));
    ASSERT_EQ(run.size(), 20u);
    ASSERT_TRUE(WriteChangeInfoRun(run, gen));
    const auto after = Snapshot();
    ASSERT_EQ(GetDetailFileLastHeight(), F + 20);
    // The stop came after the commit was written, before it was applied: the tables aside as
    // ".temp", detail.dat without the run, the commit naming the run's 20 records.
    const std::string detailAfter = after.at("detail.dat");
    for (const char* table : {"all.dat", "detail.dat"}) WriteWholeFile(dir / table, before.at(table));
    const std::string changeFile = FormatToString("%d.change", F + 10);
    ASSERT_EQ(before.count(changeFile), 0u);
    WriteWholeFile(dir / "all.dat.temp", after.at("all.dat"));
    WriteWholeFile(dir / (changeFile + ".temp"), after.at(changeFile));
    WriteWholeFile(dir / changeFile, "");
    ASSERT_TRUE(db->EraseCandyHeights({F + 10}));
    std::string commit = std::string(1, '\x03') + std::string("\x14\0\0\0", 4) + detailAfter.substr(32);
    commit += "all.dat\n" + changeFile + "\n";
    WriteWholeFile(dir / "commit.dat", commit);

    ASSERT_TRUE(VerifyDetailFile());
    EXPECT_EQ(Snapshot(), after);
    EXPECT_TRUE(RecoverCandyTables());
    EXPECT_EQ(Snapshot(), after);

    // A run whose records are not of consecutive heights is refused, not applied.
    std::string gap = commit;
    gap[5 + 32] = static_cast<char>(gap[5 + 32] + 1);
    WriteWholeFile(dir / "commit.dat", gap);
    EXPECT_FALSE(RecoverCandyTables());
    WriteWholeFile(dir / "commit.dat", commit.substr(0, 5 + 19 * 32));
    EXPECT_FALSE(RecoverCandyTables());
    EXPECT_EQ(ReadWholeFile(dir / "detail.dat"), detailAfter);
}

TEST_F(CandyTablesTest, ABlockAfterAStartUpQueueConnectsWhileTheWriterHoldsARun)
{
    const int32_t F = g_nForkHeight;
    // A start-up queued every block the tables had not reached, more than connection would.
    {
        LockGuard<Mutex> lock(cs_changeInfoList);
        for (int32_t i = 0; i <= static_cast<int32_t>(CHANGE_QUEUE_CAPACITY); i++) {
            CChangeInfo info;
            info.nHeight = F + i;
            info.nChangeAmount = 100000000;
            info.mapAddressAmount = {{A, 1}};
            g_listChangeInfo.push_back(info);
        }
    }
    std::vector<CChangeInfo> run;
    uint64_t gen = 0;
    ASSERT_TRUE(TakeChangeInfoRun(run, CHANGE_RUN_LIMIT, gen));
    ASSERT_EQ(run.size(), CHANGE_RUN_LIMIT);
    // The run is not written yet: the next block is far above detail.dat and still no gap.
    ASSERT_TRUE(PutChangeInfo(F + static_cast<int32_t>(CHANGE_QUEUE_CAPACITY) + 1, 100000000, false, {{A, 1}}));
    ASSERT_TRUE(WriteChangeInfoRun(run, gen));
    Drain();
    EXPECT_EQ(GetDetailFileLastHeight(), F + static_cast<int32_t>(CHANGE_QUEUE_CAPACITY) + 1 - 19);
    EXPECT_EQ(Table("all.dat"), (Changes{{A, static_cast<int64_t>(CHANGE_QUEUE_CAPACITY) + 2 - 19}}));
}

TEST_F(CandyTablesTest, ChangesAboveTheChainStateOnDiskOutliveTheKeepingWindow)
{
    const int32_t F = g_nForkHeight;
    struct Restore {
        ~Restore() { g_nChainStateFlushedHeight = -1; }
    } restore;
    g_nChainStateFlushedHeight = F + 5;
    QueueChain(F, F + 25);
    DrainInRuns(CHANGE_RUN_LIMIT);
    ASSERT_EQ(GetDetailFileLastHeight(), F + 5);
    const auto atFlush = Snapshot();
    for (int32_t h = F + 25; h < F + 2225; h += 100) {
        QueueChain(h, h + 100);
        DrainInRuns(CHANGE_RUN_LIMIT);
    }
    const int32_t last = GetDetailFileLastHeight();
    ASSERT_EQ(last, F + 2205);
    std::vector<unsigned char> data;
    EXPECT_TRUE(db->ReadCandyBlockChanges(F + 6, data));
    // A stop took the chain back to the height on disk: the tables follow it, 2,200 blocks down.
    ASSERT_TRUE(RollbackCandyTables(F + 5));
    EXPECT_EQ(Snapshot(), atFlush);
    EXPECT_FALSE(db->ReadCandyBlockChanges(F + 6, data));

    // Once the chain state on disk is past them, changes older than the window go.
    g_nChainStateFlushedHeight = F + 3000;
    const int32_t end = F + 2226;
    for (int32_t h = F + 6; h < end; h += 100) {
        QueueChain(h, std::min(h + 100, end));
        DrainInRuns(CHANGE_RUN_LIMIT);
    }
    const int32_t top = GetDetailFileLastHeight();
    ASSERT_EQ(top, end - 20);
    EXPECT_FALSE(db->ReadCandyBlockChanges(F + 6, data));
    EXPECT_FALSE(db->ReadCandyBlockChanges(top - 2000, data));
    EXPECT_TRUE(db->ReadCandyBlockChanges(top - 1999, data));
}

TEST_F(CandyTablesTest, CleanUpDeletesOnlyOldChangeFiles)
{
    for (const char* name : {"5.change", "1140799.change", "1140800.change", "all.dat.change", "12.dat", "x1.change"}) {
        WriteWholeFile(dir / name, "");
    }
    CleanUpChangeFiles(1050000, 2000000);  // fewer than 51840 blocks before the spacing change
    EXPECT_TRUE(fs::exists(dir / "5.change"));
    CleanUpChangeFiles(1400000, 2000000);
    EXPECT_FALSE(fs::exists(dir / "5.change"));
    EXPECT_FALSE(fs::exists(dir / "1140799.change"));
    EXPECT_TRUE(fs::exists(dir / "1140800.change"));
    EXPECT_TRUE(fs::exists(dir / "all.dat.change"));
    EXPECT_TRUE(fs::exists(dir / "12.dat"));
    EXPECT_TRUE(fs::exists(dir / "x1.change"));
    CleanUpChangeFiles(1400000, 1140801);  // the last candy height bounds the limit too
    EXPECT_TRUE(fs::exists(dir / "1140800.change"));
}

TEST_F(CandyTablesTest, BalanceLookupWindowAndCorruptDetail)
{
    ASSERT_TRUE(db->WriteCandyHeight(3179317));
    // d = 259200 is allowed, one more record is not.
    struct Case {
        int height;
        int last;
        bool allowed;
    } cases[] = {{3179317, 3179317 + 259200, true},  {3179317, 3179317 + 259201, false}, {945232, 945232 + 51840, true},
                 {945232, 945232 + 51841, false},    {1050000, 1050000 + 1137896, true}, {1050000, 1050000 + 1137897, false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(db->WriteCandyHeight(c.height));
        fs::resize_file(dir / "detail.dat", static_cast<uintmax_t>(c.last - g_nForkHeight + 1) * 32);
        int64_t amount = 0;
        EXPECT_EQ(GetAddressAmountByHeight(c.height, A, amount), c.allowed) << c.height << " " << c.last;
    }
    DetailRecord rec;
    rec.nHeight = g_nForkHeight + 1;
    unsigned char buf[32];
    rec.Encode(buf);
    WriteWholeFile(dir / "detail.dat", std::string(reinterpret_cast<char*>(buf), 32));
    EXPECT_FALSE(VerifyDetailFile());
    WriteWholeFile(dir / "detail.dat", "");
    EXPECT_TRUE(VerifyDetailFile());
    fs::remove_all(dir);
    EXPECT_TRUE(VerifyDetailFile());
    EXPECT_TRUE(fs::exists(dir / "detail.dat"));
}

TEST_F(CandyTablesTest, CandyTotalsFromTheDetailRecords)
{
    const int32_t F = g_nForkHeight;
    int64_t total = 0;
    ASSERT_TRUE(PutChangeInfo(F, g_nForkBlockAmount, false, {{A, 10}, {g_strCandyAddress, 4}}));
    for (int32_t h = F + 1; h < F + 10; h++) Connect(h, {}, h == F + 5);
    // The candy height's record is not written yet: no total, and nothing stored.
    EXPECT_FALSE(ComputeCandyTotal(F + 5, total));
    for (int32_t h = F + 10; h < F + 30; h++) Connect(h, {}, h == F + 8);
    ASSERT_TRUE(ComputeCandyTotal(F + 5, total));
    EXPECT_EQ(total, g_nForkBlockAmount + 5 * 100000000LL - 4);
    ASSERT_TRUE(ComputeCandyTotal(F + 8, total));
    EXPECT_EQ(total, g_nForkBlockAmount + 8 * 100000000LL - 4);
    // A stored total is kept as it is.
    ASSERT_TRUE(db->WriteCandyHeightTotalAmount(F + 8, 77));
    ASSERT_TRUE(ComputeCandyTotal(F + 8, total));
    EXPECT_EQ(total, 77);

    ASSERT_TRUE(db->WriteCandyHeight(F + 3));  // below the newest total: not listed
    ASSERT_TRUE(db->WriteCandyHeight(F + 9));
    ASSERT_TRUE(LoadCandyHeightToList());
    LockGuard<Mutex> lock(cs_candyHeightList);
    EXPECT_EQ(g_listCandyHeight, (std::vector<int>{F + 9}));
}

TEST_F(CandyTablesTest, EveryStoredTotalReachesTheListenerOnce)
{
    const int32_t F = g_nForkHeight;
    ASSERT_TRUE(PutChangeInfo(F, g_nForkBlockAmount, false, {{A, 10}}));
    for (int32_t h = F + 1; h < F + 30; h++) Connect(h, {}, h == F + 5 || h == F + 8 || h == F + 9);
    const TipHeight tip(F + 29);
    TellCandyHeightListener(); // what earlier tests stored, with nobody listening
    typedef std::vector<std::pair<int, int64_t>> Told;
    Told told;
    SetCandyHeightListener([&](int nHeight, int64_t nTotal) { told.emplace_back(nHeight, nTotal); });
    const auto totalAt = [](int32_t nHeight) { return g_nForkBlockAmount + (nHeight - g_nForkHeight) * 100000000LL; };
    // A block check of a claim computes the total first; the candy-amount thread's next round
    // hands the height on, though it no longer computes it.
    int64_t total = 0;
    ASSERT_TRUE(ComputeCandyTotal(F + 5, total));
    EXPECT_TRUE(told.empty());
    TellCandyHeightListener();
    EXPECT_EQ(told, (Told{{F + 5, totalAt(F + 5)}}));
    // So does the thread's computation of a height whose records are not there yet.
    ASSERT_TRUE(ComputeCandyTotal(F + 8, total));
    EXPECT_FALSE(GetChangeFilterAmount(F + 40));
    EXPECT_EQ(told, (Told{{F + 5, totalAt(F + 5)}, {F + 8, totalAt(F + 8)}}));
    // Asked again, by either path, a stored total is not handed on twice.
    ASSERT_TRUE(ComputeCandyTotal(F + 5, total));
    ASSERT_TRUE(GetChangeFilterAmount(F + 8));
    TellCandyHeightListener();
    EXPECT_EQ(told.size(), 2u);
    ASSERT_TRUE(GetChangeFilterAmount(F + 9));
    EXPECT_EQ(told, (Told{{F + 5, totalAt(F + 5)}, {F + 8, totalAt(F + 8)}, {F + 9, totalAt(F + 9)}}));
    SetCandyHeightListener(nullptr);
}

TEST_F(CandyTablesTest, AHeightAboveTheTipWaitsInTheQueue)
{
    const int32_t F = g_nForkHeight;
    ASSERT_TRUE(PutChangeInfo(F, g_nForkBlockAmount, false, {{A, 10}}));
    for (int32_t h = F + 1; h < F + 30; h++) Connect(h, {}, h == F + 5 || h == F + 8);
    TipHeight tip(F + 29);
    TellCandyHeightListener();
    typedef std::vector<int> Told;
    Told told;
    SetCandyHeightListener([&](int nHeight, int64_t) { told.push_back(nHeight); });
    // Stored while the chain stands below it (gone back since): the heights below go on, it waits.
    int64_t total = 0;
    ASSERT_TRUE(ComputeCandyTotal(F + 8, total));
    ASSERT_TRUE(ComputeCandyTotal(F + 5, total));
    tip.Set(F + 6);
    TellCandyHeightListener();
    EXPECT_EQ(told, (Told{F + 5}));
    TellCandyHeightListener();
    EXPECT_EQ(told, (Told{F + 5}));
    // Once the chain has got there, handed on once.
    tip.Set(F + 8);
    TellCandyHeightListener();
    TellCandyHeightListener();
    EXPECT_EQ(told, (Told{F + 5, F + 8}));
    SetCandyHeightListener(nullptr);
}

TEST_F(CandyTablesTest, ResetPutsTheCarriedTablesInPlace)
{
    const int32_t F = g_nForkHeight;
    for (int32_t h = F; h < F + 30; h++) Connect(h, {{A, 1}}, h == F + 3);
    ASSERT_EQ(GetDetailFileLastHeight(), F + 10);
    ASSERT_TRUE(db->WriteCandyHeightTotalAmount(F + 3, 5));
    const TipHeight tip(F + 29);
    TellCandyHeightListener();
    // A total stored before the reset, still queued: the reset forgets its height.
    int64_t queued = 0;
    ASSERT_TRUE(ComputeCandyTotal(F + 5, queued));
    ResetQueue();
    std::string error;
    ASSERT_TRUE(ResetCandyHeight(error)) << error;
    std::vector<int> told;
    SetCandyHeightListener([&](int nHeight, int64_t) { told.push_back(nHeight); });
    TellCandyHeightListener();
    SetCandyHeightListener(nullptr);
    EXPECT_EQ(told, std::vector<int>{}) << "a total of before the reset handed on after it";
    EXPECT_EQ(GetDetailFileLastHeight(), F - 1);
    EXPECT_EQ(fs::file_size(dir / "all.dat"), 0u);
    EXPECT_FALSE(fs::exists(dir / FormatToString("%d.change", F + 3)));
    std::vector<int> heights;
    EXPECT_TRUE(!db->ReadCandyHeights(heights) || heights.empty());
    int64_t total = 0;
    EXPECT_FALSE(db->ReadCandyHeightTotalAmount(F + 3, total));
    EXPECT_FALSE(fs::exists(tmp.Path() / "candy-reset"));
    EXPECT_FALSE(fs::exists(tmp.Path() / "height.old"));
}

} // namespace
