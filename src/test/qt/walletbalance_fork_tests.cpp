/*
 * Follows three chained payments from a peer's transaction pool into the node wallet's table and
 * balance signal, and then into a block. The set-up starts the node, gives the peer its own copy
 * of the prepared chain and waits until both share a fresh tip. The test builds and signs raw
 * transactions through the peer's command line, while a WalletModel on the node's wallet reports
 * what arrives. Expected balances come from the node's own commands, and the waits poll until the
 * model agrees with them.
 */
#include <qt/models/transactiontablemodel.h>
#include <qt/models/walletmodel.h>

#include <util/strencodings.h>
#include <wallet/wallet.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include <unistd.h>

namespace {

// Upper limit for one wait, ten minutes; a condition that is met earlier ends it.
constexpr int FORK_WAIT_MS = 600000;

} // namespace

/**
 * The balance signal on the fork-era chain, where the payments a wallet receives can be mined: a
 * peer on a second copy pays the node's wallet three times from the chain's change coin and mines
 * them.
 */
class WalletBalanceForkTests : public QObject
{
    Q_OBJECT

    GuiTestNode node{"fork"};
    // Set in initTestCase beside the node's data directory and removed again in cleanupTestCase.
    std::string peerDir;
    std::unique_ptr<GuiTestPeer> peer;

    bool waitFor(const std::function<bool()>& condition) { return WaitFor(condition, FORK_WAIT_MS); }

    // A reply that is not a JSON object yields an empty one, so a failed signing reads as
    // "complete" false.
    QJsonObject peerObject(const QStringList& args)
    {
        return QJsonDocument::fromJson(peer->cli(args).toUtf8()).object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(pwalletMain);
        peerDir = node.dataDir().toStdString() + ".peer";
        // Leftovers of an earlier run would mix with the copied chain. The copy has to be complete
        // before the peer starts on the directory.
        boost::filesystem::remove_all(peerDir);
        boost::filesystem::create_directories(peerDir);
        UniValue info;
        std::string error;
        QVERIFY2(CopyPreparedChain("fork", peerDir, info, error), error.c_str());
        peer.reset(new GuiTestPeer(node.port(), QString::fromStdString(peerDir)));
        QVERIFY2(peer->start(), peer->error().c_str());
        // The peer must be connected before it mines, as the node gets the block from it.
        QVERIFY(waitFor([&] { return node.call("getconnectioncount").get_int() >= 1; }));
        // A block of today ends the initial download, in which neither side takes transactions.
        const std::string block = peer->cli({"generate", "1"}).toStdString();
        // The reply is a JSON array holding a hash of 64 hex digits, so with quotes and brackets
        // it is longer than 64; an empty reply stops here.
        QVERIFY(block.size() > 64);
        const std::string tip = QJsonDocument::fromJson(QByteArray::fromStdString(block)).array()[0].toString().toStdString();
        QVERIFY(waitFor([&] { return node.call("getbestblockhash").get_str() == tip; }));
    }

    void cleanupTestCase()
    {
        // The peer goes first, since its directory is deleted below. The error_code form keeps a
        // failed removal from throwing.
        peer.reset();
        node.stop();
        boost::system::error_code ec;
        boost::filesystem::remove_all(peerDir, ec);
    }

