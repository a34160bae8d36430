#include <net/peerlogic.h>

#include <consensus/chainparams.h>
#include <net/messages.h>
#include <net/netbase.h>
#include <net/orphans.h>
#include <net/peerstate.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>
#include <util/time.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Sent {
    int peer;
    std::string command;
    int version;
    std::string payload;
};

// A peer without a socket whose outgoing messages are recorded as they are queued.
class PeerLogicTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        UseDataDir({"-dnsseed=0"});
        SelectChainParams("regtest");
        SetSentMessageObserver([this](const CNode& node, const std::string& cmd, int version, const std::string& p) {
            sent.push_back(Sent{node.nPeerId, cmd, version, p});
        });
    }
    void TearDown() override
    {
        SetSentMessageObserver(nullptr);
        SetPeerLogicClock(nullptr);
        for (CNode* node : nodes) {
            bool update = false;
            FinalizePeer(node->nPeerId, update);
            delete node;
        }
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }
    CNode* NewPeer(bool inbound = true)
    {
        CNetworkAddress a;
        EXPECT_TRUE(ResolveHostAddress("10.1.2." + std::to_string(nodes.size() + 1), a, false));
        CNode* node = new CNode(static_cast<int>(nodes.size()) + 1, NODE_NETWORK, 0, INVALID_SOCKET,
                                CPeerAddress(CNetworkEndpoint(a, 5555), NODE_NETWORK), "", inbound, !inbound);
        nodes.push_back(node);
        CreatePeerState(*node);
        return node;
    }
    // Queues the framed message on the peer and runs one loop step.
    void Deliver(CNode* node, const std::string& command, const std::string& payload)
    {
        CDataStream framed = connman.CreateMessageStream(node, INIT_PROTO_VERSION, 0, command);
        framed.write(payload.data(), payload.size());
        CConnman::SealMessageHeader(framed);
        CMessageHeader::MessageStartChars start;
        std::memcpy(start, Params().MessageStart(), sizeof(start));
        CReceivedMessage msg(start, SER_NETWORK, INIT_PROTO_VERSION);
        const std::string bytes = framed.str();
        ASSERT_EQ(msg.TakeHeaderBytes(bytes.data(), 24), 24);
        ASSERT_EQ(msg.TakePayloadBytes(bytes.data() + 24, bytes.size() - 24), static_cast<int>(bytes.size() - 24));
        {
            LockGuard<RecursiveMutex> lock(node->cs_processQueue);
            node->nProcessQueueBytes += bytes.size();
            node->vProcessQueue.push_back(std::move(msg));
        }
        ProcessMessages(node, connman, interrupt);
    }
    static std::string VersionPayload(int version, const std::string& userAgent)
    {
        CDataStream s(SER_NETWORK, INIT_PROTO_VERSION);
        s << int32_t(version) << uint64_t(NODE_NETWORK) << int64_t(GetTime()) << CPeerAddress() << CPeerAddress()
          << uint64_t(42) << userAgent << int32_t(7) << true;
        return s.str();
    }
    int Score(CNode* node)
    {
        CPeerStateStats stats;
        EXPECT_TRUE(GetPeerStateStats(node->nPeerId, stats));
        return stats.nMisbehaviourScore;
    }
    const Sent* Find(const std::string& command) const
    {
        for (const Sent& s : sent) {
            if (s.command == command) return &s;
        }
        return nullptr;
    }
    static std::string RejectPayload(const std::string& command, unsigned char code, const std::string& reason)
    {
        CDataStream s(SER_NETWORK, INIT_PROTO_VERSION);
        s << command << code << reason;
        return s.str();
    }

    CConnman connman;
    std::atomic<bool> interrupt{false};
    std::vector<CNode*> nodes;
    std::vector<Sent> sent;
};

int64_t g_fakeMicros = 0;
int64_t FakeMicros() { return g_fakeMicros; }

} // namespace

TEST_F(PeerLogicTest, ParseFailuresAreRejectedWithoutScore)
{
    CNode* node = NewPeer();
    {
        CConsoleLogCapture capture;
        Deliver(node, "version", VersionPayload(PEER_PROTOCOL_VERSION, "").substr(0, 10));
        EXPECT_NE(capture.Finish().find("Exception 'CDataStream::read(): end of data' caught, normally caused"),
                  std::string::npos);
    }
    const Sent* reject = Find("reject");
    ASSERT_NE(reject, nullptr);
    EXPECT_EQ(reject->version, INIT_PROTO_VERSION);
    EXPECT_EQ(reject->payload, RejectPayload("version", 0x01, "error parsing message"));
    EXPECT_EQ(Score(node), 0);

    sent.clear();
    Deliver(node, "version", VersionPayload(PEER_PROTOCOL_VERSION, std::string(257, 'a')));
    ASSERT_NE(Find("reject"), nullptr);
    EXPECT_EQ(Find("reject")->payload, RejectPayload("version", 0x01, "error parsing message"));
    EXPECT_EQ(node->nPeerVersion, 0);
}

