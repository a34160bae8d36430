/*
 * Checks the record of requests already served to a peer host, with a mocked clock so that expiry
 * falls on exact seconds. Records sit under the address without its port, and each request name
 * carries its own end time. Most tests use the fixture's own tracker, but IsRepeatedRequest works
 * on the process-wide g_fulfilledRequests, which has to be cleared before and after use.
 */
#include <net/fulfilled.h>

#include <consensus/chainparams.h>
#include <net/net.h>
#include <net/netbase.h>
#include <primitives/streams.h>
#include <util/strencodings.h>
#include <util/time.h>

#include <memory>

#include <gtest/gtest.h>

namespace {
CNetworkEndpoint Peer(const std::string& text)
{
    CNetworkEndpoint e;
    EXPECT_TRUE(ResolveEndpoint(text, e, 5555, false)) << text;
    return e;
}

class FulfilledTest : public ::testing::Test
{
protected:
    void SetUp() override { SelectChainParams("main"); SetMockedTime(5000000); }
    // Time 0 turns the mock off, so that later tests in the process see the real clock.
    void TearDown() override { SetMockedTime(0); }
    CFulfilledRequestTracker tracker;
};
} // namespace

TEST_F(FulfilledTest, RecordsAreKeyedByHostAndExpire)
{
    tracker.MarkFulfilled(Peer("1.2.3.4:1000"), "spork-sync");
    EXPECT_TRUE(tracker.IsFulfilled(Peer("1.2.3.4:2000"), "spork-sync"));
    EXPECT_FALSE(tracker.IsFulfilled(Peer("1.2.3.5:1000"), "spork-sync"));
    EXPECT_EQ(tracker.ToString(), "Nodes with fulfilled requests: 1");
    // Expiring exactly now: not fulfilled any more, but a purge in that second keeps it.
    SetMockedTime(5000000 + 3600);
    EXPECT_FALSE(tracker.IsFulfilled(Peer("1.2.3.4"), "spork-sync"));
    tracker.PurgeExpired();
    EXPECT_EQ(tracker.ToString(), "Nodes with fulfilled requests: 1");
    SetMockedTime(5000000 + 3601);
    tracker.PurgeExpired();
    EXPECT_EQ(tracker.ToString(), "Nodes with fulfilled requests: 0");

    SelectChainParams("regtest");
    tracker.MarkFulfilled(Peer("1.2.3.4"), "a");
    // Records live 300 seconds on regtest, against 3600 on main: marked at 5003601, this one still
    // counts at 5003900 and no longer at 5003901.
    SetMockedTime(5000000 + 3601 + 299);
    EXPECT_TRUE(tracker.IsFulfilled(Peer("1.2.3.4"), "a"));
    SetMockedTime(5000000 + 3601 + 300);
    EXPECT_FALSE(tracker.IsFulfilled(Peer("1.2.3.4"), "a"));
    SelectChainParams("main");
}

TEST_F(FulfilledTest, UnmarkLeavesAnEmptyEntryUntilThePurge)
{
    // Asking about or unmarking an unknown host must not create an entry for it.
    tracker.IsFulfilled(Peer("9.9.9.9"), "x");
    tracker.UnmarkFulfilled(Peer("9.9.9.9"), "x");
    EXPECT_EQ(tracker.ToString(), "Nodes with fulfilled requests: 0");
    tracker.MarkFulfilled(Peer("1.2.3.4"), "a");
    tracker.UnmarkFulfilled(Peer("1.2.3.4"), "a");
    EXPECT_EQ(tracker.ToString(), "Nodes with fulfilled requests: 1");
    CDataStream s(SER_DISK, 0);
    tracker.Serialize(s);
    // One host, its 16-byte address in IPv4-mapped form without a port, then a count of zero
    // names.
    EXPECT_EQ(ToHex(s.GetBytes()), "01" "00000000000000000000ffff01020304" "00");
    tracker.PurgeExpired();
    EXPECT_EQ(tracker.ToString(), "Nodes with fulfilled requests: 0");
    CDataStream empty(SER_DISK, 0);
    tracker.Serialize(empty);
    EXPECT_EQ(ToHex(empty.GetBytes()), "00");
}

TEST_F(FulfilledTest, RoundTripKeepsFirstOfRepeatedAddress)
{
    // Two blocks for 1.2.3.4: the first one's names win.
    const std::string hex = "02"
                            "00000000000000000000ffff01020304" "01" "0161" "0100000000000000"
                            "00000000000000000000ffff01020304" "01" "0162" "0200000000000000";
    // Each block is an address, a name count, a length-prefixed name and an 8-byte little-endian
    // end time.
    CDataStream in(DecodeHexString(hex), SER_DISK, 0);
    tracker.Unserialize(in);
    CDataStream out(SER_DISK, 0);
    tracker.Serialize(out);
    EXPECT_EQ(ToHex(out.GetBytes()), "01" "00000000000000000000ffff01020304" "01" "0161" "0100000000000000");

    // One host is announced but a single byte of its address follows, so the read has to throw.
    CDataStream truncated(DecodeHexString("0100"), SER_DISK, 0);
    EXPECT_THROW(tracker.Unserialize(truncated), std::exception);
}

TEST_F(FulfilledTest, RepeatedRequestsCountPerHostButPerConnectionOnLoopback)
{
    g_fulfilledRequests.Clear();
    auto node = [](int id, const std::string& text) {
        return std::make_unique<CNode>(id, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(Peer(text), NODE_NETWORK), "",
                                       true, false);
    };
    // Two connections of one public host share its record.
    auto a = node(1, "1.2.3.4:1000");
    auto b = node(2, "1.2.3.4:2000");
    // The call answers and records in one step: the first ask for a name returns false and marks
    // it, so the next one returns true.
    EXPECT_FALSE(IsRepeatedRequest(*a, "mnget"));
    EXPECT_TRUE(IsRepeatedRequest(*b, "mnget"));
    EXPECT_FALSE(IsRepeatedRequest(*b, "govsync"));

    // Loopback connections are different peers on one host: each may ask once.
    auto c = node(3, "127.0.0.1:1000");
    auto d = node(4, "127.0.0.1:2000");
    EXPECT_FALSE(IsRepeatedRequest(*c, "mnget"));
    EXPECT_FALSE(IsRepeatedRequest(*d, "mnget"));
    EXPECT_TRUE(IsRepeatedRequest(*c, "mnget"));
    // Loopback requests stay out of this tracker, which keys by host and would merge the two
    // connections.
    EXPECT_FALSE(g_fulfilledRequests.IsFulfilled(Peer("127.0.0.1:1000"), "mnget"));
    g_fulfilledRequests.Clear();
}
