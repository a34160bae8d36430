#ifndef VESK_WALLET_WALLETMASTERNODE_H
#define VESK_WALLET_WALLETMASTERNODE_H

class CWallet;

/**
 * Gives the local masternode and the masternode records the wallet's answers: its collateral, its
 * lock state, its balance and the freezing of the collateral. A null wallet takes them back, so
 * the node answers as one without a wallet.
 */
void InstallWalletMasternodeAnswers(CWallet* wallet);

/** Gives the masternode and governance commands the wallet's sub-commands (rpcmasternode.cpp); false takes them back. */
void InstallWalletMasternodeCommands(bool fWallet);

#endif // VESK_WALLET_WALLETMASTERNODE_H
