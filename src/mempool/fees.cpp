/*
 * Keeps decaying per-bucket statistics of how many blocks pool transactions wait, and derives
 * fee-rate and priority estimates from them. The estimator sorts an entry into one of two tables,
 * counts it as waiting until it is removed, and on a new block records the confirmed entries and
 * ages the averages. Both tables are driven by the estimator's best height, which selects rows in
 * their circular waiting counts. Within a block the order matters: cut-offs, reset, recording,
 * decay. Averages, bounds and best height go to the file, while waiting counts and cut-offs do
 * not.
 */
#include <mempool/fees.h>

#include <mempool/poolentry.h>
#include <primitives/serialize.h>
#include <primitives/streams.h>
#include <util/logging.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {
const char* const LOG_ESTIMATE = "estimatefee";

/** Rows needed by the dynamic cut-offs, which read the rows of targets 2 and 10. */
constexpr unsigned int MIN_STORED_TARGETS = 10;
constexpr unsigned int MAX_STORED_TARGETS = 1008;
} // namespace

// Bounds must be in rising order, because the median scan treats bucket order as value order. Row
// t - 1 of confirmedAvg and blockConfirmed belongs to target t, whereas a row of unconfirmed
// belongs to an entry height modulo the row count.
void CConfirmStats::Initialize(const std::vector<double>& bounds, unsigned int rows, double decay, const std::string& name)
{
    decayFactor = decay;
    kindName = name;
    bucketBounds.clear();
    boundToBucket.clear();
    for (unsigned int i = 0; i < bounds.size(); i++) {
        bucketBounds.push_back(bounds[i]);
        boundToBucket[bounds[i]] = i;
    }
    const size_t n = bucketBounds.size();
    confirmedAvg.assign(rows, std::vector<double>(n, 0));
    blockConfirmed.assign(rows, std::vector<int>(n, 0));
    unconfirmed.assign(rows, std::vector<int>(n, 0));
    oldUnconfirmed.assign(n, 0);
    blockTxCount.assign(n, 0);
    txCountAvg.assign(n, 0);
    blockValueSum.assign(n, 0);
    valueSumAvg.assign(n, 0);
}

unsigned int CConfirmStats::FindBucket(double v) const
{
    // A bound is the inclusive upper limit of its bucket: with bounds 10, 11 and 12.1, both 10.5
    // and 11 land in bucket 1, and everything up to 10 in bucket 0.
    const auto it = boundToBucket.lower_bound(v);
    // A value beyond the last bound (a huge rate, or bounds from a file) counts in the last bucket.
    if (it == boundToBucket.end()) return bucketBounds.size() - 1;
    return it->second;
}

// The caller has to keep the returned bucket and the height, since RemoveUnconfirmed needs both to
// decrement the same cell.
unsigned int CConfirmStats::AddUnconfirmed(unsigned int nBlockHeight, double val)
{
    const unsigned int bucket = FindBucket(val);
    unconfirmed[nBlockHeight % unconfirmed.size()][bucket]++;
    LogPrintCategory(LOG_ESTIMATE, "adding to %s", kindName);
    return bucket;
}

void CConfirmStats::RemoveUnconfirmed(unsigned int nEntryHeight, unsigned int nBestHeight, unsigned int bucket)
{
    // Before any block has been seen the best height is 0 and says nothing about age, so the entry
    // is taken as new.
    int blocksAgo = nBestHeight == 0 ? 0 : int(nBestHeight - nEntryHeight);
    if (blocksAgo < 0) {
        LogPrintCategory(LOG_ESTIMATE, "Blockpolicy error, blocks ago is negative for mempool tx\n");
        return;
    }
    // Entries this old were folded into oldUnconfirmed by ResetBlockCounts. With 25 rows, an entry
    // of height 100 sits in row 0 until block 125 reuses that row; from then on 125 - 100 = 25
    // selects the old counter.
    if (blocksAgo >= int(unconfirmed.size())) {
        if (oldUnconfirmed[bucket] > 0) {
            oldUnconfirmed[bucket]--;
        } else {
            LogPrintCategory(LOG_ESTIMATE, "Blockpolicy error, mempool tx removed from >25 blocks,bucketIndex=%u already\n", bucket);
        }
    } else {
        const unsigned int row = nEntryHeight % unconfirmed.size();
        if (unconfirmed[row][bucket] > 0) {
            unconfirmed[row][bucket]--;
        } else {
            LogPrintCategory(LOG_ESTIMATE, "Blockpolicy error, mempool tx removed from blockIndex=%u,bucketIndex=%u already\n", row,
                             bucket);
        }
    }
}

