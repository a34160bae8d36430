// GetMasternodeRank over a list of 5,000 masternodes, with the scored lists scored afresh for
// every query and taken from the cache, side by side. Each query asks the rank of one entry,
// as a vote check does; both runs must give the same ranks.

#include <bench/mnlist_fixture.h>
#include <masternode/mnman.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {
using namespace mnlist_fixture;

constexpr int HEIGHTS = 4;

std::vector<int> RanksOf(CMasternodeMan& man, int nQueries)
{
    std::vector<int> ranks;
    for (int q = 0; q < nQueries; q++) {
        int nRank = -1;
        man.GetMasternodeRank(CollateralOf(q * 37 % LIST_SIZE), nRank, q % HEIGHTS, 0);
        ranks.push_back(nRank);
    }
    return ranks;
}

void RankQueries(benchmark::State& state, bool fCached)
{
    auto man = MakeManager("regtest");
    AddEntries(*man, LIST_SIZE);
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
