/*
 * Checks that the client model turns the node's notifications into Qt signals on the window
 * thread. The first class raises the hub's signals by hand on a model built for each test; the
 * second shares one regtest node and one model among its tests. Hub calls reach the model through
 * the event loop, so a test must run events, by processEvents or a QTRY macro, before it reads a
 * spy. The node tests build on each other's chain in the order they are declared: the mining test
 * expects height 5 exactly, so it must come before the test that generates 101 more.
 */
#include <qt/models/bantablemodel.h>
#include <qt/models/clientmodel.h>
#include <qt/models/peertablemodel.h>

#include <consensus/chain.h>
#include <key/base58.h>
#include <key/key.h>
#include <net/net.h>
#include <p2p/alert.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <util/time.h>
#include <consensus/chainparams.h>
#include <masternode/mnman.h>
#include <node/chainstate.h>
#include <util/ui_interface.h>

#include <test/fixtures/alert_key.h>
#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Sets just the two fields the tests compare. The entry belongs to no chain, and the caller must
// keep it alive for the length of the notify call that gets its address.
CBlockIndex Index(int height, uint32_t time)
{
    CBlockIndex index;
    index.nHeight = height;
    index.nTime = time;
    return index;
}

// Generous: the queued calls only wait for the window thread's next turn.
constexpr int WAIT_MS = 60000;

} // namespace