// Prepares the tables for one block. It has to run before that block's RecordConfirmed calls,
// whose counts it would otherwise wipe.
void CConfirmStats::ResetBlockCounts(unsigned int nBlockHeight)
{
    const unsigned int r = nBlockHeight % unconfirmed.size();
    for (unsigned int j = 0; j < bucketBounds.size(); j++) {
        // The row is about to be reused for entries of the new height, so what still waits there
        // moves to the ageless counter instead of being lost or mixed with newer entries.
        oldUnconfirmed[j] += unconfirmed[r][j];
        unconfirmed[r][j] = 0;
        for (auto& row : blockConfirmed) row[j] = 0;
        blockTxCount[j] = 0;
        blockValueSum[j] = 0;
    }
}

void CConfirmStats::RecordConfirmed(int blocksToConfirm, double val)
{
    // Target 0 has no row: the index t - 1 below would fall before the table.
    if (blocksToConfirm < 1) return;
    const unsigned int bucket = FindBucket(val);
    // Rows are cumulative: confirming in 3 blocks also meets targets 4, 5 and so on, so rows 2 to
    // the last go up. A wait longer than the last target raises no row but still counts in
    // blockTxCount, which lowers the success share.
    for (size_t t = blocksToConfirm; t <= blockConfirmed.size(); t++) blockConfirmed[t - 1][bucket]++;
    blockTxCount[bucket]++;
    blockValueSum[bucket] += val;
}

// Folds the current block into the averages; call it once per block, after the recording. With a
// decay of 0.998, a steady one transaction per block approaches 1 / (1 - 0.998) = 500, not 1.
void CConfirmStats::DecayAverages()
{
    for (unsigned int j = 0; j < bucketBounds.size(); j++) {
        for (unsigned int t = 0; t < confirmedAvg.size(); t++) confirmedAvg[t][j] = confirmedAvg[t][j] * decayFactor + blockConfirmed[t][j];
        valueSumAvg[j] = valueSumAvg[j] * decayFactor + blockValueSum[j];
        txCountAvg[j] = txCountAvg[j] * decayFactor + blockTxCount[j];
    }
}

