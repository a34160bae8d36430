/*
 * Holds a wallet's deterministic-key record and turns its seed into BIP44 keys. The seed is set
 * directly or derived from a mnemonic, and the id is its double SHA-256, taken only when the
 * caller asks for an id update, so ciphertext can replace the seed while the id still names the
 * plain one. Derivation uses the seed bytes as they are held, so the plain seed must be in place
 * first. The account map has a lock of its own, which each method takes for itself.
 */
#include <key/hdchain.h>

#include <consensus/chainparams.h>
#include <key/mnemonic.h>
#include <primitives/hash.h>
#include <util/tinyformat.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// Set in a child index, this bit selects hardened derivation, which needs the parent's private
// key; 44 becomes 0x8000002C.
constexpr uint32_t HARDENED = 0x80000000;

// Copies into a string whose text lies past the inline buffer, so it too is wiped on release.
void AssignSecure(SecureString& out, const SecureByteVector& in)
{
    out.clear();
    // The capacity is raised before any byte is copied, so even a 5-character text never sits in
    // the inline buffer.
    out.reserve(std::max<size_t>(in.size(), 32));
    out.assign(in.begin(), in.end());
}

} // namespace

int SelectedBip44CoinType()
{
    return Params().Bip44CoinType();
}

CHDChain::CHDChain(const CHDChain& other)
    : nVersion(other.nVersion),
      id(other.id),
      fCrypted(other.fCrypted),
      vchSeed(other.vchSeed),
      vchMnemonic(other.vchMnemonic),
      vchMnemonicPassphrase(other.vchMnemonicPassphrase)
{
    // Only the source needs locking, since no other thread can reach this object while it is being
    // constructed.
    LockGuard<RecursiveMutex> lock(other.cs_accounts);
    mapAccounts = other.mapAccounts;
}

CHDChain& CHDChain::operator=(const CHDChain& other)
{
    if (this == &other) return *this;
    nVersion = other.nVersion;
    id = other.id;
    fCrypted = other.fCrypted;
    vchSeed = other.vchSeed;
    vchMnemonic = other.vchMnemonic;
    vchMnemonicPassphrase = other.vchMnemonicPassphrase;
    // One lock at a time, so two chains assigned to each other on two threads cannot deadlock.
    std::map<uint32_t, CHDAccount> accounts;
    {
        LockGuard<RecursiveMutex> lock(other.cs_accounts);
        accounts = other.mapAccounts;
    }
    LockGuard<RecursiveMutex> lock(cs_accounts);
    mapAccounts = std::move(accounts);
    return *this;
}

bool CHDChain::SetNull()
{
    LockGuard<RecursiveMutex> lock(cs_accounts);
    nVersion = CURRENT_VERSION;
    id.Reset();
    fCrypted = false;
    vchSeed.clear();
    vchMnemonic.clear();
    vchMnemonicPassphrase.clear();
    mapAccounts.clear();
    // Account 0 exists from the start, because SetAccount only replaces entries and could not
    // create it later.
    mapAccounts.emplace(0, CHDAccount());
    return IsNull();
}

// An empty seed is stored as well; the result is then false, because the chain counts as null.
bool CHDChain::SetSeed(const SecureByteVector& vchSeedIn, bool fUpdateID)
{
    vchSeed = vchSeedIn;
    if (fUpdateID) id = GetSeedHash();
    return !IsNull();
}

// Matches the id only while the plain seed is held, so comparing the two after a decryption tells
// whether the right seed came back.
uint256 CHDChain::GetSeedHash() const
{
    return DoubleSha256(vchSeed.begin(), vchSeed.end());
}

// With the id update, the phrase is checked before any member changes, so a refused call leaves
// the chain as it was. Without it only the two texts are replaced, and the result is true only if
// a seed and an id are already present.
bool CHDChain::SetMnemonic(const SecureString& ssMnemonic, const SecureString& ssMnemonicPassphrase, bool fUpdateID)
{
    SecureString ssMnemonicTmp;
    ssMnemonicTmp.reserve(std::max<size_t>(ssMnemonic.size(), 32));
    ssMnemonicTmp.assign(ssMnemonic);

    if (fUpdateID) {
        // A chain that already has a seed and id gets no second one this way; SetNull has to come
        // first.
        if (!IsNull()) return false;
        // Words typed with other spaces between them are the same words, and the same seed; a
        // phrase of spaces only is refused below, not taken for none.
        ssMnemonicTmp = ssMnemonicTmp.empty() ? CMnemonicWords::Create(256) : CMnemonicWords::Normalize(ssMnemonicTmp);
        // The phrase itself never goes into the error text.
        if (!CMnemonicWords::Validate(ssMnemonicTmp)) throw std::runtime_error(std::string(__func__) + ": invalid mnemonic");
        SecureByteVector seed;
        CMnemonicWords::DeriveSeed(ssMnemonicTmp, ssMnemonicPassphrase, seed);
        // The seed comes from the same normalized phrase that is stored below, so the stored texts
        // lead back to this seed.
        vchSeed = seed;
        id = GetSeedHash();
    }

    vchMnemonic = SecureByteVector(ssMnemonicTmp.begin(), ssMnemonicTmp.end());
    vchMnemonicPassphrase = SecureByteVector(ssMnemonicPassphrase.begin(), ssMnemonicPassphrase.end());
    return !IsNull();
}

