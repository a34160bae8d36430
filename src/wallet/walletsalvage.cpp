#include <wallet/walletdb.h>

#include <key/base58.h>
#include <script/standard.h>
#include <util/cleanse.h>
#include <util/files.h>
#include <util/logging.h>
#include <util/random.h>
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
#include <limits>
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
 * The records made a new file under strKept, owner-only: written under a temporary name, then put
 * there whole. False, logged, with nothing under strKept.
 */
bool KeepRecordsAs(CDBEnv& env, const std::vector<CDBEnv::SalvagedRecord>& records, const std::string& strKept)
{
    if (env.IsMock()) return env.CreateFileWithRecords(strKept, records);
    const fs::path dir(env.Directory()), kept = dir / strKept;
    const fs::path temp = ReplacementFile::TempName(kept, RandomBelow(std::numeric_limits<uint64_t>::max()));
    bool fSuccess = env.CreateFileWithRecords(temp.filename().string(), records);
    // It holds every key of the wallet, whatever mode the file had.
    if (fSuccess) fSuccess = ::chmod(temp.string().c_str(), S_IRUSR | S_IWUSR) == 0;
    std::string strError;
    if (fSuccess && !ReplacementFile::PutInPlace(temp, kept, ReplacementFile::Mode::CREATE, strError)) {
        LogPrintCategory(nullptr, "Cannot keep the records as %s: %s\n", strKept, strError);
        fSuccess = false;
    }
    if (!fSuccess) {
        boost::system::error_code ec;
        fs::remove(temp, ec);
    }
    return fSuccess;
}

/**
 * The commit of a salvage, the same steps in a memory environment: the damaged file is named
 * strMoved too (with pCopy, a new file of those records is put there instead), the note saying
 * what was done is written beside it, then the rebuilt file, whole and synced, is renamed over
 * the file's own name. A kill before the rename leaves the damaged
 * file under its name, after it the whole rebuilt one: never none.
 */
