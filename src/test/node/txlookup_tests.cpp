/*
 * Looks transactions up by id and checks which source answers and which block hash, height and
 * version come back. GetTransaction asks the pool first, then the transaction index, and only if
 * allowed reads the block at the height the coins name. The fixture writes a real block to disk
 * and points process-wide globals at its own database, cache and block index, which TearDown
 * undoes. Tests add just the sources they want through IndexTransactions and AddCoins.
 */
#include <node/txlookup.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/pow.h>
#include <consensus/validation.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <primitives/block.h>
#include <primitives/transaction.h>
#include <storage/blocktree.h>
#include <storage/coins.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>
#include <util/clientversion.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace {

// The null outpoint gives the input the form of a coinbase, so no earlier transaction is needed.
// Lock time and value make the ids differ.
CTransaction MakeTx(uint32_t nLockTime, int64_t nValue)
{
    CMutableTransaction mtx;
    mtx.vin.resize(1);
    mtx.vin[0].prevout = COutPoint(uint256(), 0xffffffff);
    mtx.vin[0].scriptSig = CScript() << OP_TRUE;
    mtx.vout.push_back(CTxOut(nValue, CScript() << OP_TRUE));
    mtx.nLockTime = nLockTime;
    return CTransaction(mtx);
}

// A hash with only its first byte set: easy to recognise, and used for blocks and transactions
// that do not exist, or to see whether an output argument was written.
uint256 Marked(unsigned char b)
{
    uint256 h;
    h.begin()[0] = b;
    return h;
}

/**
 * A block of two transactions stored in blk00000.dat on the regtest network, as the block at
 * height 1 of the active chain; the transaction index and the coins cache start empty.
 */
class TxLookupTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        SelectChainParams("regtest");
        UseDataDir();
        // Opened after UseDataDir, so that the data directory is already in place.
        m_db.reset(new CBlockIndexDB(1 << 20, true));
        m_cache.reset(new CCoinsViewCache(&m_base));
        g_pBlockIndexDB = m_db.get();
        g_pChainStateCache = m_cache.get();
        g_fTxIndexEnabled = true;
        {
            // File bookkeeping is process-wide; it is emptied so that the block's position does
            // not depend on earlier tests.
            LockGuard<RecursiveMutex> lock(g_blockFileLock);
            vBlockFileInfo.clear();
            nLastBlockFileNum = 0;
            setBlockFileInfoToWrite.clear();
        }

        m_block.hashPrevBlock = Marked(0xee);
        m_block.nTime = 1600000000;
        // The easiest regtest target: about every second hash meets it, so the nonce search below
        // ends after a few tries. The search has to finish before the block is written or indexed,
        // as each nonce changes the hash.
        m_block.nBits = 0x207fffff;
        m_block.vtx = {MakeTx(1, 5000), MakeTx(2, 7000)};
        while (!CheckProofOfWork(m_block.GetHash(), m_block.nBits, Params().GetConsensus())) m_block.nNonce++;
        // The position is requested with 8 bytes more than this, for the network magic and the
        // size field that precede the block in the file.
        const unsigned int nSize = static_cast<unsigned int>(GetSerializeSize(m_block, SER_DISK, NODE_CLIENT_VERSION));
        CValidationState state;
        ASSERT_TRUE(FindBlockPos(state, m_pos, nSize + 8, 1, m_block.nTime));
        ASSERT_TRUE(WriteBlockToDisk(m_block, m_pos, Params().MessageStart()));

        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
        // The parent exists only as an index entry, which gives the block height 1 with something
        // below it.
        CBlockIndex* genesis = FindOrAddBlockIndex(m_block.hashPrevBlock);
        CBlockIndex* tip = FindOrAddBlockIndex(m_block.GetHash());
        tip->pprev = genesis;
        tip->nHeight = 1;
        // Status, file number and position together let the slow path find the block on disk.
        tip->nStatus = BLOCK_HAVE_DATA;
        tip->nFile = m_pos.nFile;
        tip->nBlockDataPos = m_pos.nPos;
        chainActive.SetTipIndex(tip);
    }
    void TearDown() override
    {
        // The lookups set by the tests capture locals by reference, and those locals are gone by
        // now.
        g_poolTransactionLookup.Reset();
        g_nChainHeight = -1;
        g_fTxIndexEnabled = false;
        // The fixture's members are destroyed after TearDown, so the global pointers are cleared
        // while the objects still exist.
        g_pBlockIndexDB = nullptr;
        g_pChainStateCache = nullptr;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            ClearBlockIndexEntries();
        }
        LockGuard<RecursiveMutex> lock(g_blockFileLock);
        vBlockFileInfo.clear();
        setBlockFileInfoToWrite.clear();
        UtilEnvironmentTest::TearDown();
    }

    /** Index records as connecting the block writes them: offsets counted from the end of the header. */
    void IndexTransactions()
    {
        const uint32_t nFirst = 1; // the compact-size count of two transactions
        // Transactions follow one another without gaps, so the second begins where the first ends:
        // 1 plus the first one's size.
        const uint32_t nSecond = nFirst + static_cast<uint32_t>(GetSerializeSize(m_block.vtx[0], SER_DISK, NODE_CLIENT_VERSION));
        ASSERT_TRUE(m_db->WriteTxPositions({{m_block.vtx[0].GetHash(), CTxDiskPosition(m_pos.nFile, m_pos.nPos, nFirst)},
                                            {m_block.vtx[1].GetHash(), CTxDiskPosition(m_pos.nFile, m_pos.nPos, nSecond)}}));
    }
    void AddCoins(const CTransaction& tx, int nHeight)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // Declared after the lock and therefore released before it, while the chain lock is still
        // held.
        CCoinsEditHandle coins = m_cache->EditNewCoins(tx.GetHash());
        coins->vout = tx.vout;
        coins->nTxHeight = nHeight;
        coins->nTxVersion = tx.nVersion;
    }
    // hashBlock goes through uninitialised by this helper, so a test can preset it and see whether
    // the lookup wrote to it.
    bool Lookup(const CTransaction& wanted, CTransaction& found, uint256& hashBlock, bool fAllowSlow)
    {
        return GetTransaction(wanted.GetHash(), found, Params().GetConsensus(), hashBlock, fAllowSlow);
    }

    // The cache points at this view, so it is declared first and destroyed last.
    CCoinsView m_base;
    std::unique_ptr<CBlockIndexDB> m_db;
    std::unique_ptr<CCoinsViewCache> m_cache;
    CBlock m_block;
    CBlockDiskPosition m_pos;
};

