/*
 * Runs a form with two modes, picked by distributeComboBox: index 0 issues a new asset, the other
 * adds units to an existing one. The button handler brings the derived fields up to date, stops on
 * empty ones, unlocks the wallet if needed and calls issueAsset() or addIssueAsset(). Each of
 * those checks the form under WalletLocks into a plan, releases the locks to ask the user, then
 * checks again and sends under one new hold of the locks. The check and parse functions return an
 * empty QString for success and the refusal's text otherwise, so text must never be empty on a
 * failure.
 */
#include <qt/fork/assetsdistribute.h>

#include <qt/base/customslider.h>
#include <qt/fork/assettxsend.h>
#include <qt/base/guiutil.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/wallet/recordhistoryview.h>
#include <qt/models/walletmodel.h>

#include <app/decimal.h>
#include <app/identifiers.h>
#include <app/names.h>
#include <app/payload.h>
#include <app/records.h>
#include <app/registry.h>
#include <appchain/appregistry.h>
#include <candy/candyrules.h>
#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <primitives/moneystr.h>
#include <primitives/transaction.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <storage/forkrecords.h>
#include <util/strencodings.h>
#include <wallet/coincontrol.h>
#include <wallet/rpcforktx.h>
#include <wallet/walletapp.h>
#include <wallet/walletlocks.h>

#include "ui_assetsdistribute.h"

#include <QAbstractItemView>
#include <QIntValidator>
#include <QMessageBox>
#include <QPushButton>
#include <QRegExp>
#include <QRegExpValidator>
#include <QRegularExpression>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionFrame>

#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

namespace {

// The same limit is used in two measures: setMaxLength() counts UTF-16 units, while the checks
// count UTF-8 bytes. Six ideographs take 18 bytes and pass; seven take 21 and are refused although
// the field lets them be typed.
constexpr size_t MAX_NAME_BYTES = 20;
constexpr size_t MAX_UNIT_BYTES = 10;
constexpr size_t MAX_DESC_BYTES = 300;
constexpr size_t MAX_REMARKS_BYTES = 500;
constexpr int MIN_DECIMALS = 4;
constexpr int MAX_DECIMALS = 10;
constexpr int MIN_TOTAL_UNITS = 100;
// A limit in whole units, before scaling by the decimals. With 4 decimals it becomes 2 x 10^18,
// which a 64-bit amount holds; with 5 it would be 2 x 10^19, which it can't, so parseAssetAmount()
// still has to report the range.
constexpr qint64 MAX_TOTAL_TYPED = 200000000000000;
// Per mille, so 20 is 2% of the total. The constructor and resetForm() both start the slider from
// it.
constexpr int DEFAULT_CANDY_RATIO = 20;
// What must stay in the wallet (and on the admin address of an additional issue) for the fee.
constexpr CAmount FEE_RESERVE = 1000000;
// An asset takes this many candy puts at most; a candy issue's own candy is the first of them.

/** The ideographs a name may hold, as a character-class range. */
QString IdeographRange() { return QString(QChar(0x4E00)) + "-" + QString(QChar(0x9FA5)); }

// Trimming comes before the encoding, so blanks at either end count neither toward the byte limits
// nor as part of a name.
std::string TrimmedUtf8(const QString& text) { return text.trimmed().toUtf8().toStdString(); }

} // namespace

/** What the first issue's checks produced: the transaction's record and the burn of that moment. */
struct AssetIssuePlan {
    // Filled field by field while checkIssue() runs, so it is complete only when that call
    // returned an empty text.
    CAssetData asset;
    // issueAsset() compares this between its two checks, since the user agreed to one particular
    // sum.
    CAmount burn = 0;
    // Only feeds the question put to the user; no refusal depends on it.
    unsigned int putsLeft = 0;
};

/** What the additional issue's checks produced. */
struct AssetAddPlan {
    // Compared between the two checks of addIssueAsset(), so that the units go to the asset the
    // user was asked about.
    uint256 assetId;
    CAssetData asset;
    std::string adminAddress;
    // In the asset's smallest unit: 1.5 typed for an asset with 4 decimals is 15000 here.
    CAmount add = 0;
    std::string remarks;
};

