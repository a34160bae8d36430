// The plain reference that bench_vesk's X11 figures are compared against, built by
// x11_vs_reference.py with "c++ -O2" and nothing else: no vector types, no intrinsics, no tables
// beyond the algorithms' own constants and, for the two AES-based stages, the AES round tables.
//
// Luffa-512, CubeHash16/32-512 and SIMD-512 are written out here as plain loops over words, and
// SHAvite-3-512 and ECHO-512 in their table-driven form, all from the algorithms' descriptions.
// The other six stages are the node's own scalar code (BLAKE, BMW, Skein, Keccak; Groestl on its
// table-driven path; JH on 64-bit words), compiled here with -O2; the AES-NI entry points are
// stubs that are never reached.
//
// Usage: x11_reference <x11-vectors.txt> [rounds]
// Checks every Luffa, CubeHash, SHAvite, SIMD, ECHO and X11 line of the vectors file (exit 1 on a mismatch),
// then prints "reference_x11_ns <ns per 80-byte header>" and "reference_<stage>_ns <ns>" lines,
// one set per round.

#include <crypto/blake512.h>
#include <crypto/bmw512.h>
#include <crypto/groestl512.h>
#include <crypto/jh512.h>
#include <crypto/keccak512.h>
#include <crypto/skein512.h>
#include <crypto/x11_aes.h>
#include <crypto/x11_vector.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Never called: the reference selects the table-driven paths before hashing.
namespace groestl_detail {
void CompressAesni(uint64_t*, const unsigned char*, size_t) { std::abort(); }
void OutputAesni(uint64_t*) { std::abort(); }
} // namespace groestl_detail

// The node's run-time choice, pinned for the reference: Keccak on the complemented-lane round it
// was measured with first, JH on 64-bit words (the reference calls JhCompressPortable itself).
namespace x11 {
bool UseAvx2(VectorStage) { return false; }
bool UsePreviousCode() { return true; }
void KeccakF1600Bmi(uint64_t*) { std::abort(); }
void JhCompressAvx2(uint64_t*, const unsigned char*, size_t) { std::abort(); }
} // namespace x11

namespace {

uint32_t Rotl(uint32_t x, int n) { return n == 0 ? x : (x << n) | (x >> (32 - n)); }
uint32_t Le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t Be32(const unsigned char* p) { return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24; }
void PutLe32(unsigned char* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }
void PutBe32(unsigned char* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i)); }

