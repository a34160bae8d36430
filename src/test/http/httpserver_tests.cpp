#include <http/httpaddress.h>
#include <http/httprpc.h>
#include <http/httpserver.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/ports.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/threadnames.h>
#include <util/time.h>
#include <util/ui_interface.h>

#include <univalue.h>

#include <event2/event.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

namespace {

// ---- A raw loopback client -------------------------------------------------------------

struct RawReply {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

int ConnectLoopback(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void SendAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

/** One reply: the header block, then Content-Length bytes, or everything up to the close. */
RawReply ReadOneReply(int fd)
{
    RawReply reply;
    std::string buf;
    char chunk[65536];
    size_t headerEnd;
    while ((headerEnd = buf.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0) return reply;
        buf.append(chunk, static_cast<size_t>(n));
    }
    std::string head = buf.substr(0, headerEnd);
    std::string rest = buf.substr(headerEnd + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string statusLine = head.substr(0, lineEnd);
    reply.status = std::atoi(statusLine.substr(statusLine.find(' ') + 1).c_str());
    while (lineEnd != std::string::npos) {
        size_t next = head.find("\r\n", lineEnd + 2);
        std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            reply.headers[Lower(line.substr(0, colon))] = value;
        }
        lineEnd = next;
    }
    auto cl = reply.headers.find("content-length");
    if (cl != reply.headers.end()) {
        const size_t want = std::stoul(cl->second);
        while (rest.size() < want) {
            ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
            if (n <= 0) break;
            rest.append(chunk, static_cast<size_t>(n));
        }
        reply.body = rest.substr(0, want);
    } else {
        ssize_t n;
        while ((n = recv(fd, chunk, sizeof(chunk), 0)) > 0) rest.append(chunk, static_cast<size_t>(n));
        reply.body = rest;
    }
    return reply;
}

std::string MakeRequest(const std::string& method, const std::string& uri, const std::string& body,
                        const std::vector<std::string>& headers = {}, bool keepAlive = false)
{
    std::string text = method + " " + uri + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!keepAlive) text += "Connection: close\r\n";
    for (const std::string& h : headers) text += h + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return text;
}

RawReply Exchange(uint16_t port, const std::string& request)
{
    int fd = ConnectLoopback(port);
    EXPECT_GE(fd, 0);
    if (fd < 0) return RawReply();
    SendAll(fd, request);
    RawReply reply = ReadOneReply(fd);
    close(fd);
    return reply;
}

std::string BasicAuth(const std::string& userPass)
{
    return "Authorization: Basic " + EncodeBase64String(userPass);
}

/** HMAC-SHA256 by OpenSSL, independent of the node's own code. */
std::string OpenSSLHmacHex(const std::string& key, const std::string& msg)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(msg.data()),
         msg.size(), out, &len);
    return ToHex(out, out + len);
}

/** Lets a test hold a handler inside a worker until it says so. */
class Gate
{
public:
    void Enter()
    {
        std::unique_lock<std::mutex> lock(m);
        ++entered;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    bool WaitEntered(int n)
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered >= n; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }

private:
    std::mutex m;
    std::condition_variable cv;
    int entered = 0;
    bool open = false;
};

// ---- Addresses, subnets, bindings -------------------------------------------------------

TEST(HTTPAddress, SubnetParsing)
{
    struct Case {
        const char* text;
        bool valid;
        const char* shown;
    };
    const Case cases[] = {
        {"1.2.3.4", true, "1.2.3.4/32"},
        {"1.2.3.4/24", true, "1.2.3.0/24"},
        {"1.2.3.4/255.255.0.0", true, "1.2.0.0/16"},
        {"1.2.3.4/255.0.255.0", true, "1.0.3.0/255.0.255.0"},
        {"1.2.3.4/0", true, "0.0.0.0/0"},
        {"1.2.3.4/32", true, "1.2.3.4/32"},
        {"1.2.3.4/33", false, ""},
        {"1.2.3.4/-1", false, ""},
        {"::1", true, "::1/128"},
        {"fe80::1/64", true, "fe80::/64"},
        {"fe80::/129", false, ""},
        {"1.2.3.4/ffff::", false, ""},
        {"1.2.3", false, ""},
        {"localhost", false, ""},
        {"", false, ""},
        {"0.0.0.0", false, ""},
        {"255.255.255.255", false, ""},
        {"2001:db8::1", false, ""},
        {"1.2.3.4/24x", false, ""},
    };
    for (const Case& c : cases) {
        CHTTPSubnet subnet;
        EXPECT_EQ(ParseHTTPSubnet(c.text, subnet), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(subnet.ToString(), c.shown) << c.text;
        }
    }
}

TEST(HTTPAddress, SubnetContains)
{
    struct Case {
        const char* subnet;
        const char* address;
        bool inside;
    };
    const Case cases[] = {
        {"127.0.0.1/8", "127.0.0.1", true},
        {"127.0.0.1/8", "127.255.1.2", true},
        {"127.0.0.1/8", "128.0.0.1", false},
        {"127.0.0.1/8", "::1", false},
        {"::1", "::1", true},
        {"::1", "::2", false},
        {"10.0.0.0/255.0.255.0", "10.9.0.9", true},
        {"10.0.0.0/255.0.255.0", "10.9.1.9", false},
        {"1.2.3.4", "1.2.3.4", true},
        {"1.2.3.4", "1.2.3.5", false},
        {"0.0.0.1/0", "8.8.8.8", true},
        {"0.0.0.1/0", "0.0.0.0", false}, // never for an unusable peer
        {"fe80::/16", "fe80::abcd", true},
        {"fe80::/16", "fe81::abcd", false},
    };
    for (const Case& c : cases) {
        CHTTPSubnet subnet;
        ASSERT_TRUE(ParseHTTPSubnet(c.subnet, subnet)) << c.subnet;
        CHTTPAddress addr;
        ASSERT_TRUE(CHTTPAddress::ParseNumeric(c.address, addr)) << c.address;
        EXPECT_EQ(subnet.Contains(addr), c.inside) << c.subnet << " " << c.address;
    }
}

TEST(HTTPAddress, SplitBindHostPort)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1", true, "127.0.0.1", 99},
        {"127.0.0.1:8332", true, "127.0.0.1", 8332},
        {"[::1]:8332", true, "::1", 8332},
        {"[::1]", true, "::1", 99},
        {"::1", true, "::1", 99},
        {"fe80::1:2", true, "fe80::1:2", 99},
        {"localhost:1", true, "localhost", 1},
        {":65535", true, "", 65535},
        {"127.0.0.1:0", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:x", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"[::1]:-5", false, "", 0},
    };
    for (const Case& c : cases) {
        int port = 99;
        std::string host = "untouched";
        EXPECT_EQ(SplitBindHostPort(c.text, port, host), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        } else {
            EXPECT_EQ(host, "untouched") << c.text;
            EXPECT_EQ(port, 99) << c.text;
        }
    }
}

