// The JSON writers of blocks, headers, outputs and transactions, the difficulty, the partial
// merkle tree, the REST interface's parsers, and getblock on a stored block.

#include <consensus/chainparams.h>
#include <consensus/merkle.h>
#include <http/rest.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <node/txverify.h>
#include <primitives/block.h>
#include <primitives/merkleproof.h>
#include <primitives/script.h>
#include <primitives/streams.h>
#include <rpc/blockchain.h>
#include <rpc/commands.h>
#include <rpc/protocol.h>
#include <rpc/rawtransaction.h>
#include <script/core_io.h>
#include <storage/coinentry.h>
#include <test/fixtures/chainstate_fixture.h>
#include <test/fixtures/rpc_outcome.h>
#include <util/strencodings.h>

#include <univalue.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(ChainCommandsTest, DifficultyFromBits)
{
    struct Case {
        uint32_t bits;
        double difficulty;
    };
    // Difficulty is the target of 0x1d00ffff divided by the target of the given bits. The top byte
    // is an exponent in bytes: 0x1c makes the target 256 times smaller, hence 256. For 0x1e0ffff0
    // the exponent makes it 256 times larger and the mantissa 16 times, hence 1/4096 =
    // 0.000244140625.
    const Case cases[] = {
        {0x1d00ffff, 1.0},
        {0x1e0ffff0, 0.000244140625},
        {0x1c00ffff, 256.0},
        {0x1d007fff, 65535.0 / 32767.0},
        {0, 0.0},
        // A zero mantissa under any exponent is a zero target: finite, and 0.
        {0x1d000000, 0.0},
        {0xff000000, 0.0},
    };
    for (const Case& c : cases) {
        const double d = DifficultyFromBits(c.bits);
        // Dividing by a zero mantissa in floating point would give infinity, which JSON cannot
        // express, so finiteness is checked apart from the value.
        EXPECT_TRUE(std::isfinite(d)) << std::hex << c.bits;
        EXPECT_DOUBLE_EQ(d, c.difficulty) << std::hex << c.bits;
    }
    // The JSON form of a zero mantissa is a plain number.
    UniValue v(UniValue::VOBJ);
    v.pushKV("difficulty", DifficultyFromBits(0x05000000));
    EXPECT_EQ(v.write(), "{\"difficulty\":0}");
}

class BlockJsonTest : public ::testing::Test
{
protected:
    // The block index is global. It is cleared before and after each test, so entries neither come
    // in from an earlier test nor leak into a later one.
    void SetUp() override
    {
        SelectChainParams("regtest");
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
    }
    void TearDown() override
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
    }
};

