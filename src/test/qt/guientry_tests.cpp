// vesk-qt's entry, each case in a process of its own (the entry runner, whose watcher writes
// every box, dialog and window as a line and answers it).
#include <consensus/chainparams.h>
#include <key/base58.h>
#include <key/pubkey.h>
#include <test/buildpaths.h>
#include <test/fixtures/ports.h>
#include <test/qt/qttest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QSsl>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QtTest>

#include <memory>

namespace {

// Generous: a node start-up under a sanitizer takes many seconds; a hang fails by CTest's limit.
constexpr int RUN_TIMEOUT_MS = 300000;

// As the xvfb argument of a run: a virtual screen with a window manager (test/gui/x11session.py).
const QString WINDOW_MANAGER = "x11session";

/** Whether runs can have a screen with a window manager: what stacking, focus and keys need. */
bool WindowManagerAvailable()
{
    return !QStandardPaths::findExecutable("xvfb-run").isEmpty() && !QStandardPaths::findExecutable("openbox").isEmpty() &&
           !QStandardPaths::findExecutable("python3").isEmpty();
}

class EntryRun
{
public:
    /** With `xvfb` the run gets an X server whose screen is larger than the window's small-screen limit. */
    explicit EntryRun(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                      const QString& xvfb = QString())
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setReadChannel(QProcess::StandardOutput);
        if (xvfb.isEmpty()) {
            process.setProcessEnvironment(env);
            process.start(TEST_GUI_ENTRY, args);
        } else {
            QProcessEnvironment x = env;
            x.remove("QT_QPA_PLATFORM");
            // Under an X server the leak check excuses libdbus's and Mesa's blocks by their frames;
            // those libraries keep no frame pointers, so its unwinder has to read their tables.
            if (x.contains("LSAN_OPTIONS")) x.insert("LSAN_OPTIONS", x.value("LSAN_OPTIONS") + ":fast_unwind_on_malloc=0");
            process.setProcessEnvironment(x);
            if (xvfb == WINDOW_MANAGER) {
                // A desktop's screen: openbox stacks, activates and focuses the windows.
                process.start(QStandardPaths::findExecutable("python3"),
                              QStringList{QString(TEST_SOURCE_DIR) + "/test/gui/x11session.py", "--", TEST_GUI_ENTRY} + args);
            } else {
                process.start(xvfb, QStringList{"-a", "-s", "-screen 0 1280x800x24", TEST_GUI_ENTRY} + args);
            }
        }
    }
    ~EntryRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }

    /** Waits for a line starting with `kind`; false when the run ended without one. */
    bool waitFor(const QString& kind)
    {
        for (;;) {
            readLines();
            for (const QString& line : lines) {
                if (line.startsWith(kind + "\t") || line == kind) return true;
            }
            if (process.state() == QProcess::NotRunning) return false;
            process.waitForReadyRead(1000);
        }
    }
    int finish()
    {
        process.waitForFinished(RUN_TIMEOUT_MS);
        readLines();
        if (process.exitStatus() != QProcess::NormalExit) {
            qWarning() << "stderr of the run:" << process.readAllStandardError().right(4000);
            return -1;
        }
        return process.exitCode();
    }
    QStringList linesOf(const QString& kind) const
    {
        QStringList found;
        for (const QString& line : lines) {
            if (line.startsWith(kind + "\t") || line == kind) found << line.mid(kind.size() + 1);
        }
        return found;
    }
    QStringList kinds() const
    {
        QStringList found;
        for (const QString& line : lines) found << line.section('\t', 0, 0);
        return found;
    }
    QProcess process;

private:
    void readLines()
    {
        while (process.canReadLine()) lines << QString::fromUtf8(process.readLine()).trimmed();
    }
    QStringList lines;
};

QString ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

void WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

/** A fresh data directory under the build tree, with the arguments of a node on loopback. */
QString TestDirTemplate(const QString& name)
{
    const QString parent = QString(TEST_BUILD_DIR) + "/test-qt-nodes";
    QDir().mkpath(parent);
    return parent + "/" + name + "-XXXXXX";
}

