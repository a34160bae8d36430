#ifndef VESK_PRIMITIVES_HASH_H
#define VESK_PRIMITIVES_HASH_H

#include <crypto/sha256.h>
#include <crypto/x11.h>
#include <primitives/uint256.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/** SHA-256 of the SHA-256 digest of the bytes in [begin, end): identities, checksums and
 *  signed hashes. Byte 0 of the digest becomes byte 0 of the result. Works for byte
 *  vectors, the bytes of a stream and raw memory alike. */
template <typename T>
uint256 DoubleSha256(const T begin, const T end)
{
    static_assert(sizeof(begin[0]) == 1, "DoubleSha256 hashes ranges of bytes");
    // An empty range hands the hasher a real address, never a null or past-the-end one.
    static const unsigned char blank[1] = {0};
    const size_t len = static_cast<size_t>(end - begin);
    const unsigned char* p = len ? reinterpret_cast<const unsigned char*>(&begin[0]) : blank;
    unsigned char first[CSha256Hasher::OUTPUT_SIZE];
    uint256 result;
    CSha256Hasher h;
    h.Update(p, len).Finish(first);
    h.Restart().Update(first, sizeof(first)).Finish(result.begin());
    return result;
}

/** The X11 chain over [begin, end) as a 256-bit number: the block hash. */
inline uint256 X11ChainHash(const void* begin, const void* end)
{
    uint256 hash;
    X11ChainHash(begin, end, hash.begin());
    return hash;
}

/** MurmurHash3_x86_32, the bloom filters' hash; peers compute the same bits, so its values
 *  are fixed on every platform. */
uint32_t MurmurHash3(uint32_t seed, const std::vector<unsigned char>& data);

/** BIP32 child hash: HMAC-SHA512 keyed with the 32-byte chain code over the header byte,
 *  the 32 data bytes and the child index big-endian. Checks nothing: callers vet the key
 *  and the index. */
void Bip32ChildHash(const unsigned char chainCode[32], uint32_t index, unsigned char header,
                    const unsigned char data[32], unsigned char output[64]);

#endif // VESK_PRIMITIVES_HASH_H
