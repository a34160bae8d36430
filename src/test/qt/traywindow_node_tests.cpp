// The main window on the desktop as it is, against a regtest node in this process: what hides the
// window to the tray, and the Tools actions that open a file or folder with another program.
#include <qt/models/clientmodel.h>
#include <qt/models/rpcconsole.h>
#include <qt/shell/guiresources.h>
#include <qt/shell/networkstyle.h>
#include <qt/shell/optionsdialog.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/shell/translations.h>
#include <qt/base/guiutil.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/platformstyle.h>

#include <util/args.h>
#include <util/backups.h>
#include <util/datadir.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/windowlanguage.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <iterator>
#include <memory>

namespace {

constexpr int WAIT_MS = 60000;

QAction* Action(const QWidget& window, const QString& text)
{
    for (QAction* a : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (a->text() == text) return a;
    }
    qFatal("no action %s", qPrintable(text));
}

/** The X server's screen with the window or box on it, in build/gui-screens; none offscreen. */
void SaveScreen(const QString& name)
{
    if (QGuiApplication::platformName() != "xcb") return;
    const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
    QDir().mkpath(dir);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/" + name));
}

/** The tray icon's own window, which the toolkit makes for a tray that takes windows in. */
QWidget* TrayIconWidget()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (QByteArray(w->metaObject()->className()) == "QSystemTrayIconSys") return w;
    }
    return nullptr;
}

/** Runs check on the first modal window that comes up while it lives, once, then closes it. */
class ModalWatch
{
public:
    explicit ModalWatch(std::function<void(QWidget*)> check) : m_check(std::move(check))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            m_timer.stop();
            QVERIFY(QTest::qWaitForWindowExposed(modal));
            m_check(modal);
            ++seen;
            // The check may have closed it already (OK).
            if (modal->isVisible()) modal->close();
        });
        m_timer.start(10);
    }
    int seen = 0;

private:
    std::function<void(QWidget*)> m_check;
    QTimer m_timer;
};

struct SeenBox {
    QString title, text;
};

/** The box a command brings up, if any: the command runs with a watch that reads and closes it. */
QList<SeenBox> BoxesOf(const std::function<void()>& command, const QString& picture)
{
    QList<SeenBox> boxes;
    ModalWatch watch([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return;
        boxes << SeenBox{box->windowTitle(), box->text()};
        if (!picture.isEmpty()) SaveScreen(picture);
    });
    command();
    return boxes;
}

/** The paths the stand-in opener was handed, one URL a line. */
QStringList OpenedPaths(const QString& record)
{
    QFile file(record);
    QStringList paths;
    if (!file.open(QIODevice::ReadOnly)) return paths;
    for (const QString& url : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        paths << QUrl(url).toLocalFile();
    }
    return paths;
}

/** Counts what reaches the program: close requests of a window, and Alt+F4 presses that the
 *  window manager, which binds the key, let through. */
class CloseWatch : public QObject
{
public:
    CloseWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~CloseWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    int closes = 0, keys = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Close && object->isWidgetType() && static_cast<QWidget*>(object)->isWindow()) ++closes;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier) && !key->isAutoRepeat()) ++keys;
        }
        return false;
    }
};

/** PATH for the desktop's opener, restored on leaving. */
class PathFor
{
public:
    explicit PathFor(const QString& path) : m_old(qgetenv("PATH")) { qputenv("PATH", path.toLocal8Bit()); }
    ~PathFor() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

} // namespace

class TrayWindowNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    std::unique_ptr<PlatformStyle> platformStyle;
    std::unique_ptr<NetworkStyle> networkStyle;
    OptionsModel* options = nullptr;
    ClientModel* model = nullptr;

    std::unique_ptr<PelorinGUI> openWindow()
    {
        auto window = std::make_unique<PelorinGUI>(platformStyle.get(), networkStyle.get());
        window->attachClientModel(model);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
        return window;
    }

    void storeHideOptions(bool on)
    {
        options->setData(options->index(OptionsModel::OptMinimizeToTray), on);
        options->setData(options->index(OptionsModel::OptMinimizeOnClose), on);
    }

    /** The Window tab's two hide options as the dialog offers them; OK pressed. */
    QString offeredHideOptions(PelorinGUI& window, const QString& picture)
    {
        QString offered;
        ModalWatch watch([&](QWidget* modal) {
            auto* dialog = qobject_cast<OptionsDialog*>(modal);
            if (!dialog) return;
            auto* tabs = dialog->findChild<QTabWidget*>("tabWidget");
            tabs->setCurrentWidget(dialog->findChild<QWidget*>("tabWindow"));
            for (const char* name : {"minimizeToTray", "minimizeOnClose", "hideTrayIcon"}) {
                const auto* box = dialog->findChild<QCheckBox*>(name);
                offered += QString("%1=%2%3 ").arg(name).arg(box->isChecked() ? "on" : "off").arg(box->isEnabled() ? "" : ",disabled");
            }
            const auto* note = dialog->findChild<QLabel*>("noTrayLabel");
            offered += note && note->isVisible() ? "note: " + note->text() : "no note";
            SaveScreen(picture);
            QTest::mouseClick(dialog->findChild<QPushButton*>("okButton"), Qt::LeftButton);
        });
        Action(window, "&Options...")->trigger();
        return offered;
    }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterGuiResources();
        QVERIFY2(node.start(), node.error().c_str());
        platformStyle.reset(PlatformStyle::forPlatform("other"));
        networkStyle.reset(NetworkStyle::forNetwork("regtest"));
        QSettings().remove("theme");
        options = new OptionsModel;
        model = new ClientModel(options);
    }

    void cleanupTestCase()
    {
        delete model;
        model = nullptr;
        delete options;
        options = nullptr;
        node.stop();
    }

    void cleanup() { storeHideOptions(false); }

    // With a tray the window hides to it; when the tray goes away the window comes back.
    void trayThatGoesAwayGivesTheWindowBack()
    {
        const QString tray = QStandardPaths::findExecutable("trayer");
        if (QGuiApplication::platformName() != "xcb" || tray.isEmpty()) QSKIP("needs an X screen and trayer");
        if (QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("this desktop has a tray of its own");
        QProcess trayer;
        trayer.start(tray, {"--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "24"});
        QVERIFY(trayer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), WAIT_MS);

        storeHideOptions(true);
        auto window = openWindow();
        QVERIFY(window);
        QCOMPARE(offeredHideOptions(*window, "options-window-tray.png"),
                 QString("minimizeToTray=on minimizeOnClose=on hideTrayIcon=off no note"));

        window->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(window->isHidden(), WAIT_MS);
        trayer.terminate();
        QVERIFY(trayer.waitForFinished(WAIT_MS));
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible() && !window->isMinimized(), WAIT_MS);

        // A close hides it too, and comes back the same way.
        trayer.start(tray, {"--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "24"});
        QVERIFY(trayer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), WAIT_MS);
        QSignalSpy quit(window.get(), &PelorinGUI::quitRequested);
        window->findChild<QPushButton*>("CloseButton")->click();
        QVERIFY(window->isHidden());
        trayer.terminate();
        QVERIFY(trayer.waitForFinished(WAIT_MS));
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), WAIT_MS);
        QCOMPARE(quit.count(), 0);
    }

    // A click on the tray's icon, as X delivers it, brings the hidden window back whole and leaves
    // it so, whichever way it was hidden, right after it is opened and again and again.
    void trayIconClickBringsTheWindowBack()
    {
        const QString tray = QStandardPaths::findExecutable("trayer");
        const QString xdotool = QStandardPaths::findExecutable("xdotool");
        if (QGuiApplication::platformName() != "xcb" || tray.isEmpty() || xdotool.isEmpty()) {
            QSKIP("needs an X screen, trayer and xdotool");
        }
        if (QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("this desktop has a tray of its own");
        QProcess trayer;
        trayer.start(tray, {"--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "24"});
        QVERIFY(trayer.waitForStarted());
        auto endTray = qScopeGuard([&] {
            trayer.terminate();
            trayer.waitForFinished(WAIT_MS);
        });
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), WAIT_MS);
        storeHideOptions(true);
        auto window = openWindow();
        QVERIFY(window);
        // The icon is a window of this program's that the tray takes in.
        QWidget* icon = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((icon = TrayIconWidget()) && icon->isVisible() && icon->windowHandle()->isExposed(), WAIT_MS);
        const auto x = [&](const QStringList& args) {
            QProcess run;
            run.start(xdotool, args);
            return run.waitForFinished(WAIT_MS) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
        };
        const auto clickAt = [&](QWidget* widget, QPoint at) {
            at = widget->mapToGlobal(at);
            return x({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        };
        const auto click = [&](QWidget* widget) { return clickAt(widget, widget->rect().center()); };
        // The server gives its keyboard the test keys' keymap at the first of them, and the window
        // manager then binds its keys anew: an Alt+F4 sent at that moment reaches the window
        // instead. A key of no binding goes first, long before the first activation waits for it.
        QVERIFY(x({"key", "shift"}));
        // Two clicks on one spot in quick succession make a double click, which the icon leaves
        // alone: each cycle clicks another corner of the icon.
        const QRect corners = icon->rect().adjusted(2, 2, -2, -2);
        QVERIFY(corners.width() > 10 && corners.height() > 10);
        const auto id = [&] { return QString::number(window->winId()); };
        const struct {
            const char* how;
            std::function<bool()> hide;
        } ways[] = {
            {"the window's minimise button", [&] { return click(window->findChild<QPushButton*>("MinButton")); }},
            {"the window's close button", [&] { return click(window->findChild<QPushButton*>("CloseButton")); }},
            {"the window manager's minimise", [&] { return x({"windowminimize", id()}); }},
            {"the window manager's close (Alt+F4)", [&] {
                 // The manager closes the window that has the keyboard: the key waits until it has.
                 if (!x({"windowactivate", "--sync", id()})) return false;
                 if (!QTest::qWaitFor([&] { return window->isActiveWindow(); }, WAIT_MS)) return false;
                 return x({"key", "--clearmodifiers", "alt+F4"});
             }},
        };
        QSignalSpy quit(window.get(), &PelorinGUI::quitRequested);
        // Where a hide fails: whether this cycle's close came, or its key reached the program instead.
        CloseWatch seen;
        for (int cycle = 0; cycle < 50; ++cycle) {
            const auto& way = ways[cycle % std::size(ways)];
            const QByteArray what = QString("cycle %1, hidden by %2").arg(cycle).arg(way.how).toUtf8();
            seen.closes = seen.keys = 0;
            QVERIFY2(way.hide(), what);
            QTRY_VERIFY2_WITH_TIMEOUT(window->isHidden(),
                                      qPrintable(QString("%1 (quits asked %2, tray %3, active %4, closes %5, Alt+F4 keys "
                                                         "to the program %6)")
                                                     .arg(QString::fromUtf8(what)).arg(quit.count())
                                                     .arg(QSystemTrayIcon::isSystemTrayAvailable())
                                                     .arg(window->isActiveWindow()).arg(seen.closes).arg(seen.keys)),
                                      WAIT_MS);
            if (cycle < int(std::size(ways))) SaveScreen(QString("tray-click-hidden-%1.png").arg(cycle));
            QVERIFY2(clickAt(icon, cycle % 2 ? corners.topLeft() : corners.bottomRight()), what);
            QTRY_VERIFY2_WITH_TIMEOUT(window->isVisible() && window->windowHandle()->isExposed() && !window->isMinimized(),
                                      what, WAIT_MS);
            // What the window system reported before the window was on the screen has run, and
            // what that posted, once both queues are empty.
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
            QVERIFY2(window->isVisible() && !window->isMinimized(), what);
            if (cycle < int(std::size(ways))) SaveScreen(QString("tray-click-back-%1.png").arg(cycle));
        }
        QCOMPARE(quit.count(), 0);
    }

    // Each command that hands a file or folder to another program says so when that cannot be,
    // and names the path for the user to open it by hand.
    void toolsCommandsNameWhatTheyCannotOpen()
    {
        auto window = openWindow();
        QVERIFY(window);
        const QString dataDir = GUIUtil::fsPathToText(GetDataDirectory(true));
        const QString log = dataDir + "/debug.log";
        QVERIFY(QFile::exists(log));
        const struct {
            const char* name;
            QString path;
            bool folder;
            std::function<void()> command;
        } commands[] = {
            {"conf", GUIUtil::fsPathToText(GetConfigFilePath()), false,
             [&] { Action(*window, "Open Wallet &Configuration File")->trigger(); }},
            {"mnconf", GUIUtil::fsPathToText(GetMasternodeConfigFilePath()), false,
             [&] { Action(*window, "Open &Masternode Configuration File")->trigger(); }},
            {"backups", GUIUtil::fsPathToText(GetBackupsDir()), true,
             [&] { Action(*window, "Show Automatic &Backups")->trigger(); }},
            {"log", log, false,
             [&] { window->console()->findChild<QPushButton*>("openDebugLogfileButton")->click(); }},
        };
        // No program on this desktop opens a file: a PATH without any opener the toolkit looks for.
        QTemporaryDir bare;
        QTemporaryDir opener;
        QVERIFY(bare.isValid() && opener.isValid());
        const QString opened = opener.path() + "/opened";
        {
            QFile script(opener.path() + "/xdg-open");
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(opened).toUtf8());
            script.close();
            QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
        }
        // What the test made is gone again when it ends, however it ends.
        QStringList made;
        auto removeMade = qScopeGuard([&made] {
            for (const QString& path : made) QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
        });
        for (const auto& c : commands) {
            const QString shown = QDir::toNativeSeparators(c.path);
            // Missing: kept aside under another name while the command runs.
            const QString aside = c.path + ".aside";
            const bool existed = QFileInfo::exists(c.path);
            if (existed) QVERIFY(QFile::rename(c.path, aside));
            QList<SeenBox> boxes;
            {
                PathFor path(bare.path());
                boxes = BoxesOf(c.command, QString("open-missing-%1.png").arg(c.name));
            }
            if (existed) QVERIFY(QFile::rename(aside, c.path));
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].title, QString(c.folder ? "Cannot open the folder" : "Cannot open the file"));
            QCOMPARE(boxes[0].text, QString(c.folder ? "The folder does not exist:\n%1" : "The file does not exist:\n%1").arg(shown));

            // There, with nothing to open it.
            if (!existed) {
                made << c.path;
                if (c.folder) {
                    QVERIFY(QDir().mkpath(c.path));
                } else {
                    QFile file(c.path);
                    QVERIFY(file.open(QIODevice::WriteOnly));
                }
            }
            {
                PathFor path(bare.path());
                boxes = BoxesOf(c.command, QString("open-noprogram-%1.png").arg(c.name));
            }
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].title, QString(c.folder ? "Cannot open the folder" : "Cannot open the file"));
            QCOMPARE(boxes[0].text,
                     QString("No program on this desktop opens it.\nYou can open it by hand from its path:\n%1").arg(shown));
        }
        // With an opener (the toolkit keeps the first it finds, so this comes last): no box, and
        // the opener gets each path. The offscreen platform hands nothing to another program.
        if (QGuiApplication::platformName() != "xcb") return;
        PathFor path(opener.path() + ":" + QString::fromLocal8Bit(qgetenv("PATH")));
        QStringList expected;
        for (const auto& c : commands) {
            QCOMPARE(BoxesOf(c.command, QString()).size(), 0);
            expected << c.path;
            // The opener runs apart from the program: each waits for its line.
            QTRY_COMPARE_WITH_TIMEOUT(OpenedPaths(opened).size(), expected.size(), WAIT_MS);
        }
        QCOMPARE(OpenedPaths(opened), expected);
    }

    // The box and the options dialog's note in the two Chinese translations.
    void translatedTexts()
    {
        auto window = openWindow();
        QVERIFY(window);
        // The box of a missing file: the fixture's configuration file kept aside meanwhile.
        const QString conf = GUIUtil::fsPathToText(GetConfigFilePath());
        const bool existed = QFileInfo::exists(conf);
        if (existed) QVERIFY(QFile::rename(conf, conf + ".aside"));
        auto putBack = qScopeGuard([&] {
            if (existed) QFile::rename(conf + ".aside", conf);
        });
        const struct {
            const char* lang;
            QString title, missing, note;
        } languages[] = {
            {"zh_CN", "无法打开文件", "文件不存在：", "此桌面没有系统托盘"},
            {"zh_TW", "無法開啟檔案", "檔案不存在：", "此桌面沒有系統匣"},
        };
        for (const auto& l : languages) {
            QList<SeenBox> boxes;
            QString offered;
            {
                const WindowLanguage language(l.lang);
                boxes = BoxesOf([&] { Action(*window, "Open Wallet &Configuration File")->trigger(); },
                                QString("open-missing-conf-%1.png").arg(l.lang));
                if (!QSystemTrayIcon::isSystemTrayAvailable()) {
                    offered = offeredHideOptions(*window, QString("options-window-notray-%1.png").arg(l.lang));
                }
            }
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].title, l.title);
            QCOMPARE(boxes[0].text, l.missing + "\n" + QDir::toNativeSeparators(conf));
            if (!QSystemTrayIcon::isSystemTrayAvailable()) QVERIFY2(offered.contains("note: " + l.note), qPrintable(offered));
        }
    }

    // Without a tray nothing could bring a hidden window back: the options that hide it are not
    // offered, and a minimise or a close is a plain one whatever is stored.
    void withoutATrayTheHideOptionsAreNotOffered()
    {
        if (QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("this desktop has a tray");
        storeHideOptions(true);
        auto window = openWindow();
        QVERIFY(window);
        const QString offered = offeredHideOptions(*window, "options-window-notray.png");
        QVERIFY2(offered.startsWith("minimizeToTray=off,disabled minimizeOnClose=off,disabled hideTrayIcon=off,disabled "
                                    "note: This desktop has no system tray"),
                 qPrintable(offered));
        // OK left the stored choice, which a desktop with a tray honours again.
        QVERIFY(QSettings().value("fMinimizeToTray").toBool());
        QVERIFY(QSettings().value("fMinimizeOnClose").toBool());
    }

    void withoutATrayAMinimiseIsAPlainOne()
    {
        if (QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("this desktop has a tray");
        storeHideOptions(true);
        auto window = openWindow();
        QVERIFY(window);
        window->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized(), WAIT_MS);
        // The window's answer to the change is posted: it has run once the queue is empty.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY2(window->isVisible(), "the minimised window was hidden");
    }

    // Last: a close quits, and after that the toolkit runs no dialog in this process.
    void withoutATrayACloseQuits()
    {
        if (QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("this desktop has a tray");
        storeHideOptions(true);
        auto window = openWindow();
        QVERIFY(window);
        const struct {
            const char* how;
            std::function<void(PelorinGUI&)> close;
        } closes[] = {
            {"the close button", [](PelorinGUI& w) { w.findChild<QPushButton*>("CloseButton")->click(); }},
            {"a close from the desktop", [](PelorinGUI& w) { w.close(); }},
        };
        for (const auto& c : closes) {
            QSignalSpy quit(window.get(), &PelorinGUI::quitRequested);
            c.close(*window);
            QVERIFY2(quit.count() == 1, c.how);
            window->show();
        }
    }
};

VESK_QT_TEST(TrayWindowNodeTests)

#include "traywindow_node_tests.moc"
