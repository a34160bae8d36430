/*
 * Presents four specialised lists over the transaction history model: locked outputs, candy, asset
 * issues and application registrations. Each constructor sets the column titles and tells the base
 * class where the status, address and amount columns are. Each data() takes the record from the
 * index, passes a shared set of roles to the base, and answers the rest from its own columns and
 * record fields. Display values are formatted text, while edit values are often raw numbers or
 * come from the base. The helpers at the top keep alignment, headers, icons and lock colours the
 * same across the lists.
 */
#include <qt/models/forkrecordmodels.h>

#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>

#include <app/identifiers.h>
#include <consensus/forkconsensus.h>

#include <QColor>

namespace {

// Kept as int, since an alignment role is answered with a plain number in a QVariant.
constexpr int ROW_ALIGN_LEFT = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int ROW_ALIGN_RIGHT = Qt::AlignRight | Qt::AlignVCenter;

const QColor COLOR_INVALID(128, 128, 128);
const QColor COLOR_LOCKING(255, 0, 0);
const QColor COLOR_UNLOCKED(0, 128, 0);

// Matches no real column, because RecordOf() turns away indexes with a negative column.
constexpr int NO_COLUMN = -1;

/** The roles every fork list answers as the history table does. */
bool AnsweredByBase(int role)
{
    // Each of the four data() methods asks this before its own switch, so a case added there for
    // one of these roles would not be reached. A role added here changes all four lists.
    switch (role) {
    case Qt::DecorationRole:
    case Qt::ToolTipRole:
    case Qt::FontRole:
    case TransactionTableModel::DateRole:
    case TransactionTableModel::WatchOnlyFlagRole:
    case TransactionTableModel::WatchOnlyIconRole:
    case TransactionTableModel::AddressTextRole:
    case TransactionTableModel::AddressLabelRole:
    case TransactionTableModel::SubTxIdRole:
    case TransactionTableModel::TxHashTextRole:
    case TransactionTableModel::RawTxHexRole:
    case TransactionTableModel::CountsForBalanceRole:
    case TransactionTableModel::StatusCodeRole:
        return true;
    default:
        return false;
    }
}

const TransactionRecord* RecordOf(const QModelIndex& index)
{
    // Null tells data() to answer with an empty value. The pointer is cast without a type check,
    // so the index has to come from a model that stores a TransactionRecord in it.
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.model()) return nullptr;
    return static_cast<const TransactionRecord*>(index.internalPointer());
}

QVariant Alignment(int column, int columnCount, bool lastRight)
{
    if (column < 0 || column >= columnCount) return QVariant();
    // Only the last column goes right, and only when the list asks for it. With 10 columns and
    // lastRight set, column 9 is right-aligned and column 8 left-aligned.
    return lastRight && column == columnCount - 1 ? ROW_ALIGN_RIGHT : ROW_ALIGN_LEFT;
}

QVariant Header(const QStringList& columns, int section, Qt::Orientation orientation, int role, bool lastRight,
                const QString& tooltip)
{
    // Vertical headers and sections outside the title list get no value, so the lookup below stays
    // in range.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns.size()) return QVariant();
    switch (role) {
    case Qt::DisplayRole: return columns[section];
    case Qt::TextAlignmentRole: return Alignment(section, columns.size(), lastRight);
    // An empty tooltip becomes an invalid variant, which tells the view that there is none.
    case Qt::ToolTipRole: return tooltip.isEmpty() ? QVariant() : QVariant(tooltip);
    default: return QVariant();
    }
}

/** The history table's summary with its closing amount replaced by the list's own. */
QString Summary(const TransactionTableModel& model, const QModelIndex& index, const TransactionRecord* rec,
                const QString& amount)
{
    // The class name in the call skips virtual dispatch. Without it the locked list's data() would
    // answer, call Summary() again and never end.
    const QString summary = model.TransactionTableModel::data(index, TransactionTableModel::SummaryTextRole).toString();
    // Has to be formatted just as the base formats the amount that closes its summary, because
    // only its length is used for the cut.
    const QString historyAmount = model.amountText(rec, false, PelorinUnits::separatorNever);
    // Cuts by length, not by search. A summary of 40 characters with a history amount of 10 keeps
    // its first 30, and the list's own amount follows.
    return summary.left(summary.size() - historyAmount.size()) + amount;
}

