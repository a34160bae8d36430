/*
 * Times how long the transaction table takes to load and to sort, and how long the window thread
 * stands still during the load. load() has to run before the sort slots: it builds the one
 * WalletModel and counts the rows that they check against, and Qt Test calls slots in the order
 * they are declared. Figures leave through Report as "TXTABLE name=value" log lines. Without the
 * environment variable the whole class is skipped.
 */
#include <qt/base/guivalues.h>
#include <qt/models/transactionrecord.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/models/walletmodel.h>

#include <wallet/wallet.h>
#include <wallet/walletlocks.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>

#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

/** The longest gap between two ticks of a 10 ms timer: how long the window thread was held up. */
class StallMeter : public QObject
{
public:
    explicit StallMeter(QObject* parent) : QObject(parent)
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] {
            // The first tick has no predecessor and only starts the clock. Ticks at 10, 20 and 350
            // ms leave longest at 330, so an idle thread reads about 10, not 0.
            if (sinceTick.isValid()) longest = std::max(longest, sinceTick.elapsed());
            sinceTick.start();
        });
        timer.start();
    }
    qint64 longest = 0;

private:
    QTimer timer;
    QElapsedTimer sinceTick;
};

// The time is checked only between calls, so a slow event handler makes this overrun ms.
void RunEventsFor(int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/** The figures test/bench/gui_tx_table.py collects over its runs. */
void Report(const char* name, qint64 ms) { qInfo("TXTABLE %s=%lld", name, static_cast<long long>(ms)); }

} // namespace

/**
 * The history table over a wallet of 10,000 transactions: the initial load with the window
 * thread's longest stall meanwhile, and sorts of a proxy over it. Runs only on the wallet that
 * test/bench/gui_tx_table.py prepares (VESK_TX_TABLE_WALLET); each run copies it.
 */
class TxTableBenchTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestNode> node;
    // Created in load() and deleted in cleanupTestCase() before the node stops, because it works
    // on the node's wallet.
    WalletModel* model = nullptr;
    int expectedRows = 0;

    void sortBy(int column, int role)
    {
        TransactionTableModel* table = model->getTransactionTableModel();
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(table);
        proxy.setSortRole(role);
        QElapsedTimer timer;
        timer.start();
        QBENCHMARK_ONCE { proxy.sort(column, Qt::AscendingOrder); }
        // The running slot names the figure: date() reports sort_date_ms.
        Report(QString("sort_%1_ms").arg(QTest::currentTestFunction()).toLatin1().constData(), timer.elapsed());
        QCOMPARE(proxy.rowCount(), expectedRows);
        // What the proxy shows is in order.
        for (int row = 1; row < proxy.rowCount(); ++row) {
            const QVariant before = proxy.index(row - 1, column).data(role);
            const QVariant after = proxy.index(row, column).data(role);
            // Types compare as text, dates and amounts as integers. Equal neighbours pass, since
            // many rows can share a value.
            const bool ordered = column == TransactionTableModel::TypeColumn ? before.toString() <= after.toString()
                                                                              : before.toLongLong() <= after.toLongLong();
            QVERIFY2(ordered, qPrintable(QString("row %1").arg(row)));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QByteArray dir = qgetenv("VESK_TX_TABLE_WALLET");
        // A skip here passes over the test slots, but cleanupTestCase() still runs, which is why
        // it checks node for null.
        if (dir.isEmpty()) QSKIP("only on the wallet test/bench/gui_tx_table.py prepares");
        node.reset(new GuiTestNode());
        node->setSourceDataDir(dir.toStdString());
        QVERIFY2(node->start(), node->error().c_str());
        QVERIFY(pwalletMain);
        ReadMaxDisplayTxCount();
    }

    void cleanupTestCase()
    {
        delete model;
        model = nullptr;
        if (node) node->stop();
        node.reset();
    }

    void load()
    {
        // The reference: decomposing the wallet alone, without the tables.
        {
            QElapsedTimer timer;
            timer.start();
            QList<TransactionRecord> rows;
            QList<AssetsDisplayInfo> assets;
            std::vector<CAssetData> issued;
            // Held for the walk over the wallet's map and released at the end of this block,
            // before the model is built.
            WalletLocks locks(*pwalletMain);
            for (const auto& entry : pwalletMain->WalletTxMap()) {
                if (TransactionRecord::showTransaction(entry.second))
                    TransactionRecord::decomposeTransaction(*pwalletMain, entry.second, rows, assets, issued);
            }
            Report("reference_decompose_ms", timer.elapsed());
            // Counts records, not transactions, as one transaction can add several. With 12,000
            // records and a limit of 10,000, the table should hold 10,000.
            expectedRows = std::min(rows.size(), g_maxDisplayTxCount);
            Report("rows", expectedRows);
            QVERIFY(expectedRows > 0);
        }
        model = new WalletModel(nullptr, pwalletMain, nullptr);
        StallMeter stall(this);
        // Lets the meter tick before the load, so that there is a tick to measure the gap from.
        RunEventsFor(100);
        QElapsedTimer timer;
        qint64 loaded = 0;
        // The load runs as an event inside RunEventsFor, so it holds up the meter's ticks as it
        // would in the running program. The lambda captures locals by reference and must fire
        // before load() returns; the isValid() check below confirms that it did.
        QTimer::singleShot(0, this, [&] {
            timer.start();
            QBENCHMARK_ONCE { model->loadWallet(); }
            loaded = timer.elapsed();
        });
        RunEventsFor(300);
        QVERIFY(timer.isValid());
        Report("load_ms", loaded);
        Report("stall_ms", stall.longest);
        QCOMPARE(model->getTransactionTableModel()->rowCount(), expectedRows);
    }

    void date() { sortBy(TransactionTableModel::DateColumn, Qt::EditRole); }
    void amount() { sortBy(TransactionTableModel::AmountColumn, Qt::EditRole); }
    void type() { sortBy(TransactionTableModel::TypeColumn, Qt::EditRole); }
};

VESK_QT_TEST(TxTableBenchTests)

#include "txtablebench_tests.moc"