constexpr uint32_t kLuffaIV[5][8] = {
    {0x6d251e69, 0x44b051e0, 0x4eaa6fb4, 0xdbf78465, 0x6e292011, 0x90152df4, 0xee058139, 0xdef610bb},
    {0xc3b44b95, 0xd9d2f256, 0x70eee9a0, 0xde099fa3, 0x5d9b0557, 0x8fc944b3, 0xcf1ccf0e, 0x746cd581},
    {0xf7efc89d, 0x5dba5781, 0x04016ce5, 0xad659c05, 0x0306194f, 0x666d1836, 0x24aa230a, 0x8b264ae7},
    {0x858075d5, 0x36d79cce, 0xe571f7d7, 0x204b1f67, 0x35870c6a, 0x57e9e923, 0x14bcb808, 0x7cde72ce},
    {0x6c68e9be, 0x5ec41e22, 0xc825b7c7, 0xaffb4363, 0xf5df3999, 0x0fc688f1, 0xb07224cc, 0x03e86cea},
};
constexpr uint32_t kLuffaRC[5][8][2] = {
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
constexpr uint32_t kSimdIV[32] = {
    0x0ba16b95, 0x72f999ad, 0x9fecc2ae, 0xba3264fc, 0x5e894929, 0x8e9f30e5, 0x2f1daa37, 0xf0f2c558,
    0xac506643, 0xa90635a5, 0xe25b878b, 0xaab7878f, 0x88817f7a, 0x0a02892b, 0x559a7550, 0x598f657e,
    0x7eef60a1, 0x6b70e3e8, 0x9c1714d1, 0xb958e2a8, 0xab02675e, 0xed1c014f, 0xcd8d65bb, 0xfdb7a257,
    0x09254899, 0xd699c7bc, 0x9019b6dc, 0x2b9022e4, 0x8fa14956, 0x21bf9bd3, 0xb94d0943, 0x6ffddc22
};

// ---- Luffa-512: five 256-bit lanes, message injection, then eight steps per lane.
void LuffaDouble(uint32_t* a)
{
    const uint32_t t = a[7];
    a[7] = a[6], a[6] = a[5], a[5] = a[4], a[4] = a[3] ^ t, a[3] = a[2] ^ t, a[2] = a[1], a[1] = a[0] ^ t, a[0] = t;
}

void LuffaSubCrumb(uint32_t& a0, uint32_t& a1, uint32_t& a2, uint32_t& a3)
{
    uint32_t t = a0;
    a0 |= a1, a2 ^= a3, a1 = ~a1, a0 ^= a3, a3 &= t, a1 ^= a3, a3 ^= a2, a2 &= a0, a0 = ~a0, a2 ^= a1;
    a1 |= a3, t ^= a1, a3 ^= a2, a2 &= a1, a1 ^= a0, a0 = t;
}

void LuffaMixWord(uint32_t& u, uint32_t& v)
{
    v ^= u, u = Rotl(u, 2) ^ v, v = Rotl(v, 14) ^ u, u = Rotl(u, 10) ^ v, v = Rotl(v, 1);
}

void LuffaPermute(uint32_t* x, int lane)
{
    uint32_t x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
    uint32_t x4 = Rotl(x[4], lane), x5 = Rotl(x[5], lane), x6 = Rotl(x[6], lane), x7 = Rotl(x[7], lane);
    for (int r = 0; r < 8; ++r) {
        LuffaSubCrumb(x0, x1, x2, x3);
        LuffaSubCrumb(x5, x6, x7, x4);
        LuffaMixWord(x0, x4);
        LuffaMixWord(x1, x5);
        LuffaMixWord(x2, x6);
        LuffaMixWord(x3, x7);
        x0 ^= kLuffaRC[lane][r][0];
        x4 ^= kLuffaRC[lane][r][1];
    }
    x[0] = x0, x[1] = x1, x[2] = x2, x[3] = x3, x[4] = x4, x[5] = x5, x[6] = x6, x[7] = x7;
}

void LuffaRound(uint32_t v[5][8], const unsigned char* block)
{
    uint32_t m[8], t[8], b[8], nb[8];
    for (int i = 0; i < 8; ++i) m[i] = Be32(block + 4 * i);
    for (int i = 0; i < 8; ++i) t[i] = v[0][i] ^ v[1][i] ^ v[2][i] ^ v[3][i] ^ v[4][i];
    LuffaDouble(t);
    for (int j = 0; j < 5; ++j) for (int i = 0; i < 8; ++i) v[j][i] ^= t[i];
    std::memcpy(b, v[0], sizeof(b));
    LuffaDouble(b);
    for (int i = 0; i < 8; ++i) b[i] ^= v[1][i];
    for (int j = 1; j < 4; ++j) {
        LuffaDouble(v[j]);
        for (int i = 0; i < 8; ++i) v[j][i] ^= v[j + 1][i];
    }
    LuffaDouble(v[4]);
    for (int i = 0; i < 8; ++i) v[4][i] ^= v[0][i];
    std::memcpy(nb, b, sizeof(nb));
    LuffaDouble(nb);
    for (int i = 0; i < 8; ++i) nb[i] ^= v[4][i];
    for (int j = 4; j > 1; --j) {
        LuffaDouble(v[j]);
        for (int i = 0; i < 8; ++i) v[j][i] ^= v[j - 1][i];
    }
    LuffaDouble(v[1]);
    for (int i = 0; i < 8; ++i) v[1][i] ^= b[i];
    std::memcpy(v[0], nb, sizeof(nb));
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 8; ++i) v[j][i] ^= m[i];
        LuffaDouble(m);
    }
    for (int j = 0; j < 5; ++j) LuffaPermute(v[j], j);
}

void Luffa512(const unsigned char* in, size_t len, unsigned char* out)
{
    uint32_t v[5][8];
    std::memcpy(v, kLuffaIV, sizeof(v));
    for (; len >= 32; in += 32, len -= 32) LuffaRound(v, in);
    unsigned char last[32] = {};
    std::memcpy(last, in, len);
    last[len] = 0x80;
    LuffaRound(v, last);
    static const unsigned char zero[32] = {};
    for (int half = 0; half < 2; ++half) {
        LuffaRound(v, zero);
        for (int i = 0; i < 8; ++i) PutBe32(out + 32 * half + 4 * i, v[0][i] ^ v[1][i] ^ v[2][i] ^ v[3][i] ^ v[4][i]);
    }
}

