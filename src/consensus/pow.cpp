#include <consensus/pow.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <primitives/uint256.h>
#include <util/logging.h>

#include <consensus/assert.h>
#include <cmath>

static const std::string NETWORK_MAIN = "main";
static const std::string NETWORK_REGTEST = "regtest";

static uint32_t PowLimitCompact(const ConsensusParams& params)
{
    return ArithFromUint256(params.hashPowLimit).ToCompact();
}

RetargetRule SelectRetargetRule(const std::string& strNetwork, int lastHeight)
{
    const int64_t nextHeight = static_cast<int64_t>(lastHeight) + 1;
    if (strNetwork == NETWORK_MAIN || strNetwork == NETWORK_REGTEST) {
        if (lastHeight <= 34138 && lastHeight > 15198) return RetargetRule::KIMOTO_GRAVITY_WELL;
        if (lastHeight <= 15198) return RetargetRule::INTERVAL;
        if (nextHeight < g_nForkHeight) return RetargetRule::DARK_GRAVITY_WAVE;
        if (nextHeight < g_nForkHeight + g_nForkRetargetWindow) return RetargetRule::INTERVAL;
        if (nextHeight < g_nForkHeight + 2 * g_nForkRetargetWindow) return RetargetRule::KIMOTO_GRAVITY_WELL;
        return RetargetRule::DARK_GRAVITY_WAVE;
    }
    return lastHeight <= 3999 ? RetargetRule::INTERVAL : RetargetRule::DARK_GRAVITY_WAVE;
}

uint32_t GetNextWorkRequiredOn(const std::string& strNetwork, const CBlockIndex* pindexLast, int64_t nCandidateTime,
                               const ConsensusParams& params)
{
    CONSENSUS_ASSERT(pindexLast != nullptr);
    switch (SelectRetargetRule(strNetwork, pindexLast->nHeight)) {
    case RetargetRule::INTERVAL:
        return GetNextWorkRequiredByInterval(pindexLast, nCandidateTime, params);
    case RetargetRule::KIMOTO_GRAVITY_WELL:
        return KimotoGravityWell(pindexLast, params);
    case RetargetRule::DARK_GRAVITY_WAVE:
        break;
    }
    return DarkGravityWave(pindexLast, params);
}

uint32_t GetNextWorkRequiredByInterval(const CBlockIndex* pindexLast, int64_t nCandidateTime, const ConsensusParams& params)
{
    const uint32_t nLimit = PowLimitCompact(params);
    if (pindexLast == nullptr) return nLimit;

    const int64_t nInterval = params.RetargetInterval();
    const int64_t nextHeight = static_cast<int64_t>(pindexLast->nHeight) + 1;
    if (nextHeight % nInterval != 0) {
        if (params.fPowAllowMinDifficulty) {
            // A block that took more than twice the spacing may use the easiest target.
            if (nCandidateTime > pindexLast->GetBlockTime() + params.nPowBlockSpacing * 2) return nLimit;
            // Otherwise the last target that was not such a special block applies.
            const CBlockIndex* pindex = pindexLast;
            while (pindex->pprev && pindex->nHeight % nInterval != 0 && pindex->nBits == nLimit) pindex = pindex->pprev;
            return pindex->nBits;
        }
        return pindexLast->nBits;
    }

    const CBlockIndex* pindexFirst = pindexLast->GetAncestorAtHeight(static_cast<int>(nextHeight - nInterval));
    CONSENSUS_ASSERT(pindexFirst);
    return CalculateIntervalTarget(pindexLast, pindexFirst->GetBlockTime(), params);
}

