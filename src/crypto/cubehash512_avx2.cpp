// CubeHash rounds on four 256-bit registers: x0..x7, x8..x15 (the words rotated) and x16..x23,
// x24..x31 (the words added to). Each swap of the round is a register rename, a 128-bit half
// exchange or a shuffle inside 128-bit halves. Word x[ajklm] sits in register 2a + j; in the plain
// layout at element 4k + 2l + m, in the crossed one (LaneBitL) at 4l + 2k + m, which moves the one
// exchange of 128-bit halves, slow on some processors, from the rotated words to the added ones,
// where the round waits less for it.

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

template <bool LaneBitL>
inline void Round(State& s)
{
    s.b0 = _mm256_add_epi32(s.b0, s.a0);
    s.b1 = _mm256_add_epi32(s.b1, s.a1);
    // Rotate by 7, then exchange x[00klm] and x[01klm]: a0 and a1 trade places.
    const __m256i r0 = Rotl<7>(s.a1);
    const __m256i r1 = Rotl<7>(s.a0);
    s.a0 = _mm256_xor_si256(r0, s.b0);
    s.a1 = _mm256_xor_si256(r1, s.b1);
    // Exchange x[1jk0m] and x[1jk1m].
    if constexpr (LaneBitL) {
        s.b0 = _mm256_permute4x64_epi64(s.b0, 0x4e);
        s.b1 = _mm256_permute4x64_epi64(s.b1, 0x4e);
    } else {
        s.b0 = _mm256_shuffle_epi32(s.b0, 0x4e);
        s.b1 = _mm256_shuffle_epi32(s.b1, 0x4e);
    }
    s.b0 = _mm256_add_epi32(s.b0, s.a0);
    s.b1 = _mm256_add_epi32(s.b1, s.a1);
    // Rotate by 11, then exchange x[0j0lm] and x[0j1lm].
    if constexpr (LaneBitL) {
        s.a0 = _mm256_shuffle_epi32(Rotl<11>(s.a0), 0x4e);
        s.a1 = _mm256_shuffle_epi32(Rotl<11>(s.a1), 0x4e);
    } else {
        s.a0 = _mm256_permute4x64_epi64(Rotl<11>(s.a0), 0x4e);
        s.a1 = _mm256_permute4x64_epi64(Rotl<11>(s.a1), 0x4e);
    }
    s.a0 = _mm256_xor_si256(s.a0, s.b0);
    s.a1 = _mm256_xor_si256(s.a1, s.b1);
    // Exchange x[1jkl0] and x[1jkl1]: neighbouring words.
    s.b0 = _mm256_shuffle_epi32(s.b0, 0xb1);
    s.b1 = _mm256_shuffle_epi32(s.b1, 0xb1);
}

template <bool LaneBitL>
inline void Rounds(State& s, int n)
{
    for (int i = 0; i < n; i += 2) {
        Round<LaneBitL>(s);
        Round<LaneBitL>(s);
    }
}

// Between the plain layout and the crossed one: 64-bit pairs 1 and 2 trade places both ways.
template <bool LaneBitL>
inline __m256i Cross(__m256i v)
{
    if constexpr (LaneBitL) {
        return _mm256_permute4x64_epi64(v, 0xd8);
    } else {
        return v;
    }
}

template <bool LaneBitL>
inline State Load(const uint32_t* x)
{
    State s;
    s.a0 = Cross<LaneBitL>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x)));
    s.a1 = Cross<LaneBitL>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 8)));
    s.b0 = Cross<LaneBitL>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 16)));
    s.b1 = Cross<LaneBitL>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 24)));
    return s;
}

template <bool LaneBitL>
inline void Store(uint32_t* x, const State& s)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x), Cross<LaneBitL>(s.a0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + 8), Cross<LaneBitL>(s.a1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + 16), Cross<LaneBitL>(s.b0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + 24), Cross<LaneBitL>(s.b1));
}

template <bool LaneBitL>
void Absorb(uint32_t x[32], const unsigned char* blocks, size_t count)
{
    State s = Load<LaneBitL>(x);
    for (size_t i = 0; i < count; ++i) {
        // x86 is little-endian: the block's words load as they are.
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks + 32 * i));
        s.a0 = _mm256_xor_si256(s.a0, Cross<LaneBitL>(m));
        Rounds<LaneBitL>(s, 16);
    }
    Store<LaneBitL>(x, s);
}

template <bool LaneBitL>
void Final(uint32_t x[32])
{
    State s = Load<LaneBitL>(x);
    s.b1 = _mm256_xor_si256(s.b1, _mm256_set_epi32(1, 0, 0, 0, 0, 0, 0, 0)); // x31 in either layout
    Rounds<LaneBitL>(s, 160);
    Store<LaneBitL>(x, s);
}

} // namespace

namespace x11 {

void CubeHashAbsorbAvx2(uint32_t x[32], const unsigned char* blocks, size_t count) { Absorb<true>(x, blocks, count); }
void CubeHashFinalAvx2(uint32_t x[32]) { Final<true>(x); }
void CubeHashAbsorbAvx2Plain(uint32_t x[32], const unsigned char* blocks, size_t count) { Absorb<false>(x, blocks, count); }
void CubeHashFinalAvx2Plain(uint32_t x[32]) { Final<false>(x); }

} // namespace x11

#endif
