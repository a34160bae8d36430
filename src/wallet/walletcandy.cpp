#include <wallet/walletcandy.h>

#include <candy/candyscan.h>
#include <candy/candystartup.h>
#include <key/base58.h>
#include <masternode/sync.h>

#include <map>

std::vector<std::string> WalletCandyAddresses(const CWallet& wallet)
{
    std::map<CKeyID, int64_t> birth;
    wallet.CollectKeyBirthTimes(birth);
    std::vector<std::string> addresses;
    addresses.reserve(birth.size());
    for (const auto& item : birth) addresses.push_back(CBase58Address(CTxDestination(item.first)).ToString());
    return addresses;
}

void InstallWalletCandySources(CWallet* wallet, bool fGraphical)
{
    if (wallet == nullptr) {
        SetCandyResetWalletLock(nullptr);
        SetCandyScanSources(CCandyScanSources());
        return;
    }
    CCandyScanSources sources;
    sources.walletAddresses = [wallet](std::vector<std::string>& addresses) {
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        LockGuard<RecursiveMutex> walletLock(wallet->cs_wallet);
        addresses = WalletCandyAddresses(*wallet);
    };
    sources.syncHalfDone = [] { return fMasternodeSyncHalfway.load(); };
    sources.fGraphical = fGraphical;
    SetCandyScanSources(std::move(sources));
    SetCandyResetWalletLock(&wallet->cs_wallet);
}
