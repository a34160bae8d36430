// Single-stream SHA-256 for CPUs without the SHA instructions: the message schedule four words
// at a time in vector registers, the rounds in scalar registers with BMI2's rotate (rorx, which
// leaves its source intact) and and-not. The schedule of the next four words is written between
// the rounds that do not need it yet, so it fills issue slots the serial rounds leave free.

#if defined(__x86_64__) || defined(__i386__)

#include <crypto/sha256_internal.h>

#include <immintrin.h>

namespace {

using namespace sha256_detail;

// With BMI2 enabled the compiler writes a constant rotation as rorx.
template <int N> __attribute__((always_inline)) inline uint32_t Rorx(uint32_t x) { return (x >> N) | (x << (32 - N)); }

// One round; bc carries b ^ c in and a ^ b out, the next round's b ^ c, so Maj costs two
// operations. The caller rotates the roles of the eight words instead of moving them.
__attribute__((always_inline)) inline void Round(uint32_t a, uint32_t b, uint32_t& d, uint32_t e, uint32_t f,
                                                 uint32_t g, uint32_t& h, uint32_t wk, uint32_t& bc)
{
    // Sigma1(e) comes last into both sums: it is the longest chain from e.
    const uint32_t t = h + wk + (e & f) + (~e & g);
    const uint32_t s1 = Rorx<6>(e) ^ Rorx<11>(e) ^ Rorx<25>(e);
    d = (d + t) + s1;
    const uint32_t ab = a ^ b;
    h = (t + s1) + ((Rorx<2>(a) ^ Rorx<13>(a) ^ Rorx<22>(a)) + (b ^ (ab & bc)));
    bc = ab;
}

template <int N> __attribute__((always_inline)) inline __m128i Ror4(__m128i x)
{
    return _mm_or_si128(_mm_srli_epi32(x, N), _mm_slli_epi32(x, 32 - N));
}

// Sigma1 of the two words in lanes 0 and 2 of x, each doubled into its 64-bit half: a 64-bit
// shift of a doubled word is the 32-bit rotation in its low lane. The results are in lanes 0, 2.
__attribute__((always_inline)) inline __m128i Sigma1Pair(__m128i x)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_srli_epi64(x, 17), _mm_srli_epi64(x, 19)), _mm_srli_epi32(x, 10));
}

/** Words t..t+3 from x0 = w[t-16..t-13], x1 = w[t-12..t-9], x2 = w[t-8..t-5], x3 = w[t-4..t-1]. */
__attribute__((always_inline)) inline __m128i Schedule(__m128i x0, __m128i x1, __m128i x2, __m128i x3)
{
    const __m128i w15 = _mm_alignr_epi8(x1, x0, 4);
    const __m128i w7 = _mm_alignr_epi8(x3, x2, 4);
    const __m128i s0 = _mm_xor_si128(_mm_xor_si128(Ror4<7>(w15), Ror4<18>(w15)), _mm_srli_epi32(w15, 3));
    __m128i t = _mm_add_epi32(_mm_add_epi32(x0, w7), s0);
    // Words t and t+1 need w[t-2] and w[t-1]; words t+2 and t+3 need the two just made.
    const __m128i lo = Sigma1Pair(_mm_shuffle_epi32(x3, 0xfa)); // lanes 2,2,3,3
    t = _mm_add_epi32(t, _mm_shuffle_epi32(_mm_and_si128(lo, _mm_set_epi32(0, -1, 0, -1)), 0xf8)); // 0,2 -> 0,1
    const __m128i hi = Sigma1Pair(_mm_shuffle_epi32(t, 0x50)); // lanes 0,0,1,1
    return _mm_add_epi32(t, _mm_shuffle_epi32(_mm_and_si128(hi, _mm_set_epi32(0, -1, 0, -1)), 0x8f)); // 0,2 -> 2,3
}

__attribute__((always_inline)) inline __m128i LoadK(int i)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(K + i));
}

} // namespace

namespace sha256_detail {
namespace bmi2 {

void Transform(uint32_t* s, const unsigned char* blocks, size_t count)
{
    const __m128i byteSwap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    alignas(16) uint32_t wk[64];
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
    for (; count > 0; --count, blocks += 64) {
        const __m128i* in = reinterpret_cast<const __m128i*>(blocks);
        __m128i x0 = _mm_shuffle_epi8(_mm_loadu_si128(in + 0), byteSwap);
        __m128i x1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), byteSwap);
        __m128i x2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), byteSwap);
        __m128i x3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), byteSwap);
        __m128i* out = reinterpret_cast<__m128i*>(wk);
        _mm_store_si128(out + 0, _mm_add_epi32(x0, LoadK(0)));
        _mm_store_si128(out + 1, _mm_add_epi32(x1, LoadK(4)));
        _mm_store_si128(out + 2, _mm_add_epi32(x2, LoadK(8)));
        _mm_store_si128(out + 3, _mm_add_epi32(x3, LoadK(12)));
        // The rounds read the words back from memory (an add with a memory operand) rather than
        // have the compiler pull each lane out of a vector register.
        __asm__ volatile("" : : "r"(wk) : "memory");

        uint32_t bc = b ^ c;
        // Eight rounds per pass, and the schedule of the words sixteen and twenty rounds ahead.
#pragma GCC unroll 8
        for (int i = 0; i < 64; i += 8) {
            Round(a, b, d, e, f, g, h, wk[i + 0], bc);
            Round(h, a, c, d, e, f, g, wk[i + 1], bc);
            Round(g, h, b, c, d, e, f, wk[i + 2], bc);
            Round(f, g, a, b, c, d, e, wk[i + 3], bc);
            if (i < 48) {
                const __m128i x4 = Schedule(x0, x1, x2, x3);
                _mm_store_si128(out + i / 4 + 4, _mm_add_epi32(x4, LoadK(i + 16)));
                __asm__ volatile("" : : "r"(wk) : "memory");
                x0 = x1, x1 = x2, x2 = x3, x3 = x4;
            }
            Round(e, f, h, a, b, c, d, wk[i + 4], bc);
            Round(d, e, g, h, a, b, c, wk[i + 5], bc);
            Round(c, d, f, g, h, a, b, wk[i + 6], bc);
            Round(b, c, e, f, g, h, a, wk[i + 7], bc);
            if (i < 48) {
                const __m128i x4 = Schedule(x0, x1, x2, x3);
                _mm_store_si128(out + i / 4 + 5, _mm_add_epi32(x4, LoadK(i + 20)));
                __asm__ volatile("" : : "r"(wk) : "memory");
                x0 = x1, x1 = x2, x2 = x3, x3 = x4;
            }
        }
        a = s[0] += a;
        b = s[1] += b;
        c = s[2] += c;
        d = s[3] += d;
        e = s[4] += e;
        f = s[5] += f;
        g = s[6] += g;
        h = s[7] += h;
    }
}

} // namespace bmi2
} // namespace sha256_detail

#endif
