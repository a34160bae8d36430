#include <util/logging.h>

#include <test/fixtures/environment.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/threadnames.h>
#include <util/time.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

/**
 * Each test starts with no log file, an empty queue, the default switches and a data
 * directory of its own on the test chain.
 */
class LogTest : public UtilEnvironmentTest
{
protected:
    void SetUp() override
    {
        UtilEnvironmentTest::SetUp();
        // Whatever other tests logged sits in the queue; let it go to a scratch file.
        CloseLogFile();
        {
            ScopedTempDir scratch;
            SetCommandLine({"-datadir=" + scratch.Path().string()});
            ResetDataDirectoryCache();
            g_logToConsole = false;
            g_logToFile = true;
            OpenLogFile();
            CloseLogFile();
        }
        g_logTimestamps = false;
        g_logMicroseconds = false;
        g_logThreadNames = false;
        g_debugLogging = false;
        g_logAtLineStart = true;
        UseDataDir({"-testnet"});
        SelectBaseChain(g_chainNameTest);
    }
    void TearDown() override
    {
        CloseLogFile();
        ResetLogSwitches();
        SetMockedTime(0);
        UtilEnvironmentTest::TearDown();
    }
    boost::filesystem::path LogPath() const { return m_dir.Path() / "testnet3" / "debug.log"; }
    std::string LogContent() const { return ReadWholeFile(LogPath()); }
};

TEST_F(LogTest, PrefixesInOrder)
{
    struct Case {
        bool timestamps, micros, threadNames;
        const char* threadName;
        std::vector<std::string> texts;
        std::string expected;
    };
    const std::string stamp = "2017-07-14 02:40:00";
    const Case cases[] = {
        {false, false, false, "", {"a\n"}, "a\n"},
        {true, false, false, "", {"a\n"}, stamp + " a\n"},
        {true, true, false, "", {"a\n"}, stamp + ".000000 a\n"},
        {false, false, true, "", {"a\n"}, std::string(16, ' ') + " | a\n"},
        {false, false, true, "vesk-net", {"a\n"}, "        vesk-net | a\n"},
        {true, true, true, "vesk-net", {"a\n"}, stamp + ".000000         vesk-net | a\n"},
        // A text that does not end its line makes the next one continue it without prefixes.
        {true, false, true, "x", {"first ", "second\n", "third\n"},
         stamp + "                x | first second\n" + stamp + "                x | third\n"},
        {true, false, false, "", {"", "x\n"}, stamp + " x\n"},
    };
    SetMockedTime(1500000000);
    int n = 0;
    for (const Case& c : cases) {
        CloseLogFile();
        boost::filesystem::remove(LogPath());
        ASSERT_TRUE(OpenLogFile());
        g_logTimestamps = c.timestamps;
        g_logMicroseconds = c.micros;
        g_logThreadNames = c.threadNames;
        g_logAtLineStart = true;
        std::thread([&] {
            SetCurrentThreadName(c.threadName);
            for (const std::string& t : c.texts) WriteDebugLog(t);
        }).join();
        EXPECT_EQ(LogContent(), c.expected) << "case " << n;
        ++n;
    }
}

TEST_F(LogTest, MicrosecondsFollowTheClock)
{
    g_logTimestamps = true;
    g_logMicroseconds = true;
    ASSERT_TRUE(OpenLogFile());
    const int64_t before = GetClockMicroseconds();
    WriteDebugLog("tick\n");
    const int64_t after = GetClockMicroseconds();
    const std::string line = LogContent();
    ASSERT_EQ(line.size(), std::string("YYYY-MM-DD HH:MM:SS.uuuuuu tick\n").size()) << line;
    // Any stamp from the interval in which the write happened is right.
    bool matched = false;
    for (int64_t t = before; t <= after && !matched; ++t) {
        matched = line == FormatDateTime("%Y-%m-%d %H:%M:%S", t / 1000000) +
                              FormatToString(".%06d", static_cast<int>(t % 1000000)) + " tick\n";
    }
    EXPECT_TRUE(matched) << line;
}

