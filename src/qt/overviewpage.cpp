/*
 * Shows the wallet's balances, its newest transactions and a row for each asset on one page.
 * attachWalletModel connects the models: balances arrive through setBalance, transactions through
 * a proxy that lets the first few table rows pass, and a unit change through updateDisplayUnit.
 * setBalance keeps the last amounts in members so that updateDisplayUnit can draw them again
 * without asking the wallet. Asset rows take another path: updateAssetsInfo matches the reported
 * list against the rows already in the layout and adds what is new.
 */
#include <qt/overviewpage.h>
#include <ui_overviewpage.h>

#include <qt/clientmodel.h>
#include <qt/guithemes.h>
#include <qt/optionsmodel.h>
#include <qt/overviewentry.h>
#include <qt/pelorinunits.h>
#include <qt/transactiontablemodel.h>
#include <qt/txviewdelegate.h>
#include <qt/updatetransaction.h>
#include <qt/walletmodel.h>

#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QSortFilterProxyModel>

namespace {

/** The first rows of the transaction table, which holds its rows newest first. */
class RecentTransactionsFilter : public QSortFilterProxyModel
{
public:
    // The count is fixed for the proxy's life; parent owns the proxy.
    RecentTransactionsFilter(int limitIn, QObject* parent) : QSortFilterProxyModel(parent), limit(limitIn) {}

    // The base class takes the source first, so its own row mapping is in place before the extra
    // connections ask for filtering again. A null source leaves nothing to connect to.
    void setSourceModel(QAbstractItemModel* source) override
    {
        QSortFilterProxyModel::setSourceModel(source);
        if (!source) return;
        // A row inserted at the top pushes the oldest shown one out: the filter is asked again.
        connect(source, &QAbstractItemModel::rowsInserted, this, &RecentTransactionsFilter::invalidateFilter);
        // A removal pulls a row into range: with a limit of 5, removing row 2 turns row 5 into row
        // 4, which must now be accepted.
        connect(source, &QAbstractItemModel::rowsRemoved, this, &RecentTransactionsFilter::invalidateFilter);
    }

protected:
    // Tests the position in the source, not the content, so a limit of 5 accepts rows 0 to 4. It
    // yields the newest rows only while the source keeps them at the top.
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override { return sourceRow < limit; }

private:
    int limit;
};

// The box an icon is fitted into, in pixels; see setBalanceButtonIcon.
constexpr int BALANCE_ICON_WIDTH = 20;
constexpr int BALANCE_ICON_HEIGHT = 25;

} // namespace

// The widgets behind ui exist only after setupUi, so it has to come before every other use of
// them. The delegate is a child of the page and is freed with it.
OverviewPage::OverviewPage(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QWidget(parent), ui(new Ui::OverviewPage), platformStyle(platformStyleIn),
      txdelegate(new TxViewDelegate(platformStyleIn, this))
{
    ui->setupUi(this);
    ui->labelQuelmixSyncStatus->setText("(" + tr("out of sync") + ")");
    // The mixing panel comes with the mixing client's page; until then only its switch row shows.
    ui->frameQuelmix->setVisible(false);
    ui->labelQuelmixSyncStatus->setVisible(true);

    // A plain child widget does not paint its own background; the white brush shows only because
    // autoFillBackground is switched on as well.
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(Qt::white));
    setPalette(pal);
    setAutoFillBackground(true);

    setBalanceButtonIcon(ui->labelAvailable, "available");
    setBalanceButtonIcon(ui->labelPending, "pending");
    setBalanceButtonIcon(ui->labelImmature, "immature");
    setBalanceButtonIcon(ui->labelLocked, "locked");
    setBalanceButtonIcon(ui->labelTotal, "total");

    ui->listTransactions->setItemDelegate(txdelegate);
    ui->listTransactions->setIconSize(QSize(TxViewDelegate::DECORATION_SIZE, TxViewDelegate::DECORATION_SIZE));
    // Room for the full count of rows, each as high as its icon plus 2 pixels, so the list need
    // not scroll to show them.
    ui->listTransactions->setMinimumHeight(NUM_RECENT_TRANSACTIONS * (TxViewDelegate::DECORATION_SIZE + 2));
    ui->listTransactions->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(ui->listTransactions, &QListView::clicked, this, &OverviewPage::handleTransactionClicked);

    ui->labelAlerts->setVisible(false);
    // Without tracking, Qt reports mouse moves only while a button is held. The setting is not
    // inherited by children, so the containers are set one by one.
    for (QWidget* w : std::initializer_list<QWidget*>{this, ui->frame, ui->frameMix, ui->frameOtherAssets,
                                                      ui->frameQuelmix, ui->scrollAreaWidgetContents})
        w->setMouseTracking(true);
}

