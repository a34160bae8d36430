#include <qt/models/peertablemodel.h>

#include <qt/base/guiutil.h>

#include <QTimer>

#include <algorithm>

bool PeerRowLess::operator()(const PeerTableRow& left, const PeerTableRow& right) const
{
    const CPeerStats* a = &left.nodeStats;
    const CPeerStats* b = &right.nodeStats;
    if (order == Qt::DescendingOrder) std::swap(a, b);
    switch (column) {
    case PeerTableModel::NodeIdColumn:
        return a->nPeerId < b->nPeerId;
    case PeerTableModel::AddressColumn:
        return a->strConnectName < b->strConnectName;
    case PeerTableModel::UserAgentColumn:
        return a->strPrintableSubVer < b->strPrintableSubVer;
    case PeerTableModel::PingColumn:
        return a->dBestPingSeconds < b->dBestPingSeconds;
    }
    return false;
}

void PeerTableCache::reloadPeerCache()
{
    std::vector<CPeerStats> records;
    if (g_connman) g_connman->CollectPeerStats(records);
    reloadFrom(std::move(records));
}

void PeerTableCache::reloadFrom(std::vector<CPeerStats> records)
{
    cachedNodeStats.clear();
    cachedNodeStats.reserve(records.size());
    for (CPeerStats& record : records) {
        PeerTableRow row;
        row.nodeStats = std::move(record);
        cachedNodeStats.push_back(std::move(row));
    }

    // The window never waits for the node: with the lock busy this refresh simply has no state.
    std::vector<PeerStateQuery> queries(cachedNodeStats.size());
    for (size_t i = 0; i < cachedNodeStats.size(); ++i) queries[i].nPeerId = cachedNodeStats[i].nodeStats.nPeerId;
    if (TryGetPeerStateStats(queries)) {
        for (size_t i = 0; i < cachedNodeStats.size(); ++i) {
            cachedNodeStats[i].fNodeStateStatsAvailable = queries[i].fFound;
            if (queries[i].fFound) cachedNodeStats[i].nodeStateStats = std::move(queries[i].stats);
        }
    }

    if (sortColumn >= 0) {
        std::stable_sort(cachedNodeStats.begin(), cachedNodeStats.end(), PeerRowLess(sortColumn, sortOrder));
    }

    mapNodeRows.clear();
    for (size_t i = 0; i < cachedNodeStats.size(); ++i) {
        mapNodeRows.emplace(cachedNodeStats[i].nodeStats.nPeerId, int(i));
    }
}

PeerTableModel::PeerTableModel(QObject* parent)
    : QAbstractTableModel(parent), priv(new PeerTableCache), timer(nullptr)
{
    columns << tr("NodeId") << tr("Node/Service") << tr("User Agent") << tr("Ping");
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &PeerTableModel::refresh);
    timer->setInterval(1000);
    refresh();
}

PeerTableModel::~PeerTableModel() = default;

void PeerTableModel::startPeriodicRefresh() { timer->start(); }

void PeerTableModel::stopPeriodicRefresh() { timer->stop(); }

bool PeerTableModel::periodicRefreshActive() const { return timer->isActive(); }

int PeerTableModel::rowCount(const QModelIndex&) const { return int(priv->cachedNodeStats.size()); }

int PeerTableModel::columnCount(const QModelIndex&) const { return columns.length(); }

QVariant PeerTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    const auto* row = static_cast<const PeerTableRow*>(index.internalPointer());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case NodeIdColumn:
            return row->nodeStats.nPeerId;
        case AddressColumn:
            return QString::fromStdString(row->nodeStats.strConnectName);
        case UserAgentColumn:
            return QString::fromStdString(row->nodeStats.strPrintableSubVer);
        case PingColumn:
            return GUIUtil::pingTimeText(row->nodeStats.dBestPingSeconds);
        }
    } else if (role == Qt::TextAlignmentRole) {
        if (index.column() == PingColumn) return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    }
    return QVariant();
}

QVariant PeerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size()) {
        return columns[section];
    }
    return QVariant();
}

Qt::ItemFlags PeerTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QModelIndex PeerTableModel::index(int row, int column, const QModelIndex&) const
{
    if (row < 0 || row >= rowCount()) return QModelIndex();
    return createIndex(row, column, const_cast<PeerTableRow*>(&priv->cachedNodeStats[size_t(row)]));
}

const PeerTableRow* PeerTableModel::peerAt(int row) const
{
    if (row < 0 || row >= rowCount()) return nullptr;
    return &priv->cachedNodeStats[size_t(row)];
}

void PeerTableModel::refresh()
{
    Q_EMIT layoutAboutToBeChanged();
    priv->reloadPeerCache();
    Q_EMIT layoutChanged();
}

int PeerTableModel::rowOfNode(int nodeId) const
{
    auto it = priv->mapNodeRows.find(nodeId);
    return it == priv->mapNodeRows.end() ? -1 : it->second;
}

void PeerTableModel::sort(int column, Qt::SortOrder order)
{
    priv->sortColumn = column;
    priv->sortOrder = order;
    refresh();
}
