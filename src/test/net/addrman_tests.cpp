/*
 * Checks the peer address book: where entries are placed, when their times and services change,
 * how they are selected, and how the book is stored. An address enters the new table through Add
 * and moves to the tried table through MarkGood, which can push an older entry back. TestAddrMan
 * takes a chosen key and lets the tests see table slots and counters under the book's own lock.
 * The fixture holds the clock still, so times are written as offsets from now and each limit can
 * be tested to the second.
 */
#include <net/addrman.h>

#include <test/fixtures/hex_bytes.h>

#include <net/netbase.h>
#include <primitives/streams.h>
#include <test/fixtures/log_capture.h>
#include <util/clientversion.h>
#include <util/time.h>
#include <util/timedata.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

CNetworkAddress Addr(const std::string& text)
{
    CNetworkAddress a;
    EXPECT_TRUE(ResolveHostAddress(text, a, false)) << text;
    return a;
}

CPeerAddress Peer(const std::string& host, uint16_t port, uint32_t time)
{
    CPeerAddress p(CNetworkEndpoint(Addr(host), port), 1);
    p.nTime = time;
    return p;
}

/** A book with a chosen key and its tables in view; draws stay random unless fixed. */
class TestAddrMan : public CAddrMan
{
public:
    // The key takes part in choosing buckets and slots, so it is set before an entry is added;
    // changing it later would leave entries where lookups by the new key do not point.
    explicit TestAddrMan(const uint256& key = uint256())
    {
        LockGuard<RecursiveMutex> lock(cs);
        nBucketKey = key;
    }
    // Returns the id of the entry in that slot, or -1 when the slot is empty. Ids start at 0, so 0
    // means the first entry added and not an empty slot.
    int NewSlotHolder(int bucket, int slot) const
    {
        LockGuard<RecursiveMutex> lock(cs);
        return vvNew[bucket][slot];
    }
    int TriedSlotHolder(int bucket, int slot) const
    {
        LockGuard<RecursiveMutex> lock(cs);
        return vvTried[bucket][slot];
    }
    int Tried() const
    {
        LockGuard<RecursiveMutex> lock(cs);
        return nTried;
    }
    int New() const
    {
        LockGuard<RecursiveMutex> lock(cs);
        return nNew;
    }
    // Looks up by host alone, without a port. The result is a copy, so it can be read after the
    // lock is released, but it does not follow later changes; an unknown host gives a default
    // entry.
    CKnownAddress Entry(const CNetworkAddress& a)
    {
        LockGuard<RecursiveMutex> lock(cs);
        const CKnownAddress* info = Find(a);
        return info ? *info : CKnownAddress();
    }
    uint256 Key() const
    {
        LockGuard<RecursiveMutex> lock(cs);
        return nBucketKey;
    }
    int fixedDraw = -1;

protected:
    int DrawRandom(int nMax) override { return fixedDraw >= 0 ? fixedDraw % nMax : CAddrMan::DrawRandom(nMax); }
};

class AddrManTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The network offset is cleared and the clock fixed before now is read, so that
        // GetAdjustedTime gives the mocked time.
        ResetNetworkTime();
        SetMockedTime(1600000000);
        now = static_cast<uint32_t>(GetAdjustedTime());
    }
    // The mocked clock is global; 0 gives the real clock back to later tests.
    void TearDown() override { SetMockedTime(0); }
    uint32_t now = 0;
};