// Scans from the highest bucket down (requireGreater) or from the lowest up, merging neighbours
// until a group holds enough transactions, and remembers the last group that met the success
// condition. Returns the average value in that group's median bucket, or -1 when no group
// qualified. confTarget must lie between 1 and the row count.
double CConfirmStats::FindMedianValue(int confTarget, double sufficientTxVal, double minSuccess, bool requireGreater,
                                      unsigned int nBlockHeight) const
{
    double nConf = 0;
    double totalNum = 0;
    int extraNum = 0;
    const unsigned int maxbucketindex = bucketBounds.size() - 1;
    const int startbucket = requireGreater ? maxbucketindex : 0;
    const int step = requireGreater ? -1 : 1;
    unsigned int curNearBucket = startbucket, bestNearBucket = startbucket;
    unsigned int curFarBucket = startbucket, bestFarBucket = startbucket;
    bool foundAnswer = false;
    const unsigned int rows = confirmedAvg.size();
    // Turns a per-block amount into the level its decayed sum settles at: with a decay of 0.998, 1
    // per block needs a total of 500 and 0.2 needs 100.
    const double sufficient = sufficientTxVal / (1 - decayFactor);

    for (int bucket = startbucket; bucket >= 0 && bucket <= int(maxbucketindex); bucket += step) {
        curFarBucket = bucket;
        nConf += confirmedAvg[confTarget - 1][bucket];
        totalNum += txCountAvg[bucket];
        // Entries that have already waited confTarget blocks or more count as failures so far. For
        // target 2 at height 100 with 25 rows these are heights 98 down to 76; an entry of height
        // 99 could still make it and is left out.
        for (unsigned int confct = confTarget; confct < rows; confct++) {
            extraNum += unconfirmed[(nBlockHeight - confct) % rows][bucket];
        }
        extraNum += oldUnconfirmed[bucket];
        // Waiting entries do not help to reach this threshold; they only enlarge the denominator
        // below. A group that is still too small keeps its sums and takes in the next bucket.
        if (totalNum >= sufficient) {
            const double curPct = nConf / (totalNum + extraNum);
            // The first failing group ends the scan, so a passing group beyond it is not
            // considered. Its sums stay set for the log line, which therefore describes the group
            // where the scan stopped, not the chosen range.
            if (requireGreater && curPct < minSuccess) break;
            if (!requireGreater && curPct > minSuccess) break;
            foundAnswer = true;
            nConf = 0;
            totalNum = 0;
            extraNum = 0;
            bestNearBucket = curNearBucket;
            bestFarBucket = curFarBucket;
            // The next group starts one bucket further. Past the last bucket this value is out of
            // range, but the loop then ends before it is read.
            curNearBucket = bucket + step;
        }
    }

    double median = -1;
    double txSum = 0;
    // The near bucket is the higher one in a downward scan and the lower one in an upward scan, so
    // the range is put in order first.
    const unsigned int minBucket = std::min(bestNearBucket, bestFarBucket);
    const unsigned int maxBucket = std::max(bestNearBucket, bestFarBucket);
    for (unsigned int j = minBucket; j <= maxBucket; j++) txSum += txCountAvg[j];
    if (foundAnswer && txSum != 0) {
        // Finds the bucket holding the middle transaction. Counts 300, 400 and 100 give a half of
        // 400; the first bucket leaves 100, which the second covers, so its average value is the
        // answer.
        txSum = txSum / 2;
        for (unsigned int j = minBucket; j <= maxBucket; j++) {
            if (txCountAvg[j] < txSum) {
                txSum -= txCountAvg[j];
            } else {
                median = valueSumAvg[j] / txCountAvg[j];
                break;
            }
        }
    }
    if (IsLogCategoryEnabled(LOG_ESTIMATE)) {
        const char* cmp = requireGreater ? ">" : "<";
        WriteDebugLog(FormatToString(
            "%3d: For conf success %s %4.2f need %s %s: %12.5g from buckets %8g - %8g  Cur Bucket stats %6.2f%%  %8.1f/(%.1f+%d mempool)\n",
            confTarget, cmp, minSuccess, kindName, cmp, median, bucketBounds[minBucket], bucketBounds[maxBucket],
            100 * nConf / (totalNum + extraNum), nConf, totalNum, extraNum));
    }
    return median;
}

// The field order is the file format and has to match ReadFromFile. Counts of the current block
// and of waiting entries are left out.
void CConfirmStats::WriteToFile(CDataStream& out) const
{
    out << decayFactor << bucketBounds << valueSumAvg << txCountAvg << confirmedAvg;
}

