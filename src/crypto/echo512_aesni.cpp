// ECHO-384/512 compression with the AES-NI instructions; chosen at run time (see x11_aes.h).
#include <crypto/x11_aes.h>

#include <immintrin.h>

namespace x11 {

namespace {
// Doubling of all sixteen bytes in GF(2^8).
inline __m128i Xtime(__m128i x)
{
    // As signed bytes, those with the top bit set are negative. They lose that bit in the addition
    // and are reduced with 0x1b, so 0x80 becomes 0x1b.
    const __m128i high = _mm_cmplt_epi8(x, _mm_setzero_si128());
    return _mm_xor_si128(_mm_add_epi8(x, x), _mm_and_si128(high, _mm_set1_epi8(0x1b)));
}
} // namespace

// Must match Compress512Portable bit for bit. The loads and stores are unaligned, so neither v nor
// block needs 16-byte alignment.
void Echo512CompressAesNi(uint32_t v[32], const unsigned char block[128], const uint32_t counter[4])
{
    const __m128i zero = _mm_setzero_si128();
    __m128i w[16], m[8];
    for (int i = 0; i < 8; ++i) {
        m[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
        w[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4 * i));
        w[8 + i] = m[i];
    }
    // Two 64-bit halves keep the carry to a single test; the caller's counter is not changed.
    uint64_t klo = uint64_t(counter[0]) | uint64_t(counter[1]) << 32;
    uint64_t khi = uint64_t(counter[2]) | uint64_t(counter[3]) << 32;
    for (int r = 0; r < 10; ++r) {
        for (int i = 0; i < 16; ++i) {
            // AESENC adds its key at the end of the round, so the inner call takes the counter and
            // the outer one a zero key.
            w[i] = _mm_aesenc_si128(_mm_aesenc_si128(w[i], _mm_set_epi64x(int64_t(khi), int64_t(klo))), zero);
            if (++klo == 0) ++khi;
        }
        // Row i moves i columns to the left; MixColumns then runs over the words of each column.
        __m128i t[16];
        for (int i = 0; i < 4; ++i) {
            // The shifted words go to t, which lets the mixing below read t and write w without
            // order mattering.
            for (int j = 0; j < 4; ++j) t[i + 4 * j] = w[i + 4 * ((i + j) & 3)];
        }
        for (int j = 0; j < 4; ++j) {
            const __m128i a = t[4 * j], b = t[4 * j + 1], c = t[4 * j + 2], d = t[4 * j + 3];
            const __m128i s = _mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
            w[4 * j] = _mm_xor_si128(_mm_xor_si128(a, s), Xtime(_mm_xor_si128(a, b)));
            w[4 * j + 1] = _mm_xor_si128(_mm_xor_si128(b, s), Xtime(_mm_xor_si128(b, c)));
            w[4 * j + 2] = _mm_xor_si128(_mm_xor_si128(c, s), Xtime(_mm_xor_si128(c, d)));
            w[4 * j + 3] = _mm_xor_si128(_mm_xor_si128(d, s), Xtime(_mm_xor_si128(d, a)));
        }
    }
    for (int i = 0; i < 8; ++i) {
        // v has not been written since the start, so this reads the old chaining word for the
        // feed-forward.
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4 * i));
        x = _mm_xor_si128(_mm_xor_si128(x, m[i]), _mm_xor_si128(w[i], w[i + 8]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 4 * i), x);
    }
}

} // namespace x11
