/*
 * Drives the mixing server through whole sessions as its peers would: messages go straight into
 * HandleMessage, and the answers are read back from what the fixture recorded as sent. A session
 * runs from accepted collaterals through the closing of the queue, entries and signatures to a
 * stored broadcast, and refusals and timeouts are tried along the way. The server is one global
 * object, so each test resets its session and queue list, and direct access to its fields happens
 * under cs_session. Some tests set those fields by hand to reach a state without the steps before
 * it.
 */
#include <quelmix/server.h>

#include <masternode/sync.h>
#include <primitives/streams.h>
#include <key/messagesigner.h>
#include <script/keystore.h>
#include <script/sign.h>
#include <test/fixtures/log_capture.h>
#include <test/quelmix/mix_fixture.h>

#include <algorithm>
#include <string>
#include <vector>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

namespace {

constexpr CAmount DENOM_1 = 100001000; // bit 1
// DENOM_1 is at position 1 of the denomination list, so its mask is 1 << 1 = 2.
constexpr int32_t MASK_1 = 2;

// The fields stand in the order in which the status message carries them. The -1 defaults remain
// when no status was sent, so a missing answer cannot pass for an expected one.
struct Status {
    int32_t session = -1, state = -1, entries = -1, update = -1, code = -1;
};

/** One user: a peer, a denominated coin of its own key, and the collateral it is admitted with. */
struct User {
    CNode* peer = nullptr;
    unsigned char seed = 0;
    COutPoint coin;
    CTransaction collateral;
};

class ServerTest : public MixFixture
{
protected:
    void SetUp() override
    {
        MixFixture::SetUp();
        // The server outlives the test, so a session or a known queue left by an earlier one would
        // change the answers. The queue list is cleared separately, under the lock that guards it.
        g_quelmixServer.ResetSession();
        {
            LockGuard<RecursiveMutex> lock(g_quelmixServer.cs_session);
            g_quelmixServer.vecQueue.clear();
        }
        CQuelmixHooks hooks = GetQuelmixHooks();
        hooks.lookupMasternode = [this](const COutPoint& o, CQuelmixMasternodeInfo& info) {
            // Only the local masternode can be taken off the list with fListed; the other one
            // stays listed.
            if (o == LocalOutpoint() && fListed) {
                info.pubKeyMasternode = m_mnKey.DerivePubKey();
                info.nLastMxq = nOwnLastMxq;
                return true;
            }
            if (o == OtherOutpoint()) {
                info.pubKeyMasternode = m_otherKey.DerivePubKey();
                info.nLastMxq = nOtherLastMxq;
                return true;
            }
            return false;
        };
        // With ten enabled masternodes, the required distance between two queues of the same one
        // is 10 / 5 = 2 counts.
        hooks.countEnabledAtProtocol = [](int) { return 10; };
        hooks.mxqCount = [this] { return nMxqCount; };
        // Raises the count and records it for the other masternode, so the tests can see that its
        // queue was accepted.
        hooks.markMixingAllowed = [this](const COutPoint&) { nOtherLastMxq = ++nMxqCount; };
        hooks.askForMasternode = [this](CNode*, const COutPoint&, CConnman&) { nAsked++; };
        SetQuelmixHooks(hooks);
        g_masternodeSyncHooks.Reset();
        g_masternodeSync.ResetForTesting();
        // Two steps from the reset state bring the sync to where the blockchain counts as synced.
        // If that ever changes, the assertion below stops the test here instead of letting it fail
        // later for unclear reasons.
        g_masternodeSync.SwitchToNextAsset(*connman);
        g_masternodeSync.SwitchToNextAsset(*connman);
        ASSERT_TRUE(g_masternodeSync.IsBlockchainSynced());
    }
    void TearDown() override
    {
        g_quelmixServer.ResetSession();
        {
            LockGuard<RecursiveMutex> lock(g_quelmixServer.cs_session);
            g_quelmixServer.vecQueue.clear();
        }
        g_masternodeSync.ResetForTesting();
        MixFixture::TearDown();
    }
    static COutPoint OtherOutpoint() { return COutPoint(NumberedHash(0xfedcba), 0); }