TEST_F(PeerLogicTest, CommandsBeforeVersionAndUnknownCommands)
{
    CNode* node = NewPeer();
    Deliver(node, "ping", std::string(8, '\0'));
    EXPECT_EQ(Score(node), 1);
    EXPECT_EQ(Find("pong"), nullptr);

    Deliver(node, "version", VersionPayload(PEER_PROTOCOL_VERSION, "/a:1/"));
    {
        CConsoleLogCapture capture({"net"});
        Deliver(node, "bogus", "");
        Deliver(node, "notfound", std::string(1, '\0'));
        const std::string log = capture.Finish();
        EXPECT_NE(log.find("Unknown command \"bogus\" from peer=1"), std::string::npos);
        EXPECT_EQ(log.find("Unknown command \"notfound\""), std::string::npos);
        EXPECT_EQ(log.find("FAILED"), std::string::npos);
    }
    EXPECT_EQ(Score(node), 1);
}

TEST_F(PeerLogicTest, HandshakeMessagesAndRefusals)
{
    CNode* node = NewPeer();
    Deliver(node, "version", VersionPayload(PEER_PROTOCOL_VERSION, "/a:1/"));
    EXPECT_EQ(node->nPeerVersion, PEER_PROTOCOL_VERSION);
    EXPECT_EQ(node->GetSendProtoVersion(), PEER_PROTOCOL_VERSION);
    ASSERT_NE(Find("version"), nullptr); // an inbound peer is answered with ours
    ASSERT_NE(Find("verack"), nullptr);
    EXPECT_EQ(Find("verack")->version, INIT_PROTO_VERSION);
    EXPECT_FALSE(node->fDisconnectPending);

    // The family keeps the given version even once the peer's is known.
    SendEmptyMessage(connman, node, INIT_PROTO_VERSION, 0, "getsporks");
    ASSERT_NE(Find("getsporks"), nullptr);
    EXPECT_EQ(Find("getsporks")->version, INIT_PROTO_VERSION);

    sent.clear();
    Deliver(node, "verack", "");
    EXPECT_TRUE(node->fHandshakeDone);
    ASSERT_NE(Find("sendheaders"), nullptr);
    EXPECT_EQ(Find("sendheaders")->version, PEER_PROTOCOL_VERSION);

    sent.clear();
    Deliver(node, "version", VersionPayload(PEER_PROTOCOL_VERSION, "/a:1/"));
    ASSERT_NE(Find("reject"), nullptr);
    EXPECT_EQ(Find("reject")->payload, RejectPayload("version", 0x12, "Duplicate version message"));
    EXPECT_EQ(Score(node), 1);
    EXPECT_EQ(node->nPeerVersion, PEER_PROTOCOL_VERSION);

    CNode* old = NewPeer();
    sent.clear();
    Deliver(old, "version", VersionPayload(70209, "/a:1/"));
    ASSERT_NE(Find("reject"), nullptr);
    EXPECT_EQ(Find("reject")->payload, RejectPayload("version", 0x11, "Version must be 70210 or greater"));
    EXPECT_TRUE(old->fDisconnectPending);
    EXPECT_EQ(Find("verack"), nullptr);
    EXPECT_EQ(Score(old), 0);
}

TEST_F(PeerLogicTest, MisbehaviourCrossesTheBanThresholdOnce)
{
    SetCommandLine({"-banscore=100"});
    CNode* node = NewPeer();
    CConsoleLogCapture capture;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        Misbehaving(node->nPeerId, 0);
        Misbehaving(node->nPeerId, 50);
        EXPECT_FALSE(GetPeerState(node->nPeerId)->fBanPending);
        Misbehaving(node->nPeerId, 50);
        EXPECT_TRUE(GetPeerState(node->nPeerId)->fBanPending);
        GetPeerState(node->nPeerId)->fBanPending = false;
        Misbehaving(node->nPeerId, 10);
        EXPECT_FALSE(GetPeerState(node->nPeerId)->fBanPending);
    }
    const std::string log = capture.Finish();
    const std::string name = node->addrPeer.ToString();
    EXPECT_NE(log.find("Misbehaving: " + name + " (0 -> 50)\n"), std::string::npos);
    EXPECT_NE(log.find("Misbehaving: " + name + " (50 -> 100) BAN THRESHOLD EXCEEDED\n"), std::string::npos);
    EXPECT_NE(log.find("Misbehaving: " + name + " (100 -> 110)\n"), std::string::npos);
    EXPECT_EQ(log.find("(-> 0)"), std::string::npos);
}

