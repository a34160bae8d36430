/*
 * Streams a message of any length through the SIMD compression function and writes a digest of 28,
 * 32, 48 or 64 bytes. The public functions are thin wrappers that pick an initial value and an
 * output length for shared templates, which take the block size from the context type. Init has to
 * run before the first update; updates then compress whole blocks and count them, while the
 * remainder waits in the buffer. Finishing pads that remainder, compresses a separate block
 * holding the message length in bits, and reloads the initial value.
 */
#include <crypto/simd512.h>

#include <crypto/common.h>
#include <crypto/simd512_compress.h>
#include <crypto/x11_bits.h>
#include <crypto/x11_vector.h>

#include <cstring>
#include <utility>

namespace {

// Compressions of the version texts "SIMD-224 v1.1" ... "SIMD-512 v1.1", zero-padded, from a zero state.
constexpr uint32_t kIV224[16] = {
    0x33586e9f, 0x12fff033, 0xb2d9f64d, 0x6f8fea53, 0xde943106, 0x2742e439, 0x4fbab5ac, 0x62b9ff96,
    0x22e7b0af, 0xc862b3a8, 0x33e00cdc, 0x236b86a6, 0xf64ae77c, 0xfa373b76, 0x7dc1ee5b, 0x7fb29ce8
};
constexpr uint32_t kIV256[16] = {
    0x4d567983, 0x07190ba9, 0x8474577b, 0x39d726e9, 0xaaf3d925, 0x3ee20b03, 0xafd5e751, 0xc96006d3,
    0xc2c2ba14, 0x49b3bcb4, 0xf67caf46, 0x668626c9, 0xe2eaa8d2, 0x1ff47833, 0xd0c661a5, 0x55693de1
};
// The two larger sizes keep 32 state words, four registers of eight lanes, against 16 for the
// smaller ones.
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

// Both branches give the same result; only the instructions differ. final is 0 for message blocks
// and 1 for the length block, and it selects the offset table used in the message expansion.
template <int LANES>
inline void Compress(uint32_t* h, const unsigned char* block, int final)
{
    if (x11::UseAvx2(x11::VectorStage::Simd)) {
        if constexpr (LANES == 8) {
            x11::Simd512CompressAvx2(h, block, final);
        } else {
            x11::Simd256CompressAvx2(h, block, final);
        }
    } else {
        simd_compress::Compress<LANES>(h, block, final);
    }
}

// Derives the lane count from the buffer: 128-byte blocks use 8 lanes, 64-byte blocks 4. A context
// with another buffer size would silently be treated as 4 lanes.
template <typename Ctx>
constexpr int LanesOf()
{
    return sizeof(Ctx::buf) == 128 ? 8 : 4;
}

// iv must hold as many words as ctx->h, since the copy is sized by the context. Old bytes in buf
// may stay, because fill = 0 marks them unused.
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
                                // Carries into the high word when the low one wraps to 0. Only
                                // blocks compressed here are counted; Finish adds the buffered
                                // bytes and trailing bits itself.
                                if (++ctx->blocks[0] == 0) ++ctx->blocks[1];
                            });
}

// Expects fill below the block size and count in 0..7. The length is computed while fill and
// blocks are still intact, so the reset has to come last.
template <typename Ctx>
void Finish(Ctx* ctx, const uint32_t* iv, int words, unsigned bits, unsigned count, unsigned char* out)
{
    constexpr size_t kBlock = sizeof(ctx->buf);
    constexpr int kLanes = LanesOf<Ctx>();
    // A message that ends exactly on a block boundary, the empty one included, skips this block
    // and goes straight to the length block.
    if (ctx->fill || count) {
        // The partial block is only padded with zero bits; the length block carries the rest.
        std::memset(ctx->buf + ctx->fill, 0, kBlock - ctx->fill);
        // Keeps the top count bits: bits = 0xBF with count = 3 stores 0xA0. With count = 0 the
        // mask has no bits in the low byte, so a zero is stored.
        ctx->buf[ctx->fill] = uint8_t(bits & (0xFFu << (8 - count)));
        Compress<kLanes>(ctx->h, ctx->buf, 0);
    }
    // With 128-byte blocks, 3 full blocks, 5 bytes and 3 bits give 3 * 1024 + 40 + 3 = 3115. The
    // count is kept modulo 2^64.
    const uint64_t nbits = ((uint64_t(ctx->blocks[1]) << 32 | ctx->blocks[0]) * (kBlock * 8)) + 8 * ctx->fill + count;
    unsigned char lenblock[kBlock] = {};
    WriteLE64(lenblock, nbits);
    Compress<kLanes>(ctx->h, lenblock, 1);
    // The digest is the leading words of the state, little-endian; the shorter sizes drop the
    // rest.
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
// A count of 0 adds no bits, so whole-byte messages share the bit-level path.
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
    // Twelve words make 48 bytes, taken from the 32-word state.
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
