#ifndef VESK_CRYPTO_HMAC_SHA256_H
#define VESK_CRYPTO_HMAC_SHA256_H

#include <crypto/sha256.h>

#include <cstddef>

/** HMAC-SHA256 (RFC 2104). One object serves one message. */
class CHmacSha256Hasher
{
public:
    static constexpr size_t OUTPUT_SIZE = 32;

    /** Any key length, 0 included; keys longer than a block are hashed first. */
    CHmacSha256Hasher(const unsigned char* key, size_t keylen);
    CHmacSha256Hasher& Update(const unsigned char* data, size_t len)
    {
        m_inner.Update(data, len);
        return *this;
    }
    void Finish(unsigned char hash[OUTPUT_SIZE]);

private:
    CSha256Hasher m_outer;
    CSha256Hasher m_inner;
};

#endif // VESK_CRYPTO_HMAC_SHA256_H