QString UnitOf(const TransactionRecord* rec)
{
    // An asset record names its own unit; a coin record uses the fixed VESK name, whatever display
    // unit is set.
    return rec->isCoin ? PelorinUnits::name(PelorinUnits::VESK) : QString::fromStdString(rec->assetData.assetUnit);
}

QVariant LockStatusColor(const TransactionRecord* rec)
{
    // A conflicted record is grey whatever its unlock height, so this test comes first.
    if (rec->status.status == TransactionStatus::Conflicted) return COLOR_INVALID;
    // The unlock height itself already counts as unlocked. For an unlock height of 500, a chain
    // height of 499 gives the locking colour and 500 the unlocked one.
    return g_nChainHeight.load() < rec->getEffectiveUnlockHeight() ? COLOR_LOCKING : COLOR_UNLOCKED;
}

/** Status and watch-only icons as in the history; the direction beside the address where a list has one. */
QVariant PlainIcon(const TransactionTableModel& model, const TransactionRecord* rec, int column, int addressColumn)
{
    // These are the base class's column numbers, so a list passed here has to keep its status and
    // watch-only columns in the same places.
    if (column == TransactionTableModel::StatusColumn) return model.statusIcon(rec);
    if (column == TransactionTableModel::WatchOnlyColumn) return model.watchOnlyIcon(rec);
    // A list with no direction icon passes NO_COLUMN, which matches nothing.
    if (column == addressColumn) return model.directionIcon(rec);
    return QVariant();
}

// The options model may be null; amounts are then shown in VESK.
int DisplayUnit(const OptionsModel* options) { return options ? options->displayUnit() : PelorinUnits::VESK; }

} // namespace

// ---- Locked outputs ------------------------------------------------------------------------

LockedTransactionTableModel::LockedTransactionTableModel(const PlatformStyle* platformStyle, CWallet* wallet,
                                                         int recordKind, OptionsModel* optionsModel,
                                                         AddressTableModel* addressTableModel, QObject* parent)
    : TransactionTableModel(platformStyle, wallet, recordKind, optionsModel, addressTableModel, parent)
{
    // Titles are found by position, so their order has to match the column values that data()
    // switches on. The two empty ones leave the icon columns without a title.
    columns = QStringList() << QString() << QString() << tr("Date") << tr("Type") << tr("Assets name")
                            << tr("Address / Label") << tr("Locked Month") << tr("Unlocked Height")
                            << tr("Locked Status") << PelorinUnits::amountColumnTitle(DisplayUnit(optionsModel));
    // These three tell the base which columns to treat as status, address and amount, since the
    // numbers differ from list to list.
    statusColumn = StatusColumn;
    addressColumn = AddressColumn;
    amountColumn = AmountColumn;
}

