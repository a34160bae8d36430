/*
 * Runs the port mapper against a scripted gateway, so no network device is needed. A test puts the
 * gateway's answers into a shared state object and runs the mapper, either directly with a fake
 * sleep or on its own thread through ControlPortMapping. It then reads back the recorded requests,
 * the log text and the local address table. Chain parameters, the discovery flag, the gateway
 * factory and the local addresses are process-wide, so the fixture sets them up before a test and
 * puts them back afterwards.
 */
#include <net/localaddr.h>
#include <net/netbase.h>
#include <net/upnp.h>

#include <consensus/chainparams.h>
#include <test/fixtures/log_capture.h>
#include <util/clientversion.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/thread/exceptions.hpp>
#include <gtest/gtest.h>

namespace {

struct MappingRequest {
    std::string externalPort, internalPort, lanAddress, description, protocol, leaseDuration;
    bool remoteHostGiven = false;
};

/** A gateway that answers from fixed values and records every request. */
class FakeGateway final : public CUpnpGateway
{
public:
    // Kept apart from the gateway because the factory makes a new gateway per call, while the test
    // goes on reading the same record. The mutex matters in the threaded test, where the mapper
    // writes while the test waits.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        // The result of FindGateway. The tests expect the mapper to go on with 1 and to end with
        // 0, 2 or 3.
        int pick = 1;
        int externalResult = 0;
        std::string externalAddress = "93.184.216.34";
        int addResult = 0;
        int externalQueries = 0;
        std::vector<MappingRequest> adds;
        std::vector<std::string> deletes;
        // Counts FindGateway calls, not gateway objects.
        int gateways = 0;
    };
    explicit FakeGateway(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    int FindGateway(std::string& lanAddress) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->gateways++;
        // Filled in whatever pick is, so in the 0, 2 and 3 cases only the return value can tell
        // the mapper to stop.
        lanAddress = "192.168.7.20";
        return m_state->pick;
    }
    int GetExternalIPAddress(std::string& address) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->externalQueries++;
        // Written even when the result is an error. The 501 case relies on this: a usable address
        // is there, yet it must not be registered.
        address = m_state->externalAddress;
        return m_state->externalResult;
    }
    int AddPortMapping(const std::string& externalPort, const std::string& internalPort, const std::string& lanAddress,
                       const std::string& description, const char* protocol, const char* remoteHost,
                       const char* leaseDuration) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Only the presence of remoteHost is kept, since a null pointer can't be turned into a
        // std::string. protocol and leaseDuration are turned into strings, so they must not be
        // null.
        m_state->adds.push_back({externalPort, internalPort, lanAddress, description, protocol, leaseDuration,
                                 remoteHost != nullptr});
        m_state->changed.notify_all();
        return m_state->addResult;
    }
    int DeletePortMapping(const std::string& externalPort, const char* protocol, const char* remoteHost) override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // Gives "25555/TCP" without a remote host and "25555/TCP/host" with one, so a single
        // string comparison covers the three arguments.
        m_state->deletes.push_back(externalPort + "/" + protocol + (remoteHost != nullptr ? "/host" : ""));
        m_state->changed.notify_all();
        return 0;
    }
    std::string ErrorText(int code) override { return code == 718 ? "ConflictInMappingEntry" : "?"; }

private:
    std::shared_ptr<State> m_state;
};

class UpnpTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        SelectChainParams("regtest");
        ResetLocalAddresses();
        fDiscoverEnabled = true;
        m_state = std::make_shared<FakeGateway::State>();
    }
    void TearDown() override
    {
        // Comes first: an ASSERT that returned early may have left the mapper running, and it is
        // told to stop before the factory and the addresses are reset.
        ControlPortMapping(false);
        SetUpnpGatewayFactory({});
        ResetLocalAddresses();
        fDiscoverEnabled = true;
        SelectChainParams("main");
        UtilEnvironmentTest::TearDown();
    }
    /** Runs the mapper; its sleep records the wait and interrupts at the given call. */
    std::vector<int64_t> RunUntilSleep(int interruptAt)
    {
        // Built from the current m_state, so a test that wants fresh counters must replace m_state
        // before this call.
        FakeGateway gateway(m_state);
        std::vector<int64_t> sleeps;
        const auto sleep = [&](int64_t ms) {
            // Recorded before the throw, so the interrupted wait counts too: interruptAt 3 gives
            // three entries.
            sleeps.push_back(ms);
            if (static_cast<int>(sleeps.size()) == interruptAt) throw boost::thread_interrupted();
        };
        try {
            RunPortMapper(gateway, sleep);
        } catch (const boost::thread_interrupted&) {
            // Set only if the mapper lets the exception out. A mapper that returns by itself, or
            // swallows the interruption, leaves the flag false.
            m_interrupted = true;
        }
        return sleeps;
    }
    std::shared_ptr<FakeGateway::State> m_state;
    bool m_interrupted = false;
};

TEST_F(UpnpTest, NoGatewayEndsTheThreadWithoutRequests)
{
    for (int pick : {0, 2, 3}) {
        m_state = std::make_shared<FakeGateway::State>();
        m_state->pick = pick;
        CConsoleLogCapture log;
        // The interruption at the first sleep is a stop for the failing case: a mapper that went
        // on by mistake would record one wait instead of running on.
        EXPECT_TRUE(RunUntilSleep(1).empty()) << pick;
        EXPECT_NE(log.Finish().find("No valid UPnP IGDs found\n"), std::string::npos) << pick;
        EXPECT_TRUE(m_state->adds.empty());
        EXPECT_EQ(m_state->externalQueries, 0);
        EXPECT_FALSE(m_interrupted);
    }
}

TEST_F(UpnpTest, MapsRenewsEveryTwentyMinutesAndDeletesOnInterrupt)
{
    CConsoleLogCapture log;
    // Three rounds of mapping and waiting, the third wait being the interrupted one.
    const std::vector<int64_t> sleeps = RunUntilSleep(3);
    const std::string text = log.Finish();

    EXPECT_TRUE(m_interrupted) << "the interruption is passed on to the thread";
    // 20 minutes x 60 seconds x 1000 = 1200000 ms.
    EXPECT_EQ(sleeps, (std::vector<int64_t>{1200000, 1200000, 1200000}));
    ASSERT_EQ(m_state->adds.size(), 3u);
    for (const MappingRequest& r : m_state->adds) {
        EXPECT_EQ(r.externalPort, "25555");
        EXPECT_EQ(r.internalPort, "25555");
        EXPECT_EQ(r.lanAddress, "192.168.7.20");
        EXPECT_EQ(r.description, "Vesk Core " + GetFullVersionString());
        EXPECT_EQ(r.protocol, "TCP");
        EXPECT_EQ(r.leaseDuration, "0");
        EXPECT_FALSE(r.remoteHostGiven);
    }
    // One delete against three adds: renewing does not remove the mapping first, only the
    // interruption removes it.
    EXPECT_EQ(m_state->deletes, (std::vector<std::string>{"25555/TCP"}));
    EXPECT_EQ(CountOccurrences(text, "UPnP Port Mapping successful.\n"), 3u);
    EXPECT_NE(text.find("UPnP: ExternalIPAddress = 93.184.216.34\n"), std::string::npos);
    EXPECT_NE(text.find("UPNP_DeletePortMapping() returned: 0\n"), std::string::npos);

    // The gateway's external address is one of ours, on the listening port, scored as UPnP.
    CNetworkAddress external;
    ASSERT_TRUE(ResolveHostAddress("93.184.216.34", external, false));
    const auto table = CopyLocalAddresses();
    // An ASSERT, because at() below throws if the address is absent.
    ASSERT_EQ(table.count(external), 1u);
    EXPECT_EQ(table.at(external).nAddrScore, LOCAL_SCORE_UPNP);
    EXPECT_EQ(table.at(external).nAddrPort, 25555);
}

