// Inputs checked per second when a block's script checks go through the check queue, with
// 1, 2, 4 and 8 threads (the connecting thread included), on a block of 2,000 signed
// pay-to-key-hash inputs: 1,000 transactions of two inputs each.

#include <bench/elliptic_curve.h>
#include <key/key.h>
#include <key/pubkey.h>
#include <node/checkqueue.h>
#include <node/scriptcheck.h>
#include <policy/policy.h>
#include <script/interpreter.h>
#include <script/sigcache.h>
#include <script/standard.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include <boost/thread/thread.hpp>

namespace {

constexpr unsigned int BLOCK_INPUTS = 2000;
constexpr unsigned int INPUTS_PER_TX = 2;
constexpr unsigned int KEYS = 16;

struct BlockFixture {
    std::vector<CScript> scripts; // the spent output's script of each input, in block order
    std::vector<std::unique_ptr<CTransaction>> txs;

    BlockFixture()
    {
        std::vector<CKey> keys(KEYS);
        std::vector<CScript> keyScripts;
        for (CKey& key : keys) {
            key.GenerateNew(true);
            keyScripts.push_back(BuildScriptForDestination(key.DerivePubKey().GetID()));
        }
        for (unsigned int t = 0; t < BLOCK_INPUTS / INPUTS_PER_TX; t++) {
            CMutableTransaction m;
            std::vector<unsigned int> owner;
            for (unsigned int i = 0; i < INPUTS_PER_TX; i++) {
                uint256 prev;
                prev.begin()[0] = static_cast<unsigned char>(t);
                prev.begin()[1] = static_cast<unsigned char>(t >> 8);
                prev.begin()[2] = static_cast<unsigned char>(i + 1);
                m.vin.emplace_back(prev, i);
                owner.push_back((t * INPUTS_PER_TX + i) % KEYS);
            }
            m.vout.emplace_back(100000 + t, keyScripts[t % KEYS]);
            m.vout.emplace_back(5000000, keyScripts[(t + 1) % KEYS], 0);
            const CTransaction unsignedTx(m);
            for (unsigned int i = 0; i < INPUTS_PER_TX; i++) {
                const CKey& key = keys[owner[i]];
                const uint256 hash = ComputeSignatureHash(keyScripts[owner[i]], unsignedTx, i, SIGHASH_ALL);
                std::vector<unsigned char> sig;
                key.SignDer(hash, sig);
                sig.push_back(SIGHASH_ALL);
                const CPubKey pub = key.DerivePubKey();
                m.vin[i].scriptSig = CScript() << sig << std::vector<unsigned char>(pub.begin(), pub.end());
            }
            txs.push_back(std::make_unique<CTransaction>(m));
            for (unsigned int i = 0; i < INPUTS_PER_TX; i++) scripts.push_back(keyScripts[owner[i]]);
        }
    }

    /** What block connection hands to the queue: one job per input, nothing stored in the cache. */
    std::vector<InputScriptCheck> Jobs() const
    {
        std::vector<InputScriptCheck> jobs;
        jobs.reserve(BLOCK_INPUTS);
        for (unsigned int n = 0; n < BLOCK_INPUTS; n++)
            jobs.emplace_back(scripts[n], *txs[n / INPUTS_PER_TX], n % INPUTS_PER_TX, STANDARD_SCRIPT_VERIFY_FLAGS, false);
        return jobs;
    }
};

BlockFixture& Shared()
{
    EnsureEllipticCurve();
    static BlockFixture fixture;
    return fixture;
}

void CheckQueue_BlockOf2000P2PKHInputs(benchmark::State& state)
{
    const BlockFixture& f = Shared();
    GetSignatureCache().Clear();
    const int nThreads = static_cast<int>(state.range(0));
    ScriptCheckQueue<InputScriptCheck> queue(128);
    boost::thread_group workers;
    for (int i = 0; i < nThreads - 1; i++) workers.create_thread([&queue] { queue.ProcessChecks(false); });

    bool fAllOk = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<InputScriptCheck> jobs = f.Jobs();
        state.ResumeTiming();
        ScriptCheckQueueControl<InputScriptCheck> control(&queue);
        control.Add(jobs);
        fAllOk &= control.Wait();
    }
    workers.interrupt_all();
    workers.join_all();
    if (!fAllOk) state.SkipWithError("an input failed");
    state.SetItemsProcessed(state.iterations() * BLOCK_INPUTS);
    state.counters["inputs_per_s"] = benchmark::Counter(double(state.iterations()) * BLOCK_INPUTS, benchmark::Counter::kIsRate);
}
BENCHMARK(CheckQueue_BlockOf2000P2PKHInputs)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

double ProcessCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

/** One block through the queue; adds its wall time and the CPU time of all threads, in seconds. */
void TimeOneBlock(const BlockFixture& f, ScriptCheckQueue<InputScriptCheck>& queue, bool& fAllOk, double& wall, double& cpu)
{
    std::vector<InputScriptCheck> jobs = f.Jobs();
    const double c0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    ScriptCheckQueueControl<InputScriptCheck> control(&queue);
    control.Add(jobs);
    fAllOk &= control.Wait();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += ProcessCpuSeconds() - c0;
}

/**
 * One thread and eight threads in alternating rounds, so that a machine whose load changes
 * slows both alike; reports both rates, their ratio, and the processor time behind them.
 */
void CheckQueue_Scaling8Versus1(benchmark::State& state)
{
    const BlockFixture& f = Shared();
    GetSignatureCache().Clear();
    ScriptCheckQueue<InputScriptCheck> single(128);
    ScriptCheckQueue<InputScriptCheck> eight(128);
    boost::thread_group workers;
    for (int i = 0; i < 7; i++) workers.create_thread([&eight] { eight.ProcessChecks(false); });
    double t1 = 0, t8 = 0, c1 = 0, c8 = 0;
    bool fAllOk = true;
    for (auto _ : state) {
        TimeOneBlock(f, single, fAllOk, t1, c1);
        TimeOneBlock(f, eight, fAllOk, t8, c8);
    }
    workers.interrupt_all();
    workers.join_all();
    if (!fAllOk) state.SkipWithError("an input failed");
    const double n = double(state.iterations()) * BLOCK_INPUTS;
    state.counters["inputs_per_s_1"] = n / t1;
    state.counters["inputs_per_s_8"] = n / t8;
    state.counters["scaling_8_vs_1"] = t1 / t8;
    // Work the queue adds: near 1 when eight threads spend no more processor time than one.
    state.counters["cpu_8_over_cpu_1"] = c8 / c1;
    // Below 8 when the threads did not all have a processor: wall time lost to the machine.
    state.counters["busy_threads_8"] = c8 / t8;
}
BENCHMARK(CheckQueue_Scaling8Versus1)->Unit(benchmark::kMillisecond)->MinTime(5.0);

/**
 * The same inputs split evenly over the threads up front, without a queue: what the machine
 * itself allows at each thread count, so that a shortfall of the queue shows as the gap.
 */
void StaticSplit_BlockOf2000P2PKHInputs(benchmark::State& state)
{
    const BlockFixture& f = Shared();
    GetSignatureCache().Clear();
    const unsigned int nThreads = static_cast<unsigned int>(state.range(0));
    bool fAllOk = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<InputScriptCheck> jobs = f.Jobs();
        std::vector<char> results(nThreads, 1);
        state.ResumeTiming();
        boost::thread_group threads;
        const unsigned int per = (BLOCK_INPUTS + nThreads - 1) / nThreads;
        for (unsigned int t = 0; t < nThreads; t++) {
            threads.create_thread([&jobs, &results, t, per] {
                const unsigned int end = std::min<unsigned int>(BLOCK_INPUTS, (t + 1) * per);
                for (unsigned int n = t * per; n < end; n++) results[t] &= jobs[n]() ? 1 : 0;
            });
        }
        threads.join_all();
        for (char r : results) fAllOk &= r != 0;
    }
    if (!fAllOk) state.SkipWithError("an input failed");
    state.SetItemsProcessed(state.iterations() * BLOCK_INPUTS);
}
BENCHMARK(StaticSplit_BlockOf2000P2PKHInputs)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace
