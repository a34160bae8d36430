/*
 * Answers lookups of applications, assets, permissions and candy from two sources: the block index
 * database, read under the chain lock, and the memory pool, reached through a hook when the
 * caller's flag allows it. Single-value lookups return the first source that has an answer, while
 * lists go through one shared template that merges both. A stateless adapter hands the name and
 * existence lookups to the application layer once InstallAppRegistry has run. The added-issue sum
 * digs deepest: from the merged list to stored amounts, then to single transactions, and last to
 * whole blocks.
 */
#include <appchain/appregistry.h>

#include <app/codec.h>
#include <app/names.h>
#include <app/payload.h>
#include <app/registry.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <util/logging.h>
#include <util/sync.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Null stands both for a caller that did not ask for the pool and for a pool that is not
// installed, so callers need a single test. The slot is read anew on each lookup, so an
// installation takes effect from the next one on.
const CAppPoolLookup* Pool(bool fWithMempool) { return fWithMempool ? g_appPoolLookup.Get() : nullptr; }

/** Appends the pool's elements that the list does not hold yet; whether the list holds any. */
template <typename T>
bool MergePoolList(std::vector<T>& list, const std::vector<T>& fromPool)
{
    // The search also covers items pushed earlier in this loop, so a repeat inside the pool's own
    // list is dropped too: a list {A, B} and a pool {B, C, C} give {A, B, C}. Repeats already in
    // the list stay. The scan is linear, so the cost grows with list size times pool size.
    for (const T& item : fromPool) {
        if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
    }
    // Tests the whole list, not what was added: entries the caller left in it before the call also
    // give true.
    return !list.empty();
}

/** The database reader alone without the flag; with it, the database's entries, then the pool's. */
template <typename T, typename DbRead, typename PoolRead>
bool ReadList(std::vector<T>& list, bool fWithMempool, DbRead dbRead, PoolRead poolRead)
{
    const CAppPoolLookup* pool = Pool(fWithMempool);
    std::vector<T> fromPool;
    // The pool is read before the database and outside the lock taken below. An entry mined
    // between the two reads is then met twice and merged once; in the opposite order it could be
    // missing from both.
    if (pool) poolRead(*pool, fromPool);
    bool fFound = false;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        if (g_pBlockIndexDB) fFound = dbRead(*g_pBlockIndexDB);
    }
    // With the flag, the database's own result is dropped: even if it found nothing or is not
    // open, one pool entry is enough for true.
    if (!fWithMempool) return fFound;
    return MergePoolList(list, fromPool);
}

// Forwards to the free functions defined further down. The leading :: matters in the three name
// lookups: without it the call would resolve to the member of the same name and recurse without
// end.
class CChainAppRegistry final : public CAppRegistry
{
public:
    bool GetAppIdByAppName(const std::string& lowerName, uint256& appId, bool fWithMempool) const override
    {
        return ::GetAppIdByAppName(lowerName, appId, fWithMempool);
    }
    bool GetAssetIdByShortName(const std::string& lowerName, uint256& assetId, bool fWithMempool) const override
    {
        return ::GetAssetIdByShortName(lowerName, assetId, fWithMempool);
    }
    bool GetAssetIdByAssetName(const std::string& lowerName, uint256& assetId, bool fWithMempool) const override
    {
        return ::GetAssetIdByAssetName(lowerName, assetId, fWithMempool);
    }
    bool HasAppInfo(const uint256& appId, bool fWithMempool) const override
    {
        // The record is read in full and thrown away, so this test follows the same path as
        // GetAppInfoByAppId and counts a pending application as existing when the flag is set.
        CAppId_AppInfo_IndexValue value;
        return ::GetAppInfoByAppId(appId, value, fWithMempool);
    }
    bool HasAssetInfo(const uint256& assetId, bool fWithMempool) const override
    {
        CAssetId_AssetInfo_IndexValue value;
        return ::GetAssetInfoByAssetId(assetId, value, fWithMempool);
    }
};

const CChainAppRegistry g_chainAppRegistry;

} // namespace

