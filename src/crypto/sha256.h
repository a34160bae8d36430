#ifndef VESK_CRYPTO_SHA256_H
#define VESK_CRYPTO_SHA256_H

#include <cstddef>
#include <cstdint>

/** Incremental SHA-256 (FIPS 180-4). */
class CSha256Hasher
{
public:
    static constexpr size_t OUTPUT_SIZE = 32;
    static constexpr size_t BLOCK_SIZE = 64;

    CSha256Hasher();
    /** Feeds len bytes; len 0 reads nothing, so data may then be null. */
    CSha256Hasher& Update(const unsigned char* data, size_t len);
    /** Pads and writes the digest. The hasher must be restarted before it is fed again. */
    void Finish(unsigned char hash[OUTPUT_SIZE]);
    CSha256Hasher& Restart();
    /** Bytes fed so far, the padding fed by Finish included. */
    uint64_t ByteCount() const { return m_bytes; }

private:
    uint32_t m_state[8];
    unsigned char m_buf[BLOCK_SIZE];
    uint64_t m_bytes;

    void Compress(const unsigned char* blocks, size_t count);
};

/** The compression code paths. Which exist depends on the CPU; tests pin each in turn. */
enum class Sha256Path {
    Portable, //!< plain C++, always present
    Sse41,    //!< 4 messages at once in the batch helper
    Avx2,     //!< 8 messages at once in the batch helper; with BMI2 also single streams (vector schedule, rorx rounds)
    ShaNi,    //!< the CPU's SHA instructions, for single streams and the batch helper
};

bool Sha256PathSupported(Sha256Path path);
/** Uses only this path (and the portable code where it has none). False, with nothing
 *  changed, when the CPU lacks it. Not safe while other threads hash. */
bool Sha256UsePath(Sha256Path path);
/** Goes back to the fastest supported combination, as chosen at start. */
void Sha256UseBestPath();
/** Text naming the paths in use, e.g. "shani" or "portable,avx2(8way)". */
const char* Sha256PathDescription();

/** Double SHA-256 of count independent 64-byte inputs (in[64*i..]) into out[32*i..]:
 *  the merkle-tree node case, done several messages at a time where the CPU allows. */
void Sha256D64(unsigned char* out, const unsigned char* in, size_t count);

#endif // VESK_CRYPTO_SHA256_H
