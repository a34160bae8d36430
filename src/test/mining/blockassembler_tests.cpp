/*
 * Exercises block assembly end to end: a candidate is created on the current tip from the global
 * pool, may get a new extra nonce, is mined in place and then goes through the node's own
 * validation. The tests share process-wide state, so the pool, the checkpoint switch and the
 * assembler settings are put back after a test changes them. Direct reads of chainActive happen
 * under g_chainLock. Changes to the coinbase have to come before mining, because the hashed header
 * covers the merkle root.
 */
#include <mining/blockassembler.h>

#include <consensus/chainparams.h>
#include <consensus/merkle.h>
#include <consensus/pow.h>
#include <consensus/subsidy.h>
#include <mempool/txmempool.h>
#include <node/activation.h>
#include <node/blockaccept.h>
#include <storage/coins.h>
#include <test/fixtures/chainstate_fixture.h>

#include <gtest/gtest.h>

#include <map>

namespace {

typedef TestChainBuilder::Entry Entry;

class BlockAssemblerTest : public ChainStateFixture
{
protected:
    void TearDown() override
    {
        // The pool is global, so entries left by one test would otherwise be offered to the next
        // test's candidates.
        g_txMemPool.Clear();
        ChainStateFixture::TearDown();
    }

    /** Mines the candidate with the node's own proof-of-work check and hands it to validation. */
    static bool MineAndProcess(CBlockCandidate& candidate)
    {
        CBlock& block = candidate.block;
        // The root is set before the nonce search because the hashed header contains it; setting
        // it later would change the hash and undo the work. The search alters the caller's
        // candidate, which afterwards holds the mined block.
        block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
        while (!CheckProofOfWork(block.GetHash(), block.nBits, Params().GetConsensus())) ++block.nNonce;
        return ProcessNewBlock(Params(), &block, true, nullptr, nullptr);
    }

    // Inserts the transaction with the fee the caller states; nothing here derives it from the
    // inputs. A failed ASSERT_TRUE returns from this helper only, so the calling test would carry
    // on.
    static void AddToPool(const CMutableTransaction& mtx, CAmount fee)
    {
        const CTransaction tx(mtx);
        CTxPoolEntry entry(tx, fee, 0, 0.0, 1, true, 0, true, 1, CRelativeLockCache());
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ASSERT_TRUE(g_txMemPool.AddEntryUnchecked(tx.GetHash(), entry, *g_pChainStateCache));
    }
};

TEST_F(BlockAssemblerTest, AnEmptyPoolGivesACoinbaseOnlyCandidateThatValidationAccepts)
{
    const CScript script = m_builder->PayScript();
    std::unique_ptr<CBlockCandidate> candidate = CreateNewBlock(Params(), script);
    ASSERT_TRUE(candidate);
    const CBlock& block = candidate->block;
    ASSERT_EQ(block.vtx.size(), 1u);
    EXPECT_EQ(g_nLastBlockTx.load(), 0u);
    // A coinbase-only block already counts as 1000, which is why a tiny size limit can shut out
    // every pool transaction.
    EXPECT_EQ(g_nLastBlockSize.load(), 1000u);
    const CTransaction& coinbase = block.vtx[0];
    EXPECT_TRUE(coinbase.IsCoinbaseTx());
    EXPECT_EQ(coinbase.nVersion, 1) << "below the protocol-v1 height";
    // The 1 is the height of the block after genesis, and OP_0 holds the place where
    // AdvanceExtraNonce later writes its counter.
    EXPECT_EQ(coinbase.vin[0].scriptSig, CScript() << 1 << OP_0);
    EXPECT_EQ(coinbase.vout[0].scriptPubKey, script);
    const CBlockIndex* genesis;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        genesis = chainActive.Tip();
    }
    // The subsidy is worked out from the parent's bits and height, hence genesis and 0 for the
    // block at height 1.
    EXPECT_EQ(coinbase.vout[0].nValue, CalcBlockSubsidy(static_cast<int32_t>(genesis->nBits), 0, Params().GetConsensus(), false));
    // Slot 0 belongs to the coinbase and holds the negated sum of the other fees, here 0.
    EXPECT_EQ(candidate->txFees, std::vector<CAmount>{0});
    EXPECT_EQ(block.hashPrevBlock, genesis->GetBlockHash());
    EXPECT_GT(static_cast<int64_t>(block.nTime), genesis->ComputeMedianTime());

