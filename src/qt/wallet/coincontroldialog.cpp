/*
 * Shows the wallet's coins as a flat list or grouped by address, and lets the user choose which
 * ones a payment spends. The choice lives in the shared object behind selection, not in the rows:
 * rebuildView ticks rows from it, and viewItemChanged writes each tick back and refreshes the
 * totals. Hidden columns hold the transaction id, output index and sortable numbers that identify
 * and order the rows. Code that changes many rows disables the tree first, as viewItemChanged
 * refreshes only while it is enabled. The totals come from a built payment when there is one,
 * otherwise from an estimate.
 */
#include <qt/wallet/coincontroldialog.h>
#include <ui_coincontroldialog.h>

#include <qt/models/addresstablemodel.h>
#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>
#include <qt/base/guivalues.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/platformstyle.h>
#include <qt/models/preparedtransaction.h>
#include <qt/models/walletmodel.h>

#include <mempool/txmempool.h>
#include <policy/policy.h>
#include <primitives/transaction.h>
#include <util/logging.h>
#include <wallet/coincontrol.h>
#include <wallet/fees.h>
#include <wallet/mixsettings.h>
#include <zaplock/txlock.h>

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <vector>

// Bound to the pointer itself rather than a copy of it, so it follows coinControlState wherever
// that points, but cannot be used to repoint it.
CCoinControl* const& CoinControlDialog::selection = coinControlState;
QList<CAmount>& CoinControlDialog::recipientAmounts = coinControlPayAmounts;
bool CoinControlDialog::feeFromAmount = false;

namespace {

// Sizes for the estimate made when no payment has been built. Two inputs with compressed keys and
// two outputs give 2 * 148 + 2 * 34 + 10 = 374 bytes.
constexpr unsigned int INPUT_BYTES = 148;
constexpr unsigned int UNCOMPRESSED_INPUT_BYTES = 180;
constexpr unsigned int OUTPUT_BYTES = 34;
constexpr unsigned int OVERHEAD_BYTES = 10;
constexpr unsigned int UNCOMPRESSED_PRIORITY_BYTES = 29;
// Change of this amount or more is not tested for dust in the estimate.
constexpr CAmount CHANGE_DUST_BOUND = 1000000;
// A blank that is invisible in the checkbox column but tells a time-locked row from a frozen one,
// which has no text there. isTimeLockedRow looks for exactly this text.
const QString TIME_LOCK_MARK = QStringLiteral(" ");

// Stands in for a recipient's script when pricing outputs: one push of 24 zero bytes, 25 bytes in all.
CScript DummyScript()
{
    CScript script;
    script << std::vector<unsigned char>(24, 0);
    return script;
}

QString lockIcon() { return ":/icons/" + GUIUtil::getThemeName() + "/lock_closed"; }

} // namespace

