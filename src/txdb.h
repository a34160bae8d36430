// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#ifndef VESK_TXDB_H
#define VESK_TXDB_H

#include <coins.h>
#include <dbwrapper.h>
#include <uint256.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include <boost/filesystem/path.hpp>

class CBlockIndex;

// ---- Chain-state globals that the databases rely on ------------------------------------
// They are validation's; they live here until validation has a module of its own.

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

/** Default and bounds of -dbcache, in MiB. */
static constexpr int64_t DEFAULT_DB_CACHE = 100;
static constexpr int64_t MAX_DB_CACHE = sizeof(void*) > 4 ? 16384 : 1024;
static constexpr int64_t MIN_DB_CACHE = 4;

/**
 * The unspent outputs in the "chainstate" database: one obfuscated 'c' record per transaction
 * with unspent outputs, and the best block under 'B'.
 */
class CCoinsViewDB final : public CCoinsView
{
protected:
    CDBWrapper db;

public:
    /** Opens "chainstate" in the per-chain data directory. */
    CCoinsViewDB(size_t nCacheSize, bool fMemory = false, bool fWipe = false);
    /** Opens the database at an explicit directory (tools and tests). */
    CCoinsViewDB(const boost::filesystem::path& path, size_t nCacheSize, bool fMemory, bool fWipe);

    bool ReadCoins(const uint256& txid, CCoinsEntry& coins) const override;
    bool HasCoins(const uint256& txid) const override;
    uint256 GetBestBlock() const override;
    /** Writes the dirty items in one batch and empties the map, also when the write throws. */
    bool WriteCoinsMap(CCoinsItemMap& mapCoins, const uint256& hashBlock) override;
    bool GetStats(CCoinsViewStats& stats) const override;
};

/**
 * Sits between the coin database and the tip cache: a failed database read must never reach
 * the cache as "no such coins", so it tells the user, logs and ends the process at once.
 */
class CCoinsViewErrorCatcher final : public CCoinsViewBacked
{
public:
    explicit CCoinsViewErrorCatcher(CCoinsView* view) : CCoinsViewBacked(view) {}
    bool ReadCoins(const uint256& txid, CCoinsEntry& coins) const override;
};

#endif // VESK_TXDB_H
