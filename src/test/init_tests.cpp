// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#include <init.h>

#include <logging.h>
#include <test/util_test_fixture.h>
#include <util.h>
#include <utiltime.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Puts back the process-wide state these tests change, so that their order does not matter.
class InitTest : public UtilEnvironmentTest
{
protected:
    void TearDown() override
    {
        // Runs after tests that took no lock too, and after a lock test that an assertion ended
        // early, which would otherwise leave the directory locked.
        ReleaseDataDirectoryLock();
        // These are the values the logging test expects from an empty command line.
        g_logToConsole = false;
        g_logToFile = true;
        g_logTimestamps = true;
        g_logMicroseconds = false;
        g_logThreadNames = false;
        g_debugLogging = false;
        UtilEnvironmentTest::TearDown();
    }
};

// Amounts are written in coins and read into units of a hundred-millionth: 0.0002 becomes 20000
// and 0.5 becomes 50000000. Nine decimals, a sign or an exponent are refused.
TEST_F(InitTest, FeeAmountOptions)
{
    const struct {
        std::vector<std::string> args;
        bool ok;
        std::string error;
        // In the order relay, minimum, fallback, pay and maximum fee; the first row holds the
        // defaults.
        StartupFeeAmounts expected;
    } cases[] = {
        {{}, true, "", {10000, 10000, 20000, 0, 0}},
        {{"-minrelaytxfee=0.0002", "-mintxfee=0.00001", "-fallbackfee=0.001", "-paytxfee=0.5", "-maxtxfee=1"},
         true, "", {20000, 1000, 100000, 50000000, 100000000}},
        {{"-minrelaytxfee=0"}, true, "", {0, 10000, 20000, 0, 0}},
        {{"-minrelaytxfee=abc"}, false, "Invalid amount for -minrelaytxfee=<amount>: 'abc'", {}},
        {{"-mintxfee=-1"}, false, "Invalid amount for -mintxfee=<amount>: '-1'", {}},
        {{"-fallbackfee=0.000000001"}, false, "Invalid amount for -fallbackfee=<amount>: '0.000000001'", {}},
        {{"-minrelaytxfee="}, true, "", {0, 10000, 20000, 0, 0}}, // the coin-text reader reads nothing as 0
        {{"-maxtxfee=1e3"}, false, "Invalid amount for -maxtxfee=<amount>: '1e3'", {}},
        // The first refused option is reported, in the order the options are read.
        {{"-maxtxfee=x", "-minrelaytxfee=y"}, false, "Invalid amount for -minrelaytxfee=<amount>: 'y'", {}},
    };
    for (const auto& c : cases) {
        SetCommandLine(c.args);
        StartupFeeAmounts fees;
        std::string error;
        const bool ok = ReadFeeAmountOptions(fees, error);
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        ASSERT_EQ(ok, c.ok) << label;
        // After a refusal only the error text counts; the amounts are not compared.
        if (!ok) {
            EXPECT_EQ(error, c.error) << label;
            continue;
        }
        EXPECT_EQ(fees.minRelayTxFee, c.expected.minRelayTxFee) << label;
        EXPECT_EQ(fees.minTxFee, c.expected.minTxFee) << label;
        EXPECT_EQ(fees.fallbackFee, c.expected.fallbackFee) << label;
        EXPECT_EQ(fees.payTxFee, c.expected.payTxFee) << label;
        EXPECT_EQ(fees.maxTxFee, c.expected.maxTxFee) << label;
    }
}

