/*
 * Compiles the single shared instance of HMAC-SHA512 that its header declares extern.
 */
#include <crypto/hmac_sha512.h>

template class CHmacHasher<CSha512Hasher>;
