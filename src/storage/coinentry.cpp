/*
 * Fills, spends and measures the list of one transaction's unspent outputs. Filling copies the
 * outputs and nulls the unspendable ones; a spend nulls one position. Both then trim nulls off the
 * tail only, so the remaining outputs keep their indexes, by which inputs refer to them.
 */
#include <storage/coinentry.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

void CoinRecordAssertionFailed(const char* expression, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", file, line, expression);
    std::abort();
}

namespace {

size_t OutputUsage(const CTxOut& out)
{
    return out.scriptPubKey.size() > SCRIPT_INLINE_SIZE ? AllocationUsage(out.scriptPubKey.capacity()) : 0;
}

} // namespace

void CCoinsEntry::FromTransaction(const CTransaction& tx, int32_t height)
{
    fCoinbaseTx = tx.IsCoinbaseTx();
    vout = tx.vout;
    nTxHeight = height;
    nTxVersion = tx.nVersion;
    DropUnspendableOutputs();
}

void CCoinsEntry::Reset()
{
    fCoinbaseTx = false;
    // Swapping with a temporary gives the array back to the heap; clear() would keep the capacity,
    // which GetMemoryUsage would go on counting.
    std::vector<CTxOut>().swap(vout);
    nTxHeight = 0;
    nTxVersion = 0;
}

bool CCoinsEntry::IsFullySpent() const
{
    // A trimmed entry answers from its last output; only an untrimmed one needs the walk.
    if (!vout.empty() && !vout.back().IsNull()) return false;
    for (const CTxOut& out : vout)
        if (!out.IsNull()) return false;
    return true;
}

bool CCoinsEntry::SpendOutput(size_t n)
{
    if (n >= vout.size() || vout[n].IsNull()) return false;
    vout[n].Reset();
    TrimSpentOutputs();
    return true;
}

bool CCoinsEntry::TakeOutput(size_t n, CTxOut& spent, size_t& nUsageFreed)
{
    nUsageFreed = 0;
    if (n >= vout.size() || vout[n].IsNull()) return false;
    // Measured before trimming: pop_back leaves the capacity alone, so the array's share of the
    // fall is 0, or all of this once the emptied list is released.
    const size_t nVectorUsage = AllocationUsage(vout.capacity() * sizeof(CTxOut));
    nUsageFreed += OutputUsage(vout[n]);
    spent = std::move(vout[n]);
    vout[n].Reset();
    nUsageFreed -= OutputUsage(vout[n]);
    while (!vout.empty() && vout.back().IsNull()) {
        nUsageFreed += OutputUsage(vout.back());
        vout.pop_back();
    }
    if (vout.empty()) std::vector<CTxOut>().swap(vout);
    nUsageFreed += nVectorUsage - AllocationUsage(vout.capacity() * sizeof(CTxOut));
    return true;
}

void CCoinsEntry::TrimSpentOutputs()
{
    while (!vout.empty() && vout.back().IsNull()) vout.pop_back();
    if (vout.empty()) std::vector<CTxOut>().swap(vout);
}

void CCoinsEntry::DropUnspendableOutputs()
{
    for (CTxOut& out : vout) {
        if (!out.IsNull() && !out.scriptPubKey.empty() && out.scriptPubKey[0] == OP_RETURN) out.Reset();
    }
    TrimSpentOutputs();
}

// Mask byte b covers outputs 2 + 8b to 9 + 8b. With 12 outputs of which only 0 and 11 are unspent,
// byte 0 is zero and byte 1 is not: nBytes grows by 2, nNonzeroBytes by 1.
void CCoinsEntry::CountMaskBytes(unsigned int& nBytes, unsigned int& nNonzeroBytes) const
{
    unsigned int nLastUsedByte = 0;
    for (unsigned int b = 0; 2 + b * 8 < vout.size(); b++) {
        bool fZero = true;
        for (unsigned int i = 0; i < 8 && 2 + b * 8 + i < vout.size(); i++) {
            if (!vout[2 + b * 8 + i].IsNull()) {
                fZero = false;
                break;
            }
        }
        if (!fZero) {
            nLastUsedByte = b + 1;
            nNonzeroBytes++;
        }
    }
    nBytes += nLastUsedByte;
}

size_t CCoinsEntry::GetMemoryUsage() const
{
    size_t usage = AllocationUsage(vout.capacity() * sizeof(CTxOut));
    for (const CTxOut& out : vout) usage += OutputUsage(out);
    return usage;
}
