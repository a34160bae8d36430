/*
 * Follows an alert from its key to a peer: TakeAlertKeyOption moves the key out of the options,
 * SignAlert signs with it, and RelayToPeer or ThreadSendAlert then relays or prints the result.
 * The fixture sets the network to regtest and the clock to NOW, so that key formats and deadlines
 * are fixed. A key stays held after it is taken, so it has to be forgotten between cases and
 * tests.
 */
#include <p2p/sendalert.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <key/key.h>
#include <p2p/alert.h>
#include <p2p/messages.h>
#include <net/net.h>
#include <net/netbase.h>
#include <test/fixtures/alert_key.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/log_capture.h>
#include <util/config.h>
#include <util/time.h>
#include <util/timedata.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// The deadlines are counted from here: relaying ends 900 seconds later, and the alert expires
// after 108000 seconds, which is 30 hours.
constexpr int64_t NOW = 1700000000;

class SendAlertTest : public EllipticCurveTestOf<UtilEnvironmentTest>
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        SelectChainParams("regtest");
        SetMockedTime(NOW);
    }
    void TearDown() override
    {
        // The key, clock and network are all held outside the fixture and would otherwise carry
        // over into the next test.
        ForgetAlertKey();
        SetMockedTime(0);
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }
    // Takes -alertkey as start-up does; returns the log.
    std::string Take(const std::vector<std::string>& args, const std::string& config = "", int mode = 0600)
    {
        const boost::filesystem::path conf = m_dir.Path() / "vesk.conf";
        {
            // The inner block closes the file, so its text is written out before the mode is set
            // and the file is read.
            std::ofstream file(conf.string());
            file << config;
        }
        // Set explicitly because the mode a file is created with depends on the umask, and the
        // warning about other readers depends on these bits.
        EXPECT_EQ(::chmod(conf.string().c_str(), mode), 0);
        UseDataDir(args);
        ReadConfigurationFile();
        // Opened after the options are read, so the returned log holds only what
        // TakeAlertKeyOption writes.
        CConsoleLogCapture capture;
        TakeAlertKeyOption();
        return capture.Finish();
    }
    // Signs the upgrade alert; returns what was printed.
    static std::string Sign(CAlert& alert, bool& ok)
    {
        FillUpgradeAlert(alert);
        // SignAlert reports a failure on standard output and not through its result alone, so the
        // text is captured as well.
        testing::internal::CaptureStdout();
        ok = alert.SignAlert();
        return testing::internal::GetCapturedStdout();
    }

};

} // namespace

TEST_F(SendAlertTest, KeyIsTakenOutOfTheOptions)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string config;
        int mode;
        bool fromCommandLine, readableConfig;
    };
    const std::string key = REGTEST_ALERT_SECRET;
    // Group access is enough to count as readable by others: 0640 gives the warning, 0600 does
    // not. The third row also has blanks before the name and around the equals sign, which must
    // not end up in the key.
    const std::vector<Case> cases = {
        {"command line", {"-alertkey=" + key}, "", 0600, true, false},
        {"private configuration file", {}, "alertkey=" + key + "\n", 0600, false, false},
        {"configuration file others can read", {}, "  alertkey = " + key + "\n", 0644, false, true},
        {"both", {"-alertkey=" + key}, "alertkey=" + key + "\n", 0640, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = Take(c.args, c.config, c.mode);
        EXPECT_EQ(log.find("Warning: -alertkey was given on the command line") != std::string::npos, c.fromCommandLine);
        EXPECT_EQ(log.find("holds -alertkey and can be read by other users") != std::string::npos, c.readableConfig);
        // The warnings may name the option but must not show the key.
        EXPECT_EQ(log.find(key), std::string::npos);
        EXPECT_FALSE(HasOption("-alertkey"));
        // The key must be gone from the multi-value options as well, yet the signing below still
        // has to work with it.
        EXPECT_EQ(MultiOptionsSnapshot().count("-alertkey"), 0u);

        CAlert alert;
        bool ok = false;
        EXPECT_EQ(Sign(alert, ok), "");
        ASSERT_TRUE(ok);
        CAlert check = alert;
        EXPECT_TRUE(check.CheckSignature(Params().AlertPubKey()));
        // Otherwise the next case could sign with this key and hide a failure to take its own.
        ForgetAlertKey();
    }
    // Nothing given: no warning.
    EXPECT_EQ(Take({}), "");
}

