/*
 * Computes SHA-512 over data that arrives in pieces. Update passes bytes through the shared block
 * feeder, which uses m_buf and m_bytes and calls Compress on whole 128-byte blocks; Compress folds
 * a block into m_state. Finish sends the padding and the length through that same Update path and
 * then writes m_state out as the digest. Afterwards the state and the count include the padding,
 * so Restart must come before the next message.
 */
#include <crypto/sha512.h>

#include <crypto/common.h>
#include <crypto/hasher_feed.h>

#include <cstring>

namespace {

// Entry i belongs to round i, where Compress adds it to w[i].
constexpr uint64_t K[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL,
};

constexpr uint64_t IV[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

// Picks bit by bit: where x is 1 the result is z ^ y ^ z = y, and where x is 0 it is z.
inline uint64_t Ch(uint64_t x, uint64_t y, uint64_t z) { return z ^ (x & (y ^ z)); }
// Majority of the three bits. With x = 1, y = 0, z = 1, x & y is 0 but z & (x | y) is 1, so the
// result is 1.
inline uint64_t Maj(uint64_t x, uint64_t y, uint64_t z) { return (x & y) | (z & (x | y)); }
inline uint64_t BigSigma0(uint64_t x) { return RotR64(x, 28) ^ RotR64(x, 34) ^ RotR64(x, 39); }
inline uint64_t BigSigma1(uint64_t x) { return RotR64(x, 14) ^ RotR64(x, 18) ^ RotR64(x, 41); }
inline uint64_t SmallSigma0(uint64_t x) { return RotR64(x, 1) ^ RotR64(x, 8) ^ (x >> 7); }
inline uint64_t SmallSigma1(uint64_t x) { return RotR64(x, 19) ^ RotR64(x, 61) ^ (x >> 6); }

// Changes only d and h. The caller shifts the argument names by one place each round, which saves
// moving eight values.
inline void Round(uint64_t a, uint64_t b, uint64_t c, uint64_t& d, uint64_t e, uint64_t f, uint64_t g,
                  uint64_t& h, uint64_t wk)
{
    uint64_t t1 = h + BigSigma1(e) + Ch(e, f, g) + wk;
    uint64_t t2 = BigSigma0(a) + Maj(a, b, c);
    d += t1;
    h = t1 + t2;
}

// The padding table: one 0x80 byte then zeros, a whole block long.
constexpr unsigned char PAD[128] = {0x80};

} // namespace

CSha512Hasher::CSha512Hasher() : m_bytes(0)
{
    std::memcpy(m_state, IV, sizeof(m_state));
}

// Leaves m_buf alone, since with a zero byte count none of its contents belong to the new message.
CSha512Hasher& CSha512Hasher::Restart()
{
    std::memcpy(m_state, IV, sizeof(m_state));
    m_bytes = 0;
    return *this;
}

// Reads exactly 128 bytes and updates m_state only; counting and buffering are left to Update.
void CSha512Hasher::Compress(const unsigned char* block)
{
    uint64_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = ReadBE64(block + 8 * i);
    // Each word looks back as far as 16 places, so the first computed one is w[16], from w[14],
    // w[9], w[1] and w[0].
    for (int i = 16; i < 80; ++i) {
        w[i] = SmallSigma1(w[i - 2]) + w[i - 7] + SmallSigma0(w[i - 15]) + w[i - 16];
    }
    uint64_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    uint64_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
    // After eight rounds the names have turned full circle, so each pass starts with a to h in
    // their own variables.
    for (int i = 0; i < 80; i += 8) {
        Round(a, b, c, d, e, f, g, h, w[i + 0] + K[i + 0]);
        Round(h, a, b, c, d, e, f, g, w[i + 1] + K[i + 1]);
        Round(g, h, a, b, c, d, e, f, w[i + 2] + K[i + 2]);
        Round(f, g, h, a, b, c, d, e, w[i + 3] + K[i + 3]);
        Round(e, f, g, h, a, b, c, d, w[i + 4] + K[i + 4]);
        Round(d, e, f, g, h, a, b, c, w[i + 5] + K[i + 5]);
        Round(c, d, e, f, g, h, a, b, w[i + 6] + K[i + 6]);
        Round(b, c, d, e, f, g, h, a, w[i + 7] + K[i + 7]);
    }
    m_state[0] += a; m_state[1] += b; m_state[2] += c; m_state[3] += d;
    m_state[4] += e; m_state[5] += f; m_state[6] += g; m_state[7] += h;
}

CSha512Hasher& CSha512Hasher::Update(const unsigned char* data, size_t len)
{
    FeedBlocks<BLOCK_SIZE>(m_buf, m_bytes, data, len, [this](const unsigned char* p, size_t n) {
        for (; n > 0; --n, p += BLOCK_SIZE) Compress(p);
    });
    return *this;
}

void CSha512Hasher::Finish(unsigned char hash[OUTPUT_SIZE])
{
    // 128-bit big-endian bit count; the byte count is 64 bits, so the upper half is zero.
    unsigned char length[16] = {0};
    // The length has to be taken before the padding is fed, because feeding it raises m_bytes.
    WriteBE64(length + 8, m_bytes << 3);
    // Pads to 112 bytes modulo 128, leaving room for the 16 length bytes. With r bytes in the last
    // block: r = 0 gives 1 + 111 = 112, r = 111 gives 1, and r = 112 gives 128, which spills into
    // another block. The result never exceeds 128, the size of PAD.
    Update(PAD, 1 + ((239 - (m_bytes % 128)) % 128));
    // These 16 bytes complete the block, so the last Compress has run before the digest is read.
    Update(length, 16);
    for (int i = 0; i < 8; ++i) WriteBE64(hash + 8 * i, m_state[i]);
}
