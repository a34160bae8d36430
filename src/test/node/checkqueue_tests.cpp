// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#include <node/checkqueue.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

namespace {

/** What the jobs of one test record. */
struct JobLog {
    // The vectors get their size here and keep it, since std::atomic elements cannot be moved by a
    // growing vector. Counters start at zero, and jobs on different threads write to different
    // elements, so they need no lock.
    explicit JobLog(size_t n) : runs(n), runners(n) {}
    std::vector<std::atomic<int>> runs;
    std::vector<boost::thread::id> runners;
    /** Jobs with the wait flag hold until the master has run a job. */
    std::atomic<bool> masterRan{false};
    // Must be set before jobs are queued, as jobs compare against it without a lock. Left at its
    // default it matches no running thread, so masterRan stays false and jobs with the wait flag
    // hold until their deadline.
    boost::thread::id master;
};

// The queue's element type has to be default-constructible and swappable, because a job enters the
// queue by being swapped into an empty slot. A default job must not be run: its log is null and
// its id of -1 is no valid index.
struct TestJob {
    int id = -1;
    JobLog* log = nullptr;
    bool ok = true;
    bool waitForMaster = false;

    bool operator()()
    {
        log->runs[size_t(id)]++;
        log->runners[size_t(id)] = boost::this_thread::get_id();
        if (boost::this_thread::get_id() == log->master) log->masterRan = true;
        // The flag is set before this wait, so the master's own first job does not block on
        // itself. The deadline bounds how long one job can hold its thread if the master takes no
        // work.
        if (waitForMaster) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!log->masterRan && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        }
        return ok;
    }
    // All four fields change places, so swapping with a default job hands over the work and leaves
    // a default behind. MasterAloneRunsEveryJobOnce checks this through the null log.
    void swap(TestJob& other)
    {
        std::swap(id, other.id);
        std::swap(log, other.log);
        std::swap(ok, other.ok);
        std::swap(waitForMaster, other.waitForMaster);
    }
};

// The jobs keep a pointer to the log, so the log has to outlive them. The default failing of -1
// equals no index, and so every job reports success.
std::vector<TestJob> MakeJobs(JobLog& log, int n, int failing = -1, bool waitForMaster = false)
{
    std::vector<TestJob> jobs(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        jobs[size_t(i)].id = i;
        jobs[size_t(i)].log = &log;
        jobs[size_t(i)].ok = i != failing;
        jobs[size_t(i)].waitForMaster = waitForMaster;
    }
    return jobs;
}

typedef ScriptCheckQueue<TestJob> TestQueue;

} // namespace

// Reaches the queue's own members for TestJob queues and holds m_mutex in each method, since
// worker threads change the same members.
template <>
struct ScriptCheckQueueTestAccess<TestJob> {
    /** Queues jobs as Add does but wakes nobody, so idle workers stay counted idle. */
    static void AddQuietly(TestQueue& q, std::vector<TestJob>& jobs)
    {
        boost::unique_lock<boost::mutex> lock(q.m_mutex);
        for (TestJob& job : jobs) {
            q.m_queue.emplace_back();
            q.m_queue.back().swap(job);
        }
        q.m_todoCount += unsigned(jobs.size());
    }
    static void Observe(TestQueue& q, std::function<void(unsigned int, bool)> f)
    {
        boost::unique_lock<boost::mutex> lock(q.m_mutex);
        q.m_batchObserver = std::move(f);
    }
    static unsigned int Idle(TestQueue& q)
    {
        boost::unique_lock<boost::mutex> lock(q.m_mutex);
        return q.m_idleCount;
    }
    static unsigned int Total(TestQueue& q)
    {
        boost::unique_lock<boost::mutex> lock(q.m_mutex);
        return q.m_totalCount;
    }
};
typedef ScriptCheckQueueTestAccess<TestJob> Access;

namespace {

/** Worker threads on a queue, interrupted and joined on destruction as at shutdown. */
class Workers
{
    boost::thread_group m_group;

public:
    Workers(TestQueue& queue, int n)
    {
        for (int i = 0; i < n; i++) {
            // Interruption is the way out of ProcessChecks(false) here; catching it lets the
            // thread function return, so join_all can finish.
            m_group.create_thread([&queue] {
                try {
                    queue.ProcessChecks(false);
                } catch (const boost::thread_interrupted&) {
                }
            });
        }
        // Let them all reach the wait, so each test starts from a known state.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Access::Idle(queue) != unsigned(n) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(Access::Idle(queue), unsigned(n));
    }
    // Interrupt first: joining workers that still wait for jobs would block for good. Declare a
    // Workers after its queue, so that the threads are gone before the queue is destroyed.
    ~Workers()
    {
        m_group.interrupt_all();
        m_group.join_all();
    }
};

// The recorder keeps a pointer to this object and can be called from workers as well as the
// master, hence a mutex of its own. The tests read seen after ProcessChecks or Wait has returned.
struct Batches {
    std::mutex mutex;
    std::vector<std::pair<unsigned int, bool>> seen;
    std::function<void(unsigned int, bool)> Recorder()
    {
        return [this](unsigned int n, bool master) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.emplace_back(n, master);
        };
    }
};

} // namespace

