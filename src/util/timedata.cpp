#include <util/timedata.h>

#include <util/logging.h>
#include <util/sync.h>
#include <util/time.h>
#include <util/translation.h>
#include <util/ui_interface.h>
#include <util/warnings.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// Innermost of the node's locks but the debug log's: nothing here calls out while holding it.
RecursiveMutex g_timeOffsetMutex;
int64_t nTimeOffset GUARDED_BY(g_timeOffsetMutex) = 0;
std::set<TimeSourceKey> g_knownSources GUARDED_BY(g_timeOffsetMutex);
CRollingMedian g_timeSamples GUARDED_BY(g_timeOffsetMutex){MAX_TIME_SOURCES, 0};
bool g_clockWarningShown GUARDED_BY(g_timeOffsetMutex) = false;

const char* const CLOCK_WARNING =
    "Please check that your computer's date and time are correct! If your clock is wrong Vesk Core will not work properly.";

void WarnAboutClock()
{
    const std::string text = TranslateText(CLOCK_WARNING);
    SetMiscWarning(text);
    try {
        g_clientNotifier.ShowMessageBox(text, "", ClientNotifier::MSG_WARNING);
    } catch (const boost::signals2::no_slots_error&) {
        // Nobody to show it to; the warnings report still carries the text.
    }
}

} // namespace

int64_t GetNetworkTimeOffset()
{
    LockGuard<RecursiveMutex> lock(g_timeOffsetMutex);
    return nTimeOffset;
}

int64_t GetAdjustedTime()
{
    return GetTime() + GetNetworkTimeOffset();
}

void AddTimeSampleFromSource(const TimeSourceKey& source, int64_t offsetSeconds)
{
    bool warn = false;
    {
        LockGuard<RecursiveMutex> lock(g_timeOffsetMutex);
        if (g_knownSources.size() >= MAX_TIME_SOURCES) return;
        if (!g_knownSources.insert(source).second) return;

        g_timeSamples.Input(offsetSeconds);
        LogPrintCategory("net", "added time data, samples %d, offset %+d (%+d minutes)\n", g_timeSamples.Size(),
                         offsetSeconds, offsetSeconds / 60);

        const int count = g_timeSamples.Size();
        if (count < 5 || count % 2 == 0) return;

        const std::vector<int64_t> sorted = g_timeSamples.Sorted();
        const int64_t median = sorted[count / 2];
        if (std::llabs(median) < MAX_TIME_ADJUSTMENT) {
            nTimeOffset = median;
        } else {
            nTimeOffset = 0;
            if (!g_clockWarningShown) {
                // The node's own initial 0 does not count as a peer that agrees with the clock.
                const bool peerAgrees = std::any_of(sorted.begin(), sorted.end(), [](int64_t offset) {
                    return offset != 0 && std::llabs(offset) < 5 * 60;
                });
                if (!peerAgrees) {
                    g_clockWarningShown = true;
                    warn = true;
                }
            }
        }
        for (int64_t offset : sorted) {
            LogPrintCategory("net", "%+d  ", offset);
        }
        LogPrintCategory("net", "|  ");
        LogPrintCategory("net", "nTimeOffset = %+d  (%+d minutes)\n", nTimeOffset, nTimeOffset / 60);
    }
    // Outside the lock: a modal box may wait for the user, and every caller of
    // GetAdjustedTime would wait with it.
    if (warn) WarnAboutClock();
}

void ResetNetworkTime()
{
    LockGuard<RecursiveMutex> lock(g_timeOffsetMutex);
    nTimeOffset = 0;
    g_knownSources.clear();
    g_timeSamples = CRollingMedian(MAX_TIME_SOURCES, 0);
    g_clockWarningShown = false;
}