    // Writes the arguments one after the other and hands the stream to the server, with no network
    // in between. The argument types decide the wire form, so they must match what the command
    // expects.
    template <typename... Args>
    void Send(CNode* peer, const std::string& command, const Args&... args)
    {
        CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
        (void)std::initializer_list<int>{(s << args, 0)...};
        g_quelmixServer.HandleMessage(peer, command, s, *connman);
    }
    CDataStream Payload(const Sent& s) const
    {
        return CDataStream(s.payload.data(), s.payload.data() + s.payload.size(), SER_NETWORK, PEER_PROTOCOL_VERSION);
    }
    /** The last message of the command sent to the peer; false when there is none. */
    bool Last(CNode* peer, const std::string& command, Sent& out) const
    {
        // Searching from the back finds the latest message, which matters because a peer often
        // gets several statuses in one test.
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            if (it->peer == peer->nPeerId && it->command == command) {
                out = *it;
                return true;
            }
        }
        return false;
    }
    Status LastStatus(CNode* peer) const
    {
        Status st;
        Sent s;
        if (!Last(peer, NetMsgType::MIXSTATUSUPDATE, s)) return st;
        CDataStream p = Payload(s);
        p >> st.session >> st.state >> st.entries >> st.update >> st.code;
        return st;
    }
    User NewUser()
    {
        User u;
        u.peer = NewPeer();
        u.seed = static_cast<unsigned char>(10 + nPeers);
        // The coin pays to the key of the user's seed, and SignedInput must use the same seed for
        // a signature the server accepts.
        u.coin = COutPoint(AddChainTx({CTxOut(DENOM_1, PayToKey(u.seed))}).GetHash(), 0);
        u.collateral = MakeCollateral(MIXING_COLLATERAL, u.seed);
        return u;
    }
    // Each peer connects just before its own request, not all of them up front. The queue opened
    // by the first user therefore reaches only that one peer.
    std::vector<User> AdmitUsers(int n)
    {
        std::vector<User> users;
        for (int i = 0; i < n; i++) {
            users.push_back(NewUser());
            Send(users.back().peer, NetMsgType::MIXACCEPT, MASK_1, users.back().collateral);
        }
        return users;
    }
    // A valid entry: one coin in, one output of the same value, and the collateral the user was
    // admitted with. The output key is seed + 100, so it differs from the key that held the coin.
    CMurmSendEntry EntryOf(const User& u, CAmount outValue = DENOM_1) const
    {
        return CMurmSendEntry({CTxIn(u.coin)}, {CTxOut(outValue, PayToKey(static_cast<unsigned char>(u.seed + 100)))},
                              u.collateral);
    }
    /** The user's input of the final transaction it was sent, signed with the given key. */
    CTxIn SignedInput(const User& u, unsigned char keySeed) const
    {
        // Works only after the final transaction went out, since it signs what the peer actually
        // received.
        Sent s;
        EXPECT_TRUE(Last(u.peer, NetMsgType::MIXFINALTX, s));
        CDataStream p = Payload(s);
        int32_t session = 0;
        CTransaction txFinal;
        p >> session >> txFinal;
        CMutableTransaction m(txFinal);
        CBasicKeyStore keys;
        const CKey key = FixedKey(keySeed);
        keys.AddKeyPair(key, key.DerivePubKey());
        for (unsigned int i = 0; i < m.vin.size(); i++) {
            // The server sorts the inputs, so the user's coin can be at any position. It is found
            // by outpoint, and the position is then needed for signing.
            if (m.vin[i].prevout != u.coin) continue;
            // A wrong key cannot sign for the script: sign as if the coin paid to that key.
            EXPECT_TRUE(SignTransactionInput(keys, PayToKey(keySeed), m, i));
            return m.vin[i];
        }
        ADD_FAILURE() << "input not in the final transaction";
        return CTxIn();
    }
    PoolSessionState State()
    {
        // One test runs the server in a second thread, so even a plain read of the state takes the
        // lock.
        LockGuard<RecursiveMutex> lock(g_quelmixServer.cs_session);
        return g_quelmixServer.nState;
    }
    int32_t SessionID()
    {
        LockGuard<RecursiveMutex> lock(g_quelmixServer.cs_session);
        return g_quelmixServer.nSessionID;
    }

    const CKey m_otherKey = FixedKey(60);
    // The hooks read these fields at each call, so a test changes the masternode list and the
    // queue counts by assigning them between two messages.
    bool fListed = true;
    int64_t nOwnLastMxq = 0;
    int64_t nOtherLastMxq = 0;
    int64_t nMxqCount = 0;
    int nAsked = 0;
};

