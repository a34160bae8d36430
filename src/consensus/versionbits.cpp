#include <consensus/versionbits.h>

#include <consensus/chain.h>

#include <vector>

const VBDeploymentInfo VersionBitsDeploymentInfo[MAX_VERSION_BITS_DEPLOYMENTS] = {
    {"testdummy", true, false},
    {"csv", true, false},
    {"zom0001", true, true},
};

ThresholdState AbstractThresholdConditionChecker::ComputeState(const CBlockIndex* pindexPrev, const ConsensusParams& params,
                                                               DeploymentStateCache& cache) const
{
    const int nPeriod = PeriodLength(params);
    const int nThreshold = ThresholdCount(params);
    const int64_t nTimeStart = StartTime(params);
    const int64_t nTimeTimeout = TimeoutTime(params);

    // Every block of a period maps to the last block of the previous period.
    if (pindexPrev != nullptr)
        pindexPrev = pindexPrev->GetAncestorAtHeight(pindexPrev->nHeight - ((pindexPrev->nHeight + 1) % nPeriod));

    std::vector<const CBlockIndex*> vToCompute;
    while (cache.count(pindexPrev) == 0) {
        if (pindexPrev == nullptr) {
            cache[pindexPrev] = THRESHOLD_DEFINED;
            break;
        }
        if (pindexPrev->ComputeMedianTime() < nTimeStart) {
            // Every earlier boundary lies before the start as well.
            cache[pindexPrev] = THRESHOLD_DEFINED;
            break;
        }
        vToCompute.push_back(pindexPrev);
        pindexPrev = pindexPrev->GetAncestorAtHeight(pindexPrev->nHeight - nPeriod);
    }

    ThresholdState state = cache[pindexPrev];
    while (!vToCompute.empty()) {
        ThresholdState stateNext = state;
        pindexPrev = vToCompute.back();
        vToCompute.pop_back();

        switch (state) {
        case THRESHOLD_DEFINED:
            if (pindexPrev->ComputeMedianTime() >= nTimeTimeout) {
                stateNext = THRESHOLD_FAILED;
            } else if (pindexPrev->ComputeMedianTime() >= nTimeStart) {
                stateNext = THRESHOLD_STARTED;
            }
            break;
        case THRESHOLD_STARTED: {
            // A time-out wins over a lock-in in the same period.
            if (pindexPrev->ComputeMedianTime() >= nTimeTimeout) {
                stateNext = THRESHOLD_FAILED;
                break;
            }
            const CBlockIndex* pindexCount = pindexPrev;
            int count = 0;
            for (int i = 0; i < nPeriod && pindexCount; i++) {
                if (Signals(pindexCount, params)) count++;
                pindexCount = pindexCount->pprev;
            }
            if (count >= nThreshold) stateNext = THRESHOLD_LOCKED_IN;
            break;
        }
        case THRESHOLD_LOCKED_IN:
            stateNext = THRESHOLD_ACTIVE;
            break;
        case THRESHOLD_FAILED:
        case THRESHOLD_ACTIVE:
            break;
        }
        cache[pindexPrev] = state = stateNext;
    }
    return state;
}

bool VersionBitsConditionChecker::Signals(const CBlockIndex* pindex, const ConsensusParams& params) const
{
    return IsVersionBitsSignal(pindex->nVersion) && (static_cast<uint32_t>(pindex->nVersion) & Mask(params)) != 0;
}

int VersionBitsConditionChecker::PeriodLength(const ConsensusParams& params) const
{
    const int64_t nOverride = params.deployments[id].nWindowOverride;
    return nOverride != 0 ? static_cast<int>(nOverride) : static_cast<int>(params.nRuleChangeWindow);
}

int VersionBitsConditionChecker::ThresholdCount(const ConsensusParams& params) const
{
    const int64_t nOverride = params.deployments[id].nThresholdOverride;
    return nOverride != 0 ? static_cast<int>(nOverride) : static_cast<int>(params.nRuleChangeThreshold);
}

bool WarningBitsConditionChecker::Signals(const CBlockIndex* pindex, const ConsensusParams& params) const
{
    if (!IsVersionBitsSignal(pindex->nVersion) || ((pindex->nVersion >> bit) & 1) == 0) return false;
    return ((ownVersion(pindex->pprev, params) >> bit) & 1) == 0;
}

void DeploymentStateCaches::Clear()
{
    for (DeploymentStateCache& c : caches) c.clear();
}

ThresholdState GetVersionBitsState(const CBlockIndex* pindexPrev, const ConsensusParams& params, DeploymentPos pos,
                                   DeploymentStateCaches& cache)
{
    return VersionBitsConditionChecker(pos).ComputeState(pindexPrev, params, cache.caches[pos]);
}

uint32_t GetVersionBitsMask(const ConsensusParams& params, DeploymentPos pos)
{
    return VersionBitsConditionChecker(pos).Mask(params);
}
