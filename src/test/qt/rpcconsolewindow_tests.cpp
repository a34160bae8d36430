/*
 * Drives the RPC console window through its widgets, looked up by object name, in three QtTest
 * classes. The helpers on top type a line into the input field and read the output rows back as
 * plain text, so replies can be compared with those of the command-line client run as a separate
 * process. The first class builds consoles with no node; the other two each share one node, client
 * model and console across their cases. Those cases therefore depend on what earlier ones leave
 * behind: blocks mined at the start, and no connected peers.
 */
#include <qt/models/clientmodel.h>
#include <qt/shell/guiresources.h>
#include <qt/models/peertablemodel.h>
#include <qt/models/rpcconsole.h>
#include <qt/models/rpcexecutor.h>
#include <qt/models/trafficgraphwidget.h>

#include <consensus/chainparams.h>
#include <rpc/server.h>
#include <wallet/wallet.h>

#include <test/buildpaths.h>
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
#include <QCompleter>
#include <QAbstractItemView>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Upper bound for the polled waits. They return as soon as their condition holds, so the generous
// value costs time only when a check is going to fail.
constexpr int WAIT_MS = 60000;

QString Rows(const RPCConsole& console) { return Find<QTextEdit>(console, "messagesWidget")->toPlainText(); }

/** The message cells of the rows, oldest first, as the user reads them. */
QStringList MessageCells(const RPCConsole& console)
{
    // Each row of the output is a text table of its own, a child frame of the document's root, and
    // the message sits in the third column. Walking the child frames in order therefore gives the
    // messages oldest first.
    QStringList cells;
    QTextFrame* root = Find<QTextEdit>(console, "messagesWidget")->document()->rootFrame();
    for (QTextFrame* frame : root->childFrames()) {
        if (QTextTable* table = qobject_cast<QTextTable*>(frame)) {
            // Narrower tables have no cell (0, 2) to read and are passed over, so they do not
            // count as rows.
            if (table->columns() < 3) continue;
            QTextCursor from = table->cellAt(0, 2).firstCursorPosition();
            // Keeping the anchor at the cell's first position while the cursor moves to its last
            // selects exactly the cell's text.
            from.setPosition(table->cellAt(0, 2).lastCursorPosition().position(), QTextCursor::KeepAnchor);
            // selectedText() gives Unicode separators instead of line feeds. These and the
            // non-breaking spaces are turned back to plain characters, so a reply can be compared
            // with what the command-line client prints.
            cells << from.selectedText().replace(QChar(0x00A0), ' ').replace(QChar::ParagraphSeparator, '\n').replace(QChar::LineSeparator, '\n');
        }
    }
    return cells;
}

void Type(RPCConsole& console, const QString& line)
{
    // setText replaces whatever was in the field, so an earlier leftover never joins the line. The
    // function returns right after the key press and does not wait for a reply.
    QLineEdit* edit = Find<QLineEdit>(console, "lineEdit");
    edit->setText(line);
    QTest::keyClick(edit, Qt::Key_Return);
}

/** Types the line and waits for the row after its echo: the reply as shown. */
QString RunLine(RPCConsole& console, const QString& line)
{
    // The echo takes index `before` and the reply the one after it: with 4 cells at the start, the
    // echo is cell 4, the reply cell 5, and the wait ends at a size of 6. No earlier reply may
    // still be pending, or it would be counted as one of the two.
    const int before = MessageCells(console).size();
    Type(console, line);
    // On a timeout a marker comes back instead of a reply, so the caller's comparison fails and
    // shows why.
    if (!QTest::qWaitFor([&] { return MessageCells(console).size() >= before + 2; }, WAIT_MS)) return "<no reply>";
    return MessageCells(console).at(before + 1);
}

struct CliResult {
    int status;
    QString out;
    QString err;
};

