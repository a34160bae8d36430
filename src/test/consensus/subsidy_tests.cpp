#include <consensus/subsidy.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <test/fixtures/chain_params.h>

#include <gtest/gtest.h>

namespace {

const ConsensusParams& Main() { return ParamsOf("main"); }

} // namespace

TEST(Subsidy, ProofOfWorkEra)
{
    const struct {
        int32_t bits;
        int32_t prevHeight;
        const char* network;
        CAmount block;      // without the superblock part
        CAmount superblock; // the part alone
    } cases[] = {
        // The fork block, whatever the bits.
        {0x1e0ffff0, g_nForkHeight - 1, "main", g_nForkBlockAmount, g_nForkBlockAmount},
        {0, g_nForkHeight - 1, "test", g_nForkBlockAmount, g_nForkBlockAmount},
        // After the fork the difficulty no longer matters: 5 coins less a fourteenth per cut (three here).
        {0x1b01ffff, g_nForkHeight, "main", 400327990 - 40032799, 40032799},
        {0x1d00ffff, g_nStartVPOSHeight - 2, "main", 310662692, 34518076},
        // Difficulty 1 at the start: 1111 / 4 = 277 coins, before any budget.
        {0x1d00ffff, 100, "test", 27700000000, 0},
        // On main the early difficulty skips the exponent: 65535 / 0xffff = 1 again.
        {0x1b00ffff, 100, "main", 27700000000, 0},
        // Without that exception the exponent raises the difficulty and the floor of 1 coin applies.
        {0x1b00ffff, 4501, "main", 100000000, 0},
        {0x1b00ffff, 100, "test", 100000000, 0},
        // A zero mantissa is an infinite difficulty: each era's floor.
        {0x1d000000, 10000, "main", 2500000000, 0},
        {0x1d000000, 500000, "main", 500000000 - 500000000 / 14 - (500000000 - 500000000 / 14) / 14 -
                                          (500000000 - 500000000 / 14 - (500000000 - 500000000 / 14) / 14) / 10,
         (500000000 - 500000000 / 14 - (500000000 - 500000000 / 14) / 14) / 10},
    };
    for (const auto& c : cases) {
        const ConsensusParams& params = ParamsOf(c.network);
        EXPECT_EQ(CalcBlockSubsidy(c.bits, c.prevHeight, params, false), c.block) << c.network << " " << c.prevHeight;
        EXPECT_EQ(CalcBlockSubsidy(c.bits, c.prevHeight, params, true), c.superblock) << c.network << " " << c.prevHeight;
    }
}

TEST(Subsidy, VposEra)
{
    EXPECT_EQ(CalcVposBlockSubsidy(g_nStartVPOSHeight - 1, Main(), false), 55919285);
    EXPECT_EQ(CalcVposBlockSubsidy(g_nStartVPOSHeight - 1, Main(), true), 6213253);
    // The larger base from the change height on: 345180768 / 5 = 69036153.
    EXPECT_EQ(CalcVposBlockSubsidy(g_nVposSubsidyChangeHeight - 1, Main(), false), 62132538 - 6213253);
    EXPECT_EQ(CalcVposBlockSubsidy(g_nVposSubsidyChangeHeight, Main(), false), 69036153 - 6903615);
    // The first cut of the VPOS era sits at 1,935,901, the old cut height carried over at five times the blocks.
    const CAmount cut = 345180768 - 345180768 / 14;
    EXPECT_EQ(CalcVposBlockSubsidy(1935900, Main(), false), 69036153 - 6903615);
    EXPECT_EQ(CalcVposBlockSubsidy(1935901, Main(), false), cut / 5 - cut / 5 / 10);
    EXPECT_EQ(CalcVposBlockSubsidy(1935901 + 210240 * 5, Main(), true), (cut - cut / 14) / 5 / 10);
    // Far heights end without running out of the loop or below zero.
    EXPECT_GE(CalcVposBlockSubsidy(INT32_MAX, Main(), false), 0);
    EXPECT_GE(CalcBlockSubsidy(0x1d00ffff, INT32_MAX - 1, ParamsOf("regtest"), false), 0);
}

TEST(Subsidy, MasternodeShare)
{
    const CAmount v = 1000000000;
    const int32_t B = 158000, P = 17280;
    const struct {
        int32_t height;
        CAmount share;
    } cases[] = {
        {B, v / 5},
        {B + 1, v / 5 + v / 20},
        {B + P + 1, v / 5 + 2 * (v / 20)},
        {B + 3 * P + 1, v / 5 + 3 * (v / 20) + v / 40},
        {B + 8 * P + 1, v / 5 + 3 * (v / 20) + 5 * (v / 40)}, // no step at B + 8P
        {B + 9 * P + 1, v / 2},
        {g_nStartVPOSHeight, v / 2},
    };
    for (const auto& c : cases) EXPECT_EQ(GetMasternodePaymentAmountForParams(c.height, v, Main()), c.share) << c.height;
    // Above the VPOS start the steps are five times longer: on test (B 4030, P 10) the last step is at 4480.
    EXPECT_EQ(GetMasternodePaymentAmountForParams(4031, v, ParamsOf("test")), v / 5 + v / 20);
}

TEST(Subsidy, IntervalChangeScaling)
{
    EXPECT_EQ(GetBlockSpacingRatioForParams(g_nStartVPOSHeight - 1, Main()), 1);
    EXPECT_EQ(GetBlockSpacingRatioForParams(g_nStartVPOSHeight, Main()), 5);
    EXPECT_EQ(GetMasternodeMinConfirmations(1092810, Main()), 15);
    EXPECT_EQ(GetMasternodeMinConfirmations(1092811, Main()), 75);
    EXPECT_EQ(GetMasternodeMinConfirmations(g_nStartVPOSHeight + 100, Main()), 75);
    const struct {
        int32_t height;
        int cycle;
    } cases[] = {{1092825, 16616}, {1092826, 31936}, {1111976, 31936}, {1111977, 83080}};
    for (const auto& c : cases) EXPECT_EQ(GetSuperblockCycleAtHeightForParams(c.height, Main()), c.cycle) << c.height;
}
