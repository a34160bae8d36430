/*
 * Times a coin cache's lookups, flushes and memory estimate, over an empty base view or over a
 * LevelDB store in a scratch directory. Txids are computed from a counter and a tag, so a
 * benchmark can fill a view and later rebuild the same ids to look them up, while a different tag
 * gives ids for another purpose. Filling stays outside the timed sections. Where there is a
 * database, the scratch directory is declared before it and the caches after it, so destruction
 * runs cache, database, directory.
 */
#include <primitives/transaction.h>
#include <primitives/script.h>
#include <primitives/uint256.h>
#include <storage/coindb.h>
#include <storage/coins.h>
#include <util/logging.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/filesystem/operations.hpp>

namespace {

uint256 BenchTxid(uint64_t n, unsigned char tag)
{
    uint256 h;
    // Spread over all bytes, as real txids are.
    uint64_t x = n * 0x9E3779B97F4A7C15ULL + tag;
    for (int i = 0; i < 32; i++) {
        // The shift folds high bits into low ones, and the multiplication carries low bits
        // upwards, so the top byte taken below depends on the whole state.
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ULL;
        h.begin()[i] = static_cast<unsigned char>(x >> 56);
    }
    return h;
}

/** A pay-to-key-hash output with the default fork fields. */
CTxOut BenchOutput(CAmount value)
{
    std::vector<unsigned char> script{0x76, 0xa9, 0x14};
    // Three opcode bytes and a 20-byte hash make 23; the two closing opcodes bring the script to
    // 25 bytes.
    script.resize(23, 0x42);
    script.push_back(0x88);
    script.push_back(0xac);
    return CTxOut(value, CScript(script));
}

void Fill(CCoinsViewCache& cache, uint64_t count, unsigned char tag)
{
    for (uint64_t i = 0; i < count; i++) {
        // The handle lives for one pass of the loop, so each edit ends before the next entry is
        // opened.
        CCoinsEditHandle h = cache.EditNewCoins(BenchTxid(i, tag));
        h->vout = {BenchOutput(1000 + CAmount(i)), BenchOutput(2000)};
        h->nTxHeight = 100;
        h->nTxVersion = 103;
    }
}

/** Logging off and a scratch directory for the on-disk databases. */
class BenchDir
{
public:
    // Each % becomes a random hex digit, so runs side by side do not share a directory.
    BenchDir() : m_path(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("vesk_bench_%%%%%%%%"))
    {
        g_logToConsole = false;
        g_logToFile = false;
        boost::filesystem::create_directories(m_path);
    }
    ~BenchDir()
    {
        // With an error code the removal reports failure instead of throwing, which a destructor
        // must not do.
        boost::system::error_code ec;
        boost::filesystem::remove_all(m_path, ec);
    }
    const boost::filesystem::path& Path() const { return m_path; }

private:
    boost::filesystem::path m_path;
};

} // namespace

// Lookups of txids the cache holds; the larger cache no longer fits the processor's caches.
static void CoinsCacheHit(benchmark::State& state)
{
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    CCoinsView empty;
    CCoinsViewCache cache(&empty);
    Fill(cache, n, 1);
    std::vector<uint256> ids;
    for (uint64_t i = 0; i < n; i++) ids.push_back(BenchTxid(i, 1));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.PeekCoins(ids[i]));
        // Wraps by comparison, which spares the timed loop a division.
        if (++i == ids.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CoinsCacheHit)->Arg(1000)->Arg(100000);

// Lookups of txids that no view has: the cache asks its base and keeps nothing.
static void CoinsCacheMissAbsent(benchmark::State& state)
{
    BenchDir dir;
    CCoinsViewDB db(dir.Path() / "chainstate", 8 << 20, false, false);
    CCoinsViewCache cache(&db);
    std::vector<uint256> ids;
    for (uint64_t i = 0; i < 100000; i++) ids.push_back(BenchTxid(i, 2));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.PeekCoins(ids[i]));
        if (++i == ids.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CoinsCacheMissAbsent);

// Lookups that miss the cache and fetch the entry from LevelDB.
static void CoinsCacheMissFetched(benchmark::State& state)
{
    BenchDir dir;
    CCoinsViewDB db(dir.Path() / "chainstate", 64 << 20, false, false);
    const uint64_t n = 100000;
    {
        // The writer has its own scope: it is gone before timing starts, and the reads go through
        // a cache that has seen none of these entries.
        CCoinsViewCache writer(&db);
        Fill(writer, n, 3);
        writer.SetBestBlock(BenchTxid(0, 9));
        if (!writer.Flush()) state.SkipWithError("flush failed");
    }
    std::vector<uint256> ids;
    for (uint64_t i = 0; i < n; i++) ids.push_back(BenchTxid(i, 3));
    auto cache = std::make_unique<CCoinsViewCache>(&db);
    size_t i = 0;
    for (auto _ : state) {
        // By now each id has been fetched once, so a second round could be answered from memory. A
        // new cache makes the lookups miss again; building it and destroying the old one happen
        // off the clock.
        if (i == ids.size()) {
            state.PauseTiming();
            cache = std::make_unique<CCoinsViewCache>(&db);
            i = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(cache->PeekCoins(ids[i++]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CoinsCacheMissFetched);

// Writing 100,000 dirty entries down to LevelDB in one batch.
static void CoinsFlush100k(benchmark::State& state)
{
    BenchDir dir;
    CCoinsViewDB db(dir.Path() / "chainstate", 256 << 20, false, false);
    unsigned char tag = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CCoinsViewCache cache(&db);
        // A new tag each round gives new txids, so round two adds entries under tag 1 instead of
        // rewriting those of tag 0.
        Fill(cache, 100000, tag++);
        cache.SetBestBlock(BenchTxid(tag, 9));
        state.ResumeTiming();
        if (!cache.Flush()) state.SkipWithError("flush failed");
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(CoinsFlush100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The flush decision's memory estimate: the same cost whatever the cache holds.
static void CoinsCacheMemoryUsage(benchmark::State& state)
{
    CCoinsView empty;
    CCoinsViewCache cache(&empty);
    Fill(cache, static_cast<uint64_t>(state.range(0)), 4);
    for (auto _ : state) benchmark::DoNotOptimize(cache.GetMemoryUsage());
}
// The sizes span a factor of 1,000, so an estimate that walked the entries would stand out at
// once.
BENCHMARK(CoinsCacheMemoryUsage)->Arg(1000)->Arg(100000)->Arg(1000000);
