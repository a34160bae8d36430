#ifndef VESK_MEMPOOL_TXMEMPOOL_H
#define VESK_MEMPOOL_TXMEMPOOL_H

#include <mempool/poolentry.h>
#include <node/txverify.h>
#include <node/chainstate.h>
#include <node/poolhooks.h>
#include <policy/rbf.h>
#include <primitives/amount.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <storage/blocktree.h>
#include <storage/coins.h>
#include <storage/forkrecords.h>
#include <util/hookslot.h>
#include <util/sync.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/multi_index/identity.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

class CAutoFile;
class CDataStream;
class CBlockIndex;
class CFeeEstimator;

/** Whether the cached bounds still hold: no input block recorded, or that block is still active. */
bool IsLockCacheValid(const CRelativeLockCache& cache) REQUIRES(g_chainLock);

// Orderings of the pool.
struct ByTxid {};
struct ByDescendantScore {};
struct ByEntryTime {};
struct ByMiningScore {};

/** The log category of the pool's messages. */
inline constexpr char LOG_MEMPOOL[] = "mempool";

/** Transaction ids by their raw bytes, first stored byte first. */
inline bool TxidBytesLess(const uint256& a, const uint256& b) { return a.Compare(b) < 0; }

struct PoolEntryTxid {
    typedef uint256 result_type;
    const uint256& operator()(const CTxPoolEntry& e) const { return e.GetTxid(); }
};
struct CompareTxidBytes {
    bool operator()(const uint256& a, const uint256& b) const { return TxidBytesLess(a, b); }
};
/** Lower descendant score first; of equal scores the later (or equally timed) entry first. */
struct CompareDescendantScore {
    bool operator()(const CTxPoolEntry& a, const CTxPoolEntry& b) const;
};
struct CompareEntryTime {
    bool operator()(const CTxPoolEntry& a, const CTxPoolEntry& b) const { return a.GetTime() < b.GetTime(); }
};
/** Higher modified fee rate first; of equal rates the greater id first. */
struct CompareMiningScore {
    bool operator()(const CTxPoolEntry& a, const CTxPoolEntry& b) const;
};

typedef boost::multi_index_container<
    CTxPoolEntry,
    boost::multi_index::indexed_by<
        boost::multi_index::ordered_unique<boost::multi_index::tag<ByTxid>, PoolEntryTxid, CompareTxidBytes>,
        boost::multi_index::ordered_non_unique<boost::multi_index::tag<ByDescendantScore>,
                                               boost::multi_index::identity<CTxPoolEntry>, CompareDescendantScore>,
        boost::multi_index::ordered_non_unique<boost::multi_index::tag<ByEntryTime>, boost::multi_index::identity<CTxPoolEntry>,
                                               CompareEntryTime>,
        boost::multi_index::ordered_unique<boost::multi_index::tag<ByMiningScore>, boost::multi_index::identity<CTxPoolEntry>,
                                           CompareMiningScore>>>
    PoolEntryContainer;

typedef PoolEntryContainer::nth_index<0>::type::const_iterator PoolEntryRef;

struct CompareEntryRefByTxid {
    bool operator()(const PoolEntryRef& a, const PoolEntryRef& b) const { return TxidBytesLess(a->GetTxid(), b->GetTxid()); }
};
typedef std::set<PoolEntryRef, CompareEntryRefByTxid> EntrySet;

struct CPoolLinks {
    EntrySet parents;
    EntrySet children;
};

struct CSpendingInput {
    const CTransaction* ptx = nullptr;
    uint32_t n = 0;
};

// ---- Records of the fork and address indexes --------------------------------------------