QVariant LockedTransactionTableModel::data(const QModelIndex& index, int role) const
{
    const TransactionRecord* rec = RecordOf(index);
    // A record without a lock gives an empty value for every role, even those the base would
    // answer.
    if (!rec || !rec->hasLock) return QVariant();
    if (AnsweredByBase(role)) return TransactionTableModel::data(index, role);
    const int column = index.column();
    // The value for sorting: a coin record counts its locked amount, an asset record the amount in
    // its common data.
    const CAmount sortAmount = rec->isCoin ? rec->lockedAmount : rec->commonData.amount;

    switch (role) {
    // The status and watch-only columns have no text and fall to the default; their icons come
    // through the decoration role.
    case Qt::DisplayRole:
        switch (column) {
        case DateColumn: return dateText(rec);
        case TypeColumn: return typeText(rec);
        case AssetsNameColumn: return assetNameText(rec);
        case AddressColumn: return addressText(rec, false);
        case LockedMonthColumn: return lockMonthsText(rec);
        case UnlockHeightColumn: return unlockHeightText(rec);
        case LockStatusColumn: return lockStateText(rec);
        // Screen text always has digit separators. The text roles below leave them out, so their
        // amounts can be read as plain numbers.
        case AmountColumn: return lockedAmountText(rec, true, PelorinUnits::separatorAlways);
        default: return QVariant();
        }
    case Qt::EditRole:
        switch (column) {
        // The base handles these three by its own column numbers, so they have to stand in the
        // same places here as in the history table.
        case StatusColumn:
        case WatchOnlyColumn:
        case DateColumn: return TransactionTableModel::data(index, role);
        case TypeColumn: return typeText(rec);
        case AssetsNameColumn: return assetNameText(rec);
        case AddressColumn: return addressText(rec, true);
        // Turned into a number so that 6 sorts before 12, which it would not as text. Text that is
        // not a whole number becomes 0.
        case LockedMonthColumn: return lockMonthsText(rec).toInt();
        // Heights and amounts are given as qint64, so a sort on the edit role compares numbers and
        // not formatted text.
        case UnlockHeightColumn: return qint64(rec->getEffectiveUnlockHeight());
        case LockStatusColumn: return lockStateText(rec);
        case AmountColumn: return qint64(sortAmount);
        default: return QVariant();
        }
    case Qt::TextAlignmentRole: return Alignment(column, columns.size(), true);
    case Qt::ForegroundRole:
        if (column == AddressColumn) return addressColor(rec);
        // The colour follows the chain height at the time of the call, so a repaint after the
        // unlock height shows the new state.
        if (column == LockStatusColumn) return LockStatusColor(rec);
        return QVariant();
    case RecordTypeRole: return int(rec->type);
    case DetailsHtmlRole: return priv->detailsHtml(rec, DisplayUnit(optionsModel), !rec->isCoin);
    // This role and AssetAmountRole answer for coin and asset records alike; CoinRecordRole tells
    // the reader which kind it has.
    case CoinAmountRole: return qint64(rec->lockedAmount);
    case SummaryTextRole:
        // The only one of the four lists that rewrites the summary: the history's closing amount
        // gives way to the locked amount.
        return Summary(*this, index, rec, lockedAmountText(rec, false, PelorinUnits::separatorNever));
    case AmountTextRole: return lockedAmountText(rec, false, PelorinUnits::separatorNever);
    case PlainIconRole: return PlainIcon(*this, rec, column, AddressColumn);
    case LockMonthsRole: return lockMonthsText(rec);
    case UnlockHeightRole: return unlockHeightText(rec);
    case LockStateRole: return lockStateText(rec);
    case AssetNameRole: return assetNameText(rec);
    case AssetDecimalsRole: return int(rec->assetData.decimals);
    case AssetAmountRole: return qint64(rec->commonData.amount);
    case AmountUnitRole: return UnitOf(rec);
    case CoinRecordRole: return rec->isCoin;
    default: return QVariant();
    }
}

QVariant LockedTransactionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    QString tooltip;
    // The texts are chosen only for the tooltip role, as Header() ignores them for the others. The
    // asset name column has no case and so shows no tooltip.
    if (role == Qt::ToolTipRole) {
        switch (section) {
        case StatusColumn:
            tooltip = tr("Locked transaction status. Hover over this field to show number of confirmations.");
            break;
        case WatchOnlyColumn:
            tooltip = tr("Whether or not a watch-only address is involved in this locked transaction.");
            break;
        case DateColumn: tooltip = tr("Date and time that the locked transaction was received."); break;
        case TypeColumn: tooltip = tr("Type of locked transaction."); break;
        case AddressColumn: tooltip = tr("User-defined intent/purpose of the locked transaction."); break;
        case LockedMonthColumn: tooltip = tr("Locked month of transaction."); break;
        case UnlockHeightColumn: tooltip = tr("Unlocked height of transaction."); break;
        case LockStatusColumn: tooltip = tr("Current locked status: locking or unlocked."); break;
        case AmountColumn: tooltip = tr("Amount removed from or added to locked balance."); break;
        default: break;
        }
    }
    // Passing true right-aligns the last title, in line with the amounts that data() aligns the
    // same way.
    return Header(columns, section, orientation, role, true, tooltip);
}

// ---- Candy ---------------------------------------------------------------------------------

CandyTableModel::CandyTableModel(const PlatformStyle* platformStyle, CWallet* wallet, int recordKind,
                                 OptionsModel* optionsModel, AddressTableModel* addressTableModel, QObject* parent)
    : TransactionTableModel(platformStyle, wallet, recordKind, optionsModel, addressTableModel, parent)
{
    // Six titles in the order of this list's own columns. The amount title names no unit, because
    // rows may hold different assets.
    columns = QStringList() << QString() << QString() << tr("Date") << tr("Assets name") << tr("Address / Label")
                            << tr("Assets amount");
    statusColumn = StatusColumn;
    addressColumn = AddressColumn;
    // The amount is in each candy's own asset: a unit change leaves its title.
    amountColumn = NO_COLUMN;
}

