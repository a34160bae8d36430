/*
 * Computes SHA-1 incrementally, with big-endian words and length. Update sends whole blocks
 * through FeedBlocks to Compress, which updates the five-word state. Finish pads by calling
 * Update, so state and count need Restart before reuse.
 */
#include <crypto/sha1.h>

#include <crypto/common.h>
#include <crypto/hasher_feed.h>

#include <cstring>

namespace {

constexpr uint32_t IV[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

constexpr unsigned char PAD[64] = {0x80};

} // namespace

CSha1Hasher::CSha1Hasher() : m_bytes(0)
{
    std::memcpy(m_state, IV, sizeof(m_state));
}

CSha1Hasher& CSha1Hasher::Restart()
{
    std::memcpy(m_state, IV, sizeof(m_state));
    m_bytes = 0;
    return *this;
}

void CSha1Hasher::Compress(const unsigned char* block)
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = ReadBE32(block + 4 * i);
    // Reaches back up to sixteen words, so the block's own words must be loaded first.
    for (int i = 16; i < 80; ++i) w[i] = RotL32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    auto step = [&](uint32_t f, uint32_t k, uint32_t wi) {
        const uint32_t t = RotL32(a, 5) + f + e + k + wi;
        e = d;
        d = c;
        c = RotL32(b, 30);
        b = a;
        a = t;
    };
    // Takes c's bit where b is 1 and d's where it is 0.
    for (int i = 0; i < 20; ++i) step(d ^ (b & (c ^ d)), 0x5a827999, w[i]);
    for (int i = 20; i < 40; ++i) step(b ^ c ^ d, 0x6ed9eba1, w[i]);
    // Majority: a bit is set when at least two of b, c and d have it.
    for (int i = 40; i < 60; ++i) step((b & c) | (d & (b | c)), 0x8f1bbcdc, w[i]);
    for (int i = 60; i < 80; ++i) step(b ^ c ^ d, 0xca62c1d6, w[i]);

    m_state[0] += a; m_state[1] += b; m_state[2] += c; m_state[3] += d; m_state[4] += e;
}

CSha1Hasher& CSha1Hasher::Update(const unsigned char* data, size_t len)
{
    FeedBlocks<BLOCK_SIZE>(m_buf, m_bytes, data, len, [this](const unsigned char* p, size_t n) {
        for (; n > 0; --n, p += BLOCK_SIZE) Compress(p);
    });
    return *this;
}

void CSha1Hasher::Finish(unsigned char hash[OUTPUT_SIZE])
{
    unsigned char length[8];
    WriteBE64(length, m_bytes << 3);
    // After 60 bytes this feeds 1 + 59 = 60, so the length ends at byte 128.
    Update(PAD, 1 + ((119 - (m_bytes % 64)) % 64));
    Update(length, 8);
    for (int i = 0; i < 5; ++i) WriteBE32(hash + 4 * i, m_state[i]);
}
