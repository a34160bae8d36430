/*
 * Produces a 64-byte digest from 128-byte blocks, with a chain of sixteen 64-bit words that is
 * twice as wide as the output. Update compresses full blocks and counts all bits fed. Finish pads,
 * compresses the last one or two blocks, then runs one more compression in which the chain itself
 * is the message, and keeps half of the result. Bmw512Compress does the mixing for all of these
 * steps and works on words, while CompressBuffer converts bytes to words for it.
 */
#include <crypto/bmw512.h>

#include <crypto/common.h>

#include <cstring>

namespace {

// S0 to S3 combine two shifts with two rotations, while S4 and S5 use a single shift. All are
// linear over XOR; the nonlinearity comes from the additions around them.
inline uint64_t S0(uint64_t x) { return (x >> 1) ^ (x << 3) ^ RotL64(x, 4) ^ RotL64(x, 37); }
inline uint64_t S1(uint64_t x) { return (x >> 1) ^ (x << 2) ^ RotL64(x, 13) ^ RotL64(x, 43); }
inline uint64_t S2(uint64_t x) { return (x >> 2) ^ (x << 1) ^ RotL64(x, 19) ^ RotL64(x, 53); }
inline uint64_t S3(uint64_t x) { return (x >> 2) ^ (x << 2) ^ RotL64(x, 28) ^ RotL64(x, 59); }
inline uint64_t S4(uint64_t x) { return x ^ (x >> 1); }
inline uint64_t S5(uint64_t x) { return x ^ (x >> 2); }

constexpr uint64_t IV[16] = {
    0x8081828384858687ULL, 0x88898a8b8c8d8e8fULL, 0x9091929394959697ULL, 0x98999a9b9c9d9e9fULL,
    0xa0a1a2a3a4a5a6a7ULL, 0xa8a9aaabacadaeafULL, 0xb0b1b2b3b4b5b6b7ULL, 0xb8b9babbbcbdbebfULL,
    0xc0c1c2c3c4c5c6c7ULL, 0xc8c9cacbcccdcecfULL, 0xd0d1d2d3d4d5d6d7ULL, 0xd8d9dadbdcdddedfULL,
    0xe0e1e2e3e4e5e6e7ULL, 0xe8e9eaebecedeeefULL, 0xf0f1f2f3f4f5f6f7ULL, 0xf8f9fafbfcfdfeffULL,
};

// Takes the place of the chaining value in the extra compression at the end of Bmw512Finish.
constexpr uint64_t FINAL[16] = {
    0xaaaaaaaaaaaaaaa0ULL, 0xaaaaaaaaaaaaaaa1ULL, 0xaaaaaaaaaaaaaaa2ULL, 0xaaaaaaaaaaaaaaa3ULL,
    0xaaaaaaaaaaaaaaa4ULL, 0xaaaaaaaaaaaaaaa5ULL, 0xaaaaaaaaaaaaaaa6ULL, 0xaaaaaaaaaaaaaaa7ULL,
    0xaaaaaaaaaaaaaaa8ULL, 0xaaaaaaaaaaaaaaa9ULL, 0xaaaaaaaaaaaaaaaaULL, 0xaaaaaaaaaaaaaaabULL,
    0xaaaaaaaaaaaaaaacULL, 0xaaaaaaaaaaaaaaadULL, 0xaaaaaaaaaaaaaaaeULL, 0xaaaaaaaaaaaaaaafULL,
};

// The product fits in 64 bits for the whole range used, j = 16..31. For j = 16 it is
// 0x5555555555555550.
constexpr uint64_t Kj(int j) { return static_cast<uint64_t>(j) * 0x0555555555555555ULL; }

// The message-dependent term of expanded word j: j, the rotations and K_j are literals at every use.
#define BMW_ADD(j)                                                                              \
    ((RotL64(m[((j) - 16) % 16], (((j) - 16) % 16) + 1) +                                       \
      RotL64(m[((j) - 13) % 16], (((j) - 13) % 16) + 1) -                                       \
      RotL64(m[((j) - 6) % 16], (((j) - 6) % 16) + 1) + Kj(j)) ^                                \
     h[((j) - 16 + 7) % 16])

// Word j depends on all sixteen words before it, so expansions must run in ascending order of j.
// For j = 16, BMW_ADD takes m[0], m[3] and m[10] rotated by 1, 4 and 11, and h[7].
#define BMW_EXPAND1(j)                                                                          \
    q[j] = S1(q[(j) - 16]) + S2(q[(j) - 15]) + S3(q[(j) - 14]) + S0(q[(j) - 13]) +              \
           S1(q[(j) - 12]) + S2(q[(j) - 11]) + S3(q[(j) - 10]) + S0(q[(j) - 9]) +               \
           S1(q[(j) - 8]) + S2(q[(j) - 7]) + S3(q[(j) - 6]) + S0(q[(j) - 5]) +                  \
           S1(q[(j) - 4]) + S2(q[(j) - 3]) + S3(q[(j) - 2]) + S0(q[(j) - 1]) + BMW_ADD(j)

// A cheaper form of the same recurrence: most of the older words are added plain or rotated, and
// only the latest two go through S4 and S5.
#define BMW_EXPAND2(j)                                                                          \
    q[j] = q[(j) - 16] + RotL64(q[(j) - 15], 5) + q[(j) - 14] + RotL64(q[(j) - 13], 11) +       \
           q[(j) - 12] + RotL64(q[(j) - 11], 27) + q[(j) - 10] + RotL64(q[(j) - 9], 32) +       \
           q[(j) - 8] + RotL64(q[(j) - 7], 37) + q[(j) - 6] + RotL64(q[(j) - 5], 43) +          \
           q[(j) - 4] + RotL64(q[(j) - 3], 53) + S4(q[(j) - 2]) + S5(q[(j) - 1]) + BMW_ADD(j)

} // namespace

