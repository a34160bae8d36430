#ifndef VESK_CRYPTO_JH512_H
#define VESK_CRYPTO_JH512_H

#include <cstddef>
#include <cstdint>

/** JH (42-round final version) for all four output sizes; JH-512 is the fifth header-hash stage. */
struct JhContext {
    unsigned char buffer[64];
    uint64_t fill;      //!< bytes waiting in buffer, 0..63 between calls
    uint64_t state[16]; //!< the 1024-bit state; word i is state bytes 8i..8i+7 read little-endian
    uint64_t blocks;    //!< 64-byte blocks compressed so far
};

void Jh224Init(JhContext& ctx);
void Jh224Update(JhContext& ctx, const void* data, size_t length);
void Jh224Finish(JhContext& ctx, void* out);
void Jh224FinishBits(JhContext& ctx, unsigned extra, unsigned n, void* out);

void Jh256Init(JhContext& ctx);
void Jh256Update(JhContext& ctx, const void* data, size_t length);
void Jh256Finish(JhContext& ctx, void* out);
void Jh256FinishBits(JhContext& ctx, unsigned extra, unsigned n, void* out);

void Jh384Init(JhContext& ctx);
void Jh384Update(JhContext& ctx, const void* data, size_t length);
void Jh384Finish(JhContext& ctx, void* out);
void Jh384FinishBits(JhContext& ctx, unsigned extra, unsigned n, void* out);

void Jh512Init(JhContext& ctx);
void Jh512Update(JhContext& ctx, const void* data, size_t length);
/** Writes 64 bytes and leaves the context as Jh512Init does. */
void Jh512Finish(JhContext& ctx, void* out);
/** Finishes with n (0..7) extra message bits, the most significant n bits of extra's low byte. */
void Jh512FinishBits(JhContext& ctx, unsigned extra, unsigned n, void* out);

/** The compression F8 of count consecutive 64-byte blocks (exposed for tests): on 128-bit vector
 *  words where the processor has them, else on 64-bit words as JhCompressPortable. */
void JhCompress(uint64_t state[16], const unsigned char* blocks, size_t count);
void JhCompressPortable(uint64_t state[16], const unsigned char* blocks, size_t count);

#endif // VESK_CRYPTO_JH512_H
