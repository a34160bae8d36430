#include <masternode/sync.h>

#include <consensus/chainparams.h>
#include <net/fulfilled.h>
#include <p2p/messages.h>
#include <net/net.h>
#include <net/netbase.h>
#include <p2p/peerstate.h>
#include <primitives/streams.h>
#include <test/fixtures/chainstate_fixture.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/fake_peers.h>
#include <test/fixtures/log_capture.h>
#include <util/time.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr int64_t START = 1800000000;

struct Sent {
    int peer;
    std::string command;
    std::string payload;
};

// Fake peers without sockets on a mocked clock; the sync starts as in a fresh process.
template <typename Base>
class SyncFixture : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        SetMockedTime(START);
        g_fulfilledRequests.Clear();
        g_masternodeSyncHooks.Reset();
        g_masternodeSync.ResetForTesting();
        SetSentMessageObserver([this](const CNode& node, const std::string& cmd, int, const std::string& p) {
            sent.push_back(Sent{node.nPeerId, cmd, p});
        });
    }
    void TearDown() override
    {
        SetSentMessageObserver(nullptr);
        EndPeerStates(*connman);
        connman.reset();
        g_masternodeSyncHooks.Reset();
        g_masternodeSync.ResetForTesting();
        g_fulfilledRequests.Clear();
        SetMockedTime(0);
        Base::TearDown();
    }
    CNode* NewPeer(int version = PEER_PROTOCOL_VERSION, bool inbound = false)
    {
        CNode* node = NewFakePeer(*connman, "10.8.0." + std::to_string(++nPeers), inbound);
        node->nPeerVersion = version;
        node->fHandshakeDone = true;
        connman->AddPeerForTesting(node);
        return node;
    }
    /** Six ticks: exactly one of them runs the body. */
    void TickBody()
    {
        for (int i = 0; i < MASTERNODE_SYNC_TICK_SECONDS; i++) g_masternodeSync.ProcessTick(*connman);
    }
    void Advance(int64_t seconds)
    {
        now += seconds;
        SetMockedTime(now);
    }
    /** From a fresh state to the given asset, through the ordinary switches. */
    void SwitchTo(int asset)
    {
        for (int i = 0; i < 6 && g_masternodeSync.GetAssetID() != asset; i++) g_masternodeSync.SwitchToNextAsset(*connman);
        ASSERT_EQ(g_masternodeSync.GetAssetID(), asset);
    }
    size_t Count(const std::string& command) const
    {
        size_t n = 0;
        for (const Sent& s : sent) n += s.command == command;
        return n;
    }

    std::unique_ptr<CConnman> connman = std::make_unique<CConnman>();
    std::vector<Sent> sent;
    int64_t now = START;
    int nPeers = 0;
};

class MainSyncTest : public SyncFixture<UtilEnvironmentTest>
{
protected:
    void SetUp() override
    {
        SyncFixture<UtilEnvironmentTest>::SetUp();
        this->UseDataDir();
        SelectChainParams("main");
    }
};

class RegtestSyncTest : public SyncFixture<ChainStateFixture>
{
};

} // namespace

TEST_F(MainSyncTest, NamesTextsAndTheFailedAssetRefusal)
{
    EXPECT_EQ(CMasternodeSync::AssetNameOf(7), "UNKNOWN");
    EXPECT_EQ(CMasternodeSync::AssetNameOf(-1), "MASTERNODE_SYNC_FAILED");
    EXPECT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_INITIAL);
    EXPECT_EQ(g_masternodeSync.StatusText(), "Synchroning blockchain...");
    EXPECT_EQ(g_masternodeSync.GetAssetStartTime(), START);

    const char* const names[] = {"MASTERNODE_SYNC_WAITING", "MASTERNODE_SYNC_LIST", "MASTERNODE_SYNC_MNW",
                                 "MASTERNODE_SYNC_GOVERNANCE", "MASTERNODE_SYNC_FINISHED"};
    for (const char* name : names) {
        g_masternodeSync.SwitchToNextAsset(*connman);
        EXPECT_EQ(g_masternodeSync.AssetName(), name);
    }
    EXPECT_TRUE(g_masternodeSync.IsSynced());
    EXPECT_EQ(g_masternodeSync.StatusText(), "Synchronization finished");
    // From the finished asset the switch stays there.
    g_masternodeSync.SwitchToNextAsset(*connman);
    EXPECT_TRUE(g_masternodeSync.IsSynced());

    NewPeer(70205);
    g_masternodeSync.Reset();
    SwitchTo(MASTERNODE_SYNC_LIST);
    Advance(31);
    TickBody();
    ASSERT_TRUE(g_masternodeSync.IsFailed());
    EXPECT_THROW(g_masternodeSync.SwitchToNextAsset(*connman), std::runtime_error);
}

