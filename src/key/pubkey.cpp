/*
 * Implements public-key work on secp256k1: ids, signature checks, key recovery and BIP32 public
 * derivation. Keys are kept as serialized bytes, and each operation that needs the curve point
 * parses them again through one shared context. That context exists only while at least one
 * CVerifyContextHandle lives, so a handle must be created before these operations and outlive
 * them. DER signatures first pass through a tolerant parser that reduces them to the fixed 64-byte
 * form the library reads.
 */
#include <key/pubkey.h>

#include <crypto/common.h>
#include <crypto/ripemd160.h>
#include <crypto/sha256.h>
#include <primitives/hash.h>

#include <secp256k1_recovery.h>

#include <cstdio>
#include <cstdlib>

namespace {

secp256k1_context* secp256k1_context_verify = nullptr;
// Number of live handles; a plain integer, so handles must not be created or destroyed
// concurrently.
int32_t g_verifyContextRefs = 0;

} // namespace

void KeyAssertionFailed(const char* expression, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", file, line, expression);
    std::fflush(stderr);
    std::abort();
}

// Returns 0 only when the structure cannot be read. Readable but out-of-range values still return
// 1, with sig set to the all-zero signature that fails verification later. Bytes after the second
// integer are ignored.
int ParseLaxDerSignature(const secp256k1_context* ctx, secp256k1_ecdsa_signature* sig,
                         const unsigned char* input, size_t inputlen)
{
    unsigned char compact[64] = {0};
    size_t pos = 0;

    // Well formed, never verifies: what overflowing values turn into.
    secp256k1_ecdsa_signature_parse_compact(ctx, sig, compact);

    // Sequence tag and length; the length itself is not trusted.
    if (pos == inputlen || input[pos] != 0x30) return 0;
    pos++;
    if (pos == inputlen) return 0;
    size_t lenbyte = input[pos++];
    if (lenbyte & 0x80) {
        // Long form: the low seven bits count the length bytes that follow, and these are skipped
        // unread. For 0x81 0x46, lenbyte becomes 1 and pos moves past 0x46.
        lenbyte -= 0x80;
        if (lenbyte > inputlen - pos) return 0;
        pos += lenbyte;
    }

    // One INTEGER; writes where its value starts and how long it is.
    auto readInteger = [&](size_t& valuePos, size_t& valueLen) -> bool {
        // pos never exceeds inputlen, so the subtractions inputlen - pos below cannot wrap around.
        if (pos == inputlen || input[pos] != 0x02) return false;
        pos++;
        if (pos == inputlen) return false;
        size_t len = input[pos++];
        if (len & 0x80) {
            size_t n = len - 0x80;
            if (n > inputlen - pos) return false;
            // Padding zeros in the length are dropped before the size limit applies: 0x82 0x00
            // 0x21 leaves one byte and gives len = 33.
            while (n > 0 && input[pos] == 0) {
                pos++;
                n--;
            }
            // At most seven significant bytes remain, so the shifts below cannot overflow a 64-bit
            // size_t.
            if (n >= 8) return false;
            len = 0;
            while (n > 0) {
                len = (len << 8) + input[pos];
                pos++;
                n--;
            }
        }
        if (len > inputlen - pos) return false;
        valuePos = pos;
        valueLen = len;
        pos += len;
        return true;
    };

    size_t rpos, rlen, spos, slen;
    if (!readInteger(rpos, rlen)) return 0;
    if (!readInteger(spos, slen)) return 0;

    // DER puts a zero byte before a value whose top bit is set, so a 32-byte number may arrive as
    // 33 bytes. Stripping zeros comes before the length test for that reason.
    while (rlen > 0 && input[rpos] == 0) {
        rlen--;
        rpos++;
    }
    while (slen > 0 && input[spos] == 0) {
        slen--;
        spos++;
    }
    bool overflow = rlen > 32 || slen > 32;
    if (!overflow) {
        // Right-aligns each number in its 32-byte half: with rlen = 31 the copy starts at compact
        // + 1 and compact[0] stays zero.
        if (rlen) std::memcpy(compact + 32 - rlen, input + rpos, rlen);
        if (slen) std::memcpy(compact + 64 - slen, input + spos, slen);
        // Values that fit 32 bytes can still be refused here, when r or s is not below the curve
        // order.
        overflow = !secp256k1_ecdsa_signature_parse_compact(ctx, sig, compact);
    }
    if (overflow) {
        std::memset(compact, 0, sizeof(compact));
        secp256k1_ecdsa_signature_parse_compact(ctx, sig, compact);
    }
    return 1;
}

