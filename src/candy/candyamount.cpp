#include <candy/candyamount.h>

#include <app/codec.h>
#include <app/payload.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <node/blockstorage.h>
#include <node/disconnect.h>
#include <candy/candywriter.h>
#include <node/connectblock.h>
#include <node/txverify.h>
#include <node/chainstate.h>
#include <primitives/block.h>
#include <storage/blocktree.h>
#include <storage/coins.h>
#include <storage/undo.h>
#include <util/logging.h>
#include <util/sync.h>
#include <util/tinyformat.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

namespace {

Mutex g_listenerMutex;
std::function<void(int, int64_t)> g_listener GUARDED_BY(g_listenerMutex);
/** Serialises total computations: the candy-amount thread and a block check may both ask. */
Mutex g_totalMutex;
// The heights whose totals were stored and not yet handed to the listener, oldest first. A block
// check stores a total under the chain lock, where the wallet is not to be called: the
// candy-amount thread hands them on.
Mutex g_untoldMutex;
std::vector<std::pair<int, int64_t>> g_untoldTotals GUARDED_BY(g_untoldMutex);

std::vector<int> StoredTotals()
{
    std::vector<int> done;
    if (g_pBlockIndexDB && !g_pBlockIndexDB->ReadCandyHeightTotalAmounts(done)) done.clear();
    std::sort(done.begin(), done.end());
    return done;
}

/**
 * The coin changes of the outputs that the caught-up blocks spent, from their undo records. Only
 * coins of the fork era count, and a record carries the height of the spent output's
 * transaction only when the spend emptied that transaction: otherwise it still has outputs at
 * the tip, or a later spend of the catch-up empties it and that record tells the height.
 */
class SpentCoinChanges
{
public:
    /** Counts the spends of tx, not a coinbase, into changes; false when the records do not fit the inputs. */
    bool Add(const CTransaction& tx, const CTransactionUndo& txUndo, std::map<std::string, int64_t>& changes) REQUIRES(g_chainLock)
    {
        std::vector<const CInputUndo*> records;
        if (!MatchInputUndo(tx, txUndo, records)) return false;
        for (size_t j = 0; j < tx.vin.size(); j++) {
            const CInputUndo* undo = records[j];
            // A candy-pool claim spent nothing.
            if (!undo) continue;
            const uint256& txid = tx.vin[j].prevout.hash;
            if (undo->nTxHeight != 0) {
                const auto waiting = m_waiting.find(txid);
                if (waiting != m_waiting.end()) {
                    for (const Spend& spend : waiting->second) Count(spend, undo->nTxHeight);
                    m_waiting.erase(waiting);
                }
            }
            std::string address;
            if (IsAssetTxOut(undo->outSpent) || !GetTxOutAddress(undo->outSpent, &address)) continue;
            Spend spend{&changes, std::move(address), undo->outSpent.nValue};
            CCoinsEntry coins;
            if (undo->nTxHeight != 0) {
                Count(spend, undo->nTxHeight);
            } else if (g_pChainStateCache && g_pChainStateCache->ReadCoins(txid, coins) && !coins.IsFullySpent()) {
                Count(spend, coins.nTxHeight);
            } else {
                m_waiting[txid].push_back(std::move(spend));
            }
        }
        return true;
    }

    /** False, with a transaction id, when some spend's height is still unknown. */
    bool Finish(std::string& unresolved) const
    {
        if (m_waiting.empty()) return true;
        unresolved = m_waiting.begin()->first.ToString();
        return false;
    }

private:
    struct Spend {
        std::map<std::string, int64_t>* changes;
        std::string address;
        int64_t nValue;
    };
    std::map<uint256, std::vector<Spend>> m_waiting;