AssetsDistribute::AssetsDistribute(QWidget* parent)
    : QWidget(parent), ui(new Ui::AssetsDistribute), owner(parent), completerModel(nullptr)
{
    // Has to come first: it creates the widgets and then connects the on_..._... slots by name.
    // The handler... slots don't fit that naming scheme and are connected by hand further down.
    ui->setupUi(this);
    // The ratio is per mille of the asset's total, as the captions under the slider say.
    ui->assetsCandyRatioSlider->setValueSuffix(QString::fromUtf8("\u2030"));
    ui->assetsCandyRatioSlider->setRangeAndValue(1, 100, DEFAULT_CANDY_RATIO);
    setFirstIssueFieldsVisible(true);

    const QString ideographs = IdeographRange();
    // The pattern asks for a letter or ideograph first, then 1 to 20 more characters with digits
    // allowed. That alone would admit 21 characters; setMaxLength() stops the field at 20. The
    // full name's pattern below differs only in allowing spaces after the first character.
    ui->assetsShortNameEdit->setValidator(
        new QRegExpValidator(QRegExp("[a-zA-Z" + ideographs + "][a-zA-Z0-9" + ideographs + "]{1,20}"), this));
    ui->assetsShortNameEdit->setMaxLength(MAX_NAME_BYTES);
    ui->assetsNameEdit->setValidator(
        new QRegExpValidator(QRegExp("[a-zA-Z" + ideographs + "][a-zA-Z0-9" + ideographs + " ]{1,20}"), this));
    ui->assetsNameEdit->setMaxLength(MAX_NAME_BYTES);
    ui->assetsUnitEdit->setMaxLength(MAX_UNIT_BYTES);
    ui->assetsUnitEdit->setValidator(new QRegExpValidator(QRegExp("[a-zA-Z" + ideographs + "]+"), this));
    // Admits 4 to 10. A lone "1" is the start of "10", so the validator lets it stand while
    // typing; on_distributeButton_clicked() turns one that is left there into 4.
    ui->decimalEdit->setValidator(new QRegExpValidator(QRegExp("^([4-9]|(10))$"), this));
    ui->totalAssetsEdit->setValidator(new CustomDoubleValidator(0, MAX_TOTAL_TYPED, MAX_DECIMALS, this));
    ui->firstAssetsEdit->setValidator(new CustomDoubleValidator(1, MAX_TOTAL_TYPED, MAX_DECIMALS, this));
    ui->assetsDescEdit->setMaxLength(MAX_DESC_BYTES);
    ui->commentsEdit->setMaxLength(MAX_REMARKS_BYTES);
    ui->expireLineEdit->setValidator(new QIntValidator(MIN_CANDY_EXPIRY_MONTHS, MAX_CANDY_EXPIRY_MONTHS, this));
    ui->assetsCandyRatioSlider->placeLabel(SLIDER_LABEL_OFFSET);

    ui->distributeComboBox->setStyleSheet("QComboBox{font-size:12px;margin-bottom:0px;padding-bottom:0px;}");
    ui->distributeTypeLabel->setStyleSheet("QLabel{font-size:12px;margin-top:0px;padding-top:0px;}");
    connect(ui->expireLineEdit, &QLineEdit::textChanged, this, &AssetsDistribute::handlerExpireLineEditTextChange);
    // Needs the connections made by setupUi(), because it drops two of them and makes them again.
    resetForm();
    title = tr("Assets distribute");

    // The combo is prepared before its signal is connected, so a text change made by the
    // preparation doesn't reach the handler. The model kept here is the one updateAssetsInfo()
    // fills later.
    completerModel = GUIUtil::makeNameChoice(ui->assetsNameComboBox);
    connect(ui->assetsNameComboBox, &QComboBox::currentTextChanged, this,
            &AssetsDistribute::handlerAssetsNameComboBoxTextChange);

    // resetForm() has just unchecked the box, so the expiry and the ratio start disabled until the
    // user asks for candy.
    const bool candy = ui->distributeCheckBox->isChecked();
    ui->expireLineEdit->setEnabled(candy);
    ui->assetsCandyRatioSlider->setEnabled(candy);
    updatePlaceholderTexts();
    setMouseTracking(true);
}

// Defaulted here rather than in the class, because here ui_assetsdistribute.h has made
// Ui::AssetsDistribute a complete type, which deleting it through a smart pointer requires.
AssetsDistribute::~AssetsDistribute() = default;

// While the model is null the button handler stops with "Wallet unavailable" and displayUnit()
// falls back to VESK.
void AssetsDistribute::setWalletModel(WalletModel* walletModel) { model = walletModel; }

int AssetsDistribute::displayUnit() const
{
    return model && model->getOptionsModel() ? model->getOptionsModel()->displayUnit() : PelorinUnits::VESK;
}

void AssetsDistribute::warn(const QString& text)
{
    // Names and units come from the chain: a box shows them as typed, never as markup.
    GUIUtil::showPlainBox(owner, QMessageBox::Warning, title, text);
}

void AssetsDistribute::inform(const QString& text) { GUIUtil::showPlainBox(owner, QMessageBox::Information, title, text); }

// True means the user agreed. It blocks until the answer, so both issue functions call it only
// after their WalletLocks scope has ended.
bool AssetsDistribute::confirm(const QString& text) { return GUIUtil::askPlainYesCancel(nullptr, title, text); }

// The completer takes the list that addMissingItems() hands back, not listAsset itself. The
// constructor must have set completerModel before this is called.
void AssetsDistribute::updateAssetsInfo(QStringList listAsset)
{
    completerModel->setStringList(GUIUtil::addMissingItems(ui->assetsNameComboBox, listAsset));
}

// The amount and the remarks are shared by both modes, so they are emptied on a switch: a total
// typed for a new asset must not be taken as an amount to add.
void AssetsDistribute::on_distributeComboBox_currentIndexChanged(int index)
{
    ui->totalAssetsEdit->clear();
    ui->commentsEdit->clear();
    // Qt reports -1 when a combo loses its selection; the fields then keep the layout of the last
    // mode.
    if (index != 0 && index != 1) return;
    setFirstIssueFieldsVisible(index == 0);
    updatePlaceholderTexts();
}

// Shows one mode's fields and hides the other's. The amount and remarks fields are in neither
// group because both modes use them; a new field for one mode has to be added to the matching
// group here.
void AssetsDistribute::setFirstIssueFieldsVisible(bool first)
{
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->detectExistButton, ui->assetsUnitLabel, ui->assetsUnitEdit, ui->assetsShortNameLabel,
             ui->assetsShortNameEdit, ui->firstAssetsLabel, ui->firstAssetsEdit, ui->decimalLabel, ui->decimalEdit,
             ui->assetsDescLabel, ui->assetsDescEdit, ui->destroyedCheckBox, ui->distributeCheckBox, ui->expireLabel,
             ui->expireLineEdit, ui->expireUnitLabel, ui->assetsCandyRatioLabel, ui->assetsCandyRatioSlider, ui->ratioMaxLabel,
             ui->ratioMinLabel, ui->candyTotalValueLabel, ui->assetsNameLabel, ui->assetsNameEdit})
        w->setVisible(first);
    ui->addAssetsNameLabel->setVisible(!first);
    ui->assetsNameComboBox->setVisible(!first);
}

