/*
 * Answers whether a name or id is taken by asking the one registry installed in g_appRegistry.
 * Each test fetches the pointer once, treats null as not taken, and passes fWithMempool on.
 */
#include <app/registry.h>

#include <app/names.h>

CHookSlot<const CAppRegistry*> g_appRegistry{"AppRegistry", {RequiredHook<const CAppRegistry*>("registry")}};

bool AppNameExists(const std::string& appName, bool fWithMempool)
{
    const CAppRegistry* registry = g_appRegistry.Get();
    uint256 appId;
    // The lookup writes the id it finds, which is dropped: only the yes or no counts. Lower-casing
    // here makes "Shop" and "SHOP" one name.
    return registry != nullptr && registry->GetAppIdByAppName(LowerCaseCopy(appName), appId, fWithMempool);
}

bool AppIdExists(const uint256& appId, bool fWithMempool)
{
    const CAppRegistry* registry = g_appRegistry.Get();
    return registry != nullptr && registry->HasAppInfo(appId, fWithMempool);
}

bool AssetShortNameExists(const std::string& shortName, bool fWithMempool)
{
    const CAppRegistry* registry = g_appRegistry.Get();
    uint256 assetId;
    return registry != nullptr && registry->GetAssetIdByShortName(LowerCaseCopy(shortName), assetId, fWithMempool);
}

bool AssetNameExists(const std::string& assetName, bool fWithMempool)
{
    const CAppRegistry* registry = g_appRegistry.Get();
    uint256 assetId;
    return registry != nullptr && registry->GetAssetIdByAssetName(LowerCaseCopy(assetName), assetId, fWithMempool);
}

bool AssetIdExists(const uint256& assetId, bool fWithMempool)
{
    const CAppRegistry* registry = g_appRegistry.Get();
    return registry != nullptr && registry->HasAssetInfo(assetId, fWithMempool);
}
