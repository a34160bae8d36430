#include <crypto/simd512.h>

#include <crypto/x11_endian.h>

#include <cstring>

namespace {

using x11::Rotl32;

constexpr int Pow257(int b, int e)
{
    int r = 1;
    for (int i = 0; i < e; ++i) r = r * b % 257;
    return r;
}

// Tables of one transform size: powers of the root, and the offsets added to normal and final blocks.
template <int NPOINTS>
struct NttTables {
    int16_t root_pow[NPOINTS];
    int16_t offset[2][NPOINTS];
};

template <int NPOINTS>
constexpr NttTables<NPOINTS> MakeNttTables()
{
    NttTables<NPOINTS> t{};
    // 256 points: root 41, offsets 163^i and 163^i + 40^i. 128 points: root 139, offsets 98^i and 98^i + 98^3i.
    const int root = NPOINTS == 256 ? 41 : 139;
    const int inv = NPOINTS == 256 ? 163 : 98;
    const int fin = NPOINTS == 256 ? 40 : Pow257(98, 3);
    int r = 1, a = 1, b = 1;
    for (int i = 0; i < NPOINTS; ++i) {
        t.root_pow[i] = int16_t(r);
        t.offset[0][i] = int16_t(a);
        t.offset[1][i] = int16_t((a + b) % 257);
        r = r * root % 257;
        a = a * inv % 257;
        b = b * fin % 257;
    }
    return t;
}

constexpr NttTables<256> kNtt256 = MakeNttTables<256>();
constexpr NttTables<128> kNtt128 = MakeNttTables<128>();

template <int NPOINTS>
constexpr const NttTables<NPOINTS>& TablesFor()
{
    if constexpr (NPOINTS == 256) {
        return kNtt256;
    } else {
        return kNtt128;
    }
}

// y(i) = sum of x(j) * root^(ij) plus the block's offset, modulo 257, in -128..128.
template <int NPOINTS>
void Expand(const unsigned char* x, int final, int* y)
{
    const NttTables<NPOINTS>& tab = TablesFor<NPOINTS>();
    int a[NPOINTS];
    constexpr int kBits = NPOINTS == 256 ? 8 : 7;
    for (int i = 0; i < NPOINTS; ++i) {
        int rev = 0;
        for (int b = 0; b < kBits; ++b) rev |= ((i >> b) & 1) << (kBits - 1 - b);
        a[i] = rev < NPOINTS / 2 ? x[rev] : 0;
    }
    for (int len = 2; len <= NPOINTS; len <<= 1) {
        const int step = NPOINTS / len;
        for (int i = 0; i < NPOINTS; i += len) {
            for (int k = 0; k < len / 2; ++k) {
                const int u = a[i + k];
                const int v = a[i + k + len / 2] * tab.root_pow[k * step] % 257;
                a[i + k] = (u + v) % 257;
                a[i + k + len / 2] = (u - v + 257) % 257;
            }
        }
    }
    for (int i = 0; i < NPOINTS; ++i) {
        int v = (a[i] + tab.offset[final][i]) % 257;
        y[i] = v > 128 ? v - 257 : v;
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
constexpr int kPermBig[7] = {1, 6, 2, 3, 5, 7, 4};
constexpr int kPermSmall[3] = {1, 2, 3};

inline uint32_t If(uint32_t x, uint32_t y, uint32_t z) { return ((y ^ z) & x) ^ z; }
inline uint32_t Maj(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }

// One step over all lanes with message words w, Boolean function `maj`, rotations r and s, lane constant c.
template <int LANES>
inline void Step(uint32_t* A, uint32_t* B, uint32_t* C, uint32_t* D, const uint32_t* w, bool maj, int r, int s,
                 int c)
{
    uint32_t t[LANES];
    for (int j = 0; j < LANES; ++j) t[j] = Rotl32(A[j], r);
    for (int j = 0; j < LANES; ++j) {
        const uint32_t f = maj ? Maj(A[j], B[j], C[j]) : If(A[j], B[j], C[j]);
        const uint32_t na = Rotl32(D[j] + w[j] + f, s) + t[j ^ c];
        D[j] = C[j];
        C[j] = B[j];
        B[j] = t[j];
        A[j] = na;
    }
}

// LANES = 8: 128-byte blocks, 256-point transform; LANES = 4: 64-byte blocks, 128-point transform.
template <int LANES>
void Compress(uint32_t* h, const unsigned char* block, int final)
{
    constexpr int kPoints = 32 * LANES;
    int y[kPoints];
    Expand<kPoints>(block, final, y);

    uint32_t A[LANES], B[LANES], C[LANES], D[LANES];
    for (int j = 0; j < LANES; ++j) {
        A[j] = h[j] ^ x11::ReadLE32(block + 4 * j);
        B[j] = h[LANES + j] ^ x11::ReadLE32(block + 4 * (LANES + j));
        C[j] = h[2 * LANES + j] ^ x11::ReadLE32(block + 4 * (2 * LANES + j));
        D[j] = h[3 * LANES + j] ^ x11::ReadLE32(block + 4 * (3 * LANES + j));
    }

    for (int t = 0; t < 32; ++t) {
        const int g = kGroupOrder[t];
        const int i = t % 8;
        const int* rot = kRot[t / 8];
        uint32_t w[LANES];
        for (int j = 0; j < LANES; ++j) {
            int a, b, m;
            if (t < 16) {
                m = 185, a = 2 * LANES * g + 2 * j, b = a + 1;
            } else if (t < 24) {
                m = 233, a = 2 * LANES * g + 2 * j - kPoints, b = a + kPoints / 2;
            } else {
                m = 233, a = 2 * LANES * g + 2 * j - (3 * kPoints / 2 - 1), b = a + kPoints / 2;
            }
            w[j] = (uint32_t(m * y[a]) & 0xffff) | (uint32_t(m * y[b]) << 16);
        }
        const int c = LANES == 8 ? kPermBig[t % 7] : kPermSmall[t % 3];
        Step<LANES>(A, B, C, D, w, i >= 4, rot[i % 4], rot[(i + 1) % 4], c);
    }

    constexpr int kFinalRot[4][2] = {{4, 13}, {13, 10}, {10, 25}, {25, 4}};
    for (int t = 32; t < 36; ++t) {
        const int c = LANES == 8 ? kPermBig[t % 7] : kPermSmall[t % 3];
        Step<LANES>(A, B, C, D, h + LANES * (t - 32), false, kFinalRot[t - 32][0], kFinalRot[t - 32][1], c);
    }
    for (int j = 0; j < LANES; ++j) {
        h[j] = A[j];
        h[LANES + j] = B[j];
        h[2 * LANES + j] = C[j];
        h[3 * LANES + j] = D[j];
    }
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
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (len) {
        size_t take = kBlock - ctx->fill;
        if (take > len) take = len;
        const unsigned char* block = nullptr;
        if (ctx->fill == 0 && take == kBlock) {
            block = p;
        } else {
            std::memcpy(ctx->buf + ctx->fill, p, take);
            ctx->fill += take;
            if (ctx->fill == kBlock) block = ctx->buf;
        }
        if (block) {
            Compress<LanesOf<Ctx>()>(ctx->h, block, 0);
            ctx->fill = 0;
            if (++ctx->blocks[0] == 0) ++ctx->blocks[1];
        }
        p += take;
        len -= take;
    }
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
    x11::WriteLE64(lenblock, nbits);
    Compress<kLanes>(ctx->h, lenblock, 1);
    for (int i = 0; i < words; ++i) x11::WriteLE32(out + 4 * i, ctx->h[i]);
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
