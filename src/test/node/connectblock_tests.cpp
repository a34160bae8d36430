/*
 * Runs whole blocks through connection and disconnection on a small regtest chain and checks the
 * coins, the index entries and the reject reasons that result. The fixture makes genesis the tip,
 * and a block that extends it goes through AcceptBlock, ConnectBlock on a child coin view, a flush
 * and UpdateTip, in that order. ConnectBlock writes the index database directly, so a test that
 * drops the view unflushed gets the state after a crash: index written, coins not. The chain,
 * caches and hooks are globals, so the tests hold g_chainLock around them and the tear-down resets
 * them.
 */
#include <node/connectblock.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/merkle.h>
#include <consensus/pow.h>
#include <consensus/subsidy.h>
#include <consensus/validation.h>
#include <consensus/versionbits.h>
#include <node/blockaccept.h>
#include <node/blockcheck.h>
#include <node/blockindexes.h>
#include <node/blockstorage.h>
#include <node/disconnect.h>
#include <node/txverify.h>
#include <primitives/script.h>
#include <storage/blocktree.h>
#include <storage/coindb.h>
#include <storage/coins.h>
#include <test/fixtures/db_fixture.h>
#include <test/fixtures/environment.h>
#include <util/ui_interface.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Uses the seed byte twenty times as the key hash, so different seeds give different scripts and
// addresses. The tests pay to these scripts but spend AddCoin's OP_1 coins, which need no
// signature.
CScript KeyHashScript(unsigned char seed)
{
    std::vector<unsigned char> hash(20, seed);
    return CScript() << OP_DUP << OP_HASH160 << hash << OP_EQUALVERIFY << OP_CHECKSIG;
}

