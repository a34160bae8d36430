// The text of a JSON-RPC reply whose result is a block in hex (about 200 kB, as getblock with
// verbose false answers for a 100 kB block): as the server writes it, and beside it the reply
// object's own writer, which the server's text must equal byte for byte.

#include <rpc/protocol.h>
#include <util/strencodings.h>

#include <univalue.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

UniValue HexResult()
{
    std::vector<unsigned char> bytes(100000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 7);
    return UniValue(ToHex(bytes));
}

void BenchReplyTextOfHex(benchmark::State& state)
{
    const UniValue result = HexResult();
    const UniValue id(1);
    for (auto _ : state) benchmark::DoNotOptimize(FormatJSONRPCReply(result, NullUniValue, id));
    state.SetBytesProcessed(state.iterations() * result.get_str().size());
}
BENCHMARK(BenchReplyTextOfHex);

void BenchReplyTextOfHexByWriter(benchmark::State& state)
{
    const UniValue result = HexResult();
    const UniValue id(1);
    for (auto _ : state) benchmark::DoNotOptimize(BuildJSONRPCReply(result, NullUniValue, id).write() + "\n");
    state.SetBytesProcessed(state.iterations() * result.get_str().size());
}
BENCHMARK(BenchReplyTextOfHexByWriter);

} // namespace
