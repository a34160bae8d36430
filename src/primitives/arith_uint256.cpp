#include <primitives/arith_uint256.h>

#include <primitives/uint256.h>

arith_uint256& arith_uint256::operator<<=(unsigned int shift)
{
    arith_uint256 a(*this);
    for (int i = 0; i < WIDTH; i++) pn[i] = 0;
    if (shift >= 256) return *this;
    const int k = shift / 32;
    const unsigned int r = shift % 32;
    for (int i = 0; i + k < WIDTH; i++) {
        pn[i + k] |= a.pn[i] << r;
        if (r != 0 && i + k + 1 < WIDTH) pn[i + k + 1] |= a.pn[i] >> (32 - r);
    }
    return *this;
}

arith_uint256& arith_uint256::operator>>=(unsigned int shift)
{
    arith_uint256 a(*this);
    for (int i = 0; i < WIDTH; i++) pn[i] = 0;
    if (shift >= 256) return *this;
    const int k = shift / 32;
    const unsigned int r = shift % 32;
    for (int i = k; i < WIDTH; i++) {
        pn[i - k] |= a.pn[i] >> r;
        if (r != 0 && i - k - 1 >= 0) pn[i - k - 1] |= a.pn[i] << (32 - r);
    }
    return *this;
}

arith_uint256& arith_uint256::operator*=(uint32_t b)
{
    uint64_t carry = 0;
    for (int i = 0; i < WIDTH; i++) {
        uint64_t n = carry + static_cast<uint64_t>(b) * pn[i];
        pn[i] = static_cast<uint32_t>(n);
        carry = n >> 32;
    }
    return *this;
}

arith_uint256& arith_uint256::operator*=(const arith_uint256& b)
{
    arith_uint256 a;
    for (int j = 0; j < WIDTH; j++) {
        uint64_t carry = 0;
        for (int i = 0; i + j < WIDTH; i++) {
            uint64_t n = carry + a.pn[i + j] + static_cast<uint64_t>(pn[j]) * b.pn[i];
            a.pn[i + j] = static_cast<uint32_t>(n);
            carry = n >> 32;
        }
    }
    *this = a;
    return *this;
}

arith_uint256& arith_uint256::operator/=(const arith_uint256& b)
{
    arith_uint256 div = b;
    arith_uint256 num = *this;
    *this = 0;
    const int num_bits = num.Bits();
    const int div_bits = div.Bits();
    if (div_bits == 0) throw uint_error("Division by zero");
    if (div_bits > num_bits) return *this;
    int shift = num_bits - div_bits;
    div <<= shift;
    while (shift >= 0) {
        if (num >= div) {
            num -= div;
            pn[shift / 32] |= (1u << (shift & 31));
        }
        div >>= 1;
        shift--;
    }
    return *this;
}

int arith_uint256::Compare(const arith_uint256& b) const
{
    for (int i = WIDTH - 1; i >= 0; i--) {
        if (pn[i] < b.pn[i]) return -1;
        if (pn[i] > b.pn[i]) return 1;
    }
    return 0;
}

bool arith_uint256::EqualsUint64(uint64_t b) const
{
    for (int i = WIDTH - 1; i >= 2; i--)
        if (pn[i]) return false;
    return pn[1] == (b >> 32) && pn[0] == (b & 0xffffffffu);
}

unsigned int arith_uint256::Bits() const
{
    for (int pos = WIDTH - 1; pos >= 0; pos--) {
        if (pn[pos]) {
            for (int nbits = 31; nbits > 0; nbits--)
                if (pn[pos] & 1u << nbits) return 32 * pos + nbits + 1;
            return 32 * pos + 1;
        }
    }
    return 0;
}

double arith_uint256::ToDouble() const
{
    double ret = 0.0;
    double fact = 1.0;
    for (int i = 0; i < WIDTH; i++) {
        ret += fact * pn[i];
        fact *= 4294967296.0;
    }
    return ret;
}

std::string arith_uint256::ToHex() const { return Uint256FromArith(*this).ToHex(); }

void arith_uint256::SetFromHex(const char* text)
{
    uint256 v;
    v.SetFromHex(text);
    *this = ArithFromUint256(v);
}

arith_uint256& arith_uint256::SetFromCompact(uint32_t nCompact, bool* pfNegative, bool* pfOverflow)
{
    const int nSize = nCompact >> 24;
    uint32_t nWord = nCompact & 0x007fffff;
    if (nSize <= 3) {
        nWord >>= 8 * (3 - nSize);
        *this = nWord;
    } else {
        *this = nWord;
        *this <<= 8 * (nSize - 3);
    }
    if (pfNegative) *pfNegative = nWord != 0 && (nCompact & 0x00800000) != 0;
    if (pfOverflow)
        *pfOverflow = nWord != 0 && ((nSize > 34) || (nWord > 0xff && nSize > 33) || (nWord > 0xffff && nSize > 32));
    return *this;
}

uint32_t arith_uint256::ToCompact(bool fNegative) const
{
    int nSize = (Bits() + 7) / 8;
    uint32_t nCompact = 0;
    if (nSize <= 3) {
        nCompact = static_cast<uint32_t>(Low64() << 8 * (3 - nSize));
    } else {
        arith_uint256 bn = *this >> 8 * (nSize - 3);
        nCompact = static_cast<uint32_t>(bn.Low64());
    }
    if (nCompact & 0x00800000) {
        nCompact >>= 8;
        nSize++;
    }
    nCompact |= static_cast<uint32_t>(nSize) << 24;
    if (fNegative && (nCompact & 0x007fffff)) nCompact |= 0x00800000;
    return nCompact;
}

uint256 Uint256FromArith(const arith_uint256& a)
{
    uint256 b;
    unsigned char* p = b.begin();
    for (int i = 0; i < arith_uint256::WIDTH; i++) {
        uint32_t w = a.pn[i];
        p[4 * i] = static_cast<unsigned char>(w);
        p[4 * i + 1] = static_cast<unsigned char>(w >> 8);
        p[4 * i + 2] = static_cast<unsigned char>(w >> 16);
        p[4 * i + 3] = static_cast<unsigned char>(w >> 24);
    }
    return b;
}

arith_uint256 ArithFromUint256(const uint256& a)
{
    arith_uint256 b;
    const unsigned char* p = a.begin();
    for (int i = 0; i < arith_uint256::WIDTH; i++)
        b.pn[i] = static_cast<uint32_t>(p[4 * i]) | static_cast<uint32_t>(p[4 * i + 1]) << 8 |
                  static_cast<uint32_t>(p[4 * i + 2]) << 16 | static_cast<uint32_t>(p[4 * i + 3]) << 24;
    return b;
}
