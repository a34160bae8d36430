#ifndef VESK_CRYPTO_BLAKE512_H
#define VESK_CRYPTO_BLAKE512_H

#include <cstddef>
#include <cstdint>

/** BLAKE-512 (final 16-round version): first stage of the block-header hash. */
struct Blake512Context {
    unsigned char buffer[128];
    size_t buffered;      //!< bytes waiting in buffer, 0..127 between calls
    uint64_t chain[8];
    uint64_t salt[4];     //!< always zero
    uint64_t counter[2];  //!< message bits compressed so far, low word first
};

void Blake512Init(Blake512Context& ctx);
void Blake512Update(Blake512Context& ctx, const void* data, size_t length);
/** Writes 64 bytes and leaves the context as Blake512Init does. */
void Blake512Finish(Blake512Context& ctx, void* out);

/** One compression of a 128-byte block with the given bit counter (exposed for tests). */
void Blake512Compress(uint64_t chain[8], const uint64_t salt[4], const unsigned char* block,
                      uint64_t counter_lo, uint64_t counter_hi);

#endif // VESK_CRYPTO_BLAKE512_H