CHookSlot<const CAppPoolLookup*> g_appPoolLookup{"AppPoolLookup", {RequiredHook<const CAppPoolLookup*>("pool")}};

CHookSlot<AppChainTxLookup> g_appChainTxLookup{"AppChainTxLookup", {RequiredHook<AppChainTxLookup>("transaction")}};

// The chain lookup comes before the pool, so a transaction known to both is reported with its
// block height. When neither has it, *pBlockHeight keeps its old value.
bool GetAppTransaction(const uint256& txid, CTransaction& tx, int32_t* pBlockHeight, bool fWithMempool)
{
    // A local copy of the function, so it stays callable even if the slot changes during the call.
    const AppChainTxLookup lookup = g_appChainTxLookup.Get();
    int32_t nHeight = -1;
    if (lookup && lookup(txid, tx, nHeight)) {
        if (pBlockHeight) *pBlockHeight = nHeight;
        return true;
    }
    const CAppPoolLookup* pool = Pool(fWithMempool);
    if (pool && pool->GetTxByHash(txid, tx)) {
        // A pool transaction sits in no block; -1 tells it apart from a mined one.
        if (pBlockHeight) *pBlockHeight = -1;
        return true;
    }
    return false;
}

// Passes on a pointer, not a copy. The object has static storage, so the pointer stays valid while
// the program runs.
void InstallAppRegistry() { g_appRegistry.Set(&g_chainAppRegistry); }

// A database record wins over a pending one with the same id. The inner scope ends this function's
// hold on the chain lock before the pool, which has a lock of its own, is asked.
bool GetAppInfoByAppId(const uint256& appId, CAppId_AppInfo_IndexValue& value, bool fWithMempool)
{
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        if (g_pBlockIndexDB && g_pBlockIndexDB->ReadAppInfoIndex(appId, value)) return true;
    }
    const CAppPoolLookup* pool = Pool(fWithMempool);
    return pool && pool->GetAppInfoByAppId(appId, value);
}

bool GetAppIdByAppName(const std::string& appName, uint256& appId, bool fWithMempool)
{
    // Both sources are searched with this key, so "MyApp" and "MYAPP" both look for "myapp". A
    // mined name hides a pending one.
    const std::string key = LowerCaseCopy(appName);
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CNameIndexValue value;
        if (g_pBlockIndexDB && g_pBlockIndexDB->ReadAppNameIndex(key, value)) {
            appId = value.id;
            return true;
        }
    }
    const CAppPoolLookup* pool = Pool(fWithMempool);
    return pool && pool->GetAppIdByAppName(key, appId);
}

// Reads stored permissions only. Pending ones come from the next function, which gives numbers
// without heights, so a caller that needs both has to join the two results itself.
bool GetAuthByAppIdAddress(const uint256& appId, const std::string& userAddress, std::map<uint32_t, int>& auths)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return g_pBlockIndexDB && g_pBlockIndexDB->ReadAuthIndex(appId, userAddress, auths);
}

bool GetAuthByAppIdAddressFromMempool(const uint256& appId, const std::string& userAddress, std::vector<uint32_t>& auths)
{
    const CAppPoolLookup* pool = Pool(true);
    return pool && pool->GetPendingAuths(appId, userAddress, auths);
}

bool GetAssetInfoByAssetId(const uint256& assetId, CAssetId_AssetInfo_IndexValue& value, bool fWithMempool)
{
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        if (g_pBlockIndexDB && g_pBlockIndexDB->ReadAssetInfoIndex(assetId, value)) return true;
    }
    const CAppPoolLookup* pool = Pool(fWithMempool);
    return pool && pool->GetAssetInfoByAssetId(assetId, value);
}

// Searches a different index from GetAssetIdByAssetName, so the same text can give an id in one
// function and nothing in the other.
bool GetAssetIdByShortName(const std::string& shortName, uint256& assetId, bool fWithMempool)
{
    const std::string key = LowerCaseCopy(shortName);
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CNameIndexValue value;
        if (g_pBlockIndexDB && g_pBlockIndexDB->ReadShortNameIndex(key, value)) {
            assetId = value.id;
            return true;
        }
    }
    const CAppPoolLookup* pool = Pool(fWithMempool);
    return pool && pool->GetAssetIdByShortName(key, assetId);
}

