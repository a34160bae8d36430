#include <qt/fork/forkrecordviews.h>

#include <qt/models/forkrecordmodels.h>
#include <qt/base/guiutil.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/wallet/transactionfilterproxy.h>
#include <qt/models/walletmodel.h>

#include <QAction>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>

namespace {

constexpr quint32 ALL_TYPES = TransactionFilterProxy::ALL_TYPES;

// Status and watch-only icon columns are the same narrow width in every list.
constexpr int STATUS_WIDTH = 25;
constexpr int WATCHONLY_WIDTH = 23;

} // namespace

// ---- The fork lists' common part -----------------------------------------------------------

ForkRecordView::ForkRecordView(const PlatformStyle* platformStyle, SumKind sumKind, QWidget* parent)
    : RecordHistoryView(platformStyle, sumKind, parent)
{
    contextMenu->setStyleSheet("font-size:12px;");
}

QHBoxLayout* ForkRecordView::startBar()
{
    QHBoxLayout* bar = new QHBoxLayout();
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(extraSpacing ? 0 : 1);
    bar->addSpacing(extraSpacing ? 6 : 5);
    return bar;
}

void ForkRecordView::finishBar(QHBoxLayout* bar)
{
    // The filters end where the table's scroll bar begins.
    bar->addSpacing(recordTable->verticalScrollBar()->sizeHint().width() + (extraSpacing ? 2 : 0));
    buildFrame(bar);
    recordTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

QComboBox* ForkRecordView::addTypeChoice(QHBoxLayout* bar, int width, const QList<QPair<QString, quint32>>& items,
                                         const QString& key)
{
    typeKey = key;
    typeChoice = new QComboBox(this);
    typeChoice->setObjectName("typeWidget");
    typeChoice->setFixedWidth(width);
    for (const auto& item : items) typeChoice->addItem(item.first, item.second);
    typeChoice->setCurrentIndex(QSettings().value(key).toInt());
    typeChoice->setStyleSheet(GUIUtil::SMALL_COMBO_STYLE);
    bar->addWidget(typeChoice);
    connect(typeChoice, QOverload<int>::of(&QComboBox::activated), this, &ForkRecordView::chooseType);
    return typeChoice;
}

void ForkRecordView::chooseType(int idx)
{
    if (!proxy || !typeChoice || idx < 0) return;
    proxy->setTypeFilter(typeChoice->itemData(idx).toUInt());
    QSettings().setValue(typeKey, idx);
}

void ForkRecordView::changedAssetsName(const QString& name)
{
    if (proxy) proxy->setAssetsNamePrefix(name);
}

void ForkRecordView::changedPrefix(const QString& prefix)
{
    if (proxy) proxy->setAddressPrefix(prefix);
}

// ---- Locked outputs ------------------------------------------------------------------------

LockedTransactionView::LockedTransactionView(const PlatformStyle* platformStyle, QWidget* parent)
    : ForkRecordView(platformStyle, FirstRowSum, parent)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    assetsNameWidth = screen && screen->geometry().width() > 1279 ? 140 : 90;

    QHBoxLayout* bar = startBar();
    addWatchOnlyChoice(bar);
    addDateChoice(bar, styled(125))->setStyleSheet(GUIUtil::SMALL_COMBO_STYLE);
    using T = TransactionRecord;
    auto bit = [](int type) { return TransactionFilterProxy::TYPE(type); };
    addTypeChoice(bar, styled(90),
                  {{tr("All"), ALL_TYPES},
                   {tr("Received with"), bit(T::ReceivedWithAddress) | bit(T::ReceivedFromOther)},
                   {tr("Sent to"), bit(T::SentToAddress) | bit(T::SentToOther)},
                   {tr("To yourself"), bit(T::PaymentToSelf)},
                   {tr("Other"), bit(T::Other)}},
                  "lockedTransactionType");
    assetsNameWidget = addSearchField(bar, "assetsNameWidget", tr("Enter assets name to search"),
                                      styled(assetsNameWidth));
    addressWidget = addSearchField(bar, "addressWidget", tr("Enter address or label to search"), 0);
    addAmountField(bar, styled(130));
    finishBar(bar);

    fillMenu({copyAddressAction, copyLabelAction, copyAmountAction, copyAssetNameAction, copyTxIDAction,
              copyTxHexAction, copyTxPlainTextAction, showDetailsAction, nullptr, abandonAction, editLabelAction});

    connect(assetsNameWidget, &QLineEdit::textChanged, this, &LockedTransactionView::changedAssetsName);
    connect(addressWidget, &QLineEdit::textChanged, this, &LockedTransactionView::changedPrefix);
    connect(amountWidget, &QLineEdit::textChanged, this, &LockedTransactionView::changedAmount);
}

