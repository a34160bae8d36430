#include <wallet/wallet.h>

#include <key/base58.h>
#include <wallet/mixsettings.h>
#include <wallet/walletdb.h>

#include <script/ismine.h>
#include <script/standard.h>
#include <util/cleanse.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/tinyformat.h>
#include <util/translation.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

CWallet* pwalletMain = nullptr;
std::atomic<int> g_walletBackupCount{DEFAULT_WALLET_BACKUPS};

// ---- pool entries and reservations ----------------------------------------------------------

CReserveKey::CReserveKey(CWallet* pwalletIn) : pwallet(pwalletIn), nIndex(-1), fInternal(false) {}

CReserveKey::~CReserveKey()
{
    ReturnToPool();
}

bool CReserveKey::GetReservedKey(CPubKey& pubkey, bool fInternalIn)
{
    if (nIndex == -1) {
        CKeyPoolEntry entry;
        pwallet->ReserveKeyFromKeyPool(nIndex, entry, fInternalIn);
        if (nIndex == -1) return false;
        vchPubKey = entry.vchPubKey;
        fInternal = entry.fInternal;
    }
    pubkey = vchPubKey;
    return true;
}

void CReserveKey::KeepReserved()
{
    if (nIndex != -1) pwallet->KeepKey(nIndex);
    nIndex = -1;
    vchPubKey = CPubKey();
}

void CReserveKey::ReturnToPool()
{
    if (nIndex != -1) pwallet->ReturnKey(nIndex, fInternal);
    nIndex = -1;
    vchPubKey = CPubKey();
}

// ---- the wallet -----------------------------------------------------------------------------

CWallet::CWallet() : pDbEnv(&g_walletDbEnv) {}

CWallet::CWallet(const std::string& strWalletFileIn) : CWallet(g_walletDbEnv, strWalletFileIn) {}

CWallet::CWallet(CDBEnv& env, const std::string& strWalletFileIn)
    : fFileBacked(true), strWalletFile(strWalletFileIn), pDbEnv(&env)
{
}

CWallet::~CWallet()
{
    StopKeyRescan();
}

namespace {
/** Keys of the pool written in one transaction. */
constexpr int64_t KEYPOOL_FILL_CHUNK = 1000;

std::string AddressText(const CTxDestination& dest)
{
    return CBase58Address(dest).ToString();
}
} // namespace

bool CWallet::FileWrite(const std::function<bool(CWalletDB&)>& write)
{
    if (!fFileBacked) return true;
    if (pBatchDb) return write(*pBatchDb);
    try {
        CWalletDB db(*pDbEnv, strWalletFile);
        return write(db);
    } catch (const std::exception& e) {
        // A file that cannot be opened keeps nothing: the change is reported as not kept.
        LogError("%s: %s", __func__, e.what());
        return false;
    }
}

bool CWallet::InFileBatch(const std::function<bool()>& writes)
{
    if (!fFileBacked || pBatchDb) return writes();
    std::unique_ptr<CWalletDB> db;
    try {
        db = std::make_unique<CWalletDB>(*pDbEnv, strWalletFile);
    } catch (const std::exception& e) {
        LogError("%s: %s", __func__, e.what());
        return false;
    }
    if (!db->BeginBatch()) return false;
    pBatchDb = db.get();
    bool fWritten = false;
    try {
        fWritten = writes();
    } catch (...) {
        pBatchDb = nullptr;
        (void)db->AbortBatch();
        throw;
    }
    pBatchDb = nullptr;
    if (!fWritten) {
        (void)db->AbortBatch();
        return false;
    }
    return db->CommitBatch();
}

int CWallet::GetWalletVersion() const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return nWalletVersion;
}

bool CWallet::SetMinVersion(int nVersion)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    if (nWalletVersion > nVersion) return true;
    if (!FileWrite([&](CWalletDB& db) { return db.WriteMinimumVersion(nVersion); })) return false;
    nWalletVersion = nVersion;
    if (nWalletMaxVersion < nVersion) nWalletMaxVersion = nVersion;
    return true;
}

bool CWallet::GetMasterKeyRecord(uint32_t nID, CMasterKey& keyRet) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const auto it = mapMasterKeys.find(nID);
    if (it == mapMasterKeys.end()) return false;
    keyRet = it->second;
    return true;
}

void CWallet::UpdateFirstKeyTime(int64_t nCreateTime)
{
    // Keys of unknown age force a scan from the start.
    if (nCreateTime <= 1) {
        nTimeFirstKey = 1;
    } else if (nTimeFirstKey == 0 || nCreateTime < nTimeFirstKey) {
        nTimeFirstKey = nCreateTime;
    }
}

int64_t CWallet::FirstKeyTime() const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return nTimeFirstKey;
}

