/*
 * Runs the two sides of candy in the window: putting candy out of an asset the wallet administers,
 * and claiming candy that others released. A put is checked, confirmed, checked again and sent on
 * the window thread. A claim is checked here and handed to a worker on its own thread, whose
 * result comes back through a queued signal. The claim table is drawn page by page from a filtered
 * copy of the shared list g_vAvailableCandy, which is read and changed under cs_availableCandy. A
 * wallet unlocked for a claim stays so until the result arrives or finishClaims ends it.
 */
#include <qt/fork/candypage.h>

#include <qt/fork/assettxsend.h>
#include <qt/models/clientmodel.h>
#include <qt/base/customslider.h>
#include <qt/fork/getcandyworker.h>
#include <qt/base/guiutil.h>
#include <qt/base/pelorinunits.h>

#include <app/decimal.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <appchain/appregistry.h>
#include <candy/candyrules.h>
#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <node/txlookup.h>
#include <net/net.h>
#include <primitives/moneystr.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <wallet/rpcforktx.h>
#include <wallet/walletapp.h>
#include <wallet/walletlocks.h>

#include "ui_candypage.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QRegExp>
#include <QRegExpValidator>
#include <QMessageBox>
#include <QPushButton>
#include <QStringListModel>
#include <QTableWidgetItem>
#include <QThread>
#include <QTimer>

#include <map>
#include <mutex>

namespace {

constexpr int MAX_REMARK_CHARS = 500;
// Counted on the trimmed UTF-8 text, unlike MAX_REMARK_CHARS, which counts QString units: 200
// characters of three bytes each pass the first limit but make 600 bytes and fail this one.
constexpr size_t MAX_REMARK_BYTES = 500;
constexpr int DEFAULT_RATIO = 20;
constexpr int PAGE_SIZE = static_cast<int>(CANDY_NOTIFY_LIMIT);
constexpr int64_t OLD_SPACING_SECONDS = 150;
constexpr int64_t NEW_SPACING_SECONDS = 30;
constexpr int COLLECTING_WATCH_MS = 2000;
constexpr qint64 MAX_PARSED_AMOUNT = 2000000000000000000LL;

} // namespace

// Gives ratio per mille of total as decimal text, working on digit strings so that the product
// cannot overflow. The point goes decimals + 3 places from the right, and cutting the last three
// digits divides by 1000 and rounds down. A total of 12345 with 2 decimals at ratio 20 gives
// 246900, then 2.46900, then 2.46.
QString CandyAmountText(CAmount total, int ratio, int decimals)
{
    std::string product = MultiplyDecimalTexts(std::to_string(total), std::to_string(ratio));
    const unsigned int n = static_cast<unsigned int>(decimals) + 3;
    // A short product gets leading zeros up to n + 1 digits, so that one digit stands before the
    // point: with n = 5, "100" becomes "000100" and ends as 0.00.
    if (product.size() <= n) product = "0" + std::string(n - product.size(), '0') + product;
    std::string text = InsertDecimalPoint(product, n);
    if (text.size() < 3) return QString();
    text.resize(text.size() - 3);
    return QString::fromStdString(text);
}

// Estimates the wait until a candy may be claimed; empty means that the claim height is reached,
// and checkClaim relies on that to go on. With 130 blocks left at 30 seconds each, 3900 seconds
// read as 1 hour 5 minutes.
QString CandyWaitText(int32_t nCandyHeight, int32_t nChainHeight)
{
    const int32_t open = CandyClaimOpenHeight(nCandyHeight);
    if (open <= nChainHeight) return QString();
    // The opening height alone picks the spacing, which is then applied to the whole stretch, so
    // the time is a rough figure.
    const int64_t spacing = open < g_nStartVPOSHeight ? OLD_SPACING_SECONDS : NEW_SPACING_SECONDS;
    const int64_t seconds = int64_t(open - nChainHeight) * spacing;
    const int64_t hours = seconds / 3600;
    const int64_t minutes = seconds % 3600 / 60;
    if (hours == 0 && minutes != 0) return CandyPage::tr("Get candy need wait about %1 minutes").arg(minutes);
    if (minutes == 0 && hours != 0) return CandyPage::tr("Get candy need wait about %1 hours").arg(hours);
    return CandyPage::tr("Get candy need wait about %1 hours %2 minutes").arg(hours).arg(minutes);
}

/** What the hub's thread may reach of the page: cleared, under the lock, before the page goes. */
struct CandyHubReceiver {
    std::mutex mutex;
    QObject* page = nullptr;
};

