/*
 * Turns the receive form into payment requests and manages the table of earlier ones. The asset
 * box decides whether the amount is read in the coin or in an asset's own unit, and its items grow
 * as the refresh object delivers batches. A click on the receive button checks the fields,
 * resolves the asset, obtains an address, shows the request and then stores it in the recent
 * requests model. Actions on old requests start from the view's selection. setModel must supply a
 * wallet model with its options and requests table before requests can be made.
 */
#include <qt/wallet/receivecoinsdialog.h>
#include <ui_receivecoinsdialog.h>

#include <qt/wallet/addressbookpage.h>
#include <qt/models/addresstablemodel.h>
#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>
#include <qt/base/guivalues.h>
#include <qt/base/guiwidgets.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/platformstyle.h>
#include <qt/wallet/receiveassetrefresh.h>
#include <qt/payment/receiverequestdialog.h>
#include <qt/payment/recentrequeststablemodel.h>
#include <qt/models/walletmodel.h>


#include <QAction>
#include <QCompleter>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStringListModel>


ReceiveCoinsDialog::ReceiveCoinsDialog(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::ReceiveCoinsDialog), contextMenu(new QMenu(this)), platformStyle(platformStyleIn),
      coinChoice(PelorinUnits::name(PelorinUnits::VESK))
{
    ui->setupUi(this);
    if (platformStyle->getButtonImages()) {
        ui->clearButton->setIcon(QIcon(GUIUtil::themedResource("icons", "remove")));
        ui->receiveButton->setIcon(QIcon(GUIUtil::themedResource("icons", "receiving_addresses")));
        ui->showRequestButton->setIcon(QIcon(GUIUtil::themedResource("icons", "edit")));
        ui->removeRequestButton->setIcon(QIcon(GUIUtil::themedResource("icons", "remove")));
    } else {
        for (QPushButton* b : {ui->clearButton, ui->receiveButton, ui->showRequestButton, ui->removeRequestButton})
            b->setIcon(QIcon());
    }

    const auto addAction = [this](const QString& text, void (ReceiveCoinsDialog::*slot)()) {
        QAction* action = new QAction(text, this);
        contextMenu->addAction(action);
        connect(action, &QAction::triggered, this, slot);
    };
    addAction(tr("Copy URI"), &ReceiveCoinsDialog::copyURI);
    addAction(tr("Copy label"), &ReceiveCoinsDialog::copyLabel);
    addAction(tr("Copy message"), &ReceiveCoinsDialog::copyMessage);
    addAction(tr("Copy amount"), &ReceiveCoinsDialog::copyAmount);
    contextMenu->setStyleSheet("font-size:12px;");
    connect(ui->recentRequestsView, &QWidget::customContextMenuRequested, this, &ReceiveCoinsDialog::showMenu);
    connect(ui->clearButton, &QPushButton::clicked, this, &ReceiveCoinsDialog::clear);

    ui->assetsComboBox->setEditable(true);
    // A typed name is checked at the click; it never becomes an item of its own.
    ui->assetsComboBox->setInsertPolicy(QComboBox::NoInsert);
    ui->assetsComboBox->setStyleSheet("QComboBox{background-color:#FFFFFF;border:1px solid #82C3E6;font-size:12px;}");
    ui->assetsComboBox->addItem(coinChoice);
    // The popup matches without regard to case, so typing gold offers GOLD; takeTypedAsset still
    // asks for the exact spelling.
    if (QCompleter* completer = ui->assetsComboBox->completer()) {
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setCompletionMode(QCompleter::PopupCompletion);
    }

    setMouseTracking(true);
    ui->frame->setMouseTracking(true);
    ui->frame2->setMouseTracking(true);

    // The first character must be a latin letter or a Chinese character; digits, spaces and the
    // listed signs are allowed only after it. Each validator is a child of its field and is freed
    // with it.
    static const QRegularExpression allowed(QString::fromUtf8(
        "[a-zA-Z\u4e00-\u9fa5][a-zA-Z0-9-+*/\u3002\uff0c$%^&*,!?.()#_\u4e00-\u9fa5 ]{1,150}"));
    ui->reqLabel->setValidator(new QRegularExpressionValidator(allowed, ui->reqLabel));
    ui->reqMessage->setValidator(new QRegularExpressionValidator(allowed, ui->reqMessage));
    ui->reqLabel->setPlaceholderText(tr("Maximum 30 characters"));
    ui->reqMessage->setPlaceholderText(tr("Maximum 150 characters"));

    // Connected after the coin was added as the first item, so filling the box does not call
    // updateCurrentAsset. assetMode starts out false, which fits that first item.
    connect(ui->assetsComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { updateCurrentAsset(ui->assetsComboBox->itemText(index)); });

    refresh = std::make_unique<ReceiveAssetRefresh>(
        [this](const QMap<QString, CAssetData>& assets) { updateAssetsInfo(assets); });
}