/** vesk-cli against the node: its exit status, stdout less its last line break, stderr trimmed. */
CliResult RunCliOn(const GuiTestNode& node, const QStringList& args)
{
    QProcess process;
    // The arguments go to the process as a list with no shell between, so one that contains blanks
    // stays a single argument. The connection options come before the command.
    process.start(TEST_VESK_CLI, QStringList{"-regtest", "-datadir=" + node.dataDir(),
                                                  "-rpcport=" + QString::number(node.rpcPort())} + args);
    // This blocks the calling thread without running its event loop, so the node has to answer the
    // client from other threads.
    process.waitForFinished(120000);
    QString out = QString::fromUtf8(process.readAllStandardOutput());
    // Only one line break goes; a text that itself ends in a line break keeps it, and callers that
    // compare with a row have to allow for that.
    if (out.endsWith('\n')) out.chop(1);
    return {process.exitCode(), out, QString::fromUtf8(process.readAllStandardError()).trimmed()};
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
        // Values saved by an earlier run would replace the defaults that form() checks, such as
        // font size 10 and the 769 by 485 window.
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
        // This sends cmd0 to cmd50, one line more than the history holds, so cmd0 falls out and
        // cmd1 becomes the oldest entry.
        for (int i = 0; i < 51; ++i) Type(console, QString("cmd%1").arg(i));
        QCOMPARE(console.commandHistory().size(), 50);
        QCOMPARE(console.commandHistory().first(), QString("cmd1"));
        // A line already in the history moves to its end instead of being stored twice: the count
        // stays 50 and cmd10 now comes after cmd50.
        Type(console, "cmd10");
        QCOMPARE(console.commandHistory().size(), 50);
        QCOMPARE(console.commandHistory().last(), QString("cmd10"));
        QCOMPARE(console.commandHistory().count("cmd10"), 1);

        QLineEdit* edit = Find<QLineEdit>(console, "lineEdit");
        QTest::keyClick(edit, Qt::Key_Up);
        QCOMPARE(edit->text(), QString("cmd10"));
        QTest::keyClick(edit, Qt::Key_Up);
        QCOMPARE(edit->text(), QString("cmd50"));
        // The first Down returns from cmd50 to cmd10, the newest entry; the second steps past it
        // to an empty line.
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_Down);
        QCOMPARE(edit->text(), QString());
        // Sixty steps over fifty entries show that Up stops at the oldest one and does not wrap
        // round.
        for (int i = 0; i < 60; ++i) QTest::keyClick(edit, Qt::Key_Up);
        QCOMPARE(edit->text(), QString("cmd1"));

        // Secrets: neither kept nor shown.
        Type(console, "walletpassphrase 'hunter two' 60");
        QVERIFY(!console.commandHistory().join("\n").contains("hunter"));
        QVERIFY(!Rows(console).contains("hunter"));
        QVERIFY(Rows(console).contains(QString::fromUtf8("walletpassphrase(\u2026)")));

        // Empty lines are neither sent nor stored.
        QSignalSpy sent(&console, &RPCConsole::cmdRequest);
        // The spy was created after the earlier commands, so its count speaks of this Return
        // alone.
        Type(console, "");
        QCOMPARE(sent.count(), 0);

        // Ctrl+L clears the rows and the history, and greets again; the shortcut is the console tab's.
        console.setTabFocus(RPCConsole::TabConsole);
        console.show();
        console.activateWindow();
        // Qt matches window shortcuts only in the active window, so Ctrl+L would have no effect if
        // it were sent sooner.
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
        // A key passed on through the event queue would arrive only now. Without this call the
        // field could look empty merely because the Tab had not reached it yet.
        QCoreApplication::processEvents();
        QCOMPARE(edit->text(), QString());
        // Tab may have moved the focus away, so the output area gets it back before the letter is
        // typed.
        output->setFocus();
        QTest::keyClick(output, Qt::Key_G);
        QTRY_COMPARE_WITH_TIMEOUT(edit->text(), QString("g"), WAIT_MS);
        // The focus has to move along with the letter, so that the keys typed next go straight to
        // the input line.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
    }

    void fontSize()
    {
        {
            // This console is destroyed at the end of the block, before the setting is read and a
            // second console is built, so the second can know the size 13 only from the stored
            // settings.
            RPCConsole console;
            Type(console, "kept");
            // Forty steps up from 10 would pass the upper bound and forty down from 40 would pass
            // the lower one, so the loops end at 40 and 4. Changing the font must lose neither the
            // rows nor the history.
            for (int i = 0; i < 40; ++i) console.fontBigger();
            QCOMPARE(console.consoleFontSize(), 40);
            QVERIFY(Rows(console).contains("kept"));
            QCOMPARE(console.commandHistory(), QStringList{"kept"});
            for (int i = 0; i < 40; ++i) console.fontSmaller();
            QCOMPARE(console.consoleFontSize(), 4);
            // 3 and 41 lie just outside the range of 4 to 40. They are ignored, not clamped:
            // clamping 41 would have left the size at 40, not 4.
            console.setFontSize(3);
            console.setFontSize(41);
            QCOMPARE(console.consoleFontSize(), 4);
            console.setFontSize(13);
        }
        QCOMPARE(QSettings().value("consoleFontSize").toInt(), 13);
        RPCConsole again;
        QCOMPARE(again.consoleFontSize(), 13);
        // Puts the default back for consoles built by later cases.
        QSettings().remove("consoleFontSize");
    }

    void sizeTexts_data()
    {
        QTest::addColumn<bool>("pool");
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("text");
        // Pool sizes use units of 1000 with two decimals, 999990 / 1000 = 999.99; traffic sizes
        // use units of 1024 and whole numbers.
        QTest::newRow("pool KB") << true << 999990ULL << "999.99 KB";
        // The unit is chosen from the byte count before rounding: 999999 is below one million and
        // so stays in KB, although 999.999 then rounds to 1000.00.
        QTest::newRow("pool rounds") << true << 999999ULL << "1000.00 KB";
        QTest::newRow("pool MB") << true << 1000000ULL << "1.00 MB";
        QTest::newRow("traffic B") << false << 1023ULL << "1023 B";
        QTest::newRow("traffic KB") << false << 1024ULL << "1 KB";
        // 1536 / 1024 is 1.5, and the fraction is cut off, not rounded up to 2.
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
            // The pool text is built inside the window and can be read only from its label, while
            // the traffic text comes from a free function that is called directly. The 7 is a
            // transaction count and must not affect the size.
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
        // The spy only records the signal. Its first argument is the argument list for the
        // restart, in which the button's option is expected last.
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

    // Escape typed in the input line closes the console when it is a window of its own and leaves
    // it alone when it is embedded in another window.
    void escape_data()
    {
        QTest::addColumn<bool>("ownWindow");
        QTest::newRow("own window") << true;
        QTest::newRow("embedded") << false;
    }
    void escape()
    {
        QFETCH(bool, ownWindow);
        QWidget holder;
        RPCConsole* console = new RPCConsole(nullptr, ownWindow ? nullptr : &holder);
        // Only the console without a parent needs an owner here; the embedded one is deleted by
        // its holder as a child widget.
        std::unique_ptr<RPCConsole> owned(ownWindow ? console : nullptr);
        QWidget* shown = ownWindow ? static_cast<QWidget*>(console) : &holder;
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        console->setTabFocus(RPCConsole::TabConsole);
        QTest::keyClick(Find<QLineEdit>(*console, "lineEdit"), Qt::Key_Escape);
        // For an own window both the console and the shown widget, which are then the same, must
        // be hidden. When embedded, the console and its holder must both still be visible.
        QCOMPARE(console->isVisible(), !ownWindow);
        QVERIFY(shown->isVisible() != ownWindow);
    }

    // Before the node is up the executor answers with the warm-up status.
    void warmup()
    {
        // Puts the command table back into warm-up, where a call is refused with the status text
        // and code -28. The status has to be set before the line is typed, since the row quotes
        // it.
        RestartRPCWarmup();
        UpdateRPCWarmupStatus("Verifying blocks...");
        ClientModel model(nullptr);
        RPCConsole console;
        console.attachClientModel(&model);
        Type(console, "getblockcount");
        QTRY_VERIFY_WITH_TIMEOUT(Rows(console).contains("Verifying blocks... (code -28)"), WAIT_MS);
        // The model is detached while it still exists, so the console holds no link to it when the
        // two objects are destroyed.
        console.attachClientModel(nullptr);
    }
};

