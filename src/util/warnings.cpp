#include <util/warnings.h>

std::string g_miscWarning;
std::mutex g_miscWarningMutex;

void SetMiscWarning(const std::string& strWarning)
{
    std::lock_guard<std::mutex> lock(g_miscWarningMutex);
    g_miscWarning = strWarning;
}

std::string GetMiscWarning()
{
    std::lock_guard<std::mutex> lock(g_miscWarningMutex);
    return g_miscWarning;
}
