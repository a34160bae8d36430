// CubeHash rounds on four 256-bit registers: x0..x7, x8..x15 (the words rotated) and x16..x23,
// x24..x31 (the words added to). Each swap of the round is a register rename, a 128-bit half
// exchange or a shuffle inside 128-bit halves.

#if defined(__x86_64__) || defined(__i386__)

#include <crypto/x11_vector.h>

#include <immintrin.h>

namespace {

struct State {
    __m256i a0, a1, b0, b1;
};

template <int N>
inline __m256i Rotl(__m256i v)
{
    return _mm256_or_si256(_mm256_slli_epi32(v, N), _mm256_srli_epi32(v, 32 - N));
}

inline void Round(State& s)
{
    s.b0 = _mm256_add_epi32(s.b0, s.a0);
    s.b1 = _mm256_add_epi32(s.b1, s.a1);
    // Rotate by 7, then exchange x[00klm] and x[01klm]: a0 and a1 trade places.
    const __m256i r0 = Rotl<7>(s.a1);
    const __m256i r1 = Rotl<7>(s.a0);
    s.a0 = _mm256_xor_si256(r0, s.b0);
    s.a1 = _mm256_xor_si256(r1, s.b1);
    // Exchange x[1jk0m] and x[1jk1m]: words two apart, inside each 128-bit half.
    s.b0 = _mm256_shuffle_epi32(s.b0, 0x4e);
    s.b1 = _mm256_shuffle_epi32(s.b1, 0x4e);
    s.b0 = _mm256_add_epi32(s.b0, s.a0);
    s.b1 = _mm256_add_epi32(s.b1, s.a1);
    // Rotate by 11, then exchange x[0j0lm] and x[0j1lm]: the two 128-bit halves of each register.
    s.a0 = _mm256_permute4x64_epi64(Rotl<11>(s.a0), 0x4e);
    s.a1 = _mm256_permute4x64_epi64(Rotl<11>(s.a1), 0x4e);
    s.a0 = _mm256_xor_si256(s.a0, s.b0);
    s.a1 = _mm256_xor_si256(s.a1, s.b1);
    // Exchange x[1jkl0] and x[1jkl1]: neighbouring words.
    s.b0 = _mm256_shuffle_epi32(s.b0, 0xb1);
    s.b1 = _mm256_shuffle_epi32(s.b1, 0xb1);
}

inline void Rounds(State& s, int n)
{
    for (int i = 0; i < n; i += 2) {
        Round(s);
        Round(s);
    }
}

inline State Load(const uint32_t* x)
{
    State s;
    s.a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));
    s.a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 8));
    s.b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 16));
    s.b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 24));
    return s;
}

inline void Store(uint32_t* x, const State& s)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x), s.a0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + 8), s.a1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + 16), s.b0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + 24), s.b1);
}

} // namespace

namespace x11 {

void CubeHashAbsorbAvx2(uint32_t x[32], const unsigned char* blocks, size_t count)
{
    State s = Load(x);
    for (size_t i = 0; i < count; ++i) {
        // x86 is little-endian: the block's words load as they are.
        s.a0 = _mm256_xor_si256(s.a0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks + 32 * i)));
        Rounds(s, 16);
    }
    Store(x, s);
}

void CubeHashFinalAvx2(uint32_t x[32])
{
    State s = Load(x);
    s.b1 = _mm256_xor_si256(s.b1, _mm256_set_epi32(1, 0, 0, 0, 0, 0, 0, 0));
    Rounds(s, 160);
    Store(x, s);
}

} // namespace x11

#endif
