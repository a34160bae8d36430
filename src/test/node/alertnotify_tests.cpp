/*
 * Checks that text handed to the user's notification command reaches the shell as plain text and
 * never as further commands. The table test looks only at the command string that gets built. The
 * fixture test lets a shell run the command, once directly and once through the notification
 * worker, and judges it by the files left behind. The command is global state that has to be set
 * before a run, and the worker must be waited for before the output is read.
 */
#include <node/alertnotify.h>

#include <test/fixtures/environment.h>
#include <util/notifyqueue.h>

#include <fstream>
#include <sstream>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as an empty string, so a command that never ran shows up as a
// text mismatch.
std::string ReadFile(const boost::filesystem::path& path)
{
    std::ifstream file(path.string());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(AlertNotify, HostileTextsAreFilteredAndQuoted)
{
    struct Case {
        const char* command;
        const char* message;
        const char* expected;
    };
    // Filtering drops characters and puts nothing in their place: in the row with two "&&" the
    // spaces on both sides of each pair stay, which is why the expected text has double spaces.
    const Case cases[] = {
        {"echo %s", "plain text", "echo 'plain text'"},
        {"echo %s", "it's <b>bold</b>", "echo 'its bbold/b'"},
        {"echo %s", "$(rm -rf /)", "echo '(rm -rf /)'"},
        {"echo %s", "`id`", "echo 'id'"},
        {"echo %s", "a; b", "echo 'a; b'"},
        {"echo %s", "line\nbreak\r", "echo 'linebreak'"},
        {"echo %s", "x' && touch y && echo '", "echo 'x  touch y  echo '"},
        {"echo %s %s", "twice", "echo 'twice' 'twice'"},
        // The user's own quotes around %s: the text stays inside them as plain text.
        {"echo '%s'", "a; b", "echo 'a; b'"},
        {"echo \"%s\"", "a; $(b) `c`", "echo \"a; (b) c\""},
        {"echo none", "text", "echo none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(BuildAlertNotifyCommand(c.command, c.message), c.expected);
    }
}

class AlertNotifyRunTest : public UtilEnvironmentTest
{
};

TEST_F(AlertNotifyRunTest, ShellRunsOnlyTheUsersCommand)
{
    const boost::filesystem::path out = m_dir.Path() / "out";
    const std::string dir = m_dir.Path().string();
    const std::string hostile = "x'; touch " + dir + "/pwned1; echo '$(touch " + dir + "/pwned2)`touch " + dir +
                                "/pwned3`\n touch " + dir + "/pwned4";
    SetAlertNotifyCommand("echo %s >> " + out.string() + "; echo %s >> " + out.string());

    RunAlertNotifyCommand(hostile, false);
    // Through the notification worker as well.
    RunAlertNotifyCommand("second", true);
    WaitForNotifyCommands();

    const std::string filtered = "x; touch " + dir + "/pwned1; echo (touch " + dir + "/pwned2)touch " + dir +
                                 "/pwned3 touch " + dir + "/pwned4";
    // The command holds two echoes, so each text appears twice, and the direct run comes before
    // the worker's.
    const std::string expected = filtered + "\n" + filtered + "\nsecond\nsecond\n";
    EXPECT_EQ(ReadFile(out), expected);
    for (const char* name : {"pwned1", "pwned2", "pwned3", "pwned4"}) {
        EXPECT_FALSE(boost::filesystem::exists(m_dir.Path() / name)) << name;
    }

    // Without -alertnotify nothing runs.
    SetAlertNotifyCommand("");
    RunAlertNotifyCommand("third", false);
    EXPECT_EQ(ReadFile(out), expected);
}
