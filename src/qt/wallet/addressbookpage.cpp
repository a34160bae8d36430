#include <qt/wallet/addressbookpage.h>
#include <ui_addressbookpage.h>

#include <qt/models/addresstablemodel.h>
#include <qt/base/csvmodelwriter.h>
#include <qt/wallet/editaddressdialog.h>
#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>
#include <qt/base/platformstyle.h>

#include <QCursor>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>

AddressBookPage::AddressBookPage(const PlatformStyle* platformStyle, Mode modeIn, List listIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::AddressBookPage), mode(modeIn), tab(listIn)
{
    ui->setupUi(this);

    const bool images = platformStyle && platformStyle->getButtonImages();
    const auto icon = [images](const char* name) {
        return images ? QIcon(GUIUtil::themedResource("icons", name)) : QIcon();
    };
    ui->newAddress->setIcon(icon("add"));
    ui->copyAddress->setIcon(icon("editcopy"));
    ui->deleteAddress->setIcon(icon("remove"));
    ui->exportButton->setIcon(icon("export"));

    if (mode == ChooseMode) {
        setWindowTitle(tab == SendingList ? tr("Choose the address to send coins to")
                                          : tr("Choose the address to receive coins with"));
        connect(ui->tableView, &QTableView::doubleClicked, this, &QDialog::accept);
        ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ui->tableView->setFocus();
        ui->closeButton->setText(tr("C&hoose"));
        ui->exportButton->hide();
    } else {
        setWindowTitle(tab == SendingList ? tr("Sending addresses") : tr("Receiving addresses"));
    }
    if (tab == SendingList) {
        ui->labelExplanation->setText(tr("These are your Vesk addresses for sending payments. Always check the amount "
                                         "and the receiving address before sending coins."));
        ui->deleteAddress->setVisible(true);
    } else {
        ui->labelExplanation->setText(tr("These are your Vesk addresses for receiving payments. It is recommended to "
                                         "use a new receiving address for each transaction."));
        ui->deleteAddress->setVisible(false);
    }

    QAction* copyAddressAction = new QAction(tr("&Copy Address"), this);
    QAction* copyLabelAction = new QAction(tr("Copy &Label"), this);
    QAction* editAction = new QAction(tr("&Edit"), this);
    deleteAction = new QAction(ui->deleteAddress->text(), this);

    contextMenu = new QMenu(this);
    contextMenu->addAction(copyAddressAction);
    contextMenu->addAction(copyLabelAction);
    contextMenu->addAction(editAction);
    if (tab == SendingList) contextMenu->addAction(deleteAction);
    contextMenu->addSeparator();
    contextMenu->setStyleSheet("font-size:12px;");

    connect(copyAddressAction, &QAction::triggered, this, &AddressBookPage::on_copyAddress_clicked);
    connect(copyLabelAction, &QAction::triggered, this, &AddressBookPage::onCopyLabelAction);
    connect(editAction, &QAction::triggered, this, &AddressBookPage::onEditAction);
    connect(deleteAction, &QAction::triggered, this, &AddressBookPage::on_deleteAddress_clicked);
    connect(ui->tableView, &QWidget::customContextMenuRequested, this, &AddressBookPage::contextualMenu);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

AddressBookPage::~AddressBookPage() { delete ui; }

void AddressBookPage::setModel(AddressTableModel* modelIn)
{
    model = modelIn;
    if (!model) return;

    proxyModel = new QSortFilterProxyModel(this);
    proxyModel->setSourceModel(model);
    proxyModel->setDynamicSortFilter(true);
    proxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxyModel->setFilterRole(AddressTableModel::TypeRole);
    proxyModel->setFilterFixedString(tab == SendingList ? AddressTableModel::Send : AddressTableModel::Receive);
    ui->tableView->setModel(proxyModel);
    ui->tableView->sortByColumn(AddressTableModel::Label, Qt::AscendingOrder);
    ui->tableView->horizontalHeader()->setSectionResizeMode(AddressTableModel::Label, QHeaderView::Stretch);
    ui->tableView->horizontalHeader()->setSectionResizeMode(AddressTableModel::Address,
                                                            QHeaderView::ResizeToContents);

    connect(ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddressBookPage::selectionChanged);
    // The source's rows: the proxy announces a new row only once its filter has taken it.
    connect(model, &QAbstractItemModel::rowsInserted, this, &AddressBookPage::selectNewAddress);
    selectionChanged();
}

void AddressBookPage::on_copyAddress_clicked()
{
    GUIUtil::copySelectionToClipboard(ui->tableView, AddressTableModel::Address, Qt::EditRole);
}

void AddressBookPage::onCopyLabelAction()
{
    GUIUtil::copySelectionToClipboard(ui->tableView, AddressTableModel::Label, Qt::EditRole);
}

void AddressBookPage::onEditAction()
{
    if (!model || !ui->tableView->selectionModel()) return;
    const QModelIndexList rows = ui->tableView->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    EditAddressDialog dlg(tab == SendingList ? EditAddressDialog::EditSending : EditAddressDialog::EditReceiving, this);
    dlg.setModel(model);
    dlg.loadEntry(proxyModel->mapToSource(rows.at(0)).row());
    dlg.exec();
}

void AddressBookPage::on_newAddress_clicked()
{
    if (!model) return;
    EditAddressDialog dlg(tab == SendingList ? EditAddressDialog::NewSending : EditAddressDialog::NewReceiving, this);
    dlg.setModel(model);
    if (dlg.exec()) newAddressToSelect = dlg.enteredAddress();
}

void AddressBookPage::on_deleteAddress_clicked()
{
    QItemSelectionModel* selection = ui->tableView->selectionModel();
    if (!selection) return;
    const QModelIndexList rows = selection->selectedRows();
    if (!rows.isEmpty()) ui->tableView->model()->removeRow(rows.at(0).row());
}

void AddressBookPage::selectionChanged()
{
    QItemSelectionModel* selection = ui->tableView->selectionModel();
    if (!selection) return;
    if (selection->hasSelection()) {
        const bool sending = tab == SendingList;
        ui->deleteAddress->setEnabled(sending);
        ui->deleteAddress->setVisible(sending);
        deleteAction->setEnabled(sending);
        ui->copyAddress->setEnabled(true);
    } else {
        ui->deleteAddress->setEnabled(false);
        ui->copyAddress->setEnabled(false);
    }
}

void AddressBookPage::done(int retval)
{
    QItemSelectionModel* selection = ui->tableView->selectionModel();
    if (!selection || !ui->tableView->model()) return;
    for (const QModelIndex& index : selection->selectedRows(AddressTableModel::Address))
        returnValue = index.data(Qt::DisplayRole).toString();
    QDialog::done(returnValue.isEmpty() ? QDialog::Rejected : retval);
}

void AddressBookPage::on_exportButton_clicked()
{
    const QString caption = tr("Export Address List");
    const QString filter = tr("Comma separated file (*.csv)");
    const QString filename = askExportFileName ? askExportFileName(this, caption, filter)
                                               : GUIUtil::askSaveFileName(this, caption, QString(), filter, nullptr);
    if (filename.isNull()) return;

    CSVModelWriter writer(filename);
    writer.setModel(proxyModel);
    writer.addColumn("Label", AddressTableModel::Label, Qt::EditRole);
    writer.addColumn("Address", AddressTableModel::Address, Qt::EditRole);
    if (!writer.write()) {
        GUIUtil::showBox(this, QMessageBox::Critical, tr("Exporting Failed"),
                         tr("There was an error trying to save the address list to %1: %2. Please try again.")
                             .arg(filename, writer.errorString()));
    }
}

void AddressBookPage::contextualMenu(const QPoint& point)
{
    const QModelIndex index = ui->tableView->indexAt(point);
    if (index.isValid() && model) contextMenu->exec(QCursor::pos());
}

void AddressBookPage::selectNewAddress(const QModelIndex& parent, int begin, int /*end*/)
{
    if (!proxyModel || newAddressToSelect.isEmpty()) return;
    const QModelIndex idx = proxyModel->mapFromSource(model->index(begin, AddressTableModel::Address, parent));
    if (idx.isValid() && idx.data(Qt::EditRole).toString() == newAddressToSelect) {
        ui->tableView->setFocus();
        ui->tableView->selectRow(idx.row());
        newAddressToSelect.clear();
    }
}
