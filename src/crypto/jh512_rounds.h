// JH's round constants, and its compression on 128-bit vector words. Included by jh512.cpp and by
// jh512_avx2.cpp, which builds the same code with the three-operand AVX encoding; internal linkage, so
// neither build can stand in for the other at link time.
#ifndef VESK_CRYPTO_JH512_ROUNDS_H
#define VESK_CRYPTO_JH512_ROUNDS_H

#include <cstddef>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
namespace jh_rounds {

// Round constants of E8 in bitsliced form: the published constant sequence, each bit moved to
// the place its S-box has in the bitsliced state of that round (words 0-1 steer the S-boxes of
// the even state words, 2-3 those of the odd ones).
alignas(32) constexpr uint64_t RC[42][4] = {
    {0x67f815dfa2ded572ULL, 0x571523b70a15847bULL, 0xf6875a4d90d6ab81ULL, 0x402bd1c3c54f9f4eULL},
    {0x9cfa455ce03a98eaULL, 0x9a99b26699d2c503ULL, 0x8a53bbf2b4960266ULL, 0x31a2db881a1456b5ULL},
    {0xdb0e199a5c5aa303ULL, 0x1044c1870ab23f40ULL, 0x1d959e848019051cULL, 0xdccde75eadeb336fULL},
    {0x416bbf029213ba10ULL, 0xd027bbf7156578dcULL, 0x5078aa3739812c0aULL, 0xd3910041d2bf1a3fULL},
    {0x907eccf60d5a2d42ULL, 0xce97c0929c9f62ddULL, 0xac442bc70ba75c18ULL, 0x23fcc663d665dfd1ULL},
    {0x1ab8e09e036c6e97ULL, 0xa8ec6c447e450521ULL, 0xfa618e5dbb03f1eeULL, 0x97818394b29796fdULL},
    {0x2f3003db37858e4aULL, 0x956a9ffb2d8d672aULL, 0x6c69b8f88173fe8aULL, 0x14427fc04672c78aULL},
    {0xc45ec7bd8f15f4c5ULL, 0x80bb118fa76f4475ULL, 0xbc88e4aeb775de52ULL, 0xf4a3a6981e00b882ULL},
    {0x1563a3a9338ff48eULL, 0x89f9b7d524565faaULL, 0xfde05a7c20edf1b6ULL, 0x362c42065ae9ca36ULL},
    {0x3d98fe4e433529ceULL, 0xa74b9a7374f93a53ULL, 0x86814e6f591ff5d0ULL, 0x9f5ad8af81ad9d0eULL},
    {0x6a6234ee670605a7ULL, 0x2717b96ebe280b8bULL, 0x3f1080c626077447ULL, 0x7b487ec66f7ea0e0ULL},
    {0xc0a4f84aa50a550dULL, 0x9ef18e979fe7e391ULL, 0xd48d605081727686ULL, 0x62b0e5f3415a9e7eULL},
    {0x7a205440ec1f9ffcULL, 0x84c9f4ce001ae4e3ULL, 0xd895fa9df594d74fULL, 0xa554c324117e2e55ULL},
    {0x286efebd2872df5bULL, 0xb2c4a50fe27ff578ULL, 0x2ed349eeef7c8905ULL, 0x7f5928eb85937e44ULL},
    {0x4a3124b337695f70ULL, 0x65e4d61df128865eULL, 0xe720b95104771bc7ULL, 0x8a87d423e843fe74ULL},
    {0xf2947692a3e8297dULL, 0xc1d9309b097acbddULL, 0xe01bdc5bfb301b1dULL, 0xbf829cf24f4924daULL},
    {0xffbf70b431bae7a4ULL, 0x48bcf8de0544320dULL, 0x39d3bb5332fcae3bULL, 0xa08b29e0c1c39f45ULL},
    {0x0f09aef7fd05c9e5ULL, 0x34f1904212347094ULL, 0x95ed44e301b771a2ULL, 0x4a982f4f368e3be9ULL},
    {0x15f66ca0631d4088ULL, 0xffaf52874b44c147ULL, 0x30c60ae2f14abb7eULL, 0xe68c6eccc5b67046ULL},
    {0x00ca4fbd56a4d5a4ULL, 0xae183ec84b849ddaULL, 0xadd1643045ce5773ULL, 0x67255c1468cea6e8ULL},
    {0x16e10ecbf28cdaa3ULL, 0x9a99949a5806e933ULL, 0x7b846fc220b2601fULL, 0x1885d1a07facced1ULL},
    {0xd319dd8da15b5932ULL, 0x46b4a5aac01c9a50ULL, 0xba6b04e467633d9fULL, 0x7eee560bab19caf6ULL},
    {0x742128a9ea79b11fULL, 0xee51363b35f7bde9ULL, 0x76d350755aac571dULL, 0x01707da3fec2463aULL},
    {0x42d8a498afc135f7ULL, 0x79676b9e20eced78ULL, 0xa8db3aea15638341ULL, 0x832c83324d3bc3faULL},
    {0xf347271c1f3b40a7ULL, 0x9a762db734f04059ULL, 0xfd4f21d26c4e3ee7ULL, 0xef5957dc398dfdb8ULL},
    {0xdaeb492b490c9b8dULL, 0x0d70f36849d7a25bULL, 0x84558d7ad0ae3b7dULL, 0x658ef8e4f0e9a5f5ULL},
    {0x533b1036f4a2b8a0ULL, 0x5aec3e759e07a80cULL, 0x4f88e85692946891ULL, 0x4cbcbaf8555cb05bULL},
    {0x7b9487f3993bbbe3ULL, 0x5d1c6b72d6f4da75ULL, 0x6db334dc28acae64ULL, 0x71db28b850a5346cULL},
    {0x2a518d10f2e261f8ULL, 0xfc75dd593364dbe3ULL, 0xa23fce43f1bcac1cULL, 0xb043e8023cd1bb67ULL},
    {0x75a12988ca5b0a33ULL, 0x5c5316b44d19347fULL, 0x1e4d790ec3943b92ULL, 0x3fafeeb6d7757479ULL},
    {0x21391abef7d4a8eaULL, 0x5127234c097ef45cULL, 0xd23c32ba5324a326ULL, 0xadd5a66d4a17a344ULL},
    {0x08c9f2afa63e1db5ULL, 0x563c6b91983d5983ULL, 0x4d608672a17cf84cULL, 0xf6c76e08cc3ee246ULL},
    {0x5e76bcb1b333982fULL, 0x2ae6c4efa566d62bULL, 0x36d4c1bee8b6f406ULL, 0x6321efbc1582ee74ULL},
    {0x69c953f40d4ec1fdULL, 0x26585806c45a7da7ULL, 0x16fae0061614c17eULL, 0x3f9d63283daf907eULL},
    {0x0cd29b00e3f2c9d2ULL, 0x300cd4b730ceaa5fULL, 0x9832e0f216512a74ULL, 0x9af8cee3d830eb0dULL},
    {0x9279f1b57b9ec54bULL, 0xd36886046ee651ffULL, 0x316796e6574d239bULL, 0x05750a17f3a6e6ccULL},
    {0xce6c3213d98176b1ULL, 0x62a205f88452173cULL, 0x47154778b3cb2bf4ULL, 0x486a9323825446ffULL},
    {0x65655e4e0758df38ULL, 0x8e5086fc897cfcf2ULL, 0x86ca0bd0442e7031ULL, 0x4e477830a20940f0ULL},
    {0x8338f7d139eea065ULL, 0xbd3a2ce437e95ef7ULL, 0x6ff8130126b29721ULL, 0xe7de9fefd1ed44a3ULL},
    {0xd992257615dfa08bULL, 0xbe42dc12f6f7853cULL, 0x7eb027ab7ceca7d8ULL, 0xdea83eaada7d8d53ULL},
    {0xd86902bd93ce25aaULL, 0xf908731afd43f65aULL, 0xa5194a17daef5fc0ULL, 0x6a21fd4c33664d97ULL},
    {0x701541db3198b435ULL, 0x9b54cdedbb0f1eeaULL, 0x72409751a163d09aULL, 0xe26f4791bf9d75f6ULL},
};

#if defined(__SSE2__)
// The same rounds on the eight 128-bit state words in vector registers.
#define JH_SS128(m0, m1, m2, m3, m4, m5, m6, m7, c0, c1) \
    do {                                                \
        const __m128i ones_ = _mm_set1_epi32(-1);       \
        __m128i t0_, t1_;                               \
        m3 = _mm_xor_si128(m3, ones_);                  \
        m7 = _mm_xor_si128(m7, ones_);                  \
        m0 = _mm_xor_si128(m0, _mm_andnot_si128(m2, c0)); \
        m4 = _mm_xor_si128(m4, _mm_andnot_si128(m6, c1)); \
        t0_ = _mm_xor_si128(c0, _mm_and_si128(m0, m1)); \
        t1_ = _mm_xor_si128(c1, _mm_and_si128(m4, m5)); \
        m0 = _mm_xor_si128(m0, _mm_and_si128(m2, m3));  \
        m4 = _mm_xor_si128(m4, _mm_and_si128(m6, m7));  \
        m3 = _mm_xor_si128(m3, _mm_andnot_si128(m1, m2)); \
        m7 = _mm_xor_si128(m7, _mm_andnot_si128(m5, m6)); \
        m1 = _mm_xor_si128(m1, _mm_and_si128(m0, m2));  \
        m5 = _mm_xor_si128(m5, _mm_and_si128(m4, m6));  \
        m2 = _mm_xor_si128(m2, _mm_andnot_si128(m3, m0)); \
        m6 = _mm_xor_si128(m6, _mm_andnot_si128(m7, m4)); \
        m0 = _mm_xor_si128(m0, _mm_or_si128(m1, m3));   \
        m4 = _mm_xor_si128(m4, _mm_or_si128(m5, m7));   \
        m3 = _mm_xor_si128(m3, _mm_and_si128(m1, m2));  \
        m7 = _mm_xor_si128(m7, _mm_and_si128(m5, m6));  \
        m1 = _mm_xor_si128(m1, _mm_and_si128(t0_, m0)); \
        m5 = _mm_xor_si128(m5, _mm_and_si128(t1_, m4)); \
        m2 = _mm_xor_si128(m2, t0_);                    \
        m6 = _mm_xor_si128(m6, t1_);                    \
    } while (0)

// Linear layer on 128-bit words, using XOR only. The first four lines must read m0..m3 before they
// change, and the last four must read the already updated m4..m7, so the two groups cannot trade
// places. A lone bit in m1 ends up in m1, m2, m3 and m4. The arguments are assigned to and
// expanded several times, so they have to be plain variables or array elements.
#define JH_L128(m0, m1, m2, m3, m4, m5, m6, m7)          \
    do {                                                \
        m4 = _mm_xor_si128(m4, m1);                     \
        m5 = _mm_xor_si128(m5, m2);                     \
        m6 = _mm_xor_si128(m6, _mm_xor_si128(m0, m3));  \
        m7 = _mm_xor_si128(m7, m0);                     \
        m0 = _mm_xor_si128(m0, m5);                     \
        m1 = _mm_xor_si128(m1, m6);                     \
        m2 = _mm_xor_si128(m2, _mm_xor_si128(m4, m7));  \
        m3 = _mm_xor_si128(m3, m4);                     \
    } while (0)

// Swaps neighbouring groups of 2^K bits across the whole register, K being 0 to 6. It has to match
// the permutation step of Round in jh512.cpp, where K = 6 is the exchange of two uint64_t words.
// Applying it twice restores the input.
template <int K>
inline __m128i Swap128(__m128i x)
{
    // Groups smaller than a byte have no lane width of their own to shift in, so they need a mask.
    // For K = 1 the bits 0110 become 1001: the low pair 10 moves up and the high pair 01 moves
    // down.
    if constexpr (K < 3) {
        constexpr long long MASK[3] = {0x5555555555555555LL, 0x3333333333333333LL, 0x0f0f0f0f0f0f0f0fLL};
        const __m128i m = _mm_set1_epi64x(MASK[K]);
        // The one mask selects the lower groups before they move up and clears the neighbours'
        // bits after the upper groups move down.
        return _mm_or_si128(_mm_slli_epi64(_mm_and_si128(x, m), 1 << K), _mm_and_si128(_mm_srli_epi64(x, 1 << K), m));
    } else if constexpr (K == 3) {
        // In 16-bit lanes the shifts themselves drop the byte that would cross over, so no mask is
        // needed: 0x1234 gives 0x3400 | 0x0012 = 0x3412.
        return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    } else if constexpr (K == 4) {
        // The same in 32-bit lanes: 0x11223344 becomes 0x33441122.
        return _mm_or_si128(_mm_slli_epi32(x, 16), _mm_srli_epi32(x, 16));
    } else if constexpr (K == 5) {
        // Selector 0xb1 takes the 32-bit lanes in the order 1, 0, 3, 2, which swaps the halves of
        // each 64-bit word.
        return _mm_shuffle_epi32(x, 0xb1);
    } else {
        // Selector 0x4e takes the lanes in the order 2, 3, 0, 1, which swaps the two 64-bit halves
        // of the register.
        return _mm_shuffle_epi32(x, 0x4e);
    }
}

// One round on the whole state. Each S-box macro argument carries 128 bit positions and the macro
// handles two S-box sets, so one pass covers all 256 four-bit S-boxes, where the 64-bit Round
// needs two passes.
template <int R>
inline void Round128(__m128i* x)
{
    // Aligned loads, which fault on an address that is not a multiple of 16. RC is aligned to 32
    // and its rows are 32 bytes long, so both halves of a row qualify; keep that alignment if the
    // table changes.
    const __m128i c0 = _mm_load_si128(reinterpret_cast<const __m128i*>(&RC[R][0]));
    const __m128i c1 = _mm_load_si128(reinterpret_cast<const __m128i*>(&RC[R][2]));
    // The even registers form the first S-box set, steered by c0, and the odd ones the second,
    // steered by c1. The linear layer must get the same argument order, since it mixes the two
    // sets with each other.
    JH_SS128(x[0], x[2], x[4], x[6], x[1], x[3], x[5], x[7], c0, c1);
    JH_L128(x[0], x[2], x[4], x[6], x[1], x[3], x[5], x[7]);
    // Only the odd registers are permuted; the even ones stay in place. The group size follows the
    // round number: round 9 uses K = 2 and swaps nibbles, round 13 uses K = 6 and swaps 64-bit
    // halves. The 42 rounds go through the seven sizes six times.
    x[1] = Swap128<R % 7>(x[1]);
    x[3] = Swap128<R % 7>(x[3]);
    x[5] = Swap128<R % 7>(x[5]);
    x[7] = Swap128<R % 7>(x[7]);
}

#undef JH_L128
#undef JH_SS128

// Expands to one Round128 call per index, and the comma operator guarantees that they run from
// first to last. The order matters because each round has its own constants and works on the bit
// arrangement the previous one left.
template <int... R>
inline void E8Rounds128(__m128i* x, std::integer_sequence<int, R...>)
{
    (Round128<R>(x), ...);
}

// Compresses count consecutive blocks into state, with the same result as JhCompressPortable. The
// state stays in x from block to block and is written back once at the end; a count of 0 stores
// back the words it loaded.
inline void Compress128(uint64_t state[16], const unsigned char* blocks, size_t count)
{
    __m128i x[8];
    // Register i holds state words 2i in its low half and 2i + 1 in its high half. The unaligned
    // load and store forms are needed because neither pointer comes with an alignment guarantee.
    for (int i = 0; i < 8; ++i) x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 2 * i));
    for (size_t b = 0; b < count; ++b, blocks += 64) {
        // Keeps the message block for the second XOR after the rounds, when x no longer shows it.
        __m128i m[4];
        for (int i = 0; i < 4; ++i) {
            // SSE2 processors are little-endian, so a plain load yields the same words as ReadLE64
            // in the portable code.
            m[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i));
            x[i] = _mm_xor_si128(x[i], m[i]);
        }
        E8Rounds128(x, std::make_integer_sequence<int, 42>{});
        // The first half of the state, x[0..3], took the block before the rounds; the second half,
        // x[4..7], takes it after them. This must finish before the next block is mixed in, as
        // that block starts from this result.
        for (int i = 0; i < 4; ++i) x[4 + i] = _mm_xor_si128(x[4 + i], m[i]);
    }
    for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 2 * i), x[i]);
}
#endif

} // namespace jh_rounds
} // namespace

#endif // VESK_CRYPTO_JH512_ROUNDS_H
