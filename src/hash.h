#ifndef VESK_HASH_H
#define VESK_HASH_H

#include <cstdint>
#include <vector>

/** MurmurHash3_x86_32, the bloom filters' hash; peers compute the same bits, so its values
 *  are fixed on every platform. */
uint32_t MurmurHash3(uint32_t seed, const std::vector<unsigned char>& data);

/** BIP32 child hash: HMAC-SHA512 keyed with the 32-byte chain code over the header byte,
 *  the 32 data bytes and the child index big-endian. Checks nothing: callers vet the key
 *  and the index. */
void Bip32ChildHash(const unsigned char chainCode[32], uint32_t index, unsigned char header,
                    const unsigned char data[32], unsigned char output[64]);

#endif // VESK_HASH_H
