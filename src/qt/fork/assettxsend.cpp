/*
 * Builds and commits one asset-layer transaction of the wallet and turns its outcome into text for
 * the user. SendAssetLayerTx fills an AssetTxOutcome as it goes, and AssetTxFailureText reads it
 * in a fixed order: a short fee first, then a failed build, then a refused commit. AssetAmountText
 * also words the units a refusal held back for the chain limit.
 */
#include <qt/fork/assettxsend.h>

#include <qt/base/guiutil.h>
#include <qt/base/pelorinunits.h>

#include <app/identifiers.h>
#include <app/payload.h>
#include <app/records.h>
#include <appchain/appregistry.h>
#include <net/net.h>
#include <primitives/moneystr.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>
#include <wallet/walletapp.h>

#include <QCoreApplication>

QString AssetAmountText(const CAssetData& asset, CAmount amount, PelorinUnits::SeparatorStyle separators)
{
    return PelorinUnits::formatWithUnit(asset.decimals, amount, false, separators, true,
                                        QString::fromStdString(asset.assetUnit));
}

AssetTxOutcome SendAssetLayerTx(CWallet& wallet, uint32_t nCmd, const CAssetTxBody& body,
                                const std::vector<CTxRecipient>& recipients, const CBase58Address* coinSource,
                                const CBase58Address* assetSource, CAmount nAlsoPaid)
{
    AssetTxOutcome outcome;
    CWalletTx wtx;
    CReserveKey reserveKey(&wallet);
    int changePos = -1;
    CForkTxChainLimit chainLimit;
    if (!wallet.CreateAssetTransaction(CAppHeader(g_nAppPayloadVersion, AssetAppId(), nCmd), body, recipients, coinSource,
                                       assetSource, wtx, reserveKey, outcome.nFee, changePos, outcome.reason, nullptr, true,
                                       ALL_COINS, &chainLimit)) {
        outcome.nCoinsAtChainLimit = chainLimit.nCoins;
        CAssetId_AssetInfo_IndexValue info;
        if (chainLimit.nAsset > 0 && GetAssetInfoByAssetId(body.AssetId(nCmd), info, true))
            outcome.assetAtChainLimit = AssetAmountText(info.assetData, chainLimit.nAsset);
        // Judged only after a failed build, from the fee the builder reported. With 100 coins also
        // paid, a fee of 10 and 105 available, 110 > 105 marks the fee as short.
        outcome.fFeeShort = nAlsoPaid + outcome.nFee > wallet.GetAvailableBalance();
        return outcome;
    }
    outcome.fBuilt = true;
    // From here on reason can only come from the commit, so text left by the builder must not
    // linger.
    outcome.reason.clear();
    outcome.fSent = wallet.CommitTransaction(wtx, reserveKey, g_connman.get(), "tx", &outcome.reason);
    return outcome;
}

QString AssetTxFailureText(const AssetTxOutcome& outcome, const QString& commitFailed, bool fFeeFilledIn)
{
    if (outcome.fFeeShort) {
        const QString text = QCoreApplication::translate(
            "AssetTxSend", "Insufficient vesk funds, this transaction requires a transaction fee of at least %1!");
        return fFeeFilledIn ? text.arg(QString::fromStdString(FormatCoinAmount(outcome.nFee))) : text;
    }
    if (!outcome.fBuilt) {
        // Coins or asset units that merely wait for a block explain the refusal better than the
        // builder's reason, which is used when neither was held back.
        const QString waiting = GUIUtil::chainLimitRefusalText(
            outcome.assetAtChainLimit, outcome.nCoinsAtChainLimit > 0 ? PelorinUnits::formatWithUnit(PelorinUnits::VESK, outcome.nCoinsAtChainLimit)
                                                      : QString());
        return waiting.isEmpty() ? QString::fromStdString(outcome.reason) : waiting;
    }
    return outcome.reason.empty() ? commitFailed : QString("%1 (%2)").arg(commitFailed, QString::fromStdString(outcome.reason));
}
