/*
 * Builds a small regtest block index in memory, damages it in one place and runs
 * CheckBlockIndexConsistency over it, expecting either a quiet return or an abort with the text of
 * the broken assertion. Build() fills the global index, active chain and candidate set under
 * g_chainLock and keeps the entries by height in m_chain for the tests to edit. Each test edits
 * inside an inner scope, so the lock is free again before Check() runs. SetUp and TearDown also
 * set the two global switches the checks depend on.
 */
#include <node/blockindexcheck.h>

#include <consensus/chainparams.h>
#include <node/chainstate.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Writes n little-endian into bytes 0 to 3 and a fixed 0x7c into byte 31, so different numbers
// give different hashes. For n = 100, byte 0 is 0x64 and bytes 1 to 3 are zero.
uint256 NumberedHash(uint32_t n)
{
    uint256 h;
    for (int i = 0; i < 4; i++) h.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
    h.begin()[31] = 0x7c;
    return h;
}

/** The text of a failed invariant as a pattern for the death test. */
std::string Failed(const std::string& text)
{
    std::string pattern;
    for (char ch : text) {
        if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) pattern += '\\';
        pattern += ch;
    }
    // The backtick and the closing quote pin both ends of the condition. Without the quote, the
    // text "setBlockIndexCandidates.count(pindex)" would also match a failure of the same
    // condition followed by "== 0".
    return "validation:[0-9]+: Assertion `" + pattern + "' failed";
}

/**
 * A chain of four fully validated blocks with data, the last one the tip and the only
 * candidate: the consistent state each test then breaks in one place.
 */
class BlockIndexCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // In this style the child process runs the test again from its start up to the death
        // statement, so the code before an EXPECT_DEATH must give the same state when repeated.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        SelectChainParams("regtest");
        g_fCheckBlockIndexEnabled = true;
        fHavePruned = false;
        Build(Params().GetConsensus().hashGenesisBlock);
    }
    void Build(const uint256& rootHash)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
        // These pointers belong to the index that was just cleared.
        m_chain.clear();
        CBlockIndex* prev = nullptr;
        for (int h = 0; h < 4; h++) {
            CBlockIndex* pindex = FindOrAddBlockIndex(h == 0 ? rootHash : NumberedHash(h));
            pindex->pprev = prev;
            pindex->nHeight = h;
            // Needs pprev and nHeight, so it comes after both.
            pindex->SetSkipPointer();
            pindex->nStatus = BLOCK_VALID_SCRIPTS_CHECKED | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA;
            pindex->nTx = 1;
            pindex->nChainTx = static_cast<uint32_t>(h + 1);
            // Work runs 2, 4, 6, 8 up the chain, which leaves room for a side branch that grows by
            // 1 per block and stays below the tip.
            pindex->nChainWork = arith_uint256(static_cast<uint64_t>(h + 1) * 2);
            pindex->nSequenceId = static_cast<uint32_t>(h + 1);
            m_chain.push_back(pindex);
            prev = pindex;
        }
        chainActive.SetTipIndex(prev);
        setBlockIndexCandidates.insert(prev);
    }
    void TearDown() override
    {
        g_fCheckBlockIndexEnabled = false;
        fHavePruned = false;
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
    }
    static void Check() { CheckBlockIndexConsistency(Params().GetConsensus()); }

    std::vector<CBlockIndex*> m_chain;
};

TEST_F(BlockIndexCheckTest, AConsistentIndexPasses)
{
    Check();
    // A side branch with data that was never processed waits in the unlinked map.
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CBlockIndex* header = FindOrAddBlockIndex(NumberedHash(100));
        header->pprev = m_chain[1];
        header->nHeight = 2;
        header->SetSkipPointer();
        header->nStatus = BLOCK_VALID_LINKED;
        // The branch leaves at height 1 with work 4, so this header has 5 and its child 6, both
        // under the tip's 8.
        header->nChainWork = m_chain[1]->nChainWork + 1;
        CBlockIndex* child = FindOrAddBlockIndex(NumberedHash(101));
        child->pprev = header;
        child->nHeight = 3;
        child->SetSkipPointer();
        // The child has its transactions, but its parent has none, so nChainTx is left unset.
        child->nStatus = BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA;
        child->nTx = 1;
        child->nChainWork = header->nChainWork + 1;
        // The key is the parent that lacks data, the value the block waiting for it.
        mapBlocksUnlinked.emplace(header, child);
    }
    Check();
}