TEST_F(ServerTest, ThirdUserFillsTheSessionAndAReadyQueueGoesOut)
{
    std::vector<User> users = AdmitUsers(3);
    for (const User& u : users) {
        const Status st = LastStatus(u.peer);
        EXPECT_EQ(st.update, STATUS_ACCEPTED);
        EXPECT_EQ(st.code, MSG_NOERR);
    }
    const int32_t id = SessionID();
    // A reset server has session number 0, so a number of at least 1 shows that a session was
    // opened.
    EXPECT_GE(id, 1);
    EXPECT_LE(id, 999999);
    // The third user fills the session but does not change the state; that is left to
    // CheckForCompleteQueue.
    EXPECT_EQ(State(), POOL_STATE_QUEUE);
    const size_t nQueuesBefore = Count(NetMsgType::MIXQUEUE);
    EXPECT_EQ(nQueuesBefore, 1u) << "the open queue went to the one peer connected then";

    g_quelmixServer.CheckForCompleteQueue(*connman);
    EXPECT_EQ(State(), POOL_STATE_ACCEPTING_ENTRIES);
    // All three peers are connected by now, so the ready queue adds 3 messages to the first one, 4
    // in all.
    ASSERT_EQ(Count(NetMsgType::MIXQUEUE), nQueuesBefore + 3);
    Sent s;
    ASSERT_TRUE(Last(users[2].peer, NetMsgType::MIXQUEUE, s));
    CDataStream p = Payload(s);
    CMurmsendQueue ready;
    p >> ready;
    EXPECT_TRUE(ready.fReady);
    EXPECT_EQ(ready.nDenom, MASK_1);
    EXPECT_EQ(ready.vin.prevout, LocalOutpoint());
    EXPECT_TRUE(ready.CheckSignature(m_mnKey.DerivePubKey()));

    // A fourth user of a full session is told no.
    User late = NewUser();
    Send(late.peer, NetMsgType::MIXACCEPT, MASK_1, late.collateral);
    const Status st = LastStatus(late.peer);
    EXPECT_EQ(st.update, STATUS_REJECTED);
    EXPECT_EQ(st.code, ERR_QUEUE_FULL);
}

TEST_F(ServerTest, ServerThreadClosesTheQueueWithinASecond)
{
    AdmitUsers(3);
    // Reset before and after the run, so that neither an earlier thread nor this one affects
    // another start in the same process.
    ResetQuelmixServerThreadForTesting();
    boost::thread thread([this] { ThreadQuelmixServer(*connman); });
    // Waits at most 30 times 50 ms, 1.5 seconds, which is more than the second the thread may
    // need, and leaves as soon as the state changes.
    for (int i = 0; i < 30 && State() != POOL_STATE_ACCEPTING_ENTRIES; i++) {
        boost::this_thread::sleep_for(boost::chrono::milliseconds(50));
    }
    // The thread uses this fixture and its connection manager, so it must have ended before they
    // are torn down.
    thread.interrupt();
    thread.join();
    ResetQuelmixServerThreadForTesting();
    EXPECT_EQ(State(), POOL_STATE_ACCEPTING_ENTRIES);
}

TEST_F(ServerTest, AcceptRefusals)
{
    CNode* old = NewPeer(MIXING_MIN_PEER_PROTO - 1);
    CDataStream empty(SER_NETWORK, PEER_PROTOCOL_VERSION);
    g_quelmixServer.HandleMessage(old, NetMsgType::MIXACCEPT, empty, *connman);
    EXPECT_EQ(LastStatus(old).update, STATUS_REJECTED);
    EXPECT_EQ(LastStatus(old).code, ERR_VERSION) << "answered without reading the (empty) payload";

    const struct {
        const char* name;
        int32_t mask;
        CAmount fee;
        PoolMessage code;
    } cases[] = {
        {"no denomination", 0, MIXING_COLLATERAL, ERR_DENOM},
        {"out of range", 16, MIXING_COLLATERAL, ERR_DENOM},
        {"short collateral", MASK_1, MIXING_COLLATERAL - 1, ERR_INVALID_COLLATERAL},
    };
    for (const auto& c : cases) {
        CNode* peer = NewPeer();
        Send(peer, NetMsgType::MIXACCEPT, c.mask, MakeCollateral(c.fee));
        EXPECT_EQ(LastStatus(peer).update, STATUS_REJECTED) << c.name;
        EXPECT_EQ(LastStatus(peer).code, c.code) << c.name;
    }
    // None of the refused requests may open a session, or the accepted request further down would
    // not be the first.
    EXPECT_EQ(SessionID(), 0);

    fListed = false;
    CNode* peer = NewPeer();
    Send(peer, NetMsgType::MIXACCEPT, MASK_1, MakeCollateral(MIXING_COLLATERAL));
    EXPECT_EQ(LastStatus(peer).code, ERR_MN_LIST);
    fListed = true;

    // Our last queue is too recent: 5 + 10 / 5 > 6.
    nOwnLastMxq = 5;
    nMxqCount = 6;
    Send(peer, NetMsgType::MIXACCEPT, MASK_1, MakeCollateral(MIXING_COLLATERAL));
    EXPECT_EQ(LastStatus(peer).code, ERR_RECENT);
    nMxqCount = 7;
    Send(peer, NetMsgType::MIXACCEPT, MASK_1, MakeCollateral(MIXING_COLLATERAL));
    EXPECT_EQ(LastStatus(peer).update, STATUS_ACCEPTED);

    // Another denomination does not join this session.
    CNode* other = NewPeer();
    // Mask 4 is a valid denomination on its own. It is refused only because the open session has
    // mask 2.
    Send(other, NetMsgType::MIXACCEPT, int32_t(4), MakeCollateral(MIXING_COLLATERAL));
    EXPECT_EQ(LastStatus(other).update, STATUS_REJECTED);
    EXPECT_EQ(LastStatus(other).code, ERR_DENOM);

    // Not a masternode: nothing is answered at all.
    fRunAsMasternode = false;
    // Taken after the earlier answers, so that any message at all would show in the comparison.
    const size_t n = sent.size();
    Send(other, NetMsgType::MIXACCEPT, MASK_1, MakeCollateral(MIXING_COLLATERAL));
    EXPECT_EQ(sent.size(), n);
}

