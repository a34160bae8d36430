/*
 * Computes Keccak digests of 224, 256, 384 and 512 bits over streamed input, and exposes the bare
 * permutation. Every Update hands its bytes to Absorb, which XORs full blocks into the lanes and
 * permutes, holding a partial block in the context's buffer. Every Finish builds the padding,
 * sends it through the same Absorb and reads the digest from the lanes. A context must be
 * initialised before its first Update and then used with one output size only, because the block
 * size comes from the function called.
 */
#include <crypto/keccak512.h>

#include <crypto/common.h>
#include <crypto/keccak512_rounds.h>
#include <crypto/x11_vector.h>

#include <cstring>

namespace {

using keccak_rounds::RC;

// The earlier round, kept as the benchmarks' reference (VectorPath::Previous). It runs on lanes held
// complemented, so that chi needs one negation per plane instead of five.
constexpr bool COMPLEMENTED[25] = {false, true,  true,  false, false, false, false, false, true,
                                   false, false, false, true,  false, false, false, false, true,
                                   false, false, true,  false, false, false, false};

// One round on complemented lanes: theta, rho and pi into b, then chi with the negations
// placed where the complemented inputs and outputs need them, then iota.
__attribute__((always_inline)) inline void Round(uint64_t* a, uint64_t rc)
{
    // Lanes 1, 2, 8, 12, 17 and 20 arrive complemented, so c0 to c3 each contain an odd number of
    // negations and come out complemented, while c4 is plain. Two negations cancel under XOR,
    // which leaves d0 and d3 complemented and d1, d2 and d4 plain. The operators chosen for chi
    // below depend on this pattern.
    const uint64_t c0 = a[0] ^ a[5] ^ a[10] ^ a[15] ^ a[20];
    const uint64_t c1 = a[1] ^ a[6] ^ a[11] ^ a[16] ^ a[21];
    const uint64_t c2 = a[2] ^ a[7] ^ a[12] ^ a[17] ^ a[22];
    const uint64_t c3 = a[3] ^ a[8] ^ a[13] ^ a[18] ^ a[23];
    const uint64_t c4 = a[4] ^ a[9] ^ a[14] ^ a[19] ^ a[24];
    const uint64_t d0 = c4 ^ RotL64(c1, 1);
    const uint64_t d1 = c0 ^ RotL64(c2, 1);
    const uint64_t d2 = c1 ^ RotL64(c3, 1);
    const uint64_t d3 = c2 ^ RotL64(c4, 1);
    const uint64_t d4 = c3 ^ RotL64(c0, 1);
    const uint64_t b0 = a[0] ^ d0;
    const uint64_t b1 = RotL64(a[6] ^ d1, 44);
    const uint64_t b2 = RotL64(a[12] ^ d2, 43);
    const uint64_t b3 = RotL64(a[18] ^ d3, 21);
    const uint64_t b4 = RotL64(a[24] ^ d4, 14);
    const uint64_t b5 = RotL64(a[3] ^ d3, 28);
    const uint64_t b6 = RotL64(a[9] ^ d4, 20);
    const uint64_t b7 = RotL64(a[10] ^ d0, 3);
    const uint64_t b8 = RotL64(a[16] ^ d1, 45);
    const uint64_t b9 = RotL64(a[22] ^ d2, 61);
    const uint64_t b10 = RotL64(a[1] ^ d1, 1);
    const uint64_t b11 = RotL64(a[7] ^ d2, 6);
    const uint64_t b12 = RotL64(a[13] ^ d3, 25);
    const uint64_t b13 = RotL64(a[19] ^ d4, 8);
    const uint64_t b14 = RotL64(a[20] ^ d0, 18);
    const uint64_t b15 = RotL64(a[4] ^ d4, 27);
    const uint64_t b16 = RotL64(a[5] ^ d0, 36);
    const uint64_t b17 = RotL64(a[11] ^ d1, 10);
    const uint64_t b18 = RotL64(a[17] ^ d2, 15);
    const uint64_t b19 = RotL64(a[23] ^ d3, 56);
    const uint64_t b20 = RotL64(a[2] ^ d2, 62);
    const uint64_t b21 = RotL64(a[8] ^ d3, 55);
    const uint64_t b22 = RotL64(a[14] ^ d4, 39);
    const uint64_t b23 = RotL64(a[15] ^ d0, 41);
    const uint64_t b24 = RotL64(a[21] ^ d1, 2);
    // For lane 0, b0 and b2 are complemented and b1 is plain. In true values b1 | b2 is then ~(~B1
    // & B2), and the negation inside b0 cancels the outer one, so a[0] comes out plain, as the
    // next round expects.
    a[0] = b0 ^ (b1 | b2);
    a[1] = b1 ^ (~b2 | b3);
    a[2] = b2 ^ (b3 & b4);
    a[3] = b3 ^ (b4 | b0);
    a[4] = b4 ^ (b0 & b1);
    a[5] = b5 ^ (b6 | b7);
    a[6] = b6 ^ (b7 & b8);
    a[7] = b7 ^ (b8 | ~b9);
    a[8] = b8 ^ (b9 | b5);
    a[9] = b9 ^ (b5 & b6);
    a[10] = b10 ^ (b11 | b12);
    a[11] = b11 ^ (b12 & b13);
    a[12] = b12 ^ (~b13 & b14);
    a[13] = ~b13 ^ (b14 | b10);
    a[14] = b14 ^ (b10 & b11);
    a[15] = b15 ^ (b16 & b17);
    a[16] = b16 ^ (b17 | b18);
    a[17] = b17 ^ (~b18 | b19);
    a[18] = ~b18 ^ (b19 & b15);
    a[19] = b19 ^ (b15 | b16);
    a[20] = b20 ^ (~b21 & b22);
    a[21] = ~b21 ^ (b22 | b23);
    a[22] = b22 ^ (b23 & b24);
    a[23] = b23 ^ (b24 | b20);
    a[24] = b24 ^ (b20 & b21);
    a[0] ^= rc;
}

// Each round returns the same six lanes complemented, so rounds chain without conversion, but the
// caller must apply Complement both before and after.
void PermuteComplemented(uint64_t* state)
{
    // A local copy the compiler can hold in registers across the unrolled rounds.
    uint64_t a[25];
    std::memcpy(a, state, sizeof(a));
    for (int r = 0; r < 24; r += 8) {
        Round(a, RC[r]);
        Round(a, RC[r + 1]);
        Round(a, RC[r + 2]);
        Round(a, RC[r + 3]);
        Round(a, RC[r + 4]);
        Round(a, RC[r + 5]);
        Round(a, RC[r + 6]);
        Round(a, RC[r + 7]);
    }
    std::memcpy(state, a, sizeof(a));
}

// Its own inverse: the same call enters and leaves the complemented form.
void Complement(uint64_t* lanes)
{
    for (int i = 0; i < 25; ++i) {
        if (COMPLEMENTED[i]) lanes[i] = ~lanes[i];
    }
}

// Takes and returns plain lanes on every path. The previous-code switch is tested first, so it
// wins over the AVX2 choice.
void Permute(uint64_t* lanes)
{
    if (x11::UsePreviousCode()) {
        Complement(lanes);
        PermuteComplemented(lanes);
        Complement(lanes);
    } else if (x11::UseAvx2(x11::VectorStage::Keccak)) {
        x11::KeccakF1600Bmi(lanes);
    } else {
        keccak_rounds::Permute(lanes);
    }
}

// Requires ctx.fill < rate on entry and keeps it so on return. The rate must be a multiple of 8,
// since input enters the state as whole lanes.
void Absorb(KeccakContext& ctx, const unsigned char* in, size_t length, size_t rate)
{
    size_t fill = ctx.fill;
    // The comparison is strict, so a block is permuted as soon as it is complete. With rate 72 and
    // fill 70, two more bytes run the permutation and leave fill at 0.
    if (length < rate - fill) {
        if (length) std::memcpy(ctx.buffer + fill, in, length);
        ctx.fill = fill + length;
        return;
    }
    uint64_t a[25];
    std::memcpy(a, ctx.lanes, sizeof(a));
    // Only the first rate / 8 lanes take input, 9 of 25 for a 72-byte rate; the others change only
    // through the permutation.
    const size_t words = rate / 8;
    if (fill != 0) {
        const size_t take = rate - fill;
        std::memcpy(ctx.buffer + fill, in, take);
        in += take;
        length -= take;
        for (size_t i = 0; i < words; ++i) a[i] ^= ReadLE64(ctx.buffer + 8 * i);
        Permute(a);
    }
    // Whole blocks are XORed in straight from the input.
    while (length >= rate) {
        for (size_t i = 0; i < words; ++i) a[i] ^= ReadLE64(in + 8 * i);
        Permute(a);
        in += rate;
        length -= rate;
    }
    if (length) std::memcpy(ctx.buffer, in, length);
    ctx.fill = length;
    std::memcpy(ctx.lanes, a, sizeof(a));
}

// The buffer is not cleared, because Absorb reads it only after filling it up to the rate.
void Init(KeccakContext& ctx, size_t out_bytes)
{
    std::memset(ctx.lanes, 0, sizeof(ctx.lanes));
    ctx.fill = 0;
    ctx.rate = 200 - 2 * out_bytes;
}

void FinishOutput(KeccakContext& ctx, unsigned extra, unsigned n, unsigned char* out, size_t out_bytes)
{
    const size_t rate = 200 - 2 * out_bytes;
    const size_t fill = ctx.fill;
    // Puts the n message bits in the low end of the byte with the first padding bit just above
    // them. For n = 3 and extra = 0xA0, 0x1A0 >> 5 gives 0x0D; for n = 0 the result is 0x01.
    const unsigned char e = static_cast<unsigned char>((0x100u | (extra & 0xffu)) >> (8 - n));
    unsigned char pad[145];
    size_t pad_len;
    // With n = 7 the first padding bit already occupies bit 7 of the block's last byte, where the
    // closing 0x80 belongs, so the closing bit moves to the end of an extra block. That needs rate
    // + 1 bytes, at most 145, which sets the size of pad.
    if (fill == rate - 1 && n == 7) {
        pad[0] = e;
        std::memset(pad + 1, 0, rate - 1);
        pad[rate] = 0x80;
        pad_len = rate + 1;
    } else if (fill == rate - 1) {
        pad[0] = static_cast<unsigned char>(e | 0x80);
        pad_len = 1;
    } else {
        pad[0] = e;
        std::memset(pad + 1, 0, rate - fill - 2);
        pad[rate - fill - 1] = 0x80;
        pad_len = rate - fill;
    }
    // fill + pad_len is one or two whole blocks, so Absorb buffers nothing and ctx.lanes holds the
    // final state.
    Absorb(ctx, pad, pad_len, rate);

    // Output goes through a whole-lane buffer because 28 bytes is not a multiple of 8: four lanes
    // write 32 bytes, of which 28 are copied out.
    unsigned char bytes[64];
    for (size_t i = 0; i < (out_bytes + 7) / 8; ++i) WriteLE64(bytes + 8 * i, ctx.lanes[i]);
    std::memcpy(out, bytes, out_bytes);
    Init(ctx, out_bytes);
}

} // namespace

