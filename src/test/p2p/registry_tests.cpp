/*
 * Exercises the table that gives each message command and inventory type a single owner. The first
 * tests use a local registry; the others go through PeerMessages() with messages delivered to fake
 * peers, and the last one checks the owners entered at start-up. Recorder and InventoryRecorder
 * note each call in a Calls struct, so a test asks or delivers first and then reads who was
 * reached.
 */
#include <p2p/registry.h>

#include <init/peermessages.h>
#include <init/wiring.h>
#include <masternode/sync.h>
#include <net/protocol.h>
#include <p2p/peerlogic.h>
#include <test/fixtures/fake_peers.h>
#include <test/fixtures/log_capture.h>
#include <util/time.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// All 32 bytes are the same, so the first byte, which InventoryRecorder looks at, is fill
// whichever end the hash is read from.
uint256 Hash(unsigned char fill) { return uint256(std::vector<unsigned char>(32, fill)); }

/** What a test owner's handlers were called with. */
struct Calls {
    std::vector<std::string> commands;
    std::vector<std::string> payloads;
    std::vector<CInv> asked;
    // Items serve was asked for, whether or not it answered: a refused Hash(3) is listed too.
    std::vector<CInv> served;
};

// The handler holds a reference to calls, so calls must outlive every message delivered to it. The
// result is what the handler reports to its caller; false stands for a message that could not be
// processed.
PeerMessageHandler Recorder(Calls& calls, bool result = true)
{
    return [&calls, result](const CPeerMessage& m) {
        calls.commands.push_back(m.command);
        calls.payloads.push_back(std::string(m.payload.begin(), m.payload.end()));
        return result;
    };
}

/** Knows the items whose hash starts with 1, and serves those starting with 2. */
CInventoryOwner InventoryRecorder(Calls& calls)
{
    CInventoryOwner owner;
    owner.have = [&calls](const CInv& inv) {
        calls.asked.push_back(inv);
        // Hash(1) is known but not served, Hash(2) is served but not known, and Hash(3) is
        // neither, so the choice of hash picks the outcome of both questions.
        return inv.hash.begin()[0] == 1;
    };
    owner.serve = [&calls](const CInv& inv, CNode*, CConnman&) {
        calls.served.push_back(inv);
        return inv.hash.begin()[0] == 2;
    };
    return owner;
}

/** The peer logic's registry as at start-up, with test owners added where a case needs them. */
class PeerMessageRegistryTest : public FakePeerTest
{
protected:
    // Takes a new peer through version and verack, since other messages are not handled before
    // that.
    CNode* ReadyPeer()
    {
        CNode* node = NewPeer("3.1", true, false);
        CDataStream s(SER_NETWORK, INIT_PROTO_VERSION);
        // The values follow the order of the version message: protocol version, services, time,
        // two addresses, nonce, user agent, start height and relay flag. The casts fix the width
        // of each number on the wire; a different width would shift everything after it.
        s << int32_t(PEER_PROTOCOL_VERSION) << uint64_t(NODE_NETWORK) << int64_t(GetTime()) << CPeerAddress()
          << CPeerAddress() << uint64_t(42) << std::string("/a:1/") << int32_t(0) << true;
        Deliver(node, "version", s.str());
        Deliver(node, "verack", "");
        // Drops what the handshake itself sent, so that a later look at the replies sees only
        // those to the test's own messages.
        sent.clear();
        return node;
    }
    // Writes the list as inv and getdata carry it: a count, then the entries.
    static std::string Items(const std::vector<CInv>& items)
    {
        CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
        s << items;
        return s.str();
    }
};

} // namespace

