/*
 * Connects the wallet to the window: it owns the address, request and record tables, keeps the
 * balances the window was last told, and carries out sends. Record rows come in once through
 * loadWallet; later changes arrive from the updater, are collected in updateAllTransaction_slot
 * and applied together by refreshTransaction_slot. Balances are polled on a node thread under
 * g_balanceMutex and announced by signal. A send runs in two steps, prepareTransaction and then
 * sendCoins or sendAssets, which share commitPrepared. Wallet signals arrive on other threads, so
 * their handlers just post to slots here; detachFromWallet cuts these paths before the wallet
 * goes.
 */
#include <qt/models/walletmodel.h>

#include <qt/models/forkrecordmodels.h>
#include <qt/base/guiutil.h>
#include <qt/base/guivalues.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/payment/paymentserver.h>
#include <qt/models/preparedtransaction.h>
#include <qt/payment/recentrequeststablemodel.h>
#include <qt/payment/sendcoinsrecipient.h>
#include <qt/models/transactiontablemodel.h>

#include <app/identifiers.h>
#include <app/payload.h>
#include <appchain/appregistry.h>
#include <consensus/forkconsensus.h>
#include <consensus/txcheck.h>
#include <init/init.h>
#include <key/base58.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <spork/spork.h>
#include <storage/forkrecords.h>
#include <util/ui_interface.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/thread.h>
#include <wallet/coincontrol.h>
#include <wallet/fees.h>
#include <wallet/mixsettings.h>
#include <wallet/wallet.h>
#include <wallet/walletapp.h>
#include <wallet/walletbackup.h>
#include <wallet/walletlocks.h>

#include <QDebug>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <mutex>

#include <boost/thread/thread.hpp>

namespace {

// Guards the model the balance thread polls and every poll of it, so a model that goes waits
// for a poll under way and is never polled again.
std::mutex g_balanceMutex;
WalletModel* g_balanceModel = nullptr;
// True from the creation of the poll thread until it ends. While it is set, startBalanceThread
// swaps the polled model and creates no second thread.
bool g_balanceThreadRunning = false;

constexpr int BALANCE_POLL_MS = 1000;
constexpr int TABLE_REFRESH_MS = 250;

} // namespace

// The wallet must not be null: it is already used in the initialiser list. The tables are children
// of this object and are deleted by Qt. Neither the updater thread nor the balance poll starts
// here; startBalanceThread starts both.
WalletModel::WalletModel(const PlatformStyle* platformStyle, CWallet* walletIn, OptionsModel* optionsModelIn,
                         QObject* parent)
    : QObject(parent), wallet(walletIn), fHaveWatchOnly(walletIn->HasAnyWatchScript()), optionsModel(optionsModelIn),
      addressTableModel(nullptr), transactionTableModel(nullptr)
{
    addressTableModel = new AddressTableModel(wallet, this, this);
    recentRequestsTableModel = new RecentRequestsTableModel(this, optionsModel, this);
    transactionTableModel = new TransactionTableModel(platformStyle, wallet, TransactionRecord::HistoryKind, optionsModel,
                                                      addressTableModel, this);
    // The fork's lists: each its own columns over the records of its kind.
    lockedTransactionTableModel = new LockedTransactionTableModel(platformStyle, wallet, TransactionRecord::LockedKind,
                                                                  optionsModel, addressTableModel, this);
    candyTableModel = new CandyTableModel(platformStyle, wallet, TransactionRecord::CandyKind, optionsModel,
                                          addressTableModel, this);
    assetsDistributeRecordModel = new AssetsDistributeRecordModel(platformStyle, wallet, TransactionRecord::AssetKind,
                                                                  optionsModel, addressTableModel, this);
    applicationsRegistRecordModel = new ApplicationsRegistRecordModel(
        platformStyle, wallet, TransactionRecord::AppKind, optionsModel, addressTableModel, this);
    subscribeToCoreSignals();

    pollTimer = new QTimer(this);
    connect(pollTimer, &QTimer::timeout, this, &WalletModel::refreshTransaction_slot);
    // The balance signal can be emitted on the poll thread and then travels through Qt's queue,
    // which needs the typedef's name to be known.
    qRegisterMetaType<CAmount>("CAmount");
    // Has no parent, so the destructor has to delete it.
    updateTransaction_ = new CUpdateTransaction();
    connect(updateTransaction_, &CUpdateTransaction::updateAllTransaction, this, &WalletModel::updateAllTransaction_slot);
    updateTransaction_->setWalletAndModel(this, wallet);
}

WalletModel::~WalletModel()
{
    // Running it again after an earlier explicit call does no harm: the lists are empty by then
    // and the threads have been stopped.
    detachFromWallet();
    pollTimer->disconnect();
    // Cut before the delete, so no rows reach this model while it is being taken down.
    updateTransaction_->disconnect(this);
    delete updateTransaction_;
    updateTransaction_ = nullptr;
}

// Ends the model's traffic with the wallet while the object itself stays. Taking g_balanceMutex
// waits for a poll under way, and stopUpdater waits for the running pass, so neither thread is
// inside the wallet on this model's behalf afterwards. The pending rows are dropped, not applied.
void WalletModel::detachFromWallet()
{
    {
        std::lock_guard<std::mutex> lock(g_balanceMutex);
        if (g_balanceModel == this) g_balanceModel = nullptr;
    }
    unsubscribeFromCoreSignals();
    pollTimer->stop();
    updateTransaction_->stopUpdater();
    walletView = nullptr;
    pendingRecords.clear();
    pendingStatus.clear();
    // Notices posted before the handlers went may still be queued; they find the wallet gone.
    detached = true;
}

// The kinds 0 to 4 each have a table; other values give null, which refreshShownPage relies on for
// pages without one.
TransactionTableModel* WalletModel::getRecordTable(int kind) const
{
    switch (kind) {
    case TransactionRecord::HistoryKind: return transactionTableModel;
    case TransactionRecord::LockedKind: return lockedTransactionTableModel;
    case TransactionRecord::CandyKind: return candyTableModel;
    case TransactionRecord::AssetKind: return assetsDistributeRecordModel;
    case TransactionRecord::AppKind: return applicationsRegistRecordModel;
    default: return nullptr;
    }
}

// ---- Record distribution -------------------------------------------------------------------

std::array<QList<TransactionRecord>, 5> WalletModel::distributeRecords(const QList<TransactionRecord>& oldestFirst,
                                                                         int limit)
{
    // The first pass counts the records of each kind, so the second knows how many of the oldest
    // to leave out. A record with several kinds is counted for each of them and goes into each of
    // their tables.
    std::array<int, 5> counts{};
    for (const TransactionRecord& rec : oldestFirst) {
        for (int kind : rec.tableKinds) {
            if (kind >= 0 && kind < 5) counts[kind]++;
        }
    }
    std::array<int, 5> skip{};
    // With a limit of 100 and 130 history records, skip is 30 and the newest 100 stay. A kind
    // within the limit skips none, and a limit below 1 means no cap.
    for (int kind = 0; kind < 5; ++kind) skip[kind] = limit >= 1 && counts[kind] > limit ? counts[kind] - limit : 0;
    std::array<QList<TransactionRecord>, 5> tables;
    std::array<int, 5> seen{};
    for (const TransactionRecord& rec : oldestFirst) {
        for (int kind : rec.tableKinds) {
            if (kind < 0 || kind >= 5) continue;
            // The old value of seen is compared: with skip 30 the records numbered 0 to 29 fall
            // out and number 30 is the first kept. This keeps the newest because the input is
            // sorted oldest first.
            if (seen[kind]++ >= skip[kind]) tables[kind].append(rec);
        }
    }
    return tables;
}