TEST_F(PeerLogicTest, OrphanPoolSizeCountAndPeerRemoval)
{
    // One input with an empty script, one output whose script length fills up to the size.
    auto txOfSize = [](unsigned int size, uint32_t tag) {
        CMutableTransaction mtx;
        mtx.nVersion = 1;
        mtx.vin.resize(1);
        mtx.vin[0].prevout.hash = uint256(std::vector<unsigned char>(32, static_cast<unsigned char>(tag)));
        mtx.vout.resize(1);
        const unsigned int fixed = 4 + 1 + (36 + 1 + 4) + 1 + 8 + 4;
        const unsigned int script = size - fixed - 3; // a three-byte script length
        mtx.vout[0].scriptPubKey = CScript(std::vector<unsigned char>(script, 0x51));
        return CTransaction(mtx);
    };
    CNode* peer = NewPeer();
    CConsoleLogCapture capture({"mempool"});
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CTransaction exact = txOfSize(5000, 1);
    ASSERT_EQ(OrphanTxSize(exact), 5000u);
    EXPECT_EQ(OrphanTxSize(exact), exact.SerializedSize());
    EXPECT_TRUE(AddOrphanTransaction(exact, peer->nPeerId));
    EXPECT_FALSE(AddOrphanTransaction(exact, peer->nPeerId));
    EXPECT_FALSE(AddOrphanTransaction(txOfSize(5001, 2), peer->nPeerId));
    EXPECT_EQ(mapOrphansByTxid.size(), 1u);

    SetCommandLine({"-maxorphantx=0"});
    EXPECT_TRUE(StoreOrphanTransaction(txOfSize(300, 3), peer->nPeerId));
    EXPECT_TRUE(mapOrphansByTxid.empty());
    EXPECT_TRUE(mapOrphansByPrevTx.empty());

    EXPECT_TRUE(AddOrphanTransaction(txOfSize(300, 4), peer->nPeerId));
    EXPECT_TRUE(AddOrphanTransaction(txOfSize(300, 5), 99));
    RemoveOrphansOfPeer(peer->nPeerId);
    EXPECT_EQ(mapOrphansByTxid.size(), 1u);
    ClearOrphanPool();
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("ignoring large orphan tx (size: 5001"), std::string::npos);
    EXPECT_NE(log.find("mapOrphan overflow, removed 2 tx"), std::string::npos);
    EXPECT_NE(log.find("Erased 1 orphan tx from peer " + std::to_string(peer->nPeerId)), std::string::npos);
}

TEST_F(PeerLogicTest, InFlightBlockMovesAndStallsTimeOut)
{
    SetPeerLogicClock(&FakeMicros);
    g_fakeMicros = 1000000;
    CNode* a = NewPeer();
    CNode* b = NewPeer();
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const uint256 hash(std::vector<unsigned char>(32, 7));
    EXPECT_FALSE(MarkBlockArrived(hash));
    MarkBlockRequested(a->nPeerId, hash, nullptr);
    EXPECT_EQ(GetPeerState(a->nPeerId)->nRequestedBlocks, 1);
    MarkBlockRequested(b->nPeerId, hash, nullptr);
    EXPECT_EQ(GetPeerState(a->nPeerId)->nRequestedBlocks, 0);
    EXPECT_EQ(GetPeerState(b->nPeerId)->nRequestedBlocks, 1);
    EXPECT_EQ(mapBlocksInFlight.at(hash).first, b->nPeerId);
    EXPECT_EQ(BLOCK_REQUEST_WINDOW, 1024);

    CPeerState* state = GetPeerState(a->nPeerId);
    state->nStallStart = g_fakeMicros;
    EXPECT_FALSE(CheckBlockDownloadTimeouts(a->nPeerId, g_fakeMicros + BLOCK_STALL_TIMEOUT));
    EXPECT_TRUE(CheckBlockDownloadTimeouts(a->nPeerId, g_fakeMicros + BLOCK_STALL_TIMEOUT + 1));
    EXPECT_TRUE(MarkBlockArrived(hash));
    EXPECT_TRUE(mapBlocksInFlight.empty());
}