struct CPoolAddressDeltaKey {
    int32_t type = 0;
    blob160 hash;
    uint256 txid;
    uint32_t index = 0;
    int32_t spending = 0;
    friend bool operator<(const CPoolAddressDeltaKey& a, const CPoolAddressDeltaKey& b);
};
struct CPoolAddressDelta {
    int64_t time = 0;
    CAmount amount = 0;
    uint256 prevTxid;
    uint32_t prevIndex = 0;
};
struct CompareSpentOutputKey {
    bool operator()(const CSpentOutputKey& a, const CSpentOutputKey& b) const
    {
        const int c = a.txid.Compare(b.txid);
        return c < 0 || (c == 0 && a.outputIndex < b.outputIndex);
    }
};
struct CompareGetCandyCountKey {
    bool operator()(const CGetCandyCount_IndexKey& a, const CGetCandyCount_IndexKey& b) const;
};
struct CompareAssetTxKey {
    bool operator()(const CAssetTx_IndexKey& a, const CAssetTx_IndexKey& b) const;
};
struct CompareAuthKey {
    bool operator()(const CAuth_IndexKey& a, const CAuth_IndexKey& b) const;
};
struct CompareGetCandyKey {
    bool operator()(const CGetCandy_IndexKey& a, const CGetCandy_IndexKey& b) const;
};
struct CompareIdBytes {
    bool operator()(const uint256& a, const uint256& b) const { return TxidBytesLess(a, b); }
};

/** What the fork indexes need of an output's application payload. */
struct CPoolPayload {
    uint256 appId;
    uint32_t nCommand = 0;
    CAppData appData;          // 100
    std::string authUser;      // 101, 102
    uint32_t nAuth = 0;        // 101, 102
    CAssetData assetData;      // 200
    uint256 assetId;           // 200 (the issue's hash), 201-203, 205, 206
    CAmount candyAmount = 0;   // 206
};

/**
 * Reads application payloads for the pool's fork indexes. The application layer installs one
 * into g_poolPayloadDecoder at start-up; until then no output carries a payload the indexes see.
 */
class CPoolPayloadDecoder
{
public:
    virtual ~CPoolPayloadDecoder() = default;
    /** False when the reserve is not a payload or its body does not parse as its command's. */
    virtual bool Decode(const CTxOut& out, CPoolPayload& payload) const = 0;
    /** The fixed address candy is put up at. */
    virtual std::string CandyAddress() const = 0;
};
/** The decoder must outlive every pool operation that may run while it is installed. */
extern CHookSlot<const CPoolPayloadDecoder*> g_poolPayloadDecoder;

class CTxMemPool;

/** Shows pooled transactions' outputs as unspent coins at MEMPOOL_COINS_HEIGHT. */
class CCoinsViewMemPool : public CCoinsViewBacked
{
protected:
    const CTxMemPool& pool;

public:
    CCoinsViewMemPool(CCoinsView* baseIn, const CTxMemPool& poolIn) : CCoinsViewBacked(baseIn), pool(poolIn) {}
    [[nodiscard]] bool ReadCoins(const uint256& txid, CCoinsEntry& coins) const override;
    [[nodiscard]] bool HasCoins(const uint256& txid) const override;
};

static constexpr int64_t DEFAULT_LIMIT_FREE_RELAY = 15;
static constexpr int64_t DEFAULT_ANCESTOR_LIMIT = 25;
static constexpr int64_t DEFAULT_ANCESTOR_SIZE_LIMIT = 101;
static constexpr int64_t DEFAULT_DESCENDANT_LIMIT = 25;
static constexpr int64_t DEFAULT_DESCENDANT_SIZE_LIMIT = 101;

/**
 * The pool's limits and acceptance policy, read from the options once at start-up. Values keep
 * the options' units; each user converts them as it always did.
 */