TEST(HTTPAddress, EndpointText)
{
    EXPECT_EQ(ParseHTTPEndpoint("127.0.0.1", 80).ToString(), "127.0.0.1:80");
    EXPECT_EQ(ParseHTTPEndpoint("::1", 443).ToString(), "[::1]:443");
    EXPECT_EQ(ParseHTTPEndpoint("::ffff:10.1.2.3", 5).ToString(), "10.1.2.3:5");
    // Not numeric: the all-zero endpoint, which no subnet admits.
    CHTTPEndpoint none = ParseHTTPEndpoint("example.org", 80);
    EXPECT_FALSE(none.address.IsUsable());
    EXPECT_EQ(none.port, 0);
}

// ---- Secrets and credentials -----------------------------------------------------------

TEST(HTTPRPCAuth, ConstantTimeTextEquals)
{
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {"", "", true},
        {"a", "", false},
        {"", "a", false},
        {"secret", "secret", true},
        {"secret", "secreT", false},
        {"secret", "secret2", false},
        {"abab", "ab", false}, // a repeating b must not pass for b
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ConstantTimeTextEquals(c.a, c.b), c.equal) << c.a << "|" << c.b;
}

class HTTPRPCAuthEntries : public UtilEnvironmentTest
{
};

TEST_F(HTTPRPCAuthEntries, SaltedHashes)
{
    const std::string salt = "f00dsalt";
    const std::string hash = OpenSSLHmacHex(salt, "pass:word");
    std::string upper = hash;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    SetCommandLine({"-rpcauth=bob:" + salt + "$" + hash, "-rpcauth=bad:sa$lt$" + OpenSSLHmacHex("sa$lt", "x"),
                    "-rpcauth=carol:" + salt + "$" + upper, "-rpcauth=dave:$" + OpenSSLHmacHex("", "empty-salt")});
    struct Case {
        const char* user;
        const char* password;
        bool ok;
    };
    const Case cases[] = {
        {"bob", "pass:word", true},   // the password may hold a colon
        {"bob", "pass:wore", false},
        {"bobby", "pass:word", false},
        {"bad", "x", false},          // a '$' in the salt gives four fields: skipped
        {"carol", "pass:word", false}, // upper-case hex never matches
        {"dave", "empty-salt", true},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckRPCAuthEntries(c.user, c.password), c.ok) << c.user;

    SetCommandLine({});
    EXPECT_FALSE(CheckRPCAuthEntries("bob", "pass:word"));
}

// ---- Cookie ----------------------------------------------------------------------------

class CookieTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        UseDataDir({"-regtest"});
        SelectBaseChain(g_chainNameRegtest);
    }
};

