#ifndef VESK_UTIL_LOGGING_H
#define VESK_UTIL_LOGGING_H

#include <util/tinyformat.h>

#include <atomic>
#include <exception>
#include <string>
#include <vector>

// Output switches, set by start-up from the logging options.
extern std::atomic<bool> g_logToConsole;
extern std::atomic<bool> g_logToFile;
extern std::atomic<bool> g_logTimestamps;
extern std::atomic<bool> g_logMicroseconds;
extern std::atomic<bool> g_logThreadNames;
extern std::atomic<bool> g_debugLogging;
/** The last text written ended a line, so the next one gets the prefixes. */
extern std::atomic<bool> g_logAtLineStart;

constexpr int64_t DEFAULT_LOG_SIZE = 10485760;
constexpr int64_t MIN_LOG_SIZE = 1048576;
constexpr int64_t MAX_LOG_SIZE = 10485760;

/** Writes the text with its prefixes; bytes written or queued, 0 when no output is on. */
int WriteDebugLog(const std::string& str);

/**
 * Every category that some part of the programs logs under, sorted. The -debug value "vesk"
 * stands for the group of VeskGroupLogCategories; the help texts list the others first.
 */
const std::vector<std::string>& LogCategoryNames();
const std::vector<std::string>& VeskGroupLogCategories();
std::vector<std::string> UngroupedLogCategories();

/** A null category is always enabled; otherwise asks this thread's view of the -debug values. */
bool IsLogCategoryEnabled(const char* category);

template <typename... Args>
int LogPrintCategory(const char* category, const char* format, const Args&... args)
{
    if (!IsLogCategoryEnabled(category)) return 0;
    return WriteDebugLog(FormatToString(format, args...));
}

template <typename... Args>
bool LogError(const char* format, const Args&... args)
{
    WriteDebugLog("ERROR: " + FormatToString(format, args...) + "\n");
    return false;
}

/**
 * Opens debug.log in the chain data directory and writes out the texts queued so far.
 * When the file cannot be opened, the log goes to the error stream instead (saying why,
 * once) and the result is false.
 */
bool OpenLogFile();
/**
 * Safe in a signal handler: the next line written opens debug.log again by name first, so a
 * log moved away by rotation is recreated.
 */
void RequestLogFileReopen();
/** Closes the log; later texts are queued again until the next OpenLogFile. */
void CloseLogFile();
/** Cuts a debug.log longer than 11,000,000 bytes to its last 10,000,000. */
void ShrinkLogFileAtStartup();
/** -logsize clamped to MIN_LOG_SIZE..MAX_LOG_SIZE; OpenLogFile takes its limit from here. */
int LogSizeLimitFromOptions();

std::string FormatExceptionReport(const std::exception* pex, const char* pszThread);
/** Writes the report to the log and to the error stream; does not rethrow. */
void ReportExceptionAndContinue(const std::exception* pex, const char* pszThread);

#endif // VESK_UTIL_LOGGING_H
