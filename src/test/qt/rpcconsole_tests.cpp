/*
 * Checks the arguments with which the program restarts itself for a repair: first the function
 * that builds the list, then the console's repair actions through the restart signal they send.
 */
#include <qt/models/rpcconsole.h>

#include <consensus/chainparams.h>

#include <test/qt/qttest.h>

#include <QSignalSpy>
#include <QtTest>

class RPCConsoleTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The window shows the chain's data directory, so a chain must be chosen as the program does first.
    void initTestCase() { SelectChainParams("regtest"); }

    // The first entry, the program's name, is not carried over. Repair options are dropped by
    // exact text: for -rescan, the forms -rescan=1 and -Rescan stay, and the plain one is not
    // doubled.
    void restartArguments_data()
    {
        QTest::addColumn<QStringList>("program");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("restart");
        QTest::newRow("others stay") << QStringList{"vesk-qt", "-min", "-rescan"} << "-zapwallettxes=2"
                                     << QStringList{"-min", "-zapwallettxes=2"};
        QTest::newRow("every repair goes") << QStringList{"vesk-qt", "-salvagewallet", "-zapwallettxes=1"} << "-reindex"
                                           << QStringList{"-reindex"};
        QTest::newRow("no arguments") << QStringList{"vesk-qt"} << "-upgradewallet" << QStringList{"-upgradewallet"};
        QTest::newRow("other forms stay") << QStringList{"vesk-qt", "-rescan=1", "-Rescan", "-rescan"} << "-rescan"
                                          << QStringList{"-rescan=1", "-Rescan", "-rescan"};
    }
    void restartArguments()
    {
        QFETCH(QStringList, program);
        QFETCH(QString, option);
        QFETCH(QStringList, restart);
        QCOMPARE(RepairRestartArguments(program, option), restart);
    }

    // Each action restarts with its own option after this program's own arguments.
    void actions()
    {
        RPCConsole console;
        QSignalSpy spy(&console, &RPCConsole::handleRestart);
        console.walletSalvage();
        console.walletRescan();
        console.walletZaptxes1();
        console.walletZaptxes2();
        console.walletUpgrade();
        console.walletReindex();
        const QStringList options{"-salvagewallet", "-rescan", "-zapwallettxes=1", "-zapwallettxes=2",
                                  "-upgradewallet", "-reindex"};
        // One signal per action is expected, in the order of the calls, so the options above must
        // be listed in that same order.
        QCOMPARE(spy.count(), options.size());
        QStringList own = QCoreApplication::arguments();
        // Qt puts the program's name first, which the restart list leaves out.
        own.removeFirst();
        for (int i = 0; i < options.size(); ++i) {
            // Holds when the test program itself was started without repair options, since the
            // restart list would drop those.
            QCOMPARE(spy.at(i).at(0).toStringList(), own + QStringList{options[i]});
        }
    }
};

VESK_QT_TEST(RPCConsoleTests)

#include "rpcconsole_tests.moc"
