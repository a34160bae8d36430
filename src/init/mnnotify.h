#ifndef VESK_INIT_MNNOTIFY_H
#define VESK_INIT_MNNOTIFY_H

// The masternode features' one validation listener: headers to the masternode sync,
// transactions to the instant locks and the mixing broadcasts, each new tip to the sync, the
// list, the mixing broadcasts and the instant locks; and the fee deployment's flags and fee
// rates. It joins several feature folders, so it lives here beside the start-up that makes it.

#include <node/validationinterface.h>
#include <primitives/amount.h>

#include <atomic>
#include <functional>

class CBlock;
class CBlockIndex;
class CConnman;
class CTransaction;

/** Version-bits deployment 2 active for the block after the tip; written only by the adapter. */
extern std::atomic<bool> fFeeDeploymentActive;
/** The larger block and signature-operation limits ride on the same deployment: one flag. */
extern std::atomic<bool>& g_fLargeBlocksActive;

/** Fee rates, in zells per 1000 bytes, with the fee deployment active and not active. */
static constexpr CAmount FEE_DEPLOYMENT_ACTIVE_RATE = 1000;
static constexpr CAmount FEE_DEPLOYMENT_INACTIVE_RELAY_RATE = 10000;
static constexpr CAmount FEE_DEPLOYMENT_INACTIVE_MIN_TX_RATE = 10000;
static constexpr CAmount FEE_DEPLOYMENT_INACTIVE_FALLBACK_RATE = 20000;

/** The wallet's minimum and fallback fee rates; the wallet installs them, a node without one has neither. */
struct CWalletFeeRateSetters {
    std::function<void(CAmount)> setMinTxFee;
    std::function<void(CAmount)> setFallbackFee;
};
void SetWalletFeeRateSetters(const CWalletFeeRateSetters& setters);

class CMXNotificationInterface : public CValidationInterface
{
public:
    explicit CMXNotificationInterface(CConnman& connmanIn) : connman(connmanIn) {}
    virtual ~CMXNotificationInterface() = default;
    CMXNotificationInterface(const CMXNotificationInterface&) = delete;
    CMXNotificationInterface& operator=(const CMXNotificationInterface&) = delete;

    void AcceptedBlockHeader(const CBlockIndex* newHeader) override;
    void NotifyHeaderTip(const CBlockIndex* bestHeader, bool initialDownload) override;
    void UpdatedBlockTip(const CBlockIndex* newTip, const CBlockIndex* forkPoint, bool initialDownload) override;
    void SyncTransaction(const CTransaction& tx, const CBlock* block) override;

    /** The active tip again, once the caches are loaded, under the chain lock. */
    void ReplayCurrentTip();

private:
    CConnman& connman;
};

/** Switches the relay and wallet fee rates that no option pins to the deployment's state. */
void SwitchDeploymentFeeRates(bool fActive);

#endif // VESK_INIT_MNNOTIFY_H