/** Regtest with an in-memory block-tree database and coin database, and the genesis block as tip. */
class BlockConnectTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        UseDataDir();
        SelectChainParams("regtest");
        // The fixture owns this database, while the two globals below are raw pointers that
        // TearDown deletes. The cache reads through to the database, so the database must be made
        // first and freed last.
        m_coinsDB.reset(new CCoinsViewDB(1 << 20, true));
        g_pBlockIndexDB = new CBlockIndexDB(1 << 20, true);
        g_pChainStateCache = new CCoinsViewCache(m_coinsDB.get());
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CValidationState state;
        ASSERT_TRUE(AcceptBlock(Params().GenesisBlock(), state, Params(), &m_genesis, true, nullptr, nullptr));
        ASSERT_TRUE(ConnectBlock(Params().GenesisBlock(), state, m_genesis, *g_pChainStateCache));
        UpdateTip(m_genesis);
    }
    void TearDown() override
    {
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            ClearBlockIndexEntries();
            // The candidates and the deployment cache refer to index entries, so they have to be
            // emptied together with the entries.
            setBlockIndexCandidates.clear();
            g_deploymentStateCache.Clear();
            g_mapLockConflictBlocks.clear();
            delete g_pChainStateCache;
            g_pChainStateCache = nullptr;
            delete g_pBlockIndexDB;
            g_pBlockIndexDB = nullptr;
            g_nLocalStartSavePayeeHeight = 0;
        }
        {
            LockGuard<RecursiveMutex> lock(g_blockFileLock);
            vBlockFileInfo.clear();
            nLastBlockFileNum = 0;
            setBlockFileInfoToWrite.clear();
        }
        g_candyClaimTests.Reset();
        g_connectBlockHooks.Reset();
        m_coinsDB.reset();
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }

    /** A block on the tip with a coinbase paying to seed's key hash and the given transactions, mined. */
    static CBlock NextBlock(const std::vector<CMutableTransaction>& extra = {}, unsigned char seed = 1) REQUIRES(g_chainLock)
    {
        const CBlockIndex* parent = chainActive.Tip();
        CBlock block;
        block.nVersion = VERSIONBITS_TOP_BITS;
        block.hashPrevBlock = parent->GetBlockHash();
        block.nTime = parent->nTime + 150;
        block.nBits = GetNextWorkRequired(parent, &block, Params().GetConsensus());
        CMutableTransaction cb;
        cb.nVersion = 1;
        cb.vin.resize(1);
        // The height in the input script gives coinbases at different heights different hashes,
        // even for one seed. On the same parent the seed tells them apart, by way of the output
        // script.
        cb.vin[0].scriptSig = CScript().PushInt64(parent->nHeight + 1) << OP_0;
        cb.vout.emplace_back(50 * ZELLS_PER_COIN, KeyHashScript(seed));
        block.vtx.emplace_back(cb);
        for (const CMutableTransaction& m : extra) block.vtx.emplace_back(m);
        // The root goes in once the transaction list is final and before the nonce search, because
        // the proof of work is over a header that contains it.
        block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
        while (!CheckProofOfWork(block.GetHash(), block.nBits, Params().GetConsensus())) ++block.nNonce;
        return block;
    }
    /** Stores the block and connects it the way the tip moves: a child view flushed into the chain state. */
    static bool Connect(const CBlock& block, CValidationState& state) REQUIRES(g_chainLock)
    {
        // If AcceptBlock or ConnectBlock fails, the chain state's coins stay as they were, since
        // changes sit in the child view until the flush. The tip moves last, so that tip and coins
        // agree.
        CBlockIndex* pindex = nullptr;
        if (!AcceptBlock(block, state, Params(), &pindex, true, nullptr, nullptr)) return false;
        CCoinsViewCache view(g_pChainStateCache);
        if (!ConnectBlock(block, state, pindex, view)) return false;
        EXPECT_TRUE(view.Flush());
        UpdateTip(pindex);
        return true;
    }
    static uint256 CoinsHash() REQUIRES(g_chainLock)
    {
        // Flushes first so that the coins are in m_coinsDB when the stats are taken.
        EXPECT_TRUE(g_pChainStateCache->Flush());
        CCoinsViewStats stats;
        EXPECT_TRUE(g_pChainStateCache->GetStats(stats));
        return stats.hashSerialized;
    }
    /** A coin that exists only in the chain state, as if an earlier block had made it. */
    static COutPoint AddCoin(unsigned char seed, CAmount value, int nHeight, const CScript& script = CScript() << OP_1) REQUIRES(g_chainLock)
    {
        // The txid is made from the seed alone, so the same seed gives the same outpoint again,
        // and tests that need separate coins must pass separate seeds.
        uint256 txid;
        txid.begin()[0] = seed;
        txid.begin()[1] = 0xc0;
        CCoinsEditHandle coins = g_pChainStateCache->EditNewCoins(txid);
        coins->vout.assign(1, CTxOut(value, script));
        coins->nTxHeight = nHeight;
        coins->nTxVersion = 1;
        return COutPoint(txid, 0);
    }

    std::unique_ptr<CCoinsViewDB> m_coinsDB;
    CBlockIndex* m_genesis = nullptr;
};

// Builds twenty blocks, takes back those from height 10 up and connects them again, then compares
// a hash of the coins with the one from before. It fails if undoing and redoing a block do not
// cancel out exactly.
TEST_F(BlockConnectTest, InvalidateAndReconsiderRestoreTheTipAndTheCoins)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    std::vector<CBlock> blocks;
    for (int i = 1; i <= 20; i++) {
        CValidationState state;
        blocks.push_back(NextBlock({}, static_cast<unsigned char>(i)));
        ASSERT_TRUE(Connect(blocks.back(), state)) << i << " " << state.GetRejectReason();
    }
    ASSERT_EQ(chainActive.Height(), 20);
    const uint256 before = CoinsHash();
    CBlockIndex* tenth = chainActive[10];

    CValidationState state;
    ASSERT_TRUE(MarkBlockInvalid(state, Params().GetConsensus(), tenth)) << state.GetRejectReason();
    EXPECT_EQ(chainActive.Height(), 9);
    EXPECT_EQ(g_pChainStateCache->GetBestBlock(), chainActive[9]->GetBlockHash());
    EXPECT_EQ(tenth->nStatus & BLOCK_FAILED_MASK, uint32_t(BLOCK_FAILED_MASK));
    EXPECT_NE(CoinsHash(), before);
    // The coinbases of the disconnected blocks are gone from the coins.
    EXPECT_FALSE(g_pChainStateCache->HasCoins(blocks[14].vtx[0].GetHash()));

    ASSERT_TRUE(ClearInvalidBlockFlags(state, tenth));
    EXPECT_EQ(tenth->nStatus & BLOCK_FAILED_MASK, 0u);
    // Index 19 is height 20: clearing the flags on the tenth block must also make its last
    // descendant a candidate for the tip again.
    EXPECT_TRUE(setBlockIndexCandidates.count(mapBlockIndex[blocks[19].GetHash()]));
    // Best-chain activation connects them again; here each block goes through ConnectBlock in turn.
    for (int h = 10; h <= 20; h++) {
        CBlockIndex* pindex = mapBlockIndex[blocks[h - 1].GetHash()];
        CCoinsViewCache view(g_pChainStateCache);
        ASSERT_TRUE(ConnectBlock(blocks[h - 1], state, pindex, view)) << h << " " << state.GetRejectReason();
        ASSERT_TRUE(view.Flush());
        UpdateTip(pindex);
    }
    EXPECT_EQ(chainActive.Height(), 20);
    EXPECT_EQ(CoinsHash(), before);
}