// ---- CubeHash16/32-512: 32 words, 16 rounds per 32-byte block, 160 to start and to finish.
// The swaps of the round are folded into where each result is written: y[i ^ k] takes word i.
// The loops are unrolled, so that the words live in registers rather than memory.
void CubeRounds(uint32_t* state, int n)
{
    uint32_t x[32], y[16];
    std::memcpy(x, state, sizeof(x));
    for (int r = 0; r < n; ++r) {
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) x[i + 16] += x[i];
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) y[i ^ 8] = Rotl(x[i], 7);
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) x[i] = y[i] ^ x[i + 16];
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) y[i ^ 2] = x[i + 16];
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) x[i + 16] = y[i] + x[i];
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) y[i ^ 4] = Rotl(x[i], 11);
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) x[i] = y[i] ^ x[i + 16];
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) y[i ^ 1] = x[i + 16];
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) x[i + 16] = y[i];
    }
    std::memcpy(state, x, sizeof(x));
}

void CubeHash512(const unsigned char* in, size_t len, unsigned char* out)
{
    uint32_t x[32] = {64, 32, 16};
    CubeRounds(x, 160);
    for (; len >= 32; in += 32, len -= 32) {
        for (int i = 0; i < 8; ++i) x[i] ^= Le32(in + 4 * i);
        CubeRounds(x, 16);
    }
    unsigned char last[32] = {};
    std::memcpy(last, in, len);
    last[len] = 0x80;
    for (int i = 0; i < 8; ++i) x[i] ^= Le32(last + 4 * i);
    CubeRounds(x, 16);
    x[31] ^= 1;
    CubeRounds(x, 160);
    for (int i = 0; i < 16; ++i) PutLe32(out + 4 * i, x[i]);
}

// ---- SIMD-512: a 256-point transform modulo 257 expands each 128-byte block into the message
// words of 32 steps on four registers of eight 32-bit lanes, then four feed-forward steps.
int Mod257(int x)
{
    x %= 257;
    return x < 0 ? x + 257 : x;
}

struct SimdTables {
    int pow41[256]; // powers of the transform's root
    int offset[2][256];
    uint8_t reversed[256];
    SimdTables()
    {
        int p = 1, a = 1, b = 1;
        for (int i = 0; i < 256; ++i) {
            pow41[i] = p;
            offset[0][i] = a;
            offset[1][i] = (a + b) % 257;
            p = p * 41 % 257;
            a = a * 163 % 257;
            b = b * 40 % 257;
            int r = 0;
            for (int k = 0; k < 8; ++k) r |= ((i >> k) & 1) << (7 - k);
            reversed[i] = uint8_t(r);
        }
    }
};
const SimdTables kSimd;

// Partial reduction modulo 257 (256 = -1): keeps the residue, shrinks the value by about 8 bits.
int Reduce(int x) { return (x & 255) - (x >> 8); }

// y(i) = sum over j of x(j) * 41^(ij) modulo 257, by an iterative radix-2 transform; every product
// is partly reduced, so the values stay far inside 32 bits until the final reduction.
void SimdTransform(const unsigned char* block, int* y)
{
    int a[256];
    for (int i = 0; i < 256; ++i) {
        const int r = kSimd.reversed[i];
        a[i] = r < 128 ? block[r] : 0;
    }
    for (int len = 2; len <= 256; len <<= 1) {
        const int half = len / 2, step = 256 / len;
        for (int i = 0; i < 256; i += len) {
            for (int k = 0; k < half; ++k) {
                const int u = a[i + k], v = Reduce(Reduce(a[i + k + half]) * kSimd.pow41[k * step]);
                a[i + k] = u + v;
                a[i + k + half] = u - v;
            }
        }
    }
    for (int i = 0; i < 256; ++i) y[i] = a[i];
}

const int kGroupOrder[32] = {4, 6, 0, 2, 7, 5, 3, 1, 15, 11, 12, 8, 9, 13, 10, 14,
                             17, 18, 23, 20, 22, 21, 16, 19, 30, 24, 25, 31, 27, 29, 28, 26};
