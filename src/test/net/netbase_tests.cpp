#include <net/netbase.h>

#include <test/fixtures/log_capture.h>
#include <test/fixtures/ports.h>
#include <util/random.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

CNetworkAddress Addr(const std::string& text)
{
    CNetworkAddress a;
    EXPECT_TRUE(ResolveHostAddress(text, a, false)) << text;
    return a;
}

TEST(NetBaseTest, SplitHostAndPort)
{
    struct Case {
        std::string text;
        std::string host;
        int port;
    };
    const std::vector<Case> cases = {
        {"1.2.3.4:5555", "1.2.3.4", 5555},
        {"[::1]:8", "::1", 8},
        {"::1", "::1", 99},
        {"[::1]", "::1", 99},
        {"1.2.3.4:0", "1.2.3.4:0", 99},
        {"1.2.3.4:65536", "1.2.3.4:65536", 99},
        {"1.2.3.4:abc", "1.2.3.4:abc", 99},
        {"1.2.3.4:65535", "1.2.3.4", 65535},
        {":5555", "", 5555},
        {"www.example.org:80", "www.example.org", 80},
        {"fe80::1:2", "fe80::1:2", 99},
        {"", "", 99},
    };
    for (const Case& c : cases) {
        int port = 99;
        std::string host = "untouched";
        SplitHostAndPort(c.text, port, host);
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(NetBaseTest, NetworkNames)
{
    EXPECT_EQ(ParseNetworkName("IPv4"), NET_IPV4);
    EXPECT_EQ(ParseNetworkName("ipv6"), NET_IPV6);
    EXPECT_EQ(ParseNetworkName("onion"), NET_ONION);
    EXPECT_EQ(ParseNetworkName("TOR"), NET_ONION);
    EXPECT_EQ(ParseNetworkName("i2p"), NET_UNROUTABLE);
    EXPECT_EQ(NetworkClassName(NET_IPV4), "ipv4");
    EXPECT_EQ(NetworkClassName(NET_ONION), "onion");
    EXPECT_EQ(NetworkClassName(NET_UNROUTABLE), "");
}

TEST(NetBaseTest, Resolution)
{
    std::vector<CNetworkAddress> found;
    // A name without lookups: nothing, and no resolver traffic.
    EXPECT_FALSE(ResolveHostAddresses("localhost", found, 0, false));
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(ResolveHostAddresses("localhost", found, 0, true));
    for (const CNetworkAddress& a : found) EXPECT_TRUE(a.IsLoopback()) << a.ToString();
    // Onion names never reach the resolver.
    EXPECT_TRUE(ResolveHostAddresses("aaaqeayeaudaocaj.onion", found, 0, false));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].IsOnion());

    EXPECT_TRUE(ResolveHostAddresses("[::1]", found, 0, false));
    EXPECT_EQ(found.at(0), Addr("::1"));
    EXPECT_FALSE(ResolveHostAddresses("", found, 0, true));

    // The old IPv4 shorthands (and octal parts) are no address here.
    CNetworkAddress a;
    for (const char* shorthand : {"1.2.3", "127.1", "0x7f.0.0.1", "010.1.1.1", "2130706433"}) {
        EXPECT_FALSE(ResolveHostAddress(shorthand, a, false)) << shorthand;
    }
    for (const char* bad : {"1.2.3.4 ", " 1.2.3.4", "1.2.3.4.5", "256.1.1.1"}) {
        EXPECT_FALSE(ResolveHostAddress(bad, a, false)) << bad;
    }

    CNetworkEndpoint ep;
    EXPECT_FALSE(ResolveEndpoint("", ep, 1, true));
    ASSERT_TRUE(ResolveEndpoint("[::1]:8", ep, 1, false));
    EXPECT_EQ(ep, CNetworkEndpoint(Addr("::1"), 8));
    const CNetworkEndpoint before = ep;
    EXPECT_FALSE(ResolveEndpoint("localhost:8", ep, 1, false));
    EXPECT_EQ(ep, before);
    EXPECT_EQ(ParseEndpointNumeric("1.2.3.4", 9050), CNetworkEndpoint(Addr("1.2.3.4"), 9050));
    EXPECT_EQ(ParseEndpointNumeric("1.2.3.4:7", 9050), CNetworkEndpoint(Addr("1.2.3.4"), 7));
    EXPECT_EQ(ParseEndpointNumeric("localhost", 9050), CNetworkEndpoint());
    EXPECT_EQ(ParseEndpointNumeric("localhost", 9050).GetPortNumber(), 0);
}

