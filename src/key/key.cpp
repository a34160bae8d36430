/*
 * Implements private keys on top of libsecp256k1: generating, importing and exporting them,
 * signing, and BIP32 derivation. One process-wide context serves all of it, so StartEllipticCurve
 * must run before any key is used and StopEllipticCurve after the last use. A key carries its 32
 * secret bytes, a validity flag and a flag for the public key's form, and that form decides the
 * serialized public key and the header of recoverable signatures. Extended keys add chain code and
 * tree position, and leave the arithmetic to CKey::DeriveChild.
 */
#include <key/key.h>

#include <crypto/common.h>
#include <crypto/hmac_sha512.h>
#include <primitives/hash.h>
#include <util/random.h>

#include <secp256k1_recovery.h>

#include <algorithm>

namespace {

// Null outside the span between StartEllipticCurve and StopEllipticCurve; the functions here read
// it without a lock.
secp256k1_context* secp256k1_context_sign = nullptr;

// Hashed with random bytes by the self-check; the signature never leaves the process.
const char KEY_CHECK_TEXT[] = "Vesk key self-check";

// The fixed parts of the 214-byte ECPrivateKey form: everything but the secret and the public key.
const unsigned char DER_BEGIN[8] = {0x30, 0x81, 0xD3, 0x02, 0x01, 0x01, 0x04, 0x20};
const unsigned char DER_MIDDLE[141] = {
    0xA0, 0x81, 0x85, 0x30, 0x81, 0x82, 0x02, 0x01, 0x01, 0x30, 0x2C, 0x06, 0x07, 0x2A, 0x86, 0x48,
    0xCE, 0x3D, 0x01, 0x01, 0x02, 0x21, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFC, 0x2F, 0x30, 0x06, 0x04, 0x01, 0x00, 0x04, 0x01, 0x07, 0x04,
    0x21, 0x02, 0x79, 0xBE, 0x66, 0x7E, 0xF9, 0xDC, 0xBB, 0xAC, 0x55, 0xA0, 0x62, 0x95, 0xCE, 0x87,
    0x0B, 0x07, 0x02, 0x9B, 0xFC, 0xDB, 0x2D, 0xCE, 0x28, 0xD9, 0x59, 0xF2, 0x81, 0x5B, 0x16, 0xF8,
    0x17, 0x98, 0x02, 0x21, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48, 0xA0, 0x3B, 0xBF, 0xD2, 0x5E,
    0x8C, 0xD0, 0x36, 0x41, 0x41, 0x02, 0x01, 0x01, 0xA1, 0x24, 0x03, 0x22, 0x00};

// BIP32's key for the master-key HMAC.
const unsigned char BIP32_SEED_KEY[] = {'B', 'i', 't', 'c', 'o', 'i', 'n', ' ', 's', 'e', 'e', 'd'};

} // namespace

// Reads just the start of the structure: the sequence header, the version and the secret. The
// parameters and public key that follow are not examined, so a match with a public key has to be
// checked separately. On failure out32 is all zero.
bool ParsePrivateKeyDer(const secp256k1_context* ctx, unsigned char out32[32], const unsigned char* der, size_t derlen)
{
    const unsigned char* const end = der + derlen;
    std::memset(out32, 0, 32);
    auto left = [&]() { return static_cast<size_t>(end - der); };

    if (left() < 1 || *der != 0x30) return false;
    der++;
    // Only the long length form is accepted, where the low seven bits give the number of length
    // bytes that follow.
    if (left() < 1 || !(*der & 0x80)) return false;
    const size_t lenb = *der & 0x7F;
    der++;
    if (lenb < 1 || lenb > 2) return false;
    if (left() < lenb) return false;
    // Length bytes are big-endian: 0x81 0xD3 gives 211, and 0x82 0x01 0x13 gives 256 + 19 = 275.
    const size_t seqlen = der[lenb - 1] | (lenb > 1 ? static_cast<size_t>(der[lenb - 2]) << 8 : 0);
    der += lenb;
    if (left() < seqlen) return false;
    if (left() < 3 || der[0] != 0x02 || der[1] != 0x01 || der[2] != 0x01) return false;
    der += 3;
    if (left() < 2 || der[0] != 0x04 || der[1] > 32 || left() < 2 + static_cast<size_t>(der[1])) return false;
    // A secret stored without its leading zeros is right-aligned: 30 bytes go to offset 2, and the
    // zeros set at the start fill the rest.
    std::memcpy(out32 + (32 - der[1]), der + 2, der[1]);
    // Zero and values not below the curve order are no usable secrets; they are wiped rather than
    // left in the caller's buffer.
    if (!secp256k1_ec_seckey_verify(ctx, out32)) {
        std::memset(out32, 0, 32);
        return false;
    }
    return true;
}