TEST_F(LogTest, QueuedTextsAreWrittenWhenTheFileOpens)
{
    boost::filesystem::create_directories(LogPath().parent_path());
    WriteWholeFile(LogPath(), "old\n");
    EXPECT_EQ(WriteDebugLog("one\n"), 4);
    EXPECT_EQ(WriteDebugLog("two\n"), 4);
    EXPECT_EQ(LogContent(), "old\n");
    ASSERT_TRUE(OpenLogFile());
    EXPECT_EQ(LogContent(), "old\none\ntwo\n");
    EXPECT_EQ(WriteDebugLog("three\n"), 6);
    EXPECT_EQ(LogContent(), "old\none\ntwo\nthree\n");
}

TEST_F(LogTest, DataDirAndTestnetPlaceTheFile)
{
    ASSERT_TRUE(OpenLogFile());
    WriteDebugLog("hello\n");
    EXPECT_EQ(ReadWholeFile(m_dir.Path() / "testnet3" / "debug.log"), "hello\n");
    EXPECT_FALSE(boost::filesystem::exists(m_dir.Path() / "debug.log"));
}

TEST_F(LogTest, ConsoleTextsAreNeverQueued)
{
    g_logToConsole = true;
    ::testing::internal::CaptureStdout();
    const int n = WriteDebugLog("to console\n");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "to console\n");
    EXPECT_EQ(n, 11);
    g_logToConsole = false;
    ASSERT_TRUE(OpenLogFile());
    EXPECT_EQ(LogContent(), "");
}

TEST_F(LogTest, NoOutputWritesNothing)
{
    g_logToFile = false;
    EXPECT_EQ(WriteDebugLog("nowhere\n"), 0);
    g_logToFile = true;
    ASSERT_TRUE(OpenLogFile());
    EXPECT_EQ(LogContent(), "");
}

TEST_F(LogTest, SizeLimitFromOptions)
{
    struct Case {
        std::vector<std::string> args;
        int expected;
    };
    const Case cases[] = {
        {{}, 10485760},
        {{"-logsize=0"}, 1048576},
        {{"-logsize=-5"}, 1048576},
        {{"-logsize=1048575"}, 1048576},
        {{"-logsize=2000000"}, 2000000},
        {{"-logsize=99999999"}, 10485760},
        // Past 32 bits the value clamps instead of wrapping to its low half.
        {{"-logsize=4294967296"}, 10485760},
        {{"-logsize=4296015872"}, 10485760}, // low 32 bits: 1048576
        {{"-logsize=-4294967295"}, 1048576}, // low 32 bits: 1
        {{"-logsize=9223372036854775807"}, 10485760},
    };
    for (const Case& c : cases) {
        SetCommandLine(c.args);
        EXPECT_EQ(LogSizeLimitFromOptions(), c.expected) << ::testing::PrintToString(c.args);
    }
}

std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
    return s;
}

TEST_F(LogTest, FileGrowsToTwiceTheLimitThenKeepsNewestBytes)
{
    UseDataDir({"-testnet", "-logsize=1048576"});
    boost::filesystem::create_directories(LogPath().parent_path());
    const std::string initial = Pattern(2097152, 3);
    WriteWholeFile(LogPath(), initial);
    ASSERT_TRUE(OpenLogFile());

    WriteDebugLog("x\n"); // 2097152 bytes is not over the limit yet
    const std::string grown = initial + "x\n";
    ASSERT_EQ(boost::filesystem::file_size(LogPath()), 2097154u);

    WriteDebugLog("y\n"); // 2097154 is: keep the newest 1048576 bytes from a line's start, then append
    // The earlier file had no line end: "x" closed its one long line, which the cut leaves out;
    // as this run's first line it is kept ahead of the mark of the cut.
    EXPECT_EQ(LogContent(), "x\n...\ny\n");
}

