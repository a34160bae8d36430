#ifndef VESK_WALLET_WALLETDB_H
#define VESK_WALLET_WALLETDB_H

#include <consensus/chain.h>
#include <key/hdchain.h>
#include <key/pubkey.h>
#include <primitives/script.h>
#include <primitives/serialize.h>
#include <primitives/uint256.h>
#include <support/allocators/secure.h>
#include <wallet/crypter.h>
#include <wallet/db.h>
#include <wallet/walletrecords.h>
#include <wallet/wallettx.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

/** The wallet file when -wallet is not given. */
static const char* const DEFAULT_WALLET_FILE = "wallet.dat";

/** The highest accounting entry number seen by the loader or handed out since start. */
extern std::atomic<uint64_t> g_lastLedgerEntryNumber;

/** What a load of the wallet file found; the start-up decides what each means for the node. */
enum WalletLoadResult {
    LOAD_OK = 0,
    LOAD_CORRUPT = 1,
    LOAD_NONCRITICAL_ERROR = 2,
    LOAD_TOO_NEW = 3,
    LOAD_FAIL = 4,
    LOAD_NEED_REWRITE = 5,
};

/** What one scan of the wallet file counted and found. */
struct CWalletLoadTally {
    unsigned int nKeys = 0;
    unsigned int nCKeys = 0;
    unsigned int nKeyMeta = 0;
    bool fIsEncrypted = false;
    bool fAnyUnordered = false;
    int nFileVersion = 0;
    std::vector<uint256> vWalletUpgrade;
};

class CWallet;

/** Double SHA-256 of the public key's bytes followed by the private key's: the "key" record's check. */
uint256 KeyPairHash(const CPubKey& pubkey, const CPrivKey& privkey);

/** What a "ckeycand" record is stored under beside the key's public key: its secret's double SHA-256. */
uint256 KeyCandidateId(const std::vector<unsigned char>& vchCryptedSecret);

/** The record types whose loss loses keys: a failure of one makes the file corrupt. */
bool IsKeyRecordType(const std::string& strType);
/** The type of the mark a due rebuild leaves (CWalletDB::WriteRebuildDue). */
bool IsRebuildMarkType(const std::string& strType);
/** Whether the type is one this wallet writes (or once wrote): what is none is no record of it. */
bool IsKnownRecordType(const std::string& strType);

/** What a salvage brought back, for the start's message. */
struct SalvageReport {
    unsigned int nKeys = 0;         // plain and encrypted keys
    unsigned int nHDKeys = 0;       // derived keys, those derived again among them
    unsigned int nDerived = 0;      // derived keys whose records were lost, derived again from the chain
    unsigned int nDerivedAtUnlock = 0; // the same of an encrypted chain: derived again at the first unlock
    unsigned int nTransactions = 0;
    unsigned int nNames = 0;
    unsigned int nPoolDropped = 0;  // key pool entries left out: their keys were lost
    bool fChain = false;            // the HD chain (plain or encrypted) is among the records
    bool fChainLost = false;        // derived keys are there and their chain is not: no rebuild
    bool fChainDropped = false;     // the same, rebuilt with the other keys on the user's ask
    unsigned int nChainKeysDropped = 0; // the derived keys then left out
    bool fMasterKeyLost = false;    // encrypted keys are there and their master key is not: no rebuild
    bool fEncryptionUnknown = false; // the file no longer shows whether it was encrypted, the backup is in the clear: no rebuild
    bool fWalletUnknown = false;    // nothing in the file shows which backup is its own, and one may be: no rebuild
    bool fWasPlain = false;         // the file holds a secret in the clear
    bool fCopyOfRecords = false;    // the file was encrypted: its copy holds the records that read but its plain secrets, not its pages
    bool fNothingRead = false;      // no record of the file, or with key-only no key record, was read
    bool fSameFile = false;         // strBackup is a copy of the very file, never rebuilt since
    std::string strBackup;          // the backup the lost key records were taken from; empty: none
    unsigned int nFromBackup = 0;   // keys the damaged file lost and the backup gave
    unsigned int nDerivedFromBackup = 0; // derived keys among them
    bool fChainFromBackup = false;
    bool fMasterKeyFromBackup = false;
    bool fMasterKeyStale = false;   // the master key was read from a page no longer in use
    unsigned int nBackupClearSkipped = 0; // secrets in the clear of a backup older than the encryption
    unsigned int nNamesFromBackup = 0;    // address book entries the damaged file lost and the backup gave
    std::vector<std::string> otherWalletBackups; // newer backups passed over: of another wallet
    std::vector<std::string> unknownBackups;     // newer backups passed over: the file cannot tell whose they are
    std::vector<std::string> backupsInClear;     // the encrypted wallet's own backups from before its encryption
    std::vector<std::string> candidateBackups;   // with fWalletUnknown: every backup that passes the check
    std::vector<std::string> lostKeyAddresses;   // keys neither the file nor a backup holds, named by their surviving key dates
    /** "12 keys, the HD chain and its counters, 3 transactions and 1 address book entries", translated. */
    std::string KeptText() const;
    /** "; the key dates that survive name 2 keys that are lost: ...", translated; empty when none. */
    std::string LostKeysText() const;
};

