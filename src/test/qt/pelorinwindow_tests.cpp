/*
 * Builds real main windows from a test command line and the stored QSettings and checks what a
 * user would see and press. The slots run in the order declared and share process-wide state: the
 * command line, the chain parameters, QSettings and the shutdown request, so a slot that changes
 * one has to put it back or leave it harmless for the next. Messages reach the window either
 * straight through its message() or through g_clientNotifier from a second thread, while this
 * thread keeps the event loop turning. Modal boxes block their caller and are answered by a timer;
 * passing messages are caught as recorded balloons.
 */
#include <qt/shell/guiresources.h>
#include <qt/shell/networkstyle.h>
#include <qt/shell/notificator.h>
#include <qt/base/guiutil.h>
#include <qt/shell/pelorinwindow.h>
#include <qt/base/platformstyle.h>
#include <qt/models/rpcconsole.h>
#include <qt/shell/titlebar.h>

#include <consensus/chainparams.h>
#include <util/shutdown.h>
#include <util/ui_interface.h>

#include <test/buildpaths.h>
#include <test/qt/qttest.h>

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QLabel>
#include <QUrl>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// An upper limit, not a delay: the QTRY macros go on as soon as their condition holds, so a large
// value costs time only when a check is failing. It also limits the xwininfo call and the event
// loops run by hand.
constexpr int WAIT_MS = 60000;

// One tray message as the notifier was asked to show it. The display time is not kept.
struct Balloon {
    QString title, text;
    QSystemTrayIcon::MessageIcon icon;
};

/** The window's notifier as it works with a tray that shows messages; keeps the balloons. */
class BalloonNotificator : public Notificator
{
public:
    // The tests make it with new, hand it to replaceNotificator() and never delete it themselves;
    // the raw pointer they keep is for reading the balloons while the window lives.
    BalloonNotificator(QSystemTrayIcon* tray, QWidget* parent) : Notificator("Vesk-Qt", tray, parent, true) {}
    QList<Balloon> balloons;

protected:
    // True whatever the desktop offers, so the balloon tests do not depend on a running system
    // tray.
    bool trayAvailable() const override { return true; }
    // Records and draws nothing. Balloons add up until a test clears the list, so a test that
    // counts them per case has to clear it before each message.
    void showTrayMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon, int) override
    {
        balloons << Balloon{title, text, icon};
    }
};

// A copy of what the box showed, taken while it was open, because the box is closed, and may be
// gone, by the time the test compares.
struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    QStringList buttons;
};

/** Answers every modal box that opens while it lives with the button of the given text. */
class BoxAnswerer
{
public:
    // A modal box runs its own event loop inside the call that opened it, so the test cannot act
    // until the box is closed. The timer fires within that inner loop and does the pressing. With
    // the default empty answer no labelled button matches and the box is just closed.
    explicit BoxAnswerer(const QString& answer = QString()) : m_answer(answer)
    {
        // The lambda holds this, which is sound because the timer is a member: when the answerer
        // goes, the timer and the connection go with it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Nothing modal is open yet, or it is another kind of dialog such as a progress
            // dialog: leave it alone and look again at the next tick.
            if (!box) return;
            SeenBox seen{box->windowTitle(), box->text(), box->icon(), box->textFormat(), {}};
            QAbstractButton* chosen = nullptr;
            // The loop runs to the end even after a match, so that the record lists all the
            // buttons and not just those up to the chosen one.
            for (QAbstractButton* b : box->buttons()) {
                seen.buttons << b->text();
                if (b->text() == m_answer) chosen = b;
            }
            boxes << seen;
            // Called while the box is still open and its caller still waits, which is the one
            // moment when a test can see that the caller is blocked.
            if (onBox) onBox();
            if (chosen) {
                chosen->click();
            } else {
                // Without this a box lacking the wanted button would stay open and the call that
                // opened it would never return.
                box->done(0);
            }
        });
        // Every 10 ms. The box is closed within the same tick that saw it, so one box is recorded
        // once.
        m_timer.start(10);
    }
    QList<SeenBox> boxes;
    std::function<void()> onBox;

private:
    QString m_answer;
    QTimer m_timer;
};

// Separators become "|", so a single list comparison covers the texts, their order and their
// grouping.
QStringList Entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions()) texts << (a->isSeparator() ? "|" : a->text());
    return texts;
}

// The menus hang from push buttons, not from the menu bar. The text has to match exactly, with the
// ampersand of the mnemonic. A missing button ends the whole test program through qFatal, so
// callers need no null check.
QPushButton* MenuButton(const QWidget& window, const QString& text)
{
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    qFatal("no menu button %s", qPrintable(text));
}

// Looks at the window's own actions only; those of child widgets, such as the unit menu's, are
// left out. The page actions carry two leading spaces in their text, and these are part of the
// match.
QAction* Action(const QWidget& window, const QString& text)
{
    for (QAction* a : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (a->text() == text) return a;
    }
    qFatal("no action %s", qPrintable(text));
}

} // namespace

/** The main window without a node: titles, menus, actions and shortcuts, messages, geometry. */
class PelorinWindowTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<PlatformStyle> platformStyle;
    // Every window gets raw pointers to these two styles, so they are made once in initTestCase()
    // and live as long as the test object, longer than the windows local to the slots.
    std::unique_ptr<NetworkStyle> networkStyle;

    // The arguments are set first because the window's title, menus and central widget already
    // depend on them when the constructor returns. They are global: a second call also changes
    // them for a window that is still alive, as in the tests that hold a wallet window and a node
    // window together.
    std::unique_ptr<PelorinGUI> makeWindow(const std::vector<std::string>& args)
    {
        SetTestCommandLine(args);
        return std::make_unique<PelorinGUI>(platformStyle.get(), networkStyle.get());
    }

