// The run-time choice, stage by stage, of the AVX2 code of the Luffa, CubeHash, SIMD and JH stages, of
// Keccak's BMI build and of Groestl's VAES code, and the entry points of the code in the *_avx2.cpp and
// *_bmi2.cpp files (the only ones built with those instructions enabled).
#ifndef VESK_CRYPTO_X11_VECTOR_H
#define VESK_CRYPTO_X11_VECTOR_H

#include <cstddef>
#include <cstdint>

namespace x11 {

enum class VectorPath {
    Auto,     // per stage, the code that measured fastest on processors with AVX2 (see kAutoAvx2)
    Portable, // 128-bit vectors only (SSE2 on x86-64)
    Avx2,     // every stage's AVX2 code; only honoured when available
    Previous, // the earlier choice, kept as the benchmarks' reference: the earlier AVX2 code of Luffa
              // (lanes gathered per permutation), CubeHash and SIMD, the complemented-lane Keccak
              // round, JH's SSE2 build, Groestl's P and Q one after the other; only honoured with AVX2
};

// Keccak's "AVX2" code is its rounds built with BMI's and-not (keccak512_bmi2.cpp); Groestl's runs P and
// Q side by side with the 256-bit AES instructions (on its AES-NI path, groestl512_aesni.cpp).
enum class VectorStage { Luffa, CubeHash, Simd, Keccak, Jh, Groestl };

// AVX2 present and its registers saved by the operating system.
bool CpuHasAvx2();
// AVX2 as above, BMI1 and BMI2 (the flags of the *_bmi2.cpp files).
bool CpuHasBmi();
// AVX2 as above and the 256-bit AES instructions (VAES).
bool CpuHasVaes();

// Chooses the path from now on; false (nothing changed) when AVX2 is asked for but missing.
// Meant for tests and benchmarks, not for concurrent use with hashing.
bool SelectVectorPath(VectorPath path);

// Whether the stage runs its AVX2 code now.
bool UseAvx2(VectorStage stage);

// Whether the earlier code stands in (VectorPath::Previous).
bool UsePreviousCode();

// SIMD-512 (lanes 8, 128-byte blocks) and SIMD-256 (lanes 4, 64-byte blocks) compression; final
// is 1 for the length block.
void Simd512CompressAvx2(uint32_t h[32], const unsigned char block[128], int final);
void Simd256CompressAvx2(uint32_t h[16], const unsigned char block[64], int final);

// Luffa-512: the permutations of all five lanes (the tweak rotation included), gathering the lanes'
// words into registers and back each time.
void Luffa512PermuteAvx2(uint32_t v[5][8]);
// Luffa-512: message injection and permutations for each of count 32-byte blocks.
void Luffa512RoundsAvx2(uint32_t v[5][8], const unsigned char* blocks, size_t count);
// Luffa-512's last block and two blank rounds; out gets the 16 output words (before byte order).
void Luffa512FinalAvx2(const uint32_t v[5][8], const unsigned char last[32], uint32_t out[16]);

// CubeHash: each 32-byte block xored into x0..x7 and followed by 16 rounds.
void CubeHashAbsorbAvx2(uint32_t x[32], const unsigned char* blocks, size_t count);
// CubeHash finalisation: x31 ^= 1, then 160 rounds.
void CubeHashFinalAvx2(uint32_t x[32]);
// The same with the registers laid out as the earlier code had them (VectorPath::Previous).
void CubeHashAbsorbAvx2Plain(uint32_t x[32], const unsigned char* blocks, size_t count);
void CubeHashFinalAvx2Plain(uint32_t x[32]);

// JH's compression of count 64-byte blocks.
void JhCompressAvx2(uint64_t state[16], const unsigned char* blocks, size_t count);

// Keccak-f[1600] on plain lanes, built with BMI.
void KeccakF1600Bmi(uint64_t lanes[25]);

} // namespace x11

#endif // VESK_CRYPTO_X11_VECTOR_H
