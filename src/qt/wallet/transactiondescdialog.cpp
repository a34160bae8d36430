/*
 * Shows the HTML description a record's model returns for one role. The index is read only in the
 * constructor, so later model changes do not reach an open dialog.
 */
#include <qt/wallet/transactiondescdialog.h>

#include <qt/base/guithemes.h>
#include <qt/models/transactiontablemodel.h>

#include <ui_transactiondescdialog.h>

#include <QPushButton>

TransactionDescDialog::TransactionDescDialog(const QModelIndex& idx, QWidget* parent)
    : QDialog(parent), ui(new Ui::TransactionDescDialog)
{
    ui->setupUi(this);
    setStyleSheet(GUIUtil::loadThemeStyleSheet());
    // An index without a model gives an empty description, not a null dereference.
    const QAbstractItemModel* model = idx.model();
    const QString html = model ? model->data(idx, TransactionTableModel::DetailsHtmlRole).toString() : QString();
    ui->detailText->setHtml(html);
    ui->detailText->setStyleSheet("QTextEdit {font-size: 12px;}");
    ui->buttonBox->button(QDialogButtonBox::Close)->setText(tr("Close"));
}

TransactionDescDialog::~TransactionDescDialog() { delete ui; }

QString TransactionDescDialog::detailsText() const { return ui->detailText->toPlainText(); }
