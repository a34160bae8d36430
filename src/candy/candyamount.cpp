#include <candy/candyamount.h>

#include <app/codec.h>
#include <app/payload.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <node/blockstorage.h>
#include <candy/candywriter.h>
#include <node/connectblock.h>
#include <node/txlookup.h>
#include <node/txverify.h>
#include <node/chainstate.h>
#include <primitives/block.h>
#include <storage/blocktree.h>
#include <util/logging.h>
#include <util/sync.h>
#include <util/tinyformat.h>

#include <algorithm>

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

namespace {

Mutex g_listenerMutex;
std::function<void(int, int64_t)> g_listener GUARDED_BY(g_listenerMutex);
/** Serialises total computations: the candy-amount thread and a block check may both ask. */
Mutex g_totalMutex;

std::vector<int> StoredTotals()
{
    std::vector<int> done;
    if (g_pBlockIndexDB && !g_pBlockIndexDB->ReadCandyHeightTotalAmounts(done)) done.clear();
    std::sort(done.begin(), done.end());
    return done;
}

} // namespace

bool LoadCandyHeightToList()
{
    const std::vector<int> done = StoredTotals();
    std::vector<int> all;
    if (g_pBlockIndexDB && !g_pBlockIndexDB->ReadCandyHeights(all)) all.clear();
    std::sort(all.begin(), all.end());
    LockGuard<Mutex> lock(cs_candyHeightList);
    g_listCandyHeight.clear();
    for (int h : all) {
        boost::this_thread::interruption_point();
        if (done.empty() || h > done.back()) g_listCandyHeight.push_back(h);
    }
    return true;
}

bool LoadChangeInfoToList()
{
    const char* name = "LoadChangeInfoToList";
    const boost::filesystem::path all = GetHeightDirectory() / "all.dat";
    if (!boost::filesystem::exists(all)) {
        FILE* f = fopen(all.string().c_str(), "ab");
        if (!f) return LogError("%s: create empty all file failed", name);
        fclose(f);
    }
    const int last = GetDetailFileLastHeight();
    int lastCandy = 0;
    if (last >= g_nForkHeight) {
        FILE* f = fopen((GetHeightDirectory() / "detail.dat").string().c_str(), "rb");
        if (!f) return LogError("%s: open detail.dat failed", name);
        unsigned char buf[DetailRecord::SIZE];
        if (fseek(f, static_cast<long>(last - g_nForkHeight) * static_cast<long>(DetailRecord::SIZE), SEEK_SET) != 0) {
            fclose(f);
            return LogError("%s: fseek detail.dat failed at %d", name, last);
        }
        if (fread(buf, 1, sizeof(buf), f) != sizeof(buf)) {
            fclose(f);
            return LogError("%s: read detail.dat failed at %d", name, last);
        }
        fclose(f);
        DetailRecord rec;
        rec.Decode(buf);
        lastCandy = rec.fCandy ? rec.nHeight : rec.nLastCandyHeight;
    }
    const ConsensusParams& params = Params().GetConsensus();
    std::list<CChangeInfo> queue;
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    for (int h = std::max(last + 1, static_cast<int>(g_nForkHeight)); h <= chainActive.Height(); h++) {
        const CBlockIndex* pindex = chainActive[h];
        CBlock block;
        if (!ReadBlockFromDisk(block, pindex, params)) {
            return LogError("%s: read block from disk failed at %d, hash=%s", name, h, pindex->GetBlockHash().ToString());
        }
        CChangeInfo info;
        for (const CTransaction& tx : block.vtx) {
            if (!tx.IsCoinbaseTx()) {
                for (const CTxIn& in : tx.vin) {
                    CTransaction prev;
                    uint256 hashBlock;
                    if (!GetTransaction(in.prevout.hash, prev, params, hashBlock, true) || hashBlock.IsNull()) {
                        return LogError("%s: read txin transaction failed, hash=%s", name, in.prevout.hash.ToString());
                    }
                    if (in.prevout.n >= prev.vout.size()) continue;
                    const CTxOut& spent = prev.vout[in.prevout.n];
                    std::string address;
                    auto mi = mapBlockIndex.find(hashBlock);
                    if (!IsAssetTxOut(spent) && GetTxOutAddress(spent, &address) && mi != mapBlockIndex.end() &&
                        mi->second->nHeight >= g_nForkHeight) {
                        info.mapAddressAmount[address] -= spent.nValue;
                    }
                }
            }
            for (const CTxOut& out : tx.vout) {
                std::string address;
                if (IsAssetTxOut(out)) {
                    uint32_t command = 0;
                    if (!out.IsPlainCoinOutput(&command)) {
                        CAppHeader header;
                        std::vector<unsigned char> body;
                        if (ParseReserve(out.vReserve, header, body) && header.nAppCmd == PUT_CANDY_CMD) info.fCandy = true;
                    }
                    continue;
                }
                if (GetTxOutAddress(out, &address)) info.mapAddressAmount[address] += out.nValue;
            }
        }
        for (auto it = info.mapAddressAmount.begin(); it != info.mapAddressAmount.end();) {
            it = it->second == 0 ? info.mapAddressAmount.erase(it) : std::next(it);
        }
        info.nChangeAmount = GetConnectBlockReward(block, *pindex, 0, params);
        info.nHeight = h;
        info.nLastCandyHeight = lastCandy;
        if (info.fCandy) lastCandy = h;
        queue.push_back(std::move(info));
    }
    LockGuard<Mutex> lock(cs_changeInfoList);
    g_listChangeInfo = std::move(queue);
    g_nLastCandyHeight = lastCandy;
    return true;
}

