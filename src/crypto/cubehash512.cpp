/*
 * Implements four digest sizes over one shared 1024-bit state, absorbing 32-byte blocks with 16
 * rounds each. The sizes differ only in the starting state and in how many words are output, so
 * the public functions just pass a table row and a word count to common templates. Blocks go
 * either to AVX2 routines or to the four-lane vector code here, chosen at run time, and both take
 * the state as the same array of 32 words. Finish absorbs one padded block, flips a state bit,
 * runs 160 more rounds and then resets the context.
 */
#include <crypto/cubehash512.h>

#include <crypto/common.h>
#include <crypto/x11_bits.h>
#include <crypto/x11_vector.h>

#include <cstring>
#include <utility>

namespace {

// States after 160 rounds from (output bytes, 32, 16, 0, ..., 0), for 28, 32, 48 and 64 bytes.
alignas(16) constexpr uint32_t kIV[4][32] = {
    {0xb0fc8217, 0x1bee1a90, 0x829e1a22, 0x6362c342, 0x24d91c30, 0x03a7aa24, 0xa63721c8, 0x85b0e2ef,
     0xf35d13f3, 0x41da807d, 0x21a70ca6, 0x1f4e9774, 0xb3e1c932, 0xeb0a79a8, 0xcddaaa66, 0xe2f6ecaa,
     0x0a713362, 0xaa3080e0, 0xd8f23a32, 0xcef15e28, 0xdb086314, 0x7f709df7, 0xacd228a4, 0x704d6ece,
     0xaa3ec95f, 0xe387c214, 0x3a6445ff, 0x9cab81c3, 0xc73d4b98, 0xd277aebe, 0xfd20151c, 0x00cb573e},
    {0xea2bd4b4, 0xccd6f29f, 0x63117e71, 0x35481eae, 0x22512d5b, 0xe5d94e63, 0x7e624131, 0xf4cc12be,
     0xc2d0b696, 0x42af2070, 0xd0720c35, 0x3361da8c, 0x28cceca4, 0x8ef8ad83, 0x4680ac00, 0x40e5fbab,
     0xd89041c3, 0x6107fbd5, 0x6c859d41, 0xf0b26679, 0x09392549, 0x5fa25603, 0x65c892fd, 0x93cb6285,
     0x2af2b5ae, 0x9e4b4e60, 0x774abfdd, 0x85254725, 0x15815aeb, 0x4ab6aad6, 0x9cdaf8af, 0xd6032c0a},
    {0xe623087e, 0x04c00c87, 0x5ef46453, 0x69524b13, 0x1a05c7a9, 0x3528df88, 0x6bdd01b5, 0x5057b792,
     0x6aa7a922, 0x649c7eee, 0xf426309f, 0xcb629052, 0xfc8e20ed, 0xb3482bab, 0xf89e5e7e, 0xd83d4de4,
     0x44bfc10d, 0x5fc1e63d, 0x2104e6cb, 0x17958f7f, 0xdbeaef70, 0xb4b97e1e, 0x32c195f6, 0x6184a8e4,
     0x796c2543, 0x23de176d, 0xd33bbaec, 0x0c12e5d2, 0x4eb95a7b, 0x2d18ba01, 0x04ee475f, 0x1fc5f22e},
    {0x2aea2a61, 0x50f494d4, 0x2d538b8b, 0x4167d83e, 0x3fee2313, 0xc701cf8c, 0xcc39968e, 0x50ac5695,
     0x4d42c787, 0xa647a8b3, 0x97cf0bef, 0x825b4537, 0xeef864d2, 0xf22090c4, 0xd0e5cd33, 0xa23911ae,
     0xfcd398d9, 0x148fe485, 0x1b017bef, 0xb6444532, 0x6a536159, 0x2ff5781c, 0x91fa7934, 0x0dbadea9,
     0xd65c8a2b, 0xa5a70e75, 0xb1c62456, 0xbc796576, 0x1921c8f7, 0xe7989af1, 0x7795d246, 0xd43e3b44},
};

// Four state words per vector: the compiler maps this onto SSE2 or NEON, or splits it when neither exists.
typedef uint32_t V4 __attribute__((vector_size(16)));

#if defined(__clang__)
// Lane i of the result is the lane of v named by the i-th index. Clang wants constant indices as
// arguments, while GCC takes them as a mask vector.
#define VESK_SHUFFLE(v, a, b, c, d) __builtin_shufflevector(v, v, a, b, c, d)
#else
#define VESK_SHUFFLE(v, a, b, c, d) __builtin_shuffle(v, V4{a, b, c, d})
#endif

// n must be in 1..31. The lanes are unsigned, so the right shift brings in zeros.
inline V4 Rotl(V4 v, int n) { return (v << n) | (v >> (32 - n)); }

struct State {
    V4 a0, a1, a2, a3; // x0..x15
    V4 b0, b1, b2, b3; // x16..x31
};

// memcpy lets x have any alignment that suits uint32_t, and Store is the exact inverse.
inline void Load(State& s, const uint32_t* x)
{
    std::memcpy(&s.a0, x, 16);
    std::memcpy(&s.a1, x + 4, 16);
    std::memcpy(&s.a2, x + 8, 16);
    std::memcpy(&s.a3, x + 12, 16);
    std::memcpy(&s.b0, x + 16, 16);
    std::memcpy(&s.b1, x + 20, 16);
    std::memcpy(&s.b2, x + 24, 16);
    std::memcpy(&s.b3, x + 28, 16);
}

inline void Store(uint32_t* x, const State& s)
{
    std::memcpy(x, &s.a0, 16);
    std::memcpy(x + 4, &s.a1, 16);
    std::memcpy(x + 8, &s.a2, 16);
    std::memcpy(x + 12, &s.a3, 16);
    std::memcpy(x + 16, &s.b0, 16);
    std::memcpy(x + 20, &s.b1, 16);
    std::memcpy(x + 24, &s.b2, 16);
    std::memcpy(x + 28, &s.b3, 16);
}

// Two rounds per call; the whole-vector swaps cost nothing once the registers are renamed.
inline void TwoRounds(State& s)
{
    for (int r = 0; r < 2; ++r) {
        s.b0 += s.a0, s.b1 += s.a1, s.b2 += s.a2, s.b3 += s.a3;
        s.a0 = Rotl(s.a0, 7), s.a1 = Rotl(s.a1, 7), s.a2 = Rotl(s.a2, 7), s.a3 = Rotl(s.a3, 7);
        // Exchanges x0..x7 with x8..x15. It has to come after the rotation and before the XOR,
        // because it decides which words are paired.
        std::swap(s.a0, s.a2);
        std::swap(s.a1, s.a3);
        s.a0 ^= s.b0, s.a1 ^= s.b1, s.a2 ^= s.b2, s.a3 ^= s.b3;
        // Swaps the two halves of each vector, so x16, x17, x18, x19 become x18, x19, x16, x17.
        s.b0 = VESK_SHUFFLE(s.b0, 2, 3, 0, 1);
        s.b1 = VESK_SHUFFLE(s.b1, 2, 3, 0, 1);
        s.b2 = VESK_SHUFFLE(s.b2, 2, 3, 0, 1);
        s.b3 = VESK_SHUFFLE(s.b3, 2, 3, 0, 1);
        s.b0 += s.a0, s.b1 += s.a1, s.b2 += s.a2, s.b3 += s.a3;
        s.a0 = Rotl(s.a0, 11), s.a1 = Rotl(s.a1, 11), s.a2 = Rotl(s.a2, 11), s.a3 = Rotl(s.a3, 11);
        // The second half of the round exchanges groups of four words: x0..x3 with x4..x7, and
        // x8..x11 with x12..x15.
        std::swap(s.a0, s.a1);
        std::swap(s.a2, s.a3);
        s.a0 ^= s.b0, s.a1 ^= s.b1, s.a2 ^= s.b2, s.a3 ^= s.b3;
        // Swaps neighbouring lanes, so x16, x17, x18, x19 become x17, x16, x19, x18.
        s.b0 = VESK_SHUFFLE(s.b0, 1, 0, 3, 2);
        s.b1 = VESK_SHUFFLE(s.b1, 1, 0, 3, 2);
        s.b2 = VESK_SHUFFLE(s.b2, 1, 0, 3, 2);
        s.b3 = VESK_SHUFFLE(s.b3, 1, 0, 3, 2);
    }
}

inline void Rounds16(State& s)
{
    for (int i = 0; i < 8; ++i) TwoRounds(s);
}

// Only x0..x7 take in message words. The rounds then spread them over the rest of the state.
inline void Absorb(State& s, const unsigned char* block)
{
    V4 m0, m1;
    std::memcpy(&m0, block, 16);
    std::memcpy(&m1, block + 16, 16);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // Message words are little-endian, so a big-endian host must swap each lane.
    for (int i = 0; i < 4; ++i) m0[i] = __builtin_bswap32(m0[i]), m1[i] = __builtin_bswap32(m1[i]);
#endif
    s.a0 ^= m0;
    s.a1 ^= m1;
    Rounds16(s);
}

// size is a row of kIV, 0 to 3, not a byte count. Starting from the stored state saves the 160
// set-up rounds per message.
template <typename Ctx>
void Init(Ctx* ctx, int size)
{
    std::memcpy(ctx->x, kIV[size], sizeof(ctx->x));
    std::memset(ctx->buf, 0, sizeof(ctx->buf));
    ctx->fill = 0;
}

// Absorbs count whole blocks into the state x.
void AbsorbBlocks(uint32_t* x, const unsigned char* p, size_t count)
{
    // Both paths read and leave x in plain word order, so a message may continue on either one.
    if (x11::UseAvx2(x11::VectorStage::CubeHash)) {
        if (x11::UsePreviousCode()) {
            x11::CubeHashAbsorbAvx2Plain(x, p, count);
        } else {
            x11::CubeHashAbsorbAvx2(x, p, count);
        }
        return;
    }
    // The state is loaded and stored once per call, not per block, which is why Update hands over
    // long runs together.
    State s;
    Load(s, x);
    for (size_t i = 0; i < count; ++i) Absorb(s, p + 32 * i);
    Store(x, s);
}

template <typename Ctx>
void Update(Ctx* ctx, const void* data, size_t len)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // With 20 bytes waiting, 11 more are only stored, but 12 fill the block and fall through. As a
    // full block is never left waiting, fill stays in 0..31.
    if (len < 32 - ctx->fill) {
        if (len) std::memcpy(ctx->buf + ctx->fill, p, len);
        ctx->fill += len;
        return;
    }
    // A partly filled buffer must be completed and absorbed first to keep the bytes in order.
    if (ctx->fill) {
        const size_t take = 32 - ctx->fill;
        std::memcpy(ctx->buf + ctx->fill, p, take);
        AbsorbBlocks(ctx->x, ctx->buf, 1);
        p += take;
        len -= take;
    }
    // Whole blocks are read straight from the caller's memory without passing through buf.
    if (len >= 32) AbsorbBlocks(ctx->x, p, len / 32);
    // Rounds down to whole blocks: for len = 70 it skips 64 bytes, and the 6 left over are
    // buffered.
    p += len / 32 * 32;
    len %= 32;
    if (len) std::memcpy(ctx->buf, p, len);
    ctx->fill = len;
}

