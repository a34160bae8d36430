/*
 * Runs a coin database in a temporary directory and checks it from two sides: through
 * CCoinsViewDB's own calls, and through RawDB, which reads or damages the stored bytes. Entries go
 * in as flagged cache items through WriteCoinsMap. Tests that use RawDB or reopen the database
 * first let the earlier CCoinsViewDB go out of scope. The last tests put CCoinsViewErrorCatcher
 * between a view and its readers: an absent coin comes back as false, while a read that throws
 * ends the process. Log text is part of the expected results.
 */
#include <storage/coindb.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <primitives/block.h>
#include <primitives/script.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <storage/blockrecords.h>
#include <storage/coins.h>
#include <storage/forkrecords.h>
#include <test/fixtures/db_fixture.h>
#include <test/fixtures/environment.h>
#include <util/clientversion.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/ui_interface.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using dbtest::Hash;
using dbtest::LogCapture;
using dbtest::RawDB;

CTxOut Output(CAmount value, unsigned char fill = 0x51)
{
    CTxOut out;
    out.nValue = value;
    out.scriptPubKey = CScript(std::vector<unsigned char>(25, fill));
    return out;
}

// A negative value stands for a spent output. Entry({100, -1, 300}) keeps three places, because
// the trim only removes null outputs at the end, and Entry({}) is fully spent.
CCoinsEntry Entry(std::vector<CAmount> values, int height = 10)
{
    CCoinsEntry e;
    for (CAmount v : values) e.vout.push_back(v < 0 ? CTxOut() : Output(v));
    e.nTxHeight = height;
    e.nTxVersion = 103;
    e.TrimSpentOutputs();
    return e;
}

CCoinsCacheItem Item(const CCoinsEntry& coins, unsigned char flags)
{
    CCoinsCacheItem item;
    item.coins = coins;
    item.flags = flags;
    return item;
}

// GoogleTest builds a new fixture object for each test, so tests do not share m_dir, while
// reopening Path() within one test reaches the same database.
class CoinsDBTest : public ::testing::Test
{
protected:
    boost::filesystem::path Path() const { return m_dir.Path() / "chainstate"; }
    ScopedTempDir m_dir;
};