// Fills the tables once with what the wallet holds. Decomposing needs the wallet's locks, but they
// are released before the sorting and the model changes, so the node does not wait for the window.
void WalletModel::loadWallet()
{
    QList<TransactionRecord> rows;
    QList<AssetsDisplayInfo> listAssetDisplay;
    std::vector<CAssetData> issuedAssets;
    {
        WalletLocks locks(*wallet);
        for (const auto& entry : wallet->WalletTxMap()) {
            if (!TransactionRecord::showTransaction(entry.second)) continue;
            TransactionRecord::decomposeTransaction(*wallet, entry.second, rows, listAssetDisplay, issuedAssets);
        }
    }
    // distributeRecords drops from the front, so the rows must be oldest first here; otherwise the
    // cap would cut arbitrary records.
    std::sort(rows.begin(), rows.end(), TransactionRecord::lessByTime);
    const std::array<QList<TransactionRecord>, 5> tables = distributeRecords(rows, g_maxDisplayTxCount);
    for (int kind = 0; kind < 5; ++kind) getRecordTable(kind)->appendRecords(tables[kind]);
    for (int kind : {TransactionRecord::HistoryKind, TransactionRecord::AssetKind, TransactionRecord::AppKind,
                     TransactionRecord::CandyKind, TransactionRecord::LockedKind}) {
        getRecordTable(kind)->sortRecords();
    }
    if (!listAssetDisplay.isEmpty()) {
        // Emitted as the updater's own signal, so its listeners handle the initial load and later
        // batches in the same way.
        Q_EMIT updateTransaction_->updateAssetDisplayInfo(listAssetDisplay);
        updateTransaction_->buildOverviewBalances(listAssetDisplay);
    }
    if (!issuedAssets.empty()) {
        updateTransaction_->buildAssetPageList(issuedAssets);
        updateTransaction_->buildCandyPageList(issuedAssets);
    }
    Q_EMIT loadWalletFinish();
}

void WalletModel::updateAllTransaction_slot(const QMap<uint256, QList<TransactionRecord>>& mapDecTransaction,
                                            const QMap<uint256, NewTxData>& mapTransactionStatus)
{
    if (detached) return;
    // A second entry for the same hash replaces the first, so a transaction that changes
    // repeatedly within the interval is applied once.
    for (auto it = mapDecTransaction.cbegin(); it != mapDecTransaction.cend(); ++it) pendingRecords.insert(it.key(), it.value());
    for (auto it = mapTransactionStatus.cbegin(); it != mapTransactionStatus.cend(); ++it) pendingStatus.insert(it.key(), it.value());
    // Batches within the interval are applied together.
    if (!pollTimer->isActive()) pollTimer->start(TABLE_REFRESH_MS);
}

// Applies the collected changes to the five tables and then tells the view which pages to refresh.
// It works on the window thread with rows already decomposed.
void WalletModel::refreshTransaction_slot()
{
    if (detached) return;
    qDebug().noquote() << "WalletModel::refreshTransaction_slot, ---start---, txCount: " + QString::number(pendingRecords.size());
    // In the order the pages are refreshed: history, assets, applications, candy, locked outputs.
    const std::array<int, 5> order{TransactionRecord::HistoryKind, TransactionRecord::AssetKind, TransactionRecord::AppKind,
                                   TransactionRecord::CandyKind, TransactionRecord::LockedKind};
    std::array<bool, 5> changed{};
    // The loop goes over the notices, not the rows: a transaction that left the wallet has a
    // notice but no rows, and would otherwise stay in the tables.
    for (auto notice = pendingStatus.cbegin(); notice != pendingStatus.cend(); ++notice) {
        const uint256& hash = notice.key();
        std::array<QList<TransactionRecord>, 5> byKind;
        for (const TransactionRecord& rec : pendingRecords.value(hash)) {
            for (int kind : rec.tableKinds) {
                if (kind >= 0 && kind < 5) byKind[kind].append(rec);
            }
        }
        // Set for each notice before its rows go in, because listeners of the row changes ask the
        // updater whether these rows come from a held-back notice.
        updateTransaction_->setApplyingQueued(notice.value().processingQueued);
        for (int kind : order) {
            TransactionTableModel* table = getRecordTable(kind);
            // Stays false when the table neither inserted nor overwrote a row, and then the page
            // is not refreshed.
            bool updated = false;
            if (!byKind[kind].isEmpty()) {
                table->updateTransactionRows(hash, byKind[kind], notice.value().status, notice.value().showTransaction,
                                             updated);
                if (updated) changed[kind] = true;
            } else if (table->holdsTransaction(hash)) {
                // Gone from the wallet, or no longer of this kind: the table announces the removal itself.
                table->updateTransactionRows(hash, {}, CT_DELETED, false, updated);
            }
        }
    }
    // Reset after the last notice, so rows of other origin are not taken for held-back ones.
    updateTransaction_->setApplyingQueued(false);
    pendingRecords.clear();
    pendingStatus.clear();
    if (walletView) {
        if (changed[TransactionRecord::HistoryKind]) walletView->refreshHistoryPage();
        if (changed[TransactionRecord::AssetKind]) walletView->refreshAssetsPage();
        if (changed[TransactionRecord::AppKind]) walletView->refreshApplicationsPage();
        if (changed[TransactionRecord::CandyKind]) walletView->refreshCandyPage();
        if (changed[TransactionRecord::LockedKind]) walletView->refreshLockedHistoryPage();
    }
    // The timer is used as a one-shot; the next batch starts it again.
    pollTimer->stop();
    qDebug().noquote() << "WalletModel::refreshTransaction_slot, ---end---, bTxRefresh: " +
                              QString::number(changed[TransactionRecord::HistoryKind]) +
                              ", bAssetRefresh: " + QString::number(changed[TransactionRecord::AssetKind]) +
                              ", bAppRefresh: " + QString::number(changed[TransactionRecord::AppKind]) +
                              ", bCandyRefresh: " + QString::number(changed[TransactionRecord::CandyKind]) +
                              ", bLockRefresh: " + QString::number(changed[TransactionRecord::LockedKind]);
}

// ---- Balance tracking ----------------------------------------------------------------------

void WalletModel::ThreadUpdateBalanceChanged()
{
    LogPrintCategory(nullptr, "guidebug_message:ThreadUpdateBalanceChanged is start\n");
    // Leaving through an interruption is an exception, not a return. The destructor clears the
    // flag on that path too, so a later startBalanceThread can create the thread anew.
    struct Stopped {
        ~Stopped()
        {
            std::lock_guard<std::mutex> lock(g_balanceMutex);
            g_balanceThreadRunning = false;
        }
    } stopped;
    while (true) {
        boost::this_thread::interruption_point();
        {
            std::lock_guard<std::mutex> lock(g_balanceMutex);
            // The model is looked up afresh on each round under the mutex, so it may be exchanged
            // or removed between rounds. The sleep below is outside the lock, and a detaching
            // model waits for one poll at most.
            if (g_balanceModel) g_balanceModel->pollBalanceChangedLocked(true);
        }
        boost::this_thread::sleep_for(boost::chrono::milliseconds(BALANCE_POLL_MS));
    }
}

// Makes this model the polled one and starts the updater. Without a node thread group no poll
// thread is created, but the model is registered all the same.
void WalletModel::startBalanceThread()
{
    {
        std::lock_guard<std::mutex> lock(g_balanceMutex);
        g_balanceModel = this;
        if (!g_balanceThreadRunning && g_nodeThreadGroup) {
            // Set before the thread exists and under the mutex, so two calls cannot both create
            // one.
            g_balanceThreadRunning = true;
            g_nodeThreadGroup->create_thread(
                [] { RunNamedThread("updateBalanceChangedThread", &WalletModel::ThreadUpdateBalanceChanged); });
        }
    }
    updateTransaction_->startUpdater();
}

