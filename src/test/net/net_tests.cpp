/*
 * Drives the connection manager and the peer record, from the bytes of one message up to running
 * threads. Many tests build a CNode with INVALID_SOCKET and call it directly; others give it one
 * end of a socket pair and play the remote peer on the other. A manager can queue, ban and list
 * without StartNetworking, and its send limit is then 0. Tests that start one interrupt it before
 * stopping it. Peers added with AddPeerForTesting belong to the manager. Chain choice, mocked
 * clock, signals and local addresses are shared by the whole process, so tests put them back.
 */
#include <net/net.h>

#include <consensus/chainparams.h>
#include <net/localaddr.h>
#include <p2p/peerlogic.h>
#include <net/netbase.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/log_capture.h>
#include <util/scheduler.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/ui_interface.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A failed parse is reported but does not end the test, and the caller then goes on with a default
// address.
CNetworkAddress Addr(const std::string& text)
{
    CNetworkAddress a;
    EXPECT_TRUE(ResolveHostAddress(text, a, false)) << text;
    return a;
}

CNetworkSubnet Subnet(const std::string& text)
{
    CNetworkSubnet s;
    EXPECT_TRUE(ParseSubnet(text, s)) << text;
    return s;
}

CPeerAddress PeerAt(const std::string& host, uint16_t port)
{
    return CPeerAddress(CNetworkEndpoint(Addr(host), port), NODE_NETWORK);
}

/** A connected pair of non-blocking stream sockets: the node's end and the test's end. */
struct SocketPair {
    SocketPair()
    {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // Non-blocking on both ends: a full buffer must give the node a partial write instead of a
        // hang, and ReadAll relies on read failing once nothing is left.
        for (int fd : fds) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // Closes the test's end alone. The other descriptor is handed to a CNode, which closes its own
    // socket, and closing it here too could hit an unrelated descriptor that has reused the
    // number.
    ~SocketPair()
    {
        if (fds[1] >= 0) close(fds[1]);
    }
    // Returns what has arrived so far without waiting. The loop ends on 0, when the peer has
    // closed, or on -1, when the buffer is drained, so a caller expecting more has to call again.
    std::string ReadAll()
    {
        std::string out;
        char buf[65536];
        ssize_t n;
        while ((n = read(fds[1], buf, sizeof(buf))) > 0) out.append(buf, n);
        return out;
    }
    int fds[2] = {-1, -1};
};

// Builds a complete message through the manager's own framing code. The payload is written before
// the seal because size and checksum are computed from it. The network start bytes are replaced
// last, which leaves the checksum valid, since it covers the payload only; a message for the wrong
// network is thus wrong in those four bytes alone.
std::string Framed(const std::string& command, const std::string& payload, const unsigned char* start)
{
    CConnman connman;
    CNode node(1, 0, 0, INVALID_SOCKET, PeerAt("1.2.3.4", 5555), "", false, false);
    CDataStream stream = connman.CreateMessageStream(&node, INIT_PROTO_VERSION, 0, command);
    stream.write(payload.data(), payload.size());
    CConnman::SealMessageHeader(stream);
    std::string bytes = stream.str();
    std::memcpy(&bytes[0], start, 4);
    return bytes;
}

class NetTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        // Turns DNS seeding off, so that a started manager does not query seeds from a test.
        UseDataDir({"-dnsseed=0"});
        SelectChainParams("regtest");
        // Tests begin on the real clock. Those that need exact ends set a mocked time of their
        // own, and TearDown removes it again.
        SetMockedTime(0);
    }
    void TearDown() override
    {
        SetMockedTime(0);
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }
    // Takes the start bytes of whatever chain is selected at the time of the call, so the name
    // holds only while the fixture's regtest choice stands.
    std::string Regtest(const std::string& command, const std::string& payload)
    {
        return Framed(command, payload, Params().MessageStart());
    }
};

} // namespace

// ---- Framing -------------------------------------------------------------------------------

TEST_F(NetTest, EmptyPayloadMessageBytes)
{
    CConnman connman;
    CNode node(1, 0, 0, INVALID_SOCKET, PeerAt("1.2.3.4", 5555), "", false, false);
    CDataStream stream = connman.CreateMessageStream(&node, INIT_PROTO_VERSION, 0, "verack");
    CConnman::SealMessageHeader(stream);
    // The 24 header bytes in order: 4 start bytes, the command padded with NULs to 12, a 4-byte
    // size of zero, and the first 4 bytes of the double SHA-256 of an empty payload.
    EXPECT_EQ(ToHex(stream.GetBytes()), "42494eaa" "76657261636b000000000000" "00000000" "5df6e0e2");

    // Thirteen characters are cut to twelve; twelve leave no NUL.
    CDataStream longer = connman.CreateMessageStream(&node, INIT_PROTO_VERSION, 0, "abcdefghijklm");
    EXPECT_EQ(longer.str().substr(4, 12), "abcdefghijkl");
}

TEST_F(NetTest, UnsetSendVersionFallsBackAndIsSetOnce)
{
    CNode node(7, 0, 0, INVALID_SOCKET, PeerAt("1.2.3.4", 5555), "", false, false);
    CConsoleLogCapture capture;
    // Asking before a version is set logs an error and falls back to 209. The first set then wins,
    // and the second is refused with a log line instead of changing the format in the middle of a
    // connection.
    EXPECT_EQ(node.GetSendProtoVersion(), 209);
    node.SetSendProtoVersion(70210);
    node.SetSendProtoVersion(70209);
    EXPECT_EQ(node.GetSendProtoVersion(), 70210);
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("ERROR: Requesting unset send version for node: 7. Using 209"), std::string::npos);
    EXPECT_NE(log.find("ERROR: Send version already set for node: 7. Refusing to change from 70210 to 70209"), std::string::npos);
}

