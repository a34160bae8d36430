/*
 * Takes a payment URI from the user and closes only once it can be read. A picked file becomes a
 * URI in the same edit field, and accept permits that file to be fetched only if the text is still
 * the one the picker wrote.
 */
#include <qt/payment/openuridialog.h>

#include <ui_openuridialog.h>
#include <qt/base/guiutil.h>
#include <qt/payment/paymentserver.h>
#include <qt/payment/sendcoinsrecipient.h>

#include <QPushButton>
#include <QUrl>

OpenURIDialog::OpenURIDialog(QWidget* parent) : QDialog(parent), ui(new Ui::OpenURIDialog)
{
    ui->setupUi(this);
    ui->uriEdit->setPlaceholderText("vesk:");
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Ok"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
}

OpenURIDialog::~OpenURIDialog() { delete ui; }

QString OpenURIDialog::enteredUri() const { return ui->uriEdit->text(); }

// Unreadable text marks the field and keeps the dialog open. The permission is given before the
// dialog reports success.
void OpenURIDialog::accept()
{
    SendCoinsRecipient rcp;
    if (!GUIUtil::readPaymentUriText(enteredUri(), &rcp)) {
        ui->uriEdit->setValid(false);
        return;
    }
    if (!pickedFileUri.isEmpty() && enteredUri() == pickedFileUri) PaymentServer::permitRequestFile(QUrl(pickedFileUrl));
    QDialog::accept();
}

// Qt connects this slot by its name in setupUi, so renaming it would cut the button off.
void OpenURIDialog::on_selectFileButton_clicked()
{
    const QString filename =
        GUIUtil::askOpenFileName(this, tr("Select payment request file to open"), "", "", nullptr);
    if (filename.isEmpty()) return;
    pickedFileUrl = QUrl::fromLocalFile(filename).toString();
    pickedFileUri = "vesk:?r=" + QString::fromLatin1(QUrl::toPercentEncoding(pickedFileUrl));
    ui->uriEdit->setText(pickedFileUri);
}