CoinControlDialog::CoinControlDialog(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::CoinControlDialog), platformStyle(platformStyleIn)
{
    ui->setupUi(this);
    setStyleSheet(GUIUtil::loadThemeStyleSheet());

    contextMenu = new QMenu(this);
    QAction* copyAddressAction = contextMenu->addAction(tr("Copy address"));
    QAction* copyLabelAction = contextMenu->addAction(tr("Copy label"));
    QAction* copyAmountAction = contextMenu->addAction(tr("Copy amount"));
    copyTransactionHashAction = contextMenu->addAction(tr("Copy transaction ID"));
    contextMenu->addSeparator();
    freezeAction = contextMenu->addAction(tr("Freeze unspent"));
    unfreezeAction = contextMenu->addAction(tr("Unfreeze unspent"));
    contextMenu->setStyleSheet("font-size:12px;");
    connect(ui->treeWidget, &QWidget::customContextMenuRequested, this, &CoinControlDialog::showMenu);
    connect(copyAddressAction, &QAction::triggered, this, &CoinControlDialog::copyAddress);
    connect(copyLabelAction, &QAction::triggered, this, &CoinControlDialog::copyLabel);
    connect(copyAmountAction, &QAction::triggered, this, &CoinControlDialog::copyAmount);
    connect(copyTransactionHashAction, &QAction::triggered, this, &CoinControlDialog::copyTransactionHash);
    connect(freezeAction, &QAction::triggered, this, &CoinControlDialog::freezeCoin);
    connect(unfreezeAction, &QAction::triggered, this, &CoinControlDialog::unfreezeCoin);

    // Ties each summary label to its copy action. The texts are only marked for translation here
    // and go through tr in the loop below.
    const struct {
        QLabel* label;
        const char* text;
        void (CoinControlDialog::*slot)();
    } labelActions[] = {
        {ui->labelCoinControlQuantity, QT_TR_NOOP("Copy quantity"), &CoinControlDialog::clipboardQuantity},
        {ui->labelCoinControlAmount, QT_TR_NOOP("Copy amount"), &CoinControlDialog::clipboardAmount},
        {ui->labelCoinControlFee, QT_TR_NOOP("Copy fee"), &CoinControlDialog::clipboardFee},
        {ui->labelCoinControlAfterFee, QT_TR_NOOP("Copy after fee"), &CoinControlDialog::clipboardAfterFee},
        {ui->labelCoinControlBytes, QT_TR_NOOP("Copy bytes"), &CoinControlDialog::clipboardBytes},
        {ui->labelCoinControlLowOutput, QT_TR_NOOP("Copy dust"), &CoinControlDialog::clipboardLowOutput},
        {ui->labelCoinControlChange, QT_TR_NOOP("Copy change"), &CoinControlDialog::clipboardChange},
    };
    for (const auto& entry : labelActions) {
        auto* action = new QAction(tr(entry.text), this);
        connect(action, &QAction::triggered, this, entry.slot);
        entry.label->addAction(action);
    }

    connect(ui->radioTreeMode, &QRadioButton::toggled, this, &CoinControlDialog::radioTreeMode);
    connect(ui->radioListMode, &QRadioButton::toggled, this, &CoinControlDialog::radioListMode);
    connect(ui->treeWidget, &QTreeWidget::itemChanged, this, &CoinControlDialog::viewItemChanged);
    ui->treeWidget->header()->setSectionsClickable(true);
    connect(ui->treeWidget->header(), &QHeaderView::sectionClicked, this, &CoinControlDialog::headerSectionClicked);
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &CoinControlDialog::buttonBoxClicked);
    if (QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok)) ok->setText(tr("Ok"));
    connect(ui->pushButtonSelectAll, &QPushButton::clicked, this, &CoinControlDialog::buttonSelectAllClicked);
    connect(ui->pushButtonToggleFreeze, &QPushButton::clicked, this, &CoinControlDialog::buttonToggleFreezeClicked);

    ui->treeWidget->headerItem()->setText(COLUMN_CHECKBOX, QString());
    // One width for each column from 0 to COLUMN_CONFIRMATIONS. Another column in that range needs
    // an entry here, or the loop reads past the array.
    const int widths[] = {84, 100, 170, 190, 88, 80, 100};
    for (int column = 0; column <= COLUMN_CONFIRMATIONS; ++column) ui->treeWidget->setColumnWidth(column, widths[column]);
    for (int column : {COLUMN_TXHASH, COLUMN_VOUT_INDEX, COLUMN_AMOUNT_INT64, COLUMN_DATE_INT64})
        ui->treeWidget->setColumnHidden(column, true);
    // Addresses and dates are cut at those widths: with room left in the dialog they take it.
    ui->treeWidget->setGrowingColumns({COLUMN_ADDRESS, COLUMN_DATE});

    // The default order, which saved settings replace below. There are no rows yet, but applySort
    // also stores the column and order that rebuildView sorts by.
    applySort(COLUMN_AMOUNT_INT64, Qt::DescendingOrder);

    QSettings settings;
    // The setting is true for the list and false for the tree. The click fires radioTreeMode,
    // which does nothing yet because there is no model.
    if (settings.contains("nCoinControlMode") && !settings.value("nCoinControlMode").toBool()) ui->radioTreeMode->click();
    // Both values must be present, as a column without its direction is not enough to restore the
    // order.
    if (settings.contains("nCoinControlSortColumn") && settings.contains("nCoinControlSortOrder"))
        applySort(settings.value("nCoinControlSortColumn").toInt(), settings.value("nCoinControlSortOrder").toInt());
}

CoinControlDialog::~CoinControlDialog()
{
    QSettings settings;
    settings.setValue("nCoinControlMode", ui->radioListMode->isChecked());
    // The internal column is saved, so a sort by amount is stored as the hidden number column and
    // can go straight back into applySort.
    settings.setValue("nCoinControlSortColumn", sortColumn);
    settings.setValue("nCoinControlSortOrder", sortOrder);
    delete ui;
}

void CoinControlDialog::setWalletModel(WalletModel* modelIn)
{
    model = modelIn;
    // Without these two models there is neither a unit nor labels to show. The rows are built
    // before the totals because rebuilding drops frozen and time-locked coins from the selection.
    if (model && model->getOptionsModel() && model->getAddressTableModel()) {
        rebuildView();
        updateLabelFrozen();
        refreshSummary();
    }
}

void CoinControlDialog::setPaymentBuilder(PaymentBuilder builder)
{
    // Called again at each refresh, so it has to reflect the form's state at that moment. An empty
    // builder, or one that returns null, makes the totals an estimate.
    paymentBuilder = std::move(builder);
    refreshSummary();
}

QString CoinControlDialog::padLeft(const QString& text, int length, const QString& fill)
{
    // Gives numbers kept as text an order that text sorting gets right: unpadded, "9" sorts after
    // "10", but with "0" as fill and length 3 they become "009" and "010". Longer text comes back
    // uncut. The fill must not be empty, or the loop would not end.
    QString padded = text;
    while (padded.length() < length) padded = fill + padded;
    return padded;
}