    ASSERT_TRUE(MineAndProcess(*candidate));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    EXPECT_EQ(chainActive.Height(), 1);
}

/** Regtest with checkpoints of the test's own: its own table has none a block could fall below. */
class RegtestWithCheckpoints : public CChainParams
{
public:
    explicit RegtestWithCheckpoints(const std::map<int, uint256>& points) : CChainParams(Params("regtest"))
    {
        // Replaces the table in this object's copy, so the shared regtest parameters keep theirs.
        checkpoints.mapCheckpointHashes = points;
    }
};

TEST_F(BlockAssemblerTest, ABlockBelowTheLastKnownCheckpointFailsTheValidityTestOnlyWithCheckpointsOn)
{
    ASSERT_TRUE(MineAndProcess(*CreateNewBlock(Params(), m_builder->PayScript())));
    // The headers of another branch are known up to its checkpointed block at height 3.
    const Entry* branch = m_builder->Genesis();
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        for (int h = 1; h <= 3; h++) {
            branch = m_builder->Extend(branch, {}, 1);
            CValidationState state;
            ASSERT_TRUE(AcceptBlockHeader(branch->block, state, Params(), nullptr)) << state.GetRejectReason();
        }
    }
    // The active tip is at height 1, so the candidate below would be height 2, under the
    // checkpoint at 3 whose header is already known from the other branch.
    const RegtestWithCheckpoints params({{0, m_builder->Genesis()->hash}, {3, branch->hash}});
    std::unique_ptr<CBlockCandidate> candidate = CreateNewBlock(Params(), m_builder->PayScript());
    ASSERT_TRUE(candidate);

    for (const bool fCheckpoints : {true, false}) {
        SCOPED_TRACE(fCheckpoints ? "checkpoints on" : "checkpoints off");
        g_fUseCheckpoints = fCheckpoints;
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CValidationState state;
        // One unchanged candidate is judged twice, so the switch alone decides between acceptance
        // with score 0 and rejection with score 100.
        EXPECT_EQ(TestBlockValidity(state, params, candidate->block, chainActive.Tip(), false, false), !fCheckpoints);
        int32_t score = 0;
        EXPECT_EQ(state.IsInvalid(score), fCheckpoints);
        EXPECT_EQ(score, fCheckpoints ? 100 : 0);
    }
    // The loop uses EXPECT, which goes on after a failure, so this global is restored even when a
    // check fails.
    g_fUseCheckpoints = true;
}

TEST_F(BlockAssemblerTest, ExtraNonceChangesTheCoinbaseAndRestartsOnANewParent)
{
    std::unique_ptr<CBlockCandidate> candidate = CreateNewBlock(Params(), m_builder->PayScript());
    ASSERT_TRUE(candidate);
    CBlock& block = candidate->block;
    const CBlockIndex* tip;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        tip = chainActive.Tip();
    }
    // A starting value other than 0 shows the restart: continuing from 7 would give 8, while the
    // test expects 1.
    uint32_t nExtraNonce = 7;
    AdvanceExtraNonce(block, tip, nExtraNonce);
    EXPECT_EQ(nExtraNonce, 1u) << "a parent not seen before restarts the counter";
    const uint256 firstRoot = block.hashMerkleRoot;
    EXPECT_EQ(firstRoot, ComputeBlockMerkleRoot(block));
    AdvanceExtraNonce(block, tip, nExtraNonce);
    EXPECT_EQ(nExtraNonce, 2u);
    EXPECT_NE(block.hashMerkleRoot, firstRoot);
    EXPECT_EQ(block.vtx[0].vin[0].scriptSig, (CScript() << 1) << CScriptNumber(2));
    ASSERT_TRUE(MineAndProcess(*candidate));
}

