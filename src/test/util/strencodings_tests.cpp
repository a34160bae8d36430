#include <util/strencodings.h>

#include <support/allocators/secure.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(HexDecodeTest, DigitValues)
{
    for (int c = 0; c < 256; ++c) {
        int expected = -1;
        if (c >= '0' && c <= '9') expected = c - '0';
        if (c >= 'a' && c <= 'f') expected = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') expected = c - 'A' + 10;
        EXPECT_EQ(HexDigitValue(static_cast<char>(c)), expected) << "byte " << c;
    }
}

TEST(HexDecodeTest, DecodeHexChars)
{
    const struct {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"  0a 1B ff", {0x0a, 0x1b, 0xff}},
        {"a b", {}},            // a space splits a pair
        {"123", {0x12}},        // odd final digit dropped
        {"12 3", {0x12}},
        {"0x12", {}},           // 'x' ends decoding after a lone '0'
        {"", {}},
        {"\t\n\v\f\r00", {0x00}}, // every classic whitespace may precede a pair
        {"00ff\x01" "aa", {0x00, 0xff}},
        {"deadBEEF", {0xde, 0xad, 0xbe, 0xef}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeHexChars(c.text), c.bytes) << '"' << c.text << '"';
        EXPECT_EQ(DecodeHexString(c.text), c.bytes) << '"' << c.text << '"';
    }
    // The string form stops at an embedded NUL like the character form.
    EXPECT_EQ(DecodeHexString(std::string("ab\0cd", 5)), Bytes({0xab}));
}

TEST(HexDecodeTest, IsHexString)
{
    const struct {
        std::string text;
        bool hex;
    } cases[] = {
        {"", false}, {"abc", false}, {"0g", false}, {"0A", true}, {"00ff", true},
        {" 00", false}, {"0 ", false}, {std::string("0\0", 2), false}, {"0123456789abcdefABCDEF", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsHexString(c.text), c.hex) << '"' << c.text << '"';
}

// RFC 4648 section 10 test vectors.
const struct {
    const char* plain;
    const char* base64;
    const char* base32;
} RFC4648[] = {
    {"", "", ""},
    {"f", "Zg==", "my======"},
    {"fo", "Zm8=", "mzxq===="},
    {"foo", "Zm9v", "mzxw6==="},
    {"foob", "Zm9vYg==", "mzxw6yq="},
    {"fooba", "Zm9vYmE=", "mzxw6ytb"},
    {"foobar", "Zm9vYmFy", "mzxw6ytboi======"},
};

TEST(Base64Test, Rfc4648Vectors)
{
    for (const auto& v : RFC4648) {
        EXPECT_EQ(EncodeBase64String(v.plain), v.base64);
        bool invalid = true;
        EXPECT_EQ(DecodeBase64Chars(v.base64, &invalid), B(v.plain)) << v.base64;
        EXPECT_FALSE(invalid) << v.base64;
        EXPECT_EQ(DecodeBase64String(v.base64), v.plain);
    }
}

TEST(Base64Test, AllByteValuesRoundTrip)
{
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<unsigned char>(i));
    for (size_t len = 0; len <= all.size(); len += 37) {
        const std::string text = EncodeBase64Bytes(all.data(), len);
        EXPECT_EQ(text.size(), (len + 2) / 3 * 4);
        bool invalid = true;
        EXPECT_EQ(DecodeBase64Chars(text.c_str(), &invalid), Bytes(all.begin(), all.begin() + len));
        EXPECT_FALSE(invalid);
    }
    EXPECT_EQ(EncodeBase64Bytes(all.data() + 0xf8, 8), "+Pn6+/z9/v8=");
}

