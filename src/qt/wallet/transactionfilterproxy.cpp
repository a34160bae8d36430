/*
 * Decides which source rows a history view shows. Each setter stores a criterion, and all but two
 * then call invalidateFilter, which makes Qt run filterAcceptsRow again with the stored values. A
 * row has to pass every active check, and the first failing one ends the test. The minimum amount
 * is kept twice: as a number for coin rows, and as text that is parsed per asset row, because the
 * decimals come from the row. The row limit applies after filtering, in rowCount.
 */
#include <qt/wallet/transactionfilterproxy.h>

#include <qt/models/transactiontablemodel.h>

#include <util/strencodings.h>

#include <algorithm>
#include <cstdlib>

const QDateTime TransactionFilterProxy::MIN_DATE = QDateTime::fromTime_t(0);
const QDateTime TransactionFilterProxy::MAX_DATE = QDateTime::fromTime_t(0xFFFFFFFF);

TransactionFilterProxy::TransactionFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent), fromDate(MIN_DATE), toDate(MAX_DATE), typeFilter(COMMON_TYPES),
      watchOnlyFilter(WatchOnlyFilter_All), minAmount(0), limitRows(-1), showInactive(true), typeFilterEnabled(true)
{
}

// Scales the typed text to the asset's smallest units: "1.5" at 2 decimals gives 150, while
// "1.255" at 2 decimals fails. Because out is zeroed first, a caller that ignores the result ends
// up with no minimum.
bool TransactionFilterProxy::assetMinimum(const QString& text, int decimals, CAmount& out)
{
    out = 0;
    // Empty text or negative decimals count as success with a minimum of 0.
    if (text.isEmpty() || decimals < 0) return true;
    int64_t parsed = 0;
    // Fewer decimals can never read a text that has too many for these: there is no retry.
    if (!ParseFixedPoint(text.toStdString(), decimals, &parsed)) return false;
    out = parsed;
    return true;
}

namespace {

// Matches anywhere in the text and ignores case, although the stored search fields are called
// prefixes. An empty search accepts every row.
bool Contains(const QString& text, const QString& search)
{
    return search.isEmpty() || text.contains(search, Qt::CaseInsensitive);
}

} // namespace

bool TransactionFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // The transaction table answers from its cached rows without the node's locks.
    const auto* table = qobject_cast<const TransactionTableModel*>(sourceModel());
    const QModelIndex index =
        table ? table->cachedIndex(sourceRow) : sourceModel()->index(sourceRow, 0, sourceParent);
    if (!index.isValid()) return false;
    const QAbstractItemModel* m = index.model();

    const int status = m->data(index, TransactionTableModel::StatusCodeRole).toInt();
    if (!showInactive && status == 6) return false;

    const int type = m->data(index, TransactionTableModel::RecordTypeRole).toInt();
    // Each type is one bit of the mask. With the default 4223 (4096 + 127), type 12 gives 4096 and
    // passes, while type 7 gives 128 and is dropped.
    if (typeFilterEnabled && !(TYPE(type) & typeFilter)) return false;

    const bool involvesWatchAddress = m->data(index, TransactionTableModel::WatchOnlyFlagRole).toBool();
    // WatchOnlyFilter_All matches neither test, so it lets both kinds of row through.
    if (involvesWatchAddress && watchOnlyFilter == WatchOnlyFilter_No) return false;
    if (!involvesWatchAddress && watchOnlyFilter == WatchOnlyFilter_Yes) return false;

    const QDateTime date = m->data(index, TransactionTableModel::DateRole).toDateTime();
    // Both ends are inclusive: a record dated exactly fromDate or toDate stays.
    if (date < fromDate || date > toDate) return false;

    const QString label = m->data(index, TransactionTableModel::AddressLabelRole).toString();
    const QString address = m->data(index, TransactionTableModel::AddressTextRole).toString();
    // The address, app id and app name searches also accept a hit in the label. The asset name
    // search below does not.
    if (!Contains(address, addressPrefix) && !Contains(label, addressPrefix)) return false;
    const QString appId = m->data(index, TransactionTableModel::AppIdRole).toString();
    if (!Contains(appId, appIdPrefix) && !Contains(label, appIdPrefix)) return false;
    const QString appName = m->data(index, TransactionTableModel::AppNameRole).toString();
    if (!Contains(appName, appNamePrefix) && !Contains(label, appNamePrefix)) return false;
    const QString assetName = m->data(index, TransactionTableModel::AssetNameRole).toString();
    if (!Contains(assetName, assetsNamePrefix)) return false;

    if (m->data(index, TransactionTableModel::CoinRecordRole).toBool()) {
        const qint64 amount = m->data(index, TransactionTableModel::CoinAmountRole).toLongLong();
        // Outgoing amounts are negative, so the size is compared: a minimum of 500 keeps -700 and
        // drops -300.
        if (std::llabs(amount) < minAmount) return false;
    } else {
        CAmount assetMin = 0;
        // A text this asset cannot hold applies no minimum; the page marks the field for it.
        assetMinimum(minAmountText, m->data(index, TransactionTableModel::AssetDecimalsRole).toInt(), assetMin);
        const qint64 amount = m->data(index, TransactionTableModel::AssetAmountRole).toLongLong();
        if (std::llabs(amount) < assetMin) return false;
    }
    return true;
}

void TransactionFilterProxy::setDateRange(const QDateTime& from, const QDateTime& to)
{
    fromDate = from;
    toDate = to;
    invalidateFilter();
}

void TransactionFilterProxy::setAddressPrefix(const QString& prefix)
{
    addressPrefix = prefix;
    invalidateFilter();
}

void TransactionFilterProxy::setAssetsNamePrefix(const QString& prefix)
{
    assetsNamePrefix = prefix;
    invalidateFilter();
}

void TransactionFilterProxy::setAppNamePrefix(const QString& prefix)
{
    appNamePrefix = prefix;
    invalidateFilter();
}

void TransactionFilterProxy::setAppIdPrefix(const QString& prefix)
{
    appIdPrefix = prefix;
    invalidateFilter();
}

void TransactionFilterProxy::setTypeFilter(quint32 modes)
{
    typeFilter = modes;
    invalidateFilter();
}

void TransactionFilterProxy::setMinAmount(const CAmount& minimum, const QString& text)
{
    minAmount = minimum;
    minAmountText = text;
    invalidateFilter();
}

// Changes the minimum for asset rows only; the coin minimum keeps its last value.
void TransactionFilterProxy::setMinAmountText(const QString& text)
{
    minAmountText = text;
    invalidateFilter();
}

void TransactionFilterProxy::setWatchOnlyFilter(WatchOnlyFilter filter)
{
    watchOnlyFilter = filter;
    invalidateFilter();
}

void TransactionFilterProxy::setTypeFilterEnabled(bool enabled) { typeFilterEnabled = enabled; }

void TransactionFilterProxy::setLimit(int limit) { limitRows = limit; }

void TransactionFilterProxy::setShowInactive(bool showInactiveIn)
{
    showInactive = showInactiveIn;
    invalidateFilter();
}

int TransactionFilterProxy::rowCount(const QModelIndex& parent) const
{
    const int rows = QSortFilterProxyModel::rowCount(parent);
    // A limit of -1 means no cap. The base count covers accepted rows in sorted order, so with 40
    // accepted rows and a limit of 5 a view sees the first 5 of that order.
    return limitRows != -1 ? std::min(rows, limitRows) : rows;
}
