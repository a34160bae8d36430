#include <qt/shell/walletview.h>

#include <qt/wallet/addressbookpage.h>
#include <qt/fork/applicationspage.h>
#include <qt/wallet/askpassphrasedialog.h>
#include <qt/fork/assetsdistribute.h>
#include <qt/fork/assetspage.h>
#include <qt/fork/candypage.h>
#include <qt/models/clientmodel.h>
#include <qt/fork/forkrecordviews.h>
#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>
#include <qt/base/guiwidgets.h>
#include <qt/base/guivalues.h>
#include <qt/wallet/masternodelist.h>
#include <qt/base/optionsmodel.h>
#include <qt/wallet/overviewpage.h>
#include <qt/base/platformstyle.h>
#include <qt/wallet/receivecoinsdialog.h>
#include <qt/wallet/sendcoinsdialog.h>
#include <qt/wallet/signverifymessagedialog.h>
#include <qt/shell/translations.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/wallet/transactionview.h>
#include <qt/models/updatetransaction.h>
#include <qt/models/walletmodel.h>

#include <util/logging.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

bool MasternodeTabEnabled()
{
    return QSettings().value("fShowMasternodesTab", false).toBool();
}

// The error icon, the OK button and the modal flag.
constexpr unsigned int BACKUP_FAILED_STYLE = 268436482;

} // namespace

