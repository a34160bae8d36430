/*
 * Converts between bytes, text and numbers without depending on the process locale for its
 * character tests. Hex, Base64 and Base32 decoding share one set of lookup tables built at compile
 * time, and each decoder stops at the first character its table does not know, which includes the
 * terminating NUL. The std::string overloads forward to the pointer versions, so an embedded NUL
 * ends decoding there, while encoding takes the full length. Number parsing comes in two kinds:
 * strict parsers that report failure, and lenient conversions that saturate. Hex output goes from
 * HexText through WriteHexDigits, which hands the data to ever narrower loops.
 */
#include <util/strencodings.h>

#include <crypto/x11_vector.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string_view>

namespace {

constexpr std::string_view ALPHANUMERIC = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// The general set is the user-agent comment set plus '/', ':', '(' and ')'. Being string_views,
// neither set contains the literal's closing NUL, so a NUL inside a text is filtered out.
constexpr std::string_view FILTER_GENERAL_EXTRA = " .,;-_/:?@()";
constexpr std::string_view FILTER_UA_COMMENT_EXTRA = " .,;-_?@";

constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Encoding writes lower case, while the decode table also takes upper case. The digits 0, 1, 8 and
// 9 are not in this alphabet and end a decode.
constexpr char BASE32_ALPHABET[] = "abcdefghijklmnopqrstuvwxyz234567";

// Maps a character, taken as an unsigned index, to its digit value, or to -1 when it is no digit
// of that encoding.
struct DecodeTables {
    signed char hex[256];
    int32_t base64[256];
    int32_t base32[256];
    constexpr DecodeTables() : hex(), base64(), base32()
    {
        // Everything starts as -1 because 0 is a real digit value; an entry left at zero would
        // make a NUL decode as a digit and carry the scan past the end of the text.
        for (int i = 0; i < 256; ++i) hex[i] = -1, base64[i] = -1, base32[i] = -1;
        for (int i = 0; i < 10; ++i) hex['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i) hex['a' + i] = hex['A' + i] = static_cast<signed char>(10 + i);
        for (int i = 0; i < 64; ++i) base64[static_cast<unsigned char>(BASE64_ALPHABET[i])] = i;
        for (int i = 0; i < 26; ++i) base32['a' + i] = base32['A' + i] = i;
        for (int i = 0; i < 6; ++i) base32['2' + i] = 26 + i;
    }
};
constexpr DecodeTables TABLES;

// The cast keeps characters above 127 from becoming negative indexes where char is signed.
inline int32_t Base64Value(char c) { return TABLES.base64[static_cast<unsigned char>(c)]; }
inline int32_t Base32Value(char c) { return TABLES.base32[static_cast<unsigned char>(c)]; }

/** Whether `count` '=' characters follow at p and then a character outside the alphabet. */
bool PaddingEndsAt(const char* p, int count, int32_t (*value)(char))
{
    // Leaving at the first mismatch also keeps p[count] within the text: it is read only after all
    // the padding before it was found.
    for (int i = 0; i < count; ++i) {
        if (p[i] != '=') return false; // also stops at the terminating NUL
    }
    return value(p[count]) == -1;
}

} // namespace

signed char HexDigitValue(char c)
{
    return TABLES.hex[static_cast<unsigned char>(c)];
}

bool IsHexString(const std::string& text)
{
    if (text.empty() || text.size() % 2 != 0) return false;
    for (char c : text) {
        if (HexDigitValue(c) < 0) return false;
    }
    return true;
}

// Whitespace is skipped before a pair but not inside one: "4a 4b" gives 0x4a and 0x4b, while "4 a"
// gives nothing. A lone last digit is dropped, so "4a4" gives just 0x4a.
std::vector<unsigned char> DecodeHexChars(const char* p)
{
    std::vector<unsigned char> bytes;
    while (true) {
        while (IsClassicSpace(*p)) ++p;
        const signed char high = HexDigitValue(*p);
        if (high < 0) break;
        ++p;
        const signed char low = HexDigitValue(*p);
        if (low < 0) break;
        ++p;
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

std::vector<unsigned char> DecodeHexString(const std::string& text)
{
    return DecodeHexChars(text.c_str());
}

std::string EncodeBase64Bytes(const unsigned char* p, size_t len)
{
    std::string text;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters, padding included.
    text.reserve((len + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        const uint32_t group = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
        text.push_back(BASE64_ALPHABET[(group >> 18) & 63]);
        text.push_back(BASE64_ALPHABET[(group >> 12) & 63]);
        text.push_back(BASE64_ALPHABET[(group >> 6) & 63]);
        text.push_back(BASE64_ALPHABET[group & 63]);
    }
    // One byte left fills two characters, the second padded with zero bits: 0x4d gives 19 and 16,
    // hence "TQ==".
    if (len - i == 1) {
        const uint32_t group = uint32_t{p[i]} << 16;
        text.push_back(BASE64_ALPHABET[(group >> 18) & 63]);
        text.push_back(BASE64_ALPHABET[(group >> 12) & 63]);
        text += "==";
    } else if (len - i == 2) {
        const uint32_t group = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8);
        text.push_back(BASE64_ALPHABET[(group >> 18) & 63]);
        text.push_back(BASE64_ALPHABET[(group >> 12) & 63]);
        text.push_back(BASE64_ALPHABET[(group >> 6) & 63]);
        text += "=";
    }
    return text;
}

std::string EncodeBase64String(const std::string& text)
{
    return EncodeBase64Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Bits are collected six at a time and a byte is emitted once eight are there. The bytes decoded
// so far are returned even when the text is judged invalid, so a caller who cares has to pass
// invalid and look at it.
std::vector<unsigned char> DecodeBase64Chars(const char* p, bool* invalid)
{
    if (invalid) *invalid = false;
    std::vector<unsigned char> bytes;
    bytes.reserve(std::strlen(p) * 3 / 4);
    uint32_t bits = 0; // pending bits, fewer than 8 after each character
    int bitCount = 0;
    size_t count = 0;
    for (int32_t v; (v = Base64Value(*p)) != -1; ++p, ++count) {
        bits = (bits << 6) | static_cast<uint32_t>(v);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.push_back(static_cast<unsigned char>(bits >> bitCount));
            // Drops the bits already emitted, so that what remains at the end is exactly the
            // leftover tested against zero below.
            bits &= (1u << bitCount) - 1;
        }
    }
    if (invalid) {
        switch (count % 4) {
        case 0: break;
        // Two characters carry 12 bits, one byte and 4 spare bits that must be zero: "TQ=="
        // passes, while "TR==" leaves a 1 and is invalid, though both decode to 0x4d. Three
        // characters leave 2 spare bits.
        case 2: *invalid = bits != 0 || !PaddingEndsAt(p, 2, Base64Value); break;
        case 3: *invalid = bits != 0 || !PaddingEndsAt(p, 1, Base64Value); break;
        // A single character over holds 6 bits, too few for a byte, so no encoder ends that way.
        default: *invalid = true; break;
        }
    }
    return bytes;
}

std::string DecodeBase64String(const std::string& text)
{
    const std::vector<unsigned char> bytes = DecodeBase64Chars(text.c_str());
    return std::string(bytes.begin(), bytes.end());
}

std::string EncodeBase32Bytes(const unsigned char* p, size_t len)
{
    // Padding by the bytes in the last group of five: one byte takes 2 characters and 6 signs, two
    // take 4 and 4, three take 5 and 3, four take 7 and 1.
    static constexpr int PADDING[5] = {0, 6, 4, 3, 1};
    std::string text;
    text.reserve((len + 4) / 5 * 8);
    uint64_t bits = 0;
    int bitCount = 0;
    for (size_t i = 0; i < len; ++i) {
        bits = (bits << 8) | p[i];
        bitCount += 8;
        while (bitCount >= 5) {
            bitCount -= 5;
            text.push_back(BASE32_ALPHABET[(bits >> bitCount) & 31]);
        }
        bits &= (uint64_t{1} << bitCount) - 1;
    }
    // The last 1 to 4 bits are moved to the top of a five-bit digit. For the byte 0x66 the loop
    // writes 12 ('m') and leaves 110, which becomes 11000 = 24 ('y'), giving "my======".
    if (bitCount > 0) text.push_back(BASE32_ALPHABET[(bits << (5 - bitCount)) & 31]);
    text.append(PADDING[len % 5], '=');
    return text;
}

std::string EncodeBase32String(const std::string& text)
{
    return EncodeBase32Bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Works as DecodeBase64Chars does, with five bits per character.
std::vector<unsigned char> DecodeBase32Chars(const char* p, bool* invalid)
{
    if (invalid) *invalid = false;
    std::vector<unsigned char> bytes;
    bytes.reserve(std::strlen(p) * 5 / 8);
    uint32_t bits = 0;
    int bitCount = 0;
    size_t count = 0;
    for (int32_t v; (v = Base32Value(*p)) != -1; ++p, ++count) {
        bits = (bits << 5) | static_cast<uint32_t>(v);
        bitCount += 5;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.push_back(static_cast<unsigned char>(bits >> bitCount));
            bits &= (1u << bitCount) - 1;
        }
    }
    if (invalid) {
        switch (count % 8) {
        case 0: break;
        case 2: *invalid = bits != 0 || !PaddingEndsAt(p, 6, Base32Value); break;
        case 4: *invalid = bits != 0 || !PaddingEndsAt(p, 4, Base32Value); break;
        case 5: *invalid = bits != 0 || !PaddingEndsAt(p, 3, Base32Value); break;
        case 7: *invalid = bits != 0 || !PaddingEndsAt(p, 1, Base32Value); break;
        // Remainders of 1, 3 and 6 characters would leave 5, 7 and 6 bits over, at least one whole
        // character that adds nothing to the bytes, so no encoder produces them.
        default: *invalid = true; break;
        }
    }
    return bytes;
}

std::string DecodeBase32String(const std::string& text)
{
    const std::vector<unsigned char> bytes = DecodeBase32Chars(text.c_str());
    return std::string(bytes.begin(), bytes.end());
}

std::string FilterAllowedChars(const std::string& text, int rule)
{
    // An unknown rule number is a programming error; without this check it would silently get the
    // user-agent comment set.
    assert(rule == FILTER_GENERAL || rule == FILTER_UA_COMMENT);
    const std::string_view extra = rule == FILTER_GENERAL ? FILTER_GENERAL_EXTRA : FILTER_UA_COMMENT_EXTRA;
    std::string result;
    for (char c : text) {
        if (ALPHANUMERIC.find(c) != std::string_view::npos || extra.find(c) != std::string_view::npos) result.push_back(c);
    }
    return result;
}

// Only spaces separate words; runs of them collapse into one, and those at the start or end
// vanish. A word longer than width is not split. With width 10, "one two three" puts "one two" on
// the first line, since 8 + 5 exceeds 10 for "three".
std::string WrapParagraph(const std::string& text, size_t width, size_t indent)
{
    std::string out;
    size_t col = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        pos = text.find_first_not_of(' ', pos);
        if (pos == std::string::npos) break;
        size_t wordEnd = text.find(' ', pos);
        if (wordEnd == std::string::npos) wordEnd = text.size();
        const size_t wordLen = wordEnd - pos;
        if (col > 0) {
            if (col + wordLen > width) {
                out.push_back('\n');
                out.append(indent, ' ');
                col = 0;
            } else {
                out.push_back(' ');
            }
        }
        out.append(text, pos, wordLen);
        // The 1 stands for the space that would come before the next word, so the test above needs
        // no extra term.
        col += wordLen + 1;
        pos = wordEnd;
    }
    return out;
}

// strtol and its relatives skip leading whitespace and stop at a NUL, so both are refused here,
// before they could hide part of the text. A text refused here leaves the caller's out-value
// untouched.
bool PrecheckNumberText(const std::string& text)
{
    if (text.empty()) return false;
    if (IsClassicSpace(text.front()) || IsClassicSpace(text.back())) return false;
    return text.find('\0') == std::string::npos;
}

bool ParseInt32Decimal(const std::string& text, int32_t* out)
{
    if (!PrecheckNumberText(text)) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success; a value left from an earlier
    // call would make a good number fail.
    errno = 0;
    long n = std::strtol(text.c_str(), &end, 10);
    // long may be wider than 32 bits: saturate as a 32-bit strtol would.
    if (n > INT32_MAX) {
        n = INT32_MAX;
        errno = ERANGE;
    } else if (n < INT32_MIN) {
        n = INT32_MIN;
        errno = ERANGE;
    }
    if (out) *out = static_cast<int32_t>(n);
    // The precheck ruled out inner NULs, so a NUL at end means the whole text was used. For "12x"
    // end points at 'x', and for "+" at the sign, so both fail.
    return end != nullptr && *end == '\0' && errno == 0;
}

bool ParseInt64Decimal(const std::string& text, int64_t* out)
{
    if (!PrecheckNumberText(text)) return false;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (out) *out = static_cast<int64_t>(n);
    return end != nullptr && *end == '\0' && errno == 0;
}

bool ParseDoubleDecimal(const std::string& text, double* out)
{
    if (!PrecheckNumberText(text)) return false;
    // Refuses a hexadecimal prefix outright rather than leaving it to the stream.
    if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') return false;
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0;
    stream >> value;
    if (out) *out = value;
    // eof means that nothing was left behind the number; "1.5x" stops at 'x' and fails.
    return stream.eof() && !stream.fail();
}

namespace {

constexpr int64_t FIXED_POINT_BOUND = 2000000000000000000LL; // the largest amount the asset rules allow
// A mantissa no larger than this can be multiplied by 10 and take one more digit, reaching at most
// 2*10^18 + 9, well within int64_t.
constexpr int64_t FIXED_POINT_GUARD = FIXED_POINT_BOUND / 10;

/** A zero is only counted; other digits first apply the pending zeros, so trailing zeros never overflow. */
bool TakeMantissaDigit(char c, int64_t& mantissa, int64_t& pendingZeros)
{
    if (c == '0') {
        ++pendingZeros;
        return true;
    }
    // Runs once for the digit itself and once for each pending zero: in "1005" the 5 finds
    // mantissa 1 and two zeros, multiplies three times and adds, giving 1005.
    for (int64_t i = 0; i <= pendingZeros; ++i) {
        if (mantissa > FIXED_POINT_GUARD) return false;
        mantissa *= 10;
    }
    mantissa += c - '0';
    pendingZeros = 0;
    return true;
}

} // namespace

// Gathers the digits as an integer mantissa, then applies one power of ten, so no floating point
// rounds the amount. "1.50" with 8 decimals gives mantissa 15, one pending zero and two fraction
// digits, so scale is -2 + 1 + 8 = 7 and the result 150000000.
bool ParseFixedPoint(const std::string& text, int decimals, int64_t* amountOut, bool* outOfRange)
{
    // Longer texts would wrap a 32-bit length; no amount needs one.
    if (text.size() > static_cast<size_t>(INT_MAX)) return false;
    const int end = static_cast<int>(text.size());
    if (end <= 0) return false;

    int64_t mantissa = 0;
    int64_t pendingZeros = 0;
    int64_t fractionDigits = 0;
    int64_t exponent = 0;
    bool negative = false;
    int ptr = 0;

    if (text[ptr] == '-') {
        negative = true;
        ++ptr;
    }
    // A leading zero must stand alone: "0.5" goes on to the fraction, while "05" stops at the 5
    // and fails the end test below.
    if (ptr < end && text[ptr] == '0') {
        ++ptr;
    } else if (ptr < end && text[ptr] >= '1' && text[ptr] <= '9') {
        while (ptr < end && IsDigit(text[ptr])) {
            if (!TakeMantissaDigit(text[ptr], mantissa, pendingZeros)) return false;
            ++ptr;
        }
    } else {
        return false;
    }
    if (ptr < end && text[ptr] == '.') {
        ++ptr;
        // A point needs at least one digit after it, so "1." is refused.
        if (ptr >= end || !IsDigit(text[ptr])) return false;
        while (ptr < end && IsDigit(text[ptr])) {
            if (!TakeMantissaDigit(text[ptr], mantissa, pendingZeros)) return false;
            ++ptr;
            ++fractionDigits;
        }
    }
    bool exponentNegative = false;
    if (ptr < end && (text[ptr] == 'e' || text[ptr] == 'E')) {
        ++ptr;
        if (ptr < end && text[ptr] == '+') {
            ++ptr;
        } else if (ptr < end && text[ptr] == '-') {
            exponentNegative = true;
            ++ptr;
        }
        if (ptr >= end || !IsDigit(text[ptr])) return false;
        while (ptr < end && IsDigit(text[ptr])) {
            // Keeps the multiplication below from overflowing however many exponent digits are
            // given.
            if (exponent > FIXED_POINT_GUARD) return false;
            exponent = exponent * 10 + (text[ptr] - '0');
            ++ptr;
        }
    }
    if (ptr != end) return false;

    const int64_t scale = (exponentNegative ? -exponent : exponent) - fractionDigits + pendingZeros + decimals;
    // A negative scale means a nonzero digit finer than the given decimals, which is refused
    // rather than rounded: "1.23" with 1 decimal gives -1.
    if (scale < 0 || scale > 18) return false;

    if (negative) mantissa = -mantissa;
    for (int64_t i = 0; i < scale; ++i) {
        if (mantissa < -FIXED_POINT_GUARD || mantissa > FIXED_POINT_GUARD) return false;
        mantissa *= 10;
    }
    if (mantissa < -FIXED_POINT_BOUND || mantissa > FIXED_POINT_BOUND) {
        if (outOfRange) *outOfRange = true;
        return false;
    }
    if (amountOut) *amountOut = mantissa;
    return true;
}

int64_t CharsToInt64(const char* p)
{
    // strtoll without its locale: classic whitespace, optional sign, digits, saturation.
    while (IsClassicSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint64_t magnitude = 0;
    // The negative side reaches one further, to 2^63, which is why the magnitude is kept unsigned.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    bool saturated = false;
    for (; IsDigit(*p); ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        // Tests before multiplying whether magnitude * 10 + digit would pass the limit; once it
        // would, the remaining digits are just skipped.
        if (saturated || magnitude > (limit - digit) / 10) {
            saturated = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (saturated) return negative ? INT64_MIN : INT64_MAX;
    // Subtracting in unsigned arithmetic lets a magnitude of 2^63 become INT64_MIN without
    // overflowing a signed value.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

int64_t StringToInt64(const std::string& text)
{
    return CharsToInt64(text.c_str());
}

int StringToInt(const std::string& text)
{
    // atoi leaves out-of-range values undefined; clamp to int instead.
    const int64_t n = CharsToInt64(text.c_str());
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

std::string Int64ToString(int64_t n)
{
    return std::to_string(n);
}

std::string IntToString(int n)
{
    return std::to_string(n);
}

// Empty items still get their separators, and an empty list gives an empty text.
std::string JoinStrings(const std::vector<std::string>& items, const std::string& separator)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : separator) + items[i];
    return text;
}

// Needs room for 2 * count characters at out and writes no terminating NUL. Each stage advances
// the pointers for the next: on an AVX2 processor with SSE2 compiled in, 50 bytes go as 32, then
// 16, then 2 singly.
void WriteHexDigits(const unsigned char* bytes, size_t count, char* out)
{
    // The processor is asked once, on the first call, and the answer kept. The AVX2 routine must
    // not run without this test.
    static const bool avx2 = x11::CpuHasAvx2();
    if (avx2) {
        const size_t done = WriteHexDigitsAvx2(bytes, count, out);
        bytes += done;
        count -= done;
        out += 2 * done;
    }
#if defined(__SSE2__)
    // Sixteen bytes become 32 digits: the nibbles interleaved high first, each n turned into
    // '0' + n, and 39 more from 10 on ('a' - '0' - 10).
    const __m128i low = _mm_set1_epi8(0x0f);
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i letters = _mm_set1_epi8('a' - '0' - 10);
    const auto digits = [&](__m128i nibbles) {
        const __m128i above = _mm_and_si128(_mm_cmpgt_epi8(nibbles, nine), letters);
        return _mm_add_epi8(_mm_add_epi8(nibbles, zero), above);
    };
    for (; count >= 16; count -= 16, bytes += 16, out += 32) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        // The shift works on 16-bit lanes and drags in bits of the neighbouring byte; the mask
        // removes them.
        const __m128i hi = _mm_and_si128(_mm_srli_epi16(b, 4), low);
        const __m128i lo = _mm_and_si128(b, low);
        // The low unpack holds the digits of bytes 0 to 7 and the high one those of bytes 8 to 15,
        // already in output order. Byte 0x3f becomes 3 and 15, then '3' and 48 + 15 + 39 = 102,
        // 'f'.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), digits(_mm_unpacklo_epi8(hi, lo)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), digits(_mm_unpackhi_epi8(hi, lo)));
    }
#endif
    const char* pairs = strencodings_detail::HEX_PAIRS.pairs;
    for (; count > 0; --count, ++bytes, out += 2) {
        out[0] = pairs[2 * *bytes];
        out[1] = pairs[2 * *bytes + 1];
    }
}

std::string HexText(const unsigned char* bytes, size_t count)
{
    // A text made at its length is filled first and then written over, hundreds of kilobytes for
    // a block: the digits go through a buffer that stays in the first-level cache instead, and are
    // appended to room reserved without filling.
    std::string text;
    text.reserve(2 * count);
    char digits[4096];
    while (count > 0) {
        // Two digits per byte make 2048 bytes a round: 5000 bytes go as 2048, 2048 and 904. With a
        // count of zero the loop is skipped, so the null pointer ToHex passes for an empty range
        // is not read.
        const size_t n = std::min(count, sizeof(digits) / 2);
        WriteHexDigits(bytes, n, digits);
        text.append(digits, 2 * n);
        bytes += n;
        count -= n;
    }
    return text;
}
