// The wallet core's side of the passphrase: first encryption, unlocking, and a new passphrase.

#include <wallet/walletencrypt.h>

#include <wallet/db.h>
#include <wallet/keepass.h>
#include <wallet/rebuildmark.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <key/base58.h>
#include <primitives/moneystr.h>
#include <script/standard.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/time.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <util/warnings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace {

// The derivation of a passphrase should take about this long: slow for a guesser, short for a user.
constexpr uint32_t TARGET_DERIVE_MS = 100;

Mutex cs_deriveTimer;
DeriveTimer g_deriveTimerOverride GUARDED_BY(cs_deriveTimer);

DeriveTimer TimerFor(const SecureString& strPassphrase, const std::vector<unsigned char>& vchSalt, uint32_t nMethod)
{
    {
        LockGuard<Mutex> lock(cs_deriveTimer);
        if (g_deriveTimerOverride) return g_deriveTimerOverride;
    }
    return [&strPassphrase, &vchSalt, nMethod](uint32_t nRounds) {
        CWalletCrypter crypter;
        const int64_t nStart = GetClockMilliseconds();
        (void)crypter.DeriveKeyFromPassphrase(strPassphrase, vchSalt, nRounds, nMethod);
        return GetClockMilliseconds() - nStart;
    };
}

// The in-memory store is half encrypted: going on could write a wallet where some keys are
// plain and some encrypted. Nothing of the batch is committed; the process stops so that the
// next start finds the file as it was before the encryption began.
[[noreturn]] void StopAfterPartialEncryption(CWalletDB* db, const char* what)
{
    if (db) (void)db->AbortBatch();
    LogPrintCategory(nullptr, "CWallet::EncryptWallet -- %s; the wallet file was left unencrypted, stopping\n", what);
    std::fprintf(stderr, "Error: wallet encryption failed halfway (%s); the wallet file was left unencrypted\n", what);
    // Every open stream, the debug log's among them: abort flushes none.
    std::fflush(nullptr);
    std::abort();
}

} // namespace

uint32_t CalibrateDeriveIterations(uint32_t nStartRounds, const DeriveTimer& timer)
{
    const int64_t t1 = std::max<int64_t>(timer(nStartRounds), 1);
    uint32_t n = static_cast<uint32_t>(static_cast<uint32_t>(nStartRounds * TARGET_DERIVE_MS) / static_cast<uint64_t>(t1));
    // A first run too slow to reach the minimum: no point timing zero rounds.
    n = std::max<uint32_t>(n, 1);
    const int64_t t2 = std::max<int64_t>(timer(n), 1);
    const uint32_t n100 = n * TARGET_DERIVE_MS;
    const uint32_t nRounds = static_cast<uint32_t>((n + static_cast<double>(n100) / static_cast<double>(t2)) * 0.5);
    return std::max<uint32_t>(nRounds, DEFAULT_DERIVE_ITERATIONS);
}

void SetDeriveTimerOverride(DeriveTimer timer)
{
    LockGuard<Mutex> lock(cs_deriveTimer);
    g_deriveTimerOverride = std::move(timer);
}

bool IsReservedWalletPassphrase(const SecureString& strPassphrase)
{
    return strPassphrase == "keepass" && GetBoolOption("-keepass", false);
}

bool ResolveWalletPassphrase(const SecureString& strGiven, SecureString& strOut, const char* pszCaller)
{
    if (!IsReservedWalletPassphrase(strGiven)) {
        strOut = strGiven;
        return true;
    }
    try {
        strOut = theKeePassIntegrator.fetchPassphrase();
        return true;
    } catch (const std::exception& e) {
        LogPrintCategory(nullptr, "%s could not retrieve passphrase from KeePass: Error: %s\n", pszCaller, e.what());
        return false;
    }
}