// A refused entry returns false, logs both the newcomer and the present owner, and leaves the
// first handler in place.
TEST(PeerMessageRegistry, SecondOwnerOfACommandOrTypeIsRefused)
{
    CPeerMessageRegistry registry;
    Calls first, second;
    ASSERT_TRUE(registry.AddCommand("first", "spork", Recorder(first)));
    ASSERT_TRUE(registry.AddInventory("first", MSG_SPORK, InventoryRecorder(first)));
    {
        CConsoleLogCapture capture;
        EXPECT_FALSE(registry.AddCommand("second", "spork", Recorder(second)));
        EXPECT_FALSE(registry.AddInventory("second", MSG_SPORK, InventoryRecorder(second)));
        // One refused entry of several: the others are still taken.
        EXPECT_FALSE(registry.AddCommands("second", {"getsporks", "spork", "ssc"}, Recorder(second)));
        const std::string log = capture.Finish();
        EXPECT_NE(log.find("ERROR: peer message \"spork\" of second refused: it is handled by first"), std::string::npos)
            << log;
        // Inventory types are logged by number, and MSG_SPORK is 6.
        EXPECT_NE(log.find("ERROR: inventory type 6 of second refused: it is answered by first"), std::string::npos)
            << log;
    }
    EXPECT_EQ(registry.CommandOwner("spork"), "first");
    // AddCommands returned false, yet both of its other commands were entered. "ssc" stands after
    // the refused "spork", so a refusal does not end the loop, and false means that at least one
    // entry was refused, not that none was taken.
    EXPECT_EQ(registry.CommandOwner("getsporks"), "second");
    EXPECT_EQ(registry.CommandOwner("ssc"), "second");
    EXPECT_EQ(registry.InventoryOwner(MSG_SPORK), "first");

    // A null peer will do here because the recording handler never touches it.
    CNode* none = nullptr;
    CDataStream payload(SER_NETWORK, PEER_PROTOCOL_VERSION);
    CConnman connman;
    std::atomic<bool> interrupt{false};
    const std::string command = "spork";
    EXPECT_TRUE(registry.FindCommand(command)(CPeerMessage{none, command, payload, 0, connman, interrupt}));
    bool fHave = false;
    // The return value says only that the type has an owner; what that owner answered goes into
    // fHave.
    EXPECT_TRUE(registry.HaveInventory(CInv(MSG_SPORK, Hash(1)), fHave));
    EXPECT_EQ(first.commands, std::vector<std::string>{"spork"});
    EXPECT_EQ(first.asked.size(), 1u);
    EXPECT_TRUE(second.commands.empty());
    EXPECT_TRUE(second.asked.empty());

    registry.Clear();
    // For a command without an owner the result tests as false, so a caller has to check it before
    // calling it.
    EXPECT_FALSE(registry.FindCommand("spork"));
    // The same entry that was refused above is accepted now, because Clear drops the ownership
    // along with the handler.
    EXPECT_TRUE(registry.AddCommand("second", "spork", Recorder(second)));
}

// Three types are split between two owners and a fourth belongs to nobody; each question may reach
// only the owner of its type.
TEST(PeerMessageRegistry, InventoryQuestionsReachTheTypesOwner)
{
    CPeerMessageRegistry registry;
    Calls votes, locks;
    ASSERT_TRUE(registry.AddInventories("votes", {MSG_MASTERNODE_PAYMENT_VOTE, MSG_MASTERNODE_PAYMENT_BLOCK},
                                        InventoryRecorder(votes)));
    ASSERT_TRUE(registry.AddInventory("locks", MSG_TXLOCK_VOTE, InventoryRecorder(locks)));
    CConnman connman;
    struct Case {
        CInv inv;
        // The expected return value of both HaveInventory and ServeInventory.
        bool owned;
        bool have;
        bool answered;
    };
    const Case cases[] = {
        {CInv(MSG_MASTERNODE_PAYMENT_VOTE, Hash(1)), true, true, false},
        {CInv(MSG_MASTERNODE_PAYMENT_BLOCK, Hash(2)), true, false, true},
        {CInv(MSG_TXLOCK_VOTE, Hash(3)), true, false, false},
        {CInv(MSG_TXLOCK_REQUEST, Hash(1)), false, false, false},
    };
    for (const Case& c : cases) {
        // Each flag starts as the opposite of the expected answer, so a registry that never wrote
        // it would fail. For MSG_MASTERNODE_PAYMENT_BLOCK with Hash(2), fHave starts true and must
        // become false, while fAnswered starts false and must become true.
        bool fHave = !c.have;
        bool fAnswered = !c.answered;
        EXPECT_EQ(registry.HaveInventory(c.inv, fHave), c.owned) << c.inv.ToString();
        EXPECT_EQ(registry.ServeInventory(c.inv, nullptr, connman, fAnswered), c.owned) << c.inv.ToString();
        // Without an owner the return value is the whole answer, and the flags are not looked at.
        if (c.owned) {
            EXPECT_EQ(fHave, c.have) << c.inv.ToString();
            EXPECT_EQ(fAnswered, c.answered) << c.inv.ToString();
        }
    }
    // Two of the four cases belong to votes and one to locks; MSG_TXLOCK_REQUEST must add to
    // neither.
    EXPECT_EQ(votes.asked.size(), 2u);
    EXPECT_EQ(votes.served.size(), 2u);
    ASSERT_EQ(locks.asked.size(), 1u);
    EXPECT_EQ(locks.asked[0].type, MSG_TXLOCK_VOTE);
    EXPECT_EQ(locks.served.size(), 1u);
}