TEST_F(ServerTest, QueueAnnouncementsFromOtherMasternodes)
{
    CNode* from = NewPeer();
    NewPeer();
    // Too old for mixing. The relay below must count two peers, and these are the sender itself
    // and the second peer.
    NewPeer(MIXING_MIN_PEER_PROTO - 1);
    // Signs with a key given by the caller, because a queue's own Sign works for the local
    // masternode only. This allows both correct and wrong signatures for the other masternode.
    const auto signedQueue = [](int64_t nTime, bool fReady, const CKey& key) {
        CMurmsendQueue q(MASK_1, OtherOutpoint(), nTime, fReady);
        CMessageSignature::SignMessage(q.SignedText(), q.vchSig, key);
        return q;
    };
    const CMurmsendQueue q = signedQueue(NOW - 5, false, m_otherKey);
    Send(from, NetMsgType::MIXQUEUE, q);
    EXPECT_EQ(Count(NetMsgType::MIXQUEUE), 2u) << "relayed to both mixing peers";
    // The count went from 0 to 1 through markMixingAllowed, which shows that the queue passed the
    // checks and was not merely forwarded.
    EXPECT_EQ(nMxqCount, 1);
    Send(from, NetMsgType::MIXQUEUE, q);
    EXPECT_EQ(Count(NetMsgType::MIXQUEUE), 2u) << "a repeat is not relayed";

    CConsoleLogCapture capture({"quelmix"});
    Send(from, NetMsgType::MIXQUEUE, signedQueue(NOW - 31, false, m_otherKey));
    const std::string log = capture.Finish();
    // The queue is 31 seconds old, one past the limit: 1700000000 - 31 = 1699999969. The log line
    // proves that it was read, since a dropped queue leaves no other trace.
    EXPECT_NE(log.find("MXQUEUE -- nDenom=2, nTime=1699999969"), std::string::npos) << "an expired queue is logged as new";
    EXPECT_EQ(Count(NetMsgType::MIXQUEUE), 2u) << "but dropped";

    CMurmsendQueue unlisted(MASK_1, COutPoint(NumberedHash(0x4242), 0), NOW, false);
    CMessageSignature::SignMessage(unlisted.SignedText(), unlisted.vchSig, m_otherKey);
    Send(from, NetMsgType::MIXQUEUE, unlisted);
    // A masternode missing from the list is dropped without a question. Only a listed one whose
    // signature fails, as in the next step, leads to a request for its announcement.
    EXPECT_EQ(nAsked, 0);

    Send(from, NetMsgType::MIXQUEUE, signedQueue(NOW - 1, false, FixedKey(61)));
    EXPECT_EQ(nAsked, 1) << "a bad signature asks for the masternode's announcement";
    EXPECT_EQ(Count(NetMsgType::MIXQUEUE), 2u);

    // A second open queue of the same masternode is too many.
    Send(from, NetMsgType::MIXQUEUE, signedQueue(NOW - 2, false, m_otherKey));
    EXPECT_EQ(Count(NetMsgType::MIXQUEUE), 2u);
    Send(from, NetMsgType::MIXQUEUE, signedQueue(NOW - 3, true, m_otherKey));
    EXPECT_EQ(Count(NetMsgType::MIXQUEUE), 2u) << "ready queues are not kept or relayed";
    LockGuard<RecursiveMutex> lock(g_quelmixServer.cs_session);
    // Only the first queue is kept; the expired, unlisted, wrongly signed, surplus and ready ones
    // left nothing.
    EXPECT_EQ(g_quelmixServer.vecQueue.size(), 1u);
}

// Starts each test with three admitted users and the queue closed, so that entries are accepted
// from the first line.
class ServerEntryTest : public ServerTest
{
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        users = AdmitUsers(3);
        g_quelmixServer.CheckForCompleteQueue(*connman);
        ASSERT_EQ(State(), POOL_STATE_ACCEPTING_ENTRIES);
    }
    std::vector<User> users;
};

