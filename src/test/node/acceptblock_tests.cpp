/*
 * Checks which blocks AcceptBlock writes to disk and what it leaves in the block index when it
 * refuses one. A test starts from a stored genesis block made the tip, builds blocks on it, offers
 * them and reads the status bits of their index entries. The index and the block file records are
 * process-wide, so the fixture clears them before loading a network and after a test. The tests
 * that read index entries hold g_chainLock throughout.
 */
#include <node/blockaccept.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/merkle.h>
#include <consensus/pow.h>
#include <consensus/validation.h>
#include <consensus/versionbits.h>
#include <crypto/x11.h>
#include <node/blockcheck.h>
#include <node/blockstorage.h>
#include <test/fixtures/block_fixture.h>
#include <test/fixtures/environment.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

uint256 NumberedHash(uint32_t n) { return blocktest::NumberedHash(n, 0xad); }

using blocktest::Coinbase;
using blocktest::Entry;
using blocktest::HeaderRun;
using blocktest::Mine;
using blocktest::NextBlock;

// The seed picks the spent output, so different seeds give different transactions. The output
// itself is made up; a block with such spends is still accepted below, because this stage does not
// look up inputs.
CMutableTransaction Spend(uint32_t seed)
{
    CMutableTransaction m;
    m.nVersion = 1;
    m.vin.emplace_back(NumberedHash(seed), 0);
    m.vout.emplace_back(1000, CScript() << OP_1);
    return m;
}

/** Regtest in a data directory of its own; the genesis block stored and made the tip. */
class BlockStoreTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        // Must precede Use, which already writes the genesis block to disk.
        UseDataDir();
        Use("regtest");
    }
    void TearDown() override
    {
        Reset();
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }
    static void Reset()
    {
        fCheckForPruneFiles = false;
        {
            // The inner scope releases g_blockFileLock before g_chainLock is taken, so this
            // function never holds both.
            LockGuard<RecursiveMutex> lock(g_blockFileLock);
            vBlockFileInfo.clear();
            nLastBlockFileNum = 0;
            setBlockFileInfoToWrite.clear();
        }
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
        g_deploymentStateCache.Clear();
    }
    /** Stores the network's genesis block and makes it the tip. */
    void Use(const std::string& network)
    {
        Reset();
        SelectChainParams(network);
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CValidationState state;
        CBlockIndex* pindex = nullptr;
        // ASSERT_TRUE only compiles in a function returning void, so the entry is handed on
        // through m_genesis instead of a return value.
        ASSERT_TRUE(AcceptBlock(Params().GenesisBlock(), state, Params(), &pindex, true, nullptr, nullptr))
            << state.GetRejectReason();
        chainActive.SetTipIndex(pindex);
        m_genesis = pindex;
    }

    CBlockIndex* m_genesis = nullptr;
};

} // namespace

TEST_F(BlockStoreTest, StoredGenesisHashesBelowItsTarget)
{
    // The node's X11 is first held to an independent implementation's digest of an 80-byte input.
    std::ifstream vectors(VESK_TEST_DATA_DIR "/x11-vectors.txt");
    std::string line, expected80;
    while (std::getline(vectors, line)) {
        // rfind at position 0 matches only the start of a line. The prefix has 14 characters, so
        // substr(14) leaves the digest.
        if (line.rfind("x11 pattern80 ", 0) == 0) expected80 = line.substr(14);
    }
    // 64 hex digits are 32 bytes. A file that can't be opened or lacks the line leaves the string
    // empty and stops the test here.
    ASSERT_EQ(expected80.size(), 64u);
    unsigned char pattern[80];
    // Bytes run 3, 10, 17 up to 255 at i = 36, then wrap: 7 x 37 + 3 = 262 gives 6.
    for (int i = 0; i < 80; i++) pattern[i] = static_cast<unsigned char>((7 * i + 3) % 256);
    ASSERT_EQ(X11ChainHash(pattern, pattern + 80).ToString(), expected80);

    for (const char* network : {"main", "test", "regtest"}) {
        Use(network);
        const CChainParams& params = Params();
        // Reads the raw file, not the block in memory, so the checks cover what was written. The
        // record starts with the 4 network bytes and 4 more that are skipped here; the 80-byte
        // header follows at offset 8.
        const std::string data = ReadWholeFile(GetBlockStorePath(CBlockDiskPosition(0, 0), "blk"));
        ASSERT_GE(data.size(), 8u + 80u) << network;
        EXPECT_EQ(data.compare(0, 4, reinterpret_cast<const char*>(params.MessageStart()), 4), 0) << network;
        const unsigned char* header = reinterpret_cast<const unsigned char*>(data.data()) + 8;
        const uint256 hash = X11ChainHash(header, header + 80);
        EXPECT_EQ(hash, params.GetConsensus().hashGenesisBlock) << network;
        uint32_t nBits = 0;
        // nBits sits after version (4), two hashes (64) and time (4), at offset 72, lowest byte
        // first: ff ff 7f 20 reads as 0x207fffff.
        for (int i = 0; i < 4; i++) nBits |= uint32_t(header[72 + i]) << (8 * i);
        arith_uint256 target;
        target.SetFromCompact(nBits);
        EXPECT_LE(ArithFromUint256(hash), target) << network;
        EXPECT_LE(target, ArithFromUint256(params.GetConsensus().hashPowLimit)) << network;
    }
}

