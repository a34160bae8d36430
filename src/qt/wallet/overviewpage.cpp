/*
 * Draws the wallet's start page and steers coin mixing from it. Balances reach the page through
 * setBalance, which stores them before formatting, so a change of unit or a progress refresh can
 * work from the stored copies. Mixing is followed by a one-second timer whose slot, quelmixStatus,
 * compares the announced chain height with the last one drawn, refreshes the progress and copies
 * the client's state into labels. The wallet walk behind the progress is cached under a key of
 * height, balances and rounds. The buttons change the global mixing client directly and force the
 * next timer pass to refresh. A wallet model and a client model have to be attached before most of
 * this does anything, and stopNodeReads ends the timer and the walks.
 */
#include <qt/wallet/overviewpage.h>
#include <ui_overviewpage.h>

#include <qt/models/clientmodel.h>
#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>
#include <qt/wallet/murmsendconfig.h>
#include <qt/base/optionsmodel.h>
#include <qt/wallet/overviewentry.h>
#include <qt/base/pelorinunits.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/wallet/txviewdelegate.h>
#include <qt/models/updatetransaction.h>
#include <qt/base/utilitydialog.h>
#include <qt/models/walletmodel.h>

#include <masternode/sync.h>
#include <net/net.h>
#include <quelmix/quelmix.h>
#include <util/logging.h>
#include <util/shutdown.h>
#include <util/time.h>
#include <wallet/quelmixclient.h>
#include <wallet/wallet.h>
#include <wallet/walletbackup.h>

#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

/** The first rows of the transaction table, which holds its rows newest first. */
class RecentTransactionsFilter : public QSortFilterProxyModel
{
public:
    // With a limit of 5, source rows 0 to 4 pass and row 5 onwards is hidden.
    RecentTransactionsFilter(int limitIn, QObject* parent) : QSortFilterProxyModel(parent), limit(limitIn) {}

    void setSourceModel(QAbstractItemModel* source) override
    {
        // The base class goes first so that its own handlers are connected ahead of the ones
        // below. Qt calls slots in the order of connection, so the filter is invalidated only
        // after the proxy has updated its row mapping.
        QSortFilterProxyModel::setSourceModel(source);
        if (!source) return;
        // A row inserted at the top pushes the oldest shown one out: the filter is asked again.
        connect(source, &QAbstractItemModel::rowsInserted, this, &RecentTransactionsFilter::invalidateFilter);
        // A removal moves later rows up: when row 0 goes, the former row 5 becomes row 4 and has
        // to appear, though the filter rejected it before.
        connect(source, &QAbstractItemModel::rowsRemoved, this, &RecentTransactionsFilter::invalidateFilter);
    }

protected:
    // The verdict depends on the position alone, not on the row's data, which is why a shift of
    // rows needs the explicit invalidation above.
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override { return sourceRow < limit; }

private:
    int limit;
};

constexpr int BALANCE_ICON_WIDTH = 20;
constexpr int BALANCE_ICON_HEIGHT = 25;
constexpr int QUELMIX_STATUS_INTERVAL_MS = 1000;

// Caps at 100, so a stage that holds more than the target cannot fill another stage's share of the
// bar: 1500 of 1000 counts as 100, 250 of 1000 as 25. A negative part is not raised to 0.
float PercentOf(CAmount part, float whole)
{
    const float ratio = float(part) / whole;
    return ratio > 1 ? 100 : ratio * 100;
}

// Rounds up to two decimals: 100 / 6 = 16.666… becomes 16.67. Several parts rounded up can
// therefore add up to slightly more than 100.
float WeightedPart(float numerator, float weight) { return std::ceil((numerator / weight) * 100) / 100; }

QIcon ThemedIcon(const QString& name) { return QIcon(GUIUtil::themedResource("icons", name)); }

// Gate for everything that walks the wallet for the progress or polls the client. It turns false
// again once a shutdown is requested, so a late timer tick does no work.
bool MixingSyncReady() { return g_masternodeSync.IsBlockchainSynced() && !IsShutdownRequested(); }

} // namespace

// With 2 rounds the weight is 5. Stages of 100 % denominated, 50 % mixed and 25 % anonymized give
// parts of 100 / 5 = 20, 2 * 50 / 5 = 20 and 2 * 25 / 5 = 10, so the overall figure is 50.
QuelmixProgress WeighQuelmixProgress(CAmount denominated, CAmount normalizedMixed, CAmount anonymized,
                                     CAmount maxToMix, int rounds)
{
    QuelmixProgress p;
    const float whole = float(maxToMix);
    p.denominated = PercentOf(denominated, whole);
    p.mixed = PercentOf(normalizedMixed, whole);
    p.anonymized = PercentOf(anonymized, whole);
    const float r = float(rounds);
    const float weight = (1 + r) + 2;
    p.denominatedPart = WeightedPart(p.denominated, weight);
    p.mixedPart = WeightedPart(r * p.mixed, weight);
    p.anonymizedPart = WeightedPart(p.anonymized + p.anonymized, weight);
    p.overall = p.anonymizedPart + (p.denominatedPart + p.mixedPart);
    // The parts are rounded up, so a complete mix can pass 100: with 3 rounds they are 16.67, 50
    // and 33.34, together 100.01.
    if (p.overall >= 100) {
        p.overall = 100;
        p.bar = 100;
    } else {
        // Truncated, not rounded: 99.9 shows as 99, and the bar is full only when the overall
        // figure reaches 100.
        p.bar = int(p.overall);
    }
    return p;
}

