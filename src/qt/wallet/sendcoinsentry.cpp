/*
 * Turns one payee row into a SendCoinsRecipient and back, over three stacked pages: a plain
 * payment, an authenticated payment request and an unauthenticated one. loadRecipient picks the
 * page and stores the record in recipient; readRecipient brings that record up to date from the
 * plain page, or hands a payment request back as stored. readRecipient checks nothing itself, so
 * validate has to pass before its result is used. Edits in the fields leave the row as signals,
 * and the on_ slots are connected by object name in setupUi. assetMode, set through setAssetMode,
 * decides the dust check and the default lock length.
 */
#include <qt/wallet/sendcoinsentry.h>
#include <ui_sendcoinsentry.h>

#include <qt/wallet/addressbookpage.h>
#include <qt/models/addresstablemodel.h>
#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/platformstyle.h>
#include <qt/models/walletmodel.h>

#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

// The month count the field starts from when the lock box is clicked on a coin payment; an asset
// payment starts from the constant below.
constexpr int DEFAULT_LOCK_MONTHS = 6;
constexpr int DEFAULT_ASSET_LOCK_MONTHS = 1;
// Written in full, the lock field wraps 0 to its maximum: a record without a lock reads as this.
constexpr int UNLOCKED_FIELD_VALUE = 120;
// Counted in UTF-8 bytes, not characters: 167 characters of three bytes each make 501, so the memo
// is cut to 166 characters, 498 bytes.
constexpr int MAX_MEMO_BYTES = 500;

/** Keeps the field's text within `bytes` of UTF-8, cut at a whole character. */
void LimitUtf8(QLineEdit* edit, int bytes)
{
    const QString text = edit->text();
    const QString limited = GUIUtil::limitLabelBytes(text, bytes);
    // Writing only on a difference ends the recursion: setText emits textChanged, which calls this
    // again, and the second pass finds nothing to cut. It also keeps the cursor in place while the
    // text is within the limit.
    if (limited != text) edit->setText(limited);
}

} // namespace

SendCoinsEntry::SendCoinsEntry(const PlatformStyle* platformStyleIn, QWidget* parent, bool lockedChecked)
    : QStackedWidget(parent), ui(new Ui::SendCoinsEntry), platformStyle(platformStyleIn)
{
    ui->setupUi(this);
    setCurrentWidget(ui->SendCoins);

    if (platformStyle && platformStyle->getExtraSpacing()) ui->payToLayout->setSpacing(4);
    ui->addAsLabel->setPlaceholderText(tr("Enter a label for this address to add it to your address book"));
    ui->memoLineEdit->setPlaceholderText(
        tr("The memo content will be written into the block chain, which everyone can see"));
    ui->messageLineEdit->setEnabled(false);
    ui->messageLabel->hide();
    ui->messageLineEdit->hide();

    ui->addressBookButton->setIcon(QIcon(GUIUtil::themedResource("icons", "address-book")));
    ui->pasteButton->setIcon(QIcon(GUIUtil::themedResource("icons", "editpaste")));
    const QIcon remove(GUIUtil::themedResource("icons", "remove"));
    ui->deleteButton->setIcon(remove);
    ui->deleteButton_is->setIcon(remove);
    ui->deleteButton_s->setIcon(remove);

    GUIUtil::prepareAddressEdit(ui->payTo, this);
    ui->payTo_is->setFont(GUIUtil::addressDisplayFont());

    // setChecked does not emit clicked, so on_lockedMonthCheckBox_clicked does not run here and
    // the label and field have to be shown or hidden by hand.
    ui->lockedMonthCheckBox->setChecked(lockedChecked);
    ui->lockedMonthLabel->setVisible(lockedChecked);
    ui->lockedMonth->setVisible(lockedChecked);

    ui->payAmount->setStyleSheet(GUIUtil::SMALL_COMBO_STYLE);

    // Signals are chained to signals here, so a change in a field reaches the row's listeners
    // without a slot in between.
    connect(ui->payAmount, &PelorinAmountField::valueChanged, this, &SendCoinsEntry::payAmountChanged);
    connect(ui->lockedMonth, &LockedMonthField::textChanged, this, &SendCoinsEntry::outputChanged);
    connect(ui->lockedMonthCheckBox, &QCheckBox::toggled, this, &SendCoinsEntry::outputChanged);
    connect(ui->checkboxSubtractFeeFromAmount, &QCheckBox::toggled, this,
            &SendCoinsEntry::subtractFeeFromAmountChanged);
    connect(ui->deleteButton, &QToolButton::clicked, this, &SendCoinsEntry::deleteClicked);
    connect(ui->deleteButton_is, &QToolButton::clicked, this, &SendCoinsEntry::deleteClicked);
    connect(ui->deleteButton_s, &QToolButton::clicked, this, &SendCoinsEntry::deleteClicked);

    // The first character must be a Latin letter or lie in U+4E00 to U+9FA5, and 1 to 150 more
    // follow: a label is acceptable from two characters and typing stops at 151. This counts
    // characters; the limit in bytes is applied in on_addAsLabel_textChanged.
    ui->addAsLabel->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QString::fromUtf8("[a-zA-Z\u4e00-\u9fa5][a-zA-Z0-9-+*/\u3002\uff0c$%^&*,!?.()#_\u4e00-\u9fa5 ]{1,150}")),
        this));
}

