#ifndef VESK_QT_WALLETMODEL_H
#define VESK_QT_WALLETMODEL_H

#include <qt/models/addresstablemodel.h>
#include <qt/payment/recentrequeststablemodel.h>
#include <qt/models/transactionrecord.h>
#include <qt/models/updatetransaction.h>

#include <primitives/amount.h>
#include <support/allocators/secure.h>
#include <zaplock/zaplock.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

class CBase58Address;
class CCoinControl;
class CKeyID;
class COutPoint;
class COutput;
class CPubKey;
class CWallet;
class OptionsModel;
class PlatformStyle;
class PreparedTransaction;
class SendCoinsRecipient;
class QTimer;
class TransactionTableModel;
class uint256;

/**
 * What the wallet model asks of the view that shows its record pages; the view implements it,
 * so the model needs none of the view's widgets.
 */
class WalletPageView
{
public:
    enum PageKind { OtherPage = 0, HistoryPage = 1, LockedHistoryPage = 2, CandyPage = 3, AssetsPage = 4, ApplicationsPage = 5 };

    virtual ~WalletPageView() = default;
    virtual int currentPageKind() const = 0;
    // Each marks its page for a refresh, done at once when the page is shown.
    virtual void refreshHistoryPage() = 0;
    virtual void refreshLockedHistoryPage() = 0;
    virtual void refreshCandyPage() = 0;
    virtual void refreshAssetsPage() = 0;
    virtual void refreshApplicationsPage() = 0;
};

/**
 * The window's one way into the wallet: balances, the encryption state, coins, addresses and the
 * table models of its records. The wallet's notices arrive on node threads and are turned into
 * queued calls, so everything here runs on the window thread.
 */
class WalletModel : public QObject, public AddressBookWallet, public ReceiveRequestWallet
{
    Q_OBJECT

public:
    WalletModel(const PlatformStyle* platformStyle, CWallet* wallet, OptionsModel* optionsModel,
                QObject* parent = nullptr);
    ~WalletModel() override;

    enum EncryptionStatus { Unencrypted = 0, Locked = 1, UnlockedForMixingOnly = 2, Unlocked = 3 };

    /** The outcome of a send; the send page turns each into its message. */
    enum SendCoinsStatus {
        OK = 0,
        AssetCreationFailed = 1,
        InvalidAmount = 2,
        InvalidAddress = 3,
        AmountExceedsBalance = 4,
        AmountWithFeeExceedsBalance = 5,
        DuplicateAddress = 6,
        TransactionCreationFailed = 7,
        TransactionCommitFailed = 8,
        AbsurdFee = 9,
        PaymentRequestExpired = 10,
        WalletUnavailable = 11,
        InvalidReceiverAddress = 12,
        AssetIdLookupFailed = 13,
        InvalidAssetId = 14,
        AssetNotFound = 15,
        AmountOutOfRange = 16,
        InvalidAssetAmount = 17,
        InvalidLockedMonth = 18,
        InvalidRemarks = 19,
        WalletLocked = 20,
        PeerToPeerDisabled = 21,
        InsufficientCoinFunds = 22,
        InsufficientAssetFunds = 23,
        AssetCommitFailed = 25,
        InputsSealed = 26
    };

    OptionsModel* getOptionsModel() const { return optionsModel; }
    AddressTableModel* getAddressTableModel() const { return addressTableModel; }
    RecentRequestsTableModel* getRecentRequestsTableModel() const { return recentRequestsTableModel; }
    TransactionTableModel* getTransactionTableModel() const { return transactionTableModel; }
    TransactionTableModel* getLockedTransactionTableModel() const { return lockedTransactionTableModel; }
    TransactionTableModel* getCandyTableModel() const { return candyTableModel; }
    TransactionTableModel* getAssetsDistributeRecordModel() const { return assetsDistributeRecordModel; }
    TransactionTableModel* getApplicationsRegistRecordModel() const { return applicationsRegistRecordModel; }
    /** The table of a record kind (TransactionRecord::TableKind); null outside 0 to 4. */
    TransactionTableModel* getRecordTable(int kind) const;
    CUpdateTransaction* getUpdateTransaction() const { return updateTransaction_; }
    CWallet* getWallet() const { return wallet; }
    void setWalletView(WalletPageView* view) { walletView = view; }
    // At shutdown, before the node frees the wallet: no notice, poll or updater reaches it afterwards.
    void detachFromWallet();