TEST_F(NetTest, ReceiveAssemblesSplitHeadersAndSeveralMessages)
{
    CNode node(3, 0, 0, INVALID_SOCKET, PeerAt("1.2.3.4", 5555), "", true, false);
    const std::string ping = Regtest("ping", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    const std::string verack = Regtest("verack", "");
    bool complete = false;

    // The header in three reads of 1, 10 and 13 bytes: nothing is complete until the payload is in.
    size_t pos = 0;
    // 1 + 10 + 13 is exactly the 24-byte header, so after the loop the message has switched to
    // reading its payload but holds none of it.
    for (size_t piece : {1u, 10u, 13u}) {
        ASSERT_TRUE(node.ReceiveBytes(ping.data() + pos, piece, complete));
        EXPECT_FALSE(complete);
        pos += piece;
    }
    ASSERT_TRUE(node.vReceiveQueue.back().fReadingPayload);
    // The rest of the ping and a whole verack in one read.
    const std::string rest = ping.substr(pos) + verack;
    // These 32 bytes are the 8 of the ping payload plus the 24 of a bare verack. One read has to
    // finish the open message and start a second one from the remainder.
    ASSERT_TRUE(node.ReceiveBytes(rest.data(), rest.size(), complete));
    EXPECT_TRUE(complete);
    ASSERT_EQ(node.vReceiveQueue.size(), 2u);
    EXPECT_EQ(node.vReceiveQueue.front().header.CommandText(), "ping");
    EXPECT_EQ(node.vReceiveQueue.front().payload.str(), ping.substr(24));
    EXPECT_EQ(node.vReceiveQueue.back().header.CommandText(), "verack");
    EXPECT_TRUE(node.vReceiveQueue.back().IsComplete());
    // The counts include the header: 24 + 8 for the ping, 24 for the verack.
    EXPECT_EQ(node.ReceivedBytesByCommand()["ping"], 32u);
    EXPECT_EQ(node.ReceivedBytesByCommand()["verack"], 24u);
    EXPECT_EQ(node.nTotalBytesReceived, ping.size() + verack.size());

    // An unknown command is counted under the catch-all, so peers cannot grow the map.
    const size_t keys = node.ReceivedBytesByCommand().size();
    const std::string odd = Regtest("nosuchthing", "");
    ASSERT_TRUE(node.ReceiveBytes(odd.data(), odd.size(), complete));
    EXPECT_EQ(node.ReceivedBytesByCommand()["*other*"], 24u);
    // The key for other commands exists from construction on, so counting the unknown command adds
    // no entry.
    EXPECT_EQ(node.ReceivedBytesByCommand().size(), keys);
}

TEST_F(NetTest, PayloadSizeLimits)
{
    struct Case {
        uint32_t size;
        bool accepted;
        bool logged;
    };
    // 3145728 is 3 MiB, the largest payload accepted. Between that and 32 MiB (33554432) the peer
    // is refused with an "Oversized" log line. One byte above 32 MiB the header is already refused
    // by itself, so that line does not appear.
    const Case cases[] = {
        {3145728, true, false},
        {3145729, false, true},
        {33554432, false, true},
        {33554433, false, false},
    };
    for (const Case& c : cases) {
        CNode node(9, 0, 0, INVALID_SOCKET, PeerAt("1.2.3.4", 5555), "", true, false);
        std::string header = Regtest("block", "");
        // Overwrites the size field, bytes 16 to 19, in little-endian order: 3145728 is 0x00300000
        // and becomes 00 00 30 00. The checksum no longer fits, but that does not matter before
        // the payload is complete.
        for (int i = 0; i < 4; i++) header[16 + i] = static_cast<char>(c.size >> (8 * i));
        CDebugCategories categories({"net"});
        CConsoleLogCapture capture({"net"});
        bool complete = false;
        EXPECT_EQ(node.ReceiveBytes(header.data(), header.size(), complete), c.accepted) << c.size;
        const std::string log = capture.Finish();
        EXPECT_EQ(log.find("Oversized message from peer=9, disconnecting") != std::string::npos, c.logged) << c.size;
        if (c.accepted) {
            // A large announced payload does not reserve its whole size up front.
            const std::string some(1000, 'x');
            ASSERT_TRUE(node.ReceiveBytes(some.data(), some.size(), complete));
            // The buffer may grow past the 1000 received bytes by at most the read-ahead, so
            // announcing 3 MiB does not cost the node 3 MiB.
            EXPECT_LE(node.vReceiveQueue.back().payload.size(), 1000u + PAYLOAD_READ_AHEAD);
        }
    }
}

TEST_F(NetTest, SendQueuePausesAndWritesInOrder)
{
    CConnman connman;
    SocketPair pair;
    // On the heap because DeletePeer takes it back at the end.
    CNode* node = new CNode(connman.NewPeerId(), 0, 0, pair.fds[0], PeerAt("1.2.3.4", 5555), "", false, true);
    // Needed before the first push; without it the version getter logs an error and returns its
    // fallback.
    node->SetSendProtoVersion(70210);

    // Without a start the limit is 0: any queued byte pauses until it is written.
    connman.PushMessage(node, "ping", uint64_t(42));
    {
        LockGuard<RecursiveMutex> lock(node->cs_sendQueue);
        EXPECT_TRUE(node->vSendQueue.empty()); // written at once: the queue was empty
        EXPECT_EQ(node->nSendSize, 0u);
        // 24 header bytes plus the 8-byte nonce.
        EXPECT_EQ(node->nTotalBytesSent, 32u);
        EXPECT_EQ(node->mapSentBytesPerMsgCmd["ping"], 32u);
    }
    EXPECT_FALSE(node->fSendPaused);
    EXPECT_EQ(connman.GetBytesSentTotal(), 32u);
    const std::string wire = pair.ReadAll();
    ASSERT_EQ(wire.size(), 32u);
    EXPECT_EQ(wire.substr(4, 4), "ping");

    // Enqueueing on a closed socket counts and queues nothing.
    node->CloseAndMarkDisconnect();
    EXPECT_TRUE(node->fDisconnectPending);
    connman.PushMessage(node, "pong", uint64_t(1));
    {
        LockGuard<RecursiveMutex> lock(node->cs_sendQueue);
        EXPECT_TRUE(node->vSendQueue.empty());
        EXPECT_EQ(node->mapSentBytesPerMsgCmd.count("pong"), 0u);
    }
    connman.DeletePeer(node);
}

namespace {
/** A handshaken peer on the pair whose socket takes only a few kilobytes at a time. */
CNode* NewSmallBufferPeer(CConnman& connman, SocketPair& pair)
{
    int small = 4096;
    // Has to be set before anything is pushed. With the default buffer a large message could leave
    // in far fewer writes, and the partial-write path would hardly be tested.
    setsockopt(pair.fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    CNode* node = new CNode(connman.NewPeerId(), 0, 0, pair.fds[0], PeerAt("1.2.3.4", 5555), "", false, true);
    node->SetSendProtoVersion(70210);
    return node;
}
} // namespace

TEST_F(NetTest, PartialWritesKeepTheirOffset)
{
    CConnman connman;
    SocketPair pair;
    CNode* node = NewSmallBufferPeer(connman, pair);
    const std::vector<unsigned char> big(400000, 0xAB);
    connman.PushMessage(node, "block", big);
    connman.PushMessage(node, "ping", uint64_t(7));
    size_t queued;
    {
        LockGuard<RecursiveMutex> lock(node->cs_sendQueue);
        queued = node->vSendQueue.size();
        EXPECT_GT(node->nSendOffset, 0u);
        // The size counts whole messages until they are finished, not the bytes still to go:
        // 400029 + 32 here, although part of the first is already on the wire and covered by
        // nSendOffset.
        EXPECT_EQ(node->nSendSize, node->vSendQueue.front().size() + node->vSendQueue.back().size());
    }
    EXPECT_EQ(queued, 2u);
    EXPECT_TRUE(node->fSendPaused); // limit 0 without a start
    std::string wire;
    // The test's reads make room and SendQueuedData fills it again, by turns. The queue lock is
    // held for the send, as both the queue and its offset change. The round limit turns a stalled
    // queue into a failed size check instead of an endless loop.
    for (int i = 0; i < 1000 && wire.size() < 24 + 5 + 400000 + 32; i++) {
        wire += pair.ReadAll();
        LockGuard<RecursiveMutex> lock(node->cs_sendQueue);
        if (!node->vSendQueue.empty()) connman.SendQueuedData(node);
    }
    wire += pair.ReadAll();
    // 400000 needs a 5-byte length prefix, so the first message takes 24 + 5 + 400000 bytes and
    // the ping another 32. An offset that was lost between writes would repeat or skip bytes and
    // show up in this total or in the command position below.
    ASSERT_EQ(wire.size(), 24u + 5 + 400000 + 32);
    EXPECT_EQ(wire.substr(4, 5), "block");
    EXPECT_EQ(wire.substr(24 + 5 + 400000 + 4, 4), "ping");
    EXPECT_FALSE(node->fSendPaused);
    connman.DeletePeer(node);
}

TEST_F(NetTest, PeerThatDoesNotReadIsDroppedAtTheHardBound)
{
    CConnman connman;
    SocketPair pair;
    CNode* node = NewSmallBufferPeer(connman, pair);
    // Nothing is read from the other end: the queue grows until the bound (limit 0 without a start).
    const std::vector<unsigned char> chunk(1000000, 0xCD);
    size_t queued = 0;
    for (int i = 0; i < 20 && !node->fDisconnectPending; i++) {
        connman.PushMessage(node, "block", chunk);
        LockGuard<RecursiveMutex> lock(node->cs_sendQueue);
        // Read after the refused push as well: the refused message must not be counted, and what
        // was queued before it must still be.
        queued = node->nSendSize;
        EXPECT_LE(queued, SendQueueHardLimit(0));
    }
    EXPECT_TRUE(node->fDisconnectPending);
    // The 29 bytes are the 24-byte header and the 5-byte length prefix in front of each chunk.
    EXPECT_GT(queued + chunk.size() + 29, SendQueueHardLimit(0)); // refused only when it would not fit
    connman.DeletePeer(node);
}

// ---- Peer record and slots -----------------------------------------------------------------

TEST_F(NetTest, PeerRecordConstruction)
{
    // Without a name the endpoint text is used. The last flag decides the initial reference count:
    // 1 when set, 0 when not.
    CNode unnamed(1, 5, 10, INVALID_SOCKET, PeerAt("1.2.3.4", 5555), "", false, true);
    EXPECT_EQ(unnamed.strConnectName, "1.2.3.4:5555");
    EXPECT_EQ(unnamed.GetReferenceCount(), 1);
    CNode pseudo(2, 5, 10, INVALID_SOCKET, PeerAt("1.2.3.5", 5555), "name", false, false);
    EXPECT_EQ(pseudo.strConnectName, "name");
    EXPECT_EQ(pseudo.GetReferenceCount(), 0);
    // One counter for each known message type plus the catch-all.
    EXPECT_EQ(unnamed.ReceivedBytesByCommand().size(), AllMessageTypeNames().size() + 1);
    EXPECT_EQ(unnamed.ReceivedBytesByCommand().count("*other*"), 1u);
    // One group, one key within a run; different groups differ.
    EXPECT_EQ(unnamed.vchNetGroupKey, pseudo.vchNetGroupKey);
    EXPECT_NE(ComputeNetGroupKey(Addr("1.2.3.4")), ComputeNetGroupKey(Addr("1.3.3.4")));
}

TEST_F(NetTest, SlotGrants)
{
    CSlotSemaphore sem(2);
    CSlotGrant a(sem), b(sem);
    // With true the grant only tries: both slots are taken, so it comes back empty at once instead
    // of waiting as the thread below does.
    CSlotGrant none(sem, true);
    EXPECT_FALSE(none.Held());
    std::atomic<bool> third{false};
    std::thread waiter([&] {
        CSlotGrant c(sem);
        third = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(third);
    CSlotGrant moved;
    moved.MoveFrom(a); // moving does not free the slot
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(third);
    // Frees the slot that first belonged to a. The waiter takes it and returns it when its local
    // grant goes out of scope, so after the join one slot is free again.
    moved.Release();
    waiter.join();
    EXPECT_TRUE(third);
    // Moving a holding grant into a holding grant gives the target's slot back first.
    CSlotGrant d(sem, true);
    ASSERT_TRUE(d.Held());
    EXPECT_FALSE(CSlotGrant(sem, true).Held());
    // Before this, b and d hold both slots. Taking over d's slot, b must return its own, which
    // leaves exactly one free; if it were dropped without being returned, the next try would fail.
    b.MoveFrom(d);
    EXPECT_TRUE(CSlotGrant(sem, true).Held());
}

// ---- Ban list ------------------------------------------------------------------------------

TEST_F(NetTest, BansKeepTheLongerEndAndLiftOnlyExactly)
{
    // A fixed clock makes the ban ends exact numbers.
    SetMockedTime(1000000);
    CConnman connman;
    ClientNotifier notifier;
    int notices = 0;
    notifier.BannedListChanged.connect([&] { notices++; });
    CScheduler scheduler;
    std::string error;
    CConnman::StartOptions options;
    options.pClientNotifier = &notifier;
    options.nMaxPeers = 8;
    options.nMaxOutboundPeers = 0;
    ASSERT_TRUE(connman.StartNetworking(scheduler, error, options));
    // Starting may already have sent notices, so counting begins here.
    notices = 0;

    connman.BanSubnet(Subnet("10.0.0.0/8"), BAN_REASON_MANUAL, 100, false);
    // The first ban ends at 1000100. This one would end at 1000050, so it changes nothing and
    // sends no notice; the count below stays at 1.
    connman.BanSubnet(Subnet("10.0.0.0/8"), BAN_REASON_MANUAL, 50, false);
    BanMap bans;
    connman.CopyBanList(bans);
    ASSERT_EQ(bans.size(), 1u);
    EXPECT_EQ(bans.begin()->second.nBannedUntil, 1000100);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(connman.IsAddressBanned(Addr("10.1.2.3")));
    EXPECT_FALSE(connman.IsSubnetBanned(Subnet("10.1.2.0/24")));

    // Lifting needs the exact entry too. The address is banned through the range, so there is
    // nothing of its own to remove and the range stays.
    EXPECT_FALSE(LiftBanByText(connman, "10.1.2.3", error));
    EXPECT_EQ(error, "Error: Unban failed");
    EXPECT_TRUE(connman.IsAddressBanned(Addr("10.1.2.3")));

    // Duration 0 is -bantime from now, also with the absolute flag; absolute is an end time.
    connman.BanAddress(Addr("192.0.2.1"), BAN_REASON_MISBEHAVING, 0, true);
    connman.BanAddress(Addr("198.51.100.1"), BAN_REASON_MANUAL, 1000500, true);
    connman.CopyBanList(bans);
    EXPECT_EQ(bans[CNetworkSubnet(Addr("192.0.2.1"))].nBannedUntil, 1000000 + DEFAULT_BANTIME);
    EXPECT_EQ(bans[CNetworkSubnet(Addr("198.51.100.1"))].nBannedUntil, 1000500);

    // Past the end the entry no longer blocks, and the next save sweeps and logs it.
    SetMockedTime(1000101);
    EXPECT_FALSE(connman.IsAddressBanned(Addr("10.1.2.3")));
    {
        CDebugCategories categories({"net"});
        CConsoleLogCapture capture({"net"});
        connman.SaveBanList();
        EXPECT_NE(capture.Finish().find("SweepBanned: Removed banned node ip/subnet from banlist.dat: 10.0.0.0/8"),
                  std::string::npos);
    }
    EXPECT_TRUE(LiftBanByText(connman, "198.51.100.1", error));
    connman.InterruptNetworking();
    connman.StopNetworking();

    // The file kept what was left.
    BanMap stored;
    ASSERT_TRUE(CBanListFile().Read(stored));
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.count(CNetworkSubnet(Addr("192.0.2.1"))), 1u);
}

TEST_F(NetTest, FreshDataDirectoryRecreatesBothFiles)
{
    CConnman connman;
    CScheduler scheduler;
    std::string error;
    CConnman::StartOptions options;
    options.nMaxPeers = 4;
    options.nMaxOutboundPeers = 8;
    options.nMaxFeelerPeers = 1;
    CConsoleLogCapture capture;
    ASSERT_TRUE(connman.StartNetworking(scheduler, error, options));
    connman.InterruptNetworking();
    connman.StopNetworking();
    // Collected after the stop, so that lines logged by the manager's threads are included.
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("Invalid or missing peers.dat; recreating"), std::string::npos);
    EXPECT_NE(log.find("Invalid or missing banlist.dat; recreating"), std::string::npos);
    EXPECT_NE(log.find("DNS seeding disabled"), std::string::npos);
    EXPECT_TRUE(boost::filesystem::exists(CAddressBookFile().Path()));
    EXPECT_TRUE(boost::filesystem::exists(CBanListFile().Path()));
}

TEST_F(NetTest, SecondBindOnOnePortFails)
{
    CConnman first, second;
    const CNetworkEndpoint endpoint(Addr("127.0.0.1"), 0);
    std::string error;
    // Port 0 picks a free port; read it back to bind the same one again.
    ASSERT_TRUE(first.BindListenPort(endpoint, error));
    // A plain socket bound to port 0 finds out a free port number. It never listens and is closed
    // again, so the port can be bound by a manager right after.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
    socklen_t len = sizeof(sa);
    getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &len);
    close(probe);
    // The first manager bound port 0 as well, which the system resolves to a port of its own;
    // binding the probe's port twice shows the refusal.
    CConnman holder;
    const CNetworkEndpoint fixed(Addr("127.0.0.1"), ntohs(sa.sin_port));
    // The holder stays in scope, and so keeps the port, while the second manager tries the same
    // endpoint.
    ASSERT_TRUE(holder.BindListenPort(fixed, error)) << error;
    EXPECT_FALSE(second.BindListenPort(fixed, error));
    EXPECT_EQ(error, "Unable to bind to 127.0.0.1:" + std::to_string(ntohs(sa.sin_port)) +
                         " on this computer. Vesk Core is probably already running.");
}

// ---- Socket thread: inactivity and eviction -----------------------------------------------

TEST_F(NetTest, InactivityRules)
{
    struct Case {
        int64_t connectedAgo, receivedAgo, sentAgo;
        int version;
        int64_t pingSentAgoMicros;
        const char* expected;
    };
    const int64_t now = 10000000;
    // Every limit is exclusive, so each pair of rows sits on both sides of one. Silence is
    // tolerated for the first 60 seconds, even with both times at 0. Afterwards sending may pause
    // for 1200 seconds, and so may receiving, except that version 60000 is allowed 5400. The ping
    // limit is 1200 seconds, tested to the microsecond. In the first message "0 1" means nothing
    // received but something sent.
    const Case cases[] = {
        {60, -1, -1, 0, 0, ""},
        {61, -1, 5, 0, 0, "socket no message in first 60 seconds, 0 1 from 1\n"},
        {5000, 10, 1201, 70210, 0, "socket sending timeout: 1201s\n"},
        {5000, 1201, 10, 70210, 0, "socket receive timeout: 1201s\n"},
        {9000, 1201, 10, 60000, 0, ""},
        {9000, 5401, 10, 60000, 0, "socket receive timeout: 5401s\n"},
        {5000, 10, 10, 70210, 1200000001, "ping timeout: 1200.000001s\n"},
        {5000, 10, 10, 70210, 1200000000, ""},
    };
    for (const Case& c : cases) {
        CNode node(1, 0, 0, INVALID_SOCKET, PeerAt("1.2.3.4", 5555), "", true, false);
        node.nConnectedSince = now - c.connectedAgo;
        node.nLastReceiveTime = c.receivedAgo < 0 ? 0 : now - c.receivedAgo;
        node.nLastSendTime = c.sentAgo < 0 ? 0 : now - c.sentAgo;
        node.nPeerVersion = c.version;
        // A nonzero nonce marks a ping as unanswered; rows with 0 leave no ping pending.
        if (c.pingSentAgoMicros) {
            node.nPendingPingNonce = 5;
            node.nPingSentMicros = now * 1000000 - c.pingSentAgoMicros;
        }
        EXPECT_EQ(CheckPeerInactivity(node, now, now * 1000000), c.expected) << c.connectedAgo;
    }
}

namespace {
// The defaults earn no protection of their own: a slow ping, a group key of zeros, and no recent
// transaction or block. A test then raises single fields to decide which rule protects a
// candidate.
CEvictionCandidate Candidate(int id, int64_t connected, const std::string& group)
{
    CEvictionCandidate c;
    c.nPeerId = id;
    c.nConnectedSince = connected;
    c.nBestPingMicros = 1000000;
    c.vchNetGroup = std::vector<unsigned char>(group.begin(), group.end());
    c.vchNetGroupKey = std::vector<unsigned char>(32, 0);
    return c;
}
} // namespace

TEST_F(NetTest, EvictionProtectsThenPicksTheLargestGroupsNewest)
{
    EXPECT_EQ(SelectPeerToEvict({}), -1);
    // 20 protected by group key, ping, transactions and blocks; 10 left, of which the 5 oldest
    // are protected. Among ids 15..19 group "b" is largest; its newest member goes.
    std::vector<CEvictionCandidate> candidates;
    // Ids 100 to 103 are kept by their group key. Twelve have the fast ping, and without those
    // four the remaining 104 to 111 fill its eight places. Four more are kept for transactions
    // (112 to 115) and four for blocks (116 to 119): 4 + 8 + 4 + 4 = 20.
    for (int i = 0; i < 20; i++) {
        CEvictionCandidate c = Candidate(100 + i, 100, "p");
        c.vchNetGroupKey = std::vector<unsigned char>(32, static_cast<unsigned char>(i < 4 ? 0xFF : 0));
        c.nBestPingMicros = i < 12 ? 1 : 1000000;
        c.nLastNewTxTime = (i >= 12 && i < 16) ? 500 : 0;
        c.nLastNewBlockTime = (i >= 16) ? 500 : 0;
        candidates.push_back(c);
    }
    // The connect times 1010 to 1019 rise with the id, so ids 10 to 14 are the older half and 19
    // is the newest.
    for (int i = 10; i < 20; i++) candidates.push_back(Candidate(i, 1000 + i, i < 15 ? "old" : (i % 2 ? "b" : "a")));
    // 15, 17 and 19 are in group "b", 16 and 18 in "a": the larger group loses its newest member.
    EXPECT_EQ(SelectPeerToEvict(candidates), 19);

    // Everything protected: nobody to evict.
    std::vector<CEvictionCandidate> few;
    // Four candidates already fit into the first protected set, so no one is left to choose from.
    for (int i = 0; i < 4; i++) few.push_back(Candidate(i, 100, "x"));
    EXPECT_EQ(SelectPeerToEvict(few), -1);
}

// ---- Message handler with a test handler ---------------------------------------------------

TEST_F(NetTest, MessageHandlerHandsFramedMessagesToTheHook)
{
    CConnman connman;
    CScheduler scheduler;
    std::string error;
    CConnman::StartOptions options;
    options.nMaxPeers = 8;
    options.nReceiveFloodLimit = 1000000;

    std::mutex m;
    std::vector<std::string> seen;
    // Connected before the start, so that no message can reach the threads without a handler. The
    // hook empties the queue under its lock and sets the byte count to 0 with it, since the two
    // have to agree. Returning false reports that no more work is waiting.
    auto conn = GetPeerSignals().ProcessPeerMessages.connect([&](CNode* pnode, CConnman&, std::atomic<bool>&) {
        std::list<CReceivedMessage> taken;
        {
            LockGuard<RecursiveMutex> lock(pnode->cs_processQueue);
            taken.swap(pnode->vProcessQueue);
            pnode->nProcessQueueBytes = 0;
        }
        // The hook runs on the manager's message thread while the test reads the list, so both
        // sides lock m.
        std::lock_guard<std::mutex> lock(m);
        for (const CReceivedMessage& msg : taken) seen.push_back(msg.header.CommandText() + ":" + msg.payload.str());
        return false;
    });
    ASSERT_TRUE(connman.StartNetworking(scheduler, error, options));
    SocketPair pair;
    CNode* node = new CNode(connman.NewPeerId(), 0, 0, pair.fds[0], PeerAt("1.2.3.4", 5555), "", true, false);
    connman.AddPeerForTesting(node);
    const std::string bytes = Regtest("ping", "12345678") + Regtest("verack", "");
    // Byte by byte: the socket thread assembles the pieces.
    for (char c : bytes) {
        ASSERT_EQ(write(pair.fds[1], &c, 1), 1);
        // bytes[10] is a NUL from the padding after "ping", so the pause comes after each zero
        // byte. It gives the socket thread time to read a header that is still incomplete.
        if (c == bytes[10]) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Polls for up to two seconds; a missing message then fails the size check below.
    for (int i = 0; i < 200; i++) {
        {
            std::lock_guard<std::mutex> lock(m);
            if (seen.size() >= 2) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        std::lock_guard<std::mutex> lock(m);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], "ping:12345678");
        EXPECT_EQ(seen[1], "verack:");
    }
    EXPECT_EQ(connman.GetBytesReceivedTotal(), bytes.size());
    connman.InterruptNetworking();
    connman.StopNetworking();
    // Only after the stop, when no thread can still be inside the hook. The signal is process-wide
    // and the lambda refers to locals, so it must not stay connected.
    conn.disconnect();
}

TEST_F(NetTest, StopReturnsWhenTheConnectorWaitsForASlotThatDoesNotExist)
{
    // No outbound slots at all (-maxconnections=0): the outbound connector waits for one after
    // its first half-second pause, and the stop must still end it (a fault hangs here).
    CConnman connman;
    CScheduler scheduler;
    std::string error;
    CConnman::StartOptions options;
    ASSERT_TRUE(connman.StartNetworking(scheduler, error, options));
    // Longer than the connector's first pause, so by now it is waiting for the slot and the stop
    // meets it there.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    connman.InterruptNetworking();
    connman.StopNetworking();
}

TEST_F(NetTest, GarbageFramingDisconnectsWithoutBan)
{
    CConnman connman;
    CScheduler scheduler;
    std::string error;
    CConnman::StartOptions options;
    options.nMaxPeers = 8;
    options.nReceiveFloodLimit = 1000000;
    // Installs the regular message handling, because acting on a bad frame is the behaviour under
    // test. It is removed again at the end for the tests that follow.
    ConnectPeerSignals();
    ASSERT_TRUE(connman.StartNetworking(scheduler, error, options));

    // A framing fault ends that one connection; bans come only from misbehaviour scores.
    struct Case {
        std::string host;
        std::string bytes;
        bool dropped;
    };
    std::string badChecksum = Regtest("ping", "12345678");
    // Flips one bit in the last header byte, which belongs to the checksum; size and payload stay
    // correct, so the stream remains in step.
    badChecksum[23] ^= 1;
    // Looks up the main chain's start bytes without selecting that chain.
    std::string wrongNetwork = Framed("ping", "12345678", Params("main").MessageStart());
    const Case cases[] = {
        {"10.0.0.1", std::string(24, '\xff'), true}, // announces 4 GiB
        {"10.0.0.2", wrongNetwork, true},
        {"127.0.0.1", wrongNetwork, true},
        {"10.0.0.3", badChecksum, false}, // a bad checksum drops the message, not the peer
    };
    for (const Case& c : cases) {
        const std::string& host = c.host;
        SocketPair pair;
        CNode* node = new CNode(connman.NewPeerId(), 0, 0, pair.fds[0], PeerAt(host, 5555), "", true, false);
        const int id = node->nPeerId;
        connman.AddPeerForTesting(node);
        // The total runs on across the cases, so the wait below compares against its value before
        // the write.
        const uint64_t before = connman.GetBytesReceivedTotal();
        ASSERT_EQ(write(pair.fds[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        bool gone = false;
        for (int t = 0; t < 300 && !gone; t++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            gone = connman.GetNodeCount(PEERS_ALL) == 0;
            // A peer that is kept gives no event to wait for. Its bytes being counted is the first
            // sign, and the extra pause leaves time for a wrong disconnect to show.
            if (!c.dropped && connman.GetBytesReceivedTotal() == before + c.bytes.size()) {
                // Received; give the message handler a few passes to act on it.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                break;
            }
        }
        EXPECT_EQ(connman.GetNodeCount(PEERS_ALL) == 0, c.dropped) << host;
        // Checked for dropped and kept peers alike.
        EXPECT_FALSE(connman.IsAddressBanned(Addr(host))) << host;
        if (!c.dropped) {
            // The next case counts all peers and expects to start from none, so the kept one is
            // removed and the loop waits until it is really gone.
            EXPECT_TRUE(connman.DisconnectPeerById(id));
            for (int t = 0; t < 300 && connman.GetNodeCount(PEERS_ALL) != 0; t++) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    connman.InterruptNetworking();
    connman.StopNetworking();
    DisconnectPeerSignals();
}

// ---- Queries, traffic, added nodes ---------------------------------------------------------

TEST_F(NetTest, UploadTargetReserve)
{
    SetMockedTime(2000000);
    CConnman connman;
    // Without a target nothing is ever reached, even with the reserve asked for.
    EXPECT_FALSE(connman.IsUploadTargetReached(true));
    {
        CConsoleLogCapture capture;
        connman.SetUploadTarget(uint64_t(144) << 20);
        EXPECT_NE(capture.Finish().find("Max outbound target is very small (150994944 bytes) and will be overshot. "
                                        "Recommended minimum is 288000000 bytes."),
                  std::string::npos);
    }
    connman.SetUploadTarget(uint64_t(500) << 20);
    EXPECT_EQ(connman.GetUploadTimeLeftInCycle(), 86400u);
    connman.CountBytesSent(1);
    SetMockedTime(2000000 + 43200);
    EXPECT_EQ(connman.GetUploadTimeLeftInCycle(), 43200u);
    // The target is 524288000 bytes. With 43200 seconds left, 72000000 of them are held back, so
    // the limit that includes the reserve is 452288000. The 1 byte counted earlier and this amount
    // make 452287999, one short; the next byte reaches it. With false the reserve is ignored and
    // the full target still has room.
    connman.CountBytesSent(452288000 - 2);
    EXPECT_FALSE(connman.IsUploadTargetReached(true));
    connman.CountBytesSent(1);
    EXPECT_TRUE(connman.IsUploadTargetReached(true));
    EXPECT_FALSE(connman.IsUploadTargetReached(false));
    EXPECT_EQ(connman.GetUploadBytesLeft(), 524288000u - 452288000u);
}

TEST_F(NetTest, AddedNodesAndPeerLookups)
{
    CConnman connman;
    EXPECT_TRUE(connman.AddAddedNode("1.2.3.4"));
    EXPECT_FALSE(connman.AddAddedNode("1.2.3.4"));
    EXPECT_TRUE(connman.AddAddedNode("seed.example"));
    EXPECT_TRUE(connman.AddAddedNode("5.6.7.8"));
    EXPECT_FALSE(connman.DropAddedNode("9.9.9.9"));
    EXPECT_TRUE(connman.DropAddedNode("5.6.7.8"));

    const uint16_t port = static_cast<uint16_t>(Params().GetDefaultPort());
    CNode* a = new CNode(connman.NewPeerId(), 0, 0, INVALID_SOCKET, PeerAt("1.2.3.4", port), "", false, true);
    CNode* b = new CNode(connman.NewPeerId(), 0, 0, INVALID_SOCKET, PeerAt("2.2.2.2", 1), "seed.example", true, false);
    connman.AddPeerForTesting(a);
    connman.AddPeerForTesting(b);
    const std::vector<CAddedNodeStatus> list = connman.ListAddedNodes();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].fIsConnected);
    EXPECT_FALSE(list[0].fIsInbound);
    EXPECT_TRUE(list[1].fIsConnected);
    EXPECT_TRUE(list[1].fIsInbound);
    EXPECT_EQ(list[1].endpoint.ToString(), "2.2.2.2:1");

    EXPECT_EQ(connman.GetNodeCount(PEERS_INBOUND), 1u);
    EXPECT_EQ(connman.GetNodeCount(PEERS_OUTBOUND), 1u);
    // The match is on the full connect name, which for an unnamed peer includes the port.
    EXPECT_FALSE(connman.DisconnectPeerByName("1.2.3.4"));
    EXPECT_TRUE(connman.DisconnectPeerByName("1.2.3.4:" + std::to_string(port)));
    std::vector<CPeerStats> stats;
    connman.CollectPeerStats(stats);
    // Still two, because disconnecting only marks the peer and no socket thread is running here to
    // remove it.
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0].dPingWaitSeconds, 0);
    // No ping has been answered, so the best time still has its starting value, the largest 64-bit
    // number of microseconds.
    EXPECT_EQ(stats[0].dBestPingSeconds, static_cast<double>(std::numeric_limits<int64_t>::max()) / 1e6);
    // A later peer on the same endpoint is not tried when the first fails the condition.
    EXPECT_FALSE(connman.ApplyToNodeAt(b->addrPeer, [](const CNode*) { return false; }, [](CNode*) { return true; }));
    // Stopping deletes what is left.
    connman.StopNetworking();
}

// The socket thread counts bytes and the message thread records the handshake while an RPC
// thread copies the statistics; under the thread sanitizer an unguarded field fails this.
TEST_F(NetTest, StatisticsAreCopiedWhileThePeerIsServed)
{
    CConnman connman;
    CNode* node = new CNode(connman.NewPeerId(), 0, 0, INVALID_SOCKET, PeerAt("1.2.3.4", 5555), "", true, false);
    connman.AddPeerForTesting(node);
    const std::string ping = Regtest("ping", std::string(8, '\x01'));
    const int rounds = 2000;
    std::thread socketThread([&] {
        bool complete = false;
        // The assertion ends only this thread's loop; a failure then also shows in the byte total
        // at the end.
        for (int i = 0; i < rounds; ++i) ASSERT_TRUE(node->ReceiveBytes(ping.data(), ping.size(), complete));
    });
    const CNetworkEndpoint seen(Addr("5.6.7.8"), 5555);
    std::thread messageThread([&] {
        for (int i = 0; i < rounds; ++i) node->SetVersionDetails(seen, "/v:" + std::to_string(i) + "/");
    });
    std::vector<CPeerStats> stats;
    for (int i = 0; i < rounds; ++i) connman.CollectPeerStats(stats);
    socketThread.join();
    messageThread.join();
    // Copies taken during the run may hold any state in between. After both joins the result is
    // exact: 2000 pings of 32 bytes, and the version text of round 1999.
    connman.CollectPeerStats(stats);
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].mapRecvBytesPerMsgCmd["ping"], rounds * ping.size());
    EXPECT_EQ(stats[0].strPrintableSubVer, "/v:" + std::to_string(rounds - 1) + "/");
    EXPECT_EQ(stats[0].strLocalSeen, "5.6.7.8:5555");
    connman.StopNetworking();
}

