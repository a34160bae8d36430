#ifndef VESK_STORAGE_BLOCKMAP_H
#define VESK_STORAGE_BLOCKMAP_H

#include <primitives/uint256.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

class CBlockIndex;

// The chain-state globals that the databases rely on. They are validation's; they live here
// until validation has a module of its own.

/** The chain-state lock: guards the block index, the active chain and the coin caches. */
extern std::recursive_mutex g_chainLock;

/** Block hashes are digests already: their first 8 bytes hash the map well enough. */
struct BlockHasher {
    size_t operator()(const uint256& hash) const noexcept { return static_cast<size_t>(hash.GetCheapHash()); }
};
typedef std::unordered_map<uint256, CBlockIndex*, BlockHasher> BlockMap;
/** Every known block header by hash; the entries are owned through it. */
extern BlockMap mapBlockIndex;

/** The entry of the hash, created empty when it is new; null for the null hash. */
CBlockIndex* FindOrAddBlockIndex(const uint256& hash);

/** Height of the active chain's tip, -1 before a chain is loaded; readers of the
 *  application-layer indexes hide entries above it. */
extern std::atomic<int32_t> nCachedTipHeight;

#endif // VESK_STORAGE_BLOCKMAP_H
