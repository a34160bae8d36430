/*
 * Drives a masternode list manager through its message handler and public calls, and checks what
 * comes back: messages sent, inventory queued for peers, misbehaviour scores, log lines and the
 * manager's own maps. Hooks replace the node around the manager with member flags and made-up
 * block hashes, and an observer collects each sent message. A test builds entries or signed
 * announcements, creates peers, delivers records and then reads those traces. Fulfilled requests,
 * peer states, chain parameters and the mocked time live outside the fixture object, so the order
 * of set-up, clearing and time steps matters. Derived fixtures add a signed announcement, or three
 * entries that claim one address.
 */
#include <masternode/mnman.h>

#include <key/messagesigner.h>
#include <net/fulfilled.h>
#include <p2p/messages.h>
#include <net/netbase.h>
#include <p2p/peerstate.h>
#include <net/protocol.h>
#include <primitives/streams.h>
#include <test/fixtures/log_capture.h>
#include <test/masternode/mn_fixture.h>
#include <util/tinyformat.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// One message caught by the observer. The payload is kept as raw bytes, so tests can compare it
// with the output of Wire or read it back through a stream.
struct Sent {
    int nPeerId;
    std::string command;
    std::string payload;
};

// Must run on a thread that does not hold the mutex: a recursive mutex lets its owner lock it
// again, so the owner would get true for a lock that is taken. The annotation turns off the static
// lock analysis, which cannot follow a lock taken conditionally.
bool TakeAndRelease(RecursiveMutex& mutex) NO_THREAD_SAFETY_ANALYSIS
{
    if (!mutex.try_lock()) return false;
    mutex.unlock();
    return true;
}

/** Whether another thread could take the lock right now. */
bool FreeForOthers(RecursiveMutex& mutex)
{
    // The attempt is made on a fresh thread because the calling thread may itself be the holder.
    // Joining before the return makes the result visible here and keeps the reference to the local
    // variable valid.
    bool fFree = false;
    std::thread probe([&] { fFree = TakeAndRelease(mutex); });
    probe.join();
    return fFree;
}

// Gives the network bytes of a value. Deliver and the reading streams use the same type and
// version 70210, so results can be compared byte for byte.
template <typename T>
std::string Wire(const T& value)
{
    CDataStream ss(SER_NETWORK, 70210);
    ss << value;
    return ss.str();
}

// Makes a repeatable outpoint from a number: two low bytes of the hash carry n, the last byte is
// fixed so that the hash is not null even for 0, and the index is n % 3. Outpoint(7), for
// instance, has index 1. The hashes of numbers from 0 to 65535 all differ.
COutPoint Outpoint(int n)
{
    uint256 hash;
    hash.begin()[0] = static_cast<unsigned char>(n);
    hash.begin()[1] = static_cast<unsigned char>(n >> 8);
    hash.begin()[31] = 0x5a;
    return COutPoint(hash, static_cast<uint32_t>(n % 3));
}

// Fills the 32 secret bytes with consecutive values starting at the seed, wrapping at 256, so a
// seed names the same key in each run. Seed 0x71 gives the bytes 0x71 to 0x90.
CKey TestSecret(unsigned char seed)
{
    CKey key;
    unsigned char secret[32];
    for (int i = 0; i < 32; i++) secret[i] = static_cast<unsigned char>(seed + i);
    key.SetSecret(secret, secret + 32, true);
    return key;
}

/**
 * A list manager on its own, over the made-up chain of the masternode fixture, with a
 * connection manager of test peers whose messages and misbehaviour the test reads. The sync is
 * finished unless a test says otherwise.
 */
class MasternodeMessagesTest : public MasternodeTest
{
protected:
    // The hooks capture this and read the member flags when they are called, not when they are
    // set. A test can therefore flip m_synced or m_runsMasternode halfway through and the manager
    // sees it at its next call.
    void SetUp() override
    {
        MasternodeTest::SetUp();
        m_syncAsset = SYNC_FINISHED;
        CMasternodeListHooks h;
        h.isBlockchainSynced = [this] { return m_chainSynced; };
        h.isListSynced = [this] { return m_listSynced; };
        h.isSynced = [this] { return m_synced; };
        // Only heights 0 to 1000 have a block hash. A test that needs an unknown block asks for a
        // height outside that range, such as 5000.
        h.blockHashAtHeight = [](uint256& hash, int nHeight) {
            if (nHeight < 0 || nHeight > 1000) return false;
            hash = ChainHash(nHeight);
            return true;
        };
        // Returning false leaves the output arguments untouched and stands for a node that runs no
        // masternode. Otherwise the public key is derived from m_ownKey, so the pair always
        // matches.
        h.localMasternode = [this](COutPoint& outpoint, CNetworkEndpoint& service, CKey& key, CPubKey& pub) {
            if (!m_runsMasternode) return false;
            outpoint = m_ownOutpoint;
            service = m_ownService;
            key = m_ownKey;
            pub = m_ownKey.DerivePubKey();
            return true;
        };
        h.connectToAddress = [this](const CPeerAddress& addr, CConnman&) -> CNode* {
            m_connects.push_back(addr);
            // Opening a connection may take seconds: nobody else may be kept waiting meanwhile.
            m_locksFreeWhileConnecting = m_locksFreeWhileConnecting && FreeForOthers(man.cs) && FreeForOthers(g_chainLock);
            return m_connectAnswer;
        };
        man.listHooks.Set(h);
        SetSentMessageObserver([this](const CNode& node, const std::string& cmd, int, const std::string& payload) {
            m_sent.push_back(Sent{node.nPeerId, cmd, payload});
        });
    }
    void TearDown() override
    {
        // The observer goes first because it captures this. Fulfilled requests and peer records
        // are shared beyond this object and would otherwise reach the next test, where the same
        // hosts and peer ids turn up again.
        SetSentMessageObserver(nullptr);
        g_fulfilledRequests.Clear();
        for (int id : m_peerIds) {
            bool fUpdate = false;
            FinalizePeer(id, fUpdate);
        }
        m_connman.reset();
        MasternodeTest::TearDown();
    }

