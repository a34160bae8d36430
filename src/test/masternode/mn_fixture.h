/*
 * Sets up a fake active chain, a coins cache, a fixed clock, two keys and scripted hook answers
 * for masternode tests. SetUp points the node's globals at objects the fixture owns, and TearDown
 * detaches them before those objects die. MakeCollateral puts a locked output into the coins and a
 * stored block and builds the chain; SignedAnnouncement then signs for that output. Blocks must be
 * stored before BuildChain, which places them, and side entries added after it, since it clears
 * the index. The hooks work on plain members, so a test steers by setting fields and checks by
 * reading what was recorded.
 */
#ifndef VESK_TEST_MASTERNODE_MN_FIXTURE_H
#define VESK_TEST_MASTERNODE_MN_FIXTURE_H

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/merkle.h>
#include <consensus/pow.h>
#include <consensus/subsidy.h>
#include <consensus/validation.h>
#include <key/key.h>
#include <key/pubkey.h>
#include <masternode/masternode.h>
#include <masternode/mnbroadcast.h>
#include <masternode/mnhooks.h>
#include <masternode/mnping.h>
#include <net/net.h>
#include <node/blockstorage.h>
#include <node/txlookup.h>
#include <node/chainstate.h>
#include <primitives/block.h>
#include <primitives/transaction.h>
#include <script/standard.h>
#include <storage/blocktree.h>
#include <storage/coins.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/key_fixture.h>
#include <util/clientversion.h>
#include <util/time.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

static constexpr CAmount MN_COIN = 100000000;

