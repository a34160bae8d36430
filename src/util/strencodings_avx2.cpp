// The hex digits of bytes 32 at a time, for processors with AVX2 (this file alone is built with it).
#include <util/strencodings.h>

#include <immintrin.h>

size_t WriteHexDigitsAvx2(const unsigned char* bytes, size_t count, char* out)
{
    // Each nibble picks its digit from a table of the sixteen; the table is repeated in both
    // halves, since the shuffle looks up within each half.
    const __m256i low = _mm256_set1_epi8(0x0f);
    const __m256i digits = _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f',
                                            '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f');
    size_t done = 0;
    for (; count - done >= 32; done += 32, out += 64) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + done));
        const __m256i hi = _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(b, 4), low));
        const __m256i lo = _mm256_shuffle_epi8(digits, _mm256_and_si256(b, low));
        // The unpacking works within each half: one holds the digits of bytes 0-7 and 16-23, the
        // other those of 8-15 and 24-31, and the permutes put them in order.
        const __m256i first = _mm256_unpacklo_epi8(hi, lo);
        const __m256i second = _mm256_unpackhi_epi8(hi, lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(first, second, 0x31));
    }
    return done;
}
