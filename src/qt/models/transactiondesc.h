#ifndef VESK_QT_TRANSACTIONDESC_H
#define VESK_QT_TRANSACTIONDESC_H

#include <node/chainstate.h>
#include <util/sync.h>

#include <QObject>
#include <QString>

class CWallet;
class CWalletTx;
class TransactionRecord;

/** The status line and the HTML description of a record; a class only for its translation context. */
class TransactionDesc : public QObject
{
    Q_OBJECT

public:
    /** Highest field number a row can have. */
    static constexpr int LAST_FIELD = 43;

    /** The caller holds the chain lock and the wallet's lock. */
    static QString statusText(const CWalletTx& wtx) REQUIRES(g_chainLock);
    /** Takes the chain lock and the wallet's lock for its whole run (both recursive). */
    static QString describeHtml(CWallet* wallet, const CWalletTx& wtx, const TransactionRecord* rec, int unit,
                                int viewKind, bool assetMode);
    static bool isFieldShown(int field, int viewKind, int recordType);
    /** The blocks a coinbase must mature, as the coinbase note states it at the active chain's height. */
    static int coinbaseMaturity(int chainHeight);

private:
    TransactionDesc() = default;
};

#endif // VESK_QT_TRANSACTIONDESC_H