SendCoinsEntry::~SendCoinsEntry() { delete ui; }

void SendCoinsEntry::setModel(WalletModel* modelIn)
{
    model = modelIn;
    if (model && model->getOptionsModel())
        connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this, &SendCoinsEntry::updateDisplayUnit);
    // Comes after the model is stored, because clear() also sets the display unit and can only
    // read it from the model's options.
    clear();
}

void SendCoinsEntry::setAssetMode(const QString& unitName, bool assetModeIn, int decimals)
{
    ui->payAmount->setAssetMode(unitName, assetModeIn, decimals);
    // Subtracting the fee from the amount is offered for coins only.
    ui->checkboxSubtractFeeFromAmount->setVisible(!assetModeIn);
    assetMode = assetModeIn;
}

void SendCoinsEntry::clear()
{
    ui->payTo->clear();
    // Must follow the clearing of payTo, whose textChanged looks up a label and writes it into
    // this field.
    ui->addAsLabel->clear();
    ui->payAmount->clear();
    ui->lockedMonth->setValue(DEFAULT_LOCK_MONTHS);
    ui->lockedMonthCheckBox->setChecked(false);
    ui->checkboxSubtractFeeFromAmount->setCheckState(Qt::Unchecked);
    ui->messageLineEdit->clear();
    ui->messageLineEdit->hide();
    ui->messageLabel->hide();
    ui->memoLineEdit->clear();
    ui->payTo_is->clear();
    ui->memoTextLabel_is->clear();
    ui->payAmount_is->clear();
    ui->payTo_s->clear();
    ui->memoTextLabel_s->clear();
    ui->payAmount_s->clear();
    updateDisplayUnit();
    // Hides the lock fields now that the box is unticked, and replaces the month set above with
    // the default for the current mode, 1 for an asset and 6 for coins.
    on_lockedMonthCheckBox_clicked();
}

// The row does not remove itself; it passes its own pointer to whoever listens. The delete buttons
// of all three pages end here.
void SendCoinsEntry::deleteClicked() { Q_EMIT removeEntry(this); }

void SendCoinsEntry::on_payTo_textChanged(const QString& address)
{
    // Runs on each change of the address, typed or set by code, so a label already in the field is
    // overwritten by the lookup's result.
    fillLabelFromAddressBook(address);
    Q_EMIT outputChanged();
}

