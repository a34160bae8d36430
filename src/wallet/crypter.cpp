/*
 * Encrypts and decrypts wallet secrets with AES-256-CBC and keeps the key store that holds them
 * under one master key. Secrets go through a short-lived CWalletCrypter loaded with the master key
 * and a vector derived from the secret's owner, and RunAes256Cbc does the cipher work, also for
 * the two text functions. CCryptoKeyStore moves one way, from plain to encrypted, and is then
 * locked or unlocked depending on whether vActiveMasterKey is filled. An unlock first tests a
 * candidate master key against the stored keys and chain, then changes the store under
 * cs_KeyStore, and calls its hooks and status signal once that lock is released.
 */
#include <wallet/crypter.h>

#include <support/pagelocker.h>
#include <util/cleanse.h>
#include <util/logging.h>
#include <util/strencodings.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include <openssl/evp.h>

namespace {

struct CipherContextFree {
    // Freeing also resets the context, which wipes the key schedule it holds.
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

/**
 * One AES-256-CBC pass with PKCS#7 padding from a fresh context. out must have room for
 * inLen + one block; outLen is the number of bytes produced.
 */
bool RunAes256Cbc(bool fEncrypt, const unsigned char* key, const unsigned char* iv, const unsigned char* in,
                  size_t inLen, unsigned char* out, size_t& outLen)
{
    // Zeroed before the first check, so a failed pass reports no output even if the cipher has
    // already written some bytes to out.
    outLen = 0;
    // The EVP interface counts in int.
    if (inLen > static_cast<size_t>(INT_MAX) - WALLET_CRYPTO_BLOCK_SIZE) return false;
    // Decrypting nothing can never give a valid padding block.
    if (!fEncrypt && inLen == 0) return false;
    // Owned by the smart pointer, so each early return below frees the context and the key
    // material in it.
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    int nUpdate = 0;
    int nFinal = 0;
    const int enc = fEncrypt ? 1 : 0;
    bool fOk = EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv, enc) == 1;
    // Encrypting 32 bytes gives 32 here and 16 from the final call, 48 in all. Decrypting those 48
    // gives 32 here, because the last block is held back, and 0 from the final call, since that
    // block is all padding.
    if (fOk) fOk = EVP_CipherUpdate(ctx.get(), out, &nUpdate, in, static_cast<int>(inLen)) == 1;
    // The final call must continue at out + nUpdate. When decrypting, it also checks the padding,
    // so bytes already written by the update count for nothing until it succeeds.
    if (fOk) fOk = EVP_CipherFinal_ex(ctx.get(), out + nUpdate, &nFinal) == 1;
    if (!fOk) return false;
    outLen = static_cast<size_t>(nUpdate) + static_cast<size_t>(nFinal);
    return true;
}

/** Empties a secure vector so that its old storage is released, and with it wiped. */
void ReleaseSecure(SecureByteVector& v)
{
    // The temporary takes over the storage and frees it at the end of the statement. Calling
    // clear() would only set the size to zero and keep the bytes allocated.
    SecureByteVector().swap(v);
}

// Copies into ordinary memory that is not wiped when freed, so it is for cipher text only, such as
// the encrypted seed and mnemonic that a chain carries in secure vectors.
std::vector<unsigned char> ToBytes(const SecureByteVector& v)
{
    return std::vector<unsigned char>(v.begin(), v.end());
}

// Makes cipher text fit the chain's setters, which are given secure vectors. It does not protect
// the source, which stays in ordinary memory.
SecureByteVector ToSecure(const std::vector<unsigned char>& v)
{
    return SecureByteVector(v.begin(), v.end());
}

} // namespace

CWalletCrypter::CWalletCrypter() : fKeyReady(false)
{
    std::memset(vchAesKey, 0, sizeof(vchAesKey));
    std::memset(vchAesIV, 0, sizeof(vchAesIV));
    LockedPageRegistry::Instance().LockRange(vchAesKey, sizeof(vchAesKey));
    LockedPageRegistry::Instance().LockRange(vchAesIV, sizeof(vchAesIV));
}

// Wiping comes before unlocking: once the pages are unlocked the system may swap them out, and the
// key must be gone by then. The ranges must match those locked in the constructor.
CWalletCrypter::~CWalletCrypter()
{
    CleanKey();
    LockedPageRegistry::Instance().UnlockRange(vchAesKey, sizeof(vchAesKey));
    LockedPageRegistry::Instance().UnlockRange(vchAesIV, sizeof(vchAesIV));
}

