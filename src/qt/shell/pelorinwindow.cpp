/*
 * Builds the wallet's main window and keeps it in step with the node. The constructor creates the
 * actions, then the title bar, menus, tab column, tray icon and status bar that use them;
 * attachClientModel later fills them with values and connects the model's signals. Sync reports
 * meet in showBlockSync and setAdditionalDataSyncProgress, which share the last tip and the
 * masternode sync stage to choose what the status bar says. Core notices arrive on any thread and
 * pass through postMessageToWindow to message. Warnings raised before the first show are held
 * until the window is exposed on the screen, and hiding to the tray depends on a tray being there.
 */
#include <qt/shell/pelorinwindow.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <masternode/sync.h>
#include <qt/models/clientmodel.h>
#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>
#include <qt/base/guiwidgets.h>
#include <qt/shell/modaloverlay.h>
#include <qt/shell/networkstyle.h>
#include <qt/shell/notificator.h>
#include <qt/payment/openuridialog.h>
#include <qt/shell/optionsdialog.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/platformstyle.h>
#include <qt/models/rpcconsole.h>
#include <qt/shell/titlebar.h>
#include <qt/base/utilitydialog.h>
#include <qt/shell/walletframe.h>
#include <qt/models/walletmodel.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/shutdown.h>
#include <util/time.h>
#include <util/ui_interface.h>

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <mutex>


const QString PelorinGUI::DEFAULT_WALLET = "~Default";
const std::string PelorinGUI::DEFAULT_UIPLATFORM = "windows";

namespace {

// Pixels asked of each status bar icon, whichever branch supplies the picture, so the row keeps
// its size when an icon changes.
constexpr int STATUS_ICON_SIZE = 16;

/** The first sentence of text's first paragraph, its end mark kept. */
QString FirstSentence(const QString& text)
{
    // Only the first line is searched. An ASCII mark ends a sentence when white space follows, so
    // "Version 1.2 is old. Update." gives "Version 1.2 is old."; the full-width marks need nothing
    // after them. Without a match, as when the one full stop is the last character, the whole line
    // is returned.
    const QString first = text.section('\n', 0, 0);
    static const QRegularExpression end(QStringLiteral("[.!?](?=\\s)|[\u3002\uFF01\uFF1F]"));
    const QRegularExpressionMatch match = end.match(first);
    return match.hasMatch() ? first.left(match.capturedEnd()) : first;
}

// Number of spinner pictures; showNextSpinnerFrame counts from 0 to 35 and wraps.
constexpr int SPINNER_FRAMES = 36;
// Headers estimated to be this many blocks behind or fewer count as current, and no header
// percentage is shown.
constexpr int HEADER_LAG_BLOCKS = 24;
// Progress shares from 0.0 to 1.0 are scaled to this maximum because a progress bar holds
// integers: 0.25 becomes 250000000. The value still fits a 32-bit int.
constexpr int PROGRESS_BAR_MAX = 1000000000;
// A tip younger than this counts as current: the sync overlay is dismissed, and a chain stage
// without a block source is shown as waiting for peers.
constexpr int TIP_AGE_OVERLAY_SECS = 1500;
// A primary screen at or under either limit makes the window start maximised, whatever was stored:
// 1366 by 768 qualifies through its height alone.
constexpr int SMALL_SCREEN_MAX_WIDTH = 1147;
constexpr int SMALL_SCREEN_MAX_HEIGHT = 784;
// Whether the window was maximised when it closed, beside its "nWindow" geometry.
const char* const WINDOW_MAXIMIZED_KEY = "nWindowMaximized";
// The most height a tab button gets; fitTabButtons takes some of it back on a short window.
constexpr int TAB_BUTTON_HEIGHT = 60;
constexpr int NOTIFY_TIMEOUT_MS = 10000;
// The toolkit tells of no tray that goes away: a hidden window asks this often whether one is still there.
constexpr int TRAY_WATCH_MS = 1000;

const char* const MENU_STYLE = "QMenu{font-size:12px;}";

// The blocking call that hands a modal answer back orders the two threads in the toolkit's own
// locks, which the thread sanitizer cannot see; this one it can.
std::mutex g_answerMutex;

bool MasternodesTabShown()
{
    // Read afresh at each call, so switching the setting off takes effect in a running window.
    // Switching it on does not add the tab, since buildActions creates its action once.
    return QSettings().value("fShowMasternodesTab", false).toBool();
}

Notificator::Class NoticeClass(unsigned int style)
{
    // The error bit is tested first, so a style carrying both bits counts as critical; one with
    // neither is plain information.
    if (style & ClientNotifier::ICON_ERROR) return Notificator::Critical;
    if (style & ClientNotifier::ICON_WARNING) return Notificator::Warning;
    return Notificator::Information;
}

bool BlockchainStagePending()
{
    // True while the masternode sync is in its first two stages, in which the status bar reports
    // blocks. Later stages report additional data instead, and the two displays use this one test
    // to stay out of each other's way.
    const int asset = g_masternodeSync.GetAssetID();
    return asset == MASTERNODE_SYNC_INITIAL || asset == MASTERNODE_SYNC_WAITING;
}


/**
 * The quit key in any of the program's other windows: a box over the main window (a claim's
 * result, a warning) would take it, and the window's own shortcut does not reach into a box.
 */
class QuitKeyFilter : public QObject
{
public:
    // The main window is the parent, so the filter goes with it; the toolkit then drops it from
    // the application's filter list.
    QuitKeyFilter(QAction* quit, QWidget* mainWindow) : QObject(mainWindow), quit(quit), mainWindow(mainWindow) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // A key press is delivered to the native window object before the widget. Looking at
        // widgets only keeps one press from being handled twice.
        if (event->type() != QEvent::KeyPress || !object->isWidgetType()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Other modifier bits, such as the keypad's, are masked out, or the comparison with the
        // shortcut would fail because of them.
        const int modifiers = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (quit->shortcut().isEmpty() || QKeySequence(modifiers | key->key()) != quit->shortcut()) return false;
        // In the main window the action's own shortcut takes the key before it gets here.
        if (static_cast<QWidget*>(object)->window() == mainWindow || !quit->isEnabled()) return false;
        // Goes through the action, so everything connected to it runs just as for a click in the
        // menu. Returning true then keeps the key from the box that had the focus.
        quit->trigger();
        return true;
    }

private:
    QAction* quit;
    QWidget* mainWindow;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Unit control

UnitDisplayStatusBarControl::UnitDisplayStatusBarControl(const PlatformStyle* platformStyle)
{
    buildUnitMenu();
    setToolTip(tr("Unit to show amounts in. Click to select another unit."));
    // The widest unit name sets the minimum width, so the neighbouring icons need not shift when
    // another unit is chosen.
    int maxWidth = 0;
    const QFontMetrics fm(font());
    for (const PelorinUnits::Unit unit : PelorinUnits::availableUnits()) {
        maxWidth = std::max(maxWidth, fm.horizontalAdvance(PelorinUnits::name(unit)));
    }
    setMinimumSize(maxWidth, 0);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (platformStyle) setStyleSheet(QString("QLabel { color : %1 }").arg(platformStyle->getTintColor().name()));
}

void UnitDisplayStatusBarControl::buildUnitMenu()
{
    menu = new QMenu(this);
    for (const PelorinUnits::Unit unit : PelorinUnits::availableUnits()) {
        QAction* action = new QAction(PelorinUnits::name(unit), this);
        // The unit travels as the action's data, so the handler does not depend on the translated
        // or displayed name.
        action->setData(QVariant(int(unit)));
        menu->addAction(action);
    }
    connect(menu, &QMenu::triggered, this, &UnitDisplayStatusBarControl::onMenuSelection);
}

void UnitDisplayStatusBarControl::attachOptionsModel(OptionsModel* model)
{
    if (!model) return;
    optionsModel = model;
    connect(model, &OptionsModel::displayUnitChanged, this, &UnitDisplayStatusBarControl::updateDisplayUnit);
    // The signal tells of later changes only, so the present unit is written once by hand.
    updateDisplayUnit(model->displayUnit());
}

void UnitDisplayStatusBarControl::updateDisplayUnit(int newUnits)
{
    setText(PelorinUnits::name(newUnits));
}

void UnitDisplayStatusBarControl::onMenuSelection(QAction* action)
{
    // The label is not touched here: it changes when the model answers with displayUnitChanged, so
    // it shows what the model holds rather than what was clicked.
    if (action && optionsModel) optionsModel->applyDisplayUnit(action->data());
}

void UnitDisplayStatusBarControl::mousePressEvent(QMouseEvent* event)
{
    popUpUnitMenu(event->pos());
}

void UnitDisplayStatusBarControl::popUpUnitMenu(const QPoint& point)
{
    // Runs a nested event loop until the menu closes; a choice reaches onMenuSelection through the
    // menu's triggered signal.
    menu->exec(mapToGlobal(point));
}

// ---------------------------------------------------------------------------------------------
// Construction

PelorinGUI::PelorinGUI(const PlatformStyle* platformStyle_, const NetworkStyle* networkStyle, QWidget* parent)
    : QMainWindow(parent), platformStyle(platformStyle_)
{
    // Modal hub messages pass the answer's address through a queued call.
    qRegisterMetaType<bool*>("bool*");
    // There is no system frame, so moving, closing and maximising depend on the window's own
    // TitleBar.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setStyleSheet(GUIUtil::loadThemeStyleSheet());
    GUIUtil::lightenPlaceholderTexts();
    GUIUtil::applyStoredWindowGeometry("nWindow", QSize(950, 500), this);

    // Decides the shape of the whole window. With the wallet disabled walletFrame, tabBar and
    // pageTitle stay null, which is why so many methods test them before use.
    enableWallet = !GetBoolOption("-disablewallet", false);
    QString title = tr("Vesk Core") + " - " + (enableWallet ? tr("Wallet") : tr("Node"));
    // With the wallet disabled and -windowtitle=lab the title starts "Vesk Core - Node - lab", and
    // the network's own text follows after a space.
    const QString userTitle = QString::fromStdString(GetStringOption("-windowtitle", ""));
    if (!userTitle.isEmpty()) title += " - " + userTitle;
    title += " " + networkStyle->getTitleAddText();
    QApplication::setWindowIcon(networkStyle->getTrayAndWindowIcon());
    setWindowIcon(networkStyle->getTrayAndWindowIcon());
    setWindowTitle(title);

    // Created without a parent, so with a wallet it is a window of its own and the destructor must
    // delete it. Without a wallet it becomes the central widget. It has to exist before
    // buildActions, which connects to it.
    rpcConsole = new RPCConsole(platformStyle, nullptr);
    helpMessageDialog = new HelpMessageDialog(this, HelpMessageDialog::cmdline);

    if (enableWallet) {
        walletFrame = new WalletFrame(platformStyle, this);
        walletFrame->setObjectName("walletFrame");
    } else {
        setCentralWidget(rpcConsole);
        // Without the tab bar's layout the title bar floats at the top: keep the console below it.
        setContentsMargins(0, TitleBar::BAR_HEIGHT, 0, 0);
    }

    setAcceptDrops(true);

    // The order matters: the actions come first because menus and tabs hold them, and the title
    // bar precedes the menus placed on it and the layout that contains it. The status bar must be
    // built before its icons are connected below.
    buildActions();
    buildTitleBar();
    buildMenus();
    buildTabBar();
    buildTrayIcon(networkStyle);
    buildStatusBar();

    // The window filters its own events too. That lets eventFilter swallow status tips before the
    // main window's own handling writes them to the status bar.
    installEventFilter(this);
    // Wallet commands stay off until addWalletView has a wallet for them to act on.
    enableWalletActions(false);
    // From here on core code on other threads may post messages to this window; the destructor
    // ends that.
    subscribeToCoreSignals();

    connect(labelConnectionsIcon, &GUIUtil::ClickableLabel::clicked, this, &PelorinGUI::showPeers);

    // Laid over the central widget, so it has to come after that widget is set, either above for
    // the console or in buildTabBar.
    modalOverlay = new ModalOverlay(centralWidget());
    if (walletFrame) {
        connect(walletFrame, &WalletFrame::requestedSyncWarningInfo, this, &PelorinGUI::showModalOverlay);
        connect(walletFrame, &WalletFrame::pageTitleChanged, this, &PelorinGUI::setPageTitle);
        connect(labelBlocksIcon, &GUIUtil::ClickableLabel::clicked, this, &PelorinGUI::showModalOverlay);
        connect(progressBar, &GUIUtil::ClickableProgressBar::clicked, this, &PelorinGUI::showModalOverlay);
    }

    setMouseTracking(true);

    bool maximize = QSettings().value(WINDOW_MAXIMIZED_KEY, false).toBool();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The full screen size is compared, not the area left beside a task bar.
        const QRect full = screen->geometry();
        if (full.width() <= SMALL_SCREEN_MAX_WIDTH || full.height() <= SMALL_SCREEN_MAX_HEIGHT) maximize = true;
    }
    // Goes through the title bar, which keeps the maximised state and the geometry to return to.
    // The destructor asks it for both.
    if (maximize) m_titleBar->onMaxButtonClicked();
    // Remembers where the window was asked to stand. moveEvent keeps this up to date until the
    // first expose, when eventFilter checks it against the real place and clears it.
    placedBeforeShow = pos();
}

// Tears down in order: event filters, then core notices, then the stored geometry while the title
// bar can still be asked, and last the objects deleted by hand.
PelorinGUI::~PelorinGUI()
{
    // The members go before the menus they own: no event may reach the filter once they start to.
    removeEventFilter(this);
    // The tab column exists only with a wallet, and the native window handle only once the toolkit
    // has created one, so both are tested.
    if (tabBar) tabBar->removeEventFilter(this);
    if (QWindow* handle = windowHandle()) handle->removeEventFilter(this);
    if (centredWarningsBox) {
        centredWarningsBox->removeEventFilter(this);
        if (QWindow* box = centredWarningsBox->windowHandle()) box->removeEventFilter(this);
    }
    unsubscribeFromCoreSignals();
    // A maximised window keeps the geometry it goes back to, and comes back maximised.
    const bool maximized = m_titleBar->windowMaximized();
    QSettings().setValue(WINDOW_MAXIMIZED_KEY, maximized);
    if (maximized) {
        // The window's present position and size are the maximised ones, so the values the title
        // bar kept are stored in their place.
        QPoint position;
        QSize restoreSize;
        m_titleBar->loadRestoreGeometry(position, restoreSize);
        QSettings settings;
        settings.setValue("nWindowPos", position);
        settings.setValue("nWindowSize", restoreSize);
    } else {
        GUIUtil::storeWindowGeometry("nWindow", this);
    }
    // Taken down explicitly, as some desktops go on showing an icon after its object is gone.
    if (trayIconObj) trayIconObj->hide();
    delete progressDialog;
    // Also when it is the central widget: a child deleted first leaves its parent's list.
    delete rpcConsole;
    // Cleared because detectShutdown tests this pointer before it hides the console.
    rpcConsole = nullptr;
}

QIcon PelorinGUI::themedIcon(const QString& name) const
{
    return QIcon(GUIUtil::themedResource("icons", name));
}

QAction* PelorinGUI::tabAction(const QString& icon, const QString& text, const QString& tip, int digit)
{
    // The icon is reduced to one 15 by 15 picture, so the button shows that picture in its
    // different states rather than choosing among the theme's sizes.
    QAction* action = new QAction(QIcon(themedIcon(icon).pixmap(15, 15)), text, this);
    action->setStatusTip(tip);
    action->setToolTip(tip);
    action->setCheckable(true);
    // A positive digit gives the shortcut and the place in the exclusive group: 3 becomes Alt+3,
    // since the digit keys' codes follow one another. The sum is right for 1 to 9 only; with 0 or
    // less the action gets neither.
    if (digit > 0) {
        action->setShortcut(QKeySequence(Qt::ALT + Qt::Key_0 + digit));
        tabGroup->addAction(action);
    }
    return action;
}

// Creates the actions that the menus, the tab column and the tray menu share, then connects them.
// It needs rpcConsole and, in wallet mode, walletFrame to exist, since many connections end there.
void PelorinGUI::buildActions()
{
    tabGroup = new QActionGroup(this);
    // Exclusive, so marking one tab clears the others; checkTab relies on this and unmarks nothing
    // itself.
    tabGroup->setExclusive(true);

    overviewAction = tabAction("overview", tr("  &Overview"), tr("Show general overview of wallet"), 1);
    sendCoinsAction = tabAction("send", tr("  &Send"), tr("Send coins to a Vesk address"), 2);
    // A twin for the tray menu. It is neither checkable nor in the tab group, so the tray shows a
    // plain command; checkTab moves the mark to the real tab when the twin is used.
    sendCoinsMenuAction = new QAction(sendCoinsAction->icon(), sendCoinsAction->text(), this);
    sendCoinsMenuAction->setStatusTip(sendCoinsAction->statusTip());
    sendCoinsMenuAction->setToolTip(sendCoinsMenuAction->statusTip());
    receiveCoinsAction = tabAction("receiving_addresses", tr("  &Receive"),
                                   tr("Request payments (generates QR codes and vesk: URIs)"), 3);
    receiveCoinsMenuAction = new QAction(receiveCoinsAction->icon(), receiveCoinsAction->text(), this);
    receiveCoinsMenuAction->setStatusTip(receiveCoinsAction->statusTip());
    receiveCoinsMenuAction->setToolTip(receiveCoinsMenuAction->statusTip());
    historyAction = tabAction("history", tr("  &Transactions"), tr("Browse transaction history"), 4);
    lockedHistoryAction =
        tabAction("locked_history", tr("  &Locked"), tr("Browse locked transaction history"), 5);
    applicationsAction = tabAction("application", tr("  A&pplications"), tr("Browse applications regist"), 6);
    assetsAction = tabAction("assets", tr("  &Assets"), tr("Browse Assets distribution"), 7);
    candyAction = tabAction("candy", tr("  &Candy"), tr("Browse Candy"), 8);
    // Without the setting the action stays null for the window's life, and the code that uses it
    // has to test for that.
    if (MasternodesTabShown()) {
        masternodeAction = tabAction("masternodes", tr("  &Masternodes"), tr("Browse masternodes"), 9);
    }

    const struct {
        QAction* tab;
        void (PelorinGUI::*page)();
    } tabs[] = {{overviewAction, &PelorinGUI::gotoOverviewPage},
                {historyAction, &PelorinGUI::gotoHistoryPage},
                {lockedHistoryAction, &PelorinGUI::gotoLockedHistoryPage},
                {applicationsAction, &PelorinGUI::gotoApplicationPage},
                {assetsAction, &PelorinGUI::gotoAssetsPage},
                {candyAction, &PelorinGUI::gotoCandyPage},
                {masternodeAction, &PelorinGUI::gotoMasternodePage},
                {receiveCoinsAction, &PelorinGUI::gotoReceiveCoinsPage},
                {receiveCoinsMenuAction, &PelorinGUI::gotoReceiveCoinsPage}};
    // Slots run in the order they were connected, so the window is brought back first and the page
    // is changed second.
    for (const auto& t : tabs) {
        if (!t.tab) continue;
        // The lambda drops the signal's bool. Connected directly, a tab's checked state would
        // arrive as fToggleHidden, and a click on a tab could hide the window.
        connect(t.tab, &QAction::triggered, this, [this] { showNormalIfMinimized(); });
        connect(t.tab, &QAction::triggered, this, t.page);
    }
    // Kept out of the table because gotoSendCoinsPage takes an address, which does not fit the
    // table's pointer type; the lambda calls it without one.
    for (QAction* send : {sendCoinsAction, sendCoinsMenuAction}) {
        connect(send, &QAction::triggered, this, [this] { showNormalIfMinimized(); });
        connect(send, &QAction::triggered, this, [this] { gotoSendCoinsPage(); });
    }

    auto plain = [this](const QIcon& icon, const QString& text, const QString& tip) {
        QAction* action = new QAction(icon, text, this);
        if (!tip.isEmpty()) action->setStatusTip(tip);
        return action;
    };
    const QIcon infoIcon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);