TEST_F(MainSyncTest, OnlyEverySixthTickRunsItsBody)
{
    CNode* peer = NewPeer();
    CConsoleLogCapture capture({"mnsync"});
    g_masternodeSync.ProcessTick(*connman);
    EXPECT_EQ(Count("getsporks"), 1u);
    for (int i = 0; i < 5; i++) g_masternodeSync.ProcessTick(*connman);
    g_masternodeSync.ProcessTick(*connman);
    const std::string log = capture.Finish();
    EXPECT_EQ(CountOccurrences(log, "CMasternodeSync::ProcessTick -- nTick "), 2u + 1u);
    EXPECT_NE(log.find("CMasternodeSync::ProcessTick -- nTick 1 nRequestedMasternodeAssets 0 nRequestedMasternodeAttempt 0"),
              std::string::npos);
    EXPECT_NE(log.find("CMasternodeSync::ProcessTick -- nTick 7 "), std::string::npos);
    // Sporks are asked once per peer address until the marks are forgotten.
    EXPECT_EQ(Count("getsporks"), 1u);
    EXPECT_TRUE(g_fulfilledRequests.IsFulfilled(peer->addrPeer, "spork-sync"));
    g_masternodeSync.SwitchToNextAsset(*connman);
    EXPECT_FALSE(g_fulfilledRequests.IsFulfilled(peer->addrPeer, "spork-sync"));
}

// Without peers only the mnsync command moves the stages on; the all-candy scan waits for the
// halfway flag, so the stages the command reaches must set it as the ticks would.
TEST_F(MainSyncTest, StagesReachedByHandWithoutPeersCountForHalfway)
{
    const struct {
        int asset;
        bool fHalfway;
    } cases[] = {
        {MASTERNODE_SYNC_LIST, false},
        {MASTERNODE_SYNC_MNW, true},
        {MASTERNODE_SYNC_GOVERNANCE, true},
        {MASTERNODE_SYNC_FINISHED, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CMasternodeSync::AssetNameOf(c.asset));
        g_masternodeSync.ResetForTesting();
        SwitchTo(c.asset);
        for (int i = 0; i < 3; i++) {
            Advance(MASTERNODE_SYNC_TICK_SECONDS);
            TickBody();
        }
        EXPECT_EQ(g_masternodeSync.GetAssetID(), c.asset);
        EXPECT_EQ(fMasternodeSyncHalfway.load(), c.fHalfway);
    }
}

TEST_F(MainSyncTest, TickProgressIsLoggedOnlyWithDebug)
{
    NewPeer();
    for (const bool debug : {false, true}) {
        std::string log;
        {
            CConsoleLogCapture capture(debug ? std::vector<std::string>{"mnsync"} : std::vector<std::string>{});
            // Six ticks: the body runs on the first of them.
            for (int i = 0; i < 6; i++) g_masternodeSync.ProcessTick(*connman);
            log = capture.Finish();
        }
        EXPECT_EQ(log.find("nSyncProgress") != std::string::npos, debug) << log;
    }
}