// Sends messages through the whole dispatch path, before and after the handshake. "notfound" and
// "merkleblock" are free for a test owner here, while "ping" is already taken.
TEST_F(PeerMessageRegistryTest, DispatchKeepsTheHandshakeRulesAndReachesOnlyTheOwner)
{
    Calls notfound, merkle;
    ASSERT_TRUE(PeerMessages().AddCommand("test", "notfound", Recorder(notfound)));
    ASSERT_TRUE(PeerMessages().AddCommand("test", "merkleblock", Recorder(merkle, false)));
    {
        CConsoleLogCapture capture;
        EXPECT_FALSE(PeerMessages().AddCommand("test", "ping", Recorder(notfound)));
        EXPECT_NE(capture.Finish().find("it is handled by peer logic"), std::string::npos);
    }

    CNode* early = NewPeer("3.2", true, false);
    Deliver(early, "notfound", "x");
    EXPECT_TRUE(notfound.commands.empty()) << "nothing but \"version\" before \"version\"";
    // The message costs the peer one point and does not reach the handler, although the command
    // already has an owner.
    EXPECT_EQ(Score(early), 1);

    CNode* node = ReadyPeer();
    // Opened after the handshake, so the log covers just the four messages below.
    CConsoleLogCapture capture({"net"});
    Deliver(node, "notfound", "abc");
    Deliver(node, "merkleblock", "");
    Deliver(node, "bogus", "");
    Deliver(node, NetMsgType::MIXCOMPLETE, "");
    const std::string log = capture.Finish();
    EXPECT_EQ(notfound.commands, std::vector<std::string>{"notfound"});
    EXPECT_EQ(notfound.payloads, std::vector<std::string>{"abc"});
    EXPECT_EQ(merkle.commands, std::vector<std::string>{"merkleblock"});
    // The recorder for merkleblock was made with false as its result, and that is what leads to
    // this line.
    EXPECT_NE(log.find("ProcessMessages(merkleblock, 0 bytes) FAILED peer="), std::string::npos) << log;
    EXPECT_NE(log.find("Unknown command \"bogus\""), std::string::npos);
    EXPECT_EQ(log.find("Unknown command \"" + std::string(NetMsgType::MIXCOMPLETE)), std::string::npos)
        << "a known command without an owner is dropped quietly";
    // The inner find gives the first match and the outer one starts a character later, so npos
    // means there is no second. With no match at all, npos + 1 wraps to 0 and this would pass too,
    // which is why the check for merkleblock has to come first.
    EXPECT_EQ(log.find("FAILED peer=", log.find("FAILED peer=") + 1), std::string::npos) << "only the one that failed";
    EXPECT_EQ(Find("pong"), nullptr);
    // Unlike a message before the handshake, an unknown, unowned or failed one costs this peer
    // nothing.
    EXPECT_EQ(Score(node), 0);
}

