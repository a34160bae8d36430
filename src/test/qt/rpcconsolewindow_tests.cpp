#include <qt/clientmodel.h>
#include <qt/guiresources.h>
#include <qt/peertablemodel.h>
#include <qt/rpcconsole.h>
#include <qt/rpcexecutor.h>
#include <qt/trafficgraphwidget.h>

#include <consensus/chainparams.h>
#include <rpc/server.h>

#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QAction>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

namespace {

constexpr int WAIT_MS = 60000;

/** A widget of the console's form by its object name; fails the test when it is missing. */
template <class T>
T* Find(const QObject& console, const char* name)
{
    T* widget = console.findChild<T*>(name);
    if (!widget) qFatal("no widget %s", name);
    return widget;
}

QString Rows(const RPCConsole& console) { return Find<QTextEdit>(console, "messagesWidget")->toPlainText(); }

/** The message cells of the rows, oldest first, as the user reads them. */
QStringList MessageCells(const RPCConsole& console)
{
    QStringList cells;
    QTextFrame* root = Find<QTextEdit>(console, "messagesWidget")->document()->rootFrame();
    for (QTextFrame* frame : root->childFrames()) {
        if (QTextTable* table = qobject_cast<QTextTable*>(frame)) {
            if (table->columns() < 3) continue;
            QTextCursor from = table->cellAt(0, 2).firstCursorPosition();
            from.setPosition(table->cellAt(0, 2).lastCursorPosition().position(), QTextCursor::KeepAnchor);
            cells << from.selectedText().replace(QChar(0x00A0), ' ').replace(QChar::ParagraphSeparator, '\n').replace(QChar::LineSeparator, '\n');
        }
    }
    return cells;
}

void Type(RPCConsole& console, const QString& line)
{
    QLineEdit* edit = Find<QLineEdit>(console, "lineEdit");
    edit->setText(line);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

/** The window without a node: form, history, fonts, texts of the information tab, repair. */
class RPCConsoleWindowTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SelectChainParams("regtest");
        RegisterGuiResources();
        QSettings settings;
        for (const char* key : {"consoleFontSize", "nRPCConsoleWindowPos", "nRPCConsoleWindowSize"}) settings.remove(key);
    }

    void form()
    {
        RPCConsole console;
        QCOMPARE(console.windowTitle(), QString("Tools window"));
        QCOMPARE(console.size(), QSize(769, 485));
        const QStringList tabs{"&Information", "&Console", "&Network Traffic", "&Peers", "&Wallet Repair"};
        QCOMPARE(Find<QTabWidget>(console, "tabWidget")->count(), tabs.size());
        for (int i = 0; i < tabs.size(); ++i) QCOMPARE(Find<QTabWidget>(console, "tabWidget")->tabText(i), tabs[i]);
        QVERIFY(Rows(console).contains("Welcome to the Vesk Core RPC console."));
        QCOMPARE(console.consoleFontSize(), 10);
        QVERIFY(!Find<QPushButton>(console, "btn_salvagewallet")->isEnabled());
        QCOMPARE(Find<TrafficGraphWidget>(console, "trafficGraph")->samples().range(), 3);
        QCOMPARE(Find<QLabel>(console, "lblGraphRange")->text().isEmpty(), false);
    }

    void history()
    {
        RPCConsole console;
        for (int i = 0; i < 51; ++i) Type(console, QString("cmd%1").arg(i));
        QCOMPARE(console.commandHistory().size(), 50);
        QCOMPARE(console.commandHistory().first(), QString("cmd1"));
        Type(console, "cmd10");
        QCOMPARE(console.commandHistory().size(), 50);
        QCOMPARE(console.commandHistory().last(), QString("cmd10"));
        QCOMPARE(console.commandHistory().count("cmd10"), 1);

        QLineEdit* edit = Find<QLineEdit>(console, "lineEdit");
        QTest::keyClick(edit, Qt::Key_Up);
        QCOMPARE(edit->text(), QString("cmd10"));
        QTest::keyClick(edit, Qt::Key_Up);
        QCOMPARE(edit->text(), QString("cmd50"));
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_Down);
        QCOMPARE(edit->text(), QString());
        for (int i = 0; i < 60; ++i) QTest::keyClick(edit, Qt::Key_Up);
        QCOMPARE(edit->text(), QString("cmd1"));