bool GetAssetIdByAssetName(const std::string& assetName, uint256& assetId, bool fWithMempool)
{
    const std::string key = LowerCaseCopy(assetName);
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CNameIndexValue value;
        if (g_pBlockIndexDB && g_pBlockIndexDB->ReadAssetNameIndex(key, value)) {
            assetId = value.id;
            return true;
        }
    }
    const CAppPoolLookup* pool = Pool(fWithMempool);
    return pool && pool->GetAssetIdByAssetName(key, assetId);
}

bool GetPutCandyIndexByAssetId(const uint256& assetId, std::map<COutPoint, std::pair<int64_t, uint16_t>>& candies)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return g_pBlockIndexDB && g_pBlockIndexDB->ReadPutCandyIndexByAssetId(assetId, candies);
}

bool GetGetCandyIndexValue(const uint256& assetId, const COutPoint& candyOut, const std::string& address, int64_t& nAmount,
                           bool fWithMempool)
{
    const CAppPoolLookup* pool = Pool(fWithMempool);
    // A pending claim's amount is returned without looking at the chain. On a miss, the database
    // read that follows still finds a claim that has already left the pool for a block.
    if (pool && pool->GetGetCandyIndexValue(assetId, candyOut, address, nAmount)) return true;
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return g_pBlockIndexDB && g_pBlockIndexDB->ReadGetCandyIndex(assetId, candyOut, address, nAmount);
}

// False covers both a database that is not open and a failed read; the caller cannot tell them
// apart.
bool GetCandyHeightTotalAmount(int nHeight, int64_t& nAmount)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return g_pBlockIndexDB && g_pBlockIndexDB->ReadCandyHeightTotalAmount(nHeight, nAmount);
}

bool GetGetCandyIndexByAssetId(const uint256& assetId, std::map<COutPoint, std::vector<std::string>>& claims)
{
    if (assetId.IsNull()) return false;
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return g_pBlockIndexDB && g_pBlockIndexDB->ReadGetCandyAddressesByAssetId(assetId, claims);
}

bool GetGetCandyIndexByAddress(const uint256& assetId, const std::string& address, std::vector<COutPoint>& outs)
{
    // Rejected before the chain lock is taken; outs stays as it was.
    if (assetId.IsNull() || address.empty()) return false;
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return g_pBlockIndexDB && g_pBlockIndexDB->ReadGetCandyOutPointsByAddress(assetId, address, outs);
}

bool GetGetCandyTotalAmount(const uint256& assetId, const COutPoint& candyOut, int64_t& nChainAmount, int64_t& nPoolAmount,
                            bool fWithMempool)
{
    LogPrintCategory("asset", "get_candy:: assetid: %s, out: %s\n", assetId.ToString(), candyOut.ToString());
    int64_t nChain = 0;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        const CGetCandyCount_IndexKey key(assetId, candyOut);
        // A missing record is no error: it leaves the chain amount at 0 and the call succeeds.
        // Only a record that exists but cannot be read fails. Both steps run under one hold of the
        // lock, so they see the same state.
        if (g_pBlockIndexDB && g_pBlockIndexDB->HasGetCandyCountIndex(key) && !g_pBlockIndexDB->ReadGetCandyCountIndex(key, nChain)) {
            return false;
        }
    }
    // Written after the read has succeeded, so a failure leaves both output amounts untouched.
    nChainAmount = nChain;
    LogPrintCategory("asset", "GetGetCandyTotalAmount: get_candy_db_amount: %lld\n", nChainAmount);
    // Without the flag nPoolAmount is not written, so the caller must initialise it before using
    // it.
    if (fWithMempool) {
        int64_t nPool = 0;
        const CAppPoolLookup* pool = Pool(true);
        // Set back to 0 on a miss, so nothing the lookup may have written counts as an amount.
        if (pool && !pool->GetGetCandyAmount(assetId, candyOut, nPool)) nPool = 0;
        nPoolAmount = nPool;
        LogPrintCategory("asset", "GetGetCandyTotalAmount: get_candy_mem_amount: %lld\n", nPoolAmount);
    }
    return true;
}

