#ifndef VESK_PRIMITIVES_ARITH_UINT256_H
#define VESK_PRIMITIVES_ARITH_UINT256_H

#include <cstdint>
#include <stdexcept>
#include <string>

class uint256;

class uint_error : public std::runtime_error
{
public:
    explicit uint_error(const std::string& str) : std::runtime_error(str) {}
};

/** Unsigned 256-bit integer for targets and chain work; every operation wraps modulo 2^256. */
class arith_uint256
{
    static constexpr int WIDTH = 8;
    uint32_t pn[WIDTH];

public:
    arith_uint256()
    {
        for (int i = 0; i < WIDTH; i++) pn[i] = 0;
    }
    arith_uint256(uint64_t b)
    {
        pn[0] = static_cast<uint32_t>(b);
        pn[1] = static_cast<uint32_t>(b >> 32);
        for (int i = 2; i < WIDTH; i++) pn[i] = 0;
    }
    arith_uint256(const arith_uint256&) = default;
    arith_uint256& operator=(const arith_uint256&) = default;

    uint32_t Word(int i) const { return pn[i]; }

    arith_uint256 operator~() const
    {
        arith_uint256 r;
        for (int i = 0; i < WIDTH; i++) r.pn[i] = ~pn[i];
        return r;
    }
    arith_uint256 operator-() const
    {
        arith_uint256 r = ~*this;
        ++r;
        return r;
    }

    arith_uint256& operator^=(const arith_uint256& b)
    {
        for (int i = 0; i < WIDTH; i++) pn[i] ^= b.pn[i];
        return *this;
    }
    arith_uint256& operator&=(const arith_uint256& b)
    {
        for (int i = 0; i < WIDTH; i++) pn[i] &= b.pn[i];
        return *this;
    }
    arith_uint256& operator|=(const arith_uint256& b)
    {
        for (int i = 0; i < WIDTH; i++) pn[i] |= b.pn[i];
        return *this;
    }

    arith_uint256& operator<<=(unsigned int shift);
    arith_uint256& operator>>=(unsigned int shift);

    arith_uint256& operator+=(const arith_uint256& b)
    {
        uint64_t carry = 0;
        for (int i = 0; i < WIDTH; i++) {
            uint64_t n = carry + pn[i] + b.pn[i];
            pn[i] = static_cast<uint32_t>(n);
            carry = n >> 32;
        }
        return *this;
    }
    arith_uint256& operator-=(const arith_uint256& b) { return *this += -b; }
    arith_uint256& operator+=(uint64_t b) { return *this += arith_uint256(b); }
    arith_uint256& operator-=(uint64_t b) { return *this -= arith_uint256(b); }

    arith_uint256& operator*=(uint32_t b);
    arith_uint256& operator*=(const arith_uint256& b);
    /** Throws uint_error("Division by zero"); the dividend is zero by then. */
    arith_uint256& operator/=(const arith_uint256& b);

    arith_uint256& operator++()
    {
        int i = 0;
        while (i < WIDTH && ++pn[i] == 0) i++;
        return *this;
    }
    arith_uint256& operator--()
    {
        int i = 0;
        while (i < WIDTH && --pn[i] == UINT32_MAX) i++;
        return *this;
    }

    /** Numeric three-way comparison: negative, zero or positive. */
    int Compare(const arith_uint256& b) const;
    bool EqualsUint64(uint64_t b) const;

    friend arith_uint256 operator+(const arith_uint256& a, const arith_uint256& b) { return arith_uint256(a) += b; }
    friend arith_uint256 operator-(const arith_uint256& a, const arith_uint256& b) { return arith_uint256(a) -= b; }
    friend arith_uint256 operator*(const arith_uint256& a, const arith_uint256& b) { return arith_uint256(a) *= b; }
    friend arith_uint256 operator/(const arith_uint256& a, const arith_uint256& b) { return arith_uint256(a) /= b; }
    friend arith_uint256 operator|(const arith_uint256& a, const arith_uint256& b) { return arith_uint256(a) |= b; }
    friend arith_uint256 operator&(const arith_uint256& a, const arith_uint256& b) { return arith_uint256(a) &= b; }
    friend arith_uint256 operator^(const arith_uint256& a, const arith_uint256& b) { return arith_uint256(a) ^= b; }
    friend arith_uint256 operator>>(const arith_uint256& a, unsigned int shift) { return arith_uint256(a) >>= shift; }
    friend arith_uint256 operator<<(const arith_uint256& a, unsigned int shift) { return arith_uint256(a) <<= shift; }
    friend arith_uint256 operator*(const arith_uint256& a, uint32_t b) { return arith_uint256(a) *= b; }
    friend bool operator==(const arith_uint256& a, const arith_uint256& b) { return a.Compare(b) == 0; }
    friend bool operator!=(const arith_uint256& a, const arith_uint256& b) { return a.Compare(b) != 0; }
    friend bool operator>(const arith_uint256& a, const arith_uint256& b) { return a.Compare(b) > 0; }
    friend bool operator<(const arith_uint256& a, const arith_uint256& b) { return a.Compare(b) < 0; }
    friend bool operator>=(const arith_uint256& a, const arith_uint256& b) { return a.Compare(b) >= 0; }
    friend bool operator<=(const arith_uint256& a, const arith_uint256& b) { return a.Compare(b) <= 0; }
    friend bool operator==(const arith_uint256& a, uint64_t b) { return a.EqualsUint64(b); }
    friend bool operator!=(const arith_uint256& a, uint64_t b) { return !a.EqualsUint64(b); }

    /** Position of the highest set bit plus one; 0 for zero. */
    unsigned int Bits() const;
    uint64_t Low64() const { return pn[0] | static_cast<uint64_t>(pn[1]) << 32; }
    double ToDouble() const;

    std::string ToHex() const;
    std::string ToString() const { return ToHex(); }
    void SetFromHex(const char* text);
    void SetFromHex(const std::string& text) { SetFromHex(text.c_str()); }

    /**
     * Decodes the compact form: the top byte is a byte count, bit 0x00800000 a sign and the
     * low 23 bits the mantissa. The flags report a negative or an out-of-range value.
     */
    arith_uint256& SetFromCompact(uint32_t nCompact, bool* pfNegative = nullptr, bool* pfOverflow = nullptr);
    uint32_t ToCompact(bool fNegative = false) const;

    friend uint256 Uint256FromArith(const arith_uint256& a);
    friend arith_uint256 ArithFromUint256(const uint256& a);
};

uint256 Uint256FromArith(const arith_uint256& a);
arith_uint256 ArithFromUint256(const uint256& a);

#endif // VESK_PRIMITIVES_ARITH_UINT256_H
