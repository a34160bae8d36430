/*
 * Runs the page that pays coins or one asset to one or more payees. The entries layout holds the
 * payees, and updateCurrentAsset switches the page between coin and asset mode and tells each
 * entry. A click on send collects the recipients, puts the payment's options on the first one,
 * unlocks the wallet if needed and calls confirmAndSend, which prepares the transaction, asks the
 * user and sends it. newRecipientsAllowed is false during that stretch, so insertRecipient changes
 * nothing meanwhile. Sending and the balance display need the model that attachWalletModel sets.
 */
#include <qt/sendcoinsdialog.h>
#include <ui_sendcoinsdialog.h>

#include <qt/clientmodel.h>
#include <qt/guithemes.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/pelorinunits.h>
#include <qt/platformstyle.h>
#include <qt/preparedtransaction.h>
#include <qt/sendcoinsentry.h>
#include <qt/walletmodel.h>

#include <appchain/appregistry.h>
#include <masternode/sync.h>
#include <quelmix/quelmix.h>
#include <storage/forkrecords.h>
#include <util/args.h>
#include <util/shutdown.h>
#include <wallet/coincontrol.h>
#include <wallet/fees.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStringListModel>

namespace {

const QString COIN_TICKER = QStringLiteral("VESK");
constexpr int MAX_SHOWN_RECIPIENTS = 10;

bool LiteMode() { return GetBoolOption("-litemode", false); }

// Writes the value only when the key is absent, so a choice from an earlier run survives.
void StoreDefault(QSettings& settings, const char* key, const QVariant& value)
{
    if (!settings.contains(key)) settings.setValue(key, value);
}

} // namespace

SendCoinsDialog::SendCoinsDialog(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::SendCoinsDialog), platformStyle(platformStyleIn)
{
    ui->setupUi(this);

    if (platformStyle && platformStyle->getButtonImages()) {
        ui->addButton->setIcon(QIcon(GUIUtil::themedResource("icons", "add")));
        ui->clearButton->setIcon(QIcon(GUIUtil::themedResource("icons", "remove")));
        ui->sendButton->setIcon(QIcon(GUIUtil::themedResource("icons", "send")));
    } else {
        ui->addButton->setIcon(QIcon());
        ui->clearButton->setIcon(QIcon());
        ui->sendButton->setIcon(QIcon());
    }
    GUIUtil::prepareAddressEdit(ui->lineEditCoinControlChange, this);
    // The custom change field takes the page's focus only while coin control uses it.
    setFocusProxy(nullptr);

    // A lambda, because clicked carries a bool of its own that would otherwise arrive as
    // addEntry's lockedChecked.
    connect(ui->addButton, &QPushButton::clicked, this, [this] { addEntry(false); });
    connect(ui->clearButton, &QPushButton::clicked, this, &SendCoinsDialog::clear);

    QSettings settings;
    StoreDefault(settings, "bUseMurmSend", false);
    StoreDefault(settings, "bUseZaplox", false);
    // Lite mode offers neither option: Quelmix is forced off and both boxes are hidden.
    // updateCurrentAsset tests the mode again, or a return to the coin would bring them back.
    if (LiteMode()) {
        ui->checkUseQuelmix->setChecked(false);
        ui->checkUseQuelmix->hide();
        ui->checkUseZaplock->hide();
    } else {
        ui->checkUseQuelmix->setChecked(settings.value("bUseMurmSend").toBool());
        ui->checkUseZaplock->setChecked(settings.value("bUseZaplox").toBool());
    }
    // Connected after the stored choices are set above, so loading them does not run the slots.
    // The cast picks the overload that takes the box's state.
    connect(ui->checkUseQuelmix, &QCheckBox::stateChanged, this,
            static_cast<void (SendCoinsDialog::*)(int)>(&SendCoinsDialog::updateDisplayUnit));
    connect(ui->checkUseZaplock, &QCheckBox::stateChanged, this, &SendCoinsDialog::updateZaplock);

    // Until the fee section is wired the page pays the wallet's default fee: the choice is only shown.
    ui->buttonMinimizeFee->hide();
    ui->frameFeeSelection->hide();
    ui->labelFeeMinimized->setText(tr("default"));

    assetNameList = new QStringListModel(this);
    assetCompleter = new QCompleter(assetNameList, this);
    assetCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    assetCompleter->setCompletionMode(QCompleter::PopupCompletion);
    assetCompleter->popup()->setStyleSheet("font: 12px;");
    // Editable so that a name can be typed and completed. The text may therefore be no listed
    // asset at all, and on_sendButton_clicked has to check it.
    ui->assetsComboBox->setEditable(true);
    ui->assetsComboBox->setCompleter(assetCompleter);
    ui->assetsComboBox->setStyleSheet(
        "QComboBox{background-color:#FFFFFF;border:1px solid #82C3E6;font-size:12px;}");

    ui->frameCoinControl->setMouseTracking(true);
    ui->frameFee->setMouseTracking(true);
    ui->frameFeeSelection->setMouseTracking(true);
    setMouseTracking(true);

    // Seeded before the connection below: the first item added becomes the current one, and that
    // change should not reach updateCurrentAsset during construction.
    seedAssetChoices();
    connect(ui->assetsComboBox, static_cast<void (QComboBox::*)(int)>(&QComboBox::currentIndexChanged), this,
            [this](int index) { updateCurrentAsset(ui->assetsComboBox->itemText(index)); });
}