namespace {

/** The transaction with the txid in the active chain's block at the height, from the block files. */
bool ReadTransactionInBlockAt(const uint256& txid, int32_t nHeight, CTransaction& tx)
{
    // Held through the disk read and the scan, so the block found at the height and the block read
    // are the same.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CBlockIndex* pindex = chainActive[nHeight];
    CBlock block;
    if (!pindex || !ReadBlockFromDisk(block, pindex, Params().GetConsensus())) return false;
    for (const CTransaction& blockTx : block.vtx) {
        // The hash decides, not the height: if another block has taken this height since it was
        // looked up, the result is false rather than a wrong transaction.
        if (blockTx.GetHash() != txid) continue;
        tx = blockTx;
        return true;
    }
    return false;
}

} // namespace

// nAmount is set to 0 first and gets the sum only at the end, so a failure leaves 0 and no partial
// total.
bool GetAddedIssueAmount(const uint256& assetId, bool fWithMempool, int64_t& nAmount)
{
    nAmount = 0;
    if (assetId.IsNull()) return true;
    std::vector<COutPoint> outs;
    // The result is ignored on purpose: no entries simply means a sum of 0.
    GetAssetTxsByAssetId(assetId, ASSET_TX_CLASS_ADD_ISSUE, outs, fWithMempool);
    // Where each mined add issue sits: without the transaction index, one whose outputs are all
    // spent is found only in its block.
    std::map<uint256, int32_t> minedHeights;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        std::vector<std::pair<COutPoint, int32_t>> mined;
        if (g_pBlockIndexDB && g_pBlockIndexDB->ReadAssetTxsByAssetId(assetId, ASSET_TX_CLASS_ADD_ISSUE, mined)) {
            // Outputs of one transaction share a block, so keeping the first height per txid loses
            // nothing.
            for (const auto& [out, nHeight] : mined) minedHeights.emplace(out.hash, nHeight);
        }
    }
    std::set<uint256> seen;
    int64_t nSum = 0;
    for (const COutPoint& out : outs) {
        // Amounts are taken per transaction, but the list is per output. If transaction T issues
        // 300 and 200 in two outputs, T is listed twice; the first entry adds 500 and the second
        // is skipped. Without this the sum would be 1000.
        if (!seen.insert(out.hash).second) continue;
        int64_t add = 0;
        bool fRecorded = false;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            fRecorded = g_pBlockIndexDB && g_pBlockIndexDB->ReadAddIssueAmount(CAddIssueAmount_IndexKey(assetId, out.hash), add);
        }
        // Pool transactions have no record, nor do those connected before the record was kept.
        if (!fRecorded) {
            CTransaction tx;
            const auto mined = minedHeights.find(out.hash);
            // Tries the cheap sources first: the installed lookup, then the pool if the flag is
            // set, then the whole block at the recorded height. A pool entry has no recorded
            // height, so for it the block step is passed over and a miss fails the call.
            if (!GetAppTransaction(out.hash, tx, nullptr, fWithMempool) &&
                (mined == minedHeights.end() || !ReadTransactionInBlockAt(out.hash, mined->second, tx))) {
                return LogError("%s: add-issue transaction %s of asset %s cannot be read", __func__, out.hash.ToString(),
                                assetId.ToString());
            }
            add = SumAddIssueAmount(tx, assetId);
        }
        nSum = AddAmountsCapped(nSum, add);
    }
    nAmount = nSum;
    return true;
}

