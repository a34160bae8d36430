#ifndef VESK_KEY_BASE58_H
#define VESK_KEY_BASE58_H

#include <consensus/chainparams.h>
#include <key/destination.h>
#include <key/key.h>
#include <key/pubkey.h>
#include <support/allocators/secure.h>

#include <string>
#include <vector>

/** Base58 text of a byte range: one '1' per leading zero byte, then the number in base 58. */
std::string EncodeBase58(const unsigned char* pbegin, const unsigned char* pend);
std::string EncodeBase58(const std::vector<unsigned char>& vch);
/** Longest text the decoders take, whitespace included; the longest extended key is 112 characters. */
static constexpr size_t MAX_BASE58_TEXT_LENGTH = 200;

/** Surrounding whitespace is accepted; anything else outside the alphabet fails (a NUL inside a string object too). */
bool DecodeBase58(const char* psz, std::vector<unsigned char>& vchRet);
bool DecodeBase58(const std::string& str, std::vector<unsigned char>& vchRet);

/** Base58 of the bytes followed by the first 4 bytes of their double SHA-256. */
std::string EncodeBase58Check(const std::vector<unsigned char>& vchIn);
bool DecodeBase58Check(const char* psz, std::vector<unsigned char>& vchRet);
bool DecodeBase58Check(const std::string& str, std::vector<unsigned char>& vchRet);

/** Version bytes and data bytes of a base58-check text; the data is wiped when released. */
class CBase58Payload
{
protected:
    std::vector<unsigned char> vchVersion;
    // Secret keys pass through here, so the data lives in locked, wiped memory.
    typedef std::vector<unsigned char, SecureAllocator<unsigned char>> DataVector;
    DataVector vchData;

public:
    CBase58Payload() = default;
    virtual ~CBase58Payload();
    void SetData(const std::vector<unsigned char>& vchVersionIn, const void* pdata, size_t nSize);
    void SetData(const std::vector<unsigned char>& vchVersionIn, const unsigned char* pbegin, const unsigned char* pend);
    bool SetString(const char* psz, unsigned int nVersionBytes = 1);
    /** Refuses a text with a NUL inside. */
    bool SetString(const std::string& str, unsigned int nVersionBytes = 1);
    std::string ToString() const;
    int CompareTo(const CBase58Payload& b58) const;

    bool operator==(const CBase58Payload& b58) const { return CompareTo(b58) == 0; }
    bool operator<(const CBase58Payload& b58) const { return CompareTo(b58) < 0; }
};

/** A key-hash or script-hash address. */
class CBase58Address : public CBase58Payload
{
public:
    CBase58Address() = default;
    explicit CBase58Address(const std::string& strAddress) { SetString(strAddress); }
    explicit CBase58Address(const char* pszAddress) { SetString(pszAddress); }
    /** No destination leaves the address empty (and so invalid). */
    explicit CBase58Address(const CTxDestination& dest) { SetDestination(dest); }

    /** False, and the address unchanged, for no destination. */
    bool SetDestination(const CTxDestination& dest);
    bool SetDestination(const CTxDestination& dest, const CChainParams& params);
    bool SetScriptId(const CScriptID& id);
    bool SetScriptId(const CScriptID& id, const CChainParams& params);
    /** The key id or script id of a valid address of the selected network, else no destination. */
    CTxDestination GetDestination() const;

    bool SetKeyId(const CKeyID& id);
    bool SetKeyId(const CKeyID& id, const CChainParams& params);
    /** The 20-byte hash of a redeem script. */
    bool SetScriptHash(const blob160& hash);
    bool SetScriptHash(const blob160& hash, const CChainParams& params);

    bool IsValid() const;
    bool IsValidFor(const CChainParams& params) const;
    bool GetKeyId(CKeyID& keyID) const;
    bool IsScriptAddress() const;
    /** The 20 data bytes and 1 for a key hash or 2 for a script hash. */
    bool GetHashAndType(blob160& hashBytes, int& type) const;
};

/** A private key: the secret, then 0x01 when the key is compressed. */
class CBase58Secret : public CBase58Payload
{
public:
    CBase58Secret() = default;
    explicit CBase58Secret(const CKey& vchSecret) { SetKey(vchSecret); }

    void SetKey(const CKey& vchSecret);
    void SetKey(const CKey& vchSecret, const CChainParams& params);
    CKey GetKey() const;
    bool IsValid() const;
    bool IsValidFor(const CChainParams& params) const;
    bool SetString(const char* pszSecret);
    bool SetString(const std::string& strSecret);
};

/** Text forms of extended keys (written only, e.g. by the wallet dump). */
std::string EncodeExtendedKey(const CExtendedKey& key, const CChainParams& params);
std::string EncodeExtendedKey(const CExtendedKey& key);
std::string EncodeExtendedPubKey(const CExtendedPubKey& key, const CChainParams& params);
std::string EncodeExtendedPubKey(const CExtendedPubKey& key);

#endif // VESK_KEY_BASE58_H
