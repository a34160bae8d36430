// The orphan-vote quorum test of the instant-lock manager over 10,000 stored orphan votes: every
// new orphan vote asks it, so a scan of all orphans per question would make a flood of votes
// quadratic.

#include <bench/elliptic_curve.h>
#include <consensus/chainparams.h>
#include <key/key.h>
#include <key/messagesigner.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <primitives/amount.h>
#include <primitives/streams.h>
#include <storage/coinentry.h>
#include <storage/coins.h>
#include <util/logging.h>
#include <zaplock/zaplock.h>
#include <zaplock/zaplockview.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int ORPHANS = 10000;
// Eight voters per transaction: each (transaction, input) pair has a quorum of orphans.
constexpr int VOTERS = 8;
// 10000 / 8 = 1250 without remainder, so the loops below store exactly ORPHANS votes.
constexpr int TRANSACTIONS = ORPHANS / VOTERS;
constexpr int CHAIN_HEIGHT = 200;

// Derives every id and key of the fixture from a tag and a number: the same data on each run, with
// different tags keeping block, funding and collateral hashes apart.
uint256 HashOf(const char* tag, int n)
{
    CHashStream ss(SER_GETHASH, 0);
    ss << std::string(tag) << n;
    return ss.GetHash();
}

CKey KeyOf(int n)
{
    const uint256 secret = HashOf("masternode key", n);
    CKey key;
    key.SetSecret(secret.begin(), secret.end(), true);
    return key;
}

// Builds a small chain, one coin and eight masternodes in the global state, feeds the manager
// signed votes, and times only the quorum question. The globals point at locals of this function,
// so the teardown at the end has to detach them before those locals die.
void Zaplock_OrphanQuorumFor10000(benchmark::State& state)
{
    EnsureEllipticCurve();
    g_logToConsole = false;
    g_logToFile = false;
    SelectChainParams("regtest");

    CCoinsView base;
    auto cache = std::make_unique<CCoinsViewCache>(&base);
    // The global is a plain pointer; the unique_ptr keeps ownership, and the pointer is nulled
    // before the cache is destroyed.
    g_pChainStateCache = cache.get();
    COutPoint input;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
        CBlockIndex* prev = nullptr;
        for (int h = 0; h <= CHAIN_HEIGHT; h++) {
            CBlockIndex* p = FindOrAddBlockIndex(HashOf("block", h));
            p->pprev = prev;
            p->nHeight = h;
            p->nTime = 1600000000 + 150 * h;
            // Comes after pprev and nHeight are set, because a skip pointer is worked out from the
            // block's height and its ancestors.
            p->SetSkipPointer();
            prev = p;
        }
        chainActive.SetTipIndex(prev);

        // The coin that all votes want to lock. Its own input names a made-up funding transaction;
        // only output 0 is used, entered in the cache at height 180, 20 blocks below the tip.
        CMutableTransaction mtx;
        mtx.vin.resize(1);
        mtx.vin[0].prevout = COutPoint(HashOf("funding", 0), 0);
        mtx.vout.push_back(CTxOut(10 * ZELLS_PER_COIN, CScript() << OP_TRUE, 0));
        const CTransaction tx(mtx);
        *cache->EditNewCoins(tx.GetHash()) = CCoinsEntry(tx, CHAIN_HEIGHT - 20);
        input = COutPoint(tx.GetHash(), 0);
    }

    std::map<COutPoint, CKey> masternodes;
    // Keeps the voters in creation order, which serves as their rank; the map sorts by outpoint
    // and would lose it.
    std::vector<COutPoint> voters;
    for (int i = 0; i < VOTERS; i++) {
        voters.emplace_back(HashOf("collateral", i), 0);
        masternodes[voters.back()] = KeyOf(i);
    }
    // Answers the manager's masternode questions from the two containers above. The lambdas
    // capture them by reference, so the view may not stay installed after this function returns.
    CZaplockMasternodeView view;
    view.hasMasternode = [&](const COutPoint& o) { return masternodes.count(o) != 0; };
    view.lookupMasternodeKey = [&](const COutPoint& o, CPubKey& pub) {
        auto it = masternodes.find(o);
        if (it == masternodes.end()) return false;
        pub = it->second.DerivePubKey();
        return true;
    };
    // Rank is the position in voters plus one, so the eight voters hold ranks 1 to 8. An unknown
    // outpoint leaves nRank untouched and returns false.
    view.getMasternodeRank = [&](const COutPoint& o, int, int, int& nRank) {
        for (size_t i = 0; i < voters.size(); i++) {
            if (voters[i] == o) nRank = static_cast<int>(i) + 1;
        }
        return masternodes.count(o) != 0;
    };
    view.banByPoSe = [](const COutPoint&) {};
    view.localMasternode = [](COutPoint&, CKey&, CPubKey&) { return false; };
    view.isFeeDeploymentActive = [] { return false; };
    SetZaplockMasternodeView(view);
    // Starts from an empty manager, so that votes left by an earlier run cannot add to the counts.
    g_zaplock.Clear();

    CConnman connman;
    std::vector<uint256> txids;
    int stored = 0;
    for (int t = 0; t < TRANSACTIONS; t++) {
        txids.push_back(HashOf("request", t));
        for (int v = 0; v < VOTERS; v++) {
            // All votes name the same input but each group of eight has its own transaction id, so
            // a quorum has to be counted per pair and not per input alone.
            CTxLockVote vote(txids.back(), input, voters[v]);
            if (!CMessageSignature::SignMessage(vote.GetSignedText(), vote.vchSig, masternodes[voters[v]])) {
                state.SkipWithError("signing a vote failed");
                return;
            }
            // Taken after the signing, which needs neither lock, and in this order: chain lock
            // first, then the manager's.
            LockGuard<RecursiveMutex> chainLock(g_chainLock);
            LockGuard<RecursiveMutex> lock(g_zaplock.cs_zaplock);
            g_zaplock.ProcessTxLockVote(nullptr, vote, connman);
            ++stored;
        }
    }
    // Every vote is an orphan of a request nobody sent: all must count, or the timing means nothing.
    for (const uint256& txid : txids) {
        if (!g_zaplock.HasOrphanQuorumForInput(txid, input)) {
            state.SkipWithError("an orphan quorum is missing");
            break;
        }
    }

    size_t n = 0;
    const COutPoint other(HashOf("elsewhere", 0), 0);
    for (auto _ : state) {
        // Alternately a pair with a quorum and a pair without any orphan.
        const uint256& txid = txids[n++ % txids.size()];
        // n is already incremented here: the first pass asks txids[0] with input, the second
        // txids[1] with other. As 1250 is even, this pairing stays the same each time the index
        // wraps round.
        benchmark::DoNotOptimize(g_zaplock.HasOrphanQuorumForInput(txid, (n & 1) ? input : other));
    }
    state.counters["orphans"] = stored;

    // The manager is emptied and the view reset while the containers behind the lambdas still
    // exist.
    g_zaplock.Clear();
    ResetZaplockMasternodeView();
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The tip is dropped before the index entries are cleared, so chainActive is not left
        // pointing at an entry that is gone.
        chainActive.SetTipIndex(nullptr);
        ClearBlockIndexEntries();
    }
    g_pChainStateCache = nullptr;
    SelectChainParams("main");
}
BENCHMARK(Zaplock_OrphanQuorumFor10000);

} // namespace
