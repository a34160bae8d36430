#ifndef VESK_WALLET_WALLETLOCKS_H
#define VESK_WALLET_WALLETLOCKS_H

#include <node/chainstate.h>
#include <util/sync.h>
#include <wallet/wallet.h>
#include <zaplock/zaplock.h>

/**
 * The chain lock, the instant-lock manager's lock and the wallet's lock, taken in that order and
 * released in reverse: what the wallet reads of a transaction (depth, lock state, ownership) needs
 * all three, and one order everywhere is what keeps them from deadlocking.
 */
class SCOPED_CAPABILITY WalletLocks
{
public:
    explicit WalletLocks(const CWallet& wallet) ACQUIRE(g_chainLock, g_zaplock.cs_zaplock, wallet.cs_wallet)
        : m_wallet(wallet)
    {
        g_chainLock.lock();
        g_zaplock.cs_zaplock.lock();
        m_wallet.cs_wallet.lock();
    }
    ~WalletLocks() RELEASE()
    {
        m_wallet.cs_wallet.unlock();
        g_zaplock.cs_zaplock.unlock();
        g_chainLock.unlock();
    }
    WalletLocks(const WalletLocks&) = delete;
    WalletLocks& operator=(const WalletLocks&) = delete;

private:
    const CWallet& m_wallet;
};

#endif // VESK_WALLET_WALLETLOCKS_H