/** What the put's checks produced. */
struct CandyPutPlan {
    uint256 assetId;
    CAssetData asset;
    std::string adminAddress;
    CAmount amount = 0;
    uint16_t expiry = 0;
    std::string remarks;
    // Puts already made for the asset, those in the mempool included; the put being prepared is
    // not counted.
    unsigned int used = 0;
    // What is available of the asset at the admin address, not in the whole wallet.
    CAmount balance = 0;
};

CandyPage::CandyPage() : QWidget(nullptr), putTitle(tr("Put Candy")), getTitle(tr("Get Candy"))
{
    setUp(WalletCandyClaimSources(pwalletMain));
}

CandyPage::CandyPage(const CandyClaimSources& sources) : QWidget(nullptr), putTitle(tr("Put Candy")), getTitle(tr("Get Candy"))
{
    setUp(sources);
}

// Shared by both constructors, which differ only in where the claim sources come from. The
// worker's thread is created here but not started; startClaim does that on the first claim.
void CandyPage::setUp(const CandyClaimSources& sources)
{
    ui.reset(new Ui::CandyPage);
    ui->setupUi(this);
    QTableWidget* table = ui->tableWidgetGetCandy;
    const int widths[] = {200, 120, 180, 130, 130};
    for (int i = 0; i < 5; ++i) table->setColumnWidth(i, widths[i]);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setStyleSheet("QTableWidget{font-size:12px;}");
    table->setSortingEnabled(false);

    ui->expireLineEdit->setPlaceholderText(
        tr("The minimum %1 month, the maximum %2 months").arg(MIN_CANDY_EXPIRY_MONTHS).arg(MAX_CANDY_EXPIRY_MONTHS));
    // An integer validator would let a 4 through as a start of something: one digit of 1 to 3 only.
    ui->expireLineEdit->setValidator(
        new QRegExpValidator(QRegExp(QString("[%1-%2]").arg(MIN_CANDY_EXPIRY_MONTHS).arg(MAX_CANDY_EXPIRY_MONTHS)), this));
    connect(ui->expireLineEdit, &QLineEdit::textChanged, this, &CandyPage::handlerExpireLineEditTextChange);
    connect(ui->assetsComboBox, &QComboBox::currentTextChanged, this, &CandyPage::updateCandyInfo);

    // The ratio is per mille of the asset's total, as the captions under the slider say.
    ui->candyRatioSlider->setValueSuffix(QString::fromUtf8("\u2030"));
    // From 1 to 100 per mille, so a single put offers between 0.1 % and 10 % of the asset's total.
    ui->candyRatioSlider->setRangeAndValue(1, 100, DEFAULT_RATIO);
    ui->spinBox->setValue(1);
    ui->candyRatioSlider->placeLabel(SLIDER_LABEL_OFFSET);
    ui->labelTotal->hide();

    completerModel = GUIUtil::makeNameChoice(ui->assetsComboBox);

    ui->candyValueLabel->setText("0");
    ui->candyValueLabel->show();
    setMouseTracking(true);

    waitBox = new QMessageBox(QMessageBox::Information, getTitle, tr("Getting candy, please wait."), QMessageBox::NoButton, this);
    // A box of its own, not a part of the page.
    waitBox->setWindowFlags(Qt::Dialog);

    worker = new GetCandyWorker(this, sources);
    thread = new QThread(this);
    worker->moveToThread(thread);
    // Queued, so that the claim runs on the worker's thread. A signal sent before that thread's
    // event loop is up waits in the queue and is not lost.
    connect(this, &CandyPage::runGetCandy, worker, &GetCandyWorker::doGetCandy, Qt::QueuedConnection);
    // Once the thread has run, its end deletes the worker; a thread that never started emits no
    // finished signal, and the destructor then deletes the worker itself.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &CandyPage::stopThread, thread, &QThread::quit);
    connect(worker, &GetCandyWorker::resultReady, this, &CandyPage::takeGetCandyResult, Qt::QueuedConnection);

    // Page and callback share ownership of the receiver, so a callback still under way when the
    // page goes finds a valid mutex and a null page instead of a dangling pointer.
    auto receiver = std::make_shared<CandyHubReceiver>();
    receiver->page = this;
    hubReceiver = receiver;
    // The scanner's thread tells; the list is read again on the window thread.
    candyInfoConnection = ConnectCandyInfoChanged([receiver] {
        std::lock_guard<std::mutex> lock(receiver->mutex);
        // Posted while the lock is held, so the page cannot be destroyed between the test and the
        // call. The slot is looked up by its name at run time: renaming it breaks this without a
        // compile error.
        if (receiver->page) QMetaObject::invokeMethod(receiver->page, "updateGetCandyList", Qt::QueuedConnection);
    });
    collectingWatch = new QTimer(this);
    collectingWatch->setInterval(COLLECTING_WATCH_MS);
    // Covers the end of a scan by polling every two seconds. The redraw ends in
    // showEmptyListReason, which stops the timer.
    connect(collectingWatch, &QTimer::timeout, this, [this] {
        if (!IsAllCandyScanPending()) updateGetCandyList();
    });
    showEmptyListReason(0);
}

