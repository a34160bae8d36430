// Eight 64-byte messages at a time in AVX2 registers, for the merkle-node batch helper.

#if defined(__x86_64__) || defined(__i386__)

#include <crypto/sha256_lanes.h>

#include <immintrin.h>
#include <cstring>

namespace {

// Local byte-order helpers: this file is built with extra instruction sets, so it keeps
// clear of shared inline functions (see sha256_internal.h).
inline uint32_t LoadBE(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

inline void StoreBE(unsigned char* p, uint32_t v)
{
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

struct Avx2Ops {
    using V = __m256i;
    static constexpr int LANES = 8;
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
        return _mm256_setr_epi32(LoadBE(p), LoadBE(p + 64), LoadBE(p + 128), LoadBE(p + 192),
                                 LoadBE(p + 256), LoadBE(p + 320), LoadBE(p + 384), LoadBE(p + 448));
    }
    static void Store(unsigned char* out, const V* s)
    {
        alignas(32) uint32_t lanes[8][8];
        for (int i = 0; i < 8; ++i) _mm256_store_si256(reinterpret_cast<V*>(lanes[i]), s[i]);
        for (int m = 0; m < 8; ++m) {
            for (int i = 0; i < 8; ++i) StoreBE(out + 32 * m + 4 * i, lanes[i][m]);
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