    void threePaymentsPendingThenAvailable()
    {
        WalletModel model(nullptr, pwalletMain, nullptr);
        model.loadWallet();
        std::vector<std::pair<CAmount, CAmount>> balances;
        // With this as the context object the lambda runs in the test's thread, even for a signal
        // emitted in another one, so the vector needs no lock. It is connected before the balance
        // thread starts so that the first signal is not missed.
        connect(&model, &WalletModel::balanceChanged, this,
                [&](CAmount available, CAmount pending) { balances.emplace_back(available, pending); });
        model.startBalanceThread();

        // Three payments chained from the chain's change coin, each signed with its key.
        const UniValue chain = node.chainInfo();
        // Points into chain, which therefore has to outlive its use. If several outputs had this
        // role, the last would be taken.
        const UniValue* change = nullptr;
        for (size_t i = 0; i < chain["outputs"].size(); ++i) {
            if (chain["outputs"][i]["role"].get_str() == "change") change = &chain["outputs"][i];
        }
        QVERIFY(change);
        const std::vector<TestKey> keys = TestKeys("lockholder", 1);
        QVERIFY(!keys.empty());
        const std::string wif = keys.front().wif.toStdString();
        QString txid = QString::fromStdString((*change)["txid"].get_str());
        int vout = (*change)["vout"].get_int();
        CAmount left = (*change)["value"].get_int64();
        const QString back = QString::fromStdString((*change)["address"].get_str());
        const CAmount fee = ZELLS_PER_COIN / 100;
        std::set<std::string> sent;
        for (int i = 1; i <= 3; ++i) {
            const QString to = QString::fromStdString(node.call("getnewaddress").get_str());
            // The fee is what the outputs leave over, so it comes off the change before the
            // transaction is built. The rounds take 1.01, 2.01 and 3.01 coins, 6.03 in all, of
            // which the wallet receives 6.
            left -= i * ZELLS_PER_COIN + fee;
            const QString raw = peer->cli({"createrawtransaction",
                                           QString("[{\"txid\":\"%1\",\"vout\":%2}]").arg(txid).arg(vout),
                                           QString("{\"%1\":%2,\"%3\":%4}").arg(to, CoinsText(i * ZELLS_PER_COIN), back,
                                                                                 CoinsText(left))});
            QVERIFY(!raw.isEmpty());
            const QJsonObject signedTx = peerObject({"signrawtransaction", raw, "null",
                                                     QString("[\"%1\"]").arg(QString::fromStdString(wif))});
            QVERIFY(signedTx["complete"].toBool());
            // The next round spends this transaction's change while it is still unconfirmed, so
            // the peer has to accept it into its pool first.
            txid = peer->cli({"sendrawtransaction", signedTx["hex"].toString()});
            QVERIFY(!txid.isEmpty());
            sent.insert(txid.toStdString());
            const QJsonObject decoded = peerObject({"decoderawtransaction", signedTx["hex"].toString()});
            // The change may stand at either output index, so the next input's vout is looked up
            // by address in the decoded transaction.
            for (const QJsonValue& out : decoded["vout"].toArray()) {
                if (out.toObject()["scriptPubKey"].toObject()["addresses"].toArray()[0].toString() == back)
                    vout = out.toObject()["n"].toInt();
            }
        }

        // Collects transaction hashes in a set, so several rows of one transaction count once.
        const auto receivedRows = [&] {
            TransactionTableModel* table = model.getTransactionTableModel();
            std::set<std::string> hashes;
            for (int row = 0; row < table->rowCount(); ++row) {
                const QModelIndex index = table->index(row, 0);
                if (index.data(TransactionTableModel::RecordTypeRole).toInt() == TransactionRecord::ReceivedWithAddress)
                    hashes.insert(index.data(TransactionTableModel::TxHashTextRole).toString().toStdString());
            }
            return hashes;
        };
        QVERIFY(waitFor([&] { return node.call("getrawmempool").size() == 3; }));
        QElapsedTimer sincePool;
        sincePool.start();
        // Equality also demands that the table shows no other received payment, including any from
        // the wallet's earlier history.
        QVERIFY(waitFor([&] { return receivedRows() == sent; }));
        const qint64 rowsAfter = sincePool.elapsed();
        const CAmount pending = ZellsOf(node.call("getunconfirmedbalance"));
        // 1 + 2 + 3 coins; the fees are paid from the peer's side and do not lower it.
        QCOMPARE(pending, 6 * ZELLS_PER_COIN);
        // No signal may have come yet, and back() on an empty vector is undefined. The later wait
        // can drop this check because the vector only grows.
        QVERIFY(waitFor([&] { return !balances.empty() && balances.back().second == pending; }));
        const qint64 pendingAfter = sincePool.elapsed();

        const std::string block = peer->cli({"generate", "1"}).toStdString();
        // An empty pool on the node shows that the block with the payments has arrived there.
        QVERIFY(waitFor([&] { return node.call("getrawmempool").size() == 0; }));
        QElapsedTimer sinceBlock;
        sinceBlock.start();
        const CAmount available = ZellsOf(node.call("getbalance"));
        // Exact only because the wallet has no other spendable coins on this chain.
        QCOMPARE(available, 6 * ZELLS_PER_COIN);
        QVERIFY(waitFor([&] { return balances.back().first == available; }));
        // Both halves come from the same signal, so the pending amount must have been updated
        // together with the available one.
        QCOMPARE(balances.back().second, ZellsOf(node.call("getunconfirmedbalance")));
        // The times are reported, not checked, and include the polling delay of the waits.
        qInfo("3 payments: rows %lld ms and the pending balance %lld ms after the pool; the available balance %lld ms "
              "after the block",
              rowsAfter, pendingAfter, sinceBlock.elapsed());
    }
};

VESK_QT_TEST(WalletBalanceForkTests)

#include "walletbalance_fork_tests.moc"
