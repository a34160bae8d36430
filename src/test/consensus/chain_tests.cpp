/*
 * Checks block index entries and the active chain on small hand-built trees: skip pointers,
 * ancestor lookup, median time, validity, tip changes, text form and locators. Tests that need
 * linked blocks grow a Tree and compare the raw pointers it hands out. The Tree owns the entries
 * and their hashes, so it has to outlive whatever points into it. Each test builds its own state,
 * so they can run in any order.
 */
#include <consensus/chain.h>

#include <primitives/streams.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

/** A block tree built in place; entries never move, as in the real index. */
struct Tree {
    std::deque<CBlockIndex> entries;
    // Entries point into this container, so it is a deque too: push_back leaves existing elements
    // in place, where a growing vector would leave pBlockHash dangling.
    std::deque<uint256> hashes;

    CBlockIndex* Add(CBlockIndex* parent, uint32_t time = 0)
    {
        entries.emplace_back();
        CBlockIndex* p = &entries.back();
        // The running count makes hashes unique within a tree. The digits are read as hex, so the
        // tenth entry gets 0x10, not 0x0a.
        hashes.push_back(uint256S(std::to_string(entries.size())));
        p->pBlockHash = &hashes.back();
        p->pprev = parent;
        p->nHeight = parent ? parent->nHeight + 1 : 0;
        p->nTime = time;
        // Runs last because the skip target depends on the height and is reached through the
        // parent.
        p->SetSkipPointer();
        return p;
    }
    std::vector<CBlockIndex*> Chain(CBlockIndex* from, int n)
    {
        std::vector<CBlockIndex*> v;
        // Each new entry becomes the parent of the next. The starting parent is not in the result,
        // so v[0] sits one height above it.
        for (int i = 0; i < n; i++) v.push_back(from = Add(from));
        return v;
    }
};

TEST(Chain, SkipHeights)
{
    // Even heights here clear their lowest set bit: 14 (1110) gives 12 (1100). Odd heights above 1
    // clear two bits of h - 1 and add 1: 13 goes 12, 8, 0 and ends at 1.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {6, 4}, {10, 8}, {13, 1}, {14, 12}, {15, 9}, {16, 0}, {18, 16}};
    for (const auto& [h, skip] : cases) EXPECT_EQ(SkipHeight(h), skip) << h;
    // A skip must land strictly lower, or a walk along skip pointers would not end. Height 0 is
    // left out because it maps to itself.
    for (int h = 1; h < 100000; h++) ASSERT_LT(SkipHeight(h), h);
}

TEST(Chain, AncestorLookup)
{
    Tree t;
    std::vector<CBlockIndex*> chain = t.Chain(nullptr, 5000);
    for (CBlockIndex* p : chain) {
        ASSERT_EQ(p->GetAncestorAtHeight(p->nHeight), p);
        ASSERT_EQ(p->GetAncestorAtHeight(-1), nullptr);
        ASSERT_EQ(p->GetAncestorAtHeight(p->nHeight + 1), nullptr);
        if (p->nHeight > 0) {
            ASSERT_EQ(p->GetAncestorAtHeight(p->nHeight - 1), p->pprev);
        }
        ASSERT_EQ(p->GetAncestorAtHeight(0), chain[0]);
        if (p->nHeight >= 2) {
            ASSERT_EQ(p->pskip, chain[SkipHeight(p->nHeight)]);
        }
    }
    const CBlockIndex* tip = chain.back();
    // Long walks from height 4999; the stride of 37 mixes odd and even targets.
    for (int h = 0; h < 5000; h += 37) ASSERT_EQ(tip->GetAncestorAtHeight(h), chain[h]) << h;
}