VESK_QT_TEST(RPCConsoleWindowTests)

/** Lines typed into the console against a regtest node, compared with the command-line client. */
class RPCConsoleNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    // Both are created once the node runs and deleted before it stops, which is why they are
    // pointers and not plain members like the node.
    ClientModel* model = nullptr;
    RPCConsole* console = nullptr;

    QString Run(const QString& line) { return RunLine(*console, line); }
    CliResult RunCli(const QStringList& args) { return RunCliOn(node, args); }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        QVERIFY2(node.start(), node.error().c_str());
        model = new ClientModel(nullptr);
        console = new RPCConsole;
        console->attachClientModel(model);
        // Three blocks are mined on the fresh chain. Later cases rely on that height: the
        // completer and the screenshots expect getblockcount to answer 3.
        node.call("generate", [] {
            UniValue p(UniValue::VARR);
            p.push_back(3);
            return p;
        }());
    }

    void cleanupTestCase()
    {
        // Teardown reverses the setup: the console lets go of the model, then both are deleted,
        // and only then does the node they report on stop.
        console->attachClientModel(nullptr);
        delete console;
        delete model;
        node.stop();
    }

    void sameAsCli_data()
    {
        QTest::addColumn<QString>("line");
        // QtTest calls initTestCase before the data functions, so the node can already supply a
        // real block hash and address for the rows below.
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
        // The client gets the line split at single spaces while the console runs its own
        // tokenizer. The two agree only as long as the rows contain no quotes, escapes or doubled
        // blanks.
        const CliResult cli = RunCli(line.split(' '));
        QCOMPARE(cli.status, 0);
        // The row's rich text drops a final line break of the text (help texts end in one).
        QString expected = cli.out;
        while (expected.endsWith('\n')) expected.chop(1);
        // The verification progress is reckoned against the clock, so two calls a moment apart
        // differ in it; every other field must agree.
        const QRegularExpression progress("\n *\"verificationprogress\": [^\n]*");
        // The copies are needed because remove() changes the string it is called on. The pattern
        // takes the line break before the field as well, and a reply without the field passes
        // through unchanged.
        QCOMPARE(QString(reply).remove(progress), QString(expected).remove(progress));
    }

    void errors()
    {
        // The console and the command-line client word the frame differently; the message and
        // the code inside it are the node's and must be equal.
        const QString row = Run("foo");
        const CliResult cli = RunCli({"foo"});
        qInfo("console row: \"%s\"; vesk-cli stderr: \"%s\"", qPrintable(row), qPrintable(cli.err));
        QVERIFY(cli.status != 0);
        const QRegularExpressionMatch cliParts =
            QRegularExpression("\\Aerror code: (-?[0-9]+)\nerror message:\n(.+)\\z").match(cli.err);
        // The greedy first group and the anchored end split at the last "(code ...)", so
        // parentheses inside the message itself do no harm.
        const QRegularExpressionMatch rowParts = QRegularExpression("\\A(.+) \\(code (-?[0-9]+)\\)\\z").match(row);
        QVERIFY2(cliParts.hasMatch(), qPrintable(cli.err));
        QVERIFY2(rowParts.hasMatch(), qPrintable(row));
        // The groups are compared crosswise because the client prints the code first and the
        // message second, while the row has the message first and the code in brackets at its end.
        QCOMPARE(rowParts.captured(1), cliParts.captured(2));
        QCOMPARE(rowParts.captured(2), cliParts.captured(1));
        QCOMPARE(row, QString("Method not found (code -32601)"));
        // A pair of empty quotes is one word of length zero, so the line is not treated as blank:
        // it is sent and fails as an unknown method name.
        QCOMPARE(Run("\"\""), QString("Method not found (code -32601)"));
        // These two failures have their own wording and carry no code: a parameter that does not
        // parse as JSON, and a quote that is never closed.
        QCOMPARE(Run("getblockhash abc"), QString("Error: Error parsing JSON:abc"));
        QCOMPARE(Run("help 'open"), QString("Parse error: unbalanced ' or \""));
    }

    void networkSwitchedOff()
    {
        QLabel* connections = Find<QLabel>(*console, "numberOfConnections");
        int status = -1;
        // The switch is made through the command-line client, so the label can change only if the
        // window hears of it from the node.
        node.cli({"setnetworkactive", "false"}, &status);
        QCOMPARE(status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(connections->text().endsWith(") (Network activity disabled)"), WAIT_MS);
        node.cli({"setnetworkactive", "true"}, &status);
        QCOMPARE(status, 0);
        // The network has to be on again before the case ends, as later cases on the same node
        // dial peers.
        QTRY_VERIFY_WITH_TIMEOUT(connections->text().endsWith("Out: 0)"), WAIT_MS);
    }

    // Return on a suggestion of the completer runs the suggested command through the input line.
    void completer()
    {
        console->setTabFocus(RPCConsole::TabConsole);
        console->show();
        console->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(console));
        QLineEdit* edit = Find<QLineEdit>(*console, "lineEdit");
        QCompleter* completer = edit->completer();
        QVERIFY(completer);
        QCOMPARE(completer->popup()->styleSheet(), QString("font: 12px;"));
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, "getblockc");
        QTRY_VERIFY_WITH_TIMEOUT(completer->popup()->isVisible(), WAIT_MS);
        QStringList shown;
        // Stepping the completer through its rows reads all the matches: the prefix "getblockc"
        // fits exactly these two commands, in this order.
        for (int i = 0; i < completer->completionCount(); ++i) {
            completer->setCurrentRow(i);
            shown << completer->currentCompletion();
        }
        QCOMPARE(shown, (QStringList{"getblockchaininfo", "getblockcount"}));

        const int before = MessageCells(*console).size();
        // Nothing is selected when the popup opens, so the first Down takes getblockchaininfo and
        // the second getblockcount, which also appears in the input line.
        QTest::keyClick(completer->popup(), Qt::Key_Down);
        QTest::keyClick(completer->popup(), Qt::Key_Down);
        QCOMPARE(edit->text(), QString("getblockcount"));
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(MessageCells(*console).size() >= before + 2, WAIT_MS);
        // One Return both accepts the suggestion and sends it: the echo lands at index `before`,
        // the reply after it, and the input line is empty again.
        QCOMPARE(MessageCells(*console).at(before), QString("getblockcount"));
        QCOMPARE(MessageCells(*console).at(before + 1), QString("3"));
        QCOMPARE(console->commandHistory().last(), QString("getblockcount"));
        QCOMPARE(edit->text(), QString());
        console->hide();
    }

    void peers()
    {
        // The node dials a listening peer once, so the peer stays away after it is dropped.
        GuiTestPeer peer(0);
        QVERIFY2(peer.start(), peer.error().c_str());
        QTableView* table = Find<QTableView>(*console, "peerWidget");
        PeerTableModel* peers = model->getPeerTableModel();
        // Selected once the handshake is through, so the details show the peer's own values.
        auto selectPeer = [&]() -> int {
            // Refreshing inside the condition updates the table at each poll. A row appears as
            // soon as the connection exists, but its user agent stays empty until the peer has
            // introduced itself, so both are required.
            const auto greeted = [&] {
                peers->refresh();
                return peers->rowCount() == 1 &&
                       !peers->data(peers->index(0, PeerTableModel::UserAgentColumn), Qt::DisplayRole).toString().isEmpty();
            };
            // QVERIFY returns no value and so cannot be used in this lambda; -1 reports the
            // timeout instead, which is why callers check for an id of at least 0.
            if (!QTest::qWaitFor(greeted, WAIT_MS)) return -1;
            table->selectRow(0);
            return peers->data(peers->index(0, PeerTableModel::NodeIdColumn), Qt::DisplayRole).toInt();
        };
        dial(peer);
        const int first = selectPeer();
        QVERIFY(first >= 0);
        QVERIFY(!Find<QWidget>(*console, "detailWidget")->isHidden());
        QVERIFY(Find<QLabel>(*console, "peerHeading")->text().contains(QString("(node id: %1)").arg(first)));
        QCOMPARE(Find<QLabel>(*console, "peerDirection")->text(), QString("Outbound"));

        Action("&Disconnect")->trigger();
        // "[\n]" is how the client prints an empty array. Asking the node shows that the
        // connection is really gone and not just removed from the table.
        QTRY_COMPARE_WITH_TIMEOUT(node.cli({"getpeerinfo"}), QString("[\n]"), WAIT_MS);
        QCOMPARE(Find<QLabel>(*console, "peerHeading")->text(), QString("Select a peer to view detailed information."));
        QVERIFY(Find<QWidget>(*console, "detailWidget")->isHidden());

        dial(peer);
        QVERIFY(selectPeer() >= 0);
        shootTabs();
        // A failed QVERIFY in shootTabs() returns only from that function, so the failure has to
        // be passed on here.
        if (QTest::currentTestFailed()) return;
        QVERIFY(selectPeer() >= 0);
        // The ban's end is checked against a window, since the clock may tick while the action
        // runs: it must lie between the time before the click plus 3600 seconds and the time after
        // it plus 3600.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        Action("Ban for 1 &hour")->trigger();
        const UniValue banned = node.call("listbanned");
        QCOMPARE(int(banned.size()), 1);
        const int64_t until = find_value(banned[0], "banned_until").get_int64();
        QVERIFY2(until >= before + 3600 && until <= QDateTime::currentSecsSinceEpoch() + 3600, qPrintable(QString::number(until - before)));
        QTableView* bans = Find<QTableView>(*console, "banlistWidget");
        // The ban table is hidden while it is empty, so its visibility and its row count must
        // change together, here and again after the unban.
        QTRY_VERIFY_WITH_TIMEOUT(!bans->isHidden() && bans->model()->rowCount() == 1, WAIT_MS);

        bans->selectRow(0);
        Action("&Unban")->trigger();
        QCOMPARE(int(node.call("listbanned").size()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!!bans->isHidden(), WAIT_MS);
        // The ban dropped the peer and nobody dials again: the next test starts with no peers.
        QTRY_COMPARE_WITH_TIMEOUT(node.cli({"getpeerinfo"}), QString("[\n]"), WAIT_MS);
    }

    // The graph does not sample while the console is hidden: the bytes moved meanwhile are in no
    // sample after it shows again, or one sample would dwarf the whole range.
    void graphStartsAfreshOnShow()
    {
        console->show();
        QVERIFY(QTest::qWaitForWindowExposed(console));
        console->hide();
        TrafficGraphWidget* graph = Find<TrafficGraphWidget>(*console, "trafficGraph");
        const auto total = [&] { return model->totalBytesReceived() + model->totalBytesSent(); };
        const quint64 before = total();
        {
            // The peer lives only in this block. Its end closes the connection, so all the traffic
            // counted below moves while the console is hidden.
            GuiTestPeer peer(0);
            QVERIFY2(peer.start(), peer.error().c_str());
            dial(peer);
            QVERIFY(QTest::qWaitFor([&] { return node.call("getpeerinfo").size() == 1; }, WAIT_MS));
            // Waits for more than 200 bytes, so that a sample which wrongly took in the hidden
            // traffic would stand out.
            QVERIFY(QTest::qWaitFor([&] { return total() > before + 200; }, WAIT_MS));
        }
        QTRY_COMPARE_WITH_TIMEOUT(node.cli({"getpeerinfo"}), QString("[\n]"), WAIT_MS);
        // Taken only after the node reports no peers, when the totals have stopped growing;
        // otherwise bytes moved later would be missing from the figure.
        const quint64 hidden = total() - before;
        const int samples = graph->samples().rangeSeries(0).size();
        console->show();
        QVERIFY(QTest::qWaitFor([&] { return graph->samples().rangeSeries(0).size() > samples; }, WAIT_MS));
        const TrafficSample first = graph->samples().rangeSeries(0).first();
        QVERIFY2(first.received + first.sent < float(hidden),
                 qPrintable(QString("%1 of the %2 bytes moved while hidden").arg(first.received + first.sent).arg(hidden)));
        console->hide();
    }

    // A selected peer that moves when the table re-sorts after an update stays selected at its
    // new row, its details shown afresh.
    void selectionFollowsAResort()
    {
        QTableView* table = Find<QTableView>(*console, "peerWidget");
        PeerTableModel* peers = model->getPeerTableModel();
        // With the highest id on top, the second connection pushes the selected peer from row 0 to
        // row 1, which is the move this case needs.
        table->sortByColumn(PeerTableModel::NodeIdColumn, Qt::DescendingOrder);
        GuiTestPeer older(0);
        GuiTestPeer newer(0);
        QVERIFY2(older.start(), older.error().c_str());
        QVERIFY2(newer.start(), newer.error().c_str());
        dial(older);
        // The comma operator refreshes the table first and then yields the row count as the
        // condition.
        QVERIFY(QTest::qWaitFor([&] { return peers->refresh(), peers->rowCount() == 1; }, WAIT_MS));
        table->selectRow(0);
        const int id = peers->data(peers->index(0, PeerTableModel::NodeIdColumn), Qt::DisplayRole).toInt();
        const QString address = peers->data(peers->index(0, PeerTableModel::AddressColumn), Qt::DisplayRole).toString();
        // Ties the remembered row to the first peer by its port, so that the address looked for in
        // the heading later cannot be the other peer's.
        QCOMPARE(address, QString("127.0.0.1:%1").arg(older.port()));
        QVERIFY(Find<QLabel>(*console, "peerHeading")->text().contains(QString("(node id: %1)").arg(id)));

        // The newer connection has the higher id and so sorts above the selected one.
        dial(newer);
        QVERIFY(QTest::qWaitFor([&] { return peers->refresh(), peers->rowCount() == 2; }, WAIT_MS));
        QCOMPARE(peers->rowOfNode(id), 1);
        // The selection and the details are checked separately: the marked row could be right
        // while the panel still showed another peer, or the other way round.
        const QModelIndexList selected = table->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), 1);
        QVERIFY(Find<QLabel>(*console, "peerHeading")->text().contains(QString("(node id: %1)").arg(id)));
        QVERIFY(Find<QLabel>(*console, "peerHeading")->text().contains(address));
        QVERIFY(!Find<QWidget>(*console, "detailWidget")->isHidden());
        // The table is shared by the whole class, so the sort order set above is taken back.
        table->sortByColumn(-1, Qt::AscendingOrder);
    }