TEST_F(MainSyncTest, ListAssetWithNobodyAskedFailsThenRestarts)
{
    // Below the payment protocol the peer is never asked for the list.
    NewPeer(70205);
    SwitchTo(MASTERNODE_SYNC_LIST);
    TickBody();
    EXPECT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_LIST);
    EXPECT_EQ(g_masternodeSync.GetAttempt(), 0);

    Advance(30);
    TickBody();
    EXPECT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_LIST);
    Advance(1);
    {
        CConsoleLogCapture capture;
        TickBody();
        EXPECT_NE(capture.Finish().find("CMasternodeSync::ProcessTick -- ERROR: failed to sync MASTERNODE_SYNC_LIST\n"),
                  std::string::npos);
    }
    EXPECT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_FAILED);

    Advance(60);
    TickBody();
    EXPECT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_FAILED);
    Advance(1);
    TickBody();
    EXPECT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_WAITING);
}

TEST_F(MainSyncTest, AskedPeersMoveTheAssetsOnInsteadOfFailing)
{
    int mxegCalls = 0;
    CMasternodeSyncHooks hooks;
    hooks.mxegUpdate = [&mxegCalls](CNode*, CConnman&) { mxegCalls++; };
    hooks.paymentStorageLimit = [] { return 1234; };
    hooks.hasEnoughPaymentData = [] { return true; };
    g_masternodeSyncHooks.Set(hooks);
    CNode* a = NewPeer();
    CNode* b = NewPeer();
    CNode* c = NewPeer();
    SwitchTo(MASTERNODE_SYNC_LIST);
    TickBody();
    EXPECT_EQ(mxegCalls, 1);
    EXPECT_EQ(g_masternodeSync.GetAttempt(), 1);
    Advance(31);
    TickBody();
    EXPECT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_MNW);

    // Two peers asked for votes, then enough data ends the asset without a third.
    TickBody();
    TickBody();
    EXPECT_EQ(Count("mnget"), 2u);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().payload, std::string("\xd2\x04\x00\x00", 4));
    TickBody();
    EXPECT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_GOVERNANCE);
    EXPECT_EQ(Count("mnget"), 2u);
    (void)a;
    (void)b;
    (void)c;
}

TEST_F(MainSyncTest, GovernanceAssetTimesOutToFinished)
{
    NewPeer(70205);
    SwitchTo(MASTERNODE_SYNC_GOVERNANCE);
    TickBody();
    EXPECT_EQ(Count("govsync"), 0u);
    Advance(31);
    {
        CConsoleLogCapture capture;
        TickBody();
        EXPECT_NE(capture.Finish().find("CMasternodeSync::ProcessTick -- WARNING: failed to sync MASTERNODE_SYNC_GOVERNANCE\n"),
                  std::string::npos);
    }
    EXPECT_TRUE(g_masternodeSync.IsSynced());
}

TEST_F(MainSyncTest, GovernanceRequestCarriesTheFilterForNewPeers)
{
    CNode* peer = NewPeer(70206);
    SwitchTo(MASTERNODE_SYNC_GOVERNANCE);
    TickBody();
    ASSERT_EQ(Count("govsync"), 1u);
    EXPECT_EQ(sent.back().peer, peer->nPeerId);
    EXPECT_EQ(sent.back().payload, std::string(32, '\0') + std::string(10, '\0'));
}

TEST_F(MainSyncTest, FinishedSyncMarksPeersWhoAreThenDisconnected)
{
    CNode* peer = NewPeer();
    SwitchTo(MASTERNODE_SYNC_FINISHED);
    EXPECT_TRUE(g_fulfilledRequests.IsFulfilled(peer->addrPeer, "full-sync"));

    // Restarting keeps the marks until the waiting asset is left, so the next body drops the peer.
    g_masternodeSync.Reset();
    TickBody();
    EXPECT_TRUE(peer->fDisconnectPending);
    EXPECT_EQ(Count("getsporks"), 0u);
}

