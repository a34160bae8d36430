/*
 * Tests the 256-bit integer arith_uint256: the compact encoding, division, wrapping arithmetic,
 * shifts and conversions. Edge cases are compared with known values, while seeded random operands
 * are compared with the compiler's 128-bit integers through FromU128 and ToU128. The generators
 * have fixed seeds, so a failure can be repeated.
 */
#include <primitives/arith_uint256.h>
#include <primitives/uint256.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

// An extension of GCC and Clang, not standard C++.
typedef unsigned __int128 u128;

arith_uint256 FromU128(u128 v) { return (arith_uint256(static_cast<uint64_t>(v >> 64)) << 64) | arith_uint256(static_cast<uint64_t>(v)); }

// Reads only the low four 32-bit words; anything above 128 bits is dropped, so comparisons made
// through it say nothing about the upper half.
u128 ToU128(const arith_uint256& a)
{
    return (static_cast<u128>(a.Word(3)) << 96) | (static_cast<u128>(a.Word(2)) << 64) | (static_cast<u128>(a.Word(1)) << 32) | a.Word(0);
}

arith_uint256 FromHex(const char* hex)
{
    arith_uint256 a;
    a.SetFromHex(hex);
    return a;
}

const arith_uint256 MAX = ~arith_uint256(0);

TEST(ArithUint256, CompactDecoding)
{
    // The top byte of a compact word is a length in bytes, bit 0x00800000 the sign and the other
    // 23 bits the mantissa; the value is mantissa * 256^(length - 3). 0x04123456 thus gives
    // 0x12345600, and 0x01123456 loses two bytes and gives 0x12. In 0x01803456 nothing is left of
    // the mantissa, so the sign is dropped too. 0x22000001 is 2^248 and fits, 0x23000001 would be
    // 2^256 and overflows.
    struct Case {
        uint32_t compact;
        const char* value;
        bool negative;
        bool overflow;
    } cases[] = {
        {0x1D00FFFF, "00000000ffff0000000000000000000000000000000000000000000000000000", false, false},
        {0x01123456, "12", false, false},
        {0x02123456, "1234", false, false},
        {0x03123456, "123456", false, false},
        {0x04123456, "12345600", false, false},
        {0x04923456, "12345600", true, false},
        {0x00923456, "0", false, false},
        {0x01803456, "0", false, false},
        {0x02800000, "0", false, false},
        {0x05009234, "0000000092340000", false, false},
        {0x20123456, "1234560000000000000000000000000000000000000000000000000000000000", false, false},
        {0xFF123456, "0", false, true},
        {0x22000001, "0100000000000000000000000000000000000000000000000000000000000000", false, false},
        {0x23000001, "0", false, true},
        {0x21000100, "0100000000000000000000000000000000000000000000000000000000000000", false, false},
        {0x22000100, "0", false, true},
        {0x20010000, "0100000000000000000000000000000000000000000000000000000000000000", false, false},
        {0x21010000, "0", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compact);
        // Both flags start as the opposite of what is expected, so a decoder that fails to write
        // one of them is caught.
        bool negative = !c.negative;
        bool overflow = !c.overflow;
        arith_uint256 a;
        a.SetFromCompact(c.compact, &negative, &overflow);
        EXPECT_EQ(negative, c.negative);
        EXPECT_EQ(overflow, c.overflow);
        // After an overflow only the flag counts; the value is not compared.
        if (!c.overflow) {
            EXPECT_EQ(a, FromHex(c.value));
        }
    }
}

TEST(ArithUint256, CompactEncoding)
{
    // Encoding keeps just the leading bytes, so it can lose precision. The value of 32 ff bytes
    // would have the mantissa 0xffffff, whose top bit is the sign; it is shifted to 0x00ffff and
    // the length rises from 32 to 33, giving 0x2100ffff.
    struct Case {
        const char* value;
        bool negative;
        uint32_t compact;
    } cases[] = {
        {"0", false, 0x00000000},
        {"12", false, 0x01120000},
        {"80", false, 0x02008000},   // 0x01800000 would carry the sign bit
        {"1234", false, 0x02123400},
        {"123456", false, 0x03123456},
        {"923456", false, 0x04009234}, // likewise one byte longer
        {"12345600", true, 0x04923456},
        {"00000000ffff0000000000000000000000000000000000000000000000000000", false, 0x1D00FFFF},
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false, 0x2100ffff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FromHex(c.value).ToCompact(c.negative), c.compact);
    }
    // A negative request on a zero mantissa stays positive.
    EXPECT_EQ(arith_uint256(0).ToCompact(true), 0u);
}