// For callers that do not hold g_balanceMutex. The mutex is not recursive, so the poll thread,
// which already holds it, has to call the Locked variant.
void WalletModel::pollBalanceChanged(bool allowIncremental)
{
    std::lock_guard<std::mutex> lock(g_balanceMutex);
    pollBalanceChangedLocked(allowIncremental);
}

// Decides whether the balances need summing and how thoroughly. The caller holds g_balanceMutex.
// The chain height is followed in either case, except when the wallet's locks are busy.
void WalletModel::pollBalanceChangedLocked(bool allowIncremental)
{
    const auto unchanged = [this] {
        return g_quelmixSettings.nQuelmixRounds == cachedQuelmixRounds && g_nCompletedTxLocks == cachedTxLocks;
    };
    // The usual quiet round: no transaction notice, the same mixing rounds and the same lock
    // count, so the wallet's locks are not even tried.
    if (!fForceCheckBalanceChanged && unchanged()) {
        pollChainHeight();
        return;
    }
    // A rescan holds these for long: the poll tries again in a second rather than wait.
    if (!TryWalletLocks(*wallet)) return;
    bool check = true;
    bool incremental = false;
    // A forced check is a full one and starts the count again. Otherwise, from a counter of 1,
    // four checks in a row may be incremental (1 to 2, 2 to 3, 3 to 4, 4 to 5); at 5 the remainder
    // is 0, so the next check is full and the counter returns to 1. The regular full check
    // corrects whatever the partial sums could not see.
    if (fForceCheckBalanceChanged) {
        balanceCheckCounter = 1;
    } else if (unchanged()) {
        check = false;
    } else if (balanceCheckCounter % 5 != 0) {
        balanceCheckCounter++;
        incremental = allowIncremental;
    } else {
        balanceCheckCounter = 1;
    }
    if (check) {
        cachedQuelmixRounds = g_quelmixSettings.nQuelmixRounds;
        // Cleared before the sums are taken, so a notice arriving meanwhile forces another check
        // and is not lost.
        fForceCheckBalanceChanged = false;
        checkBalanceChanged(incremental);
    }
    // Pairs with TryWalletLocks above. checkBalanceChanged returns early in several cases, so the
    // release belongs here and not in it.
    ReleaseWalletLocks(*wallet);
    pollChainHeight();
}

// Computes the nine balances and announces them if something changed. An incremental check asks
// for sums over the newly seen transactions and adds them to the cached values; a full one
// replaces the cached values. The caller holds the wallet's locks.
void WalletModel::checkBalanceChanged(bool incremental)
{
    std::map<uint256, CWalletTx>().swap(wallet->balanceNewTx);
    for (const auto& entry : wallet->WalletTxMap()) {
        // The emplace into balanceSeenTx succeeds the first time a hash turns up, so balanceNewTx
        // ends up with the transactions that appeared since the last check. Full checks mark them
        // as seen too, so a later partial sum does not count them twice.
        if (wallet->balanceSeenTx.emplace(entry.first, 1).second) wallet->balanceNewTx.emplace(entry.first, entry.second);
    }
    if (incremental) {
        // Returns without storing the lock count. If that count caused the check, the following
        // polls still find it changed and go on until the full check comes round.
        if (wallet->balanceNewTx.empty()) {
            incrementalChecks++;
            return;
        }
        // A sum over the new transactions cannot see the old outputs one of them spends.
        for (const auto& entry : wallet->balanceNewTx) {
            // Say 10 coins are cached and a new transaction spends them, pays 4 away and returns 6
            // as change. Adding the 6 would give 16, where the full sum gives 6.
            if (wallet->IsFromMe(entry.second.tx)) {
                incremental = false;
                balanceCheckCounter = 1;
                break;
            }
        }
    }
    (incremental ? incrementalChecks : fullChecks)++;
    const bool fullScan = !incremental;
    const CAmount locked = wallet->GetLockedBalance(false, nullptr, nullptr, fullScan);
    const CAmount watchLocked = wallet->GetWatchOnlyLockedBalance(false, nullptr, nullptr, fullScan);
    // An expired lock changes the locked sum: the cached credits must count the output as available.
    if (fullScan ? (locked != cachedLockedBalance || watchLocked != cachedWatchLockedBalance)
                 : (locked != 0 || watchLocked != 0)) {
        wallet->MarkAllDirty();
    }
    // Read after the possible MarkAllDirty, since credits cached before a lock ran out would still
    // leave its output out of this sum.
    const CAmount available = wallet->GetAvailableBalance(false, nullptr, nullptr, fullScan);
    const CAmount pending = wallet->GetPendingBalance(false, nullptr, nullptr, fullScan);
    const CAmount immature = wallet->GetImmatureTotal(false, nullptr, nullptr, fullScan);
    // The mixed balance and the next three watch-only figures are totals in either mode. Below
    // they replace the cached values, while the other five are added in an incremental check.
    const CAmount mixed = wallet->GetMixedBalance(true);
    const bool watch = fHaveWatchOnly;
    const CAmount watchAvailable = watch ? wallet->GetWatchOnlyBalance() : 0;
    const CAmount watchPending = watch ? wallet->GetWatchOnlyPendingBalance() : 0;
    const CAmount watchImmature = watch ? wallet->GetWatchOnlyImmatureTotal() : 0;
    // Read once, so the value compared is the one stored, even if the global counter moves on
    // meanwhile.
    const int txLocks = g_nCompletedTxLocks;

    // The positions are shared by both branches, the list of cached values, storeBalances and the
    // balanceChanged signal; a change of order has to be made in all of them.
    std::array<CAmount, 9> balances;
    if (fullScan) {
        balances = {available, pending, immature, locked, mixed, watchAvailable, watchPending, watchImmature, watchLocked};
        const std::array<CAmount, 9> cached{cachedBalance, cachedUnconfirmedBalance, cachedImmatureBalance,
                                            cachedLockedBalance, cachedAnonymizedBalance, cachedWatchOnlyBalance,
                                            cachedWatchUnconfBalance, cachedWatchImmatureBalance, cachedWatchLockedBalance};
        if (balances == cached && txLocks == cachedTxLocks) return;
    } else {
        // In a partial check the sums are differences, so unchanged means 0 for them but equal to
        // the cache for the totals.
        if (available == 0 && pending == 0 && immature == 0 && locked == 0 && watchLocked == 0 &&
            mixed == cachedAnonymizedBalance && watchAvailable == cachedWatchOnlyBalance &&
            watchPending == cachedWatchUnconfBalance && watchImmature == cachedWatchImmatureBalance &&
            txLocks == cachedTxLocks) {
            return;
        }
        // With 500 cached as available and 20 found in the new transactions, 520 is stored and
        // announced.
        balances = {cachedBalance + available, cachedUnconfirmedBalance + pending, cachedImmatureBalance + immature,
                    cachedLockedBalance + locked, mixed, watchAvailable, watchPending, watchImmature,
                    cachedWatchLockedBalance + watchLocked};
    }
    cachedTxLocks = txLocks;
    // Stored before the signal goes out, so a directly connected listener that reads the cache
    // finds the new values.
    storeBalances(balances);
    Q_EMIT balanceChanged(balances[0], balances[1], balances[2], balances[3], balances[4], balances[5], balances[6],
                          balances[7], balances[8]);
}

void WalletModel::storeBalances(const std::array<CAmount, 9>& balances)
{
    cachedBalance = balances[0];
    cachedUnconfirmedBalance = balances[1];
    cachedImmatureBalance = balances[2];
    cachedLockedBalance = balances[3];
    cachedAnonymizedBalance = balances[4];
    cachedWatchOnlyBalance = balances[5];
    cachedWatchUnconfBalance = balances[6];
    cachedWatchImmatureBalance = balances[7];
    cachedWatchLockedBalance = balances[8];
}