// One option may imply others, but a value given on the command line wins: -listen=0 alone sets
// -upnp to 0, while -listen=0 with -upnp=1 keeps 1. A -liquidityprovider above zero fills in the
// mixing options in the same way.
TEST_F(InitTest, ParameterInteraction)
{
    const struct {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> expected; // empty value with "absent": not set
    } cases[] = {
        {{}, {{"-upnp", "absent"}, {"-enablequelmix", "absent"}}},
        {{"-listen=0"}, {{"-upnp", "0"}}},
        {{"-nolisten"}, {{"-upnp", "0"}}},
        {{"-listen=0", "-upnp=1"}, {{"-upnp", "1"}}},
        {{"-proxy=127.0.0.1:9050"}, {{"-upnp", "0"}}},
        {{"-noproxy"}, {{"-upnp", "absent"}}},
        {{"-listen=1"}, {{"-upnp", "absent"}}},
        {{"-liquidityprovider=3"},
         {{"-enablequelmix", "1"}, {"-quelmixrounds", "99999"}, {"-quelmixamount", "999999"}, {"-quelmixmultisession", "0"}}},
        {{"-liquidityprovider=1", "-quelmixrounds=8", "-enablequelmix=0"},
         {{"-enablequelmix", "0"}, {"-quelmixrounds", "8"}, {"-quelmixamount", "999999"}}},
        {{"-liquidityprovider=0"}, {{"-enablequelmix", "absent"}, {"-quelmixrounds", "absent"}}},
    };
    for (const auto& c : cases) {
        // Must also drop what the previous row implied, or the rows expecting "absent" would find
        // an old value.
        SetCommandLine(c.args);
        InitParameterInteraction();
        for (const auto& [name, value] : c.expected) {
            const std::string label = (c.args.empty() ? "(none)" : c.args.front()) + " " + name;
            if (value == "absent") {
                EXPECT_FALSE(HasOption(name)) << label;
            } else {
                // The default "absent" makes a missing option show up as such in the failure
                // message.
                EXPECT_EQ(GetStringOption(name, "absent"), value) << label;
            }
        }
    }
}

// A switch without a value counts as on. Naming one category turns debug logging on, but -debug=0
// beside -debug=net turns it off again.
TEST_F(InitTest, LoggingSwitches)
{
    const struct {
        std::vector<std::string> args;
        bool console, file, timestamps, micros, threadNames, debug;
    } cases[] = {
        {{}, false, true, true, false, false, false},
        {{"-printtoconsole"}, true, false, true, false, false, false},
        {{"-printtoconsole=0", "-printtodebuglog=0"}, false, false, true, false, false, false},
        {{"-logtimestamps=0", "-logtimemicros", "-logthreadnames=1"}, false, true, false, true, true, false},
        {{"-debug"}, false, true, true, false, false, true},
        {{"-debug=net"}, false, true, true, false, false, true},
        {{"-debug=0"}, false, true, true, false, false, false},
        {{"-nodebug"}, false, true, true, false, false, false},
        {{"-debug=net", "-debug=0"}, false, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        UseDataDir(c.args);
        // With the console on, the start lines go to the standard output.
        ::testing::internal::CaptureStdout();
        ConfigureLogging();
        ::testing::internal::GetCapturedStdout();
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(g_logToConsole.load(), c.console) << label;
        EXPECT_EQ(g_logToFile.load(), c.file) << label;
        EXPECT_EQ(g_logTimestamps.load(), c.timestamps) << label;
        EXPECT_EQ(g_logMicroseconds.load(), c.micros) << label;
        EXPECT_EQ(g_logThreadNames.load(), c.threadNames) << label;
        EXPECT_EQ(g_debugLogging.load(), c.debug) << label;
    }
}

TEST_F(InitTest, HelpTextStartsWithAHeadingAndHidesDebugOptions)
{
    for (const bool debug : {false, true}) {
        SetCommandLine(debug ? std::vector<std::string>{"-help-debug"} : std::vector<std::string>{});
        const std::string help = BuildOptionsHelpText(HelpMessageMode::DAEMON);
        // The GUI's help table takes the first line as a group heading.
        ASSERT_FALSE(help.empty());
        // An option line begins with spaces, so a space here would mean that the heading is gone.
        EXPECT_NE(help[0], ' ');
        EXPECT_EQ(help.substr(help.find('\n'), 2), "\n\n");
        // The two leading spaces and the line end match an option's own line, not a mention of it
        // inside another description.
        for (const char* option : {"  -regtest\n", "  -mocktime=<n>\n", "  -logtimemicros\n"}) {
            // The expected result follows the round: hidden without -help-debug, listed with it.
            EXPECT_EQ(help.find(option) != std::string::npos, debug) << option;
        }
        for (const char* option : {"  -datadir=<dir>\n", "  -testnet\n", "  -paytxfee=<amt>\n", "  -minrelaytxfee=<amt>\n"}) {
            EXPECT_NE(help.find(option), std::string::npos) << option;
        }
    }
}

TEST_F(InitTest, LicenseTextIsWrappedAndSeparated)
{
    const std::string text = BuildLicenseText();
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // The last line needs its line end as well; without this stop, the length and the next
        // start would be computed from npos.
        ASSERT_NE(end, std::string::npos);
        // The length leaves out the line end, so 79 visible characters still pass.
        EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
        start = end + 1;
    }
    EXPECT_NE(text.find("\n\n"), std::string::npos);
    EXPECT_NE(text.find("<https://"), std::string::npos);
}

