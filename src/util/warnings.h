#ifndef VESK_UTIL_WARNINGS_H
#define VESK_UTIL_WARNINGS_H

#include <mutex>
#include <string>

/** Latest warning that has no better place; always go through the two helpers or the mutex. */
extern std::string g_miscWarning;
extern std::mutex g_miscWarningMutex;
void SetMiscWarning(const std::string& strWarning);
std::string GetMiscWarning();

#endif // VESK_UTIL_WARNINGS_H
