#ifndef VESK_QT_BANTABLEMODEL_H
#define VESK_QT_BANTABLEMODEL_H

#include <net/addrdb.h>
#include <net/netaddress.h>

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>
#include <vector>


struct BanTableRow {
    CNetworkSubnet subnet;
    CBanRecord banEntry;
};

/** Orders rows by one column; descending swaps the operands, so a stable sort keeps ties. */
class BanRowLess
{
public:
    BanRowLess(int column, Qt::SortOrder order) : column(column), order(order) {}
    bool operator()(const BanTableRow& left, const BanTableRow& right) const;

private:
    int column;
    Qt::SortOrder order;
};

/** The snapshot of the ban map the view reads between refreshes. */
class BanTableCache
{
public:
    std::vector<BanTableRow> cachedBanlist;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;

    /** Reloads from the connection manager; empty without one. */
    void reload();
    void reloadFrom(const BanMap& bans);
};

class BanTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum ColumnIndex {
        SubnetColumn = 0,
        BannedUntilColumn = 1,
    };

    // Owned by the client model; the model needs nothing of it, so it names only its parent.
    explicit BanTableModel(QObject* parent);
    ~BanTableModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;

    bool hasEntries() const;

public Q_SLOTS:
    void refresh();

private:
    QStringList columns;
    std::unique_ptr<BanTableCache> priv;
};

#endif // VESK_QT_BANTABLEMODEL_H
