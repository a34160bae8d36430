#include <bench/elliptic_curve.h>
#include <consensus/chainparams.h>
#include <net/net.h>
#include <spork/spork.h>

#include <atomic>
#include <thread>

#include <benchmark/benchmark.h>

namespace {

// The regtest test key, the one the unit and functional tests use.
const char* const REGTEST_SPORK_KEY = "cVmmRa8UB6pvAwNN9eVXps15enbs4dd4euteBAmQcBNnWWKm4wTd";

std::atomic<bool> g_stopWriter{false};
std::thread g_writer;

// Validation, the pool and RPC read sporks from many threads while the message handler stores
// new ones; a read must stay cheap under that writer.
void BenchIsSporkActiveWhileStoring(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        EnsureEllipticCurve();
        SelectChainParams("regtest");
        g_sporkManager.Clear();
        if (!g_sporkManager.SetPrivKey(std::string(REGTEST_SPORK_KEY))) state.SkipWithError("spork key refused");
        g_stopWriter = false;
        g_writer = std::thread([] {
            CConnman connman;
            int64_t nValue = 0;
            while (!g_stopWriter) {
                g_sporkManager.SignAndRelaySpork(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, nValue++ % 2 ? 1 : SPORK_OFF_TIME,
                                                 connman);
                g_sporkManager.SignAndRelaySpork(SPORK_101_DEV_TYPE_MAX_VALUE, nValue, connman);
            }
        });
    }
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_sporkManager.IsSporkActive(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT + (n++ & 1)));
    }
    if (state.thread_index() == 0) {
        g_stopWriter = true;
        g_writer.join();
        g_sporkManager.Clear();
        SelectChainParams("main");
    }
}
BENCHMARK(BenchIsSporkActiveWhileStoring)->Threads(8)->UseRealTime();

} // namespace
