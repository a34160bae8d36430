/*
 * Compiles the single shared instance of HMAC-SHA256 that its header declares extern.
 */
#include <crypto/hmac_sha256.h>

template class CHmacHasher<CSha256Hasher>;