const int kRot[4][4] = {{3, 23, 17, 27}, {28, 19, 22, 7}, {29, 9, 15, 5}, {4, 13, 10, 25}};
const int kFinalRot[4][2] = {{4, 13}, {13, 10}, {10, 25}, {25, 4}};
const int kPerm[7] = {1, 6, 2, 3, 5, 7, 4};

uint32_t Half(int y, int mul) { return uint16_t(int16_t(y * mul)); }

void SimdCompress(uint32_t* h, const unsigned char* block, int final)
{
    int y[256];
    SimdTransform(block, y);
    for (int i = 0; i < 256; ++i) {
        int v = Mod257(y[i] + kSimd.offset[final][i]);
        y[i] = v > 128 ? v - 257 : v;
    }
    uint32_t w[36][8];
    for (int t = 0; t < 32; ++t) {
        for (int j = 0; j < 8; ++j) {
            if (t < 16) {
                const int base = 16 * kGroupOrder[t];
                w[t][j] = Half(y[base + 2 * j], 185) | Half(y[base + 2 * j + 1], 185) << 16;
            } else {
                const int base = 16 * (kGroupOrder[t] - (t < 24 ? 16 : 24)) + 2 * j + (t < 24 ? 0 : 1);
                w[t][j] = Half(y[base], 233) | Half(y[base + 128], 233) << 16;
            }
        }
    }
    uint32_t a[8], b[8], c[8], d[8];
    for (int j = 0; j < 8; ++j) {
        for (int r = 0; r < 4; ++r) w[32 + r][j] = h[8 * r + j];
        a[j] = h[j] ^ Le32(block + 4 * j);
        b[j] = h[8 + j] ^ Le32(block + 32 + 4 * j);
        c[j] = h[16 + j] ^ Le32(block + 64 + 4 * j);
        d[j] = h[24 + j] ^ Le32(block + 96 + 4 * j);
    }
    for (int t = 0; t < 36; ++t) {
        const int perm = kPerm[t % 7];
        int r, s;
        bool maj;
        if (t < 32) {
            const int i = t % 8;
            r = kRot[t / 8][i % 4], s = kRot[t / 8][(i + 1) % 4], maj = i >= 4;
        } else {
            r = kFinalRot[t - 32][0], s = kFinalRot[t - 32][1], maj = false;
        }
        uint32_t rot[8], na[8];
        for (int j = 0; j < 8; ++j) rot[j] = Rotl(a[j], r);
        for (int j = 0; j < 8; ++j) {
            const uint32_t f = maj ? ((a[j] & b[j]) | (c[j] & (a[j] | b[j]))) : (((b[j] ^ c[j]) & a[j]) ^ c[j]);
            na[j] = Rotl(d[j] + w[t][j] + f, s) + rot[j ^ perm];
        }
        std::memcpy(d, c, sizeof(d));
        std::memcpy(c, b, sizeof(c));
        std::memcpy(b, rot, sizeof(b));
        std::memcpy(a, na, sizeof(a));
    }
    for (int j = 0; j < 8; ++j) h[j] = a[j], h[8 + j] = b[j], h[16 + j] = c[j], h[24 + j] = d[j];
}

void Simd512(const unsigned char* in, size_t len, unsigned char* out)
{
    uint32_t h[32];
    std::memcpy(h, kSimdIV, sizeof(h));
    const uint64_t bits = uint64_t(len) * 8;
    for (; len >= 128; in += 128, len -= 128) SimdCompress(h, in, 0);
    if (len) {
        unsigned char last[128] = {};
        std::memcpy(last, in, len);
        SimdCompress(h, last, 0);
    }
    unsigned char lenblock[128] = {};
    for (int i = 0; i < 8; ++i) lenblock[i] = uint8_t(bits >> (8 * i));
    SimdCompress(h, lenblock, 1);
    for (int i = 0; i < 16; ++i) PutLe32(out + 4 * i, h[i]);
}

