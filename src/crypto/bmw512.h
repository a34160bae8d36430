#ifndef VESK_CRYPTO_BMW512_H
#define VESK_CRYPTO_BMW512_H

#include <cstddef>
#include <cstdint>

/** BMW-512 (Blue Midnight Wish, tweaked second-round version): second stage of the header hash. */
struct Bmw512Context {
    unsigned char buffer[128];
    size_t buffered;   //!< bytes waiting in buffer, 0..127 between calls
    uint64_t chain[16];
    uint64_t bit_count; //!< 8 x bytes fed, modulo 2^64
};

void Bmw512Init(Bmw512Context& ctx);
void Bmw512Update(Bmw512Context& ctx, const void* data, size_t length);
/** Writes 64 bytes and leaves the context as Bmw512Init does. */
void Bmw512Finish(Bmw512Context& ctx, void* out);

/** Compresses one block of sixteen words into h_out; h_in is left unchanged (exposed for tests). */
void Bmw512Compress(const uint64_t m[16], const uint64_t h_in[16], uint64_t h_out[16]);

#endif // VESK_CRYPTO_BMW512_H