// Sets the label for an empty table and keeps the timer in step with the scan: it runs while candy
// is still being collected and stops afterwards. The label is blank as soon as one entry is
// listed.
void CandyPage::showEmptyListReason(int listed)
{
    const bool collecting = IsAllCandyScanPending();
    // The table alone cannot tell a list still coming from one with nothing in it.
    ui->candyEmptyLabel->setText(listed > 0 ? QString()
                                 : collecting ? tr("Still collecting the candy this wallet can claim: the list shows here "
                                                   "once it is complete.")
                                              : tr("No candy to claim: none released is open to this wallet's addresses."));
    if (collecting && !collectingWatch->isActive()) collectingWatch->start();
    if (!collecting) collectingWatch->stop();
}

// The order matters: first the hub is cut off and the page pointer cleared, so that no new redraw
// is posted, then the thread is stopped. The wait lasts until a claim in progress has returned,
// because quit takes effect only once the worker's slot is done.
CandyPage::~CandyPage()
{
    candyInfoConnection.disconnect();
    {
        std::lock_guard<std::mutex> lock(hubReceiver->mutex);
        hubReceiver->page = nullptr;
    }
    if (threadStarted) {
        Q_EMIT stopThread();
        thread->wait();
    } else {
        delete worker;
    }
}

void CandyPage::setClientModel(ClientModel* model) { clientModel = model; }
void CandyPage::setWalletModel(WalletModel* model) { walletModel = model; }
void CandyPage::setHistoryLayout(QLayout* layout) { ui->tabGetHistory->setLayout(layout); }
bool CandyPage::claimRunning() const { return worker->isBusy(); }

// Ends the claim side ahead of the wallet's unloading. It gives up the unlock without waiting for
// takeGetCandyResult, which would otherwise release it.
void CandyPage::finishClaims()
{
    worker->close();
    waitBox->hide();
    // Locks the wallet again while it is still there.
    claimUnlock.reset();
}

void CandyPage::warn(const QString& title, const QString& text)
{
    // Asset names come from the chain: shown as typed, never as markup.
    GUIUtil::showPlainBox(this, QMessageBox::Warning, title, text);
}

void CandyPage::inform(const QString& title, const QString& text)
{
    GUIUtil::showPlainBox(this, QMessageBox::Information, title, text);
}

bool CandyPage::confirm(const QString& text) { return GUIUtil::askPlainYesCancel(nullptr, putTitle, text); }

void CandyPage::updateAssetsInfo(QStringList listAsset)
{
    completerModel->setStringList(GUIUtil::addMissingItems(ui->assetsComboBox, listAsset));
    updateCandyInfo(ui->assetsComboBox->currentText());
}

// Runs on every change of the combo box's text, half-typed names included; a name that leads to no
// asset just blanks the label. For a known asset, total, decimals and unit are kept, so that
// moving the slider needs no new lookup.
void CandyPage::updateCandyInfo(QString assetName)
{
    if (!pwalletMain) return;
    uint256 assetId;
    CAssetId_AssetInfo_IndexValue info;
    if (!GetAssetIdByAssetName(assetName.trimmed().toStdString(), assetId, true) || assetId.IsNull() ||
        !GetAssetInfoByAssetId(assetId, info, true)) {
        ui->candyValueLabel->setText(QString());
        return;
    }
    assetTotal = info.assetData.totalAmount;
    assetDecimals = info.assetData.decimals;
    assetUnit = QString::fromStdString(info.assetData.assetUnit);
    updateCandyAmount();
}

void CandyPage::updateCandyAmount()
{
    const QString amount = CandyAmountText(assetTotal, ui->candyRatioSlider->value(), assetDecimals);
    // The asset's unit, as every other amount of an asset reads.
    ui->candyValueLabel->setText(amount.isEmpty() || assetUnit.isEmpty() ? amount : amount + " " + assetUnit);
    ui->candyValueLabel->setVisible(true);
}

