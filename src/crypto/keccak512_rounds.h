// Keccak-f[1600] on plain lanes, two rounds at a time between two copies of the state. Included by
// keccak512.cpp and by keccak512_bmi2.cpp, which builds the same code with the and-not instruction;
// internal linkage, so neither build can stand in for the other at link time.
#ifndef VESK_CRYPTO_KECCAK512_ROUNDS_H
#define VESK_CRYPTO_KECCAK512_ROUNDS_H

#include <crypto/common.h>

#include <cstdint>
#include <cstring>

namespace {
namespace keccak_rounds {

constexpr uint64_t RC[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

// chi on one plane of five lanes, already moved by theta, rho and pi.
__attribute__((always_inline)) inline void Chi(uint64_t* out, uint64_t b0, uint64_t b1, uint64_t b2, uint64_t b3,
                                               uint64_t b4)
{
    out[0] = b0 ^ (~b1 & b2);
    out[1] = b1 ^ (~b2 & b3);
    out[2] = b2 ^ (~b3 & b4);
    out[3] = b3 ^ (~b4 & b0);
    out[4] = b4 ^ (~b0 & b1);
}

// One round from a into e (lane x + 5y). Writing to a second state rather than in place leaves the
// compiler free to keep the lanes in registers across the round.
__attribute__((always_inline)) inline void Round(const uint64_t* a, uint64_t* e, uint64_t rc)
{
    const uint64_t c0 = a[0] ^ a[5] ^ a[10] ^ a[15] ^ a[20];
    const uint64_t c1 = a[1] ^ a[6] ^ a[11] ^ a[16] ^ a[21];
    const uint64_t c2 = a[2] ^ a[7] ^ a[12] ^ a[17] ^ a[22];
    const uint64_t c3 = a[3] ^ a[8] ^ a[13] ^ a[18] ^ a[23];
    const uint64_t c4 = a[4] ^ a[9] ^ a[14] ^ a[19] ^ a[24];
    const uint64_t d0 = c4 ^ RotL64(c1, 1);
    const uint64_t d1 = c0 ^ RotL64(c2, 1);
    const uint64_t d2 = c1 ^ RotL64(c3, 1);
    const uint64_t d3 = c2 ^ RotL64(c4, 1);
    const uint64_t d4 = c3 ^ RotL64(c0, 1);
    Chi(e, a[0] ^ d0, RotL64(a[6] ^ d1, 44), RotL64(a[12] ^ d2, 43), RotL64(a[18] ^ d3, 21), RotL64(a[24] ^ d4, 14));
    e[0] ^= rc;
    Chi(e + 5, RotL64(a[3] ^ d3, 28), RotL64(a[9] ^ d4, 20), RotL64(a[10] ^ d0, 3), RotL64(a[16] ^ d1, 45),
        RotL64(a[22] ^ d2, 61));
    Chi(e + 10, RotL64(a[1] ^ d1, 1), RotL64(a[7] ^ d2, 6), RotL64(a[13] ^ d3, 25), RotL64(a[19] ^ d4, 8),
        RotL64(a[20] ^ d0, 18));
    Chi(e + 15, RotL64(a[4] ^ d4, 27), RotL64(a[5] ^ d0, 36), RotL64(a[11] ^ d1, 10), RotL64(a[17] ^ d2, 15),
        RotL64(a[23] ^ d3, 56));
    Chi(e + 20, RotL64(a[2] ^ d2, 62), RotL64(a[8] ^ d3, 55), RotL64(a[14] ^ d4, 39), RotL64(a[15] ^ d0, 41),
        RotL64(a[21] ^ d1, 2));
}

inline void Permute(uint64_t* state)
{
    uint64_t a[25], e[25];
    std::memcpy(a, state, sizeof(a));
    for (int r = 0; r < 24; r += 2) {
        Round(a, e, RC[r]);
        Round(e, a, RC[r + 1]);
    }
    std::memcpy(state, a, sizeof(a));
}

} // namespace keccak_rounds
} // namespace

#endif // VESK_CRYPTO_KECCAK512_ROUNDS_H
