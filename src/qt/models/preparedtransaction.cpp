#include <qt/models/preparedtransaction.h>

#include <primitives/serialize.h>
#include <util/strencodings.h>
#include <net/net.h>
#include <wallet/wallet.h>

PreparedTransaction::PreparedTransaction(const QList<SendCoinsRecipient>& recipients)
    : recipientList(recipients), walletTx(std::make_unique<CWalletTx>())
{
}

PreparedTransaction::~PreparedTransaction() = default;

uint32_t PreparedTransaction::transactionSize() const
{
    if (!walletTx) return 0;
    return static_cast<uint32_t>(GetSerializeSize(walletTx->tx, SER_NETWORK, PEER_PROTOCOL_VERSION));
}

CAmount PreparedTransaction::change() const
{
    if (!walletTx || changePosition_ < 0 || static_cast<size_t>(changePosition_) >= walletTx->tx.vout.size()) return 0;
    return walletTx->tx.vout[changePosition_].nValue;
}

CAmount PreparedTransaction::totalAmount(bool assetMode, int decimals) const
{
    CAmount total = 0;
    for (const SendCoinsRecipient& rcp : recipientList) {
        if (!assetMode) {
            total += rcp.amount;
            continue;
        }
        int64_t amount = 0;
        if (ParseFixedPoint(rcp.assetAmount.toStdString(), decimals, &amount)) total += amount;
    }
    return total;
}

void PreparedTransaction::reserveChangeKey(CWallet* wallet) { changeKey_ = std::make_unique<CReserveKey>(wallet); }

void PreparedTransaction::updateAmountsFromOutputs(int changePosition)
{
    const std::vector<CTxOut>& outputs = walletTx->tx.vout;
    size_t i = 0;
    // The next output that pays a recipient: the change output is nobody's.
    const auto take = [&]() -> CAmount {
        if (static_cast<int>(i) == changePosition) ++i;
        return i < outputs.size() ? outputs[i++].nValue : 0;
    };
    for (SendCoinsRecipient& rcp : recipientList) {
        if (!rcp.paymentRequest.IsInitialized()) {
            rcp.amount = take();
            continue;
        }
        // A request pays through one output per non-zero amount it asks for.
        CAmount subtotal = 0;
        for (const payments::Output& out : rcp.paymentRequest.paymentDetails().outputs()) {
            if (out.amount() != 0) subtotal += take();
        }
        rcp.amount = subtotal;
    }
}