// Sets the hints for the mode now selected, so it must run after the combo's index has changed. In
// the first mode the amount's hint is the fixed range; in the other it is what can still be added,
// which updateCurrentCanAdd() looks up.
void AssetsDistribute::updatePlaceholderTexts()
{
    const bool first = ui->distributeComboBox->currentIndex() == 0;
    ui->assetsNameEdit->setPlaceholderText(tr("For example: Gold, Maximum %1 characters").arg(MAX_NAME_BYTES));
    ui->assetsShortNameEdit->setPlaceholderText(tr("Maximum %1 characters ").arg(MAX_NAME_BYTES));
    ui->assetsUnitEdit->setPlaceholderText(tr("For example: gram, the maximum %1 characters").arg(MAX_UNIT_BYTES));
    if (first) {
        ui->totalAssetsEdit->setPlaceholderText(tr("Between %1 ~ %2").arg(MIN_TOTAL_UNITS).arg(MAX_TOTAL_TYPED));
    } else {
        updateCurrentCanAdd();
    }
    ui->firstAssetsEdit->setPlaceholderText(tr("Can not exceed the total assets"));
    ui->decimalEdit->setPlaceholderText(
        tr("Decimals %1 to %2, for example: 8 represent negative 8 times 10").arg(MIN_DECIMALS).arg(MAX_DECIMALS));
    ui->assetsDescEdit->setPlaceholderText(tr("Maximum %1 characters").arg(MAX_DESC_BYTES));
    ui->commentsEdit->setPlaceholderText(tr("Maximum %1 characters").arg(MAX_REMARKS_BYTES));
    ui->expireLineEdit->setPlaceholderText(
        tr("The minimum %1 month, the maximum %2 months").arg(MIN_CANDY_EXPIRY_MONTHS).arg(MAX_CANDY_EXPIRY_MONTHS));
    ui->totalAssetsLabel->setText(first ? tr("Total Assets:") : tr("Add Total Assets:"));
    updateCandyAmount();
}

// Works out the candy share on decimal texts, since the numbers can outgrow 64 bits: the largest
// total with 10 decimals is 2 x 10^24. For total 1000.5, 4 decimals and ratio 20, digits is
// 10005000 and the product 200100000; with the point 7 places from the right that is 20.0100000,
// and dropping three digits leaves 20.0100.
void AssetsDistribute::updateCandyAmount()
{
    // Without candy the label isn't touched, which also makes the slots that call this harmless
    // while the form is being reset.
    if (!ui->distributeCheckBox->isChecked()) return;
    bool ok = false;
    int d = ui->decimalEdit->text().toInt(&ok);
    // Unreadable decimals become 0, which ends below in an empty label rather than in a share
    // computed with a wrong scale.
    if (!ok) d = 0;
    const std::string total = ui->totalAssetsEdit->text().toUtf8().toStdString();
    std::string digits;
    const size_t point = total.find('.');
    if (point == std::string::npos) {
        // With no point in the text, scaling by 10^d is just d zeros appended: "250" with 4
        // decimals gives 2500000.
        digits = total + std::string(d > 0 ? d : 0, '0');
    } else {
        digits = total.substr(0, point);
        // Takes exactly d digits after the point, filling with zeros and dropping the surplus.
        // With 4 decimals "1.5" gives 15000 and "1.23456" gives 12345.
        for (int i = 0; i < d; ++i) {
            const size_t at = point + 1 + i;
            digits += at < total.size() ? total[at] : '0';
        }
    }
    const std::string product =
        MultiplyDecimalTexts(digits, std::to_string(ui->assetsCandyRatioSlider->value()));
    if (d <= 0 || product.empty()) {
        ui->candyTotalValueLabel->clear();
        return;
    }
    // The product is total x ratio scaled by 10^(d+3): a per-mille share written with d decimals, cut.
    const size_t n = static_cast<size_t>(d) + 3;
    const size_t length = product.size();
    std::string text;
    if (length > n) {
        text = InsertDecimalPoint(product, n);
        // The three digits that go are those the per-mille ratio added, so the share is cut down
        // and never rounded up.
        text.resize(text.size() - 3);
    } else {
        // A share below one unit needs its leading zeros written out. With total 1, 4 decimals and
        // ratio 1 the product is 10000, five digits against n = 7: two zeros and then "10" give
        // 0.0010.
        text = "0." + std::string(n - length, '0') + (length < 3 ? product : product.substr(0, length - 3));
    }
    // This label is input as well as display: checkIssue() parses its text as the candy amount, so
    // its form must stay a plain number that parseAssetAmount() accepts.
    ui->candyTotalValueLabel->setText(QString::fromStdString(text));
}

// The clicked signal comes from the user's action, not from setChecked(). Code that changes the
// box itself, as resetForm() does, must set the enabled states on its own.
void AssetsDistribute::on_distributeCheckBox_clicked(bool checked)
{
    ui->candyTotalValueLabel->setEnabled(checked);
    ui->expireLineEdit->setEnabled(checked);
    ui->assetsCandyRatioSlider->setEnabled(checked);
    if (checked) {
        updateCandyAmount();
        ui->candyTotalValueLabel->show();
    } else {
        ui->candyTotalValueLabel->hide();
        // The expiry is no longer required once candy is off, so a mark left by an earlier refusal
        // has to go.
        GUIUtil::setFieldValidStyle(ui->expireLineEdit, true);
    }
}

void AssetsDistribute::on_assetsCandyRatioSlider_valueChanged(int) { updateCandyAmount(); }
void AssetsDistribute::on_firstAssetsEdit_textChanged(QString) { updateCandyAmount(); }
void AssetsDistribute::on_totalAssetsEdit_textChanged(QString) { updateCandyAmount(); }

