#ifndef VESK_CRYPTO_KECCAK512_H
#define VESK_CRYPTO_KECCAK512_H

#include <cstddef>
#include <cstdint>

/** Keccak as submitted to the SHA-3 competition's third round (pad10*1 starting with 0x01, not the
 *  0x06 of SHA3-512), for all four output sizes; Keccak-512 is the sixth header-hash stage. */
struct KeccakContext {
    unsigned char buffer[144];
    uint64_t fill;     //!< bytes waiting in buffer, below the rate between calls
    uint64_t rate;     //!< block size in bytes: 200 - 2 x output bytes
    uint64_t lanes[25]; //!< lane x + 5y
};

void Keccak224Init(KeccakContext& ctx);
void Keccak224Update(KeccakContext& ctx, const void* data, size_t length);
void Keccak224Finish(KeccakContext& ctx, void* out);
void Keccak224FinishBits(KeccakContext& ctx, unsigned extra, unsigned n, void* out);

void Keccak256Init(KeccakContext& ctx);
void Keccak256Update(KeccakContext& ctx, const void* data, size_t length);
void Keccak256Finish(KeccakContext& ctx, void* out);
void Keccak256FinishBits(KeccakContext& ctx, unsigned extra, unsigned n, void* out);

void Keccak384Init(KeccakContext& ctx);
void Keccak384Update(KeccakContext& ctx, const void* data, size_t length);
void Keccak384Finish(KeccakContext& ctx, void* out);
void Keccak384FinishBits(KeccakContext& ctx, unsigned extra, unsigned n, void* out);

void Keccak512Init(KeccakContext& ctx);
void Keccak512Update(KeccakContext& ctx, const void* data, size_t length);
/** Writes 64 bytes and leaves the context as Keccak512Init does. */
void Keccak512Finish(KeccakContext& ctx, void* out);
/** Finishes with n (0..7) extra message bits, the most significant n bits of extra's low byte. */
void Keccak512FinishBits(KeccakContext& ctx, unsigned extra, unsigned n, void* out);

/** Keccak-f[1600] on the path chosen for this processor (exposed for tests). */
void KeccakF1600(uint64_t lanes[25]);

#endif // VESK_CRYPTO_KECCAK512_H
