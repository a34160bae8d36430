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
    for (SendCoinsRecipient& rcp : recipientList) {
        if (static_cast<int>(i) == changePosition) ++i;
        if (i >= outputs.size()) break;
        rcp.amount = outputs[i].nValue;
        ++i;
    }
}