TEST_F(LogTest, CutStartsAtALineAndKeepsThisRunsStartupLines)
{
    UseDataDir({"-testnet", "-logsize=1048576"});
    boost::filesystem::create_directories(LogPath().parent_path());
    // An earlier run's lines, 100 bytes each.
    const std::string earlier = Pattern(99, 2) + "\n";
    std::string initial;
    for (int i = 0; i < 5000; ++i) initial += earlier;
    WriteWholeFile(LogPath(), initial);
    ASSERT_TRUE(OpenLogFile());
    WriteDebugLog("Vesk Core version test\n");
    WriteDebugLog("Using data directory x\n");
    const std::string line = Pattern(69, 4) + "\n"; // 70 bytes, so cuts fall inside lines
    std::string written = initial + "Vesk Core version test\nUsing data directory x\n";
    // Up to the first cut (past 2097152 bytes), which still finds the start-up lines in its part.
    while (written.size() <= 2097152) {
        WriteDebugLog(line);
        written += line;
    }
    const std::string startup = "Vesk Core version test\nUsing data directory x\n";
    // Each cut (the first one and many more) keeps this run's first lines, up to 32768 bytes of
    // whole lines, then a mark, then the newest part from a line's start.
    for (const int more : {1, 30000}) {
        for (int i = 0; i < more; ++i) WriteDebugLog(line);
        const std::string content = LogContent();
        const size_t mark = content.find("\n...\n");
        ASSERT_NE(mark, std::string::npos) << more;
        EXPECT_EQ(content.find("\n...\n", mark + 1), std::string::npos) << "a mark per cut";
        const std::string head = content.substr(0, mark + 1);
        const std::string tail = content.substr(mark + 5);
        EXPECT_EQ(head.compare(0, startup.size(), startup), 0) << head.substr(0, 120);
        EXPECT_LE(head.size(), 32768u);
        EXPECT_EQ((head.size() - startup.size()) % line.size(), 0u);
        EXPECT_EQ(tail.compare(0, line.size(), line), 0) << "the part after the mark starts inside a line";
        EXPECT_EQ(tail.size() % line.size(), 0u);
        EXPECT_LE(tail.size(), 2097152u);
        EXPECT_GE(tail.size(), 1048576u - line.size());
    }
}

TEST_F(LogTest, QueueIsKeptWithinTheLimitWhileWrittenOut)
{
    UseDataDir({"-testnet", "-logsize=1048576"});
    const std::string block = Pattern(700000, 1) + "\n";
    for (int i = 0; i < 4; ++i) WriteDebugLog(block);
    ASSERT_TRUE(OpenLogFile());
    // Writes 1-3 fit (2100003 > 2097152 only after the third); the fourth follows a cut, which
    // keeps the newest 1048576 bytes from the first whole line in them: the third block.
    EXPECT_EQ(LogContent(), block + block);
}

TEST_F(LogTest, StartupShrink)
{
    struct Case {
        size_t size;
        bool shrunk;
    };
    const Case cases[] = {{11000000, false}, {11000001, true}, {100, false}};
    boost::filesystem::create_directories(LogPath().parent_path());
    for (const Case& c : cases) {
        const std::string content = Pattern(c.size, 5);
        WriteWholeFile(LogPath(), content);
        ShrinkLogFileAtStartup();
        const std::string after = LogContent();
        if (c.shrunk) {
            EXPECT_EQ(after.size(), 10000000u);
            EXPECT_TRUE(after == content.substr(content.size() - 10000000)) << c.size;
        } else {
            EXPECT_TRUE(after == content) << c.size;
        }
    }
    boost::filesystem::remove(LogPath());
    ShrinkLogFileAtStartup();
    EXPECT_FALSE(boost::filesystem::exists(LogPath()));
}

TEST_F(LogTest, ReopenAfterRotationWritesToANewFileOfTheOldName)
{
    ASSERT_TRUE(OpenLogFile());
    WriteDebugLog("before\n");
    const boost::filesystem::path rotated = LogPath().string() + ".1";
    boost::filesystem::rename(LogPath(), rotated);
    // Without a request the open file is kept, wherever it went.
    WriteDebugLog("still old\n");
    EXPECT_FALSE(boost::filesystem::exists(LogPath()));
    RequestLogFileReopen();
    WriteDebugLog("after\n");
    EXPECT_EQ(ReadWholeFile(rotated), "before\nstill old\n");
    EXPECT_EQ(LogContent(), "after\n");
    // One request, one reopen: the new file is written on, not replaced again.
    WriteDebugLog("more\n");
    EXPECT_EQ(LogContent(), "after\nmore\n");

    // A request with the file still in place appends to it.
    RequestLogFileReopen();
    WriteDebugLog("same\n");
    EXPECT_EQ(LogContent(), "after\nmore\nsame\n");
}

