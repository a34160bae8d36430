#include <node/activation.h>

#include <node/disconnect.h>

#include <consensus/validation.h>
#include <node/blockaccept.h>
#include <node/blockindexcheck.h>
#include <node/validationinterface.h>
#include <test/fixtures/chainstate_fixture.h>
#include <util/time.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

namespace {

typedef TestChainBuilder::Entry Entry;

class ActivationTest : public ChainStateFixture
{
protected:
    void SetUp() override
    {
        ChainStateFixture::SetUp();
        m_tipConnection = GetValidationSignals().UpdatedBlockTip.connect(
            [this](const CBlockIndex* newTip, const CBlockIndex* fork, bool) { m_tips.emplace_back(newTip, fork); });
        m_validatedConnection = GetValidationSignals().BlockValidated.connect(
            [this](const CBlock&, const CValidationState& state) { m_validated.push_back(state.IsValid()); });
    }
    void TearDown() override
    {
        m_tipConnection.disconnect();
        m_validatedConnection.disconnect();
        ChainStateFixture::TearDown();
    }

    /** n blocks on the parent, salted apart from other branches. */
    std::vector<const Entry*> Branch(const Entry* parent, int n, uint32_t salt)
    {
        std::vector<const Entry*> blocks;
        for (int i = 0; i < n; i++) {
            parent = m_builder->Extend(parent, {}, salt);
            blocks.push_back(parent);
        }
        return blocks;
    }
    /** Stores the blocks without moving the chain. */
    static void Store(const std::vector<const Entry*>& blocks)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        for (const Entry* entry : blocks) {
            CValidationState state;
            ASSERT_TRUE(AcceptBlock(entry->block, state, Params(), nullptr, true, nullptr, nullptr)) << state.GetRejectReason();
        }
    }
    /** A transaction that spends an output nobody made: only connecting its block finds that. */
    CMutableTransaction SpendOfNothing() const
    {
        CMutableTransaction bad;
        bad.nVersion = 1;
        uint256 missing;
        missing.begin()[0] = 0x42;
        bad.vin.emplace_back(missing, 0);
        bad.vout.emplace_back(1000, m_builder->PayScript());
        return bad;
    }
    static bool Activate()
    {
        CValidationState state;
        return ActivateBestChain(state, Params());
    }

    std::vector<std::pair<const CBlockIndex*, const CBlockIndex*>> m_tips;
    std::vector<bool> m_validated;
    boost::signals2::connection m_tipConnection;
    boost::signals2::connection m_validatedConnection;
};

TEST_F(ActivationTest, ReorganisesToTheBranchOfMoreWorkInTwoSteps)
{
    const std::vector<const Entry*> a = Branch(m_builder->Genesis(), 3, 1);
    for (const Entry* entry : a) ASSERT_TRUE(ProcessNewBlock(Params(), &entry->block, true, nullptr, nullptr));
    ASSERT_EQ(Tip(), Known(a[2]));

    const std::vector<const Entry*> b = Branch(m_builder->Genesis(), 5, 2);
    Store(b);
    m_tips.clear();
    ASSERT_TRUE(Activate());

    const CBlockIndex* genesis = Known(m_builder->Genesis());
    // The first step gives up the 3 blocks and stops at the 4th new one, the first that weighs
    // more than the old tip; the fork point it reports is the common ancestor.
    ASSERT_EQ(m_tips.size(), 2u);
    EXPECT_EQ(m_tips[0].first, Known(b[3]));
    EXPECT_EQ(m_tips[0].second, genesis);
    EXPECT_EQ(m_tips[1].first, Known(b[4]));
    EXPECT_EQ(m_tips[1].second, Known(b[3]));
    EXPECT_EQ(Tip(), Known(b[4]));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    for (const Entry* entry : a) EXPECT_FALSE(chainActive.HasBlock(Known(entry)));
    // The coins follow the new branch: its tip is their best block.
    EXPECT_EQ(g_pChainStateCache->GetBestBlock(), b[4]->hash);
}