void LockedTransactionView::setModel(WalletModel* model)
{
    using M = LockedTransactionTableModel;
    if (!attachModel(model, model ? model->getLockedTransactionTableModel() : nullptr, M::AddressColumn, true)) return;
    recordTable->setColumnWidth(M::StatusColumn, STATUS_WIDTH);
    recordTable->setColumnWidth(M::WatchOnlyColumn, WATCHONLY_WIDTH);
    recordTable->setColumnWidth(M::DateColumn, 125);
    recordTable->setColumnWidth(M::AssetsNameColumn, assetsNameWidth);
    recordTable->setColumnWidth(M::TypeColumn, 90);
    recordTable->setColumnWidth(M::AmountColumn, 130);
    // The record table widens these where a language's title needs more.
    recordTable->setColumnWidth(M::LockedMonthColumn, 95);
    recordTable->setColumnWidth(M::UnlockHeightColumn, 98);
    recordTable->setColumnWidth(M::LockStatusColumn, 92);
    recordTable->setStyleSheet("QTableView{padding-left:5px;}");
    chooseType(typeChoice->currentIndex());
    restoreDateChoice();
}

void LockedTransactionView::changedAmount(const QString& amount) { applyCoinMinimum(amount); }

void LockedTransactionView::exportClicked()
{
    using M = LockedTransactionTableModel;
    exportRows({tr("Export Locked Transaction History"),
                tr("There was an error trying to save the locked transaction history to %1: %2."),
                tr("The locked transaction history was successfully saved to %1.")},
               {{tr("Confirmed"), 0, M::CountsForBalanceRole},
                {tr("Watch-only"), M::WatchOnlyColumn, Qt::EditRole},
                {tr("Date"), 0, M::DateRole},
                {tr("Type"), M::TypeColumn, Qt::EditRole},
                {tr("Asset Name"), 0, M::AssetNameRole},
                {tr("Label"), 0, M::AddressLabelRole},
                {tr("Address"), 0, M::AddressTextRole},
                {tr("Locked Month"), 0, M::LockMonthsRole},
                {tr("Unlocked Height"), 0, M::UnlockHeightRole},
                {tr("Locked Status"), 0, M::LockStateRole},
                {amountTitle(), 0, M::AmountTextRole},
                {tr("Transaction ID"), 0, M::SubTxIdRole}});
}

// ---- Asset issues --------------------------------------------------------------------------

AssetsDistributeRecordView::AssetsDistributeRecordView(const PlatformStyle* platformStyle, QWidget* parent)
    : ForkRecordView(platformStyle, AssetSum, parent)
{
    QHBoxLayout* bar = startBar();
    addWatchOnlyChoice(bar);
    addDateChoice(bar, styled(125))->setStyleSheet(GUIUtil::SMALL_COMBO_STYLE);
    assetsNameWidget = addSearchField(bar, "assetsNameWidget", tr("Enter assets name to search"), styled(140));
    addTypeChoice(bar, styled(235),
                  {{tr("All"), ALL_TYPES},
                   {tr("First Distribute"), TransactionFilterProxy::TYPE(TransactionRecord::FirstDistribute)},
                   {tr("Add Distribute"), TransactionFilterProxy::TYPE(TransactionRecord::AddDistribute)}},
                  "distributeRecordType");
    addressWidget = addSearchField(bar, "addressWidget", tr("Enter address or label to search"), 0);
    addAmountField(bar, styled(130));
    finishBar(bar);

    QAction* copyAssetIdAction = new QAction(tr("Copy asset ID"), this);
    fillMenu({copyAddressAction, copyLabelAction, copyAmountAction, copyAssetNameAction, copyAssetIdAction,
              copyTxIDAction, copyTxHexAction, copyTxPlainTextAction, showDetailsAction, nullptr, abandonAction,
              editLabelAction});

    connect(copyAssetIdAction, &QAction::triggered, this, &AssetsDistributeRecordView::copyAssetID);
    connect(assetsNameWidget, &QLineEdit::textChanged, this, &AssetsDistributeRecordView::changedAssetsName);
    connect(addressWidget, &QLineEdit::textChanged, this, &AssetsDistributeRecordView::changedPrefix);
    connect(amountWidget, &QLineEdit::textChanged, this, &AssetsDistributeRecordView::changedAssetsAmount);
}