TEST_F(BlockConnectTest, DisconnectWithoutUndoDataFailsAndChangesNothing)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CValidationState state;
    const CBlock block = NextBlock();
    ASSERT_TRUE(Connect(block, state));
    CBlockIndex* tip = chainActive.Tip();
    // Clears the flag and leaves the rest alone, so the failure comes from DisconnectBlock's check
    // of the flag and not from a file that cannot be read.
    tip->nStatus &= ~uint32_t(BLOCK_HAVE_UNDO_DATA);
    CCoinsViewCache view(g_pChainStateCache);
    dbtest::LogCapture log;
    EXPECT_FALSE(DisconnectBlock(block, state, tip, view));
    EXPECT_NE(log.Take().find("ERROR: DisconnectBlock(): no undo data available"), std::string::npos);
    // A refused disconnect must leave the view on the same block and the state valid, since
    // lacking undo data says nothing against the block.
    EXPECT_EQ(view.GetBestBlock(), tip->GetBlockHash());
    EXPECT_TRUE(state.IsValid());
}

TEST_F(BlockConnectTest, SignatureOperationLimit)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    for (const auto& c : {std::make_pair(20000, true), std::make_pair(20001, false)}) {
        CMutableTransaction spend;
        spend.nVersion = 1;
        CValidationState state;
        CBlock block = NextBlock();
        // The coinbase's own script counts 1 per OP_CHECKSIG; its key-hash output already has one.
        CMutableTransaction cb(block.vtx[0]);
        // Brings the total to c.first: 19999 here plus 1 in the key-hash output makes 20000, which
        // passes, while 20000 plus 1 makes 20001, which does not. The value of 0 keeps the reward
        // check out of the way.
        cb.vout.emplace_back(0, CScript(std::vector<unsigned char>(c.first - 1, OP_CHECKSIG)));
        block.vtx[0] = CTransaction(cb);
        // A local index entry, not in mapBlockIndex, is enough here, as ConnectBlock is called
        // with its last argument true. The coinbase was changed after mining, so the merkle root
        // no longer fits, and the case at the limit has to pass all the same.
        CBlockIndex entry;
        entry.pprev = chainActive.Tip();
        entry.nHeight = 1;
        entry.nTime = block.nTime;
        CCoinsViewCache view(g_pChainStateCache);
        EXPECT_EQ(ConnectBlock(block, state, &entry, view, true), c.second) << c.first;
        if (!c.second) {
            EXPECT_EQ(state.GetRejectReason(), "bad-blk-sigops");
        }
    }
}

// With no payment check installed, the coinbase may take the reward and not one zell more.
TEST_F(BlockConnectTest, CoinbaseMayNotPayMoreThanTheReward)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    for (const auto& c : {std::make_pair(CAmount(0), true), std::make_pair(CAmount(1), false)}) {
        CBlock block = NextBlock();
        CBlockIndex entry;
        entry.pprev = chainActive.Tip();
        entry.nHeight = chainActive.Height() + 1;
        entry.nTime = block.nTime;
        // The block has no transaction besides the coinbase, so the fees passed in are 0 and the
        // result is the full amount that the coinbase may pay.
        const CAmount reward = GetConnectBlockReward(block, entry, 0, Params().GetConsensus());
        CMutableTransaction cb(block.vtx[0]);
        cb.vout[0].nValue = reward + c.first;
        block.vtx[0] = CTransaction(cb);
        CValidationState state;
        CCoinsViewCache view(g_pChainStateCache);
        EXPECT_EQ(ConnectBlock(block, state, &entry, view, true), c.second) << c.first;
        if (!c.second) {
            EXPECT_EQ(state.GetRejectReason(), "bad-cb-amount");
        }
    }
}