bool CWallet::AddKeyPair(const CKey& key, const CPubKey& pubkey)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    bool fHeld = false;
    if (!IsEncrypted()) {
        LockGuard<RecursiveMutex> keyStoreLock(cs_KeyStore);
        fHeld = mapKeys.count(pubkey.GetID()) > 0;
    }
    if (!CCryptoKeyStore::AddKeyPair(key, pubkey)) return false;
    // An encrypted wallet's keys reach the file through AddEncryptedKey.
    if (IsEncrypted()) return true;
    const auto meta = mapKeyMetadata.find(pubkey.GetID());
    const CKeyMetaEntry keyMeta = meta == mapKeyMetadata.end() ? CKeyMetaEntry() : meta->second;
    if (FileWrite([&](CWalletDB& db) { return db.WritePlainKey(pubkey, key.ExportDer(), keyMeta); })) return true;
    // A key the file does not hold is not the wallet's: the next start would not know it.
    if (!fHeld) {
        LockGuard<RecursiveMutex> keyStoreLock(cs_KeyStore);
        mapKeys.erase(pubkey.GetID());
    }
    return false;
}

bool CWallet::AddEncryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const CKeyID id = vchPubKey.GetID();
    std::optional<CryptedKeyMap::mapped_type> prior;
    {
        LockGuard<RecursiveMutex> keyStoreLock(cs_KeyStore);
        const auto it = mapEncryptedKeys.find(id);
        if (it != mapEncryptedKeys.end()) prior = it->second;
    }
    if (!CCryptoKeyStore::AddEncryptedKey(vchPubKey, vchCryptedSecret)) return false;
    const auto meta = mapKeyMetadata.find(id);
    const CKeyMetaEntry keyMeta = meta == mapKeyMetadata.end() ? CKeyMetaEntry() : meta->second;
    // The record of a key set aside is still in the file: a secret that proves itself replaces it.
    const bool fSetAside = mapSetAsideKeys.count(id) > 0;
    if (FileWrite([&](CWalletDB& db) { return db.WriteEncryptedKey(vchPubKey, vchCryptedSecret, keyMeta, fSetAside); })) {
        if (fSetAside) {
            mapSetAsideKeys.erase(id);
            setSetAsideHandedOut.erase(id);
            ShowSetAsideWarning();
        }
        return true;
    }
    LockGuard<RecursiveMutex> keyStoreLock(cs_KeyStore);
    if (prior) {
        mapEncryptedKeys[id] = *prior;
    } else {
        mapEncryptedKeys.erase(id);
    }
    return false;
}

bool CWallet::GetKeyFromHDChain(const CHDPubKey& hdPubKey, CKey& keyOut) const
{
    CHDChain chain;
    if (IsEncrypted()) {
        CHDChain encrypted;
        if (!GetActiveHDChain(encrypted)) throw std::runtime_error(std::string("GetKey") + ": GetHDChain failed");
        // An unlock the keys proved opens beside a chain that does not decrypt: no key of it signs.
        if (!DecryptHDChain(chain)) return false;
    } else if (!GetActiveHDChain(chain)) {
        throw std::runtime_error(std::string("GetKey") + ": GetHDChain failed");
    }
    if (chain.GetID() != chain.GetSeedHash()) throw std::runtime_error(std::string("GetKey") + ": Wrong HD chain!");
    CExtendedKey extKey;
    chain.DeriveChildExtendedKey(hdPubKey.nAccountIndex, hdPubKey.nChangeIndex != 0, hdPubKey.extPubKey.nChild, extKey);
    // A key of another chain must not pass for this one.
    if (!extKey.key.IsValid() || extKey.key.DerivePubKey() != hdPubKey.extPubKey.pubkey) return false;
    keyOut = extKey.key;
    return true;
}

bool CWallet::GetKey(const CKeyID& address, CKey& keyOut) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const auto it = mapHdPubKeys.find(address);
    if (it == mapHdPubKeys.end()) return CCryptoKeyStore::GetKey(address, keyOut);
    // A locked wallet has no private key to give, derived or stored.
    if (IsLocked(true)) return false;
    return GetKeyFromHDChain(it->second, keyOut);
}

bool CWallet::LookupPubKey(const CKeyID& address, CPubKey& pubkeyOut) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const auto it = mapHdPubKeys.find(address);
    if (it != mapHdPubKeys.end()) {
        pubkeyOut = it->second.extPubKey.pubkey;
        return true;
    }
    return CCryptoKeyStore::LookupPubKey(address, pubkeyOut);
}

bool CWallet::HasKey(const CKeyID& address) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    if (mapHdPubKeys.count(address) > 0) return true;
    return CCryptoKeyStore::HasKey(address);
}

bool CWallet::AddCScript(const CScript& redeemScript)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    if (!CCryptoKeyStore::AddCScript(redeemScript)) return false;
    return FileWrite([&](CWalletDB& db) { return db.WriteRedeemScript(CScriptID(redeemScript), redeemScript); });
}