    // Makes a peer that counts as past its handshake and has a fresh state record, then hands it
    // to the connection manager. Two calls with the same host and different ports give two
    // connections from one host, which the repeat tests rely on.
    CNode* Peer(const std::string& dotted, uint16_t port = 5555, bool fInbound = true)
    {
        CNode* node = new CNode(m_connman->NewPeerId(), NODE_NETWORK, 0, INVALID_SOCKET,
                                CPeerAddress(Endpoint(dotted, port), NODE_NETWORK), "", fInbound, false);
        node->nPeerVersion = 70210;
        node->fHandshakeDone = true;
        // Ids start at 0 with every connection manager: a record left by another test goes first.
        bool fUpdate = false;
        FinalizePeer(node->nPeerId, fUpdate);
        CreatePeerState(*node);
        m_peerIds.push_back(node->nPeerId);
        m_connman->AddPeerForTesting(node);
        return node;
    }
    // The score adds up over the whole life of the peer, so a test that provokes several penalties
    // compares running totals or uses a new peer.
    static int Score(const CNode* node)
    {
        CPeerStateStats stats;
        EXPECT_TRUE(GetPeerStateStats(node->nPeerId, stats));
        return stats.nMisbehaviourScore;
    }
    // Serializes the record and passes it straight to the manager on the calling thread, so its
    // effects can be checked as soon as this returns.
    template <typename T>
    void Deliver(CNode* from, const std::string& command, const T& record)
    {
        CDataStream ss(SER_NETWORK, 70210);
        ss << record;
        man.HandleMessage(from, command, ss, *m_connman);
    }
    // m_sent is not emptied during a test, so the result holds everything sent to this peer under
    // that command since the start, in sending order. Expected counts are therefore totals.
    std::vector<Sent> SentTo(const CNode* node, const std::string& command) const
    {
        std::vector<Sent> found;
        for (const Sent& s : m_sent) {
            if (s.nPeerId == node->nPeerId && s.command == command) found.push_back(s);
        }
        return found;
    }
    // Swaps the queue out under its lock, so each call returns just what was queued since the one
    // before. An empty result after an earlier call means nothing new was announced.
    static std::vector<CInv> TakeQueued(CNode* node)
    {
        LockGuard<RecursiveMutex> lock(node->cs_inventoryQueue);
        std::vector<CInv> queued;
        queued.swap(node->vInventoryQueue);
        return queued;
    }
    /** An unsigned list entry; enough for the list requests and the verification walk. */
    static CMasternode Entry(const COutPoint& outpoint, const CNetworkEndpoint& addr,
                             int nState = CMasternode::MASTERNODE_ENABLED)
    {
        CMasternode mn;
        mn.vin = CTxIn(outpoint);
        mn.addr = addr;
        mn.nState = nState;
        mn.fTestEntry = true;
        mn.nLastCheckedTime = MN_NOW;
        // Signed 100000 s, nearly 28 hours, before MN_NOW, with a last ping only 60 s old: the
        // entry looks like a long-running masternode that still reports.
        mn.sigTime = MN_NOW - 100000;
        mn.lastPing.vin = mn.vin;
        mn.lastPing.sigTime = MN_NOW - 60;
        return mn;
    }
    // Returns null for an outpoint that is not listed. The pointer leads into the manager's own
    // entry, so tests can change a score through it, but the lock is released on return: fetch it
    // again after anything that may replace or remove entries.
    CMasternode* Find(const COutPoint& outpoint)
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        return man.FindEntry(outpoint);
    }

    CMasternodeMan man;
    // Held by pointer so that TearDown can destroy it before the base fixture is taken down.
    std::unique_ptr<CConnman> m_connman = std::make_unique<CConnman>();
    std::vector<Sent> m_sent;
    std::vector<int> m_peerIds;
    // The three stages gate different things: without the chain, announcements are dropped;
    // without the list, verification records are; without the full sync, list requests, the
    // verification step and the same-address check do nothing.
    bool m_chainSynced = true;
    bool m_listSynced = true;
    bool m_synced = true;
    bool m_runsMasternode = false;
    COutPoint m_ownOutpoint;
    CNetworkEndpoint m_ownService;
    CKey m_ownKey = TestSecret(0x71);
    std::vector<CPeerAddress> m_connects;
    bool m_locksFreeWhileConnecting = true;
    // What the connect hook returns for each address. Null stands for a host that cannot be
    // reached.
    CNode* m_connectAnswer = nullptr;
};

} // namespace

// ---- Wire forms ------------------------------------------------------------------------------

TEST(MasternodeRecordWire, ListRequestAndVerification)
{
    // An empty input takes 41 bytes: 32 zero bytes of hash, index 0xffffffff, a zero script length
    // and sequence 0xffffffff. Sent as a list request, it asks for the whole list.
    EXPECT_EQ(Wire(CTxIn()), std::string(32, '\0') + "\xff\xff\xff\xff" + std::string(1, '\0') + "\xff\xff\xff\xff");

    CMasternodeVerifyRecord mnv(ParseEndpointNumeric("10.1.2.3", 5555), 123456, 77);
    mnv.vinVerified = CTxIn(Outpoint(1));
    mnv.vinVerifier = CTxIn(Outpoint(2));
    mnv.vchSigVerified.assign(65, 1);
    mnv.vchSigVerifier.assign(65, 2);
    const std::string wire = Wire(mnv);
    // The parts add up to 240 bytes: two inputs of 41, an address of 16 plus a port of 2, nonce
    // and height of 4 each, and two signatures of 65 bytes with one length byte each.
    ASSERT_EQ(wire.size(), 41u + 41 + 18 + 4 + 4 + 66 + 66);
    // The address starts after both inputs, at 2 * 41 = 82. IPv4 is written in its mapped IPv6
    // form, and the port follows at 98 with its high byte first: 0x15b3 is 5555.
    EXPECT_EQ(wire.substr(82, 16), std::string(10, '\0') + "\xff\xff" + "\x0a\x01\x02\x03");
    EXPECT_EQ(wire.substr(98, 2), "\x15\xb3");
    CHashStream ss(SER_GETHASH, 0);
    // The first 108 bytes are everything before the signatures: 82 for the inputs, 18 for address
    // and port, 8 for nonce and height.
    ss.write(wire.data(), 108);
    EXPECT_EQ(mnv.GetHash(), ss.GetHash()) << "the hash covers both inputs, the address, nonce and height";

    CAddressVerification other = mnv;
    // Signatures stay outside the hash, so copies that differ only in them count as the same
    // record. The seen checks for broadcasts further down depend on this.
    other.vchSigVerified.clear();
    other.vchSigVerifier.assign(3, 9);
    EXPECT_EQ(other.GetHash(), mnv.GetHash());
    other.nonce++;
    EXPECT_NE(other.GetHash(), mnv.GetHash());

    CDataStream back(wire.data(), wire.data() + wire.size(), SER_NETWORK, 70210);
    CAddressVerification read;
    back >> read;
    EXPECT_EQ(Wire(read), wire);
}

// ---- List requests ---------------------------------------------------------------------------

TEST_F(MasternodeMessagesTest, WholeListAnswersLeaveOutLocalAndOutdatedEntries)
{
    ASSERT_TRUE(man.Add(Entry(Outpoint(1), Endpoint("1.2.3.4", 5555))));
    ASSERT_TRUE(man.Add(Entry(Outpoint(2), Endpoint("5.6.7.8", 5555))));
    ASSERT_TRUE(man.Add(Entry(Outpoint(3), Endpoint("9.9.9.9", 5555), CMasternode::MASTERNODE_UPDATE_REQUIRED)));
    ASSERT_TRUE(man.Add(Entry(Outpoint(4), Endpoint("10.0.0.1", 5555))));
    ASSERT_TRUE(man.Add(Entry(Outpoint(5), Endpoint("127.0.0.2", 5555))));

    CNode* peer = Peer("20.1.1.1");
    Deliver(peer, NetMsgType::MNLISTGET, CTxIn());
    const std::vector<CInv> queued = TakeQueued(peer);
    // Two of the five entries qualify, each giving an announcement and a ping. Entry 3 is
    // outdated, entry 4 has a private address and entry 5 a loopback one.
    ASSERT_EQ(queued.size(), 4u);
    std::set<COutPoint> announced;
    // Steps by two because each announcement is directly followed by the ping of the same entry.
    for (size_t i = 0; i < queued.size(); i += 2) {
        EXPECT_EQ(queued[i].type, MSG_MASTERNODE_ANNOUNCE);
        EXPECT_EQ(queued[i + 1].type, MSG_MASTERNODE_PING);
        LockGuard<RecursiveMutex> lock(man.cs);
        // Each offered hash must be found in the seen maps. The announcement stored there leads
        // back to the outpoint, which shows which entries went out.
        ASSERT_TRUE(man.mapSeenAnnouncements.count(queued[i].hash));
        ASSERT_TRUE(man.mapSeenPings.count(queued[i + 1].hash));
        announced.insert(man.mapSeenAnnouncements.at(queued[i].hash).second.vin.prevout);
    }
    EXPECT_EQ(announced, (std::set<COutPoint>{Outpoint(1), Outpoint(2)}));
    const std::vector<Sent> counts = SentTo(peer, NetMsgType::SYNCSTATUSCOUNT);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].payload, Wire(int32_t(2)) + Wire(int32_t(2)));

    // On regtest the local entries go out as well: that network lives on loopback.
    SelectChainParams("regtest");
    // Another host is used so that this request is not taken for a repeat of the first. Four
    // entries now go out as eight items; the outdated one is still left out, and only the second
    // number of the count message changes.
    CNode* other = Peer("20.1.1.2");
    Deliver(other, NetMsgType::MNLISTGET, CTxIn());
    EXPECT_EQ(TakeQueued(other).size(), 8u);
    EXPECT_EQ(SentTo(other, NetMsgType::SYNCSTATUSCOUNT).at(0).payload, Wire(int32_t(2)) + Wire(int32_t(4)));
}