TEST_F(CookieTest, CreateWritesFreshOwnerOnlyCookie)
{
    const boost::filesystem::path path = m_dir.Path() / "regtest" / ".cookie";
    EXPECT_EQ(GetCookieFilePath(), path);
    const std::regex shape("^__cookie__:[0-9a-f]{64}$");
    std::string first, second;
    ASSERT_TRUE(CreateAuthCookie(&first));
    EXPECT_TRUE(std::regex_match(first, shape)) << first;
    EXPECT_EQ(ReadWholeFile(path), first);
    struct stat st;
    ASSERT_EQ(stat(path.string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(CreateAuthCookie(&second));
    EXPECT_NE(first, second);
    EXPECT_EQ(ReadWholeFile(path), second);
    EXPECT_FALSE(boost::filesystem::exists(path.string() + ".tmp"));
}

TEST_F(CookieTest, CreateReplacesTheFileInsteadOfWritingThroughIt)
{
    const boost::filesystem::path path = m_dir.Path() / "regtest" / ".cookie";
    // An old cookie readable by everyone stays so when it is truncated in place.
    WriteWholeFile(path, "old");
    chmod(path.string().c_str(), 0644);
    ASSERT_TRUE(CreateAuthCookie());
    struct stat st;
    ASSERT_EQ(lstat(path.string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A link planted at the cookie's name must be replaced, not followed.
    const boost::filesystem::path victim = m_dir.Path() / "victim";
    WriteWholeFile(victim, "keep me");
    boost::filesystem::remove(path);
    boost::filesystem::create_symlink(victim, path);
    std::string cookie;
    ASSERT_TRUE(CreateAuthCookie(&cookie));
    EXPECT_EQ(ReadWholeFile(victim), "keep me");
    ASSERT_EQ(lstat(path.string().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadWholeFile(path), cookie);

    // A leftover temporary file (even a link) does not stop the next cookie.
    boost::filesystem::create_symlink(victim, path.string() + ".tmp");
    ASSERT_TRUE(CreateAuthCookie(&cookie));
    EXPECT_EQ(ReadWholeFile(victim), "keep me");
    EXPECT_EQ(ReadWholeFile(path), cookie);
}

TEST_F(CookieTest, CookieFileOption)
{
    const boost::filesystem::path abs = m_dir.Path() / "elsewhere.cookie";
    UseDataDir({"-regtest", "-rpccookiefile=" + abs.string()});
    EXPECT_EQ(GetCookieFilePath(), abs);
    std::string cookie;
    ASSERT_TRUE(CreateAuthCookie(&cookie));
    EXPECT_EQ(ReadWholeFile(abs), cookie);

    UseDataDir({"-regtest", "-rpccookiefile=sub/c"});
    EXPECT_EQ(GetCookieFilePath(), m_dir.Path() / "regtest" / "sub" / "c");
    std::string out = "unchanged";
    EXPECT_FALSE(CreateAuthCookie(&out)); // no folder is created for it
    EXPECT_EQ(out, "unchanged");
    EXPECT_FALSE(boost::filesystem::exists(m_dir.Path() / "regtest" / "sub"));
    boost::filesystem::create_directories(m_dir.Path() / "regtest" / "sub");
    EXPECT_TRUE(CreateAuthCookie(&out));
    EXPECT_EQ(ReadWholeFile(m_dir.Path() / "regtest" / "sub" / "c"), out);
}

TEST_F(CookieTest, Read)
{
    const boost::filesystem::path path = GetCookieFilePath(); // consulting it makes the chain folder
    struct Case {
        const char* content;
        const char* read;
    };
    const Case cases[] = {
        {"__cookie__:abc", "__cookie__:abc"},
        {"__cookie__:abc\nsecond line", "__cookie__:abc"},
        {"u:p\n", "u:p"},
        {"", ""},
    };
    for (const Case& c : cases) {
        WriteWholeFile(path, c.content);
        std::string out = "x";
        EXPECT_TRUE(ReadAuthCookie(&out));
        EXPECT_EQ(out, c.read);
    }
    boost::filesystem::remove(path);
    std::string out = "unchanged";
    EXPECT_FALSE(ReadAuthCookie(&out));
    EXPECT_EQ(out, "unchanged");
}

// ---- The server ------------------------------------------------------------------------

/** A server on a reserved loopback port with JSON-RPC and a few routes of the test's own. */
class HTTPServerTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        port = ReserveLoopbackPort();
        CloseLogFile();
        g_logToFile = true;
        g_logToConsole = false;
    }
    void TearDown() override
    {
        Stop();
        SetHTTPEventLoopEntryHook({});
        CloseLogFile();
        UtilEnvironmentTest::TearDown();
    }

    /** Options in addition to the data directory, the chain and the port. */
    bool Start(std::vector<std::string> extra = {"-rpcuser=alice", "-rpcpassword=se:cret"}, bool endWarmup = true)
    {
        extra.insert(extra.begin(), {"-regtest", "-rpcport=" + std::to_string(port)});
        UseDataDir(extra);
        SelectBaseChain(g_chainNameRegtest);
        OpenLogFile();
        if (!SetupHTTPServer()) return false;
        setUp = true;
        if (!SetupHTTPRPC()) return false;
        rpcUp = true;
        AddHTTPRoute("/echo/", false, [this](HTTPRequest* req, const std::string& rest) {
            ++echoCalls;
            const std::string body = req->ConsumeBody();
            const std::string again = req->ConsumeBody();
            const auto auth = req->FindHeader("x-probe");
            req->AddReplyHeader("X-Rest", rest);
            req->AddReplyHeader("X-Probe", auth.first ? auth.second : "absent");
            req->SendReply(200, body + "|" + again);
            return true;
        });
        AddHTTPRoute("/ignore", true, [](HTTPRequest*, const std::string&) { return false; });
        AddHTTPRoute("/gate", true, [this](HTTPRequest* req, const std::string&) {
            gate.Enter();
            req->SendReply(200, "through");
            return true;
        });
        LaunchHTTPServer();
        launched = true;
        if (endWarmup) EnsureWarmupEnded();
        return true;
    }
    /** Every step is a no-op when its part is not up, so a test may have done some itself. */
    void Stop()
    {
        if (!setUp) return;
        HaltHTTPServer();
        HaltHTTPRPC();
        TearDownHTTPRPC();
        RemoveHTTPRoute("/echo/", false);
        RemoveHTTPRoute("/ignore", true);
        RemoveHTTPRoute("/gate", true);
        StopRPCService();
        TearDownHTTPServer();
        setUp = rpcUp = launched = false;
    }
    /**
     * Runs a teardown on another thread, so that one that misses the event loop fails the test
     * instead of hanging it: false after a failure is added.
     */
    static bool FinishesUnderWatchdog(const std::function<void()>& teardown)
    {
        event_base* base = EventBase();
        std::promise<void> finished;
        std::future<void> done = finished.get_future();
        std::thread worker([&] {
            teardown();
            finished.set_value();
        });
        const bool inTime = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!inTime) {
            ADD_FAILURE() << "teardown still waits for the HTTP event thread after 30 s: the stop was lost";
            // The loop runs by now, so a break from here reaches it and lets the test go on.
            event_base_loopbreak(base);
            if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
                std::fprintf(stderr, "HTTP teardown hangs for good\n");
                std::abort();
            }
        }
        worker.join();
        return inTime;
    }
    static void EnsureWarmupEnded()
    {
        if (QueryRPCWarmup()) EndRPCWarmup();
    }
    std::string Log()
    {
        CloseLogFile();
        std::string text = ReadWholeFile(m_dir.Path() / "regtest" / "debug.log");
        OpenLogFile();
        return text;
    }
    RawReply Post(const std::string& body, const std::vector<std::string>& headers)
    {
        return Exchange(port, MakeRequest("POST", "/", body, headers));
    }
    RawReply Rpc(const std::string& body) { return Post(body, {BasicAuth("alice:se:cret")}); }

    uint16_t port = 0;
    bool setUp = false, rpcUp = false, launched = false;
    std::atomic<int> echoCalls{0};
    Gate gate;
};

TEST_F(HTTPServerTest, WarmupRefusesWith28)
{
    RestartRPCWarmup();
    ASSERT_TRUE(Start({"-rpcuser=alice", "-rpcpassword=se:cret"}, false));
    UpdateRPCWarmupStatus("Loading wallet...");
    for (const char* body : {R"({"method":"help","id":5})", R"({"method":"nosuch","id":5})"}) {
        RawReply reply = Rpc(body);
        EXPECT_EQ(reply.status, 500) << body;
        UniValue value;
        ASSERT_TRUE(value.read(reply.body)) << reply.body;
        EXPECT_EQ(value["error"]["code"].get_int(), RPCERR_IN_WARMUP);
        EXPECT_EQ(value["error"]["message"].get_str(), "Loading wallet...");
        EXPECT_EQ(value["id"].get_int(), 5);
    }
    EndRPCWarmup();
}

TEST_F(HTTPServerTest, HugeBatchIsRefusedUnread)
{
    ASSERT_TRUE(Start());
    std::string batch = "[";
    for (size_t i = 0; i <= MAX_RPC_BATCH_CALLS; ++i) batch += std::string(i ? "," : "") + R"({"method":"help","id":1})";
    batch += "]";
    RawReply reply = Rpc(batch);
    EXPECT_EQ(reply.status, 400);
    UniValue value;
    ASSERT_TRUE(value.read(reply.body)) << reply.body;
    EXPECT_EQ(value["error"]["code"].get_int(), RPCERR_INVALID_REQUEST);
    EXPECT_TRUE(value["result"].isNull());
}

TEST_F(HTTPServerTest, JSONRPCStatusMapping)
{
    ASSERT_TRUE(Start());
    struct Case {
        std::string body;
        int status;
        int code; // 0: a result, no error
        const char* message;
        std::string id; // JSON text of the reply's id
    };
    const Case cases[] = {
        {R"({"method":"nosuch","id":3})", 404, RPCERR_METHOD_NOT_FOUND, "Method not found", "3"},
        {"{}", 400, RPCERR_INVALID_REQUEST, nullptr, "null"},
        {R"({"id":"x","method":7})", 400, RPCERR_INVALID_REQUEST, nullptr, "\"x\""},
        {"not json", 500, RPCERR_PARSE_ERROR, "Parse error", "null"},
        {"5", 500, RPCERR_PARSE_ERROR, "Parse error", "null"},
        {"\"text\"", 500, RPCERR_PARSE_ERROR, "Parse error", "null"},
        {"", 500, RPCERR_PARSE_ERROR, "Parse error", "null"},
        {R"({"method":"help","params":[1,2,3],"id":9})", 500, RPCERR_MISC_ERROR, nullptr, "9"},
        {R"({"method":"help","params":[],"id":"h"})", 200, 0, nullptr, "\"h\""},
    };
    for (const Case& c : cases) {
        RawReply reply = Rpc(c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(reply.headers["content-type"], "application/json") << c.body;
        ASSERT_FALSE(reply.body.empty()) << c.body;
        EXPECT_EQ(reply.body.back(), '\n') << c.body;
        UniValue value;
        ASSERT_TRUE(value.read(reply.body)) << reply.body;
        EXPECT_EQ(value["id"].write(), c.id) << c.body;
        if (c.code == 0) {
            EXPECT_TRUE(value["error"].isNull()) << reply.body;
            EXPECT_TRUE(value["result"].isStr()) << reply.body;
        } else {
            EXPECT_TRUE(value["result"].isNull()) << reply.body;
            EXPECT_EQ(value["error"]["code"].get_int(), c.code) << c.body;
            if (c.message) {
                EXPECT_EQ(value["error"]["message"].get_str(), c.message) << c.body;
            }
        }
    }
    // A batch is answered 200 whatever its elements say; an empty one with an empty array.
    RawReply empty = Rpc("[]");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, "[]\n");
    RawReply batch = Rpc(R"([{"method":"nosuch","id":1},{"method":"help","id":2}])");
    EXPECT_EQ(batch.status, 200);
    UniValue arr;
    ASSERT_TRUE(arr.read(batch.body));
    ASSERT_EQ(arr.size(), 2u);
    EXPECT_EQ(arr[0]["error"]["code"].get_int(), RPCERR_METHOD_NOT_FOUND);
    EXPECT_TRUE(arr[1]["result"].isStr());
}

TEST_F(HTTPServerTest, MethodAndCredentials)
{
    ASSERT_TRUE(Start());
    // GET is refused before the credentials are looked at.
    RawReply get = Exchange(port, MakeRequest("GET", "/", "", {BasicAuth("alice:wrong")}));
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(get.body, "JSONRPC server handles only POST requests");

    RawReply none = Post(R"({"method":"help","id":1})", {});
    EXPECT_EQ(none.status, 401);
    EXPECT_EQ(none.headers["www-authenticate"], "Basic realm=\"jsonrpc\"");
    EXPECT_EQ(none.body, "");
    // No credentials at all is no guess: the gate refuses it without the pause a wrong password
    // earns (the pause itself is timed below, as a client meets it).
    HTTPRequestHead head;
    head.method = HTTPMethod::Post;
    head.uri = "/";
    EXPECT_EQ(ScreenJSONRPCRequest(head).status, 401);
    EXPECT_EQ(ScreenJSONRPCRequest(head).pauseMs, 0);
    head.headers = {{"Authorization", "Basic " + EncodeBase64String("alice:wrong")}};
    EXPECT_EQ(ScreenJSONRPCRequest(head).status, 401);
    EXPECT_GT(ScreenJSONRPCRequest(head).pauseMs, 0);
    head.headers = {{"Authorization", "Basic " + EncodeBase64String("alice:se:cret")}};
    EXPECT_EQ(ScreenJSONRPCRequest(head).status, 0);

    struct Case {
        std::string header;
        bool ok;
    };
    const Case cases[] = {
        {BasicAuth("alice:se:cret"), true},
        {"Authorization: Basic    " + EncodeBase64String("alice:se:cret") + "  ", true},
        {BasicAuth("alice:se:crет"), false},
        {BasicAuth("alice:se"), false},
        {BasicAuth("bob:se:cret"), false},
        {BasicAuth(":se:cret"), false},
        {"Authorization: basic " + EncodeBase64String("alice:se:cret"), false},
        {"Authorization: Basic" + EncodeBase64String("alice:se:cret"), false},
        {"Authorization: Bearer " + EncodeBase64String("alice:se:cret"), false},
        {"authorization: Basic " + EncodeBase64String("alice:se:cret"), true},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        RawReply reply = Post(R"({"method":"help","id":1})", {c.header});
        const auto took = std::chrono::steady_clock::now() - start;
        if (c.ok) {
            EXPECT_EQ(reply.status, 200) << c.header;
        } else {
            EXPECT_EQ(reply.status, 401) << c.header;
            EXPECT_EQ(reply.headers["www-authenticate"], "Basic realm=\"jsonrpc\"") << c.header;
            EXPECT_GE(took, std::chrono::milliseconds(250)) << c.header;
        }
    }
    const std::string log = Log();
    EXPECT_NE(log.find("ThreadRPCServer incorrect password attempt from 127.0.0.1:"), std::string::npos);
}

TEST_F(HTTPServerTest, RpcAuthEntryAndCookie)
{
    const std::string hash = OpenSSLHmacHex("s4lt", "pw");
    ASSERT_TRUE(Start({"-rpcauth=carl:s4lt$" + hash}));
    // Without -rpcpassword the cookie is the password, and -rpcauth entries still count.
    std::string cookie;
    ASSERT_TRUE(ReadAuthCookie(&cookie));
    EXPECT_TRUE(std::regex_match(cookie, std::regex("^__cookie__:[0-9a-f]{64}$")));
    EXPECT_EQ(Post(R"({"method":"help","id":1})", {BasicAuth(cookie)}).status, 200);
    EXPECT_EQ(Post(R"({"method":"help","id":1})", {BasicAuth("carl:pw")}).status, 200);
    EXPECT_EQ(Post(R"({"method":"help","id":1})", {BasicAuth("carl:pW")}).status, 401);
    const std::string log = Log();
    EXPECT_NE(log.find("No rpcpassword set - using random cookie authentication"), std::string::npos);
    EXPECT_EQ(log.find(cookie.substr(11)), std::string::npos) << "the cookie is never logged";
}

TEST_F(HTTPServerTest, RoutesAndMethods)
{
    ASSERT_TRUE(Start());
    struct Case {
        std::string method, uri;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"POST", "/echo/abc.json", 200, "payload|"},
        {"GET", "/echo/", 200, "payload|"},
        {"PUT", "/echo/x?y=1", 200, "payload|"},
        {"DELETE", "/echo/x", 405, ""},
        {"POST", "/nowhere", 404, ""},
        {"POST", "/ignore", 500, "Unhandled request"},
        {"POST", "/ignore/x", 404, ""}, // an exact route takes nothing longer
        {"POST", "/x", 404, ""},        // nor does "/"
    };
    for (const Case& c : cases) {
        RawReply reply = Exchange(port, MakeRequest(c.method, c.uri, "payload", {"X-Probe: seen"}));
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.uri;
        EXPECT_EQ(reply.body, c.body) << c.method << " " << c.uri;
        if (c.status == 200) {
            EXPECT_EQ(reply.headers["x-rest"], c.uri.substr(6)) << c.uri;
            EXPECT_EQ(reply.headers["x-probe"], "seen");
        }
    }
    EXPECT_NE(Log().find("~HTTPRequest: Unhandled request"), std::string::npos);
}