bool CKey::IsValidSecret(const unsigned char vch[32])
{
    return secp256k1_ec_seckey_verify(secp256k1_context_sign, vch) == 1;
}

void CKey::GenerateNew(bool fCompressedIn)
{
    RandAddSeedPerfmon();
    // Nearly every 32-byte value is in range, so a second draw is extremely rare. The valid flag
    // is set only after a draw has passed.
    do {
        GetRandBytes(keydata, sizeof(keydata));
    } while (!IsValidSecret(keydata));
    fValid = true;
    fCompressed = fCompressedIn;
}

CPubKey CKey::DerivePubKey() const
{
    KEY_ASSERT(fValid);
    secp256k1_pubkey pubkey;
    int ret = secp256k1_ec_pubkey_create(secp256k1_context_sign, &pubkey, keydata);
    KEY_ASSERT(ret);
    unsigned char pub[CPubKey::SIZE];
    size_t clen = fCompressed ? CPubKey::COMPRESSED_SIZE : CPubKey::SIZE;
    // The library takes the buffer size here and writes back the length used, which the assertion
    // below compares with clen.
    size_t publen = clen;
    secp256k1_ec_pubkey_serialize(secp256k1_context_sign, pub, &publen, &pubkey,
                                  fCompressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    CPubKey result(pub, pub + publen);
    KEY_ASSERT(result.size() == clen);
    KEY_ASSERT(result.IsValid());
    return result;
}

// The parts add up to 8 + 32 + 141 + 33 = 214 bytes. The public key inside is compressed whatever
// fCompressed says, so the flag is not recorded in the result and whoever reads it back must
// supply it.
CPrivKey CKey::ExportDer() const
{
    KEY_ASSERT(fValid);
    secp256k1_pubkey pubkey;
    int ret = secp256k1_ec_pubkey_create(secp256k1_context_sign, &pubkey, keydata);
    KEY_ASSERT(ret);
    CPrivKey der(PRIVATE_KEY_SIZE);
    unsigned char* p = der.data();
    std::memcpy(p, DER_BEGIN, sizeof(DER_BEGIN));
    p += sizeof(DER_BEGIN);
    std::memcpy(p, keydata, sizeof(keydata));
    p += sizeof(keydata);
    std::memcpy(p, DER_MIDDLE, sizeof(DER_MIDDLE));
    p += sizeof(DER_MIDDLE);
    size_t publen = CPubKey::COMPRESSED_SIZE;
    secp256k1_ec_pubkey_serialize(secp256k1_context_sign, p, &publen, &pubkey, SECP256K1_EC_COMPRESSED);
    // Catches a change to one of the fixed parts that no longer fits PRIVATE_KEY_SIZE.
    KEY_ASSERT(p + publen == der.data() + der.size());
    return der;
}

bool CKey::SetFromDer(const CPrivKey& privkey, bool fCompressedIn)
{
    if (!ParsePrivateKeyDer(secp256k1_context_sign, keydata, privkey.data(), privkey.size())) return false;
    fCompressed = fCompressedIn;
    fValid = true;
    return true;
}

bool CKey::LoadWithPubKey(const CPrivKey& privkey, const CPubKey& vchPubKey, bool fSkipCheck)
{
    if (!ParsePrivateKeyDer(secp256k1_context_sign, keydata, privkey.data(), privkey.size())) return false;
    // The encoding does not tell which form the key uses, so the form is taken from the public key
    // stored with it.
    fCompressed = vchPubKey.IsCompressed();
    fValid = true;
    // Skipping saves a signature and a verification per key, but a public key that belongs to
    // another secret then goes unnoticed here.
    if (fSkipCheck) return true;
    return VerifyPubKey(vchPubKey);
}

// The nonce is derived from key and hash by RFC 6979, so signing the same hash again gives the
// same signature. A nonzero test_case is mixed in as extra data, low byte first (0x0102 gives 2,
// 1), and yields a different one; zero passes no extra data at all.
bool CKey::SignDer(const uint256& hash, std::vector<unsigned char>& vchSig, uint32_t test_case) const
{
    if (!fValid) return false;
    unsigned char extra[32] = {0};
    extra[0] = test_case & 0xFF;
    extra[1] = (test_case >> 8) & 0xFF;
    extra[2] = (test_case >> 16) & 0xFF;
    extra[3] = (test_case >> 24) & 0xFF;
    secp256k1_ecdsa_signature sig;
    int ret = secp256k1_ecdsa_sign(secp256k1_context_sign, &sig, hash.begin(), keydata,
                                   secp256k1_nonce_function_rfc6979, test_case ? extra : nullptr);
    KEY_ASSERT(ret);
    // DER signatures vary in length, so the buffer starts at the maximum and is cut to what was
    // written.
    vchSig.resize(CPubKey::SIGNATURE_SIZE);
    size_t len = vchSig.size();
    secp256k1_ecdsa_signature_serialize_der(secp256k1_context_sign, vchSig.data(), &len, &sig);
    vchSig.resize(len);
    return true;
}

bool CKey::SignRecoverable(const uint256& hash, std::vector<unsigned char>& vchSig) const
{
    if (!fValid) return false;
    vchSig.resize(CPubKey::COMPACT_SIGNATURE_SIZE);
    int rec = -1;
    secp256k1_ecdsa_recoverable_signature sig;
    int ret = secp256k1_ecdsa_sign_recoverable(secp256k1_context_sign, &sig, hash.begin(), keydata,
                                               secp256k1_nonce_function_rfc6979, nullptr);
    KEY_ASSERT(ret);
    secp256k1_ecdsa_recoverable_signature_serialize_compact(secp256k1_context_sign, &vchSig[1], &rec, &sig);
    KEY_ASSERT(rec != -1);
    // The header byte tells a verifier which candidate public key to recover and in which form to
    // serialize it: 27 to 30 for uncompressed, 31 to 34 for compressed. A recovery id of 1 with a
    // compressed key gives 32.
    vchSig[0] = static_cast<unsigned char>(27 + rec + (fCompressed ? 4 : 0));
    return true;
}

// Proves the match by signing a fresh hash and verifying it with the given public key, which
// exercises both signing and verification.
bool CKey::VerifyPubKey(const CPubKey& pubkey) const
{
    // Both forms describe the same curve point but hash to different key ids, so a differing form
    // counts as a mismatch.
    if (pubkey.IsCompressed() != fCompressed) return false;
    unsigned char rnd[8];
    GetRandBytes(rnd, sizeof(rnd));
    // The terminating NUL of the text is left out.
    std::vector<unsigned char> text(KEY_CHECK_TEXT, KEY_CHECK_TEXT + sizeof(KEY_CHECK_TEXT) - 1);
    text.insert(text.end(), rnd, rnd + sizeof(rnd));
    const uint256 hash = DoubleSha256(text.begin(), text.end());
    std::vector<unsigned char> vchSig;
    SignDer(hash, vchSig);
    return pubkey.VerifySignature(hash, vchSig);
}

bool CKey::DeriveChild(CKey& keyChild, ChainCode& ccChild, unsigned int nChild, const ChainCode& cc) const
{
    KEY_ASSERT(IsValid());
    // Only a normal child hashes the public key, so a hardened one is spared the curve
    // multiplication and gets an empty placeholder.
    return DeriveChild(keyChild, ccChild, nChild, cc, (nChild >> 31) == 0 ? DerivePubKey() : CPubKey());
}

bool CKey::DeriveChild(CKey& keyChild, ChainCode& ccChild, unsigned int nChild, const ChainCode& cc,
                       const CPubKey& pubkey) const
{
    KEY_ASSERT(IsValid());
    KEY_ASSERT(IsCompressed());
    // On the stack rather than the heap: its page is mostly the one of the caller's locked keys,
    // so a run of derivations does not lock and unlock a page of its own for every child.
    unsigned char out[64];
    LockObjectInMemory(out);
    // The top bit of the index picks the hash input. A normal child uses the parent's 33-byte
    // public key, so the matching public key can be derived without the secret; a hardened child
    // uses a zero byte and the secret.
    if ((nChild >> 31) == 0) {
        KEY_ASSERT(pubkey.begin() + 33 == pubkey.end());
        Bip32ChildHash(cc.begin(), nChild, pubkey[0], pubkey.begin() + 1, out);
    } else {
        KEY_ASSERT(size() == 32);
        Bip32ChildHash(cc.begin(), nChild, 0, keydata, out);
    }
    // The right half of the hash becomes the child's chain code, the left half is added to the
    // parent secret below.
    std::memcpy(ccChild.begin(), out + 32, 32);
    std::memcpy(keyChild.keydata, keydata, sizeof(keydata));
    // The sum is taken modulo the curve order. It fails if the left half is not below the order or
    // the sum is zero; the child is then marked invalid, though its chain code has already been
    // written.
    const bool ret = secp256k1_ec_seckey_tweak_add(secp256k1_context_sign, keyChild.keydata, out) == 1;
    WipeAndUnlockObject(out);
    keyChild.fCompressed = true;
    keyChild.fValid = ret;
    return ret;
}

// The layout is depth at 0, fingerprint at 1, big-endian child index at 5, chain code at 9 and key
// at 41, which makes 74 bytes.
void CExtendedKey::EncodeBip32(unsigned char code[BIP32_EXTKEY_SIZE]) const
{
    code[0] = nDepth;
    std::memcpy(code + 1, vchFingerprint, 4);
    WriteBE32(code + 5, nChild);
    std::memcpy(code + 9, chaincode.begin(), 32);
    // Pads the 32-byte secret to 33 bytes, the size of a compressed public key.
    code[41] = 0;
    KEY_ASSERT(key.size() == 32);
    std::memcpy(code + 42, key.begin(), 32);
}

void CExtendedKey::DecodeBip32(const unsigned char code[BIP32_EXTKEY_SIZE])
{
    nDepth = code[0];
    std::memcpy(vchFingerprint, code + 1, 4);
    nChild = ReadBE32(code + 5);
    std::memcpy(chaincode.begin(), code + 9, 32);
    key.SetSecret(code + 42, code + BIP32_EXTKEY_SIZE, true);
}

bool CExtendedKey::DeriveChild(CExtendedKey& out, unsigned int nChild_) const
{
    // The public key is needed even for a hardened child, because the parent fingerprint is taken
    // from its id.
    return DeriveChild(out, nChild_, key.DerivePubKey());
}

bool CExtendedKey::DeriveChild(CExtendedKey& out, unsigned int nChild_, const CPubKey& pubkey) const
{
    out.nDepth = static_cast<unsigned char>(nDepth + 1);
    const CKeyID id = pubkey.GetID();
    std::memcpy(out.vchFingerprint, id.begin(), 4);
    // The index is kept with its hardened bit, so child 0 hardened is stored as 0x80000000.
    out.nChild = nChild_;
    return key.DeriveChild(out.key, out.chaincode, nChild_, chaincode, pubkey);
}

// Depth, fingerprint, index and chain code carry over unchanged; only the secret is replaced by
// its public key.
CExtendedPubKey CExtendedKey::ToExtPubKey() const
{
    CExtendedPubKey ret;
    ret.nDepth = nDepth;
    std::memcpy(ret.vchFingerprint, vchFingerprint, 4);
    ret.nChild = nChild;
    ret.chaincode = chaincode;
    ret.pubkey = key.DerivePubKey();
    return ret;
}

void CExtendedKey::SetMasterFromSeed(const unsigned char* seed, unsigned int nSeedLen)
{
    SecureByteVector out(64);
    CHmacSha512Hasher(BIP32_SEED_KEY, sizeof(BIP32_SEED_KEY)).Update(seed, nSeedLen).Finish(out.data());
    // The left 32 bytes of the HMAC are the master secret and the right 32 its chain code. The
    // zero depth, index and fingerprint below mark a key without a parent.
    key.SetSecret(out.data(), out.data() + 32, true);
    std::memcpy(chaincode.begin(), out.data() + 32, 32);
    nDepth = 0;
    nChild = 0;
    std::memset(vchFingerprint, 0, sizeof(vchFingerprint));
}

// Asserts that no context exists yet, so a second start needs StopEllipticCurve in between.
void StartEllipticCurve()
{
    KEY_ASSERT(secp256k1_context_sign == NULL);
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    KEY_ASSERT(ctx != NULL);
    {
        // Blinds the signing computations against side channels.
        SecureByteVector seed(32);
        GetRandBytes(seed.data(), 32);
        int ret = secp256k1_context_randomize(ctx, seed.data());
        KEY_ASSERT(ret);
    }
    // Stored only after the blinding succeeded, so no key operation sees a half-prepared context.
    secp256k1_context_sign = ctx;
}

// Does nothing when no context was started, and leaves the pointer null so that a later start
// passes its assertion.
void StopEllipticCurve()
{
    secp256k1_context* ctx = secp256k1_context_sign;
    secp256k1_context_sign = nullptr;
    if (ctx) secp256k1_context_destroy(ctx);
}

// Needs the context from StartEllipticCurve. A throwaway key goes through generation, public key
// derivation, signing and verification, and false means the two halves do not agree.
bool EllipticCurveSelfTest()
{
    CKey key;
    key.GenerateNew(true);
    const CPubKey pubkey = key.DerivePubKey();
    return key.VerifyPubKey(pubkey);
}