// Builds a page that works without any model: the labels and the panel are set up here, while
// balances, transactions and button actions wait for attachWalletModel. The delegate is a child of
// the page, so Qt deletes it.
OverviewPage::OverviewPage(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QWidget(parent), ui(new Ui::OverviewPage), platformStyle(platformStyleIn),
      txdelegate(new TxViewDelegate(platformStyleIn, this))
{
    // Creates the widgets that every later line reaches through ui, so it has to come first.
    ui->setupUi(this);
    ui->labelQuelmixSyncStatus->setText("(" + tr("out of sync") + ")");
    // Shown by the advanced-view setting once a wallet is attached, never in lite mode.
    ui->frameQuelmix->setVisible(false);
    ui->labelQuelmixSyncStatus->setVisible(true);
    // In lite mode the panel is never set up and timer stays null; code that uses the timer has to
    // check for that.
    if (!IsQuelmixLiteMode()) setupQuelmixPanel();

    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(Qt::white));
    setPalette(pal);
    setAutoFillBackground(true);

    setBalanceButtonIcon(ui->labelAvailable, "available");
    setBalanceButtonIcon(ui->labelPending, "pending");
    setBalanceButtonIcon(ui->labelImmature, "immature");
    setBalanceButtonIcon(ui->labelLocked, "locked");
    setBalanceButtonIcon(ui->labelTotal, "total");

    ui->listTransactions->setItemDelegate(txdelegate);
    ui->listTransactions->setIconSize(QSize(TxViewDelegate::DECORATION_SIZE, TxViewDelegate::DECORATION_SIZE));
    // Reserves room for the full number of recent rows, each an icon high plus 2 pixels, so that
    // the list does not shrink while it holds fewer.
    ui->listTransactions->setMinimumHeight(NUM_RECENT_TRANSACTIONS * (TxViewDelegate::DECORATION_SIZE + 2));
    ui->listTransactions->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(ui->listTransactions, &QListView::clicked, this, &OverviewPage::handleTransactionClicked);

    ui->labelAlerts->setVisible(false);
    // No message until the client or the user's click brings one: the form's sample text never shows.
    ui->labelQuelmixLastMessage->clear();
    // Qt does not pass mouse tracking on to child widgets, so each one is switched on by itself.
    for (QWidget* w : std::initializer_list<QWidget*>{this, ui->frame, ui->frameMix, ui->frameOtherAssets,
                                                      ui->frameQuelmix, ui->scrollAreaWidgetContents})
        w->setMouseTracking(true);
}

OverviewPage::~OverviewPage()
{
    // The timer is a child of the page and is destroyed only after this body has run. Cutting the
    // connection first keeps a tick from reaching quelmixStatus once ui is deleted.
    if (timer) disconnect(timer, &QTimer::timeout, this, &OverviewPage::quelmixStatus);
    delete ui;
}