        // Secrets: neither kept nor shown.
        Type(console, "walletpassphrase 'hunter two' 60");
        QVERIFY(!console.commandHistory().join("\n").contains("hunter"));
        QVERIFY(!Rows(console).contains("hunter"));
        QVERIFY(Rows(console).contains(QString::fromUtf8("walletpassphrase(\u2026)")));

        // Empty lines are neither sent nor stored.
        QSignalSpy sent(&console, &RPCConsole::cmdRequest);
        Type(console, "");
        QCOMPARE(sent.count(), 0);

        // Ctrl+L clears the rows and the history, and greets again; the shortcut is the console tab's.
        console.setTabFocus(RPCConsole::TabConsole);
        console.show();
        console.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&console));
        QTest::keyClick(Find<QLineEdit>(console, "lineEdit"), Qt::Key_L, Qt::ControlModifier);
        // A button's shortcut clicks it with the pressed look first, a moment later.
        QTRY_VERIFY_WITH_TIMEOUT(console.commandHistory().isEmpty(), WAIT_MS);
        QVERIFY(!Rows(console).contains("cmd10"));
        QVERIFY(Rows(console).contains("Welcome to the Vesk Core RPC console."));
    }

    // Typing in the output area goes to the input line; Tab does not.
    void typingInTheOutput()
    {
        RPCConsole console;
        console.setTabFocus(RPCConsole::TabConsole);
        console.show();
        console.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&console));
        QTextEdit* output = Find<QTextEdit>(console, "messagesWidget");
        QLineEdit* edit = Find<QLineEdit>(console, "lineEdit");
        output->setFocus();
        QTest::keyClick(output, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(edit->text(), QString());
        output->setFocus();
        QTest::keyClick(output, Qt::Key_G);
        QTRY_COMPARE_WITH_TIMEOUT(edit->text(), QString("g"), WAIT_MS);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
    }

    void fontSize()
    {
        {
            RPCConsole console;
            Type(console, "kept");
            for (int i = 0; i < 40; ++i) console.fontBigger();
            QCOMPARE(console.consoleFontSize(), 40);
            QVERIFY(Rows(console).contains("kept"));
            QCOMPARE(console.commandHistory(), QStringList{"kept"});
            for (int i = 0; i < 40; ++i) console.fontSmaller();
            QCOMPARE(console.consoleFontSize(), 4);
            console.setFontSize(3);
            console.setFontSize(41);
            QCOMPARE(console.consoleFontSize(), 4);
            console.setFontSize(13);
        }
        QCOMPARE(QSettings().value("consoleFontSize").toInt(), 13);
        RPCConsole again;
        QCOMPARE(again.consoleFontSize(), 13);
        QSettings().remove("consoleFontSize");
    }

    void sizeTexts_data()
    {
        QTest::addColumn<bool>("pool");
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("pool KB") << true << 999990ULL << "999.99 KB";
        QTest::newRow("pool rounds") << true << 999999ULL << "1000.00 KB";
        QTest::newRow("pool MB") << true << 1000000ULL << "1.00 MB";
        QTest::newRow("traffic B") << false << 1023ULL << "1023 B";
        QTest::newRow("traffic KB") << false << 1024ULL << "1 KB";
        QTest::newRow("traffic KB floor") << false << 1536ULL << "1 KB";
        QTest::newRow("traffic MB") << false << 1048576ULL * 5 + 1 << "5 MB";
        QTest::newRow("traffic GB") << false << 1073741824ULL * 3 << "3 GB";
    }
    void sizeTexts()
    {
        QFETCH(bool, pool);
        QFETCH(qulonglong, bytes);
        QFETCH(QString, text);
        RPCConsole console;
        if (pool) {
            console.setMempoolSize(7, bytes);
            QCOMPARE(Find<QLabel>(console, "mempoolSize")->text(), text);
            QCOMPARE(Find<QLabel>(console, "mempoolNumberTxs")->text(), QString("7"));
        } else {
            QCOMPARE(formatByteSize(bytes), text);
        }
    }

    void rescanButton()
    {
        RPCConsole console;
        QSignalSpy spy(&console, &RPCConsole::handleRestart);
        QTest::mouseClick(Find<QPushButton>(console, "btn_rescan"), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy[0][0].toStringList().last(), QString("-rescan"));
    }

    // The graph samples only while the window is shown.
    void graphTimerFollowsVisibility()
    {
        RPCConsole console;
        console.show();
        QVERIFY(QTest::qWaitForWindowExposed(&console));
        QVERIFY(Find<TrafficGraphWidget>(console, "trafficGraph")->timer().isActive());
        console.hide();
        QVERIFY(!Find<TrafficGraphWidget>(console, "trafficGraph")->timer().isActive());
    }

    // Before the node is up the executor answers with the warm-up status.
    void warmup()
    {
        RestartRPCWarmup();
        UpdateRPCWarmupStatus("Verifying blocks...");
        ClientModel model(nullptr);
        RPCConsole console;
        console.attachClientModel(&model);
        Type(console, "getblockcount");
        QTRY_VERIFY_WITH_TIMEOUT(Rows(console).contains("Verifying blocks... (code -28)"), WAIT_MS);
        console.attachClientModel(nullptr);
    }
};