TEST_F(MainSyncTest, StatusCountsAreOnlyReadWhileSyncing)
{
    CNode* peer = NewPeer();
    CDataStream shortPayload(SER_NETWORK, PEER_PROTOCOL_VERSION);
    shortPayload << int32_t(2);
    EXPECT_THROW(g_masternodeSync.HandleMessage(peer, "ssc", shortPayload), std::ios_base::failure);

    SwitchTo(MASTERNODE_SYNC_FINISHED);
    CDataStream ignored(SER_NETWORK, PEER_PROTOCOL_VERSION);
    ignored << int32_t(2);
    EXPECT_NO_THROW(g_masternodeSync.HandleMessage(peer, "ssc", ignored));
    EXPECT_EQ(ignored.size(), 4u);
}

TEST_F(RegtestSyncTest, RegtestAsksTheFirstPeerAndFinishesAfterSixSteps)
{
    CNode* first = NewPeer();
    NewPeer();
    for (int i = 0; i < 6; i++) {
        const size_t nAsked = Count("govsync");
        TickBody();
        EXPECT_FALSE(g_masternodeSync.IsSynced());
        // The objects announced in reply are only fetched in the governance stage.
        if (Count("govsync") > nAsked) {
            EXPECT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_GOVERNANCE);
        }
    }
    EXPECT_EQ(Count("getsporks"), 3u);
    // Asked once each: the peer charges a repeat within its expiry.
    EXPECT_EQ(Count("mnget"), 1u);
    EXPECT_EQ(Count("govsync"), 1u);
    for (const Sent& s : sent) EXPECT_EQ(s.peer, first->nPeerId);
    TickBody();
    EXPECT_TRUE(g_masternodeSync.IsSynced());
}

// A node whose chain is not yet judged synced (just started, or caught up and waiting) drops the
// announcements sent in reply to its list request unless it asks from the list stage.
TEST_F(RegtestSyncTest, TheListIsAskedFromTheListStage)
{
    for (const int start : {MASTERNODE_SYNC_INITIAL, MASTERNODE_SYNC_WAITING}) {
        SCOPED_TRACE(CMasternodeSync::AssetNameOf(start));
        g_masternodeSync.ResetForTesting();
        SwitchTo(start);
        std::vector<int> askedIn;
        CMasternodeSyncHooks hooks;
        hooks.mxegUpdate = [&askedIn](CNode*, CConnman&) { askedIn.push_back(g_masternodeSync.GetAssetID()); };
        g_masternodeSyncHooks.Set(hooks);
        if (nPeers == 0) NewPeer();
        for (int i = 0; i < 4; i++) TickBody();
        ASSERT_EQ(askedIn.size(), 1u);
        EXPECT_EQ(askedIn[0], MASTERNODE_SYNC_LIST);
        EXPECT_TRUE(g_masternodeSync.IsBlockchainSynced());
        EXPECT_FALSE(g_masternodeSync.IsMasternodeListSynced());
    }
}

TEST_F(RegtestSyncTest, TipsJudgeTheBlockchainSynced)
{
    const CBlockIndex* tip = Tip();
    ASSERT_NE(tip, nullptr);
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        pindexBestHeader = chainActive.Tip();
    }
    // During initial download a tip changes nothing before the blockchain is judged synced.
    g_masternodeSync.UpdatedBlockTip(tip, true, *connman);
    EXPECT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_INITIAL);
    g_masternodeSync.UpdatedBlockTip(tip, false, *connman);
    EXPECT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_WAITING);
    g_masternodeSync.UpdatedBlockTip(tip, false, *connman);
    EXPECT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_LIST);
    // Switched too early: initial download again resets.
    g_masternodeSync.UpdatedBlockTip(tip, true, *connman);
    EXPECT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_INITIAL);

    // Falling behind the best header after reaching it resets and counts.
    CBlockIndex other;
    other.nHeight = 5;
    g_masternodeSync.UpdatedBlockTip(tip, false, *connman);
    ASSERT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_WAITING);
    {
        CConsoleLogCapture capture;
        g_masternodeSync.UpdatedBlockTip(&other, false, *connman);
        EXPECT_NE(capture.Finish().find("VPOS_Message:update block Reset:0 times,retTime:"), std::string::npos);
    }
    EXPECT_EQ(g_masternodeSync.GetAssetID(), MASTERNODE_SYNC_INITIAL);
}
