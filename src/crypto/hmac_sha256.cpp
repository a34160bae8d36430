#include <crypto/hmac_sha256.h>

#include <cstring>

CHmacSha256Hasher::CHmacSha256Hasher(const unsigned char* key, size_t keylen)
{
    constexpr size_t B = CSha256Hasher::BLOCK_SIZE;
    unsigned char block[B] = {0};
    if (keylen > B) {
        CSha256Hasher().Update(key, keylen).Finish(block);
    } else if (keylen > 0) {
        std::memcpy(block, key, keylen);
    }
    for (unsigned char& c : block) c ^= 0x5c;
    m_outer.Update(block, B);
    // XOR with 0x6a (0x5c ^ 0x36) turns the outer pad into the inner pad.
    for (unsigned char& c : block) c ^= 0x5c ^ 0x36;
    m_inner.Update(block, B);
    // The padded key is secret; the compiler may not drop this clearing as a dead store.
    explicit_bzero(block, sizeof(block));
}

void CHmacSha256Hasher::Finish(unsigned char hash[OUTPUT_SIZE])
{
    unsigned char inner[OUTPUT_SIZE];
    m_inner.Finish(inner);
    m_outer.Update(inner, OUTPUT_SIZE).Finish(hash);
}
