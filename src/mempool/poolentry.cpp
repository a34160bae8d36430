/*
 * Builds pool entries, measuring size and memory once at construction, and keeps each entry's
 * totals over itself and its descendants. Those totals start with the entry alone, follow signed
 * adjustments, and stop following once they are reset to unknown. Broken invariants end the
 * program through the assertion handler.
 */
#include <mempool/poolentry.h>

#include <storage/coinentry.h>

#include <util/logging.h>
#include <util/tinyformat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

void PoolAssertionFailed(const char* expression, const char* file, int line)
{
    const std::string text = FormatToString("Assertion failed: %s (%s:%d)\n", expression, file, line);
    WriteDebugLog(text);
    std::fputs(text.c_str(), stderr);
    std::abort();
}

namespace {

uint64_t TransactionHeapUsage(const CTransaction& tx)
{
    // Scripts up to SCRIPT_INLINE_SIZE are stored inside the input or output object, which the
    // vector allocation already covers.
    uint64_t usage = AllocationUsage(tx.vin.capacity() * sizeof(CTxIn)) + AllocationUsage(tx.vout.capacity() * sizeof(CTxOut));
    for (const CTxIn& in : tx.vin) {
        if (in.scriptSig.size() > SCRIPT_INLINE_SIZE) usage += AllocationUsage(in.scriptSig.capacity());
    }
    for (const CTxOut& out : tx.vout) {
        if (out.scriptPubKey.size() > SCRIPT_INLINE_SIZE) usage += AllocationUsage(out.scriptPubKey.capacity());
    }
    return usage;
}

} // namespace

// ---- Entries ---------------------------------------------------------------------------------

CTxPoolEntry::CTxPoolEntry(const CTransaction& txIn, CAmount nFee, int64_t nTime, double dPriority, uint32_t nHeight,
                           bool fNoPoolInputsIn, CAmount inChainInputValueIn, bool fSpendsCoinbaseIn, uint32_t nSigOpsIn,
                           const CRelativeLockCache& lockCache)
    : tx(txIn), nFeePaid(nFee), nEntryTime(nTime), dEntryPriority(dPriority), nEntryHeight(nHeight), fNoPoolInputs(fNoPoolInputsIn),
      inChainInputValue(inChainInputValueIn), fSpendsCoinbase(fSpendsCoinbaseIn), nSigOps(nSigOpsIn), nFeeDelta(0),
      relLockCache(lockCache)
{
    nSerializedSize = tx.SerializedSize();
    nPrioritySize = tx.ModifiedSize(static_cast<unsigned int>(nSerializedSize));
    nHeapUsage = TransactionHeapUsage(tx);
    nCountWithDescendants = 1;
    nSizeWithDescendants = nSerializedSize;
    nModifiedFeesWithDescendants = nFeePaid;
    const CAmount nValueIn = tx.GetValueOut() + nFeePaid;
    // Inputs on the chain are part of all inputs: outputs of 90 plus a fee of 10 allow at most
    // 100.
    POOL_ASSERT(inChainInputValue <= nValueIn);
}

double CTxPoolEntry::GetPriorityAtHeight(uint32_t h) const
{
    // Expects h at or above the entry height, as the unsigned difference wraps otherwise. Priority
    // 1000, value 5000 and size 250 give 1060 after 3 blocks.
    const double deltaHeight = double(uint32_t(h - nEntryHeight));
    const double p = dEntryPriority + deltaHeight * double(inChainInputValue) / double(nPrioritySize);
    return p > 0 ? p : 0;
}

void CTxPoolEntry::SetFeeDelta(CAmount d)
{
    // The delta replaces the old one, so only the difference is added: from 100 to 250 adds 150.
    nModifiedFeesWithDescendants += d - nFeeDelta;
    nFeeDelta = d;
}

void CTxPoolEntry::ResetDescendantState()
{
    nCountWithDescendants = 0;
    nSizeWithDescendants = nSerializedSize;
    nModifiedFeesWithDescendants = GetModifiedFee();
}

void CTxPoolEntry::AdjustDescendantState(int64_t sizeChange, CAmount feeChange, int64_t countChange)
{
    // Unknown totals stay unknown; a partial update would make them look valid.
    if (nCountWithDescendants == 0) return;
    nSizeWithDescendants += sizeChange;
    // A negative change wraps in the unsigned total and still subtracts correctly; the signed view
    // exposes a result below zero.
    POOL_ASSERT(int64_t(nSizeWithDescendants) > 0);
    nModifiedFeesWithDescendants += feeChange;
    nCountWithDescendants += countChange;
    POOL_ASSERT(int64_t(nCountWithDescendants) > 0);
}