void Bmw512Compress(const uint64_t m[16], const uint64_t h[16], uint64_t out[16])
{
    uint64_t x[16];
    // x feeds only the first sixteen words of q; later steps read m and h directly.
    for (int i = 0; i < 16; ++i) x[i] = m[i] ^ h[i];

    uint64_t q[32];
    // Sums and differences wrap modulo 2^64 by design. S0 to S4 are used in turn, and q[i] adds
    // h[i + 1], with q[15] coming round to h[0].
    q[0] = S0(x[5] - x[7] + x[10] + x[13] + x[14]) + h[1];
    q[1] = S1(x[6] - x[8] + x[11] + x[14] - x[15]) + h[2];
    q[2] = S2(x[0] + x[7] + x[9] - x[12] + x[15]) + h[3];
    q[3] = S3(x[0] - x[1] + x[8] - x[10] + x[13]) + h[4];
    q[4] = S4(x[1] + x[2] + x[9] - x[11] - x[14]) + h[5];
    q[5] = S0(x[3] - x[2] + x[10] - x[12] + x[15]) + h[6];
    q[6] = S1(x[4] - x[0] - x[3] - x[11] + x[13]) + h[7];
    q[7] = S2(x[1] - x[4] - x[5] - x[12] - x[14]) + h[8];
    q[8] = S3(x[2] - x[5] - x[6] + x[13] - x[15]) + h[9];
    q[9] = S4(x[0] - x[3] + x[6] - x[7] + x[14]) + h[10];
    q[10] = S0(x[8] - x[1] - x[4] - x[7] + x[15]) + h[11];
    q[11] = S1(x[8] - x[0] - x[2] - x[5] + x[9]) + h[12];
    q[12] = S2(x[1] + x[3] - x[6] - x[9] + x[10]) + h[13];
    q[13] = S3(x[2] + x[4] + x[7] + x[10] + x[11]) + h[14];
    q[14] = S4(x[3] - x[5] + x[8] - x[11] - x[12]) + h[15];
    q[15] = S0(x[12] - x[4] - x[6] - x[9] + x[13]) + h[0];

    // Two words use the heavier expansion and the other fourteen the lighter one. This split is
    // part of the hash definition, so changing it changes every digest.
    BMW_EXPAND1(16);
    BMW_EXPAND1(17);
    BMW_EXPAND2(18);
    BMW_EXPAND2(19);
    BMW_EXPAND2(20);
    BMW_EXPAND2(21);
    BMW_EXPAND2(22);
    BMW_EXPAND2(23);
    BMW_EXPAND2(24);
    BMW_EXPAND2(25);
    BMW_EXPAND2(26);
    BMW_EXPAND2(27);
    BMW_EXPAND2(28);
    BMW_EXPAND2(29);
    BMW_EXPAND2(30);
    BMW_EXPAND2(31);

    // xl folds the first eight expanded words, and xh extends it to all sixteen.
    const uint64_t xl = q[16] ^ q[17] ^ q[18] ^ q[19] ^ q[20] ^ q[21] ^ q[22] ^ q[23];
    const uint64_t xh = xl ^ q[24] ^ q[25] ^ q[26] ^ q[27] ^ q[28] ^ q[29] ^ q[30] ^ q[31];

    // These eight words must be complete before the second half, which reads them back.
    out[0] = ((xh << 5) ^ (q[16] >> 5) ^ m[0]) + (xl ^ q[24] ^ q[0]);
    out[1] = ((xh >> 7) ^ (q[17] << 8) ^ m[1]) + (xl ^ q[25] ^ q[1]);
    out[2] = ((xh >> 5) ^ (q[18] << 5) ^ m[2]) + (xl ^ q[26] ^ q[2]);
    out[3] = ((xh >> 1) ^ (q[19] << 5) ^ m[3]) + (xl ^ q[27] ^ q[3]);
    out[4] = ((xh >> 3) ^ q[20] ^ m[4]) + (xl ^ q[28] ^ q[4]);
    out[5] = ((xh << 6) ^ (q[21] >> 6) ^ m[5]) + (xl ^ q[29] ^ q[5]);
    out[6] = ((xh >> 4) ^ (q[22] << 6) ^ m[6]) + (xl ^ q[30] ^ q[6]);
    out[7] = ((xh >> 11) ^ (q[23] << 2) ^ m[7]) + (xl ^ q[31] ^ q[7]);

    // Each word of this half rotates one from the first half: out[8] to out[11] use out[4] to
    // out[7], and out[12] to out[15] use out[0] to out[3].
    out[8] = RotL64(out[4], 9) + (xh ^ q[24] ^ m[8]) + ((xl << 8) ^ q[23] ^ q[8]);
    out[9] = RotL64(out[5], 10) + (xh ^ q[25] ^ m[9]) + ((xl >> 6) ^ q[16] ^ q[9]);
    out[10] = RotL64(out[6], 11) + (xh ^ q[26] ^ m[10]) + ((xl << 6) ^ q[17] ^ q[10]);
    out[11] = RotL64(out[7], 12) + (xh ^ q[27] ^ m[11]) + ((xl << 4) ^ q[18] ^ q[11]);
    out[12] = RotL64(out[0], 13) + (xh ^ q[28] ^ m[12]) + ((xl >> 3) ^ q[19] ^ q[12]);
    out[13] = RotL64(out[1], 14) + (xh ^ q[29] ^ m[13]) + ((xl >> 4) ^ q[20] ^ q[13]);
    out[14] = RotL64(out[2], 15) + (xh ^ q[30] ^ m[14]) + ((xl >> 7) ^ q[21] ^ q[14]);
    out[15] = RotL64(out[3], 16) + (xh ^ q[31] ^ m[15]) + ((xl >> 2) ^ q[22] ^ q[15]);
}