// Clearing fKeyReady makes EncryptBytes and DecryptBytes refuse until a new key is set, so nothing
// runs under the zeroed buffers.
void CWalletCrypter::CleanKey()
{
    WipeMemory(vchAesKey, sizeof(vchAesKey));
    WipeMemory(vchAesIV, sizeof(vchAesIV));
    fKeyReady = false;
}

bool CWalletCrypter::DeriveKeyFromPassphrase(const SecureString& strKeyData, const std::vector<unsigned char>& chSalt,
                                             uint32_t nRounds, uint32_t nDerivationMethod)
{
    if (nRounds < 1 || chSalt.size() != WALLET_CRYPTO_SALT_SIZE) return false;
    // The derivation counts rounds and passphrase bytes in int.
    if (nRounds > static_cast<uint32_t>(INT_MAX) || strKeyData.size() > static_cast<size_t>(INT_MAX)) return false;

    // Stays 0 for a method other than 0, which then fails the length check below just as a failed
    // derivation does.
    int nKeyLength = 0;
    if (nDerivationMethod == 0) {
        // EVP_BytesToKey returns the key length, 32 for this cipher, or 0 on error. It fills 32
        // key bytes and 16 vector bytes, 48 in all, which one 64-byte SHA-512 digest covers. The
        // upper 16 bytes of vchAesIV are not written, and the cipher does not read them.
        nKeyLength = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha512(), chSalt.data(),
                                    reinterpret_cast<const unsigned char*>(strKeyData.data()),
                                    static_cast<int>(strKeyData.size()), static_cast<int>(nRounds), vchAesKey, vchAesIV);
    }
    if (nKeyLength != static_cast<int>(WALLET_CRYPTO_KEY_SIZE)) {
        // Whatever was written is no usable key; a crypter left "ready" would encrypt under zeros.
        CleanKey();
        return false;
    }
    fKeyReady = true;
    return true;
}

// The size check is also what makes a locked store fail cleanly: its master key is an empty
// vector, so decrypting with it ends here. A refused call leaves an earlier key in place.
bool CWalletCrypter::SetKeyAndIV(const SecureByteVector& chNewKey, const std::vector<unsigned char>& chNewIV)
{
    if (chNewKey.size() != WALLET_CRYPTO_KEY_SIZE || chNewIV.size() != WALLET_CRYPTO_IV_SIZE) return false;
    std::memcpy(vchAesKey, chNewKey.data(), WALLET_CRYPTO_KEY_SIZE);
    std::memcpy(vchAesIV, chNewIV.data(), WALLET_CRYPTO_IV_SIZE);
    fKeyReady = true;
    return true;
}

bool CWalletCrypter::EncryptBytes(const SecureByteVector& vchPlaintext, std::vector<unsigned char>& vchCiphertext) const
{
    if (!fKeyReady) return false;
    // One extra block is the most that padding can add. A 32-byte secret gets 48 bytes and uses
    // them all; 33 bytes get 49 and use 48, which is why the vector is cut to nLen afterwards.
    vchCiphertext.assign(vchPlaintext.size() + WALLET_CRYPTO_BLOCK_SIZE, 0);
    size_t nLen = 0;
    if (!RunAes256Cbc(true, vchAesKey, vchAesIV, vchPlaintext.data(), vchPlaintext.size(), vchCiphertext.data(), nLen)) {
        return false;
    }
    vchCiphertext.resize(nLen);
    return true;
}

// Without a key the output is left untouched. When the cipher pass fails, it is replaced by zeros
// as long as the cipher text, so the return value, not the content, tells whether there is a
// result.
bool CWalletCrypter::DecryptBytes(const std::vector<unsigned char>& vchCiphertext, SecureByteVector& vchPlaintext) const
{
    if (!fKeyReady) return false;
    // A fresh secure buffer: the plain text never lands in storage that is freed unwiped.
    SecureByteVector vchOut(vchCiphertext.size() + WALLET_CRYPTO_BLOCK_SIZE, 0);
    size_t nLen = 0;
    const bool fOk = RunAes256Cbc(false, vchAesKey, vchAesIV, vchCiphertext.data(), vchCiphertext.size(), vchOut.data(), nLen);
    if (!fOk) {
        vchPlaintext = SecureByteVector(vchCiphertext.size(), 0);
        return false;
    }
    vchOut.resize(nLen);
    // The swap hands over the buffer without another copy of the plain text, and the caller's
    // former content goes away with vchOut, in secure storage too.
    vchPlaintext.swap(vchOut);
    return true;
}