TEST_F(MasternodeMessagesTest, WholeListRepeatsByNetworkAndPeer)
{
    ASSERT_TRUE(man.Add(Entry(Outpoint(1), Endpoint("1.2.3.4", 5555))));
    struct Case {
        const char* name;
        const char* network;
        const char* host;
        bool fNewConnection; // the repeat comes on another connection from the same host
        bool fAnswered;
        int nScore;
    };
    // Each row has a host of its own, so no row meets the request record of another. On the main
    // network a repeat from a public host costs 34 on either kind of connection, while the other
    // rows refuse only a repeat on the same connection, and without a score.
    const Case cases[] = {
        {"main, public host, new connection", "main", "20.1.1.1", true, false, 34},
        {"main, public host, same connection", "main", "20.1.1.2", false, false, 34},
        {"main, private host, new connection", "main", "192.168.1.5", true, true, 0},
        {"main, private host, same connection", "main", "192.168.1.6", false, false, 0},
        {"test network, new connection", "test", "20.1.1.3", true, true, 0},
        {"test network, same connection", "test", "20.1.1.4", false, false, 0},
    };
    for (const Case& c : cases) {
        SelectChainParams(c.network);
        CNode* first = Peer(c.host);
        Deliver(first, NetMsgType::MNLISTGET, CTxIn());
        ASSERT_EQ(SentTo(first, NetMsgType::SYNCSTATUSCOUNT).size(), 1u) << c.name;
        CNode* again = c.fNewConnection ? Peer(c.host, 6000) : first;
        Deliver(again, NetMsgType::MNLISTGET, CTxIn());
        const size_t nAnswers = SentTo(again, NetMsgType::SYNCSTATUSCOUNT).size();
        // On the same connection the first answer is part of the total: row two expects 1 + 0. A
        // new connection starts from zero, so row three expects 0 + 1.
        EXPECT_EQ(nAnswers, (c.fNewConnection ? 0u : 1u) + (c.fAnswered ? 1u : 0u)) << c.name;
        EXPECT_EQ(Score(again), c.nScore) << c.name;
    }

    // Three hours on, the public host is answered again.
    SelectChainParams("main");
    // One second past three hours. The host is that of the first row, under a new port, so the
    // answer depends on the old record having run out.
    SetMockedTime(MN_NOW + 3 * 60 * 60 + 1);
    CNode* later = Peer("20.1.1.1", 7000);
    Deliver(later, NetMsgType::MNLISTGET, CTxIn());
    EXPECT_EQ(SentTo(later, NetMsgType::SYNCSTATUSCOUNT).size(), 1u);
    EXPECT_EQ(Score(later), 0);
}

TEST_F(MasternodeMessagesTest, SingleEntryRequestsAndUnsyncedNode)
{
    ASSERT_TRUE(man.Add(Entry(Outpoint(1), Endpoint("1.2.3.4", 5555))));
    ASSERT_TRUE(man.Add(Entry(Outpoint(2), Endpoint("1.2.3.5", 5555), CMasternode::MASTERNODE_UPDATE_REQUIRED)));
    ASSERT_TRUE(man.Add(Entry(Outpoint(3), Endpoint("10.2.3.5", 5555))));
    CNode* peer = Peer("20.1.1.1");

    Deliver(peer, NetMsgType::MNLISTGET, CTxIn(Outpoint(1)));
    const std::vector<CInv> queued = TakeQueued(peer);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0], CInv(MSG_MASTERNODE_ANNOUNCE, Find(Outpoint(1))->GetAnnouncementHash()));
    // An outdated entry, one with a private address and one that is not listed: each is passed
    // over silently.
    for (const COutPoint& outpoint : {Outpoint(2), Outpoint(3), Outpoint(9)}) {
        Deliver(peer, NetMsgType::MNLISTGET, CTxIn(outpoint));
        EXPECT_TRUE(TakeQueued(peer).empty()) << outpoint.ToHashIndexString();
    }
    // An input that differs from the entry's in its sequence names no entry.
    Deliver(peer, NetMsgType::MNLISTGET, CTxIn(Outpoint(1), CScript(), 0));
    EXPECT_TRUE(TakeQueued(peer).empty());
    EXPECT_TRUE(SentTo(peer, NetMsgType::SYNCSTATUSCOUNT).empty());

    m_synced = false;
    // The same peer has made several single-entry requests by now, and its score is still 0 at the
    // end: those carry no penalty for repeating, and a request met before the sync is simply
    // ignored.
    Deliver(peer, NetMsgType::MNLISTGET, CTxIn());
    EXPECT_TRUE(TakeQueued(peer).empty());
    EXPECT_TRUE(SentTo(peer, NetMsgType::SYNCSTATUSCOUNT).empty());
    EXPECT_EQ(Score(peer), 0);
}

TEST_F(MasternodeMessagesTest, AskingForTheListAndForEntries)
{
    CNode* peer = Peer("20.1.1.1", 5555, false);
    man.MxegUpdate(peer, *m_connman);
    man.MxegUpdate(peer, *m_connman); // within three hours, and the connection's retry is used
    ASSERT_EQ(SentTo(peer, NetMsgType::MNLISTGET).size(), 1u);
    EXPECT_EQ(SentTo(peer, NetMsgType::MNLISTGET)[0].payload, Wire(CTxIn()));

    // A local host is asked each time; only the main network spaces the requests.
    CNode* local = Peer("10.1.1.1", 5555, false);
    man.MxegUpdate(local, *m_connman);
    man.MxegUpdate(local, *m_connman);
    EXPECT_EQ(SentTo(local, NetMsgType::MNLISTGET).size(), 2u);

    // One entry: the first ask, one repeat on the same connection, then silence for three hours.
    for (int i = 0; i < 3; i++) man.AskForMN(peer, Outpoint(7), *m_connman);
    const std::vector<Sent> asks = SentTo(peer, NetMsgType::MNLISTGET);
    // The first of the three is the whole-list request from above. The three calls for the entry
    // added only two, the first ask and its one repeat.
    ASSERT_EQ(asks.size(), 3u);
    EXPECT_EQ(asks[1].payload, Wire(CTxIn(Outpoint(7))));
    // A null peer must be tolerated: the call has to return without sending or failing.
    man.AskForMN(nullptr, Outpoint(7), *m_connman);
    SetMockedTime(MN_NOW + 3 * 60 * 60 + 1);
    man.AskForMN(peer, Outpoint(7), *m_connman);
    EXPECT_EQ(SentTo(peer, NetMsgType::MNLISTGET).size(), 4u);
}

