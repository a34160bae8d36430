/*
 * Converts fixed-size byte strings to and from hex, builds them from length-checked or random
 * bytes, and computes a salted 64-bit hash. The hex methods are templates defined here and
 * instantiated for the two widths in use.
 */
#include <primitives/uint256.h>

#include <crypto/common.h>
#include <util/random.h>
#include <util/strencodings.h>

#include <iterator>

namespace {

// The lookup3 mixing round. It is reversible, so words already added are not lost before the next
// three arrive.
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a -= c; a ^= RotL32(c, 4);  c += b;
    b -= a; b ^= RotL32(a, 6);  a += c;
    c -= b; c ^= RotL32(b, 8);  b += a;
    a -= c; a ^= RotL32(c, 16); c += b;
    b -= a; b ^= RotL32(a, 19); a += c;
    c -= b; c ^= RotL32(b, 4);  b += a;
}

// The closing lookup3 round; b and c are the well-mixed results.
inline void Final(uint32_t& a, uint32_t& b, uint32_t& c)
{
    c ^= b; c -= RotL32(b, 14);
    a ^= c; a -= RotL32(c, 11);
    b ^= a; b -= RotL32(a, 25);
    c ^= b; c -= RotL32(b, 16);
    a ^= c; a -= RotL32(c, 4);
    b ^= a; b -= RotL32(a, 14);
    c ^= b; c -= RotL32(b, 24);
}

} // namespace

template <unsigned int BITS>
std::string CFixedBlob<BITS>::ToHex() const
{
    // Byte 0 is the least significant and printed last.
    return ::ToHex(std::make_reverse_iterator(end()), std::make_reverse_iterator(begin()));
}

// Reads up to the first non-hex character and reports no error; text without digits gives zero.
// "0x1a2b3" stores B3 A2 01, then zeros. When there are too many digits, the leading ones are
// dropped.
template <unsigned int BITS>
void CFixedBlob<BITS>::SetFromHex(const char* text)
{
    Reset();
    const char* p = text;
    while (IsClassicSpace(*p)) p++;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    const char* first = p;
    while (HexDigitValue(*p) != -1) p++;
    // Digits are consumed from the end of the run, least significant first.
    unsigned int pos = 0;
    while (p > first && pos < WIDTH) {
        --p;
        uint8_t b = uint8_t(HexDigitValue(*p));
        // With an odd digit count, the first digit fills a byte alone.
        if (p > first) {
            --p;
            b |= uint8_t(HexDigitValue(*p) << 4);
        }
        m_data[pos++] = b;
    }
}

// Another width needs its own line here, or its hex methods will not link.
template class CFixedBlob<160>;
template class CFixedBlob<256>;

std::optional<blob160> blob160::FromBytes(const unsigned char* bytes, size_t len)
{
    if (len != WIDTH) return std::nullopt;
    blob160 v;
    std::memcpy(v.m_data, bytes, WIDTH);
    return v;
}

std::optional<uint256> uint256::FromBytes(const unsigned char* bytes, size_t len)
{
    if (len != WIDTH) return std::nullopt;
    uint256 v;
    std::memcpy(v.m_data, bytes, WIDTH);
    return v;
}

uint64_t uint256::GetSaltedHash(const uint256& salt) const
{
    uint32_t w[8];
    // Little-endian reads give the same hash on every platform.
    for (int i = 0; i < 8; i++) w[i] = ReadLE32(m_data + 4 * i) ^ ReadLE32(salt.m_data + 4 * i);
    uint32_t a, b, c;
    a = b = c = 0xDEADBEEF + WIDTH;
    a += w[0]; b += w[1]; c += w[2];
    Mix(a, b, c);
    a += w[3]; b += w[4]; c += w[5];
    Mix(a, b, c);
    // Eight words split 3 + 3 + 2, so c takes none in the last round.
    a += w[6]; b += w[7];
    Final(a, b, c);
    return (uint64_t(b) << 32) | c;
}

uint256 RandomHash256()
{
    uint256 hash;
    GetRandBytes(hash.begin(), static_cast<int>(hash.size()));
    return hash;
}