// An announcement ends in the owner's have and a request in its serve. A type without an owner is
// treated as known when announced, and reported as missing when requested.
TEST_F(PeerMessageRegistryTest, AnnouncedAndRequestedItemsReachTheTypesOwner)
{
    Calls spork;
    ASSERT_TRUE(PeerMessages().AddInventory("test", MSG_SPORK, InventoryRecorder(spork)));
    CNode* node = ReadyPeer();
    {
        CConsoleLogCapture capture({"net"});
        Deliver(node, "inv", Items({CInv(MSG_SPORK, Hash(1)), CInv(MSG_SPORK, Hash(2)), CInv(MSG_TXLOCK_VOTE, Hash(1))}));
        const std::string log = capture.Finish();
        EXPECT_NE(log.find("got inv: " + CInv(MSG_SPORK, Hash(1)).ToString() + "  have"), std::string::npos) << log;
        EXPECT_NE(log.find("got inv: " + CInv(MSG_SPORK, Hash(2)).ToString() + "  new"), std::string::npos) << log;
        // A type no one answers for counts as known.
        EXPECT_NE(log.find("got inv: " + CInv(MSG_TXLOCK_VOTE, Hash(1)).ToString() + "  have"), std::string::npos)
            << log;
    }
    // Three items were announced, but the MSG_TXLOCK_VOTE one has no owner and must not be put to
    // this one.
    ASSERT_EQ(spork.asked.size(), 2u);

    // Hash(2) is served. Hash(3) is refused by the owner and the last item has none, so these two
    // should come back in notfound.
    Deliver(node, "getdata", Items({CInv(MSG_SPORK, Hash(2)), CInv(MSG_SPORK, Hash(3)), CInv(MSG_TXLOCK_VOTE, Hash(2))}));
    ASSERT_EQ(spork.served.size(), 2u);
    EXPECT_EQ(spork.served[0].hash, Hash(2));
    ASSERT_NE(Find("notfound"), nullptr);
    CDataStream s(Find("notfound")->payload.data(),
                  Find("notfound")->payload.data() + Find("notfound")->payload.size(), SER_NETWORK,
                  PEER_PROTOCOL_VERSION);
    std::vector<CInv> missing;
    s >> missing;
    ASSERT_EQ(missing.size(), 2u) << "the one not served and the one without an owner";
    // The reply keeps the order of the request, so the refused item comes before the unowned one.
    EXPECT_EQ(missing[0].hash, Hash(3));
    EXPECT_EQ(missing[1].type, MSG_TXLOCK_VOTE);
}

