/*
 * Pins the constants of the main, test and regtest networks and the two ways to reach them.
 * Params(name) looks a network up without side effects on the selection, while
 * SelectChainParams(name) changes a process-wide choice that Params() and CurrentBaseParams() then
 * read. Tests that select a network therefore finish on main, so that later tests in the same
 * process start from a known state. The tables repeat the expected values as literals, so an edit
 * to a network's constants has to be made here as well.
 */
#include <consensus/chainparams.h>

#include <consensus/chain.h>
#include <consensus/merkle.h>
#include <consensus/pow.h>
#include <primitives/arith_uint256.h>
#include <primitives/streams.h>
#include <util/chainparamsbase.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

const char* const NETWORKS[] = {"main", "test", "regtest"};

// Hands back the text of the exception so that callers can compare the whole message. If the
// lookup succeeds, the marker text makes the comparison fail and shows up in the report.
std::string ExpectThrowText(const std::string& name)
{
    try {
        Params(name);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

TEST(ChainParams, LookupByName)
{
    // The addresses are compared, not the contents: repeated lookups must yield the same object,
    // which the pointer comparisons with Params() below also rely on.
    EXPECT_EQ(&Params("main"), &Params("main"));
    EXPECT_NE(&Params("main"), &Params("test"));
    EXPECT_NE(&Params("test"), &Params("regtest"));
    for (const char* n : NETWORKS) EXPECT_EQ(Params(n).NetworkName(), n);
    // Names match exactly, including case, and the message repeats the rejected name. "testnet" is
    // refused because the network is called "test".
    EXPECT_EQ(ExpectThrowText("Main"), "Params: Unknown chain Main.");
    EXPECT_EQ(ExpectThrowText("testnet"), "Params: Unknown chain testnet.");
    EXPECT_EQ(ExpectThrowText(""), "Params: Unknown chain .");
}

TEST(ChainParams, SelectionAndUnknownName)
{
    SelectChainParams("regtest");
    EXPECT_EQ(&Params(), &Params("regtest"));
    // One selection call switches the base parameters too. The RPC port 25554 is distinct from the
    // regtest peer port 25555.
    EXPECT_EQ(CurrentBaseParams().nRpcPort, 25554);
    // A failed selection must leave the previous one in place, so Params() still yields regtest on
    // the next line.
    EXPECT_THROW(SelectChainParams("Main"), std::runtime_error);
    EXPECT_EQ(&Params(), &Params("regtest"));
    SelectChainParams("test");
    EXPECT_EQ(&Params(), &Params("test"));
    EXPECT_EQ(CurrentBaseParams().strDataSubdir, "testnet3");
    SelectChainParams("main");
    EXPECT_EQ(Params().NetworkName(), "main");
}

TEST(ChainParamsDeathTest, ParamsBeforeSelectionStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, where nothing is selected
    // The pattern is searched in what the dying process writes to stderr, so a death with some
    // other message does not pass.
    EXPECT_DEATH(Params(), "pCurrentParams");
}

TEST(ChainParams, GenesisBlocks)
{
    // The three networks share one genesis coinbase, so main's root serves as the reference for
    // all. Their genesis headers differ through time, nonce and target alone.
    const uint256 merkle = Params("main").GenesisBlock().hashMerkleRoot;
    for (const char* n : NETWORKS) {
        SCOPED_TRACE(n);
        const CChainParams& p = Params(n);
        const CBlock& g = p.GenesisBlock();
        // Compares the hash computed from the header with the constant stored in the consensus
        // parameters, so neither can change without the other.
        EXPECT_EQ(g.GetHash(), p.GetConsensus().hashGenesisBlock);
        EXPECT_TRUE(CheckProofOfWork(g.GetHash(), g.nBits, p.GetConsensus()));
        EXPECT_EQ(g.hashMerkleRoot, merkle);
        // Recomputes the root from the transactions. The line above reads just the header field,
        // which would stay the same if the coinbase changed under it.
        EXPECT_EQ(ComputeBlockMerkleRoot(g), merkle);
        EXPECT_TRUE(g.hashPrevBlock.IsNull());
        EXPECT_EQ(g.nVersion, 1);
        // Fatal on purpose: the next line indexes vtx[0], which must not happen on an empty
        // vector.
        ASSERT_EQ(g.vtx.size(), 1u);
        // With a single transaction there is nothing to pair, so the merkle root is that
        // transaction's hash.
        EXPECT_EQ(g.vtx[0].GetHash(), merkle);
        // Rebuilding from the network's own time, nonce and target gives the same header.
        EXPECT_EQ(BuildGenesisBlock(g.nTime, g.nNonce, g.nBits, 50 * ZELLS_PER_COIN).GetHash(), g.GetHash());
        // Any other nonce gives another block.
        EXPECT_NE(BuildGenesisBlock(g.nTime, g.nNonce + 1, g.nBits, 50 * ZELLS_PER_COIN).GetHash(), g.GetHash());
    }
    EXPECT_NE(Params("main").GenesisBlock().GetHash(), Params("test").GenesisBlock().GetHash());
    // The compact target 0x1e0ffff0 means 0x0ffff0 followed by 27 zero bytes, that is
    // 00000ffff0..., just under the main and test limit 00000fffff.... In the same way 0x207fffff
    // gives 7fffff00..., just under regtest's limit.
    struct Case {
        const char* network;
        uint32_t time;
        uint32_t bits;
    } cases[] = {{"main", 1390095618, 0x1e0ffff0}, {"test", 1390666206, 0x1e0ffff0}, {"regtest", 1417713337, 0x207fffff}};
    for (const Case& c : cases) {
        EXPECT_EQ(Params(c.network).GenesisBlock().nTime, c.time);
        EXPECT_EQ(Params(c.network).GenesisBlock().nBits, c.bits);
    }
}

TEST(ChainParams, GenesisCoinbaseLayout)
{
    // The length matters for the script below: 89 is 0x59, and a push of more than 75 bytes needs
    // the opcode 0x4c followed by a length byte.
    ASSERT_EQ(std::strlen(GENESIS_TIMESTAMP_TEXT), 89u);
    const std::vector<unsigned char> key = DecodeHexChars(GENESIS_OUTPUT_KEY_HEX);
    // An uncompressed public key is the byte 0x04 followed by two 32-byte coordinates, 65 bytes in
    // all.
    ASSERT_EQ(key.size(), 65u);
    EXPECT_EQ(key[0], 0x04);

    // Regtest can stand for every network here, since GenesisBlocks checks that the coinbase hash
    // is the same on all three.
    const CTransaction& tx = Params("regtest").GenesisBlock().vtx[0];
    EXPECT_EQ(tx.nVersion, 1);
    EXPECT_EQ(tx.nLockTime, 0u);
    ASSERT_EQ(tx.vin.size(), 1u);
    EXPECT_TRUE(tx.IsCoinbaseTx());
    EXPECT_EQ(tx.vin[0].nSequence, 0xFFFFFFFFu);
    const std::string text(GENESIS_TIMESTAMP_TEXT);
    const std::string sig = ToHex(std::vector<unsigned char>(tx.vin[0].scriptSig.begin(), tx.vin[0].scriptSig.end()), false);
    // Three pushes in a row: 04 pushes the four bytes ffff001d, 01 pushes the single byte 04, and
    // 4c59 pushes the 89 bytes of text. The adjacent literals are joined before the + is applied.
    EXPECT_EQ(sig, "04ffff001d" "0104" "4c59" + ToHex(std::vector<unsigned char>(text.begin(), text.end()), false));
    ASSERT_EQ(tx.vout.size(), 1u);
    // The amount is 50 coins at 100000000 zells each, the same reward that GenesisBlocks passes
    // when it rebuilds the block.
    EXPECT_EQ(tx.vout[0].nValue, 5000000000);
    // A pay-to-public-key script: 41 pushes the 65 key bytes (0x41 = 65) and ac is OP_CHECKSIG.
    EXPECT_EQ(ToHex(std::vector<unsigned char>(tx.vout[0].scriptPubKey.begin(), tx.vout[0].scriptPubKey.end()), false),
              std::string("41") + GENESIS_OUTPUT_KEY_HEX + "ac");
    EXPECT_EQ(tx.vout[0].nUnlockedHeight, 0);
}

TEST(ChainParams, NetworkConstants)
{
    // One row per network, filled by position, so a new field must go into all three rows at the
    // same place. Test's tipAge is the largest 32-bit signed int, a limit that no int can exceed.
    struct Case {
        const char* network;
        unsigned char magic[4];
        int port;
        int tipAge;
        int64_t headersDelay;
        uint64_t pruneFloor;
        unsigned char pubkeyPrefix;
        unsigned char scriptPrefix;
        unsigned char secretPrefix;
        int coinType;
        bool miningNeedsPeers, consistency, standardOnly, mineOnDemand, testnetField;
        int poolEntries;
        int requestTtl;
    } cases[] = {
        {"main", {0x62, 0x69, 0x6E, 0xCC}, 5555, 21600, 86400, 100000, 76, 16, 204, 5, true, false, true, false, false, 3, 3600},
        {"test", {0x52, 0x59, 0x5E, 0xBB}, 15555, 2147483647, 86400, 1000, 140, 19, 239, 1, true, false, false, false, true, 3, 300},
        {"regtest", {0x42, 0x49, 0x4E, 0xAA}, 25555, 21600, 0, 1000, 140, 19, 239, 1, false, true, false, true, false, 3, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        const CChainParams& p = Params(c.network);
        // The four bytes are compared in the order in which they are stored, so the result does
        // not depend on the byte order of the machine.
        EXPECT_EQ(std::memcmp(p.MessageStart(), c.magic, 4), 0);
        EXPECT_EQ(p.GetDefaultPort(), c.port);
        EXPECT_EQ(p.TipAgeLimit(), c.tipAge);
        EXPECT_EQ(p.HeadersDelay(), c.headersDelay);
        EXPECT_EQ(p.PruneFloorHeight(), c.pruneFloor);
        // The braces build a vector holding this one value. With parentheses the number would be
        // taken as a length, giving 76 zero bytes for main.
        EXPECT_EQ(p.Base58Prefix(PREFIX_PUBKEY_ADDRESS), std::vector<unsigned char>{c.pubkeyPrefix});
        EXPECT_EQ(p.Base58Prefix(PREFIX_SCRIPT_ADDRESS), std::vector<unsigned char>{c.scriptPrefix});
        EXPECT_EQ(p.Base58Prefix(PREFIX_SECRET_KEY), std::vector<unsigned char>{c.secretPrefix});
        EXPECT_EQ(p.Bip44CoinType(), c.coinType);
        EXPECT_EQ(p.MiningNeedsPeers(), c.miningNeedsPeers);
        EXPECT_EQ(p.ConsistencyChecksDefault(), c.consistency);
        EXPECT_EQ(p.StandardTxOnly(), c.standardOnly);
        EXPECT_EQ(p.MineOnDemand(), c.mineOnDemand);
        EXPECT_EQ(p.ReportTestnetField(), c.testnetField);
        EXPECT_EQ(p.MixingPoolMaxEntries(), c.poolEntries);
        EXPECT_EQ(p.FulfilledRequestTtl(), c.requestTtl);
        // Derived on every network: 576 blocks per retarget, spacing ratio 5.
        EXPECT_EQ(p.GetConsensus().RetargetInterval(), 576);
        // 86400 s of timespan at 150 s a block gives 576, and 150 s against 30 s gives 5.
        // ConsensusTables pins these inputs, so changing one of them there moves the results here.
        EXPECT_EQ(p.GetConsensus().BlockSpacingRatio(), 5);
    }
    EXPECT_EQ(Params("main").Base58Prefix(PREFIX_EXT_PUBLIC_KEY), (std::vector<unsigned char>{0x04, 0x88, 0xB2, 0x1E}));
    // Test and regtest share every prefix, so an encoded address does not tell which of the two it
    // belongs to. The loop runs over the enum's range and picks up a new prefix type by itself.
    for (int t = 0; t < MAX_BASE58_PREFIX_TYPES; t++)
        EXPECT_EQ(Params("test").Base58Prefix(Base58PrefixType(t)), Params("regtest").Base58Prefix(Base58PrefixType(t)));
}

TEST(ChainParams, NetworkKeysAndSeeds)
{
    for (const char* n : {"main", "test"}) {
        SCOPED_TRACE(n);
        const CChainParams& p = Params(n);
        // 33 bytes is the size of a compressed public key, whose first byte is 02 or 03. The size
        // check is fatal because the next line reads that byte.
        ASSERT_EQ(p.AlertPubKey().size(), 33u);
        EXPECT_TRUE(p.AlertPubKey()[0] == 0x02 || p.AlertPubKey()[0] == 0x03);
        // The spork key is kept as hex text, unlike the alert key, which is raw bytes: 66 digits
        // stand for 33 bytes.
        ASSERT_EQ(p.SporkPubKeyHex().size(), 66u);
        EXPECT_TRUE(IsHexString(p.SporkPubKeyHex()));
    }
    // Separate keys per network keep a message signed for one from verifying on another.
    EXPECT_NE(Params("main").AlertPubKey(), Params("test").AlertPubKey());
    // Regtest's alert key is a test key whose private half is public: it must sign nothing elsewhere.
    EXPECT_EQ(Params("regtest").AlertPubKey().size(), 33u);
    EXPECT_NE(Params("regtest").AlertPubKey(), Params("main").AlertPubKey());
    EXPECT_NE(Params("regtest").AlertPubKey(), Params("test").AlertPubKey());
    EXPECT_NE(Params("main").SporkPubKeyHex(), Params("test").SporkPubKeyHex());

    const CChainParams& r = Params("regtest");
    EXPECT_TRUE(r.SeedHosts().empty());
    EXPECT_TRUE(r.FixedSeeds().empty());
    // Regtest's spork key is a test key: its private half sits in the functional tests.
    EXPECT_EQ(r.SporkPubKeyHex(), "03883f33623bcc8d26b3f21482b4dab18c875abc30b27c553872abb23e2312d9d7");
    EXPECT_NE(r.SporkPubKeyHex(), Params("main").SporkPubKeyHex());
    EXPECT_NE(r.SporkPubKeyHex(), Params("test").SporkPubKeyHex());
    EXPECT_TRUE(r.OfficialMasternodes().empty());
}

TEST(ChainParams, ValuesOfAChainNotYetMinedAreAbsent)
{
    for (const char* n : {"main", "test"}) {
        SCOPED_TRACE(n);
        const ConsensusParams& c = Params(n).GetConsensus();
        // The height is set while the block hash at that height stays null, so code that uses the
        // pair has to cope with an unknown hash.
        EXPECT_EQ(c.nBip34Height, 1);
        EXPECT_TRUE(c.hashBip34Block.IsNull());
        EXPECT_TRUE(c.hashAssumeValid.IsNull());
        EXPECT_TRUE(Params(n).Checkpoints().mapCheckpointHashes.empty());
        EXPECT_TRUE(Params(n).SeedHosts().empty());
    }
    // The planned heights are a list apart from the checkpoint map. Main has 24 of them although
    // its map, checked above, is empty.
    EXPECT_EQ(Params("main").PlannedCheckpointHeights().size(), 24u);
    EXPECT_EQ(Params("main").PlannedCheckpointHeights()[21], 807085);
    EXPECT_EQ(Params("test").PlannedCheckpointHeights(), (std::vector<int>{261, 1999, 2999}));
    // These statistics are filled in even though the map holds no checkpoint, so a non-zero time
    // here does not imply that a checkpoint exists.
    EXPECT_EQ(Params("main").Checkpoints().nLastCheckpointTime, 1536460910);
    EXPECT_EQ(Params("main").Checkpoints().nTxAtLastCheckpoint, 4796365);
    EXPECT_DOUBLE_EQ(Params("test").Checkpoints().dTxPerDay, 500.0);
    // Regtest checkpoints its own genesis.
    const CChainParams& r = Params("regtest");
    // Fatal, so that the lookup of height 0 below runs on a map with exactly one entry.
    ASSERT_EQ(r.Checkpoints().mapCheckpointHashes.size(), 1u);
    EXPECT_EQ(r.Checkpoints().mapCheckpointHashes.at(0), r.GetConsensus().hashGenesisBlock);
    EXPECT_EQ(r.GetConsensus().nBip34Height, -1);
}

TEST(ChainParams, ConsensusTables)
{
    struct Case {
        const char* network;
        // The threshold is the number of blocks out of the window: 1916 of 2016 is about 95
        // percent, while 1512 of 2016 and 108 of 144 are both 75 percent.
        uint32_t threshold, window;
        bool minDifficulty, noRetarget;
        const char* powLimit;
        // Enforcing and rejecting take 75 and 95 percent of the last 1000 blocks on main and
        // regtest, but 51 and 75 percent of 100 blocks on test.
        int majorityEnforce, majorityReject, majorityWindow;
    } cases[] = {
        {"main", 1916, 2016, false, false, "00000fffff000000000000000000000000000000000000000000000000000000", 750, 950, 1000},
        {"test", 1512, 2016, true, false, "00000fffff000000000000000000000000000000000000000000000000000000", 51, 75, 100},
        {"regtest", 108, 144, true, true, "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", 750, 950, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        const ConsensusParams& p = Params(c.network).GetConsensus();
        EXPECT_EQ(p.nRuleChangeThreshold, c.threshold);
        EXPECT_EQ(p.nRuleChangeWindow, c.window);
        EXPECT_EQ(p.fPowAllowMinDifficulty, c.minDifficulty);
        EXPECT_EQ(p.fPowNoRetarget, c.noRetarget);
        EXPECT_EQ(p.hashPowLimit.ToHex(), c.powLimit);
        EXPECT_EQ(p.nMajorityEnforceUpgrade, c.majorityEnforce);
        EXPECT_EQ(p.nMajorityRejectOutdated, c.majorityReject);
        EXPECT_EQ(p.nMajorityWindowBlocks, c.majorityWindow);
        EXPECT_EQ(p.nPowBlockSpacing, 150);
        EXPECT_EQ(p.nPowTargetTimespan, 86400);
        EXPECT_EQ(p.nVposBlockSpacing, 30);
        for (int d = 0; d < MAX_VERSION_BITS_DEPLOYMENTS; d++) {
            // One deployment carries its own window and threshold, and does so on main and test
            // alone; for the rest both fields must be zero. The std::string is needed because
            // comparing two char pointers would compare addresses.
            const bool overridden = d == DEPLOYMENT_ZOM0001 && std::string(c.network) != "regtest";
            EXPECT_EQ(p.deployments[d].nWindowOverride != 0, overridden) << d;
            EXPECT_EQ(p.deployments[d].nThresholdOverride != 0, overridden) << d;
        }
    }
    EXPECT_EQ(Params("main").GetConsensus().deployments[DEPLOYMENT_CSV].nSignalStartTime, 1486252800);
    EXPECT_EQ(Params("test").GetConsensus().deployments[DEPLOYMENT_CSV].nSignalStartTime, 1506556800);
    // Compared as a number, which avoids spelling out 32 bytes in storage order. The value needs
    // 34 bits, more than a 32-bit literal holds.
    EXPECT_EQ(ArithFromUint256(Params("test").GetConsensus().nChainWorkFloor), arith_uint256(0x3cd72a542ull));
    EXPECT_TRUE(Params("regtest").GetConsensus().nChainWorkFloor.IsNull());
}

TEST(ChainParams, NextWorkFollowsTheSelectedNetwork)
{
    // At height 5000 main still uses the interval rule (keeps nBits off a boundary), test uses
    // Dark Gravity Wave, which retargets fast blocks.
    std::vector<CBlockIndex> chain(30);
    // The vector has its full size from the start, because each entry points at its neighbour and
    // a reallocation would leave those pointers dangling. Heights run from 4971 to 5000 with a
    // block every 10 s, far faster than the 150 s target.
    for (int i = 0; i < 30; i++) {
        chain[i].pprev = i ? &chain[i - 1] : nullptr;
        // The next block is 5001, and 5001 = 8 * 576 + 393, so it is no multiple of the retarget
        // interval.
        chain[i].nHeight = 4971 + i;
        chain[i].nBits = 0x1c0ffff0;
        chain[i].nTime = 1000000 + 10 * i;
    }
    CBlockHead next;
    // The new block comes as quickly as the others, so a late-block exception to the difficulty
    // does not come into play on test.
    next.nTime = chain.back().nTime + 10;
    SelectChainParams("main");
    EXPECT_EQ(GetNextWorkRequired(&chain.back(), &next, Params().GetConsensus()), 0x1c0ffff0u);
    SelectChainParams("test");
    EXPECT_EQ(GetNextWorkRequired(&chain.back(), &next, Params().GetConsensus()),
              DarkGravityWave(&chain.back(), Params().GetConsensus()));
    // Without this the test could pass with both networks returning the old target; it proves that
    // the two rules give different answers on this chain.
    EXPECT_NE(DarkGravityWave(&chain.back(), Params().GetConsensus()), 0x1c0ffff0u);
    SelectChainParams("main");
}

} // namespace
