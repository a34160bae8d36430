#ifndef VESK_WALLET_CRYPTER_H
#define VESK_WALLET_CRYPTER_H

#include <key/hdchain.h>
#include <key/key.h>
#include <key/pubkey.h>
#include <primitives/serialize.h>
#include <primitives/uint256.h>
#include <script/keystore.h>
#include <support/allocators/secure.h>
#include <util/sync.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/signals2/signal.hpp>

/** AES-256 key length. */
constexpr unsigned int WALLET_CRYPTO_KEY_SIZE = 32;
/** Length of the salt of a passphrase derivation. */
constexpr unsigned int WALLET_CRYPTO_SALT_SIZE = 8;
/** The vector buffer is as long as a key; the cipher reads its first AES_BLOCK bytes. */
constexpr unsigned int WALLET_CRYPTO_IV_SIZE = 32;
/** The AES block, and so the most PKCS#7 padding adds. */
constexpr unsigned int WALLET_CRYPTO_BLOCK_SIZE = 16;
/** The round count a new master-key record starts with, and the least the wallet ever uses. */
constexpr unsigned int DEFAULT_DERIVE_ITERATIONS = 25000;

/**
 * The stored master key: the 32-byte key that encrypts every wallet secret, itself encrypted
 * under a key derived from the passphrase with this record's salt, method and round count.
 */
class CMasterKey
{
public:
    std::vector<unsigned char> vchEncryptedKey;
    std::vector<unsigned char> vchKeySalt;
    /** 0 is the only method: EVP_BytesToKey with SHA-512. */
    uint32_t nDeriveMethod = 0;
    uint32_t nDeriveIterations = DEFAULT_DERIVE_ITERATIONS;
    /** Room for parameters of a later method; always empty. */
    std::vector<unsigned char> vchDeriveParams;

    SERIALIZE_METHODS(CMasterKey, obj)
    {
        READWRITE(obj.vchEncryptedKey, obj.vchKeySalt, obj.nDeriveMethod, obj.nDeriveIterations, obj.vchDeriveParams);
    }
};

/**
 * A passphrase-derived (or given) AES-256-CBC key and vector, for one derivation or one secret.
 * Both buffers stay page-locked for the object's life and are wiped when it dies.
 */
class CWalletCrypter
{
protected:
    unsigned char vchAesKey[WALLET_CRYPTO_KEY_SIZE];
    unsigned char vchAesIV[WALLET_CRYPTO_IV_SIZE];
    bool fKeyReady;

public:
    CWalletCrypter();
    ~CWalletCrypter();
    CWalletCrypter(const CWalletCrypter&) = delete;
    CWalletCrypter& operator=(const CWalletCrypter&) = delete;

    /** Method 0 only; a salt of exactly 8 bytes and at least one round, else false with nothing changed. */
    bool DeriveKeyFromPassphrase(const SecureString& strKeyData, const std::vector<unsigned char>& chSalt,
                                 uint32_t nRounds, uint32_t nDerivationMethod);
    /** Both exactly 32 bytes. */
    bool SetKeyAndIV(const SecureByteVector& chNewKey, const std::vector<unsigned char>& chNewIV);
    /** PKCS#7-padded: the cipher is 16 x (plain length / 16 + 1) bytes. */
    bool EncryptBytes(const SecureByteVector& vchPlaintext, std::vector<unsigned char>& vchCiphertext) const;
    /** Fails on a final block with bad padding, which is how a wrong key usually shows. */
    bool DecryptBytes(const std::vector<unsigned char>& vchCiphertext, SecureByteVector& vchPlaintext) const;
    /** Wipes key and vector; the crypter has no key afterwards. */
    void CleanKey();
    bool IsKeyReady() const { return fKeyReady; }
};

/** Encrypts one secret under the master key; the vector comes from the secret's own 32-byte value. */
bool EncryptWalletSecret(const SecureByteVector& vMasterKey, const SecureByteVector& vchPlaintext, const uint256& nIV,
                         std::vector<unsigned char>& vchCiphertext);