namespace {

void StoreInKeePass(const SecureString& strPassphrase, const char* pszCaller)
{
    if (!GetBoolOption("-keepass", false)) return;
    LogPrintCategory(nullptr, "%s -- Updating KeePass with new passphrase\n", pszCaller);
    try {
        theKeePassIntegrator.storePassphrase(strPassphrase);
    } catch (const std::exception& e) {
        // The new passphrase is in force either way; only the copy in KeePass is missing.
        LogPrintCategory(nullptr, "%s -- could not update passphrase in KeePass: Error: %s\n", pszCaller, e.what());
    }
}

} // namespace

namespace {

/** A new random master key, and its record wrapped under the passphrase with calibrated rounds. */
bool MakeMasterKey(const SecureString& strWalletPassphrase, SecureByteVector& vMasterKey, CMasterKey& kMasterKey)
{
    vMasterKey.resize(WALLET_CRYPTO_KEY_SIZE);
    GetRandBytes(vMasterKey.data(), static_cast<int>(vMasterKey.size()));
    kMasterKey.vchKeySalt.resize(WALLET_CRYPTO_SALT_SIZE);
    GetRandBytes(kMasterKey.vchKeySalt.data(), static_cast<int>(kMasterKey.vchKeySalt.size()));
    kMasterKey.nDeriveIterations = CalibrateDeriveIterations(
        DEFAULT_DERIVE_ITERATIONS, TimerFor(strWalletPassphrase, kMasterKey.vchKeySalt, kMasterKey.nDeriveMethod));
    LogPrintCategory(nullptr, "Encrypting Wallet with an nDeriveIterations of %i\n", kMasterKey.nDeriveIterations);
    CWalletCrypter crypter;
    return crypter.DeriveKeyFromPassphrase(strWalletPassphrase, kMasterKey.vchKeySalt, kMasterKey.nDeriveIterations,
                                           kMasterKey.nDeriveMethod) &&
           crypter.EncryptBytes(vMasterKey, kMasterKey.vchEncryptedKey);
}

bool Refused(std::string* pstrWhy, const char* pszCaller, const std::string& why)
{
    LogPrintCategory(nullptr, "%s -- %s\n", pszCaller, why);
    if (pstrWhy) *pstrWhy = why;
    return false;
}

} // namespace

bool CWallet::EncryptWallet(const SecureString& strWalletPassphrase, std::string* pstrWhy)
{
    const char* const caller = "CWallet::EncryptWallet";
    if (IsEncrypted()) return Refused(pstrWhy, caller, "the wallet is encrypted already");
    if (strWalletPassphrase.empty()) return Refused(pstrWhy, caller, "the passphrase is empty");
    if (IsReservedWalletPassphrase(strWalletPassphrase)) {
        return Refused(pstrWhy, caller, "\"keepass\" names the passphrase kept in KeePass and cannot be one");
    }
    SecureByteVector vMasterKey;
    CMasterKey kMasterKey;
    if (!MakeMasterKey(strWalletPassphrase, vMasterKey, kMasterKey)) {
        return Refused(pstrWhy, caller, "the master key could not be wrapped under the passphrase");
    }
    bool fHD = false;
    std::string why;
    {
        LockGuard<RecursiveMutex> lock(cs_wallet);
        if (IsEncrypted()) return Refused(pstrWhy, caller, "the wallet is encrypted already");
        if (!CommitEncryption(vMasterKey, kMasterKey, fHD, why)) {
            return Refused(pstrWhy, caller, why + "; the wallet stays unencrypted");
        }
    }
    RenewKeyPoolAfterEncryption(vMasterKey, fHD);
    // Encrypted from here on, whether or not the rebuild goes through.
    const bool fRebuilt = !fFileBacked || WalletRebuildMark::Finish(*pDbEnv, strWalletFile, why);
    StoreStatusChanged(this);
    StoreInKeePass(strWalletPassphrase, caller);
    return fRebuilt || Refused(pstrWhy, caller, why);
}