SendCoinsDialog::~SendCoinsDialog() { delete ui; }

void SendCoinsDialog::seedAssetChoices()
{
    ui->assetsComboBox->addItem(COIN_TICKER);
    assetNameList->setStringList({COIN_TICKER});
}

void SendCoinsDialog::attachClientModel(ClientModel* modelIn) { clientModel = modelIn; }

// Puts the first entry on the page and loads the unit and balance. It adds an entry on each call
// with a usable model, and a null model only clears the pointer.
void SendCoinsDialog::attachWalletModel(WalletModel* modelIn)
{
    model = modelIn;
    if (!model || !model->getOptionsModel()) return;
    addEntry(false);
    for (SendCoinsEntry* entry : entryList()) entry->setModel(model);
    connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this,
            static_cast<void (SendCoinsDialog::*)()>(&SendCoinsDialog::updateDisplayUnit));
    updateDisplayUnit(-1);
    ui->frameCoinControl->setVisible(model->getOptionsModel()->coinControlFeatures() && !assetMode);
    showCoinBalance(model->getBalance());
}

// Qt::UniqueConnection makes a repeated call harmless; without it each balance change would run
// setBalance once per call.
void SendCoinsDialog::connectBalanceUpdates()
{
    if (model) connect(model, &WalletModel::balanceChanged, this, &SendCoinsDialog::setBalance, Qt::UniqueConnection);
}

// Reads the entries from the layout each time, so there is no second list to keep in step when
// entries are added or removed.
QList<SendCoinsEntry*> SendCoinsDialog::entryList() const
{
    QList<SendCoinsEntry*> list;
    for (int i = 0; i < ui->entries->count(); ++i) {
        if (auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget())) list << entry;
    }
    return list;
}

SendCoinsEntry* SendCoinsDialog::addEntry(bool lockedChecked)
{
    auto* entry = new SendCoinsEntry(platformStyle, this, lockedChecked);
    entry->setModel(model);
    ui->entries->addWidget(entry);
    connect(entry, &SendCoinsEntry::removeEntry, this, &SendCoinsDialog::removeEntry);
    entry->clear();
    entry->setAssetMode(knownAssetUnit(), assetMode, assetDecimals);
    entry->setFocus();
    // The contents grow first, so that the scroll bar's maximum below takes the new entry into
    // account.
    ui->scrollAreaWidgetContents->resize(ui->scrollAreaWidgetContents->sizeHint());
    if (QScrollBar* bar = ui->scrollArea->verticalScrollBar()) bar->setValue(bar->maximum());
    updateTabsAndLabels();
    return entry;
}

// The page keeps at least one entry: when the last one goes, a blank one is added before it is
// taken out. deleteLater is needed because the entry is still inside its own signal when this
// runs.
void SendCoinsDialog::removeEntry(SendCoinsEntry* entry)
{
    entry->hide();
    if (ui->entries->count() == 1) addEntry(false);
    ui->entries->removeWidget(entry);
    entry->deleteLater();
    updateTabsAndLabels();
}