TEST_F(LogTest, FailedOpenFallsBackToErrorStream)
{
    // A directory where the file should be: it can never be opened as a file.
    boost::filesystem::create_directories(LogPath());
    WriteDebugLog("queued\n");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenLogFile());
    EXPECT_EQ(WriteDebugLog("after one\n"), 10);
    EXPECT_EQ(LogPrintCategory(nullptr, "after %d\n", 2), 8);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string notice = "Cannot open the debug log " + LogPath().string() + " (";
    ASSERT_EQ(err.find(notice), 0u) << err;
    EXPECT_EQ(err.find("Cannot open"), err.rfind("Cannot open")) << "explained more than once";
    EXPECT_NE(err.find("Is a directory"), std::string::npos) << err;
    EXPECT_NE(err.find("\nqueued\nafter one\nafter 2\n"), std::string::npos) << err;

    // Once the obstacle is gone a new open works again.
    CloseLogFile();
    boost::filesystem::remove(LogPath());
    EXPECT_TRUE(OpenLogFile());
    WriteDebugLog("back\n");
    EXPECT_EQ(LogContent(), "back\n");
}

TEST_F(LogTest, RefusedDataDirFallsBackToErrorStream)
{
    SetCommandLine({"-datadir=" + (m_dir.Path() / "missing").string()});
    ResetDataDirectoryCache();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenLogFile());
    WriteDebugLog("still here\n");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no usable data directory"), std::string::npos) << err;
    EXPECT_NE(err.find("still here\n"), std::string::npos) << err;
    EXPECT_FALSE(boost::filesystem::exists("debug.log"));
}

/** Runs the category test on a new thread, so that it builds its set afresh. */
std::vector<bool> EnabledOnNewThread(const std::vector<const char*>& categories)
{
    std::vector<bool> result;
    std::thread([&] {
        SetCurrentThreadName("worker");
        for (const char* c : categories) result.push_back(IsLogCategoryEnabled(c));
    }).join();
    return result;
}

TEST_F(LogTest, CategoriesFromDebugOption)
{
    const std::vector<const char*> asked = {"net", "mempool", "quelmix", "zaplock", "masternode",
                                            "spork", "keepass", "mnpayments", "gobject", nullptr};
    struct Case {
        std::vector<std::string> args;
        bool debugLogging;
        std::vector<bool> expected;
    };
    const std::vector<bool> all(asked.size(), true);
    const Case cases[] = {
        {{"-debug"}, true, all},
        {{"-debug=1"}, true, all},
        {{"-debug=net"}, true, {true, false, false, false, false, false, false, false, false, true}},
        {{"-debug=vesk"}, true, {false, false, true, true, true, true, true, true, true, true}},
        {{"-debug=mempool", "-debug=spork"}, true, {false, true, false, false, false, true, false, false, false, true}},
        {{"-debug=Net"}, true, {false, false, false, false, false, false, false, false, false, true}},
        {{"-debug"}, false, {false, false, false, false, false, false, false, false, false, true}},
    };
    ASSERT_TRUE(OpenLogFile());
    for (const Case& c : cases) {
        UseDataDir(c.args);
        g_debugLogging = c.debugLogging;
        EXPECT_EQ(EnabledOnNewThread(asked), c.expected) << ::testing::PrintToString(c.args);
    }
}