bool DecryptWalletSecret(const SecureByteVector& vMasterKey, const std::vector<unsigned char>& vchCiphertext,
                         const uint256& nIV, SecureByteVector& vchPlaintext);
/** Decrypts a stored private key and checks that it belongs to its public key. */
bool DecryptWalletKey(const SecureByteVector& vMasterKey, const std::vector<unsigned char>& vchCryptedSecret,
                      const CPubKey& vchPubKey, CKey& key);

/** AES-256-CBC with PKCS#7 over texts: a 32-byte key and a 16-byte vector; nothing of the wallet. */
bool EncryptAES256(const SecureString& sKey, const SecureString& sPlaintext, const std::string& sIV,
                   std::string& sCiphertext);
bool DecryptAES256(const SecureString& sKey, const std::string& sCiphertext, const std::string& sIV,
                   SecureString& sPlaintext);

/** Encrypted private keys by key id: the public key and the 48-byte encrypted secret. */
typedef std::map<CKeyID, std::pair<CPubKey, std::vector<unsigned char>>> CryptedKeyMap;

/**
 * What an unlock settled of a key that had other encrypted secrets on file: the one that decrypts
 * to its public key when it is not the record's (empty when the record's own does), and every
 * other secret, which the file no longer needs.
 */
struct KeyCandidatesSettled {
    CPubKey pubkey;
    std::vector<unsigned char> vchChosen;
    std::vector<std::vector<unsigned char>> vDropped;
};

/**
 * The wallet's key store: the plain store, or once encrypted, keys and HD chain secrets held only
 * under the master key, which is in memory only while the store is unlocked. Locked: no master
 * key. Unlocked for mixing only: master key held, but spending and signing see the store as locked.
 */
class CCryptoKeyStore : public CBasicKeyStore
{
protected:
    CryptedKeyMap mapEncryptedKeys GUARDED_BY(cs_KeyStore);
    /** Other encrypted secrets a salvage found for a key, which no check could choose between without the master key. */
    std::map<CKeyID, std::pair<CPubKey, std::vector<std::vector<unsigned char>>>> mapKeyCandidates GUARDED_BY(cs_KeyStore);
    /** Seed, mnemonic and its passphrase encrypted, each with the chain id as vector source. */
    CHDChain encryptedHDChain;
    /** 32 bytes while unlocked, empty while locked. */
    SecureByteVector vActiveMasterKey GUARDED_BY(cs_KeyStore);
    /** Set once and for good; while set the plain key map stays empty. */
    std::atomic<bool> fUseEncryption{false};
    /** A first unlock has decrypted every key once; later unlocks check one key. */
    bool fFullyChecked GUARDED_BY(cs_KeyStore) = false;
    std::atomic<bool> fMixingOnly{false};

public:
    /** Which unlock is in force and until when (seconds since 1970); 0 while locked. */
    struct UnlockTerm {
        uint64_t nId = 0;
        int64_t nUntil = 0;
    };

private:
    /** The chain decrypted with a candidate master key, checked against its own id. */
    bool DecryptHDChainWith(const SecureByteVector& vMasterKey, CHDChain& hdChainRet) const;
    /** One record for every way of unlocking: the commands, the window, a relock timer all read it. */
    UnlockTerm unlockTerm GUARDED_BY(cs_KeyStore);

public:
    CCryptoKeyStore() = default;
    ~CCryptoKeyStore() override = default;

