#ifndef VESK_QT_PELORINWINDOW_H
#define VESK_QT_PELORINWINDOW_H

#include <primitives/amount.h>
#include <qt/payment/sendcoinsrecipient.h>

#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

class ClientModel;
class HelpMessageDialog;
class ModalOverlay;
class NetworkStyle;
class Notificator;
class OptionsModel;
class PlatformStyle;
class RPCConsole;
class TitleBar;
class WalletFrame;
class WalletModel;
class QAction;
class QActionGroup;
class QDialog;
class QFrame;
class QMenu;
class QMessageBox;
class QProgressDialog;
class QShortcut;
class QTimer;
class QToolBar;

namespace GUIUtil {
class ClickableLabel;
class ClickableProgressBar;
class NoticeLabel;
} // namespace GUIUtil

/** The status bar's unit label: a click opens the list of units and picks the display unit. */
class UnitDisplayStatusBarControl : public QLabel
{
    Q_OBJECT

public:
    explicit UnitDisplayStatusBarControl(const PlatformStyle* platformStyle);
    /** With none the control keeps the model it had. */
    void attachOptionsModel(OptionsModel* optionsModel);
    QMenu* unitMenu() const { return menu; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private Q_SLOTS:
    void updateDisplayUnit(int newUnits);
    void onMenuSelection(QAction* action);

private:
    void buildUnitMenu();
    void popUpUnitMenu(const QPoint& point);

    OptionsModel* optionsModel = nullptr;
    QMenu* menu = nullptr;
};

/** The main window: title bar, tabs, the wallet frame or the console, status bar, tray, every action. */
class PelorinGUI : public QMainWindow
{
    Q_OBJECT

public:
    static const QString DEFAULT_WALLET;
    static const std::string DEFAULT_UIPLATFORM;

    explicit PelorinGUI(const PlatformStyle* platformStyle, const NetworkStyle* networkStyle,
                        QWidget* parent = nullptr);
    ~PelorinGUI() override;

    /** With none: detaches the window from the model (shutdown). */
    void attachClientModel(ClientModel* clientModel);

    bool addWalletView(const QString& name, WalletModel* walletModel);
    bool showWalletView(const QString& name);
    void removeAllWalletViews();
    void reloadWalletData(const QString& name);
    void detachUpdater(const QString& name);
    void setPageTitle(const QString& text);
    void enableWalletActions(bool enabled);

    bool walletEnabled() const { return enableWallet; }
    RPCConsole* console() const { return rpcConsole; }
    WalletFrame* wallets() const { return walletFrame; }
    TitleBar* titleBar() const { return m_titleBar; }
    QSystemTrayIcon* trayIcon() const { return trayIconObj; }
    /** Takes the notifier (the window deletes it); the tests' notifier keeps what it would show. */
    void replaceNotificator(Notificator* notificator);
    /** Whether a hidden window could be brought back: a tray is there and shows the icon. Minimise
     *  to tray and minimise on close hide the window only then. */
    bool canHideToTray() const;

    /** Hands a hub message to the window from any thread: modal ones wait for the answer. */
    static bool postMessageToWindow(PelorinGUI* gui, const std::string& message, const std::string& caption,
                                    unsigned int style);