void OverviewPage::setBalanceButtonIcon(QToolButton* button, const QString& name)
{
    const QImage image(GUIUtil::themedResource("icons", name));
    // Fits the image into a box of 20 by 25 without distortion: a square image ends up 20 by 20.
    button->setIcon(QPixmap::fromImage(image.scaled(BALANCE_ICON_WIDTH, BALANCE_ICON_HEIGHT, Qt::KeepAspectRatio,
                                                    Qt::FastTransformation)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void OverviewPage::handleTransactionClicked(const QModelIndex& index)
{
    // The view's index belongs to the filter, while listeners get one of the full transaction
    // table. Without a wallet model there is no filter and no signal.
    if (recentFilter) Q_EMIT transactionClicked(recentFilter->mapToSource(index));
}

// Null is allowed and detaches the page: quelmixStatus then returns at once and quelmixFigures
// puts -1 in place of the height.
void OverviewPage::attachClientModel(ClientModel* model)
{
    clientModel = model;
    if (!model) return;
    connect(model, &ClientModel::alertsChanged, this, &OverviewPage::updateAlerts);
    updateAlerts(model->statusBarWarnings());
    // The mixing passes read the height from the tips announced, never waiting for the chain's lock.
    nKnownHeight = model->chainHeight();
    // Announcements of headers alone are skipped, because headers run ahead of the blocks during a
    // sync and the progress has to follow the blocks.
    connect(model, &ClientModel::numBlocksChanged, this, [this](int count, const QDateTime&, double, bool header) {
        if (!header) nKnownHeight = count;
    });
}

// The flag is never cleared again. Balances may still arrive and be shown afterwards, but
// updateQuelmixProgress then writes only the settings text and does not reach the wallet walk.
void OverviewPage::stopNodeReads()
{
    fNodeReadsStopped = true;
    if (timer) timer->stop();
    attachClientModel(nullptr);
}

// Meant to be called once with a real model: each such call creates a filter and connects the
// buttons again, and a second connection would make one click run toggleQuelmix twice. A null
// model, or one without options, is stored and nothing is connected.
void OverviewPage::attachWalletModel(WalletModel* model)
{
    walletModel = model;
    if (!model || !model->getOptionsModel()) return;
    if (TransactionTableModel* table = model->getTransactionTableModel()) {
        recentFilter = new RecentTransactionsFilter(NUM_RECENT_TRANSACTIONS, this);
        recentFilter->setSourceModel(table);
        ui->listTransactions->setModel(recentFilter);
        ui->listTransactions->setModelColumn(TransactionTableModel::AddressColumn);
    }
    // Sets the unit before the signals are connected, so the first balance to arrive is already
    // formatted in the chosen one.
    updateDisplayUnit();
    // The balance thread emits them.
    qRegisterMetaType<CAmount>("CAmount");
    // A signal from another thread is queued, and Qt can queue only argument types it knows by
    // name; hence the registration before this line.
    connect(model, &WalletModel::balanceChanged, this, &OverviewPage::setBalance);
    OptionsModel* options = model->getOptionsModel();
    connect(options, &OptionsModel::displayUnitChanged, this, &OverviewPage::updateDisplayUnit);
    connect(options, &OptionsModel::quelmixRoundsChanged, this, &OverviewPage::updateQuelmixProgress);
    // The amount is not part of the key in quelmixFigures, so a new amount is weighed against the
    // cached figures. A new number of rounds is part of it and causes a new walk.
    connect(options, &OptionsModel::quelmixAmountChanged, this, &OverviewPage::updateQuelmixProgress);
    connect(options, &OptionsModel::advancedQXUIChanged, this, &OverviewPage::updateAdvancedQXUI);
    // The next status pass weighs the progress afresh, over balances the wallet computes anew.
    connect(options, &OptionsModel::optionsApplied, this, [this] {
        nCachedGuiHeight = FORCE_REFRESH_HEIGHT;
        fFiguresValid = false;
    });
    // The signal reports later changes only, so the present setting is applied by hand. The
    // watch-only state below is handled in the same way.
    updateAdvancedQXUI(options->advancedQxUiShown());
    connect(ui->quelmixAuto, &QPushButton::clicked, this, &OverviewPage::quelmixAuto);
    connect(ui->quelmixReset, &QPushButton::clicked, this, &OverviewPage::quelmixReset);
    connect(ui->quelmixInfo, &QPushButton::clicked, this, &OverviewPage::quelmixInfo);
    connect(ui->toggleQuelmix, &QPushButton::clicked, this, &OverviewPage::toggleQuelmix);
    updateWatchOnlyLabels(model->hasWatchOnly());
    connect(model, &WalletModel::notifyWatchonlyChanged, this, &OverviewPage::updateWatchOnlyLabels);
}

// Each value is stored before anything is drawn, since updateQuelmixProgress at the end reads the
// members. When updateDisplayUnit calls this, the references point at those same members and each
// is assigned to itself, which changes nothing.
void OverviewPage::setBalance(const CAmount& balance, const CAmount& unconfirmedBalance,
                              const CAmount& immatureBalance, const CAmount& lockedAmount,
                              const CAmount& anonymizedBalance, const CAmount& watchOnlyBalance,
                              const CAmount& watchUnconfBalance, const CAmount& watchImmatureBalance,
                              const CAmount& watchLockedBalance)
{
    currentBalance = balance;
    currentUnconfirmedBalance = unconfirmedBalance;
    currentImmatureBalance = immatureBalance;
    currentLockedAmount = lockedAmount;
    currentAnonymizedBalance = anonymizedBalance;
    currentWatchOnlyBalance = watchOnlyBalance;
    currentWatchUnconfBalance = watchUnconfBalance;
    currentWatchImmatureBalance = watchImmatureBalance;
    currentWatchLockedBalance = watchLockedBalance;

    const auto text = [this](CAmount amount) {
        return PelorinUnits::floorWithUnit(nDisplayUnit, amount, false, PelorinUnits::separatorAlways);
    };
    ui->labelAvailable->setText(tr("Available:") + "\n" + text(balance));
    ui->labelPending->setText(tr("Pending:") + "\n" + text(unconfirmedBalance));
    ui->labelImmature->setText(tr("Immature:") + "\n" + text(immatureBalance));
    ui->labelLocked->setText(tr("Locked:") + "\n" + text(lockedAmount));
    // The mixed coins are part of the available ones already.
    ui->labelTotal->setText(tr("Total:") + "\n" +
                            text(balance + unconfirmedBalance + immatureBalance + lockedAmount));
    ui->labelAnonymized->setText(text(anonymizedBalance));
    ui->labelWatchAvailable->setText(text(watchOnlyBalance));
    ui->labelWatchPending->setText(text(watchUnconfBalance));
    ui->labelWatchImmature->setText(text(watchImmatureBalance));
    ui->labelWatchLocked->setText(text(watchLockedBalance));
    ui->labelWatchTotal->setText(
        text(watchOnlyBalance + watchUnconfBalance + watchImmatureBalance + watchLockedBalance));

    // The caption row shows if either side has immature coins: with 0 of one's own and 5
    // watch-only, both labels are visible, so the watch-only amount does not stand without its
    // caption.
    ui->labelImmature->setVisible(immatureBalance != 0 || watchImmatureBalance != 0);
    ui->labelWatchImmature->setVisible(watchImmatureBalance != 0);
    updateQuelmixProgress();
}

// Does nothing until a wallet model with options is attached. Otherwise it repeats the last
// setBalance in the new unit; the cached figures stay valid because none of the values in their
// key has changed.
void OverviewPage::updateDisplayUnit()
{
    if (!walletModel || !walletModel->getOptionsModel()) return;
    nDisplayUnit = walletModel->getOptionsModel()->displayUnit();
    txdelegate->unit = nDisplayUnit;
    // -1 means that no balance has arrived yet. Without this check the labels would show the
    // placeholders as amounts.
    if (currentBalance != -1)
        setBalance(currentBalance, currentUnconfirmedBalance, currentImmatureBalance, currentLockedAmount,
                   currentAnonymizedBalance, currentWatchOnlyBalance, currentWatchUnconfBalance,
                   currentWatchImmatureBalance, currentWatchLockedBalance);
    // The delegate draws the amounts with its own unit, so rows already on screen have to be
    // repainted.
    ui->listTransactions->update();
}

// The immature label is only ever hidden here. Whether it shows depends on its amount, which
// setBalance decides.
void OverviewPage::updateWatchOnlyLabels(bool showWatchOnly)
{
    ui->labelWatchAvailable->setVisible(showWatchOnly);
    ui->labelWatchPending->setVisible(showWatchOnly);
    ui->labelWatchLocked->setVisible(showWatchOnly);
    ui->labelWatchTotal->setVisible(showWatchOnly);
    if (!showWatchOnly) ui->labelWatchImmature->hide();
}

void OverviewPage::updateAlerts(const QString& warnings)
{
    // Shown in the status bar; the page keeps the text only.
    ui->labelAlerts->setText(warnings);
}

void OverviewPage::setSyncWarningVisible(bool show) { ui->labelQuelmixSyncStatus->setVisible(show); }

// Works in two passes: rows already on the page are updated first, then unknown names get a row.
// With rows A and B and a list of B, C, C, the first pass updates B, the second adds a single C,
// and A is left untouched. Where a name is repeated, its first entry counts.
void OverviewPage::updateAssetsInfo(const QList<AssetBalance>& listAssetBalance)
{
    QSet<QString> seen;
    for (OverViewEntry* entry : assetEntries()) {
        for (const AssetBalance& balance : listAssetBalance) {
            if (balance.strAssetName != entry->assetName()) continue;
            entry->setAssetAmounts(balance.nAvailable, balance.nPending, balance.nLocked, balance.nDecimals,
                                   balance.strAssetUnit);
            entry->refreshAmountLabels();
            seen.insert(entry->assetName());
            break;
        }
    }
    for (const AssetBalance& balance : listAssetBalance) {
        // A name listed twice gets one row.
        if (seen.contains(balance.strAssetName)) continue;
        seen.insert(balance.strAssetName);
        addAssetEntry(balance.strAssetName, balance.nAvailable, balance.nPending, balance.nLocked,
                      balance.strAssetUnit, balance.nDecimals);
    }
}

// Does not look for an existing row of the same name; the caller has to rule that out, as
// updateAssetsInfo does with its set.
void OverviewPage::addAssetEntry(const QString& name, CAmount available, CAmount pending, CAmount locked,
                                 const QString& unit, int decimals)
{
    OverViewEntry* entry = new OverViewEntry(platformStyle, this, name, available, pending, locked, unit, decimals);
    entry->attachWalletModel(walletModel);
    // Its amounts show at once, also before the page has a wallet model.
    entry->refreshAmountLabels();
    // In name order: the wallet learns its assets in no fixed order, and a restart would move the rows.
    int place = 0;
    // Counts the rows that sort before the new name, which is the right place only because the
    // rows are already in order. With A and C present, B gets place 1.
    for (OverViewEntry* other : assetEntries()) {
        if (GUIUtil::assetNameLess(other->assetName(), name)) ++place;
    }
    // The count covers asset rows, but the layout expects an index over all its items. The two
    // agree as long as any other item in the layout stands after the rows.
    ui->entries->insertWidget(place, entry);
    // The content widget is resized by hand so that the scroll area takes in the height of the new
    // row.
    ui->scrollAreaWidgetContents->resize(ui->scrollAreaWidgetContents->sizeHint());
}

QList<OverViewEntry*> OverviewPage::assetEntries() const
{
    QList<OverViewEntry*> list;
    for (int i = 0; i < ui->entries->count(); ++i) {
        // Items such as spacers have no widget; the cast then yields null and they are left out.
        if (auto* entry = qobject_cast<OverViewEntry*>(ui->entries->itemAt(i)->widget())) list.append(entry);
    }
    return list;
}

void OverviewPage::setupQuelmixPanel()
{
    // A count of 0 or below, including the codes -1 and -2, disables the panel at startup, and no
    // timer is created. During a run the same codes are treated differently: quelmixStatus
    // disables the panel on -1 but only sets a tooltip on -2.
    if (fRunAsMasternode || g_walletBackupCount <= 0) {
        disableQuelmixPanel();
        if (g_walletBackupCount <= 0)
            ui->labelQuelmixEnabled->setToolTip(tr("Automatic backups are disabled, no mixing available!"));
        return;
    }
    setToggleText(g_quelmixClient.fEnableQuelmix);
    // The page makes the backups mixing needs, and says so, while the window runs.
    g_quelmixClient.fAutoBackupsAllowed = false;
    // May start before any model is attached: quelmixStatus returns early until there is a client
    // model and the chain is synced.
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &OverviewPage::quelmixStatus);
    timer->start(QUELMIX_STATUS_INTERVAL_MS);
}

void OverviewPage::disableQuelmixPanel()
{
    const QString disabled = "(" + tr("Disabled") + ")";
    ui->toggleQuelmix->setText(disabled);
    ui->quelmixAuto->setText(disabled);
    ui->quelmixReset->setText(disabled);
    ui->frameQuelmix->setEnabled(false);
    // The red text is kept for missing backups. A masternode with working backups also gets a
    // disabled panel, but its state label is left alone.
    if (g_walletBackupCount <= 0)
        ui->labelQuelmixEnabled->setText("<span style='color:red;'>(" + tr("Disabled") + ")</span>");
    g_quelmixClient.StopMixing();
}

void OverviewPage::setToggleText(bool fMixing)
{
    // Said at once: the status pass that adds the keys waits for the chain's sync.
    ui->labelQuelmixEnabled->setText(fMixing ? tr("Enabled") : tr("Disabled"));
    ui->toggleQuelmix->setText(fMixing ? tr("Stop Mixing") : tr("Start Mixing"));
    ui->toggleQuelmix->setIcon(ThemedIcon(fMixing ? "stop" : "start"));
}

// Runs once when the wallet model is attached and then on each change of the setting. Outside lite
// mode the frame itself is shown either way; the setting only adds or removes the detailed widgets
// in it.
void OverviewPage::updateAdvancedQXUI(bool fShow)
{
    const bool wasShown = fShowAdvancedQXUI;
    fShowAdvancedQXUI = fShow;
    if (IsQuelmixLiteMode()) return;
    ui->frameQuelmix->setVisible(true);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->quelmixProgress, ui->labelSubmittedDenomText,
                                                      ui->labelSubmittedDenom, ui->quelmixAuto, ui->quelmixReset,
                                                      ui->labelQuelmixLastMessage})
        w->setVisible(fShow);
    ui->quelmixInfo->setVisible(false);
    // The bar is weighed only while it shows: bring it up to date when it comes back.
    if (fShow && !wasShown) nCachedGuiHeight = FORCE_REFRESH_HEIGHT;
}