TEST(Base64Test, DecodeJudgesTheEnd)
{
    const struct {
        const char* text;
        std::string bytes;
        bool invalid;
    } cases[] = {
        {"Zg==", "f", false},
        {"Zg=", "f", true},      // second '=' missing
        {"Zh==", "f", true},     // non-zero unused bits
        {"Zm9v!", "foo", false}, // '!' just ends the data
        {"Z", "", true},
        {"Zg==x", "f", true},    // alphabet character after the padding
        {"Zg==!", "f", false},
        {"Zg==Zg==", "f", true},
        {"Zm8=", "fo", false},
        {"Zm9=", "fo", true},    // non-zero unused bits of three characters
        {"Zm8", "fo", true},
        {"Zm8=Z", "fo", true},
        {"Zm9vY", "foo", true},  // 5 characters: one left over
        {"=", "", false},        // nothing read: count 0
        {"Zm 9v", "f", true},    // whitespace is not skipped
    };
    for (const auto& c : cases) {
        bool invalid = !c.invalid;
        EXPECT_EQ(DecodeBase64Chars(c.text, &invalid), B(c.bytes)) << c.text;
        EXPECT_EQ(invalid, c.invalid) << c.text;
        EXPECT_EQ(DecodeBase64Chars(c.text), B(c.bytes)) << c.text;
    }
}

TEST(Base32Test, Rfc4648Vectors)
{
    for (const auto& v : RFC4648) {
        EXPECT_EQ(EncodeBase32String(v.plain), v.base32);
        bool invalid = true;
        EXPECT_EQ(DecodeBase32Chars(v.base32, &invalid), B(v.plain)) << v.base32;
        EXPECT_FALSE(invalid) << v.base32;
        EXPECT_EQ(DecodeBase32String(v.base32), v.plain);
    }
}

TEST(Base32Test, AllByteValuesRoundTrip)
{
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<unsigned char>(255 - i));
    for (size_t len = 0; len <= all.size(); len += 23) {
        const std::string text = EncodeBase32Bytes(all.data(), len);
        EXPECT_EQ(text.size(), (len + 4) / 5 * 8);
        bool invalid = true;
        EXPECT_EQ(DecodeBase32Chars(text.c_str(), &invalid), Bytes(all.begin(), all.begin() + len));
        EXPECT_FALSE(invalid);
    }
    // Ten bytes give the 16 characters of an onion name.
    const Bytes ten = {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88, 0x77, 0x66};
    EXPECT_EQ(EncodeBase32Bytes(ten.data(), ten.size()), "77xn3tf3vkmyq53g");
}

TEST(Base32Test, DecodeJudgesTheEnd)
{
    const struct {
        const char* text;
        std::string bytes;
        bool invalid;
    } cases[] = {
        {"MY======", "f", false},
        {"my======", "f", false},
        {"my", "f", true},                    // padding missing
        {"mZxW6YtBoI======", "foobar", false}, // either case
        {"m", "", true},
        {"mz======", "f", true},              // non-zero unused bits (2 characters)
        {"my=====", "f", true},
        {"my======a", "f", true},
        {"my======!", "f", false},
        {"mzxq====", "fo", false},
        {"mzxr====", "fo", true},             // 4 characters
        {"mzxw6===", "foo", false},
        {"mzxw7===", "foo", true},            // 5 characters
        {"mzxw6yq=", "foob", false},
        {"mzxw6yr=", "foob", true},           // 7 characters
        {"mzx", "f", true},                   // 3, 6 characters: never valid
        {"mzxw6y", "foo", true},
        {"my1=====", "f", true},              // '1' is not in the alphabet
    };
    for (const auto& c : cases) {
        bool invalid = !c.invalid;
        EXPECT_EQ(DecodeBase32Chars(c.text, &invalid), B(c.bytes)) << c.text;
        EXPECT_EQ(invalid, c.invalid) << c.text;
    }
}

TEST(FilterAllowedCharsTest, Rules)
{
    const struct {
        std::string text;
        int rule;
        std::string filtered;
    } cases[] = {
        {"Hello, World! <x>/(y)", FILTER_GENERAL, "Hello, World x/(y)"},
        {"Hello, World! <x>/(y)", FILTER_UA_COMMENT, "Hello, World xy"},
        {"a.b,c;d-e_f/g:h?i@j(k)", FILTER_GENERAL, "a.b,c;d-e_f/g:h?i@j(k)"},
        {"a.b,c;d-e_f/g:h?i@j(k)", FILTER_UA_COMMENT, "a.b,c;d-e_fgh?i@jk"},
        {std::string("a\0b\tc\nd\xe9" "e%f", 12), FILTER_GENERAL, "abcdef"},
        {"", FILTER_GENERAL, ""},
        {"0123456789", FILTER_UA_COMMENT, "0123456789"},
    };
    for (const auto& c : cases) EXPECT_EQ(FilterAllowedChars(c.text, c.rule), c.filtered);
}