void CandyPage::on_candyRatioSlider_valueChanged(int) { updateCandyAmount(); }

void CandyPage::handlerExpireLineEditTextChange(QString text)
{
    // Text that is no number and a plain 0 both convert to 0. Clearing fires this slot once more
    // with empty text, which the second condition lets pass, ending the recursion.
    if (text.toInt() == 0 && !text.isEmpty()) ui->expireLineEdit->clear();
}

void CandyPage::resetForm()
{
    ui->commentTextEdit->clear();
    ui->candyRatioSlider->setRangeAndValue(1, 100, DEFAULT_RATIO);
    ui->candyRatioSlider->placeLabel(SLIDER_LABEL_OFFSET);
    ui->expireLineEdit->clear();
    updateCandyAmount();
    // After the last possible put of the only asset the selector is empty, and an amount computed
    // from the kept total would belong to nothing.
    if (ui->assetsComboBox->count() == 0) ui->candyValueLabel->setText(QString());
}

// A quick look at the form before the passphrase is asked for, so that a plain typing error does
// not cost an unlock. It returns true when something is wrong and has then already told the user.
// checkPut tests the name and the months again.
bool CandyPage::inputInvalid()
{
    const QString name = ui->assetsComboBox->currentText();
    if (name.isEmpty()) {
        warn(putTitle, tr("Please select asset name"));
        return true;
    }
    if (ui->assetsComboBox->findText(name.trimmed(), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        warn(putTitle, tr("Invalid asset name"));
        return true;
    }
    // toUShort gives 0 for empty, unreadable or too large text, so these fall below the minimum
    // and need no test of their own.
    const int expiry = static_cast<uint16_t>(ui->expireLineEdit->text().toUShort());
    if (expiry < MIN_CANDY_EXPIRY_MONTHS || expiry > MAX_CANDY_EXPIRY_MONTHS) {
        warn(putTitle, tr("Invalid candy expired (min: %1, max: %2)").arg(MIN_CANDY_EXPIRY_MONTHS).arg(MAX_CANDY_EXPIRY_MONTHS));
        return true;
    }
    return false;
}

void CandyPage::on_okButton_clicked()
{
    if (ui->commentTextEdit->toPlainText().size() > MAX_REMARK_CHARS) {
        GUIUtil::showBox(this, QMessageBox::Critical, tr("Send candy failed"), tr("Remark maximum 500 character."));
        return;
    }
    if (!walletModel) return;
    // Declared outside the branch so that the unlock lasts through putCandy, its question
    // included; it ends when this slot returns.
    std::optional<WalletModel::UnlockGuard> guard;
    const WalletModel::EncryptionStatus status = walletModel->getEncryptionStatus();
    if (status == WalletModel::Locked || status == WalletModel::UnlockedForMixingOnly) {
        if (inputInvalid()) return;
        guard.emplace(walletModel->acquireUnlock());
        if (!guard->isValid()) return;
    }
    if (!putCandy()) return;
    inform(putTitle, tr("Put Candy success!"));
    resetForm();
}

// Fills plan from the form, the chain and the wallet, and returns the refusal's text, or an empty
// string when the put may go. The caller holds the wallet locks. After a refusal the plan is only
// partly filled and must not be used.
QString CandyPage::checkPut(CandyPutPlan& plan)
{
    if (g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST) return GUIUtil::syncRefusalText();
    const QString typed = ui->assetsComboBox->currentText();
    if (typed.isEmpty()) return tr("Please select asset name");
    if (!GetAssetIdByAssetName(typed.trimmed().toStdString(), plan.assetId, false)) return tr("Invalid asset name");
    std::map<COutPoint, std::pair<int64_t, uint16_t>> puts;
    // Puts in blocks and puts waiting in the mempool both count towards the limit, so several sent
    // in quick succession cannot slip past it before a block arrives.
    plan.used = g_txMemPool.CountPutCandyTx(plan.assetId) +
                (GetPutCandyIndexByAssetId(plan.assetId, puts) ? static_cast<unsigned int>(puts.size()) : 0);
    if (plan.used >= MAX_CANDY_PUTS) return tr("Put candy times used up");
    CAssetId_AssetInfo_IndexValue info;
    if (!GetAssetInfoByAssetId(plan.assetId, info, false)) return tr("Non-existent asset id");
    plan.asset = info.assetData;
    plan.adminAddress = info.adminAddress;
    const CBase58Address admin(info.adminAddress);
    if (!admin.IsValid() || IsMineDestination(*pwalletMain, admin.GetDestination()) == OWNERSHIP_NO)
        return tr("You are not the admin");

    bool outOfRange = false;
    int64_t amount = 0;
    // The amount the label shows, without its unit.
    const QString candy = CandyAmountText(plan.asset.totalAmount, ui->candyRatioSlider->value(), plan.asset.decimals);
    // The shown text is parsed back instead of computing the amount anew, so the put equals what
    // the label says: 2.46 with 2 decimals becomes 246 units.
    if (!ParseFixedPoint(candy.toStdString(), plan.asset.decimals, &amount, &outOfRange))
        return outOfRange ? tr("Amount out of range") : tr("Invalid amount");
    if (amount > MAX_PARSED_AMOUNT) return tr("Amount out of range");
    // Rounding down can leave nothing: 5 units at 20 per mille with 2 decimals show 0.00 and are
    // refused here.
    if (amount < 1) return tr("Invalid asset candy amount");
    plan.amount = amount;
    const int expiry = static_cast<uint16_t>(ui->expireLineEdit->text().toUShort());
    if (expiry < MIN_CANDY_EXPIRY_MONTHS || expiry > MAX_CANDY_EXPIRY_MONTHS)
        return tr("Invalid candy expired (min: %1, max: %2)").arg(MIN_CANDY_EXPIRY_MONTHS).arg(MAX_CANDY_EXPIRY_MONTHS);
    plan.expiry = static_cast<uint16_t>(expiry);
    plan.remarks = ui->commentTextEdit->toPlainText().trimmed().toUtf8().toStdString();
    if (plan.remarks.size() > MAX_REMARK_BYTES) return tr("Invalid remarks");

    if (pwalletMain->GetBroadcastTransactions() && !g_connman) return tr("Peer-to-peer functionality missing or disabled.");
    // Only tells an empty wallet apart early; whether the coins cover the fee shows when the
    // transaction is built.
    if (pwalletMain->GetAvailableBalance() < 1) return tr("Insufficient vesk funds");
    // Restricted to the admin address because putCandy names that address as the source of the
    // asset.
    plan.balance = pwalletMain->GetAvailableBalance(true, &plan.assetId, &admin);
    if (plan.balance == 0) return tr("All distribute assets have been used, can not put candy");
    if (plan.balance < plan.amount)
        return tr("You are going put candy: %1, current available assets: %2, can not put candy")
            .arg(AssetAmountText(plan.asset, plan.amount, PelorinUnits::separatorNever),
                 AssetAmountText(plan.asset, plan.balance, PelorinUnits::separatorNever));
    return QString();
}

bool CandyPage::putCandy()
{
    if (!pwalletMain) return false;
    // The checks hold the chain and wallet locks, the question does not: blocks go on while the
    // user reads, and everything is checked again after the answer.
    CandyPutPlan asked;
    QString refusal;
    {
        WalletLocks locks(*pwalletMain);
        refusal = checkPut(asked);
    }
    if (!refusal.isEmpty()) {
        warn(putTitle, refusal);
        return false;
    }
    // In a sentence the amounts stand without digit groups, which would read as two numbers.
    if (!confirm(tr("Put candy max %1 times, current can put %2 times. Current distribute assets: %3, you are going put "
                    "candy: %4, are you sure you wish to put candy?")
                     .arg(MAX_CANDY_PUTS)
                     .arg(MAX_CANDY_PUTS - asked.used)
                     .arg(AssetAmountText(asked.asset, asked.balance, PelorinUnits::separatorNever),
                          AssetAmountText(asked.asset, asked.amount, PelorinUnits::separatorNever))))
        return false;

    bool sent = false;
    CandyPutPlan plan;
    {
        WalletLocks locks(*pwalletMain);
        refusal = checkPut(plan);
        // The form and the chain were read afresh, but the user agreed to one asset and one
        // amount: a plan that differs in either is not sent.
        if (refusal.isEmpty() && (plan.assetId != asked.assetId || plan.amount != asked.amount)) refusal = tr("Invalid asset name");
        if (refusal.isEmpty()) {
            const CBase58Address admin(plan.adminAddress);
            CAssetTxBody body;
            body.putCandy.assetId = plan.assetId;
            body.putCandy.amount = plan.amount;
            body.putCandy.expired = plan.expiry;
            body.putCandy.remarks = plan.remarks;
            // The whole amount goes to the candy address as an asset output. The asset must come
            // from the admin address, while the null coin source leaves the choice of coins for
            // the fee open.
            const AssetTxOutcome outcome = SendAssetLayerTx(
                *pwalletMain, PUT_CANDY_CMD, body, {AssetRecipient(FixedAddressScript(g_strCandyAddress), plan.amount)},
                nullptr, &admin);
            sent = outcome.fSent;
            if (!sent) refusal = AssetTxFailureText(outcome, tr("Put candy failed, please check your wallet and try again later!"));
        }
    }
    // Shown only after the locks are released, so that an open box does not hold up block
    // processing.
    if (!sent) {
        warn(putTitle, refusal);
        return false;
    }
    // used was counted before the send, so this put is added.
    if (plan.used + 1 >= MAX_CANDY_PUTS) {
        // That was the last put this asset takes.
        const QString name = ui->assetsComboBox->currentText().trimmed();
        QStringList names = completerModel->stringList();
        names.removeAll(name);
        completerModel->setStringList(names);
        ui->assetsComboBox->removeItem(ui->assetsComboBox->currentIndex());
    }
    return true;
}

// Copies the entries that can be claimed now out of the shared list; the caller holds
// cs_availableCandy. The copy lets getCandy look up a clicked row later without that lock. Candy
// put in the tip block itself is left out until the next block.
void CandyPage::refreshCandyList()
{
    tmpAllCandyInfoVec.clear();
    const int32_t height = g_nChainHeight.load();
    for (const CCandy_BlockTime_Info& candy : g_vAvailableCandy) {
        if (candy.nHeight < height && IsCandyClaimable(candy.nHeight, candy.nCandyExpired, height))
            tmpAllCandyInfoVec.push_back(candy);
    }
}

// Redraws the table from a fresh copy of the list; the caller holds cs_availableCandy. The buttons
// may move currentPage past the end, since it is brought back to the last page here.
void CandyPage::showCandyPage(bool toLast)
{
    QTableWidget* table = ui->tableWidgetGetCandy;
    table->clearContents();
    refreshCandyList();
    const int n = static_cast<int>(tmpAllCandyInfoVec.size());
    // Rows past the last entry go: a short page shows no empty rows.
    table->setRowCount(0);
    showEmptyListReason(n);
    if (n == 0) return;
    // Rounds up: were PAGE_SIZE 10, 21 entries would give (21 + 9) / 10 = 3 pages, and page 3
    // would show index 20 alone in row 0.
    const int pages = (n + PAGE_SIZE - 1) / PAGE_SIZE;
    if (toLast || currentPage > pages) currentPage = pages;
    const int first = (currentPage - 1) * PAGE_SIZE;
    for (int i = first; i < n && i < currentPage * PAGE_SIZE; ++i) addCandyRow(i - first, tmpAllCandyInfoVec[i]);
    ui->labelTotal->setText(tr("Total %1").arg(pages));
    ui->labelTotal->show();
    // Setting the value from code does not emit editingFinished, so this does not lead back into
    // on_skipBtn_clicked.
    ui->spinBox->setValue(currentPage);
}

// The row counts from the top of the shown page, not of the list. The button carries the candy's
// identity as properties, since rows are rebuilt on each redraw and a row number alone could come
// to mean another entry.
void CandyPage::addCandyRow(int row, const CCandy_BlockTime_Info& candy)
{
    QTableWidget* table = ui->tableWidgetGetCandy;
    if (row >= table->rowCount()) table->insertRow(row);
    const QString amount = PelorinUnits::format(candy.assetData.decimals, candy.nCandyAmount, false,
                                                PelorinUnits::separatorNever, true);
    const QString unit = QString::fromStdString(candy.assetData.assetUnit);
    const QString cells[] = {GUIUtil::dateTimeTextFromTime(candy.nBlockTime),
                             QString::fromStdString(candy.assetData.assetName), unit.isEmpty() ? amount : amount + " " + unit,
                             tr("%n month(s)", "", candy.nCandyExpired)};
    for (int column = 0; column < 4; ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, column, item);
    }
    QWidget* cell = new QWidget();
    QHBoxLayout* layout = new QHBoxLayout(cell);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton* button = new QPushButton(tr("Get"), cell);
    button->setObjectName("getCandyButton");
    button->setProperty("assetId", QString::fromStdString(candy.assetId.ToHex()));
    button->setProperty("hash", QString::fromStdString(candy.outpoint.hash.ToHex()));
    button->setProperty("n", static_cast<uint>(candy.outpoint.n));
    button->setProperty("nExpired", static_cast<int>(candy.nCandyExpired));
    button->setProperty("candyAmount", amount);
    button->setProperty("rowNum", row);
    layout->addWidget(button);
    // The table takes ownership of the cell widget, and with it the layout and button, and deletes
    // them when the row goes.
    table->setCellWidget(row, 4, cell);
    connect(button, &QPushButton::clicked, this, &CandyPage::getCandy);
}

