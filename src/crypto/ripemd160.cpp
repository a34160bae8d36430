/*
 * Computes RIPEMD-160 over a stream fed in pieces. Update passes its bytes to FeedBlocks with the
 * partial-block buffer and the running count, and a lambda sends each whole 64-byte block to
 * Compress, which folds it into the five-word state. Finish pushes the padding and the bit length
 * through that same Update, then writes the state out. This leaves state and count changed, so
 * Restart must come before the next message.
 */
#include <crypto/ripemd160.h>

#include <crypto/common.h>
#include <crypto/hasher_feed.h>

#include <cstring>

namespace {

constexpr uint32_t IV[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

// Only the first byte is given; the language zeroes the rest. 64 bytes is also the longest run
// Finish asks for.
constexpr unsigned char PAD[64] = {0x80};

// Message word order and rotation amounts of the two lines, step by step.
constexpr uint8_t R_LEFT[80] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8,
    3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12,
    1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2,
    4, 0, 5, 9, 7, 12, 2, 10, 14, 1, 3, 8, 11, 6, 15, 13};
constexpr uint8_t R_RIGHT[80] = {
    5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12,
    6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2,
    15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13,
    8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14,
    12, 15, 10, 4, 1, 5, 8, 7, 6, 2, 13, 14, 0, 3, 9, 11};
constexpr uint8_t S_LEFT[80] = {
    11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8,
    7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12,
    11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5,
    11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12,
    9, 15, 5, 11, 6, 8, 13, 12, 5, 12, 13, 14, 11, 8, 5, 6};
constexpr uint8_t S_RIGHT[80] = {
    8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6,
    9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11,
    9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5,
    15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8,
    8, 5, 12, 9, 12, 5, 14, 6, 8, 13, 6, 5, 15, 13, 11, 11};
constexpr uint32_t K_LEFT[5] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xa953fd4e};
constexpr uint32_t K_RIGHT[5] = {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x7a6d76e9, 0x00000000};

// The five boolean functions; round j of the left line uses F(j), the right line F(4 - j).
inline uint32_t F(int round, uint32_t x, uint32_t y, uint32_t z)
{
    switch (round) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    case 3: return (x & z) | (y & ~z);
    default: return x ^ (y | ~z);
    }
}

} // namespace

CRipemd160Hasher::CRipemd160Hasher() : m_bytes(0)
{
    std::memcpy(m_state, IV, sizeof(m_state));
}

CRipemd160Hasher& CRipemd160Hasher::Restart()
{
    std::memcpy(m_state, IV, sizeof(m_state));
    m_bytes = 0;
    return *this;
}

void CRipemd160Hasher::Compress(const unsigned char* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = ReadLE32(block + 4 * i);

    uint32_t al = m_state[0], bl = m_state[1], cl = m_state[2], dl = m_state[3], el = m_state[4];
    // Both lines start from the same state and read the same sixteen words; they do not mix until
    // the sums after the loops.
    uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
    // The round index depends only on the step, so the switch in F folds away once the
    // loops are unrolled; nothing branches on the data.
    for (int round = 0; round < 5; ++round) {
        for (int j = 16 * round; j < 16 * round + 16; ++j) {
            uint32_t t = RotL32(al + F(round, bl, cl, dl) + x[R_LEFT[j]] + K_LEFT[round], S_LEFT[j]) + el;
            // t already holds the new word, and each variable below is read before it is
            // overwritten, so these moves cannot be reordered.
            al = el;
            el = dl;
            dl = RotL32(cl, 10);
            cl = bl;
            bl = t;
            t = RotL32(ar + F(4 - round, br, cr, dr) + x[R_RIGHT[j]] + K_RIGHT[round], S_RIGHT[j]) + er;
            ar = er;
            er = dr;
            dr = RotL32(cr, 10);
            cr = br;
            br = t;
        }
    }
    // Each new word adds an old word, a left one and a right one, shifted by one place. t holds
    // the new word 0 because the old one is still needed for word 4.
    const uint32_t t = m_state[1] + cl + dr;
    m_state[1] = m_state[2] + dl + er;
    m_state[2] = m_state[3] + el + ar;
    m_state[3] = m_state[4] + al + br;
    m_state[4] = m_state[0] + bl + cr;
    m_state[0] = t;
}

CRipemd160Hasher& CRipemd160Hasher::Update(const unsigned char* data, size_t len)
{
    FeedBlocks<BLOCK_SIZE>(m_buf, m_bytes, data, len, [this](const unsigned char* p, size_t n) {
        for (; n > 0; --n, p += BLOCK_SIZE) Compress(p);
    });
    return *this;
}

void CRipemd160Hasher::Finish(unsigned char hash[OUTPUT_SIZE])
{
    unsigned char length[8];
    // The length must be taken before padding, since Update advances m_bytes.
    WriteLE64(length, m_bytes << 3);
    // Pads to 56 bytes modulo 64, leaving room for the length. After 3 bytes this feeds 1 + 116 %
    // 64 = 53; after 55 it feeds 1; after 56 it feeds 64 and spills into another block.
    Update(PAD, 1 + ((119 - (m_bytes % 64)) % 64));
    Update(length, 8);
    for (int i = 0; i < 5; ++i) WriteLE32(hash + 4 * i, m_state[i]);
}