// ---- SHAvite-3-512 and ECHO-512, table-driven: the usual software form of AES-based hashes, with
// the four round tables built at start from the S-box (itself made from the inverse in GF(2^8)
// and the affine map), so nothing here comes from the node's code.
struct RefAesTables {
    uint32_t t[4][256];
    RefAesTables()
    {
        uint8_t sbox[256];
        uint8_t p = 1, q = 1;
        do {
            // p walks the powers of 3, q those of its inverse.
            p = uint8_t(p ^ (p << 1) ^ (p & 0x80 ? 0x1b : 0));
            q ^= uint8_t(q << 1);
            q ^= uint8_t(q << 2);
            q ^= uint8_t(q << 4);
            if (q & 0x80) q ^= 0x09;
            const uint8_t x = uint8_t(q ^ (q << 1 | q >> 7) ^ (q << 2 | q >> 6) ^ (q << 3 | q >> 5) ^ (q << 4 | q >> 4));
            sbox[p] = x ^ 0x63;
        } while (p != 1);
        sbox[0] = 0x63;
        for (int i = 0; i < 256; ++i) {
            const uint32_t s = sbox[i];
            const uint32_t s2 = ((s << 1) ^ (s & 0x80 ? 0x1b : 0)) & 0xff;
            // Little-endian columns: row 0 in the low byte.
            const uint32_t col = s2 | s << 8 | s << 16 | (s2 ^ s) << 24;
            for (int k = 0; k < 4; ++k) t[k][i] = Rotl(col, 8 * k);
        }
    }
};
const RefAesTables kRefAes;

// One AES round (SubBytes, ShiftRows, MixColumns) on four little-endian column words, then the key.
inline void RefAesRound(uint32_t* x, const uint32_t* key)
{
    const uint32_t(&t)[4][256] = kRefAes.t;
    const uint32_t y0 = t[0][x[0] & 0xff] ^ t[1][(x[1] >> 8) & 0xff] ^ t[2][(x[2] >> 16) & 0xff] ^ t[3][x[3] >> 24];
    const uint32_t y1 = t[0][x[1] & 0xff] ^ t[1][(x[2] >> 8) & 0xff] ^ t[2][(x[3] >> 16) & 0xff] ^ t[3][x[0] >> 24];
    const uint32_t y2 = t[0][x[2] & 0xff] ^ t[1][(x[3] >> 8) & 0xff] ^ t[2][(x[0] >> 16) & 0xff] ^ t[3][x[1] >> 24];
    const uint32_t y3 = t[0][x[3] & 0xff] ^ t[1][(x[0] >> 8) & 0xff] ^ t[2][(x[1] >> 16) & 0xff] ^ t[3][x[2] >> 24];
    x[0] = y0 ^ key[0];
    x[1] = y1 ^ key[1];
    x[2] = y2 ^ key[2];
    x[3] = y3 ^ key[3];
}

constexpr uint32_t kZeroKey[4] = {0, 0, 0, 0};

// SHAvite-3-512 with the all-zero salt. The compression is a 14-round Feistel network over four
// 128-bit words (L, A, B, R): L ^= F(A), B ^= F(R), then the words turn one place, (R, L, A, B);
// F is four keyless AES rounds, each after a 128-bit subkey. The 448 key words start with the
// message's 32; odd rounds' words come from an AES round of the words 32 back turned by one word,
// plus the 4 words before; even rounds' from the words 32 back plus the words 7 back. The
// counter goes into four fixed places, one of its words inverted each time.
void ShaviteCompress(uint32_t* h, const unsigned char* block, const uint32_t* cnt)
{
    uint32_t rk[448];
    for (int i = 0; i < 32; ++i) rk[i] = Le32(block + 4 * i);
    for (int round = 1; round < 14; ++round) {
        uint32_t* k = rk + 32 * round;
        if (round % 2 == 1) {
            for (int j = 0; j < 32; j += 4) {
                uint32_t t[4] = {k[j - 31], k[j - 30], k[j - 29], k[j - 32]};
                RefAesRound(t, kZeroKey);
                for (int m = 0; m < 4; ++m) k[j + m] = t[m] ^ k[j + m - 4];
                const int at = 32 * round + j;
                if (at == 32) k[j] ^= cnt[0], k[j + 1] ^= cnt[1], k[j + 2] ^= cnt[2], k[j + 3] ^= ~cnt[3];
                if (at == 164) k[j] ^= cnt[3], k[j + 1] ^= cnt[2], k[j + 2] ^= cnt[1], k[j + 3] ^= ~cnt[0];
                if (at == 316) k[j] ^= cnt[2], k[j + 1] ^= cnt[3], k[j + 2] ^= cnt[0], k[j + 3] ^= ~cnt[1];
                if (at == 440) k[j] ^= cnt[1], k[j + 1] ^= cnt[0], k[j + 2] ^= cnt[3], k[j + 3] ^= ~cnt[2];
            }
        } else {
            for (int j = 0; j < 32; ++j) k[j] = k[j - 32] ^ k[j - 7];
        }
    }
    uint32_t w[4][4];
    for (int i = 0; i < 4; ++i) for (int m = 0; m < 4; ++m) w[i][m] = h[4 * i + m];
    int l = 0; // w[l], w[l+1], w[l+2], w[l+3] (mod 4) play L, A, B, R
    for (int round = 0; round < 14; ++round) {
        const uint32_t* k = rk + 32 * round;
        uint32_t* L = w[l];
        uint32_t* A = w[(l + 1) & 3];
        uint32_t* B = w[(l + 2) & 3];
        uint32_t* R = w[(l + 3) & 3];
        uint32_t x[4], y[4];
        for (int m = 0; m < 4; ++m) x[m] = A[m] ^ k[m], y[m] = R[m] ^ k[16 + m];
        for (int s = 1; s <= 4; ++s) {
            RefAesRound(x, s < 4 ? k + 4 * s : kZeroKey);
            RefAesRound(y, s < 4 ? k + 16 + 4 * s : kZeroKey);
        }
        for (int m = 0; m < 4; ++m) L[m] ^= x[m], B[m] ^= y[m];
        l = (l + 3) & 3; // R becomes L
    }
    for (int i = 0; i < 4; ++i) for (int m = 0; m < 4; ++m) h[4 * i + m] ^= w[(l + i) & 3][m];
}