void WalletModel::pollChainHeight()
{
    // The exchange records the new height and returns the old one in a single step, so a height is
    // reported once. Several blocks between two polls lead to one refresh.
    const int height = g_nChainHeight;
    if (cachedNumBlocks.exchange(height) == height) return;
    // The view and the tables are the window thread's. Called by name: a posted lambda's captures
    // would reach that thread ordered only by Qt's queue, which the thread sanitizer cannot see.
    QMetaObject::invokeMethod(this, "refreshShownPage", Qt::QueuedConnection);
}

void WalletModel::refreshShownPage()
{
    if (detached) return;
    // Just the table on screen is refreshed. Without a view the page is OtherPage.
    const int page = walletView ? walletView->currentPageKind() : WalletPageView::OtherPage;
    // Pages 1 to 5 show the tables of kinds 0 to 4.
    if (TransactionTableModel* table = getRecordTable(page - 1)) table->refreshConfirmations();
}

CAmount WalletModel::getBalance(const CCoinControl* coinControl, bool fAsset, const uint256* assetId,
                                const CBase58Address* address, bool fullScan) const
{
    // With coin control the result is the sum of the spendable outputs collected under it. The
    // asset, address and fullScan arguments play no part on this path.
    if (coinControl) {
        std::vector<COutput> coins;
        wallet->CollectAvailableCoins(coins, true, coinControl);
        CAmount sum = 0;
        for (const COutput& out : coins) {
            if (out.fSpendable) sum += out.tx->tx.vout[out.i].nValue;
        }
        return sum;
    }
    return wallet->GetAvailableBalance(fAsset, assetId, address, fullScan);
}

CAmount WalletModel::getPendingBalance(bool fAsset, const uint256* assetId, const CBase58Address* address,
                                       bool fullScan) const
{
    return wallet->GetPendingBalance(fAsset, assetId, address, fullScan);
}

CAmount WalletModel::getImmatureTotal(bool fAsset, const uint256* assetId, const CBase58Address* address,
                                      bool fullScan) const
{
    return wallet->GetImmatureTotal(fAsset, assetId, address, fullScan);
}

CAmount WalletModel::getLockedBalance(bool fAsset, const uint256* assetId, const CBase58Address* address,
                                      bool fullScan) const
{
    return wallet->GetLockedBalance(fAsset, assetId, address, fullScan);
}

CAmount WalletModel::getMixedBalance(bool fTakeLocks) const { return wallet->GetMixedBalance(fTakeLocks); }

CAmount WalletModel::getWatchOnlyAvailable(bool fAsset, const uint256* assetId, const CBase58Address* address,
                                           bool fullScan) const
{
    return wallet->GetWatchOnlyBalance(fAsset, assetId, address, fullScan);
}

CAmount WalletModel::getWatchOnlyPending(bool fAsset, const uint256* assetId, const CBase58Address* address,
                                         bool fullScan) const
{
    return wallet->GetWatchOnlyPendingBalance(fAsset, assetId, address, fullScan);
}

CAmount WalletModel::getWatchOnlyImmature(bool fAsset, const uint256* assetId, const CBase58Address* address,
                                          bool fullScan) const
{
    return wallet->GetWatchOnlyImmatureTotal(fAsset, assetId, address, fullScan);
}

CAmount WalletModel::getWatchOnlyLocked(bool fAsset, const uint256* assetId, const CBase58Address* address,
                                        bool fullScan) const
{
    return wallet->GetWatchOnlyLockedBalance(fAsset, assetId, address, fullScan);
}

WalletModel::EncryptionStatus WalletModel::getEncryptionStatus() const
{
    if (!wallet->IsEncrypted()) return Unencrypted;
    // The order of the two questions matters: IsLocked(true) tells whether the wallet is closed
    // even for mixing. If it is not, but IsLocked(false) still says locked, it is open for mixing
    // and nothing more.
    if (wallet->IsLocked(true)) return Locked;
    if (wallet->IsLocked(false)) return UnlockedForMixingOnly;
    return Unlocked;
}

void WalletModel::updateStatus()
{
    if (detached) return;
    const EncryptionStatus status = getEncryptionStatus();
    // Recorded, so a notice that changed nothing is not announced again.
    if (status == cachedEncryptionStatus) return;
    cachedEncryptionStatus = status;
    Q_EMIT encryptionStatusChanged(status);
}

// Just raises a flag; the next poll does the work. A burst of notices within one second therefore
// costs one full check, not one for each transaction.
void WalletModel::updateTransaction() { fForceCheckBalanceChanged = true; }

void WalletModel::updateAddressBook(const QString& address, const QString& label, bool isMine, const QString& purpose,
                                    int status)
{
    if (detached) return;
    if (addressTableModel) addressTableModel->updateEntry(address, label, isMine, purpose, status);
}

void WalletModel::updateWatchOnlyFlag(bool fHaveWatchonly)
{
    fHaveWatchOnly = fHaveWatchonly;
    Q_EMIT notifyWatchonlyChanged(fHaveWatchonly);
}

// Encrypting is the one direction supported: with encrypted false the wallet is not touched and
// the result is false, with an empty reason.
bool WalletModel::setWalletEncrypted(bool encrypted, const SecureString& passphrase, QString* why)
{
    std::string strWhy;
    const bool ok = encrypted && wallet->EncryptWallet(passphrase, &strWhy);
    if (why) *why = QString::fromStdString(strWhy);
    return ok;
}

// The passphrase is not used when locking, so UnlockGuard can pass an empty one.
bool WalletModel::setLockState(bool lock, const SecureString& passphrase, bool fMixing)
{
    if (lock) return wallet->Lock(fMixing);
    return wallet->UnlockWithPassphrase(passphrase, fMixing);
}

bool WalletModel::changePassphrase(const SecureString& oldPass, const SecureString& newPass, QString* why)
{
    // Held over both steps, so no other thread can unlock the wallet between the locking and the
    // change. The mutex is recursive, which lets the calls below take it again.
    LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
    wallet->Lock(false);
    std::string strWhy;
    const bool ok = wallet->ChangeWalletPassphrase(oldPass, newPass, &strWhy);
    if (why) *why = QString::fromStdString(strWhy);
    return ok;
}

bool WalletModel::copyWalletFile(const QString& filename, QString* why)
{
    // The node would name a missing folder in its own words: said here in the user's language.
    const QString missing = GUIUtil::missingFolderText(filename);
    if (!missing.isEmpty()) {
        if (why) *why = missing;
        return false;
    }
    std::string strWhy;
    const bool ok = BackupWalletFile(*wallet, filename.toLocal8Bit().toStdString(), DEFAULT_BACKUP_WAIT, &strWhy);
    // The path went out in the local 8-bit encoding, and the reason may repeat it, so it is read
    // back in the same encoding.
    if (why) *why = QString::fromLocal8Bit(strWhy.c_str());
    return ok;
}

// Asks for the passphrase where the request needs it and returns a guard that puts the former
// state back. The status is read again right after the signal, so whoever handles requireUnlock
// has to be finished when the emit returns; a queued connection would be too late.
WalletModel::UnlockGuard WalletModel::acquireUnlock(bool fForMixingOnly)
{
    const EncryptionStatus old = getEncryptionStatus();
    const bool wasLocked = old == Locked;
    const bool wasMixingOnly = old == UnlockedForMixingOnly;
    // A wallet open for mixing alone is not locked, but a full request must still ask.
    const bool fullRequested = !fForMixingOnly && wasMixingOnly;
    if (wasLocked || fullRequested) Q_EMIT requireUnlock(fForMixingOnly);

    const EncryptionStatus now = getEncryptionStatus();
    const bool mixingFailed = fForMixingOnly && now != UnlockedForMixingOnly;
    const bool fullFailed = fullRequested && now != Unlocked;
    const bool valid = !(now == Locked || mixingFailed || fullFailed);
    // Locked before, then opened for full use: keepUnlocked is false and the guard locks again.
    // Locked before, then opened for mixing as asked: it stays open, since mixing goes on after
    // the call. Open for mixing before, then fully opened: relock is false, but wasMixingOnly
    // makes the guard return to the mixing state.
    const bool keepUnlocked = !wasLocked || (fForMixingOnly && !mixingFailed);
    return UnlockGuard(this, valid, !keepUnlocked, wasMixingOnly);
}