TEST_F(HTTPServerTest, BodySizeLimit)
{
    ASSERT_TRUE(Start());
    const std::string largest(MAX_HTTP_BODY_SIZE, 'a');
    RawReply ok = Exchange(port, MakeRequest("POST", "/echo/", largest));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body.size(), largest.size() + 1);
    const int before = echoCalls;
    // Too large: refused by the server on the announced length, the handler never runs.
    RawReply big = Exchange(port, "POST /echo/ HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                      std::to_string(MAX_HTTP_BODY_SIZE + 1) + "\r\n\r\nabc");
    EXPECT_NE(big.status, 200);
    EXPECT_EQ(echoCalls, before);
}

TEST_F(HTTPServerTest, WorkQueueDepthExceeded)
{
    ASSERT_TRUE(Start({"-rpcuser=alice", "-rpcpassword=se:cret", "-rpcworkqueue=0", "-rpcthreads=0"}));
    // One worker held in the gate, depth 1: one more request waits, the next is refused at once.
    int a = ConnectLoopback(port);
    SendAll(a, MakeRequest("POST", "/gate", ""));
    ASSERT_TRUE(gate.WaitEntered(1));
    int b = ConnectLoopback(port), c = ConnectLoopback(port);
    SendAll(b, MakeRequest("POST", "/gate", ""));
    SendAll(c, MakeRequest("POST", "/gate", ""));
    pollfd fds[2] = {{b, POLLIN, 0}, {c, POLLIN, 0}};
    ASSERT_EQ(poll(fds, 2, 10000), 1) << "exactly one of the two is answered while the worker is held";
    const int refusedFd = (fds[0].revents & POLLIN) ? b : c;
    const int queuedFd = refusedFd == b ? c : b;
    RawReply refused = ReadOneReply(refusedFd);
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(refused.body, "Work queue depth exceeded");
    gate.Open();
    EXPECT_EQ(ReadOneReply(a).body, "through");
    EXPECT_EQ(ReadOneReply(queuedFd).body, "through");
    close(a);
    close(b);
    close(c);
}