TEST(WrapParagraphTest, Layout)
{
    const struct {
        std::string text;
        size_t width;
        size_t indent;
        std::string wrapped;
    } cases[] = {
        {"aaa bbb ccc", 7, 2, "aaa bbb\n  ccc"},
        {"  aaa   bbb  ", 79, 7, "aaa bbb"},
        {"abcdefghij k", 5, 3, "abcdefghij\n   k"},
        {"", 10, 4, ""},
        {"    ", 10, 4, ""},
        {"a b c d e f", 3, 1, "a b\n c d\n e f"}, // indentation is not counted in the column
        {"ab\ncd ef", 5, 0, "ab\ncd\nef"},        // a line feed is a word character and keeps the column
        {"aa\tbb cc", 5, 0, "aa\tbb\ncc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrapParagraph(c.text, c.width, c.indent), c.wrapped) << '"' << c.text << '"';
    }
}

TEST(NumberParseTest, Precheck)
{
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {"", false}, {" 1", false}, {"1 ", false}, {"1\n", false}, {"\t1", false},
        {std::string("1\0" "2", 3), false}, {"1", true}, {"-x", true}, {"1 2", true},
    };
    for (const auto& c : cases) EXPECT_EQ(PrecheckNumberText(c.text), c.ok) << '"' << c.text << '"';
}