/** Holds the chain lock on another thread while it lives, as a busy message handler would. */
class CChainLockHolder
{
public:
    // Returns once the helper thread really owns g_chainLock, so a test can rely on the lock being
    // busy from the next statement on. The constructing thread must not hold g_chainLock itself,
    // or the helper could not take it and this wait would not end.
    CChainLockHolder()
        : m_thread([this] {
              LockGuard<RecursiveMutex> lock(g_chainLock);
              std::unique_lock<std::mutex> l(m_mutex);
              m_held = true;
              m_cv.notify_all();
              // Waiting gives up m_mutex but keeps g_chainLock. That lets the constructor take
              // m_mutex and see m_held while the chain lock stays occupied.
              m_cv.wait(l, [this] { return m_release; });
          })
    {
        std::unique_lock<std::mutex> l(m_mutex);
        m_cv.wait(l, [this] { return m_held; });
    }
    // Wakes the helper and joins it. After the join its LockGuard has been destroyed, so
    // g_chainLock is free again when the holder's scope ends.
    ~CChainLockHolder()
    {
        {
            // The flag changes under m_mutex so that the helper cannot miss the wake-up between
            // testing its predicate and going to sleep.
            std::lock_guard<std::mutex> l(m_mutex);
            m_release = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    // The running thread captured this, so the object has to stay at one address.
    CChainLockHolder(const CChainLockHolder&) = delete;
    CChainLockHolder& operator=(const CChainLockHolder&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_held = false;
    bool m_release = false;
    // Must stay the last member: members are built in declaration order, and the thread uses the
    // mutex, the condition variable and both flags as soon as it starts.
    std::thread m_thread;
};
// Counted in blocks, not seconds: six of these months are 518400 blocks.
static constexpr int64_t MN_MONTH_BLOCKS = 86400; // a lock month of version-103 outputs
static constexpr int64_t MN_NOW = 1700000000;

/**
 * A made-up active chain (entries only, each block 150 s after its parent) over an in-memory
 * coins cache, mocked time, two fixed keys and the record hooks reset to a recorder the test
 * can steer. Blocks that must be found by transaction lookups are written to disk and indexed.
 */
class MasternodeTest : public EllipticCurveTestOf<UtilEnvironmentTest>
{
protected:
    // The base environment comes first, then the parameters and clock, then the globals, and the
    // hooks last.
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        UseDataDir();
        SelectChainParams("main");
        SetMockedTime(MN_NOW);
        m_db = std::make_unique<CBlockIndexDB>(1 << 20, true);
        // The cache reads through to m_base, so it starts with no coins but those a test adds.
        m_cache = std::make_unique<CCoinsViewCache>(&m_base);
        // The globals are plain pointers; ownership stays with m_db and m_cache.
        g_pBlockIndexDB = m_db.get();
        g_pChainStateCache = m_cache.get();
        g_fTxIndexEnabled = true;
        {
            // Forgets block files recorded by an earlier test, so that StoreInBlock is given
            // positions from a fresh start.
            LockGuard<RecursiveMutex> lock(g_blockFileLock);
            vBlockFileInfo.clear();
            nLastBlockFileNum = 0;
            setBlockFileInfoToWrite.clear();
        }
        unsigned char secret[32];
        // Fixed consecutive bytes give two different key pairs that are the same on every run.
        for (int i = 0; i < 32; i++) secret[i] = static_cast<unsigned char>(0x11 + i);
        m_keyCollateral.SetSecret(secret, secret + 32, true);
        for (int i = 0; i < 32; i++) secret[i] = static_cast<unsigned char>(0x51 + i);
        m_keyMasternode.SetSecret(secret, secret + 32, true);
        m_pubCollateral = m_keyCollateral.DerivePubKey();
        m_pubMasternode = m_keyMasternode.DerivePubKey();
        InstallHooks();
    }
    void TearDown() override
    {
        // The installed lambdas captured this, so they have to be replaced before the fixture is
        // destroyed.
        SetMasternodeRecordHooks(CMasternodeRecordHooks());
        g_poolTransactionLookup.Reset();
        fFeeDeploymentLockedIn = false;
        fImporting = false;
        g_fReindexing = false;
        g_fTxIndexEnabled = false;
        // Cleared here because m_db and m_cache are freed with the fixture, after TearDown.
        g_pBlockIndexDB = nullptr;
        g_pChainStateCache = nullptr;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            ClearBlockIndexEntries();
        }
        {
            LockGuard<RecursiveMutex> lock(g_blockFileLock);
            vBlockFileInfo.clear();
            setBlockFileInfoToWrite.clear();
        }
        SetMockedTime(0);
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }

    // ---- Hooks the test steers -----------------------------------------------------------

    // The sync's stages, as the records see them: past the list, and finished.
    enum : int { SYNC_INITIAL = 0, SYNC_LIST = 2, SYNC_MNW = 3, SYNC_GOVERNANCE = 4, SYNC_FINISHED = 999 };
    /** The spork that stops payments to masternodes whose watchdog expired. */
    static constexpr int SPORK_REQUIRE_WATCHDOG = 10013;

    int m_syncAsset = SYNC_INITIAL;
    int m_listSize = 0;
    bool m_watchdogActive = false;
    std::set<int> m_activeSporks;
    bool m_localMasternode = false;
    COutPoint m_localOutpoint;
    std::vector<uint256> m_forgotten;
    std::vector<std::pair<uint256, uint256>> m_seenPingUpdates; // announcement hash, ping hash
    std::vector<uint256> m_seenPingsAdded;
    std::vector<std::string> m_bumps;
    std::vector<uint256> m_dirtyObjects;
    int m_manageCalls = 0;
    std::map<int, int> m_payeeVotes; // height -> votes for the collateral key's script

    // Installs a complete new set, which also drops hooks added later, such as a test's
    // findCollateral. The lambdas read the members when called, so changing m_syncAsset or
    // m_activeSporks takes effect without installing again.
    void InstallHooks()
    {
        CMasternodeRecordHooks hooks;
        // SYNC_MNW (3) counts as list synced but not as finished; SYNC_LIST (2) is still neither.
        hooks.isListSynced = [this] { return m_syncAsset > SYNC_LIST; };
        hooks.isSyncFinished = [this] { return m_syncAsset == SYNC_FINISHED; };
        hooks.listSize = [this] { return m_listSize; };
        hooks.isWatchdogActive = [this] { return m_watchdogActive; };
        hooks.isSporkActive = [this](int id) { return m_activeSporks.count(id) > 0; };
        // On false both output arguments are left untouched. On true the key is m_pubMasternode,
        // whatever outpoint the test chose.
        hooks.localMasternode = [this](COutPoint& outpoint, CPubKey& pubKey) {
            if (!m_localMasternode) return false;
            outpoint = m_localOutpoint;
            pubKey = m_pubMasternode;
            return true;
        };
        hooks.manageLocalMasternode = [this](CConnman&) { m_manageCalls++; };
        hooks.forgetSeenAnnouncement = [this](const uint256& hash) { m_forgotten.push_back(hash); };
        hooks.updateSeenAnnouncementPing = [this](const uint256& hash, const CMasternodePing& ping) {
            m_seenPingUpdates.emplace_back(hash, ping.GetHash());
        };
        hooks.addSeenPing = [this](const uint256& hash, const CMasternodePing&) { m_seenPingsAdded.push_back(hash); };
        hooks.bumpSyncActivity = [this](const std::string& caller) { m_bumps.push_back(caller); };
        hooks.markGovernanceObjectDirty = [this](const uint256& hash) { m_dirtyObjects.push_back(hash); };
        // Says yes just for the collateral key's script, and for a height present in m_payeeVotes
        // with at least nVotes. With {100: 6}, asking for 6 votes at height 100 is true and asking
        // for 7 is false; a height without an entry is false even for 0 votes.
        hooks.hasPayeeWithVotes = [this](int nHeight, const CScript& payee, int nVotes) {
            if (payee != PayScript(m_pubCollateral)) return false;
            const auto it = m_payeeVotes.find(nHeight);
            return it != m_payeeVotes.end() && it->second >= nVotes;
        };
        // Fake record answers, not the wiring: the cases steer the list, sync and sporks one by one.
        SetMasternodeRecordHooks(hooks);
    }

public:
    // ---- Chain and coins -----------------------------------------------------------------

    static uint256 ChainHash(int nHeight)
    {
        // The height goes into bytes 1 to 3, low byte first, so hashes differ for heights below
        // 2^24. Height 300 (0x12c) gives 0x2c in byte 1 and 0x01 in byte 2.
        uint256 h;
        h.begin()[0] = 0xab;
        h.begin()[1] = static_cast<unsigned char>(nHeight);
        h.begin()[2] = static_cast<unsigned char>(nHeight >> 8);
        h.begin()[3] = static_cast<unsigned char>(nHeight >> 16);
        h.begin()[31] = 0x01;
        return h;
    }
    // Height 0 lies 1000000 s before MN_NOW and height 100 lies 985000 s before it. Up to height
    // 6666 block times stay in the past of the mocked clock.
    static uint32_t ChainTime(int nHeight) { return static_cast<uint32_t>(MN_NOW - 1000000 + 150LL * nHeight); }

    /** Heights 0..nTipHeight on the active chain; m_blockAt replaces the made-up hash and time of a height. */
    void BuildChain(int nTipHeight)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // Starts from an empty index, so CBlockIndex pointers and side entries from before the
        // call must not be used afterwards. Stored blocks survive, because m_blockAt is read
        // again.
        ClearBlockIndexEntries();
        CBlockIndex* prev = nullptr;
        for (int h = 0; h <= nTipHeight; h++) {
            const auto it = m_blockAt.find(h);
            // A stored block is indexed under its real header hash, so that an entry can be
            // matched to the block read from disk. Other heights have no data behind them.
            CBlockIndex* p = FindOrAddBlockIndex(it == m_blockAt.end() ? ChainHash(h) : it->second.GetHash());
            p->pprev = prev;
            p->nHeight = h;
            p->nTime = it == m_blockAt.end() ? ChainTime(h) : it->second.nTime;
            if (it != m_blockAt.end()) {
                p->nStatus = BLOCK_HAVE_DATA;
                p->nFile = m_blockPos[h].nFile;
                p->nBlockDataPos = m_blockPos[h].nPos;
            }
            prev = p;
        }
        chainActive.SetTipIndex(prev);
    }
    /** An index entry outside the active chain (another branch's block) at the height. */
    CBlockIndex* AddSideEntry(const uint256& hash, int nHeight, uint32_t nTime)
    {
        // Neither pprev nor chainActive is set, so the entry can be found by hash but is not part
        // of the active chain.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CBlockIndex* p = FindOrAddBlockIndex(hash);
        p->nHeight = nHeight;
        p->nTime = nTime;
        return p;
    }

protected:
    static CScript PayScript(const CPubKey& pub) { return BuildScriptForDestination(pub.GetID()); }

