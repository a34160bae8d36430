#include <consensus/pow.h>

#include <consensus/chain.h>
#include <consensus/forkconsensus.h>
#include <test/fixtures/chain_params.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

/** A run of consecutive entries; the first may sit at any height with no parent. */
struct Segment {
    std::deque<CBlockIndex> entries;

    CBlockIndex* Add(uint32_t bits, uint32_t time, int height = -1)
    {
        CBlockIndex* parent = entries.empty() ? nullptr : &entries.back();
        entries.emplace_back();
        CBlockIndex* p = &entries.back();
        p->pprev = parent;
        p->nHeight = parent ? parent->nHeight + 1 : height;
        p->nBits = bits;
        p->nTime = time;
        return p;
    }
    /** n entries spaced by `spacing` seconds, starting at height `start`. */
    CBlockIndex* Run(int start, int n, uint32_t bits, uint32_t time0, uint32_t spacing)
    {
        CBlockIndex* last = nullptr;
        for (int i = 0; i < n; i++) last = Add(bits, time0 + i * spacing, start);
        return last;
    }
    CBlockIndex* Tip() { return &entries.back(); }
};

TEST(Pow, RuleSelectionByHeight)
{
    typedef RetargetRule R;
    struct Case {
        const char* network;
        int lastHeight;
        R rule;
    } cases[] = {
        {"main", 0, R::INTERVAL},
        {"main", 15198, R::INTERVAL},
        {"main", 15199, R::KIMOTO_GRAVITY_WELL},
        {"main", 34138, R::KIMOTO_GRAVITY_WELL},
        {"main", 34139, R::DARK_GRAVITY_WAVE},
        {"main", 807083, R::DARK_GRAVITY_WAVE},    // new height 807084
        {"main", 807084, R::INTERVAL},             // 807085, the fork's first block
        {"main", 807183, R::INTERVAL},             // 807184
        {"main", 807184, R::KIMOTO_GRAVITY_WELL},  // 807185
        {"main", 807283, R::KIMOTO_GRAVITY_WELL},  // 807284
        {"main", 807284, R::DARK_GRAVITY_WAVE},    // 807285
        {"main", 2000000, R::DARK_GRAVITY_WAVE},
        {"regtest", 15198, R::INTERVAL},
        {"regtest", 15199, R::KIMOTO_GRAVITY_WELL},
        {"regtest", 34139, R::DARK_GRAVITY_WAVE},
        {"regtest", 807084, R::INTERVAL},
        {"regtest", 807184, R::KIMOTO_GRAVITY_WELL},
        {"test", 3999, R::INTERVAL},
        {"test", 4000, R::DARK_GRAVITY_WAVE},
        {"test", 20000, R::DARK_GRAVITY_WAVE},
        {"test", 807084, R::DARK_GRAVITY_WAVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.network << " " << c.lastHeight);
        EXPECT_EQ(SelectRetargetRule(c.network, c.lastHeight), c.rule);
    }
}

TEST(Pow, DispatchAroundTheFork)
{
    // Blocks at a steady 100 s: each rule gives a different target, so the dispatched result
    // shows which one ran.
    const ConsensusParams& params = ParamsOf("main");
    Segment s;
    s.Run(806800, 600, 0x1b0ffff0, 1500000000, 100);
    for (int newHeight : {807084, 807085, 807184, 807185, 807284, 807285, 807300}) {
        SCOPED_TRACE(newHeight);
        const CBlockIndex* last = &s.entries[newHeight - 1 - 806800];
        ASSERT_EQ(last->nHeight, newHeight - 1);
        const int64_t t = last->GetBlockTime() + 100;
        const uint32_t interval = GetNextWorkRequiredByInterval(last, t, params);
        const uint32_t kgw = KimotoGravityWell(last, params);
        const uint32_t dgw = DarkGravityWave(last, params);
        ASSERT_NE(interval, kgw);
        ASSERT_NE(interval, dgw);
        ASSERT_NE(kgw, dgw);
        // No height of the fork window is a multiple of 576: the interval rule keeps nBits.
        EXPECT_EQ(interval, last->nBits);
        uint32_t expected = dgw;
        if (newHeight >= 807085 && newHeight < 807185) expected = interval;
        if (newHeight >= 807185 && newHeight < 807285) expected = kgw;
        EXPECT_EQ(GetNextWorkRequiredOn("main", last, t, params), expected);
    }
}

