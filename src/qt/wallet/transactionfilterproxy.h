#ifndef VESK_QT_TRANSACTIONFILTERPROXY_H
#define VESK_QT_TRANSACTIONFILTERPROXY_H

#include <primitives/amount.h>

#include <QDateTime>
#include <QSortFilterProxyModel>

#include <cstdint>

/**
 * Filters a transaction table by date, type, watch-only, search texts and minimum amount, and
 * caps the rows it reports. It reads only the roles the table already holds per record.
 */
class TransactionFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TransactionFilterProxy(QObject* parent = nullptr);

    static const QDateTime MIN_DATE;
    static const QDateTime MAX_DATE;
    static const quint32 ALL_TYPES = 0xFFFFFFFF;
    /** Types 0 to 6 and 12: the mixing detail types and the fork's incoming type stay hidden. */
    static const quint32 COMMON_TYPES = 4223;

    static quint32 TYPE(int type) { return 1u << type; }

    enum WatchOnlyFilter { WatchOnlyFilter_All, WatchOnlyFilter_Yes, WatchOnlyFilter_No };

    void setDateRange(const QDateTime& from, const QDateTime& to);
    void setAddressPrefix(const QString& prefix);
    void setAssetsNamePrefix(const QString& prefix);
    void setAppNamePrefix(const QString& prefix);
    void setAppIdPrefix(const QString& prefix);
    void setTypeFilter(quint32 modes);
    /** The coin minimum in zells, and the text read per asset row in that asset's decimals. */
    void setMinAmount(const CAmount& minimum, const QString& text);
    void setMinAmountText(const QString& text);
    void setWatchOnlyFilter(WatchOnlyFilter filter);
    /** Both only store: their users set them before a view is attached. */
    void setTypeFilterEnabled(bool enabled);
    void setLimit(int limit);
    void setShowInactive(bool showInactive);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    /** The asset minimum of the text at those decimals; false (and 0) when the text has more decimals. */
    static bool assetMinimum(const QString& text, int decimals, CAmount& out);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QDateTime fromDate;
    QDateTime toDate;
    QString addressPrefix;
    QString assetsNamePrefix;
    QString appNamePrefix;
    QString appIdPrefix;
    quint32 typeFilter;
    WatchOnlyFilter watchOnlyFilter;
    CAmount minAmount;
    QString minAmountText;
    int limitRows;
    bool showInactive;
    bool typeFilterEnabled;
};

#endif // VESK_QT_TRANSACTIONFILTERPROXY_H
