// SHA-256 with the x86 SHA extensions. The state lives in two registers in the order the
// round instruction wants: ABEF and CDGH (highest lane first).

#if defined(__x86_64__) || defined(__i386__)

#include <crypto/sha256_internal.h>

#include <immintrin.h>

namespace sha256_detail {
namespace shani {
namespace {

// Everything inlines into the exported functions so that the state stays in registers.
#define VESK_SHA_INLINE inline __attribute__((always_inline))

VESK_SHA_INLINE __m128i ByteSwapMask() { return _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL); }

VESK_SHA_INLINE __m128i LoadBE(const unsigned char* p, __m128i mask)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
}

// Group g covers rounds 4g to 4g + 3, so group 5 loads K[20..23]. The load is the aligned form,
// which faults unless K starts on a 16-byte boundary.
VESK_SHA_INLINE __m128i KAt(int group) { return _mm_load_si128(reinterpret_cast<const __m128i*>(K + 4 * group)); }

// Takes sums of word and constant from a table laid out like K, and likewise needs wk to be
// 16-byte aligned.
VESK_SHA_INLINE __m128i WkAt(const uint32_t* wk, int group)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(wk + 4 * group));
}

// Four rounds with the message words plus constants already summed in wk.
VESK_SHA_INLINE void Rounds4(__m128i& abef, __m128i& cdgh, __m128i wk)
{
    // One instruction does two rounds with the two low lanes of wk and returns the new ABEF. The
    // old ABEF is by definition the new CDGH, so after this line the two variables have swapped
    // roles.
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    // Shuffle 0x0e brings the two high lanes of wk down for rounds three and four. This second
    // swap puts the roles back, so abef and cdgh match their names again on return.
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0e));
}

// m0 = the next four schedule words, from the previous sixteen held in m0..m3.
VESK_SHA_INLINE void NextWords(__m128i& m0, __m128i m1, __m128i m2, __m128i m3)
{
    // For t = 16 the registers hold W0..3, W4..7, W8..11 and W12..15. msg1 gives W[t-16] +
    // sigma0(W[t-15]), the alignr picks W9..W12 as the W[t-7] terms, and msg2 adds sigma1(W[t-2]).
    // The last two lanes need W16 and W17, which msg2 works out itself, so msg2 has to come last.
    m0 = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(m0, m1), _mm_alignr_epi8(m3, m2, 4)), m3);
}

// Lanes A,B,C,D / E,F,G,H (lowest first) to the ABEF / CDGH register forms and back.
VESK_SHA_INLINE void ToRoundOrder(__m128i abcd, __m128i efgh, __m128i& abef, __m128i& cdgh)
{
    __m128i t = _mm_shuffle_epi32(abcd, 0xb1);  // C D A B
    efgh = _mm_shuffle_epi32(efgh, 0x1b);      // E F G H, highest lane first
    // Joins A B from the low half of t with E F from the high half of efgh.
    abef = _mm_alignr_epi8(t, efgh, 8);
    // Mask 0xf0 takes the high four 16-bit pieces, C D, from t and keeps G H from efgh.
    cdgh = _mm_blend_epi16(efgh, t, 0xf0);
}

// Exact inverse of ToRoundOrder. Reversing abef gives A B E F, lowest lane first, and swapping
// neighbours in cdgh gives G H C D; the blend then joins A B with C D, and the alignr joins E F
// with G H.
VESK_SHA_INLINE void ToWordOrder(__m128i abef, __m128i cdgh, __m128i& abcd, __m128i& efgh)
{
    __m128i t = _mm_shuffle_epi32(abef, 0x1b);
    cdgh = _mm_shuffle_epi32(cdgh, 0xb1);
    abcd = _mm_blend_epi16(t, cdgh, 0xf0);
    efgh = _mm_alignr_epi8(cdgh, t, 8);
}

