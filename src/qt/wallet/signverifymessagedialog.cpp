/*
 * Signs a message with the wallet key behind an address, and checks a signature by recovering the
 * public key from it and comparing that key's id with the address. The sign tab uses the widgets
 * ending in _SM and the verify tab those ending in _VM, each with its own status label. Both paths
 * start in KeyOfAddress, which turns the address into a key id or reports why it can't. Signing
 * needs the wallet model and an unlock; verifying needs neither. A status stays until eventFilter
 * sees a click or focus in one of the watched fields, or the tab is cleared.
 */
#include <qt/wallet/signverifymessagedialog.h>
#include <ui_signverifymessagedialog.h>

#include <qt/wallet/addressbookpage.h>
#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>
#include <qt/base/qvalidatedlineedit.h>
#include <qt/models/walletmodel.h>

#include <key/base58.h>
#include <key/messagesigner.h>
#include <util/strencodings.h>
#include <wallet/wallet.h>

#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QPointer>

#include <string>
#include <vector>

namespace {

const char* const FAILURE_STYLE = "QLabel { color: red; }";
const char* const SUCCESS_STYLE = "QLabel { color: green; }";

// One label shows both outcomes in turn, so the colour is set anew with each text.
void ShowStatus(QLabel* label, bool success, const QString& text)
{
    label->setStyleSheet(success ? SUCCESS_STYLE : FAILURE_STYLE);
    label->setText(text);
}

/** The key id of the field's address; false with the reason on the status label. */
bool KeyOfAddress(QValidatedLineEdit* field, QLabel* status, CKeyID& keyID)
{
    const CBase58Address address(field->text().toStdString());
    if (!address.IsValid()) {
        ShowStatus(status, false,
                   SignVerifyMessageDialog::tr("The entered address is invalid.") + " " +
                       SignVerifyMessageDialog::tr("Please check the address and try again."));
        return false;
    }
    // A valid address need not name a key: a script address has only a script hash, and no single
    // key could sign for it.
    if (!address.GetKeyId(keyID)) {
        field->setValid(false);
        ShowStatus(status, false,
                   SignVerifyMessageDialog::tr("The entered address does not refer to a key.") + " " +
                       SignVerifyMessageDialog::tr("Please check the address and try again."));
        return false;
    }
    return true;
}

} // namespace

SignVerifyMessageDialog::SignVerifyMessageDialog(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::SignVerifyMessageDialog), platformStyle(platformStyleIn)
{
    ui->setupUi(this);

    ui->signatureOut_SM->setPlaceholderText(tr("Click \"Sign Message\" to generate signature"));
    ui->messageIn_SM->setPlaceholderText(tr("Message to be signed"));
    ui->messageIn_VM->setPlaceholderText(tr("Input message"));
    ui->signatureIn_VM->setPlaceholderText(tr("Input signature"));

    const auto icon = [](const char* name) { return QIcon(GUIUtil::themedResource("icons", name)); };
    ui->signMessageButton_SM->setIcon(icon("edit"));
    ui->clearButton_SM->setIcon(icon("remove"));
    ui->verifyMessageButton_VM->setIcon(icon("transaction_0"));
    ui->clearButton_VM->setIcon(icon("remove"));
    ui->addressBookButton_SM->setIcon(icon("address-book"));
    ui->pasteButton_SM->setIcon(icon("editpaste"));
    ui->copySignatureButton_SM->setIcon(icon("editcopy"));
    ui->addressBookButton_VM->setIcon(icon("address-book"));

    GUIUtil::prepareAddressEdit(ui->addressIn_SM, this);
    GUIUtil::prepareAddressEdit(ui->addressIn_VM, this);

    // eventFilter sees the events of these fields only; a field left out would neither clear an
    // old status nor, for the signature output, select its text.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->addressIn_SM, ui->messageIn_SM, ui->signatureOut_SM,
                                                      ui->addressIn_VM, ui->messageIn_VM, ui->signatureIn_VM})
        w->installEventFilter(this);

    ui->signatureOut_SM->setFont(GUIUtil::addressDisplayFont());
    ui->signatureIn_VM->setFont(GUIUtil::addressDisplayFont());
}