void CandyPage::updateGetCandyList()
{
    // Whatever the list's length, the page shown is drawn again; an empty one says why.
    LockGuard<Mutex> lock(cs_availableCandy);
    showCandyPage(false);
}

// Unlike updateGetCandyList, this leaves the table as it is when the shared list is empty.
void CandyPage::refreshCurrentPage()
{
    LockGuard<Mutex> lock(cs_availableCandy);
    if (!g_vAvailableCandy.empty()) showCandyPage(false);
}

void CandyPage::on_firstBtn_clicked()
{
    LockGuard<Mutex> lock(cs_availableCandy);
    if (g_vAvailableCandy.empty()) return;
    currentPage = 1;
    showCandyPage(false);
}

void CandyPage::on_nextBtn_clicked()
{
    LockGuard<Mutex> lock(cs_availableCandy);
    if (g_vAvailableCandy.empty()) return;
    // May step past the last page; showCandyPage corrects it.
    ++currentPage;
    showCandyPage(false);
}

void CandyPage::on_priorBtn_clicked()
{
    LockGuard<Mutex> lock(cs_availableCandy);
    if (g_vAvailableCandy.empty() || currentPage == 1) return;
    --currentPage;
    showCandyPage(false);
}

void CandyPage::on_lastBtn_clicked()
{
    LockGuard<Mutex> lock(cs_availableCandy);
    if (g_vAvailableCandy.empty()) return;
    showCandyPage(true);
}

