#include <util/time.h>

#include <util/tinyformat.h>

#include <atomic>
#include <cassert>
#include <chrono>

#include <boost/chrono/system_clocks.hpp>
#include <boost/thread/thread.hpp>

namespace {

std::atomic<int64_t> g_mockedTime{0};

int64_t SystemMicroseconds()
{
    int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    assert(now > 0);
    return now;
}

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's civil_from_days).
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

void AppendTwoDigits(std::string& out, unsigned v)
{
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

} // namespace

int64_t GetTime()
{
    int64_t mocked = g_mockedTime.load();
    if (mocked != 0) return mocked;
    int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    assert(now > 0);
    return now;
}

void SetMockedTime(int64_t nSeconds)
{
    g_mockedTime.store(nSeconds);
}

int64_t GetClockMilliseconds()
{
    return SystemMicroseconds() / 1000;
}

int64_t GetClockMicroseconds()
{
    return SystemMicroseconds();
}

int64_t GetClockSeconds()
{
    return GetClockMicroseconds() / 1000000;
}

int64_t GetLogTimeMicroseconds()
{
    int64_t mocked = g_mockedTime.load();
    if (mocked != 0) return mocked * 1000000;
    return GetClockMicroseconds();
}

void SleepMilliseconds(int64_t ms)
{
    if (ms <= 0) return;
    // sleep_until on the wall clock is an interruption point, so shutdown can end the wait.
    boost::this_thread::sleep_until(boost::chrono::system_clock::now() + boost::chrono::milliseconds(ms));
}

std::string FormatDateTime(const char* pszFormat, int64_t nSeconds)
{
    // Split with floor division so that times before the epoch land on the right day.
    int64_t days = nSeconds / 86400;
    int64_t rem = nSeconds % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    int64_t year;
    unsigned month, day;
    CivilFromDays(days, year, month, day);
    const unsigned hour = static_cast<unsigned>(rem / 3600);
    const unsigned minute = static_cast<unsigned>(rem / 60 % 60);
    const unsigned second = static_cast<unsigned>(rem % 60);

    std::string out;
    for (const char* p = pszFormat; *p; ++p) {
        if (*p != '%' || p[1] == '\0') {
            out += *p;
            continue;
        }
        switch (p[1]) {
        case 'Y': {
            std::string digits = std::to_string(year < 0 ? -year : year);
            if (year < 0) out += '-';
            if (digits.size() < 4) out.append(4 - digits.size(), '0');
            out += digits;
            break;
        }
        case 'm': AppendTwoDigits(out, month); break;
        case 'd': AppendTwoDigits(out, day); break;
        case 'H': AppendTwoDigits(out, hour); break;
        case 'M': AppendTwoDigits(out, minute); break;
        case 'S': AppendTwoDigits(out, second); break;
        case '%': out += '%'; break;
        default:
            out += p[0];
            out += p[1];
            break;
        }
        ++p;
    }
    return out;
}

std::string FormatDateTimeText(int64_t nSeconds) { return FormatDateTime("%Y-%m-%d %H:%M:%S", nSeconds); }

std::string FormatDuration(int64_t nSeconds)
{
    const int64_t minutesTotal = nSeconds / 60;
    const int secs = static_cast<int>(nSeconds % 60);
    const int64_t hoursTotal = minutesTotal / 60;
    const int mins = static_cast<int>(minutesTotal % 60);
    const int days = static_cast<int>(hoursTotal / 24);
    const int hours = static_cast<int>(hoursTotal % 24);
    if (days != 0) return FormatToString("%dd %02dh:%02dm:%02ds", days, hours, mins, secs);
    if (hours != 0) return FormatToString("%02dh:%02dm:%02ds", hours, mins, secs);
    return FormatToString("%02dm:%02ds", mins, secs);
}