// The cases share one database and run in order, so each starts from what the previous one left,
// and the final reads check their combined effect.
TEST_F(CoinsDBTest, CommitWritesDirtyItemsAndLogsCounts)
{
    CCoinsViewDB db(Path(), 1 << 20, false, false);
    EXPECT_TRUE(db.GetBestBlock().IsNull());
    {
        // Hash(3) has to be stored beforehand, or the erasing case could not be told from a write
        // that was skipped.
        CCoinsItemMap seed;
        seed.emplace(Hash(3), Item(Entry({1}), CCoinsCacheItem::DIRTY));
        ASSERT_TRUE(db.WriteCoinsMap(seed, Hash(100, 0xbb)));
    }

    struct Case {
        const char* name;
        std::vector<std::pair<uint256, CCoinsCacheItem>> items;
        uint256 best;
        std::string line;
    };
    // In the second case only Hash(1) carries DIRTY, hence 1 changed out of 3: FRESH alone does
    // not cause a write. In the third, an entry without outputs must reach the database as an
    // erase even though it is also FRESH.
    const Case cases[] = {
        {"empty map, null hash", {}, uint256(),
         "Committing 0 changed transactions (out of 0) to coin database...\n"},
        {"one of three dirty",
         {{Hash(1), Item(Entry({5, 6}), CCoinsCacheItem::DIRTY)},
          {Hash(2), Item(Entry({7}), 0)},
          {Hash(4), Item(Entry({8}), CCoinsCacheItem::FRESH)}},
         Hash(101, 0xbb), "Committing 1 changed transactions (out of 3) to coin database...\n"},
        {"fresh and fully spent still erases",
         {{Hash(3), Item(Entry({}), CCoinsCacheItem::DIRTY | CCoinsCacheItem::FRESH)}}, uint256(),
         "Committing 1 changed transactions (out of 1) to coin database...\n"},
    };
    CDebugCategories debug({"coindb"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null hash leaves the stored best block alone, so the first and third cases compare
        // with the value from before the commit.
        const uint256 bestBefore = db.GetBestBlock();
        CCoinsItemMap map;
        for (const auto& kv : c.items) map.emplace(kv.first, kv.second);
        LogCapture capture;
        EXPECT_TRUE(db.WriteCoinsMap(map, c.best));
        EXPECT_EQ(capture.Take(), c.line);
        EXPECT_TRUE(map.empty());
        EXPECT_EQ(db.GetBestBlock(), c.best.IsNull() ? bestBefore : c.best);
    }
    CCoinsEntry got;
    EXPECT_TRUE(db.ReadCoins(Hash(1), got));
    EXPECT_EQ(got, Entry({5, 6}));
    EXPECT_FALSE(db.HasCoins(Hash(2))); // clean items are never written
    EXPECT_FALSE(db.HasCoins(Hash(4)));
    EXPECT_FALSE(db.HasCoins(Hash(3))); // erased
    EXPECT_TRUE(db.HasCoins(Hash(1)));
}

TEST_F(CoinsDBTest, CommitLineNeedsTheCategory)
{
    CCoinsViewDB db(Path(), 1 << 20, false, false);
    CDebugCategories debug({"net"});
    CCoinsItemMap map;
    map.emplace(Hash(1), Item(Entry({5}), CCoinsCacheItem::DIRTY));
    LogCapture capture;
    EXPECT_TRUE(db.WriteCoinsMap(map, uint256()));
    EXPECT_EQ(capture.Take(), "");
}

// A missing record is an ordinary answer, not an error, so nothing may be logged.
TEST_F(CoinsDBTest, AbsentCoinsReadFalseQuietly)
{
    CCoinsViewDB db(Path(), 1 << 20, false, false);
    LogCapture capture;
    CCoinsEntry got;
    EXPECT_FALSE(db.ReadCoins(Hash(9), got));
    EXPECT_FALSE(db.HasCoins(Hash(9)));
    EXPECT_TRUE(db.GetBestBlock().IsNull());
    EXPECT_EQ(capture.Take(), "");
}

TEST_F(CoinsDBTest, RecordsAreObfuscatedOnDisk)
{
    const CCoinsEntry entry = Entry({5000, -1, 7000}, 321);
    std::vector<unsigned char> key;
    {
        CCoinsViewDB db(Path(), 1 << 20, false, false);
        CCoinsItemMap map;
        map.emplace(Hash(1), Item(entry, CCoinsCacheItem::DIRTY));
        ASSERT_TRUE(db.WriteCoinsMap(map, Hash(77, 0xbb)));
    }
    RawDB raw(Path());
    std::string stored;
    ASSERT_TRUE(raw.Get(std::string("\x0e\x00obfuscate_key", 15), stored));
    // One length byte and 8 key bytes; the copy below skips the first.
    ASSERT_EQ(stored.size(), 9u);
    key.assign(stored.begin() + 1, stored.end());

    CDataStream plain(SER_DISK, NODE_CLIENT_VERSION);
    plain << entry;
    std::string coinKey = "c";
    coinKey.append(reinterpret_cast<const char*>(Hash(1).begin()), 32);
    ASSERT_TRUE(raw.Get(coinKey, stored));
    ASSERT_EQ(stored.size(), plain.size());
    bool differs = false;
    // The key repeats from offset 0 of each value, so byte 9 is masked with key byte 1. The
    // differs flag is needed because this comparison alone would also hold if masking changed
    // nothing.
    for (size_t i = 0; i < stored.size(); i++) {
        EXPECT_EQ(uint8_t(stored[i] ^ key[i % 8]), uint8_t(plain[i]));
        differs |= stored[i] != plain[i];
    }
    EXPECT_TRUE(differs);
    ASSERT_TRUE(raw.Get("B", stored));
    ASSERT_EQ(stored.size(), 32u);
    for (size_t i = 0; i < 32; i++) EXPECT_EQ(uint8_t(stored[i] ^ key[i % 8]), Hash(77, 0xbb).begin()[i]);
}

/** Builds the expected statistics bytes by hand: the best block, then per record the
 *  (position + 1, output) pairs and a closing zero. */
uint256 ExpectedSetHash(const uint256& best, const std::map<uint256, CCoinsEntry>& records)
{
    // The hash is recomputed here without GetStats, so a change to the statistics format has to be
    // made in both places.
    CHashStream ss(SER_GETHASH, 70210);
    ss << best;
    // The result depends on record order: std::map walks the hashes in ascending order, and
    // GetStats must visit them in the same sequence.
    for (const auto& kv : records) {
        for (size_t i = 0; i < kv.second.vout.size(); i++) {
            const CTxOut& out = kv.second.vout[i];
            if (out.IsNull()) continue;
            // Positions start at 1 so that the closing zero cannot be taken for one. Entry({100,
            // -1, 300}) yields 1, output, 3, output, 0.
            const unsigned char pos = static_cast<unsigned char>(i + 1); // all positions here are below 127
            ss.write(reinterpret_cast<const char*>(&pos), 1);
            // Serialising field by field, not through CTxOut, pins the field order and makes the
            // unlock height and reserve part of the expected hash.
            CDataStream o(SER_NETWORK, 70210);
            ::Serialize(o, out.nValue);
            ::Serialize(o, out.scriptPubKey);
            ::Serialize(o, out.nUnlockedHeight);
            ::Serialize(o, out.vReserve);
            ss.write(o.data(), o.size());
        }
        const char zero = 0;
        ss.write(&zero, 1);
    }
    return ss.GetHash();
}

TEST_F(CoinsDBTest, StatsHashIsDeterministicOverTheSet)
{
    std::map<uint256, CCoinsEntry> records;
    records[Hash(1)] = Entry({100, -1, 300}, 5); // positions 0 and 2
    records[Hash(2)] = Entry({50}, 6);
    records[Hash(3)] = Entry({-1, 7}, 7);
    const uint256 best = Hash(500, 0xbb);
    // The height comes from the block index through the lookup; an unknown best block is height 0.
    auto heightOf = [&best](const uint256& hash) { return hash == best ? 4242 : 0; };

    // Each commit empties the map, which is why one map can be reused for single-item commits.
    // heightOf refers to best, so best has to outlive both databases.
    auto build = [&](const boost::filesystem::path& path, bool reverse) {
        auto db = std::make_unique<CCoinsViewDB>(path, 1 << 20, false, false, heightOf);
        CCoinsItemMap map;
        std::vector<std::pair<uint256, CCoinsEntry>> order(records.begin(), records.end());
        if (reverse) std::reverse(order.begin(), order.end());
        for (const auto& kv : order) {
            map.emplace(kv.first, Item(kv.second, CCoinsCacheItem::DIRTY));
            // One at a time, so the two databases are built in different orders.
            EXPECT_TRUE(db->WriteCoinsMap(map, best));
        }
        return db;
    };
    auto a = build(m_dir.Path() / "a", false);
    auto b = build(m_dir.Path() / "b", true);

    CCoinsViewStats sa, sb;
    ASSERT_TRUE(a->GetStats(sa));
    ASSERT_TRUE(b->GetStats(sb));
    EXPECT_EQ(sa.hashSerialized, ExpectedSetHash(best, records));
    EXPECT_EQ(sa.hashSerialized, sb.hashSerialized); // different obfuscation keys, same set
    EXPECT_EQ(sa.nHeight, 4242);
    EXPECT_EQ(sa.hashBlock, best);
    EXPECT_EQ(sa.nTransactions, 3u);
    // Null places are not counted: 2 + 1 + 1 outputs, worth 457 together.
    EXPECT_EQ(sa.nTransactionOutputs, 4u);
    EXPECT_EQ(sa.nTotalAmount, 100 + 300 + 50 + 7);
    EXPECT_EQ(sa.nSerializedSize, sb.nSerializedSize);
    size_t expectSize = 0;
    // Each record counts 32 bytes of hash plus its serialised size; the one-byte key prefix is
    // left out.
    for (const auto& kv : records) expectSize += 32 + GetSerializeSize(kv.second, SER_DISK, NODE_CLIENT_VERSION);
    EXPECT_EQ(sa.nSerializedSize, expectSize);

    // The fork fields count: the same coins with one unlock height or reserve changed hash apart.
    struct Change {
        const char* name;
        void (*apply)(CTxOut&);
    };
    const Change changes[] = {
        {"unlock height", [](CTxOut& o) { o.nUnlockedHeight = 900000; }},
        {"reserve", [](CTxOut& o) { o.vReserve.push_back(0x01); }},
        {"value", [](CTxOut& o) { o.nValue += 1; }},
    };
    for (const Change& ch : changes) {
        SCOPED_TRACE(ch.name);
        ScopedTempDir dir;
        CCoinsViewDB other(dir.Path() / "c", 1 << 20, false, false);
        CCoinsItemMap map;
        for (const auto& kv : records) {
            CCoinsEntry e = kv.second;
            if (kv.first == Hash(2)) ch.apply(e.vout[0]);
            map.emplace(kv.first, Item(e, CCoinsCacheItem::DIRTY));
        }
        ASSERT_TRUE(other.WriteCoinsMap(map, best));
        CCoinsViewStats so;
        ASSERT_TRUE(other.GetStats(so));
        EXPECT_NE(so.hashSerialized, sa.hashSerialized);
    }
}

// The same broken record is treated in three ways: ReadCoins throws, HasCoins reports it present,
// and GetStats returns false with one log line.
TEST_F(CoinsDBTest, StatsFailOnUndecodableRecord)
{
    {
        CCoinsViewDB db(Path(), 1 << 20, false, false);
        CCoinsItemMap map;
        map.emplace(Hash(1), Item(Entry({1}), CCoinsCacheItem::DIRTY));
        ASSERT_TRUE(db.WriteCoinsMap(map, uint256()));
    }
    {
        RawDB raw(Path());
        std::string coinKey = "c";
        coinKey.append(reinterpret_cast<const char*>(Hash(2).begin()), 32);
        // One byte can hold at most the version, so decoding runs out of data whichever value the
        // byte has after unmasking.
        raw.Put(coinKey, std::string("\x01", 1)); // ends inside the header code
    }
    CCoinsViewDB db(Path(), 1 << 20, false, false);
    CCoinsEntry got;
    EXPECT_THROW((void)db.ReadCoins(Hash(2), got), dbwrapper_error);
    EXPECT_TRUE(db.HasCoins(Hash(2)));
    CCoinsViewStats stats;
    LogCapture capture;
    EXPECT_FALSE(db.GetStats(stats));
    EXPECT_EQ(capture.Take(), "ERROR: CCoinsViewDB::GetStats() : unable to read value\n");
}

using CoinsDBDeathTest = CoinsDBTest;

// Hash(7) is created and spent before the first flush, while Hash(9) is already stored when the
// second cache spends it, so that flush has to erase a record. Both must be absent after the
// reopen.
TEST_F(CoinsDBTest, CacheOverCatcherOverDatabaseSurvivesReopen)
{
    const uint256 best = Hash(9, 0xbb);
    {
        CCoinsViewDB db(Path(), 1 << 20, false, false);
        CCoinsViewErrorCatcher catcher(&db);
        CCoinsViewCache tip(&catcher);
        for (int i = 0; i < 50; i++) {
            CCoinsEditHandle h = tip.EditNewCoins(Hash(i));
            h->vout = {Output(i + 1), Output(i + 2)};
            h->nTxHeight = i;
        }
        {
            CCoinsEditHandle h = tip.EditCoins(Hash(7));
            h->SpendOutput(0);
            h->SpendOutput(1);
        }
        tip.SetBestBlock(best);
        ASSERT_TRUE(tip.Flush());
        // A new cache has to read the flushed entries back through the catcher. It sets no best
        // block of its own, and the one set through tip must survive its flush.
        CCoinsViewCache tip2(&catcher);
        {
            CCoinsEditHandle h = tip2.EditCoins(Hash(8));
            h->SpendOutput(1);
        }
        {
            CCoinsEditHandle h = tip2.EditCoins(Hash(9));
            h->SpendOutput(0);
            h->SpendOutput(1);
        }
        ASSERT_TRUE(tip2.Flush());
    }
    CCoinsViewDB db(Path(), 1 << 20, false, false);
    EXPECT_EQ(db.GetBestBlock(), best);
    CCoinsViewCache view(&db);
    for (int i = 0; i < 50; i++) {
        SCOPED_TRACE(i);
        CCoinsEntry got;
        const bool have = view.ReadCoins(Hash(i), got);
        if (i == 7 || i == 9) {
            EXPECT_FALSE(have);
            continue;
        }
        ASSERT_TRUE(have);
        EXPECT_EQ(got.nTxHeight, i);
        // Hash(8) lost its second output, and trimming shortens it to one place; the first output,
        // worth 9, remains.
        EXPECT_EQ(got.vout.size(), i == 8 ? 1u : 2u);
        EXPECT_EQ(got.vout[0].nValue, i + 1);
    }
}

/** A view whose reads fail as a damaged database does. */
class ThrowingView : public CCoinsView
{
public:
    bool ReadCoins(const uint256&, CCoinsEntry&) const override { throw dbwrapper_error("Database corrupted"); }
};

class FoundView : public CCoinsView
{
public:
    bool ReadCoins(const uint256& txid, CCoinsEntry& coins) const override
    {
        if (txid != Hash(1)) return false;
        coins = Entry({42});
        return true;
    }
};

TEST(CoinsViewErrorCatcher, PassesAnswersThrough)
{
    FoundView base;
    CCoinsViewErrorCatcher catcher(&base);
    CCoinsEntry got;
    EXPECT_TRUE(catcher.ReadCoins(Hash(1), got));
    EXPECT_EQ(got, Entry({42}));
    EXPECT_FALSE(catcher.ReadCoins(Hash(2), got));
}

// Writes to stderr because that is the stream EXPECT_DEATH matches, with the style in hexadecimal
// as the pattern expects.
bool PrintMessageBox(const std::string& message, const std::string& caption, unsigned int style)
{
    std::fprintf(stderr, "box[%s|%s|%x]\n", message.c_str(), caption.c_str(), style);
    return false;
}

TEST(CoinsViewErrorCatcherDeathTest, ReadFailureEndsTheProcess)
{
    // The threadsafe style starts the test binary again and reruns this test up to the death
    // statement, so the views and the connection are set up anew in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ThrowingView base;
    CCoinsViewErrorCatcher catcher(&base);
    CCoinsViewCache cache(&catcher);
    auto connection = g_clientNotifier.ShowMessageBox.connect(&PrintMessageBox);
    // The message box must come first and the log line after it, with other output allowed
    // between. The logging globals are changed inside the statement, which runs only in the child,
    // so the parent's logging is unaffected.
    EXPECT_DEATH(
        {
            dup2(2, 1); // the log goes to the console, and the console to what the test reads
            g_logToConsole = true;
            g_logTimestamps = false;
            cache.PeekCoins(Hash(1));
        },
        "box\\[Error reading from database, shutting down\\.\\|\\|10000402\\]\n(.|\n)*"
        "Error reading from database: Database corrupted\n");
    connection.disconnect();
    // Without any window connected the process still ends, with the log line.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            g_logToConsole = true;
            g_logTimestamps = false;
            CCoinsEntry got;
            (void)catcher.ReadCoins(Hash(1), got);
        },
        "Error reading from database: Database corrupted");
}