TEST_F(AddrManTest, PlacementWithZeroKey)
{
    const CKnownAddress entry(Peer("1.2.3.4", 5555, now), Addr("5.6.7.8"));
    const uint256 zero;
    // The key is the 16-byte address, with IPv4 mapped into IPv6, followed by the port with its
    // high byte first: 5555 is 0x15b3.
    EXPECT_EQ(test_util::Hex(entry.GetKey()), "00000000000000000000ffff0102030415b3");
    EXPECT_EQ(entry.NewBucketOf(zero), 443);
    // The flag selects the table, true for new and false for tried, and the slot also depends on
    // the bucket passed in.
    EXPECT_EQ(entry.SlotOf(zero, true, 443), 35);
    EXPECT_EQ(entry.TriedBucketOf(zero), 19);
    EXPECT_EQ(entry.SlotOf(zero, false, 19), 14);

    // The book puts it there, and MarkGood moves it.
    TestAddrMan book;
    EXPECT_TRUE(book.Add(Peer("1.2.3.4", 5555, now), Addr("5.6.7.8")));
    EXPECT_EQ(book.NewSlotHolder(443, 35), 0);
    book.MarkGood(CNetworkEndpoint(Addr("1.2.3.4"), 5556), now); // another port: nothing
    EXPECT_EQ(book.Tried(), 0);
    CConsoleLogCapture capture({"addrman"});
    book.MarkGood(CNetworkEndpoint(Addr("1.2.3.4"), 5555), now);
    EXPECT_NE(capture.Finish().find("Moving 1.2.3.4:5555 to tried\n"), std::string::npos);
    // Moving an entry frees its new slot as well as filling the tried one, so New() falls to 0
    // while Size() stays 1.
    EXPECT_EQ(book.NewSlotHolder(443, 35), -1);
    EXPECT_EQ(book.TriedSlotHolder(19, 14), 0);
    EXPECT_EQ(book.Tried(), 1);
    EXPECT_EQ(book.New(), 0);
    EXPECT_EQ(book.Size(), 1u);
    EXPECT_TRUE(book.Entry(Addr("1.2.3.4")).fInTried);
}

TEST_F(AddrManTest, OnlyRoutableAddressesAreAdded)
{
    TestAddrMan book;
    for (const char* host : {"10.0.0.1", "127.0.0.1", "192.168.1.1", "0.0.0.0", "fd00::1", "169.254.0.1"}) {
        EXPECT_FALSE(book.Add(Peer(host, 5555, now), Addr("5.6.7.8"))) << host;
    }
    EXPECT_EQ(book.Size(), 0u);
}

TEST_F(AddrManTest, KnownHostIsRefreshed)
{
    TestAddrMan book;
    ASSERT_TRUE(book.Add(Peer("1.2.3.4", 5555, now - 10000), Addr("5.6.7.8")));
    // Same host, another port: refreshes time and services, keeps the stored port.
    CPeerAddress other = Peer("1.2.3.4", 6666, now);
    other.nServices = 4;
    // Add returns false because no entry was created, although the stored one is updated.
    EXPECT_FALSE(book.Add(other, Addr("5.6.7.8")));
    CKnownAddress entry = book.Entry(Addr("1.2.3.4"));
    EXPECT_EQ(entry.GetPortNumber(), 5555);
    // The stored time was 10000 seconds old, more than the one-hour interval, so the newer one is
    // written.
    EXPECT_EQ(entry.nTime, now);
    // Services are merged bit by bit: 1 | 4 = 5, and later 5 | 8 = 13.
    EXPECT_EQ(entry.nServices, 5u);
    EXPECT_EQ(book.Size(), 1u);

    // A newer time within the interval (an hour for a recent announcement) is not written.
    EXPECT_FALSE(book.Add(Peer("1.2.3.4", 5555, now + 3000), Addr("5.6.7.8")));
    EXPECT_EQ(book.Entry(Addr("1.2.3.4")).nTime, now);
    // 3700 seconds pass the 3600 limit that 3000 did not reach.
    EXPECT_FALSE(book.Add(Peer("1.2.3.4", 5555, now + 3700), Addr("5.6.7.8")));
    EXPECT_EQ(book.Entry(Addr("1.2.3.4")).nTime, now + 3700);
    // The penalty is taken off.
    EXPECT_FALSE(book.Add(Peer("1.2.3.4", 5555, now + 20000), Addr("5.6.7.8"), 1000));
    EXPECT_EQ(book.Entry(Addr("1.2.3.4")).nTime, now + 19000);
    // Time 0 only adds services.
    CPeerAddress timeless = Peer("1.2.3.4", 5555, 0);
    timeless.nServices = 8;
    EXPECT_FALSE(book.Add(timeless, Addr("5.6.7.8")));
    EXPECT_EQ(book.Entry(Addr("1.2.3.4")).nServices, 13u);
    EXPECT_EQ(book.Entry(Addr("1.2.3.4")).nTime, now + 19000);

    book.UpdateServices(CNetworkEndpoint(Addr("1.2.3.4"), 5555), 2);
    // UpdateServices overwrites where Add merges: 13 becomes 2. The call after it names another
    // port and changes nothing.
    EXPECT_EQ(book.Entry(Addr("1.2.3.4")).nServices, 2u);
    book.UpdateServices(CNetworkEndpoint(Addr("1.2.3.4"), 6666), 7);
    EXPECT_EQ(book.Entry(Addr("1.2.3.4")).nServices, 2u);
}