/** True when the peer closed the connection within the time (after any reply bytes). */
bool ClosedWithin(int fd, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) return true;
    }
    return false;
}

TEST_F(HTTPServerTest, UnauthenticatedBodyIsRefusedAtItsHeaders)
{
    ASSERT_TRUE(Start());
    struct Case {
        std::vector<std::string> headers;
        bool pause;
    };
    const Case cases[] = {
        {{}, false},
        {{BasicAuth("alice:wrong")}, true},
        {{"Authorization: Bearer x"}, true},
    };
    for (const Case& c : cases) {
        // A 30 MiB body is announced; only a few bytes of it ever come.
        std::string request = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 31457280\r\n";
        for (const std::string& h : c.headers) request += h + "\r\n";
        request += "\r\n{\"method\":";
        const auto start = std::chrono::steady_clock::now();
        int fd = ConnectLoopback(port);
        SendAll(fd, request);
        RawReply reply = ReadOneReply(fd);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(reply.status, 401) << request;
        EXPECT_EQ(reply.headers["www-authenticate"], "Basic realm=\"jsonrpc\"");
        EXPECT_TRUE(ClosedWithin(fd, 5000)) << "the body is never read: the connection ends";
        // Only a wrong guess waits (that no credentials do not is the gate's, checked above).
        if (c.pause) {
            EXPECT_GE(took, std::chrono::milliseconds(250));
        }
        close(fd);
    }
    // A small whole request is answered the ordinary way and the connection may stay.
    int keep = ConnectLoopback(port);
    SendAll(keep, MakeRequest("POST", "/", "{}", {}, true));
    EXPECT_EQ(ReadOneReply(keep).status, 401);
    SendAll(keep, MakeRequest("POST", "/", R"({"method":"help","id":1})", {BasicAuth("alice:se:cret")}, true));
    EXPECT_EQ(ReadOneReply(keep).status, 200);
    close(keep);
}

// A body delimited by chunks has no length to tell whether it is all there: such a request is
// screened at its headers however its framing is written, a folded header line included.
TEST_F(HTTPServerTest, ChunkedBodiesAreScreenedAtTheirHeaders)
{
    ASSERT_TRUE(Start());
    const std::string framings[] = {
        "Transfer-Encoding: chunked\r\n",
        "transfer-encoding: gzip, CHUNKED\r\n",
        "Transfer-Encoding: gzip,\r\n chunked\r\n",
        "X-Note: a\r\n\tb\r\nTransfer-Encoding: chunked\r\n",
    };
    for (const std::string& framing : framings) {
        // The first chunk announces 4 KiB and brings a few bytes: the rest never comes.
        const std::string request = "POST / HTTP/1.1\r\nHost: x\r\n" + framing + BasicAuth("alice:wrong") +
                                    "\r\n\r\n1000\r\n{\"method\":";
        int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        SendAll(fd, request);
        RawReply reply = ReadOneReply(fd);
        EXPECT_EQ(reply.status, 401) << framing;
        EXPECT_TRUE(ClosedWithin(fd, 5000)) << framing;
        close(fd);
    }
}

TEST_F(HTTPServerTest, WrongPasswordsTakeNoWorkerNorQueuePlace)
{
    ASSERT_TRUE(Start({"-rpcuser=alice", "-rpcpassword=se:cret", "-rpcworkqueue=1", "-rpcthreads=1"}));
    // The one worker is held and the one queue place taken.
    int a = ConnectLoopback(port), b = ConnectLoopback(port);
    SendAll(a, MakeRequest("POST", "/gate", ""));
    ASSERT_TRUE(gate.WaitEntered(1));
    SendAll(b, MakeRequest("POST", "/gate", ""));
    SleepMilliseconds(100);
    // Wrong credentials are still answered 401, all at once after their pause, not one by one:
    // one by one they would take the pause as many times over.
    constexpr int GUESSES = 32;
    std::vector<std::future<RawReply>> guesses;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < GUESSES; ++i) {
        guesses.push_back(std::async(std::launch::async, [this] {
            return Post(R"({"method":"help","id":1})", {BasicAuth("alice:guess")});
        }));
    }
    for (auto& g : guesses) EXPECT_EQ(g.get().status, 401);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250 * GUESSES));
    gate.Open();
    EXPECT_EQ(ReadOneReply(a).body, "through");
    EXPECT_EQ(ReadOneReply(b).body, "through");
    close(a);
    close(b);
}