TEST_F(BlockJsonTest, GenesisBlockAndHeader)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CBlock& genesis = Params().GenesisBlock();
    // The new entry does not get the header fields from the block. They are copied by hand because
    // the header hex checked below is rebuilt from the entry alone.
    CBlockIndex* pindex = FindOrAddBlockIndex(genesis.GetHash());
    pindex->nVersion = genesis.nVersion;
    pindex->hashMerkleRoot = genesis.hashMerkleRoot;
    pindex->nTime = genesis.nTime;
    pindex->nBits = genesis.nBits;
    pindex->nNonce = genesis.nNonce;
    chainActive.SetTipIndex(pindex);

    const UniValue block = BlockToJSON(genesis, BlockChainPlaceOf(pindex), false);
    CDataStream ss(SER_NETWORK, TX_PROTOCOL_VERSION);
    ss << genesis;
    // The reported size is that of the block's network serialization, in bytes and not hex digits.
    EXPECT_EQ(static_cast<size_t>(block["size"].get_int64()), ss.size());
    EXPECT_EQ(ToHex(ss.begin(), ss.end()).size(), 2 * ss.size());
    EXPECT_TRUE(find_value(block, "previousblockhash").isNull());
    EXPECT_TRUE(find_value(block, "nextblockhash").isNull());
    EXPECT_EQ(block["hash"].get_str(), genesis.GetHash().ToHex());
    // Confirmations count the block itself: tip height 0 minus height 0 plus 1.
    EXPECT_EQ(block["confirmations"].get_int(), 1);
    EXPECT_EQ(block["tx"][0].get_str(), genesis.vtx[0].GetHash().ToHex());
    EXPECT_EQ(block["bits"].get_str().size(), 8u);
    // Keys come back in the order they were written, so this pins the layout as well as the set.
    // The two link keys are absent, not null, for a lone genesis block.
    EXPECT_EQ(block.getKeys(), (std::vector<std::string>{"hash", "confirmations", "size", "height", "version", "merkleroot",
                                                         "tx", "time", "mediantime", "nonce", "bits", "difficulty",
                                                         "chainwork"}));

    // With details each transaction is an object without block keys.
    const UniValue detailed = BlockToJSON(genesis, BlockChainPlaceOf(pindex), true);
    EXPECT_EQ(detailed["tx"][0]["txid"].get_str(), genesis.vtx[0].GetHash().ToHex());
    EXPECT_TRUE(find_value(detailed["tx"][0], "blockhash").isNull());

    // The header rebuilt from the entry is the genesis header, previous hash all zero.
    CDataStream hs(SER_NETWORK, TX_PROTOCOL_VERSION);
    hs << genesis.GetBlockHeader();
    EXPECT_EQ(BlockHeaderHexFromIndex(pindex), ToHex(hs.begin(), hs.end()));
    // The version takes the first 4 bytes, 8 hex digits; the previous hash is the 32 bytes after
    // it, 64 digits.
    EXPECT_EQ(BlockHeaderHexFromIndex(pindex).substr(8, 64), std::string(64, '0'));

    // A child adds the links both ways; a side branch has -1 confirmations and no successor.
    CBlockIndex* child = FindOrAddBlockIndex(uint256S("01"));
    child->pprev = pindex;
    child->nHeight = 1;
    chainActive.SetTipIndex(child);
    const UniValue header = BlockHeaderToJSON(pindex);
    EXPECT_EQ(header["nextblockhash"].get_str(), child->GetBlockHash().ToHex());
    // The tip is now at height 1, so genesis has 1 - 0 + 1 = 2 confirmations.
    EXPECT_EQ(header["confirmations"].get_int(), 2);
    EXPECT_EQ(BlockHeaderToJSON(child)["previousblockhash"].get_str(), genesis.GetHash().ToHex());
    // It has the same height and parent as child but is not on the active chain, so the height
    // alone cannot decide the confirmations.
    CBlockIndex* side = FindOrAddBlockIndex(uint256S("02"));
    side->pprev = pindex;
    side->nHeight = 1;
    EXPECT_EQ(BlockHeaderToJSON(side)["confirmations"].get_int(), -1);
    EXPECT_TRUE(find_value(BlockHeaderToJSON(side), "nextblockhash").isNull());

    // The chain's part of a block's text, taken before the block is read, says what the header
    // text says of the same entry: on the chain with a successor, and at its tip.
    for (CBlockIndex* entry : {pindex, child}) {
        // The genesis block serves as the body for both entries, since the keys compared here come
        // from the entry's place in the chain and not from the block.
        const UniValue fromBlock = BlockToJSON(genesis, BlockChainPlaceOf(entry), false);
        const UniValue fromHeader = BlockHeaderToJSON(entry);
        for (const char* key : {"confirmations", "height", "mediantime", "difficulty", "chainwork", "previousblockhash",
                                "nextblockhash"}) {
            // A key missing from both texts reads as null on both sides and compares equal, which
            // covers the missing previous hash of genesis and the missing next hash of the tip.
            EXPECT_EQ(find_value(fromBlock, key).write(), find_value(fromHeader, key).write()) << key << " of " << entry->nHeight;
        }
    }
}

TEST_F(BlockJsonTest, CoinsOutputForkFieldsByVersion)
{
    CMutableTransaction mtx;
    mtx.vin.resize(1);
    mtx.vout.push_back(CTxOut(150000000, CScript() << OP_TRUE));
    CCoinsEntry coins;
    coins.vout = mtx.vout;
    coins.nTxHeight = 7;

    coins.nTxVersion = 103;
    UniValue fork = CoinsOutputToJSON(coins, 0, nullptr);
    EXPECT_EQ(fork["unlockedHeight"].get_int64(), 0);
    // The hex of the four letters "vesk", which the output carries although the test set no
    // reserve.
    EXPECT_EQ(fork["reserve"].get_str(), "7665736b");
    // The value is a JSON number, so its text is compared to keep the eight decimals: 150000000 /
    // 100000000 gives 1.50000000.
    EXPECT_EQ(fork["value"].getValStr(), "1.50000000");
    EXPECT_EQ(fork["version"].get_int(), 103);
    EXPECT_EQ(fork.getKeys(), (std::vector<std::string>{"bestblock", "confirmations", "value", "unlockedHeight", "reserve",
                                                        "scriptPubKey", "version", "coinbase"}));

    // The same output under version 1: the transaction version alone decides whether the fork
    // fields are written.
    coins.nTxVersion = 1;
    UniValue plain = CoinsOutputToJSON(coins, 0, nullptr);
    EXPECT_TRUE(find_value(plain, "unlockedHeight").isNull());
    EXPECT_TRUE(find_value(plain, "reserve").isNull());

    // This height marks a coin whose transaction is still in the memory pool and so has no block
    // to count from.
    coins.nTxHeight = MEMPOOL_COINS_HEIGHT;
    EXPECT_EQ(CoinsOutputToJSON(coins, 0, nullptr)["confirmations"].get_int(), 0);
}

