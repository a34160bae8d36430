#ifndef VESK_CRYPTO_SKEIN512_H
#define VESK_CRYPTO_SKEIN512_H

#include <cstddef>
#include <cstdint>

/** Skein-512 (version 1.3) for all four output sizes; Skein-512-512 is the fourth header-hash stage. */
struct Skein512Context {
    unsigned char buffer[64];
    uint64_t fill;     //!< bytes waiting in buffer, 0..64: a full block waits until more input or the finish
    uint64_t chain[8];
    uint64_t blocks;   //!< 64-byte message blocks compressed so far
};

void Skein224Init(Skein512Context& ctx);
void Skein224Update(Skein512Context& ctx, const void* data, size_t length);
void Skein224Finish(Skein512Context& ctx, void* out);
void Skein224FinishBits(Skein512Context& ctx, unsigned extra, unsigned n, void* out);

void Skein256Init(Skein512Context& ctx);
void Skein256Update(Skein512Context& ctx, const void* data, size_t length);
void Skein256Finish(Skein512Context& ctx, void* out);
void Skein256FinishBits(Skein512Context& ctx, unsigned extra, unsigned n, void* out);

void Skein384Init(Skein512Context& ctx);
void Skein384Update(Skein512Context& ctx, const void* data, size_t length);
void Skein384Finish(Skein512Context& ctx, void* out);
void Skein384FinishBits(Skein512Context& ctx, unsigned extra, unsigned n, void* out);

void Skein512Init(Skein512Context& ctx);
void Skein512Update(Skein512Context& ctx, const void* data, size_t length);
/** Writes 64 bytes and leaves the context as Skein512Init does. */
void Skein512Finish(Skein512Context& ctx, void* out);
/** Finishes with n (0..7) extra message bits, the most significant n bits of extra's low byte. */
void Skein512FinishBits(Skein512Context& ctx, unsigned extra, unsigned n, void* out);

/** One UBI step: chain = Threefish-512(key chain, tweak t0 t1, block) ^ block (exposed for tests). */
void Skein512Ubi(uint64_t chain[8], const unsigned char* block, uint64_t t0, uint64_t t1);

namespace skein_tweak {
constexpr uint64_t FIRST = uint64_t{1} << 62;
constexpr uint64_t FINAL = uint64_t{1} << 63;
constexpr uint64_t BIT_PAD = uint64_t{1} << 55;
constexpr uint64_t TYPE_CONFIG = uint64_t{4} << 56;
constexpr uint64_t TYPE_MESSAGE = uint64_t{48} << 56;
constexpr uint64_t TYPE_OUTPUT = uint64_t{63} << 56;
} // namespace skein_tweak

#endif // VESK_CRYPTO_SKEIN512_H
