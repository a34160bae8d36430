#ifndef VESK_TEST_TEST_UTIL_H
#define VESK_TEST_TEST_UTIL_H

// Byte helpers shared by the hash tests. They are written out here rather than taken from
// the hex codec so that a fault there cannot hide one in the hashes, or the other way round.

#include <cstddef>
#include <string>
#include <vector>

namespace test_util {

using Bytes = std::vector<unsigned char>;

/** Even-length hex, either case; an odd last digit is ignored. */
inline Bytes FromHex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

/** Lower-case hex of n bytes. */
inline std::string Hex(const unsigned char* p, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }

/** Byte i is 7i + 3 (mod 256): the pattern the "pat" reference digests were computed over. */
inline Bytes Pattern(size_t n)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(i * 7 + 3);
    return out;
}

} // namespace test_util

#endif // VESK_TEST_TEST_UTIL_H
