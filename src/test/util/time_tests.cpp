#include <util/time.h>

#include <chrono>
#include <ctime>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

namespace {

class MockedTimeTest : public ::testing::Test
{
protected:
    void TearDown() override { SetMockedTime(0); }
};

TEST_F(MockedTimeTest, MockReplacesOnlyTheMockableClocks)
{
    const int64_t wall = static_cast<int64_t>(std::time(nullptr));
    struct Case {
        int64_t mock;
        int64_t seconds;
        int64_t logMicros;
    };
    const Case cases[] = {{1, 1, 1000000}, {-7, -7, -7000000}, {1700000000, 1700000000, 1700000000000000}};
    for (const Case& c : cases) {
        SetMockedTime(c.mock);
        EXPECT_EQ(GetTime(), c.seconds);
        EXPECT_EQ(GetLogTimeMicroseconds(), c.logMicros);
        EXPECT_NEAR(static_cast<double>(GetClockSeconds()), static_cast<double>(wall), 5.0);
        EXPECT_NEAR(static_cast<double>(GetClockMilliseconds() / 1000), static_cast<double>(wall), 5.0);
    }
    SetMockedTime(0);
    EXPECT_NEAR(static_cast<double>(GetTime()), static_cast<double>(wall), 5.0);
    EXPECT_NEAR(static_cast<double>(GetLogTimeMicroseconds() / 1000000), static_cast<double>(wall), 5.0);
}

TEST(ClockTest, ResolutionsAgree)
{
    const int64_t us1 = GetClockMicroseconds();
    const int64_t ms = GetClockMilliseconds();
    const int64_t s = GetClockSeconds();
    const int64_t us2 = GetClockMicroseconds();
    EXPECT_LE(us1 / 1000, ms);
    EXPECT_LE(ms, us2 / 1000);
    EXPECT_LE(us1 / 1000000, s);
    EXPECT_LE(s, us2 / 1000000);
    EXPECT_GT(us1, INT64_C(1600000000) * 1000000);
}

TEST(SleepTest, NonPositiveReturnsAtOnceAndPositiveWaits)
{
    for (int64_t ms : {INT64_C(0), INT64_C(-1), INT64_MIN}) {
        const auto start = std::chrono::steady_clock::now();
        SleepMilliseconds(ms);
        // A negative length read as unsigned would be a wait of years.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << ms;
    }
    const auto start = std::chrono::steady_clock::now();
    SleepMilliseconds(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST(SleepTest, InterruptionEndsTheWait)
{
    bool interrupted = false;
    const auto start = std::chrono::steady_clock::now();
    boost::thread t([&] {
        try {
            SleepMilliseconds(60000);
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
    });
    t.interrupt();
    t.join();
    EXPECT_TRUE(interrupted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(FormatDateTimeTest, Patterns)
{
    struct Case {
        const char* format;
        int64_t seconds;
        const char* expected;
    };
    const Case cases[] = {
        {"%Y-%m-%d %H:%M:%S", 0, "1970-01-01 00:00:00"},
        {"%Y-%m-%dT%H:%M:%SZ", 1700000000, "2023-11-14T22:13:20Z"},
        {".%Y-%m-%d-%H-%M", 1234567890, ".2009-02-13-23-31"},
        {"%Y-%m-%d %H:%M:%S", 1500000000, "2017-07-14 02:40:00"},
        {"%Y-%m-%d", 951782400, "2000-02-29"},          // leap day of a 400-year leap
        {"%Y-%m-%d", 4107542400, "2100-03-01"},         // 2100 is no leap year
        {"%Y-%m-%d %H:%M:%S", -1, "1969-12-31 23:59:59"},
        {"%Y-%m-%d %H:%M", 253402300799, "9999-12-31 23:59"},
        {"%H:%M:%S", 86399, "23:59:59"},
        {"100%% at %q%", 0, "100% at %q%"},
        {"", 12345, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.seconds), c.expected) << c.seconds;
}

TEST(FormatDateTimeTest, MatchesTheSystemCalendar)
{
    // Independent check against the C library across a spread of days and times.
    for (int64_t t = -2208988800; t < 4102444800; t += 86400 * 37 + 3671) {
        const time_t tt = static_cast<time_t>(t);
        struct tm tm;
        ASSERT_NE(gmtime_r(&tt, &tm), nullptr);
        char buf[64];
        strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
        ASSERT_EQ(FormatDateTime("%Y-%m-%d %H:%M:%S", t), buf) << t;
    }
}

TEST(FormatDurationTest, Texts)
{
    struct Case {
        int64_t seconds;
        const char* expected;
    };
    const Case cases[] = {
        {0, "00m:00s"},       {59, "00m:59s"},          {60, "01m:00s"},
        {3600, "01h:00m:00s"}, {86399, "23h:59m:59s"},  {86400, "1d 00h:00m:00s"},
        {1000000, "11d 13h:46m:40s"}, {-5, "00m:-5s"},  {-65, "-1m:-5s"},
        {-3600, "-1h:00m:00s"}, {864000000, "10000d 00h:00m:00s"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.expected) << c.seconds;
}

} // namespace