WalletView::WalletView(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QStackedWidget(parent), platformStyle(platformStyleIn)
{
    overviewPage = new OverviewPage(platformStyle);

    transactionsPage = new QWidget(this);
    transactionsPage->setMouseTracking(true);
    transactionView = new TransactionView(platformStyle, this);
    QPushButton* historyExport = nullptr;
    transactionsPage->setLayout(buildRecordPage(transactionView, "transactionMaxDisplayLabel", "transactionSumLabel",
                                                "transactionSum", &transactionSum, &historyExport));
    connect(historyExport, &QPushButton::clicked, transactionView, &TransactionView::exportClicked);

    lockedTransactionsPage = new QWidget(this);
    lockedTransactionsPage->setMouseTracking(true);
    lockedTransactionView = new LockedTransactionView(platformStyle, this);
    QPushButton* lockedExport = nullptr;
    lockedTransactionsPage->setLayout(buildRecordPage(lockedTransactionView, "lockedTransactionMaxDisplayLabel",
                                                      "lockedTransactionSumLabel", "lockedTransactionSum",
                                                      &lockedTransactionSum, &lockedExport));
    connect(lockedExport, &QPushButton::clicked, lockedTransactionView, &LockedTransactionView::exportClicked);

    receiveCoinsPage = new ReceiveCoinsDialog(platformStyle, this);
    sendCoinsPage = new SendCoinsDialog(platformStyle, this);
    // A dialog with a parent is still a window of its own; these are pages of the stack.
    receiveCoinsPage->setWindowFlags(Qt::Widget);
    sendCoinsPage->setWindowFlags(Qt::Widget);

    addWidget(overviewPage);
    addWidget(transactionsPage);
    addWidget(lockedTransactionsPage);
    addWidget(receiveCoinsPage);
    addWidget(sendCoinsPage);

    candyPage = new ::CandyPage();
    candyRecordView = new CandyView(platformStyle, this);
    QPushButton* candyExport = nullptr;
    candyPage->setHistoryLayout(buildRecordPage(candyRecordView, "candyTransactionMaxDisplayLabel",
                                                "candyTransactionSumLabel", "candyTransactionSum",
                                                &candyTransactionSum, &candyExport));
    connect(candyExport, &QPushButton::clicked, candyRecordView, &CandyView::exportClicked);
    addWidget(candyPage);

    assetsPage = new ::AssetsPage();
    assetsRecordView = new AssetsDistributeRecordView(platformStyle, this);
    QPushButton* assetsExport = nullptr;
    assetsPage->setRecordLayout(buildRecordPage(assetsRecordView, "assetsTransactionMaxDisplayLabel",
                                                "assetsTransactionSumLabel", "assetsTransactionSum",
                                                &assetsTransactionSum, &assetsExport));
    connect(assetsExport, &QPushButton::clicked, assetsRecordView, &AssetsDistributeRecordView::exportClicked);
    addWidget(assetsPage);

    // The page's name is also the base's page kind: the class is named from the global scope.
    applicationsPage = new ::ApplicationsPage(this);
    applicationsRecordView = new ApplicationsRegistRecordView(platformStyle, this);
    QPushButton* applicationsExport = nullptr;
    applicationsPage->setRecordLayout(buildRecordPage(applicationsRecordView, "appTransactionMaxDisplayLabel", QString(),
                                                      QString(), nullptr, &applicationsExport));
    connect(applicationsExport, &QPushButton::clicked, applicationsRecordView,
            &ApplicationsRegistRecordView::exportClicked);
    addWidget(applicationsPage);

    if (MasternodeTabEnabled()) {
        masternodeListPage = new MasternodeList(platformStyle, this);
        addWidget(masternodeListPage);
    }

    usedSendingAddressesPage = new AddressBookPage(platformStyle, AddressBookPage::ManageMode,
                                                   AddressBookPage::SendingList, this);
    usedReceivingAddressesPage = new AddressBookPage(platformStyle, AddressBookPage::ManageMode,
                                                     AddressBookPage::ReceivingList, this);
    // Windows of their own, though children of the view.
    usedSendingAddressesPage->setWindowFlags(Qt::Window);
    usedReceivingAddressesPage->setWindowFlags(Qt::Window);

    history = {transactionView, transactionsPage, false, [this] { transactionView->refreshTransactions(); }};
    auto recordRefresh = [](RecordHistoryView* view) { return [view] { view->refreshRecords(); }; };
    lockedHistory = {lockedTransactionView, lockedTransactionsPage, false, recordRefresh(lockedTransactionView)};
    candy = {candyRecordView, candyPage, false, recordRefresh(candyRecordView)};
    assets = {assetsRecordView, assetsPage, false, recordRefresh(assetsRecordView)};
    applications = {applicationsRecordView, applicationsPage, false, recordRefresh(applicationsRecordView)};

    connect(overviewPage, &OverviewPage::outOfSyncWarningClicked, this, &WalletView::requestedSyncWarningInfo);
    for (RecordHistoryView* view : std::initializer_list<RecordHistoryView*>{
             lockedTransactionView, candyRecordView, assetsRecordView, applicationsRecordView})
        connect(view, &RecordHistoryView::message, this, &WalletView::message);
    connect(transactionView, &TransactionView::message, this, &WalletView::message);
    connect(transactionView, &TransactionView::trxAmount, this, &WalletView::trxAmount);
    connect(overviewPage, &OverviewPage::transactionClicked, transactionView, &TransactionView::focusTransaction);
    connect(lockedTransactionView, &RecordHistoryView::trxAmount, this, &WalletView::lockedTrxAmount);
    connect(assetsRecordView, &RecordHistoryView::trxAmount, this, &WalletView::assetsTrxAmount);
    connect(candyRecordView, &RecordHistoryView::trxAmount, this, &WalletView::candyTrxAmount);

    qRegisterMetaType<TransactionTableModel*>("TransactionTableModel *");
}

QVBoxLayout* WalletView::buildRecordPage(QWidget* view, const QString& limitName, const QString& sumCaptionName,
                                         const QString& sumName, QLabel** sumLabel, QPushButton** exportOut)
{
    QVBoxLayout* layout = new QVBoxLayout();
    layout->addWidget(view);
    QHBoxLayout* buttons = new QHBoxLayout();
    if (g_maxDisplayTxCount > 0) {
        QLabel* limit = new QLabel(tr("Only display %1 recent record").arg(g_maxDisplayTxCount), this);
        limit->setObjectName(limitName);
        buttons->addWidget(limit);
    }
    buttons->addStretch();
    if (sumLabel) {
        QLabel* caption = new QLabel(tr("Selected amount:"), this);
        caption->setObjectName(sumCaptionName);
        buttons->addWidget(caption);
        *sumLabel = new QLabel(this);
        (*sumLabel)->setObjectName(sumName);
        (*sumLabel)->setMinimumSize(200, 8);
        (*sumLabel)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        buttons->addWidget(*sumLabel);
    }
    QPushButton* exportButton = new QPushButton(tr("&Export"), this);
    exportButton->setToolTip(tr("Export the data in the current tab to a file"));
    if (platformStyle && platformStyle->getButtonImages())
        exportButton->setIcon(QIcon(GUIUtil::themedResource("icons", "export")));
    buttons->addWidget(exportButton);
    if (exportOut) *exportOut = exportButton;
    layout->addLayout(buttons);
    return layout;
}

WalletView::~WalletView() { delete progressDialog; }

void WalletView::setMainWindow(QWidget* gui)
{
    if (!gui) return;
    connect(overviewPage, SIGNAL(transactionClicked(QModelIndex)), gui, SLOT(gotoHistoryPage()));
    // What the pages say answers the user's own actions.
    connect(this, SIGNAL(message(QString, QString, unsigned int)), gui, SLOT(answerMessage(QString, QString, unsigned int)));
    connect(this, SIGNAL(encryptionStatusChanged(int)), gui, SLOT(setEncryptionStatus(int)));
    connect(this, SIGNAL(incomingTransaction(QString, int, CAmount, QString, QString, QString, bool, QString, QString)),
            gui, SLOT(incomingTransaction(QString, int, CAmount, QString, QString, QString, bool, QString, QString)));
    connect(this, SIGNAL(hdEnabledStatusChanged(int)), gui, SLOT(setHDStatus(int)));
}

void WalletView::setClientModel(ClientModel* model)
{
    clientModel = model;
    overviewPage->attachClientModel(model);
    sendCoinsPage->attachClientModel(model);
    receiveCoinsPage->setClientModel(model);
    assetsPage->setClientModel(model);
    candyPage->setClientModel(model);
    if (masternodeListPage) masternodeListPage->attachClientModel(model);
    if (!model) return;
    // The tip reached the height where the fork's rules change what the records show: read them again.
    connect(model, &ClientModel::updateForbitChanged, this, [this](bool) { updateAssetsDisplay(true); });
}

void WalletView::setWalletModel(WalletModel* model)
{
    walletModel = model;
    TransactionTableModel* table = model ? model->getTransactionTableModel() : nullptr;
    transactionView->setModel(model);
    lockedTransactionView->setModel(model);
    candyRecordView->setModel(model);
    assetsRecordView->setModel(model);
    applicationsRecordView->setModel(model);
    applicationsPage->setWalletModel(model);
    overviewPage->attachWalletModel(model);
    sendCoinsPage->attachWalletModel(model);
    receiveCoinsPage->setModel(model);
    assetsPage->setWalletModel(model);
    candyPage->setWalletModel(model);
    if (masternodeListPage) masternodeListPage->attachWalletModel(model);
    usedSendingAddressesPage->setModel(model ? model->getAddressTableModel() : nullptr);
    usedReceivingAddressesPage->setModel(model ? model->getAddressTableModel() : nullptr);
    if (!model) return;
    connect(sendCoinsPage, &SendCoinsDialog::message, this, &WalletView::message);

    connect(model, &WalletModel::message, this, &WalletView::message);
    connect(model, &WalletModel::encryptionStatusChanged, this, &WalletView::encryptionStatusChanged);
    updateEncryptionStatus();
    Q_EMIT hdEnabledStatusChanged(model->hdEnabled() ? 1 : 0);
    if (table) connect(table, &TransactionTableModel::recordsInserted, this, &WalletView::processNewTransaction);
    connect(model, &WalletModel::requireUnlock, this, &WalletView::unlockWallet);
    connect(model, &WalletModel::showProgress, this, &WalletView::showProgress);

    // The updater runs on its own thread: its lists arrive as queued calls (its types registered by it).
    if (CUpdateTransaction* updater = model->getUpdateTransaction())
        overviewAssetsConnection = connect(updater, &CUpdateTransaction::updateOverviePage, overviewPage,
                                           &OverviewPage::updateAssetsInfo);
    if (CUpdateTransaction* updater = model->getUpdateTransaction())
        assetsPageConnection = connect(updater, &CUpdateTransaction::updateAssetPage,
                                       assetsPage->getAssetsDistribute(), &AssetsDistribute::updateAssetsInfo);
    if (CUpdateTransaction* updater = model->getUpdateTransaction())
        candyPageConnection =
            connect(updater, &CUpdateTransaction::updateCandyPage, candyPage, &::CandyPage::updateAssetsInfo);
    if (CUpdateTransaction* updater = model->getUpdateTransaction())
        connect(updater, &CUpdateTransaction::updateAssetDisplayInfo, sendCoinsPage,
                &SendCoinsDialog::updateAssetDisplayInfo_slot);
    sendCoinsPage->connectBalanceUpdates();
    connect(model, &WalletModel::loadWalletFinish, this, &WalletView::loadWalletFinish_slot);
}

bool WalletView::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    gotoSendCoinsPage();
    return sendCoinsPage->acceptPaymentRequest(recipient);
}