struct CMempoolSettings {
    int64_t nMaxSizeMB = DEFAULT_MAX_MEMPOOL_SIZE;          // -maxmempool
    int64_t nExpiryHours = DEFAULT_MEMPOOL_EXPIRY;          // -mempoolexpiry
    bool fRelayPriority = true;                             // -relaypriority
    int64_t nLimitFreeRelayKB = DEFAULT_LIMIT_FREE_RELAY;   // -limitfreerelay, thousands of bytes a minute
    int64_t nAncestorCount = DEFAULT_ANCESTOR_LIMIT;        // -limitancestorcount
    int64_t nAncestorSizeKB = DEFAULT_ANCESTOR_SIZE_LIMIT;  // -limitancestorsize
    int64_t nDescendantCount = DEFAULT_DESCENDANT_LIMIT;    // -limitdescendantcount
    int64_t nDescendantSizeKB = DEFAULT_DESCENDANT_SIZE_LIMIT; // -limitdescendantsize
};

/**
 * The transactions accepted and not yet in a block. One recursive lock guards everything; where
 * the chain lock is held too, it is taken first.
 */
class CTxMemPool : public CRBFPoolView
{
public:
    typedef PoolEntryContainer::nth_index<0>::type::const_iterator txiter;

    mutable RecursiveMutex poolLock ACQUIRED_AFTER(g_chainLock);

private:
    CMempoolSettings settings GUARDED_BY(poolLock);
    uint32_t checkRate GUARDED_BY(poolLock);
    uint32_t updateCount GUARDED_BY(poolLock);
    std::unique_ptr<CFeeEstimator> feeEstimator GUARDED_BY(poolLock);
    uint64_t totalTxSize GUARDED_BY(poolLock);
    uint64_t cachedInnerUsage GUARDED_BY(poolLock);
    CFeePerKb minRelayRate GUARDED_BY(poolLock);
    mutable int64_t rollingFeeUpdateTime GUARDED_BY(poolLock);
    mutable bool blockSeenSinceBump GUARDED_BY(poolLock);
    mutable double rollingMinFee GUARDED_BY(poolLock);

public:
    PoolEntryContainer mapTx GUARDED_BY(poolLock);
    std::map<txiter, CPoolLinks, CompareEntryRefByTxid> mapLinks GUARDED_BY(poolLock);

    // Fork and address indexes; each ByTx map lists what its transaction added.
    std::map<CPoolAddressDeltaKey, CPoolAddressDelta> mapAddressDeltas GUARDED_BY(poolLock);
    std::map<uint256, std::vector<CPoolAddressDeltaKey>, CompareIdBytes> mapAddressDeltasByTx GUARDED_BY(poolLock);
    std::map<CSpentOutputKey, CSpentOutputValue, CompareSpentOutputKey> mapSpentOutputs GUARDED_BY(poolLock);
    std::map<uint256, std::vector<CSpentOutputKey>, CompareIdBytes> mapSpentOutputsByTx GUARDED_BY(poolLock);
    std::map<uint256, CAppId_AppInfo_IndexValue, CompareIdBytes> mapAppId_AppInfo GUARDED_BY(poolLock);
    std::map<uint256, std::vector<uint256>, CompareIdBytes> mapAppId_AppInfoByTx GUARDED_BY(poolLock);
    std::map<std::string, uint256> mapAppName_AppId GUARDED_BY(poolLock);
    std::map<uint256, std::vector<std::string>, CompareIdBytes> mapAppName_AppIdByTx GUARDED_BY(poolLock);
    std::map<CAppTx_IndexKey, int32_t, CompareAssetTxKey> mapAppTx GUARDED_BY(poolLock);
    std::map<uint256, std::vector<CAppTx_IndexKey>, CompareIdBytes> mapAppTxByTx GUARDED_BY(poolLock);
    std::map<CAuth_IndexKey, int32_t, CompareAuthKey> mapAuth GUARDED_BY(poolLock);
    std::map<uint256, std::vector<CAuth_IndexKey>, CompareIdBytes> mapAuthByTx GUARDED_BY(poolLock);
    std::map<uint256, CAssetId_AssetInfo_IndexValue, CompareIdBytes> mapAssetId_AssetInfo GUARDED_BY(poolLock);
    std::map<uint256, std::vector<uint256>, CompareIdBytes> mapAssetId_AssetInfoByTx GUARDED_BY(poolLock);
    std::map<std::string, uint256> mapShortName_AssetId GUARDED_BY(poolLock);
    std::map<uint256, std::vector<std::string>, CompareIdBytes> mapShortName_AssetIdByTx GUARDED_BY(poolLock);
    std::map<std::string, uint256> mapAssetName_AssetId GUARDED_BY(poolLock);
    std::map<uint256, std::vector<std::string>, CompareIdBytes> mapAssetName_AssetIdByTx GUARDED_BY(poolLock);
    std::map<CAssetTx_IndexKey, int32_t, CompareAssetTxKey> mapAssetTx GUARDED_BY(poolLock);
    std::map<uint256, std::vector<CAssetTx_IndexKey>, CompareIdBytes> mapAssetTxByTx GUARDED_BY(poolLock);
    std::map<CGetCandy_IndexKey, CGetCandy_IndexValue, CompareGetCandyKey> mapGetCandy GUARDED_BY(poolLock);
    std::map<uint256, std::vector<CGetCandy_IndexKey>, CompareIdBytes> mapGetCandyByTx GUARDED_BY(poolLock);
    std::map<CGetCandyCount_IndexKey, CAmount, CompareGetCandyCountKey> mapGetCandyCount GUARDED_BY(poolLock);
    std::map<uint256, std::vector<std::pair<CGetCandyCount_IndexKey, CAmount>>, CompareIdBytes>
        mapGetCandyCountByTx GUARDED_BY(poolLock);

