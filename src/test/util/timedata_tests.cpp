#include <util/timedata.h>

#include <net/timeoffset.h>
#include <test/fixtures/log_capture.h>
#include <util/time.h>
#include <util/translation.h>
#include <util/ui_interface.h>
#include <util/warnings.h>

#include <arpa/inet.h>
#include <chrono>
#include <climits>
#include <future>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char* const CLOCK_WARNING =
    "Please check that your computer's date and time are correct! If your clock is wrong Vesk Core will not work properly.";

/** 10.x.y.z with a port; the port takes no part in telling sources apart. */
CNetworkEndpoint Address(int n, unsigned short port = 5555)
{
    in_addr ip;
    ip.s_addr = htonl((10u << 24) | (static_cast<uint32_t>(n) & 0xffffffu));
    return CNetworkEndpoint(CNetworkAddress(ip), port);
}

std::string PrefixTranslation(const char* text)
{
    return std::string("T:") + text;
}

/** Records the message boxes shown, with a clean network time before and after. */
class NetworkTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetNetworkTime();
        SetMiscWarning("");
        m_connection = g_clientNotifier.ShowMessageBox.connect(
            [this](const std::string& message, const std::string& caption, unsigned int style) {
                m_boxes.emplace_back(message, caption, style);
                return false;
            });
    }
    void TearDown() override
    {
        m_connection.disconnect();
        ResetNetworkTime();
        SetMiscWarning("");
        SetMockedTime(0);
    }
    std::vector<std::tuple<std::string, std::string, unsigned int>> m_boxes;
    boost::signals2::scoped_connection m_connection;
};

TEST_F(NetworkTimeTest, OffsetFollowsTheMedianOfAnOddNumberOfSamples)
{
    struct Step {
        int source;
        int64_t offset;
        int64_t expectedOffset;
    };
    struct Scenario {
        const char* name;
        std::vector<Step> steps;
        size_t warnings;
    };
    const Scenario scenarios[] = {
        {"rising",
         {{1, 10, 0}, {2, 20, 0}, {3, 30, 0}, {4, 40, 20}, {5, 45, 20}, {6, 50, 30}},
         0},
        {"repeated source, even from another port, adds nothing",
         {{1, 10, 0}, {1, 999, 0}, {2, 20, 0}, {3, 30, 0}, {4, 40, 20}, {1, -999, 20}},
         0},
        {"at the bound", {{1, 4199, 0}, {2, 4199, 0}, {3, 4199, 0}, {4, 4199, 4199}}, 0},
        {"negative bound", {{1, -4199, 0}, {2, -4199, 0}, {3, -4199, 0}, {4, -4199, -4199}}, 0},
        {"past the bound", {{1, 4200, 0}, {2, 4200, 0}, {3, 4200, 0}, {4, 4200, 0}}, 1},
        {"past the negative bound", {{1, -4200, 0}, {2, -4200, 0}, {3, -4200, 0}, {4, -4200, 0}}, 1},
        {"a peer close to the local clock", {{1, 5000, 0}, {2, 5000, 0}, {3, 5000, 0}, {4, 100, 0}}, 0},
        {"a peer at 299 s still counts", {{1, 5000, 0}, {2, 5000, 0}, {3, 5000, 0}, {4, -299, 0}}, 0},
        {"a peer at 300 s does not", {{1, 5000, 0}, {2, 5000, 0}, {3, 5000, 0}, {4, 300, 0}}, 1},
        {"out of range while a peer agrees with the clock, then back in range",
         {{1, 100, 0}, {2, 100, 0}, {3, 100, 0}, {4, 100, 100},
          {5, 9000, 100}, {6, 9000, 100}, {7, 9000, 100}, {8, 9000, 100}, {9, 9000, 100}, {10, 9000, 0},
          {11, -9000, 0}, {12, -9000, 100}},
         0},
    };
    for (const Scenario& s : scenarios) {
        ResetNetworkTime();
        m_boxes.clear();
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const Step& step = s.steps[i];
            AddPeerTimeSample(Address(step.source, static_cast<unsigned short>(1000 + i)), step.offset);
            EXPECT_EQ(GetNetworkTimeOffset(), step.expectedOffset) << s.name << ", step " << i;
        }
        EXPECT_EQ(m_boxes.size(), s.warnings) << s.name;
    }
}

TEST_F(NetworkTimeTest, ClockWarningIsShownOnceAsAWarning)
{
    for (int i = 1; i <= 4; ++i) AddPeerTimeSample(Address(i), 6000);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(std::get<0>(m_boxes[0]), CLOCK_WARNING);
    EXPECT_EQ(std::get<1>(m_boxes[0]), "");
    EXPECT_EQ(std::get<2>(m_boxes[0]), 0x10000401U);
    EXPECT_EQ(GetMiscWarning(), CLOCK_WARNING);
    EXPECT_EQ(GetNetworkTimeOffset(), 0);

    // Later medians out of range only reset the offset.
    for (int i = 5; i <= 10; ++i) AddPeerTimeSample(Address(i), -7000);
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(GetNetworkTimeOffset(), 0);
}

