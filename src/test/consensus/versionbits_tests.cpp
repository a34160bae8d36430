#include <consensus/versionbits.h>

#include <consensus/chain.h>
#include <test/fixtures/chain_params.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace {

/** A linear chain with chosen times and versions, with skip pointers as in the index. */
struct VbChain {
    std::deque<CBlockIndex> entries;

    void Extend(int n, uint32_t time, int32_t version)
    {
        for (int i = 0; i < n; i++) {
            CBlockIndex* parent = entries.empty() ? nullptr : &entries.back();
            entries.emplace_back();
            CBlockIndex& e = entries.back();
            e.pprev = parent;
            e.nHeight = parent ? parent->nHeight + 1 : 0;
            e.nTime = time;
            e.nVersion = version;
            e.SetSkipPointer();
        }
    }
    /** n blocks of which the first `signalling` carry `signal`, the others `other`. */
    void Period(int n, int signalling, uint32_t time, int32_t signal, int32_t other = VERSIONBITS_TOP_BITS)
    {
        Extend(signalling, time, signal);
        Extend(n - signalling, time, other);
    }
    const CBlockIndex* Tip() const { return &entries.back(); }
    const CBlockIndex* At(int h) const { return &entries[h]; }
};

ThresholdState StateAt(const CBlockIndex* prev, const ConsensusParams& p, DeploymentPos pos)
{
    DeploymentStateCaches caches;
    return GetVersionBitsState(prev, p, pos, caches);
}

TEST(VersionBits, NullParentIsDefined)
{
    EXPECT_EQ(StateAt(nullptr, ParamsOf("main"), DEPLOYMENT_CSV), THRESHOLD_DEFINED);
}

TEST(VersionBits, MainLockInNeedsThresholdOfWindow)
{
    // csv on main: bit 0, window 2016, threshold 1916.
    const ConsensusParams& p = ParamsOf("main");
    const uint32_t started = static_cast<uint32_t>(p.deployments[DEPLOYMENT_CSV].nSignalStartTime) + 100;
    const int32_t signal = VERSIONBITS_TOP_BITS | 1;
    struct Case {
        int signalling;
        ThresholdState afterPeriod;
        ThresholdState afterNext;
    } cases[] = {{1916, THRESHOLD_LOCKED_IN, THRESHOLD_ACTIVE}, {1915, THRESHOLD_STARTED, THRESHOLD_STARTED}, {2016, THRESHOLD_LOCKED_IN, THRESHOLD_ACTIVE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signalling);
        VbChain ch;
        ch.Extend(2016, started, VERSIONBITS_TOP_BITS); // boundary 2015 starts it
        EXPECT_EQ(StateAt(ch.Tip(), p, DEPLOYMENT_CSV), THRESHOLD_STARTED);
        ch.Period(2016, c.signalling, started, signal);
        EXPECT_EQ(StateAt(ch.Tip(), p, DEPLOYMENT_CSV), c.afterPeriod);
        // Locked in becomes active whatever the next period signals.
        ch.Period(2016, 0, started, signal);
        EXPECT_EQ(StateAt(ch.Tip(), p, DEPLOYMENT_CSV), c.afterNext);
    }
}

TEST(VersionBits, OverriddenWindowsOfMainAndTest)
{
    // zom0001 (bit 1): main 4032/3226, test 100/50, regtest the defaults 144/108.
    struct Case {
        const char* network;
        int window;
        int threshold;
    } cases[] = {{"main", 4032, 3226}, {"test", 100, 50}, {"regtest", 144, 108}};
    const int32_t signal = VERSIONBITS_TOP_BITS | 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        const ConsensusParams& p = ParamsOf(c.network);
        const uint32_t t = static_cast<uint32_t>(p.deployments[DEPLOYMENT_ZOM0001].nSignalStartTime) + 100;
        for (int signalling : {c.threshold, c.threshold - 1}) {
            VbChain ch;
            ch.Extend(c.window, t, VERSIONBITS_TOP_BITS);
            ASSERT_EQ(StateAt(ch.Tip(), p, DEPLOYMENT_ZOM0001), THRESHOLD_STARTED);
            // One block short of the period: the state is still that of the period before.
            ch.Period(c.window - 1, signalling, t, signal);
            EXPECT_EQ(StateAt(ch.Tip(), p, DEPLOYMENT_ZOM0001), THRESHOLD_STARTED);
            ch.Extend(1, t, VERSIONBITS_TOP_BITS);
            EXPECT_EQ(StateAt(ch.Tip(), p, DEPLOYMENT_ZOM0001),
                      signalling == c.threshold ? THRESHOLD_LOCKED_IN : THRESHOLD_STARTED);
        }
    }
}

