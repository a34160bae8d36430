/*
 * Turns a byte stream of any length into a 64-byte digest by running a 16-round compression over
 * 128-byte blocks. Init sets the chain and clears the counter, Update gathers bytes and compresses
 * each block as soon as it is full, and Finish pads the rest, writes the digest and resets the
 * context. The bit counter in the context covers compressed blocks only, so Finish has to add the
 * buffered bytes to get the message length.
 */
#include <crypto/blake512.h>

#include <crypto/common.h>

#include <cstring>

namespace {

constexpr uint64_t IV[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

constexpr uint64_t K[16] = {
    0x243f6a8885a308d3ULL, 0x13198a2e03707344ULL, 0xa4093822299f31d0ULL, 0x082efa98ec4e6c89ULL,
    0x452821e638d01377ULL, 0xbe5466cf34e90c6cULL, 0xc0ac29b7c97c50ddULL, 0x3f84d5b5b5470917ULL,
    0x9216d5d98979fb1bULL, 0xd1310ba698dfb5acULL, 0x2ffd72dbd01adfb7ULL, 0xb8e1afed6a267e96ULL,
    0xba7c9045f12c7f99ULL, 0x24a19947b3916cf7ULL, 0x0801f2e2858efc16ULL, 0x636920d871574e69ULL,
};

// Each row is a permutation of 0..15, so every round uses each message word exactly once. Rounds
// 10 to 15 reuse rows 0 to 5 through the % 10 in BLAKE_G.
constexpr unsigned char SIGMA[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

// Round and step numbers are literals at every use, so the permutation and constant lookups
// fold into immediate operands and fixed registers.
#define BLAKE_G(r, i, a, b, c, d)                                                   \
    do {                                                                            \
        a += b + (m[SIGMA[(r) % 10][2 * (i)]] ^ K[SIGMA[(r) % 10][2 * (i) + 1]]);   \
        d = RotR64(d ^ a, 32);                                                        \
        c += d;                                                                     \
        b = RotR64(b ^ c, 25);                                                        \
        a += b + (m[SIGMA[(r) % 10][2 * (i) + 1]] ^ K[SIGMA[(r) % 10][2 * (i)]]);   \
        d = RotR64(d ^ a, 16);                                                        \
        c += d;                                                                     \
        b = RotR64(b ^ c, 11);                                                        \
    } while (0)

// The first four steps mix the columns of the 4x4 state and the last four its diagonals. The macro
// needs m and v0..v15 in the scope where it is used.
#define BLAKE_ROUND(r)                            \
    do {                                          \
        BLAKE_G(r, 0, v0, v4, v8, v12);           \
        BLAKE_G(r, 1, v1, v5, v9, v13);           \
        BLAKE_G(r, 2, v2, v6, v10, v14);          \
        BLAKE_G(r, 3, v3, v7, v11, v15);          \
        BLAKE_G(r, 4, v0, v5, v10, v15);          \
        BLAKE_G(r, 5, v1, v6, v11, v12);          \
        BLAKE_G(r, 6, v2, v7, v8, v13);           \
        BLAKE_G(r, 7, v3, v4, v9, v14);           \
    } while (0)

} // namespace

// Updates h in place. The counter must already include the message bits of this block, so callers
// raise it before the call.
void Blake512Compress(uint64_t h[8], const uint64_t s[4], const unsigned char* block,
                      uint64_t t0, uint64_t t1)
{
    uint64_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = ReadBE64(block + 8 * i);

    uint64_t v0 = h[0], v1 = h[1], v2 = h[2], v3 = h[3];
    uint64_t v4 = h[4], v5 = h[5], v6 = h[6], v7 = h[7];
    uint64_t v8 = s[0] ^ K[0], v9 = s[1] ^ K[1], v10 = s[2] ^ K[2], v11 = s[3] ^ K[3];
    // Each counter word enters twice: t0 in v12 and v13, t1 in v14 and v15.
    uint64_t v12 = t0 ^ K[4], v13 = t0 ^ K[5], v14 = t1 ^ K[6], v15 = t1 ^ K[7];

    BLAKE_ROUND(0);
    BLAKE_ROUND(1);
    BLAKE_ROUND(2);
    BLAKE_ROUND(3);
    BLAKE_ROUND(4);
    BLAKE_ROUND(5);
    BLAKE_ROUND(6);
    BLAKE_ROUND(7);
    BLAKE_ROUND(8);
    BLAKE_ROUND(9);
    BLAKE_ROUND(10);
    BLAKE_ROUND(11);
    BLAKE_ROUND(12);
    BLAKE_ROUND(13);
    BLAKE_ROUND(14);
    BLAKE_ROUND(15);

    // h still holds the input chain here, so the XOR feeds it forward into the result. The four
    // salt words serve both halves of the chain.
    h[0] ^= s[0] ^ v0 ^ v8;
    h[1] ^= s[1] ^ v1 ^ v9;
    h[2] ^= s[2] ^ v2 ^ v10;
    h[3] ^= s[3] ^ v3 ^ v11;
    h[4] ^= s[0] ^ v4 ^ v12;
    h[5] ^= s[1] ^ v5 ^ v13;
    h[6] ^= s[2] ^ v6 ^ v14;
    h[7] ^= s[3] ^ v7 ^ v15;
}

#undef BLAKE_ROUND
#undef BLAKE_G

void Blake512Init(Blake512Context& ctx)
{
    std::memcpy(ctx.chain, IV, sizeof(IV));
    std::memset(ctx.salt, 0, sizeof(ctx.salt));
    ctx.counter[0] = ctx.counter[1] = 0;
    ctx.buffered = 0;
}

void Blake512Update(Blake512Context& ctx, const void* data, size_t length)
{
    const unsigned char* in = static_cast<const unsigned char*>(data);
    size_t fill = ctx.buffered;
    // The test is strict, so input that exactly fills the buffer goes on to be compressed. With
    // 100 bytes waiting, 27 more are only stored, while 28 complete a block.
    if (length < sizeof(ctx.buffer) - fill) {
        // An empty update may come with a null pointer, which memcpy must not be given.
        if (length) std::memcpy(ctx.buffer + fill, in, length);
        ctx.buffered = fill + length;
        return;
    }
    // Chain and counter are worked on in locals and written back after the loop.
    uint64_t h[8];
    std::memcpy(h, ctx.chain, sizeof(h));
    uint64_t t0 = ctx.counter[0], t1 = ctx.counter[1];
    while (length > 0) {
        size_t take = sizeof(ctx.buffer) - fill;
        if (take > length) take = length;
        std::memcpy(ctx.buffer + fill, in, take);
        fill += take;
        in += take;
        length -= take;
        if (fill == sizeof(ctx.buffer)) {
            t0 += 1024;
            // Carries into the high word: after adding 1024, the low word is below 1024 only if it
            // wrapped.
            t1 += (t0 < 1024);
            Blake512Compress(h, ctx.salt, ctx.buffer, t0, t1);
            fill = 0;
        }
    }
    std::memcpy(ctx.chain, h, sizeof(h));
    ctx.counter[0] = t0;
    ctx.counter[1] = t1;
    ctx.buffered = fill;
}

void Blake512Finish(Blake512Context& ctx, void* out)
{
    const size_t f = ctx.buffered;
    // Message length in bits: what was compressed plus what waits in the buffer.
    const uint64_t len_lo = ctx.counter[0] + 8 * static_cast<uint64_t>(f);
    const uint64_t len_hi = ctx.counter[1] + (len_lo < ctx.counter[0]);

    unsigned char* b = ctx.buffer;
    // Between calls at most 127 bytes wait, so there is always room for this padding byte.
    b[f] = 0x80;
    std::memset(b + f + 1, 0, sizeof(ctx.buffer) - f - 1);
    // The final block needs a marker bit in byte 111 and 16 length bytes from 112 on, so at most
    // 111 message bytes fit.
    if (f <= 111) {
        // OR is needed because with f = 111 both padding marks share this byte, giving 0x81.
        b[111] |= 0x01;
        WriteBE64(b + 112, len_hi);
        WriteBE64(b + 120, len_lo);
        // A block with no message bits in it is compressed with counter 0.
        if (f == 0) {
            Blake512Compress(ctx.chain, ctx.salt, b, 0, 0);
        } else {
            Blake512Compress(ctx.chain, ctx.salt, b, len_lo, len_hi);
        }
    } else {
        // This block still carries message bytes, so it gets the full length as counter. The next
        // one is pure padding and gets 0.
        Blake512Compress(ctx.chain, ctx.salt, b, len_lo, len_hi);
        // Only bytes 0..110 need clearing, as the lines below overwrite 111..127.
        std::memset(b, 0, 111);
        b[111] = 0x01;
        WriteBE64(b + 112, len_hi);
        WriteBE64(b + 120, len_lo);
        Blake512Compress(ctx.chain, ctx.salt, b, 0, 0);
    }

    unsigned char* o = static_cast<unsigned char*>(out);
    for (int i = 0; i < 8; ++i) WriteBE64(o + 8 * i, ctx.chain[i]);
    Blake512Init(ctx);
}
