/*
 * Implements SHAvite-3 for four digest sizes on top of two compression functions, one for 64-byte
 * and one for 128-byte blocks. The templates Init, Update and Finish take the block size from the
 * context's buffer, and Layout maps it to the state width, counter width and compression function.
 * Update raises the bit counter before compressing a block, since the counter is mixed into the
 * round keys. Finish pads, adds the message length and digest size, writes the digest and resets
 * the context. A context must go through its Init before first use.
 */
#include <crypto/shavite512.h>

#include <crypto/common.h>
#include <crypto/x11_aes.h>
#include <crypto/x11_bits.h>

#include <cstring>

namespace {

// Each IV is used twice: by Init, and by Finish when it resets the context.
constexpr uint32_t kIV224[8] = {0x6774f31c, 0x990ae210, 0xc87d4274, 0xc9546371,
                                0x62b2aea8, 0x4b5801d8, 0x1b702860, 0x842f3017};
constexpr uint32_t kIV256[8] = {0x49bb3e47, 0x2674860d, 0xa8b392ac, 0x021ac4e6,
                                0x409283cf, 0x620e5d86, 0x6d929dcb, 0x96cc2a8b};
constexpr uint32_t kIV384[16] = {0x83df1545, 0xf9aaec13, 0xf4803cb0, 0x11fe1f47, 0xda6cd269, 0x4f53fcd7,
                                 0x950529a2, 0x97908147, 0xb0a4d7af, 0x2b9132bf, 0x226e607d, 0x3c0f8d7c,
                                 0x487b3f0f, 0x04363e22, 0x0155c99c, 0xec2e20d3};
constexpr uint32_t kIV512[16] = {0x72fccdd8, 0x79ca4727, 0x128a077b, 0x40d55aec, 0xd1901a06, 0x430ae307,
                                 0xb29f5cd1, 0xdf07fbfc, 0x8e45d73d, 0x681ab538, 0xbde86578, 0xdd577e47,
                                 0xe275eade, 0x502d9fcd, 0xb9357178, 0x022a4b9a};

using x11::AesRound;

// x ^= k[0..3], AES round, ... over `groups` groups of four key words, on a 128-bit branch.
inline void Fn(uint32_t* out, const uint32_t* x, const uint32_t* k, int groups)
{
    // Works on local copies, so x stays unchanged for the Feistel step that still needs it.
    uint32_t a = x[0], b = x[1], c = x[2], d = x[3];
    for (int g = 0; g < groups; ++g, k += 4) {
        a ^= k[0], b ^= k[1], c ^= k[2], d ^= k[3];
        AesRound(a, b, c, d);
    }
    out[0] = a, out[1] = b, out[2] = c, out[3] = d;
}

// The nonlinear key-schedule step for the four words at rk[p]: AES round of the words `back`
// positions earlier, rotated by one word, XORed with the four words just before p.
inline void KeyAes(uint32_t* rk, int p, int back)
{
    // Reads the source words as 1, 2, 3, 0. For p = 16 and back = 16 they are rk[1], rk[2], rk[3],
    // rk[0], and the result is XORed with rk[12..15].
    uint32_t w0 = rk[p - back + 1], w1 = rk[p - back + 2], w2 = rk[p - back + 3], w3 = rk[p - back];
    AesRound(w0, w1, w2, w3);
    rk[p] = w0 ^ rk[p - 4];
    rk[p + 1] = w1 ^ rk[p - 3];
    rk[p + 2] = w2 ^ rk[p - 2];
    rk[p + 3] = w3 ^ rk[p - 1];
}

// Twelve-round Feistel network on two four-word halves; c is the bit counter, low word first.
void Compress256(uint32_t h[8], const unsigned char* block, const uint32_t c[2])
{
    // 12 rounds times 3 groups times 4 words gives 144: the 16 message words plus eight expanded
    // runs of 16.
    uint32_t rk[144];
    for (int i = 0; i < 16; ++i) rk[i] = ReadLE32(block + 4 * i);
    for (int b = 1; b <= 8; ++b) {
        const int base = 16 * b;
        if (b & 1) {
            for (int p = base; p < base + 16; p += 4) {
                KeyAes(rk, p, 16);
                // The counter goes in at four fixed places, each inside an odd run. It must follow
                // KeyAes at once, because the next group XORs in these words and so carries the
                // counter onward. One word is inverted each time, so even a zero counter changes
                // the keys.
                if (p == 16) rk[16] ^= c[0], rk[17] ^= ~c[1];
                if (p == 56) rk[57] ^= c[1], rk[58] ^= ~c[0];
                if (p == 84) rk[86] ^= c[1], rk[87] ^= ~c[0];
                if (p == 124) rk[124] ^= c[0], rk[127] ^= ~c[1];
            }
        } else {
            // Linear step: rk[32] = rk[16] ^ rk[29]. From the fourth word on, rk[p - 3] was made
            // in this same loop, so the words must be computed in rising order.
            for (int p = base; p < base + 16; ++p) rk[p] = rk[p - 16] ^ rk[p - 3];
        }
    }
    uint32_t l[4] = {h[0], h[1], h[2], h[3]}, r[4] = {h[4], h[5], h[6], h[7]}, t[4];
    for (int j = 0; j < 12; ++j) {
        // Round j uses rk[12j] to rk[12j + 11]; the last round ends at rk[143]. The right half
        // becomes the new left, and the old left XOR t becomes the new right.
        Fn(t, r, rk + 12 * j, 3);
        for (int i = 0; i < 4; ++i) {
            const uint32_t nl = r[i];
            r[i] = l[i] ^ t[i];
            l[i] = nl;
        }
    }
    // XORs the result into the old chaining value, which h has kept untouched until now.
    for (int i = 0; i < 4; ++i) h[i] ^= l[i], h[4 + i] ^= r[i];
}

void Compress512Portable(uint32_t h[16], const unsigned char* block, const uint32_t c[4])
{
    // 14 rounds times 32 key words, 16 for each of the two branch functions.
    uint32_t rk[448];
    for (int i = 0; i < 32; ++i) rk[i] = ReadLE32(block + 4 * i);
    for (int i = 1; i < 14; ++i) {
        const int base = 32 * i;
        if (i & 1) {
            for (int p = base; p < base + 32; p += 4) {
                KeyAes(rk, p, 32);
                if (p == 32) rk[32] ^= c[0], rk[33] ^= c[1], rk[34] ^= c[2], rk[35] ^= ~c[3];
                if (p == 164) rk[164] ^= c[3], rk[165] ^= c[2], rk[166] ^= c[1], rk[167] ^= ~c[0];
                if (p == 316) rk[316] ^= c[2], rk[317] ^= c[3], rk[318] ^= c[0], rk[319] ^= ~c[1];
                if (p == 440) rk[440] ^= c[1], rk[441] ^= c[0], rk[442] ^= c[3], rk[443] ^= ~c[2];
            }
        } else {
            // Same idea as in Compress256 but reaching back 32 and 7: rk[64] = rk[32] ^ rk[57].
            // Rising order matters from the eighth word on.
            for (int p = base; p < base + 32; ++p) rk[p] = rk[p - 32] ^ rk[p - 7];
        }
    }
    // Branches P0..P3; the turn after every round is done by indexing with (k - i) mod 4.
    uint32_t p[4][4];
    std::memcpy(p, h, sizeof(p));
    uint32_t t[4];
    for (int i = 0; i < 14; ++i) {
        // At i = 1 the branches P0..P3 are p[3], p[0], p[1], p[2], so the roles move while the
        // data stays put.
        uint32_t* p0 = p[(4 - i % 4) % 4];
        uint32_t* p1 = p[(5 - i % 4) % 4];
        uint32_t* p2 = p[(6 - i % 4) % 4];
        uint32_t* p3 = p[(7 - i % 4) % 4];
        // P1 drives P0 with the first 16 key words and P3 drives P2 with the other 16. Neither
        // half reads what the other writes.
        Fn(t, p1, rk + 32 * i, 4);
        for (int k = 0; k < 4; ++k) p0[k] ^= t[k];
        Fn(t, p3, rk + 32 * i + 16, 4);
        for (int k = 0; k < 4; ++k) p2[k] ^= t[k];
    }
    // After 14 turns branch P0 is the array that started as P2 (14 mod 4 = 2).
    for (int b = 0; b < 4; ++b) {
        const uint32_t* src = p[(b + 2) % 4];
        for (int k = 0; k < 4; ++k) h[4 * b + k] ^= src[k];
    }
}

inline void Compress512(uint32_t h[16], const unsigned char* block, const uint32_t c[4])
{
    // Both paths must give the same h for the same input, since the digest may not depend on the
    // processor.
    if (x11::UseAesNi()) {
        x11::Shavite512CompressAesNi(h, block, c);
    } else {
        Compress512Portable(h, block, c);
    }
}

// Adds n to a multi-word bit counter, least significant word first.
template <int CW>
inline void AddCount(uint32_t* c, uint32_t n)
{
    c[0] += n;
    // An unsigned sum smaller than n means the word wrapped. 0xfffffc00 + 1024 gives 0, which is
    // below 1024, so the carry moves on; it stops at the first word that does not wrap to zero.
    if (c[0] >= n) return;
    for (int i = 1; i < CW; ++i) {
        if (++c[i] != 0) return;
    }
}

// Block sizes 64 (C256, two counter words) and 128 (C512, four counter words).
template <size_t BLOCK>
struct Layout;
// The primary template has no definition, so a context with another buffer size fails to compile.
template <>
struct Layout<64> {
    static constexpr int kWords = 8, kCountWords = 2;
    static void Compress(uint32_t* h, const unsigned char* b, const uint32_t* c) { Compress256(h, b, c); }
};
template <>
struct Layout<128> {
    static constexpr int kWords = 16, kCountWords = 4;
    static void Compress(uint32_t* h, const unsigned char* b, const uint32_t* c) { Compress512(h, b, c); }
};

template <typename Ctx>
void Init(Ctx* ctx, const uint32_t* iv)
{
    // The buffer size alone picks the layout, so iv must have 8 words for a 64-byte buffer and 16
    // for a 128-byte one.
    constexpr size_t kBlock = sizeof(ctx->buf);
    std::memcpy(ctx->h, iv, sizeof(uint32_t) * Layout<kBlock>::kWords);
    std::memset(ctx->count, 0, sizeof(ctx->count));
    ctx->fill = 0;
}

template <typename Ctx>
void Update(Ctx* ctx, const void* data, size_t len)
{
    constexpr size_t kBlock = sizeof(ctx->buf);
    using L = Layout<kBlock>;
    x11::FeedBlocks<kBlock>(ctx->buf, ctx->fill, static_cast<const unsigned char*>(data), len,
                            [ctx](const unsigned char* block) {
                                // The counter includes the block being compressed: the first
                                // 128-byte block is processed with a count of 1024.
                                AddCount<L::kCountWords>(ctx->count, kBlock * 8);
                                L::Compress(ctx->h, block, ctx->count);
                            });
}

template <typename Ctx>
void Finish(Ctx* ctx, const uint32_t* iv, unsigned digest_bits, unsigned extra, unsigned n, unsigned char* out)
{
    constexpr size_t kBlock = sizeof(ctx->buf);
    using L = Layout<kBlock>;
    constexpr size_t kLenPos = kBlock - 2 - 4 * L::kCountWords; // 110 or 54
    unsigned char* buf = ctx->buf;
    const size_t fill = ctx->fill;

    // Adds the bits still in the buffer: fill = 5 and n = 3 add 43. The total is copied to length
    // because the counter may be cleared below while the padding still needs the true value.
    AddCount<L::kCountWords>(ctx->count, uint32_t(8 * fill + n));
    uint32_t length[L::kCountWords];
    std::memcpy(length, ctx->count, sizeof(length));

    if (fill == 0 && n == 0) {
        // The last block carries no message bit, so it is compressed with a zero counter.
        buf[0] = 0x80;
        std::memset(buf + 1, 0, kLenPos - 1);
        std::memset(ctx->count, 0, sizeof(ctx->count));
    } else {
        // The loose bits share one byte with the start of the padding. There is room for it, as
        // fill is below the block size here.
        buf[fill] = x11::PadByte(extra, n);
        // With fill up to 109 (53 for the small block) the marker byte and the length fit in this
        // block. From 110 (54) on, this block goes out with the real counter, and a further block
        // holding no message bits is compressed with a zero counter.
        if (fill < kLenPos) {
            std::memset(buf + fill + 1, 0, kLenPos - fill - 1);
        } else {
            std::memset(buf + fill + 1, 0, kBlock - fill - 1);
            L::Compress(ctx->h, buf, ctx->count);
            std::memset(buf, 0, kLenPos);
            std::memset(ctx->count, 0, sizeof(ctx->count));
        }
    }
    for (int i = 0; i < L::kCountWords; ++i) WriteLE32(buf + kLenPos + 4 * i, length[i]);
    // Digest size in bits, low byte first: 512 is 0x0200 and is stored as 00 02.
    buf[kBlock - 2] = uint8_t(digest_bits);
    buf[kBlock - 1] = uint8_t(digest_bits >> 8);
    L::Compress(ctx->h, buf, ctx->count);
    // Writes only the leading words of the state: 7 of 8 for 224 bits, 12 of 16 for 384.
    for (unsigned i = 0; i < digest_bits / 32; ++i) WriteLE32(out + 4 * i, ctx->h[i]);
    Init(ctx, iv);
}

} // namespace

