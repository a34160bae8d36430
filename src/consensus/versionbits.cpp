/*
 * Derives the state of signalled rule changes from the block index. States change only between
 * periods, so ComputeState walks back from boundary to boundary until it meets a cached or known
 * state, then replays the periods forward and caches the results. PeriodSummaries supplies the
 * median times and bit counts, shared by checkers that differ in their parameters and in which
 * blocks they count. The caches belong to the caller, and a lookup may write to them.
 */
#include <consensus/versionbits.h>

#include <consensus/chain.h>

#include <vector>

const VBDeploymentInfo VersionBitsDeploymentInfo[MAX_VERSION_BITS_DEPLOYMENTS] = {
    {"testdummy", true, false},
    {"csv", true, false},
    {"zom0001", true, true},
};

const PeriodSummary& PeriodSummaries::Get(const CBlockIndex* boundary, int period)
{
    // The period is part of the key because a checker with another window length counts a
    // different run of blocks under the same boundary.
    const auto key = std::make_pair(period, boundary);
    auto it = m_summaries.find(key);
    if (it != m_summaries.end()) return it->second;
    PeriodSummary summary;
    summary.medianTime = boundary->ComputeMedianTime();
    summary.previous = boundary->GetAncestorAtHeight(boundary->nHeight - period);
    const CBlockIndex* pindex = boundary;
    for (int i = 0; i < period && pindex; i++, pindex = pindex->pprev) {
        if (!IsVersionBitsSignal(pindex->nVersion)) continue;
        const uint32_t bits = static_cast<uint32_t>(pindex->nVersion);
        for (int bit = 0; bit < VERSIONBITS_NUM_BITS; bit++) summary.bitCount[bit] += (bits >> bit) & 1;
    }
    // std::map keeps references valid while other entries are added; ComputeState relies on this
    // when it holds pointers to several summaries.
    return m_summaries.emplace(key, summary).first->second;
}

// With a period of 2016 and pindexPrev at height 5000, 5001 % 2016 = 969 leads back to boundary
// 4031, the last block of the second period.
ThresholdState AbstractThresholdConditionChecker::ComputeState(const CBlockIndex* pindexPrev, const ConsensusParams& params,
                                                               DeploymentStateCache& cache, PeriodSummaries& summaries) const
{
    const int nPeriod = PeriodLength(params);
    const int nThreshold = ThresholdCount(params);
    const int64_t nTimeStart = StartTime(params);
    const int64_t nTimeTimeout = TimeoutTime(params);
    const int nBit = SignalBit(params);

    // Every block of a period maps to the last block of the previous period.
    if (pindexPrev != nullptr)
        pindexPrev = pindexPrev->GetAncestorAtHeight(pindexPrev->nHeight - ((pindexPrev->nHeight + 1) % nPeriod));

    std::vector<std::pair<const CBlockIndex*, const PeriodSummary*>> vToCompute;
    while (cache.count(pindexPrev) == 0) {
        if (pindexPrev == nullptr) {
            cache[pindexPrev] = THRESHOLD_DEFINED;
            break;
        }
        const PeriodSummary& summary = summaries.Get(pindexPrev, nPeriod);
        if (summary.medianTime < nTimeStart) {
            // Every earlier boundary lies before the start as well.
            cache[pindexPrev] = THRESHOLD_DEFINED;
            break;
        }
        vToCompute.emplace_back(pindexPrev, &summary);
        pindexPrev = summary.previous;
    }

    ThresholdState state = cache[pindexPrev];
    // Boundaries were pushed newest first, so taking them from the back replays them in chain
    // order, as a state depends on the one before it.
    while (!vToCompute.empty()) {
        ThresholdState stateNext = state;
        pindexPrev = vToCompute.back().first;
        const PeriodSummary& summary = *vToCompute.back().second;
        vToCompute.pop_back();

        switch (state) {
        case THRESHOLD_DEFINED:
            if (summary.medianTime >= nTimeTimeout) {
                stateNext = THRESHOLD_FAILED;
            } else if (summary.medianTime >= nTimeStart) {
                stateNext = THRESHOLD_STARTED;
            }
            break;
        case THRESHOLD_STARTED: {
            // A time-out wins over a lock-in in the same period.
            if (summary.medianTime >= nTimeTimeout) {
                stateNext = THRESHOLD_FAILED;
                break;
            }
            // The bit count is an upper bound on what Signals accepts. With a threshold of 1900, a
            // count of 1800 leaves the state started without visiting a block; 1950 still needs
            // the walk, since a checker may turn down some of those blocks, as the warning checker
            // does.
            if (nBit >= 0 && nBit < VERSIONBITS_NUM_BITS && summary.bitCount[nBit] < nThreshold) break;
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
            // The locked-in state lasts exactly one period, whatever its blocks signal.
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
    // An override of 0 means none is set, and the network-wide window applies.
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
    // Testing the block's own bit first means ownVersion is called only for blocks that set it.
    if (!IsVersionBitsSignal(pindex->nVersion) || ((pindex->nVersion >> bit) & 1) == 0) return false;
    return ((ownVersion(pindex->pprev, params) >> bit) & 1) == 0;
}

void DeploymentStateCaches::Clear()
{
    // Both kinds of cache use entry pointers as keys, and summaries also hold one in previous, so
    // neither may outlive the index entries.
    for (DeploymentStateCache& c : caches) c.clear();
    summaries.Clear();
}

ThresholdState GetVersionBitsState(const CBlockIndex* pindexPrev, const ConsensusParams& params, DeploymentPos pos,
                                   DeploymentStateCaches& cache)
{
    // Deployments keep separate state caches but share the summaries; the checker is a temporary
    // that holds only pos.
    return VersionBitsConditionChecker(pos).ComputeState(pindexPrev, params, cache.caches[pos], cache.summaries);
}

uint32_t GetVersionBitsMask(const ConsensusParams& params, DeploymentPos pos)
{
    return VersionBitsConditionChecker(pos).Mask(params);
}
