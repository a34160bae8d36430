/*
 * Drives the process-wide g_activeMasternode through its steps and checks the state, type, reason
 * and log text they leave behind. ManageStateInitial settles the type from port, address,
 * listening, inbound connection and wallet; the remote or local step then settles the state, and
 * ManageState runs them in turn and pings once started. Connection, wallet and collateral lookup
 * come in through hooks, while the list is the real mnodeman. These objects are globals, so SetUp
 * brings them to a known start, and tests that switch the network build the chain again. The clock
 * is mocked, which lets intervals be tested to the second.
 */
#include <masternode/activemn.h>

#include <key/base58.h>
#include <masternode/mnman.h>
#include <masternode/sync.h>
#include <net/localaddr.h>
#include <net/net.h>
#include <test/fixtures/log_capture.h>
#include <test/masternode/mn_fixture.h>
#include <util/time.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

/**
 * The local masternode against the real list manager, on the fixture's made-up chain: the test
 * chooses the network, the local address table and whether the inbound connection succeeds.
 */
class ActiveMasternodeTest : public MasternodeTest
{
protected:
    // The base fixture goes first, since the chain, the keys and the clock used here come from it.
    // The key is set after Reset, so that each test starts with a known identity, no type decided
    // and an empty list.
    void SetUp() override
    {
        MasternodeTest::SetUp();
        BuildChain(100);
        g_activeMasternode.Reset();
        mnodeman.Clear();
        ResetLocalAddresses();
        g_masternodeSync.ResetForTesting();
        fRunAsMasternode = true;
        fListenEnabled = true;
        // The default hook records and answers connection attempts, so no test here opens a real
        // connection.
        InstallConnectHook();
        ASSERT_TRUE(g_activeMasternode.SetMasternodeKey(CBase58Secret(m_keyMasternode).ToString()));
    }
    // Undoes the global changes before the base fixture goes. The two flags end at fixed values,
    // not running as a masternode and listening, whatever the test did to them.
    void TearDown() override
    {
        g_activeMasternode.Reset();
        mnodeman.Clear();
        ResetLocalAddresses();
        g_masternodeSync.ResetForTesting();
        fRunAsMasternode = false;
        fListenEnabled = true;
        MasternodeTest::TearDown();
    }

    // Sets a hook object in which only connectTo is filled. The wallet callbacks stay empty, which
    // is how a node without a wallet looks to the initial step.
    void InstallConnectHook()
    {
        CActiveMasternodeHooks hooks;
        hooks.connectTo = [this](const CNetworkEndpoint& addr, CConnman&) {
            // The address is noted before the answer is given, so refused attempts count too. The
            // answer is read from the member at call time, so a test can change it after the hook
            // is installed.
            m_connectAttempts.push_back(addr);
            return m_fConnectable;
        };
        g_activeMasternodeHooks.Set(hooks);
    }

    /** A listed masternode with our key at the address, pinged 700 s ago: enabled and due a ping. */
    COutPoint ListOwnEntry(const CNetworkEndpoint& addr, int nProtocol = MASTERNODE_PROTOCOL_VERSION)
    {
        // The outpoint is the same on every call, so a test that wants another variant of the
        // entry empties the list first.
        const COutPoint outpoint(ChainHash(77), 1);
        CMasternode mn;
        mn.vin = CTxIn(outpoint);
        mn.addr = addr;
        mn.pubKeyMasternode = m_pubMasternode;
        mn.pubKeyCollateralAddress = m_pubCollateral;
        mn.nProtocolVersion = nProtocol;
        mn.nState = CMasternode::MASTERNODE_ENABLED;
        // A test entry skips the collateral lookup, so no coin has to exist for the outpoint.
        mn.fTestEntry = true;
        mn.sigTime = MN_NOW - 100000;
        mn.lastPing = CMasternodePing(outpoint);
        // 700 s is past the 600 s between pings, so a ping is due, and well short of the 3900 s
        // after which an entry counts as expired.
        mn.lastPing.sigTime = MN_NOW - 700;
        // Marked as just checked: an unforced check within 5 s does nothing, so the state set by
        // hand above stays.
        mn.nLastCheckedTime = MN_NOW;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(mnodeman.Add(mn));
        return outpoint;
    }

