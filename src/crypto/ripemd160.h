#ifndef VESK_CRYPTO_RIPEMD160_H
#define VESK_CRYPTO_RIPEMD160_H

#include <cstddef>
#include <cstdint>

/** Incremental RIPEMD-160, as its designers published it. */
class CRipemd160Hasher
{
public:
    static constexpr size_t OUTPUT_SIZE = 20;
    static constexpr size_t BLOCK_SIZE = 64;

    CRipemd160Hasher();
    /** Feeds len bytes; len 0 reads nothing, so data may then be null. */
    CRipemd160Hasher& Update(const unsigned char* data, size_t len);
    /** Pads and writes the digest. The hasher must be restarted before it is fed again. */
    void Finish(unsigned char hash[OUTPUT_SIZE]);
    CRipemd160Hasher& Restart();
    /** Bytes fed so far, the padding fed by Finish included. */
    uint64_t ByteCount() const { return m_bytes; }

private:
    uint32_t m_state[5];
    unsigned char m_buf[BLOCK_SIZE];
    uint64_t m_bytes;

    void Compress(const unsigned char* block);
};

#endif // VESK_CRYPTO_RIPEMD160_H
