/*
 * Runs the wallet's send page: it gathers recipient rows, pays either the coin or one chosen
 * asset, sets the fee and asks for confirmation before a send. The constructor builds the page
 * from stored settings without a model; attachWalletModel then adds the first row, connects the
 * fee controls and publishes the stored fee choice. The text of the asset box decides between coin
 * mode and asset mode, and followAssetText turns a listed name into a switch of the whole page.
 * Fee and coin choices live in shared state, CoinControlDialog::selection and wallet globals such
 * as g_payTxFeeRate, so controls write there before any summary or send reads it. A send runs from
 * on_sendButton_clicked, which checks the rows, to confirmAndSend, which prepares, asks and
 * commits.
 */
#include <qt/wallet/sendcoinsdialog.h>
#include <ui_sendcoinsdialog.h>

#include <qt/models/clientmodel.h>
#include <qt/wallet/coincontroldialog.h>
#include <qt/models/addresstablemodel.h>
#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/guivalues.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/platformstyle.h>
#include <qt/models/preparedtransaction.h>
#include <qt/wallet/sendcoinsentry.h>
#include <qt/models/walletmodel.h>

#include <appchain/appregistry.h>
#include <key/base58.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <quelmix/quelmix.h>
#include <storage/forkrecords.h>
#include <util/args.h>
#include <util/shutdown.h>
#include <util/strencodings.h>
#include <wallet/coincontrol.h>
#include <wallet/fees.h>
#include <wallet/wallet.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStringListModel>
#include <QTimer>

#include <algorithm>

namespace {

// Limits only the lines listed in the confirmation box; the payment and its total still cover all
// recipients.
constexpr int MAX_SHOWN_RECIPIENTS = 10;

// Asked afresh at each use, not cached. Code that shows the mixing and Zaplock boxes has to ask it
// too, or a switch of asset would bring back boxes the constructor hid.
bool LiteMode() { return GetBoolOption("-litemode", false); }

// Writes only where the key is absent, so a stored choice survives. The constructor's later
// value() calls pass no default of their own and rely on this having run for their key first.
void StoreDefault(QSettings& settings, const char* key, const QVariant& value)
{
    if (!settings.contains(key)) settings.setValue(key, value);
}

/**
 * The page's body where it is taller than the room the window gives it: coin control and the
 * fee section add their height to the page, and the window does not grow for them. The body
 * keeps its least width, so the page only scrolls up and down.
 */
class PageBodyArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    // The width adds the vertical bar even while it is not shown, so the body still fits when the
    // bar appears. A body of least width 600 with no frame and a bar of 15 asks for 615. The
    // height stays the scroll area's own small one, which lets the window be lower than the body.
    QSize minimumSizeHint() const override
    {
        const QSize least = QScrollArea::minimumSizeHint();
        // Layouts may ask for the hint before setWidget has given the area a body.
        if (!widget()) return least;
        const int width = widget()->minimumSizeHint().width() + 2 * frameWidth() +
                          verticalScrollBar()->sizeHint().width();
        return QSize(std::max(least.width(), width), least.height());
    }

protected:
    bool event(QEvent* event) override
    {
        // The body's least width changes with what it shows: the page's least size follows.
        if (event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::event(event);
    }
};

/** The row holding the focus stays in view of its scroll area when the area or the rows are resized. */
class FocusInView : public QObject
{
public:
    // The area is the parent and so deletes the filter; the caller need not keep the pointer. The
    // area must already hold its widget, as the body is watched from here on. Both resizes matter:
    // the viewport's when the area gets less room, the body's when the rows change.
    explicit FocusInView(QScrollArea* area)
        : QObject(area), area(area), viewport(area->viewport()), body(area->widget())
    {
        area->viewport()->installEventFilter(this);
        area->widget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The watched widgets are kept, not asked of the area: the filter also sees the events of
        // the area's destruction, when it is no longer a scroll area.
        // Once the area has taken the new size into its scroll range, which it does after this filter.
        if (event->type() == QEvent::Resize && (object == viewport || object == body)) {
            // The zero timer runs from the event loop, after the area has handled the resize. With
            // this as its context, the call is dropped if the filter is destroyed before then.
            QTimer::singleShot(0, this, [this] { showFocusedRow(); });
        }
        // The event is only observed; returning true would keep the resize from the area and its
        // rows.
        return false;
    }

private:
    // Climbs from the focused field to the direct child of the body that contains it and scrolls
    // to that. Nothing moves when the focus is outside this area, so a resize does not scroll the
    // rows while the user works in the fee section.
    void showFocusedRow()
    {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || !area->widget() || !area->widget()->isAncestorOf(focus)) return;
        // The whole row, where it has room, not only the field.
        QWidget* row = focus;
        while (row->parentWidget() && row->parentWidget() != area->widget()) row = row->parentWidget();
        area->ensureWidgetVisible(row, 0, 0);
    }

    QScrollArea* area;
    // Kept only to be compared with the sender of an event. Neither pointer is dereferenced, so
    // the comparison holds even while the area is being torn down.
    const QObject* viewport;
    const QObject* body;
};

} // namespace

