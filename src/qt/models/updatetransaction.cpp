/*
 * Carries wallet change notices to the window as finished table rows. A notice enters through
 * transactionChanged on the thread that raised it, is held back or posted to the updateTransaction
 * slot, and is stamped there and queued. The updater thread takes the queue in batches: run()
 * calls processBatch, which decomposes the transactions under the wallet's locks and passes the
 * results to deliver(), so the signals are emitted on the window thread. Three separate mutexes
 * guard the queue, the held notices and the outbox. The wallet has to be set before startUpdater,
 * because the thread reads the pointer without a lock.
 */
#include <qt/models/updatetransaction.h>
#include <qt/base/guiutil.h>

#include <app/identifiers.h>
#include <appchain/appregistry.h>
#include <candy/candyrules.h>
#include <mempool/txmempool.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>

#include <QDebug>
#include <QMessageLogger>

#include <algorithm>
#include <chrono>
#include <map>

namespace {

/** The names the queued signals of the updater and the wallet model travel under; once is enough. */
void RegisterUpdaterMetaTypes()
{
    qRegisterMetaType<uint256>("uint256");
    qRegisterMetaType<NewTxData>("NewTxData");
    qRegisterMetaType<AssetBalance>("AssetBalance");
    qRegisterMetaType<AssetsDisplayInfo>("AssetsDisplayInfo");
    qRegisterMetaType<QList<TransactionRecord>>("QList<TransactionRecord>");
    // Qt looks queued arguments up by the type's text as the signal declares it, so the maps go
    // under their spelled-out names and not under the typedefs. A name that differs from the
    // signal's would make the queued delivery fail at run time, not at compile time.
    qRegisterMetaType<DecomposedTransactions>("QMap<uint256,QList<TransactionRecord> >");
    qRegisterMetaType<TransactionNotices>("QMap<uint256,NewTxData>");
    qRegisterMetaType<QList<AssetBalance>>("QList<AssetBalance>");
    qRegisterMetaType<QList<AssetsDisplayInfo>>("QList<AssetsDisplayInfo>");
}

} // namespace

void TransactionNotification::invoke(QObject* target) const
{
    const QString strHash = QString::fromStdString(hash.ToString());
    QMessageLogger("qt/updateTransaction.cpp", __LINE__, "void TransactionNotification::invoke(QObject*)").debug()
        << QString("NotifyTransactionChanged: " + strHash + " status= " + QString::number(status));
    // The slot is found by name and argument types at run time, so renaming updateTransaction or
    // changing its parameters must be repeated here. The queued connection makes it run in the
    // event loop of target's thread, whichever thread calls.
    QMetaObject::invokeMethod(target, "updateTransaction", Qt::QueuedConnection, Q_ARG(QString, strHash),
                              Q_ARG(int, status), Q_ARG(bool, showTransaction));
}

CUpdateTransaction::CUpdateTransaction() : QThread(nullptr) { RegisterUpdaterMetaTypes(); }

CUpdateTransaction::~CUpdateTransaction()
{
    // First, so no notice arrives while the thread is being stopped.
    unsubscribe();
    stopUpdater();
}

// Old subscriptions go first, so a second call replaces them and no notice is handled twice. A
// null wallet leaves the updater without subscriptions, and processBatch then drops what it takes.
void CUpdateTransaction::setWalletAndModel(WalletModel*, CWallet* walletIn)
{
    unsubscribe();
    wallet = walletIn;
    if (!wallet) return;
    walletConnections.push_back(wallet->NotifyTransactionChanged.connect(
        [this](CWallet*, const uint256& hash, ChangeType status) { transactionChanged(hash, status); }));
    walletConnections.push_back(
        wallet->ShowProgress.connect([this](const std::string&, int nProgress) { progressChanged(nProgress); }));
}

void CUpdateTransaction::unsubscribe()
{
    for (boost::signals2::connection& connection : walletConnections) connection.disconnect();
    walletConnections.clear();
}

void CUpdateTransaction::startUpdater()
{
    stopUpdater();
    // Cleared after the old thread has ended: clearing it earlier could let that loop carry on,
    // and start() does nothing on a thread that still runs.
    fStop = false;
    start(QThread::LowPriority);
}

void CUpdateTransaction::stopUpdater()
{
    {
        // The flag is set under queueMutex so the change cannot fall between the thread's test of
        // its wait condition and its going to sleep, where the wake-up would be missed.
        std::lock_guard<std::mutex> lock(queueMutex);
        fStop = true;
    }
    queueWake.notify_all();
    if (isRunning()) wait();
}

int CUpdateTransaction::queuedCount() const
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return static_cast<int>(notificationQueue.size());
}

