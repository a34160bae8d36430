// SHAvite-3-512 compression with the AES-NI instructions; chosen at run time (see x11_aes.h).
#include <crypto/x11_aes.h>

#include <immintrin.h>

namespace x11 {

// Expands the block and counter into fourteen groups of eight key vectors, then runs fourteen
// rounds on h in place. Neither h nor block needs 16-byte alignment, since both go through
// unaligned loads and stores. Besides AES-NI the CPU must have SSSE3, for _mm_alignr_epi8.
void Shavite512CompressAesNi(uint32_t h[16], const unsigned char block[128], const uint32_t c[4])
{
    const __m128i zero = _mm_setzero_si128();
    // The 448 key words, four to a vector.
    __m128i rk[112];
    for (int q = 0; q < 8; ++q) rk[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * q));
    const int c0 = int(c[0]), c1 = int(c[1]), c2 = int(c[2]), c3 = int(c[3]);
    // Group 0 is the block itself. Odd groups go through AES rounds, even ones use XOR alone.
    // Vectors must be filled in ascending order, as each reads ones just before it.
    for (int i = 1; i < 14; ++i) {
        const int base = 8 * i;
        if (i & 1) {
            for (int q = base; q < base + 8; ++q) {
                __m128i x = _mm_shuffle_epi32(rk[q - 8], _MM_SHUFFLE(0, 3, 2, 1));
                // A zero round key leaves the bare AES round; the chaining XOR follows separately.
                x = _mm_aesenc_si128(x, zero);
                rk[q] = _mm_xor_si128(x, rk[q - 1]);
                // _mm_set_epi32 lists the highest word first, so words 32..35 take c0, c1, c2,
                // ~c3. The XOR must come before the next q, which reads this vector as rk[q - 1].
                if (q == 8) rk[q] = _mm_xor_si128(rk[q], _mm_set_epi32(~c3, c2, c1, c0));
                if (q == 41) rk[q] = _mm_xor_si128(rk[q], _mm_set_epi32(~c0, c1, c2, c3));
                if (q == 79) rk[q] = _mm_xor_si128(rk[q], _mm_set_epi32(~c1, c0, c3, c2));
                if (q == 110) rk[q] = _mm_xor_si128(rk[q], _mm_set_epi32(~c2, c3, c0, c1));
            }
        } else {
            // Word p takes word p - 7: the last three words of vector q - 2 and the first of q - 1.
            for (int q = base; q < base + 8; ++q) {
                // For q = 16, word 64 becomes word 32 ^ word 57.
                rk[q] = _mm_xor_si128(rk[q - 8], _mm_alignr_epi8(rk[q - 1], rk[q - 2], 4));
            }
        }
    }

    const __m128i h0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));
    const __m128i h1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4));
    const __m128i h2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 8));
    const __m128i h3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 12));
    __m128i p0 = h0, p1 = h1, p2 = h2, p3 = h3;
    for (int i = 0; i < 14; ++i) {
        const __m128i* k = rk + 8 * i;
        // Four AES rounds on p1: k[0] is XORed in beforehand, k[1]..k[3] end the first three
        // rounds, and the fourth has a zero key.
        __m128i t = _mm_xor_si128(p1, k[0]);
        t = _mm_aesenc_si128(t, k[1]);
        t = _mm_aesenc_si128(t, k[2]);
        t = _mm_aesenc_si128(t, k[3]);
        p0 = _mm_xor_si128(p0, _mm_aesenc_si128(t, zero));
        t = _mm_xor_si128(p3, k[4]);
        t = _mm_aesenc_si128(t, k[5]);
        t = _mm_aesenc_si128(t, k[6]);
        t = _mm_aesenc_si128(t, k[7]);
        p2 = _mm_xor_si128(p2, _mm_aesenc_si128(t, zero));
        // The quarters rotate by one place, so the two just changed feed the AES rounds next time.
        const __m128i last = p3;
        p3 = p2;
        p2 = p1;
        p1 = p0;
        p0 = last;
    }
    // The saved input is XORed back in, so h0..h3 must stay untouched through the rounds.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_xor_si128(h0, p0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), _mm_xor_si128(h1, p1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 8), _mm_xor_si128(h2, p2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 12), _mm_xor_si128(h3, p3));
}

} // namespace x11
