#include <consensus/checkpoints.h>
#include <consensus/forkconsensus.h>
#include <consensus/params.h>

#include <cstdint>

#include <gtest/gtest.h>

namespace {

TEST(HeaderProgress, GrowsWithTheBlocksAndIsOneOnlyWhenCaughtUp)
{
    const int64_t now = 2000000000;
    struct Case {
        int tip;
        int64_t tipAge; // seconds before now
        int headers;
        double expected;
    };
    const Case cases[] = {
        {0, 400000000, 0, 0.0},        // a fresh chain with an old genesis is at the start
        {-1, 0, -1, 0.0},              // no chain at all
        {100, 0, 100, 1.0},            // caught up: the tip is new and is the best header
        {100, 0, 400, 0.25},           // headers ahead of the blocks
        {100, 150 * 300, 100, 0.25},   // an old tip: 300 blocks' worth of time since
        {100, 150 * 300, 1000, 0.1},   // the larger of the two counts
        {100, -3600, 100, 1.0},        // a tip from the future expects nothing more
        {100, 0, 50, 1.0},             // a best header below the tip cannot push it past 1
    };
    // Far below the change of spacing: every expected block at 150 s.
    const BlockSpacing spacing{150, 30, 100000};
    for (const Case& c : cases) {
        const double progress = EstimateProgressFromHeaders(c.tip, now - c.tipAge, c.headers, now, spacing);
        EXPECT_DOUBLE_EQ(progress, c.expected) << c.tip << " " << c.tipAge << " " << c.headers;
    }
    // Behind by a few seconds: below 1, and closer to it with every block.
    const double earlier = EstimateProgressFromHeaders(100, now - 30, 101, now, spacing);
    const double later = EstimateProgressFromHeaders(101, now - 30, 101, now, spacing);
    EXPECT_LT(earlier, later);
    EXPECT_LT(later, 1.0);
    // No spacing known: only the headers count.
    EXPECT_DOUBLE_EQ(EstimateProgressFromHeaders(100, now - 1000000, 100, now, BlockSpacing{0, 0, 0}), 1.0);
}

TEST(HeaderProgress, EachHeightAtItsOwnSpacing)
{
    const int64_t now = 2000000000;
    const BlockSpacing spacing{150, 30, 1000};
    struct Case {
        int tip;
        int64_t tipAge;
        double expected;
    };
    const Case cases[] = {
        {1000, 30 * 1000, 0.5},          // past the change: a block every 30 s, not every 150 s
        {2000, 30 * 6000, 0.25},         // far past it
        {989, 150 * 10 + 30 * 979, 0.5}, // ten old blocks up to the change, then 30 s each
        {500, 150 * 499, 500.0 / 999},   // the last old block is still a 150 s one
        {999, 30 * 999, 0.5},            // the tip below the change, the next block at the new spacing
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(EstimateProgressFromHeaders(c.tip, now - c.tipAge, c.tip, now, spacing), c.expected)
            << c.tip << " " << c.tipAge;
    }
}

TEST(HeaderProgress, NetworksChangeSpacingAtTheFirstProductionHeight)
{
    ConsensusParams params{};
    params.nPowBlockSpacing = 150;
    params.nVposBlockSpacing = 30;
    const BlockSpacing spacing = BlockSpacingOf(params);
    EXPECT_EQ(spacing.nBefore, 150);
    EXPECT_EQ(spacing.nAfter, 30);
    EXPECT_EQ(spacing.nChangeHeight, g_nStartVPOSHeight);
}

} // namespace