TEST(Chain, MedianTime)
{
    Tree t;
    CBlockIndex* g = t.Add(nullptr, 1000);
    EXPECT_EQ(g->ComputeMedianTime(), 1000);
    CBlockIndex* b1 = t.Add(g, 900);
    EXPECT_EQ(b1->ComputeMedianTime(), 1000); // upper of the two middle values
    CBlockIndex* p = b1;
    for (int i = 2; i <= 20; i++) p = t.Add(p, 1000 + 10 * i);
    // Last 11 times are 1100..1200 step 10; their median is 1150.
    EXPECT_EQ(p->ComputeMedianTime(), 1150);
    // One far-future time moves the median by one position only.
    CBlockIndex* far = t.Add(p, 4000000000u);
    // The window is now 1110..1200 plus the outlier, so the sixth of eleven sorted values is 1160.
    EXPECT_EQ(far->ComputeMedianTime(), 1160);
    // The value exceeds the signed 32-bit maximum of 2147483647, so a narrowing to int would show
    // up here as a negative time.
    EXPECT_EQ(far->GetBlockTime(), 4000000000LL);
}

TEST(Chain, ValidityLevels)
{
    CBlockIndex e;
    EXPECT_FALSE(e.IsValidUpTo());
    EXPECT_TRUE(e.RaiseValidityTo(BLOCK_VALID_TRANSACTIONS));
    // Raising to a level already passed reports no change and leaves the higher level in place.
    EXPECT_FALSE(e.RaiseValidityTo(BLOCK_VALID_LINKED));
    EXPECT_TRUE(e.IsValidUpTo());
    EXPECT_FALSE(e.IsValidUpTo(BLOCK_VALID_SCRIPTS_CHECKED));
    e.nStatus |= BLOCK_HAVE_DATA;
    EXPECT_TRUE(e.RaiseValidityTo(BLOCK_VALID_SCRIPTS_CHECKED));
    // Raising validity replaces only the level; the data flag set beforehand survives.
    EXPECT_EQ(e.nStatus, static_cast<uint32_t>(BLOCK_VALID_SCRIPTS_CHECKED | BLOCK_HAVE_DATA));
    e.nStatus |= BLOCK_FAILED_ANCESTOR;
    // A failure flag overrides the stored level, so even a lower level that was reached earlier no
    // longer counts.
    EXPECT_FALSE(e.IsValidUpTo(BLOCK_VALID_HEADER_CHECKED));
    EXPECT_FALSE(e.RaiseValidityTo(BLOCK_VALID_SCRIPTS_CHECKED));
}

TEST(Chain, ActiveChainTipChanges)
{
    Tree t;
    std::vector<CBlockIndex*> main = t.Chain(nullptr, 10);
    std::vector<CBlockIndex*> side = t.Chain(main[5], 6); // heights 6..11
    CChain c;
    EXPECT_EQ(c.Tip(), nullptr);
    EXPECT_EQ(c.Height(), -1);
    EXPECT_EQ(c.FindForkPoint(main[3]), nullptr);

    c.SetTipIndex(main[9]);
    EXPECT_EQ(c.Height(), 9);
    EXPECT_EQ(c.Genesis(), main[0]);
    EXPECT_EQ(c.Tip(), main[9]);
    EXPECT_EQ(c.AtHeight(10), nullptr);
    EXPECT_EQ(c.AtHeight(-1), nullptr);
    EXPECT_EQ(c.Next(main[4]), main[5]);
    EXPECT_EQ(c.Next(main[9]), nullptr);
    EXPECT_FALSE(c.HasBlock(side[0]));
    EXPECT_EQ(c.FindForkPoint(side.back()), main[5]);
    EXPECT_EQ(c.FindForkPoint(nullptr), nullptr);

    // A switch to another branch must rewrite the slots from height 6 up, while the shared heights
    // 0..5 keep their entries.
    c.SetTipIndex(side.back());
    EXPECT_EQ(c.Height(), 11);
    for (int h = 0; h <= 5; h++) EXPECT_EQ(c[h], main[h]);
    for (int h = 6; h <= 11; h++) EXPECT_EQ(c[h], side[h - 6]);
    EXPECT_FALSE(c.HasBlock(main[6]));
    EXPECT_EQ(c.FindForkPoint(main[9]), main[5]);

    // Moving the tip back to an ancestor shortens the chain; no entries above height 2 may remain
    // visible.
    c.SetTipIndex(main[2]);
    EXPECT_EQ(c.Height(), 2);
    EXPECT_EQ(c.Tip(), main[2]);
    // An entry above the tip on the same branch forks at the tip.
    EXPECT_EQ(c.FindForkPoint(main[8]), main[2]);

    c.SetTipIndex(nullptr);
    EXPECT_EQ(c.Height(), -1);
}