TEST_F(HTTPServerTest, OtherMethodsAre405AndConnectCloses)
{
    ASSERT_TRUE(Start());
    for (const char* method : {"OPTIONS", "PATCH", "TRACE", "DELETE", "CONNECT"}) {
        int fd = ConnectLoopback(port);
        SendAll(fd, MakeRequest(method, "/echo/x", "", {}, true));
        RawReply reply = ReadOneReply(fd);
        EXPECT_EQ(reply.status, 405) << method;
        if (std::string(method) == "CONNECT") {
            EXPECT_TRUE(ClosedWithin(fd, 3000)) << "a tunnel request's connection is not kept";
        } else {
            SendAll(fd, MakeRequest("POST", "/echo/", "after", {}, true));
            EXPECT_EQ(ReadOneReply(fd).status, 200) << method;
        }
        close(fd);
    }
}

TEST_F(HTTPServerTest, ConnectionCap)
{
    ASSERT_TRUE(Start({"-rpcuser=alice", "-rpcpassword=se:cret", "-rpcmaxconnections=2"}));
    int a = ConnectLoopback(port), b = ConnectLoopback(port);
    for (int i = 0; i < 200 && HTTPOpenConnections() < 2; ++i) SleepMilliseconds(10);
    EXPECT_EQ(HTTPOpenConnections(), 2);
    // The third waits in the backlog until a place is free.
    int c = ConnectLoopback(port);
    ASSERT_GE(c, 0);
    SendAll(c, MakeRequest("POST", "/echo/", "third"));
    pollfd p{c, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 300), 0) << "answered beyond the cap";
    close(a);
    RawReply reply = ReadOneReply(c);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "third|");
    close(b);
    close(c);
    for (int i = 0; i < 200 && HTTPOpenConnections() > 0; ++i) SleepMilliseconds(10);
    EXPECT_EQ(HTTPOpenConnections(), 0);
}

/** The server's end of every accepted connection on the port: this process's TCP sockets whose
 *  local port it is and that do not listen. */
std::vector<int> AcceptedSocketsOnPort(uint16_t port)
{
    std::vector<int> found;
    for (int fd = 0; fd < 4096; ++fd) {
        sockaddr_storage ss{};
        socklen_t len = sizeof(ss);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) continue;
        uint16_t local = 0;
        if (ss.ss_family == AF_INET) {
            local = ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
        } else if (ss.ss_family == AF_INET6) {
            local = ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port);
        }
        int listening = 0;
        socklen_t optlen = sizeof(listening);
        if (local != port || getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optlen) != 0 || listening) continue;
        found.push_back(fd);
    }
    return found;
}

// A reply larger than one of evhttp's 16 KiB writes would wait for the client's delayed
// acknowledgement under Nagle's rule; every accepted connection has it off before it answers.
TEST_F(HTTPServerTest, AcceptedConnectionsSendWithoutDelay)
{
    ASSERT_TRUE(Start());
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i) {
        const int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        clients.push_back(fd);
        // An answer shows the server has taken the connection on.
        SendAll(fd, MakeRequest("POST", "/echo/", std::string(40000, 'a' + i), {}, true));
        RawReply reply = ReadOneReply(fd);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body.size(), 40001u);
    }
    const std::vector<int> accepted = AcceptedSocketsOnPort(port);
    EXPECT_EQ(accepted.size(), clients.size());
    for (int fd : accepted) {
        int noDelay = 0;
        socklen_t len = sizeof(noDelay);
        ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
        EXPECT_NE(noDelay, 0) << "accepted socket " << fd << " still delays small writes";
    }
    for (int fd : clients) close(fd);
}

TEST_F(HTTPServerTest, WholeRequestTimeIsBounded)
{
    ASSERT_TRUE(Start({"-rpcuser=alice", "-rpcpassword=se:cret", "-rpcservertimeout=1"}));
    const std::vector<std::string> trickles = {
        // A header block, one byte at a time.
        MakeRequest("POST", "/echo/", "x"),
        // A body of a route that takes no credentials.
        "POST /echo/ HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'b'),
        // A body with valid credentials.
        "POST / HTTP/1.1\r\nHost: x\r\n" + BasicAuth("alice:se:cret") + "\r\nContent-Length: 100\r\n\r\n" +
            std::string(100, ' '),
    };
    for (const std::string& text : trickles) {
        int fd = ConnectLoopback(port);
        const size_t headEnd = text.find("\r\n\r\n") + 4;
        // Headers at once for the body cases, so that only the body trickles.
        size_t sent = text.compare(0, 12, "POST /echo/ ") == 0 && text.find("Content-Length: 1\r\n") != std::string::npos ? 0 : headEnd;
        SendAll(fd, text.substr(0, sent));
        const auto start = std::chrono::steady_clock::now();
        bool closed = false;
        while (!closed && std::chrono::steady_clock::now() - start < std::chrono::seconds(6) && sent < text.size()) {
            if (send(fd, text.data() + sent, 1, MSG_NOSIGNAL) != 1) break;
            ++sent;
            closed = ClosedWithin(fd, 200);
        }
        if (!closed) closed = ClosedWithin(fd, 3000);
        EXPECT_TRUE(closed) << text.substr(0, 40);
        EXPECT_LT(sent, text.size()) << "the request got through whole";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        close(fd);
    }
}

