#ifndef VESK_QT_PEERTABLEMODEL_H
#define VESK_QT_PEERTABLEMODEL_H

#include <net/net.h>
#include <p2p/peerstate.h>

#include <QAbstractTableModel>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class QTimer;

/** One peer as the table shows it: the connection's record and, when the chain lock was free,
 *  its protocol state. */
struct PeerTableRow {
    CPeerStats nodeStats;
    CPeerStateStats nodeStateStats;
    bool fNodeStateStatsAvailable = false;
};
using PeerRowStats = PeerTableRow;

/** Orders rows by one column; descending swaps the operands, so a stable sort keeps ties. */
class PeerRowLess
{
public:
    PeerRowLess(int column, Qt::SortOrder order) : column(column), order(order) {}
    bool operator()(const PeerTableRow& left, const PeerTableRow& right) const;

private:
    int column;
    Qt::SortOrder order;
};

/** The snapshot the view reads between refreshes. */
class PeerTableCache
{
public:
    std::vector<PeerTableRow> cachedNodeStats;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    std::map<int, int> mapNodeRows;

    /** Reloads from the connection manager; empty without one. */
    void reloadPeerCache();
    /** Builds the rows of these records; the state statistics only if the chain lock is free. */
    void reloadFrom(std::vector<CPeerStats> records);
};

class PeerTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum ColumnIndex {
        NodeIdColumn = 0,
        AddressColumn = 1,
        UserAgentColumn = 2,
        PingColumn = 3,
    };

    // Owned by the client model; the model needs nothing of it, so it names only its parent.
    explicit PeerTableModel(QObject* parent);
    ~PeerTableModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;

    int rowOfNode(int nodeId) const;
    const PeerTableRow* peerAt(int row) const;
    void startPeriodicRefresh();
    void stopPeriodicRefresh();
    /** Whether the refresh timer runs (the console's visibility drives it). */
    bool periodicRefreshActive() const;

public Q_SLOTS:
    void refresh();

private:
    QStringList columns;
    std::unique_ptr<PeerTableCache> priv;
    QTimer* timer;
};

#endif // VESK_QT_PEERTABLEMODEL_H
