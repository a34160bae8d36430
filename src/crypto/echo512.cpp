/*
 * Streams messages into ECHO digests of 224 to 512 bits, with one set of templates serving the
 * four context types. Update cuts the input into blocks and advances the bit counter before each
 * compression, because the counter feeds the AES round keys. The size of the context's buffer
 * picks the compression: 128-byte blocks go to the AES-NI or portable ten-round code, 192-byte
 * blocks to the eight-round code. Finish pads, writes the digest and initialises the context
 * again, so Init is needed just before the first message.
 */
#include <crypto/echo512.h>

#include <crypto/common.h>
#include <crypto/x11_aes.h>
#include <crypto/x11_bits.h>

#include <cstring>

namespace {

using x11::AesRound;

// Doubling of the four bytes of a word in GF(2^8).
inline uint32_t Xtime4(uint32_t x) { return ((x & 0x7f7f7f7f) << 1) ^ (((x >> 7) & 0x01010101) * 0x1b); }

// `rounds` rounds over the sixteen state words, the key counter starting at `counter`.
void EchoRounds(uint32_t (*w)[4], const uint32_t* counter, int rounds)
{
    // The counter is copied, so the caller's value stays put while k runs on through the rounds:
    // word i of round r is keyed with counter + 16r + i.
    uint32_t k0 = counter[0], k1 = counter[1], k2 = counter[2], k3 = counter[3];
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < 16; ++i) {
            uint32_t* x = w[i];
            AesRound(x[0], x[1], x[2], x[3]);
            x[0] ^= k0, x[1] ^= k1, x[2] ^= k2, x[3] ^= k3;
            // The chain stops at the first limb that does not wrap to zero, so a carry reaches k3
            // only when k0, k1 and k2 have all wrapped.
            if (++k0 == 0 && ++k1 == 0 && ++k2 == 0) ++k3;
            AesRound(x[0], x[1], x[2], x[3]);
        }
        // Row i of the word matrix moves i columns to the left.
        uint32_t t[16][4];
        // The moves read from a copy because the destinations overlap the sources: for i = 1, j =
        // 3, w[13] takes the old w[1], which j = 0 has already overwritten.
        std::memcpy(t, w, sizeof(t));
        for (int i = 1; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) std::memcpy(w[i + 4 * j], t[i + 4 * ((i + j) % 4)], 16);
        }
        // MixColumns across the four words of each column, byte position by byte position.
        for (int j = 0; j < 4; ++j) {
            uint32_t* a = w[4 * j];
            uint32_t* b = w[4 * j + 1];
            uint32_t* c = w[4 * j + 2];
            uint32_t* d = w[4 * j + 3];
            for (int q = 0; q < 4; ++q) {
                // a ^ s is b ^ c ^ d, and adding the doubled a ^ b gives 2a ^ 3b ^ c ^ d, so one
                // doubling per output is enough.
                const uint32_t s = a[q] ^ b[q] ^ c[q] ^ d[q];
                // The four pair sums must be taken before the updates below, since da would
                // otherwise see the new a[q].
                const uint32_t ab = a[q] ^ b[q], bc = b[q] ^ c[q], cd = c[q] ^ d[q], da = d[q] ^ a[q];
                a[q] ^= s ^ Xtime4(ab);
                b[q] ^= s ^ Xtime4(bc);
                c[q] ^= s ^ Xtime4(cd);
                d[q] ^= s ^ Xtime4(da);
            }
        }
    }
}

// The state is eight chaining words followed by eight message words. m is kept apart because the
// rounds overwrite w and the feed-forward needs the original message.
void Compress512Portable(uint32_t* v, const unsigned char* block, const uint32_t* counter)
{
    uint32_t w[16][4], m[8][4];
    for (int i = 0; i < 8; ++i) {
        for (int q = 0; q < 4; ++q) m[i][q] = ReadLE32(block + 16 * i + 4 * q);
    }
    std::memcpy(w, v, 128);
    std::memcpy(w + 8, m, 128);
    EchoRounds(w, counter, 10);
    for (int i = 0; i < 8; ++i) {
        for (int q = 0; q < 4; ++q) v[4 * i + q] ^= m[i][q] ^ w[i][q] ^ w[i + 8][q];
    }
}

// Four chaining words and twelve message words fill the state here, and the feed-forward folds
// every fourth word together to get back to four.
void Compress256(uint32_t* v, const unsigned char* block, const uint32_t* counter)
{
    uint32_t w[16][4], m[12][4];
    for (int i = 0; i < 12; ++i) {
        for (int q = 0; q < 4; ++q) m[i][q] = ReadLE32(block + 16 * i + 4 * q);
    }
    std::memcpy(w, v, 64);
    std::memcpy(w + 4, m, 192);
    EchoRounds(w, counter, 8);
    for (int i = 0; i < 4; ++i) {
        for (int q = 0; q < 4; ++q) {
            v[4 * i + q] ^= m[i][q] ^ m[i + 4][q] ^ m[i + 8][q] ^ w[i][q] ^ w[i + 4][q] ^ w[i + 8][q] ^ w[i + 12][q];
        }
    }
}

inline void Compress512(uint32_t* v, const unsigned char* block, const uint32_t* counter)
{
    // Both paths must give identical results, as the choice depends on the processor.
    if (x11::UseAesNi()) {
        x11::Echo512CompressAesNi(v, block, counter);
    } else {
        Compress512Portable(v, block, counter);
    }
}