// ---- Announcements and pings -----------------------------------------------------------------

class MasternodeAnnouncementTest : public MasternodeMessagesTest
{
protected:
    // The collateral sits in block 50 of a chain of height 100, deep enough for the announcement
    // to pass. Tests shorten the chain to take those confirmations away.
    void SetUp() override
    {
        MasternodeMessagesTest::SetUp();
        m_outpoint = MakeCollateral(50, 100);
        m_mnb = SignedAnnouncement(m_outpoint, Endpoint("1.2.3.4", 5555));
    }
    COutPoint m_outpoint;
    CMasternodeBroadcast m_mnb;
};

TEST_F(MasternodeAnnouncementTest, NewSeenAndForgedAnnouncements)
{
    CNode* peer = Peer("20.1.1.1");
    CNode* listener = Peer("20.1.1.2");
    const uint256 hash = m_mnb.GetHash();

    // A copy with a broken signature comes first: refused, and not remembered as seen.
    CMasternodeBroadcast forged = m_mnb;
    // The address is changed without signing again, which breaks the signature but not the hash:
    // the copy shares it with the real announcement. If the refused copy were remembered as seen,
    // the real one arriving next would be skipped.
    forged.addr = Endpoint("6.6.6.6", 5555);
    int nDos = 0;
    EXPECT_FALSE(man.CheckMnbAndUpdateMasternodeList(peer, forged, nDos, *m_connman));
    EXPECT_EQ(nDos, 100);
    EXPECT_FALSE(man.HaveInventory(MSG_MASTERNODE_ANNOUNCE, hash));

    {
        CConsoleLogCapture capture({"masternode"});
        Deliver(peer, NetMsgType::MNANNOUNCE, m_mnb);
        EXPECT_EQ(CountOccurrences(capture.Finish(), FormatToString(
                      "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- masternode=%s new\n", m_outpoint.ToHashIndexString())),
                  1u);
    }
    ASSERT_TRUE(Find(m_outpoint));
    EXPECT_EQ(Find(m_outpoint)->addr, m_mnb.addr);
    // Block 50 holds the collateral and counts as the first confirmation, so the fifteenth comes
    // with block 50 + 15 - 1 = 64.
    EXPECT_EQ(Find(m_outpoint)->hashCollateralConfirmedBlock, ChainHash(64));
    EXPECT_TRUE(man.HaveInventory(MSG_MASTERNODE_ANNOUNCE, hash));
    EXPECT_EQ(TakeQueued(listener), std::vector<CInv>{CInv(MSG_MASTERNODE_ANNOUNCE, hash)});
    CDataStream served(SER_NETWORK, 70210);
    ASSERT_TRUE(man.WriteInventory(MSG_MASTERNODE_ANNOUNCE, hash, served));
    EXPECT_EQ(served.str(), Wire(m_mnb));

    // Seen: taken without checks, the forged copy as well, and not relayed again; the address
    // book learns only the checked address.
    EXPECT_TRUE(man.CheckMnbAndUpdateMasternodeList(peer, forged, nDos, *m_connman));
    // The variable still held 100 from the refusal above, so this also shows that the call resets
    // the score it reports.
    EXPECT_EQ(nDos, 0);
    EXPECT_EQ(Find(m_outpoint)->addr, m_mnb.addr);
    EXPECT_TRUE(TakeQueued(listener).empty());
    EXPECT_EQ(m_connman->CountBookAddresses(), 1u);
    Deliver(peer, NetMsgType::MNANNOUNCE, forged);
    EXPECT_EQ(m_connman->CountBookAddresses(), 1u);
    EXPECT_EQ(Score(peer), 0);

    // The seen time moves only once it is more than 9600 s old.
    auto SeenTime = [&] {
        LockGuard<RecursiveMutex> lock(man.cs);
        return man.mapSeenAnnouncements.at(hash).first;
    };
    // Tests both sides of the limit: at exactly 9600 s the stored time stays, one second later it
    // moves to the current time.
    SetMockedTime(MN_NOW + 9600);
    EXPECT_TRUE(man.CheckMnbAndUpdateMasternodeList(peer, m_mnb, nDos, *m_connman));
    EXPECT_EQ(SeenTime(), MN_NOW);
    SetMockedTime(MN_NOW + 9601);
    EXPECT_TRUE(man.CheckMnbAndUpdateMasternodeList(peer, m_mnb, nDos, *m_connman));
    EXPECT_EQ(SeenTime(), MN_NOW + 9601);

    // While a recovery asks for it, a peer that announces it is not told we have it.
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        // The first part is the time until which replies count, the second the set of hosts that
        // were asked, empty here.
        man.mRecoveryRequests[hash] = {MN_NOW + 100000, {}};
    }
    EXPECT_FALSE(man.HaveInventory(MSG_MASTERNODE_ANNOUNCE, hash));
    EXPECT_EQ(Score(peer), 0);
}

TEST_F(MasternodeAnnouncementTest, RefusalsPunishOnlyWithAScore)
{
    CNode* peer = Peer("20.1.1.1");
    CMasternodeBroadcast noScript = m_mnb;
    noScript.vin.scriptSig = CScript() << 1;
    Deliver(peer, NetMsgType::MNANNOUNCE, noScript);
    EXPECT_EQ(Score(peer), 100);

    CNode* other = Peer("20.1.1.2");
    // At height 60 the collateral in block 50 has 60 - 50 + 1 = 11 confirmations.
    BuildChain(60); // not yet 15 confirmations: refused without a score
    Deliver(other, NetMsgType::MNANNOUNCE, m_mnb);
    EXPECT_FALSE(Find(m_outpoint));
    EXPECT_EQ(Score(other), 0);

    // Before the chain is synced announcements are dropped unread.
    BuildChain(100);
    m_chainSynced = false;
    Deliver(other, NetMsgType::MNANNOUNCE, m_mnb);
    EXPECT_FALSE(Find(m_outpoint));
    m_chainSynced = true;
    // The same announcement was refused at height 60 and dropped before the sync. It can be listed
    // now only because neither attempt left a seen record, which would have let it through without
    // being listed.
    Deliver(other, NetMsgType::MNANNOUNCE, m_mnb);
    EXPECT_TRUE(Find(m_outpoint));
}