// RIPEMD-160 of SHA-256 over the serialized bytes, so the compressed and uncompressed forms of one
// point have different ids.
CKeyID CPubKey::GetID() const
{
    unsigned char sha[CSha256Hasher::OUTPUT_SIZE];
    CSha256Hasher().Update(vch, size()).Finish(sha);
    blob160 id;
    CRipemd160Hasher().Update(sha, sizeof(sha)).Finish(id.begin());
    return CKeyID(id);
}

uint256 CPubKey::GetHash() const
{
    return DoubleSha256(begin(), end());
}

// Parsing proves that the bytes describe a point on the curve, which a look at length and prefix
// cannot.
bool CPubKey::IsValidPoint() const
{
    const unsigned int len = size();
    if (len == 0) return false;
    secp256k1_pubkey pubkey;
    return secp256k1_ec_pubkey_parse(secp256k1_context_verify, &pubkey, vch, len) == 1;
}

bool CPubKey::VerifySignature(const uint256& hash, const std::vector<unsigned char>& vchSig) const
{
    if (!IsValid()) return false;
    secp256k1_pubkey pubkey;
    if (!secp256k1_ec_pubkey_parse(secp256k1_context_verify, &pubkey, vch, size())) return false;
    if (vchSig.empty()) return false;
    secp256k1_ecdsa_signature sig;
    if (!ParseLaxDerSignature(secp256k1_context_verify, &sig, vchSig.data(), vchSig.size())) return false;
    // The library verifies lower-S signatures only; the network accepts both forms.
    secp256k1_ecdsa_signature_normalize(secp256k1_context_verify, &sig, &sig);
    return secp256k1_ecdsa_verify(secp256k1_context_verify, &sig, hash.begin(), &pubkey) == 1;
}

bool CPubKey::IsLowSSignature(const std::vector<unsigned char>& vchSig)
{
    secp256k1_ecdsa_signature sig;
    if (!ParseLaxDerSignature(secp256k1_context_verify, &sig, vchSig.data(), vchSig.size())) return false;
    // The library returns 1 when s was in the upper half, hence the negation; the null output asks
    // for the test alone. A signature with out-of-range values was zeroed by the parser and
    // therefore counts as low.
    return !secp256k1_ecdsa_signature_normalize(secp256k1_context_verify, nullptr, &sig);
}

