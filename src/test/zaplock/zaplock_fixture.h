/*
 * Prepares the global state that the lock manager reads and puts it back after each test. SetUp
 * builds a coins cache, a chain with heights 0 to 200 and a CZaplockMasternodeView whose answers
 * come from the fixture's own members, so a test steers the manager by filling m_masternodes,
 * m_local or m_feeDeployment. A test adds coins and masternodes first, builds a request from the
 * coins, then signs votes and delivers them. The view, the coins pointer and the chain are global,
 * so TearDown detaches them before the members behind them go.
 */
#ifndef VESK_TEST_ZAPLOCK_ZAPLOCK_FIXTURE_H
#define VESK_TEST_ZAPLOCK_ZAPLOCK_FIXTURE_H

#include <consensus/chainparams.h>
#include <key/key.h>
#include <key/messagesigner.h>
#include <key/pubkey.h>
#include <masternode/sync.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <spork/spork.h>
#include <storage/coinentry.h>
#include <storage/coins.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/policy_fixture.h>
#include <util/time.h>
#include <util/warnings.h>
#include <zaplock/zaplock.h>
#include <zaplock/zaplockview.h>

#include <map>
#include <memory>

#include <gtest/gtest.h>

/**
 * A chain of block index entries as the active chain, a coins cache over an empty base,
 * masternodes with fixed keys and chosen ranks behind the manager's view, and the manager empty.
 */
