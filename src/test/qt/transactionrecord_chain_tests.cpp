/*
 * Runs two Qt test classes against a node on a prepared chain, with a peer daemon on a second copy
 * of the same chain, and checks the transaction table's rows once blocks have taken the wallet's
 * transactions. A typical test sends a payment by a node command, lets the peer mine it, feeds the
 * decomposed transaction to the table model through show(), and compares the cells with wallet and
 * command results. Qt runs the slots in the order written, and later ones lean on earlier ones:
 * the connection, the chain's height, the rows in the model and the issued asset carry over.
 * Wallet and chain are read under their locks, mostly inside polling waits, because blocks arrive
 * on the node's own threads.
 */
#include <qt/shell/guiresources.h>
#include <qt/models/transactionrecord.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/models/walletmodel.h>

#include <key/base58.h>
#include <node/chainstate.h>
#include <primitives/transaction.h>
#include <script/core_io.h>
#include <script/standard.h>
#include <util/strencodings.h>
#include <util/ui_interface.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletrows.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

uint256 TxId(const std::string& hex)
{
    uint256 hash;
    hash.SetHexString(hex);
    return hash;
}

// Holds the chain lock for one read only. The waits call this again and again, and the node needs
// the same lock between two polls to connect the block they wait for.
int Height()
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return chainActive.Height();
}

// A block can raise the height before the wallet has taken in its transactions, so tests that look
// up a transaction which came from the peer wait on this as well as on Height().
bool InWallet(const uint256& txid)
{
    LockGuard<RecursiveMutex> lock(pwalletMain->cs_wallet);
    return pwalletMain->LookupWalletTx(txid) != nullptr;
}

// Command replies carry coins as a decimal number, which a double may hold slightly below its true
// value. Rounding to the nearest unit keeps the exact comparisons from missing by one, as
// truncation could. The sign survives: a negative fee stays negative.
CAmount Zells(const UniValue& coins)
{
    return static_cast<CAmount>(std::llround(coins.get_real() * ZELLS_PER_COIN));
}

// Grabs the table without showing a window and stores it in gui-screens beside the program's
// directory. The model is set before the columns are fitted, since their widths come from its
// contents.
void SaveScreen(QAbstractItemModel& model, const QString& name)
{
    QTableView view;
    view.setModel(&model);
    view.resize(1200, 240);
    view.horizontalHeader()->setStretchLastSection(true);
    view.resizeColumnsToContents();
    const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(view.grab().save(dir + "/" + name));
}

/** A node on a prepared chain, its wallet model, and a peer daemon on a second copy of the chain. */
class ChainFixture
{
public:
    explicit ChainFixture(const std::string& chain) : node(chain) {}

    GuiTestNode node;
    std::unique_ptr<QTemporaryDir> peerDir;
    std::unique_ptr<GuiTestPeer> peer;
    std::unique_ptr<WalletModel> walletModel;

    /** The node started, the peer started on its own copy (dialling the node when dial is set). */
    bool start(bool dial, std::string& error)
    {
        RegisterGuiResources();
        if (!node.start()) {
            error = node.error();
            return false;
        }
        // Has to follow node.start(), as the model is built on the running node's pwalletMain.
        walletModel.reset(new WalletModel(nullptr, pwalletMain, nullptr));
        const QString base = QString(TEST_BUILD_DIR) + "/test-qt-nodes";
        QDir().mkpath(base);
        // The peer gets a directory of its own, with the X's replaced by a unique suffix, so it
        // never shares files with the node. The chain must be copied there before the daemon
        // starts on it.
        peerDir.reset(new QTemporaryDir(base + "/chainpeer-XXXXXX"));
        if (!peerDir->isValid() || !node.copyChainTo(peerDir->path())) {
            error = "the peer's copy: " + node.error();
            return false;
        }
        // Port 0 stands for a peer that dials nobody; a test then has to connect the two itself.
        peer.reset(new GuiTestPeer(dial ? node.port() : 0, peerDir->path()));
        if (!peer->start()) {
            error = peer->error();
            return false;
        }
        // Both sides must begin at the same height, because the tests work out the height to wait
        // for from the node's own count plus the blocks the peer is told to mine.
        return peerHeight() == Height();
    }

