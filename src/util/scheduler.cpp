#include <util/scheduler.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <boost/chrono/duration.hpp>

namespace {

[[noreturn]] void SchedulerAssertionFailed(const char* expression, int line)
{
    std::fprintf(stderr, "scheduler:%d: Assertion `%s' failed.\n", line, expression);
    std::abort();
}

// The repeat step of ScheduleEvery: reschedules itself after each run that returns.
void RunAndReschedule(CScheduler* scheduler, const CScheduler::Task& task, int64_t seconds)
{
    task();
    scheduler->ScheduleAfter([scheduler, task, seconds] { RunAndReschedule(scheduler, task, seconds); }, seconds);
}

} // namespace

CScheduler::CScheduler() : wallClock([] { return std::chrono::system_clock::now(); }) {}

CScheduler::~CScheduler()
{
    boost::unique_lock<boost::mutex> lock(newTaskMutex);
    if (nThreadsServicingQueue != 0) SchedulerAssertionFailed("nThreadsServicingQueue == 0", __LINE__);
}

void CScheduler::ScheduleSteady(Task task, SteadyTimePoint due, TimePoint wallDue)
{
    {
        boost::unique_lock<boost::mutex> lock(newTaskMutex);
        // A multimap inserts after the entries with an equal key, which keeps the order of addition.
        taskQueue.insert(std::make_pair(due, std::make_pair(wallDue, std::move(task))));
    }
    newTaskScheduled.notify_one();
}

void CScheduler::Schedule(Task task, TimePoint dueTime)
{
    SteadyTimePoint due;
    {
        boost::unique_lock<boost::mutex> lock(newTaskMutex);
        // The distance from now is what the caller means. It is taken against one pair of
        // readings of both clocks, kept while they agree, so that equal wall times map to equal
        // steady times and keep their order of addition; a step or a slow drift of the wall
        // clock past the tolerance takes a new pair.
        const auto steadyNow = std::chrono::steady_clock::now();
        const TimePoint wallNow = wallClock();
        const auto disagreement = (wallNow - wallAnchor) - std::chrono::duration_cast<TimePoint::duration>(steadyNow - steadyAnchor);
        if (!anchored || disagreement > ANCHOR_TOLERANCE || disagreement < -ANCHOR_TOLERANCE) {
            wallAnchor = wallNow;
            steadyAnchor = steadyNow;
            anchored = true;
        }
        due = steadyAnchor + std::chrono::duration_cast<std::chrono::steady_clock::duration>(dueTime - wallAnchor);
    }
    ScheduleSteady(std::move(task), due, dueTime);
}

void CScheduler::ScheduleAfter(Task task, int64_t seconds)
{
    WallClock clock;
    {
        boost::unique_lock<boost::mutex> lock(newTaskMutex);
        clock = wallClock;
    }
    ScheduleSteady(std::move(task), std::chrono::steady_clock::now() + std::chrono::seconds(seconds),
                   clock() + std::chrono::seconds(seconds));
}

void CScheduler::SetWallClockForTesting(WallClock clock)
{
    boost::unique_lock<boost::mutex> lock(newTaskMutex);
    wallClock = std::move(clock);
    anchored = false;
}

void CScheduler::ScheduleEvery(Task task, int64_t seconds)
{
    ScheduleAfter([this, task, seconds] { RunAndReschedule(this, task, seconds); }, seconds);
}

void CScheduler::ServiceQueue()
{
    boost::unique_lock<boost::mutex> lock(newTaskMutex);
    ++nThreadsServicingQueue;
    try {
        while (!ShouldStop()) {
            while (!ShouldStop() && taskQueue.empty()) {
                newTaskScheduled.wait(lock);
            }
            while (!ShouldStop() && !taskQueue.empty()) {
                const SteadyTimePoint due = taskQueue.begin()->first;
                const auto now = std::chrono::steady_clock::now();
                if (now >= due) break;
                // Whole milliseconds, rounded up, so the wake-up is never before the due time.
                const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(due - now);
                newTaskScheduled.wait_for(lock, boost::chrono::milliseconds(remaining.count()));
                if (std::chrono::steady_clock::now() >= due) break;
                // Woken early: the earliest task may have changed, so look again.
            }
            if (fStopAtOnce || taskQueue.empty()) continue;
            // Another serving thread may have taken the task seen above; run whatever is due first now,
            // but only once its time has come.
            if (std::chrono::steady_clock::now() < taskQueue.begin()->first) continue;
            Task task = std::move(taskQueue.begin()->second.second);
            taskQueue.erase(taskQueue.begin());
            lock.unlock();
            try {
                task();
            } catch (...) {
                lock.lock();
                throw;
            }
            lock.lock();
        }
    } catch (...) {
        --nThreadsServicingQueue;
        lock.unlock();
        newTaskScheduled.notify_one();
        throw;
    }
    --nThreadsServicingQueue;
    lock.unlock();
    newTaskScheduled.notify_one();
}

void CScheduler::Stop(bool drain)
{
    {
        boost::unique_lock<boost::mutex> lock(newTaskMutex);
        if (drain)
            fStopWhenDrained = true;
        else
            fStopAtOnce = true;
    }
    newTaskScheduled.notify_all();
}

size_t CScheduler::GetQueueInfo(TimePoint& first, TimePoint& last) const
{
    boost::unique_lock<boost::mutex> lock(newTaskMutex);
    const size_t size = taskQueue.size();
    if (size > 0) {
        first = taskQueue.begin()->second.first;
        last = taskQueue.rbegin()->second.first;
    }
    return size;
}
