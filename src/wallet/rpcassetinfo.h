#ifndef VESK_WALLET_RPCASSETINFO_H
#define VESK_WALLET_RPCASSETINFO_H

#include <app/records.h>
#include <node/chainstate.h>
#include <primitives/uint256.h>
#include <util/sync.h>

#include <vector>

class CWallet;

/**
 * The assets the wallet's own unspent outputs carry, each once, in the order of the first output
 * that names it: trusted transactions in txid order, outputs in their order. Outputs paying others
 * (the candy address of a put-candy output among them) are not the wallet's holding. The caller
 * holds the chain, instant-lock and wallet locks.
 */
std::vector<uint256> OwnedAssetIds(const CWallet& wallet) REQUIRES(g_chainLock);
/** Whether such an output names the asset; a put-candy output never does. */
bool OwnsAssetOutput(const CWallet& wallet, const uint256& assetId, const CAssetData& asset) REQUIRES(g_chainLock);

#endif // VESK_WALLET_RPCASSETINFO_H