TEST_F(ActivationTest, AnInvalidBlockLeavesTheTipAtItsParentAndFailsItsDescendants)
{
    std::vector<const Entry*> c;
    c.push_back(m_builder->Extend(m_builder->Genesis(), {}, 3));
    c.push_back(m_builder->Extend(c.back(), {SpendOfNothing()}, 3));
    for (int i = 0; i < 3; i++) c.push_back(m_builder->Extend(c.back(), {}, 3));
    Store(c);
    m_tips.clear();
    ASSERT_TRUE(Activate());

    EXPECT_EQ(Tip(), Known(c[0]));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    EXPECT_TRUE(Known(c[0])->IsValidUpTo(BLOCK_VALID_SCRIPTS_CHECKED));
    EXPECT_EQ(Known(c[1])->nStatus & BLOCK_FAILED_MASK, static_cast<uint32_t>(BLOCK_FAILED_SELF));
    for (size_t i = 2; i < c.size(); i++) {
        EXPECT_EQ(Known(c[i])->nStatus & BLOCK_FAILED_MASK, static_cast<uint32_t>(BLOCK_FAILED_ANCESTOR)) << "block " << i + 1;
        EXPECT_EQ(setBlockIndexCandidates.count(Known(c[i])), 0u);
    }
    EXPECT_EQ(pindexMostWorkInvalid, Known(c[4]));
    // One notice per step: the step that connected block 1, and the one that failed on block 2.
    ASSERT_EQ(m_tips.size(), 2u);
    EXPECT_EQ(m_tips[0].first, Known(c[0]));
    EXPECT_EQ(m_tips[1].first, Known(c[0]));
    EXPECT_EQ(m_validated, (std::vector<bool>{true, false}));
}

// The step that fails on the new branch ends below the blocks it gave up (and a block that
// never was a candidate), and other threads
// (block and header acceptance run the consistency check) get the lock before the next step
// goes back to them: until then they must still be candidates.
TEST_F(ActivationTest, AReorganisationThatMeetsAnInvalidBlockKeepsTheBranchItLeftAsCandidates)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<const Entry*> a = Branch(m_builder->Genesis(), 3, 1);
    for (const Entry* entry : a) ASSERT_TRUE(ProcessNewBlock(Params(), &entry->block, true, nullptr, nullptr));
    // Stored while it ranked below the tip, so never a candidate, but before the new branch.
    const std::vector<const Entry*> side = Branch(m_builder->Genesis(), 1, 4);
    Store(side);
    std::vector<const Entry*> c;
    c.push_back(m_builder->Extend(m_builder->Genesis(), {}, 3));
    c.push_back(m_builder->Extend(c.back(), {SpendOfNothing()}, 3));
    for (int i = 0; i < 3; i++) c.push_back(m_builder->Extend(c.back(), {}, 3));
    Store(c);

    EXPECT_EXIT(
        {
            g_fCheckBlockIndexEnabled = true;
            GetValidationSignals().UpdatedBlockTip.connect(
                [](const CBlockIndex*, const CBlockIndex*, bool) { CheckBlockIndexConsistency(Params().GetConsensus()); });
            // Without the exit handlers: the leak checker would read the child's live fixture as leaks.
            std::_Exit(Activate() && Tip() == Known(a[2]) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    m_tips.clear();
    ASSERT_TRUE(Activate());
    // The step that stopped at the new branch's first block, then back on the branch it left.
    ASSERT_EQ(m_tips.size(), 3u);
    EXPECT_EQ(m_tips[0].first, Known(c[0]));
    EXPECT_EQ(m_tips[1].first, Known(a[1]));
    EXPECT_EQ(m_tips[2].first, Known(a[2]));
    EXPECT_EQ(Tip(), Known(a[2]));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    EXPECT_EQ(std::vector<CBlockIndex*>(setBlockIndexCandidates.begin(), setBlockIndexCandidates.end()),
              std::vector<CBlockIndex*>{Known(a[2])});
}

// Between two steps of one call, another caller (a peer's block, a local one) takes the lock and
// moves the tip past the first call's target: the first call must not step back to it.
TEST_F(ActivationTest, ACallDoesNotUndoBlocksAnotherCallerConnectedBetweenItsSteps)
{
    const std::vector<const Entry*> a = Branch(m_builder->Genesis(), 3, 1);
    for (const Entry* entry : a) ASSERT_TRUE(ProcessNewBlock(Params(), &entry->block, true, nullptr, nullptr));
    const std::vector<const Entry*> b = Branch(m_builder->Genesis(), 7, 2);
    Store(std::vector<const Entry*>(b.begin(), b.begin() + 5));

    bool fOtherCallerRan = false;
    boost::signals2::scoped_connection other = GetValidationSignals().UpdatedBlockTip.connect(
        [&](const CBlockIndex*, const CBlockIndex*, bool) {
            if (fOtherCallerRan) return;
            fOtherCallerRan = true;
            for (size_t i = 5; i < b.size(); i++) EXPECT_TRUE(ProcessNewBlock(Params(), &b[i]->block, true, nullptr, nullptr));
        });
    m_tips.clear();
    // The first step stops at b[3], the first block weighing more than the old tip, short of b[4].
    ASSERT_TRUE(Activate());
    ASSERT_TRUE(fOtherCallerRan);
    ASSERT_FALSE(m_tips.empty());
    EXPECT_EQ(m_tips.front().first, Known(b[3]));

    EXPECT_EQ(Tip(), Known(b.back()));
    for (size_t i = 1; i < m_tips.size(); i++) EXPECT_GT(m_tips[i].first->nHeight, m_tips[i - 1].first->nHeight) << "a tip went back";
    LockGuard<RecursiveMutex> lock(g_chainLock);
    EXPECT_EQ(setBlockIndexCandidates.count(chainActive.Tip()), 1u);
    g_fCheckBlockIndexEnabled = true;
    CheckBlockIndexConsistency(Params().GetConsensus());
    g_fCheckBlockIndexEnabled = false;
}

TEST_F(ActivationTest, NothingHappensWhenTheBestCandidateIsTheTip)
{
    const std::vector<const Entry*> a = Branch(m_builder->Genesis(), 2, 1);
    Store(a);
    ASSERT_TRUE(Activate());
    m_tips.clear();
    m_validated.clear();
    ASSERT_TRUE(Activate());
    EXPECT_TRUE(m_tips.empty());
    EXPECT_TRUE(m_validated.empty());
    EXPECT_EQ(Tip(), Known(a[1]));
}

// Blocks refused for a lock conflict in the window come back; older refusals stay refused.
TEST_F(ActivationTest, ReprocessingReconsidersRecentLockConflictsOnly)
{
    const std::vector<const Entry*> a = Branch(m_builder->Genesis(), 3, 1);
    Store(a);
    ASSERT_TRUE(Activate());
    const std::vector<const Entry*> b = Branch(m_builder->Genesis(), 4, 2);
    Store(b);
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CValidationState state;
        // Both branches refused as a lock conflict would leave them: the longer one failed.
        ASSERT_TRUE(MarkBlockInvalid(state, Params().GetConsensus(), Known(b[0])));
        g_mapLockConflictBlocks[Known(b[0])->GetBlockHash()] = GetTime() - 2990; // within 10 x 300 s
    }
    ASSERT_TRUE(Activate());
    ASSERT_EQ(Tip(), Known(a[2]));
    ReprocessBlocks(10);
    EXPECT_EQ(Tip(), Known(b[3])) << "a recent refusal is reconsidered and its branch wins";

    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CValidationState state;
        ASSERT_TRUE(MarkBlockInvalid(state, Params().GetConsensus(), Known(b[0])));
        g_mapLockConflictBlocks[Known(b[0])->GetBlockHash()] = GetTime() - 3010; // outside
    }
    ASSERT_TRUE(Activate());
    ASSERT_EQ(Tip(), Known(a[2]));
    ReprocessBlocks(10);
    EXPECT_EQ(Tip(), Known(a[2])) << "an old refusal stays";
    LockGuard<RecursiveMutex> lock(g_chainLock);
    g_mapLockConflictBlocks.clear();
}