bool CWallet::AddWatchScript(const CScript& script)
{
    bool fFirst = false;
    {
        LockGuard<RecursiveMutex> lock(cs_wallet);
        fFirst = !HasAnyWatchScript();
        if (!CCryptoKeyStore::AddWatchScript(script)) return false;
        if (!FileWrite([&](CWalletDB& db) { return db.WriteWatchScript(script); })) return false;
        // A watched script has no creation time: any block may pay it, as the loader takes it too.
        UpdateFirstKeyTime(1);
        fFirst = fFirst && HasAnyWatchScript();
    }
    if (fFirst) NotifyWatchonlyChanged(true);
    return true;
}

// ---- loading --------------------------------------------------------------------------------

bool CWallet::LoadKey(const CKey& key, const CPubKey& pubkey)
{
    return CCryptoKeyStore::AddKeyPair(key, pubkey);
}

bool CWallet::LoadCryptedKey(const CPubKey& pubkey, const std::vector<unsigned char>& vchCryptedSecret)
{
    return CCryptoKeyStore::AddEncryptedKey(pubkey, vchCryptedSecret);
}

bool CWallet::LoadKeyMeta(const CPubKey& pubkey, const CKeyMetaEntry& meta)
{
    // The loader sets the first-key time from the records as it reads them.
    LockGuard<RecursiveMutex> lock(cs_wallet);
    mapKeyMetadata[pubkey.GetID()] = meta;
    return true;
}

void CWallet::LoadKeyPoolEntry(int64_t nIndex, const CKeyPoolEntry& entry)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    (entry.fInternal ? setInternalKeyPool : setExternalKeyPool).insert(nIndex);
    mapKeyPoolEntries[nIndex] = entry;
    const CKeyID id = entry.vchPubKey.GetID();
    if (mapKeyMetadata.count(id) == 0) {
        mapKeyMetadata[id] = CKeyMetaEntry(entry.nTime);
        UpdateFirstKeyTime(entry.nTime);
    }
}

bool CWallet::LoadCScript(const CScript& redeemScript)
{
    if (redeemScript.size() > MAX_PUSH_SIZE) {
        LogPrintCategory(nullptr, "%s: Warning: This wallet contains a redeem script of size %i which exceeds maximum size %i thus can never be redeemed. Do not use address %s.\n",
                         __func__, redeemScript.size(), MAX_PUSH_SIZE, CScriptID(redeemScript).ToHex());
        return true;
    }
    return CCryptoKeyStore::AddCScript(redeemScript);
}

bool CWallet::LoadWatchScript(const CScript& script)
{
    return CCryptoKeyStore::AddWatchScript(script);
}

bool CWallet::LoadHDPubKey(const CHDPubKey& hdPubKey)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    mapHdPubKeys[hdPubKey.extPubKey.pubkey.GetID()] = hdPubKey;
    return true;
}

bool CWallet::LoadDestData(const CTxDestination& dest, const std::string& key, const std::string& value)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    mapAddressBook[dest].destdata.insert(std::make_pair(key, value));
    return true;
}

// ---- new keys -------------------------------------------------------------------------------

// What a run of new keys shares. For an HD wallet: the plain chain, read (and decrypted) once; the
// stored chain, whose counters the run moves and which is written once at its end; and the
// extended key of each receiving or change chain with its public key, derived once, so that a key
// costs one child derivation. And what the run made, to take back when its batch is not kept.
struct CWallet::NewKeySource {
    bool fHD = false;
    CHDChain plain;
    CHDChain stored;
    CHDChain storedBefore;
    std::map<std::pair<uint32_t, bool>, std::pair<CExtendedKey, CPubKey>> chainKeys;
    // Each new key in turn: one locked secret for the whole run.
    CExtendedKey childKey;
    bool fCountersMoved = false;
    std::vector<CKeyID> vMade;
    std::vector<int64_t> vPoolIndexes;
    int64_t nTimeFirstKeyBefore = 0;
};

bool CWallet::WithNewKeys(const std::function<bool(NewKeySource&)>& make)
{
    NewKeySource source;
    source.nTimeFirstKeyBefore = nTimeFirstKey;
    source.fHD = GetActiveHDChain(source.stored);
    if (source.fHD) {
        if (!GetPlainHDChain(source.plain)) throw std::runtime_error("DeriveNewChildKey: GetPlainHDChain failed");
        if (source.plain.GetID() != source.plain.GetSeedHash()) throw std::runtime_error("DeriveNewChildKey: Wrong HD chain!");
        source.storedBefore = source.stored;
    }
    const auto writes = [&]() REQUIRES(cs_wallet) {
        if (!make(source)) return false;
        if (!source.fCountersMoved) return true;
        const bool fStored = IsEncrypted() ? SetCryptedHDChain(source.stored, false) : SetHDChain(source.stored, false);
        if (!fStored) throw std::runtime_error("DeriveNewChildKey: Storing the HD chain failed");
        return true;
    };
    const auto takeBack = [&]() REQUIRES(cs_wallet) {
        for (const int64_t nIndex : source.vPoolIndexes) {
            mapKeyPoolEntries.erase(nIndex);
            setExternalKeyPool.erase(nIndex);
            setInternalKeyPool.erase(nIndex);
        }
        // A random key stays in the key store until the next start; no pool holds it.
        for (const CKeyID& id : source.vMade) {
            if (mapHdPubKeys.erase(id) > 0) mapKeyMetadata.erase(id);
        }
        if (source.fCountersMoved) {
            (void)(IsEncrypted() ? SetCryptedHDChain(source.storedBefore, true) : SetHDChain(source.storedBefore, true));
        }
        nTimeFirstKey = source.nTimeFirstKeyBefore;
    };
    bool fKept = false;
    try {
        fKept = InFileBatch(writes);
    } catch (...) {
        takeBack();
        throw;
    }
    if (!fKept) takeBack();
    return fKept;
}

