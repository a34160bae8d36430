#ifndef VESK_QT_TRANSACTIONDESC_H
#define VESK_QT_TRANSACTIONDESC_H

#include <node/chainstate.h>
#include <util/sync.h>

#include <QString>

class CWallet;
class CWalletTx;
class TransactionRecord;

/** The details text of a record's transaction. For now a short summary: id, date and amount. */
class TransactionDesc
{
public:
    static QString toHTML(CWallet* wallet, const CWalletTx& wtx, const TransactionRecord* rec, int unit,
                          int recordKind, bool assetMode) REQUIRES(g_chainLock);
};

#endif // VESK_QT_TRANSACTIONDESC_H