TEST(NumberParseTest, Int32)
{
    constexpr int32_t UNTOUCHED = 424242;
    const struct {
        std::string text;
        bool ok;
        int32_t value; // the out-value afterwards
    } cases[] = {
        {"0", true, 0},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 2147483647},        // saturated
        {"-2147483648", true, INT32_MIN},
        {"-2147483649", false, INT32_MIN},
        {"99999999999999999999", false, 2147483647},
        {"+7", true, 7},
        {"-07", true, -7},
        {"12a", false, 12},                        // partial value is left there
        {"0x10", false, 0},
        {"1 2", false, 1},
        {"-", false, 0},
        {"", false, UNTOUCHED},                    // precheck failure writes nothing
        {" 5", false, UNTOUCHED},
        {"5\n", false, UNTOUCHED},
        {std::string("5\0", 2), false, UNTOUCHED},
    };
    for (const auto& c : cases) {
        int32_t value = UNTOUCHED;
        EXPECT_EQ(ParseInt32Decimal(c.text, &value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(ParseInt32Decimal(c.text, nullptr), c.ok) << '"' << c.text << '"';
    }
}

TEST(NumberParseTest, Int64)
{
    const struct {
        std::string text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"-9223372036854775809", false, INT64_MIN},
        {"2147483648", true, 2147483648LL},
        {"+0", true, 0},
        {"1e3", false, 1},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        int64_t value = -1;
        EXPECT_EQ(ParseInt64Decimal(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(NumberParseTest, Double)
{
    const struct {
        std::string text;
        bool ok;
        double value; // checked only when ok
    } cases[] = {
        {"1e5", true, 100000}, {"1.5", true, 1.5}, {"-0.25", true, -0.25}, {"+2", true, 2},
        {"0", true, 0}, {"1E-2", true, 0.01},
        {"0x1", false, 0}, {"1.5x", false, 0}, {" 1.5", false, 0}, {"1.5 ", false, 0},
        {"1,5", false, 0}, {"1,000", false, 0}, {"", false, 0}, {"abc", false, 0}, {".", false, 0},
    };
    for (const auto& c : cases) {
        double value = -99;
        EXPECT_EQ(ParseDoubleDecimal(c.text, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
}

TEST(FixedPointTest, Table)
{
    constexpr int64_t UNTOUCHED = -424242;
    const struct {
        std::string text;
        int decimals;
        bool ok;
        int64_t value; // written only on success
        bool outOfRange;
    } cases[] = {
        {"0", 8, true, 0, false},
        {"1", 8, true, 100000000, false},
        {"-1", 8, true, -100000000, false},
        {"1.5", 8, true, 150000000, false},
        {"0.00000001", 8, true, 1, false},
        {"0.000000001", 8, false, UNTOUCHED, false}, // scale -1
        {"-0", 8, true, 0, false},
        {"0.0", 8, true, 0, false},
        {"0e5", 8, true, 0, false},
        {"0e19", 0, false, UNTOUCHED, false},
        {"20000000000", 8, true, 2000000000000000000LL, false}, // the bound itself
        {"-20000000000", 8, true, -2000000000000000000LL, false},
        {"20000000000.00000001", 8, false, UNTOUCHED, true},
        {"-20000000000.00000001", 8, false, UNTOUCHED, true},
        {"", 8, false, UNTOUCHED, false},
        {"-", 8, false, UNTOUCHED, false},
        {"01", 8, false, UNTOUCHED, false},
        {"00", 8, false, UNTOUCHED, false},
        {"1.", 8, false, UNTOUCHED, false},
        {".5", 8, false, UNTOUCHED, false},
        {"+1", 8, false, UNTOUCHED, false},
        {"1 ", 8, false, UNTOUCHED, false},
        {" 1", 8, false, UNTOUCHED, false},
        {"1e", 8, false, UNTOUCHED, false},
        {"1e+", 8, false, UNTOUCHED, false},
        {"1e-", 8, false, UNTOUCHED, false},
        {"1.e1", 8, false, UNTOUCHED, false},
        {"--1", 8, false, UNTOUCHED, false},
        {"1x", 8, false, UNTOUCHED, false},
        {"1e2", 0, true, 100, false},
        {"1e+2", 0, true, 100, false},
        {"1e18", 0, true, 1000000000000000000LL, false},
        {"2e18", 0, true, 2000000000000000000LL, false},
        {"-2e18", 0, true, -2000000000000000000LL, false},
        {"3e18", 0, false, UNTOUCHED, false},  // growth guard, no flag
        {"-3e18", 0, false, UNTOUCHED, false}, // the guard holds on the negative side too
        {"1e19", 0, false, UNTOUCHED, false},  // scale 19
        {"2000000000000000001", 0, false, UNTOUCHED, true},
        {"2000000000000000010", 0, false, UNTOUCHED, false},
        {"20000000000000000000", 0, false, UNTOUCHED, false},
        {"1.0", 0, true, 1, false},
        {"1.10", 0, false, UNTOUCHED, false}, // scale -1
        {"1E-2", 2, true, 1, false},
        {"12.5e-1", 2, true, 125, false},
        {"12.5e-1", 1, false, UNTOUCHED, false}, // 12.5 tenths is no whole count
        {"100", 16, true, 1000000000000000000LL, false},
        {"1000", 16, false, UNTOUCHED, false},
        {"0.1000000000000000000000000000000000000000000001e46", 0, false, UNTOUCHED, false},
        {"1000000000000000000000000000000e-30", 0, true, 1, false}, // trailing zeros never overflow
        {"1e99999999999999999999", 0, false, UNTOUCHED, false},      // exponent guard
        {"0.00000000000000000001e20", 0, true, 1, false},
        {"123456789.12345678", 8, true, 12345678912345678LL, false},
    };
    for (const auto& c : cases) {
        int64_t value = UNTOUCHED;
        bool outOfRange = false;
        EXPECT_EQ(ParseFixedPoint(c.text, c.decimals, &value, &outOfRange), c.ok) << '"' << c.text << "\" " << c.decimals;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(outOfRange, c.outOfRange) << c.text;
        EXPECT_EQ(ParseFixedPoint(c.text, c.decimals, nullptr, nullptr), c.ok) << c.text;
    }
}

TEST(FixedPointTest, FlagIsNeverCleared)
{
    bool outOfRange = true;
    int64_t value = 0;
    EXPECT_TRUE(ParseFixedPoint("1", 8, &value, &outOfRange));
    EXPECT_TRUE(outOfRange);
    EXPECT_EQ(value, 100000000);
}

TEST(LenientIntTest, Conversions)
{
    const struct {
        std::string text;
        int64_t value64;
        int value32;
    } cases[] = {
        {"  -12abc", -12, -12},
        {"abc", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {"+5", 5, 5},
        {"\t\n\v\f\r 7", 7, 7},
        {"1 2", 1, 1},
        {"99999999999999999999", INT64_MAX, INT32_MAX},
        {"-99999999999999999999", INT64_MIN, INT32_MIN},
        {"9223372036854775807", INT64_MAX, INT32_MAX},
        {"-9223372036854775808", INT64_MIN, INT32_MIN},
        {"9223372036854775808", INT64_MAX, INT32_MAX},
        {"2147483648", 2147483648LL, INT32_MAX},
        {"-2147483648", -2147483648LL, INT32_MIN},
        {"0x10", 0, 0},
        {"007", 7, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharsToInt64(c.text.c_str()), c.value64) << '"' << c.text << '"';
        EXPECT_EQ(StringToInt64(c.text), c.value64) << '"' << c.text << '"';
        EXPECT_EQ(StringToInt(c.text), c.value32) << '"' << c.text << '"';
    }
}

TEST(LenientIntTest, ToString)
{
    EXPECT_EQ(Int64ToString(-5), "-5");
    EXPECT_EQ(Int64ToString(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(Int64ToString(INT64_MAX), "9223372036854775807");
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(IntToString(INT32_MIN), "-2147483648");
    for (int64_t n : {int64_t{0}, int64_t{-1}, int64_t{123456789012345}, INT64_MIN, INT64_MAX}) {
        int64_t back = 0;
        EXPECT_TRUE(ParseInt64Decimal(Int64ToString(n), &back));
        EXPECT_EQ(back, n);
    }
}

TEST(ToHexTest, ByteSources)
{
    const unsigned char raw[] = {0x00, 0x0f, 0xa0, 0xff};
    const Bytes vec(raw, raw + 4);
    const std::vector<char> signedBytes = {'\x00', '\x0f', '\xa0', '\xff'}; // a stream's bytes are signed
    SecureByteVector secure(raw, raw + 4);
    unsigned char mutableRaw[4] = {0x00, 0x0f, 0xa0, 0xff};

    EXPECT_EQ(ToHex(raw, raw + 4), "000fa0ff");
    EXPECT_EQ(ToHex(raw, raw + 4, true), "00 0f a0 ff");
    EXPECT_EQ(ToHex(mutableRaw, mutableRaw + 4, true), "00 0f a0 ff");
    EXPECT_EQ(ToHex(vec.begin(), vec.end()), "000fa0ff");
    EXPECT_EQ(ToHex(vec), "000fa0ff");
    EXPECT_EQ(ToHex(vec, true), "00 0f a0 ff");
    EXPECT_EQ(ToHex(signedBytes), "000fa0ff");
    EXPECT_EQ(ToHex(secure.begin(), secure.end()), "000fa0ff");
    EXPECT_EQ(ToHex(raw), "000fa0ff");

    EXPECT_EQ(ToHex(raw + 3, raw + 4, true), "ff"); // one byte: no space
    EXPECT_EQ(ToHex(raw, raw, true), "");
    EXPECT_EQ(ToHex(Bytes()), "");
}

TEST(ToHexTest, ByteArraysGiveTheDigitsOfTheByteLoop)
{
    // Byte arrays are written 32 and sixteen bytes at a time, through a buffer of 2048 bytes'
    // digits; signed bytes go through the byte loop.
    Bytes all;
    for (int i = 0; i < 5000; i++) all.push_back(static_cast<unsigned char>(i * 7 + 3));
    for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 256, 2047, 2048, 2049, 4096, 5000}) {
        SCOPED_TRACE(n);
        const Bytes bytes(all.begin(), all.begin() + n);
        const std::vector<char> signedBytes(bytes.begin(), bytes.end());
        EXPECT_EQ(ToHex(bytes), ToHex(signedBytes));
        EXPECT_EQ(ToHex(bytes.data(), bytes.data() + n), ToHex(signedBytes));
    }
}

TEST(ToHexTest, AllBytesRoundTripThroughDecoder)
{
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<unsigned char>(i));
    const std::string hex = ToHex(all);
    EXPECT_EQ(hex.size(), 512u);
    EXPECT_TRUE(IsHexString(hex));
    EXPECT_EQ(DecodeHexString(hex), all);
    EXPECT_EQ(DecodeHexString(ToHex(all, true)), all); // the spaced form decodes too
}

} // namespace