// The same nIV must be given again to decrypt: the public key's hash for a private key, the chain
// id for chain secrets. All 32 bytes of it are needed to pass SetKeyAndIV.
bool EncryptWalletSecret(const SecureByteVector& vMasterKey, const SecureByteVector& vchPlaintext, const uint256& nIV,
                         std::vector<unsigned char>& vchCiphertext)
{
    CWalletCrypter crypter;
    if (!crypter.SetKeyAndIV(vMasterKey, std::vector<unsigned char>(nIV.begin(), nIV.end()))) return false;
    return crypter.EncryptBytes(vchPlaintext, vchCiphertext);
}

// Success means only that the padding was valid. A wrong key passes that test about once in 256
// tries, and a wrong vector garbles just the first 16 bytes of a longer secret, so callers compare
// the result with a public key or chain id.
bool DecryptWalletSecret(const SecureByteVector& vMasterKey, const std::vector<unsigned char>& vchCiphertext,
                         const uint256& nIV, SecureByteVector& vchPlaintext)
{
    CWalletCrypter crypter;
    if (!crypter.SetKeyAndIV(vMasterKey, std::vector<unsigned char>(nIV.begin(), nIV.end()))) return false;
    return crypter.DecryptBytes(vchCiphertext, vchPlaintext);
}

bool DecryptWalletKey(const SecureByteVector& vMasterKey, const std::vector<unsigned char>& vchCryptedSecret,
                      const CPubKey& vchPubKey, CKey& key)
{
    SecureByteVector vchSecret;
    if (!DecryptWalletSecret(vMasterKey, vchCryptedSecret, vchPubKey.GetHash(), vchSecret)) return false;
    // Checked before SetSecret so that a result of another length, possible when a wrong key
    // happens to leave valid padding, is never taken as a key.
    if (vchSecret.size() != 32) return false;
    // The encrypted record holds just the 32 secret bytes, so whether the key is compressed has to
    // come from the public key.
    key.SetSecret(vchSecret.begin(), vchSecret.end(), vchPubKey.IsCompressed());
    return key.IsValid() && key.VerifyPubKey(vchPubKey);
}

// Unlike the wallet functions, this takes a vector of exactly 16 bytes and uses the key as given,
// with no derivation. An empty text is valid and gives one block of padding, 16 bytes.
bool EncryptAES256(const SecureString& sKey, const SecureString& sPlaintext, const std::string& sIV,
                   std::string& sCiphertext)
{
    if (sKey.size() != WALLET_CRYPTO_KEY_SIZE || sIV.size() != WALLET_CRYPTO_BLOCK_SIZE) {
        LogPrintCategory(nullptr, "crypter EncryptAES256 - Invalid key or block size: Key: %d sIV:%d\n", sKey.size(),
                         sIV.size());
        return false;
    }
    sCiphertext.assign(sPlaintext.size() + WALLET_CRYPTO_BLOCK_SIZE, '\0');
    size_t nLen = 0;
    if (!RunAes256Cbc(true, reinterpret_cast<const unsigned char*>(sKey.data()),
                      reinterpret_cast<const unsigned char*>(sIV.data()),
                      reinterpret_cast<const unsigned char*>(sPlaintext.data()), sPlaintext.size(),
                      reinterpret_cast<unsigned char*>(&sCiphertext[0]), nLen)) {
        return false;
    }
    sCiphertext.resize(nLen);
    return true;
}