void SendCoinsEntry::on_addressBookButton_clicked()
{
    if (!model) return;
    AddressBookPage dlg(platformStyle, AddressBookPage::ChooseMode, AddressBookPage::SendingList, this);
    dlg.setModel(model->getAddressTableModel());
    if (dlg.exec()) {
        ui->payTo->setText(dlg.chosenAddress());
        ui->payAmount->setFocus();
    }
}

void SendCoinsEntry::on_pasteButton_clicked() { ui->payTo->setText(QApplication::clipboard()->text()); }

void SendCoinsEntry::updateDisplayUnit()
{
    if (!model || !model->getOptionsModel()) return;
    const int unit = model->getOptionsModel()->displayUnit();
    ui->payAmount->setUnit(unit);
    ui->payAmount_is->setUnit(unit);
    ui->payAmount_s->setUnit(unit);
}

// Runs on a user's click and from clear(), but not on setChecked. Each click puts the month back
// to the mode's default, so a value entered earlier is lost.
void SendCoinsEntry::on_lockedMonthCheckBox_clicked()
{
    const bool locked = ui->lockedMonthCheckBox->isChecked();
    ui->lockedMonthLabel->setVisible(locked);
    ui->lockedMonth->setVisible(locked);
    ui->lockedMonth->setValue(assetMode ? DEFAULT_ASSET_LOCK_MONTHS : DEFAULT_LOCK_MONTHS);
}

void SendCoinsEntry::on_memoLineEdit_textChanged(const QString&)
{
    LimitUtf8(ui->memoLineEdit, MAX_MEMO_BYTES);
    // When the memo was cut, the nested textChanged has already emitted this once, so listeners
    // can hear it twice for one edit.
    Q_EMIT outputChanged();
}

void SendCoinsEntry::on_addAsLabel_textChanged(const QString&)
{
    LimitUtf8(ui->addAsLabel, GUIUtil::MAX_LABEL_BYTES);
}

// Goes on after a failure so that several bad fields are marked in one pass. A payment request
// passes at once, since readRecipient returns it as stored and ignores the plain page.
bool SendCoinsEntry::validate()
{
    if (!model) return false;
    if (recipient.paymentRequest.IsInitialized()) return true;
    bool ok = true;
    if (!model->validateAddress(ui->payTo->text())) {
        ui->payTo->setValid(false);
        ok = false;
    }
    if (!ui->payAmount->validate()) ok = false;
    // Zero and negative amounts are refused here, whatever the field's own check accepted.
    if (ui->payAmount->value() <= 0) {
        ui->payAmount->setValid(false);
        ok = false;
    }
    // The dust test needs a valid address and a positive amount, hence the test of ok first. It is
    // a rule for coin outputs, so asset amounts skip it.
    if (!assetMode && ok && GUIUtil::isDustAmount(ui->payTo->text(), ui->payAmount->value())) {
        ui->payAmount->setValid(false);
        ok = false;
    }
    if (!ui->lockedMonth->validate()) ok = false;
    return ok;
}

SendCoinsRecipient SendCoinsEntry::readRecipient(bool assetModeIn)
{
    if (recipient.paymentRequest.IsInitialized()) return recipient;
    recipient.address = ui->payTo->text();
    recipient.label = ui->addAsLabel->text();
    // An asset amount is also kept as the text entered, beside the numeric value stored next.
    if (assetModeIn) recipient.assetAmount = ui->payAmount->amountText();
    recipient.amount = ui->payAmount->value();
    // 0 stands for no lock, whatever the hidden field holds. A ticked box with 6 gives 6, and
    // loadRecipient ticks the box again for it; an unticked one gives 0 and loads unticked.
    recipient.lockedMonth = ui->lockedMonthCheckBox->checkState() == Qt::Checked ? ui->lockedMonth->value() : 0;
    recipient.message = ui->messageLineEdit->text();
    recipient.remarks = ui->memoLineEdit->text();
    recipient.fSubtractFeeFromAmount = ui->checkboxSubtractFeeFromAmount->checkState() == Qt::Checked;
    return recipient;
}

