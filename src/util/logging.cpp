#include <util/logging.h>

#include <util/args.h>
#include <util/datadir.h>
#include <util/files.h>
#include <util/sync.h>
#include <util/threadnames.h>
#include <util/time.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <typeinfo>
#include <vector>

#include <unistd.h>

std::atomic<bool> g_logToConsole{false};
std::atomic<bool> g_logToFile{true};
std::atomic<bool> g_logTimestamps{true};
std::atomic<bool> g_logMicroseconds{false};
std::atomic<bool> g_logThreadNames{false};
std::atomic<bool> g_debugLogging{false};
std::atomic<bool> g_logAtLineStart{true};

namespace {

constexpr long SHRINK_TRIGGER_SIZE = 11000000;
constexpr long SHRINK_KEEP_SIZE = 10000000;

// Created once and never freed, so that logging from exit-time destructors stays safe.
std::once_flag g_logStateOnce;
Mutex* mutexDebugLog = nullptr;
// Everything below is guarded by mutexDebugLog. Nothing run under it may log.
FILE* fileout GUARDED_BY(*mutexDebugLog) = nullptr;
std::vector<std::string>* vMsgsBeforeOpenLog GUARDED_BY(*mutexDebugLog) = nullptr;
int nLogSizeLimit GUARDED_BY(*mutexDebugLog) = static_cast<int>(DEFAULT_LOG_SIZE);
// Set when the file could not be opened: the log then goes to the error stream.
bool fLogToStderrFallback GUARDED_BY(*mutexDebugLog) = false;
// Where the open file lives, so that a rotation can open it again by name.
std::string* pLogFilePath GUARDED_BY(*mutexDebugLog) = nullptr;
// Set from a signal handler: only a lock-free flag may be touched there.
std::atomic<bool> g_logReopenRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the reopen flag is set from a signal handler");

void InitLogState()
{
    mutexDebugLog = new Mutex();
    LockGuard<Mutex> lock(*mutexDebugLog);
    vMsgsBeforeOpenLog = new std::vector<std::string>();
}

// The first lines of this run (version, options, data directory): a cut keeps them, so that a
// long-running node's log still says how it was started.
constexpr size_t STARTUP_TEXT_SIZE = 32768;
std::string* pStartupText GUARDED_BY(*mutexDebugLog) = nullptr;
bool fStartupTextComplete GUARDED_BY(*mutexDebugLog) = false;
// Where this run's first line is in the file; -1 once a cut has gone past it.
long nStartupOffset GUARDED_BY(*mutexDebugLog) = -1;

void NoteStartupText(const std::string& line) REQUIRES(*mutexDebugLog)
{
    if (fStartupTextComplete) return;
    if (pStartupText == nullptr) pStartupText = new std::string();
    // Whole lines only: the first one that does not fit ends the start-up text.
    if (pStartupText->size() + line.size() > STARTUP_TEXT_SIZE) {
        fStartupTextComplete = true;
        return;
    }
    *pStartupText += line;
}

// Keeps the file within twice the limit: a longer file keeps its newest limit bytes from the first
// line that starts in them, after this run's start-up lines when the cut would lose them.
void LimitLogFileSize() REQUIRES(*mutexDebugLog)
{
    std::fseek(fileout, 0, SEEK_END);
    const long size = std::ftell(fileout);
    if (size <= 2L * nLogSizeLimit) return;
    const long keepFrom = size - nLogSizeLimit;
    std::vector<char> keep(nLogSizeLimit + 1, 0);
    // One byte more: whether the kept part starts at a line's start.
    std::fseek(fileout, keepFrom - 1, SEEK_SET);
    const size_t nRead = std::fread(keep.data(), 1, keep.size(), fileout);
    size_t begin = 1;
    if (nRead > 0 && keep[0] != '\n') {
        const auto newline = std::find(keep.begin() + 1, keep.begin() + nRead, '\n');
        begin = newline == keep.begin() + nRead ? nRead : static_cast<size_t>(newline - keep.begin()) + 1;
    }
    std::string head;
    const bool startupCut = nStartupOffset >= 0 && nStartupOffset < keepFrom + static_cast<long>(begin) - 1;
    if (startupCut && pStartupText != nullptr && !pStartupText->empty()) {
        head = *pStartupText + "...\n";
    }
    SetFileSize(fileout, 0);
    std::fseek(fileout, 0, SEEK_SET);
    std::fwrite(head.data(), 1, head.size(), fileout);
    if (nRead > begin) std::fwrite(keep.data() + begin, 1, nRead - begin, fileout);
    if (!head.empty()) {
        nStartupOffset = 0;
    } else if (nStartupOffset >= 0) {
        nStartupOffset = startupCut ? -1 : nStartupOffset - (keepFrom + static_cast<long>(begin) - 1);
    }
}

// The log file created when missing and opened for update (the size limit cuts it in place);
// null when it cannot be.
FILE* OpenLogFile(const std::string& path)
{
    FILE* create = std::fopen(path.c_str(), "a");
    if (create == nullptr) return nullptr;
    std::fclose(create);
    return std::fopen(path.c_str(), "r+");
}

// The time a line starts with, and the space after it.
std::string LineTimestamp()
{
    const int64_t t = GetLogTimeMicroseconds();
    std::string stamp = FormatDateTimeText(t / 1000000);
    if (g_logMicroseconds) stamp += FormatToString(".%06d", static_cast<int>(t % 1000000));
    return stamp + " ";
}

// When a reopen failed (steady clock, seconds): a later line tries again once a second has passed.
int64_t nReopenFailedAt GUARDED_BY(*mutexDebugLog) = -1;
constexpr int64_t REOPEN_RETRY_SECONDS = 1;

int64_t SteadySeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// After a rotation (the file moved or deleted) the log goes on in a new file of the old name.
void ReopenLogFileIfAsked() REQUIRES(*mutexDebugLog)
{
    if (!g_logReopenRequested.load() || pLogFilePath == nullptr) return;
    const int64_t now = SteadySeconds();
    if (nReopenFailedAt >= 0 && now - nReopenFailedAt < REOPEN_RETRY_SECONDS) return;
    // Cleared before the open: a hang-up after this point asks again, one before it is served.
    g_logReopenRequested = false;
    FILE* reopened = OpenLogFile(*pLogFilePath);
    if (reopened == nullptr) {
        const int nError = errno;
        // The lines go on in the old file rather than be lost; the request stays, or a rotation
        // that met a passing fault would leave the log in the moved file until the next hang-up.
        if (nReopenFailedAt < 0) {
            const std::string line = (g_logTimestamps ? LineTimestamp() : std::string()) +
                                     FormatToString("Cannot reopen the debug log %s (%s); it goes on here until it can\n",
                                                    *pLogFilePath, std::strerror(nError));
            std::fwrite(line.data(), 1, line.size(), fileout);
        }
        nReopenFailedAt = now;
        g_logReopenRequested = true;
        return;
    }
    nReopenFailedAt = -1;
    std::fclose(fileout);
    fileout = reopened;
    std::setbuf(fileout, nullptr);
    // The start-up lines stay with the rotated file.
    nStartupOffset = -1;
}

int WriteToFile(const std::string& line) REQUIRES(*mutexDebugLog)
{
    ReopenLogFileIfAsked();
    LimitLogFileSize();
    const int written = static_cast<int>(std::fwrite(line.data(), 1, line.size(), fileout));
    NoteStartupText(line);
    return written;
}

int WriteToStderr(const std::string& line)
{
    return static_cast<int>(std::fwrite(line.data(), 1, line.size(), stderr));
}

thread_local std::unique_ptr<std::set<std::string>> t_logCategories;

} // namespace

