#ifndef VESK_QT_ASSETTXSEND_H
#define VESK_QT_ASSETTXSEND_H

#include <primitives/amount.h>
#include <qt/base/pelorinunits.h>

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class CBase58Address;
class CAssetData;
class CWallet;
struct CAssetTxBody;
struct CTxRecipient;

/** The months a candy put may last, as the pages offer them. */
constexpr int MIN_CANDY_EXPIRY_MONTHS = 1;
constexpr int MAX_CANDY_EXPIRY_MONTHS = 3;

/** An asset amount with the asset's decimals, separators and unit. */
QString AssetAmountText(const CAssetData& asset, CAmount amount,
                        PelorinUnits::SeparatorStyle separators = PelorinUnits::separatorAlways);

/** How sending one asset-layer transaction of the wallet ended. */
struct AssetTxOutcome {
    bool fSent = false;
    /** Built and signed; fSent false then means the commit failed. */
    bool fBuilt = false;
    /** The build failed for want of coins for the fee besides what the transaction pays. */
    bool fFeeShort = false;
    /** The fee the builder asked for. */
    CAmount nFee = 0;
    /** The builder's refusal when it failed otherwise; once built, the pool's reason for refusing the commit. */
    std::string reason;
    /** Coins the refusal left out only for the pool's chain limit (a block ends the wait). */
    CAmount nCoinsAtChainLimit = 0;
    /** The asset's units the refusal left out so, with the asset's unit; empty when none. */
    QString assetAtChainLimit;
};

/**
 * Builds the asset-layer transaction of command nCmd and commits it. The caller holds the wallet's
 * locks (WalletLocks). nAlsoPaid: the coins it pays besides the fee (a burn), to tell a short fee.
 */
AssetTxOutcome SendAssetLayerTx(CWallet& wallet, uint32_t nCmd, const CAssetTxBody& body,
                                const std::vector<CTxRecipient>& recipients, const CBase58Address* coinSource,
                                const CBase58Address* assetSource, CAmount nAlsoPaid = 0);

/** The text for a failed send: the short fee (with %1 for the fee), the builder's reason, or commitFailed. */
QString AssetTxFailureText(const AssetTxOutcome& outcome, const QString& commitFailed, bool fFeeFilledIn = true);

#endif // VESK_QT_ASSETTXSEND_H
