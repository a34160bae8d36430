/*
 * Hashes a message with Skein-512 and writes 28, 32, 48 or 64 bytes of output. Bytes collect in
 * the context's 64-byte buffer, and each block goes through a 72-round cipher keyed by the
 * chaining value and by a tweak that holds the byte position and the block's role. Absorbing holds
 * back the last block, even a full one, so that finishing can compress it with the final flag and
 * then run one more block to produce the output. All output sizes share this path and differ only
 * in the initial chaining value and the number of bytes copied out. A context must be initialised
 * before its first update, and finishing initialises it again.
 */
#include <crypto/skein512.h>

#include <crypto/common.h>

#include <cstring>

using namespace skein_tweak;

namespace {

// Chaining values that the configuration block for each output length yields.
constexpr uint64_t IV224[8] = {
    0xccd0616248677224ULL, 0xcba65cf3a92339efULL, 0x8ccd69d652ff4b64ULL, 0x398aed7b3ab890b4ULL,
    0x0f59d1b1457d2bd0ULL, 0x6776fe6575d4eb3dULL, 0x99fbc70e997413e9ULL, 0x9e2cfccfe1c41ef7ULL,
};
constexpr uint64_t IV256[8] = {
    0xccd044a12fdb3e13ULL, 0xe83590301a79a9ebULL, 0x55aea0614f816e6fULL, 0x2a2767a4ae9b94dbULL,
    0xec06025e74dd7683ULL, 0xe7a436cdc4746251ULL, 0xc36fbaf9393ad185ULL, 0x3eedba1833edfc13ULL,
};
constexpr uint64_t IV384[8] = {
    0xa3f6c6bf3a75ef5fULL, 0xb0fef9ccfd84faa4ULL, 0x9d77dd663d770cfeULL, 0xd798cbf3b468fddaULL,
    0x1bc4a6668a0e4465ULL, 0x7ed7d434e5807407ULL, 0x548fc1acd4ec44d6ULL, 0x266e17546aa18ff8ULL,
};
// Eight words like the others: the chaining state is 512 bits wide whatever the digest length.
constexpr uint64_t IV512[8] = {
    0x4903adff749c51ceULL, 0x0d95de399746df03ULL, 0x8fd1934127c79bceULL, 0x9a255629ff352cb1ULL,
    0x5db62599df6ca7b0ULL, 0xeabe394ca9d5c3f4ULL, 0x991112c71a75b523ULL, 0xae18a40b660fcc33ULL,
};

// The order matters: b is rotated and then XORed with the new a, not the old one.
#define SKEIN_MIX(a, b, r)    \
    do {                      \
        a += b;               \
        b = RotL64(b, r) ^ a; \
    } while (0)

// Four rounds; the word permutation is followed by renaming, so after four rounds the words
// are back in place for the next subkey.
#define SKEIN_ROUNDS4(r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15) \
    do {                                                                                   \
        SKEIN_MIX(v0, v1, r0);                                                             \
        SKEIN_MIX(v2, v3, r1);                                                             \
        SKEIN_MIX(v4, v5, r2);                                                             \
        SKEIN_MIX(v6, v7, r3);                                                             \
        SKEIN_MIX(v2, v1, r4);                                                             \
        SKEIN_MIX(v4, v7, r5);                                                             \
        SKEIN_MIX(v6, v5, r6);                                                             \
        SKEIN_MIX(v0, v3, r7);                                                             \
        SKEIN_MIX(v4, v1, r8);                                                             \
        SKEIN_MIX(v6, v3, r9);                                                             \
        SKEIN_MIX(v0, v5, r10);                                                            \
        SKEIN_MIX(v2, v7, r11);                                                            \
        SKEIN_MIX(v6, v1, r12);                                                            \
        SKEIN_MIX(v0, v7, r13);                                                            \
        SKEIN_MIX(v2, v5, r14);                                                            \
        SKEIN_MIX(v4, v3, r15);                                                            \
    } while (0)

// Adds subkey s. The key words rotate through nine positions and the tweak words through three,
// and s itself goes into the last word so that no two subkeys follow the same pattern. For s = 1,
// v0 gets k[1], v5 gets k[6] + t[1], v6 gets k[7] + t[2] and v7 gets k[8] + 1.
#define SKEIN_INJECT(s)                     \
    do {                                    \
        v0 += k[((s) + 0) % 9];             \
        v1 += k[((s) + 1) % 9];             \
        v2 += k[((s) + 2) % 9];             \
        v3 += k[((s) + 3) % 9];             \
        v4 += k[((s) + 4) % 9];             \
        v5 += k[((s) + 5) % 9] + t[(s) % 3]; \
        v6 += k[((s) + 6) % 9] + t[((s) + 1) % 3]; \
        v7 += k[((s) + 7) % 9] + (s);       \
    } while (0)

// Eight rounds with a subkey after each four. It consumes subkeys s + 1 and s + 2, so successive
// uses must step s by 2. The rotation amounts repeat only after eight rounds, which is why the two
// halves are written out.
#define SKEIN_EIGHT(s)                                                               \
    do {                                                                             \
        SKEIN_ROUNDS4(46, 36, 19, 37, 33, 27, 14, 42, 17, 49, 36, 39, 44, 9, 54, 56); \
        SKEIN_INJECT((s) + 1);                                                       \
        SKEIN_ROUNDS4(39, 30, 34, 24, 13, 50, 10, 17, 25, 29, 39, 43, 8, 35, 56, 22); \
        SKEIN_INJECT((s) + 2);                                                       \
    } while (0)

} // namespace