// A transaction id is 256 bits, so 64 hex digits. Address rows leave that column empty, which is
// how they are told apart.
bool CoinControlDialog::isOutputRow(const QTreeWidgetItem* item) { return item->text(COLUMN_TXHASH).length() == 64; }

bool CoinControlDialog::isTimeLockedRow(const QTreeWidgetItem* item)
{
    return item->data(COLUMN_CHECKBOX, Qt::DisplayRole).toString() == TIME_LOCK_MARK;
}

static COutPoint RowOutpoint(const QTreeWidgetItem* item)
{
    // Reads the hidden columns, so it makes sense only for output rows; an address row has no
    // outpoint to give.
    return COutPoint(uint256S(item->text(CoinControlDialog::COLUMN_TXHASH).toStdString()),
                     item->text(CoinControlDialog::COLUMN_VOUT_INDEX).toUInt());
}

void CoinControlDialog::setLocked(QTreeWidgetItem* item, bool locked)
{
    // Changes the row only; locking the coin in the model is up to the caller. Disabling a row
    // also fires itemChanged, and viewItemChanged then unticks the row if it was ticked.
    item->setDisabled(locked);
    item->setIcon(COLUMN_CHECKBOX, locked ? QIcon(lockIcon()) : QIcon());
}

void CoinControlDialog::refreshSummary()
{
    if (!model) return;
    // Held until the labels are written, since updateSummaryLabels only borrows it. The payment is
    // built anew for each refresh.
    const std::unique_ptr<PreparedTransaction> built = paymentBuilder ? paymentBuilder() : nullptr;
    updateSummaryLabels(model, this, built.get());
}

void CoinControlDialog::rebuildView()
{
    if (!model || !model->getOptionsModel() || !model->getAddressTableModel()) return;
    const bool treeMode = ui->radioTreeMode->isChecked();
    QTreeWidget* tree = ui->treeWidget;
    tree->clear();
    // Setting check states below fires viewItemChanged for each row; with the tree disabled it
    // skips the refresh, which would otherwise build a payment per row.
    tree->setEnabled(false);
    tree->setAlternatingRowColors(!treeMode);

    const int unit = model->getOptionsModel()->displayUnit();
    AddressTableModel* addresses = model->getAddressTableModel();
    const Qt::ItemFlags outputFlags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    // With this flag Qt derives the address row's state from its children, and ticking the address
    // row ticks or clears them all.
    const Qt::ItemFlags addressFlags = outputFlags | Qt::ItemIsAutoTristate;
    // While debug logging is on, negative round counts are shown as numbers instead of "n/a".
    const bool showAllRounds = g_debugLogging.load();
    const QBrush lockedBackground{QColor("#ff8080")};

    std::map<QString, std::vector<WalletModel::CoinRow>> groups;
    model->coinsByAddress(groups);
    for (const auto& [groupAddress, rows] : groups) {
        QString groupLabel = addresses->labelOfAddress(groupAddress);
        if (groupLabel.isEmpty()) groupLabel = tr("(no label)");

        QTreeWidgetItem* addressItem = nullptr;
        if (treeMode) {
            addressItem = new QTreeWidgetItem(tree);
            addressItem->setFlags(addressFlags);
            addressItem->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);
            addressItem->setText(COLUMN_LABEL, groupLabel);
            addressItem->setToolTip(COLUMN_LABEL, groupLabel);
            addressItem->setText(COLUMN_ADDRESS, groupAddress);
            addressItem->setToolTip(COLUMN_ADDRESS, groupAddress);
        }

        CAmount sum = 0;
        int count = 0;
        for (const WalletModel::CoinRow& row : rows) {
            // Summed before the lock checks, so an address row's total and count include its
            // frozen and time-locked coins.
            sum += row.value;
            ++count;
            auto* item = treeMode ? new QTreeWidgetItem(addressItem) : new QTreeWidgetItem(tree);
            item->setFlags(outputFlags);
            // Set while the row has no transaction id yet, so viewItemChanged does not take it for
            // an output. After the id is in place, this same call would remove the coin from the
            // selection.
            item->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);

            // In the tree a coin held by the group's own address leaves this cell blank, since the
            // parent shows it. TextOrParents relies on that when copying.
            if (!row.address.isEmpty() && (!treeMode || row.address != groupAddress))
                item->setText(COLUMN_ADDRESS, row.address);
            item->setToolTip(COLUMN_ADDRESS, row.address);
            // A coin at another address than its group is treated as change. In group A, a coin at
            // B is labelled "(change)" and its tooltip names A.
            if (row.address.isEmpty() || row.address != groupAddress) {
                item->setToolTip(COLUMN_LABEL, tr("change from %1 (%2)").arg(groupLabel, groupAddress));
                item->setText(COLUMN_LABEL, tr("(change)"));
            } else if (!treeMode) {
                const QString label = addresses->labelOfAddress(row.address);
                item->setText(COLUMN_LABEL, label.isEmpty() ? tr("(no label)") : label);
            }

            const QString amount = PelorinUnits::format(unit, row.value);
            item->setText(COLUMN_AMOUNT, amount);
            item->setToolTip(COLUMN_AMOUNT, amount);
            // The visible amount depends on the display unit, so sorting uses this padded copy of
            // the raw value; the date below gets one in the same way.
            item->setText(COLUMN_AMOUNT_INT64, padLeft(QString::number(row.value), 15));
            const QString date = GUIUtil::dateTimeTextFromTime(row.time);
            item->setText(COLUMN_DATE, date);
            item->setToolTip(COLUMN_DATE, date);
            item->setText(COLUMN_DATE_INT64, padLeft(QString::number(row.time), 20));
            item->setText(COLUMN_QUELMIX_ROUNDS,
                          padLeft(row.rounds >= 0 || showAllRounds ? QString::number(row.rounds) : tr("n/a"), 11));
            item->setText(COLUMN_CONFIRMATIONS, padLeft(QString::number(row.depth), 8));
            item->setText(COLUMN_TXHASH, QString::fromStdString(row.txid.ToHex()));
            item->setText(COLUMN_VOUT_INDEX, QString::number(row.n));

            const COutPoint outpoint(row.txid, row.n);
            if (row.frozen) {
                // Has to come before the IsSelected test below, so that a frozen coin is not
                // ticked again from an old selection.
                selection->UnSelect(outpoint);
                setLocked(item, true);
            }
            if (selection->IsSelected(outpoint)) item->setCheckState(COLUMN_CHECKBOX, Qt::Checked);
            if (row.timeLocked) {
                // The row may have been ticked just above. Disabling it makes viewItemChanged
                // untick it, so row and selection end up agreeing.
                selection->UnSelect(outpoint);
                setLocked(item, true);
                for (int column = 0; column <= COLUMN_CONFIRMATIONS; ++column) item->setBackground(column, lockedBackground);
                item->setData(COLUMN_CHECKBOX, Qt::DisplayRole, TIME_LOCK_MARK);
            }
        }
        if (addressItem) {
            addressItem->setText(COLUMN_CHECKBOX, "(" + QString::number(count) + ")");
            const QString total = PelorinUnits::format(unit, sum);
            addressItem->setText(COLUMN_AMOUNT, total);
            addressItem->setToolTip(COLUMN_AMOUNT, total);
            addressItem->setText(COLUMN_AMOUNT_INT64, padLeft(QString::number(sum), 15));
        }
    }

    if (treeMode) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            // Opens groups of which only some coins are chosen, as their choice cannot be read
            // from the parent row. Groups chosen in full or not at all stay closed.
            if (tree->topLevelItem(i)->checkState(COLUMN_CHECKBOX) == Qt::PartiallyChecked)
                tree->topLevelItem(i)->setExpanded(true);
        }
    }
    // Sorted once, after all rows have their texts.
    applySort(sortColumn, sortOrder);
    tree->setEnabled(true);
    ui->treeWidget->fitGrowingColumns();
}

