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

CScheduler::CScheduler() = default;

CScheduler::~CScheduler()
{
    boost::unique_lock<boost::mutex> lock(newTaskMutex);
    if (nThreadsServicingQueue != 0) SchedulerAssertionFailed("nThreadsServicingQueue == 0", __LINE__);
}

void CScheduler::Schedule(Task task, TimePoint dueTime)
{
    {
        boost::unique_lock<boost::mutex> lock(newTaskMutex);
        // A multimap inserts after the entries with an equal key, which keeps the order of addition.
        taskQueue.insert(std::make_pair(dueTime, std::move(task)));
    }
    newTaskScheduled.notify_one();
}

void CScheduler::ScheduleAfter(Task task, int64_t seconds)
{
    Schedule(std::move(task), std::chrono::system_clock::now() + std::chrono::seconds(seconds));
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
                const TimePoint due = taskQueue.begin()->first;
                const auto now = std::chrono::system_clock::now();
                if (now >= due) break;
                // Whole milliseconds, rounded up, so the wake-up is never before the due time.
                const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(due - now);
                newTaskScheduled.wait_for(lock, boost::chrono::milliseconds(remaining.count()));
                if (std::chrono::system_clock::now() >= due) break;
                // Woken early: the earliest task may have changed, so look again.
            }
            if (fStopAtOnce || taskQueue.empty()) continue;
            // Another serving thread may have taken the task seen above; run whatever is due first now,
            // but only once its time has come.
            if (std::chrono::system_clock::now() < taskQueue.begin()->first) continue;
            Task task = std::move(taskQueue.begin()->second);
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
        first = taskQueue.begin()->first;
        last = taskQueue.rbegin()->first;
    }
    return size;
}
