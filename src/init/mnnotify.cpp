/*
 * Passes chain and transaction events on to the masternode features and keeps the fee deployment's
 * flags and fee rates in step with the tip. A new tip reaches the sync first, then the flags and
 * rates, and only outside initial download the other features. Rates are switched only when the
 * active flag changes, and a rate the user set by option is left alone. The wallet's two rates are
 * reached through setters in a hook slot, since a node may run without a wallet.
 */
#include <init/mnnotify.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/versionbits.h>
#include <governance/manager.h>
#include <masternode/masternode.h>
#include <masternode/mnman.h>
#include <masternode/payments.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <node/chainstate.h>
#include <policy/policy.h>
#include <quelmix/quelmix.h>
#include <util/args.h>
#include <util/hookslot.h>
#include <util/sync.h>
#include <wallet/quelmixclient.h>
#include <zaplock/zaplock.h>

// Starts false, so the first tip with the deployment active counts as a change and switches the
// rates.
std::atomic<bool> fFeeDeploymentActive{false};
std::atomic<bool>& g_fLargeBlocksActive = fFeeDeploymentActive;

namespace {
// The wallet's, once one is loaded.
CHookSlot<CWalletFeeRateSetters> g_walletFeeSetters{"WalletFeeRateSetters", {
    OptionalHook("setMinTxFee", &CWalletFeeRateSetters::setMinTxFee),
    OptionalHook("setFallbackFee", &CWalletFeeRateSetters::setFallbackFee),
}};
} // namespace

void SetWalletFeeRateSetters(const CWalletFeeRateSetters& setters)
{
    g_walletFeeSetters.Set(setters);
}

void SwitchDeploymentFeeRates(bool fActive)
{
    // On activation with only -mintxfee given, the relay rate goes from 10000 to 1000 and the
    // wallet's fallback from 20000 to 1000, while the minimum stays as the option set it.
    if (!HasOption("-minrelaytxfee")) {
        const CFeePerKb rate(fActive ? FEE_DEPLOYMENT_ACTIVE_RATE : FEE_DEPLOYMENT_INACTIVE_RELAY_RATE);
        g_minRelayFeeRate = rate;
        g_txMemPool.ResetFeeEstimator(rate);
    }
    const CWalletFeeRateSetters setters = g_walletFeeSetters.Get();
    if (!HasOption("-mintxfee") && setters.setMinTxFee) {
        setters.setMinTxFee(fActive ? FEE_DEPLOYMENT_ACTIVE_RATE : FEE_DEPLOYMENT_INACTIVE_MIN_TX_RATE);
    }
    if (!HasOption("-fallbackfee") && setters.setFallbackFee) {
        setters.setFallbackFee(fActive ? FEE_DEPLOYMENT_ACTIVE_RATE : FEE_DEPLOYMENT_INACTIVE_FALLBACK_RATE);
    }
}

void CMXNotificationInterface::AcceptedBlockHeader(const CBlockIndex* newHeader)
{
    g_masternodeSync.AcceptedBlockHeader(newHeader);
}

void CMXNotificationInterface::NotifyHeaderTip(const CBlockIndex* bestHeader, bool initialDownload)
{
    g_masternodeSync.NotifyHeaderTip(bestHeader, initialDownload);
}

void CMXNotificationInterface::UpdatedBlockTip(const CBlockIndex* newTip, const CBlockIndex* forkPoint, bool initialDownload)
{
    // Blocks were only taken off: flags and rates stay as they are until a block connects.
    if (newTip == forkPoint) return;

    g_masternodeSync.UpdatedBlockTip(newTip, initialDownload, connman);

    // Read before the store below, which overwrites the old value the comparison needs.
    const bool fWasActive = fFeeDeploymentActive;
    ThresholdState state;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        state = GetVersionBitsState(newTip, Params().GetConsensus(), DEPLOYMENT_ZOM0001, g_deploymentStateCache);
    }
    const bool fActive = state == THRESHOLD_ACTIVE;
    fFeeDeploymentActive.store(fActive, std::memory_order_seq_cst);
    // True in both states, so it does not drop when the deployment goes from locked in to active.
    fFeeDeploymentLockedIn.store(fActive || state == THRESHOLD_LOCKED_IN, std::memory_order_seq_cst);
    if (fActive != fWasActive) SwitchDeploymentFeeRates(fActive);

    if (initialDownload) return;

    mnodeman.UpdatedBlockTip(newTip);
    // The mixing client's session step, and the expiry of mixing broadcasts.
    if (newTip) g_quelmixClient.UpdatedBlockTip(newTip);
    g_zaplock.UpdatedBlockTip(newTip);
    g_masternodePayments.UpdatedBlockTip(newTip, connman);
    g_governanceManager.UpdatedBlockTip(newTip, connman);
}

void CMXNotificationInterface::SyncTransaction(const CTransaction& tx, const CBlock* block)
{
    g_zaplock.SyncTransaction(tx, block);
    CQuelmix::SyncTransaction(tx, block);
}

void CMXNotificationInterface::ReplayCurrentTip()
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // A null fork point differs from a real tip, so the update runs in full; with no tip both are
    // null and it returns at once.
    UpdatedBlockTip(chainActive.Tip(), nullptr, InInitialBlockDownload());
}