bool CWallet::BeginEncryptionBatch(std::unique_ptr<CWalletDB>& db, uint32_t nID, const CMasterKey& kMasterKey,
                                   std::string& why)
{
    // What the file's rebuild after the commit needs is checked before anything is written.
    if (!WalletRebuildMark::HasRoom(*pDbEnv, strWalletFile, why)) return false;
    // A salvage takes a file under its plain backup's id for a wallet never encrypted: the
    // file gets an id of its own before its first encrypted record, and the handle is
    // taken before a backup could copy it under that id. Old log files the rebuild had
    // to keep go with the rebuild after the commit.
    std::string strOpenError = "the wallet file could not be given a new id";
    std::string strRebuildError;
    (void)pDbEnv->RebuildFromLiveRecords(strWalletFile, DEFAULT_REWRITE_WAIT, [&] {
        try {
            db = std::make_unique<CWalletDB>(*pDbEnv, strWalletFile);
        } catch (const std::exception& e) {
            strOpenError = e.what();
        }
    }, &strRebuildError);
    if (!db) {
        why = strRebuildError.empty() ? strOpenError : "the wallet file could not be given a new id: " + strRebuildError;
        return false;
    }
    if (!db->BeginBatch()) {
        why = "the wallet file cannot be written";
        return false;
    }
    // The plain keys this batch erases stay on freed pages and in the log until the rebuild:
    // no copy from the commit on.
    WalletRebuildMark::Due(*pDbEnv, strWalletFile);
    if (!db->WriteMasterKeyRecord(nID, kMasterKey) || !db->WriteRebuildDue()) {
        (void)db->AbortBatch();
        WalletRebuildMark::Withdrawn(*pDbEnv, strWalletFile);
        why = "the master key could not be written";
        return false;
    }
    return true;
}

const char* CWallet::EncryptChainAndVersion(const SecureByteVector& vMasterKey, const CHDChain& hdChainPlain, bool fHD,
                                            CWalletDB* db)
{
    try {
        if (fHD) {
            CHDChain hdChainCrypted;
            if (!EncryptHDChain(vMasterKey) || !GetHDChain(hdChainCrypted) || hdChainCrypted.GetID() != hdChainPlain.GetID() ||
                hdChainCrypted.GetSeedHash() == hdChainPlain.GetSeedHash() || !SetCryptedHDChain(hdChainCrypted, false)) {
                return "the HD chain could not be encrypted";
            }
        }
        int nFileMinVersion = 0;
        if (db && (!db->Read(std::string("minversion"), nFileMinVersion) || nFileMinVersion < WALLET_FEATURE_CRYPT) &&
            !db->WriteMinimumVersion(WALLET_FEATURE_CRYPT)) {
            return "the minimum version could not be written";
        }
    } catch (const std::exception& e) {
        LogError("CWallet::EncryptWallet: %s", e.what());
        return "a record could not be written";
    }
    return nullptr;
}