void CoinControlDialog::applySort(int column, int order)
{
    sortColumn = column;
    sortOrder = order;
    const auto qtOrder = static_cast<Qt::SortOrder>(order);
    ui->treeWidget->sortItems(column, qtOrder);
    // The number columns are hidden, so the arrow goes on the visible column that shows the same
    // value.
    const int indicator = column == COLUMN_AMOUNT_INT64 ? COLUMN_AMOUNT : column == COLUMN_DATE_INT64 ? COLUMN_DATE : column;
    ui->treeWidget->header()->setSortIndicator(indicator, qtOrder);
}

void CoinControlDialog::headerSectionClicked(int logicalIndex)
{
    // This column is not offered for sorting. The header can have moved its arrow here on the
    // click, so the arrow is put back where the current order belongs.
    if (logicalIndex == COLUMN_CHECKBOX) {
        ui->treeWidget->header()->setSortIndicator(
            sortColumn == COLUMN_AMOUNT_INT64 ? COLUMN_AMOUNT : sortColumn == COLUMN_DATE_INT64 ? COLUMN_DATE : sortColumn,
            static_cast<Qt::SortOrder>(sortOrder));
        return;
    }
    int column = logicalIndex;
    if (column == COLUMN_AMOUNT) column = COLUMN_AMOUNT_INT64;
    if (column == COLUMN_DATE) column = COLUMN_DATE_INT64;
    int order;
    // A second click on the same column turns the order round. A new column starts ascending for
    // labels and addresses and descending for the rest, so the largest amounts and latest dates
    // come first.
    if (column == sortColumn) {
        order = sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        order = column == COLUMN_LABEL || column == COLUMN_ADDRESS ? Qt::AscendingOrder : Qt::DescendingOrder;
    }
    applySort(column, order);
}

