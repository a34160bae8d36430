#ifndef VESK_NODE_POOLHOOKS_H
#define VESK_NODE_POOLHOOKS_H

#include <util/hookslot.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <vector>

/** Default of -maxmempool, in megabytes. */
static constexpr int64_t DEFAULT_MAX_MEMPOOL_SIZE = 300;
/** Default of -mempoolexpiry, in hours. */
static constexpr int64_t DEFAULT_MEMPOOL_EXPIRY = 72;

/** How large and how old the pool may grow, in bytes and seconds. */
struct CPoolLimits {
    size_t nMaxBytes = size_t(DEFAULT_MAX_MEMPOOL_SIZE) * 1000000;
    uint32_t nMaxAgeSeconds = uint32_t(DEFAULT_MEMPOOL_EXPIRY * 60 * 60);
};

class CAssetId_AssetInfo_IndexValue;
class CCoinsViewCache;
class CTransaction;
class uint256;

/**
 * What the chain state asks of the memory pool, which sits above it: the wiring fills the
 * table with the node's pool at start-up, and start-up refuses to run with an entry empty.
 * In a unit test of the bare chain state an empty entry does nothing (the pool is taken to be
 * empty).
 */
struct CChainPoolHooks {
    /** Drops the block's transactions and their conflicts (vtx, height, conflicts out, whether the estimate is current). */
    std::function<void(const std::vector<CTransaction>&, uint32_t, std::list<CTransaction>&, bool)> removeForConnectedBlock;
    /** Drops what a reorganisation left invalid (the tip's coins, the next height, the flags). */
    std::function<void(const CCoinsViewCache&, uint32_t, int)> removeInvalidAfterReorg;
    std::function<void(const CCoinsViewCache&, int32_t)> checkConsistency;
    /** Expires entries older than the time; answers how many. */
    std::function<int(int64_t)> expireOlderThan;
    /** Trims to the byte limit, listing the txids whose outputs the pool no longer spends. */
    std::function<void(size_t, std::vector<uint256>&)> trimToMemoryLimit;
    std::function<void()> clear;
    std::function<bool(const uint256& assetId, CAssetId_AssetInfo_IndexValue& info)> findAssetInfo;
    std::function<void(const CTransaction& tx, std::list<CTransaction>& removed, bool fRecursive)> removeTx;
    std::function<bool(const uint256& txid)> hasTransaction;
    std::function<void(const std::vector<uint256>& txids)> relinkAfterReorg;
    /**
     * Offers a transaction of a disconnected block back to the pool (no rate limit, no
     * missing-input report, no size limit after adding, no absurd-fee check); true when
     * accepted. Empty: every such transaction leaves the pool with its descendants, as a
     * refused one does.
     */
    std::function<bool(const CTransaction&)> reaccept;
    /** The limits start-up gave the pool (-maxmempool, -mempoolexpiry). */
    std::function<CPoolLimits()> limits;
};
extern CHookSlot<CChainPoolHooks> g_chainPoolHooks;

/** The pool's asset record of the id, when the pool holds its issue. */
bool PoolFindAssetInfo(const uint256& assetId, CAssetId_AssetInfo_IndexValue& info);

/** Expires pool entries older than nAgeSeconds, trims the pool to nLimitBytes and uncaches the coins it let go. */
void LimitMemoryPool(size_t nLimitBytes, uint32_t nAgeSeconds);
/** The same, to the limits the pool was given. */
void LimitMemoryPool();

#endif // VESK_NODE_POOLHOOKS_H
