#ifndef VESK_WALLET_WALLET_H
#define VESK_WALLET_WALLET_H

#include <key/destination.h>
#include <key/hdchain.h>
#include <key/key.h>
#include <key/pubkey.h>
#include <mining/reservescript.h>
#include <node/validationinterface.h>
#include <primitives/amount.h>
#include <primitives/script.h>
#include <primitives/serialize.h>
#include <primitives/uint256.h>
#include <support/allocators/secure.h>
#include <util/sync.h>
#include <util/ui_interface.h>
#include <wallet/coincontrol.h>
#include <wallet/crypter.h>
#include <wallet/fees.h>
#include <wallet/walletrecords.h>
#include <wallet/wallettx.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/signals2/signal.hpp>

class CBase58Address;
class CBlock;
class CConnman;
class CTxMemPool;
class CDBEnv;
class CMasterKey;
class CWallet;
class CWalletDB;
struct CWalletLoadTally;
class CDataStream;
struct ConsensusParams;
class CAppHeader;
struct CAssetTxBody;
struct CAppTxBody;
struct CForkTxChainLimit;

/** Pool size when -keypool is not given. */
static constexpr unsigned int DEFAULT_KEYPOOL_SIZE = 1000;
/** The end of an unlock that waits for a lock, as the window's: the last second a calendar shows. */
static constexpr int64_t UNLOCKED_WITHOUT_END = 253402300799;
/**
 * The largest pool size -keypool and keypoolrefill take, a hundred times the default: each pool key
 * is derived and written while the wallet is locked for everyone else, and stays in memory.
 */
static constexpr unsigned int MAX_KEYPOOL_SIZE = 100000;
/** Automatic backups kept when -createwalletbackups is not given, and the most it keeps. */
static constexpr int DEFAULT_WALLET_BACKUPS = 10;
static constexpr int MAX_WALLET_BACKUPS = 10;

/** The process-wide wallet; null without one (-disablewallet, or not loaded). */
extern CWallet* pwalletMain;

/**
 * How many automatic backups are kept: above 0 while they are on; 0 when switched off; negative
 * after a failed backup (an unlock sets it back). Read by the key pool and the backup code.
 */
extern std::atomic<int> g_walletBackupCount;

/** Blocks older than the first key by more than this cannot pay the wallet: a rescan skips them. */
static constexpr int64_t RESCAN_KEY_TIME_MARGIN = 7200;


/** The asset and asset amount an output carries; false for an output without an asset. */
bool ReadAssetOutput(const CTxOut& out, uint256& assetId, CAmount& amount);

/** Whether a refusal of CreateTransaction is for a balance whose coins cannot pay the payment. */
bool IsInsufficientFundsRefusal(const std::string& strFailReason);
/** The refusal of a payment from mixed funds only when the denominated coins do not reach it. */
std::string MixedFundsShortText();

/** What refused a coin send for want of coins, for a refusal worded in its reader's unit. */
struct CCoinSendRefusal {
    bool fShort = false;     // the coins found did not reach the payment
    bool fMixedOnly = false; // a payment from mixed funds only
    CCoinsLeftOut leftOut;
    int nLockConfirmations = 0;    // what an instant-lock request's inputs need
    int64_t nZaplockMaxCoins = -1; // the instant lock's limit on the inputs, whole coins, when it refused
};
/** The refusal of a short coin send; amountText words an amount with its unit. */
std::string CoinsShortText(const CCoinSendRefusal& refusal, const std::function<std::string(CAmount)>& amountText);

/** Reads the block of an index entry; replaceable so that a rescan can run over blocks in memory. */
using WalletBlockReader = std::function<bool(CBlock& block, const CBlockIndex* pindex)>;

/**
 * One reserved key of the pool: handed back unless kept. Holds no key until GetReservedKey.
 */
class CReserveKey
{
public:
    explicit CReserveKey(CWallet* pwalletIn);
    ~CReserveKey();
    CReserveKey(const CReserveKey&) = delete;
    CReserveKey& operator=(const CReserveKey&) = delete;

    /** Reserves the next entry of the chosen pool when none is held; false when none can be. */
    bool GetReservedKey(CPubKey& pubkey, bool fInternalIn = false);
    /** The held entry leaves the pool for good. */
    void KeepReserved();
    /** A still-held entry goes back to the pool. */
    void ReturnToPool();

private:
    CWallet* pwallet;
    int64_t nIndex;
    CPubKey vchPubKey;
    bool fInternal;
};

/** The coinbase script of a miner: pays a reserved key, which a mined block keeps. */
class CWalletReserveScript : public CReserveScript
{
public:
    explicit CWalletReserveScript(CWallet* pwallet) : reserveKey(pwallet) {}
    CReserveKey reserveKey;
    void MarkUsed() override { reserveKey.KeepReserved(); }
    void KeepReservedScript() override { reserveKey.KeepReserved(); }
};

/** The refusal CommitTransaction gives when the instant-lock manager refuses the request. */
static constexpr const char* LOCK_REQUEST_REFUSED = "the instant-lock request was refused";

/**
 * The wallet: keys (plain, encrypted, or derived from its deterministic chain), the key pool,
 * the address book, and the listener that hands the miners their coinbase script. A wallet
 * without a file keeps everything in memory.
 */
class CWallet : public CCryptoKeyStore, public CValidationInterface
{
public:
    /** Taken after the chain lock, before the key store's lock. */
    mutable RecursiveMutex cs_wallet;

    /** A wallet in memory only. */
    CWallet();
    /** A wallet on a file of the wallet's environment (or of the given one); the file is opened per change. */
    explicit CWallet(const std::string& strWalletFileIn);
    CWallet(CDBEnv& env, const std::string& strWalletFileIn);
    ~CWallet() override;
    CWallet(const CWallet&) = delete;
    CWallet& operator=(const CWallet&) = delete;