    quitAction = plain(themedIcon("quit"), tr("E&xit"), tr("Quit application"));
    quitAction->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Q));
    quitAction->setMenuRole(QAction::QuitRole);
    // Installed on the application, so it sees key presses meant for any widget of the program,
    // boxes included.
    qApp->installEventFilter(new QuitKeyFilter(quitAction, this));
    aboutAction = plain(themedIcon("about"), tr("&About Vesk Core"), tr("Show information about Vesk Core"));
    aboutAction->setMenuRole(QAction::AboutRole);
    // Enabled in showEvent, like the options and console actions, so these dialogs cannot be
    // opened from a window that was not shown yet.
    aboutAction->setEnabled(false);
    aboutQtAction = plain(themedIcon("about_qt"), tr("About &Qt"), tr("Show information about Qt"));
    aboutQtAction->setMenuRole(QAction::AboutQtRole);
    optionsAction = plain(themedIcon("options"), tr("&Options..."), tr("Modify configuration options for Vesk Core"));
    optionsAction->setMenuRole(QAction::PreferencesRole);
    optionsAction->setEnabled(false);
    toggleHideAction = plain(themedIcon("about"), tr("&Show / Hide"), tr("Show or hide the main Window"));

    encryptWalletAction = plain(themedIcon("lock_closed"), tr("&Encrypt Wallet..."),
                                tr("Encrypt the private keys that belong to your wallet"));
    // The check mark stands for the state "encrypted" and is set by setEncryptionStatus, not left
    // to the click.
    encryptWalletAction->setCheckable(true);
    backupWalletAction = plain(themedIcon("filesave"), tr("&Backup Wallet..."), tr("Backup wallet to another location"));
    changePassphraseAction = plain(themedIcon("key"), tr("&Change Passphrase..."),
                                   tr("Change the passphrase used for wallet encryption"));
    unlockWalletAction = plain(QIcon(), tr("&Unlock Wallet..."), QString());
    unlockWalletAction->setToolTip(tr("Unlock wallet"));
    lockWalletAction = plain(QIcon(), tr("&Lock Wallet"), QString());
    signMessageAction = plain(themedIcon("edit"), tr("Sign &message..."),
                              tr("Sign messages with your Vesk addresses to prove you own them"));
    verifyMessageAction = plain(themedIcon("transaction_0"), tr("&Verify message..."),
                                tr("Verify messages to ensure they were signed with specified Vesk addresses"));

    openInfoAction = plain(infoIcon, tr("&Information"), tr("Show diagnostic information"));
    openRPCConsoleAction = plain(themedIcon("debugwindow"), tr("&Debug console"), tr("Open debugging console"));
    openGraphAction = plain(themedIcon("connect_4"), tr("&Network Monitor"), tr("Show network monitor"));
    openPeersAction = plain(themedIcon("connect_4"), tr("&Peers list"), tr("Show peers info"));
    openRepairAction = plain(themedIcon("options"), tr("Wallet &Repair"), tr("Show wallet repair options"));
    for (QAction* a : {openInfoAction, openRPCConsoleAction, openGraphAction, openPeersAction, openRepairAction}) {
        a->setEnabled(false);
    }
    openConfEditorAction =
        plain(themedIcon("edit"), tr("Open Wallet &Configuration File"), tr("Open configuration file"));
    openMNConfEditorAction = plain(themedIcon("edit"), tr("Open &Masternode Configuration File"),
                                   tr("Open Masternode configuration file"));
    showBackupsAction = plain(themedIcon("browse"), tr("Show Automatic &Backups"),
                              tr("Show automatically created wallet backups"));
    usedSendingAddressesAction = plain(themedIcon("address-book"), tr("&Sending addresses..."),
                                       tr("Show the list of used sending addresses and labels"));
    usedReceivingAddressesAction = plain(themedIcon("address-book"), tr("&Receiving addresses..."),
                                         tr("Show the list of used receiving addresses and labels"));
    openAction = plain(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon), tr("Open &URI..."),
                       tr("Open a vesk: URI or payment request"));
    showHelpMessageAction = plain(infoIcon, tr("&Command-line options"),
                                  tr("Show the Vesk Core help message to get a list with possible Vesk Core "
                                     "command-line options"));
    showHelpMessageAction->setMenuRole(QAction::NoRole);
    showQuelmixHelpAction = plain(infoIcon, tr("&Quelmix information"), tr("Show the Quelmix basic information"));
    showQuelmixHelpAction->setMenuRole(QAction::NoRole);

    connect(quitAction, &QAction::triggered, this, &PelorinGUI::quitApplication);
    // The console is a separate window, so it would otherwise stay on the screen while the program
    // shuts down.
    connect(quitAction, &QAction::triggered, rpcConsole, &QWidget::hide);
    connect(aboutAction, &QAction::triggered, this, &PelorinGUI::aboutClicked);
    connect(aboutQtAction, &QAction::triggered, qApp, &QApplication::aboutQt);
    connect(optionsAction, &QAction::triggered, this, &PelorinGUI::optionsClicked);
    connect(toggleHideAction, &QAction::triggered, this, &PelorinGUI::toggleHidden);
    connect(openInfoAction, &QAction::triggered, this, &PelorinGUI::showInfo);
    connect(openRPCConsoleAction, &QAction::triggered, this, &PelorinGUI::showConsole);
    connect(openGraphAction, &QAction::triggered, this, &PelorinGUI::showGraph);
    connect(openPeersAction, &QAction::triggered, this, &PelorinGUI::showPeers);
    connect(openRepairAction, &QAction::triggered, this, &PelorinGUI::showRepair);
    connect(openConfEditorAction, &QAction::triggered, this, &PelorinGUI::showConfEditor);
    connect(openMNConfEditorAction, &QAction::triggered, this, &PelorinGUI::showMNConfEditor);
    connect(showBackupsAction, &QAction::triggered, this, &PelorinGUI::showBackups);
    connect(showHelpMessageAction, &QAction::triggered, this, &PelorinGUI::showHelpMessageClicked);
    connect(showQuelmixHelpAction, &QAction::triggered, this, &PelorinGUI::showQuelmixHelpClicked);
    // The targets below live in the wallet frame. Without one the actions still exist, so code
    // that enables or disables them needs no test, but they are connected to nothing.
    if (walletFrame) {
        connect(encryptWalletAction, &QAction::triggered, walletFrame, &WalletFrame::encryptWallet);
        connect(changePassphraseAction, &QAction::triggered, walletFrame, &WalletFrame::changePassphrase);
        connect(unlockWalletAction, &QAction::triggered, walletFrame, &WalletFrame::unlockWallet);
        connect(backupWalletAction, &QAction::triggered, walletFrame, &WalletFrame::backupWallet);
        connect(lockWalletAction, &QAction::triggered, walletFrame, &WalletFrame::lockWallet);
        connect(usedSendingAddressesAction, &QAction::triggered, walletFrame, &WalletFrame::usedSendingAddresses);
        connect(usedReceivingAddressesAction, &QAction::triggered, walletFrame, &WalletFrame::usedReceivingAddresses);
        // The lambdas keep the signal's bool away from a parameter that expects an address.
        connect(signMessageAction, &QAction::triggered, this, [this] { gotoSignMessageTab(); });
        connect(verifyMessageAction, &QAction::triggered, this, [this] { gotoVerifyMessageTab(); });
        connect(openAction, &QAction::triggered, this, &PelorinGUI::openClicked);
    }

    connect(rpcConsole, &RPCConsole::handleRestart, this, &PelorinGUI::handleRestart);

    // Ctrl+Shift with a letter opens the console window on one tab. The shortcuts belong to this
    // window and call the slots directly, not through the menu actions.
    const struct {
        int key;
        void (PelorinGUI::*slot)();
    } consoleKeys[] = {{Qt::Key_I, &PelorinGUI::showInfo},
                       {Qt::Key_C, &PelorinGUI::showConsole},
                       {Qt::Key_G, &PelorinGUI::showGraph},
                       {Qt::Key_P, &PelorinGUI::showPeers},
                       {Qt::Key_R, &PelorinGUI::showRepair}};
    for (const auto& k : consoleKeys) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + k.key), this);
        connect(shortcut, &QShortcut::activated, this, k.slot);
    }
}

