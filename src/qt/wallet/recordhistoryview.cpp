/*
 * Builds a transaction list for history pages: a table over a filter proxy, with a bar of filters,
 * a date range panel and a context menu. A page adds the filter widgets it wants and then calls
 * attachModel, which creates the proxy. The filter slots return early until that has happened, so
 * a stored date choice is applied by restoreDateChoice afterwards. Menu actions read the first
 * selected row or the whole selection through the source model's roles, and a change of selection
 * sends the sum through trxAmount.
 */
#include <qt/wallet/recordhistoryview.h>

#include <qt/models/addresstablemodel.h>
#include <qt/base/csvmodelwriter.h>
#include <qt/wallet/editaddressdialog.h>
#include <qt/base/guithemes.h>
#include <qt/base/guiutil.h>
#include <qt/base/guiwidgets.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>
#include <qt/base/platformstyle.h>
#include <qt/wallet/transactiondescdialog.h>
#include <qt/wallet/transactionfilterproxy.h>
#include <qt/models/transactiontablemodel.h>
#include <qt/models/updatetransaction.h>
#include <qt/models/walletmodel.h>

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QSignalMapper>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The error icon, the OK button and the modal flag.
constexpr unsigned int EXPORT_FAILED_STYLE = 0x10000402;
// More than the money supply: a minimum no coin row reaches.
constexpr CAmount UNREACHABLE_MINIMUM = 3700000000000000;

const char* const DATE_KEY_FORMAT = "yyyy-MM-dd";

} // namespace

