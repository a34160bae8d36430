/*
 * Tests how a wallet change travels from a notice to the tables and pages of the window.
 * RecordDistributionTests hands the model rows and notices made by hand, keyed by the same hash,
 * and reads back row counts, signals and the refreshes a fake page view has counted.
 * UpdateTransactionTests covers the stage before that: wallet signals are posted to an updater as
 * Qt events, queued, and sent on in batches through a signal. Posted work shows only after a test
 * has delivered the events or run the event loop. The wallet is shared by the tests of a class,
 * while models and updaters are made anew for each test.
 */
#include <qt/models/transactiontablemodel.h>
#include <qt/models/updatetransaction.h>
#include <qt/models/walletmodel.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <util/ui_interface.h>
#include <wallet/wallet.h>

#include <test/qt/qttest.h>

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Writes n into the first two bytes, low byte first, so 0 to 65535 give distinct hashes: 999
// becomes 0xe7, 0x03. The fixed last byte keeps Hash(0) from being the null hash.
uint256 Hash(int n)
{
    uint256 hash;
    *hash.begin() = static_cast<unsigned char>(n);
    *(hash.begin() + 1) = static_cast<unsigned char>(n >> 8);
    *(hash.begin() + 31) = 0x5a;
    return hash;
}

// Hash and address both come from n, so Row(n) belongs to Hash(n) and Notice(n). Where tests write
// kinds as plain numbers, 0 is the history table and 1 the locked one; a row is meant for each
// table in the list.
TransactionRecord Row(int n, qint64 time, std::vector<int> kinds = {TransactionRecord::HistoryKind}, CAmount credit = 100)
{
    TransactionRecord rec(Hash(n), time, TransactionRecord::ReceivedWithAddress, "addr" + std::to_string(n), 0, credit,
                          103);
    rec.tableKinds = kinds;
    return rec;
}

// The notice carries its hash as text, while the maps handed to the model are keyed by the uint256
// itself. Key and notice must be made from the same n.
NewTxData Notice(int n, int status, bool show = true, bool processingQueued = false)
{
    return NewTxData{QString::fromStdString(Hash(n).ToString()), status, show, processingQueued};
}

// Keeps the order of the rows, so comparing the result checks which rows are there and how they
// are sorted.
QList<qint64> Times(const QList<TransactionRecord>& rows)
{
    QList<qint64> times;
    for (const TransactionRecord& rec : rows) times << rec.time;
    return times;
}

/** Collects the program's log messages while it lives. */
class LogCapture
{
    // As a member it is constructed before the constructor body installs the handler, and
    // destroyed after the destructor body has put the old handler back.
    DebugMessagesOn debugOn;

public:
    // Qt takes a plain function as message handler, so the lines are static and shared by all
    // captures. A new capture clears them, so two must not overlap.
    LogCapture()
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
        previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    // The filter looks for a case-sensitive substring in the whole stored line, so the part may
    // come from the file, the function or the text. The lock is needed because other threads may
    // be logging meanwhile.
    QStringList matching(const QString& part) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines.filter(part);
    }

private:
    // Runs on whichever thread logs, hence the lock. Qt may leave file and function null, which
    // become empty strings here, so a line always has the form file|function|text. Messages are
    // not passed on to the previous handler.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines << QString(context.file ? context.file : "") + "|" + QString(context.function ? context.function : "") +
                     "|" + text;
    }
    static std::mutex mutex;
    static QStringList lines;
    QtMessageHandler previous = nullptr;
};
std::mutex LogCapture::mutex;
QStringList LogCapture::lines;

/** Counts the model's requests and answers with a page as the wallet view would. */
class FakePageView : public WalletPageView
{
public:
    int page = OtherPage;
    // Mutable because the overridden method that fills it is const. One entry is added per
    // question, so the size counts the questions and the entries tell the threads.
    mutable QList<QThread*> askedOn;
    // A page that was not refreshed has no entry, so comparing the whole map also shows that no
    // other page was touched.
    QMap<QString, int> refreshes;