TEST_F(BlockIndexCheckTest, OffByDefaultAndWithAnEmptyChain)
{
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        m_chain[2]->nHeight = 7;
    }
    g_fCheckBlockIndexEnabled = false;
    Check(); // would fail, but is not run

    g_fCheckBlockIndexEnabled = true;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
        FindOrAddBlockIndex(Params().GetConsensus().hashGenesisBlock);
    }
    Check(); // a reindex before the genesis block is connected
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // Without an active chain one entry is accepted; this second one trips the size check.
        FindOrAddBlockIndex(NumberedHash(9));
    }
    EXPECT_DEATH(Check(), Failed("mapBlockIndex.size() <= 1"));
}

TEST_F(BlockIndexCheckTest, AfterPruningMissingDataIsAllowedButDataNeedsTransactions)
{
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // nTx stays 1, so "no data" is true while "nTx is 0" is false, and the two sides of the
        // assertion disagree until pruning is admitted.
        m_chain[1]->nStatus &= ~static_cast<uint32_t>(BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA);
    }
    EXPECT_DEATH(Check(), Failed("!(pindex->nStatus & BLOCK_HAVE_DATA) == (pindex->nTx == 0)"));
    fHavePruned = true;
    Check();
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The reverse state, data without transactions, is refused even with fHavePruned set.
        m_chain[1]->nStatus |= BLOCK_HAVE_DATA;
        m_chain[1]->nTx = 0;
    }
    EXPECT_DEATH(Check(), Failed("pindex->nTx > 0"));
}

TEST_F(BlockIndexCheckTest, TheRootMustBeTheGenesisBlock)
{
    Build(NumberedHash(60));
    EXPECT_DEATH(Check(), Failed("pindex->GetBlockHash() == consensusParams.hashGenesisBlock"));
}

TEST_F(BlockIndexCheckTest, EachBrokenRuleStopsTheProgram)
{
    // The breakers are plain function pointers, so they capture nothing and reach the index
    // through the chain argument or the globals. Each text is the exact condition expected to
    // fail. The work case, for example, sets block 2 to 1 while its parent has 4.
    struct Case {
        const char* text;
        void (*breakIt)(std::vector<CBlockIndex*>& chain);
    } cases[] = {
        {"rangeGenesis.first == rangeGenesis.second", [](std::vector<CBlockIndex*>&) {
             g_chainLock.AssertHeld();
             // The new entry has no pprev, which makes it a second root beside the genesis block.
             FindOrAddBlockIndex(NumberedHash(50));
         }},
        {"pindex->nHeight == nHeight", [](std::vector<CBlockIndex*>& c) { c[2]->nHeight = 5; }},
        {"pindex->pprev == NULL || pindex->nChainWork >= pindex->pprev->nChainWork",
         [](std::vector<CBlockIndex*>& c) { c[2]->nChainWork = 1; }},
        {"nHeight < 2 || (pindex->pskip && (pindex->pskip->nHeight < nHeight))", [](std::vector<CBlockIndex*>& c) { c[3]->pskip = nullptr; }},
        {"pindex->nStatus & BLOCK_HAVE_DATA",
         [](std::vector<CBlockIndex*>& c) { c[3]->nStatus &= ~static_cast<uint32_t>(BLOCK_HAVE_DATA); fHavePruned = true; }},
        {"(pindex->nStatus & BLOCK_FAILED_MASK) == 0", [](std::vector<CBlockIndex*>& c) { c[2]->nStatus |= BLOCK_FAILED_ANCESTOR; }},
        {"setBlockIndexCandidates.count(pindex)", [](std::vector<CBlockIndex*>&) {
             g_chainLock.AssertHeld();
             setBlockIndexCandidates.clear();
         }},
        {"setBlockIndexCandidates.count(pindex) == 0", [](std::vector<CBlockIndex*>& c) {
             g_chainLock.AssertHeld();
             // Block 1 has work 4 against the tip's 8, so it has no place among the candidates.
             setBlockIndexCandidates.insert(c[1]);
         }},
        {"foundInUnlinked", [](std::vector<CBlockIndex*>& c) {
             // Processed blocks below a block whose data was pruned must wait in the unlinked map.
             g_chainLock.AssertHeld();
             fHavePruned = true;
             c[3]->nStatus &= ~static_cast<uint32_t>(BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA);
             CBlockIndex* child = FindOrAddBlockIndex(NumberedHash(70));
             child->pprev = c[3];
             child->nHeight = 4;
             child->SetSkipPointer();
             child->nStatus = BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA;
             child->nTx = 1;
             // Continues the parent's count of 4, which marks the child as processed. It is
             // entered neither in mapBlocksUnlinked nor among the candidates.
             child->nChainTx = 5;
             child->nChainWork = c[3]->nChainWork + 1;
         }},
    };
    for (const Case& c : cases) {
        // Called by hand so that no case inherits the damage, or the fHavePruned setting, of the
        // one before.
        SetUp();
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            c.breakIt(m_chain);
        }
        EXPECT_DEATH(Check(), Failed(c.text)) << c.text;
        TearDown();
    }
}

} // namespace
