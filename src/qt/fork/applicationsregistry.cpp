/*
 * Checks a registration form and then burns coins to register the application on the chain. A
 * click on register goes in a fixed order: required fields, each field's own rule while a CAppData
 * is filled, the wallet unlock, then registerApplication. That method checks the chain and the
 * wallet under locks, lets the locks go while the user confirms the burn, and checks again before
 * it builds and commits the transaction. Refusals found under the locks are carried out as text
 * and shown after their release. The detect button shares the name rule and the name lookup with
 * this path.
 */
#include <qt/fork/applicationsregistry.h>

#include <ui_applicationsregistry.h>

#include <qt/base/guiutil.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/models/walletmodel.h>

#include <app/identifiers.h>
#include <app/names.h>
#include <app/payload.h>
#include <app/records.h>
#include <app/registry.h>
#include <consensus/forkconsensus.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <primitives/moneystr.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <storage/forkrecords.h>
#include <wallet/rpcforktx.h>
#include <wallet/wallet.h>
#include <wallet/walletapp.h>
#include <wallet/walletlocks.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <optional>
#include <vector>

const char* const ApplicationsRegistry::HELP_URL = "https://docs.vesk.org/applications/";

namespace {

// The company entry has to stay first in the combo: the visible rows, the required fields and the
// stored developer type all follow from this index.
constexpr int COMPANY_INDEX = 0;
// The developer types of the record: the combo's index + 1.
constexpr uint8_t DEV_TYPE_COMPANY = 1;
constexpr uint8_t DEV_TYPE_PERSONAL = 2;
// A hundredth of a coin, used only in the wording of the insufficient funds refusal; the balance
// is not tested against it.
constexpr CAmount FEE_ROOM = ZELLS_PER_COIN / 100;

// One letter or Chinese character, then 1 to 50 letters, digits, Chinese characters or blanks:
// "A1" matches, while "A" alone and "1A" do not.
const char* const NAME_PATTERN = "[a-zA-Z\u4e00-\u9fa5][a-zA-Z0-9\u4e00-\u9fa5 ]{1,50}";

/** The text as the rules count it: UTF-8, blanks at either end removed. */
std::string TrimmedFieldUtf8(const QLineEdit* edit) { return TrimSpaces(edit->text().toStdString()); }

} // namespace

ApplicationsRegistry::ApplicationsRegistry(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ApplicationsRegistry>()), messageParent(parent)
{
    ui->setupUi(this);
    // The labels start in company mode, as the slot for the combo switches them only when its
    // index changes.
    ui->companyNameLabel->show();
    ui->personalNameLabel->hide();

    ui->applicationNameEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromUtf8(NAME_PATTERN)), this));
    for (QLineEdit* url : {ui->urlEdit, ui->logoURLEdit, ui->coverURLEdit}) {
        url->setMaxLength(int(MAX_APP_URL));
        url->setPlaceholderText(tr("Maximum %1 characters ,URL start with http://").arg(MAX_APP_URL));
        // Typed as the person likes, told when they leave the field: a check on every key would
        // drop the first letters of a URL typed without its scheme and leave the field empty.
        connect(url, &QLineEdit::editingFinished, this, [this, url] {
            // An empty field passes here, so merely walking through the form marks nothing;
            // requiredFieldsFilled deals with empty fields at the click.
            const std::string text = TrimmedFieldUtf8(url);
            const bool valid = text.empty() || IsValidUrl(text);
            GUIUtil::setFieldValidStyle(url, valid);
            url->setToolTip(valid ? QString() : invalidUrlText());
        });
        // textEdited comes from the user's typing, not from setText or clear. The mark goes with
        // the first edit, and the field is judged again when it is left.
        connect(url, &QLineEdit::textEdited, url, [url] {
            GUIUtil::setFieldValidStyle(url, true);
            url->setToolTip(QString());
        });
    }
    const struct {
        QLineEdit* edit;
        size_t length;
    } plain[] = {{ui->applicationNameEdit, MAX_APP_NAME}, {ui->devNameEdit, MAX_APP_DEV_NAME},
                 {ui->applicationDescEdit, MAX_APP_DESC}};
    for (const auto& p : plain) {
        // This limit counts characters, while keepsRule counts UTF-8 bytes. Under a limit of 50,
        // twenty Chinese characters can be typed but take 60 bytes, so the later check is still
        // needed.
        p.edit->setMaxLength(int(p.length));
        p.edit->setPlaceholderText(tr("Maximum %1 characters").arg(p.length));
    }
    ui->devTypeComboBox->setStyleSheet(GUIUtil::SMALL_COMBO_STYLE);

    // The label reads rich text, so the translated parts are escaped and the link is the only
    // markup.
    const QString link = QString("<a href=\"%1\">%2</a>").arg(HELP_URL, tr("the application protocol").toHtmlEscaped());
    ui->registerHelp->setTextFormat(Qt::RichText);
    ui->registerHelp->setOpenExternalLinks(true);
    ui->registerHelp->setWordWrap(false);
    ui->registerHelp->setText(tr("* Application Use Reference:").toHtmlEscaped() + " " + link);
    setMouseTracking(true);
}

