/*
 * Connects real blocks, flushes them and runs the chain verifier over the result at different
 * levels and depths. The outcome is read from the return value, the captured console log and the
 * progress signal. The verifier is handed the coins database itself, so a chain has to be flushed
 * before it is checked.
 */
#include <node/verifydb.h>

#include <node/activation.h>
#include <node/blockaccept.h>
#include <storage/blocktree.h>
#include <test/fixtures/chainstate_fixture.h>
#include <test/fixtures/log_capture.h>
#include <util/ui_interface.h>

#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

namespace {

class VerifyDBTest : public ChainStateFixture
{
protected:
    /** A connected chain of n blocks, the later ones with spends, written through to the coins database. */
    void Connect(int n)
    {
        std::vector<const TestChainBuilder::Entry*> chain{m_builder->Genesis()};
        for (int h = 1; h <= n; h++) {
            std::vector<CMutableTransaction> txs;
            // Spends a coinbase 101 blocks back, which is past the maturity limit. The first spend
            // is at height 102 and takes the output of block 1, so the genesis coinbase is never
            // used. With n = 110, nine blocks carry a spend.
            if (h > 101) txs.push_back(m_builder->Spend(chain[static_cast<size_t>(h - 101)]->block.vtx[0], 0, 2));
            chain.push_back(m_builder->Extend(chain.back(), txs));
            ASSERT_TRUE(ProcessNewBlock(Params(), &chain.back()->block, true, nullptr, nullptr));
        }
        FlushChainStateAlways();
        m_chain = chain;
    }
    bool Verify(int level, int depth)
    {
        CChainVerifier verifier;
        return verifier.VerifyDB(Params(), m_coinsDB.get(), level, depth);
    }
    std::vector<const TestChainBuilder::Entry*> m_chain;
};

TEST_F(VerifyDBTest, EveryLevelPassesOnASoundChainAndWritesNothing)
{
    Connect(110);
    const uint256 best = m_coinsDB->GetBestBlock();
    for (int level : {-1, 0, 1, 2, 3, 4, 7}) {
        CConsoleLogCapture log;
        EXPECT_TRUE(Verify(level, 10)) << "level " << level;
        const std::string text = log.Finish();
        // The log shows the level after clamping to 0..4: -1 is reported as 0 and 7 as 4.
        const int shown = std::min(std::max(level, 0), 4);
        EXPECT_NE(text.find("Verifying last 10 blocks at level " + std::to_string(shown)), std::string::npos) << text;
        EXPECT_NE(text.find("No coin database inconsistencies in last"), std::string::npos) << text;
    }
    // Level 4 connected the blocks again on its scratch view only.
    EXPECT_EQ(m_coinsDB->GetBestBlock(), best);
    LockGuard<RecursiveMutex> lock(g_chainLock);
    EXPECT_EQ(chainActive.Tip()->GetBlockHash(), best);
}

TEST_F(VerifyDBTest, ProgressRunsFromZeroToAHundred)
{
    Connect(20);
    std::vector<int> seen;
    // The notifier is global and the lambda refers to the local vector, so the connection must end
    // with the test.
    boost::signals2::scoped_connection c =
        g_clientNotifier.ProgressChanged.connect([&](const std::string&, int percent) { seen.push_back(percent); });
    EXPECT_TRUE(Verify(4, 0));
    // At least one report between the first and the last proves that a depth of 0 still checks
    // blocks.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    // Leaves out the first and last reports, which are the only ones allowed to be 0 or 100.
    for (size_t i = 1; i + 1 < seen.size(); i++) EXPECT_TRUE(seen[i] >= 1 && seen[i] <= 99) << seen[i];
}

TEST_F(VerifyDBTest, AGenesisOnlyChainHasNothingToVerify)
{
    CConsoleLogCapture log;
    EXPECT_TRUE(Verify(4, 288));
    EXPECT_EQ(log.Finish().find("Verifying last"), std::string::npos);
}

TEST_F(VerifyDBTest, MissingUndoDataIsAnIrrecoverableInconsistency)
{
    Connect(5);
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // Clears only the flag in the in-memory index; the undo data on disk is not touched.
        chainActive.Tip()->nStatus &= ~static_cast<uint32_t>(BLOCK_HAVE_UNDO_DATA);
    }
    // Level 2 has no undo record to read, so it passes; level 3 needs it.
    EXPECT_TRUE(Verify(2, 3));
    // Starts after the level 2 run, so the error found below belongs to level 3. Height 5 is the
    // tip whose flag was cleared.
    CConsoleLogCapture log;
    EXPECT_FALSE(Verify(3, 3));
    EXPECT_NE(log.Finish().find("ERROR: VerifyDB(): *** irrecoverable inconsistency in block data at 5, hash="), std::string::npos);
}

} // namespace