void CandyPage::on_skipBtn_clicked()
{
    LockGuard<Mutex> lock(cs_availableCandy);
    if (g_vAvailableCandy.empty()) return;
    currentPage = ui->spinBox->value();
    showCandyPage(false);
}

// Enter in the box, or leaving it, jumps to the page just as the button does.
void CandyPage::on_spinBox_editingFinished() { on_skipBtn_clicked(); }

// One slot serves the buttons of all rows and learns from sender() which was pressed. It finds the
// candy again by asset id and outpoint, checks it under the locks and hands it to the worker.
void CandyPage::getCandy()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button) return;
    // The worker holds one claim: a second would rewrite the one it works on.
    if (worker->isBusy()) {
        warn(getTitle, tr("A candy claim is still running: wait for its end before the next."));
        return;
    }
    if (!walletModel) return;
    std::optional<WalletModel::UnlockGuard> guard;
    const WalletModel::EncryptionStatus status = walletModel->getEncryptionStatus();
    if (status == WalletModel::Locked || status == WalletModel::UnlockedForMixingOnly) {
        guard.emplace(walletModel->acquireUnlock());
        if (!guard->isValid()) return;
    }
    const uint256 assetId = uint256S(button->property("assetId").toString().toStdString());
    const COutPoint out(uint256S(button->property("hash").toString().toStdString()), button->property("n").toUInt());
    std::optional<CCandy_BlockTime_Info> candy;
    for (const CCandy_BlockTime_Info& listed : tmpAllCandyInfoVec)
        if (listed.assetId == assetId && listed.outpoint == out) candy = listed;
    // The list may have been redrawn while the unlock dialog was open; an entry that is gone ends
    // the attempt silently.
    if (!candy) return;

    CandyClaim claim;
    bool expired = false;
    QString refusal;
    {
        WalletLocks locks(*pwalletMain);
        refusal = checkClaim(*candy, claim, expired);
    }
    if (!refusal.isEmpty()) {
        warn(getTitle, refusal);
        // The redraw filters by the current height again, which takes expired entries off the
        // page.
        if (expired) refreshCurrentPage();
        return;
    }
    claim.rowNum = button->property("rowNum").toInt();
    if (!startClaim(claim)) return;
    // Moved only once the worker has the claim; on the earlier returns the local guard ends the
    // unlock. The result comes through a queued signal, so it cannot be handled before the guard
    // is stored.
    if (guard) claimUnlock.emplace(std::move(*guard));
}