// Reads into locals and assigns only after all checks have passed, so an exception leaves the
// present statistics as they were.
void CConfirmStats::ReadFromFile(CAutoFile& filein)
{
    double fileDecay;
    std::vector<double> fileBounds, fileValueSum, fileTxCount;
    std::vector<std::vector<double>> fileConfirmed;
    filein >> fileDecay;
    // A decay of 1 would make the divisor 1 - decayFactor in FindMedianValue zero.
    if (fileDecay <= 0 || fileDecay >= 1)
        throw std::runtime_error("Corrupt estimates file. Decay must be between 0 and 1 (non-inclusive)");
    filein >> fileBounds;
    const size_t n = fileBounds.size();
    if (n <= 1 || n > 1000) throw std::runtime_error("Corrupt estimates file. Must have between 2 and 1000 fee/pri buckets");
    filein >> fileValueSum;
    if (fileValueSum.size() != n) throw std::runtime_error("Corrupt estimates file. Mismatch in fee/pri average bucket count");
    filein >> fileTxCount;
    if (fileTxCount.size() != n) throw std::runtime_error("Corrupt estimates file. Mismatch in tx count bucket count");
    filein >> fileConfirmed;
    const size_t m = fileConfirmed.size();
    if (m < 1 || m > MAX_STORED_TARGETS)
        throw std::runtime_error("Corrupt estimates file.  Must maintain estimates for between 1 and 1008 (one week) confirms");
    // The dynamic cut-offs read the rows of targets 2 and 10: fewer rows cannot be used.
    if (m < MIN_STORED_TARGETS) throw std::runtime_error("Corrupt estimates file. Must maintain estimates for at least 10 confirms");
    // The scans index each row by bucket number without a check, so a short row has to be refused
    // here.
    for (const auto& row : fileConfirmed) {
        if (row.size() != n) throw std::runtime_error("Corrupt estimates file. Mismatch in fee/pri conf average bucket count");
    }

    decayFactor = fileDecay;
    bucketBounds = fileBounds;
    valueSumAvg = fileValueSum;
    confirmedAvg = fileConfirmed;
    txCountAvg = fileTxCount;
    boundToBucket.clear();
    // The per-block and waiting tables must take the shape of the loaded averages, since
    // DecayAverages and FindMedianValue walk them with the same indexes.
    blockConfirmed.resize(m);
    unconfirmed.resize(m);
    for (unsigned int i = 0; i < m; i++) {
        blockConfirmed[i].resize(n);
        unconfirmed[i].resize(n);
    }
    blockTxCount.resize(n);
    blockValueSum.resize(n);
    oldUnconfirmed.resize(n);
    for (unsigned int i = 0; i < n; i++) boundToBucket[bucketBounds[i]] = i;
    LogPrintCategory(LOG_ESTIMATE, "Reading estimates: %u %s buckets counting confirms up to %u blocks\n", n, kindName, m);
}

// Compares just the fields that WriteToFile stores; the name, the waiting entries and the current
// block's counts play no part.
bool operator==(const CConfirmStats& a, const CConfirmStats& b)
{
    // Bit-for-bit: the file stores raw images, so equality of the doubles' bytes is what a round trip keeps.
    const auto same = [](const std::vector<double>& x, const std::vector<double>& y) {
        return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
    };
    if (std::memcmp(&a.decayFactor, &b.decayFactor, sizeof(double)) != 0) return false;
    if (!same(a.bucketBounds, b.bucketBounds) || !same(a.valueSumAvg, b.valueSumAvg) || !same(a.txCountAvg, b.txCountAvg)) return false;
    if (a.confirmedAvg.size() != b.confirmedAvg.size()) return false;
    for (size_t i = 0; i < a.confirmedAvg.size(); i++) {
        if (!same(a.confirmedAvg[i], b.confirmedAvg[i])) return false;
    }
    return true;
}

// ---- The estimator -------------------------------------------------------------------------