    /** Regtest with a local address whose inbound check passes: the type becomes REMOTE. */
    void StartRemoteOnRegtest(const CNetworkEndpoint& addr)
    {
        // The network is chosen before the chain is built, so that the new chain belongs to
        // regtest and not to the network SetUp used.
        SelectChainParams("regtest");
        BuildChain(100);
        // Loopback stays out of the local address table: regtest takes the -externalip as given.
        EXPECT_FALSE(AddLocal(addr, LOCAL_SCORE_MANUAL));
        UseDataDir({"-externalip=" + addr.ToString()});
        // Only the initial step runs. It settles the type and leaves the state at INITIAL, so each
        // test decides when the remote step follows.
        g_activeMasternode.ManageStateInitial(m_connman);
        // A failed ASSERT leaves this helper only; the calling test goes on after it.
        ASSERT_EQ(g_activeMasternode.GetType(), CActiveMasternode::MASTERNODE_REMOTE);
    }

    CConnman m_connman;
    // What the default connectTo hook answers: false makes the inbound check fail.
    bool m_fConnectable = true;
    // Addresses passed to the default hook, in call order. It stays empty when a run stops before
    // the inbound check.
    std::vector<CNetworkEndpoint> m_connectAttempts;
};

} // namespace

// The key given as text in SetUp must come back as the same key pair, and a failed change must
// leave it untouched.
TEST_F(ActiveMasternodeTest, KeyFromOptionTextAndNames)
{
    CKey key;
    CPubKey pub;
    // The first output is not wanted here and is passed as null; the call still fills the other
    // two.
    ASSERT_TRUE(g_activeMasternode.GetLocalIdentity(nullptr, &key, &pub));
    EXPECT_EQ(pub, m_pubMasternode);
    EXPECT_TRUE(key == m_keyMasternode);
    // Other subsystems get nothing of a node that does not run as a masternode.
    fRunAsMasternode = false;
    EXPECT_FALSE(g_activeMasternode.GetLocalIdentity(nullptr, &key, &pub));
    fRunAsMasternode = true;

    // A text that does not decode leaves the keys as they were.
    EXPECT_FALSE(g_activeMasternode.SetMasternodeKey("not-a-key"));
    EXPECT_FALSE(g_activeMasternode.SetMasternodeKey(""));
    EXPECT_EQ(g_activeMasternode.GetPubKey(), m_pubMasternode);

    // The numbers are given raw to pin the mapping: 4 and 1 have names, while 9 and 7 lie outside
    // the known values and must give a text instead of reading past a table.
    EXPECT_EQ(CActiveMasternode::StateName(4), "STARTED");
    EXPECT_EQ(CActiveMasternode::StateName(9), "UNKNOWN");
    EXPECT_EQ(CActiveMasternode::TypeName(1), "REMOTE");
    EXPECT_EQ(CActiveMasternode::TypeName(7), "UNKNOWN");
    // Neither the refused keys nor the switched flag moved the state, so the text is still that of
    // the initial state.
    EXPECT_EQ(g_activeMasternode.GetStatusText(), "Node just started, not yet activated");
}

// ManageState must return before any step: the state stays INITIAL and the connect hook is not
// reached.
TEST_F(ActiveMasternodeTest, NotAMasternodeOnlyLogs)
{
    fRunAsMasternode = false;
    CConsoleLogCapture capture({"masternode"});
    g_activeMasternode.ManageState(m_connman);
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("CActiveMasternode::ManageState -- Not a masternode, returning"), std::string::npos);
    EXPECT_EQ(g_activeMasternode.GetState(), CActiveMasternode::ACTIVE_MASTERNODE_INITIAL);
    EXPECT_TRUE(m_connectAttempts.empty());
}