TEST_F(BlockConnectTest, InputsFromBeforeTheForkAreForbiddenFromTheForbidHeight)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const int32_t savedHeight = g_nChainHeight.load();
    // The rule goes by g_nChainHeight, set below, and not by the height of the block, which is 1
    // in both cases. One below the forbid height the old coin may still be spent; at that height
    // it may not.
    for (const auto& c : {std::make_pair(g_nForbidStartHeight - 1, true), std::make_pair(g_nForbidStartHeight, false)}) {
        // The coin's height is the highest that is still before the fork. Neither round flushes
        // its view, so the second starts from the same coins and tip.
        const COutPoint old = AddCoin(1, 5000, g_nForkHeight - 1);
        CMutableTransaction spend;
        spend.nVersion = 1;
        spend.vin.emplace_back(old);
        spend.vout.emplace_back(4000, CScript() << OP_1);
        const CBlock block = NextBlock({spend});
        CBlockIndex* pindex = nullptr;
        CValidationState state;
        ASSERT_TRUE(AcceptBlock(block, state, Params(), &pindex, true, nullptr, nullptr));
        CCoinsViewCache view(g_pChainStateCache);
        g_nChainHeight = c.first;
        EXPECT_EQ(ConnectBlock(block, state, pindex, view), c.second) << c.first;
        g_nChainHeight = savedHeight;
        if (!c.second) {
            EXPECT_EQ(state.GetRejectReason(), "bad-txns-forbid");
            int32_t score = 0;
            EXPECT_TRUE(state.IsInvalid(score));
            EXPECT_EQ(score, 100);
        }
    }
}

TEST_F(BlockConnectTest, OverwriteRuleHasNoExemptBlocks)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    ConsensusParams params = Params().GetConsensus();
    params.hashBip34Block = uint256();
    // The BIP34 height lies far above the heights tried, so the rule is still in force for them.
    // 91842 and 91880 are the heights that Bitcoin exempts from its overwrite rule; here they get
    // the same answer as 5.
    params.nBip34Height = 100000000;
    for (int h : {91842, 91880, 5}) {
        uint256 hash;
        hash.begin()[0] = static_cast<unsigned char>(h);
        CBlockIndex entry;
        entry.pBlockHash = &hash;
        entry.nHeight = h;
        EXPECT_TRUE(IsOverwriteRuleEnforced(&entry, params)) << h;
    }
    // Past the BIP34 block the rule is dropped.
    CBlockIndex parent;
    uint256 parentHash;
    parentHash.begin()[0] = 0x34;
    parent.pBlockHash = &parentHash;
    parent.nHeight = 7;
    // The rule is dropped once the ancestor at nBip34Height has the hash hashBip34Block. The child
    // at height 8 has such an ancestor in its parent at 7.
    params.nBip34Height = 7;
    params.hashBip34Block = parentHash;
    CBlockIndex child;
    child.pprev = &parent;
    child.nHeight = 8;
    child.pBlockHash = &parentHash;
    EXPECT_FALSE(IsOverwriteRuleEnforced(&child, params));
}