private Q_SLOTS:
    void initTestCase()
    {
        SelectChainParams("regtest");
        RegisterGuiResources();
        platformStyle.reset(PlatformStyle::forPlatform("other"));
        networkStyle.reset(NetworkStyle::forNetwork("regtest"));
        QVERIFY(platformStyle && networkStyle);
        QSettings settings;
        // The settings outlive the program, so values left by an earlier run would otherwise
        // decide the size, place and tabs of the first windows.
        for (const char* key : {"nWindowPos", "nWindowSize", "fShowMasternodesTab", "theme"}) settings.remove(key);
    }

    // Qt Test calls this after every slot, also after one that failed or was skipped halfway. So
    // the main chain chosen in transactionNotices() and any leftover arguments do not reach the
    // next slot.
    void cleanup()
    {
        SetTestCommandLine({});
        SelectChainParams("regtest");
    }

    void titles()
    {
        // The wallet switch picks "Wallet" or "Node", and the extra title goes in before the
        // network suffix. The last row has both, which shows that neither rule disturbs the other.
        const struct {
            std::vector<std::string> args;
            const char* title;
            bool consoleInTheMiddle;
        } cases[] = {{{}, "Vesk Core - Wallet [regtest]", false},
                     {{"-disablewallet"}, "Vesk Core - Node [regtest]", true},
                     {{"-windowtitle=x"}, "Vesk Core - Wallet - x [regtest]", false},
                     {{"-disablewallet", "-windowtitle=x"}, "Vesk Core - Node - x [regtest]", true}};
        for (const auto& c : cases) {
            auto window = makeWindow(c.args);
            QCOMPARE(window->windowTitle(), QString(c.title));
            // The window's own title bar shows the same fixed text in all four cases, unlike the
            // window title that the desktop shows.
            QCOMPARE(window->titleBar()->titleText(), QString("Vesk Core-Wallet"));
            QCOMPARE(window->trayIcon()->toolTip(), QString("Vesk Core client [regtest]"));
            // A new window leaves the tray icon hidden. Tests that expect balloons therefore have
            // to show it first.
            QVERIFY(!window->trayIcon()->isVisible());
            // In node mode the console is not a separate window but fills the main one, so the
            // same widget is found in both places.
            QCOMPARE(window->centralWidget() == window->console(), c.consoleInTheMiddle);
            QCOMPARE(window->walletEnabled(), !c.consoleInTheMiddle);
            // Without a wallet there is no tab bar and no page title.
            QCOMPARE(window->findChild<QToolBar*>("PelorinGUIToolBar") != nullptr, !c.consoleInTheMiddle);
            if (!c.consoleInTheMiddle) QCOMPARE(window->centralWidget()->objectName(), QString("MainWidget"));
            QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        }
    }

    void menusFollowTheWallet()
    {
        auto wallet = makeWindow({});
        QCOMPARE(Entries(MenuButton(*wallet, "&File")->menu()),
                 QStringList({"Open &URI...", "&Backup Wallet...", "Sign &message...", "&Verify message...", "|",
                              "&Sending addresses...", "&Receiving addresses...", "|", "E&xit"}));
        QCOMPARE(Entries(MenuButton(*wallet, "&Settings")->menu()),
                 QStringList({"&Encrypt Wallet...", "&Change Passphrase...", "&Unlock Wallet...", "&Lock Wallet", "|",
                              "&Options..."}));
        QCOMPARE(Entries(MenuButton(*wallet, "&Tools")->menu()),
                 QStringList({"&Information", "&Debug console", "&Network Monitor", "&Peers list", "Wallet &Repair",
                              "|", "Open Wallet &Configuration File", "Open &Masternode Configuration File",
                              "Show Automatic &Backups"}));
        // Used for both windows: the help menu does not depend on the wallet.
        const QStringList help{"&Command-line options", "&Quelmix information", "|", "&About Vesk Core", "About &Qt"};
        QCOMPARE(Entries(MenuButton(*wallet, "&Help")->menu()), help);
        QCOMPARE(MenuButton(*wallet, "&File")->menu()->styleSheet(), QString("QMenu{font-size:12px;}"));

        auto node = makeWindow({"-disablewallet"});
        QCOMPARE(Entries(MenuButton(*node, "&File")->menu()), QStringList({"E&xit"}));
        QCOMPARE(Entries(MenuButton(*node, "&Settings")->menu()), QStringList({"&Options..."}));
        // Still there as a button, but with no menu behind it, so code that uses the button's menu
        // must allow for null in node mode.
        QVERIFY(!MenuButton(*node, "&Tools")->menu());
        QCOMPARE(Entries(MenuButton(*node, "&Help")->menu()), help);
        QVERIFY(node->menuBar()->actions().isEmpty());
    }

    void actionsAndTheirStartState()
    {
        // Read in the constructor, where it decides whether the Masternodes action is made at all:
        // 36 actions with it, 35 without. Changing the setting later does not add or remove the
        // action.
        QSettings().setValue("fShowMasternodesTab", true);
        auto window = makeWindow({});
        QCOMPARE(window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly).size(), 36);
        QSettings().setValue("fShowMasternodesTab", false);
        auto without = makeWindow({});
        QCOMPARE(without->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly).size(), 35);
        // Eight page tabs, Masternodes being the ninth that is missing here, and two further
        // entries of the bar. The loop below passes over entries without a text.
        QCOMPARE(without->findChild<QToolBar*>("PelorinGUIToolBar")->actions().size(), 8 + 2);

        // Tab bar order: Assets before Applications.
        QStringList tabs;
        for (QAction* a : window->findChild<QToolBar*>("PelorinGUIToolBar")->actions()) {
            if (!a->text().isEmpty()) tabs << a->text();
        }
        QCOMPARE(tabs, QStringList({"  &Overview", "  &Send", "  &Receive", "  &Transactions", "  &Locked",
                                    "  &Assets", "  A&pplications", "  &Candy", "  &Masternodes"}));
        QVERIFY(Action(*window, "  &Overview")->isChecked());

        // Until a wallet view is added the wallet actions are off; until the window shows, the console ones.
        for (const char* text : {"  &Overview", "  &Send", "&Encrypt Wallet...", "Open &URI...", "Sign &message...",
                                 "&Receiving addresses...", "  &Masternodes"}) {
            // The text is given as the message, so a failure names the action and not just the
            // line.
            QVERIFY2(!Action(*window, text)->isEnabled(), text);
        }
        for (const char* text : {"&About Vesk Core", "&Options...", "&Information", "&Debug console",
                                 "&Network Monitor", "&Peers list", "Wallet &Repair"}) {
            QVERIFY2(!Action(*window, text)->isEnabled(), text);
        }
        for (const char* text : {"E&xit", "About &Qt", "&Show / Hide", "&Unlock Wallet...", "&Command-line options"}) {
            QVERIFY2(Action(*window, text)->isEnabled(), text);
        }
        QCOMPARE(Action(*window, "E&xit")->shortcut(), QKeySequence("Ctrl+Q"));
        QCOMPARE(Action(*window, "E&xit")->menuRole(), QAction::QuitRole);
        QCOMPARE(Action(*window, "  &Send")->toolTip(), QString("Send coins to a Vesk address"));
        QCOMPARE(Action(*window, "&Unlock Wallet...")->toolTip(), QString("Unlock wallet"));

        // The setting is read again: off now, so the tab made at the start stays off.
        QVERIFY(!window->addWalletView(PelorinGUI::DEFAULT_WALLET, nullptr));
        // The call with a null wallet model returned false, yet it switched the wallet actions on.
        // The shortcut tests use this to get working page actions without a wallet.
        QVERIFY(Action(*window, "  &Overview")->isEnabled());
        QVERIFY(!Action(*window, "  &Masternodes")->isEnabled());
        // The same window as before: its Masternodes action exists from the start, so a second
        // call that finds the setting on has something to enable.
        QSettings().setValue("fShowMasternodesTab", true);
        window->addWalletView(PelorinGUI::DEFAULT_WALLET, nullptr);
        QVERIFY(Action(*window, "  &Masternodes")->isEnabled());
        QSettings().setValue("fShowMasternodesTab", false);
        // Neither of the two calls left a view under this name, so there is none to show.
        QVERIFY(!window->showWalletView(PelorinGUI::DEFAULT_WALLET));
        // Switches the wallet actions off again, even though no view was there to remove.
        window->removeAllWalletViews();
        QVERIFY(!Action(*window, "  &Overview")->isEnabled());

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        for (const char* text : {"&About Vesk Core", "&Options...", "&Information", "Wallet &Repair"}) {
            QVERIFY2(Action(*window, text)->isEnabled(), text);
        }

        // No wallet frame: the node window cannot add a view at all.
        auto node = makeWindow({"-disablewallet"});
        QVERIFY(!node->addWalletView(PelorinGUI::DEFAULT_WALLET, nullptr));
        QVERIFY(!Action(*node, "  &Overview")->isEnabled());
    }

    void tabShortcuts()
    {
        QSettings().setValue("fShowMasternodesTab", true);
        auto window = makeWindow({});
        // Returns false for the null model and is called only for its effect on the actions: Qt
        // does not fire the shortcut of a disabled action.
        window->addWalletView(PelorinGUI::DEFAULT_WALLET, nullptr);
        window->show();
        window->activateWindow();
        // Qt gives a shortcut to the active window only, so a key sent before this point could be
        // lost and look like a broken shortcut.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The pages share one action group, so its checked action tells which page was chosen
        // last, without a wallet view to look at.
        QActionGroup* group = Action(*window, "  &Overview")->actionGroup();
        QVERIFY(group);
        // Not the order of the tab bar: Alt+6 is Applications and Alt+7 is Assets, while the bar
        // shows Assets first. Index 0 belongs to Alt+1.
        const char* const byDigit[] = {"  &Overview", "  &Send",        "  &Receive", "  &Transactions",
                                       "  &Locked",   "  A&pplications", "  &Assets",  "  &Candy",
                                       "  &Masternodes"};
        // Counting down makes every press move the mark. Overview is checked at the start, so
        // beginning with Alt+1 would prove nothing. The loop also ends on Overview, which the
        // check after it relies on.
        for (int digit = 9; digit >= 1; --digit) {
            QTest::keyClick(window.get(), Qt::Key(Qt::Key_0 + digit), Qt::AltModifier);
            QVERIFY2(group->checkedAction() && group->checkedAction()->text() == byDigit[digit - 1],
                     qPrintable(QString("Alt+%1").arg(digit)));
        }
        QSettings().setValue("fShowMasternodesTab", false);
        // The tab was made at the start; the slot reads the setting again and changes nothing.
        QTest::keyClick(window.get(), Qt::Key_9, Qt::AltModifier);
        QCOMPARE(group->checkedAction()->text(), QString("  &Overview"));

        auto without = makeWindow({});
        without->addWalletView(PelorinGUI::DEFAULT_WALLET, nullptr);
        without->show();
        without->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(without.get()));
        QActionGroup* group2 = Action(*without, "  &Overview")->actionGroup();
        QTest::keyClick(without.get(), Qt::Key_4, Qt::AltModifier);
        // This window has no Masternodes action, so the mark has to stay on Transactions, where
        // Alt+4 put it.
        QTest::keyClick(without.get(), Qt::Key_9, Qt::AltModifier);
        QCOMPARE(group2->checkedAction()->text(), QString("  &Transactions"));
    }

    void consoleShortcuts()
    {
        auto window = makeWindow({});
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* tabs = window->console()->findChild<QTabWidget*>("tabWidget");
        QVERIFY(tabs);
        // No two neighbouring rows share a tab, so a key that did nothing would leave the index of
        // the row before and fail.
        const struct {
            Qt::Key key;
            int tab;
        } cases[] = {{Qt::Key_P, 3}, {Qt::Key_I, 0}, {Qt::Key_G, 2}, {Qt::Key_R, 4}, {Qt::Key_C, 1}};
        for (const auto& c : cases) {
            // Hidden so that its being visible afterwards proves the key opened it. The main
            // window is then made active again, because the console opened by the round before may
            // have taken the focus.
            window->console()->hide();
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            QTest::keyClick(window.get(), c.key, Qt::ControlModifier | Qt::ShiftModifier);
            QVERIFY(window->console()->isVisible());
            QCOMPARE(tabs->currentIndex(), c.tab);
        }
        // A click on the connection icon opens the peers.
        window->console()->hide();
        // Moved off the peers tab first, so that index 3 can only come from the click.
        tabs->setCurrentIndex(0);
        QTest::mouseClick(window->findChild<QLabel*>("labelConnectionsIcon"), Qt::LeftButton);
        QVERIFY(window->console()->isVisible());
        QCOMPARE(tabs->currentIndex(), 3);
        window->console()->hide();
    }

    void modalBoxes()
    {
        auto window = makeWindow({"-disablewallet"});
        // The first row gives the style as a plain number, so it checks the value itself and not
        // the names in ClientNotifier. In the last row both icons are set and the error icon wins,
        // while the combination as a whole has no title of its own.
        const struct {
            const char* title;
            unsigned int style;
            const char* fullTitle;
            QMessageBox::Icon icon;
            QStringList buttons;
        } cases[] = {
            {"", 0x10000402, "Vesk Core - Error", QMessageBox::Critical, {"Ok"}},
            {"", ClientNotifier::MSG_WARNING, "Vesk Core - Warning", QMessageBox::Warning, {"Ok"}},
            {"Custom", ClientNotifier::MSG_ERROR, "Vesk Core - Custom", QMessageBox::Critical, {"Ok"}},
            // A modal message without buttons gets OK; an unlisted style gives the bare title.
            {"", ClientNotifier::MODAL, "Vesk Core", QMessageBox::Information, {"Ok"}},
            {"", ClientNotifier::MODAL | ClientNotifier::ICON_WARNING | ClientNotifier::ICON_ERROR |
                     ClientNotifier::BTN_OK | ClientNotifier::BTN_ABORT,
             "Vesk Core", QMessageBox::Critical, {"Ok", "Abort"}},
        };
        for (const auto& c : cases) {
            // Has to exist before message(), which does not return until its modal box is closed.
            // A new one for each case also starts with an empty list, so the count of one holds
            // per case.
            BoxAnswerer answerer;
            window->message(c.title, "x", c.style);
            QCOMPARE(answerer.boxes.size(), 1);
            const SeenBox& box = answerer.boxes[0];
            QCOMPARE(box.title, QString(c.fullTitle));
            QCOMPARE(box.text, QString("x"));
            QCOMPARE(box.icon, c.icon);
            QStringList buttons = box.buttons;
            // The order of buttons in a box depends on the platform's style, so both lists are
            // sorted before they are compared.
            buttons.sort();
            QStringList expected = c.buttons;
            expected.sort();
            QCOMPARE(buttons, expected);
        }

        // Text from outside is shown as it is, never read as markup.
        BoxAnswerer answerer;
        window->message("", "<b>peer</b>", ClientNotifier::MSG_ERROR);
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes[0].format, Qt::PlainText);
        QCOMPARE(answerer.boxes[0].text, QString("<b>peer</b>"));
    }

    void answersAndNodeThreads()
    {
        auto window = makeWindow({"-disablewallet"});
        // A style outside the titled ones, so the box is expected to carry the bare program name.
        const unsigned int question =
            ClientNotifier::MODAL | ClientNotifier::ICON_WARNING | ClientNotifier::BTN_OK | ClientNotifier::BTN_ABORT;
        const struct {
            const char* press;
            bool answer;
        } cases[] = {{"Ok", true}, {"Abort", false}};
        for (const auto& c : cases) {
            // The text of the pressed button decides the result: Ok has to come back as true and
            // Abort as false.
            BoxAnswerer answerer(c.press);
            std::atomic<bool> returned{false};
            std::atomic<bool> openWhileWaiting{false};
            // Runs on the window thread while the box is open. It turns true only if AskQuestion()
            // has not returned by then, so it shows that the asking thread really waits for the
            // answer. Both flags are atomic because the two threads share them.
            answerer.onBox = [&] { openWhileWaiting = !returned; };
            // Starts as the opposite of the expected result, so a call that returned without a
            // proper answer would fail. It is a plain bool and is read only after join().
            bool answer = !c.answer;
            std::thread node([&] {
                // The first text is what the box shows; the second is expected nowhere in it, as
                // the check on the recorded text makes sure.
                answer = g_clientNotifier.AskQuestion("Go on?", "not asked", "", question);
                returned = true;
            });
            // This wait is what lets the box open: the macro runs the event loop of the window
            // thread. Joining right away would lock up, with the node thread waiting for the box
            // and the window thread waiting for the node thread.
            QTRY_VERIFY_WITH_TIMEOUT(returned, WAIT_MS);
            node.join();
            QCOMPARE(answer, c.answer);
            QVERIFY(openWhileWaiting);
            QCOMPARE(answerer.boxes.size(), 1);
            QCOMPARE(answerer.boxes[0].text, QString("Go on?"));
            QCOMPARE(answerer.boxes[0].title, QString("Vesk Core"));
        }

        {
            // The secure bit is cleared: the style is then exactly the error style and titled so.
            BoxAnswerer answerer("Ok");
            std::atomic<bool> returned{false};
            bool answer = false;
            std::thread node([&] {
                answer =
                    g_clientNotifier.ShowMessageBox("secret", "", ClientNotifier::MSG_ERROR | ClientNotifier::SECURE);
                returned = true;
            });
            QTRY_VERIFY_WITH_TIMEOUT(returned, WAIT_MS);
            node.join();
            QVERIFY(answer);
            QCOMPARE(answerer.boxes.size(), 1);
            QCOMPARE(answerer.boxes[0].title, QString("Vesk Core - Error"));
        }

        // On the window thread the hub runs the box directly.
        BoxAnswerer direct("Ok");
        // No second thread and no waiting macro here. The box opens inside this call, and its own
        // event loop lets the answerer press Ok. Handing the message over and blocking for it
        // would make the thread wait for itself.
        QVERIFY(g_clientNotifier.ShowMessageBox("here", "", ClientNotifier::MSG_WARNING));
        QCOMPARE(direct.boxes.size(), 1);
    }

    void notifications()
    {
        auto window = makeWindow({"-disablewallet"});
        auto* balloons = new BalloonNotificator(window->trayIcon(), window.get());
        window->replaceNotificator(balloons);

        // Searches all top-level widgets, because boxes that do not wait are never the active
        // modal widget. Closed ones are passed over by their visibility.
        auto shownBoxes = [] {
            QList<QMessageBox*> shown;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) shown << box;
            }
            return shown;
        };
        // Warnings of the start, before the window is up, wait for it: then one box over the
        // window lists them, and does not wait.
        QVERIFY(!window->trayIcon()->isVisible());
        // Messages that ask nothing leave the result untouched, so the true set here has to
        // survive the two calls.
        bool answered = true;
        window->message("", "starting", 1, &answered);
        window->message("", "and more", ClientNotifier::ICON_ERROR, &answered);
        QVERIFY(answered);
        // Neither path was taken: no balloon and no box. The texts are held by the window until it
        // shows.
        QCOMPARE(balloons->balloons.size(), 0);
        QVERIFY(shownBoxes().isEmpty());
        window->show();
        QTRY_COMPARE_WITH_TIMEOUT(shownBoxes().size(), 1, WAIT_MS);
        QMessageBox* held = shownBoxes()[0];
        // One title and one icon for the whole list: Warning, although the second text came with
        // the error icon. The texts are joined by an empty line in the order they came.
        QCOMPARE(held->windowTitle(), QString("Vesk Core - Warning"));
        QCOMPARE(held->text(), QString("starting\n\nand more"));
        QCOMPARE(held->icon(), QMessageBox::Warning);
        QCOMPARE(held->textFormat(), Qt::PlainText);
        QCOMPARE(held->parentWidget(), static_cast<QWidget*>(window.get()));
        QVERIFY(!held->isModal());
        // Closed so that the count below sees the next box alone.
        held->close();

        // Before the tray icon shows, a warning of the running window is a box that does not wait.
        window->message("", "running", 1, &answered);
        // Read without waiting: the box is already visible when message() returns. Style 1 gives
        // the bare title here, unlike the box of held warnings above.
        QList<QMessageBox*> shown = shownBoxes();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0]->windowTitle(), QString("Vesk Core"));
        QCOMPARE(shown[0]->text(), QString("running"));
        QVERIFY(!shown[0]->isModal());
        shown[0]->close();

        // From here on the same passing styles go to the balloon list and not to a box.
        window->trayIcon()->show();
        // Style 0 is titled Information, and the other two rows without a title get the bare name.
        // A title given by the caller follows the dash whatever the style is.
        const struct {
            const char* title;
            unsigned int style;
            const char* fullTitle;
            QSystemTrayIcon::MessageIcon icon;
        } cases[] = {{"", 1, "Vesk Core", QSystemTrayIcon::Warning},
                     {"", 0, "Vesk Core - Information", QSystemTrayIcon::Information},
                     {"", ClientNotifier::ICON_ERROR, "Vesk Core", QSystemTrayIcon::Critical},
                     {"Network Alert", 2, "Vesk Core - Network Alert", QSystemTrayIcon::Critical}};
        for (const auto& c : cases) {
            balloons->balloons.clear();
            bool ret = true;
            window->message(c.title, "passing", c.style, &ret);
            QCOMPARE(balloons->balloons.size(), 1);
            QCOMPARE(balloons->balloons[0].title, QString(c.fullTitle));
            QCOMPARE(balloons->balloons[0].text, QString("passing"));
            QCOMPARE(balloons->balloons[0].icon, c.icon);
            QVERIFY(ret);
        }

        // From a node thread a notification is queued and the emitter goes on at once.
        balloons->balloons.clear();
        bool answer = true;
        // The style has no modal bit, so the call gives back false without waiting for anyone.
        // That is why the thread can be joined at once here, while the modal cases have to run the
        // event loop first.
        std::thread node([&] { answer = g_clientNotifier.ShowMessageBox("later", "", ClientNotifier::SECURE); });
        node.join();
        QVERIFY(!answer);
        // The message is still queued: this thread has not run its event loop since it was sent.
        // The next line runs it and the balloon arrives, titled as for style 0 because the secure
        // bit is dropped.
        QCOMPARE(balloons->balloons.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(balloons->balloons.size(), 1, WAIT_MS);
        QCOMPARE(balloons->balloons[0].title, QString("Vesk Core - Information"));
    }

    // The start's warnings wait for the window however it comes up, and their box comes with it:
    // hidden again before the event loop ran (as a window manager may answer a start), or started
    // minimised and opened later.
    void heldWarningsComeWithTheWindow_data()
    {
        // The slot of the same name without _data runs once for each row, each time with a new
        // window.
        QTest::addColumn<bool>("minimised");
        QTest::newRow("hidden at once, shown later") << false;
        QTest::newRow("minimised, then opened") << true;
    }
    void heldWarningsComeWithTheWindow()
    {
        QFETCH(bool, minimised);
        auto window = makeWindow({"-disablewallet"});
        // Filters by object name as well, so that only the box with the held warnings counts and
        // not some other message box.
        auto startBoxes = [] {
            QList<QMessageBox*> shown;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->objectName() == "startWarningsBox")
                    shown << box;
            }
            return shown;
        };
        bool answered = true;
        window->message("", "-dbcache=999999 is outside 4 to 16384 MiB of database cache; using 16384", 1, &answered);
        if (minimised) {
            // Either way the window has been told to show, but it never stayed open on the screen.
            // Between show() and hide() the event loop does not run.
            window->showMinimized();
        } else {
            window->show();
            window->hide();
        }
        // Nothing to be over yet: the box waits.
        QTest::qWait(100);
        // The wait above ran the event loop, so a box that was queued too early would be visible
        // by now.
        QVERIFY(startBoxes().isEmpty());
        window->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(startBoxes().size(), 1, WAIT_MS);
        QCOMPARE(startBoxes()[0]->text(), QString("-dbcache=999999 is outside 4 to 16384 MiB of database cache; using 16384"));
        QCOMPARE(startBoxes()[0]->parentWidget(), static_cast<QWidget*>(window.get()));
        startBoxes()[0]->close();
        // Shown once: the window's next show brings no second box.
        window->hide();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(100);
        QVERIFY(startBoxes().isEmpty());
    }

    // The window manager may still move and size a new window after it first reaches the screen
    // (a first start, with no kept place): the box, placed then, keeps to the window's middle
    // until the user moves it.
    void heldWarningsBoxCentredOverTheWindow()
    {
        auto window = makeWindow({"-disablewallet"});
        // The first visible box with the held warnings, or null. The waiting macro further down
        // uses the pointer itself as its condition.
        const auto startBox = []() -> QMessageBox* {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->objectName() == "startWarningsBox")
                    return box;
            }
            return nullptr;
        };
        // The frames as the window system has them now.
        const auto frameOf = [](const QWidget* w) { return w->windowHandle()->frameGeometry(); };
        // The horizontal plus the vertical distance between the two frame centres. The checks
        // allow 2, because QRect::center() rounds to whole pixels: a box that is one pixel off
        // both ways gives 1 + 1 = 2 and still counts as centred.
        const auto offCentre = [&](const QMessageBox* box) {
            return (frameOf(box).center() - frameOf(window.get()).center()).manhattanLength();
        };
        const QRect room = window->screen()->availableGeometry();
        bool answered = true;
        window->message("", "-dbcache=999999 is outside 4 to 16384 MiB of database cache; using 16384", 1, &answered);
        // Smallest size in the top left corner, so that the later placement changes both the place
        // and the size of the window.
        window->setGeometry(QRect(room.topLeft(), window->minimumSize()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(startBox(), WAIT_MS);
        QMessageBox* box = startBox();
        // frameOf() goes through windowHandle(), which is there only once the box has a native
        // window, and the frame is known only when the box is on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(box));
        // Both frames as text, so that a failure tells where the two windows really stood.
        const auto where = [&] {
            const auto text = [](const QRect& r) { return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
            return "box " + text(frameOf(box)) + ", window " + text(frameOf(window.get()));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(offCentre(box) <= 2, qPrintable(where()), WAIT_MS);

        // As the window manager's late placement would: elsewhere and larger.
        const QRect placed = room.adjusted(room.width() / 8, room.height() / 8, -room.width() / 8, -room.height() / 8);
        // With a free area of 1600x800 at 0,0 the inset is 200 and 100 on each side, which gives
        // 1200x600 at 200,100. The union keeps the size from falling below the window's minimum on
        // a small screen and leaves the top left corner as it is, so only that corner is compared
        // next.
        window->setGeometry(placed.united(QRect(placed.topLeft(), window->minimumSize())));
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry().topLeft(), placed.topLeft(), WAIT_MS);
        QTRY_VERIFY2_WITH_TIMEOUT(offCentre(box) <= 2, qPrintable(where()), WAIT_MS);
        // The picture is for a person to look at; no check reads it.
        const QString screens = QString(TEST_BUILD_DIR) + "/gui-screens";
        QDir().mkpath(screens);
        // The whole screen: where the box stands against the window.
        window->screen()->grabWindow(0).save(screens + "/start-warnings-centred.png");

        // Moved by the user, it stays where it was put when the window moves. (Moved by the
        // program, the window manager may still shift it by its frame.)
        const QMargins frame = box->windowHandle()->frameMargins();
        // The largest margin of the frame, since a shift by the frame can be no more than that.
        // With 4 at the sides and 28 on top the slack is 28; without a frame it is 0 and the place
        // has to match exactly.
        const int slack = std::max({frame.left(), frame.top(), frame.right(), frame.bottom()});
        const auto near = [slack](const QPoint& a, const QPoint& b) {
            return std::abs(a.x() - b.x()) <= slack && std::abs(a.y() - b.y()) <= slack;
        };
        const QPoint aside = frameOf(box).topLeft() + QPoint(room.width() / 10, room.height() / 10);
        // Set on the native window, past the box's own widget calls, to stand for the user
        // dragging it.
        box->windowHandle()->setFramePosition(aside);
        QTRY_VERIFY_WITH_TIMEOUT(near(frameOf(box).topLeft(), aside), WAIT_MS);
        // Half of the inset used for the placement above, so the window moves up and left but
        // stays within the free area.
        const QPoint step(room.width() / 16, room.height() / 16);
        window->move(window->pos() - step);
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry().topLeft(), placed.topLeft() - step, WAIT_MS);
        // Lets pending move events be handled first. A box that still followed the window would
        // get its chance to move here, before the check.
        QCoreApplication::processEvents();
        QVERIFY2(near(frameOf(box).topLeft(), aside), qPrintable(where()));
        box->close();
    }

    void transactionNotices()
    {
        auto window = makeWindow({"-disablewallet"});
        auto* balloons = new BalloonNotificator(window->trayIcon(), window.get());
        window->replaceNotificator(balloons);
        // A hidden icon shows no balloon.
        window->trayIcon()->show();
        // The expected texts name the unit VESK, while the test network shows tVESK. cleanup()
        // goes back to regtest.
        SelectChainParams("main");
        // Amounts are in the smallest unit: 100000000 is 1.00000000 VESK. The sign picks the
        // title, a label takes the place of the address, and with both empty the line is left out.
        // The type is the caller's text as given, so even the sent case reads "Received with". The
        // asset row has 4 decimals, so 123400 becomes 12.3400.
        const struct {
            CAmount amount;
            const char* address;
            const char* label;
            bool isCoin;
            const char* title;
            const char* text;
        } cases[] = {
            {100000000, "VaddrX", "Rent", true, "Vesk Core - Incoming transaction",
             "Date: 2026/12/29 01:00:00\nAmount: +1.00000000 VESK\nType: Received with\nLabel: Rent\n"},
            {100000000, "VaddrX", "", true, "Vesk Core - Incoming transaction",
             "Date: 2026/12/29 01:00:00\nAmount: +1.00000000 VESK\nType: Received with\nAddress: VaddrX\n"},
            {100000000, "", "", true, "Vesk Core - Incoming transaction",
             "Date: 2026/12/29 01:00:00\nAmount: +1.00000000 VESK\nType: Received with\n"},
            {-250000000, "VaddrX", "", true, "Vesk Core - Sent transaction",
             "Date: 2026/12/29 01:00:00\nAmount: -2.50000000 VESK\nType: Received with\nAddress: VaddrX\n"},
            {123400, "", "Shop", false, "Vesk Core - Incoming transaction",
             "Date: 2026/12/29 01:00:00\nAsset Name: GOLD\nAmount: +12.3400 GLD\nType: Received with\nLabel: Shop\n"},
        };
        for (const auto& c : cases) {
            balloons->balloons.clear();
            // In asset mode the unit argument carries the asset's decimals.
            window->incomingTransaction("2026/12/29 01:00:00", c.isCoin ? 0 : 4, c.amount, "Received with", c.address,
                                        c.label, c.isCoin, "GLD", "GOLD");
            QCOMPARE(balloons->balloons.size(), 1);
            QCOMPARE(balloons->balloons[0].title, QString(c.title));
            QCOMPARE(balloons->balloons[0].text, QString(c.text));
        }
    }

    void progressDialogAndEncryption()
    {
        auto window = makeWindow({});
        // Only progress 0 starts a dialog. A 50 that comes first opens nothing, and a 100 with no
        // dialog to close has to be survived.
        QMetaObject::invokeMethod(window.get(), "showProgress", Q_ARG(QString, "Rescanning..."), Q_ARG(int, 50));
        QVERIFY(!qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()));
        QMetaObject::invokeMethod(window.get(), "showProgress", Q_ARG(QString, "Rescanning..."), Q_ARG(int, 100));
        QMetaObject::invokeMethod(window.get(), "showProgress", Q_ARG(QString, "Rescanning..."), Q_ARG(int, 0));
        QProgressDialog* dialog = nullptr;
        // Also stores the dialog it finds, so the pointer may be used only after the wait below
        // has succeeded.
        auto shown = [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<QProgressDialog*>(w)) {
                    if (d->isVisible()) dialog = d;
                }
            }
            return dialog != nullptr;
        };
        // Waited for, since a QProgressDialog need not appear at the moment it is made.
        QTRY_VERIFY_WITH_TIMEOUT(shown(), WAIT_MS);
        QCOMPARE(dialog->labelText(), QString("Rescanning..."));
        // The program's name, short enough for a window manager's title over the small dialog.
        QCOMPARE(dialog->windowTitle(), QString("Vesk Core"));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QMetaObject::invokeMethod(window.get(), "showProgress", Q_ARG(QString, "Rescanning..."), Q_ARG(int, 40));
        QCOMPARE(dialog->value(), 40);
        // Becomes null when the dialog is deleted. Progress 100 has to delete it and not just hide
        // it, so the raw pointer is dead after the next call.
        QPointer<QProgressDialog> gone(dialog);
        QMetaObject::invokeMethod(window.get(), "showProgress", Q_ARG(QString, "Rescanning..."), Q_ARG(int, 100));
        QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), WAIT_MS);

        QAction* encrypt = Action(*window, "&Encrypt Wallet...");
        QAction* change = Action(*window, "&Change Passphrase...");
        QAction* unlock = Action(*window, "&Unlock Wallet...");
        QAction* lock = Action(*window, "&Lock Wallet");
        // Change follows encryption, so it is on for 1, 2 and 3. Status 2 offers both unlock and
        // lock, 1 only unlock and 3 only lock. The unlisted 9 has to behave like 0.
        const struct {
            int status;
            bool checked, encryptEnabled, changeEnabled, unlockVisible, lockVisible;
        } cases[] = {{1, true, false, true, true, false},
                     {2, true, false, true, true, true},
                     {3, true, false, true, false, true},
                     {0, false, true, false, false, false},
                     {9, false, true, false, false, false}};
        // The icon stays in place in both states; just its enabled state and its tooltip change.
        window->setHDStatus(1);
        auto* hd = window->findChild<QLabel*>("labelWalletHDStatusIcon");
        QVERIFY(hd->isEnabled());
        QCOMPARE(hd->toolTip(), QString("HD key generation is <b>enabled</b>"));
        window->setHDStatus(0);
        QVERIFY(!hd->isEnabled());
        QCOMPARE(hd->toolTip(), QString("HD key generation is <b>disabled</b>"));
        auto* lockIcon = window->findChild<QLabel*>("labelEncryptionIcon");
        window->setEncryptionStatus(1);
        QCOMPARE(lockIcon->toolTip(), QString("Wallet is <b>encrypted</b> and currently <b>locked</b>"));
        // isHidden() and not isVisible(): the window itself is never shown in this test, so
        // isVisible() would be false for any of its children. For the actions below isVisible() is
        // their own flag and does not need a shown window.
        QVERIFY(!lockIcon->isHidden());
        window->setEncryptionStatus(0);
        QVERIFY(lockIcon->isHidden());
        for (const auto& c : cases) {
            window->setEncryptionStatus(c.status);
            const QString at = QString("status %1").arg(c.status);
            QVERIFY2(encrypt->isChecked() == c.checked, qPrintable(at));
            QVERIFY2(encrypt->isEnabled() == c.encryptEnabled, qPrintable(at));
            QVERIFY2(change->isEnabled() == c.changeEnabled, qPrintable(at));
            QVERIFY2(unlock->isVisible() == c.unlockVisible, qPrintable(at));
            QVERIFY2(lock->isVisible() == c.lockVisible, qPrintable(at));
        }
    }

    void statusHelpers()
    {
        // Counts on both sides of the steps: 1 to 3 share one icon, 4 to 6 the next, 7 to 9 the
        // next, and from 10 on the last one stays.
        const struct {
            int count;
            const char* icon;
        } icons[] = {{0, "connect_0"}, {1, "connect_1"}, {3, "connect_1"},  {4, "connect_2"},  {6, "connect_2"},
                     {7, "connect_3"}, {9, "connect_3"}, {10, "connect_4"}, {125, "connect_4"}};
        for (const auto& c : icons) QCOMPARE(PelorinGUI::connectionIconName(c.count), QString(c.icon));

        // The spacings of regtest, which is selected before every slot.
        const ConsensusParams& consensus = Params().GetConsensus();
        const qint64 pow = consensus.nPowBlockSpacing;
        const qint64 vpos = consensus.nVposBlockSpacing;
        const qint64 now = 2000000000;
        // 24 missing headers leave the label alone, 25 show the share of the known ones.
        QVERIFY(!PelorinGUI::headersSyncPercent(1000, now - 24 * pow - (pow - 1), now));
        // Missing headers are whole spacings, rounded down. If the spacing were 60 seconds, an age
        // of 1499 would be 24 missing headers and 1500 would be 25.
        QVERIFY(PelorinGUI::headersSyncPercent(1000, now - 25 * pow, now));
        // 1000 known headers and 25 missing ones make 1025, so the share is 100 * 1000 / 1025,
        // about 97.56 percent.
        QCOMPARE(*PelorinGUI::headersSyncPercent(1000, now - 25 * pow, now), 100.0 / 1025 * 1000);
        // The spacing changes at the first VPOS height.
        QVERIFY(pow != vpos);
        // An age of 25 of the shorter spacings is fewer than 25 of the longer. With 60 and 120
        // seconds the lag is 1500, which is 25 of the one and 12 of the other. So exactly one of
        // the two heights below gives a percentage, whichever spacing is the shorter.
        const qint64 lag = 25 * std::min(pow, vpos);
        const bool powBefore = pow < vpos;
        QCOMPARE(bool(PelorinGUI::headersSyncPercent(1092825, now - lag, now)), powBefore);
        QCOMPARE(bool(PelorinGUI::headersSyncPercent(1092826, now - lag, now)), !powBefore);
    }

    void unitControl()
    {
        auto window = makeWindow({});
        auto* control = window->findChild<UnitDisplayStatusBarControl*>();
        QVERIFY(control);
        QCOMPARE(control->toolTip(), QString("Unit to show amounts in. Click to select another unit."));
        QStringList units;
        // Each entry as text=data, so that a unit whose name and stored value were mixed up would
        // fail, as would a changed order.
        for (QAction* a : control->unitMenu()->actions()) units << a->text() + "=" + a->data().toString();
        QCOMPARE(units, QStringList({"tVESK=0", "mtVESK=1", QString::fromUtf8("\xce\xbctVESK=2"), "tzells=3"}));
        QCOMPARE(control->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        // Wide enough for mtVESK, whichever unit is being shown.
        QVERIFY(control->minimumWidth() >= control->fontMetrics().horizontalAdvance("mtVESK"));
    }

    void geometryIsKeptAcrossBuilds()
    {
        QSettings().remove("nWindowPos");
        QSettings().remove("nWindowSize");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // On such a screen the window starts maximised. Its size() is then the whole free area,
        // and the size the user would get back is known only to the title bar, so the checks below
        // take it from there.
        const bool small = screen.width() <= 1147 || screen.height() <= 784;
        {
            // The inner block matters: the window stores its geometry when it is destroyed, and
            // the settings are read right after the closing brace.
            auto window = makeWindow({});
            QPoint pos;
            QSize size;
            // Fills in the place and size that Restore would go back to.
            window->titleBar()->loadRestoreGeometry(pos, size);
            const QSize built = small ? size : window->size();
            // No larger than the screen's free area.
            QCOMPARE(built, QSize(950, 500).boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size()));
            // A small screen maximises at once, as the Max button does.
            QCOMPARE(small, window->size() == QGuiApplication::primaryScreen()->availableGeometry().size());
            QCOMPARE(small, window->titleBar()->windowMaximized());
            // The user takes the maximised window back to a size of its own.
            if (small) QTest::mouseClick(Find<QPushButton>(*window->titleBar(), "RestoreButton"), Qt::LeftButton);
            window->resize(700, 450);
            window->move(20, 30);
        }
        // Written by the window that has just gone. These values feed the second window below,
        // which has to come up with the same place and size.
        QCOMPARE(QSettings().value("nWindowSize").toSize(), QSize(700, 450));
        QCOMPARE(QSettings().value("nWindowPos").toPoint(), QPoint(20, 30));
        auto again = makeWindow({});
        QPoint pos;
        QSize size;
        again->titleBar()->loadRestoreGeometry(pos, size);
        QCOMPARE(small ? size : again->size(), QSize(700, 450));
        QCOMPARE(small ? pos : again->pos(), QPoint(20, 30));
    }

    // The window maximised at the end comes back maximised, and its Restore button still returns
    // to the size the user had before.
    void maximisedWindowIsKept()
    {
        QSettings().remove("nWindowMaximized");
        // A known place and size to return to, different from the built-in size, so that Restore
        // can be told apart from a fall back to the default.
        QSettings().setValue("nWindowPos", QPoint(40, 50));
        QSettings().setValue("nWindowSize", QSize(960, 520));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        {
            auto window = makeWindow({});
            // A small screen has maximised the window already, and then the button must not be
            // pressed.
            if (!window->titleBar()->windowMaximized()) {
                QTest::mouseClick(Find<QPushButton>(*window->titleBar(), "MaxButton"), Qt::LeftButton);
            }
            QVERIFY(window->titleBar()->windowMaximized());
            QCOMPARE(window->size(), area.size());
        }
        // Kept apart from the place and the size, so storing a maximised window does not overwrite
        // what Restore needs.
        QCOMPARE(QSettings().value("nWindowMaximized").toBool(), true);
        {
            auto again = makeWindow({});
            QVERIFY(again->titleBar()->windowMaximized());
            QCOMPARE(again->geometry(), area);
            QTest::mouseClick(Find<QPushButton>(*again->titleBar(), "RestoreButton"), Qt::LeftButton);
            QVERIFY(!again->titleBar()->windowMaximized());
            // Kept whole on the screen's free area, which may be smaller than the kept size.
            const QRect kept = GUIUtil::fitIntoArea(QRect(QPoint(40, 50), QSize(960, 520)), area);
            QCOMPARE(again->size(), kept.size());
            QCOMPARE(again->pos(), kept.topLeft());
        }
        QCOMPARE(QSettings().value("nWindowMaximized").toBool(), false);
        QCOMPARE(QSettings().value("nWindowSize").toSize(), QSize(960, 520).boundedTo(area.size()));
        // Otherwise the windows of the slots after this one would read the key too.
        QSettings().remove("nWindowMaximized");
    }

    // Where X has the new window is where the window takes itself to be, however the window
    // manager's placement raced its first show: the held box centres there, and Restore after a
    // Max puts it back there, not at the corner.
    void placeIsWhereTheScreenHasIt()
    {
        const QString xwininfo = QStandardPaths::findExecutable("xwininfo");
        // The X server has to be asked directly, because Qt's own idea of the place is what is
        // being tested. On xcb winId() is the X window's number, which xwininfo takes.
        if (QGuiApplication::platformName() != "xcb" || xwininfo.isEmpty()) QSKIP("needs an X screen and xwininfo");
        const auto onScreen = [&](const QWidget& w) {
            QProcess run;
            run.start(xwininfo, {"-id", QString::number(w.winId())});
            // -1,-1 stands for no answer. The callers sit inside waiting macros, so a failed run
            // just leads to another try until the time is up.
            if (!run.waitForFinished(WAIT_MS)) return QPoint(-1, -1);
            const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
            // The minus is allowed because a window may stand partly left of or above the screen.
            const auto x = QRegularExpression("Absolute upper-left X:\\s+(-?\\d+)").match(out);
            const auto y = QRegularExpression("Absolute upper-left Y:\\s+(-?\\d+)").match(out);
            return x.hasMatch() && y.hasMatch() ? QPoint(x.captured(1).toInt(), y.captured(1).toInt()) : QPoint(-1, -1);
        };
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The race is the window manager's: a first show lost it about one time in four.
        for (int round = 0; round < 12; ++round) {
            // If a round is lost one time in four, a broken window would still get through all
            // twelve about 0.75^12 of the time, some 3 in 100. The keys are removed each round
            // because the window of the round before stored its own place.
            for (const char* key : {"nWindowPos", "nWindowSize", "nWindowMaximized"}) QSettings().remove(key);
            auto window = makeWindow({"-disablewallet"});
            if (window->titleBar()->windowMaximized()) QSKIP("the screen is small enough to start maximised");
            // Taken before show(): this is the place the window asked for and has to end up at.
            QPoint placed = window->pos();
            window->show();
            // Every other round the program moves it before it is on the screen: that place holds.
            if (round % 2) {
                // The expected place moves along with the window, so the checks below are the same
                // for both kinds of round.
                placed += QPoint(20, 30);
                window->move(placed);
            }
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QTRY_COMPARE_WITH_TIMEOUT(onScreen(*window), placed, WAIT_MS);
            QTRY_COMPARE_WITH_TIMEOUT(window->pos(), placed, WAIT_MS);

            // Max takes the window to the corner of the free area. Restore then has to use the
            // place remembered from before, which is right only if the window knew where it really
            // stood.
            QTest::mouseClick(Find<QPushButton>(*window->titleBar(), "MaxButton"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(onScreen(*window), area.topLeft(), WAIT_MS);
            QTest::mouseClick(Find<QPushButton>(*window->titleBar(), "RestoreButton"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(onScreen(*window), placed, WAIT_MS);
            // The toolkit hears of the move after X has made it.
            QTRY_COMPARE_WITH_TIMEOUT(window->pos(), placed, WAIT_MS);
        }
    }

    void dropsAndKeys()
    {
        auto window = makeWindow({});
        // Collects one entry per URI in the order they are sent out, so a drop of two links gives
        // a count of 2.
        QSignalSpy uris(window.get(), &PelorinGUI::receivedURI);
        QMimeData urls;
        urls.setUrls({QUrl("vesk:VaddrA?amount=1"), QUrl("vesk:VaddrB")});
        // The events are made by hand and sent straight to the window; no real drag takes place.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        QCOMPARE(uris.count(), 2);
        QCOMPARE(uris[0][0].toString(), QString("vesk:VaddrA?amount=1"));
        QCOMPARE(uris[1][0].toString(), QString("vesk:VaddrB"));

        QMimeData text;
        // Looks like a payment link but is carried as plain text. The window goes by the URL list
        // of the data, so both the drag and the drop have to be turned down.
        text.setText("vesk:VaddrC");
        QDragEnterEvent textEnter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        // Cleared beforehand, so that an accepted event could only be the window's doing.
        textEnter.setAccepted(false);
        QApplication::sendEvent(window.get(), &textEnter);
        QVERIFY(!textEnter.isAccepted());
        QDropEvent textDrop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &textDrop);
        QCOMPARE(uris.count(), 2);

        // Without a wallet frame payment requests are refused and the page commands only move the mark.
        QVERIFY(!window->handlePaymentRequest(SendCoinsRecipient()));
    }

    void restartRequests()
    {
        auto window = makeWindow({"-disablewallet"});
        QSignalSpy restart(window.get(), &PelorinGUI::requestedRestart);
        // The console turns the option into an argument list and the window passes it on as its
        // own signal, which is what the spy counts.
        QMetaObject::invokeMethod(window->console(), "buildParameterlist", Q_ARG(QString, "-rescan"));
        QCOMPARE(restart.count(), 1);
        QVERIFY(restart[0][0].toStringList().contains("-rescan"));

        // Once a shutdown is under way a repair restart is not asked for, and the poll quits.
        RequestShutdown();
        // The shutdown request is global, so the same call as above now has to end without a
        // second signal.
        QMetaObject::invokeMethod(window->console(), "buildParameterlist", Q_ARG(QString, "-rescan"));
        QCOMPARE(restart.count(), 1);
        window->console()->show();
        QTimer poll;
        connect(&poll, SIGNAL(timeout()), window.get(), SLOT(detectShutdown()));
        // The loop below ends when one of these ticks finds the request and quits.
        poll.start(200);
        // Keeps the test from hanging. Its exit code 1 tells a time-out from the 0 of a proper
        // quit.
        QTimer::singleShot(WAIT_MS, [] { QApplication::exit(1); });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!window->console()->isVisible());
        // The request would otherwise still stand for the slots that follow.
        ResetShutdownRequest();
    }

    // Last: quitting ends the application's event loop.
    void exitQuits()
    {
        auto window = makeWindow({});
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->console()->show();
        // Sent from within the running loop: quitting before exec() has started would have no
        // effect, and the loop would then run until the time limit.
        QTimer::singleShot(0, [&] { QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier); });
        QTimer::singleShot(WAIT_MS, [] { QApplication::exit(1); });
        QCOMPARE(QApplication::exec(), 0);
        // Exit has to close the separate console window as well as end the loop.
        QVERIFY(!window->console()->isVisible());
    }
};

VESK_QT_TEST(PelorinWindowTests)

#include "pelorinwindow_tests.moc"
