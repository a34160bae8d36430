/*
 * Times hex encoding, hex decoding and a Base64 round trip over fixed sample bytes, with inputs
 * built before the timed loops.
 */
#include <util/strencodings.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> SampleBytes(size_t n)
{
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 7);
    return bytes;
}

// A serialized block of about 1 MB, as RPC and REST write it.
void BenchToHex(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = SampleBytes(1000000);
    for (auto _ : state) benchmark::DoNotOptimize(ToHex(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BenchToHex);

void BenchDecodeHex(benchmark::State& state)
{
    const std::string hex = ToHex(SampleBytes(1000000));
    for (auto _ : state) benchmark::DoNotOptimize(DecodeHexString(hex));
    // The rate counts hex characters, two per decoded byte, so it reads twice as high as a rate in
    // decoded bytes, the unit of the encoding benchmark.
    state.SetBytesProcessed(state.iterations() * hex.size());
}
BENCHMARK(BenchDecodeHex);

void BenchBase64RoundTrip(benchmark::State& state)
{
    // 65,536 is one more than a multiple of three, so the round trip also covers a padded last
    // group.
    const std::vector<unsigned char> bytes = SampleBytes(65536);
    for (auto _ : state) {
        const std::string text = EncodeBase64Bytes(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(DecodeBase64Chars(text.c_str()));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BenchBase64RoundTrip);

} // namespace