void PelorinGUI::buildTitleBar()
{
    m_titleBar = new TitleBar(this);
    m_titleBar->setTitleText(tr("Vesk Core") + "-" + tr("Wallet"));
    m_titleBar->setButtonSet(TitleBar::MinMaxAndClose);
    // Leaves one pixel free on each side for the window's edge: a window 950 wide gets a bar of
    // 948.
    m_titleBar->setBarWidth(width() - 2);
    m_titleBar->setBorderWidth(2);
    connect(m_titleBar, &TitleBar::sigMinButtonClicked, this, &PelorinGUI::onMinButtonClicked);
    connect(m_titleBar, &TitleBar::sigRestoreButtonClicked, this, &PelorinGUI::onRestoreButtonClicked);
    connect(m_titleBar, &TitleBar::sigMaxButtonClicked, this, &PelorinGUI::onMaxButtonClicked);
    connect(m_titleBar, &TitleBar::sigCloseButtonClicked, this, &PelorinGUI::onCloseButtonClicked);
}

void PelorinGUI::buildMenus()
{
    // The menus live on the title bar; the window's own bar stays empty.
    menuBar();
    auto newMenu = [] {
        auto* menu = new QMenu;
        menu->setStyleSheet(MENU_STYLE);
        return menu;
    };
    // Menus without a parent (a parent would make them part of its look): the window frees them.
    QMenu* file = newMenu();
    // Entries that need a wallet are left out altogether in node mode, not just greyed; there the
    // file menu holds the quit entry alone.
    if (walletFrame) {
        file->addAction(openAction);
        file->addAction(backupWalletAction);
        file->addAction(signMessageAction);
        file->addAction(verifyMessageAction);
        file->addSeparator();
        file->addAction(usedSendingAddressesAction);
        file->addAction(usedReceivingAddressesAction);
        file->addSeparator();
    }
    file->addAction(quitAction);

    QMenu* settings = newMenu();
    if (walletFrame) {
        settings->addAction(encryptWalletAction);
        settings->addAction(changePassphraseAction);
        settings->addAction(unlockWalletAction);
        settings->addAction(lockWalletAction);
        settings->addSeparator();
    }
    settings->addAction(optionsAction);

    // Stays null without a wallet, so both the ownership loop and the title bar calls below test
    // it.
    QMenu* tools = nullptr;
    if (walletFrame) {
        tools = newMenu();
        tools->addAction(openInfoAction);
        tools->addAction(openRPCConsoleAction);
        tools->addAction(openGraphAction);
        tools->addAction(openPeersAction);
        tools->addAction(openRepairAction);
        tools->addSeparator();
        tools->addAction(openConfEditorAction);
        tools->addAction(openMNConfEditorAction);
        tools->addAction(showBackupsAction);
    }

    QMenu* help = newMenu();
    help->addAction(showHelpMessageAction);
    help->addAction(showQuelmixHelpAction);
    help->addSeparator();
    help->addAction(aboutAction);
    help->addAction(aboutQtAction);

    // The menus have no parent that would delete them, so each one made here has to be entered in
    // ownedMenus.
    for (QMenu* menu : {file, settings, tools, help}) {
        if (menu) ownedMenus.emplace_back(menu);
    }
    m_titleBar->setFileMenu(file);
    m_titleBar->setSettingsMenu(settings);
    if (tools) m_titleBar->setToolsMenu(tools);
    m_titleBar->setHelpMenu(help);
}

// Builds the wallet layout: the title bar on top, the tab column at the left, and the page title
// above the wallet frame at the right. It then makes this the central widget, which the overlay
// created later in the constructor covers.
void PelorinGUI::buildTabBar()
{
    if (!walletFrame) return;

    tabBar = new QToolBar(tr("Tabs toolbar"));
    tabBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tabBar->setContextMenuPolicy(Qt::PreventContextMenu);
    tabBar->setObjectName("PelorinGUIToolBar");
    // The order here is the order on the screen. fitTabButtons later shrinks the first eight
    // buttons, so a change here also changes which ones those are.
    for (QAction* a : {overviewAction, sendCoinsAction, receiveCoinsAction, historyAction, lockedHistoryAction,
                       assetsAction, applicationsAction, candyAction, masternodeAction}) {
        if (a) tabBar->addAction(a);
    }
    tabBar->setMovable(false);
    checkTab(overviewAction);

    auto* bodyRow = new QHBoxLayout;
    bodyRow->addWidget(tabBar);

    auto* spacer = new QWidget;
    // Its picture's height would otherwise count as its need, pushing the last tabs behind the overflow arrow.
    spacer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    spacer->setMouseTracking(true);
    spacer->setStyleSheet("QWidget{ background-color: #3c6b9d; background-image: url(':/images/light/vrkblue_list');"
                          "background-repeat:no-repeat;background-position:center;}");
    tabBar->addWidget(spacer);
    tabBar->setOrientation(Qt::Vertical);
    tabBar->setMovable(false);
    addToolBar(Qt::LeftToolBarArea, tabBar);

    // Taken after the spacer was added and before the blank block at the top, so the counter below
    // starts at the overview button.
    const QList<QAction*> actions = tabBar->actions();
    // One width serves the whole column: the largest of each widget's present width less 30 and
    // its size hint. A widget 100 wide with a hint of 84 asks for max(70, 84), which is 84.
    int w = -30;
    for (QAction* a : actions) {
        // Never narrower than a button's own text: the widths before the first show depend on the platform.
        if (QWidget* widget = tabBar->widgetForAction(a)) {
            w = std::max({w, widget->width() - 30, widget->sizeHint().width()});
        }
    }
    tabBar->setFixedWidth(w);
    int h = 15;
    // The first eight widgets get the fixed height and are noted for fitTabButtons. With the
    // masternode tab shown the eight are followed by its button and then the spacer, and both keep
    // their own height.
    int counter = 0;
    for (QAction* a : actions) {
        QWidget* widget = tabBar->widgetForAction(a);
        if (!widget) continue;
        widget->setMouseTracking(true);
        // Read from the third button before its height is fixed below. This natural height is used
        // for the page title and for the blank block beside it.
        if (counter == 2) h = widget->height();
        if (counter < 8) {
            widget->setFixedHeight(TAB_BUTTON_HEIGHT);
            tallTabButtons << widget;
        }
        widget->setFixedWidth(w);
        ++counter;
    }

    pageTitle = new QLabel(tr("Overview"));
    pageTitle->setObjectName("pageTitle");
    pageTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pageTitle->setStyleSheet("QLabel{color:#818181;background-color:#eef1f8;padding-left:15px;min-width:160px;"
                             "margin-right:5px;padding-right:5px;padding-top:10px;font-size:20px;"
                             "font-weight: bold;}");
    pageTitle->setFixedHeight(h);
    pageTitle->setMouseTracking(true);

    // An empty cell above the first tab, as high as the page title, so that the tabs begin level
    // with the page rather than with its heading.
    auto* topBlock = new QLabel;
    topBlock->setFixedSize(w, h);
    topBlock->setMouseTracking(true);
    tabBar->insertWidget(overviewAction, topBlock);

    tabBar->setStyleSheet(
        "QToolBar{margin-left:0px;margin-right:0px;margin-bottom:0px;}QToolButton{ background-color: #3c6b9d; "
        "color: rgb(255, 255, 255); border: none;font-weight:normal;}QToolButton:hover{ background-color: "
        "#16508d;border: none; } QToolButton:checked{ background-color: #16508d; }QWidget{ background-color: "
        "#3c6b9d;font-size:13px;}");
    tabBar->setMouseTracking(true);
    // The column's resizes have to reach eventFilter, which answers them with fitTabButtons.
    tabBar->installEventFilter(this);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(m_titleBar);
    m_titleBar->setMouseTracking(true);

    auto* rightColumn = new QVBoxLayout;
    rightColumn->addWidget(pageTitle);
    rightColumn->addWidget(walletFrame);
    walletFrame->setMouseTracking(true);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    bodyRow->addLayout(rightColumn);
    bodyRow->setSpacing(0);
    bodyRow->setContentsMargins(0, 0, 0, 0);

    // The rows built so far have no parent widget; adding them to this widget's layout hands their
    // contents to it, and so to the window.
    auto* mainWidget = new QWidget;
    mainWidget->setObjectName("MainWidget");
    auto* mainLayout = new QVBoxLayout(mainWidget);
    mainLayout->setContentsMargins(1, 1, 1, 0);
    mainLayout->setSpacing(0);
    mainLayout->addLayout(titleRow);
    mainLayout->addLayout(bodyRow);
    mainWidget->setMouseTracking(true);
    setCentralWidget(mainWidget);
}

