/*
 * Runs the maintenance tick with recording callbacks in place of the real steps, and checks at
 * which ticks the steps run and in what order. The callbacks pass a step name to Note, which
 * stores it with the current tick number; RunTicks advances that number, and TicksOf reads the
 * record back by name. The last test starts the thread entry instead, so the tick number stays 0
 * there and the calls are judged by their count. Hooks, sync state and mode flags are
 * process-wide, which is why TearDown resets them.
 */
#include <quelmix/maintenance.h>

#include <masternode/mnhooks.h>
#include <consensus/chainparams.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <quelmix/mixhooks.h>
#include <quelmix/quelmix.h>
#include <test/fixtures/environment.h>

#include <map>
#include <string>
#include <vector>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

namespace {

/** Every periodic step records its name and the tick it ran at. */
class MaintenanceTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        SelectChainParams("main");
        CQuelmixHooks hooks;
        hooks.checkMasternodeList = [this] { Note("check"); };
        hooks.closeMasternodeConnections = [this](CConnman&) { Note("close"); };
        hooks.masternodeListCleanUp = [this](CConnman&) { Note("list"); };
        hooks.paymentVoteCleanUp = [this] { Note("payments"); };
        hooks.instantLockCleanUp = [this] { Note("locks"); };
        hooks.addressVerificationStep = [this](CConnman&) { Note("verify"); };
        hooks.governanceMaintenance = [this](CConnman&) { Note("governance"); };
        SetQuelmixHooks(hooks);
        // Read, changed in one field and written back, so the other callbacks in the set stay as
        // they were.
        CMasternodeRecordHooks mn = GetMasternodeRecordHooks();
        mn.manageLocalMasternode = [this](CConnman&) { Note("manage"); };
        SetMasternodeRecordHooks(mn);
        g_masternodeSyncHooks.Reset();
        g_masternodeSync.ResetForTesting();
        ResetQuelmixMaintenanceForTesting();
    }
    void TearDown() override
    {
        // The callbacks hold a pointer to this fixture, so they must be replaced before it is
        // destroyed.
        SetQuelmixHooks({});
        SetMasternodeRecordHooks({});
        g_masternodeSync.ResetForTesting();
        ResetQuelmixMaintenanceForTesting();
        fRunAsMasternode = false;
        SetQuelmixLiteMode(false);
        UtilEnvironmentTest::TearDown();
    }
    void Note(const std::string& what)
    {
        // With the thread entry running, the loop's thread writes the record while the test body
        // reads it.
        LockGuard<Mutex> lock(m_mutex);
        calls.push_back({m_nTick, what});
    }
    std::vector<int> TicksOf(const std::string& what)
    {
        LockGuard<Mutex> lock(m_mutex);
        std::vector<int> ticks;
        for (const auto& c : calls) {
            if (c.second == what) ticks.push_back(c.first);
        }
        return ticks;
    }
    void RunTicks(int nLast)
    {
        // Counts from 1 and includes nLast, so RunTicks(600) still reaches the steps due at 600.
        for (int t = 1; t <= nLast; t++) {
            m_nTick = t;
            RunQuelmixMaintenanceTick(t, connman);
        }
    }

    CConnman connman;
    Mutex m_mutex;
    std::vector<std::pair<int, std::string>> calls GUARDED_BY(m_mutex);
    int m_nTick = 0;
};

TEST_F(MaintenanceTest, PeriodsOfTheSteps)
{
    RunTicks(600);
    EXPECT_EQ(TicksOf("check").size(), 600u);
    // The next run falls at 615, past the end here; the masternode test goes on to 615 to see it.
    EXPECT_EQ(TicksOf("manage"), std::vector<int>{15});
    const std::vector<int> minutes{60, 120, 180, 240, 300, 360, 420, 480, 540, 600};
    for (const char* step : {"close", "list", "payments", "locks"}) EXPECT_EQ(TicksOf(step), minutes) << step;
    EXPECT_EQ(TicksOf("governance"), (std::vector<int>{300, 600}));
    EXPECT_TRUE(TicksOf("verify").empty()) << "only a masternode verifies addresses";

    // At a minute the clean-ups run after the list check, in their order.
    std::vector<std::string> at60;
    {
        LockGuard<Mutex> lock(m_mutex);
        for (const auto& c : calls) {
            if (c.first == 60) at60.push_back(c.second);
        }
    }
    EXPECT_EQ(at60, (std::vector<std::string>{"check", "close", "list", "payments", "locks"}));
}

TEST_F(MaintenanceTest, MasternodeVerifiesBeforeGovernance)
{
    fRunAsMasternode = true;
    RunTicks(615);
    EXPECT_EQ(TicksOf("verify"), (std::vector<int>{300, 600}));
    EXPECT_EQ(TicksOf("manage"), (std::vector<int>{15, 615}));
    std::vector<std::string> at300;
    {
        LockGuard<Mutex> lock(m_mutex);
        for (const auto& c : calls) {
            if (c.first == 300) at300.push_back(c.second);
        }
    }
    EXPECT_EQ(at300.back(), "governance");
    // Tick 300 is also a full minute, so the list check and the clean-ups come earlier in this
    // record and just the last two entries are compared.
    EXPECT_EQ(at300[at300.size() - 2], "verify");
}

// Runs the thread entry in a thread of its own; true when it returned within the time.
bool ReturnsWithin(CConnman& connman, int ms, boost::thread& thread)
{
    thread = boost::thread([&connman] { ThreadQuelmixMaintenance(connman); });
    // A join within the time leaves nothing to stop; otherwise the thread is interrupted and
    // joined, so it cannot go on using connman after the return.
    if (thread.try_join_for(boost::chrono::milliseconds(ms))) return true;
    thread.interrupt();
    thread.join();
    return false;
}

TEST_F(MaintenanceTest, LiteModeStartsNothingAndOneLoopRuns)
{
    SetQuelmixLiteMode(true);
    boost::thread thread;
    EXPECT_TRUE(ReturnsWithin(connman, 2000, thread));
    SetQuelmixLiteMode(false);

    // Before the block chain is synced only the sync step runs.
    boost::thread loop([this] { ThreadQuelmixMaintenance(connman); });
    // Longer than the one-second tick, so a loop that ignored the sync state would have recorded a
    // check by now.
    boost::this_thread::sleep_for(boost::chrono::milliseconds(1500));
    EXPECT_TRUE(TicksOf("check").empty());
    boost::thread second;
    EXPECT_TRUE(ReturnsWithin(connman, 2000, second)) << "a second start returns at once";

    // Past the block-chain stage the periodic steps follow, one tick a second.
    g_masternodeSync.SwitchToNextAsset(connman);
    g_masternodeSync.SwitchToNextAsset(connman);
    ASSERT_TRUE(g_masternodeSync.IsBlockchainSynced());
    boost::this_thread::sleep_for(boost::chrono::milliseconds(2600));
    // Joined before counting, so no check is added while the bounds are tested.
    loop.interrupt();
    loop.join();
    const size_t n = TicksOf("check").size();
    // About 2.6 seconds at one tick a second gives two or three checks; the bounds leave one to
    // spare on either side for timing.
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 4u);
}

} // namespace
