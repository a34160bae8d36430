#ifndef VESK_CRYPTO_SHA256_INTERNAL_H
#define VESK_CRYPTO_SHA256_INTERNAL_H

// Shared by the SHA-256 code paths; not for use outside src/crypto.

#include <cstddef>
#include <cstdint>

namespace sha256_detail {

alignas(64) inline constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline constexpr uint32_t IV[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

constexpr uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
constexpr uint32_t SmallSigma0(uint32_t x) { return Ror(x, 7) ^ Ror(x, 18) ^ (x >> 3); }
constexpr uint32_t SmallSigma1(uint32_t x) { return Ror(x, 17) ^ Ror(x, 19) ^ (x >> 10); }

// A plain aggregate rather than std::array: the files built with extra instruction sets
// must not emit out-of-line copies of shared inline functions, which the linker could pick
// for the portable code too.
struct RoundWords {
    uint32_t v[64];
};

/** Message schedule plus round constants of a block whose words are known up front. */
constexpr RoundWords ScheduleWithK(const uint32_t (&block)[16])
{
    RoundWords w{};
    for (int i = 0; i < 16; ++i) w.v[i] = block[i];
    for (int i = 16; i < 64; ++i) {
        w.v[i] = SmallSigma1(w.v[i - 2]) + w.v[i - 7] + SmallSigma0(w.v[i - 15]) + w.v[i - 16];
    }
    for (int i = 0; i < 64; ++i) w.v[i] += K[i];
    return w;
}

inline constexpr uint32_t PAD64_BLOCK[16] = {0x80000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x200};

/** The second block of a 64-byte message is all padding: 0x80, zeros, bit length 512. */
alignas(64) inline constexpr RoundWords PAD64_WK = ScheduleWithK(PAD64_BLOCK);

/** Words 8..15 of the one block that hashes a 32-byte digest: 0x80, zeros, bit length 256. */
inline constexpr uint32_t PAD32_TAIL[8] = {0x80000000, 0, 0, 0, 0, 0, 0, 0x100};

using TransformFn = void (*)(uint32_t* state, const unsigned char* blocks, size_t count);
using D64Fn = void (*)(unsigned char* out, const unsigned char* in);

void TransformPortable(uint32_t* state, const unsigned char* blocks, size_t count);
void D64Portable(unsigned char* out, const unsigned char* in);

#if defined(__x86_64__) || defined(__i386__)
namespace shani {
void Transform(uint32_t* state, const unsigned char* blocks, size_t count);
void D64x1(unsigned char* out, const unsigned char* in);
void D64x2(unsigned char* out, const unsigned char* in);
} // namespace shani
namespace sse41 {
void D64x4(unsigned char* out, const unsigned char* in);
} // namespace sse41
namespace avx2 {
void D64x8(unsigned char* out, const unsigned char* in);
} // namespace avx2
namespace bmi2 {
void Transform(uint32_t* state, const unsigned char* blocks, size_t count);
} // namespace bmi2
#endif

} // namespace sha256_detail

#endif // VESK_CRYPTO_SHA256_INTERNAL_H
