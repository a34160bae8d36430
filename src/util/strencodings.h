#ifndef VESK_UTIL_STRENCODINGS_H
#define VESK_UTIL_STRENCODINGS_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

/** The six characters of isspace in the classic locale, independent of the process locale. */
constexpr bool IsClassicSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/** '0' to '9', whatever the process locale. */
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/** Rule numbers of FilterAllowedChars. */
enum {
    FILTER_GENERAL = 0,    //!< texts that come from outside (user agents, reject reasons, alerts, method names)
    FILTER_UA_COMMENT = 1, //!< user-agent comments given with -uacomment
};

signed char HexDigitValue(char c);
/** Non-empty, even length, hex digits only: the guard before DecodeHexString. */
bool IsHexString(const std::string& text);
/** Pairs of hex digits, each optionally preceded by whitespace; decoding ends quietly at anything else. */
std::vector<unsigned char> DecodeHexChars(const char* p);
std::vector<unsigned char> DecodeHexString(const std::string& text);

std::string EncodeBase64Bytes(const unsigned char* p, size_t len);
std::string EncodeBase64String(const std::string& text);
/** Decodes up to the first character outside the alphabet; with invalid given, also judges the padding. */
std::vector<unsigned char> DecodeBase64Chars(const char* p, bool* invalid = nullptr);
std::string DecodeBase64String(const std::string& text);

std::string EncodeBase32Bytes(const unsigned char* p, size_t len);
std::string EncodeBase32String(const std::string& text);
std::vector<unsigned char> DecodeBase32Chars(const char* p, bool* invalid = nullptr);
std::string DecodeBase32String(const std::string& text);

/** Copy of the text keeping only the characters of the rule's set. */
std::string FilterAllowedChars(const std::string& text, int rule = FILTER_GENERAL);
/** Word-wraps at width; continuation lines begin with indent spaces. */
std::string WrapParagraph(const std::string& text, size_t width, size_t indent);
/** The items in order with the separator between each two. */
std::string JoinStrings(const std::vector<std::string>& items, const std::string& separator);

/** Non-empty, no whitespace at either end, no NUL inside. */
bool PrecheckNumberText(const std::string& text);
/** Strict decimal parsers: the whole text must be one number in range. The out-value is written even on failure. */
bool ParseInt32Decimal(const std::string& text, int32_t* out);
bool ParseInt64Decimal(const std::string& text, int64_t* out);
bool ParseDoubleDecimal(const std::string& text, double* out);
/**
 * Exact decimal with optional fraction and exponent, scaled by 10^decimals, within +-2*10^18.
 * outOfRange is set (never cleared) when a well-formed number lies beyond that bound.
 */
bool ParseFixedPoint(const std::string& text, int decimals, int64_t* amountOut, bool* outOfRange = nullptr);

/** Lenient conversions in the manner of strtoll/atoi: never fail, 0 for no number. */
int64_t CharsToInt64(const char* p);
int64_t StringToInt64(const std::string& text);
int StringToInt(const std::string& text);
std::string Int64ToString(int64_t n);
std::string IntToString(int n);

namespace strencodings_detail {
/** The two lower-case digits of every byte value, one pair per byte. */
struct HexPairs {
    char pairs[512];
    constexpr HexPairs() : pairs()
    {
        constexpr char digits[] = "0123456789abcdef";
        for (int i = 0; i < 256; ++i) {
            pairs[2 * i] = digits[i >> 4];
            pairs[2 * i + 1] = digits[i & 15];
        }
    }
};
inline constexpr HexPairs HEX_PAIRS{};

template <typename Iterator>
constexpr bool IS_BYTE_ARRAY_ITERATOR =
    std::is_same<Iterator, const unsigned char*>::value || std::is_same<Iterator, unsigned char*>::value ||
    std::is_same<Iterator, std::vector<unsigned char>::const_iterator>::value ||
    std::is_same<Iterator, std::vector<unsigned char>::iterator>::value;
} // namespace strencodings_detail

/** The lower-case hex of count bytes, two digits per byte, written to out. */
void WriteHexDigits(const unsigned char* bytes, size_t count, char* out);
/** WriteHexDigits 32 bytes at a time on AVX2 processors only; the count of bytes it wrote (a multiple of 32). */
size_t WriteHexDigitsAvx2(const unsigned char* bytes, size_t count, char* out);
/** The lower-case hex of count bytes as a text, each digit written once. */
std::string HexText(const unsigned char* bytes, size_t count);

/** Lower-case hex of a byte range, two digits per byte, optionally one space between bytes. */
template <typename Iterator>
std::string ToHex(Iterator first, Iterator last, bool spaces = false)
{
    const size_t count = static_cast<size_t>(std::distance(first, last));
    if constexpr (strencodings_detail::IS_BYTE_ARRAY_ITERATOR<Iterator>) {
        if (!spaces) return HexText(count > 0 ? &*first : nullptr, count);
    }
    // Blocks in hex run to megabytes: one pair copied per byte, no test per byte for the spaces.
    const char* pairs = strencodings_detail::HEX_PAIRS.pairs;
    std::string text(spaces && count > 0 ? 3 * count - 1 : 2 * count, ' ');
    char* out = &text[0];
    if (spaces) {
        for (Iterator it = first; it != last; ++it, out += 3) {
            const char* pair = pairs + 2 * static_cast<uint8_t>(*it);
            out[0] = pair[0];
            out[1] = pair[1];
        }
    } else {
        for (Iterator it = first; it != last; ++it, out += 2) {
            const char* pair = pairs + 2 * static_cast<uint8_t>(*it);
            out[0] = pair[0];
            out[1] = pair[1];
        }
    }
    return text;
}

/** ToHex over a container's begin and end (byte vectors, streams, scripts, public keys). */
template <typename Container>
auto ToHex(const Container& bytes, bool spaces = false) -> decltype(std::begin(bytes), std::end(bytes), std::string())
{
    return ToHex(std::begin(bytes), std::end(bytes), spaces);
}

#endif // VESK_UTIL_STRENCODINGS_H