uint32_t CalculateIntervalTarget(const CBlockIndex* pindexLast, int64_t nFirstBlockTime, const ConsensusParams& params)
{
    if (params.fPowNoRetarget) return pindexLast->nBits;

    int64_t nActualTimespan = pindexLast->GetBlockTime() - nFirstBlockTime;
    LogPrintCategory(nullptr, "  nActualTimespan = %d  before bounds\n", nActualTimespan);
    if (nActualTimespan < params.nPowTargetTimespan / 4) nActualTimespan = params.nPowTargetTimespan / 4;
    if (nActualTimespan > params.nPowTargetTimespan * 4) nActualTimespan = params.nPowTargetTimespan * 4;

    const arith_uint256 bnPowLimit = ArithFromUint256(params.hashPowLimit);
    arith_uint256 bnNew;
    bnNew.SetFromCompact(pindexLast->nBits);
    const arith_uint256 bnOld = bnNew;
    bnNew *= static_cast<uint32_t>(nActualTimespan);
    bnNew /= arith_uint256(static_cast<uint64_t>(params.nPowTargetTimespan));
    if (bnNew > bnPowLimit) bnNew = bnPowLimit;

    LogPrintCategory(nullptr, "GetNextWorkRequired RETARGET\n");
    LogPrintCategory(nullptr, "params.nPowTargetTimespan = %d    nActualTimespan = %d\n", params.nPowTargetTimespan,
                     nActualTimespan);
    LogPrintCategory(nullptr, "Before: %08x  %s\n", pindexLast->nBits, bnOld.ToString());
    LogPrintCategory(nullptr, "After:  %08x  %s\n", bnNew.ToCompact(), bnNew.ToString());
    return bnNew.ToCompact();
}

uint32_t DarkGravityWave(const CBlockIndex* pindexLast, const ConsensusParams& params)
{
    // With retargeting off, keep the last target: the average times a measured span would
    // otherwise leave the 256-bit range near an easy limit.
    if (params.fPowNoRetarget && pindexLast) return pindexLast->nBits;

    const arith_uint256 bnPowLimit = ArithFromUint256(params.hashPowLimit);
    const int nPastBlocks = 24;
    if (pindexLast == nullptr || pindexLast->nHeight < nPastBlocks) return bnPowLimit.ToCompact();

    const CBlockIndex* pindex = pindexLast;
    arith_uint256 bnPastTargetAvg;
    for (int k = 1; k <= nPastBlocks; k++) {
        arith_uint256 bnTarget;
        bnTarget.SetFromCompact(pindex->nBits);
        if (k == 1) {
            bnPastTargetAvg = bnTarget;
        } else {
            bnPastTargetAvg = (bnPastTargetAvg * static_cast<uint32_t>(k) + bnTarget) / arith_uint256(k + 1);
        }
        if (k != nPastBlocks) {
            CONSENSUS_ASSERT(pindex->pprev);
            pindex = pindex->pprev;
        }
    }

    int64_t nActualTimespan = pindexLast->GetBlockTime() - pindex->GetBlockTime();
    const int64_t nTargetTimespan = nPastBlocks * params.nPowBlockSpacing;
    if (nActualTimespan < nTargetTimespan / 3) nActualTimespan = nTargetTimespan / 3;
    if (nActualTimespan > nTargetTimespan * 3) nActualTimespan = nTargetTimespan * 3;

    arith_uint256 bnNew = bnPastTargetAvg;
    bnNew *= static_cast<uint32_t>(nActualTimespan);
    bnNew /= arith_uint256(static_cast<uint64_t>(nTargetTimespan));
    if (bnNew > bnPowLimit) bnNew = bnPowLimit;
    return bnNew.ToCompact();
}