TEST_F(MasternodeAnnouncementTest, UpdatesOfAListedMasternode)
{
    CNode* peer = Peer("20.1.1.1");
    int nDos = 0;
    ASSERT_TRUE(man.CheckMnbAndUpdateMasternodeList(peer, m_mnb, nDos, *m_connman));
    const uint256 hashFirst = m_mnb.GetHash();

    // A later announcement of the outpoint signed by another collateral key: refused with 33.
    SetMockedTime(MN_NOW + 600);
    const CKey other = TestSecret(0x61);
    CMasternodeBroadcast stranger;
    std::string strError;
    ASSERT_TRUE(CMasternodeBroadcast::Create(m_outpoint, Endpoint("1.2.3.9", 5555), other, other.DerivePubKey(),
                                             m_keyMasternode, m_pubMasternode, strError, stranger));
    EXPECT_FALSE(man.CheckMnbAndUpdateMasternodeList(peer, stranger, nDos, *m_connman));
    EXPECT_EQ(nDos, 33);
    EXPECT_FALSE(man.HaveInventory(MSG_MASTERNODE_ANNOUNCE, stranger.GetHash()));

    // The owner's own later announcement replaces the entry and the seen record of the first.
    const CMasternodeBroadcast moved = SignedAnnouncement(m_outpoint, Endpoint("1.2.3.7", 5555));
    // Signed at the same mocked time as the refused stranger, which must not stand in the way of
    // the owner's update.
    EXPECT_TRUE(man.CheckMnbAndUpdateMasternodeList(peer, moved, nDos, *m_connman));
    EXPECT_EQ(Find(m_outpoint)->addr, Endpoint("1.2.3.7", 5555));
    EXPECT_TRUE(man.HaveInventory(MSG_MASTERNODE_ANNOUNCE, moved.GetHash()));
    EXPECT_FALSE(man.HaveInventory(MSG_MASTERNODE_ANNOUNCE, hashFirst));
    EXPECT_EQ(Score(peer), 0);

    // Announcements made here or handed in over RPC go in without the peer checks.
    SetMockedTime(MN_NOW + 1200);
    const CMasternodeBroadcast local = SignedAnnouncement(m_outpoint, Endpoint("1.2.3.8", 5555));
    // Here the ping inside the announcement becomes seen as well, and the record of the
    // announcement it replaces goes, just as with an update from a peer.
    man.UpdateMasternodeList(local, *m_connman);
    EXPECT_EQ(Find(m_outpoint)->addr, Endpoint("1.2.3.8", 5555));
    EXPECT_TRUE(man.HaveInventory(MSG_MASTERNODE_ANNOUNCE, local.GetHash()));
    EXPECT_TRUE(man.HaveInventory(MSG_MASTERNODE_PING, local.lastPing.GetHash()));
    EXPECT_FALSE(man.HaveInventory(MSG_MASTERNODE_ANNOUNCE, moved.GetHash()));
}

TEST_F(MasternodeAnnouncementTest, OwnAnnouncementOfAnotherProtocolIsListedButNotRelayed)
{
    man.SetNodeMode(true, false);
    m_localMasternode = true;
    m_localOutpoint = Outpoint(99); // the key is ours, the collateral another: the checks run
    CMasternodeBroadcast old = m_mnb;
    // One below the 70210 used elsewhere. The announcement is signed again after the change, so it
    // is the version and not the signature that sets it apart.
    old.nProtocolVersion = 70209;
    ASSERT_TRUE(old.Sign(m_keyCollateral));
    CNode* peer = Peer("20.1.1.1");
    CNode* listener = Peer("20.1.1.2");

    // Starts at -1 so that the 0 below proves the call wrote it.
    int nDos = -1;
    // False does not mean refused here: the entry is listed all the same, but it is not relayed
    // and the local masternode is not told.
    EXPECT_FALSE(man.CheckMnbAndUpdateMasternodeList(peer, old, nDos, *m_connman));
    EXPECT_EQ(nDos, 0);
    ASSERT_TRUE(Find(m_outpoint));
    EXPECT_TRUE(TakeQueued(listener).empty());
    EXPECT_EQ(m_manageCalls, 0);

    SetMockedTime(MN_NOW + 600);
    const CMasternodeBroadcast current = SignedAnnouncement(m_outpoint, Endpoint("1.2.3.4", 5555));
    // With the list empty, the current announcement comes in as a new entry and not as an update
    // of the old one.
    man.ClearList();
    EXPECT_TRUE(man.CheckMnbAndUpdateMasternodeList(peer, current, nDos, *m_connman));
    EXPECT_EQ(m_manageCalls, 1) << "the local masternode hears of its entry";
    EXPECT_EQ(TakeQueued(listener), std::vector<CInv>{CInv(MSG_MASTERNODE_ANNOUNCE, current.GetHash())});
}

TEST_F(MasternodeAnnouncementTest, RecoveryRepliesCollectedOncePerAskedPeer)
{
    CNode* asked = Peer("20.1.1.1");
    CNode* stranger = Peer("20.1.1.2");
    int nDos = 0;
    ASSERT_TRUE(man.CheckMnbAndUpdateMasternodeList(asked, m_mnb, nDos, *m_connman));
    const uint256 hash = m_mnb.GetHash();
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        // Two hosts were asked and have until MN_NOW + 60 to reply. Only the first of them ever
        // replies in this test.
        man.mRecoveryRequests[hash] = {MN_NOW + 60, {asked->addrPeer, CNetworkAddress(Endpoint("20.1.1.3", 1))}};
    }
    // The same announcement with a newer ping, as the masternode would have it now.
    SetMockedTime(MN_NOW + 30);
    CMasternodeBroadcast reply = m_mnb;
    // Only the ping is replaced. The announcement hash stays the same, so the reply still matches
    // the request stored under it.
    reply.lastPing = CMasternodePing(m_outpoint);
    ASSERT_TRUE(reply.lastPing.Sign(m_keyMasternode, m_pubMasternode));
    auto Collected = [&] {
        LockGuard<RecursiveMutex> lock(man.cs);
        const auto it = man.mMnbRecoveryGoodReplies.find(hash);
        return it == man.mMnbRecoveryGoodReplies.end() ? size_t(0) : it->second.size();
    };

    EXPECT_TRUE(man.CheckMnbAndUpdateMasternodeList(stranger, reply, nDos, *m_connman));
    EXPECT_EQ(Collected(), 0u) << "not asked";
    EXPECT_TRUE(man.CheckMnbAndUpdateMasternodeList(asked, m_mnb, nDos, *m_connman));
    EXPECT_EQ(Collected(), 0u) << "no newer ping: the host is struck off all the same";
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        // The reply with the old ping used up the host's turn, so it is put back before the reply
        // that should count.
        man.mRecoveryRequests[hash].second.insert(asked->addrPeer);
    }
    EXPECT_TRUE(man.CheckMnbAndUpdateMasternodeList(asked, reply, nDos, *m_connman));
    // The first of these two calls strikes the host off the request, so the second finds it no
    // longer asked and adds nothing.
    EXPECT_TRUE(man.CheckMnbAndUpdateMasternodeList(asked, reply, nDos, *m_connman));
    EXPECT_EQ(Collected(), 1u) << "one reply per asked host";
    SetMockedTime(MN_NOW + 61);
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        // The host is put back once more so that the passed deadline, 61 against 60, is the only
        // reason left for not collecting the reply.
        man.mRecoveryRequests[hash].second.insert(asked->addrPeer);
    }
    EXPECT_TRUE(man.CheckMnbAndUpdateMasternodeList(asked, reply, nDos, *m_connman));
    EXPECT_EQ(Collected(), 1u) << "past the deadline";
}