void CUpdateTransaction::transactionChanged(const uint256& hash, ChangeType status)
{
    bool show = false;
    {
        // The order the wallet's own writers take them in; they raise the notice holding both or neither.
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        LockGuard<RecursiveMutex> walletLock(wallet->cs_wallet);
        const auto& txs = wallet->WalletTxMap();
        const auto found = txs.find(hash);
        // A hash the wallet no longer holds gives false, so a removal travels on as a notice that
        // shows nothing.
        show = found != txs.end() && TransactionRecord::showTransaction(found->second);
    }
    const TransactionNotification notification{hash, status, show};
    std::lock_guard<std::mutex> lock(holdMutex);
    if (fHoldNotifications) {
        heldNotifications.push_back(notification);
    } else {
        notification.invoke(this);
    }
}

// Progress 0 starts the holding and 100 ends it; values between change nothing.
void CUpdateTransaction::progressChanged(int nProgress)
{
    std::lock_guard<std::mutex> lock(holdMutex);
    if (nProgress == 0) {
        fHoldNotifications = true;
        return;
    }
    if (nProgress != 100) return;
    fHoldNotifications = false;
    // Delivered under the lock, so a notice raised meanwhile on another thread comes after them.
    const size_t count = heldNotifications.size();
    // Of a long backlog the last ten count as ordinary notices. With 25 held, true is posted
    // first, so notices 0 to 14 are stamped as queued; at i = 15, 25 - 15 = 10 and false is posted
    // ahead of the rest. With ten or fewer, true is not posted at all. This works because the flag
    // and the notices go through the same event queue in the order posted.
    if (count > 10) QMetaObject::invokeMethod(this, "setProcessingQueuedTransactions", Qt::QueuedConnection, Q_ARG(bool, true));
    for (size_t i = 0; i < count; ++i) {
        if (count - i <= 10) {
            QMetaObject::invokeMethod(this, "setProcessingQueuedTransactions", Qt::QueuedConnection, Q_ARG(bool, false));
        }
        heldNotifications[i].invoke(this);
    }
    // Swapping with an empty vector also gives the memory back, which clear() would not.
    std::vector<TransactionNotification>().swap(heldNotifications);
}

void CUpdateTransaction::updateTransaction(const QString& hash, int status, bool showTransaction)
{
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        notificationQueue.push_back(NewTxData{hash, status, showTransaction, processingQueued});
    }
    queueWake.notify_all();
}

void CUpdateTransaction::setProcessingQueuedTransactions(bool value) { processingQueued = value; }

void CUpdateTransaction::deliver(std::function<void()> emitter)
{
    // thread() is the thread this object lives on, not the one run() executes on. A call from the
    // window, as during the initial load, therefore emits at once, while the updater's calls go
    // through the outbox.
    if (QThread::currentThread() == thread()) {
        emitter();
        return;
    }
    std::lock_guard<std::mutex> lock(outboxMutex);
    outbox.push_back(std::move(emitter));
    // One posted takeOutbox serves the emitters added until it runs.
    if (!outboxAsked) {
        outboxAsked = true;
        QMetaObject::invokeMethod(this, "takeOutbox", Qt::QueuedConnection);
    }
}

void CUpdateTransaction::takeOutbox()
{
    std::vector<std::function<void()>> taken;
    {
        std::lock_guard<std::mutex> lock(outboxMutex);
        // The emitters are taken out under the lock and run after it is released, so slow slots do
        // not hold up the updater and an emitter may itself call deliver. Resetting outboxAsked in
        // the same step makes the next addition post a new call.
        taken.swap(outbox);
        outboxAsked = false;
    }
    for (const std::function<void()>& emitter : taken) emitter();
}

void CUpdateTransaction::run()
{
    bool lastPassEmpty = false;
    while (!fStop) {
        // The thread waits after an empty pass and goes straight on after one that took notices,
        // so a backlog is worked off without pauses.
        if (lastPassEmpty) {
            ++idleWaitCount;
            std::unique_lock<std::mutex> lock(queueMutex);
            // A notice or the stop cuts the wait short; the queue is looked at either way.
            queueWake.wait_for(lock, std::chrono::milliseconds(IDLE_WAIT_MS),
                               [this] { return fStop || !notificationQueue.empty(); });
        }
        if (fStop) break;
        lastPassEmpty = processBatch() == 0;
    }
}

