#include <candy/candystartup.h>

#include <appchain/appcheck.h>
#include <candy/candyamount.h>
#include <candy/candyarchive.h>
#include <candy/candyrules.h>
#include <candy/candytables.h>
#include <candy/candywriter.h>
#include <consensus/chain.h>
#include <consensus/forkconsensus.h>
#include <node/connectblock.h>
#include <node/chainstate.h>
#include <storage/blocktree.h>
#include <util/logging.h>
#include <util/sync.h>
#include <util/thread.h>
#include <util/tinyformat.h>
#include <util/translation.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

namespace fs = boost::filesystem;

namespace {

Mutex g_threadsMutex;
boost::thread_group* g_group GUARDED_BY(g_threadsMutex) = nullptr;
boost::thread* g_writerThread GUARDED_BY(g_threadsMutex) = nullptr;
boost::thread* g_amountThread GUARDED_BY(g_threadsMutex) = nullptr;

/** Interrupts and joins one candy thread and takes it out of the group. */
void StopCandyThread(boost::thread*& thread) REQUIRES(g_threadsMutex)
{
    if (!thread) return;
    if (g_group) g_group->remove_thread(thread);
    thread->interrupt();
    thread->join();
    delete thread;
    thread = nullptr;
}

/** The folders of a reset: the unpacked archive, and the tables it replaces. */
fs::path ResetStaging() { return GetHeightDirectory().parent_path() / "candy-reset"; }
fs::path ResetOld() { return GetHeightDirectory().parent_path() / "height.old"; }

/**
 * The lowest height, nFrom at the lowest, from which every block up to the tip still has its
 * block and undo data: the start-up catch-up reads both, and a pruned node keeps them only for
 * its latest blocks.
 */
int RebuildableFromHeight(int nFrom) REQUIRES(g_chainLock)
{
    for (const CBlockIndex* pindex = chainActive.Tip(); pindex && pindex->nHeight >= nFrom; pindex = pindex->pprev) {
        if (!(pindex->nStatus & BLOCK_HAVE_DATA) || !(pindex->nStatus & BLOCK_HAVE_UNDO_DATA)) return pindex->nHeight + 1;
    }
    return nFrom;
}

/** A reset stopped between its two renames left the new tables aside: put them in place. */
void FinishInterruptedReset()
{
    boost::system::error_code ec;
    const fs::path height = GetHeightDirectory();
    if (!fs::exists(height) && fs::is_directory(ResetStaging() / "height", ec)) fs::rename(ResetStaging() / "height", height, ec);
    if (fs::exists(height)) fs::remove_all(ResetOld(), ec);
}

/**
 * Drops the block index's candy heights and totals above last (the queued ones too), and every
 * kept block change: the tables in place were not written block by block by this node, so none
 * belongs to them.
 */
bool ForgetCandyHeightsAbove(int last)
{
    // A total queued before is not handed on after: its height is computed again.
    ForgetUntoldTotalsAbove(last);
    if (!g_pBlockIndexDB) return true;
    std::vector<int> heights, totals, dropHeights, dropTotals;
    if (g_pBlockIndexDB->ReadCandyHeights(heights)) {
        for (int h : heights) {
            if (h > last) dropHeights.push_back(h);
        }
    }
    if (g_pBlockIndexDB->ReadCandyHeightTotalAmounts(totals)) {
        for (int h : totals) {
            if (h > last) dropTotals.push_back(h);
        }
    }
    return g_pBlockIndexDB->EraseCandyHeights(dropHeights) && g_pBlockIndexDB->EraseCandyHeightTotalAmounts(dropTotals) &&
           g_pBlockIndexDB->EraseAllCandyBlockChanges();
}

} // namespace

void InstallCandyHooks(std::function<unsigned int(const uint256&)> poolPutCandyCount)
{
    CCandyRuleSources sources;
    sources.poolPutCandyCount = std::move(poolPutCandyCount);
    sources.balanceAt = [](int nHeight, const std::string& address, int64_t& amount) {
        try {
            amount = 0;
            return GetAddressAmountByHeight(nHeight, address, amount);
        } catch (const std::exception& e) {
            return LogError("%s: %s", "GetAddressAmountByHeight", e.what());
        }
    };
    sources.totalAt = [](int nHeight, int64_t& nTotal, bool fCompute) {
        if (g_pBlockIndexDB && g_pBlockIndexDB->ReadCandyHeightTotalAmount(nHeight, nTotal)) return true;
        return fCompute && ComputeCandyTotal(nHeight, nTotal);
    };
    sources.tablesReach = [](int nHeight) {
        try {
            return GetDetailFileLastHeight() >= nHeight;
        } catch (const std::exception&) {
            return false;
        }
    };
    InstallCandyRules(sources);
    g_connectBlockHooks.Update([](CConnectBlockHooks& h) {
        h.changeInfoQueue = &PutChangeInfoToList;
        h.appTransaction = [](const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view,
                              CandyClaimMap& claims, bool fWithMempool) {
            return CheckAppTransaction(tx, state, view, claims, fWithMempool);
        };
    });
}