// A wrong key or vector size leaves sPlaintext untouched, while a failed cipher pass fills it with
// zero characters to the length of the cipher text. An empty cipher text takes the second way.
bool DecryptAES256(const SecureString& sKey, const std::string& sCiphertext, const std::string& sIV,
                   SecureString& sPlaintext)
{
    if (sKey.size() != WALLET_CRYPTO_KEY_SIZE || sIV.size() != WALLET_CRYPTO_BLOCK_SIZE) {
        LogPrintCategory(nullptr, "crypter DecryptAES256 - Invalid key or block size\n");
        return false;
    }
    // Long enough that the text lives in wiped storage, never in the object's inline buffer.
    SecureString sOut;
    sOut.reserve(std::max<size_t>(sCiphertext.size() + WALLET_CRYPTO_BLOCK_SIZE, 32));
    sOut.assign(sCiphertext.size() + WALLET_CRYPTO_BLOCK_SIZE, '\0');
    size_t nLen = 0;
    const bool fOk = RunAes256Cbc(false, reinterpret_cast<const unsigned char*>(sKey.data()),
                                  reinterpret_cast<const unsigned char*>(sIV.data()),
                                  reinterpret_cast<const unsigned char*>(sCiphertext.data()), sCiphertext.size(),
                                  reinterpret_cast<unsigned char*>(&sOut[0]), nLen);
    if (!fOk) {
        sPlaintext.assign(sCiphertext.size(), '\0');
        return false;
    }
    sOut.resize(nLen);
    sPlaintext.swap(sOut);
    return true;
}

namespace {

// The wipe needs the size, so it must come before clear(). An empty vector may have a null data
// pointer and is skipped.
void WipeBytes(std::vector<unsigned char>& bytes)
{
    if (!bytes.empty()) WipeMemory(bytes.data(), bytes.size());
    bytes.clear();
}

void WipeSettled(std::vector<KeyCandidatesSettled>& settled)
{
    for (KeyCandidatesSettled& item : settled) {
        WipeBytes(item.vchChosen);
        for (std::vector<unsigned char>& secret : item.vDropped) WipeBytes(secret);
    }
    settled.clear();
}

} // namespace

// Calling it again on an encrypted store succeeds and changes nothing. A plain store without keys
// is switched, so a Lock or an unlock attempt on one also makes it encrypted. Callers may already
// hold cs_KeyStore, which is recursive.
bool CCryptoKeyStore::SwitchToEncrypted()
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    if (fUseEncryption) return true;
    if (!mapKeys.empty()) return false;
    fUseEncryption = true;
    return true;
}

// With a master key held and fMixingOnly set, the answer is true for ordinary use and false for
// mixing. Without a master key an encrypted store is locked for both.
bool CCryptoKeyStore::IsLocked(bool fForMixing) const
{
    if (!fUseEncryption) return false;
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    if (!fForMixing && fMixingOnly) return true;
    return vActiveMasterKey.empty();
}

