/*
 * Makes the page-locking system calls and remembers why the first refusal happened, so that a
 * later report, logged once per process, can name the reason.
 */
#include <support/pagelocker.h>

#include <util/logging.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::atomic<int> g_firstRefusalErrno{0};
std::atomic<bool> g_refusalReported{false};
} // namespace

// The system calls themselves: sanitizer runtimes replace mlock/munlock with no-ops that report success.
bool PageLocker::Lock(const void* address, size_t size)
{
    if (syscall(SYS_mlock, address, size) == 0) return true;
    int expected = 0;
    // The exchange succeeds only while the value is 0, so later refusals keep the first reason;
    // EPERM replaces a zero errno, which would read as nothing recorded.
    g_firstRefusalErrno.compare_exchange_strong(expected, errno != 0 ? errno : EPERM);
    return false;
}

bool PageLocker::Unlock(const void* address, size_t size)
{
    return syscall(SYS_munlock, address, size) == 0;
}

void PageLocker::ReportRefusedLock()
{
    // Just one caller gets false back from the exchange, so concurrent reports log once.
    if (g_refusalReported.exchange(true)) return;
    const std::string text = std::string("Warning: locking secret memory in RAM failed (") +
                             std::strerror(g_firstRefusalErrno.load()) +
                             "); secrets may be written to swap. Raise the locked-memory limit (ulimit -l) to avoid this.\n";
    // The one place the page locker logs.
    LogPrintCategory(nullptr, "%s", text);
}

size_t GetSystemPageSize()
{
    long size = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure; 4096 still satisfies the registry's power-of-two check.
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

void PageLockerAssertionFailed(const char* expression, int line)
{
    std::fprintf(stderr, "support/pagelocker:%d: Assertion `%s' failed.\n", line, expression);
    std::abort();
}