// The 224-bit and 256-bit variants share all the code and differ in the IV and in the digest size
// given to Finish.
void Shavite224Init(Shavite224Context& ctx) { Init(&ctx, kIV224); }
void Shavite224Update(Shavite224Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void Shavite224FinishBits(Shavite224Context& ctx, unsigned extra, unsigned n, void* out)
{
    Finish(&ctx, kIV224, 224, extra, n, static_cast<unsigned char*>(out));
}
// A message of whole bytes is the case n = 0, with no extra bits.
void Shavite224Finish(Shavite224Context& ctx, void* out) { Shavite224FinishBits(ctx, 0, 0, out); }

void Shavite256Init(Shavite256Context& ctx) { Init(&ctx, kIV256); }
void Shavite256Update(Shavite256Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void Shavite256FinishBits(Shavite256Context& ctx, unsigned extra, unsigned n, void* out)
{
    Finish(&ctx, kIV256, 256, extra, n, static_cast<unsigned char*>(out));
}
void Shavite256Finish(Shavite256Context& ctx, void* out) { Shavite256FinishBits(ctx, 0, 0, out); }

// The 384-bit context has a 128-byte buffer, so it runs on the same compression function as the
// 512-bit one.
void Shavite384Init(Shavite384Context& ctx) { Init(&ctx, kIV384); }
void Shavite384Update(Shavite384Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void Shavite384FinishBits(Shavite384Context& ctx, unsigned extra, unsigned n, void* out)
{
    Finish(&ctx, kIV384, 384, extra, n, static_cast<unsigned char*>(out));
}
void Shavite384Finish(Shavite384Context& ctx, void* out) { Shavite384FinishBits(ctx, 0, 0, out); }

void Shavite512Init(Shavite512Context& ctx) { Init(&ctx, kIV512); }
void Shavite512Update(Shavite512Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
// n must stay within 0 to 7; whole bytes go through Update first. The context is ready for a new
// message on return.
void Shavite512FinishBits(Shavite512Context& ctx, unsigned extra, unsigned n, void* out)
{
    Finish(&ctx, kIV512, 512, extra, n, static_cast<unsigned char*>(out));
}
void Shavite512Finish(Shavite512Context& ctx, void* out) { Shavite512FinishBits(ctx, 0, 0, out); }
