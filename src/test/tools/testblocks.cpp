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
//   vesk-testblocks badsig <file> <blocks> <height>  as make without spends, except that the
//                                                  block at <height> spends the first coinbase
//                                                  with a signature that does not verify; prints
//                                                  every block's hash, from height 1 on
//   vesk-testblocks utxohash <chain directory>     the best block and the hash of the unspent
//                                                  outputs of a stopped node's chain state
//   vesk-testblocks vposstate <chain directory>    the stored start height of the node's own
//                                                  payee records ("none" without one) and the
//                                                  number of payee records of a stopped node
//   vesk-testblocks setvposstate <chain directory> <height> <payees> [damaged]
//                                                  stores that start height and <payees> payee
//                                                  records as block connection writes them;
//                                                  "damaged" adds one record that does not decode
//   vesk-testblocks reserve <kind> <asset id> <amount> [<months>]
//                                                  the reserve hex of an asset payload output,
//                                                  made by the node's own codec; kind is add,
//                                                  transfer, change, putcandy (with months) or
//                                                  getcandy
//   vesk-testblocks candyaddress                   the regtest candy address and its script hex
//   vesk-testblocks pad <file> <parent hash> <parent height> <parent time> <blocks> <coin txid>
//                                                  <blocks> large blocks on that parent, 150 s
//                                                  apart at the regtest target: each a zero-value
//                                                  coinbase and a chain of ten transactions of
//                                                  about 97,000 bytes from the bare OP_TRUE output
//                                                  0 of <coin txid> on, each with an unspendable
//                                                  output; prints the last block's hash

#include <app/appinit.h>
#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <app/records.h>
#include <consensus/chainparams.h>
#include <consensus/merkle.h>
#include <consensus/pow.h>
#include <consensus/versionbits.h>
#include <key/base58.h>
#include <key/key.h>
#include <node/txverify.h>
#include <primitives/streams.h>
#include <storage/blocktree.h>
#include <storage/coindb.h>
#include <storage/coins.h>
#include <script/standard.h>
#include <test/fixtures/chain_builder.h>
#include <util/clientversion.h>
#include <util/strencodings.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::cerr << "usage: vesk-testblocks make <file> <blocks> [spends [pad]]\n"
                 "       vesk-testblocks badsig <file> <blocks> <height>\n"
                 "       vesk-testblocks utxohash <chain directory>\n"
                 "       vesk-testblocks vposstate <chain directory>\n"
                 "       vesk-testblocks setvposstate <chain directory> <height> <payees> [damaged]\n"
                 "       vesk-testblocks reserve add|transfer|change|getcandy <asset id> <amount>\n"
                 "       vesk-testblocks reserve putcandy <asset id> <amount> <months>\n"
                 "       vesk-testblocks candyaddress\n"
                 "       vesk-testblocks pad <file> <parent hash> <parent height> <parent time> <blocks> <coin txid>\n";
    return 2;
}

FILE* OpenForWriting(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::cerr << "cannot write " << path << "\n";
    return file;
}

void WriteBlockRecord(CAutoFile& out, const CChainParams& params, const CBlock& block)
{
    out.write(reinterpret_cast<const char*>(params.MessageStart()), 4);
    const uint32_t nSize = static_cast<uint32_t>(GetSerializeSize(block, SER_NETWORK, NODE_CLIENT_VERSION));
    out << nSize << block;
}

int MakeBlockFile(const std::string& path, int nBlocks, int nSpends, size_t nPadBytes)
{
    const CChainParams& params = Params();
    TestChainBuilder builder(params);
    FILE* file = OpenForWriting(path);
    if (!file) return 1;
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
        WriteBlockRecord(out, params, chain.back()->block);
        // Without spends no later block needs the coinbase: a chain of large blocks stays small in memory.
        if (nSpends == 0) builder.ForgetTransactions(chain.back());
    }
    std::cout << chain.back()->hash.ToString() << "\n";
    return 0;
}

int MakeBadSignatureFile(const std::string& path, int nBlocks, int nBadHeight)
{
    if (nBadHeight <= COINBASE_MATURITY + 1 || nBadHeight > nBlocks) {
        std::cerr << "the height must lie above the coinbase maturity and within the blocks\n";
        return 2;
    }
    const CChainParams& params = Params();
    TestChainBuilder builder(params);
    FILE* file = OpenForWriting(path);
    if (!file) return 1;
    CAutoFile out(file, SER_DISK, NODE_CLIENT_VERSION);
    const TestChainBuilder::Entry* first = nullptr;
    const TestChainBuilder::Entry* tip = builder.Genesis();
    for (int h = 1; h <= nBlocks; h++) {
        std::vector<CMutableTransaction> txs;
        if (h == nBadHeight) {
            CMutableTransaction spend = builder.Spend(first->block.vtx[0], 0);
            // The signature's last byte before the hash type: still a well-formed encoding, so
            // only the signature check itself can refuse it.
            std::vector<unsigned char> script(spend.vin[0].scriptSig.begin(), spend.vin[0].scriptSig.end());
            const size_t nSigSize = script[0];
            script[nSigSize - 1] ^= 0x01;
            spend.vin[0].scriptSig = CScript(script.begin(), script.end());
            txs.push_back(spend);
        }
        tip = builder.Extend(tip, txs);
        if (h == 1) first = tip;
        WriteBlockRecord(out, params, tip->block);
        std::cout << tip->hash.ToString() << "\n";
        if (h > 1) builder.ForgetTransactions(tip);
    }
    return 0;
}