ReceiveCoinsDialog::~ReceiveCoinsDialog()
{
    // The callback given to refresh uses ui. As a member it would be destroyed only after this
    // body, with ui already gone, so it is ended first.
    refresh.reset();
    delete ui;
}

void ReceiveCoinsDialog::setClientModel(ClientModel* modelIn) { clientModel = modelIn; }

void ReceiveCoinsDialog::setModel(WalletModel* modelIn)
{
    model = modelIn;
    // Without options or a requests table nothing is wired up and the view stays without a model;
    // selectedRow copes with that by returning an invalid index.
    if (!model || !model->getOptionsModel() || !model->getRecentRequestsTableModel()) return;
    RecentRequestsTableModel* table = model->getRecentRequestsTableModel();
    table->sort(RecentRequestsTableModel::Date, Qt::DescendingOrder);
    connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this, &ReceiveCoinsDialog::updateDisplayUnit);
    updateDisplayUnit();

    QTableView* view = ui->recentRequestsView;
    view->verticalHeader()->hide();
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view makes its selection model and columns when it gets a model, so the widths and the
    // selectionChanged connection have to come after this line.
    view->setModel(table);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view->setColumnWidth(RecentRequestsTableModel::Date, DATE_COLUMN_WIDTH);
    view->setColumnWidth(RecentRequestsTableModel::Label, LABEL_COLUMN_WIDTH);
    // The view shows the table in the model's own order; the header's indicator follows the last sort.
    view->horizontalHeader()->setSortIndicator(RecentRequestsTableModel::Date, Qt::DescendingOrder);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReceiveCoinsDialog::recentRequestsView_selectionChanged);
    columnResizingFixer = new GUIUtil::TableViewLastColumnResizingFixer(view, 160, MINIMUM_COLUMN_WIDTH, this);
}

void ReceiveCoinsDialog::markAssetListReload()
{
    refresh->markReload();
}

void ReceiveCoinsDialog::clear()
{
    ui->reqAmount->clear();
    ui->reqLabel->setText("");
    ui->reqMessage->setText("");
    ui->reuseAddress->setChecked(false);
    updateDisplayUnit();
}

// QDialog would hide the page on Escape or on accept; the page empties the form instead and stays
// open.
void ReceiveCoinsDialog::reject() { clear(); }

void ReceiveCoinsDialog::accept() { clear(); }

void ReceiveCoinsDialog::updateDisplayUnit()
{
    if (model && model->getOptionsModel()) ui->reqAmount->setUnit(model->getOptionsModel()->displayUnit());
}

