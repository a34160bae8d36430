#ifndef VESK_UTIL_SYNC_H
#define VESK_UTIL_SYNC_H

#include <condition_variable>
#include <mutex>

// Clang's thread-safety analysis (-Wthread-safety) checks at compile time that guarded state is
// touched only with its lock held. The standard library's mutexes carry no annotations, so the
// node's locks are these thin wrappers; other compilers see plain mutexes.
#if defined(__clang__)
#define VESK_TSA(x) __attribute__((x))
#else
#define VESK_TSA(x)
#endif

#define CAPABILITY(x) VESK_TSA(capability(x))
#define SCOPED_CAPABILITY VESK_TSA(scoped_lockable)
#define GUARDED_BY(x) VESK_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) VESK_TSA(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) VESK_TSA(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) VESK_TSA(acquired_after(__VA_ARGS__))
#define REQUIRES(...) VESK_TSA(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) VESK_TSA(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) VESK_TSA(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VESK_TSA(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) VESK_TSA(try_acquire_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) VESK_TSA(assert_capability(x))
#define RETURN_CAPABILITY(x) VESK_TSA(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS VESK_TSA(no_thread_safety_analysis)

namespace sync_detail {
template <typename Native>
class CAPABILITY("mutex") AnnotatedMutex
{
public:
    AnnotatedMutex() = default;
    AnnotatedMutex(const AnnotatedMutex&) = delete;
    AnnotatedMutex& operator=(const AnnotatedMutex&) = delete;

    void lock() ACQUIRE() { m_native.lock(); }
    void unlock() RELEASE() { m_native.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return m_native.try_lock(); }

    // For code that must hand the lock to a standard facility (condition variables).
    Native& native() { return m_native; }

    // Tells the analysis that the caller holds the lock where it cannot see it (callbacks).
    void AssertHeld() const ASSERT_CAPABILITY(this) {}

private:
    Native m_native;
};
} // namespace sync_detail

/** A non-recursive mutex the analysis knows. */
using Mutex = sync_detail::AnnotatedMutex<std::mutex>;
/** A recursive mutex the analysis knows (a re-entry is not flagged, since it is allowed). */
using RecursiveMutex = sync_detail::AnnotatedMutex<std::recursive_mutex>;

/** Holds a lock for the scope, like std::lock_guard. */
template <typename MutexType>
class SCOPED_CAPABILITY LockGuard
{
public:
    explicit LockGuard(MutexType& m) ACQUIRE(m) : m_mutex(m) { m_mutex.lock(); }
    ~LockGuard() RELEASE() { m_mutex.unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    MutexType& m_mutex;
};

/** Holds a Mutex for the scope and lets a condition variable wait on it. */
class SCOPED_CAPABILITY UniqueLock
{
public:
    explicit UniqueLock(Mutex& m) ACQUIRE(m) : m_lock(m.native()) {}
    ~UniqueLock() RELEASE() {}
    UniqueLock(const UniqueLock&) = delete;
    UniqueLock& operator=(const UniqueLock&) = delete;

    // Waits drop and retake the lock inside; to the analysis it is held throughout.
    template <typename Predicate>
    void Wait(std::condition_variable& cv, Predicate pred) { cv.wait(m_lock, pred); }
    void Wait(std::condition_variable& cv) { cv.wait(m_lock); }
    template <typename Clock, typename Duration, typename Predicate>
    bool WaitUntil(std::condition_variable& cv, const std::chrono::time_point<Clock, Duration>& t, Predicate pred)
    {
        return cv.wait_until(m_lock, t, pred);
    }
    template <typename Clock, typename Duration>
    std::cv_status WaitUntil(std::condition_variable& cv, const std::chrono::time_point<Clock, Duration>& t)
    {
        return cv.wait_until(m_lock, t);
    }
    template <typename Rep, typename Period, typename Predicate>
    bool WaitFor(std::condition_variable& cv, const std::chrono::duration<Rep, Period>& d, Predicate pred)
    {
        return cv.wait_for(m_lock, d, pred);
    }

private:
    std::unique_lock<std::mutex> m_lock;
};

#endif // VESK_UTIL_SYNC_H
