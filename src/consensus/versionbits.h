#ifndef VESK_CONSENSUS_VERSIONBITS_H
#define VESK_CONSENSUS_VERSIONBITS_H

#include <consensus/params.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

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

/** What the state machine reads of the period that ends at a boundary entry. */
struct PeriodSummary {
    int64_t medianTime = 0;
    /** The boundary one period earlier; null below the genesis block. */
    const CBlockIndex* previous = nullptr;
    /** Per bit, the period's blocks whose version is a signalling one with that bit set. */
    int bitCount[VERSIONBITS_NUM_BITS] = {};
};

/**
 * Period summaries by period length and boundary entry, made once and shared by every checker:
 * after a start the states are computed afresh over the whole chain, and without them each of
 * the deployments and warning bits walked every block of it again (seconds on a long chain,
 * under the chain lock). Keys are entry pointers, so it is cleared with the state caches.
 */
class PeriodSummaries
{
public:
    const PeriodSummary& Get(const CBlockIndex* boundary, int period);
    void Clear() { m_summaries.clear(); }
    size_t Size() const { return m_summaries.size(); }

private:
    std::map<std::pair<int, const CBlockIndex*>, PeriodSummary> m_summaries;
};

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
    /** A block signals only when its version is a signalling one with this bit set: a period
     *  with fewer such blocks than the threshold cannot lock in, and its blocks are not asked. */
    virtual int SignalBit(const ConsensusParams& params) const = 0;
    // Checkers live on the stack and are never deleted through this class.
    ~AbstractThresholdConditionChecker() = default;

public:
    /** State for the block that builds on pindexPrev (which may be null). */
    ThresholdState ComputeState(const CBlockIndex* pindexPrev, const ConsensusParams& params, DeploymentStateCache& cache,
                                PeriodSummaries& summaries) const;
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
    int SignalBit(const ConsensusParams& params) const override { return params.deployments[id].nBit; }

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
    int SignalBit(const ConsensusParams&) const override { return bit; }

public:
    WarningBitsConditionChecker(int bitIn, OwnVersionFn fn) : bit(bitIn), ownVersion(std::move(fn)) {}
};

struct DeploymentStateCaches {
    DeploymentStateCache caches[MAX_VERSION_BITS_DEPLOYMENTS];
    PeriodSummaries summaries;
    void Clear();
};

ThresholdState GetVersionBitsState(const CBlockIndex* pindexPrev, const ConsensusParams& params, DeploymentPos pos,
                                   DeploymentStateCaches& cache);
uint32_t GetVersionBitsMask(const ConsensusParams& params, DeploymentPos pos);

#endif // VESK_CONSENSUS_VERSIONBITS_H
