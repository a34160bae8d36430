/*
 * Keeps the user's payment requests as table rows in step with the wallet's stored items. The
 * constructor turns the stored bytes back into records and finds the highest id. addRequest and
 * removeRows go to the wallet first and change the list only when that worked, so a view never
 * shows a new request that the wallet refused. data turns a record into cell text, with amountText
 * picking the unit, and sort reorders the list itself while it moves the views' persistent indexes
 * along.
 */
#include <qt/payment/recentrequeststablemodel.h>

#include <qt/base/guiutil.h>
#include <qt/base/optionsmodel.h>
#include <qt/base/pelorinunits.h>

#include <primitives/streams.h>

#include <QApplication>
#include <QDebug>
#include <QFont>

#include <algorithm>
#include <exception>
#include <numeric>
#include <vector>

std::string ReceiveRequestRecord::toStored() const
{
    CDataStream stream(SER_DISK, STREAM_VERSION);
    stream << *this;
    return stream.str();
}

// Reading past the end of the bytes throws, which becomes false here. The record may hold some of
// the new fields by then, so the caller has to drop it, as the constructor does.
bool ReceiveRequestRecord::fromStored(const std::string& bytes)
{
    CDataStream stream(bytes.data(), bytes.data() + bytes.size(), SER_DISK, STREAM_VERSION);
    try {
        stream >> *this;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The wallet must not be null, since it is read at once. The options may be null; amounts are then
// shown in PelorinUnits::VESK.
RecentRequestsTableModel::RecentRequestsTableModel(ReceiveRequestWallet* walletIn, OptionsModel* optionsIn,
                                                   QObject* parent)
    : QAbstractTableModel(parent), wallet(walletIn), options(optionsIn)
{
    std::vector<std::string> stored;
    wallet->readReceiveRequests(stored);
    for (const std::string& bytes : stored) {
        ReceiveRequestRecord record;
        // A value cut short would otherwise end the start-up; the other requests are still good.
        if (!record.fromStored(bytes)) {
            qWarning() << "RecentRequestsTableModel: skipped a stored request of" << bytes.size()
                       << "bytes that ends before a whole record";
            continue;
        }
        // addRequest hands out ids from 1 upwards, so an id of 0 belongs to no request made there.
        if (record.id == 0) continue;
        // Tracks the highest id whatever order the wallet reads in: after stored ids 3, 7 and 5
        // the next request gets 8.
        nReceiveRequestsMaxId = std::max(nReceiveRequestsMaxId, record.id);
        list.prepend(record);
    }
    columns << tr("Date") << tr("Label") << tr("Message") << tr("Amount");
    if (options)
        connect(options, &OptionsModel::displayUnitChanged, this, &RecentRequestsTableModel::updateDisplayUnit);
}

// Builds the index without a range check, which is why data tests the row before it touches the
// list.
QModelIndex RecentRequestsTableModel::index(int row, int column, const QModelIndex&) const
{
    return createIndex(row, column);
}

int RecentRequestsTableModel::rowCount(const QModelIndex&) const { return list.size(); }

int RecentRequestsTableModel::columnCount(const QModelIndex&) const { return columns.size(); }

QString RecentRequestsTableModel::amountText(const SendCoinsRecipient& rcp, bool forEdit) const
{
    if (rcp.isAsset)
        return PelorinUnits::formatWithUnit(rcp.assetDecimals, rcp.amount, false, PelorinUnits::separatorNever, true,
                                            rcp.assetUnit);
    // The unit is read on each call, so a changed setting shows as soon as a view asks for the
    // cell again.
    const int unit = options ? options->displayUnit() : PelorinUnits::VESK;
    return PelorinUnits::formatWithUnit(unit, rcp.amount, false,
                                        forEdit ? PelorinUnits::separatorNever : PelorinUnits::separatorStandard);
}

QVariant RecentRequestsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= list.size()) return QVariant();
    const ReceiveRequestRecord& rec = list[index.row()];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // The edit role gets the bare value: an empty label stays empty and an amount of 0 is
        // formatted, where the display role shows a note in brackets.
        const bool edit = role == Qt::EditRole;
        switch (index.column()) {
        case Date: return GUIUtil::dateTimeText(rec.date);
        case Label:
            return rec.recipient.label.isEmpty() && !edit ? tr("(no label)") : rec.recipient.label;
        case Message:
            return rec.recipient.message.isEmpty() && !edit ? tr("(no message)") : rec.recipient.message;
        case Amount:
            if (rec.recipient.amount == 0 && !edit) return tr("(no amount)");
            return amountText(rec.recipient, edit);
        default: return QVariant();
        }
    }
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == Amount) return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    if (role == Qt::FontRole && index.column() < columns.size()) {
        QFont font = QApplication::font();
        font.setPixelSize(12);
        return font;
    }
    return QVariant();
}