TEST_F(TxLookupTest, ThePoolWinsAndLeavesTheBlockHash)
{
    IndexTransactions();
    const CTransaction& mined = m_block.vtx[1];
    int nPoolCalls = 0;
    // Answers for one transaction only and counts the questions, hits and misses alike.
    g_poolTransactionLookup.Set([&](const uint256& txid, CTransaction& tx) {
        nPoolCalls++;
        if (txid != mined.GetHash()) return false;
        tx = mined;
        return true;
    });
    CTransaction found;
    // The pool knows no block, so a hit there has to leave this value alone, although the index
    // holds a record for the same transaction.
    uint256 hashBlock = Marked(0x77);
    ASSERT_TRUE(Lookup(mined, found, hashBlock, true));
    EXPECT_EQ(found.GetHash(), mined.GetHash());
    EXPECT_EQ(hashBlock, Marked(0x77));

    // Not in the pool: the index answers, with the block's hash.
    ASSERT_TRUE(Lookup(m_block.vtx[0], found, hashBlock, false));
    EXPECT_EQ(found.GetHash(), m_block.vtx[0].GetHash());
    EXPECT_EQ(hashBlock, m_block.GetHash());
    // One hit and one miss: the pool was asked first both times.
    EXPECT_EQ(nPoolCalls, 2);
}

TEST_F(TxLookupTest, TheIndexFindsEachTransactionAtItsOffset)
{
    IndexTransactions();
    // No coins are present and the slow path is off, so only the index can answer. Lock times 1
    // and 2 tell the transactions apart.
    for (const CTransaction& tx : m_block.vtx) {
        CTransaction found;
        uint256 hashBlock;
        ASSERT_TRUE(Lookup(tx, found, hashBlock, false));
        EXPECT_EQ(found.GetHash(), tx.GetHash());
        EXPECT_EQ(found.nLockTime, tx.nLockTime);
        EXPECT_EQ(hashBlock, m_block.GetHash());
    }
}

