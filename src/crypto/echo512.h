// ECHO at 224, 256, 384 and 512 bits, streaming, with a zero salt.
// Contexts are plain records owned by the caller; nothing here allocates, locks or fails.
#ifndef VESK_CRYPTO_ECHO512_H
#define VESK_CRYPTO_ECHO512_H

#include <cstddef>
#include <cstdint>

// v: the chaining words, each four AES columns (row 0 in the low byte of a column);
// count: message bits counted so far, least significant word first.
#define VESK_ECHO_SMALL_FIELDS  \
    unsigned char buf[192];     \
    size_t fill;                \
    alignas(16) uint32_t v[16]; \
    uint32_t count[4];
#define VESK_ECHO_BIG_FIELDS    \
    unsigned char buf[128];     \
    size_t fill;                \
    alignas(16) uint32_t v[32]; \
    uint32_t count[4];

struct Echo224Context {
    VESK_ECHO_SMALL_FIELDS
};
struct Echo256Context {
    VESK_ECHO_SMALL_FIELDS
};
struct Echo384Context {
    VESK_ECHO_BIG_FIELDS
};
struct Echo512Context {
    VESK_ECHO_BIG_FIELDS
};

#undef VESK_ECHO_SMALL_FIELDS
#undef VESK_ECHO_BIG_FIELDS

// Finish writes the digest and leaves the context initialised for the next message.
// FinishBits first appends the `count` (0..7) most significant bits of `bits`.
void Echo224Init(Echo224Context& ctx);
void Echo224Update(Echo224Context& ctx, const void* data, size_t len);
void Echo224Finish(Echo224Context& ctx, void* out28);
void Echo224FinishBits(Echo224Context& ctx, unsigned bits, unsigned count, void* out28);

void Echo256Init(Echo256Context& ctx);
void Echo256Update(Echo256Context& ctx, const void* data, size_t len);
void Echo256Finish(Echo256Context& ctx, void* out32);
void Echo256FinishBits(Echo256Context& ctx, unsigned bits, unsigned count, void* out32);

void Echo384Init(Echo384Context& ctx);
void Echo384Update(Echo384Context& ctx, const void* data, size_t len);
void Echo384Finish(Echo384Context& ctx, void* out48);
void Echo384FinishBits(Echo384Context& ctx, unsigned bits, unsigned count, void* out48);

void Echo512Init(Echo512Context& ctx);
void Echo512Update(Echo512Context& ctx, const void* data, size_t len);
void Echo512Finish(Echo512Context& ctx, void* out64);
void Echo512FinishBits(Echo512Context& ctx, unsigned bits, unsigned count, void* out64);

#endif // VESK_CRYPTO_ECHO512_H
