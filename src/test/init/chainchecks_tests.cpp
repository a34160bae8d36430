/*
 * Checks that the chain check options set the right process-wide values, and that the checkpoints
 * setting reaches header acceptance. The first two tests parse a command line, call
 * ReadChainCheckOptions and compare the globals with the expected defaults, overrides or refusal.
 * The last one builds a small regtest chain and offers a late fork under both settings. Because
 * the results live in globals, the fixture puts them back after each test.
 */
#include <init/chainchecks.h>

#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <node/blockaccept.h>
#include <node/chainstate.h>
#include <test/fixtures/chain_builder.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/key_fixture.h>
#include <util/args.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class ChainCheckOptionsTest : public EllipticCurveTestOf<UtilEnvironmentTest>
{
protected:
    void TearDown() override
    {
        // These values outlive a test, so a leftover would change the starting point of the next
        // one; the refusal test relies on checkpoints being on and the assumed hash being null.
        g_fCheckBlockIndexEnabled = false;
        g_fUseCheckpoints = true;
        {
            // The inner block releases the lock before the chain is switched back and the base
            // fixture is torn down.
            LockGuard<RecursiveMutex> lock(g_chainLock);
            g_assumedValidBlockHash = uint256();
            ClearBlockIndexEntries();
        }
        SelectChainParams("main");
        EllipticCurveTestOf<UtilEnvironmentTest>::TearDown();
    }
    static uint256 AssumedValid()
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        return g_assumedValidBlockHash;
    }
};

TEST_F(ChainCheckOptionsTest, DefaultsFollowTheChainAndGivenValuesWin)
{
    const std::string hash = "00000000000000000000000000000000000000000000000000000000000abc12";
    // Without arguments only regtest turns the index check on. Short hashes are padded with zeros
    // on the left and lose prefix and case, so "0xabc12" and "ABC12" both end up as the full hash
    // ending in abc12. When an option is repeated the last one wins, so a trailing 0 clears the
    // hash given before it.
    const struct {
        std::string chain;
        std::vector<std::string> args;
        bool checkBlockIndex;
        bool checkpoints;
        std::string assumeValid; // as the hash prints
    } cases[] = {
        {"main", {}, false, true, uint256().ToString()},
        {"test", {}, false, true, uint256().ToString()},
        {"regtest", {}, true, true, uint256().ToString()},
        {"regtest", {"-checkblockindex=0", "-checkpoints=0"}, false, false, uint256().ToString()},
        {"main", {"-checkblockindex", "-nocheckpoints"}, true, false, uint256().ToString()},
        {"main", {"-assumevalid=" + hash}, false, true, hash},
        {"main", {"-assumevalid=0xabc12"}, false, true, hash},
        {"main", {"-assumevalid=ABC12"}, false, true, hash},
        {"main", {"-assumevalid=" + hash, "-assumevalid=0"}, false, true, uint256().ToString()},
        {"main", {"-noassumevalid"}, false, true, uint256().ToString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain + (c.args.empty() ? "" : " " + c.args.front()));
        SetCommandLine(c.args);
        // A stale value from the last case must not pass for the option's effect.
        g_fCheckBlockIndexEnabled = !c.checkBlockIndex;
        g_fUseCheckpoints = !c.checkpoints;
        std::string error;
        ASSERT_TRUE(ReadChainCheckOptions(Params(c.chain), error)) << error;
        EXPECT_EQ(g_fCheckBlockIndexEnabled, c.checkBlockIndex);
        EXPECT_EQ(g_fUseCheckpoints, c.checkpoints);
        EXPECT_EQ(AssumedValid().ToString(), c.assumeValid);
    }
}

TEST_F(ChainCheckOptionsTest, AnAssumedValidValueThatIsNoHashIsRefusedAndChangesNothing)
{
    // The long value has 65 digits, one more than a hash holds; "0x" is a prefix with no digits
    // after it.
    for (const std::string& value : {std::string("xyz"), std::string("12g4"), std::string(""), std::string("0x"),
                                     std::string(65, '1'), std::string(" 12")}) {
        SCOPED_TRACE(value);
        // The valid -checkpoints=0 rides along to show that a refusal applies nothing: the flag
        // must still be true afterwards.
        SetCommandLine({"-assumevalid=" + value, "-checkpoints=0"});
        std::string error;
        EXPECT_FALSE(ReadChainCheckOptions(Params("main"), error));
        EXPECT_EQ(error, "Invalid block hash for -assumevalid: '" + value + "'");
        EXPECT_TRUE(g_fUseCheckpoints);
        EXPECT_TRUE(AssumedValid().IsNull());
    }
}

/** Regtest with checkpoints of the test's own: the chains carry none a header could fork below. */
class RegtestWithCheckpoints : public CChainParams
{
public:
    explicit RegtestWithCheckpoints(const std::map<int, uint256>& points) : CChainParams(Params("regtest"))
    {
        // The base is a copy of the regtest parameters, so replacing the map here leaves the
        // shared ones alone.
        checkpoints.mapCheckpointHashes = points;
    }
};

TEST_F(ChainCheckOptionsTest, CheckpointsOptionDecidesWhetherHeaderAcceptanceRefusesAnOldFork)
{
    SelectChainParams("regtest");
    TestChainBuilder builder(Params());
    // Genesis sits at index 0, so chain[h] is the block at height h.
    std::vector<const TestChainBuilder::Entry*> chain{builder.Genesis()};
    for (int h = 1; h <= 6; h++) chain.push_back(builder.Extend(chain.back()));
    // A sibling of block 3 on block 2: below the checkpoint at height 5.
    const TestChainBuilder::Entry* fork = builder.Extend(chain[2], {}, 1);
    const RegtestWithCheckpoints params({{0, chain[0]->hash}, {5, chain[5]->hash}});

    for (const bool fCheckpoints : {true, false}) {
        SCOPED_TRACE(fCheckpoints ? "-checkpoints=1" : "-checkpoints=0");
        // No active chain here: the consistency walk would take that for a broken index.
        SetCommandLine({fCheckpoints ? "-checkpoints=1" : "-checkpoints=0", "-checkblockindex=0"});
        std::string error;
        ASSERT_TRUE(ReadChainCheckOptions(params, error));
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // Both rounds start from an empty index, so headers accepted in the first cannot affect
        // the second.
        ClearBlockIndexEntries();
        // The main chain goes in first, so the checkpointed header at height 5 is already known
        // when the fork at height 3 arrives.
        for (const TestChainBuilder::Entry* entry : chain) {
            CValidationState state;
            ASSERT_TRUE(AcceptBlockHeader(entry->block, state, params, nullptr)) << state.GetRejectReason();
        }
        CValidationState state;
        CBlockIndex* pindex = nullptr;
        EXPECT_EQ(AcceptBlockHeader(fork->block, state, params, &pindex), !fCheckpoints);
        // Starts at 0 so that an accepted header, which leaves the state valid, compares equal to
        // 0. With checkpoints on, the fork is refused with a score of 100 and gets no index entry;
        // with them off it is accepted and has one.
        int32_t score = 0;
        EXPECT_EQ(state.IsInvalid(score), fCheckpoints);
        EXPECT_EQ(score, fCheckpoints ? 100 : 0);
        EXPECT_EQ(mapBlockIndex.count(fork->hash), fCheckpoints ? 0u : 1u);
    }
}

} // namespace