    // Takes things down in reverse order of need: the peer process before the directory it runs
    // in, and the wallet model before the node whose wallet it uses. Table models built on the
    // same wallet are reset by the test classes before they call this.
    void stop()
    {
        peer.reset();
        walletModel.reset();
        node.stop();
        peerDir.reset();
    }

    QString run(const QStringList& args) { return CliOrWarn(node, args); }

    // A failed command gives a warning and an empty string, so callers test isEmpty() to notice
    // it. Through toInt() a failure reads as 0, which is what peerHeight() then returns.
    QString onPeer(const QStringList& args)
    {
        int status = -1;
        const QString out = peer->cli(args, &status);
        if (status != 0) qWarning("peer %s failed: %s", qPrintable(args.join(' ')), qPrintable(out));
        return status == 0 ? out : QString();
    }

    /** The node's command; an error object becomes a warning and a null value. */
    UniValue call(const std::string& method, const std::vector<UniValue>& args = {})
    {
        UniValue params(UniValue::VARR);
        for (const UniValue& arg : args) params.push_back(arg);
        return node.callOrWarn(method, params);
    }

    int peerHeight() { return onPeer({"getblockcount"}).toInt(); }

    /** The prepared chain's tip is old, so the sync would wait for a block that never comes. */
    static bool PastTheChainWait(const std::function<QString(const QStringList&)>& cli)
    {
        // Each round reads the sync state and, if the chain stage is not yet done, tells the node
        // to go on to the next stage. Success is reported only from a status that was read, never
        // from the "next" command itself. A failed command yields text that does not parse as an
        // object and ends the loop at once.
        for (int i = 0; i < 5; ++i) {
            UniValue status;
            if (!status.read(cli({"mnsync", "status"}).toStdString()) || !status.isObject()) return false;
            if (status["IsBlockchainSynced"].isTrue()) return true;
            cli({"mnsync", "next"});
        }
        return false;
    }

    bool nodePastTheChainWait()
    {
        return PastTheChainWait([this](const QStringList& args) { return run(args); });
    }

    bool peerPastTheChainWait()
    {
        return PastTheChainWait([this](const QStringList& args) { return onPeer(args); });
    }

    /** Waits for the transactions in the peer's pool, lets the peer mine them, waits for the block at the node. */
    bool minedByPeer(const QStringList& txids)
    {
        // Mining before the payments have reached the peer would give a block without them, and
        // the caller's row would stay unconfirmed. So every id must show up in the peer's pool
        // first.
        for (const QString& txid : txids) {
            if (!WaitFor([&] { return onPeer({"getrawmempool"}).contains(txid); })) {
                qWarning("%s never reached the peer's pool", qPrintable(txid));
                return false;
            }
        }
        // Taken before the peer mines: the block may reach the node before the command returns,
        // and a target read afterwards would then be one too high and never met. With the node at
        // 300, the wait is for 301.
        const int target = Height() + 1;
        if (onPeer({"generate", "1"}).isEmpty()) return false;
        return WaitFor([&] { return Height() == target; });
    }
};

} // namespace

/**
 * Rows of the node's own payments on the fork-era chain, where blocks take the wallet's
 * transactions: a payment the peer's block makes void, and one to the peer as it gets deeper.
 */
class TransactionRecordChainTests : public QObject
{
    Q_OBJECT

    ChainFixture f{"fork"};
    std::unique_ptr<TransactionTableModel> model;
    bool updated = false;

    // Decomposes the wallet's current version of the transaction and hands the rows to the model.
    // Tests call it after the state they want to see has come about.
    void show(const uint256& txid, int change)
    {
        model->updateTransactionRows(txid, Decompose(txid), change, true, updated);
    }

private Q_SLOTS:
    void initTestCase()
    {
        std::string error;
        // The peer stays apart until the conflict is mined.
        QVERIFY2(f.start(false, error), error.c_str());
        QVERIFY(f.node.importTestKeys("lockholder", 1));
        QVERIFY(Zells(f.call("getbalance")) > 100 * ZELLS_PER_COIN);
        QVERIFY(f.nodePastTheChainWait());
        model.reset(new TransactionTableModel(nullptr, pwalletMain, 0, nullptr, f.walletModel->getAddressTableModel()));
    }

