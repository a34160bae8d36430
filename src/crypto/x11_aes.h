// The AES round shared by the SHAvite-3 and ECHO stages: lookup tables for the portable path and
// the run-time choice of the AES-NI path.
#ifndef VESK_CRYPTO_X11_AES_H
#define VESK_CRYPTO_X11_AES_H

#include <cstdint>

namespace x11 {

struct AesTables {
    uint8_t sbox[256];
    // t[r][x]: the MixColumns column produced by S-box output S(x) in row r, row 0 in the low byte.
    uint32_t t[4][256];
};

namespace detail {
constexpr uint8_t Xtime(uint8_t a) { return uint8_t((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }

constexpr uint8_t GfMul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = Xtime(a);
        b >>= 1;
    }
    return r;
}

constexpr uint8_t Rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

constexpr AesTables MakeAesTables()
{
    AesTables tab{};
    for (int x = 0; x < 256; ++x) {
        // Multiplicative inverse in GF(2^8) (0 maps to 0), then the affine map of FIPS 197.
        uint8_t inv = 0;
        for (int y = 1; y < 256 && x; ++y) {
            if (GfMul(uint8_t(x), uint8_t(y)) == 1) {
                inv = uint8_t(y);
                break;
            }
        }
        const uint8_t s = uint8_t(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^ Rotl8(inv, 4) ^ 0x63);
        tab.sbox[x] = s;
        const uint32_t col = uint32_t(GfMul(s, 2)) | uint32_t(s) << 8 | uint32_t(s) << 16 | uint32_t(GfMul(s, 3)) << 24;
        for (int r = 0; r < 4; ++r) tab.t[r][x] = r ? (col << (8 * r)) | (col >> (32 - 8 * r)) : col;
    }
    return tab;
}
} // namespace detail

inline constexpr AesTables kAes = detail::MakeAesTables();

// One AES encryption round without AddRoundKey on four column words (row 0 in the low byte).
inline void AesRound(uint32_t& w0, uint32_t& w1, uint32_t& w2, uint32_t& w3)
{
    const auto& t = kAes.t;
    const uint32_t y0 = t[0][w0 & 0xff] ^ t[1][(w1 >> 8) & 0xff] ^ t[2][(w2 >> 16) & 0xff] ^ t[3][w3 >> 24];
    const uint32_t y1 = t[0][w1 & 0xff] ^ t[1][(w2 >> 8) & 0xff] ^ t[2][(w3 >> 16) & 0xff] ^ t[3][w0 >> 24];
    const uint32_t y2 = t[0][w2 & 0xff] ^ t[1][(w3 >> 8) & 0xff] ^ t[2][(w0 >> 16) & 0xff] ^ t[3][w1 >> 24];
    const uint32_t y3 = t[0][w3 & 0xff] ^ t[1][(w0 >> 8) & 0xff] ^ t[2][(w1 >> 16) & 0xff] ^ t[3][w2 >> 24];
    w0 = y0, w1 = y1, w2 = y2, w3 = y3;
}

enum class AesPath {
    Auto,     // AES-NI when the processor has it
    Portable, // table lookups only
    AesNi,    // AES-NI; only honoured when the processor has it
};

// True when the processor offers AES-NI and SSE4.1.
bool CpuHasAesNi();

// Chooses the path used by the AES-based stages from now on. Returns false (and changes nothing)
// when AES-NI is asked for but missing. Meant for tests and benchmarks, not for concurrent use with hashing.
bool SelectAesPath(AesPath path);

// Whether the AES-based stages take the AES-NI path now.
bool UseAesNi();

// The AES-NI compression functions (in the *_aesni.cpp files).
void Shavite512CompressAesNi(uint32_t h[16], const unsigned char block[128], const uint32_t counter[4]);
void Echo512CompressAesNi(uint32_t v[32], const unsigned char block[128], const uint32_t counter[4]);

} // namespace x11

#endif // VESK_CRYPTO_X11_AES_H