CFeeEstimator::CFeeEstimator(const CFeePerKb& minRelayRate)
    : trackFeeFloor(std::max<CAmount>(minRelayRate.GetFeePerKb(), CAmount(MIN_FEE_BOUND))), trackPriorityFloor(MIN_PRIORITY_BOUND),
      bestHeight(0), likelyFee(CAmount(INF_FEERATE)), unlikelyFee(0), likelyPriority(INF_PRIORITY), unlikelyPriority(0)
{
    std::vector<double> feeBounds;
    // Bounds grow by a tenth each step, such as 10, 11, 12.1, up to MAX_FEE_BOUND. The bound added
    // after the loop catches higher rates and ensures at least one bucket even when the floor lies
    // above that maximum.
    for (double b = double(trackFeeFloor.GetFeePerKb()); b <= MAX_FEE_BOUND; b *= FEE_BUCKET_SPACING) feeBounds.push_back(b);
    feeBounds.push_back(INF_FEERATE);
    feeRateStats.Initialize(feeBounds, FEE_ESTIMATE_TARGETS, FEE_ESTIMATE_DECAY, "FeeRate");

    std::vector<double> priBounds;
    for (double b = MIN_PRIORITY_BOUND; b <= MAX_PRIORITY_BOUND; b *= PRIORITY_BUCKET_SPACING) priBounds.push_back(b);
    priBounds.push_back(INF_PRIORITY);
    priorityStats.Initialize(priBounds, FEE_ESTIMATE_TARGETS, FEE_ESTIMATE_DECAY, "Priority");
}

// A sample counts for priority when its fee cannot explain its confirmation: no fee, a rate below
// the floor with enough priority, or a rate known to be slow with a priority known to be fast.
// With the starting cut-offs of 0 and INF_PRIORITY the last case does not apply to ordinary
// values.
bool CFeeEstimator::IsPrioritySample(const CFeePerKb& rate, CAmount fee, double priority) const
{
    return fee == 0 || (rate < trackFeeFloor && priority >= trackPriorityFloor) ||
           (rate < unlikelyFee && priority > likelyPriority);
}

// The mirror case, where priority cannot explain the confirmation. A transaction with both a good
// rate and a good priority fits neither test and is not sampled, as it would blur both tables.
bool CFeeEstimator::IsFeeSample(const CFeePerKb& rate, double priority) const
{
    return (priority < trackPriorityFloor && !(rate < trackFeeFloor)) || (priority < unlikelyPriority && likelyFee < rate);
}

void CFeeEstimator::OnTransactionAdded(const CTxPoolEntry& entry, bool fCurrentEstimate)
{
    const unsigned int txHeight = entry.GetHeight();
    const uint256& hash = entry.GetTxid();
    // Creates the record even if the entry is then not counted, so that OnTransactionRemoved finds
    // it. Null stats mark a record without a waiting count.
    CTrackedTx& tracked = trackedTxs[hash];
    if (tracked.stats != nullptr) {
        LogPrintCategory(LOG_ESTIMATE, "Blockpolicy error mempool tx %s already being tracked\n", hash.ToString());
        return;
    }
    // An entry with in-pool parents depends on their confirmation too, so its wait says little
    // about its own fee.
    if (txHeight < bestHeight || !fCurrentEstimate || !entry.HasNoPoolInputs()) return;

    const CFeePerKb rate(entry.GetFee(), size_t(entry.GetTxSize()));
    const double priority = entry.GetPriorityAtHeight(txHeight);
    tracked.entryHeight = txHeight;
    LogPrintCategory(LOG_ESTIMATE, "Blockpolicy mempool tx %s ", hash.ToString().substr(0, 10));
    if (IsPrioritySample(rate, entry.GetFee(), priority)) {
        // Points into this estimator's own member, so a copied estimator would hold records that
        // refer to the source's tables.
        tracked.stats = &priorityStats;
        tracked.bucket = priorityStats.AddUnconfirmed(txHeight, priority);
    } else if (IsFeeSample(rate, priority)) {
        tracked.stats = &feeRateStats;
        tracked.bucket = feeRateStats.AddUnconfirmed(txHeight, double(rate.GetFeePerKb()));
    } else {
        LogPrintCategory(LOG_ESTIMATE, "not adding");
    }
    LogPrintCategory(LOG_ESTIMATE, "\n");
}

// Takes back the waiting count made on entry, if there was one. Leaving the pool is not recorded
// as a success or a failure; confirmations reach the averages through OnBlockConnected.
void CFeeEstimator::OnTransactionRemoved(const uint256& hash)
{
    const auto it = trackedTxs.find(hash);
    if (it == trackedTxs.end()) {
        LogPrintCategory(LOG_ESTIMATE, "Blockpolicy error mempool tx %s not found for removeTx\n", hash.ToString());
        return;
    }
    if (it->second.stats) it->second.stats->RemoveUnconfirmed(it->second.entryHeight, bestHeight, it->second.bucket);
    trackedTxs.erase(it);
}

