/*
 * Computes Luffa digests of 224, 256, 384 and 512 bits over streamed input, using one set of
 * templates parameterised by W, the number of eight-word lanes (3, 4 or 5). Update gathers 32-byte
 * blocks and passes them to Rounds, which mixes each block into all lanes and permutes every lane.
 * Finish pads the last block, runs rounds on zero blocks to draw the output, and calls Init so the
 * context can take a new message. The five-lane case can go to whole-register AVX2 routines
 * instead, which take and return the same state layout.
 */
#include <crypto/luffa512.h>

#include <crypto/common.h>
#include <crypto/luffa512_steps.h>
#include <crypto/x11_bits.h>
#include <crypto/x11_vector.h>

#include <cstring>
#include <utility>

namespace {

using namespace luffa_steps;

// One row per lane. Init copies the first W rows, so the 224-bit and 256-bit variants start from
// the same state.
constexpr uint32_t kIV[5][8] = {
    {0x6d251e69, 0x44b051e0, 0x4eaa6fb4, 0xdbf78465, 0x6e292011, 0x90152df4, 0xee058139, 0xdef610bb},
    {0xc3b44b95, 0xd9d2f256, 0x70eee9a0, 0xde099fa3, 0x5d9b0557, 0x8fc944b3, 0xcf1ccf0e, 0x746cd581},
    {0xf7efc89d, 0x5dba5781, 0x04016ce5, 0xad659c05, 0x0306194f, 0x666d1836, 0x24aa230a, 0x8b264ae7},
    {0x858075d5, 0x36d79cce, 0xe571f7d7, 0x204b1f67, 0x35870c6a, 0x57e9e923, 0x14bcb808, 0x7cde72ce},
    {0x6c68e9be, 0x5ec41e22, 0xc825b7c7, 0xaffb4363, 0xf5df3999, 0x0fc688f1, 0xb07224cc, 0x03e86cea},
};

inline void Xor8(uint32_t* a, const uint32_t* b)
{
    for (int i = 0; i < 8; ++i) a[i] ^= b[i];
}

// Four words, one per lane, so that lanes 0 to 3 run their (otherwise identical) steps side by side.
typedef uint32_t V4 __attribute__((vector_size(16)));
constexpr LaneConstants<V4> kRC4 = MakeLaneConstants<V4>(std::make_index_sequence<4>{});

// All lane permutations: lanes 0 to 3 side by side and a fifth on its own, or all five in one
// 256-bit register on the AVX2 path.
template <int W>
void PermuteAll(uint32_t (*v)[8])
{
    if constexpr (W == 5) {
        if (x11::UsePreviousCode()) {
            x11::Luffa512PermuteAvx2(v);
            return;
        }
    }
    // For W = 3 the fourth vector element starts at zero and its result is never copied back. For
    // W = 5 the lane left over runs on plain words with its own constants.
    PermuteLanes<V4, 0, (W < 4 ? W : 4)>(v, kRC4.c);
    if constexpr (W == 5) PermuteLanes<uint32_t, 4, 1>(v, kRC[4]);
}

// Message injection followed by the lane permutations, for W = 3, 4 or 5 lanes.
template <int W>
void Round(uint32_t (*v)[8], const unsigned char* block)
{
    uint32_t m[8];
    for (int i = 0; i < 8; ++i) m[i] = ReadBE32(block + 4 * i);

    // Every lane receives twice the XOR of all lanes. The sum must be complete before the first
    // lane is changed.
    uint32_t t[8];
    for (int i = 0; i < 8; ++i) {
        t[i] = v[0][i];
        for (int j = 1; j < W; ++j) t[i] ^= v[j][i];
    }
    Double(t);
    for (int j = 0; j < W; ++j) Xor8(v[j], t);

    // The first pass makes each lane twice itself XOR the next lane. It runs upwards so that each
    // step still finds its neighbour's old value, and the new lane 0 waits in b because lane 4
    // needs the old one.
    if constexpr (W == 5) {
        uint32_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = v[0][i];
        Double(b);
        Xor8(b, v[1]);
        Double(v[1]);
        Xor8(v[1], v[2]);
        Double(v[2]);
        Xor8(v[2], v[3]);
        Double(v[3]);
        Xor8(v[3], v[4]);
        Double(v[4]);
        Xor8(v[4], v[0]);

        // The second pass runs downwards, making each lane twice itself XOR the previous one. Lane
        // 1 takes b, which is lane 0 as the first pass left it, and only then is v[0] overwritten.
        uint32_t nb[8];
        for (int i = 0; i < 8; ++i) nb[i] = b[i];
        Double(nb);
        Xor8(nb, v[4]);
        Double(v[4]);
        Xor8(v[4], v[3]);
        Double(v[3]);
        Xor8(v[3], v[2]);
        Double(v[2]);
        Xor8(v[2], v[1]);
        Double(v[1]);
        Xor8(v[1], b);
        for (int i = 0; i < 8; ++i) v[0][i] = nb[i];
    } else if constexpr (W == 4) {
        // Four lanes need a single pass, towards the previous lane; v[0] stays unchanged until
        // lane 1 has used it.
        uint32_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = v[0][i];
        Double(b);
        Xor8(b, v[3]);
        Double(v[3]);
        Xor8(v[3], v[2]);
        Double(v[2]);
        Xor8(v[2], v[1]);
        Double(v[1]);
        Xor8(v[1], v[0]);
        for (int i = 0; i < 8; ++i) v[0][i] = b[i];
    }

    // Lane j takes the message doubled j times: for W = 3 the lanes get m, 2m and 4m. The doubling
    // after the last lane is skipped because nothing would use it.
    for (int j = 0; j < W; ++j) {
        Xor8(v[j], m);
        if (j + 1 < W) Double(m);
    }
    PermuteAll<W>(v);
}

// Whole-register rounds for Luffa-512 on the AVX2 path (the earlier code keeps these rounds and only
// gathers each permutation's lanes into 256-bit registers).
template <int W>
bool TransposedAvx2()
{
    return W == 5 && x11::UseAvx2(x11::VectorStage::Luffa) && !x11::UsePreviousCode();
}

// Consumes 32 * count bytes; a count of zero leaves the state unchanged. Passing many blocks in
// one call lets the AVX2 routine convert the state's layout once for the whole run.
template <int W>
void Rounds(uint32_t (*v)[8], const unsigned char* blocks, size_t count)
{
    if constexpr (W == 5) {
        if (TransposedAvx2<W>()) {
            x11::Luffa512RoundsAvx2(v, blocks, count);
            return;
        }
    }
    for (size_t k = 0; k < count; ++k) Round<W>(v, blocks + 32 * k);
}

template <int W>
void Init(unsigned char* buf, size_t& fill, uint32_t (*v)[8])
{
    std::memset(buf, 0, 32);
    fill = 0;
    // The size is spelled out from W because v is a pointer here, so sizeof(v) would not give the
    // size of the state.
    std::memcpy(v, kIV, sizeof(uint32_t) * 8 * W);
}

// Keeps fill below 32 between calls. With fill 20 and 50 new bytes, 12 complete the buffered
// block, 32 run straight from the input and 6 are left in the buffer.
template <int W>
void Update(unsigned char* buf, size_t& fill, uint32_t (*v)[8], const void* data, size_t len)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (len < 32 - fill) {
        // An empty update skips the copy, so data may then be null.
        if (len) std::memcpy(buf + fill, p, len);
        fill += len;
        return;
    }
    // The rounds work on a local copy, written back once after the last block.
    uint32_t s[W][8];
    std::memcpy(s, v, sizeof(s));
    if (fill) {
        const size_t take = 32 - fill;
        std::memcpy(buf + fill, p, take);
        Rounds<W>(s, buf, 1);
        p += take;
        len -= take;
        fill = 0;
    }
    const size_t whole = len / 32;
    Rounds<W>(s, p, whole);
    p += 32 * whole;
    len -= 32 * whole;
    if (len) std::memcpy(buf, p, len);
    fill = len;
    std::memcpy(v, s, sizeof(s));
}