TEST_F(MasternodeAnnouncementTest, PingsOfUnknownForgedAndListedMasternodes)
{
    CNode* peer = Peer("20.1.1.1");
    BuildChain(100);

    // Unknown masternode, nothing wrong with the ping: the sender is asked for the entry.
    Deliver(peer, NetMsgType::MNPING, m_mnb.lastPing);
    const std::vector<Sent> asks = SentTo(peer, NetMsgType::MNLISTGET);
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0].payload, Wire(CTxIn(m_outpoint)));
    EXPECT_EQ(Score(peer), 0);
    // The ping must not be remembered while its masternode is unknown, or it would count as
    // already seen once the entry arrives.
    EXPECT_FALSE(man.HaveInventory(MSG_MASTERNODE_PING, m_mnb.lastPing.GetHash()));

    int nDos = 0;
    ASSERT_TRUE(man.CheckMnbAndUpdateMasternodeList(peer, m_mnb, nDos, *m_connman));
    SetMockedTime(MN_NOW + 11 * 60);
    CMasternodePing ping(m_outpoint);
    ASSERT_TRUE(ping.Sign(m_keyMasternode, m_pubMasternode));
    // Set after signing, and the ping is still accepted below, so the signature does not depend on
    // this flag.
    ping.fWatchdogCurrent = true;

    // A forged copy of the next ping: punished, not seen, and its watchdog flag does not count.
    CMasternodePing forged = ping;
    // One flipped bit spoils the signature while the hash stays that of the good ping, which must
    // still be accepted afterwards.
    forged.vchSig[5] ^= 1;
    Deliver(peer, NetMsgType::MNPING, forged);
    EXPECT_EQ(Score(peer), 33);
    EXPECT_FALSE(man.HaveInventory(MSG_MASTERNODE_PING, ping.GetHash()));
    EXPECT_FALSE(man.IsWatchdogActive());

    // A new peer is used because the first keeps its 33 points.
    CNode* honest = Peer("20.1.1.2");
    Deliver(honest, NetMsgType::MNPING, ping);
    EXPECT_TRUE(man.HaveInventory(MSG_MASTERNODE_PING, ping.GetHash()));
    EXPECT_EQ(Find(m_outpoint)->lastPing.sigTime, ping.sigTime);
    EXPECT_TRUE(man.IsWatchdogActive());
    EXPECT_EQ(Score(honest), 0);
    EXPECT_EQ(SentTo(honest, NetMsgType::MNLISTGET).size(), 0u);
}

// ---- Address verification ----------------------------------------------------------------------

TEST_F(MasternodeMessagesTest, VerificationTargetsByRank)
{
    CMasternodeMan::RankList ranks;
    // Rank r sits at index r - 1 and belongs to Outpoint(r), so the checks below can be read
    // directly as ranks.
    for (int r = 1; r <= 25; r++) {
        ranks.emplace_back(r, Entry(Outpoint(r), Endpoint("30.0.0." + std::to_string(r), 5555)));
    }
    // Turns the returned addresses back into ranks, in the order given. This works because each
    // entry has an address of its own.
    auto TargetRanks = [&](int nMyRank) {
        std::vector<int> found;
        for (const CNetworkEndpoint& addr : man.VerificationTargets(ranks, Outpoint(nMyRank))) {
            for (const auto& rank : ranks) {
                if (rank.second.addr == addr) found.push_back(rank.first);
            }
        }
        return found;
    };
    // A verifier at rank r takes ranks r + 10, r + 20 and so on to the end of the list. With 25
    // entries rank 3 gets 13 and 23, while rank 10 gets only 20 because 30 does not exist.
    EXPECT_EQ(TargetRanks(3), (std::vector<int>{13, 23}));
    EXPECT_EQ(TargetRanks(1), (std::vector<int>{11, 21}));
    EXPECT_EQ(TargetRanks(10), (std::vector<int>{20}));
    EXPECT_TRUE(TargetRanks(11).empty()) << "only the top ten verify";
    EXPECT_TRUE(TargetRanks(99).empty()) << "not ranked";

    // Targets that are verified or banned are skipped without a replacement, so rank 3 is left
    // with none while rank 2 keeps both of its own.
    ranks[12].second.nPoSeScore = -5;                                // rank 13 verified
    ranks[22].second.nState = CMasternode::MASTERNODE_POSE_BAN;      // rank 23 banned
    EXPECT_TRUE(TargetRanks(3).empty());
    EXPECT_EQ(TargetRanks(2), (std::vector<int>{12, 22}));
}

TEST_F(MasternodeMessagesTest, VerificationStepSendsRequestsOnce)
{
    for (int i = 1; i <= 25; i++) ASSERT_TRUE(man.Add(Entry(Outpoint(i), Endpoint("30.0.0." + std::to_string(i), 5555))));
    man.nCachedBlockHeight = 100;
    CMasternodeMan::RankList ranks;
    // Ranks are taken at 99, one below the cached height, the same block the requests name further
    // down. Another height could give another order and so other expected targets.
    ASSERT_TRUE(man.GetMasternodeRanks(ranks, 99, CMasternodeMan::VERIFY_MIN_PROTOCOL));
    ASSERT_EQ(ranks.size(), 25u);
    m_runsMasternode = true;
    // Index 2 is rank 3, so the targets are ranks 13 and 23, found at indexes 12 and 22.
    m_ownOutpoint = ranks[2].second.vin.prevout;
    // The hook returns this one peer for both addresses, so both requests are found under a single
    // peer.
    m_connectAnswer = Peer("40.0.0.1", 5555, false);

    man.DoFullVerificationStep(*m_connman);
    ASSERT_EQ(m_connects.size(), 2u);
    EXPECT_TRUE(m_locksFreeWhileConnecting);
    EXPECT_EQ(static_cast<CNetworkEndpoint>(m_connects[0]), ranks[12].second.addr);
    EXPECT_EQ(static_cast<CNetworkEndpoint>(m_connects[1]), ranks[22].second.addr);
    const std::vector<Sent> requests = SentTo(m_connectAnswer, NetMsgType::MNVERIFY);
    ASSERT_EQ(requests.size(), 2u);
    CDataStream ss(requests[0].payload.data(), requests[0].payload.data() + requests[0].payload.size(), SER_NETWORK, 70210);
    CAddressVerification mnv;
    ss >> mnv;
    EXPECT_EQ(mnv.addr, ranks[12].second.addr);
    EXPECT_EQ(mnv.nBlockHeight, 99);
    EXPECT_TRUE(mnv.nonce >= 0 && mnv.nonce < 999999);
    // A request leaves the signatures and the verified input empty; the address, nonce and height
    // are all that the other side needs to sign.
    EXPECT_TRUE(mnv.vchSigVerified.empty() && mnv.vchSigVerifier.empty() && mnv.vinVerified == CTxIn());
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        // The nonce is kept under the target's address, because the reply is later compared with
        // it.
        EXPECT_EQ(man.mPendingVerifications.at(ranks[12].second.addr).nonce, mnv.nonce);
    }

    // The addresses were asked: the next step asks nobody; one that cannot be reached is not marked.
    m_connects.clear();
    man.DoFullVerificationStep(*m_connman);
    EXPECT_TRUE(m_connects.empty());
    m_connectAnswer = nullptr;
    EXPECT_FALSE(man.SendVerifyRequest(CPeerAddress(Endpoint("40.0.0.9", 5555), NODE_NETWORK), *m_connman));
    EXPECT_FALSE(g_fulfilledRequests.IsFulfilled(Endpoint("40.0.0.9", 5555), "mnv-request"));

    // Nothing without a local masternode or before the sync finished.
    m_runsMasternode = false;
    // The marks are removed so that the missing connections below come from the two conditions and
    // not from addresses already asked.
    g_fulfilledRequests.Clear();
    man.DoFullVerificationStep(*m_connman);
    m_runsMasternode = true;
    m_synced = false;
    man.DoFullVerificationStep(*m_connman);
    EXPECT_EQ(m_connects.size(), 1u) << "only the unreachable address above";
}