TEST(ArithUint256, CompactRoundTripOfWellFormedWords)
{
    // Every normalised compact word (no sign, mantissa top byte non-zero) survives decode and encode.
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; i++) {
        // Lengths run from 3 to 32: below 3 decoding would shift mantissa bytes out, and up to 32
        // a three-byte mantissa still fits into 256 bits.
        uint32_t size = 3 + rng() % 30;
        // At least 0x010000 keeps the top byte non-zero, and staying below 0x7fffff keeps the sign
        // bit clear.
        uint32_t mantissa = 0x010000 + rng() % (0x7fffff - 0x010000);
        uint32_t compact = size << 24 | mantissa;
        bool overflow = false;
        arith_uint256 a;
        a.SetFromCompact(compact, nullptr, &overflow);
        ASSERT_FALSE(overflow);
        ASSERT_EQ(a.ToCompact(), compact) << std::hex << compact;
    }
}

TEST(ArithUint256, DivisionByZeroThrowsAndZeroesTheDividend)
{
    arith_uint256 a = FromHex("1234567890abcdef");
    try {
        a /= arith_uint256(0);
        FAIL() << "no exception";
    } catch (const uint_error& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
    // The dividend is already cleared when the exception arrives, so code that catches it cannot
    // go on with the old value.
    EXPECT_EQ(a, arith_uint256(0));
    EXPECT_THROW(arith_uint256(0) / arith_uint256(0), uint_error);
}

TEST(ArithUint256, DivisionEdges)
{
    EXPECT_EQ(MAX / arith_uint256(1), MAX);
    EXPECT_EQ(arith_uint256(5) / arith_uint256(7), arith_uint256(0));
    EXPECT_EQ(MAX / MAX, arith_uint256(1));
    // The divisor already occupies the top bit, so the quotient can be no more than 1.
    EXPECT_EQ(MAX / (arith_uint256(1) << 255), arith_uint256(1));
    EXPECT_EQ(MAX / arith_uint256(2), MAX >> 1);
}

TEST(ArithUint256, MatchesNative128BitArithmetic)
{
    // Below 2^128 the results must equal the compiler's own 128-bit arithmetic.
    std::mt19937_64 rng(42);
    for (int i = 0; i < 5000; i++) {
        // With at most 127 and 64 bits, the sum stays below 2^128 and the native result cannot
        // wrap.
        const int abits = 1 + rng() % 127, bbits = 1 + rng() % 64;
        u128 a = ((static_cast<u128>(rng()) << 64) | rng()) >> (128 - abits);
        u128 b = ((static_cast<u128>(rng()) << 64) | rng()) >> (128 - bbits);
        // Zero would throw on one side and be undefined behaviour on the other.
        if (b == 0) b = 1;
        const arith_uint256 A = FromU128(a), B = FromU128(b);
        ASSERT_EQ(ToU128(A + B), a + b);
        if (a >= b) {
            ASSERT_EQ(ToU128(A - B), a - b);
        }
        ASSERT_EQ(ToU128(A / B), a / b);
        // A product has at most abits + bbits bits. Within 128 the native result is exact, and
        // dividing by B must give back A.
        if (abits + bbits <= 128) {
            ASSERT_EQ(ToU128(A * B), a * b);
            ASSERT_EQ((A * B) / B, A);
        }
        const uint32_t small = static_cast<uint32_t>(rng());
        // A 96-bit number times a 32-bit one still fits into 128 bits.
        if (abits <= 96) {
            ASSERT_EQ(ToU128(A * small), a * small);
        }
        const unsigned shift = rng() % 127;
        ASSERT_EQ(ToU128(A >> shift), a >> shift);
        ASSERT_EQ(A < B, a < b);
        ASSERT_EQ(A == B, a == b);
    }
}

TEST(ArithUint256, WrapsModulo2To256)
{
    EXPECT_EQ(arith_uint256(0) - arith_uint256(1), MAX);
    EXPECT_EQ(MAX + arith_uint256(1), arith_uint256(0));
    EXPECT_EQ((arith_uint256(1) << 255) * 2u, arith_uint256(0));
    EXPECT_EQ((arith_uint256(1) << 128) * (arith_uint256(1) << 128), arith_uint256(0));
    // 3 * 2^254 doubled is 2^256 + 2^255; the first part falls off the top and 2^255 remains.
    EXPECT_EQ((arith_uint256(3) << 254) * arith_uint256(2), arith_uint256(1) << 255);
    arith_uint256 m = MAX;
    ++m;
    EXPECT_EQ(m, arith_uint256(0));
    --m;
    EXPECT_EQ(m, MAX);
}

TEST(ArithUint256, ShiftsAndBits)
{
    // The shifts lie on both sides of 32-bit and 64-bit boundaries, where bits move from one word
    // to the next.
    struct Case {
        unsigned shift;
        unsigned bits;
    } cases[] = {{0, 1}, {1, 2}, {31, 32}, {32, 33}, {63, 64}, {64, 65}, {200, 201}, {255, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        const arith_uint256 v = arith_uint256(1) << c.shift;
        EXPECT_EQ(v.Bits(), c.bits);
        EXPECT_EQ(v >> c.shift, arith_uint256(1));
    }
    EXPECT_EQ(arith_uint256(0).Bits(), 0u);
    EXPECT_EQ(arith_uint256(0x80).Bits(), 8u);
    // Shifting by the full width or more must clear the value. A shift count reduced modulo the
    // width would leave it unchanged here.
    EXPECT_EQ(arith_uint256(1) << 256, arith_uint256(0));
    EXPECT_EQ(MAX >> 256, arith_uint256(0));
    EXPECT_EQ(MAX >> 300, arith_uint256(0));
    // 36 is one whole word and 4 more bits, so both the word move and the carry between words are
    // used.
    EXPECT_EQ(FromHex("0123456789abcdef") << 36, FromHex("123456789abcdef000000000"));
    EXPECT_EQ(FromHex("123456789abcdef000000000") >> 36, FromHex("0123456789abcdef"));
    EXPECT_EQ((MAX << 4) >> 4, MAX >> 4);
}

TEST(ArithUint256, BlockWorkIdentity)
{
    // (~t / (t + 1)) + 1 must equal floor(2^256 / (t + 1)); for t + 1 a power of two the
    // quotient is known exactly.
    for (unsigned k = 1; k < 256; k += 7) {
        SCOPED_TRACE(k);
        // 2^256 does not fit into the type, which is why the quotient is computed in this indirect
        // way. For k = 8, t is 255 and the result 2^248. The loop starts at 1 because k = 0 would
        // need the result 2^256.
        const arith_uint256 t = (arith_uint256(1) << k) - arith_uint256(1);
        EXPECT_EQ((~t / (t + arith_uint256(1))) + arith_uint256(1), arith_uint256(1) << (256 - k));
    }
    // floor(2^256 / 3) is 0x5555...55 (256 bits).
    EXPECT_EQ((~arith_uint256(2) / arith_uint256(3)) + arith_uint256(1),
              FromHex("5555555555555555555555555555555555555555555555555555555555555555"));
}

TEST(ArithUint256, ConversionsAndText)
{
    const uint256 u = uint256S("00000fffff000000000000000000000000000000000000000000000000000001");
    const arith_uint256 a = ArithFromUint256(u);
    // Word 0 is the least significant, so the last hex digits of the text end up there and the
    // first eight in word 7.
    EXPECT_EQ(a.Word(0), 1u);
    EXPECT_EQ(a.Word(7), 0x00000fffu);
    EXPECT_EQ(a.Word(6), 0xff000000u);
    EXPECT_EQ(Uint256FromArith(a), u);
    EXPECT_EQ(a.ToString(), "00000fffff000000000000000000000000000000000000000000000000000001");
    EXPECT_EQ(a.ToHex(), u.ToHex());
    // Leading spaces and the 0x prefix are skipped.
    EXPECT_EQ(FromHex("  0xFF").Low64(), 0xffu);
    arith_uint256 fromText;
    fromText.SetFromHex(std::string("10000000000000000"));
    EXPECT_EQ(fromText.Low64(), 0u);
    EXPECT_TRUE(FromHex("10000000000000000") == arith_uint256(1) << 64);
    EXPECT_TRUE(arith_uint256(0x1234567890ull) == 0x1234567890ull);
    // The value is 2^64 + 5: its low 64 bits equal 5, so the comparison has to look at the upper
    // words as well.
    EXPECT_FALSE((arith_uint256(1) << 64 | arith_uint256(5)) == 5ull);
    // Numeric order, unlike the byte order of uint256.
    EXPECT_LT(arith_uint256(0xff), arith_uint256(1) << 8);
    EXPECT_DOUBLE_EQ((arith_uint256(1) << 64).ToDouble(), 18446744073709551616.0);
    EXPECT_DOUBLE_EQ(arith_uint256(0x12345).ToDouble(), 74565.0);
    // A double has too few bits for 2^256 - 1, so the nearest value, 2^256, is expected.
    EXPECT_DOUBLE_EQ(MAX.ToDouble(), std::ldexp(1.0, 256));
}

} // namespace
