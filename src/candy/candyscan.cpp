#include <candy/candyscan.h>

#include <app/codec.h>
#include <app/payload.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <appchain/appregistry.h>
#include <node/blockstorage.h>
#include <candy/candyamount.h>
#include <candy/candyrules.h>
#include <candy/candywriter.h>
#include <node/chainstate.h>
#include <primitives/block.h>
#include <storage/blocktree.h>
#include <util/hookslot.h>
#include <util/logging.h>
#include <util/thread.h>
#include <util/ui_interface.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include <boost/thread/thread.hpp>

Mutex cs_pendingCandy;
Mutex cs_availableCandy;
CCandy_BlockTime_InfoVec g_vAvailableCandy;
CCandy_BlockTime_InfoVec g_vPendingCandy;
std::atomic<bool> g_fAllCandyInfoDone{false};

namespace {

constexpr int64_t ONE_COIN = 100000000;

// All the wallet's, or fallbacks: a node without a wallet scans nothing for it.
CHookSlot<CCandyScanSources> g_sources{"CandyScanSources", {
    OptionalHook("walletAddresses", &CCandyScanSources::walletAddresses),
    OptionalHook("syncHalfDone", &CCandyScanSources::syncHalfDone),
    OptionalHook("balanceAt", &CCandyScanSources::balanceAt),
}};
std::atomic<bool> g_fScannerRan{false};
// A pass of the scan has walked every put candy: from then on the list is the answer, empty or not.
std::atomic<bool> g_fScanPassed{false};

CCandyScanSources Sources() { return g_sources.Get(); }

void SleepMs(int ms) { boost::this_thread::sleep_for(boost::chrono::milliseconds(ms)); }

bool BalanceAt(const CCandyScanSources& sources, int nHeight, const std::string& address, int64_t& nAmount)
{
    nAmount = 0;
    if (sources.balanceAt) return sources.balanceAt(nHeight, address, nAmount);
    try {
        return GetAddressAmountByHeight(nHeight, address, nAmount);
    } catch (const std::exception& e) {
        return LogError("%s: %s", "GetAddressAmountByHeight", e.what());
    }
}

std::vector<std::string> WalletAddresses(const CCandyScanSources& sources)
{
    std::vector<std::string> addresses;
    if (!sources.walletAddresses) return addresses;
    sources.walletAddresses(addresses);
    return addresses;
}

CandyShareStatus ShareStatus(const CCandyScanSources& sources, const CCandy_BlockTime_Info& candy, int64_t nTotal,
                             const std::string& address, int64_t& nShare, int64_t* pBalance = nullptr)
{
    int64_t nBalance = 0;
    if (!BalanceAt(sources, candy.nHeight, address, nBalance) || nBalance < ONE_COIN || nBalance > nTotal)
        return CandyShareStatus::NONE;
    if (pBalance != nullptr) *pBalance = nBalance;
    nShare = ComputeCandyClaim(nBalance, nTotal, candy.nCandyAmount);
    if (nShare < SmallestCandyClaim(candy.assetData.decimals)) return CandyShareStatus::NONE;
    int64_t nClaimed = 0;
    return GetGetCandyIndexValue(candy.assetId, candy.outpoint, address, nClaimed, true) ? CandyShareStatus::CLAIMED
                                                                                        : CandyShareStatus::OPEN;
}

bool ShareCounts(const CCandyScanSources& sources, const CCandy_BlockTime_Info& candy, int64_t nTotal, const std::string& address,
                 int64_t& nShare, int64_t* pBalance = nullptr)
{
    return ShareStatus(sources, candy, nTotal, address, nShare, pBalance) == CandyShareStatus::OPEN;
}

bool SameCandy(const CCandy_BlockTime_Info& a, const CCandy_BlockTime_Info& b)
{
    return a.assetId == b.assetId && a.outpoint == b.outpoint && a.nCandyAmount == b.nCandyAmount &&
           a.nCandyExpired == b.nCandyExpired && a.assetData.assetName == b.assetData.assetName;
}

void NotifyWindow(const CCandyScanSources& sources)
{
    if (sources.fGraphical) g_clientNotifier.CandyInfoUpdated();
}

/** The list entry of a put candy of the block at nHeight. */
CCandy_BlockTime_Info CandyEntry(const CPutCandy_IndexKey& put, const CAssetData& asset, int64_t nBlockTime, int32_t nHeight)
{
    CCandy_BlockTime_Info candy;
    candy.assetId = put.assetId;
    candy.assetData = asset;
    candy.nCandyAmount = put.nAmount;
    candy.nCandyExpired = put.nExpired;
    candy.outpoint = put.out;
    candy.nBlockTime = nBlockTime;
    candy.nHeight = nHeight;
    return candy;
}

/** The candy total of a height, when it is stored and positive. */
bool StoredTotal(int nHeight, int64_t& nTotal)
{
    return g_pBlockIndexDB && g_pBlockIndexDB->ReadCandyHeightTotalAmount(nHeight, nTotal) && nTotal > 0;
}

} // namespace