// Returns false with nothing changed when the worker does not take the claim. Otherwise the candy
// is remembered, so that its entry can be removed when the result comes. The thread starts with
// the first claim and is reused after that.
bool CandyPage::startClaim(const CandyClaim& claim)
{
    if (!worker->handOver(claim)) return false;
    claimedCandy = claim.candy;
    if (!threadStarted) {
        thread->start(QThread::InheritPriority);
        threadStarted = true;
    }
    Q_EMIT runGetCandy();
    // Ctrl+Q in the box reaches the window's quit, which waits for the claim's end as a stop does.
    waitBox->show();
    return true;
}

// Checks a listed candy against the present chain and fills claim only when every check passes; an
// empty return means go. The caller holds the wallet locks. expired is set solely for a closed
// claim window, which tells getCandy to redraw.
QString CandyPage::checkClaim(const CCandy_BlockTime_Info& listed, CandyClaim& claim, bool& expired)
{
    if (g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST) return GUIUtil::syncRefusalText();
    CAssetId_AssetInfo_IndexValue info;
    if (!GetAssetInfoByAssetId(listed.assetId, info, false)) return tr("Non-existent asset id");
    if (pwalletMain->GetBroadcastTransactions() && !g_connman) return tr("Peer-to-peer functionality missing or disabled");
    if (listed.nCandyAmount < 1) return tr("Invalid candy amount");
    // The put's height without its block, which a pruned node may have deleted.
    uint256 putBlock;
    const int32_t height = GetTransactionBlockHeight(listed.outpoint.hash, &putBlock);
    if (putBlock.IsNull()) return tr("Get candy transaction height fail");
    const int32_t chainHeight = chainActive.Height();
    const QString wait = CandyWaitText(height, chainHeight);
    // Tested before expiry, so a candy that is not open yet reports its waiting time.
    if (!wait.isEmpty()) return wait;
    if (GetCandyClaimWindow(height, chainHeight, listed.nCandyExpired) == CandyWindow::EXPIRED) {
        expired = true;
        return tr("Candy expired");
    }
    // The total recorded for the put's height, not for the tip; without a positive total the claim
    // is refused.
    int64_t total = 0;
    if (!GetCandyHeightTotalAmount(height, total)) return tr("get all address vesk amount failed");
    if (total < 1) return tr("get total vesk amount failed");
    claim.candy = listed;
    // The asset data and height just looked up replace those of the listed entry, which may date
    // from an earlier scan.
    claim.candy.assetData = info.assetData;
    claim.candy.nHeight = height;
    claim.nTotal = total;
    claim.adminAddress = info.adminAddress;
    return QString();
}

