/*
 * Keeps a table's cached rows in step with the wallet and tells the Qt model about row changes. A
 * bulk load goes through appendRecords, which does not order anything, and then sortRecords; later
 * changes go through updateWallet, whose insert position relies on that newest-first order. One
 * transaction can own several rows, which share a hash. recordAt gives up at once on a busy lock,
 * while the two text getters wait.
 */
#include <qt/transactiontablepriv.h>

#include <qt/transactiondesc.h>
#include <qt/transactiontablemodel.h>

#include <script/core_io.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>
#include <zaplock/zaplock.h>

#include <QDebug>

#include <algorithm>

void TransactionTablePriv::updateWallet(const uint256& hash, const QList<TransactionRecord>& listNew, int status,
                                        bool showTransaction, bool& updated)
{
    qDebug().noquote() << "TransactionTablePriv::start updateWallet: " + QString::fromStdString(hash.ToString()) + " " +
                    QString::number(status);
    // Finds the first row with this hash; if there is none, position ends up equal to the row
    // count.
    int position = 0;
    while (position < cachedRecords.size() && cachedRecords[position].hash != hash) position++;
    const bool inModel = position < cachedRecords.size();

    // The reported status is corrected by what the table holds. An update for an unlisted
    // transaction that should show becomes CT_NEW, and one for a listed transaction that should no
    // longer show becomes CT_DELETED. CT_NEW for a listed one becomes CT_UPDATED, so the warning
    // below is reached only when showTransaction is false.
    if (status == CT_UPDATED) {
        if (!inModel && showTransaction) status = CT_NEW;
        else if (inModel && !showTransaction) status = CT_DELETED;
    } else if (status == CT_NEW) {
        if (inModel && showTransaction) status = CT_UPDATED;
    }
    qDebug().noquote() << "    inModel=" + QString::number(inModel) + " Index=" + QString::number(position) +
                    " showTransaction=" + QString::number(showTransaction) + " derivedStatus=" + QString::number(status);

    updated = false;
    switch (status) {
    case CT_NEW: {
        if (inModel) {
            qWarning("TransactionTablePriv::updateWallet: Warning: Got CT_NEW, but transaction is already in model");
            break;
        }
        if (!showTransaction || listNew.isEmpty()) break;
        // The records go in as one block, placed by the first one's time, before rows of equal
        // time. With cached times 90, 70, 70, 50 and two new records at 70, first is 1 and last is
        // 2.
        const qint64 time = listNew.first().time;
        const auto at = std::lower_bound(cachedRecords.begin(), cachedRecords.end(), time,
                                         [](const TransactionRecord& rec, qint64 t) { return rec.time > t; });
        const int first = static_cast<int>(at - cachedRecords.begin());
        const int last = first + listNew.size() - 1;
        parent->beginInsertRows(QModelIndex(), first, last);
        for (int i = 0; i < listNew.size(); i++) cachedRecords.insert(first + i, listNew[i]);
        parent->endInsertRows();
        // Sent after endInsertRows, so receivers can already read the new rows.
        Q_EMIT parent->recordsInserted(first, last);
        updated = true;
        break;
    }
    case CT_UPDATED: {
        if (!inModel) break;
        qDebug().noquote() << "CT_UPDATED, hash: " + QString::fromStdString(hash.ToString()) +
                        ", txCount: " + QString::number(listNew.size());
        // Hash, time and idx together identify a row. Since the time is equal, overwriting in
        // place keeps the sort order and no row moves.
        for (const TransactionRecord& rec : listNew) {
            for (int row = position; row < cachedRecords.size(); row++) {
                TransactionRecord& cached = cachedRecords[row];
                if (cached.hash != hash || cached.time != rec.time || cached.idx != rec.idx) continue;
                cached = rec;
                Q_EMIT parent->dataChanged(parent->index(row, 0), parent->index(row, parent->columnCount() - 1));
                break;
            }
        }
        updated = true;
        break;
    }
    case CT_DELETED: {
        if (!inModel) {
            qWarning("TransactionTablePriv::updateWallet: Warning: Got CT_DELETED, but transaction is not in model");
            break;
        }
        // From the end, so the rows of earlier ranges keep their numbers.
        int row = cachedRecords.size() - 1;
        while (row >= position) {
            if (cachedRecords[row].hash != hash) {
                row--;
                continue;
            }
            // Widens the range upwards over neighbours with the same hash, as a removal announces
            // one unbroken range. With matches at rows 2, 3 and 6, row 6 goes first and then 2 to
            // 3.
            int first = row;
            while (first - 1 >= position && cachedRecords[first - 1].hash == hash) first--;
            parent->beginRemoveRows(QModelIndex(), first, row);
            for (int i = row; i >= first; i--) cachedRecords.removeAt(i);
            parent->endRemoveRows();
            row = first - 1;
        }
        break;
    }
    default:
        break;
    }
    qDebug().noquote() << "TransactionTablePriv::end updateWallet: " + QString::fromStdString(hash.ToString()) + " " +
                    QString::number(status);
}