TEST_F(BlockJsonTest, TransactionOutputKinds)
{
    // Builds a reserve with the tag at the front and the command in bytes 38 to 41, lowest byte
    // first: 300 is 0x012c and becomes 2c 01 00 00. The size must be at least 42, or the loop
    // writes past the end.
    auto reserveWithCommand = [](uint32_t cmd, size_t size) {
        std::vector<unsigned char> r(size, 0);
        std::copy_n("vesk", 4, r.begin());
        for (int i = 0; i < 4; i++) r[38 + i] = static_cast<unsigned char>(cmd >> (8 * i));
        return r;
    };
    // At 31 bytes this reserve ends before byte 38, so it cannot hold a command and stays an
    // ordinary output.
    std::vector<unsigned char> producer(31, 0);
    std::copy_n("vpos", 4, producer.begin() + 4);

    struct Case {
        std::vector<unsigned char> reserve;
        int kind;
        bool hasValue;
    };
    // The rows with 300 and 999 differ in nothing but the command: both are kind 1, but the
    // unlisted 999 is shown without a value. The last row has the shortest reserve that still
    // holds a whole command, 42 bytes.
    const Case cases[] = {
        {{'v', 'e', 's', 'k'}, 1, true},
        {{}, 1, true},
        {producer, 1, true},
        {reserveWithCommand(300, 43), 1, true},
        {reserveWithCommand(999, 43), 1, false},
        // An asset payload whose asset nobody knows: no amount, and a zero id.
        {reserveWithCommand(202, 43), 2, false},
        {reserveWithCommand(103, 42), 3, false},
    };
    LockGuard<RecursiveMutex> lock(g_chainLock);
    for (const Case& c : cases) {
        CMutableTransaction mtx;
        mtx.vout.push_back(CTxOut(0, CScript() << OP_TRUE));
        mtx.vout[0].vReserve = c.reserve;
        UniValue json(UniValue::VOBJ);
        // A null block hash stands for a transaction outside any block.
        TransactionToJSON(CTransaction(mtx), uint256(), json);
        const UniValue& out = json["vout"][0];
        EXPECT_EQ(out["txType"].get_int(), c.kind) << ToHex(c.reserve);
        EXPECT_EQ(!find_value(out, "value").isNull(), c.hasValue) << ToHex(c.reserve);
        EXPECT_EQ(out["reserve"].get_str(), ToHex(c.reserve));
        if (c.kind == 2) {
            EXPECT_EQ(out["assetId"].get_str(), std::string(64, '0'));
        }
        if (c.kind == 3) {
            EXPECT_FALSE(find_value(out, "appId").isNull());
        }
        // Two hex digits make one byte, so half the length of the encoded transaction is its size.
        EXPECT_EQ(static_cast<size_t>(json["size"].get_int64()), EncodeTransactionHex(CTransaction(mtx)).size() / 2);
    }

    // Version 1: no fork fields, and a size without them.
    CMutableTransaction old;
    old.nVersion = 1;
    old.vout.push_back(CTxOut(0, CScript() << OP_TRUE));
    UniValue json(UniValue::VOBJ);
    TransactionToJSON(CTransaction(old), uint256(), json);
    EXPECT_TRUE(find_value(json["vout"][0], "unlockedHeight").isNull());
    EXPECT_TRUE(find_value(json["vout"][0], "reserve").isNull());
    // Version, input count, output count, value, script length, the one-byte script and lock time:
    // 20 bytes. A reserve or an unlock height would add to it.
    EXPECT_EQ(json["size"].get_int(), 4 + 1 + 1 + 8 + 1 + 1 + 4);

    // A block hash unknown to the index gives only "blockhash".
    UniValue withBlock(UniValue::VOBJ);
    TransactionToJSON(CTransaction(old), uint256S("05"), withBlock);
    EXPECT_FALSE(find_value(withBlock, "blockhash").isNull());
    EXPECT_TRUE(find_value(withBlock, "height").isNull());
}