TEST_F(UpnpTest, ExternalAddressAnswersAndRefusedMappings)
{
    struct Case {
        bool discover;
        int result;
        std::string address;
        int addResult;
        // Expected over both rounds of a run. It is at most 1 while two mappings are requested, so
        // renewing must not repeat the address query.
        int queries;
        std::string logged;
        bool registered;
    };
    // The rows go from discovery switched off, through a failed query, an empty answer and an
    // answer that is no address, to a refused mapping. The last still registers the address,
    // because registration depends on the query and not on the mapping.
    const std::vector<Case> cases = {
        {false, 0, "93.184.216.34", 0, 0, "UPnP Port Mapping successful.\n", false},
        {true, 501, "93.184.216.34", 0, 1, "UPnP: GetExternalIPAddress() returned 501\n", false},
        {true, 0, "", 0, 1, "UPnP: GetExternalIPAddress failed.\n", false},
        {true, 0, "not-an-address", 0, 1, "UPnP Port Mapping successful.\n", false},
        {true, 0, "93.184.216.34", 718, 1,
         "AddPortMapping(25555, 25555, 192.168.7.20) failed with code 718 (ConflictInMappingEntry)\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        ResetLocalAddresses();
        // New counters for this row; otherwise the requests of earlier rows would be added to the
        // expected numbers.
        m_state = std::make_shared<FakeGateway::State>();
        m_state->externalResult = c.result;
        m_state->externalAddress = c.address;
        m_state->addResult = c.addResult;
        fDiscoverEnabled = c.discover;
        CConsoleLogCapture log;
        // A refused mapping is asked for again after the same wait.
        EXPECT_EQ(RunUntilSleep(2).size(), 2u);
        EXPECT_NE(log.Finish().find(c.logged), std::string::npos);
        EXPECT_EQ(m_state->externalQueries, c.queries);
        EXPECT_EQ(m_state->adds.size(), 2u) << "the port is mapped whatever the address query gave";
        EXPECT_EQ(CopyLocalAddresses().size(), c.registered ? 1u : 0u);
    }
}

TEST_F(UpnpTest, ControlPortMappingStartsRestartsAndStopsTheThread)
{
    ControlPortMapping(false); // nothing running: nothing happens
    // The lambda holds its own copy of the pointer, so m_state must not be replaced after this
    // line, or the test would watch a different object from the one the thread fills.
    SetUpnpGatewayFactory([state = m_state] { return std::make_unique<FakeGateway>(state); });
    const auto waitFor = [this](size_t adds, size_t deletes) {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        // The predicate is tested before waiting, so a request made before this call is not
        // missed. The result is the predicate's last value: false means 10 seconds passed without
        // the requests.
        return m_state->changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return m_state->adds.size() >= adds && m_state->deletes.size() >= deletes;
        });
    };
    CConsoleLogCapture log;
    ControlPortMapping(true);
    // Waits for the first mapping before the restart, so that there is something to delete.
    ASSERT_TRUE(waitFor(1, 0));
    ControlPortMapping(true); // deletes the running mapping, then maps again
    ASSERT_TRUE(waitFor(2, 1));
    ControlPortMapping(false);
    ASSERT_TRUE(waitFor(2, 2));
    const std::string text = log.Finish();
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // One search for the start and one for the restart; the two calls with false make none.
    EXPECT_EQ(m_state->gateways, 2);
    EXPECT_EQ(m_state->adds.size(), 2u);
    EXPECT_EQ(m_state->deletes.size(), 2u);
    // The delete's result comes before the wrapper's note of the interruption.
    const size_t deleted = text.find("UPNP_DeletePortMapping() returned: 0\n");
    // Finds the first such note, from the restart, and compares it with the first delete, which
    // the restart also caused.
    const size_t interrupted = text.find("upnp thread interrupt\n");
    ASSERT_NE(deleted, std::string::npos);
    ASSERT_NE(interrupted, std::string::npos);
    EXPECT_LT(deleted, interrupted);
}

} // namespace