private:
    // One try only, so the peer must be up: its RPC server answers once it listens.
    void dial(const GuiTestPeer& peer)
    {
        int status = -1;
        // A successful call proves that the peer is up; a dial made too early would fail and not
        // be repeated.
        peer.cli({"getconnectioncount"}, &status);
        QCOMPARE(status, 0);
        UniValue params(UniValue::VARR);
        params.push_back("127.0.0.1:" + std::to_string(peer.port()));
        params.push_back("onetry");
        // The connection may still be completing after this call, so callers poll until the peer
        // is listed.
        node.call("addnode", params);
    }

    QAction* Action(const QString& text)
    {
        // Finds the action by its exact text, including the ampersand of its mnemonic, so a menu
        // entry can be triggered without opening the menu.
        for (QAction* action : console->findChildren<QAction*>())
            if (action->text() == text) return action;
        // qFatal ends the program, so no return value is needed after it.
        qFatal("no action %s", qPrintable(text));
    }

    // One picture per tab, with a peer listed and a ban shown.
    void shootTabs()
    {
        const QString dir = QCoreApplication::applicationDirPath() + "/../gui-screens";
        QVERIFY(QDir().mkpath(dir));
        console->show();
        QVERIFY(QTest::qWaitForWindowExposed(console));
        // Gives the console tab a command and its reply to show in the picture.
        QCOMPARE(Run("getblockcount"), QString("3"));
        const char* names[] = {"information", "console", "traffic", "peers", "repair"};
        // The index serves both as the tab value and as the position in `names`, so the names must
        // keep the order of the TabTypes values.
        for (int i = 0; i < 5; ++i) {
            console->setTabFocus(RPCConsole::TabTypes(i));
            if (i == RPCConsole::TabPeers) Find<QTableView>(*console, "peerWidget")->selectRow(0);
            // Lets pending layout and paint work finish, so the picture shows the tab just chosen.
            QCoreApplication::processEvents();
            QVERIFY(console->grab().save(dir + "/console-" + names[i] + ".png"));
        }
        console->hide();
    }
};

