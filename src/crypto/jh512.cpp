/*
 * Computes JH digests of 224, 256, 384 and 512 bits on one shared core. Init loads the starting
 * state of its size, Update hands bytes to Absorb, which compresses full 64-byte blocks and
 * buffers the rest, and Finish sends the padding through the same Absorb, copies out the tail of
 * the state and reloads the starting state. The sizes differ only in starting state and output
 * length, so calls on one context must stay within one size. JhCompress chooses between vector
 * code and the 64-bit code here, which must give identical states.
 */
#include <crypto/jh512.h>

#include <crypto/common.h>
#include <crypto/jh512_rounds.h>
#include <crypto/x11_vector.h>

#include <cstring>
#include <utility>


namespace {

using jh_rounds::RC;

// Starting states, one table per output size, in the word order of JhContext::state.
constexpr uint64_t IV224[16] = {
    0xac989af962ddfe2dULL, 0xe734d619d6ac7caeULL, 0x161230bc051083a4ULL, 0x941466c9c63860b8ULL,
    0x6f7080259f89d966ULL, 0xdc1a9b1d1ba39eceULL, 0x106e367b5f32e811ULL, 0xc106fa027f8594f9ULL,
    0xb340c8d85c1b4f1bULL, 0x9980736e7fa1f697ULL, 0xd3a3eaada593dfdcULL, 0x689a53c9dee831a4ULL,
    0xe4a186ec8aa9b422ULL, 0xf06ce59c95ac74d5ULL, 0xbf2babb5ea0d9615ULL, 0x6eea64ddf0dc1196ULL,
};

constexpr uint64_t IV256[16] = {
    0xebd3202c41a398ebULL, 0xc145b29c7bbecd92ULL, 0xfac7d4609151931cULL, 0x038a507ed6820026ULL,
    0x45b92677269e23a4ULL, 0x77941ad4481afbe0ULL, 0x7a176b0226abb5cdULL, 0xa82fff0f4224f056ULL,
    0x754d2e7f8996a371ULL, 0x62e27df70849141dULL, 0x948f2476f7957627ULL, 0x6c29804757b6d587ULL,
    0x6c0d8eac2d275e5cULL, 0x0f7a0557c6508451ULL, 0xea12247067d3e47bULL, 0x69d71cd313abe389ULL,
};

constexpr uint64_t IV384[16] = {
    0x8a3913d8c63b1e48ULL, 0x9b87de4a895e3b6dULL, 0x2ead80d468eafa63ULL, 0x67820f4821cb2c33ULL,
    0x28b982904dc8ae98ULL, 0x4942114130ea55d4ULL, 0xec474892b255f536ULL, 0xe13cf4ba930a25c7ULL,
    0x4c45db278a7f9b56ULL, 0x0eaf976349bdfc9eULL, 0xcd80aa267dc29f58ULL, 0xda2eeb9d8c8bc080ULL,
    0x3a37d5f8e881798aULL, 0x717ad1ddad6739f4ULL, 0x94d375a4bdd3b4a9ULL, 0x7f734298ba3f6c97ULL,
};

constexpr uint64_t IV512[16] = {
    0x17aa003e964bd16fULL, 0x43d5157a052e6a63ULL, 0x0bef970c8d5e228aULL, 0x61c3b3f2591234e9ULL,
    0x1e806f53c1a01d89ULL, 0x806d2bea6b05a92aULL, 0xa6ba7520dbcc8e58ULL, 0xf73bf8ba763a0fa9ULL,
    0x694ae34105e66901ULL, 0x5ae66f2e8e8ab546ULL, 0x243c84c1d0a74710ULL, 0x99c15a2db1716e3bULL,
    0x56f8b19decf657cfULL, 0x56b116577c8806a7ULL, 0xfb1785e6dffcc2e3ULL, 0x4bdd8ccc78465a54ULL,
};

// One S-box per bit position of the eight state words, chosen by the constant bit c:
// (m0..m3) and (m4..m7) are two 4-bit S-box inputs, most significant bit first.
#define JH_SS(m0, m1, m2, m3, m4, m5, m6, m7, c0, c1) \
    do {                                             \
        uint64_t t0_, t1_;                           \
        m3 = ~m3;                                    \
        m7 = ~m7;                                    \
        m0 ^= ~m2 & (c0);                            \
        m4 ^= ~m6 & (c1);                            \
        t0_ = (c0) ^ (m0 & m1);                      \
        t1_ = (c1) ^ (m4 & m5);                      \
        m0 ^= m2 & m3;                               \
        m4 ^= m6 & m7;                               \
        m3 ^= ~m1 & m2;                              \
        m7 ^= ~m5 & m6;                              \
        m1 ^= m0 & m2;                               \
        m5 ^= m4 & m6;                               \
        m2 ^= m0 & ~m3;                              \
        m6 ^= m4 & ~m7;                              \
        m0 ^= m1 | m3;                               \
        m4 ^= m5 | m7;                               \
        m3 ^= m1 & m2;                               \
        m7 ^= m5 & m6;                               \
        m1 ^= t0_ & m0;                              \
        m5 ^= t1_ & m4;                              \
        m2 ^= t0_;                                   \
        m6 ^= t1_;                                   \
    } while (0)

// The linear layer on the same two S-box outputs.
#define JH_L(m0, m1, m2, m3, m4, m5, m6, m7) \
    do {                                    \
        m4 ^= m1;                           \
        m5 ^= m2;                           \
        m6 ^= m0 ^ m3;                      \
        m7 ^= m0;                           \
        m0 ^= m5;                           \
        m1 ^= m6;                           \
        m2 ^= m4 ^ m7;                      \
        m3 ^= m4;                           \
    } while (0)

// Swaps neighbouring groups of 2^SHIFT bits, SHIFT being 0 to 5. With SHIFT 2 the groups are
// nibbles: 0xa5 gives (0x05 << 4) | 0x0a = 0x5a.
template <int SHIFT>
inline uint64_t SwapBits(uint64_t x)
{
    constexpr uint64_t MASK[6] = {0x5555555555555555ULL, 0x3333333333333333ULL, 0x0f0f0f0f0f0f0f0fULL,
                                  0x00ff00ff00ff00ffULL, 0x0000ffff0000ffffULL, 0x00000000ffffffffULL};
    constexpr uint64_t m = MASK[SHIFT];
    constexpr int n = 1 << SHIFT;
    // The mask marks the lower group of each pair, so it applies before the left shift but after
    // the right one.
    return ((x & m) << n) | ((x >> n) & m);
}

// Round R: S-boxes and linear layer on both halves, then the permutation, which in this form
// swaps bit groups of 2^(R mod 7) bits in the odd words (whole halves when R mod 7 is 6).
template <int R>
inline void Round(uint64_t* x)
{
    // A 128-bit state word is the pair x[2i], x[2i + 1]. This pass takes the first halves and the
    // next one the second halves, each with its own half of the constants; the passes share no
    // words.
    JH_SS(x[0], x[4], x[8], x[12], x[2], x[6], x[10], x[14], RC[R][0], RC[R][2]);
    JH_L(x[0], x[4], x[8], x[12], x[2], x[6], x[10], x[14]);
    JH_SS(x[1], x[5], x[9], x[13], x[3], x[7], x[11], x[15], RC[R][1], RC[R][3]);
    JH_L(x[1], x[5], x[9], x[13], x[3], x[7], x[11], x[15]);
    constexpr int k = R % 7;
    // A 64-bit group is a whole uint64_t, beyond the reach of SwapBits, so the halves of words
    // 2-3, 6-7, 10-11 and 14-15 trade places.
    if constexpr (k == 6) {
        for (int i = 2; i < 16; i += 4) std::swap(x[i], x[i + 1]);
    } else {
        for (int i = 2; i < 16; i += 4) {
            x[i] = SwapBits<k>(x[i]);
            x[i + 1] = SwapBits<k>(x[i + 1]);
        }
    }
}

#undef JH_L
#undef JH_SS

// The comma fold runs the rounds in sequence order, with constants and swap distance fixed at
// compile time for each.
template <int... R>
inline void E8Rounds(uint64_t* x, std::integer_sequence<int, R...>)
{
    (Round<R>(x), ...);
}

// With fill 60 and length 200, 4 bytes complete the buffered block, 3 blocks are compressed
// straight from the input, 4 bytes stay buffered and blocks grows by 4.
void Absorb(JhContext& ctx, const unsigned char* in, size_t length)
{
    size_t fill = ctx.fill;
    // Strictly less, because input that exactly completes the block has to be compressed now; fill
    // must stay below 64 between calls, which also keeps this subtraction from wrapping.
    if (length < 64 - fill) {
        if (length) std::memcpy(ctx.buffer + fill, in, length);
        ctx.fill = fill + length;
        return;
    }
    if (fill != 0) {
        const size_t take = 64 - fill;
        std::memcpy(ctx.buffer + fill, in, take);
        in += take;
        length -= take;
        JhCompress(ctx.state, ctx.buffer, 1);
        ctx.blocks += 1;
    }
    const size_t whole = length / 64;
    if (whole) {
        JhCompress(ctx.state, in, whole);
        ctx.blocks += whole;
        in += 64 * whole;
        length -= 64 * whole;
    }
    if (length) std::memcpy(ctx.buffer, in, length);
    ctx.fill = length;
}

void Init(JhContext& ctx, const uint64_t* iv)
{
    std::memcpy(ctx.state, iv, sizeof(ctx.state));
    ctx.fill = 0;
    ctx.blocks = 0;
}

// Pads with a 1 bit, zeros and the 128-bit big-endian message length in bits, then writes the
// digest. The padding always ends on a block boundary, so nothing is left in the buffer when the
// state is read.
void FinishOutput(JhContext& ctx, unsigned extra, unsigned n, unsigned char* out, size_t out_bytes,
                  const uint64_t* iv)
{
    const size_t fill = ctx.fill;
    unsigned char pad[128];
    const unsigned z = 0x80u >> n;
    // Keeps the top n bits of extra and sets the bit after them. For n = 3, z is 0x10, so extra
    // 0xa0 becomes 0xb0; for n = 0 the byte is 0x80.
    pad[0] = static_cast<unsigned char>((extra & (0u - z)) | z);
    // An empty buffer without extra bits takes one padding block: 1 + 47 + 16 = 64. Otherwise fill
    // + 1 + (111 - fill) + 16 = 128, two blocks, so pad is never overrun.
    const size_t zeros = (fill == 0 && n == 0) ? 47 : 111 - fill;
    std::memset(pad + 1, 0, zeros);
    // The bit count is blocks * 512, a shift by 9, so the top 9 bits of blocks belong in the high
    // word. The rest, fill * 8 + n, is at most 511 and cannot carry.
    WriteBE64(pad + 1 + zeros, ctx.blocks >> 55);
    WriteBE64(pad + 9 + zeros, ctx.blocks * 512 + fill * 8 + n);
    // The length has to be written before this call, which advances ctx.blocks for the padding
    // too.
    Absorb(ctx, pad, zeros + 17);

    unsigned char bytes[128];
    for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < 8; ++k) bytes[8 * i + k] = static_cast<unsigned char>(ctx.state[i] >> (8 * k));
    }
    // The digest is the end of the 128 state bytes: offset 64 for 512 bits, offset 100 for 224
    // bits.
    std::memcpy(out, bytes + 128 - out_bytes, out_bytes);
    Init(ctx, iv);
}

} // namespace

