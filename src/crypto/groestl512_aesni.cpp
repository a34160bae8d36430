// Groestl permutations on the AES instructions: the state is held as eight rows of sixteen
// bytes, so ShiftBytes is one byte shuffle per row, SubBytes is AESENCLAST with a zero key
// (its own ShiftRows undone by the same shuffle), and MixBytes is XORs and doublings of rows.
#include <crypto/groestl512.h>
#include <crypto/x11_vector.h>

#if defined(__AES__) && defined(__SSE4_1__)

#include <immintrin.h>

#include <cstring>

namespace {

struct ShuffleMasks {
    alignas(16) unsigned char p[8][16];
    alignas(16) unsigned char q[8][16];
};

constexpr int SHIFT_P[8] = {0, 1, 2, 3, 4, 5, 6, 11};
constexpr int SHIFT_Q[8] = {1, 3, 5, 11, 0, 2, 4, 6};

// AESENCLAST applies ShiftRows first: output byte 4c + r comes from byte 4((c + r) mod 4) + r.
constexpr int AesShiftRows(int i)
{
    const int c = i / 4, r = i % 4;
    return 4 * ((c + r) % 4) + r;
}

constexpr ShuffleMasks MakeMasks()
{
    ShuffleMasks m{};
    for (int row = 0; row < 8; ++row) {
        for (int i = 0; i < 16; ++i) {
            // After the shuffle and ShiftRows, byte i must be input byte i + shift.
            m.p[row][AesShiftRows(i)] = static_cast<unsigned char>((i + SHIFT_P[row]) & 15);
            m.q[row][AesShiftRows(i)] = static_cast<unsigned char>((i + SHIFT_Q[row]) & 15);
        }
    }
    return m;
}

constexpr ShuffleMasks MASKS = MakeMasks();

alignas(16) constexpr unsigned char COLUMN_CONST[16] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70,
                                                       0x80, 0x90, 0xa0, 0xb0, 0xc0, 0xd0, 0xe0, 0xf0};

inline __m128i Load(const unsigned char* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

// Byte vectors of one row (16 bytes) or of a P row and a Q row (32 bytes), for the generic code below.
// The sums wrap, so they are unsigned; the signed view finds the bytes with the top bit set.
template <int N>
struct Row {
    typedef unsigned char U __attribute__((vector_size(N)));
    typedef signed char S __attribute__((vector_size(N)));
};
typedef Row<16> Row16;
typedef Row<32> Row32;

// Multiplication by 2 in GF(2^8) of every byte.
// (In place, since 32-byte vectors must not cross a function boundary in a file built without AVX.)
template <typename T>
__attribute__((always_inline)) inline void Double(typename T::U& x)
{
    const typename T::U high = (typename T::U)((typename T::S)x < 0);
    x = (x + x) ^ (high & 0x1b);
}

// Row i of the product with circ(2,2,3,4,5,3,5,7) is A ^ 2B ^ 4C, where A, B and C XOR the rows i + d
// whose coefficient has bit 0, 1 or 2 set. On 16-byte rows, or on P's and Q's rows side by side.
template <typename T, typename R>
__attribute__((always_inline)) inline void MixBytes(R* rows)
{
    typedef typename T::U V;
    V a[8], s[8];
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) a[i] = (V)rows[i];
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) s[i] = a[i] ^ a[(i + 1) & 7];
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const V A = a[(i + 2) & 7] ^ s[(i + 4) & 7] ^ s[(i + 6) & 7];
        const V B = s[i] ^ a[(i + 2) & 7] ^ a[(i + 5) & 7] ^ a[(i + 7) & 7];
        V t = s[(i + 3) & 7] ^ s[(i + 6) & 7];
        Double<T>(t);
        t ^= B;
        Double<T>(t);
        rows[i] = (R)(A ^ t);
    }
}

inline void Sub(__m128i* a, const unsigned char (*mask)[16])
{
    const __m128i zero = _mm_setzero_si128();
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) a[i] = _mm_aesenclast_si128(_mm_shuffle_epi8(a[i], Load(mask[i])), zero);
}

inline void PermP(__m128i* a)
{
    const __m128i cols = Load(COLUMN_CONST);
#pragma GCC unroll 2
    for (int r = 0; r < 14; ++r) {
        a[0] = _mm_xor_si128(a[0], _mm_xor_si128(cols, _mm_set1_epi8(static_cast<char>(r))));
        Sub(a, MASKS.p);
        MixBytes<Row16>(a);
    }
}

inline void PermQ(__m128i* q)
{
    const __m128i cols = Load(COLUMN_CONST);
    const __m128i ones = _mm_set1_epi8(-1);
#pragma GCC unroll 2
    for (int r = 0; r < 14; ++r) {
#pragma GCC unroll 8
        for (int i = 0; i < 7; ++i) q[i] = _mm_xor_si128(q[i], ones);
        q[7] = _mm_xor_si128(q[7], _mm_xor_si128(_mm_xor_si128(cols, _mm_set1_epi8(static_cast<char>(r))), ones));
        Sub(q, MASKS.q);
        MixBytes<Row16>(q);
    }
}

// P and Q one after the other: each fits the sixteen vector registers with its temporaries.
inline void PermPQ(__m128i* p, __m128i* q)
{
    PermP(p);
    PermQ(q);
}