void OverviewPage::setQuelmixFiguresSource(std::function<QuelmixFigures()> source)
{
    figuresSource = std::move(source);
    // The key does not record which source the figures came from, so without this the old source's
    // figures would still be returned.
    fFiguresValid = false;
}

// Without a replacement source it uses pwalletMain unchecked, so the caller has to test the
// pointer first, as updateQuelmixProgress does. A new block changes the first element of the key
// and leads to a walk even if no balance moved.
QuelmixFigures OverviewPage::quelmixFigures()
{
    // The walk over the outputs changes only with the chain, the balances and the rounds.
    const std::array<int64_t, 7> key{clientModel ? nKnownHeight : -1,
                                     currentBalance,
                                     currentUnconfirmedBalance,
                                     currentImmatureBalance,
                                     currentLockedAmount,
                                     currentAnonymizedBalance,
                                     g_quelmixClient.nQuelmixRounds.load()};
    if (fFiguresValid && key == figuresKey) return cachedFigures;
    ++figuresReads;
    if (figuresSource) {
        cachedFigures = figuresSource();
    } else {
        cachedFigures.mixable = pwalletMain->GetMixableBalance(false, false);
        cachedFigures.denominatedConfirmed = pwalletMain->SumDenominatedBalance(false);
        cachedFigures.denominatedUnconfirmed = pwalletMain->SumDenominatedBalance(true);
        cachedFigures.normalizedMixed = pwalletMain->GetNormalizedMixedBalance();
        cachedFigures.averageRounds = pwalletMain->GetAverageMixedRounds();
    }
    // The key was built before the walk. If the number of rounds changes while the walk runs, the
    // stored key holds the old number, and the next call misses the cache and walks again.
    figuresKey = key;
    fFiguresValid = true;
    return cachedFigures;
}