const std::vector<std::string>& VeskGroupLogCategories()
{
    static const std::vector<std::string> group{"quelmix", "zaplock", "masternode", "spork", "keepass", "mnpayments", "gobject"};
    return group;
}

const std::vector<std::string>& LogCategoryNames()
{
    static const std::vector<std::string> names{
        "addrman", "alert", "asset", "bench", "coindb", "db", "estimatefee", "gobject", "http", "keepass",
        "libevent", "masternode", "mempool", "mempoolrej", "mnpayments", "mnsync", "net", "prune", "proxy", "quelmix",
        "rand", "reindex", "rpc", "selectcoins", "spork", "tor", "vposinfo", "zaplock",
    };
    return names;
}

std::vector<std::string> UngroupedLogCategories()
{
    const std::vector<std::string>& group = VeskGroupLogCategories();
    std::vector<std::string> names;
    for (const std::string& name : LogCategoryNames())
        if (std::find(group.begin(), group.end(), name) == group.end()) names.push_back(name);
    return names;
}

int WriteDebugLog(const std::string& str)
{
    const bool endsLine = !str.empty() && str.back() == '\n';
    const bool atLineStart = g_logAtLineStart.exchange(endsLine);

    std::string line;
    if (g_logThreadNames && atLineStart) {
        line = FormatToString("%16s | %s", GetCurrentThreadName(), str);
    } else {
        line = str;
    }
    if (g_logTimestamps && atLineStart) line = LineTimestamp() + line;

    if (g_logToConsole) {
        const size_t n = std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return static_cast<int>(n);
    }
    if (!g_logToFile) return 0;

    std::call_once(g_logStateOnce, InitLogState);
    LockGuard<Mutex> lock(*mutexDebugLog);
    if (fileout != nullptr) return WriteToFile(line);
    if (vMsgsBeforeOpenLog != nullptr) {
        vMsgsBeforeOpenLog->push_back(line);
        return static_cast<int>(line.size());
    }
    assert(fLogToStderrFallback);
    return WriteToStderr(line);
}

int LogSizeLimitFromOptions()
{
    // Clamp in 64 bits: a value past 32 bits must not wrap to a small or negative limit.
    return static_cast<int>(std::clamp(GetInt64Option("-logsize", DEFAULT_LOG_SIZE), MIN_LOG_SIZE, MAX_LOG_SIZE));
}