TEST_F(ActivationTest, ABlockOnAnUnknownParentIsRefusedAndReported)
{
    TestChainBuilder other(Params());
    const Entry* first = other.Extend(other.Genesis(), {}, 9);
    const Entry* orphan = other.Extend(first, {}, 9);
    bool fNewBlock = true;
    EXPECT_FALSE(ProcessNewBlock(Params(), &orphan->block, true, nullptr, &fNewBlock));
    EXPECT_FALSE(fNewBlock);
    EXPECT_EQ(m_validated, std::vector<bool>{false});
    EXPECT_EQ(Tip(), Known(m_builder->Genesis()));
    EXPECT_EQ(Known(orphan), nullptr);
}

TEST_F(ActivationTest, ALongCatchUpStepsOneBlockAtATime)
{
    // Each step stops as soon as the tip weighs more than before it: one notice per block.
    const std::vector<const Entry*> a = Branch(m_builder->Genesis(), 40, 1);
    Store(a);
    m_tips.clear();
    ASSERT_TRUE(Activate());
    ASSERT_EQ(m_tips.size(), a.size());
    for (size_t i = 0; i < a.size(); i++) EXPECT_EQ(m_tips[i].first, Known(a[i]));
    EXPECT_EQ(Tip(), Known(a.back()));
}

} // namespace