    std::map<COutPoint, CSpendingInput> mapNextTx GUARDED_BY(poolLock);
    std::map<uint256, std::pair<double, CAmount>, CompareIdBytes> mapTxDeltas GUARDED_BY(poolLock);

    explicit CTxMemPool(const CFeePerKb& minRelayRate);
    ~CTxMemPool() override;
    CTxMemPool(const CTxMemPool&) = delete;
    CTxMemPool& operator=(const CTxMemPool&) = delete;

    // ---- Structure and maintenance ----
    bool AddEntryUnchecked(const uint256& hash, const CTxPoolEntry& entry, const CCoinsView& view, const EntrySet& ancestors,
                           bool fCurrentEstimate = true);
    bool AddEntryUnchecked(const uint256& hash, const CTxPoolEntry& entry, const CCoinsView& view, bool fCurrentEstimate = true);
    bool CollectAncestors(const CTxPoolEntry& entry, EntrySet& ancestors, uint64_t limitAncestorCount,
                          uint64_t limitAncestorSize, uint64_t limitDescendantCount, uint64_t limitDescendantSize,
                          std::string& errString, bool fSearchForParents = true) const REQUIRES(poolLock);
    void CollectDescendants(txiter it, EntrySet& setDescendants) const REQUIRES(poolLock);
    /** Removes the entries without touching their descendants; the set must be closed under descendants. */
    void RemoveStagedSet(const EntrySet& stage) REQUIRES(poolLock);
    const EntrySet& GetMemPoolParents(txiter entry) const REQUIRES(poolLock);
    const EntrySet& GetMemPoolChildren(txiter entry) const REQUIRES(poolLock);
    void RemoveTx(const CTransaction& tx, std::list<CTransaction>& removed, bool fRecursive = false);
    void RemoveConflictsOf(const CTransaction& tx, std::list<CTransaction>& removed);
    CFeePerKb GetMinFeeRate(size_t sizelimit) const;
    void PrioritiseTransaction(const uint256& hash, const std::string& strHash, double dPriorityDelta, CAmount nFeeDelta);
    void ApplyTxDeltas(const uint256& hash, double& dPriorityDelta, CAmount& nFeeDelta) const;
    void ForgetTxDeltas(const uint256& hash);
    size_t GetMemoryUsage() const;
    void Clear();
    void ResetFeeEstimator(const CFeePerKb& minRelayRate);
    uint32_t GetUpdateCounter() const;
    void AddUpdateCount(uint32_t n);
    void SetCheckRate(uint32_t rate);
    void SetSettings(const CMempoolSettings& newSettings);
    CMempoolSettings GetSettings() const;
    size_t Size() const;
    uint64_t GetTotalTxSize() const;