// Empties the field when it holds only zeros, such as "0" or "00". clear() emits textChanged
// again, and the test for empty text ends that second call.
void AssetsDistribute::handlerExpireLineEditTextChange(QString text)
{
    if (!text.isEmpty() && text.toInt() == 0) ui->expireLineEdit->clear();
}

// Only in the adding mode does the amount's hint depend on the chosen asset; in the first mode a
// change here must not overwrite the range shown there.
void AssetsDistribute::handlerAssetsNameComboBoxTextChange(QString)
{
    if (ui->distributeComboBox->currentIndex() != 0) updateCurrentCanAdd();
}

bool AssetsDistribute::checkAssetNameExists(const std::string& name) { return AssetNameExists(name, true); }

// Applies the same three name tests, in the same order, as checkIssue(). A favourable answer
// reserves nothing: the name can be taken afterwards, which is why checkIssue() asks again.
void AssetsDistribute::on_detectExistButton_clicked()
{
    if (GUIUtil::flagEmptyField(ui->assetsNameEdit)) return;
    const std::string name = TrimmedUtf8(ui->assetsNameEdit->text());
    if (IsReservedWord(name)) {
        warn(tr("Asset name is internal reserved words, not allowed to use"));
        GUIUtil::setFieldValidStyle(ui->assetsNameEdit, false);
        return;
    }
    if (name.empty() || name.size() > MAX_NAME_BYTES) {
        warn(tr("Asset name input too long"));
        GUIUtil::setFieldValidStyle(ui->assetsNameEdit, false);
        return;
    }
    if (checkAssetNameExists(name)) {
        GUIUtil::setFieldValidStyle(ui->assetsNameEdit, false);
        warn(tr("Assets name existed!"));
        return;
    }
    GUIUtil::setFieldValidStyle(ui->assetsNameEdit, true);
    inform(tr("Assets name is available."));
}

// Stops at the first empty field, so one field is flagged at a time. The remarks are optional and
// not tested, the expiry counts only with candy, and in the adding mode an empty asset name is
// left to checkAddIssue().
bool AssetsDistribute::hasEmptyRequiredField()
{
    if (ui->distributeComboBox->currentIndex() != 0) return GUIUtil::flagEmptyField(ui->totalAssetsEdit);
    for (QLineEdit* edit : {ui->assetsNameEdit, ui->assetsShortNameEdit, ui->assetsUnitEdit, ui->totalAssetsEdit,
                            ui->firstAssetsEdit, ui->decimalEdit, ui->assetsDescEdit}) {
        if (GUIUtil::flagEmptyField(edit)) return true;
    }
    return ui->distributeCheckBox->isChecked() && GUIUtil::flagEmptyField(ui->expireLineEdit);
}

// Turns typed text into the asset's smallest unit: "1.5" with 4 decimals sets out to 15000. On
// failure out keeps its old value. decimalsMismatch may be null and is only ever set to true, so
// the caller must start it at false.
QString AssetsDistribute::parseAssetAmount(const std::string& text, int decimals, CAmount& out, bool* decimalsMismatch)
{
    bool outOfRange = false;
    int64_t amount = 0;
    if (ParseFixedPoint(text, decimals, &amount, &outOfRange)) {
        out = amount;
        return QString();
    }
    // Tested before the pattern, because a number that is too large can be perfectly well formed
    // and deserves its own message.
    if (outOfRange) return tr("Amount out of range");
    // Every failure says why: an empty text would pass for a parsed amount.
    static const QRegularExpression number(QRegularExpression::anchoredPattern("(0|[1-9][0-9]*)(\\.([0-9]+))?"));
    const QRegularExpressionMatch match = number.match(QString::fromStdString(text));
    if (!match.hasMatch()) return tr("Invalid amount");
    // Group 3 holds the digits after the point: "1.23456" has five, too many for 4 decimals. The
    // flag lets the caller mark the decimals field instead of the amount.
    if (match.capturedLength(3) > decimals) {
        if (decimalsMismatch) *decimalsMismatch = true;
        return tr("The amount has more decimal places than the asset's %1").arg(decimals);
    }
    return tr("Total amount of decimal no more than 19");
}

// Both issue functions show their own refusals, so a false result ends the handler without another
// message. Success is reported here, and only then is the form cleared; after a refusal the user
// keeps what was typed.
void AssetsDistribute::on_distributeButton_clicked()
{
    const bool first = ui->distributeComboBox->currentIndex() == 0;
    if (first) {
        // Empty or unreadable text converts to 0, so it becomes 4 too, as does a leftover "1".
        // This must precede the candy update and the test for empty fields, which both read the
        // decimals.
        if (ui->decimalEdit->text().toInt() <= 3) ui->decimalEdit->setText(QString::number(MIN_DECIMALS));
        // No slot here follows the decimals field, so this call is what brings the candy label in
        // line with the decimals before checkIssue() parses it.
        updateCandyAmount();
    }
    if (hasEmptyRequiredField()) return;
    if (!model) {
        warn(tr("Wallet unavailable"));
        return;
    }
    // Declared outside the block so that it lives until the handler returns, through the checks,
    // the question and the sending. A wallet unlocked for mixing only needs it as well, since that
    // state is not enough to spend freely.
    std::optional<WalletModel::UnlockGuard> guard;
    const WalletModel::EncryptionStatus status = model->getEncryptionStatus();
    if (status == WalletModel::Locked || status == WalletModel::UnlockedForMixingOnly) {
        guard.emplace(model->acquireUnlock());
        if (!guard->isValid()) return;
    }
    if (!(first ? issueAsset() : addIssueAsset())) return;
    inform(first ? tr("Assets distribute success!") : tr("Add assets distribute success!"));
    resetForm();
    // resetForm() leaves the chosen asset in the combo, and the amount just sent reduces what can
    // still be added, so the hint is looked up again.
    if (!first) updateCurrentCanAdd();
}

