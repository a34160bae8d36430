/*
 * Computes MurmurHash3 over a byte vector, in four-byte little-endian blocks followed by a tail
 * and a final mix, and derives BIP32 child hashes with HMAC-SHA512.
 */
#include <primitives/hash.h>

#include <crypto/common.h>
#include <crypto/hmac_sha512.h>

namespace {

inline uint32_t MixK(uint32_t k)
{
    k *= 0xcc9e2d51;
    k = RotL32(k, 15);
    return k * 0x1b873593;
}

} // namespace

uint32_t MurmurHash3(uint32_t seed, const std::vector<unsigned char>& data)
{
    uint32_t h = seed;
    const size_t n = data.size();
    const unsigned char* p = data.data();
    const size_t whole = n / 4;
    for (size_t i = 0; i < whole; ++i, p += 4) {
        h ^= MixK(ReadLE32(p));
        h = RotL32(h, 13);
        h = h * 5 + 0xe6546b64;
    }
    uint32_t k = 0;
    // The leftover bytes form one little-endian word: with 7 bytes, one block is done and p[0] to
    // p[2] fill the low 24 bits.
    switch (n & 3) {
    case 3: k ^= uint32_t(p[2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(p[1]) << 8; [[fallthrough]];
    case 1:
        k ^= p[0];
        h ^= MixK(k);
    }
    // The length separates inputs that differ only in zero tail bytes, since MixK(0) is 0 and
    // leaves h unchanged.
    h ^= static_cast<uint32_t>(n);
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

void Bip32ChildHash(const unsigned char chainCode[32], uint32_t index, unsigned char header,
                    const unsigned char data[32], unsigned char output[64])
{
    unsigned char num[4];
    WriteBE32(num, index);
    CHmacSha512Hasher(chainCode, 32).Update(&header, 1).Update(data, 32).Update(num, 4).Finish(output);
}
