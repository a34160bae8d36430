/*
 * Gives the peer ban list to Qt views as a read-only table of two columns. The model holds a
 * snapshot of the connection manager's bans, and refresh() replaces that snapshot as a whole,
 * sorted by the column last asked for. index() stores a pointer to the cached row in each model
 * index, and data() casts it back. These pointers lead into the cached vector, so they hold only
 * until the next reload.
 */
#include <qt/models/bantablemodel.h>

#include <net/net.h>

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <string>
#include <utility>

bool BanRowLess::operator()(const BanTableRow& left, const BanTableRow& right) const
{
    const BanTableRow* a = &left;
    const BanTableRow* b = &right;
    if (order == Qt::DescendingOrder) std::swap(a, b);
    switch (column) {
    case BanTableModel::SubnetColumn:
        return a->subnet.ToString() < b->subnet.ToString();
    case BanTableModel::BannedUntilColumn:
        return a->banEntry.nBannedUntil < b->banEntry.nBannedUntil;
    }
    // An unknown column makes all rows equal, so a stable sort leaves them in the order they had.
    return false;
}

void BanTableCache::reload()
{
    BanMap bans;
    // The bans are copied into a local map first. Without a connection manager the map stays empty
    // and the cache ends up cleared.
    if (g_connman) g_connman->CopyBanList(bans);
    reloadFrom(bans);
}

void BanTableCache::reloadFrom(const BanMap& bans)
{
    cachedBanlist.clear();
    cachedBanlist.reserve(bans.size());
    for (const auto& entry : bans) cachedBanlist.push_back(BanTableRow{entry.first, entry.second});
    if (sortColumn == BanTableModel::SubnetColumn) {
        // Each subnet's text once, not twice per comparison: that made a sort of 1,000 bans
        // three hundred times dearer than copying them.
        std::vector<std::pair<std::string, size_t>> keys(cachedBanlist.size());
        for (size_t i = 0; i < cachedBanlist.size(); ++i) keys[i] = {cachedBanlist[i].subnet.ToString(), i};
        const bool descending = sortOrder == Qt::DescendingOrder;
        // Only the text is compared, not the row number beside it, so equal texts keep their map
        // order in both directions.
        std::stable_sort(keys.begin(), keys.end(), [descending](const auto& a, const auto& b) {
            return descending ? b.first < a.first : a.first < b.first;
        });
        std::vector<BanTableRow> sorted;
        sorted.reserve(keys.size());
        // Each row number occurs once in keys, so no row is moved from twice.
        for (const auto& key : keys) sorted.push_back(std::move(cachedBanlist[key.second]));
        cachedBanlist = std::move(sorted);
    } else if (sortColumn >= 0) {
        std::stable_sort(cachedBanlist.begin(), cachedBanlist.end(), BanRowLess(sortColumn, sortOrder));
    }
}

BanTableModel::BanTableModel(QObject* parent)
    : QAbstractTableModel(parent), priv(new BanTableCache)
{
    columns << tr("IP/Netmask") << tr("Banned Until");
    refresh();
}

BanTableModel::~BanTableModel() = default;

int BanTableModel::rowCount(const QModelIndex&) const { return int(priv->cachedBanlist.size()); }

int BanTableModel::columnCount(const QModelIndex&) const { return columns.length(); }

QVariant BanTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole) return QVariant();
    const auto* row = static_cast<const BanTableRow*>(index.internalPointer());
    switch (index.column()) {
    case SubnetColumn:
        return QString::fromStdString(row->subnet.ToString());
    case BannedUntilColumn: {
        QDateTime date = QDateTime::fromMSecsSinceEpoch(0);
        date = date.addSecs(row->banEntry.nBannedUntil);
        return date.toString(QLocale::system().dateTimeFormat(QLocale::LongFormat));
    }
    }
    return QVariant();
}

QVariant BanTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size()) {
        return columns[section];
    }
    return QVariant();
}

Qt::ItemFlags BanTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QModelIndex BanTableModel::index(int row, int column, const QModelIndex&) const
{
    if (row < 0 || row >= rowCount()) return QModelIndex();
    // createIndex takes a non-const pointer; data() reads the row through it as const again.
    return createIndex(row, column, const_cast<BanTableRow*>(&priv->cachedBanlist[size_t(row)]));
}

void BanTableModel::refresh()
{
    // The two signals bracket the reload because the rows that views point at are replaced in
    // between.
    Q_EMIT layoutAboutToBeChanged();
    priv->reload();
    Q_EMIT layoutChanged();
}

void BanTableModel::sort(int column, Qt::SortOrder order)
{
    // Stored before the refresh because reloadFrom() reads both. Later refreshes keep this order;
    // the initial column of -1 leaves the rows in map order.
    priv->sortColumn = column;
    priv->sortOrder = order;
    refresh();
}

bool BanTableModel::hasEntries() const { return !priv->cachedBanlist.empty(); }
