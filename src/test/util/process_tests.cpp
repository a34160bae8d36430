#include <util/process.h>

#include <test/fixtures/log_capture.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/lexical_cast.hpp>

#include <openssl/crypto.h>

#include <sys/resource.h>

#include <gtest/gtest.h>

namespace {

TEST(VersionNumberTest, FormatsAndParsesThreeParts)
{
    struct FormatCase {
        uint32_t version;
        const char* text; // null: refused
    };
    const FormatCase formats[] = {
        {66051, "1.2.3"}, {65280, "0.255.0"}, {1, "0.0.1"}, {0xFFFFFF, "255.255.255"},
        {0, nullptr}, {16777216, nullptr}, {0xFF010203, nullptr},
    };
    for (const FormatCase& c : formats) {
        if (c.text) {
            EXPECT_EQ(FormatVersionNumber(c.version), c.text);
            EXPECT_EQ(FormatVersionNumberOrInvalid(c.version), c.text);
        } else {
            EXPECT_THROW(FormatVersionNumber(c.version), std::bad_cast) << c.version;
            EXPECT_EQ(FormatVersionNumberOrInvalid(c.version), "invalid_version");
        }
    }

    struct ParseCase {
        const char* text;
        long expected; // -1: refused
    };
    const ParseCase parses[] = {
        {"1.2.3", 66051}, {"+1.2.3", 66051}, {"-0.1.2", 258}, {"0.255.0", 65280}, {"255.255.255", 0xFFFFFF},
        {"0.0.0", 0}, {"001.2.3", 66051},
        {"1.2", -1}, {"1.2.3.4", -1}, {"1..3", -1}, {"1.2.256", -1}, {"1.2.x", -1}, {"1.2. 3", -1},
        {"-1.2.3", -1}, {"", -1}, {"..", -1}, {"1.2.3 ", -1}, {"1.2.99999999999", -1}, {"1.2.0x3", -1},
    };
    for (const ParseCase& c : parses) {
        if (c.expected >= 0) {
            EXPECT_EQ(ParseVersionNumber(c.text), static_cast<uint32_t>(c.expected)) << c.text;
        } else {
            EXPECT_THROW(ParseVersionNumber(c.text), std::bad_cast) << c.text;
        }
    }
    // Text that is no number at all comes out as the conversion library's own error.
    EXPECT_THROW(ParseVersionNumber("1.2.x"), boost::bad_lexical_cast);
}

TEST(RunCommandTest, LogsTheExitStatusOfAFailingCommand)
{
    struct Case {
        const char* command;
        const char* logged; // null: nothing logged
    };
    const Case cases[] = {
        {"exit 3", "runCommand error: system(exit 3) returned 3\n"},
        {"true", nullptr},
        {"exit 0", nullptr},
        {"false", "runCommand error: system(false) returned 1\n"},
        {"kill -9 $$", "runCommand error: system(kill -9 $$) returned 137\n"},
        {"/nonexistent/vesk-test-command 2>/dev/null", "runCommand error: system(/nonexistent/vesk-test-command 2>/dev/null) returned 127\n"},
    };
    for (const Case& c : cases) {
        CConsoleLogCapture capture;
        runCommand(c.command);
        const std::string text = capture.Finish();
        EXPECT_EQ(text, c.logged ? c.logged : "") << c.command;
    }
}

class ShellSubstitutionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("vesk_shell_%%%%-%%%%");
        boost::filesystem::create_directories(m_dir);
    }
    void TearDown() override { boost::filesystem::remove_all(m_dir); }

    /** Runs the command line with the value bound in the test folder; what it wrote to "out". */
    std::string RunWith(const std::string& commandLine, const std::string& value)
    {
        boost::filesystem::remove(m_dir / "out");
        boost::filesystem::remove(m_dir / "pwned");
        const std::string command =
            "cd " + ShellQuote(m_dir.string()) + " && " + SubstituteShellArgument(commandLine, "@V@", value);
        runCommand(command);
        std::ifstream in((m_dir / "out").string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Pwned() const { return boost::filesystem::exists(m_dir / "pwned"); }

    boost::filesystem::path m_dir;
};

TEST_F(ShellSubstitutionTest, OutsideTextStaysOneLiteralPieceInEveryQuotingContext)
{
    struct Context {
        const char* commandLine;
        const char* before; // what the command writes around the value
        const char* after;
        int copies;
    };
    const Context contexts[] = {
        {"printf '%s' @V@ > out", "", "", 1},
        {"printf '%s' '[@V@]' > out", "[", "]", 1},
        {"printf '%s' \"[@V@]\" > out", "[", "]", 1},
        {"printf '%s' x@V@y > out", "x", "y", 1},
        {"printf '%s' \"$(printf '%s' @V@)\" > out", "", "", 1},
        {"printf '%s' \"$(printf '%s' \"<@V@>\")\" > out", "<", ">", 1},
        {"printf '%s' \"`printf '%s' @V@`\" > out", "", "", 1},
        {"printf '%s' \"`printf '%s' \\\"(@V@)\\\"`\" > out", "(", ")", 1},
        {"`printf '%s' '{@V@}' > out`", "{", "}", 1},
        {"`printf '%s' @V@ > out`", "", "", 1},
        {"printf '%s' \"$(printf '%s' \"`printf '%s' @V@`\")\" > out", "", "", 1},
        {"(printf '%s' @V@) > out", "", "", 1},
        {"printf '%s%s' @V@ @V@ > out", "", "", 2},
    };
    const std::string values[] = {
        "plain",
        "two words",
        "';touch pwned;'",
        "\";touch pwned;\"",
        "$(touch pwned)",
        "`touch pwned`",
        "\\",
        "\\'",
        "a\\\"b",
        "$HOME",
        "line\nbreak",
        "*",
        "-n",
        "'",
        "''",
        "\"",
        ")touch pwned(",
        "x; touch pwned #",
        "",
    };
    for (const Context& c : contexts) {
        for (const std::string& value : values) {
            std::string expected;
            for (int i = 0; i < c.copies; ++i) expected += c.before + value + c.after;
            EXPECT_EQ(RunWith(c.commandLine, value), expected) << c.commandLine << " with [" << value << "]";
            EXPECT_FALSE(Pwned()) << c.commandLine << " with [" << value << "]";
        }
    }
}

TEST_F(ShellSubstitutionTest, CommandLinesItCannotFollowGetAReducedValue)
{
    struct Case {
        const char* commandLine;
        const char* value;
        const char* written;
    };
    const Case cases[] = {
        // A here-document expands its body; only inert characters go in.
        {"cat > out <<EOF\n@V@\nEOF", "$(touch pwned)\nEOF\ntouch pwned", "__touch_pwned__EOF_touch_pwned\n"},
        {"case x in x) printf '%s' @V@ > out;; esac", "a;touch pwned", "a_touch_pwned"},
        {"printf '%s' '@V@ > out", "v", ""}, // unbalanced quote: the shell refuses the whole line
        // Hashes and ids pass unchanged.
        {"cat > out <<EOF\n@V@\nEOF", "00ab12ff", "00ab12ff\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunWith(c.commandLine, c.value), c.written) << c.commandLine;
        EXPECT_FALSE(Pwned()) << c.commandLine;
    }
}

TEST_F(ShellSubstitutionTest, PlaceholdersInCommentsOrAfterABackslashAreLeftAlone)
{
    struct Case {
        const char* commandLine;
        const char* written;
    };
    const Case cases[] = {
        {"printf '%s' done > out # @V@", "done"},
        {"printf '%s' \\@V@ > out", "@V@"},
        {"printf '%s' \"\\@V@\" > out", "\\@V@"},
        {"printf '%s' a#@V@ > out", "a#x\ntouch pwned"}, // not a comment: '#' inside a word
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunWith(c.commandLine, "x\ntouch pwned"), c.written) << c.commandLine;
        EXPECT_FALSE(Pwned()) << c.commandLine;
    }
}

TEST(ShellQuoteTest, QuotesIntoOneWord)
{
    struct Case {
        const char* text;
        const char* quoted;
    };
    const Case cases[] = {
        {"", "''"},
        {"abc", "'abc'"},
        {"a'b", "'a'\\''b'"},
        {"$x `y` \"z\"", "'$x `y` \"z\"'"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShellQuote(c.text), c.quoted);
    EXPECT_EQ(ShellQuote(std::string("a\0b", 3)), "'ab'");
}

TEST(ProcessEnvironmentTest, OpenFileLimitIsTheSoftLimitInForce)
{
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    for (int wanted : {125, 100000}) {
        const int granted = RaiseOpenFileLimit(wanted);
        rlimit now{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
        EXPECT_EQ(static_cast<rlim_t>(granted), now.rlim_cur);
        EXPECT_GE(now.rlim_cur, std::min<rlim_t>(static_cast<rlim_t>(wanted), now.rlim_max));
        EXPECT_GE(now.rlim_cur, before.rlim_cur) << "the limit was lowered";
    }
}

TEST(ProcessEnvironmentTest, SocketStartIgnoresBrokenPipes)
{
    EXPECT_TRUE(InitSocketLibrary());
    struct sigaction action {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
}

TEST(ProcessEnvironmentTest, CryptoLockTableHoldsRecursiveLocks)
{
    InitProcessUtilities();
    InitProcessUtilities(); // a second call changes nothing
    ASSERT_EQ(GetCryptoLockCount(), CRYPTO_num_locks());

    CryptoLockCallback(CRYPTO_LOCK, 0, __FILE__, __LINE__);
    CryptoLockCallback(CRYPTO_LOCK, 0, __FILE__, __LINE__); // the owner may take it again
    std::atomic<bool> otherGotIt{false};
    std::thread other([&] {
        CryptoLockCallback(CRYPTO_LOCK, 0, __FILE__, __LINE__);
        otherGotIt = true;
        CryptoLockCallback(CRYPTO_UNLOCK, 0, __FILE__, __LINE__);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherGotIt);
    CryptoLockCallback(CRYPTO_UNLOCK, 0, __FILE__, __LINE__);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherGotIt) << "one release freed a lock taken twice";
    CryptoLockCallback(CRYPTO_UNLOCK, 0, __FILE__, __LINE__);
    other.join();
    EXPECT_TRUE(otherGotIt);
}

TEST(ProcessEnvironmentTest, PathsStillConvertAfterThePreparation)
{
    PrepareRuntimeEnvironment();
    const std::string text = "vesk/d\xc3\xa4ta/\xe2\x82\xac";
    EXPECT_EQ(boost::filesystem::path(text).string(), text);
    EXPECT_GE(GetProcessorCoreCount(), 0);
}

} // namespace