struct NodeDir {
    QTemporaryDir dir{TestDirTemplate("entry")};
    NodeDir() { QVERIFY(dir.isValid()); }
    QString path() const { return dir.path(); }
    QStringList args(uint16_t port) const
    {
        return {"-regtest", "-datadir=" + path(), "-port=" + QString::number(port), "-bind=127.0.0.1", "-keypool=10"};
    }
    QString debugLog() const { return ReadFile(path() + "/regtest/debug.log"); }
};

} // namespace

class GuiEntryTests : public QObject
{
    Q_OBJECT

    /** The shutdown notice was painted on the screen before the shutdown blocked the window's
     * thread; under an X server, the screen showed it then too. */
    static void checkNoticeDrawnBeforeTheStop(const EntryRun& run)
    {
        QCOMPARE(run.linesOf("SHUTDOWN-WINDOW-PAINT"), QStringList{"before-stop"});
        if (QGuiApplication::platformName() == "xcb") {
            QCOMPARE(run.linesOf("SHUTDOWN-WINDOW-ON-SCREEN"), QStringList{"notice"});
        }
    }

private Q_SLOTS:
    // Every way the entry ends before the node starts: one box, its code, no window.
    void endsBeforeTheNode_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<QByteArray>("mnconf");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        const QByteArray badConf = "this line has no equals sign\n";
        // The bad file beside a missing directory shows that it was never read.
        QTest::newRow("missing data directory") << QStringList{"-datadir=/nonexistent", "-conf=@conf"} << badConf
                                                << QByteArray() << "BOX"
                                                << "Error: Specified data directory \"/nonexistent\" does not exist." << 1;
        QTest::newRow("bad configuration line") << QStringList{"-regtest"} << badConf << QByteArray() << "BOX"
                                                << "Error: Cannot parse configuration file: *. Only use key=value syntax."
                                                << 1;
        QTest::newRow("two networks") << QStringList{"-testnet", "-regtest"} << QByteArray() << QByteArray() << "BOX"
                                      << "Error: Invalid combination of -regtest and -testnet." << 1;
        QTest::newRow("bad masternode.conf") << QStringList{"-regtest"} << QByteArray() << QByteArray("mn1 only-two-fields\n")
                                             << "BOX" << "Error reading masternode configuration file: *" << 1;
        QTest::newRow("version wins over help") << QStringList{"-version", "-help"} << QByteArray() << QByteArray() << "HELP"
                                                << "About Vesk Core\t*" << 0;
        QTest::newRow("help") << QStringList{"-help"} << QByteArray() << QByteArray() << "HELP"
                              << "Command-line options\t*" << 0;
        QTest::newRow("chooser cancelled") << QStringList{"-choosedatadir"} << QByteArray() << QByteArray() << "INTRO"
                                           << "*" << 0;
    }
    void endsBeforeTheNode()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, conf);
        QFETCH(QByteArray, mnconf);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, code);
        NodeDir node;
        const QString confPath = node.path() + "/vesk.conf";
        if (!conf.isEmpty()) WriteFile(confPath, conf);
        if (!mnconf.isEmpty()) WriteFile(node.path() + "/regtest/masternode.conf", mnconf);
        QStringList all;
        // The chooser is only asked when no -datadir is given.
        if (!args.first().startsWith("-datadir") && !args.contains("-choosedatadir")) all << "-datadir=" + node.path();
        for (const QString& arg : args) all << QString(arg).replace("@conf", confPath);

        EntryRun run(all);
        QCOMPARE(run.finish(), code);
        const QStringList shown = run.linesOf(kind);
        QCOMPARE(shown.size(), 1);
        const QString expected = kind == "BOX" ? "Vesk Core\t" + text : text;
        QVERIFY2(QRegExp(expected, Qt::CaseSensitive, QRegExp::Wildcard).exactMatch(shown.first()), qPrintable(shown.first()));
        QVERIFY(!run.kinds().contains("WINDOW"));
        QVERIFY(!run.kinds().contains("SPLASH"));
        QCOMPARE(run.kinds().count("BOX") + run.kinds().count("HELP") + run.kinds().count("INTRO"), 1);
    }

    // A start shows the splash unless told not to, then the window; Ctrl+Q ends it in order.
    void startsAndQuits_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("splash");
        QTest::addColumn<QString>("state");
        QTest::newRow("plain") << QStringList() << true << "normal";
        QTest::newRow("-min") << QStringList{"-min"} << false << "minimized";
        QTest::newRow("-splash=0") << QStringList{"-splash=0"} << false << "normal";
    }
    void startsAndQuits()
    {
        QFETCH(QStringList, extra);
        QFETCH(bool, splash);
        QFETCH(QString, state);
        NodeDir node;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VESK_TEST_ENTRY_ACTION", "quit-key");
        EntryRun run(node.args(ReserveLoopbackPort()) + extra, env);
        QCOMPARE(run.finish(), 0);
        const QStringList kinds = run.kinds();
        QCOMPARE(kinds.contains("SPLASH"), splash);
        if (splash) QVERIFY(kinds.indexOf("SPLASH") < kinds.indexOf("WINDOW"));
        QCOMPARE(run.linesOf("WINDOW"), QStringList{"Vesk Core - Wallet [regtest]\t" + state});
        QCOMPARE(run.linesOf("SHUTDOWN-WINDOW").size(), 1);
        QVERIFY(run.linesOf("SHUTDOWN-WINDOW").first().contains("Vesk Core is shutting down..."));
        checkNoticeDrawnBeforeTheStop(run);
        QVERIFY(node.debugLog().contains("Shutdown: done"));
        QVERIFY(!kinds.contains("BOX"));
#ifndef QT_NO_SSL
        QCOMPARE(run.linesOf("TLS"), QStringList{QString::number(int(QSsl::SecureProtocols))});
#endif
    }

    // Ctrl+Q in a candy claim's wait box quits in order; the box is gone before the shutdown
    // notice shows, and the notice is drawn before the shutdown blocks the window's thread.
    void quitKeyDuringACandyClaim()
    {
        NodeDir node;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VESK_TEST_ENTRY_ACTION", "candy-wait-quit-key");
        EntryRun run(node.args(ReserveLoopbackPort()), env);
        QCOMPARE(run.finish(), 0);
        QCOMPARE(run.linesOf("QUIT-KEY"), QStringList{"quit\tclaim running"});
        QCOMPARE(run.linesOf("BESIDE-SHUTDOWN-WINDOW"), QStringList{""});
        checkNoticeDrawnBeforeTheStop(run);
        QVERIFY(node.debugLog().contains("Shutdown: done"));
    }

    // Ctrl+Q about a claim's result, on a screen with a window manager: where the result comes
    // while the quit is on its way, no box opens and the shutdown goes on (the text is logged);
    // where the result box is open, the key reaches the quit.
    void quitKeyAboutACandyResult_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("quitKey");
        QTest::newRow("result comes first") << "candy-result-first-quit-key" << "quit\tresult posted";
        QTest::newRow("result box open") << "candy-result-box-quit-key" << "quit";
    }
    void quitKeyAboutACandyResult()
    {
        QFETCH(QString, action);
        QFETCH(QString, quitKey);
        NodeDir node;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VESK_TEST_ENTRY_ACTION", action);
        EntryRun run(node.args(ReserveLoopbackPort()), env, WindowManagerAvailable() ? WINDOW_MANAGER : QString());
        QCOMPARE(run.finish(), 0);
        QCOMPARE(run.linesOf("QUIT-KEY"), QStringList{quitKey});
        // No box stands beside the shutdown notice, nor over it.
        QCOMPARE(run.linesOf("BESIDE-SHUTDOWN-WINDOW"), QStringList{""});
        const QString log = node.debugLog();
        QVERIFY(log.contains("Shutdown: done"));
        if (action == "candy-result-first-quit-key") {
            // Only the wait box stood before the quit; the result's box never came up.
            QVERIFY2(run.linesOf("BOX").isEmpty(), qPrintable(run.linesOf("BOX").join('\n')));
            QVERIFY2(log.contains("GUI: not shown, the program is shutting down: "), qPrintable(log.right(3000)));
        } else {
            QCOMPARE(run.linesOf("BOX").size(), 1);
        }
    }

    void termSignalEndsInOrder()
    {
        NodeDir node;
        EntryRun run(node.args(ReserveLoopbackPort()));
        QVERIFY(run.waitFor("WINDOW"));
        run.process.terminate();
        QCOMPARE(run.finish(), 0);
        QCOMPARE(run.linesOf("SHUTDOWN-WINDOW").size(), 1);
        QVERIFY(node.debugLog().contains("Shutdown: done"));
    }

    void takenPortIsABox()
    {
        QTcpServer holder;
        const uint16_t port = ReserveLoopbackPort();
        QVERIFY(holder.listen(QHostAddress::LocalHost, port));
        NodeDir node;
        EntryRun run(node.args(port));
        QCOMPARE(run.finish(), 1);
        const QStringList boxes = run.linesOf("BOX");
        QCOMPARE(boxes.size(), 1);
        const QString text = QString("Unable to bind to 127.0.0.1:%1 on this computer. Vesk Core is probably already running.").arg(port);
        QVERIFY2(boxes.first().endsWith("\t" + text), qPrintable(boxes.first()));
        QVERIFY(!run.kinds().contains("WINDOW"));
        QVERIFY(node.debugLog().contains("Shutdown: done"));
    }

    // Warnings of the start that do not stop it: one box that lists each, above the main window
    // once that is up (on a screen with a window manager: stacked over it and the active window),
    // and a line of the log as the daemon writes it.
    void startWarningsAreShownAndLogged_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("action");
        const QStringList twoRanges{"-dbcache=999999 is outside 4 to 16384 MiB of database cache; using 16384",
                                    "-keypool=0 is outside 1 to 100000 keys in each pool; using 1000"};
        // The window hidden as it first reaches the screen and shown again later, or started minimised and
        // opened: the box comes when the window does.
        QTest::newRow("window hidden as it first reaches the screen")
            << QStringList{"-dbcache=999999", "-keypool=0"} << twoRanges << "start-warnings-hidden";
        QTest::newRow("window started minimised")
            << QStringList{"-min", "-dbcache=999999", "-keypool=0"} << twoRanges << "start-warnings";
        QTest::newRow("option ranges")
            << QStringList{"-dbcache=1", "-par=99", "-createwalletbackups=1000", "-logsize=5"}
            << QStringList{"-par=99 is outside 1 to 16 script-check threads; using 16",
                           "-dbcache=1 is outside 4 to 16384 MiB of database cache; using 4",
                           "-logsize=5 is outside 1048576 to 10485760 bytes of debug log; using 1048576",
                           "-createwalletbackups=1000 is outside 0 to 10 automatic backups; using 10"}
            << "start-warnings";
        QTest::newRow("two option ranges") << QStringList{"-dbcache=999999", "-keypool=0"} << twoRanges
                                           << "start-warnings";
        // Filled in with the port the test holds.
        QTest::newRow("lost loopback RPC address and a range") << QStringList{"-server=1", "-dbcache=999999"}
                                                               << QStringList{"rpc", "-dbcache=999999 is outside 4 to 16384 MiB of database cache; using 16384"}
                                                               << "start-warnings";
    }
    void startWarningsAreShownAndLogged()
    {
        QFETCH(QStringList, extra);
        QFETCH(QStringList, texts);
        QFETCH(QString, action);
        QTcpServer holder;
        if (texts.first() == "rpc") {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHostIPv6, 0)) QSKIP("no IPv6 loopback: the node would have no RPC address left");
            const uint16_t rpcPort = ReserveLoopbackPort();
            QVERIFY(holder.listen(QHostAddress::LocalHost, rpcPort));
            extra << "-rpcport=" + QString::number(rpcPort);
            texts.first() = QString("RPC does not listen on 127.0.0.1 port %1 (Address already in use): clients that "
                                    "ask that address do not reach this node").arg(rpcPort);
        }
        NodeDir node;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VESK_TEST_ENTRY_ACTION", action);
        const bool desktop = WindowManagerAvailable();
        EntryRun run(node.args(ReserveLoopbackPort()) + extra, env, desktop ? WINDOW_MANAGER : QString());
        QCOMPARE(run.finish(), 0);
        QCOMPARE(run.linesOf("WINDOW").size(), 1);
        if (action == "start-warnings-hidden") QCOMPARE(run.linesOf("FIRST-SHOW"), QStringList{"hidden"});
        // One box; the order of the texts is the order they came in.
        const QStringList boxes = run.linesOf("WARNINGS-BOX");
        QVERIFY2(boxes.size() == 1, qPrintable(boxes.join('\n')));
        QStringList listed = boxes.first().section('\t', 0, 0).split("\\n\\n");
        QStringList expected = texts;
        listed.sort();
        expected.sort();
        QCOMPARE(listed, expected);
        if (desktop) {
            QCOMPARE(boxes.first().section('\t', 1), QString("above"));
            QCOMPARE(run.linesOf("WARNINGS-ACTIVE"), QStringList{"box\t1"});
        }
        const QString log = node.debugLog();
        for (const QString& text : texts) QVERIFY2(log.contains(" Warning: " + text + "\n"), qPrintable(text));
    }

    // A second start on a data directory in use: one box, which gives the reason in the user's language.
    void dataDirectoryInUseIsOneBox_data()
    {
        QTest::addColumn<QStringList>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << QStringList() << "Cannot lock the data directory %1: another Vesk Core process is using it.";
        QTest::newRow("zh_CN") << QStringList{"-lang=zh_CN"}
                               << QString::fromUtf8("无法锁定数据目录 %1：另一个 Vesk Core 进程正在使用它。");
        QTest::newRow("zh_TW") << QStringList{"-lang=zh_TW"}
                               << QString::fromUtf8("無法鎖定資料目錄 %1：另一個 Vesk Core 行程正在使用它。");
    }
    void dataDirectoryInUseIsOneBox()
    {
        QFETCH(QStringList, language);
        QFETCH(QString, text);
        NodeDir node;
        EntryRun first(node.args(ReserveLoopbackPort()));
        QVERIFY(first.waitFor("WINDOW"));
        EntryRun second(node.args(ReserveLoopbackPort()) + language);
        QCOMPARE(second.finish(), 1);
        const QStringList boxes = second.linesOf("BOX");
        QVERIFY2(boxes.size() == 1, qPrintable(boxes.join('\n')));
        QVERIFY2(boxes.first().contains(text.arg(node.path() + "/regtest")), qPrintable(boxes.first()));
        QVERIFY(!second.kinds().contains("WINDOW"));
        first.process.terminate();
        QCOMPARE(first.finish(), 0);
    }

    // The RPC port taken: one box, which names the reason.
    void takenRpcPortIsOneBox()
    {
        QTcpServer holder;
        const uint16_t rpcPort = ReserveLoopbackPort();
        QVERIFY(holder.listen(QHostAddress::LocalHost, rpcPort));
        NodeDir node;
        EntryRun run(node.args(ReserveLoopbackPort()) +
                     QStringList{"-server", "-rpcbind=127.0.0.1", "-rpcallowip=127.0.0.1", "-rpcport=" + QString::number(rpcPort)});
        QCOMPARE(run.finish(), 1);
        const QStringList boxes = run.linesOf("BOX");
        QVERIFY2(boxes.size() == 1, qPrintable(boxes.join('\n')));
        QVERIFY2(boxes.first().contains(QString("Cannot listen for RPC on 127.0.0.1:%1").arg(rpcPort)), qPrintable(boxes.first()));
        QVERIFY(!run.kinds().contains("WINDOW"));
    }

    void uriGoesToTheRunningInstance()
    {
        NodeDir node;
        const QStringList args = node.args(ReserveLoopbackPort());
        EntryRun first(args);
        QVERIFY(first.waitFor("WINDOW"));
        SelectChainParams("regtest");
        const QString address =
            QString::fromStdString(CBase58Address(CKeyID(blob160(std::vector<unsigned char>(20, 0x42)))).ToString());
        SelectChainParams("main");
        const QString uri = "vesk:" + address + "?amount=1&label=Caf%C3%A9";
        QElapsedTimer clock;
        clock.start();
        EntryRun second(args + QStringList{uri});
        QCOMPARE(second.finish(), 0);
        qInfo("the second start ended after %lld ms", static_cast<long long>(clock.elapsed()));
        QCOMPARE(second.kinds(), QStringList{});
        QVERIFY(first.waitFor("URIS"));
        QCOMPARE(first.linesOf("URIS"), QStringList{address + " 1.00000000\t" + QString::fromUtf8("Caf\xc3\xa9")});
        first.process.terminate();
        QCOMPARE(first.finish(), 0);
    }

    // The repair restart starts one process, with the list as given, after the old one let go.
    void repairRestart()
    {
        NodeDir node;
        const QString wrapper = node.path() + "/restart.sh";
        WriteFile(wrapper, QByteArray("#!/bin/sh\n"
                                      "printf '%s\\n' \"$@\" > \"$0.argv.$$\"\n"
                                      // How far the old process had got when this one was started.
                                      "grep -c 'Shutdown: done' \"$(dirname \"$0\")/regtest/debug.log\" > \"$0.before\"\n"
                                      "VESK_TEST_ENTRY_ACTION=quit \"") + TEST_GUI_ENTRY + QByteArray("\" \"$@\" > \"$0.out\" 2>/dev/null\n"
                                      "echo $? > \"$0.done\"\n"));
        QVERIFY(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QStringList restartArgs = node.args(ReserveLoopbackPort()) + QStringList{"-rescan"};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VESK_TEST_ENTRY_ACTION", "restart");
        env.insert("VESK_TEST_ENTRY_RESTART_PROGRAM", wrapper);
        env.insert("VESK_TEST_ENTRY_RESTART_ARGS", restartArgs.join('\x1f'));
        EntryRun run(node.args(ReserveLoopbackPort()), env);
        QCOMPARE(run.finish(), 0);
        QVERIFY(!run.kinds().contains("BOX"));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(wrapper + ".done"); }, RUN_TIMEOUT_MS));
        QCOMPARE(ReadFile(wrapper + ".done").trimmed(), QString("0"));
        const QStringList records = QDir(node.path()).entryList({"restart.sh.argv.*"}, QDir::Files);
        QCOMPARE(records.size(), 1);
        QCOMPARE(ReadFile(node.path() + "/" + records.first()).split('\n', Qt::SkipEmptyParts), restartArgs);
        QVERIFY(ReadFile(wrapper + ".out").contains("WINDOW\t"));
        // Started only once the old process had shut down in full.
        QCOMPARE(ReadFile(wrapper + ".before").trimmed(), QString("1"));
        const QString log = node.debugLog();
        const int firstDone = log.indexOf("Shutdown: done");
        const int rescan = log.indexOf("Rescanning last 4 blocks (from block 0)");
        QVERIFY2(firstDone >= 0 && rescan > firstDone, qPrintable(log.right(3000)));
        const int initiated = log.indexOf("GUI: Restart initiated");
        QVERIFY(initiated >= 0 && initiated < firstDone);
    }

    // The mixing panel's timer reads the wallet every second: a quit while mixing stops it before
    // the node's shutdown deletes the wallet.
    void quitWhileMixingStopsTheWalletReads()
    {
        NodeDir node;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VESK_TEST_ENTRY_ACTION", "quit-mixing");
        EntryRun run(node.args(ReserveLoopbackPort()), env);
        QCOMPARE(run.finish(), 0);
        QCOMPARE(run.linesOf("MIXING-TIMER"), QStringList{"stopped"});
        QVERIFY(node.debugLog().contains("Shutdown: done"));
        QVERIFY(!run.kinds().contains("BOX"));
    }

    // Before the chain's sync the mixing panel says its state and settings, not the form's texts.
    void mixingPanelBeforeTheSync()
    {
        NodeDir node;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VESK_TEST_ENTRY_ACTION", "mixing-panel");
        EntryRun run(node.args(ReserveLoopbackPort()) + QStringList{"-quelmixamount=1000", "-quelmixrounds=2"}, env);
        QCOMPARE(run.finish(), 0);
        QCOMPARE(run.linesOf("SYNCED"), QStringList{"no"});
        QStringList labels = run.linesOf("LABEL");
        for (QString& label : labels) label.remove(QRegularExpression("<[^>]*>")).replace(QChar(0x2009), ' ');
        QCOMPARE(labels, (QStringList{"labelQuelmixEnabled\tDisabled", "labelAmountRounds\t1 000 tVESK / 2 Rounds"}));
    }

    // The poll ends the first loop before the accepted restart arrives: that answer must not end the
    // second loop, which runs on until the node's shutdown reports its end.
    void restartAfterTheShutdownPoll()
    {
        NodeDir node;
        const QString wrapper = node.path() + "/restart.sh";
        WriteFile(wrapper, QByteArray("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.argv.$$\"\n"));
        QVERIFY(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QStringList restartArgs = node.args(ReserveLoopbackPort());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VESK_TEST_ENTRY_ACTION", "restart-after-poll");
        env.insert("VESK_TEST_ENTRY_RESTART_PROGRAM", wrapper);
        env.insert("VESK_TEST_ENTRY_RESTART_ARGS", restartArgs.join('\x1f'));
        EntryRun run(node.args(ReserveLoopbackPort()) + QStringList{"-debug=qt"}, env);
        QCOMPARE(run.finish(), 0);
        const QString log = node.debugLog();
        const int done = log.indexOf("Shutdown: done");
        QVERIFY2(done >= 0, qPrintable(log.right(3000)));
        QVERIFY2(log.indexOf("Shutdown result", done) > done, qPrintable(log.right(3000)));
        QVERIFY(log.contains("GUI: Restart initiated"));
        QVERIFY(QTest::qWaitFor([&] { return !QDir(node.path()).entryList({"restart.sh.argv.*"}, QDir::Files).isEmpty(); },
                                RUN_TIMEOUT_MS));
        const QStringList records = QDir(node.path()).entryList({"restart.sh.argv.*"}, QDir::Files);
        QCOMPARE(records.size(), 1);
        QCOMPARE(ReadFile(node.path() + "/" + records.first()).split('\n', Qt::SkipEmptyParts), restartArgs);
    }

    // A payment request stored by one run of the program is in the receive page's list of the next.
    void requestsAcrossRuns()
    {
        NodeDir node;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QStringList args = node.args(ReserveLoopbackPort());
        env.insert("VESK_TEST_ENTRY_ACTION", "store-request");
        EntryRun first(args, env);
        QCOMPARE(first.finish(), 0);
        const QStringList stored = first.linesOf("REQUEST");
        QCOMPARE(stored.size(), 1);
        QVERIFY2(stored[0].endsWith("\tRent|March, flat 4|150000000"), qPrintable(stored[0]));
        env.insert("VESK_TEST_ENTRY_ACTION", "report-requests");
        EntryRun second(args, env);
        QCOMPARE(second.finish(), 0);
        QCOMPARE(second.linesOf("REQUEST"), stored);
    }

    // The GUI's settings outlive a run; -resetguisettings leaves the store empty at the end.
    void settingsAcrossRuns()
    {
        // Offscreen the screen is so small that the window starts maximised, whatever was stored.
        const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
        if (xvfb.isEmpty()) QSKIP("no xvfb-run: the stored window geometry cannot be seen offscreen");
        NodeDir node;
        QTemporaryDir config(TestDirTemplate("config"));
        QVERIFY(config.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        const QStringList args = node.args(ReserveLoopbackPort());

        env.insert("VESK_TEST_ENTRY_ACTION", "set-options");
        QCOMPARE(EntryRun(args, env, xvfb).finish(), 0);
        env.insert("VESK_TEST_ENTRY_ACTION", "report-options");
        EntryRun second(args, env, xvfb);
        QCOMPARE(second.finish(), 0);
        QCOMPARE(second.linesOf("OPTIONS"), QStringList{"unit=1 tray=1\t60,90 1200x610"});

        const QString store = config.path() + "/Vesk/Vesk-Qt-testnet.conf";
        QVERIFY(!QSettings(store, QSettings::IniFormat).allKeys().isEmpty());
        env.insert("VESK_TEST_ENTRY_ACTION", "quit");
        QCOMPARE(EntryRun(args + QStringList{"-resetguisettings"}, env, xvfb).finish(), 0);
        QCOMPARE(QSettings(store, QSettings::IniFormat).allKeys(), QStringList{});
    }
};

VESK_QT_TEST(GuiEntryTests)
#include "guientry_tests.moc"