ApplicationsRegistry::~ApplicationsRegistry() = default;

void ApplicationsRegistry::setWalletModel(WalletModel* model) { walletModel = model; }

QString ApplicationsRegistry::invalidUrlText() const
{
    return tr("Invalid URL: a URL starts with http:// or https:// and has more after it");
}

bool ApplicationsRegistry::isCompany() const { return ui->devTypeComboBox->currentIndex() == COMPANY_INDEX; }

// Connected by its name in setupUi, so the combo and this slot must be renamed together. It also
// runs when resetForm changes the index back to company, which brings the URL rows back.
void ApplicationsRegistry::on_devTypeComboBox_currentIndexChanged(int index)
{
    const bool company = index == COMPANY_INDEX;
    for (QWidget* w : std::initializer_list<QWidget*>{ui->companyNameLabel, ui->urlLabel, ui->urlEdit, ui->logoURLLabel,
                                                      ui->logoURLEdit, ui->coverURLLabel, ui->coverURLEdit})
        w->setVisible(company);
    ui->personalNameLabel->setVisible(!company);
}

// The field is null when the refusal concerns no single field; then only the box appears.
void ApplicationsRegistry::refuse(const QString& text, QLineEdit* field)
{
    if (field) GUIUtil::setFieldValidStyle(field, false);
    GUIUtil::showPlainBox(messageParent, QMessageBox::Warning, tr("Application registry"), text);
}

void ApplicationsRegistry::inform(const QString& text)
{
    GUIUtil::showPlainBox(messageParent, QMessageBox::Information, tr("Application registry"), text);
}

// True means that the name is taken and the user has already been told, so callers just return.
bool ApplicationsRegistry::checkAppNameExists(const std::string& name)
{
    if (AppNameExists(name, true)) {
        refuse(tr("Application name existed!"), ui->applicationNameEdit);
        return true;
    }
    ui->applicationNameEdit->setStyleSheet(GUIUtil::SMALL_COMBO_STYLE);
    return false;
}

bool ApplicationsRegistry::requiredFieldsFilled()
{
    // The red mark says it, as on the other pages of the fork layer: no box.
    std::vector<QLineEdit*> required = {ui->applicationNameEdit, ui->devNameEdit};
    // The URL fields are hidden for a personal developer, who could not fill them in, so they are
    // required in company mode only.
    if (isCompany()) required.insert(required.end(), {ui->urlEdit, ui->logoURLEdit, ui->coverURLEdit});
    required.push_back(ui->applicationDescEdit);
    // The loop ends at the first empty field, so one click marks one field at most.
    for (QLineEdit* field : required)
        if (GUIUtil::flagEmptyField(field)) return false;
    return true;
}

// One rule for the register and the detect button, so both judge a name alike.
ApplicationsRegistry::FieldRule ApplicationsRegistry::nameRule() const
{
    return {ui->applicationNameEdit, MAX_APP_NAME, false, tr("Application name is internal reserved words, not allowed to use"),
            tr("Application name input too long")};
}