// True means the transaction was found, even if it carries no extend data. Results are appended,
// so earlier content of extendData stays. Outputs that do not parse or hold another command are
// skipped without failing the rest.
bool GetExtendDataFromTx(const uint256& txid, std::vector<std::pair<uint256, std::string>>& extendData)
{
    CTransaction tx;
    if (!GetAppTransaction(txid, tx)) return false;
    for (const CTxOut& out : tx.vout) {
        CAppHeader header;
        std::vector<unsigned char> body;
        CExtendData data;
        if (!ParseReserve(out.vReserve, header, body) || header.nAppCmd != CREATE_EXTEND_TX_CMD) continue;
        if (!ParseExtendData(body, data)) continue;
        extendData.emplace_back(header.appId, data.extendData);
    }
    return true;
}

bool GetAssetTxsByAddress(const uint256& assetId, const std::string& address, uint8_t txClass, std::vector<COutPoint>& outs,
                          bool fWithMempool)
{
    // The database reader fills outs directly, while the pool reader fills the template's separate
    // vector, which is what allows repeats to be dropped. The pool's return value is not needed,
    // since an empty vector says the same.
    return ReadList(
        outs, fWithMempool, [&](const CBlockIndexDB& db) { return db.ReadAssetTxsByAddress(assetId, address, txClass, outs); },
        [&](const CAppPoolLookup& pool, std::vector<COutPoint>& v) { pool.GetAssetTxsByAddress(assetId, address, txClass, v); });
}

bool GetAssetTxsByAssetId(const uint256& assetId, uint8_t txClass, std::vector<COutPoint>& outs, bool fWithMempool)
{
    return ReadList(
        outs, fWithMempool, [&](const CBlockIndexDB& db) { return db.ReadAssetTxsByAssetId(assetId, txClass, outs); },
        [&](const CAppPoolLookup& pool, std::vector<COutPoint>& v) { pool.GetAssetTxsByAssetId(assetId, txClass, v); });
}

bool GetAppTxsByAppId(const uint256& appId, std::vector<COutPoint>& outs, bool fWithMempool)
{
    return ReadList(
        outs, fWithMempool, [&](const CBlockIndexDB& db) { return db.ReadAppTxsByAppId(appId, outs); },
        [&](const CAppPoolLookup& pool, std::vector<COutPoint>& v) { pool.GetAppTxsByAppId(appId, v); });
}

bool GetAppTxsByAddress(const uint256& appId, const std::string& address, std::vector<COutPoint>& outs, bool fWithMempool)
{
    return ReadList(
        outs, fWithMempool, [&](const CBlockIndexDB& db) { return db.ReadAppTxsByAddress(appId, address, outs); },
        [&](const CAppPoolLookup& pool, std::vector<COutPoint>& v) { pool.GetAppTxsByAddress(appId, address, v); });
}

bool GetAppIdList(std::vector<uint256>& ids, bool fWithMempool)
{
    // An id known to both sources is listed once, at its database position.
    return ReadList(
        ids, fWithMempool, [&](const CBlockIndexDB& db) { return db.ReadAppIdList(ids); },
        [&](const CAppPoolLookup& pool, std::vector<uint256>& v) { pool.GetAppIdList(v); });
}

bool GetAppIdListByAddress(const std::string& address, std::vector<uint256>& ids, bool fWithMempool)
{
    return ReadList(
        ids, fWithMempool, [&](const CBlockIndexDB& db) { return db.ReadAppIdsByAddress(address, ids); },
        [&](const CAppPoolLookup& pool, std::vector<uint256>& v) { pool.GetAppIdListByAddress(address, v); });
}

bool GetAssetIdListByAddress(const std::string& address, std::vector<uint256>& ids, bool fWithMempool)
{
    return ReadList(
        ids, fWithMempool, [&](const CBlockIndexDB& db) { return db.ReadAssetIdsByAddress(address, ids); },
        [&](const CAppPoolLookup& pool, std::vector<uint256>& v) { pool.GetAssetIdListByAddress(address, v); });
}

bool GetAssetIdList(std::vector<uint256>& ids, bool fWithMempool)
{
    return ReadList(
        ids, fWithMempool, [&](const CBlockIndexDB& db) { return db.ReadAssetIdList(ids); },
        [&](const CAppPoolLookup& pool, std::vector<uint256>& v) { pool.GetAssetIdList(v); });
}
