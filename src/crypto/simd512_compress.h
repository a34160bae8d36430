// The SIMD compression function, written on the compiler's generic vectors. Included by simd512.cpp
// and by simd512_avx2.cpp, which builds the same code for AVX2 registers: everything here has
// internal linkage, so no copy built with AVX2 can stand in for the portable one at link time.
#ifndef VESK_CRYPTO_SIMD512_COMPRESS_H
#define VESK_CRYPTO_SIMD512_COMPRESS_H

#include <crypto/common.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// The wide vector types below never cross a function that is not inlined into its file, so the
// ABI note about passing them is moot.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {
namespace simd_compress {


// Generic vectors: the compiler maps them onto the SIMD registers of the target, or splits them.
typedef int32_t I16 __attribute__((vector_size(64)));  // 16 transform values
typedef int32_t I8 __attribute__((vector_size(32)));   // 8 transform values
typedef int32_t I4 __attribute__((vector_size(16)));
typedef uint32_t U8 __attribute__((vector_size(32)));  // one register of 8 lanes
typedef uint32_t U4 __attribute__((vector_size(16)));  // one register of 4 lanes

#if defined(__clang__)
#define VESK_SHUFFLE2(a, b, i, j, k, l) __builtin_shufflevector(a, b, i, j, k, l)
#else
#define VESK_SHUFFLE2(a, b, i, j, k, l) __builtin_shuffle(a, b, I4{i, j, k, l})
#endif

constexpr int Pow257(int b, int e)
{
    int r = 1;
    for (int i = 0; i < e; ++i) r = r * b % 257;
    return r;
}

// The transform of NPOINTS = 16 * M values (M = 16 for the 128-byte blocks, 8 for the 64-byte ones) is
// split as y(i1 + 16 i2) = sum over j2 of root^(16 j2 i2) * root^(i1 j2) * [sum over j1 of x(M j1 + j2) *
// root^(M j1 i1)]. root^M is 2 and root^16 is 2^(16/M), so both inner transforms multiply by powers of two
// only (shifts), and one table multiplication joins them.
template <int M>
struct NttTables {
    int32_t twiddle[16][M]; // root^(i1 j2)
    int32_t offset[2][16 * M];
};

template <int M>
constexpr NttTables<M> MakeNttTables()
{
    NttTables<M> t{};
    // 256 points: root 41, offsets 163^i and 163^i + 40^i. 128 points: root 139, offsets 98^i and 98^i + 98^3i.
    const int root = M == 16 ? 41 : 139;
    const int inv = M == 16 ? 163 : 98;
    const int fin = M == 16 ? 40 : Pow257(98, 3);
    for (int i1 = 0; i1 < 16; ++i1) {
        for (int j2 = 0; j2 < M; ++j2) t.twiddle[i1][j2] = Pow257(root, i1 * j2);
    }
    int a = 1, b = 1;
    for (int i = 0; i < 16 * M; ++i) {
        t.offset[0][i] = a;
        t.offset[1][i] = (a + b) % 257;
        a = a * inv % 257;
        b = b * fin % 257;
    }
    return t;
}

constexpr NttTables<16> kNtt16 = MakeNttTables<16>();
constexpr NttTables<8> kNtt8 = MakeNttTables<8>();

template <int M>
constexpr const NttTables<M>& TablesFor()
{
    if constexpr (M == 16) {
        return kNtt16;
    } else {
        return kNtt8;
    }
}

// Partial reduction modulo 257 (256 = -1): keeps the residue and shrinks the value by about 8 bits.
template <typename V>
inline V Reduce(const V& x)
{
    return (x & 255) - (x >> 8);
}

// Multiplication by 2^S; S is a constant, so this is a shift.
template <int S, typename V>
inline V Shl(const V& x)
{
    return x * (1 << S);
}

constexpr int BitReverse(int v, int bits)
{
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((v >> b) & 1) << (bits - 1 - b);
    return r;
}

template <int BITS>
struct BitReversed {
    int v[1 << BITS];
    constexpr BitReversed() : v{}
    {
        for (int i = 0; i < (1 << BITS); ++i) v[i] = BitReverse(i, BITS);
    }
};
constexpr BitReversed<4> kRev4;
constexpr BitReversed<3> kRev3;

// The butterflies of one level (length LEN) for twiddle index K: multiplied half times 2^(16 K / LEN).
template <int N, int LEN, int K, typename V>
inline void Butterflies(V* a)
{
    constexpr int kHalf = LEN / 2;
    for (int i = 0; i < N; i += LEN) {
        const V v = Reduce(Shl<16 * K / LEN>(a[i + K + kHalf]));
        const V u = a[i + K];
        a[i + K] = u + v;
        a[i + K + kHalf] = u - v;
    }
}

template <int N, int LEN, typename V, int... K>
inline void Level(V* a, std::integer_sequence<int, K...>)
{
    (Butterflies<N, LEN, K>(a), ...);
}

// In-place transform of N rows (N = 16 or 8) given in bit-reversed order, with root 2^(16/N):
// out(i) = sum over j of in(j) * root^(ij). Values stay far inside 32 bits, since every butterfly
// reduces its multiplied half.
template <int N, typename V>
inline void NttRows(V* a)
{
    Level<N, 2>(a, std::make_integer_sequence<int, 1>());
    Level<N, 4>(a, std::make_integer_sequence<int, 2>());
    Level<N, 8>(a, std::make_integer_sequence<int, 4>());
    if constexpr (N == 16) Level<N, 16>(a, std::make_integer_sequence<int, 8>());
}

// y(i) = (sum of x(j) * root^(ij) + the block's offset) modulo 257, moved to -128..128.
template <int M>
void Expand(const unsigned char* x, int final, int16_t* y)
{
    using Row = typename std::conditional<M == 16, I16, I8>::type;
    const NttTables<M>& tab = TablesFor<M>();

    // Rows j1 = 0..15 of M values x(M j1 + j2), stored in bit-reversed order; the second half is zero.
    typedef uint8_t RowBytes __attribute__((vector_size(M)));
    Row rows[16];
    for (int j1 = 0; j1 < 8; ++j1) {
        RowBytes b;
        std::memcpy(&b, x + M * j1, M);
        rows[kRev4.v[j1]] = __builtin_convertvector(b, Row);
    }
    for (int j1 = 8; j1 < 16; ++j1) rows[kRev4.v[j1]] = Row{};
    NttRows<16>(rows);

    // Twiddle, then turn the 16 x M matrix so that the second transform runs over rows again.
    int32_t t[16][M];
    for (int i1 = 0; i1 < 16; ++i1) {
        Row w;
        std::memcpy(&w, tab.twiddle[i1], sizeof(w));
        const Row v = Reduce(rows[i1] * w);
        std::memcpy(t[i1], &v, sizeof(v));
    }
    // The turn, in 4 x 4 blocks.
    int32_t c[M][16];
    for (int bi = 0; bi < 4; ++bi) {
        for (int bj = 0; bj < M / 4; ++bj) {
            I4 r0, r1, r2, r3;
            std::memcpy(&r0, &t[4 * bi][4 * bj], 16);
            std::memcpy(&r1, &t[4 * bi + 1][4 * bj], 16);
            std::memcpy(&r2, &t[4 * bi + 2][4 * bj], 16);
            std::memcpy(&r3, &t[4 * bi + 3][4 * bj], 16);
            const I4 t0 = VESK_SHUFFLE2(r0, r1, 0, 4, 1, 5), t1 = VESK_SHUFFLE2(r0, r1, 2, 6, 3, 7);
            const I4 t2 = VESK_SHUFFLE2(r2, r3, 0, 4, 1, 5), t3 = VESK_SHUFFLE2(r2, r3, 2, 6, 3, 7);
            const I4 c0 = VESK_SHUFFLE2(t0, t2, 0, 1, 4, 5), c1 = VESK_SHUFFLE2(t0, t2, 2, 3, 6, 7);
            const I4 c2 = VESK_SHUFFLE2(t1, t3, 0, 1, 4, 5), c3 = VESK_SHUFFLE2(t1, t3, 2, 3, 6, 7);
            std::memcpy(&c[4 * bj][4 * bi], &c0, 16);
            std::memcpy(&c[4 * bj + 1][4 * bi], &c1, 16);
            std::memcpy(&c[4 * bj + 2][4 * bi], &c2, 16);
            std::memcpy(&c[4 * bj + 3][4 * bi], &c3, 16);
        }
    }
    I16 cols[M];
    for (int j2 = 0; j2 < M; ++j2) std::memcpy(&cols[M == 16 ? kRev4.v[j2] : kRev3.v[j2]], c[j2], 64);
    NttRows<M>(cols);

    typedef int16_t Out __attribute__((vector_size(32)));
    for (int i2 = 0; i2 < M; ++i2) {
        I16 v = Reduce(Reduce(cols[i2]));
        I16 off;
        std::memcpy(&off, tab.offset[final] + 16 * i2, sizeof(off));
        v += off;
        // Now -1 <= v <= 512: bring it to 0..256, then to -128..128 (sign masks by arithmetic shifts).
        v += (v >> 31) & 257;
        v -= ((256 - v) >> 31) & 257;
        v -= ((128 - v) >> 31) & 257;
        const Out o = __builtin_convertvector(v, Out);
        std::memcpy(y + 16 * i2, &o, sizeof(o));
    }
}

constexpr int kGroupOrder[32] = {4,  6,  0,  2,  7,  5,  3,  1,  15, 11, 12, 8,  9,  13, 10, 14,
                                 17, 18, 23, 20, 22, 21, 16, 19, 30, 24, 25, 31, 27, 29, 28, 26};
constexpr int kRot[4][4] = {{3, 23, 17, 27}, {28, 19, 22, 7}, {29, 9, 15, 5}, {4, 13, 10, 25}};
constexpr int kFinalRot[4][2] = {{4, 13}, {13, 10}, {10, 25}, {25, 4}};
constexpr int kPermBig[7] = {1, 6, 2, 3, 5, 7, 4};
constexpr int kPermSmall[3] = {1, 2, 3};

template <typename V>
inline V Rotl(const V& x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Lane j takes lane j XOR C.
template <int C>
inline U8 Permute(const U8& v)
{
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 0 ^ C, 1 ^ C, 2 ^ C, 3 ^ C, 4 ^ C, 5 ^ C, 6 ^ C, 7 ^ C);
#else
    return __builtin_shuffle(v, U8{0 ^ C, 1 ^ C, 2 ^ C, 3 ^ C, 4 ^ C, 5 ^ C, 6 ^ C, 7 ^ C});
#endif
}
template <int C>
inline U4 Permute(const U4& v)
{
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 0 ^ C, 1 ^ C, 2 ^ C, 3 ^ C);
#else
    return __builtin_shuffle(v, U4{0 ^ C, 1 ^ C, 2 ^ C, 3 ^ C});
#endif
}