TEST_F(BlockConnectTest, ForkFirstBlockRewardIsFeesPlusTheForkAmount)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CScript payee = KeyHashScript(9);
    SetForkFirstBlockPayee(payee);
    uint256 parentHash;
    parentHash.begin()[5] = 0x77;
    CBlockIndex* parent = FindOrAddBlockIndex(parentHash);
    parent->nHeight = g_nForkHeight - 1;
    parent->nTime = 1600000000;
    parent->nBits = 0x207fffff;
    // The fork block's version reads the deployments at the parent's period boundary: the
    // entries down to it, and none of the deployments started there.
    const int period = Params().GetConsensus().nRuleChangeWindow;
    // Builds the entries from below the parent down to the period boundary. With a period of 10
    // and a fork height of 37 there would be 7 entries, at heights 29 to 35, below a parent at 36;
    // 29 % 10 is 9, which is period - 1. The remainder must not be 0, as below.back() is used.
    std::deque<CBlockIndex> below(g_nForkHeight % period);
    for (size_t i = 0; i < below.size(); i++) {
        below[i].nHeight = g_nForkHeight - 1 - static_cast<int>(below.size() - i);
        below[i].nTime = 1600000000 - 150 * static_cast<uint32_t>(below.size() - i);
        below[i].pprev = i ? &below[i - 1] : nullptr;
    }
    parent->pprev = &below.back();
    ASSERT_EQ(below.front().nHeight % period, period - 1);
    // Seeds the cache for the boundary entry, so the state lookup stops there and does not need
    // the entries before front, which has no parent.
    for (auto& cache : g_deploymentStateCache.caches) cache[&below.front()] = THRESHOLD_DEFINED;
    ASSERT_EQ(GetNextBlockVersion(parent, Params().GetConsensus(), false), VERSIONBITS_TOP_BITS);
    const CBlock fork = CreateForkFirstBlock(parent, VERSIONBITS_TOP_BITS, ForkFirstBlockTime(*parent), FORK_FIRST_BLOCK_BITS, payee);
    CBlockIndex entry;
    entry.pprev = parent;
    entry.nHeight = g_nForkHeight;
    EXPECT_EQ(GetConnectBlockReward(fork, entry, 1234, Params().GetConsensus()), 1234 + 2100000000000000LL);
    // One second later the block is no longer the fork's first block, so the fork amount falls
    // away and the reward is the fees plus the usual subsidy, worked out from the parent.
    CBlock other = fork;
    other.nTime += 1;
    EXPECT_EQ(GetConnectBlockReward(other, entry, 1234, Params().GetConsensus()),
              1234 + CalcBlockSubsidy(int32_t(parent->nBits), parent->nHeight, Params().GetConsensus(), false));
    // These three undo what would outlive the test body: the payee is global, the parent stays in
    // the index until TearDown and must not point into the local deque, and the cache is keyed by
    // the addresses of its entries.
    SetForkFirstBlockPayee(CScript());
    parent->pprev = nullptr;
    g_deploymentStateCache.Clear();
}


/** A transaction spending the outpoint with one payload output of the reserve to seed's key hash. */
CMutableTransaction PayloadTx(const COutPoint& in, const std::vector<unsigned char>& reserve, unsigned char seed)
{
    CMutableTransaction m;
    m.nVersion = 1;
    m.vin.emplace_back(in);
    // The output pays 0, so the whole coin goes to fees. The payload travels in the output's
    // reserve field.
    CTxOut out(0, KeyHashScript(seed));
    out.vReserve = reserve;
    m.vout.push_back(out);
    return m;
}

std::string AddressOf(unsigned char seed)
{
    std::string address;
    EXPECT_TRUE(GetTxOutAddress(CTxOut(0, KeyHashScript(seed)), &address));
    return address;
}

TEST_F(BlockConnectTest, PermissionZeroReplacesOneAndComesBackOnDisconnect)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    uint256 appId;
    appId.begin()[0] = 0xa9;
    const std::string user = AddressOf(7);
    // The value stored with a permission is a block height. The block below writes its own, 1, so
    // the 3 here marks the entry from before it.
    ASSERT_TRUE(g_pBlockIndexDB->UpdateAuthIndex({{CAuth_IndexKey(appId, user, 1), 3}}));

    CAuthData auth;
    auth.setType = 1;
    auth.userAddress = user;
    auth.auth = 0;
    const COutPoint fee = AddCoin(2, 100000, 1);
    const CBlock block = NextBlock({PayloadTx(fee, FillAuthData(AddressOf(5), CAppHeader(1, appId, 101), auth), 5)});
    CValidationState state;
    ASSERT_TRUE(Connect(block, state)) << state.GetRejectReason();
    std::map<uint32_t, int> stored;
    ASSERT_TRUE(g_pBlockIndexDB->ReadAuthIndex(appId, user, stored));
    // Setting permission 0 removes 1 as well as adding itself, so one entry is left, with the new
    // block's height.
    EXPECT_EQ(stored, (std::map<uint32_t, int>{{0, 1}}));

    CCoinsViewCache view(g_pChainStateCache);
    ASSERT_TRUE(DisconnectBlock(block, state, chainActive.Tip(), view)) << state.GetRejectReason();
    stored.clear();
    ASSERT_TRUE(g_pBlockIndexDB->ReadAuthIndex(appId, user, stored));
    EXPECT_EQ(stored, (std::map<uint32_t, int>{{1, 3}}));
}