QVariant CandyTableModel::data(const QModelIndex& index, int role) const
{
    const TransactionRecord* rec = RecordOf(index);
    // Unlike the locked list, this one has no further condition on the record: each record the
    // model holds is shown.
    if (!rec) return QVariant();
    if (AnsweredByBase(role)) return TransactionTableModel::data(index, role);
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case DateColumn: return dateText(rec);
        case AssetsNameColumn: return assetNameText(rec);
        // The same plain address text serves display and edit, so what is shown is also what is
        // sorted.
        case AddressColumn: return addressPlainText(rec);
        case AmountColumn: return candyAmountText(rec, true, PelorinUnits::separatorAlways);
        default: return QVariant();
        }
    case Qt::EditRole:
        switch (column) {
        case StatusColumn:
        case DateColumn: return TransactionTableModel::data(index, role);
        case AssetsNameColumn: return assetNameText(rec);
        case AddressColumn: return addressPlainText(rec);
        // The raw amount in the asset's smallest units. Assets with different decimals are thus
        // ordered by this number and not by the amount shown.
        case AmountColumn: return qint64(rec->candyAmount);
        default: return QVariant();
        }
    case Qt::TextAlignmentRole: return Alignment(column, columns.size(), true);
    case Qt::ForegroundRole: return column == AddressColumn ? addressColor(rec) : QVariant();
    case RecordTypeRole: return int(rec->type);
    case DetailsHtmlRole: return priv->detailsHtml(rec, DisplayUnit(optionsModel), false);
    // The candy amount answers both this role and AssetAmountRole; AssetDecimalsRole and
    // AmountUnitRole say how to read it.
    case CoinAmountRole: return qint64(rec->candyAmount);
    // Passed on with the base's own wording, closing amount included.
    case SummaryTextRole: return TransactionTableModel::data(index, role);
    case AmountTextRole: return candyAmountText(rec, false, PelorinUnits::separatorNever);
    case PlainIconRole: return PlainIcon(*this, rec, column, AddressColumn);
    case LockMonthsRole: return lockMonthsText(rec);
    case UnlockHeightRole: return unlockHeightText(rec);
    case LockStateRole: return lockStateText(rec);
    case AssetNameRole: return assetNameText(rec);
    case AssetDecimalsRole: return int(rec->assetData.decimals);
    case AssetAmountRole: return qint64(rec->candyAmount);
    case AmountUnitRole: return UnitOf(rec);
    case CoinRecordRole: return rec->isCoin;
    default: return QVariant();
    }
}

QVariant CandyTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    QString tooltip;
    if (role == Qt::ToolTipRole) {
        switch (section) {
        case DateColumn: tooltip = tr("Date and time that the candy was received."); break;
        case AssetsNameColumn: tooltip = tr("The Assets name of the candy."); break;
        case AddressColumn: tooltip = tr("User-defined intent/purpose of the candy receive."); break;
        case AmountColumn: tooltip = tr("Amount removed from or added to balance."); break;
        // The two icon columns have no text of their own here and end up without a tooltip.
        default: break;
        }
    }
    return Header(columns, section, orientation, role, true, tooltip);
}

// ---- Asset issues --------------------------------------------------------------------------

AssetsDistributeRecordModel::AssetsDistributeRecordModel(const PlatformStyle* platformStyle, CWallet* wallet,
                                                         int recordKind, OptionsModel* optionsModel,
                                                         AddressTableModel* addressTableModel, QObject* parent)
    : TransactionTableModel(platformStyle, wallet, recordKind, optionsModel, addressTableModel, parent)
{
    // The asset name stands before the type here, the reverse of the locked list, so column
    // numbers cannot be carried over between the two.
    columns = QStringList() << QString() << QString() << tr("Date") << tr("Assets name") << tr("Type")
                            << tr("Address / Label") << PelorinUnits::amountColumnTitle(DisplayUnit(optionsModel));
    statusColumn = StatusColumn;
    addressColumn = AddressColumn;
    // The title is built from the display unit, so the base is told where it is and can rename it
    // when the unit changes.
    amountColumn = AmountColumn;
}