class MasternodeVerifyReplyTest : public MasternodeMessagesTest
{
protected:
    void SetUp() override
    {
        MasternodeMessagesTest::SetUp();
        man.nCachedBlockHeight = 100;
        m_runsMasternode = true;
        m_ownOutpoint = Outpoint(50);
        ASSERT_TRUE(man.Add(Entry(m_ownOutpoint, Endpoint("50.0.0.1", 5555))));
        // Three entries claim the target's address; only the first has the key that answers.
        for (int i = 1; i <= 3; i++) {
            CMasternode mn = Entry(Outpoint(i), m_target);
            // Entry 1 gets the fixture's masternode key, which signs the good replies; the other
            // two get different keys and so cannot match that signature.
            mn.pubKeyMasternode = i == 1 ? m_pubMasternode : TestSecret(static_cast<unsigned char>(0x90 + i)).DerivePubKey();
            ASSERT_TRUE(man.Add(mn));
        }
        // The peer has the very address under verification, so its replies come from the host that
        // was asked.
        m_peer = Peer("60.0.0.1", 5555, false);
        m_listener = Peer("20.9.9.9");
    }
    /** The target's reply to our request: its signature over address, nonce and block hash. */
    CAddressVerification Reply(int nonce, int nHeight, const CKey& key)
    {
        CAddressVerification mnv(m_target, nonce, nHeight);
        const std::string text = FormatToString("%s%d%s", m_target.ToString(false), nonce, ChainHash(nHeight).ToString());
        EXPECT_TRUE(CMessageSignature::SignMessage(text, mnv.vchSigVerified, key));
        return mnv;
    }
    // Puts in place what a sent request leaves behind: the mark for the address and the pending
    // record with nonce and height 99. A reply is checked against both.
    void Asked(int nonce)
    {
        g_fulfilledRequests.MarkFulfilled(m_target, "mnv-request");
        LockGuard<RecursiveMutex> lock(man.cs);
        man.mPendingVerifications[m_target] = CAddressVerification(m_target, nonce, 99);
    }
    // Scores of the three entries that claim the target's address, in order. A lower score speaks
    // for an entry, a higher one against it.
    std::vector<int> Scores()
    {
        std::vector<int> scores;
        for (int i = 1; i <= 3; i++) scores.push_back(Find(Outpoint(i))->nPoSeScore);
        return scores;
    }
    // Empties the listener's queue and counts only verification items, so each call reports the
    // relays since the one before.
    size_t Relayed()
    {
        size_t n = 0;
        for (const CInv& inv : TakeQueued(m_listener)) n += inv.type == MSG_MASTERNODE_VERIFY;
        return n;
    }

    const CNetworkEndpoint m_target = Endpoint("60.0.0.1", 5555);
    CNode* m_peer = nullptr;
    CNode* m_listener = nullptr;
};