// The signal carries no data: the result is fetched from the worker, and when there is none to
// take, the call does nothing.
void CandyPage::takeGetCandyResult()
{
    CandyClaimResult result;
    if (!worker->takeResult(result)) return;
    handlerGetCandyResult(result.fSuccess, result.error, result.rowNum, result.nFeeRequired);
}

void CandyPage::handlerGetCandyResult(bool result, QString errorStr, int rowNum, CAmount nFeeRequired)
{
    if (!waitBox->close()) waitBox->hide();
    // The worker has signed: the wallet may lock again.
    claimUnlock.reset();
    if (!result) {
        // A fee of -1 marks a finished text; with any other value the text holds a %1 for the fee.
        if (nFeeRequired == -1) {
            warn(getTitle, errorStr);
        } else {
            warn(getTitle, errorStr.arg(QString::fromStdString(FormatCoinAmount(nFeeRequired))));
        }
        // A row number of -1 keeps the candy listed after a failure, so it can be tried again;
        // otherwise the entry goes even though the claim failed.
        if (rowNum != -1) removeClaimedCandy(claimedCandy);
        return;
    }
    inform(getTitle, tr("Send candy transaction successfully"));
    removeClaimedCandy(claimedCandy);
}

// Takes the entry out of the shared list and redraws under the same lock. Asset id and outpoint
// must both match. The return right after the redraw matters, as erase has invalidated the
// iterator.
void CandyPage::removeClaimedCandy(const CCandy_BlockTime_Info& candy)
{
    LockGuard<Mutex> lock(cs_availableCandy);
    for (auto it = g_vAvailableCandy.begin(); it != g_vAvailableCandy.end(); ++it) {
        if (it->assetId == candy.assetId && it->outpoint == candy.outpoint) {
            g_vAvailableCandy.erase(it);
            showCandyPage(false);
            return;
        }
    }
    // The scanner may have dropped the entry in the meantime; that is only logged, and the page is
    // still redrawn to match the list.
    LogPrintCategory(nullptr, "erase candy not found,height:%d,assetName:%s\n", candy.nHeight, candy.assetData.assetName);
    showCandyPage(false);
}