    // ---- Upkeep ----
    void RemoveForConnectedBlock(const std::vector<CTransaction>& vtx, uint32_t nBlockHeight, std::list<CTransaction>& conflicts,
                                 bool fCurrentEstimate = true);
    void RelinkAfterReorg(const std::vector<uint256>& vHashesToUpdate);
    /** Reads the active chain for finality, relative locks and the lock-cache test. */
    void RemoveInvalidAfterReorg(const CCoinsViewCache& coins, uint32_t nMemPoolHeight, int flags) REQUIRES(g_chainLock);
    int ExpireOlderThan(int64_t time);
    void TrimToMemoryLimit(size_t sizelimit, std::vector<uint256>* pvNoSpendsRemaining = nullptr);
    /** nSpendHeight: the height a block holding the pool's transactions would have (tip + 1). */
    void CheckConsistency(const CCoinsViewCache& coins, int32_t nSpendHeight) const;

    // ---- Queries ----
    bool HasTransaction(const uint256& hash) const override;
    /** No input spends an output of a pooled transaction. */
    bool HasNoPoolInputs(const CTransaction& tx) const;
    bool GetTxByHash(const uint256& hash, CTransaction& out) const;
    void ListTxHashes(std::vector<uint256>& vtxid) const;
    void PruneSpentOutputs(const uint256& hash, CCoinsEntry& coins) const;
    void CollectAncestorTransactions(const uint256& hash, std::vector<const CTransaction*>& ancestors) const override;

    CFeePerKb FeeEstimate(int nBlocks) const;
    CFeePerKb SmartFeeEstimate(int nBlocks, int* answerFoundAtBlocks = nullptr) const;
    double PriorityEstimate(int nBlocks) const;
    double SmartPriorityEstimate(int nBlocks, int* answerFoundAtBlocks = nullptr) const;
    /** The estimates as fee_estimates.dat holds them, appended to out. */
    bool WriteFeeEstimates(CDataStream& out) const;
    bool ReadFeeEstimates(CAutoFile& filein);

    bool FindAddressDeltas(const std::vector<std::pair<blob160, int32_t>>& addresses,
                           std::vector<std::pair<CPoolAddressDeltaKey, CPoolAddressDelta>>& results) const;
    bool FindSpentOutput(const CSpentOutputKey& key, CSpentOutputValue& value) const;
    bool FindAuths(const uint256& appId, const std::string& userAddress, std::vector<uint32_t>& auths) const;
    bool FindAppTxsByAppId(const uint256& appId, std::vector<COutPoint>& outs) const;
    bool FindAppTxsByAddress(const uint256& appId, const std::string& address, std::vector<COutPoint>& outs) const;
    bool FindAppIds(std::vector<uint256>& ids) const;
    bool FindAppIdsByAddress(const std::string& address, std::vector<uint256>& ids) const;
    bool FindAppInfo(const uint256& appId, CAppId_AppInfo_IndexValue& value) const;
    bool FindAppIdByAppName(const std::string& name, uint256& appId) const;
    bool FindAssetTxsByAssetId(const uint256& assetId, uint8_t classFilter, std::vector<COutPoint>& outs) const;
    bool FindAssetTxsByAddress(const uint256& assetId, const std::string& address, uint8_t classFilter,
                               std::vector<COutPoint>& outs) const;
    bool FindAssetIds(std::vector<uint256>& ids) const;
    bool FindAssetIdsByAddress(const std::string& address, std::vector<uint256>& ids) const;
    bool FindAssetInfo(const uint256& assetId, CAssetId_AssetInfo_IndexValue& value) const;
    bool FindAssetIdByAssetName(const std::string& name, uint256& assetId) const;
    bool FindAssetIdByShortName(const std::string& name, uint256& assetId) const;
    unsigned int CountPutCandyTx(const uint256& assetId) const;
    bool FindCandyClaimedTotal(const uint256& assetId, const COutPoint& candyOut, CAmount& total) const;
    bool FindCandyClaim(const uint256& assetId, const COutPoint& candyOut, const std::string& address,
                        CGetCandy_IndexValue& value) const;

