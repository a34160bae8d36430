#ifndef VESK_QT_PREPAREDTRANSACTION_H
#define VESK_QT_PREPAREDTRANSACTION_H

#include <qt/payment/sendcoinsrecipient.h>

#include <primitives/amount.h>

#include <QList>

#include <cstdint>
#include <memory>
#include <string>

class CReserveKey;
class CWallet;
class CWalletTx;

/**
 * One payment of the send page from preparation to commit: the recipients, the signed wallet
 * transaction, its fee and the reserved change key. A key still reserved when it goes returns to
 * the pool.
 */
class PreparedTransaction
{
public:
    explicit PreparedTransaction(const QList<SendCoinsRecipient>& recipients);
    ~PreparedTransaction();
    PreparedTransaction(const PreparedTransaction&) = delete;
    PreparedTransaction& operator=(const PreparedTransaction&) = delete;

    QList<SendCoinsRecipient> recipients() const { return recipientList; }
    CWalletTx& walletTransaction() { return *walletTx; }
    const CWalletTx& walletTransaction() const { return *walletTx; }
    /** Bytes of the transaction as the network carries it. */
    uint32_t transactionSize() const;

    void setFee(CAmount newFee) { fee_ = newFee; }
    CAmount fee() const { return fee_; }

    /** Where the wallet put the change (-1: none) and the size it priced the fee on. */
    void setBuilt(int changePosition, uint32_t pricedBytes)
    {
        changePosition_ = changePosition;
        pricedBytes_ = pricedBytes;
    }
    uint32_t pricedBytes() const { return pricedBytes_; }
    /** The change output's value; 0 when the wallet made none. */
    CAmount change() const;

    /** Why the pool refused the commit ("code 64: too-long-mempool-chain"); empty when it did not. */
    void setCommitRefusal(const std::string& refusal) { commitRefusal_ = refusal; }
    const std::string& commitRefusal() const { return commitRefusal_; }

    /** Coin amounts, or in asset mode the amount texts read with the asset's decimals (one that does not parse adds 0). */
    CAmount totalAmount(bool assetMode, int decimals) const;

    void reserveChangeKey(CWallet* wallet);
    CReserveKey* changeKey() const { return changeKey_.get(); }

    /** Each recipient gets the value of its own output, the change output (at changePosition, -1 for none) skipped. */
    void updateAmountsFromOutputs(int changePosition);

private:
    QList<SendCoinsRecipient> recipientList;
    // Declared first so it goes last: the key's return to the pool needs nothing of the transaction.
    std::unique_ptr<CWalletTx> walletTx;
    std::unique_ptr<CReserveKey> changeKey_;
    CAmount fee_ = 0;
    int changePosition_ = -1;
    uint32_t pricedBytes_ = 0;
    std::string commitRefusal_;
};

#endif // VESK_QT_PREPAREDTRANSACTION_H
