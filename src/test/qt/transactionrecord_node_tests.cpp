#include <qt/shell/guiresources.h>
#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>
#include <qt/models/transactionrecord.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/models/walletmodel.h>

#include <node/chainstate.h>
#include <key/base58.h>
#include <primitives/transaction.h>
#include <script/core_io.h>
#include <script/standard.h>
#include <util/ui_interface.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>
#include <zaplock/zaplock.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletrows.h>

#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableView>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

uint256 TxId(const QString& hex)
{
    uint256 hash;
    hash.SetHexString(hex.toStdString());
    return hash;
}

/** The wallet's history rows, as the wallet model's first load makes them. */
void LoadAll(TransactionTableModel& model)
{
    QList<TransactionRecord> rows;
    QList<AssetsDisplayInfo> assets;
    std::vector<CAssetData> issued;
    {
        WalletLocks locks(*pwalletMain);
        for (const auto& entry : pwalletMain->WalletTxMap()) {
            if (!TransactionRecord::showTransaction(entry.second)) continue;
            TransactionRecord::decomposeTransaction(*pwalletMain, entry.second, rows, assets, issued);
        }
    }
    model.appendRecords(rows);
    model.sortRecords();
}

bool FreshAll(TransactionTableModel& model)
{
    for (int row = 0; row < model.rowCount(); ++row) {
        if (!Fresh(model, row)) return false;
    }
    return true;
}

/** A record's status computed from a changed copy of a wallet transaction. */
TransactionStatus StatusOfCopy(const uint256& txid, const std::function<void(CMutableTransaction&, CWalletTx&)>& change)
{
    WalletLocks locks(*pwalletMain);
    const CWalletTx* held = pwalletMain->LookupWalletTx(txid);
    if (!held) return TransactionStatus();
    CWalletTx copy = *held;
    CMutableTransaction mtx(copy.tx);
    change(mtx, copy);
    copy.tx = CTransaction(mtx);
    TransactionRecord rec(copy.GetHash(), copy.GetDisplayTime(), TransactionRecord::SentToAddress, "", -1, 0,
                          copy.tx.nVersion);
    rec.updateStatus(copy);
    return rec.status;
}

/** Runs reads while another thread holds the chain lock, as the node's threads do after a block. */
void WhileChainLockHeld(const std::function<void()>& reads)
{
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    reads();
    release = true;
    holder.join();
}

} // namespace