TEST(ChainCommandsTest, PartialMerkleTreeRoundTrip)
{
    // The counts cover a lone leaf, full trees (2, 16) and trees with an odd row (3, 7, 33), where
    // the last hash is paired with itself.
    for (unsigned int n : {1u, 2u, 3u, 7u, 16u, 33u}) {
        CBlock block;
        for (unsigned int i = 0; i < n; i++) {
            CMutableTransaction mtx;
            // The lock time is the sole difference between the transactions; without it all the
            // leaves would share one hash and a match could not be told from its neighbours.
            mtx.nLockTime = i;
            block.vtx.push_back(CTransaction(mtx));
        }
        std::vector<uint256> leaves;
        for (const CTransaction& tx : block.vtx) leaves.push_back(tx.GetHash());
        block.hashMerkleRoot = ComputeBlockMerkleRoot(block);

        // The set merges equal hashes, so with one transaction the first and last leaf are a
        // single request, and a single match is expected below.
        const std::set<uint256> wanted = {leaves[n - 1], leaves[0]};
        CDataStream ss(SER_NETWORK, TX_PROTOCOL_VERSION);
        ss << CTxProofBlock(block, wanted);
        CTxProofBlock back;
        ss >> back;
        std::vector<uint256> matches;
        EXPECT_EQ(back.txn.ExtractMatches(matches), block.hashMerkleRoot) << n;
        // In block order, whatever order they were asked in.
        std::vector<uint256> expected = {leaves[0]};
        if (n > 1) expected.push_back(leaves[n - 1]);
        EXPECT_EQ(matches, expected) << n;

        // A proof of nothing carries the root alone and matches nothing.
        CTxProofBlock none(block, {});
        // The vector still holds the matches of the previous proof, so finding it empty also shows
        // that ExtractMatches clears it.
        EXPECT_EQ(none.txn.ExtractMatches(matches), block.hashMerkleRoot);
        EXPECT_TRUE(matches.empty());
    }

    // A single transaction: one hash and the flag byte 0x01.
    CBlock one;
    one.vtx.push_back(CTransaction(CMutableTransaction()));
    CDataStream ss(SER_NETWORK, TX_PROTOCOL_VERSION);
    ss << CTxProofBlock(one, {one.vtx[0].GetHash()}).txn;
    const std::string hex = ToHex(ss.begin(), ss.end());
    // The layout is the transaction count in four bytes, low byte first, the number of hashes, the
    // hash itself, the number of flag bytes and the flags.
    EXPECT_EQ(hex, "01000000" "01" + ToHex(one.vtx[0].GetHash()) + "01" "01");

    // A flag byte more than the traversal needs, or a flipped hash, breaks the proof.
    std::string extra = hex.substr(0, hex.size() - 4) + "02" "0100";
    CDataStream es(DecodeHexString(extra), SER_NETWORK, TX_PROTOCOL_VERSION);
    CTxProofTree tree;
    es >> tree;
    std::vector<uint256> matches;
    // A null root is how ExtractMatches reports a proof that does not hold, so callers must
    // compare the root and not just read the matches.
    EXPECT_TRUE(tree.ExtractMatches(matches).IsNull());
}

