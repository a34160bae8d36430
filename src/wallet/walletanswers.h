#ifndef VESK_WALLET_WALLETANSWERS_H
#define VESK_WALLET_WALLETANSWERS_H

/**
 * Installs the wallet's answers to the layers below: what it knows of an address. Each answer
 * reads pwalletMain when called and answers neutrally while there is none.
 */
void InstallWalletAnswers();

#endif // VESK_WALLET_WALLETANSWERS_H