TEST_F(ActiveMasternodeTest, WaitsForTheSyncOutsideRegtest)
{
    // A good address on the right port, so that the sync is the only thing left to hold the
    // masternode back.
    AddLocal(Endpoint("8.8.4.4", 5555), LOCAL_SCORE_MANUAL);
    CConsoleLogCapture capture;
    g_activeMasternode.ManageState(m_connman);
    EXPECT_NE(capture.Finish().find("CActiveMasternode::ManageState -- SYNC_IN_PROCESS: Sync in progress."), std::string::npos);
    EXPECT_EQ(g_activeMasternode.GetState(), CActiveMasternode::ACTIVE_MASTERNODE_SYNC_IN_PROCESS);
    EXPECT_TRUE(m_connectAttempts.empty());

    // Past the waiting stage the steps run, and the state leaves SYNC_IN_PROCESS.
    g_masternodeSync.SwitchToNextAsset(m_connman);
    // Two switches lead from the reset stage to one that counts as a synced blockchain. The
    // assertion below guards this, since otherwise the next call would only wait again.
    g_masternodeSync.SwitchToNextAsset(m_connman);
    ASSERT_TRUE(g_masternodeSync.IsBlockchainSynced());
    g_activeMasternode.ManageState(m_connman);
    // The inbound check ran once, in this second call; the waiting call above made no attempt.
    EXPECT_EQ(m_connectAttempts.size(), 1u);
    EXPECT_EQ(g_activeMasternode.GetType(), CActiveMasternode::MASTERNODE_REMOTE);
    // Only leaving the waiting state is checked. Nothing is listed for this key, so the masternode
    // is not expected to be started.
    EXPECT_NE(g_activeMasternode.GetState(), CActiveMasternode::ACTIVE_MASTERNODE_SYNC_IN_PROCESS);
}

TEST_F(ActiveMasternodeTest, InitialStepRefusals)
{
    const struct {
        const char* network;
        const char* ip;
        uint16_t port;
        bool fListen;
        bool fConnectable;
        std::string reason;
    } cases[] = {
        {"main", "8.8.4.4", 15555, true, true, "Invalid port: 15555 - only 5555 is supported on mainnet."},
        {"test", "8.8.4.4", 5555, true, true, "Invalid port: 5555 - 5555 is only supported on mainnet."},
        {"main", "8.8.4.4", 5555, false, true,
         "Masternode must accept connections from outside. Make sure listen configuration option is not overwritten by "
         "some another parameter."},
        // A private address is no masternode address outside regtest, and there is no peer to ask.
        {"main", "10.1.2.3", 5555, true, true,
         "Can't detect valid external address. Will retry when there are some connections available."},
        {"main", "8.8.4.4", 5555, true, false, "Could not connect to 8.8.4.4:5555"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.network) + " " + c.ip + ":" + std::to_string(c.port));
        // A fresh start for each row: neither the reason nor the type of the row before may carry
        // over.
        g_activeMasternode.Reset();
        InstallConnectHook();
        SelectChainParams(c.network);
        BuildChain(100);
        // The address table is emptied too, or the step could pick the address of an earlier row.
        ResetLocalAddresses();
        AddLocal(Endpoint(c.ip, c.port), LOCAL_SCORE_MANUAL);
        fListenEnabled = c.fListen;
        m_fConnectable = c.fConnectable;

        // One capture per row, so a message logged by an earlier row cannot satisfy the search.
        CConsoleLogCapture capture;
        g_activeMasternode.ManageStateInitial(m_connman);
        const std::string log = capture.Finish();
        EXPECT_EQ(g_activeMasternode.GetState(), CActiveMasternode::ACTIVE_MASTERNODE_NOT_CAPABLE);
        EXPECT_EQ(g_activeMasternode.GetIncapableReason(), c.reason);
        // The reason shows up in three places: bare from GetIncapableReason, with a prefix in the
        // status text, and in the log line.
        EXPECT_EQ(g_activeMasternode.GetStatusText(), "Not capable masternode: " + c.reason);
        EXPECT_NE(log.find("CActiveMasternode::ManageStateInitial -- NOT_CAPABLE: " + c.reason), std::string::npos);
        // A refusal leaves the type undecided, so the initial step can be tried again later.
        EXPECT_EQ(g_activeMasternode.GetType(), CActiveMasternode::MASTERNODE_UNKNOWN);
    }
}

