#ifndef VESK_WALLET_WALLETAPP_H
#define VESK_WALLET_WALLETAPP_H

#include <app/payload.h>
#include <app/records.h>
#include <primitives/amount.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

// The bodies the wallet's builders of application-layer transactions take. Only the record the
// header's command names is read; the others stay default.

/** The candy a claim (206) spends: the asset and the put-candy output. */
struct CCandyClaimKey {
    uint256 assetId;
    COutPoint candyOut;
};

/** The body of an asset or candy transaction (commands 200..206). */
struct CAssetTxBody {
    CAssetData issue;          // 200
    CCommonData common;        // 201, 203 as they are; 202 only its asset id
    CPutCandyData putCandy;    // 205
    CCandyClaimKey claim;      // 206

    /** The asset the command concerns; null for an issue, whose id the record's hash gives. */
    const uint256& AssetId(uint32_t nAppCmd) const;
};

/** The body of an application transaction (commands 100..103). */
struct CAppTxBody {
    CAppData app;        // 100
    CAuthData auth;      // 101, 102
    CExtendData extend;  // 103
};

/**
 * What a refused build could not spend only because the unconfirmed transactions paying it are at
 * the pool's chain limit; set when that was the refusal's cause, so that a window can say a block
 * ends the wait.
 */
struct CForkTxChainLimit {
    CAmount nCoins = 0; // coins, for the fee and the coin outputs
    CAmount nAsset = 0; // units of the asset the build spends
};

#endif // VESK_WALLET_WALLETAPP_H