CPubKey CWallet::DeriveNewChildKey(NewKeySource& source, uint32_t nAccountIndex, bool fInternal)
{
    CHDAccount account;
    if (!source.stored.GetAccount(nAccountIndex, account)) throw std::runtime_error(std::string(__func__) + ": Wrong HD account!");
    uint32_t& nCounter = fInternal ? account.nInternalChainCounter : account.nExternalChainCounter;
    auto chain = source.chainKeys.find({nAccountIndex, fInternal});
    if (chain == source.chainKeys.end()) {
        CExtendedKey chainKey;
        source.plain.DeriveChainExtendedKey(nAccountIndex, fInternal, chainKey);
        const CPubKey chainPubKey = chainKey.key.DerivePubKey();
        chain = source.chainKeys.emplace(std::make_pair(nAccountIndex, fInternal), std::make_pair(chainKey, chainPubKey)).first;
    }

    CExtendedKey& childKey = source.childKey;
    CHDPubKey hdPubKey;
    // An index whose key is already known (or, rarely, invalid) is skipped.
    for (;;) {
        const bool fValid = chain->second.first.DeriveChild(childKey, nCounter, chain->second.second);
        ++nCounter;
        if (!fValid) continue;
        hdPubKey.extPubKey = childKey.ToExtPubKey();
        if (!HasKey(hdPubKey.extPubKey.pubkey.GetID())) break;
    }
    hdPubKey.hdchainID = source.plain.GetID();
    hdPubKey.nAccountIndex = nAccountIndex;
    hdPubKey.nChangeIndex = fInternal ? 1 : 0;
    const CPubKey pubkey = hdPubKey.extPubKey.pubkey;
    const CKeyID id = pubkey.GetID();

    const int64_t nChainTime = HDChainKeyTimeLocked();
    const CKeyMetaEntry keyMeta(nChainTime != 0 ? nChainTime : GetTime());
    mapKeyMetadata[id] = keyMeta;
    UpdateFirstKeyTime(keyMeta.nCreateTime);
    mapHdPubKeys[id] = hdPubKey;
    source.vMade.push_back(id);
    if (!FileWrite([&](CWalletDB& db) { return db.WriteHDPubKeyRecord(hdPubKey, keyMeta); })) {
        throw std::runtime_error(std::string(__func__) + ": Writing HD public key failed");
    }
    if (!source.stored.SetAccount(nAccountIndex, account)) throw std::runtime_error(std::string(__func__) + ": SetAccount failed");
    source.fCountersMoved = true;
    return pubkey;
}

CPubKey CWallet::MakeNewKey(NewKeySource& source, uint32_t nAccountIndex, bool fInternal)
{
    if (source.fHD) return DeriveNewChildKey(source, nAccountIndex, fInternal);

    RandAddSeedPerfmon();
    CKey secret;
    secret.GenerateNew(true);
    const CPubKey pubkey = secret.DerivePubKey();
    const int64_t nCreationTime = GetTime();
    mapKeyMetadata[pubkey.GetID()] = CKeyMetaEntry(nCreationTime);
    UpdateFirstKeyTime(nCreationTime);
    source.vMade.push_back(pubkey.GetID());
    if (!AddKeyPair(secret, pubkey)) throw std::runtime_error("GenerateNewKey: AddKeyPair failed");
    return pubkey;
}

CPubKey CWallet::GenerateNewKey(uint32_t nAccountIndex, bool fInternal)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    CPubKey pubkey;
    if (!WithNewKeys([&](NewKeySource& source) REQUIRES(cs_wallet) {
            pubkey = MakeNewKey(source, nAccountIndex, fInternal);
            return true;
        })) {
        throw std::runtime_error(std::string(__func__) + ": the new key could not be written");
    }
    return pubkey;
}

// ---- the key pool ---------------------------------------------------------------------------

bool CWallet::TopUpKeyPool(unsigned int kpSize)
{
    // Held for the whole fill: its records go to the file in transactions, which no other
    // writer of this wallet may wait for while the fill waits for them.
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return FillKeyPool(kpSize, true);
}