void AssetsDistributeRecordView::setModel(WalletModel* model)
{
    using M = AssetsDistributeRecordModel;
    if (!attachModel(model, model ? model->getAssetsDistributeRecordModel() : nullptr, M::AddressColumn, true)) return;
    // Newest issue first.
    recordTable->sortByColumn(M::DateColumn, Qt::DescendingOrder);
    recordTable->setColumnWidth(M::StatusColumn, STATUS_WIDTH);
    recordTable->setColumnWidth(M::WatchOnlyColumn, WATCHONLY_WIDTH);
    recordTable->setColumnWidth(M::DateColumn, 125);
    recordTable->setColumnWidth(M::AssetsNameColumn, 140);
    recordTable->setColumnWidth(M::TypeColumn, 235);
    // An issue's amount runs to sixteen digits and a unit: the column takes what its amounts need,
    // and the address column gives it up, rather than the amount breaking onto a second line.
    recordTable->horizontalHeader()->setSectionResizeMode(M::AmountColumn, QHeaderView::ResizeToContents);
    restoreDateChoice();
    chooseType(typeChoice->currentIndex());
}

void AssetsDistributeRecordView::copyAssetID() { copyRole(TransactionTableModel::AssetIdRole); }

void AssetsDistributeRecordView::changedAssetsAmount(const QString& amount) { applyAssetMinimumText(amount); }

void AssetsDistributeRecordView::exportClicked()
{
    using M = AssetsDistributeRecordModel;
    exportRows({tr("Export Assets Distribute History"),
                tr("There was an error trying to save the assets distribute history to %1: %2."),
                tr("The assets distribute history was successfully saved to %1.")},
               {{tr("Confirmed"), 0, M::CountsForBalanceRole},
                {tr("Watch-only"), M::WatchOnlyColumn, Qt::EditRole},
                {tr("Date"), 0, M::DateRole},
                {tr("Asset Name"), 0, M::AssetNameRole},
                {tr("Type"), M::TypeColumn, Qt::EditRole},
                {tr("Label"), 0, M::AddressLabelRole},
                {tr("Address"), 0, M::AddressTextRole},
                {amountTitle(), 0, M::AmountTextRole},
                {tr("Transaction ID"), 0, M::SubTxIdRole}});
}

// ---- Application registrations -------------------------------------------------------------

ApplicationsRegistRecordView::ApplicationsRegistRecordView(const PlatformStyle* platformStyle, QWidget* parent)
    : ForkRecordView(platformStyle, CoinSum, parent)
{
    QHBoxLayout* bar = startBar();
    addWatchOnlyChoice(bar);
    addDateChoice(bar, styled(140))->setStyleSheet(GUIUtil::SMALL_COMBO_STYLE);
    applicationNameWidget =
        addSearchField(bar, "applicationNameWidget", tr("Enter application name to search"), styled(220));
    applicationIdWidget = addSearchField(bar, "applicationIdWidget", tr("Enter application id to search"), styled(220));
    managerAddressWidget = addSearchField(bar, "managerAddressWidget", tr("Enter manager address to search"), 0);
    finishBar(bar);

    QAction* copyAppNameAction = new QAction(tr("Copy application name"), this);
    QAction* copyAppIdAction = new QAction(tr("Copy application ID"), this);
    fillMenu({copyAddressAction, copyLabelAction, copyAppNameAction, copyAppIdAction, copyTxIDAction, copyTxHexAction,
              copyTxPlainTextAction, showDetailsAction, nullptr, abandonAction, editLabelAction});

    connect(copyAppNameAction, &QAction::triggered, this, &ApplicationsRegistRecordView::copyAppName);
    connect(copyAppIdAction, &QAction::triggered, this, &ApplicationsRegistRecordView::copyAppID);
    connect(applicationIdWidget, &QLineEdit::textChanged, this, &ApplicationsRegistRecordView::changedApplicationId);
    connect(applicationNameWidget, &QLineEdit::textChanged, this,
            &ApplicationsRegistRecordView::changedApplicationName);
    connect(managerAddressWidget, &QLineEdit::textChanged, this, &ApplicationsRegistRecordView::changedPrefix);
}

void ApplicationsRegistRecordView::setModel(WalletModel* model)
{
    using M = ApplicationsRegistRecordModel;
    if (!attachModel(model, model ? model->getApplicationsRegistRecordModel() : nullptr, M::ManagerAddressColumn, true))
        return;
    recordTable->setColumnWidth(M::StatusColumn, STATUS_WIDTH);
    recordTable->setColumnWidth(M::WatchOnlyColumn, WATCHONLY_WIDTH);
    recordTable->setColumnWidth(M::DateColumn, 140);
    recordTable->setColumnWidth(M::AppNameColumn, 220);
    recordTable->setColumnWidth(M::AppIdColumn, 220);
    restoreDateChoice();
}