void SetCandyScanSources(CCandyScanSources sources)
{
    const bool fWallet = static_cast<bool>(sources.walletAddresses);
    g_sources.Set(std::move(sources));
    if (fWallet) {
        SetCandyHeightListener([](int nHeight, int64_t nTotal) { ListWalletCandiesAtHeight(nHeight, nTotal); });
    } else {
        SetCandyHeightListener(nullptr);
    }
}

bool HasCandyWallet()
{
    return static_cast<bool>(g_sources.Get(&CCandyScanSources::walletAddresses));
}

bool IsAllCandyScanPending() { return HasCandyWallet() && !g_fScanPassed; }

bool IsAllCandyScanWaitingForSync()
{
    const std::function<bool()> syncHalfDone = g_sources.Get(&CCandyScanSources::syncHalfDone);
    return IsAllCandyScanPending() && syncHalfDone && !syncHalfDone();
}

void ResetAllCandyScanForTesting() { g_fScanPassed = false; }

bool IsCandyClaimable(int32_t nCandyHeight, uint16_t nMonths, int32_t nChainHeight)
{
    // The list shows candies before their claim window opens too: only the end counts here.
    return GetCandyClaimWindow(nCandyHeight, nChainHeight, nMonths) != CandyWindow::EXPIRED;
}

bool GetWalletCandyShare(const CCandy_BlockTime_Info& candy, int64_t nTotal, const std::string& address, int64_t& nShare,
                         int64_t* pBalance)
{
    return ShareCounts(Sources(), candy, nTotal, address, nShare, pBalance);
}

CandyShareStatus GetWalletCandyShareStatus(const CCandy_BlockTime_Info& candy, int64_t nTotal, const std::string& address,
                                           int64_t& nShare, int64_t* pBalance)
{
    return ShareStatus(Sources(), candy, nTotal, address, nShare, pBalance);
}

bool GetAllCandyInfo()
{
    const CCandyScanSources sources = Sources();
    std::map<CPutCandy_IndexKey, CPutCandy_IndexValue> stored;
    if (!g_pBlockIndexDB) return false;
    // False means no candy put up to the tip (a damaged record throws): a pass that found nothing.
    if (!g_pBlockIndexDB->ReadAllPutCandyIndex(stored) || stored.empty()) {
        g_fScanPassed = true;
        return false;
    }
    std::vector<std::pair<CPutCandy_IndexKey, CPutCandy_IndexValue>> candies(stored.begin(), stored.end());
    std::stable_sort(candies.begin(), candies.end(), [](const auto& a, const auto& b) { return a.second.nHeight > b.second.nHeight; });

    std::vector<std::string> addresses;
    {
        const std::vector<std::string> all = WalletAddresses(sources);
        for (size_t i = 0; i < all.size(); i++) {
            boost::this_thread::interruption_point();
            addresses.push_back(all[i]);
            if ((i + 1) % 1000 == 0) SleepMs(10);
        }
    }

    const int32_t nChainHeight = g_nChainHeight.load();
    bool fListed = false;
    unsigned int nSeen = 0, nCount = 0;
    for (const auto& item : candies) {
        boost::this_thread::interruption_point();
        if (++nSeen % 500 == 0) SleepMs(10);
        const CPutCandy_IndexKey& key = item.first;
        const CPutCandy_IndexValue& value = item.second;
        CAssetId_AssetInfo_IndexValue assetInfo;
        int64_t nChainClaimed = 0, nPoolClaimed = 0;
        if (key.assetId.IsNull() || !GetAssetInfoByAssetId(key.assetId, assetInfo, false) ||
            !GetGetCandyTotalAmount(key.assetId, key.out, nChainClaimed, nPoolClaimed, true) || key.nAmount < 1 ||
            value.nHeight > nChainHeight || !IsCandyClaimable(value.nHeight, key.nExpired, nChainHeight)) {
            continue;
        }
        int64_t nBlockTime = 0;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            const auto mi = mapBlockIndex.find(value.blockHash);
            if (mi == mapBlockIndex.end()) continue;
            nBlockTime = mi->second->GetBlockTime();
        }
        int64_t nTotal = 0;
        if (!StoredTotal(value.nHeight, nTotal)) continue;

        const CCandy_BlockTime_Info candy = CandyEntry(key, assetInfo.assetData, nBlockTime, value.nHeight);

        int64_t nSum = 0;
        bool fFound = false;
        for (size_t i = 0; i < addresses.size(); i++) {
            boost::this_thread::interruption_point();
            if ((i + 1) % 50 == 0) SleepMs(10);
            int64_t nShare = 0;
            if (!ShareCounts(sources, candy, nTotal, addresses[i], nShare)) continue;
            fFound = true;
            // Past the candy amount the answer is known; stopping there also keeps the sum in range.
            nSum = nShare > key.nAmount - nSum ? key.nAmount + 1 : nSum + nShare;
            if (nSum > key.nAmount) break;
        }
        const int64_t nClaimed = nChainClaimed + nPoolClaimed;
        if (!fFound || nSum > key.nAmount - nClaimed) continue;

        if (++nCount <= CANDY_NOTIFY_LIMIT) NotifyWindow(sources);
        {
            LockGuard<Mutex> lock(cs_availableCandy);
            g_vAvailableCandy.push_back(candy);
        }
        if (nCount % 100 == 0) SleepMs(10);
        fListed = true;
    }
    MergePendingCandy(fListed);
    g_fScanPassed = true;
    return fListed;
}

