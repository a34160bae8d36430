/*
 * Feeds the sync overlay with tips, headers and peer states and reads back the texts of its
 * labels, so the calculations are checked through what the user sees. Time comes from a clock that
 * the tests move by hand, which makes rates and remaining times exact without waiting. Further
 * tests cover which requests may show or hide the layer, how it follows its parent's size, and
 * that a tip update does not wait for the chain lock. Each test builds its own overlay, so samples
 * and visibility do not carry over from one to the next.
 */
#include <qt/shell/guiresources.h>
#include <qt/base/guiutil.h>
#include <qt/shell/modaloverlay.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <node/chainstate.h>
#include <util/sync.h>
#include <test/qt/qttest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The overlay on a clock the test sets, so samples can lie at chosen times.
class ClockedOverlay : public ModalOverlay
{
public:
    using ModalOverlay::ModalOverlay;
    // Starts at a fixed moment, so results do not depend on the machine's clock. Tests assign to
    // it before an update to place that sample in time.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000);

protected:
    QDateTime currentTime() const override { return now; }
};

// QVERIFY cannot be used here, since it leaves the function with a bare return and this one
// returns a value. A misspelt label name therefore ends the whole test program through qFatal,
// with the name in the message, instead of dereferencing null.
QString text(QWidget* overlay, const char* name)
{
    auto* label = overlay->findChild<QLabel*>(name);
    if (!label) qFatal("no label %s", name);
    return label->text();
}

} // namespace

class ModalOverlayTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        SelectChainParams("regtest");
    }

    // State before any update reaches the overlay. The bar's 24 comes with the form and is no
    // measured progress. The warning icon sits on a disabled button, so the pixmap for the
    // disabled mode is the one that has to exist.
    void formPlaceholders()
    {
        ClockedOverlay overlay(nullptr);
        QCOMPARE(text(&overlay, "numberOfBlocksLeft"), QString("Unknown..."));
        QCOMPARE(text(&overlay, "newestBlockDate"), QString("Unknown..."));
        QCOMPARE(text(&overlay, "percentageProgress"), QString("~"));
        QCOMPARE(text(&overlay, "progressIncreasePerH"), QString("calculating..."));
        QCOMPARE(text(&overlay, "expectedTimeLeft"), QString("calculating..."));
        auto* bar = overlay.findChild<QProgressBar*>("progressBar");
        QCOMPARE(bar->value(), 24);
        QCOMPARE(bar->text(), QString());
        auto* icon = overlay.findChild<QPushButton*>("warningIcon");
        QVERIFY(!icon->isEnabled());
        QVERIFY(!icon->icon().pixmap(48, 48, QIcon::Disabled).isNull());
        QCOMPARE(overlay.findChild<QPushButton*>("closeButton")->text(), QString("Hide"));
        QVERIFY(!overlay.isVisible());
        QVERIFY(!overlay.isLayerVisible());
    }

    // A rate needs two samples with time between them. The first tip has no predecessor and the
    // second, 0.01 further on, lies 0 ms later, so the percentage moves while rate and time left
    // stay at their placeholders.
    void firstSampleAndSameMillisecondGiveNoRate()
    {
        ClockedOverlay overlay(nullptr);
        const QDateTime block = overlay.now.addSecs(-3600);
        overlay.tipUpdate(10, block, 0.25);
        QCOMPARE(text(&overlay, "progressIncreasePerH"), QString("calculating..."));
        QCOMPARE(text(&overlay, "expectedTimeLeft"), QString("calculating..."));
        QCOMPARE(text(&overlay, "percentageProgress"), QString("25.00%"));
        QCOMPARE(text(&overlay, "newestBlockDate"), GUIUtil::dateTimeText(block));
        QCOMPARE(overlay.findChild<QProgressBar*>("progressBar")->value(), 25);
        // A second tip in the same millisecond: no division by a zero time difference.
        overlay.tipUpdate(11, block, 0.26);
        QCOMPARE(text(&overlay, "progressIncreasePerH"), QString("calculating..."));
        QCOMPARE(text(&overlay, "expectedTimeLeft"), QString("calculating..."));
        QCOMPARE(text(&overlay, "percentageProgress"), QString("26.00%"));
    }

    void rateUsesTheFirstSampleOlderThanTheWindow()
    {
        ClockedOverlay overlay(nullptr);
        const QDateTime start = overlay.now;
        // A jump in the first second, then a slow climb: against the oldest sample the rate
        // would be 63.60 %/h; against the one 501 s back it is 3.60 %/h.
        overlay.tipUpdate(0, start, 0.0);
        // One sample per second up to 600 s. At the end the progress is 0.106; the sample at 99 s
        // holds 0.10099, so 0.00501 was gained in 501 s, which is 0.036 per hour.
        for (int t = 1; t <= 600; ++t) {
            overlay.now = start.addSecs(t);
            overlay.tipUpdate(t, overlay.now, 0.1 + t * 1e-5);
        }
        QCOMPARE(text(&overlay, "progressIncreasePerH"), QString("3.60%"));
        // 0.894 left at 0.00501 per 501 s.
        QCOMPARE(text(&overlay, "expectedTimeLeft"), GUIUtil::niceTimeOffsetText(qint64(0.894 / 0.00501 * 501)));
    }

    // Progress falls from 0.5 to 0.4 in one hour. The label shows the size of the change without
    // its sign, but a falling value leads to no finishing time, so that label has to say so.
    void fallingProgressShowsPositiveRateAndUnknownTime()
    {
        ClockedOverlay overlay(nullptr);
        overlay.tipUpdate(1, overlay.now, 0.5);
        overlay.now = overlay.now.addSecs(3600);
        overlay.tipUpdate(2, overlay.now, 0.4);
        QCOMPARE(text(&overlay, "progressIncreasePerH"), QString("10.00%"));
        QCOMPARE(text(&overlay, "expectedTimeLeft"), QString("unknown"));
    }

    void keepsTheNewestSamples()
    {
        ClockedOverlay overlay(nullptr);
        // One sample more than the limit, each with its own millisecond, so the count stays at the
        // limit only if an old sample is dropped.
        for (int i = 0; i < MODAL_OVERLAY_MAX_SAMPLES + 1; ++i) {
            overlay.now = overlay.now.addMSecs(1);
            overlay.tipUpdate(i, overlay.now, i * 1e-6);
        }
        // QCOMPARE wants the same type on both sides, hence the cast to size_t.
        QCOMPARE(overlay.sampleCount(), size_t(MODAL_OVERLAY_MAX_SAMPLES));
    }

    // Known headers above the tip decide first, with or without peers: 200 - 150 = 50. Otherwise
    // the peers do: none connected means waiting for one, an announced height above the tip (260
    // against 200) means waiting for headers, and anything else means caught up. A tip above the
    // header, 150 against 100, must give 0 and no negative number.
    void blocksLeft_data()
    {
        QTest::addColumn<bool>("headerKnown");
        QTest::addColumn<int>("headerHeight");
        QTest::addColumn<int>("headerAgeSecs");
        QTest::addColumn<int>("tip");
        QTest::addColumn<int>("peers");
        QTest::addColumn<int>("announced");
        QTest::addColumn<QString>("blocksLeft");
        QTest::addColumn<QString>("timeLeft");
        const QString none = "0 (no peer announces more)";
        QTest::newRow("no header known") << false << 0 << 0 << 50 << 1 << 60
                                         << "Waiting for headers (peers announce 60)..." << "Unknown...";
        QTest::newRow("headers above the tip") << true << 200 << 60 << 150 << 1 << 200 << "50" << "calculating...";
        QTest::newRow("headers above the tip, no peer left") << true << 200 << 60 << 150 << 0 << -1 << "50"
                                                            << "calculating...";
        QTest::newRow("caught up") << true << 200 << 60 << 200 << 1 << 200 << none << "none";
        // A chain that ended long ago: the header's age says nothing of what the peers hold.
        QTest::newRow("old header, caught up") << true << 825348 << 24 * 2000 << 825348 << 1 << 825348 << none
                                               << "none";
        QTest::newRow("tip above header") << true << 100 << 0 << 150 << 1 << 150 << none << "none";
        QTest::newRow("no peers") << true << 200 << 24 * 2000 << 200 << 0 << -1
                                  << "No peers connected; waiting for one..." << "Unknown...";
        QTest::newRow("a peer announces more") << true << 200 << 60 << 200 << 1 << 260
                                               << "Waiting for headers (peers announce 260)..." << "Unknown...";
    }

    void blocksLeft()
    {
        QFETCH(bool, headerKnown);
        QFETCH(int, headerHeight);
        QFETCH(int, headerAgeSecs);
        QFETCH(int, tip);
        QFETCH(int, peers);
        QFETCH(int, announced);
        QFETCH(QString, blocksLeft);
        QFETCH(QString, timeLeft);
        // The peers' state reaching the overlay before the tip, and after it.
        for (const bool peersFirst : {true, false}) {
            ClockedOverlay overlay(nullptr);
            if (headerKnown) overlay.setKnownBestHeight(headerHeight, overlay.now.addSecs(-headerAgeSecs));
            // A lower header later changes nothing.
            overlay.setKnownBestHeight(headerHeight - 1, overlay.now);
            if (peersFirst) overlay.setPeerState(peers, announced);
            overlay.tipUpdate(tip, overlay.now, 0.5);
            if (!peersFirst) overlay.setPeerState(peers, announced);
            // The single tip of each pass gives no rate, which is why rows with blocks left expect
            // "calculating..." as their time.
            QCOMPARE(text(&overlay, "numberOfBlocksLeft"), blocksLeft);
            QCOMPARE(text(&overlay, "expectedTimeLeft"), timeLeft);
        }
    }

    // A node thread that holds the chain lock and waits for a box on the window thread: a tip
    // reaching the overlay meanwhile must not make the window thread wait on that lock.
    void tipUpdateWhileTheChainLockIsHeld()
    {
        ClockedOverlay overlay(nullptr);
        overlay.setKnownBestHeight(120, overlay.now);
        std::mutex m;
        std::condition_variable cv;
        bool locked = false;
        bool updated = false;
        std::atomic<bool> gaveUp{false};
        std::thread holder([&] {
            // Taken before m and held until the thread ends. The wait below releases m alone, so
            // the chain lock stays held while the window thread updates the overlay.
            LockGuard<RecursiveMutex> chain(g_chainLock);
            std::unique_lock<std::mutex> lock(m);
            locked = true;
            cv.notify_all();
            // Bounded, so that a window thread stuck on the lock fails the test instead of hanging it.
            if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return updated; })) gaveUp = true;
        });
        {
            // Waits until the other thread really holds the chain lock; otherwise the update could
            // run before it and prove nothing.
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return locked; });
        }
        overlay.tipUpdate(100, overlay.now, 0.5);
        {
            // The flag is set under the mutex, so the change cannot slip in between the waiter's
            // check and its sleep and be missed.
            std::lock_guard<std::mutex> lock(m);
            updated = true;
        }
        cv.notify_all();
        // Joined before any check, because a failing check returns at once and destroying a
        // joinable std::thread ends the program. If the update did block, the holder gives up
        // after 20 s and releases the lock, so this point is still reached.
        holder.join();
        QVERIFY2(!gaveUp, "the tip's update waited for the chain lock");
        QCOMPARE(text(&overlay, "numberOfBlocksLeft"), QString("20"));
    }

    void showHideStates()
    {
        QWidget parent;
        parent.resize(640, 400);
        parent.show();
        // The parent owns the overlay and deletes it at the end of the test; the overlay must not
        // be deleted here as well.
        ClockedOverlay* overlay = new ClockedOverlay(&parent);

        overlay->showHide();
        QVERIFY(overlay->isLayerVisible());
        QVERIFY(overlay->isVisible());

        QTest::mouseClick(overlay->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
        QVERIFY(!overlay->isLayerVisible());
        // Closed by the user: automatic showing stops, a user request shows it again.
        overlay->showHide();
        QVERIFY(!overlay->isLayerVisible());
        // toggleVisibility() stands for the user's request, so it works where the plain showHide()
        // above was ignored.
        overlay->toggleVisibility();
        QVERIFY(overlay->isLayerVisible());
        overlay->toggleVisibility();
        QVERIFY(!overlay->isLayerVisible());

        // From here on the layer stays hidden whichever way it is asked for, the user's toggle
        // included.
        overlay->hideForever();
        overlay->showHide();
        QVERIFY(!overlay->isLayerVisible());
        overlay->showHide(false, true);
        QVERIFY(!overlay->isLayerVisible());
        overlay->toggleVisibility();
        QVERIFY(!overlay->isLayerVisible());
    }

    // A hidden overlay is not merely invisible: it lies directly under the parent's visible area
    // at the parent's full size. For a parent of 800 x 500 its top is therefore at y = 500, and it
    // has to move when the parent is resized.
    void hiddenOverlayFollowsTheParentBelowItsEdge()
    {
        QWidget parent;
        parent.resize(640, 400);
        parent.show();
        ClockedOverlay* overlay = new ClockedOverlay(&parent);
        parent.resize(800, 500);
        QCoreApplication::processEvents();
        QCOMPARE(overlay->geometry(), QRect(0, 500, 800, 500));
        // A new child of the parent does not cover the overlay.
        auto* later = new QWidget(&parent);
        QCoreApplication::processEvents();
        // Qt keeps child widgets in stacking order with the topmost last. The newer child would be
        // last by creation, so finding the overlay there shows that it raised itself.
        QCOMPARE(parent.children().last(), static_cast<QObject*>(overlay));
        Q_UNUSED(later);
    }

    // Two tips a minute apart let progress rise from 0.6 to 0.75, since one sample alone gives no
    // rate. The overlay is placed over the parent by hand, and the parent is not shown, as grab()
    // renders without that.
    void screenshot()
    {
        QWidget parent;
        parent.resize(800, 520);
        ClockedOverlay* overlay = new ClockedOverlay(&parent);
        overlay->setKnownBestHeight(200, overlay->now.addSecs(-60));
        overlay->tipUpdate(120, overlay->now.addSecs(-7200), 0.6);
        overlay->now = overlay->now.addSecs(60);
        overlay->tipUpdate(150, overlay->now.addSecs(-3000), 0.75);
        overlay->setGeometry(0, 0, 800, 520);
        overlay->setVisible(true);
        overlay->setAutoFillBackground(true);
        QCOMPARE(text(overlay, "numberOfBlocksLeft"), QString("50"));
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QDir().mkpath(dir);
        QVERIFY(overlay->grab().save(dir + "/overlay.png"));
    }
};

VESK_QT_TEST(ModalOverlayTests)

#include "modaloverlay_tests.moc"
