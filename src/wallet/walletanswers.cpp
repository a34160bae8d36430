/*
 * Answers questions that lower layers put to the wallet through three registered hooks: signing,
 * address lookup and wallet summary. Each function copies the global wallet pointer, returns false
 * while it is null, and otherwise fills the caller's struct or runs the caller's callback. The
 * hooks give these answers only after InstallWalletAnswers has registered them.
 */
#include <wallet/walletanswers.h>

#include <rpc/walletview.h>
#include <script/ismine.h>
#include <wallet/rpcwallet.h>
#include <wallet/wallet.h>
#include <zaplock/zaplock.h>

namespace {

// The HD path, chain id and label are written only when found, so the caller must pass an info
// that starts with neutral defaults. True means there was a wallet to ask, even if it knows
// nothing of the address.
bool LookupWalletAddress(const CTxDestination& dest, CWalletAddressInfo& info)
{
    CWallet* const wallet = pwalletMain;
    if (wallet == nullptr) return false;
    LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
    info.nOwnership = IsMineDestination(*wallet, dest);
    if (const CKeyID* keyId = std::get_if<CKeyID>(&dest)) {
        info.fHavePubKey = wallet->LookupPubKey(*keyId, info.pubkey);
        CHDPubKey hdPubKey;
        CHDChain chain;
        // The chain in use names the key's chain; its copy is wiped when it goes.
        if (wallet->GetHDPubKey(*keyId, hdPubKey) && wallet->GetActiveHDChain(chain)) {
            info.fHaveHDKey = true;
            info.hdKeyPath = hdPubKey.FormatKeyPath();
            info.hdChainId = chain.GetID();
        }
    } else if (const CScriptID* scriptId = std::get_if<CScriptID>(&dest)) {
        info.fHaveRedeemScript = wallet->LookupCScript(*scriptId, info.redeemScript);
    }
    CAddressBookRecord entry;
    if (wallet->GetAddressBookEntry(dest, entry)) {
        info.fHaveLabel = true;
        info.label = entry.name;
    }
    return true;
}

bool LookupWalletInfo(CWalletInfoSummary& info)
{
    CWallet* const wallet = pwalletMain;
    if (wallet == nullptr) return false;
    info.nWalletVersion = wallet->GetWalletVersion();
    info.nBalance = wallet->GetAvailableBalance();
    info.nLockedBalance = wallet->GetLockedBalance();
    info.nMixedBalance = wallet->GetMixedBalance(true);
    info.nKeyPoolOldest = wallet->OldestKeyPoolTime();
    info.nKeyPoolSize = static_cast<int64_t>(wallet->ExternalKeyPoolSize() + wallet->InternalKeyPoolSize());
    info.nPayTxFeePerKb = userFeeRate.load().GetFeePerKb();
    return true;
}

bool SignWithWalletKeys(const std::function<void(const CKeyStore& keystore)>& sign)
{
    CWallet* const wallet = pwalletMain;
    if (wallet == nullptr) return false;
    // The zaplock lock comes before the wallet's; code taking the two in the opposite order could
    // deadlock with this. Both stay held while the callback signs.
    LockGuard<RecursiveMutex> zaplockLock(g_zaplock.cs_zaplock);
    LockGuard<RecursiveMutex> lock(wallet->cs_wallet);
    RequireUnlockedWallet();
    sign(*wallet);
    return true;
}

} // namespace

void InstallWalletAnswers()
{
    g_walletSigning.Set({&SignWithWalletKeys, &WalletPassphraseHelpNote});
    g_walletAddressLookup.Set(&LookupWalletAddress);
    g_walletInfoLookup.Set(&LookupWalletInfo);
}
