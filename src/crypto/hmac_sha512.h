#ifndef VESK_CRYPTO_HMAC_SHA512_H
#define VESK_CRYPTO_HMAC_SHA512_H

#include <crypto/hmac.h>
#include <crypto/sha512.h>

/** HMAC-SHA512 (RFC 2104). One object serves one message. */
using CHmacSha512Hasher = CHmacHasher<CSha512Hasher>;

// Built once, in hmac_sha512.cpp.
extern template class CHmacHasher<CSha512Hasher>;

#endif // VESK_CRYPTO_HMAC_SHA512_H
