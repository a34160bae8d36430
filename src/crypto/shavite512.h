// SHAvite-3 (second-round, tweaked) at 224, 256, 384 and 512 bits, streaming, with a zero salt.
// Contexts are plain records owned by the caller; nothing here allocates, locks or fails.
#ifndef VESK_CRYPTO_SHAVITE512_H
#define VESK_CRYPTO_SHAVITE512_H

#include <cstddef>
#include <cstdint>

// h: chaining value; count: message bits compressed so far, least significant word first.
#define VESK_SHAVITE_SMALL_FIELDS \
    unsigned char buf[64];        \
    size_t fill;                  \
    uint32_t h[8];                \
    uint32_t count[2];
#define VESK_SHAVITE_BIG_FIELDS \
    unsigned char buf[128];     \
    size_t fill;                \
    uint32_t h[16];             \
    uint32_t count[4];

struct Shavite224Context {
    VESK_SHAVITE_SMALL_FIELDS
};
struct Shavite256Context {
    VESK_SHAVITE_SMALL_FIELDS
};
struct Shavite384Context {
    VESK_SHAVITE_BIG_FIELDS
};
struct Shavite512Context {
    VESK_SHAVITE_BIG_FIELDS
};

#undef VESK_SHAVITE_SMALL_FIELDS
#undef VESK_SHAVITE_BIG_FIELDS

// Finish writes the digest and leaves the context initialised for the next message.
// FinishBits first appends the n (0..7) most significant bits of `extra`.
void Shavite224Init(Shavite224Context& ctx);
void Shavite224Update(Shavite224Context& ctx, const void* data, size_t len);
void Shavite224Finish(Shavite224Context& ctx, void* out28);
void Shavite224FinishBits(Shavite224Context& ctx, unsigned extra, unsigned n, void* out28);

void Shavite256Init(Shavite256Context& ctx);
void Shavite256Update(Shavite256Context& ctx, const void* data, size_t len);
void Shavite256Finish(Shavite256Context& ctx, void* out32);
void Shavite256FinishBits(Shavite256Context& ctx, unsigned extra, unsigned n, void* out32);

void Shavite384Init(Shavite384Context& ctx);
void Shavite384Update(Shavite384Context& ctx, const void* data, size_t len);
void Shavite384Finish(Shavite384Context& ctx, void* out48);
void Shavite384FinishBits(Shavite384Context& ctx, unsigned extra, unsigned n, void* out48);

void Shavite512Init(Shavite512Context& ctx);
void Shavite512Update(Shavite512Context& ctx, const void* data, size_t len);
void Shavite512Finish(Shavite512Context& ctx, void* out64);
void Shavite512FinishBits(Shavite512Context& ctx, unsigned extra, unsigned n, void* out64);

#endif // VESK_CRYPTO_SHAVITE512_H