bool CWallet::FillKeyPool(unsigned int kpSize, bool fMayBeNew)
{
    if (IsLocked(true)) return false;
    const int64_t nTarget = kpSize > 0 ? kpSize : nKeyPoolTarget.load();
    const int64_t nMissingExternal = std::max<int64_t>(nTarget - static_cast<int64_t>(setExternalKeyPool.size()), 0);
    const int64_t nMissingInternal = std::max<int64_t>(nTarget - static_cast<int64_t>(setInternalKeyPool.size()), 0);
    const int64_t nTotal = nMissingExternal + nMissingInternal;
    if (nTotal == 0) return true;
    // A new pool: mixing pays to keys that no backup holds yet, so it waits for the user. The
    // change side wholly missing is the mark of one, or of the rest of a first fill killed after
    // its first chunks (receiving keys come first). The receiving side alone empty is a pool in
    // use: a locked wallet hands out receiving keys, but never change keys (a send needs it
    // unlocked, and unlocked it refills before it hands out a key).
    if (fMayBeNew && nMissingInternal == nTarget && g_quelmixSettings.fEnableQuelmix.exchange(false)) {
        LogPrintCategory(nullptr, "keypool: a new key pool, in no backup yet: mixing is switched off until it is switched on again\n");
    }

    const int64_t nStart = GetClockMilliseconds();
    int64_t nMade = 0; // kept in the file
    bool fKept = true;
    int nLastPercent = -1;
    // A chunk of keys is a transaction of its own, with the chain's counters: a fill of any size
    // stays within what one transaction of the file can hold, and a kill keeps the chunks before.
    while (fKept && nMade < nTotal && !IsLocked(true)) {
        const int64_t nChunkEnd = std::min(nTotal, nMade + KEYPOOL_FILL_CHUNK);
        int64_t nNext = nMade;
        try {
            fKept = WithNewKeys([&](NewKeySource& source) REQUIRES(cs_wallet) {
                for (; nNext < nChunkEnd; ++nNext) {
                    // The lock state may change between two keys: the fill stops and keeps what it made.
                    if (IsLocked(true)) break;
                    const bool fInternal = nNext >= nMissingExternal;
                    const int64_t nIndex = mapKeyPoolEntries.empty() ? 1 : mapKeyPoolEntries.rbegin()->first + 1;
                    const CKeyPoolEntry entry(MakeNewKey(source, 0, fInternal), fInternal);
                    if (!FileWrite([&](CWalletDB& db) { return db.WriteKeyPoolEntry(nIndex, entry); })) {
                        throw std::runtime_error("TopUpKeyPool: writing generated key failed");
                    }
                    mapKeyPoolEntries[nIndex] = entry;
                    (fInternal ? setInternalKeyPool : setExternalKeyPool).insert(nIndex);
                    source.vPoolIndexes.push_back(nIndex);

                    const double dProgress = 100.0 * static_cast<double>(nNext + 1) / static_cast<double>(nTotal);
                    if (static_cast<int>(dProgress) != nLastPercent) {
                        nLastPercent = static_cast<int>(dProgress);
                        ShowProgress(FormatToString(WindowText("Loading wallet... (%3.2f %%)"), dProgress), nLastPercent);
                    }
                }
                return true;
            });
        } catch (const std::exception& e) {
            LogError("%s: %s", __func__, e.what());
            fKept = false;
        }
        if (fKept) {
            nMade = nNext;
        } else {
            LogPrintCategory(nullptr, "keypool: the %d keys made last were not kept, %d were, size=%u\n", nNext - nMade,
                             nMade, setExternalKeyPool.size() + setInternalKeyPool.size());
        }
    }
    // Every progress that started ends.
    ShowProgress("", 100);
    if (!fKept) return false;
    LogPrintCategory(nullptr, "keypool added %d keys in %dms, size=%u (%u internal)\n", nMade,
                     static_cast<int>(GetClockMilliseconds() - nStart), setExternalKeyPool.size() + setInternalKeyPool.size(),
                     setInternalKeyPool.size());
    return nMade == nTotal;
}

void CWallet::ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPoolEntry& keypool, bool fInternal)
{
    nIndex = -1;
    keypool.vchPubKey = CPubKey();
    LockGuard<RecursiveMutex> lock(cs_wallet);
    if (!IsLocked(true)) (void)TopUpKeyPool();
    // A key whose removal from the pool cannot be recorded would be handed out again after a
    // restart.
    if (fFileBacked && pDbEnv->IsUnwritable()) return;

    std::set<int64_t>& pool = fInternal ? setInternalKeyPool : setExternalKeyPool;
    while (!pool.empty()) {
        const int64_t nFound = *pool.begin();
        const auto it = mapKeyPoolEntries.find(nFound);
        if (it == mapKeyPoolEntries.end()) throw std::runtime_error(std::string(__func__) + ": read failed");
        if (it->second.fInternal != fInternal) throw std::runtime_error(std::string(__func__) + ": keypool entry misclassified");
        pool.erase(pool.begin());
        if (!HasKey(it->second.vchPubKey.GetID())) {
            // Its key was set aside (or its erase from the pool did not reach the file): handed
            // out, it would be an address the wallet cannot spend from.
            LogPrintCategory(nullptr, "keypool: entry %d has no key in the wallet and leaves the pool\n", nFound);
            (void)FileWrite([&](CWalletDB& db) { return db.EraseKeyPoolEntry(nFound); });
            mapKeyPoolEntries.erase(it);
            continue;
        }
        nIndex = nFound;
        keypool = it->second;
        return;
    }
}