// Drops entries from the top until one is left and blanks that one, so the page is ready for the
// next payment without building a new entry.
void SendCoinsDialog::clear()
{
    while (ui->entries->count() > 1) {
        // takeAt hands over the layout item but not its widget, so each needs its own deletion.
        QLayoutItem* item = ui->entries->takeAt(0);
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    if (SendCoinsEntry* last = entryList().value(0)) last->clear();
    chainTabOrder(nullptr);
}

// Escape would make a QDialog hide itself; here it only empties the page. accept does the same
// after a successful send.
void SendCoinsDialog::reject() { clear(); }
void SendCoinsDialog::accept() { clear(); }

void SendCoinsDialog::updateTabsAndLabels() { chainTabOrder(nullptr); }

// Links the fields of the entries in layout order, each entry continuing from the widget the one
// before it returned, and then send, clear and add. It must run again after each change of the
// entries, or the chain would miss a new one.
QWidget* SendCoinsDialog::chainTabOrder(QWidget* prev)
{
    for (SendCoinsEntry* entry : entryList()) prev = entry->chainTabOrder(prev);
    if (prev) QWidget::setTabOrder(prev, ui->sendButton);
    QWidget::setTabOrder(ui->sendButton, ui->clearButton);
    QWidget::setTabOrder(ui->clearButton, ui->addButton);
    return ui->addButton;
}

// Reuses the page's entry only when it is the single one and has no payee yet, so nothing the user
// has typed is overwritten.
SendCoinsEntry* SendCoinsDialog::targetEntry()
{
    const QList<SendCoinsEntry*> entries = entryList();
    if (entries.size() == 1 && entries.first()->isPayToEmpty()) return entries.first();
    return addEntry(false);
}

void SendCoinsDialog::prefillAddress(const QString& address) { targetEntry()->presetAddress(address); }

bool SendCoinsDialog::acceptPaymentRequest(const SendCoinsRecipient& recipient)
{
    insertRecipient(recipient);
    return true;
}

void SendCoinsDialog::insertRecipient(const SendCoinsRecipient& recipient)
{
    // The user is unlocking the wallet or confirming a payment, and the page must not change
    // underneath.
    if (!newRecipientsAllowed) return;
    SendCoinsEntry* entry = targetEntry();
    const QString name = recipient.assetName.isEmpty() ? COIN_TICKER : recipient.assetName;
    // A name that is not listed yet clears the selection, so that the old index does not stay
    // selected beside the new text.
    if (ui->assetsComboBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        ui->assetsComboBox->setCurrentIndex(-1);
    ui->assetsComboBox->setCurrentText(name);
    // In an editable box setCurrentText changes just the text and not the index, so the mode
    // switch has to be called by hand. It comes before loadRecipient so that the entry is already
    // in the right mode when it is filled.
    updateCurrentAsset(name);
    entry->loadRecipient(recipient);
    chainTabOrder(nullptr);
    ui->checkUseZaplock->setChecked(recipient.fUseZaplock);
}

// Takes in assets that are on the main chain. The first information seen for a name stays, and a
// later notice with the same name does not replace it.
void SendCoinsDialog::updateAssetDisplayInfo_slot(QList<AssetsDisplayInfo> listAssetDisplay)
{
    for (const AssetsDisplayInfo& info : listAssetDisplay) {
        if (info.bInMainChain && !knownAssets.contains(info.strAssetName)) knownAssets.insert(info.strAssetName, info);
    }
    QStringList added;
    for (auto it = knownAssets.constBegin(); it != knownAssets.constEnd(); ++it) {
        if (ui->assetsComboBox->findText(it.key(), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) added << it.key();
    }
    if (added.isEmpty()) return;
    ui->assetsComboBox->addItems(added);
    assetNameList->setStringList(added);
}

// Empty for the coin and for a name that is not in knownAssets, since value then returns a default
// entry.
QString SendCoinsDialog::knownAssetUnit() const
{
    return knownAssets.value(ui->assetsComboBox->currentText()).strAssetUnit;
}

void SendCoinsDialog::showCoinBalance(CAmount balance)
{
    if (!model || !model->getOptionsModel()) return;
    ui->labelBalance->setText(PelorinUnits::formatWithUnit(model->getOptionsModel()->displayUnit(), balance));
}

// Also loads assetDecimals and assetUnit, which updateCurrentAsset passes on to the entries.
// Returns false for a name without an asset id and then leaves the label and both members as they
// were. Without a model the members are still loaded, but no balance is shown.
bool SendCoinsDialog::showAssetBalance(const QString& name)
{
    uint256 assetId;
    if (!GetAssetIdByAssetName(name.toStdString(), assetId, true)) return false;
    CAssetId_AssetInfo_IndexValue info;
    if (GetAssetInfoByAssetId(assetId, info, true)) {
        assetDecimals = info.assetData.decimals;
        assetUnit = QString::fromStdString(info.assetData.assetUnit);
    }
    if (!model) return true;
    const CAmount balance = model->getBalance(nullptr, true, &assetId);
    ui->labelBalance->setText(QString("%1 %2").arg(PelorinUnits::format(assetDecimals, balance, false,
                                                                        PelorinUnits::separatorAlways, true),
                                                   assetUnit));
    return true;
}

// Switches the page between coin and asset mode. Only the exact ticker means the coin; other text,
// even an empty one, means an asset. The fee frame, coin control and the Quelmix and Zaplock boxes
// belong to the coin and are hidden for an asset.
void SendCoinsDialog::updateCurrentAsset(const QString& text)
{
    if (text == COIN_TICKER) {
        ui->frameFee->show();
        assetMode = false;
        if (model) showCoinBalance(ui->checkUseQuelmix->isChecked() ? model->getMixedBalance(true) : model->getBalance());
    } else {
        ui->frameFee->hide();
        assetMode = true;
        showAssetBalance(text);
    }
    // Must follow the branch above, where showAssetBalance may have loaded new decimals and a new
    // unit.
    for (SendCoinsEntry* entry : entryList()) entry->setAssetMode(assetUnit, assetMode, assetDecimals);
    const bool coinControl = model && model->getOptionsModel() && model->getOptionsModel()->coinControlFeatures();
    ui->frameCoinControl->setVisible(coinControl && !assetMode);
    ui->checkUseQuelmix->setVisible(!assetMode && !LiteMode());
    ui->checkUseZaplock->setVisible(!assetMode && !LiteMode());
}

// Runs on each balance change of the wallet. The amounts passed in are coins, so asset mode
// ignores them and asks the model for the balance of the chosen asset.
void SendCoinsDialog::setBalance(const CAmount& balance, const CAmount&, const CAmount&, const CAmount&,
                                 const CAmount& anonymizedBalance, const CAmount&, const CAmount&, const CAmount&,
                                 const CAmount&)
{
    if (!model || !model->getOptionsModel() || IsShutdownRequested()) return;
    // The Quelmix choice is saved here, with a balance change, whereas Zaplock is saved as soon as
    // its box changes.
    QSettings().setValue("bUseMurmSend", ui->checkUseQuelmix->isChecked());
    if (!assetMode) {
        showCoinBalance(ui->checkUseQuelmix->isChecked() ? anonymizedBalance : balance);
    } else {
        showAssetBalance(ui->assetsComboBox->currentText().trimmed());
    }
}

void SendCoinsDialog::updateDisplayUnit() { updateDisplayUnit(-1); }

// Serves both a change of unit and the Quelmix box. The box sends its Qt state, 0 to 2, while -1
// stands for a call from elsewhere, which refreshes the fee fields but leaves the balance label
// alone.
void SendCoinsDialog::updateDisplayUnit(int state)
{
    if (!model || !model->getOptionsModel()) return;
    ui->customFee->setUnit(model->getOptionsModel()->displayUnit());
    const bool option = ui->checkUseQuelmix->isChecked() || ui->checkUseZaplock->isChecked();
    ui->checkBoxFreeTx->setVisible(!option);
    ui->labelFreeTx->setVisible(!option);
    // A free transaction cannot be combined with either option, so the choice is withdrawn as well
    // as hidden; otherwise a hidden tick would still count.
    if (option) {
        ui->checkBoxFreeTx->setChecked(false);
        fSendFreeTransactions = false;
    }
    if (state == -1) return;
    showCoinBalance(ui->checkUseQuelmix->isChecked() ? model->getMixedBalance(true) : model->getBalance());
}

// Saves the choice and applies the same rule on free transactions as updateDisplayUnit. It needs
// no model, since neither the unit nor the balance changes.
void SendCoinsDialog::updateZaplock()
{
    QSettings().setValue("bUseZaplox", ui->checkUseZaplock->isChecked());
    const bool option = ui->checkUseQuelmix->isChecked() || ui->checkUseZaplock->isChecked();
    if (option) {
        ui->checkBoxFreeTx->setChecked(false);
        fSendFreeTransactions = false;
    }
    ui->checkBoxFreeTx->setVisible(!option);
    ui->labelFreeTx->setVisible(!option);
}

void SendCoinsDialog::on_buttonChooseFee_clicked() {}
void SendCoinsDialog::on_buttonMinimizeFee_clicked() {}

void SendCoinsDialog::on_sendButton_clicked()
{
    if (!model || !model->getOptionsModel()) return;
    const QString assetName = ui->assetsComboBox->currentText().trimmed();
    if (assetName.isEmpty()) {
        QMessageBox::warning(this, tr("Vesk Core"), tr("Please select asset"), tr("Ok"));
        return;
    }
    // The match is case-sensitive although the completer is not: "vesk" left as typed brings up
    // VESK as a suggestion but is refused here.
    if (ui->assetsComboBox->findText(assetName, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        QMessageBox::warning(this, tr("Vesk Core"), tr("Invalid asset name"), tr("Ok"));
        return;
    }

    QList<SendCoinsRecipient> recipients;
    bool valid = true;
    for (SendCoinsEntry* entry : entryList()) {
        if (!entry->validate()) {
            valid = false;
            // Goes on to the next entry, so that one click validates them all and not just the
            // first bad one.
            continue;
        }
        const SendCoinsRecipient rcp = entry->readRecipient(assetMode);
        // A locked payment excludes both options. Asset mode skips the test because it ignores the
        // two boxes, which may still be ticked while hidden.
        if (!assetMode && rcp.lockedMonth > 0 &&
            (ui->checkUseQuelmix->isChecked() || ui->checkUseZaplock->isChecked())) {
            QMessageBox::critical(this, tr("Vesk Core"),
                                  tr("Can not use Quelmix or Zaplock if you create locked transaction"), tr("Yes"));
            valid = false;
            break;
        }
        recipients.append(rcp);
    }
    // One bad entry stops the whole payment; the good ones are not sent on their own.
    if (!valid || recipients.isEmpty()) return;

    QString feeNote;
    QString fundsNote;
    if (!assetMode && ui->checkUseQuelmix->isChecked()) {
        // The choice of funds covers the whole payment and is put on the first recipient only,
        // like fUseZaplock below. The check above guarantees that there is a first one.
        recipients[0].inputType = ONLY_DENOMINATED;
        feeNote = tr("(quelmix requires this amount to be rounded up to the nearest %1).")
                      .arg(PelorinUnits::formatWithUnit(model->getOptionsModel()->displayUnit(),
                                                        CQuelmix::GetStandardDenominations().back()));
        fundsNote = tr("using") + " <b>" + tr("anonymous funds") + "</b>";
    } else {
        recipients[0].inputType = ALL_COINS;
        fundsNote = tr("using") + " <b>" + tr("any available funds (not anonymous)") + "</b>";
    }
    recipients[0].fUseZaplock = !assetMode && ui->checkUseZaplock->isChecked();
    if (recipients[0].fUseZaplock) fundsNote += " " + tr("and Zaplock");

    // The unlock and confirm dialogs run their own event loops, in which a payment link could
    // still arrive. Each path from here must set this back to true; confirmAndSend does so itself.
    newRecipientsAllowed = false;
    const WalletModel::EncryptionStatus status = model->getEncryptionStatus();
    // A wallet unlocked just for mixing may not send, so it asks for the passphrase like a locked
    // one.
    if (status == WalletModel::Locked || status == WalletModel::UnlockedForMixingOnly) {
        WalletModel::UnlockGuard guard(model->acquireUnlock());
        if (!guard.isValid()) {
            // confirmAndSend is not reached when the unlock is cancelled, so the flag is reset
            // here.
            newRecipientsAllowed = true;
            return;
        }
        // Called inside this block so that the guard lives until the transaction is prepared,
        // confirmed and sent.
        confirmAndSend(recipients, feeNote, fundsNote);
        return;
    }
    confirmAndSend(recipients, feeNote, fundsNote);
}

// Prepares first and asks afterwards, because the fee and size shown in the question are known
// only from the prepared transaction. Nothing is sent unless the user clicks Yes.
void SendCoinsDialog::confirmAndSend(QList<SendCoinsRecipient>& recipients, const QString& feeNote,
                                     const QString& fundsNote)
{
    // Sets the flag back on each way out of this method, the early returns included.
    struct Reopen {
        bool& allowed;
        ~Reopen() { allowed = true; }
    } reopen{newRecipientsAllowed};

    // An asset payment is refused while GetAssetID() is 1 or lower; a coin payment does not wait
    // for this.
    if (assetMode && g_masternodeSync.GetAssetID() <= 1) {
        QMessageBox::critical(this, tr("Vesk Core"), tr("Synchronizing block data"), tr("Ok"));
        return;
    }
    const int unit = model->getOptionsModel()->displayUnit();
    const QString assetName = ui->assetsComboBox->currentText().trimmed();
    PreparedTransaction transaction(recipients);
    const WalletModel::SendCoinsStatus prepared = model->prepareTransaction(transaction, nullptr, assetMode, assetName);
    // Called for success too: OK has no case in reportSendStatus, so it shows nothing.
    reportSendStatus(prepared, PelorinUnits::formatWithUnit(unit, transaction.fee()));
    if (prepared != WalletModel::OK) return;

    const QString shownUnit = knownAssetUnit();
    QStringList lines;
    for (const SendCoinsRecipient& rcp : transaction.recipients()) {
        // The message box reads its text as HTML, so names and addresses are escaped; a label such
        // as "a<b" would otherwise be taken for the start of a tag.
        const QString amount =
            "<b>" +
            (assetMode ? QString("<span style='white-space: nowrap;'>%1 %2</span>")
                             .arg(GUIUtil::escapeHtml(rcp.assetAmount), GUIUtil::escapeHtml(shownUnit))
                       : PelorinUnits::formatHtmlWithUnit(unit, rcp.amount)) +
            "</b> " + fundsNote;
        const QString address =
            "<span style='font-family: monospace;'>" + GUIUtil::escapeHtml(rcp.address) + "</span>";
        QString line;
        // The payee is shown by the best name there is: the authenticated merchant, then the label
        // with the address in brackets, then the bare address. A merchant's request without a
        // merchant name also falls back to the address.
        if (rcp.paymentRequest.IsInitialized()) {
            line = tr("%1 to %2").arg(amount, rcp.authenticatedMerchant.isEmpty()
                                                  ? address
                                                  : GUIUtil::escapeHtml(rcp.authenticatedMerchant));
        } else if (!rcp.label.isEmpty()) {
            line = tr("%1 to %2").arg(amount, GUIUtil::escapeHtml(rcp.label)) + QString(" (%1)").arg(address);
        } else {
            line = tr("%1 to %2").arg(amount, address);
        }
        if (rcp.lockedMonth > 0) line += " " + tr("locked for %n month(s)", "", rcp.lockedMonth);
        lines << line;
    }

    // The %1 stays open until the box is built, by which time the list of payees has been cut to
    // its shown length.
    QString question = tr("Are you sure you want to send?") + "<br /><br />%1";
    const CAmount fee = transaction.fee();
    if (fee > 0) {
        // The size is given in units of 1000 bytes: 1234 bytes show as 1.234 kB.
        question += "<hr /><span style='color:#aa0000;'>" + PelorinUnits::formatHtmlWithUnit(unit, fee) + "</span> " +
                    tr("are added as transaction fee") + " " + feeNote + " (" +
                    QString::number(transaction.transactionSize() / 1000.0, 'g', 6) + " kB)";
    }
    question += "<hr />";
    if (!assetMode) {
        // The coin total includes the fee. The asset total further down cannot, since the fee is
        // paid in coins and is shown on its own line.
        const CAmount total = transaction.totalAmount(false, 0) + fee;
        QStringList alternatives;
        for (PelorinUnits::Unit other : PelorinUnits::availableUnits()) {
            // The chosen unit is already in the first line of the total, so just the others are
            // listed below it.
            if (other != unit) alternatives << PelorinUnits::formatHtmlWithUnit(other, total);
        }
        question += tr("Total Amount = <b>%1</b><br />= %2")
                        .arg(PelorinUnits::formatHtmlWithUnit(unit, total), alternatives.join("<br />= "));
    } else {
        const CAmount total = transaction.totalAmount(true, assetDecimals);
        question += tr("Total Amount = <b>%1 %2</b><br />")
                        .arg(PelorinUnits::format(assetDecimals, total, false, PelorinUnits::separatorAlways, true),
                             GUIUtil::escapeHtml(shownUnit));
    }
    // Counted before the cut: with 12 payees, 10 lines are shown and the note says 10 of 12. The
    // totals still cover all 12, as they come from the transaction.
    const int built = lines.size();
    while (lines.size() > MAX_SHOWN_RECIPIENTS) lines.removeLast();
    question += "<hr />";
    if (!assetMode) question += tr("<b>(%1 of %2 entries displayed)</b>").arg(lines.size()).arg(built);

    QMessageBox box(QMessageBox::Question, tr("Confirm send coins"), question.arg(lines.join("<br />")));
    box.setObjectName("confirmSendBox");
    QPushButton* yes = box.addButton(tr("Yes"), QMessageBox::YesRole);
    box.addButton(tr("Cancel"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    // Covers Cancel and a box closed in another way; the entries stay as they are.
    if (box.clickedButton() != yes) return;

    const WalletModel::SendCoinsStatus sent = assetMode ? model->sendAssets(transaction) : model->sendCoins(transaction);
    reportSendStatus(sent, QString());
    // Clears the page only after success, so a failed payment can be corrected and tried again.
    if (sent == WalletModel::OK) accept();
}

// Maps a status to its text and emits it as a message. A status without a case, OK among them,
// emits nothing. feeText appears only in the text for a total that exceeds the balance once the
// fee is added, so the call after sending can pass an empty one.
void SendCoinsDialog::reportSendStatus(int status, const QString& feeText)
{
    const QString rejected =
        tr("The transaction was rejected! This might happen if some of the coins in your wallet were already spent, "
           "such as if you used a copy of wallet.dat and coins were spent in the copy but not marked as spent here.");
    QString text;
    switch (status) {
    case WalletModel::InvalidAmount: text = tr("The amount to pay must be larger than 0."); break;
    case WalletModel::InvalidAddress: text = tr("The recipient address is not valid. Please recheck."); break;
    case WalletModel::AmountExceedsBalance: text = tr("The amount exceeds your balance."); break;
    case WalletModel::AmountWithFeeExceedsBalance:
        text = tr("The total exceeds your balance when the %1 transaction fee is included.").arg(feeText);
        break;
    case WalletModel::DuplicateAddress:
        text = tr("Duplicate address found: addresses should only be used once each.");
        break;
    case WalletModel::TransactionCreationFailed: text = tr("Transaction creation failed!"); break;
    case WalletModel::TransactionCommitFailed: text = rejected; break;
    case WalletModel::AbsurdFee:
        // Names the limit in the user's unit, or in VESK when no model is set.
        text = tr("A fee higher than %1 is considered an absurdly high fee.")
                   .arg(PelorinUnits::formatWithUnit(model ? model->getOptionsModel()->displayUnit() : PelorinUnits::VESK,
                                                     g_nMaxTxFeeLimit.load()));
        break;
    case WalletModel::PaymentRequestExpired: text = tr("Payment request expired."); break;
    case WalletModel::WalletUnavailable: text = tr("Wallet unavailable."); break;
    case WalletModel::InvalidReceiverAddress: text = tr("Invalid receiver's address."); break;
    case WalletModel::AssetIdLookupFailed: text = tr("Get asset id fail."); break;
    case WalletModel::InvalidAssetId: text = tr("Invalid asset id."); break;
    case WalletModel::AssetNotFound: text = tr("Non-existent asset id."); break;
    case WalletModel::AmountOutOfRange: text = tr("Amount out of range."); break;
    case WalletModel::InvalidAssetAmount: text = tr("Invalid asset amount."); break;
    case WalletModel::InvalidLockedMonth: text = tr("Invalid locked month (min: 0, max: 120)."); break;
    case WalletModel::InvalidRemarks: text = tr("Invalid remarks."); break;
    case WalletModel::WalletLocked: text = tr("Please enter the wallet passphrase with walletpassphrase first."); break;
    case WalletModel::PeerToPeerDisabled: text = tr("Peer-to-peer functionality missing or disabled."); break;
    case WalletModel::InsufficientCoinFunds: text = tr("Insufficient VESK funds."); break;
    case WalletModel::InsufficientAssetFunds: text = tr("Insufficient asset funds."); break;
    case 24: text = tr("This asset transaction create fail!"); break;
    case WalletModel::AssetCommitFailed: text = rejected; break;
    case WalletModel::InputsSealed:
        text = tr("The transaction was rejected! The transaction (partial) amount has been sealed.");
        break;
    default: return;
    }
    Q_EMIT message(tr("Send Coins"), text, WalletModel::sendStatusStyle(status));
}