TEST_F(ServerEntryTest, EntryRefusals)
{
    const User& u = users[0];
    // Each case takes a valid entry and spoils one thing. Building them through functions lets
    // each start from a fresh copy.
    const struct {
        const char* name;
        std::function<CMurmSendEntry()> make;
        PoolMessage code;
    } cases[] = {
        {"ten inputs",
         [&] {
             CMurmSendEntry e = EntryOf(u);
             // Nine more inputs make ten. They are also unknown coins, so getting ERR_MAXIMUM and
             // not ERR_MISSING_TX shows that the number is checked before the coins are looked up.
             for (int i = 0; i < 9; i++) e.vecTxMXIn.emplace_back(CTxIn(COutPoint(NumberedHash(0x9000 + i), 0)));
             return e;
         },
         ERR_MAXIMUM},
        {"a one-coin output",
         [&] {
             CMurmSendEntry e = EntryOf(u);
             e.vecTxMXOut.emplace_back(CTxOut(100000000, PayToKey(1)));
             return e;
         },
         ERR_EXISTING_TX},
        {"an output off the denominations", [&] { return EntryOf(u, DENOM_1 - 1); }, ERR_EXISTING_TX},
        {"a script-hash output",
         [&] {
             CMurmSendEntry e = EntryOf(u);
             // The value stays a proper denomination, so only the kind of script can cause the
             // refusal.
             e.vecTxMXOut[0].scriptPubKey = p2sh;
             return e;
         },
         ERR_NON_STANDARD_PUBKEY},
        {"an unknown input",
         [&] {
             CMurmSendEntry e = EntryOf(u);
             e.vecTxMXIn[0].prevout = COutPoint(NumberedHash(0x31337), 0);
             return e;
         },
         ERR_MISSING_TX},
        {"another user's collateral",
         [&] {
             CMurmSendEntry e = EntryOf(u);
             // This collateral is valid and was admitted, but for another peer. Belonging to the
             // session is not enough; it must be the sender's own.
             e.txCollateral = users[1].collateral;
             return e;
         },
         ERR_INVALID_COLLATERAL},
    };
    for (const auto& c : cases) {
        // The same peer sends each case. Each gets its own code, so a refused entry does not cost
        // the user its place or count as the one entry it may send.
        Send(u.peer, NetMsgType::MIXENTRY, c.make());
        EXPECT_EQ(LastStatus(u.peer).update, STATUS_REJECTED) << c.name;
        EXPECT_EQ(LastStatus(u.peer).code, c.code) << c.name;
    }

    // One zell more in than out: the input is worth a zell more than the denomination.
    User rich = users[1];
    // The coin is worth 100001001 and the output 100001000. Even a surplus of 1 is refused, so an
    // entry's inputs and outputs must match exactly.
    rich.coin = COutPoint(AddChainTx({CTxOut(DENOM_1 + 1, PayToKey(rich.seed))}).GetHash(), 0);
    Send(rich.peer, NetMsgType::MIXENTRY, EntryOf(rich));
    EXPECT_EQ(LastStatus(rich.peer).code, ERR_FEES);

    // A peer that was never admitted.
    CNode* stranger = NewPeer();
    Send(stranger, NetMsgType::MIXENTRY, EntryOf(u));
    EXPECT_EQ(LastStatus(stranger).code, ERR_INVALID_COLLATERAL);

    EXPECT_EQ(State(), POOL_STATE_ACCEPTING_ENTRIES);
    LockGuard<RecursiveMutex> lock(g_quelmixServer.cs_session);
    // After all the refusals nothing may remain, as a stored entry would be counted towards the
    // final transaction.
    EXPECT_TRUE(g_quelmixServer.vecSessionEntries.empty());
}

TEST_F(ServerEntryTest, ARefusedEntryLeavesTheSessionToTheOthers)
{
    Send(users[0].peer, NetMsgType::MIXENTRY, EntryOf(users[0]));
    EXPECT_EQ(LastStatus(users[0].peer).update, STATUS_ACCEPTED);
    EXPECT_EQ(LastStatus(users[0].peer).code, MSG_NOERR) << "the status to all participants follows the answer";

    Send(users[0].peer, NetMsgType::MIXENTRY, EntryOf(users[0]));
    EXPECT_EQ(LastStatus(users[0].peer).code, ERR_ALREADY_HAVE) << "one entry per participant";

    // The second user hands in the first one's input.
    CMurmSendEntry stolen = EntryOf(users[1]);
    // Only the input is taken over; the collateral stays the second user's own, so the refusal
    // must come from the input already being in the session.
    stolen.vecTxMXIn[0].prevout = users[0].coin;
    const int32_t id = SessionID();
    Send(users[1].peer, NetMsgType::MIXENTRY, stolen);
    EXPECT_EQ(LastStatus(users[1].peer).update, STATUS_REJECTED);
    EXPECT_EQ(LastStatus(users[1].peer).code, ERR_ALREADY_HAVE);
    // The same number shows that the session went on and was not ended and opened anew, which
    // would cost the first user its accepted entry.
    EXPECT_EQ(SessionID(), id);
    EXPECT_EQ(State(), POOL_STATE_ACCEPTING_ENTRIES);

    // The same user may try again after the refusal, and its correct entry becomes the second of
    // the session.
    Send(users[1].peer, NetMsgType::MIXENTRY, EntryOf(users[1]));
    EXPECT_EQ(LastStatus(users[1].peer).update, STATUS_ACCEPTED);
    LockGuard<RecursiveMutex> lock(g_quelmixServer.cs_session);
    EXPECT_EQ(g_quelmixServer.vecSessionEntries.size(), 2u);
}