void CWallet::KeepKey(int64_t nIndex)
{
    {
        LockGuard<RecursiveMutex> lock(cs_wallet);
        (void)FileWrite([&](CWalletDB& db) { return db.EraseKeyPoolEntry(nIndex); });
        mapKeyPoolEntries.erase(nIndex);
    }
    // Counts down only while automatic backups are on; at 0 a backup is due.
    if (g_walletBackupCount.load() > 0) {
        int64_t nLeft = nKeysLeftSinceAutoBackup.load();
        while (nLeft > 0 && !nKeysLeftSinceAutoBackup.compare_exchange_weak(nLeft, nLeft - 1)) {
        }
    }
}

void CWallet::ReturnKey(int64_t nIndex, bool fInternal)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    if (mapKeyPoolEntries.count(nIndex) == 0) return;
    (fInternal ? setInternalKeyPool : setExternalKeyPool).insert(nIndex);
}

bool CWallet::TakeKeyFromPool(CPubKey& result, bool fInternal)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    int64_t nIndex = -1;
    CKeyPoolEntry entry;
    ReserveKeyFromKeyPool(nIndex, entry, fInternal);
    if (nIndex == -1) {
        if (IsLocked(true)) return false;
        result = GenerateNewKey(0, fInternal);
        return true;
    }
    KeepKey(nIndex);
    result = entry.vchPubKey;
    return true;
}

size_t CWallet::ExternalKeyPoolSize() const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return setExternalKeyPool.size();
}

size_t CWallet::InternalKeyPoolSize() const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return setInternalKeyPool.size();
}

int64_t CWallet::OldestKeyPoolTime() const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    int64_t nOldest = -1;
    for (const std::set<int64_t>* pool : {&setExternalKeyPool, &setInternalKeyPool}) {
        if (pool->empty()) continue;
        const auto it = mapKeyPoolEntries.find(*pool->begin());
        if (it == mapKeyPoolEntries.end()) throw std::runtime_error(std::string(__func__) + ": read oldest key in keypool failed");
        if (nOldest == -1 || it->second.nTime < nOldest) nOldest = it->second.nTime;
    }
    return nOldest == -1 ? GetTime() : nOldest;
}

std::set<CKeyID> CWallet::GetAllReserveKeys() const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    std::set<CKeyID> ids;
    for (const std::set<int64_t>* pool : {&setExternalKeyPool, &setInternalKeyPool}) {
        for (const int64_t nIndex : *pool) {
            const auto it = mapKeyPoolEntries.find(nIndex);
            if (it == mapKeyPoolEntries.end()) throw std::runtime_error(std::string(__func__) + ": read failed");
            const CKeyID id = it->second.vchPubKey.GetID();
            // An entry whose key was set aside is no reserve of the wallet's: the next reservation drops it.
            if (HasKey(id)) ids.insert(id);
        }
    }
    return ids;
}

void CWallet::SetKeyPoolTarget(unsigned int nTarget)
{
    nKeyPoolTarget = nTarget > 0 ? nTarget : DEFAULT_KEYPOOL_SIZE;
}

void CWallet::ResetKeysLeftSinceAutoBackup()
{
    nKeysLeftSinceAutoBackup = g_walletBackupCount.load() > 0 ? static_cast<int64_t>(ExternalKeyPoolSize()) : 0;
}

// ---- the deterministic chain ----------------------------------------------------------------

bool CWallet::HasHDChain() const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    CHDChain chain;
    return GetActiveHDChain(chain);
}

bool CWallet::GetPlainHDChain(CHDChain& hdChainRet) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    if (!IsEncrypted()) return GetActiveHDChain(hdChainRet);
    CHDChain plain;
    if (!DecryptHDChain(plain)) return false;
    // The id names the plain seed: anything else is a wrong key or a damaged record.
    if (plain.GetSeedHash() != plain.GetID()) return false;
    hdChainRet = plain;
    return true;
}

bool CWallet::SetHDChain(const CHDChain& chain, bool memOnly)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    if (!CCryptoKeyStore::SetPlainHDChain(chain)) return false;
    if (!memOnly && !FileWrite([&](CWalletDB& db) { return db.WriteHDChainRecord(chain); })) throw std::runtime_error(std::string(__func__) + ": WriteHDChain failed");
    return true;
}

bool CWallet::SetCryptedHDChain(const CHDChain& chain, bool memOnly)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    if (!CCryptoKeyStore::SetEncryptedHDChain(chain)) return false;
    if (!memOnly) {
        if (!FileWrite([&](CWalletDB& db) { return db.WriteEncryptedHDChain(chain); }))
            throw std::runtime_error(std::string(__func__) + ": WriteCryptedHDChain failed");
    }
    return true;
}

