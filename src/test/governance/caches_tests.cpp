/*
 * Checks the bounded map, the bounded multimap and the timestamp ring through their public calls
 * and their disk form. The caches keep a list of items, newest first, beside an index and a count,
 * and the tests compare these after inserts, erases, pruning and loading. Some streams are written
 * by hand, field by field, to give the readers contents that the caches would not produce
 * themselves, such as repeated keys or a wrong count. The ring tests cover the rate formula, the
 * stored size and an index out of range.
 */
#include <governance/caches.h>
#include <primitives/streams.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {
using Map = CBoundedCacheMap<int, std::string>;
using Multi = CBoundedCacheMultiMap<int, int>;

// Writes the value and reads it into a default-constructed one, so what the result holds beyond
// its defaults came through the stream.
template <typename T>
T RoundTrip(const T& in)
{
    CDataStream ss(SER_DISK, 0);
    ss << in;
    T out;
    ss >> out;
    return out;
}

// The item list runs from newest to oldest, so the keys are in pruning order read backwards: the
// last one is the next to go.
std::vector<int> KeysNewestFirst(const Map& map)
{
    std::vector<int> keys;
    for (const auto& item : map.GetItemList()) keys.push_back(item.first);
    return keys;
}
} // namespace

TEST(GovernanceCachesTest, MapWithoutCapacityNeverPrunes)
{
    Map map(0);
    for (int i = 0; i < 5000; i++) EXPECT_TRUE(map.Insert(i, "v"));
    EXPECT_EQ(map.GetCount(), 5000u);
    EXPECT_TRUE(map.Contains(0));
    EXPECT_TRUE(map.Contains(4999));
}

TEST(GovernanceCachesTest, MapPrunesByInsertionOrderAndOverwriteKeepsAge)
{
    Map map(3);
    EXPECT_TRUE(map.Insert(1, "a"));
    EXPECT_TRUE(map.Insert(2, "b"));
    EXPECT_TRUE(map.Insert(3, "c"));
    // False means that no item was added, though the stored value did change.
    EXPECT_FALSE(map.Insert(1, "A")); // new value, same place
    std::string value;
    ASSERT_TRUE(map.Lookup(1, value));
    EXPECT_EQ(value, "A");
    EXPECT_EQ(KeysNewestFirst(map), (std::vector<int>{3, 2, 1}));

    // The map is full with 3, 2, 1, so adding 4 drops the item at the back. Had the overwrite
    // renewed key 1, key 2 would have gone instead.
    EXPECT_TRUE(map.Insert(4, "d")); // 1 is still the oldest
    EXPECT_FALSE(map.Contains(1));
    EXPECT_EQ(map.GetCount(), 3u);
    EXPECT_EQ(KeysNewestFirst(map), (std::vector<int>{4, 3, 2}));

    map.Erase(3);
    // Erasing an absent key changes nothing: the count goes from 3 to 2 for key 3 alone.
    map.Erase(99);
    EXPECT_EQ(map.GetCount(), 2u);
    EXPECT_FALSE(map.Lookup(3, value));
    // Clear removes the items but keeps the capacity.
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.GetCapacity(), 3u);
    EXPECT_TRUE(map.GetItemList().empty());
}

TEST(GovernanceCachesTest, MapRoundTripKeepsOrderAndIndex)
{
    Map map(10);
    // Inserted neither in rising nor in falling key order, so the expected 6, 7, 5 can come only
    // from insertion order, not from a sorted index.
    map.Insert(5, "five");
    map.Insert(7, "seven");
    map.Insert(6, "six");
    Map read = RoundTrip(map);
    EXPECT_EQ(read.GetCapacity(), 10u);
    EXPECT_EQ(read.GetCount(), 3u);
    EXPECT_EQ(KeysNewestFirst(read), (std::vector<int>{6, 7, 5}));
    std::string value;
    ASSERT_TRUE(read.Lookup(7, value));
    EXPECT_EQ(value, "seven");

    // A copy has its own index: changing it leaves the source alone.
    Map copy = map;
    copy.Erase(5);
    EXPECT_TRUE(map.Contains(5));
    EXPECT_FALSE(copy.Contains(5));
}

