/*
 * Times the string formatter on a log line, a mix of types, the space and precision flags, and a
 * reused stream. The C library formats the same log line for comparison.
 */
#include <util/tinyformat.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

// A typical log line: literal text, integers, hexadecimal with zero padding.
static void FormatLogLine(benchmark::State& state)
{
    int peer = 17;
    uint64_t offered = 5, expected = 1;
    for (auto _ : state) {
        std::string s = FormatToString("peer=%d does not offer the expected services (%08x offered, %08x expected); disconnecting\n",
                                       peer, offered, expected);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(FormatLogLine);

// The same line through the C library, for scale.
static void SnprintfLogLine(benchmark::State& state)
{
    int peer = 17;
    // The C library trusts the format string, so the type must be exactly what %llx expects,
    // whereas the C++ formatter sees the argument's own type.
    unsigned long long offered = 5, expected = 1;
    for (auto _ : state) {
        char buf[128];
        int n = std::snprintf(buf, sizeof(buf), "peer=%d does not offer the expected services (%08llx offered, %08llx expected); disconnecting\n",
                              peer, offered, expected);
        // The returned length is the full text's, even if cut, so the text must fit the buffer;
        // here it is 98 characters of 128.
        std::string s(buf, n);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(SnprintfLogLine);

static void FormatMixed(benchmark::State& state)
{
    const std::string name = "getblockchaininfo";
    for (auto _ : state) {
        // Here %.3f%% turns 12.3456 into 12.346%.
        std::string s = FormatToString("%s: %s - %d ms, %.3f%% of %s (%5.1f)\n", "ThreadRPCServer", name, 1234, 12.3456, "work", 99.95);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(FormatMixed);

// The scratch path: space flag and precision cut.
static void FormatScratchPath(benchmark::State& state)
{
    const std::string hash = "000000000019d6689c085ae165831e934ff763ae46a2a6c172b3f1b60a8ce26f";
    for (auto _ : state) {
        // The result is " 42 000000000019d668": a space in place of the sign, then the first 16
        // characters.
        std::string s = FormatToString("% d %.16s", 42, hash);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(FormatScratchPath);

static void FormatToReusedStream(benchmark::State& state)
{
    std::ostringstream os;
    for (auto _ : state) {
        // Emptying the stream keeps text from piling up across iterations.
        os.str(std::string());
        FormatToStream(os, "height=%d hash=%s tx=%u\n", 1092826, "0000abcd", 3u);
        benchmark::DoNotOptimize(os);
    }
}
BENCHMARK(FormatToReusedStream);
