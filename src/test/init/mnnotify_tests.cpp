/*
 * Drives the block-tip notifications of CMXNotificationInterface over a made-up regtest chain and
 * checks which globals and fee rates follow. The fixture builds the index entries, and a test
 * hands the adapter a new tip and a fork block, or sets the active tip and replays it. The adapter
 * updates the deployment flags, the relay rate and, through the registered setters, the wallet
 * rates. Much of this state is global, so TearDown restores it.
 */
#include <init/mnnotify.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/versionbits.h>
#include <masternode/masternode.h>
#include <masternode/mnman.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <policy/policy.h>
#include <test/fixtures/environment.h>
#include <zaplock/zaplock.h>

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

/**
 * Index entries of a regtest chain whose blocks all signal the fee deployment (bit 1): with
 * windows of 144 blocks it is STARTED below 143, LOCKED_IN from 287 and ACTIVE from 431, each
 * for the block after the entry. Wallet rates are recorded through the setters.
 */
class MasternodeNotificationTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        SelectChainParams("regtest");
        // Kept so that TearDown can give back the relay rate that was in force before the test.
        m_savedRelay = g_minRelayFeeRate;
        g_minRelayFeeRate = CFeePerKb(DEFAULT_MIN_RELAY_TX_FEE);
        fFeeDeploymentActive = false;
        fFeeDeploymentLockedIn = false;
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            g_deploymentStateCache.Clear();
        }
        CBlockIndex* prev = nullptr;
        // Heights 0 to 440 cover three full windows of 144 blocks, 0 to 431, plus a few entries in
        // the fourth, so tips on both sides of activation are available.
        for (int h = 0; h <= 440; h++) {
            // A deque keeps its elements in place as it grows at the end; in a vector, growth
            // would leave the pprev pointers dangling.
            CBlockIndex& index = m_entries.emplace_back();
            index.pprev = prev;
            index.nHeight = h;
            index.nTime = static_cast<uint32_t>(1600000000 + 150 * h);
            index.nVersion = VERSIONBITS_TOP_BITS | (1 << 1);
            // Comes after the parent and height are filled in, as the skip pointer is derived from
            // them.
            index.SetSkipPointer();
            prev = &index;
        }
        // The wallet is replaced by two recorders, the minimum fee first and the fallback fee
        // second. They capture the fixture, so TearDown must remove them before it is destroyed.
        SetWalletFeeRateSetters({[this](CAmount n) { m_minTxFee = n; }, [this](CAmount n) { m_fallbackFee = n; }});
    }
    void TearDown() override
    {
        SetWalletFeeRateSetters({});
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            g_deploymentStateCache.Clear();
            // The tip may point into m_entries, which dies with the fixture.
            chainActive.SetTipIndex(nullptr);
        }
        g_minRelayFeeRate = m_savedRelay;
        g_txMemPool.ResetFeeEstimator(m_savedRelay);
        fFeeDeploymentActive = false;
        fFeeDeploymentLockedIn = false;
        mnodeman.nCachedBlockHeight = 0;
        g_zaplock.Clear();
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }

    // The height is the position in the deque; valid values are 0 to 440.
    const CBlockIndex* At(int h) const { return &m_entries[static_cast<size_t>(h)]; }

    std::deque<CBlockIndex> m_entries;
    CFeePerKb m_savedRelay;
    // Starts at the rate expected before activation, so a setter that is never called reads the
    // same as one that restored it.
    CAmount m_minTxFee = 10000;
    CAmount m_fallbackFee = 20000;
    CConnman m_connman;
};

} // namespace

