#include <qt/base/guiutil.h>
#include <qt/base/pelorinamountfield.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/wallet/receivecoinsdialog.h>
#include <qt/payment/receiverequestdialog.h>
#include <qt/payment/recentrequeststablemodel.h>
#include <qt/shell/walletframe.h>
#include <qt/models/walletmodel.h>
#include <qt/shell/walletview.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {
constexpr int WAIT_MS = 120000;
}

/** The receive page's asset choice on the asset chain: the chain's asset, its unit and decimals. */
class ReceiveAssetsNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node{"asset"};
    std::unique_ptr<GuiTestPeer> peer;
    WalletWindowFixture fixture;
    QJsonObject info;

    ReceiveCoinsDialog* page() const { return Find<ReceiveCoinsDialog>(*fixture.window, "ReceiveCoinsDialog"); }
    QComboBox* assets() const { return Find<QComboBox>(*page(), "assetsComboBox"); }

    ReceiveRequestDialog* request()
    {
        const QList<ReceiveRequestDialog*> before = page()->findChildren<ReceiveRequestDialog*>();
        Find<PelorinAmountField>(*page(), "reqAmount")->setValue(0);
        QTest::mouseClick(Find<QPushButton>(*page(), "receiveButton"), Qt::LeftButton);
        for (ReceiveRequestDialog* d : page()->findChildren<ReceiveRequestDialog*>())
            if (!before.contains(d)) return d;
        return nullptr;
    }

    /** The asset chosen, a request made: an asset request without Zaplock, in the asset's unit and decimals. */
    void requestOfChosenAsset(const QString& name, const QString& unit, int decimals, ReceiveRequestDialog** window)
    {
        assets()->setCurrentIndex(assets()->findText(name));
        QVERIFY(Find<QCheckBox>(*page(), "checkUseZaplock")->isHidden());
        *window = request();
        QVERIFY(*window);
        const SendCoinsRecipient rcp = fixture.walletModel->getRecentRequestsTableModel()->requestAt(0).recipient;
        QVERIFY(rcp.isAsset);
        QVERIFY(!rcp.fUseZaplock);
        QCOMPARE(rcp.assetName, name);
        QCOMPARE(rcp.assetUnit, unit);
        QCOMPARE(rcp.assetDecimals, decimals);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start({"-checkblockindex=0"}), node.error().c_str());
        QVERIFY(ShowWalletWindow(fixture));
        const QString assetId = QString::fromStdString(node.chainInfo()["asset"]["assetId"].get_str());
        info = QJsonDocument::fromJson(CliOrWarn(node, {"getassetinfo", assetId}).toUtf8()).object();
        QVERIFY(!info["assetName"].toString().isEmpty());
    }

    void cleanupTestCase()
    {
        fixture.tearDown(node);
        peer.reset();
        QDir(node.peerDataDir()).removeRecursively();
    }

    void chainAssetIsOfferedWithItsUnit()
    {
        const QString name = info["assetName"].toString();
        // The refresh thread's first pass reads every asset of the chain.
        QVERIFY(WaitFor([&] { return assets()->findText(name) >= 0; }, WAIT_MS));
        // The coin under the network's unit, as on the send page; its requests store the one name.
        QCOMPARE(assets()->itemText(0), QString("tVESK"));
        QCOMPARE(assets()->count(), 2);

        auto* zaplock = Find<QCheckBox>(*page(), "checkUseZaplock");
        zaplock->setChecked(true);
        ReceiveRequestDialog* window = nullptr;
        requestOfChosenAsset(name, info["assetUnit"].toString(), info["assetDecimals"].toInt(), &window);
        if (QTest::currentTestFailed()) return;
        const SendCoinsRecipient rcp = fixture.walletModel->getRecentRequestsTableModel()->requestAt(0).recipient;
        QVERIFY(!Find<QTextEdit>(*window, "outUri")->toPlainText().contains("Zaplock"));
        QVERIFY(GUIUtil::buildPaymentUri(rcp).contains("assetName="));
        delete window;

        // A typed name is taken as if chosen: back to the coin by typing it, Zaplock shows again.
        assets()->setEditText("tVESK");
        window = request();
        QVERIFY(window);
        const SendCoinsRecipient coin = fixture.walletModel->getRecentRequestsTableModel()->requestAt(0).recipient;
        QVERIFY(!coin.isAsset);
        QCOMPARE(coin.assetName, QString("VESK"));
        QVERIFY(!zaplock->isHidden());
        QVERIFY(coin.fUseZaplock);
        delete window;

        // And to the asset by typing its name: its decimals and unit come with it.
        assets()->setEditText(name);
        window = request();
        QVERIFY(window);
        const SendCoinsRecipient typed = fixture.walletModel->getRecentRequestsTableModel()->requestAt(0).recipient;
        QVERIFY(typed.isAsset);
        QCOMPARE(typed.assetDecimals, info["assetDecimals"].toInt());
        QCOMPARE(typed.assetUnit, info["assetUnit"].toString());
        delete window;
    }

    void assetIssuedInABlockJoinsTheChoice()
    {
        // The chain's admin key issues a second asset once issues are allowed; the peer mines its
        // block, and the block's notice brings the name to the open page.
        QVERIFY(node.importTestKeys("appadmin", 1, node.chainInfo()["asset"]["height"].get_int()));
        QVERIFY2(node.startChainPeer(peer), node.error().c_str());
        QVERIFY(WaitForChainSynced([&](const QStringList& args) { return node.cli(args); }));
        // The chain's change coin pays the issue's burn, through the admin address that issues.
        const QString admin = QString::fromStdString(node.chainInfo()["asset"]["admin"].get_str());
        const QString funding = node.payFromChainChange(admin, 450 * ZELLS_PER_COIN);
        QVERIFY2(!funding.isEmpty(), node.error().c_str());
        QVERIFY(WaitFor([&] { return CliOrWarn(*peer, {"getrawmempool"}).contains(funding); }, WAIT_MS));
        const int funded = CliOrWarn(node, {"getblockcount"}).toInt() + 1;
        QVERIFY(!CliOrWarn(*peer, {"generate", "1"}).isEmpty());
        QVERIFY(WaitFor([&] { return CliOrWarn(node, {"getblockcount"}).toInt() == funded; }, WAIT_MS));
        const QString name = "CrateToken";
        QCOMPARE(assets()->findText(name), -1);
        const QString txid = node.issueAsset("crate", name, "ct", 4);
        QVERIFY2(!txid.isEmpty(), node.error().c_str());
        QVERIFY(WaitFor([&] { return CliOrWarn(*peer, {"getrawmempool"}).contains(txid); }, WAIT_MS));
        QVERIFY(!CliOrWarn(*peer, {"generate", "1"}).isEmpty());
        QVERIFY(WaitFor([&] { return assets()->findText(name) >= 0; }, WAIT_MS));

        ReceiveRequestDialog* window = nullptr;
        requestOfChosenAsset(name, "ct", 4, &window);
        delete window;
    }
};

VESK_QT_TEST(ReceiveAssetsNodeTests)

#include "receiveassets_node_tests.moc"