VESK_QT_TEST(RPCConsoleWindowTests)

/** Lines typed into the console against a regtest node, compared with the command-line client. */
class RPCConsoleNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    ClientModel* model = nullptr;
    RPCConsole* console = nullptr;

    /** Types the line and waits for the row after its echo: the reply as shown. */
    QString Run(const QString& line)
    {
        const int before = MessageCells(*console).size();
        Type(*console, line);
        if (!QTest::qWaitFor([&] { return MessageCells(*console).size() >= before + 2; }, WAIT_MS)) return "<no reply>";
        return MessageCells(*console).at(before + 1);
    }

    struct Cli {
        int status;
        QString out;
        QString err;
    };
    Cli RunCli(const QStringList& args)
    {
        QProcess process;
        process.start(VESK_TEST_VESK_CLI, QStringList{"-regtest", "-datadir=" + node.dataDir(),
                                                      "-rpcport=" + QString::number(node.rpcPort())} + args);
        process.waitForFinished(120000);
        QString out = QString::fromUtf8(process.readAllStandardOutput());
        if (out.endsWith('\n')) out.chop(1);
        return {process.exitCode(), out, QString::fromUtf8(process.readAllStandardError()).trimmed()};
    }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        QVERIFY2(node.start(), node.error().c_str());
        model = new ClientModel(nullptr);
        console = new RPCConsole;
        console->attachClientModel(model);
        node.call("generate", [] {
            UniValue p(UniValue::VARR);
            p.push_back(3);
            return p;
        }());
    }

    void cleanupTestCase()
    {
        console->attachClientModel(nullptr);
        delete console;
        delete model;
        node.stop();
    }

    void sameAsCli_data()
    {
        QTest::addColumn<QString>("line");
        const QString tip = node.cli({"getbestblockhash"});
        const QString address = node.cli({"getnewaddress"});
        for (const QString& line : {QString("getblockcount"), QString("getbestblockhash"), QString("getblockhash 0"),
                                    "getblock " + tip, "getblockheader " + tip + " false", QString("help getblock"),
                                    QString("getmempoolinfo"), QString("getblockchaininfo"),
                                    "validateaddress " + address})
            QTest::newRow(qPrintable(line.left(30))) << line;
    }
    void sameAsCli()
    {
        QFETCH(QString, line);
        const QString reply = Run(line);
        const Cli cli = RunCli(line.split(' '));
        QCOMPARE(cli.status, 0);
        // The row's rich text drops a final line break of the text (help texts end in one).
        QString expected = cli.out;
        while (expected.endsWith('\n')) expected.chop(1);
        // The verification progress is reckoned against the clock, so two calls a moment apart
        // differ in it; every other field must agree.
        const QRegularExpression progress("\n *\"verificationprogress\": [^\n]*");
        QCOMPARE(QString(reply).remove(progress), QString(expected).remove(progress));
    }

    void errors()
    {
        QCOMPARE(Run("foo"), QString("Method not found (code -32601)"));
        const Cli cli = RunCli({"foo"});
        QVERIFY2(cli.err.contains("-32601") && cli.err.contains("Method not found"), qPrintable(cli.err));
        QCOMPARE(Run("\"\""), QString("Method not found (code -32601)"));
        QCOMPARE(Run("getblockhash abc"), QString("Error: Error parsing JSON:abc"));
        QCOMPARE(Run("help 'open"), QString("Parse error: unbalanced ' or \""));
    }

    void networkSwitchedOff()
    {
        QLabel* connections = Find<QLabel>(*console, "numberOfConnections");
        int status = -1;
        node.cli({"setnetworkactive", "false"}, &status);
        QCOMPARE(status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(connections->text().endsWith(") (Network activity disabled)"), WAIT_MS);
        node.cli({"setnetworkactive", "true"}, &status);
        QCOMPARE(status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(connections->text().endsWith("Out: 0)"), WAIT_MS);
    }

    void peers()
    {
        GuiTestPeer peer(node.port());
        QVERIFY2(peer.start(), peer.error().c_str());
        QTableView* table = Find<QTableView>(*console, "peerWidget");
        PeerTableModel* peers = model->getPeerTableModel();
        auto selectPeer = [&]() -> int {
            if (!QTest::qWaitFor([&] { return peers->refresh(), peers->rowCount() == 1; }, WAIT_MS)) return -1;
            table->selectRow(0);
            return peers->data(peers->index(0, PeerTableModel::NodeIdColumn), Qt::DisplayRole).toInt();
        };
        const int first = selectPeer();
        QVERIFY(first >= 0);
        QVERIFY(!Find<QWidget>(*console, "detailWidget")->isHidden());
        QVERIFY(Find<QLabel>(*console, "peerHeading")->text().contains(QString("(node id: %1)").arg(first)));
        // The peer daemon dialled in.
        QCOMPARE(Find<QLabel>(*console, "peerDirection")->text(), QString("Inbound"));

        Action("&Disconnect")->trigger();
        // The peer daemon dials again; the dropped connection's id never comes back.
        QTRY_VERIFY_WITH_TIMEOUT(!node.cli({"getpeerinfo"}).contains(QString("\"id\": %1,").arg(first)), WAIT_MS);
        QCOMPARE(Find<QLabel>(*console, "peerHeading")->text(), QString("Select a peer to view detailed information."));
        QVERIFY(Find<QWidget>(*console, "detailWidget")->isHidden());

        QVERIFY(selectPeer() >= 0);
        shootTabs();
        if (QTest::currentTestFailed()) return;
        QVERIFY(selectPeer() >= 0);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        Action("Ban for 1 &hour")->trigger();
        const UniValue banned = node.call("listbanned");
        QCOMPARE(int(banned.size()), 1);
        const int64_t until = find_value(banned[0], "banned_until").get_int64();
        QVERIFY2(until >= before + 3600 && until <= QDateTime::currentSecsSinceEpoch() + 3600, qPrintable(QString::number(until - before)));
        QTableView* bans = Find<QTableView>(*console, "banlistWidget");
        QTRY_VERIFY_WITH_TIMEOUT(!bans->isHidden() && bans->model()->rowCount() == 1, WAIT_MS);

        bans->selectRow(0);
        Action("&Unban")->trigger();
        QCOMPARE(int(node.call("listbanned").size()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!!bans->isHidden(), WAIT_MS);
    }

private:
    QAction* Action(const QString& text)
    {
        for (QAction* action : console->findChildren<QAction*>())
            if (action->text() == text) return action;
        qFatal("no action %s", qPrintable(text));
    }

    // One picture per tab, with a peer listed and a ban shown.
    void shootTabs()
    {
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        console->show();
        QVERIFY(QTest::qWaitForWindowExposed(console));
        QCOMPARE(Run("getblockcount"), QString("3"));
        const char* names[] = {"information", "console", "traffic", "peers", "repair"};
        for (int i = 0; i < 5; ++i) {
            console->setTabFocus(RPCConsole::TabTypes(i));
            if (i == RPCConsole::TabPeers) Find<QTableView>(*console, "peerWidget")->selectRow(0);
            QCoreApplication::processEvents();
            QVERIFY(console->grab().save(dir + "/console-" + names[i] + ".png"));
        }
        console->hide();
    }
};

VESK_QT_TEST(RPCConsoleNodeTests)

#include "rpcconsolewindow_tests.moc"
