// vesk-testblocks: the functional tests' block maker and chain-state reader.
//
//   vesk-testblocks make <file> <blocks> [spends]  regtest blocks 1..<blocks> on the genesis block,
//                                                  framed as the node stores them (a -loadblock
//                                                  or bootstrap file); from the coinbase maturity
//                                                  on, each block also splits a mature coinbase
//                                                  into <spends> outputs and spends each of them
//   vesk-testblocks utxohash <chain directory>     the best block and the hash of the unspent
//                                                  outputs of a stopped node's chain state
//   vesk-testblocks reserve <kind> <asset id> <amount> [<months>]
//                                                  the reserve hex of an asset payload output,
//                                                  made by the node's own codec; kind is add,
//                                                  transfer, change, putcandy (with months) or
//                                                  getcandy
//   vesk-testblocks candyaddress                   the regtest candy address and its script hex

#include <app/appinit.h>
#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <app/records.h>
#include <consensus/chainparams.h>
#include <key/base58.h>
#include <key/key.h>
#include <node/txverify.h>
#include <primitives/streams.h>
#include <storage/coindb.h>
#include <storage/coins.h>
#include <script/standard.h>
#include <test/fixtures/chain_builder.h>
#include <util/clientversion.h>
#include <util/strencodings.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::cerr << "usage: vesk-testblocks make <file> <blocks> [spends]\n"
                 "       vesk-testblocks utxohash <chain directory>\n"
                 "       vesk-testblocks reserve add|transfer|change|getcandy <asset id> <amount>\n"
                 "       vesk-testblocks reserve putcandy <asset id> <amount> <months>\n"
                 "       vesk-testblocks candyaddress\n";
    return 2;
}

int MakeBlockFile(const std::string& path, int nBlocks, int nSpends)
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
        chain.push_back(builder.Extend(chain.back(), txs));
        const CBlock& block = chain.back()->block;
        out.write(reinterpret_cast<const char*>(params.MessageStart()), 4);
        const uint32_t nSize = static_cast<uint32_t>(GetSerializeSize(block, SER_NETWORK, NODE_CLIENT_VERSION));
        out << nSize << block;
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

int PrintAssetReserve(const std::string& kind, const std::string& assetIdHex, int64_t nAmount, int nMonths)
{
    static const std::map<std::string, uint32_t> kCommonCommands = {
        {"add", ADD_ASSET_CMD}, {"transfer", TRANSFER_ASSET_CMD}, {"change", CHANGE_ASSET_CMD}};
    const uint256 assetId = uint256S(assetIdHex);
    std::vector<unsigned char> reserve;
    if (kCommonCommands.count(kind)) {
        CCommonData data;
        data.assetId = assetId;
        data.amount = nAmount;
        reserve = FillCommonData(CAppHeader(g_nAppPayloadVersion, AssetAppId(), kCommonCommands.at(kind)), data);
    } else if (kind == "putcandy") {
        CPutCandyData data;
        data.assetId = assetId;
        data.amount = nAmount;
        data.expired = static_cast<uint16_t>(nMonths);
        reserve = FillPutCandyData(CAppHeader(g_nAppPayloadVersion, AssetAppId(), PUT_CANDY_CMD), data);
    } else if (kind == "getcandy") {
        CGetCandyData data;
        data.assetId = assetId;
        data.amount = nAmount;
        reserve = FillGetCandyData(CAppHeader(g_nAppPayloadVersion, AssetAppId(), GET_CANDY_CMD), data);
    } else {
        return Usage();
    }
    std::cout << ToHex(reserve) << "\n";
    return 0;
}

int PrintCandyAddress()
{
    const CScript script = BuildScriptForDestination(CBase58Address(g_strCandyAddress).GetDestination());
    std::cout << g_strCandyAddress << " " << ToHex(script) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    try {
        SelectChainParams("regtest");
        if (command == "candyaddress" && argc == 2) {
            InitAppLayer(Params());
            return PrintCandyAddress();
        }
        if (command == "reserve" && (argc == 5 || argc == 6)) {
            InitAppLayer(Params());
            return PrintAssetReserve(argv[2], argv[3], std::atoll(argv[4]), argc == 6 ? std::atoi(argv[5]) : 0);
        }
        if (argc < 3) return Usage();
        if (command == "make" && (argc == 4 || argc == 5)) {
            StartEllipticCurve();
            int rc = 0;
            {
                // Signing checks each signature it makes.
                CVerifyContextHandle verify;
                rc = MakeBlockFile(argv[2], std::atoi(argv[3]), argc == 5 ? std::atoi(argv[4]) : 0);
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