bool InitCandyTablesAtStartup(bool fChainStateRebuilt, std::string& error)
{
    try {
        FinishInterruptedReset();
        // The tables are derived from the chain state: rebuilt with it, from the fork's blocks on.
        const bool fRebuild = g_fReindexing || fChainStateRebuilt;
        if (fRebuild) fs::remove_all(GetHeightDirectory());
        if (!VerifyDetailFile()) {
            error = WindowText("Verify detail.dat failed. Exiting");
            return false;
        }
        // A kept block index still lists the old tables' candy heights and totals.
        if (fRebuild && !ForgetCandyHeightsAbove(GetDetailFileLastHeight())) {
            error = WindowText("Load change info failed. Exiting.");
            return false;
        }
        if (!LoadChangeInfoToList()) {
            error = WindowText("Load change info failed. Exiting.");
            return false;
        }
    } catch (const std::exception& e) {
        LogError("%s: %s", __func__, e.what());
        error = WindowText("Load change info failed. Exiting.");
        return false;
    }
    return LoadCandyHeightToList();
}

void StartCandyThreads(boost::thread_group& group)
{
    LockGuard<Mutex> lock(g_threadsMutex);
    g_group = &group;
    if (!g_writerThread) g_writerThread = group.create_thread([] { RunNamedThread("change", &WriteChangeInfo); });
    if (!g_amountThread) {
        g_amountThread = group.create_thread([] { RunNamedThread("calculate-amount", &ThreadCalculateCandyAmount); });
    }
}

namespace {

std::atomic<RecursiveMutex*> g_resetWalletLock{nullptr};

/** Holds the wallet's lock for the scope when there is a wallet. */
class OptionalWalletLock
{
public:
    explicit OptionalWalletLock(RecursiveMutex* m) NO_THREAD_SAFETY_ANALYSIS : m_mutex(m)
    {
        if (m_mutex) m_mutex->lock();
    }
    ~OptionalWalletLock() NO_THREAD_SAFETY_ANALYSIS
    {
        if (m_mutex) m_mutex->unlock();
    }
    OptionalWalletLock(const OptionalWalletLock&) = delete;
    OptionalWalletLock& operator=(const OptionalWalletLock&) = delete;

private:
    RecursiveMutex* m_mutex;
};

} // namespace

void SetCandyResetWalletLock(RecursiveMutex* walletLock) { g_resetWalletLock = walletLock; }

bool ResetCandyHeight(std::string& error)
{
    boost::thread_group* group = nullptr;
    {
        LockGuard<Mutex> lock(g_threadsMutex);
        group = g_group;
    }
    // The amount thread's wallet part may wait for the chain lock, so it stops before that lock
    // is taken. Under the lock no block connects, so none waits for room in the stopped writer's
    // queue, and the tables are reloaded against a tip that stays where it is.
    {
        LockGuard<Mutex> lock(g_threadsMutex);
        StopCandyThread(g_amountThread);
    }
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    OptionalWalletLock walletLock(g_resetWalletLock.load());
    {
        LockGuard<Mutex> lock(g_threadsMutex);
        StopCandyThread(g_writerThread);
    }
    const fs::path height = GetHeightDirectory();
    bool ok = false;
    {
        LockGuard<Mutex> lock(cs_heightFiles);
        boost::system::error_code ec;
        fs::remove_all(ResetStaging(), ec);
        fs::create_directories(ResetStaging(), ec);
        const bool fUnpacked = unzip_candy(ResetStaging().string()) && fs::exists(ResetStaging() / "height" / "detail.dat");
        // The start-up catch-up rebuilds from the end of the carried tables up to the tip.
        const int nNeeded =
            fUnpacked ? std::max(GetDetailFileLastHeight(ResetStaging() / "height") + 1, static_cast<int>(g_nForkHeight)) : 0;
        const int nKept = fUnpacked ? RebuildableFromHeight(nNeeded) : 0;
        if (!fUnpacked) {
            error = "unzip candy height failed";
        } else if (nKept > nNeeded) {
            // Swapped in, the carried tables would fail this start-up step and every later start.
            error = FormatToString("Cannot reset the candy tables on this pruned node: rebuilding them from height %d "
                                   "needs blocks and undo data that it keeps only from height %d",
                                   nNeeded, nKept);
            fs::remove_all(ResetStaging(), ec);
        } else {
            // Swapped by two renames; a stop between them is finished at the next start.
            fs::remove_all(ResetOld(), ec);
            if (fs::exists(height)) fs::rename(height, ResetOld(), ec);
            if (!ec) fs::rename(ResetStaging() / "height", height, ec);
            if (ec) {
                error = "unzip candy height failed";
                if (!fs::exists(height)) fs::rename(ResetOld(), height, ec);
            } else {
                fs::remove_all(ResetOld(), ec);
                fs::remove_all(ResetStaging(), ec);
                ok = true;
            }
        }
    }
    if (ok) {
        // Totals and candy heights above the carried tables are computed again.
        if (!ForgetCandyHeightsAbove(GetDetailFileLastHeight())) {
            error = "erase candy heights failed";
            ok = false;
        }
    }
    if (ok && !InitCandyTablesAtStartup(false, error)) ok = false;
    if (group) StartCandyThreads(*group);
    return ok;
}