/** Records decomposed from the real transactions of a regtest node's wallet, beside a peer node. */
class TransactionRecordNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    std::unique_ptr<GuiTestPeer> peer;
    // The rows' labels come from its address table.
    std::unique_ptr<WalletModel> walletModel;
    QString pooledTxid;

    QString run(const QStringList& args, bool onPeer = false)
    {
        return onPeer ? CliOrWarn(*peer, args) : CliOrWarn(node, args);
    }

    bool blockchainSynced()
    {
        return WaitForChainSynced([&](const QStringList& args) { return run(args); });
    }

    UniValue call(const std::string& method, const UniValue& params = UniValue(UniValue::VARR))
    {
        return node.callOrWarn(method, params);
    }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(pwalletMain);
        walletModel.reset(new WalletModel(nullptr, pwalletMain, nullptr));
        peer.reset(new GuiTestPeer(node.port()));
        QVERIFY2(peer->start(), peer->error().c_str());
        QVERIFY(WaitFor([&] { return run({"getconnectioncount"}).toInt() >= 1; }));
        QVERIFY(WaitFor([&] { return !run({"getblockcount"}, true).isEmpty(); }));
    }

    void cleanupTestCase()
    {
        peer.reset();
        walletModel.reset();
        node.stop();
    }

    void minedRows()
    {
        QVERIFY(!run({"generate", "101"}).isEmpty());
        // The peer asks for every block it fetches: the node's blocks count as relayed.
        QVERIFY(WaitFor([&] { return run({"getblockcount"}, true) == "101"; }));
        TransactionTableModel model(nullptr, pwalletMain, 0, nullptr, walletModel->getAddressTableModel());
        LoadAll(model);
        QCOMPARE(model.rowCount(), 101);
        QVERIFY(FreshAll(model));
        int mined = 0, immature = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.data(model.index(row, 3), Qt::DisplayRole).toString() == "Mined") mined++;
            if (model.data(model.index(row, 0), TransactionTableModel::StatusCodeRole).toInt() == TransactionStatus::Immature)
                immature++;
        }
        QCOMPARE(mined, 101);
        QCOMPARE(immature, 100);

        // The coinbase of block 10 below the tip: 91 blocks to go.
        const uint256 deep = TxId(QJsonDocument::fromJson(run({"getblock", run({"getblockhash", "92"})}).toUtf8())
                                      .object()["tx"].toArray()[0].toString());
        const int deepRow = RowsOf(model, deep).value(0, -1);
        QVERIFY(deepRow >= 0);
        QCOMPARE(StatusOf(model, deepRow), QString("Immature (10 confirmations, will be available after 101)"));
        QVERIFY(SameIcon(model.data(model.index(deepRow, 0), Qt::DecorationRole), "transaction_1"));
        const uint256 first = TxId(QJsonDocument::fromJson(run({"getblock", run({"getblockhash", "1"})}).toUtf8())
                                       .object()["tx"].toArray()[0].toString());
        const int oldest = RowsOf(model, first).value(0, -1);
        QCOMPARE(StatusOf(model, oldest), QString("Confirmed (101 confirmations)"));
        // A coinbase key has no label: its address is grey.
        QCOMPARE(model.data(model.index(oldest, 4), Qt::ForegroundRole).value<QColor>(), QColor(140, 140, 140));

        const uint256 fifth = TxId(QJsonDocument::fromJson(run({"getblock", run({"getblockhash", "5"})}).toUtf8())
                                       .object()["tx"].toArray()[0].toString());
        uint32_t received = 0;
        {
            WalletLocks locks(*pwalletMain);
            received = pwalletMain->LookupWalletTx(fifth)->nTimeReceived;
        }
        const int fifthRow = RowsOf(model, fifth).value(0, -1);
        QCOMPARE(model.data(model.index(fifthRow, 0), Qt::EditRole).toString(),
                 QString("0000000005-1-%1-000").arg(received, 10, 10, QChar('0')));

        QTableView view;
        view.setModel(&model);
        view.resize(1100, 300);
        view.resizeColumnsToContents();
        view.scrollTo(model.index(deepRow, 0), QAbstractItemView::PositionAtCenter);
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(view.grab().save(dir + "/transaction-table-mined.png"));
    }

    void paymentsOfTheWallet()
    {
        TransactionTableModel model(nullptr, pwalletMain, 0, nullptr, walletModel->getAddressTableModel());
        bool updated = false;
        auto add = [&](const uint256& txid) {
            const QList<TransactionRecord> rows = Decompose(txid);
            model.updateTransactionRows(txid, rows, CT_NEW, true, updated);
            return rows;
        };
        QVERIFY(blockchainSynced());
        const uint256 self = TxId(run({"sendtoaddress", run({"getnewaddress"}), "1"}));
        const QList<TransactionRecord> selfRows = add(self);
        QCOMPARE(selfRows.size(), 1);
        int row = RowsOf(model, self).value(0, -1);
        QVERIFY(Fresh(model, row));
        QCOMPARE(model.data(model.index(row, 3), Qt::DisplayRole).toString(), QString("Payment to yourself"));
        QCOMPARE(StatusOf(model, row), QString("Unconfirmed"));
        pooledTxid = QString::fromStdString(self.ToString());

        const QString peerAddress = run({"getnewaddress"}, true);
        QVERIFY(!peerAddress.isEmpty());
        const uint256 sent = TxId(run({"sendtoaddress", peerAddress, "2"}));
        const QList<TransactionRecord> sentRows = add(sent);
        // The change output gives no row; the fee goes onto the payment.
        QCOMPARE(sentRows.size(), 1);
        QCOMPARE(QString::fromStdString(sentRows[0].address), peerAddress);
        QVERIFY(sentRows[0].debit < -2 * ZELLS_PER_COIN);
        row = RowsOf(model, sent).value(0, -1);
        QVERIFY(Fresh(model, row));
        QCOMPARE(model.data(model.index(row, 3), Qt::DisplayRole).toString(), QString("Sent to"));
        QVERIFY2(model.data(model.index(row, 6), Qt::DisplayRole).toString().startsWith("[-2.00"),
                 qPrintable(model.data(model.index(row, 6), Qt::DisplayRole).toString()));
        QVERIFY(model.data(model.index(row, 6), Qt::EditRole).toLongLong() < 0);
        // Unconfirmed, so not counted: grey before red. A fresh regtest chain mines no
        // transaction the wallet writes (version 102 waits for the fork's protocol height).
        QCOMPARE(model.data(model.index(row, 6), Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));

        // From the peer, which mines its own coins first, to an address with a label.
        QVERIFY(!run({"generate", "101"}, true).isEmpty());
        QVERIFY(WaitFor([&] { return run({"getblockcount"}) == "202"; }));
        const QString ownAddress = run({"getnewaddress", "from peer"});
        const QString receivedTxid = run({"sendtoaddress", ownAddress, "1"}, true);
        QVERIFY(!receivedTxid.isEmpty());
        const uint256 received = TxId(receivedTxid);
        QVERIFY(WaitFor([&] {
            LockGuard<RecursiveMutex> lock(pwalletMain->cs_wallet);
            return pwalletMain->LookupWalletTx(received) != nullptr;
        }));
        const QList<TransactionRecord> receivedRows = add(received);
        QCOMPARE(receivedRows.size(), 1);
        QCOMPARE(receivedRows[0].credit, CAmount(ZELLS_PER_COIN));
        row = RowsOf(model, received).value(0, -1);
        QVERIFY(Fresh(model, row));
        QCOMPARE(model.data(model.index(row, 3), Qt::DisplayRole).toString(), QString("Received with"));
        QCOMPARE(model.data(model.index(row, 4), Qt::DisplayRole).toString(), QString("from peer"));
        QCOMPARE(model.data(model.index(row, 6), Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
        row = RowsOf(model, self).value(0, -1);

        const QString hex = QJsonDocument::fromJson(run({"gettransaction", pooledTxid}).toUtf8()).object()["hex"].toString();
        QVERIFY(!hex.isEmpty());
        QCOMPARE(model.data(model.index(row, 0), TransactionTableModel::RawTxHexRole).toString(), hex);
        QVERIFY(model.data(model.index(row, 0), TransactionTableModel::DetailsHtmlRole).toString().contains(pooledTxid));

        QTableView view;
        view.setModel(&model);
        view.resize(1100, 260);
        view.horizontalHeader()->setStretchLastSection(true);
        view.resizeColumnsToContents();
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(view.grab().save(dir + "/transaction-table.png"));
    }

    void abandonedAndNotFinal()
    {
        // The peer's blocks put the node back into its block-chain sync, during which it refuses payments.
        QVERIFY(blockchainSynced());
        // Committed to the wallet only: out of the pool, so it can be abandoned.
        pwalletMain->SetBroadcastTransactions(false);
        UniValue params(UniValue::VARR);
        params.push_back(run({"getnewaddress"}).toStdString());
        params.push_back(1);
        const UniValue sentId = call("sendtoaddress", params);
        const QString txid = sentId.isStr() ? QString::fromStdString(sentId.get_str()) : QString();
        pwalletMain->SetBroadcastTransactions(true);
        QVERIFY(!txid.isEmpty());
        QVERIFY(run({"getrawmempool"}).indexOf(txid) < 0);
        TransactionTableModel model(nullptr, pwalletMain, 0, nullptr, walletModel->getAddressTableModel());
        bool updated = false;
        model.updateTransactionRows(TxId(txid), Decompose(TxId(txid)), CT_NEW, true, updated);
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(Fresh(model, 0));
        QCOMPARE(StatusOf(model, 0), QString("Conflicted"));
        int status = -1;
        node.cli({"abandontransaction", txid}, &status);
        QCOMPARE(status, 0);
        model.updateTransactionRows(TxId(txid), Decompose(TxId(txid)), CT_UPDATED, true, updated);
        // The rows of the update carry no stamps: their first read computes the status.
        QVERIFY(Fresh(model, 0));
        QCOMPARE(StatusOf(model, 0), QString("Abandoned"));
        QCOMPARE(model.data(model.index(0, 6), Qt::ForegroundRole).value<QColor>(), QColor(200, 100, 100));
        QVERIFY(SameIcon(model.data(model.index(0, 0), Qt::DecorationRole), "transaction_abandoned"));

        // Copies of a confirmed wallet transaction with other lock times and positions.
        const uint256 pooled = TxId(pooledTxid);
        int height = 0;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            height = chainActive.Height();
        }
        auto lockTime = [](uint32_t nLockTime) {
            return [nLockTime](CMutableTransaction& mtx, CWalletTx&) {
                mtx.nLockTime = nLockTime;
                for (CTxIn& in : mtx.vin) in.nSequence = 0;
            };
        };
        TransactionStatus s = StatusOfCopy(pooled, lockTime(499999999));
        QCOMPARE(int(s.status), int(TransactionStatus::OpenUntilBlock));
        QCOMPARE(s.open_for, qint64(499999999 - height));
        s = StatusOfCopy(pooled, lockTime(4000000000u));
        QCOMPARE(int(s.status), int(TransactionStatus::OpenUntilDate));
        QCOMPARE(s.open_for, qint64(4000000000u));
        // A date lock time in the past is final.
        s = StatusOfCopy(pooled, lockTime(500000000));
        QVERIFY(s.status != TransactionStatus::OpenUntilDate && s.status != TransactionStatus::OpenUntilBlock);
        // Placed in the block three below the tip it confirms; placed there as a conflict it is one.
        auto inBlock = [height](int nIndex) {
            return [height, nIndex](CMutableTransaction&, CWalletTx& wtx) NO_THREAD_SAFETY_ANALYSIS {
                wtx.hashBlock = chainActive[height - 2]->GetBlockHash();
                wtx.nIndex = nIndex;
            };
        };
        s = StatusOfCopy(pooled, inBlock(1));
        QCOMPARE(int(s.status), int(TransactionStatus::Confirming));
        QCOMPARE(s.depth, qint64(3));
        s = StatusOfCopy(pooled, inBlock(-1));
        QCOMPARE(int(s.status), int(TransactionStatus::Conflicted));
        QCOMPARE(s.depth, qint64(-3));
        QVERIFY(!s.countsForBalance);

        TransactionRecord open(pooled, 1, TransactionRecord::SentToAddress, "", -1, 0, 103);
        open.status.status = TransactionStatus::OpenUntilBlock;
        open.status.open_for = 499999999 - height;
        open.status.cur_num_blocks = height;
        open.status.cur_num_ix_locks = g_nCompletedTxLocks.load();
        TransactionRecord until = open;
        until.hash = TxId(txid);
        until.status.status = TransactionStatus::OpenUntilDate;
        until.status.open_for = 4000000000u;
        TransactionTableModel texts(nullptr, pwalletMain, 0, nullptr, walletModel->getAddressTableModel());
        texts.appendRecords({open, until});
        QCOMPARE(StatusOf(texts, 0), QString("Open for %1 more block(s)").arg(499999999 - height));
        QCOMPARE(StatusOf(texts, 1), QString("Open until %1").arg(GUIUtil::dateTimeTextFromTime(4000000000u)));
    }

    void sortKeysComeWithTheRowsAndStay()
    {
        // A view sorts by reading rows again and again, and a read refreshes a row only when the node's
        // locks are free: a key that a read could change gave such a sort two orders of one row (a
        // block arriving under a sort of new rows crashed the window).
        QVERIFY(blockchainSynced());
        const QString txid = run({"sendtoaddress", run({"getnewaddress"}), "2"});
        QVERIFY(!txid.isEmpty());
        TransactionTableModel model(nullptr, pwalletMain, 0, nullptr, walletModel->getAddressTableModel());
        bool updated = false;
        model.updateTransactionRows(TxId(txid), Decompose(TxId(txid)), CT_NEW, true, updated);
        QVERIFY(model.rowCount() >= 1);
        auto keyOf = [&](int row) {
            return model.data(model.index(row, TransactionTableModel::StatusColumn), Qt::EditRole).toString();
        };
        uint32_t received = 0;
        {
            WalletLocks locks(*pwalletMain);
            received = pwalletMain->LookupWalletTx(TxId(txid))->nTimeReceived;
        }
        const QString pooledKey = QString("2147483647-0-%1-").arg(received, 10, 10, QChar('0'));

        // New rows read while a node thread holds the chain lock: they already sort as in the pool.
        QStringList keysWhileHeld;
        WhileChainLockHeld([&] {
            for (int row = 0; row < model.rowCount(); ++row) keysWhileHeld << keyOf(row);
        });
        for (const QString& key : keysWhileHeld) QVERIFY2(key.startsWith(pooledKey), qPrintable(key));

        // With the locks free the reads refresh the status, and the keys are the ones the sort saw.
        for (int row = 0; row < model.rowCount(); ++row) {
            QVERIFY(Fresh(model, row));
            QCOMPARE(keyOf(row), keysWhileHeld[row]);
        }
    }

    void statusesRefreshLazilyAndNeverWait()
    {
        TransactionTableModel model(nullptr, pwalletMain, 0, nullptr, walletModel->getAddressTableModel());
        LoadAll(model);
        const int rows = model.rowCount();
        QVERIFY(rows > 100);
        QVERIFY(FreshAll(model));
        QList<TransactionRecord*> records;
        for (int row = 0; row < rows; ++row) records << static_cast<TransactionRecord*>(model.index(row, 0).internalPointer());
        const int heightBefore = records[0]->status.cur_num_blocks;
        const QString statusBefore = StatusOf(model, 0);
        QVERIFY(!run({"generate", "1"}).isEmpty());

        // With the chain lock taken the row answers with what it had.
        QString statusWhileHeld;
        int stampWhileHeld = -1;
        WhileChainLockHeld([&] {
            statusWhileHeld = StatusOf(model, 0);
            stampWhileHeld = records[0]->status.cur_num_blocks;
        });
        QCOMPARE(statusWhileHeld, statusBefore);
        QCOMPARE(stampWhileHeld, heightBefore);

        // Only the row read is refreshed.
        QVERIFY(WaitFor([&] {
            model.index(0, 0);
            return records[0]->status.cur_num_blocks == heightBefore + 1;
        }));
        QCOMPARE(records[rows - 1]->status.cur_num_blocks, heightBefore);

        // Nothing moved: reads compute nothing; a lock completed elsewhere: they do.
        records[0]->status.depth = 12345;
        for (int i = 0; i < 10; ++i) {
            model.index(0, 0);
            QTest::qWait(50);
        }
        QCOMPARE(records[0]->status.depth, qint64(12345));
        ++g_nCompletedTxLocks;
        QVERIFY(WaitFor([&] {
            model.index(0, 0);
            return records[0]->status.depth != 12345;
        }));
        QCOMPARE(records[0]->status.cur_num_ix_locks, g_nCompletedTxLocks.load());
    }
};

VESK_QT_TEST(TransactionRecordNodeTests)
#include "transactionrecord_node_tests.moc"
