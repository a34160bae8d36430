#include <util/shutdown.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

extern "C" void RequestShutdownOnSignal(int) { RequestShutdown(); }

// The flag is process-wide and never cleared, so each case runs in a child of its own. An alarm
// ends a child whose waiter never wakes, so a lost wake-up fails the case instead of hanging.
TEST(ShutdownWaitTest, WaiterWakesOnRequest)
{
    // Each child runs this test alone in a fresh process: a forked copy of a process that other
    // suites left threads in (all suites in one process) cannot start the waiter's thread under
    // the thread sanitizer.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        void (*request)();
    };
    const Case cases[] = {
        {"request from another thread", [] { RequestShutdown(); }},
        {"request from a signal handler", [] {
             std::signal(SIGUSR1, RequestShutdownOnSignal);
             std::raise(SIGUSR1);
         }},
        {"repeated requests", [] {
             RequestShutdown();
             RequestShutdown();
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                alarm(20);
                std::thread waiter([] {
                    WaitForShutdown();
                    std::fprintf(stderr, "waiter saw %d\n", IsShutdownRequested());
                });
                c.request();
                waiter.join();
                // A second wait after the request returns at once.
                WaitForShutdown();
                std::exit(0);
            },
            testing::ExitedWithCode(0), "waiter saw 1\n")
            << c.what;
    }
}

} // namespace