TEST(NetBaseTest, ParseSubnet)
{
    struct Case {
        std::string text;
        bool valid;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"1.2.3.4/24", true, "1.2.3.0/24"},
        {"1.2.3.4/255.255.255.0", true, "1.2.3.0/24"},
        {"1.2.3.4", true, "1.2.3.4/32"},
        {"1.2.3.4/33", false, ""},
        {"localhost/24", false, ""},
        {"1.2.3.4/localhost", false, ""},
        {"::/0", true, "::/0"},
        {"[::1]/128", true, "::1/128"},
    };
    for (const Case& c : cases) {
        CNetworkSubnet subnet;
        EXPECT_EQ(ParseSubnet(c.text, subnet), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(subnet.ToString(), c.shown) << c.text;
        }
    }
    CNetworkSubnet a, b;
    ASSERT_TRUE(ParseSubnet("1.2.3.4/24", a));
    ASSERT_TRUE(ParseSubnet("1.2.3.4/255.255.255.0", b));
    EXPECT_EQ(a, b);
}

class ProxyTableTest : public ::testing::Test
{
protected:
    // A connection manager that went before (its destructor) leaves the proxy waits interrupted.
    void SetUp() override
    {
        ClearProxySettings();
        SetSocks5Interrupt(false);
    }
    void TearDown() override
    {
        ClearProxySettings();
        SetSocks5Interrupt(false);
    }
};

TEST_F(ProxyTableTest, SettingsAndLookups)
{
    CProxySetting out;
    for (int net = 0; net < NET_MAX; ++net) EXPECT_FALSE(GetNetworkProxy(static_cast<NetworkClass>(net), out));
    EXPECT_FALSE(HasNameResolutionProxy());

    const CProxySetting proxy(CNetworkEndpoint(Addr("127.0.0.1"), 9050), true);
    EXPECT_TRUE(SetNetworkProxy(NET_IPV4, proxy));
    EXPECT_FALSE(SetNetworkProxy(NET_IPV4, CProxySetting())); // all-zero endpoint: refused, old entry kept
    ASSERT_TRUE(GetNetworkProxy(NET_IPV4, out));
    EXPECT_EQ(out.endpoint, proxy.endpoint);
    EXPECT_TRUE(out.fRandomizeCredentials);
    EXPECT_FALSE(GetNetworkProxy(NET_UNROUTABLE, out));
    EXPECT_TRUE(IsProxyAddress(Addr("127.0.0.1")));
    EXPECT_FALSE(IsProxyAddress(Addr("127.0.0.2")));

    EXPECT_FALSE(SetNameResolutionProxy(CProxySetting()));
    EXPECT_FALSE(HasNameResolutionProxy());
    EXPECT_TRUE(SetNameResolutionProxy(CProxySetting(CNetworkEndpoint(Addr("127.0.0.3"), 9050))));
    EXPECT_TRUE(HasNameResolutionProxy());
    EXPECT_FALSE(IsProxyAddress(Addr("127.0.0.3"))); // the name proxy is not among them
}

TEST(NetBaseTest, SocketHelpers)
{
    EXPECT_EQ(DescribeNetworkError(ECONNREFUSED), std::string(strerror(ECONNREFUSED)) + " (" +
                                                      std::to_string(ECONNREFUSED) + ")");
    SOCKET invalid = INVALID_SOCKET;
    EXPECT_FALSE(CloseSocketHandle(invalid));
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_TRUE(SetSocketBlockingMode(s, true));
    EXPECT_TRUE(CloseSocketHandle(s));
    EXPECT_EQ(s, INVALID_SOCKET);
    const timeval tv = MillisecondsToTimeval(12345);
    EXPECT_EQ(tv.tv_sec, 12);
    EXPECT_EQ(tv.tv_usec, 345000);
}

// ---- Connecting ---------------------------------------------------------------------------