TEST(Chain, TextForm)
{
    Tree t;
    CBlockIndex* g = t.Add(nullptr);
    g->hashMerkleRoot = uint256S("ab");
    const std::string s = g->ToString();
    // The printed pprev is a pointer, so only the text before it and the fixed tail are compared.
    // With position 0, rfind matches at the very start or not at all.
    EXPECT_EQ(s.rfind("CBlockIndex(pprev=", 0), 0u);
    EXPECT_NE(s.find(", nHeight=0, merkle=00000000000000000000000000000000000000000000000000000000000000ab, hashBlock="
                     "0000000000000000000000000000000000000000000000000000000000000001)"),
              std::string::npos);
}

} // namespace

TEST(Chain, Locators)
{
    Tree t;
    std::vector<CBlockIndex*> chain = t.Chain(nullptr, 100);
    CChain active;
    active.SetTipIndex(chain.back());
    EXPECT_TRUE(CChain().MakeLocator().IsNull());

    // Maps locator hashes back to heights in locator order. A hash found in no entry is dropped,
    // which then shows as a shorter list.
    auto heights = [&](const CBlockLocator& locator, const std::vector<CBlockIndex*>& entries) {
        std::vector<int> out;
        for (const uint256& h : locator.vHave) {
            for (CBlockIndex* p : entries) {
                if (p->GetBlockHash() == h) out.push_back(p->nHeight);
            }
        }
        return out;
    };
    // Twelve consecutive heights 99..88, then gaps of 2, 4, 8, 16 and 32 down to 26. The next gap
    // of 64 would pass below zero, so the list ends at genesis.
    const std::vector<int> expected{99, 98, 97, 96, 95, 94, 93, 92, 91, 90, 89, 88, 86, 82, 74, 58, 26, 0};
    EXPECT_EQ(heights(active.MakeLocator(), chain), expected);
    EXPECT_EQ(heights(active.MakeLocator(chain[4]), chain), (std::vector<int>{4, 3, 2, 1, 0}));

    // Off the active chain the skip pointers take the same steps.
    std::vector<CBlockIndex*> side = t.Chain(chain[9], 90);
    std::vector<CBlockIndex*> all = chain;
    all.insert(all.end(), side.begin(), side.end());
    const CBlockLocator sideLocator = active.MakeLocator(side.back());
    EXPECT_EQ(heights(sideLocator, all), expected);
    EXPECT_EQ(sideLocator.vHave.front(), side.back()->GetBlockHash());
    // The branch starts at height 10, so side[16] has height 26.
    EXPECT_EQ(sideLocator.vHave[16], side[16]->GetBlockHash()); // height 26 is on the side branch
    EXPECT_EQ(sideLocator.vHave[17], chain[0]->GetBlockHash());

    // Stored and sent as the stream's version, then the hashes.
    CDataStream ss(SER_NETWORK, 70208);
    ss << sideLocator;
    // Four version bytes, one length byte (18 hashes fit the single-byte form) and 18 * 32 = 576
    // hash bytes make 581.
    ASSERT_EQ(ss.size(), 4u + 1u + 32u * expected.size());
    // The version is little-endian: 70208 is 0x11240, so the first byte is 0x40.
    EXPECT_EQ(ss[0], static_cast<char>(70208 & 0xff));
    CBlockLocator back;
    ss >> back;
    EXPECT_EQ(back.vHave, sideLocator.vHave);
}