TEST_F(TxLookupTest, ABadIndexRecordFailsWithoutTheSlowPath)
{
    const CTransaction& tx = m_block.vtx[1];
    AddCoins(tx, 1); // the slow path would find it
    // hashBlockAfter shows how far the lookup got. A missing file or an offset past the end leaves
    // the hash null; it is set once a transaction has been read, but before the ids are compared,
    // so a mismatch leaves the block's hash behind.
    struct Case {
        CTxDiskPosition pos;
        const char* message;
        uint256 hashBlockAfter;
    } cases[] = {
        {CTxDiskPosition(7, m_pos.nPos, 1), "ERROR: GetTransaction: OpenBlockFile failed\n", uint256()},
        // The first transaction's bytes: its block is known by then.
        {CTxDiskPosition(m_pos.nFile, m_pos.nPos, 1), "ERROR: GetTransaction: txid mismatch\n", m_block.GetHash()},
        {CTxDiskPosition(m_pos.nFile, m_pos.nPos, 100000000), "ERROR: GetTransaction: Deserialize or I/O error - ", uint256()},
    };
    for (const Case& c : cases) {
        // Replaces the record of the previous round, as the key is the same.
        ASSERT_TRUE(m_db->WriteTxPositions({{tx.GetHash(), c.pos}}));
        CTransaction found;
        uint256 hashBlock;
        CConsoleLogCapture log;
        // The slow path is allowed and the coins are there, yet the result is false: a bad record
        // ends the search instead of passing it on.
        EXPECT_FALSE(Lookup(tx, found, hashBlock, true)) << c.message;
        const std::string text = log.Finish();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_EQ(hashBlock, c.hashBlockAfter) << c.message;
    }
    // The failed attempt to open file 7 for reading must not have created it.
    EXPECT_FALSE(boost::filesystem::exists(GetBlockStorePath(CBlockDiskPosition(7, 0), "blk")));
}

TEST_F(TxLookupTest, TheSlowPathReadsTheBlockAtTheCoinsHeight)
{
    const CTransaction& tx = m_block.vtx[1];
    CTransaction found;
    uint256 hashBlock;
    // No index record and no coins: nothing, slow or not.
    EXPECT_FALSE(Lookup(tx, found, hashBlock, true));

    AddCoins(tx, 1);
    EXPECT_FALSE(Lookup(tx, found, hashBlock, false));
    ASSERT_TRUE(Lookup(tx, found, hashBlock, true));
    EXPECT_EQ(found.GetHash(), tx.GetHash());
    EXPECT_EQ(hashBlock, m_block.GetHash());

    // With the index off, the slow path alone; a record is not read.
    IndexTransactions();
    // The record for the first transaction is valid, but with the flag off it is ignored, and that
    // transaction has no coins to fall back on.
    g_fTxIndexEnabled = false;
    uint256 untouched;
    EXPECT_FALSE(Lookup(m_block.vtx[0], found, untouched, false));
    EXPECT_TRUE(untouched.IsNull());

    // Heights outside 1..tip are never looked up.
    for (int nHeight : {0, 2}) {
        // A new cache drops the coins stored at height 1. The global has to follow, since reset
        // destroyed the cache it pointed to.
        m_cache.reset(new CCoinsViewCache(&m_base));
        g_pChainStateCache = m_cache.get();
        AddCoins(tx, nHeight);
        EXPECT_FALSE(Lookup(tx, found, hashBlock, true)) << nHeight;
    }
}