TEST(CheckQueueTest, MasterAloneRunsEveryJobOnce)
{
    TestQueue queue(128);
    Batches batches;
    Access::Observe(queue, batches.Recorder());
    JobLog log(1000);
    log.master = boost::this_thread::get_id();
    {
        ScriptCheckQueueControl<TestJob> control(&queue);
        std::vector<TestJob> jobs = MakeJobs(log, 1000);
        control.Add(jobs);
        // The vector is left holding default jobs.
        ASSERT_EQ(jobs.size(), 1000u);
        for (const TestJob& j : jobs) EXPECT_EQ(j.log, nullptr);
        EXPECT_TRUE(control.Wait());
    }
    for (size_t i = 0; i < 1000; i++) {
        EXPECT_EQ(log.runs[i], 1) << i;
        EXPECT_EQ(log.runners[i], log.master);
    }
    // Alone, the master takes min(128, queue / 2) and at least one.
    ASSERT_FALSE(batches.seen.empty());
    EXPECT_EQ(batches.seen.front().first, 128u);
    unsigned int sum = 0;
    size_t queued = 1000;
    // Replays the batches against the shrinking queue: six of 128 bring 1000 down to 232, then
    // come 116, 58, 29, 14, 7 and so on, ending with a batch of 1, where half of 1 rounds down to
    // 0.
    for (const auto& b : batches.seen) {
        EXPECT_TRUE(b.second);
        EXPECT_EQ(b.first, std::max<size_t>(1, std::min<size_t>(128, queued / 2))) << queued;
        queued -= b.first;
        sum += b.first;
    }
    EXPECT_EQ(sum, 1000u);
    EXPECT_TRUE(queue.IsQuiet());
}

TEST(CheckQueueTest, FirstBatchCountsIdleWorkers)
{
    TestQueue queue(128);
    Workers workers(queue, 3);
    Batches batches;
    Access::Observe(queue, batches.Recorder());

    // 1000 jobs, 3 workers still idle, the master first: 1000 / (4 + 3 + 1) = 125.
    JobLog log(1000);
    std::vector<TestJob> jobs = MakeJobs(log, 1000);
    Access::AddQuietly(queue, jobs);
    EXPECT_TRUE(queue.ProcessChecks(true));
    ASSERT_FALSE(batches.seen.empty());
    EXPECT_EQ(batches.seen.front(), std::make_pair(125u, true));
    for (size_t i = 0; i < 1000; i++) EXPECT_EQ(log.runs[i], 1) << i;

    // Fewer jobs than threads: batches of one.
    batches.seen.clear();
    JobLog few(3);
    std::vector<TestJob> three = MakeJobs(few, 3);
    Access::AddQuietly(queue, three);
    EXPECT_TRUE(queue.ProcessChecks(true));
    ASSERT_FALSE(batches.seen.empty());
    // 3 / (4 + 3 + 1) is 0 in whole numbers, which the queue raises to 1.
    EXPECT_EQ(batches.seen.front(), std::make_pair(1u, true));
    EXPECT_TRUE(queue.IsQuiet());
}

TEST(CheckQueueTest, FailureSkipsTheRestAndIsCollectedOnce)
{
    TestQueue queue(128);
    JobLog log(10);
    std::vector<TestJob> jobs = MakeJobs(log, 10, 7);
    queue.Add(jobs);
    // Alone: the first batch is jobs 9 to 5 taken from the back; 7 fails, so nothing after it runs.
    EXPECT_FALSE(queue.ProcessChecks(true));
    // The batch runs 9, 8 and 7. Jobs 6 and 5 are skipped, and so are 4 to 0, which still leave
    // the queue so that it ends up quiet.
    for (int i = 0; i < 10; i++) EXPECT_EQ(log.runs[size_t(i)], i >= 7 ? 1 : 0) << i;
    EXPECT_TRUE(queue.IsQuiet());

    // Reuses the queue, which shows that the failure was handed out once and does not carry into
    // the next round.
    JobLog next(10);
    std::vector<TestJob> good = MakeJobs(next, 10);
    queue.Add(good);
    EXPECT_TRUE(queue.ProcessChecks(true));
    for (int i = 0; i < 10; i++) EXPECT_EQ(next.runs[size_t(i)], 1) << i;
}