/** Holds ".lock" of the directory on its own open file, as another process would. */
class Competitor
{
public:
    explicit Competitor(const boost::filesystem::path& dir)
    {
        // Creates the file if the code under test has not done so yet.
        fd = open((dir / ".lock").string().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // A flock belongs to the open file, not to the process, so a second open conflicts even
        // within this one test program. LOCK_NB makes a held lock an immediate refusal instead of
        // a wait.
        locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~Competitor() { Release(); }
    void Release()
    {
        // Closing the descriptor gives up the lock; a refused one is closed here too.
        if (fd >= 0) close(fd);
        // Makes the destructor's call do nothing after an explicit Release, instead of closing a
        // number that may have been reused.
        fd = -1;
    }
    // The outcome of the attempt in the constructor; Release does not reset it.
    bool locked = false;

private:
    int fd = -1;
};

TEST_F(InitTest, DataDirectoryLockIsRefusedWhileHeldElsewhere)
{
    Competitor other(m_dir.Path());
    ASSERT_TRUE(other.locked);
    std::string error;
    const int64_t start = GetClockMilliseconds();
    EXPECT_FALSE(LockDataDirectory(m_dir.Path(), 300, error));
    // A refusal may come only after the whole wait of 300 ms, since the holder could still let go.
    EXPECT_GE(GetClockMilliseconds() - start, 300);
    EXPECT_NE(error.find(m_dir.Path().string()), std::string::npos) << error;
}

TEST_F(InitTest, DataDirectoryLockWaitsForTheHolder)
{
    Competitor other(m_dir.Path());
    ASSERT_TRUE(other.locked);
    // Captures the holder by reference, which is sound because the thread is joined before the
    // holder goes out of scope.
    std::thread releaser([&other] {
        SleepMilliseconds(300);
        other.Release();
    });
    std::string error;
    const int64_t start = GetClockMilliseconds();
    const bool ok = LockDataDirectory(m_dir.Path(), 5000, error);
    const int64_t waited = GetClockMilliseconds() - start;
    // Comes before the assertions: a failed ASSERT returns at once, and destroying a thread that
    // is still joinable ends the whole program.
    releaser.join();
    ASSERT_TRUE(ok) << error;
    // Less than the 300 ms of sleep, because the thread may have begun sleeping before the clock
    // was read.
    EXPECT_GE(waited, 250);
    EXPECT_LT(waited, 5000);

    // Held now: nobody else gets it until it is released.
    Competitor late(m_dir.Path());
    // Shows that success means a lock on the file itself, not just a true answer.
    EXPECT_FALSE(late.locked);
    late.Release();
    ReleaseDataDirectoryLock();
    Competitor after(m_dir.Path());
    EXPECT_TRUE(after.locked);
}

// A directory that does not exist is an error naming the lock file's path; the directory is not
// expected to be created.
TEST_F(InitTest, DataDirectoryLockNeedsTheDirectory)
{
    const boost::filesystem::path missing = m_dir.Path() / "missing";
    std::string error;
    EXPECT_FALSE(LockDataDirectory(missing, 100, error));
    EXPECT_NE(error.find((missing / ".lock").string()), std::string::npos) << error;
}

} // namespace