/** The client model with the notification hub driven by the test; no node runs. */
class ClientModelHubTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With no node to choose a network, the test selects one itself before the first model is
    // built.
    void initTestCase() { SelectChainParams("regtest"); }

    // While the first argument is true (initial download), a burst of tips is thinned out. Header
    // 10 passes, header 11 is held back and block 12 passes, so two signals come at once and a
    // third follows later.
    void tipThrottle()
    {
        ClientModel model(nullptr);
        QSignalSpy spy(&model, &ClientModel::numBlocksChanged);
        CBlockIndex first = Index(10, 1000), second = Index(11, 1600), block = Index(12, 1700);
        g_clientNotifier.NotifyHeaderTip(true, &first);
        g_clientNotifier.NotifyHeaderTip(true, &second);
        // Header and block tips are throttled apart: this one passes at once.
        g_clientNotifier.NotifyBlockTip(true, &block);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy[0][0].toInt(), 10);
        QCOMPARE(spy[0][3].toBool(), true);
        QCOMPARE(spy[1][0].toInt(), 12);
        QCOMPARE(spy[1][3].toBool(), false);
        // The stored header tip is not throttled: it already shows 11 and 1600 although the signal
        // for that header is still held back.
        QCOMPARE(model.headerTipHeight(), 11);
        QCOMPARE(model.headerTipTime(), qint64(1600));
        // The held-back header tip arrives when its window ends, the last one of the burst.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, WAIT_MS);
        // The late signal carries the height and time of header 11, and its last argument still
        // marks it as a header.
        QCOMPARE(spy[2][0].toInt(), 11);
        QCOMPARE(spy[2][1].toDateTime().toSecsSinceEpoch(), qint64(1600));
        QCOMPARE(spy[2][3].toBool(), true);

        // Outside the initial download every tip is reported.
        spy.clear();
        for (int height = 20; height < 23; ++height) {
            // This entry is gone before events are processed, so the checks below hold only if its
            // values are taken during the notify call.
            CBlockIndex index = Index(height, 2000);
            g_clientNotifier.NotifyHeaderTip(false, &index);
        }
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy[2][0].toInt(), 22);
    }

    // The report fires at exactly one height, for block and header tips alike; the neighbours
    // 943808 and 943810 must give none.
    void forbidHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("header");
        QTest::addColumn<int>("reports");
        QTest::newRow("block tip at the start") << 943809 << false << 1;
        QTest::newRow("header tip at the start") << 943809 << true << 1;
        QTest::newRow("one below") << 943808 << false << 0;
        QTest::newRow("one above") << 943810 << true << 0;
    }
    void forbidHeight()
    {
        QFETCH(int, height);
        QFETCH(bool, header);
        QFETCH(int, reports);
        ClientModel model(nullptr);
        QSignalSpy spy(&model, &ClientModel::updateForbitChanged);
        CBlockIndex index = Index(height, 5000);
        if (header) {
            g_clientNotifier.NotifyHeaderTip(false, &index);
        } else {
            g_clientNotifier.NotifyBlockTip(false, &index);
        }
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), reports);
        // Rows that expect no report leave the spy empty, so its first entry may be read only when
        // one was expected.
        if (reports) QCOMPARE(spy[0][0].toBool(), false);
    }

    // The null hash matches no known alert, so there is no text to show. Both the removal and the
    // new alert must still announce that the alerts changed.
    void unknownOrRemovedAlertShowsNoMessage()
    {
        ClientModel model(nullptr);
        QSignalSpy messages(&model, &ClientModel::message);
        QSignalSpy alerts(&model, &ClientModel::alertsChanged);
        g_clientNotifier.NotifyAlertChanged(uint256(), CT_DELETED);
        g_clientNotifier.NotifyAlertChanged(uint256(), CT_NEW);
        QCoreApplication::processEvents();
        QCOMPARE(alerts.count(), 2);
        QCOMPARE(messages.count(), 0);
    }

    // A plain thread stands in for the node and raises four hub signals, which must come out of
    // the model on the window thread.
    void hubSignalsReachTheWindowThread()
    {
        ClientModel model(nullptr);
        QSignalSpy connections(&model, &ClientModel::numConnectionsChanged);
        QSignalSpy active(&model, &ClientModel::networkActiveChanged);
        QSignalSpy progress(&model, &ClientModel::showProgress);
        QSignalSpy sync(&model, &ClientModel::additionalDataSyncProgressChanged);
        QThread* emittedOn = nullptr;
        // A direct connection runs the lambda on whichever thread emits. A queued one would run it
        // on this object's thread in every case and prove nothing.
        connect(&model, &ClientModel::numConnectionsChanged, this, [&](int) { emittedOn = QThread::currentThread(); },
                Qt::DirectConnection);
        std::thread node([] {
            g_clientNotifier.NotifyNumConnectionsChanged(3);
            g_clientNotifier.NotifyNetworkActiveChanged(false);
            g_clientNotifier.ShowProgress("Loading", 40);
            g_clientNotifier.AdditionalSyncProgressChanged(0.5);
        });
        // After the join all four notifications have been raised. A count still at zero shows that
        // the model did not emit from the foreign thread; the signals wait for the event loop.
        node.join();
        QCOMPARE(connections.count(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(connections.count(), 1);
        QCOMPARE(connections[0][0].toInt(), 3);
        QCOMPARE(emittedOn, QThread::currentThread());
        QCOMPARE(active.count(), 1);
        QCOMPARE(active[0][0].toBool(), false);
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress[0][0].toString(), QString("Loading"));
        QCOMPARE(progress[0][1].toInt(), 40);
        QCOMPARE(sync.count(), 1);
        QCOMPARE(sync[0][0].toDouble(), 0.5);
    }

    void destructorLeavesTheHub()
    {
        // Other listeners may already be connected, so the count is compared with this starting
        // value instead of zero.
        const size_t before = g_clientNotifier.NotifyBlockTip.num_slots();
        // Allocated on the heap so that the test decides when the destructor runs and can count
        // the slots on both sides of it.
        auto* model = new ClientModel(nullptr);
        QVERIFY(g_clientNotifier.NotifyBlockTip.num_slots() > before);
        delete model;
        QCOMPARE(g_clientNotifier.NotifyBlockTip.num_slots(), before);
        QCOMPARE(g_clientNotifier.BannedListChanged.num_slots(), size_t(0));
    }

    // The second update finds the same text as the first and must stay silent, hence one signal
    // for two calls.
    void emptyMasternodeList()
    {
        ClientModel model(nullptr);
        QSignalSpy spy(&model, &ClientModel::strMasternodesChanged);
        model.updateMnTimer();
        model.updateMnTimer();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy[0][0].toString(), QString("Total: 0 (QX compatible: 0 / Enabled: 0)"));
        QCOMPARE(model.connectionCount(7), 0);
        QVERIFY(!model.isNetworkActive());
    }
};

VESK_QT_TEST(ClientModelHubTests)