TEST_F(ActiveMasternodeTest, WithoutWalletTheTypeStaysRemote)
{
    // The capture opens before the helper runs, because the messages looked for are logged inside
    // it.
    CConsoleLogCapture capture;
    StartRemoteOnRegtest(Endpoint("127.0.0.5", 19994));
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("Checking inbound connection to '127.0.0.5:19994'"), std::string::npos);
    EXPECT_NE(log.find("CActiveMasternode::ManageStateInitial -- INITIAL: Wallet not available"), std::string::npos);
    // ASSERT, since the next line reads the first element.
    ASSERT_EQ(m_connectAttempts.size(), 1u);
    EXPECT_EQ(m_connectAttempts[0], Endpoint("127.0.0.5", 19994));
    // REMOTE is a type, not a state: the state moves on only when the remote step runs.
    EXPECT_EQ(g_activeMasternode.GetState(), CActiveMasternode::ACTIVE_MASTERNODE_INITIAL);
    EXPECT_EQ(g_activeMasternode.GetLocalAddress(), Endpoint("127.0.0.5", 19994));
}

// Goes through the remote step's conditions one at a time: listed at all, same address, same
// protocol, good state. An earlier refusal does not stop a later success.
TEST_F(ActiveMasternodeTest, RemoteStartFromTheListEntry)
{
    const CNetworkEndpoint addr = Endpoint("127.0.0.5", 19994);
    StartRemoteOnRegtest(addr);

    // Nothing listed yet.
    g_activeMasternode.ManageStateRemote();
    EXPECT_EQ(g_activeMasternode.GetIncapableReason(), "Masternode not in masternode list");

    // Listed under another address, then at an older protocol.
    mnodeman.Clear();
    ListOwnEntry(Endpoint("127.0.0.6", 19994));
    g_activeMasternode.ManageStateRemote();
    // rfind with position 0 tests for a prefix: it gives 0 only if the text starts that way. What
    // follows the sentence is left open.
    EXPECT_EQ(g_activeMasternode.GetIncapableReason().rfind("Broadcasted IP doesn't match our external address.", 0), 0u);
    mnodeman.Clear();
    // The address is right this time, so the protocol is the only thing that differs.
    ListOwnEntry(addr, 70208);
    g_activeMasternode.ManageStateRemote();
    EXPECT_EQ(g_activeMasternode.GetIncapableReason(), "Invalid protocol version");

    mnodeman.Clear();
    const COutPoint outpoint = ListOwnEntry(addr);
    CConsoleLogCapture capture;
    // The full ManageState is used here because the remote step alone changes the state but sends
    // no ping. On regtest it does not wait for the sync.
    g_activeMasternode.ManageState(m_connman);
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("CActiveMasternode::ManageStateRemote -- STARTED!"), std::string::npos);
    EXPECT_EQ(g_activeMasternode.GetState(), CActiveMasternode::ACTIVE_MASTERNODE_STARTED);
    EXPECT_EQ(g_activeMasternode.GetStatusText(), "Masternode successfully started");
    EXPECT_EQ(g_activeMasternode.GetCollateral(), outpoint);
    EXPECT_TRUE(g_activeMasternode.IsPingEnabled());
    // The same step sent the first ping.
    EXPECT_NE(log.find("CActiveMasternode::SendMasternodePing -- Relaying ping, collateral=" + outpoint.hash.ToString() + "-1"),
              std::string::npos);

    // The entry in a bad state makes the masternode not capable; it is picked up again once fine.
    {
        // FindEntry returns a pointer into the list, so the list's lock is held for as long as the
        // entry is changed through it.
        LockGuard<RecursiveMutex> lock(mnodeman.cs);
        mnodeman.FindEntry(outpoint)->nState = CMasternode::MASTERNODE_POSE_BAN;
        // Far above the tip at 100, so the ban cannot run out through a check during the test.
        mnodeman.FindEntry(outpoint)->nBannedTillHeight = 1000;
    }
    g_activeMasternode.ManageStateRemote();
    EXPECT_EQ(g_activeMasternode.GetIncapableReason(), "Masternode in POSE_BAN state");
    {
        LockGuard<RecursiveMutex> lock(mnodeman.cs);
        mnodeman.FindEntry(outpoint)->nState = CMasternode::MASTERNODE_ENABLED;
    }
    // NOT_CAPABLE is not final: the next remote step judges the entry anew and returns to STARTED.
    g_activeMasternode.ManageStateRemote();
    EXPECT_EQ(g_activeMasternode.GetState(), CActiveMasternode::ACTIVE_MASTERNODE_STARTED);
}

