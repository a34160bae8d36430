#ifndef VESK_MEMPOOL_POOLENTRY_H
#define VESK_MEMPOOL_POOLENTRY_H

#include <node/txverify.h>
#include <primitives/amount.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <cstdint>

/** Stops the program when an invariant of the pool is broken, in release builds too. */
[[noreturn]] void PoolAssertionFailed(const char* expression, const char* file, int line);
#define POOL_ASSERT(expression) ((expression) ? (void)0 : PoolAssertionFailed(#expression, __FILE__, __LINE__))

/** The relative-lock bounds a pool entry caches between blocks. */
typedef CLockPoints CRelativeLockCache;

/**
 * One pooled transaction with what acceptance measured and the running totals over it and its
 * in-pool descendants. A stored entry changes only through the pool's container.
 */
class CTxPoolEntry
{
    CTransaction tx;
    CAmount nFeePaid;
    uint64_t nSerializedSize;
    uint64_t nPrioritySize;
    uint64_t nHeapUsage;
    int64_t nEntryTime;
    double dEntryPriority;
    uint32_t nEntryHeight;
    bool fNoPoolInputs;
    CAmount inChainInputValue;
    bool fSpendsCoinbase;
    uint32_t nSigOps;
    CAmount nFeeDelta;
    CRelativeLockCache relLockCache;
    // 0 = totals unknown: they no longer follow the descendants.
    uint64_t nCountWithDescendants;
    uint64_t nSizeWithDescendants;
    CAmount nModifiedFeesWithDescendants;

public:
    CTxPoolEntry(const CTransaction& tx, CAmount nFee, int64_t nTime, double dPriority, uint32_t nHeight, bool fNoPoolInputs,
                 CAmount inChainInputValue, bool fSpendsCoinbase, uint32_t nSigOps, const CRelativeLockCache& lockCache);
    CTxPoolEntry(const CTxPoolEntry&) = default;

    const CTransaction& GetTx() const { return tx; }
    const uint256& GetTxid() const { return tx.GetHash(); }
    CAmount GetFee() const { return nFeePaid; }
    uint64_t GetTxSize() const { return nSerializedSize; }
    uint64_t GetPrioritySize() const { return nPrioritySize; }
    uint64_t GetHeapUsage() const { return nHeapUsage; }
    int64_t GetTime() const { return nEntryTime; }
    double GetEntryPriority() const { return dEntryPriority; }
    uint32_t GetHeight() const { return nEntryHeight; }
    bool HasNoPoolInputs() const { return fNoPoolInputs; }
    CAmount GetInChainInputValue() const { return inChainInputValue; }
    bool SpendsCoinbase() const { return fSpendsCoinbase; }
    uint32_t GetSigOps() const { return nSigOps; }
    CAmount GetFeeDelta() const { return nFeeDelta; }
    const CRelativeLockCache& GetLockCache() const { return relLockCache; }
    CAmount GetModifiedFee() const { return nFeePaid + nFeeDelta; }
    uint64_t GetCountWithDescendants() const { return nCountWithDescendants; }
    uint64_t GetSizeWithDescendants() const { return nSizeWithDescendants; }
    CAmount GetModFeesWithDescendants() const { return nModifiedFeesWithDescendants; }

    /** Coin-age priority at height h; never negative. */
    double GetPriorityAtHeight(uint32_t h) const;

    void SetFeeDelta(CAmount d);
    void SetLockCache(const CRelativeLockCache& cache) { relLockCache = cache; }
    void ResetDescendantState();
    void AdjustDescendantState(int64_t sizeChange, CAmount feeChange, int64_t countChange);
};

#endif // VESK_MEMPOOL_POOLENTRY_H