TEST_F(BlockStoreTest, WhichBlocksAreStored)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // run[i] lies i + 1 blocks above the tip, so run[287] is at 288, the greatest distance taken
    // unrequested, and run[288] at 289 is just beyond it.
    const std::vector<CBlock> run = HeaderRun(m_genesis, 289);
    const CBlock& far = run[288];
    ASSERT_EQ(Entry(far)->nHeight, chainActive.Height() + 289);

    // The order matters, as the same block comes back: far is skipped, then stored once requested,
    // and later offers find its data there and report nothing new.
    const struct {
        const CBlock* block;
        bool fRequested;
        bool fStored;
        bool fNew;
    } steps[] = {
        {&far, false, false, false}, // too far above the tip
        {&run[287], false, true, true},
        {&far, true, true, true},
        {&far, true, true, false}, // had already
        {&far, false, true, false},
    };
    for (const auto& s : steps) {
        CValidationState state;
        // Starts as the opposite of the expected value, so a call that leaves it unwritten fails
        // the check.
        bool fNew = !s.fNew;
        // True even for the step that stores nothing: passing over an unrequested block is not an
        // error.
        EXPECT_TRUE(AcceptBlock(*s.block, state, Params(), nullptr, s.fRequested, nullptr, &fNew)) << state.GetRejectReason();
        const CBlockIndex* e = Entry(*s.block);
        EXPECT_EQ((e->nStatus & BLOCK_HAVE_DATA) != 0, s.fStored) << e->nHeight;
        EXPECT_EQ(fNew, s.fNew) << e->nHeight;
    }
    // Stored above a gap: linked, not yet a candidate.
    const CBlockIndex* e = Entry(far);
    // The blocks from run[0] to run[286] have no data, so the transactions up to this one can't be
    // totalled and the count stays 0.
    EXPECT_EQ(e->nChainTx, 0u);
    EXPECT_EQ(setBlockIndexCandidates.count(const_cast<CBlockIndex*>(e)), 0u);

    // An unrequested block without more work than the tip is not stored.
    chainActive.SetTipIndex(Entry(run[10]));
    CBlock side = NextBlock(m_genesis, {}, 1);
    CValidationState state;
    EXPECT_TRUE(AcceptBlock(side, state, Params(), nullptr, false, nullptr, nullptr));
    EXPECT_EQ(Entry(side)->nStatus & BLOCK_HAVE_DATA, 0u);
}

TEST_F(BlockStoreTest, CorruptCopiesDoNotCondemnTheBlock)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CBlock good = NextBlock(m_genesis, {Spend(1), Spend(2)});
    CBlock mutated = good;
    // The merkle tree pairs an odd last hash with itself, so coinbase, 1, 2 and coinbase, 1, 2, 2
    // have the same root. The untouched header still fits, and both copies share one block hash.
    mutated.vtx.push_back(mutated.vtx.back());

    CValidationState s1;
    CBlockIndex* pindex = nullptr;
    EXPECT_FALSE(AcceptBlock(mutated, s1, Params(), &pindex, true, nullptr, nullptr));
    EXPECT_EQ(s1.GetRejectReason(), "bad-txns-duplicate");
    EXPECT_TRUE(s1.CorruptionPossible());
    ASSERT_TRUE(pindex);
    // The entry is handed back although the call failed, and carries no failure mark: a mark would
    // also shut out the good copy under the same hash.
    EXPECT_EQ(pindex->nStatus & (BLOCK_FAILED_MASK | BLOCK_HAVE_DATA), 0u);

    CValidationState s2;
    EXPECT_TRUE(AcceptBlock(good, s2, Params(), nullptr, true, nullptr, nullptr)) << s2.GetRejectReason();
    // Still the entry from the refused copy, now with the good block's data.
    EXPECT_NE(pindex->nStatus & BLOCK_HAVE_DATA, 0u);

    // A block that breaks a rule is marked for good.
    const CBlock bad = NextBlock(m_genesis, {Coinbase(7)}, 2);
    CValidationState s3;
    EXPECT_FALSE(AcceptBlock(bad, s3, Params(), &pindex, true, nullptr, nullptr));
    EXPECT_EQ(s3.GetRejectReason(), "bad-cb-multiple");
    EXPECT_NE(pindex->nStatus & BLOCK_FAILED_SELF, 0u);
    // The failure mark is queued for writing, so it is not just kept in memory.
    EXPECT_EQ(setBlockIndexToWrite.count(pindex), 1u);
    CValidationState s4;
    EXPECT_FALSE(AcceptBlock(bad, s4, Params(), nullptr, true, nullptr, nullptr));
    // The reason differs from the first refusal: the marked entry now stops the block before its
    // contents are checked again.
    EXPECT_EQ(s4.GetRejectReason(), "duplicate");
}

