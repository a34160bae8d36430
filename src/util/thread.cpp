#include <util/thread.h>

#include <util/logging.h>
#include <util/shutdown.h>
#include <util/threadnames.h>
#include <util/tinyformat.h>

namespace threadutil_detail {

void NamedThreadStarted(const char* name)
{
    SetCurrentThreadName(FormatToString("vesk-%s", name).c_str());
    LogPrintCategory(nullptr, "%s thread start\n", name);
}

void NamedThreadInterrupted(const char* name)
{
    LogPrintCategory(nullptr, "%s thread interrupt\n", name);
}

void NamedThreadFailed(const std::exception* pex, const char* name)
{
    ReportExceptionAndContinue(pex, name);
    // The thread's work is gone; the node cannot go on as if it were running.
    RequestShutdownAfterFailure();
}

void NamedThreadExited(const char* name)
{
    LogPrintCategory(nullptr, "%s thread exit\n", name);
}

} // namespace threadutil_detail

void CStopSignal::Raise()
{
    {
        // Under the mutex, so a sleeper between its flag test and its wait cannot miss the wake-up.
        LockGuard<Mutex> lock(mut);
        flag = true;
    }
    cond.notify_all();
}

bool CStopSignal::SleepFor(std::chrono::milliseconds duration)
{
    UniqueLock lock(mut);
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (!flag) {
        if (lock.WaitUntil(cond, deadline) == std::cv_status::timeout || std::chrono::steady_clock::now() >= deadline) {
            return !flag;
        }
    }
    return false;
}