// Pads, runs the blank rounds and writes `words` big-endian output words, then re-initialises.
template <int W>
void Finish(unsigned char* buf, size_t& fill, uint32_t (*v)[8], unsigned extra, unsigned n, int words,
            unsigned char* out)
{
    // fill is at most 31, so the padding byte always fits and no second padding block is needed.
    // At fill 31 the zero fill below has length 0.
    buf[fill] = x11::PadByte(extra, n);
    std::memset(buf + fill + 1, 0, 31 - fill);
    if constexpr (W == 5) {
        if (TransposedAvx2<W>()) {
            // The AVX2 routine always writes 16 words, so y has that size whatever the value of
            // words.
            uint32_t y[16];
            x11::Luffa512FinalAvx2(v, buf, y);
            for (int i = 0; i < words; ++i) WriteBE32(out + 4 * i, y[i]);
            Init<W>(buf, fill, v);
            return;
        }
    }
    uint32_t s[W][8];
    std::memcpy(s, v, sizeof(s));
    Round<W>(s, buf);
    static const unsigned char zero[32] = {};
    // Each zero-block round yields up to eight words, each the XOR of that word across all lanes.
    // For words = 12 the first pass writes 8 and the second 4. The padded block's own round yields
    // no output.
    for (int done = 0; done < words; done += 8) {
        Round<W>(s, zero);
        const int take = words - done < 8 ? words - done : 8;
        for (int i = 0; i < take; ++i) {
            uint32_t y = s[0][i];
            for (int j = 1; j < W; ++j) y ^= s[j][i];
            WriteBE32(out + 4 * (done + i), y);
        }
    }
    Init<W>(buf, fill, v);
}

} // namespace