int CUpdateTransaction::processBatch()
{
    QMap<uint256, NewTxData> mapTransactionStatus;
    int taken = 0;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        // With 120 notices queued the passes take 50, 50 and 20; the next one takes 0 and run()
        // starts to wait.
        taken = static_cast<int>(std::min<size_t>(notificationQueue.size(), MAX_BATCH));
        for (int i = 0; i < taken; ++i) {
            const NewTxData& notice = notificationQueue[i];
            // Notices for the same transaction collapse into one entry, the last one winning.
            // Three for one hash cost one decomposition, yet the return value still counts three.
            mapTransactionStatus[uint256S(notice.strHash.toStdString())] = notice;
        }
        notificationQueue.erase(notificationQueue.begin(), notificationQueue.begin() + taken);
    }
    if (taken == 0 || !wallet) return taken;

    QMap<uint256, QList<TransactionRecord>> mapDecTransaction;
    QList<AssetsDisplayInfo> listAssetDisplay;
    std::vector<CAssetData> issuedAssets;
    {
        WalletLocks locks(*wallet);
        const auto& txs = wallet->WalletTxMap();
        int k = 0;
        // fStop is tested before each transaction, which bounds how long stopUpdater waits.
        for (auto it = mapTransactionStatus.cbegin(); it != mapTransactionStatus.cend() && !fStop; ++it) {
            qDebug().noquote() << "CUpdateTransaction::decomposeTransaction: txHash" + QString::number(++k) + ":  " +
                                      QString::fromStdString(it.key().ToString());
            const auto found = txs.find(it.key());
            if (found == txs.end()) continue;
            QList<TransactionRecord> records;
            if (TransactionRecord::decomposeTransaction(*wallet, found->second, records, listAssetDisplay, issuedAssets)) {
                mapDecTransaction.insert(it.key(), records);
            }
        }
    }
    // Counted here because the map is moved into the emitter next.
    const int decomposed = mapDecTransaction.size();
    // The notices go even without rows: a transaction the wallet no longer holds must leave the tables.
    deliver([this, records = std::move(mapDecTransaction), notices = std::move(mapTransactionStatus)] {
        Q_EMIT updateAllTransaction(records, notices);
    });
    if (!listAssetDisplay.isEmpty()) {
        deliver([this, listAssetDisplay] { Q_EMIT updateAssetDisplayInfo(listAssetDisplay); });
        buildOverviewBalances(listAssetDisplay);
    }
    if (!issuedAssets.empty()) {
        buildAssetPageList(issuedAssets);
        buildCandyPageList(issuedAssets);
    }
    qDebug().noquote() << "CUpdateTransaction::decomposeTransaction result: txCount: " +
                              QString::number(decomposed) +
                              ", assetCount: " + QString::number(listAssetDisplay.size()) +
                              ", issueAssetCount: " + QString::number(issuedAssets.size());
    return taken;
}

// Reads the balances of the named assets and sends them to the overview. An asset whose name or id
// is not found is left out; when none remains, nothing is sent and the result is false.
bool CUpdateTransaction::buildOverviewBalances(const QList<AssetsDisplayInfo>& listAssetDisplay)
{
    if (!wallet) return false;
    QList<AssetBalance> balances;
    for (const AssetsDisplayInfo& entry : listAssetDisplay) {
        uint256 assetId;
        if (!GetAssetIdByAssetName(entry.strAssetName.toStdString(), assetId, false)) continue;
        CAssetId_AssetInfo_IndexValue info;
        if (!GetAssetInfoByAssetId(assetId, info, false)) continue;
        AssetBalance balance;
        wallet->GetAssetBalance(assetId, true, balance.nAvailable, balance.nPending, balance.nLocked);
        balance.nDecimals = info.assetData.decimals;
        balance.strAssetUnit = QString::fromStdString(info.assetData.assetUnit);
        balance.strAssetName = entry.strAssetName;
        balances.append(balance);
    }
    if (balances.isEmpty()) return false;
    deliver([this, balances] { Q_EMIT updateOverviePage(balances); });
    return true;
}

namespace {

/** In the order the overview shows the assets in. */
QStringList SortedNames(const std::vector<std::string>& names)
{
    QStringList list;
    for (const std::string& name : names) list << QString::fromStdString(name);
    std::sort(list.begin(), list.end(), GUIUtil::assetNameLess);
    return list;
}

} // namespace

bool CUpdateTransaction::buildAssetPageList(const std::vector<CAssetData>& issuedAssets)
{
    std::vector<std::string> names;
    for (const CAssetData& asset : issuedAssets) names.push_back(asset.assetName);
    if (names.empty()) return false;
    deliver([this, list = SortedNames(names)] { Q_EMIT updateAssetPage(list); });
    return true;
}

bool CUpdateTransaction::buildCandyPageList(const std::vector<CAssetData>& issuedAssets)
{
    // An asset with its candies all put is not offered for another.
    std::vector<std::string> names;
    for (const CAssetData& asset : issuedAssets) {
        const uint256 assetId = HashAssetIssue(asset, ID_HASH_TYPE, ID_HASH_VERSION);
        // Puts still in the memory pool count along with the indexed ones: one waiting and two
        // indexed make three. Without the first, an asset could be offered again while its last
        // put awaits a block.
        unsigned int count = g_txMemPool.CountPutCandyTx(assetId);
        std::map<COutPoint, std::pair<int64_t, uint16_t>> candies;
        if (GetPutCandyIndexByAssetId(assetId, candies)) count += static_cast<unsigned int>(candies.size());
        if (count < MAX_CANDY_PUTS) names.push_back(asset.assetName);
    }
    if (names.empty()) return false;
    deliver([this, list = SortedNames(names)] { Q_EMIT updateCandyPage(list); });
    return true;
}
