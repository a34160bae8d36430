#ifndef VESK_KEY_KEY_H
#define VESK_KEY_KEY_H

#include <key/pubkey.h>
#include <primitives/uint256.h>
#include <support/allocators/secure.h>

#include <cstring>
#include <vector>

/** A private key in its DER form, as stored in wallet key records. */
typedef std::vector<unsigned char, SecureAllocator<unsigned char>> CPrivKey;

/** A secp256k1 private key. The secret's bytes are locked in memory and wiped when the key dies. */
class CKey
{
public:
    static constexpr unsigned int PRIVATE_KEY_SIZE = 214;

private:
    bool fValid;
    bool fCompressed;
    unsigned char keydata[32];

    void Lock() { LockObjectInMemory(keydata); }

public:
    CKey() : fValid(false), fCompressed(false)
    {
        Lock();
        std::memset(keydata, 0, sizeof(keydata));
    }
    CKey(const CKey& other) : fValid(other.fValid), fCompressed(other.fCompressed)
    {
        Lock();
        std::memcpy(keydata, other.keydata, sizeof(keydata));
    }
    CKey& operator=(const CKey& other)
    {
        if (this == &other) return *this;
        fValid = other.fValid;
        fCompressed = other.fCompressed;
        std::memcpy(keydata, other.keydata, sizeof(keydata));
        return *this;
    }
    ~CKey() { WipeAndUnlockObject(keydata); }

    friend bool operator==(const CKey& a, const CKey& b)
    {
        return a.fCompressed == b.fCompressed && a.size() == b.size() &&
               std::memcmp(a.keydata, b.keydata, a.size()) == 0;
    }
    friend bool operator!=(const CKey& a, const CKey& b) { return !(a == b); }

    /** Takes the secret when it is 32 bytes the library accepts; otherwise the key is invalid. */
    template <typename T>
    void SetSecret(const T pbegin, const T pend, bool fCompressedIn)
    {
        if (static_cast<size_t>(pend - pbegin) != sizeof(keydata) || !IsValidSecret(&pbegin[0])) {
            fValid = false;
            return;
        }
        std::memcpy(keydata, &pbegin[0], sizeof(keydata));
        fValid = true;
        fCompressed = fCompressedIn;
    }

    unsigned int size() const { return fValid ? sizeof(keydata) : 0; }
    const unsigned char* begin() const { return keydata; }
    const unsigned char* end() const { return keydata + size(); }
    bool IsValid() const { return fValid; }
    bool IsCompressed() const { return fCompressed; }

    /** Not zero and below the curve order. */
    static bool IsValidSecret(const unsigned char vch[32]);

    void GenerateNew(bool fCompressed);
    CPubKey DerivePubKey() const;
    /** The 214-byte ECPrivateKey structure with explicit curve parameters. */
    CPrivKey ExportDer() const;
    bool SetFromDer(const CPrivKey& privkey, bool fCompressed);
    /** Loads a stored key; its compression comes from the stored public key. */
    bool LoadWithPubKey(const CPrivKey& privkey, const CPubKey& vchPubKey, bool fSkipCheck);

    /** Lower-S DER signature with an RFC 6979 nonce; a non-zero test value varies the nonce. */
    bool SignDer(const uint256& hash, std::vector<unsigned char>& vchSig, uint32_t test_case = 0) const;
    /** 65-byte compact signature: header 27 + recovery id (+4 compressed), then r and s. */
    bool SignRecoverable(const uint256& hash, std::vector<unsigned char>& vchSig) const;
    /** Signs and verifies a random hash: the public key belongs to this key in this compression. */
    bool VerifyPubKey(const CPubKey& pubkey) const;
    /** BIP32 private child derivation; the key must be valid and compressed. */
    bool DeriveChild(CKey& keyChild, ChainCode& ccChild, unsigned int nChild, const ChainCode& cc) const;
    /** The same for a caller that holds this key's public key already (a normal child hashes it). */
    bool DeriveChild(CKey& keyChild, ChainCode& ccChild, unsigned int nChild, const ChainCode& cc,
                     const CPubKey& pubkey) const;
};

/** A BIP32 extended private key. */
struct CExtendedKey {
    static constexpr unsigned int BIP32_EXTKEY_SIZE = 74;

    unsigned char nDepth = 0;
    unsigned char vchFingerprint[4] = {0, 0, 0, 0};
    unsigned int nChild = 0;
    ChainCode chaincode;
    CKey key;

    friend bool operator==(const CExtendedKey& a, const CExtendedKey& b)
    {
        return a.nDepth == b.nDepth && std::memcmp(a.vchFingerprint, b.vchFingerprint, 4) == 0 &&
               a.nChild == b.nChild && a.chaincode == b.chaincode && a.key == b.key;
    }

    /** The BIP32 serialization without its version prefix; the key must be valid. */
    void EncodeBip32(unsigned char code[BIP32_EXTKEY_SIZE]) const;
    void DecodeBip32(const unsigned char code[BIP32_EXTKEY_SIZE]);
    bool DeriveChild(CExtendedKey& out, unsigned int nChild) const;
    /** The same with this key's public key given, for a caller deriving many children of one key. */
    bool DeriveChild(CExtendedKey& out, unsigned int nChild, const CPubKey& pubkey) const;
    CExtendedPubKey ToExtPubKey() const;
    /** BIP32 master key; the key is invalid in the rare case the seed's hash is no valid secret. */
    void SetMasterFromSeed(const unsigned char* seed, unsigned int nSeedLen);
};

/** Strict-enough DER import: only the version and the secret are read; trailing data is ignored. */
bool ParsePrivateKeyDer(const secp256k1_context* ctx, unsigned char out32[32], const unsigned char* der, size_t derlen);

/** Creates the process-wide signing context; start-up calls it once before any key is used. */
void StartEllipticCurve();
/** Destroys the signing context at the end of shutdown. */
void StopEllipticCurve();
/** A new key signs and verifies with its own public key. */
bool EllipticCurveSelfTest();

#endif // VESK_KEY_KEY_H