// Validates the first-issue fields in order and returns the first refusal, marking the field at
// fault where there is one. The caller holds WalletLocks and has made sure pwalletMain isn't null.
// It opens no box, because the locks are held, and it reads the widgets anew on each call.
QString AssetsDistribute::checkIssue(AssetIssuePlan& plan)
{
    // Despite its name, GetAssetID() gives the current stage of the masternode synchronisation,
    // not the id of an asset on the chain.
    if (g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST) return GUIUtil::syncRefusalText();
    // Hands the text back so that marking the field and refusing fit in one return statement.
    const auto refuse = [](QWidget* field, const QString& text) {
        GUIUtil::setFieldValidStyle(field, false);
        return text;
    };
    CAssetData& asset = plan.asset;
    asset.assetName = TrimmedUtf8(ui->assetsNameEdit->text());
    if (IsReservedWord(asset.assetName))
        return refuse(ui->assetsNameEdit, tr("Asset name is internal reserved words, not allowed to use"));
    if (asset.assetName.empty() || asset.assetName.size() > MAX_NAME_BYTES)
        return refuse(ui->assetsNameEdit, tr("Asset name input too long"));
    if (AssetNameExists(asset.assetName, true)) return refuse(ui->assetsNameEdit, tr("Existent asset name"));

    asset.shortName = TrimmedUtf8(ui->assetsShortNameEdit->text());
    if (IsReservedWord(asset.shortName))
        return refuse(ui->assetsShortNameEdit, tr("Asset short name is internal reserved words, not allowed to use"));
    if (asset.shortName.empty() || asset.shortName.size() > MAX_NAME_BYTES)
        return refuse(ui->assetsShortNameEdit, tr("Asset abbreviation input too long"));
    if (AssetShortNameExists(asset.shortName, true))
        return refuse(ui->assetsShortNameEdit, tr("Existent asset short name"));

    asset.assetDesc = TrimmedUtf8(ui->assetsDescEdit->text());
    if (asset.assetDesc.empty() || asset.assetDesc.size() > MAX_DESC_BYTES)
        return refuse(ui->assetsDescEdit, tr("Asset description input too long"));

    asset.assetUnit = TrimmedUtf8(ui->assetsUnitEdit->text());
    if (IsReservedWord(asset.assetUnit))
        return refuse(ui->assetsUnitEdit, tr("Asset unit is internal reserved words, not allowed to use"));
    if (asset.assetUnit.empty() || asset.assetUnit.size() > MAX_UNIT_BYTES)
        return refuse(ui->assetsUnitEdit, tr("Asset units input too long"));

    const int d = ui->decimalEdit->text().toInt();
    bool mismatch = false;
    QString refusal = parseAssetAmount(TrimmedUtf8(ui->totalAssetsEdit->text()), d, asset.totalAmount, &mismatch);
    // Either field can be the cause: a total of 100.12345 with 4 decimals marks the decimals
    // field, while a malformed or oversized total marks its own.
    if (!refusal.isEmpty()) return refuse(mismatch ? ui->decimalEdit : ui->totalAssetsEdit, refusal);
    GUIUtil::setFieldValidStyle(ui->decimalEdit, true);
    CAmount minimum = 0;
    // The lower limit must be scaled like the amounts it is compared with: 100 units with 4
    // decimals are 1000000. It serves again below for the amount left after candy.
    parseAssetAmount(std::to_string(MIN_TOTAL_UNITS), d, minimum, nullptr);
    if (asset.totalAmount < minimum) return refuse(ui->totalAssetsEdit, tr("Invalid asset total amount"));
    GUIUtil::setFieldValidStyle(ui->totalAssetsEdit, true);

    refusal = parseAssetAmount(TrimmedUtf8(ui->firstAssetsEdit->text()), d, asset.firstIssueAmount, nullptr);
    if (!refusal.isEmpty()) return refuse(ui->firstAssetsEdit, refusal);
    if (asset.firstIssueAmount < 1) return refuse(ui->firstAssetsEdit, tr("Invalid first issue amount"));
    if (asset.firstIssueAmount > asset.totalAmount)
        return refuse(ui->firstAssetsEdit, tr("First issue amount exceed total amount"));
    GUIUtil::setFieldValidStyle(ui->firstAssetsEdit, true);

    const int decimalsByte = ui->decimalEdit->text().trimmed().toInt() & 0xFF;
    if (decimalsByte < MIN_DECIMALS || decimalsByte > MAX_DECIMALS)
        return refuse(ui->decimalEdit, tr("Invalid asset decimals"));
    GUIUtil::setFieldValidStyle(ui->decimalEdit, true);
    asset.decimals = static_cast<uint8_t>(d);

    asset.destory = ui->destroyedCheckBox->isChecked();
    asset.payCandy = ui->distributeCheckBox->isChecked();
    // Zeroed first, so that a record without candy carries neither an amount nor an expiry,
    // whatever the disabled fields still hold.
    asset.candyAmount = 0;
    asset.candyExpired = 0;
    if (asset.payCandy) {
        // Read from the label rather than computed again, so the user saw the very figure that
        // goes into the record.
        refusal = parseAssetAmount(TrimmedUtf8(ui->candyTotalValueLabel->text()), d, asset.candyAmount, nullptr);
        if (!refusal.isEmpty()) return refusal;
        if (asset.candyAmount < 0) return tr("Invalid candy amount");
        // The share is taken from the total but paid out of the first issue. With total 10000,
        // ratio 20 and a first issue of 150, the candy would be 200 and is refused.
        if (asset.candyAmount > asset.firstIssueAmount) return tr("Candy amount exceed first issue amount");
        const int expiry = static_cast<uint16_t>(ui->expireLineEdit->text().trimmed().toUInt());
        if (expiry < MIN_CANDY_EXPIRY_MONTHS || expiry > MAX_CANDY_EXPIRY_MONTHS) {
            return refuse(ui->expireLineEdit,
                          tr("Invalid candy expired (min: %1, max: %2)").arg(MIN_CANDY_EXPIRY_MONTHS).arg(MAX_CANDY_EXPIRY_MONTHS));
        }
        asset.candyExpired = static_cast<uint16_t>(expiry);
    }
    // What the issuer receives once the candy is set aside, with at least 100 units required.
    // Total 1000, first issue 110 and ratio 20 leave 110 - 20 = 90, which is refused.
    asset.firstActualAmount = asset.firstIssueAmount - asset.candyAmount;
    if (asset.firstActualAmount < minimum || asset.firstActualAmount > asset.firstIssueAmount)
        return refuse(ui->firstAssetsEdit, tr("Invalid first actual amount (min: 100)"));

    asset.remarks = TrimmedUtf8(ui->commentsEdit->text());
    if (asset.remarks.size() > MAX_REMARKS_BYTES) return refuse(ui->commentsEdit, tr("Remark input too long"));
    GUIUtil::setFieldValidStyle(ui->commentsEdit, true);

    // The id is a hash of the record, so every field of asset must have its final value by now; a
    // field set after this line would not be reflected in the id being tested.
    const uint256 assetId = HashAssetIssue(asset, ID_HASH_TYPE, ID_HASH_VERSION);
    if (AssetIdExists(assetId, true)) return tr("Existent asset");
    std::map<COutPoint, std::pair<int64_t, uint16_t>> puts;
    // Adds the puts still waiting in the pool to those in the index; a failed index lookup counts
    // as none. The subtraction that follows is unsigned, so it is guarded by a comparison that
    // gives 0 when the limit is reached.
    const unsigned int used = g_txMemPool.CountPutCandyTx(assetId) +
                              (GetPutCandyIndexByAssetId(assetId, puts) ? static_cast<unsigned int>(puts.size()) : 0);
    // Counted as the candy page counts: the put being made is still among those the user can make.
    plan.putsLeft = used < MAX_CANDY_PUTS ? MAX_CANDY_PUTS - used : 0;

    // A missing connection manager matters only if this wallet broadcasts its own transactions.
    if (pwalletMain->GetBroadcastTransactions() && !g_connman) return tr("Peer-to-peer functionality missing or disabled");
    // The next block's burn, as the pool checks it.
    const int nextHeight = g_nChainHeight.load() + 1;
    const QString tooLow = GUIUtil::forkHeightRefusal(nextHeight);
    if (!tooLow.isEmpty()) return tooLow;
    plan.burn = GetCancelledAmount(nextHeight);
    if (plan.burn < MIN_CANCELLED_AMOUNT || plan.burn > MAX_CANCELLED_AMOUNT) return tr("Invalid cancelled vesk amount");
    const CAmount need = plan.burn + FEE_RESERVE;
    // The balance must exceed the burn plus the reserve; being exactly equal is refused.
    if (pwalletMain->GetAvailableBalance() <= need) {
        const int unit = displayUnit();
        return tr("Insufficient vesk funds,distribute the assets need to consume %1")
            .arg(PelorinUnits::formatWithUnit(unit, need, false, PelorinUnits::separatorStandard));
    }
    return QString();
}