    static void Count(const Spend& spend, int64_t nTxHeight)
    {
        if (nTxHeight >= g_nForkHeight) (*spend.changes)[spend.address] -= spend.nValue;
    }
};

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
    SpentCoinChanges spent;
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    for (int h = std::max(last + 1, static_cast<int>(g_nForkHeight)); h <= chainActive.Height(); h++) {
        const CBlockIndex* pindex = chainActive[h];
        CBlock block;
        if (!ReadBlockFromDisk(block, pindex, params)) {
            return LogError("%s: read block from disk failed at %d, hash=%s", name, h, pindex->GetBlockHash().ToString());
        }
        // The outputs the block spent come from its undo record: a node without the transaction
        // index cannot find a fully spent transaction, nor a pruned node one of a deleted block.
        CBlockUndoData undo;
        const CBlockDiskPosition undoPos = GetUndoDataPosition(*pindex);
        if (undoPos.IsNull() || !UndoReadFromDisk(undo, undoPos, pindex->pprev->GetBlockHash()) ||
            undo.vTxUndo.size() + 1 != block.vtx.size()) {
            return LogError("%s: read undo data failed at %d, hash=%s", name, h, pindex->GetBlockHash().ToString());
        }
        queue.emplace_back();
        CChangeInfo& info = queue.back();
        for (size_t i = 0; i < block.vtx.size(); i++) {
            const CTransaction& tx = block.vtx[i];
            if (i > 0 && !spent.Add(tx, undo.vTxUndo[i - 1], info.mapAddressAmount)) {
                return LogError("%s: undo data of %s does not fit its inputs at %d", name, tx.GetHash().ToString(), h);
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
        info.nChangeAmount = GetConnectBlockReward(block, *pindex, 0, params);
        info.nHeight = h;
        info.nLastCandyHeight = lastCandy;
        if (info.fCandy) lastCandy = h;
    }
    std::string unresolved;
    if (!spent.Finish(unresolved)) return LogError("%s: read txin transaction failed, hash=%s", name, unresolved);
    for (CChangeInfo& info : queue) {
        for (auto it = info.mapAddressAmount.begin(); it != info.mapAddressAmount.end();) {
            it = it->second == 0 ? info.mapAddressAmount.erase(it) : std::next(it);
        }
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
    LockGuard<Mutex> untold(g_untoldMutex);
    g_untoldTotals.emplace_back(nHeight, nTotal);
    return true;
}

void SetCandyHeightListener(std::function<void(int, int64_t)> listener)
{
    LockGuard<Mutex> lock(g_listenerMutex);
    g_listener = std::move(listener);
}

void TellCandyHeightListener()
{
    std::vector<std::pair<int, int64_t>> told;
    {
        LockGuard<Mutex> lock(g_untoldMutex);
        if (g_untoldTotals.empty()) return;
        // A height above the tip stays queued until the chain gets there: the listener would hold
        // this thread waiting for its block, which may never come.
        const int32_t nTip = g_nChainHeight.load();
        const auto above = std::stable_partition(g_untoldTotals.begin(), g_untoldTotals.end(),
                                                 [nTip](const std::pair<int, int64_t>& stored) { return stored.first <= nTip; });
        told.assign(g_untoldTotals.begin(), above);
        g_untoldTotals.erase(g_untoldTotals.begin(), above);
    }
    const std::function<void(int, int64_t)> listener = [] {
        LockGuard<Mutex> lock(g_listenerMutex);
        return g_listener;
    }();
    // Without a wallet there is nobody to tell; a wallet loaded later finds them by its scan.
    if (!listener) return;
    for (const auto& stored : told) listener(stored.first, stored.second);
}

void ForgetUntoldTotalsAbove(int nHeight)
{
    LockGuard<Mutex> lock(g_untoldMutex);
    g_untoldTotals.erase(std::remove_if(g_untoldTotals.begin(), g_untoldTotals.end(),
                                        [nHeight](const std::pair<int, int64_t>& stored) { return stored.first > nHeight; }),
                         g_untoldTotals.end());
}

bool GetChangeFilterAmount(int nHeight)
{
    int64_t nTotal = 0;
    const bool fStored = ComputeCandyTotal(nHeight, nTotal);
    // Also while this height waits for its records: a block check may have stored a later one.
    TellCandyHeightListener();
    return fStored;
}

void ThreadCalculateCandyAmount()
{
    while (true) {
        boost::this_thread::interruption_point();
        TellCandyHeightListener();
        int nHeight = 0;
        {
            // A height whose total is stored was handed to the listener by the one who stored it.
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