OverviewPage::~OverviewPage() { delete ui; }

// Fits the themed image into the icon box and keeps its proportions: a 64x64 image becomes 20x20,
// not 20x25.
void OverviewPage::setBalanceButtonIcon(QToolButton* button, const QString& name)
{
    const QImage image(GUIUtil::themedResource("icons", name));
    button->setIcon(QPixmap::fromImage(image.scaled(BALANCE_ICON_WIDTH, BALANCE_ICON_HEIGHT, Qt::KeepAspectRatio,
                                                    Qt::FastTransformation)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

// The view's index belongs to the proxy. It is mapped back so that receivers of transactionClicked
// get an index of the transaction table itself.
void OverviewPage::handleTransactionClicked(const QModelIndex& index)
{
    if (recentFilter) Q_EMIT transactionClicked(recentFilter->mapToSource(index));
}

// The signal reports changes only, so the warnings that stand at this moment are read once by
// hand.
void OverviewPage::attachClientModel(ClientModel* model)
{
    clientModel = model;
    if (!model) return;
    connect(model, &ClientModel::alertsChanged, this, &OverviewPage::updateAlerts);
    updateAlerts(model->statusBarWarnings());
}

// walletModel is set before the early return and before updateDisplayUnit, which reads it. Without
// an options model nothing gets connected; without a transaction table only the list stays empty.
void OverviewPage::attachWalletModel(WalletModel* model)
{
    walletModel = model;
    if (!model || !model->getOptionsModel()) return;
    if (TransactionTableModel* table = model->getTransactionTableModel()) {
        recentFilter = new RecentTransactionsFilter(NUM_RECENT_TRANSACTIONS, this);
        recentFilter->setSourceModel(table);
        ui->listTransactions->setModel(recentFilter);
        ui->listTransactions->setModelColumn(TransactionTableModel::AddressColumn);
    }
    // Sets the unit before balances can arrive, so the first setBalance already formats with the
    // user's choice.
    updateDisplayUnit();
    // The balance thread emits them.
    qRegisterMetaType<CAmount>("CAmount");
    connect(model, &WalletModel::balanceChanged, this, &OverviewPage::setBalance);
    connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this, &OverviewPage::updateDisplayUnit);
    // Sets the starting state; the connection below covers later changes.
    updateWatchOnlyLabels(model->hasWatchOnly());
    connect(model, &WalletModel::notifyWatchonlyChanged, this, &OverviewPage::updateWatchOnlyLabels);
}

// Stores the amounts, then writes the labels. The total leaves out the anonymized amount: 500
// available, 20 pending, 0 immature, 100 locked and 300 anonymized give 620, not 920. The
// watch-only amounts have a total of their own and are never added to the wallet's.
void OverviewPage::setBalance(const CAmount& balance, const CAmount& unconfirmedBalance,
                              const CAmount& immatureBalance, const CAmount& lockedAmount,
                              const CAmount& anonymizedBalance, const CAmount& watchOnlyBalance,
                              const CAmount& watchUnconfBalance, const CAmount& watchImmatureBalance,
                              const CAmount& watchLockedBalance)
{
    currentBalance = balance;
    currentUnconfirmedBalance = unconfirmedBalance;
    currentImmatureBalance = immatureBalance;
    currentLockedAmount = lockedAmount;
    currentAnonymizedBalance = anonymizedBalance;
    currentWatchOnlyBalance = watchOnlyBalance;
    currentWatchUnconfBalance = watchUnconfBalance;
    currentWatchImmatureBalance = watchImmatureBalance;
    currentWatchLockedBalance = watchLockedBalance;

    // One formatter for every label, so they share the unit and the rounding; it reads
    // nDisplayUnit at the time of the call.
    const auto text = [this](CAmount amount) {
        return PelorinUnits::floorWithUnit(nDisplayUnit, amount, false, PelorinUnits::separatorAlways);
    };
    ui->labelAvailable->setText(tr("Available:") + "\n" + text(balance));
    ui->labelPending->setText(tr("Pending:") + "\n" + text(unconfirmedBalance));
    ui->labelImmature->setText(tr("Immature:") + "\n" + text(immatureBalance));
    ui->labelLocked->setText(tr("Locked:") + "\n" + text(lockedAmount));
    // The mixed coins are part of the available ones already.
    ui->labelTotal->setText(tr("Total:") + "\n" +
                            text(balance + unconfirmedBalance + immatureBalance + lockedAmount));
    ui->labelAnonymized->setText(text(anonymizedBalance));
    ui->labelWatchAvailable->setText(text(watchOnlyBalance));
    ui->labelWatchPending->setText(text(watchUnconfBalance));
    ui->labelWatchImmature->setText(text(watchImmatureBalance));
    ui->labelWatchLocked->setText(text(watchLockedBalance));
    ui->labelWatchTotal->setText(
        text(watchOnlyBalance + watchUnconfBalance + watchImmatureBalance + watchLockedBalance));

    // The wallet's own immature label also shows when only the watch-only side has such coins: 0
    // and 50 show both labels, 50 and 0 show the first alone.
    ui->labelImmature->setVisible(immatureBalance != 0 || watchImmatureBalance != 0);
    ui->labelWatchImmature->setVisible(watchImmatureBalance != 0);
}

// Passes the unit to the delegate, which formats the list, and runs setBalance again with the
// stored amounts. Does nothing until a wallet model with options is attached.
void OverviewPage::updateDisplayUnit()
{
    if (!walletModel || !walletModel->getOptionsModel()) return;
    nDisplayUnit = walletModel->getOptionsModel()->displayUnit();
    txdelegate->unit = nDisplayUnit;
    // -1 means no balance has arrived yet, and drawing it would show a false amount. A real
    // balance of 0 is drawn.
    if (currentBalance != -1)
        setBalance(currentBalance, currentUnconfirmedBalance, currentImmatureBalance, currentLockedAmount,
                   currentAnonymizedBalance, currentWatchOnlyBalance, currentWatchUnconfBalance,
                   currentWatchImmatureBalance, currentWatchLockedBalance);
    ui->listTransactions->update();
}

// The immature label is only hidden here, never shown: whether it appears depends on its amount,
// which setBalance decides.
void OverviewPage::updateWatchOnlyLabels(bool showWatchOnly)
{
    ui->labelWatchAvailable->setVisible(showWatchOnly);
    ui->labelWatchPending->setVisible(showWatchOnly);
    ui->labelWatchLocked->setVisible(showWatchOnly);
    ui->labelWatchTotal->setVisible(showWatchOnly);
    if (!showWatchOnly) ui->labelWatchImmature->hide();
}

void OverviewPage::updateAlerts(const QString& warnings)
{
    // Shown in the status bar; the page keeps the text only.
    ui->labelAlerts->setText(warnings);
}

void OverviewPage::setSyncWarningVisible(bool show) { ui->labelQuelmixSyncStatus->setVisible(show); }

// Works in two passes: rows that exist get new amounts, then names without a row get one. With a
// row for A and a list of A, B, B, the first pass updates A, and the second adds B once. For a
// name listed twice the first entry counts in both passes.
void OverviewPage::updateAssetsInfo(const QList<AssetBalance>& listAssetBalance)
{
    QSet<QString> seen;
    for (OverViewEntry* entry : assetEntries()) {
        for (const AssetBalance& balance : listAssetBalance) {
            if (balance.strAssetName != entry->assetName()) continue;
            entry->setAssetAmounts(balance.nAvailable, balance.nPending, balance.nLocked, balance.nDecimals,
                                   balance.strAssetUnit);
            entry->refreshAmountLabels();
            seen.insert(entry->assetName());
            break;
        }
    }
    for (const AssetBalance& balance : listAssetBalance) {
        // A name listed twice gets one row.
        if (seen.contains(balance.strAssetName)) continue;
        seen.insert(balance.strAssetName);
        addAssetEntry(balance.strAssetName, balance.nAvailable, balance.nPending, balance.nLocked,
                      balance.strAssetUnit, balance.nDecimals);
    }
}

// New rows go in at the top, so A and then B added to an empty page read B, A from top to bottom.
// The page is the row's parent and owns it.
void OverviewPage::addAssetEntry(const QString& name, CAmount available, CAmount pending, CAmount locked,
                                 const QString& unit, int decimals)
{
    OverViewEntry* entry = new OverViewEntry(platformStyle, this, name, available, pending, locked, unit, decimals);
    entry->attachWalletModel(walletModel);
    // Its amounts show at once, also before the page has a wallet model.
    entry->refreshAmountLabels();
    ui->entries->insertWidget(0, entry);
    // Resizes the scrolled content to fit the added row.
    ui->scrollAreaWidgetContents->resize(ui->scrollAreaWidgetContents->sizeHint());
}

// The layout itself is the only record of the rows. Items that hold no widget, such as spacers,
// and widgets of another class fail the cast and are skipped.
QList<OverViewEntry*> OverviewPage::assetEntries() const
{
    QList<OverViewEntry*> list;
    for (int i = 0; i < ui->entries->count(); ++i) {
        if (auto* entry = qobject_cast<OverViewEntry*>(ui->entries->itemAt(i)->widget())) list.append(entry);
    }
    return list;
}
