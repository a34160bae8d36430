#ifndef VESK_CRYPTO_HMAC_H
#define VESK_CRYPTO_HMAC_H

#include <cstddef>
#include <cstring>

/** HMAC (RFC 2104) over a hasher with OUTPUT_SIZE, BLOCK_SIZE, Update and Finish. One object
 *  serves one message. */
template <typename Hasher>
class CHmacHasher
{
public:
    static constexpr size_t OUTPUT_SIZE = Hasher::OUTPUT_SIZE;

    /** Any key length, 0 included; keys longer than a block are hashed first. */
    CHmacHasher(const unsigned char* key, size_t keylen)
    {
        constexpr size_t B = Hasher::BLOCK_SIZE;
        static_assert(OUTPUT_SIZE <= B, "a hashed key must fit in one block");
        unsigned char block[B] = {0};
        if (keylen > B) {
            Hasher().Update(key, keylen).Finish(block);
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

    CHmacHasher& Update(const unsigned char* data, size_t len)
    {
        m_inner.Update(data, len);
        return *this;
    }

    void Finish(unsigned char hash[OUTPUT_SIZE])
    {
        unsigned char inner[OUTPUT_SIZE];
        m_inner.Finish(inner);
        m_outer.Update(inner, OUTPUT_SIZE).Finish(hash);
    }

private:
    Hasher m_outer;
    Hasher m_inner;
};

#endif // VESK_CRYPTO_HMAC_H
