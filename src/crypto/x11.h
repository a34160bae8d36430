// The X11 chained hash: the block hash of the node.
#ifndef VESK_CRYPTO_X11_H
#define VESK_CRYPTO_X11_H

#include <primitives/uint256.h>

// BLAKE, BMW, Groestl, Skein, JH, Keccak, Luffa, CubeHash, SHAvite-3, SIMD and ECHO at 512 bits, each
// hashing the 64-byte result of the one before (the first hashes [begin, end)); the result is the first
// 32 bytes of the ECHO output. Reentrant and allocation-free: everything lives on the caller's stack.
uint256 X11ChainHash(const void* begin, const void* end);

#endif // VESK_CRYPTO_X11_H
