/*
 * Checks a bounded cache that maps a block hash to a shared list of transaction ids. The first
 * test holds it to exact lookups and to replacing the list on a repeated insert. The second runs
 * tables of inserts and finds against a cache with room for two, then tries a cache with no room
 * and a null list. Find answers null for a block it does not hold, so a miss shows in the pointer
 * itself.
 */
#include <rpc/blocktxids.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

uint256 Hash(unsigned char n)
{
    uint256 h;
    *h.begin() = n;
    return h;
}

CBlockTxidCache::Txids Ids(std::initializer_list<unsigned char> ns)
{
    std::vector<uint256> ids;
    for (unsigned char n : ns) ids.push_back(Hash(n));
    return std::make_shared<const std::vector<uint256>>(std::move(ids));
}

} // namespace

TEST(BlockTxidCache, FindsEachBlocksOwnIds)
{
    CBlockTxidCache cache(4);
    EXPECT_EQ(cache.Find(Hash(1)), nullptr);
    const CBlockTxidCache::Txids a = Ids({10, 11}), b = Ids({20});
    cache.Insert(Hash(1), a);
    cache.Insert(Hash(2), b);
    // Shared pointers compare by address, so this asks for the very list inserted, not an equal
    // copy.
    EXPECT_EQ(cache.Find(Hash(1)), a);
    EXPECT_EQ(cache.Find(Hash(2)), b);
    EXPECT_EQ(cache.Find(Hash(3)), nullptr);
    // Inserting a block again replaces its ids and keeps one entry for it.
    const CBlockTxidCache::Txids a2 = Ids({12});
    cache.Insert(Hash(1), a2);
    EXPECT_EQ(cache.Find(Hash(1)), a2);
    EXPECT_EQ(cache.Find(Hash(2)), b);
}

TEST(BlockTxidCache, PutsAsideTheLeastRecentlyAnswered)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> steps; // n > 0: insert block n; n < 0 (as 256 - n): find block n
        std::vector<unsigned char> kept, gone;
    };
    // The cast gives 255, so a step of 255 is a find and cannot also name a block to insert.
    const unsigned char find1 = static_cast<unsigned char>(-1);
    const std::vector<Case> cases = {
        {"oldest goes", {1, 2, 3}, {2, 3}, {1}},
        {"a block found is recent again", {1, 2, find1, 3}, {1, 3}, {2}},
        {"a block inserted again is recent again", {1, 2, 1, 3}, {1, 3}, {2}},
    };
    for (const Case& c : cases) {
        CBlockTxidCache cache(2);
        // With {1, 2, find1, 3} the find makes 1 newer than 2, so inserting 3 pushes out 2 and
        // leaves 1 and 3.
        for (unsigned char step : c.steps) {
            if (step == find1)
                cache.Find(Hash(1));
            else
                cache.Insert(Hash(step), Ids({step}));
        }
        for (unsigned char n : c.kept) {
            const CBlockTxidCache::Txids found = cache.Find(Hash(n));
            ASSERT_NE(found, nullptr) << c.name << ": block " << int(n);
            EXPECT_EQ(*found, *Ids({n})) << c.name;
        }
        for (unsigned char n : c.gone) EXPECT_EQ(cache.Find(Hash(n)), nullptr) << c.name << ": block " << int(n);
    }
    // No room keeps nothing; no ids are not kept.
    CBlockTxidCache none(0);
    none.Insert(Hash(1), Ids({1}));
    EXPECT_EQ(none.Find(Hash(1)), nullptr);
    CBlockTxidCache some(2);
    some.Insert(Hash(1), nullptr);
    EXPECT_EQ(some.Find(Hash(1)), nullptr);
}