TEST_F(BlockConnectTest, AnAddIssueLeavesWhatItAddedInTheIndexUntilItsBlockIsTakenBack)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    uint256 assetId;
    assetId.begin()[0] = 0xad;
    CCommonData data;
    data.assetId = assetId;
    data.amount = 250;
    const CMutableTransaction add = PayloadTx(AddCoin(6, 100000, 1), FillCommonData(CAppHeader(1, uint256(), 201), data), 6);
    const CBlock block = NextBlock({add});
    CValidationState state;
    ASSERT_TRUE(Connect(block, state)) << state.GetRejectReason();
    // The sum of the asset's add issues reads it there, whether or not the block is still on disk.
    const CAddIssueAmount_IndexKey key(assetId, CTransaction(add).GetHash());
    int64_t nAmount = 0;
    ASSERT_TRUE(g_pBlockIndexDB->ReadAddIssueAmount(key, nAmount));
    EXPECT_EQ(nAmount, 250);
    // The key has both asset and transaction, so the right transaction under another asset finds
    // nothing.
    EXPECT_FALSE(g_pBlockIndexDB->ReadAddIssueAmount(CAddIssueAmount_IndexKey(uint256(), key.txid), nAmount));

    CCoinsViewCache view(g_pChainStateCache);
    ASSERT_TRUE(DisconnectBlock(block, state, chainActive.Tip(), view)) << state.GetRejectReason();
    EXPECT_FALSE(g_pBlockIndexDB->ReadAddIssueAmount(key, nAmount));
}

TEST_F(BlockConnectTest, TwoClaimsOfOneCandyAreCountedOnceAsTheirSumAndExactlyOnceAfterAReplay)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    static COutPoint candy;
    candy = AddCoin(3, 1000000, 1);
    CCandyClaimTests tests;
    tests.IsCandyPoolClaim = [](const CTxIn& in, const CTxOut&) { return in.prevout == candy; };
    tests.IsUncheckedClaimInput = [](const CTransaction& tx, unsigned int n, const CTxOut&) { return tx.vin[n].prevout == candy; };
    g_candyClaimTests.Set(tests);

    uint256 assetId;
    assetId.begin()[0] = 0xc4;
    const CGetCandyCount_IndexKey key(assetId, candy);
    // The count starts at 100, and 40 + 2 must bring it to 142. Adding each claim to the stored
    // 100 on its own would leave 140 or 102, whichever was written last.
    ASSERT_TRUE(g_pBlockIndexDB->WriteGetCandyCountIndex(key, 100));
    std::vector<CMutableTransaction> claims;
    for (int64_t amount : {40, 2}) {
        CGetCandyData claim;
        claim.assetId = assetId;
        claim.amount = amount;
        claims.push_back(PayloadTx(candy, FillGetCandyData(CAppHeader(1, uint256(), 206), claim), static_cast<unsigned char>(amount)));
    }
    const CBlock block = NextBlock(claims);
    CBlockIndex* pindex = nullptr;
    CValidationState state;
    ASSERT_TRUE(AcceptBlock(block, state, Params(), &pindex, true, nullptr, nullptr));
    int64_t total = 0;
    {
        CCoinsViewCache view(g_pChainStateCache);
        ASSERT_TRUE(ConnectBlock(block, state, pindex, view)) << state.GetRejectReason();
        ASSERT_TRUE(g_pBlockIndexDB->ReadGetCandyCountIndex(key, total));
        EXPECT_EQ(total, 142);
        // The coins of this connection never reach the chain state, as after a crash before the flush.
    }
    // Replaying the block after the restart counts its claims once, not twice.
    CCoinsViewCache view(g_pChainStateCache);
    // The first connection's count is still in the index although its coins were dropped. Adding
    // the claims on top again would give 184, so the replay must start from the count before the
    // block.
    ASSERT_TRUE(ConnectBlock(block, state, pindex, view)) << state.GetRejectReason();
    ASSERT_TRUE(g_pBlockIndexDB->ReadGetCandyCountIndex(key, total));
    EXPECT_EQ(total, 142);
    ASSERT_TRUE(view.Flush());
    UpdateTip(pindex);

    CCoinsViewCache back(g_pChainStateCache);
    dbtest::LogCapture log;
    const bool fDisconnected = DisconnectBlock(block, state, pindex, back);
    ASSERT_TRUE(fDisconnected) << log.Take();
    ASSERT_TRUE(g_pBlockIndexDB->ReadGetCandyCountIndex(key, total));
    EXPECT_EQ(total, 100);
}

