#ifndef VESK_CRYPTO_HMAC_SHA256_H
#define VESK_CRYPTO_HMAC_SHA256_H

#include <crypto/hmac.h>
#include <crypto/sha256.h>

/** HMAC-SHA256 (RFC 2104). One object serves one message. */
using CHmacSha256Hasher = CHmacHasher<CSha256Hasher>;

// Built once, in hmac_sha256.cpp.
extern template class CHmacHasher<CSha256Hasher>;

#endif // VESK_CRYPTO_HMAC_SHA256_H