    bool hasWatchOnly() const { return fHaveWatchOnly; }

    /**
     * The initial load: every shown transaction decomposed into the five tables, at most
     * g_maxDisplayTxCount rows (the newest) per kind; ends with loadWalletFinish.
     */
    void loadWallet();
    /** The rows of each kind that a load keeps: oldestFirst sorted by time, limit below 1 keeps all. */
    static std::array<QList<TransactionRecord>, 5> distributeRecords(const QList<TransactionRecord>& oldestFirst,
                                                                     int limit);
    /**
     * Has the process's balance thread poll this model (the thread is made once, in the node's
     * thread group), then starts the updater.
     */
    void startBalanceThread();
    /** One poll: nothing is waited for, and nothing is computed when nothing can have changed. */
    void pollBalanceChanged(bool allowIncremental);
    /** With the chain, instant-lock and wallet locks held. */
    void checkBalanceChanged(bool incremental) REQUIRES(g_chainLock, g_zaplock.cs_zaplock, wallet->cs_wallet);
    /** On a new chain height the shown record page's table reads its statuses again, on the window thread. */
    void pollChainHeight();
    /** Balance checks made so far, by kind. */
    int fullBalanceChecks() const { return fullChecks; }
    int incrementalBalanceChecks() const { return incrementalChecks; }

    // With a coin control the sum of its spendable confirmed outputs; the asset arguments are then unused.
    CAmount getBalance(const CCoinControl* coinControl = nullptr, bool fAsset = false, const uint256* assetId = nullptr,
                       const CBase58Address* address = nullptr, bool fullScan = true) const;
    CAmount getPendingBalance(bool fAsset = false, const uint256* assetId = nullptr,
                              const CBase58Address* address = nullptr, bool fullScan = true) const;
    CAmount getImmatureTotal(bool fAsset = false, const uint256* assetId = nullptr,
                             const CBase58Address* address = nullptr, bool fullScan = true) const;
    CAmount getLockedBalance(bool fAsset = false, const uint256* assetId = nullptr,
                             const CBase58Address* address = nullptr, bool fullScan = true) const;
    CAmount getMixedBalance(bool fTakeLocks) const;
    CAmount getWatchOnlyAvailable(bool fAsset = false, const uint256* assetId = nullptr,
                                  const CBase58Address* address = nullptr, bool fullScan = true) const;
    CAmount getWatchOnlyPending(bool fAsset = false, const uint256* assetId = nullptr,
                                const CBase58Address* address = nullptr, bool fullScan = true) const;
    CAmount getWatchOnlyImmature(bool fAsset = false, const uint256* assetId = nullptr,
                                 const CBase58Address* address = nullptr, bool fullScan = true) const;
    CAmount getWatchOnlyLocked(bool fAsset = false, const uint256* assetId = nullptr,
                               const CBase58Address* address = nullptr, bool fullScan = true) const;

    EncryptionStatus getEncryptionStatus() const;
    /** Decryption is not offered: false with the flag false. A failed encryption's reason goes to *why. */
    bool setWalletEncrypted(bool encrypted, const SecureString& passphrase, QString* why = nullptr);
    /** Locking with fMixing keeps the mixing-only unlock; unlocking with it unlocks for mixing only. */
    bool setLockState(bool lock, const SecureString& passphrase = SecureString(), bool fMixing = false);
    /** False with *why empty on a wrong passphrase, with the reason for any other failure. */
    bool changePassphrase(const SecureString& oldPass, const SecureString& newPass, QString* why = nullptr);
    /** A copy of the wallet file that a node can open as its wallet; false with the reason in *why when it fails. */
    bool copyWalletFile(const QString& filename, QString* why = nullptr);

    /**
     * Holds the wallet unlocked for one operation: asks the user when needed, and when it ends
     * puts the wallet back in the state it found it. Moving it hands that duty on.
     */
    class UnlockGuard
    {
    public:
        UnlockGuard(WalletModel* wallet, bool valid, bool relock, bool wasMixingOnly);
        ~UnlockGuard();
        UnlockGuard(UnlockGuard&& other) noexcept;
        UnlockGuard(const UnlockGuard&) = delete;
        UnlockGuard& operator=(const UnlockGuard&) = delete;
        UnlockGuard& operator=(UnlockGuard&&) = delete;

