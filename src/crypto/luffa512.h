// Luffa (second-round, tweaked) at 224, 256, 384 and 512 bits, streaming.
// Contexts are plain records owned by the caller; nothing here allocates, locks or fails.
#ifndef VESK_CRYPTO_LUFFA512_H
#define VESK_CRYPTO_LUFFA512_H

#include <cstddef>
#include <cstdint>

struct Luffa224Context {
    unsigned char buf[32];
    size_t fill;
    uint32_t v[3][8];
};

struct Luffa256Context {
    unsigned char buf[32];
    size_t fill;
    uint32_t v[3][8];
};

struct Luffa384Context {
    unsigned char buf[32];
    size_t fill;
    uint32_t v[4][8];
};

struct Luffa512Context {
    unsigned char buf[32];
    size_t fill;
    uint32_t v[5][8];
};

// Finish writes the digest and leaves the context initialised for the next message.
// FinishBits first appends the n (0..7) most significant bits of `extra`.
void Luffa224Init(Luffa224Context& ctx);
void Luffa224Update(Luffa224Context& ctx, const void* data, size_t len);
void Luffa224Finish(Luffa224Context& ctx, void* out28);
void Luffa224FinishBits(Luffa224Context& ctx, unsigned extra, unsigned n, void* out28);

void Luffa256Init(Luffa256Context& ctx);
void Luffa256Update(Luffa256Context& ctx, const void* data, size_t len);
void Luffa256Finish(Luffa256Context& ctx, void* out32);
void Luffa256FinishBits(Luffa256Context& ctx, unsigned extra, unsigned n, void* out32);

void Luffa384Init(Luffa384Context& ctx);
void Luffa384Update(Luffa384Context& ctx, const void* data, size_t len);
void Luffa384Finish(Luffa384Context& ctx, void* out48);
void Luffa384FinishBits(Luffa384Context& ctx, unsigned extra, unsigned n, void* out48);

void Luffa512Init(Luffa512Context& ctx);
void Luffa512Update(Luffa512Context& ctx, const void* data, size_t len);
void Luffa512Finish(Luffa512Context& ctx, void* out64);
void Luffa512FinishBits(Luffa512Context& ctx, unsigned extra, unsigned n, void* out64);

#endif // VESK_CRYPTO_LUFFA512_H
