/*
 * Declares the stacked widget that holds one wallet's pages and links them to the surrounding
 * window. Navigation and wallet actions come in through public slots, while notices leave as
 * signals, so neither direction needs the window's type. The five record tables are each described
 * by a RecordPage, which lets one private helper navigate to them and another ask for their
 * refresh. Both models start as null and arrive through setters, so the view exists for a while
 * without a client or a wallet.
 */
#ifndef VESK_QT_WALLETVIEW_H
#define VESK_QT_WALLETVIEW_H

#include <primitives/amount.h>
#include <qt/payment/sendcoinsrecipient.h>
#include <qt/models/walletmodel.h>

#include <QStackedWidget>
#include <QString>

#include <functional>

// Forward declarations are enough for classes named here only through pointers. A member held by
// value, or an inline call into one of them, would need the full include.
class AddressBookPage;
class ApplicationsPage;
class ApplicationsRegistRecordView;
class AssetsDistributeRecordView;
class AssetsPage;
class CandyView;
class CandyPage;
class ClientModel;
class LockedTransactionView;
class MasternodeList;
class OverviewPage;
class PlatformStyle;
class QLabel;
class QModelIndex;
class QProgressDialog;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QVBoxLayout;
class ReceiveCoinsDialog;
class SendCoinsDialog;
class SignVerifyMessageDialog;
class TransactionTableModel;
class TransactionView;
class WalletModel;

/** One wallet's pages in a stack, with the wallet actions that need a window of their own. */
class WalletView : public QStackedWidget, public WalletPageView
{
    Q_OBJECT

public:
    explicit WalletView(const PlatformStyle* platformStyle, QWidget* parent);
    ~WalletView() override;

    /** The window's slots are reached by name: the view does not include the window. */
    void setMainWindow(QWidget* gui);
    void setClientModel(ClientModel* clientModel);
    void setWalletModel(WalletModel* walletModel);

    bool handlePaymentRequest(const SendCoinsRecipient& recipient);
    void setSyncWarningVisible(bool show);
    // This and the refresh overrides below implement WalletPageView, so a caller holding that
    // interface can ask for the current page or a refresh without knowing this widget.
    int currentPageKind() const override;

    void refreshHistoryPage() override;
    void refreshLockedHistoryPage() override;
    void refreshCandyPage() override;
    void refreshAssetsPage() override;
    void refreshApplicationsPage() override;

    void reloadWalletData();
    void detachUpdater();

    OverviewPage* overview() const { return overviewPage; }
    TransactionView* historyView() const { return transactionView; }
    LockedTransactionView* lockedHistoryView() const { return lockedTransactionView; }
    CandyView* candyView() const { return candyRecordView; }
    AssetsDistributeRecordView* assetsView() const { return assetsRecordView; }
    ApplicationsRegistRecordView* applicationsView() const { return applicationsRecordView; }
    AddressBookPage* sendingAddressesPage() const { return usedSendingAddressesPage; }
    AddressBookPage* receivingAddressesPage() const { return usedReceivingAddressesPage; }
    QWidget* historyPageWidget() const { return transactionsPage; }
    // Null until a progress dialog has been created, so callers have to test the result.
    QProgressDialog* progressDialogShown() const { return progressDialog; }

    /** Where a backup goes: asks the user unless a test puts its own answer in (caption, filter). */
    std::function<QString(QWidget* parent, const QString& caption, const QString& filter)> askBackupFileName;

public Q_SLOTS:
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