// The text receives the trimmed value even when the rule is broken, so callers may use it only
// after true. Reserved words, length and URL form are tested in that order, and the first failure
// is the one shown.
bool ApplicationsRegistry::keepsRule(const FieldRule& rule, std::string& text)
{
    text = TrimmedFieldUtf8(rule.edit);
    if (!rule.reserved.isEmpty() && IsReservedWord(text)) {
        refuse(rule.reserved, rule.edit);
        return false;
    }
    // Counted in UTF-8 bytes after trimming: a Chinese character of the name pattern counts as
    // three.
    if (text.size() > rule.maxBytes) {
        refuse(rule.tooLong, rule.edit);
        return false;
    }
    if (rule.url && !IsValidUrl(text)) {
        refuse(invalidUrlText(), rule.edit);
        return false;
    }
    GUIUtil::setFieldValidStyle(rule.edit, true);
    return true;
}

// The record starts out empty and may be half filled when this returns false; only a true result
// makes it usable. The name comes first and is also looked up among the registered ones before the
// other fields are judged.
bool ApplicationsRegistry::readForm(CAppData& app)
{
    const bool company = isCompany();
    app = CAppData();
    app.devType = company ? DEV_TYPE_COMPANY : DEV_TYPE_PERSONAL;
    if (!keepsRule(nameRule(), app.appName) || checkAppNameExists(app.appName)) return false;

    // Each rule is paired with the member of app that takes its text. The pointers lead into the
    // caller's record, and keepsRule writes through them in the loop below.
    std::vector<std::pair<FieldRule, std::string*>> rules = {
        {{ui->devNameEdit, MAX_APP_DEV_NAME, false,
          company ? tr("Company name is internal reserved words, not allowed to use")
                  : tr("Personal name is internal reserved words, not allowed to use"),
          company ? tr("Company name input too long") : tr("Personal name input too long")},
         &app.devName}};
    // A personal developer's hidden URL rows may still hold text from company mode: not read.
    if (company) {
        rules.push_back({{ui->urlEdit, MAX_APP_URL, true, tr("Official URL is internal reserved words, not allowed to use"),
                          tr("Official URL input too long")},
                         &app.webUrl});
        rules.push_back({{ui->logoURLEdit, MAX_APP_URL, true,
                          tr("Application logo URL is internal reserved words, not allowed to use"),
                          tr("Application logo URL input too long")},
                         &app.logoUrl});
        rules.push_back({{ui->coverURLEdit, MAX_APP_URL, true,
                          tr("Application cover URL is internal reserved words, not allowed to use"),
                          tr("Application cover URL input too long")},
                         &app.coverUrl});
    }
    // An empty text for reserved words switches that test off, so a description may consist of
    // one.
    rules.push_back({{ui->applicationDescEdit, MAX_APP_DESC, false, QString(), tr("Application description input too long")},
                     &app.appDesc});
    for (const auto& rule : rules)
        if (!keepsRule(rule.first, *rule.second)) return false;
    return true;
}

// The register click calls this after a success only, so a refused form keeps what was typed.
void ApplicationsRegistry::resetForm()
{
    ui->applicationNameEdit->clear();
    ui->devTypeComboBox->setCurrentIndex(COMPANY_INDEX);
    for (QLineEdit* edit : {ui->devNameEdit, ui->urlEdit, ui->logoURLEdit, ui->coverURLEdit, ui->applicationDescEdit})
        edit->clear();
}

void ApplicationsRegistry::on_detectExistButton_clicked()
{
    if (GUIUtil::flagEmptyField(ui->applicationNameEdit)) return;
    std::string name;
    // Both calls report their own refusals, which is why nothing more is said on this return. A
    // name found free here is looked up again when it is registered.
    if (!keepsRule(nameRule(), name) || checkAppNameExists(name)) return;
    inform(tr("Application name is available!"));
}

