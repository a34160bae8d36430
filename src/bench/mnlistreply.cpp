// The masternodelist reply over a list of 5,000 masternodes: the 'full' line of every entry,
// beside the 'status' reply, which takes the same snapshot and outpoint texts but formats one word.
// Each reply must list every entry.

#include <bench/mnlist_fixture.h>
#include <rpc/masternodelist.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {
using namespace mnlist_fixture;

void ListReply(benchmark::State& state, const std::string& strMode)
{
    auto man = MakeManager("regtest");
    AddEntries(*man, LIST_SIZE);
    for (auto _ : state) {
        const UniValue reply = MasternodeListReply(*man, strMode, "", nullptr);
        if (reply.size() != static_cast<size_t>(LIST_SIZE)) state.SkipWithError("an entry is missing from the reply");
        benchmark::DoNotOptimize(reply);
    }
    state.SetItemsProcessed(state.iterations() * LIST_SIZE);
}

void MasternodeList_Full(benchmark::State& state) { ListReply(state, "full"); }
void MasternodeList_Status(benchmark::State& state) { ListReply(state, "status"); }
BENCHMARK(MasternodeList_Full)->Unit(benchmark::kMillisecond);
BENCHMARK(MasternodeList_Status)->Unit(benchmark::kMillisecond);
} // namespace