// Works in three steps: try the candidate on keys, other secrets and chain; decide; then commit
// everything under one hold of the lock. A refused candidate leaves the active master key, the key
// maps, the mixing flag and the unlock term as they were.
bool CCryptoKeyStore::UnlockWithMasterKey(const SecureByteVector& vMasterKeyIn, bool fForMixingOnly,
                                          const int64_t* pnUntil, uint64_t* pnId, bool* pfOtherMasterKey)
{
    // Set before the first return, so a caller can read it after any failure.
    if (pfOtherMasterKey != nullptr) *pfOtherMasterKey = false;
    // Asked before the store's lock: the wallet answers under its own, which comes first.
    const bool fOtherMasterKeys = HoldsOtherMasterKeys();
    bool fUnlocked = false;
    std::vector<CPubKey> setAside;
    std::vector<KeyCandidatesSettled> settledOut;
    {
        LockGuard<RecursiveMutex> lock(cs_KeyStore);
        if (!SwitchToEncrypted()) return false;

        // A key that decrypts to its own public key proves the master key, and so does a chain
        // that decrypts to its own id. Keys that do not, beside the proof, are damaged records
        // (a salvage may take an encrypted key it cannot check), not a wrong passphrase.
        size_t nDecrypted = 0;
        std::vector<CKeyID> undecryptable;
        for (const auto& entry : mapEncryptedKeys) {
            CKey key;
            if (!DecryptWalletKey(vMasterKeyIn, entry.second.second, entry.second.first, key)) {
                undecryptable.push_back(entry.first);
                continue;
            }
            ++nDecrypted;
            // After one full check a single decrypted key is enough proof. The loop still goes on
            // when a key has failed or candidates wait, since both need the complete list of
            // failures.
            if (fFullyChecked && undecryptable.empty() && mapKeyCandidates.empty()) break;
        }
        // Only a salvaged file has other secrets for a key: a healthy wallet's unlock skips this.
        std::vector<KeyCandidatesSettled> settled;
        if (!mapKeyCandidates.empty()) {
            // Complete at this point, because the loop above does not stop early while there are
            // candidates.
            const std::set<CKeyID> failed(undecryptable.begin(), undecryptable.end());
            for (const auto& entry : mapKeyCandidates) {
                const bool fHeld = mapEncryptedKeys.count(entry.first) != 0;
                // A record that decrypts stands: its other secrets only leave the file.
                const bool fRecordStands = fHeld && failed.count(entry.first) == 0;
                KeyCandidatesSettled item{entry.second.first, {}, {}};
                for (const std::vector<unsigned char>& secret : entry.second.second) {
                    CKey key;
                    // The first secret that decrypts is chosen and the later ones are dropped,
                    // even if they would decrypt too. When the record itself stands, none is tried
                    // and all are dropped.
                    if (!fRecordStands && item.vchChosen.empty() &&
                        DecryptWalletKey(vMasterKeyIn, secret, entry.second.first, key)) {
                        item.vchChosen = secret;
                    } else {
                        item.vDropped.push_back(secret);
                    }
                }
                // No secret of this key fits, so nothing is settled and its secrets are not
                // reported as dropped. If the key has a record, it stays among the undecryptable.
                if (!fRecordStands && item.vchChosen.empty()) continue;
                if (!fRecordStands) {
                    // A rescued key moves from the failures to the successes before the majority
                    // is counted: 2 decrypted against 2 failed becomes 3 against 1, which can turn
                    // a refusal into an acceptance. A key known only from candidates just adds a
                    // success.
                    ++nDecrypted;
                    if (fHeld) undecryptable.erase(std::find(undecryptable.begin(), undecryptable.end(), entry.first));
                }
                settled.push_back(std::move(item));
            }
        }
        CHDChain hdChainPlain;
        // A chain that decrypts to its own id is proof by itself, even when no key decrypts or the
        // store has none.
        const bool fChainProves = !encryptedHDChain.IsNull() && DecryptHDChainWith(vMasterKeyIn, hdChainPlain);
        // A few keys are what a foreign master key's record brings along: they prove nothing. Nor
        // do most, beside a chain that does not decrypt while another master key could be its.
        const bool fMostKeysProve =
            nDecrypted > undecryptable.size() && (encryptedHDChain.IsNull() || !fOtherMasterKeys);

        if (fChainProves || fMostKeysProve) {
            vActiveMasterKey = vMasterKeyIn;
            for (const KeyCandidatesSettled& item : settled) {
                // An empty vchChosen means the record already decrypts and must not be
                // overwritten.
                if (!item.vchChosen.empty()) mapEncryptedKeys[item.pubkey.GetID()] = std::make_pair(item.pubkey, item.vchChosen);
            }
            // All tried: those of a set-aside key stay in the file for a later salvage, not in memory.
            for (auto& entry : mapKeyCandidates) {
                for (std::vector<unsigned char>& secret : entry.second.second) WipeBytes(secret);
            }
            mapKeyCandidates.clear();
            for (const CKeyID& id : undecryptable) {
                // The public key is copied out before the entry is erased, since the log and
                // KeysSetAside need it after the lock is released.
                setAside.push_back(mapEncryptedKeys[id].first);
                mapEncryptedKeys.erase(id);
            }
            // Leaves settled empty, so the wipe at the end of this block only has work when the
            // candidate was refused.
            settledOut.swap(settled);
            fFullyChecked = true;
            // Set under the lock so that no reader sees the new key with the old mixing flag.
            fMixingOnly = fForMixingOnly;
            fUnlocked = true;
            // With the key, so that the relock of an earlier unlock cannot come in between.
            if (pnUntil != nullptr) {
                // Without pnUntil the number and end time stay as they are, so a relock pending
                // for the earlier unlock still matches.
                unlockTerm.nUntil = *pnUntil;
                ++unlockTerm.nId;
                if (pnId != nullptr) *pnId = unlockTerm.nId;
            }
        } else if (nDecrypted > 0 && pfOtherMasterKey != nullptr) {
            *pfOtherMasterKey = true;
        }
        WipeSettled(settled);
    }
    for (const CPubKey& pubkey : setAside) {
        LogPrintCategory(nullptr, "Warning: the encrypted key of public key %s does not decrypt with the master key: "
                                  "set aside, the wallet opens without it\n",
                         HexText(pubkey.begin(), pubkey.size()));
    }
    // The chosen records first: a key taken from its other secrets is not among those set aside.
    if (!settledOut.empty()) KeyCandidatesChosen(settledOut);
    WipeSettled(settledOut);
    // The hooks run after the maps are final and the lock is free, so an override can take the
    // wallet's lock first, in the usual order.
    if (!setAside.empty()) KeysSetAside(setAside);
    if (fUnlocked) StoreStatusChanged(this);
    return fUnlocked;
}

