/*
 * Checks CheckOptionRanges against a table of command lines and core counts, comparing its answer,
 * its error text and its exact warning lines. A negative connection count stops the start, while
 * the other out-of-range values and unknown debug categories in the table only earn a warning. The
 * second test pulls the category names out of the option help and the debug command's usage line
 * and looks them up in KnownDebugCategories, so a name missing there is caught.
 */
#include <init/optionlimits.h>

#include <init/init.h>
#include <init/options.h>
#include <rpc/server.h>
#include <test/fixtures/environment.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class OptionLimitsTest : public UtilEnvironmentTest
{
};

TEST_F(OptionLimitsTest, OutOfRangeValuesAreRefusedOrNamed)
{
    struct Case {
        std::vector<std::string> args;
        int cores;
        const char* error;                 // nullptr: the start goes on
        std::vector<std::string> warnings; // exact lines, in order
    };
    // A -par of zero or less counts from the cores: -3 on 4 cores gives 1 and passes silently, -8
    // gives -4 and is raised to 1, and 0 on 32 cores gives 32 and is cut to 16. The warning quotes
    // the value as given, not the computed count.
    const Case cases[] = {
        {{}, 4, nullptr, {}},
        {{"-maxconnections=0"}, 4, nullptr, {}},
        {{"-maxconnections=125"}, 4, nullptr, {}},
        {{"-maxconnections=-5"}, 4, "Invalid -maxconnections=-5: the number of connections cannot be negative", {}},
        {{"-par=16"}, 4, nullptr, {}},
        {{"-par=0"}, 4, nullptr, {}},
        {{"-par=-3"}, 4, nullptr, {}},
        {{"-par=17"}, 4, nullptr, {"-par=17 is outside 1 to 16 script-check threads; using 16"}},
        {{"-par=1000"}, 64, nullptr, {"-par=1000 is outside 1 to 16 script-check threads; using 16"}},
        // Counting down from the cores past zero, and a machine with more cores than the bound.
        {{"-par=-8"}, 4, nullptr, {"-par=-8 is outside 1 to 16 script-check threads; using 1"}},
        {{"-par=0"}, 32, nullptr, {"-par=0 is outside 1 to 16 script-check threads; using 16"}},
        // Values taken as the nearest bound name the one taken; those within say nothing.
        {{"-dbcache=4", "-logsize=1048576", "-keypool=100000", "-createwalletbackups=0"}, 4, nullptr, {}},
        {{"-dbcache=3", "-logsize=10485761", "-keypool=100001", "-createwalletbackups=11"},
         4,
         nullptr,
         {"-dbcache=3 is outside 4 to 16384 MiB of database cache; using 4",
          "-logsize=10485761 is outside 1048576 to 10485760 bytes of debug log; using 10485760",
          "-keypool=100001 is outside 1 to 100000 keys in each pool; using 100000",
          "-createwalletbackups=11 is outside 0 to 10 automatic backups; using 10"}},
        // Below its bound a pool size is the default one.
        {{"-keypool=0", "-createwalletbackups=-1"},
         4,
         nullptr,
         {"-keypool=0 is outside 1 to 100000 keys in each pool; using 1000",
          "-createwalletbackups=-1 is outside 0 to 10 automatic backups; using 0"}},
        {{"-debug", "-debug=0", "-debug=1", "-debug=net", "-debug=vesk", "-debug=libevent"}, 4, nullptr, {}},
        {{"-debug=nosuch", "-debug=net", "-debug=net,http"},
         4,
         nullptr,
         {"-debug=nosuch names no debug category; it turns nothing on",
          "-debug=net,http names no debug category; it turns nothing on"}},
    };
    for (const Case& c : cases) {
        SetCommandLine(c.args);
        std::string error;
        std::vector<std::string> warnings;
        const bool ok = CheckOptionRanges(c.cores, error, warnings);
        const std::string what = c.args.empty() ? std::string("(none)") : c.args.front();
        EXPECT_EQ(ok, c.error == nullptr) << what;
        // A start that goes on must leave the error empty, even when it produced warnings.
        EXPECT_EQ(error, c.error ? c.error : "") << what;
        EXPECT_EQ(warnings, c.warnings) << what;
    }
}

TEST_F(OptionLimitsTest, HelpNamesOnlyKnownDebugCategories)
{
    SetCommandLine({"-help-debug"});
    const std::string help = BuildOptionsHelpText(HelpMessageMode::DAEMON);
    const size_t begin = help.find("<category> can be: ");
    ASSERT_NE(begin, std::string::npos);
    const std::string list = help.substr(begin, help.find(").", begin) - begin);
    const std::regex word("[a-z]+");
    const std::vector<std::string>& known = KnownDebugCategories();
    int named = 0;
    // The offset 19 is the length of "<category> can be: ", whose own words would otherwise be
    // looked up as categories. The iterator refers to both list and word, so they must outlive the
    // loop.
    for (auto it = std::sregex_iterator(list.begin() + 19, list.end(), word); it != std::sregex_iterator(); ++it) {
        const std::string name = it->str();
        if (name == "or" || name == "specifically") continue;
        EXPECT_NE(std::find(known.begin(), known.end(), name), known.end()) << name;
        ++named;
    }
    // Guards against a reworded help text that leaves the loop with nothing to check.
    EXPECT_GE(named, 10) << list;

    // The debug command's usage line lists what it takes, between "( " and " )".
    const std::string usage = rpcCommandTable.HelpText("debug");
    // In "debug ( 0|net )" the opening mark is at 6 and the closing one at 13, so 13 - 6 - 2 = 5
    // characters from position 8 give "0|net".
    const std::string inner = usage.substr(usage.find("( ") + 2, usage.find(" )") - usage.find("( ") - 2);
    size_t start = 0;
    int offered = 0;
    // For "0|net" the bar is at 1, then the missing bar becomes the size 5, and start = 6 ends the
    // loop. The "0" is counted as offered but is no category.
    while (start <= inner.size()) {
        const size_t bar = std::min(inner.find('|', start), inner.size());
        const std::string name = inner.substr(start, bar - start);
        if (name != "0") {
            EXPECT_NE(std::find(known.begin(), known.end(), name), known.end()) << name;
        }
        ++offered;
        start = bar + 1;
    }
    EXPECT_GE(offered, 10) << usage;
}

} // namespace