CustomDoubleValidator::CustomDoubleValidator(double bottom, double top, int decimals, QObject* parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{
}

QValidator::State CustomDoubleValidator::validate(QString& input, int&) const
{
    // Empty is Intermediate rather than Invalid, so the user can delete everything before typing a
    // new number.
    if (input.isEmpty()) return Intermediate;
    bool ok = false;
    const double value = QLocale::c().toDouble(input, &ok);
    if (!ok) return Invalid;
    const int point = input.indexOf('.');
    if (point == 0) return Invalid;
    // For 01.5 the point is at 2, so the value 1.5 is held against 10^1 and refused as too small,
    // while 10.5 passes. In 0.5 the point is at 1 and the zero may stand.
    if (point > 0) {
        // With two decimals allowed, 12.345 has 6 - 2 - 1 = 3 digits after the point and is
        // refused.
        if (input.size() - point - 1 > decimals()) return Invalid;
        // An integer part of two or more digits below 10^(digits-1) starts with a zero.
        if (point > 1 && value < std::pow(10.0, point - 1)) return Invalid;
    }
    if (value > top() || value < bottom()) return Invalid;
    return Acceptable;
}

RecordHistoryView::RecordHistoryView(const PlatformStyle* platformStyleIn, SumKind sumKindIn, QWidget* parent)
    : QWidget(parent), platformStyle(platformStyleIn), sumKind(sumKindIn)
{
    setContentsMargins(0, 0, 0, 0);
    extraSpacing = platformStyle && platformStyle->getExtraSpacing();
    recordTable = new QTableView(this);
    new GUIUtil::HeaderTitleKeeper(recordTable->horizontalHeader());

    abandonAction = new QAction(tr("Abandon transaction"), this);
    copyAddressAction = new QAction(tr("Copy address"), this);
    copyLabelAction = new QAction(tr("Copy label"), this);
    copyAmountAction = new QAction(tr("Copy amount"), this);
    copyAssetNameAction = new QAction(tr("Copy asset name"), this);
    copyTxIDAction = new QAction(tr("Copy transaction ID"), this);
    copyTxHexAction = new QAction(tr("Copy raw transaction"), this);
    copyTxPlainTextAction = new QAction(tr("Copy full transaction details"), this);
    editLabelAction = new QAction(tr("Edit label"), this);
    showDetailsAction = new QAction(tr("Show transaction details"), this);

    contextMenu = new QMenu(this);
    contextMenu->setObjectName("contextMenu");
    urlMapper = new QSignalMapper(this);

    // The table's double click goes out through the view's own doubleClicked signal, so a page can
    // listen to it as well as showDetails.
    connect(recordTable, &QTableView::doubleClicked, this, &RecordHistoryView::doubleClicked);
    connect(this, &RecordHistoryView::doubleClicked, this, &RecordHistoryView::showDetails);
    // Clicking a row that is already selected changes no selection; the click alone still sends
    // the sum again.
    connect(recordTable, &QTableView::clicked, this, &RecordHistoryView::computeSum);
    connect(recordTable, &QTableView::customContextMenuRequested, this, &RecordHistoryView::contextualMenu);
    connect(abandonAction, &QAction::triggered, this, &RecordHistoryView::abandonTx);
    connect(copyAddressAction, &QAction::triggered, this, &RecordHistoryView::copyAddress);
    connect(copyLabelAction, &QAction::triggered, this, &RecordHistoryView::copyLabel);
    connect(copyAmountAction, &QAction::triggered, this, &RecordHistoryView::copyAmount);
    connect(copyAssetNameAction, &QAction::triggered, this, &RecordHistoryView::copyAssetName);
    connect(copyTxIDAction, &QAction::triggered, this, &RecordHistoryView::copyTxID);
    connect(copyTxHexAction, &QAction::triggered, this, &RecordHistoryView::copyTxHex);
    connect(copyTxPlainTextAction, &QAction::triggered, this, &RecordHistoryView::copyTxPlainText);
    connect(editLabelAction, &QAction::triggered, this, &RecordHistoryView::editLabel);
    connect(showDetailsAction, &QAction::triggered, this, &RecordHistoryView::showDetails);
    connect(urlMapper, &QSignalMapper::mappedString, this, &RecordHistoryView::openThirdPartyTxUrl);
}

QComboBox* RecordHistoryView::addWatchOnlyChoice(QHBoxLayout* bar)
{
    watchOnlyChoice = new QComboBox(this);
    watchOnlyChoice->setObjectName("watchOnlyWidget");
    watchOnlyChoice->setFixedWidth(24);
    watchOnlyChoice->addItem("", TransactionFilterProxy::WatchOnlyFilter_All);
    watchOnlyChoice->addItem(QIcon(":/icons/" + GUIUtil::getThemeName() + "/eye_plus"), "",
                             TransactionFilterProxy::WatchOnlyFilter_Yes);
    watchOnlyChoice->addItem(QIcon(":/icons/" + GUIUtil::getThemeName() + "/eye_minus"), "",
                             TransactionFilterProxy::WatchOnlyFilter_No);
    bar->addWidget(watchOnlyChoice);
    connect(watchOnlyChoice, QOverload<int>::of(&QComboBox::activated), this, &RecordHistoryView::chooseWatchonly);
    return watchOnlyChoice;
}

QComboBox* RecordHistoryView::addDateChoice(QHBoxLayout* bar, int width)
{
    dateChoice = new QComboBox(this);
    dateChoice->setObjectName("dateWidget");
    dateChoice->setFixedWidth(width);
    // The position in this list is what the settings keep, not the enum value, so moving or
    // inserting an entry changes the meaning of choices already stored. With nothing stored, index
    // 0, All, is used.
    dateChoice->addItem(tr("All"), All);
    dateChoice->addItem(tr("Today"), Today);
    dateChoice->addItem(tr("This week"), ThisWeek);
    dateChoice->addItem(tr("This month"), ThisMonth);
    dateChoice->addItem(tr("Last month"), LastMonth);
    dateChoice->addItem(tr("This year"), ThisYear);
    dateChoice->addItem(tr("Range..."), Range);
    // Shared by every history list: the last choice made in any of them.
    dateChoice->setCurrentIndex(QSettings().value("transactionDate").toInt());
    bar->addWidget(dateChoice);
    // activated fires for a user's choice, not for setCurrentIndex, so the restored entry shows in
    // the box but filters nothing until restoreDateChoice runs.
    connect(dateChoice, QOverload<int>::of(&QComboBox::activated), this, &RecordHistoryView::chooseDate);
    return dateChoice;
}

namespace {
// The width a page gives a search field is its least: a longer hint (a translation, another font,
// the theme's padding) widens the field rather than showing cut.
const char* const LEAST_WIDTH = "veskLeastWidth";

void FitPlaceholder(QLineEdit* field)
{
    // The stored least width is the base of the calculation, not the present width, so a field
    // that grew for a long hint can shrink again when the font changes.
    const int width = field->property(LEAST_WIDTH).toInt();
    QStyleOptionFrame opt;
    opt.initFrom(field);
    opt.rect.setWidth(width);
    opt.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, field) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QMargins margins = field->textMargins();
    // The line edit keeps two pixels on either side of its text.
    const int room = field->style()->subElementRect(QStyle::SE_LineEditContents, &opt, field).width() - margins.left() -
                     margins.right() - 4;
    // Elided against the text's fractional width: the whole pixels it rounds to can fall short.
    const int need = int(std::ceil(QFontMetricsF(field->font()).horizontalAdvance(field->placeholderText()))) + 1;
    // With width 100, room 80 and need 95 the field becomes 100 + 95 - 80 = 115; with need 70 it
    // stays 100.
    const int fitted = need > room ? width + need - room : width;
    if (field->minimumWidth() != fitted || field->maximumWidth() != fitted) field->setFixedWidth(fitted);
}
} // namespace