    // ---- key store ---------------------------------------------------------------------
    bool AddKeyPair(const CKey& key, const CPubKey& pubkey) override;
    bool AddEncryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret) override;
    /**
     * Takes them out of the key pool (in the file too), tops the pool up and names them in the
     * node's warning: their records stay in the file, unused, until an import of their secret.
     */
    void KeysSetAside(const std::vector<CPubKey>& pubkeys) override;
    /** The record of each key an unlock took from its other secrets is written over; the others are erased. */
    void KeyCandidatesChosen(const std::vector<KeyCandidatesSettled>& settled) override;
    bool HoldsOtherMasterKeys() const override;
    /** The addresses of the keys an unlock set aside since the start, in key order. */
    std::vector<std::string> SetAsideAddresses() const;
    /**
     * Derives keys of the deterministic chain: none while its chain does not decrypt (an unlock the
     * other keys proved); throws when the chain is missing or not its own.
     */
    bool GetKey(const CKeyID& address, CKey& keyOut) const override;
    bool LookupPubKey(const CKeyID& address, CPubKey& pubkeyOut) const override;
    bool HasKey(const CKeyID& address) const override;
    bool HaveKey(const CKeyID& address) const { return HasKey(address); }
    bool AddCScript(const CScript& redeemScript) override;
    bool AddWatchScript(const CScript& script) override;

    // ---- loading -----------------------------------------------------------------------
    bool LoadKey(const CKey& key, const CPubKey& pubkey);
    bool LoadCryptedKey(const CPubKey& pubkey, const std::vector<unsigned char>& vchCryptedSecret);
    bool LoadKeyMeta(const CPubKey& pubkey, const CKeyMetaEntry& meta);
    void LoadKeyPoolEntry(int64_t nIndex, const CKeyPoolEntry& entry);
    bool LoadCScript(const CScript& redeemScript);
    bool LoadWatchScript(const CScript& script);
    bool LoadHDPubKey(const CHDPubKey& hdPubKey);
    bool LoadDestData(const CTxDestination& dest, const std::string& key, const std::string& value);

    // ---- keys and key pool -------------------------------------------------------------
    /** A new key of the deterministic chain when there is one, else a random one; throws when none can be made. */
    CPubKey GenerateNewKey(uint32_t nAccountIndex, bool fInternal);
    /** Fills both pools up to the target (0: -keypool); false on a locked wallet, nothing made. */
    bool TopUpKeyPool(unsigned int kpSize = 0);
    /**
     * At an unlock: the top-up that a locked wallet owed since it found pool keys paid, and a
     * rescan from the block where it first owed it, on the rescan thread (StartKeyRescan). False
     * when nothing was owed.
     */
    bool TopUpOwedKeyPool();
    /** Takes the next key for good, making one when the pool is empty and the wallet unlocked. */
    bool TakeKeyFromPool(CPubKey& result, bool fInternal);
    void ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPoolEntry& keypool, bool fInternal);
    void KeepKey(int64_t nIndex);
    void ReturnKey(int64_t nIndex, bool fInternal);
    size_t ExternalKeyPoolSize() const;
    size_t InternalKeyPoolSize() const;
    size_t KeypoolCountExternalKeys() const { return ExternalKeyPoolSize(); }
    int64_t OldestKeyPoolTime() const;
    std::set<CKeyID> GetAllReserveKeys() const;
    int64_t FirstKeyTime() const;
    /**
     * Every key's birth time: its creation time when known, else 7200 s before the earliest
     * active block, from max(0, tip - 144) on, holding a wallet output that pays it.
     */
    void CollectKeyBirthTimes(std::map<CKeyID, int64_t>& mapKeyBirth) const REQUIRES(g_chainLock, cs_wallet);
    /** Sets a key's creation time; before AddKeyPair the key's record carries it. */
    void SetKeyCreationTime(const CKeyID& id, int64_t nCreateTime);
    /**
     * A held key's creation time moved back to nCreateTime (1 when unknown), in the file too, and
     * the first-key time with it; a key already as old is left alone. False when the write failed.
     */
    bool MoveKeyTimeBack(const CPubKey& pubkey, int64_t nCreateTime);
    /** The pool size TopUpKeyPool(0) fills to; 0 means the default. */
    void SetKeyPoolTarget(unsigned int nTarget);
    unsigned int KeyPoolTarget() const { return nKeyPoolTarget; }

    // ---- deterministic chain -----------------------------------------------------------
    bool HasHDChain() const;
    bool IsHDEnabled() const { return HasHDChain(); }
    bool GetPlainHDChain(CHDChain& hdChainRet) const;
    bool SetHDChain(const CHDChain& chain, bool memOnly);
    bool SetCryptedHDChain(const CHDChain& chain, bool memOnly);
    /**
     * A new chain for a wallet without one: from the seed in hex when given, else from the
     * phrase (a new 24-word one when empty) and its passphrase. False with a reason that holds
     * none of the secrets.
     */
    bool GenerateNewHDChain(const SecureString& ssSeedHex, const SecureString& ssMnemonic,
                            const SecureString& ssMnemonicPassphrase, std::string& error);
    bool GetHDPubKey(const CKeyID& id, CHDPubKey& hdPubKeyRet) const;

    // ---- default key, address book, accounts -------------------------------------------
    CPubKey GetDefaultKey() const;
    bool SetDefaultKey(const CPubKey& vchPubKey);
    bool SetAddressBookEntry(const CTxDestination& dest, const std::string& label, const std::string& purpose);
    bool DelAddressBook(const CTxDestination& dest);
    bool GetAddressBookEntry(const CTxDestination& dest, CAddressBookRecord& entryRet) const;
    bool StoreDestinationData(const CTxDestination& dest, const std::string& key, const std::string& value);
    bool EraseDestinationData(const CTxDestination& dest, const std::string& key);
    bool GetDestData(const CTxDestination& dest, const std::string& key, std::string& valueRet) const;
    std::set<CTxDestination> AddressesOfAccount(const std::string& name) const;
    /** The address book in destination order, for a walk under the wallet lock. */
    const std::map<CTxDestination, CAddressBookRecord>& AddressBook() const REQUIRES(cs_wallet) { return mapAddressBook; }
    /** Writes "acentry" through a handle of its own; the entry joins the memory list when written. */
    bool RecordAccountingEntry(const CAccountingEntry& entry);
    /** The same through the caller's handle. */
    bool RecordAccountingEntry(const CAccountingEntry& entry, CWalletDB& db);
    /**
     * The two halves of the above, for writes inside one batch: the entry gets its number and is
     * written; it joins the memory list only through AddAccountingEntry, once the batch is committed.
     */
    bool WriteAccountingEntry(CAccountingEntry& entry, CWalletDB& db);
    void AddAccountingEntry(const CAccountingEntry& entry);
    std::list<CAccountingEntry> AccountingEntries() const;
    int64_t NextOrderPosition();
    /** The same, the counter written through the caller's handle. */
    int64_t NextOrderPosition(CWalletDB& db);

    // ---- counters ----------------------------------------------------------------------
    /** Keys left since the last automatic backup; 0 while backups are off. */
    std::atomic<int64_t> nKeysLeftSinceAutoBackup{0};
    std::atomic<int64_t>& keysLeftSinceBackup = nKeysLeftSinceAutoBackup;
    /** Sets the counter to the external pool size (backups on) or 0 (off): at load and after each backup. */
    void ResetKeysLeftSinceAutoBackup();

    // ---- transactions ------------------------------------------------------------------
    /**
     * Adds a transaction or merges it into the one held (block, index, from-me). Outside
     * loading it writes "tx", records the outputs spent, and raises the change notice and
     * -walletnotify when something changed. Takes the chain lock, then the wallet lock. With
     * pfNotifyHeld, -walletnotify is left to the caller, told by *pfNotifyHeld that it is due.
     */
    bool AddToWallet(const CWalletTx& wtxIn, bool fFromLoad = false, bool* pfNotifyHeld = nullptr);
    /** Adds the transaction when it pays or spends the wallet (or is held); fUpdate also merges a held one. */
    bool AddToWalletIfInvolvingMe(const CTransaction& tx, const CBlock* pblock, bool fUpdate)
        REQUIRES(g_chainLock, cs_wallet);
    const CWalletTx* LookupWalletTx(const uint256& hash) const;
    size_t WalletTxCount() const;
    /** Copies of every wallet transaction, in hash order. */
    std::vector<CWalletTx> WalletTxs() const;
    /** The transactions in hash order, for a walk under the wallet lock without copies. */
    const std::map<uint256, CWalletTx>& WalletTxMap() const REQUIRES(cs_wallet) { return mapWallet; }
    /** Under the wallet lock: every cached credit and debit, and the tallies. */
    void MarkAllDirty();
    /** Whether a confirmed, or unconfirmed and not abandoned, wallet transaction spends the output. */
    bool IsOutputSpent(const uint256& hash, unsigned int n) const REQUIRES(g_chainLock, cs_wallet);
    bool IsUnspentOutpoint(const COutPoint& outpoint) const;
    /** The command run with "%s" as the txid whenever a transaction is added or changes; empty for none. */
    void SetWalletNotifyCommand(const std::string& command);
    /** Whether unconfirmed own change counts as spendable (-spendzeroconfchange). */
    void SetSpendZeroConfChange(bool fSpend) { fSpendZeroConfChange = fSpend; }
    bool GetSpendZeroConfChange() const { return fSpendZeroConfChange; }

    // ---- ownership and credit ----------------------------------------------------------
    int IsMineOutput(const CTxOut& txout) const;
    /** The class of the wallet output the input spends; 0 when that output is unknown. */
    int IsMineInput(const CTxIn& txin) const;
    bool IsMineTx(const CTransaction& tx) const;
    bool IsChangeOutput(const CTxOut& txout) const;
    /** The value of a coin output of the wallet for the filter, else 0; throws outside the money range. */
    CAmount GetCredit(const CTxOut& txout, int filter) const;
    /** The value of the coin output of the wallet that the input spends, when it matches the filter. */
    CAmount GetInputDebit(const CTxIn& txin, int filter) const;
    CAmount GetDebit(const CTransaction& tx, int filter) const;
    bool IsFromMe(const CTransaction& tx) const { return GetDebit(tx, OWNERSHIP_FILTER_ALL) > 0; }
    /** The account's share of a transaction: received by its labels, sent and fee when it sent. */
    void AccountAmounts(const CWalletTx& wtx, const std::string& strAccount, CAmount& nReceived, CAmount& nSent,
                        CAmount& nFee, int filter) const;

    // ---- balances ----------------------------------------------------------------------
    // Coin mode counts plain coin outputs; an address filter, when valid, only outputs paying it.
    // fullScan sums over every transaction; false sums over the transactions the balance
    // check of the user interface has collected (balanceNewTx).
    CAmount GetAvailableBalance(bool fAsset = false, const uint256* assetId = nullptr,
                                const CBase58Address* address = nullptr, bool fullScan = true) const;
    CAmount GetPendingBalance(bool fAsset = false, const uint256* assetId = nullptr,
                              const CBase58Address* address = nullptr, bool fullScan = true) const;
    CAmount GetImmatureTotal(bool fAsset = false, const uint256* assetId = nullptr,
                             const CBase58Address* address = nullptr, bool fullScan = true) const;
    CAmount GetLockedBalance(bool fAsset = false, const uint256* assetId = nullptr,
                             const CBase58Address* address = nullptr, bool fullScan = true) const;
    CAmount GetWatchOnlyBalance(bool fAsset = false, const uint256* assetId = nullptr,
                                const CBase58Address* address = nullptr, bool fullScan = true) const;
    CAmount GetWatchOnlyPendingBalance(bool fAsset = false, const uint256* assetId = nullptr,
                                       const CBase58Address* address = nullptr, bool fullScan = true) const;
    CAmount GetWatchOnlyImmatureTotal(bool fAsset = false, const uint256* assetId = nullptr,
                                      const CBase58Address* address = nullptr, bool fullScan = true) const;
    CAmount GetWatchOnlyLockedBalance(bool fAsset = false, const uint256* assetId = nullptr,
                                      const CBase58Address* address = nullptr, bool fullScan = true) const;
    /** One asset's available, pending and locked amounts; false for the null id. */
    bool GetAssetBalance(const uint256& assetId, bool fLock, CAmount& nAvailable, CAmount& nPending, CAmount& nLocked) const;
    /** What the outputs of each own address hold unspent (asset outputs left out); takes the chain, instant-lock and wallet locks. */
    std::map<CTxDestination, CAmount> GetAddressBalances() const;
    /** The own addresses the chain links as one owner's: spent together, or paid the change of such a spend. */
    std::set<std::set<CTxDestination>> GetAddressGroupings() const REQUIRES(cs_wallet);

    // ---- coin selection, fees, creation and commit -------------------------------------
    /**
     * The wallet's outputs that a payment may spend, in transaction-map and output order: not
     * spent, not frozen or time-locked (but with ONLY_1000, or fIncludeStillLocked for the
     * time locks), of the coin kind, paying the address when given, of the asset with fAsset.
     * With fOnlyConfirmed only transactions trusted for spending. An unconfirmed transaction
     * whose chain in the pool is at the pool's limit is left out, and so, with fInstantLock,
     * is an output whose value a lock request does not count; pLeftOut, when given, gets the
     * value of the spendable outputs left out so. Only outputs whose value a spend can use
     * (IsSpendableCoin) are coin. Takes the chain lock, the instant-lock manager's and the
     * wallet lock.
     */
    void CollectAvailableCoins(std::vector<COutput>& vCoins, bool fOnlyConfirmed = true, const CCoinControl* coinControl = nullptr,
                               bool fIncludeZeroValue = false, int nCoinKind = ALL_COINS, bool fInstantLock = false,
                               bool fIncludeStillLocked = false, const CBase58Address* address = nullptr,
                               bool fAsset = false, const uint256* assetId = nullptr, CCoinsLeftOut* pLeftOut = nullptr) const;
    /**
     * Picks spendable outputs worth at least nTargetValue (the coin control's selected ones
     * first; only those unless it allows other inputs). False when they do not reach it.
     */
    bool SelectCoinsForValue(CAmount nTargetValue, std::set<std::pair<const CWalletTx*, unsigned int>>& setCoinsRet,
                             CAmount& nValueRet, const CCoinControl* coinControl = nullptr, int nCoinKind = ALL_COINS,
                             bool fInstantLock = false, const CBase58Address* address = nullptr, bool fAsset = false,
                             const uint256* assetId = nullptr, CCoinsLeftOut* pLeftOut = nullptr) const;
    static CAmount ComputeRequiredFee(size_t nTxBytes) { return ::ComputeRequiredFee(nTxBytes); }
    static CAmount ComputeMinimumFee(size_t nTxBytes, unsigned int nConfirmTarget, const CTxMemPool& pool)
    {
        return ::ComputeMinimumFee(nTxBytes, nConfirmTarget, pool);
    }
    /**
     * Builds (and with fSign signs) a transaction paying the recipients, change to the coin
     * control's destination or a key reserved from the internal pool. nFeeRet is set once a fee
     * was computed, even on failure; nChangePosInOut -1 lets the wallet place the change and
     * reports where it went (-1: none). pnBytesRet, when given, gets the size the fee was priced
     * on (signatures of their largest size), signed or not. False with a reason the user can
     * read. Takes the chain lock, the instant-lock manager's and the wallet lock.
     */
    bool CreateTransaction(const std::vector<CTxRecipient>& vecSend, CWalletTx& wtxNew, CReserveKey& reservekey,
                           CAmount& nFeeRet, int& nChangePosInOut, std::string& strFailReason,
                           const CCoinControl* coinControl = nullptr, bool fSign = true, int nCoinKind = ALL_COINS,
                           bool fInstantLock = false, size_t* pnBytesRet = nullptr,
                           CCoinSendRefusal* pRefusal = nullptr);
    /** Builders of asset and candy (200..206) and application (100..103) transactions; in walletapp.cpp. */
    bool CreateAssetTransaction(const CAppHeader& header, const CAssetTxBody& body, const std::vector<CTxRecipient>& vecSend,
                                const CBase58Address* coinSource, const CBase58Address* assetSource, CWalletTx& wtxNew,
                                CReserveKey& reservekey, CAmount& nFeeRet, int& nChangePosRet, std::string& strFailReason,
                                const CCoinControl* coinControl = nullptr, bool fSign = true, int nCoinKind = ALL_COINS,
                                CForkTxChainLimit* pChainLimit = nullptr);
    bool CreateAppTransaction(const CAppHeader& header, const CAppTxBody& body, const std::vector<CTxRecipient>& vecSend,
                              const CBase58Address* address, CWalletTx& wtxNew, CReserveKey& reservekey, CAmount& nFeeRet,
                              int& nChangePosRet, std::string& strFailReason, const CCoinControl* coinControl = nullptr,
                              bool fSign = true, int nCoinKind = ALL_COINS, bool fInstantLock = false,
                              CForkTxChainLimit* pChainLimit = nullptr);
    /**
     * Keeps the change key, adds the transaction to the wallet and, when the wallet broadcasts,
     * offers it to the memory pool and relays it with strCommand ("tx", or "zx" for an
     * instant-lock request, which the instant-lock manager judges before the pool takes a new
     * one, and takes after). False when the pool or the manager refuses, with the reason in
     * pstrRefusal ("code 64: too-long-mempool-chain", LOCK_REQUEST_REFUSED);
     * a new transaction either refuses leaves the pool, the wallet and its file again, and one
     * the pool or the chain holds already is answered as sent. -walletnotify runs only for a
     * transaction that stays. The wallet lock is not
     * held while the pool or the manager is asked: a caller that holds it must hold the chain
     * lock and the manager's lock (cs_zaplock) before it.
     */
    bool CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey, CConnman* connman,
                           const std::string& strCommand = "tx", std::string* pstrRefusal = nullptr);
    /** Whether committed transactions go to the pool and the peers; on unless switched off. */
    bool GetBroadcastTransactions() const { return fBroadcastTransactions; }
    void SetBroadcastTransactions(bool fBroadcast) { fBroadcastTransactions = fBroadcast; }

    // ---- mixing (wallet/mixing.cpp, wallet/mixselect.cpp) -----------------------------------
    static bool IsMixingDenomination(CAmount nAmount) { return IsDenominatedAmount(nAmount); }
    static bool IsMixingCollateralAmount(CAmount nAmount) { return ::IsMixingCollateralAmount(nAmount); }
    bool IsDenominatedOutpoint(const COutPoint& outpoint) const;
    /** Mixing rounds behind the output (-1 not ours, -2 not a denomination, -3 collateral, -4 no such output). */
    int GetRealOutpointQuelmixRounds(const COutPoint& outpoint, int nRounds) const REQUIRES(cs_wallet);
    int GetOutpointQuelmixRounds(const COutPoint& outpoint) const;
    float GetAverageMixedRounds() const;
    CAmount GetNormalizedMixedBalance() const;
    /** fTakeLocks false never waits: it answers from the last sum taken under the locks when they are busy. */
    CAmount GetMixedBalance(bool fTakeLocks) const;
    CAmount SumDenominatedBalance(bool fUnconfirmed) const;
    int CountOutputsOfAmount(CAmount nAmount) const;
    CAmount GetMixableBalance(bool fSkipDenominated, bool fSkipUnconfirmed) const;
    CAmount GetBalanceToMix(CAmount nMinimum) const;
    bool ConvertList(const std::vector<CTxIn>& vecTxIn, std::vector<CAmount>& vecAmounts) const;
    /** The available coins of the kind a mixing entry or collateral may spend: only those whose
     *  value a lock request counts (CountsAsLockValue), as the servers count them. */
    std::vector<COutput> CollectMixableCoins(bool fOnlyConfirmed, int nCoinKind) const;
    bool SelectDenominatedInputs(int nDenomMask, CAmount nValueMin, CAmount nValueMax, std::vector<CTxIn>& vecTxInRet,
                                 std::vector<COutput>& vCoinsRet, CAmount& nValueRet, int nRoundsMin, int nRoundsMax) const;
    bool SelectInputsForNewQueue(CAmount nValueMin, CAmount nValueMax, std::vector<CTxIn>& vecTxInRet, CAmount& nValueRet,
                                 int nRoundsMin, int nRoundsMax) const;
    bool SelectCoinsGrouppedByAddresses(std::vector<CAddressTally>& vecTallyRet, bool fSkipDenominated = true,
                                        bool fMixableOnly = false, bool fSkipUnconfirmed = true) const;
    bool GetMixingCollateralInput(CTxIn& txinRet, CAmount& nValueRet) const;
    bool HasMixingCollateral(bool fOnlyConfirmed) const;
    bool BuildMixingCollateralTx(CMutableTransaction& txCollateral, std::string& strReason);

    // ---- masternode collateral and governance fee (wallet/walletmasternode.cpp) -----------
    /** The collateral named by the texts (an empty hash text: the first one), with its key. */
    bool GetMasternodeOutpointAndKeys(COutPoint& outpointRet, CPubKey& pubKeyRet, CKey& keyRet,
                                      const std::string& strTxHash = "", const std::string& strOutputIndex = "") const;
    bool GetOutpointAndKeysFromOutput(const COutput& out, COutPoint& outpointRet, CPubKey& pubKeyRet, CKey& keyRet) const;
    /** A signed transaction burning the amount to OP_RETURN with the hash, plus change; not committed. */
    bool GetBudgetSystemCollateralTX(CWalletTx& wtxRet, const uint256& hash, CAmount amount, bool fInstantLock);

    // ---- frozen outputs (memory only) ---------------------------------------------------
    void FreezeCoin(const COutPoint& output);
    void UnfreezeCoin(const COutPoint& output);
    bool IsFrozenCoin(const uint256& hash, unsigned int n) const;
    void ListFrozenCoins(std::vector<COutPoint>& vOutpts) const;
    void UnfreezeAllCoins();

    // ---- history, abandoning, resending (wallet/walletrelay.cpp) ---------------------------
    /** The history newest first (highest order position down), each item a transaction or an accounting entry; stops when visit says false. */
    void WalkHistoryNewestFirst(const std::function<bool(const CWalletTx*, const CAccountingEntry*)>& visit) const
        REQUIRES(cs_wallet);
    /** Marks an unconfirmed transaction out of the pool, and its wallet descendants, abandoned; false when in a block or the pool. */
    bool AbandonWalletTransaction(const uint256& hashTx) REQUIRES(g_chainLock, cs_wallet);
    /**
     * Offers every unconfirmed, not abandoned transaction to the pool again, in order position;
     * while the node imports blocks (-reindex, -reindex-chainstate, -loadblock, the blocks stored
     * but not connected), once that is through; while, in the initial download, the chain has
     * not reached a block the wallet has seen (its best block, its transactions' blocks), once
     * it has or the download ends. Those refused as not final yet (the chain is still below the
     * height they were made at, as after a crash), with those of the wallet that spend them, are
     * offered again at the first tip that makes one of them final.
     */
    void ResubmitUnconfirmedToMempool();
    /** The block import has ended: an offer it put off is made now, unless the initial download still runs. */
    void BlockImportFinished();
    /**
     * Relays, oldest received first, the wallet's own unconfirmed, not abandoned transactions
     * received at or before nTime that are in the pool or accepted to it; their ids. The caller
     * also holds the instant-lock manager's lock between the two (the pool calls back into the wallet).
     */
    std::vector<uint256> ResendTransactionsBefore(int64_t nTime, CConnman* connman) REQUIRES(g_chainLock, cs_wallet);
    /** How often peers asked for it (a coinbase: for its block); -1 when not counted. */
    int GetRelayRequestCount(const CWalletTx& wtx) const;
    void StartRelayRequestCount(const uint256& hash);
    /** Adds inputs and one change output (unsigned) so the transaction pays its outputs and fee; false with a reason. */
    bool FundRawTransaction(CMutableTransaction& tx, CAmount& nFeeRet, int& nChangePosRet, std::string& strFailReason,
                            bool fIncludeWatching);

    // ---- chain position, rescan, zap ---------------------------------------------------
    /** Writes an empty "bestblock" and the locator as "bestblock_nomerkle"; the last one is kept in memory too. */
    bool WriteBestBlockLocator(const CBlockLocator& locator);
    /** The position last written; empty before the first. */
    CBlockLocator GetBestBlockLocator() const;
    /**
     * Runs writes (a key's or a watched script's records) and stores the position a rescan for
     * them starts from in one commit: a start after a kill before that rescan ended scans from
     * there, instead of taking their coins for seen.
     */
    bool WriteWithBestBlock(const std::function<bool()>& writes, const CBlockLocator& locator);
    /**
     * Walks the active chain from pindexStart to the tip, skipping blocks older than the first
     * key by more than RESCAN_KEY_TIME_MARGIN (not with fEveryBlock, for a wallet whose keys may be
     * dated after their first payments), and adds what concerns the wallet (fUpdate: held
     * ones merged too). Shows the progress "Rescanning..." up to 100. Returns the count added or updated.
     * With pindexStop the walk ends there, a step of a caller that tells the progress and the
     * blocks left out itself. A block that cannot be read (pruned away, or damaged) stops the walk there: its entry goes
     * to *ppindexUnread (null when every block was read), so the caller does not move the
     * wallet's position past transactions it never saw; nor does a chain-state flush, until a
     * later walk reads from that block or before it to the tip.
     */
    int RescanBlocksForWalletTransactions(const CBlockIndex* pindexStart, bool fUpdate,
                                          const WalletBlockReader& reader = WalletBlockReader(),
                                          const CBlockIndex** ppindexUnread = nullptr, bool fEveryBlock = false,
                                          const CBlockIndex* pindexStop = nullptr);
    /**
     * The first block from pindexStart on (up to pindexStop, when given) that the walk above reads
     * unless told to read every block: null, or past pindexStop, when every one is older than the
     * first key by more than the margin.
     */
    const CBlockIndex* FirstBlockAfterFirstKey(const CBlockIndex* pindexStart, const CBlockIndex* pindexStop = nullptr) const
        REQUIRES(g_chainLock, cs_wallet);
    /**
     * An unlocked encrypted wallet whose HD chain gave keys it no longer holds (their records
     * were lost, and a locked seed derives nothing) derives them again up to the chain's counters,
     * stores them, and starts the rescan for their transactions on a thread of its own (see
     * StartKeyRescan). The count derived again.
     */
    unsigned int RestoreLostChildKeys();
    /**
     * Rescans from pindexStart (or goes on with a running rescan from there, when that is lower)
     * on the wallet's rescan thread, which takes the chain and wallet locks for a step of blocks at
     * a time and writes its position as it goes: callers and the window do not wait for it, and a
     * stop resumes it at the next start. Blocks it cannot read are passed over and named in a warning.
     */
    void StartKeyRescan(const CBlockIndex* pindexStart) REQUIRES(g_chainLock, cs_wallet);
    /** Whether the rescan thread is still scanning. */
    bool IsKeyRescanRunning() const { return fKeyRescanRunning; }
    /** The next block the rescan thread reads, or null. */
    const CBlockIndex* KeyRescanNext() const REQUIRES(cs_wallet) { return pindexKeyRescanNext; }
    /** Ends the rescan thread after its current step; its written position stays for the next start. */
    void StopKeyRescan();
    /** Blocks a rescan reads between two writes of its position. */
    static constexpr int RESCAN_SAVE_INTERVAL = 10000;
    /** Drops every wallet transaction, erasing their "tx" records; the dropped ones are handed back. */
    bool ZapWalletTxs(std::vector<CWalletTx>& vWtxOut);
    /** Puts the labels, order and times of zapped transactions back onto the ones rescanned. */
    void RestoreZappedTxMetadata(const std::vector<CWalletTx>& vWtx);
    /** Sets the first-key time a rescan starts from (0 for unknown: every block). */
    void SetFirstKeyTime(int64_t nTime);

    // ---- validation listener -----------------------------------------------------------
    void ProvideMiningScript(std::shared_ptr<CReserveScript>& script) override;
    void SyncTransaction(const CTransaction& tx, const CBlock* pblock) override;
    void ChainStateFlushed(const CBlockLocator& locator) override;
    /** The block a stopped rescan at pindex resumes from: earlier when derived keys are owed a read. */
    const CBlockIndex* RescanResumeBlock(const CBlockIndex* pindex) const;
    bool TransactionUpdated(const uint256& hashTx) override;
    void InventorySeen(const uint256& hash) override;
    /** At most once per random 5 to 30 minutes, and only after a newer block: the own unconfirmed ones again. */
    void ResendWalletTransactions(int64_t nBestBlockTime, CConnman* connman) override;
    void MinedBlockFound(const uint256& hash) override;
    void UpdatedBlockTip(const CBlockIndex* newTip, const CBlockIndex* forkPoint, bool initialDownload) override;

    // ---- signals -----------------------------------------------------------------------
    boost::signals2::signal<void(CWallet* wallet, const CTxDestination& address, const std::string& label, bool isMine,
                                 const std::string& purpose, ChangeType status)>
        NotifyAddressBookChanged;
    boost::signals2::signal<void(CWallet* wallet, const uint256& hashTx, ChangeType status)> NotifyTransactionChanged;
    /** A long task's progress: a title and 0 to 100; an empty title updates, 100 ends it. */
    boost::signals2::signal<void(const std::string& title, int nProgress)> ShowProgress;
    decltype(ShowProgress)& ProgressChanged = ShowProgress;
    boost::signals2::signal<void(bool fHaveWatchOnly)> NotifyWatchonlyChanged;

    // ---- the file -----------------------------------------------------------------------
    bool IsFileBacked() const { return fFileBacked; }
    const std::string& WalletFile() const { return strWalletFile; }
    CDBEnv& DbEnv() const { return *pDbEnv; }
    /** The oldest version able to read the file (the current one until a file says otherwise). */
    int GetWalletVersion() const;
    /** Raises the minimum version (and "minversion" in the file); false when the file refused it. */
    bool SetMinVersion(int nVersion);
    /** A master key's record by id; false without one. */
    bool GetMasterKeyRecord(uint32_t nID, CMasterKey& keyRet) const;

    // ---- passphrase (wallet/walletencrypt.cpp) ------------------------------------------
    /**
     * First encryption: false with nothing changed (IsEncrypted() stays false) and the reason in
     * pstrWhy, or the process stops on a half-done one. Once committed, the file is rebuilt from
     * its live records; when that fails the wallet is encrypted but the answer is false with what
     * to do in pstrWhy, since the file still holds the plain keys.
     */
    bool EncryptWallet(const SecureString& strWalletPassphrase, std::string* pstrWhy = nullptr);
    /** The rebuild an encryption or a passphrase change left due, tried again: false with what to do. */
    bool FinishDueRebuild(std::string& why);
    /**
     * True at once for a plain or fully unlocked wallet; false on a wrong passphrase, with
     * *pfOtherMasterKey set when it opened a master key under which only a few keys decrypt. The
     * unlock lasts until nUntil (seconds since 1970), the number it gets goes to pnUnlockId.
     */
    bool UnlockWithPassphrase(const SecureString& strWalletPassphrase, bool fForMixingOnly = false,
                              int64_t nUntil = UNLOCKED_WITHOUT_END, uint64_t* pnUnlockId = nullptr,
                              bool* pfOtherMasterKey = nullptr);
    /**
     * Re-encrypts the master key under the new passphrase; false, nothing changed, on a wrong old
     * one (pstrWhy untouched) or with the reason when the record cannot be written. False with
     * the new passphrase in force and the reason when the rebuild that clears the old wrapping failed.
     */
    bool ChangeWalletPassphrase(const SecureString& strOldWalletPassphrase, const SecureString& strNewWalletPassphrase,
                                std::string* pstrWhy = nullptr);

    /** Copies of newly seen transactions, refilled by the balance check of the user interface. */
    std::map<uint256, int> balanceSeenTx GUARDED_BY(cs_wallet);
    std::map<uint256, CWalletTx> balanceNewTx GUARDED_BY(cs_wallet);