TEST_F(BlockConnectTest, EntriesOfABlockThatNeverReachedTheChainStateGoWhenAnotherBlockTakesItsHeight)
{
    // The start-up's reads for the next block look for such entries first; they must still go.
    for (const bool fWarmedAtStart : {false, true}) {
        SCOPED_TRACE(fWarmedAtStart ? "warmed at the start" : "not warmed");
        TearDown();
        SetUp();
        CValidationState state;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            CAssetData asset;
            asset.shortName = "ZQX";
            asset.assetName = "zqxcoin";
            asset.totalAmount = 1000;
            asset.firstIssueAmount = 1000;
            asset.firstActualAmount = 1000;
            const COutPoint fee = AddCoin(4, 100000, 1);
            // Seed 1 here and 2 for the other block give two different coinbases and so two
            // different blocks at height 1.
            const CBlock lost = NextBlock({PayloadTx(fee, FillIssueData(CAppHeader(1, uint256(), 200), asset), 8)}, 1);
            CBlockIndex* pindex = nullptr;
            ASSERT_TRUE(AcceptBlock(lost, state, Params(), &pindex, true, nullptr, nullptr));
            // This view goes away unflushed: the asset's entries are in the index database while
            // the chain state still stands at genesis.
            CCoinsViewCache view(g_pChainStateCache);
            ASSERT_TRUE(ConnectBlock(lost, state, pindex, view)) << state.GetRejectReason();
        }
        // After the restart a different block connects at the same height.
        if (fWarmedAtStart) WarmNextBlockReads();
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CNameIndexValue name;
        const CBlock other = NextBlock({}, 2);
        // Connecting at height 1 has to find the leftover entries of the lost block and remove
        // them. Otherwise the index would list an asset that no connected block issued.
        ASSERT_TRUE(Connect(other, state)) << state.GetRejectReason();
        EXPECT_FALSE(g_pBlockIndexDB->ReadShortNameIndex("zqx", name));
        std::vector<uint256> ids;
        EXPECT_FALSE(g_pBlockIndexDB->ReadAssetIdList(ids));
    }
}

// The issued assets of a block reach the window's listeners only once the masternode sync is past
// its waiting stage, all of them in one notice in block order.
TEST_F(BlockConnectTest, IssuedAssetsAreAnnouncedOncePastTheSyncWait)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    std::vector<std::vector<uint256>> heard;
    // Disconnects when the test ends, and is declared after heard so that it goes before the
    // vector its lambda writes to.
    const boost::signals2::scoped_connection listener =
        g_clientNotifier.AssetsFoundInBlock.connect([&heard](const std::vector<uint256>& ids) { heard.push_back(ids); });
    unsigned char seed = 10;
    for (const bool fPastWaiting : {false, true}) {
        SCOPED_TRACE(fPastWaiting ? "past the wait" : "waiting");
        g_connectBlockHooks.Update(
            [fPastWaiting](CConnectBlockHooks& h) { h.masternodeSyncPastWaiting = [fPastWaiting] { return fPastWaiting; }; });
        heard.clear();
        std::vector<CMutableTransaction> issues;
        std::vector<uint256> ids;
        for (const char* name : {"ZZA", "AAB"}) {
            CAssetData asset;
            // The chain goes on from one round to the next, so the suffix keeps the names apart:
            // ZZA0 and AAB0 first, then ZZA1 and AAB1.
            asset.shortName = std::string(name) + (fPastWaiting ? "1" : "0");
            asset.assetName = asset.shortName + " token";
            asset.totalAmount = asset.firstIssueAmount = asset.firstActualAmount = 1000;
            ids.push_back(HashAssetIssue(asset, SER_GETHASH, TX_PROTOCOL_VERSION));
            issues.push_back(PayloadTx(AddCoin(seed, 100000, 1), FillIssueData(CAppHeader(1, uint256(), 200), asset), seed));
            ++seed;
        }
        // The larger id first, so a notice in id order would show.
        if (ids[0] < ids[1]) {
            // Ids and transactions are swapped together, so ids[i] still belongs to issues[i] and
            // ids is in the block's order.
            std::swap(ids[0], ids[1]);
            std::swap(issues[0], issues[1]);
        }
        CValidationState state;
        ASSERT_TRUE(Connect(NextBlock(issues, seed), state)) << state.GetRejectReason();
        if (fPastWaiting) {
            EXPECT_EQ(heard, std::vector<std::vector<uint256>>{ids});
        } else {
            EXPECT_TRUE(heard.empty());
        }
    }
}