QLineEdit* RecordHistoryView::addSearchField(QHBoxLayout* bar, const QString& name, const QString& placeholder,
                                             int width)
{
    QLineEdit* field = new QLineEdit(this);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    // A width of zero or less leaves the field to the layout, with no fitting and no event filter.
    if (width > 0) {
        field->setProperty(LEAST_WIDTH, width);
        field->installEventFilter(this);
        FitPlaceholder(field);
    }
    bar->addWidget(field);
    return field;
}

QLineEdit* RecordHistoryView::addAmountField(QHBoxLayout* bar, int width)
{
    amountWidget = addSearchField(bar, "amountWidget", tr("Min amount"), width);
    amountWidget->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amountWidget->setValidator(new CustomDoubleValidator(0, 99999999999999.0, 8, this));
    return amountWidget;
}

void RecordHistoryView::buildFrame(QHBoxLayout* bar, const QString& rangeFormat)
{
    QVBoxLayout* vlayout = new QVBoxLayout(this);
    vlayout->setContentsMargins(0, 0, 0, 0);
    vlayout->setSpacing(0);
    vlayout->addLayout(bar);
    vlayout->addWidget(createRangePanel(rangeFormat));
    vlayout->addWidget(recordTable);
    // Tab leaves the table for the next widget instead of walking through its cells.
    recordTable->setTabKeyNavigation(false);
    recordTable->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter catch Ctrl+C before the table's own handling copies a single cell.
    recordTable->installEventFilter(this);
}

void RecordHistoryView::fillMenu(const QList<QAction*>& entries)
{
    for (QAction* action : entries) {
        // A null entry stands for a separator.
        if (action) contextMenu->addAction(action);
        else contextMenu->addSeparator();
    }
}