void KeccakF1600(uint64_t lanes[25]) { Permute(lanes); }

// The rate 200 - bits / 4 must agree with the 200 - 2 * out_bytes used when finishing; both give
// 72 for 512 bits.
#define VESK_KECCAK_SIZE(bits)                                                               \
    void Keccak##bits##Init(KeccakContext& ctx) { Init(ctx, (bits) / 8); }                   \
    void Keccak##bits##Update(KeccakContext& ctx, const void* data, size_t length)           \
    {                                                                                        \
        Absorb(ctx, static_cast<const unsigned char*>(data), length, 200 - (bits) / 4);      \
    }                                                                                        \
    void Keccak##bits##Finish(KeccakContext& ctx, void* out)                                 \
    {                                                                                        \
        FinishOutput(ctx, 0, 0, static_cast<unsigned char*>(out), (bits) / 8);               \
    }                                                                                        \
    void Keccak##bits##FinishBits(KeccakContext& ctx, unsigned extra, unsigned n, void* out) \
    {                                                                                        \
        FinishOutput(ctx, extra, n, static_cast<unsigned char*>(out), (bits) / 8);           \
    }

VESK_KECCAK_SIZE(224)
VESK_KECCAK_SIZE(256)
VESK_KECCAK_SIZE(384)
VESK_KECCAK_SIZE(512)

#undef VESK_KECCAK_SIZE
