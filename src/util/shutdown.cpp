#include <util/shutdown.h>

#include <atomic>

static std::atomic<bool> g_shutdownRequested{false};
static std::atomic<bool> g_shutdownAfterFailure{false};

void RequestShutdown()
{
    g_shutdownRequested = true;
}

void RequestShutdownAfterFailure()
{
    // Set before the request, so that whoever sees the request sees the failure too.
    g_shutdownAfterFailure = true;
    g_shutdownRequested = true;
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
}
