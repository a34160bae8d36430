#include <wallet/walletdb.h>

#include <util/cleanse.h>
#include <util/logging.h>
#include <util/time.h>
#include <util/tinyformat.h>
#include <wallet/wallet.h>

#include <exception>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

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

/** Puts the moved-aside file back under its name, dropping what a failed rebuild left there. */
void PutBack(CDBEnv& env, const std::string& strFile, const std::string& strMoved)
{
    if (!NameIsFree(env, strFile)) (void)env.RemoveFile(strFile);
    if (env.RenameFile(strMoved, strFile) == 0) {
        LogPrintCategory(nullptr, "Renamed %s back to %s\n", strMoved, strFile);
    } else {
        LogPrintCategory(nullptr, "Failed to rename %s back to %s; the wallet is in %s\n", strMoved, strFile, strMoved);
    }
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

void WipeRecords(std::vector<CDBEnv::SalvagedRecord>& records)
{
    for (CDBEnv::SalvagedRecord& record : records) {
        if (!record.first.empty()) WipeMemory(record.first.data(), record.first.size());
        if (!record.second.empty()) WipeMemory(record.second.data(), record.second.size());
    }
    records.clear();
}

} // namespace

bool CWalletDB::Recover(CDBEnv& env, const std::string& strFile)
{
    return Recover(env, strFile, false);
}

bool CWalletDB::Recover(CDBEnv& env, const std::string& strFile, bool fOnlyKeys, std::string* pstrMovedTo)
{
    // Two salvages in one second must not meet on one name.
    int64_t nTime = GetTime();
    std::string strMoved = FormatToString("wallet.%d.bak", nTime);
    while (!NameIsFree(env, strMoved)) strMoved = FormatToString("wallet.%d.bak", ++nTime);
    if (env.RenameFile(strFile, strMoved) != 0) {
        LogPrintCategory(nullptr, "Failed to rename %s to %s\n", strFile, strMoved);
        return false;
    }
    LogPrintCategory(nullptr, "Renamed %s to %s\n", strFile, strMoved);
    if (!env.IsMock()) {
        // The copy set aside holds every key of the wallet, whatever mode the file had.
        (void)::chmod((fs::path(env.Directory()) / strMoved).string().c_str(), S_IRUSR | S_IWUSR);
    }

    // A damaged file always reports false here; what counts is what came back. The careful pass
    // reads the pages in use; the aggressive one also reads freed and stale pages, whose records
    // may have been erased or changed since (a pool entry handed out, an old label). Of those
    // only key records are taken, when the careful pass missed them: a key is never erased.
    std::vector<CDBEnv::SalvagedRecord> salvaged;
    (void)env.Salvage(strMoved, false, salvaged);
    std::vector<CDBEnv::SalvagedRecord> everything;
    (void)env.Salvage(strMoved, true, everything);
    std::set<std::vector<unsigned char>> seen;
    bool fEncrypted = false;
    for (const CDBEnv::SalvagedRecord& record : salvaged) {
        seen.insert(record.first);
        fEncrypted = fEncrypted || RecordType(record.first) == "mkey";
    }
    unsigned int nStale = 0;
    {
        // Unused page space may hold any bytes: a stale record is taken only when it reads whole.
        CWallet dummy;
        CWalletLoadTally tally;
        for (CDBEnv::SalvagedRecord& record : everything) {
            const std::string strType = RecordType(record.first);
            if (seen.count(record.first) != 0 || !IsKeyMaterial(strType)) continue;
            // An encrypted wallet erased its plain secrets: none of them comes back.
            if (fEncrypted && (strType == "key" || strType == "wkey" || strType == "hdchain")) continue;
            if (!ReadsAsKeyMaterial(dummy, tally, record)) continue;
            seen.insert(record.first);
            salvaged.push_back(std::move(record));
            ++nStale;
        }
    }
    WipeRecords(everything);
    if (nStale != 0) LogPrintCategory(nullptr, "Salvage: %u key records found only on pages no longer in use\n", nStale);
    if (salvaged.empty()) {
        LogPrintCategory(nullptr, "Salvage(aggressive) found no records in %s.\n", strMoved);
        PutBack(env, strFile, strMoved);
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
        LogPrintCategory(nullptr, "Salvage(aggressive) found no key records in %s.\n", strMoved);
        PutBack(env, strFile, strMoved);
        return false;
    }
    const bool fSuccess = env.CreateFileWithRecords(strFile, kept);
    WipeRecords(kept);
    if (!fSuccess) {
        PutBack(env, strFile, strMoved);
        return false;
    }
    if (pstrMovedTo != nullptr) *pstrMovedTo = strMoved;
    return true;
}