WalletModel::UnlockGuard::UnlockGuard(WalletModel* walletIn, bool validIn, bool relockIn, bool wasMixingOnlyIn)
    : wallet(walletIn), valid(validIn), relock(relockIn), wasMixingOnly(wasMixingOnlyIn)
{
}

WalletModel::UnlockGuard::UnlockGuard(UnlockGuard&& other) noexcept
    : wallet(other.wallet), valid(other.valid), relock(other.relock), wasMixingOnly(other.wasMixingOnly)
{
    // The moved-from guard must do nothing when it is destroyed. Otherwise the wallet would be
    // locked as soon as the temporary goes, while the new guard's owner still needs it.
    other.relock = false;
    other.wasMixingOnly = false;
}

WalletModel::UnlockGuard::~UnlockGuard()
{
    // wasMixingOnly is passed as the mixing flag: true takes the wallet back to open for mixing,
    // false locks it fully. An invalid guard leaves the state as it is.
    if (valid && (relock || wasMixingOnly)) wallet->setLockState(true, SecureString(), wasMixingOnly);
}

bool WalletModel::runFullyUnlocked(const std::function<void()>& use)
{
    // The guard lives until this function returns, so the former state comes back after use() has
    // finished, even if it throws.
    UnlockGuard guard(acquireUnlock(false));
    if (!guard.isValid()) return false;
    use();
    return true;
}

bool WalletModel::getPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const
{
    return wallet->LookupPubKey(address, vchPubKeyOut);
}

bool WalletModel::havePrivKey(const CKeyID& address) const { return wallet->HaveKey(address); }

bool WalletModel::hdEnabled() const { return wallet->HasHDChain(); }

bool WalletModel::validateAddress(const QString& address) const
{
    return CBase58Address(address.toStdString()).IsValid();
}

// Outpoints the wallet does not know and transactions with a negative depth are left out, so the
// result can be shorter than the request and must not be matched to it by position.
void WalletModel::getOutputs(const std::vector<COutPoint>& outpoints, std::vector<COutput>& outputs) const
{
    WalletLocks locks(*wallet);
    for (const COutPoint& outpoint : outpoints) {
        const CWalletTx* wtx = wallet->LookupWalletTx(outpoint.hash);
        if (!wtx) continue;
        const int depth = wtx->ChainDepth(true);
        if (depth < 0) continue;
        outputs.emplace_back(wtx, int(outpoint.n), depth, true, true);
    }
}

// Groups the spendable coins under the address the money first came in on. Change is shown with
// the payment it stems from, not under a change address the user has not seen.
void WalletModel::listCoins(std::map<QString, std::vector<COutput>>& mapCoins) const
{
    std::vector<COutput> coins;
    wallet->CollectAvailableCoins(coins, true, nullptr, false, ALL_COINS, false, true);

    WalletLocks locks(*wallet);
    std::vector<COutPoint> frozen;
    // Frozen outputs are added from the wallet's own list, so the user can see them and free them
    // again. This list holds bare outpoints, hence the checks of transaction, depth, index and
    // ownership.
    wallet->ListFrozenCoins(frozen);
    for (const COutPoint& outpoint : frozen) {
        const CWalletTx* wtx = wallet->LookupWalletTx(outpoint.hash);
        if (!wtx) continue;
        const int depth = wtx->ChainDepth(true);
        if (depth < 0 || outpoint.n >= wtx->tx.vout.size()) continue;
        if (wallet->IsMineOutput(wtx->tx.vout[outpoint.n]) != OWNERSHIP_SPENDABLE) continue;
        coins.emplace_back(wtx, int(outpoint.n), depth, true, true);
    }

    for (const COutput& out : coins) {
        COutput origin = out;
        // Follows the first input back while the output is the wallet's own change. Coins received
        // on X, spent with change c1, then spent again with change c2: c2 leads to c1 and c1 to X,
        // so c2 is listed under X. The walk ends at an output that is not change, at a foreign or
        // absent first input, or when the previous transaction is not in the wallet.
        while (wallet->IsChangeOutput(origin.tx->tx.vout[origin.i]) && !origin.tx->tx.vin.empty() &&
               wallet->IsMineInput(origin.tx->tx.vin[0])) {
            const COutPoint& prev = origin.tx->tx.vin[0].prevout;
            const CWalletTx* prevTx = wallet->LookupWalletTx(prev.hash);
            if (!prevTx) break;
            origin = COutput(prevTx, int(prev.n), 0, true, true);
        }
        CTxDestination dest;
        if (!out.fSpendable || !ExtractScriptDestination(origin.tx->tx.vout[origin.i].scriptPubKey, dest)) continue;
        // The origin supplies the group's name; the coin listed is the one found at the start.
        mapCoins[QString::fromStdString(CBase58Address(dest).ToString())].push_back(out);
    }
}

// Turns the outputs into plain rows while the locks are held, so the caller gets values and does
// not depend on the wallet's transactions afterwards.
void WalletModel::coinsByAddress(std::map<QString, std::vector<CoinRow>>& groups) const
{
    std::map<QString, std::vector<COutput>> coins;
    listCoins(coins);
    WalletLocks locks(*wallet);
    for (const auto& [group, outputs] : coins) {
        std::vector<CoinRow>& rows = groups[group];
        rows.reserve(outputs.size());
        for (const COutput& out : outputs) rows.push_back(coinRow(*wallet, out));
    }
}

// The address in the row is that of the output itself. For change it can differ from the address
// of the group listCoins puts the coin under.
WalletModel::CoinRow WalletModel::coinRow(const CWallet& wallet, const COutput& out)
{
    const CTxOut& txout = out.tx->tx.vout[out.i];
    CoinRow row;
    row.txid = out.tx->tx.GetHash();
    row.n = static_cast<unsigned int>(out.i);
    CTxDestination dest;
    if (ExtractScriptDestination(txout.scriptPubKey, dest))
        row.address = QString::fromStdString(CBase58Address(dest).ToString());
    row.value = txout.nValue;
    row.depth = out.nDepth;
    row.time = out.tx->GetDisplayTime();
    row.rounds = wallet.GetOutpointQuelmixRounds(COutPoint(row.txid, row.n));
    row.frozen = wallet.IsFrozenCoin(row.txid, row.n);
    // Capped before the narrowing: a height beyond the 32-bit range becomes the largest value
    // instead of wrapping to a negative one.
    const int32_t height = static_cast<int32_t>(std::min<int64_t>(out.tx->nHeight, std::numeric_limits<int32_t>::max()));
    row.timeLocked = IsTxOutLocked(height, txout, out.tx->tx.nVersion);
    return row;
}

// Describes the chosen outputs for the window. Unknown transactions, indexes out of range and
// negative depths are left out, but a spent output is kept and marked, so the caller can tell the
// user.
void WalletModel::selectedOutputs(const std::vector<COutPoint>& outpoints, std::vector<SelectedOutput>& outputs) const
{
    WalletLocks locks(*wallet);
    for (const COutPoint& outpoint : outpoints) {
        const CWalletTx* wtx = wallet->LookupWalletTx(outpoint.hash);
        if (!wtx || outpoint.n >= wtx->tx.vout.size()) continue;
        const int depth = wtx->ChainDepth(true);
        if (depth < 0) continue;
        const CTxOut& txout = wtx->tx.vout[outpoint.n];
        SelectedOutput out;
        out.txid = outpoint.hash;
        out.n = outpoint.n;
        out.value = txout.nValue;
        out.depth = depth;
        out.spent = wallet->IsOutputSpent(outpoint.hash, outpoint.n);
        CTxDestination dest;
        CPubKey pubkey;
        // Settled just for outputs paid to a key hash whose public key the wallet knows; for
        // others uncompressedKey keeps its default.
        if (ExtractScriptDestination(txout.scriptPubKey, dest) && std::holds_alternative<CKeyID>(dest) &&
            wallet->LookupPubKey(std::get<CKeyID>(dest), pubkey))
            out.uncompressedKey = !pubkey.IsCompressed();
        outputs.push_back(out);
    }
}