bool CWallet::CommitEncryption(const SecureByteVector& vMasterKey, const CMasterKey& kMasterKey, bool& fHD, std::string& why)
{
    CHDChain hdChainPlain;
    fHD = GetHDChain(hdChainPlain);
    std::unique_ptr<CWalletDB> db;
    const uint32_t nID = nMasterKeyMaxID + 1;
    if (fFileBacked && !BeginEncryptionBatch(db, nID, kMasterKey, why)) return false;
    // What the key store held before, to go back to when a later step fails.
    KeyMap savedKeys;
    {
        LockGuard<RecursiveMutex> keyStoreLock(cs_KeyStore);
        savedKeys = mapKeys;
    }
    const CHDChain savedChain = hdChain;
    nMasterKeyMaxID = nID;
    mapMasterKeys[nID] = kMasterKey;
    pBatchDb = db.get();
    // A failure inside the keys' encryption leaves the store in no known state: the process stops.
    if (!EncryptAllKeys(vMasterKey)) {
        pBatchDb = nullptr;
        StopAfterPartialEncryption(db.get(), "the keys could not all be encrypted");
    }
    const char* failure = EncryptChainAndVersion(vMasterKey, hdChainPlain, fHD, db.get());
    pBatchDb = nullptr;
    if (db) {
        if (failure) {
            (void)db->AbortBatch();
        } else if (!db->CommitBatch()) {
            // A full disk, for one: the file keeps the plain wallet.
            failure = "the encrypted records could not be committed";
        }
    }
    if (failure) {
        if (db) WalletRebuildMark::Withdrawn(*pDbEnv, strWalletFile);
        // Every step after the keys' encryption changed only what is restored here.
        {
            LockGuard<RecursiveMutex> keyStoreLock(cs_KeyStore);
            mapEncryptedKeys.clear();
            mapKeys = savedKeys;
            SecureByteVector().swap(vActiveMasterKey);
            fFullyChecked = false;
        }
        encryptedHDChain.SetNull();
        hdChain = savedChain;
        fMixingOnly = false;
        fUseEncryption = false;
        mapMasterKeys.erase(nID);
        nMasterKeyMaxID = nID - 1;
        why = failure;
        return false;
    }
    if (nWalletVersion < WALLET_FEATURE_CRYPT) nWalletVersion = WALLET_FEATURE_CRYPT;
    if (nWalletMaxVersion < WALLET_FEATURE_CRYPT) nWalletMaxVersion = WALLET_FEATURE_CRYPT;
    return true;
}

void CWallet::RenewKeyPoolAfterEncryption(const SecureByteVector& vMasterKey, bool fHD)
{
    // The pool's keys were plain in every earlier copy of the file: a wallet of plain keys gets
    // a new pool; an HD wallet's keys come from the now encrypted seed and are only topped up.
    Lock();
    if (!UnlockWithMasterKey(vMasterKey)) LogPrintCategory(nullptr, "CWallet::EncryptWallet -- the new master key does not unlock the wallet\n");
    if (!fHD) {
        LockGuard<RecursiveMutex> lock(cs_wallet);
        for (const auto& entry : mapKeyPoolEntries)
            (void)FileWrite([&](CWalletDB& db) { return db.EraseKeyPoolEntry(entry.first); });
        mapKeyPoolEntries.clear();
        setExternalKeyPool.clear();
        setInternalKeyPool.clear();
    }
    (void)TopUpKeyPool();
    Lock();
}

bool CWallet::FinishDueRebuild(std::string& why)
{
    return !fFileBacked || !WalletRebuildMark::IsDue(*pDbEnv, strWalletFile) ||
           WalletRebuildMark::Finish(*pDbEnv, strWalletFile, why);
}

namespace {

/** The key an output pays to its hash, if any. */
std::optional<CKeyID> KeyPaid(const CScript& script)
{
    CTxDestination dest;
    if (!ExtractScriptDestination(script, dest)) return std::nullopt;
    const CKeyID* id = std::get_if<CKeyID>(&dest);
    return id ? std::optional<CKeyID>(*id) : std::nullopt;
}

} // namespace

void CWallet::KeyCandidatesChosen(const std::vector<KeyCandidatesSettled>& settled)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    for (const KeyCandidatesSettled& item : settled) {
        const std::string strAddress = CBase58Address(item.pubkey.GetID()).ToString();
        // Not written, the file keeps every secret: the next unlock chooses again.
        if (!FileWrite([&](CWalletDB& db) { return db.SettleKeyCandidates(item.pubkey, item.vchChosen, item.vDropped); })) {
            LogPrintCategory(nullptr, "CWallet::KeyCandidatesChosen -- the records of the key of %s could not be written\n", strAddress);
            continue;
        }
        if (!item.vchChosen.empty()) {
            LogPrintCategory(nullptr, "The key of %s decrypts from another of its secrets the salvage kept: its record now holds that one\n",
                             strAddress);
        }
    }
}

