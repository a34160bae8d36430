#include <wallet/walletdb.h>

#include <key/base58.h>
#include <key/key.h>
#include <primitives/hash.h>
#include <util/args.h>
#include <util/cleanse.h>
#include <util/logging.h>
#include <util/tinyformat.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <utility>

std::atomic<uint64_t> g_lastLedgerEntryNumber{0};

namespace {

const std::string TYPE_NAME = "name";
const std::string TYPE_PURPOSE = "purpose";
const std::string TYPE_ACENTRY = "acentry";
const std::string TYPE_ACC = "acc";
const std::string TYPE_WATCHS = "watchs";
const std::string TYPE_KEY = "key";
const std::string TYPE_WKEY = "wkey";
const std::string TYPE_MKEY = "mkey";
const std::string TYPE_CKEY = "ckey";
// Other encrypted secrets a salvage found for one key; the loader of an older release skips them.
const std::string TYPE_CKEYCAND = "ckeycand";
const std::string TYPE_KEYMETA = "keymeta";
const std::string TYPE_DEFAULTKEY = "defaultkey";
const std::string TYPE_POOL = "pool";
const std::string TYPE_VERSION = "version";
const std::string TYPE_MINVERSION = "minversion";
const std::string TYPE_CSCRIPT = "cscript";
const std::string TYPE_ORDERPOSNEXT = "orderposnext";
const std::string TYPE_DESTDATA = "destdata";
const std::string TYPE_HDCHAIN = "hdchain";
const std::string TYPE_CHDCHAIN = "chdchain";
const std::string TYPE_HDPUBKEY = "hdpubkey";
const std::string TYPE_BESTBLOCK = "bestblock";
const std::string TYPE_BESTBLOCK_NOMERKLE = "bestblock_nomerkle";
// Apart from the position: a program without the look-ahead skips it and moves the position on.
const std::string TYPE_KEYTOPUPOWED = "keytopupowed";
// A type the loader of every release skips: a file that carries it still loads anywhere.
const std::string TYPE_REBUILDDUE = "rebuilddue";

/** Increments the file's change counter; the flush thread only compares it. */
void CountUpdate()
{
    g_walletDbUpdateCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

uint256 KeyPairHash(const CPubKey& pubkey, const CPrivKey& privkey)
{
    SecureByteVector data;
    data.reserve(pubkey.size() + privkey.size());
    data.insert(data.end(), pubkey.begin(), pubkey.end());
    data.insert(data.end(), privkey.begin(), privkey.end());
    return DoubleSha256(data.begin(), data.end());
}

uint256 KeyCandidateId(const std::vector<unsigned char>& vchCryptedSecret)
{
    return DoubleSha256(vchCryptedSecret.begin(), vchCryptedSecret.end());
}

namespace {

/** The private key and its check hash as the "key" record holds them. */
struct CPlainKeyValue {
    const CPrivKey& vchPrivKey;
    const uint256& hash;
    SERIALIZE_METHODS(CPlainKeyValue, obj) { READWRITE(obj.vchPrivKey, obj.hash); }
};

} // namespace

// ---- address book ----------------------------------------------------------------------------

bool CWalletDB::WriteAddressLabel(const std::string& strAddress, const std::string& strName)
{
    CountUpdate();
    return Write(std::make_pair(TYPE_NAME, strAddress), strName);
}

bool CWalletDB::EraseAddressLabel(const std::string& strAddress)
{
    CountUpdate();
    return Erase(std::make_pair(TYPE_NAME, strAddress));
}

bool CWalletDB::WriteAddressPurpose(const std::string& strAddress, const std::string& strPurpose)
{
    CountUpdate();
    return Write(std::make_pair(TYPE_PURPOSE, strAddress), strPurpose);
}

bool CWalletDB::EraseAddressPurpose(const std::string& strAddress)
{
    CountUpdate();
    return Erase(std::make_pair(TYPE_PURPOSE, strAddress));
}

bool CWalletDB::WriteDestinationData(const std::string& strAddress, const std::string& strKey, const std::string& strValue)
{
    CountUpdate();
    return Write(std::make_pair(TYPE_DESTDATA, std::make_pair(strAddress, strKey)), strValue);
}

bool CWalletDB::EraseDestinationData(const std::string& strAddress, const std::string& strKey)
{
    CountUpdate();
    return Erase(std::make_pair(TYPE_DESTDATA, std::make_pair(strAddress, strKey)));
}

// ---- transactions ----------------------------------------------------------------------------

bool CWalletDB::WriteWalletTx(const uint256& hash, const CWalletTx& wtx)
{
    CountUpdate();
    return Write(std::make_pair(std::string("tx"), hash), wtx);
}

bool CWalletDB::EraseWalletTx(const uint256& hash)
{
    CountUpdate();
    return Erase(std::make_pair(std::string("tx"), hash));
}

// ---- keys, scripts, chains -------------------------------------------------------------------

bool CWalletDB::WritePlainKey(const CPubKey& vchPubKey, const CPrivKey& vchPrivKey, const CKeyMetaEntry& keyMeta)
{
    CountUpdate();
    // A key's records are kept together: metadata left alone would block the key's next write.
    const uint256 hash = KeyPairHash(vchPubKey, vchPrivKey);
    return InOneBatch([&] {
        return Write(std::make_pair(TYPE_KEYMETA, vchPubKey), keyMeta, false) &&
               Write(std::make_pair(TYPE_KEY, vchPubKey), CPlainKeyValue{vchPrivKey, hash}, false);
    });
}

bool CWalletDB::WriteEncryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret,
                                  const CKeyMetaEntry& keyMeta, bool fOverwrite)
{
    CountUpdate();
    // No plain copy of an encrypted key stays in the file: the erases fail the whole write.
    return InOneBatch([&] {
        return Write(std::make_pair(TYPE_KEYMETA, vchPubKey), keyMeta) &&
               Write(std::make_pair(TYPE_CKEY, vchPubKey), vchCryptedSecret, fOverwrite) &&
               Erase(std::make_pair(TYPE_KEY, vchPubKey)) && Erase(std::make_pair(TYPE_WKEY, vchPubKey));
    });
}

bool CWalletDB::SettleKeyCandidates(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchChosen,
                                    const std::vector<std::vector<unsigned char>>& vDropped)
{
    CountUpdate();
    return InOneBatch([&] {
        if (!vchChosen.empty()) {
            if (!Write(std::make_pair(TYPE_CKEY, vchPubKey), vchChosen) ||
                !Erase(std::make_pair(TYPE_CKEYCAND, std::make_pair(vchPubKey, KeyCandidateId(vchChosen))))) {
                return false;
            }
        }
        for (const std::vector<unsigned char>& secret : vDropped) {
            if (!Erase(std::make_pair(TYPE_CKEYCAND, std::make_pair(vchPubKey, KeyCandidateId(secret))))) return false;
        }
        return true;
    });
}

bool CWalletDB::WriteHDPubKeyRecord(const CHDPubKey& hdPubKey, const CKeyMetaEntry& keyMeta)
{
    CountUpdate();
    const CPubKey& pubkey = hdPubKey.extPubKey.pubkey;
    if (Exists(std::make_pair(TYPE_HDPUBKEY, pubkey))) return false;
    // Both records or neither. Metadata alone (left by a stop between the two writes of an older
    // version) is written over when the key is derived again.
    return InOneBatch([&] {
        return Write(std::make_pair(TYPE_KEYMETA, pubkey), keyMeta) && Write(std::make_pair(TYPE_HDPUBKEY, pubkey), hdPubKey, false);
    });
}

bool CWalletDB::WriteKeyMetadata(const CPubKey& vchPubKey, const CKeyMetaEntry& keyMeta)
{
    CountUpdate();
    return Write(std::make_pair(TYPE_KEYMETA, vchPubKey), keyMeta);
}

bool CWalletDB::WriteMasterKeyRecord(uint32_t nID, const CMasterKey& kMasterKey)
{
    CountUpdate();
    return Write(std::make_pair(TYPE_MKEY, nID), kMasterKey);
}

bool CWalletDB::WriteDefaultPubKey(const CPubKey& vchPubKey)
{
    CountUpdate();
    return Write(TYPE_DEFAULTKEY, vchPubKey);
}

bool CWalletDB::WriteHDChainRecord(const CHDChain& chain)
{
    CountUpdate();
    return Write(TYPE_HDCHAIN, chain);
}

bool CWalletDB::WriteEncryptedHDChain(const CHDChain& chain)
{
    CountUpdate();
    if (!Write(TYPE_CHDCHAIN, chain)) return false;
    (void)Erase(TYPE_HDCHAIN);
    return true;
}

bool CWalletDB::WriteRedeemScript(const CScriptID& hash, const CScript& redeemScript)
{
    CountUpdate();
    return Write(std::make_pair(TYPE_CSCRIPT, hash), redeemScript, false);
}

bool CWalletDB::WriteWatchScript(const CScript& script)
{
    CountUpdate();
    return Write(std::make_pair(TYPE_WATCHS, script), '1');
}

bool CWalletDB::EraseWatchScript(const CScript& script)
{
    CountUpdate();
    return Erase(std::make_pair(TYPE_WATCHS, script));
}

// ---- key pool --------------------------------------------------------------------------------

bool CWalletDB::ReadKeyPoolEntry(int64_t nPool, CKeyPoolEntry& keypool)
{
    return Read(std::make_pair(TYPE_POOL, nPool), keypool);
}

bool CWalletDB::WriteKeyPoolEntry(int64_t nPool, const CKeyPoolEntry& keypool)
{
    CountUpdate();
    return Write(std::make_pair(TYPE_POOL, nPool), keypool);
}

bool CWalletDB::EraseKeyPoolEntry(int64_t nPool)
{
    CountUpdate();
    return Erase(std::make_pair(TYPE_POOL, nPool));
}

// ---- versions, order, chain position ---------------------------------------------------------

bool CWalletDB::WriteMinimumVersion(int nVersion)
{
    return Write(TYPE_MINVERSION, nVersion);
}

bool IsRebuildMarkType(const std::string& strType)
{
    return strType == TYPE_REBUILDDUE;
}

bool IsKnownRecordType(const std::string& strType)
{
    static const std::set<std::string> known = {
        TYPE_NAME,     TYPE_PURPOSE,    TYPE_ACENTRY,    TYPE_ACC,          TYPE_WATCHS,     TYPE_KEY,
        TYPE_WKEY,     TYPE_MKEY,       TYPE_CKEY,       TYPE_KEYMETA,      TYPE_DEFAULTKEY, TYPE_POOL,
        TYPE_VERSION,  TYPE_MINVERSION, TYPE_CSCRIPT,    TYPE_ORDERPOSNEXT, TYPE_DESTDATA,   TYPE_HDCHAIN,
        TYPE_CHDCHAIN, TYPE_HDPUBKEY,   TYPE_BESTBLOCK,  TYPE_BESTBLOCK_NOMERKLE, TYPE_REBUILDDUE, TYPE_KEYTOPUPOWED,
        TYPE_CKEYCAND, "tx"};
    return known.count(strType) != 0;
}

bool CWalletDB::WriteRebuildDue()
{
    return Write(TYPE_REBUILDDUE, static_cast<uint8_t>(1));
}

namespace {
/** The file closed and independent of the log, with no entry left: as a start's check takes it. */
void DetachWalletFile(CDBEnv& env, const std::string& strFile)
{
    LockGuard<RecursiveMutex> lock(env.csEnv);
    env.CloseFileHandle(strFile);
    env.CheckpointAndDetach(strFile);
    env.mapFileUseCount.erase(strFile);
}
} // namespace

std::optional<bool> CWalletDB::IsRebuildDue(CDBEnv& env, const std::string& strFile, std::string& why)
{
    std::optional<bool> fDue;
    try {
        CWalletDB db(env, strFile, "r", false);
        bool fUnread = false;
        const bool fFound = db.Exists(TYPE_REBUILDDUE, &fUnread);
        if (fUnread) {
            why = FormatToString("the lookup of its mark in %s failed", strFile);
        } else {
            fDue = fFound;
        }
    } catch (const std::exception& e) {
        LogPrintCategory(nullptr, "%s: %s\n", __func__, e.what());
        why = e.what();
    }
    DetachWalletFile(env, strFile);
    return fDue;
}

bool CWalletDB::FinishRebuild(CDBEnv& env, const std::string& strFile, std::string* pstrWhy)
{
    if (!env.RebuildFromLiveRecords(strFile, DEFAULT_REWRITE_WAIT, {}, pstrWhy)) {
        LogPrintCategory(nullptr, "The rebuild of %s did not finish; the next start does it\n", strFile);
        return false;
    }
    // Only now: until the file and the log are rebuilt, a start that finds the mark finishes them.
    bool fErased = false;
    try {
        CWalletDB db(env, strFile);
        fErased = db.Erase(TYPE_REBUILDDUE);
    } catch (const std::exception& e) {
        LogPrintCategory(nullptr, "%s: %s\n", __func__, e.what());
    }
    DetachWalletFile(env, strFile);
    if (!fErased) LogPrintCategory(nullptr, "The mark of the rebuild of %s stays; the next start rebuilds it again\n", strFile);
    return true;
}

bool CWalletDB::WriteNextOrderPosition(int64_t nOrderPosNext)
{
    CountUpdate();
    return Write(TYPE_ORDERPOSNEXT, nOrderPosNext);
}

bool CWalletDB::WriteBestBlockLocator(const CBlockLocator& locator)
{
    CountUpdate();
    // The old record stays empty so that older readers take the position from the new one.
    (void)Write(TYPE_BESTBLOCK, CBlockLocator());
    return Write(TYPE_BESTBLOCK_NOMERKLE, locator);
}

bool CWalletDB::ReadBestBlockLocator(CBlockLocator& locator)
{
    if (Read(TYPE_BESTBLOCK, locator) && !locator.vHave.empty()) return true;
    return Read(TYPE_BESTBLOCK_NOMERKLE, locator);
}

bool CWalletDB::WriteKeyTopUpOwed(const CBlockLocator& locator)
{
    CountUpdate();
    return Write(TYPE_KEYTOPUPOWED, locator);
}

bool CWalletDB::ReadKeyTopUpOwed(CBlockLocator& locator)
{
    return Read(TYPE_KEYTOPUPOWED, locator);
}

bool CWalletDB::EraseKeyTopUpOwed()
{
    CountUpdate();
    return Erase(TYPE_KEYTOPUPOWED);
}

// ---- accounts --------------------------------------------------------------------------------

bool CWalletDB::ReadAccountRecord(const std::string& strAccount, CAccountRecord& account)
{
    account.vchPubKey = CPubKey();
    return Read(std::make_pair(TYPE_ACC, strAccount), account);
}

bool CWalletDB::WriteAccountRecord(const std::string& strAccount, const CAccountRecord& account)
{
    return Write(std::make_pair(TYPE_ACC, strAccount), account);
}

bool CWalletDB::WriteLedgerEntry(uint64_t nEntryNumber, const CAccountingEntry& entry)
{
    CAccountingEntry copy = entry;
    return Write(std::make_pair(TYPE_ACENTRY, std::make_pair(entry.strAccount, nEntryNumber)), CAccountingEntryValue{copy});
}

bool CWalletDB::AppendLedgerEntry(const CAccountingEntry& entry)
{
    return WriteLedgerEntry(++g_lastLedgerEntryNumber, entry);
}

void CWalletDB::ListAccountCreditDebit(const std::string& strAccount, std::list<CAccountingEntry>& entries)
{
    const bool fAllAccounts = strAccount == "*";
    Dbc* pcursor = OpenCursor();
    if (!pcursor) throw std::runtime_error("CWalletDB::ListAccountCreditDebit(): cannot create DB cursor");
    unsigned int fFlags = DB_SET_RANGE;
    while (true) {
        CDataStream ssKey(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        if (fFlags == DB_SET_RANGE) {
            ssKey << std::make_pair(TYPE_ACENTRY, std::make_pair(fAllAccounts ? std::string() : strAccount, uint64_t(0)));
        }
        CDataStream ssValue(WALLET_DB_STREAM_TYPE, WALLET_DB_STREAM_VERSION);
        const int ret = CursorRead(pcursor, ssKey, ssValue, fFlags);
        fFlags = DB_NEXT;
        if (ret == DB_NOTFOUND) break;
        if (ret != 0) {
            pcursor->close();
            throw std::runtime_error("CWalletDB::ListAccountCreditDebit(): error scanning DB");
        }
        std::string strType;
        ssKey >> strType;
        if (strType != TYPE_ACENTRY) break;
        CAccountingEntry entry;
        ssKey >> entry.strAccount;
        if (!fAllAccounts && entry.strAccount != strAccount) break;
        ssValue >> CAccountingEntryValue{entry};
        ssKey >> entry.nEntryNo;
        entries.push_back(entry);
    }
    pcursor->close();
}

CAmount CWalletDB::SumAccountCreditDebit(const std::string& strAccount)
{
    std::list<CAccountingEntry> entries;
    ListAccountCreditDebit(strAccount, entries);
    CAmount nTotal = 0;
    for (const CAccountingEntry& entry : entries) nTotal += entry.nCreditDebit;
    return nTotal;
}

