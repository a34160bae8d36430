/*
 * Tests the Tor control client against a scripted control port on loopback. FakeControlServer runs
 * on its own thread, records the lines it gets and answers from the script, while the client's
 * callbacks run on the test thread whenever RunUntil or RunFor serves the event loop. The tests
 * check three layers: the reply parsers, TorControlConnection with its grouping and limits, and
 * TorController with authentication, service creation, key caching and reconnecting. Much of the
 * client's behaviour is visible only through its log, so many checks look for exact log lines.
 * StartInterruptStop differs in that the client runs its own thread there and the test merely
 * waits.
 */
#include <net/localaddr.h>
#include <net/netbase.h>
#include <net/torcontrol.h>

#include <consensus/chainparams.h>
#include <crypto/hmac_sha256.h>
#include <test/fixtures/log_capture.h>
#include <test/fixtures/ports.h>
#include <util/files.h>
#include <util/strencodings.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <event2/event.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/**
 * A control port on loopback: sends a greeting to each connection it accepts, then answers
 * every line it receives with what the script returns for it.
 */
class FakeControlServer
{
public:
    using Script = std::function<std::string(const std::string& line)>;

    // The socket is already listening when the constructor returns, so a client may connect at
    // once. Pass a port to bring a server up where a client has been failing to connect; 0 picks a
    // reserved one. The script runs on the server thread: whatever it captures must outlive the
    // server and may be shared with the test only through atomics, locks or data that no longer
    // changes.
    explicit FakeControlServer(Script script, std::string greeting = "", uint16_t port = 0)
        : m_script(std::move(script)), m_greeting(std::move(greeting)), m_port(port != 0 ? port : ReserveLoopbackPort())
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(m_listen, 4), 0);
        // Started last, because Serve uses the listening socket and the other members.
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeControlServer()
    {
        // Serve looks at the flag between polls of 20 ms, so the join is normally short. The
        // listening socket is closed only after the join, since the thread polls it until then.
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    std::string Target() const { return "127.0.0.1:" + std::to_string(m_port); }
    // Returns a copy taken under the lock, as the server thread may append at any moment.
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    int Accepted() const { return m_accepted; }
    // Counts connections that ended on the client's side, seen as recv returning 0 or an error.
    // Hang-ups by "<close>" or DropConnection are not counted, so a test can use this to prove
    // that the client closed.
    int Closed() const { return m_closed; }
    /** Hangs up on the current connection. */
    void DropConnection() { m_drop = true; }

private:
    // Handles one connection at a time; a second client waits in the listen backlog until the
    // first is gone. The short poll timeouts let the thread notice m_stop and m_drop while nothing
    // arrives.
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            m_accepted++;
            // A long greeting can block here until the client reads it or hangs up. If it hangs
            // up, SendAll gives up and the loop below sees the closed socket and counts it.
            SendAll(fd, m_greeting);
            std::string buffer;
            bool open = true;
            while (open && !m_stop) {
                // exchange clears the request as it reads it, so one call drops one connection.
                // The flag is looked at only while a connection is being served; a request made
                // between two connections hits the next one.
                if (m_drop.exchange(false)) break;
                pollfd q{fd, POLLIN, 0};
                if (::poll(&q, 1, 20) <= 0) continue;
                char chunk[4096];
                const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
                if (n <= 0) {
                    open = false;
                    m_closed++;
                    break;
                }
                // TCP keeps no line boundaries: a chunk may hold half a line or several, so bytes
                // collect here and complete lines are cut from the front.
                buffer.append(chunk, static_cast<size_t>(n));
                size_t end;
                while ((end = buffer.find("\r\n")) != std::string::npos) {
                    const std::string line = buffer.substr(0, end);
                    buffer.erase(0, end + 2);
                    {
                        // The line is recorded before its answer is made and sent. A test that
                        // waits for a number of lines therefore can't assume the client has seen
                        // the last answer, and must serve the loop a little longer. The lock is
                        // released before the script runs.
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_lines.push_back(line);
                    }
                    const std::string answer = m_script(line);
                    // This break leaves only the loop over buffered lines; open set to false ends
                    // the connection. Lines still in the buffer are dropped unanswered.
                    if (answer == "<close>") {
                        open = false;
                        break;
                    }
                    SendAll(fd, answer);
                }
            }
            ::close(fd);
        }
    }
    static void SendAll(int fd, const std::string& data)
    {
        size_t sent = 0;
        while (sent < data.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
            // closed connection into an error return; otherwise SIGPIPE would end the test
            // program.
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return; // the client hung up
            sent += static_cast<size_t>(n);
        }
    }

    Script m_script;
    std::string m_greeting;
    uint16_t m_port;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_drop{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_closed{0};
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    // Declared last, so the members that the thread uses are initialized before it.
    std::thread m_thread;
};

