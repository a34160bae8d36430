#ifndef VESK_STORAGE_COINENTRY_H
#define VESK_STORAGE_COINENTRY_H

#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <storage/compressor.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/** Scripts up to this length live inside the script object. */
static constexpr size_t SCRIPT_INLINE_SIZE = 28;
/** Heap bytes of one allocation of n bytes, as the allocator rounds them. */
inline size_t AllocationUsage(size_t n) { return n == 0 ? 0 : ((n + 31) >> 4) << 4; }

/** Stops the program when a record invariant is broken, in release builds too. */
[[noreturn]] void CoinRecordAssertionFailed(const char* expression, const char* file, int line);
#define COINRECORD_ASSERT(expression) ((expression) ? (void)0 : CoinRecordAssertionFailed(#expression, __FILE__, __LINE__))

/**
 * The unspent outputs of one transaction, by output index; a spent position holds a null
 * output. After every change made here the last output is unspent, and an entry with nothing
 * unspent has an empty, released output list.
 *
 * Stored form: VarInt version, VarInt header code (bit 0 coinbase, bits 1 and 2 outputs 0 and
 * 1 unspent, the rest the count of non-zero mask bytes, less one when neither of the first two
 * is unspent), the mask bytes for outputs 2 and up, the unspent outputs in compressed form,
 * VarInt height.
 */
class CCoinsEntry
{
public:
    bool fCoinbaseTx = false;
    std::vector<CTxOut> vout;
    int32_t nTxHeight = 0;
    int32_t nTxVersion = 0;

    CCoinsEntry() = default;
    CCoinsEntry(const CTransaction& tx, int32_t height) { FromTransaction(tx, height); }

    /** All outputs of the transaction, then the unspendable ones dropped. */
    void FromTransaction(const CTransaction& tx, int32_t height);
    void Reset();

    bool IsAvailable(size_t n) const { return n < vout.size() && !vout[n].IsNull(); }
    /** True for an entry without outputs too: the database erases such entries. */
    bool IsFullySpent() const;
    /** False, and nothing changes, for an index past the end or an output already spent. */
    bool SpendOutput(size_t n);
    /**
     * SpendOutput that moves the output into spent and sets nUsageFreed to the fall of
     * GetMemoryUsage, without measuring the whole entry: a spend costs the same whatever the
     * transaction's output count.
     */
    bool TakeOutput(size_t n, CTxOut& spent, size_t& nUsageFreed);
    void TrimSpentOutputs();
    /** Outputs whose script starts with OP_RETURN can never be spent: they become null. */
    void DropUnspendableOutputs();

    /** Adds the mask size (1 + index of the last non-zero byte, or 0) to nBytes and the
     *  number of non-zero mask bytes to nNonzeroBytes. */
    void CountMaskBytes(unsigned int& nBytes, unsigned int& nNonzeroBytes) const;

    /** Heap bytes held: the output array and the scripts too long for their inline buffer. */
    size_t GetMemoryUsage() const;

    friend bool operator==(const CCoinsEntry& a, const CCoinsEntry& b)
    {
        return a.fCoinbaseTx == b.fCoinbaseTx && a.nTxHeight == b.nTxHeight && a.nTxVersion == b.nTxVersion && a.vout == b.vout;
    }
    friend bool operator!=(const CCoinsEntry& a, const CCoinsEntry& b) { return !(a == b); }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        unsigned int nMaskSize = 0, nMaskCode = 0;
        CountMaskBytes(nMaskSize, nMaskCode);
        const bool fFirst = vout.size() > 0 && !vout[0].IsNull();
        const bool fSecond = vout.size() > 1 && !vout[1].IsNull();
        COINRECORD_ASSERT(fFirst || fSecond || nMaskCode);
        const uint32_t nCode = 8 * (nMaskCode - (fFirst || fSecond ? 0 : 1)) + (fCoinbaseTx ? 1 : 0) + (fFirst ? 2 : 0) + (fSecond ? 4 : 0);
        WriteVarInt<Stream, int32_t>(s, nTxVersion);
        WriteVarInt<Stream, uint32_t>(s, nCode);
        for (unsigned int b = 0; b < nMaskSize; b++) {
            uint8_t chAvail = 0;
            for (unsigned int i = 0; i < 8 && 2 + b * 8 + i < vout.size(); i++)
                if (!vout[2 + b * 8 + i].IsNull()) chAvail |= uint8_t(1 << i);
            ::Serialize(s, chAvail);
        }
        for (const CTxOut& out : vout) {
            if (!out.IsNull()) ::Serialize(s, CCompressedTxOut(const_cast<CTxOut&>(out)));
        }
        WriteVarInt<Stream, int32_t>(s, nTxHeight);
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        nTxVersion = ReadVarInt<int32_t>(s);
        const uint32_t nCode = ReadVarInt<uint32_t>(s);
        fCoinbaseTx = (nCode & 1) != 0;
        std::vector<bool> vAvail(2, false);
        vAvail[0] = (nCode & 2) != 0;
        vAvail[1] = (nCode & 4) != 0;
        uint32_t nMaskCode = (nCode / 8) + ((nCode & 6) != 0 ? 0 : 1);
        while (nMaskCode > 0) {
            uint8_t chAvail = 0;
            ::Unserialize(s, chAvail);
            for (unsigned int p = 0; p < 8; p++) vAvail.push_back((chAvail & (1 << p)) != 0);
            if (chAvail != 0) nMaskCode--;
        }
        vout.assign(vAvail.size(), CTxOut());
        for (size_t i = 0; i < vAvail.size(); i++) {
            if (vAvail[i]) {
                CCompressedTxOut out(vout[i]);
                ::Unserialize(s, out);
            }
        }
        nTxHeight = ReadVarInt<int32_t>(s);
        TrimSpentOutputs();
    }
};

#endif // VESK_STORAGE_COINENTRY_H
