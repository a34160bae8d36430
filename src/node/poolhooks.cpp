#include <node/poolhooks.h>

#include <node/chainstate.h>
#include <storage/coins.h>
#include <storage/forkrecords.h>
#include <util/logging.h>
#include <util/time.h>

CHookSlot<CChainPoolHooks> g_chainPoolHooks{"ChainPool", {
    RequiredHook("removeForConnectedBlock", &CChainPoolHooks::removeForConnectedBlock),
    RequiredHook("removeInvalidAfterReorg", &CChainPoolHooks::removeInvalidAfterReorg),
    RequiredHook("checkConsistency", &CChainPoolHooks::checkConsistency),
    RequiredHook("expireOlderThan", &CChainPoolHooks::expireOlderThan),
    RequiredHook("trimToMemoryLimit", &CChainPoolHooks::trimToMemoryLimit),
    RequiredHook("clear", &CChainPoolHooks::clear),
    RequiredHook("findAssetInfo", &CChainPoolHooks::findAssetInfo),
    RequiredHook("removeTx", &CChainPoolHooks::removeTx),
    RequiredHook("hasTransaction", &CChainPoolHooks::hasTransaction),
    RequiredHook("relinkAfterReorg", &CChainPoolHooks::relinkAfterReorg),
    RequiredHook("reaccept", &CChainPoolHooks::reaccept),
    RequiredHook("limits", &CChainPoolHooks::limits),
}};

bool PoolFindAssetInfo(const uint256& assetId, CAssetId_AssetInfo_IndexValue& info)
{
    const auto find = g_chainPoolHooks.Get(&CChainPoolHooks::findAssetInfo);
    return find && find(assetId, info);
}

void LimitMemoryPool(size_t nLimitBytes, uint32_t nAgeSeconds)
{
    const CChainPoolHooks pool = g_chainPoolHooks.Get();
    const int nExpired = pool.expireOlderThan ? pool.expireOlderThan(GetTime() - int64_t(nAgeSeconds)) : 0;
    if (nExpired != 0) LogPrintCategory("mempool", "Expired %i transactions from the memory pool\n", nExpired);
    std::vector<uint256> vNoSpendsRemaining;
    if (pool.trimToMemoryLimit) pool.trimToMemoryLimit(nLimitBytes, vNoSpendsRemaining);
    LockGuard<RecursiveMutex> lock(g_chainLock);
    for (const uint256& txid : vNoSpendsRemaining) g_pChainStateCache->RemoveFromCache(txid);
}

void LimitMemoryPool()
{
    const auto limits = g_chainPoolHooks.Get(&CChainPoolHooks::limits);
    const CPoolLimits poolLimits = limits ? limits() : CPoolLimits();
    LimitMemoryPool(poolLimits.nMaxBytes, poolLimits.nMaxAgeSeconds);
}