TEST(VersionBits, OnlyTopBits001Signal)
{
    const ConsensusParams& p = ParamsOf("regtest");
    struct Case {
        int32_t version;
        bool counts;
    } cases[] = {{0x20000002, true}, {0x3FFFFFFF, true}, {0x00000002, false}, {0x40000002, false}, {0x60000002, false},
                 {static_cast<int32_t>(0xA0000002u), false}, {0x20000001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        VbChain ch;
        ch.Extend(144, 1000, VERSIONBITS_TOP_BITS);
        ch.Period(144, 144, 1000, c.version);
        EXPECT_EQ(StateAt(ch.Tip(), p, DEPLOYMENT_ZOM0001), c.counts ? THRESHOLD_LOCKED_IN : THRESHOLD_STARTED);
    }
}

TEST(VersionBits, TimeoutWinsOverLockIn)
{
    const ConsensusParams& p = ParamsOf("main");
    const CDeploymentParams& d = p.deployments[DEPLOYMENT_CSV];
    const int32_t signal = VERSIONBITS_TOP_BITS | 1;
    // Full signalling, but the period's boundary has a median time equal to the time-out.
    VbChain ch;
    ch.Extend(2016, static_cast<uint32_t>(d.nSignalStartTime), VERSIONBITS_TOP_BITS);
    ch.Period(2016, 2016, static_cast<uint32_t>(d.nSignalTimeout), signal);
    EXPECT_EQ(StateAt(ch.Tip(), p, DEPLOYMENT_CSV), THRESHOLD_FAILED);
    // One second earlier it locks in.
    VbChain early;
    early.Extend(2016, static_cast<uint32_t>(d.nSignalStartTime), VERSIONBITS_TOP_BITS);
    early.Period(2016, 2016, static_cast<uint32_t>(d.nSignalTimeout - 1), signal);
    EXPECT_EQ(StateAt(early.Tip(), p, DEPLOYMENT_CSV), THRESHOLD_LOCKED_IN);
    // Past the time-out before it ever started: failed straight from defined.
    VbChain late;
    late.Extend(2016, static_cast<uint32_t>(d.nSignalTimeout + 10), signal);
    EXPECT_EQ(StateAt(late.Tip(), p, DEPLOYMENT_CSV), THRESHOLD_FAILED);
    // Before the start time it stays defined.
    VbChain before;
    before.Extend(4032, static_cast<uint32_t>(d.nSignalStartTime - 10000), signal);
    EXPECT_EQ(StateAt(before.Tip(), p, DEPLOYMENT_CSV), THRESHOLD_DEFINED);
}

TEST(VersionBits, SameStateThroughoutAPeriodAndCacheIsShared)
{
    const ConsensusParams& p = ParamsOf("regtest");
    VbChain ch;
    ch.Extend(144, 1000, VERSIONBITS_TOP_BITS);
    ch.Period(144, 120, 1000, VERSIONBITS_TOP_BITS | 1);
    ch.Extend(144, 1000, VERSIONBITS_TOP_BITS);
    DeploymentStateCaches caches;
    // Blocks 288..431 build on parents 287..430, all in the locked-in period.
    for (int prev = 287; prev < 431; prev++)
        ASSERT_EQ(GetVersionBitsState(ch.At(prev), p, DEPLOYMENT_CSV, caches), THRESHOLD_LOCKED_IN) << prev;
    EXPECT_EQ(GetVersionBitsState(ch.At(431), p, DEPLOYMENT_CSV, caches), THRESHOLD_ACTIVE);
    EXPECT_EQ(GetVersionBitsState(ch.At(286), p, DEPLOYMENT_CSV, caches), THRESHOLD_STARTED);
    // Cached per boundary only: null, 143, 287, 431.
    EXPECT_EQ(caches.caches[DEPLOYMENT_CSV].size(), 4u);
    EXPECT_TRUE(caches.caches[DEPLOYMENT_ZOM0001].empty());
    caches.Clear();
    EXPECT_TRUE(caches.caches[DEPLOYMENT_CSV].empty());
}

TEST(VersionBits, OneSummaryCacheServesPeriodsOfEveryLength)
{
    // Main: csv counts periods of 2016 blocks, zom0001 of 4032; block 8063 ends a period of both.
    // zom0001 locks in with 3226 of its 4032 blocks, of which only 1210 fall in the last 2016.
    const ConsensusParams& p = ParamsOf("main");
    const uint32_t t = 1510000000; // both started, neither timed out
    VbChain ch;
    ch.Extend(4032, t, VERSIONBITS_TOP_BITS);
    ch.Period(4032, 3226, t, VERSIONBITS_TOP_BITS | 2);
    DeploymentStateCaches shared;
    EXPECT_EQ(GetVersionBitsState(ch.Tip(), p, DEPLOYMENT_CSV, shared), THRESHOLD_STARTED);
    EXPECT_EQ(GetVersionBitsState(ch.Tip(), p, DEPLOYMENT_ZOM0001, shared), THRESHOLD_LOCKED_IN);
    EXPECT_EQ(StateAt(ch.Tip(), p, DEPLOYMENT_ZOM0001), THRESHOLD_LOCKED_IN);
    // Four periods of 2016 and two of 4032 were read, each once.
    EXPECT_EQ(shared.summaries.Size(), 6u);
    shared.Clear();
    EXPECT_EQ(shared.summaries.Size(), 0u);
}

TEST(VersionBits, Masks)
{
    const ConsensusParams& p = ParamsOf("main");
    EXPECT_EQ(GetVersionBitsMask(p, DEPLOYMENT_ZOM0001), 0x00000002u);
    EXPECT_EQ(GetVersionBitsMask(p, DEPLOYMENT_CSV), 0x00000001u);
    EXPECT_EQ(GetVersionBitsMask(p, DEPLOYMENT_TESTDUMMY), 0x10000000u);
    EXPECT_STREQ(VersionBitsDeploymentInfo[DEPLOYMENT_ZOM0001].name, "zom0001");
    EXPECT_TRUE(VersionBitsDeploymentInfo[DEPLOYMENT_ZOM0001].fCheckMnUpgrade);
    EXPECT_FALSE(VersionBitsDeploymentInfo[DEPLOYMENT_CSV].fCheckMnUpgrade);
}

TEST(VersionBits, WarningCountsOnlyBitsWeDoNotSetOurselves)
{
    const ConsensusParams& p = ParamsOf("regtest");
    VbChain ch;
    ch.Extend(144, 1000, VERSIONBITS_TOP_BITS);
    ch.Period(144, 144, 1000, VERSIONBITS_TOP_BITS | (1 << 5) | (1 << 6));
    // This node itself would set bit 5 on every block, never bit 6.
    const auto ownVersion = [](const CBlockIndex*, const ConsensusParams&) { return VERSIONBITS_TOP_BITS | (1 << 5); };
    DeploymentStateCache c5, c6;
    PeriodSummaries summaries;
    EXPECT_EQ(WarningBitsConditionChecker(5, ownVersion).ComputeState(ch.Tip(), p, c5, summaries), THRESHOLD_STARTED);
    EXPECT_EQ(WarningBitsConditionChecker(6, ownVersion).ComputeState(ch.Tip(), p, c6, summaries), THRESHOLD_LOCKED_IN);
}

} // namespace
