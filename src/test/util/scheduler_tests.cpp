#include <util/scheduler.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::system_clock;
using std::chrono::milliseconds;

/** Records which task ran, and when, from any serving thread. */
struct RunLog {
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<Clock::time_point> times;
    CScheduler::Task Record(const std::string& name)
    {
        return [this, name] {
            std::lock_guard<std::mutex> lock(mutex);
            names.push_back(name);
            times.push_back(Clock::now());
        };
    }
};

TEST(SchedulerTest, RunsTasksByDueTimeAndTiesInOrderOfAddition)
{
    CScheduler scheduler;
    RunLog log;
    const auto start = Clock::now();
    struct Entry {
        const char* name;
        int offsetMs;
    };
    const Entry entries[] = {
        {"late", 120}, {"tie-first", 60}, {"tie-second", 60}, {"past", -1000}, {"early", 20}, {"tie-third", 60},
    };
    for (const Entry& e : entries) scheduler.Schedule(log.Record(e.name), start + milliseconds(e.offsetMs));

    CScheduler::TimePoint first, last;
    ASSERT_EQ(scheduler.GetQueueInfo(first, last), 6u);
    EXPECT_EQ(first, start + milliseconds(-1000));
    EXPECT_EQ(last, start + milliseconds(120));

    scheduler.Stop(true); // run everything, then leave
    std::thread server([&] { scheduler.ServiceQueue(); });
    server.join();

    const std::vector<std::string> expected{"past", "early", "tie-first", "tie-second", "tie-third", "late"};
    ASSERT_EQ(log.names, expected);
    for (size_t i = 0; i < expected.size(); ++i) {
        const Entry* e = nullptr;
        for (const Entry& candidate : entries)
            if (expected[i] == candidate.name) e = &candidate;
        EXPECT_GE(log.times[i], start + milliseconds(e->offsetMs)) << expected[i] << " ran before it was due";
    }
    EXPECT_EQ(scheduler.GetQueueInfo(first, last), 0u);
}

TEST(SchedulerTest, EarlierTaskAddedWhileWaitingRunsFirstAtItsOwnTime)
{
    CScheduler scheduler;
    RunLog log;
    // "later" is an hour away: a server that kept waiting for it would never get to "sooner".
    const auto later = Clock::now() + std::chrono::hours(1);
    scheduler.Schedule(log.Record("later"), later);
    std::thread server([&] { scheduler.ServiceQueue(); });
    std::this_thread::sleep_for(milliseconds(50)); // the server now waits for "later"
    std::promise<void> ran;
    const auto sooner = Clock::now() + milliseconds(60);
    scheduler.Schedule(
        [&] {
            log.Record("sooner")();
            ran.set_value();
        },
        sooner);
    const bool soonerRan = ran.get_future().wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    scheduler.Stop(false);
    server.join();

    ASSERT_TRUE(soonerRan) << "the new task waited for the old one";
    ASSERT_EQ(log.names, (std::vector<std::string>{"sooner"}));
    EXPECT_GE(log.times[0], sooner);
    CScheduler::TimePoint first, last;
    ASSERT_EQ(scheduler.GetQueueInfo(first, last), 1u);
    EXPECT_EQ(first, later);
}

TEST(SchedulerTest, ScheduleEveryFirstRunsAfterTheInterval)
{
    CScheduler scheduler;
    const auto before = Clock::now();
    scheduler.ScheduleEvery([] {}, 900);
    const auto after = Clock::now();
    CScheduler::TimePoint first, last;
    ASSERT_EQ(scheduler.GetQueueInfo(first, last), 1u);
    EXPECT_GE(first, before + std::chrono::seconds(900));
    EXPECT_LE(first, after + std::chrono::seconds(900));
}