#undef BMW_EXPAND2
#undef BMW_EXPAND1
#undef BMW_ADD

namespace {

inline void CompressBuffer(const unsigned char* block, const uint64_t h_in[16], uint64_t h_out[16])
{
    uint64_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = ReadLE64(block + 8 * i);
    Bmw512Compress(m, h_in, h_out);
}

} // namespace

void Bmw512Init(Bmw512Context& ctx)
{
    std::memcpy(ctx.chain, IV, sizeof(IV));
    ctx.buffered = 0;
    ctx.bit_count = 0;
}

void Bmw512Update(Bmw512Context& ctx, const void* data, size_t length)
{
    // Counts the bytes on arrival, including those that stay buffered, so Finish can write this
    // value unchanged.
    ctx.bit_count += static_cast<uint64_t>(length) << 3;
    // Returns before data is touched, so a null pointer with length 0 is accepted.
    if (length == 0) return;
    const unsigned char* in = static_cast<const unsigned char*>(data);
    size_t fill = ctx.buffered;
    // Successive compressions write alternately to the context and to spare, so no
    // chaining value is copied per block; cur is where the newest one is.
    uint64_t spare[16];
    uint64_t* cur = ctx.chain;
    uint64_t* next = spare;
    while (length > 0) {
        size_t take = sizeof(ctx.buffer) - fill;
        if (take > length) take = length;
        std::memcpy(ctx.buffer + fill, in, take);
        fill += take;
        in += take;
        length -= take;
        // A full buffer is compressed at once, even when no input is left, which keeps the
        // buffered count below 128 between calls.
        if (fill == sizeof(ctx.buffer)) {
            // Input and output must be different arrays here, and the pointer swap below keeps
            // them so. After one block the newest chain is in spare, after two it is back in the
            // context.
            CompressBuffer(ctx.buffer, cur, next);
            uint64_t* t = cur;
            cur = next;
            next = t;
            fill = 0;
        }
    }
    // Needed when this call compressed an odd number of blocks, since spare ends with the
    // function.
    if (cur != ctx.chain) std::memcpy(ctx.chain, cur, sizeof(ctx.chain));
    ctx.buffered = fill;
}

void Bmw512Finish(Bmw512Context& ctx, void* out)
{
    const size_t f = ctx.buffered;
    unsigned char* b = ctx.buffer;
    uint64_t h1[16];
    const uint64_t* h = ctx.chain;
    b[f] = 0x80;
    // The length takes bytes 120..127. With f = 119 the 0x80 byte sits right before it and one
    // block is enough; from f = 120 on, a second block is needed.
    if (f >= 120) {
        std::memset(b + f + 1, 0, sizeof(ctx.buffer) - f - 1);
        CompressBuffer(b, ctx.chain, h1);
        h = h1;
        // Bytes 120..127 are left alone because the length overwrites them next.
        std::memset(b, 0, 120);
    } else {
        std::memset(b + f + 1, 0, 120 - f - 1);
    }
    WriteLE64(b + 120, ctx.bit_count);
    uint64_t h2[16];
    CompressBuffer(b, h, h2);

    uint64_t h3[16];
    // The roles change here: the finished chain h2 is the message and FINAL the chaining value.
    Bmw512Compress(h2, FINAL, h3);
    unsigned char* o = static_cast<unsigned char*>(out);
    // Only the last eight of the sixteen words form the digest.
    for (int i = 0; i < 8; ++i) WriteLE64(o + 8 * i, h3[8 + i]);
    Bmw512Init(ctx);
}
