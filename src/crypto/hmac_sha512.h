#ifndef VESK_CRYPTO_HMAC_SHA512_H
#define VESK_CRYPTO_HMAC_SHA512_H

#include <crypto/sha512.h>

#include <cstddef>

/** HMAC-SHA512 (RFC 2104). One object serves one message. */
class CHmacSha512Hasher
{
public:
    static constexpr size_t OUTPUT_SIZE = 64;

    /** Any key length, 0 included; keys longer than a block are hashed first. */
    CHmacSha512Hasher(const unsigned char* key, size_t keylen);
    CHmacSha512Hasher& Update(const unsigned char* data, size_t len)
    {
        m_inner.Update(data, len);
        return *this;
    }
    void Finish(unsigned char hash[OUTPUT_SIZE]);

private:
    CSha512Hasher m_outer;
    CSha512Hasher m_inner;
};

#endif // VESK_CRYPTO_HMAC_SHA512_H