// Fills the controls from the settings before attachWalletModel connects the fee signals, so
// loading does not run the fee handlers one by one; attachWalletModel makes up for that with one
// full update at its end. The page starts in coin mode with no recipient row.
SendCoinsDialog::SendCoinsDialog(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::SendCoinsDialog), platformStyle(platformStyleIn),
      coinChoice(PelorinUnits::name(PelorinUnits::VESK))
{
    ui->setupUi(this);
    putBodyInScrollArea();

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
    connect(ui->pushButtonCoinControl, &QPushButton::clicked, this, &SendCoinsDialog::coinControlButtonClicked);
    connect(ui->checkBoxCoinControlChange, &QCheckBox::stateChanged, this, &SendCoinsDialog::coinControlChangeChecked);
    connect(ui->lineEditCoinControlChange, &QLineEdit::textEdited, this, &SendCoinsDialog::coinControlChangeEdited);
    // QT_TR_NOOP only marks the texts for translation; tr() in the loop below looks them up at run
    // time. Each entry gives one summary label a copy action, and its slot finds the same label
    // again by object name.
    const struct {
        QLabel* label;
        const char* text;
        void (SendCoinsDialog::*slot)();
    } copyActions[] = {
        {ui->labelCoinControlQuantity, QT_TR_NOOP("Copy quantity"), &SendCoinsDialog::coinControlClipboardQuantity},
        {ui->labelCoinControlAmount, QT_TR_NOOP("Copy amount"), &SendCoinsDialog::coinControlClipboardAmount},
        {ui->labelCoinControlFee, QT_TR_NOOP("Copy fee"), &SendCoinsDialog::coinControlClipboardFee},
        {ui->labelCoinControlAfterFee, QT_TR_NOOP("Copy after fee"), &SendCoinsDialog::coinControlClipboardAfterFee},
        {ui->labelCoinControlBytes, QT_TR_NOOP("Copy bytes"), &SendCoinsDialog::coinControlClipboardBytes},
        {ui->labelCoinControlLowOutput, QT_TR_NOOP("Copy dust"), &SendCoinsDialog::coinControlClipboardLowOutput},
        {ui->labelCoinControlChange, QT_TR_NOOP("Copy change"), &SendCoinsDialog::coinControlClipboardChange},
    };
    for (const auto& entry : copyActions) {
        auto* action = new QAction(tr(entry.text), this);
        connect(action, &QAction::triggered, this, entry.slot);
        entry.label->addAction(action);
    }

    // The lambda fixes lockedChecked to false; connected directly, the bool that clicked carries
    // would land in that parameter.
    connect(ui->addButton, &QPushButton::clicked, this, [this] { addEntry(false); });
    // Clear All starts the page afresh, in the coin's mode; a send's own clearing keeps the asset.
    connect(ui->clearButton, &QPushButton::clicked, this, [this] {
        // The rows are emptied first, so the switch back to the coin only has the one remaining
        // row to convert. Changing the box's index may already switch the page through
        // editTextChanged; followAssetText then finds the name current and returns.
        clear();
        ui->assetsComboBox->setCurrentIndex(ui->assetsComboBox->findText(coinChoice));
        followAssetText(coinChoice);
    });

    // These two keys are not saved by the destructor like the fee settings: setBalance writes
    // bUseMurmSend and updateZaplock writes bUseZaplox.
    QSettings settings;
    StoreDefault(settings, "bUseMurmSend", false);
    StoreDefault(settings, "bUseZaplox", false);
    if (LiteMode()) {
        ui->checkUseQuelmix->setChecked(false);
        ui->checkUseQuelmix->hide();
        ui->checkUseZaplock->hide();
    } else {
        ui->checkUseQuelmix->setChecked(settings.value("bUseMurmSend").toBool());
        ui->checkUseZaplock->setChecked(settings.value("bUseZaplox").toBool());
    }
    CoinControlDialog::selection->fUseMixing = ui->checkUseQuelmix->isChecked();
    // Lite mode hides the Zaplock box without clearing it, so the box alone cannot answer here.
    CoinControlDialog::selection->fUseInstantLock = !LiteMode() && ui->checkUseZaplock->isChecked();
    // The cast picks the overload taking the check state. Any state but -1 makes it refresh the
    // balance as well, since mixing shows the mixed balance in place of the full one.
    connect(ui->checkUseQuelmix, &QCheckBox::stateChanged, this,
            static_cast<void (SendCoinsDialog::*)(int)>(&SendCoinsDialog::updateDisplayUnit));
    connect(ui->checkUseZaplock, &QCheckBox::stateChanged, this, &SendCoinsDialog::updateZaplock);

    // Both radio rules look at an old custom fee before its own default is written.
    const bool oldCustomFee = settings.contains("nTransactionFee") && settings.value("nTransactionFee").toLongLong() > 0;
    StoreDefault(settings, "fFeeSectionMinimized", true);
    // A stored fee of, say, 2000 without radio keys starts the page on the custom fee, read as a
    // total. With no stored fee, or 0, both radios start at 0: the recommended fee, and per
    // kilobyte should the user turn to a custom one.
    StoreDefault(settings, "nFeeRadio", oldCustomFee ? 1 : 0);
    StoreDefault(settings, "nCustomFeeRadio", oldCustomFee ? 1 : 0);
    StoreDefault(settings, "nSmartFeeSliderPosition", 0);
    StoreDefault(settings, "nTransactionFee", static_cast<qint64>(DEFAULT_TRANSACTION_FEE));
    StoreDefault(settings, "fPayOnlyMinFee", false);
    StoreDefault(settings, "fSendFreeTransactions", false);
    // These ids are the numbers kept in the settings: the destructor stores checkedId() and the
    // next start reads it back. Changing them would turn a saved choice into the other one.
    ui->groupFee->setId(ui->radioSmartFee, 0);
    ui->groupFee->setId(ui->radioCustomFee, 1);
    (settings.value("nFeeRadio").toInt() > 0 ? ui->radioCustomFee : ui->radioSmartFee)->setChecked(true);
    ui->groupCustomFee->setId(ui->radioCustomPerKilobyte, 0);
    ui->groupCustomFee->setId(ui->radioCustomAtLeast, 1);
    atLeastChosen = settings.value("nCustomFeeRadio").toInt() > 0;
    (atLeastChosen ? ui->radioCustomAtLeast : ui->radioCustomPerKilobyte)->setChecked(true);
    // The user's wish is kept apart from the radio's state, because coinControlUpdateLabels moves
    // the radio while coin control is off. idClicked fires for clicks and not for setChecked, so
    // those moves leave the wish as it was.
    connect(ui->groupCustomFee, &QButtonGroup::idClicked, this, [this](int id) { atLeastChosen = id == 1; });
    ui->sliderSmartFee->setValue(settings.value("nSmartFeeSliderPosition").toInt());
    ui->customFee->setValue(settings.value("nTransactionFee").toLongLong());
    ui->checkBoxMinimumFee->setChecked(settings.value("fPayOnlyMinFee").toBool());
    ui->checkBoxFreeTx->setChecked(settings.value("fSendFreeTransactions").toBool());
    setFeeSectionCollapsed(settings.value("fFeeSectionMinimized").toBool());

    // The completer works on its own list of names, separate from the box's items, so whoever adds
    // a choice updates both. Suggestions ignore case, but followAssetText accepts only the exact
    // spelling.
    assetNameList = new QStringListModel(this);
    assetCompleter = new QCompleter(assetNameList, this);
    assetCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    assetCompleter->setCompletionMode(QCompleter::PopupCompletion);
    assetCompleter->popup()->setStyleSheet("font: 12px;");
    ui->assetsComboBox->setEditable(true);
    // The box's choices are the assets the wallet knows: a name typed in part, taken by Return
    // through the suggestion list, must not become one.
    ui->assetsComboBox->setInsertPolicy(QComboBox::NoInsert);
    ui->assetsComboBox->setCompleter(assetCompleter);
    ui->assetsComboBox->setStyleSheet(
        "QComboBox{background-color:#FFFFFF;border:1px solid #82C3E6;font-size:12px;}");

    ui->frameCoinControl->setMouseTracking(true);
    ui->frameFee->setMouseTracking(true);
    ui->frameFeeSelection->setMouseTracking(true);
    setMouseTracking(true);

    // Runs before editTextChanged is connected: the first item added to an empty box becomes its
    // text, and that must not count as a switch of asset.
    seedAssetChoices();
    // The mode follows the box's text, the one thing the send reads: a name typed without choosing
    // it from the list switches as a chosen one does.
    connect(ui->assetsComboBox, &QComboBox::editTextChanged, this, &SendCoinsDialog::followAssetText);
    // The box holds the focus for its line edit and hands it the keys without its filters, so
    // typed keys reach the box first; keys sent straight to the line edit are watched there.
    ui->assetsComboBox->installEventFilter(this);
    // The line edit exists only because the box was made editable above.
    ui->assetsComboBox->lineEdit()->installEventFilter(this);
}

bool SendCoinsDialog::eventFilter(QObject* object, QEvent* event)
{
    if ((object == ui->assetsComboBox || object == ui->assetsComboBox->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter takes the name typed into the box: no press of the page's default Send button (which
        // would mark the rows not yet filled in), and no new item of an unknown name.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // An unlisted name leaves the mode as it is, since followAssetText ignores it; the
            // complaint about it comes when Send is pressed.
            followAssetText(ui->assetsComboBox->currentText());
            return true;
        }
    }
    return QDialog::eventFilter(object, event);
}

// Reads the controls before ui is deleted, as they hold the current values. The custom radio is
// saved from atLeastChosen and not from its group, which may show per kilobyte merely because coin
// control is off.
SendCoinsDialog::~SendCoinsDialog()
{
    QSettings settings;
    settings.setValue("fFeeSectionMinimized", feeSectionCollapsed);
    settings.setValue("nFeeRadio", ui->groupFee->checkedId());
    settings.setValue("nCustomFeeRadio", atLeastChosen ? 1 : 0);
    settings.setValue("nSmartFeeSliderPosition", ui->sliderSmartFee->value());
    settings.setValue("nTransactionFee", static_cast<qint64>(ui->customFee->value()));
    settings.setValue("fPayOnlyMinFee", ui->checkBoxMinimumFee->isChecked());
    settings.setValue("fSendFreeTransactions", ui->checkBoxFreeTx->isChecked());
    delete ui;
}

// Switches the page only for a new name that is in the list. While GOLD is being typed, GOL
// matches nothing and the page keeps its former mode; the last letter completes a listed name and
// switches it. Returning early on the current name keeps surrounding spaces or a repeated signal
// from running setAssetMode on the rows again.
void SendCoinsDialog::followAssetText(const QString& text)
{
    const QString name = text.trimmed();
    if (name == currentAsset) return;
    if (ui->assetsComboBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) return;
    updateCurrentAsset(name);
}