TEST_F(AddrManTest, NewAddressPenaltyAndAttempts)
{
    TestAddrMan book;
    ASSERT_TRUE(book.Add(Peer("1.2.3.4", 5555, now), Addr("1.2.3.4"), 7200)); // its own host: still penalised
    EXPECT_EQ(book.Entry(Addr("1.2.3.4")).nTime, now - 7200);
    const CNetworkEndpoint ep(Addr("1.2.3.4"), 5555);
    book.MarkAttempt(ep, now);
    book.MarkAttempt(ep, now + 1);
    // Port 1 is not the stored port, so this attempt is not counted: two failures remain, and the
    // last attempt stays at now + 1.
    book.MarkAttempt(CNetworkEndpoint(Addr("1.2.3.4"), 1), now + 2);
    CKnownAddress entry = book.Entry(Addr("1.2.3.4"));
    EXPECT_EQ(entry.nFailedAttempts, 2);
    EXPECT_EQ(entry.nLastAttemptTime, now + 1);
    book.MarkConnected(ep, now); // two hours past the stored time: written
    EXPECT_EQ(book.Entry(Addr("1.2.3.4")).nTime, now);
    book.MarkConnected(ep, now + 1000); // within 20 minutes: not
    EXPECT_EQ(book.Entry(Addr("1.2.3.4")).nTime, now);
    // A success clears the failure count as well as recording its own time.
    book.MarkGood(ep, now + 5);
    entry = book.Entry(Addr("1.2.3.4"));
    EXPECT_EQ(entry.nFailedAttempts, 0);
    EXPECT_EQ(entry.nLastSuccessTime, now + 5);
}

TEST_F(AddrManTest, SelectAndSample)
{
    TestAddrMan book;
    EXPECT_FALSE(book.Select().IsUsable());
    EXPECT_TRUE(book.SampleAddresses().empty());

    for (int i = 1; i <= 4; ++i) book.Add(Peer("8." + std::to_string(i) + ".0.1", 5555, now), Addr("5.6.7.8"));
    ASSERT_EQ(book.Size(), 4u);
    EXPECT_TRUE(book.SampleAddresses().empty()); // 23 % of 4 is 0
    EXPECT_TRUE(book.Select().IsUsable());

    TestAddrMan big(uint256S("01"));
    for (int i = 0; i < 100; ++i) {
        // Each address comes from a source in a network of its own, which spreads the entries over
        // the new buckets and keeps collisions few.
        big.Add(Peer(std::to_string(20 + i) + ".1.0.1", 5555, now), Addr(std::to_string(20 + i) + ".9.0.1"));
    }
    const size_t size = big.Size();
    // Two addresses may still fall on one slot, so the size is only bounded from below and the
    // sample is computed from the real size: 100 entries give 23, and 97 give 22.
    ASSERT_GE(size, 90u);
    const std::vector<CPeerAddress> sample = big.SampleAddresses();
    EXPECT_EQ(sample.size(), 23 * size / 100);

    // New-only with only tried entries: nothing.
    TestAddrMan tried;
    ASSERT_TRUE(tried.Add(Peer("1.2.3.4", 5555, now), Addr("5.6.7.8")));
    tried.MarkGood(CNetworkEndpoint(Addr("1.2.3.4"), 5555), now);
    ASSERT_EQ(tried.Tried(), 1);
    EXPECT_FALSE(tried.Select(true).IsUsable());
    EXPECT_EQ(static_cast<CNetworkEndpoint>(tried.Select(false)), CNetworkEndpoint(Addr("1.2.3.4"), 5555));
}