SignVerifyMessageDialog::~SignVerifyMessageDialog() { delete ui; }

// The pointer is borrowed: the destructor deletes only the ui. While it is null, signing and the
// address book buttons do nothing.
void SignVerifyMessageDialog::setModel(WalletModel* modelIn) { model = modelIn; }

void SignVerifyMessageDialog::presetSignAddress(const QString& address)
{
    ui->addressIn_SM->setText(address);
    // The address is settled, so the focus goes on to the message. When the focus arrives,
    // eventFilter also clears the status of the tab in front.
    ui->messageIn_SM->setFocus();
}

void SignVerifyMessageDialog::presetVerifyAddress(const QString& address)
{
    ui->addressIn_VM->setText(address);
    ui->messageIn_VM->setFocus();
}

void SignVerifyMessageDialog::showSignTab(bool show)
{
    // Index 0 is the sign tab and 1 the verify tab; eventFilter relies on the same numbers, so
    // reordering the tabs means changing both.
    ui->tabWidget->setCurrentIndex(0);
    // The parameter hides QWidget::show, hence the explicit this. With false the tab is only
    // selected and the window stays as it was.
    if (show) this->show();
}

void SignVerifyMessageDialog::showVerifyTab(bool show)
{
    ui->tabWidget->setCurrentIndex(1);
    if (show) this->show();
}

// An empty string means that no model is set or the user cancelled; the callers then leave their
// fields untouched.
QString SignVerifyMessageDialog::chooseAddress(int list)
{
    if (!model || !model->getAddressTableModel()) return QString();
    AddressBookPage dlg(platformStyle, AddressBookPage::ChooseMode, static_cast<AddressBookPage::List>(list), this);
    dlg.setModel(model->getAddressTableModel());
    return dlg.exec() ? dlg.chosenAddress() : QString();
}

void SignVerifyMessageDialog::on_addressBookButton_SM_clicked()
{
    // Signing takes a private key from this wallet, so the choice is among the receiving
    // addresses. The verify tab offers the sending list, the addresses of others.
    const QString address = chooseAddress(AddressBookPage::ReceivingList);
    if (!address.isEmpty()) presetSignAddress(address);
}

void SignVerifyMessageDialog::on_pasteButton_SM_clicked() { presetSignAddress(QApplication::clipboard()->text()); }

void SignVerifyMessageDialog::on_signMessageButton_SM_clicked()
{
    if (!model) return;
    // Cleared before any check, so a failed attempt can't leave an earlier signature beside a new
    // message.
    ui->signatureOut_SM->clear();

    CKeyID keyID;
    // Comes before the unlock, so a bad address is reported without asking for a passphrase.
    if (!KeyOfAddress(ui->addressIn_SM, ui->statusLabel_SM, keyID)) return;

    // The unlock may run a dialog's event loop, in which this window can be closed and deleted.
    QPointer<SignVerifyMessageDialog> alive(this);
    // Lives until the method returns, so the unlock context spans both the key lookup and the
    // signing.
    WalletModel::UnlockGuard unlock(model->acquireUnlock());
    // Has to come before any use of ui, which is gone if the dialog was deleted meanwhile.
    if (!alive) return;
    if (!unlock.isValid()) {
        ShowStatus(ui->statusLabel_SM, false, tr("Wallet unlock was cancelled."));
        return;
    }

    // The key's own storage is wiped when it goes.
    CKey key;
    // Fails for an address whose private key the wallet does not hold, such as someone else's.
    if (!model->getWallet()->GetKey(keyID, key)) {
        ShowStatus(ui->statusLabel_SM, false, tr("Private key for the entered address is not available."));
        return;
    }
    std::vector<unsigned char> signature;
    // The message is signed as the UTF-8 bytes of its plain text. The verify side converts its
    // text the same way, so a single differing space or line break gives another hash.
    if (!CMessageSignature::SignMessage(ui->messageIn_SM->document()->toPlainText().toStdString(), signature, key)) {
        ShowStatus(ui->statusLabel_SM, false, "<nobr>" + tr("Message signing failed.") + "</nobr>");
        return;
    }
    ShowStatus(ui->statusLabel_SM, true, "<nobr>" + tr("Message signed.") + "</nobr>");
    // Base64 makes the raw bytes fit to copy as text: a compact signature of 65 bytes becomes 88
    // characters, 22 groups of four.
    ui->signatureOut_SM->setText(QString::fromStdString(EncodeBase64Bytes(signature.data(), signature.size())));
}