bool RecentRequestsTableModel::setData(const QModelIndex&, const QVariant&, int) { return true; }

QVariant RecentRequestsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size())
        return columns[section];
    return QVariant();
}

bool RecentRequestsTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (count <= 0 || row < 0 || row + count > list.size()) return false;
    for (int i = row; i < row + count; ++i) {
        const ReceiveRequestRecord& rec = list[i];
        if (!wallet->writeReceiveRequest(rec.recipient.address.toStdString(), rec.id, std::string()))
            return false;
    }
    // Qt wants the last row inclusive, while erase stops before its end: row 2 with count 3
    // announces rows 2 to 4 and erases up to, but not including, row 5.
    beginRemoveRows(parent, row, row + count - 1);
    list.erase(list.begin() + row, list.begin() + row + count);
    endRemoveRows();
    return true;
}

Qt::ItemFlags RecentRequestsTableModel::flags(const QModelIndex&) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void RecentRequestsTableModel::addRequest(const SendCoinsRecipient& recipient)
{
    ReceiveRequestRecord rec;
    // The id is used up even when the store fails, so ids may have gaps but a failed one is not
    // handed out again by this model.
    rec.id = ++nReceiveRequestsMaxId;
    rec.date = QDateTime::currentDateTime();
    rec.recipient = recipient;
    if (!wallet->writeReceiveRequest(recipient.address.toStdString(), rec.id, rec.toStored())) return;
    beginInsertRows(QModelIndex(), 0, 0);
    list.prepend(rec);
    endInsertRows();
}

namespace {

// Dates compare as the 32-bit seconds that are stored, so a fresh request and one read back follow
// the same order, and two made within one second count as equal. A column outside the four, such
// as -1, sorts by id.
bool RequestLess(const ReceiveRequestRecord& a, const ReceiveRequestRecord& b, int column)
{
    switch (column) {
    case RecentRequestsTableModel::Date:
        return static_cast<uint32_t>(a.date.toSecsSinceEpoch()) < static_cast<uint32_t>(b.date.toSecsSinceEpoch());
    case RecentRequestsTableModel::Label: return a.recipient.label < b.recipient.label;
    case RecentRequestsTableModel::Message: return a.recipient.message < b.recipient.message;
    case RecentRequestsTableModel::Amount: return a.recipient.amount < b.recipient.amount;
    default: return a.id < b.id;
    }
}

} // namespace

void RecentRequestsTableModel::sort(int column, Qt::SortOrder order)
{
    // Rows move as a layout change, so a selection keeps its requests, not its row numbers.
    Q_EMIT layoutAboutToBeChanged(QList<QPersistentModelIndex>(), QAbstractItemModel::VerticalSortHint);
    std::vector<int> perm(list.size());
    std::iota(perm.begin(), perm.end(), 0);
    // Descending order swaps the arguments instead of negating the result, which keeps a strict
    // ordering and leaves equal requests in their present order.
    std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
        return order == Qt::DescendingOrder ? RequestLess(list[b], list[a], column) : RequestLess(list[a], list[b], column);
    });
    QList<ReceiveRequestRecord> sorted;
    // The inverse of perm, from old row to new. Amounts 9, 2, 5 sorted upwards give perm 1, 2, 0
    // and newRow 2, 0, 1, so a selection on the 9 moves from row 0 to row 2.
    std::vector<int> newRow(list.size());
    for (size_t i = 0; i < perm.size(); ++i) {
        sorted.append(list[perm[i]]);
        newRow[perm[i]] = static_cast<int>(i);
    }
    // Taken before the list is replaced; the new indexes must match these one for one, so an index
    // out of range gets an invalid partner rather than being left out.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& idx : before)
        after.append(idx.row() >= 0 && idx.row() < list.size() ? index(newRow[idx.row()], idx.column()) : QModelIndex());
    list = sorted;
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged(QList<QPersistentModelIndex>(), QAbstractItemModel::VerticalSortHint);
}

void RecentRequestsTableModel::updateDisplayUnit()
{
    columns[Amount] = tr("Amount");
    Q_EMIT headerDataChanged(Qt::Horizontal, Amount, Amount);
}