TEST(GovernanceCachesTest, MapLoadDropsRepeatedKeysAndRecounts)
{
    // Stored: capacity 3, a count of 3 that a repeated key makes wrong, items newest first.
    CDataStream ss(SER_DISK, 0);
    ss << uint32_t(3) << uint32_t(3);
    WriteCompactSize(ss, 3);
    // The integers are written as plain int to match the key type of the map that reads them.
    ss << 1 << std::string("new") << 2 << std::string("b") << 1 << std::string("old");
    Map map;
    ss >> map;
    // The later item of key 1 is the one indexed; the other copy is gone.
    EXPECT_EQ(map.GetCount(), 2u);
    // Of the stored keys 1, 2, 1 the first is dropped, which leaves 2 as the newest and 1 as the
    // oldest.
    EXPECT_EQ(KeysNewestFirst(map), (std::vector<int>{2, 1}));
    std::string value;
    ASSERT_TRUE(map.Lookup(1, value));
    EXPECT_EQ(value, "old");

    // Pruning then never strands an unindexed copy or touches another key's entry.
    map.Insert(3, "c");
    // Key 3 filled the map to its capacity of 3, so key 4 pushes out key 1 at the back and leaves
    // 4, 3, 2.
    map.Insert(4, "d");
    EXPECT_EQ(map.GetCount(), 3u);
    EXPECT_FALSE(map.Contains(1));
    EXPECT_TRUE(map.Contains(2));
    // Each of these ten inserts must also drop one item. A copy left in the list without an index
    // entry would make the two sizes below differ.
    for (int i = 10; i < 20; i++) map.Insert(i, "x");
    EXPECT_EQ(map.GetCount(), 3u);
    EXPECT_EQ(map.GetItemList().size(), 3u);
}

TEST(GovernanceCachesTest, MapLoadPrunesToCapacity)
{
    CDataStream ss(SER_DISK, 0);
    // Capacity 2 and a stored count of 0 for four items. The count is taken from the items kept,
    // not from the stream, and the two oldest, keys 2 and 1, are pruned.
    ss << uint32_t(2) << uint32_t(0);
    WriteCompactSize(ss, 4);
    ss << 4 << std::string("d") << 3 << std::string("c") << 2 << std::string("b") << 1 << std::string("a");
    Map map;
    ss >> map;
    EXPECT_EQ(map.GetCount(), 2u);
    EXPECT_EQ(KeysNewestFirst(map), (std::vector<int>{4, 3}));
}

TEST(GovernanceCachesTest, MultiMapValuesAndErase)
{
    Multi multi(0);
    EXPECT_TRUE(multi.Insert(1, 30));
    EXPECT_TRUE(multi.Insert(1, 10));
    EXPECT_TRUE(multi.Insert(2, 20));
    // Only an exact pair is a duplicate: key 1 took both 30 and 10, but 30 a second time is
    // refused.
    EXPECT_FALSE(multi.Insert(1, 30));
    EXPECT_EQ(multi.GetCount(), 3u);
    std::vector<int> values;
    multi.ValuesOf(1, values);
    // Values come back in rising order, although 30 was inserted first.
    EXPECT_EQ(values, (std::vector<int>{10, 30}));
    // The vector still holds 10 and 30 from the call above, so this also shows that earlier
    // contents are cleared for an unknown key.
    multi.ValuesOf(9, values);
    EXPECT_TRUE(values.empty());

    multi.Erase(1, 99); // absent value
    multi.Erase(9, 10); // absent key
    EXPECT_EQ(multi.GetCount(), 3u);
    multi.Erase(2, 20);
    std::vector<int> keys;
    multi.Keys(keys);
    EXPECT_EQ(keys, (std::vector<int>{1})); // a key leaves with its last value
    EXPECT_EQ(multi.GetCount(), 2u);
    EXPECT_EQ(multi.GetItemList().size(), 2u);
}

TEST(GovernanceCachesTest, FullMultiMapDropsOldestBeforeRefusingDuplicate)
{
    Multi multi(2);
    multi.Insert(1, 1);
    multi.Insert(2, 2);
    // The cache is full, so room is made before the pair is looked up: (1, 1) is dropped, then (2,
    // 2) is refused as a duplicate, and one item remains. A refused insert can therefore still
    // shrink a full cache.
    EXPECT_FALSE(multi.Insert(2, 2));
    EXPECT_EQ(multi.GetCount(), 1u);
    EXPECT_FALSE(multi.Contains(1, 1));
    EXPECT_TRUE(multi.Contains(2, 2));
    std::vector<int> keys;
    multi.Keys(keys);
    EXPECT_EQ(keys, (std::vector<int>{2}));
}