void Shavite512(const unsigned char* in, size_t len, unsigned char* out)
{
    // The start value the algorithm's description lists for 512-bit digests.
    static const uint32_t iv[16] = {0x72fccdd8, 0x79ca4727, 0x128a077b, 0x40d55aec, 0xd1901a06, 0x430ae307,
                                    0xb29f5cd1, 0xdf07fbfc, 0x8e45d73d, 0x681ab538, 0xbde86578, 0xdd577e47,
                                    0xe275eade, 0x502d9fcd, 0xb9357178, 0x022a4b9a};
    uint32_t h[16];
    std::memcpy(h, iv, sizeof(h));
    uint64_t bits = 0;
    for (; len >= 128; len -= 128, in += 128) {
        bits += 1024;
        const uint32_t cnt[4] = {uint32_t(bits), uint32_t(bits >> 32), 0, 0};
        ShaviteCompress(h, in, cnt);
    }
    const uint64_t total = bits + 8 * uint64_t(len);
    unsigned char pad[256] = {};
    std::memcpy(pad, in, len);
    pad[len] = 0x80;
    const size_t padLen = len <= 109 ? 128 : 256;
    for (int i = 0; i < 8; ++i) pad[padLen - 18 + i] = uint8_t(total >> (8 * i));
    pad[padLen - 2] = 512 & 0xff;
    pad[padLen - 1] = 512 >> 8;
    for (size_t b = 0; b < padLen; b += 128) {
        // A block that holds no message bits counts zero.
        const uint64_t c = b == 0 && len > 0 ? total : 0;
        const uint32_t cnt[4] = {uint32_t(c), uint32_t(c >> 32), 0, 0};
        ShaviteCompress(h, pad + b, cnt);
    }
    for (int i = 0; i < 16; ++i) PutLe32(out + 4 * i, h[i]);
}

// ECHO-512: sixteen 128-bit words, the chaining value in the first eight and the message in the
// last eight, in a 4x4 matrix by columns. A round applies two AES rounds to each word (the first
// keyed with a 128-bit counter that starts at the block's bit count and steps once per word, the
// second with the zero salt), turns row r of the matrix r places left and mixes each column of
// words bytewise with AES's MixColumns. Ten rounds; the new chaining value is the old one, the
// message and both halves of the state added together.
inline uint32_t Xtime4(uint32_t x) { return ((x & 0x7f7f7f7f) << 1) ^ (((x >> 7) & 0x01010101) * 0x1b); }