bool CPubKey::RecoverFromCompactSignature(const uint256& hash, const std::vector<unsigned char>& vchSig)
{
    if (vchSig.size() != COMPACT_SIGNATURE_SIZE) return false;
    const int header = vchSig[0];
    // Header 32 gives 32 - 27 = 5: recovery id 1 and the compressed bit set. The mask keeps recid
    // within the 0 to 3 the library demands.
    const int recid = (header - 27) & 3;
    const bool fComp = ((header - 27) & 4) != 0;
    secp256k1_ecdsa_recoverable_signature sig;
    if (!secp256k1_ecdsa_recoverable_signature_parse_compact(secp256k1_context_verify, &sig, &vchSig[1], recid)) return false;
    secp256k1_pubkey pubkey;
    if (!secp256k1_ecdsa_recover(secp256k1_context_verify, &pubkey, &sig, hash.begin())) return false;
    unsigned char pub[SIZE];
    size_t publen = SIZE;
    secp256k1_ec_pubkey_serialize(secp256k1_context_verify, pub, &publen, &pubkey,
                                  fComp ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    // Reached only after every step succeeded, so a failed recovery leaves this key as it was.
    Set(pub, pub + publen);
    return true;
}

// Parsing a compressed key computes y from x and the parity prefix. The point stays the same, but
// GetID and GetHash change with the bytes.
bool CPubKey::MakeUncompressed()
{
    if (!IsValid()) return false;
    secp256k1_pubkey pubkey;
    if (!secp256k1_ec_pubkey_parse(secp256k1_context_verify, &pubkey, vch, size())) return false;
    unsigned char pub[SIZE];
    size_t publen = SIZE;
    secp256k1_ec_pubkey_serialize(secp256k1_context_verify, pub, &publen, &pubkey, SECP256K1_EC_UNCOMPRESSED);
    Set(pub, pub + publen);
    return true;
}

bool CPubKey::DeriveChild(CPubKey& pubkeyChild, ChainCode& ccChild, unsigned int nChild, const ChainCode& cc) const
{
    KEY_ASSERT(IsValid());
    // Indexes from 2^31 up are hardened, and their hash needs the private key.
    KEY_ASSERT((nChild >> 31) == 0);
    KEY_ASSERT(begin() + 33 == end());
    unsigned char out[64];
    Bip32ChildHash(cc.begin(), nChild, vch[0], vch + 1, out);
    // The hash's left half is the tweak added to the point, the right half the child's chain code.
    // ccChild is written before the steps that can fail, so use it only when the result is true.
    std::memcpy(ccChild.begin(), out + 32, 32);
    secp256k1_pubkey pubkey;
    if (!secp256k1_ec_pubkey_parse(secp256k1_context_verify, &pubkey, vch, size())) return false;
    // Fails when the tweak is not below the curve order or the sum is the point at infinity; that
    // index then has no child.
    if (!secp256k1_ec_pubkey_tweak_add(secp256k1_context_verify, &pubkey, out)) return false;
    unsigned char pub[COMPRESSED_SIZE];
    size_t publen = COMPRESSED_SIZE;
    secp256k1_ec_pubkey_serialize(secp256k1_context_verify, pub, &publen, &pubkey, SECP256K1_EC_COMPRESSED);
    pubkeyChild.Set(pub, pub + publen);
    return true;
}

void CExtendedPubKey::EncodeBip32(unsigned char code[BIP32_EXTKEY_SIZE]) const
{
    // The layout has exactly 33 bytes for the key: 1 + 4 + 4 + 32 + 33 = 74.
    KEY_ASSERT(pubkey.size() == 33);
    code[0] = nDepth;
    std::memcpy(code + 1, vchFingerprint, 4);
    WriteBE32(code + 5, nChild);
    std::memcpy(code + 9, chaincode.begin(), 32);
    std::memcpy(code + 41, pubkey.begin(), 33);
}

// Reads the offsets that EncodeBip32 writes and reports no errors, so the caller has to check the
// resulting key.
void CExtendedPubKey::DecodeBip32(const unsigned char code[BIP32_EXTKEY_SIZE])
{
    nDepth = code[0];
    std::memcpy(vchFingerprint, code + 1, 4);
    nChild = ReadBE32(code + 5);
    std::memcpy(chaincode.begin(), code + 9, 32);
    pubkey.Set(code + 41, code + BIP32_EXTKEY_SIZE);
}

bool CExtendedPubKey::DeriveChild(CExtendedPubKey& out, unsigned int nChild_) const
{
    out.nDepth = static_cast<unsigned char>(nDepth + 1);
    const CKeyID id = pubkey.GetID();
    // A child carries the first four bytes of its parent's id, so the id is taken from this key
    // and not from out.
    std::memcpy(out.vchFingerprint, id.begin(), 4);
    out.nChild = nChild_;
    // The fields above are already set if this fails; out is meaningful only when true is
    // returned.
    return pubkey.DeriveChild(out.pubkey, out.chaincode, nChild_, chaincode);
}

// The first handle creates the context; later ones only raise the count.
CVerifyContextHandle::CVerifyContextHandle()
{
    if (g_verifyContextRefs == 0) {
        KEY_ASSERT(secp256k1_context_verify == NULL);
        secp256k1_context_verify = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        KEY_ASSERT(secp256k1_context_verify != NULL);
    }
    g_verifyContextRefs++;
}

CVerifyContextHandle::~CVerifyContextHandle()
{
    g_verifyContextRefs--;
    if (g_verifyContextRefs == 0) {
        KEY_ASSERT(secp256k1_context_verify != NULL);
        secp256k1_context_destroy(secp256k1_context_verify);
        // Back to null, so that a handle created later passes the constructor's assertion and
        // makes a new context.
        secp256k1_context_verify = nullptr;
    }
}