bool CHDChain::SetMnemonic(const SecureByteVector& vchMnemonicIn, const SecureByteVector& vchMnemonicPassphraseIn, bool fUpdateID)
{
    SecureString ssMnemonic, ssPassphrase;
    AssignSecure(ssMnemonic, vchMnemonicIn);
    AssignSecure(ssPassphrase, vchMnemonicPassphraseIn);
    return SetMnemonic(ssMnemonic, ssPassphrase, fUpdateID);
}

bool CHDChain::GetMnemonic(SecureString& ssMnemonicRet, SecureString& ssMnemonicPassphraseRet) const
{
    // The mnemonic alone decides: a chain set up by SetSeed has none, while an empty passphrase
    // beside a mnemonic is a normal result.
    if (vchMnemonic.empty()) return false;
    AssignSecure(ssMnemonicRet, vchMnemonic);
    AssignSecure(ssMnemonicPassphraseRet, vchMnemonicPassphrase);
    return true;
}

bool CHDChain::GetMnemonic(SecureByteVector& vchMnemonicRet, SecureByteVector& vchMnemonicPassphraseRet) const
{
    if (vchMnemonic.empty()) return false;
    vchMnemonicRet = vchMnemonic;
    vchMnemonicPassphraseRet = vchMnemonicPassphrase;
    return true;
}

void CHDChain::DeriveChainExtendedKey(uint32_t nAccountIndex, bool fInternal, CExtendedKey& extKeyRet) const
{
    DeriveChainExtendedKey(nAccountIndex, fInternal, extKeyRet, SelectedBip44CoinType());
}

void CHDChain::DeriveChainExtendedKey(uint32_t nAccountIndex, bool fInternal, CExtendedKey& extKeyRet, int nCoinType) const
{
    // Every intermediate key keeps its secret in locked memory and wipes it on the way out.
    CExtendedKey masterKey, purposeKey, cointypeKey, accountKey;
    masterKey.SetMasterFromSeed(vchSeed.data(), static_cast<unsigned int>(vchSeed.size()));
    masterKey.DeriveChild(purposeKey, 44 | HARDENED);
    purposeKey.DeriveChild(cointypeKey, static_cast<uint32_t>(nCoinType) | HARDENED);
    cointypeKey.DeriveChild(accountKey, nAccountIndex | HARDENED);
    // The change step is not hardened, so the keys below an account can also be derived from its
    // extended public key. For account 2 and change, the last two indexes are 0x80000002 and 1.
    accountKey.DeriveChild(extKeyRet, fInternal ? 1 : 0);
}

void CHDChain::DeriveChildExtendedKey(uint32_t nAccountIndex, bool fInternal, uint32_t nChildIndex, CExtendedKey& extKeyRet) const
{
    DeriveChildExtendedKey(nAccountIndex, fInternal, nChildIndex, extKeyRet, SelectedBip44CoinType());
}

void CHDChain::DeriveChildExtendedKey(uint32_t nAccountIndex, bool fInternal, uint32_t nChildIndex, CExtendedKey& extKeyRet,
                                      int nCoinType) const
{
    CExtendedKey changeKey;
    // Every call walks down from the master key again. For many children of one chain, it is
    // cheaper to fetch the parent once with DeriveChainExtendedKey and derive from that.
    DeriveChainExtendedKey(nAccountIndex, fInternal, changeKey, nCoinType);
    changeKey.DeriveChild(extKeyRet, nChildIndex);
}

size_t CHDChain::CountAccounts() const
{
    LockGuard<RecursiveMutex> lock(cs_accounts);
    return mapAccounts.size();
}

bool CHDChain::GetAccount(uint32_t nAccountIndex, CHDAccount& hdAccountRet)
{
    LockGuard<RecursiveMutex> lock(cs_accounts);
    // The size bounds the index because accounts are numbered from 0 without gaps. The lookup uses
    // operator[], which may insert, so this method cannot be const.
    if (nAccountIndex >= mapAccounts.size()) return false;
    hdAccountRet = mapAccounts[nAccountIndex];
    return true;
}

bool CHDChain::SetAccount(uint32_t nAccountIndex, const CHDAccount& hdAccount)
{
    LockGuard<RecursiveMutex> lock(cs_accounts);
    if (nAccountIndex >= mapAccounts.size()) return false;
    mapAccounts[nAccountIndex] = hdAccount;
    return true;
}

std::string CHDPubKey::FormatKeyPath() const
{
    return FormatKeyPath(SelectedBip44CoinType());
}

std::string CHDPubKey::FormatKeyPath(int nCoinType) const
{
    // With coin type 1, account 0, change 1 and child 5 this gives "m/44'/1'/0'/1/5".
    return FormatToString("m/44'/%d'/%d'/%d/%d", nCoinType, static_cast<int32_t>(nAccountIndex),
                          static_cast<int32_t>(nChangeIndex), static_cast<int32_t>(extPubKey.nChild));
}

// With a counter of 2 and held indexes {0, 3}, the counter rises to 4 and the result is {1, 2}.
// With nothing held, the counter stays and every index below it is returned.
std::vector<uint32_t> RaiseCounterPastHeld(uint32_t& nCounter, const std::set<uint32_t>& held)
{
    if (!held.empty() && *held.rbegin() >= nCounter) nCounter = *held.rbegin() + 1;
    std::vector<uint32_t> lost;
    // Every held index is now below the counter and a set has no duplicates, so equal counts mean
    // there is no gap.
    if (held.size() >= nCounter) return lost;
    lost.reserve(nCounter - held.size());
    auto next = held.begin();
    for (uint32_t nChild = 0; nChild < nCounter; ++nChild) {
        if (next != held.end() && *next == nChild) {
            ++next;
            continue;
        }
        lost.push_back(nChild);
    }
    return lost;
}