// Returns true only when the transaction was sent. Otherwise a message has been shown, unless the
// user declined the question or the unlocking.
bool AssetsDistribute::issueAsset()
{
    if (!pwalletMain) {
        warn(tr("Wallet unavailable"));
        return false;
    }
    // The checks run under the chain and wallet locks; no box is open while they are held, so
    // blocks and commands go on while the user reads. After the answer everything is checked again.
    AssetIssuePlan asked;
    // Kept outside the locked scope so the text survives it and the box opens only after the locks
    // are gone.
    QString refusal;
    {
        WalletLocks locks(*pwalletMain);
        refusal = checkIssue(asked);
    }
    if (!refusal.isEmpty()) {
        warn(refusal);
        return false;
    }

    std::optional<WalletModel::UnlockGuard> guard;
    // Asked again although the button handler may have unlocked the wallet, because it can be
    // locked at this point all the same. It sits between the two locked scopes, and the guard
    // lasts until the function returns, so it covers the signing.
    if (pwalletMain->IsLocked()) {
        if (!model) return false;
        guard.emplace(model->acquireUnlock());
        if (!guard->isValid()) return false;
    }

    QString text;
    if (asked.asset.payCandy)
        text = tr("Put candy max %1 times, current can put %2 times. ").arg(MAX_CANDY_PUTS).arg(asked.putsLeft);
    text += tr("Distribute assets need to consume %1 %2, are you sure to distribute?")
                .arg(QString::fromStdString(FormatCoinAmount(asked.burn)), PelorinUnits::name(PelorinUnits::VESK));
    if (!confirm(text)) return false;

    bool sent = false;
    {
        // The second check and the sending share one hold of the locks, so the chain and wallet
        // state that was checked is the state the transaction is built on.
        WalletLocks locks(*pwalletMain);
        AssetIssuePlan plan;
        refusal = checkIssue(plan);
        // The burn depends on the next block's height, and blocks may have arrived while the box
        // was open. A different sum is refused rather than charged without a new question.
        if (refusal.isEmpty() && plan.burn != asked.burn)
            refusal = tr("The burn amount changed while you were asked: please distribute again.");
        if (refusal.isEmpty()) {
            CTxRecipient burn(BuildScriptForDestination(CBase58Address(g_strCancelledAddress).GetDestination()),
                              plan.burn);
            // No script: the builder pays the units to the address whose coins pay the burn, its admin.
            CTxRecipient units(CScript(), plan.asset.firstActualAmount);
            // Marks the recipient's amount as asset units; without the flag it would stand for
            // VESK, like the burn beside it.
            units.fAsset = true;
            CAssetTxBody body;
            body.issue = plan.asset;
            // The burn appears twice on purpose: as an output that pays it and as the last
            // argument that states its size. Both come from the same plan, so they agree.
            const AssetTxOutcome outcome =
                SendAssetLayerTx(*pwalletMain, ISSUE_ASSET_CMD, body, {burn, units}, nullptr, nullptr, plan.burn);
            sent = outcome.fSent;
            if (!sent) refusal = AssetTxFailureText(outcome, tr("Issue asset failed, please check your wallet and try again later!"));
        }
    }
    if (!sent) warn(refusal);
    return sent;
}