    /** The announcement of the first of the rows the table inserted; isCoin tells a coin record from an asset one. */
    void processNewTransaction(int start, int end);
    void encryptWallet(bool status);
    void backupWallet();
    void changePassphrase();
    void unlockWallet(bool fAnonymizeOnly = false);
    void lockWallet();
    void usedSendingAddresses();
    void usedReceivingAddresses();
    void updateEncryptionStatus();
    void showProgress(const QString& title, int nProgress);
    void requestedSyncWarningInfo();
    void trxAmount(const QString& amount);
    void lockedTrxAmount(const QString& amount);
    void assetsTrxAmount(const QString& amount);
    void candyTrxAmount(const QString& amount);
    /** With true: every table is emptied and read again from the wallet. */
    void updateAssetsDisplay(bool updateAsset = true);
    void loadWalletFinish_slot();

Q_SIGNALS:
    void showNormalIfMinimized();
    void message(const QString& title, const QString& message, unsigned int style);
    void encryptionStatusChanged(int status);
    void hdEnabledStatusChanged(int hdEnabled);
    // The amount travels as a raw CAmount next to its unit, so the receiver has to format it
    // before showing it.
    void incomingTransaction(const QString& date, int unit, const CAmount& amount, const QString& type,
                             const QString& address, const QString& label, bool isCoin, const QString& strAssetUnit,
                             const QString& strAssetName);
    void outOfSyncWarningClicked();

private:
    // Bundles what the shared helpers need to handle a record table: the table widget, the page
    // around it, a pending flag and the function that refreshes it. The helpers take it by
    // reference because the flag has to change in the member itself, not in a copy.
    struct RecordPage {
        QWidget* view = nullptr;
        QWidget* page = nullptr;
        bool refreshPending = false;
        // Starts empty, and calling an empty std::function throws, so it has to be assigned before
        // a refresh can run.
        std::function<void()> refresh;
    };

    // Both stay null until their setters run, so code that can run earlier has to check them.
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
    // The page pointers without an initializer hold no defined value until the constructor assigns
    // them. The inline getters return some of them unchecked, so a new page must be created before
    // anything can ask for it.
    OverviewPage* overviewPage;
    QWidget* transactionsPage;
    QWidget* lockedTransactionsPage;
    ReceiveCoinsDialog* receiveCoinsPage;
    SendCoinsDialog* sendCoinsPage;
    ::CandyPage* candyPage;
    ::AssetsPage* assetsPage;
    ::ApplicationsPage* applicationsPage;
    // Unlike its neighbours this page starts as null, so a test for null tells whether it exists.
    MasternodeList* masternodeListPage = nullptr;
    AddressBookPage* usedSendingAddressesPage;
    AddressBookPage* usedReceivingAddressesPage;
    TransactionView* transactionView;
    LockedTransactionView* lockedTransactionView;
    CandyView* candyRecordView;
    AssetsDistributeRecordView* assetsRecordView;
    ApplicationsRegistRecordView* applicationsRecordView;
    QProgressDialog* progressDialog = nullptr;
    QLabel* transactionSum = nullptr;
    QLabel* lockedTransactionSum = nullptr;
    QLabel* assetsTransactionSum = nullptr;
    QLabel* candyTransactionSum = nullptr;
    const PlatformStyle* platformStyle;
    // Connection handles are kept so that a single link can be cut later without touching other
    // connections between the same objects. A default handle is simply not connected.
    QMetaObject::Connection overviewAssetsConnection;
    QMetaObject::Connection assetsPageConnection;
    QMetaObject::Connection candyPageConnection;
    RecordPage history;
    RecordPage lockedHistory;
    RecordPage assets;
    RecordPage applications;
    RecordPage candy;

    // sumLabel is an output: it lets the caller keep the label that shows the table's sum.
    // exportOut is a second, optional output and may be left null.
    QVBoxLayout* buildRecordPage(QWidget* view, const QString& limitName, const QString& sumCaptionName,
                                 const QString& sumName, QLabel** sumLabel, QPushButton** exportOut = nullptr);
    void gotoRecordPage(RecordPage& page);
    SignVerifyMessageDialog* openSignVerifyDialog();
    void showAddressBookPage(AddressBookPage* page);
    void requestRefresh(RecordPage& page);
};

#endif // VESK_QT_WALLETVIEW_H
