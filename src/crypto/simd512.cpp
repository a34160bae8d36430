#include <crypto/simd512.h>

#include <crypto/common.h>
#include <crypto/x11_bits.h>

#include <cstring>
#include <utility>

// The wide vector types below never cross this file's interface, so the ABI note about passing them is moot.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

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
inline V Reduce(V x)
{
    return (x & 255) - (x >> 8);
}

// Multiplication by 2^S; S is a constant, so this is a shift.
template <int S, typename V>
inline V Shl(V x)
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

// Compressions of the version texts "SIMD-224 v1.1" ... "SIMD-512 v1.1", zero-padded, from a zero state.
constexpr uint32_t kIV224[16] = {
    0x33586e9f, 0x12fff033, 0xb2d9f64d, 0x6f8fea53, 0xde943106, 0x2742e439, 0x4fbab5ac, 0x62b9ff96,
    0x22e7b0af, 0xc862b3a8, 0x33e00cdc, 0x236b86a6, 0xf64ae77c, 0xfa373b76, 0x7dc1ee5b, 0x7fb29ce8
};
constexpr uint32_t kIV256[16] = {
    0x4d567983, 0x07190ba9, 0x8474577b, 0x39d726e9, 0xaaf3d925, 0x3ee20b03, 0xafd5e751, 0xc96006d3,
    0xc2c2ba14, 0x49b3bcb4, 0xf67caf46, 0x668626c9, 0xe2eaa8d2, 0x1ff47833, 0xd0c661a5, 0x55693de1
};
constexpr uint32_t kIV384[32] = {
    0x8a36eebc, 0x94a3bd90, 0xd1537b83, 0xb25b070b, 0xf463f1b5, 0xb6f81e20, 0x0055c339, 0xb4d144d1,
    0x7360ca61, 0x18361a03, 0x17dcb4b9, 0x3414c45a, 0xa699a9d2, 0xe39e9664, 0x468bfe77, 0x51d062f8,
    0xb9e3bfe8, 0x63bece2a, 0x8fe506b9, 0xf8cc4ac2, 0x7ae11542, 0xb1aadda1, 0x64b06794, 0x28d2f462,
    0xe64071ec, 0x1deb91a8, 0x8ac8db23, 0x3f782ab5, 0x039b5cb8, 0x71ddd962, 0xfade2cea, 0x1416df71
};
constexpr uint32_t kIV512[32] = {
    0x0ba16b95, 0x72f999ad, 0x9fecc2ae, 0xba3264fc, 0x5e894929, 0x8e9f30e5, 0x2f1daa37, 0xf0f2c558,
    0xac506643, 0xa90635a5, 0xe25b878b, 0xaab7878f, 0x88817f7a, 0x0a02892b, 0x559a7550, 0x598f657e,
    0x7eef60a1, 0x6b70e3e8, 0x9c1714d1, 0xb958e2a8, 0xab02675e, 0xed1c014f, 0xcd8d65bb, 0xfdb7a257,
    0x09254899, 0xd699c7bc, 0x9019b6dc, 0x2b9022e4, 0x8fa14956, 0x21bf9bd3, 0xb94d0943, 0x6ffddc22
};

constexpr int kGroupOrder[32] = {4,  6,  0,  2,  7,  5,  3,  1,  15, 11, 12, 8,  9,  13, 10, 14,
                                 17, 18, 23, 20, 22, 21, 16, 19, 30, 24, 25, 31, 27, 29, 28, 26};
constexpr int kRot[4][4] = {{3, 23, 17, 27}, {28, 19, 22, 7}, {29, 9, 15, 5}, {4, 13, 10, 25}};
constexpr int kFinalRot[4][2] = {{4, 13}, {13, 10}, {10, 25}, {25, 4}};
constexpr int kPermBig[7] = {1, 6, 2, 3, 5, 7, 4};
constexpr int kPermSmall[3] = {1, 2, 3};