void CFeeEstimator::RecordConfirmedEntry(unsigned int nBlockHeight, const CTxPoolEntry& entry)
{
    if (!entry.HasNoPoolInputs()) return;
    // An entry accepted at height 100 and mined in block 101 took 1 block, the smallest wait that
    // has a row.
    const int blocksToConfirm = int(nBlockHeight - entry.GetHeight());
    if (blocksToConfirm <= 0) {
        LogPrintCategory(LOG_ESTIMATE, "Blockpolicy error Transaction had negative blocksToConfirm\n");
        return;
    }
    const CFeePerKb rate(entry.GetFee(), size_t(entry.GetTxSize()));
    // Priority is taken at the confirming height, so it may have grown since entry. The sample can
    // thus fall in another bucket or table than the one it waited in.
    const double priority = entry.GetPriorityAtHeight(nBlockHeight);
    if (IsPrioritySample(rate, entry.GetFee(), priority)) {
        priorityStats.RecordConfirmed(blocksToConfirm, priority);
    } else if (IsFeeSample(rate, priority)) {
        feeRateStats.RecordConfirmed(blocksToConfirm, double(rate.GetFeePerKb()));
    }
}

void CFeeEstimator::OnBlockConnected(unsigned int nBlockHeight, const std::vector<CTxPoolEntry>& entries, bool fCurrentEstimate)
{
    // A height already seen, as after a reorganisation, is ignored so that it does not decay the
    // averages a second time.
    if (nBlockHeight <= bestHeight) return;
    bestHeight = nBlockHeight;
    // While the node is catching up only the height advances; averages and cut-offs stay
    // unchanged.
    if (!fCurrentEstimate) return;

    LogPrintCategory(LOG_ESTIMATE, "Blockpolicy recalculating dynamic cutoffs:\n");
    // Cut-offs come from the averages before this block is added, and they then decide how this
    // block's own entries are classified.
    likelyPriority = priorityStats.FindMedianValue(2, SUFFICIENT_PRITXS, MIN_SUCCESS_PCT, true, nBlockHeight);
    // Without an answer the cut-off goes to the extreme that disables its test: infinity for the
    // likely values, 0 for the unlikely ones.
    if (likelyPriority == -1) likelyPriority = INF_PRIORITY;
    double feeLikely = feeRateStats.FindMedianValue(2, SUFFICIENT_FEETXS, MIN_SUCCESS_PCT, true, nBlockHeight);
    likelyFee = feeLikely == -1 ? CFeePerKb(CAmount(INF_FEERATE)) : CFeePerKb(CAmount(feeLikely));
    // Scans upward for the values at which no more than half confirmed within 10 blocks.
    unlikelyPriority = priorityStats.FindMedianValue(10, SUFFICIENT_PRITXS, UNLIKELY_PCT, false, nBlockHeight);
    if (unlikelyPriority == -1) unlikelyPriority = 0;
    double feeUnlikely = feeRateStats.FindMedianValue(10, SUFFICIENT_FEETXS, UNLIKELY_PCT, false, nBlockHeight);
    unlikelyFee = feeUnlikely == -1 ? CFeePerKb(0) : CFeePerKb(CAmount(feeUnlikely));

    feeRateStats.ResetBlockCounts(nBlockHeight);
    priorityStats.ResetBlockCounts(nBlockHeight);
    for (const CTxPoolEntry& entry : entries) RecordConfirmedEntry(nBlockHeight, entry);
    feeRateStats.DecayAverages();
    priorityStats.DecayAverages();
    LogPrintCategory(LOG_ESTIMATE, "Blockpolicy after updating estimates for %u confirmed entries, new mempool map size %u\n",
                     entries.size(), trackedTxs.size());
}