void PelorinGUI::buildTrayIcon(const NetworkStyle* networkStyle)
{
    trayIconObj = new QSystemTrayIcon(this);
    trayIconObj->setToolTip(tr("Vesk Core client") + " " + networkStyle->getTitleAddText());
    trayIconObj->setIcon(networkStyle->getTrayAndWindowIcon());
    // Starts hidden; attachClientModel shows it once the options say whether the user wants it.
    trayIconObj->hide();
    notificator = new Notificator(QApplication::applicationName(), trayIconObj, this);
}

void PelorinGUI::replaceNotificator(Notificator* replacement)
{
    // The old object is deleted at once, so no pointer to it may be kept elsewhere. The new one
    // must be usable straight away, since message and answerMessage call it without a test.
    delete notificator;
    notificator = replacement;
}

bool PelorinGUI::canHideToTray() const
{
    // Both are needed: an icon set visible is no way back when the desktop has no tray to put it
    // in.
    return trayIconObj && trayIconObj->isVisible() && notificator && notificator->trayAvailable();
}

bool PelorinGUI::closesToTray() const
{
    // Three things must hold: the models are attached, the user chose to minimise on close, and
    // the tray can bring the window back. Otherwise closing means quitting.
    return clientModel && clientModel->getOptionsModel() && clientModel->getOptionsModel()->minimizesOnClose() &&
           canHideToTray();
}

void PelorinGUI::hideToTray()
{
    // A return still under way is over once the window is hidden again; left set, the flag would
    // make changeEvent undo a later minimise.
    returningFromTray = false;
    hide();
    // Created at the first hide and reused afterwards. The timer stops itself once the window is
    // no longer hidden, and if the tray has gone it brings the window back first-hand, since no
    // icon is left to click.
    if (!trayWatch) {
        trayWatch = new QTimer(this);
        trayWatch->setInterval(TRAY_WATCH_MS);
        connect(trayWatch, &QTimer::timeout, this, [this] {
            if (!isHidden()) {
                trayWatch->stop();
            } else if (!canHideToTray()) {
                trayWatch->stop();
                showNormalIfMinimized();
            }
        });
    }
    trayWatch->start();
}

void PelorinGUI::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);

    frameBlocks = new QFrame;
    frameBlocks->setContentsMargins(0, 0, 0, 0);
    // A fixed width keeps the icon frame at its contents' size, leaving the rest of the bar to the
    // progress display and the notice.
    frameBlocks->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    frameBlocks->setMouseTracking(true);
    auto* frameLayout = new QHBoxLayout(frameBlocks);
    frameLayout->setContentsMargins(3, 0, 3, 0);
    frameLayout->setSpacing(3);

    unitDisplayControl = new UnitDisplayStatusBarControl(platformStyle);
    labelEncryptionIcon = new QLabel;
    labelWalletHDStatusIcon = new QLabel;
    labelConnectionsIcon = new GUIUtil::ClickableLabel;
    labelBlocksIcon = new GUIUtil::ClickableLabel;
    noticeLabel = new GUIUtil::NoticeLabel;
    labelEncryptionIcon->setObjectName("labelEncryptionIcon");
    labelWalletHDStatusIcon->setObjectName("labelWalletHDStatusIcon");
    labelConnectionsIcon->setObjectName("labelConnectionsIcon");
    labelBlocksIcon->setObjectName("labelBlocksIcon");
    noticeLabel->setObjectName("noticeLabel");
    // Puts the unit hint in place as the state without warnings. It has to follow the label's
    // creation.
    showWarnings(QString());
    if (enableWallet) {
        frameLayout->addStretch();
        frameLayout->addWidget(noticeLabel);
        frameLayout->addStretch();
        frameLayout->addWidget(unitDisplayControl);
        frameLayout->addStretch();
        frameLayout->addWidget(labelEncryptionIcon);
        frameLayout->addWidget(labelWalletHDStatusIcon);
    } else {
        // Not in the frame, but the window still owns it.
        unitDisplayControl->setParent(frameBlocks);
        unitDisplayControl->hide();
        labelEncryptionIcon->setParent(frameBlocks);
        labelEncryptionIcon->hide();
        labelWalletHDStatusIcon->setParent(frameBlocks);
        labelWalletHDStatusIcon->hide();
    }
    frameLayout->addStretch();
    frameLayout->addWidget(labelConnectionsIcon);
    frameLayout->addStretch();
    frameLayout->addWidget(labelBlocksIcon);
    frameLayout->addStretch();

    progressBarLabel = new QLabel;
    progressBarLabel->setObjectName("progressBarLabel");
    progressBarLabel->setVisible(true);
    progressBar = new GUIUtil::ClickableProgressBar;
    progressBar->setObjectName("syncProgressBar");
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setVisible(true);
    QString barStyle = "QProgressBar{font-size: 12px; max-height: 20px;}";
    const QString styleName = QApplication::style()->metaObject()->className();
    // These two older widget styles get a fully drawn bar with a border and a gradient; others
    // keep their native look with just the font and height set.
    if (styleName == "QWindowsStyle" || styleName == "QWindowsXPStyle") {
        barStyle = "QProgressBar { background-color: #F8F8F8; font-size: 12px; border: 1px solid grey; "
                   "border-radius: 7px; padding: 1px; text-align: center; } QProgressBar::chunk { background: "
                   "QLinearGradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #00CCFF, stop: 1 #33CCFF); "
                   "border-radius: 7px; margin: 0px;}";
    }
    progressBar->setStyleSheet(barStyle);

    bar->addWidget(progressBarLabel);
    bar->addWidget(progressBar);
    // The room the bar has left, so a long warning is cut to it rather than widening the window.
    bar->addWidget(noticeLabel, 1);
    connect(noticeLabel, &GUIUtil::ClickableLabel::clicked, this, &PelorinGUI::showWholeWarnings);
    bar->addPermanentWidget(frameBlocks);
    bar->setMouseTracking(true);
    bar->setContentsMargins(1, 1, 3, 1);
    bar->setStyleSheet("QStatusBar{border-left: 1px solid #000000;border-right: 1px solid #000000;"
                       "border-bottom: 1px solid #000000;}");
}

void PelorinGUI::showWarnings(const QString& warnings)
{
    // Without warnings the label falls back to a hint about the unit control, empty in node mode,
    // and an open box of old warnings is closed.
    if (warnings.isEmpty()) {
        shownWarnings.clear();
        const QString unitHint = enableWallet ? tr("Click the unit to change how amounts are shown") : QString();
        noticeLabel->setNotice(unitHint, unitHint, QString(), QString());
        noticeLabel->setStyleSheet(QString());
        if (wholeWarningsBox) wholeWarningsBox->close();
        return;
    }
    // What a warning asks first is in its first sentence; the rest waits one click away.
    const QStringList each = warnings.split("\n\n", Qt::SkipEmptyParts);
    // Blank lines separate the warnings. Three of them give "(2 more warnings: click to read them
    // all)", two give the singular text, and one gives an offer to read it whole.
    const int count = each.size();
    const QString hint = count > 2 ? tr("(%1 more warnings: click to read them all)").arg(count - 1)
                         : count > 1 ? tr("(1 more warning: click to read them all)")
                                     : tr("(click to read it all)");
    // Kept whole, because the label shows a shortened text and showWholeWarnings needs everything.
    shownWarnings = warnings;
    // The tip has each warning's first sentence: all of them may be more than a screen holds.
    QStringList firsts;
    for (const QString& warning : each) firsts << FirstSentence(warning);
    noticeLabel->setNotice(warnings, firsts.first(), hint, firsts.join("\n") + "\n" + hint);
    noticeLabel->setStyleSheet("QLabel{color:#B00000;}");
    // A box the user already has open follows the change in place.
    if (wholeWarningsBox) wholeWarningsBox->findChild<QPlainTextEdit*>()->setPlainText(warnings);
}