QFrame* RecordHistoryView::createRangePanel(const QString& format)
{
    rangePanel = new QFrame(this);
    rangePanel->setObjectName("dateRangeWidget");
    rangePanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    rangePanel->setContentsMargins(1, 1, 1, 1);
    QHBoxLayout* layout = new QHBoxLayout(rangePanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(23);
    layout->addWidget(new QLabel(tr("Range:"), rangePanel));

    // The editors always start at today and tomorrow; a stored range is not read back.
    const QDate today = QDate::currentDate();
    auto makeEdit = [&](const char* name, const QDate& date) {
        QDateTimeEdit* edit = new QDateTimeEdit(rangePanel);
        edit->setObjectName(name);
        if (!format.isEmpty()) edit->setDisplayFormat(format);
        edit->setCalendarPopup(true);
        edit->setMinimumWidth(100);
        edit->setDate(date);
        return edit;
    };
    rangeFrom = makeEdit("dateFrom", today);
    layout->addWidget(rangeFrom);
    layout->addWidget(new QLabel(tr("to"), rangePanel));
    // Tomorrow's midnight as the end makes the first range cover the whole of today.
    rangeTo = makeEdit("dateTo", today.addDays(1));
    layout->addWidget(rangeTo);
    layout->addStretch();

    rangePanel->setVisible(false);
    // Connected once both dates are set, so building the panel neither filters nor writes
    // settings.
    connect(rangeFrom, &QDateTimeEdit::dateChanged, this, &RecordHistoryView::dateFromRangeChanged);
    connect(rangeTo, &QDateTimeEdit::dateChanged, this, &RecordHistoryView::dateToRangeChanged);
    return rangePanel;
}

bool RecordHistoryView::attachModel(WalletModel* model, TransactionTableModel* source, int stretchColumn,
                                    bool typeTest)
{
    walletModel = model;
    sourceModel = source;
    // With either model missing the table stays without a proxy, and the filter slots test for
    // that. The caller learns from false that nothing was set up.
    if (!model || !source) return false;

    proxy = new TransactionFilterProxy(this);
    proxy->setTypeFilterEnabled(typeTest);
    proxy->setSourceModel(source);
    proxy->setDynamicSortFilter(true);
    proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // The lists give numbers for amounts, heights and months in the edit role: sorted as text, 1000 came before 999.
    proxy->setSortRole(Qt::EditRole);

    recordTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    recordTable->setModel(proxy);
    recordTable->setAlternatingRowColors(true);
    recordTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    recordTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    recordTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    recordTable->setSortingEnabled(true);
    recordTable->sortByColumn(TransactionTableModel::StatusColumn, Qt::DescendingOrder);
    recordTable->verticalHeader()->hide();
    // The address column takes what the others leave.
    recordTable->horizontalHeader()->setSectionResizeMode(stretchColumn, QHeaderView::Stretch);
    recordTable->horizontalHeader()->setMinimumSectionSize(23);

    // setModel gives the table a new selection model, so this connection has to come after it.
    connect(recordTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RecordHistoryView::computeSum);

    // Appended after whatever fillMenu has put in, so the links end up at the bottom if the menu
    // was filled first.
    addThirdPartyUrls();
    updateWatchOnlyColumn(model->hasWatchOnly());
    connect(model, &WalletModel::notifyWatchonlyChanged, this, &RecordHistoryView::updateWatchOnlyColumn);
    return true;
}

void RecordHistoryView::addThirdPartyUrls()
{
    OptionsModel* options = walletModel->getOptionsModel();
    if (!options) return;
    const QStringList urls = options->thirdPartyTxUrls().split("|", Qt::SkipEmptyParts);
    bool separated = false;
    for (const QString& entry : urls) {
        const QString url = entry.trimmed();
        const QString host = QUrl(url, QUrl::StrictMode).host();
        // Entries without a host are dropped, since the host is the menu text. The separator is
        // added with the first usable entry, so a setting without one leaves no stray line.
        if (host.isEmpty()) continue;
        if (!separated) {
            contextMenu->addSeparator();
            separated = true;
        }
        QAction* action = new QAction(host, this);
        contextMenu->addAction(action);
        // The mapper turns the clicked action back into its URL text and passes it to
        // openThirdPartyTxUrl, so the entries share one slot.
        connect(action, &QAction::triggered, urlMapper, QOverload<>::of(&QSignalMapper::map));
        urlMapper->setMapping(action, url);
    }
}

// Needs addDateChoice and attachModel first: the box is used untested, and chooseDate returns at
// once without a proxy.
void RecordHistoryView::restoreDateChoice() { chooseDate(dateChoice->currentIndex()); }

void RecordHistoryView::refreshRecords()
{
    if (!walletModel || !proxy || !sourceModel || sourceModel->recordCount() == 0) return;
    const bool hidden = recordTable->isColumnHidden(TransactionTableModel::WatchOnlyColumn);
    proxy->invalidate();
    if (hidden) recordTable->setColumnHidden(TransactionTableModel::WatchOnlyColumn, true);
}

std::pair<QDateTime, QDateTime> RecordHistoryView::dateChoiceRange(int choice, const QDate& today)
{
    const QDateTime max = TransactionFilterProxy::MAX_DATE;
    switch (choice) {
    case Today: return {QDateTime(today, QTime(0, 0)), max};
    // Qt counts Monday as 1, so on a Wednesday (3) the range starts two days back, and on a Monday
    // on the day itself.
    case ThisWeek: return {QDateTime(today.addDays(-(today.dayOfWeek() - 1)), QTime(0, 0)), max};
    case ThisMonth: return {QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)), max};
    case LastMonth: {
        const QDate first(today.year(), today.month(), 1);
        // In January addMonths(-1) goes to 1 December of the year before. The end is the first
        // midnight of this month, whereas the other choices run on to MAX_DATE.
        return {QDateTime(first.addMonths(-1), QTime(0, 0)), QDateTime(first, QTime(0, 0))};
    }
    case ThisYear: return {QDateTime(QDate(today.year(), 1, 1), QTime(0, 0)), max};
    // All and any unknown value lift the date limits. Range takes its dates from the editors and
    // is handled in chooseDate.
    default: return {TransactionFilterProxy::MIN_DATE, max};
    }
}