TEST_F(AddrManTest, WorthlessEntries)
{
    // Times are offsets from now, with two special values: INT64_MIN in seen becomes a time of 0,
    // and 0 in attempt or success means it never happened, not that it happened now.
    struct Case {
        const char* name;
        int64_t seen; // relative to now
        int64_t attempt;
        int64_t success;
        int failures;
        bool worthless;
    };
    // The rows sit on both sides of the limits: 600 and 601 seconds ahead, nine and ten failures,
    // and one second past 30 days (2592000) or 7 days (604800). The last row shows that an attempt
    // a minute ago protects even a stale entry.
    const Case cases[] = {
        {"fresh", -100, 0, 0, 0, false},
        {"never seen", INT64_MIN, 0, 0, 0, true},
        {"from the future", 601, 0, 0, 0, true},
        {"just in the future", 600, 0, 0, 0, false},
        {"beyond the horizon", -2592001, 0, 0, 0, true},
        {"three failures, never a success", -100, -1000, 0, 3, true},
        {"ten failures, success over a week ago", -100, -1000, -604801, 10, true},
        {"nine failures, success over a week ago", -100, -1000, -604801, 9, false},
        {"stale but just attempted", -2592001, -60, 0, 0, false},
    };
    const int64_t t = now;
    for (const Case& c : cases) {
        CKnownAddress a(Peer("1.2.3.4", 1, c.seen == INT64_MIN ? 0 : static_cast<uint32_t>(t + c.seen)), Addr("5.6.7.8"));
        a.nLastAttemptTime = c.attempt ? t + c.attempt : 0;
        a.nLastSuccessTime = c.success ? t + c.success : 0;
        a.nFailedAttempts = c.failures;
        EXPECT_EQ(a.IsWorthless(t), c.worthless) << c.name;
    }
    CKnownAddress a(Peer("1.2.3.4", 1, now), Addr("5.6.7.8"));
    EXPECT_DOUBLE_EQ(a.SelectionChance(t), 1.0);
    a.nLastAttemptTime = t - 100;
    a.nFailedAttempts = 2;
    // A recent attempt multiplies the chance by 0.01 and each failure by 0.66, so two failures
    // give 0.01 * 0.4356 = 0.004356.
    EXPECT_DOUBLE_EQ(a.SelectionChance(t), 0.01 * 0.66 * 0.66);
    a.nFailedAttempts = 20;
    a.nLastAttemptTime = t + 5; // in the future counts as recent
    // The exponent stops at 8, so 20 failures weigh no more than 8 and the chance never reaches
    // zero.
    EXPECT_DOUBLE_EQ(a.SelectionChance(t), 0.01 * std::pow(0.66, 8));
}

TEST_F(AddrManTest, EvictionFromTried)
{
    // Two hosts of one /16 whose tried slots collide: the second sends the first back to new.
    TestAddrMan book;
    const uint256 zero;
    const CKnownAddress first(Peer("1.2.3.4", 5555, now), Addr("5.6.7.8"));
    // The collision is worked out with the entry's own placement methods, so the test holds no
    // hard-coded pair of hosts.
    const int kb = first.TriedBucketOf(zero);
    const int ks = first.SlotOf(zero, false, kb);
    // Another host of the same /16 (so within the same 8 tried buckets) that lands in the same slot.
    CPeerAddress colliding;
    bool found = false;
    for (int c = 0; c < 256 && !found; ++c) {
        for (int d = 1; d < 255 && !found; ++d) {
            const CPeerAddress p = Peer("1.2." + std::to_string(c) + "." + std::to_string(d), 5555, now);
            const CKnownAddress k(p, Addr("9.9.9.9"));
            // The new buckets must differ as well, or the two entries could compete for one new
            // slot and the second Add might not leave both in the book.
            if (k.TriedBucketOf(zero) == kb && k.SlotOf(zero, false, kb) == ks && p != first &&
                k.NewBucketOf(zero) != first.NewBucketOf(zero)) {
                colliding = p;
                found = true;
            }
        }
    }
    ASSERT_TRUE(found);
    ASSERT_TRUE(book.Add(Peer("1.2.3.4", 5555, now), Addr("5.6.7.8")));
    ASSERT_TRUE(book.Add(colliding, Addr("9.9.9.9")));
    book.MarkGood(CNetworkEndpoint(Addr("1.2.3.4"), 5555), now);
    // The tried slot is taken by now, so the earlier entry has to leave it before this one can
    // move in.
    book.MarkGood(colliding, now);
    EXPECT_EQ(book.Tried(), 1);
    EXPECT_EQ(book.New(), 1);
    EXPECT_TRUE(book.Entry(colliding).fInTried);
    const CKnownAddress back = book.Entry(Addr("1.2.3.4"));
    EXPECT_FALSE(back.fInTried);
    EXPECT_EQ(back.nRefCount, 1);
    // The evicted entry keeps id 0 and returns to the new slot given by its original source,
    // 5.6.7.8.
    EXPECT_EQ(book.NewSlotHolder(first.NewBucketOf(zero), first.SlotOf(zero, true, first.NewBucketOf(zero))), 0);
}

