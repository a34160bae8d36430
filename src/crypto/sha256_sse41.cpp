// Four 64-byte messages at a time in SSE registers, for the merkle-node batch helper.

#if defined(__x86_64__) || defined(__i386__)

#include <crypto/sha256_lanes.h>

#include <immintrin.h>

namespace {

struct Sse41Ops {
    using V = __m128i;
    static V Add(V a, V b) { return _mm_add_epi32(a, b); }
    static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    template <int N> static V Shr(V x) { return _mm_srli_epi32(x, N); }
    template <int N> static V Shl(V x) { return _mm_slli_epi32(x, N); }
    static V Set1(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
    // Word `word` of each of the four messages, big-endian as SHA-256 reads it.
    static V Load(const unsigned char* in, int word)
    {
        const unsigned char* p = in + 4 * word;
        return _mm_setr_epi32(ReadBE32(p), ReadBE32(p + 64), ReadBE32(p + 128), ReadBE32(p + 192));
    }
    static void Store(unsigned char* out, const V* s)
    {
        alignas(16) uint32_t lanes[8][4];
        for (int i = 0; i < 8; ++i) _mm_store_si128(reinterpret_cast<V*>(lanes[i]), s[i]);
        for (int m = 0; m < 4; ++m) {
            for (int i = 0; i < 8; ++i) WriteBE32(out + 32 * m + 4 * i, lanes[i][m]);
        }
    }
};

} // namespace

namespace sha256_detail {
namespace sse41 {
void D64x4(unsigned char* out, const unsigned char* in) { Sha256Lanes<Sse41Ops>::D64(out, in); }
} // namespace sse41
} // namespace sha256_detail

#endif