bool CWallet::GenerateNewHDChain(const SecureString& ssSeedHex, const SecureString& ssMnemonic,
                                 const SecureString& ssMnemonicPassphrase, std::string& error)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    if (HasHDChain()) {
        error = WindowText("the wallet already has an HD chain");
        return false;
    }
    CHDChain chain;
    if (!ssSeedHex.empty()) {
        // Decoded here, into locked memory, so no plain copy of the seed is left behind.
        if (ssSeedHex.size() % 2 != 0 || ssSeedHex.size() < 32 || ssSeedHex.size() > 128) {
            error = WindowText("-hdseed must be 16 to 64 bytes of hex");
            return false;
        }
        SecureByteVector seed;
        seed.reserve(ssSeedHex.size() / 2);
        for (size_t i = 0; i < ssSeedHex.size(); i += 2) {
            const signed char hi = HexDigitValue(ssSeedHex[i]);
            const signed char lo = HexDigitValue(ssSeedHex[i + 1]);
            if (hi < 0 || lo < 0) {
                error = WindowText("-hdseed must be 16 to 64 bytes of hex");
                return false;
            }
            seed.push_back(static_cast<unsigned char>((hi << 4) | lo));
        }
        if (!chain.SetSeed(seed, true)) {
            error = WindowText("the seed was refused");
            return false;
        }
    } else {
        try {
            if (!chain.SetMnemonic(ssMnemonic, ssMnemonicPassphrase, true)) {
                error = WindowText("the mnemonic was refused");
                return false;
            }
        } catch (const std::runtime_error&) {
            // The phrase itself is never repeated back.
            error = WindowText("-mnemonic is not a valid phrase (a word not in the list, a wrong number of words or a wrong checksum)");
            return false;
        }
    }
    if (!SetHDChain(chain, false)) {
        error = WindowText("the HD chain was refused");
        return false;
    }
    // Fresh randomness cannot have been paid before; given words or a seed may have been, anywhere.
    nHDChainOfUnknownAge = ssSeedHex.empty() && ssMnemonic.empty() ? 0 : 1;
    return true;
}

int64_t CWallet::HDChainKeyTimeLocked() const
{
    if (nHDChainOfUnknownAge < 0) {
        // The file keeps no flag: a chain of unknown age dates every key it makes 1, so one key
        // with a date shows a chain of fresh randomness (an import moves single keys to 1, never
        // all). A chain without keys yet may be either and counts as of unknown age: a scan too
        // many costs time, one too few costs coins.
        CHDChain chain;
        bool fUnknown = true;
        if (GetActiveHDChain(chain)) {
            for (const auto& item : mapHdPubKeys) {
                if (item.second.hdchainID != chain.GetID()) continue;
                const auto meta = mapKeyMetadata.find(item.first);
                if (meta != mapKeyMetadata.end() && meta->second.nCreateTime > 1) {
                    fUnknown = false;
                    break;
                }
            }
        }
        nHDChainOfUnknownAge = fUnknown ? 1 : 0;
    }
    return nHDChainOfUnknownAge == 1 ? 1 : 0;
}

bool CWallet::GetHDPubKey(const CKeyID& id, CHDPubKey& hdPubKeyRet) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const auto it = mapHdPubKeys.find(id);
    if (it == mapHdPubKeys.end()) return false;
    hdPubKeyRet = it->second;
    return true;
}

// ---- default key, address book, accounts ----------------------------------------------------

CPubKey CWallet::GetDefaultKey() const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return vchDefaultKey;
}

bool CWallet::SetDefaultKey(const CPubKey& vchPubKey)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    if (!FileWrite([&](CWalletDB& db) { return db.WriteDefaultPubKey(vchPubKey); })) return false;
    vchDefaultKey = vchPubKey;
    return true;
}

bool CWallet::SetAddressBookEntry(const CTxDestination& dest, const std::string& label, const std::string& purpose)
{
    bool fUpdated = false;
    std::string strPurpose;
    {
        LockGuard<RecursiveMutex> lock(cs_wallet);
        const auto it = mapAddressBook.find(dest);
        fUpdated = it != mapAddressBook.end();
        CAddressBookRecord& entry = mapAddressBook[dest];
        entry.name = label;
        if (!purpose.empty()) entry.purpose = purpose;
        strPurpose = entry.purpose;
    }
    NotifyAddressBookChanged(this, dest, label, IsMineDestination(*this, dest) != OWNERSHIP_NO, strPurpose,
                             fUpdated ? CT_UPDATED : CT_NEW);
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const std::string strAddress = AddressText(dest);
    if (!purpose.empty() && !FileWrite([&](CWalletDB& db) { return db.WriteAddressPurpose(strAddress, purpose); })) {
        return false;
    }
    return FileWrite([&](CWalletDB& db) { return db.WriteAddressLabel(strAddress, label); });
}

