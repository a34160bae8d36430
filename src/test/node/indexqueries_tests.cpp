/*
 * Checks the explorer lookups by time, spent output and address against rows that each test puts
 * into an in-memory database. A query depends on three things: its own enable flag, the global
 * database pointer and, for spent outputs, a lookup into the pool that is asked first. The fixture
 * leaves the flags off, so a test switches on just the index it needs, and TearDown undoes flags,
 * hook and pointer.
 */
#include <node/indexqueries.h>

#include <node/chainstate.h>
#include <storage/blocktree.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The mark goes into the first byte, so hashes differ exactly when their marks do.
uint256 Marked(unsigned char b)
{
    uint256 h;
    h.begin()[0] = b;
    return h;
}

blob160 Address(unsigned char b)
{
    blob160 h;
    // Index 19 is the last of the 20 bytes.
    h.begin()[19] = b;
    return h;
}

/** The explorer indexes in an in-memory block-tree database, all switched off at the start. */
class IndexQueriesTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        m_db.reset(new CBlockIndexDB(1 << 20, true));
        g_pBlockIndexDB = m_db.get();
    }
    void TearDown() override
    {
        // The pool lookup set by a test refers to that test's locals, so it must not stay
        // installed.
        g_poolSpentLookup.Reset();
        g_fAddressIndexEnabled = false;
        g_fTimestampIndexEnabled = false;
        g_fSpentIndexEnabled = false;
        g_pBlockIndexDB = nullptr;
        UtilEnvironmentTest::TearDown();
    }
    std::unique_ptr<CBlockIndexDB> m_db;
};

TEST_F(IndexQueriesTest, EachQueryNeedsItsIndex)
{
    std::vector<uint256> hashes;
    CSpentOutputValue spent;
    std::vector<std::pair<CAddressIndexEntryKey, CAmount>> entries;
    std::vector<std::pair<CAddressUnspentEntryKey, CAddressUnspentEntryValue>> unspent;
    CConsoleLogCapture log;
    EXPECT_FALSE(GetBlockHashesByTimestamp(100, 0, hashes));
    EXPECT_FALSE(GetSpentInfo(CSpentOutputKey(Marked(1), 0), spent));
    EXPECT_FALSE(GetAddressIndexEntries(Address(1), 1, entries));
    EXPECT_FALSE(GetAddressUnspentEntries(Address(1), 1, unspent));
    // Four queries fail but only three log: a spent lookup without its index returns false
    // silently.
    EXPECT_EQ(log.Finish(), "ERROR: Timestamp index not enabled\n"
                            "ERROR: address index not enabled\n"
                            "ERROR: address index not enabled\n");
}

TEST_F(IndexQueriesTest, TimestampsWithinTheBoundsInTimeOrder)
{
    g_fTimestampIndexEnabled = true;
    // Added out of order, so the sorted results come from the index and not from insertion. The
    // mark is t / 100: time 300 has hash Marked(3).
    for (uint32_t t : {300u, 100u, 200u, 400u}) ASSERT_TRUE(m_db->AddBlockTimestamp(CBlockTimestampKey(t, Marked(t / 100))));
    struct Case {
        uint32_t high, low;
        std::vector<uint256> expected;
    } cases[] = {
        {300, 200, {Marked(2), Marked(3)}},
        {1000, 0, {Marked(1), Marked(2), Marked(3), Marked(4)}},
        {100, 100, {Marked(1)}},
        {100, 300, {}}, // low above high
    };
    for (const Case& c : cases) {
        std::vector<uint256> hashes;
        // The upper bound comes first. Both bounds are inclusive, as 100 to 100 finds one block,
        // and an inverted range succeeds with no result.
        EXPECT_TRUE(GetBlockHashesByTimestamp(c.high, c.low, hashes));
        EXPECT_EQ(hashes, c.expected) << c.low << ".." << c.high;
    }
}

