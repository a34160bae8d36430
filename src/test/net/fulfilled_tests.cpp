#include <net/fulfilled.h>

#include <consensus/chainparams.h>
#include <net/netbase.h>
#include <primitives/streams.h>
#include <util/strencodings.h>
#include <util/time.h>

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
    SetMockedTime(5000000 + 3601 + 299);
    EXPECT_TRUE(tracker.IsFulfilled(Peer("1.2.3.4"), "a"));
    SetMockedTime(5000000 + 3601 + 300);
    EXPECT_FALSE(tracker.IsFulfilled(Peer("1.2.3.4"), "a"));
    SelectChainParams("main");
}

TEST_F(FulfilledTest, UnmarkLeavesAnEmptyEntryUntilThePurge)
{
    tracker.IsFulfilled(Peer("9.9.9.9"), "x");
    tracker.UnmarkFulfilled(Peer("9.9.9.9"), "x");
    EXPECT_EQ(tracker.ToString(), "Nodes with fulfilled requests: 0");
    tracker.MarkFulfilled(Peer("1.2.3.4"), "a");
    tracker.UnmarkFulfilled(Peer("1.2.3.4"), "a");
    EXPECT_EQ(tracker.ToString(), "Nodes with fulfilled requests: 1");
    CDataStream s(SER_DISK, 0);
    tracker.Serialize(s);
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
    CDataStream in(DecodeHexString(hex), SER_DISK, 0);
    tracker.Unserialize(in);
    CDataStream out(SER_DISK, 0);
    tracker.Serialize(out);
    EXPECT_EQ(ToHex(out.GetBytes()), "01" "00000000000000000000ffff01020304" "01" "0161" "0100000000000000");

    CDataStream truncated(DecodeHexString("0100"), SER_DISK, 0);
    EXPECT_THROW(tracker.Unserialize(truncated), std::exception);
}
