/*
 * Shows a wallet's transactions in a table with filter fields, a context menu, a CSV export and a
 * sum of the selected amounts. The constructor builds the controls, and setModel then puts a
 * filter proxy between the wallet's table and the view; the filter slots do nothing without that
 * proxy. Combo boxes filter at once, text fields after a pause in typing. Single-transaction
 * actions work on the first selected row and read its data through the table model's roles. The
 * chosen date and type are kept in QSettings and applied again by setModel.
 */
#include <qt/transactionview.h>

#include <qt/addresstablemodel.h>
#include <qt/csvmodelwriter.h>
#include <qt/editaddressdialog.h>
#include <qt/guithemes.h>
#include <qt/guiutil.h>
#include <qt/optionsmodel.h>
#include <qt/pelorinunits.h>
#include <qt/platformstyle.h>
#include <qt/transactiondescdialog.h>
#include <qt/transactionfilterproxy.h>
#include <qt/transactionrecord.h>
#include <qt/transactiontablemodel.h>
#include <qt/updatetransaction.h>
#include <qt/walletmodel.h>

#include <util/ui_interface.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDoubleValidator>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPoint>
#include <QScrollBar>
#include <QSettings>
#include <QSignalMapper>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The error icon, the OK button and the modal flag.
constexpr unsigned int EXPORT_FAILED_STYLE = 0x10000402;
// More than the money supply: a minimum no coin row reaches.
constexpr CAmount UNREACHABLE_MINIMUM = 3700000000000000;

// Fixes the form of stored dates, independent of the dd/MM/yy form the editors display.
const char* const DATE_KEY_FORMAT = "yyyy-MM-dd";

} // namespace