TEST_F(MasternodeVerifyReplyTest, ReplyRefusals)
{
    struct Case {
        const char* name;
        bool fAsked;
        int nNonce;
        int nHeight;
        const char* log;
    };
    // Each row differs from a valid reply in one respect only. The log text is matched as written,
    // spelling included, so a changed message must be changed here too.
    const Case cases[] = {
        {"not asked", false, 4242, 99, "ERROR: we didn't ask for verification of 60.0.0.1:5555"},
        {"wrong nonce", true, 4243, 99, "ERROR: wrong nounce: requested=4242, received=4243"},
        {"wrong height", true, 4242, 98, "ERROR: wrong nBlockHeight: requested=99, received=98"},
    };
    int nExpected = 0;
    for (const Case& c : cases) {
        g_fulfilledRequests.Clear();
        if (c.fAsked) Asked(4242);
        CConsoleLogCapture capture;
        Deliver(m_peer, NetMsgType::MNVERIFY, Reply(c.nNonce, c.nHeight, m_keyMasternode));
        EXPECT_NE(capture.Finish().find(c.log), std::string::npos) << c.name;
        // All rows share one peer, so the penalties add up to 20, 40 and 60, and the badly signed
        // reply after the loop brings 80.
        nExpected += 20;
        EXPECT_EQ(Score(m_peer), nExpected) << c.name;
        EXPECT_EQ(Scores(), (std::vector<int>{0, 0, 0})) << c.name;
    }

    // Signed by none of the entries' keys.
    Asked(4242);
    Deliver(m_peer, NetMsgType::MNVERIFY, Reply(4242, 99, TestSecret(0x33)));
    EXPECT_EQ(Score(m_peer), nExpected + 20);
    EXPECT_EQ(Scores(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Relayed(), 0u);
}

TEST_F(MasternodeVerifyReplyTest, ReplyFindsTheRealMasternodeAndTheFakes)
{
    Asked(4242);
    Deliver(m_peer, NetMsgType::MNVERIFY, Reply(4242, 99, m_keyMasternode));
    // The entry whose key made the signature gains a point of trust, and the other two at that
    // address are each moved one step the other way.
    EXPECT_EQ(Scores(), (std::vector<int>{-1, 1, 1}));
    EXPECT_EQ(Score(m_peer), 0);
    EXPECT_EQ(Relayed(), 1u);

    // The broadcast carries both inputs and our signature, and checks as any node would check it.
    CAddressVerification broadcast;
    {
        LockGuard<RecursiveMutex> lock(man.cs);
        ASSERT_EQ(man.mapSeenVerifications.size(), 1u);
        broadcast = man.mapSeenVerifications.begin()->second;
    }
    EXPECT_EQ(broadcast.vinVerified, CTxIn(Outpoint(1)));
    EXPECT_EQ(broadcast.vinVerifier, CTxIn(m_ownOutpoint));
    // The verifier signs the text of the reply followed by both outpoints, verified first and
    // verifier second, which ties the result to these two masternodes.
    const std::string text2 = FormatToString("%s%d%s", m_target.ToString(false), 4242, ChainHash(99).ToString()) +
                              Outpoint(1).ToHashIndexString() + m_ownOutpoint.ToHashIndexString();
    std::string strError;
    EXPECT_TRUE(CMessageSignature::VerifyMessage(m_ownKey.DerivePubKey(), broadcast.vchSigVerifier, text2, strError));

    // The address is verified for a while: a second reply costs the sender.
    Deliver(m_peer, NetMsgType::MNVERIFY, Reply(4242, 99, m_keyMasternode));
    EXPECT_EQ(Score(m_peer), 20);
    EXPECT_EQ(Scores(), (std::vector<int>{-1, 1, 1}));
}

TEST_F(MasternodeVerifyReplyTest, AnsweringARequest)
{
    CNode* verifier = Peer("70.0.0.1");
    m_ownService = Endpoint("50.0.0.1", 5555);
    const CAddressVerification request(m_ownService, 777, 99);

    // The hook already reports a local masternode, but the node mode is not set, and that alone
    // keeps it silent.
    Deliver(verifier, NetMsgType::MNVERIFY, request);
    EXPECT_TRUE(SentTo(verifier, NetMsgType::MNVERIFY).empty()) << "only a masternode answers";
    EXPECT_EQ(Score(verifier), 0);

    man.SetNodeMode(true, false);
    // Height 5000 has no block hash, so there is nothing to sign. The attempt does not use up the
    // peer's turn either: the valid request right after it is answered.
    Deliver(verifier, NetMsgType::MNVERIFY, CAddressVerification(m_ownService, 777, 5000));
    EXPECT_TRUE(SentTo(verifier, NetMsgType::MNVERIFY).empty()) << "unknown height";
    Deliver(verifier, NetMsgType::MNVERIFY, request);
    const std::vector<Sent> replies = SentTo(verifier, NetMsgType::MNVERIFY);
    ASSERT_EQ(replies.size(), 1u);
    CDataStream ss(replies[0].payload.data(), replies[0].payload.data() + replies[0].payload.size(), SER_NETWORK, 70210);
    CAddressVerification reply;
    ss >> reply;
    std::string strError;
    EXPECT_TRUE(CMessageSignature::VerifyMessage(m_ownKey.DerivePubKey(), reply.vchSigVerified,
                                                 "50.0.0.1:5555777" + ChainHash(99).ToString(), strError));
    // The reply returns the request's inputs, address, nonce and height unchanged, since the hash
    // covers these; what it adds is the signature.
    EXPECT_EQ(reply.GetHash(), request.GetHash());

    Deliver(verifier, NetMsgType::MNVERIFY, request);
    EXPECT_EQ(SentTo(verifier, NetMsgType::MNVERIFY).size(), 1u);
    EXPECT_EQ(Score(verifier), 20) << "asked again within the expiry";

    // Before the list is synced no record is looked at.
    m_listSynced = false;
    // Clearing the marks lets the request through the repeat check, so the silence can only come
    // from the unsynced list.
    g_fulfilledRequests.Clear();
    Deliver(verifier, NetMsgType::MNVERIFY, request);
    EXPECT_EQ(SentTo(verifier, NetMsgType::MNVERIFY).size(), 1u);
}

TEST_F(MasternodeVerifyReplyTest, BroadcastsFromOtherVerifiers)
{
    // A verifier at rank 10 or better (the list has five entries) vouches for entry 1.
    const CKey keyVerifier = TestSecret(0x44);
    CMasternode verifierEntry = Entry(Outpoint(60), Endpoint("80.0.0.1", 5555));
    verifierEntry.pubKeyMasternode = keyVerifier.DerivePubKey();
    ASSERT_TRUE(man.Add(verifierEntry));
    // Builds a complete broadcast with two signatures: Reply adds that of the verified masternode,
    // then the verifier signs the longer text with both outpoints.
    auto Broadcast = [&](int nHeight, const COutPoint& verifier) {
        CAddressVerification mnv = Reply(31337, nHeight, m_keyMasternode);
        mnv.vinVerified = CTxIn(Outpoint(1));
        mnv.vinVerifier = CTxIn(verifier);
        const std::string text2 = FormatToString("%s%d%s", m_target.ToString(false), 31337, ChainHash(nHeight).ToString()) +
                                  Outpoint(1).ToHashIndexString() + verifier.ToHashIndexString();
        EXPECT_TRUE(CMessageSignature::SignMessage(text2, mnv.vchSigVerifier, keyVerifier));
        return mnv;
    };
    CNode* relayer = Peer("90.0.0.1");

    // Old ones are dropped unread; a masternode that verifies itself costs 100.
    Deliver(relayer, NetMsgType::MNVERIFY, Broadcast(89, Outpoint(60)));
    CAddressVerification self = Broadcast(95, Outpoint(60));
    self.vinVerifier = self.vinVerified;
    Deliver(relayer, NetMsgType::MNVERIFY, self);
    EXPECT_EQ(Score(relayer), 100);
    EXPECT_EQ(Scores(), (std::vector<int>{0, 0, 0}));

    // A copy with a broken signature first: not taken and not seen, so the real one still counts.
    const CAddressVerification real = Broadcast(95, Outpoint(60));
    CAddressVerification forged = real;
    // Signatures are not part of the hash, so this copy shares it with the real broadcast and
    // would block it if it were marked as seen.
    forged.vchSigVerifier[4] ^= 1;
    Deliver(relayer, NetMsgType::MNVERIFY, forged);
    EXPECT_EQ(Scores(), (std::vector<int>{0, 0, 0}));
    Deliver(relayer, NetMsgType::MNVERIFY, real);
    EXPECT_EQ(Scores(), (std::vector<int>{-1, 1, 1}));
    EXPECT_EQ(Relayed(), 1u);
    EXPECT_TRUE(man.HaveInventory(MSG_MASTERNODE_VERIFY, real.GetHash()));

    // Seen: the same hash with other signatures changes nothing.
    Deliver(relayer, NetMsgType::MNVERIFY, forged);
    Deliver(relayer, NetMsgType::MNVERIFY, real);
    EXPECT_EQ(Scores(), (std::vector<int>{-1, 1, 1}));
    EXPECT_EQ(Relayed(), 0u);
    // Still the 100 from the self-verification: neither the forged copy nor the repeats added
    // anything.
    EXPECT_EQ(Score(relayer), 100);
}

TEST_F(MasternodeMessagesTest, SameAddressTwinsOfAVerifiedEntry)
{
    const CNetworkEndpoint shared = Endpoint("1.2.3.4", 5555);
    ASSERT_TRUE(man.Add(Entry(Outpoint(1), shared)));
    ASSERT_TRUE(man.Add(Entry(Outpoint(2), shared)));
    ASSERT_TRUE(man.Add(Entry(Outpoint(3), shared, CMasternode::MASTERNODE_EXPIRED)));
    ASSERT_TRUE(man.Add(Entry(Outpoint(4), Endpoint("1.2.3.5", 5555))));
    auto Scores = [&] {
        std::vector<int> scores;
        for (int i = 1; i <= 4; i++) scores.push_back(Find(Outpoint(i))->nPoSeScore);
        return scores;
    };

    man.CheckSameAddr();
    EXPECT_EQ(Scores(), (std::vector<int>{0, 0, 0, 0})) << "neither twin verified";

    // A score of -5 makes entry 2 the verified holder of the address, which puts the other active
    // entry there under suspicion.
    Find(Outpoint(2))->nPoSeScore = -5;
    for (int tip = 1; tip <= 7; tip++) {
        man.CheckSameAddr();
        // Entry 1 gains a point with each call and stops at 5, so the tips give 1, 2, 3, 4, 5, 5,
        // 5. Entry 3 shares the address but is expired, and entry 4 has another address; both stay
        // at 0.
        EXPECT_EQ(Scores(), (std::vector<int>{std::min(tip, 5), -5, 0, 0})) << "tip " << tip;
    }
    m_synced = false;
    // Back to 0 first: at the limit of 5 another step would not show.
    Find(Outpoint(1))->nPoSeScore = 0;
    man.CheckSameAddr();
    EXPECT_EQ(Find(Outpoint(1))->nPoSeScore, 0) << "only once the sync has finished";
}