// Compares every command name and a whole range of type numbers with the tables below, so an entry
// that gains, loses or changes its owner shows up here.
TEST_F(PeerMessageRegistryTest, StartUpEntersEachSubsystemsCommandsOnce)
{
    // Adds the subsystems' entries to those of the peer logic. The test above could claim
    // MSG_SPORK for itself only because it does not make this call.
    ASSERT_TRUE(WirePeerMessages());
    const std::map<std::string, std::string> owners = {
        {"version", PEER_LOGIC_MESSAGE_OWNER}, {"verack", PEER_LOGIC_MESSAGE_OWNER},
        {"addr", PEER_LOGIC_MESSAGE_OWNER}, {"inv", PEER_LOGIC_MESSAGE_OWNER},
        {"getdata", PEER_LOGIC_MESSAGE_OWNER}, {"getblocks", PEER_LOGIC_MESSAGE_OWNER},
        {"getheaders", PEER_LOGIC_MESSAGE_OWNER}, {"tx", PEER_LOGIC_MESSAGE_OWNER},
        {"headers", PEER_LOGIC_MESSAGE_OWNER}, {"block", PEER_LOGIC_MESSAGE_OWNER},
        {"getaddr", PEER_LOGIC_MESSAGE_OWNER}, {"mempool", PEER_LOGIC_MESSAGE_OWNER},
        {"ping", PEER_LOGIC_MESSAGE_OWNER}, {"pong", PEER_LOGIC_MESSAGE_OWNER},
        {"alert", PEER_LOGIC_MESSAGE_OWNER}, {"filterload", PEER_LOGIC_MESSAGE_OWNER},
        {"filteradd", PEER_LOGIC_MESSAGE_OWNER}, {"filterclear", PEER_LOGIC_MESSAGE_OWNER},
        {"reject", PEER_LOGIC_MESSAGE_OWNER}, {"sendheaders", PEER_LOGIC_MESSAGE_OWNER},
        {NetMsgType::TXLOCKREQUEST, PEER_LOGIC_MESSAGE_OWNER}, {NetMsgType::MIXTX, PEER_LOGIC_MESSAGE_OWNER},
        {NetMsgType::TXLOCKVOTE, "instant locks"},
        {NetMsgType::SPORK, "sporks"}, {NetMsgType::GETSPORKS, "sporks"},
        {NetMsgType::MASTERNODEPAYMENTVOTE, "masternode payments"},
        {NetMsgType::MASTERNODEPAYMENTSYNC, "masternode payments"},
        {NetMsgType::MNANNOUNCE, "masternode list"}, {NetMsgType::MNPING, "masternode list"},
        {NetMsgType::MNLISTGET, "masternode list"}, {NetMsgType::MNVERIFY, "masternode list"},
        {NetMsgType::SYNCSTATUSCOUNT, "masternode sync"},
        {NetMsgType::MIXQUEUE, "mixing server"}, {NetMsgType::MIXACCEPT, "mixing server"},
        {NetMsgType::MIXENTRY, "mixing server"}, {NetMsgType::MIXSIGNFINALTX, "mixing server"},
        {NetMsgType::MIXSTATUSUPDATE, "mixing client"}, {NetMsgType::MIXFINALTX, "mixing client"},
        {NetMsgType::MIXCOMPLETE, "mixing client"},
        {NetMsgType::MNGOVERNANCESYNC, "governance"}, {NetMsgType::MNGOVERNANCEOBJECT, "governance"},
        {NetMsgType::MNGOVERNANCEOBJECTVOTE, "governance"},
    };
    // Every known command: those above to their owner, the rest (the announcements nothing
    // here acts on) to no one.
    for (const std::string& command : AllMessageTypeNames()) {
        const auto it = owners.find(command);
        // CommandOwner gives an empty string for a command nobody took, so a new message name
        // needs a row above only if it has an owner.
        EXPECT_EQ(PeerMessages().CommandOwner(command), it == owners.end() ? "" : it->second) << command;
    }
    // Commands and inventory types are owned separately: the TXLOCKREQUEST command belongs to the
    // peer logic, but the MSG_TXLOCK_REQUEST type to instant locks.
    const std::map<int, std::string> types = {
        {MSG_TXLOCK_REQUEST, "instant locks"}, {MSG_TXLOCK_VOTE, "instant locks"},
        {MSG_SPORK, "sporks"}, {MSG_MASTERNODE_PAYMENT_VOTE, "masternode payments"},
        {MSG_MASTERNODE_PAYMENT_BLOCK, "masternode payments"}, {MSG_GOVERNANCE_OBJECT, "governance"},
        {MSG_GOVERNANCE_OBJECT_VOTE, "governance"}, {MSG_MIXTX, "mixing broadcasts"},
        {MSG_MASTERNODE_ANNOUNCE, "masternode list"}, {MSG_MASTERNODE_PING, "masternode list"},
        {MSG_MASTERNODE_VERIFY, "masternode list"},
    };
    // Goes by number, so types missing from the table are checked to have no owner. Types above
    // MSG_MASTERNODE_VERIFY are not reached; a new highest type has to move this bound.
    for (int type = 0; type <= MSG_MASTERNODE_VERIFY; type++) {
        const auto it = types.find(type);
        EXPECT_EQ(PeerMessages().InventoryOwner(type), it == types.end() ? "" : it->second) << type;
    }

    // A feature's message now reaches its owner: the sync's status count is logged.
    g_masternodeSync.ResetForTesting();
    CNode* node = ReadyPeer();
    CDataStream count(SER_NETWORK, PEER_PROTOCOL_VERSION);
    // Two 32-bit numbers, read back in this order as nItemID and nCount.
    count << int32_t(2) << int32_t(17);
    CConsoleLogCapture capture;
    Deliver(node, NetMsgType::SYNCSTATUSCOUNT, count.str());
    EXPECT_NE(capture.Finish().find("SYNCSTATUSCOUNT -- got inventory count: nItemID=2  nCount=17"),
              std::string::npos);

    CConsoleLogCapture again;
    // The owners are already entered by now, and a command is refused even when the newcomer bears
    // the same name as its owner.
    EXPECT_FALSE(RegisterPeerMessageOwners(PeerMessages())) << "a second start-up entry is refused";
    EXPECT_NE(again.Finish().find("ERROR: peer message \"spork\" of sporks refused"), std::string::npos);
}
