// One refresh of the console's peer table over 125 peers and of its ban table over 1,000 bans,
// each sorted on its text column (the dearest order), beside a plain copy of the same records,
// the least any refresh must do.

#include <net/netbase.h>
#include <qt/models/bantablemodel.h>
#include <qt/models/peertablemodel.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int PEERS = 125;
constexpr int BANS = 1000;

std::vector<CPeerStats> PeerRecords()
{
    std::vector<CPeerStats> records(PEERS);
    for (int i = 0; i < PEERS; ++i) {
        records[i].nPeerId = i;
        records[i].strConnectName = "10.0." + std::to_string((i * 37) % 256) + "." + std::to_string(i) + ":9999";
        records[i].strPrintableSubVer = "/Vesk Core:2.6.2/";
        records[i].dBestPingSeconds = 0.001 * ((i * 53) % 125);
        // Filled maps make copying a record cost several allocations, in the refresh and the plain
        // copy alike.
        records[i].mapSentBytesPerMsgCmd = {{"inv", 1000}, {"ping", 80}, {"tx", 5000}};
        records[i].mapRecvBytesPerMsgCmd = {{"inv", 2000}, {"pong", 80}, {"block", 90000}};
    }
    return records;
}

BanMap BanRecords()
{
    BanMap bans;
    for (int i = 0; i < BANS; ++i) {
        CNetworkAddress address;
        ResolveHostAddress("172." + std::to_string(16 + i / 250) + "." + std::to_string(i % 250) + ".1", address, false);
        // The end times are a shuffle of 2000 to 2999 with no repeats: ban 1 gets 2919 and ban 2
        // gets 2838.
        bans[CNetworkSubnet(address)] = CBanRecord(1000, 2000 + (i * 7919) % BANS, BAN_REASON_MANUAL);
    }
    return bans;
}

void PeerRefresh_125(benchmark::State& state)
{
    const std::vector<CPeerStats> records = PeerRecords();
    // One cache serves all iterations, so passes after the first reload a cache that is already
    // filled. The sort column has to be set before the loop to apply to each reload.
    PeerTableCache cache;
    cache.sortColumn = PeerTableModel::AddressColumn;
    for (auto _ : state) {
        cache.reloadFrom(records);
        if (cache.cachedNodeStats.size() != size_t(PEERS)) state.SkipWithError("a peer is missing");
        benchmark::DoNotOptimize(cache.mapNodeRows);
    }
}

void PeerCopy_125(benchmark::State& state)
{
    const std::vector<CPeerStats> records = PeerRecords();
    for (auto _ : state) {
        // The copy is destroyed at the end of each pass, so freeing it is timed too.
        std::vector<CPeerStats> copy = records;
        benchmark::DoNotOptimize(copy);
    }
}

void BanRefresh_1000(benchmark::State& state)
{
    const BanMap bans = BanRecords();
    // The fixture is checked apart from the cache, so bans lost while building it are not blamed
    // on the refresh.
    if (bans.size() != size_t(BANS)) state.SkipWithError("the fixture lost bans");
    BanTableCache cache;
    cache.sortColumn = BanTableModel::SubnetColumn;
    for (auto _ : state) {
        cache.reloadFrom(bans);
        if (cache.cachedBanlist.size() != size_t(BANS)) state.SkipWithError("a ban is missing");
        benchmark::DoNotOptimize(cache.cachedBanlist);
    }
}

void BanCopy_1000(benchmark::State& state)
{
    const BanMap bans = BanRecords();
    for (auto _ : state) {
        BanMap copy = bans;
        benchmark::DoNotOptimize(copy);
    }
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Nine repetitions are run and only their aggregates printed, with the minimum and maximum added
// to the library's own statistics to show the spread.
#define TABLE_BENCH(name)                                                                            \
    BENCHMARK(name)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true)      \
        ->ComputeStatistics("min", Min)->ComputeStatistics("max", Max)
TABLE_BENCH(PeerRefresh_125);
TABLE_BENCH(PeerCopy_125);
TABLE_BENCH(BanRefresh_1000);
TABLE_BENCH(BanCopy_1000);

} // namespace
