#include <qt/models/clientmodel.h>
#include <qt/models/rpcconsole.h>
#include <qt/models/rpcexecutor.h>

#include <consensus/chainparams.h>

#include <rpc/server.h>
#include <univalue.h>

#include <test/qt/qttest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

std::atomic<int> g_fired[2];
std::atomic<QThread*> g_firedOn{nullptr};

// "guitimer <slot> <seconds>": a run-later call of one name, as walletpassphrase makes its relock.
UniValue GuiTimer(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2) throw std::runtime_error("guitimer slot seconds");
    const int slot = std::stoi(params[0].get_str());
    ScheduleRPCTimer("guitimer", [slot] {
        g_firedOn = QThread::currentThread();
        ++g_fired[slot];
    }, std::stoll(params[1].get_str()));
    return NullUniValue;
}

const CRPCCommand kTestCommands[] = {{"hidden", "guitimer", &GuiTimer, true}};

} // namespace

/** Tokenizer, row texts and the run-later timers; no node runs, so the command table is in warm-up. */
class RPCExecutorTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SelectChainParams("regtest"); }

    void tokenizer_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<std::vector<std::string>>("words");
        using W = std::vector<std::string>;
        QTest::newRow("two words") << QByteArray("getblockhash 0") << true << W{"getblockhash", "0"};
        QTest::newRow("single quotes keep backslash") << QByteArray("'a\\b'") << true << W{"a\\b"};
        QTest::newRow("escaped space") << QByteArray("a\\ b") << true << W{"a b"};
        QTest::newRow("empty quotes") << QByteArray("\"\"") << true << W{""};
        QTest::newRow("stretches join") << QByteArray("a'b c'\"d\"") << true << W{"ab cd"};
        QTest::newRow("double-quote escapes") << QByteArray("\"x\\\"y\\\\z\\n\"") << true << W{"x\"y\\z\\n"};
        QTest::newRow("blanks only") << QByteArray(" \t\n ") << true << W{};
        QTest::newRow("control bytes are word bytes") << QByteArray("a\rb\x01") << true << W{"a\rb\x01"};
        QTest::newRow("open double quote") << QByteArray("help \"get") << false << W{"help"};
        QTest::newRow("open single quote") << QByteArray("'") << false << W{};
        QTest::newRow("trailing backslash") << QByteArray("help x\\") << false << W{"help"};
        QTest::newRow("escape inside quotes open") << QByteArray("\"a\\") << false << W{};
    }
    void tokenizer()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        QFETCH(std::vector<std::string>, words);
        std::vector<std::string> got;
        QCOMPARE(tokenizeConsoleLine(got, line.toStdString()), ok);
        QCOMPARE(got, words);
    }

    void styleClasses()
    {
        QCOMPARE(categoryStyleClass(CategoryRequest), QString("cmd-request"));
        QCOMPARE(categoryStyleClass(CategoryReply), QString("cmd-reply"));
        QCOMPARE(categoryStyleClass(CategoryError), QString("cmd-error"));
        QCOMPARE(categoryStyleClass(7), QString("misc"));
    }

    void secretsAreMasked_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("echo");
        const QString dots = QString::fromUtf8("(\u2026)");
        for (const char* name : {"walletpassphrase", "walletpassphrasechange", "encryptwallet", "importprivkey",
                                 "dumpprivkey", "dumphdinfo", "keepass"})
            QTest::newRow(name) << QString(name) + " 'my secret' 60" << QString(name) + dots;
        QTest::newRow("leading blanks") << "  dumpprivkey Xabc" << "dumpprivkey" + dots;
        QTest::newRow("other command") << "getblockhash 0" << "getblockhash 0";
        QTest::newRow("prefix only") << "walletpassphrasex a" << "walletpassphrasex a";
    }
    void secretsAreMasked()
    {
        QFETCH(QString, line);
        QFETCH(QString, echo);
        QCOMPARE(ConsoleEchoText(line), echo);
        QCOMPARE(IsSecretConsoleCommand(line), echo != line);
    }

    // Without a node the table refuses everything with the warm-up status; parse errors come first.
    void repliesBeforeTheNodeStarts()
    {
        RestartRPCWarmup();
        UpdateRPCWarmupStatus("Loading block index...");
        RPCExecutor executor;
        QSignalSpy spy(&executor, &RPCExecutor::reply);
        executor.request("getblockcount");
        executor.request("  \t ");
        executor.request("help \"x");
        executor.request("x\\");
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy[0][0].toInt(), int(CategoryError));
        QCOMPARE(spy[0][1].toString(), QString("Loading block index... (code -28)"));
        for (int i : {1, 2}) {
            QCOMPARE(spy[i][0].toInt(), int(CategoryError));
            QCOMPARE(spy[i][1].toString(), QString("Parse error: unbalanced ' or \""));
        }
    }

    // Typed into the console: the call runs later on the executor's thread, and scheduling it again cancels it.
    void runLaterFromTheConsole()
    {
        QVERIFY(rpcCommandTable.AppendCommands(kTestCommands, 1));
        EndRPCWarmup();
        ClientModel model(nullptr);
        RPCConsole console;
        QSignalSpy requests(&console, &RPCConsole::cmdRequest);
        console.attachClientModel(&model);
        QLineEdit* edit = console.findChild<QLineEdit*>("lineEdit");
        QVERIFY(edit);
        edit->setText("guitimer 0 1");
        QTest::keyClick(edit, Qt::Key_Return);
        edit->setText("guitimer 1 0");
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(requests.count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(g_fired[1].load(), 1, 60000);
        QVERIFY(g_firedOn.load() != nullptr);
        QVERIFY(g_firedOn.load() != QThread::currentThread());
        QTest::qWait(1500);
        QCOMPARE(g_fired[0].load(), 0);
        QCOMPARE(g_fired[1].load(), 1);
        console.attachClientModel(nullptr);
    }

    void timerInterface()
    {
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
        // The calls reach the worker through Qt's event queue, whose locks the sanitizer cannot
        // see: every value handed over that way reads as a race. The address sanitizer and the
        // release build run this case.
        QSKIP("the hand-off through Qt's event queue is invisible to the thread sanitizer");
#endif
#endif
        QtRPCTimerInterface iface;
        QCOMPARE(QString(iface.GetName()), QString("Qt"));
        AddRPCTimerInterface(&iface);

        // Scheduled from a worker's event loop, as a console command is: it fires there, once.
        QThread worker;
        worker.start();
        // Also on a failed check: the thread must end and the interface leave before they go.
        struct Cleanup {
            QThread& worker;
            QtRPCTimerInterface& iface;
            ~Cleanup()
            {
                RemoveRPCTimerInterface(&iface);
                worker.quit();
                worker.wait();
            }
        } cleanup{worker, iface};
        QObject onWorker;
        onWorker.moveToThread(&worker);
        std::atomic<int> fired{0}, firstFired{0};
        std::atomic<QThread*> firedOn{nullptr};
        auto schedule = [&](const std::string& name, std::atomic<int>& counter, int64_t seconds) {
            QMetaObject::invokeMethod(&onWorker, [&, name, seconds] {
                ScheduleRPCTimer(name, [&] { firedOn = QThread::currentThread(); ++counter; }, seconds);
            }, Qt::BlockingQueuedConnection);
        };
        schedule("gui-test", firstFired, 1);
        // The same name again cancels the first before its second is up.
        schedule("gui-test", fired, 0);
        QTRY_COMPARE_WITH_TIMEOUT(fired.load(), 1, 60000);
        QCOMPARE(firedOn.load(), &worker);
        // Long enough for the cancelled one to have fired, had it not been cancelled.
        QTest::qWait(1500);
        QCOMPARE(firstFired.load(), 0);
        QCOMPARE(fired.load(), 1);

        // A delay longer than one toolkit timer holds is armed too (as timers in a row), not refused.
        std::string refusal = "none";
        QMetaObject::invokeMethod(&onWorker, [&] {
            try {
                ScheduleRPCTimer("gui-test-long", [] {}, int64_t(INT_MAX) / 1000 + 1);
            } catch (const UniValue& error) {
                refusal = error.write();
            }
        }, Qt::BlockingQueuedConnection);
        QCOMPARE(QString::fromStdString(refusal), QString("none"));
        // Its timers belong to the worker's thread: they go there, before the thread ends.
        QMetaObject::invokeMethod(&onWorker, [] { StopRPCService(); }, Qt::BlockingQueuedConnection);
    }
};

VESK_QT_TEST(RPCExecutorTests)

#include "rpcexecutor_tests.moc"