// 64 rounds over the message words m0..m3 (consumed).
VESK_SHA_INLINE void Block(__m128i& abef, __m128i& cdgh, __m128i m0, __m128i m1, __m128i m2, __m128i m3)
{
    // The state before the block is added back after round 64, so it must be saved before the
    // first Rounds4 changes it.
    const __m128i abef0 = abef, cdgh0 = cdgh;
    Rounds4(abef, cdgh, _mm_add_epi32(m0, KAt(0)));
    Rounds4(abef, cdgh, _mm_add_epi32(m1, KAt(1)));
    Rounds4(abef, cdgh, _mm_add_epi32(m2, KAt(2)));
    Rounds4(abef, cdgh, _mm_add_epi32(m3, KAt(3)));
#pragma GCC unroll 3
    // Three passes of sixteen rounds follow the first sixteen. Each NextWords overwrites the
    // register with the oldest four words, and the argument order turns by one so that the oldest
    // comes first. At g = 4, m0 becomes W16..19 and is paired with K[16..19].
    for (int g = 4; g < 16; g += 4) {
        NextWords(m0, m1, m2, m3);
        Rounds4(abef, cdgh, _mm_add_epi32(m0, KAt(g)));
        NextWords(m1, m2, m3, m0);
        Rounds4(abef, cdgh, _mm_add_epi32(m1, KAt(g + 1)));
        NextWords(m2, m3, m0, m1);
        Rounds4(abef, cdgh, _mm_add_epi32(m2, KAt(g + 2)));
        NextWords(m3, m0, m1, m2);
        Rounds4(abef, cdgh, _mm_add_epi32(m3, KAt(g + 3)));
    }
    abef = _mm_add_epi32(abef, abef0);
    cdgh = _mm_add_epi32(cdgh, cdgh0);
}

// Two independent streams, step by step, so that each covers the other's latency.
VESK_SHA_INLINE void Block2(__m128i& abefA, __m128i& cdghA, __m128i a0, __m128i a1, __m128i a2, __m128i a3,
                   __m128i& abefB, __m128i& cdghB, __m128i b0, __m128i b1, __m128i b2, __m128i b3)
{
    const __m128i abefA0 = abefA, cdghA0 = cdghA, abefB0 = abefB, cdghB0 = cdghB;
    // Both streams are at the same round, so one load of the constants serves the two of them.
    __m128i k = KAt(0);
    Rounds4(abefA, cdghA, _mm_add_epi32(a0, k));
    Rounds4(abefB, cdghB, _mm_add_epi32(b0, k));
    k = KAt(1);
    Rounds4(abefA, cdghA, _mm_add_epi32(a1, k));
    Rounds4(abefB, cdghB, _mm_add_epi32(b1, k));
    k = KAt(2);
    Rounds4(abefA, cdghA, _mm_add_epi32(a2, k));
    Rounds4(abefB, cdghB, _mm_add_epi32(b2, k));
    k = KAt(3);
    Rounds4(abefA, cdghA, _mm_add_epi32(a3, k));
    Rounds4(abefB, cdghB, _mm_add_epi32(b3, k));
#pragma GCC unroll 3
    for (int g = 4; g < 16; g += 4) {
        NextWords(a0, a1, a2, a3);
        NextWords(b0, b1, b2, b3);
        k = KAt(g);
        Rounds4(abefA, cdghA, _mm_add_epi32(a0, k));
        Rounds4(abefB, cdghB, _mm_add_epi32(b0, k));
        NextWords(a1, a2, a3, a0);
        NextWords(b1, b2, b3, b0);
        k = KAt(g + 1);
        Rounds4(abefA, cdghA, _mm_add_epi32(a1, k));
        Rounds4(abefB, cdghB, _mm_add_epi32(b1, k));
        NextWords(a2, a3, a0, a1);
        NextWords(b2, b3, b0, b1);
        k = KAt(g + 2);
        Rounds4(abefA, cdghA, _mm_add_epi32(a2, k));
        Rounds4(abefB, cdghB, _mm_add_epi32(b2, k));
        NextWords(a3, a0, a1, a2);
        NextWords(b3, b0, b1, b2);
        k = KAt(g + 3);
        Rounds4(abefA, cdghA, _mm_add_epi32(a3, k));
        Rounds4(abefB, cdghB, _mm_add_epi32(b3, k));
    }
    abefA = _mm_add_epi32(abefA, abefA0);
    cdghA = _mm_add_epi32(cdghA, cdghA0);
    abefB = _mm_add_epi32(abefB, abefB0);
    cdghB = _mm_add_epi32(cdghB, cdghB0);
}

// The all-padding second block of a 64-byte message: its schedule is a constant.
VESK_SHA_INLINE void PaddingBlock(__m128i& abef, __m128i& cdgh)
{
    const __m128i abef0 = abef, cdgh0 = cdgh;
#pragma GCC unroll 16
    // The table entries already include the round constants, so neither NextWords nor KAt is
    // needed. The state passed in must be the one left by the message's first block.
    for (int g = 0; g < 16; ++g) Rounds4(abef, cdgh, WkAt(PAD64_WK.v, g));
    abef = _mm_add_epi32(abef, abef0);
    cdgh = _mm_add_epi32(cdgh, cdgh0);
}

VESK_SHA_INLINE void LoadIV(__m128i& abef, __m128i& cdgh)
{
    ToRoundOrder(_mm_loadu_si128(reinterpret_cast<const __m128i*>(IV)),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(IV + 4)), abef, cdgh);
}

