#include <consensus/checkpoints.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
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

double EstimateProgressFromHeaders(int nTipHeight, int64_t nTipTime, int nHeaderHeight, int64_t nNow, int64_t nSpacing)
{
    if (nTipHeight <= 0) return 0.0;
    // A clock behind the tip (or a mocked one) expects nothing more.
    const double fExpectedByTime =
        nSpacing > 0 && nNow > nTipTime ? nTipHeight + static_cast<double>(nNow - nTipTime) / nSpacing : nTipHeight;
    const double fTotal = std::max({static_cast<double>(nHeaderHeight), fExpectedByTime, static_cast<double>(nTipHeight)});
    return nTipHeight / fTotal;
}
