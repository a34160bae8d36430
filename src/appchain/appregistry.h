#ifndef VESK_APPCHAIN_APPREGISTRY_H
#define VESK_APPCHAIN_APPREGISTRY_H

#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <storage/blocktree.h>
#include <storage/forkrecords.h>
#include <util/hookslot.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The registry of the application layer: applications, permissions, assets, candy and their
// transaction lists, read from the fork indexes of the block-tree database (entries above the
// active tip are hidden by the database) and, where a memory-pool flag is passed and set, from
// the memory pool. Every call takes the chain lock for the database; the pool takes its own
// lock after it. Without a database (before start-up) nothing is found.

/** Asset transaction classes of the "assettx" index and of its filters. */
enum AssetTxClass : uint8_t {
    ASSET_TX_CLASS_ALL = 1,    // filter: every entry
    ASSET_TX_CLASS_NORMAL = 2, // filter: every entry but the locked ones
    ASSET_TX_CLASS_LOCKED = 3,
    ASSET_TX_CLASS_ISSUE = 4,
    ASSET_TX_CLASS_ADD_ISSUE = 5,
    ASSET_TX_CLASS_DESTORY = 6,
};

/**
 * What the registry asks of the memory pool: its fork maps, each read under the pool's lock.
 * The pool implements it and the wiring installs it into g_appPoolLookup; until then the pool
 * holds nothing. Names arrive lower-cased.
 */
class CAppPoolLookup
{
public:
    virtual ~CAppPoolLookup() = default;
    virtual bool GetAppInfoByAppId(const uint256& appId, CAppId_AppInfo_IndexValue& value) const = 0;
    virtual bool GetAppIdByAppName(const std::string& lowerName, uint256& appId) const = 0;
    virtual bool GetAssetInfoByAssetId(const uint256& assetId, CAssetId_AssetInfo_IndexValue& value) const = 0;
    virtual bool GetAssetIdByShortName(const std::string& lowerName, uint256& assetId) const = 0;
    virtual bool GetAssetIdByAssetName(const std::string& lowerName, uint256& assetId) const = 0;
    /** Appends the permission number of every pending permission payload of the pair. */
    virtual bool GetPendingAuths(const uint256& appId, const std::string& userAddress, std::vector<uint32_t>& auths) const = 0;
    /** The amount of the pending claim with exactly this candy and claimer. */
    virtual bool GetGetCandyIndexValue(const uint256& assetId, const COutPoint& candyOut, const std::string& address,
                                       int64_t& nAmount) const = 0;
    /** The amount of the first pending claim of the candy, in the pool's order. */
    virtual bool GetGetCandyAmount(const uint256& assetId, const COutPoint& candyOut, int64_t& nAmount) const = 0;
    // Twins of the registry lists, same filters.
    virtual bool GetAssetTxsByAddress(const uint256& assetId, const std::string& address, uint8_t txClass,
                                      std::vector<COutPoint>& outs) const = 0;
    virtual bool GetAssetTxsByAssetId(const uint256& assetId, uint8_t txClass, std::vector<COutPoint>& outs) const = 0;
    virtual bool GetAppTxsByAddress(const uint256& appId, const std::string& address, std::vector<COutPoint>& outs) const = 0;
    virtual bool GetAppTxsByAppId(const uint256& appId, std::vector<COutPoint>& outs) const = 0;
    virtual bool GetAssetIdListByAddress(const std::string& address, std::vector<uint256>& ids) const = 0;
    virtual bool GetAssetIdList(std::vector<uint256>& ids) const = 0;
    virtual bool GetAppIdListByAddress(const std::string& address, std::vector<uint256>& ids) const = 0;
    virtual bool GetAppIdList(std::vector<uint256>& ids) const = 0;
    /** A copy of the pool transaction with this txid. */
    virtual bool GetTxByHash(const uint256& txid, CTransaction& tx) const = 0;
};

/** The pool the registry asks. The lookup must outlive every call: readers keep the bare pointer. */
extern CHookSlot<const CAppPoolLookup*> g_appPoolLookup;

/**
 * Finds a transaction of the chain by txid; nBlockHeight is the height of the block of the
 * active chain that holds it. Installed by the transaction lookup of the block files; until
 * then no mined transaction can be read.
 */