CustomDoubleValidator::CustomDoubleValidator(double bottom, double top, int decimals, QObject* parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{
}

// A line edit refuses a change that makes its text Invalid, so this runs on each edit and has to
// let half-typed numbers through. The text is read in the C locale, so the decimal sign is a point
// whatever the system's language.
QValidator::State CustomDoubleValidator::validate(QString& input, int&) const
{
    // Intermediate lets the user clear the field; Invalid would block deleting the last character.
    if (input.isEmpty()) return Intermediate;
    bool ok = false;
    const double value = QLocale::c().toDouble(input, &ok);
    if (!ok) return Invalid;
    const int point = input.indexOf('.');
    // A number cannot begin with the point: 0.5 is accepted, .5 is not.
    if (point == 0) return Invalid;
    // With 8 decimals, 1.123456789 is refused because 11 - 1 - 1 leaves 9 digits after the point.
    // 05.2 is refused because its point is at 2 and 5.2 is below 10, while 0.5 has its point at 1
    // and skips that test.
    if (point > 0) {
        if (input.size() - point - 1 > decimals()) return Invalid;
        // An integer part of two or more digits below 10^(digits-1) starts with a zero.
        if (point > 1 && value < std::pow(10.0, point - 1)) return Invalid;
    }
    // Both bounds are themselves allowed.
    if (value > top() || value < bottom()) return Invalid;
    return Acceptable;
}

// Widgets come first, then the timers, then the connections. No filter is applied here: the
// restored combo positions take effect when setModel creates the proxy.
TransactionView::TransactionView(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QWidget(parent), platformStyle(platformStyleIn)
{
    QSettings settings;
    setContentsMargins(0, 0, 0, 0);

    QHBoxLayout* hlayout = new QHBoxLayout();
    hlayout->setContentsMargins(0, 0, 0, 0);
    hlayout->setSpacing(1);

    watchOnlyWidget = new QComboBox(this);
    watchOnlyWidget->setObjectName("watchOnlyWidget");
    watchOnlyWidget->setFixedWidth(24);
    // The entries show no text, only an icon for the last two; the filter value sits in the item
    // data, where chooseWatchonly reads it.
    watchOnlyWidget->addItem("", TransactionFilterProxy::WatchOnlyFilter_All);
    watchOnlyWidget->addItem(QIcon(":/icons/" + GUIUtil::getThemeName() + "/eye_plus"), "",
                             TransactionFilterProxy::WatchOnlyFilter_Yes);
    watchOnlyWidget->addItem(QIcon(":/icons/" + GUIUtil::getThemeName() + "/eye_minus"), "",
                             TransactionFilterProxy::WatchOnlyFilter_No);
    hlayout->addWidget(watchOnlyWidget);

    dateWidget = new QComboBox(this);
    dateWidget->setObjectName("dateWidget");
    dateWidget->setFixedWidth(120);
    dateWidget->addItem(tr("All"), All);
    dateWidget->addItem(tr("Today"), Today);
    dateWidget->addItem(tr("This week"), ThisWeek);
    dateWidget->addItem(tr("This month"), ThisMonth);
    dateWidget->addItem(tr("Last month"), LastMonth);
    dateWidget->addItem(tr("This year"), ThisYear);
    dateWidget->addItem(tr("Range..."), Range);
    // A missing setting reads as 0, which is All. The stored value is the entry's position, so
    // inserting or reordering entries changes what an already saved setting selects. The same
    // holds for the type box below.
    dateWidget->setCurrentIndex(settings.value("transactionDate").toInt());
    hlayout->addWidget(dateWidget);

    typeWidget = new QComboBox(this);
    typeWidget->setObjectName("typeWidget");
    typeWidget->setFixedWidth(TYPE_COLUMN_WIDTH);
    using T = TransactionRecord;
    // TYPE turns a record type into a filter mask, and masks are joined with OR. "Received with",
    // for example, matches three record types through one entry.
    auto bit = [](int type) { return TransactionFilterProxy::TYPE(type); };
    typeWidget->addItem(tr("All"), TransactionFilterProxy::ALL_TYPES);
    typeWidget->addItem(tr("Most Common"), TransactionFilterProxy::COMMON_TYPES);
    typeWidget->addItem(tr("Received with"), bit(T::ReceivedWithAddress) | bit(T::ReceivedFromOther) | bit(T::GetCandy));
    typeWidget->addItem(tr("Sent to"), bit(T::SentToAddress) | bit(T::SentToOther));
    typeWidget->addItem(tr("Quelmix"), bit(T::Quelmix));
    typeWidget->addItem(tr("Quelmix Make Collateral Inputs"), bit(T::QuelmixMakeCollateralInputs));
    typeWidget->addItem(tr("Quelmix Create Denominations"), bit(T::QuelmixCreateDenominations));
    typeWidget->addItem(tr("Quelmix Denominate"), bit(T::QuelmixDenominate));
    typeWidget->addItem(tr("Quelmix Collateral Payment"), bit(T::QuelmixCollateralPayment));
    typeWidget->addItem(tr("To yourself"), bit(T::PaymentToSelf));
    typeWidget->addItem(tr("Mined"), bit(T::Mined));
    typeWidget->addItem(tr("Other"), bit(T::Other));
    typeWidget->setCurrentIndex(settings.value("transactionType").toInt());
    hlayout->addWidget(typeWidget);

    addressWidget = new QLineEdit(this);
    addressWidget->setObjectName("addressWidget");
    addressWidget->setPlaceholderText(tr("Enter address or label to search"));
    hlayout->addWidget(addressWidget);

    assetsNameWidget = new QLineEdit(this);
    assetsNameWidget->setObjectName("assetsNameWidget");
    assetsNameWidget->setPlaceholderText(tr("Enter asset name to search"));
    assetsNameWidget->setFixedWidth(ASSETS_NAME_COLUMN_WIDTH);
    hlayout->addWidget(assetsNameWidget);

    amountWidget = new QLineEdit(this);
    amountWidget->setObjectName("amountWidget");
    amountWidget->setPlaceholderText(tr("Min amount"));
    amountWidget->setFixedWidth(AMOUNT_MINIMUM_COLUMN_WIDTH - 60);
    // The validator caps typing at 8 decimals and 99999999999999. Whether the number also fits the
    // display unit or an asset's decimals is decided in applyAmount.
    amountWidget->setValidator(new CustomDoubleValidator(0, 99999999999999.0, 8, this));
    hlayout->addWidget(amountWidget);

    QVBoxLayout* vlayout = new QVBoxLayout(this);
    vlayout->setContentsMargins(0, 0, 0, 0);
    vlayout->setSpacing(0);
    transactionView = new QTableView(this);
    vlayout->addLayout(hlayout);
    vlayout->addWidget(createDateRangeWidget());
    vlayout->addWidget(transactionView);
    vlayout->setSpacing(0);
    // Tab leaves the table for the next widget instead of walking through the cells.
    transactionView->setTabKeyNavigation(false);
    // This policy makes the table emit customContextMenuRequested, which contextualMenu answers;
    // with the default policy that signal would not come.
    transactionView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see the table's key presses before the table does.
    transactionView->installEventFilter(this);

    // These two actions are kept in members; the abandon action is switched on or off each time
    // the menu opens. The others need no later access and belong to this widget as their parent.
    abandonAction = new QAction(tr("Abandon transaction"), this);
    editLabelAction = new QAction(tr("Edit label"), this);
    QAction* copyAddressAction = new QAction(tr("Copy address"), this);
    QAction* copyLabelAction = new QAction(tr("Copy label"), this);
    QAction* copyAmountAction = new QAction(tr("Copy amount"), this);
    QAction* copyAssetNameAction = new QAction(tr("Copy asset name"), this);
    QAction* copyTxIDAction = new QAction(tr("Copy transaction ID"), this);
    QAction* copyTxHexAction = new QAction(tr("Copy raw transaction"), this);
    QAction* copyTxPlainText = new QAction(tr("Copy full transaction details"), this);
    QAction* showDetailsAction = new QAction(tr("Show transaction details"), this);

    contextMenu = new QMenu(this);
    contextMenu->setObjectName("contextMenu");
    contextMenu->addAction(copyAddressAction);
    contextMenu->addAction(copyLabelAction);
    contextMenu->addAction(copyAmountAction);
    contextMenu->addAction(copyAssetNameAction);
    contextMenu->addAction(copyTxIDAction);
    contextMenu->addAction(copyTxHexAction);
    contextMenu->addAction(copyTxPlainText);
    contextMenu->addAction(showDetailsAction);
    contextMenu->addSeparator();
    contextMenu->addAction(abandonAction);
    contextMenu->addAction(editLabelAction);

    // Ties each web link action of the menu to its URL pattern, so one slot can serve all of them.
    thirdPartyUrlMapper = new QSignalMapper(this);

    // Each keystroke only restarts its timer: a pause makes one filter pass.
    auto makeTimer = [this](std::function<void()> apply) {
        QTimer* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(FILTER_DELAY_MS);
        connect(timer, &QTimer::timeout, this, apply);
        return timer;
    };
    // The text is read when the timer fires, so the filter gets the latest input, not the text
    // from when the timer was started.
    prefixTimer = makeTimer([this] {
        if (transactionProxyModel) transactionProxyModel->setAddressPrefix(addressWidget->text());
    });
    assetsNameTimer = makeTimer([this] {
        if (transactionProxyModel) transactionProxyModel->setAssetsNamePrefix(assetsNameWidget->text());
    });
    amountTimer = makeTimer([this] { applyAmount(); });

    // activated comes from a user's choice and not from setCurrentIndex, which is why setModel has
    // to call the slots itself for the restored positions.
    connect(dateWidget, QOverload<int>::of(&QComboBox::activated), this, &TransactionView::chooseDate);
    connect(typeWidget, QOverload<int>::of(&QComboBox::activated), this, &TransactionView::chooseType);
    connect(watchOnlyWidget, QOverload<int>::of(&QComboBox::activated), this, &TransactionView::chooseWatchonly);
    connect(addressWidget, &QLineEdit::textChanged, this, &TransactionView::changedPrefix);
    connect(assetsNameWidget, &QLineEdit::textChanged, this, &TransactionView::changedAssetsName);
    connect(amountWidget, &QLineEdit::textChanged, this, &TransactionView::changedAmount);

    // The table's double click is passed on as this widget's own signal, so outside code can
    // listen to it as well as showDetails.
    connect(transactionView, &QTableView::doubleClicked, this, &TransactionView::doubleClicked);
    connect(this, &TransactionView::doubleClicked, this, &TransactionView::showDetails);
    // A click on a row that is already selected changes no selection, so the click itself also
    // recomputes the sum.
    connect(transactionView, &QTableView::clicked, this, &TransactionView::computeSum);
    connect(transactionView, &QTableView::customContextMenuRequested, this, &TransactionView::contextualMenu);

    connect(abandonAction, &QAction::triggered, this, &TransactionView::abandonTx);
    connect(copyAddressAction, &QAction::triggered, this, &TransactionView::copyAddress);
    connect(editLabelAction, &QAction::triggered, this, &TransactionView::editLabel);
    connect(copyLabelAction, &QAction::triggered, this, &TransactionView::copyLabel);
    connect(copyAmountAction, &QAction::triggered, this, &TransactionView::copyAmount);
    connect(copyAssetNameAction, &QAction::triggered, this, &TransactionView::copyAssetName);
    connect(copyTxIDAction, &QAction::triggered, this, &TransactionView::copyTxID);
    connect(copyTxHexAction, &QAction::triggered, this, &TransactionView::copyTxHex);
    connect(copyTxPlainText, &QAction::triggered, this, &TransactionView::copyTxPlainText);
    connect(showDetailsAction, &QAction::triggered, this, &TransactionView::showDetails);
    connect(thirdPartyUrlMapper, &QSignalMapper::mappedString, this, &TransactionView::openThirdPartyTxUrl);
}

// Builds the row with the two date editors and returns it for the constructor's layout.
QWidget* TransactionView::createDateRangeWidget()
{
    dateRangeWidget = new QFrame(this);
    dateRangeWidget->setObjectName("dateRangeWidget");
    dateRangeWidget->setFrameStyle(QFrame::Panel | QFrame::Raised);
    dateRangeWidget->setContentsMargins(1, 1, 1, 1);
    QHBoxLayout* layout = new QHBoxLayout(dateRangeWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(23);
    layout->addWidget(new QLabel(tr("Range:"), dateRangeWidget));

    // The editors always start at today and tomorrow; a stored range is not read back.
    const QDate today = QDate::currentDate();
    dateFrom = new QDateTimeEdit(dateRangeWidget);
    dateFrom->setObjectName("dateFrom");
    dateFrom->setDisplayFormat("dd/MM/yy");
    dateFrom->setCalendarPopup(true);
    dateFrom->setMinimumWidth(100);
    dateFrom->setDate(today);
    layout->addWidget(dateFrom);
    layout->addWidget(new QLabel(tr("to"), dateRangeWidget));
    dateTo = new QDateTimeEdit(dateRangeWidget);
    dateTo->setObjectName("dateTo");
    dateTo->setDisplayFormat("dd/MM/yy");
    dateTo->setCalendarPopup(true);
    dateTo->setMinimumWidth(100);
    // applyDateRange takes midnight at the start of the end day, so an end of tomorrow covers the
    // whole of today.
    dateTo->setDate(today.addDays(1));
    layout->addWidget(dateTo);
    layout->addStretch();

    // Stays hidden until chooseDate meets the Range entry.
    dateRangeWidget->setVisible(false);
    // Connected last, because the slots read both editors and the initial dates are set while the
    // widget is still being built.
    connect(dateFrom, &QDateTimeEdit::dateChanged, this, &TransactionView::dateFromRangeChanged);
    connect(dateTo, &QDateTimeEdit::dateChanged, this, &TransactionView::dateToRangeChanged);
    return dateRangeWidget;
}

// Attaches the wallet. Without a wallet or its transaction table just the pointer is stored, and
// the slots go on doing nothing for lack of a proxy.
void TransactionView::setModel(WalletModel* modelIn)
{
    model = modelIn;
    if (!model || !model->getTransactionTableModel()) return;

    transactionProxyModel = new TransactionFilterProxy(this);
    transactionProxyModel->setSourceModel(model->getTransactionTableModel());
    // Rows are filtered and sorted again when the source table changes, so new transactions land
    // in place without a manual refresh.
    transactionProxyModel->setDynamicSortFilter(true);
    transactionProxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    transactionProxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Sorting compares the EditRole values instead of the displayed texts, so a column sorts by
    // whatever the table returns for that role.
    transactionProxyModel->setSortRole(Qt::EditRole);

    // No horizontal scrolling is needed, since the stretched address column fills the width that
    // is left.
    transactionView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    transactionView->setModel(transactionProxyModel);
    transactionView->setAlternatingRowColors(true);
    transactionView->setSelectionBehavior(QAbstractItemView::SelectRows);
    transactionView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    transactionView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    transactionView->setSortingEnabled(true);
    transactionView->sortByColumn(TransactionTableModel::StatusColumn, Qt::DescendingOrder);
    transactionView->verticalHeader()->hide();
    // The widths are set after the table has its model, because its columns do not exist before
    // that.
    transactionView->setColumnWidth(TransactionTableModel::StatusColumn, STATUS_COLUMN_WIDTH);
    transactionView->setColumnWidth(TransactionTableModel::WatchOnlyColumn, WATCHONLY_COLUMN_WIDTH);
    transactionView->setColumnWidth(TransactionTableModel::DateColumn, DATE_COLUMN_WIDTH);
    transactionView->setColumnWidth(TransactionTableModel::TypeColumn, TYPE_COLUMN_WIDTH);
    transactionView->setColumnWidth(TransactionTableModel::AssetNameColumn, ASSETS_NAME_COLUMN_WIDTH);
    transactionView->setColumnWidth(TransactionTableModel::AmountColumn, AMOUNT_MINIMUM_COLUMN_WIDTH);
    // The address column takes what the others leave.
    transactionView->horizontalHeader()->setSectionResizeMode(TransactionTableModel::AddressColumn, QHeaderView::Stretch);
    transactionView->horizontalHeader()->setMinimumSectionSize(MINIMUM_COLUMN_WIDTH);

    // The selection model is created when the table gets its model, so this connection cannot be
    // made in the constructor.
    connect(transactionView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TransactionView::computeSum);

    if (OptionsModel* options = model->getOptionsModel()) {
        // The option holds several URL patterns separated by a vertical bar. An entry without a
        // readable host is skipped; for the others the host becomes the menu text.
        const QStringList urls = options->thirdPartyTxUrls().split("|", Qt::SkipEmptyParts);
        bool separated = false;
        for (const QString& entry : urls) {
            const QString url = entry.trimmed();
            const QString host = QUrl(url, QUrl::StrictMode).host();
            if (host.isEmpty()) continue;
            // The separator is added with the first usable entry, so a list without one leaves the
            // menu unchanged.
            if (!separated) {
                contextMenu->addSeparator();
                separated = true;
            }
            QAction* action = new QAction(host, this);
            contextMenu->addAction(action);
            connect(action, &QAction::triggered, thirdPartyUrlMapper, QOverload<>::of(&QSignalMapper::map));
            // Stores the whole pattern for the action; openThirdPartyTxUrl receives it when the
            // action is triggered.
            thirdPartyUrlMapper->setMapping(action, url);
        }
    }

    // Sets the column for the present state; the signal connected next follows later changes.
    updateWatchOnlyColumn(model->hasWatchOnly());
    connect(model, &WalletModel::notifyWatchonlyChanged, this, &TransactionView::updateWatchOnlyColumn);

    // Through the slots, so a first start shows every type, not the proxy's common ones.
    chooseType(typeWidget->currentIndex());
    chooseDate(dateWidget->currentIndex());
}

// Turns a date choice into a start and an end. Taking today as a parameter makes the result depend
// on the arguments alone. All, and any value not listed, gives the widest range.
std::pair<QDateTime, QDateTime> TransactionView::dateChoiceRange(int choice, const QDate& today)
{
    const QDateTime max = TransactionFilterProxy::MAX_DATE;
    switch (choice) {
    case Today: return {QDateTime(today, QTime(0, 0)), max};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so the week starts on Monday: on a
    // Wednesday, 3 - 1 takes two days off.
    case ThisWeek: return {QDateTime(today.addDays(-(today.dayOfWeek() - 1)), QTime(0, 0)), max};
    case ThisMonth: return {QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)), max};
    // The one choice here with an end of its own. On 15 March it runs from 1 February to 1 March,
    // both at midnight; addMonths also handles the step from January back to December.
    case LastMonth: {
        const QDate first(today.year(), today.month(), 1);
        return {QDateTime(first.addMonths(-1), QTime(0, 0)), QDateTime(first, QTime(0, 0))};
    }
    case ThisYear: return {QDateTime(QDate(today.year(), 1, 1), QTime(0, 0)), max};
    default: return {TransactionFilterProxy::MIN_DATE, max};
    }
}

// Applies and stores the chosen date entry. It runs on a user's choice and once from setModel.
void TransactionView::chooseDate(int idx)
{
    // An index below 0 means that the box has no current entry.
    if (!transactionProxyModel || idx < 0) return;
    QSettings settings;
    const int choice = dateWidget->itemData(idx).toInt();
    dateRangeWidget->setVisible(choice == Range);
    // The range comes from the two editors here, since dateChoiceRange knows nothing about them.
    if (choice == Range) {
        settings.setValue("transactionDateFrom", dateFrom->date().toString(DATE_KEY_FORMAT));
        settings.setValue("transactionDateTo", dateTo->date().toString(DATE_KEY_FORMAT));
        transactionProxyModel->setDateRange(QDateTime(dateFrom->date(), QTime(0, 0)),
                                            QDateTime(dateTo->date(), QTime(0, 0)));
    } else {
        const auto range = dateChoiceRange(choice, QDate::currentDate());
        transactionProxyModel->setDateRange(range.first, range.second);
    }
    // Stores the position in the list, which is what the constructor passes to setCurrentIndex.
    settings.setValue("transactionDate", idx);
}

void TransactionView::chooseType(int idx)
{
    if (!transactionProxyModel || idx < 0) return;
    // The item data is the type mask built in the constructor and goes to the proxy unchanged.
    transactionProxyModel->setTypeFilter(typeWidget->itemData(idx).toUInt());
    QSettings().setValue("transactionType", idx);
}

// Unlike date and type, this choice is not stored, so a new view starts with the first entry.
void TransactionView::chooseWatchonly(int idx)
{
    if (!transactionProxyModel || idx < 0) return;
    transactionProxyModel->setWatchOnlyFilter(
        static_cast<TransactionFilterProxy::WatchOnlyFilter>(watchOnlyWidget->itemData(idx).toInt()));
}

// These three ignore the text they are given, because the timer callbacks read the field
// themselves. Calling start on a running timer begins its wait anew.
void TransactionView::changedPrefix(const QString&) { prefixTimer->start(); }
void TransactionView::changedAssetsName(const QString&) { assetsNameTimer->start(); }
void TransactionView::changedAmount(const QString&) { amountTimer->start(); }

// Applies the minimum amount to coin and asset rows, which read the typed number differently:
// coins in the display unit, assets with their own number of decimals. The proxy therefore gets a
// parsed coin minimum and, for assets, the text.
void TransactionView::applyAmount()
{
    if (!transactionProxyModel || !model) return;
    const QString typed = amountWidget->text();
    QString coinText = typed;
    // A decimal comma is accepted for the coin amount by turning it into a point.
    coinText.replace(',', '.');
    QString assetText = typed;
    // While 5.7 is being typed the field briefly holds "5."; the loose point is dropped for
    // assets.
    if (assetText.endsWith('.')) assetText.chop(1);

    const int unit = model->getOptionsModel() ? model->getOptionsModel()->displayUnit() : PelorinUnits::VESK;
    CAmount minimum = 0;
    // Text that does not parse as a coin amount falls into two cases. Empty text or a leading 0
    // sets no minimum, so coin rows stay visible; anything else gets a minimum no coin row meets.
    if (!PelorinUnits::parse(unit, coinText, &minimum)) {
        const QString trimmed = typed.trimmed();
        minimum = trimmed.isEmpty() || trimmed.startsWith('0') ? 0 : UNREACHABLE_MINIMUM;
    }
    transactionProxyModel->setMinAmount(minimum, assetText);

    // An asset that cannot hold that many decimals applies no minimum: the field says so.
    bool readable = true;
    // Goes through the table's own rows, not the filtered ones, and stops at the first asset that
    // cannot take the number. Typing 1.234 with a 2-decimal asset in the table marks the field,
    // even if the current filters hide that asset.
    if (TransactionTableModel* table = model->getTransactionTableModel()) {
        for (int row = 0; row < table->recordCount() && readable; ++row) {
            const QModelIndex index = table->cachedIndex(row);
            if (index.data(TransactionTableModel::CoinRecordRole).toBool()) continue;
            CAmount ignored = 0;
            readable = TransactionFilterProxy::assetMinimum(
                assetText, index.data(TransactionTableModel::AssetDecimalsRole).toInt(), ignored);
        }
    }
    GUIUtil::setFieldValidStyle(amountWidget, readable);
}

// Checks that the range does not end before it starts, and otherwise moves the edited date next to
// the other one. With an end on the 12th, a start set to the 15th becomes the 11th, as days is -1
// for the start and 1 for the end.
bool TransactionView::checkRange(QDateTimeEdit* edited, QDateTimeEdit* other, const QString& warning, int days)
{
    if (dateTo->dateTime() >= dateFrom->dateTime()) return true;
    // The message box is for a user working in this editor. If the date changed without the editor
    // having focus, it just receives the focus.
    if (edited->hasFocus()) {
        QMessageBox::warning(this, tr("unreasonable date range"), warning, QMessageBox::Ok);
    } else {
        edited->setFocus();
    }
    // Setting the date emits dateChanged, which enters the same slot again with a valid range and
    // applies it. Returning false keeps the outer call from applying it a second time.
    edited->setDateTime(other->dateTime().addDays(days));
    return false;
}

void TransactionView::dateFromRangeChanged()
{
    if (checkRange(dateFrom, dateTo, tr("Start date cannot be later than the end date."), -1)) applyDateRange();
}

void TransactionView::dateToRangeChanged()
{
    if (checkRange(dateTo, dateFrom, tr("End date cannot be earlier than start date."), 1)) applyDateRange();
}

// Stores and applies the editors' dates, each taken as midnight at the start of that day.
void TransactionView::applyDateRange()
{
    if (!transactionProxyModel) return;
    QSettings settings;
    settings.setValue("transactionDateFrom", dateFrom->date().toString(DATE_KEY_FORMAT));
    settings.setValue("transactionDateTo", dateTo->date().toString(DATE_KEY_FORMAT));
    transactionProxyModel->setDateRange(QDateTime(dateFrom->date(), QTime(0, 0)), QDateTime(dateTo->date(), QTime(0, 0)));
}

// Gives the row that single-transaction actions work on, as an index of the proxy. With nothing
// selected it is invalid, which callers have to test before reading from it.
QModelIndex TransactionView::firstSelected() const
{
    const QModelIndexList selection = GUIUtil::selectedRowsOf(transactionView, 0);
    return selection.isEmpty() ? QModelIndex() : selection.first();
}

// Opens the menu when the click hits a row and something is selected. The actions use the first
// selected row, which need not be the one under the pointer when several are selected.
void TransactionView::contextualMenu(const QPoint& point)
{
    const QModelIndex index = transactionView->indexAt(point);
    const QModelIndex first = firstSelected();
    if (!index.isValid() || !first.isValid() || !model) return;
    uint256 hash;
    hash.SetHexString(first.data(TransactionTableModel::TxHashTextRole).toString().toStdString());
    // Asked anew at each opening, since a transaction's state can change between two openings.
    abandonAction->setEnabled(model->canAbandonTransaction(hash));
    // The point is relative to the viewport, not to the whole table with its header, so it is
    // mapped from there.
    contextMenu->popup(transactionView->viewport()->mapToGlobal(point));
}

// Abandons the first selected transaction, then reports it as updated so that the table can
// follow.
void TransactionView::abandonTx()
{
    const QModelIndex first = firstSelected();
    if (!first.isValid() || !model) return;
    // The hash is copied out before the wallet is changed; the index is not used after that.
    const QString hashText = first.data(TransactionTableModel::TxHashTextRole).toString();
    uint256 hash;
    hash.SetHexString(hashText.toStdString());
    model->abandonWalletTransaction(hash);
    if (CUpdateTransaction* updater = model->getUpdateTransaction()) updater->updateTransaction(hashText, CT_UPDATED, false);
}

// Edits the address book entry for the row's address, or offers a new sending entry if the address
// is not yet listed.
void TransactionView::editLabel()
{
    const QModelIndex first = firstSelected();
    if (!first.isValid() || !model || !model->getAddressTableModel()) return;
    AddressTableModel* addresses = model->getAddressTableModel();
    const QString address = first.data(TransactionTableModel::AddressTextRole).toString();
    // A row without an address has nothing to label.
    if (address.isEmpty()) return;
    const int row = addresses->findAddressRow(address);
    if (row < 0) {
        EditAddressDialog dialog(EditAddressDialog::NewSending, this);
        dialog.setModel(addresses);
        dialog.presetAddress(address);
        // runDialog, when set, takes the place of exec, so the dialog can be handled without
        // blocking on a user.
        if (runDialog) runDialog(dialog);
        else dialog.exec();
        return;
    }
    // The stored type decides the dialog's mode, so an own receiving address is not edited as a
    // sending one.
    const QString kind = addresses->index(row, 0).data(AddressTableModel::TypeRole).toString();
    EditAddressDialog dialog(kind == AddressTableModel::Receive ? EditAddressDialog::EditReceiving
                                                                : EditAddressDialog::EditSending,
                             this);
    dialog.setModel(addresses);
    dialog.loadEntry(row);
    if (runDialog) runDialog(dialog);
    else dialog.exec();
}

// The copy actions differ only in the role they ask for. They name column 0 because the role, not
// the column, selects the text.
void TransactionView::copyRole(int role) { GUIUtil::copySelectionToClipboard(transactionView, 0, role); }
void TransactionView::copyAddress() { copyRole(TransactionTableModel::AddressTextRole); }
void TransactionView::copyLabel() { copyRole(TransactionTableModel::AddressLabelRole); }
void TransactionView::copyAmount() { copyRole(TransactionTableModel::AmountTextRole); }
void TransactionView::copyAssetName() { copyRole(TransactionTableModel::AssetNameRole); }
void TransactionView::copyTxID() { copyRole(TransactionTableModel::SubTxIdRole); }
void TransactionView::copyTxHex() { copyRole(TransactionTableModel::RawTxHexRole); }
void TransactionView::copyTxPlainText() { copyRole(TransactionTableModel::SummaryTextRole); }

// Opens the details of the first selected row; the dialog lives on the stack and is gone when this
// returns.
void TransactionView::showDetails()
{
    const QModelIndex first = firstSelected();
    if (!first.isValid()) return;
    TransactionDescDialog dialog(first);
    if (runDialog) runDialog(dialog);
    else dialog.exec();
}

// Puts the transaction hash into the chosen URL pattern and hands the result to the desktop's
// browser.
void TransactionView::openThirdPartyTxUrl(const QString& url)
{
    const QModelIndex first = firstSelected();
    if (!first.isValid()) return;
    QString text = url;
    // Each %s in the pattern is replaced, and a pattern without one is opened as it stands.
    text.replace("%s", first.data(TransactionTableModel::TxHashTextRole).toString());
    // fromUserInput also completes loosely written addresses, so the scheme is checked on the
    // finished URL and not on the setting's text.
    const QUrl target = QUrl::fromUserInput(text);
    // The setting is text anyone could have put there: only web pages are opened.
    if (target.scheme() != "http" && target.scheme() != "https") return;
    QDesktopServices::openUrl(target);
}

void TransactionView::updateWatchOnlyColumn(bool fHaveWatchOnly)
{
    transactionView->setColumnHidden(TransactionTableModel::WatchOnlyColumn, !fHaveWatchOnly);
}

// Writes the rows to a CSV file. The proxy is the source, so the file holds what the current
// filters let through.
void TransactionView::exportClicked()
{
    const QString caption = tr("Export Transaction History");
    const QString filterText = tr("Comma separated file (*.csv)");
    // askExportFileName, when set, replaces the file dialog and supplies the name itself.
    const QString filename = askExportFileName ? askExportFileName(this, caption, filterText)
                                               : GUIUtil::askSaveFileName(this, caption, QString(), filterText, nullptr);
    // A null name means that no file was chosen, and the export ends without a message.
    if (filename.isNull() || !transactionProxyModel || !model) return;

    CSVModelWriter writer(filename);
    writer.setModel(transactionProxyModel);
    // Most columns read column 0 with a special role, so they do not depend on which table column
    // displays the value.
    writer.addColumn(tr("Confirmed"), 0, TransactionTableModel::CountsForBalanceRole);
    // Written just when the wallet has watch-only addresses, so the number of columns in the file
    // can differ between wallets.
    if (model->hasWatchOnly()) writer.addColumn(tr("Watch-only"), TransactionTableModel::WatchOnlyColumn);
    writer.addColumn(tr("Date"), 0, TransactionTableModel::DateRole);
    writer.addColumn(tr("Type"), TransactionTableModel::TypeColumn, Qt::EditRole);
    writer.addColumn(tr("Label"), 0, TransactionTableModel::AddressLabelRole);
    writer.addColumn(tr("Address"), 0, TransactionTableModel::AddressTextRole);
    writer.addColumn(tr("Asset Name"), 0, TransactionTableModel::AssetNameRole);
    // The display unit is named in the column title; without an options model the VESK unit is
    // used.
    const int unit = model->getOptionsModel() ? model->getOptionsModel()->displayUnit() : PelorinUnits::VESK;
    writer.addColumn(PelorinUnits::amountColumnTitle(unit), 0, TransactionTableModel::AmountTextRole);
    writer.addColumn(tr("Transaction ID"), 0, TransactionTableModel::SubTxIdRole);

    // Both outcomes are reported through the message signal; only the failure carries a style that
    // opens a modal error box.
    if (!writer.write()) {
        Q_EMIT message(tr("Exporting Failed"),
                       tr("There was an error trying to save the transaction history to %1.").arg(filename),
                       EXPORT_FAILED_STYLE);
    } else {
        Q_EMIT message(tr("Exporting Successful"),
                       tr("The transaction history was successfully saved to %1.").arg(filename), 0);
    }
}

// Selects a transaction and brings it into view. The index must belong to the transaction table
// itself, since it is translated to the proxy here.
void TransactionView::focusTransaction(const QModelIndex& idx)
{
    if (!transactionProxyModel) return;
    const QModelIndex target = transactionProxyModel->mapFromSource(idx);
    transactionView->selectRow(target.row());
    // Called directly because selecting a row that is already selected gives no selectionChanged.
    computeSum();
    transactionView->scrollTo(target);
    transactionView->setCurrentIndex(target);
    transactionView->setFocus();
}

// Adds up the selected rows and emits the total as text. An empty selection emits nothing.
void TransactionView::computeSum()
{
    if (!transactionView->selectionModel() || !model) return;
    const QModelIndexList selection = transactionView->selectionModel()->selectedRows();
    if (selection.isEmpty()) return;

    const QModelIndex first = selection.first();
    // The first selected row decides what is summed, because coins and different assets cannot be
    // added together. Its name, unit and decimals then hold for the whole sum.
    const bool coin = first.data(TransactionTableModel::CoinRecordRole).toBool();
    const QString assetName = coin ? QString() : first.data(TransactionTableModel::AssetNameRole).toString();
    const QString assetUnit = first.data(TransactionTableModel::AmountUnitRole).toString();
    const int decimals = first.data(TransactionTableModel::AssetDecimalsRole).toInt();
    CAmount sum = 0;
    for (const QModelIndex& index : selection) {
        const bool rowCoin = index.data(TransactionTableModel::CoinRecordRole).toBool();
        // Rows of another kind are left out without a message. With coin amounts 5 and -2 and an
        // asset amount 7 selected, coin first, the sum is 3; with the asset first it is 7.
        if (rowCoin != coin) continue;
        if (!coin && index.data(TransactionTableModel::AssetNameRole).toString() != assetName) continue;
        sum += rowCoin ? index.data(TransactionTableModel::CoinAmountRole).toLongLong()
                       : index.data(TransactionTableModel::AssetAmountRole).toLongLong();
    }
    QString text;
    if (coin) {
        const int unit = model->getOptionsModel() ? model->getOptionsModel()->displayUnit() : PelorinUnits::VESK;
        text = PelorinUnits::formatWithUnit(unit, sum, true, PelorinUnits::separatorAlways);
    } else {
        // For assets the plus sign is added by hand, and just for a sum above zero.
        text = (sum > 0 ? "+" : "") + PelorinUnits::format(decimals, sum, false, PelorinUnits::separatorAlways, true) +
               " " + assetUnit;
    }
    // The colour is HTML, so the receiver has to display the text as rich text.
    if (sum < 0) text = "<span style='color:red;'>" + text + "</span>";
    Q_EMIT trxAmount(text);
}

// Makes the proxy filter and sort all rows again; with no rows there is nothing to do.
void TransactionView::refreshTransactions()
{
    if (!model || !transactionProxyModel || !model->getTransactionTableModel() ||
        model->getTransactionTableModel()->recordCount() == 0)
        return;
    // The column's hidden state is noted before the proxy is invalidated and set again afterwards.
    const bool hidden = transactionView->isColumnHidden(TransactionTableModel::WatchOnlyColumn);
    transactionProxyModel->invalidate();
    if (hidden) transactionView->setColumnHidden(TransactionTableModel::WatchOnlyColumn, true);
}

// Replaces the table's own Ctrl+C, so the shortcut copies the full transaction details as the menu
// action does.
bool TransactionView::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        QKeyEvent* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier)) {
            copyTxPlainText();
            // True ends the handling of this key press; otherwise the table would run its own copy
            // as well.
            return true;
        }
    }
    return QWidget::eventFilter(obj, event);
}

// Columns need no work here, as the stretched address column follows the new width by itself.
void TransactionView::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }
