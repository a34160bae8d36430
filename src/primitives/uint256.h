#ifndef VESK_PRIMITIVES_UINT256_H
#define VESK_PRIMITIVES_UINT256_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

/**
 * A fixed-size byte string that names something (a digest, an id). No arithmetic:
 * byte 0 is the least significant byte when the value is printed, so the text is
 * the stored bytes in reverse; ordering is by stored bytes from byte 0 up.
 */
template <unsigned int BITS>
class CFixedBlob
{
protected:
    static constexpr unsigned int WIDTH = BITS / 8;
    static_assert(BITS % 8 == 0, "whole bytes only");
    uint8_t m_data[WIDTH];

    /** A word read from memory as the number its bytes spell with the first one highest. */
    static uint64_t BigEndianWord(uint64_t loaded)
    {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        return __builtin_bswap64(loaded);
#else
        return loaded;
#endif
    }

public:
    CFixedBlob() : m_data{} {}

    /** The byte count must be exact; a mismatch is a programming error and stops the program.
     *  Bytes from outside data go through FromBytes, which reports the mismatch instead. */
    explicit CFixedBlob(const std::vector<unsigned char>& bytes)
    {
        if (bytes.size() != WIDTH) std::abort();
        std::memcpy(m_data, bytes.data(), WIDTH);
    }

    bool IsNull() const
    {
        for (unsigned int i = 0; i < WIDTH; i++)
            if (m_data[i] != 0) return false;
        return true;
    }
    void Reset() { std::memset(m_data, 0, WIDTH); }

    /** Negative, zero or positive as memcmp of the stored bytes. */
    int Compare(const CFixedBlob& other) const
    {
        // Eight bytes at a time, read most significant first so that the words order as the
        // bytes do: the pool's and the relay's ordered maps compare ids many times per
        // transaction, and a call into memcmp cost more than the comparison.
        unsigned int i = 0;
        for (; i + 8 <= WIDTH; i += 8) {
            uint64_t a, b;
            std::memcpy(&a, m_data + i, 8);
            std::memcpy(&b, other.m_data + i, 8);
            if (a != b) return BigEndianWord(a) < BigEndianWord(b) ? -1 : 1;
        }
        return i == WIDTH ? 0 : std::memcmp(m_data + i, other.m_data + i, WIDTH - i);
    }
    friend bool operator==(const CFixedBlob& a, const CFixedBlob& b) { return a.Compare(b) == 0; }
    friend bool operator!=(const CFixedBlob& a, const CFixedBlob& b) { return a.Compare(b) != 0; }
    friend bool operator<(const CFixedBlob& a, const CFixedBlob& b) { return a.Compare(b) < 0; }

    std::string ToHex() const;
    std::string ToString() const { return ToHex(); }
    void SetFromHex(const char* text);
    void SetHexString(const std::string& text) { SetFromHex(text.c_str()); }

    unsigned char* begin() { return m_data; }
    unsigned char* end() { return m_data + WIDTH; }
    const unsigned char* begin() const { return m_data; }
    const unsigned char* end() const { return m_data + WIDTH; }
    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    static constexpr unsigned int size() { return WIDTH; }

    /** Little-endian 64-bit word at word index pos (0 = bytes 0..7). */
    uint64_t GetUint64(int pos) const
    {
        const uint8_t* p = m_data + pos * 8;
        uint64_t v = 0;
        for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
        return v;
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(reinterpret_cast<const char*>(m_data), WIDTH);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        s.read(reinterpret_cast<char*>(m_data), WIDTH);
    }
};

/** 160-bit opaque value: key ids, script ids, the 20-byte hashes of the address indexes. */
class blob160 : public CFixedBlob<160>
{
public:
    blob160() = default;
    explicit blob160(const CFixedBlob<160>& b) : CFixedBlob<160>(b) {}
    explicit blob160(const std::vector<unsigned char>& bytes) : CFixedBlob<160>(bytes) {}

    /** Checked construction for bytes taken from outside data: empty when the length is not 20. */
    static std::optional<blob160> FromBytes(const unsigned char* bytes, size_t len);
    static std::optional<blob160> FromBytes(const std::vector<unsigned char>& bytes) { return FromBytes(bytes.data(), bytes.size()); }
};

/** 256-bit opaque value: block hashes, transaction ids, merkle roots, application and asset ids. */
class uint256 : public CFixedBlob<256>
{
public:
    uint256() = default;
    explicit uint256(const CFixedBlob<256>& b) : CFixedBlob<256>(b) {}
    explicit uint256(const std::vector<unsigned char>& bytes) : CFixedBlob<256>(bytes) {}

    /** Checked construction for bytes taken from outside data: empty when the length is not 32. */
    static std::optional<uint256> FromBytes(const unsigned char* bytes, size_t len);
    static std::optional<uint256> FromBytes(const std::vector<unsigned char>& bytes) { return FromBytes(bytes.data(), bytes.size()); }

    /** Keyed 64-bit hash (lookup3 mixing) for hash maps that must resist chosen keys. */
    uint64_t GetSaltedHash(const uint256& salt) const;

    /** First 8 bytes as a number; a cheap hash for maps keyed by values that are already digests. */
    uint64_t GetCheapHash() const { return GetUint64(0); }
};

/** uint256 from hex text with the SetFromHex rules; for built-in constants. */
inline uint256 uint256S(const char* text)
{
    uint256 v;
    v.SetFromHex(text);
    return v;
}
inline uint256 uint256S(const std::string& text) { return uint256S(text.c_str()); }

/** 32 bytes from the strong random pool: salts and random picks. */
uint256 RandomHash256();

extern template class CFixedBlob<160>;
extern template class CFixedBlob<256>;

#endif // VESK_PRIMITIVES_UINT256_H