bool CommitRebuilt(CDBEnv& env, const std::string& strFile, const std::string& strRebuilt, const std::string& strMoved,
                   const std::string& strNote, const std::vector<CDBEnv::SalvagedRecord>* pCopy)
{
    if (pCopy != nullptr) {
        if (!KeepRecordsAs(env, *pCopy, strMoved)) return false;
    } else if (!env.KeepFileAs(strFile, strMoved)) {
        // A second name for the damaged file: it stays whole, and no library handle ever touches it.
        return false;
    }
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
bool IsKeyMaterial(const std::string& strType)
{
    return IsKeyRecordType(strType) || strType == "hdpubkey" || strType == "ckeycand";
}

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

/**
 * The "ckeycand" record that keeps a "ckey" record's secret beside another record of the same
 * key; none when it does not read.
 */
std::optional<CDBEnv::SalvagedRecord> KeyCandidateOf(const CDBEnv::SalvagedRecord& ckey)
{
    const std::optional<CPubKey> pubkey = RecordPubKey(ckey);
    if (!pubkey) return std::nullopt;
    std::vector<unsigned char> vchSecret;
    try {
        CDataStream ssValue(ckey.second, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        ssValue >> vchSecret;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    CDBEnv::SalvagedRecord candidate =
        MakeRecord(std::make_pair(std::string("ckeycand"), std::make_pair(*pubkey, KeyCandidateId(vchSecret))), vchSecret);
    if (!vchSecret.empty()) WipeMemory(vchSecret.data(), vchSecret.size());
    return candidate;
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
 * How many keys below the encrypted chain's counters (raised past the keys still there) have no
 * record: its seed, locked, derives none of them here, the wallet's first unlock derives them.
 */
unsigned int CountLostChildren(const CDBEnv::SalvagedRecord& chainRecord,
                               const std::map<std::tuple<uint256, uint32_t, uint32_t>, std::set<uint32_t>>& heldChildren)
{
    CHDChain chain;
    try {
        CDataStream ssValue(chainRecord.second, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        ssValue >> chain;
    } catch (const std::exception&) {
        return 0;
    }
    unsigned int nLost = 0;
    const size_t nAccounts = chain.GetID().IsNull() ? 0 : chain.CountAccounts();
    for (uint32_t nAccount = 0; nAccount < nAccounts; ++nAccount) {
        CHDAccount account;
        if (!chain.GetAccount(nAccount, account)) continue;
        for (const uint32_t nChange : {0u, 1u}) {
            uint32_t nCounter = nChange != 0 ? account.nInternalChainCounter : account.nExternalChainCounter;
            const auto found = heldChildren.find({chain.GetID(), nAccount, nChange});
            nLost += static_cast<unsigned int>(
                RaiseCounterPastHeld(nCounter, found == heldChildren.end() ? std::set<uint32_t>() : found->second).size());
        }
    }
    return nLost;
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
    // Per HD chain, account and chain (0 receiving, 1 change): the child indexes found. Keyed by
    // the HD chain too: a salvage also reads what lies on free pages, which can be records of
    // another chain.
    std::map<std::tuple<uint256, uint32_t, uint32_t>, std::set<uint32_t>> heldChildren;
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
                heldChildren[{hdPubKey.hdchainID, hdPubKey.nAccountIndex, hdPubKey.nChangeIndex}].insert(hdPubKey.extPubKey.nChild);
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
    for (const auto& [path, held] : heldChildren) derivedChains.insert(std::get<0>(path));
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
                const uint32_t nCounterBefore = nCounter;
                const auto found = heldChildren.find({chain.GetID(), nAccount, fInternal ? 1u : 0u});
                const std::vector<uint32_t> lost =
                    RaiseCounterPastHeld(nCounter, found == heldChildren.end() ? std::set<uint32_t>() : found->second);
                fCountersRaised = fCountersRaised || nCounter != nCounterBefore;
                if (lost.empty()) continue;
                CExtendedKey chainKey;
                chain.DeriveChainExtendedKey(nAccount, fInternal, chainKey);
                const CPubKey chainPubKey = chainKey.key.DerivePubKey();
                CExtendedKey childKey;
                for (const uint32_t nChild : lost) {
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
    } else if (nCryptedChainAt) {
        report.nDerivedAtUnlock = CountLostChildren(records[*nCryptedChainAt], heldChildren);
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
    // A key date outlives its key on another page: it names a key that is lost.
    std::set<std::string> lost;
    for (const CDBEnv::SalvagedRecord& record : records) {
        if (RecordType(record.first) != "keymeta") continue;
        const std::optional<CPubKey> pubkey = RecordPubKey(record);
        if (pubkey && pubkey->IsValid() && ids.count(pubkey->GetID()) == 0) lost.insert(CBase58Address(pubkey->GetID()).ToString());
    }
    report.lostKeyAddresses.assign(lost.begin(), lost.end());
    return true;
}

void WipeRecords(std::vector<CDBEnv::SalvagedRecord>& records)
{
    for (CDBEnv::SalvagedRecord& record : records) {
        if (!record.first.empty()) WipeMemory(record.first.data(), record.first.size());
        if (!record.second.empty()) WipeMemory(record.second.data(), record.second.size());
    }
    records.clear();
}

/** The records whose value is a secret in the clear. */
bool IsPlainSecret(const std::string& strType) { return strType == "key" || strType == "wkey" || strType == "hdchain"; }
/** The records that only an encrypted wallet holds. */
bool IsCryptedRecord(const std::string& strType)
{
    return strType == "mkey" || strType == "ckey" || strType == "ckeycand" || strType == "chdchain";
}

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
 * What names a wallet in its records: its HD chains, its keys (key pool entries name them too),
 * its transactions and master keys; its encrypted secrets by what they encrypt.
 */
struct WalletIdentity {
    // Named by a chain record or by a derived key.
    std::set<uint256> chains;
    std::set<uint256> chainRecords;
    std::set<CKeyID> keys;
    bool fMasterKey = false;
    std::set<std::vector<unsigned char>> masterKeys;
    // Transactions by their record's key, and the master keys: shared only by copies of one wallet, or a payment.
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
                masterKeys.insert(record.second);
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
                if (strType == "pool") {
                    CKeyPoolEntry entry;
                    ssValue >> entry;
                    if (entry.vchPubKey.IsValid()) keys.insert(entry.vchPubKey.GetID());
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

    /**
     * Whether a secret both hold encrypted is the same ciphertext (fSame) or another one (!fSame):
     * encrypted with the same master key, or with another.
     */
    bool EncryptsAlike(const WalletIdentity& other, bool fSame) const
    {
        for (const auto& [id, value] : cryptedKeys) {
            const auto found = other.cryptedKeys.find(id);
            if (found != other.cryptedKeys.end() && (found->second == value) == fSame) return true;
        }
        for (const auto& [id, seed] : cryptedSeeds) {
            const auto found = other.cryptedSeeds.find(id);
            if (found != other.cryptedSeeds.end() && (found->second == seed) == fSame) return true;
        }
        return false;
    }

    bool HoldsEncryptedSecret() const { return !cryptedKeys.empty() || !cryptedSeeds.empty(); }
};

using FileId = std::optional<std::vector<unsigned char>>;

/** A backup that passes the check, as far as telling whose it is goes; its records are read again only when it is taken. */
struct BackupCandidate {
    std::string strPath;
    WalletIdentity identity;
    // The library's id of the file it is a copy of: an encryption, a passphrase change and a salvage renew it.
    FileId fileId;
    bool fInClear;
};

std::vector<BackupCandidate> ReadBackupCandidates(const std::vector<std::string>& backups)
{
    std::vector<BackupCandidate> candidates;
    for (const std::string& strBackup : backups) {
        std::vector<CDBEnv::SalvagedRecord> records;
        (void)SalvageDatabaseFile(strBackup, records);
        candidates.push_back({strBackup, WalletIdentity(records), DatabaseFileId(strBackup), HoldsPlainSecret(records)});
        WipeRecords(records);
    }
    return candidates;
}

bool SameFile(const FileId& a, const FileId& b) { return a && b && *a == *b; }

/**
 * The backups of one wallet among the candidates, as far as they tell it of each other: those of
 * one HD chain or of one file's id. Each candidate's group, by the index of its first member.
 */
std::vector<size_t> GroupsOfOneWallet(const std::vector<BackupCandidate>& candidates)
{
    std::vector<size_t> group(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) group[i] = i;
    const auto root = [&group](size_t i) {
        while (group[i] != i) i = group[i];
        return i;
    };
    for (size_t i = 0; i < candidates.size(); ++i) {
        for (size_t j = i + 1; j < candidates.size(); ++j) {
            if (WalletIdentity::Meet(candidates[i].identity.chainRecords, candidates[j].identity.chainRecords) ||
                SameFile(candidates[i].fileId, candidates[j].fileId)) {
                group[root(j)] = root(i);
            }
        }
    }
    for (size_t i = 0; i < candidates.size(); ++i) group[i] = root(i);
    return group;
}

// Of a file that names few keys, half is one or two: as few as another wallet may have imported.
constexpr size_t MIN_SHARED_KEYS_PROOF = 10;

/**
 * Which candidates the damaged file's own records prove to be this wallet's, by the first proof
 * it gives: its HD chain (a key imported into several wallets proves nothing where the file names
 * one); else the id of the very file the backup is a copy of; else a master key the file holds that
 * the backups of one wallet alone hold too, or a key, pool entry or transaction so held by backups
 * that hold at least half of the keys the file names, and MIN_SHARED_KEYS_PROOF at least: a key
 * imported into another wallet, or a payment between two wallets, is shared by few. Two wallets so
 * proven, or none, prove none.
 */

std::vector<bool> ProvenThisWallets(const WalletIdentity& file, const FileId& fileId, const std::vector<BackupCandidate>& candidates)
{
    std::vector<bool> proven(candidates.size(), false);
    if (!file.chains.empty()) {
        for (size_t i = 0; i < candidates.size(); ++i) proven[i] = WalletIdentity::Meet(file.chains, candidates[i].identity.chainRecords);
        return proven;
    }
    bool fById = false;
    for (size_t i = 0; i < candidates.size(); ++i) {
        proven[i] = SameFile(fileId, candidates[i].fileId);
        fById = fById || proven[i];
    }
    if (fById) return proven;
    const std::vector<size_t> group = GroupsOfOneWallet(candidates);
    // The file's keys each group's backups hold.
    std::map<size_t, std::set<CKeyID>> sharedKeys;
    for (const CKeyID& key : file.keys) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (candidates[i].identity.keys.count(key) != 0) sharedKeys[group[i]].insert(key);
        }
    }
    const auto holdsMostKeys = [&](size_t g) {
        const auto it = sharedKeys.find(g);
        return it != sharedKeys.end() && it->second.size() >= MIN_SHARED_KEYS_PROOF &&
               2 * it->second.size() >= file.keys.size();
    };
    std::set<size_t> provenGroups;
    const auto heldBy = [&](const auto& item, const auto& of, bool fAlone) {
        std::set<size_t> holders;
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (of(candidates[i].identity).count(item) != 0) holders.insert(group[i]);
        }
        if (holders.size() == 1 && (fAlone || holdsMostKeys(*holders.begin()))) provenGroups.insert(*holders.begin());
    };
    for (const CKeyID& key : file.keys) heldBy(key, [](const WalletIdentity& w) -> const std::set<CKeyID>& { return w.keys; }, false);
    for (const auto& other : file.others) {
        heldBy(other, [](const WalletIdentity& w) -> const std::set<std::vector<unsigned char>>& { return w.others; },
               file.masterKeys.count(other) != 0);
    }
    if (provenGroups.size() != 1) return proven;
    for (size_t i = 0; i < candidates.size(); ++i) proven[i] = group[i] == *provenGroups.begin();
    return proven;
}

/** Whose a backup is, as far as the damaged file's records tell. */
enum class BackupOf {
    THIS_WALLET,
    // This wallet's, from before its encryption: its keys, and no master key for the file's encrypted ones.
    THIS_WALLET_IN_CLEAR,
    // Of another HD chain than the wallet's, or its secrets encrypted with another master key.
    ANOTHER_WALLET,
    // Nothing the file holds shows whether it is this wallet's, or whether its master key is.
    CANNOT_TELL,
};

/**
 * Whose the backup is. One proven this wallet's and holding a master key is taken only when the
 * file shows it is of the same encryption: the same file's id (only a copy keeps it), the same
 * master key record, or a secret encrypted alike; the same words under another passphrase, or
 * encrypted apart, give the same chain and another master key. walletChains: the HD chains the
 * file or a backup proven its own names.
 */
BackupOf WhoseBackup(const WalletIdentity& file, const FileId& fileId, const std::set<uint256>& walletChains,
                     const BackupCandidate& candidate, bool fProven)
{
    const WalletIdentity& copy = candidate.identity;
    if (!fProven) {
        // A wallet keeps its HD chain for life: a backup of another one is another wallet's.
        const bool fOtherChain = !walletChains.empty() && !copy.chainRecords.empty() && !WalletIdentity::Meet(walletChains, copy.chainRecords);
        return fOtherChain ? BackupOf::ANOTHER_WALLET : BackupOf::CANNOT_TELL;
    }
    if (!copy.fMasterKey) {
        const bool fNeedsMasterKey = !file.fMasterKey && file.HoldsEncryptedSecret();
        return fNeedsMasterKey ? BackupOf::THIS_WALLET_IN_CLEAR : BackupOf::THIS_WALLET;
    }
    if (SameFile(fileId, candidate.fileId) || WalletIdentity::Meet(file.masterKeys, copy.masterKeys) ||
        file.EncryptsAlike(copy, true)) {
        return BackupOf::THIS_WALLET;
    }
    return file.EncryptsAlike(copy, false) ? BackupOf::ANOTHER_WALLET : BackupOf::CANNOT_TELL;
}

/**
 * Picks the backup that completes the damaged file: the newest proven this wallet's; the newer
 * ones passed over are reported, as another wallet's or as ones the file cannot tell. False, with
 * fWalletUnknown and every candidate in the report, when none is proven and the file cannot tell
 * whether one of them is its own: taken by its date, another wallet's backup would give its keys,
 * chain and master key; passed over, the wallet's own would lose what only it holds.
 */
bool ChooseBackup(const std::vector<CDBEnv::SalvagedRecord>& records, const FileId& fileId, bool fEncrypted,
                  const std::vector<std::string>& backups, SalvageReport& report)
{
    const WalletIdentity file(records);
    const std::vector<BackupCandidate> candidates = ReadBackupCandidates(backups);
    const std::vector<bool> proven = ProvenThisWallets(file, fileId, candidates);
    std::set<uint256> walletChains = file.chains;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (proven[i]) walletChains.insert(candidates[i].identity.chainRecords.begin(), candidates[i].identity.chainRecords.end());
    }
    bool fUnknown = false;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const BackupCandidate& candidate = candidates[i];
        const BackupOf whose = WhoseBackup(file, fileId, walletChains, candidate, proven[i]);
        if (proven[i] && fEncrypted && candidate.fInClear) report.backupsInClear.push_back(candidate.strPath);
        if (whose == BackupOf::THIS_WALLET) {
            report.strBackup = candidate.strPath;
            report.fSameFile = SameFile(fileId, candidate.fileId);
            break;
        }
        if (whose == BackupOf::ANOTHER_WALLET) {
            LogPrintCategory(nullptr, "Salvage: backup %s is of another wallet: passed over\n", candidate.strPath);
            report.otherWalletBackups.push_back(candidate.strPath);
        } else if (whose == BackupOf::CANNOT_TELL) {
            LogPrintCategory(nullptr, "Salvage: nothing in the file shows whether backup %s is of this wallet: passed over\n",
                             candidate.strPath);
            report.unknownBackups.push_back(candidate.strPath);
            fUnknown = true;
        } else {
            LogPrintCategory(nullptr, "Salvage: backup %s is of this wallet from before its encryption: it has no master key\n",
                             candidate.strPath);
        }
    }
    if (!report.strBackup.empty() || !fUnknown) return true;
    report.fWalletUnknown = true;
    for (const BackupCandidate& candidate : candidates) report.candidateBackups.push_back(candidate.strPath);
    return false;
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
        // The file's own secret of a key, as a candidate: a backup's equal one adds nothing.
        if (strType == "ckey") {
            if (std::optional<CDBEnv::SalvagedRecord> own = KeyCandidateOf(record)) {
                have.insert(own->first);
                WipeMemory(own->second.data(), own->second.size());
            }
        }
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
        // The backup's secret of a key whose record the file holds may be the one that decrypts:
        // kept beside it for the unlock to choose.
        if (strType == "ckey" && fEncrypted && have.count(record.first) != 0) {
            std::optional<CDBEnv::SalvagedRecord> candidate = KeyCandidateOf(record);
            if (!candidate) continue;
            if (have.insert(candidate->first).second) {
                records.push_back(std::move(*candidate));
            } else {
                WipeMemory(candidate->second.data(), candidate->second.size());
            }
            continue;
        }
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

} // namespace

std::string JoinedNames(const std::vector<std::string>& names)
{
    std::string strJoined;
    for (const std::string& strName : names) strJoined += (strJoined.empty() ? "" : ", ") + strName;
    return strJoined;
}

bool IsBackupInClear(const std::string& strBackup)
{
    std::vector<CDBEnv::SalvagedRecord> records;
    (void)SalvageDatabaseFile(strBackup, records);
    const WalletIdentity identity(records);
    const bool fInClear = HoldsPlainSecret(records) && !identity.fMasterKey;
    WipeRecords(records);
    return fInClear;
}

std::string SalvageReport::KeptText() const
{
    std::string strKept = FormatToString(WindowText("%u keys"), nKeys + nHDKeys);
    if (nDerived != 0) strKept += FormatToString(WindowText(" (%u of them derived again from the HD chain)"), nDerived);
    if (fChain) strKept += WindowText(", the HD chain and its counters");
    strKept += FormatToString(WindowText(", %u transactions and %u address book entries"), nTransactions, nNames);
    if (nPoolDropped != 0) strKept += FormatToString(WindowText("; %u key pool entries whose keys were lost were left out"), nPoolDropped);
    if (nDerivedAtUnlock != 0) {
        strKept += FormatToString(WindowText("; %u keys of the encrypted HD chain whose records were lost come back at "
                                             "the wallet's first unlock, which derives them again and rescans the "
                                             "chain for their transactions"),
                                  nDerivedAtUnlock);
    }
    if (fChainDropped) {
        strKept += FormatToString(WindowText("; LOST: the HD chain, the seed of the wallet's own keys, and with it "
                                             "%u keys derived from it, which were left out. The coins paid to the HD "
                                             "chain's addresses cannot be spent from this file: the newest backup "
                                             "that holds the HD chain, or the wallet's 24-word phrase given with "
                                             "-mnemonic to a new wallet file, restores them. New addresses are "
                                             "plain keys, kept only in this file and its backups"),
                                  nChainKeysDropped);
    }
    if (!otherWalletBackups.empty()) {
        strKept += FormatToString(WindowText("; these backups are of another wallet and were passed over: %s"),
                                  JoinedNames(otherWalletBackups));
    }
    if (!unknownBackups.empty()) {
        strKept += FormatToString(WindowText("; the file cannot show whether these backups are this wallet's, and they "
                                             "were passed over: %s"),
                                  JoinedNames(unknownBackups));
    }
    if (!backupsInClear.empty()) {
        strKept += FormatToString(WindowText("; these backups hold keys of the wallet in the clear, from before it was "
                                             "encrypted: %s"),
                                  JoinedNames(backupsInClear));
    }
    if (fMasterKeyStale) {
        strKept += WindowText("; the master key was read from a page no longer in use: it opens with the passphrase "
                              "the wallet had when that page was written, which may be one it had before its "
                              "passphrase was last changed");
    }
    if (strBackup.empty()) {
        strKept += nDerivedAtUnlock != 0
                       ? WindowText("; no backup of this wallet that passes the check was found to complete it "
                                    "from: the other keys on the damaged pages are lost")
                       : WindowText("; no backup of this wallet that passes the check was found to complete it "
                                    "from: keys on the damaged pages are lost");
        return strKept + LostKeysText();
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
    return strKept + LostKeysText();
}

std::string SalvageReport::LostKeysText() const
{
    if (lostKeyAddresses.empty()) return std::string();
    // Only what the surviving key dates name: a key whose date went with it cannot be counted.
    const std::string strAddresses = JoinedNames(lostKeyAddresses);
    if (nDerivedAtUnlock != 0) {
        return FormatToString(WindowText("; the key dates that survive name %u keys the file does not hold (those of the "
                                         "HD chain among them come back at the first unlock): %s"),
                              static_cast<unsigned int>(lostKeyAddresses.size()), strAddresses);
    }
    return lostKeyAddresses.size() == 1
               ? FormatToString(WindowText("; the key dates that survive name 1 key that is lost: %s"), strAddresses)
               : FormatToString(WindowText("; the key dates that survive name %u keys that are lost: %s"),
                                static_cast<unsigned int>(lostKeyAddresses.size()), strAddresses);
}

bool CWalletDB::Recover(CDBEnv& env, const std::string& strFile)
{
    return Recover(env, strFile, false);
}

namespace {

/**
 * The keys the records name: their own key records, their dates, derived keys, pool entries, the
 * address book, the outputs of the wallet's transactions, the default key and the accounts' keys.
 */
std::set<CKeyID> KeysNamedBy(const std::vector<CDBEnv::SalvagedRecord>& records)
{
    std::set<CKeyID> named;
    for (const CDBEnv::SalvagedRecord& record : records) {
        const std::string strType = RecordType(record.first);
        // A change key has no label and leaves the pool when used: what it was paid names it.
        if (strType == "tx") {
            try {
                CDataStream ssValue(record.second, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
                CWalletTx wtx;
                ssValue >> wtx;
                for (const CTxOut& txout : wtx.tx.vout) {
                    CTxDestination dest;
                    if (!ExtractScriptDestination(txout.scriptPubKey, dest)) continue;
                    if (const CKeyID* id = std::get_if<CKeyID>(&dest)) named.insert(*id);
                }
            } catch (const std::exception&) {
            }
        } else if (strType == "defaultkey" || strType == "acc") {
            try {
                CDataStream ssValue(record.second, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
                CPubKey pubkey;
                if (strType == "acc") {
                    CAccountRecord account;
                    ssValue >> account;
                    pubkey = account.vchPubKey;
                } else {
                    ssValue >> pubkey;
                }
                if (pubkey.IsValid()) named.insert(pubkey.GetID());
            } catch (const std::exception&) {
            }
        } else if (strType == "pool") {
            try {
                CDataStream ssValue(record.second, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
                CKeyPoolEntry entry;
                ssValue >> entry;
                named.insert(entry.vchPubKey.GetID());
            } catch (const std::exception&) {
            }
        } else if (strType == "name" || strType == "purpose") {
            try {
                CDataStream ssKey(record.first, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
                std::string strSkip, strAddress;
                ssKey >> strSkip >> strAddress;
                CKeyID id;
                if (CBase58Address(strAddress).GetKeyId(id)) named.insert(id);
            } catch (const std::exception&) {
            }
        } else if (IsKeyMaterial(strType) || strType == "keymeta") {
            if (const std::optional<CPubKey> pubkey = RecordPubKey(record)) named.insert(pubkey->GetID());
        }
    }
    return named;
}

/**
 * Whether the record is one of a type the wallet writes and reads whole as that type, its key
 * and value used up: bytes that happen to start like a record (a key's value read as a key) are
 * none.
 */
bool ReadsAsItsType(CWallet& dummy, CWalletLoadTally& tally, const CDBEnv::SalvagedRecord& record)
{
    const std::string strType = RecordType(record.first);
    if (!IsKnownRecordType(strType)) return false;
    try {
        CDataStream ssKey(record.first, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        CDataStream ssValue(record.second, WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        std::string strSkip;
        if (strType == "tx") {
            ssKey >> strSkip;
            uint256 hash;
            ssKey >> hash;
            CWalletTx wtx;
            ssValue >> wtx;
            // Old forms carry more after the transaction.
            return ssKey.empty() && wtx.GetHash() == hash;
        }
        if (strType == "minversion" || strType == "version") {
            ssKey >> strSkip;
            int nVersion = 0;
            ssValue >> nVersion;
        } else if (strType == "bestblock" || strType == "bestblock_nomerkle" || strType == "keytopupowed") {
            ssKey >> strSkip;
            CBlockLocator locator;
            ssValue >> locator;
        } else if (strType == "rebuilddue") {
            ssKey >> strSkip;
            uint8_t nMark = 0;
            ssValue >> nMark;
        } else if (strType == "acentry") {
            // The loader reads its value only while it looks for unordered entries.
            std::string strAccount;
            uint64_t nNumber = 0;
            ssKey >> strSkip >> strAccount >> nNumber;
            CAccountingEntry entry;
            ssValue >> CAccountingEntryValue{entry};
        } else if (strType == "acc") {
            ssKey >> strSkip >> strSkip;
            CAccountRecord account;
            ssValue >> account;
        } else {
            std::string strErr;
            if (!ReadWalletRecord(dummy, ssKey, ssValue, tally, strSkip, strErr)) return false;
        }
        return ssKey.empty() && ssValue.empty();
    } catch (const std::exception&) {
        return false;
    }
}

/**
 * The damaged file's records. A damaged file always reports false here; what counts is what came
 * back. The careful pass reads the pages in use; the aggressive one also reads freed and stale
 * pages, whose records may have been erased or changed since (a pool entry handed out, an old
 * label). Of those only key records are taken, when the careful pass missed them (a key is never
 * erased), or when they are a key's secret other than the one found first: in place of one that
 * does not read, else, encrypted, beside it. fEncrypted: the file shows it was encrypted.
 */
std::vector<CDBEnv::SalvagedRecord> ReadDamagedFile(CDBEnv& env, const std::string& strFile, bool& fEncrypted,
                                                    SalvageReport& report)
{
    std::vector<CDBEnv::SalvagedRecord> salvaged;
    (void)env.Salvage(strFile, false, salvaged);
    std::vector<CDBEnv::SalvagedRecord> everything;
    (void)env.Salvage(strFile, true, everything);
    // Where each record key's first record is: a later one may be a better or another candidate.
    std::map<std::vector<unsigned char>, size_t> at;
    for (size_t i = 0; i < salvaged.size(); ++i) at.emplace(salvaged[i].first, i);
    fEncrypted = WasEncrypted(salvaged) || WasEncrypted(everything);
    const std::set<CKeyID> named = KeysNamedBy(salvaged);
    unsigned int nStale = 0;
    unsigned int nUnnamed = 0;
    unsigned int nReplaced = 0;
    unsigned int nCandidates = 0;
    {
        // Unused page space may hold any bytes: a stale record is taken only when it reads whole.
        CWallet dummy;
        CWalletLoadTally tally;
        for (CDBEnv::SalvagedRecord& record : everything) {
            const std::string strType = RecordType(record.first);
            if (!IsKeyMaterial(strType)) continue;
            // An encrypted wallet erased its plain secrets: none of them comes back.
            if (fEncrypted && IsPlainSecret(strType)) continue;
            const auto first = at.find(record.first);
            // Of a key's secret, a copy may be better than the first found or another candidate;
            // of the other records the first found stands.
            const bool fKeySecret = strType == "key" || strType == "wkey" || strType == "ckey";
            if (first != at.end() && (!fKeySecret || salvaged[first->second].second == record.second)) continue;
            if (!ReadsAsKeyMaterial(dummy, tally, record)) continue;
            if (first != at.end()) {
                CDBEnv::SalvagedRecord& kept = salvaged[first->second];
                // A record that does not read holds nothing: the copy that does takes its place.
                // A plain secret is checked by its public key as it reads, so this settles it.
                if (!ReadsAsKeyMaterial(dummy, tally, kept)) {
                    if (!kept.second.empty()) WipeMemory(kept.second.data(), kept.second.size());
                    kept.second.swap(record.second);
                    ++nReplaced;
                    continue;
                }
                // Two encrypted secrets that both read, and only the master key tells which is
                // the key's: the other is kept beside it for the unlock to choose.
                if (strType != "ckey") continue;
                std::optional<CDBEnv::SalvagedRecord> candidate = KeyCandidateOf(record);
                if (!candidate) continue;
                if (at.emplace(candidate->first, salvaged.size()).second) {
                    salvaged.push_back(std::move(*candidate));
                    ++nCandidates;
                } else {
                    WipeMemory(candidate->second.data(), candidate->second.size());
                }
                continue;
            }
            // An encrypted secret cannot be checked without the master key: bytes misread as one
            // would make the unlock fail. Taken only for a key that a record in use names.
            if (strType == "ckey" || strType == "ckeycand") {
                const std::optional<CPubKey> pubkey = RecordPubKey(record);
                if (!pubkey || named.count(pubkey->GetID()) == 0) {
                    ++nUnnamed;
                    continue;
                }
            }
            // An earlier version of the record, perhaps: wrapped by an earlier passphrase.
            if (strType == "mkey") report.fMasterKeyStale = true;
            at.emplace(record.first, salvaged.size());
            salvaged.push_back(std::move(record));
            ++nStale;
        }
    }
    WipeRecords(everything);
    if (nStale != 0) LogPrintCategory(nullptr, "Salvage: %u key records found only on pages no longer in use\n", nStale);
    if (nReplaced != 0) {
        LogPrintCategory(nullptr, "Salvage: %u key records that do not read replaced by copies of them that do\n",
                         nReplaced);
    }
    if (nCandidates != 0) {
        LogPrintCategory(nullptr, "Salvage: %u other encrypted secrets of keys kept beside their records for the unlock to choose\n",
                         nCandidates);
    }
    if (nUnnamed != 0) {
        LogPrintCategory(nullptr, "Salvage: %u encrypted keys found only on pages no longer in use left out: no record in "
                                  "use names them\n",
                         nUnnamed);
    }
    return salvaged;
}

/**
 * Leaves out the records of the damaged file, key records aside, that the loader could not read:
 * a transaction whose bytes no longer give its hash (an overflow page lost), a key that is not a
 * record at all (bytes of a damaged page). The rebuilt file is then read whole; what they held of
 * the transactions comes back with the rescan.
 */
void DropRecordsThatDoNotRead(std::vector<CDBEnv::SalvagedRecord>& records)
{
    CWallet dummy;
    CWalletLoadTally tally;
    std::vector<CDBEnv::SalvagedRecord> kept;
    kept.reserve(records.size());
    unsigned int nDropped = 0;
    for (CDBEnv::SalvagedRecord& record : records) {
        // A transaction's check against the chain is the loader's: the chain is not loaded yet.
        if (IsKeyMaterial(RecordType(record.first)) || ReadsAsItsType(dummy, tally, record)) {
            kept.push_back(std::move(record));
            continue;
        }
        ++nDropped;
        if (!record.second.empty()) WipeMemory(record.second.data(), record.second.size());
    }
    records.swap(kept);
    if (nDropped != 0) LogPrintCategory(nullptr, "Salvage: %u records that do not read left out\n", nDropped);
}

/** What -salvagewallet keeps: the key records that read whole; the others are wiped. */
std::vector<CDBEnv::SalvagedRecord> KeyRecordsThatRead(std::vector<CDBEnv::SalvagedRecord>& salvaged)
{
    std::vector<CDBEnv::SalvagedRecord> kept;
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
    return kept;
}

/**
 * Completes the records from the backup ChooseBackup took, if any: false, with the reason logged
 * and in the report, when the wallet so rebuilt would not be this wallet as it was.
 */
bool CompleteFromBackup(std::vector<CDBEnv::SalvagedRecord>& kept, const std::string& strFile, bool fEncrypted,
                        bool fOnlyKeys, SalvageReport& report)
{
    std::vector<CDBEnv::SalvagedRecord> fromBackup;
    if (!report.strBackup.empty()) (void)SalvageDatabaseFile(report.strBackup, fromBackup);
    const bool fBackupTaken = AddBackupKeyRecords(kept, fromBackup, fEncrypted, report.fSameFile, !fOnlyKeys, report);
    WipeRecords(fromBackup);
    if (fBackupTaken) return true;
    // Its encrypted keys would stay beside a new key pool, the passphrase opening nothing; or
    // the keys of a wallet that may have been encrypted would be in the clear.
    if (report.fMasterKeyLost) {
        LogPrintCategory(nullptr, "Salvage: %s holds encrypted keys and not the master key they are encrypted with\n", strFile);
    } else {
        LogPrintCategory(nullptr, "Salvage: %s no longer shows whether it was encrypted, and its backup holds its keys in the clear\n",
                         strFile);
    }
    return false;
}

/** Whether any record holds a key: a master key alone encrypts nothing. */
bool HoldsKey(const std::vector<CDBEnv::SalvagedRecord>& records)
{
    return std::any_of(records.begin(), records.end(), [](const CDBEnv::SalvagedRecord& r) {
        const std::string strType = RecordType(r.first);
        return IsKeyMaterial(strType) && strType != "mkey";
    });
}

/**
 * What is kept of a file that was encrypted: its records that read whole as one of the wallet's
 * types, from pages in use or not, but its secrets in the clear (a secret's bytes read as a record
 * name no type, and are left out with the rest of what reads as none).
 * Its pages are not kept: a freed page, or the unused space of one, may hold a plain secret the
 * encryption replaced where no reader finds it.
 */
std::vector<CDBEnv::SalvagedRecord> RecordsWithoutPlainSecrets(CDBEnv& env, const std::string& strFile)
{
    std::vector<CDBEnv::SalvagedRecord> records;
    (void)env.Salvage(strFile, false, records);
    std::vector<CDBEnv::SalvagedRecord> everything;
    (void)env.Salvage(strFile, true, everything);
    // The records in use first: a stale version of one is then a repeat, left out.
    for (CDBEnv::SalvagedRecord& record : everything) records.push_back(std::move(record));
    everything.clear();
    std::vector<CDBEnv::SalvagedRecord> kept;
    std::vector<CDBEnv::SalvagedRecord> dropped;
    // A wallet without a file: reading a record into it writes nothing anywhere.
    CWallet dummy;
    CWalletLoadTally tally;
    for (CDBEnv::SalvagedRecord& record : records) {
        const std::string strType = RecordType(record.first);
        (IsPlainSecret(strType) || !ReadsAsItsType(dummy, tally, record) ? dropped : kept).push_back(std::move(record));
    }
    WipeRecords(dropped);
    return kept;
}

/** Writes the rebuilt file and puts it in place of the damaged one; its kept copy's name in strMoved. */
bool WriteRebuilt(CDBEnv& env, const std::string& strFile, std::vector<CDBEnv::SalvagedRecord>& kept,
                  const SalvageReport& report, const SalvageNoteFunction& noteFor, std::string& strMoved)
{
    // Rebuilt beside the damaged file, which stays the wallet's until the rebuilt one is whole.
    const std::string strRebuilt = RebuiltFileName(strFile);
    DropRebuilt(env, strRebuilt);
    bool fSuccess = env.CreateFileWithRecords(strRebuilt, kept);
    WipeRecords(kept);
    strMoved = FreeKeptCopyName(env, strFile);
    std::vector<CDBEnv::SalvagedRecord> copy;
    if (fSuccess && report.fCopyOfRecords) copy = RecordsWithoutPlainSecrets(env, strFile);
    if (fSuccess) {
        fSuccess = CommitRebuilt(env, strFile, strRebuilt, strMoved, noteFor ? noteFor(strMoved, report) : std::string(),
                                 report.fCopyOfRecords ? &copy : nullptr);
    }
    WipeRecords(copy);
    if (!fSuccess) {
        DropRebuilt(env, strRebuilt);
        LogPrintCategory(nullptr, "Salvage: %s stays as it was\n", strFile);
    }
    return fSuccess;
}

} // namespace

bool CWalletDB::Recover(CDBEnv& env, const std::string& strFile, bool fOnlyKeys, std::string* pstrMovedTo,
                        SalvageReport* pReport, const std::vector<std::string>& backups, const SalvageNoteFunction& noteFor)
{
    SalvageReport unused;
    SalvageReport& report = pReport != nullptr ? *pReport : unused;
    report = SalvageReport();
    LogPrintCategory(nullptr, "Salvaging %s\n", strFile);
    bool fEncrypted = false;
    std::vector<CDBEnv::SalvagedRecord> salvaged = ReadDamagedFile(env, strFile, fEncrypted, report);
    report.fWasPlain = HoldsPlainSecret(salvaged);
    if (salvaged.empty()) {
        LogPrintCategory(nullptr, "Salvage(aggressive) found no records in %s.\n", strFile);
        report.fNothingRead = true;
        return false;
    }
    LogPrintCategory(nullptr, "Salvage(aggressive) found %u records\n", static_cast<unsigned int>(salvaged.size()));
    std::vector<CDBEnv::SalvagedRecord> kept;
    if (fOnlyKeys) {
        kept = KeyRecordsThatRead(salvaged);
    } else {
        kept.swap(salvaged);
        DropRecordsThatDoNotRead(kept);
    }
    if (kept.empty()) {
        // An empty file would be taken for a new wallet, with new keys.
        LogPrintCategory(nullptr, "Salvage(aggressive) found no key records in %s.\n", strFile);
        report.fNothingRead = true;
        return false;
    }
    const FileId fileId = env.IsMock() ? std::nullopt : DatabaseFileId(fs::path(env.Directory()) / strFile);
    if (!ChooseBackup(kept, fileId, fEncrypted, backups, report)) {
        LogPrintCategory(nullptr, "Salvage: nothing left in %s shows which of its backups is its own\n", strFile);
        WipeRecords(kept);
        return false;
    }
    if (!CompleteFromBackup(kept, strFile, fEncrypted, fOnlyKeys, report)) {
        WipeRecords(kept);
        return false;
    }
    if (!HoldsKey(kept)) {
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
    // Its plain secrets, replaced by the encryption, must not be kept in a copy of it.
    report.fCopyOfRecords = fEncrypted;
    std::string strMoved;
    if (!WriteRebuilt(env, strFile, kept, report, noteFor, strMoved)) return false;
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