void ApplicationsRegistRecordView::copyAppName() { copyRole(TransactionTableModel::AppNameRole); }
void ApplicationsRegistRecordView::copyAppID() { copyRole(TransactionTableModel::AppIdRole); }

void ApplicationsRegistRecordView::changedApplicationName(const QString& name)
{
    if (proxy) proxy->setAppNamePrefix(name);
}

void ApplicationsRegistRecordView::changedApplicationId(const QString& id)
{
    if (proxy) proxy->setAppIdPrefix(id);
}

void ApplicationsRegistRecordView::changedAmount(const QString& amount)
{
    if (!proxy) return;
    QString text = amount;
    text.replace(',', '.');
    const OptionsModel* options = walletModel ? walletModel->getOptionsModel() : nullptr;
    CAmount minimum = 0;
    if (!PelorinUnits::parse(options ? options->displayUnit() : PelorinUnits::VESK, text, &minimum)) minimum = 0;
    proxy->setMinAmount(minimum, QString());
}

void ApplicationsRegistRecordView::exportClicked()
{
    using M = ApplicationsRegistRecordModel;
    exportRows({tr("Export Application Registry History"),
                tr("There was an error trying to save the Application registry history to %1: %2."),
                tr("The Application registry history was successfully saved to %1.")},
               {{tr("Confirmed"), 0, M::CountsForBalanceRole},
                {tr("Watch-only"), M::WatchOnlyColumn, Qt::EditRole},
                {tr("Date"), 0, M::DateRole},
                {tr("Application Name"), 0, M::AppNameRole},
                {tr("Application ID"), 0, M::AppIdRole},
                {tr("Label"), 0, M::AddressLabelRole},
                {tr("Admin Address"), 0, M::AddressTextRole},
                {tr("Transaction ID"), 0, M::SubTxIdRole}});
}

// ---- Candy ---------------------------------------------------------------------------------

CandyView::CandyView(const PlatformStyle* platformStyle, QWidget* parent)
    : ForkRecordView(platformStyle, AssetSum, parent)
{
    QHBoxLayout* bar = startBar();
    addWatchOnlyChoice(bar);
    addDateChoice(bar, styled(125))->setStyleSheet(GUIUtil::SMALL_COMBO_STYLE);
    assetsNameWidget = addSearchField(bar, "assetsNameWidget", tr("Enter assets name to search"), styled(140));
    addressWidget = addSearchField(bar, "addressWidget", tr("Enter address or label to search"), 0);
    addAmountField(bar, styled(130));
    finishBar(bar);

    fillMenu({copyAddressAction, copyLabelAction, copyAmountAction, copyAssetNameAction, copyTxIDAction,
              copyTxHexAction, copyTxPlainTextAction, showDetailsAction, nullptr, abandonAction, editLabelAction});

    connect(assetsNameWidget, &QLineEdit::textChanged, this, &CandyView::changedAssetsName);
    connect(addressWidget, &QLineEdit::textChanged, this, &CandyView::changedPrefix);
    connect(amountWidget, &QLineEdit::textChanged, this, &CandyView::changedAmount);
}

void CandyView::setModel(WalletModel* model)
{
    using M = CandyTableModel;
    // Every claimed candy whatever its record type.
    if (!attachModel(model, model ? model->getCandyTableModel() : nullptr, M::AddressColumn, false)) return;
    recordTable->setColumnWidth(M::StatusColumn, STATUS_WIDTH);
    recordTable->setColumnWidth(M::WatchOnlyColumn, WATCHONLY_WIDTH);
    recordTable->setColumnWidth(M::DateColumn, 125);
    recordTable->setColumnWidth(M::AssetsNameColumn, 140);
    recordTable->setColumnWidth(M::AmountColumn, styled(130));
    restoreDateChoice();
}

void CandyView::changedAmount(const QString& amount) { applyAssetMinimumText(amount); }

void CandyView::exportClicked()
{
    using M = CandyTableModel;
    exportRows({tr("Export Get Candy History"), tr("There was an error trying to save the get candy history to %1: %2."),
                tr("The get candy history was successfully saved to %1.")},
               {{tr("Confirmed"), 0, M::CountsForBalanceRole},
                {tr("Watch-only"), M::WatchOnlyColumn, Qt::EditRole},
                {tr("Date"), 0, M::DateRole},
                {tr("Asset Name"), 0, M::AssetNameRole},
                {tr("Label"), 0, M::AddressLabelRole},
                {tr("Address"), 0, M::AddressTextRole},
                {amountTitle(), 0, M::AmountTextRole},
                {tr("Transaction ID"), 0, M::SubTxIdRole}});
}