bool WalletModel::isSpent(const COutPoint& outpoint) const
{
    WalletLocks locks(*wallet);
    return wallet->IsOutputSpent(outpoint.hash, outpoint.n);
}

bool WalletModel::isLockedCoin(const uint256& hash, unsigned int n) const
{
    WalletLocks locks(*wallet);
    return wallet->IsFrozenCoin(hash, n);
}

void WalletModel::lockCoin(const COutPoint& output)
{
    WalletLocks locks(*wallet);
    wallet->FreezeCoin(output);
}

void WalletModel::unlockCoin(const COutPoint& output)
{
    WalletLocks locks(*wallet);
    wallet->UnfreezeCoin(output);
}

void WalletModel::listLockedCoins(std::vector<COutPoint>& outputs) const
{
    WalletLocks locks(*wallet);
    wallet->ListFrozenCoins(outputs);
}

bool WalletModel::abandonWalletTransaction(const uint256& hash) const
{
    WalletLocks locks(*wallet);
    return wallet->AbandonWalletTransaction(hash);
}

// A transaction can be given up when the wallet holds it, it is not abandoned yet, it is neither
// mined nor instant-locked, and it has left the memory pool. While it is in the pool it can still
// be mined.
bool WalletModel::canAbandonTransaction(const uint256& hash) const
{
    WalletLocks locks(*wallet);
    const CWalletTx* wtx = wallet->LookupWalletTx(hash);
    if (!wtx || wtx->IsAbandoned()) return false;
    // An instant-locked transaction counts deeper than 0 here: it is as good as mined.
    if (wtx->ChainDepth(true) > 0) return false;
    return !wtx->InMempool();
}

// Stores a payment request with the address it belongs to. Id 7 gets the key "rr7"; an empty value
// erases that entry. An address that does not decode is refused before the wallet is touched.
bool WalletModel::writeReceiveRequest(const std::string& address, int64_t id, const std::string& value)
{
    const CTxDestination dest = CBase58Address(address).GetDestination();
    if (!IsValidDestination(dest)) return false;
    const std::string key = "rr" + std::to_string(id);
    LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
    if (value.empty()) return wallet->EraseDestinationData(dest, key);
    return wallet->StoreDestinationData(dest, key, value);
}

void WalletModel::readReceiveRequests(std::vector<std::string>& requests) const
{
    LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
    for (const auto& entry : wallet->AddressBook()) {
        for (const auto& item : entry.second.destdata) {
            // At least one character must follow the prefix, so a bare "rr" is skipped. Just the
            // stored values are returned: which address and id a request belongs to has to be in
            // the value itself.
            if (item.first.size() > 2 && item.first.compare(0, 2, "rr") == 0) requests.push_back(item.second);
        }
    }
}

// The wallet calls these on whichever node thread changed it: they only post to the window thread.
void WalletModel::subscribeToCoreSignals()
{
    // The handlers hold a bare pointer to this model, so unsubscribeFromCoreSignals has to run
    // before it is destroyed.
    walletConnections.push_back(wallet->StoreStatusChanged.connect([this](CCryptoKeyStore*) {
        qDebug() << "NotifyKeyStoreStatusChanged";
        QMetaObject::invokeMethod(this, "updateStatus", Qt::QueuedConnection);
    }));
    walletConnections.push_back(wallet->NotifyAddressBookChanged.connect(
        [this](CWallet*, const CTxDestination& dest, const std::string& label, bool isMine, const std::string& purpose,
               ChangeType status) {
            // The destination and the strings are turned into QString before posting. The queued
            // call runs after this handler has returned, when the wallet's references may be gone,
            // and Qt can carry these types without registration.
            const QString address = QString::fromStdString(CBase58Address(dest).ToString());
            const QString qLabel = QString::fromStdString(label);
            const QString qPurpose = QString::fromStdString(purpose);
            qDebug().noquote() << "NotifyAddressBookChanged: " + address + " " + qLabel +
                                      " isMine=" + QString::number(isMine) + " purpose=" + qPurpose +
                                      " status=" + QString::number(status);
            QMetaObject::invokeMethod(this, "updateAddressBook", Qt::QueuedConnection, Q_ARG(QString, address),
                                      Q_ARG(QString, qLabel), Q_ARG(bool, isMine), Q_ARG(QString, qPurpose),
                                      Q_ARG(int, status));
        }));
    // This subscription serves the balances. The updater has its own for the same signal, which
    // brings the rows.
    walletConnections.push_back(wallet->NotifyTransactionChanged.connect([this](CWallet*, const uint256&, ChangeType) {
        QMetaObject::invokeMethod(this, "updateTransaction", Qt::QueuedConnection);
    }));
    walletConnections.push_back(wallet->ShowProgress.connect([this](const std::string& title, int nProgress) {
        QMetaObject::invokeMethod(this, "showProgress", Qt::QueuedConnection,
                                  Q_ARG(QString, QString::fromStdString(title)), Q_ARG(int, nProgress));
    }));
    walletConnections.push_back(wallet->NotifyWatchonlyChanged.connect([this](bool fHaveWatchonly) {
        QMetaObject::invokeMethod(this, "updateWatchOnlyFlag", Qt::QueuedConnection, Q_ARG(bool, fHaveWatchonly));
    }));
}

void WalletModel::unsubscribeFromCoreSignals()
{
    for (boost::signals2::connection& connection : walletConnections) connection.disconnect();
    walletConnections.clear();
}

// The outcome goes out as a signal, so the worker can live on another thread and the window stays
// responsive during the key derivation.
void EncryptWorker::doEncrypt()
{
    QString why;
    const bool ok = walletModel->setWalletEncrypted(true, passphrase, &why);
    Q_EMIT resultReady(ok, why);
}

// In whole coins; comparisons with amounts multiply it by ZELLS_PER_COIN first.
CAmount WalletModel::zaplockValueLimit() { return g_sporkManager.GetSporkValue(SPORK_5_ZAPLOCK_MAX_VALUE); }

unsigned int WalletModel::sendStatusStyle(int status)
{
    // Relies on the order of the enumerators: a status added between InvalidAmount and
    // DuplicateAddress becomes a warning, one added elsewhere an error.
    const bool warning = (status >= InvalidAmount && status <= DuplicateAddress) || status == AbsurdFee;
    return warning ? ClientNotifier::MSG_WARNING : ClientNotifier::MSG_ERROR;
}

namespace {

// Counted in bytes of UTF-8, not in characters: a text of two-byte letters reaches the limit at
// 250 letters.
constexpr size_t MAX_TRANSFER_REMARKS_BYTES = 500;
constexpr unsigned int MANY_INPUTS = 100;

QString ZaplockLimitText(CAmount limitCoins)
{
    // The network's unit, as every amount of the window names it.
    return WalletModel::tr("Zaplock doesn't support sending high values of transaction inputs yet. Values of "
                           "transaction inputs are currently limited to %1.")
        .arg(QString("%1 %2").arg(limitCoins).arg(PelorinUnits::name(PelorinUnits::VESK)));
}

} // namespace

