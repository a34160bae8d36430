#include <quelmix/maintenance.h>

#include <masternode/mnhooks.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <quelmix/mixhooks.h>
#include <quelmix/quelmix.h>
#include <util/shutdown.h>

#include <atomic>

#include <boost/thread/thread.hpp>

namespace {
std::atomic<bool> g_fMaintenanceStarted{false};
} // namespace

void RunQuelmixMaintenanceTick(int nTick, CConnman& connman)
{
    const CQuelmixHooks hooks = GetQuelmixHooks();
    if (hooks.checkMasternodeList) hooks.checkMasternodeList();
    if (nTick % 600 == 15) mnhooks::ManageLocalMasternode(connman);
    if (nTick % 60 == 0) {
        if (hooks.closeMasternodeConnections) hooks.closeMasternodeConnections(connman);
        if (hooks.masternodeListCleanUp) hooks.masternodeListCleanUp(connman);
        if (hooks.paymentVoteCleanUp) hooks.paymentVoteCleanUp();
        if (hooks.instantLockCleanUp) hooks.instantLockCleanUp();
    }
    if (nTick % 300 == 0) {
        if (fRunAsMasternode && hooks.addressVerificationStep) hooks.addressVerificationStep(connman);
        if (hooks.governanceMaintenance) hooks.governanceMaintenance(connman);
    }
}

void ThreadQuelmixMaintenance(CConnman& connman)
{
    if (IsQuelmixLiteMode()) return;
    if (g_fMaintenanceStarted.exchange(true)) return;
    int nTick = 0;
    while (true) {
        boost::this_thread::sleep_for(boost::chrono::milliseconds(1000));
        g_masternodeSync.ProcessTick(connman);
        if (!g_masternodeSync.IsBlockchainSynced() || IsShutdownRequested()) continue;
        RunQuelmixMaintenanceTick(++nTick, connman);
    }
}

void ResetQuelmixMaintenanceForTesting() { g_fMaintenanceStarted = false; }