void WalletView::setSyncWarningVisible(bool show) { overviewPage->setSyncWarningVisible(show); }

int WalletView::currentPageKind() const
{
    const QWidget* shown = currentWidget();
    if (shown == transactionsPage) return HistoryPage;
    if (shown == lockedTransactionsPage) return LockedHistoryPage;
    if (shown == candyPage) return CandyPage;
    if (shown == assetsPage) return AssetsPage;
    if (shown == applicationsPage) return ApplicationsPage;
    return OtherPage;
}

void WalletView::gotoRecordPage(RecordPage& page)
{
    if (page.refreshPending) {
        page.refreshPending = false;
        page.refresh();
    }
    setCurrentWidget(page.page);
}

void WalletView::requestRefresh(RecordPage& page)
{
    page.refreshPending = true;
    if (currentWidget() != page.page) return;
    page.refreshPending = false;
    page.view->setUpdatesEnabled(false);
    page.refresh();
    page.view->setUpdatesEnabled(true);
}

void WalletView::gotoOverviewPage() { setCurrentWidget(overviewPage); }
void WalletView::gotoHistoryPage() { gotoRecordPage(history); }
void WalletView::gotoLockedHistoryPage() { gotoRecordPage(lockedHistory); }
void WalletView::gotoAssetsPage() { gotoRecordPage(assets); }
void WalletView::gotoApplicationPage() { gotoRecordPage(applications); }
void WalletView::gotoCandyPage() { gotoRecordPage(candy); }