// Compares the amount the user wants mixed with what the wallet can offer, then colours the label
// and fills the bar accordingly. It runs on new balances, on changed settings and from
// quelmixStatus when the height has moved.
void OverviewPage::updateQuelmixProgress()
{
    // Converted before the multiplication, so that the product is computed in the width of
    // CAmount.
    const CAmount amount = CAmount(g_quelmixClient.nQuelmixAmount.load()) * ZELLS_PER_COIN;
    const int rounds = g_quelmixClient.nQuelmixRounds;
    const QString amountText =
        PelorinUnits::formatHtmlWithUnit(nDisplayUnit, amount, false, PelorinUnits::separatorAlways);
    // Drops the point and the digits after it but keeps the unit that follows: with 8 decimals, 9
    // characters are removed and 1000.00000000 becomes 1000. Text without a point stays as it is.
    const auto cut = [this](QString text) {
        const int point = text.indexOf('.');
        if (point >= 0) text.remove(point, PelorinUnits::decimals(nDisplayUnit) + 1);
        return text;
    };
    const QString roundsText = tr("%n Rounds", "", rounds);
    // The settings show from the start; only the weighing waits for the sync and the first balances.
    if (fNodeReadsStopped || !MixingSyncReady() || !pwalletMain || currentBalance < 0) {
        if (!IsQuelmixLiteMode()) ui->labelAmountRounds->setText(cut(amountText) + " / " + roundsText);
        return;
    }

    // With nothing available the wallet walk is skipped and the bar set to 0 directly.
    if (currentBalance == 0) {
        ui->quelmixProgress->setValue(0);
        ui->quelmixProgress->setToolTip(tr("No inputs detected"));
        ui->labelAmountRounds->setToolTip(tr("No inputs detected"));
        ui->labelAmountRounds->setText(cut(amountText) + " / " + roundsText);
        return;
    }

    const QuelmixFigures figures = quelmixFigures();
    // The target is the smaller of the wanted amount and what can be mixed or already is. Wanting
    // 1000 with 300 mixable and 200 anonymized gives 500, the red case; with 900 mixable the sum
    // of 1100 is cut to 1000, the normal case.
    CAmount maxToMix = figures.mixable + currentAnonymizedBalance;
    if (amount < maxToMix) maxToMix = amount;
    // WeighQuelmixProgress divides by this value. The label and the bar keep what they showed
    // before.
    if (maxToMix == 0) return;

    QString text;
    // After the cap above this can hold only through equality, which means the wallet covers the
    // whole amount.
    if (maxToMix >= amount) {
        ui->labelAmountRounds->setToolTip(tr("Found enough compatible inputs to anonymize %1").arg(amountText));
        text = cut(amountText) + " / " + roundsText;
    } else {
        const QString maxText =
            PelorinUnits::formatHtmlWithUnit(nDisplayUnit, maxToMix, false, PelorinUnits::separatorAlways);
        ui->labelAmountRounds->setToolTip(tr("Not enough compatible inputs to anonymize <span style='color:red;'>%1</span>,<br>will anonymize <span style='color:red;'>%2</span> instead")
                                              .arg(amountText, maxText));
        // Cutting off the decimals makes the figure approximate, which the tilde tells the user.
        // With a factor of 1 it is left out.
        const QString prefix = PelorinUnits::factor(nDisplayUnit) == 1 ? QString() : QString("~");
        text = "<span style='color:red;'>" + prefix + cut(maxText) + " / " + roundsText + "</span>";
    }
    ui->labelAmountRounds->setText(text);

    // The label above matters in both views, but the bar is hidden in the simple one.
    // updateAdvancedQXUI forces a refresh when it comes back.
    if (!fShowAdvancedQXUI) return;

    const QuelmixProgress progress =
        WeighQuelmixProgress(figures.denominatedConfirmed + figures.denominatedUnconfirmed, figures.normalizedMixed,
                             currentAnonymizedBalance, maxToMix, rounds);
    ui->quelmixProgress->setValue(progress.bar);
    const QString tip = "<b>" + tr("Overall progress") + ": %1%</b><br/>" + tr("Denominated") + ": %2%<br/>" +
                        tr("Mixed") + ": %3%<br/>" + tr("Anonymized") + ": %4%<br/>" +
                        tr("Denominated inputs have %5 of %n rounds on average", "", rounds);
    // Each call fills the lowest marker still open, so the order of the calls has to match %1 to
    // %5. The %n for the rounds has already been filled by tr.
    ui->quelmixProgress->setToolTip(tip.arg(double(progress.overall))
                                        .arg(double(progress.denominated))
                                        .arg(double(progress.mixed))
                                        .arg(double(progress.anonymized))
                                        .arg(double(figures.averageRounds)));
}

