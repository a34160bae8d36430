#ifndef VESK_STORAGE_COINDB_H
#define VESK_STORAGE_COINDB_H

#include <primitives/uint256.h>
#include <storage/coins.h>
#include <storage/dbwrapper.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include <boost/filesystem/path.hpp>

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
public:
    /**
     * How GetStats finds the best block's height: the block index's, which the databases do not
     * own. A constructor argument, not a hook table: each view (the node's, a tool's, a test's)
     * answers from its own index, and the node's is made after the tables are filled.
     */
    typedef std::function<int(const uint256&)> BlockHeightLookup;

protected:
    CDBWrapper db;
    const BlockHeightLookup heightOfBlock;

public:
    /** Opens "chainstate" in the per-chain data directory. */
    explicit CCoinsViewDB(size_t nCacheSize, bool fMemory = false, bool fWipe = false, BlockHeightLookup heightOf = {});
    /** Opens the database at an explicit directory (tools and tests). */
    CCoinsViewDB(const boost::filesystem::path& path, size_t nCacheSize, bool fMemory, bool fWipe,
                 BlockHeightLookup heightOf = {});

    /** Deletes the database a wipe moved aside (CDBWrapper::FinishWipe). */
    void FinishWipe() { db.FinishWipe(); }

    [[nodiscard]] bool ReadCoins(const uint256& txid, CCoinsEntry& coins) const override;
    [[nodiscard]] bool HasCoins(const uint256& txid) const override;
    uint256 GetBestBlock() const override;
    /** Writes the dirty items in one batch and empties the map, also when the write throws. */
    [[nodiscard]] bool WriteCoinsMap(CCoinsItemMap& mapCoins, const uint256& hashBlock) override;
    /** Height 0 for a best block the lookup does not know, or without a lookup. */
    [[nodiscard]] bool GetStats(CCoinsViewStats& stats) const override;
};

/**
 * Sits between the coin database and the tip cache: a failed database read must never reach
 * the cache as "no such coins", so it tells the user, logs and ends the process at once.
 */
class CCoinsViewErrorCatcher final : public CCoinsViewBacked
{
public:
    explicit CCoinsViewErrorCatcher(CCoinsView* view) : CCoinsViewBacked(view) {}
    [[nodiscard]] bool ReadCoins(const uint256& txid, CCoinsEntry& coins) const override;
};

#endif // VESK_STORAGE_COINDB_H