/** Listens on 127.0.0.1 and runs one script on each of the connections it is asked to take. */
class FakeProxy
{
public:
    using Script = std::function<void(int)>;

    explicit FakeProxy(std::vector<Script> scripts) : m_port(ReserveLoopbackPort())
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(m_port);
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_listen, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)), 0);
        EXPECT_EQ(listen(m_listen, 4), 0);
        m_thread = std::thread([this, scripts] {
            for (const Script& script : scripts) {
                const int conn = accept(m_listen, nullptr, nullptr);
                if (conn < 0) return;
                timeval tv{5, 0};
                setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
                script(conn);
                close(conn);
            }
        });
    }
    ~FakeProxy()
    {
        shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        close(m_listen);
    }
    CProxySetting Setting(bool randomize = false) const
    {
        CNetworkAddress loopback;
        ResolveHostAddress("127.0.0.1", loopback, false);
        return CProxySetting(CNetworkEndpoint(loopback, m_port), randomize);
    }

private:
    uint16_t m_port;
    int m_listen;
    std::thread m_thread;
};

std::string ReadBytes(int fd, size_t n)
{
    std::string out;
    char buf[512];
    while (out.size() < n) {
        const ssize_t got = recv(fd, buf, std::min(sizeof(buf), n - out.size()), 0);
        if (got <= 0) break;
        out.append(buf, static_cast<size_t>(got));
    }
    return out;
}

void WriteBytes(int fd, const std::string& data)
{
    EXPECT_EQ(send(fd, data.data(), data.size(), MSG_NOSIGNAL), static_cast<ssize_t>(data.size()));
}