VESK_QT_TEST(RPCConsoleNodeTests)

/** The run-later call of a real command: an unlock typed into the console runs out by itself. */
class RPCConsoleWalletTests : public QObject
{
    Q_OBJECT

    static constexpr const char* PASSPHRASE = "lamp tundra";
    GuiTestNode node;
    ClientModel* model = nullptr;
    RPCConsole* console = nullptr;

    // The time at which the unlock ends, as the node reports it; this test reads 0 as locked.
    int64_t unlockedUntil() { return find_value(node.call("getwalletinfo"), "unlocked_until").get_int64(); }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        // Encrypting stops the node that does it, so the daemon encrypts the wallet of this data
        // directory first and the node then starts on it.
        {
            GuiTestPeer daemon(0, node.dataDir());
            QVERIFY2(daemon.start(), daemon.error().c_str());
            int status = -1;
            daemon.cli({"encryptwallet", PASSPHRASE}, &status);
            QCOMPARE(status, 0);
            // The data directory can serve only one process at a time, so the daemon must have
            // exited before the node starts on it.
            QVERIFY(daemon.waitForExit());
        }
        QVERIFY2(node.start(), node.error().c_str());
        model = new ClientModel(nullptr);
        console = new RPCConsole;
        console->attachClientModel(model);
    }

    void cleanupTestCase()
    {
        console->attachClientModel(nullptr);
        delete console;
        delete model;
        node.stop();
    }

    void unlockRunsOutOnTheExecutorThread()
    {
        QVERIFY(pwalletMain && pwalletMain->IsEncrypted());
        QCOMPARE(unlockedUntil(), int64_t(0));
        // Guards `changes`, which the wallet's signal handler fills on another thread while the
        // test reads it on its own.
        std::mutex mutex;
        std::vector<std::thread::id> changes;
        // Declared after the mutex and the vector, so it disconnects before they are destroyed and
        // the handler cannot run on dead references.
        boost::signals2::scoped_connection watch = pwalletMain->StoreStatusChanged.connect([&](CCryptoKeyStore*) {
            std::lock_guard<std::mutex> lock(mutex);
            changes.push_back(std::this_thread::get_id());
        });
        const auto changed = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return changes.size();
        };
        const qint64 typed = QDateTime::currentSecsSinceEpoch();
        // The passphrase contains a space, and the single quotes keep it one argument. A
        // successful unlock replies with an empty text.
        QCOMPARE(RunLine(*console, QString("walletpassphrase '%1' 2").arg(PASSPHRASE)), QString());
        // The unlock has already been signalled by the time its reply is shown, so at least one
        // change must be recorded here.
        QVERIFY(changed() >= 1);
        // The unlock ends by the console's timer, not by anything the test does.
        QTRY_VERIFY_WITH_TIMEOUT(changed() >= 2 && unlockedUntil() == 0, WAIT_MS);
        // Not at once: two seconds of delay put at least one second mark between the two.
        QVERIFY(QDateTime::currentSecsSinceEpoch() >= typed + 1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Unlocked by the command on the executor's thread, locked again on that same thread.
            QCOMPARE(changes.back(), changes.front());
            QVERIFY(changes.front() != std::this_thread::get_id());
        }
        QVERIFY(pwalletMain->IsLocked());
        // Refilling the key pool needs an unlocked wallet, so the refusal with code -13 confirms
        // the relock from outside the process as well.
        const CliResult refill = RunCliOn(node, {"keypoolrefill"});
        QVERIFY2(refill.err.startsWith("error code: -13\n"), qPrintable(refill.err));
        QVERIFY(!console->commandHistory().join("\n").contains("tundra"));
        QVERIFY(!Rows(*console).contains("tundra"));
    }
};

VESK_QT_TEST(RPCConsoleWalletTests)

#include "rpcconsolewindow_tests.moc"
