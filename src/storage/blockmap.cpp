/*
 * Keeps the shared map of known block headers and creates a header's entry on first use.
 */
#include <storage/blockmap.h>

#include <consensus/chain.h>

std::recursive_mutex g_chainLock;
BlockMap mapBlockIndex;
std::atomic<int32_t> nCachedTipHeight{-1};

CBlockIndex* FindOrAddBlockIndex(const uint256& hash)
{
    if (hash.IsNull()) return nullptr;
    BlockMap::iterator mi = mapBlockIndex.find(hash);
    if (mi != mapBlockIndex.end()) return mi->second;
    CBlockIndex* pindexNew = new CBlockIndex();
    mi = mapBlockIndex.emplace(hash, pindexNew).first;
    // Points at the map's own key, which stays put when the map rehashes.
    pindexNew->pBlockHash = &mi->first;
    return pindexNew;
}
