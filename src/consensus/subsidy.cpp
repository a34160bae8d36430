/*
 * Computes what a new block may create, the part set aside for superblocks and the masternode's
 * share. Before the VPOS start a whole-coin base comes from the previous block's height and
 * difficulty; afterwards the base is a fixed amount. Periodic cuts come first, then, in the VPOS
 * era, division by the spacing ratio, and last the superblock split. Integer division drops
 * remainders, so the order of these steps affects the exact amounts.
 */
#include <consensus/subsidy.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/** Early main-network blocks measured their difficulty without the exponent. */
constexpr int32_t MAIN_UNADJUSTED_DIFFICULTY_LAST_HEIGHT = 4500;

bool IsMainNetwork(const ConsensusParams& params)
{
    return params.hashGenesisBlock == Params("main").GetConsensus().hashGenesisBlock;
}

// An exponent step below 29 multiplies by 256: 0x1d00ffff gives 1 and 0x1c00ffff gives 256, while
// without the adjustment both give 1.
double DifficultyOfBits(uint32_t nBits, bool fAdjustExponent)
{
    const uint32_t nMantissa = nBits & 0x00FFFFFF;
    // A zero mantissa stands for an infinite difficulty; each era's floor then applies.
    if (nMantissa == 0) return std::numeric_limits<double>::infinity();
    double d = 65535.0 / double(nMantissa);
    if (!fAdjustExponent) return d;
    int nShift = int(nBits >> 24);
    for (; nShift < 29; nShift++) d *= 256.0;
    for (; nShift > 29; nShift--) d *= 1.0 / 256.0;
    return d;
}

/** x truncated toward zero, then limited to [lo, hi]; safe for any x, infinite and NaN included. */
int64_t TruncatedWithin(double x, int64_t lo, int64_t hi)
{
    // Negated so that NaN, which fails the comparison, returns hi. Together the two tests keep
    // values that the cast could not represent away from it.
    if (!(x < double(hi + 1))) return hi;
    if (!(x >= double(lo))) return lo;
    return std::clamp<int64_t>(static_cast<int64_t>(x), lo, hi);
}

/** Takes a fourteenth off for every cut height from first, by step, up to nPrevHeight. */
CAmount ApplyCuts(CAmount s, int64_t first, int64_t step, int64_t nPrevHeight)
{
    if (step <= 0) return s;
    for (int64_t k = first; k <= nPrevHeight; k += step) {
        // Cuts compound on what is left: 1400 becomes 1300, then 1300 / 14 = 92 makes it 1208.
        const CAmount cut = s / 14;
        if (cut == 0) break; // nothing left to take
        s -= cut;
    }
    return s;
}

CAmount SplitSuperblockPart(CAmount s, int32_t nPrevHeight, const ConsensusParams& params, bool fSuperblockPartOnly)
{
    // The other part is the remainder, so no unit is lost: 105 splits into 10 and 95.
    const CAmount p = nPrevHeight > params.nBudgetPaymentsStartHeight ? s / 10 : 0;
    return fSuperblockPartOnly ? p : s - p;
}

} // namespace

CAmount CalcBlockSubsidy(int32_t nPrevBits, int32_t nPrevHeight, const ConsensusParams& params, bool fSuperblockPartOnly)
{
    const int64_t h = nPrevHeight;
    if (h + 1 == g_nForkHeight) return g_nForkBlockAmount;

    const bool fUnadjusted = IsMainNetwork(params) && h <= MAIN_UNADJUSTED_DIFFICULTY_LAST_HEIGHT;
    const double d = DifficultyOfBits(static_cast<uint32_t>(nPrevBits), !fUnadjusted);

    int64_t c;
    if (h < 5465) {
        const double x = 1111.0 / ((d + 1) * (d + 1));
        // x <= 0 after truncation means below 1.
        c = x < 1.0 ? 1 : TruncatedWithin(x, 1, 500);
    } else if (h < 17000 || (d <= 75 && h < 24000)) {
        const double q = (d + 51) / 6;
        c = TruncatedWithin(11111.0 / (q * q), 25, 500);
    } else if (h >= g_nForkHeight) {
        c = 5;
    } else {
        // A difficulty of 100 gives q = 300 and 2222222 / 90000 = 24.69, hence 24 coins.
        const double q = (d + 2600) / 9;
        c = TruncatedWithin(2222222.0 / (q * q), 5, 25);
    }

    CAmount s = c * ZELLS_PER_COIN;
    s = ApplyCuts(s, params.nSubsidyDeclineInterval, params.nSubsidyDeclineInterval, h);
    return SplitSuperblockPart(s, nPrevHeight, params, fSuperblockPartOnly);
}