void CoinControlDialog::viewItemChanged(QTreeWidgetItem* item, int column)
{
    // Changes to other columns fire this signal too, as do address rows. When an address row is
    // ticked, each of its coins sends its own signal, so nothing is missed here.
    if (column != COLUMN_CHECKBOX || !isOutputRow(item)) return;
    const COutPoint outpoint = RowOutpoint(item);
    if (item->checkState(COLUMN_CHECKBOX) == Qt::Unchecked) {
        selection->UnSelect(outpoint);
    } else if (item->isDisabled()) {
        // A locked coin cannot be chosen, even when Select all or its address row ticks it.
        // Clearing the tick calls this slot again, and that inner call takes the coin out of the
        // selection.
        item->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);
        return;
    } else {
        selection->Select(outpoint);
        // Mixing needs coins with enough rounds. With nQuelmixRounds at 4, a coin with 2 rounds
        // shows the warning and turns mixing off. As the flag is then false, ticking many coins at
        // once shows the box no more than once.
        if (selection->fUseMixing && model &&
            model->getWallet()->GetOutpointQuelmixRounds(outpoint) < g_quelmixSettings.nQuelmixRounds.load()) {
            QMessageBox box(QMessageBox::Warning, windowTitle(),
                            tr("Non-anonymized input selected. <b>Quelmix will be disabled.</b><br><br>If you still "
                               "want to use Quelmix, please deselect all non-nonymized inputs first and then check "
                               "Quelmix checkbox again."),
                            QMessageBox::NoButton, this);
            box.setObjectName("quelmixWarningBox");
            box.addButton(tr("Ok"), QMessageBox::AcceptRole);
            box.exec();
            selection->fUseMixing = false;
        }
    }
    // False during bulk changes, whose callers refresh once at the end.
    if (ui->treeWidget->isEnabled()) refreshSummary();
}

void CoinControlDialog::buttonSelectAllClicked()
{
    QTreeWidget* tree = ui->treeWidget;
    // One top-level row that is ticked or partly ticked is enough to make the button clear
    // everything; only when none is ticked does it tick them all. With one of three rows ticked,
    // the first click clears it and the next ticks all three.
    Qt::CheckState state = Qt::Checked;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->checkState(COLUMN_CHECKBOX) != Qt::Unchecked) {
            state = Qt::Unchecked;
            break;
        }
    }
    tree->setEnabled(false);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->checkState(COLUMN_CHECKBOX) != state) item->setCheckState(COLUMN_CHECKBOX, state);
    }
    tree->setEnabled(true);
    // Also drops chosen outputs that have no row in the view, which clearing the ticks cannot
    // reach.
    if (state == Qt::Unchecked) selection->UnSelectAll();
    refreshSummary();
}

void CoinControlDialog::buttonToggleFreezeClicked()
{
    // The loop below takes each top-level row for an output, which holds only in the list; in the
    // tree those rows are addresses.
    if (ui->radioTreeMode->isChecked()) {
        QMessageBox box;
        box.setObjectName("freezeMessageBox");
        box.setStyleSheet(GUIUtil::loadThemeStyleSheet());
        box.setText(tr("Please switch to \"List mode\" to use this function."));
        box.exec();
        return;
    }
    if (!model) return;
    QTreeWidget* tree = ui->treeWidget;
    tree->setEnabled(false);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (isTimeLockedRow(item)) continue;
        const COutPoint outpoint = RowOutpoint(item);
        // Each coin is switched on its own, so in a mixed list the frozen ones become free and the
        // free ones frozen.
        if (model->isLockedCoin(outpoint.hash, outpoint.n)) {
            model->unlockCoin(outpoint);
            setLocked(item, false);
        } else {
            model->lockCoin(outpoint);
            // A ticked row loses its tick here as well, through viewItemChanged, so a frozen coin
            // does not stay in the selection.
            setLocked(item, true);
        }
        updateLabelFrozen();
    }
    tree->setEnabled(true);
    refreshSummary();
}

void CoinControlDialog::showMenu(const QPoint& point)
{
    QTreeWidgetItem* item = ui->treeWidget->itemAt(point);
    if (!item) return;
    // Kept for the menu's slots, which are not told which row was clicked. It is set before exec,
    // as they run while the menu is open.
    contextMenuItem = item;
    if (isOutputRow(item)) {
        copyTransactionHashAction->setEnabled(true);
        const COutPoint outpoint = RowOutpoint(item);
        const bool frozen = model && model->isLockedCoin(outpoint.hash, outpoint.n);
        const bool timeLocked = isTimeLockedRow(item);
        freezeAction->setEnabled(!frozen && !timeLocked);
        unfreezeAction->setEnabled(frozen && !timeLocked);
    } else {
        copyTransactionHashAction->setEnabled(false);
        freezeAction->setEnabled(false);
        unfreezeAction->setEnabled(false);
    }
    contextMenu->exec(QCursor::pos());
}