    // ---- Fork and address index upkeep ----
    void AddAddressDeltas(const CTxPoolEntry& entry, const CCoinsViewCache& view);
    void AddSpentOutputs(const CTxPoolEntry& entry, const CCoinsViewCache& view);
    void AddAppRegistrations(const CTxPoolEntry& entry, const CCoinsViewCache& view);
    void AddAppTxs(const CTxPoolEntry& entry, const CCoinsViewCache& view);
    void AddAuths(const CTxPoolEntry& entry, const CCoinsViewCache& view);
    void AddAssetIssues(const CTxPoolEntry& entry, const CCoinsViewCache& view);
    void AddAssetTxs(const CTxPoolEntry& entry, const CCoinsViewCache& view);
    void AddGetCandies(const CTxPoolEntry& entry, const CCoinsViewCache& view);
    void AddGetCandyCounts(const CTxPoolEntry& entry, const CCoinsViewCache& view);
    void RemoveAddressDeltas(const uint256& txid);
    void RemoveSpentOutputs(const uint256& txid);
    void RemoveAppRegistrations(const uint256& txid);
    void RemoveAppTxs(const uint256& txid);
    void RemoveAuths(const uint256& txid);
    void RemoveAssetIssues(const uint256& txid);
    void RemoveAssetTxs(const uint256& txid);
    void RemoveGetCandies(const uint256& txid);
    void RemoveGetCandyCounts(const uint256& txid);

private:
    void ClearUnlocked() REQUIRES(poolLock);
    void RemoveEntryUnchecked(txiter it) REQUIRES(poolLock);
    void DetachForRemoval(const EntrySet& entries) REQUIRES(poolLock);
    void PropagateToAncestors(bool add, txiter it, const EntrySet& ancestors) REQUIRES(poolLock);
    void LinkChild(txiter entry, txiter child, bool add) REQUIRES(poolLock);
    void LinkParent(txiter entry, txiter parent, bool add) REQUIRES(poolLock);
    void UnlinkChildren(txiter entry) REQUIRES(poolLock);
    void BumpRollingMinFee(const CFeePerKb& rate) REQUIRES(poolLock);
    bool RecomputeDescendantState(txiter it, int budget, std::map<txiter, EntrySet, CompareEntryRefByTxid>& cache,
                                  const std::set<uint256, CompareIdBytes>& exclude) REQUIRES(poolLock);
    size_t GetMemoryUsageUnlocked() const REQUIRES(poolLock);
    /** The minimum fee rate for the -maxmempool limit, as the smart estimates use it. */
    CFeePerKb PoolMinFeeForLimit() const;
    /** The output's payload and address, for the output-based fork indexes. */
    bool DecodeCountingOutput(const CTxOut& out, CPoolPayload& payload, std::string* pAddress) const;
};

/** The node's one pool, built at program start with the relay fee floor of 10000. */
extern CTxMemPool g_txMemPool;

/**
 * Drops entries older than nAgeSeconds, logging how many went, trims the pool to nLimitBytes and
 * uncaches from the coins tip what the evicted transactions alone had pulled in.
 */
void TrimPoolToLimits(CTxMemPool& pool, size_t nLimitBytes, int64_t nAgeSeconds) REQUIRES(g_chainLock);

/** checkRate for -checkmempool n: 0 off, else about one run in n calls. */
uint32_t CheckRateFromOption(int64_t n);

#endif // VESK_MEMPOOL_TXMEMPOOL_H