TEST_F(NetTest, ConnectToAddressRefusesBannedAndUnroutable)
{
    CConnman connman;
    connman.BanAddress(Addr("8.8.4.4"), BAN_REASON_MANUAL, 100);
    EXPECT_EQ(connman.ConnectToAddress(PeerAt("8.8.4.4", 5555), nullptr, true), nullptr);
    EXPECT_EQ(connman.ConnectToAddress(CPeerAddress(), nullptr, true), nullptr);
    // Regtest lets the manager connect to local addresses, as the nonce test does with loopback;
    // on main a private address has to be refused.
    SelectChainParams("main");
    EXPECT_EQ(connman.ConnectToAddress(PeerAt("10.1.1.1", 5555), nullptr, true), nullptr);
    // From here on the address itself is fine, and the refusal comes from the switched-off network
    // alone.
    connman.SetNetworkActive(false);
    EXPECT_EQ(connman.ConnectToAddress(PeerAt("8.8.8.8", 5555), nullptr, false), nullptr);
    EXPECT_FALSE(connman.OpenOutboundConnection(PeerAt("8.8.8.8", 5555), nullptr, nullptr));
}

TEST_F(NetTest, OwnNonceIsKnownWhileAnOutboundPeerIsSetUp)
{
    // The version leaves while the node is set up, before it is in the peer list; the far end of
    // a connection to ourselves may read it at once and must find the nonce to drop it.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
    // Nothing accepts the connection: the system completes it from the backlog, which is enough
    // for the outbound side to set up its peer.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof(sa);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len), 0);

    CConnman connman;
    std::vector<bool> unusedDuringSetUp;
    auto conn = GetPeerSignals().InitializePeer.connect([&](CNode* pnode, CConnman& c) {
        // Asks from inside the set-up signal, the moment at which the node is not yet in the list.
        // False means that the nonce is already known.
        if (!pnode->fInbound) unusedDuringSetUp.push_back(c.IsSelfConnectNonceUnused(pnode->nSelfConnectNonce));
    });
    CNode* node = connman.ConnectToAddress(PeerAt("127.0.0.1", ntohs(sa.sin_port)), nullptr, false);
    conn.disconnect();
    ASSERT_NE(node, nullptr);
    // Comparing the whole list also proves that the signal fired exactly once; a bare flag would
    // pass if it never ran.
    EXPECT_EQ(unusedDuringSetUp, std::vector<bool>{false});
    // In the list, until its handshake is done; another nonce is nobody's.
    EXPECT_FALSE(connman.IsSelfConnectNonceUnused(node->nSelfConnectNonce));
    EXPECT_TRUE(connman.IsSelfConnectNonceUnused(node->nSelfConnectNonce + 1));
    close(listener);
}