void EchoCompress(uint32_t v[8][4], const unsigned char* block, uint64_t bits)
{
    uint32_t w[16][4];
    for (int i = 0; i < 8; ++i) for (int m = 0; m < 4; ++m) w[i][m] = v[i][m];
    for (int i = 0; i < 8; ++i) for (int m = 0; m < 4; ++m) w[8 + i][m] = Le32(block + 16 * i + 4 * m);
    uint32_t key[4] = {uint32_t(bits), uint32_t(bits >> 32), 0, 0};
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 16; ++i) {
            RefAesRound(w[i], key);
            RefAesRound(w[i], kZeroKey);
            for (int m = 0; m < 4 && ++key[m] == 0; ++m) {
            }
        }
        uint32_t t[16][4];
        for (int c = 0; c < 4; ++c) for (int r = 0; r < 4; ++r) std::memcpy(t[4 * c + r], w[4 * ((c + r) & 3) + r], 16);
        for (int c = 0; c < 4; ++c) {
            for (int m = 0; m < 4; ++m) {
                const uint32_t a = t[4 * c][m], b = t[4 * c + 1][m], d = t[4 * c + 2][m], e = t[4 * c + 3][m];
                const uint32_t ab = a ^ b, bd = b ^ d, de = d ^ e, ea = e ^ a;
                w[4 * c][m] = Xtime4(ab) ^ b ^ de;
                w[4 * c + 1][m] = Xtime4(bd) ^ d ^ ea;
                w[4 * c + 2][m] = Xtime4(de) ^ e ^ ab;
                w[4 * c + 3][m] = Xtime4(ea) ^ a ^ bd;
            }
        }
    }
    for (int i = 0; i < 8; ++i)
        for (int m = 0; m < 4; ++m) v[i][m] ^= Le32(block + 16 * i + 4 * m) ^ w[i][m] ^ w[8 + i][m];
}

void Echo512(const unsigned char* in, size_t len, unsigned char* out)
{
    uint32_t v[8][4];
    for (auto& word : v) word[0] = 512, word[1] = word[2] = word[3] = 0;
    uint64_t bits = 0;
    for (; len >= 128; len -= 128, in += 128) {
        bits += 1024;
        EchoCompress(v, in, bits);
    }
    const uint64_t total = bits + 8 * uint64_t(len);
    unsigned char pad[256] = {};
    std::memcpy(pad, in, len);
    pad[len] = 0x80;
    const size_t padLen = len <= 109 ? 128 : 256;
    pad[padLen - 18] = 512 & 0xff;
    pad[padLen - 17] = 512 >> 8;
    for (int i = 0; i < 8; ++i) pad[padLen - 16 + i] = uint8_t(total >> (8 * i));
    for (size_t b = 0; b < padLen; b += 128) EchoCompress(v, pad + b, b == 0 && len > 0 ? total : 0);
    for (int i = 0; i < 4; ++i) for (int m = 0; m < 4; ++m) PutLe32(out + 16 * i + 4 * m, v[i][m]);
}

// ---- The stages taken from the node's scalar code.
template <typename Ctx, void (*I)(Ctx&), void (*U)(Ctx&, const void*, size_t), void (*F)(Ctx&, void*)>
void Tree(const unsigned char* in, size_t len, unsigned char* out)
{
    Ctx c;
    I(c);
    U(c, in, len);
    F(c, out);
}

// JH-512 on its 64-bit-word compression: the initial state is F8 of (512 as the first two state
// bytes, big-endian) with a zero block; the message is padded to whole blocks with 0x80, zeros and
// the 128-bit big-endian bit length, and the result is the last 64 state bytes.
void Jh512(const unsigned char* in, size_t len, unsigned char* out)
{
    static const std::vector<uint64_t> iv = [] {
        std::vector<uint64_t> s(16, 0);
        s[0] = 0x0002; // bytes 0x02 0x00
        const unsigned char zero[64] = {};
        JhCompressPortable(s.data(), zero, 1);
        return s;
    }();
    uint64_t s[16];
    std::memcpy(s, iv.data(), sizeof(s));
    const uint64_t bits = uint64_t(len) * 8;
    const size_t whole = len / 64;
    JhCompressPortable(s, in, whole);
    in += 64 * whole;
    len -= 64 * whole;
    unsigned char pad[128] = {};
    std::memcpy(pad, in, len);
    pad[len] = 0x80;
    const size_t padLen = len == 0 ? 64 : 128;
    for (int i = 0; i < 8; ++i) pad[padLen - 1 - i] = uint8_t(bits >> (8 * i));
    JhCompressPortable(s, pad, padLen / 64);
    for (int i = 0; i < 8; ++i) for (int k = 0; k < 8; ++k) out[8 * i + k] = uint8_t(s[8 + i] >> (8 * k));
}