template <typename V>
struct Regs {
    V a, b, c, d;
};

// One step with rotations R and S, Boolean function MAJ or IF, and lane constant C.
template <int R, int S, int C, bool MAJ, typename V>
inline void Step(Regs<V>& x, const V& w)
{
    const V t = Rotl(x.a, R);
    const V f = MAJ ? ((x.a & x.b) | (x.c & (x.a | x.b))) : (((x.b ^ x.c) & x.a) ^ x.c);
    const V na = Rotl(x.d + w + f, S) + Permute<C>(t);
    x.d = x.c;
    x.c = x.b;
    x.b = t;
    x.a = na;
}

template <typename V, int T>
inline void StepT(Regs<V>& x, const V* w)
{
    constexpr bool kBig = sizeof(V) == 32;
    constexpr int kC = kBig ? kPermBig[T % 7] : kPermSmall[T % 3];
    if constexpr (T < 32) {
        constexpr int i = T % 8;
        Step<kRot[T / 8][i % 4], kRot[T / 8][(i + 1) % 4], kC, (i >= 4)>(x, w[T]);
    } else {
        Step<kFinalRot[T - 32][0], kFinalRot[T - 32][1], kC, false>(x, w[T]);
    }
}

template <typename V, int... T>
inline void AllSteps(Regs<V>& x, const V* w, std::integer_sequence<int, T...>)
{
    (StepT<V, T>(x, w), ...);
}