    /** Icon name for a peer count: connect_0 for none up to connect_4 for ten or more. */
    static QString connectionIconName(int count);
    /** The header sync's percentage while more than 24 headers seem to be missing, else nothing. */
    static std::optional<double> headersSyncPercent(int tipHeight, qint64 tipTime, qint64 now);
    /** The text of an incoming or sent transaction notice. */
    static QString transactionNoticeText(const QString& date, int unit, CAmount amount, const QString& type,
                                         const QString& address, const QString& label, bool isCoin,
                                         const QString& assetUnit, const QString& assetName);

Q_SIGNALS:
    void receivedURI(const QString& uri);
    void requestedRestart(QStringList args);
    /** A quit was asked for (the quit action, the close button, a stop from the node). */
    void quitRequested();

public Q_SLOTS:
    void setNumConnections(int count);
    /** The node's warnings in the status bar's notice, the unit hint again once there are none. */
    void showWarnings(const QString& warnings);
    /** The whole of the warnings the notice shows, in a box that scrolls where they are long. */
    void showWholeWarnings();
    void setNetworkActive(bool networkActive);
    void handleRestart(QStringList args);
    void setNumBlocks(int count, const QDateTime& blockDate, double nVerificationProgress, bool headers);
    void setAdditionalDataSyncProgress(double nSyncProgress);
    void message(const QString& title, const QString& message, unsigned int style, bool* ret = nullptr);
    /** A page's answer to the user's own action (a backup, an export): where no balloon can carry
     * it, a box does. */
    void answerMessage(const QString& title, const QString& message, unsigned int style);
    void setHDStatus(int hdEnabled);
    void setEncryptionStatus(int status);
    bool handlePaymentRequest(const SendCoinsRecipient& recipient);
    void incomingTransaction(const QString& date, int unit, const CAmount& amount, const QString& type,
                             const QString& address, const QString& label, bool isCoin, const QString& strAssetUnit,
                             const QString& strAssetName);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    /** Gives the tall tab buttons as much of their height as the tab column has room for. */
    void fitTabButtons();
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private Q_SLOTS:
    void gotoOverviewPage();
    void gotoHistoryPage();
    void gotoLockedHistoryPage();
    void gotoAssetsPage();
    void gotoApplicationPage();
    void gotoCandyPage();
    void gotoMasternodePage();
    void gotoReceiveCoinsPage();
    void gotoSendCoinsPage(QString addr = QString());
    void gotoSignMessageTab(QString addr = QString());
    void gotoVerifyMessageTab(QString addr = QString());
    void openClicked();
    void optionsClicked();
    void aboutClicked();
    void showDebugWindow();
    void showInfo();
    void showConsole();
    void showGraph();
    void showPeers();
    void showRepair();
    void showConfEditor();
    void showMNConfEditor();
    void showBackups();
    void showHelpMessageClicked();
    void showQuelmixHelpClicked();
    void trayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void showNormalIfMinimized(bool fToggleHidden = false);
    void toggleHidden();
    void detectShutdown();
    void showProgress(const QString& title, int nProgress);
    void setTrayIconVisible(bool fHideTrayIcon);
    void toggleNetworkActive();
    void showModalOverlay();
    void onMinButtonClicked();
    void onRestoreButtonClicked();
    void onMaxButtonClicked();
    void onCloseButtonClicked();
    void quitApplication();
    /** The warnings held until the window was up, as one box above it. */
    void showHeldWarnings();

private:
    void buildActions();
    void buildTitleBar();
    void buildMenus();
    void buildTabBar();
    void buildTrayIcon(const NetworkStyle* networkStyle);
    void buildStatusBar();
    void fillTrayMenu(QMenu* menu);
    /** Hides the window for the tray icon to bring back, and shows it again if the tray goes. */
    void hideToTray();
    /** With minimise on close asked for and possible: a close hides the window, it does not quit. */
    bool closesToTray() const;
    /** Runs while the window is hidden to the tray: a tray can go away and take the way back with it. */
    QTimer* trayWatch = nullptr;
    /** Counts the window's returns from the tray: a hide queued for a minimise before the latest
     *  return is dropped. */
    unsigned trayReturns = 0;
    /** From a return from the tray until the window is on the screen whole: a minimise the window
     *  system reports meanwhile is the return's own (it goes through minimised), never the user's. */
    bool returningFromTray = false;
    void updateNetworkState();
    void updateHeadersSyncProgressLabel();
    /** Sets the sync bar's text and widens the bar to hold all of it. */
    void setProgressBarFormat(const QString& format);
    void showNextSpinnerFrame();
    /** The status bar's account of a tip; false where a header notice leaves the rest alone. */
    bool showBlockSync(int count, const QDateTime& blockDate, double nVerificationProgress, bool headers);
    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();
    QIcon themedIcon(const QString& name) const;
    void checkTab(QAction* tab);
    QAction* tabAction(const QString& icon, const QString& text, const QString& tip, int digit);

    bool enableWallet = false;
    const PlatformStyle* platformStyle;
    ClientModel* clientModel = nullptr;
    RPCConsole* rpcConsole = nullptr;
    HelpMessageDialog* helpMessageDialog = nullptr;
    WalletFrame* walletFrame = nullptr;
    QActionGroup* tabGroup = nullptr;
    TitleBar* m_titleBar = nullptr;
    QToolBar* tabBar = nullptr;
    /** The tab buttons that take the full tab height when the column has room for it. */
    QList<QWidget*> tallTabButtons;
    QLabel* pageTitle = nullptr;
    QSystemTrayIcon* trayIconObj = nullptr;
    QMenu* trayIconMenu = nullptr;
    Notificator* notificator = nullptr;
    ModalOverlay* modalOverlay = nullptr;