    int currentPageKind() const override
    {
        askedOn << QThread::currentThread();
        return page;
    }
    void refreshHistoryPage() override { refreshes["history"]++; }
    void refreshLockedHistoryPage() override { refreshes["locked"]++; }
    void refreshCandyPage() override { refreshes["candy"]++; }
    void refreshAssetsPage() override { refreshes["assets"]++; }
    void refreshApplicationsPage() override { refreshes["applications"]++; }
};

} // namespace

/** The wallet model's record lists on an empty wallet in memory, fed batches made by hand; no node runs. */
class RecordDistributionTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<CWallet> wallet;
    WalletModel* model = nullptr;
    FakePageView view;

    // Runs the refresh straight after handing over the batch instead of waiting for the timer, so
    // the tables can be checked on the next line.
    void apply(const QMap<uint256, QList<TransactionRecord>>& rows, const QMap<uint256, NewTxData>& notices)
    {
        model->updateAllTransaction_slot(rows, notices);
        model->refreshTransaction_slot();
    }

private Q_SLOTS:
    void initTestCase()
    {
        SelectChainParams("regtest");
        wallet.reset(new CWallet());
    }

    // Qt Test calls this before each test function and each of its data rows, so rows and refresh
    // counts do not carry over from one case to the next.
    void init()
    {
        model = new WalletModel(nullptr, wallet.get(), nullptr);
        // Assigning a fresh view resets the page and the counters but keeps the object's address,
        // which is what the model is given.
        view = FakePageView();
        model->setWalletView(&view);
    }

    void cleanup()
    {
        delete model;
        model = nullptr;
    }

    // Runs after the last cleanup, so the models that were given the wallet's pointer are deleted
    // before the wallet is.
    void cleanupTestCase() { wallet.reset(); }

    // Rows are listed oldest first and the expected times keep that order: a limit cuts from the
    // front. With limit 3, the times 10 to 50 become 30, 40, 50.
    void loadKeepsTheNewestOfEachKind_data()
    {
        QTest::addColumn<QList<TransactionRecord>>("rows");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<qint64>>("history");
        QTest::addColumn<QList<qint64>>("locked");
        const std::vector<int> both{TransactionRecord::HistoryKind, TransactionRecord::LockedKind};
        QTest::newRow("limit 3, 5 history rows")
            << QList<TransactionRecord>{Row(1, 10), Row(2, 20), Row(3, 30), Row(4, 40), Row(5, 50)} << 3
            << QList<qint64>{30, 40, 50} << QList<qint64>{};
        // The limit counts for each kind on its own: four locked and four history rows lose only
        // their oldest, times 1 and 10. One limit over all eight would leave 20, 30, 40 and no
        // locked row.
        QTest::newRow("limit 3, locked rows older than the history rows")
            << QList<TransactionRecord>{Row(1, 1, {1}), Row(2, 2, {1}), Row(3, 3, {1}), Row(4, 4, {1}), Row(5, 10),
                                        Row(6, 20), Row(7, 30), Row(8, 40)}
            << 3 << QList<qint64>{20, 30, 40} << QList<qint64>{2, 3, 4};
        QTest::newRow("limit 0 keeps all") << QList<TransactionRecord>{Row(1, 10), Row(2, 20), Row(3, 30)} << 0
                                           << QList<qint64>{10, 20, 30} << QList<qint64>{};
        QTest::newRow("negative limit keeps all") << QList<TransactionRecord>{Row(1, 10), Row(2, 20)} << -5
                                                  << QList<qint64>{10, 20} << QList<qint64>{};
        // A row of two kinds counts once in each; a kind outside the five is left out.
        QTest::newRow("a row in two tables")
            << QList<TransactionRecord>{Row(1, 10, both), Row(2, 20), Row(3, 30, {1}), Row(4, 40, {7})} << 2
            << QList<qint64>{10, 20} << QList<qint64>{10, 30};
    }
    void loadKeepsTheNewestOfEachKind()
    {
        QFETCH(QList<TransactionRecord>, rows);
        QFETCH(int, limit);
        QFETCH(QList<qint64>, history);
        QFETCH(QList<qint64>, locked);
        const auto tables = WalletModel::distributeRecords(rows, limit);
        QCOMPARE(Times(tables[TransactionRecord::HistoryKind]), history);
        QCOMPARE(Times(tables[TransactionRecord::LockedKind]), locked);
        // The data uses the kinds 0, 1 and 7 only, so the other three tables must be empty; a row
        // of kind 7 must not turn up in one of them.
        for (int kind : {2, 3, 4}) QVERIFY(tables[kind].isEmpty());
    }

    // Two batches for one hash come 100 ms apart and must lead to a single refresh.
    void batchesWithinTheIntervalApplyOnce()
    {
        LogCapture log;
        TransactionTableModel* history = model->getTransactionTableModel();
        QSignalSpy inserted(history, &QAbstractItemModel::rowsInserted);
        // The two batches differ only in the credit, 5 and then 7, so the amount in the table
        // tells which of them was applied.
        model->updateAllTransaction_slot({{Hash(1), {Row(1, 100, {0}, 5)}}}, {{Hash(1), Notice(1, CT_NEW)}});
        // Without the event loop, so the timer cannot run out in between.
        QThread::msleep(100);
        model->updateAllTransaction_slot({{Hash(1), {Row(1, 100, {0}, 7)}}}, {{Hash(1), Notice(1, CT_NEW)}});
        // The timer of the first batch applies both.
        QTRY_COMPARE(log.matching("refreshTransaction_slot, ---end---").size(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(history->rowCount(), 1);
        QCOMPARE(history->data(history->index(0, 0), TransactionTableModel::CoinAmountRole).toLongLong(), 7LL);
        // The count is of transactions, not batches: both batches are for one hash, which gives 1.
        QCOMPARE(log.matching("WalletModel::refreshTransaction_slot, ---start---, txCount: 1").size(), 1);
        QCOMPARE(log.matching("WalletModel::refreshTransaction_slot, ---end---, bTxRefresh: 1, bAssetRefresh: 0, "
                              "bAppRefresh: 0, bCandyRefresh: 0, bLockRefresh: 0")
                     .size(),
                 1);
        QCOMPARE(view.refreshes, (QMap<QString, int>{{"history", 1}}));
        // Keeps the event loop running for another 400 ms, so that a second run of the timer would
        // show in the log before the next check.
        QTest::qWait(400);
        QCOMPARE(log.matching("refreshTransaction_slot, ---end---").size(), 1);
    }

    void rowsGoToTheTablesOfTheirKinds()
    {
        // The first row has two kinds and the other three have one each, so four transactions fill
        // all five tables with one row apiece.
        apply({{Hash(1), {Row(1, 100, {0, 1})}}, {Hash(2), {Row(2, 200, {3})}}, {Hash(3), {Row(3, 300, {4})}},
               {Hash(4), {Row(4, 400, {2})}}},
              {{Hash(1), Notice(1, CT_NEW)}, {Hash(2), Notice(2, CT_NEW)}, {Hash(3), Notice(3, CT_NEW)},
               {Hash(4), Notice(4, CT_NEW)}});
        for (int kind = 0; kind < 5; ++kind) QCOMPARE(model->getRecordTable(kind)->rowCount(), 1);
        QCOMPARE(view.refreshes,
                 (QMap<QString, int>{{"history", 1}, {"locked", 1}, {"candy", 1}, {"assets", 1}, {"applications", 1}}));
        // Rows without their notice are dropped.
        apply({{Hash(5), {Row(5, 500)}}}, {});
        QCOMPARE(model->getTransactionTableModel()->rowCount(), 1);
    }

    // Status and show flag vary, but the expected result is the same in each case: it is the lack
    // of rows that removes a transaction.
    void aNoticeWithoutRowsRemovesThem_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("show");
        QTest::newRow("deleted") << int(CT_DELETED) << false;
        QTest::newRow("updated, the wallet no longer holds it") << int(CT_UPDATED) << false;
        QTest::newRow("updated, but it gives no rows now") << int(CT_UPDATED) << true;
        QTest::newRow("new again, without rows") << int(CT_NEW) << true;
    }
    void aNoticeWithoutRowsRemovesThem()
    {
        QFETCH(int, status);
        QFETCH(bool, show);
        // Transaction 1 stands in two tables and transaction 2 in one. The removal must therefore
        // take history from 2 rows to 1 and locked from 1 to 0, leaving transaction 2 alone.
        apply({{Hash(1), {Row(1, 100, {0, 1})}}, {Hash(2), {Row(2, 200)}}},
              {{Hash(1), Notice(1, CT_NEW)}, {Hash(2), Notice(2, CT_NEW)}});
        // The setup batch has refreshed pages itself; without this the check for no refreshes
        // would see those.
        view.refreshes.clear();
        QSignalSpy removed(model->getTransactionTableModel(), &QAbstractItemModel::rowsRemoved);
        apply({}, {{Hash(1), Notice(1, status, show)}});
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model->getTransactionTableModel()->rowCount(), 1);
        QVERIFY(!model->getTransactionTableModel()->holdsTransaction(Hash(1)));
        QCOMPARE(model->getLockedTransactionTableModel()->rowCount(), 0);
        // The tables announced the removal; no page refresh is asked for it.
        QVERIFY(view.refreshes.isEmpty());
    }

    // An update replaces a transaction's rows in the tables instead of adding to them: history
    // stays at 1 row and does not grow to 2.
    void rowsThatChangedKindLeaveTheOldTable()
    {
        apply({{Hash(1), {Row(1, 100, {0, 1})}}}, {{Hash(1), Notice(1, CT_NEW)}});
        // The lock ran out: the row is history only now.
        apply({{Hash(1), {Row(1, 100, {0})}}}, {{Hash(1), Notice(1, CT_UPDATED)}});
        QCOMPARE(model->getTransactionTableModel()->rowCount(), 1);
        QCOMPARE(model->getLockedTransactionTableModel()->rowCount(), 0);
    }

    // The notice is for a hash no table holds and brings no rows. The refresh still runs to its
    // end and logs, but with every flag at 0.
    void aRefreshWithoutChangesRefreshesNoPage()
    {
        LogCapture log;
        apply({}, {{Hash(9), Notice(9, CT_UPDATED, false)}});
        QVERIFY(view.refreshes.isEmpty());
        QCOMPARE(log.matching("---end---, bTxRefresh: 0, bAssetRefresh: 0, bAppRefresh: 0, bCandyRefresh: 0, "
                              "bLockRefresh: 0")
                     .size(),
                 1);
    }

    void heldBackNoticesStayQuietWhenTheirRowsGoIn()
    {
        // What the wallet view reads to decide on an incoming-transaction notice.
        CUpdateTransaction* updater = model->getUpdateTransaction();
        // The two rows are told apart by time: 100 belongs to the notice that was held back, 200
        // to the live one.
        QMap<int, bool> quietByTime;
        // Sender and receiver live in the same thread, so the lambda runs inside the insertion and
        // reads the flag as it stands for that row. Reading it after the refresh would be too
        // late, since it is false again by then.
        connect(model->getTransactionTableModel(), &TransactionTableModel::recordsInserted, this, [&](int first, int) {
            const QModelIndex index = model->getTransactionTableModel()->index(first, TransactionTableModel::DateColumn);
            quietByTime[index.data(Qt::EditRole).toInt()] = updater->processingQueuedTransactions();
        });
        apply({{Hash(1), {Row(1, 100)}}, {Hash(2), {Row(2, 200)}}},
              {{Hash(1), Notice(1, CT_NEW, true, true)}, {Hash(2), Notice(2, CT_NEW, true, false)}});
        QCOMPARE(quietByTime, (QMap<int, bool>{{100, true}, {200, false}}));
        QVERIFY(!updater->processingQueuedTransactions());
    }

    // The refreshed kind is the one table that may report changed data. On the overview it is -1,
    // which equals no kind, so no table may.
    void aNewHeightRefreshesTheShownPageOnTheWindowThread_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("refreshedKind");
        QTest::newRow("history") << int(WalletPageView::HistoryPage) << int(TransactionRecord::HistoryKind);
        QTest::newRow("locked") << int(WalletPageView::LockedHistoryPage) << int(TransactionRecord::LockedKind);
        QTest::newRow("candy") << int(WalletPageView::CandyPage) << int(TransactionRecord::CandyKind);
        QTest::newRow("assets") << int(WalletPageView::AssetsPage) << int(TransactionRecord::AssetKind);
        QTest::newRow("applications") << int(WalletPageView::ApplicationsPage) << int(TransactionRecord::AppKind);
        QTest::newRow("overview") << int(WalletPageView::OtherPage) << -1;
    }
    void aNewHeightRefreshesTheShownPageOnTheWindowThread()
    {
        QFETCH(int, page);
        QFETCH(int, refreshedKind);
        // One row in all five tables gives each of them something to report, so silence from the
        // four others means they were left alone.
        apply({{Hash(1), {Row(1, 100, {0, 1, 2, 3, 4})}}}, {{Hash(1), Notice(1, CT_NEW)}});
        view.page = page;
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        // A QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds
        // pointers.
        for (int kind = 0; kind < 5; ++kind) {
            spies.emplace_back(new QSignalSpy(model->getRecordTable(kind), &QAbstractItemModel::dataChanged));
        }
        // The height is a global that outlives this test, so its value is kept and put back
        // further down.
        const int heightBefore = g_nChainHeight;
        g_nChainHeight = heightBefore + 7;
        std::thread poller([&] { model->pollChainHeight(); });
        // Once joined, the poll has returned, and what is left of it is the call posted to this
        // thread.
        poller.join();
        // Nothing was asked on the polling thread; the posted call asks here.
        QVERIFY(view.askedOn.isEmpty());
        // Runs the event loop while it waits, which delivers the posted call.
        QTRY_COMPARE(view.askedOn.size(), 1);
        QCOMPARE(view.askedOn.first(), QThread::currentThread());
        // Checks both directions: the shown page's table has reported at least once, and the
        // others not at all.
        for (int kind = 0; kind < 5; ++kind) QCOMPARE(spies[kind]->count() > 0, kind == refreshedKind);
        // The same height again asks nothing.
        model->pollChainHeight();
        g_nChainHeight = heightBefore;
        // Delivers whatever the second poll may have posted; without it an unchanged count would
        // prove nothing.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(view.askedOn.size(), 1);
    }
};