// The pointer leads into cachedRecords, so use it before the list changes again.
TransactionRecord* TransactionTablePriv::recordAt(int row)
{
    if (row < 0 || row >= cachedRecords.size()) return nullptr;
    TransactionRecord* rec = &cachedRecords[row];
    if (!wallet) return rec;
    // Painting never waits for the node: a busy lock leaves the last status.
    if (!g_chainLock.try_lock()) return rec;
    // Locks are tried in the order chain, zaplock, wallet; a failure releases those already held,
    // in reverse.
    if (!g_zaplock.cs_zaplock.try_lock()) {
        g_chainLock.unlock();
        return rec;
    }
    if (!wallet->cs_wallet.try_lock()) {
        g_zaplock.cs_zaplock.unlock();
        g_chainLock.unlock();
        return rec;
    }
    // The map lookup is skipped while the status is current. A transaction missing from the wallet
    // keeps its last status.
    if (rec->statusUpdateNeeded()) {
        const auto& txs = wallet->WalletTxMap();
        const auto found = txs.find(rec->hash);
        if (found != txs.end()) rec->updateStatus(found->second);
    }
    wallet->cs_wallet.unlock();
    g_zaplock.cs_zaplock.unlock();
    g_chainLock.unlock();
    return rec;
}

void TransactionTablePriv::appendRecords(const QList<TransactionRecord>& records)
{
    // An empty list would announce a range whose last row lies before its first. Adding 3 records
    // to 10 announces rows 10 to 12.
    if (records.isEmpty()) return;
    parent->beginInsertRows(QModelIndex(), cachedRecords.size(), cachedRecords.size() + records.size() - 1);
    cachedRecords.append(records);
    parent->endInsertRows();
}

void TransactionTablePriv::sortRecords()
{
    // A sort can move every row, so it is announced as a reset; views drop their selection and
    // persistent indexes become invalid.
    parent->beginResetModel();
    std::sort(cachedRecords.begin(), cachedRecords.end(), TransactionRecord::greaterByTime);
    parent->endResetModel();
}

void TransactionTablePriv::clearRecords()
{
    parent->beginResetModel();
    cachedRecords.clear();
    parent->endResetModel();
}

QString TransactionTablePriv::detailsHtml(const TransactionRecord* rec, int unit, bool assetMode) const
{
    if (!wallet) return QString();
    // toHTML requires g_chainLock, and the found entry must stay in place while it is read, so the
    // locks are held until the return.
    WalletLocks locks(*wallet);
    const auto& txs = wallet->WalletTxMap();
    const auto found = txs.find(rec->hash);
    if (found == txs.end()) return QString();
    return TransactionDesc::toHTML(wallet, found->second, rec, unit, recordKind, assetMode);
}

QString TransactionTablePriv::rawTxHex(const TransactionRecord* rec) const
{
    // No wallet or an unknown transaction gives a null string, as in detailsHtml.
    if (!wallet) return QString();
    WalletLocks locks(*wallet);
    const auto& txs = wallet->WalletTxMap();
    const auto found = txs.find(rec->hash);
    if (found == txs.end()) return QString();
    return QString::fromStdString(EncodeTransactionHex(found->second.tx));
}
