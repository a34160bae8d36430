#ifndef VESK_UTIL_THREADNAMES_H
#define VESK_UTIL_THREADNAMES_H

#include <string>

/** The name is also handed to the system (its first 15 characters). */
void SetCurrentThreadName(const char* name);
/** The name this thread gave itself; empty when it gave none. */
std::string GetCurrentThreadName();

// Thread priorities; SetCurrentThreadPriority maps them onto nice values.
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
/** False when the system refuses (an unprivileged thread may not raise its priority again). */
bool SetCurrentThreadPriority(int nPriority);

#endif // VESK_UTIL_THREADNAMES_H