void RecordHistoryView::chooseDate(int idx)
{
    // An index of -1 means no current entry, as when the stored index lies outside the box.
    if (!proxy || idx < 0) return;
    const int choice = dateChoice->itemData(idx).toInt();
    rangePanel->setVisible(choice == Range);
    if (choice == Range) {
        applyDateRange();
    } else {
        const auto range = dateChoiceRange(choice, QDate::currentDate());
        proxy->setDateRange(range.first, range.second);
    }
    // The index is stored, matching how addDateChoice reads it back; choosing Range also stores
    // its two dates in applyDateRange.
    QSettings().setValue("transactionDate", idx);
}

void RecordHistoryView::chooseWatchonly(int idx)
{
    if (!proxy || idx < 0) return;
    proxy->setWatchOnlyFilter(
        static_cast<TransactionFilterProxy::WatchOnlyFilter>(watchOnlyChoice->itemData(idx).toInt()));
}

void RecordHistoryView::applyCoinMinimum(const QString& typed)
{
    if (!proxy || !walletModel) return;
    // The coin and asset texts are prepared apart, as the coin is parsed here in the display unit
    // and assets are read by their own decimals. A trailing point is cut for assets, so 5. counts
    // as 5.
    QString coinText = typed;
    coinText.replace(',', '.');
    QString assetText = typed;
    if (assetText.endsWith('.')) assetText.chop(1);

    const int unit = walletModel->getOptionsModel() ? walletModel->getOptionsModel()->displayUnit() : PelorinUnits::VESK;
    CAmount minimum = 0;
    if (!PelorinUnits::parse(unit, coinText, &minimum)) {
        // Text that does not parse means no minimum when it is empty or begins with 0, as a small
        // figure still being typed does; other unreadable text sets the unreachable minimum.
        const QString trimmed = typed.trimmed();
        minimum = trimmed.isEmpty() || trimmed.startsWith('0') ? 0 : UNREACHABLE_MINIMUM;
    }
    proxy->setMinAmount(minimum, assetText);

    // An asset that cannot hold that many decimals applies no minimum: the field says so.
    bool readable = true;
    // Stops at the first asset row whose decimals cannot take the text. Coin rows are passed over,
    // as their minimum was settled above.
    for (int row = 0; sourceModel && row < sourceModel->recordCount() && readable; ++row) {
        const QModelIndex index = sourceModel->cachedIndex(row);
        if (index.data(TransactionTableModel::CoinRecordRole).toBool()) continue;
        CAmount ignored = 0;
        readable = TransactionFilterProxy::assetMinimum(
            assetText, index.data(TransactionTableModel::AssetDecimalsRole).toInt(), ignored);
    }
    if (amountWidget) GUIUtil::setFieldValidStyle(amountWidget, readable);
}

void RecordHistoryView::applyAssetMinimumText(const QString& typed)
{
    if (!proxy) return;
    QString text = typed;
    if (text.endsWith('.')) text.chop(1);
    proxy->setMinAmountText(text);
}