// Keeping for mixing changes only the flag: the master key and unlock term stay, so a pending
// relock still applies. A full lock drops the key and clears the flag. Fails for a plain store
// that holds keys.
bool CCryptoKeyStore::Lock(bool fAllowMixing)
{
    if (!SwitchToEncrypted()) return false;
    {
        LockGuard<RecursiveMutex> lock(cs_KeyStore);
        if (!fAllowMixing) {
            ReleaseSecure(vActiveMasterKey);
            // A new number even for a lock, so that a relock timer still carrying the old one
            // finds no match.
            unlockTerm = UnlockTerm{unlockTerm.nId + 1, 0};
        }
        fMixingOnly = fAllowMixing;
    }
    StoreStatusChanged(this);
    return true;
}

bool CCryptoKeyStore::RelockUnlock(uint64_t nId)
{
    if (!SwitchToEncrypted()) return false;
    {
        LockGuard<RecursiveMutex> lock(cs_KeyStore);
        // Say unlock 5 is followed by a manual lock, which makes it 6, and a new unlock, 7. The
        // timer of unlock 5 then compares 5 with 7 and leaves the newer unlock alone.
        if (nId != unlockTerm.nId) return false;
        ReleaseSecure(vActiveMasterKey);
        fMixingOnly = false;
        unlockTerm = UnlockTerm{unlockTerm.nId + 1, 0};
    }
    StoreStatusChanged(this);
    return true;
}

CCryptoKeyStore::UnlockTerm CCryptoKeyStore::GetUnlockTerm() const
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    return unlockTerm;
}

bool CCryptoKeyStore::AddKeyPair(const CKey& key, const CPubKey& pubkey)
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    if (!fUseEncryption) return CBasicKeyStore::AddKeyPair(key, pubkey);
    // Asks only whether a master key is held, so a store unlocked for mixing only can still take
    // new keys.
    if (!key.IsValid() || vActiveMasterKey.empty()) return false;

    const SecureByteVector vchSecret(key.begin(), key.end());
    std::vector<unsigned char> vchCryptedSecret;
    // The public key's hash is the vector because DecryptWalletKey takes it from there again; the
    // two must stay the same or stored keys no longer decrypt.
    if (!EncryptWalletSecret(vActiveMasterKey, vchSecret, pubkey.GetHash(), vchCryptedSecret)) return false;
    return AddEncryptedKey(pubkey, vchCryptedSecret);
}

bool CCryptoKeyStore::AddEncryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret)
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    if (!SwitchToEncrypted()) return false;
    // Replaces a record already held under the same key id. The secret is not checked here, as
    // that needs the master key; the next full unlock finds out whether it decrypts.
    mapEncryptedKeys[vchPubKey.GetID()] = std::make_pair(vchPubKey, vchCryptedSecret);
    return true;
}

// Collects secrets without touching mapEncryptedKeys or the store's mode. A secret already listed
// for the key is not added twice, and the answer is still true.
bool CCryptoKeyStore::AddKeyCandidate(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret)
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    auto& entry = mapKeyCandidates[vchPubKey.GetID()];
    entry.first = vchPubKey;
    if (std::find(entry.second.begin(), entry.second.end(), vchCryptedSecret) == entry.second.end()) {
        entry.second.push_back(vchCryptedSecret);
    }
    return true;
}

// Needs no master key, so it answers for a locked store as well.
bool CCryptoKeyStore::HasKey(const CKeyID& address) const
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    if (!fUseEncryption) return CBasicKeyStore::HasKey(address);
    return mapEncryptedKeys.count(address) > 0;
}