// size selects the starting state for the reset and words sets the output length, so the two must
// belong to the same variant.
template <typename Ctx>
void Finish(Ctx* ctx, int size, unsigned extra, unsigned n, int words, unsigned char* out)
{
    // fill is at most 31, so the padding byte always fits and one final block is enough.
    ctx->buf[ctx->fill] = x11::PadByte(extra, n);
    std::memset(ctx->buf + ctx->fill + 1, 0, 31 - ctx->fill);
    alignas(16) uint32_t x[32];
    // The final steps run on a copy, and ctx->x stays as it was until Init reloads it.
    if (x11::UseAvx2(x11::VectorStage::CubeHash)) {
        std::memcpy(x, ctx->x, sizeof(x));
        if (x11::UsePreviousCode()) {
            x11::CubeHashAbsorbAvx2Plain(x, ctx->buf, 1);
            x11::CubeHashFinalAvx2Plain(x);
        } else {
            x11::CubeHashAbsorbAvx2(x, ctx->buf, 1);
            x11::CubeHashFinalAvx2(x);
        }
    } else {
        State s;
        Load(s, ctx->x);
        Absorb(s, ctx->buf);
        // Marks the end of the message. It must follow the last block's rounds and come before the
        // closing ones.
        s.b3[3] ^= 1; // x31
        // 10 x 16 gives the 160 closing rounds.
        for (int i = 0; i < 10; ++i) Rounds16(s);
        Store(x, s);
    }
    // Output is the leading words of the state in little-endian order, 4 bytes each.
    for (int i = 0; i < words; ++i) WriteLE32(out + 4 * i, x[i]);
    Init(ctx, size);
}

} // namespace

