#include <util/threadnames.h>

#include <algorithm>
#include <cstdio>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

thread_local std::string g_threadName;

} // namespace

void SetCurrentThreadName(const char* name)
{
    g_threadName = name;
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%s", name);
    pthread_setname_np(pthread_self(), buf);
}

std::string GetCurrentThreadName()
{
    return g_threadName;
}

bool SetCurrentThreadPriority(int nPriority)
{
    int nice;
    if (nPriority <= THREAD_PRIORITY_LOWEST) {
        nice = 19;
    } else if (nPriority == THREAD_PRIORITY_BELOW_NORMAL) {
        nice = 10;
    } else if (nPriority == THREAD_PRIORITY_NORMAL) {
        nice = 0;
    } else {
        nice = -5 * std::min(nPriority, 4);
    }
    // With PRIO_PROCESS and a thread id, Linux changes only that thread.
    const id_t tid = static_cast<id_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, tid, nice) == 0;
}