bool CCryptoKeyStore::GetKey(const CKeyID& address, CKey& keyOut) const
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    if (!fUseEncryption) return CBasicKeyStore::GetKey(address, keyOut);
    const auto it = mapEncryptedKeys.find(address);
    if (it == mapEncryptedKeys.end()) return false;
    // While locked, the empty master key makes this return false. The mixing-only limit is not
    // applied here; it shows in IsLocked.
    return DecryptWalletKey(vActiveMasterKey, it->second.second, it->second.first, keyOut);
}

void CCryptoKeyStore::ListKeyIds(std::set<CKeyID>& setAddress) const
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    if (!fUseEncryption) {
        CBasicKeyStore::ListKeyIds(setAddress);
        return;
    }
    // The caller's set is replaced, not added to.
    setAddress.clear();
    for (const auto& entry : mapEncryptedKeys) setAddress.insert(entry.first);
}

bool CCryptoKeyStore::LookupPubKey(const CKeyID& address, CPubKey& pubkeyOut) const
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    if (fUseEncryption) {
        const auto it = mapEncryptedKeys.find(address);
        if (it != mapEncryptedKeys.end()) {
            pubkeyOut = it->second.first;
            return true;
        }
    }
    // Plain keys, and in either mode the keys of watched scripts.
    return CBasicKeyStore::LookupPubKey(address, pubkeyOut);
}

bool CCryptoKeyStore::EncryptAllKeys(const SecureByteVector& vMasterKeyIn)
{
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    if (!mapEncryptedKeys.empty() || fUseEncryption) return false;
    // A key of the wrong size would fail on the first key, after the store had switched for good.
    if (vMasterKeyIn.size() != WALLET_CRYPTO_KEY_SIZE) return false;

    // Must be set before the loop: AddEncryptedKey calls SwitchToEncrypted, which refuses while
    // mapKeys is filled unless the store is already in encrypted mode.
    fUseEncryption = true;
    for (const auto& entry : mapKeys) {
        const CKey& key = entry.second;
        const CPubKey vchPubKey = key.DerivePubKey();
        const SecureByteVector vchSecret(key.begin(), key.end());
        std::vector<unsigned char> vchCryptedSecret;
        if (!EncryptWalletSecret(vMasterKeyIn, vchSecret, vchPubKey.GetHash(), vchCryptedSecret)) return false;
        if (!AddEncryptedKey(vchPubKey, vchCryptedSecret)) return false;
    }
    // The plain keys go only after each has its encrypted record, so an early return does not lose
    // any of them.
    mapKeys.clear();
    return true;
}

bool CCryptoKeyStore::EncryptHDChain(const SecureByteVector& vMasterKeyIn)
{
    // The keys go first: an encrypted chain beside plain keys would be neither mode.
    if (!fUseEncryption) return false;
    // Already encrypted counts as done, so a repeated call succeeds without changing anything.
    if (!encryptedHDChain.IsNull() || hdChain.IsCrypted()) return true;
    // The id has to be the hash of the seed, because DecryptHDChainWith later proves the master
    // key by that very comparison. A chain that breaks this could be encrypted but never decrypted
    // again.
    if (hdChain.GetSeedHash() != hdChain.GetID()) return false;

    const uint256 id = hdChain.GetID();
    std::vector<unsigned char> vchCryptedSeed;
    if (!EncryptWalletSecret(vMasterKeyIn, hdChain.GetSeed(), id, vchCryptedSeed)) return false;

    // Built aside, so that a failure leaves both chains as they were.
    CHDChain hdChainCrypted(hdChain);
    hdChainCrypted.SetCrypted(true);
    if (!hdChainCrypted.SetSeed(ToSecure(vchCryptedSeed), false)) return false;

    // Always replaced: a copy must not carry a plain passphrase, even one without its mnemonic.
    SecureByteVector vchMnemonic;
    SecureByteVector vchMnemonicPassphrase;
    std::vector<unsigned char> vchCryptedMnemonic;
    std::vector<unsigned char> vchCryptedMnemonicPassphrase;
    // Parts that are missing or empty stay empty vectors and are not encrypted, since an empty
    // text would turn into a 16-byte block and look like content.
    if (hdChain.GetMnemonic(vchMnemonic, vchMnemonicPassphrase)) {
        if (!vchMnemonic.empty() && !EncryptWalletSecret(vMasterKeyIn, vchMnemonic, id, vchCryptedMnemonic)) return false;
        if (!vchMnemonicPassphrase.empty() &&
            !EncryptWalletSecret(vMasterKeyIn, vchMnemonicPassphrase, id, vchCryptedMnemonicPassphrase)) {
            return false;
        }
    }
    if (!hdChainCrypted.SetMnemonic(ToSecure(vchCryptedMnemonic), ToSecure(vchCryptedMnemonicPassphrase), false)) {
        return false;
    }

    // The encrypted chain is in place before the plain one is cleared.
    encryptedHDChain = hdChainCrypted;
    return hdChain.SetNull();
}