void SignVerifyMessageDialog::on_copySignatureButton_SM_clicked()
{
    GUIUtil::putOnClipboard(ui->signatureOut_SM->text());
}

void SignVerifyMessageDialog::on_clearButton_SM_clicked()
{
    ui->addressIn_SM->clear();
    ui->messageIn_SM->clear();
    ui->signatureOut_SM->clear();
    ui->statusLabel_SM->clear();
    ui->addressIn_SM->setFocus();
}

void SignVerifyMessageDialog::on_addressBookButton_VM_clicked()
{
    const QString address = chooseAddress(AddressBookPage::SendingList);
    if (!address.isEmpty()) presetVerifyAddress(address);
}

// Works in steps that each report their own failure: address, base64, key recovery, then the
// comparison of key ids.
void SignVerifyMessageDialog::on_verifyMessageButton_VM_clicked()
{
    CKeyID keyID;
    if (!KeyOfAddress(ui->addressIn_VM, ui->statusLabel_VM, keyID)) return;
    bool invalid = false;
    const std::string encoded = ui->signatureIn_VM->text().toStdString();
    const std::vector<unsigned char> signature = DecodeBase64Chars(encoded.c_str(), &invalid);
    if (invalid) {
        ui->signatureIn_VM->setValid(false);
        ShowStatus(ui->statusLabel_VM, false,
                   tr("The signature could not be decoded.") + " " + tr("Please check the signature and try again."));
        return;
    }
    CPubKey pubkey;
    const std::string message = ui->messageIn_VM->document()->toPlainText().toStdString();
    // Success here proves only that the signature yields some public key for this message hash. A
    // changed message usually still recovers a key, just a different one.
    if (!pubkey.RecoverFromCompactSignature(CMessageSignature::MessageHash(message), signature)) {
        ui->signatureIn_VM->setValid(false);
        ShowStatus(ui->statusLabel_VM, false,
                   tr("The signature did not match the message digest.") + " " +
                       tr("Please check the signature and try again."));
        return;
    }
    // This comparison decides the result: the signature counts only if the recovered key hashes to
    // the id in the address.
    if (pubkey.GetID() != keyID) {
        ShowStatus(ui->statusLabel_VM, false, "<nobr>" + tr("Message verification failed.") + "</nobr>");
        return;
    }
    ShowStatus(ui->statusLabel_VM, true, "<nobr>" + tr("Message verified.") + "</nobr>");
}

void SignVerifyMessageDialog::on_clearButton_VM_clicked()
{
    ui->addressIn_VM->clear();
    ui->signatureIn_VM->clear();
    ui->messageIn_VM->clear();
    ui->statusLabel_VM->clear();
    ui->addressIn_VM->setFocus();
}

bool SignVerifyMessageDialog::eventFilter(QObject* object, QEvent* event)
{
    // A status describes the last attempt, so turning to a watched field, by mouse or keyboard,
    // clears it on the tab in front.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
        if (ui->tabWidget->currentIndex() == 0) {
            ui->statusLabel_SM->clear();
            if (object == ui->signatureOut_SM) {
                ui->signatureOut_SM->selectAll();
                // Consumes the event; passed on, the mouse press would place the cursor and undo
                // the selection just made for copying.
                return true;
            }
        } else if (ui->tabWidget->currentIndex() == 1) {
            ui->statusLabel_VM->clear();
        }
    }
    return QDialog::eventFilter(object, event);
}