// Compresses one 64-byte block into h. t0 is the byte position and t1 holds the type and flag
// bits, together with any carry from the position.
void Skein512Ubi(uint64_t h[8], const unsigned char* block, uint64_t t0, uint64_t t1)
{
    uint64_t m[8];
    for (int i = 0; i < 8; ++i) m[i] = ReadLE64(block + 8 * i);
    uint64_t k[9];
    // The ninth key word is this constant XORed with all eight chaining words, so an all-zero h
    // still gives a nonzero key word.
    k[8] = 0x1bd11bdaa9fc1a22ULL;
    for (int i = 0; i < 8; ++i) {
        k[i] = h[i];
        k[8] ^= h[i];
    }
    // The third tweak word is the XOR of the other two, which lets the injection index the tweak
    // modulo 3.
    const uint64_t t[3] = {t0, t1, t0 ^ t1};

    uint64_t v0 = m[0], v1 = m[1], v2 = m[2], v3 = m[3], v4 = m[4], v5 = m[5], v6 = m[6], v7 = m[7];
    // Subkey 0 goes in before the first round. The nine uses below then add subkeys 1 to 18,
    // making 72 rounds in all.
    SKEIN_INJECT(0);
    SKEIN_EIGHT(0);
    SKEIN_EIGHT(2);
    SKEIN_EIGHT(4);
    SKEIN_EIGHT(6);
    SKEIN_EIGHT(8);
    SKEIN_EIGHT(10);
    SKEIN_EIGHT(12);
    SKEIN_EIGHT(14);
    SKEIN_EIGHT(16);

    // XORs the message back into the cipher output to form the next chaining value. The key
    // schedule works on its own copy of h, so h can be overwritten here.
    h[0] = v0 ^ m[0];
    h[1] = v1 ^ m[1];
    h[2] = v2 ^ m[2];
    h[3] = v3 ^ m[3];
    h[4] = v4 ^ m[4];
    h[5] = v5 ^ m[5];
    h[6] = v6 ^ m[6];
    h[7] = v7 ^ m[7];
}

#undef SKEIN_EIGHT
#undef SKEIN_INJECT
#undef SKEIN_ROUNDS4
#undef SKEIN_MIX

