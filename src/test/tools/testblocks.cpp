// vesk-testblocks: the functional tests' block maker and chain-state reader.
//
//   vesk-testblocks make <file> <blocks> [spends [pad]]
//                                                  regtest blocks 1..<blocks> on the genesis block,
//                                                  framed as the node stores them (a -loadblock
//                                                  or bootstrap file); from the coinbase maturity
//                                                  on, each block also splits a mature coinbase
//                                                  into <spends> outputs and spends each of them;
//                                                  with <pad>, every coinbase also carries an
//                                                  unspendable output of <pad> bytes
//   vesk-testblocks utxohash <chain directory>     the best block and the hash of the unspent
//                                                  outputs of a stopped node's chain state

#include <consensus/chainparams.h>
#include <key/key.h>
#include <node/txverify.h>
#include <primitives/streams.h>
#include <storage/coindb.h>
#include <storage/coins.h>
#include <test/fixtures/chain_builder.h>
#include <util/clientversion.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::cerr << "usage: vesk-testblocks make <file> <blocks> [spends [pad]]\n"
                 "       vesk-testblocks utxohash <chain directory>\n";
    return 2;
}

int MakeBlockFile(const std::string& path, int nBlocks, int nSpends, size_t nPadBytes)
{
    const CChainParams& params = Params();
    TestChainBuilder builder(params);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::cerr << "cannot write " << path << "\n";
        return 1;
    }
    CAutoFile out(file, SER_DISK, NODE_CLIENT_VERSION);
    std::vector<const TestChainBuilder::Entry*> chain{builder.Genesis()};
    for (int h = 1; h <= nBlocks; h++) {
        std::vector<CMutableTransaction> txs;
        if (nSpends > 0 && h > COINBASE_MATURITY + 1) {
            // A coinbase old enough to spend: split it, then spend every piece in the same block.
            const CTransaction& coinbase = chain[static_cast<size_t>(h - COINBASE_MATURITY - 1)]->block.vtx[0];
            txs.push_back(builder.Spend(coinbase, 0, nSpends));
            const CTransaction split(txs.back());
            for (int i = 0; i < nSpends; i++) txs.push_back(builder.Spend(split, static_cast<uint32_t>(i)));
        }
        chain.push_back(builder.Extend(chain.back(), txs, 0, 150, nPadBytes));
        const CBlock& block = chain.back()->block;
        out.write(reinterpret_cast<const char*>(params.MessageStart()), 4);
        const uint32_t nSize = static_cast<uint32_t>(GetSerializeSize(block, SER_NETWORK, NODE_CLIENT_VERSION));
        out << nSize << block;
        // Without spends no later block needs the coinbase: a chain of large blocks stays small in memory.
        if (nSpends == 0) builder.ForgetTransactions(chain.back());
    }
    std::cout << chain.back()->hash.ToString() << "\n";
    return 0;
}

int PrintUtxoHash(const std::string& chainDir)
{
    CCoinsViewDB db(boost::filesystem::path(chainDir) / "chainstate", 1 << 23, false, false, [](const uint256&) { return 0; });
    CCoinsViewStats stats;
    if (!db.GetStats(stats)) {
        std::cerr << "cannot read the chain state\n";
        return 1;
    }
    std::cout << stats.hashBlock.ToString() << " " << stats.hashSerialized.ToString() << " " << stats.nTransactionOutputs
              << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    try {
        SelectChainParams("regtest");
        if (command == "make" && argc >= 4 && argc <= 6) {
            StartEllipticCurve();
            int rc = 0;
            {
                // Signing checks each signature it makes.
                CVerifyContextHandle verify;
                rc = MakeBlockFile(argv[2], std::atoi(argv[3]), argc >= 5 ? std::atoi(argv[4]) : 0,
                                   argc == 6 ? static_cast<size_t>(std::atol(argv[5])) : 0);
            }
            StopEllipticCurve();
            return rc;
        }
        if (command == "utxohash" && argc == 3) return PrintUtxoHash(argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return Usage();
}