/** The names, one after the other with commas between. */
std::string JoinedNames(const std::vector<std::string>& names);
/** Whether the backup holds a secret in the clear and no master key: a wallet from before any encryption. */
bool IsBackupInClear(const std::string& strBackup);

/** The text kept beside a salvage's copy of the damaged file, from its name and what was kept. */
using SalvageNoteFunction = std::function<std::string(const std::string& strMoved, const SalvageReport& report)>;
/** The name a salvage writes the rebuilt file under until it is whole. */
std::string RebuiltFileName(const std::string& strFile);
/** The file beside the copy of a damaged file that says what its salvage kept and lost, until a start has shown it. */
std::string SalvageNoteName(const std::string& strMoved);
/**
 * What the names of the file's kept copies start with, a time and ".bak" following: "wallet." for
 * wallet.dat, as ever, and the file's whole name and a dot for any other, so that a copy tells
 * whose it is.
 */
std::string KeptCopyPrefix(const std::string& strFile);
/** The name, free in the environment's folder with its note's, under which a copy of the file as found is kept now. */
std::string FreeKeptCopyName(CDBEnv& env, const std::string& strFile);

/**
 * Reads one record into the wallet. False when it failed to load; the type is set as far as it
 * was read, the error text for the failures that have one. Takes the chain, instant-lock and wallet locks.
 */
bool ReadWalletRecord(CWallet& wallet, CDataStream& ssKey, CDataStream& ssValue, CWalletLoadTally& tally,
                      std::string& strType, std::string& strErr);

/** A short-lived handle on the wallet file with one operation per record. */
class CWalletDB : public CDB
{
public:
    using CDB::CDB;

    // Address book and destination data; the caller gives the address text.
    bool WriteAddressLabel(const std::string& strAddress, const std::string& strName);
    bool EraseAddressLabel(const std::string& strAddress);
    bool WriteAddressPurpose(const std::string& strAddress, const std::string& strPurpose);
    bool EraseAddressPurpose(const std::string& strAddress);
    bool WriteDestinationData(const std::string& strAddress, const std::string& strKey, const std::string& strValue);
    bool EraseDestinationData(const std::string& strAddress, const std::string& strKey);

    // Transactions; the key is the hash the caller gives.
    bool WriteWalletTx(const uint256& hash, const CWalletTx& wtx);
    bool EraseWalletTx(const uint256& hash);