void JhCompressPortable(uint64_t state[16], const unsigned char* blocks, size_t count)
{
    uint64_t x[16];
    std::memcpy(x, state, sizeof(x));
    for (size_t b = 0; b < count; ++b, blocks += 64) {
        uint64_t m[8];
        for (int i = 0; i < 8; ++i) m[i] = ReadLE64(blocks + 8 * i);
        for (int i = 0; i < 8; ++i) x[i] ^= m[i];
        E8Rounds(x, std::make_integer_sequence<int, 42>{});
        // The same block goes into the first half before the rounds and into the second half after
        // them, so m must outlive the rounds.
        for (int i = 0; i < 8; ++i) x[8 + i] ^= m[i];
    }
    std::memcpy(state, x, sizeof(x));
}

void JhCompress(uint64_t state[16], const unsigned char* blocks, size_t count)
{
#if defined(__SSE2__)
    // The build decides whether vector code exists at all; this run-time check only picks which
    // build of Compress128 runs.
    if (x11::UseAvx2(x11::VectorStage::Jh)) {
        x11::JhCompressAvx2(state, blocks, count);
        return;
    }
    jh_rounds::Compress128(state, blocks, count);
#else
    JhCompressPortable(state, blocks, count);
#endif
}

// Defines the four public functions of one size. Finish is FinishBits with no extra bits, and bits
// / 8 is the number of bytes written to out.
#define VESK_JH_SIZE(bits)                                                                       \
    void Jh##bits##Init(JhContext& ctx) { Init(ctx, IV##bits); }                                 \
    void Jh##bits##Update(JhContext& ctx, const void* data, size_t length)                       \
    {                                                                                            \
        Absorb(ctx, static_cast<const unsigned char*>(data), length);                            \
    }                                                                                            \
    void Jh##bits##Finish(JhContext& ctx, void* out)                                             \
    {                                                                                            \
        FinishOutput(ctx, 0, 0, static_cast<unsigned char*>(out), (bits) / 8, IV##bits);         \
    }                                                                                            \
    void Jh##bits##FinishBits(JhContext& ctx, unsigned extra, unsigned n, void* out)             \
    {                                                                                            \
        FinishOutput(ctx, extra, n, static_cast<unsigned char*>(out), (bits) / 8, IV##bits);     \
    }

VESK_JH_SIZE(224)
VESK_JH_SIZE(256)
VESK_JH_SIZE(384)
VESK_JH_SIZE(512)

#undef VESK_JH_SIZE