std::string Bin(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

/** Reads a connect request for a domain name: five bytes, the name and the port. */
std::string ReadRequest(int fd)
{
    std::string head = ReadBytes(fd, 5);
    if (head.size() < 5) return head;
    return head + ReadBytes(fd, static_cast<unsigned char>(head[4]) + 2);
}

struct SocksCase {
    const char* name;
    std::string methodReply;
    std::string requestReply; // empty: the request is not expected
    bool ok;
    std::string logged;
};

// The handshakes go through the proxy table's settings and its wait interrupt.
using Socks5Test = ProxyTableTest;

TEST_F(Socks5Test, ProxyAnswers)
{
    const std::string boundV4 = Bin({1, 1, 2, 3, 4, 0x1f, 0x90});
    std::string boundName = Bin({3, 200}) + std::string(200, 'x') + Bin({0, 80});
    const std::vector<SocksCase> cases = {
        {"accepted, IPv4 bound address", Bin({5, 0}), Bin({5, 0, 0}) + boundV4, true, "SOCKS5 connected example.org\n"},
        {"accepted, a 200-byte bound name read whole", Bin({5, 0}), Bin({5, 0, 0}) + boundName, true,
         "SOCKS5 connected example.org\n"},
        {"no acceptable method", Bin({5, 0xff}), "", false, "ERROR: Proxy requested wrong authentication method ff\n"},
        {"user/password without credentials", Bin({5, 2}), "", false,
         "ERROR: Proxy requested wrong authentication method 02\n"},
        {"not SOCKS5", Bin({4, 0}), "", false, "ERROR: Proxy failed to initialize\n"},
        {"connection refused", Bin({5, 0}), Bin({5, 5, 0, 1}), false, "ERROR: Proxy error: connection refused\n"},
        {"general failure", Bin({5, 0}), Bin({5, 1, 0, 1}), false, "ERROR: Proxy error: general failure\n"},
        {"unknown reply", Bin({5, 0}), Bin({5, 9, 0, 1}), false, "ERROR: Proxy error: unknown\n"},
        {"reserved byte set", Bin({5, 0}), Bin({5, 0, 1, 1}), false, "ERROR: Error: malformed proxy response\n"},
        {"unknown address type", Bin({5, 0}), Bin({5, 0, 0, 7}), false, "ERROR: Error: malformed proxy response\n"},
        {"bound address cut short", Bin({5, 0}), Bin({5, 0, 0, 1, 1, 2}), false, "ERROR: Error reading from proxy\n"},
        {"wrong version in the reply", Bin({5, 0}), Bin({4, 0, 0, 1}), false, "ERROR: Proxy failed to accept request\n"},
    };
    for (const SocksCase& c : cases) {
        std::string greeting, request;
        FakeProxy proxy({[&](int fd) {
            greeting = ReadBytes(fd, 3);
            WriteBytes(fd, c.methodReply);
            if (c.requestReply.empty()) return;
            request = ReadRequest(fd);
            WriteBytes(fd, c.requestReply);
        }});
        CConsoleLogCapture capture;
        SOCKET sock = INVALID_SOCKET;
        bool proxyFailed = true;
        const bool ok = ConnectViaProxy(proxy.Setting(), "example.org", 0x10050, sock, 5000, &proxyFailed);
        const std::string log = capture.Finish();
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(ok, sock != INVALID_SOCKET) << c.name;
        EXPECT_TRUE(proxyFailed) << c.name << ": a proxy that answered leaves the flag as it was";
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
        EXPECT_EQ(greeting, Bin({5, 1, 0})) << c.name;
        if (!c.requestReply.empty()) {
            // Always as a domain name; the port is cut to 16 bits.
            EXPECT_EQ(request, Bin({5, 1, 0, 3, 11}) + "example.org" + Bin({0, 0x50})) << c.name;
        }
        CloseSocketHandle(sock);
    }
}

TEST_F(Socks5Test, RandomCredentials)
{
    std::vector<std::string> auths;
    const std::string reply = Bin({5, 0, 0, 1, 1, 2, 3, 4, 0, 80});
    auto script = [&](int fd) {
        EXPECT_EQ(ReadBytes(fd, 4), Bin({5, 2, 0, 2}));
        WriteBytes(fd, Bin({5, 2}));
        std::string auth = ReadBytes(fd, 2);
        if (auth.size() < 2) return;
        auth += ReadBytes(fd, static_cast<unsigned char>(auth[1]) + 1);
        auth += ReadBytes(fd, static_cast<unsigned char>(auth.back()));
        auths.push_back(auth);
        WriteBytes(fd, Bin({1, 0}));
        ReadRequest(fd);
        WriteBytes(fd, reply);
    };
    FakeProxy proxy({script, script});
    for (int i = 0; i < 2; ++i) {
        SOCKET sock = INVALID_SOCKET;
        EXPECT_TRUE(ConnectViaProxy(proxy.Setting(true), "abc.onion", 9999, sock, 5000));
        CloseSocketHandle(sock);
    }
    ASSERT_EQ(auths.size(), 2u);
    EXPECT_NE(auths[0], auths[1]); // two fresh draws per connection
    EXPECT_EQ(auths[0][0], 1);
}

TEST_F(Socks5Test, RefusedAuthentication)
{
    FakeProxy proxy({[](int fd) {
        ReadBytes(fd, 4);
        WriteBytes(fd, Bin({5, 2}));
        ReadBytes(fd, 2);
        WriteBytes(fd, Bin({1, 1}));
    }});
    CConsoleLogCapture capture;
    SOCKET sock = INVALID_SOCKET;
    EXPECT_FALSE(ConnectViaProxy(proxy.Setting(true), "example.org", 80, sock, 5000));
    EXPECT_NE(capture.Finish().find("ERROR: Proxy authentication unsuccessful\n"), std::string::npos);
}

TEST_F(Socks5Test, DestinationLength)
{
    // 256 characters: refused before a byte reaches the proxy; 255 are sent.
    std::string firstBytes = "none";
    std::string request;
    FakeProxy proxy({[&](int fd) { firstBytes = ReadBytes(fd, 1); },
                     [&](int fd) {
                         ReadBytes(fd, 3);
                         WriteBytes(fd, Bin({5, 0}));
                         request = ReadRequest(fd);
                         WriteBytes(fd, Bin({5, 0, 0, 1, 1, 2, 3, 4, 0, 80}));
                     }});
    CConsoleLogCapture capture;
    SOCKET sock = INVALID_SOCKET;
    EXPECT_FALSE(ConnectViaProxy(proxy.Setting(), std::string(256, 'a'), 80, sock, 5000));
    EXPECT_TRUE(ConnectViaProxy(proxy.Setting(), std::string(255, 'b'), 80, sock, 5000));
    CloseSocketHandle(sock);
    EXPECT_NE(capture.Finish().find("ERROR: Hostname too long\n"), std::string::npos);
    EXPECT_EQ(firstBytes, "");
    EXPECT_EQ(request.size(), 5u + 255 + 2);
}

TEST_F(Socks5Test, InterruptEndsTheWait)
{
    std::atomic<bool> done{false};
    FakeProxy proxy({[&](int fd) {
        ReadBytes(fd, 3);
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10)); // never answers
    }});
    std::thread interrupter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        SetSocks5Interrupt(true);
    });
    const auto start = std::chrono::steady_clock::now();
    SOCKET sock = INVALID_SOCKET;
    CConsoleLogCapture capture;
    EXPECT_FALSE(ConnectViaProxy(proxy.Setting(), "example.org", 80, sock, 5000));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    interrupter.join();
    SetSocks5Interrupt(false);
    done = true;
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_NE(capture.Finish().find("ERROR: Error reading proxy response\n"), std::string::npos);
}

