#include <qt/wallet/editaddressdialog.h>

#include <qt/models/addresstablemodel.h>
#include <qt/base/guiutil.h>
#include <qt/base/qvalidatedlineedit.h>

#include <QCoreApplication>
#include <QDataWidgetMapper>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace Ui {

/** The dialog's widgets, built in code. */
struct EditAddressDialog {
    QVBoxLayout* verticalLayout;
    QFormLayout* formLayout;
    QLabel* label;
    QLineEdit* labelEdit;
    QLabel* label_2;
    QValidatedLineEdit* addressEdit;
    QDialogButtonBox* buttonBox;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty()) dialog->setObjectName("EditAddressDialog");
        dialog->resize(457, 126);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName("verticalLayout");
        formLayout = new QFormLayout();
        formLayout->setObjectName("formLayout");
        formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        label = new QLabel(dialog);
        label->setObjectName("label");
        formLayout->setWidget(0, QFormLayout::LabelRole, label);
        labelEdit = new QLineEdit(dialog);
        labelEdit->setObjectName("labelEdit");
        formLayout->setWidget(0, QFormLayout::FieldRole, labelEdit);
        label_2 = new QLabel(dialog);
        label_2->setObjectName("label_2");
        formLayout->setWidget(1, QFormLayout::LabelRole, label_2);
        addressEdit = new QValidatedLineEdit(dialog);
        addressEdit->setObjectName("addressEdit");
        formLayout->setWidget(1, QFormLayout::FieldRole, addressEdit);
        verticalLayout->addLayout(formLayout);
        buttonBox = new QDialogButtonBox(dialog);
        buttonBox->setObjectName("buttonBox");
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
        verticalLayout->addWidget(buttonBox);
        label->setBuddy(labelEdit);
        label_2->setBuddy(addressEdit);
        retranslateUi(dialog);
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        QMetaObject::connectSlotsByName(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("EditAddressDialog", "Edit Address"));
        label->setText(QCoreApplication::translate("EditAddressDialog", "&Label"));
        labelEdit->setToolTip(
            QCoreApplication::translate("EditAddressDialog", "The label associated with this address list entry"));
        label_2->setText(QCoreApplication::translate("EditAddressDialog", "&Address"));
        addressEdit->setToolTip(QCoreApplication::translate(
            "EditAddressDialog",
            "The address associated with this address list entry. This can only be modified for sending addresses."));
    }
};

} // namespace Ui

EditAddressDialog::EditAddressDialog(Mode modeIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::EditAddressDialog), mapper(nullptr), mode(modeIn)
{
    ui->setupUi(this);
    GUIUtil::prepareAddressEdit(ui->addressEdit, this);

    switch (mode) {
    case NewReceiving:
        setWindowTitle(tr("New receiving address"));
        ui->addressEdit->setEnabled(false);
        // The wallet makes the address: a field that cannot be typed in asks for none.
        ui->addressEdit->setPlaceholderText(QString());
        break;
    case NewSending:
        setWindowTitle(tr("New sending address"));
        break;
    case EditReceiving:
        setWindowTitle(tr("Edit receiving address"));
        ui->addressEdit->setEnabled(false);
        ui->addressEdit->setPlaceholderText(QString());
        break;
    case EditSending:
        setWindowTitle(tr("Edit sending address"));
        break;
    }

    mapper = new QDataWidgetMapper(this);
    mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Ok"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));

    connect(ui->labelEdit, &QLineEdit::textChanged, this, &EditAddressDialog::on_addEdit_textChanged);
    // A letter or an ideograph first, then up to 150 of these; the byte limit cuts it shorter still.
    const QRegularExpression pattern(QString::fromUtf8(
        "[a-zA-Z\u4e00-\u9fa5][a-zA-Z0-9-+*/\u3002\uff0c$%^&*,!?.()#_\u4e00-\u9fa5 ]{1,150}"));
    ui->labelEdit->setValidator(new QRegularExpressionValidator(pattern, this));
}

EditAddressDialog::~EditAddressDialog() { delete ui; }

void EditAddressDialog::setModel(AddressTableModel* modelIn)
{
    model = modelIn;
    if (!model) return;
    mapper->setModel(model);
    mapper->addMapping(ui->labelEdit, AddressTableModel::Label);
    mapper->addMapping(ui->addressEdit, AddressTableModel::Address);
}

void EditAddressDialog::loadEntry(int row) { mapper->setCurrentIndex(row); }

void EditAddressDialog::presetAddress(const QString& addressIn)
{
    address = addressIn;
    ui->addressEdit->setText(addressIn);
}

void EditAddressDialog::on_addEdit_textChanged(const QString&)
{
    const QString text = ui->labelEdit->text();
    const QString limited = GUIUtil::limitLabelBytes(text);
    // The shorter text raises textChanged again, which then finds it within the limit.
    if (limited != text) ui->labelEdit->setText(limited);
}

bool EditAddressDialog::saveEntry()
{
    refusal = AddressTableModel::OK;
    if (!model) return false;

    if (mode == NewReceiving || mode == NewSending) {
        address = model->addAddressEntry(mode == NewSending ? AddressTableModel::Send : AddressTableModel::Receive,
                                         ui->labelEdit->text(), ui->addressEdit->text());
        if (address.isEmpty()) refusal = model->getEditStatus();
        return !address.isEmpty();
    }

    // The model would refuse a bad new address only after the label was written, and end accepted:
    // refuse it first so the user can correct it.
    const int row = mapper->currentIndex();
    const QString typed = ui->addressEdit->text();
    if (mode == EditSending && typed != model->index(row, AddressTableModel::Address).data(Qt::EditRole).toString()) {
        if (!ui->addressEdit->isValid()) {
            refusal = AddressTableModel::INVALID_ADDRESS;
            return false;
        }
        if (model->findAddressRow(typed) >= 0) {
            refusal = AddressTableModel::DUPLICATE_ADDRESS;
            return false;
        }
    }
    if (!mapper->submit()) return false;
    address = typed;
    return !address.isEmpty();
}

void EditAddressDialog::accept()
{
    if (!model) return;
    if (saveEntry()) {
        QDialog::accept();
        return;
    }

    QString text;
    QMessageBox::Icon icon = QMessageBox::Warning;
    switch (refusal) {
    case AddressTableModel::INVALID_ADDRESS:
        text = tr("The entered address \"%1\" is not a valid Vesk address.").arg(ui->addressEdit->text());
        break;
    case AddressTableModel::DUPLICATE_ADDRESS:
        text = tr("The entered address \"%1\" is already in the address book.").arg(ui->addressEdit->text());
        break;
    case AddressTableModel::WALLET_UNLOCK_FAILURE:
        icon = QMessageBox::Critical;
        text = tr("Could not unlock wallet.");
        break;
    case AddressTableModel::KEY_GENERATION_FAILURE:
        icon = QMessageBox::Critical;
        text = tr("New key generation failed.");
        break;
    default:
        return;
    }
    QMessageBox box(icon, windowTitle(), text, QMessageBox::NoButton, this);
    QPushButton* ok = box.addButton(tr("Ok"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.exec();
}
