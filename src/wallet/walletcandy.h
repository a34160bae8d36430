#ifndef VESK_WALLET_WALLETCANDY_H
#define VESK_WALLET_WALLETCANDY_H

#include <node/chainstate.h>
#include <wallet/wallet.h>

#include <string>
#include <vector>

/** The addresses of the wallet's keys in key-id order: only keys earn candy, since they sign the claim. */
std::vector<std::string> WalletCandyAddresses(const CWallet& wallet) REQUIRES(g_chainLock, wallet.cs_wallet);

/**
 * Hands the candy scanner the wallet's addresses and the sync's half-way test, and the
 * candy-table reset the wallet's lock; null takes them away again, which must happen before the
 * wallet is deleted. fGraphical: the window is told of new candies.
 */
void InstallWalletCandySources(CWallet* wallet, bool fGraphical);

#endif // VESK_WALLET_WALLETCANDY_H