struct Stage {
    const char* name;
    void (*run)(const unsigned char*, size_t, unsigned char*);
};

const Stage kStages[11] = {
    {"blake", Tree<Blake512Context, Blake512Init, Blake512Update, Blake512Finish>},
    {"bmw", Tree<Bmw512Context, Bmw512Init, Bmw512Update, Bmw512Finish>},
    {"groestl", Tree<Groestl512Context, Groestl512Init, Groestl512Update, Groestl512Finish>},
    {"skein", Tree<Skein512Context, Skein512Init, Skein512Update, Skein512Finish>},
    {"jh", Jh512},
    {"keccak", Tree<KeccakContext, Keccak512Init, Keccak512Update, Keccak512Finish>},
    {"luffa", Luffa512},
    {"cubehash", CubeHash512},
    {"shavite", Shavite512},
    {"simd", Simd512},
    {"echo", Echo512},
};

// The chain's result as block hashes are shown: the first 32 bytes of the ECHO output, reversed.
std::string Chain(const unsigned char* in, size_t len, unsigned char* out32)
{
    unsigned char a[64], b[64];
    kStages[0].run(in, len, a);
    for (int s = 1; s < 11; ++s) {
        kStages[s].run(a, 64, b);
        std::memcpy(a, b, 64);
    }
    std::memcpy(out32, a, 32);
    char hex[65];
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", a[31 - i]);
    return hex;
}

std::string Hex(const unsigned char* p, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) std::snprintf(b, sizeof(b), "%02x", p[i]), s += b;
    return s;
}

int CheckVectors(const char* path)
{
    std::ifstream f(path);
    if (!f) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return -1;
    }
    int checked = 0, bad = 0;
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        std::string alg, input, hex;
        is >> alg >> input >> hex;
        std::vector<unsigned char> m;
        if (input == "abc") {
            m = {'a', 'b', 'c'};
        } else if (input.compare(0, 7, "pattern") == 0) {
            const size_t n = std::stoul(input.substr(7));
            for (size_t i = 0; i < n; ++i) m.push_back(uint8_t(7 * i + 3));
        } else {
            continue;
        }
        std::string got;
        unsigned char out[64];
        if (alg == "x11") {
            got = Chain(m.data(), m.size(), out);
        } else {
            const Stage* st = nullptr;
            for (const Stage& s : kStages) if (alg == s.name) st = &s;
            if (!st) continue;
            st->run(m.data(), m.size(), out);
            got = Hex(out, 64);
        }
        ++checked;
        if (got != hex) {
            ++bad;
            std::fprintf(stderr, "mismatch: %s %s\n", alg.c_str(), input.c_str());
        }
    }
    std::fprintf(stderr, "reference: %d vectors checked, %d mismatches\n", checked, bad);
    return checked > 0 && bad == 0 ? checked : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <x11-vectors.txt> [rounds]\n", argv[0]);
        return 2;
    }
    x11::SelectAesPath(x11::AesPath::Portable);
    GroestlSelectImpl(GroestlImpl::PORTABLE);
    if (CheckVectors(argv[1]) < 0) return 1;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 1;
    static unsigned char header[80];
    for (int i = 0; i < 80; ++i) header[i] = uint8_t(7 * i + 3);
    for (int r = 0; r < rounds; ++r) {
        unsigned char out[32];
        const auto t0 = std::chrono::steady_clock::now();
        constexpr int kHeaders = 4000;
        for (int i = 0; i < kHeaders; ++i) {
            std::memcpy(header + 76, &i, 4);
            Chain(header, 80, out);
            header[0] ^= out[0];
        }
        std::printf("reference_x11_ns %.1f\n",
                    std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / kHeaders);
        unsigned char buf[80];
        std::memcpy(buf, header, 80);
        for (int s = 0; s < 11; ++s) {
            const auto s0 = std::chrono::steady_clock::now();
            constexpr int kCalls = 4000;
            unsigned char o[64];
            for (int i = 0; i < kCalls; ++i) {
                kStages[s].run(buf, s == 0 ? 80 : 64, o);
                std::memcpy(buf, o, 64);
            }
            std::printf("reference_%s_ns %.1f\n", kStages[s].name,
                        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - s0).count() / kCalls);
        }
        std::fflush(stdout);
    }
    return 0;
}
