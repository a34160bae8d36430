// Eight 64-byte messages at a time in AVX2 registers, for the merkle-node batch helper.

#if defined(__x86_64__) || defined(__i386__)

#include <crypto/sha256_lanes.h>

#include <immintrin.h>

namespace {

struct Avx2Ops {
    using V = __m256i;
    static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
    static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    template <int N> static V Shr(V x) { return _mm256_srli_epi32(x, N); }
    template <int N> static V Shl(V x) { return _mm256_slli_epi32(x, N); }
    static V Set1(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
    // Word `word` of each of the eight messages, big-endian as SHA-256 reads it.
    static V Load(const unsigned char* in, int word)
    {
        const unsigned char* p = in + 4 * word;
        return _mm256_setr_epi32(ReadBE32(p), ReadBE32(p + 64), ReadBE32(p + 128), ReadBE32(p + 192),
                                 ReadBE32(p + 256), ReadBE32(p + 320), ReadBE32(p + 384), ReadBE32(p + 448));
    }
    static void Store(unsigned char* out, const V* s)
    {
        alignas(32) uint32_t lanes[8][8];
        for (int i = 0; i < 8; ++i) _mm256_store_si256(reinterpret_cast<V*>(lanes[i]), s[i]);
        for (int m = 0; m < 8; ++m) {
            for (int i = 0; i < 8; ++i) WriteBE32(out + 32 * m + 4 * i, lanes[i][m]);
        }
    }
};

} // namespace

namespace sha256_detail {
namespace avx2 {
void D64x8(unsigned char* out, const unsigned char* in) { Sha256Lanes<Avx2Ops>::D64(out, in); }
} // namespace avx2
} // namespace sha256_detail

#endif