TEST_F(ServerEntryTest, SignedSessionIsPublishedAsABroadcast)
{
    // The third entry completes the set, and the final transaction is built and sent while that
    // message is handled. The state is therefore already SIGNING afterwards.
    for (const User& u : users) Send(u.peer, NetMsgType::MIXENTRY, EntryOf(u));
    ASSERT_EQ(State(), POOL_STATE_SIGNING);
    EXPECT_EQ(Count(NetMsgType::MIXFINALTX), 3u);

    // A wrong key, another participant's input and a repeated signature are all refused.
    Send(users[0].peer, NetMsgType::MIXSIGNFINALTX, std::vector<CTxIn>{SignedInput(users[0], 99)});
    EXPECT_EQ(LastStatus(users[2].peer).code, MSG_NOERR);
    EXPECT_EQ(LastStatus(users[2].peer).update, STATUS_REJECTED) << "every participant hears of it";
    const CTxIn first = SignedInput(users[0], users[0].seed);
    // The signature itself is good, as its owner's delivery of the same input just below shows. It
    // is refused here because the input is not the sender's.
    Send(users[1].peer, NetMsgType::MIXSIGNFINALTX, std::vector<CTxIn>{first});
    EXPECT_EQ(LastStatus(users[1].peer).update, STATUS_REJECTED);
    Send(users[0].peer, NetMsgType::MIXSIGNFINALTX, std::vector<CTxIn>{first});
    {
        LockGuard<RecursiveMutex> lock(g_quelmixServer.cs_session);
        EXPECT_EQ(g_quelmixServer.nState, POOL_STATE_SIGNING);
        // One of three inputs is signed, so the session must not go on to publish yet.
        EXPECT_FALSE(g_quelmixServer.AllInputsSigned());
        CConsoleLogCapture capture({"quelmix"});
        // Called directly, with the lock already held, because the return value alone does not
        // tell why a signature was refused. The log text does.
        EXPECT_FALSE(g_quelmixServer.AddScriptSig(first, users[0].peer->addrPeer));
        EXPECT_NE(capture.Finish().find("already exists"), std::string::npos);
    }

    Send(users[1].peer, NetMsgType::MIXSIGNFINALTX, std::vector<CTxIn>{SignedInput(users[1], users[1].seed)});
    Send(users[2].peer, NetMsgType::MIXSIGNFINALTX, std::vector<CTxIn>{SignedInput(users[2], users[2].seed)});

    // The last signature publishes the transaction and ends the session within the same call.
    EXPECT_EQ(State(), POOL_STATE_IDLE);
    for (const User& u : users) {
        Sent s;
        ASSERT_TRUE(Last(u.peer, NetMsgType::MIXCOMPLETE, s));
        CDataStream p = Payload(s);
        int32_t session = 0, code = 0;
        p >> session >> code;
        EXPECT_EQ(code, MSG_SUCCESS);
    }
    Sent s;
    ASSERT_TRUE(Last(users[0].peer, NetMsgType::MIXFINALTX, s));
    CDataStream p = Payload(s);
    int32_t session = 0;
    CTransaction unsignedFinal;
    p >> session >> unsignedFinal;
    ASSERT_EQ(CQuelmix::BroadcastTxCount(), 1u);
    // The stored transaction is the signed form of what the users were sent.
    CMutableTransaction probe(unsignedFinal);
    // Scripts are part of the transaction hash, so the stored record can be found only by
    // rebuilding the same scripts. This works because signing the same input with the same key
    // again gives the same bytes.
    for (CTxIn& in : probe.vin) {
        for (const User& u : users) {
            if (in.prevout == u.coin) in.scriptSig = SignedInput(u, u.seed).scriptSig;
        }
    }
    const CMurmsendBroadcastTx mxtx = CQuelmix::FindBroadcastTx(CTransaction(probe).GetHash());
    ASSERT_TRUE(mxtx.IsKnown());
    // The record is signed with the masternode's key, as other peers will demand before they
    // accept it.
    EXPECT_TRUE(mxtx.CheckSignature(m_mnKey.DerivePubKey()));
    EXPECT_EQ(mxtx.vin.prevout, LocalOutpoint());
    EXPECT_FALSE(g_txMemPool.HasTransaction(mxtx.tx.GetHash())) << "the masternode does not pool it itself";
}