void MergePendingCandy(bool fScanResult)
{
    bool fNotify = false;
    {
        LockGuard<Mutex> pendingLock(cs_pendingCandy);
        LockGuard<Mutex> availableLock(cs_availableCandy);
        const size_t n = g_vAvailableCandy.size();
        fNotify = n >= 1 && n < CANDY_NOTIFY_LIMIT;
        if (fScanResult && !g_vPendingCandy.empty()) {
            const int64_t nNewest = g_vAvailableCandy.empty() ? 0 : g_vAvailableCandy.front().nBlockTime;
            for (const CCandy_BlockTime_Info& pending : g_vPendingCandy) {
                if (pending.nBlockTime < nNewest) continue;
                if (pending.nBlockTime == nNewest &&
                    std::any_of(g_vAvailableCandy.begin(), g_vAvailableCandy.end(), [&](const CCandy_BlockTime_Info& listed) {
                        return listed.nBlockTime == nNewest && SameCandy(listed, pending);
                    })) {
                    continue;
                }
                g_vAvailableCandy.insert(g_vAvailableCandy.begin(), pending);
            }
            g_vPendingCandy.clear();
        }
        // Set while the pending list is held, so that no new candy can go there after the merge.
        if (fScanResult) g_fAllCandyInfoDone = true;
    }
    if (fNotify) NotifyWindow(Sources());
}