    /** A version-103 transaction whose output 0 pays the key, locked nLockBlocks past nHeight. */
    static CTransaction CollateralTx(int nHeight, CAmount nValue, int64_t nLockBlocks, const CPubKey& pub,
                                     const std::vector<unsigned char>& reserve = {}, uint32_t salt = 0)
    {
        CMutableTransaction mtx;
        mtx.nVersion = 103;
        mtx.vin.resize(1);
        // The salt changes the spent outpoint and with it the transaction hash, so otherwise equal
        // collaterals can be told apart.
        mtx.vin[0].prevout = COutPoint(ChainHash(1000 + static_cast<int>(salt)), 0);
        // The third argument is an absolute height: a collateral at 50 locked for six months stays
        // locked until 518450.
        mtx.vout.emplace_back(nValue, PayScript(pub), nHeight + nLockBlocks);
        if (!reserve.empty()) mtx.vout[0].vReserve = reserve;
        return CTransaction(mtx);
    }

    // Touches the coins cache alone. The height given here is independent of the block
    // StoreInBlock makes, so a test can let the two disagree.
    void AddCoins(const CTransaction& tx, int nHeight)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CCoinsEditHandle coins = m_cache->EditNewCoins(tx.GetHash());
        coins->vout = tx.vout;
        coins->nTxHeight = nHeight;
        coins->nTxVersion = tx.nVersion;
    }

    /**
     * Writes a block holding the transaction to disk and indexes it; BuildChain puts it at the
     * height. Whole-block reads check the proof of work: fMine finds it (regtest targets only).
     */
    void StoreInBlock(const CTransaction& tx, int nHeight, bool fMine = false)
    {
        CBlock block;
        block.hashPrevBlock = ChainHash(nHeight - 1);
        block.nTime = ChainTime(nHeight);
        block.nBits = 0x207fffff;
        block.vtx = {tx};
        // The root is part of the header hash, so it has to be set before the nonce search.
        block.hashMerkleRoot = ComputeBlockMerkleRoot(block);
        while (fMine && !CheckProofOfWork(block.GetHash(), block.nBits, Params().GetConsensus())) block.nNonce++;
        CBlockDiskPosition pos;
        const unsigned int nSize = static_cast<unsigned int>(GetSerializeSize(block, SER_DISK, NODE_CLIENT_VERSION));
        CValidationState state;
        // A failed ASSERT leaves this helper but not the calling test, and m_blockAt then stays
        // without the block, so BuildChain would use the made-up hash.
        ASSERT_TRUE(FindBlockPos(state, pos, nSize + 8, static_cast<unsigned int>(nHeight), block.nTime));
        ASSERT_TRUE(WriteBlockToDisk(block, pos, Params().MessageStart()));
        ASSERT_TRUE(m_db->WriteTxPositions({{tx.GetHash(), CTxDiskPosition(pos.nFile, pos.nPos, 1)}}));
        // Both maps are filled together; BuildChain looks up the position for each height it finds
        // in m_blockAt.
        m_blockAt[nHeight] = block;
        m_blockPos[nHeight] = pos;
    }

    /** A collateral of 1000 VESK locked 6 months at nHeight, in coins and in a stored block, on a chain to nTipHeight. */
    COutPoint MakeCollateral(int nHeight, int nTipHeight, CAmount nValue = 1000 * MN_COIN, int64_t nLockBlocks = 6 * MN_MONTH_BLOCKS)
    {
        const CTransaction tx = CollateralTx(nHeight, nValue, nLockBlocks, m_pubCollateral);
        AddCoins(tx, nHeight);
        StoreInBlock(tx, nHeight);
        BuildChain(nTipHeight);
        return COutPoint(tx.GetHash(), 0);
    }

    static CNetworkEndpoint Endpoint(const std::string& dotted, uint16_t port)
    {
        unsigned int a, b, c, d;
        sscanf(dotted.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
        unsigned char ip[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        ip[12] = static_cast<unsigned char>(a);
        ip[13] = static_cast<unsigned char>(b);
        ip[14] = static_cast<unsigned char>(c);
        ip[15] = static_cast<unsigned char>(d);
        return CNetworkEndpoint(CNetworkAddress(ip), port);
    }

    /** A signed announcement with a signed ping on the block 12 below the tip. */
    CMasternodeBroadcast SignedAnnouncement(const COutPoint& outpoint, const CNetworkEndpoint& addr)
    {
        // Needs a built chain for the ping's block: with the tip at 100 the ping names height 88.
        // EXPECT is used because ASSERT cannot be used in a function that returns a value.
        CMasternodeBroadcast mnb;
        std::string strError;
        EXPECT_TRUE(CMasternodeBroadcast::Create(outpoint, addr, m_keyCollateral, m_pubCollateral, m_keyMasternode,
                                                 m_pubMasternode, strError, mnb))
            << strError;
        return mnb;
    }

    /** The inventory queued on a peer. */
    static std::vector<CInv> Queued(CNode* node)
    {
        LockGuard<RecursiveMutex> lock(node->cs_inventoryQueue);
        return node->vInventoryQueue;
    }
    static CNode* AddPeer(CConnman& connman, int nVersion)
    {
        // The port follows the version, 1210 for 70210 and 1209 for 70209, so such peers get
        // different endpoints.
        CNetworkEndpoint endpoint = Endpoint("1.2.3.4", static_cast<uint16_t>(1000 + nVersion % 1000));
        CNode* node = new CNode(connman.NewPeerId(), 0, 0, INVALID_SOCKET, CPeerAddress(endpoint, NODE_NETWORK), "", false, false);
        node->nPeerVersion = nVersion;
        connman.AddPeerForTesting(node);
        return node;
    }

    CKey m_keyCollateral;
    CKey m_keyMasternode;
    CPubKey m_pubCollateral;
    CPubKey m_pubMasternode;
    // Declared before m_cache, so it is destroyed after the cache that points to it.
    CCoinsView m_base;
    std::unique_ptr<CBlockIndexDB> m_db;
    std::unique_ptr<CCoinsViewCache> m_cache;
    // A test may erase a height here before BuildChain: the block then stays on disk and in the
    // transaction index but is off the active chain.
    std::map<int, CBlock> m_blockAt;
    std::map<int, CBlockDiskPosition> m_blockPos;
};

#endif // VESK_TEST_MASTERNODE_MN_FIXTURE_H
