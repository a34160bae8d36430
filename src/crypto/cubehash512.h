// CubeHash16/32 at 224, 256, 384 and 512 bits, streaming.
// Contexts are plain records owned by the caller; nothing here allocates, locks or fails.
#ifndef VESK_CRYPTO_CUBEHASH512_H
#define VESK_CRYPTO_CUBEHASH512_H

#include <cstddef>
#include <cstdint>

// x is the 1024-bit state x0..x31; buf holds the bytes of a block not yet absorbed.
#define VESK_CUBEHASH_CONTEXT_FIELDS \
    alignas(16) uint32_t x[32];      \
    unsigned char buf[32];           \
    size_t fill;

struct CubeHash224Context {
    VESK_CUBEHASH_CONTEXT_FIELDS
};
struct CubeHash256Context {
    VESK_CUBEHASH_CONTEXT_FIELDS
};
struct CubeHash384Context {
    VESK_CUBEHASH_CONTEXT_FIELDS
};
struct CubeHash512Context {
    VESK_CUBEHASH_CONTEXT_FIELDS
};

#undef VESK_CUBEHASH_CONTEXT_FIELDS

// Finish writes the digest and leaves the context initialised for the next message.
// FinishBits first appends the n (0..7) most significant bits of `extra`.
void CubeHash224Init(CubeHash224Context& ctx);
void CubeHash224Update(CubeHash224Context& ctx, const void* data, size_t len);
void CubeHash224Finish(CubeHash224Context& ctx, void* out28);
void CubeHash224FinishBits(CubeHash224Context& ctx, unsigned extra, unsigned n, void* out28);

void CubeHash256Init(CubeHash256Context& ctx);
void CubeHash256Update(CubeHash256Context& ctx, const void* data, size_t len);
void CubeHash256Finish(CubeHash256Context& ctx, void* out32);
void CubeHash256FinishBits(CubeHash256Context& ctx, unsigned extra, unsigned n, void* out32);

void CubeHash384Init(CubeHash384Context& ctx);
void CubeHash384Update(CubeHash384Context& ctx, const void* data, size_t len);
void CubeHash384Finish(CubeHash384Context& ctx, void* out48);
void CubeHash384FinishBits(CubeHash384Context& ctx, unsigned extra, unsigned n, void* out48);

void CubeHash512Init(CubeHash512Context& ctx);
void CubeHash512Update(CubeHash512Context& ctx, const void* data, size_t len);
void CubeHash512Finish(CubeHash512Context& ctx, void* out64);
void CubeHash512FinishBits(CubeHash512Context& ctx, unsigned extra, unsigned n, void* out64);

#endif // VESK_CRYPTO_CUBEHASH512_H
