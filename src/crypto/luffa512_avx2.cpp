// Luffa-512 on 256-bit registers. The rounds keep the state transposed: register i holds word i of
// every lane (lane j in element j, elements 5 to 7 idle), so the message injection's lane sums and
// neighbour terms are whole-register shuffles and the permutations need no gathering. The state goes
// through this layout once per call, not once per permutation as in Luffa512PermuteAvx2.
#include <crypto/common.h>
#include <crypto/luffa512_steps.h>
#include <crypto/x11_vector.h>

#include <immintrin.h>

#include <cstring>
#include <utility>

namespace {

using namespace luffa_steps;

typedef uint32_t V8 __attribute__((vector_size(32)));
constexpr LaneConstants<V8> kRC8 = MakeLaneConstants<V8>(std::make_index_sequence<5>{});

inline V8 Permute(V8 x, __m256i idx) { return (V8)_mm256_permutevar8x32_epi32((__m256i)x, idx); }

// Element j takes lane j+1 (mod 5), or lane j-1; the idle elements stay among themselves.
inline __m256i NextLane() { return _mm256_setr_epi32(1, 2, 3, 4, 0, 5, 6, 7); }
inline __m256i PrevLane() { return _mm256_setr_epi32(4, 0, 1, 2, 3, 5, 6, 7); }
inline __m256i TwoOn() { return _mm256_setr_epi32(2, 3, 4, 0, 1, 5, 6, 7); }

// The xor of all five lanes, in every lane.
inline V8 LaneSum(V8 x)
{
    const V8 s1 = x ^ Permute(x, NextLane());
    const V8 s2 = s1 ^ Permute(s1, TwoOn());
    return s2 ^ Permute(x, PrevLane());
}

// The loops below are unrolled so that the state stays in registers rather than in an array.

// Message injection: lane j becomes, in turn, (sum of lanes) * 2 ^ itself, 2 * itself ^ its next lane,
// 2 * itself ^ its previous lane, and itself ^ 2^j * message.
__attribute__((always_inline)) inline void Inject(V8 (&x)[8], const unsigned char* block)
{
    V8 t[8], d[8];
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) t[i] = LaneSum(x[i]);
    Double(t);
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) x[i] ^= t[i];

    #pragma GCC unroll 8

    for (int i = 0; i < 8; ++i) d[i] = x[i];
    Double(d);
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) x[i] = d[i] ^ Permute(x[i], NextLane());

    #pragma GCC unroll 8

    for (int i = 0; i < 8; ++i) d[i] = x[i];
    Double(d);
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) x[i] = d[i] ^ Permute(x[i], PrevLane());

    // Lane j takes the message doubled j times: every element doubles, and elements j and above
    // take the j-th doubling.
    V8 b[8], m[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) b[i] = m[i] = (V8)_mm256_set1_epi32(int(ReadBE32(block + 4 * i)));
    Double(b);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) m[i] = (V8)_mm256_blend_epi32((__m256i)m[i], (__m256i)b[i], 0xfe);
    Double(b);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) m[i] = (V8)_mm256_blend_epi32((__m256i)m[i], (__m256i)b[i], 0xfc);
    Double(b);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) m[i] = (V8)_mm256_blend_epi32((__m256i)m[i], (__m256i)b[i], 0xf8);
    Double(b);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) x[i] ^= (V8)_mm256_blend_epi32((__m256i)m[i], (__m256i)b[i], 0xf0);
}

// The five lane permutations, lane j's words 4 to 7 first rotated left by j.
__attribute__((always_inline)) inline void PermuteAll(V8 (&x)[8])
{
    const __m256i left = _mm256_setr_epi32(0, 1, 2, 3, 4, 0, 0, 0);
    const __m256i right = _mm256_sub_epi32(_mm256_set1_epi32(32), left); // a count of 32 shifts to zero
    #pragma GCC unroll 8
    for (int i = 4; i < 8; ++i) {
        const __m256i w = (__m256i)x[i];
        x[i] = (V8)_mm256_or_si256(_mm256_sllv_epi32(w, left), _mm256_srlv_epi32(w, right));
    }
    Steps(x, kRC8.c);
}

// Rows to columns of an 8 x 8 matrix of words: element j of register i trades places with element i of
// register j.
inline void Transpose(V8 (&r)[8])
{
    __m256i t[8], u[8];
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32((__m256i)r[i], (__m256i)r[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32((__m256i)r[i], (__m256i)r[i + 1]);
    }
#pragma GCC unroll 2
    for (int h = 0; h < 8; h += 4) {
        u[h] = _mm256_unpacklo_epi64(t[h], t[h + 2]);
        u[h + 1] = _mm256_unpackhi_epi64(t[h], t[h + 2]);
        u[h + 2] = _mm256_unpacklo_epi64(t[h + 1], t[h + 3]);
        u[h + 3] = _mm256_unpackhi_epi64(t[h + 1], t[h + 3]);
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        r[i] = (V8)_mm256_permute2x128_si256(u[i], u[i + 4], 0x20);
        r[i + 4] = (V8)_mm256_permute2x128_si256(u[i], u[i + 4], 0x31);
    }
}

inline void Load(V8 (&x)[8], const uint32_t (*v)[8])
{
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) x[j] = j < 5 ? (V8)_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v[j])) : V8{};
    Transpose(x);
}

inline void Store(uint32_t (*v)[8], V8 (&x)[8])
{
    Transpose(x);
#pragma GCC unroll 5
    for (int j = 0; j < 5; ++j) _mm256_storeu_si256(reinterpret_cast<__m256i*>(v[j]), (__m256i)x[j]);
}

} // namespace

namespace x11 {

void Luffa512PermuteAvx2(uint32_t v[5][8])
{
    PermuteLanes<V8, 0, 5>(v, kRC8.c);
}

void Luffa512RoundsAvx2(uint32_t v[5][8], const unsigned char* blocks, size_t count)
{
    V8 x[8];
    Load(x, v);
    for (size_t k = 0; k < count; ++k) {
        Inject(x, blocks + 32 * k);
        PermuteAll(x);
    }
    Store(v, x);
}

void Luffa512FinalAvx2(const uint32_t v[5][8], const unsigned char last[32], uint32_t out[16])
{
    static const unsigned char kZero[32] = {};
    V8 x[8];
    Load(x, v);
    Inject(x, last);
    PermuteAll(x);
    for (int half = 0; half < 2; ++half) {
        Inject(x, kZero);
        PermuteAll(x);
        for (int i = 0; i < 8; ++i) out[8 * half + i] = LaneSum(x[i])[0];
    }
}

} // namespace x11