TEST_F(HTTPServerTest, HaltAnswers503AndTeardownWaitsForWorkers)
{
    ASSERT_TRUE(Start());
    // A kept-alive connection made before the halt.
    int keep = ConnectLoopback(port);
    SendAll(keep, MakeRequest("POST", "/echo/", "one", {}, true));
    EXPECT_EQ(ReadOneReply(keep).status, 200);
    int held = ConnectLoopback(port);
    SendAll(held, MakeRequest("POST", "/gate", ""));
    ASSERT_TRUE(gate.WaitEntered(1));

    HaltHTTPServer();
    HaltHTTPRPC();
    TearDownHTTPRPC();
    EXPECT_EQ(ConnectLoopback(port), -1) << "no longer listening";
    SendAll(keep, MakeRequest("POST", "/echo/", "two", {}, true));
    EXPECT_EQ(ReadOneReply(keep).status, 503);
    close(keep);

    RemoveHTTPRoute("/echo/", false);
    std::future<void> teardown = std::async(std::launch::async, [] { TearDownHTTPServer(); });
    EXPECT_EQ(teardown.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "teardown must wait for the worker inside a handler";
    gate.Open();
    EXPECT_EQ(ReadOneReply(held).body, "through");
    close(held);
    EXPECT_EQ(teardown.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(EventBase(), nullptr);
}

TEST_F(HTTPServerTest, StopAskedBeforeTheLoopRuns)
{
    // The event thread is held before its loop until teardown has asked the loop to end, as a
    // thread scheduled late would be; the loop must still end once it runs. Teardown can only
    // ask through the base: a break or exit flag (which a starting loop clears) or an active
    // event (which it keeps).
    std::atomic<bool> asked{false};
    SetHTTPEventLoopEntryHook([&asked] {
        event_base* base = EventBase();
        for (int i = 0; i < 30000 && !asked; ++i) {
            asked = event_base_got_break(base) || event_base_got_exit(base) ||
                    event_base_get_num_events(base, EVENT_BASE_COUNT_ACTIVE) > 0;
            if (!asked) SleepMilliseconds(1);
        }
    });
    ASSERT_TRUE(Start());
    EXPECT_TRUE(FinishesUnderWatchdog([this] { Stop(); }));
    EXPECT_TRUE(asked) << "teardown never asked the loop to end";
}

TEST_F(HTTPServerTest, StopRightAfterLaunch)
{
    // Nothing between launch and teardown: the event thread is caught wherever it happens to
    // be, not yet started, starting its loop, or waiting in it.
    UseDataDir({"-regtest", "-rpcport=" + std::to_string(port), "-rpcthreads=1"});
    SelectBaseChain(g_chainNameRegtest);
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(SetupHTTPServer());
        ASSERT_TRUE(LaunchHTTPServer());
        ASSERT_TRUE(FinishesUnderWatchdog([] {
            HaltHTTPServer();
            TearDownHTTPServer();
        })) << "round " << i;
    }
}

TEST_F(HTTPServerTest, TimersRunOnTheEventThread)
{
    ASSERT_TRUE(Start());
    std::promise<std::string> ran;
    std::future<std::string> thread = ran.get_future();
    ScheduleRPCTimer("t", [&ran] { ran.set_value(GetCurrentThreadName()); }, 0);
    ASSERT_EQ(thread.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(thread.get(), "vesk-http");

    // A timer replaced before it fires never runs.
    std::atomic<int> fired{0};
    ScheduleRPCTimer("t2", [&fired] { fired += 1; }, 1);
    ScheduleRPCTimer("t2", [&fired] { fired += 10; }, 1);
    SleepMilliseconds(1500);
    EXPECT_EQ(fired, 10);
}

TEST_F(HTTPServerTest, StartupRefusals)
{
    struct Case {
        std::vector<std::string> args;
        const char* text;
    };
    const Case cases[] = {
        {{"-rpcallowip=1.2.3.4/33"}, "Invalid -rpcallowip subnet specification: 1.2.3.4/33. Valid are a single IP"},
        {{"-rpcallowip=somehost"}, "Invalid -rpcallowip subnet specification: somehost."},
        {{"-rpcssl"}, "SSL mode for RPC (-rpcssl) is no longer supported."},
        {{"-rpcssl=1"}, "SSL mode for RPC (-rpcssl) is no longer supported."},
        {{"-rpcport=0"}, "Invalid port specified in -rpcport: '0'"},
        {{"-rpcport=65536"}, "Invalid port specified in -rpcport: '65536'"},
        {{"-rpcport=-1"}, "Invalid port specified in -rpcport: '-1'"},
        {{"-rpcport=90000"}, "Invalid port specified in -rpcport: '90000'"},
        {{"-rpcallowip=127.0.0.1", "-rpcbind=127.0.0.1:70000"}, "Invalid port in -rpcbind: '127.0.0.1:70000'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-regtest"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        UseDataDir(args);
        SelectBaseChain(g_chainNameRegtest);
        std::vector<std::pair<std::string, unsigned int>> shown;
        boost::signals2::scoped_connection conn = g_clientNotifier.ShowMessageBox.connect(
            [&shown](const std::string& message, const std::string& caption, unsigned int style) {
                EXPECT_EQ(caption, "");
                shown.emplace_back(message, style);
                return false;
            });
        EXPECT_FALSE(SetupHTTPServer()) << c.text;
        ASSERT_EQ(shown.size(), 1u) << c.text;
        EXPECT_NE(shown[0].first.find(c.text), std::string::npos) << shown[0].first;
        EXPECT_EQ(shown[0].second, static_cast<unsigned int>(ClientNotifier::MSG_ERROR));
        EXPECT_EQ(EventBase(), nullptr);
    }
}

TEST_F(HTTPServerTest, BindingChoices)
{
    struct Case {
        std::vector<std::string> args;
        bool ipv6Loopback; // listens on ::1 too (when the machine has it)
        const char* warning;
    };
    const std::string p = std::to_string(port);
    const Case cases[] = {
        {{}, true, nullptr},
        {{"-rpcbind=0.0.0.0"}, true, "WARNING: option -rpcbind was ignored because -rpcallowip was not specified"},
        {{"-rpcallowip=10.0.0.0/8"}, true, "WARNING: -rpcallowip was given without -rpcbind: RPC listens on the loopback"},
        {{"-rpcallowip=10.0.0.0/8", "-rpcbind=127.0.0.1:" + p}, false, nullptr},
        {{"-rpcallowip=10.0.0.0/8", "-rpcbind=127.0.0.2:" + p}, false, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-rpcpassword=x"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(Start(args));
        for (const CHTTPEndpoint& ep : HTTPListenEndpoints()) {
            EXPECT_TRUE(ep.address.IsLoopback()) << ep.ToString();
            EXPECT_EQ(ep.port, port);
            if (!c.ipv6Loopback) {
                EXPECT_TRUE(ep.address.IsIPv4()) << ep.ToString();
            }
        }
        EXPECT_FALSE(HTTPListenEndpoints().empty());
        const std::string log = Log();
        if (c.warning) {
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("is not a loopback address"), std::string::npos);
        Stop();
        CloseLogFile();
    }
}

TEST_F(HTTPServerTest, NonLoopbackBindIsWarnedAbout)
{
    // 192.0.2.1 is a documentation address no interface has: the bind fails, so nothing listens
    // beyond loopback, yet the request for it is warned about and the other endpoint still binds.
    const std::string p = std::to_string(port);
    int nShown = 0;
    boost::signals2::scoped_connection conn = g_clientNotifier.ShowMessageBox.connect(
        [&nShown](const std::string&, const std::string&, unsigned int) { return ++nShown < 0; });
    ASSERT_TRUE(Start({"-rpcpassword=x", "-rpcallowip=10.0.0.0/8", "-rpcbind=192.0.2.1:" + p, "-rpcbind=127.0.0.1:" + p}));
    const std::vector<CHTTPEndpoint> eps = HTTPListenEndpoints();
    ASSERT_EQ(eps.size(), 1u);
    EXPECT_EQ(eps[0].ToString(), "127.0.0.1:" + p);
    const std::string log = Log();
    EXPECT_NE(log.find("WARNING: RPC listens on 192.0.2.1, which is not a loopback address"), std::string::npos);
    // With the system's reason; an address asked for fails in the log alone.
    EXPECT_NE(log.find("Binding RPC on address 192.0.2.1 port " + p + " failed: Cannot assign requested address"),
              std::string::npos)
        << log;
    EXPECT_EQ(nShown, 0);
    EXPECT_EQ(log.find("WARNING: RPC listens on 127.0.0.1"), std::string::npos);
}

/** A work item that runs the given function. */
struct FunctionItem : HTTPClosure {
    explicit FunctionItem(std::function<void()> fIn) : f(std::move(fIn)) {}
    void Run() override { f(); }
    std::function<void()> f;
};

TEST(HTTPWorkQueue, DepthAndOrder)
{
    struct Item : HTTPClosure {
        Item(std::vector<int>& outIn, int nIn) : out(outIn), n(nIn) {}
        void Run() override { out.push_back(n); }
        std::vector<int>& out;
        int n;
    };
    std::vector<int> ran;
    WorkQueue<HTTPClosure> queue(2);
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<HTTPClosure> item(new Item(ran, i));
        EXPECT_EQ(queue.TryPush(item), i < 2);
        EXPECT_EQ(item == nullptr, i < 2) << "a refused item stays with the caller";
    }
    std::thread worker([&queue] { queue.WorkerLoop(); });
    while (queue.Depth() > 0) std::this_thread::yield();
    queue.StopRunning();
    queue.WaitForWorkers();
    worker.join();
    EXPECT_EQ(ran, (std::vector<int>{0, 1}));
}

// A burst can fill the queue before a free worker has taken anything; only a queue that is full
// while every worker runs an item, and stays so for the busy wait, refuses.
TEST(HTTPWorkQueue, FullQueueRefusesOnlyWhenEveryWorkerIsBusy)
{
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::vector<int> ran;
    auto record = [&](int n) {
        return [&, n] {
            std::unique_lock<std::mutex> lock(m);
            ran.push_back(n);
            cv.notify_all();
        };
    };
    // A push waits as long as it takes here, so the outcome does not hang on the scheduler.
    WorkQueue<HTTPClosure> queue(1, std::chrono::seconds(60));
    std::thread worker([&queue] { queue.WorkerLoop(); });
    // A first item that has run shows the worker is in its loop; then it is free once it left it.
    std::unique_ptr<HTTPClosure> warm(new FunctionItem(record(0)));
    ASSERT_TRUE(queue.TryPush(warm));
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return !ran.empty(); });
    }
    while (queue.FreeWorkers() < 1) std::this_thread::yield();
    std::unique_ptr<HTTPClosure> held(new FunctionItem([&] {
        std::unique_lock<std::mutex> lock(m);
        ran.push_back(1);
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    }));
    std::unique_ptr<HTTPClosure> second(new FunctionItem(record(2)));
    std::unique_ptr<HTTPClosure> third(new FunctionItem(record(3)));
    EXPECT_TRUE(queue.TryPush(held));
    EXPECT_TRUE(queue.TryPush(second)) << "the free worker makes room for the second item";
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return ran.size() >= 2; });
    }
    EXPECT_FALSE(queue.TryPush(third)) << "the worker runs an item and one waits: full";
    EXPECT_NE(third, nullptr);
    {
        std::unique_lock<std::mutex> lock(m);
        release = true;
        cv.notify_all();
        cv.wait(lock, [&] { return ran.size() >= 3; });
    }
    queue.StopRunning();
    queue.WaitForWorkers();
    worker.join();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