TEST_F(LogTest, ThreadReportsItsCategoriesAndKeepsThemUntilSwitchedOff)
{
    UseDataDir({"-testnet", "-debug=net"});
    ASSERT_TRUE(OpenLogFile());
    g_debugLogging = true;
    std::vector<bool> seen;
    std::thread([&] {
        SetCurrentThreadName("worker");
        seen.push_back(IsLogCategoryEnabled("net"));
        ReplaceMultiOptionValues("-debug", {"mempool"});
        // Still on 'net': the set is only rebuilt after debugging was switched off and on.
        seen.push_back(IsLogCategoryEnabled("net"));
        seen.push_back(IsLogCategoryEnabled("mempool"));
        g_debugLogging = false;
        seen.push_back(IsLogCategoryEnabled("net"));
        seen.push_back(IsLogCategoryEnabled("net")); // no second "turned off" line
        g_debugLogging = true;
        seen.push_back(IsLogCategoryEnabled("net"));
        seen.push_back(IsLogCategoryEnabled("mempool"));
    }).join();
    EXPECT_EQ(seen, (std::vector<bool>{true, true, false, false, false, false, true}));
    EXPECT_EQ(LogContent(),
              "debug turned on:\n  thread worker category net\n"
              "debug turned off: thread worker\n"
              "debug turned on:\n  thread worker category mempool\n");
}

TEST_F(LogTest, DisabledCategoryLogsNothingAndFormatsNothing)
{
    ASSERT_TRUE(OpenLogFile());
    g_debugLogging = false;
    int n = -1;
    std::thread([&] {
        // A bad format would throw if it were formatted.
        n = LogPrintCategory("net", "%s %s\n", 1);
    }).join();
    EXPECT_EQ(n, 0);
    EXPECT_EQ(LogContent(), "");
    EXPECT_THROW(LogPrintCategory(nullptr, "%s %s\n", 1), std::runtime_error);
    EXPECT_EQ(LogPrintCategory(nullptr, "n=%d\n", 5), 4);
    EXPECT_FALSE(LogError("bad %s", "thing"));
    EXPECT_EQ(LogContent(), "n=5\nERROR: bad thing\n");
}

TEST_F(LogTest, ConcurrentWritesStayWhole)
{
    ASSERT_TRUE(OpenLogFile());
    g_logThreadNames = true;
    constexpr int kThreads = 4, kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            SetCurrentThreadName(("w" + std::to_string(t)).c_str());
            for (int i = 0; i < kLines; ++i) LogPrintCategory(nullptr, "line %d of thread %d\n", i, t);
        });
    }
    // The debug command may replace the values while threads build their sets.
    std::thread changer([] {
        for (int i = 0; i < 200; ++i) ReplaceMultiOptionValues("-debug", {std::to_string(i)});
    });
    g_debugLogging = true;
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) readers.emplace_back([] { IsLogCategoryEnabled("net"); });
    for (auto& th : threads) th.join();
    for (auto& th : readers) th.join();
    changer.join();
    g_debugLogging = false;

    std::istringstream in(LogContent());
    std::set<std::string> lines;
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.find(" | line ") == std::string::npos) continue; // category reports
        lines.insert(line);
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            const std::string expected = FormatToString("%16s | line %d of thread %d", "w" + std::to_string(t), i, t);
            EXPECT_EQ(lines.count(expected), 1u) << expected;
        }
    }
}

TEST_F(LogTest, ExceptionReports)
{
    const std::runtime_error error("boom");
    const std::string withError = FormatExceptionReport(&error, "main");
    const std::string typeLine = std::string("EXCEPTION: ") + typeid(error).name() + "       \nboom       \n";
    EXPECT_EQ(withError.compare(0, typeLine.size(), typeLine), 0) << withError;
    const std::string tail = " in main       \n";
    ASSERT_GT(withError.size(), tail.size());
    EXPECT_EQ(withError.substr(withError.size() - tail.size()), tail);
    EXPECT_NE(withError.find("test_vesk in main"), std::string::npos) << withError;

    const std::string unknown = FormatExceptionReport(nullptr, "main");
    EXPECT_EQ(unknown.compare(0, 25, "UNKNOWN EXCEPTION       \n"), 0) << unknown;

    ASSERT_TRUE(OpenLogFile());
    ::testing::internal::CaptureStderr();
    ReportExceptionAndContinue(nullptr, "main");
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string expected = "\n\n************************\n" + unknown + "\n";
    EXPECT_EQ(err, expected);
    EXPECT_EQ(LogContent(), expected);
}

} // namespace
