#ifndef VESK_CONSENSUS_VERSIONBITS_H
#define VESK_CONSENSUS_VERSIONBITS_H

#include <consensus/params.h>

#include <cstdint>
#include <functional>
#include <map>

class CBlockIndex;

/** Versions in 0x20000000..0x3FFFFFFF take part in signalling; also the base of our own versions. */
static constexpr int32_t VERSIONBITS_TOP_BITS = 0x20000000;
static constexpr uint32_t VERSIONBITS_TOP_MASK = 0xE0000000u;
/** Bits 0..28 can carry a deployment. */
static constexpr int VERSIONBITS_NUM_BITS = 29;

/** Numbered as stored and compared by callers. */
enum ThresholdState { THRESHOLD_DEFINED = 0, THRESHOLD_STARTED = 1, THRESHOLD_LOCKED_IN = 2, THRESHOLD_ACTIVE = 3, THRESHOLD_FAILED = 4 };

/** State for the period after each cached boundary entry; a null key stands for before genesis. */
typedef std::map<const CBlockIndex*, ThresholdState> DeploymentStateCache;

struct VBDeploymentInfo {
    const char* name;
    /** Block templates list the rule as forced. */
    bool gbt_force;
    /** While started, our own blocks signal it only behind an upgraded masternode payee. */
    bool fCheckMnUpgrade;
};
extern const VBDeploymentInfo VersionBitsDeploymentInfo[MAX_VERSION_BITS_DEPLOYMENTS];

inline bool IsVersionBitsSignal(int32_t nVersion)
{
    return (static_cast<uint32_t>(nVersion) & VERSIONBITS_TOP_MASK) == static_cast<uint32_t>(VERSIONBITS_TOP_BITS);
}

/** The BIP9 state machine over one condition; callers hold the chain lock around the cache. */
class AbstractThresholdConditionChecker
{
protected:
    virtual bool Signals(const CBlockIndex* pindex, const ConsensusParams& params) const = 0;
    virtual int64_t StartTime(const ConsensusParams& params) const = 0;
    virtual int64_t TimeoutTime(const ConsensusParams& params) const = 0;
    virtual int PeriodLength(const ConsensusParams& params) const = 0;
    virtual int ThresholdCount(const ConsensusParams& params) const = 0;
    // Checkers live on the stack and are never deleted through this class.
    ~AbstractThresholdConditionChecker() = default;

public:
    /** State for the block that builds on pindexPrev (which may be null). */
    ThresholdState ComputeState(const CBlockIndex* pindexPrev, const ConsensusParams& params, DeploymentStateCache& cache) const;
};

class VersionBitsConditionChecker : public AbstractThresholdConditionChecker
{
    const DeploymentPos id;

protected:
    bool Signals(const CBlockIndex* pindex, const ConsensusParams& params) const override;
    int64_t StartTime(const ConsensusParams& params) const override { return params.deployments[id].nSignalStartTime; }
    int64_t TimeoutTime(const ConsensusParams& params) const override { return params.deployments[id].nSignalTimeout; }
    int PeriodLength(const ConsensusParams& params) const override;
    int ThresholdCount(const ConsensusParams& params) const override;

public:
    explicit VersionBitsConditionChecker(DeploymentPos id_) : id(id_) {}
    uint32_t Mask(const ConsensusParams& params) const { return 1u << params.deployments[id].nBit; }
};

/**
 * Counts a bit only when this node would not have set it itself, so the warning fires for
 * rules we do not know. ownVersion gives the version this node builds on an entry.
 */
class WarningBitsConditionChecker : public AbstractThresholdConditionChecker
{
public:
    typedef std::function<int32_t(const CBlockIndex* pindexPrev, const ConsensusParams& params)> OwnVersionFn;

private:
    const int bit;
    OwnVersionFn ownVersion;

protected:
    bool Signals(const CBlockIndex* pindex, const ConsensusParams& params) const override;
    int64_t StartTime(const ConsensusParams&) const override { return 0; }
    int64_t TimeoutTime(const ConsensusParams&) const override { return INT64_MAX; }
    int PeriodLength(const ConsensusParams& params) const override { return static_cast<int>(params.nRuleChangeWindow); }
    int ThresholdCount(const ConsensusParams& params) const override { return static_cast<int>(params.nRuleChangeThreshold); }

public:
    WarningBitsConditionChecker(int bitIn, OwnVersionFn fn) : bit(bitIn), ownVersion(std::move(fn)) {}
};

struct DeploymentStateCaches {
    DeploymentStateCache caches[MAX_VERSION_BITS_DEPLOYMENTS];
    void Clear();
};

ThresholdState GetVersionBitsState(const CBlockIndex* pindexPrev, const ConsensusParams& params, DeploymentPos pos,
                                   DeploymentStateCaches& cache);
uint32_t GetVersionBitsMask(const ConsensusParams& params, DeploymentPos pos);

#endif // VESK_CONSENSUS_VERSIONBITS_H