    QAction* currentTab = nullptr;
    QAction* overviewAction = nullptr;
    QAction* sendCoinsAction = nullptr;
    QAction* sendCoinsMenuAction = nullptr;
    QAction* receiveCoinsAction = nullptr;
    QAction* receiveCoinsMenuAction = nullptr;
    QAction* historyAction = nullptr;
    QAction* lockedHistoryAction = nullptr;
    QAction* applicationsAction = nullptr;
    QAction* assetsAction = nullptr;
    QAction* candyAction = nullptr;
    QAction* masternodeAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* aboutQtAction = nullptr;
    QAction* optionsAction = nullptr;
    QAction* toggleHideAction = nullptr;
    QAction* encryptWalletAction = nullptr;
    QAction* backupWalletAction = nullptr;
    QAction* changePassphraseAction = nullptr;
    QAction* unlockWalletAction = nullptr;
    QAction* lockWalletAction = nullptr;
    QAction* signMessageAction = nullptr;
    QAction* verifyMessageAction = nullptr;
    QAction* openInfoAction = nullptr;
    QAction* openRPCConsoleAction = nullptr;
    QAction* openGraphAction = nullptr;
    QAction* openPeersAction = nullptr;
    QAction* openRepairAction = nullptr;
    QAction* openConfEditorAction = nullptr;
    QAction* openMNConfEditorAction = nullptr;
    QAction* showBackupsAction = nullptr;
    QAction* usedSendingAddressesAction = nullptr;
    QAction* usedReceivingAddressesAction = nullptr;
    QAction* openAction = nullptr;
    QAction* showHelpMessageAction = nullptr;
    QAction* showQuelmixHelpAction = nullptr;

    QFrame* frameBlocks = nullptr;
    UnitDisplayStatusBarControl* unitDisplayControl = nullptr;
    QLabel* labelEncryptionIcon = nullptr;
    QLabel* labelWalletHDStatusIcon = nullptr;
    GUIUtil::ClickableLabel* labelConnectionsIcon = nullptr;
    GUIUtil::ClickableLabel* labelBlocksIcon = nullptr;
    GUIUtil::NoticeLabel* noticeLabel = nullptr;
    QString shownWarnings;
    QPointer<QDialog> wholeWarningsBox;
    QLabel* progressBarLabel = nullptr;
    GUIUtil::ClickableProgressBar* progressBar = nullptr;
    QProgressDialog* progressDialog = nullptr;
    int prevBlocks = 0;
    /** The additional-data sync's last report, shown again when the peers change. */
    std::optional<double> lastAdditionalDataProgress;
    /** The last block tip, shown again when the peers change. */
    struct ShownTip {
        int count;
        QDateTime blockDate;
        double progress;
    };
    std::optional<ShownTip> lastTip;
    /** Slides the sync overlay in while blocks are behind, out once none are. */
    void followSyncOverlay(int count, const QDateTime& blockDate);
    int spinnerFrame = 0;
    std::vector<std::unique_ptr<QMenu>> ownedMenus;
    /** Set at the first show; warnings before it are held for one box above the window, and
     *  leave the queue only once that box is shown. */
    bool everShown = false;
    /** Where the program put the window before its first show, asked of the window system once
     *  more when it is first on the screen (unset then). */
    std::optional<QPoint> placedBeforeShow;
    QStringList heldWarnings;
    /** The held warnings' box while it keeps to the middle of the window: the window manager may
     *  still place and size the window after the box first stands. Let go once the user moves it,
     *  to a place it was never given (the window system answers the latest requests late). A
     *  widget's pointer: the box's own events still reach the filter while it is being destroyed. */
    QPointer<QWidget> centredWarningsBox;
    QList<QPoint> centredWarningsBoxPlaces;
    QMargins centredWarningsBoxFrame;
    void centreWarningsBox();
    std::vector<boost::signals2::connection> coreConnections;
};

#endif // VESK_QT_PELORINWINDOW_H
