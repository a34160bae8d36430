#include <util/shutdown.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <semaphore.h>

namespace {

std::atomic<bool> g_shutdownRequested{false};
std::atomic<bool> g_shutdownAfterFailure{false};

// A semaphore rather than a condition variable: sem_post may be called from a signal handler,
// which is where most requests come from, and a waiter blocked in sem_wait wakes at once.
struct ShutdownSemaphore {
    sem_t sem;
    ShutdownSemaphore() { sem_init(&sem, 0, 0); }
    ~ShutdownSemaphore() { sem_destroy(&sem); }
};

ShutdownSemaphore& Semaphore()
{
    // Built before main through the initialiser below, so a signal never races its construction.
    static ShutdownSemaphore s;
    return s;
}
const bool g_semaphoreBuilt = (Semaphore(), true);

} // namespace

void RequestShutdown()
{
    // Only the first request posts; later ones find the flag set and cost nothing.
    if (!g_shutdownRequested.exchange(true)) sem_post(&Semaphore().sem);
}

void RequestShutdownAfterFailure()
{
    // Set before the request, so that whoever sees the request sees the failure too.
    g_shutdownAfterFailure = true;
    RequestShutdown();
}

bool IsShutdownRequested()
{
    return g_shutdownRequested;
}

bool IsShutdownAfterFailure()
{
    return g_shutdownAfterFailure;
}

void ResetShutdownRequest()
{
    g_shutdownRequested = false;
    g_shutdownAfterFailure = false;
    // Take back the request's post too, or the next wait would find it and spin.
    while (sem_trywait(&Semaphore().sem) == 0) {
    }
}

void WaitForShutdown()
{
    while (!g_shutdownRequested) {
        if (sem_wait(&Semaphore().sem) == 0) {
            // Leave the post for any other waiter.
            sem_post(&Semaphore().sem);
        } else if (errno != EINTR) {
            // Cannot happen with a valid semaphore; never return before the request though.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}