void ReceiveCoinsDialog::updateAssetsInfo(const QMap<QString, CAssetData>& assets)
{
    QStringList added;
    for (auto it = assets.cbegin(); it != assets.cend(); ++it) {
        if (!knownAssets.contains(it.key())) knownAssets.insert(it.key(), it.value());
        // Names are gathered first and added in one go. The map iterates in key order, so a batch
        // is sorted in itself but goes below the items already there.
        if (ui->assetsComboBox->findText(it.key(), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) added << it.key();
    }
    // The typed text must survive the new items.
    const QString typed = ui->assetsComboBox->currentText();
    // With signals blocked, currentIndexChanged cannot reach updateCurrentAsset, so a delivery in
    // the background leaves the amount field as the user has it.
    const QSignalBlocker block(ui->assetsComboBox);
    ui->assetsComboBox->addItems(added);
    ui->assetsComboBox->setEditText(typed);
}

void ReceiveCoinsDialog::updateCurrentAsset(const QString& text)
{
    if (text == coinChoice) {
        assetMode = false;
        ui->checkUseZaplock->setVisible(true);
    } else {
        assetMode = true;
        auto it = knownAssets.constFind(text);
        if (it == knownAssets.constEnd()) return;
        ui->checkUseZaplock->setVisible(false);
        assetDecimals = it.value().decimals;
        assetUnit = QString::fromStdString(it.value().assetUnit);
    }
    ui->reqAmount->setAssetMode(assetUnit, assetMode, assetDecimals);
}

bool ReceiveCoinsDialog::takeTypedAsset()
{
    const QString typed = ui->assetsComboBox->currentText().trimmed();
    const int item = ui->assetsComboBox->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An asset name has to be both an item of the box and a key of knownAssets, since its decimals
    // and unit come from there; the coin needs only its item.
    if (item < 0 || (typed != coinChoice && !knownAssets.contains(typed))) return false;
    // Decimals and unit must be those of the asset named, not of the one chosen before.
    if (item != ui->assetsComboBox->currentIndex() || assetMode != (typed != coinChoice)) {
        const CAmount typedAmount = ui->reqAmount->value();
        ui->assetsComboBox->setCurrentIndex(item);
        // setCurrentIndex signals nothing when the index stays the same. The direct call covers
        // the case where only assetMode disagrees with the name.
        updateCurrentAsset(typed);
        ui->reqAmount->setValue(typedAmount);
    }
    return true;
}

void ReceiveCoinsDialog::on_reqLabel_textChanged(const QString& text)
{
    const QString cut = GUIUtil::limitLabelBytes(text, MAX_LABEL_BYTES);
    // setText fires this slot again, and the comparison ends that recursion once the text comes
    // back unchanged.
    if (cut != text) ui->reqLabel->setText(cut);
}

void ReceiveCoinsDialog::on_reqMessage_textChanged(const QString& text)
{
    const QString cut = GUIUtil::limitLabelBytes(text, MAX_MESSAGE_BYTES);
    if (cut != text) ui->reqMessage->setText(cut);
}

void ReceiveCoinsDialog::on_receiveButton_clicked()
{
    if (!model || !model->getOptionsModel() || !model->getAddressTableModel() || !model->getRecentRequestsTableModel())
        return;
    const auto warn = [this](const QString& text) { QMessageBox::warning(this, tr("Receive"), text, tr("Ok")); };
    // The limit counts UTF-8 bytes, not characters: 30 bytes hold thirty ASCII letters but ten
    // Chinese characters of three bytes each. Spaces at the ends are left out of the count.
    if (ui->reqLabel->text().trimmed().toUtf8().size() > MAX_LABEL_BYTES) return warn(tr("Label input too long"));
    if (ui->reqMessage->text().trimmed().toUtf8().size() > MAX_MESSAGE_BYTES)
        return warn(tr("Message input too long"));
    const QString asset = ui->assetsComboBox->currentText().trimmed();
    if (asset.isEmpty()) return warn(tr("Please select asset"));
    // takeTypedAsset also brings assetMode, unit and decimals in line with the name, and the
    // request reads them below. It runs before an address is asked for, so a refused name adds no
    // entry to the address table.
    if (!takeTypedAsset()) return warn(tr("Invalid asset name"));

    QString address;
    QString label = ui->reqLabel->text();
    AddressTableModel* addresses = model->getAddressTableModel();
    if (ui->reuseAddress->isChecked()) {
        AddressBookPage dlg(platformStyle, AddressBookPage::ChooseMode, AddressBookPage::ReceivingList, this);
        dlg.setModel(addresses);
        // Cancelling the address choice leaves the form as filled in. An address that is reused
        // lends its stored label when the label field is empty.
        if (!dlg.exec()) return;
        address = dlg.chosenAddress();
        if (label.isEmpty()) label = addresses->labelOfAddress(address);
    } else {
        address = addresses->addAddressEntry(AddressTableModel::Receive, label, "");
    }
    // No key to be had (the wallet stayed locked or its pool is empty): no request without an address.
    if (address.isEmpty()) {
        if (addresses->getEditStatus() == AddressTableModel::KEY_GENERATION_FAILURE)
            warn(tr("New key generation failed."));
        return;
    }

    SendCoinsRecipient info;
    info.address = address;
    info.label = label;
    info.amount = ui->reqAmount->value();
    info.message = ui->reqMessage->text();
    info.isAsset = assetMode;
    info.assetDecimals = assetDecimals;
    info.assetUnit = assetUnit;
    // A request stores the coin under its one name, whatever the network.
    info.assetName = assetMode ? asset : coinAssetName;
    // The option's tick may remain while it is hidden for an asset, so assetMode is tested as
    // well.
    info.fUseZaplock = !assetMode && ui->checkUseZaplock->isChecked();
    openRequest(info);
    clear();
    model->getRecentRequestsTableModel()->addRequest(info);
}

void ReceiveCoinsDialog::openRequest(const SendCoinsRecipient& recipient)
{
    // Callers check model first, as it is used here untested. Each dialog is shown without
    // blocking and deletes itself when closed, so several can be open and no pointer is kept.
    auto* dialog = new ReceiveRequestDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModel(model->getOptionsModel());
    dialog->setInfo(recipient);
    dialog->show();
}

QModelIndex ReceiveCoinsDialog::selectedRow()
{
    // A valid result also tells the caller that the model, its table and the selection model
    // exist; the copy, show and remove actions rely on this.
    if (!model || !model->getRecentRequestsTableModel() || !ui->recentRequestsView->selectionModel())
        return QModelIndex();
    const QModelIndexList selection = ui->recentRequestsView->selectionModel()->selectedRows();
    if (selection.isEmpty()) return QModelIndex();
    // selectedRows promises no row order, so the topmost row is searched for.
    return *std::min_element(selection.begin(), selection.end(),
                             [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
}

void ReceiveCoinsDialog::on_recentRequestsView_doubleClicked(const QModelIndex& index)
{
    if (!model || !model->getRecentRequestsTableModel() || !index.isValid()) return;
    openRequest(model->getRecentRequestsTableModel()->requestAt(index.row()).recipient);
}

void ReceiveCoinsDialog::on_showRequestButton_clicked()
{
    if (!selectedRow().isValid()) return;
    for (const QModelIndex& index : ui->recentRequestsView->selectionModel()->selectedRows())
        on_recentRequestsView_doubleClicked(index);
}

void ReceiveCoinsDialog::on_removeRequestButton_clicked()
{
    const QModelIndex first = selectedRow();
    if (!first.isValid()) return;
    const int count = ui->recentRequestsView->selectionModel()->selectedRows().size();
    // The view allows one unbroken block of rows, so the top row and the count describe it: rows
    // 3, 4 and 5 give first 3 and count 3.
    model->getRecentRequestsTableModel()->removeRows(first.row(), count, first.parent());
}

void ReceiveCoinsDialog::recentRequestsView_selectionChanged(const QItemSelection&, const QItemSelection&)
{
    const bool any = !ui->recentRequestsView->selectionModel()->selectedRows().isEmpty();
    ui->showRequestButton->setEnabled(any);
    ui->removeRequestButton->setEnabled(any);
}

void ReceiveCoinsDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return && !(event->modifiers() & Qt::KeypadModifier)) {
        QWidget* focus = focusWidget();
        // The focus can sit on a widget inside the amount field, hence the ancestor test.
        // Returning here keeps the key from QDialog, which would press its default button.
        if (focus == ui->reqLabel || focus == ui->reqMessage || (focus && ui->reqAmount->isAncestorOf(focus))) {
            event->ignore();
            on_receiveButton_clicked();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void ReceiveCoinsDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Resize events can come before setModel has made the fixer.
    if (columnResizingFixer) columnResizingFixer->stretchColumnToFill(RecentRequestsTableModel::Message);
}

void ReceiveCoinsDialog::showMenu(const QPoint&)
{
    if (selectedRow().isValid()) contextMenu->exec(QCursor::pos());
}

void ReceiveCoinsDialog::copyColumnToClipboard(int column)
{
    // With several rows selected, the topmost one is copied.
    const QModelIndex first = selectedRow();
    if (!first.isValid()) return;
    GUIUtil::putOnClipboard(
        model->getRecentRequestsTableModel()->index(first.row(), column).data(Qt::EditRole).toString());
}

void ReceiveCoinsDialog::copyURI()
{
    const QModelIndex first = selectedRow();
    if (!first.isValid()) return;
    GUIUtil::putOnClipboard(
        GUIUtil::buildPaymentUri(model->getRecentRequestsTableModel()->requestAt(first.row()).recipient));
}

void ReceiveCoinsDialog::copyLabel() { copyColumnToClipboard(RecentRequestsTableModel::Label); }

void ReceiveCoinsDialog::copyMessage() { copyColumnToClipboard(RecentRequestsTableModel::Message); }

void ReceiveCoinsDialog::copyAmount() { copyColumnToClipboard(RecentRequestsTableModel::Amount); }