namespace {

void Init(Skein512Context& ctx, const uint64_t* iv)
{
    std::memcpy(ctx.chain, iv, sizeof(ctx.chain));
    ctx.fill = 0;
    ctx.blocks = 0;
}

// Expects fill in 0..64 and leaves it there; 64 means a full block that has not been compressed
// yet. On return blocks counts only the compressed ones.
void Absorb(Skein512Context& ctx, const unsigned char* in, size_t length)
{
    size_t fill = ctx.fill;
    // An exact fit is only buffered: a 64-byte message leaves fill = 64 and blocks = 0. Testing
    // against the free space also avoids a sum that could overflow for a huge length.
    if (length <= 64 - fill) {
        // The guard keeps memcpy from being called with a null pointer when an empty update passes
        // one.
        if (length) std::memcpy(ctx.buffer + fill, in, length);
        ctx.fill = fill + length;
        return;
    }
    uint64_t h[8];
    std::memcpy(h, ctx.chain, sizeof(h));
    uint64_t blocks = ctx.blocks;
    // A full block is compressed only once a further byte is known to follow: the last block of
    // the message must reach the finish, which marks it final.
    if (fill != 0) {
        // At least one input byte remains after this, because length exceeded the free space. With
        // fill = 64, take is 0 and the waiting block is simply compressed.
        const size_t take = 64 - fill;
        std::memcpy(ctx.buffer + fill, in, take);
        in += take;
        length -= take;
        // The first-block flag must be read before the increment, while the position must include
        // the block being compressed, hence the increment before the call.
        const uint64_t first = blocks == 0 ? FIRST : 0;
        ++blocks;
        // The position is 64 * blocks; the product loses the top six bits of blocks, and blocks >>
        // 58 carries them into the second tweak word.
        Skein512Ubi(h, ctx.buffer, blocks * 64, TYPE_MESSAGE | first | (blocks >> 58));
    }
    // The strict comparison leaves 1 to 64 bytes over. From an empty buffer, 200 bytes compress
    // three blocks and leave 8, while 128 bytes compress one and leave 64.
    while (length > 64) {
        const uint64_t first = blocks == 0 ? FIRST : 0;
        ++blocks;
        Skein512Ubi(h, in, blocks * 64, TYPE_MESSAGE | first | (blocks >> 58));
        in += 64;
        length -= 64;
    }
    // By now the buffer's old contents have been compressed, so the remainder starts at offset 0.
    std::memcpy(ctx.buffer, in, length);
    ctx.fill = length;
    std::memcpy(ctx.chain, h, sizeof(h));
    ctx.blocks = blocks;
}

// Closes the message and writes out_bytes, at most 64, to out. It leaves ctx.chain holding the
// output block, so the caller has to initialise the context again.
void FinishOutput(Skein512Context& ctx, unsigned extra, unsigned n, unsigned char* out, size_t out_bytes)
{
    if (n != 0) {
        // z is the bit just after the n message bits. For n = 3 and extra = 0xBF, z is 0x10 and
        // the byte becomes 0xB0: the bits 101, then a 1, then zeros. n must be in 1..7 here.
        const unsigned z = 0x80u >> n;
        const unsigned char last = static_cast<unsigned char>((extra & (0u - z)) | z);
        // If the buffer is already full, this compresses it and starts a new block with the one
        // byte, so the last block always has room.
        Absorb(ctx, &last, 1);
    }
    const size_t fill = ctx.fill;
    // Zero fill alone does not mark where the message ends; the position in the tweak does. An
    // empty message gives an all-zero block at position 0.
    std::memset(ctx.buffer + fill, 0, 64 - fill);
    // Read after the partial byte is absorbed, since that step may compress a block and clear the
    // first-block condition.
    const uint64_t first = ctx.blocks == 0 ? FIRST : 0;
    const uint64_t pad = n != 0 ? BIT_PAD : 0;
    Skein512Ubi(ctx.chain, ctx.buffer, ctx.blocks * 64 + fill,
                TYPE_MESSAGE | FINAL | first | pad | (ctx.blocks >> 58));

    unsigned char zero[64] = {};
    // The output stage compresses a block whose 8-byte counter is zero, hence position 8. One such
    // block yields 64 bytes, enough for every size here.
    Skein512Ubi(ctx.chain, zero, 8, TYPE_OUTPUT | FIRST | FINAL);
    unsigned char bytes[64];
    for (int i = 0; i < 8; ++i) {
        // Written least significant byte first by shifts, so the digest does not depend on the
        // host's byte order.
        for (int k = 0; k < 8; ++k) bytes[8 * i + k] = static_cast<unsigned char>(ctx.chain[i] >> (8 * k));
    }
    std::memcpy(out, bytes, out_bytes);
}

} // namespace

// Defines the four public functions for one size. The number is pasted into their names and into
// the IV name, and divided by 8 it gives the digest length. Both finishing functions reload the
// same IV, so a context should stay with one size from start to finish.
#define VESK_SKEIN_SIZE(bits)                                                                \
    void Skein##bits##Init(Skein512Context& ctx) { Init(ctx, IV##bits); }                    \
    void Skein##bits##Update(Skein512Context& ctx, const void* data, size_t length)          \
    {                                                                                        \
        Absorb(ctx, static_cast<const unsigned char*>(data), length);                        \
    }                                                                                        \
    void Skein##bits##Finish(Skein512Context& ctx, void* out)                                \
    {                                                                                        \
        FinishOutput(ctx, 0, 0, static_cast<unsigned char*>(out), (bits) / 8);               \
        Init(ctx, IV##bits);                                                                 \
    }                                                                                        \
    void Skein##bits##FinishBits(Skein512Context& ctx, unsigned extra, unsigned n, void* out) \
    {                                                                                        \
        FinishOutput(ctx, extra, n, static_cast<unsigned char*>(out), (bits) / 8);           \
        Init(ctx, IV##bits);                                                                 \
    }

// The sizes share one context type, so the compiler cannot catch calls that mix them.
VESK_SKEIN_SIZE(224)
VESK_SKEIN_SIZE(256)
VESK_SKEIN_SIZE(384)
VESK_SKEIN_SIZE(512)

#undef VESK_SKEIN_SIZE