private:
    friend class CWalletDB;
    friend bool ReadWalletRecord(CWallet& wallet, CDataStream& ssKey, CDataStream& ssValue, CWalletLoadTally& tally,
                                 std::string& strType, std::string& strErr);

    // A wallet without a file keeps everything in memory.
    const bool fFileBacked = false;
    const std::string strWalletFile;
    CDBEnv* const pDbEnv;
    // While set, every record write joins this handle's batch: the one transaction of an
    // encryption or of a run of new keys.
    CWalletDB* pBatchDb GUARDED_BY(cs_wallet) = nullptr;
    std::atomic<unsigned int> nKeyPoolTarget{DEFAULT_KEYPOOL_SIZE};

    // The one place every record write and erase goes through: a short-lived handle on the
    // file. Without a file there is nothing to write, so each succeeds.
    bool FileWrite(const std::function<bool(CWalletDB&)>& write) REQUIRES(cs_wallet);
    /** The node's warning of the keys set aside, as they are now; none once every one is back. */
    void ShowSetAsideWarning() REQUIRES(cs_wallet);
    /**
     * Runs the writes in one batch of one handle: committed at the end and flushed once, as the
     * handle closes; inside a batch already they join it. False when the handle cannot be
     * opened, or a write or the commit fails: then the file keeps none of them.
     */
    bool InFileBatch(const std::function<bool()>& writes) REQUIRES(cs_wallet);

    // The steps of EncryptWallet (wallet/walletencrypt.cpp).
    /** The room check, the file's new id, the batch begun with the master key and the rebuild's mark; false with why. */
    bool BeginEncryptionBatch(std::unique_ptr<CWalletDB>& db, uint32_t nID, const CMasterKey& kMasterKey, std::string& why)
        REQUIRES(cs_wallet);
    /** Encrypts the HD chain and raises the minimum version inside the batch; the failure, or null. */
    const char* EncryptChainAndVersion(const SecureByteVector& vMasterKey, const CHDChain& hdChainPlain, bool fHD,
                                       CWalletDB* db) REQUIRES(cs_wallet);
    /** Every record encrypted in one committed batch; false with why, the wallet as it was. */
    bool CommitEncryption(const SecureByteVector& vMasterKey, const CMasterKey& kMasterKey, bool& fHD, std::string& why)
        REQUIRES(cs_wallet);
    /** The pool after the commit: new for plain keys, topped up from the encrypted seed. */
    void RenewKeyPoolAfterEncryption(const SecureByteVector& vMasterKey, bool fHD);

    struct NewKeySource;
    /**
     * Runs make, which takes new keys from one source, in one file batch. When the batch is not
     * kept (make returns false or throws, or the commit fails) the keys it made leave the memory
     * too, so that no key is handed out which the file does not hold; throws what make threw.
     */
    bool WithNewKeys(const std::function<bool(NewKeySource&)>& make) REQUIRES(cs_wallet);
    /** Drops a transaction the pool refused at its commit from the wallet and its file; its inputs are free again. */
    void ForgetRefusedTransaction(const uint256& hash);
    /** Queues the -walletnotify command, if one is set, for the transaction. */
    void RunWalletNotify(const uint256& hash) REQUIRES(cs_wallet);
    /** Counts the wallet's outputs the transaction spent as unspent again where no other spend holds them. */
    void ReleaseInputs(const CTransaction& tx) REQUIRES(g_chainLock, cs_wallet);
    CPubKey MakeNewKey(NewKeySource& source, uint32_t nAccountIndex, bool fInternal) REQUIRES(cs_wallet);
    CPubKey DeriveNewChildKey(NewKeySource& source, uint32_t nAccountIndex, bool fInternal) REQUIRES(cs_wallet);
    void UpdateFirstKeyTime(int64_t nCreateTime) REQUIRES(cs_wallet);
    /**
     * The creation time the chain's keys get: 1 for a chain of unknown age (made from given words
     * or a given seed, whose keys may have been paid in any block), else 0, when each key counts
     * from its own derivation.
     */
    int64_t HDChainKeyTimeLocked() const REQUIRES(cs_wallet);
    bool FillKeyPool(unsigned int kpSize, bool fMayBeNew) REQUIRES(cs_wallet);
    /**
     * Marks every pool key of the chain up to one the transaction pays as used, and tops the
     * pool up past it; pindex is the block being read (null: the tip).
     */
    void MarkPoolKeysPaid(const CTransaction& tx, const CBlockIndex* pindex) REQUIRES(g_chainLock, cs_wallet);
    bool GetKeyFromHDChain(const CHDPubKey& hdPubKey, CKey& keyOut) const REQUIRES(cs_wallet);
    /** After an unlock the keys proved: names an HD chain that did not decrypt, in the log and the warning. */
    void WarnOfUndecryptableChain();

    CPubKey vchDefaultKey GUARDED_BY(cs_wallet);
    std::map<CKeyID, CKeyMetaEntry> mapKeyMetadata GUARDED_BY(cs_wallet);
    std::map<CKeyID, CHDPubKey> mapHdPubKeys GUARDED_BY(cs_wallet);
    int64_t nTimeFirstKey GUARDED_BY(cs_wallet) = 0;
    // Whether the chain is of unknown age: -1 not known yet, read from its keys when first needed.
    mutable int nHDChainOfUnknownAge GUARDED_BY(cs_wallet) = -1;
    // The lowest block a rescan could not read: the stored position stays before it.
    const CBlockIndex* pindexRescanUnread GUARDED_BY(cs_wallet) = nullptr;
    // The next block of the rescan thread, kept when it stopped early: no flush moves the file's
    // position past it.
    const CBlockIndex* pindexKeyRescanNext GUARDED_BY(cs_wallet) = nullptr;
    std::atomic<bool> fKeyRescanRunning{false};
    std::atomic<bool> fKeyRescanStop{false};
    std::thread threadKeyRescan;
    void RunKeyRescan();
    // The rescan under way: its first block and the one it reads.
    const CBlockIndex* pindexScanFirst GUARDED_BY(cs_wallet) = nullptr;
    const CBlockIndex* pindexScanAt GUARDED_BY(cs_wallet) = nullptr;
    // Keys derived during the rescan (those since its last read again) may pay from this block on.
    const CBlockIndex* pindexRereadFrom GUARDED_BY(cs_wallet) = nullptr;
    std::vector<CKeyID> vScanDerived GUARDED_BY(cs_wallet);
    // A locked wallet found pool keys paid from after this block on and could not top its pool up
    // (null: nothing owed); its record ("keytopupowed") not yet in the file.
    CBlockLocator locatorTopUpOwed GUARDED_BY(cs_wallet);
    bool fTopUpOwedUnwritten GUARDED_BY(cs_wallet) = false;
    std::map<CTxDestination, CAddressBookRecord> mapAddressBook GUARDED_BY(cs_wallet);
    std::set<int64_t> setExternalKeyPool GUARDED_BY(cs_wallet);
    std::set<int64_t> setInternalKeyPool GUARDED_BY(cs_wallet);
    // The pool's entries by index, as the "pool" records hold them.
    std::map<int64_t, CKeyPoolEntry> mapKeyPoolEntries GUARDED_BY(cs_wallet);
    // The keys an unlock found not to decrypt, and the addresses of them someone may pay.
    std::map<CKeyID, CPubKey> mapSetAsideKeys GUARDED_BY(cs_wallet);
    std::set<CKeyID> setSetAsideHandedOut GUARDED_BY(cs_wallet);
    int64_t nOrderPosNext GUARDED_BY(cs_wallet) = 0;
    std::map<uint32_t, CMasterKey> mapMasterKeys GUARDED_BY(cs_wallet);
    uint32_t nMasterKeyMaxID GUARDED_BY(cs_wallet) = 0;
    int nWalletVersion GUARDED_BY(cs_wallet) = 2060200;
    int nWalletMaxVersion GUARDED_BY(cs_wallet) = 2060200;
    std::list<CAccountingEntry> laccentries GUARDED_BY(cs_wallet);
    // Accounting entries by order position, where the wallet's transactions join them later.
    std::multimap<int64_t, const CAccountingEntry*> wtxOrdered GUARDED_BY(cs_wallet);

    // Transactions, ascending raw hash; the history by order position.
    std::map<uint256, CWalletTx> mapWallet GUARDED_BY(cs_wallet);
    std::multimap<int64_t, const CWalletTx*> mapTxOrdered GUARDED_BY(cs_wallet);
    // Who spends each output; the wallet's own outputs nothing spends.
    std::multimap<COutPoint, uint256> mapTxSpends GUARDED_BY(cs_wallet);
    std::set<COutPoint> setUnspentOutpoints GUARDED_BY(cs_wallet);
    std::set<COutPoint> setFrozenCoins GUARDED_BY(cs_wallet);
    // The coin-selection tallies; cleared on every change of the transactions.
    mutable bool fTallyCacheValid[2] GUARDED_BY(cs_wallet) = {false, false};
    mutable std::vector<CAddressTally> vecTallyCache[2] GUARDED_BY(cs_wallet);
    // Mixing round counts by transaction and output (-10: not computed); counts only, bounded,
    // dropped with the tallies whenever a wallet transaction changes.
    mutable std::map<uint256, std::vector<int>> mapRoundCache GUARDED_BY(cs_wallet);
    mutable std::atomic<CAmount> nMixedBalanceSnapshot{0};
    CAmount SumMixedBalance() const REQUIRES(g_chainLock, cs_wallet);
    CBlockLocator bestBlockLocator GUARDED_BY(cs_wallet);
    std::string strWalletNotify GUARDED_BY(cs_wallet);
    std::atomic<bool> fSpendZeroConfChange{true};
    std::atomic<bool> fBroadcastTransactions{true};
    // Peers' requests of the wallet's sent transactions and mined blocks, under a leaf lock of
    // their own (every peer's inventory passes by); the resend schedule.
    mutable Mutex cs_requestCounts;
    std::map<uint256, int> mapRequestCount GUARDED_BY(cs_requestCounts);
    std::atomic<int64_t> nNextResend{0};
    std::atomic<int64_t> nLastResend{0};
    /** An offer to the pool waits for the end of the block import, or for the chain to reach the wallet. */
    std::atomic<bool> fOfferPutOff{false};
    /** The put-off offer takes the transactions ordered before this position. */
    int64_t nOfferOrderLimit GUARDED_BY(cs_wallet) = 0;
    /** The blocks the wallet had seen when the offer was put off that the chain had not reached yet at the last look. */
    std::set<uint256> setOfferAwaitsBlocks GUARDED_BY(cs_wallet);
    /** What the last offer left waiting for a tip: refused as not final yet, or spending such a one. */
    struct AwaitingFinal {
        uint256 hash;
        bool fNotFinal;
    };
    std::vector<AwaitingFinal> vAwaitingFinal GUARDED_BY(cs_wallet);
    std::atomic<bool> fAwaitingFinal{false};

    /** The offer itself, once the node is out of the import and the chain is not behind the wallet. */
    void OfferPutOffUnconfirmed();
    /** Whether a block of setOfferAwaitsBlocks is still ahead of the chain; drops those that are not. */
    bool ChainBehindWallet() REQUIRES(g_chainLock, cs_wallet);
    /** Offers these in order; keeps in vAwaitingFinal those that a later tip may let in. */
    void OfferToPool(const std::vector<const CWalletTx*>& vOffer) REQUIRES(g_chainLock, cs_wallet);

    void RecordSpends(const CWalletTx& wtx) REQUIRES(cs_wallet);
    void MarkInputsDirty(const CTransaction& tx) REQUIRES(cs_wallet);
    void ClearTallies() REQUIRES(cs_wallet)
    {
        fTallyCacheValid[0] = fTallyCacheValid[1] = false;
        mapRoundCache.clear();
    }
    /** The credit of one transaction toward a balance: which outputs count is the kind's. */
    enum class CreditKind { AVAILABLE, IMMATURE, LOCKED };
    CAmount TxCredit(const CWalletTx& wtx, CreditKind kind, int filter, const CBase58Address* address,
                     const uint256* assetId) const REQUIRES(g_chainLock, cs_wallet);
    CAmount SumBalance(CreditKind kind, int filter, bool fPending, bool fAsset, const uint256* assetId,
                       const CBase58Address* address, bool fullScan) const;

    friend class CWalletTx;
};

#endif // VESK_WALLET_WALLET_H
