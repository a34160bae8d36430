/*
 * Compares the options given at start-up with the ranges the node takes and reports where the two
 * differ. CheckOptionRanges works out the value that will be used for each bounded option and
 * compares it with the one asked for; it changes no option itself. The warnings it collects are
 * what ShowOptionRangeWarnings passes on, one message each, while a negative connection count ends
 * the check with an error.
 */
#include <init/optionlimits.h>

#include <node/scriptcheck.h>
#include <storage/coindb.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <util/ui_interface.h>
#include <wallet/wallet.h>

#include <algorithm>
#include <cstdint>

const std::vector<std::string>& KnownDebugCategories()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<std::string> categories = [] {
        std::vector<std::string> all{"1", "vesk"};
        all.insert(all.end(), LogCategoryNames().begin(), LogCategoryNames().end());
        return all;
    }();
    return categories;
}

bool CheckOptionRanges(int processorCores, std::string& error, std::vector<std::string>& warnings)
{
    // Checked first, so on this failure no warning has been added yet.
    if (HasOption("-maxconnections") && GetInt64Option("-maxconnections", 0) < 0) {
        error = FormatToString("Invalid -maxconnections=%s: the number of connections cannot be negative",
                               GetStringOption("-maxconnections", ""));
        return false;
    }

    if (HasOption("-par")) {
        const int64_t requested = GetInt64Option("-par", 0);
        const int used = ComputeScriptCheckThreadCount(requested, processorCores);
        // Zero and negative values count down from the cores by design; only the bounds are news.
        const int64_t meant = requested <= 0 ? requested + std::max(processorCores, 0) : requested;
        // With 4 cores, -par=-1 means 3 threads and stays silent if 3 is what gets used; -par=-6
        // means -2, which no thread count matches, so it warns.
        if (meant != used) {
            warnings.push_back(FormatToString(WindowText("-par=%s is outside 1 to %d script-check threads; using %d"),
                                              GetStringOption("-par", ""), MAX_SCRIPTCHECK_THREADS, used));
        }
    }

    // Each is taken as its upper bound above it and as the value given below it.
    const struct {
        const char* name;
        int64_t min;
        int64_t max;
        int64_t usedBelow;
        std::string unit;
    } bounded[] = {
        {"-dbcache", MIN_DB_CACHE, MAX_DB_CACHE, MIN_DB_CACHE, WindowText("MiB of database cache")},
        {"-logsize", MIN_LOG_SIZE, MAX_LOG_SIZE, MIN_LOG_SIZE, WindowText("bytes of debug log")},
        {"-keypool", 1, MAX_KEYPOOL_SIZE, DEFAULT_KEYPOOL_SIZE, WindowText("keys in each pool")},
        {"-createwalletbackups", 0, MAX_WALLET_BACKUPS, 0, WindowText("automatic backups")},
    };
    for (const auto& option : bounded) {
        if (!HasOption(option.name)) continue;
        const int64_t requested = GetInt64Option(option.name, 0);
        // -keypool=0 lies below 1 and gives DEFAULT_KEYPOOL_SIZE, not 1; -createwalletbackups=-3
        // gives 0. A value above the maximum becomes the maximum, and one inside the range stays
        // equal to the request and adds no warning.
        const int64_t used = requested < option.min ? option.usedBelow : std::min(requested, option.max);
        if (used != requested) {
            warnings.push_back(FormatToString(WindowText("%s=%s is outside %d to %d %s; using %d"), option.name,
                                              GetStringOption(option.name, ""), option.min, option.max, option.unit, used));
        }
    }

    const std::vector<std::string>& known = KnownDebugCategories();
    for (const std::string& value : GetMultiOptionValues("-debug")) {
        // "-debug" alone and "-debug=0" are the switch, not a category.
        if (value.empty() || value == "0") continue;
        // The whole name has to match, upper and lower case included; an unknown one only warns
        // and the check goes on.
        if (std::find(known.begin(), known.end(), value) == known.end()) {
            warnings.push_back(FormatToString(WindowText("-debug=%s names no debug category; it turns nothing on"), value));
        }
    }
    return true;
}

void ShowOptionRangeWarnings(const std::vector<std::string>& warnings)
{
    for (const std::string& warning : warnings) {
        g_clientNotifier.ShowMessageBox(warning, "", ClientNotifier::MSG_WARNING & ~ClientNotifier::MODAL);
    }
}