QString AssetsDistributeRecordModel::assetIdText(const TransactionRecord* rec)
{
    // A first issue creates the asset, so its ID is derived by hashing the issue data. A later
    // issue already carries the ID in its common data, and other record types give an empty text.
    if (rec->type == TransactionRecord::FirstDistribute) {
        // The hash type and version go into the ID, so both have to match what the rest of the
        // program uses for the same asset.
        return QString::fromStdString(HashAssetIssue(rec->assetData, ID_HASH_TYPE, ID_HASH_VERSION).ToString());
    }
    if (rec->type == TransactionRecord::AddDistribute) return QString::fromStdString(rec->commonData.assetId.ToString());
    return QString();
}

QVariant AssetsDistributeRecordModel::data(const QModelIndex& index, int role) const
{
    const TransactionRecord* rec = RecordOf(index);
    if (!rec) return QVariant();
    if (AnsweredByBase(role)) return TransactionTableModel::data(index, role);
    const int column = index.column();
    // The two issue types keep their amount in different fields. Other record types leave it at 0,
    // which is then their sort value.
    CAmount issued = 0;
    if (rec->type == TransactionRecord::FirstDistribute) issued = rec->assetData.firstIssueAmount;
    if (rec->type == TransactionRecord::AddDistribute) issued = rec->commonData.amount;
    // Separates a true issue of 0 from a record that is no issue at all, since issued is 0 in both
    // cases.
    const bool issueType = rec->type == TransactionRecord::FirstDistribute || rec->type == TransactionRecord::AddDistribute;

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case DateColumn: return dateText(rec);
        case AssetsNameColumn: return assetNameText(rec);
        case TypeColumn: return distributeTypeText(rec);
        case AddressColumn: return addressPlainText(rec);
        case AmountColumn: return distributeAmountText(rec, true, PelorinUnits::separatorAlways);
        default: return QVariant();
        }
    case Qt::EditRole:
        switch (column) {
        case StatusColumn:
        case WatchOnlyColumn:
        case DateColumn: return TransactionTableModel::data(index, role);
        case AssetsNameColumn: return assetNameText(rec);
        case TypeColumn: return distributeTypeText(rec);
        case AddressColumn: return addressPlainText(rec);
        // The raw number, so that 900 sorts before 1,000; as displayed text the order would be
        // reversed.
        case AmountColumn: return qint64(issued);
        default: return QVariant();
        }
    case Qt::TextAlignmentRole: return Alignment(column, columns.size(), true);
    case Qt::ForegroundRole:
        // The address column keeps its own colour even for a conflicted record; the other columns
        // turn grey.
        if (column == AddressColumn) return addressColor(rec);
        if (rec->status.status == TransactionStatus::Conflicted) return COLOR_INVALID;
        return QVariant();
    case RecordTypeRole: return int(rec->type);
    case DetailsHtmlRole: return priv->detailsHtml(rec, DisplayUnit(optionsModel), true);
    // What is issued is an amount of the asset, reported by AssetAmountRole, so the coin amount is
    // a fixed 0.
    case CoinAmountRole: return 0;
    case SummaryTextRole: return TransactionTableModel::data(index, role);
    case AmountTextRole: return distributeAmountText(rec, true, PelorinUnits::separatorNever);
    case PlainIconRole: return PlainIcon(*this, rec, column, AddressColumn);
    case AssetNameRole: return assetNameText(rec);
    // Records that are no issue have no ID to give, so the asset name is returned in its place.
    case AssetIdRole: return issueType ? assetIdText(rec) : assetNameText(rec);
    case AssetDecimalsRole: return int(rec->assetData.decimals);
    case AssetAmountRole:
        // The type of the answer depends on the record: a number for the two issue types, the
        // unit's text for others. A caller has to check the record type before it calculates with
        // the value.
        if (issueType) return qint64(issued);
        return QString::fromStdString(rec->assetData.assetUnit);
    case AmountUnitRole: return QString::fromStdString(rec->assetData.assetUnit);
    default: return QVariant();
    }
}

QVariant AssetsDistributeRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    QString tooltip;
    // As in the other lists, a section without a case leaves the text empty and Header() returns
    // no tooltip.
    if (role == Qt::ToolTipRole) {
        switch (section) {
        case DateColumn: tooltip = tr("Date and time that the assets was distributed."); break;
        case AssetsNameColumn: tooltip = tr("Assets name of distribute."); break;
        case TypeColumn: tooltip = tr("Type of assets distribute."); break;
        case AddressColumn: tooltip = tr("User-defined intent/purpose of the assets distribute."); break;
        case AmountColumn: tooltip = tr("Amount removed from or added to balance."); break;
        default: break;
        }
    }
    return Header(columns, section, orientation, role, true, tooltip);
}