TEST_F(NetTest, AskForSpacesRepeatedRequests)
{
    CNode a(1, 0, 0, INVALID_SOCKET, PeerAt("1.2.3.4", 5555), "", true, false);
    CNode b(2, 0, 0, INVALID_SOCKET, PeerAt("1.2.3.5", 5555), "", true, false);
    uint256 hash;
    hash.begin()[0] = 0x77;
    const CInv inv(MSG_TX, hash);
    a.AskFor(inv);
    // The repeat for the same peer is dropped: it adds no second entry and does not push the
    // shared request time forward.
    a.AskFor(inv);
    b.AskFor(inv);
    LockGuard<RecursiveMutex> la(a.cs_inventoryQueue);
    LockGuard<RecursiveMutex> lb(b.cs_inventoryQueue);
    ASSERT_EQ(a.mapAskFor.size(), 1u);
    ASSERT_EQ(b.mapAskFor.size(), 1u);
    // The keys are due times in microseconds. The last request time for an item is shared by all
    // peers, so the second peer is scheduled two minutes after the first and asks only if the item
    // has not come by then.
    EXPECT_EQ(b.mapAskFor.begin()->first - a.mapAskFor.begin()->first, 120000000);
}

// ---- Local addresses and the fulfilled-request tracker -------------------------------------