namespace {
/** A line edit sizes itself for a few characters; a hint longer than that is cut unless the field
 *  is made as wide as the hint, as the style measures the field around a text. */
void WidenForPlaceholder(QLineEdit* edit)
{
    const QString hint = edit->placeholderText();
    if (hint.isEmpty()) {
        // Drops the width an earlier, longer hint forced, so the field can shrink again.
        edit->setMinimumWidth(0);
        return;
    }
    // Describes the field to the style the way a line edit does for itself, so the frame and
    // padding added below suit the current style. A hint 200 pixels wide with no text margins asks
    // for 205 before that padding.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QMargins margins = edit->textMargins();
    // The edit keeps 2 pixels of its own beside the text on either side, and one for the cursor.
    const QSize text(edit->fontMetrics().horizontalAdvance(hint) + 2 * 2 + 1 + margins.left() + margins.right(),
                     edit->fontMetrics().height());
    edit->setMinimumWidth(edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edit).width());
}
} // namespace

// Shows how much of the chosen asset is still unissued: total 1000, first issue 400 and 100 added
// since give 500. The hint is empty for an unknown name, a failed lookup or nothing left. It is
// only guidance, as checkAddIssue() computes the limit again under the locks.
void AssetsDistribute::updateCurrentCanAdd()
{
    const std::string name = ui->assetsNameComboBox->currentText().toUtf8().toStdString();
    bool valid = !name.empty() && name.size() <= MAX_NAME_BYTES && !IsReservedWord(name);
    uint256 assetId;
    CAssetId_AssetInfo_IndexValue info;
    // The order matters: the record is looked up by the id that the first call fills in, and the
    // short circuit skips it when the name is unknown.
    valid = valid && GetAssetIdByAssetName(name, assetId, false) && GetAssetInfoByAssetId(assetId, info, false);
    int64_t added = 0;
    if (valid && !GetAddedIssueAmount(assetId, true, added)) valid = false;
    const CAssetData& asset = info.assetData;
    const CAmount remaining = asset.totalAmount - asset.firstIssueAmount - added;
    // The subtraction above runs even when the lookups failed, on a record that wasn't read;
    // testing valid first keeps that figure off the hint.
    if (valid && remaining != 0) {
        ui->totalAssetsEdit->setPlaceholderText(tr("Current can add:%1").arg(AssetAmountText(asset, remaining)));
    } else {
        ui->totalAssetsEdit->setPlaceholderText(QString());
    }
    WidenForPlaceholder(ui->totalAssetsEdit);
}

// The counterpart of checkIssue() for adding units, with the same contract: locks held by the
// caller, pwalletMain not null, no boxes, and an empty text for success. The asset's id, record
// and admin come from the registry; only the name, amount and remarks come from the form.
QString AssetsDistribute::checkAddIssue(AssetAddPlan& plan)
{
    if (g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST) return GUIUtil::syncRefusalText();
    const std::string name = ui->assetsNameComboBox->currentText().toUtf8().toStdString();
    if (IsReservedWord(name)) return tr("Asset name is internal reserved words, not allowed to use");
    if (name.empty()) return tr("Please select asset name");
    if (name.size() > MAX_NAME_BYTES) return tr("Asset name input too long");
    CAssetId_AssetInfo_IndexValue info;
    if (!GetAssetIdByAssetName(name, plan.assetId, false)) return tr("Invalid asset name");
    if (!GetAssetInfoByAssetId(plan.assetId, info, false)) return tr("Non-existent asset id");
    plan.asset = info.assetData;
    plan.adminAddress = info.adminAddress;
    const CBase58Address admin(info.adminAddress);
    // Only the holder of the asset's admin address may add units, so the address must parse and
    // belong to this wallet.
    if (!admin.IsValid() || IsMineDestination(*pwalletMain, admin.GetDestination()) == OWNERSHIP_NO)
        return tr("You are not the admin");

    // The scale is the one fixed at the first issue, taken from the record.
    const int d = plan.asset.decimals;
    // The decimals field is hidden in this mode: the amount's own field takes every mark.
    const auto refuse = [](QWidget* field, const QString& text) {
        GUIUtil::setFieldValidStyle(field, false);
        return text;
    };
    // Text that isn't a number also converts to 0 and gets this message, before the exact parse
    // below is tried.
    if (ui->totalAssetsEdit->text().toDouble() == 0)
        return refuse(ui->totalAssetsEdit, tr("The total amount of add assets cannot be 0"));
    const QString refusal = parseAssetAmount(TrimmedUtf8(ui->totalAssetsEdit->text()), d, plan.add, nullptr);
    if (!refusal.isEmpty()) return refuse(ui->totalAssetsEdit, refusal);

    int64_t added = 0;
    if (!GetAddedIssueAmount(plan.assetId, true, added)) return tr("Cannot read the amounts added to the asset");
    const CAmount remaining = plan.asset.totalAmount - plan.asset.firstIssueAmount - added;
    // Told apart from an amount that is merely too large: when nothing remains, no other figure
    // would help, so the field isn't marked.
    if (remaining == 0) return tr("All the assets have been distributed, and they should not be added");
    if (plan.add < 0 || plan.add > remaining)
        return refuse(ui->totalAssetsEdit,
                      tr("Current Available: %1, asset can not be added").arg(AssetAmountText(plan.asset, remaining)));
    GUIUtil::setFieldValidStyle(ui->totalAssetsEdit, true);

    plan.remarks = TrimmedUtf8(ui->commentsEdit->text());
    if (plan.remarks.size() > MAX_REMARKS_BYTES) return refuse(ui->commentsEdit, tr("Remark input too long"));
    GUIUtil::setFieldValidStyle(ui->commentsEdit, true);

    if (pwalletMain->GetBroadcastTransactions() && !g_connman) return tr("Peer-to-peer functionality missing or disabled");
    if (pwalletMain->GetAvailableBalance() <= 0) {
        const int unit = displayUnit();
        return tr("Insufficient vesk funds,add distribute the assets need to consume %1")
            .arg(PelorinUnits::formatWithUnit(unit, FEE_RESERVE, false, PelorinUnits::separatorStandard));
    }
    // The coins must lie on the admin address itself, since addIssueAsset() passes that address to
    // the sender. Funds elsewhere in the wallet don't count, and exactly the reserve, 0.01 VESK,
    // is enough.
    if (pwalletMain->GetAvailableBalance(false, nullptr, &admin) < FEE_RESERVE)
        return tr("Please transfer at least 0.01 %1 to address(%2).")
            .arg(PelorinUnits::name(PelorinUnits::VESK), QString::fromStdString(admin.ToString()));
    return QString();
}