// Follows one entry across the 600 s limit on the mocked clock and, alongside, the time for which
// a watchdog ping counts.
TEST_F(ActiveMasternodeTest, PingsAtMostEveryTenMinutes)
{
    const CNetworkEndpoint addr = Endpoint("127.0.0.5", 19994);
    StartRemoteOnRegtest(addr);
    EXPECT_FALSE(g_activeMasternode.SendMasternodePing(m_connman)); // not started: pinging is off
    const COutPoint outpoint = ListOwnEntry(addr);
    // Turns pinging on without sending, so the first ping is the one the test sends itself. It is
    // due, as the listed ping is 700 s old.
    g_activeMasternode.ManageStateRemote();
    ASSERT_EQ(g_activeMasternode.GetState(), CActiveMasternode::ACTIVE_MASTERNODE_STARTED);

    EXPECT_TRUE(g_activeMasternode.SendMasternodePing(m_connman));
    CMasternode copy;
    ASSERT_TRUE(mnodeman.GetMasternodeCopy(outpoint, copy));
    // The new ping is stored in the list entry, and the next interval is measured from it.
    EXPECT_EQ(copy.lastPing.sigTime, MN_NOW);
    CPubKey pub = m_pubMasternode;
    int nBanScore = 0;
    EXPECT_TRUE(copy.lastPing.CheckSignature(pub, nBanScore));
    EXPECT_FALSE(copy.lastPing.fWatchdogCurrent);

    // One second short of the limit: the ping stored above is 599 s old.
    SetMockedTime(MN_NOW + 599);
    {
        CConsoleLogCapture capture;
        EXPECT_FALSE(g_activeMasternode.SendMasternodePing(m_connman));
        EXPECT_NE(capture.Finish().find("CActiveMasternode::SendMasternodePing -- Too early to send Masternode Ping"),
                  std::string::npos);
    }

    // A watchdog ping makes the pings current for two hours.
    EXPECT_TRUE(g_activeMasternode.RecordWatchdogPing(7));
    // The watchdog ping was recorded at MN_NOW + 599, one second earlier. The masternode's own
    // ping is now exactly 600 s old, which is enough.
    SetMockedTime(MN_NOW + 600);
    EXPECT_TRUE(g_activeMasternode.SendMasternodePing(m_connman));
    ASSERT_TRUE(mnodeman.GetMasternodeCopy(outpoint, copy));
    EXPECT_TRUE(copy.lastPing.fWatchdogCurrent);
    EXPECT_EQ(copy.lastPing.nWatchdogVersion, 7u);
    // Exactly 7200 s after the watchdog ping was recorded, and that is already too old. The
    // masternode's own last ping is 7199 s back, so a new one is due and carries the cleared flag.
    SetMockedTime(MN_NOW + 599 + 7200);
    EXPECT_TRUE(g_activeMasternode.SendMasternodePing(m_connman));
    ASSERT_TRUE(mnodeman.GetMasternodeCopy(outpoint, copy));
    EXPECT_FALSE(copy.lastPing.fWatchdogCurrent);

    // Pinging stays on, but without the entry the masternode is not capable.
    mnodeman.Clear();
    // The clock has not moved since the last ping, yet the reason given is the missing entry: the
    // entry is looked up before the interval is judged.
    EXPECT_FALSE(g_activeMasternode.SendMasternodePing(m_connman));
    EXPECT_EQ(g_activeMasternode.GetState(), CActiveMasternode::ACTIVE_MASTERNODE_NOT_CAPABLE);
    EXPECT_EQ(g_activeMasternode.GetIncapableReason(), "Masternode not in masternode list");
    EXPECT_TRUE(g_activeMasternode.IsPingEnabled());
}