TEST(ConnectTest, DirectAndFailures)
{
    // Direct: a listener on loopback accepts.
    {
        FakeProxy listener({[](int fd) { ReadBytes(fd, 1); }});
        SOCKET sock = INVALID_SOCKET;
        ASSERT_TRUE(ConnectSocketDirectly(listener.Setting().endpoint, sock, 5000));
        EXPECT_NE(sock, INVALID_SOCKET);
        CloseSocketHandle(sock);
    }
    CConsoleLogCapture capture;
    SOCKET sock = 12345;
    CNetworkAddress onion;
    ASSERT_TRUE(onion.SetOnionName("aaaqeayeaudaocaj.onion"));
    EXPECT_FALSE(ConnectSocketDirectly(CNetworkEndpoint(onion, 80), sock, 1000));
    EXPECT_EQ(sock, INVALID_SOCKET);

    // Nobody listens on a reserved port: refused, and the proxy counts as failed.
    const CNetworkEndpoint closed(Addr("127.0.0.1"), ReserveLoopbackPort());
    EXPECT_FALSE(ConnectSocketDirectly(closed, sock, 1000));
    bool proxyFailed = false;
    EXPECT_FALSE(ConnectViaProxy(CProxySetting(closed), "example.org", 80, sock, 1000, &proxyFailed));
    EXPECT_TRUE(proxyFailed);
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("Cannot connect to aaaqeayeaudaocaj.onion:80: unsupported network\n"), std::string::npos) << log;
    EXPECT_NE(log.find("connect() to 127.0.0.1:" + std::to_string(closed.GetPortNumber()) + " failed after select(): "),
              std::string::npos)
        << log;
}

TEST_F(ProxyTableTest, ConnectToNameUsesTheNameProxyWhenNothingResolves)
{
    std::string request;
    FakeProxy proxy({[&](int fd) {
        ReadBytes(fd, 3);
        WriteBytes(fd, Bin({5, 0}));
        request = ReadRequest(fd);
        WriteBytes(fd, Bin({5, 0, 0, 1, 1, 2, 3, 4, 0, 80}));
    }});
    ASSERT_TRUE(SetNameResolutionProxy(proxy.Setting()));
    CNetworkEndpoint ep(Addr("1.2.3.4"), 1);
    SOCKET sock = INVALID_SOCKET;
    bool proxyFailed = true;
    // With a name proxy set no lookup is made: the name goes to the proxy as it is.
    EXPECT_TRUE(ConnectToName(ep, sock, "seed.example.org:7777", 5555, 5000, &proxyFailed));
    EXPECT_FALSE(proxyFailed);
    EXPECT_EQ(ep, CNetworkEndpoint());
    EXPECT_EQ(request, Bin({5, 1, 0, 3, 16}) + "seed.example.org" + Bin({0x1e, 0x61}));
    CloseSocketHandle(sock);

    // Without a proxy and without lookups (no test asks a resolver about an outside name) it fails.
    ClearProxySettings();
    const bool lookups = fAllowNameLookup;
    fAllowNameLookup = false;
    EXPECT_FALSE(ConnectToName(ep, sock, "seed.example.org", 5555, 1000, &proxyFailed));
    fAllowNameLookup = lookups;
    EXPECT_EQ(sock, INVALID_SOCKET);
}

} // namespace
