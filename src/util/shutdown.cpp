#include <util/shutdown.h>

#include <atomic>

static std::atomic<bool> g_shutdownRequested{false};

void RequestShutdown()
{
    g_shutdownRequested = true;
}

bool IsShutdownRequested()
{
    return g_shutdownRequested;
}