// With every worker busy a push into a full queue waits for one to finish, rather than refusing a
// request the workers would have reached in microseconds.
TEST(HTTPWorkQueue, PushWaitsForABusyWorkerToFinish)
{
    std::mutex m;
    std::condition_variable cv;
    bool release = false, started = false;
    int ran = 0;
    WorkQueue<HTTPClosure> queue(1, std::chrono::seconds(60), std::chrono::seconds(60));
    std::thread worker([&queue] { queue.WorkerLoop(); });
    std::unique_ptr<HTTPClosure> held(new FunctionItem([&] {
        std::unique_lock<std::mutex> lock(m);
        started = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        ++ran;
    }));
    ASSERT_TRUE(queue.TryPush(held));
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return started; });
    }
    auto count = [&] {
        std::unique_lock<std::mutex> lock(m);
        ++ran;
    };
    std::unique_ptr<HTTPClosure> second(new FunctionItem(count));
    ASSERT_TRUE(queue.TryPush(second));
    std::unique_ptr<HTTPClosure> third(new FunctionItem(count));
    bool pushed = false;
    std::thread pusher([&] { pushed = queue.TryPush(third); });
    // The worker is let go only once the push waits on the full queue.
    while (!queue.PushWaiting()) std::this_thread::yield();
    {
        std::unique_lock<std::mutex> lock(m);
        release = true;
        cv.notify_all();
    }
    pusher.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(third, nullptr);
    while (queue.Depth() > 0) std::this_thread::yield();
    queue.StopRunning();
    queue.WaitForWorkers();
    worker.join();
    EXPECT_EQ(ran, 3);
}

// Idle workers sleep; the wake-ups the pusher gives and those a woken worker passes on for the
// items left over must never be lost, whether the workers are busy, on their way or asleep when
// an item comes. A lost one leaves an item in the queue for good, and this test waits for it in
// vain.
TEST(HTTPWorkQueue, NoItemWaitsForAWakeUpThatNeverComes)
{
    std::mutex m;
    std::condition_variable cv;
    int ran = 0;
    WorkQueue<HTTPClosure> queue(64);
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) workers.emplace_back([&queue] { queue.WorkerLoop(); });
    int pushed = 0;
    bool allRan = true;
    for (int round = 0; round < 400 && allRan; ++round) {
        // Bursts of one to six items, some taking a while, then a pause of none, a little or
        // long enough for every worker to be asleep, so that rounds start with workers in every
        // state.
        const int burst = 1 + round % 6;
        for (int i = 0; i < burst; ++i) {
            const bool slow = (round + i) % 5 == 0;
            std::unique_ptr<HTTPClosure> item(new FunctionItem([&, slow] {
                if (slow) std::this_thread::sleep_for(std::chrono::microseconds(200));
                std::unique_lock<std::mutex> lock(m);
                ++ran;
                cv.notify_all();
            }));
            ASSERT_TRUE(queue.TryPush(item));
            ++pushed;
        }
        {
            std::unique_lock<std::mutex> lock(m);
            allRan = cv.wait_for(lock, std::chrono::seconds(20), [&] { return ran == pushed; });
        }
        const auto pause = round % 3 == 0 ? std::chrono::microseconds(0)
                           : round % 3 == 1 ? std::chrono::microseconds(20)
                                            : std::chrono::microseconds(1100);
        if (pause.count()) std::this_thread::sleep_for(pause);
    }
    EXPECT_TRUE(allRan) << ran << " of " << pushed << " items ran";
    queue.StopRunning();
    queue.WaitForWorkers();
    for (std::thread& worker : workers) worker.join();
}

} // namespace