void PelorinGUI::showWholeWarnings()
{
    const QString warnings = shownWarnings;
    // The label is also clickable while it shows the unit hint; there is nothing to open then.
    if (warnings.isEmpty()) return;
    // The box deletes itself when closed, so it is built anew after that. While it is open a
    // further click refreshes its text and brings it forward.
    if (!wholeWarningsBox) {
        auto* box = new QDialog(this);
        box->setObjectName("statusWarningsBox");
        box->setWindowTitle(tr("Vesk Core") + " - " + tr("Warning"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(box);
        auto* text = new QPlainTextEdit(box);
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        layout->addWidget(text);
        auto* buttons = new QDialogButtonBox(box);
        buttons->addButton(tr("Ok"), QDialogButtonBox::AcceptRole)->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
        layout->addWidget(buttons);
        // Half the screen at most: the box reads whole on a small one and scrolls what is more.
        const QRect screen = (windowHandle() && windowHandle()->screen() ? windowHandle()->screen()
                                                                          : QGuiApplication::primaryScreen())
                                 ->availableGeometry();
        // At most three quarters of the free width and two thirds of the free height: 800 by 600
        // gives 600 by 400, while larger screens stop at 640 by 420.
        box->resize(std::min(640, screen.width() * 3 / 4), std::min(420, screen.height() * 2 / 3));
        wholeWarningsBox = box;
    }
    wholeWarningsBox->findChild<QPlainTextEdit*>()->setPlainText(warnings);
    wholeWarningsBox->show();
    wholeWarningsBox->raise();
    wholeWarningsBox->activateWindow();
}

// Mostly the same action objects as in the window's menus, so enabling or disabling one shows in
// both places. Sending and receiving use their uncheckable twins.
void PelorinGUI::fillTrayMenu(QMenu* menu)
{
    menu->addAction(toggleHideAction);
    menu->addSeparator();
    menu->addAction(sendCoinsMenuAction);
    menu->addAction(receiveCoinsMenuAction);
    menu->addSeparator();
    menu->addAction(signMessageAction);
    menu->addAction(verifyMessageAction);
    menu->addSeparator();
    menu->addAction(optionsAction);
    menu->addAction(openInfoAction);
    menu->addAction(openRPCConsoleAction);
    menu->addAction(openGraphAction);
    menu->addAction(openPeersAction);
    menu->addAction(openRepairAction);
    menu->addSeparator();
    menu->addAction(openConfEditorAction);
    menu->addAction(openMNConfEditorAction);
    menu->addAction(showBackupsAction);
    menu->addSeparator();
    menu->addAction(quitAction);
}

void PelorinGUI::enableWalletActions(bool enabled)
{
    // Unlocking and locking are not in the list, as setEncryptionStatus governs them through their
    // visibility.
    for (QAction* a : {overviewAction, sendCoinsAction, sendCoinsMenuAction, receiveCoinsAction,
                       receiveCoinsMenuAction, historyAction, lockedHistoryAction, assetsAction, applicationsAction,
                       candyAction, encryptWalletAction, backupWalletAction, changePassphraseAction,
                       signMessageAction, verifyMessageAction, usedSendingAddressesAction,
                       usedReceivingAddressesAction, openAction}) {
        a->setEnabled(enabled);
    }
    // Tested apart from the list because the action may be null, and because a tab switched off in
    // the settings while running must not be enabled again.
    if (masternodeAction && MasternodesTabShown()) masternodeAction->setEnabled(enabled);
}

// ---------------------------------------------------------------------------------------------
// Models and wallet views

void PelorinGUI::attachClientModel(ClientModel* model)
{
    // Set before anything else, since the methods called below read the member. With null, the
    // commands that test it, such as bringing the window back or opening the options, do nothing
    // from then on.
    clientModel = model;
    if (model) {
        if (trayIconObj) {
            trayIconMenu = new QMenu(this);
            trayIconObj->setContextMenu(trayIconMenu);
            fillTrayMenu(trayIconMenu);
            // The unique connection keeps one click from being handled twice if a model is
            // attached again.
            connect(trayIconObj, &QSystemTrayIcon::activated, this, &PelorinGUI::trayIconActivated,
                    Qt::UniqueConnection);
        }
        // Signals report changes only, so each display is filled once from the model's present
        // values.
        updateNetworkState();
        connect(model, &ClientModel::numConnectionsChanged, this, &PelorinGUI::setNumConnections);
        connect(model, &ClientModel::networkActiveChanged, this, &PelorinGUI::setNetworkActive);

        // The overlay learns the best known header before it gets the tip, so that it has
        // something to measure the first tip against.
        modalOverlay->setKnownBestHeight(model->headerTipHeight(),
                                         QDateTime::fromSecsSinceEpoch(model->headerTipTime()));
        setNumBlocks(model->chainHeight(), model->lastBlockDate(), model->verificationProgress(nullptr), false);
        connect(model, &ClientModel::numBlocksChanged, this, &PelorinGUI::setNumBlocks);
        connect(model, &ClientModel::additionalDataSyncProgressChanged, this,
                &PelorinGUI::setAdditionalDataSyncProgress);
        // The lambda adapts a signal of three arguments to message, whose fourth, the address for
        // an answer, stays null: nobody waits for a reply here.
        connect(model, &ClientModel::message, this,
                [this](const QString& title, const QString& text, unsigned int style) { message(title, text, style); });
        connect(model, &ClientModel::showProgress, this, &PelorinGUI::showProgress);
        // A warning such as an unusable backups folder has no box: the status bar is its one place.
        connect(model, &ClientModel::alertsChanged, this, &PelorinGUI::showWarnings);
        showWarnings(model->statusBarWarnings());

        rpcConsole->attachClientModel(model);
        if (walletFrame) walletFrame->setClientModel(model);
        OptionsModel* options = model->getOptionsModel();
        unitDisplayControl->attachOptionsModel(options);
        if (options) {
            connect(options, &OptionsModel::hideTrayIconChanged, this, &PelorinGUI::setTrayIconVisible);
            if (trayIconObj) trayIconObj->setVisible(!options->trayIconHidden());
        }
    } else {
        // Detaching leaves the window standing but idle: the tray menu is emptied, and the console
        // and the wallet frame let go of the model.
        toggleHideAction->setEnabled(false);
        if (trayIconMenu) trayIconMenu->clear();
        rpcConsole->attachClientModel(nullptr);
        if (walletFrame) walletFrame->setClientModel(nullptr);
    }
}

bool PelorinGUI::addWalletView(const QString& name, WalletModel* walletModel)
{
    if (!walletFrame) return false;
    // Enabled before the view is added, and not taken back if the frame refuses it; the caller
    // learns of that through the result.
    enableWalletActions(true);
    return walletFrame->addWalletView(name, walletModel);
}

bool PelorinGUI::showWalletView(const QString& name)
{
    return walletFrame && walletFrame->showWalletView(name);
}

void PelorinGUI::removeAllWalletViews()
{
    if (!walletFrame) return;
    // Switched off before the views go, so no wallet command can be started against a view being
    // removed.
    enableWalletActions(false);
    walletFrame->removeAllWalletViews();
}

void PelorinGUI::reloadWalletData(const QString& name)
{
    if (walletFrame) walletFrame->reloadWalletData(name);
}

void PelorinGUI::detachUpdater(const QString& name)
{
    if (walletFrame) walletFrame->detachUpdater(name);
}

void PelorinGUI::setPageTitle(const QString& text)
{
    if (pageTitle) pageTitle->setText(text);
}

// ---------------------------------------------------------------------------------------------
// Window events

void PelorinGUI::closeEvent(QCloseEvent* event)
{
    // Without a tray a closed window could not be had back: the close quits, whatever is stored.
    const bool toTray = closesToTray();
    // Before the options model is attached a close just closes the window. Afterwards it also ends
    // the program, unless the tray takes the window.
    if (clientModel && clientModel->getOptionsModel() && !toTray) {
        rpcConsole->close();
        quitApplication();
    }
    QMainWindow::closeEvent(event);
    // Hidden through hideToTray and only after the base class accepted the close, so that the tray
    // watch starts as well.
    if (toTray && event->isAccepted()) hideToTray();
}

void PelorinGUI::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    // A start with -min keeps its warnings for when the window is opened.
    if (everShown && !isMinimized() && !heldWarnings.isEmpty()) QTimer::singleShot(0, this, &PelorinGUI::showHeldWarnings);
    if (!clientModel || !clientModel->getOptionsModel() || !clientModel->getOptionsModel()->minimizesToTray()) return;
    // Without a tray the task bar is the only way back: the minimise stays a plain one.
    if (!canHideToTray()) return;
    auto* stateEvent = static_cast<QWindowStateChangeEvent*>(event);
    // Only the step from not minimised to minimised counts. Other state changes, and a repeated
    // report of the same state, end here.
    if ((stateEvent->oldState() & Qt::WindowMinimized) || !isMinimized()) return;
    if (returningFromTray && event->spontaneous()) {
        // The window system maps the returning window minimised first: it is asked whole again.
        // (The program's own minimise comes as it is asked for, not from the window system.)
        QTimer::singleShot(0, this, [this] {
            if (returningFromTray && isVisible() && isMinimized()) showNormal();
        });
        return;
    }
    // A minimise that ended, or a return from the tray, before the hide runs leaves the window be.
    QTimer::singleShot(0, this, [this, returns = trayReturns] {
        // The count was copied when the window was minimised. If it was 4 then and a return has
        // made it 5, the values differ and this late call leaves the window on the screen.
        if (returns == trayReturns && isVisible() && isMinimized()) hideToTray();
    });
    // The event is left unaccepted while the actual hide waits for the event loop, after this
    // state change has been dealt with.
    event->ignore();
}

void PelorinGUI::showEvent(QShowEvent* event)
{
    for (QAction* a : {openInfoAction, openRPCConsoleAction, openGraphAction, openPeersAction, openRepairAction,
                       aboutAction, optionsAction}) {
        // First enabled here, which also covers every later show; enabling again changes nothing.
        a->setEnabled(true);
    }
    QMainWindow::showEvent(event);
    // Stays true for the window's life, even while it is hidden: message uses it to tell a
    // start-up warning from one that can be shown at once.
    everShown = true;
    // The window system tells when it has put the window on the screen: the held warnings wait
    // for that, however late it comes. (Installed again, a filter still runs once.)
    if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
    // From the event loop: the window is only put on the screen after this event. A window
    // hidden again before that comes back here when it is shown.
    if (!heldWarnings.isEmpty()) QTimer::singleShot(0, this, &PelorinGUI::showHeldWarnings);
}

void PelorinGUI::moveEvent(QMoveEvent* event)
{
    // The program's own moves come unasked of the window system: until the window is on the
    // screen the latest of them is the place to ask for again.
    if (placedBeforeShow && !event->spontaneous()) placedBeforeShow = pos();
    QMainWindow::moveEvent(event);
}

void PelorinGUI::showHeldWarnings()
{
    // Called from several places and possibly more than once for the same warnings. An empty list,
    // or a window that is hidden or minimised, makes the call harmless, and the warnings stay held
    // for the next one.
    if (heldWarnings.isEmpty() || !isVisible() || isMinimized()) return;
    // Over the window once the window system has it on the screen, or the window manager stacks
    // the window, mapped after the box, above it. Its expose calls again.
    if (!windowHandle() || !windowHandle()->isExposed()) return;
    // One box for all: boxes of the same size open in the same place, one over the other.
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Vesk Core") + " - " + tr("Warning"),
                                heldWarnings.join("\n\n"), QMessageBox::Ok, this);
    box->setObjectName("startWarningsBox");
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal, so the window behind can be used while the warnings are still open.
    box->setWindowModality(Qt::NonModal);
    GUIUtil::captionStandardButtons(*box);
    box->show();
    // Out of the queue only now that their box stands.
    heldWarnings.clear();
    // While this is set, eventFilter keeps the box centred on the window; it is cleared as soon as
    // the user moves the box.
    centredWarningsBox = box;
    box->installEventFilter(this);
    if (QWindow* handle = box->windowHandle()) {
        handle->installEventFilter(this);
        // Where the box's show put it.
        centredWarningsBoxPlaces = {handle->framePosition()};
    }
    centreWarningsBox();
    box->raise();
    box->activateWindow();
}

void PelorinGUI::centreWarningsBox()
{
    QWindow* box = centredWarningsBox ? centredWarningsBox->windowHandle() : nullptr;
    if (!box || !windowHandle()) return;
    // The window system's frames, asked afresh: the widgets learn of a frame only later.
    QRect place = box->frameGeometry();
    // Centred on the whole frame of the window, then held inside the free area of its screen.
    place.moveCenter(windowHandle()->frameGeometry().center());
    // A box larger than what is left of the screen keeps its top left corner on it.
    if (const QScreen* screen = this->screen()) {
        // On a screen running from 0 to 1279 a box 400 wide may start at 880 at most. One 1400
        // wide gives a limit of -120, and the outer max brings it back to 0.
        const QRect room = screen->availableGeometry();
        place.moveLeft(std::max(room.left(), std::min(place.left(), room.right() - place.width() + 1)));
        place.moveTop(std::max(room.top(), std::min(place.top(), room.bottom() - place.height() + 1)));
    }
    // Remembered so that eventFilter can tell a move caused by a frame added later from one made
    // by the user.
    centredWarningsBoxFrame = box->frameMargins();
    // Nothing to do when the box already stands there. Moving it leads back here through the move
    // event, and this is where that circle ends.
    if (box->framePosition() == place.topLeft()) return;
    // Every place asked for is noted before the move, because the window system's answers can
    // arrive late and out of step. The last eight are enough to recognise them, and older ones
    // drop out.
    centredWarningsBoxPlaces.append(place.topLeft());
    if (centredWarningsBoxPlaces.size() > 8) centredWarningsBoxPlaces.removeFirst();
    box->setFramePosition(place.topLeft());
}

void PelorinGUI::keyPressEvent(QKeyEvent*)
{
    // Keys that reach the window itself do nothing; the base would hand them on to the parent.
}

void PelorinGUI::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags without links are not accepted, so they are never dropped here.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void PelorinGUI::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        // Several links dropped together are passed on one at a time, in the order given.
        for (const QUrl& url : event->mimeData()->urls()) Q_EMIT receivedURI(url.toString());
    }
    event->acceptProposedAction();
}

void PelorinGUI::fitTabButtons()
{
    // The tab column does not scroll: on a short window the tall buttons give up height, down to
    // their text's, so that the last tab stays inside the column rather than behind the overflow arrow.
    const QList<QAction*> actions = tabBar->actions();
    const int spacing = tabBar->style()->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, tabBar);
    const int margin = tabBar->style()->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, tabBar) +
                       tabBar->style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, tabBar);
    // The height left for buttons: the column's inside less both margins and the gaps, of which
    // there is one fewer than there are items.
    int room = tabBar->contentsRect().height() - 2 * margin - spacing * (actions.size() - 1);
    for (QAction* a : actions) {
        QWidget* widget = tabBar->widgetForAction(a);
        // The spacer below the tabs takes only what is left.
        if (widget && !tallTabButtons.contains(widget) && !(widget->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)) {
            room -= qBound(widget->minimumHeight(), widget->sizeHint().height(), widget->maximumHeight());
        }
    }
    // Guards the division below.
    if (tallTabButtons.isEmpty()) return;
    const int lowest = tabBar->fontMetrics().height() + 8;
    // With 400 pixels for eight buttons each gets 50. With 640 the share of 80 is capped at 60,
    // and with very little room the text height plus 8 wins, even if the column then overflows.
    const int height = std::max(lowest, std::min(TAB_BUTTON_HEIGHT, room / int(tallTabButtons.size())));
    for (QWidget* button : tallTabButtons) {
        // Untouched when the height is already right, since setting it lays the column out again
        // and this runs from the column's own resize.
        if (button->height() != height || button->minimumHeight() != height) button->setFixedHeight(height);
    }
}

