#ifndef VESK_APP_REGISTRY_H
#define VESK_APP_REGISTRY_H

#include <primitives/uint256.h>
#include <util/hookslot.h>

#include <string>

/**
 * The registry of applications and assets as the existence tests see it: the block-tree
 * database first and, only when fWithMempool is set and the key is not there, the memory pool's
 * fork indexes. The chain state provides it; this layer cannot reach either store. Names arrive
 * lower-cased. Implementations take whatever locks their stores need.
 */
class CAppRegistry
{
public:
    virtual ~CAppRegistry() = default;
    virtual bool GetAppIdByAppName(const std::string& lowerName, uint256& appId, bool fWithMempool) const = 0;
    virtual bool GetAssetIdByShortName(const std::string& lowerName, uint256& assetId, bool fWithMempool) const = 0;
    virtual bool GetAssetIdByAssetName(const std::string& lowerName, uint256& assetId, bool fWithMempool) const = 0;
    /** Whether the id has an index value; the value itself is not needed here. */
    virtual bool HasAppInfo(const uint256& appId, bool fWithMempool) const = 0;
    virtual bool HasAssetInfo(const uint256& assetId, bool fWithMempool) const = 0;
};

/** The registry the tests below ask. It must outlive every test that may run while it is
 *  installed. Until one is installed nothing is registered, which is true as long as no chain
 *  state exists. */
extern CHookSlot<const CAppRegistry*> g_appRegistry;

// Whether a name or id is taken. Names are compared in lower case (ASCII letters).
bool AppNameExists(const std::string& appName, bool fWithMempool);
bool AppIdExists(const uint256& appId, bool fWithMempool);
bool AssetShortNameExists(const std::string& shortName, bool fWithMempool);
bool AssetNameExists(const std::string& assetName, bool fWithMempool);
bool AssetIdExists(const uint256& assetId, bool fWithMempool);

#endif // VESK_APP_REGISTRY_H
