#ifndef VESK_UTIL_SCHEDULER_H
#define VESK_UTIL_SCHEDULER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

/**
 * A queue of tasks, served by any number of threads that call ServiceQueue. Tasks run without
 * the queue lock, so a task may schedule more tasks. Callers give due times on the wall clock;
 * the queue keeps and waits on the steady clock, so a step of the system clock neither fires
 * every task at once nor holds them back: a task due in ten seconds runs ten seconds later.
 * The waits are Boost.Thread interruption points: the node ends its serving thread by
 * interrupting it, and that thread must have left ServiceQueue before the scheduler dies.
 */
class CScheduler
{
public:
    using Task = std::function<void()>;
    using TimePoint = std::chrono::system_clock::time_point;
    using SteadyTimePoint = std::chrono::steady_clock::time_point;
    using WallClock = std::function<TimePoint()>;

    CScheduler();
    /** Drops the queued tasks unrun; aborts when a thread still serves the queue. */
    ~CScheduler();

    CScheduler(const CScheduler&) = delete;
    CScheduler& operator=(const CScheduler&) = delete;

    /** Tasks due at the same time run in the order they were added. */
    void Schedule(Task task, TimePoint dueTime);
    void ScheduleAfter(Task task, int64_t seconds);
    /** First run after `seconds`; each further run `seconds` after the previous one returned. A task that throws is not rescheduled. */
    void ScheduleEvery(Task task, int64_t seconds);

    /** Body of a serving thread; returns once a stop condition holds, passes on task exceptions and interruption. */
    void ServiceQueue();
    /** drain false: serving threads leave at once; true: once the queue is empty. */
    void Stop(bool drain);
    /** Number of queued tasks; with at least one, sets the earliest and latest due times. */
    size_t GetQueueInfo(TimePoint& first, TimePoint& last) const;

    /** Replaces the wall clock the due times are read against (tests step it). */
    void SetWallClockForTesting(WallClock clock);

private:
    void ScheduleSteady(Task task, SteadyTimePoint due, TimePoint wallDue);

    bool ShouldStop() const { return fStopAtOnce || (fStopWhenDrained && taskQueue.empty()); }

    /** Keyed by the steady due time; the wall due time is kept for GetQueueInfo. */
    std::multimap<SteadyTimePoint, std::pair<TimePoint, Task>> taskQueue;
    WallClock wallClock;
    // The pair of clock readings that wall due times are converted with.
    static constexpr std::chrono::milliseconds ANCHOR_TOLERANCE{100};
    bool anchored = false;
    TimePoint wallAnchor;
    SteadyTimePoint steadyAnchor;
    mutable boost::mutex newTaskMutex;
    boost::condition_variable newTaskScheduled;
    int nThreadsServicingQueue = 0;
    bool fStopAtOnce = false;
    bool fStopWhenDrained = false;
};

#endif // VESK_UTIL_SCHEDULER_H