TEST(GovernanceCachesTest, MultiMapLoadDropsRepeatedPairsAndRecounts)
{
    CDataStream ss(SER_DISK, 0);
    ss << uint32_t(0) << uint32_t(9);
    WriteCompactSize(ss, 4);
    // The pairs are (1, 5), (1, 6), (1, 5), (2, 7). One copy of (1, 5) is dropped, so three remain
    // whatever the stored count of 9 says.
    ss << 1 << 5 << 1 << 6 << 1 << 5 << 2 << 7;
    Multi multi;
    ss >> multi;
    EXPECT_EQ(multi.GetCount(), 3u);
    EXPECT_EQ(multi.GetItemList().size(), 3u);
    // One erase for each distinct pair must empty the list and the index together; a second copy
    // of (1, 5) would stay behind.
    multi.Erase(1, 5);
    multi.Erase(1, 6);
    multi.Erase(2, 7);
    EXPECT_EQ(multi.GetCount(), 0u);
    EXPECT_TRUE(multi.GetItemList().empty());
    std::vector<int> keys;
    multi.Keys(keys);
    EXPECT_TRUE(keys.empty());

    Multi copy = RoundTrip(Multi(5));
    EXPECT_EQ(copy.GetCapacity(), 5u);
}

// The rate is 5 divided by the span between the smallest and largest of the five times held, in
// whatever order they came. With fewer than five times it is 0, and with a span of zero it is
// 1.0e10.
TEST(GovernanceCachesTest, RingRate)
{
    struct Case {
        std::vector<int64_t> times;
        double expected;
    };
    const Case cases[] = {
        {{}, 0.0},
        {{10, 20, 30, 40}, 0.0},
        {{10, 20, 30, 40, 50}, 5.0 / 40.0},
        {{50, 10, 30, 20, 40}, 5.0 / 40.0},
        {{10, 20, 30, 40, 50, 90}, 5.0 / 70.0}, // the sixth pushes out 10
        {{7, 7, 7, 7, 7}, 1.0e10},
        {{1, 7, 7, 7, 7, 7}, 1.0e10},
        // Times whose difference does not fit in 64 bits.
        {{INT64_MIN, 0, 0, 0, INT64_MAX}, 5.0 / (double(INT64_MAX) - double(INT64_MIN))},
    };
    for (const Case& c : cases) {
        CTimestampRing ring;
        for (int64_t t : c.times) ring.Add(t);
        EXPECT_DOUBLE_EQ(ring.Rate(), c.expected) << c.times.size() << " times";
        // The rate must also survive storage, which needs the times and the ring's position and
        // flag to be read back.
        EXPECT_DOUBLE_EQ(RoundTrip(ring).Rate(), c.expected);
    }
}

TEST(GovernanceCachesTest, RingFormAndDamagedRing)
{
    CTimestampRing ring;
    for (int64_t t : {1, 2, 3}) ring.Add(t);
    CDataStream ss(SER_DISK, 0);
    ss << ring;
    // Count, five times, two indexes, the flag.
    EXPECT_EQ(ss.size(), 1u + 5 * 8 + 4 + 4 + 1);

    // An index out of range would read outside the times: such a ring reads as empty.
    CDataStream bad(SER_DISK, 0);
    // The stored index 9 lies beyond the five slots, numbered 0 to 4.
    bad << std::vector<int64_t>{1, 2, 3, 4, 5} << int32_t(9) << int32_t(0) << false;
    CTimestampRing read;
    bad >> read;
    EXPECT_DOUBLE_EQ(read.Rate(), 0.0);
    // After the reset the ring fills as a new one does: five times from 1 to 5 span 4, giving 5 /
    // 4.
    for (int64_t t : {1, 2, 3, 4, 5}) read.Add(t);
    EXPECT_DOUBLE_EQ(read.Rate(), 5.0 / 4.0);

    CMasternodeObjectRates rates;
    rates.fWithinRate = false;
    // Only one of the two buffers is filled, so a reader that mixed them up would fail the last
    // two checks.
    for (int64_t t : {1, 1, 1, 1, 1}) rates.watchdogBuffer.Add(t);
    CDataStream rs(SER_DISK, 0);
    rs << rates;
    CMasternodeObjectRates back;
    rs >> back;
    EXPECT_FALSE(back.fWithinRate);
    EXPECT_DOUBLE_EQ(back.watchdogBuffer.Rate(), 1.0e10);
    EXPECT_DOUBLE_EQ(back.triggerBuffer.Rate(), 0.0);
}