TEST(SchedulerTest, ScheduleEveryReschedulesOnlyAfterTheRunReturned)
{
    CScheduler scheduler;
    int runs = 0;
    std::vector<size_t> queuedDuringRun;
    scheduler.ScheduleEvery(
        [&] {
            CScheduler::TimePoint first, last;
            queuedDuringRun.push_back(scheduler.GetQueueInfo(first, last));
            if (++runs == 3) scheduler.Stop(false);
        },
        0);
    scheduler.ServiceQueue();
    EXPECT_EQ(runs, 3);
    // The next run is queued only once the current one has returned.
    EXPECT_EQ(queuedDuringRun, (std::vector<size_t>{0, 0, 0}));
    CScheduler::TimePoint first, last;
    EXPECT_EQ(scheduler.GetQueueInfo(first, last), 1u);
}

TEST(SchedulerTest, ScheduleEveryPausesTheIntervalBetweenEndAndNextStart)
{
    CScheduler scheduler;
    std::vector<Clock::time_point> starts, ends;
    scheduler.ScheduleEvery(
        [&] {
            starts.push_back(Clock::now());
            std::this_thread::sleep_for(milliseconds(200));
            ends.push_back(Clock::now());
            if (starts.size() == 2) scheduler.Stop(false);
        },
        1);
    const auto called = Clock::now();
    scheduler.ServiceQueue();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_GE(starts[0], called + std::chrono::seconds(1));
    EXPECT_GE(starts[1], ends[0] + std::chrono::seconds(1));
}

TEST(SchedulerTest, ThrowingRepeatingTaskIsNotRescheduled)
{
    CScheduler scheduler;
    scheduler.ScheduleEvery([] { throw std::runtime_error("task failed"); }, 0);
    EXPECT_THROW(scheduler.ServiceQueue(), std::runtime_error);
    CScheduler::TimePoint first, last;
    EXPECT_EQ(scheduler.GetQueueInfo(first, last), 0u);
}

TEST(SchedulerTest, StopAtOnceFinishesTheRunningTaskAndLeavesTheRest)
{
    CScheduler scheduler;
    std::mutex mutex;
    std::condition_variable cv;
    bool running = false, release = false, secondRan = false;
    scheduler.Schedule(
        [&] {
            std::unique_lock<std::mutex> lock(mutex);
            running = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        },
        Clock::now());
    scheduler.Schedule([&] { secondRan = true; }, Clock::now());
    std::thread server([&] { scheduler.ServiceQueue(); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return running; });
    }
    scheduler.Stop(false);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    cv.notify_all();
    server.join();
    EXPECT_FALSE(secondRan);
    CScheduler::TimePoint first, last;
    EXPECT_EQ(scheduler.GetQueueInfo(first, last), 1u);
}

// A step of the system clock after scheduling moves no task: the queue waits on the steady
// clock. With the wall clock stepped an hour on (or back), a task due in an hour stays an hour
// away, and a task due now still runs now.
TEST(SchedulerTest, ClockStepsMoveNoTask)
{
    for (const int stepHours : {2, -2}) {
        SCOPED_TRACE(stepHours);
        CScheduler scheduler;
        std::atomic<Clock::time_point> wall{Clock::now()};
        scheduler.SetWallClockForTesting([&wall] { return wall.load(); });
        const Clock::time_point scheduledAt = wall.load();
        std::vector<std::string> ran;
        scheduler.Schedule([&] { ran.push_back("in an hour"); }, scheduledAt + std::chrono::hours(1));
        scheduler.Schedule([&] { ran.push_back("now"); }, scheduledAt);
        wall = scheduledAt + std::chrono::hours(stepHours);
        // Runs after "now" and before "in an hour" unless the step moved one of them.
        scheduler.ScheduleAfter(
            [&] {
                ran.push_back("marker");
                scheduler.Stop(false);
            },
            0);
        std::thread server([&] { scheduler.ServiceQueue(); });
        server.join();
        EXPECT_EQ(ran, (std::vector<std::string>{"now", "marker"}));
        // The times callers gave are the times reported.
        CScheduler::TimePoint first, last;
        ASSERT_EQ(scheduler.GetQueueInfo(first, last), 1u);
        EXPECT_EQ(first, scheduledAt + std::chrono::hours(1));
    }
}