void CWallet::KeysSetAside(const std::vector<CPubKey>& pubkeys)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    std::set<CKeyID> ids;
    for (const CPubKey& pubkey : pubkeys) {
        ids.insert(pubkey.GetID());
        mapSetAsideKeys[pubkey.GetID()] = pubkey;
    }
    // A pool entry without its key would be handed out and then not be the wallet's: out of the
    // pool, in the file too, so that a locked start cannot hand it out either.
    for (auto it = mapKeyPoolEntries.begin(); it != mapKeyPoolEntries.end();) {
        if (ids.count(it->second.vchPubKey.GetID()) == 0) {
            ++it;
            continue;
        }
        const int64_t nIndex = it->first;
        if (!FileWrite([&](CWalletDB& db) { return db.EraseKeyPoolEntry(nIndex); })) {
            LogPrintCategory(nullptr, "CWallet::KeysSetAside -- pool entry %d could not be erased from the file\n", nIndex);
        }
        setExternalKeyPool.erase(nIndex);
        setInternalKeyPool.erase(nIndex);
        it = mapKeyPoolEntries.erase(it);
    }
    // Addresses someone may already pay: given a name, or paid by a transaction the wallet holds.
    for (const CKeyID& id : ids) {
        if (mapAddressBook.count(CTxDestination(id)) > 0) setSetAsideHandedOut.insert(id);
    }
    for (const auto& entry : mapWallet) {
        for (const CTxOut& out : entry.second.tx.vout) {
            const std::optional<CKeyID> id = KeyPaid(out.scriptPubKey);
            if (id && ids.count(*id) > 0) setSetAsideHandedOut.insert(*id);
        }
    }
    (void)TopUpKeyPool();
    ShowSetAsideWarning();
}

std::vector<std::string> CWallet::SetAsideAddresses() const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    std::vector<std::string> addresses;
    for (const auto& entry : mapSetAsideKeys) addresses.push_back(CBase58Address(entry.first).ToString());
    return addresses;
}

void CWallet::ShowSetAsideWarning()
{
    if (mapSetAsideKeys.empty()) {
        SetWalletKeysWarning("");
        return;
    }
    std::vector<std::string> all, handedOut;
    for (const auto& entry : mapSetAsideKeys) {
        all.push_back(CBase58Address(entry.first).ToString());
        if (setSetAsideHandedOut.count(entry.first) > 0) handedOut.push_back(all.back());
    }
    CAmount nWaiting = 0;
    for (const COutPoint& outpoint : setUnspentOutpoints) {
        const auto tx = mapWallet.find(outpoint.hash);
        if (tx == mapWallet.end() || outpoint.n >= tx->second.tx.vout.size()) continue;
        const CTxOut& out = tx->second.tx.vout[outpoint.n];
        const std::optional<CKeyID> id = KeyPaid(out.scriptPubKey);
        if (id && mapSetAsideKeys.count(*id) > 0) nWaiting += out.nValue;
    }
    // The passphrase was right: the user must learn that these keys, not it, are at fault.
    std::string strWarning =
        all.size() == 1
            ? FormatToString(TranslateText("Warning: 1 key of the wallet does not decrypt with its master key and was "
                                           "set aside (its record stays in the file, out of the key pool); the wallet "
                                           "opened with its other keys. Restore a backup for the coins of its address, "
                                           "or import its private key: %s."),
                             all.front())
            : FormatToString(TranslateText("Warning: %u keys of the wallet do not decrypt with its master key and were "
                                           "set aside (their records stay in the file, out of the key pool); the "
                                           "wallet opened with its other keys. Restore a backup for the coins of these "
                                           "addresses, or import their private keys: %s."),
                             static_cast<unsigned int>(all.size()), JoinedNames(all));
    if (!handedOut.empty()) {
        strWarning += " " + FormatToString(TranslateText("Of these, already handed out: %s; have them paid only once their keys are back."),
                                           JoinedNames(handedOut));
    }
    if (nWaiting != 0) {
        strWarning += " " + FormatToString(TranslateText("%s VESK waits at the addresses set aside."),
                                           FormatCoinAmount(nWaiting));
    }
    LogPrintCategory(nullptr, "%s\n", strWarning);
    SetWalletKeysWarning(strWarning);
}

