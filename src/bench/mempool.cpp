#include <consensus/chainparams.h>
#include <mempool/txmempool.h>
#include <primitives/script.h>
#include <primitives/transaction.h>
#include <storage/coins.h>

#include <benchmark/benchmark.h>

#include <list>
#include <vector>

namespace {

constexpr int POOL_BENCH_TXS = 10000;
/** Chains as long as acceptance lets them grow (the default ancestor count limit): the package
 *  totals are kept per ancestor, so one chain of 10,000 would cost their square. */
constexpr int POOL_BENCH_CHAIN = 25;

CScript BenchScript()
{
    std::vector<unsigned char> script{0x76, 0xa9, 0x14};
    script.resize(23, 0x42);
    script.push_back(0x88);
    script.push_back(0xac);
    return CScript(script);
}

/** chained: each spends the one before it within its chain; otherwise each spends its own confirmed output. */
std::vector<CTransaction> BenchTransactions(bool chained)
{
    std::vector<CTransaction> txs;
    txs.reserve(POOL_BENCH_TXS);
    CAmount value = 10000000000;
    for (int i = 0; i < POOL_BENCH_TXS; i++) {
        CMutableTransaction m;
        if (chained && i % POOL_BENCH_CHAIN != 0) {
            m.vin.emplace_back(COutPoint(txs.back().GetHash(), 0));
        } else {
            uint256 prev;
            for (int b = 0; b < 4; b++) prev.begin()[b] = static_cast<unsigned char>(i >> (8 * b));
            prev.begin()[31] = 1;
            m.vin.emplace_back(COutPoint(prev, 0));
        }
        value -= 1000;
        m.vout.emplace_back(value, BenchScript());
        txs.emplace_back(m);
    }
    return txs;
}

CTxPoolEntry BenchEntry(const CTransaction& tx, int64_t time)
{
    return CTxPoolEntry(tx, 1000 + (time % 97), time, 0.0, 1, true, 0, false, 1, CRelativeLockCache());
}

void AcceptAndRemove(benchmark::State& state, bool chained)
{
    SelectChainParams("main");
    const std::vector<CTransaction> txs = BenchTransactions(chained);
    CCoinsView empty;
    for (auto _ : state) {
        CTxMemPool pool(CFeePerKb(10000));
        for (size_t i = 0; i < txs.size(); i++) pool.AddEntryUnchecked(txs[i].GetHash(), BenchEntry(txs[i], int64_t(i)), empty);
        std::list<CTransaction> removed;
        // A connected block confirming them all, in order: the chain's descendants stay until their turn.
        pool.RemoveForConnectedBlock(txs, 2, removed, true);
        if (pool.Size() != 0) state.SkipWithError("pool not empty");
    }
    state.SetItemsProcessed(state.iterations() * POOL_BENCH_TXS);
}

void BM_PoolAcceptRemoveUnchained(benchmark::State& state) { AcceptAndRemove(state, false); }
void BM_PoolAcceptRemoveChained(benchmark::State& state) { AcceptAndRemove(state, true); }

/** Trimming a pool of unrelated transactions to a tenth of its memory, as -maxmempool would. */
void BM_PoolTrimToLimit(benchmark::State& state)
{
    SelectChainParams("main");
    const std::vector<CTransaction> txs = BenchTransactions(false);
    CCoinsView empty;
    for (auto _ : state) {
        state.PauseTiming();
        CTxMemPool pool(CFeePerKb(10000));
        for (size_t i = 0; i < txs.size(); i++) pool.AddEntryUnchecked(txs[i].GetHash(), BenchEntry(txs[i], int64_t(i)), empty);
        const size_t limit = pool.GetMemoryUsage() / 10;
        state.ResumeTiming();
        std::vector<uint256> noSpends;
        pool.TrimToMemoryLimit(limit, &noSpends);
        if (pool.GetMemoryUsage() > limit) state.SkipWithError("over the limit");
    }
}

} // namespace

BENCHMARK(BM_PoolAcceptRemoveUnchained)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolAcceptRemoveChained)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolTrimToLimit)->Unit(benchmark::kMillisecond);