// P and Q side by side on processors with 256-bit AES instructions: P's rows in the low 128-bit half of
// each register, Q's in the high half; the rows' byte shuffles and the AES rounds stay within halves,
// and MixBytes is the same for both. Built for those instructions function by function, so that the
// rest of this file stays runnable on processors without them.
#define VESK_VAES __attribute__((target("avx2,aes,vaes")))

VESK_VAES void PermPQWide(__m128i* p, __m128i* q)
{
    __m256i a[8], mask[8];
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm256_set_m128i(q[i], p[i]);
        mask[i] = _mm256_set_m128i(Load(MASKS.q[i]), Load(MASKS.p[i]));
    }
    const __m128i cols = Load(COLUMN_CONST);
    const __m128i ones = _mm_set1_epi8(-1);
    const __m256i q_ones = _mm256_set_m128i(ones, _mm_setzero_si128());
    const __m256i zero = _mm256_setzero_si256();
#pragma GCC unroll 2
    for (int r = 0; r < 14; ++r) {
        const __m128i rc = _mm_xor_si128(cols, _mm_set1_epi8(static_cast<char>(r)));
        // P adds its constant to row 0; Q complements every row and adds its constant to row 7.
        a[0] = _mm256_xor_si256(a[0], _mm256_set_m128i(ones, rc));
        #pragma GCC unroll 8
        for (int i = 1; i < 7; ++i) a[i] = _mm256_xor_si256(a[i], q_ones);
        a[7] = _mm256_xor_si256(a[7], _mm256_set_m128i(_mm_xor_si128(rc, ones), _mm_setzero_si128()));
        #pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) a[i] = _mm256_aesenclast_epi128(_mm256_shuffle_epi8(a[i], mask[i]), zero);
        MixBytes<Row32>(a);
    }
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        p[i] = _mm256_castsi256_si128(a[i]);
        q[i] = _mm256_extracti128_si256(a[i], 1);
    }
}

#undef VESK_VAES

// Transpose of an 8x8 matrix of 16-bit cells, one row of cells per register; it is its
// own inverse, so it serves both directions below.
__attribute__((always_inline)) inline void Transpose16(const __m128i* in, __m128i* out)
{
    __m128i t[8], s[8];
    #pragma GCC unroll 8
    for (int i = 0; i < 4; ++i) {
        t[2 * i] = _mm_unpacklo_epi16(in[2 * i], in[2 * i + 1]);
        t[2 * i + 1] = _mm_unpackhi_epi16(in[2 * i], in[2 * i + 1]);
    }
    s[0] = _mm_unpacklo_epi32(t[0], t[2]);
    s[1] = _mm_unpackhi_epi32(t[0], t[2]);
    s[2] = _mm_unpacklo_epi32(t[1], t[3]);
    s[3] = _mm_unpackhi_epi32(t[1], t[3]);
    s[4] = _mm_unpacklo_epi32(t[4], t[6]);
    s[5] = _mm_unpackhi_epi32(t[4], t[6]);
    s[6] = _mm_unpacklo_epi32(t[5], t[7]);
    s[7] = _mm_unpackhi_epi32(t[5], t[7]);
    #pragma GCC unroll 8
    for (int i = 0; i < 4; ++i) {
        out[2 * i] = _mm_unpacklo_epi64(s[i], s[i + 4]);
        out[2 * i + 1] = _mm_unpackhi_epi64(s[i], s[i + 4]);
    }
}

// Eight registers of two columns each <-> eight registers of one row each.
inline void ToRows(const unsigned char* bytes, __m128i* row)
{
    const __m128i pair = _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    __m128i a[8];
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i)), pair);
    }
    Transpose16(a, row);
}

inline void FromRows(const __m128i* row, unsigned char* bytes)
{
    const __m128i unpair = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    __m128i a[8];
    Transpose16(row, a);
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 16 * i), _mm_shuffle_epi8(a[i], unpair));
    }
}

} // namespace

namespace groestl_detail {

void CompressAesni(uint64_t h[16], const unsigned char* blocks, size_t count)
{
    const bool wide = x11::UseAvx2(x11::VectorStage::Groestl);
    __m128i hr[8];
    ToRows(reinterpret_cast<const unsigned char*>(h), hr);
    for (size_t b = 0; b < count; ++b, blocks += 128) {
        __m128i p[8], q[8];
        ToRows(blocks, q);
        #pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) p[i] = _mm_xor_si128(hr[i], q[i]);
        if (wide) {
            PermPQWide(p, q);
        } else {
            PermPQ(p, q);
        }
        #pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) hr[i] = _mm_xor_si128(hr[i], _mm_xor_si128(p[i], q[i]));
    }
    FromRows(hr, reinterpret_cast<unsigned char*>(h));
}

void OutputAesni(uint64_t h[16])
{
    __m128i hr[8], p[8];
    ToRows(reinterpret_cast<const unsigned char*>(h), hr);
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) p[i] = hr[i];
    PermP(p);
    #pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) hr[i] = _mm_xor_si128(hr[i], p[i]);
    FromRows(hr, reinterpret_cast<unsigned char*>(h));
}

} // namespace groestl_detail

#endif
