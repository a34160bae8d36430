/*
 * Sets the process-wide warning state through its setters and flags and compares what GetWarnings
 * returns for "gui", "statusbar" and "rpc". The window text can hold several warnings parted by a
 * blank line, the status bar gets a single one, and rpc leaves out the misc text and the alerts.
 * Because the state is global, the fixture clears it around each test.
 */
#include <util/warnings.h>

#include <test/fixtures/environment.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char* const kLargeFork = "Warning: The network does not appear to fully agree! Some miners appear to be experiencing issues.";
const char* const kInvalidChain =
    "Warning: We do not appear to fully agree with our peers! You may need to upgrade, or other nodes may need to upgrade.";

class WarningsTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // A source of warnings that is added to the program state but not cleared here would leak from
    // one test into the next.
    static void Reset()
    {
        SetMiscWarning("");
        SetClockWaitWarning("", "");
        SetWalletFileWarning("");
        fTestSafeModeWarning = false;
        fLargeForkWarning = false;
        fInvalidChainWarning = false;
        SetAlertWarningSource(nullptr);
    }
};

TEST_F(WarningsTest, PrioritiesPerAudience)
{
    struct Case {
        const char* name;
        bool testSafeMode;
        std::string misc;
        bool largeFork, invalidChain;
        std::vector<std::pair<int, std::string>> alerts;
        std::string gui, statusbar, rpc;
    };
    // Take the large fork case: the fork counts 2000, the alert 1500 and the misc text 1000, so
    // the window lists them in that order, the status bar shows the fork, and rpc gets the fork
    // alone. An alert must be strictly above 1000 to displace the misc text; at 1000 it is listed
    // after it.
    const std::vector<Case> cases = {
        {"nothing", false, "", false, false, {}, "", "", ""},
        {"misc (1000) is not shown to rpc", false, "clock off", false, false, {}, "clock off", "clock off", ""},
        {"alert 1500 replaces misc, the window lists both", false, "clock off", false, false, {{1500, "alert text"}}, "alert text\n\nclock off", "alert text", ""},
        {"alert 1000 does not replace misc", false, "clock off", false, false, {{1000, "alert text"}}, "clock off\n\nalert text", "clock off", ""},
        {"large fork (2000) beats alert 1500", false, "clock off", true, false, {{1500, "alert text"}}, std::string(kLargeFork) + "\n\nalert text\n\nclock off", kLargeFork, kLargeFork},
        {"large fork before invalid chain", false, "", true, true, {}, kLargeFork, kLargeFork, kLargeFork},
        {"invalid chain", false, "", false, true, {}, kInvalidChain, kInvalidChain, kInvalidChain},
        {"alert above 2000 wins the status bar, not rpc", false, "", false, true, {{2500, "urgent"}}, "urgent\n\n" + std::string(kInvalidChain), "urgent", kInvalidChain},
        {"first of equal alerts in hash order", false, "", false, false, {{1500, "a"}, {1500, "b"}, {1200, "c"}}, "a", "a", ""},
        {"the same text twice is listed once", false, "same", false, false, {{1500, "same"}}, "same", "same", ""},
        {"testsafemode", true, "", false, false, {}, "testsafemode enabled", "testsafemode enabled", "testsafemode enabled"},
        {"testsafemode stays for rpc under misc", true, "clock off", false, false, {}, "clock off", "clock off", "testsafemode enabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every input that a case names is set anew, so nothing carries over from the case before.
        fTestSafeModeWarning = c.testSafeMode;
        SetMiscWarning(c.misc);
        fLargeForkWarning = c.largeFork;
        fInvalidChainWarning = c.invalidChain;
        const auto alerts = c.alerts;
        // The source owns its copy of the alerts, so it stays valid after the table is destroyed
        // and until the fixture removes it.
        SetAlertWarningSource([alerts] { return alerts; });
        EXPECT_EQ(GetWarnings("gui"), c.gui);
        EXPECT_EQ(GetWarnings("statusbar"), c.statusbar);
        EXPECT_EQ(GetWarnings("rpc"), c.rpc);
    }
}

TEST_F(WarningsTest, AReindexWaitingForTheClockShowsUntilItEnds)
{
    SetMiscWarning("clock off");
    SetClockWaitWarning("waits", "wartet");
    // The window takes the second text of the clock warning, the status bar the first.
    EXPECT_EQ(GetWarnings("gui"), "wartet\n\nclock off");
    EXPECT_EQ(GetWarnings("statusbar"), "waits");
    EXPECT_EQ(GetWarnings("rpc"), "");
    SetAlertWarningSource([] { return std::vector<std::pair<int, std::string>>{{1500, "alert text"}}; });
    // The clock warning ranks above the misc text but gives way to an alert of 1500.
    EXPECT_EQ(GetWarnings("statusbar"), "alert text");
    SetAlertWarningSource(nullptr);
    // Empty texts end the warning, and the misc text, kept all along, is the only one left.
    SetClockWaitWarning("", "");
    EXPECT_EQ(GetWarnings("gui"), "clock off");
}

TEST_F(WarningsTest, TheWindowKeepsAWarningThatAnotherOutranks)
{
    SetMiscWarning("rebuilt from what could be read: restore a backup");
    SetWalletFileWarning("secrets in the clear");
    // The wallet file text outranks the misc text. The two live in separate slots, so setting or
    // clearing one does not overwrite the other.
    EXPECT_EQ(GetWarnings("statusbar"), "secrets in the clear");
    EXPECT_EQ(GetWarnings("gui"), "secrets in the clear\n\nrebuilt from what could be read: restore a backup");
    SetWalletFileWarning("");
    EXPECT_EQ(GetWarnings("gui"), "rebuilt from what could be read: restore a backup");
}

} // namespace