typedef std::function<bool(const uint256& txid, CTransaction& tx, int32_t& nBlockHeight)> AppChainTxLookup;
extern CHookSlot<AppChainTxLookup> g_appChainTxLookup;
/** The installed lookup, the pool when it is not found there. */
bool GetAppTransaction(const uint256& txid, CTransaction& tx, int32_t* pBlockHeight = nullptr, bool fWithMempool = true);

/** Hands the application layer's existence tests (app/registry.h) this registry. */
void InstallAppRegistry();

// ---- Lookups --------------------------------------------------------------------------------

bool GetAppInfoByAppId(const uint256& appId, CAppId_AppInfo_IndexValue& value, bool fWithMempool);
/** The name is lower-cased here; appId is written only when found. */
bool GetAppIdByAppName(const std::string& appName, uint256& appId, bool fWithMempool);
/** Stored permissions of the pair: permission number to the height that set it. */
bool GetAuthByAppIdAddress(const uint256& appId, const std::string& userAddress, std::map<uint32_t, int>& auths);
bool GetAuthByAppIdAddressFromMempool(const uint256& appId, const std::string& userAddress, std::vector<uint32_t>& auths);
bool GetAssetInfoByAssetId(const uint256& assetId, CAssetId_AssetInfo_IndexValue& value, bool fWithMempool);
bool GetAssetIdByShortName(const std::string& shortName, uint256& assetId, bool fWithMempool);
bool GetAssetIdByAssetName(const std::string& assetName, uint256& assetId, bool fWithMempool);
/** The candies of an asset: candy output to (amount, expiry in months). */
bool GetPutCandyIndexByAssetId(const uint256& assetId, std::map<COutPoint, std::pair<int64_t, uint16_t>>& candies);
/** The amount one address claimed of one candy: the pool first (with the flag), then the chain. */
bool GetGetCandyIndexValue(const uint256& assetId, const COutPoint& candyOut, const std::string& address, int64_t& nAmount,
                           bool fWithMempool);
bool GetCandyHeightTotalAmount(int nHeight, int64_t& nAmount);
/** Per candy output of the asset, the addresses that claimed from it; false for the null id. */
bool GetGetCandyIndexByAssetId(const uint256& assetId, std::map<COutPoint, std::vector<std::string>>& claims);
/** The candy outputs of the asset the address claimed from; false for the null id or no address. */
bool GetGetCandyIndexByAddress(const uint256& assetId, const std::string& address, std::vector<COutPoint>& outs);
/**
 * What has been claimed of a candy in the chain and (with the flag) by the first pending claim.
 * False, with nothing written, when the chain total is there but cannot be read.
 */
bool GetGetCandyTotalAmount(const uint256& assetId, const COutPoint& candyOut, int64_t& nChainAmount, int64_t& nPoolAmount,
                            bool fWithMempool);
/**
 * The amount issued by every add-issue transaction of the asset that the chain's asset
 * transaction index lists (and, with the flag, the pool), read from those transactions
 * themselves, so that every node reaches the same sum whatever its wallet holds. 0 for the null
 * id. False when a listed transaction cannot be read: the sum would be too small. A sum beyond
 * the range of amounts is held at its largest value.
 */
bool GetAddedIssueAmount(const uint256& assetId, bool fWithMempool, int64_t& nAmount);
/** The (application id, extend data) of each extend-data output of the transaction, in order. */
bool GetExtendDataFromTx(const uint256& txid, std::vector<std::pair<uint256, std::string>>& extendData);

// ---- Lists: the database's entries first, then the pool's that are not listed yet ---------

bool GetAssetTxsByAddress(const uint256& assetId, const std::string& address, uint8_t txClass, std::vector<COutPoint>& outs,
                          bool fWithMempool);
bool GetAssetTxsByAssetId(const uint256& assetId, uint8_t txClass, std::vector<COutPoint>& outs, bool fWithMempool);
bool GetAppTxsByAppId(const uint256& appId, std::vector<COutPoint>& outs, bool fWithMempool);
bool GetAppTxsByAddress(const uint256& appId, const std::string& address, std::vector<COutPoint>& outs, bool fWithMempool);
bool GetAppIdList(std::vector<uint256>& ids, bool fWithMempool);
bool GetAppIdListByAddress(const std::string& address, std::vector<uint256>& ids, bool fWithMempool);
bool GetAssetIdListByAddress(const std::string& address, std::vector<uint256>& ids, bool fWithMempool);
bool GetAssetIdList(std::vector<uint256>& ids, bool fWithMempool);

#endif // VESK_APPCHAIN_APPREGISTRY_H