void SendCoinsDialog::seedAssetChoices()
{
    ui->assetsComboBox->addItem(coinChoice);
    assetNameList->setStringList({coinChoice});
    // The page starts in coin mode: following the coin's name again must not clear the rows' amounts.
    currentAsset = coinChoice;
}

// Null is accepted and just leaves the estimate without block updates.
void SendCoinsDialog::attachClientModel(ClientModel* modelIn)
{
    clientModel = modelIn;
    // The estimator learns from each block; without this the label keeps its first answer.
    if (clientModel) connect(clientModel, &ClientModel::numBlocksChanged, this, &SendCoinsDialog::updateSmartFeeLabel);
}

// Joins the page to a wallet. Without a model or its options it stops before adding a row, and the
// fee controls stay unconnected. The order within each slot list below counts, as Qt calls slots
// in the order they were connected.
void SendCoinsDialog::attachWalletModel(WalletModel* modelIn)
{
    model = modelIn;
    if (!model || !model->getOptionsModel()) return;
    addEntry(false);
    // addEntry has already given its own row the model; the loop reaches rows that were added
    // before a wallet was attached.
    for (SendCoinsEntry* entry : entryList()) entry->setModel(model);
    // The cast takes the overload without arguments, which passes -1 and so leaves the balance
    // line alone.
    connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this,
            static_cast<void (SendCoinsDialog::*)()>(&SendCoinsDialog::updateDisplayUnit));
    updateDisplayUnit(-1);
    showCoinBalance(model->getBalance());

    OptionsModel* options = model->getOptionsModel();
    connect(options, &OptionsModel::displayUnitChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(options, &OptionsModel::coinControlFeaturesChanged, this, &SendCoinsDialog::coinControlFeatureChanged);
    ui->frameCoinControl->setVisible(options->coinControlFeatures() && !assetMode);
    coinControlUpdateLabels();

    // coinControlUpdateLabels comes last in these lists: its trial build hands the shared
    // selection to the wallet model, and updateGlobalFeeVariables has to have put the new minimum
    // total there first.
    for (auto slot : {&SendCoinsDialog::updateSmartFeeLabel, &SendCoinsDialog::updateGlobalFeeVariables,
                      &SendCoinsDialog::coinControlUpdateLabels})
        connect(ui->sliderSmartFee, &QSlider::valueChanged, this, slot);
    for (auto slot : {&SendCoinsDialog::updateFeeSectionControls, &SendCoinsDialog::updateGlobalFeeVariables,
                      &SendCoinsDialog::coinControlUpdateLabels})
        connect(ui->groupFee, &QButtonGroup::idClicked, this, slot);
    for (auto slot : {&SendCoinsDialog::updateGlobalFeeVariables, &SendCoinsDialog::coinControlUpdateLabels})
        connect(ui->groupCustomFee, &QButtonGroup::idClicked, this, slot);
    for (auto slot : {&SendCoinsDialog::updateGlobalFeeVariables, &SendCoinsDialog::coinControlUpdateLabels})
        connect(ui->customFee, &PelorinAmountField::valueChanged, this, slot);
    // setMinimumFee goes first, since the later slots read the fee and the radio it sets. It runs
    // on unticking too, so the user goes on from the required fee and not from an older entry.
    for (auto slot : {&SendCoinsDialog::setMinimumFee, &SendCoinsDialog::updateFeeSectionControls,
                      &SendCoinsDialog::updateGlobalFeeVariables, &SendCoinsDialog::coinControlUpdateLabels})
        connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, slot);
    for (auto slot : {&SendCoinsDialog::updateGlobalFeeVariables, &SendCoinsDialog::coinControlUpdateLabels})
        connect(ui->checkBoxFreeTx, &QCheckBox::stateChanged, this, slot);
    // One step of the field is the required fee for 1000 bytes, the smallest per-kilobyte fee the
    // page offers by itself.
    ui->customFee->setSingleStep(CWallet::ComputeRequiredFee(1000));
    // The settings were loaded without these handlers connected. This pass brings the controls,
    // labels and wallet globals in line with them, so that a send made before any click already
    // uses the stored fee.
    updateFeeSectionControls();
    updateMinFeeLabel();
    updateSmartFeeLabel();
    updateGlobalFeeVariables();
}

// Does nothing before attachWalletModel has set the model. The unique connection makes repeated
// calls harmless: one balance change still calls setBalance once.
void SendCoinsDialog::connectBalanceUpdates()
{
    if (model) connect(model, &WalletModel::balanceChanged, this, &SendCoinsDialog::setBalance, Qt::UniqueConnection);
}

// Gives the rows in layout order, which is also the order of the recipients in a payment. Items
// that are not recipient rows are skipped. A row being removed is still listed until removeWidget,
// so summaries also test isHidden().
QList<SendCoinsEntry*> SendCoinsDialog::entryList() const
{
    QList<SendCoinsEntry*> list;
    for (int i = 0; i < ui->entries->count(); ++i) {
        if (auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget())) list << entry;
    }
    return list;
}