CAmount CalcVposBlockSubsidy(int32_t nPrevHeight, const ConsensusParams& params, bool fSuperblockPartOnly)
{
    CAmount b = nPrevHeight < g_nVposSubsidyChangeHeight ? g_nVposBaseSubsidyEarly : g_nVposBaseSubsidy;
    const int64_t r = params.BlockSpacingRatio();
    // Old-length blocks between the VPOS start and the anchor become r times as many: 1000 of them
    // at ratio 4 put the first cut 4000 blocks after the start.
    const int64_t k0 = g_nStartVPOSHeight + int64_t(g_nVposCutAnchorHeight - g_nStartVPOSHeight) * r;
    b = ApplyCuts(b, k0, int64_t(params.nSubsidyDeclineInterval) * r, nPrevHeight);
    // The base covers one old-length interval, which r blocks now share: 345180768 at ratio 5 is
    // 69036153 per block.
    const CAmount s = r > 0 ? b / r : b;
    return SplitSuperblockPart(s, nPrevHeight, params, fSuperblockPartOnly);
}

CAmount GetMasternodePaymentAmountForParams(int32_t nHeight, CAmount v, const ConsensusParams& params)
{
    const int64_t h = nHeight;
    const int64_t B = params.nMnPaymentsIncreaseHeight;
    const int64_t P = int64_t(params.nMnPaymentsIncreasePeriod) * GetBlockSpacingRatioForParams(nHeight, params);
    // The steps are shares of v, not of ret: for v = 1000, 200 grows by three steps of 50 to 350
    // and by six of 25 to 500.
    CAmount ret = v / 5;
    if (h > B) ret += v / 20;
    if (h > B + P) ret += v / 20;
    if (h > B + 2 * P) ret += v / 20;
    // The steps run in fortieths from here; there never was one at B + 8P.
    for (int64_t k : {3, 4, 5, 6, 7, 9}) {
        if (h > B + k * P) ret += v / 40;
    }
    return ret;
}

CAmount GetMasternodePaymentAmount(int32_t nHeight, CAmount nBlockValue)
{
    return GetMasternodePaymentAmountForParams(nHeight, nBlockValue, Params().GetConsensus());
}

int64_t GetBlockSpacingRatio() { return Params().GetConsensus().BlockSpacingRatio(); }

int64_t GetBlockSpacingRatioForParams(int32_t nHeight, const ConsensusParams& params)
{
    return nHeight < g_nStartVPOSHeight ? 1 : params.BlockSpacingRatio();
}

int64_t GetBlockSpacingRatioAtHeight(int32_t nHeight)
{
    return GetBlockSpacingRatioForParams(nHeight, Params().GetConsensus());
}

int GetMasternodeMinConfirmations(int32_t nHeight, const ConsensusParams& params)
{
    const int64_t c = params.nMnMinConfirmations;
    // Scaling starts c blocks early, as soon as the confirmations would reach into the VPOS era:
    // with c = 15, from 15 blocks before the start.
    if (nHeight >= g_nStartVPOSHeight || nHeight + c >= g_nStartVPOSHeight) return static_cast<int>(c * params.BlockSpacingRatio());
    return static_cast<int>(c);
}

int GetSuperblockCycleAtHeightForParams(int32_t nHeight, const ConsensusParams& params)
{
    const int64_t r = params.BlockSpacingRatio();
    const int64_t C = params.nSuperblockCycleBlocks;
    // Counts new-length blocks from the VPOS start to the next superblock: 1000 old ones at ratio
    // 4 make 4000. Up to and including that height the result is the distance from the last old
    // superblock to it; beyond it, C * r.
    const int64_t s = std::max<int64_t>(0, g_nNextSuperblockOldCycle - g_nStartVPOSHeight) * r;
    if (nHeight > g_nStartVPOSHeight + s) return static_cast<int>(C * r);
    if (nHeight < g_nStartVPOSHeight) return static_cast<int>(C);
    // The first superblock after the change falls where the old cycle would have placed it.
    return static_cast<int>(s + (g_nStartVPOSHeight - g_nLastSuperblockBeforeVpos));
}

int GetSuperblockCycleAtHeight(int32_t nHeight) { return GetSuperblockCycleAtHeightForParams(nHeight, Params().GetConsensus()); }