// Follows the steps of issueAsset(), but burns nothing and doesn't unlock the wallet itself: it
// relies on the guard held by on_distributeButton_clicked().
bool AssetsDistribute::addIssueAsset()
{
    if (!pwalletMain) {
        warn(tr("Wallet unavailable"));
        return false;
    }
    AssetAddPlan asked;
    QString refusal;
    {
        WalletLocks locks(*pwalletMain);
        refusal = checkAddIssue(asked);
    }
    if (!refusal.isEmpty()) {
        warn(refusal);
        return false;
    }
    if (!confirm(tr("you are going to add:%1,are you sure you wish to add distribute?")
                     .arg(AssetAmountText(asked.asset, asked.add))))
        return false;

    bool sent = false;
    {
        WalletLocks locks(*pwalletMain);
        AssetAddPlan plan;
        refusal = checkAddIssue(plan);
        // The second check resolves the name in the combo again, so it could arrive at another
        // asset than the one in the question.
        if (refusal.isEmpty() && plan.assetId != asked.assetId) refusal = tr("Invalid asset name");
        if (refusal.isEmpty()) {
            const CBase58Address admin(plan.adminAddress);
            // Unlike in a first issue, the recipient is named: the new units go to the recorded
            // admin address, whose coins also pay.
            CTxRecipient units(BuildScriptForDestination(admin.GetDestination()), plan.add);
            units.fAsset = true;
            CAssetTxBody body;
            body.common.assetId = plan.assetId;
            body.common.amount = plan.add;
            body.common.remarks = plan.remarks;
            const AssetTxOutcome outcome = SendAssetLayerTx(*pwalletMain, ADD_ASSET_CMD, body, {units}, &admin, nullptr);
            sent = outcome.fSent;
            if (!sent)
                refusal = AssetTxFailureText(outcome, tr("Add-issue asset failed, please check your wallet and try again later!"));
        }
    }
    if (!sent) warn(refusal);
    return sent;
}

// Brings the form back to its initial state without changing the mode or the chosen asset. The
// constructor uses it too, so it may rely only on what setupUi() has created.
void AssetsDistribute::resetForm()
{
    // The form bound these by name, with the string form, which only the string form undoes.
    disconnect(ui->totalAssetsEdit, SIGNAL(textChanged(QString)), this, SLOT(on_totalAssetsEdit_textChanged(QString)));
    disconnect(ui->firstAssetsEdit, SIGNAL(textChanged(QString)), this, SLOT(on_firstAssetsEdit_textChanged(QString)));
    // Cleared while the two slots are off: the candy box may still be checked here, and each
    // clear() would otherwise recompute the share from a half-emptied form.
    for (QLineEdit* edit : {ui->assetsNameEdit, ui->assetsUnitEdit, ui->assetsShortNameEdit, ui->totalAssetsEdit,
                            ui->firstAssetsEdit, ui->decimalEdit, ui->assetsDescEdit, ui->commentsEdit})
        edit->clear();
    ui->destroyedCheckBox->setChecked(false);
    ui->distributeCheckBox->setChecked(false);
    ui->expireLineEdit->clear();
    ui->assetsCandyRatioSlider->setValue(DEFAULT_CANDY_RATIO);
    ui->assetsCandyRatioSlider->placeLabel(SLIDER_LABEL_OFFSET);
    // setChecked() doesn't trigger the box's clicked slot, so the dependent fields are disabled
    // and the label is emptied by hand.
    const bool candy = ui->distributeCheckBox->isChecked();
    ui->expireLineEdit->setEnabled(candy);
    ui->assetsCandyRatioSlider->setEnabled(candy);
    ui->candyTotalValueLabel->clear();
    // Must mirror the disconnects at the top, in the same string form. If they didn't match, each
    // reset would leave one more connection and the slot would run several times per keystroke.
    connect(ui->totalAssetsEdit, SIGNAL(textChanged(QString)), this, SLOT(on_totalAssetsEdit_textChanged(QString)));
    connect(ui->firstAssetsEdit, SIGNAL(textChanged(QString)), this, SLOT(on_firstAssetsEdit_textChanged(QString)));
}
