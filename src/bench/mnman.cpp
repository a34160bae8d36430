// GetMasternodeRank over a list of 5,000 masternodes, with the scored lists scored afresh for
// every query and taken from the cache, side by side. Each query asks the rank of one entry,
// as a vote check does; both runs must give the same ranks.

#include <consensus/chainparams.h>
#include <masternode/mnman.h>
#include <primitives/streams.h>
#include <util/time.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
constexpr int LIST_SIZE = 5000;
constexpr int HEIGHTS = 4;

uint256 HashOf(const char* tag, int n)
{
    CHashStream ss(SER_GETHASH, 0);
    ss << std::string(tag) << n;
    return ss.GetHash();
}

std::unique_ptr<CMasternodeMan> MakeList()
{
    SelectChainParams("regtest");
    auto man = std::make_unique<CMasternodeMan>();
    CMasternodeListHooks hooks;
    hooks.isListSynced = [] { return true; };
    hooks.blockHashAtHeight = [](uint256& hash, int nHeight) {
        hash = HashOf("block", nHeight);
        return true;
    };
    man->SetHooks(hooks);
    for (int i = 0; i < LIST_SIZE; i++) {
        CMasternode mn;
        mn.vin = CTxIn(COutPoint(HashOf("collateral", i), 0));
        mn.fTestEntry = true;
        man->Add(mn);
    }
    return man;
}

std::vector<int> RanksOf(CMasternodeMan& man, int nQueries)
{
    std::vector<int> ranks;
    for (int q = 0; q < nQueries; q++) {
        int nRank = -1;
        man.GetMasternodeRank(COutPoint(HashOf("collateral", q * 37 % LIST_SIZE), 0), nRank, q % HEIGHTS, 0);
        ranks.push_back(nRank);
    }
    return ranks;
}

void RankQueries(benchmark::State& state, bool fCached)
{
    auto man = MakeList();
    man->SetRankCacheEnabled(false);
    const std::vector<int> expected = RanksOf(*man, 16);
    man->SetRankCacheEnabled(fCached);
    for (auto _ : state) {
        if (RanksOf(*man, 16) != expected) state.SkipWithError("ranks differ from the uncached ones");
    }
    state.SetItemsProcessed(state.iterations() * 16);
}

void Masternode_RankUncached(benchmark::State& state) { RankQueries(state, false); }
void Masternode_RankCached(benchmark::State& state) { RankQueries(state, true); }
BENCHMARK(Masternode_RankUncached)->Unit(benchmark::kMillisecond);
BENCHMARK(Masternode_RankCached)->Unit(benchmark::kMillisecond);
} // namespace