TEST(ChainCommandsTest, RestParsers)
{
    struct FormatCase {
        const char* path;
        RestFormat format;
        const char* param;
    };
    // The split is at the last dot, so "a.b.json" gives "a.b". Suffixes are case-sensitive: an
    // unknown one stays in the parameter, as in "abc.JSON", while a bare trailing dot is dropped.
    const FormatCase formats[] = {
        {"abc.json", RESTFMT_JSON, "abc"}, {"abc.bin", RESTFMT_BINARY, "abc"}, {"abc.hex", RESTFMT_HEX, "abc"},
        {"abc", RESTFMT_UNDEF, "abc"},     {"abc.JSON", RESTFMT_UNDEF, "abc.JSON"}, {"abc.", RESTFMT_UNDEF, "abc"},
        {"a.b.json", RESTFMT_JSON, "a.b"}, {"", RESTFMT_UNDEF, ""},
    };
    for (const FormatCase& c : formats) {
        std::string param;
        EXPECT_EQ(ParseRestFormat(c.path, param), c.format) << c.path;
        EXPECT_EQ(param, c.param) << c.path;
    }
    EXPECT_EQ(ListRestFormats(), ".bin, .hex, .json");

    uint256 hash;
    EXPECT_TRUE(ParseRestHash(std::string(64, 'a'), hash));
    EXPECT_FALSE(ParseRestHash(std::string(63, 'a'), hash));
    EXPECT_FALSE(ParseRestHash(std::string(63, 'a') + "g", hash));

    struct CountCase {
        const char* text;
        bool ok;
        int count;
    };
    // The accepted range is 1 to 2000, digits alone. The last row does not fit a 32-bit int and
    // must be refused, not wrapped into some other count.
    const CountCase counts[] = {{"1", true, 1},    {"2000", true, 2000}, {"0", false, 0},   {"2001", false, 0},
                                {"3x", false, 0},  {" 3", false, 0},    {"-1", false, 0},  {"", false, 0},
                                {"99999999999", false, 0}};
    for (const CountCase& c : counts) {
        int count = 0;
        EXPECT_EQ(ParseRestHeaderCount(c.text, count), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(count, c.count);
        }
    }

    const std::string txid(64, 'b');
    struct OutpointCase {
        std::string piece;
        bool ok;
        uint32_t n;
    };
    // The first dash ends the hash, so "--1" leaves "-1" as the index and is refused. The limit is
    // 2147483647, the largest signed 32-bit value, although the field itself is unsigned and could
    // hold more.
    const OutpointCase outpoints[] = {
        {txid + "-0", true, 0},         {txid + "-2147483647", true, 2147483647u}, {txid + "--1", false, 0},
        {txid + "-+1", false, 0},       {txid + "-2147483648", false, 0},          {txid + "-1x", false, 0},
        {txid, false, 0},               {"zz-1", false, 0},                        {txid + "-", false, 0},
    };
    for (const OutpointCase& c : outpoints) {
        COutPoint out;
        EXPECT_EQ(ParseRestOutpoint(c.piece, out), c.ok) << c.piece;
        if (c.ok) {
            EXPECT_EQ(out.n, c.n);
        }
    }
}

namespace {
// Adds nothing to its base; TEST_F uses the class name as the name of the suite.
class GetBlockTest : public ChainStateFixture
{
};
} // namespace

// The hex answer of a stored block is its serialization, and the reply framed around it the
// writer's own text; a record broken on disk answers the same error in either form.
TEST_F(GetBlockTest, HexIsTheSerializationAndABrokenRecordIsAReadError)
{
    const CBlock& genesis = Params().GenesisBlock();
    UniValue params(UniValue::VARR);
    params.push_back(genesis.GetHash().ToHex());
    params.push_back(false);
    const UniValue hex = getblock(params, false);
    CDataStream ss(SER_NETWORK, TX_PROTOCOL_VERSION);
    ss << genesis;
    const std::vector<unsigned char> serialized(ss.begin(), ss.end());
    EXPECT_EQ(hex.get_str(), ToHex(serialized));
    std::string head, tail;
    ASSERT_TRUE(FrameJSONRPCTextReply(hex, UniValue(1), head, tail));
    // The frame has to match the full writer byte for byte, including the newline that ends a
    // reply.
    EXPECT_EQ(head + hex.get_str() + tail, BuildJSONRPCReply(hex, NullUniValue, UniValue(1)).write() + "\n");

    CBlockDiskPosition pos;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The position is copied out under the lock, so the file can be edited after the lock is
        // released.
        pos = GetBlockDataPosition(*mapBlockIndex.at(genesis.GetHash()));
    }
    // The coinbase's input count, after the header, the transaction count and its version.
    FILE* file = fopen(GetBlockStorePath(pos, "blk").string().c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fseek(file, static_cast<long>(pos.nPos + 80 + 1 + 4), SEEK_SET), 0);
    // 0xfc is 252, the largest count that fits in one byte of this encoding. The reader then
    // expects 252 inputs where one is stored and runs into bytes that do not parse.
    ASSERT_EQ(fputc(0xfc, file), 0xfc);
    // Closing flushes the changed byte to the file before getblock reads it.
    fclose(file);
    for (bool verbose : {false, true}) {
        // Empties the array for reuse, so each round passes exactly two parameters.
        params.setArray();
        params.push_back(genesis.GetHash().ToHex());
        params.push_back(verbose);
        EXPECT_EQ(CallOutcome([&] { getblock(params, false); }),
                  std::make_pair(static_cast<int>(RPCERR_INTERNAL_ERROR), std::string("Can't read block from disk")))
            << verbose;
    }
}