// Checks the recipients, builds the transaction and translates a refusal into a status; nothing is
// committed here. Failures in the recipient checks come back as a status for the caller to word,
// while a failed build is also explained through the message signal. A dry run emits no message.
// An empty recipient list gives OK with nothing built.
WalletModel::SendCoinsStatus WalletModel::prepareTransaction(PreparedTransaction& transaction,
                                                             const CCoinControl* coinControl, bool fAsset,
                                                             const QString& assetName, bool dryRun)
{
    const QList<SendCoinsRecipient> recipients = transaction.recipients();
    if (recipients.isEmpty()) return OK;
    // Nothing is signed in a dry run.
    const bool walletLocked =
        !dryRun && (getEncryptionStatus() == Locked || getEncryptionStatus() == UnlockedForMixingOnly);
    if (walletLocked) return TransactionCreationFailed;

    CAmount total = 0;
    bool fSubtractFee = false;
    QSet<QString> addresses;
    int addressCount = 0;
    std::vector<CTxRecipient> vecSend;
    uint256 assetId;
    CAssetData assetData;
    CAmount assetBalance = 0;
    for (const SendCoinsRecipient& rcp : recipients) {
        if (rcp.fSubtractFeeFromAmount) fSubtractFee = true;
        if (fAsset) {
            const CBase58Address address(rcp.address.toStdString());
            if (!address.IsValid()) return InvalidReceiverAddress;
            // The name is resolved to the id before the amount is read, because the asset's record
            // supplies the decimals needed for parsing.
            if (!GetAssetIdByAssetName(assetName.trimmed().toStdString(), assetId, false)) return AssetIdLookupFailed;
            if (assetId.IsNull()) return InvalidAssetId;
            CAssetId_AssetInfo_IndexValue info;
            if (!GetAssetInfoByAssetId(assetId, info, false)) return AssetNotFound;
            assetData = info.assetData;
            int64_t amount = 0;
            // With 2 decimals "1.50" becomes 150 units; text that does not fit the asset's
            // decimals is refused.
            if (!ParseFixedPoint(rcp.assetAmount.trimmed().toStdString(), info.assetData.decimals, &amount))
                return InvalidAssetAmount;
            if (amount < 0 || amount > MAX_ASSET_AMOUNT) return AmountOutOfRange;
            // The casts let one comparison refuse both ends: a month of -1 turns into 4294967295
            // and is above the maximum.
            if (static_cast<unsigned int>(rcp.lockedMonth) > static_cast<unsigned int>(MAX_LOCK_MONTHS))
                return InvalidLockedMonth;
            const std::string remarks = rcp.remarks.toStdString();
            if (remarks.size() > MAX_TRANSFER_REMARKS_BYTES) return InvalidRemarks;
            if (walletLocked) return WalletLocked;
            if (wallet->GetBroadcastTransactions() && !g_connman) return PeerToPeerDisabled;
            // An asset transfer pays its fee in coins, so a wallet without coins is turned away
            // before anything is built.
            if (wallet->GetAvailableBalance() <= 0) return InsufficientCoinFunds;
            assetBalance = wallet->GetAvailableBalance(true, &assetId);
            if (assetBalance < amount) return InsufficientAssetFunds;
            // Each recipient carries its own amount and memo in its output's payload.
            CTxRecipient out(BuildScriptForDestination(address.GetDestination()), amount, false, rcp.lockedMonth, remarks);
            out.fAsset = true;
            vecSend.push_back(out);
            total += amount;
            // The running total is tested as well as the single amount. With a balance of 100 and
            // recipients of 60 and 50, each passes alone, but the second brings the total to 110.
            if (total > assetBalance) return AmountExceedsBalance;
            addresses.insert(rcp.address);
            ++addressCount;
            continue;
        }
        if (rcp.paymentRequest.IsInitialized()) {
            // A merchant's request is paid as it lists its outputs; its addresses are display text only.
            CAmount subtotal = 0;
            const payments::PaymentDetails& details = rcp.paymentRequest.paymentDetails();
            if (details.outputs_size() == 0) return InvalidAmount;
            for (int i = 0; i < details.outputs_size(); i++) {
                const payments::Output& out = details.outputs(i);
                if (out.amount() == 0) continue;
                // Each output and their sum: a request's amounts come from outside.
                if (out.amount() > static_cast<uint64_t>(MAX_MONEY - subtotal)) return AmountOutOfRange;
                // The amount was compared with what is left up to MAX_MONEY, not added first,
                // because the sum of two huge unsigned values could wrap round and look small.
                subtotal += out.amount();
                const CScript script(std::vector<unsigned char>(out.script().begin(), out.script().end()));
                vecSend.emplace_back(script, static_cast<CAmount>(out.amount()), rcp.fSubtractFeeFromAmount, 0,
                                     rcp.remarks.toStdString());
            }
            // Outputs of 0 were skipped above, so a request made up of nothing else ends here.
            if (subtotal <= 0) return InvalidAmount;
            total += subtotal;
            continue;
        }
        if (!validateAddress(rcp.address)) return InvalidAddress;
        if (rcp.amount <= 0) return InvalidAmount;
        addresses.insert(rcp.address);
        ++addressCount;
        const CBase58Address address(rcp.address.toStdString());
        vecSend.emplace_back(BuildScriptForDestination(address.GetDestination()), rcp.amount,
                             rcp.fSubtractFeeFromAmount, rcp.lockedMonth, rcp.remarks.toStdString());
        total += rcp.amount;
    }
    // The set keeps one copy of an address while the counter counts each recipient: three
    // recipients with one address used twice give 2 against 3. Payment requests enter neither.
    if (addresses.size() != addressCount) return DuplicateAddress;

    // The coin balance pays the fee in either kind of send; the asset total was checked above.
    const CAmount coinBalance = getBalance(coinControl);
    if (!fAsset && total > coinBalance) return AmountExceedsBalance;

    const SendCoinsRecipient& first = recipients.first();
    const CAmount zaplockLimit = zaplockValueLimit() * ZELLS_PER_COIN;
    // The first recipient decides on Zaplock for the whole transaction. This early test sees the
    // amount sent; the finished outputs are tested again below.
    if (!fAsset && first.fUseZaplock && total > zaplockLimit) {
        if (!dryRun) Q_EMIT message(tr("Send Coins"), ZaplockLimitText(zaplockValueLimit()), ClientNotifier::MSG_ERROR);
        return TransactionCreationFailed;
    }

    CAmount nFee = 0;
    int nChangePos = -1;
    size_t nPricedBytes = 0;
    std::string failReason;
    CForkTxChainLimit chainLimit;
    CCoinSendRefusal coinRefusal;
    bool created = false;
    {
        // Held from the reservation of the change key to the end of the build, so the wallet does
        // not change while coins are chosen.
        WalletLocks locks(*wallet);
        transaction.reserveChangeKey(wallet);
        if (fAsset) {
            CAssetTxBody body;
            body.common.assetId = assetId;
            // The body carries the sum; the single amounts travel with the entries of vecSend.
            body.common.amount = total;
            created = wallet->CreateAssetTransaction(CAppHeader(g_nAppPayloadVersion, AssetAppId(), TRANSFER_ASSET_CMD),
                                                     body, vecSend, nullptr, nullptr, transaction.walletTransaction(),
                                                     *transaction.changeKey(), nFee, nChangePos, failReason, nullptr, true,
                                                     ALL_COINS, &chainLimit);
        } else {
            created = wallet->CreateTransaction(vecSend, transaction.walletTransaction(), *transaction.changeKey(), nFee,
                                                nChangePos, failReason, coinControl, !dryRun, first.inputType,
                                                first.fUseZaplock, &nPricedBytes, &coinRefusal);
        }
    }
    // Stored even when the build failed.
    transaction.setFee(nFee);
    transaction.setBuilt(nChangePos, static_cast<uint32_t>(nPricedBytes));
    // A dry run ends before the messages and the fee limit; the caller reads the fee and the size
    // from the transaction.
    if (dryRun) return created ? OK : TransactionCreationFailed;
    // With the fee taken out of the amounts, recipients get less than was typed, so the figures
    // are read back from the built outputs. The change position is passed along so it is not taken
    // for a recipient.
    if (created && fSubtractFee) transaction.updateAmountsFromOutputs(nChangePos);

    if (created && !fAsset && first.fUseZaplock) {
        const CTransaction& tx = transaction.walletTransaction().tx;
        CAmount coinOut = 0;
        for (const CTxOut& out : tx.vout) coinOut += out.nValue;
        // The outputs include the change. With a limit of 1000 coins, sending 10 out of a single
        // input of 1500 passes the first test but fails here, as about 1490 come back as change.
        if (coinOut > zaplockLimit) {
            Q_EMIT message(tr("Send Coins"), ZaplockLimitText(zaplockValueLimit()), ClientNotifier::MSG_ERROR);
            return TransactionCreationFailed;
        }
        if (tx.vin.size() > MANY_INPUTS) {
            Q_EMIT message(tr("Send Coins"),
                           tr("Used way too many inputs (>%1) for this Zaplock transaction, fees could be huge.")
                               .arg(MANY_INPUTS),
                           ClientNotifier::MSG_WARNING);
        }
    }

    if (!created) {
        // Only the coin part can be short of the fee: asset units are never added to it.
        const CAmount coinNeeded = fAsset ? 0 : total;
        // With 100 coins, 99.9 to send and a fee of 0.2, the amount alone fits but 100.1 does not.
        // When the recipients pay the fee it is not added on top, so this cannot be the reason.
        if (!fSubtractFee && coinNeeded + nFee > coinBalance) return AmountWithFeeExceedsBalance;
        const int unit = optionsModel != nullptr ? optionsModel->displayUnit() : PelorinUnits::VESK;
        QString reason = QString::fromStdString(failReason);
        // The bare reason of a wallet waiting for the sync tells nobody what ends the wait; the builder's
        // answer names the coin as the commands do, where the window names the network's unit.
        if (g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST) {
            reason = GUIUtil::syncRefusalText();
        } else if (coinRefusal.nZaplockMaxCoins >= 0) {
            reason = ZaplockLimitText(coinRefusal.nZaplockMaxCoins);
        } else if (coinRefusal.fShort) {
            reason = QString::fromStdString(CoinsShortText(
                coinRefusal, [unit](CAmount n) { return PelorinUnits::formatWithUnit(unit, n).toStdString(); }));
        }
        // The builder's own words for the chain limit name no cause a user knows.
        const QString waiting = GUIUtil::chainLimitRefusalText(
            chainLimit.nAsset > 0 ? PelorinUnits::formatWithUnit(assetData.decimals, chainLimit.nAsset, false,
                                                                 PelorinUnits::separatorAlways, true,
                                                                 QString::fromStdString(assetData.assetUnit))
                                  : QString(),
            chainLimit.nCoins > 0 ? PelorinUnits::formatWithUnit(unit, chainLimit.nCoins) : QString());
        // A chain limit text, when there is one, replaces whichever reason was chosen above.
        if (!waiting.isEmpty()) reason = waiting;
        Q_EMIT message(tr("Send Coins"), reason, ClientNotifier::MSG_ERROR);
        return fAsset ? AssetCreationFailed : TransactionCreationFailed;
    }
    // Tested after the build, when the real fee is known. The transaction exists at this point,
    // but the status tells the caller not to go on.
    if (nFee > g_nMaxTxFeeLimit.load()) return AbsurdFee;
    return OK;
}