TEST(CheckQueueTest, FailureWithWorkersThenCleanRound)
{
    TestQueue queue(128);
    Workers workers(queue, 3);
    for (int round = 0; round < 20; round++) {
        const bool fail = round % 2 == 0;
        JobLog log(1000);
        {
            ScriptCheckQueueControl<TestJob> control(&queue);
            std::vector<TestJob> jobs = MakeJobs(log, 1000, fail ? 500 : -1);
            control.Add(jobs);
            EXPECT_EQ(control.Wait(), !fail) << round;
        }
        EXPECT_TRUE(queue.IsQuiet()) << round;
        int ran = 0;
        for (size_t i = 0; i < 1000; i++) {
            // How many jobs run before a failure is noticed depends on thread timing, so a failing
            // round has just an upper bound of one run a job. A clean round must reach 1000.
            EXPECT_LE(log.runs[i], 1) << i;
            ran += log.runs[i];
        }
        if (!fail) {
            EXPECT_EQ(ran, 1000) << round;
        }
    }
}

TEST(CheckQueueTest, MasterWorksAlongsideWorkers)
{
    TestQueue queue(128);
    Workers workers(queue, 3);
    JobLog log(1000);
    log.master = boost::this_thread::get_id();
    // Every job holds its thread until the master has run one, so the master must take work.
    std::vector<TestJob> jobs = MakeJobs(log, 1000, -1, true);
    ScriptCheckQueueControl<TestJob> control(&queue);
    control.Add(jobs);
    EXPECT_TRUE(control.Wait());
    EXPECT_TRUE(log.masterRan);
    int byMaster = 0;
    for (size_t i = 0; i < 1000; i++) {
        EXPECT_EQ(log.runs[i], 1) << i;
        byMaster += log.runners[i] == log.master;
    }
    EXPECT_GT(byMaster, 0);
    EXPECT_TRUE(queue.IsQuiet());
}

TEST(CheckQueueTest, ControlWithoutQueueAndEmptyAdds)
{
    JobLog log(5);
    {
        ScriptCheckQueueControl<TestJob> control(nullptr);
        std::vector<TestJob> jobs = MakeJobs(log, 5);
        control.Add(jobs);
        // Nothing takes the jobs: the caller runs them inline.
        EXPECT_EQ(jobs[0].log, &log);
        EXPECT_TRUE(control.Wait());
    }
    for (size_t i = 0; i < 5; i++) EXPECT_EQ(log.runs[i], 0);

    TestQueue queue(128);
    Workers workers(queue, 2);
    std::vector<TestJob> none;
    queue.Add(none);
    EXPECT_TRUE(queue.IsQuiet());
    // An empty Add leaves both counts as they were: two workers known to the queue, both idle.
    EXPECT_EQ(Access::Idle(queue), 2u);
    EXPECT_EQ(Access::Total(queue), 2u);
    EXPECT_TRUE(queue.ProcessChecks(true));

    // A control that is never waited on still collects its jobs when it goes away.
    JobLog scoped(50);
    {
        ScriptCheckQueueControl<TestJob> control(&queue);
        std::vector<TestJob> jobs = MakeJobs(scoped, 50);
        control.Add(jobs);
    }
    for (size_t i = 0; i < 50; i++) EXPECT_EQ(scoped.runs[i], 1) << i;
    EXPECT_TRUE(queue.IsQuiet());
}

TEST(CheckQueueTest, InterruptedWorkersLeave)
{
    TestQueue queue(128);
    {
        Workers workers(queue, 4);
        EXPECT_EQ(Access::Total(queue), 4u);
    }
    // A leaving worker has to take itself off both counts; one left behind would distort later
    // batch sizes, which are divided by them.
    EXPECT_EQ(Access::Total(queue), 0u);
    EXPECT_EQ(Access::Idle(queue), 0u);
    EXPECT_TRUE(queue.IsQuiet());
}

TEST(CheckQueueDeathTest, BusyQueueRefusesASecondMaster)
{
    TestQueue queue(128);
    JobLog log(1);
    std::vector<TestJob> jobs = MakeJobs(log, 1);
    // One queued job makes the queue busy. EXPECT_DEATH runs its statement in a child process, so
    // the parent still has the job and drains it below.
    queue.Add(jobs);
    EXPECT_DEATH({ ScriptCheckQueueControl<TestJob> control(&queue); }, "isIdle");
    EXPECT_TRUE(queue.ProcessChecks(true));
}