// A rate of 0 means no estimate, either because the target is out of range or because the data is
// insufficient.
CFeePerKb CFeeEstimator::FeeForTarget(int confTarget) const
{
    if (confTarget <= 0 || confTarget > int(feeRateStats.TargetCount())) return CFeePerKb(0);
    const double median = feeRateStats.FindMedianValue(confTarget, SUFFICIENT_FEETXS, MIN_SUCCESS_PCT, true, bestHeight);
    if (median < 0) return CFeePerKb(0);
    return CFeePerKb(CAmount(median));
}

double CFeeEstimator::PriorityForTarget(int confTarget) const
{
    if (confTarget <= 0 || confTarget > int(priorityStats.TargetCount())) return -1;
    return priorityStats.FindMedianValue(confTarget, SUFFICIENT_PRITXS, MIN_SUCCESS_PCT, true, bestHeight);
}


// Tries longer targets until one has an answer, then raises the result to the pool's minimum rate.
// A target out of range gives 0 and is reported back unchanged.
CFeePerKb CFeeEstimator::SmartFeeForTarget(int confTarget, int* answerFoundAtTarget, const CFeePerKb& poolMinFee) const
{
    if (answerFoundAtTarget) *answerFoundAtTarget = confTarget;
    if (confTarget <= 0 || confTarget > int(feeRateStats.TargetCount())) return CFeePerKb(0);
    double median = -1;
    while (median < 0 && confTarget <= int(feeRateStats.TargetCount())) {
        median = feeRateStats.FindMedianValue(confTarget++, SUFFICIENT_FEETXS, MIN_SUCCESS_PCT, true, bestHeight);
    }
    // The loop has already stepped past the target it used: if target 2 fails and 3 answers,
    // confTarget is 4 and 3 is reported. If none answers, the last target is reported.
    if (answerFoundAtTarget) *answerFoundAtTarget = confTarget - 1;
    const CAmount minPoolFee = poolMinFee.GetFeePerKb();
    // Also applies when no median was found, since -1 is below any positive minimum.
    if (minPoolFee > 0 && double(minPoolFee) > median) return CFeePerKb(minPoolFee);
    if (median < 0) return CFeePerKb(0);
    return CFeePerKb(CAmount(median));
}

// Works like SmartFeeForTarget, but returns -1 when no target has an answer. With a pool minimum
// in force it returns INF_PRIORITY before any scan, and the requested target is reported.
double CFeeEstimator::SmartPriorityForTarget(int confTarget, int* answerFoundAtTarget, const CFeePerKb& poolMinFee) const
{
    if (answerFoundAtTarget) *answerFoundAtTarget = confTarget;
    if (confTarget <= 0 || confTarget > int(priorityStats.TargetCount())) return -1;
    // A full pool admits nothing without a fee.
    if (poolMinFee.GetFeePerKb() > 0) return INF_PRIORITY;
    double median = -1;
    while (median < 0 && confTarget <= int(priorityStats.TargetCount())) {
        median = priorityStats.FindMedianValue(confTarget++, SUFFICIENT_PRITXS, MIN_SUCCESS_PCT, true, bestHeight);
    }
    if (answerFoundAtTarget) *answerFoundAtTarget = confTarget - 1;
    return median;
}

void CFeeEstimator::WriteToFile(CDataStream& out) const
{
    out << bestHeight;
    feeRateStats.WriteToFile(out);
    priorityStats.WriteToFile(out);
}

// Reads the parts in the order WriteToFile stores them. The flag is set between the two tables
// because a failure in the second leaves the first already replaced.
void CFeeEstimator::ReadFromFile(CAutoFile& filein, bool& fFeeRatesRead)
{
    fFeeRatesRead = false;
    unsigned int fileBestHeight;
    filein >> fileBestHeight;
    feeRateStats.ReadFromFile(filein);
    fFeeRatesRead = true;
    priorityStats.ReadFromFile(filein);
    // Assigned last, so a failed read keeps the old height. The cut-offs are not in the file and
    // keep their values until a block is next processed as current.
    bestHeight = fileBestHeight;
}
