#include <qt/shell/modaloverlay.h>
#include <qt/shell/walletframe.h>
#include <qt/shell/walletview.h>
#include <qt/wallet/overviewpage.h>

#include <masternode/sync.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletwindowfixture.h>

#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

namespace {

constexpr int WAIT_MS = 60000;

QImage Shown(const QLabel* label)
{
    return label->pixmap(Qt::ReturnByValue).toImage();
}

} // namespace

/**
 * A lone regtest node behind the wallet window: the overlay, the status bar and the wallet's
 * out-of-sync mark tell one story of where the node is, first on the old genesis tip, then with a
 * current tip and no peer to fetch the masternode data from.
 */
class SyncAccountNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    WalletWindowFixture fixture;
    ModalOverlay* overlay = nullptr;
    QLabel* label = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* blocks = nullptr;
    QLabel* outOfSync = nullptr;

    void saveScreen(const char* name)
    {
        const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
        QDir().mkpath(dir);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(fixture.window->grab().save(dir + "/" + name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(pwalletMain);
        fixture.setUp();
        PelorinGUI& window = *fixture.window;
        window.attachClientModel(fixture.clientModel);
        QVERIFY(window.addWalletView(PelorinGUI::DEFAULT_WALLET, fixture.walletModel));
        QVERIFY(window.showWalletView(PelorinGUI::DEFAULT_WALLET));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        overlay = window.findChild<ModalOverlay*>();
        QVERIFY(overlay);
        label = Find<QLabel>(window, "progressBarLabel");
        bar = Find<QProgressBar>(window, "syncProgressBar");
        blocks = Find<QLabel>(window, "labelBlocksIcon");
        outOfSync = Find<QLabel>(*window.wallets()->shownWalletView()->overview(), "labelQuelmixSyncStatus");
    }

    void cleanupTestCase() { fixture.tearDown(node); }

    // The tip is the genesis block, years old, and no peer told of anything newer: the status bar
    // says how old the tip is; the sync overlay, which is for blocks on their way, stays out.
    void oldTipIsBehindEverywhere()
    {
        QCOMPARE(fixture.clientModel->chainHeight(), 0);
        QVERIFY(!overlay->isLayerVisible());
        QVERIFY2(bar->format().endsWith(" behind"), qPrintable(bar->format()));
        QVERIFY(bar->isVisible());
        // The age reads whole, not cut to a bar sized for a share.
        QTRY_VERIFY2_WITH_TIMEOUT(bar->width() >= QFontMetrics(bar->font()).horizontalAdvance(bar->text()),
                                  qPrintable(QString("%1 px for \"%2\"").arg(bar->width()).arg(bar->text())), WAIT_MS);
        QVERIFY(blocks->toolTip().contains("Catching up..."));
        QVERIFY(outOfSync->isVisible());

        // The share done is one number, and a node years behind is not done.
        const QString percent = Find<QLabel>(*overlay, "percentageProgress")->text();
        QCOMPARE(percent, QString::number(bar->value() / (bar->maximum() / 100.0), 'f', 2) + "%");
        QVERIFY2(bar->value() < bar->maximum(), qPrintable("status bar: " + bar->format() + ", overlay: " + percent));
        QVERIFY(Find<QProgressBar>(*overlay, "progressBar")->value() < 100);
        saveScreen("sync-account-old-tip.png");
    }

    // Blocks of today end the chain's stage; the masternode data then waits for a peer.
    void currentTipWaitsForPeers()
    {
        node.call("generate", RpcArgs({2}));
        QTRY_VERIFY_WITH_TIMEOUT(g_masternodeSync.GetAssetID() == MASTERNODE_SYNC_LIST, WAIT_MS);
        // The tip reaches the window as a queued notice.
        QTRY_VERIFY_WITH_TIMEOUT(!overlay->isLayerVisible(), WAIT_MS);

        // The sync reports its unchanged share every few seconds; the window says what it waits for.
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QString("Additional data waits for peers"), WAIT_MS);
        QVERIFY(!outOfSync->isVisible());
        QVERIFY(label->isVisible());
        QVERIFY2(!bar->isVisible(), qPrintable(bar->format()));
        QCOMPARE(blocks->toolTip(), QString("<nobr>Additional data waits for peers<br>Up to date.<br>The masternode "
                                            "data comes from peers, and none is connected.<br></nobr>"));
        QCOMPARE(Shown(blocks), fixture.platformStyle->tintedIcon(":/icons/light/connect_0").pixmap(16).toImage());
        saveScreen("sync-account-waits-for-peers.png");

        // A peer ends the wait at once; the sync then moves on with it.
        GuiTestPeer peer(node.port());
        QVERIFY2(peer.start(), peer.error().c_str());
        QTRY_VERIFY_WITH_TIMEOUT(label->text() != "Additional data waits for peers", WAIT_MS);
        QVERIFY(g_masternodeSync.IsSynced() || (bar->isVisible() && bar->format() == "Synchronizing additional data: %p%"));
        QTRY_VERIFY_WITH_TIMEOUT(g_masternodeSync.IsSynced(), 3 * WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!label->isVisible(), WAIT_MS);
        QCOMPARE(Shown(blocks), QIcon(":/icons/light/synced").pixmap(16).toImage());
    }

    // A lone node started again on a current tip: the sync's chain stage ends only with a peer.
    void restartedLoneNodeWaitsForPeers()
    {
        const QString lone("0 active connection(s) to Vesk network");
        QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(*fixture.window, "labelConnectionsIcon")->toolTip(), lone, WAIT_MS);
        // The sync starts over and waits, as after a restart; the sync's next report shows it.
        node.call("mnsync", RpcArgs({"reset"}));
        QCOMPARE(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_WAITING);
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QString("Connecting to peers..."), WAIT_MS);
        QVERIFY2(blocks->toolTip().startsWith("<nobr>Processed 2 block(s) of transaction history.<br>"),
                 qPrintable(blocks->toolTip()));
        QVERIFY(label->isVisible());
        QVERIFY2(!bar->isVisible(), qPrintable(bar->format()));
        QVERIFY2(blocks->toolTip().contains("The last block is recent; the masternode data sync waits for a peer."),
                 qPrintable(blocks->toolTip()));
        QVERIFY(!blocks->toolTip().contains("Catching up..."));
        QCOMPARE(Shown(blocks), fixture.platformStyle->tintedIcon(":/icons/light/connect_0").pixmap(16).toImage());
        QVERIFY(!overlay->isLayerVisible());
        // The mixing waits for the same stage.
        QVERIFY(outOfSync->isVisible());
        saveScreen("sync-account-chain-stage-waits.png");

        // A peer: the status bar follows the catch-up with it at once, before any new block.
        GuiTestPeer peer(node.port());
        QVERIFY2(peer.start(), peer.error().c_str());
        QTRY_VERIFY_WITH_TIMEOUT(label->text() != "Connecting to peers...", WAIT_MS);
        if (!g_masternodeSync.IsBlockchainSynced()) {
            QCOMPARE(label->text(), QString("Synchronizing with network..."));
            QVERIFY(bar->isVisible());
            QVERIFY(blocks->toolTip().contains("Catching up..."));
        }
    }
};

VESK_QT_TEST(SyncAccountNodeTests)
#include "syncaccount_node_tests.moc"
