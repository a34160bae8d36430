#include <qt/guiutil.h>
#include <qt/pelorinamountfield.h>
#include <qt/pelorinwindow.h>
#include <qt/receivecoinsdialog.h>
#include <qt/receiverequestdialog.h>
#include <qt/recentrequeststablemodel.h>
#include <qt/walletframe.h>
#include <qt/walletmodel.h>
#include <qt/walletview.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

namespace {
constexpr int WAIT_MS = 120000;
}

/** The receive page's asset choice on the asset chain: the chain's asset, its unit and decimals. */
class ReceiveAssetsNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node{"asset"};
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

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start({"-checkblockindex=0"}), node.error().c_str());
        QVERIFY(ShowWalletWindow(fixture));
        const QString assetId = QString::fromStdString(node.chainInfo()["asset"]["assetId"].get_str());
        info = QJsonDocument::fromJson(CliOrWarn(node, {"getassetinfo", assetId}).toUtf8()).object();
        QVERIFY(!info["assetName"].toString().isEmpty());
    }

    void cleanupTestCase() { fixture.tearDown(node); }

    void chainAssetIsOfferedWithItsUnit()
    {
        const QString name = info["assetName"].toString();
        // The refresh thread's first pass reads every asset of the chain.
        QVERIFY(WaitFor([&] { return assets()->findText(name) >= 0; }, WAIT_MS));
        QCOMPARE(assets()->itemText(0), QString("VESK"));
        QCOMPARE(assets()->count(), 2);

        auto* zaplock = Find<QCheckBox>(*page(), "checkUseZaplock");
        zaplock->setChecked(true);
        assets()->setCurrentIndex(assets()->findText(name));
        QVERIFY(zaplock->isHidden());
        ReceiveRequestDialog* window = request();
        QVERIFY(window);
        const SendCoinsRecipient rcp = fixture.walletModel->getRecentRequestsTableModel()->requestAt(0).recipient;
        QVERIFY(rcp.isAsset);
        QVERIFY(!rcp.fUseZaplock);
        QCOMPARE(rcp.assetName, name);
        QCOMPARE(rcp.assetUnit, info["assetUnit"].toString());
        QCOMPARE(rcp.assetDecimals, info["assetDecimals"].toInt());
        QVERIFY(!Find<QTextEdit>(*window, "outUri")->toPlainText().contains("Zaplock"));
        QVERIFY(GUIUtil::buildPaymentUri(rcp).contains("assetName="));
        delete window;

        // A typed name is taken as if chosen: back to the coin by typing it, Zaplock shows again.
        assets()->setEditText("VESK");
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
};

VESK_QT_TEST(ReceiveAssetsNodeTests)

#include "receiveassets_node_tests.moc"