        bool isValid() const { return valid; }

    private:
        WalletModel* wallet;
        bool valid;
        bool relock;
        bool wasMixingOnly;
    };

    /** Window thread only: requireUnlock is answered by a modal dialog before this returns. */
    UnlockGuard acquireUnlock(bool fForMixingOnly = false);

    bool getPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const;
    bool havePrivKey(const CKeyID& address) const;
    bool hdEnabled() const;
    bool validateAddress(const QString& address) const override;
    bool runFullyUnlocked(const std::function<void()>& use) override;

    /** Outpoints the wallet does not hold, or that are conflicted, are left out. */
    void getOutputs(const std::vector<COutPoint>& outpoints, std::vector<COutput>& outputs) const;
    /** Spendable outputs by the address their change chain started from. */
    void listCoins(std::map<QString, std::vector<COutput>>& mapCoins) const;
    bool isSpent(const COutPoint& outpoint) const;

    /** What the coin-control list shows of one output, read under one hold of the wallet's locks. */
    struct CoinRow {
        uint256 txid;
        unsigned int n = 0;
        /** Empty when the script has no address. */
        QString address;
        CAmount value = 0;
        int depth = 0;
        int64_t time = 0;
        int rounds = 0;
        bool frozen = false;
        /** Its unlock height is still ahead (the wallet's own copy of the transaction says so). */
        bool timeLocked = false;
    };
    /** listCoins' groups with each output's row facts. */
    void coinsByAddress(std::map<QString, std::vector<CoinRow>>& groups) const;
    /** One output's row facts; the caller holds the wallet's locks. */
    static CoinRow coinRow(const CWallet& wallet, const COutput& out);

    /** One selected output as the coin-control summary prices it. */
    struct SelectedOutput {
        CAmount value = 0;
        int depth = 0;
        bool spent = false;
        /** Pays a key the wallet knows in its uncompressed form. */
        bool uncompressedKey = false;
        uint256 txid;
        unsigned int n = 0;
    };
    /** getOutputs' outputs with their spent state and key form, under one hold of the locks. */
    void selectedOutputs(const std::vector<COutPoint>& outpoints, std::vector<SelectedOutput>& outputs) const;
    bool isLockedCoin(const uint256& hash, unsigned int n) const;
    void lockCoin(const COutPoint& output);
    void unlockCoin(const COutPoint& output);
    void listLockedCoins(std::vector<COutPoint>& outputs) const;
    bool abandonWalletTransaction(const uint256& hash) const;
    bool canAbandonTransaction(const uint256& hash) const;

    /**
     * Checks the recipients and builds and signs the transaction into it (coins, or with fAsset
     * the named asset); the chain and wallet locks are held only inside the call. A dry run
     * builds the same transaction unsigned, a locked wallet too, and shows no message: what the
     * send would pay, for the coin-control summary.
     */
    SendCoinsStatus prepareTransaction(PreparedTransaction& transaction, const CCoinControl* coinControl, bool fAsset,
                                       const QString& assetName, bool dryRun = false);
    SendCoinsStatus sendCoins(PreparedTransaction& transaction);
    SendCoinsStatus sendAssets(PreparedTransaction& transaction);
    /** The message style a status is shown in: a warning for the faults the user can mend, else an error. */
    static unsigned int sendStatusStyle(int status);
    /** Whole coins an instant-lock payment may move. */
    static CAmount zaplockValueLimit();