// ---- Application registrations -------------------------------------------------------------

ApplicationsRegistRecordModel::ApplicationsRegistRecordModel(const PlatformStyle* platformStyle, CWallet* wallet,
                                                             int recordKind, OptionsModel* optionsModel,
                                                             AddressTableModel* addressTableModel, QObject* parent)
    : TransactionTableModel(platformStyle, wallet, recordKind, optionsModel, addressTableModel, parent)
{
    // This list ends with an address instead of an amount, which is why its last column is
    // left-aligned in data() and headerData().
    columns = QStringList() << QString() << QString() << tr("Date") << tr("Application Name") << tr("Application ID")
                            << tr("Manager Address");
    statusColumn = StatusColumn;
    // The base reads the address column again at each new block without checking for none.
    addressColumn = ManagerAddressColumn;
    // With no amount column there is no title for a change of display unit to rename.
    amountColumn = NO_COLUMN;
}

QString ApplicationsRegistRecordModel::appIdText(const TransactionRecord* rec)
{
    // The ID is not stored in the record; it is hashed from the registration data at each call. A
    // change to that data, the hash type or the version gives another ID.
    return QString::fromStdString(HashAppRegistration(rec->appData, ID_HASH_TYPE, ID_HASH_VERSION).ToString());
}

QVariant ApplicationsRegistRecordModel::data(const QModelIndex& index, int role) const
{
    const TransactionRecord* rec = RecordOf(index);
    if (!rec) return QVariant();
    if (AnsweredByBase(role)) return TransactionTableModel::data(index, role);
    const int column = index.column();
    // Read once before the switch, because the name column and AppNameRole both return it.
    const QString appName = QString::fromStdString(rec->appData.appName);

    switch (role) {
    // Display and edit share one switch, since name, ID and address read the same in both. Only
    // the first three columns tell the roles apart.
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case StatusColumn:
        // On display these columns show an icon and no text. For sorting, the base supplies the
        // value.
        case WatchOnlyColumn: return role == Qt::EditRole ? TransactionTableModel::data(index, role) : QVariant();
        // Displayed as text but sorted by the base's edit value, so the order does not depend on
        // how the date is written.
        case DateColumn: return role == Qt::EditRole ? TransactionTableModel::data(index, role) : QVariant(dateText(rec));
        case AppNameColumn: return appName;
        case AppIdColumn: return appIdText(rec);
        case ManagerAddressColumn: return addressText(rec, false);
        default: return QVariant();
        }
    // Passing false keeps every column on the left, the last one included.
    case Qt::TextAlignmentRole: return Alignment(column, columns.size(), false);
    case RecordTypeRole: return int(rec->type);
    case DetailsHtmlRole: return priv->detailsHtml(rec, DisplayUnit(optionsModel), false);
    // The coin side of a registration is its locked amount, which AmountTextRole below gives as
    // text without separators.
    case CoinAmountRole: return qint64(rec->lockedAmount);
    case SummaryTextRole: return TransactionTableModel::data(index, role);
    case AmountTextRole: return lockedAmountText(rec, false, PelorinUnits::separatorNever);
    // NO_COLUMN leaves the manager address without a direction icon, although addressColumn is set
    // for the base.
    case PlainIconRole: return PlainIcon(*this, rec, column, NO_COLUMN);
    case LockMonthsRole: return lockMonthsText(rec);
    case UnlockHeightRole: return unlockHeightText(rec);
    case LockStateRole: return lockStateText(rec);
    case AppIdRole: return appIdText(rec);
    case AppNameRole: return appName;
    default: return QVariant();
    }
}

QVariant ApplicationsRegistRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    QString tooltip;
    if (role == Qt::ToolTipRole) {
        switch (section) {
        case DateColumn: tooltip = tr("Date and time that the application was registed."); break;
        case AppNameColumn: tooltip = tr("Application Name of assets regist."); break;
        case AppIdColumn: tooltip = tr("Application ID of assets regist."); break;
        case ManagerAddressColumn: tooltip = tr("Manager address of assets regist."); break;
        default: break;
        }
    }
    // The false has to agree with the one in data(), or the last title and its cells would be
    // aligned differently.
    return Header(columns, section, orientation, role, false, tooltip);
}
