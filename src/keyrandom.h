#ifndef VESK_KEYRANDOM_H
#define VESK_KEYRANDOM_H

// Strong randomness for the key modules. The shared random source takes over as soon as it is
// part of the tree; until then the same contract is met with OpenSSL directly.
#if __has_include(<random.h>)
#include <random.h>
#else
#include <openssl/err.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

inline void GetRandBytes(unsigned char* buf, int num)
{
    if (RAND_bytes(buf, num) != 1) {
        std::fprintf(stderr, "%s: OpenSSL RAND_bytes() failed with error: %s\n", __func__,
                     ERR_error_string(ERR_get_error(), nullptr));
        std::abort();
    }
}
inline void RandAddSeedPerfmon() {}
#endif

#endif // VESK_KEYRANDOM_H
