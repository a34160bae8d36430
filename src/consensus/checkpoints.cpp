#include <consensus/checkpoints.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/params.h>
#include <util/time.h>

#include <algorithm>
#include <cstdint>

double EstimateVerificationProgress(const CCheckpointTable& data, const CBlockIndex* pindex, bool fSigchecks)
{
    if (pindex == nullptr) return 0.0;
    const int64_t nNow = GetClockSeconds();
    const double fSigcheckVerificationFactor = fSigchecks ? 5.0 : 1.0;
    double fWorkBefore;
    double fWorkAfter;
    // A clock behind the block times would count days backwards and push the share past 1.
    auto daysSince = [nNow](int64_t nTime) { return nNow > nTime ? (nNow - nTime) / 86400.0 : 0.0; };
    // Work is 1 per transaction up to the last checkpoint and the factor per transaction after it.
    if (static_cast<int64_t>(pindex->nChainTx) <= data.nTxAtLastCheckpoint) {
        const double fCheap = pindex->nChainTx;
        const double fExpensive = data.nTxAtLastCheckpoint - static_cast<int64_t>(pindex->nChainTx);
        fWorkBefore = fCheap;
        fWorkAfter = fExpensive + daysSince(data.nLastCheckpointTime) * data.dTxPerDay * fSigcheckVerificationFactor;
    } else {
        const double fCheap = data.nTxAtLastCheckpoint;
        const double fExpensive = static_cast<double>(pindex->nChainTx) - data.nTxAtLastCheckpoint;
        fWorkBefore = fCheap + fExpensive * fSigcheckVerificationFactor;
        fWorkAfter = daysSince(pindex->GetBlockTime()) * data.dTxPerDay * fSigcheckVerificationFactor;
    }
    // Nothing done and nothing expected (a header without data on a network without history).
    if (fWorkBefore + fWorkAfter <= 0.0) return 0.0;
    return fWorkBefore / (fWorkBefore + fWorkAfter);
}

BlockSpacing BlockSpacingOf(const ConsensusParams& params)
{
    return BlockSpacing{params.nPowBlockSpacing, params.nVposBlockSpacing, g_nStartVPOSHeight};
}

double ExpectedBlocksSince(int nTipHeight, int64_t nSeconds, const BlockSpacing& spacing)
{
    if (nSeconds <= 0 || spacing.nBefore <= 0 || spacing.nAfter <= 0) return 0.0;
    // Each height comes at its own spacing: the old one up to the change, the new one from it on.
    const int64_t nOldHeights = std::max<int64_t>(0, int64_t(spacing.nChangeHeight) - 1 - nTipHeight);
    const double fOldSeconds = static_cast<double>(nOldHeights) * spacing.nBefore;
    if (nSeconds <= fOldSeconds) return static_cast<double>(nSeconds) / spacing.nBefore;
    return nOldHeights + (nSeconds - fOldSeconds) / spacing.nAfter;
}

double EstimateProgressFromHeaders(int nTipHeight, int64_t nTipTime, int nHeaderHeight, int64_t nNow,
                                   const BlockSpacing& spacing)
{
    if (nTipHeight <= 0) return 0.0;
    // A clock behind the tip (or a mocked one) expects nothing more.
    const double fExpectedByTime = nTipHeight + ExpectedBlocksSince(nTipHeight, nNow - nTipTime, spacing);
    const double fTotal = std::max({static_cast<double>(nHeaderHeight), fExpectedByTime, static_cast<double>(nTipHeight)});
    return nTipHeight / fTotal;
}