int MakePaddedBlockFile(const std::string& path, const uint256& parent, int nParentHeight, uint32_t nParentTime, int nBlocks,
                        const uint256& coinTxid)
{
    // Ten spends of under 100,000 bytes each keep every transaction within the size that large
    // blocks allow, and the block within the smaller block size.
    constexpr int TXS_PER_BLOCK = 10;
    constexpr size_t PAD_BYTES = 97000;
    const CChainParams& params = Params();
    FILE* file = OpenForWriting(path);
    if (!file) return 1;
    CAutoFile out(file, SER_DISK, NODE_CLIENT_VERSION);
    const CScript anyone = CScript() << OP_TRUE;
    const CScript pad = CScript() << OP_RETURN << std::vector<unsigned char>(PAD_BYTES, 0x5a);
    COutPoint coin(coinTxid, 0);
    uint256 prev = parent;
    for (int i = 1; i <= nBlocks; i++) {
        CBlock block;
        block.nVersion = VERSIONBITS_TOP_BITS;
        block.hashPrevBlock = prev;
        block.nTime = nParentTime + 150 * static_cast<uint32_t>(i);
        block.nBits = 0x207fffff;
        CMutableTransaction coinbase;
        coinbase.vin.resize(1);
        coinbase.vin[0].scriptSig = CScript().PushInt64(nParentHeight + i) << OP_0;
        coinbase.vout.emplace_back(0, anyone);
        block.vtx.emplace_back(coinbase);
        for (int t = 0; t < TXS_PER_BLOCK; t++) {
            CMutableTransaction spend;
            spend.nVersion = 102;
            spend.vin.emplace_back(coin);
            // Values of zero: a block takes transactions without a fee.
            spend.vout.emplace_back(0, anyone);
            spend.vout.emplace_back(0, pad);
            block.vtx.emplace_back(spend);
            coin = COutPoint(block.vtx.back().GetHash(), 0);
        }
        block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
        while (!CheckProofOfWork(block.GetHash(), block.nBits, params.GetConsensus())) ++block.nNonce;
        WriteBlockRecord(out, params, block);
        prev = block.GetHash();
    }
    std::cout << prev.ToString() << "\n";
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

boost::filesystem::path BlockIndexPath(const std::string& chainDir) { return boost::filesystem::path(chainDir) / "blocks" / "index"; }

int PrintVposState(const std::string& chainDir)
{
    const CBlockIndexDB db(BlockIndexPath(chainDir), 1 << 20, false, false);
    int nHeight = 0;
    const bool fHeight = db.ReadLocalStartSavePayeeHeight(nHeight);
    std::map<std::string, CMasternodePayee_IndexValue> payees;
    (void)db.ReadAllMasternodePayeeIndex(payees);
    std::cout << (fHeight ? std::to_string(nHeight) : std::string("none")) << " " << payees.size() << "\n";
    return 0;
}

int WriteVposState(const std::string& chainDir, int nHeight, int nPayees, bool fDamaged)
{
    CBlockIndexDB db(BlockIndexPath(chainDir), 1 << 20, false, false);
    bool ok = db.WriteLocalStartSavePayeeHeight(nHeight);
    for (int i = 0; i < nPayees; i++) {
        // A payee key is 40 hex digits; these are numbered so each is its own.
        std::ostringstream key;
        key << std::hex << std::setw(40) << std::setfill('0') << (i + 1);
        ok &= db.WriteMasternodePayeeIndex(key.str(), CMasternodePayee_IndexValue(nHeight + i, 1500000000 + i, 1));
    }
    if (fDamaged) ok &= db.Write(std::make_pair(DB_MASTERNODE_PAYEE_INDEX, std::string(40, 'f')), uint8_t{1});
    if (!ok) {
        std::cerr << "cannot write the block index\n";
        return 1;
    }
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
        if (command == "badsig" && argc == 5) {
            StartEllipticCurve();
            int rc = 0;
            {
                CVerifyContextHandle verify;
                rc = MakeBadSignatureFile(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
            }
            StopEllipticCurve();
            return rc;
        }
        if (command == "utxohash" && argc == 3) return PrintUtxoHash(argv[2]);
        if (command == "pad" && argc == 8) {
            return MakePaddedBlockFile(argv[2], uint256S(argv[3]), std::atoi(argv[4]), static_cast<uint32_t>(std::atoll(argv[5])),
                                       std::atoi(argv[6]), uint256S(argv[7]));
        }
        if (command == "vposstate" && argc == 3) return PrintVposState(argv[2]);
        if (command == "setvposstate" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "damaged"))) {
            return WriteVposState(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argc == 6);
        }
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return Usage();
}