bool ComputeCandyTotal(int nHeight, int64_t& nTotal)
{
    LockGuard<Mutex> lock(g_totalMutex);
    if (g_pBlockIndexDB && g_pBlockIndexDB->ReadCandyHeightTotalAmount(nHeight, nTotal)) return true;
    const std::vector<int> done = StoredTotals();
    // Totals build on the newest stored one below the height.
    int latest = 0;
    for (int h : done) {
        if (h < nHeight) latest = h;
    }
    int64_t previous = 0;
    int start = g_nForkHeight;
    if (latest != 0) {
        if (!g_pBlockIndexDB->ReadCandyHeightTotalAmount(latest, previous)) {
            return LogError("%s: get total amount from %d failed", "GetHeightAddressAmount", latest);
        }
        start = latest + 1;
    }
    const auto failed = [&]() {
        return LogError("%s: get change-amount and filter-amount from %d to %d failed", "GetHeightAddressAmount", start, nHeight);
    };
    FILE* f = fopen((GetHeightDirectory() / "detail.dat").string().c_str(), "rb");
    if (!f) {
        LogError("%s: open detail.dat failed", "GetChangeFilterAmount");
        return failed();
    }
    if (fseek(f, static_cast<long>(start - g_nForkHeight) * static_cast<long>(DetailRecord::SIZE), SEEK_SET) != 0) {
        fclose(f);
        LogError("%s: fseek detail.dat to height: %d failed", "GetChangeFilterAmount", start);
        return failed();
    }
    int64_t change = 0, filter = 0;
    int expected = start;
    unsigned int n = 0;
    while (expected <= nHeight) {
        unsigned char buf[DetailRecord::SIZE];
        if (fread(buf, 1, sizeof(buf), f) != sizeof(buf)) {
            fclose(f);
            LogError("%s: detail.dat miss candy height from %d to %d", "GetChangeFilterAmount", expected, nHeight);
            return failed();
        }
        DetailRecord rec;
        rec.Decode(buf);
        if (rec.nHeight != expected) {
            fclose(f);
            LogError("%s: detail.dat is disordered", "GetChangeFilterAmount");
            return failed();
        }
        change += rec.nChangeAmount;
        filter += rec.nFilterAmount;
        expected++;
        if (++n % 20000 == 0) boost::this_thread::sleep_for(boost::chrono::milliseconds(20));
    }
    fclose(f);
    nTotal = previous + change - filter;
    if (!g_pBlockIndexDB || !g_pBlockIndexDB->WriteCandyHeightTotalAmount(nHeight, nTotal)) {
        return LogError("%s: write finnal candy height index failed at %d", "GetHeightAddressAmount", nHeight);
    }
    return true;
}

void SetCandyHeightListener(std::function<void(int, int64_t)> listener)
{
    LockGuard<Mutex> lock(g_listenerMutex);
    g_listener = std::move(listener);
}

bool GetChangeFilterAmount(int nHeight)
{
    int64_t nTotal = 0;
    if (!ComputeCandyTotal(nHeight, nTotal)) return false;
    const std::function<void(int, int64_t)> listener = [] {
        LockGuard<Mutex> lock(g_listenerMutex);
        return g_listener;
    }();
    if (listener) listener(nHeight, nTotal);
    return true;
}

void ThreadCalculateCandyAmount()
{
    while (true) {
        boost::this_thread::interruption_point();
        int nHeight = 0;
        {
            const std::vector<int> done = StoredTotals();
            LockGuard<Mutex> lock(cs_candyHeightList);
            auto& list = g_listCandyHeight;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](int h) { return std::binary_search(done.begin(), done.end(), h); }),
                       list.end());
            if (!list.empty()) {
                nHeight = list.front();
                list.erase(list.begin());
            }
        }
        if (nHeight == 0) {
            boost::this_thread::sleep_for(boost::chrono::milliseconds(1000));
            continue;
        }
        while (true) {
            boost::this_thread::interruption_point();
            if (GetChangeFilterAmount(nHeight)) break;
            boost::this_thread::sleep_for(boost::chrono::milliseconds(1000));
        }
        boost::this_thread::sleep_for(boost::chrono::milliseconds(100));
    }
}