    // Keys, scripts and chains.
    bool WritePlainKey(const CPubKey& vchPubKey, const CPrivKey& vchPrivKey, const CKeyMetaEntry& keyMeta);
    /** fOverwrite: the record replaces one already there (a key set aside, imported again). */
    bool WriteEncryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret,
                           const CKeyMetaEntry& keyMeta, bool fOverwrite = false);
    /**
     * What an unlock chose among a key's encrypted secrets: the chosen one (when not empty) over
     * the key's record, and the other secrets' records erased, in one batch.
     */
    bool SettleKeyCandidates(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchChosen,
                             const std::vector<std::vector<unsigned char>>& vDropped);
    bool WriteHDPubKeyRecord(const CHDPubKey& hdPubKey, const CKeyMetaEntry& keyMeta);
    /** The metadata of a key the file holds already, written over. */
    bool WriteKeyMetadata(const CPubKey& vchPubKey, const CKeyMetaEntry& keyMeta);
    bool WriteMasterKeyRecord(uint32_t nID, const CMasterKey& kMasterKey);
    bool WriteDefaultPubKey(const CPubKey& vchPubKey);
    bool WriteHDChainRecord(const CHDChain& chain);
    bool WriteEncryptedHDChain(const CHDChain& chain);
    bool WriteRedeemScript(const CScriptID& hash, const CScript& redeemScript);
    bool WriteWatchScript(const CScript& script);
    bool EraseWatchScript(const CScript& script);

    // Key pool.
    bool ReadKeyPoolEntry(int64_t nPool, CKeyPoolEntry& keypool);
    bool WriteKeyPoolEntry(int64_t nPool, const CKeyPoolEntry& keypool);
    bool EraseKeyPoolEntry(int64_t nPool);

    // Versions, order and chain position.
    bool WriteMinimumVersion(int nVersion);
    /**
     * Marks the file as due for a rebuild from its live records: written in the transaction that
     * erases or replaces secrets, so that a stop before the rebuild leaves the mark with them.
     */
    bool WriteRebuildDue();
    /**
     * Whether the file carries that mark, or nothing with why when it cannot be read; the file is
     * left closed and detached.
     */
    static std::optional<bool> IsRebuildDue(CDBEnv& env, const std::string& strFile, std::string& why);
    /**
     * Rebuilds the file and the log from its live records (CDBEnv::RebuildFromLiveRecords), then
     * erases the mark. False, logged and the reason in pstrWhy, when the rebuild failed: the mark
     * stays for the next start. Called through WalletRebuildMark::Finish, which keeps the run's
     * account of it.
     */
    static bool FinishRebuild(CDBEnv& env, const std::string& strFile, std::string* pstrWhy = nullptr);
    bool WriteNextOrderPosition(int64_t nOrderPosNext);
    bool WriteBestBlockLocator(const CBlockLocator& locator);
    bool ReadBestBlockLocator(CBlockLocator& locator);
    /** Where a locked wallet first found pool keys paid that it could not top up: its unlock rescans from there. */
    bool WriteKeyTopUpOwed(const CBlockLocator& locator);
    bool ReadKeyTopUpOwed(CBlockLocator& locator);
    bool EraseKeyTopUpOwed();

    // Accounts and accounting entries.
    bool ReadAccountRecord(const std::string& strAccount, CAccountRecord& account);
    bool WriteAccountRecord(const std::string& strAccount, const CAccountRecord& account);
    bool WriteLedgerEntry(uint64_t nEntryNumber, const CAccountingEntry& entry);
    bool AppendLedgerEntry(const CAccountingEntry& entry);
    /** Appends the entries of the account ("*": all) in key order; throws on a database error. */
    void ListAccountCreditDebit(const std::string& strAccount, std::list<CAccountingEntry>& entries);
    CAmount SumAccountCreditDebit(const std::string& strAccount);

    // The loader (walletload.cpp), which alone needs the wallet object.
    /** Reads every record into the wallet, then upgrades a sound file. */
    WalletLoadResult LoadWallet(CWallet& wallet);
    /** Gives every unordered entry a position in time order and moves later ones up. */
    WalletLoadResult RenumberOrderPositions(CWallet& wallet);
    /**
     * The rewrite a LOAD_NEED_REWRITE file asks for, once no handle uses it: a fresh copy of the
     * file at the current version and without its key pool, whose keys may date from before the
     * encryption. The next load of the copy goes through.
     */
    static bool RewriteWithoutKeyPool(const std::string& strFile);
    /** Every "tx" record's hash and transaction. */
    WalletLoadResult CollectWalletTxRecords(CWallet& wallet, std::vector<uint256>& vTxHash, std::vector<CWalletTx>& vWtx);
    /**
     * Erases every "tx" record from the file, one whose transaction does not read included;
     * vWtx gets the transactions that read.
     */
    WalletLoadResult EraseAllWalletTx(CWallet& wallet, std::vector<CWalletTx>& vWtx);

    /**
     * Salvage of a damaged file that no handle uses: rebuilds it from every record the library
     * still reads (with fOnlyKeys only the key records, and those only when they read correctly)
     * under RebuiltFileName(strFile), synced, then keeps the damaged file as FreeKeptCopyName's
     * in the environment's folder (a file that was encrypted as a new file of every record that
     * reads, its plain secrets aside: its freed pages may hold those the encryption replaced), writes noteFor's text (when given) beside it under
     * SalvageNoteName, and renames the rebuilt file over the file's name: a kill at any moment
     * leaves under the name either the damaged file or the whole rebuilt one. True when the
     * rebuilt file is in place; pstrMovedTo then names the copy set aside, pReport what was kept.
     * On a failure the file stays as it was, so that no start takes the wallet for a new one;
     * that is also the answer for derived keys without their HD chain (with fOnlyKeys they are
     * left out instead, when other keys remain), for encrypted keys without their master key and
     * for a file without any key. The key records the file lost are taken from the first of
     * backups (newest first, each passing the check) that is of the same wallet.
     */
    static bool Recover(CDBEnv& env, const std::string& strFile, bool fOnlyKeys, std::string* pstrMovedTo = nullptr,
                        SalvageReport* pReport = nullptr, const std::vector<std::string>& backups = {},
                        const SalvageNoteFunction& noteFor = SalvageNoteFunction());
    /** The recovery function of the start-up check: every record. */
    static bool Recover(CDBEnv& env, const std::string& strFile);

private:
    /**
     * Checks "minversion", then hands every record to visit; a read error or a throw is
     * corruption. The wallet's loaded records are left as they are.
     */
    WalletLoadResult WalkWalletRecords(CWallet& wallet, const std::function<void(CDataStream&, CDataStream&)>& visit);
};

#endif // VESK_WALLET_WALLETDB_H