void WalletView::gotoMasternodePage()
{
    if (masternodeListPage && MasternodeTabEnabled()) setCurrentWidget(masternodeListPage);
}

void WalletView::gotoReceiveCoinsPage() { setCurrentWidget(receiveCoinsPage); }

void WalletView::gotoSendCoinsPage(QString addr)
{
    setCurrentWidget(sendCoinsPage);
    if (!addr.isEmpty()) sendCoinsPage->prefillAddress(addr);
}

void WalletView::gotoSignMessageTab(QString addr)
{
    SignVerifyMessageDialog* dialog = openSignVerifyDialog();
    dialog->showSignTab(true);
    if (!addr.isEmpty()) dialog->presetSignAddress(addr);
}

void WalletView::gotoVerifyMessageTab(QString addr)
{
    SignVerifyMessageDialog* dialog = openSignVerifyDialog();
    dialog->showVerifyTab(true);
    if (!addr.isEmpty()) dialog->presetVerifyAddress(addr);
}

SignVerifyMessageDialog* WalletView::openSignVerifyDialog()
{
    // A window of its own that goes when closed.
    auto* dialog = new SignVerifyMessageDialog(platformStyle, this);
    dialog->setWindowFlags(Qt::Window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModel(walletModel);
    return dialog;
}

void WalletView::refreshHistoryPage() { requestRefresh(history); }
void WalletView::refreshLockedHistoryPage() { requestRefresh(lockedHistory); }
void WalletView::refreshCandyPage() { requestRefresh(candy); }
void WalletView::refreshAssetsPage() { requestRefresh(assets); }
void WalletView::refreshApplicationsPage() { requestRefresh(applications); }

void WalletView::processNewTransaction(int start, int)
{
    if (!walletModel || !clientModel || clientModel->inInitialBlockDownload()) return;
    TransactionTableModel* ttm = walletModel->getTransactionTableModel();
    // The rows of notices held back during a rescan or an import are not news to the user.
    if (!ttm || !walletModel->getUpdateTransaction() ||
        walletModel->getUpdateTransaction()->processingQueuedTransactions())
        return;

    const QString date = ttm->index(start, TransactionTableModel::DateColumn).data().toString();
    const CAmount amount = static_cast<CAmount>(
        ttm->index(start, TransactionTableModel::AmountColumn).data(Qt::EditRole).toULongLong());
    const QString type = ttm->index(start, TransactionTableModel::TypeColumn).data().toString();
    const QModelIndex index = ttm->index(start, 0);
    const QString address = index.data(TransactionTableModel::AddressTextRole).toString();
    const QString label = index.data(TransactionTableModel::AddressLabelRole).toString();
    const bool isCoin = index.data(TransactionTableModel::CoinRecordRole).toBool();
    const QString assetUnit = index.data(TransactionTableModel::AmountUnitRole).toString();
    const QString assetName = index.data(TransactionTableModel::AssetNameRole).toString();
    const int unit = isCoin ? walletModel->getOptionsModel()->displayUnit()
                            : index.data(TransactionTableModel::AssetDecimalsRole).toInt();
    Q_EMIT incomingTransaction(date, unit, amount, type, address, label, isCoin, assetUnit, assetName);
}

void WalletView::encryptWallet(bool status)
{
    if (!walletModel) return;
    AskPassphraseDialog dlg(status ? AskPassphraseDialog::EncryptMode : AskPassphraseDialog::DecryptMode, this);
    dlg.setModel(walletModel);
    dlg.exec();
    updateEncryptionStatus();
}

void WalletView::changePassphrase()
{
    AskPassphraseDialog dlg(AskPassphraseDialog::ChangeMode, this);
    dlg.setModel(walletModel);
    dlg.exec();
}

void WalletView::unlockWallet(bool fAnonymizeOnly)
{
    if (!walletModel) return;
    const WalletModel::EncryptionStatus status = walletModel->getEncryptionStatus();
    // From mixing only, a full unlock is still to be asked for.
    if (status == WalletModel::Locked || (status == WalletModel::UnlockedForMixingOnly && !fAnonymizeOnly)) {
        AskPassphraseDialog dlg(fAnonymizeOnly ? AskPassphraseDialog::MixingUnlockMode : AskPassphraseDialog::UnlockMode,
                                this);
        dlg.setModel(walletModel);
        dlg.exec();
    }
}

void WalletView::backupWallet()
{
    const QString caption = tr("Backup Wallet");
    const QString filter = tr("Wallet Data (*.dat)");
    const QString filename = askBackupFileName
                                 ? askBackupFileName(this, caption, filter)
                                 : GUIUtil::askSaveFileName(this, caption, QString(), filter, nullptr);
    if (filename.isEmpty()) return;
    QString why = tr("the wallet is not open");
    if (walletModel && walletModel->copyWalletFile(filename, &why)) {
        Q_EMIT message(tr("Backup Successful"), tr("The wallet data was successfully saved to %1.").arg(filename), 0);
    } else {
        Q_EMIT message(tr("Backup Failed"),
                       tr("There was an error trying to save the wallet data to %1: %2.").arg(filename, why),
                       BACKUP_FAILED_STYLE);
    }
}

void WalletView::lockWallet()
{
    if (walletModel) walletModel->setLockState(true, SecureString(), false);
}

void WalletView::usedSendingAddresses() { showAddressBookPage(usedSendingAddressesPage); }
void WalletView::usedReceivingAddresses() { showAddressBookPage(usedReceivingAddressesPage); }

void WalletView::showAddressBookPage(AddressBookPage* page)
{
    if (!walletModel) return;
    page->show();
    page->raise();
    page->activateWindow();
}

void WalletView::updateEncryptionStatus()
{
    if (walletModel) Q_EMIT encryptionStatusChanged(walletModel->getEncryptionStatus());
}

void WalletView::showProgress(const QString& title, int nProgress)
{
    // A step an RPC call runs names itself in English, as its answer does: the window translates it.
    GUIUtil::showProgressStep(progressDialog, QString::fromStdString(translateCoreText(title.toUtf8().constData())),
                              nProgress);
}

void WalletView::requestedSyncWarningInfo() { Q_EMIT outOfSyncWarningClicked(); }

void WalletView::trxAmount(const QString& amount) { transactionSum->setText(amount); }
void WalletView::lockedTrxAmount(const QString& amount) { lockedTransactionSum->setText(amount); }
void WalletView::assetsTrxAmount(const QString& amount) { assetsTransactionSum->setText(amount); }
void WalletView::candyTrxAmount(const QString& amount) { candyTransactionSum->setText(amount); }

void WalletView::updateAssetsDisplay(bool updateAsset)
{
    if (updateAsset) receiveCoinsPage->markAssetListReload();
    if (!updateAsset || !walletModel) return;
    for (TransactionTableModel* table :
         {walletModel->getTransactionTableModel(), walletModel->getLockedTransactionTableModel(),
          walletModel->getAssetsDistributeRecordModel(), walletModel->getCandyTableModel(),
          walletModel->getApplicationsRegistRecordModel()}) {
        if (table) table->clearRecords();
    }
    reloadWalletData();
}

void WalletView::loadWalletFinish_slot()
{
    LogPrintCategory(nullptr, "WalletView: loadWalletFinish_slot start refresh page\n");
    transactionView->refreshTransactions();
    for (RecordHistoryView* view : std::initializer_list<RecordHistoryView*>{
             lockedTransactionView, candyRecordView, assetsRecordView, applicationsRecordView})
        view->refreshRecords();
    LogPrintCategory(nullptr, "WalletView: loadWalletFinish_slot end refresh page\n");
    // After a reload it comes again: the balance thread is made only once and the updater restarts.
    if (walletModel) walletModel->startBalanceThread();
}

void WalletView::reloadWalletData()
{
    if (!walletModel) return;
    walletModel->loadWallet();
    overviewPage->setBalance(walletModel->getBalance(), walletModel->getPendingBalance(),
                             walletModel->getImmatureTotal(), walletModel->getLockedBalance(),
                             walletModel->getMixedBalance(true), walletModel->getWatchOnlyAvailable(),
                             walletModel->getWatchOnlyPending(), walletModel->getWatchOnlyImmature(),
                             walletModel->getWatchOnlyLocked());
}

void WalletView::detachUpdater()
{
    // The node deletes the wallet on the core thread next, while this thread goes on with its timers.
    overviewPage->stopNodeReads();
    // A claim's worker holds the wallet on a thread of its own.
    candyPage->finishClaims();
    disconnect(overviewAssetsConnection);
    disconnect(assetsPageConnection);
    disconnect(candyPageConnection);
    if (!walletModel) return;
    disconnect(walletModel, nullptr, sendCoinsPage, nullptr);
    if (CUpdateTransaction* updater = walletModel->getUpdateTransaction()) disconnect(updater, nullptr, sendCoinsPage, nullptr);
    // The model outlives the view until the node has shut down; nothing of it may reach the freed wallet.
    walletModel->detachFromWallet();
}