TEST_F(BlockConnectTest, PayeeRecordsGoBackToTheirValueBeforeTheBlock)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const std::string once(40, 'a'), thrice(40, 'b');
    ASSERT_TRUE(g_pBlockIndexDB->WriteMasternodePayeeIndex(once, CMasternodePayee_IndexValue(1088900, 100, 1)));
    ASSERT_TRUE(g_pBlockIndexDB->WriteMasternodePayeeIndex(thrice, CMasternodePayee_IndexValue(1088901, 101, 3)));
    // The first journal has no prior value, so rolling it back removes the record. The second has
    // one, with 2 payments at height 1088850, and rolling back puts that in place of the 3.
    CBlockIndexJournal first, second;
    first.strPayee = once;
    second.strPayee = thrice;
    second.payeePrior.fPresent = true;
    second.payeePrior.value = CMasternodePayee_IndexValue(1088850, 90, 2);
    CValidationState state;
    ASSERT_TRUE(RollBackBlockJournal(CBlockJournalKey(1088900, uint256()), first, state));
    ASSERT_TRUE(RollBackBlockJournal(CBlockJournalKey(1088901, uint256()), second, state));
    EXPECT_FALSE(g_pBlockIndexDB->HasMasternodePayeeIndex(once));
    CMasternodePayee_IndexValue value;
    ASSERT_TRUE(g_pBlockIndexDB->ReadMasternodePayeeIndex(thrice, value));
    EXPECT_EQ(value.nPayeeTimes, 2);
    EXPECT_EQ(value.nHeight, 1088850);
    // The rollback also updates the in-memory map, which has a mutex of its own. The payee without
    // a prior value counts 0 there.
    LockGuard<Mutex> payees(g_masternodePayeeMutex);
    EXPECT_EQ(g_mapMasternodePayee[once].nPayeeTimes, 0);
    EXPECT_EQ(g_mapMasternodePayee[thrice].nPayeeTimes, 2);
    // TearDown does not touch this map, so the test empties it itself.
    g_mapMasternodePayee.clear();
}

TEST(IndexAddressTest, TemplatesAndTheirTypes)
{
    const std::vector<unsigned char> key(33, 0x02);
    const CScript p2pk = CScript() << key << OP_CHECKSIG;
    const CScript p2pkh = KeyHashScript(0x11);
    const CScript p2sh = CScript() << OP_HASH160 << std::vector<unsigned char>(20, 0x22) << OP_EQUAL;
    blob160 hash;
    EXPECT_EQ(GetIndexAddress(p2pk, hash), 1u);
    // A bare key is indexed by its hash, so it shares type 1 with a key-hash output, while a
    // script hash has type 2.
    EXPECT_EQ(hash, Hash160OfBytes(key));
    EXPECT_EQ(GetIndexAddress(p2pkh, hash), 1u);
    EXPECT_EQ(hash, blob160(std::vector<unsigned char>(20, 0x11)));
    EXPECT_EQ(GetIndexAddress(p2sh, hash), 2u);
    EXPECT_EQ(hash, blob160(std::vector<unsigned char>(20, 0x22)));
    // hash still holds the 0x22 bytes from the call before, so this shows that an unknown script
    // resets it and does not leave an old address behind.
    EXPECT_EQ(GetIndexAddress(CScript() << OP_1, hash), 0u);
    EXPECT_EQ(hash, blob160());
}

} // namespace