/** The client model against a real regtest node in this process. */
class ClientModelNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    // Owned here. It is created after the node has started and deleted before the node stops; it
    // stays null if the start fails, which makes the delete harmless.
    ClientModel* model = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(node.start(), node.error().c_str());
        model = new ClientModel(nullptr);
    }

    void cleanupTestCase()
    {
        // Before the node goes: the model must leave the hub first.
        delete model;
        model = nullptr;
        node.stop();
    }

    // Starts from an empty chain, so five generated blocks put the tip at height 5.
    void miningReportsTheTip()
    {
        QSignalSpy spy(model, &ClientModel::numBlocksChanged);
        QThread* emittedOn = nullptr;
        // The connection ends with this scope: later tests mine too.
        QObject scope;
        connect(model, &ClientModel::numBlocksChanged, &scope,
                [&](int, const QDateTime&, double, bool) { emittedOn = QThread::currentThread(); }, Qt::DirectConnection);
        // The lambda is called on the spot to build the parameter array [5] for the call.
        const UniValue hashes = node.call("generate", [] {
            UniValue params(UniValue::VARR);
            params.push_back(5);
            return params;
        }());
        QCOMPARE(int(hashes.size()), 5);
        // Finds the newest report of a block tip by walking back past header reports, and gives -1
        // if there is none. It reads the spy afresh on each call, so the wait below can poll it;
        // the test for -1 there must come before the indexing.
        auto lastBlockReport = [&]() -> int {
            for (int i = spy.count() - 1; i >= 0; --i) {
                if (!spy[i][3].toBool()) return i;
            }
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(lastBlockReport() >= 0 && spy[lastBlockReport()][0].toInt() == 5, WAIT_MS);
        QCOMPARE(emittedOn, QThread::currentThread());
        QCOMPARE(spy[lastBlockReport()][1].toDateTime(), model->lastBlockDate());
        QCOMPARE(model->chainHeight(), 5);
        QCOMPARE(model->headerTipHeight(), 5);
    }

    void peerAndBans()
    {
        QSignalSpy connections(model, &ClientModel::numConnectionsChanged);
        GuiTestPeer peer(node.port());
        QVERIFY2(peer.start(), peer.error().c_str());
        QTRY_VERIFY_WITH_TIMEOUT(!connections.isEmpty() && connections.last()[0].toInt() == 1, WAIT_MS);

        QCOMPARE(model->connectionCount(ClientModel::CONNECTIONS_ALL), 1);
        QCOMPARE(model->connectionCount(ClientModel::CONNECTIONS_OUT), 0);
        QCOMPARE(model->connectionCount(7), 0);
        QCOMPARE(model->blockSource(), ClientModel::BlockSource::Network);

        PeerTableModel* peers = model->getPeerTableModel();
        const QStringList titles = {"NodeId", "Node/Service", "User Agent", "Ping"};
        for (int i = 0; i < 4; ++i) QCOMPARE(peers->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), titles[i]);
        // The user agent arrives with the peer's version message, after the connection itself.
        QTRY_VERIFY_WITH_TIMEOUT(
            (peers->refresh(), peers->rowCount() == 1 &&
                                   !peers->data(peers->index(0, PeerTableModel::UserAgentColumn), Qt::DisplayRole)
                                        .toString()
                                        .isEmpty()),
            WAIT_MS);
        const QString info = node.cli({"getpeerinfo"});
        const QString agent = peers->data(peers->index(0, PeerTableModel::UserAgentColumn), Qt::DisplayRole).toString();
        // The table must show the same user agent that the node reports over RPC.
        QVERIFY2(info.contains("\"subver\": \"" + agent + "\""), qPrintable(info));
        // 130 is Qt::AlignRight (2) combined with Qt::AlignVCenter (128). The address column sets
        // no alignment and returns an invalid value.
        QCOMPARE(peers->data(peers->index(0, PeerTableModel::PingColumn), Qt::TextAlignmentRole).toInt(), 130);
        QVERIFY(!peers->data(peers->index(0, PeerTableModel::AddressColumn), Qt::TextAlignmentRole).isValid());
        const int nodeId = peers->data(peers->index(0, PeerTableModel::NodeIdColumn), Qt::DisplayRole).toInt();
        QCOMPARE(peers->rowOfNode(nodeId), 0);
        // State statistics can come later than the row itself. Waiting for them here means that
        // neverBlocked starts from a filled row and can see them go missing.
        QTRY_VERIFY_WITH_TIMEOUT((peers->refresh(), peers->peerAt(0)->fNodeStateStatsAvailable), WAIT_MS);

        neverBlocked(peers);
        // A failed check inside the helper returns from the helper alone, so the caller has to ask
        // whether the test has failed and stop as well.
        if (QTest::currentTestFailed()) return;

        BanTableModel* bans = model->getBanTableModel();
        int status = -1;
        node.cli({"setban", "127.0.0.2", "add"}, &status);
        QCOMPARE(status, 0);
        // No refresh is called here: the ban table has to follow the node's ban list by itself
        // while the wait runs events.
        QTRY_COMPARE_WITH_TIMEOUT(bans->rowCount(), 1, WAIT_MS);
        QVERIFY(bans->hasEntries());
        QCOMPARE(bans->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("IP/Netmask"));
        QCOMPARE(bans->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Banned Until"));
        // A ban on a single address is listed as a network with a full /32 mask.
        QCOMPARE(bans->data(bans->index(0, 0), Qt::DisplayRole).toString(), QString("127.0.0.2/32"));
        QVERIFY(!bans->data(bans->index(0, 1), Qt::DisplayRole).toString().isEmpty());
        QVERIFY(!bans->data(bans->index(0, 1), Qt::TextAlignmentRole).isValid());
        node.cli({"setban", "127.0.0.2", "remove"}, &status);
        QCOMPARE(status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!bans->hasEntries(), WAIT_MS);
    }

    void networkSwitchAndPool()
    {
        QSignalSpy active(model, &ClientModel::networkActiveChanged);
        int status = -1;
        node.cli({"setnetworkactive", "false"}, &status);
        QCOMPARE(status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!active.isEmpty() && !active.last()[0].toBool(), WAIT_MS);
        QVERIFY(!model->isNetworkActive());
        node.cli({"setnetworkactive", "true"}, &status);
        // The last recorded value stays false until the switch back on is reported, so this cannot
        // pass on the earlier signal.
        QTRY_VERIFY_WITH_TIMEOUT(active.last()[0].toBool(), WAIT_MS);

        // Coinbase outputs mature after 100 blocks.
        node.cli({"generate", "101"}, &status);
        QCOMPARE(status, 0);
        const QString address = node.cli({"getnewaddress"}, &status);
        QCOMPARE(status, 0);
        QSignalSpy pool(model, &ClientModel::mempoolSizeChanged);
        // The wallet pays itself, which puts exactly one transaction in the pool; no block is
        // mined afterwards to take it out.
        node.cli({"sendtoaddress", address, "1"}, &status);
        QCOMPARE(status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!pool.isEmpty() && pool.last()[0].value<long>() == 1, WAIT_MS);
        QVERIFY(pool.last()[1].value<size_t>() > 0);
    }

    // Builds an alert the way it travels: the body is serialized into vchMsg, those bytes are
    // hashed and signed, and the result goes through the node's acceptance.
    void signedAlert()
    {
        CBase58Secret secret;
        QVERIFY(secret.SetString(REGTEST_ALERT_SECRET));
        CAlertBody body;
        // Both times lie ahead, ten minutes and one hour, and the version range from 0 to the
        // current protocol version includes this node.
        body.nRelayUntil = GetTime() + 600;
        body.nExpiration = GetTime() + 3600;
        body.nID = 84;
        body.nMinVer = 0;
        body.nMaxVer = PEER_PROTOCOL_VERSION;
        body.nPriority = 100;
        body.strStatusBar = "Upgrade now";
        CDataStream stream(SER_NETWORK, PEER_PROTOCOL_VERSION);
        stream << body;
        CAlert alert;
        alert.vchMsg.assign(stream.begin(), stream.end());
        // The signature covers the exact bytes in vchMsg, so they must be filled in first and left
        // unchanged afterwards.
        QVERIFY(secret.GetKey().SignDer(DoubleSha256(alert.vchMsg.begin(), alert.vchMsg.end()), alert.vchSig));

        QSignalSpy messages(model, &ClientModel::message);
        QSignalSpy alerts(model, &ClientModel::alertsChanged);
        // The node's own acceptance, as for an alert a peer sent: it checks the key and notifies.
        QVERIFY(alert.Accept(Params().AlertPubKey(), false));
        // Unlike the null hash in the hub tests, this alert is known to the node, so its status
        // bar text reaches the user as one message.
        QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, WAIT_MS);
        QCOMPARE(messages[0][0].toString(), QString("Network Alert"));
        QCOMPARE(messages[0][1].toString(), QString("Upgrade now"));
        QCOMPARE(messages[0][2].toUInt(), 2u);
        QVERIFY(!alerts.isEmpty());
    }

    void masternodeText()
    {
        model->updateMnTimer();
        // The expected text is built from the live counters, so the test does not depend on how
        // many masternodes there are.
        QCOMPARE(model->masternodeCountText(), QString("Total: %1 (QX compatible: %2 / Enabled: %3)")
                                                   .arg(mnodeman.size())
                                                   .arg(mnodeman.CountEnabledAtProtocol(70210))
                                                   .arg(mnodeman.CountEnabledAtProtocol(-1)));
    }

