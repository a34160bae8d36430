#include <util/thread.h>

#include <test/fixtures/log_capture.h>
#include <util/shutdown.h>
#include <util/threadnames.h>
#include <util/time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/function.hpp>
#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::string g_nameSeenByFunction;

void PlainFunctionThatReturns()
{
    g_nameSeenByFunction = GetCurrentThreadName();
}

void PlainFunctionThatWaitsForInterruption()
{
    SleepMilliseconds(60000);
}

/** Runs the wrapper on a thread of the library and returns what was logged meanwhile. */
template <typename Callable>
std::string RunOnThread(const char* name, Callable function, bool interrupt)
{
    CConsoleLogCapture capture;
    boost::thread thread([name, function] { RunNamedThread(name, function); });
    if (interrupt) {
        std::this_thread::sleep_for(milliseconds(50));
        thread.interrupt();
    }
    EXPECT_TRUE(thread.try_join_for(boost::chrono::seconds(10)));
    return capture.Finish();
}

TEST(RunNamedThreadTest, LogsStartAndEndUnderTheShortName)
{
    struct Case {
        const char* what;
        std::function<std::string()> run;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases{
        {"plain function that returns",
         [] { return RunOnThread("upnp", &PlainFunctionThatReturns, false); },
         {"upnp thread start\n", "upnp thread exit\n"},
         {"vesk-upnp thread start", "interrupt"}},
        {"general function object that returns",
         [] { return RunOnThread("net", std::function<void()>([] {}), false); },
         {"net thread start\n", "net thread exit\n"},
         {"vesk-net", "interrupt"}},
        {"library function object interrupted at shutdown",
         [] { return RunOnThread("scheduler", boost::function<void()>([] { SleepMilliseconds(60000); }), true); },
         {"scheduler thread start\n", "scheduler thread interrupt\n"},
         {"thread exit"}},
        {"general function object interrupted",
         [] { return RunOnThread("net", std::function<void()>([] { SleepMilliseconds(60000); }), true); },
         {"net thread start\n", "net thread interrupt\n"},
         {"thread exit"}},
        {"plain function interrupted",
         [] { return RunOnThread("torcontrol", &PlainFunctionThatWaitsForInterruption, true); },
         {"torcontrol thread start\n", "torcontrol thread interrupt\n"},
         {"thread exit"}},
    };
    for (const Case& c : cases) {
        const std::string log = c.run();
        for (const std::string& line : c.expected) EXPECT_NE(log.find(line), std::string::npos) << c.what << ":\n" << log;
        for (const std::string& part : c.absent) EXPECT_EQ(log.find(part), std::string::npos) << c.what << ":\n" << log;
    }
    EXPECT_EQ(g_nameSeenByFunction, "vesk-upnp");
}

// Shutdown requests cannot be taken back, so each failing thread runs in a fresh process.
TEST(RunNamedThreadDeathTest, ErrorsAreReportedAndAskForShutdownInsteadOfEndingTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        std::function<void()> start;
        const char* report;
    };
    const std::vector<Case> cases{
        {"standard exception",
         [] { RunNamedThread("msghand", std::function<void()>([] { throw std::runtime_error("disk gone"); })); },
         "EXCEPTION: [^\n]*runtime_error[^\n]*\ndisk gone       \n[^\n]* in msghand       \n"},
        {"other exception",
         [] { RunNamedThread("dnsseed", boost::function<void()>([] { throw 42; })); },
         "UNKNOWN EXCEPTION       \n[^\n]* in dnsseed       \n"},
        {"empty function object",
         [] { RunNamedThread("addcon", std::function<void()>()); },
         "EXCEPTION: [^\n]*bad_function_call[^\n]*\n[^\n]*\n[^\n]* in addcon       \n"},
        {"null function pointer",
         [] { RunNamedThread("upnp", static_cast<void (*)()>(nullptr)); },
         "EXCEPTION: [^\n]*bad_function_call[^\n]*\n[^\n]*\n[^\n]* in upnp       \n"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                const bool before = IsShutdownRequested();
                boost::thread thread(c.start);
                thread.join();
                std::fprintf(stderr, "shutdown requested %d -> %d\n", before, IsShutdownRequested());
                std::exit(0);
            },
            testing::ExitedWithCode(0), std::string(c.report) + "(.|\n)*shutdown requested 0 -> 1\n")
            << c.what;
    }
}

TEST(StopSignalTest, SleepEndsAtTheSignal)
{
    struct Case {
        const char* what;
        bool raisedBefore;
        milliseconds sleep;
        int raiseAfterMs; // -1: nobody raises it during the sleep
        bool expected;
        milliseconds atLeast;
        milliseconds atMost;
    };
    const Case cases[] = {
        {"already raised", true, milliseconds(120000), -1, false, milliseconds(0), milliseconds(1000)},
        {"zero duration", false, milliseconds(0), -1, true, milliseconds(0), milliseconds(1000)},
        {"full duration", false, milliseconds(150), -1, true, milliseconds(150), milliseconds(5000)},
        {"raised during two minutes", false, std::chrono::minutes(2), 100, false, milliseconds(100), milliseconds(5000)},
    };
    for (const Case& c : cases) {
        CStopSignal signal;
        if (c.raisedBefore) signal.Raise();
        // Taken before the raiser starts: its pause may begin at once, before this thread goes on.
        const auto start = steady_clock::now();
        std::thread raiser;
        if (c.raiseAfterMs >= 0) {
            raiser = std::thread([&signal, &c] {
                std::this_thread::sleep_for(milliseconds(c.raiseAfterMs));
                signal.Raise();
            });
        }
        const bool result = signal.SleepFor(c.sleep);
        const auto took = steady_clock::now() - start;
        if (raiser.joinable()) raiser.join();
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_GE(took, c.atLeast) << c.what;
        EXPECT_LE(took, c.atMost) << c.what;
    }
}

TEST(StopSignalTest, ResetAllowsFullSleepsAgainAndRaiseWakesEverySleeper)
{
    CStopSignal signal;
    signal.Raise();
    EXPECT_TRUE(signal.IsSet());
    signal.Reset();
    EXPECT_FALSE(signal.IsSet());
    const auto start = steady_clock::now();
    EXPECT_TRUE(signal.SleepFor(std::chrono::seconds(0) + milliseconds(100)));
    EXPECT_GE(steady_clock::now() - start, milliseconds(100));

    std::vector<std::thread> sleepers;
    std::vector<int> results(4, -1);
    for (int i = 0; i < 4; ++i) {
        sleepers.emplace_back([&, i] { results[i] = signal.SleepFor(std::chrono::minutes(2)) ? 1 : 0; });
    }
    std::this_thread::sleep_for(milliseconds(100));
    const auto raised = steady_clock::now();
    signal.Raise();
    for (std::thread& t : sleepers) t.join();
    EXPECT_LE(steady_clock::now() - raised, milliseconds(5000));
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0}));
}

} // namespace
