#ifndef VESK_TEST_QT_WALLETROWS_H
#define VESK_TEST_QT_WALLETROWS_H

#include <qt/models/transactionrecord.h>

#include <QList>
#include <QString>
#include <QVariant>

class TransactionTableModel;
class uint256;

/** The node wallet's rows of one transaction, as the updater makes them (none when it is not shown). */
QList<TransactionRecord> Decompose(const uint256& txid);
/** The model's rows of a transaction, in the model's order. */
QList<int> RowsOf(const TransactionTableModel& model, const uint256& txid);
/** The first line of the row's tool tip: its status text. */
QString StatusOf(const TransactionTableModel& model, int row);
/**
 * Reads the row until its status is current. A read refreshes it only when the node's locks are
 * free at that moment, and the node's threads take them for a while after every block.
 */
bool Fresh(TransactionTableModel& model, int row);
/** Whether the decoration is the theme's icon of that name. */
bool SameIcon(const QVariant& value, const QString& name);

#endif // VESK_TEST_QT_WALLETROWS_H