void Luffa224Init(Luffa224Context& ctx) { Init<3>(ctx.buf, ctx.fill, ctx.v); }
void Luffa224Update(Luffa224Context& ctx, const void* data, size_t len) { Update<3>(ctx.buf, ctx.fill, ctx.v, data, len); }
void Luffa224FinishBits(Luffa224Context& ctx, unsigned extra, unsigned n, void* out)
{
    // Seven words make 28 bytes. Everything before the output matches the 256-bit variant, so this
    // digest is the first 28 bytes of that one for the same message.
    Finish<3>(ctx.buf, ctx.fill, ctx.v, extra, n, 7, static_cast<unsigned char*>(out));
}
void Luffa224Finish(Luffa224Context& ctx, void* out) { Luffa224FinishBits(ctx, 0, 0, out); }

void Luffa256Init(Luffa256Context& ctx) { Init<3>(ctx.buf, ctx.fill, ctx.v); }
void Luffa256Update(Luffa256Context& ctx, const void* data, size_t len) { Update<3>(ctx.buf, ctx.fill, ctx.v, data, len); }
void Luffa256FinishBits(Luffa256Context& ctx, unsigned extra, unsigned n, void* out)
{
    Finish<3>(ctx.buf, ctx.fill, ctx.v, extra, n, 8, static_cast<unsigned char*>(out));
}
void Luffa256Finish(Luffa256Context& ctx, void* out) { Luffa256FinishBits(ctx, 0, 0, out); }

void Luffa384Init(Luffa384Context& ctx) { Init<4>(ctx.buf, ctx.fill, ctx.v); }
void Luffa384Update(Luffa384Context& ctx, const void* data, size_t len) { Update<4>(ctx.buf, ctx.fill, ctx.v, data, len); }
void Luffa384FinishBits(Luffa384Context& ctx, unsigned extra, unsigned n, void* out)
{
    // Twelve words take two zero-block rounds, the second only half used.
    Finish<4>(ctx.buf, ctx.fill, ctx.v, extra, n, 12, static_cast<unsigned char*>(out));
}
void Luffa384Finish(Luffa384Context& ctx, void* out) { Luffa384FinishBits(ctx, 0, 0, out); }

void Luffa512Init(Luffa512Context& ctx) { Init<5>(ctx.buf, ctx.fill, ctx.v); }
void Luffa512Update(Luffa512Context& ctx, const void* data, size_t len) { Update<5>(ctx.buf, ctx.fill, ctx.v, data, len); }
void Luffa512FinishBits(Luffa512Context& ctx, unsigned extra, unsigned n, void* out)
{
    // Sixteen words use both zero-block rounds in full.
    Finish<5>(ctx.buf, ctx.fill, ctx.v, extra, n, 16, static_cast<unsigned char*>(out));
}
void Luffa512Finish(Luffa512Context& ctx, void* out) { Luffa512FinishBits(ctx, 0, 0, out); }