WalletModel::SendCoinsStatus WalletModel::sendCoins(PreparedTransaction& transaction)
{
    return commitPrepared(transaction, false);
}

WalletModel::SendCoinsStatus WalletModel::sendAssets(PreparedTransaction& transaction)
{
    if (!pwalletMain) return WalletUnavailable;
    return commitPrepared(transaction, true);
}

// Commits a transaction that prepareTransaction has built, then brings the address book up to date
// and announces the send. The window's details are added to the wallet transaction first, because
// they have to be in it when it is committed.
WalletModel::SendCoinsStatus WalletModel::commitPrepared(PreparedTransaction& transaction, bool fAsset)
{
    const QList<SendCoinsRecipient> recipients = transaction.recipients();
    // The key is reserved just before the build, so a missing one means that nothing was built. It
    // is dereferenced below.
    if (!transaction.changeKey()) return fAsset ? AssetCommitFailed : TransactionCommitFailed;
    QByteArray serialized;
    {
        WalletLocks locks(*wallet);
        CWalletTx& wtx = transaction.walletTransaction();
        for (const SendCoinsRecipient& rcp : recipients) {
            if (rcp.paymentRequest.IsInitialized()) {
                // The request may have run out while the confirmation was open.
                if (PaymentServer::verifyExpired(rcp.paymentRequest.paymentDetails())) return PaymentRequestExpired;
                std::string request;
                rcp.paymentRequest.SerializeToString(&request);
                wtx.vOrderForm.emplace_back("PaymentRequest", request);
            } else if (!rcp.message.isEmpty()) {
                wtx.vOrderForm.emplace_back("Message", rcp.message.toStdString());
            }
        }
        const bool fZaplock = !fAsset && !recipients.isEmpty() && recipients.first().fUseZaplock;
        std::string refusal;
        if (!wallet->CommitTransaction(wtx, *transaction.changeKey(), g_connman.get(), fZaplock ? "zx" : "tx", &refusal)) {
            transaction.setCommitRefusal(refusal);
            if (fAsset) return AssetCommitFailed;
            // The wallet has refused the commit; this finds out whether sealed inputs explain it,
            // so the user gets the more precise status. An input whose block is not in the active
            // chain counts as -1, and one whose transaction the wallet does not hold is skipped.
            std::vector<int32_t> inputHeights;
            for (const CTxIn& in : wtx.tx.vin) {
                const CWalletTx* prev = wallet->LookupWalletTx(in.prevout.hash);
                if (!prev) continue;
                const auto it = mapBlockIndex.find(prev->hashBlock);
                inputHeights.push_back(it != mapBlockIndex.end() && chainActive.HasBlock(it->second) ? it->second->nHeight
                                                                                                     : -1);
            }
            // Judged for the next block, the earliest one that could take the transaction.
            return IsForbiddenTxAtHeight(chainActive.Height() + 1, inputHeights) ? InputsSealed
                                                                                  : TransactionCommitFailed;
        }
        CDataStream stream(SER_NETWORK, PEER_PROTOCOL_VERSION);
        stream << wtx.tx;
        serialized = QByteArray(reinterpret_cast<const char*>(stream.data()), static_cast<int>(stream.size()));
    }
    for (const SendCoinsRecipient& rcp : recipients) {
        // The address of a payment request is display text, so it does not belong in the address
        // book.
        if (rcp.paymentRequest.IsInitialized()) continue;
        const CTxDestination dest = CBase58Address(rcp.address.toStdString()).GetDestination();
        // Taken for each recipient, so the look-up and the write that depends on it happen in one
        // piece.
        LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
        CAddressBookRecord entry;
        // An unknown address is added with its label and the purpose "send". A known one is
        // written again just when its label differs.
        if (!wallet->GetAddressBookEntry(dest, entry)) {
            wallet->SetAddressBookEntry(dest, rcp.label.toStdString(), "send");
        } else if (entry.name != rcp.label.toStdString()) {
            wallet->SetAddressBookEntry(dest, rcp.label.toStdString(), "");
        }
    }
    // Emitted after the wallet's locks are released, so listeners do not hold up the node.
    // Recipients with a payment request are announced too, each with the bytes of the same
    // transaction.
    for (const SendCoinsRecipient& rcp : recipients) Q_EMIT coinsSent(wallet, rcp, serialized);
    return OK;
}