// Blocks its caller in a nested event loop while timers and signals go on being served. State read
// before the box may therefore have changed when this returns.
void OverviewPage::quelmixBox(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, tr("Quelmix"), text, QMessageBox::NoButton, this);
    QPushButton* ok = box.addButton(tr("Ok"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
    box.exec();
}

// The caller has made sure that pwalletMain is set and the count is below the threshold. Suppose
// 99 keys are left: if the count is still 99 after the backup, later passes stay quiet until it
// falls to 98. If it has risen to 100 or more, the next pass clears the mark.
void OverviewPage::handleLowKeys(int64_t nKeysLeft)
{
    if (nKeysLeft == nLowKeysHandledAt || fHandlingLowKeys) return;
    fHandlingLowKeys = true;
    // The setting decides only whether the user is warned; the backup is attempted in both cases.
    if (QSettings().value("fLowKeysWarning", false).toBool()) {
        const QString warn = tr("Very low number of keys left since last automatic backup!") + "<br><br>" +
                             tr("We are about to create a new automatic backup for you, however <span style='color:red;'> you should always make sure you have backups saved in some safe place</span>!") +
                             "<br><br>" + tr("Note: You turn this message off in options.");
        ui->labelQuelmixEnabled->setToolTip(warn);
        LogPrintCategory(nullptr, "OverviewPage::quelmixStatus -- Very low number of keys left since last automatic "
                                  "backup, warning user and trying to create new backup...\n");
        quelmixBox(QMessageBox::Warning, warn);
    } else {
        LogPrintCategory(nullptr, "OverviewPage::quelmixStatus -- Very low number of keys left since last automatic "
                                  "backup, skipping warning and trying to create new backup...\n");
    }
    std::string warning;
    std::string error;
    // A failure may bring a warning, an error or both, and each one gets its own log entry and
    // box.
    if (!CreateAutomaticWalletBackup(pwalletMain, pwalletMain->WalletFile(), warning, error)) {
        if (!warning.empty()) {
            LogPrintCategory(nullptr, "OverviewPage::quelmixStatus -- WARNING! Something went wrong on automatic backup: %s\n",
                             warning);
            quelmixBox(QMessageBox::Warning, tr("WARNING! Something went wrong on automatic backup") + ":<br><br>" +
                                                 QString::fromStdString(warning));
        }
        if (!error.empty()) {
            LogPrintCategory(nullptr, "OverviewPage::quelmixStatus -- ERROR! Failed to create automatic backup: %s\n",
                             error);
            quelmixBox(QMessageBox::Warning, tr("ERROR! Failed to create automatic backup") + ":<br><br>" +
                                                 QString::fromStdString(error) + "<br>" +
                                                 tr("Mixing is disabled, please close your wallet and fix the issue!"));
        }
    }
    // A pool too small to lift the count above the threshold would warn again every second.
    nLowKeysHandledAt = pwalletMain->nKeysLeftSinceAutoBackup;
    fHandlingLowKeys = false;
}

// The timer's pass. While mixing is off it updates the labels and leaves early; while it is on it
// also looks after the keys and backups, then copies the client's status under its lock. The
// progress is recomputed only when the height differs from the last one drawn.
void OverviewPage::quelmixStatus()
{
    if (fNodeReadsStopped || !MixingSyncReady() || !clientModel) return;
    // Kept in a local because a box opened by handleLowKeys lets block announcements change
    // nKnownHeight in the middle of a pass.
    const int height = nKnownHeight;

    // While blocks arrive faster than one a millisecond the pass stays out of the sync's way.
    const int64_t delta = int64_t(height) - nCachedGuiHeight;
    const int64_t now = GetClockMilliseconds();
    // The added 1 and the lower bound keep the divisor positive, even for two passes in the same
    // millisecond or after the clock was set back.
    const int64_t elapsed = std::max<int64_t>(now - nLastStatusPassMs + 1, 1);
    // Integer division: after 1001 ms, 1500 new blocks give 1 and the pass runs, while 3000 give 2
    // and it is skipped. A forced refresh makes delta strongly negative, so it is never held up
    // here.
    if (delta / elapsed > 1) return;
    // Set only by passes that go on. After a skip the elapsed time keeps growing against the same
    // height: the 3000 blocks above give 3000 / 2001 = 1 a second later, and the pass runs.
    nLastStatusPassMs = now;

    // Without a wallet the count reads as 0 and is shown in red, but the test of pwalletMain
    // further down keeps the backup from being tried.
    const int64_t nKeysLeft = pwalletMain ? pwalletMain->nKeysLeftSinceAutoBackup.load() : 0;
    QString keysText = tr("keys left: %1").arg(nKeysLeft);
    if (nKeysLeft < LOW_KEYS_THRESHOLD) keysText = "<span style='color:red;'>" + keysText + "</span>";
    ui->labelQuelmixEnabled->setToolTip(keysText);
    // Clears the mark once there are enough keys, so a later fall to the very same count is
    // handled again.
    if (nKeysLeft >= LOW_KEYS_THRESHOLD) nLowKeysHandledAt = -1;

    if (!g_quelmixClient.fEnableQuelmix) {
        // FORCE_REFRESH_HEIGHT lies above any real chain height, so setting it makes this test
        // true on the next pass.
        if (height != nCachedGuiHeight) {
            nCachedGuiHeight = height;
            updateQuelmixProgress();
        }
        // Why Try Mix started nothing stays until mixing is started.
        ui->labelQuelmixLastMessage->setText(tryMixRefusal.isEmpty() ? QString() : tr("Last Quelmix message:") + tryMixRefusal);
        ui->toggleQuelmix->setText(tr("Start Mixing"));
        QString text = tr("Disabled");
        if (fShowAdvancedQXUI) text = tr("%1, %2", "a state and the keys left").arg(text, keysText);
        ui->labelQuelmixEnabled->setText(text);
        return;
    }

    // Can hold the pass up while a box is open. Passes that start meanwhile come back from
    // handleLowKeys at once.
    if (g_walletBackupCount > 0 && nKeysLeft < LOW_KEYS_THRESHOLD && pwalletMain) handleLowKeys(nKeysLeft);

    QString text = tr("Enabled");
    // The languages' own comma between the state and the keys left.
    if (fShowAdvancedQXUI) text = tr("%1, %2", "a state and the keys left").arg(text, keysText);
    ui->labelQuelmixEnabled->setText(text);

    // Tested after handleLowKeys, so a count changed by the backup attempt takes effect in this
    // same pass.
    if (g_walletBackupCount == -1) {
        disableQuelmixPanel();
        ui->labelQuelmixEnabled->setToolTip(tr("ERROR! Failed to create automatic backup") + ", " +
                                            tr("see debug.log for details.") + "<br><br>" +
                                            tr("Mixing is disabled, please close your wallet and fix the issue!"));
        return;
    }
    if (g_walletBackupCount == -2)
        ui->labelQuelmixEnabled->setToolTip(tr("WARNING! Failed to replenish keypool, please unlock your wallet to do so."));

    if (height != nCachedGuiHeight) {
        nCachedGuiHeight = height;
        updateQuelmixProgress();
    }

    // A step of the client holds its lock through wallet work: the window does not wait for it.
    if (!g_quelmixClient.cs_quelmix.try_lock()) return;
    // Everything needed from the client is copied while the lock is held, and the labels are
    // written after it is released. A return added in between would leave the lock held.
    const std::string status = g_quelmixClient.GetStatusText();
    const int32_t nSessionDenom = g_quelmixClient.nSessionDenom;
    const std::string denominations = nSessionDenom == 0 ? std::string() : CQuelmix::DenominationsToText(nSessionDenom);
    const bool fIdle = g_quelmixClient.nState == POOL_STATE_IDLE;
    g_quelmixClient.cs_quelmix.unlock();

    // An idle client says only that it is idle: the reason the user's click started nothing stays.
    if (!fIdle) tryMixRefusal.clear();
    const QString message = tr("Last Quelmix message:") + (tryMixRefusal.isEmpty() ? QString::fromStdString(status) : tryMixRefusal);
    // Written to the log only when the text changes, not once a second.
    if (message != ui->labelQuelmixLastMessage->text())
        LogPrintCategory(nullptr, "OverviewPage::quelmixStatus -- Last Quelmix message: %s\n", status);
    ui->labelQuelmixLastMessage->setText(message);
    ui->labelSubmittedDenom->setText(nSessionDenom == 0 ? tr("N/A") : QString::fromStdString(denominations));
}

// Shows the first-use hint, checks balance and lock if mixing is about to start, and only then
// flips the state. Each refusal returns before the flip, so mixing stays off. Stopping skips the
// checks.
void OverviewPage::toggleQuelmix()
{
    QSettings settings;
    // The stored value marks the hint as shown, also across restarts. The offer of presets is
    // noted before the checks below, so a first start that is refused leaves it open for the next
    // one.
    if (settings.value("hasMixed").toString().isEmpty()) {
        quelmixBox(QMessageBox::Information,
                   tr("If you don't want to see internal Quelmix fees/transactions select \"Most Common\" as Type on "
                      "the \"Transactions\" tab."));
        settings.setValue("hasMixed", "hasMixed");
        fOfferPresets = true;
    }
    if (!g_quelmixClient.fEnableQuelmix) {
        const CAmount minimum = CQuelmix::GetStandardDenominations().back() + QUELMIX_MAX_COLLATERAL_AMOUNT;
        // Before the first balance arrives currentBalance is -1, so a start is refused then as
        // well.
        if (currentBalance < minimum) {
            quelmixBox(QMessageBox::Warning,
                       tr("Quelmix requires at least %1 to use.")
                           .arg(PelorinUnits::formatWithUnit(nDisplayUnit, minimum, false,
                                                             PelorinUnits::separatorStandard)));
            return;
        }
        if (walletModel && walletModel->getEncryptionStatus() == WalletModel::Locked) {
            WalletModel::UnlockGuard guard(walletModel->acquireUnlock(true));
            if (!guard.isValid()) {
                nCachedGuiHeight = FORCE_REFRESH_HEIGHT;
                quelmixBox(QMessageBox::Warning,
                           tr("Wallet is locked and user declined to unlock. Disabling Quelmix."));
                LogPrintCategory("quelmix", "OverviewPage::toggleQuelmix -- Wallet is locked and user declined to "
                                            "unlock. Disabling Quelmix.\n");
                return;
            }
        }
    }

    // The two belong together: the height makes the next pass call updateQuelmixProgress, and the
    // flag makes that call walk the wallet instead of using the cache.
    nCachedGuiHeight = FORCE_REFRESH_HEIGHT;
    fFiguresValid = false;
    // A reason Try Mix gave before no longer holds once mixing is started or stopped.
    tryMixRefusal.clear();
    const bool fMixing = !g_quelmixClient.fEnableQuelmix;
    // Stopping ends a session under way, as the RPC's stop does: its inputs and keys come back.
    if (fMixing)
        g_quelmixClient.fEnableQuelmix = true;
    else
        g_quelmixClient.StopMixing();
    setToggleText(fMixing);
    if (fMixing) {
        // The client clamps the amount to 2 or more: the first start is what offers the presets.
        if (fOfferPresets || g_quelmixClient.nQuelmixAmount == 0) {
            // Cleared before the dialog opens, so closing it without a choice does not bring it up
            // at the next start. Mixing is already enabled while the dialog is open.
            fOfferPresets = false;
            MurmsendConfig dialog(this);
            dialog.attachWalletModel(walletModel);
            dialog.exec();
        }
    }
}

// Makes a single attempt to mix and keeps the reason if nothing starts. The reason is stored in
// tryMixRefusal, since the next quelmixStatus pass would otherwise replace the label's text within
// a second.
void OverviewPage::quelmixAuto()
{
    if (!g_connman) return;
    // The client starts nothing then without a word: the page says which step comes first.
    CWallet* const wallet = walletModel ? walletModel->getWallet() : nullptr;
    // The first obstacle in this order is the one named, so a stopped client is reported before a
    // locked wallet. Without a wallet the lock test is passed over.
    const QString blocker = fRunAsMasternode            ? tr("A masternode does not mix.")
                            : !g_quelmixClient.fEnableQuelmix ? tr("Mixing is not started: press \"Start Mixing\" first.")
                            : wallet && wallet->IsLocked(true)
                                ? tr("The wallet is locked: unlock it for mixing first.")
                                : QString();
    if (!blocker.isEmpty()) {
        tryMixRefusal = blocker;
        ui->labelQuelmixLastMessage->setText(tr("Last Quelmix message:") + tryMixRefusal);
        return;
    }
    {
        LockGuard<RecursiveMutex> lock(g_quelmixClient.cs_quelmix);
        // Emptied before the attempt so that a reason left from an earlier one is not taken for
        // this one's result.
        g_quelmixClient.strAutoResult.clear();
    }
    const bool fStarted = g_quelmixClient.DoAutomaticDenominating(*g_connman);
    std::string result;
    {
        // Unlike the timer's pass, which gives up if the lock is taken, the click waits for it
        // here, because the result has to be read. It is copied so that the label is written
        // without the lock.
        LockGuard<RecursiveMutex> lock(g_quelmixClient.cs_quelmix);
        result = g_quelmixClient.strAutoResult;
    }
    // A started attempt clears the old reason. If nothing started and the client gave no reason,
    // the text is empty too and the label stays as it was.
    tryMixRefusal = fStarted ? QString() : QString::fromStdString(result);
    // Shown at once, also before the sync, when the status pass does not run.
    if (!tryMixRefusal.isEmpty()) ui->labelQuelmixLastMessage->setText(tr("Last Quelmix message:") + tryMixRefusal);
}

void OverviewPage::quelmixReset()
{
    g_quelmixClient.ResetSession();
    quelmixBox(QMessageBox::Warning, tr("Quelmix was successfully reset."));
}

void OverviewPage::quelmixInfo()
{
    HelpMessageDialog dialog(this, HelpMessageDialog::mixingInfo);
    dialog.exec();
}