bool CWallet::DelAddressBook(const CTxDestination& dest)
{
    {
        LockGuard<RecursiveMutex> lock(cs_wallet);
        const auto it = mapAddressBook.find(dest);
        if (it != mapAddressBook.end()) {
            for (const auto& item : it->second.destdata) {
                (void)FileWrite([&](CWalletDB& db) { return db.EraseDestinationData(AddressText(dest), item.first); });
            }
            mapAddressBook.erase(it);
        }
    }
    NotifyAddressBookChanged(this, dest, "", IsMineDestination(*this, dest) != OWNERSHIP_NO, "", CT_DELETED);
    LockGuard<RecursiveMutex> lock(cs_wallet);
    (void)FileWrite([&](CWalletDB& db) { return db.EraseAddressPurpose(AddressText(dest)); });
    return FileWrite([&](CWalletDB& db) { return db.EraseAddressLabel(AddressText(dest)); });
}

bool CWallet::GetAddressBookEntry(const CTxDestination& dest, CAddressBookRecord& entryRet) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const auto it = mapAddressBook.find(dest);
    if (it == mapAddressBook.end()) return false;
    entryRet = it->second;
    return true;
}

bool CWallet::StoreDestinationData(const CTxDestination& dest, const std::string& key, const std::string& value)
{
    if (!IsValidDestination(dest)) return false;
    LockGuard<RecursiveMutex> lock(cs_wallet);
    // Memory holds what the file holds, so a new value replaces the old one in both.
    mapAddressBook[dest].destdata[key] = value;
    return FileWrite([&](CWalletDB& db) { return db.WriteDestinationData(AddressText(dest), key, value); });
}

bool CWallet::EraseDestinationData(const CTxDestination& dest, const std::string& key)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const auto it = mapAddressBook.find(dest);
    if (it == mapAddressBook.end() || it->second.destdata.erase(key) == 0) return false;
    return FileWrite([&](CWalletDB& db) { return db.EraseDestinationData(AddressText(dest), key); });
}

bool CWallet::GetDestData(const CTxDestination& dest, const std::string& key, std::string& valueRet) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const auto it = mapAddressBook.find(dest);
    if (it == mapAddressBook.end()) return false;
    const auto item = it->second.destdata.find(key);
    if (item == it->second.destdata.end()) return false;
    valueRet = item->second;
    return true;
}

std::set<CTxDestination> CWallet::AddressesOfAccount(const std::string& name) const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    std::set<CTxDestination> result;
    for (const auto& item : mapAddressBook) {
        if (item.second.name == name) result.insert(item.first);
    }
    return result;
}

int64_t CWallet::NextOrderPosition(CWalletDB& db)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const int64_t nRet = nOrderPosNext++;
    try {
        (void)db.WriteNextOrderPosition(nOrderPosNext);
    } catch (const std::exception& e) {
        LogError("%s: %s", __func__, e.what());
    }
    return nRet;
}

int64_t CWallet::NextOrderPosition()
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    const int64_t nRet = nOrderPosNext++;
    const int64_t nNext = nOrderPosNext;
    (void)FileWrite([&](CWalletDB& db) { return db.WriteNextOrderPosition(nNext); });
    return nRet;
}

bool CWallet::RecordAccountingEntry(const CAccountingEntry& entry)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    CAccountingEntry stored = entry;
    if (fFileBacked) stored.nEntryNo = ++g_lastLedgerEntryNumber;
    if (!FileWrite([&](CWalletDB& db) { return db.WriteLedgerEntry(stored.nEntryNo, stored); })) return false;
    AddAccountingEntry(stored);
    return true;
}

bool CWallet::RecordAccountingEntry(const CAccountingEntry& entry, CWalletDB& db)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    CAccountingEntry stored = entry;
    if (!WriteAccountingEntry(stored, db)) return false;
    AddAccountingEntry(stored);
    return true;
}

bool CWallet::WriteAccountingEntry(CAccountingEntry& entry, CWalletDB& db)
{
    entry.nEntryNo = ++g_lastLedgerEntryNumber;
    try {
        return db.WriteLedgerEntry(entry.nEntryNo, entry);
    } catch (const std::exception& e) {
        LogError("%s: %s", __func__, e.what());
        return false;
    }
}

void CWallet::AddAccountingEntry(const CAccountingEntry& entry)
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    laccentries.push_back(entry);
    wtxOrdered.insert(std::make_pair(entry.nOrderPos, &laccentries.back()));
}

std::list<CAccountingEntry> CWallet::AccountingEntries() const
{
    LockGuard<RecursiveMutex> lock(cs_wallet);
    return laccentries;
}

// ---- the validation listener ----------------------------------------------------------------

void CWallet::ProvideMiningScript(std::shared_ptr<CReserveScript>& script)
{
    std::shared_ptr<CWalletReserveScript> reserved = std::make_shared<CWalletReserveScript>(this);
    CPubKey pubkey;
    // An exhausted pool of a locked wallet leaves the holder empty: the caller reports it.
    if (!reserved->reserveKey.GetReservedKey(pubkey, false)) return;
    reserved->reserveScript = BuildScriptForDestination(pubkey.GetID());
    script = reserved;
}
