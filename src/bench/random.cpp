#include <util/random.h>

#include <benchmark/benchmark.h>

namespace {

// The peer message handler seeds once per message; between the system-statistics reads a call
// must cost no more than a clock reading mixed into the pool.
void BenchRandAddSeedPerfmon(benchmark::State& state)
{
    RandAddSeedPerfmon(); // the rate-limited read happens here, not in the loop
    for (auto _ : state) RandAddSeedPerfmon();
}
BENCHMARK(BenchRandAddSeedPerfmon);

void BenchRandomBelow(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(RandomBelow(1000003));
}
BENCHMARK(BenchRandomBelow);

void BenchMwcNext32(benchmark::State& state)
{
    MwcRandom rng(false);
    for (auto _ : state) benchmark::DoNotOptimize(rng.Next32());
}
BENCHMARK(BenchMwcNext32);

} // namespace