bool OpenLogFile()
{
    std::call_once(g_logStateOnce, InitLogState);
    // Resolve everything that takes other locks before the log's own one.
    const boost::filesystem::path& dataDir = GetDataDirectory(true);
    const boost::filesystem::path path = dataDir / "debug.log";
    const int limit = LogSizeLimitFromOptions();

    LockGuard<Mutex> lock(*mutexDebugLog);
    assert(fileout == nullptr && vMsgsBeforeOpenLog != nullptr);

    std::string reason;
    if (dataDir.empty()) {
        reason = "no usable data directory";
    } else {
        fileout = OpenLogFile(path.string());
        if (fileout == nullptr) reason = std::strerror(errno);
    }

    std::unique_ptr<std::vector<std::string>> queued(vMsgsBeforeOpenLog);
    vMsgsBeforeOpenLog = nullptr;

    if (fileout == nullptr) {
        // Losing the log must not end the node: keep logging where the user can still see it.
        fLogToStderrFallback = true;
        WriteToStderr(FormatToString("Cannot open the debug log %s (%s); logging to the error stream instead.\n",
                                     path.string(), reason));
        for (const std::string& text : *queued) WriteToStderr(text);
        return false;
    }

    std::setbuf(fileout, nullptr);
    std::fseek(fileout, 0, SEEK_END);
    nStartupOffset = std::ftell(fileout);
    if (pStartupText != nullptr) pStartupText->clear();
    fStartupTextComplete = false;
    if (pLogFilePath == nullptr) pLogFilePath = new std::string();
    *pLogFilePath = path.string();
    g_logReopenRequested = false;
    nReopenFailedAt = -1;
    nLogSizeLimit = limit;
    fLogToStderrFallback = false;
    for (const std::string& text : *queued) WriteToFile(text);
    return true;
}

void RequestLogFileReopen()
{
    g_logReopenRequested = true;
}

void CloseLogFile()
{
    std::call_once(g_logStateOnce, InitLogState);
    LockGuard<Mutex> lock(*mutexDebugLog);
    if (fileout != nullptr) {
        std::fclose(fileout);
        fileout = nullptr;
    }
    if (vMsgsBeforeOpenLog == nullptr) vMsgsBeforeOpenLog = new std::vector<std::string>();
    fLogToStderrFallback = false;
}

void ShrinkLogFileAtStartup()
{
    const boost::filesystem::path& dataDir = GetDataDirectory(true);
    if (dataDir.empty()) return;
    const std::string path = (dataDir / "debug.log").string();
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return;
    std::fseek(file, 0, SEEK_END);
    if (std::ftell(file) > SHRINK_TRIGGER_SIZE) {
        std::vector<char> keep(SHRINK_KEEP_SIZE, 0);
        std::fseek(file, -SHRINK_KEEP_SIZE, SEEK_END);
        const size_t nRead = std::fread(keep.data(), 1, keep.size(), file);
        std::fclose(file);
        file = std::fopen(path.c_str(), "w");
        if (file != nullptr) {
            std::fwrite(keep.data(), 1, nRead, file);
            std::fclose(file);
        }
    } else {
        std::fclose(file);
    }
}

bool IsLogCategoryEnabled(const char* category)
{
    if (category == nullptr) return true;

    if (!g_debugLogging) {
        if (t_logCategories) {
            WriteDebugLog(FormatToString("debug turned off: thread %s\n", GetCurrentThreadName()));
            t_logCategories.reset();
        }
        return false;
    }

    if (!t_logCategories) {
        // A copy taken under the option lock, so the debug command cannot change it meanwhile.
        const std::vector<std::string> values = GetMultiOptionValues("-debug");
        WriteDebugLog("debug turned on:\n");
        for (const std::string& value : values) {
            WriteDebugLog(FormatToString("  thread %s category %s\n", GetCurrentThreadName(), value));
        }
        auto categories = std::make_unique<std::set<std::string>>(values.begin(), values.end());
        if (categories->count("vesk")) categories->insert(VeskGroupLogCategories().begin(), VeskGroupLogCategories().end());
        t_logCategories = std::move(categories);
    }

    const std::set<std::string>& set = *t_logCategories;
    return set.count("") != 0 || set.count("1") != 0 || set.count(category) != 0;
}

std::string FormatExceptionReport(const std::exception* pex, const char* pszThread)
{
    char module[261] = {0};
    const ssize_t len = readlink("/proc/self/exe", module, 260);
    if (len < 0) module[0] = '\0';
    if (pex != nullptr) {
        const char* type = typeid(*pex).name();
        if (*type == '*') ++type;
        return FormatToString("EXCEPTION: %s       \n%s       \n%s in %s       \n", type, pex->what(), module, pszThread);
    }
    return FormatToString("UNKNOWN EXCEPTION       \n%s in %s       \n", module, pszThread);
}

void ReportExceptionAndContinue(const std::exception* pex, const char* pszThread)
{
    const std::string text = FormatToString("\n\n************************\n%s\n", FormatExceptionReport(pex, pszThread));
    WriteDebugLog(text);
    std::fputs(text.c_str(), stderr);
}
