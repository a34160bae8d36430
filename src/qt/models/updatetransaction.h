#ifndef VESK_QT_UPDATETRANSACTION_H
#define VESK_QT_UPDATETRANSACTION_H

#include <qt/models/transactionrecord.h>

#include <app/records.h>
#include <primitives/amount.h>
#include <primitives/uint256.h>
#include <util/ui_interface.h>

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include <boost/signals2/connection.hpp>

class CWallet;
class WalletModel;

/** One change notice as the updater's queue holds it. */
struct NewTxData {
    QString strHash;
    int status = CT_NEW;
    bool showTransaction = false;
    // The notice was held back during a wallet operation and is not one the user is told about.
    bool processingQueued = false;
};

/** One asset's balances for the overview. */
struct AssetBalance {
    CAmount nAvailable = 0;
    CAmount nPending = 0;
    CAmount nLocked = 0;
    int nDecimals = 0;
    QString strAssetUnit{"VESK"};
    QString strAssetName;
};

/** A wallet notice on its way to the updater's window-thread slot. */
struct TransactionNotification {
    uint256 hash;
    ChangeType status = CT_NEW;
    bool showTransaction = false;

    /** Logs the notice and posts it to target's updateTransaction slot. */
    void invoke(QObject* target) const;
};

typedef QMap<uint256, QList<TransactionRecord>> DecomposedTransactions;
typedef QMap<uint256, NewTxData> TransactionNotices;

Q_DECLARE_METATYPE(uint256)
Q_DECLARE_METATYPE(NewTxData)
Q_DECLARE_METATYPE(AssetBalance)
Q_DECLARE_METATYPE(AssetsDisplayInfo)
Q_DECLARE_METATYPE(QList<TransactionRecord>)
Q_DECLARE_METATYPE(DecomposedTransactions)
Q_DECLARE_METATYPE(TransactionNotices)


/**
 * Keeps the wallet's record lists current off the window thread: the wallet's notices are queued
 * here, and the thread decomposes the changed transactions in batches and hands the rows to the
 * wallet model. Notices raised during a long wallet operation are held back until it ends.
 */
class CUpdateTransaction : public QThread
{
    Q_OBJECT

public:
    /** Notices taken in one pass: the node's locks are held for this many decompositions at most. */
    static constexpr int MAX_BATCH = 50;
    static constexpr int IDLE_WAIT_MS = 1000;

    CUpdateTransaction();
    ~CUpdateTransaction() override;

    /** Keeps the wallet and subscribes to its notices; the model plays no further part. */
    void setWalletAndModel(WalletModel* model, CWallet* wallet);
    void startUpdater();
    /** Waits for the thread without a limit: a pass ends at the next transaction. */
    void stopUpdater();

    /** True while the rows of notices held back during a wallet operation go into the tables. */
    bool processingQueuedTransactions() const { return applyingQueued; }
    /** The wallet model sets it around the rows of each notice it applies. */
    void setApplyingQueued(bool value) { applyingQueued = value; }

    bool buildOverviewBalances(const QList<AssetsDisplayInfo>& listAssetDisplay);
    bool buildAssetPageList(const std::vector<CAssetData>& issuedAssets);
    bool buildCandyPageList(const std::vector<CAssetData>& issuedAssets);

    /** One pass of the thread: up to MAX_BATCH notices decomposed and sent; the number taken. */
    int processBatch();
    /** How often the thread found its queue empty and waited. */
    int idleWaits() const { return idleWaitCount; }
    int queuedCount() const;

Q_SIGNALS:
    void updateOverviePage(QList<AssetBalance> listAssetBalance);
    void updateAssetPage(QStringList listAsset);
    void updateCandyPage(QStringList listAsset);
    void updateAssetDisplayInfo(QList<AssetsDisplayInfo> listAssetDisplay);
    void updateAllTransaction(QMap<uint256, QList<TransactionRecord>> mapDecTransaction,
                              QMap<uint256, NewTxData> mapTransactionStatus);

public Q_SLOTS:
    void updateTransaction(const QString& hash, int status, bool showTransaction);
    void setProcessingQueuedTransactions(bool value);

private Q_SLOTS:
    void takeOutbox();

protected:
    void run() override;

private:
    /**
     * Runs emitter on this object's (the window's) thread: at once when called there, else
     * after a hand-over through the outbox. The outbox's lock orders the lists the thread built
     * before the window reads them; Qt's event queue alone would order them out of the thread
     * sanitizer's sight.
     */
    void deliver(std::function<void()> emitter);

    CWallet* wallet = nullptr;
    std::vector<boost::signals2::connection> walletConnections;

    std::mutex outboxMutex;
    std::vector<std::function<void()>> outbox;
    bool outboxAsked = false;

    mutable std::mutex queueMutex;
    std::condition_variable queueWake;
    std::vector<NewTxData> notificationQueue;
    std::atomic<bool> fStop{true};
    std::atomic<int> idleWaitCount{0};
    // Both only on the window thread: the first stamps the notices as they arrive, the second is
    // what the views read while the rows go in.
    bool processingQueued = false;
    bool applyingQueued = false;

    // Wallet notices come from validation, RPC and import threads at once.
    std::mutex holdMutex;
    bool fHoldNotifications = false;
    std::vector<TransactionNotification> heldNotifications;

    void transactionChanged(const uint256& hash, ChangeType status);
    void progressChanged(int nProgress);
    void unsubscribe();
};

#endif // VESK_QT_UPDATETRANSACTION_H