// Words 8 to 15 of the second hash's block, which follow the 32-byte digest. They are stored as
// native words, so they skip the byte swap that message bytes go through.
VESK_SHA_INLINE __m128i Pad32Lo() { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(PAD32_TAIL)); }
VESK_SHA_INLINE __m128i Pad32Hi() { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(PAD32_TAIL + 4)); }

// Writes 32 bytes, each word big-endian; out needs no alignment.
VESK_SHA_INLINE void StoreDigest(unsigned char* out, __m128i abef, __m128i cdgh, __m128i mask)
{
    __m128i abcd, efgh;
    ToWordOrder(abef, cdgh, abcd, efgh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(abcd, mask));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_shuffle_epi8(efgh, mask));
}

#undef VESK_SHA_INLINE

} // namespace

// Converts the state to register order once, before the loop, and back once after it, so s holds
// A..H in plain word order on entry and exit. With count 0 no block is read and s gets its own
// values back.
void Transform(uint32_t* s, const unsigned char* blocks, size_t count)
{
    const __m128i mask = ByteSwapMask();
    __m128i abef, cdgh;
    ToRoundOrder(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4)), abef, cdgh);
    for (; count > 0; --count, blocks += 64) {
        Block(abef, cdgh, LoadBE(blocks, mask), LoadBE(blocks + 16, mask), LoadBE(blocks + 32, mask),
              LoadBE(blocks + 48, mask));
    }
    __m128i abcd, efgh;
    ToWordOrder(abef, cdgh, abcd, efgh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s), abcd);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s + 4), efgh);
}

// Hashes one 64-byte message to 32 bytes. The input is fully loaded before the first write to out,
// so the two buffers may overlap.
void D64x1(unsigned char* out, const unsigned char* in)
{
    const __m128i mask = ByteSwapMask();
    __m128i abef, cdgh;
    LoadIV(abef, cdgh);
    Block(abef, cdgh, LoadBE(in, mask), LoadBE(in + 16, mask), LoadBE(in + 32, mask), LoadBE(in + 48, mask));
    PaddingBlock(abef, cdgh);

    // The digest's words are the next message's first eight words as they stand.
    __m128i w0, w1;
    ToWordOrder(abef, cdgh, w0, w1);
    // The second hash is a new message, so it starts from the IV and not from the first hash's
    // state.
    LoadIV(abef, cdgh);
    Block(abef, cdgh, w0, w1, Pad32Lo(), Pad32Hi());
    StoreDigest(out, abef, cdgh, mask);
}

// Takes two messages back to back, at in and in + 64, and writes their digests at out and out +
// 32. As in D64x1, output starts only after the input has been read.
void D64x2(unsigned char* out, const unsigned char* in)
{
    const __m128i mask = ByteSwapMask();
    __m128i abefA, cdghA, abefB, cdghB;
    LoadIV(abefA, cdghA);
    abefB = abefA;
    cdghB = cdghA;
    Block2(abefA, cdghA, LoadBE(in, mask), LoadBE(in + 16, mask), LoadBE(in + 32, mask), LoadBE(in + 48, mask),
           abefB, cdghB, LoadBE(in + 64, mask), LoadBE(in + 80, mask), LoadBE(in + 96, mask),
           LoadBE(in + 112, mask));
    {
        // Saves the chaining values left by the first block, not the IV. The padding rounds are
        // written out here instead of calling PaddingBlock twice, which keeps the two streams
        // interleaved.
        const __m128i abefA0 = abefA, cdghA0 = cdghA, abefB0 = abefB, cdghB0 = cdghB;
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            const __m128i wk = WkAt(PAD64_WK.v, g);
            Rounds4(abefA, cdghA, wk);
            Rounds4(abefB, cdghB, wk);
        }
        abefA = _mm_add_epi32(abefA, abefA0);
        cdghA = _mm_add_epi32(cdghA, cdghA0);
        abefB = _mm_add_epi32(abefB, abefB0);
        cdghB = _mm_add_epi32(cdghB, cdghB0);
    }

    __m128i a0, a1, b0, b1;
    ToWordOrder(abefA, cdghA, a0, a1);
    ToWordOrder(abefB, cdghB, b0, b1);
    LoadIV(abefA, cdghA);
    abefB = abefA;
    cdghB = cdghA;
    Block2(abefA, cdghA, a0, a1, Pad32Lo(), Pad32Hi(), abefB, cdghB, b0, b1, Pad32Lo(), Pad32Hi());
    StoreDigest(out, abefA, cdghA, mask);
    StoreDigest(out + 32, abefB, cdghB, mask);
}

} // namespace shani
} // namespace sha256_detail

#endif