TEST_F(AddrManTest, SerializationRoundTrip)
{
    TestAddrMan book(uint256S("0102"));
    for (int i = 0; i < 50; ++i) {
        book.Add(Peer("8." + std::to_string(i) + ".1.1", 5555, now - i), Addr("6." + std::to_string(i % 7) + ".0.1"));
    }
    book.MarkGood(CNetworkEndpoint(Addr("8.3.1.1"), 5555), now);
    book.MarkGood(CNetworkEndpoint(Addr("8.7.1.1"), 5555), now);
    CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
    s << book;
    const std::string bytes = s.str();

    // This book starts with a different key; the later check on Key() shows that loading takes
    // over the stored one, on which the stored placement depends.
    TestAddrMan back;
    s >> back;
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(back.Size(), book.Size());
    EXPECT_EQ(back.Tried(), book.Tried());
    EXPECT_EQ(back.New(), book.New());
    EXPECT_EQ(back.Key(), book.Key());
    EXPECT_TRUE(back.Entry(Addr("8.3.1.1")).fInTried);
    CDataStream again(SER_DISK, NODE_CLIENT_VERSION);
    again << back;
    // Lengths are compared, not contents: an entry or bucket reference lost while loading would
    // make the second stream shorter.
    EXPECT_EQ(again.str().size(), bytes.size());
}

TEST_F(AddrManTest, UnserializeRefusesBadHeaders)
{
    TestAddrMan book;
    ASSERT_TRUE(book.Add(Peer("1.2.3.4", 5555, now), Addr("5.6.7.8")));
    CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
    s << book;
    std::string bytes = s.str();

    std::string badKey = bytes;
    // The stream has no network magic in front, so the key size is at offset 1, after the version
    // byte.
    badKey[1] = 31;
    CDataStream s1(badKey.data(), badKey.data() + badKey.size(), SER_DISK, NODE_CLIENT_VERSION);
    TestAddrMan target;
    EXPECT_THROW(s1 >> target, std::ios_base::failure);

    std::string negative = bytes;
    // The new-entry counter follows the version, the key size and the 32-byte key, at offsets 34
    // to 37; setting all its bits makes it -1.
    negative[34] = negative[35] = negative[36] = negative[37] = '\xff'; // nNew = -1
    CDataStream s2(negative.data(), negative.data() + negative.size(), SER_DISK, NODE_CLIENT_VERSION);
    EXPECT_THROW(s2 >> target, std::ios_base::failure);

    // Format version 0: the stored buckets are ignored and the entry is placed by its source.
    std::string v0 = bytes;
    v0[0] = 0;
    // Version 0 stores the bucket count as it is, while version 1 flips bit 30. The count at
    // offset 42 therefore has to change together with the version byte, from 1073742848 to 1024.
    const int32_t plain = 1024;
    std::memcpy(&v0[42], &plain, 4);
    CDataStream s3(v0.data(), v0.data() + v0.size(), SER_DISK, NODE_CLIENT_VERSION);
    TestAddrMan loaded;
    s3 >> loaded;
    EXPECT_EQ(loaded.Size(), 1u);
    // The single reference shows that the entry was placed once, although its stored bucket was
    // not used.
    EXPECT_EQ(loaded.Entry(Addr("1.2.3.4")).nRefCount, 1);
}

} // namespace