void ApplicationsRegistry::on_registerButton_clicked()
{
    if (!walletModel || !walletModel->getWallet()) {
        refuse(tr("Wallet unavailable"));
        return;
    }
    // Every field is checked before the passphrase is asked: a refusal needs no unlocked wallet.
    CAppData app;
    if (!requiredFieldsFilled() || !readForm(app)) return;
    const WalletModel::EncryptionStatus status = walletModel->getEncryptionStatus();
    // Relocks the wallet, when it was locked, as the click ends.
    std::optional<WalletModel::UnlockGuard> unlock;
    if (status == WalletModel::Locked || status == WalletModel::UnlockedForMixingOnly) {
        // A wallet unlocked for mixing only has to be unlocked in full as well. The guard lives
        // until the end of the click and so covers the whole of registerApplication; an invalid
        // one ends the click with no further message.
        unlock.emplace(walletModel->acquireUnlock(false));
        if (!unlock->isValid()) return;
    }
    if (!registerApplication(app)) return;
    inform(tr("Application register success!"));
    resetForm();
}

// The caller holds the wallet locks, so the height, the registry and the balance belong to one
// state. That is also why a refusal is returned instead of shown in a box. An empty refusal means
// that every check passed and the burn is set.
ApplicationsRegistry::ChainCheck ApplicationsRegistry::checkAgainstChain(CWallet& wallet, const CAppData& app) const
{
    ChainCheck check;
    if (g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST) {
        check.refusal = GUIUtil::syncRefusalText();
        return check;
    }
    // Another registration may have taken the name or the id since the form was read.
    if (AppNameExists(app.appName, true)) {
        check.refusal = tr("Application name existed!");
        check.field = ui->applicationNameEdit;
        return check;
    }
    // Hashed with the same arguments as in registerApplication, so the id tested here is the one
    // that will be sent.
    if (AppIdExists(HashAppRegistration(app, ID_HASH_TYPE, ID_HASH_VERSION), true)) {
        check.refusal = tr("Application ID existed!");
        return check;
    }
    // A wallet that does not broadcast may go on without a connection manager; one that does would
    // have nothing to send through.
    if (wallet.GetBroadcastTransactions() && !g_connman) {
        check.refusal = tr("Peer-to-peer functionality missing or disabled!");
        return check;
    }
    // What the pool asks of a new transaction: the burn of the block that will hold it.
    check.refusal = GUIUtil::forkHeightRefusal(chainActive.Height() + 1);
    if (!check.refusal.isEmpty()) return check;
    // Taken for the next block, not the tip: with a tip at height 999 this is the burn for block
    // 1000.
    check.burn = GetCancelledAmount(chainActive.Height() + 1);
    if (check.burn < MIN_CANCELLED_AMOUNT || check.burn > MAX_CANCELLED_AMOUNT) {
        check.refusal = tr("Invalid cancelled vesk amount");
        return check;
    }
    const CAmount paidOut = check.burn + APP_PAYLOAD_OUTPUT_VALUE;
    // Equality is refused too, since nothing would be left for the fee. Passing does not mean that
    // the fee is covered; that shows when the transaction is built.
    if (wallet.GetAvailableBalance() <= paidOut) {
        // In the question's own figures; the fee is not known before the transaction is built,
        // so the room left for it is said apart from the burn.
        const auto coins = [](CAmount amount) {
            return QString::fromStdString(FormatCoinAmount(amount)) + " " + PelorinUnits::name(PelorinUnits::VESK);
        };
        check.refusal = tr("Insufficient funds: registering an application burns %1, and about %2 more pays its fee "
                           "(%3 in all)")
                            .arg(coins(check.burn), coins(FEE_ROOM), coins(check.burn + FEE_ROOM));
    }
    return check;
}