// An absent, empty, malformed or foreign key each gives the same printed message.
TEST_F(SendAlertTest, BadOrMissingKeyDoesNotSign)
{
    CKey mainKey;
    mainKey.GenerateNew(true);
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"absent", {}},
        {"empty", {"-alertkey="}},
        {"not base58", {"-alertkey=not a key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Take(c.args);
        CAlert alert;
        bool ok = true;
        EXPECT_EQ(Sign(alert, ok), "CAlert::SignAlert() : vchSecret.SetString failed\n");
        EXPECT_FALSE(ok);
        EXPECT_TRUE(alert.vchSig.empty());
    }
    // A key of the right form for another network than the one it signs for.
    CBase58Secret mainText;
    // The text form carries the prefix of its network, so this valid main key cannot be read while
    // regtest is selected.
    mainText.SetKey(mainKey, Params("main"));
    Take({"-alertkey=" + mainText.ToString()});
    CAlert alert;
    bool ok = true;
    EXPECT_EQ(Sign(alert, ok), "CAlert::SignAlert() : vchSecret.SetString failed\n");
}

TEST_F(SendAlertTest, UpgradeAlertReachesCurrentPeersOnlyWhileRelaying)
{
    CAlert alert;
    FillUpgradeAlert(alert);
    EXPECT_EQ(alert.nRelayUntil, NOW + 900);
    EXPECT_EQ(alert.nExpiration, NOW + 108000);
    EXPECT_EQ(alert.nID, 1);
    EXPECT_EQ(alert.nMinVer, 70000);
    EXPECT_EQ(alert.nMaxVer, 70103);
    EXPECT_EQ(alert.nPriority, 5000);
    EXPECT_EQ(alert.strStatusBar, "URGENT: Upgrade required: see https://vesk.example");
    // The alert does not apply to this version or to this node, so the relaying below rests on the
    // time alone.
    EXPECT_FALSE(alert.AppliesToVersion(PEER_PROTOCOL_VERSION, "/Vesk Core:2.6.2/"));
    EXPECT_FALSE(alert.AppliesToMe());

    Take({"-alertkey=" + std::string(REGTEST_ALERT_SECRET)});
    bool ok = false;
    Sign(alert, ok);
    ASSERT_TRUE(ok);
    CConnman connman;
    CNetworkAddress a;
    ASSERT_TRUE(ResolveHostAddress("10.4.4.4", a, false));
    CNode* peer = new CNode(connman.NewPeerId(), NODE_NETWORK, 0, INVALID_SOCKET,
                            CPeerAddress(CNetworkEndpoint(a, 5555), NODE_NETWORK), "", true, false);
    connman.AddPeerForTesting(peer);
    // Set by hand in place of a version exchange, as this peer has no socket.
    peer->nPeerVersion = PEER_PROTOCOL_VERSION;
    peer->fHandshakeDone = true;
    EXPECT_TRUE(alert.RelayToPeer(peer, connman));
    // A relayed alert is noted as known to the peer. Left there, it would make the next call
    // return false whatever the time.
    peer->setKnownAlerts.clear();
    // This is exactly nRelayUntil, and the deadline itself is already too late: NOW + 899 is the
    // last second for relaying.
    SetMockedTime(NOW + 900);
    EXPECT_FALSE(alert.RelayToPeer(peer, connman));
}

TEST_F(SendAlertTest, PrintAlertPrintsAndSendsNothing)
{
    Take({"-alertkey=" + std::string(REGTEST_ALERT_SECRET), "-printalert"});
    CConnman connman;
    CNetworkAddress a;
    ASSERT_TRUE(ResolveHostAddress("10.4.4.5", a, false));
    CNode* peer = new CNode(connman.NewPeerId(), NODE_NETWORK, 0, INVALID_SOCKET,
                            CPeerAddress(CNetworkEndpoint(a, 5555), NODE_NETWORK), "", true, false);
    connman.AddPeerForTesting(peer);
    peer->nPeerVersion = PEER_PROTOCOL_VERSION;
    peer->fHandshakeDone = true;
    size_t queued = 0;
    SetSentMessageObserver([&queued](const CNode&, const std::string&, int, const std::string&) { ++queued; });

    testing::internal::CaptureStdout();
    ThreadSendAlert(connman);
    const std::string out = testing::internal::GetCapturedStdout();
    // The observer holds a reference to queued, so it must be removed before the test returns.
    SetSentMessageObserver(nullptr);

    // 23 is the length of the expected opening, counting both line breaks.
    ASSERT_EQ(out.compare(0, 23, "\nThreadSendAlert:\nhash="), 0) << out;
    EXPECT_NE(out.find("\nCAlert(\n    nVersion     = 1\n"), std::string::npos);
    EXPECT_NE(out.find("    strStatusBar = \"URGENT: Upgrade required: see https://vesk.example\"\n)\nvchMsg="),
              std::string::npos);
    // A DER signature starts with the sequence tag, byte 0x30, so its hex text starts with 30.
    EXPECT_NE(out.find("\nvchSig=30"), std::string::npos);
    EXPECT_EQ(out.find("Sending alert"), std::string::npos);
    EXPECT_EQ(queued, 0u);
    // Besides nothing being queued, the peer must not be marked as having the alert.
    EXPECT_TRUE(peer->setKnownAlerts.empty());
}