TEST_F(ServerTest, FinalInputsAndOutputsAreSorted)
{
    std::vector<CNode*> peers{NewPeer(), NewPeer()};
    LockGuard<RecursiveMutex> lock(g_quelmixServer.cs_session);
    // The session is set up by hand, without admission or collaterals, since only the building of
    // the final transaction matters here.
    g_quelmixServer.nSessionID = 7;
    g_quelmixServer.nState = POOL_STATE_ACCEPTING_ENTRIES;
    // As numbers, low is smaller than high although it contains the larger byte ff. Comparing from
    // the other end would reverse them, so this pair shows that the hashes are ordered by their
    // leading digits as written.
    const uint256 high = uint256S("0100000000000000000000000000000000000000000000000000000000000000");
    const uint256 low = uint256S("00ff000000000000000000000000000000000000000000000000000000000000");
    CMurmSendEntry a({CTxIn(COutPoint(high, 0)), CTxIn(COutPoint(low, 2))},
                     {CTxOut(DENOM_1, PayToKey(1)), CTxOut(1000010, PayToKey(2))}, CTransaction());
    CMurmSendEntry b({CTxIn(COutPoint(low, 1))}, {CTxOut(DENOM_1, CScript() << OP_TRUE)}, CTransaction());
    // Each entry needs the address of a connected peer, because the final transaction is sent to
    // that address.
    a.addr = peers[0]->addrPeer;
    b.addr = peers[1]->addrPeer;
    g_quelmixServer.vecSessionEntries = {a, b};
    g_quelmixServer.CreateFinalTransaction(*connman);
    EXPECT_EQ(g_quelmixServer.nState, POOL_STATE_SIGNING);
    const CMutableTransaction& f = g_quelmixServer.finalMutableTransaction;
    ASSERT_EQ(f.vin.size(), 3u);
    // Equal hashes are ordered by output index, so 1 comes before 2 even though the two come from
    // different entries.
    EXPECT_EQ(f.vin[0].prevout, COutPoint(low, 1));
    EXPECT_EQ(f.vin[1].prevout, COutPoint(low, 2));
    EXPECT_EQ(f.vin[2].prevout, COutPoint(high, 0));
    ASSERT_EQ(f.vout.size(), 3u);
    // The smallest value comes first, although it was the second output of the first entry. The
    // order therefore does not reveal which entry an output came from.
    EXPECT_EQ(f.vout[0].nValue, 1000010);
    EXPECT_EQ(f.vout[1].scriptPubKey, CScript() << OP_TRUE) << "equal values: the shorter script first";
    EXPECT_EQ(Count(NetMsgType::MIXFINALTX), 2u);
}

TEST_F(ServerTest, EveryParticipantGoneEndsTheSessionBeforeSigning)
{
    LockGuard<RecursiveMutex> lock(g_quelmixServer.cs_session);
    g_quelmixServer.nSessionID = 7;
    g_quelmixServer.nState = POOL_STATE_ACCEPTING_ENTRIES;
    CMurmSendEntry a({CTxIn(COutPoint(NumberedHash(5), 0))}, {CTxOut(DENOM_1, PayToKey(1))}, CTransaction());
    CNetworkAddress gone;
    ASSERT_TRUE(ResolveHostAddress("10.9.9.9", gone, false));
    // No connected peer has this address, so the final transaction reaches nobody and the session
    // returns to number 0 at once.
    a.addr = CNetworkEndpoint(gone, 5555);
    g_quelmixServer.vecSessionEntries = {a};
    g_quelmixServer.CreateFinalTransaction(*connman);
    EXPECT_EQ(g_quelmixServer.nState, POOL_STATE_IDLE);
    EXPECT_EQ(g_quelmixServer.nSessionID, 0);
}

