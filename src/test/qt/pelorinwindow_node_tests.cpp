#include <qt/models/clientmodel.h>
#include <qt/shell/guiresources.h>
#include <qt/shell/modaloverlay.h>
#include <qt/shell/networkstyle.h>
#include <qt/shell/notificator.h>
#include <qt/base/optionsmodel.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/base/platformstyle.h>
#include <qt/models/rpcconsole.h>

#include <masternode/sync.h>
#include <util/args.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <util/warnings.h>

#include <test/buildpaths.h>
#include <test/qt/guitestnode.h>
#include <test/qt/qttest.h>
#include <test/qt/windowlanguage.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QPushButton>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSettings>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTcpSocket>
#include <QTimer>
#include <QDialog>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int WAIT_MS = 60000;

QImage Shown(const QLabel* label)
{
    return label->pixmap(Qt::ReturnByValue).toImage();
}

QAction* Action(const QWidget& window, const QString& text)
{
    for (QAction* a : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (a->text() == text) return a;
    }
    qFatal("no action %s", qPrintable(text));
}

void SaveScreen(QWidget* window, const char* name)
{
    const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
    QDir().mkpath(dir);
    // Layouts follow a text change only once their posted requests run.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(window->grab().save(dir + "/" + name));
}

/** The tool tip on the screen, if one is. */
QWidget* VisibleTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible()) return widget;
    }
    return nullptr;
}

/** The whole screen as a person sees it where there is one (a tip, a box over the window), else the widget. */
void SaveDesktop(QWidget* widget, const char* name)
{
    const QString dir = QString(TEST_BUILD_DIR) + "/gui-screens";
    QDir().mkpath(dir);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (QGuiApplication::platformName() == "xcb" && !QStandardPaths::findExecutable("import").isEmpty()) {
        QTest::qWait(200);
        QVERIFY(QProcess::execute("import", {"-window", "root", dir + "/" + name}) == 0);
        return;
    }
    QVERIFY(widget->grab().save(dir + "/" + name));
}

/** The window's notifier on a desktop whose tray is there, which this platform has not: the
 *  options that hide the window to it work only then. */
class TrayNotificator : public Notificator
{
public:
    TrayNotificator(QSystemTrayIcon* tray, QWidget* parent) : Notificator("Vesk-Qt", tray, parent, true) {}

protected:
    bool trayAvailable() const override { return true; }
    void showTrayMessage(const QString&, const QString&, QSystemTrayIcon::MessageIcon, int) override {}
};

} // namespace

/** The main window against a regtest node in this process: status bar, sync display, overlay, stop. */
class PelorinWindowNodeTests : public QObject
{
    Q_OBJECT

    GuiTestNode node;
    std::unique_ptr<PlatformStyle> platformStyle;
    std::unique_ptr<NetworkStyle> networkStyle;
    OptionsModel* options = nullptr;
    ClientModel* model = nullptr;

    QImage tinted(const QString& name) const
    {
        return platformStyle->tintedIcon(":/icons/light/" + name).pixmap(16).toImage();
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
        // The models leave the hub before the node goes.
        delete model;
        model = nullptr;
        delete options;
        options = nullptr;
        node.stop();
    }