bool RecordHistoryView::checkRange(QDateTimeEdit* edited, QDateTimeEdit* other, const QString& warning, int days)
{
    if (rangeTo->dateTime() >= rangeFrom->dateTime()) return true;
    if (edited->hasFocus()) {
        GUIUtil::showBox(this, QMessageBox::Warning, tr("unreasonable date range"), warning);
    } else {
        edited->setFocus();
    }
    // setDateTime emits dateChanged, which comes back here with the dates in order and applies the
    // range; this outer call returns false so it is not applied twice. With a start of 10 May, an
    // end of 8 May becomes 11 May.
    edited->setDateTime(other->dateTime().addDays(days));
    return false;
}

void RecordHistoryView::dateFromRangeChanged()
{
    if (checkRange(rangeFrom, rangeTo, tr("Start date cannot be later than the end date."), -1)) applyDateRange();
}

void RecordHistoryView::dateToRangeChanged()
{
    if (checkRange(rangeTo, rangeFrom, tr("End date cannot be earlier than start date."), 1)) applyDateRange();
}

void RecordHistoryView::applyDateRange()
{
    if (!proxy) return;
    QSettings settings;
    settings.setValue("transactionDateFrom", rangeFrom->date().toString(DATE_KEY_FORMAT));
    settings.setValue("transactionDateTo", rangeTo->date().toString(DATE_KEY_FORMAT));
    proxy->setDateRange(QDateTime(rangeFrom->date(), QTime(0, 0)), QDateTime(rangeTo->date(), QTime(0, 0)));
}

QModelIndex RecordHistoryView::firstSelected() const
{
    const QModelIndexList selection = GUIUtil::selectedRowsOf(recordTable, 0);
    return selection.isEmpty() ? QModelIndex() : selection.first();
}

void RecordHistoryView::contextualMenu(const QPoint& point)
{
    // The signal's point is in viewport coordinates, which indexAt and the viewport's mapToGlobal
    // both expect.
    const QModelIndex index = recordTable->indexAt(point);
    // The actions work on the selection, not on the row under the cursor, so the menu needs both.
    const QModelIndex first = firstSelected();
    if (!index.isValid() || !first.isValid() || !walletModel) return;
    uint256 hash;
    // Whether a transaction can be abandoned is asked anew at each opening, since its state may
    // change while the list is shown.
    hash.SetHexString(first.data(TransactionTableModel::TxHashTextRole).toString().toStdString());
    abandonAction->setEnabled(walletModel->canAbandonTransaction(hash));
    contextMenu->popup(recordTable->viewport()->mapToGlobal(point));
}

void RecordHistoryView::abandonTx()
{
    const QModelIndex first = firstSelected();
    if (!first.isValid() || !walletModel) return;
    const QString hashText = first.data(TransactionTableModel::TxHashTextRole).toString();
    uint256 hash;
    hash.SetHexString(hashText.toStdString());
    walletModel->abandonWalletTransaction(hash);
    if (CUpdateTransaction* updater = walletModel->getUpdateTransaction()) {
        updater->updateTransaction(hashText, CT_UPDATED, false);
    }
}

void RecordHistoryView::editLabel()
{
    const QModelIndex first = firstSelected();
    if (!first.isValid() || !walletModel || !walletModel->getAddressTableModel()) return;
    AddressTableModel* addresses = walletModel->getAddressTableModel();
    const QString address = first.data(TransactionTableModel::AddressTextRole).toString();
    if (address.isEmpty()) return;
    const int row = addresses->findAddressRow(address);
    // A runDialog callback takes the place of exec when one is set. The dialogs live on the stack,
    // so the callback must finish with them before it returns.
    auto run = [this](QDialog& dialog) {
        if (runDialog) runDialog(dialog);
        else dialog.exec();
    };
    // An address unknown to the address table gets a new sending entry with the address filled in;
    // a known one opens for editing as the kind it has.
    if (row < 0) {
        EditAddressDialog dialog(EditAddressDialog::NewSending, this);
        dialog.setModel(addresses);
        dialog.presetAddress(address);
        run(dialog);
        return;
    }
    const QString kind = addresses->index(row, 0).data(AddressTableModel::TypeRole).toString();
    EditAddressDialog dialog(kind == AddressTableModel::Receive ? EditAddressDialog::EditReceiving
                                                                : EditAddressDialog::EditSending,
                             this);
    dialog.setModel(addresses);
    dialog.loadEntry(row);
    run(dialog);
}