TEST_F(NetworkTimeTest, ClockWarningIsTranslated)
{
    boost::signals2::scoped_connection translator = g_translationHook.connect(&PrefixTranslation);
    for (int i = 1; i <= 4; ++i) AddPeerTimeSample(Address(i), -6000);
    translator.disconnect();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(std::get<0>(m_boxes[0]), std::string("T:") + CLOCK_WARNING);
    EXPECT_EQ(GetMiscWarning(), std::string("T:") + CLOCK_WARNING);
}

TEST_F(NetworkTimeTest, ClockWarningDoesNotHoldTheTimeLock)
{
    // A modal box waits for the user; other threads must still get the adjusted time meanwhile.
    bool otherThreadAnswered = false;
    boost::signals2::scoped_connection blocking = g_clientNotifier.ShowMessageBox.connect(
        [&](const std::string&, const std::string&, unsigned int) {
            auto other = std::async(std::launch::async, [] { return GetAdjustedTime(); });
            otherThreadAnswered = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            if (!otherThreadAnswered) other.wait(); // (would never return if the lock were held)
            return true;
        });
    for (int i = 1; i <= 4; ++i) AddPeerTimeSample(Address(i), 8000);
    EXPECT_TRUE(otherThreadAnswered);
}

TEST_F(NetworkTimeTest, ClockWarningWithoutAnyHandler)
{
    m_connection.disconnect();
    for (int i = 1; i <= 3; ++i) AddPeerTimeSample(Address(i), 8000);
    EXPECT_NO_THROW(AddPeerTimeSample(Address(4), 8000));
    EXPECT_EQ(GetMiscWarning(), CLOCK_WARNING);
}

TEST_F(NetworkTimeTest, AtMost200SourcesAreHeard)
{
    // The last median is taken at the 198th source (199 samples); the 200th source pushes out the
    // initial 0 and later sources are not heard, however many disagree.
    for (int i = 1; i <= 198; ++i) AddPeerTimeSample(Address(i), 1000);
    EXPECT_EQ(GetNetworkTimeOffset(), 1000);
    for (int i = 199; i <= 600; ++i) AddPeerTimeSample(Address(i), -3000);
    EXPECT_EQ(GetNetworkTimeOffset(), 1000);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(NetworkTimeTest, AdjustedTimeIsTheMockedTimePlusTheOffset)
{
    for (int i = 1; i <= 4; ++i) AddPeerTimeSample(Address(i), 20);
    SetMockedTime(1000000);
    EXPECT_EQ(GetAdjustedTime(), 1000020);
    SetMockedTime(0);
    const int64_t now = GetTime();
    const int64_t adjusted = GetAdjustedTime();
    EXPECT_GE(adjusted, now + 20);
    EXPECT_LE(adjusted, now + 21);
}

TEST_F(NetworkTimeTest, SamplesAreLoggedUnderNet)
{
    CConsoleLogCapture capture({"net"});
    for (int i = 1; i <= 4; ++i) AddPeerTimeSample(Address(i), i * 60);
    const std::string text = capture.Finish();
    EXPECT_NE(text.find("added time data, samples 2, offset +60 (+1 minutes)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("added time data, samples 5, offset +240 (+4 minutes)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("+0  +60  +120  +180  +240  |  nTimeOffset = +120  (+2 minutes)\n"), std::string::npos) << text;
    EXPECT_EQ(CountOccurrences(text, "nTimeOffset"), 1u);
}

TEST(MedianFilterTest, MedianOfTheLatestValues)
{
    struct Case {
        unsigned int capacity;
        int64_t initial;
        std::vector<int64_t> inputs;
        int64_t median;
        std::vector<int64_t> sorted;
    };
    const Case cases[] = {
        {5, 0, {}, 0, {0}},
        {5, 0, {3}, 1, {0, 3}},
        {5, 0, {-3}, -1, {-3, 0}}, // -1.5 truncates toward zero
        {5, 0, {7, -2}, 0, {-2, 0, 7}},
        {3, 0, {5, 6, 7}, 6, {5, 6, 7}}, // the initial 0 has been dropped
        {3, 100, {1, 2, 3, 4}, 3, {2, 3, 4}},
        {2, 0, {INT64_MAX, INT64_MAX - 1}, INT64_MAX - 1, {INT64_MAX - 1, INT64_MAX}},
        {2, INT64_MIN, {INT64_MIN + 1}, INT64_MIN + 1, {INT64_MIN, INT64_MIN + 1}},
        {3, 5, {1, 9, 7}, 7, {1, 7, 9}},
        {2, 2, {5}, 3, {2, 5}},
    };
    for (const Case& c : cases) {
        CMedianFilter<int64_t> filter(c.capacity, c.initial);
        for (int64_t v : c.inputs) filter.Input(v);
        EXPECT_EQ(filter.Median(), c.median);
        EXPECT_EQ(filter.Sorted(), c.sorted);
        EXPECT_EQ(filter.Size(), static_cast<int>(c.sorted.size()));
    }
}

} // namespace
