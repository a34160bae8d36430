#ifndef VESK_RPC_MNWALLET_H
#define VESK_RPC_MNWALLET_H

// What the masternode and governance commands ask of the wallet. The wallet fills the table when
// it loads; while it is empty the sub-commands that need one answer "Method not found (disabled)".

#include <primitives/amount.h>
#include <primitives/uint256.h>
#include <util/hookslot.h>

#include <univalue.h>

#include <functional>
#include <string>

struct CMasternodeWalletCommands {
    /** The wallet's part of `masternode` (start, start-alias, start-all/-missing/-disabled, outputs) and of
     *  `masternodebroadcast` (broadcast-create-alias, broadcast-create-all). */
    std::function<UniValue(const std::string& strCommand, const UniValue& params)> masternode;
    /** Whether the wallet holds a masternode collateral with its key (`masternode debug`). */
    std::function<bool()> hasCollateral;
    /** Builds, signs and commits the fee transaction of a governance object; its txid, or throws. */
    std::function<uint256(const uint256& hashObject, CAmount nFee)> commitGovernanceFee;
};

extern CHookSlot<CMasternodeWalletCommands> g_masternodeWalletCommands;

/** The wallet's entry, or the -32601 error a node without a wallet gives. */
CMasternodeWalletCommands RequireMasternodeWallet();

#endif // VESK_RPC_MNWALLET_H