// The copy actions differ only in the role: the text is picked by role, so column 0 serves for
// each of them.
void RecordHistoryView::copyRole(int role) { GUIUtil::copySelectionToClipboard(recordTable, 0, role); }
void RecordHistoryView::copyAddress() { copyRole(TransactionTableModel::AddressTextRole); }
void RecordHistoryView::copyLabel() { copyRole(TransactionTableModel::AddressLabelRole); }
void RecordHistoryView::copyAmount() { copyRole(TransactionTableModel::AmountTextRole); }
void RecordHistoryView::copyAssetName() { copyRole(TransactionTableModel::AssetNameRole); }
void RecordHistoryView::copyTxID() { copyRole(TransactionTableModel::SubTxIdRole); }
void RecordHistoryView::copyTxHex() { copyRole(TransactionTableModel::RawTxHexRole); }
void RecordHistoryView::copyTxPlainText() { copyRole(TransactionTableModel::SummaryTextRole); }

void RecordHistoryView::showDetails()
{
    const QModelIndex first = firstSelected();
    if (!first.isValid()) return;
    TransactionDescDialog dialog(first);
    if (runDialog) runDialog(dialog);
    else dialog.exec();
}

void RecordHistoryView::openThirdPartyTxUrl(const QString& url)
{
    const QModelIndex first = firstSelected();
    if (!first.isValid()) return;
    QString text = url;
    // Each %s in the setting is replaced by the transaction hash of the first selected row.
    text.replace("%s", first.data(TransactionTableModel::TxHashTextRole).toString());
    const QUrl target = QUrl::fromUserInput(text);
    // The setting is text anyone could have put there: only web pages are opened.
    if (target.scheme() != "http" && target.scheme() != "https") return;
    QDesktopServices::openUrl(target);
}

void RecordHistoryView::updateWatchOnlyColumn(bool fHaveWatchOnly)
{
    if (watchOnlyChoice) watchOnlyChoice->setVisible(true);
    recordTable->setColumnHidden(TransactionTableModel::WatchOnlyColumn, !fHaveWatchOnly);
}

QString RecordHistoryView::amountTitle() const
{
    const OptionsModel* options = walletModel ? walletModel->getOptionsModel() : nullptr;
    return PelorinUnits::amountColumnTitle(options ? options->displayUnit() : PelorinUnits::VESK);
}

void RecordHistoryView::exportRows(const ExportTexts& texts, const QList<ExportColumn>& columns)
{
    const QString filterText = tr("Comma separated file (*.csv)");
    const QString filename = askExportFileName ? askExportFileName(this, texts.caption, filterText)
                                               : GUIUtil::askSaveFileName(this, texts.caption, QString(), filterText,
                                                                          nullptr);
    // A null name means the file dialog was cancelled, which ends the export without a message.
    if (filename.isNull() || !proxy || !walletModel) return;

    CSVModelWriter writer(filename);
    // The proxy is the source, so the file holds the rows the filters let through, in the sort
    // order on screen.
    writer.setModel(proxy);
    for (const ExportColumn& column : columns) {
        // The watch-only column only for a wallet that watches addresses.
        if (column.column == TransactionTableModel::WatchOnlyColumn && !walletModel->hasWatchOnly()) continue;
        writer.addColumn(column.title, column.column, column.role);
    }
    if (!writer.write()) {
        // Giving arg both texts in one call fills them in a single pass, so a percent sign with a
        // digit inside the file name is not taken for a place to fill.
        Q_EMIT message(tr("Exporting Failed"), texts.failed.arg(filename, writer.errorString()), EXPORT_FAILED_STYLE);
    } else {
        Q_EMIT message(tr("Exporting Successful"), texts.written.arg(filename), 0);
    }
}

