// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#include <util/warnings.h>

Mutex g_miscWarningMutex;
std::string g_miscWarning;

void SetMiscWarning(const std::string& strWarning)
{
    LockGuard<Mutex> lock(g_miscWarningMutex);
    g_miscWarning = strWarning;
}

std::string GetMiscWarning()
{
    LockGuard<Mutex> lock(g_miscWarningMutex);
    return g_miscWarning;
}
