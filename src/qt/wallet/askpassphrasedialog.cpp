/*
 * Collects passphrases for one wallet operation, fixed by the mode at construction, and runs it
 * when the user confirms. The mode decides which fields show, when Ok is enabled and what accept
 * does with the text. Change, unlock and decrypt call the model directly, while encryption runs on
 * a worker in its own thread behind a progress box until handlerEncryptResult gets the outcome.
 * setModel has to come before accept, which otherwise returns at once. The fields are wiped before
 * an operation starts, so a failed try leaves them empty.
 */
#include <qt/wallet/askpassphrasedialog.h>
#include <ui_askpassphrasedialog.h>

#include <qt/base/guiutil.h>
#include <qt/models/walletmodel.h>

#include <support/allocators/secure.h>
#include <util/shutdown.h>

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Only marked for the translators here; each use passes it through tr, so the text follows the
// language loaded at that moment.
const char* const CAPS_WARNING = QT_TRANSLATE_NOOP("AskPassphraseDialog", "Warning: The Caps Lock key is on!");

/** The field's text as UTF-8 up to its first zero byte, in memory that is wiped when freed. */
void ReadPassphrase(const QLineEdit* edit, SecureString& out)
{
    // Reserving first lets assign fill one block without growing it. The field limit counts UTF-16
    // units, so a long non-ASCII text can still need more bytes than this.
    out.reserve(AskPassphraseDialog::MAX_PASSPHRASE_SIZE);
    const QByteArray utf8 = edit->text().toUtf8();
    out.assign(utf8.constData());
}

/** Overwrites the field's text before clearing it, so the old text does not linger in its buffer. */
void WipeLineEdit(QLineEdit* edit)
{
    edit->setText(QString(" ").repeated(edit->text().size()));
    edit->clear();
}

} // namespace