// Appends a row in the page's current mode and brings it into view. It works without a model too,
// and the layout owns the placement while the dialog, given as parent, keeps the row alive until
// it is removed.
SendCoinsEntry* SendCoinsDialog::addEntry(bool lockedChecked)
{
    auto* entry = new SendCoinsEntry(platformStyle, this, lockedChecked);
    entry->setModel(model);
    ui->entries->addWidget(entry);
    connect(entry, &SendCoinsEntry::removeEntry, this, &SendCoinsDialog::removeEntry);
    connect(entry, &SendCoinsEntry::payAmountChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(entry, &SendCoinsEntry::subtractFeeFromAmountChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(entry, &SendCoinsEntry::outputChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    entry->clear();
    // A row added in asset mode has to count in that asset's decimals from the start;
    // updateCurrentAsset only converts rows that exist when the mode changes.
    entry->setAssetMode(knownAssetUnit(), assetMode, assetDecimals);
    entry->setFocus();
    updateTabsAndLabels();
    // The layout would show the row only from the event loop, and the summary skips hidden rows:
    // the new output counts from now on.
    entry->show();
    keepOneRecipientInView();
    // Only a shown row has its place in the rows' size: the row holding the focus comes into view.
    ui->scrollAreaWidgetContents->resize(ui->scrollAreaWidgetContents->sizeHint());
    // Two scrolls, inner before outer: first the rows' own area moves to the new row, then the
    // page moves to that area. Either alone could leave the row out of sight.
    ui->scrollArea->ensureWidgetVisible(entry, 0, 0);
    pageArea->ensureWidgetVisible(ui->scrollArea, 0, 0);
    coinControlUpdateLabels();
    return entry;
}

// Moves every item of the form's main layout except the last into a new body and puts that body in
// a scroll area above it. With five items, four move and the fifth, the buttons, stays. It relies
// on the buttons being the last item of the form.
void SendCoinsDialog::putBodyInScrollArea()
{
    // All but the row of buttons under it, which stays in view.
    auto* body = new QWidget;
    body->setObjectName("pageBody");
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(ui->verticalLayout->spacing());
    // takeAt hands over the item, and each kind needs its own treatment. A widget's item is only a
    // wrapper and is deleted, as addWidget makes a new one. A layout is its own item, so it is
    // kept, but it must lose its old parent before addLayout takes it. A spacer moves as it is.
    while (ui->verticalLayout->count() > 1) {
        QLayoutItem* item = ui->verticalLayout->takeAt(0);
        // Only the rows' area gets stretch, so spare height goes to the recipients and not to the
        // fee or coin control parts.
        const bool rows = item->widget() == ui->scrollArea;
        if (item->widget()) {
            bodyLayout->addWidget(item->widget(), rows ? 1 : 0);
            delete item;
        } else if (QLayout* layout = item->layout()) {
            layout->setParent(nullptr);
            bodyLayout->addLayout(layout);
        } else {
            bodyLayout->addItem(item);
        }
    }
    auto* area = new PageBodyArea;
    area->setObjectName("pageScrollArea");
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The bar can be off because PageBodyArea asks for the body's full least width; without that,
    // a narrow window would cut the body's right side with no way to reach it.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(body);
    ui->verticalLayout->insertWidget(0, area, 1);
    pageArea = area;
    // The page's scroll may leave the rows less room than they had when a row was added.
    new FocusInView(ui->scrollArea);
}

// The least height follows the tallest row's size hint plus the frame above and below. Rows of 120
// and 150 with a frame of 1 give 152. It is worked out again when a row is added and when the mode
// changes, since both can change the height of a row.
void SendCoinsDialog::keepOneRecipientInView()
{
    // However small the window, and with the fee section open, one whole row shows; the rest scroll.
    int tallest = 0;
    for (SendCoinsEntry* entry : entryList()) tallest = std::max(tallest, entry->sizeHint().height());
    ui->scrollArea->setMinimumHeight(tallest + 2 * ui->scrollArea->frameWidth());
}

// Called from the row's own signal, so the row is freed by deleteLater and not at once: its code
// is still running. Hiding it first takes it out of the summary while it is still in the layout.
void SendCoinsDialog::removeEntry(SendCoinsEntry* entry)
{
    entry->hide();
    // The replacement comes before the old row leaves, so the page is not left without a row. At
    // this point entryList holds both, and the summary addEntry runs counts only the new one.
    if (ui->entries->count() == 1) addEntry(false);
    ui->entries->removeWidget(entry);
    entry->deleteLater();
    updateTabsAndLabels();
    coinControlUpdateLabels();
}

// Takes rows from the front until one is left and empties that one: of three rows, two go and the
// third is cleared. Before a wallet is attached there may be no row at all, and value(0) then
// gives null. The asset choice stays as it is.
void SendCoinsDialog::clear()
{
    while (ui->entries->count() > 1) {
        QLayoutItem* item = ui->entries->takeAt(0);
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    if (SendCoinsEntry* last = entryList().value(0)) last->clear();
    chainTabOrder(nullptr);
    coinControlUpdateLabels();
}

// Escape makes a QDialog call reject, which here empties the rows in place of closing the page.
// accept does the same and is called after a successful send.
void SendCoinsDialog::reject() { clear(); }
void SendCoinsDialog::accept() { clear(); }

void SendCoinsDialog::updateTabsAndLabels() { chainTabOrder(nullptr); }

// Each row continues the chain from the widget it is given and returns its last one; Send, Clear
// and Add follow. The return value lets a caller go on from the last button. With no rows and a
// null prev, the link to Send is left out.
QWidget* SendCoinsDialog::chainTabOrder(QWidget* prev)
{
    for (SendCoinsEntry* entry : entryList()) prev = entry->chainTabOrder(prev);
    if (prev) QWidget::setTabOrder(prev, ui->sendButton);
    QWidget::setTabOrder(ui->sendButton, ui->clearButton);
    QWidget::setTabOrder(ui->clearButton, ui->addButton);
    return ui->addButton;
}

// Reuses the page's single row when it has no recipient yet; otherwise a new row is added, so an
// address or request coming in does not overwrite what the user has typed.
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

// Switches the page to the recipient's asset first and fills the row after, because the asset's
// decimals are needed to read the amount.
void SendCoinsDialog::insertRecipient(const SendCoinsRecipient& recipient)
{
    // The boxes shown during a send run their own event loops, through which a request could
    // arrive. The flag keeps the rows as they are until that send is over.
    if (!newRecipientsAllowed) return;
    SendCoinsEntry* entry = targetEntry();
    // A request for coins names them by the coin's own asset name, whatever the chain's unit.
    const QString name = recipient.assetName.isEmpty() || (!recipient.isAsset && recipient.assetName == coinAssetName)
                             ? coinChoice
                             : recipient.assetName;
    // Clears the index for an unlisted name, so the box does not go on pointing at another asset
    // under the new text.
    if (ui->assetsComboBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        ui->assetsComboBox->setCurrentIndex(-1);
    ui->assetsComboBox->setCurrentText(name);
    // Setting the text may already have switched the page, but only for a listed name. The direct
    // call covers the others and tells whether the asset was found, which decides if assetDecimals
    // can be used below.
    const bool knownAsset = updateCurrentAsset(name);
    SendCoinsRecipient held = recipient;
    if (recipient.isAsset && knownAsset && !recipient.assetAmount.isEmpty()) {
        // The request's text counts in the asset's own decimals, however many it writes.
        CAmount amount = 0;
        bool outOfRange = false;
        // The text is scaled to the asset's smallest unit: 1.5 with four decimals becomes 15000,
        // while 1.23456 is refused as too fine. On refusal nothing of the request is loaded into
        // the row.
        if (!ParseFixedPoint(recipient.assetAmount.trimmed().toStdString(), assetDecimals, &amount, &outOfRange)) {
            Q_EMIT message(tr("Send Coins"),
                           outOfRange ? tr("Amount out of range.")
                                      : tr("The payment request's amount %1 has more decimals than the asset %2 has (%3).")
                                            .arg(recipient.assetAmount, name)
                                            .arg(assetDecimals),
                           WalletModel::sendStatusStyle(WalletModel::InvalidAssetAmount));
            return;
        }
        held.amount = amount;
        held.assetDecimals = assetDecimals;
    }
    // Comes after the switch of mode, so setAssetMode does not act on the values just filled in.
    entry->loadRecipient(held);
    chainTabOrder(nullptr);
    coinControlUpdateLabels();
    // The request decides in both directions: one without the flag also unticks the box. A change
    // reaches the shared selection through updateZaplock.
    ui->checkUseZaplock->setChecked(recipient.fUseZaplock);
}

// Only adds. A name already known keeps its first entry, and assets not in the main chain are left
// out, so the box's choices do not shrink while the page is open.
void SendCoinsDialog::updateAssetDisplayInfo_slot(QList<AssetsDisplayInfo> listAssetDisplay)
{
    for (const AssetsDisplayInfo& info : listAssetDisplay) {
        if (info.bInMainChain && !knownAssets.contains(info.strAssetName)) knownAssets.insert(info.strAssetName, info);
    }
    const int before = ui->assetsComboBox->count();
    const QStringList choices = GUIUtil::addMissingItems(ui->assetsComboBox, knownAssets.keys());
    // With no new name the completer's list is left untouched, so routine updates do not reset the
    // suggestions while the user is typing.
    if (ui->assetsComboBox->count() == before) return;
    assetNameList->setStringList(choices);
    // A name typed before the list held it names a choice only now.
    followAssetText(ui->assetsComboBox->currentText());
}

// Gives an empty string for the coin, or for a name not among the known assets, as value() falls
// back to a default entry.
QString SendCoinsDialog::knownAssetUnit() const
{
    return knownAssets.value(ui->assetsComboBox->currentText()).strAssetUnit;
}

void SendCoinsDialog::showCoinBalance(CAmount balance)
{
    if (!model || !model->getOptionsModel()) return;
    ui->labelBalance->setText(PelorinUnits::formatWithUnit(model->getOptionsModel()->displayUnit(), balance));
}

// Besides the label it sets assetDecimals and assetUnit, which the rows, payment requests and the
// confirmation read later. False means the name has no asset id. Without a model the decimals are
// still set and the result is true; only the balance line is skipped.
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
    // Both texts go into one arg call, which fills the places in a single pass, so a percent sign
    // in the unit is not taken for another place.
    ui->labelBalance->setText(QString("%1 %2").arg(PelorinUnits::format(assetDecimals, balance, false,
                                                                        PelorinUnits::separatorAlways, true),
                                                   assetUnit));
    return true;
}

// Performs the switch whether or not the name is new; followAssetText holds back repeated ones.
// The result is true for the coin, and for an asset when its id was found. An unknown name still
// puts the page in asset mode.
bool SendCoinsDialog::updateCurrentAsset(const QString& text)
{
    currentAsset = text;
    bool known = true;
    if (text == coinChoice) {
        ui->frameFee->show();
        assetMode = false;
        if (model) showCoinBalance(ui->checkUseQuelmix->isChecked() ? model->getMixedBalance(true) : model->getBalance());
    } else {
        ui->frameFee->hide();
        assetMode = true;
        known = showAssetBalance(text);
    }
    // Must follow showAssetBalance, which sets the unit and decimals handed to the rows here.
    for (SendCoinsEntry* entry : entryList()) entry->setAssetMode(assetUnit, assetMode, assetDecimals);
    keepOneRecipientInView();
    const bool coinControl = model && model->getOptionsModel() && model->getOptionsModel()->coinControlFeatures();
    ui->frameCoinControl->setVisible(coinControl && !assetMode);
    // The boxes are hidden but keep their ticks, so they come back as they were with the coin.
    // setPaymentKind therefore also tests the mode before it looks at them.
    ui->checkUseQuelmix->setVisible(!assetMode && !LiteMode());
    ui->checkUseZaplock->setVisible(!assetMode && !LiteMode());
    return known;
}

// Takes two of the figures: the plain balance, or the anonymized one while mixing is ticked. In
// asset mode neither applies, and the asset's balance is read again from the model.
void SendCoinsDialog::setBalance(const CAmount& balance, const CAmount&, const CAmount&, const CAmount&,
                                 const CAmount& anonymizedBalance, const CAmount&, const CAmount&, const CAmount&,
                                 const CAmount&)
{
    if (!model || !model->getOptionsModel() || IsShutdownRequested()) return;
    QSettings().setValue("bUseMurmSend", ui->checkUseQuelmix->isChecked());
    if (!assetMode) {
        showCoinBalance(ui->checkUseQuelmix->isChecked() ? anonymizedBalance : balance);
    } else {
        showAssetBalance(ui->assetsComboBox->currentText().trimmed());
    }
}

void SendCoinsDialog::updateDisplayUnit() { updateDisplayUnit(-1); }

// The state comes from the mixing box; -1 stands for any other caller and cannot clash with a real
// check state, as those start at 0. With -1 the balance line is left alone.
void SendCoinsDialog::updateDisplayUnit(int state)
{
    if (!model || !model->getOptionsModel()) return;
    // Must come before coinControlUpdateLabels, which copies this flag back into the box: the
    // other way round, the old flag would undo the user's click.
    CoinControlDialog::selection->fUseMixing = ui->checkUseQuelmix->isChecked();
    coinControlUpdateLabels();
    ui->customFee->setUnit(model->getOptionsModel()->displayUnit());
    updateMinFeeLabel();
    updateSmartFeeLabel();
    const bool option = ui->checkUseQuelmix->isChecked() || ui->checkUseZaplock->isChecked();
    ui->checkBoxFreeTx->setVisible(!option);
    ui->labelFreeTx->setVisible(!option);
    // Mixing and Zaplock both rule out a free transaction. The global is cleared directly as well,
    // because unticking a box that is already clear sends no signal.
    if (option) {
        ui->checkBoxFreeTx->setChecked(false);
        fSendFreeTransactions = false;
    }
    if (state == -1) return;
    showCoinBalance(ui->checkUseQuelmix->isChecked() ? model->getMixedBalance(true) : model->getBalance());
}

// Stores the choice and passes it to the shared selection before the summary is rebuilt, so the
// trial build sees the new value. Hiding the free option follows the same rule as in
// updateDisplayUnit.
void SendCoinsDialog::updateZaplock()
{
    QSettings().setValue("bUseZaplox", ui->checkUseZaplock->isChecked());
    CoinControlDialog::selection->fUseInstantLock = ui->checkUseZaplock->isChecked();
    coinControlUpdateLabels();
    const bool option = ui->checkUseQuelmix->isChecked() || ui->checkUseZaplock->isChecked();
    if (option) {
        ui->checkBoxFreeTx->setChecked(false);
        fSendFreeTransactions = false;
    }
    ui->checkBoxFreeTx->setVisible(!option);
    ui->labelFreeTx->setVisible(!option);
}

// Keeps the state in a member for the destructor, since a widget's isVisible() is also false when
// one of its parents is hidden.
void SendCoinsDialog::setFeeSectionCollapsed(bool collapse)
{
    ui->labelFeeMinimized->setVisible(collapse);
    ui->buttonChooseFee->setVisible(collapse);
    ui->buttonMinimizeFee->setVisible(!collapse);
    ui->frameFeeSelection->setVisible(!collapse);
    ui->horizontalLayoutSmartFee->setContentsMargins(0, collapse ? 0 : 6, 0, 0);
    feeSectionCollapsed = collapse;
}

// Named in the form Qt uses to connect slots by object name, as are on_buttonMinimizeFee_clicked
// and on_sendButton_clicked. Renaming the button or the method would break the link without a
// compile error.
void SendCoinsDialog::on_buttonChooseFee_clicked() { setFeeSectionCollapsed(false); }

void SendCoinsDialog::on_buttonMinimizeFee_clicked()
{
    refreshCollapsedFeeLabel();
    setFeeSectionCollapsed(true);
}

// With the recommended fee it copies the estimate's label, so updateSmartFeeLabel has to fill that
// first and calls this at its end. A custom fee gets /KB only when it is a rate; a total stands
// without it.
void SendCoinsDialog::refreshCollapsedFeeLabel()
{
    if (!model || !model->getOptionsModel()) return;
    if (ui->radioSmartFee->isChecked()) {
        ui->labelFeeMinimized->setText(ui->labelSmartFee->text());
    } else {
        ui->labelFeeMinimized->setText(
            PelorinUnits::formatWithUnit(model->getOptionsModel()->displayUnit(), ui->customFee->value()) +
            (paysTotalAtLeast() ? "" : "/KB"));
    }
}

bool SendCoinsDialog::paysTotalAtLeast() const
{
    // Only a send with coin control passes the total to the wallet; any other pays per kilobyte.
    return ui->radioCustomAtLeast->isChecked() && model && model->getOptionsModel() &&
           model->getOptionsModel()->coinControlFeatures();
}

// atLeastChosen is cleared by hand because setChecked does not fire idClicked. Left set, it would
// make coinControlUpdateLabels put the radio back on the total while coin control is on.
void SendCoinsDialog::setMinimumFee()
{
    atLeastChosen = false;
    ui->radioCustomPerKilobyte->setChecked(true);
    ui->customFee->setValue(CWallet::ComputeRequiredFee(1000));
}

// Each level needs the one above it: the minimum-fee box needs the custom fee, the fee field also
// needs that box unticked, and the choice of a total needs selected coins on top. Only enabling
// changes here; no value does.
void SendCoinsDialog::updateFeeSectionControls()
{
    const bool smart = ui->radioSmartFee->isChecked();
    for (QWidget* widget : std::initializer_list<QWidget*>{ui->sliderSmartFee, ui->labelSmartFee, ui->labelSmartFee2,
                                                           ui->labelSmartFee3, ui->labelFeeEstimation,
                                                           ui->labelSmartFeeNormal, ui->labelSmartFeeFast})
        widget->setEnabled(smart);
    const bool custom = ui->radioCustomFee->isChecked();
    ui->checkBoxMinimumFee->setEnabled(custom);
    ui->labelMinFeeWarning->setEnabled(custom);
    const bool ownFee = custom && !ui->checkBoxMinimumFee->isChecked();
    ui->radioCustomPerKilobyte->setEnabled(ownFee);
    ui->customFee->setEnabled(ownFee);
    ui->radioCustomAtLeast->setEnabled(ownFee && CoinControlDialog::selection->HasSelected());
}

void SendCoinsDialog::updateMinFeeLabel()
{
    if (!model || !model->getOptionsModel()) return;
    ui->checkBoxMinimumFee->setText(
        tr("Pay only the required fee of %1")
            .arg(PelorinUnits::formatWithUnit(model->getOptionsModel()->displayUnit(), CWallet::ComputeRequiredFee(1000)) +
                 "/KB"));
}

// The slider counts toward speed: position 0 aims at 25 blocks and position 20 at 5. foundAt
// receives the number of blocks the estimate is for, which is what the text below names.
void SendCoinsDialog::updateSmartFeeLabel()
{
    if (!model || !model->getOptionsModel()) return;
    const int unit = model->getOptionsModel()->displayUnit();
    const int target = 25 - ui->sliderSmartFee->value();
    int foundAt = 0;
    const CFeePerKb estimate = g_txMemPool.SmartFeeEstimate(target, &foundAt);
    const CAmount required = CWallet::ComputeRequiredFee(1000);
    // Nothing above zero means the estimator has no answer. The fallback rate is shown then, with
    // labelSmartFee2 beside it and no block count. In both branches the required fee is the floor:
    // a rate of 800 against a required 1000 shows 1000.
    if (estimate.GetFeePerKb() <= 0) {
        const CAmount fallback = std::max(g_walletFallbackFeeRate.load().FeeForSize(1000), required);
        ui->labelSmartFee->setText(PelorinUnits::formatWithUnit(unit, fallback) + "/KB");
        ui->labelSmartFee2->show();
        ui->labelFeeEstimation->setText("");
    } else {
        ui->labelSmartFee->setText(PelorinUnits::formatWithUnit(unit, std::max(estimate.FeeForSize(1000), required)) +
                                   "/KB");
        ui->labelSmartFee2->hide();
        ui->labelFeeEstimation->setText(tr("Estimated to begin confirmation within %n block(s).", "", foundAt));
    }
    refreshCollapsedFeeLabel();
}

// Publishes the page's fee choice to the wallet. A rate of zero stands for the recommended fee,
// found from the confirmation target. The minimum total is written in both branches, so a total
// set earlier does not linger after a change of choice.
void SendCoinsDialog::updateGlobalFeeVariables()
{
    if (ui->radioSmartFee->isChecked()) {
        nTxConfirmTarget = static_cast<unsigned int>(25 - ui->sliderSmartFee->value());
        g_payTxFeeRate = CFeePerKb(0);
        CoinControlDialog::selection->nMinimumTotalFee = 0;
    } else {
        nTxConfirmTarget = 25;
        const CAmount fee = ui->customFee->value();
        g_payTxFeeRate = CFeePerKb(fee);
        // With 5000 typed as a total, both the rate and the minimum total become 5000; read per
        // kilobyte, the minimum total is 0 and only the rate counts.
        CoinControlDialog::selection->nMinimumTotalFee = paysTotalAtLeast() ? fee : 0;
    }
    fSendFreeTransactions = ui->checkBoxFreeTx->isChecked();
}

// Switching the feature off drops the selected coins and the change address, so they do not
// reappear when it is switched on again. In asset mode the frame stays hidden, and
// updateCurrentAsset shows it on the return to the coin.
void SendCoinsDialog::coinControlFeatureChanged(bool on)
{
    if (!assetMode) ui->frameCoinControl->setVisible(on);
    if (!on && model) {
        CoinControlDialog::selection->SetNull();
        // The reset state mixes by default; in lite mode the hidden mixing box must stay clear.
        if (LiteMode()) {
            CoinControlDialog::selection->fUseMixing = false;
            CoinControlDialog::selection->fUseInstantLock = false;
        }
    }
    coinControlUpdateLabels();
}

void SendCoinsDialog::coinControlButtonClicked()
{
    CoinControlDialog dialog(platformStyle);
    dialog.setWalletModel(model);
    // The dialog can build the payment from the page's rows while coins are being picked.
    // Capturing this is fine because the dialog is local and gone before the method returns.
    dialog.setPaymentBuilder([this] { return buildPaymentDryRun(); });
    dialog.exec();
    coinControlUpdateLabels();
}

// Unticking drops the custom change address at once but leaves its text in the field; ticking
// again checks that text anew, without the user having to edit it.
void SendCoinsDialog::coinControlChangeChecked(int state)
{
    if (state == Qt::Unchecked) {
        CoinControlDialog::selection->destChange = CNoDestination();
        ui->labelCoinControlChangeLabel->clear();
    } else {
        coinControlChangeEdited(ui->lineEditCoinControlChange->text());
    }
    ui->lineEditCoinControlChange->setEnabled(state == Qt::Checked);
}

void SendCoinsDialog::coinControlChangeEdited(const QString& text)
{
    if (!model || !model->getAddressTableModel()) return;
    // Cleared before the checks, so a half-typed or refused address leaves no older one in force.
    // Only the last branch, a valid address whose private key this wallet holds, sets it again.
    CoinControlDialog::selection->destChange = CNoDestination();
    ui->labelCoinControlChangeLabel->setStyleSheet("QLabel{color:red;}");
    const CBase58Address address(text.toStdString());
    CKeyID keyId;
    if (text.isEmpty()) {
        ui->labelCoinControlChangeLabel->setText("");
    } else if (!address.IsValid()) {
        ui->labelCoinControlChangeLabel->setText(tr("Warning: Invalid Vesk address"));
    } else if (!address.GetKeyId(keyId) || !model->havePrivKey(keyId)) {
        ui->labelCoinControlChangeLabel->setText(tr("Warning: Unknown change address"));
    } else {
        ui->labelCoinControlChangeLabel->setStyleSheet("QLabel{color:black;}");
        const QString label = model->getAddressTableModel()->labelOfAddress(text);
        ui->labelCoinControlChangeLabel->setText(label.isEmpty() ? tr("(no label)") : label);
        CoinControlDialog::selection->destChange = address.GetDestination();
    }
}

// Brings the page in line with the shared selection and rebuilds the coin control summary. Rows,
// fee controls and the coin control dialog all end here. With coin control off, only the fee radio
// is adjusted and the rest is skipped.
void SendCoinsDialog::coinControlUpdateLabels()
{
    if (!model || !model->getOptionsModel()) return;
    const bool coinControl = model->getOptionsModel()->coinControlFeatures();
    // Without coin control the wallet pays the custom fee per kilobyte: the choice and the folded
    // fee line say so, and the user's own choice comes back with coin control.
    QRadioButton* shown = nullptr;
    if (!coinControl && ui->radioCustomAtLeast->isChecked()) shown = ui->radioCustomPerKilobyte;
    if (coinControl && atLeastChosen && !ui->radioCustomAtLeast->isChecked()) shown = ui->radioCustomAtLeast;
    if (shown) {
        shown->setChecked(true);
        // setChecked on the radio does not fire idClicked, so the fee variables and the folded
        // line are updated by hand.
        updateGlobalFeeVariables();
        refreshCollapsedFeeLabel();
    }
    ui->radioCustomAtLeast->setVisible(coinControl);
    if (!coinControl) return;
    // The same rule as in updateFeeSectionControls, applied again because the selected coins may
    // have changed since.
    ui->radioCustomAtLeast->setEnabled(ui->radioCustomFee->isChecked() && !ui->checkBoxMinimumFee->isChecked() &&
                                       CoinControlDialog::selection->HasSelected());

    // These statics are shared with the coin control dialog and rebuilt from nothing each time, so
    // amounts of removed rows do not stay. One row that pays the fee from its amount is enough to
    // set the flag.
    CoinControlDialog::recipientAmounts.clear();
    CoinControlDialog::feeFromAmount = false;
    for (SendCoinsEntry* entry : entryList()) {
        if (entry->isHidden()) continue;
        const SendCoinsRecipient rcp = entry->readRecipient(assetMode);
        CoinControlDialog::recipientAmounts.append(rcp.amount);
        if (rcp.fSubtractFeeFromAmount) CoinControlDialog::feeFromAmount = true;
    }
    // The selection leads here and the box follows. A change makes the box call updateDisplayUnit,
    // which calls this method once more; by then box and flag agree, so it ends there.
    ui->checkUseQuelmix->setChecked(CoinControlDialog::selection->fUseMixing);

    if (CoinControlDialog::selection->HasSelected()) {
        // The result may be null, for instance while a row has no usable address or amount; the
        // summary is still updated then.
        const std::unique_ptr<PreparedTransaction> built = buildPaymentDryRun();
        CoinControlDialog::updateSummaryLabels(model, this, built.get());
        ui->labelCoinControlAutomaticallySelected->hide();
        ui->widgetCoinControl->show();
    } else {
        ui->labelCoinControlAutomaticallySelected->show();
        ui->widgetCoinControl->hide();
        ui->labelCoinControlInsuffFunds->hide();
    }
}

// The choice for the whole payment travels on the first recipient only, so the list must not be
// empty; both callers check that first.
void SendCoinsDialog::setPaymentKind(QList<SendCoinsRecipient>& recipients) const
{
    recipients[0].inputType = !assetMode && ui->checkUseQuelmix->isChecked() ? ONLY_DENOMINATED : ALL_COINS;
    recipients[0].fUseZaplock = !assetMode && ui->checkUseZaplock->isChecked();
}

// Builds the payment from the rows as they stand, without validating or marking them, so it can
// run while the user types. Null comes back without a model, in asset mode, with no coins
// selected, with no visible row, or when the wallet model cannot prepare it. The caller owns the
// result.
std::unique_ptr<PreparedTransaction> SendCoinsDialog::buildPaymentDryRun()
{
    if (!model || assetMode || !CoinControlDialog::selection->HasSelected()) return nullptr;
    QList<SendCoinsRecipient> recipients;
    for (SendCoinsEntry* entry : entryList()) {
        if (!entry->isHidden()) recipients.append(entry->readRecipient(false));
    }
    if (recipients.isEmpty()) return nullptr;
    setPaymentKind(recipients);
    auto transaction = std::make_unique<PreparedTransaction>(recipients);
    if (model->prepareTransaction(*transaction, CoinControlDialog::selection, false, QString(), true) != WalletModel::OK)
        return nullptr;
    return transaction;
}

// Looks the label up by its object name and copies nothing if there is none, so the names passed
// below have to match the form. The kind tells labelCopyText how to turn the shown text into the
// copied one.
void SendCoinsDialog::copyCoinControlLabel(const char* name, int kind)
{
    if (auto* label = findChild<QLabel*>(name))
        GUIUtil::putOnClipboard(
            CoinControlDialog::labelCopyText(label->text(), static_cast<CoinControlDialog::LabelKind>(kind)));
}

void SendCoinsDialog::coinControlClipboardQuantity() { copyCoinControlLabel("labelCoinControlQuantity", CoinControlDialog::CopyPlain); }
void SendCoinsDialog::coinControlClipboardAmount() { copyCoinControlLabel("labelCoinControlAmount", CoinControlDialog::CopyAmount); }
void SendCoinsDialog::coinControlClipboardFee() { copyCoinControlLabel("labelCoinControlFee", CoinControlDialog::CopyFee); }
void SendCoinsDialog::coinControlClipboardAfterFee() { copyCoinControlLabel("labelCoinControlAfterFee", CoinControlDialog::CopyFee); }
void SendCoinsDialog::coinControlClipboardBytes() { copyCoinControlLabel("labelCoinControlBytes", CoinControlDialog::CopyBytes); }
void SendCoinsDialog::coinControlClipboardLowOutput() { copyCoinControlLabel("labelCoinControlLowOutput", CoinControlDialog::CopyPlain); }
void SendCoinsDialog::coinControlClipboardChange() { copyCoinControlLabel("labelCoinControlChange", CoinControlDialog::CopyFee); }

// Checks in stages before anything is built: the asset name, then the rows, then the custom fee.
// Only then is the wallet unlocked if need be and the payment passed to confirmAndSend.
void SendCoinsDialog::on_sendButton_clicked()
{
    if (!model || !model->getOptionsModel()) return;
    const QString assetName = ui->assetsComboBox->currentText().trimmed();
    if (assetName.isEmpty()) {
        QMessageBox::warning(this, tr("Vesk Core"), tr("Please select asset"), tr("Ok"));
        return;
    }
    // The same match as in followAssetText, so a name that passes here is certain to be accepted
    // by the call below.
    if (ui->assetsComboBox->findText(assetName, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        QMessageBox::warning(this, tr("Vesk Core"), tr("Invalid asset name"), tr("Ok"));
        return;
    }
    // The send goes in the mode of the name it pays, whatever the page showed before.
    followAssetText(assetName);

    QList<SendCoinsRecipient> recipients;
    bool valid = true;
    for (SendCoinsEntry* entry : entryList()) {
        if (!entry->validate()) {
            // Goes on to the other rows, so one press of Send marks all that need correcting. The
            // conflict with a locked amount below stops the loop instead, as its box would
            // otherwise come up once per row.
            valid = false;
            continue;
        }
        const SendCoinsRecipient rcp = entry->readRecipient(assetMode);
        if (!assetMode && rcp.lockedMonth > 0 &&
            (ui->checkUseQuelmix->isChecked() || ui->checkUseZaplock->isChecked())) {
            QMessageBox::critical(this, tr("Vesk Core"),
                                  tr("Can not use Quelmix or Zaplock if you create locked transaction"), tr("Yes"));
            valid = false;
            break;
        }
        recipients.append(rcp);
    }
    // A custom fee the wallet cannot use would silently fall back to the estimate. The field is out
    // of sight while the fee section is folded and in asset mode: the refusal names where it is.
    if (ui->radioCustomFee->isChecked() && ui->customFee->value() <= 0) {
        ui->customFee->setValid(false);
        if (!assetMode) setFeeSectionCollapsed(false);
        Q_EMIT message(tr("Send Coins"),
                       assetMode ? tr("The custom transaction fee must be larger than 0. Set it in the Transaction "
                                      "Fee section, shown with %1 chosen, or choose the recommended fee there.")
                                       .arg(coinChoice)
                                 : tr("The custom transaction fee must be larger than 0. Set it in the Transaction "
                                      "Fee section, or choose the recommended fee there."),
                       WalletModel::sendStatusStyle(WalletModel::InvalidAmount));
        return;
    }
    // Also guards recipients[0] below, which needs at least one entry.
    if (!valid || recipients.isEmpty()) return;

    QString feeNote;
    QString fundsNote;
    if (!assetMode && ui->checkUseQuelmix->isChecked()) {
        feeNote = tr("(quelmix requires this amount to be rounded up to the nearest %1).")
                      .arg(PelorinUnits::formatWithUnit(model->getOptionsModel()->displayUnit(),
                                                        CQuelmix::GetStandardDenominations().back()));
        fundsNote = tr("using") + " <b>" + tr("anonymous funds") + "</b>";
    } else {
        fundsNote = tr("using") + " <b>" + tr("any available funds (not anonymous)") + "</b>";
    }
    setPaymentKind(recipients);
    if (recipients[0].fUseZaplock) fundsNote += " " + tr("and Zaplock");

    // Set before the unlock prompt, since that already lets events through while the recipients
    // are fixed.
    newRecipientsAllowed = false;
    const WalletModel::EncryptionStatus status = model->getEncryptionStatus();
    // A wallet unlocked only for mixing cannot pay either and goes through the same unlock. The
    // guard is local to this block, so confirmAndSend is called inside it and the unlock lasts
    // until the send is done.
    if (status == WalletModel::Locked || status == WalletModel::UnlockedForMixingOnly) {
        WalletModel::UnlockGuard guard(model->acquireUnlock());
        if (!guard.isValid()) {
            // confirmAndSend reopens the page to new recipients on its way out; this path does not
            // reach it and has to do so itself.
            newRecipientsAllowed = true;
            return;
        }
        confirmAndSend(recipients, feeNote, fundsNote);
        return;
    }
    confirmAndSend(recipients, feeNote, fundsNote);
}

void SendCoinsDialog::confirmAndSend(QList<SendCoinsRecipient>& recipients, const QString& feeNote,
                                     const QString& fundsNote)
{
    // The destructor lifts the block on new recipients on every way out of the method, whether the
    // user cancels, the wallet refuses or the payment goes through.
    struct Reopen {
        bool& allowed;
        ~Reopen() { allowed = true; }
    } reopen{newRecipientsAllowed};

    if (assetMode && g_masternodeSync.GetAssetID() <= 1) {
        QMessageBox::critical(this, tr("Vesk Core"), GUIUtil::syncRefusalText(), tr("Ok"));
        return;
    }
    const int unit = model->getOptionsModel()->displayUnit();
    const QString assetName = ui->assetsComboBox->currentText().trimmed();
    PreparedTransaction transaction(recipients);
    const bool useCoinControl = model->getOptionsModel()->coinControlFeatures() && !assetMode;
    // Null when coin control is off or an asset is sent, so coins picked earlier do not steer such
    // a payment. The mixing and Zaplock choices still arrive, through the first recipient.
    const CCoinControl* coinControl = useCoinControl ? CoinControlDialog::selection : nullptr;
    // A failure the wallet model already explained in a box of its own needs no second, bare one.
    bool explained = false;
    // The lambda refers to a local variable, so the connection is cut right after the one call it
    // watches and does not outlive it.
    const QMetaObject::Connection explaining =
        connect(model, &WalletModel::message, this, [&explained] { explained = true; });
    const WalletModel::SendCoinsStatus prepared = model->prepareTransaction(transaction, coinControl, assetMode, assetName);
    disconnect(explaining);
    const bool creationFailed =
        prepared == WalletModel::TransactionCreationFailed || prepared == WalletModel::AssetCreationFailed;
    // An OK status passes through as well and shows nothing, as reportSendStatus has no case for
    // it.
    if (!(explained && creationFailed)) reportSendStatus(prepared, PelorinUnits::formatWithUnit(unit, transaction.fee()));
    if (prepared != WalletModel::OK) return;

    const QString shownUnit = knownAssetUnit();
    QStringList lines;
    for (const SendCoinsRecipient& rcp : transaction.recipients()) {
        // The box shows rich text, so labels, addresses, merchant names and asset units are
        // escaped: markup in a label must appear as text and not change what the user is asked to
        // confirm.
        const QString amount =
            "<b>" +
            (assetMode ? QString("<span style='white-space: nowrap;'>%1 %2</span>")
                             .arg(GUIUtil::escapeHtml(rcp.assetAmount), GUIUtil::escapeHtml(shownUnit))
                       : PelorinUnits::formatHtmlWithUnit(unit, rcp.amount)) +
            "</b> " + fundsNote;
        const QString address =
            "<span style='font-family: monospace;'>" + GUIUtil::escapeHtml(rcp.address) + "</span>";
        QString line;
        if (rcp.paymentRequest.IsInitialized()) {
            line = tr("%1 to %2").arg(amount, rcp.authenticatedMerchant.isEmpty()
                                                  ? address
                                                  : GUIUtil::escapeHtml(rcp.authenticatedMerchant));
        } else if (!rcp.label.isEmpty()) {
            // The address stands beside the label, so the user confirms where the money goes and
            // not just the name given to it.
            line = tr("%1 to %2").arg(amount, GUIUtil::escapeHtml(rcp.label)) + QString(" (%1)").arg(address);
        } else {
            line = tr("%1 to %2").arg(amount, address);
        }
        if (rcp.lockedMonth > 0) line += " " + tr("locked for %n month(s)", "", rcp.lockedMonth);
        lines << line;
    }

    // The place for the recipient lines stays open until the list has been cut to its shown
    // length, and is filled when the box is made.
    QString question = tr("Are you sure you want to send?") + "<br /><br />%1";
    const CAmount fee = transaction.fee();
    if (fee > 0) {
        question += "<hr /><span style='color:#aa0000;'>" + PelorinUnits::formatHtmlWithUnit(unit, fee) + "</span> " +
                    tr("are added as transaction fee") + " " + feeNote + " (" +
                    QString::number(transaction.transactionSize() / 1000.0, 'g', 6) + " kB)";
    }
    question += "<hr />";
    if (!assetMode) {
        // The fee is paid in coins, so it joins the total only here; an asset's total stands
        // alone, with the fee on its own line above.
        const CAmount total = transaction.totalAmount(false, 0) + fee;
        QStringList alternatives;
        for (PelorinUnits::Unit other : PelorinUnits::availableUnits()) {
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
    // Counted before the cut: with twelve recipients the box lists ten and, for coins, says 10 of
    // 12.
    const int built = lines.size();
    while (lines.size() > MAX_SHOWN_RECIPIENTS) lines.removeLast();
    question += "<hr />";
    if (!assetMode) question += tr("<b>(%1 of %2 entries displayed)</b>").arg(lines.size()).arg(built);

    QMessageBox box(QMessageBox::Question, assetMode ? tr("Confirm send assets") : tr("Confirm send coins"),
                    question.arg(lines.join("<br />")));
    box.setObjectName("confirmSendBox");
    QPushButton* yes = box.addButton(tr("Yes"), QMessageBox::YesRole);
    // A Return meant to close the box must not pay.
    box.setDefaultButton(box.addButton(tr("Cancel"), QMessageBox::NoRole));
    box.exec();
    // Anything but Yes ends here, including closing the box with Escape. Nothing has been sent by
    // then and the rows keep their contents.
    if (box.clickedButton() != yes) return;

    const WalletModel::SendCoinsStatus sent = assetMode ? model->sendAssets(transaction) : model->sendCoins(transaction);
    reportSendStatus(sent, QString(), QString::fromStdString(transaction.commitRefusal()));
    if (sent == WalletModel::OK) {
        accept();
        // The selected coins are spent now and must not be offered to the next payment. accept has
        // already refreshed the summary with the old selection, hence the second refresh below.
        // After a failed send neither runs, so the user can correct and retry.
        CoinControlDialog::selection->UnSelectAll();
        coinControlUpdateLabels();
    }
}

// Turns a status into a message for the window. Statuses without a case, OK among them, are passed
// over in silence. feeText is used only where the balance falls short because of the fee.
void SendCoinsDialog::reportSendStatus(int status, const QString& feeText, const QString& refusal)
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
        // The limit is written in the user's display unit, or in the coin's base choice when no
        // model is attached.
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
    case WalletModel::InsufficientCoinFunds: text = tr("Insufficient %1 funds.").arg(PelorinUnits::name(PelorinUnits::VESK)); break;
    case WalletModel::InsufficientAssetFunds: text = tr("Insufficient asset funds."); break;
    case 24: text = tr("This asset transaction create fail!"); break;
    case WalletModel::AssetCommitFailed: text = rejected; break;
    case WalletModel::InputsSealed:
        text = tr("The transaction was rejected! The transaction (partial) amount has been sealed.");
        break;
    default: return;
    }
    const bool fCommitRefused = status == WalletModel::TransactionCommitFailed || status == WalletModel::AssetCommitFailed ||
                                status == WalletModel::InputsSealed;
    // Only failures to commit carry a reason, added in brackets after the general text; for other
    // statuses, or when the reason is empty, the text stands alone.
    if (fCommitRefused && !refusal.isEmpty()) text += QString(" (%1)").arg(refusal);
    Q_EMIT message(tr("Send Coins"), text, WalletModel::sendStatusStyle(status));
}