bool PelorinGUI::eventFilter(QObject* object, QEvent* event)
{
    // The native window's expose event marks the moment the window is really on the screen, which
    // the widget's show event does not.
    if (event->type() == QEvent::Expose && object == windowHandle()) {
        if (!heldWarnings.isEmpty()) QTimer::singleShot(0, this, &PelorinGUI::showHeldWarnings);
        // On the screen whole: the return from the tray is over.
        if (windowHandle()->isExposed() && !isMinimized()) returningFromTray = false;
        // A window manager that places the new window before the toolkit has asked where it is
        // can leave the toolkit with the frame's first place and tell nothing more, since the
        // window stands where it was asked. Asked again, it answers with where the window is; the
        // held box, the Max button's way back and the kept place then take that.
        if (placedBeforeShow && windowHandle()->isExposed()) {
            const QPoint placed = *placedBeforeShow;
            // Cleared before the move, so the correction happens once and the move is not recorded
            // as a place to ask for again.
            placedBeforeShow.reset();
            if (pos() != placed) move(placed);
        }
    }
    if (QWindow* box = centredWarningsBox ? centredWarningsBox->windowHandle() : nullptr) {
        const QEvent::Type type = event->type();
        const QMargins frame = box->frameMargins();
        // A late answer of the window system to a request, shifted at most by the frame that came since.
        const int slack = std::max({frame.left(), frame.top(), frame.right(), frame.bottom()});
        const auto given = [&](const QPoint& at) {
            return std::any_of(centredWarningsBoxPlaces.begin(), centredWarningsBoxPlaces.end(), [&](const QPoint& place) {
                return std::max(std::abs(place.x() - at.x()), std::abs(place.y() - at.y())) <= slack;
            });
        };
        if (object == centredWarningsBox && type == QEvent::Move && frame == centredWarningsBoxFrame &&
            !given(box->framePosition())) {
            // Moved, and not by a frame that came since it was placed: the user put it elsewhere.
            centredWarningsBox->removeEventFilter(this);
            box->removeEventFilter(this);
            centredWarningsBox = nullptr;
        } else if ((object == centredWarningsBox && (type == QEvent::Move || type == QEvent::Resize)) ||
                   (object == windowHandle() && (type == QEvent::Move || type == QEvent::Resize)) ||
                   (object == box && type == QEvent::Expose)) {
            // The window still being placed, the box's size settling after its show, or its frame
            // only now known.
            centreWarningsBox();
        }
    }
    // The tall buttons are fitted again whenever the column's height may have changed.
    if (object == tabBar && event->type() == QEvent::Resize) fitTabButtons();
    // Action status tips would overwrite the sync display.
    if (event->type() == QEvent::StatusTip && (progressBarLabel->isVisible() || progressBar->isVisible())) {
        return true;
    }
    // Events handled above still go on to their target unless the status tip test stopped them.
    return QMainWindow::eventFilter(object, event);
}

void PelorinGUI::onMinButtonClicked()
{
    showMinimized();
}

void PelorinGUI::onMaxButtonClicked()
{
    // Has to come before the resize, or the maximised geometry would be kept as the one to return
    // to.
    m_titleBar->storeRestoreGeometry(pos(), size());
    // The window is sized to the free area by hand and does not enter the toolkit's maximised
    // state, so the title bar, not the window, must be asked whether it is maximised.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(area.size());
        move(area.topLeft());
    }
}

void PelorinGUI::onRestoreButtonClicked()
{
    QPoint position;
    QSize restoreSize;
    m_titleBar->loadRestoreGeometry(position, restoreSize);
    // Kept from another screen, or from before the screen changed: the window comes back whole.
    QRect restored(position, restoreSize.expandedTo(minimumSize()));
    const QRect area = GUIUtil::availableAreaAt(restored.center());
    // An empty area means no screen could be named for the place; the rectangle is then used as
    // stored.
    if (!area.isEmpty()) restored = GUIUtil::fitIntoArea(restored, area);
    resize(restored.size());
    move(restored.topLeft());
}

void PelorinGUI::onCloseButtonClicked()
{
    // Before the options model is attached the button does nothing, as there is no telling yet
    // whether it should hide or quit.
    if (!clientModel || !clientModel->getOptionsModel()) return;
    if (closesToTray()) {
        hideToTray();
    } else {
        quitApplication();
    }
}

// ---------------------------------------------------------------------------------------------
// Status bar

QString PelorinGUI::connectionIconName(int count)
{
    // Each name covers a range: none, 1 to 3, 4 to 6, 7 to 9, and 10 or more. A negative count is
    // treated as none.
    if (count <= 0) return "connect_0";
    if (count < 4) return "connect_1";
    if (count < 7) return "connect_2";
    if (count < 10) return "connect_3";
    return "connect_4";
}

void PelorinGUI::setNumConnections(int count)
{
    updateNetworkState();
    // A lone node's sync waits for its first peer: say so, or that the wait is over.
    if (!clientModel) return;
    // The count reaches the overlay before the display is redrawn below, so both speak of the same
    // peers.
    if (modalOverlay) modalOverlay->setPeerState(count, clientModel->peersAnnouncedHeight());
    if (lastTip) followSyncOverlay(lastTip->count, lastTip->blockDate);
    // No block need arrive when a peer comes or goes, so the last report is replayed through
    // whichever display belongs to the present sync stage.
    if (BlockchainStagePending()) {
        if (lastTip) showBlockSync(lastTip->count, lastTip->blockDate, lastTip->progress, false);
    } else if (lastAdditionalDataProgress) {
        setAdditionalDataSyncProgress(*lastAdditionalDataProgress);
    }
}

void PelorinGUI::setNetworkActive(bool)
{
    // The signal's value is not used: the state is read from the model, together with the
    // connection count that the icon also needs.
    updateNetworkState();
}

void PelorinGUI::toggleNetworkActive()
{
    if (clientModel) clientModel->setNetworkActive(!clientModel->isNetworkActive());
}

void PelorinGUI::updateNetworkState()
{
    if (!clientModel) return;
    const int count = clientModel->connectionCount(ClientModel::CONNECTIONS_ALL);
    // The icon follows the count, but switched-off networking overrides it, even if connections
    // are still being counted.
    QString icon = connectionIconName(count);
    if (clientModel->isNetworkActive()) {
        labelConnectionsIcon->setToolTip(tr("%n active connection(s) to Vesk network", "", count));
    } else {
        labelConnectionsIcon->setToolTip(tr("Network activity disabled"));
        icon = "network_disabled";
    }
    const QString path = GUIUtil::themedResource("icons", icon);
    // Without a platform style the picture is used untinted; the other status icons follow the
    // same pattern.
    labelConnectionsIcon->setPixmap(platformStyle ? platformStyle->tintedIcon(path).pixmap(STATUS_ICON_SIZE)
                                                  : QIcon(path).pixmap(STATUS_ICON_SIZE));
}

void PelorinGUI::showNextSpinnerFrame()
{
    // The frame number is padded to three digits, so frame 7 is read from spinner-007.
    const QString path = QString(":/movies/spinner-%1").arg(spinnerFrame, 3, 10, QChar('0'));
    labelBlocksIcon->setPixmap(platformStyle ? platformStyle->tintedIcon(path).pixmap(STATUS_ICON_SIZE)
                                             : QIcon(path).pixmap(STATUS_ICON_SIZE));
    spinnerFrame = (spinnerFrame + 1) % SPINNER_FRAMES;
}

// Receives both header and block progress. A header report moves the best known height; a block
// report moves the tip and is remembered for replay.
void PelorinGUI::setNumBlocks(int count, const QDateTime& blockDate, double nVerificationProgress, bool headers)
{
    if (modalOverlay) {
        if (headers) {
            modalOverlay->setKnownBestHeight(count, blockDate);
        } else {
            modalOverlay->tipUpdate(count, blockDate, nVerificationProgress);
        }
    }
    if (!clientModel) return;
    if (modalOverlay)
        modalOverlay->setPeerState(clientModel->connectionCount(ClientModel::CONNECTIONS_ALL),
                                   clientModel->peersAnnouncedHeight());
    // setNumConnections and setAdditionalDataSyncProgress draw this again when something other
    // than a block changes. Headers are left out, since replaying one as a tip would claim blocks
    // that are not there.
    if (!headers) lastTip = ShownTip{count, blockDate, nVerificationProgress};
    // False means the report was a header one with nothing further to draw, so the overlay is left
    // as it is.
    if (!showBlockSync(count, blockDate, nVerificationProgress, headers)) return;
    followSyncOverlay(count, blockDate);
}

void PelorinGUI::followSyncOverlay(int count, const QDateTime& blockDate)
{
    if (!walletFrame || !modalOverlay || !clientModel) return;
    // A recent tip, for instance one 20 minutes old (1200 seconds), dismisses the overlay and
    // tells it not to come up by itself again.
    if (blockDate.secsTo(QDateTime::currentDateTime()) < TIP_AGE_OVERLAY_SECS) {
        modalOverlay->showHide(true, true);
        modalOverlay->hideForever();
        return;
    }
    // An old tip alone is no sync: a chain may end long ago, and a node without peers fetches
    // nothing. Blocks are behind when headers or a peer's announced height lie above the tip.
    const bool behind = clientModel->headerTipHeight() > count || clientModel->peersAnnouncedHeight() > count;
    // With the tip at 1000 and headers at 1200 the overlay is shown. With headers and peers both
    // at 1000 it is hidden, however old the tip is.
    modalOverlay->showHide(!behind, false);
}

// Draws the chain stage in the status bar and returns whether it got past the header-only cases.
// It uses clientModel without a test, so callers must have checked it.
bool PelorinGUI::showBlockSync(int count, const QDateTime& blockDate, double nVerificationProgress, bool headers)
{
    statusBar()->clearMessage();
    switch (clientModel->blockSource()) {
    case ClientModel::BlockSource::Network:
        if (headers) {
            updateHeadersSyncProgressLabel();
            return false;
        }
        progressBarLabel->setText(tr("Synchronizing with network..."));
        // May replace the text just set with a header percentage; when the headers are nearly
        // current the general text stays.
        updateHeadersSyncProgressLabel();
        break;
    case ClientModel::BlockSource::Disk:
        progressBarLabel->setText(headers ? tr("Indexing blocks on disk...") : tr("Processing blocks on disk..."));
        break;
    case ClientModel::BlockSource::Reindex:
        progressBarLabel->setText(tr("Reindexing blocks on disk..."));
        break;
    case ClientModel::BlockSource::None:
        if (headers) return false;
        progressBarLabel->setText(tr("Connecting to peers..."));
        break;
    }

    QString tooltip = tr("Processed %n block(s) of transaction history.", "", count);
    const qint64 secs = blockDate.secsTo(QDateTime::currentDateTime());

    // Outside the chain stage only the label and the tooltips change here; the bar, the spinner
    // and the sync warnings belong to setAdditionalDataSyncProgress.
    if (BlockchainStagePending()) {
        const QString behind = GUIUtil::niceTimeOffsetText(secs);
        // It may have been hidden when an earlier sync ended.
        progressBarLabel->setVisible(true);
        // The sync's chain stage of a node with a current tip ends only with a peer: an age and
        // a share frozen at the last block would read as a catch-up under way.
        const bool waitsForPeers =
            clientModel->blockSource() == ClientModel::BlockSource::None && secs < TIP_AGE_OVERLAY_SECS;
        if (waitsForPeers) {
            progressBar->setVisible(false);
            const QString path = GUIUtil::themedResource("icons", "connect_0");
            labelBlocksIcon->setPixmap(platformStyle ? platformStyle->tintedIcon(path).pixmap(STATUS_ICON_SIZE)
                                                     : QIcon(path).pixmap(STATUS_ICON_SIZE));
            tooltip += "<br>" + tr("The last block is recent; the masternode data sync waits for a peer.");
            // The first tip or peer after the wait brings the spinner back.
            prevBlocks = -1;
        } else {
            setProgressBarFormat(tr("%1 behind").arg(behind));
            progressBar->setMaximum(PROGRESS_BAR_MAX);
            // Adding a half rounds to the nearest step instead of cutting off.
            progressBar->setValue(static_cast<int>(nVerificationProgress * PROGRESS_BAR_MAX + 0.5));
            progressBar->setVisible(true);
            tooltip = tr("Catching up...") + "<br>" + tooltip;
            // The spinner advances when the height changes, so a replay of the same tip does not
            // look like progress.
            if (count != prevBlocks) showNextSpinnerFrame();
            prevBlocks = count;
        }
        // The warnings follow the sync's stage, which the mixing and the masternode pages wait for.
        if (walletFrame) walletFrame->setSyncWarningVisible(true);
        tooltip += "<br>" + tr("Last received block was generated %1 ago.").arg(behind) + "<br>" +
                   tr("Transactions after this will not yet be visible.");
    }

    // Tooltips with markup are wrapped by the toolkit; this keeps each line whole.
    tooltip = "<nobr>" + tooltip + "</nobr>";
    labelBlocksIcon->setToolTip(tooltip);
    progressBarLabel->setToolTip(tooltip);
    progressBar->setToolTip(tooltip);
    return true;
}