TEST_F(NetTest, LocalAddressScores)
{
    ResetLocalAddresses();
    const CNetworkEndpoint addr(Addr("8.8.8.8"), 5555);
    EXPECT_TRUE(AddLocal(addr, LOCAL_SCORE_INTERFACE));
    // Adding a known address with at least its stored score raises it one above the offered score,
    // here to 2. The third add offers less than 2, so it changes nothing but still returns true.
    EXPECT_TRUE(AddLocal(addr, LOCAL_SCORE_INTERFACE));
    EXPECT_EQ(GetLocalAddrScore(addr), 2);
    EXPECT_TRUE(AddLocal(addr, LOCAL_SCORE_INTERFACE));
    EXPECT_EQ(GetLocalAddrScore(addr), 2);
    // Loopback is refused even with the manual score, as no other host could reach it.
    EXPECT_FALSE(AddLocal(CNetworkEndpoint(Addr("127.0.0.1"), 5555), LOCAL_SCORE_MANUAL));
    // With discovery off, found addresses are refused while those given by hand still count. The
    // flag is global, so it is switched back on below.
    fDiscoverEnabled = false;
    EXPECT_FALSE(AddLocal(CNetworkEndpoint(Addr("8.8.4.4"), 5555), LOCAL_SCORE_UPNP));
    EXPECT_TRUE(AddLocal(CNetworkEndpoint(Addr("8.8.4.4"), 5555), LOCAL_SCORE_MANUAL));
    fDiscoverEnabled = true;
    // The port is ignored: 1 matches the entry stored with 5555.
    EXPECT_TRUE(IsLocalEndpoint(CNetworkEndpoint(Addr("8.8.8.8"), 1)));
    // This class cannot be limited, so the call has no effect, unlike the one for IPv6, which
    // blocks even a manual address.
    SetNetworkLimited(NET_UNROUTABLE, true);
    EXPECT_FALSE(IsNetworkLimited(NET_UNROUTABLE));
    SetNetworkLimited(NET_IPV6, true);
    EXPECT_FALSE(AddLocal(CNetworkEndpoint(Addr("2001:4860::1"), 5555), LOCAL_SCORE_MANUAL));
    ResetLocalAddresses();
}