/** Serves the loop until the condition holds; false after ten seconds. */
bool RunUntil(event_base* base, const std::function<bool()>& done)
{
    // The condition is tested after a non-blocking pass over the loop, so callbacks that are
    // already due run first, on the calling thread. The 2 ms sleep keeps the wait from spinning.
    // The steady clock makes the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        event_base_loop(base, EVLOOP_NONBLOCK);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

/** Serves the loop for a while, for checks that something does not happen. */
void RunFor(event_base* base, int ms)
{
    // RunUntil's own limit still applies, so a period above ten seconds would be cut to ten.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    RunUntil(base, [&] { return std::chrono::steady_clock::now() >= until; });
}

// Owns the event loop that connections and controllers attach to. Those objects are locals of the
// test body, so they are gone before TearDown frees the base; one kept in the fixture would
// outlive its loop.
class TorControlTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        m_base = event_base_new();
        ASSERT_NE(m_base, nullptr);
    }
    void TearDown() override
    {
        event_base_free(m_base);
        UtilEnvironmentTest::TearDown();
    }
    event_base* m_base = nullptr;
};

// ---- parsers ----

TEST(TorControlParsers, ParseReplyMappingTable)
{
    using Map = std::map<std::string, std::string>;
    // Malformed input gives an empty map, even when pairs before the error were fine: "A=1 B"
    // loses A as well. The first "=" splits key from value, so "A=b=c" maps A to "b=c"; an empty
    // key is accepted, and a repeated key keeps its last value.
    const std::vector<std::pair<std::string, Map>> cases = {
        {"", {}},
        {"K=", {{"K", ""}}},
        {"K=\"a\\\"b\"", {{"K", "a\\\"b"}}}, // escapes are kept, not undone
        {"K=\"a\\", {}},                      // cut short inside an escape
        {"A=\"x", {}},                        // no closing quote
        {"A=1 B", {}},                        // B has no "="
        {"METHODS=COOKIE,SAFECOOKIE COOKIEFILE=\"/home/u/.tor/control auth cookie\"",
         {{"METHODS", "COOKIE,SAFECOOKIE"}, {"COOKIEFILE", "/home/u/.tor/control auth cookie"}}},
        {"A=b=c =v", {{"A", "b=c"}, {"", "v"}}},
        {"A=1 A=2", {{"A", "2"}}},
        {"ServiceID=abc PrivateKey=RSA1024:MIIC", {{"ServiceID", "abc"}, {"PrivateKey", "RSA1024:MIIC"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseReplyMapping(c.first), c.second) << c.first;
}

TEST(TorControlParsers, SplitReplyLineTable)
{
    using Split = std::pair<std::string, std::string>;
    // The split is at the first blank, which belongs to neither part. Further blanks stay with the
    // rest, so "A  B" gives " B", and a line without a blank is all type.
    const std::vector<std::pair<std::string, Split>> cases = {
        {"AUTH METHODS=NULL", {"AUTH", "METHODS=NULL"}},
        {"VERSION", {"VERSION", ""}},
        {" X", {"", "X"}},
        {"A  B", {"A", " B"}},
        {"", {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitReplyLine(c.first), c.second) << c.first;
}

// ---- connection ----

struct Received {
    // Handler replies and asynchronous events are kept apart, so a message delivered to the wrong
    // side is noticed.
    std::vector<TorControlReply> replies;
    std::vector<TorControlReply> events;
};

TEST_F(TorControlTest, RepliesAreGroupedAndGoToTheirHandlersInOrder)
{
    // Between them the answers mix line ends, with a bare "\n" after 250-B, put an event in the
    // middle of a wait, and use a data block. The last one carries a further reply that nobody
    // asked for. A command missing from the map would make at() throw on the server thread and end
    // the program.
    const std::map<std::string, std::string> answers = {
        {"ONE", "250 OK\r\n"},
        {"TWO", "250-A\r\n250-B\n250 OK\r\n"},
        {"THREE", "250\r\n650 STATUS_CLIENT NOTICE\r\n250 \r\n"},
        {"FOUR", "250-x\ry\r\n250+data=\r\nkey=value\r\nabc def\r\n.\r\n250 OK\r\n250 unasked\r\n"},
    };
    FakeControlServer server([&](const std::string& l) { return answers.at(l); });
    TorControlConnection conn(m_base);
    Received got;
    bool connected = false;
    conn.asyncEvents.connect([&](TorControlConnection&, const TorControlReply& r) { got.events.push_back(r); });
    CConsoleLogCapture log({"tor"});
    ASSERT_TRUE(conn.Open(server.Target(), [&](TorControlConnection&) { connected = true; }, [](TorControlConnection&) {}));
    ASSERT_TRUE(RunUntil(m_base, [&] { return connected; }));
    const auto handler = [&](TorControlConnection&, const TorControlReply& r) { got.replies.push_back(r); };
    // Sent without waiting in between, so several handlers can be pending at once and replies have
    // to be matched to them in the order of sending.
    for (const char* command : {"ONE", "TWO", "THREE", "FOUR"}) ASSERT_TRUE(conn.Send(command, handler));
    ASSERT_TRUE(RunUntil(m_base, [&] { return got.replies.size() == 4; }));
    // Gives the unasked reply that follows the fourth one time to be handled before the log is
    // read.
    RunFor(m_base, 50);
    const std::string text = log.Finish();

    EXPECT_EQ(server.Lines(), (std::vector<std::string>{"ONE", "TWO", "THREE", "FOUR"}));
    EXPECT_EQ(got.replies[0].code, 250);
    EXPECT_EQ(got.replies[0].lines, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(got.replies[1].lines, (std::vector<std::string>{"A", "B", "OK"}));
    // The three-byte line is skipped, the 650 reply is an event, the handler waits for 250.
    ASSERT_EQ(got.events.size(), 1u);
    EXPECT_EQ(got.events[0].code, 650);
    EXPECT_EQ(got.events[0].lines, (std::vector<std::string>{"STATUS_CLIENT NOTICE"}));
    EXPECT_EQ(got.replies[2].code, 250);
    // "250 " has a code and no text; it is a valid final line and yields one empty string, not an
    // empty list.
    EXPECT_EQ(got.replies[2].lines, (std::vector<std::string>{""}));
    // A lone carriage return stays in the line; a data block's lines need no code, give their
    // text after the fourth character and end nothing, not even with a space there; its lone "."
    // is skipped.
    EXPECT_EQ(got.replies[3].lines, (std::vector<std::string>{"x\ry", "data=", "value", "def", "OK"}));
    EXPECT_EQ(got.replies[3].code, 250);
    EXPECT_NE(text.find("tor: Received unexpected sync reply 250\n"), std::string::npos);
}

TEST_F(TorControlTest, SendWithoutConnectionAndUnparsableTargets)
{
    TorControlConnection conn(m_base);
    // With no connection the command is refused, not queued for later.
    EXPECT_FALSE(conn.Send("PROTOCOLINFO 1", [](TorControlConnection&, const TorControlReply&) {}));
    // A host name with a port, port 0, a port above 65535 and a name without a port. Open reports
    // the failure by its return value alone; the loop is then served to show that neither callback
    // follows later.
    for (const std::string target : {"localhost:9051", "127.0.0.1:0", "127.0.0.1:65536", "tor.example"}) {
        CConsoleLogCapture log;
        bool called = false;
        EXPECT_FALSE(conn.Open(target, [&](TorControlConnection&) { called = true; }, [&](TorControlConnection&) { called = true; }));
        RunFor(m_base, 20);
        EXPECT_FALSE(called);
        EXPECT_NE(log.Finish().find("tor: Error parsing socket address " + target + "\n"), std::string::npos);
    }
}

/** Over-long lines and replies, and lines without a code: the connection is closed with a log line,
 * and no callback runs. */
TEST_F(TorControlTest, LineAndReplyLimits)
{
    struct Case {
        std::string name;
        std::string greeting;
        std::string answer;
        // True when the connection must survive. Otherwise the greeting by itself must make the
        // client hang up, and answer is not used.
        bool kept;
        std::string logged;
    };
    std::string bigReply;
    // No single line comes near the line limit, but 10000 lines of 1002 bytes make about 10 MB, so
    // only the limit on the whole reply can stop this one.
    for (int i = 0; i < 10000; i++) bigReply += "250-" + std::string(996, 'r') + "\r\n";
    // The "250-" prefix counts towards the line length: 4 plus MAX_LINE_LENGTH - 4 characters is
    // exactly the limit and is kept, while one more byte closes the connection before any line end
    // has come.
    const std::vector<Case> cases = {
        {"100000 unterminated bytes", "250-" + std::string(MAX_LINE_LENGTH - 4, 'x'), "\r\n250 OK\r\n", true, ""},
        {"100001 unterminated bytes", "250-" + std::string(MAX_LINE_LENGTH - 3, 'x'), "", false,
         "tor: Disconnecting because MAX_LINE_LENGTH exceeded\n"},
        {"10 MB without a line end", std::string(10 * 1000 * 1000, 'x'), "", false,
         "tor: Disconnecting because MAX_LINE_LENGTH exceeded\n"},
        {"10 MB reply of short lines", bigReply, "", false,
         "tor: Disconnecting because a reply exceeded 1000000 bytes\n"},
        {"a line without a code", "250-A\r\nxyz no code\r\n250 OK\r\n", "", false,
         "tor: Disconnecting because a reply line has no status code\n"},
        {"a short line without a code", "25\r\n", "", false, "tor: Disconnecting because a reply line has no status code\n"},
        {"an empty line", "\r\n", "", false, "tor: Disconnecting because a reply line has no status code\n"},
        {"a code after a blank", " 250 OK\r\n", "", false, "tor: Disconnecting because a reply line has no status code\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeControlServer server([&](const std::string&) { return c.answer; }, c.greeting);
        TorControlConnection conn(m_base);
        bool connected = false, disconnected = false;
        std::vector<TorControlReply> replies;
        CConsoleLogCapture log;
        ASSERT_TRUE(conn.Open(server.Target(), [&](TorControlConnection&) { connected = true; },
                              [&](TorControlConnection&) { disconnected = true; }));
        ASSERT_TRUE(RunUntil(m_base, [&] { return connected; }));
        if (c.kept) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let the line arrive first
            // The greeting is still an unfinished line at this point. The server's answer begins
            // with the line end that completes it, so the long line and "OK" together form the
            // reply to this command, which is why two lines are expected.
            ASSERT_TRUE(conn.Send("GETINFO version", [&](TorControlConnection&, const TorControlReply& r) { replies.push_back(r); }));
            ASSERT_TRUE(RunUntil(m_base, [&] { return !replies.empty(); }));
            log.Finish();
            EXPECT_EQ(replies[0].code, 250);
            ASSERT_EQ(replies[0].lines.size(), 2u);
            EXPECT_EQ(replies[0].lines[0].size(), MAX_LINE_LENGTH - 4);
            EXPECT_EQ(server.Closed(), 0);
        } else {
            // The greeting alone closes it.
            const bool closed = RunUntil(m_base, [&] { return server.Closed() == 1; });
            // Closed() is 1 only after the server saw the client hang up, so the reason has been
            // logged by the time the text is taken.
            const std::string text = log.Finish();
            ASSERT_TRUE(closed);
            EXPECT_NE(text.find(c.logged), std::string::npos);
            EXPECT_TRUE(replies.empty());
            EXPECT_FALSE(disconnected) << "the owner is not told, so it does not reconnect";
            // A connection closed for breaking a limit behaves like one that was never opened.
            EXPECT_FALSE(conn.Send("X", [](TorControlConnection&, const TorControlReply&) {}));
        }
    }
}

// ---- controller ----

std::string Hex(const std::vector<unsigned char>& v) { return ToHex(v); }

// The key is the text itself, without a terminating NUL; the result is the full 32 bytes.
std::vector<unsigned char> Hmac(const std::string& key, const std::vector<unsigned char>& message)
{
    CHmacSha256Hasher h(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    h.Update(message.data(), message.size());
    std::vector<unsigned char> out(32);
    h.Finish(out.data());
    return out;
}

// Adds what a controller needs beyond the event loop: chain parameters, a data directory for the
// key file and an empty table of local addresses. That table is shared by the whole process, so it
// is cleared on both sides of a test; several tests expect it to be empty or to hold exactly one
// entry.
class TorControllerTest : public TorControlTest
{
protected:
    void SetUp() override
    {
        TorControlTest::SetUp();
        SelectBaseChain(g_chainNameRegtest);
        SelectChainParams("regtest");
        UseDataDir({"-regtest"});
        ResetLocalAddresses();
    }
    void TearDown() override
    {
        ResetLocalAddresses();
        SelectChainParams("main");
        TorControlTest::TearDown();
    }
    std::string KeyPath() const { return (GetDataDirectory() / "onion_private_key").string(); }

    // Builds a complete PROTOCOLINFO reply around the given AUTH text, such as METHODS=NULL. The
    // version it states is the one that the log check for the connected Tor expects.
    static std::string ProtocolInfo(const std::string& auth)
    {
        return "250-PROTOCOLINFO 1\r\n250-AUTH " + auth + "\r\n250-VERSION Tor=\"0.4.8.9\"\r\n250 OK\r\n";
    }
};

// Sixteen base32 characters, the length of a version 2 onion name, so that with ".onion" appended
// it parses as a usable endpoint.
const std::string kServiceId = "abcdefghijklmnop";

TEST_F(TorControllerTest, NullAuthCreatesServiceWritesKeyAndAdvertisesIt)
{
    const std::string created = "250-ServiceID=" + kServiceId + "\r\n250-PrivateKey=RSA1024:KEYBLOB\r\n250 OK\r\n";
    FakeControlServer server([&](const std::string& l) -> std::string {
        if (l == "PROTOCOLINFO 1") return ProtocolInfo("METHODS=NULL,HASHEDPASSWORD");
        if (l == "AUTHENTICATE") return "250 OK\r\n";
        // A private key comes back only when a new one was requested, as on the first run. On the
        // second run the client offers its cached key and the reply holds just the service ID.
        if (l.rfind("ADD_ONION ", 0) == 0) return l.find("NEW:") != std::string::npos ? created : "250-ServiceID=" + kServiceId + "\r\n250 OK\r\n";
        return "510 Unrecognized command\r\n";
    });
    const CNetworkEndpoint onion = ParseEndpointNumeric(kServiceId + ".onion", 25555);
    ASSERT_TRUE(onion.IsUsable());
    // The data directory survives from run to run but the controller doesn't, so the second run
    // can know the key only from the file.
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        CConsoleLogCapture log({"tor"});
        {
            TorController controller(m_base, server.Target());
            ASSERT_TRUE(RunUntil(m_base, [&] { return controller.Service().IsUsable(); }));
            EXPECT_EQ(controller.Service(), onion);
            // A copy of the table, so the checks work on a fixed state.
            const auto table = CopyLocalAddresses();
            ASSERT_EQ(table.count(onion), 1u);
            EXPECT_EQ(table.at(onion).nAddrScore, LOCAL_SCORE_MANUAL);
        }
        // Destroying the controller withdraws the address.
        EXPECT_EQ(CopyLocalAddresses().count(onion), 0u);
        const std::string text = log.Finish();
        EXPECT_NE(text.find("tor: Connected to Tor version 0.4.8.9\n"), std::string::npos);
        EXPECT_NE(text.find("tor: Using NULL authentication\n"), std::string::npos);
        EXPECT_NE(text.find("tor: Got service ID " + kServiceId + ", advertising service " + onion.ToString() + "\n"),
                  std::string::npos);
        // The key Tor returned on the first run is kept, and written again, when none comes back.
        EXPECT_EQ(ReadWholeFile(KeyPath()), "RSA1024:KEYBLOB");
        struct stat st {};
        ASSERT_EQ(::stat(KeyPath().c_str(), &st), 0);
        // Readable and writable by the owner alone, since the file holds the private key of the
        // service.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The directory must hold no leftover temporary file once the key has been written.
        for (const auto& entry : boost::filesystem::directory_iterator(boost::filesystem::path(KeyPath()).parent_path())) {
            EXPECT_FALSE(ReplacementFile::IsTempName(entry.path().filename().string())) << entry.path();
        }
        if (run == 1) {
            EXPECT_NE(text.find("tor: Reading cached private key from " + KeyPath() + "\n"), std::string::npos);
        }
    }
    const std::vector<std::string> lines = server.Lines();
    // Three lines per run: PROTOCOLINFO, AUTHENTICATE and ADD_ONION. Index 2 is the first run's
    // request for a new key, and index 5 is the second run's request with the cached one.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "ADD_ONION NEW:RSA1024 Port=25555,127.0.0.1:25555");
    EXPECT_EQ(lines[5], "ADD_ONION RSA1024:KEYBLOB Port=25555,127.0.0.1:25555");
}

TEST_F(TorControllerTest, RefusedServiceIsLoggedAndTheControllerStaysIdle)
{
    // Code 510 gets its own message, which points to an old Tor; another error code such as 512 is
    // logged by its number.
    for (const auto& c : std::vector<std::pair<std::string, std::string>>{
             {"512 Invalid key type\r\n", "tor: Add onion failed; error code 512\n"},
             {"510 Unrecognized command \"ADD_ONION\"\r\n",
              "tor: Add onion failed with unrecognized command (You probably need to upgrade Tor)\n"}}) {
        FakeControlServer server([&](const std::string& l) -> std::string {
            if (l == "PROTOCOLINFO 1") return ProtocolInfo("METHODS=NULL");
            if (l == "AUTHENTICATE") return "250 OK\r\n";
            return c.first;
        });
        CConsoleLogCapture log;
        TorController controller(m_base, server.Target());
        ASSERT_TRUE(RunUntil(m_base, [&] { return server.Lines().size() == 3; }));
        // The third line is recorded before the refusal is sent, so the loop must run on for the
        // client to read and log it.
        RunFor(m_base, 50);
        EXPECT_NE(log.Finish().find(c.second), std::string::npos);
        EXPECT_FALSE(controller.Service().IsUsable());
        EXPECT_TRUE(CopyLocalAddresses().empty());
        EXPECT_FALSE(boost::filesystem::exists(KeyPath()));
        EXPECT_EQ(server.Closed(), 0) << "the connection stays open";
        // -1 is the value before any reconnect was scheduled. A refusal isn't a lost connection,
        // so no retry is armed.
        EXPECT_EQ(controller.LastReconnectDelayMs(), -1);
    }
}

/** A control port that checks the client's SAFECOOKIE proof with the protocol's own keys. */
struct SafeCookiePort {
    // The test fills in the cookie, nonce and tamper flag before the server thread starts, so they
    // need no lock.
    std::vector<unsigned char> cookie;
    std::vector<unsigned char> serverNonce = std::vector<unsigned char>(32, 0x5a);
    bool tamperServerHash = false;
    // Written on the server thread and read by the test while that thread still runs, hence
    // atomic.
    std::atomic<bool> clientProofValid{false};

    // Expects the challenge before AUTHENTICATE, because the challenge stores the client's nonce
    // and the proof that must follow. Any line that is neither of these gets the reply for a
    // created service.
    std::string Answer(const std::string& l)
    {
        static const std::string prefix = "AUTHCHALLENGE SAFECOOKIE ";
        if (l.rfind(prefix, 0) == 0) {
            m_clientNonce = DecodeHexString(l.substr(prefix.size()));
            // Both proofs cover the same bytes in the same order: cookie, client nonce, server
            // nonce. Only the HMAC key differs, so one side's proof can't be passed off as the
            // other's.
            std::vector<unsigned char> message = cookie;
            message.insert(message.end(), m_clientNonce.begin(), m_clientNonce.end());
            message.insert(message.end(), serverNonce.begin(), serverNonce.end());
            std::vector<unsigned char> hash = Hmac("Tor safe cookie authentication server-to-controller hash", message);
            // Flips one bit in the last byte, so a client that compared only the beginning of the
            // hash would fail the test.
            if (tamperServerHash) hash[31] ^= 1;
            m_expectedClient = Hmac("Tor safe cookie authentication controller-to-server hash", message);
            return "250 AUTHCHALLENGE SERVERHASH=" + Hex(hash) + " SERVERNONCE=" + Hex(serverNonce) + "\r\n";
        }
        if (l.rfind("AUTHENTICATE ", 0) == 0) {
            // 13 is the length of "AUTHENTICATE " with its blank. The nonce check rejects a proof
            // that comes without a preceding challenge, when both stored values are still empty.
            clientProofValid = m_clientNonce.size() == 32 && l.substr(13) == Hex(m_expectedClient);
            return clientProofValid ? "250 OK\r\n" : "515 Authentication failed\r\n";
        }
        return "250-ServiceID=" + kServiceId + "\r\n250-PrivateKey=RSA1024:K\r\n250 OK\r\n";
    }

private:
    std::vector<unsigned char> m_clientNonce, m_expectedClient;
};

TEST_F(TorControllerTest, SafeCookieAuthentication)
{
    struct Case {
        std::string name;
        size_t cookieSize; // 0: no file
        size_t nonceSize;
        bool tamper;
        // Shows how far the exchange gets: 1 stops after PROTOCOLINFO because of the cookie file,
        // 2 stops after AUTHCHALLENGE because of the server's answer, and 4 runs on through
        // AUTHENTICATE to ADD_ONION.
        size_t commands; // lines the port receives
        std::string logged;
    };
    const std::string cookiePath = (m_dir.Path() / "control_auth_cookie").string();
    const std::vector<Case> cases = {
        {"valid", 32, 32, false, 4, "tor: Authentication succesful\n"},
        {"31-byte cookie", 31, 32, false, 1,
         "tor: Authentication cookie " + cookiePath + " is not exactly 32 bytes, as the control protocol requires\n"},
        {"33-byte cookie", 33, 32, false, 1,
         "tor: Authentication cookie " + cookiePath + " is not exactly 32 bytes, as the control protocol requires\n"},
        {"no cookie file", 0, 32, false, 1,
         "tor: Authentication cookie " + cookiePath + " could not be opened (check permissions)\n"},
        {"31-byte server nonce", 32, 31, false, 2, "tor: ServerNonce is not 32 bytes, as the control protocol requires\n"},
        {"wrong server hash", 32, 32, true, 2, "does not match expected ServerHash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the previous case, which the case without a cookie depends on.
        boost::filesystem::remove(cookiePath);
        SafeCookiePort port;
        port.cookie.assign(32, 0);
        // Gives 32 different bytes, from 1 to 218, so a swapped or shifted cookie changes the
        // hash.
        for (size_t i = 0; i < 32; i++) port.cookie[i] = static_cast<unsigned char>(i * 7 + 1);
        if (c.cookieSize != 0) {
            std::string bytes(port.cookie.begin(), port.cookie.end());
            // Cuts or extends the real cookie: 31 drops its last byte and 33 appends a "z". The
            // port keeps the full 32 bytes.
            bytes.resize(c.cookieSize, 'z');
            WriteWholeFile(cookiePath, bytes);
        }
        port.serverNonce.resize(c.nonceSize);
        port.tamperServerHash = c.tamper;
        FakeControlServer server([&](const std::string& l) -> std::string {
            // SAFECOOKIE wins over HASHEDPASSWORD even with a password set; COOKIE is never used.
            if (l == "PROTOCOLINFO 1") return ProtocolInfo("METHODS=COOKIE,SAFECOOKIE,HASHEDPASSWORD COOKIEFILE=\"" + cookiePath + "\"");
            return port.Answer(l);
        });
        SetCommandLine({"-datadir=" + m_dir.Path().string(), "-regtest", "-torpassword=secret", "-onion=127.0.0.1:9999"});
        CConsoleLogCapture log({"tor"});
        TorController controller(m_base, server.Target());
        ASSERT_TRUE(RunUntil(m_base, [&] { return server.Lines().size() >= c.commands; }));
        if (c.commands == 4) {
            ASSERT_TRUE(RunUntil(m_base, [&] { return controller.Service().IsUsable(); }));
        }
        // Leaves time for the last answer to be handled and for any line too many to arrive; the
        // exact count below relies on it.
        RunFor(m_base, 50);
        EXPECT_NE(log.Finish().find(c.logged), std::string::npos);
        const std::vector<std::string> lines = server.Lines();
        EXPECT_EQ(lines.size(), c.commands);
        if (lines.size() >= 2) {
            // The client nonce is 32 bytes, sent as 64 hex digits.
            EXPECT_EQ(lines[1].size(), std::string("AUTHCHALLENGE SAFECOOKIE ").size() + 64);
        }
        EXPECT_EQ(port.clientProofValid.load(), c.commands == 4);
    }
}

TEST_F(TorControllerTest, PasswordAndUnsupportedMethods)
{
    struct Case {
        std::string methods;
        std::string password;
        // Compared with the whole second line, quoting included: a quote inside the password is
        // sent with a backslash before it.
        std::string sent; // second line, empty when nothing is sent
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"METHODS=HASHEDPASSWORD", "pa\"ss\\w", "AUTHENTICATE \"pa\\\"ss\\w\"", "tor: Using HASHEDPASSWORD authentication\n"},
        {"METHODS=HASHEDPASSWORD", "", "",
         "tor: Password authentication required, but no password provided with -torpassword\n"},
        {"METHODS=COOKIE COOKIEFILE=\"/nonexistent\"", "x", "", "tor: No supported authentication method\n"},
        {"METHODS=\"NULL", "", "", "tor: No supported authentication method\n"}, // malformed: no methods
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.methods);
        FakeControlServer server([&](const std::string& l) -> std::string {
            // Refuses the password too, so the first case also covers the log line for a failed
            // authentication.
            return l == "PROTOCOLINFO 1" ? ProtocolInfo(c.methods) : "515 Authentication failed\r\n";
        });
        std::vector<std::string> args{"-datadir=" + m_dir.Path().string(), "-regtest"};
        if (!c.password.empty()) args.push_back("-torpassword=" + c.password);
        SetCommandLine(args);
        CConsoleLogCapture log({"tor"});
        TorController controller(m_base, server.Target());
        // Waits for the least number of lines the case must produce; the exact number is checked
        // after the extra loop time, when a surplus line would have shown up.
        ASSERT_TRUE(RunUntil(m_base, [&] { return server.Lines().size() >= (c.sent.empty() ? 1u : 2u); }));
        RunFor(m_base, 50);
        const std::string text = log.Finish();
        EXPECT_NE(text.find(c.logged), std::string::npos);
        const std::vector<std::string> lines = server.Lines();
        if (c.sent.empty()) {
            EXPECT_EQ(lines.size(), 1u);
        } else {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[1], c.sent);
            EXPECT_NE(text.find("tor: Authentication failed\n"), std::string::npos);
        }
    }
}

TEST_F(TorControllerTest, ReconnectDelaysGrowUntilAConnectionSucceeds)
{
    // Nothing listens on this port yet, so the attempts in the loop below fail until the server is
    // created on it further down.
    const uint16_t port = ReserveLoopbackPort();
    const std::string target = "127.0.0.1:" + std::to_string(port);
    TorController controller(m_base, target);
    std::vector<int64_t> delays;
    for (int i = 0; i < 4; i++) {
        // Waits for the delay to differ from the last one seen, starting from -1. This works
        // because the growing delays never repeat.
        ASSERT_TRUE(RunUntil(m_base, [&] { return controller.LastReconnectDelayMs() != (delays.empty() ? -1 : delays.back()); }));
        delays.push_back(controller.LastReconnectDelayMs());
        // Skips the armed wait instead of sitting it out. It isn't called after the fourth delay,
        // so no new attempt is forced before the list is checked.
        if (i < 3) controller.ReconnectNow();
    }
    // Grows by half each time: 1000, 1500, 2250, 3375.
    EXPECT_EQ(delays, (std::vector<int64_t>{1000, 1500, 2250, 3375}));

    // One established connection resets the delay, even though nothing else succeeds.
    FakeControlServer server([](const std::string&) { return std::string("<close>"); }, "", port);
    controller.ReconnectNow();
    // The server hangs up on the first line it gets. The wait scheduled after that must be 1000
    // again, not 5062 or so, which shows that merely connecting has reset the growth.
    ASSERT_TRUE(RunUntil(m_base, [&] { return controller.LastReconnectDelayMs() == 1000; }));
    EXPECT_EQ(server.Accepted(), 1);
}

TEST_F(TorControllerTest, DroppedConnectionWithdrawsTheAddressAndPublishesAgain)
{
    FakeControlServer server([&](const std::string& l) -> std::string {
        if (l == "PROTOCOLINFO 1") return ProtocolInfo("METHODS=NULL");
        if (l == "AUTHENTICATE") return "250 OK\r\n";
        // Leaves out the private key, so nothing is cached and the second connection has to ask
        // for a new key again.
        return "250-ServiceID=" + kServiceId + "\r\n250 OK\r\n";
    });
    TorController controller(m_base, server.Target());
    ASSERT_TRUE(RunUntil(m_base, [&] { return controller.Service().IsUsable(); }));
    EXPECT_EQ(CopyLocalAddresses().size(), 1u);
    // Only sets a flag; the server thread acts on it at its next poll, so the effect has to be
    // waited for.
    server.DropConnection();
    ASSERT_TRUE(RunUntil(m_base, [&] { return !controller.Service().IsUsable(); }));
    EXPECT_TRUE(CopyLocalAddresses().empty());
    // The lost connection had been established, so its first retry uses the starting delay.
    EXPECT_EQ(controller.LastReconnectDelayMs(), 1000);
    // The armed timer reconnects and the same service is published again.
    ASSERT_TRUE(RunUntil(m_base, [&] { return controller.Service().IsUsable(); }));
    EXPECT_EQ(server.Accepted(), 2);
    EXPECT_EQ(server.Lines().back(), "ADD_ONION NEW:RSA1024 Port=25555,127.0.0.1:25555")
        << "no key came back, so none was cached";
    EXPECT_FALSE(boost::filesystem::exists(KeyPath()));
}

TEST_F(TorControllerTest, AddOnionReplyWithoutServiceIdPublishesNothing)
{
    FakeControlServer server([&](const std::string& l) -> std::string {
        if (l == "PROTOCOLINFO 1") return ProtocolInfo("METHODS=NULL");
        if (l == "AUTHENTICATE") return "250 OK\r\n";
        // "*" is outside the base32 alphabet, so the ID can't become an onion endpoint even though
        // the reply itself reports success.
        return "250-ServiceID=not*base32\r\n250 OK\r\n";
    });
    CConsoleLogCapture log;
    TorController controller(m_base, server.Target());
    ASSERT_TRUE(RunUntil(m_base, [&] { return server.Lines().size() == 3; }));
    RunFor(m_base, 50);
    EXPECT_NE(log.Finish().find("tor: ADD_ONION reply has no usable service ID\n"), std::string::npos);
    EXPECT_TRUE(CopyLocalAddresses().empty());
    EXPECT_FALSE(boost::filesystem::exists(KeyPath()));
}

TEST_F(TorControlTest, StartInterruptStop)
{
    // Sets the chain explicitly, as this test uses the plain fixture and not the one that selects
    // regtest.
    SelectChainParams("main");
    // Without a start both do nothing.
    TorControlInterrupt();
    TorControlStop();
    FakeControlServer server([](const std::string& l) -> std::string {
        // ADD_ONION also gets a bare "250 OK" with no service ID. Three lines are all this test
        // needs, so no service has to come into being.
        return l == "PROTOCOLINFO 1" ? "250-AUTH METHODS=NULL\r\n250 OK\r\n" : "250 OK\r\n";
    });
    SetCommandLine({"-datadir=" + m_dir.Path().string(), "-torcontrol=" + server.Target()});
    CConsoleLogCapture log;
    TorControlStart();
    // The client runs its own event loop on its own thread here, so the test sleeps and checks
    // instead of serving m_base.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.Lines().size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(server.Lines().size(), 3u);
    // The interrupt comes first to end the loop; Stop follows, and the thread's exit line must
    // already be in the log when it returns.
    TorControlInterrupt();
    TorControlStop();
    const std::string text = log.Finish();
    EXPECT_NE(text.find("tor: Thread interrupt\n"), std::string::npos);
    EXPECT_NE(text.find("torcontrol thread exit\n"), std::string::npos);
}

} // namespace