// LANES = 8: 128-byte blocks, 256-point transform; LANES = 4: 64-byte blocks, 128-point transform.
template <int LANES>
void Compress(uint32_t* h, const unsigned char* block, int final)
{
    using V = typename std::conditional<LANES == 8, U8, U4>::type;
    constexpr int kPoints = 32 * LANES;
    int16_t y[kPoints];
    Expand<2 * LANES>(block, final, y);

    // Message words of the 32 steps. A step reads pairs of transform values times 185 or 233, kept to
    // 16 bits each, as the low and high halves of a lane's word.
    typedef int16_t Y __attribute__((vector_size(4 * LANES)));
    constexpr int kHalf = kPoints / 2;
    V w[36];
    for (int t = 0; t < 32; ++t) {
        Y lo, hi;
        if (t < 16) {
            // y(base + 2j) and y(base + 2j + 1): one run of 2 * LANES values.
            std::memcpy(&lo, y + 2 * LANES * kGroupOrder[t], sizeof(lo));
            w[t] = reinterpret_cast<V>(lo * int16_t(185));
        } else {
            // y(base + 2j) with y(base + 2j + half) (steps 16..23), or the odd neighbours (steps 24..31).
            const int base = 2 * LANES * (kGroupOrder[t] - (t < 24 ? 16 : 24));
            std::memcpy(&lo, y + base, sizeof(lo));
            std::memcpy(&hi, y + base + kHalf, sizeof(hi));
            const V a = reinterpret_cast<V>(lo * int16_t(233));
            const V b = reinterpret_cast<V>(hi * int16_t(233));
            w[t] = t < 24 ? ((a & 0xffff) | (b << 16)) : ((a >> 16) | (b & 0xffff0000u));
        }
    }
    Regs<V> x;
    V m[4];
    for (int r = 0; r < 4; ++r) {
        std::memcpy(&w[32 + r], h + LANES * r, sizeof(V));
        for (int j = 0; j < LANES; ++j) m[r][j] = ReadLE32(block + 4 * (LANES * r + j));
    }
    x.a = w[32] ^ m[0];
    x.b = w[33] ^ m[1];
    x.c = w[34] ^ m[2];
    x.d = w[35] ^ m[3];
    AllSteps<V>(x, w, std::make_integer_sequence<int, 36>());
    std::memcpy(h, &x.a, sizeof(V));
    std::memcpy(h + LANES, &x.b, sizeof(V));
    std::memcpy(h + 2 * LANES, &x.c, sizeof(V));
    std::memcpy(h + 3 * LANES, &x.d, sizeof(V));
}

} // namespace simd_compress
} // namespace

#endif // VESK_CRYPTO_SIMD512_COMPRESS_H