    void cleanupTestCase()
    {
        model.reset();
        f.stop();
    }

    void paymentVoidedByABlockOfThePeer()
    {
        // A masternode's collateral address: a key this wallet lacks.
        const std::string foreign = f.node.chainInfo()["outputs"][0]["address"].get_str();
        // The node has no connection yet, so this payment stays in its own pool and the peer knows
        // nothing of it. That leaves the peer free to accept another spend of the same coins.
        const UniValue sent = f.call("sendtoaddress", {UniValue(foreign), UniValue(10)});
        QVERIFY(sent.isStr());
        const uint256 own = TxId(sent.get_str());
        QVERIFY(f.run({"getrawmempool"}).contains(QString::fromStdString(sent.get_str())));

        // The same coins to the same address with a higher fee: a different transaction.
        std::string rival;
        {
            // The rival keeps the inputs and the change but pays the foreign address 1000 units
            // less, which raises the fee by 1000 and alters the id. The old signatures cover the
            // old outputs, so they are cleared and the transaction is signed afresh.
            WalletLocks locks(*pwalletMain);
            CMutableTransaction mtx(pwalletMain->LookupWalletTx(own)->tx);
            for (CTxIn& in : mtx.vin) in.scriptSig.clear();
            for (CTxOut& out : mtx.vout) {
                if (pwalletMain->IsMineOutput(out) == 0) out.nValue -= 1000;
            }
            rival = EncodeTransactionHex(CTransaction(mtx));
        }
        // Signed by the node, which holds the keys, but sent through the peer: the node's pool
        // already has a transaction spending these inputs.
        const UniValue signedRival = f.call("signrawtransaction", {UniValue(rival)});
        QVERIFY(signedRival.isObject() && signedRival["complete"].isTrue());
        const QString rivalId = f.onPeer({"sendrawtransaction", QString::fromStdString(signedRival["hex"].get_str())});
        QVERIFY(!rivalId.isEmpty());
        QVERIFY(rivalId != QString::fromStdString(sent.get_str()));
        const int before = Height();
        QVERIFY(!f.onPeer({"generate", "1"}).isEmpty());
        // The peer's block exists by now, yet the node has not seen it: its own payment must still
        // be pooled, or the conflict would not come from the block that arrives next.
        QVERIFY(f.run({"getrawmempool"}).contains(QString::fromStdString(sent.get_str())));

        // Connecting lets the node fetch the one block it lacks. The waits then follow its effects
        // in turn: the height goes up by one, the rival enters the wallet, and the depth of the
        // wallet's own payment turns negative, which marks it as conflicted with a mined
        // transaction.
        f.call("addnode", {UniValue("127.0.0.1:" + std::to_string(f.peer->port())), UniValue("onetry")});
        QVERIFY(WaitFor([&] { return Height() == before + 1; }));
        QVERIFY(WaitFor([&] { return InWallet(TxId(rivalId.toStdString())); }));
        QVERIFY(WaitFor([&] {
            WalletLocks locks(*pwalletMain);
            return pwalletMain->LookupWalletTx(own)->ChainDepth(true) < 0;
        }));
        QVERIFY(!f.run({"getrawmempool"}).contains(QString::fromStdString(sent.get_str())));

        show(own, CT_NEW);
        const QList<int> rows = RowsOf(*model, own);
        QCOMPARE(rows.size(), 1);
        QVERIFY(Fresh(*model, rows[0]));
        QCOMPARE(StatusOf(*model, rows[0]), QString("Conflicted"));
        QVERIFY(SameIcon(model->data(model->index(rows[0], 0), Qt::DecorationRole), "transaction_conflicted"));
        QVERIFY(!model->data(model->index(rows[0], 0), TransactionTableModel::CountsForBalanceRole).toBool());
        QCOMPARE(model->data(model->index(rows[0], 6), Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
        // The block's rival counts: it is mined.
        const uint256 rivalHash = TxId(rivalId.toStdString());
        // The rival spends the wallet's coins too, so it gets a row of its own. Of the two
        // payments just this one counts, with the single confirmation its block gives it.
        show(rivalHash, CT_NEW);
        const QList<int> rivalRows = RowsOf(*model, rivalHash);
        QCOMPARE(rivalRows.size(), 1);
        QVERIFY(Fresh(*model, rivalRows[0]));
        QCOMPARE(StatusOf(*model, rivalRows[0]), QString("Confirming (1 of 6 recommended confirmations)"));
    }

    void paymentToThePeerGetsDeeper()
    {
        // Blocks from the peer can put the node back into its chain sync, where it refuses
        // payments, so the wait is passed again before sending. The test also needs the connection
        // made in the previous slot: without it the payment would not reach the peer's pool.
        QVERIFY(f.nodePastTheChainWait());
        const QString peerAddress = f.onPeer({"getnewaddress"});
        QVERIFY(!peerAddress.isEmpty());
        const UniValue sent = f.call("sendtoaddress", {UniValue(peerAddress.toStdString()), UniValue(5)});
        QVERIFY(sent.isStr());
        const uint256 txid = TxId(sent.get_str());
        QVERIFY(f.minedByPeer({QString::fromStdString(sent.get_str())}));

        show(txid, CT_NEW);
        const QList<int> rows = RowsOf(*model, txid);
        // The change makes no row; the fee goes onto the payment.
        QCOMPARE(rows.size(), 1);
        const int row = rows[0];
        QVERIFY(Fresh(*model, row));
        QCOMPARE(model->data(model->index(row, 3), Qt::DisplayRole).toString(), QString("Sent to"));
        // The peer's address has no label here.
        QCOMPARE(model->data(model->index(row, 4), Qt::DisplayRole).toString(), " (" + peerAddress + ")");
        QCOMPARE(model->data(model->index(row, 4), Qt::ForegroundRole).value<QColor>(), QColor(140, 140, 140));
        const UniValue tx = f.call("gettransaction", {UniValue(sent.get_str())});
        QVERIFY(tx.isObject());
        // The command reports the fee as a negative number, so adding it makes the amount more
        // negative. A fee of 0.001 coins gives -5.001 coins in the one row.
        QCOMPARE(model->data(model->index(row, 6), Qt::EditRole).toLongLong(),
                 qlonglong(-5 * ZELLS_PER_COIN + Zells(tx["fee"])));
        QVERIFY(model->data(model->index(row, 0), TransactionTableModel::CountsForBalanceRole).toBool());
        QCOMPARE(model->data(model->index(row, 6), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        QCOMPARE(StatusOf(*model, row), QString("Confirming (1 of 6 recommended confirmations)"));
        QVERIFY(SameIcon(model->data(model->index(row, 0), Qt::DecorationRole), "transaction_1"));

        // The payment already has one confirmation, and two more blocks make three, which both the
        // text and the icon must show. show() is not called again: the existing row has to pick up
        // the new depth when it is read.
        const int target = Height() + 2;
        QVERIFY(!f.onPeer({"generate", "2"}).isEmpty());
        QVERIFY(WaitFor([&] { return Height() == target; }));
        QVERIFY(Fresh(*model, row));
        QCOMPARE(StatusOf(*model, row), QString("Confirming (3 of 6 recommended confirmations)"));
        QVERIFY(SameIcon(model->data(model->index(row, 0), Qt::DecorationRole), "transaction_3"));
        QCOMPARE(model->data(model->index(row, 6), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
        for (int r = 0; r < model->rowCount(); ++r) QVERIFY(Fresh(*model, r));
        SaveScreen(*model, "transaction-table-fork-chain.png");
    }

    // A payment no peer asked for, mined in the node's own block: its details do not say it waits
    // for its broadcast.
    void ownBlockTakesAPaymentNoPeerAskedFor()
    {
        // With no connection left, no peer can ask for the payment, which keeps it in the
        // not-yet-broadcast state the first status line must show. The count is polled until it is
        // 0, as the disconnect need not be finished when the command returns.
        f.call("disconnectnode", {UniValue("127.0.0.1:" + std::to_string(f.peer->port()))});
        QVERIFY(WaitFor([&] { return f.call("getconnectioncount").get_int() == 0; }));
        QVERIFY(f.nodePastTheChainWait());
        const std::string foreign = f.node.chainInfo()["outputs"][0]["address"].get_str();
        const UniValue sent = f.call("sendtoaddress", {UniValue(foreign), UniValue(3)});
        QVERIFY(sent.isStr());
        const uint256 txid = TxId(sent.get_str());
        show(txid, CT_NEW);
        QCOMPARE(RowsOf(*model, txid).size(), 1);
        // The first line of the details as the dialog shows them.
        const auto status = [&] {
            // Turning the HTML into plain text and its non-breaking spaces into ordinary ones
            // allows a comparison with a plain string. Each call asks the model again, so the
            // second check sees the state after the block.
            QTextDocument details;
            details.setHtml(model->data(model->index(RowsOf(*model, txid).value(0), 0),
                                        TransactionTableModel::DetailsHtmlRole).toString());
            return details.toPlainText().replace(QChar(0x00a0), ' ').section('\n', 0, 0);
        };
        QCOMPARE(status(), QString("Status: 0/unconfirmed, in memory pool, has not been successfully broadcast yet"));
        const int target = Height() + 1;
        // Mined by the node itself, since the peer is cut off and has never seen the payment.
        QVERIFY(!f.run({"generate", "1"}).isEmpty());
        QVERIFY(WaitFor([&] { return Height() == target; }));
        QCOMPARE(status(), QString("Status: 1 of 6 recommended confirmations"));
    }
};

VESK_QT_TEST(TransactionRecordChainTests)

/** Rows of asset transactions on the asset chain: the wallet's own issue and an asset it receives. */
class TransactionRecordAssetChainTests : public QObject
{
    Q_OBJECT

    static constexpr int DECIMALS = 4;
    // Units in one whole asset, 10 to the power of DECIMALS: 10^4 = 10000. Records hold asset
    // amounts in these units, so a transfer of 100 appears as 1000000. The two must be changed
    // together.
    static constexpr CAmount UNIT = 10000;
    static constexpr int FIRST_ISSUE = 500000;
    static constexpr int CANDY = 10000;

    ChainFixture f{"asset"};
    std::unique_ptr<TransactionTableModel> model;
    // Set by issueCountsItsFeeOnce and used by the slots after it, which check first that it is
    // not empty.
    std::string assetId;
    bool updated = false;

    QList<int> show(const uint256& txid)
    {
        model->updateTransactionRows(txid, Decompose(txid), CT_NEW, true, updated);
        return RowsOf(*model, txid);
    }

private Q_SLOTS:
    void initTestCase()
    {
        std::string error;
        // Here the peer dials the node from the start, so payments reach its pool without further
        // steps.
        QVERIFY2(f.start(true, error), error.c_str());
        QVERIFY(WaitFor([&] { return f.run({"getconnectioncount"}).toInt() >= 1; }));
        QVERIFY(f.node.importTestKeys("masternode", 2));
        QCOMPARE(Zells(f.call("getbalance")), 2000 * ZELLS_PER_COIN);
        QVERIFY(f.nodePastTheChainWait());
        QVERIFY(f.peerPastTheChainWait());
        // The next block is the first where an issue burns coins, and so is allowed.
        const int target = Height() + 1;
        QVERIFY(!f.onPeer({"generate", "1"}).isEmpty());
        QVERIFY(WaitFor([&] { return Height() == target; }));
        model.reset(new TransactionTableModel(nullptr, pwalletMain, 0, nullptr, f.walletModel->getAddressTableModel()));
    }

    void cleanupTestCase()
    {
        model.reset();
        f.stop();
    }

    void issueCountsItsFeeOnce()
    {
        // Held back, so that the wallet's own issue can be mined with a second foreign coin output.
        pwalletMain->SetBroadcastTransactions(false);
        const UniValue issued = f.call("issueasset", {UniValue("zeta"), UniValue("ZetaToken"), UniValue("An asset of the chain."),
                                                      UniValue("zt"), UniValue(1000000), UniValue(FIRST_ISSUE),
                                                      UniValue(DECIMALS), UniValue(true), UniValue(true), UniValue(CANDY),
                                                      UniValue(1), UniValue("first issue")});
        pwalletMain->SetBroadcastTransactions(true);
        QVERIFY(issued.isObject());
        assetId = issued["assetId"].get_str();
        // The issue must exist in the wallet alone. Were it pooled, the extended version below
        // would be a second spend of the same coins.
        QVERIFY(!f.run({"getrawmempool"}).contains(QString::fromStdString(issued["txId"].get_str())));
        std::string extended;
        {
            // A masternode's collateral address: a key this wallet lacks.
            const CScript foreign = BuildScriptForDestination(
                CBase58Address(f.node.chainInfo()["outputs"][2]["address"].get_str()).GetDestination());
            WalletLocks locks(*pwalletMain);
            CMutableTransaction mtx(pwalletMain->LookupWalletTx(TxId(issued["txId"].get_str()))->tx);
            for (CTxIn& in : mtx.vin) in.scriptSig.clear();
            bool paid = false;
            for (CTxOut& out : mtx.vout) {
                // Moves one coin from the first plain coin output the wallet owns, its change, to
                // a new foreign output. The sum of the outputs stays the same and so does the fee;
                // the flag keeps a second own output from being reduced as well.
                if (!paid && out.IsPlainCoinOutput() && pwalletMain->IsMineOutput(out) != 0) {
                    out.nValue -= ZELLS_PER_COIN;
                    paid = true;
                }
            }
            QVERIFY(paid);
            mtx.vout.push_back(CTxOut(ZELLS_PER_COIN, foreign));
            extended = EncodeTransactionHex(CTransaction(mtx));
        }
        const UniValue signedIssue = f.call("signrawtransaction", {UniValue(extended)});
        QVERIFY(signedIssue.isObject() && signedIssue["complete"].isTrue());
        const UniValue sent = f.call("sendrawtransaction", {signedIssue["hex"]});
        QVERIFY(sent.isStr());
        const std::string txid = sent.get_str();
        QVERIFY(f.minedByPeer({QString::fromStdString(txid)}));
        QVERIFY(WaitFor([&] { return InWallet(TxId(txid)); }));

        CAmount burnt = 0;
        {
            WalletLocks locks(*pwalletMain);
            for (const CTxOut& out : pwalletMain->LookupWalletTx(TxId(txid))->tx.vout) {
                // Sums the plain coins that leave the wallet, which takes in the added one-coin
                // payment as well as the burn. Asset outputs are passed over.
                if (out.IsPlainCoinOutput() && pwalletMain->IsMineOutput(out) == 0) burnt += out.nValue;
            }
        }
        QVERIFY(burnt > 0);
        const UniValue tx = f.call("gettransaction", {UniValue(txid)});
        QVERIFY(tx.isObject());
        const CAmount fee = -Zells(tx["fee"]);
        // The upper bound shows that the extra output was not taken for a fee, as the fee would
        // then be at least one coin.
        QVERIFY(fee > 0 && fee < ZELLS_PER_COIN);

        const QList<int> rows = show(TxId(txid));
        QVERIFY(!rows.isEmpty());
        CAmount coins = 0;
        CAmount issuedUnits = 0;
        int coinRows = 0;
        for (int row : rows) {
            // The index points at the row's own record, which gives access to fields the table's
            // cells do not show, such as the type and the asset units.
            const auto* rec = static_cast<const TransactionRecord*>(model->index(row, 0).internalPointer());
            if (rec->isCoin) {
                coins += model->data(model->index(row, 0), TransactionTableModel::CoinAmountRole).toLongLong();
                coinRows++;
            }
            if (rec->type == TransactionRecord::FirstDistribute) {
                issuedUnits += rec->assetValue;
                // The row for the issued units must move no coins, or the coin total would count
                // something twice.
                QCOMPARE(rec->debit + rec->credit, CAmount(0));
            }
        }
        // The burn and the second payment; the change makes no row.
        QCOMPARE(coinRows, 2);
        // Two coin rows share one fee. Charged to both, it would make the sum too low by one more
        // fee; left out, too high by one.
        QCOMPARE(coins, -(burnt + fee));
        // The candy part is not in the issue row: (500000 - 10000) * 10000 gives 4900000000 units.
        QCOMPARE(issuedUnits, CAmount(FIRST_ISSUE - CANDY) * UNIT);
    }

    void receivedAssetIsNoCoinCredit()
    {
        QVERIFY(!assetId.empty());
        // The peer gets coins for its fees and some of the asset, then sends part of that back.
        const std::string peerAddress = f.onPeer({"getnewaddress"}).toStdString();
        QVERIFY(!peerAddress.empty());
        const UniValue coins = f.call("sendtoaddress", {UniValue(peerAddress), UniValue(10)});
        const UniValue given = f.call("transferasset", {UniValue(peerAddress), UniValue(assetId), UniValue(100), UniValue(0)});
        QVERIFY(coins.isStr() && given.isObject());
        QVERIFY(f.minedByPeer({QString::fromStdString(coins.get_str()), QString::fromStdString(given["txId"].get_str())}));
        // The block just mined can set the peer back in its sync too, and it has to send a
        // transfer itself further on.
        QVERIFY(f.peerPastTheChainWait());
        // What the wallet gave: the asset's change stays in the wallet and is no payment.
        CAmount givenUnits = 0;
        for (int row : show(TxId(given["txId"].get_str()))) {
            const auto* rec = static_cast<const TransactionRecord*>(model->index(row, 0).internalPointer());
            if (rec->isAsset) {
                givenUnits += rec->assetValue;
                QCOMPARE(rec->address, peerAddress);
            }
        }
        QCOMPARE(givenUnits, -100 * UNIT);

        const QString ownAddress = f.run({"getnewaddress", "from peer"});
        // Read before the peer sends anything back, so that the comparison after the block shows
        // that a received asset leaves the coin balance as it was.
        const CAmount balanceBefore = Zells(f.call("getbalance"));
        const QString back = f.onPeer({"transferasset", ownAddress, QString::fromStdString(assetId), "40", "0"});
        UniValue backReply;
        // Parsing doubles as the check that the command worked; on failure the raw reply is
        // printed.
        QVERIFY2(backReply.read(back.toStdString()) && backReply.isObject(), qPrintable(back));
        const std::string txid = backReply["txId"].get_str();
        QVERIFY(f.minedByPeer({QString::fromStdString(txid)}));
        QVERIFY(WaitFor([&] { return InWallet(TxId(txid)); }));
        QCOMPARE(Zells(f.call("getbalance")), balanceBefore);

        const QList<int> rows = show(TxId(txid));
        QCOMPARE(rows.size(), 1);
        const int row = rows[0];
        QVERIFY(Fresh(*model, row));
        const auto* rec = static_cast<const TransactionRecord*>(model->index(row, 0).internalPointer());
        QVERIFY(rec->isAsset);
        QVERIFY(!rec->isCoin);
        // 40 whole assets are 400000 units. They stand in the asset value alone, while the coin
        // credit and the coin amount role stay 0.
        QCOMPARE(rec->assetValue, 40 * UNIT);
        QCOMPARE(rec->credit, CAmount(0));
        QCOMPARE(QString::fromStdString(rec->address), ownAddress);
        QCOMPARE(model->data(model->index(row, 0), TransactionTableModel::CoinAmountRole).toLongLong(), 0LL);
        QCOMPARE(model->data(model->index(row, 3), Qt::DisplayRole).toString(), QString("Received with"));
        QCOMPARE(model->data(model->index(row, 4), Qt::DisplayRole).toString(), QString("from peer"));
        QCOMPARE(model->data(model->index(row, 5), Qt::DisplayRole).toString(), QString("ZetaToken"));
        QCOMPARE(StatusOf(*model, row), QString("Confirming (1 of 6 recommended confirmations)"));
        for (int r = 0; r < model->rowCount(); ++r) QVERIFY(Fresh(*model, r));
        SaveScreen(*model, "transaction-table-asset-chain.png");
    }

    void coinsAndAssetReceivedTogether()
    {
        QVERIFY(!assetId.empty());
        const std::string peerAddress = f.onPeer({"getnewaddress"}).toStdString();
        const UniValue coins = f.call("sendtoaddress", {UniValue(peerAddress), UniValue(5)});
        const UniValue given = f.call("transferasset", {UniValue(peerAddress), UniValue(assetId), UniValue(50), UniValue(0)});
        QVERIFY(coins.isStr() && given.isObject());
        QVERIFY(f.minedByPeer({QString::fromStdString(coins.get_str()), QString::fromStdString(given["txId"].get_str())}));

        // The peer's coin and asset outputs both to this wallet in one transaction, which the
        // peer's wallet cannot write: the credit is above 0, so the receiving rows are made.
        const QString ownAddress = f.run({"getnewaddress"});
        const CScript own = BuildScriptForDestination(CBase58Address(ownAddress.toStdString()).GetDestination());
        constexpr CAmount FEE = 100000;
        CAmount coinValue = 0;
        std::string raw;
        {
            WalletLocks locks(*pwalletMain);
            CMutableTransaction mtx;
            // Goes through the two payments to the peer and skips the outputs that came back to
            // this wallet as change. What is left, one coin output and one asset output, becomes
            // the inputs. The version ends up as that of the asset transfer, which is visited
            // last.
            for (const UniValue* id : {&coins, &given["txId"]}) {
                const CTransaction& prev = pwalletMain->LookupWalletTx(TxId(id->get_str()))->tx;
                mtx.nVersion = prev.nVersion;
                for (unsigned int i = 0; i < prev.vout.size(); ++i) {
                    if (pwalletMain->IsMineOutput(prev.vout[i]) != 0) continue;
                    mtx.vin.push_back(CTxIn(COutPoint(prev.GetHash(), i)));
                    // The copy keeps the output's contents and swaps only the script, so the asset
                    // passes on whole. The coin output alone pays the fee, which leaves 5 coins
                    // less 100000 units as the expected credit.
                    CTxOut out = prev.vout[i];
                    out.scriptPubKey = own;
                    if (out.IsPlainCoinOutput()) {
                        out.nValue -= FEE;
                        coinValue = out.nValue;
                    }
                    mtx.vout.push_back(out);
                }
            }
            QCOMPARE(mtx.vout.size(), size_t(2));
            raw = EncodeTransactionHex(CTransaction(mtx));
        }
        // Both inputs are locked to the peer's address, whose key this wallet lacks. The peer
        // hands over that key and the node signs with it; the empty second argument means that no
        // previous outputs are supplied.
        UniValue keys(UniValue::VARR);
        keys.push_back(f.onPeer({"dumpprivkey", QString::fromStdString(peerAddress)}).toStdString());
        const UniValue signedTx = f.call("signrawtransaction", {UniValue(raw), UniValue(), keys});
        QVERIFY(signedTx.isObject() && signedTx["complete"].isTrue());
        const UniValue sent = f.call("sendrawtransaction", {signedTx["hex"]});
        QVERIFY(sent.isStr());
        QVERIFY(f.minedByPeer({QString::fromStdString(sent.get_str())}));

        const QList<int> rows = show(TxId(sent.get_str()));
        QCOMPARE(rows.size(), 2);
        CAmount credited = 0, units = 0;
        for (int row : rows) {
            const auto* rec = static_cast<const TransactionRecord*>(model->index(row, 0).internalPointer());
            credited += model->data(model->index(row, 0), TransactionTableModel::CoinAmountRole).toLongLong();
            if (rec->isAsset) units += rec->assetValue;
            QCOMPARE(model->data(model->index(row, 3), Qt::DisplayRole).toString(), QString("Received with"));
        }
        // The coin amount is summed over both rows, so the asset row has to add 0 for the total to
        // match. The units, 50 * 10000 = 500000, must come from the asset row.
        QCOMPARE(credited, coinValue);
        QCOMPARE(units, 50 * UNIT);
    }
};

VESK_QT_TEST(TransactionRecordAssetChainTests)
#include "transactionrecord_chain_tests.moc"