template <typename V>
inline V Rotl(V x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Lane j takes lane j XOR C.
template <int C>
inline U8 Permute(U8 v)
{
#if defined(__clang__)
    return __builtin_shufflevector(v, v, 0 ^ C, 1 ^ C, 2 ^ C, 3 ^ C, 4 ^ C, 5 ^ C, 6 ^ C, 7 ^ C);
#else
    return __builtin_shuffle(v, U8{0 ^ C, 1 ^ C, 2 ^ C, 3 ^ C, 4 ^ C, 5 ^ C, 6 ^ C, 7 ^ C});
#endif
}
template <int C>
inline U4 Permute(U4 v)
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
inline void Step(Regs<V>& x, V w)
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

template <typename Ctx>
constexpr int LanesOf()
{
    return sizeof(Ctx::buf) == 128 ? 8 : 4;
}

template <typename Ctx>
void Init(Ctx* ctx, const uint32_t* iv)
{
    std::memcpy(ctx->h, iv, sizeof(ctx->h));
    ctx->fill = 0;
    ctx->blocks[0] = ctx->blocks[1] = 0;
}

template <typename Ctx>
void Update(Ctx* ctx, const void* data, size_t len)
{
    constexpr size_t kBlock = sizeof(ctx->buf);
    x11::FeedBlocks<kBlock>(ctx->buf, ctx->fill, static_cast<const unsigned char*>(data), len,
                            [ctx](const unsigned char* block) {
                                Compress<LanesOf<Ctx>()>(ctx->h, block, 0);
                                if (++ctx->blocks[0] == 0) ++ctx->blocks[1];
                            });
}

template <typename Ctx>
void Finish(Ctx* ctx, const uint32_t* iv, int words, unsigned bits, unsigned count, unsigned char* out)
{
    constexpr size_t kBlock = sizeof(ctx->buf);
    constexpr int kLanes = LanesOf<Ctx>();
    if (ctx->fill || count) {
        // The partial block is only padded with zero bits; the length block carries the rest.
        std::memset(ctx->buf + ctx->fill, 0, kBlock - ctx->fill);
        ctx->buf[ctx->fill] = uint8_t(bits & (0xFFu << (8 - count)));
        Compress<kLanes>(ctx->h, ctx->buf, 0);
    }
    const uint64_t nbits = ((uint64_t(ctx->blocks[1]) << 32 | ctx->blocks[0]) * (kBlock * 8)) + 8 * ctx->fill + count;
    unsigned char lenblock[kBlock] = {};
    WriteLE64(lenblock, nbits);
    Compress<kLanes>(ctx->h, lenblock, 1);
    for (int i = 0; i < words; ++i) WriteLE32(out + 4 * i, ctx->h[i]);
    Init(ctx, iv);
}

} // namespace

void Simd224Init(Simd224Context& ctx) { Init(&ctx, kIV224); }
void Simd224Update(Simd224Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void Simd224FinishBits(Simd224Context& ctx, unsigned bits, unsigned count, void* out)
{
    Finish(&ctx, kIV224, 7, bits, count, static_cast<unsigned char*>(out));
}
void Simd224Finish(Simd224Context& ctx, void* out) { Simd224FinishBits(ctx, 0, 0, out); }

void Simd256Init(Simd256Context& ctx) { Init(&ctx, kIV256); }
void Simd256Update(Simd256Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void Simd256FinishBits(Simd256Context& ctx, unsigned bits, unsigned count, void* out)
{
    Finish(&ctx, kIV256, 8, bits, count, static_cast<unsigned char*>(out));
}
void Simd256Finish(Simd256Context& ctx, void* out) { Simd256FinishBits(ctx, 0, 0, out); }

void Simd384Init(Simd384Context& ctx) { Init(&ctx, kIV384); }
void Simd384Update(Simd384Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void Simd384FinishBits(Simd384Context& ctx, unsigned bits, unsigned count, void* out)
{
    Finish(&ctx, kIV384, 12, bits, count, static_cast<unsigned char*>(out));
}
void Simd384Finish(Simd384Context& ctx, void* out) { Simd384FinishBits(ctx, 0, 0, out); }

void Simd512Init(Simd512Context& ctx) { Init(&ctx, kIV512); }
void Simd512Update(Simd512Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void Simd512FinishBits(Simd512Context& ctx, unsigned bits, unsigned count, void* out)
{
    Finish(&ctx, kIV512, 16, bits, count, static_cast<unsigned char*>(out));
}
void Simd512Finish(Simd512Context& ctx, void* out) { Simd512FinishBits(ctx, 0, 0, out); }
