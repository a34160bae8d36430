// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#ifndef VESK_UTIL_WARNINGS_H
#define VESK_UTIL_WARNINGS_H

#include <util/sync.h>

#include <string>

/** Latest warning that has no better place; always go through the two helpers or the mutex. */
extern Mutex g_miscWarningMutex;
extern std::string g_miscWarning GUARDED_BY(g_miscWarningMutex);
void SetMiscWarning(const std::string& strWarning);
std::string GetMiscWarning();

#endif // VESK_UTIL_WARNINGS_H
