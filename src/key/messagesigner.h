#ifndef VESK_KEY_MESSAGESIGNER_H
#define VESK_KEY_MESSAGESIGNER_H

#include <key/key.h>
#include <key/pubkey.h>
#include <primitives/uint256.h>

#include <string>
#include <vector>

/** Every signed message is hashed behind this text, so a message signature never signs a transaction. */
inline constexpr char SignedMessageMagic[] = "Zentavor Signed Message:\n";

/** Compact recoverable signatures over text messages; no state. */
class CMessageSignature
{
public:
    /** Double SHA-256 of the magic and the message, each as compact size and bytes. */
    static uint256 MessageHash(const std::string& strMessage);

    /** Key pair from a private-key text of the selected network. */
    static bool GetKeysFromSecret(const std::string& strSecret, CKey& keyRet, CPubKey& pubkeyRet);

    static bool SignMessage(const std::string& strMessage, std::vector<unsigned char>& vchSigRet, const CKey& key);
    static bool VerifyMessage(const CPubKey& pubkey, const std::vector<unsigned char>& vchSig,
                              const std::string& strMessage, std::string& strErrorRet);
    static bool VerifyMessage(const CKeyID& keyID, const std::vector<unsigned char>& vchSig,
                              const std::string& strMessage, std::string& strErrorRet);

    static bool SignHash(const uint256& hash, const CKey& key, std::vector<unsigned char>& vchSigRet);
    static bool VerifyHashByPubKey(const uint256& hash, const CPubKey& pubkey, const std::vector<unsigned char>& vchSig,
                                   std::string& strErrorRet);
    static bool VerifyHashByKeyId(const uint256& hash, const CKeyID& keyID, const std::vector<unsigned char>& vchSig,
                                  std::string& strErrorRet);
};

#endif // VESK_KEY_MESSAGESIGNER_H