void CoinControlDialog::copyAmount()
{
    if (!contextMenuItem) return;
    QString text = contextMenuItem->text(COLUMN_AMOUNT);
    text.remove(' ');
    // U+2009 is the thin space, which can separate groups of digits. Without either kind of space,
    // "1 234.50" is copied as "1234.50".
    text.remove(QChar(0x2009));
    GUIUtil::putOnClipboard(text);
}

static QString TextOrParents(const QTreeWidgetItem* item, int column, bool treeMode)
{
    // Coins in the tree leave label or address blank where the parent already shows it, so the
    // parent's text is copied instead of nothing.
    if (treeMode && item->text(column).isEmpty() && item->parent()) return item->parent()->text(column);
    return item->text(column);
}

void CoinControlDialog::copyLabel()
{
    if (contextMenuItem)
        GUIUtil::putOnClipboard(TextOrParents(contextMenuItem, COLUMN_LABEL, ui->radioTreeMode->isChecked()));
}

void CoinControlDialog::copyAddress()
{
    if (contextMenuItem)
        GUIUtil::putOnClipboard(TextOrParents(contextMenuItem, COLUMN_ADDRESS, ui->radioTreeMode->isChecked()));
}

void CoinControlDialog::copyTransactionHash()
{
    if (contextMenuItem) GUIUtil::putOnClipboard(contextMenuItem->text(COLUMN_TXHASH));
}

void CoinControlDialog::freezeCoin()
{
    if (!contextMenuItem || !model) return;
    // Unticked while still enabled, so the coin leaves the selection and the totals by the normal
    // path before it is locked.
    if (contextMenuItem->checkState(COLUMN_CHECKBOX) == Qt::Checked)
        contextMenuItem->setCheckState(COLUMN_CHECKBOX, Qt::Unchecked);
    model->lockCoin(RowOutpoint(contextMenuItem));
    setLocked(contextMenuItem, true);
    updateLabelFrozen();
}

void CoinControlDialog::unfreezeCoin()
{
    if (!contextMenuItem || !model) return;
    // The coin becomes available again but is not chosen; its row stays unticked until the user
    // ticks it.
    model->unlockCoin(RowOutpoint(contextMenuItem));
    setLocked(contextMenuItem, false);
    updateLabelFrozen();
}

QString CoinControlDialog::labelCopyText(const QString& text, LabelKind kind)
{
    // Strips what does not belong to the number. For a fee, a leading U+2248, the almost-equal
    // sign, and the unit after the first space go, so "≈0.01 X" gives "0.01". Text without a space
    // is kept whole, as left with -1 returns all of it.
    switch (kind) {
    case CopyPlain:
        return text;
    case CopyAmount:
        return text.left(text.indexOf(' '));
    case CopyFee:
        return text.left(text.indexOf(' ')).remove(QChar(0x2248));
    case CopyBytes:
        return QString(text).remove(QChar(0x2248));
    }
    return text;
}

void CoinControlDialog::copyLabelText(const char* name, LabelKind kind)
{
    // Found by object name, the same names updateSummaryLabels uses. A dialog without the label
    // leaves the clipboard alone.
    if (auto* label = findChild<QLabel*>(name)) GUIUtil::putOnClipboard(labelCopyText(label->text(), kind));
}

void CoinControlDialog::clipboardQuantity() { copyLabelText("labelCoinControlQuantity", CopyPlain); }
void CoinControlDialog::clipboardAmount() { copyLabelText("labelCoinControlAmount", CopyAmount); }
void CoinControlDialog::clipboardFee() { copyLabelText("labelCoinControlFee", CopyFee); }
void CoinControlDialog::clipboardAfterFee() { copyLabelText("labelCoinControlAfterFee", CopyFee); }
void CoinControlDialog::clipboardBytes() { copyLabelText("labelCoinControlBytes", CopyBytes); }
void CoinControlDialog::clipboardLowOutput() { copyLabelText("labelCoinControlLowOutput", CopyPlain); }
void CoinControlDialog::clipboardChange() { copyLabelText("labelCoinControlChange", CopyFee); }

void CoinControlDialog::radioTreeMode(bool checked)
{
    // Switching modes toggles both radio buttons; acting only on the one that becomes checked
    // gives one rebuild per switch.
    if (checked && model) rebuildView();
}

void CoinControlDialog::radioListMode(bool checked)
{
    if (checked && model) rebuildView();
}

void CoinControlDialog::buttonBoxClicked(QAbstractButton* button)
{
    if (ui->buttonBox->buttonRole(button) == QDialogButtonBox::AcceptRole) done(QDialog::Accepted);
}

void CoinControlDialog::updateLabelFrozen()
{
    if (!model) return;
    std::vector<COutPoint> frozen;
    // Counts the coins the model reports as locked, not the rows on screen, so time-locked coins
    // are counted only if they are also locked there.
    model->listLockedCoins(frozen);
    if (frozen.empty()) {
        ui->labelFrozen->setVisible(false);
        return;
    }
    ui->labelFrozen->setText(tr("(%1 frozen)").arg(frozen.size()));
    ui->labelFrozen->setVisible(true);
}