void SendCoinsEntry::loadRecipient(const SendCoinsRecipient& value)
{
    recipient = value;
    if (recipient.paymentRequest.IsInitialized()) {
        // A request with a known merchant shows the merchant's name in place of the address. Both
        // request pages make the amount read-only, since the stored record is what gets sent.
        if (!recipient.authenticatedMerchant.isEmpty()) {
            ui->payTo_s->setText(recipient.authenticatedMerchant);
            ui->memoTextLabel_s->setText(recipient.message);
            ui->payAmount_s->setValue(recipient.amount);
            ui->payAmount_s->setReadOnly(true);
            setCurrentWidget(ui->SendCoins_AuthenticatedPaymentRequest);
        } else {
            ui->payTo_is->setText(recipient.address);
            ui->memoTextLabel_is->setText(recipient.message);
            ui->payAmount_is->setValue(recipient.amount);
            ui->payAmount_is->setReadOnly(true);
            setCurrentWidget(ui->SendCoins_UnauthenticatedPaymentRequest);
        }
        return;
    }
    ui->messageLineEdit->setText(recipient.message);
    ui->messageLineEdit->setVisible(!recipient.message.isEmpty());
    ui->messageLabel->setVisible(!recipient.message.isEmpty());
    ui->addAsLabel->clear();
    // Setting the address triggers the address book lookup, which writes the label field. The
    // record's own label therefore has to be set afterwards, or the lookup would replace it; an
    // empty one leaves the looked-up label standing.
    ui->payTo->setText(recipient.address);
    if (!recipient.label.isEmpty()) ui->addAsLabel->setText(recipient.label);
    ui->payAmount->setValue(recipient.amount);
    // The lock follows the record: a payment without one must not inherit a ticked box.
    const bool locked = recipient.lockedMonth > 0;
    ui->lockedMonthCheckBox->setChecked(locked);
    ui->lockedMonthLabel->setVisible(locked);
    ui->lockedMonth->setVisible(locked);
    ui->lockedMonth->setValue(locked ? recipient.lockedMonth : UNLOCKED_FIELD_VALUE);
}

void SendCoinsEntry::presetAddress(const QString& address)
{
    ui->payTo->setText(address);
    ui->payAmount->setFocus(Qt::OtherFocusReason);
}

bool SendCoinsEntry::isPayToEmpty() const
{
    // Only the page in use has its payee filled, so the row counts as empty when all three fields
    // are.
    return ui->payTo->text().isEmpty() && ui->payTo_is->text().isEmpty() && ui->payTo_s->text().isEmpty();
}

void SendCoinsEntry::focusPayTo() { ui->payTo->setFocus(Qt::OtherFocusReason); }

QWidget* SendCoinsEntry::chainTabOrder(QWidget* prev)
{
    QWidget::setTabOrder(prev, ui->payTo);
    QWidget::setTabOrder(ui->payTo, ui->addAsLabel);
    // The amount field chains its own inner widgets and returns the last, from which the order
    // continues.
    QWidget* w = ui->payAmount->chainTabOrder(ui->addAsLabel);
    QWidget::setTabOrder(w, ui->checkboxSubtractFeeFromAmount);
    QWidget::setTabOrder(ui->checkboxSubtractFeeFromAmount, ui->addressBookButton);
    QWidget::setTabOrder(ui->addressBookButton, ui->pasteButton);
    QWidget::setTabOrder(ui->pasteButton, ui->deleteButton);
    return ui->deleteButton;
}

bool SendCoinsEntry::fillLabelFromAddressBook(const QString& address)
{
    // Without an address table the label stays as it is.
    if (!model || !model->getAddressTableModel()) return false;
    ui->addAsLabel->setText(model->getAddressTableModel()->labelOfAddress(address));
    return true;
}
