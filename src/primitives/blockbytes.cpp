#include <primitives/blockbytes.h>

#include <primitives/hash.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>

#include <algorithm>
#include <cstring>

namespace {

/** Bytes read in place, as the deserializer reads a stream. */
class InPlaceReader
{
public:
    InPlaceReader(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
    int GetType() const { return SER_NETWORK; }
    int GetVersion() const { return TX_PROTOCOL_VERSION; }
    void read(char* dst, size_t n)
    {
        Skip(n);
        std::memcpy(dst, m_data + m_at - n, n);
    }
    void Skip(uint64_t n)
    {
        if (m_size - m_at < n) ThrowStreamFailure("InPlaceReader: end of data");
        m_at += static_cast<size_t>(n);
    }
    /** ReadCompactSize, its one-byte form read here: nearly every size of a block is one. */
    uint64_t CompactSize()
    {
        if (m_at < m_size && m_data[m_at] < 253) return m_data[m_at++];
        return ReadCompactSize(*this);
    }
    /** A compact size and as many bytes after it (a script, the reserve bytes). */
    void SkipBytes() { Skip(CompactSize()); }
    /**
     * Outputs from the front of outputs (counted down) whose fields are all eight bytes and bytes
     * of a one-byte size, with the position kept in a register: each output's place depends on the
     * size before it, and through the reader's position in memory every step waited on a store.
     * The output it stops at, whole, is left to the general way.
     */
    void SkipShortOutputs(uint64_t& outputs, bool withForkFields)
    {
        size_t at = m_at;
        for (; outputs > 0; --outputs) {
            size_t end = at;
            if (!SkipShortField(end) || (withForkFields && !SkipShortField(end))) break;
            at = end;
        }
        m_at = at;
    }
    size_t Position() const { return m_at; }

private:
    /** Eight bytes, then a size under 253 and that many bytes, from at; false, at unchanged, otherwise. */
    bool SkipShortField(size_t& at) const
    {
        if (m_size - at <= 8) return false;
        const size_t size = m_data[at + 8];
        if (size >= 253 || m_size - at - 9 < size) return false;
        at += 9 + size;
        return true;
    }

    const unsigned char* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The field order of UnserializeTransaction.
void SkipTransaction(InPlaceReader& s)
{
    int32_t nVersion;
    ::Unserialize(s, nVersion);
    for (uint64_t inputs = s.CompactSize(); inputs > 0; --inputs) {
        s.Skip(32 + 4); // previous output
        s.SkipBytes();  // signature script
        s.Skip(4);      // sequence
    }
    const bool withForkFields = TxVersionHasForkFields(nVersion);
    uint64_t outputs = s.CompactSize();
    s.SkipShortOutputs(outputs, withForkFields);
    for (; outputs > 0; --outputs) {
        s.Skip(8); // value
        s.SkipBytes();
        if (withForkFields) {
            s.Skip(8); // unlock height
            s.SkipBytes();
        }
    }
    s.Skip(4); // lock time
}

} // namespace

bool ReadBlockLayout(const unsigned char* data, size_t size, CBlockHead& header, std::vector<ByteSpan>* spans)
{
    InPlaceReader s(data, size);
    try {
        ::Unserialize(s, header);
        const uint64_t count = s.CompactSize();
        if (spans) {
            spans->clear();
            // Every transaction takes more than 8 bytes: a forged count reserves no more than the data.
            spans->reserve(static_cast<size_t>(std::min<uint64_t>(count, size / 8)));
        }
        for (uint64_t i = 0; i < count; i++) {
            const size_t begin = s.Position();
            SkipTransaction(s);
            if (spans) spans->push_back(ByteSpan{begin, s.Position() - begin});
        }
    } catch (const CStreamFailure&) {
        return false;
    }
    return s.Position() == size;
}

uint256 TransactionIdAt(const unsigned char* data, const ByteSpan& span)
{
    return DoubleSha256(data + span.begin, data + span.begin + span.size);
}