TEST_F(MasternodeNotificationTest, FeeRatesFollowTheDeployment)
{
    CMXNotificationInterface adapter(m_connman);
    const struct {
        int nTip;
        bool fActive, fLockedIn;
        CAmount relay, minTx, fallback;
    } steps[] = {
        {10, false, false, 10000, 10000, 20000},
        {300, false, true, 10000, 10000, 20000}, // locked in only: no switch
        {435, true, true, 1000, 1000, 1000},
        {436, true, true, 1000, 1000, 1000},
        {20, false, false, 10000, 10000, 20000}, // back below the activation
        {440, true, true, 1000, 1000, 1000},
    };
    // One adapter serves all steps, so each starts from the rates the previous one left. The drop
    // from 436 to 20 must undo the switch, and the step to 440 must make it again.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.nTip);
        // Initial download: the flags and rates are still kept.
        adapter.UpdatedBlockTip(At(s.nTip), At(s.nTip - 1), true);
        EXPECT_EQ(fFeeDeploymentActive.load(), s.fActive);
        EXPECT_EQ(g_fLargeBlocksActive.load(), s.fActive);
        EXPECT_EQ(fFeeDeploymentLockedIn.load(), s.fLockedIn);
        EXPECT_EQ(g_minRelayFeeRate.GetFeePerKb(), s.relay);
        EXPECT_EQ(m_minTxFee, s.minTx);
        EXPECT_EQ(m_fallbackFee, s.fallback);
    }
}

TEST_F(MasternodeNotificationTest, GivenOptionsPinTheirRates)
{
    // An option given by the user keeps its rate fixed in both directions. The relay rate is set
    // by hand below to the 50000 that 0.0005 stands for.
    SetCommandLine({"-minrelaytxfee=0.0005", "-fallbackfee=0.0003"});
    g_minRelayFeeRate = CFeePerKb(50000);
    CMXNotificationInterface adapter(m_connman);
    adapter.UpdatedBlockTip(At(440), At(439), true);
    EXPECT_TRUE(fFeeDeploymentActive);
    EXPECT_EQ(g_minRelayFeeRate.GetFeePerKb(), 50000);
    EXPECT_EQ(m_minTxFee, 1000);
    // Still the recorder's starting value, neither the 1000 of the deployment nor the 30000 of the
    // option: the setter was not used to change it.
    EXPECT_EQ(m_fallbackFee, 20000);
    adapter.UpdatedBlockTip(At(5), At(4), true);
    EXPECT_EQ(g_minRelayFeeRate.GetFeePerKb(), 50000);
    EXPECT_EQ(m_minTxFee, 10000);
    EXPECT_EQ(m_fallbackFee, 20000);
}

TEST_F(MasternodeNotificationTest, TipsReachTheManagersOutsideInitialDownload)
{
    CMXNotificationInterface adapter(m_connman);
    adapter.UpdatedBlockTip(At(100), At(99), true);
    // During initial download the masternode manager is not told of the tip, although flags and
    // rates are kept.
    EXPECT_EQ(mnodeman.nCachedBlockHeight, 0);

    adapter.UpdatedBlockTip(At(440), At(439), false);
    EXPECT_EQ(mnodeman.nCachedBlockHeight, 440);
    EXPECT_TRUE(fFeeDeploymentActive);

    // Blocks only taken off (the new tip is the fork block): nothing changes, nobody is told.
    adapter.UpdatedBlockTip(At(10), At(10), false);
    // Had the call been handled as a normal tip, the height would now be 10 and the rates back at
    // their values before activation.
    EXPECT_EQ(mnodeman.nCachedBlockHeight, 440);
    EXPECT_TRUE(fFeeDeploymentActive);
    EXPECT_EQ(g_minRelayFeeRate.GetFeePerKb(), 1000);
}

TEST_F(MasternodeNotificationTest, ReplayCurrentTip)
{
    CMXNotificationInterface adapter(m_connman);
    // An empty chain: no tip and no fork block, so nothing happens.
    adapter.ReplayCurrentTip();
    EXPECT_FALSE(fFeeDeploymentActive);
    EXPECT_EQ(g_minRelayFeeRate.GetFeePerKb(), 10000);

    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The tip is set under the chain lock, which the inner scope releases before the replay.
        // The cast is needed because At returns a const entry.
        chainActive.SetTipIndex(const_cast<CBlockIndex*>(At(440)));
    }
    // Repeats the notification for the tip already in place, so the flags and rates are set
    // without a new block arriving.
    adapter.ReplayCurrentTip();
    EXPECT_TRUE(fFeeDeploymentActive);
    EXPECT_TRUE(fFeeDeploymentLockedIn);
    EXPECT_EQ(g_minRelayFeeRate.GetFeePerKb(), 1000);
    EXPECT_EQ(m_fallbackFee, 1000);
}