void CoinControlDialog::updateSummaryLabels(WalletModel* model, QDialog* dialog, const PreparedTransaction* built)
{
    if (!model) return;

    const CScript dummyScript = DummyScript();
    CMutableTransaction dummyTx;
    CAmount payTotal = 0;
    bool dust = false;
    for (const CAmount amount : recipientAmounts) {
        payTotal += amount;
        // An amount still at zero, such as an unfilled recipient, adds no output and cannot count
        // as dust.
        if (amount <= 0) continue;
        const CTxOut out(amount, dummyScript, 0);
        dummyTx.vout.push_back(out);
        if (amount < GetDustThreshold(out, g_minRelayFeeRate)) dust = true;
    }

    unsigned int quantity = 0;
    CAmount amount = 0;
    unsigned int inputBytes = 0;
    int uncompressed = 0;
    double inputPriority = 0;
    unsigned int bytes = 0;
    CAmount fee = 0;
    CAmount change = 0;
    CAmount afterFee = 0;

    std::vector<COutPoint> outpoints;
    selection->ListSelected(outpoints);
    std::vector<WalletModel::SelectedOutput> outputs;
    model->selectedOutputs(outpoints, outputs);
    for (const WalletModel::SelectedOutput& out : outputs) {
        if (out.spent) {
            // A coin spent since it was chosen is taken out of the selection here, so refreshing
            // the totals can shrink the choice.
            selection->UnSelect(COutPoint(out.txid, out.n));
            continue;
        }
        amount += out.value;
        if (out.uncompressedKey) {
            inputBytes += UNCOMPRESSED_INPUT_BYTES;
            ++uncompressed;
        } else {
            inputBytes += INPUT_BYTES;
        }
        // The inputs stay empty because only the lock request's fee is asked of this transaction
        // further down, with one input per coin.
        if (selection->fUseInstantLock) dummyTx.vin.emplace_back(CTxIn());
        ++quantity;
        inputPriority += static_cast<double>(out.value) * (out.depth + 1);
    }

    const CAmount minimumTotalFee = selection->nMinimumTotalFee;
    if (quantity > 0 && built) {
        // What the send pays, payloads such as memos with their bytes and reserve fee included.
        bytes = built->pricedBytes();
        fee = built->fee();
        change = built->change();
        // What is left of the chosen coins after the fee, not what recipients get. It is held at
        // zero when the fee is larger than the coins.
        afterFee = std::max<CAmount>(amount - fee, 0);
    } else if (quantity > 0) {
        // Counts one output per recipient plus one for change; with no recipients yet, one payment
        // and its change are assumed.
        const unsigned int outputCount = recipientAmounts.isEmpty() ? 2 : recipientAmounts.size() + 1;
        bytes = inputBytes + OUTPUT_BYTES * outputCount + OVERHEAD_BYTES;
        // When the fee comes out of the amounts and these use up the coins exactly, there is no
        // change output: the 374 bytes of the example above become 340.
        if (feeFromAmount && payTotal == amount) bytes -= OUTPUT_BYTES;

        fee = CWallet::ComputeMinimumFee(bytes, nTxConfirmTarget.load(), g_txMemPool);
        // The user's minimum raises a fee but does not create one where the estimate is zero. The
        // instant lock's fee is a further floor below, so the larger of them counts.
        if (fee > 0 && fee < minimumTotalFee) fee = minimumTotalFee;
        if (selection->fUseInstantLock)
            fee = std::max(fee, CTxLockRequest(CTransaction(dummyTx)).RequiredFee());

        // Priority is spread over the bytes outside the inputs, plus an allowance for each
        // uncompressed key. For the 374 byte example that is 374 - 296 = 78.
        const auto divisor = static_cast<uint32_t>(bytes - inputBytes + UNCOMPRESSED_PRIORITY_BYTES * uncompressed);
        const double priority = divisor == 0 ? 0 : inputPriority / divisor;
        if (fSendFreeTransactions.load() && bytes <= MAX_FREE_TRANSACTION_CREATE_SIZE &&
            priority >= std::max(FREE_TRANSACTION_MIN_PRIORITY,
                                 g_txMemPool.SmartPriorityEstimate(static_cast<int>(nTxConfirmTarget.load()))))
            fee = 0;

        if (payTotal > 0) {
            // Negative when the coins do not cover the payment, which turns on the insufficient
            // funds label at the end. A fee taken from the amounts is not subtracted again.
            change = amount - payTotal;
            if (!feeFromAmount) change -= fee;
            if (selection->fUseMixing && change > 0) {
                // Mixing leaves no change output, so the whole remainder goes to the fee.
                fee += change;
                change = 0;
            } else if (change > 0 && change < CHANGE_DUST_BOUND) {
                const CAmount threshold = GetDustThreshold(CTxOut(change, dummyScript, 0), g_minRelayFeeRate);
                // Change too small to be an output is given to the fee, or raised to the threshold
                // when recipients bear the fee. With a threshold of 600, change of 500 adds 500 to
                // the fee in the first case and becomes 600 in the second.
                if (change < threshold) {
                    if (feeFromAmount) {
                        change = threshold;
                    } else {
                        fee += change;
                        change = 0;
                    }
                }
            }
            // Takes off the change output counted earlier. When recipients bear the fee, that was
            // already done above where it applies.
            if (change == 0 && !feeFromAmount) bytes -= OUTPUT_BYTES;
        }
        afterFee = std::max<CAmount>(amount - fee, 0);
    }

    const int unit = model->getOptionsModel() ? model->getOptionsModel()->displayUnit() : 0;
    auto label = [dialog](const char* name) { return dialog->findChild<QLabel*>(name); };
    QLabel* quantityLabel = label("labelCoinControlQuantity");
    QLabel* amountLabel = label("labelCoinControlAmount");
    QLabel* feeLabel = label("labelCoinControlFee");
    QLabel* afterFeeLabel = label("labelCoinControlAfterFee");
    QLabel* bytesLabel = label("labelCoinControlBytes");
    QLabel* dustLabel = label("labelCoinControlLowOutput");
    QLabel* changeLabel = label("labelCoinControlChange");
    QLabel* dustText = label("labelCoinControlLowOutputText");
    QLabel* changeText = label("labelCoinControlChangeText");
    // Nothing is written unless all of these labels exist, so a dialog is not left half updated.
    if (!quantityLabel || !amountLabel || !feeLabel || !afterFeeLabel || !bytesLabel || !dustLabel || !changeLabel ||
        !dustText || !changeText)
        return;

    const bool paying = payTotal > 0;
    dustText->setEnabled(paying);
    dustLabel->setEnabled(paying);
    changeText->setEnabled(paying);
    changeLabel->setEnabled(paying);

    auto format = [unit](CAmount value) { return PelorinUnits::formatWithUnit(unit, value); };
    quantityLabel->setText(QString::number(quantity));
    amountLabel->setText(format(amount));
    QString feeString = format(fee);
    QString afterFeeString = format(afterFee);
    QString changeString = format(change);
    // The size gets the sign even for a built payment, while the fees below get it only for an
    // estimate.
    bytesLabel->setText(bytes != 0 ? QChar(0x2248) + QString::number(bytes) : QString::number(bytes));
    dustLabel->setText(dust ? tr("yes") : tr("no"));
    // A fee that merely equals the user's minimum is a fixed figure and gets no sign. Change is
    // marked only when the fee is taken from it, as otherwise it does not vary with the fee.
    if (!built && fee > 0 && fee > minimumTotalFee) {
        feeString.prepend(QChar(0x2248));
        afterFeeString.prepend(QChar(0x2248));
        if (change > 0 && !feeFromAmount) changeString.prepend(QChar(0x2248));
    }
    feeLabel->setText(feeString);
    afterFeeLabel->setText(afterFeeString);
    changeLabel->setText(changeString);
    dustLabel->setStyleSheet(dust ? "color:red;" : "");

    const QString dustTip =
        tr("This label turns red if any recipient receives an amount smaller than the current dust threshold.");
    // The user's own rate comes first, then the mempool's estimate if none is set, and the
    // required fee is a floor for both. The tooltip shows the price of one byte: 10000 per 1000
    // bytes reads as 10.
    CAmount perKb = g_payTxFeeRate.load().FeeForSize(1000);
    if (perKb <= 0) perKb = g_txMemPool.SmartFeeEstimate(static_cast<int>(nTxConfirmTarget.load())).FeeForSize(1000);
    perKb = std::max(perKb, CWallet::ComputeRequiredFee(1000));
    const QString variationTip =
        tr("Can vary +/- %1 zell(s) per input.").arg(QString::number(static_cast<double>(perKb) / 1000.0, 'g'));
    feeLabel->setToolTip(variationTip);
    afterFeeLabel->setToolTip(variationTip);
    changeLabel->setToolTip(variationTip);
    dustLabel->setToolTip(dustTip);
    // Runs after the tooltips are set, as each caption copies the one of its value label. A
    // caption's name is the label's name with "Text" added, and a missing caption is skipped.
    for (const char* name : {"labelCoinControlFee", "labelCoinControlAfterFee", "labelCoinControlBytes",
                             "labelCoinControlLowOutput", "labelCoinControlChange"}) {
        if (QLabel* text = label((QString(name) + "Text").toUtf8().constData())) text->setToolTip(label(name)->toolTip());
    }

    if (QLabel* insufficient = label("labelCoinControlInsuffFunds")) insufficient->setVisible(change < 0);
}