uint32_t KimotoGravityWell(const CBlockIndex* pindexLast, const ConsensusParams& params)
{
    if (params.fPowNoRetarget && pindexLast) return pindexLast->nBits;

    const arith_uint256 bnPowLimit = ArithFromUint256(params.hashPowLimit);
    const int64_t nSpacing = params.nPowBlockSpacing;
    const uint64_t nMinBlocks = static_cast<uint64_t>(params.nPowTargetTimespan * 0.025) / nSpacing;
    const uint64_t nMaxBlocks = (params.nPowTargetTimespan * 7) / nSpacing;

    if (pindexLast == nullptr || pindexLast->nHeight == 0 || nMinBlocks > static_cast<uint64_t>(pindexLast->nHeight))
        return bnPowLimit.ToCompact();

    arith_uint256 bnAvg;
    arith_uint256 bnPrev;
    int64_t nActualSeconds = 0;
    int64_t nTargetSeconds = 0;
    const CBlockIndex* pindex = pindexLast;
    for (uint64_t i = 1; pindex && pindex->nHeight > 0; i++) {
        if (nMaxBlocks > 0 && i > nMaxBlocks) break;

        arith_uint256 bnTarget;
        bnTarget.SetFromCompact(pindex->nBits);
        if (i == 1) {
            bnAvg = bnTarget;
        } else if (bnTarget >= bnPrev) {
            bnAvg = (bnTarget - bnPrev) / arith_uint256(i) + bnPrev;
        } else {
            bnAvg = bnPrev - (bnPrev - bnTarget) / arith_uint256(i);
        }
        bnPrev = bnAvg;

        nActualSeconds = pindexLast->GetBlockTime() - pindex->GetBlockTime();
        if (nActualSeconds < 0) nActualSeconds = 0;
        nTargetSeconds = nSpacing * static_cast<int64_t>(i);

        double dRateAdjustmentRatio = 1.0;
        if (nActualSeconds != 0 && nTargetSeconds != 0)
            dRateAdjustmentRatio = static_cast<double>(nTargetSeconds) / static_cast<double>(nActualSeconds);
        const double dEventHorizonDeviation = 1 + (0.7084 * std::pow(static_cast<double>(i) / 28.2, -1.228));
        if (i >= nMinBlocks &&
            (dRateAdjustmentRatio <= 1 / dEventHorizonDeviation || dRateAdjustmentRatio >= dEventHorizonDeviation))
            break;

        if (pindex->pprev == nullptr) break;
        pindex = pindex->pprev;
    }

    arith_uint256 bnNew = bnAvg;
    if (nActualSeconds != 0 && nTargetSeconds != 0) {
        bnNew *= static_cast<uint32_t>(nActualSeconds);
        bnNew /= arith_uint256(static_cast<uint64_t>(nTargetSeconds));
    }
    if (bnNew > bnPowLimit) bnNew = bnPowLimit;
    return bnNew.ToCompact();
}

ProofOfWorkResult TestProofOfWork(const uint256& hash, uint32_t nBits, const ConsensusParams& params)
{
    bool fNegative = false;
    bool fOverflow = false;
    arith_uint256 bnTarget;
    bnTarget.SetFromCompact(nBits, &fNegative, &fOverflow);
    if (fNegative || bnTarget == 0 || fOverflow || bnTarget > ArithFromUint256(params.hashPowLimit))
        return ProofOfWorkResult::BAD_BITS;
    if (ArithFromUint256(hash) > bnTarget) return ProofOfWorkResult::HIGH_HASH;
    return ProofOfWorkResult::VALID;
}

bool CheckProofOfWork(const uint256& hash, uint32_t nBits, const ConsensusParams& params)
{
    switch (TestProofOfWork(hash, nBits, params)) {
    case ProofOfWorkResult::BAD_BITS:
        return LogError("CheckProofOfWork(): nBits below minimum work");
    case ProofOfWorkResult::HIGH_HASH:
        return LogError("CheckProofOfWork(): hash doesn't match nBits");
    case ProofOfWorkResult::VALID:
        break;
    }
    return true;
}

arith_uint256 GetBlockWork(const CBlockIndex& block)
{
    bool fNegative = false;
    bool fOverflow = false;
    arith_uint256 bnTarget;
    bnTarget.SetFromCompact(block.nBits, &fNegative, &fOverflow);
    if (fNegative || fOverflow || bnTarget == 0) return 0;
    // 2^256 / (target + 1) does not fit in 256 bits; this equal form does.
    return (~bnTarget / (bnTarget + 1)) + 1;
}

int64_t GetProofEquivalentTime(const CBlockIndex& to, const CBlockIndex& from, const CBlockIndex& tip,
                               const ConsensusParams& params)
{
    arith_uint256 r;
    int sign = 1;
    if (to.nChainWork > from.nChainWork) {
        r = to.nChainWork - from.nChainWork;
    } else {
        r = from.nChainWork - to.nChainWork;
        sign = -1;
    }
    r = r * arith_uint256(static_cast<uint64_t>(params.nPowBlockSpacing)) / GetBlockWork(tip);
    if (r.Bits() > 63) return sign * INT64_MAX;
    return sign * static_cast<int64_t>(r.Low64());
}

int64_t GetBlockTimeDifference(const CBlockIndex& a, const CBlockIndex& b)
{
    return a.GetBlockTime() - b.GetBlockTime();
}

uint32_t GetNextWorkRequired(const CBlockIndex* pindexLast, const CBlockHead* pblock, const ConsensusParams& params)
{
    return GetNextWorkRequiredOn(Params().NetworkName(), pindexLast, pblock->GetBlockTime(), params);
}