    bool IsEncrypted() const { return fUseEncryption; }
    /**
     * Without for-mixing: true while no master key is held or the store is unlocked for mixing only.
     * For mixing: true only while no master key is held. Never true for a plain store.
     */
    bool IsLocked(bool fForMixing = false) const;
    /** Enters encrypted mode for good; refused while plain keys are held. */
    bool SwitchToEncrypted();
    // Lock and unlock raise the status signal after releasing the key-store lock, so its handlers
    // may take any lock that comes before it.
    /**
     * Accepts the candidate when the HD chain decrypts with it to its own id, or most of the
     * encrypted keys decrypt to their own public keys (and no other master key could be that of a
     * chain that does not decrypt). A key whose record does not decrypt takes the first of its
     * other secrets that does; the keys none of whose secrets do are set aside. One that decrypts only a
     * few keys is refused with *pfOtherMasterKey set: the file holds keys under another master
     * key. With pnUntil the unlock is a new one, lasting until then: it gets the next unlock
     * number, in pnId when given.
     */
    bool UnlockWithMasterKey(const SecureByteVector& vMasterKeyIn, bool fForMixingOnly = false,
                             const int64_t* pnUntil = nullptr, uint64_t* pnId = nullptr,
                             bool* pfOtherMasterKey = nullptr) EXCLUDES(cs_KeyStore);
    /** Keeping for mixing leaves the master key in memory but refuses spending and signing. */
    bool Lock(bool fAllowMixing = false) EXCLUDES(cs_KeyStore);
    /** Locks fully only while unlock nId is still the one in force: a later unlock outlives its relock. */
    bool RelockUnlock(uint64_t nId) EXCLUDES(cs_KeyStore);
    UnlockTerm GetUnlockTerm() const EXCLUDES(cs_KeyStore);
    /** Once only, on a store without encrypted keys: every plain key through AddEncryptedKey. */
    bool EncryptAllKeys(const SecureByteVector& vMasterKeyIn);

    /** The HD chain calls take no lock of their own: their callers hold the wallet lock. */
    bool EncryptHDChain(const SecureByteVector& vMasterKeyIn);
    /** A plain store leaves the output untouched and answers true. */
    bool DecryptHDChain(CHDChain& hdChainRet) const;
    /** The chain in use (encrypted when the store is); true when it is not null. */
    bool GetHDChain(CHDChain& hdChainRet) const;
    bool GetActiveHDChain(CHDChain& hdChainRet) const { return GetHDChain(hdChainRet); }
    bool SetPlainHDChain(const CHDChain& chain);
    bool SetEncryptedHDChain(const CHDChain& chain);

    bool AddKeyPair(const CKey& key, const CPubKey& pubkey) override;
    bool HasKey(const CKeyID& address) const override;
    bool HaveKey(const CKeyID& address) const { return HasKey(address); }
    bool GetKey(const CKeyID& address, CKey& keyOut) const override;
    void ListKeyIds(std::set<CKeyID>& setAddress) const override;
    bool LookupPubKey(const CKeyID& address, CPubKey& pubkeyOut) const override;
    /** The wallet's override also writes the record; a plain store with keys refuses. */
    virtual bool AddEncryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret);
    /** Another encrypted secret the file holds for the key, for the next unlock to choose from. */
    bool AddKeyCandidate(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret) EXCLUDES(cs_KeyStore);

    /** Whether the file holds master keys besides the one an unlock tries; asked outside the store's lock. */
    virtual bool HoldsOtherMasterKeys() const { return false; }

    /**
     * Called by an unlock, outside the store's lock, with the encrypted keys that did not decrypt
     * with a master key that decrypted others: they are out of the store from then on.
     */
    virtual void KeysSetAside(const std::vector<CPubKey>& pubkeys) { (void)pubkeys; }

    /** Called by an unlock, outside the store's lock, with the keys whose other secrets it settled: the file follows. */
    virtual void KeyCandidatesChosen(const std::vector<KeyCandidatesSettled>& settled) { (void)settled; }

    /** Raised once by every successful lock or unlock, on the thread that did it. */
    boost::signals2::signal<void(CCryptoKeyStore* keystore)> StoreStatusChanged;
};

#endif // VESK_WALLET_CRYPTER_H
