/*
 * Holds one process-wide settings object behind a mutex: readers take a shared pointer and read it
 * unlocked, while an update publishes a changed copy.
 */
#include <p2p/peersettings.h>

#include <util/sync.h>

namespace {
Mutex g_peerSettingsMutex;
// Replaced whole on a change, so a reader's snapshot is never written under it.
std::shared_ptr<const CPeerSettings> g_peerSettings GUARDED_BY(g_peerSettingsMutex) = std::make_shared<CPeerSettings>();
} // namespace

std::shared_ptr<const CPeerSettings> GetPeerSettings()
{
    LockGuard<Mutex> lock(g_peerSettingsMutex);
    return g_peerSettings;
}

void UpdatePeerSettings(const std::function<void(CPeerSettings&)>& change)
{
    // One lock spans copy, change and publish, so two updates at once cannot lose each other's
    // fields.
    LockGuard<Mutex> lock(g_peerSettingsMutex);
    auto next = std::make_shared<CPeerSettings>(*g_peerSettings);
    change(*next);
    g_peerSettings = std::move(next);
}

bool IsBlocksOnlyFor(const CNode& peer)
{
    const std::shared_ptr<const CPeerSettings> settings = GetPeerSettings();
    if (!settings->fBlocksOnly) return false;
    return !(peer.fIsWhitelisted && settings->fWhitelistRelay);
}
