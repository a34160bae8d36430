#include <wallet/walletdb.h>

#include <util/cleanse.h>
#include <util/files.h>
#include <util/logging.h>
#include <util/time.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <wallet/wallet.h>
#include <wallet/walletencrypt.h>
#include <wallet/walletrecords.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace {

/** Whether the name is free in the environment's folder (a memory environment has no folder to ask). */
bool NameIsFree(CDBEnv& env, const std::string& strName)
{
    if (env.IsMock()) return true;
    boost::system::error_code ec;
    return !fs::exists(fs::symlink_status(fs::path(env.Directory()) / strName, ec));
}

/** Removes what a salvage that did not finish left under a name of its own. */
void DropRebuilt(CDBEnv& env, const std::string& strName)
{
    if (env.IsMock()) {
        (void)env.RemoveFile(strName);
        return;
    }
    boost::system::error_code ec;
    fs::remove(fs::path(env.Directory()) / strName, ec);
}

/**
 * The commit of a salvage, the same steps in a memory environment: the damaged file is named
 * strMoved too, the note saying what was done is written beside it, then the rebuilt file, whole
 * and synced, is renamed over the file's own name. A kill before the rename leaves the damaged
 * file under its name, after it the whole rebuilt one: never none.
 */
bool CommitRebuilt(CDBEnv& env, const std::string& strFile, const std::string& strRebuilt, const std::string& strMoved,
                   const std::string& strNote)
{
    // A second name for the damaged file: it stays whole, and no library handle ever touches it.
    if (!env.KeepFileAs(strFile, strMoved)) return false;
    // A memory environment has no folder for a note.
    const fs::path note = fs::path(env.Directory()) / SalvageNoteName(strMoved);
    const bool fNote = !strNote.empty() && !env.IsMock();
    std::string strError;
    if (fNote && !ReplaceFileDurably(note, std::vector<char>(strNote.begin(), strNote.end()), strError)) {
        // The next start would say nothing of what was lost: better salvaged again then.
        LogPrintCategory(nullptr, "Salvage: %s\n", strError);
        DropRebuilt(env, strMoved);
        return false;
    }
    if (!env.ReplaceFileWith(strRebuilt, strFile)) {
        DropRebuilt(env, strMoved);
        boost::system::error_code ec;
        if (fNote) fs::remove(note, ec);
        return false;
    }
    LogPrintCategory(nullptr, "The damaged %s is kept as %s; the rebuilt file took its name\n", strFile, strMoved);
    return true;
}