TEST_F(IndexQueriesTest, ASpendInThePoolIsFoundBeforeItIsMined)
{
    g_fSpentIndexEnabled = true;
    const CSpentOutputKey inPool(Marked(1), 0), mined(Marked(2), 3), unknown(Marked(3), 0);
    ASSERT_TRUE(m_db->UpdateSpentOutputs({{mined, CSpentOutputValue(Marked(0x20), 1, 50, 1000, 1, Address(2))},
                                          {inPool, CSpentOutputValue(Marked(0x21), 0, 49, 5, 1, Address(2))}}));
    g_poolSpentLookup.Set([&](const CSpentOutputKey& key, CSpentOutputValue& value) {
        // False passes the question on to the database, which is how mined is found.
        if (key.txid != inPool.txid) return false;
        value = CSpentOutputValue(Marked(0x10), 2, -1, 500, 1, Address(1));
        return true;
    });
    CSpentOutputValue value;
    ASSERT_TRUE(GetSpentInfo(inPool, value));
    EXPECT_EQ(value.txid, Marked(0x10));
    ASSERT_TRUE(GetSpentInfo(mined, value));
    EXPECT_EQ(value.txid, Marked(0x20));
    EXPECT_EQ(value.blockHeight, 50);
    CConsoleLogCapture log;
    EXPECT_FALSE(GetSpentInfo(unknown, value));
    EXPECT_EQ(log.Finish(), "");
}

TEST_F(IndexQueriesTest, AddressEntriesByHeight)
{
    g_fAddressIndexEnabled = true;
    std::vector<std::pair<CAddressIndexEntryKey, CAmount>> list;
    // Amounts follow the height, so height 30 carries 3000.
    for (int h : {10, 20, 30}) list.emplace_back(CAddressIndexEntryKey(1, Address(1), h, 0, Marked(h), 0, false), h * 100);
    list.emplace_back(CAddressIndexEntryKey(2, Address(1), 15, 0, Marked(15), 0, false), 1); // another type
    ASSERT_TRUE(m_db->AddAddressIndexEntries(list));
    ASSERT_TRUE(m_db->UpdateAddressUnspentEntries(
        {{CAddressUnspentEntryKey(1, Address(1), Marked(30), 0), CAddressUnspentEntryValue(3000, CScript() << OP_TRUE, 30)},
         {CAddressUnspentEntryKey(2, Address(1), Marked(15), 0), CAddressUnspentEntryValue(1, CScript() << OP_TRUE, 15)}}));

    std::vector<std::pair<CAddressIndexEntryKey, CAmount>> entries;
    ASSERT_TRUE(GetAddressIndexEntries(Address(1), 1, entries));
    EXPECT_EQ(entries.size(), 3u);
    entries.clear();
    // The range takes in its end: 20 and 30 match, while 10 lies below 15. The entry at 15 has
    // another type and stays out although its height fits.
    ASSERT_TRUE(GetAddressIndexEntries(Address(1), 1, entries, 15, 30));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first.blockHeight, 20);
    EXPECT_EQ(entries[1].second, 3000);

    std::vector<std::pair<CAddressUnspentEntryKey, CAddressUnspentEntryValue>> unspent;
    ASSERT_TRUE(GetAddressUnspentEntries(Address(1), 1, unspent));
    ASSERT_EQ(unspent.size(), 1u);
    EXPECT_EQ(unspent[0].second.amount, 3000);
    unspent.clear();
    // The same address under type 2 yields only its own output.
    ASSERT_TRUE(GetAddressUnspentEntries(Address(1), 2, unspent));
    ASSERT_EQ(unspent.size(), 1u);
    EXPECT_EQ(unspent[0].second.amount, 1);

    // Without a database to read, the query fails in its own words.
    g_pBlockIndexDB = nullptr;
    CConsoleLogCapture log;
    EXPECT_FALSE(GetAddressUnspentEntries(Address(1), 1, unspent));
    EXPECT_EQ(log.Finish(), "ERROR: unable to get txids for address\n");
}

} // namespace