private:
    // Another thread holds the chain lock for three seconds while this one keeps running events.
    // Timer ticks, a peer refresh and reads of the header tip must all get through in that time.
    // Needs exactly one connected peer.
    void neverBlocked(PeerTableModel* peers)
    {
        const int heightBefore = model->headerTipHeight();
        const qint64 timeBefore = model->headerTipTime();
        std::atomic<bool> held{false}, done{false};
        std::thread holder([&] {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            held = true;
            std::this_thread::sleep_for(std::chrono::seconds(3));
            // Set before the lock guard goes out of scope, so as long as done reads false the lock
            // is still held.
            done = true;
        });
        while (!held) std::this_thread::yield();
        int fired = 0;
        QTimer timer;
        timer.setInterval(50);
        connect(&timer, &QTimer::timeout, [&] { ++fired; });
        timer.start();
        bool refreshedWhileHeld = false;
        // Starts at the value that fails, so the check also catches a callback that never ran. The
        // -2 start values below serve the same purpose.
        bool stateWhileHeld = true;
        QTimer::singleShot(500, [&] {
            peers->refresh();
            // done is read after the refresh: had the refresh waited for the lock, done would be
            // true by now and the result false.
            refreshedWhileHeld = !done && peers->rowCount() == 1;
            stateWhileHeld = peers->peerAt(0) && peers->peerAt(0)->fNodeStateStatsAvailable;
        });
        int heightRead = -2;
        qint64 timeRead = -2;
        QTimer::singleShot(1000, [&] {
            heightRead = model->headerTipHeight();
            timeRead = model->headerTipTime();
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Joined before the checks, because a failing check returns at once and destroying a
        // thread that is still joinable ends the program.
        holder.join();
        timer.stop();
        qInfo("the 50 ms timer fired %d times while the chain lock was held 3 s", fired);
        // Three seconds at 50 ms allow about 60 ticks. Forty leaves room for a slow machine, while
        // a window thread stuck on the lock would get far fewer.
        QVERIFY2(fired >= 40, qPrintable(QString("the timer fired %1 times").arg(fired)));
        QVERIFY(refreshedWhileHeld);
        // With the lock taken, the refresh keeps the peer's row but marks its state statistics as
        // unavailable instead of waiting for them.
        QVERIFY(!stateWhileHeld);
        QCOMPARE(heightRead, heightBefore);
        QCOMPARE(timeRead, timeBefore);
        // Node threads that waited for the lock may hold it for a moment now: a later refresh fills them.
        // Timed by the clock, not by counted waits: a loaded sanitizer build makes short waits short.
        QElapsedTimer waited;
        waited.start();
        bool filled = false;
        while (!filled && waited.elapsed() < WAIT_MS) {
            peers->refresh();
            filled = peers->peerAt(0) && peers->peerAt(0)->fNodeStateStatsAvailable;
            // Waits with the event loop running, so the window thread stays responsive between
            // attempts.
            if (!filled) QTest::qWait(100);
        }
        QVERIFY2(filled, qPrintable(QString("no state statistics after %1 ms").arg(waited.elapsed())));
    }
};

VESK_QT_TEST(ClientModelNodeTests)
#include "clientmodel_tests.moc"