TEST_F(ActiveMasternodeTest, LocalModeAnnouncesOnceTheCollateralIsOldEnough)
{
    // On the main network, whose collateral needs more than one confirmation.
    const int nMinConfirmations = GetMasternodeMinConfirmations(90, Params().GetConsensus());
    // With a single confirmation needed, the tip computed below would lie under the collateral's
    // own height.
    ASSERT_GT(nMinConfirmations, 1);
    // The collateral at height 90, the tip one block short of its confirmations.
    const COutPoint collateral = MakeCollateral(90, 90 + nMinConfirmations - 2);
    AddLocal(Endpoint("8.8.4.4", 5555), LOCAL_SCORE_MANUAL);
    g_masternodeSync.SwitchToNextAsset(m_connman);
    g_masternodeSync.SwitchToNextAsset(m_connman);

    // A copy of the hooks in force, with one replaced, so the others set by the fixture keep
    // working.
    CMasternodeRecordHooks record = GetMasternodeRecordHooks();
    record.findCollateral = [this, collateral](const std::string& strTx, const std::string& strIndex, COutPoint& outpoint,
                                                CPubKey& pub, CKey& key) {
        // Both texts are empty: the caller names no particular transaction and takes the
        // collateral offered.
        EXPECT_TRUE(strTx.empty() && strIndex.empty());
        outpoint = collateral;
        pub = m_pubCollateral;
        key = m_keyCollateral;
        return true;
    };
    SetMasternodeRecordHooks(record);
    std::vector<COutPoint> frozen;
    std::vector<CMasternodeBroadcast> listed;
    CActiveMasternodeHooks hooks;
    hooks.connectTo = [](const CNetworkEndpoint&, CConnman&) { return true; };
    hooks.walletLocked = [] { return false; };
    // A balance exactly equal to the collateral is enough; one unit less is refused at the end of
    // this test.
    hooks.availableBalance = [] { return CActiveMasternode::COLLATERAL_BALANCE; };
    hooks.freezeCoin = [&frozen](const COutPoint& outpoint) { frozen.push_back(outpoint); };
    hooks.updateMasternodeList = [&listed](const CMasternodeBroadcast& mnb, CConnman&) {
        listed.push_back(mnb);
        // The announced entry goes into the real list. Without it a ping would find no entry and
        // turn the state to NOT_CAPABLE.
        EXPECT_TRUE(mnodeman.Add(CMasternode(mnb)));
    };
    g_activeMasternodeHooks.Set(hooks);

    // One call does both steps: the initial one settles LOCAL, then the local one judges the
    // collateral's age.
    g_activeMasternode.ManageState(m_connman);
    EXPECT_EQ(g_activeMasternode.GetType(), CActiveMasternode::MASTERNODE_LOCAL);
    EXPECT_EQ(g_activeMasternode.GetState(), CActiveMasternode::ACTIVE_MASTERNODE_INPUT_TOO_NEW);
    // The block holding the collateral counts as the first confirmation. If 15 were needed, the
    // tip would be 103 and 103 - 90 + 1 = 14.
    EXPECT_EQ(g_activeMasternode.GetIncapableReason(),
              FormatToString("Masternode input must have at least %d confirmations - %d confirmations", nMinConfirmations,
                             nMinConfirmations - 1));
    // Nothing is frozen or announced until the collateral is old enough.
    EXPECT_TRUE(listed.empty());
    EXPECT_TRUE(frozen.empty());

    // One block more gives exactly the confirmations needed. The type is kept, so this call goes
    // on with the local step.
    BuildChain(90 + nMinConfirmations - 1);
    g_activeMasternode.ManageState(m_connman);
    EXPECT_EQ(g_activeMasternode.GetState(), CActiveMasternode::ACTIVE_MASTERNODE_STARTED);
    EXPECT_TRUE(g_activeMasternode.IsPingEnabled());
    ASSERT_EQ(frozen.size(), 1u);
    EXPECT_EQ(frozen[0], collateral);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].vin.prevout, collateral);
    EXPECT_EQ(listed[0].addr, Endpoint("8.8.4.4", 5555));
    EXPECT_EQ(listed[0].pubKeyMasternode, m_pubMasternode);
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The hash is that of the block that brought the last needed confirmation, not of the one
        // holding the collateral. With 15 needed, that is height 104.
        EXPECT_EQ(listed[0].hashCollateralConfirmedBlock, chainActive[90 + nMinConfirmations - 1]->GetBlockHash());
    }
    int nBanScore = 0;
    EXPECT_TRUE(listed[0].CheckSignature(nBanScore));

    // A wallet that is locked or short of 1000 VESK leaves a fresh masternode REMOTE.
    for (const bool fLocked : {true, false}) {
        // Reset forgets the decided type, without which the initial step would not look at the
        // wallet afresh.
        g_activeMasternode.Reset();
        ASSERT_TRUE(g_activeMasternode.SetMasternodeKey(CBase58Secret(m_keyMasternode).ToString()));
        CActiveMasternodeHooks poor = hooks;
        poor.walletLocked = [fLocked] { return fLocked; };
        // The balance is short in both rounds. The locked round still reports the lock, so the
        // lock is asked about before the balance.
        poor.availableBalance = [] { return CActiveMasternode::COLLATERAL_BALANCE - 1; };
        g_activeMasternodeHooks.Set(poor);
        CConsoleLogCapture capture;
        g_activeMasternode.ManageStateInitial(m_connman);
        EXPECT_NE(capture.Finish().find(fLocked ? "Wallet is locked" : "Wallet balance is < 1000 VESK"), std::string::npos);
        EXPECT_EQ(g_activeMasternode.GetType(), CActiveMasternode::MASTERNODE_REMOTE);
    }
}