// Row and word count go together in each variant: row 0 with 7 words, 1 with 8, 2 with 12 and 3
// with 16.
void CubeHash224Init(CubeHash224Context& ctx) { Init(&ctx, 0); }
void CubeHash224Update(CubeHash224Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void CubeHash224FinishBits(CubeHash224Context& ctx, unsigned extra, unsigned n, void* out)
{
    Finish(&ctx, 0, extra, n, 7, static_cast<unsigned char*>(out));
}
// Passing 0 for both extra and n means that the message ends on a whole byte.
void CubeHash224Finish(CubeHash224Context& ctx, void* out) { CubeHash224FinishBits(ctx, 0, 0, out); }

void CubeHash256Init(CubeHash256Context& ctx) { Init(&ctx, 1); }
void CubeHash256Update(CubeHash256Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void CubeHash256FinishBits(CubeHash256Context& ctx, unsigned extra, unsigned n, void* out)
{
    Finish(&ctx, 1, extra, n, 8, static_cast<unsigned char*>(out));
}
void CubeHash256Finish(CubeHash256Context& ctx, void* out) { CubeHash256FinishBits(ctx, 0, 0, out); }

void CubeHash384Init(CubeHash384Context& ctx) { Init(&ctx, 2); }
void CubeHash384Update(CubeHash384Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void CubeHash384FinishBits(CubeHash384Context& ctx, unsigned extra, unsigned n, void* out)
{
    Finish(&ctx, 2, extra, n, 12, static_cast<unsigned char*>(out));
}
void CubeHash384Finish(CubeHash384Context& ctx, void* out) { CubeHash384FinishBits(ctx, 0, 0, out); }

void CubeHash512Init(CubeHash512Context& ctx) { Init(&ctx, 3); }
void CubeHash512Update(CubeHash512Context& ctx, const void* data, size_t len) { Update(&ctx, data, len); }
void CubeHash512FinishBits(CubeHash512Context& ctx, unsigned extra, unsigned n, void* out)
{
    // 16 words make 64 bytes, half of the state, so out must have room for that many.
    Finish(&ctx, 3, extra, n, 16, static_cast<unsigned char*>(out));
}
void CubeHash512Finish(CubeHash512Context& ctx, void* out) { CubeHash512FinishBits(ctx, 0, 0, out); }
