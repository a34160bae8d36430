/*
 * Checks the GUI's helper functions, from texts for times and sizes to the login entry, window
 * places and the file dialog. The formatting tests run tables of inputs and expected texts from
 * their _data functions; the others work on real widgets, settings, files and the clipboard.
 * Settings, environment and command line are shared by the whole process, so tests that change
 * them clear or restore them, and the command line is reset after each test.
 */
#include <qt/base/guiutil.h>
#include <qt/base/guivalues.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <policy/policy.h>
#include <primitives/transaction.h>
#include <script/standard.h>
#include <test/qt/qttest.h>
#include <util/args.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <boost/filesystem/operations.hpp>

#include <algorithm>

class GUIUtilTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The dust test encodes an address, which needs the chain parameters selected first.
    void initTestCase() { SelectChainParams("main"); }
    // Runs even after a failed check has left a test early, so an option such as -regtest does not
    // reach the next test.
    void cleanup() { SetTestCommandLine({}); }

    void niceTimeOffset_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("59") << qint64(59) << "59 seconds";
        QTest::newRow("1") << qint64(1) << "1 second";
        // The sign is dropped: the text gives the distance only.
        QTest::newRow("-5") << qint64(-5) << "5 seconds";
        QTest::newRow("60") << qint64(60) << "1 minute";
        // 119 whole minutes are 7140 seconds; the 59 left over are cut off. Hours are used from
        // 7200 on, not from 3600.
        QTest::newRow("7199") << qint64(7199) << "119 minutes";
        QTest::newRow("7200") << qint64(7200) << "2 hours";
        // One second short of 14 days (1209600), and cut, not rounded.
        QTest::newRow("1209599") << qint64(1209599) << "13 days";
        // 31556951 / 604800 gives 52 whole weeks. One second more is a year of 365.2425 days, and
        // from there on the weeks are named even when there are none.
        QTest::newRow("31556951") << qint64(31556951) << "52 weeks";
        QTest::newRow("31556952") << qint64(31556952) << "1 year and 0 weeks";
        QTest::newRow("two years a week") << qint64(2 * 31556952 + 604800) << "2 years and 1 week";
    }
    void niceTimeOffset()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(GUIUtil::niceTimeOffsetText(seconds), text);
    }

    // Parts that are zero are left out: 90000 is 86400 + 3600, so only the day and the hour
    // appear. Zero itself still needs a text, "0 s". 3661 is 3600 + 60 + 1 and shows three parts.
    void duration_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "0 s";
        QTest::newRow("60") << 60 << "1 m";
        QTest::newRow("3661") << 3661 << "1 h 1 m 1 s";
        QTest::newRow("90000") << 90000 << "1 d 1 h";
    }
    void duration()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(GUIUtil::durationText(seconds), text);
    }

    // Each bit is named by itself: 5 is 1 + 4, and 7 adds the bit 2 between them. A bit without a
    // name shows its value, as 8 does, but 256 is left out altogether and so reads as no service.
    void services_data()
    {
        QTest::addColumn<quint64>("bits");
        QTest::addColumn<QString>("text");
        QTest::newRow("5") << quint64(5) << "NETWORK & BLOOM";
        QTest::newRow("0") << quint64(0) << "None";
        QTest::newRow("8") << quint64(8) << "UNKNOWN[8]";
        QTest::newRow("256") << quint64(256) << "None";
        QTest::newRow("7") << quint64(7) << "NETWORK & GETUTXO & BLOOM";
    }
    void services()
    {
        QFETCH(quint64, bits);
        QFETCH(QString, text);
        QCOMPARE(GUIUtil::servicesText(bits), text);
    }

    void pingAndOffset()
    {
        QCOMPARE(GUIUtil::pingTimeText(0), QString("N/A"));
        // The largest 64-bit count of microseconds, turned into seconds, counts as no measurement,
        // just as zero does.
        QCOMPARE(GUIUtil::pingTimeText(static_cast<double>(std::numeric_limits<int64_t>::max()) / 1e6), QString("N/A"));
        // 45.6 milliseconds are cut to 45, not rounded to 46.
        QCOMPARE(GUIUtil::pingTimeText(0.0456), QString("45 ms"));
        QCOMPARE(GUIUtil::timeOffsetText(-3), QString("-3 s"));
    }

    void fileSuffix_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no suffix") << "data" << "data.csv";
        QTest::newRow("trailing dot") << "data." << "data.csv";
        QTest::newRow("own suffix") << "data.txt" << "data.txt";
        // The dot belongs to the folder; a suffix is looked for in the last part of the path only.
        QTest::newRow("dot in folder") << "/a.b/data" << "/a.b/data.csv";
        // A cancelled dialog gives an empty path. It must stay empty, or the caller would take
        // ".csv" for a chosen file.
        QTest::newRow("cancelled") << "" << "";
    }
    void fileSuffix()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        const QString suffix = GUIUtil::filterSuffix("Comma separated file (*.csv)");
        QCOMPARE(suffix, QString("csv"));
        QCOMPARE(GUIUtil::withFilterSuffix(typed, suffix), saved);
        // A filter without a pattern in brackets has no suffix to add.
        QCOMPARE(GUIUtil::filterSuffix("All files"), QString());
    }

    void times()
    {
        // 2^32 + 1 seconds: past the 32-bit range, in the year 2106 in every time zone.
        QVERIFY(GUIUtil::dateTimeTextFromTime((qint64(1) << 32) + 1).startsWith("2106/02/0"));
        // The time is given in UTC, so the expected text does not depend on the machine's time
        // zone.
        QCOMPARE(GUIUtil::dateTimeText(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)), QString("1970/01/01 00:00:00"));
        // This moment is 2^32 - 1 seconds after 1970, the last one an unsigned 32-bit time can
        // hold.
        QVERIFY(transactionFilterMaxDate.toUTC() == QDateTime(QDate(2106, 2, 7), QTime(6, 28, 15), Qt::UTC));
    }

    void html()
    {
        QCOMPARE(GUIUtil::escapeHtml("a < b"), QString("a&nbsp;&lt;&nbsp;b"));
        // The line break tag is put before the newline, which stays in the text.
        QCOMPARE(GUIUtil::escapeHtml("x\ny", true), QString("x<br>\ny"));
        QCOMPARE(GUIUtil::escapeHtml("x\ny", false), QString("x\ny"));
        QCOMPARE(GUIUtil::escapeHtmlStdString("\"&\""), QString("&quot;&amp;&quot;"));

        // A QLabel guesses the format of its text by default and would render these tags. The
        // helper has to set plain text, so that the label shows the string as it is.
        QLabel label;
        const QString outside("<b>regtest</b><img src=x>");
        GUIUtil::setOutsideText(&label, outside);
        QCOMPARE(label.textFormat(), Qt::PlainText);
        QCOMPARE(label.text(), outside);
    }

    // A field holding only spaces counts as empty and is coloured. The same call takes the colour
    // away once there is text, so callers need no separate reset.
    void fields()
    {
        QLineEdit edit;
        edit.setText("   ");
        QVERIFY(GUIUtil::flagEmptyField(&edit));
        QCOMPARE(edit.styleSheet(), QString("background:#FF8080"));
        edit.setText(" x ");
        QVERIFY(!GUIUtil::flagEmptyField(&edit));
        QVERIFY(edit.styleSheet().isEmpty());
    }

    // Font substitutes belong to the whole process and stay in force after this test.
    void fonts()
    {
        GUIUtil::substituteFontsForLanguage("zh_CN");
        // The toolkit keeps substitute names in lower case.
        QCOMPARE(QFont::substitute("Microsoft YaHei").toLower(), QString("wenquanyi micro hei"));
        // A font reports the family it was asked for, not the substitute that draws it.
        QCOMPARE(GUIUtil::addressDisplayFont().family(), QString("Microsoft YaHei"));
    }

    void dust()
    {
        CKeyID id;
        const std::string address = CBase58Address(CTxDestination(id)).ToString();
        // The threshold depends on the output's size, so the script has to be the one for the
        // address. Here 8 + 1 + 25 + 148 is 182 bytes, times 3 is 546; at a rate of 1000 per 1000
        // bytes the threshold would be 546.
        const CAmount threshold = GetDustThreshold(CTxOut(0, BuildScriptForDestination(CTxDestination(id)), 0));
        // Value, script length and the 25-byte key-hash script, and an input spending it, at the default rate.
        QCOMPARE(threshold, CAmount(3 * (8 + 1 + 25 + 148) * DEFAULT_MIN_RELAY_TX_FEE / 1000));
        // The threshold itself is not dust; one less is.
        QVERIFY(GUIUtil::isDustAmount(QString::fromStdString(address), threshold - 1));
        QVERIFY(!GUIUtil::isDustAmount(QString::fromStdString(address), threshold));
        QVERIFY(GUIUtil::isDustAmount(QString::fromStdString(address), 0));
        // No address, no script: judged on the value's size alone.
        const CAmount bare = GetDustThreshold(CTxOut(0, CScript(), 0));
        QVERIFY(GUIUtil::isDustAmount("not an address", bare - 1));
        QVERIFY(!GUIUtil::isDustAmount("not an address", bare));
        // Without the script's bytes the output is smaller, and its threshold is lower.
        QVERIFY(bare < threshold);
    }

    void startOnLogin()
    {
        // The network is part of the entry's file name, so each network has an entry of its own.
        // Only the regtest entry is written and removed here; for the others just the name is
        // asked.
        SetTestCommandLine({"-regtest"});
        const boost::filesystem::path path = GUIUtil::loginShortcutPath();
        QCOMPARE(QString::fromStdString(path.filename().string()), QString("vesk-qt-regtest.desktop"));
        QCOMPARE(QString::fromStdString(path.parent_path().filename().string()), QString("autostart"));

        QVERIFY(GUIUtil::setStartOnLogin(true));
        QVERIFY(GUIUtil::isStartOnLoginEnabled());
        QFile file(QString::fromStdString(path.string()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        file.close();
        // The entry names both networks' switches with their values, also the one that is off. The
        // path is expected unescaped, and the comparison is with a whole line of the file.
        const QString exec = "Exec=" + QCoreApplication::applicationFilePath() + " -min -testnet=0 -regtest=1";
        // The entry has to start the program from any working directory, which takes an absolute
        // path.
        QVERIFY(QCoreApplication::applicationFilePath().startsWith('/'));
        QVERIFY2(lines.contains(exec), qPrintable(lines.join('|')));
        QVERIFY(lines.contains("[Desktop Entry]"));

        QVERIFY(GUIUtil::setStartOnLogin(false));
        QVERIFY(!boost::filesystem::exists(path));
        QVERIFY(!GUIUtil::isStartOnLoginEnabled());
        // Switching off what is already off succeeds: a missing entry is no error.
        QVERIFY(GUIUtil::setStartOnLogin(false));

        SetTestCommandLine({"-testnet"});
        QCOMPARE(QString::fromStdString(GUIUtil::loginShortcutPath().filename().string()),
                 QString("vesk-qt-testnet.desktop"));
        SetTestCommandLine({});
        QCOMPARE(QString::fromStdString(GUIUtil::loginShortcutPath().filename().string()), QString("vesk-qt.desktop"));
    }

    // A folder in the autostart entry's place: the write fails and the caller hears of it.
    void startOnLoginFailure()
    {
        SetTestCommandLine({"-regtest"});
        const boost::filesystem::path path = GUIUtil::loginShortcutPath();
        // The entry's own path becomes a folder, with another inside it, so it can be neither
        // opened for writing nor deleted like an empty one.
        boost::filesystem::create_directories(path / "in-the-way");
        QVERIFY(!GUIUtil::setStartOnLogin(true));
        // Left in place, the folder would make later attempts to write the regtest entry fail too.
        boost::filesystem::remove_all(path);
        QVERIFY(!GUIUtil::isStartOnLoginEnabled());
    }

    void execWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "/opt/vesk/bin/vesk-qt" << "/opt/vesk/bin/vesk-qt";
        QTest::newRow("space") << "/home/a b/vesk-qt" << "\"/home/a b/vesk-qt\"";
        // A percent sign starts a field code in an Exec line, so it is doubled. It needs no quotes
        // around the word.
        QTest::newRow("field code") << "/x/100%d" << "/x/100%%d";
        // A quote is escaped for the command line, and that backslash once more for the entry's string.
        QTest::newRow("quote") << "/a\"b" << "\"/a\\\\\"b\"";
        // The backslash is doubled for the quoted argument, and both are doubled again for the
        // entry's string: one becomes four.
        QTest::newRow("backslash") << "/a\\b" << "\"/a\\\\\\\\b\"";
        // The dollar sign gets one backslash for the command line, which the entry's string writes
        // as two. It also puts the word in quotes.
        QTest::newRow("dollar") << "/a$b" << "\"/a\\\\$b\"";
    }
    void execWord()
    {
        QFETCH(QString, word);
        QFETCH(QString, written);
        QCOMPARE(GUIUtil::desktopExecWord(word), written);
    }

    void clipboard()
    {
        QStandardItemModel model(3, 2);
        for (int row = 0; row < 3; ++row) {
            model.setItem(row, 0, new QStandardItem(QString("label %1").arg(row)));
            QStandardItem* address = new QStandardItem(QString("address %1").arg(row));
            // The raw value differs from the text shown, so the test can tell whether the
            // requested role was copied. The model owns the items once they are set.
            address->setData(QString("raw %1").arg(row), Qt::UserRole);
            model.setItem(row, 1, address);
        }
        QTableView view;
        view.setModel(&model);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        // With nothing selected, copying must leave the clipboard as it was, not empty it.
        QApplication::clipboard()->setText("before");
        GUIUtil::copySelectionToClipboard(&view, 1, Qt::UserRole);
        QCOMPARE(QApplication::clipboard()->text(), QString("before"));

        view.selectRow(2);
        QCOMPARE(GUIUtil::selectedRowsOf(&view, 1).size(), 1);
        // The whole row is selected, yet only the index in the requested column comes back, one
        // for each row.
        QCOMPARE(GUIUtil::selectedRowsOf(&view, 1).at(0).column(), 1);
        GUIUtil::copySelectionToClipboard(&view, 1, Qt::UserRole);
        QCOMPARE(QApplication::clipboard()->text(), QString("raw 2"));
        QVERIFY(GUIUtil::selectedRowsOf(nullptr, 0).isEmpty());
    }

    // A blocking queued call made from the GUI thread would wait for itself forever, so there the
    // connection is direct. From another thread the caller has to wait until the GUI thread has
    // run the slot.
    void connectionType()
    {
        QCOMPARE(GUIUtil::blockingGuiConnectionType(), Qt::DirectConnection);
        Qt::ConnectionType elsewhere = Qt::AutoConnection;
        QThread* thread = QThread::create([&elsewhere] { elsewhere = GUIUtil::blockingGuiConnectionType(); });
        thread->start();
        // The thread writes to a local variable of this function, so it must have ended before
        // that is read or goes out of scope.
        QVERIFY(thread->wait());
        delete thread;
        QCOMPARE(elsewhere, Qt::BlockingQueuedConnection);
    }

    void settings()
    {
        QSettings s;
        s.setValue("theme", "dark");
        s.setValue("nWindowPos", QPoint(5, 5));
        // Without this mark the migration runs and drops the old keys; it then sets the mark, so
        // the second call below leaves the new theme alone.
        s.remove("fMigrationDone121");
        GUIUtil::migrateGuiSettings();
        QVERIFY(!s.contains("theme") && !s.contains("nWindowPos"));
        QVERIFY(s.value("fMigrationDone121").toBool());
        s.setValue("theme", "dark");
        GUIUtil::migrateGuiSettings();
        QCOMPARE(s.value("theme").toString(), QString("dark"));
        // "dark" would otherwise stay in the settings that other tests read.
        s.remove("theme");
    }

    void geometry()
    {
        // Without stored values the helper has to use the default size and the first start's
        // place.
        QSettings().remove("nTestPos");
        QSettings().remove("nTestSize");
        QWidget window;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        GUIUtil::applyStoredWindowGeometry("nTest", QSize(300, 200), &window);
        // The first start's place, moved onto a screen too small for its offsets.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // A QRect's right edge is left + width - 1. On a 1920x1080 screen at the origin this gives
        // 1919 / 2 - 574 = 385 and 1079 / 2 - 392 = 147. On 800x600 it gives -175 and -93, so the
        // area's left and top edges are used instead.
        const QPoint first((screen.left() + screen.right()) / 2 - 574, (screen.top() + screen.bottom()) / 2 - 392);
        QCOMPARE(window.pos(), QPoint(std::max(first.x(), area.left()), std::max(first.y(), area.top())));
        QCOMPARE(window.size(), QSize(300, 200));

        window.move(40, 30);
        window.resize(320, 240);
        GUIUtil::storeWindowGeometry("nTest", &window);
        // A second window shows that place and size come from the settings and not from the first
        // widget. The stored size wins over the default passed in.
        QWidget second;
        GUIUtil::applyStoredWindowGeometry("nTest", QSize(300, 200), &second);
        QCOMPARE(second.pos(), QPoint(40, 30));
        QCOMPARE(second.size(), QSize(320, 240));
        QSettings().remove("nTestPos");
        QSettings().remove("nTestSize");
    }

    // A place kept on a larger screen: moved only as far as it takes to lie whole in the area
    // (a 1366x768 screen), and no larger than the area.
    void fitIntoArea_data()
    {
        QTest::addColumn<QRect>("kept");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("inside") << QRect(100, 50, 800, 600) << QRect(100, 50, 800, 600);
        // The right edge allows x up to 1366 - 1300 = 66 and the bottom edge y up to 768 - 760 =
        // 8; the size stays.
        QTest::newRow("off the bottom right") << QRect(100, 50, 1300, 760) << QRect(66, 8, 1300, 760);
        QTest::newRow("off the top left") << QRect(-40, -10, 800, 600) << QRect(0, 0, 800, 600);
        // Cut to the area's size first; then only its corner is left as a place.
        QTest::newRow("larger than the area") << QRect(10, 10, 1920, 1080) << QRect(0, 0, 1366, 768);
    }
    void fitIntoArea()
    {
        QFETCH(QRect, kept);
        QFETCH(QRect, fitted);
        QCOMPARE(GUIUtil::fitIntoArea(kept, QRect(0, 0, 1366, 768)), fitted);
        // An area that does not start at the screen's corner (a panel above it).
        QCOMPARE(GUIUtil::fitIntoArea(kept.translated(0, 30), QRect(0, 30, 1366, 768)), fitted.translated(0, 30));
    }

    // With no folder given, a file dialog opens in the Documents folder, or at home where the
    // desktop names one that is not there.
    void fileDialogFolder_data()
    {
        QTest::addColumn<bool>("documents");
        QTest::newRow("no Documents folder") << false;
        QTest::newRow("a Documents folder") << true;
    }
    void fileDialogFolder()
    {
        QFETCH(bool, documents);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        if (documents) QVERIFY(QDir(home.path()).mkdir("Documents"));
        // HOME decides where the dialog opens. The old value is put back right after the dialog
        // closes and before the comparisons, since a failed one leaves the function at once.
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        QString shown;
        // askSaveFileName() returns only when its dialog is closed, so the code that looks at the
        // dialog and closes it is queued beforehand and runs in the dialog's own event loop.
        QTimer::singleShot(0, [&shown] {
            if (!QTest::qWaitFor([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); })) return;
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                shown = dialog->directory().absolutePath();
                // What the name box proposes: a dialog given a missing folder offers its name as the file's.
                for (const QString& file : dialog->selectedFiles()) {
                    // A dialog with nothing chosen may report its folder, which is fine. Any other
                    // path is added to the text, so the comparison below fails and shows what was
                    // proposed.
                    if (QFileInfo(file).absoluteFilePath() != shown) shown += " proposing " + file;
                }
                // Rejecting the dialog lets the call return, with an empty name as after a cancel.
                dialog->reject();
            }
        });
        const QString chosen = GUIUtil::askSaveFileName(nullptr, "Backup Wallet", QString(), "Wallet Data (*.dat)", nullptr);
        qputenv("HOME", oldHome);
        QCOMPARE(chosen, QString());
        QCOMPARE(shown, documents ? QDir(home.path()).absoluteFilePath("Documents") : QDir(home.path()).absolutePath());
    }

    // Each update of the wallet's assets brings the whole list: the suggestions keep the names
    // learned before as well as those added, in the box's order.
    void nameChoiceSuggestsEveryName()
    {
        QComboBox box;
        // The returned model feeds the completer's suggestions, and the box keeps its own items.
        // Each update therefore adds to the box first and hands the resulting list to the model.
        QStringListModel* suggestions = GUIUtil::makeNameChoice(&box);
        box.addItem("VESK");
        suggestions->setStringList(GUIUtil::addMissingItems(&box, {"Fixture Ledger Token", "QuadToken"}));
        // Two of these names are in the box already and are not added again, so it ends with four
        // items, not six.
        suggestions->setStringList(GUIUtil::addMissingItems(&box, {"Fixture Ledger Token", "QuadToken", "PentaToken"}));
        const QStringList all{"VESK", "Fixture Ledger Token", "QuadToken", "PentaToken"};
        QCOMPARE(suggestions->stringList(), all);
        QCOMPARE(box.count(), 4);
        for (const QString& name : all) {
            // The first three letters in lower case ("ves", "fix", "qua", "pen") each fit one name
            // only, which also shows that the case is ignored.
            box.completer()->setCompletionPrefix(name.left(3).toLower());
            QCOMPARE(box.completer()->completionCount(), 1);
            QCOMPARE(box.completer()->currentCompletion(), name);
        }
    }

    void maxDisplayTxCount()
    {
        SetTestCommandLine({"-maxdisplaytxcount=25"});
        // The option takes effect only when ReadMaxDisplayTxCount() copies it into the global
        // variable.
        ReadMaxDisplayTxCount();
        QCOMPARE(g_maxDisplayTxCount, 25);
        SetTestCommandLine({});
        // cleanup() resets the command line but not the global, so it is read again here; 25 would
        // otherwise stay in force for the rest of the process.
        ReadMaxDisplayTxCount();
        QCOMPARE(g_maxDisplayTxCount, DEFAULT_MAX_DISPLAY_TX_COUNT);
    }
};

VESK_QT_TEST(GUIUtilTests)

#include "guiutil_tests.moc"
