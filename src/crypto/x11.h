// The X11 chained hash: the block hash of the node.
#ifndef VESK_CRYPTO_X11_H
#define VESK_CRYPTO_X11_H

#include <cstddef>

/** Bytes of the chain's result. */
static constexpr size_t X11_OUTPUT_SIZE = 32;

// BLAKE, BMW, Groestl, Skein, JH, Keccak, Luffa, CubeHash, SHAvite-3, SIMD and ECHO at 512 bits, each
// hashing the 64-byte result of the one before (the first hashes [begin, end)); the result, written to
// out, is the first 32 bytes of the ECHO output. Reentrant and allocation-free: everything lives on the
// caller's stack. The block hash's 256-bit form is in primitives/hash.h.
void X11ChainHash(const void* begin, const void* end, unsigned char out[X11_OUTPUT_SIZE]);

#endif // VESK_CRYPTO_X11_H
