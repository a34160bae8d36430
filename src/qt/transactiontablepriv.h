#ifndef VESK_QT_TRANSACTIONTABLEPRIV_H
#define VESK_QT_TRANSACTIONTABLEPRIV_H

#include <qt/transactionrecord.h>

#include <primitives/uint256.h>

#include <QList>
#include <QString>

class CWallet;
class TransactionTableModel;

/**
 * The rows of one transaction table, newest first. Every change of the list is announced on the
 * model (row inserts and removals, or a reset), so views, proxies and indexes stay valid.
 * Window thread only.
 */
class TransactionTablePriv
{
public:
    TransactionTablePriv(CWallet* wallet, int recordKind, TransactionTableModel* parent)
        : wallet(wallet), recordKind(recordKind), parent(parent)
    {
    }

    CWallet* wallet;
    int recordKind;
    TransactionTableModel* parent;
    QList<TransactionRecord> cachedRecords;

    void updateWallet(const uint256& hash, const QList<TransactionRecord>& listNew, int status, bool showTransaction,
                      bool& updated);
    /** The row with its status refreshed when the node's locks are free at once; null out of range. */
    TransactionRecord* recordAt(int row);
    int count() const { return cachedRecords.size(); }
    void appendRecords(const QList<TransactionRecord>& records);
    void sortRecords();
    void clearRecords();
    /** Both wait for the node's locks: they are read on demand, not while painting. */
    QString detailsHtml(const TransactionRecord* rec, int unit, bool assetMode) const;
    QString rawTxHex(const TransactionRecord* rec) const;
};

#endif // VESK_QT_TRANSACTIONTABLEPRIV_H
