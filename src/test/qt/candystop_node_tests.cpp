#include <qt/fork/candypage.h>
#include <qt/fork/getcandyworker.h>
#include <qt/shell/pelorinwindow.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/walletdialogs.h>
#include <test/qt/walletwindowfixture.h>

#include <QFile>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

/** The node stops while the candy page's worker has a claim of the wallet in hand. */
class CandyStopNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    WalletWindowFixture fixture;

    /** The node's log says its shutdown has freed everything, the wallet among it. */
    bool shutdownDone() const
    {
        QFile log(node.dataDir() + "/regtest/debug.log");
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("Shutdown: done");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start(), node.error().c_str());
        QVERIFY(OpenWalletWindow(fixture, 1280, 800, "gotoCandyPage"));
    }

    void cleanupTestCase() { fixture.tearDown(node); }

    void claimHandedOverWhenTheNodeStopsNeverReachesTheFreedWallet()
    {
        CandyPage* page = Find<CandyPage>(*fixture.window, "CandyPage");
        QThread* workerThread = page->findChild<QThread*>();
        QVERIFY(workerThread);
        // The worker's thread is held on an earlier task while the stop runs: the claim comes
        // next in its queue, after the node's shutdown has freed the wallet.
        std::atomic<bool> stopping{false};
        std::atomic<int> pendingAfterShutdown{-1};
        QObject gate;
        gate.moveToThread(workerThread);
        QMetaObject::invokeMethod(&gate, [&] {
            while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (int i = 0; i < 12000 && !shutdownDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pendingAfterShutdown = shutdownDone() ? int(page->claimRunning()) : -1;
        }, Qt::QueuedConnection);
        CandyClaim claim;
        claim.candy.nCandyAmount = 1000;
        claim.nTotal = 1000;
        QVERIFY(page->startClaim(claim));
        QVERIFY(page->claimRunning());

        stopping = true;
        // The program's order: views detached, the node shut down, then the window goes.
        fixture.tearDown(node);
        QCOMPARE(pendingAfterShutdown.load(), 0);
    }
};

VESK_QT_TEST(CandyStopNodeTests)

#include "candystop_node_tests.moc"
