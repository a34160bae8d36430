#ifndef VESK_CRYPTO_SHA512_H
#define VESK_CRYPTO_SHA512_H

#include <cstddef>
#include <cstdint>

/** Incremental SHA-512 (FIPS 180-4). */
class CSha512Hasher
{
public:
    static constexpr size_t OUTPUT_SIZE = 64;
    static constexpr size_t BLOCK_SIZE = 128;

    CSha512Hasher();
    /** Feeds len bytes; len 0 reads nothing, so data may then be null. */
    CSha512Hasher& Update(const unsigned char* data, size_t len);
    /** Pads and writes the digest. The hasher must be restarted before it is fed again. */
    void Finish(unsigned char hash[OUTPUT_SIZE]);
    CSha512Hasher& Restart();
    /** Bytes fed so far, the padding fed by Finish included. */
    uint64_t ByteCount() const { return m_bytes; }

private:
    uint64_t m_state[8];
    unsigned char m_buf[BLOCK_SIZE];
    uint64_t m_bytes;

    void Compress(const unsigned char* block);
};

#endif // VESK_CRYPTO_SHA512_H