std::optional<double> PelorinGUI::headersSyncPercent(int tipHeight, qint64 tipTime, qint64 now)
{
    const ConsensusParams& consensus = Params().GetConsensus();
    // The target spacing changes at the fork height, so the estimate uses the one in force at the
    // header tip.
    const int64_t spacing = tipHeight < g_nStartVPOSHeight ? consensus.nPowBlockSpacing : consensus.nVposBlockSpacing;
    // A spacing of zero or less would break the division below, so no estimate is given.
    if (spacing <= 0) return std::nullopt;
    // Estimates the missing headers from the tip's age. With a spacing of 150 seconds, a tip at
    // height 900 that is 15000 seconds old lacks 100, which gives 900 of 1000, or 90 percent. At
    // 3600 seconds it lacks 24, and nothing is shown.
    const qint64 left = (now - tipTime) / spacing;
    if (left <= HEADER_LAG_BLOCKS) return std::nullopt;
    return 100.0 / (tipHeight + left) * tipHeight;
}

void PelorinGUI::updateHeadersSyncProgressLabel()
{
    const std::optional<double> percent =
        headersSyncPercent(clientModel->headerTipHeight(), clientModel->headerTipTime(), GetTime());
    // Without an estimate the label keeps whatever the caller wrote.
    if (percent) progressBarLabel->setText(tr("Syncing Headers (%1%)...").arg(QString::number(*percent, 'f', 1)));
}

void PelorinGUI::setProgressBarFormat(const QString& format)
{
    progressBar->setFormat(format);
    // The bar's own size fits a share alone: a longer text would be cut at both ends. Its widest
    // share, so the bar does not grow as the share does.
    QString widest = format;
    // The text is measured at its longest, with "%p" replaced by 100, and four average characters
    // are added as a margin.
    widest.replace("%p", "100");
    // The style sheet's font applies only after polishing; measured earlier, the width could be
    // that of another font.
    progressBar->ensurePolished();
    const QFontMetrics metrics(progressBar->font());
    progressBar->setMinimumWidth(metrics.horizontalAdvance(widest) + 4 * metrics.averageCharWidth());
}

// Draws the stages after the chain's. Three cases follow: synced, no peers, and data coming in.
// All end by writing the same status and tooltip to the three widgets.
void PelorinGUI::setAdditionalDataSyncProgress(double nSyncProgress)
{
    if (!clientModel) return;
    if (BlockchainStagePending()) {
        // Also a sync sent back to the chain's stage (a reset) shows as such before the next block.
        if (lastTip) showBlockSync(lastTip->count, lastTip->blockDate, lastTip->progress, false);
        return;
    }
    // Kept so that setNumConnections can draw this display again when the first peer arrives or
    // the last one leaves.
    lastAdditionalDataProgress = nSyncProgress;
    statusBar()->clearMessage();
    // Past the chain's stage: also when the sync went from it straight to its end.
    if (walletFrame) walletFrame->setSyncWarningVisible(false);
    QString tooltip = tr("Up to date") + ".<br>";
    QString status = QString::fromStdString(g_masternodeSync.StatusText());
    if (g_masternodeSync.IsSynced()) {
        // Once synced, the label and bar make room for the notice. Their visibility also decides
        // whether action status tips are swallowed, so tips appear again from here.
        progressBarLabel->setVisible(false);
        progressBar->setVisible(false);
        const QString path = GUIUtil::themedResource("icons", "synced");
        labelBlocksIcon->setPixmap(QIcon(path).pixmap(STATUS_ICON_SIZE));
    } else if (clientModel->connectionCount() == 0) {
        // Only peers move the sync on: a share that cannot grow would read as a sync under way.
        progressBar->setVisible(false);
        progressBarLabel->setVisible(true);
        const QString path = GUIUtil::themedResource("icons", "connect_0");
        labelBlocksIcon->setPixmap(platformStyle ? platformStyle->tintedIcon(path).pixmap(STATUS_ICON_SIZE)
                                                 : QIcon(path).pixmap(STATUS_ICON_SIZE));
        status = tr("Additional data waits for peers");
        tooltip += tr("The masternode data comes from peers, and none is connected.") + "<br>";
    } else {
        // Each report turns the spinner one step, as there is no block height here to compare.
        showNextSpinnerFrame();
        progressBarLabel->setVisible(true);
        setProgressBarFormat(tr("Synchronizing additional data: %p%"));
        progressBar->setMaximum(PROGRESS_BAR_MAX);
        progressBar->setValue(static_cast<int>(nSyncProgress * PROGRESS_BAR_MAX + 0.5));
        progressBar->setVisible(true);
    }
    progressBarLabel->setText(status);
    tooltip = "<nobr>" + status + "<br>" + tooltip + "</nobr>";
    labelBlocksIcon->setToolTip(tooltip);
    progressBarLabel->setToolTip(tooltip);
    progressBar->setToolTip(tooltip);
}

void PelorinGUI::setHDStatus(int hdEnabled)
{
    // Any value other than zero counts as enabled; the icon is also greyed when it is not.
    const QString path = GUIUtil::themedResource("icons", hdEnabled ? "hd_enabled" : "hd_disabled");
    labelWalletHDStatusIcon->setPixmap(platformStyle ? platformStyle->tintedIcon(path).pixmap(STATUS_ICON_SIZE)
                                                     : QIcon(path).pixmap(STATUS_ICON_SIZE));
    labelWalletHDStatusIcon->setToolTip(hdEnabled ? tr("HD key generation is <b>enabled</b>")
                                                  : tr("HD key generation is <b>disabled</b>"));
    labelWalletHDStatusIcon->setEnabled(hdEnabled != 0);
}

void PelorinGUI::setEncryptionStatus(int status)
{
    // The part shared by the three encrypted states: encryption cannot be chosen again, while the
    // passphrase can be changed.
    auto showLock = [&](const char* icon, const QString& tip) {
        labelEncryptionIcon->show();
        labelEncryptionIcon->setPixmap(QIcon(GUIUtil::themedResource("icons", icon)).pixmap(STATUS_ICON_SIZE));
        labelEncryptionIcon->setToolTip(tip);
        encryptWalletAction->setChecked(true);
        encryptWalletAction->setEnabled(false);
        changePassphraseAction->setEnabled(true);
    };
    switch (status) {
    // Not encrypted: there is no lock to show and no passphrase to change, and encrypting is on
    // offer.
    case 0:
        labelEncryptionIcon->hide();
        encryptWalletAction->setChecked(false);
        encryptWalletAction->setEnabled(true);
        changePassphraseAction->setEnabled(false);
        unlockWalletAction->setVisible(false);
        lockWalletAction->setVisible(false);
        break;
    case 1:
        showLock("lock_closed", tr("Wallet is <b>encrypted</b> and currently <b>locked</b>"));
        unlockWalletAction->setVisible(true);
        lockWalletAction->setVisible(false);
        break;
    // Unlocked for mixing only: both commands are offered, since the wallet can still be unlocked
    // fully or locked again.
    case 2:
        showLock("lock_open", tr("Wallet is <b>encrypted</b> and currently <b>unlocked</b> for mixing only"));
        unlockWalletAction->setVisible(true);
        lockWalletAction->setVisible(true);
        break;
    case 3:
        showLock("lock_open", tr("Wallet is <b>encrypted</b> and currently <b>unlocked</b>"));
        unlockWalletAction->setVisible(false);
        lockWalletAction->setVisible(true);
        break;
    // An unknown status leaves the icon and the actions as they were.
    default:
        break;
    }
}

void PelorinGUI::showProgress(const QString& title, int nProgress)
{
    // The dialog pointer is kept in the window between calls, so successive steps act on one
    // dialog; the destructor deletes what is left.
    GUIUtil::showProgressStep(progressDialog, title, nProgress);
}

void PelorinGUI::showModalOverlay()
{
    // Works while there is progress to explain, or while the overlay is up and has to be closed.
    // Once synced, a click on the icon does nothing.
    if (modalOverlay && (progressBar->isVisible() || modalOverlay->isLayerVisible())) modalOverlay->toggleVisibility();
}

// ---------------------------------------------------------------------------------------------
// Messages

void PelorinGUI::message(const QString& title, const QString& text, unsigned int style, bool* ret)
{
    // Shows one notice: held for later, as a modal box, or through the notificator. It must run on
    // the window's thread; other threads come in through postMessageToWindow.
    QString fullTitle = tr("Vesk Core");
    QString kind;
    if (!title.isEmpty()) {
        kind = title;
    } else if (style == ClientNotifier::MSG_ERROR) {
        kind = tr("Error");
    } else if (style == ClientNotifier::MSG_WARNING) {
        kind = tr("Warning");
    } else if (style == ClientNotifier::MSG_INFORMATION) {
        kind = tr("Information");
    }
    if (!kind.isEmpty()) fullTitle += " - " + kind;

    const Notificator::Class cls = NoticeClass(style);
    // Held only when the notice is not modal, is more than information, and the window was not
    // shown yet. A modal one cannot wait, since its caller may be blocked until it is answered.
    if (!(style & ClientNotifier::MODAL) && cls != Notificator::Information && !everShown) {
        // Before the window is up a box would open under it once it maps: the warnings wait for
        // the window, and meanwhile the splash says the latest.
        heldWarnings << text;
        g_clientNotifier.ShowInitMessage(text.toStdString());
        return;
    }
    const QMessageBox::Icon icon = cls == Notificator::Critical  ? QMessageBox::Critical
                                   : cls == Notificator::Warning ? QMessageBox::Warning
                                                                 : QMessageBox::Information;

    if (style & ClientNotifier::MODAL) {
        // The button bits are passed on as the toolkit's own button values; a style that names
        // none gets Ok, so the box can be answered.
        unsigned int buttons = style & ClientNotifier::BTN_MASK;
        if (!buttons) buttons = QMessageBox::Ok;
        // The question must not open over a window that is hidden or minimised, where it could go
        // unseen.
        showNormalIfMinimized();
        QMessageBox box(icon, fullTitle, text, QMessageBox::StandardButtons(buttons), this,
                        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        // Texts come from peers, URIs and the chain too: never read as markup.
        box.setTextFormat(Qt::PlainText);
        GUIUtil::captionStandardButtons(box);
        // Runs a nested event loop, so other events, further messages included, are handled while
        // the box is open.
        const int answer = box.exec();
        // Null when the sender wants no answer. Otherwise it points into the waiting caller's
        // stack frame, and any button but Ok, or closing the box, leaves false there.
        if (ret) {
            std::lock_guard<std::mutex> lock(g_answerMutex);
            *ret = answer == QMessageBox::Ok;
        }
    } else {
        notificator->notify(cls, fullTitle, text, QIcon(), NOTIFY_TIMEOUT_MS);
    }
}

void PelorinGUI::answerMessage(const QString& title, const QString& text, unsigned int style)
{
    // A reply to something the user just did should not get lost: where the desktop shows no
    // balloons the notice becomes a box with an Ok button.
    if (!(style & ClientNotifier::MODAL)) {
        if (!notificator->showsBalloons()) style |= ClientNotifier::MODAL | ClientNotifier::BTN_OK;
    }
    message(title, text, style);
}

QString PelorinGUI::transactionNoticeText(const QString& date, int unit, CAmount amount, const QString& type,
                                          const QString& address, const QString& label, bool isCoin,
                                          const QString& assetUnit, const QString& assetName)
{
    QString text = tr("Date: %1\n").arg(date);
    // Coins are written in the chosen display unit. An asset gets a line with its name first, and
    // its amount carries the asset's own unit.
    if (isCoin) {
        text += tr("Amount: %1\n").arg(PelorinUnits::formatWithUnit(unit, amount, true));
    } else {
        text += tr("Asset Name: %1\n").arg(assetName);
        text += tr("Amount: %1\n")
                    .arg(PelorinUnits::formatWithUnit(unit, amount, true, PelorinUnits::separatorStandard, true,
                                                      assetUnit));
    }
    text += tr("Type: %1\n").arg(type);
    // A label replaces the address; with neither, the line is left out.
    if (!label.isEmpty()) {
        text += tr("Label: %1\n").arg(label);
    } else if (!address.isEmpty()) {
        text += tr("Address: %1\n").arg(address);
    }
    return text;
}

void PelorinGUI::incomingTransaction(const QString& date, int unit, const CAmount& amount, const QString& type,
                                     const QString& address, const QString& label, bool isCoin,
                                     const QString& strAssetUnit, const QString& strAssetName)
{
    // The sign picks the heading, so an amount of exactly zero is announced as incoming.
    message(amount < 0 ? tr("Sent transaction") : tr("Incoming transaction"),
            transactionNoticeText(date, unit, amount, type, address, label, isCoin, strAssetUnit, strAssetName),
            ClientNotifier::MSG_INFORMATION);
}

bool PelorinGUI::postMessageToWindow(PelorinGUI* gui, const std::string& text, const std::string& caption,
                                     unsigned int style)
{
    // Decides between two ways of delivery: a modal message waits for the window's thread to
    // answer, while any other is queued and this returns false at once.
    const bool modal = style & ClientNotifier::MODAL;
    // The flag concerns logging, which the subscriber has already dealt with. Left in, it would
    // upset the comparison of whole styles in message.
    style &= ~static_cast<unsigned int>(ClientNotifier::SECURE);
    bool answer = false;
    // Only a blocking call may carry the address of the local answer; a queued one runs after this
    // function has returned, so it gets null.
    QMetaObject::invokeMethod(gui, "message", modal ? GUIUtil::blockingGuiConnectionType() : Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(caption)),
                              Q_ARG(QString, QString::fromStdString(text)), Q_ARG(unsigned int, style),
                              Q_ARG(bool*, modal ? &answer : nullptr));
    // Takes the same lock under which message wrote the answer, so the read is ordered after the
    // write.
    std::lock_guard<std::mutex> lock(g_answerMutex);
    return answer;
}