namespace {

/** The put candies of a block whose data pruning deleted, from the put-candy index, in block order. */
std::vector<CPutCandy_IndexKey> IndexedPutCandies(const uint256& blockHash)
{
    std::map<CPutCandy_IndexKey, CPutCandy_IndexValue> stored;
    std::vector<std::pair<std::pair<int32_t, uint32_t>, CPutCandy_IndexKey>> found;
    if (!g_pBlockIndexDB || !g_pBlockIndexDB->ReadAllPutCandyIndex(stored)) return {};
    for (const auto& item : stored) {
        if (item.second.blockHash == blockHash) found.emplace_back(std::make_pair(item.second.nTxIndex, item.first.out.n), item.first);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CPutCandy_IndexKey> puts;
    for (const auto& item : found) puts.push_back(item.second);
    return puts;
}

bool ListWalletCandies(const std::vector<CPutCandy_IndexKey>& puts, int nHeight, int64_t nBlockTime, int64_t nTotal)
{
    const CCandyScanSources sources = Sources();
    if (!sources.walletAddresses) return true;
    const std::vector<std::string> addresses = WalletAddresses(sources);
    const int32_t nChainHeight = g_nChainHeight.load();

    bool fNotify = false;
    for (const CPutCandy_IndexKey& put : puts) {
        boost::this_thread::interruption_point();
        CAssetId_AssetInfo_IndexValue assetInfo;
        if (put.assetId.IsNull() || !GetAssetInfoByAssetId(put.assetId, assetInfo, false)) continue;
        if (!IsCandyClaimable(nHeight, put.nExpired, nChainHeight) || nChainHeight < nHeight || addresses.empty()) continue;
        const CCandy_BlockTime_Info candy = CandyEntry(put, assetInfo.assetData, nBlockTime, nHeight);
        const bool fCounts = std::any_of(addresses.begin(), addresses.end(), [&](const std::string& address) {
            int64_t nShare = 0;
            return ShareCounts(sources, candy, nTotal, address, nShare);
        });
        if (!fCounts) continue;
        LockGuard<Mutex> pendingLock(cs_pendingCandy);
        if (!g_fAllCandyInfoDone) {
            g_vPendingCandy.push_back(candy);
            continue;
        }
        LockGuard<Mutex> availableLock(cs_availableCandy);
        // The height's total is stored before its block gets here, so the scan may have listed it.
        if (std::any_of(g_vAvailableCandy.begin(), g_vAvailableCandy.end(),
                        [&](const CCandy_BlockTime_Info& listed) { return listed.nHeight == nHeight && SameCandy(listed, candy); })) {
            continue;
        }
        if (g_vAvailableCandy.size() < CANDY_NOTIFY_LIMIT) fNotify = true;
        g_vAvailableCandy.insert(g_vAvailableCandy.begin(), candy);
    }
    if (fNotify) NotifyWindow(sources);
    return true;
}

} // namespace

bool ListWalletCandiesAtHeight(int nHeight, int64_t nTotal)
{
    const ConsensusParams& params = Params().GetConsensus();
    CBlock block;
    // The candy block may not be on the active chain yet. The chain lock is only tried, and never
    // held while sleeping: block connection holds it for long stretches.
    while (true) {
        boost::this_thread::interruption_point();
        if (g_chainLock.try_lock()) {
            const CBlockIndex* pindex = chainActive.Height() >= nHeight ? chainActive[nHeight] : nullptr;
            // On the active chain without its data: pruning deleted it, and it never comes back.
            const bool fPruned = pindex && !(pindex->nStatus & BLOCK_HAVE_DATA);
            const bool fRead = pindex && !fPruned && ReadBlockFromDisk(block, pindex, params);
            const uint256 hash = pindex ? pindex->GetBlockHash() : uint256();
            const int64_t nBlockTime = pindex ? pindex->GetBlockTime() : 0;
            g_chainLock.unlock();
            // Above the tip (the chain went back since the total was stored): not waited for, the
            // thread that calls has other heights to hand on.
            if (!pindex) return false;
            if (fPruned) return ListWalletCandies(IndexedPutCandies(hash), nHeight, nBlockTime, nTotal);
            if (fRead) break;
        }
        SleepMs(1000);
    }
    return ListWalletCandiesOfBlock(block, nHeight, nTotal);
}

bool ListWalletCandiesOfBlock(const CBlock& block, int nHeight, int64_t nTotal)
{
    std::vector<CPutCandy_IndexKey> puts;
    for (const CTransaction& tx : block.vtx) {
        for (uint32_t n = 0; n < tx.vout.size(); n++) {
            boost::this_thread::interruption_point();
            CAppHeader header;
            std::vector<unsigned char> body;
            CPutCandyData data;
            if (!ParseReserve(tx.vout[n].vReserve, header, body) || header.nAppCmd != PUT_CANDY_CMD || !ParsePutCandyData(body, data)) {
                continue;
            }
            puts.emplace_back(data.assetId, COutPoint(tx.GetHash(), n), data.amount, data.expired);
        }
    }
    return ListWalletCandies(puts, nHeight, block.GetBlockTime(), nTotal);
}

void ThreadGetAllCandyInfo()
{
    if (g_fScannerRan.exchange(true)) return;
    while (true) {
        boost::this_thread::interruption_point();
        const std::function<bool()> syncHalfDone = Sources().syncHalfDone;
        if (syncHalfDone && !syncHalfDone()) {
            SleepMs(100);
            continue;
        }
        if (GetAllCandyInfo()) break;
        SleepMs(1000);
    }
    LogPrintCategory(nullptr, "Message:GetAllCandyInfo finished\n");
}

bool StartAllCandyScanner(boost::thread_group& group)
{
    if (!HasCandyWallet()) return false;
    group.create_thread([] { RunNamedThread("get-allcandy", &ThreadGetAllCandyInfo); });
    return true;
}