inline void AddCount(uint32_t* c, uint32_t n)
{
    c[0] += n;
    // After the addition c[0] < n holds exactly when it wrapped: 0xfffffc00 + 1024 gives 0, which
    // carries into c[1]. With n = 0 nothing changes.
    if (c[0] < n && ++c[1] == 0 && ++c[2] == 0) ++c[3];
}

template <typename Ctx>
constexpr bool IsBig()
{
    return sizeof(Ctx::buf) == 128;
}

template <typename Ctx>
void CompressBlock(Ctx* ctx, const unsigned char* block)
{
    if constexpr (IsBig<Ctx>()) {
        Compress512(ctx->v, block, ctx->count);
    } else {
        Compress256(ctx->v, block, ctx->count);
    }
}

template <typename Ctx>
void Init(Ctx* ctx, unsigned bits)
{
    // Every chaining word holds the output size as a 128-bit little-endian number.
    std::memset(ctx->v, 0, sizeof(ctx->v));
    for (size_t i = 0; i < sizeof(ctx->v) / 16; ++i) ctx->v[4 * i] = bits;
    std::memset(ctx->count, 0, sizeof(ctx->count));
    ctx->fill = 0;
}

template <typename Ctx>
void Update(Ctx* ctx, const void* data, size_t len)
{
    constexpr size_t kBlock = sizeof(ctx->buf);
    x11::FeedBlocks<kBlock>(ctx->buf, ctx->fill, static_cast<const unsigned char*>(data), len,
                            [ctx](const unsigned char* block) {
                                // Counting comes first so that a block's own bits are included:
                                // the first 128-byte block is compressed with counter 1024.
                                AddCount(ctx->count, kBlock * 8);
                                CompressBlock(ctx, block);
                            });
}

// Relies on fill being below kBlock: there must be room for the padding byte, and kBlock - fill -
// 1 would wrap otherwise.
template <typename Ctx>
void Finish(Ctx* ctx, unsigned out_bits, unsigned bits, unsigned count, unsigned char* out)
{
    constexpr size_t kBlock = sizeof(ctx->buf);
    constexpr size_t kTrailer = kBlock - 18; // 110 or 174
    unsigned char* buf = ctx->buf;
    const size_t fill = ctx->fill;

    const uint32_t e = uint32_t(8 * fill + count);
    AddCount(ctx->count, e);
    uint32_t length[4];
    // The trailer needs the full message length, so it is saved before the counter may be cleared
    // for compression.
    std::memcpy(length, ctx->count, sizeof(length));
    // A final block without message bits is compressed with a zero counter.
    if (e == 0) std::memset(ctx->count, 0, sizeof(ctx->count));

    buf[fill] = x11::PadByte(bits, count);
    std::memset(buf + fill + 1, 0, kBlock - fill - 1);
    // The padding byte must end before the trailer. With 128-byte blocks, fill 109 still fits in
    // one block, while fill 110 needs a second, which holds no message bits and so gets a zero
    // counter.
    if (fill + 1 > kTrailer) {
        CompressBlock(ctx, buf);
        std::memset(ctx->count, 0, sizeof(ctx->count));
        std::memset(buf, 0, kBlock);
    }
    // The size is stored low byte first: 384 is 0x180, giving 0x80 then 0x01. The 16 length bytes
    // after it end exactly at the block's end.
    buf[kTrailer] = uint8_t(out_bits);
    buf[kTrailer + 1] = uint8_t(out_bits >> 8);
    for (int i = 0; i < 4; ++i) WriteLE32(buf + kTrailer + 2 + 4 * i, length[i]);
    CompressBlock(ctx, buf);
    // Shorter digests are a prefix of the chaining value: 224 bits take v[0] to v[6].
    for (unsigned i = 0; i < out_bits / 32; ++i) WriteLE32(out + 4 * i, ctx->v[i]);
    Init(ctx, out_bits);
}

} // namespace

void Echo224Init(Echo224Context& ctx) { Init(&ctx, 224); }
void Echo224Update(Echo224Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void Echo224FinishBits(Echo224Context& ctx, unsigned bits, unsigned count, void* out)
{
    Finish(&ctx, 224, bits, count, static_cast<unsigned char*>(out));
}
void Echo224Finish(Echo224Context& ctx, void* out) { Echo224FinishBits(ctx, 0, 0, out); }

void Echo256Init(Echo256Context& ctx) { Init(&ctx, 256); }
void Echo256Update(Echo256Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void Echo256FinishBits(Echo256Context& ctx, unsigned bits, unsigned count, void* out)
{
    Finish(&ctx, 256, bits, count, static_cast<unsigned char*>(out));
}
void Echo256Finish(Echo256Context& ctx, void* out) { Echo256FinishBits(ctx, 0, 0, out); }

void Echo384Init(Echo384Context& ctx) { Init(&ctx, 384); }
void Echo384Update(Echo384Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void Echo384FinishBits(Echo384Context& ctx, unsigned bits, unsigned count, void* out)
{
    Finish(&ctx, 384, bits, count, static_cast<unsigned char*>(out));
}
void Echo384Finish(Echo384Context& ctx, void* out) { Echo384FinishBits(ctx, 0, 0, out); }

void Echo512Init(Echo512Context& ctx) { Init(&ctx, 512); }
void Echo512Update(Echo512Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void Echo512FinishBits(Echo512Context& ctx, unsigned bits, unsigned count, void* out)
{
    Finish(&ctx, 512, bits, count, static_cast<unsigned char*>(out));
}
void Echo512Finish(Echo512Context& ctx, void* out) { Echo512FinishBits(ctx, 0, 0, out); }