    // With the wallet, on a lone node whose tip is the old genesis block: nothing is behind and no
    // peer could bring a block, so the overlay stays out, and says so when the user opens it. A
    // recent tip hides it for good.
    void overlayOpensOnlyWhileBlocksAreBehind()
    {
        PelorinGUI window(platformStyle.get(), networkStyle.get());
        QVERIFY(window.walletEnabled());
        auto* overlay = window.findChild<ModalOverlay*>();
        QVERIFY(overlay);
        window.attachClientModel(model);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        QVERIFY(!overlay->isLayerVisible());
        const int height = model->chainHeight();
        QCOMPARE(model->headerTipHeight(), height);
        window.setNumBlocks(height, QDateTime::currentDateTime().addSecs(-5000), 0.5, false);
        QVERIFY(!overlay->isLayerVisible());
        auto* blocksLeft = Find<QLabel>(*overlay, "numberOfBlocksLeft");
        QCOMPARE(blocksLeft->text(), QString("No peers connected; waiting for one..."));
        QCOMPARE(Find<QLabel>(*overlay, "expectedTimeLeft")->text(), QString("Unknown..."));
        // The user's click on the sync bar still opens it.
        auto* bar = Find<QProgressBar>(window, "syncProgressBar");
        QVERIFY(bar->isVisible());
        QTest::mouseClick(bar, Qt::LeftButton);
        QVERIFY(overlay->isLayerVisible());
        QTRY_COMPARE_WITH_TIMEOUT(overlay->geometry().top(), 0, WAIT_MS);
        SaveScreen(&window, "main-wallet-overlay.png");
        overlay->closeClicked();
        window.setNumBlocks(height, QDateTime::currentDateTime().addSecs(-1499), 0.5, false);
        QVERIFY(!overlay->isLayerVisible());
        // Hidden for good once the tip was recent.
        QTest::mouseClick(bar, Qt::LeftButton);
        QVERIFY(!overlay->isLayerVisible());

        // The unit control follows and sets the options model's unit.
        auto* unit = window.findChild<UnitDisplayStatusBarControl*>();
        QCOMPARE(unit->text(), QString("tVESK"));
        unit->unitMenu()->actions().at(1)->trigger();
        QCOMPARE(options->displayUnit(), 1);
        QCOMPARE(unit->text(), QString("mtVESK"));
        options->applyDisplayUnit(0);
        QCOMPARE(unit->text(), QString("tVESK"));

        // The tray shows once a model is attached (hide-tray-icon is off) and follows the option.
        QVERIFY(window.trayIcon()->isVisible());
        QVERIFY(window.trayIcon()->contextMenu());
        QCOMPARE(window.trayIcon()->contextMenu()->actions().first()->text(), QString("&Show / Hide"));
        QCOMPARE(window.trayIcon()->contextMenu()->actions().last()->text(), QString("E&xit"));
        options->setData(options->index(OptionsModel::OptHideTrayIcon), true);
        QVERIFY(!window.trayIcon()->isVisible());
        options->setData(options->index(OptionsModel::OptHideTrayIcon), false);
        QVERIFY(window.trayIcon()->isVisible());


        // With minimise-on-close the close button and closing only hide the window.
        window.replaceNotificator(new TrayNotificator(window.trayIcon(), &window));
        options->setData(options->index(OptionsModel::OptMinimizeOnClose), true);
        Find<QPushButton>(window, "CloseButton")->click();
        QVERIFY(!window.isVisible());
        window.show();
        window.close();
        QVERIFY(!window.isVisible());
        options->setData(options->index(OptionsModel::OptMinimizeOnClose), false);

        // The about and options commands open their dialogs once a model is attached.
        window.show();
        QStringList opened;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened << modal->metaObject()->className();
                modal->close();
            }
        });
        closer.start(10);
        Action(window, "&About Vesk Core")->trigger();
        Action(window, "&Options...")->trigger();
        closer.stop();
        QCOMPARE(opened, QStringList({"HelpMessageDialog", "OptionsDialog"}));
        window.attachClientModel(nullptr);
    }

    void statusBarFollowsTheNode()
    {
        SetBoolOptionIfUnset("-disablewallet", true);
        PelorinGUI window(platformStyle.get(), networkStyle.get());
        QVERIFY(!window.walletEnabled());
        QCOMPARE(window.centralWidget(), static_cast<QWidget*>(window.console()));
        auto* overlay = window.findChild<ModalOverlay*>();
        window.attachClientModel(model);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Only a wallet window slides the overlay in.
        QVERIFY(!overlay->isLayerVisible());

        // A single tray click hides a visible, uncovered window, the next shows it.
        QVERIFY(window.frameGeometry().width() <= QGuiApplication::primaryScreen()->geometry().width());
        QMetaObject::invokeMethod(&window, "trayIconActivated",
                                  Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::DoubleClick));
        QVERIFY(window.isVisible());
        QMetaObject::invokeMethod(&window, "trayIconActivated",
                                  Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::Trigger));
        QVERIFY(!window.isVisible());
        QMetaObject::invokeMethod(&window, "trayIconActivated",
                                  Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::Trigger));
        QVERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Minimising with minimise-to-tray hides the window; without it the window stays minimised.
        window.replaceNotificator(new TrayNotificator(window.trayIcon(), &window));
        options->setData(options->index(OptionsModel::OptMinimizeToTray), true);
        window.showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), WAIT_MS);
        options->setData(options->index(OptionsModel::OptMinimizeToTray), false);
        window.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMinimized();
        QTest::qWait(50);
        QVERIFY(window.isVisible());
        window.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* connections = Find<QLabel>(window, "labelConnectionsIcon");
        auto* blocks = Find<QLabel>(window, "labelBlocksIcon");
        auto* label = Find<QLabel>(window, "progressBarLabel");
        auto* bar = Find<QProgressBar>(window, "syncProgressBar");
        QCOMPARE(connections->toolTip(), QString("0 active connection(s) to Vesk network"));
        QCOMPARE(Shown(connections), tinted("connect_0"));
        QCOMPARE(label->text(), QString("Connecting to peers..."));
        QVERIFY(bar->format().endsWith(" behind"));

        // One peer daemon, then bare connections that never greet: the node counts them all.
        GuiTestPeer peer(node.port());
        QVERIFY2(peer.start(), peer.error().c_str());
        QTRY_COMPARE_WITH_TIMEOUT(connections->toolTip(), QString("1 active connection(s) to Vesk network"), WAIT_MS);
        QCOMPARE(Shown(connections), tinted("connect_1"));
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        const struct {
            int count;
            const char* icon;
        } steps[] = {{4, "connect_2"}, {7, "connect_3"}, {10, "connect_4"}};
        for (const auto& s : steps) {
            while (int(sockets.size()) + 1 < s.count) {
                sockets.emplace_back(new QTcpSocket);
                sockets.back()->connectToHost("127.0.0.1", node.port());
                QVERIFY(sockets.back()->waitForConnected(WAIT_MS));
            }
            QTRY_COMPARE_WITH_TIMEOUT(connections->toolTip(),
                                      QString("%1 active connection(s) to Vesk network").arg(s.count), WAIT_MS);
            QCOMPARE(Shown(connections), tinted(s.icon));
        }
        sockets.clear();
        QTRY_COMPARE_WITH_TIMEOUT(connections->toolTip(), QString("1 active connection(s) to Vesk network"), WAIT_MS);

        int status = -1;
        node.cli({"setnetworkactive", "false"}, &status);
        QCOMPARE(status, 0);
        QTRY_COMPARE_WITH_TIMEOUT(connections->toolTip(), QString("Network activity disabled"), WAIT_MS);
        QCOMPARE(Shown(connections), tinted("network_disabled"));
        node.cli({"setnetworkactive", "true"}, &status);
        // The count comes back at once; the peer may have dialled again before the window shows it.
        QTRY_VERIFY_WITH_TIMEOUT(connections->toolTip() != QString("Network activity disabled"), WAIT_MS);
        QVERIFY2(connections->toolTip() == QString("0 active connection(s) to Vesk network") ||
                     connections->toolTip() == QString("1 active connection(s) to Vesk network"),
                 qPrintable(connections->toolTip()));
        // The peer dials again on its own.
        QTRY_COMPARE_WITH_TIMEOUT(connections->toolTip(), QString("1 active connection(s) to Vesk network"), WAIT_MS);

        // The header tip is still the genesis block, years behind: far more than 24 headers missing.
        window.setNumBlocks(model->headerTipHeight(), QDateTime::fromSecsSinceEpoch(model->headerTipTime()), 0, true);
        QCOMPARE(label->text(), QString("Syncing Headers (0.0%)..."));
        SaveScreen(&window, "main-status-syncing.png");
        // Status tips of actions would overwrite the sync display.
        QStatusTipEvent tipWhileSyncing("a status tip");
        QApplication::sendEvent(&window, &tipWhileSyncing);
        QCOMPARE(window.statusBar()->currentMessage(), QString());

        const bool pending = g_masternodeSync.GetAssetID() <= MASTERNODE_SYNC_WAITING;
        // Blocks mined by the peer reach the window through the node's own download.
        peer.cli({"generate", "3"}, &status);
        QCOMPARE(status, 0);
        QTRY_VERIFY_WITH_TIMEOUT(blocks->toolTip().contains("Processed 3 block(s) of transaction history."), WAIT_MS);
        QCOMPARE(label->text(), QString("Synchronizing with network..."));
        if (pending && g_masternodeSync.GetAssetID() <= MASTERNODE_SYNC_WAITING) {
            QVERIFY(blocks->toolTip().startsWith("<nobr>Catching up...<br>"));
            QVERIFY(!Shown(blocks).isNull());
        }

        // The masternode data sync: its stages' texts, then "Up to date" with the synced icon.
        int guard = 0;
        while (g_masternodeSync.GetAssetID() <= MASTERNODE_SYNC_WAITING && guard++ < 10) {
            node.cli({"mnsync", "next"}, &status);
            QCOMPARE(status, 0);
        }
        QVERIFY(g_masternodeSync.GetAssetID() > MASTERNODE_SYNC_WAITING);
        if (!g_masternodeSync.IsSynced()) {
            QTRY_VERIFY_WITH_TIMEOUT(bar->format() == "Synchronizing additional data: %p%" ||
                                         g_masternodeSync.IsSynced(),
                                     WAIT_MS);
        }
        while (!g_masternodeSync.IsSynced() && guard++ < 20) node.cli({"mnsync", "next"}, &status);
        QVERIFY(g_masternodeSync.IsSynced());
        QTRY_VERIFY_WITH_TIMEOUT(label->isHidden(), WAIT_MS);
        QVERIFY(bar->isHidden());
        QCOMPARE(label->text(), QString("Synchronization finished"));
        QCOMPARE(blocks->toolTip(), QString("<nobr>Synchronization finished<br>Up to date.<br></nobr>"));
        QCOMPARE(Shown(blocks), QIcon(":/icons/light/synced").pixmap(16).toImage());
        // A later block leaves the finished display alone.
        node.cli({"generate", "1"}, &status);
        QTRY_VERIFY_WITH_TIMEOUT(blocks->toolTip().contains("Processed 4 block(s)"), WAIT_MS);
        QVERIFY(label->isHidden());
        QCOMPARE(Shown(blocks), QIcon(":/icons/light/synced").pixmap(16).toImage());

        QStatusTipEvent tipWhenSynced("a status tip");
        QApplication::sendEvent(&window, &tipWhenSynced);
        QCOMPARE(window.statusBar()->currentMessage(), QString("a status tip"));
        window.statusBar()->clearMessage();
        SaveScreen(&window, "main-node.png");
        window.attachClientModel(nullptr);
    }

    // What the window does in answer to a minimise comes from the event loop: a return from the
    // tray before that, or the minimise the return itself goes through, leaves the window whole.
    // A warning the node sets without a box (a backups folder that does not exist) shows in the
    // status bar in the window's language, and goes when the node drops it.
    void startWarningInTheStatusBar_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en") << "en"
                            << "Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path.";
        QTest::newRow("zh_CN") << "zh_CN"
                               << QString::fromUtf8("警告：参数 -walletbackupsdir 不正确，路径必须存在！将使用默认路径。");
        QTest::newRow("zh_TW") << "zh_TW"
                               << QString::fromUtf8("警告：參數 -walletbackupsdir 不正確，路徑必須存在！將使用預設路徑。");
    }
    void startWarningInTheStatusBar()
    {
        QFETCH(QString, lang);
        QFETCH(QString, shown);
        SetBoolOptionIfUnset("-disablewallet", true);
        const WindowLanguage language(lang);
        PelorinGUI window(platformStyle.get(), networkStyle.get());
        window.attachClientModel(model);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* notice = Find<QLabel>(window, "noticeLabel");
        // What the node does when -walletbackupsdir names no folder.
        SetMiscWarning(TranslateText("Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path."));
        QTRY_COMPARE_WITH_TIMEOUT(notice->text(), shown, WAIT_MS);
        QVERIFY(notice->isVisible());
        SaveScreen(&window, qPrintable("status-warning-" + lang + ".png"));
        SetMiscWarning(std::string());
        QTRY_VERIFY_WITH_TIMEOUT(notice->text().isEmpty(), WAIT_MS);
        window.attachClientModel(nullptr);
    }

    // Long warnings at once, on a screen of a small laptop's width: the status bar shows the first
    // sentence of the first as far as it fits and a hint in the window's language that stays in
    // view; the tip wraps within the screen, and a click opens the whole text.
    void longWarningsCutAndReadWhole_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("oneHint");
        QTest::addColumn<QString>("moreHint");
        QTest::newRow("en") << "en" << "(click to read it all)" << "(1 more warning: click to read them all)";
        QTest::newRow("zh_CN") << "zh_CN" << QString::fromUtf8("（点击阅读全文）")
                               << QString::fromUtf8("（另有 1 条警告：点击阅读全部）");
        QTest::newRow("zh_TW") << "zh_TW" << QString::fromUtf8("（點擊閱讀全文）")
                               << QString::fromUtf8("（另有 1 則警告：點擊閱讀全部）");
    }
    void longWarningsCutAndReadWhole()
    {
        QFETCH(QString, lang);
        QFETCH(QString, oneHint);
        QFETCH(QString, moreHint);
        const WindowLanguage language(lang);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        PelorinGUI window(platformStyle.get(), networkStyle.get());
        window.attachClientModel(model);
        window.resize(std::min(1366, screen.width()), std::min(700, screen.height()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int width = window.frameGeometry().width();
        auto* notice = Find<QLabel>(window, "noticeLabel");

        std::string addresses;
        for (int i = 0; i < 40; ++i) addresses += (i ? ", " : "") + std::string("yVeskSetAsideAddress") + std::to_string(1000 + i);
        const std::string salvage = FormatToString(
            TranslateText("Warning: wallet file %s was damaged and has been rebuilt from the records that could still "
                          "be read: %s. The records on its damaged pages are lost; the wallet's transactions are looked "
                          "for again on the chain. The damaged file is kept as %s in %s. If your balance or "
                          "transactions look wrong, restore a backup."),
            "wallet.dat", "1012 keys, the HD chain and its counters, 311 transactions and 40 address book entries",
            "wallet.dat.damaged-20270103-170512", "/home/user/.vesk/regtest");
        const std::string setAside = FormatToString(
            TranslateText("Warning: %u keys of the wallet do not decrypt with its master key and were set aside (their "
                          "records stay in the file); the wallet opened with its other keys. Restore a backup for the "
                          "coins of these addresses: %s"),
            40u, addresses);
        auto cleared = qScopeGuard([] {
            SetMiscWarning(std::string());
            SetWalletFileWarning(std::string());
        });
        const struct {
            const char* name;
            std::string walletFile, misc;
            QString hint;
        } cases[] = {
            {"salvage", "", salvage, oneHint},
            {"set aside", "", setAside, oneHint},
            {"salvage under a second warning", setAside, salvage, moreHint},
        };
        for (const auto& c : cases) {
            const QString whole = QString::fromStdString(c.walletFile.empty() ? c.misc : c.walletFile + "\n\n" + c.misc);
            SetWalletFileWarning(c.walletFile);
            SetMiscWarning(c.misc);
            const auto tipText = [&] {
                QTextDocument text;
                text.setHtml(notice->toolTip());
                return text.toPlainText().simplified();
            };
            QTRY_VERIFY2_WITH_TIMEOUT(notice->text().startsWith(whole.left(14)) && notice->text().endsWith(c.hint),
                                      qPrintable(c.name + (": " + notice->text())), WAIT_MS);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QVERIFY2(notice->isVisible(), c.name);
            // What is shown fits the label, the label the window, and the window kept its width.
            QVERIFY2(notice->fontMetrics().horizontalAdvance(notice->text()) <= notice->contentsRect().width(), c.name);
            QVERIFY2(notice->mapTo(&window, QPoint(notice->width(), 0)).x() <= window.width(), c.name);
            QCOMPARE(window.frameGeometry().width(), width);

            // The tip wraps: shown, it lies within the screen; it opens each warning and says where the rest is.
            QVERIFY2(Qt::mightBeRichText(notice->toolTip()), c.name);
            for (const QString& warning : whole.split("\n\n")) QVERIFY2(tipText().contains(warning.left(40)), qPrintable(c.name + (": " + tipText())));
            QVERIFY2(tipText().endsWith(c.hint), c.name);
            QToolTip::showText(notice->mapToGlobal(QPoint(notice->width() / 2, 0)), notice->toolTip(), notice);
            QWidget* tip = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((tip = VisibleTip()) != nullptr, WAIT_MS);
            QVERIFY2(screen.contains(tip->geometry()), qPrintable(QString("%1: tip at %2,%3 %4x%5").arg(c.name)
                     .arg(tip->x()).arg(tip->y()).arg(tip->width()).arg(tip->height())));
            SaveDesktop(&window, qPrintable(QString("status-warnings-tip-%1-%2.png").arg(lang).arg(&c - cases)));
            QToolTip::hideText();

            // A click opens the whole text, within the screen.
            SaveDesktop(&window, qPrintable(QString("status-warnings-%1-%2.png").arg(lang).arg(&c - cases)));
            QTest::mouseClick(notice, Qt::LeftButton, Qt::NoModifier, QPoint(notice->width() / 2, notice->height() / 2));
            QDialog* box = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((box = window.findChild<QDialog*>("statusWarningsBox")) && box->isVisible(), WAIT_MS);
            QVERIFY(QTest::qWaitForWindowExposed(box));
            auto* text = box->findChild<QPlainTextEdit*>();
            QVERIFY(text);
            QCOMPARE(text->toPlainText(), whole);
            QVERIFY2(screen.contains(box->frameGeometry()), c.name);
            SaveDesktop(box, qPrintable(QString("status-warnings-box-%1-%2.png").arg(lang).arg(&c - cases)));
            box->close();
            QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<QDialog*>("statusWarningsBox"), WAIT_MS);
        }
        SetMiscWarning(std::string());
        SetWalletFileWarning(std::string());
        QTRY_VERIFY_WITH_TIMEOUT(!notice->text().endsWith(oneHint) && !notice->text().endsWith(moreHint), WAIT_MS);
        window.attachClientModel(nullptr);
    }

    void returnsFromTheTrayStayWhole()
    {
        PelorinGUI window(platformStyle.get(), networkStyle.get());
        window.attachClientModel(model);
        window.replaceNotificator(new TrayNotificator(window.trayIcon(), &window));
        options->setData(options->index(OptionsModel::OptMinimizeToTray), true);
        auto offTray = qScopeGuard([&] { options->setData(options->index(OptionsModel::OptMinimizeToTray), false); });
        const auto click = [&] {
            QMetaObject::invokeMethod(&window, "trayIconActivated",
                                      Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::Trigger));
        };
        const struct {
            const char* how;
            std::function<void()> steps;
        } rows[] = {
            {"a click on the icon of the window hidden by a minimise", [&] {
                 window.showMinimized();
                 QTRY_VERIFY_WITH_TIMEOUT(window.isHidden(), WAIT_MS);
                 click();
             }},
            {"a click on the icon while the minimise's hide waits", [&] {
                 window.showMinimized();
                 click();
             }},
            {"the window shown while the minimise's hide waits", [&] {
                 window.showMinimized();
                 window.showNormal();
             }},
            {"a click on the icon of the window hidden by the icon", [&] {
                 click();
                 QVERIFY(window.isHidden());
                 click();
             }},
        };
        for (const auto& r : rows) {
            window.show();
            QTRY_VERIFY_WITH_TIMEOUT(window.windowHandle()->isExposed() && !window.isMinimized(), WAIT_MS);
            r.steps();
            QTRY_VERIFY2_WITH_TIMEOUT(window.windowHandle()->isExposed(), r.how, WAIT_MS);
            // What the window system's reports queued has run once both queues are empty.
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
            QVERIFY2(window.isVisible() && !window.isMinimized(), r.how);
        }
    }

    // Last: the node's stop ends the window's event loop at the next 200 ms poll.
    void stopEndsTheEventLoop()
    {
        PelorinGUI window(platformStyle.get(), networkStyle.get());
        window.attachClientModel(model);
        window.show();
        int ticksAfterStop = 0;
        bool stopped = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &window, [&] {
            if (stopped) ++ticksAfterStop;
        });
        connect(&poll, SIGNAL(timeout()), &window, SLOT(detectShutdown()));
        poll.start(200);
        QTimer::singleShot(0, [&] {
            int status = -1;
            node.cli({"stop"}, &status);
            QCOMPARE(status, 0);
            stopped = true;
        });
        QTimer::singleShot(WAIT_MS, [] { QApplication::exit(1); });
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(ticksAfterStop, 1);
        QVERIFY(!window.console()->isVisible());
        window.attachClientModel(nullptr);
    }
};

VESK_QT_TEST(PelorinWindowNodeTests)

#include "pelorinwindow_node_tests.moc"
