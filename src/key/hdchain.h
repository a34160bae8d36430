#ifndef VESK_KEY_HDCHAIN_H
#define VESK_KEY_HDCHAIN_H

#include <key/key.h>
#include <key/pubkey.h>
#include <primitives/serialize.h>
#include <primitives/uint256.h>
#include <support/allocators/secure.h>
#include <util/sync.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

/** The next child indexes of one account's receiving (external) and change (internal) chains. */
class CHDAccount
{
public:
    uint32_t nExternalChainCounter = 0;
    uint32_t nInternalChainCounter = 0;

    SERIALIZE_METHODS(CHDAccount, obj) { READWRITE(obj.nExternalChainCounter, obj.nInternalChainCounter); }
};

/** The BIP44 coin type of the selected network. */
int SelectedBip44CoinType();

/**
 * The record all deterministic keys of a wallet come from: seed (or its ciphertext), mnemonic
 * and passphrase in secure memory, the chain id naming the plain seed, and the accounts.
 */
class CHDChain
{
public:
    static constexpr int CURRENT_VERSION = 1;

private:
    int nVersion;
    uint256 id;
    bool fCrypted;
    SecureByteVector vchSeed;
    SecureByteVector vchMnemonic;
    SecureByteVector vchMnemonicPassphrase;
    // Guards the accounts; seed, texts, id and flag are guarded by the chain's owner.
    mutable RecursiveMutex cs_accounts;
    std::map<uint32_t, CHDAccount> mapAccounts GUARDED_BY(cs_accounts);

public:
    CHDChain() { SetNull(); }
    CHDChain(const CHDChain& other);
    CHDChain& operator=(const CHDChain& other);

    SERIALIZE_METHODS(CHDChain, obj)
    {
        LockGuard<RecursiveMutex> lock(obj.cs_accounts);
        READWRITE(obj.nVersion, obj.id, obj.fCrypted, obj.vchSeed, obj.vchMnemonic, obj.vchMnemonicPassphrase,
                  obj.mapAccounts);
    }

    bool SetNull();
    bool IsNull() const { return vchSeed.empty() || id.IsNull(); }

    void SetCrypted(bool fCryptedIn) { fCrypted = fCryptedIn; }
    bool IsCrypted() const { return fCrypted; }
    int GetVersion() const { return nVersion; }

    /** Sets the seed (or, without id update, its ciphertext); true when the chain is not null afterwards. */
    bool SetSeed(const SecureByteVector& vchSeedIn, bool fUpdateID);
    SecureByteVector GetSeed() const { return vchSeed; }
    uint256 GetID() const { return id; }
    /** Double SHA-256 of the seed bytes as held. */
    uint256 GetSeedHash() const;

    /**
     * With id update: a new chain gets its seed from the phrase (a new 24-word one when empty);
     * an invalid phrase throws "SetMnemonic: invalid mnemonic". Without: the texts are stored as given.
     */
    bool SetMnemonic(const SecureString& ssMnemonic, const SecureString& ssMnemonicPassphrase, bool fUpdateID);
    bool SetMnemonic(const SecureByteVector& vchMnemonicIn, const SecureByteVector& vchMnemonicPassphraseIn, bool fUpdateID);
    bool GetMnemonic(SecureString& ssMnemonicRet, SecureString& ssMnemonicPassphraseRet) const;
    bool GetMnemonic(SecureByteVector& vchMnemonicRet, SecureByteVector& vchMnemonicPassphraseRet) const;

    /** The key at m/44'/coin type'/account'/change of the plain seed: the parent of that chain's keys. */
    void DeriveChainExtendedKey(uint32_t nAccountIndex, bool fInternal, CExtendedKey& extKeyRet) const;
    void DeriveChainExtendedKey(uint32_t nAccountIndex, bool fInternal, CExtendedKey& extKeyRet, int nCoinType) const;
    /** The key at m/44'/coin type'/account'/change/child of the plain seed. */
    void DeriveChildExtendedKey(uint32_t nAccountIndex, bool fInternal, uint32_t nChildIndex, CExtendedKey& extKeyRet) const;
    void DeriveChildExtendedKey(uint32_t nAccountIndex, bool fInternal, uint32_t nChildIndex, CExtendedKey& extKeyRet,
                                int nCoinType) const;

    size_t CountAccounts() const;
    bool GetAccount(uint32_t nAccountIndex, CHDAccount& hdAccountRet);
    bool SetAccount(uint32_t nAccountIndex, const CHDAccount& hdAccount);
};

/** The record kept for every derived public key. */
class CHDPubKey
{
public:
    static constexpr int CURRENT_VERSION = 1;

    int nVersion = CURRENT_VERSION;
    CExtendedPubKey extPubKey;
    uint256 hdchainID;
    uint32_t nAccountIndex = 0;
    uint32_t nChangeIndex = 0;

    SERIALIZE_METHODS(CHDPubKey, obj)
    {
        READWRITE(obj.nVersion, obj.extPubKey, obj.hdchainID, obj.nAccountIndex, obj.nChangeIndex);
    }

    /** "m/44'/coin type'/account'/change/child" with the selected network's coin type. */
    std::string FormatKeyPath() const;
    std::string FormatKeyPath(int nCoinType) const;
};

/**
 * For one receiving or change chain: raises nCounter past every child index held (a chain record
 * older than its keys would hand their indexes out again) and returns every index below it that
 * is not held, in order: the keys whose records are lost.
 */
std::vector<uint32_t> RaiseCounterPastHeld(uint32_t& nCounter, const std::set<uint32_t>& held);

#endif // VESK_KEY_HDCHAIN_H
