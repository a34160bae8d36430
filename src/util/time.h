#ifndef VESK_UTIL_TIME_H
#define VESK_UTIL_TIME_H

#include <cstdint>
#include <string>

// All times are signed counts since 1970-01-01 00:00:00 UTC.

/** Seconds; the mocked time instead of the clock while one is set. */
int64_t GetTime();
/** Sets the mocked time; 0 switches mocking off. Negative values are valid mocked times. */
void SetMockedTime(int64_t nSeconds);

// Interval clocks: never mocked.
int64_t GetClockMilliseconds();
int64_t GetClockMicroseconds();
int64_t GetClockSeconds();

/** Microseconds for the debug log's time stamps; follows the mocked time. */
int64_t GetLogTimeMicroseconds();

/** Blocks for ms milliseconds; an interruption point of Boost.Thread. */
void SleepMilliseconds(int64_t ms);

/** UTC calendar text; knows %Y %m %d %H %M %S and %%, copies every other character. */
std::string FormatDateTime(const char* pszFormat, int64_t nSeconds);
/** "YYYY-MM-DD HH:MM:SS", UTC. */
std::string FormatDateTimeText(int64_t nSeconds);
/** "1d 02h:03m:04s", "02h:03m:04s" or "03m:04s". */
std::string FormatDuration(int64_t nSeconds);

#endif // VESK_UTIL_TIME_H