AskPassphraseDialog::AskPassphraseDialog(Mode modeIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::AskPassphraseDialog), mode(modeIn)
{
    ui->setupUi(this);

    // All three fields get the same treatment, the hidden ones too. The event filter lets
    // eventFilter see each key before the field does, which is how the Caps Lock warning learns
    // from typed letters.
    for (QLineEdit* edit : {ui->passEdit1, ui->passEdit2, ui->passEdit3}) {
        edit->setMinimumSize(edit->sizeHint());
        edit->setMaxLength(MAX_PASSPHRASE_SIZE);
        edit->installEventFilter(this);
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->setEchoMode(QLineEdit::Password);
    }

    // Only the current passphrase is asked for.
    const auto hideNewPassphraseFields = [this] {
        for (QWidget* w : std::initializer_list<QWidget*>{ui->passLabel2, ui->passEdit2, ui->passLabel3, ui->passEdit3})
            w->hide();
    };
    switch (mode) {
    case EncryptMode:
        ui->warningLabel->setText(tr("Enter the new passphrase to the wallet.<br/>Suggest use a passphrase of <b>ten or "
                                     "more random characters</b>, or <b>eight or more words</b>."));
        // A wallet being encrypted has no old passphrase, so the first field is hidden and
        // textChanged leaves it out of its test.
        ui->passLabel1->hide();
        ui->passEdit1->hide();
        setWindowTitle(tr("Encrypt wallet"));
        break;
    case MixingUnlockMode:
    case UnlockMode:
        ui->warningLabel->setText(tr("This operation needs your wallet passphrase to unlock the wallet."));
        hideNewPassphraseFields();
        setWindowTitle(tr("Unlock wallet"));
        // The two unlock modes differ only here: the box starts ticked for mixing, and accept
        // passes its state to setLockState in both modes.
        if (mode == MixingUnlockMode) {
            ui->mixingOnlyCheckBox->show();
            ui->mixingOnlyCheckBox->setChecked(true);
        }
        break;
    case ChangeMode:
        ui->warningLabel->setText(tr("Enter the old passphrase and new passphrase to the wallet."));
        setWindowTitle(tr("Change passphrase"));
        break;
    case DecryptMode:
        ui->warningLabel->setText(tr("This operation needs your wallet passphrase to decrypt the wallet."));
        hideNewPassphraseFields();
        setWindowTitle(tr("Decrypt wallet"));
        break;
    }

    // Sets the first state of Ok by hand, since no signal has fired yet. The fields are empty, so
    // it starts disabled.
    textChanged();
    connect(ui->passEdit1, &QLineEdit::textChanged, this, &AskPassphraseDialog::textChanged);
    connect(ui->passEdit2, &QLineEdit::textChanged, this, &AskPassphraseDialog::textChanged);
    connect(ui->passEdit3, &QLineEdit::textChanged, this, &AskPassphraseDialog::textChanged);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Ok"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));

    // No parent window, so that it can be shown while this dialog is modal; deleted with the dialog.
    encryptProgress = new QMessageBox(QMessageBox::Information, tr("Encrypt wallet"),
                                      tr("Encrypting the wallet, this may take a few minutes to complete, please be "
                                         "patient."),
                                      QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    encryptProgress->setStyleSheet("QLabel{font-size:12px;} QPushButton {font-size:12px;}");
}

AskPassphraseDialog::~AskPassphraseDialog()
{
    // The order matters: the thread must end while the dialog is still whole, and wiping the
    // fields needs ui and fires textChanged, which uses ui as well. The progress box has no parent
    // to delete it.
    stopEncryptThread();
    secureClearPassFields();
    delete encryptProgress;
    delete ui;
}

void AskPassphraseDialog::stopEncryptThread()
{
    // The thread is a member: it must have ended before the dialog goes.
    encryptThread.quit();
    // quit only ends the event loop, so this blocks until a running encryption has returned. On a
    // thread that never started or has already ended it returns at once, which lets both the
    // result handler and the destructor call this method.
    encryptThread.wait();
    encryptThread.joined();
}

void AskPassphraseDialog::setModel(WalletModel* modelIn) { model = modelIn; }

void AskPassphraseDialog::accept()
{
    if (!model) return;

    // All fields are copied out before the wipe, whatever the mode. The wipe fires textChanged, so
    // Ok is disabled again and a failed try needs new typing.
    SecureString oldpass, newpass1, newpass2;
    ReadPassphrase(ui->passEdit1, oldpass);
    ReadPassphrase(ui->passEdit2, newpass1);
    ReadPassphrase(ui->passEdit3, newpass2);
    secureClearPassFields();

    const auto critical = [this](const QString& title, const QString& text) {
        GUIUtil::showBox(this, QMessageBox::Critical, title, text);
    };
    const QString wrongPassphrase = tr("The passphrase entered for the wallet decryption was incorrect.");

    switch (mode) {
    case EncryptMode: {
        if (newpass1.empty() || newpass2.empty()) break;
        if (newpass1 != newpass2) {
            critical(tr("Wallet encryption failed"), tr("The supplied passphrases do not match."));
            break;
        }
        QMessageBox confirm(QMessageBox::Question, tr("Confirm wallet encryption"),
                            tr("Warning: If you encrypt your wallet and lose your passphrase, you will <b>LOSE ALL OF "
                               "YOUR VESK</b>!") +
                                "<br><br>" + tr("Are you sure you wish to encrypt your wallet?"),
                            QMessageBox::NoButton, nullptr);
        QPushButton* yes = confirm.addButton(tr("Yes"), QMessageBox::YesRole);
        QPushButton* cancel = confirm.addButton(tr("Cancel"), QMessageBox::NoRole);
        // Enter then picks Cancel. Closing the box without an answer counts as a refusal too,
        // since only a click on Yes goes on.
        confirm.setDefaultButton(cancel);
        confirm.exec();
        if (confirm.clickedButton() != yes) {
            QDialog::reject();
            break;
        }
        // Taken before the worker starts: afterwards the status alone could not tell a wallet
        // encrypted by this run from one that was encrypted already.
        encryptedBeforeRun = model->getEncryptionStatus() != WalletModel::Unencrypted;
        // Created without a parent, as Qt refuses to move an object that has one to another
        // thread. The thread deletes it when its event loop ends.
        auto* worker = new EncryptWorker(model, newpass1);
        worker->moveToThread(&encryptThread);
        // By name: the queued call then reads nothing of its event in our code, which the thread
        // sanitizer would take for a race, as it cannot see the toolkit's queue lock.
        connect(this, SIGNAL(runEncrypt()), worker, SLOT(doEncrypt()));
        encryptThread.setWorker(worker);
        connect(worker, &EncryptWorker::resultReady, this, &AskPassphraseDialog::handlerEncryptResult);
        encryptThread.start(QThread::InheritPriority);
        // The worker lives on the other thread, so this only queues the call, and doEncrypt starts
        // once that thread's event loop runs.
        Q_EMIT runEncrypt();
        // Runs a nested event loop, in which the queued resultReady is delivered.
        // handlerEncryptResult closes the box, and that is what ends this call.
        encryptProgress->exec();
        break;
    }
    case ChangeMode:
        if (newpass1 != newpass2) {
            critical(tr("Wallet encryption failed"), tr("The supplied passphrases do not match."));
        } else if (QString why; model->changePassphrase(oldpass, newpass1, &why)) {
            QMessageBox done(QMessageBox::Information, tr("Wallet encrypted"),
                             tr("Wallet passphrase was successfully changed."), QMessageBox::NoButton, this);
            done.addButton(tr("Ok"), QMessageBox::AcceptRole);
            done.exec();
            QDialog::accept();
        } else {
            critical(tr("Wallet encryption failed"), why.isEmpty() ? wrongPassphrase : why);
        }
        break;
    case DecryptMode:
        // The model offers no decryption: say so rather than blame the passphrase.
        if (model->setWalletEncrypted(false, oldpass)) {
            QDialog::accept();
        } else {
            critical(tr("Wallet decryption failed"), tr("Wallet decryption is not supported."));
        }
        break;
    case MixingUnlockMode:
    case UnlockMode:
        if (model->setLockState(false, oldpass, ui->mixingOnlyCheckBox->isChecked())) {
            QDialog::accept();
        } else {
            critical(tr("Wallet unlock failed"), wrongPassphrase);
        }
        break;
    }
}

void AskPassphraseDialog::handlerEncryptResult(bool ok, const QString& why)
{
    // The worker is done: end its thread now, not only at destruction, so a failed run leaves no thread behind.
    stopEncryptThread();
    // A message box can refuse to close when it has no button to stand for Escape. Hiding it also
    // ends its exec, so accept is not left waiting.
    if (!encryptProgress->close()) encryptProgress->hide();
    if (ok) {
        QMessageBox done(
            QMessageBox::Warning, tr("Wallet encrypted"),
            "<qt>" +
                tr("Vesk Core will close now to finish the encryption process. Remember that encrypting your wallet "
                   "cannot fully protect your vesks from being stolen by malware infecting your computer.") +
                "<br><br><b>" +
                tr("IMPORTANT: Any previous backups you have made of your wallet file should be replaced with the "
                   "newly generated, encrypted wallet file. For security reasons, previous backups of the "
                   "unencrypted wallet file will become useless as soon as you start using the new, encrypted "
                   "wallet.") +
                "</b></qt>",
            QMessageBox::NoButton, this);
        done.addButton(tr("Ok"), QMessageBox::AcceptRole);
        done.exec();
        // The window's shutdown poll closes the application, as after the encryption command.
        RequestShutdown();
    } else if (!encryptedBeforeRun && model->getEncryptionStatus() != WalletModel::Unencrypted) {
        // Encrypted, but the file still holds the plain keys: the user must free space; the window
        // runs on and warns, and the next start rebuilds the file.
        GUIUtil::showBox(this, QMessageBox::Critical, tr("Wallet encrypted, its keys not yet cleared"), why);
    } else {
        GUIUtil::showBox(this, QMessageBox::Critical, tr("Wallet encryption failed"),
                         tr("Wallet encryption failed: %1. Your wallet was not encrypted.").arg(why));
    }
    // The dialog closes after a failure too, unlike in the other modes, where a failure leaves it
    // open.
    QDialog::accept();
}

void AskPassphraseDialog::textChanged()
{
    // Tests only that the fields the mode shows are filled. Whether the two new passphrases match
    // is left to accept, which can tell the user about it.
    bool acceptable = false;
    switch (mode) {
    case EncryptMode:
        acceptable = !ui->passEdit2->text().isEmpty() && !ui->passEdit3->text().isEmpty();
        break;
    case ChangeMode:
        acceptable = !ui->passEdit1->text().isEmpty() && !ui->passEdit2->text().isEmpty() &&
                     !ui->passEdit3->text().isEmpty();
        break;
    case MixingUnlockMode:
    case UnlockMode:
    case DecryptMode:
        acceptable = !ui->passEdit1->text().isEmpty();
        break;
    }
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(acceptable);
}

bool AskPassphraseDialog::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The key event does not carry the lock's state, so the last known state is flipped. A
        // wrong start is put right by the next ASCII letter that eventFilter sees.
        if (key->key() == Qt::Key_CapsLock) fCapsLock = !fCapsLock;
        ui->capsLabel->setText(fCapsLock ? tr(CAPS_WARNING) : QString());
    }
    return QDialog::event(event);
}

bool AskPassphraseDialog::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (!text.isEmpty()) {
            const QChar c = text.at(0);
            const bool shift = key->modifiers() & Qt::ShiftModifier;
            // The case of the letter against Shift reveals the lock: 'A' without Shift or 'a' with
            // Shift means on, while 'a' without Shift means off. Digits and signs reveal nothing
            // and leave the warning as it was.
            if ((shift && c >= 'a' && c <= 'z') || (!shift && c >= 'A' && c <= 'Z')) {
                fCapsLock = true;
                ui->capsLabel->setText(tr(CAPS_WARNING));
            } else if (c.isLetter()) {
                fCapsLock = false;
                ui->capsLabel->clear();
            }
        }
    }
    // The key is only watched, not consumed, so it still reaches the field.
    return QDialog::eventFilter(object, event);
}

void AskPassphraseDialog::secureClearPassFields()
{
    WipeLineEdit(ui->passEdit1);
    WipeLineEdit(ui->passEdit2);
    WipeLineEdit(ui->passEdit3);
}
