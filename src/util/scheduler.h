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
 * A queue of tasks due at wall-clock times, served by any number of threads that call
 * ServiceQueue. Tasks run without the queue lock, so a task may schedule more tasks.
 * The waits are Boost.Thread interruption points: the node ends its serving thread by
 * interrupting it, and that thread must have left ServiceQueue before the scheduler dies.
 */
class CScheduler
{
public:
    using Task = std::function<void()>;
    using TimePoint = std::chrono::system_clock::time_point;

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

private:
    bool ShouldStop() const { return fStopAtOnce || (fStopWhenDrained && taskQueue.empty()); }

    std::multimap<TimePoint, Task> taskQueue;
    mutable boost::mutex newTaskMutex;
    boost::condition_variable newTaskScheduled;
    int nThreadsServicingQueue = 0;
    bool fStopAtOnce = false;
    bool fStopWhenDrained = false;
};

#endif // VESK_UTIL_SCHEDULER_H