TEST_F(TxLookupTest, TheBlockHeightNeedsNoBlockFileWhenTheCoinsTellIt)
{
    // Makes 2, the next height, the answer for a transaction that is in no block.
    g_nChainHeight = 1;
    const CTransaction& indexed = m_block.vtx[0];
    const CTransaction& unspent = m_block.vtx[1];
    IndexTransactions();
    // Without its record, this transaction's height can come only from the coins.
    ASSERT_TRUE(m_db->EraseTxPositions({unspent.GetHash()}));
    AddCoins(unspent, 1);
    const CTransaction pooled = MakeTx(3, 9000);
    g_poolTransactionLookup.Set([&](const uint256& txid, CTransaction& tx) {
        if (txid != pooled.GetHash()) return false;
        tx = pooled;
        return true;
    });
    // As pruning leaves the entry: no block data, so the transaction itself is not found. (The
    // index's records name their own position, which this one's file still holds.)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CBlockIndex* tip = chainActive.Tip();
        tip->nStatus &= ~BLOCK_HAVE_DATA;
        tip->nFile = 7;
        tip->nBlockDataPos = 0;
    }
    CTransaction found;
    uint256 hashFound;
    // File 7 does not exist, so the transaction cannot be read, while the queries below still give
    // its height from the block index and the coins.
    EXPECT_FALSE(Lookup(unspent, found, hashFound, true));

    const uint256 untouched = Marked(0x77);
    // The values 0x77 and -5 are preset before each query. They survive for the pool and for an
    // unknown id, which shows that the outputs are written only when a block was found.
    struct Case {
        const char* what;
        uint256 txid;
        int32_t nHeight;
        uint256 hashBlock;
        int32_t nVersion;
    } cases[] = {
        {"by the index", indexed.GetHash(), 1, m_block.GetHash(), indexed.nVersion},
        {"by the coins", unspent.GetHash(), 1, m_block.GetHash(), unspent.nVersion},
        {"in the pool", pooled.GetHash(), 2, untouched, -5},
        {"nowhere", Marked(0x42), 2, untouched, -5},
    };
    for (const Case& c : cases) {
        uint256 hashBlock = untouched;
        int32_t nVersion = -5;
        EXPECT_EQ(GetTransactionBlockHeight(c.txid, &hashBlock, &nVersion), c.nHeight) << c.what;
        EXPECT_EQ(hashBlock, c.hashBlock) << c.what;
        EXPECT_EQ(nVersion, c.nVersion) << c.what;
        // Both output pointers may be left out.
        EXPECT_EQ(GetTransactionBlockHeight(c.txid), c.nHeight) << c.what;
    }
    EXPECT_EQ(GetTransactionBlockHeightIn(m_block.GetHash()), 1);
    // A null or unknown block hash counts as not yet in a block, hence 2.
    EXPECT_EQ(GetTransactionBlockHeightIn(uint256()), 2);
    EXPECT_EQ(GetTransactionBlockHeightIn(Marked(0x42)), 2);

    // An index record that cannot be read counts as not found; the coins are not asked instead.
    ASSERT_TRUE(m_db->WriteTxPositions({{unspent.GetHash(), CTxDiskPosition(m_pos.nFile, m_pos.nPos, 1)}}));
    // The record points at the first transaction's bytes, so the ids differ. The coins would have
    // said 1.
    EXPECT_EQ(GetTransactionBlockHeight(unspent.GetHash()), 2);
}

TEST_F(TxLookupTest, LocksByTransactionIdTakeTheMinedHeightAndVersion)
{
    g_nChainHeight = 1;
    // This transaction is in no block on disk and has no index record; its coins alone supply
    // height 1 and version 103.
    CMutableTransaction m;
    m.nVersion = 103;
    m.vin.emplace_back(Marked(0x31), 0);
    m.vout.emplace_back(1000, CScript() << OP_TRUE);
    const CTransaction mined(m);
    AddCoins(mined, 1);
    // 86,401 blocks after height 1: two months of 86,400 blocks, rounded up.
    const CTxOut locked(1000, CScript() << OP_TRUE, 1 + 86401);
    const CTxOut plain(1000, CScript() << OP_TRUE);
    // The unlock height 86,402 less the mined height 1 leaves a span of 86,401, which is over one
    // month and so counts as two.
    EXPECT_TRUE(IsTxOutLockedByTxid(mined.GetHash(), locked));
    EXPECT_EQ(GetLockMonth(mined.GetHash(), locked), 2);
    EXPECT_FALSE(IsTxOutLockedByTxid(mined.GetHash(), plain));
    EXPECT_EQ(GetLockMonth(mined.GetHash(), plain), 0);
    // Not found: no version, so nothing is locked.
    EXPECT_FALSE(IsTxOutLockedByTxid(Marked(0x42), locked));
    // The same output as above: the lock depends on the creator found by id, not on the output
    // alone.
    EXPECT_EQ(GetLockMonth(Marked(0x42), locked), 0);
    // Mined at the unlock height itself: a lock of no months.
    const CTxOut atOwnHeight(1000, CScript() << OP_TRUE, 1);
    EXPECT_THROW(GetLockMonth(mined.GetHash(), atOwnHeight), std::runtime_error);
}

} // namespace
