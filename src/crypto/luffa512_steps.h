// The steps of Luffa's lane permutations on the compiler's generic vectors, one word of each lane per
// vector element. Included by luffa512.cpp and by luffa512_avx2.cpp, which builds the same code for
// 256-bit registers; everything here has internal linkage, so no copy built with AVX2 can stand in
// for the portable one at link time.
#ifndef VESK_CRYPTO_LUFFA512_STEPS_H
#define VESK_CRYPTO_LUFFA512_STEPS_H

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {
namespace luffa_steps {

// Step constants per lane and step: the word added to x0, then the one added to x4.
constexpr uint32_t kRC[5][8][2] = {
    {{0x303994a6, 0xe0337818}, {0xc0e65299, 0x441ba90d}, {0x6cc33a12, 0x7f34d442}, {0xdc56983e, 0x9389217f},
     {0x1e00108f, 0xe5a8bce6}, {0x7800423d, 0x5274baf4}, {0x8f5b7882, 0x26889ba7}, {0x96e1db12, 0x9a226e9d}},
    {{0xb6de10ed, 0x01685f3d}, {0x70f47aae, 0x05a17cf4}, {0x0707a3d4, 0xbd09caca}, {0x1c1e8f51, 0xf4272b28},
     {0x707a3d45, 0x144ae5cc}, {0xaeb28562, 0xfaa7ae2b}, {0xbaca1589, 0x2e48f1c1}, {0x40a46f3e, 0xb923c704}},
    {{0xfc20d9d2, 0xe25e72c1}, {0x34552e25, 0xe623bb72}, {0x7ad8818f, 0x5c58a4a4}, {0x8438764a, 0x1e38e2e7},
     {0xbb6de032, 0x78e38b9d}, {0xedb780c8, 0x27586719}, {0xd9847356, 0x36eda57f}, {0xa2c78434, 0x703aace7}},
    {{0xb213afa5, 0xe028c9bf}, {0xc84ebe95, 0x44756f91}, {0x4e608a22, 0x7e8fce32}, {0x56d858fe, 0x956548be},
     {0x343b138f, 0xfe191be2}, {0xd0ec4e3d, 0x3cb226e5}, {0x2ceb4882, 0x5944a28e}, {0xb3ad2208, 0xa1c4c355}},
    {{0xf0d2e9e3, 0x5090d577}, {0xac11d7fa, 0x2d1925ab}, {0x1bcb66f2, 0xb46496ac}, {0x6f2d9bc9, 0xd1925ab0},
     {0x78602649, 0x29131ab6}, {0x8edae952, 0x0fc053c3}, {0x3b6ba548, 0x3f014f0c}, {0xedae9520, 0xfc053c31}},
};

// Word primitives. The steps are written once over a word type W: a plain word holds one lane, the
// compiler's vectors one lane per element, and both take ^ & | ~ and the shifts element-wise; only
// reaching a lane's word differs.
inline uint32_t GetLane(uint32_t w, int) { return w; }
inline void SetLane(uint32_t& w, int, uint32_t x) { w = x; }
template <typename V>
inline uint32_t GetLane(const V& w, int j)
{
    return w[j];
}
template <typename V>
inline void SetLane(V& w, int j, uint32_t x)
{
    w[j] = x;
}

template <typename W>
inline W Rotl(W x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Rotation by 0..31 that stays defined for 0 (the tweak rotates lane j by j).
inline uint32_t RotlTweak(uint32_t x, unsigned n)
{
    return (x << (n & 31)) | (x >> ((32 - n) & 31));
}

// The 4-bit S-box applied bit-sliced across four words (a0 holds the least significant bits).
template <typename W>
inline void SubCrumb(W& a0, W& a1, W& a2, W& a3)
{
    W t = a0;
    a0 |= a1;
    a2 ^= a3;
    a1 = ~a1;
    a0 ^= a3;
    a3 &= t;
    a1 ^= a3;
    a3 ^= a2;
    a2 &= a0;
    a0 = ~a0;
    a2 ^= a1;
    a1 |= a3;
    t ^= a1;
    a3 ^= a2;
    a2 &= a1;
    a1 ^= a0;
    a0 = t;
}

// Multiplication by 2 in Luffa's ring, in place, on the eight words of a lane (or of several lanes).
template <typename W>
inline void Double(W* a)
{
    const W t = a[7];
    a[7] = a[6];
    a[6] = a[5];
    a[5] = a[4];
    a[4] = a[3] ^ t;
    a[3] = a[2] ^ t;
    a[2] = a[1];
    a[1] = a[0] ^ t;
    a[0] = t;
}

template <typename W>
inline void MixWord(W& u, W& v)
{
    v ^= u;
    u = Rotl(u, 2) ^ v;
    v = Rotl(v, 14) ^ u;
    u = Rotl(u, 10) ^ v;
    v = Rotl(v, 1);
}

// The eight steps of a lane permutation on its tweaked words; rc[r] holds step r's constants for x0
// and x4. The words go through locals so that they stay in registers across the steps.
template <typename W>
__attribute__((always_inline)) inline void Steps(W (&x)[8], const W (*rc)[2])
{
    W x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3], x4 = x[4], x5 = x[5], x6 = x[6], x7 = x[7];
    for (int r = 0; r < 8; ++r) {
        SubCrumb(x0, x1, x2, x3);
        SubCrumb(x5, x6, x7, x4);
        MixWord(x0, x4);
        MixWord(x1, x5);
        MixWord(x2, x6);
        MixWord(x3, x7);
        x0 ^= rc[r][0];
        x4 ^= rc[r][1];
    }
    x[0] = x0, x[1] = x1, x[2] = x2, x[3] = x3, x[4] = x4, x[5] = x5, x[6] = x6, x[7] = x7;
}

// The permutations of lanes FIRST .. FIRST+LANES-1 of v at once, one lane per element of W (LANES is
// 1 for a plain word); rc[r][h] holds step r's constants of those lanes, in the same order.
template <typename W, int FIRST, int LANES>
__attribute__((always_inline)) inline void PermuteLanes(uint32_t (*v)[8], const W (*rc)[2])
{
    W x[8] = {};
    for (int j = 0; j < LANES; ++j) {
        for (int i = 0; i < 4; ++i) SetLane(x[i], j, v[FIRST + j][i]);
        for (int i = 4; i < 8; ++i) SetLane(x[i], j, RotlTweak(v[FIRST + j][i], unsigned(FIRST + j)));
    }
    Steps(x, rc);
    for (int j = 0; j < LANES; ++j) {
        for (int i = 0; i < 8; ++i) v[FIRST + j][i] = GetLane(x[i], j);
    }
}

// Step constants of several lanes side by side, one lane per vector element (the rest zero):
// MakeLaneConstants<V>(std::make_index_sequence<N>{}) lays out lanes 0 .. N-1.
template <typename V>
struct LaneConstants {
    V c[8][2];
};
template <typename V, size_t... J>
constexpr LaneConstants<V> MakeLaneConstants(std::index_sequence<J...>)
{
    LaneConstants<V> k{};
    for (int r = 0; r < 8; ++r) {
        for (int h = 0; h < 2; ++h) k.c[r][h] = V{kRC[J][r][h]...};
    }
    return k;
}

} // namespace luffa_steps
} // namespace

#endif // VESK_CRYPTO_LUFFA512_STEPS_H