bool CWallet::HoldsOtherMasterKeys() const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return mapMasterKeys.size() > 1;
}

void CWallet::WarnOfUndecryptableChain()
{
    CHDChain stored, plain;
    {
        LockGuard<RecursiveMutex> lock(cs_wallet);
        if (!GetActiveHDChain(stored) || GetPlainHDChain(plain)) return;
    }
    // The keys proved the passphrase: the chain, not it, is at fault, and nothing comes from it.
    const std::string strWarning = FormatToString(
        TranslateText("Warning: the wallet's HD chain %s does not decrypt with its master key: no address is derived "
                      "from it and its keys cannot sign; the wallet opened with its other keys. Restore the chain "
                      "from its recovery words or a backup"),
        stored.GetID().ToString());
    LogPrintCategory(nullptr, "%s\n", strWarning);
    const std::string strPrior = GetMiscWarning();
    if (strPrior.find(strWarning) == std::string::npos) {
        SetMiscWarning(strPrior.empty() ? strWarning : strPrior + " " + strWarning);
    }
}

bool CWallet::UnlockWithPassphrase(const SecureString& strWalletPassphrase, bool fForMixingOnly, int64_t nUntil,
                                   uint64_t* pnUnlockId, bool* pfOtherMasterKey)
{
    if (pfOtherMasterKey != nullptr) *pfOtherMasterKey = false;
    if (!IsEncrypted() || !IsLocked()) return true;
    SecureString strPassphrase;
    if (!ResolveWalletPassphrase(strWalletPassphrase, strPassphrase, "CWallet::Unlock")) return false;

    bool fUnlocked = false;
    bool fOtherMasterKey = false;
    {
        LockGuard<RecursiveMutex> lock(cs_wallet);
        for (const auto& entry : mapMasterKeys) {
            const CMasterKey& kMasterKey = entry.second;
            CWalletCrypter crypter;
            if (!crypter.DeriveKeyFromPassphrase(strPassphrase, kMasterKey.vchKeySalt, kMasterKey.nDeriveIterations,
                                                 kMasterKey.nDeriveMethod)) {
                return false;
            }
            SecureByteVector vMasterKey;
            if (!crypter.DecryptBytes(kMasterKey.vchEncryptedKey, vMasterKey)) continue;
            bool fFewKeys = false;
            if (UnlockWithMasterKey(vMasterKey, fForMixingOnly, &nUntil, pnUnlockId, &fFewKeys)) {
                fUnlocked = true;
                break;
            }
            fOtherMasterKey = fOtherMasterKey || fFewKeys;
        }
    }
    if (!fUnlocked && fOtherMasterKey) {
        LogPrintCategory(nullptr, "CWallet::Unlock -- the passphrase opens a master key under which only a few of "
                                  "the wallet's keys decrypt: refused, the file holds keys under another master key\n");
        if (pfOtherMasterKey != nullptr) *pfOtherMasterKey = true;
    }
    if (fUnlocked) {
        WarnOfUndecryptableChain();
        // What the locked seed could not give a salvage comes back with it.
        (void)RestoreLostChildKeys();
        // And the keys past those of the pool that were found paid while it was locked.
        (void)TopUpOwedKeyPool();
        // A backup that failed for want of the keys can be made again now.
        int nExpected = -2;
        const int nBackups = static_cast<int>(
            std::clamp<int64_t>(GetInt64Option("-createwalletbackups", DEFAULT_WALLET_BACKUPS), 0, MAX_WALLET_BACKUPS));
        (void)g_walletBackupCount.compare_exchange_strong(nExpected, nBackups);
    }
    return fUnlocked;
}