    /** An empty value erases the request. */
    bool writeReceiveRequest(const std::string& address, int64_t id, const std::string& value) override;
    void readReceiveRequests(std::vector<std::string>& requests) const override;

Q_SIGNALS:
    void encryptionStatusChanged(int status);
    /** Connected directly: the receiver asks for the passphrase and returns when the user answered. */
    void requireUnlock(bool fForMixingOnly = false);
    void message(const QString& title, const QString& message, unsigned int style);
    void showProgress(const QString& title, int nProgress);
    void notifyWatchonlyChanged(bool fHaveWatchonly);
    /** Emitted on the balance thread. */
    void balanceChanged(CAmount balance, CAmount unconfirmedBalance, CAmount immatureBalance, CAmount lockedBalance,
                        CAmount anonymizedBalance, CAmount watchOnlyBalance, CAmount watchUnconfBalance,
                        CAmount watchImmatureBalance, CAmount watchLockedBalance);
    void loadWalletFinish();
    /** Once per recipient of a committed send, with the transaction as the network carries it. */
    void coinsSent(CWallet* wallet, const SendCoinsRecipient& recipient, const QByteArray& transaction);

public Q_SLOTS:
    void updateStatus();
    void updateTransaction();
    void updateAddressBook(const QString& address, const QString& label, bool isMine, const QString& purpose,
                           int status);
    void updateWatchOnlyFlag(bool fHaveWatchonly);
    /** A batch of the updater: kept until the table refresh 250 ms after the first one. */
    void updateAllTransaction_slot(const QMap<uint256, QList<TransactionRecord>>& mapDecTransaction,
                                   const QMap<uint256, NewTxData>& mapTransactionStatus);
    void refreshTransaction_slot();

private:
    CWallet* wallet;
    // Read by the balance thread.
    std::atomic<bool> fHaveWatchOnly;
    // Written here, read and cleared by the balance check's own thread.
    std::atomic<bool> fForceCheckBalanceChanged{false};
    OptionsModel* optionsModel;
    AddressTableModel* addressTableModel;
    RecentRequestsTableModel* recentRequestsTableModel = nullptr;
    TransactionTableModel* transactionTableModel;
    TransactionTableModel* lockedTransactionTableModel;
    TransactionTableModel* candyTableModel;
    TransactionTableModel* assetsDistributeRecordModel;
    TransactionTableModel* applicationsRegistRecordModel;
    // The balance thread's alone (its polls run one at a time under its lock).
    CAmount cachedBalance = 0;
    CAmount cachedUnconfirmedBalance = 0;
    CAmount cachedImmatureBalance = 0;
    CAmount cachedLockedBalance = 0;
    CAmount cachedAnonymizedBalance = 0;
    CAmount cachedWatchOnlyBalance = 0;
    CAmount cachedWatchUnconfBalance = 0;
    CAmount cachedWatchImmatureBalance = 0;
    CAmount cachedWatchLockedBalance = 0;
    EncryptionStatus cachedEncryptionStatus = Unencrypted;
    // Also read by pollChainHeight called on its own.
    std::atomic<int> cachedNumBlocks{0};
    int cachedTxLocks = 0;
    int cachedQuelmixRounds = 0;
    int balanceCheckCounter = 0;
    std::atomic<int> fullChecks{0};
    std::atomic<int> incrementalChecks{0};
    WalletPageView* walletView = nullptr;
    bool detached = false;
    CUpdateTransaction* updateTransaction_ = nullptr;
    QMap<uint256, QList<TransactionRecord>> pendingRecords;
    QMap<uint256, NewTxData> pendingStatus;
    QTimer* pollTimer = nullptr;
    std::vector<boost::signals2::connection> walletConnections;

    /** The balance thread's loop: polls the model last given to startBalanceThread until interrupted. */
    static void ThreadUpdateBalanceChanged();
    void pollBalanceChangedLocked(bool allowIncremental);
    void storeBalances(const std::array<CAmount, 9>& balances);

    SendCoinsStatus commitPrepared(PreparedTransaction& transaction, bool fAsset);
    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();

private Q_SLOTS:
    void refreshShownPage();
};

/** Encrypts the wallet on the thread it is moved to, so the window keeps running meanwhile. */
class EncryptWorker : public QObject
{
    Q_OBJECT

public:
    EncryptWorker(WalletModel* walletModel, const SecureString& passphrase, QObject* parent = nullptr)
        : QObject(parent), walletModel(walletModel), passphrase(passphrase)
    {
    }

public Q_SLOTS:
    void doEncrypt();

Q_SIGNALS:
    /** why: the reason of a failure (an encryption done but whose file still holds the plain keys among them). */
    void resultReady(bool result, const QString& why);

private:
    WalletModel* walletModel;
    // Its allocator wipes the text when the worker goes.
    SecureString passphrase;
};

#endif // VESK_QT_WALLETMODEL_H