class ZaplockTest : public UtilEnvironmentTest
{
protected:
    static void SetUpTestSuite()
    {
        // The curve is started before the verify handle is made, and TearDownTestSuite undoes the
        // two in reverse order.
        StartEllipticCurve();
        s_verify = std::make_unique<CVerifyContextHandle>();
    }
    static void TearDownTestSuite()
    {
        s_verify.reset();
        StopEllipticCurve();
    }

    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        SelectChainParams("regtest");
        // The clock stands still until a test moves it, so expiry times can be checked to the
        // second.
        SetMockedTime(1700000000);
        m_cache = std::make_unique<CCoinsViewCache>(&m_base);
        // The global pointer only borrows the cache that m_cache owns; TearDown nulls it before
        // the cache is freed.
        g_pChainStateCache = m_cache.get();
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            ClearBlockIndexEntries();
        }
        SetChainHeight(200);
        g_sporkManager.Clear();
        g_zaplock.Clear();
        g_masternodeSync.ResetForTesting();
        fZaplockEnabled = true;
        nZaplockDepth = DEFAULT_ZAPLOCK_DEPTH;
        fLargeForkWarning = false;
        fInvalidChainWarning = false;

        CZaplockMasternodeView view;
        // The answers read the members when they are called, so masternodes added after SetUp are
        // found too. They capture this, which is why TearDown resets the view first.
        view.hasMasternode = [this](const COutPoint& o) { return m_masternodes.count(o) != 0; };
        view.lookupMasternodeKey = [this](const COutPoint& o, CPubKey& pub) {
            auto it = m_masternodes.find(o);
            if (it == m_masternodes.end()) return false;
            pub = it->second.key.DerivePubKey();
            return true;
        };
        view.getMasternodeRank = [this](const COutPoint& o, int nHeight, int nMinProtocol, int& nRank) {
            m_rankHeights.push_back(nHeight);
            EXPECT_EQ(nMinProtocol, ZAPLOCK_MIN_PROTOCOL);
            auto it = m_masternodes.find(o);
            // An unknown masternode and a negative rank give the same answer: no rank can be had.
            if (it == m_masternodes.end() || it->second.rank < 0) return false;
            nRank = it->second.rank;
            return true;
        };
        view.banByPoSe = [this](const COutPoint& o) { m_banned[o]++; };
        view.localMasternode = [this](COutPoint& o, CKey& key, CPubKey& pub) {
            if (!m_local) return false;
            o = m_localOutpoint;
            // The local outpoint must have been registered through Masternode before, as at throws
            // for a missing key.
            key = m_masternodes.at(o).key;
            pub = key.DerivePubKey();
            return true;
        };
        view.isFeeDeploymentActive = [this] { return m_feeDeployment; };
        // A fake list view, not the wiring: the cases choose ranks and record bans.
        SetZaplockMasternodeView(view);
    }

    void TearDown() override
    {
        ResetZaplockMasternodeView();
        g_zaplock.Clear();
        g_sporkManager.Clear();
        g_masternodeSync.ResetForTesting();
        fRunAsMasternode = false;
        fZaplockEnabled = true;
        nZaplockDepth = DEFAULT_ZAPLOCK_DEPTH;
        fLargeForkWarning = false;
        fInvalidChainWarning = false;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            // The active chain lets go of its tip before the index entries are cleared.
            chainActive.SetTipIndex(nullptr);
            ClearBlockIndexEntries();
        }
        g_pChainStateCache = nullptr;
        m_cache.reset();
        SetMockedTime(0);
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }

    /** The active chain is replaced by a fresh one of the height. */
    void SetChainHeight(int nHeight)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CBlockIndex* prev = nullptr;
        for (int h = 0; h <= nHeight; h++) {
            uint256 hash;
            // Bytes 0 to 2 hold the height, low byte first: height 300 gives 44, 1, 0. Byte 30
            // takes the low eight bits of a serial that runs on between calls, so a second chain
            // normally gets new entries instead of reusing those of the first. The fixed byte 31
            // keeps the hash from being null, for which FindOrAddBlockIndex returns no entry.
            hash.begin()[0] = static_cast<unsigned char>(h);
            hash.begin()[1] = static_cast<unsigned char>(h >> 8);
            hash.begin()[2] = static_cast<unsigned char>(h >> 16);
            hash.begin()[30] = static_cast<unsigned char>(++m_chainSerial);
            hash.begin()[31] = 0x7a;
            CBlockIndex* p = FindOrAddBlockIndex(hash);
            p->pprev = prev;
            p->nHeight = h;
            // Blocks are 150 seconds apart: height 200 gets 1600030000, well before the mocked
            // time of SetUp.
            p->nTime = 1600000000 + 150 * h;
            p->SetSkipPointer();
            prev = p;
        }
        chainActive.SetTipIndex(prev);
    }
    CBlockIndex* BlockAt(int nHeight)
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        return chainActive[nHeight];
    }

    /** An unspent coin created at the height; reserve bytes as given. */
    COutPoint AddCoin(int nHeight, CAmount nValue, std::vector<unsigned char> reserve = {})
    {
        CMutableTransaction mtx;
        mtx.vin.resize(1);
        // The serial in the input makes each transaction differ, so two coins of equal value and
        // height still get different outpoints.
        mtx.vin[0].prevout = COutPoint(uint256(), ++m_coinSerial);
        CTxOut out(nValue, CScript() << OP_TRUE, 0);
        if (!reserve.empty()) out.vReserve = reserve;
        mtx.vout.push_back(out);
        const CTransaction tx(mtx);
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            CCoinsEditHandle coins = m_cache->EditNewCoins(tx.GetHash());
            *coins = CCoinsEntry(tx, nHeight);
        }
        return COutPoint(tx.GetHash(), 0);
    }

    /** A request spending the outpoints, paying out nValueOut. */
    static CTxLockRequest Request(const std::vector<COutPoint>& inputs, CAmount nValueOut, uint32_t nTag = 0)
    {
        CMutableTransaction mtx;
        for (const COutPoint& o : inputs) mtx.vin.push_back(CTxIn(o, CScript(), 0xffffffff));
        mtx.vout.push_back(CTxOut(nValueOut, CScript() << OP_TRUE, 0));
        mtx.nLockTime = 0;
        // A tag adds a second output worth nTag zells, which changes the hash and lowers the fee
        // by that amount. Zero means no extra output.
        if (nTag) mtx.vout.push_back(CTxOut(nTag, CScript() << OP_TRUE, 0));
        return CTxLockRequest(CTransaction(mtx));
    }

    /** Masternode number n (1-based) with the rank; -1 for a rank that cannot be computed. */
    COutPoint Masternode(int n, int rank)
    {
        // The number fills a single byte here and in the key, so numbers 256 apart would be the
        // same masternode.
        uint256 h;
        h.begin()[0] = static_cast<unsigned char>(n);
        h.begin()[31] = 0x4d;
        const COutPoint o(h, 1);
        // Calling again with the same number replaces the entry, which is a way to change a rank.
        m_masternodes[o] = Entry{FixedKey(static_cast<unsigned char>(n)), rank};
        return o;
    }
    CTxLockVote SignedVote(const uint256& txHash, const COutPoint& input, const COutPoint& mn)
    {
        CTxLockVote vote(txHash, input, mn);
        // The key is looked up by outpoint, so mn must come from Masternode.
        EXPECT_TRUE(CMessageSignature::SignMessage(vote.GetSignedText(), vote.vchSig, m_masternodes.at(mn).key));
        return vote;
    }
    void SyncList()
    {
        // Six steps at most, so a sync that never finishes fails the assertion below instead of
        // looping forever.
        for (int i = 0; i < 6 && !g_masternodeSync.IsMasternodeListSynced(); i++) g_masternodeSync.SwitchToNextAsset(m_connman);
        ASSERT_TRUE(g_masternodeSync.IsMasternodeListSynced());
    }
    bool Deliver(const CTxLockVote& vote)
    {
        // The chain lock is taken before the manager's own; keep this order wherever both are
        // held.
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        LockGuard<RecursiveMutex> lock(g_zaplock.cs_zaplock);
        return g_zaplock.ProcessTxLockVote(nullptr, vote, m_connman);
    }
    void SetSpork(int nSporkId, int64_t nValue)
    {
        ASSERT_TRUE(g_sporkManager.SetPrivKey(std::string("cVmmRa8UB6pvAwNN9eVXps15enbs4dd4euteBAmQcBNnWWKm4wTd")));
        // The clock moves on one second per call, so two sporks set in a row are not signed at the
        // same time. Tests that count seconds must allow for it.
        SetMockedTime(GetTime() + 1);
        ASSERT_TRUE(g_sporkManager.SignAndRelaySpork(nSporkId, nValue, m_connman));
    }

    struct Entry {
        CKey key;
        int rank;
    };
    std::map<COutPoint, Entry> m_masternodes;
    // Number of bans per masternode; an outpoint that was never banned has no entry until it is
    // looked up with the index operator.
    std::map<COutPoint, int> m_banned;
    std::vector<int> m_rankHeights;
    bool m_local = false;
    COutPoint m_localOutpoint;
    bool m_feeDeployment = false;
    // Declared before m_cache, which points to it, so that the cache is destroyed first.
    CCoinsView m_base;
    std::unique_ptr<CCoinsViewCache> m_cache;
    CConnman m_connman;
    uint32_t m_coinSerial = 0;
    int m_chainSerial = 0;

private:
    // Shared by the tests of one suite; each derived fixture's suite makes and drops its own
    // handle in turn.
    static inline std::unique_ptr<CVerifyContextHandle> s_verify;
};

#endif // VESK_TEST_ZAPLOCK_ZAPLOCK_FIXTURE_H
