/*
 * Pins down the observable behaviour of network addresses, endpoints (address plus port) and
 * subnets: byte layout, classification, grouping, text, socket conversion, matching and ordering.
 * Tests build their inputs mostly from text through Addr, or from sixteen literal bytes through
 * Raw when the exact layout matters, then compare results with fixed expectations. The tests share
 * nothing but these helpers and the ONION constant, so they can run in any order. IPv4 values are
 * held in IPv6-mapped form, which is why many expected values carry ten zero bytes and ffff.
 */
#include <net/netaddress.h>

#include <net/netbase.h>
#include <primitives/streams.h>
#include <test/fixtures/hex_bytes.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using test_util::Hex;

namespace {

// Numeric parsing through the resolver; every test text here is numeric or an onion name.
CNetworkAddress Addr(const std::string& text)
{
    CNetworkAddress a;
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and so need a void
    // function. After a failed parse the test carries on with whatever a holds, and the message
    // names the text.
    EXPECT_TRUE(ResolveHostAddress(text, a, false)) << text;
    return a;
}

CNetworkAddress Raw(const std::string& hex)
{
    const test_util::Bytes b = test_util::FromHex(hex);
    EXPECT_EQ(b.size(), 16u);
    unsigned char ip[16] = {};
    // The copy is capped at sixteen bytes, so a literal of the wrong length fails the check above
    // without overrunning ip. A short one leaves zeros at the end.
    std::copy(b.begin(), b.begin() + std::min<size_t>(b.size(), sizeof(ip)), ip);
    return CNetworkAddress(ip);
}

const char* const ONION = "aaaqeayeaudaocaj.onion"; // base32 of 00 01 02 ... 09

TEST(NetAddressTest, EndpointSerializesAsBytesThenPortBigEndian)
{
    const CNetworkEndpoint ep(Addr("1.2.3.4"), 5555);
    CDataStream s(SER_NETWORK, 70210);
    s << ep;
    // Sixteen address bytes, then the port high byte first: 5555 is 0x15b3, so 15 precedes b3.
    // GetKey must give the same eighteen bytes as the stream.
    EXPECT_EQ(Hex(s.GetBytes()), "00000000000000000000ffff0102030415b3");
    EXPECT_EQ(Hex(ep.GetKey()), "00000000000000000000ffff0102030415b3");
    CNetworkEndpoint back;
    s >> back;
    EXPECT_EQ(back, ep);
    EXPECT_EQ(back.GetPortNumber(), 5555);

    CNetworkSubnet subnet(Addr("1.2.3.4"), 24);
    CDataStream s2(SER_DISK, 2060200);
    s2 << subnet;
    EXPECT_EQ(s2.size(), 33u);
    // Network, mask and valid flag make 16 + 16 + 1 = 33 bytes. The host octet 4 is already
    // cleared to 00, and a /24 on IPv4 covers 96 + 24 = 120 bits of the mapped form, hence fifteen
    // ff bytes and one 00.
    EXPECT_EQ(Hex(s2.GetBytes()), "00000000000000000000ffff01020300" "ffffffffffffffffffffffffffffff00" "01");
    CNetworkSubnet subnetBack;
    s2 >> subnetBack;
    EXPECT_EQ(subnetBack, subnet);
}

TEST(NetAddressTest, UsableAndRoutable)
{
    struct Case {
        std::string text;
        bool usable;
        bool routable;
        NetworkClass net;
    };
    const std::vector<Case> cases = {
        {"0.0.0.0", false, false, NET_UNROUTABLE},
        {"255.255.255.255", false, false, NET_UNROUTABLE},
        {"::", false, false, NET_UNROUTABLE},
        {"2001:db8::1", false, false, NET_UNROUTABLE},
        {"0.0.0.1", true, false, NET_UNROUTABLE}, // loopback by its first octet
        {"127.0.0.1", true, false, NET_UNROUTABLE},
        {"::1", true, false, NET_UNROUTABLE},
        {"10.1.2.3", true, false, NET_UNROUTABLE},
        {"192.168.0.1", true, false, NET_UNROUTABLE},
        {"172.15.0.1", true, true, NET_IPV4},
        {"172.16.0.1", true, false, NET_UNROUTABLE},
        {"172.31.255.255", true, false, NET_UNROUTABLE},
        {"172.32.0.1", true, true, NET_IPV4},
        {"100.63.255.255", true, true, NET_IPV4},
        {"100.64.0.0", true, false, NET_UNROUTABLE},
        {"100.127.255.255", true, false, NET_UNROUTABLE},
        {"100.128.0.0", true, true, NET_IPV4},
        {"198.17.0.1", true, true, NET_IPV4},
        {"198.18.0.1", true, false, NET_UNROUTABLE},
        {"198.19.0.1", true, false, NET_UNROUTABLE},
        {"198.20.0.1", true, true, NET_IPV4},
        {"169.254.1.1", true, false, NET_UNROUTABLE},
        {"192.0.2.1", true, false, NET_UNROUTABLE},
        {"198.51.100.1", true, false, NET_UNROUTABLE},
        {"203.0.113.1", true, false, NET_UNROUTABLE},
        {"8.8.8.8", true, true, NET_IPV4},
        {"fd00::1", true, false, NET_UNROUTABLE},
        {"fe80::1", true, false, NET_UNROUTABLE},
        {"2001:10::1", true, false, NET_UNROUTABLE}, // ORCHID
        {"2001:20::1", true, true, NET_IPV6},
        {"2002:102:304::", true, true, NET_IPV6},
        {"2001:470:abcd::1", true, true, NET_IPV6},
        {ONION, true, true, NET_ONION}, // inside fd00::/8, yet routable
    };
    for (const Case& c : cases) {
        const CNetworkAddress a = Addr(c.text);
        EXPECT_EQ(a.IsUsable(), c.usable) << c.text;
        EXPECT_EQ(a.IsPublicRoutable(), c.routable) << c.text;
        EXPECT_EQ(a.GetNetworkClass(), c.net) << c.text;
    }
    // The first nine bytes of an IPv4-mapped address shifted by three: never usable.
    EXPECT_FALSE(Raw("00000000000000ffff01020304050607").IsUsable());
    // Same nine leading bytes with a different tail, so the verdict rests on the prefix alone.
    EXPECT_FALSE(Raw("00000000000000ffffffffffffffffff").IsUsable());
    EXPECT_TRUE(Raw("000000000000000000ffff0102030405").IsUsable()); // shifted by two is something else
}

TEST(NetAddressTest, GroupKeys)
{
    struct Case {
        std::string text;
        std::string group;
    };
    const std::vector<Case> cases = {
        {"1.2.3.4", "010102"},
        {"1.2.200.200", "010102"},
        {"2002:0102:0304::", "010102"},                        // 6to4
        {"2001:0:4136:e378:8000:63bf:fefd:fcfb", "010102"},    // Teredo, client stored inverted
        {"64:ff9b::102:304", "010102"},                        // NAT64
        {"::ffff:0:102:304", "010102"},                        // translated
        {"2001:470:abcd::1", "02200104" "70af"},               // the /36 of that provider
        {"2001:db9::", "0220010db9"},
        {"2a00:1450:4001::1", "022a001450"},
        {"127.0.0.1", "00"},
        {"10.0.0.1", "00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(Addr(c.text).GetNetGroup()), c.group) << c.text;
    }
    // Onion: class 3, then the top four bits of the identifier with the low four set.
    CNetworkAddress onion;
    ASSERT_TRUE(onion.SetOnionName(ONION));
    EXPECT_EQ(Hex(onion.GetNetGroup()), "030f");
    // The identifier follows the six-byte onion prefix, so its first byte here is a5, which
    // becomes af. ONION starts with 00 and gives 0f, which alone would not prove that the top bits
    // are kept.
    const unsigned char id[16] = {0xFD, 0x87, 0xD8, 0x7E, 0xEB, 0x43, 0xA5, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(Hex(CNetworkAddress(id).GetNetGroup()), "03af");
}

TEST(NetAddressTest, Reachability)
{
    const CNetworkAddress v4 = Addr("8.8.8.8");
    const CNetworkAddress v6 = Addr("2a00:1450:4001::1");
    const CNetworkAddress sixToFour = Addr("2002:102:304::1");
    const CNetworkAddress teredo = Addr("2001:0:4136:e378:8000:63bf:fefd:fcfb");
    const CNetworkAddress local = Addr("10.0.0.1");
    CNetworkAddress onion;
    ASSERT_TRUE(onion.SetOnionName(ONION));

    // The null entry is a real case, meaning no known partner. An IPv4 or unroutable receiver
    // gives the same answer for all of these partners.
    const CNetworkAddress* partners[] = {&v4, &v6, &onion, &teredo, &local, nullptr};
    for (const CNetworkAddress* partner : partners) {
        EXPECT_EQ(v4.ReachabilityFrom(partner), REACH_IPV4);
        EXPECT_EQ(local.ReachabilityFrom(partner), REACH_NONE);
    }
    EXPECT_EQ(v6.ReachabilityFrom(&v6), REACH_IPV6_NATIVE);
    EXPECT_EQ(sixToFour.ReachabilityFrom(&v6), REACH_IPV6_TUNNELLED);
    // An IPv4 partner and no partner at all are different cases: the first gives the default
    // score, the second the tunnelled one.
    EXPECT_EQ(v6.ReachabilityFrom(&v4), REACH_DEFAULT);
    EXPECT_EQ(v6.ReachabilityFrom(&teredo), REACH_IPV6_TUNNELLED);
    EXPECT_EQ(v6.ReachabilityFrom(nullptr), REACH_IPV6_TUNNELLED);
    EXPECT_EQ(onion.ReachabilityFrom(nullptr), REACH_PRIVATE);
    EXPECT_EQ(onion.ReachabilityFrom(&onion), REACH_PRIVATE);
    EXPECT_EQ(onion.ReachabilityFrom(&v6), REACH_DEFAULT);
    EXPECT_EQ(teredo.ReachabilityFrom(&v6), REACH_TEREDO);
    EXPECT_EQ(teredo.ReachabilityFrom(&teredo), REACH_TEREDO);
    EXPECT_EQ(teredo.ReachabilityFrom(&v4), REACH_DEFAULT);
}

TEST(NetAddressTest, TextForms)
{
    EXPECT_EQ(CNetworkEndpoint(Addr("1.2.3.4"), 5555).ToStringHostPort(false), "1.2.3.4:5555");
    // The flag selects the short form: false writes all eight groups, true collapses zeros to
    // "::". IPv6 hosts get brackets so that the port's colon stays unambiguous.
    EXPECT_EQ(CNetworkEndpoint(Addr("::1"), 8).ToStringHostPort(false), "[0:0:0:0:0:0:0:1]:8");
    EXPECT_EQ(CNetworkEndpoint(Addr("::1"), 8).ToStringHostPort(true), "[::1]:8");
    EXPECT_EQ(Addr("2001:db8:0:0:1::").ToStringHost(false), "2001:db8:0:0:1:0:0:0");
    // Of the two zero runs, the longer one at the end is collapsed and the pair in the middle
    // stays written out.
    EXPECT_EQ(Addr("2001:db8:0:0:1::").ToString(), "2001:db8:0:0:1::");
    const CNetworkEndpoint onion(Addr(ONION), 9050);
    EXPECT_EQ(onion.ToStringHostPort(false), "aaaqeayeaudaocaj.onion:9050");
    EXPECT_EQ(onion.ToString(), "aaaqeayeaudaocaj.onion:9050");
    EXPECT_EQ(onion.ToStringPort(), "9050");
}

TEST(NetAddressTest, OnionNames)
{
    CNetworkAddress a;
    // The base32 part is accepted in upper case and printed back in lower case, but the suffix is
    // case sensitive: ".ONION" is among the refused names below.
    EXPECT_TRUE(a.SetOnionName("AAAQEAYEAUDAOCAJ.onion"));
    EXPECT_TRUE(a.IsOnion());
    EXPECT_EQ(a.ToStringHost(), ONION);
    const CNetworkAddress before = Addr("1.2.3.4");
    for (const char* bad : {"aaaqeayeaudaocaj.ONION", "aaaqeayeaudaoca.onion", "aaaqeayeaudaocajaa.onion", ".onion",
                            "aaaqeayeaudaocaj.onion.", "aaaq!ayeaudaocaj.onion"}) {
        // Each name gets a fresh copy holding a real address, so a refused name that cleared or
        // partly overwrote the object would show up.
        CNetworkAddress b = before;
        EXPECT_FALSE(b.SetOnionName(bad)) << bad;
        EXPECT_EQ(b, before) << bad;
    }
}

TEST(NetAddressTest, SocketAddressConversions)
{
    const CNetworkEndpoint v4(Addr("1.2.3.4"), 5555);
    sockaddr_storage ss;
    socklen_t len = sizeof(ss);
    // len is the buffer's capacity on entry and the size of the written structure on return, so it
    // has to be set again before each call.
    ASSERT_TRUE(v4.ToSocketAddress(reinterpret_cast<sockaddr*>(&ss), &len));
    EXPECT_EQ(len, sizeof(sockaddr_in));
    CNetworkEndpoint back;
    ASSERT_TRUE(back.FromSocketAddress(reinterpret_cast<sockaddr*>(&ss)));
    EXPECT_EQ(back, v4);

    const CNetworkEndpoint v6(Addr("2001:20::5"), 1);
    len = sizeof(sockaddr_in); // too short for IPv6
    EXPECT_FALSE(v6.ToSocketAddress(reinterpret_cast<sockaddr*>(&ss), &len));
    len = sizeof(ss);
    ASSERT_TRUE(v6.ToSocketAddress(reinterpret_cast<sockaddr*>(&ss), &len));
    EXPECT_EQ(len, sizeof(sockaddr_in6));
    ASSERT_TRUE(back.FromSocketAddress(reinterpret_cast<sockaddr*>(&ss)));
    EXPECT_EQ(back, v6);

    len = sizeof(ss);
    // Onion addresses occupy sixteen bytes like IPv6 but have no socket form, so even a large
    // enough buffer is refused.
    EXPECT_FALSE(CNetworkEndpoint(Addr(ONION), 1).ToSocketAddress(reinterpret_cast<sockaddr*>(&ss), &len));
    // An unsupported family must be rejected and leave back with its earlier value.
    ss.ss_family = AF_UNIX;
    EXPECT_FALSE(back.FromSocketAddress(reinterpret_cast<sockaddr*>(&ss)));
    EXPECT_EQ(back, v6);
}

TEST(NetAddressTest, Subnets)
{
    const CNetworkSubnet s24(Addr("1.2.3.4"), 24);
    EXPECT_TRUE(s24.IsValid());
    EXPECT_EQ(s24.GetNetwork(), Addr("1.2.3.0"));
    EXPECT_EQ(s24.ToString(), "1.2.3.0/24");
    EXPECT_TRUE(s24.Match(Addr("1.2.3.250")));
    EXPECT_FALSE(s24.Match(Addr("1.2.4.1")));
    // The prefix length is counted within the address's own family: up to 32 for IPv4, up to 128
    // for IPv6.
    EXPECT_FALSE(CNetworkSubnet(Addr("1.2.3.4"), 33).IsValid());
    EXPECT_FALSE(CNetworkSubnet(Addr("1.2.3.4"), -1).IsValid());
    EXPECT_TRUE(CNetworkSubnet(Addr("2001:20::"), 128).IsValid());
    EXPECT_FALSE(CNetworkSubnet(Addr("2001:20::"), 129).IsValid());
    EXPECT_EQ(CNetworkSubnet(Addr("1.2.3.4"), Addr("255.0.255.0")).ToString(), "1.0.3.0/255.0.255.0");
    EXPECT_EQ(CNetworkSubnet(Addr("2001:20::"), Addr("ffff:0:ffff::")).ToString(), "2001::/ffff:0:ffff:0:0:0:0:0");
    // A mask of the other family selects nothing it was meant to: refused.
    EXPECT_FALSE(CNetworkSubnet(Addr("1.2.3.4"), Addr("ffff::")).IsValid());

    const CNetworkSubnet everything(Addr("::"), 0);
    for (const char* a : {"1.2.3.4", "2001:20::1", "10.0.0.1", ONION}) EXPECT_TRUE(everything.Match(Addr(a))) << a;
    EXPECT_FALSE(everything.Match(Addr("0.0.0.0")));
    EXPECT_FALSE(CNetworkSubnet().Match(Addr("1.2.3.4")));
    // The single-address constructor rejects an unusable address, whereas the prefix form above
    // accepts "::" as a network.
    EXPECT_FALSE(CNetworkSubnet(Addr("0.0.0.0")).IsValid());
    EXPECT_TRUE(CNetworkSubnet(Addr("1.2.3.4")).Match(Addr("1.2.3.4")));
    EXPECT_EQ(CNetworkSubnet(Addr("1.2.3.4")).ToString(), "1.2.3.4/32");

    // Order: network first, then mask; the valid flag takes no part.
    EXPECT_LT(CNetworkSubnet(Addr("1.2.3.0"), 24), CNetworkSubnet(Addr("1.2.3.4")));
    // Equal networks, so the masks decide: the third octet is 00 for /16 and ff for /24.
    EXPECT_LT(CNetworkSubnet(Addr("1.2.0.0"), 16), CNetworkSubnet(Addr("1.2.0.0"), 24));
}

TEST(NetAddressTest, HashAndOrder)
{
    EXPECT_NE(Addr("1.2.3.4").GetHash64(), Addr("1.2.3.5").GetHash64());
    EXPECT_EQ(Addr("1.2.3.4").GetHash64(), Addr("::ffff:1.2.3.4").GetHash64());
    EXPECT_LT(Addr("::1"), Addr("1.2.3.4"));
    EXPECT_LT(Addr("1.2.3.4"), Addr("fe80::"));
    EXPECT_LT(CNetworkEndpoint(Addr("1.2.3.4"), 1), CNetworkEndpoint(Addr("1.2.3.4"), 2));
    EXPECT_NE(CNetworkEndpoint(Addr("1.2.3.4"), 1), CNetworkEndpoint(Addr("1.2.3.4"), 2));
    // Viewed through the base class, endpoints compare by address only, so differing ports no
    // longer matter.
    EXPECT_EQ(static_cast<const CNetworkAddress&>(CNetworkEndpoint(Addr("1.2.3.4"), 1)),
              static_cast<const CNetworkAddress&>(CNetworkEndpoint(Addr("1.2.3.4"), 2)));
}

} // namespace
