/*
 * Times three hashing jobs: the merkle root over a given number of leaves, the reading and hashing
 * of one serialized transaction, and the hash of a block header. Each benchmark builds its input
 * before the timed loop, so the set-up stays out of the figures.
 */
#include <consensus/merkle.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Block check and assembly compute the root of every block: one pass, one node hash per node.
void BenchMerkleRoot(benchmark::State& state)
{
    std::vector<uint256> leaves(static_cast<size_t>(state.range(0)));
    // The index goes into the first two bytes, low byte first, so that no two leaves are equal:
    // leaf 1000 starts E8 03. Two bytes tell 65,536 leaves apart, more than the 4,000 used here.
    for (size_t i = 0; i < leaves.size(); i++) {
        leaves[i].begin()[0] = uint8_t(i);
        leaves[i].begin()[1] = uint8_t(i >> 8);
    }
    for (auto _ : state) {
        bool mutated;
        benchmark::DoNotOptimize(MerkleRootOfLeaves(leaves, &mutated));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BenchMerkleRoot)->Arg(1000)->Arg(4000);

CMutableTransaction TwoInTwoOut()
{
    CMutableTransaction mtx;
    for (uint32_t i = 0; i < 2; i++) {
        mtx.vin.emplace_back(uint256(), i, CScript(std::vector<unsigned char>(107, 0x30)));
        mtx.vout.emplace_back(100000 + i, CScript(std::vector<unsigned char>(25, 0x76)), 1000);
    }
    return mtx;
}

// Every transaction from a peer or a block file is read and hashed once.
void BenchTransactionReadAndHash(benchmark::State& state)
{
    CDataStream ss(SER_NETWORK, TX_PROTOCOL_VERSION);
    ss << TwoInTwoOut();
    const std::vector<unsigned char> bytes = ss.GetBytes();
    for (auto _ : state) {
        // Reading consumes the stream, so each round needs a new one over the same bytes.
        CDataStream in(bytes, SER_NETWORK, TX_PROTOCOL_VERSION);
        CTransaction tx;
        in >> tx;
        benchmark::DoNotOptimize(tx.GetHash());
    }
}
BENCHMARK(BenchTransactionReadAndHash);

void BenchBlockHeaderHash(benchmark::State& state)
{
    CBlockHead header;
    for (auto _ : state) {
        // The nonce changes each round, so no two successive rounds hash the same header.
        header.nNonce++;
        benchmark::DoNotOptimize(header.GetHash());
    }
}
BENCHMARK(BenchBlockHeaderHash);

} // namespace
