#include <qt/wallet/sendcoinsdialog.h>
#include <qt/wallet/sendcoinsentry.h>
#include <qt/base/pelorinamountfield.h>
#include <qt/base/qvalidatedlineedit.h>
#include <qt/wallet/transactiondescdialog.h>
#include <qt/wallet/transactionfilterproxy.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/wallet/transactionview.h>
#include <qt/shell/walletframe.h>
#include <qt/shell/walletview.h>

#include <primitives/uint256.h>
#include <wallet/wallet.h>
#include <zaplock/zaplock.h>

#include <test/qt/guitestnode.h>
#include <test/qt/masternodenetwork.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QtTest>

namespace {

// Every one of the six masternodes ranks among those that may vote on an input, so each input gets
// the votes a lock needs.
const QStringList NETWORK = {"--masternodes", "6", "--debug", "zaplock"};
// A lock spends only coins this many blocks deep.
constexpr int INPUT_AGE = 6;

} // namespace

/**
 * An instant-locked send of the GUI wallet on the masternode network of the functional tests: the
 * send page's Zaplock option makes a lock request that the six masternodes vote for, and the
 * details the history view opens then read the lock as verified.
 */
class ZaplockDetailsNetworkTests : public QObject
{
    Q_OBJECT

    MasternodeNetwork network;
    GuiTestNode node{"fork"};
    WalletWindowFixture fixture;
    QString lockTxid;

    WalletView* view() const { return fixture.window->wallets()->walletView(PelorinGUI::DEFAULT_WALLET); }
    TransactionView* history() const { return view()->historyView(); }


    int rowOf(const QString& txid) const
    {
        TransactionFilterProxy* proxy = history()->filter();
        for (int r = 0; r < proxy->rowCount(); ++r)
            if (proxy->index(r, 0).data(TransactionTableModel::TxHashTextRole).toString() == txid) return r;
        return -1;
    }

    /** The details text of the transaction's history row, opened by a double click as the user does. */
    void openDetails(const QString& txid, const QString& picture, QString& text)
    {
        QVERIFY(WaitFor([&] { return rowOf(txid) >= 0; }));
        TransactionFilterProxy* proxy = history()->filter();
        const int row = rowOf(txid);
        history()->runDialog = [&](QDialog& dialog) {
            text = static_cast<TransactionDescDialog&>(dialog).detailsText();
            if (picture.isEmpty()) return;
            const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
            QDir().mkpath(dir);
            dialog.grab().save(dir + "/" + picture);
        };
        QTableView* table = history()->table();
        table->scrollTo(proxy->index(row, 0));
        const QPoint cell = table->visualRect(proxy->index(row, TransactionTableModel::AddressColumn)).center();
        QVERIFY(table->viewport()->rect().contains(cell));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        history()->runDialog = nullptr;
        QVERIFY(!text.isEmpty());
    }

private Q_SLOTS:
    void initTestCase()
    {
#ifdef VESK_SANITIZED_BUILD
        QSKIP("a network of masternodes on the fork-era chain is too slow under a sanitizer");
#endif
        QVERIFY2(network.start(NETWORK), qPrintable(network.error()));
        // Votes count only from masternodes the node lists: announced once it is synced, the hub relays them to it.
        QVERIFY2(network.join(node, {"-debug=masternode", "-debug=zaplock"}), qPrintable(network.error()));
        QVERIFY(WaitFor([&] { return CliOrWarn(node, {"masternode", "count"}) == "6"; }));

        QVERIFY(OpenWalletWindow(fixture, 1100, 700));

        const CAmount funds = 50 * ZELLS_PER_COIN;
        const QString funding = node.payFromChainChange(CliOrWarn(node, {"getnewaddress"}), funds);
        QVERIFY2(!funding.isEmpty(), node.error().c_str());
        QVERIFY(WaitFor([&] { return network.onHub({"getrawmempool"}).contains(funding); }));
        QVERIFY2(network.mine(INPUT_AGE) > 0, qPrintable(network.error()));
        QVERIFY(network.hasHubTip(node));
        QVERIFY(WaitFor([&] { return pwalletMain->GetAvailableBalance() >= funds; }));
    }

    void cleanupTestCase()
    {
        fixture.tearDown(node);
        network.stop();
    }

    void lockedSendGetsTheQuorumsVotes()
    {
        view()->gotoSendCoinsPage();
        auto* page = view()->findChild<SendCoinsDialog*>();
        QVERIFY(page);
        SendCoinsEntry* entry = page->entryList().value(0);
        QVERIFY(entry);
        const QString payee = network.onHub({"getnewaddress"});
        QVERIFY(!payee.isEmpty());
        QTest::keyClicks(entry->findChild<QValidatedLineEdit*>("payTo"), payee);
        QTest::keyClicks(entry->findChild<PelorinAmountField*>("payAmount")->findChild<QAbstractSpinBox*>(), "10");
        Find<QCheckBox>(*page, "checkUseZaplock")->setChecked(true);

        ModalScript script;
        QString question;
        script.then(ModalScript::answerBox("Confirm send coins", &question, "Yes"));
        QTest::mouseClick(Find<QPushButton>(*page, "sendButton"), Qt::LeftButton);
        QVERIFY2(script.finished() && script.unexpected.isEmpty(), qPrintable(script.unexpected.join('\n')));
        QVERIFY2(question.contains("and Zaplock"), qPrintable(question));

        UniValue sent;
        QVERIFY(sent.read(CliOrWarn(node, {"listtransactions", "*", "1"}).toStdString()) && sent.size() == 1);
        QCOMPARE(QString::fromStdString(sent[0]["category"].get_str()), QString("send"));
        lockTxid = QString::fromStdString(sent[0]["txid"].get_str());
        uint256 hash;
        hash.SetHexString(lockTxid.toStdString());
        QVERIFY(WaitFor([&] { return g_zaplock.IsTxFullyLocked(hash); }));
        // The hub too took the votes for a lock.
        QVERIFY(WaitFor([&] { return network.onHub({"gettransaction", lockTxid}).contains("\"instantlock\": true"); }));
    }

    void detailsReadTheLockAsVerified_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("picture");
        // A lock counts as five confirmations more while the transaction is at most five deep.
        QTest::newRow("in the pool") << 0 << "5 of 6 recommended confirmations (verified via Zaplock)" << "zaplock-details.png";
        QTest::newRow("in a block") << 1 << "6 confirmations (verified via Zaplock)" << "";
    }

    void detailsReadTheLockAsVerified()
    {
        QFETCH(int, blocks);
        QFETCH(QString, status);
        QFETCH(QString, picture);
        QVERIFY(!lockTxid.isEmpty());
        if (blocks > 0) {
            QVERIFY2(network.mine(blocks) > 0, qPrintable(network.error()));
            QVERIFY(network.hasHubTip(node));
        }
        view()->gotoHistoryPage();
        QVERIFY(QTest::qWaitForWindowExposed(history()));
        QString text;
        openDetails(lockTxid, picture, text);
        if (QTest::currentTestFailed()) return;
        // The status is escaped as one line: its spaces do not break.
        text.replace(QChar(0x00a0), ' ');
        // Then the nodes that fetched it: the hub, and whoever asked for its lock request.
        const QString line = text.section('\n', 0, 0);
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape("Status: " + status) +
                                    ", broadcast through [1-9][0-9]* node\\(s\\)$")
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));
        QVERIFY2(text.contains("Transaction ID: " + lockTxid), qPrintable(text));
    }
};

VESK_QT_TEST(ZaplockDetailsNetworkTests)

#include "zaplockdetails_network_tests.moc"