void PelorinGUI::subscribeToCoreSignals()
{
    // The connections are kept because the handlers capture this window; they have to be cut
    // before it goes.
    coreConnections.push_back(g_clientNotifier.ShowMessageBox.connect(
        [this](const std::string& text, const std::string& caption, unsigned int style) {
            // Logged as the daemon logs it: a passing notice may be missed, or not shown at all.
            if (!(style & ClientNotifier::SECURE)) LogPrintCategory(nullptr, "%s\n", NotifierMessageLine(text, caption, style));
            return postMessageToWindow(this, text, caption, style);
        }));
    // A window can always ask, so the text for those that cannot is left out.
    coreConnections.push_back(g_clientNotifier.AskQuestion.connect(
        [this](const std::string& text, const std::string&, const std::string& caption, unsigned int style) {
            // A question travels the same way as a message, and the caller receives whether Ok was
            // pressed. It is not written to the log here.
            return postMessageToWindow(this, text, caption, style);
        }));
}

void PelorinGUI::unsubscribeFromCoreSignals()
{
    // After this a core signal no longer leads to this window. Clearing the list makes a second
    // call harmless.
    for (boost::signals2::connection& c : coreConnections) c.disconnect();
    coreConnections.clear();
}

// ---------------------------------------------------------------------------------------------
// Commands

void PelorinGUI::gotoOverviewPage()
{
    // The tab is marked here as well as by a click, because pages are also opened from code. The
    // other page commands below follow the same pattern.
    checkTab(overviewAction);
    if (walletFrame) walletFrame->gotoOverviewPage();
}

void PelorinGUI::gotoHistoryPage()
{
    checkTab(historyAction);
    if (walletFrame) walletFrame->gotoHistoryPage();
}

void PelorinGUI::gotoLockedHistoryPage()
{
    checkTab(lockedHistoryAction);
    if (walletFrame) walletFrame->gotoLockedHistoryPage();
}

void PelorinGUI::gotoAssetsPage()
{
    checkTab(assetsAction);
    if (walletFrame) walletFrame->gotoAssetsPage();
}

void PelorinGUI::gotoApplicationPage()
{
    checkTab(applicationsAction);
    if (walletFrame) walletFrame->gotoApplicationPage();
}

void PelorinGUI::gotoCandyPage()
{
    checkTab(candyAction);
    if (walletFrame) walletFrame->gotoCandyPage();
}

void PelorinGUI::gotoMasternodePage()
{
    // No action means the tab was not built for this window, so there is nothing to mark.
    if (!masternodeAction) return;
    if (!MasternodesTabShown()) {
        // The checkable action has already taken the mark; it stays with the page still shown.
        checkTab(currentTab);
        return;
    }
    checkTab(masternodeAction);
    if (walletFrame) walletFrame->gotoMasternodePage();
}

void PelorinGUI::checkTab(QAction* tab)
{
    // Also covers a currentTab that was not set yet.
    if (!tab) return;
    tab->setChecked(true);
    // Remembered so that gotoMasternodePage can give the mark back when it refuses to change the
    // page.
    currentTab = tab;
}

void PelorinGUI::gotoReceiveCoinsPage()
{
    // The tray menu's twin ends here as well, and marks the tab on its behalf.
    checkTab(receiveCoinsAction);
    if (walletFrame) walletFrame->gotoReceiveCoinsPage();
}

void PelorinGUI::gotoSendCoinsPage(QString addr)
{
    checkTab(sendCoinsAction);
    if (walletFrame) walletFrame->gotoSendCoinsPage(addr);
}

void PelorinGUI::gotoSignMessageTab(QString addr)
{
    // Opens beside the pages rather than as one of them, so the marked tab stays as it is.
    if (walletFrame) walletFrame->gotoSignMessageTab(addr);
}

void PelorinGUI::gotoVerifyMessageTab(QString addr)
{
    if (walletFrame) walletFrame->gotoVerifyMessageTab(addr);
}

bool PelorinGUI::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    // The frame judges the request first. If it refuses, or there is no wallet, the window is
    // neither raised nor moved to another page, and the caller gets false.
    if (!walletFrame || !walletFrame->handlePaymentRequest(recipient)) return false;
    showNormalIfMinimized();
    gotoSendCoinsPage();
    return true;
}

void PelorinGUI::openClicked()
{
    OpenURIDialog dlg(this);
    // A cancelled dialog sends nothing. An accepted one uses the same signal as a dropped link, so
    // both are handled alike from there on.
    if (dlg.exec()) Q_EMIT receivedURI(dlg.enteredUri());
}

void PelorinGUI::optionsClicked()
{
    if (!clientModel || !clientModel->getOptionsModel()) return;
    OptionsDialog dialog(this, enableWallet);
    // The dialog is told when no tray can be used, as its tray choices would have no effect.
    if (!notificator || !notificator->trayAvailable()) dialog.withoutTray();
    dialog.attachModel(clientModel->getOptionsModel());
    dialog.exec();
}

void PelorinGUI::aboutClicked()
{
    if (!clientModel) return;
    HelpMessageDialog dialog(this, HelpMessageDialog::about);
    dialog.exec();
}

void PelorinGUI::showQuelmixHelpClicked()
{
    if (!clientModel) return;
    HelpMessageDialog dialog(this, HelpMessageDialog::mixingInfo);
    dialog.exec();
}

void PelorinGUI::showHelpMessageClicked()
{
    // Unlike the other help dialogs, this one is built once in the constructor and shown without
    // blocking the window.
    helpMessageDialog->show();
}

void PelorinGUI::showDebugWindow()
{
    // Brings back a minimised console; raising and activating it then puts it in front if it was
    // open behind other windows.
    rpcConsole->showNormal();
    rpcConsole->show();
    rpcConsole->raise();
    rpcConsole->activateWindow();
}

void PelorinGUI::showInfo()
{
    // The tab is chosen before the window appears, so it opens on the right one. The four commands
    // below do the same for theirs.
    rpcConsole->setTabFocus(RPCConsole::TabInfo);
    showDebugWindow();
}

void PelorinGUI::showConsole()
{
    rpcConsole->setTabFocus(RPCConsole::TabConsole);
    showDebugWindow();
}

void PelorinGUI::showGraph()
{
    rpcConsole->setTabFocus(RPCConsole::TabTraffic);
    showDebugWindow();
}

void PelorinGUI::showPeers()
{
    rpcConsole->setTabFocus(RPCConsole::TabPeers);
    showDebugWindow();
}

void PelorinGUI::showRepair()
{
    rpcConsole->setTabFocus(RPCConsole::TabRepair);
    showDebugWindow();
}

void PelorinGUI::showConfEditor()
{
    GUIUtil::openConfigFileExternally(this);
}

void PelorinGUI::showMNConfEditor()
{
    GUIUtil::openMasternodeConfigExternally(this);
}

void PelorinGUI::showBackups()
{
    GUIUtil::openBackupsFolder(this);
}

void PelorinGUI::showNormalIfMinimized(bool fToggleHidden)
{
    // Without a model, before start-up has got that far or after it was detached, the window is
    // left as it is.
    if (!clientModel) return;
    if (isHidden()) {
        // Hidden from a minimise, it would come back minimised. The window manager's release of
        // the hidden window may have ended the minimise already, and the window would still ask
        // the manager to map it minimised: the toolkit rewrites that request only when the state
        // leaves minimised, so the state goes through minimised first.
        ++trayReturns;
        // Tells changeEvent and eventFilter that a minimised state reported now belongs to the
        // return. It is cleared when the window is exposed whole or hidden again.
        returningFromTray = true;
        if (QWindow* handle = windowHandle()) {
            handle->setWindowStates(handle->windowStates() | Qt::WindowMinimized);
            handle->setWindowStates(handle->windowStates() & ~Qt::WindowMinimized);
        }
        // The widget keeps a state of its own beside the native window's, so the minimised bit has
        // to be taken out here too before the show.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        activateWindow();
    } else if (isMinimized()) {
        showNormal();
        activateWindow();
    } else if (GUIUtil::isWindowObscured(this)) {
        // A window covered by others is brought forward, not hidden, even when toggling: the first
        // click shows it, and the next one hides it.
        raise();
        activateWindow();
    } else if (fToggleHidden) {
        // Reached when the window is in plain sight and the caller asked to toggle.
        hideToTray();
    }
}

void PelorinGUI::toggleHidden()
{
    showNormalIfMinimized(true);
}

void PelorinGUI::trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A plain click toggles the window; other kinds of activation, such as the one that opens the
    // context menu, are left to the toolkit.
    if (reason == QSystemTrayIcon::Trigger) toggleHidden();
}

void PelorinGUI::setTrayIconVisible(bool fHideTrayIcon)
{
    // The argument says whether to hide, the reverse of what the method's name suggests, because
    // it comes straight from hideTrayIconChanged.
    if (trayIconObj) trayIconObj->setVisible(!fHideTrayIcon);
}

void PelorinGUI::handleRestart(QStringList args)
{
    // A restart asked for while a shutdown is already under way is dropped.
    if (!IsShutdownRequested()) Q_EMIT requestedRestart(args);
}

void PelorinGUI::detectShutdown()
{
    // Can be called at any time: it does nothing until the core has asked for a shutdown, and then
    // quits the way the menu does.
    if (!IsShutdownRequested()) return;
    if (rpcConsole) rpcConsole->hide();
    quitApplication();
}

void PelorinGUI::quitApplication()
{
    // Said first: what the event loop still runs before it ends opens no box.
    Q_EMIT quitRequested();
    // Ends the event loop once control is back in it; the code after this call still runs, so
    // callers must not expect the window to be gone.
    QApplication::quit();
}
