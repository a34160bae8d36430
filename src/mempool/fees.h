#ifndef VESK_MEMPOOL_FEES_H
#define VESK_MEMPOOL_FEES_H

#include <primitives/amount.h>
#include <primitives/saltedhasher.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class CAutoFile;
class CDataStream;
class CTxPoolEntry;

/** Confirmation targets the estimator keeps (rows of every table). */
static constexpr unsigned int FEE_ESTIMATE_TARGETS = 25;
static constexpr double FEE_ESTIMATE_DECAY = 0.998;
static constexpr double MIN_SUCCESS_PCT = 0.95;
static constexpr double UNLIKELY_PCT = 0.5;
static constexpr double SUFFICIENT_FEETXS = 1;
static constexpr double SUFFICIENT_PRITXS = 0.2;
static constexpr double MIN_FEE_BOUND = 10;
static constexpr double MAX_FEE_BOUND = 1e7;
static constexpr double INF_FEERATE = 3.7e15;
static constexpr double MIN_PRIORITY_BOUND = 57600000;
static constexpr double MAX_PRIORITY_BOUND = 1e16;
static constexpr double INF_PRIORITY = 3.7e24;
static constexpr double FEE_BUCKET_SPACING = 1.1;
static constexpr double PRIORITY_BUCKET_SPACING = 2;

/** Confirmation statistics of one kind of value (fee rates or priorities), by bucket. */
class CConfirmStats
{
    std::vector<double> bucketBounds;
    std::map<double, unsigned int> boundToBucket;
    std::vector<double> txCountAvg;
    std::vector<int> blockTxCount;
    std::vector<std::vector<double>> confirmedAvg;
    std::vector<std::vector<int>> blockConfirmed;
    std::vector<double> valueSumAvg;
    std::vector<double> blockValueSum;
    std::string kindName;
    double decayFactor = FEE_ESTIMATE_DECAY;
    std::vector<std::vector<int>> unconfirmed;
    std::vector<int> oldUnconfirmed;

    /** The first bucket whose bound is at least v; past the last bound, the last bucket. */
    unsigned int FindBucket(double v) const;

public:
    void Initialize(const std::vector<double>& bounds, unsigned int rows, double decay, const std::string& name);
    unsigned int AddUnconfirmed(unsigned int nBlockHeight, double val);
    void RemoveUnconfirmed(unsigned int nEntryHeight, unsigned int nBestHeight, unsigned int bucket);
    void ResetBlockCounts(unsigned int nBlockHeight);
    void RecordConfirmed(int blocksToConfirm, double val);
    void DecayAverages();
    double FindMedianValue(int confTarget, double sufficientTxVal, double minSuccess, bool requireGreater,
                           unsigned int nBlockHeight) const;
    unsigned int TargetCount() const { return confirmedAvg.size(); }
    unsigned int BucketCount() const { return bucketBounds.size(); }
    const std::vector<double>& Bounds() const { return bucketBounds; }

    void WriteToFile(CDataStream& out) const;
    void ReadFromFile(CAutoFile& filein);

    friend bool operator==(const CConfirmStats& a, const CConfirmStats& b);
};

/**
 * Learns from the pool how long transactions wait for a block, for fee-paying and for
 * priority transactions, and answers the rate or priority that 95% confirmed within a target.
 * No lock of its own: the pool calls it with its lock held.
 */
class CFeeEstimator
{
public:
    struct CTrackedTx {
        CConfirmStats* stats = nullptr;
        unsigned int entryHeight = 0;
        unsigned int bucket = 0;
    };

private:
    CFeePerKb trackFeeFloor;
    double trackPriorityFloor;
    unsigned int bestHeight;
    // Hashed: one entry per pooled transaction, found on every insertion and removal, and only
    // ever looked up by id.
    std::unordered_map<uint256, CTrackedTx, SaltedTxidHasher> trackedTxs;
    CConfirmStats feeRateStats;
    CConfirmStats priorityStats;
    CFeePerKb likelyFee;
    CFeePerKb unlikelyFee;
    double likelyPriority;
    double unlikelyPriority;

    bool IsPrioritySample(const CFeePerKb& rate, CAmount fee, double priority) const;
    bool IsFeeSample(const CFeePerKb& rate, double priority) const;
    void RecordConfirmedEntry(unsigned int nBlockHeight, const CTxPoolEntry& entry);

public:
    explicit CFeeEstimator(const CFeePerKb& minRelayRate);

    void OnTransactionAdded(const CTxPoolEntry& entry, bool fCurrentEstimate);
    void OnTransactionRemoved(const uint256& hash);
    void OnBlockConnected(unsigned int nBlockHeight, const std::vector<CTxPoolEntry>& entries, bool fCurrentEstimate);

    CFeePerKb FeeForTarget(int confTarget) const;
    double PriorityForTarget(int confTarget) const;
    /** poolMinFee: the pool's minimum fee rate for its -maxmempool limit. */
    CFeePerKb SmartFeeForTarget(int confTarget, int* answerFoundAtTarget, const CFeePerKb& poolMinFee) const;
    double SmartPriorityForTarget(int confTarget, int* answerFoundAtTarget, const CFeePerKb& poolMinFee) const;

    void WriteToFile(CDataStream& out) const;
    /** fFeeRatesRead: whether the fee-rate part was read and loaded, also when the rest then throws. */
    void ReadFromFile(CAutoFile& filein, bool& fFeeRatesRead);

    unsigned int BestHeight() const { return bestHeight; }
    size_t TrackedCount() const { return trackedTxs.size(); }
    const CConfirmStats& FeeRateStats() const { return feeRateStats; }
    const CConfirmStats& PriorityStats() const { return priorityStats; }
};

#endif // VESK_MEMPOOL_FEES_H
