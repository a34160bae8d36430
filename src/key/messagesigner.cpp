/*
 * Signs text messages and checks such signatures by recovering the signer's public key instead of
 * taking it as input. The text calls hash the message first and hand the result to the hash-level
 * calls. Both verifiers run through one helper that turns hash and signature into a key id, then
 * compare that id with the expected one. A failed check leaves its reason in strErrorRet; a
 * successful one does not touch it. Recovery uses the shared verification context, so a
 * CVerifyContextHandle must be alive.
 */
#include <key/messagesigner.h>

#include <key/base58.h>
#include <primitives/serialize.h>
#include <primitives/streams.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>

namespace {

// Hash streams take a type and a version; neither changes the bytes of two texts.
constexpr int MESSAGE_HASH_VERSION = 70210;

bool RecoveredKeyId(const uint256& hash, const std::vector<unsigned char>& vchSig, CKeyID& idRet, std::string& strErrorRet)
{
    CPubKey recovered;
    if (!recovered.RecoverFromCompactSignature(hash, vchSig)) {
        strErrorRet = "Error recovering public key.";
        return false;
    }
    // The id hashes the key in the compression the signature's header names, so a signature marked
    // compressed does not match the id of the same key's uncompressed form.
    idRet = recovered.GetID();
    return true;
}

} // namespace

uint256 CMessageSignature::MessageHash(const std::string& strMessage)
{
    CHashStream ss(SER_GETHASH, MESSAGE_HASH_VERSION);
    // Both texts go in with a length prefix, so the border between them is fixed: for "hello" the
    // hashed bytes are 1 + 25 + 1 + 5 = 32.
    ss << std::string(SignedMessageMagic) << strMessage;
    return ss.GetHash();
}

bool CMessageSignature::GetKeysFromSecret(const std::string& strSecret, CKey& keyRet, CPubKey& pubkeyRet)
{
    CBase58Secret secret;
    if (!secret.SetString(strSecret)) return false;
    keyRet = secret.GetKey();
    // On this failure keyRet has already been overwritten, while pubkeyRet is still untouched.
    if (!keyRet.IsValid()) return false;
    pubkeyRet = keyRet.DerivePubKey();
    return true;
}

bool CMessageSignature::SignMessage(const std::string& strMessage, std::vector<unsigned char>& vchSigRet, const CKey& key)
{
    return SignHash(MessageHash(strMessage), key, vchSigRet);
}

bool CMessageSignature::VerifyMessage(const CPubKey& pubkey, const std::vector<unsigned char>& vchSig,
                                      const std::string& strMessage, std::string& strErrorRet)
{
    return VerifyHashByPubKey(MessageHash(strMessage), pubkey, vchSig, strErrorRet);
}

bool CMessageSignature::VerifyMessage(const CKeyID& keyID, const std::vector<unsigned char>& vchSig,
                                      const std::string& strMessage, std::string& strErrorRet)
{
    return VerifyHashByKeyId(MessageHash(strMessage), keyID, vchSig, strErrorRet);
}

bool CMessageSignature::SignHash(const uint256& hash, const CKey& key, std::vector<unsigned char>& vchSigRet)
{
    return key.SignRecoverable(hash, vchSigRet);
}

bool CMessageSignature::VerifyHashByPubKey(const uint256& hash, const CPubKey& pubkey,
                                           const std::vector<unsigned char>& vchSig, std::string& strErrorRet)
{
    CKeyID recovered;
    if (!RecoveredKeyId(hash, vchSig, recovered, strErrorRet)) return false;
    // Comparing ids rather than points makes the compression count as well.
    if (recovered != pubkey.GetID()) {
        strErrorRet = FormatToString("Keys don't match: pubkey=%s, pubkeyFromSig=%s, hash=%s, vchSig=%s",
                                     pubkey.GetID().ToString(), recovered.ToString(), hash.ToString(),
                                     EncodeBase64Bytes(vchSig.data(), vchSig.size()));
        return false;
    }
    return true;
}

// For a caller that holds only a key's hash: the signature itself supplies the public key.
bool CMessageSignature::VerifyHashByKeyId(const uint256& hash, const CKeyID& keyID,
                                          const std::vector<unsigned char>& vchSig, std::string& strErrorRet)
{
    CKeyID recovered;
    if (!RecoveredKeyId(hash, vchSig, recovered, strErrorRet)) return false;
    if (recovered != keyID) {
        strErrorRet = FormatToString("Keys don't match: keyid=%s, pubkeyFromSig=%s, hash=%s, vchSig=%s",
                                     keyID.ToString(), recovered.ToString(), hash.ToString(),
                                     EncodeBase64Bytes(vchSig.data(), vchSig.size()));
        return false;
    }
    return true;
}
