// The governance cache file's object read back at start-up (1,000 objects holding 100,000 votes,
// with the vote index rebuilt), and the answer to a one-object "govsync" of 10,000 votes, with
// every signature checked and with the remembered checks.

#include <bench/elliptic_curve.h>
#include <consensus/chainparams.h>
#include <governance/manager.h>
#include <governance/masternodeview.h>
#include <key/key.h>
#include <net/bloom.h>
#include <net/net.h>
#include <primitives/hash.h>
#include <primitives/streams.h>
#include <util/clientversion.h>
#include <util/strencodings.h>
#include <util/time.h>

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {
// One fixed time for proposals, votes and the mocked clock, so that their ages do not depend on
// the day of the run.
constexpr int64_t BENCH_NOW = 1700000000;

uint256 HashOfIndex(uint64_t i)
{
    CHashStream ss(SER_GETHASH, 0);
    ss << i;
    return ss.GetHash();
}

// The same number gives the same proposal and therefore the same hash, which is how OneObjectSync
// names the object it asks for without keeping it.
CGovernanceObject BenchProposal(int i)
{
    const std::string json = "[[\"proposal\",{\"type\":1,\"name\":\"bench-" + std::to_string(i) + "\"}]]";
    CGovernanceObject proposal(uint256(), 1, BENCH_NOW, HashOfIndex(i), ToHex(json.begin(), json.end()));
    proposal.SetObjectType(GOVERNANCE_OBJECT_PROPOSAL);
    return proposal;
}

/** A cache object holding the objects, each with the votes the maker gives it. */
CDataStream CacheObject(int nObjects, const std::function<std::vector<CGovernanceVote>(const uint256&)>& votesFor)
{
    // The fields follow the order in which the manager reads them back. A change to the manager's
    // format has to be repeated here, or the load goes out of step.
    CDataStream ss(SER_DISK, NODE_CLIENT_VERSION);
    ss << std::string(GOVERNANCE_CACHE_VERSION) << std::map<uint256, int64_t>()
       << CBoundedCacheMap<uint256, CGovernanceVote>(GOVERNANCE_CACHE_CAPACITY)
       << CGovernanceManager::OrphanVoteByParent(GOVERNANCE_CACHE_CAPACITY);
    WriteCompactSize(ss, nObjects);
    for (int i = 0; i < nObjects; ++i) {
        const CGovernanceObject proposal = BenchProposal(i);
        const uint256 hash = proposal.ComputeHash();
        // The object is written in its network form, and what a stream writes can depend on its
        // type. It therefore gets a stream of its own, and the finished bytes are copied behind
        // the hash.
        CDataStream network(SER_NETWORK, NODE_CLIENT_VERSION);
        network << proposal;
        ss << hash;
        ss.write(network.data(), network.size());
        // The vote part: deletion time, expired flag, no current-vote records, the vote file.
        const std::vector<CGovernanceVote> votes = votesFor(hash);
        // The number of votes is written twice: as an int32_t field here and as the compact size
        // in front of the list itself.
        ss << int64_t(0) << false << std::map<COutPoint, GovernanceVoteRecord>() << int32_t(votes.size());
        WriteCompactSize(ss, votes.size());
        for (const CGovernanceVote& vote : votes) ss << vote;
    }
    ss << std::map<uint256, int64_t>() << uint256() << int64_t(0) << std::map<COutPoint, CMasternodeObjectRates>();
    return ss;
}

CGovernanceVote UnsignedVote(const uint256& parent, uint64_t voter)
{
    CGovernanceVote vote;
    // The offset keeps voter outpoints apart from the collateral hashes of the proposals, which
    // use the numbers below 1,000.
    vote.vinMasternode = CTxIn(COutPoint(HashOfIndex(1000000 + voter), 0));
    vote.nParentHash = parent;
    vote.nVoteSignal = VOTE_SIGNAL_FUNDING;
    vote.nVoteOutcome = VOTE_OUTCOME_YES;
    vote.nTime = BENCH_NOW;
    // Filler in the place of a signature; OneObjectSync signs over it.
    vote.vchSig.assign(65, 0x1f);
    return vote;
}

void Governance_CacheLoad1000Objects100000Votes(benchmark::State& state)
{
    SelectChainParams("main");
    // 1,000 objects with 100 votes each give the 100,000. The same 100 voters vote on every
    // object, and the parent hash keeps their votes apart.
    const CDataStream file = CacheObject(1000, [](const uint256& parent) {
        std::vector<CGovernanceVote> votes;
        for (uint64_t v = 0; v < 100; ++v) votes.push_back(UnsignedVote(parent, v));
        return votes;
    });
    for (auto _ : state) {
        // Hashing the whole file is timed together with the load; DoNotOptimize keeps the unused
        // result from being dropped.
        const uint256 checksum = DoubleSha256(file.begin(), file.end());
        benchmark::DoNotOptimize(checksum);
        // Reading consumes a stream, so each iteration reads a copy; that copy is part of the
        // measured time.
        CDataStream ss(file);
        CGovernanceManager manager;
        ss >> manager;
        manager.RebuildVoteIndex();
        if (manager.CountIndexedVotes() != 100000) state.SkipWithError("votes lost on the way");
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(Governance_CacheLoad1000Objects100000Votes)->Unit(benchmark::kMillisecond);

// The two benchmarks differ in what the manager remembers when a timed Sync starts: nothing, or
// the checks of an earlier Sync. The view refers to the local pubKey, and the view and the mocked
// clock are global, so both are put back at the end.
void OneObjectSync(benchmark::State& state, bool fRemembered)
{
    EnsureEllipticCurve();
    SelectChainParams("main");
    SetMockedTime(BENCH_NOW);
    CKey key;
    key.GenerateNew(true);
    const CPubKey pubKey = key.DerivePubKey();
    CGovernanceMasternodeView view;
    view.lookupMasternodeKey = [&](const COutPoint&, CPubKey& keyRet) {
        keyRet = pubKey;
        return true;
    };
    view.isSyncFinished = [] { return true; };
    SetGovernanceMasternodeView(view);

    const CDataStream file = CacheObject(1, [&](const uint256& parent) {
        std::vector<CGovernanceVote> votes;
        for (uint64_t v = 0; v < 10000; ++v) {
            CGovernanceVote vote = UnsignedVote(parent, v);
            // A failed signing cuts the list short, which then shows as a wrong count in the timed
            // loop.
            if (!vote.Sign(key, pubKey)) break;
            votes.push_back(vote);
        }
        return votes;
    });
    CGovernanceManager manager;
    {
        CDataStream ss(file);
        ss >> manager;
    }
    const uint256 hash = BenchProposal(0).ComputeHash();
    CConnman connman;
    // The node has no socket, so the answer stays in its inventory queue, where it can be counted.
    CNode node(1, 0, 0, INVALID_SOCKET, CPeerAddress(), "", false, false);
    node.nPeerVersion = PEER_PROTOCOL_VERSION;
    // Nothing is inserted into the filter, so it matches no vote and holds none back from the
    // answer.
    CTxBloomFilter filter(10, 0.01, 0, 1);
    filter.RecomputeEmptyFull();
    // Counts the queued announcements and empties the queue. Without the clearing, the second Sync
    // would be counted as 20,002.
    auto announced = [&node] {
        LockGuard<RecursiveMutex> lock(node.cs_inventoryQueue);
        const size_t n = node.vInventoryQueue.size();
        node.vInventoryQueue.clear();
        return n;
    };
    // One untimed Sync fills the signature cache, and its announcements are dropped so that the
    // first timed count starts from zero.
    if (fRemembered) {
        manager.Sync(&node, hash, filter, connman);
        announced();
    }
    for (auto _ : state) {
        // Clearing inside the loop makes every pass verify all 10,000 signatures again; the
        // clearing itself is timed as well.
        if (!fRemembered) manager.ClearVoteSignatureCache();
        manager.Sync(&node, hash, filter, connman);
        // The object itself and its 10,000 votes.
        if (announced() != 10001) state.SkipWithError("votes missing from the answer");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    ResetGovernanceMasternodeView();
    SetMockedTime(0);
}

void Governance_SyncOneObject10000VotesChecked(benchmark::State& state) { OneObjectSync(state, false); }
void Governance_SyncOneObject10000VotesRemembered(benchmark::State& state) { OneObjectSync(state, true); }
BENCHMARK(Governance_SyncOneObject10000VotesChecked)->Unit(benchmark::kMillisecond);
BENCHMARK(Governance_SyncOneObject10000VotesRemembered)->Unit(benchmark::kMillisecond);
} // namespace