TEST(SchedulerTest, QueueInfoOfAnEmptyQueueLeavesTheTimesAlone)
{
    const CScheduler scheduler;
    const CScheduler::TimePoint marker = Clock::time_point(std::chrono::hours(1));
    CScheduler::TimePoint first = marker, last = marker;
    EXPECT_EQ(scheduler.GetQueueInfo(first, last), 0u);
    EXPECT_EQ(first, marker);
    EXPECT_EQ(last, marker);
}

TEST(SchedulerTest, InterruptionAndTaskErrorsLeaveTheQueueAndKeepTheRest)
{
    // A thread waiting on an empty queue ends at interruption; a waiting one with a queued task too.
    for (bool withQueuedTask : {false, true}) {
        CScheduler scheduler;
        bool ran = false;
        if (withQueuedTask) scheduler.Schedule([&] { ran = true; }, Clock::now() + std::chrono::hours(1));
        std::atomic<bool> interrupted{false};
        boost::thread server([&] {
            try {
                scheduler.ServiceQueue();
            } catch (const boost::thread_interrupted&) {
                interrupted = true;
            }
        });
        std::this_thread::sleep_for(milliseconds(50));
        server.interrupt();
        ASSERT_TRUE(server.try_join_for(boost::chrono::seconds(10))) << "interruption did not end the wait";
        EXPECT_TRUE(interrupted);
        EXPECT_FALSE(ran);
        CScheduler::TimePoint first, last;
        EXPECT_EQ(scheduler.GetQueueInfo(first, last), withQueuedTask ? 1u : 0u);
        // Leaving the scope destroys the scheduler: it must not find a serving thread.
    }

    CScheduler scheduler;
    bool laterRan = false;
    scheduler.Schedule([] { throw std::runtime_error("boom"); }, Clock::now());
    scheduler.Schedule([&] { laterRan = true; }, Clock::now() + milliseconds(1));
    EXPECT_THROW(scheduler.ServiceQueue(), std::runtime_error);
    EXPECT_FALSE(laterRan);
    // The queue is intact: another serving call runs what is left.
    scheduler.Stop(true);
    scheduler.ServiceQueue();
    EXPECT_TRUE(laterRan);
}

TEST(SchedulerTest, ManyServingThreadsRunEachTaskOnce)
{
    CScheduler scheduler;
    constexpr int TASKS = 200;
    std::vector<std::atomic<int>> counts(TASKS);
    const auto now = Clock::now();
    for (int i = 0; i < TASKS; ++i) scheduler.Schedule([&counts, i] { ++counts[i]; }, now + milliseconds(i % 7));
    std::vector<std::thread> servers;
    for (int t = 0; t < 4; ++t) servers.emplace_back([&] { scheduler.ServiceQueue(); });
    scheduler.Stop(true);
    for (std::thread& t : servers) t.join();
    for (int i = 0; i < TASKS; ++i) EXPECT_EQ(counts[i].load(), 1) << "task " << i;
}

TEST(SchedulerTest, TaskMaySchedulePastTheLockWithoutDeadlock)
{
    CScheduler scheduler;
    std::vector<int> order;
    scheduler.Schedule(
        [&] {
            order.push_back(1);
            scheduler.Schedule([&] { order.push_back(2); }, Clock::now());
        },
        Clock::now());
    scheduler.Stop(true);
    scheduler.ServiceQueue();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(SchedulerDeathTest, DestroyingWhileServedAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* scheduler = new CScheduler();
            std::thread server([scheduler] { scheduler->ServiceQueue(); });
            std::this_thread::sleep_for(milliseconds(100));
            delete scheduler;
            server.join();
        },
        "nThreadsServicingQueue == 0");
}

} // namespace