bool CWallet::ChangeWalletPassphrase(const SecureString& strOldWalletPassphrase,
                                     const SecureString& strNewWalletPassphrase, std::string* pstrWhy)
{
    const char* const caller = "CWallet::ChangeWalletPassphrase";
    if (!IsEncrypted() || strNewWalletPassphrase.empty()) return false;
    if (IsReservedWalletPassphrase(strNewWalletPassphrase)) {
        LogPrintCategory(nullptr, "CWallet::ChangeWalletPassphrase -- \"keepass\" names the passphrase kept in KeePass and cannot be one\n");
        return false;
    }
    SecureString strOld;
    if (!ResolveWalletPassphrase(strOldWalletPassphrase, strOld, "CWallet::ChangeWalletPassphrase --")) return false;

    bool fChanged = false;
    {
        LockGuard<RecursiveMutex> lock(cs_wallet);
        // The lock state is kept: the old passphrase is checked by decrypting the keys with the
        // master key it yields, which changes the store only when that key is the right one.
        const bool fWasLocked = IsLocked(true);
        const bool fWasMixingOnly = !fWasLocked && IsLocked();
        for (auto& entry : mapMasterKeys) {
            CMasterKey kMasterKey = entry.second;
            SecureByteVector vMasterKey;
            {
                CWalletCrypter crypter;
                if (!crypter.DeriveKeyFromPassphrase(strOld, kMasterKey.vchKeySalt, kMasterKey.nDeriveIterations,
                                                     kMasterKey.nDeriveMethod)) {
                    return false;
                }
                if (!crypter.DecryptBytes(kMasterKey.vchEncryptedKey, vMasterKey)) continue;
            }
            if (!UnlockWithMasterKey(vMasterKey, fWasMixingOnly)) continue;

            kMasterKey.nDeriveIterations = CalibrateDeriveIterations(
                kMasterKey.nDeriveIterations,
                TimerFor(strNewWalletPassphrase, kMasterKey.vchKeySalt, kMasterKey.nDeriveMethod));
            LogPrintCategory(nullptr, "Wallet passphrase changed to an nDeriveIterations of %i\n",
                             kMasterKey.nDeriveIterations);
            CWalletCrypter crypter;
            bool fOk = crypter.DeriveKeyFromPassphrase(strNewWalletPassphrase, kMasterKey.vchKeySalt,
                                                       kMasterKey.nDeriveIterations, kMasterKey.nDeriveMethod) &&
                       crypter.EncryptBytes(vMasterKey, kMasterKey.vchEncryptedKey);
            const uint32_t nID = entry.first;
            std::string why = "the master key could not be wrapped under the new passphrase";
            // The old wrapping stays on a freed page and in the log until the file is rebuilt:
            // the rebuild's room is checked first, and no copy is made from the commit on.
            fOk = fOk && (!fFileBacked || WalletRebuildMark::HasRoom(*pDbEnv, strWalletFile, why));
            if (fOk && fFileBacked) WalletRebuildMark::Due(*pDbEnv, strWalletFile);
            const bool fWritten = fOk && InFileBatch([&] {
                cs_wallet.AssertHeld();
                return FileWrite([&](CWalletDB& db) { return db.WriteMasterKeyRecord(nID, kMasterKey) && db.WriteRebuildDue(); });
            });
            if (fOk && !fWritten) {
                why = "the new master key record could not be written";
                if (fFileBacked) WalletRebuildMark::Withdrawn(*pDbEnv, strWalletFile);
            }
            if (fWritten) entry.second = kMasterKey;
            if (fWasLocked) Lock();
            if (!fWritten) return Refused(pstrWhy, caller, why + "; the passphrase is unchanged");
            fChanged = true;
            break;
        }
    }
    if (!fChanged) return false;
    // In force from here on, whether or not the rebuild goes through.
    StoreInKeePass(strNewWalletPassphrase, caller);
    std::string why;
    if (fFileBacked && !WalletRebuildMark::Finish(*pDbEnv, strWalletFile, why)) {
        return Refused(pstrWhy, caller, "the new passphrase is in force, but " + why);
    }
    return true;
}