// One coin record's bytes damaged on disk (the database's own checksums still pass): the read
// must reach the catcher and stop the node, never come back as a spent coin.
TEST_F(CoinsDBDeathTest, DamagedCoinRecordStopsTheNode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        CCoinsViewDB db(Path(), 1 << 20, false, false);
        CCoinsItemMap map;
        map.emplace(Hash(1), Item(Entry({5000, 7000}), CCoinsCacheItem::DIRTY));
        map.emplace(Hash(2), Item(Entry({9000}), CCoinsCacheItem::DIRTY));
        ASSERT_TRUE(db.WriteCoinsMap(map, Hash(100, 0xbb)));
    }
    {
        RawDB raw(Path());
        std::string coinKey = "c";
        coinKey.append(reinterpret_cast<const char*>(Hash(1).begin()), 32);
        std::string stored;
        ASSERT_TRUE(raw.Get(coinKey, stored));
        // Masking goes by offset within the value, so the bytes that remain still decode as
        // before, and the read fails where the data ends.
        raw.Put(coinKey, stored.substr(0, stored.size() / 2));
    }
    CCoinsViewDB db(Path(), 1 << 20, false, false);
    CCoinsViewErrorCatcher catcher(&db);
    CCoinsViewCache cache(&catcher);
    // The untouched record and a missing key read as before.
    CCoinsEntry got;
    EXPECT_TRUE(catcher.ReadCoins(Hash(2), got));
    EXPECT_EQ(got, Entry({9000}));
    EXPECT_FALSE(catcher.ReadCoins(Hash(3), got));
    EXPECT_EQ(cache.PeekCoins(Hash(3)), nullptr);
    // Key 63 is the hexadecimal code of the c that opens a coin key. The damage is logged below
    // the catcher, and the catcher adds the final line before the process ends.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            g_logToConsole = true;
            g_logTimestamps = false;
            cache.PeekCoins(Hash(1));
        },
        "ERROR: damaged record in .*chainstate: key 63.*\n(.|\n)*"
        "Error reading from database: Database corrupted\n");
}

} // namespace
