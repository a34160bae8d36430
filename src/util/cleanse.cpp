#include <util/cleanse.h>

#include <openssl/crypto.h>

void WipeMemory(void* address, size_t length)
{
    // An out-of-line library routine the optimiser cannot see into, so the stores are never dropped.
    OPENSSL_cleanse(address, length);
}
