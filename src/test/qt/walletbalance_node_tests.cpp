#include <qt/base/guivalues.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/models/updatetransaction.h>
#include <qt/models/walletmodel.h>

#include <key/base58.h>
#include <key/key.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <wallet/wallet.h>
#include <zaplock/zaplock.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <set>
#include <utility>
#include <functional>
#include <memory>

namespace {

constexpr int NODE_WAIT_MS = 120000;

QString KeyAddressNotInTheWallet()
{
    CKey key;
    key.GenerateNew(true);
    return QString::fromStdString(CBase58Address(CTxDestination(key.DerivePubKey().GetID())).ToString());
}

/** The hashes of a table's rows. */
std::set<uint256> Hashes(const TransactionTableModel& table, int type = -1)
{
    std::set<uint256> hashes;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QModelIndex index = table.index(row, 0);
        if (type >= 0 && index.data(TransactionTableModel::RecordTypeRole).toInt() != type) continue;
        hashes.insert(uint256S(index.data(TransactionTableModel::TxHashTextRole).toString().toStdString()));
    }
    return hashes;
}

bool Contains(const std::set<uint256>& all, const std::set<uint256>& some)
{
    return std::includes(all.begin(), all.end(), some.begin(), some.end());
}

/** What the wallet view does when rows come in: announces them unless they were held back. */
struct Announcer {
    std::set<uint256> announced;
    std::set<uint256> quiet;
    void watch(QObject* context, WalletModel* model)
    {
        TransactionTableModel* table = model->getTransactionTableModel();
        QObject::connect(table, &TransactionTableModel::recordsInserted, context, [=](int first, int last) {
            for (int row = first; row <= last; ++row) {
                const uint256 hash =
                    uint256S(table->index(row, 0).data(TransactionTableModel::TxHashTextRole).toString().toStdString());
                (model->getUpdateTransaction()->processingQueuedTransactions() ? quiet : announced).insert(hash);
            }
        });
    }
};

} // namespace

/**
 * The record tables, the updater and the balance checks on a regtest node's wallet with a peer
 * daemon: what the history shows and what the balance signal says, against the node's commands.
 */
class WalletBalanceNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    std::unique_ptr<GuiTestPeer> peer;
    // Coinbases of the peer whose key the node's wallet holds too: the peer must not spend them.
    std::set<uint256> sharedCoins;

    bool waitFor(const std::function<bool()>& condition) { return WaitFor(condition, NODE_WAIT_MS); }

    int height() { return node.call("getblockcount").get_int(); }

    /** Payments need the masternode data sync past its chain stage. */
    bool synced()
    {
        return waitFor([&] { return node.call("mnsync", RpcArgs({"status"}))["IsBlockchainSynced"].get_bool(); });
    }

    /** So the peer's blocks extend the node's chain rather than compete with it. */
    bool peerOnTheNodesTip()
    {
        const std::string tip = node.call("getbestblockhash").get_str();
        return waitFor([&] { return peer->cli({"getbestblockhash"}).toStdString() == tip; });
    }

    /**
     * Polls until a poll gets the node's locks and checks: a poll skips while the node holds them.
     * It sleeps without the event loop, so no notice of the wallet reaches the model meanwhile.
     */
    static bool pollUntilChecked(WalletModel& model)
    {
        const int before = model.fullBalanceChecks() + model.incrementalBalanceChecks();
        for (int tries = 0; tries < 6000; ++tries) {
            model.pollBalanceChanged(true);
            if (model.fullBalanceChecks() + model.incrementalBalanceChecks() > before) return true;
            QThread::msleep(10);
        }
        return false;
    }

    static void completeAnInstantLock() { ++g_nCompletedTxLocks; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start({"-maxdisplaytxcount=3"}), node.error().c_str());
        QVERIFY(pwalletMain);
        // As the application object does once the node has started.
        ReadMaxDisplayTxCount();
        QCOMPARE(g_maxDisplayTxCount, 3);
        peer.reset(new GuiTestPeer(node.port()));
        QVERIFY2(peer->start(), peer->error().c_str());
        QVERIFY(waitFor([&] { return node.call("getconnectioncount").get_int() >= 1; }));
    }

    void cleanupTestCase()
    {
        peer.reset();
        node.stop();
    }

    void theLoadKeepsTheNewestRowsUpToTheLimit()
    {
        // Five coinbases a minute apart, so the newest three are plain.
        const int64_t start = GetTime();
        for (int i = 0; i < 5; ++i) {
            node.call("setmocktime", RpcArgs({start + 60 * (i + 1)}));
            node.call("generate", RpcArgs({1}));
        }
        node.call("setmocktime", RpcArgs({0}));

        WalletModel all(nullptr, pwalletMain, nullptr);
        const int limit = g_maxDisplayTxCount;
        g_maxDisplayTxCount = 0;
        QSignalSpy finished(&all, &WalletModel::loadWalletFinish);
        all.loadWallet();
        g_maxDisplayTxCount = limit;
        QCOMPARE(finished.count(), 1);
        TransactionTableModel* allRows = all.getTransactionTableModel();
        QCOMPARE(allRows->rowCount(), 5);

        WalletModel limited(nullptr, pwalletMain, nullptr);
        limited.loadWallet();
        TransactionTableModel* kept = limited.getTransactionTableModel();
        QCOMPARE(kept->rowCount(), 3);
        // Both newest first: the limited table is the head of the full one.
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(kept->index(row, 0).data(TransactionTableModel::TxHashTextRole),
                     allRows->index(row, 0).data(TransactionTableModel::TxHashTextRole));
        }
        QVERIFY(kept->index(2, TransactionTableModel::DateColumn).data(Qt::EditRole).toLongLong() >
                allRows->index(3, TransactionTableModel::DateColumn).data(Qt::EditRole).toLongLong());
    }

    void aRescanHoldsItsNoticesBackAndKeepsMostOfThemQuiet()
    {
        // 25 coinbases of the peer, to keys the node's wallet gets only now.
        QVERIFY(peerOnTheNodesTip());
        const QString before = peer->cli({"getblockcount"});
        QVERIFY(!peer->cli({"generate", "25"}).isEmpty());
        QVERIFY(waitFor([&] { return height() == before.toInt() + 25; }));
        QList<QString> keys;
        std::set<uint256> coinbases;
        for (int h = before.toInt() + 1; h <= before.toInt() + 25; ++h) {
            const UniValue block = node.call("getblock", RpcArgs({node.call("getblockhash", RpcArgs({h}))}));
            const uint256 txid = uint256S(block["tx"][0].get_str());
            coinbases.insert(txid);
            const UniValue tx = node.call("getrawtransaction", RpcArgs({txid.ToString(), 1}));
            const QString address = QString::fromStdString(tx["vout"][0]["scriptPubKey"]["addresses"][0].get_str());
            const QString key = peer->cli({"dumpprivkey", address});
            QVERIFY(!key.isEmpty());
            if (!keys.contains(key)) keys << key;
        }

        WalletModel model(nullptr, pwalletMain, nullptr);
        model.loadWallet();
        Announcer announcer;
        announcer.watch(this, &model);
        model.getUpdateTransaction()->startUpdater();
        for (int i = 0; i < keys.size() - 1; ++i) node.call("importprivkey", RpcArgs({keys[i].toStdString(), "", false}));
        // The peer may pay all its coinbases to one key: one rescan, with the last key, finds all 25.
        node.call("importprivkey", RpcArgs({keys.last().toStdString(), "", true}));
        QVERIFY(waitFor([&] { return Contains(Hashes(*model.getTransactionTableModel()), coinbases); }));
        sharedCoins = coinbases;
        std::set<uint256> told = announcer.quiet;
        told.insert(announcer.announced.begin(), announcer.announced.end());
        QVERIFY(told == coinbases);
        // The last ten of the operation are told, the 15 before them are not.
        QCOMPARE(announcer.quiet.size(), 15);
        QCOMPARE(announcer.announced.size(), 10);
        model.getUpdateTransaction()->stopUpdater();
    }

    void theBalanceCheckRunsOnlyWhenSomethingChanged()
    {
        node.call("generate", RpcArgs({101}));
        WalletModel model(nullptr, pwalletMain, nullptr);
        QSignalSpy balances(&model, &WalletModel::balanceChanged);
        // The first poll finds the mixing rounds unlike the stored 0: a full check.
        QVERIFY(pollUntilChecked(model));
        QCOMPARE(model.fullBalanceChecks(), 1);
        QCOMPARE(balances.count(), 1);
        QCOMPARE(balances.last().at(0).value<CAmount>(), ZellsOf(node.call("getbalance")));
        QCOMPARE(balances.last().at(2).value<CAmount>(),
                 ZellsOf(node.call("getwalletinfo")["immature_balance"]));

        model.pollBalanceChanged(true);
        model.pollBalanceChanged(true);
        QCOMPARE(model.fullBalanceChecks() + model.incrementalBalanceChecks(), 1);

        // Completed instant locks anywhere start checks: the 1st, 6th and 11th are full.
        QString kinds;
        for (int i = 0; i < 11; ++i) {
            const int full = model.fullBalanceChecks();
            const int incremental = model.incrementalBalanceChecks();
            completeAnInstantLock();
            QVERIFY(pollUntilChecked(model));
            QCOMPARE(model.fullBalanceChecks() + model.incrementalBalanceChecks(), full + incremental + 1);
            kinds += model.fullBalanceChecks() > full ? 'F' : 'I';
        }
        QCOMPARE(kinds, QString("IIIIFIIIIFI"));
        // Only the two full ones speak: each saw a new count of locks. The incremental ones found nothing new.
        QCOMPARE(balances.count(), 3);

        // A notice of a changed transaction makes the next check full.
        QMetaObject::invokeMethod(&model, "updateTransaction", Qt::DirectConnection);
        QVERIFY(pollUntilChecked(model));
        QCOMPARE(model.fullBalanceChecks(), 4);
    }

    void spendingAnOldOutputShowsAtTheNextCheck()
    {
        QVERIFY(synced());
        WalletModel model(nullptr, pwalletMain, nullptr);
        QSignalSpy balances(&model, &WalletModel::balanceChanged);
        QVERIFY(pollUntilChecked(model));
        QCOMPARE(balances.count(), 1);
        const CAmount before = balances.last().at(0).value<CAmount>();
        QCOMPARE(before, ZellsOf(node.call("getbalance")));

        // The notice of the payment is not delivered: only an unforced, incremental check is due.
        node.call("sendtoaddress", RpcArgs({KeyAddressNotInTheWallet().toStdString(), 3}));
        const CAmount after = ZellsOf(node.call("getbalance"));
        QVERIFY(after <= before - 3 * ZELLS_PER_COIN);
        completeAnInstantLock();
        QVERIFY(pollUntilChecked(model));
        QCOMPARE(balances.count(), 2);
        QCOMPARE(balances.last().at(0).value<CAmount>(), after);
        QCOMPARE(balances.last().at(1).value<CAmount>(), ZellsOf(node.call("getunconfirmedbalance")));
    }

    void paymentsFromThePeerReachTheTablesAndTheBalance()
    {
        QVERIFY(peerOnTheNodesTip());
        QVERIFY(!peer->cli({"generate", "101"}).isEmpty());
        QStringList shared;
        for (const QJsonValue& coin : QJsonDocument::fromJson(peer->cli({"listunspent"}).toUtf8()).array()) {
            const QString txid = coin.toObject()["txid"].toString();
            if (!sharedCoins.count(uint256S(txid.toStdString()))) continue;
            shared << QString("{\"txid\":\"%1\",\"vout\":%2}").arg(txid).arg(coin.toObject()["vout"].toInt());
        }
        if (!shared.isEmpty()) QCOMPARE(peer->cli({"freezeunspent", "false", "[" + shared.join(',') + "]"}), QString("true"));
        const int tip = peer->cli({"getblockcount"}).toInt();
        QVERIFY(waitFor([&] { return height() == tip; }));
        QVERIFY(waitFor([&] {
            return QJsonDocument::fromJson(peer->cli({"mnsync", "status"}).toUtf8()).object()["IsBlockchainSynced"].toBool();
        }));

        WalletModel model(nullptr, pwalletMain, nullptr);
        model.loadWallet();
        std::vector<std::pair<CAmount, CAmount>> balances;
        connect(&model, &WalletModel::balanceChanged, this,
                [&](CAmount available, CAmount pending) { balances.emplace_back(available, pending); });
        // The real threads: the balance thread in the node's group and the updater.
        model.startBalanceThread();

        std::set<uint256> sent;
        for (int i = 0; i < 3; ++i) {
            const QString to = QString::fromStdString(node.call("getnewaddress").get_str());
            int status = -1;
            sent.insert(uint256S(peer->cli({"sendtoaddress", to, QString::number(i + 1)}, &status).toStdString()));
            QCOMPARE(status, 0);
        }
        QElapsedTimer sincePool;
        QVERIFY(waitFor([&] {
            const UniValue pool = node.call("getrawmempool");
            std::set<uint256> pooled;
            for (size_t i = 0; i < pool.size(); ++i) pooled.insert(uint256S(pool[i].get_str()));
            return Contains(pooled, sent);
        }));
        sincePool.start();
        QVERIFY(waitFor(
            [&] { return Contains(Hashes(*model.getTransactionTableModel(), TransactionRecord::ReceivedWithAddress), sent); }));
        const qint64 rowsAfter = sincePool.elapsed();
        const CAmount pending = ZellsOf(node.call("getunconfirmedbalance"));
        QVERIFY(pending >= 6 * ZELLS_PER_COIN);
        QVERIFY(waitFor([&] { return !balances.empty() && balances.back().second == pending; }));
        const qint64 balanceAfter = sincePool.elapsed();
        QCOMPARE(balances.back().first, ZellsOf(node.call("getbalance")));
        qInfo("3 payments in the pool: the rows after %lld ms, the balance after %lld ms", rowsAfter, balanceAfter);
    }
};

VESK_QT_TEST(WalletBalanceNodeTests)

#include "walletbalance_node_tests.moc"