bool CCryptoKeyStore::DecryptHDChain(CHDChain& hdChainRet) const
{
    if (!fUseEncryption) return true;
    LockGuard<RecursiveMutex> lock(cs_KeyStore);
    // While locked, the master key is empty and the call returns false.
    return DecryptHDChainWith(vActiveMasterKey, hdChainRet);
}

// Also run by an unlock with a candidate key, so it reads only the key it is given and not
// vActiveMasterKey. The output is assigned at the very end, and a failure at any step leaves it
// unchanged.
bool CCryptoKeyStore::DecryptHDChainWith(const SecureByteVector& vMasterKey, CHDChain& hdChainRet) const
{
    if (encryptedHDChain.IsNull() || !encryptedHDChain.IsCrypted()) return false;

    const uint256 id = encryptedHDChain.GetID();
    SecureByteVector vchSeed;
    if (!DecryptWalletSecret(vMasterKey, ToBytes(encryptedHDChain.GetSeed()), id, vchSeed)) return false;

    CHDChain hdChainPlain(encryptedHDChain);
    if (!hdChainPlain.SetSeed(vchSeed, false)) return false;
    // Valid padding alone does not prove the key. Only a seed that hashes to the chain's id does.
    if (hdChainPlain.GetSeedHash() != id) return false;

    SecureByteVector vchCryptedMnemonic;
    SecureByteVector vchCryptedMnemonicPassphrase;
    if (encryptedHDChain.GetMnemonic(vchCryptedMnemonic, vchCryptedMnemonicPassphrase)) {
        SecureByteVector vchMnemonic;
        SecureByteVector vchMnemonicPassphrase;
        // An empty part was stored unencrypted by EncryptHDChain and stays empty; decrypting it
        // would fail, as empty cipher text has no padding block.
        if (!vchCryptedMnemonic.empty() &&
            !DecryptWalletSecret(vMasterKey, ToBytes(vchCryptedMnemonic), id, vchMnemonic)) {
            return false;
        }
        if (!vchCryptedMnemonicPassphrase.empty() &&
            !DecryptWalletSecret(vMasterKey, ToBytes(vchCryptedMnemonicPassphrase), id, vchMnemonicPassphrase)) {
            return false;
        }
        if (!hdChainPlain.SetMnemonic(vchMnemonic, vchMnemonicPassphrase, false)) return false;
    }

    hdChainPlain.SetCrypted(false);
    hdChainRet = hdChainPlain;
    return true;
}

// For an encrypted store the copy still has its secrets encrypted; DecryptHDChain gives the plain
// ones. The output is overwritten even when the answer is false.
bool CCryptoKeyStore::GetHDChain(CHDChain& hdChainRet) const
{
    hdChainRet = fUseEncryption ? encryptedHDChain : hdChain;
    return !hdChainRet.IsNull();
}

// A plain chain is refused once the store is encrypted, which keeps plain secrets from sitting
// beside encrypted keys.
bool CCryptoKeyStore::SetPlainHDChain(const CHDChain& chain)
{
    if (fUseEncryption || chain.IsCrypted()) return false;
    hdChain = chain;
    return true;
}

bool CCryptoKeyStore::SetEncryptedHDChain(const CHDChain& chain)
{
    // Checked first: a refused chain must not switch the store to encrypted mode for good.
    if (!chain.IsCrypted()) return false;
    if (!SwitchToEncrypted()) return false;
    // Taken without checking that it decrypts, as no master key may be at hand; the next unlock
    // tests it.
    encryptedHDChain = chain;
    return true;
}