/** The background updater's queue, hold-back and batches on an empty wallet in memory; no node runs. */
class UpdateTransactionTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<CWallet> wallet;

private Q_SLOTS:
    void initTestCase()
    {
        SelectChainParams("regtest");
        wallet.reset(new CWallet());
    }

    void cleanupTestCase() { wallet.reset(); }

    // The notice is logged at once but reaches the updater as a posted event, so the queue is
    // still empty until the events are delivered.
    void aNoticeIsLoggedAndPosted()
    {
        LogCapture log;
        CUpdateTransaction updater;
        TransactionNotification{uint256(), CT_DELETED, false}.invoke(&updater);
        QCOMPARE(updater.queuedCount(), 0);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(updater.queuedCount(), 1);
        const QStringList lines = log.matching("NotifyTransactionChanged");
        QCOMPARE(lines.size(), 1);
        // The whole line is compared, file and function included. The 64 zeros are the null hash
        // and 2 is the value of CT_DELETED.
        QCOMPARE(lines.first(), "qt/updateTransaction.cpp|void TransactionNotification::invoke(QObject*)|\"NotifyTransactionChanged: " +
                                    QString(64, '0') + " status= 2\"");
        QSignalSpy batches(&updater, &CUpdateTransaction::updateAllTransaction);
        updater.setWalletAndModel(nullptr, wallet.get());
        QCOMPARE(updater.processBatch(), 1);
        QCOMPARE(batches.count(), 1);
        // Argument 0 of the signal holds the rows by hash, argument 1 the notices by hash.
        const auto notices = batches.first().at(1).value<TransactionNotices>();
        QCOMPARE(notices.value(uint256()).status, int(CT_DELETED));
    }

    // The cases lie on both sides of the limit of ten: of 25 notices the first 15 are flagged, of
    // 10 or 3 none.
    void heldBackNoticesAreReleasedInOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("25: all but the last 10 flagged") << 25;
        QTest::newRow("10: none flagged") << 10;
        QTest::newRow("3") << 3;
    }
    // Progress 0 starts the hold-back, 50 lets it go on and 100 ends it; only then do the notices
    // reach the queue.
    void heldBackNoticesAreReleasedInOrder()
    {
        QFETCH(int, count);
        CUpdateTransaction updater;
        updater.setWalletAndModel(nullptr, wallet.get());
        wallet->ShowProgress("Rescanning...", 0);
        for (int i = 0; i < count; ++i) wallet->NotifyTransactionChanged(wallet.get(), Hash(i), CT_NEW);
        wallet->ShowProgress("", 50);
        // Delivering the events first shows that the notices are really held back and not just
        // waiting in Qt's event queue.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(updater.queuedCount(), 0);
        wallet->ShowProgress("", 100);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(updater.queuedCount(), count);

        // Each notice carries the flag that was set when it arrived.
        QSignalSpy batches(&updater, &CUpdateTransaction::updateAllTransaction);
        // The hashes all differ and even 25 fit into one batch of fifty, so a single call takes
        // everything.
        QCOMPARE(updater.processBatch(), count);
        const auto notices = batches.first().at(1).value<TransactionNotices>();
        QCOMPARE(notices.size(), count);
        for (int i = 0; i < count; ++i) {
            // With 25 notices, i = 14 gives 11 and is flagged, while i = 15 gives 10 and is not.
            QCOMPARE(notices.value(Hash(i)).processingQueued, count - i > 10);
            // The wallet does not hold them: not to be shown.
            QVERIFY(!notices.value(Hash(i)).showTransaction);
        }
        // Past the progress, notices go at once again.
        wallet->NotifyTransactionChanged(wallet.get(), Hash(999), CT_UPDATED);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(updater.queuedCount(), 1);
    }

    // Four threads send 50 notices each, with the distinct hashes 0 to 199, so a lost notice shows
    // as a count below 200.
    void noticesFromManyThreadsDuringAnOperationAllArrive()
    {
        CUpdateTransaction updater;
        updater.setWalletAndModel(nullptr, wallet.get());
        wallet->ShowProgress("", 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i) wallet->NotifyTransactionChanged(wallet.get(), Hash(t * 50 + i), CT_NEW);
            });
        }
        // All threads must be done before progress 100, so that each notice arrives while the
        // hold-back is on.
        for (std::thread& thread : threads) thread.join();
        wallet->ShowProgress("", 100);
        QCoreApplication::sendPostedEvents();
        // The updater's own thread was not started, so nothing takes from the queue and the count
        // is exact.
        QCOMPARE(updater.queuedCount(), 200);
    }

    void aBatchTakesFiftyAndCollapsesOneHash()
    {
        CUpdateTransaction updater;
        updater.setWalletAndModel(nullptr, wallet.get());
        QSignalSpy batches(&updater, &CUpdateTransaction::updateAllTransaction);
        const QString one = QString::fromStdString(Hash(1).ToString());
        updater.updateTransaction(one, CT_NEW, true);
        updater.updateTransaction(one, CT_UPDATED, true);
        updater.updateTransaction(one, CT_UPDATED, false);
        // The return value counts the queue entries taken, 3, while the signal carries one notice
        // for the hash, with the later status.
        QCOMPARE(updater.processBatch(), 3);
        const auto notices = batches.first().at(1).value<TransactionNotices>();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.value(Hash(1)).status, int(CT_UPDATED));
        QVERIFY(!notices.value(Hash(1)).showTransaction);
        // Not in the wallet: no rows, the notice all the same.
        QVERIFY(batches.first().at(0).value<DecomposedTransactions>().isEmpty());
        // An empty queue returns 0 and sends no signal, so the number of batches stays at 1.
        QCOMPARE(updater.processBatch(), 0);
        QCOMPARE(batches.count(), 1);
    }

    void queuedNoticesAreTakenInPassesWithoutWaiting()
    {
        CUpdateTransaction updater;
        updater.setWalletAndModel(nullptr, wallet.get());
        for (int i = 0; i < 120; ++i) updater.updateTransaction(QString::fromStdString(Hash(i).ToString()), CT_NEW, true);
        std::vector<int> passes;
        std::vector<bool> onWindowThread;
        // With the updater as context, a signal sent from its thread is queued and the lambda runs
        // on the window thread. The two vectors are thus touched by one thread only and need no
        // lock.
        connect(&updater, &CUpdateTransaction::updateAllTransaction, &updater,
                [&](const DecomposedTransactions&, const TransactionNotices& notices) {
                    passes.push_back(notices.size());
                    onWindowThread.push_back(QThread::currentThread() == qApp->thread());
                });
        updater.startUpdater();
        // The window thread takes nothing in meanwhile: what the thread handed over before its
        // first wait is delivered at once below, and that must be every pass.
        for (int i = 0; i < 6000 && updater.idleWaits() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The loop above gives up after 6000 rounds of 10 ms, about a minute; this check tells
        // such a timeout from a wrong division into passes.
        QVERIFY(updater.idleWaits() >= 1);
        QCOMPARE(passes.size(), size_t(0));
        QCoreApplication::sendPostedEvents();
        updater.stopUpdater();
        // The updater is a local, so its thread has to have ended before the function returns.
        QVERIFY(!updater.isRunning());
        QCOMPARE(passes, (std::vector<int>{50, 50, 20}));
        QCOMPARE(onWindowThread, (std::vector<bool>{true, true, true}));
    }

    // In the overview's order: "alpha" is not put after every capital.
    void pageListsAreSortedAsTheOverview()
    {
        CUpdateTransaction updater;
        updater.setWalletAndModel(nullptr, wallet.get());
        QSignalSpy assets(&updater, &CUpdateTransaction::updateAssetPage);
        QSignalSpy candy(&updater, &CUpdateTransaction::updateCandyPage);
        std::vector<CAssetData> issued(4);
        const char* names[] = {"beta", "Zed", "alpha", "Alpha"};
        for (int i = 0; i < 4; ++i) issued[i].assetName = names[i];
        // An empty list returns false and must not send a signal either, because the first signal
        // recorded is compared below with the full list.
        QVERIFY(!updater.buildAssetPageList({}));
        QVERIFY(updater.buildAssetPageList(issued));
        // Case decides only between names that are otherwise equal, with the capital first. Plain
        // byte order would give Alpha, Zed, alpha, beta.
        const QStringList sorted{"Alpha", "alpha", "beta", "Zed"};
        QCOMPARE(assets.first().at(0).toStringList(), sorted);
        // No candy put for any of them yet: all may get one.
        QVERIFY(updater.buildCandyPageList(issued));
        QCOMPARE(candy.first().at(0).toStringList(), sorted);
        QVERIFY(!updater.buildOverviewBalances({AssetsDisplayInfo{"nosuchasset", "X", true}}));
    }
};

// The .moc file included last holds the meta-object code of both classes, which is needed here
// because they are defined in a source file and not in a header.
VESK_QT_TEST(RecordDistributionTests)
VESK_QT_TEST(UpdateTransactionTests)

#include "recorddistribution_tests.moc"
