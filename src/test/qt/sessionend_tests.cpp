/*
 * Raises real signals in the test process and checks that the installed monitor turns them into a
 * shutdown request and a sessionEnding signal, delivered through the event loop. The monitor is
 * shared by the tests, since installing it again returns the same object.
 */
#include <qt/shell/sessionend.h>

#include <util/shutdown.h>

#include <test/qt/qttest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <csignal>

class SessionEndMonitorTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and data row; the request is process-wide and the next row expects it
    // unset.
    void cleanup() { ResetShutdownRequest(); }

    // The handler only writes to the pipe; the loop then sees the signal and asks the node to stop.
    void terminationSignalsAskForShutdown_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void terminationSignalsAskForShutdown()
    {
        QFETCH(int, sig);
        SessionEndMonitor* monitor = SessionEndMonitor::install(qApp);
        QCOMPARE(SessionEndMonitor::install(qApp), monitor);
        QSignalSpy ending(monitor, &SessionEndMonitor::sessionEnding);
        QVERIFY(!IsShutdownRequested());
        QCOMPARE(std::raise(sig), 0);
        QVERIFY(IsShutdownRequested());
        // wait() counts only a signal that arrives while it runs, so sessionEnding must come from
        // the event loop and not from within raise().
        QVERIFY(ending.wait(30000));
        QCOMPARE(ending.count(), 1);
    }

    // Another handler in front (the node's start-up puts its own in) is replaced again on request.
    void signalHandlersComeBackInFront()
    {
        SessionEndMonitor* monitor = SessionEndMonitor::install(qApp);
        // While ignored, SIGTERM would reach nobody and the wait below would run out.
        std::signal(SIGTERM, SIG_IGN);
        monitor->installSignalHandlers();
        QSignalSpy ending(monitor, &SessionEndMonitor::sessionEnding);
        QCOMPARE(std::raise(SIGTERM), 0);
        QVERIFY(ending.wait(30000));
    }

    void noWindowNoBlock()
    {
        SessionEndMonitor* monitor = SessionEndMonitor::install(qApp);
        // Must precede the call; the test also fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, "registerShutdownBlockReason: Failed to register: Vesk Core didn't yet exit safely...");
        SessionEndMonitor::registerShutdownBlockReason("Vesk Core didn't yet exit safely...", 0);
        QVERIFY(!monitor->holdsShutdownBlock());
    }
};

VESK_QT_TEST(SessionEndMonitorTests)
#include "sessionend_tests.moc"