TEST(Pow, IntervalRetargetClampsTheTimespan)
{
    const ConsensusParams& params = ParamsOf("main");
    // 0x1c0ffff0 has mantissa 0x0ffff0: a quarter is 0x03fffc, four times is 0x3fffc0.
    struct Case {
        uint32_t span;
        uint32_t expected;
    } cases[] = {{10, 0x1c03fffc}, {21600, 0x1c03fffc}, {86400, 0x1c0ffff0}, {345600, 0x1c3fffc0}, {1000000, 0x1c3fffc0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        Segment s;
        s.Add(0x1c0ffff0, 1000000, 0);
        for (int h = 1; h < 575; h++) s.Add(0x1c0ffff0, 1000000);
        s.Add(0x1c0ffff0, 1000000 + c.span); // height 575, next block 576
        ASSERT_EQ(s.Tip()->nHeight, 575);
        EXPECT_EQ(GetNextWorkRequiredByInterval(s.Tip(), s.Tip()->GetBlockTime() + 150, params), c.expected);
        EXPECT_EQ(CalculateIntervalTarget(s.Tip(), 1000000, params), c.expected);
    }
    // The easiest target never goes past the limit.
    Segment s;
    s.Add(0x1e0ffff0, 0, 0);
    for (int h = 1; h < 576; h++) s.Add(0x1e0ffff0, h * 1000);
    EXPECT_EQ(GetNextWorkRequiredByInterval(s.Tip(), s.Tip()->GetBlockTime(), params), 0x1e0fffffu);
}

TEST(Pow, MinimumDifficultyAfterTwiceTheSpacing)
{
    const ConsensusParams& params = ParamsOf("test");
    ASSERT_TRUE(params.fPowAllowMinDifficulty);
    const uint32_t limit = 0x1e0fffff;
    Segment s;
    s.Add(0x1d00ffff, 5000, 100);
    s.Add(0x1c0fffff, 5100);
    s.Add(limit, 5500); // a minimum-difficulty block
    s.Add(limit, 5900);
    const CBlockIndex* last = s.Tip();
    // +300 s is not late enough; the walk skips the two limit blocks.
    EXPECT_EQ(GetNextWorkRequiredByInterval(last, 5900 + 300, params), 0x1c0fffffu);
    EXPECT_EQ(GetNextWorkRequiredByInterval(last, 5900 + 301, params), limit);
    // Main never gives the limit for a late block.
    EXPECT_EQ(GetNextWorkRequiredByInterval(&s.entries[1], 5100 + 100000, ParamsOf("main")), 0x1c0fffffu);
}

TEST(Pow, MinimumDifficultyWalkStopsAtIntervalBoundary)
{
    const ConsensusParams& params = ParamsOf("test");
    const uint32_t limit = 0x1e0fffff;
    // Heights 574..577: the walk stops at 576 (a multiple of 576) although it carries the limit.
    Segment s;
    s.Add(0x1c0fffff, 1000, 574);
    s.Add(0x1c00aaaa, 1100);
    s.Add(limit, 1200);
    s.Add(limit, 1300);
    EXPECT_EQ(GetNextWorkRequiredByInterval(s.Tip(), 1300 + 10, params), limit);
    // The same bits off the boundary walk on to the last real target.
    Segment off;
    off.Add(0x1c0fffff, 1000, 100);
    off.Add(0x1c00aaaa, 1100);
    off.Add(limit, 1200);
    off.Add(limit, 1300);
    EXPECT_EQ(GetNextWorkRequiredByInterval(off.Tip(), 1300 + 10, params), 0x1c00aaaau);
}

TEST(Pow, DarkGravityWaveNeedsTwentyFourBlocks)
{
    const ConsensusParams& params = ParamsOf("main");
    Segment s;
    s.Run(0, 25, 0x1c0ffff0, 1000000, 30);
    EXPECT_EQ(DarkGravityWave(&s.entries[23], params), 0x1e0fffffu);
    // 23 gaps of 30 s = 690 s, clamped to 1200 s against 3600 s: a third of the target.
    EXPECT_EQ(DarkGravityWave(&s.entries[24], params), 0x1c055550u);
}

TEST(Pow, DarkGravityWaveAveragesByItsRecurrence)
{
    // Alternating targets: the recurrence weights recent blocks differently from a plain mean.
    const ConsensusParams& params = ParamsOf("main");
    Segment s;
    for (int i = 0; i < 30; i++) s.Add(i % 2 ? 0x1c010000 : 0x1c030000, 1000000 + i * 150, 0);
    const CBlockIndex* last = s.Tip();
    arith_uint256 avg;
    const CBlockIndex* p = last;
    for (int k = 1; k <= 24; k++, p = p->pprev) {
        arith_uint256 t;
        t.SetFromCompact(p->nBits);
        avg = k == 1 ? t : (avg * static_cast<uint32_t>(k) + t) / arith_uint256(k + 1);
    }
    // Span 23 * 150 = 3450 s against 3600 s.
    const uint32_t expected = (avg * 3450u / arith_uint256(3600)).ToCompact();
    EXPECT_EQ(DarkGravityWave(last, params), expected);
    arith_uint256 mean = (arith_uint256(0x030000) + arith_uint256(0x010000)) * 12u << (8 * 25);
    mean = mean / arith_uint256(24) * 3450u / arith_uint256(3600);
    EXPECT_NE(mean.ToCompact(), expected);
}

TEST(Pow, KimotoWithTimesInTheFutureTreatsSpanAsZero)
{
    const ConsensusParams& params = ParamsOf("main");
    Segment s;
    // Every ancestor is later than the last block: measured spans are 0, the ratio 1, no scaling.
    for (int i = 0; i < 40; i++) s.Add(0x1c0ffff0, 2000000 - i, 16000);
    EXPECT_EQ(KimotoGravityWell(s.Tip(), params), 0x1c0ffff0u);
    // Too few blocks below the minimum of 14.
    Segment few;
    few.Run(0, 14, 0x1c0ffff0, 1000, 150);
    EXPECT_EQ(KimotoGravityWell(few.Tip(), params), 0x1e0fffffu);
}

TEST(Pow, KimotoRespondsToFastBlocks)
{
    const ConsensusParams& params = ParamsOf("main");
    Segment fast, slow;
    fast.Run(16000, 200, 0x1c0ffff0, 1000000, 15);
    slow.Run(16000, 200, 0x1c0ffff0, 1000000, 600);
    arith_uint256 base, f, sl;
    base.SetFromCompact(0x1c0ffff0);
    f.SetFromCompact(KimotoGravityWell(fast.Tip(), params));
    sl.SetFromCompact(KimotoGravityWell(slow.Tip(), params));
    EXPECT_LT(f, base);
    EXPECT_GT(sl, base);
}

TEST(Pow, RegtestKeepsTargetsWithRetargetingOff)
{
    // On regtest the easiest target is near 2^255: a Kimoto or DGW product with a long span
    // would wrap the 256-bit range. With retargeting off the last target stays.
    const ConsensusParams& params = ParamsOf("regtest");
    ASSERT_TRUE(params.fPowNoRetarget);
    for (int start : {20000, 40000, 807200, 900000}) {
        SCOPED_TRACE(start);
        Segment s;
        s.Run(start, 100, 0x207fffff, 1000000, 2000);
        const CBlockIndex* last = s.Tip();
        EXPECT_EQ(GetNextWorkRequiredOn("regtest", last, last->GetBlockTime() + 10, params), 0x207fffffu);
        EXPECT_EQ(KimotoGravityWell(last, params), 0x207fffffu);
        EXPECT_EQ(DarkGravityWave(last, params), 0x207fffffu);
    }
    // At the first block of each rule, the parent's bits come back even when they are not the
    // limit: the rule stops before its arithmetic, not after clamping to the limit.
    using R = RetargetRule;
    const struct {
        int nextHeight;
        R rule, before;
    } starts[] = {
        {15200, R::KIMOTO_GRAVITY_WELL, R::INTERVAL},
        {34140, R::DARK_GRAVITY_WAVE, R::KIMOTO_GRAVITY_WELL},
    };
    for (const auto& c : starts) {
        SCOPED_TRACE(c.nextHeight);
        ASSERT_EQ(SelectRetargetRule("regtest", c.nextHeight - 1), c.rule);
        ASSERT_EQ(SelectRetargetRule("regtest", c.nextHeight - 2), c.before);
        for (uint32_t bits : {0x207fffffu, 0x1e0ffff0u}) {
            Segment s;
            const CBlockIndex* last = s.Run(c.nextHeight - 100, 100, bits, 1000000, 2000);
            ASSERT_EQ(last->nHeight + 1, c.nextHeight);
            EXPECT_EQ(GetNextWorkRequiredOn("regtest", last, last->GetBlockTime() + 10, params), bits);
            EXPECT_EQ(c.rule == R::KIMOTO_GRAVITY_WELL ? KimotoGravityWell(last, params) : DarkGravityWave(last, params),
                      bits);
        }
    }
    // The same chain under retargeting shows the wrap the flag avoids.
    ConsensusParams retargeting = params;
    retargeting.fPowNoRetarget = false;
    Segment s;
    s.Run(40000, 100, 0x207fffff, 1000000, 2000);
    EXPECT_NE(DarkGravityWave(s.Tip(), retargeting), 0x207fffffu);
}

TEST(Pow, CheckProofOfWork)
{
    const ConsensusParams& params = ParamsOf("main");
    const uint32_t bits = 0x1d00ffff;
    arith_uint256 target;
    target.SetFromCompact(bits);
    using R = ProofOfWorkResult;
    struct Case {
        const char* what;
        uint256 hash;
        uint32_t bits;
        R result;
    } cases[] = {
        {"hash equal to target", Uint256FromArith(target), bits, R::VALID},
        {"hash one above target", Uint256FromArith(target + arith_uint256(1)), bits, R::HIGH_HASH},
        {"zero hash", uint256(), bits, R::VALID},
        {"sign bit", uint256(), 0x1d80ffff, R::BAD_BITS},
        {"zero target", uint256(), 0x1d000000, R::BAD_BITS},
        {"overflow", uint256(), 0x23000001, R::BAD_BITS},
        {"above the limit", uint256(), 0x1e100000, R::BAD_BITS},
        {"at the limit", uint256(), 0x1e0fffff, R::VALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TestProofOfWork(c.hash, c.bits, params), c.result);
        EXPECT_EQ(CheckProofOfWork(c.hash, c.bits, params), c.result == R::VALID);
    }
}

TEST(Pow, BlockWork)
{
    struct Case {
        uint32_t bits;
        uint64_t work;
    } cases[] = {{0x1d00ffff, 0x100010001ull}, {0x207fffff, 2}, {0x1d80ffff, 0}, {0x00000000, 0}, {0xff123456, 0}, {0x03000000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        CBlockIndex e;
        e.nBits = c.bits;
        EXPECT_EQ(GetBlockWork(e), arith_uint256(c.work));
    }
}

TEST(Pow, ProofEquivalentTime)
{
    const ConsensusParams& params = ParamsOf("main");
    CBlockIndex tip, a, b;
    tip.nBits = 0x207fffff; // work 2
    a.nChainWork = arith_uint256(1000);
    b.nChainWork = arith_uint256(400);
    EXPECT_EQ(GetProofEquivalentTime(a, b, tip, params), 600 * 150 / 2);
    EXPECT_EQ(GetProofEquivalentTime(b, a, tip, params), -600 * 150 / 2);
    EXPECT_EQ(GetProofEquivalentTime(a, a, tip, params), 0);
    a.nChainWork = arith_uint256(1) << 70;
    EXPECT_EQ(GetProofEquivalentTime(a, b, tip, params), INT64_MAX);
    EXPECT_EQ(GetProofEquivalentTime(b, a, tip, params), -INT64_MAX);

    CBlockIndex later, earlier;
    later.nTime = 2000;
    earlier.nTime = 1500;
    EXPECT_EQ(GetBlockTimeDifference(later, earlier), 500);
    EXPECT_EQ(GetBlockTimeDifference(earlier, later), -500);
}

} // namespace
