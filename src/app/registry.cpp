#include <app/registry.h>

#include <app/names.h>

#include <atomic>

namespace {

std::atomic<const CAppRegistry*> g_appRegistry{nullptr};

} // namespace

void SetAppRegistry(const CAppRegistry* registry) { g_appRegistry.store(registry); }

bool AppNameExists(const std::string& appName, bool fWithMempool)
{
    const CAppRegistry* registry = g_appRegistry.load();
    uint256 appId;
    return registry != nullptr && registry->GetAppIdByAppName(LowerCaseCopy(appName), appId, fWithMempool);
}

bool AppIdExists(const uint256& appId, bool fWithMempool)
{
    const CAppRegistry* registry = g_appRegistry.load();
    return registry != nullptr && registry->HasAppInfo(appId, fWithMempool);
}

bool AssetShortNameExists(const std::string& shortName, bool fWithMempool)
{
    const CAppRegistry* registry = g_appRegistry.load();
    uint256 assetId;
    return registry != nullptr && registry->GetAssetIdByShortName(LowerCaseCopy(shortName), assetId, fWithMempool);
}

bool AssetNameExists(const std::string& assetName, bool fWithMempool)
{
    const CAppRegistry* registry = g_appRegistry.load();
    uint256 assetId;
    return registry != nullptr && registry->GetAssetIdByAssetName(LowerCaseCopy(assetName), assetId, fWithMempool);
}

bool AssetIdExists(const uint256& assetId, bool fWithMempool)
{
    const CAppRegistry* registry = g_appRegistry.load();
    return registry != nullptr && registry->HasAssetInfo(assetId, fWithMempool);
}
