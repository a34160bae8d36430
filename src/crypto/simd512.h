// SIMD version 1.1 (second-round, tweaked) at 224, 256, 384 and 512 bits, streaming.
// Contexts are plain records owned by the caller; nothing here allocates, locks or fails.
#ifndef VESK_CRYPTO_SIMD512_H
#define VESK_CRYPTO_SIMD512_H

#include <cstddef>
#include <cstdint>

// h: the registers A, B, C, D of every lane (A0..A7, B0..B7, ... for the big sizes);
// blocks: full blocks compressed by updates, low word first.
#define VESK_SIMD_SMALL_FIELDS    \
    unsigned char buf[64];        \
    size_t fill;                  \
    alignas(16) uint32_t h[16];   \
    uint32_t blocks[2];
#define VESK_SIMD_BIG_FIELDS      \
    unsigned char buf[128];       \
    size_t fill;                  \
    alignas(16) uint32_t h[32];   \
    uint32_t blocks[2];

struct Simd224Context {
    VESK_SIMD_SMALL_FIELDS
};
struct Simd256Context {
    VESK_SIMD_SMALL_FIELDS
};
struct Simd384Context {
    VESK_SIMD_BIG_FIELDS
};
struct Simd512Context {
    VESK_SIMD_BIG_FIELDS
};

#undef VESK_SIMD_SMALL_FIELDS
#undef VESK_SIMD_BIG_FIELDS

// Finish writes the digest and leaves the context initialised for the next message.
// FinishBits first appends the `count` (0..7) most significant bits of `bits`.
void Simd224Init(Simd224Context& ctx);
void Simd224Update(Simd224Context& ctx, const void* data, size_t len);
void Simd224Finish(Simd224Context& ctx, void* out28);
void Simd224FinishBits(Simd224Context& ctx, unsigned bits, unsigned count, void* out28);

void Simd256Init(Simd256Context& ctx);
void Simd256Update(Simd256Context& ctx, const void* data, size_t len);
void Simd256Finish(Simd256Context& ctx, void* out32);
void Simd256FinishBits(Simd256Context& ctx, unsigned bits, unsigned count, void* out32);

void Simd384Init(Simd384Context& ctx);
void Simd384Update(Simd384Context& ctx, const void* data, size_t len);
void Simd384Finish(Simd384Context& ctx, void* out48);
void Simd384FinishBits(Simd384Context& ctx, unsigned bits, unsigned count, void* out48);

void Simd512Init(Simd512Context& ctx);
void Simd512Update(Simd512Context& ctx, const void* data, size_t len);
void Simd512Finish(Simd512Context& ctx, void* out64);
void Simd512FinishBits(Simd512Context& ctx, unsigned bits, unsigned count, void* out64);

#endif // VESK_CRYPTO_SIMD512_H