/** The type a record's key starts with, or "" when it does not read. */
std::string RecordType(const std::vector<unsigned char>& key)
{
    std::string strType;
    try {
        CDataStream ssKey(key, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        ssKey >> strType;
    } catch (const std::exception&) {
        strType.clear();
    }
    return strType;
}

/** What a key-only salvage keeps: the records whose loss loses keys, and the derived keys' own records. */
bool IsKeyMaterial(const std::string& strType) { return IsKeyRecordType(strType) || strType == "hdpubkey"; }

/** Whether the record reads into a wallet as a key record; strType gets its type, strErr the reason it does not. */
bool ReadsAsKeyMaterial(CWallet& wallet, CWalletLoadTally& tally, const CDBEnv::SalvagedRecord& record,
                        std::string* pstrType = nullptr, std::string* pstrErr = nullptr)
{
    CDataStream ssKey(record.first, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
    CDataStream ssValue(record.second, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
    std::string strType, strErr;
    const bool fRead = ReadWalletRecord(wallet, ssKey, ssValue, tally, strType, strErr);
    if (pstrType != nullptr) *pstrType = strType;
    if (pstrErr != nullptr) *pstrErr = strErr;
    return fRead && IsKeyMaterial(strType);
}

/** A record made here, in the file's own form. */
template <typename K, typename V>
CDBEnv::SalvagedRecord MakeRecord(const K& key, const V& value)
{
    CDataStream ssKey(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
    CDataStream ssValue(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
    ssKey << key;
    ssValue << value;
    return {std::vector<unsigned char>(ssKey.begin(), ssKey.end()), std::vector<unsigned char>(ssValue.begin(), ssValue.end())};
}

/** The public key a key record (key, wkey, ckey, hdpubkey, keymeta) is stored under; none when it does not read. */
std::optional<CPubKey> RecordPubKey(const CDBEnv::SalvagedRecord& record)
{
    try {
        CDataStream ssKey(record.first, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        std::string strSkip;
        CPubKey pubkey;
        ssKey >> strSkip >> pubkey;
        return pubkey;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/** The HD chain a chain record or a derived key's record belongs to; none for other records. */
std::optional<uint256> RecordChain(const CDBEnv::SalvagedRecord& record)
{
    const std::string strType = RecordType(record.first);
    if (strType != "hdchain" && strType != "chdchain" && strType != "hdpubkey") return std::nullopt;
    try {
        CDataStream ssValue(record.second, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        if (strType == "hdpubkey") {
            CHDPubKey hdPubKey;
            ssValue >> hdPubKey;
            return hdPubKey.hdchainID;
        }
        CHDChain chain;
        ssValue >> chain;
        return chain.GetID();
    } catch (const std::exception&) {
        return uint256();
    }
}

/** Leaves out the derived keys and their times: without their chain the file could not sign for them. */
void DropDerivedKeys(std::vector<CDBEnv::SalvagedRecord>& records, SalvageReport& report)
{
    std::set<CKeyID> derived;
    for (const CDBEnv::SalvagedRecord& record : records) {
        if (RecordType(record.first) != "hdpubkey") continue;
        if (const std::optional<CPubKey> pubkey = RecordPubKey(record)) derived.insert(pubkey->GetID());
    }
    std::vector<CDBEnv::SalvagedRecord> kept;
    kept.reserve(records.size());
    for (CDBEnv::SalvagedRecord& record : records) {
        const std::string strType = RecordType(record.first);
        if (strType == "hdpubkey") continue;
        if (strType == "keymeta") {
            const std::optional<CPubKey> pubkey = RecordPubKey(record);
            if (pubkey && derived.count(pubkey->GetID()) != 0) continue;
        }
        kept.push_back(std::move(record));
    }
    records.swap(kept);
    report.nChainKeysDropped = report.nHDKeys;
    report.nHDKeys = 0;
    // Those the backup gave are among them: not taken after all.
    report.nFromBackup -= report.nDerivedFromBackup;
    report.fChainDropped = true;
}

/**
 * The key records a rebuilt file needs to be usable: the HD public keys lost with their pages are
 * derived again from the plain chain, up to its counters (raised past every derived key still
 * there), and key pool entries whose key is gone are dropped. When derived keys are there and the
 * chain they come from is not, such a file cannot sign for them: false, or with fWithoutChain
 * they are left out and the other keys kept.
 */
bool CompleteKeyRecords(std::vector<CDBEnv::SalvagedRecord>& records, SalvageReport& report, bool fWithoutChain)
{
    std::set<CKeyID> ids;
    // Per HD chain, account and chain (0 receiving, 1 change): one past the highest child index
    // found. Keyed by the HD chain too: a salvage also reads what lies on free pages, which can be
    // records of another chain.
    std::map<std::tuple<uint256, uint32_t, uint32_t>, uint32_t> nextChild;
    std::optional<size_t> nChainAt;
    std::optional<size_t> nCryptedChainAt;
    // The derived keys whose records are lost are dated with the oldest key time still known: a
    // rescan then starts there instead of at the first block, and misses none of their payments.
    int64_t nEarliestKeyTime = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const CDBEnv::SalvagedRecord& record = records[i];
        const std::string strType = RecordType(record.first);
        try {
            CDataStream ssKey(record.first, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
            CDataStream ssValue(record.second, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
            std::string strSkip;
            if (strType == "key" || strType == "wkey" || strType == "ckey") {
                CPubKey pubkey;
                ssKey >> strSkip >> pubkey;
                ids.insert(pubkey.GetID());
                ++report.nKeys;
            } else if (strType == "hdpubkey") {
                CPubKey pubkey;
                CHDPubKey hdPubKey;
                ssKey >> strSkip >> pubkey;
                ssValue >> hdPubKey;
                ids.insert(pubkey.GetID());
                uint32_t& nNext = nextChild[{hdPubKey.hdchainID, hdPubKey.nAccountIndex, hdPubKey.nChangeIndex}];
                nNext = std::max(nNext, hdPubKey.extPubKey.nChild + 1);
                ++report.nHDKeys;
            } else if (strType == "hdchain") {
                nChainAt = i;
            } else if (strType == "chdchain") {
                nCryptedChainAt = i;
            } else if (strType == "keymeta") {
                CKeyMetaEntry meta;
                ssValue >> meta;
                if (meta.nCreateTime > 0 && (nEarliestKeyTime == 0 || meta.nCreateTime < nEarliestKeyTime)) {
                    nEarliestKeyTime = meta.nCreateTime;
                }
            } else if (strType == "tx") {
                ++report.nTransactions;
            } else if (strType == "name") {
                ++report.nNames;
            }
        } catch (const std::exception&) {
            // Kept as it was: the loader says what it makes of it.
        }
    }
    // A chain the derived keys do not name signs for none of them, and new addresses would come from its seed.
    std::set<uint256> derivedChains;
    for (const auto& [path, nNext] : nextChild) derivedChains.insert(std::get<0>(path));
    std::set<size_t> foreignChains;
    for (const std::optional<size_t>& at : {nChainAt, nCryptedChainAt}) {
        if (!at || derivedChains.empty()) continue;
        const std::optional<uint256> chain = RecordChain(records[*at]);
        if (!chain || derivedChains.count(*chain) == 0) foreignChains.insert(*at);
    }
    if (foreignChains.count(nChainAt.value_or(records.size())) != 0) nChainAt.reset();
    if (foreignChains.count(nCryptedChainAt.value_or(records.size())) != 0) nCryptedChainAt.reset();
    report.fChain = nChainAt.has_value() || nCryptedChainAt.has_value();
    if (report.nHDKeys != 0 && !report.fChain) {
        if (!fWithoutChain) return false;
        for (auto at = foreignChains.rbegin(); at != foreignChains.rend(); ++at) {
            WipeMemory(records[*at].second.data(), records[*at].second.size());
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(*at));
        }
        DropDerivedKeys(records, report);
        // Their pool entries go with them below.
        ids.clear();
        for (const CDBEnv::SalvagedRecord& record : records) {
            const std::string strType = RecordType(record.first);
            if (strType != "key" && strType != "wkey" && strType != "ckey") continue;
            if (const std::optional<CPubKey> pubkey = RecordPubKey(record)) ids.insert(pubkey->GetID());
        }
        // Nothing of the wallet's own would be left: a start would take it for a new wallet.
        if (ids.empty()) return false;
    }

    if (nChainAt) {
        CHDChain chain;
        try {
            CDataStream ssValue(records[*nChainAt].second, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
            ssValue >> chain;
        } catch (const std::exception&) {
            chain.SetNull();
        }
        bool fCountersRaised = false;
        const size_t nAccounts = chain.IsNull() || chain.GetID() != chain.GetSeedHash() ? 0 : chain.CountAccounts();
        for (uint32_t nAccount = 0; nAccount < nAccounts; ++nAccount) {
            CHDAccount account;
            if (!chain.GetAccount(nAccount, account)) continue;
            for (const bool fInternal : {false, true}) {
                uint32_t& nCounter = fInternal ? account.nInternalChainCounter : account.nExternalChainCounter;
                const auto found = nextChild.find({chain.GetID(), nAccount, fInternal ? 1u : 0u});
                if (found != nextChild.end() && found->second > nCounter) {
                    nCounter = found->second;
                    fCountersRaised = true;
                }
                CExtendedKey chainKey;
                chain.DeriveChainExtendedKey(nAccount, fInternal, chainKey);
                const CPubKey chainPubKey = chainKey.key.DerivePubKey();
                CExtendedKey childKey;
                for (uint32_t nChild = 0; nChild < nCounter; ++nChild) {
                    if (!chainKey.DeriveChild(childKey, nChild, chainPubKey)) continue;
                    CHDPubKey hdPubKey;
                    hdPubKey.extPubKey = childKey.ToExtPubKey();
                    const CPubKey& pubkey = hdPubKey.extPubKey.pubkey;
                    if (!ids.insert(pubkey.GetID()).second) continue;
                    hdPubKey.hdchainID = chain.GetID();
                    hdPubKey.nAccountIndex = nAccount;
                    hdPubKey.nChangeIndex = fInternal ? 1 : 0;
                    records.push_back(MakeRecord(std::make_pair(std::string("keymeta"), pubkey), CKeyMetaEntry(nEarliestKeyTime)));
                    records.push_back(MakeRecord(std::make_pair(std::string("hdpubkey"), pubkey), hdPubKey));
                    ++report.nDerived;
                }
            }
            if (fCountersRaised) (void)chain.SetAccount(nAccount, account);
        }
        if (fCountersRaised) {
            CDBEnv::SalvagedRecord updated = MakeRecord(std::string("hdchain"), chain);
            WipeMemory(records[*nChainAt].second.data(), records[*nChainAt].second.size());
            records[*nChainAt].second = std::move(updated.second);
        }
        report.nHDKeys += report.nDerived;
    }

    // A pool entry without its key would be handed out and then refused: "unknown key in key pool".
    std::vector<CDBEnv::SalvagedRecord> kept;
    kept.reserve(records.size());
    for (CDBEnv::SalvagedRecord& record : records) {
        if (RecordType(record.first) == "pool") {
            CKeyPoolEntry entry;
            bool fRead = true;
            try {
                CDataStream ssValue(record.second, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
                ssValue >> entry;
            } catch (const std::exception&) {
                fRead = false;
            }
            if (!fRead || ids.count(entry.vchPubKey.GetID()) == 0) {
                ++report.nPoolDropped;
                continue;
            }
        }
        kept.push_back(std::move(record));
    }
    records.swap(kept);
    return true;
}

/** The records whose value is a secret in the clear. */
bool IsPlainSecret(const std::string& strType) { return strType == "key" || strType == "wkey" || strType == "hdchain"; }
/** The records that only an encrypted wallet holds. */
bool IsCryptedRecord(const std::string& strType) { return strType == "mkey" || strType == "ckey" || strType == "chdchain"; }

bool HoldsPlainSecret(const std::vector<CDBEnv::SalvagedRecord>& records)
{
    return std::any_of(records.begin(), records.end(),
                       [](const CDBEnv::SalvagedRecord& r) { return IsPlainSecret(RecordType(r.first)); });
}

/**
 * Whether the records are of a file that was encrypted. An encrypted HD wallet may keep no
 * encrypted key at all, only its master key and chain: the file's minimum version, which only the
 * encryption sets to its own feature, says it when those are lost.
 */
bool WasEncrypted(const std::vector<CDBEnv::SalvagedRecord>& records)
{
    for (const CDBEnv::SalvagedRecord& record : records) {
        const std::string strType = RecordType(record.first);
        // Only an encryption or a passphrase change marks a file for the rebuild of its freed pages.
        if (IsCryptedRecord(strType) || strType == "rebuilddue") return true;
        if (strType != "minversion") continue;
        try {
            CDataStream ssValue(record.second, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
            int nMinVersion = 0;
            ssValue >> nMinVersion;
            if (nMinVersion == WALLET_FEATURE_CRYPT) return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}

/**
 * What names a wallet in its records: its HD chains and public keys; its master keys and
 * transactions when those are lost; its encrypted secrets by what they encrypt.
 */
struct WalletIdentity {
    // Named by a chain record or by a derived key.
    std::set<uint256> chains;
    std::set<uint256> chainRecords;
    std::set<CKeyID> keys;
    std::set<CKeyID> derivedKeys;
    bool fMasterKey = false;
    std::set<std::vector<unsigned char>> others;
    std::map<CKeyID, std::vector<unsigned char>> cryptedKeys;
    std::map<uint256, SecureByteVector> cryptedSeeds;

    explicit WalletIdentity(const std::vector<CDBEnv::SalvagedRecord>& records)
    {
        for (const CDBEnv::SalvagedRecord& record : records) {
            const std::string strType = RecordType(record.first);
            if (strType == "tx") others.insert(record.first);
            if (strType == "mkey") {
                others.insert(record.second);
                fMasterKey = true;
            }
            try {
                CDataStream ssValue(record.second, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
                if (strType == "hdchain" || strType == "chdchain") {
                    CHDChain chain;
                    ssValue >> chain;
                    if (chain.GetID().IsNull()) continue;
                    chains.insert(chain.GetID());
                    chainRecords.insert(chain.GetID());
                    if (strType == "chdchain") cryptedSeeds[chain.GetID()] = chain.GetSeed();
                    continue;
                }
                if (strType != "key" && strType != "wkey" && strType != "ckey" && strType != "hdpubkey" && strType != "keymeta") {
                    continue;
                }
                const std::optional<CPubKey> pubkey = RecordPubKey(record);
                if (!pubkey || !pubkey->IsValid()) continue;
                keys.insert(pubkey->GetID());
                if (strType == "ckey") cryptedKeys[pubkey->GetID()] = record.second;
                if (strType == "hdpubkey") {
                    CHDPubKey hdPubKey;
                    ssValue >> hdPubKey;
                    chains.insert(hdPubKey.hdchainID);
                    derivedKeys.insert(pubkey->GetID());
                }
            } catch (const std::exception&) {
                // Names nothing.
            }
        }
    }

    template <typename T>
    static bool Meet(const std::set<T>& a, const std::set<T>& b)
    {
        return std::any_of(a.begin(), a.end(), [&b](const T& x) { return b.count(x) != 0; });
    }

    /** Whether one of the secrets both hold encrypted is the same ciphertext: encrypted with the same master key. */
    bool SharesMasterKey(const WalletIdentity& other) const
    {
        for (const auto& [id, value] : cryptedKeys) {
            const auto found = other.cryptedKeys.find(id);
            if (found != other.cryptedKeys.end() && found->second == value) return true;
        }
        for (const auto& [id, seed] : cryptedSeeds) {
            const auto found = other.cryptedSeeds.find(id);
            if (found != other.cryptedSeeds.end() && found->second == seed) return true;
        }
        return false;
    }
};

/** Whose a backup is, as far as the damaged file's records tell. */
enum class BackupOf {
    ANOTHER_WALLET,
    THIS_WALLET,
    // This wallet's, from before its encryption: its keys, and no master key for the file's encrypted ones.
    THIS_WALLET_IN_CLEAR,
    // Shares keys or transactions, which another wallet of the same imported keys shares too, and an HD chain.
    SHARES_KEYS,
};

/**
 * Whose the backup is. A key is imported into several wallets: where the file names an HD chain,
 * the backup is this wallet's only when it holds that chain; where it names none, a backup with a
 * chain is when it shares one of the keys derived from it, and may be when it shares another key
 * (SHARES_KEYS); one without a chain is known by any key. When the file lost all of those, one of
 * its transactions or its master key (the same while the passphrase is) tells, as far as a key does. When the file lost its master key and still holds encrypted secrets,
 * the backup's master key must be the one they are encrypted with; a backup without one is the
 * wallet from before its encryption. A file that holds none of these cannot tell: it takes the
 * backup.
 */
BackupOf WhoseBackup(const std::vector<CDBEnv::SalvagedRecord>& records, const std::vector<CDBEnv::SalvagedRecord>& backup)
{
    const WalletIdentity file(records), copy(backup);
    bool fProven = true;
    if (!file.chains.empty()) {
        if (!WalletIdentity::Meet(file.chains, copy.chainRecords)) return BackupOf::ANOTHER_WALLET;
    } else if (!file.keys.empty()) {
        if (!WalletIdentity::Meet(file.keys, copy.keys)) return BackupOf::ANOTHER_WALLET;
        fProven = copy.chainRecords.empty() || WalletIdentity::Meet(file.keys, copy.derivedKeys);
    } else if (!file.others.empty()) {
        if (!WalletIdentity::Meet(file.others, copy.others)) return BackupOf::ANOTHER_WALLET;
        fProven = copy.chainRecords.empty();
    }
    if (!file.fMasterKey && (!file.cryptedKeys.empty() || !file.cryptedSeeds.empty()) && !file.SharesMasterKey(copy)) {
        return copy.fMasterKey ? BackupOf::ANOTHER_WALLET : BackupOf::THIS_WALLET_IN_CLEAR;
    }
    return fProven ? BackupOf::THIS_WALLET : BackupOf::SHARES_KEYS;
}

/**
 * Adds to the damaged file's records what of its backup it lost: keys, master keys, the HD chain,
 * derived keys and their times, and with fNames the address book's names and purposes. What the
 * damaged file still reads comes first and wins (it is newer). A backup in the clear gives no
 * secret to a file that was encrypted (fWasEncrypted: by anything the file holds), nor an
 * encrypted backup's records to a file in the clear. Of a chain only the one the file names is
 * taken. False, with the reason in the report, when the wallet is encrypted and neither gives its
 * master key (its keys could never be opened again), or when the file no longer shows whether it
 * was encrypted and the backup's secrets are in the clear. fSameDatabase: the file is the very
 * database the backup is a copy of, never rebuilt since; the encryption rebuilds it before it
 * writes its first encrypted record.
 */
bool AddBackupKeyRecords(std::vector<CDBEnv::SalvagedRecord>& records, std::vector<CDBEnv::SalvagedRecord>& backup,
                         bool fWasEncrypted, bool fSameDatabase, bool fNames, SalvageReport& report)
{
    std::set<std::vector<unsigned char>> have;
    bool fPlain = false, fMasterKey = false;
    for (const CDBEnv::SalvagedRecord& record : records) {
        have.insert(record.first);
        const std::string strType = RecordType(record.first);
        fPlain = fPlain || IsPlainSecret(strType);
        fMasterKey = fMasterKey || strType == "mkey";
    }
    bool fBackupCrypted = false;
    for (const CDBEnv::SalvagedRecord& record : backup) fBackupCrypted = fBackupCrypted || RecordType(record.first) == "mkey";
    // A plain HD wallet keeps no secret but its chain: lost with its page, the file's own id still shows it.
    fPlain = fPlain || (fSameDatabase && !fBackupCrypted);
    // Which the rebuilt file is: what its own records say, or the encrypted backup's when they
    // say neither. A backup in the clear would make it plain where it may have been encrypted.
    const bool fEncrypted = fWasEncrypted || (!fPlain && fBackupCrypted);
    if (!fEncrypted && !fPlain && HoldsPlainSecret(backup)) {
        report.fEncryptionUnknown = true;
        return false;
    }
    const std::set<uint256> fileChains = WalletIdentity(records).chains;
    // The backup passed the library's check: its records are whole.
    for (CDBEnv::SalvagedRecord& record : backup) {
        const std::string strType = RecordType(record.first);
        const bool fKeyRecord = IsKeyMaterial(strType) || strType == "keymeta" || strType == "cscript";
        const bool fName = fNames && (strType == "name" || strType == "purpose");
        if ((!fKeyRecord && !fName) || have.count(record.first) != 0) continue;
        const std::optional<uint256> chain = RecordChain(record);
        if (chain && !fileChains.empty() && fileChains.count(*chain) == 0) continue;
        if (IsPlainSecret(strType) && fEncrypted) {
            ++report.nBackupClearSkipped;
            continue;
        }
        if (IsCryptedRecord(strType) && !fEncrypted) continue;
        // A second master key would be tried in place of the one the file still holds.
        if (strType == "mkey" && fMasterKey) continue;
        have.insert(record.first);
        if (strType == "mkey") report.fMasterKeyFromBackup = true;
        if (strType == "hdchain" || strType == "chdchain") report.fChainFromBackup = true;
        if (strType == "key" || strType == "wkey" || strType == "ckey" || strType == "hdpubkey") ++report.nFromBackup;
        if (strType == "hdpubkey") ++report.nDerivedFromBackup;
        if (strType == "name") ++report.nNamesFromBackup;
        fMasterKey = fMasterKey || strType == "mkey";
        records.push_back(std::move(record));
    }
    report.fMasterKeyLost = fEncrypted && !fMasterKey;
    return !report.fMasterKeyLost;
}

void WipeRecords(std::vector<CDBEnv::SalvagedRecord>& records)
{
    for (CDBEnv::SalvagedRecord& record : records) {
        if (!record.first.empty()) WipeMemory(record.first.data(), record.first.size());
        if (!record.second.empty()) WipeMemory(record.second.data(), record.second.size());
    }
    records.clear();
}

} // namespace

std::string SalvageReport::KeptText() const
{
    std::string strKept = FormatToString(WindowText("%u keys"), nKeys + nHDKeys);
    if (nDerived != 0) strKept += FormatToString(WindowText(" (%u of them derived again from the HD chain)"), nDerived);
    if (fChain) strKept += WindowText(", the HD chain and its counters");
    strKept += FormatToString(WindowText(", %u transactions and %u address book entries"), nTransactions, nNames);
    if (nPoolDropped != 0) strKept += FormatToString(WindowText("; %u key pool entries whose keys were lost were left out"), nPoolDropped);
    if (fChainDropped) {
        strKept += FormatToString(WindowText("; LOST: the HD chain, the seed of the wallet's own keys, and with it "
                                             "%u keys derived from it, which were left out. The coins paid to the HD "
                                             "chain's addresses cannot be spent from this file: the newest backup "
                                             "that holds the HD chain, or the wallet's 24-word phrase given with "
                                             "-mnemonic to a new wallet file, restores them. New addresses are "
                                             "plain keys, kept only in this file and its backups"),
                                  nChainKeysDropped);
    }
    for (const std::string& strOther : otherWalletBackups) {
        strKept += FormatToString(WindowText("; the backup %s is of another wallet and was passed over"), strOther);
    }
    for (const std::string& strClear : backupsInClear) {
        strKept += FormatToString(WindowText("; the backup %s holds keys of the wallet in the clear, from before it "
                                             "was encrypted"),
                                  strClear);
    }
    if (fMasterKeyStale) {
        strKept += WindowText("; the master key was read from a page no longer in use: it opens with the passphrase "
                              "the wallet had when that page was written, which may be one it had before its "
                              "passphrase was last changed");
    }
    if (strBackup.empty()) {
        strKept += WindowText("; no backup of this wallet that passes the check was found to complete it from: keys "
                              "on the damaged pages are lost");
        return strKept;
    }
    strKept += FormatToString(WindowText("; %u keys"), nFromBackup);
    if (fChainFromBackup) strKept += WindowText(", the HD chain");
    if (fMasterKeyFromBackup) strKept += WindowText(", the master key");
    if (nNamesFromBackup != 0) strKept += FormatToString(WindowText(", %u address book entries"), nNamesFromBackup);
    strKept += FormatToString(WindowText(" taken from the backup %s"), strBackup);
    if (fMasterKeyFromBackup) {
        strKept += WindowText(" (the master key opens with the passphrase the wallet had when the backup was made)");
    }
    if (nBackupClearSkipped != 0) {
        strKept += FormatToString(WindowText("; %u keys of the backup, made before the wallet was encrypted, were not "
                                             "taken: they would be in the clear"),
                                  nBackupClearSkipped);
    }
    return strKept;
}

bool CWalletDB::Recover(CDBEnv& env, const std::string& strFile)
{
    return Recover(env, strFile, false);
}

bool CWalletDB::Recover(CDBEnv& env, const std::string& strFile, bool fOnlyKeys, std::string* pstrMovedTo,
                        SalvageReport* pReport, const std::vector<std::string>& backups, const SalvageNoteFunction& noteFor)
{
    SalvageReport unused;
    SalvageReport& report = pReport != nullptr ? *pReport : unused;
    report = SalvageReport();
    LogPrintCategory(nullptr, "Salvaging %s\n", strFile);
    // A damaged file always reports false here; what counts is what came back. The careful pass
    // reads the pages in use; the aggressive one also reads freed and stale pages, whose records
    // may have been erased or changed since (a pool entry handed out, an old label). Of those
    // only key records are taken, when the careful pass missed them: a key is never erased.
    std::vector<CDBEnv::SalvagedRecord> salvaged;
    (void)env.Salvage(strFile, false, salvaged);
    std::vector<CDBEnv::SalvagedRecord> everything;
    (void)env.Salvage(strFile, true, everything);
    std::set<std::vector<unsigned char>> seen;
    for (const CDBEnv::SalvagedRecord& record : salvaged) seen.insert(record.first);
    const bool fEncrypted = WasEncrypted(salvaged) || WasEncrypted(everything);
    unsigned int nStale = 0;
    {
        // Unused page space may hold any bytes: a stale record is taken only when it reads whole.
        CWallet dummy;
        CWalletLoadTally tally;
        for (CDBEnv::SalvagedRecord& record : everything) {
            const std::string strType = RecordType(record.first);
            if (seen.count(record.first) != 0 || !IsKeyMaterial(strType)) continue;
            // An encrypted wallet erased its plain secrets: none of them comes back.
            if (fEncrypted && IsPlainSecret(strType)) continue;
            if (!ReadsAsKeyMaterial(dummy, tally, record)) continue;
            // An earlier version of the record, perhaps: wrapped by an earlier passphrase.
            if (strType == "mkey") report.fMasterKeyStale = true;
            seen.insert(record.first);
            salvaged.push_back(std::move(record));
            ++nStale;
        }
    }
    WipeRecords(everything);
    if (nStale != 0) LogPrintCategory(nullptr, "Salvage: %u key records found only on pages no longer in use\n", nStale);
    if (salvaged.empty()) {
        LogPrintCategory(nullptr, "Salvage(aggressive) found no records in %s.\n", strFile);
        return false;
    }
    LogPrintCategory(nullptr, "Salvage(aggressive) found %u records\n", static_cast<unsigned int>(salvaged.size()));

    std::vector<CDBEnv::SalvagedRecord> kept;
    if (fOnlyKeys) {
        // A wallet without a file: reading a record into it writes nothing anywhere.
        CWallet dummy;
        CWalletLoadTally tally;
        for (CDBEnv::SalvagedRecord& record : salvaged) {
            std::string strType, strErr;
            const bool fReadOK = ReadsAsKeyMaterial(dummy, tally, record, &strType, &strErr);
            if (!IsKeyMaterial(strType)) continue;
            if (!fReadOK) {
                LogPrintCategory(nullptr, "WARNING: CWalletDB::Recover skipping %s: %s\n", strType, strErr);
                continue;
            }
            kept.push_back(std::move(record));
        }
        WipeRecords(salvaged);
    } else {
        kept.swap(salvaged);
    }

    if (kept.empty()) {
        // An empty file would be taken for a new wallet, with new keys.
        LogPrintCategory(nullptr, "Salvage(aggressive) found no key records in %s.\n", strFile);
        return false;
    }
    // The newest backup of this wallet completes it; one of another wallet is passed over. Of
    // those that only share keys, the newest is taken when they all hold one HD chain.
    std::vector<CDBEnv::SalvagedRecord> fromBackup, sharing;
    std::string strSharing;
    std::set<uint256> sharingChains;
    for (const std::string& strBackup : backups) {
        (void)SalvageDatabaseFile(strBackup, fromBackup);
        const BackupOf whose = WhoseBackup(kept, fromBackup);
        if (whose != BackupOf::ANOTHER_WALLET && fEncrypted && HoldsPlainSecret(fromBackup)) {
            report.backupsInClear.push_back(strBackup);
        }
        if (whose == BackupOf::THIS_WALLET) {
            report.strBackup = strBackup;
            break;
        }
        if (whose == BackupOf::SHARES_KEYS) {
            report.sharingBackups.push_back(strBackup);
            const std::set<uint256> chains = WalletIdentity(fromBackup).chainRecords;
            if (strSharing.empty()) {
                strSharing = strBackup;
                sharingChains = chains;
                sharing.swap(fromBackup);
            } else if (chains != sharingChains) {
                report.fWalletUnknown = true;
            }
            WipeRecords(fromBackup);
            continue;
        }
        if (whose == BackupOf::ANOTHER_WALLET) {
            LogPrintCategory(nullptr, "Salvage: backup %s is of another wallet: passed over\n", strBackup);
            report.otherWalletBackups.push_back(strBackup);
        } else {
            LogPrintCategory(nullptr, "Salvage: backup %s is of this wallet from before its encryption: it has no master key\n",
                             strBackup);
        }
        WipeRecords(fromBackup);
    }
    if (report.strBackup.empty() && !strSharing.empty()) {
        if (report.fWalletUnknown) {
            LogPrintCategory(nullptr, "Salvage: %s names no HD chain, and backups of different HD chains share its keys\n", strFile);
            WipeRecords(sharing);
            WipeRecords(kept);
            return false;
        }
        report.strBackup = strSharing;
        fromBackup.swap(sharing);
    }
    report.sharingBackups.clear();
    WipeRecords(sharing);
    const std::optional<std::vector<unsigned char>> fileId =
        env.IsMock() ? std::nullopt : DatabaseFileId(fs::path(env.Directory()) / strFile);
    const bool fSameDatabase = fileId && !report.strBackup.empty() && DatabaseFileId(report.strBackup) == fileId;
    const bool fBackupTaken = AddBackupKeyRecords(kept, fromBackup, fEncrypted, fSameDatabase, !fOnlyKeys, report);
    WipeRecords(fromBackup);
    if (!fBackupTaken) {
        // Its encrypted keys would stay beside a new key pool, the passphrase opening nothing; or
        // the keys of a wallet that may have been encrypted would be in the clear.
        if (report.fMasterKeyLost) {
            LogPrintCategory(nullptr, "Salvage: %s holds encrypted keys and not the master key they are encrypted with\n", strFile);
        } else {
            LogPrintCategory(nullptr, "Salvage: %s no longer shows whether it was encrypted, and its backup holds its keys in the clear\n",
                             strFile);
        }
        WipeRecords(kept);
        return false;
    }
    // A master key alone encrypts nothing: such a file too would be loaded as a wallet without keys.
    const auto fHoldsKey = [](const CDBEnv::SalvagedRecord& r) {
        const std::string strType = RecordType(r.first);
        return IsKeyMaterial(strType) && strType != "mkey";
    };
    if (!std::any_of(kept.begin(), kept.end(), fHoldsKey)) {
        // Taken for a new wallet, it would be given a new seed over the old one's transactions.
        LogPrintCategory(nullptr, "Salvage: %s holds no key record\n", strFile);
        WipeRecords(kept);
        return false;
    }
    // -salvagewallet is the user's ask for the keys that read whole, with or without their chain.
    if (!CompleteKeyRecords(kept, report, fOnlyKeys)) {
        // Started without it, the wallet would go on as one of new plain keys beside keys it cannot sign for.
        report.fChainLost = true;
        LogPrintCategory(nullptr, "Salvage: %s holds %u derived keys and not the HD chain they come from\n", strFile,
                         report.nHDKeys);
        WipeRecords(kept);
        return false;
    }
    LogPrintCategory(nullptr, "Salvage kept %s\n", report.KeptText());
    // Rebuilt beside the damaged file, which stays the wallet's until the rebuilt one is whole.
    const std::string strRebuilt = RebuiltFileName(strFile);
    DropRebuilt(env, strRebuilt);
    bool fSuccess = env.CreateFileWithRecords(strRebuilt, kept);
    WipeRecords(kept);
    const std::string strMoved = FreeKeptCopyName(env, strFile);
    if (fSuccess) fSuccess = CommitRebuilt(env, strFile, strRebuilt, strMoved, noteFor ? noteFor(strMoved, report) : std::string());
    if (!fSuccess) {
        DropRebuilt(env, strRebuilt);
        LogPrintCategory(nullptr, "Salvage: %s stays as it was\n", strFile);
        return false;
    }
    if (pstrMovedTo != nullptr) *pstrMovedTo = strMoved;
    return true;
}

std::string RebuiltFileName(const std::string& strFile) { return strFile + ".salvaged.tmp"; }

std::string KeptCopyPrefix(const std::string& strFile) { return strFile == "wallet.dat" ? "wallet." : strFile + "."; }

std::string FreeKeptCopyName(CDBEnv& env, const std::string& strFile)
{
    // Two copies in one second must not meet on one name.
    int64_t nTime = GetTime();
    std::string strName = FormatToString("%s%d.bak", KeptCopyPrefix(strFile), nTime);
    while (!NameIsFree(env, strName) || !NameIsFree(env, SalvageNoteName(strName))) {
        strName = FormatToString("%s%d.bak", KeptCopyPrefix(strFile), ++nTime);
    }
    return strName;
}

std::string SalvageNoteName(const std::string& strMoved) { return strMoved + ".txt"; }