TEST_F(ActiveMasternodeTest, CallWhileAStepRunsDoesNotWaitAndRunsItAgain)
{
    // The list calls ManageState under its own lock, which a running step may be waiting for: the
    // second caller must return at once, and the running step goes once more for it.
    SelectChainParams("regtest");
    // Regtest lets ManageState go straight to the inbound check without waiting for the sync, so
    // the blocking hook below is reached.
    BuildChain(100);
    UseDataDir({"-externalip=127.0.0.5:19994"});
    std::mutex m;
    std::condition_variable cv;
    bool fEntered = false, fRelease = false;
    int nConnects = 0;
    CActiveMasternodeHooks hooks;
    // Holds the first caller inside its step until the test releases it. The predicate keeps a
    // spurious wake-up from ending the wait early.
    hooks.connectTo = [&](const CNetworkEndpoint&, CConnman&) {
        std::unique_lock<std::mutex> l(m);
        ++nConnects;
        fEntered = true;
        cv.notify_all();
        cv.wait(l, [&] { return fRelease; });
        return true;
    };
    g_activeMasternodeHooks.Set(hooks);

    CConsoleLogCapture capture({"masternode"});
    std::thread first([this] { g_activeMasternode.ManageState(m_connman); });
    {
        std::unique_lock<std::mutex> l(m);
        // Only once the hook has been entered is the second call sure to fall within a running
        // step.
        cv.wait(l, [&] { return fEntered; });
    }
    // launch::async forces a thread of its own; a deferred call would not run until waited for.
    auto second = std::async(std::launch::async, [this] { g_activeMasternode.ManageState(m_connman); });
    // The wait is bounded and the result only stored, so a second caller that blocks makes the
    // test fail instead of hang: the release below comes either way.
    const bool fReturned = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> l(m);
        fRelease = true;
    }
    cv.notify_all();
    // Both callers are finished before anything is checked, as they use locals of this test and a
    // thread must be joined before it is destroyed.
    first.join();
    second.wait();
    const std::string log = capture.Finish();
    EXPECT_TRUE(fReturned);
    // Two starts for two calls: the first caller logs both, the second being the repeat made on
    // behalf of the caller that returned at once.
    EXPECT_EQ(CountOccurrences(log, "CActiveMasternode::ManageState -- Start"), 2u);
    EXPECT_EQ(nConnects, 1); // the second run found the type decided
    EXPECT_EQ(g_activeMasternode.GetType(), CActiveMasternode::MASTERNODE_REMOTE);
}