// Returns true only after the transaction is committed; before each false a refusal has been shown
// or the user has declined. The locks are taken twice, so they are not held while the question
// waits for an answer.
bool ApplicationsRegistry::registerApplication(const CAppData& app)
{
    CWallet* wallet = walletModel ? walletModel->getWallet() : nullptr;
    if (!wallet) {
        refuse(tr("Wallet unavailable"));
        return false;
    }
    // Kept beyond the first locked block: its burn is the figure the user confirms and the one the
    // second check is compared with.
    ChainCheck first;
    {
        WalletLocks locks(*wallet);
        first = checkAgainstChain(*wallet, app);
    }
    if (!first.refusal.isEmpty()) {
        refuse(first.refusal, first.field);
        return false;
    }

    if (!GUIUtil::askPlainYesCancel(messageParent, tr("Application registry"),
                                    tr("Register applications need to consume %1 %2, are you sure to register?")
                                        .arg(QString::fromStdString(FormatCoinAmount(first.burn)),
                                             PelorinUnits::name(PelorinUnits::VESK))))
        return false;

    // Refusals are only noted inside the locked block below; the box opens after the locks are
    // released.
    QString refusal;
    QLineEdit* field = nullptr;
    {
        WalletLocks locks(*wallet);
        // Blocks may have come while the question was open: what the user agreed to must still hold.
        const ChainCheck again = checkAgainstChain(*wallet, app);
        if (!again.refusal.isEmpty()) {
            refusal = again.refusal;
            field = again.field;
        } else if (again.burn != first.burn) {
            // Any difference refuses, a lower burn included: with 10 coins confirmed, neither 9
            // nor 11 is sent.
            refusal = tr("The registration now burns %1 %2 instead of the amount confirmed; nothing was sent, please "
                         "register again.")
                          .arg(QString::fromStdString(FormatCoinAmount(again.burn)), PelorinUnits::name(PelorinUnits::VESK));
        } else {
            const uint256 appId = HashAppRegistration(app, ID_HASH_TYPE, ID_HASH_VERSION);
            // Together these outputs make up the sum that checkAgainstChain compared with the
            // balance, so a change to one place has to be made in the other.
            const std::vector<CTxRecipient> recipients = {CTxRecipient(FixedAddressScript(g_strCancelledAddress), again.burn),
                                                          CTxRecipient(CScript(), APP_PAYLOAD_OUTPUT_VALUE)};
            CAppTxBody body;
            body.app = app;
            // The builder fills wtx and reserveKey and the commit takes them over; fee, reason and
            // chainLimit serve the refusal texts.
            CWalletTx wtx;
            CReserveKey reserveKey(wallet);
            CAmount fee = 0;
            int changePos = -1;
            std::string reason;
            CTxDestination admin;
            CForkTxChainLimit chainLimit;
            if (!wallet->CreateAppTransaction(CAppHeader(g_nAppPayloadVersion, appId, REGISTER_APP_CMD), body, recipients,
                                              nullptr, wtx, reserveKey, fee, changePos, reason, nullptr, true, ALL_COINS,
                                              false, &chainLimit)) {
                // The builder's own words for the chain limit name no cause a user knows.
                const QString waiting = GUIUtil::chainLimitRefusalText(
                    QString(), chainLimit.nCoins > 0 ? PelorinUnits::formatWithUnit(PelorinUnits::VESK, chainLimit.nCoins)
                                                     : QString());
                // A shortage of funds is named first, then the chain limit, then the builder's own
                // reason. With a burn of 10, a payload output of 0.1 and a fee of 0.01, a balance
                // of 10.105 passes the earlier check against 10.1 but falls short of 10.11 here.
                refusal = wallet->GetAvailableBalance() < again.burn + APP_PAYLOAD_OUTPUT_VALUE + fee
                              ? tr("Insufficient vesk funds, this transaction requires a transaction fee of at least %1!")
                                    .arg(QString::fromStdString(FormatCoinAmount(fee)))
                              : waiting.isEmpty() ? QString::fromStdString(reason) : waiting;
            } else if (!FirstInputDestination(*wallet, wtx, admin)) {
                // This test needs the built transaction and stands before the commit, so a failure
                // here sends nothing.
                refusal = tr("Get admin address failed!");
            } else if (!wallet->CommitTransaction(wtx, reserveKey, g_connman.get(), "tx", &reason)) {
                refusal = tr("Register application failed, please check your wallet and try again later!");
                // The commit's own reason follows in brackets when it gave one.
                if (!reason.empty()) refusal += QString(" (%1)").arg(QString::fromStdString(reason));
            }
        }
    }
    if (!refusal.isEmpty()) {
        // Only the chain check names a field; refusals from building or committing leave it null
        // and mark nothing.
        refuse(refusal, field);
        return false;
    }
    return true;
}
