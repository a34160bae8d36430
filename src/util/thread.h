#ifndef VESK_UTIL_THREAD_H
#define VESK_UTIL_THREAD_H

#include <util/sync.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <type_traits>

#include <boost/thread/exceptions.hpp>

namespace boost {
class thread_group;
}

namespace threadutil_detail {
void NamedThreadStarted(const char* name);
void NamedThreadInterrupted(const char* name);
void NamedThreadFailed(const std::exception* pex, const char* name);
void NamedThreadExited(const char* name);
} // namespace threadutil_detail

/**
 * Body wrapper of the node's named worker threads: names the thread "vesk-<name>", logs
 * "<name> thread start" and "<name> thread exit". Interruption at shutdown is logged as
 * "<name> thread interrupt" and passed on to the thread library. Any other exception is
 * reported and turned into a request for an orderly shutdown instead of escaping the
 * thread, which would end the process on the spot.
 */
template <typename Callable>
void RunNamedThread(const char* name, Callable function)
{
    threadutil_detail::NamedThreadStarted(name);
    try {
        if constexpr (std::is_pointer_v<Callable>) {
            if (function == nullptr) throw std::bad_function_call();
        }
        function();
    } catch (const boost::thread_interrupted&) {
        threadutil_detail::NamedThreadInterrupted(name);
        throw;
    } catch (const std::exception& e) {
        threadutil_detail::NamedThreadFailed(&e, name);
        return;
    } catch (...) {
        threadutil_detail::NamedThreadFailed(nullptr, name);
        return;
    }
    threadutil_detail::NamedThreadExited(name);
}

/**
 * A stop flag with a sleep that the flag cuts short. The connection manager raises it at
 * shutdown so that every pause of its threads ends at once.
 */
class CStopSignal
{
public:
    bool IsSet() const { return flag.load(); }
    void Reset() { flag = false; }
    /** Sets the flag and wakes every sleeper. */
    void Raise();
    /**
     * True when the whole duration passed, false when the signal was raised before or
     * during it. Seconds and minutes convert to milliseconds. Measured on the steady clock,
     * so a change of the wall clock does not stretch or cut a pause.
     */
    bool SleepFor(std::chrono::milliseconds duration);

private:
    std::condition_variable cond;
    Mutex mut;
    std::atomic<bool> flag{false};
};

/**
 * First step of shutdown: interrupts the HTTP server, RPC, REST, Tor control and the
 * connection manager, then every thread of the group; returns at once. Defined by the
 * node's start-up code.
 */
void InterruptNode(boost::thread_group& threadGroup);

#endif // VESK_UTIL_THREAD_H