TEST_F(ServerTest, UnsignedFinalTransactionIsNeverAnnouncedAsSuccess)
{
    CNode* peer = NewPeer();
    LockGuard<RecursiveMutex> lock(g_quelmixServer.cs_session);
    const COutPoint coin(AddChainTx({CTxOut(DENOM_1, PayToKey(7))}).GetHash(), 0);
    CMurmSendEntry a({CTxIn(coin)}, {CTxOut(DENOM_1, PayToKey(8))}, MakeCollateral(MIXING_COLLATERAL));
    a.addr = peer->addrPeer;
    a.vecTxMXIn[0].fSigned = true; // claimed, but the final transaction holds no signature
    g_quelmixServer.nSessionID = 9;
    g_quelmixServer.nState = POOL_STATE_SIGNING;
    g_quelmixServer.vecSessionEntries = {a};
    g_quelmixServer.finalMutableTransaction.vin = {CTxIn(coin)};
    g_quelmixServer.finalMutableTransaction.vout = {CTxOut(DENOM_1, PayToKey(8))};
    // Taken before CheckPool, which ends the session the transaction belongs to.
    const uint256 hash = CTransaction(g_quelmixServer.finalMutableTransaction).GetHash();
    // The flag makes the session look fully signed, so the pool check goes on to publish. The
    // missing script must then be noticed in the transaction itself, and the peer is told
    // ERR_INVALID_TX.
    g_quelmixServer.CheckPool(*connman);

    Sent s;
    ASSERT_TRUE(Last(peer, NetMsgType::MIXCOMPLETE, s));
    CDataStream p = Payload(s);
    int32_t session = 0, code = 0;
    p >> session >> code;
    EXPECT_EQ(code, ERR_INVALID_TX);
    EXPECT_EQ(CQuelmix::BroadcastTxCount(), 0u);
    EXPECT_EQ(g_quelmixServer.nState, POOL_STATE_IDLE);
    double dPriority = 0;
    CAmount nFee = 0;
    g_txMemPool.ApplyTxDeltas(hash, dPriority, nFee);
    EXPECT_EQ(nFee, 0) << "no priority left behind";
}

TEST_F(ServerTest, TimeoutsChargeByDrawAndReset)
{
    CNode* peer = NewPeer();
    // Builds a session with one unsigned input and three collaterals. It is aged by moving the
    // time of the last step back, so no test has to wait. It must be called again for each trial,
    // because a timeout resets everything.
    const auto signingSession = [&](int64_t nAgeMs) {
        LockGuard<RecursiveMutex> lock(g_quelmixServer.cs_session);
        CMurmSendEntry a({CTxIn(COutPoint(NumberedHash(5), 0))}, {CTxOut(DENOM_1, PayToKey(1))},
                         MakeCollateral(MIXING_COLLATERAL));
        a.addr = peer->addrPeer;
        g_quelmixServer.nSessionID = 9;
        g_quelmixServer.nState = POOL_STATE_SIGNING;
        g_quelmixServer.vecSessionEntries = {a};
        g_quelmixServer.vecSessionCollaterals = {a.txCollateral, MakeCollateral(MIXING_COLLATERAL),
                                                 MakeCollateral(MIXING_COLLATERAL)};
        g_quelmixServer.nLastStepTimeMs = GetClockMilliseconds() - nAgeMs;
    };
    // One second under the limit, while 15000 ms below is enough to end the session.
    signingSession(14000);
    g_quelmixServer.CheckTimeout(*connman);
    EXPECT_EQ(State(), POOL_STATE_SIGNING) << "14 s of signing";

    CConsoleLogCapture capture({"quelmix"});
    const int nTrials = 60;
    // Whether a collateral is charged is random, so a single run proves nothing; the counts over
    // 60 runs are compared instead.
    for (int i = 0; i < nTrials; i++) {
        signingSession(15000);
        g_quelmixServer.CheckTimeout(*connman);
        ASSERT_EQ(State(), POOL_STATE_IDLE);
    }
    const std::string log = capture.Finish();
    EXPECT_EQ(CountOccurrences(log, "Can't set state to ERROR or SUCCESS as a Masternode."), size_t(nTrials));
    // One unsigned input of three participants: one draw of 34 in 100.
    const size_t nCharged = CountOccurrences(log, "(didn't sign transaction), charging fees");
    // At 34 in 100, about 20 of the 60 runs charge. The bounds of 5 and 45 are wide enough that
    // chance almost never breaks them, yet they fail if nobody or everybody is charged.
    EXPECT_GE(nCharged, 5u);
    EXPECT_LE(nCharged, 45u);
    EXPECT_GE(g_txMemPool.Size(), 1u) << "a charged collateral enters the pool";

    // Nobody sent an entry: all three are offenders and nobody is charged.
    CConsoleLogCapture none({"quelmix"});
    // Repeated as often as before, so that a count of zero cannot be put down to lucky draws.
    for (int i = 0; i < nTrials; i++) {
        {
            LockGuard<RecursiveMutex> lock(g_quelmixServer.cs_session);
            g_quelmixServer.nSessionID = 9;
            g_quelmixServer.nState = POOL_STATE_ACCEPTING_ENTRIES;
            g_quelmixServer.vecSessionCollaterals = {MakeCollateral(MIXING_COLLATERAL), MakeCollateral(MIXING_COLLATERAL),
                                                     MakeCollateral(MIXING_COLLATERAL)};
            // Waiting for entries may last longer than signing: 30 seconds here against 15 above.
            g_quelmixServer.nLastStepTimeMs = GetClockMilliseconds() - 30000;
        }
        g_quelmixServer.CheckTimeout(*connman);
        ASSERT_EQ(State(), POOL_STATE_IDLE);
    }
    EXPECT_EQ(CountOccurrences(none.Finish(), "charging fees"), 0u);
}

} // namespace