void RecordHistoryView::focusTransaction(const QModelIndex& idx)
{
    if (!proxy) return;
    // idx belongs to the source model, while the table counts proxy rows; the two can differ as
    // soon as a filter or sort applies.
    const QModelIndex target = proxy->mapFromSource(idx);
    recordTable->selectRow(target.row());
    // selectRow signals no change if the row was selected already, so the sum is asked for here as
    // well.
    computeSum();
    recordTable->scrollTo(target);
    recordTable->setCurrentIndex(target);
    recordTable->setFocus();
}

void RecordHistoryView::computeSum()
{
    if (!recordTable->selectionModel()) return;
    // Only coin sums read the wallet's display unit, so an AssetSum view can do without a wallet
    // model.
    if (sumKind != AssetSum && !walletModel) return;
    const QModelIndexList selection = recordTable->selectionModel()->selectedRows();
    if (selection.isEmpty()) return;

    const QModelIndex first = selection.first();
    // FirstRowSum lets the first selected row decide. With GOLD 5, coin 3 and GOLD 2 selected in
    // that order, the coin row is skipped and the sum is 7 GOLD; starting from the coin row it
    // would be 3.
    const bool coin = sumKind == CoinSum ||
                      (sumKind == FirstRowSum && first.data(TransactionTableModel::CoinRecordRole).toBool());
    const QString assetName = coin ? QString() : first.data(TransactionTableModel::AssetNameRole).toString();
    const QString assetUnit = first.data(TransactionTableModel::AmountUnitRole).toString();
    const int decimals = first.data(TransactionTableModel::AssetDecimalsRole).toInt();
    CAmount sum = 0;
    for (const QModelIndex& index : selection) {
        if (!index.isValid()) continue;
        if (sumKind == CoinSum) {
            sum += index.data(TransactionTableModel::CoinAmountRole).toLongLong();
            continue;
        }
        const bool rowCoin = sumKind == FirstRowSum && index.data(TransactionTableModel::CoinRecordRole).toBool();
        if (rowCoin != coin) continue;
        // Amounts are added as plain integers, so rows of another asset, perhaps with other
        // decimals, must stay out of the sum.
        if (!coin && index.data(TransactionTableModel::AssetNameRole).toString() != assetName) continue;
        sum += rowCoin ? index.data(TransactionTableModel::CoinAmountRole).toLongLong()
                       : index.data(TransactionTableModel::AssetAmountRole).toLongLong();
    }
    QString text;
    if (coin) {
        const OptionsModel* options = walletModel->getOptionsModel();
        text = PelorinUnits::formatWithUnit(options ? options->displayUnit() : PelorinUnits::VESK, sum, true,
                                            PelorinUnits::separatorAlways);
    } else {
        text = (sum > 0 ? "+" : "") + PelorinUnits::format(decimals, sum, false, PelorinUnits::separatorAlways, true) +
               " " + assetUnit;
    }
    // A negative sum goes out as HTML, so a receiver has to show it as rich text for the colour to
    // work.
    if (sum < 0) text = "<span style='color:red;'>" + text + "</span>";
    Q_EMIT trxAmount(text);
}

bool RecordHistoryView::eventFilter(QObject* obj, QEvent* event)
{
    // Search fields are dealt with first and return, so Ctrl+C in a field stays the ordinary text
    // copy and does not reach the table's branch.
    if (auto* field = qobject_cast<QLineEdit*>(obj)) {
        // The style sheet and the font reach the field after it is made.
        const QEvent::Type type = event->type();
        if (type == QEvent::Polish || type == QEvent::StyleChange || type == QEvent::FontChange || type == QEvent::Show) {
            FitPlaceholder(field);
        }
        return QWidget::eventFilter(obj, event);
    }
    if (event->type() == QEvent::KeyPress) {
        QKeyEvent* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier)) {
            // Replaces the table's own copy of the current cell with the full details of the
            // selected rows; returning true ends the event here.
            copyTxPlainText();
            return true;
        }
    }
    return QWidget::eventFilter(obj, event);
}