// A block from elsewhere may move the tip while a candidate is mined: the candidate's coinbase
// must still carry the height on the parent it was built on, or the node refuses its own block.
TEST_F(BlockAssemblerTest, ACandidateKeepsTheParentItWasBuiltOnWhenTheTipMoves)
{
    std::unique_ptr<CBlockCandidate> early = CreateNewBlock(Params(), m_builder->PayScript());
    std::unique_ptr<CBlockCandidate> other = CreateNewBlock(Params(), m_builder->PayScript());
    ASSERT_TRUE(early && other);
    const CBlockIndex* genesis = Tip();
    EXPECT_EQ(early->pindexPrev, genesis);
    uint32_t nExtraNonce = 0;
    // Both candidates have genesis as parent and share one counter, so the second call yields a
    // different nonce and the two coinbases differ.
    AdvanceExtraNonce(other->block, other->pindexPrev, nExtraNonce);
    ASSERT_TRUE(MineAndProcess(*other));
    ASSERT_EQ(Tip()->nHeight, 1);

    AdvanceExtraNonce(early->block, early->pindexPrev, nExtraNonce);
    // The expected height is still 1. Taking it from the moved tip would give 2, which does not
    // fit a block whose parent is genesis.
    EXPECT_EQ(early->block.vtx[0].vin[0].scriptSig, (CScript() << 1) << CScriptNumber(nExtraNonce));
    EXPECT_TRUE(MineAndProcess(*early)) << "a block on the old tip is a valid side block";
    // Both blocks are at height 1, so accepting the late one does not lengthen the chain.
    EXPECT_EQ(Tip()->nHeight, 1);
}

TEST_F(BlockAssemblerTest, ParentsComeBeforeChildrenAndHigherFeeRatesFirst)
{
    // 101 blocks so that the first coinbases are mature.
    const Entry* entry = m_builder->Genesis();
    std::vector<const Entry*> blocks;
    // The next candidate will be height 102, which puts the coinbase of blocks[1], at height 2,
    // exactly 100 blocks deep.
    for (int i = 0; i < 101; i++) blocks.push_back(entry = m_builder->Extend(entry));
    for (const Entry* e : blocks) ASSERT_TRUE(ProcessNewBlock(Params(), &e->block, true, nullptr, nullptr));

    // The pool's fees are what the assembler reads; they are the transactions' real fees, since
    // the candidate's coinbase claims them and validation checks that claim.
    const CMutableTransaction low = m_builder->Spend(blocks[0]->block.vtx[0], 0, 1, 3000);
    const CMutableTransaction high = m_builder->Spend(blocks[1]->block.vtx[0], 0, 1, 5000);
    const CMutableTransaction child = m_builder->Spend(CTransaction(low), 0, 1, 100000);
    AddToPool(low, 3000);
    AddToPool(high, 5000);
    AddToPool(child, 100000);

    std::unique_ptr<CBlockCandidate> candidate = CreateNewBlock(Params(), m_builder->PayScript());
    ASSERT_TRUE(candidate);
    const std::vector<CTransaction>& vtx = candidate->block.vtx;
    ASSERT_EQ(vtx.size(), 4u);
    // Order follows each transaction's own rate, not that of a family: low and child together pay
    // 103000, yet high with 5000 still comes before low with 3000.
    EXPECT_EQ(vtx[1].GetHash(), CTransaction(high).GetHash());
    EXPECT_EQ(vtx[2].GetHash(), CTransaction(low).GetHash());
    EXPECT_EQ(vtx[3].GetHash(), CTransaction(child).GetHash()) << "the child waits for its parent";
    // The first value is -(5000 + 3000 + 100000), and the rest follow the order of the block.
    EXPECT_EQ(candidate->txFees, (std::vector<CAmount>{-108000, 5000, 3000, 100000}));
    // The counter leaves out the coinbase, so it is one less than vtx.size().
    EXPECT_EQ(g_nLastBlockTx.load(), 3u);

    // A maximum size of 1000 bytes leaves no room for any of them.
    const CBlockAssemblerSettings before = GetBlockAssemblerSettings();
    CBlockAssemblerSettings small = before;
    small.nBlockMaxSize = 0;
    SetBlockAssemblerSettings(small);
    candidate = CreateNewBlock(Params(), m_builder->PayScript());
    // Restored before the assertion, because a fatal failure would leave the test with the small
    // limit still in force.
    SetBlockAssemblerSettings(before);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->block.vtx.size(), 1u);
}

} // namespace
