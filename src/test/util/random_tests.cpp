#include <util/random.h>

#include <test/fixtures/log_capture.h>
#include <util/time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::vector<uint32_t> DETERMINISTIC_MWC_START{91632771U, 1889679809U, 3842137544U, 3256031132U};

TEST(RandomTest, DeterministicMwcSequences)
{
    MwcRandom object(true);
    EXPECT_TRUE(object.IsDeterministic());
    std::vector<uint32_t> fromObject;
    for (size_t i = 0; i < DETERMINISTIC_MWC_START.size(); ++i) fromObject.push_back(object.Next32());
    EXPECT_EQ(fromObject, DETERMINISTIC_MWC_START);

    SeedGlobalMwcRandom(true);
    std::vector<uint32_t> fromGlobal;
    for (size_t i = 0; i < DETERMINISTIC_MWC_START.size(); ++i) fromGlobal.push_back(NextGlobalMwcRandom());
    EXPECT_EQ(fromGlobal, DETERMINISTIC_MWC_START);

    // Reseeding starts the sequence over.
    SeedGlobalMwcRandom(true);
    EXPECT_EQ(NextGlobalMwcRandom(), DETERMINISTIC_MWC_START[0]);
}

TEST(RandomTest, MwcSeedWordsRefuseTheFixedPoints)
{
    struct Case {
        uint32_t fixedPoint;
        std::vector<uint32_t> draws;
        uint32_t expected;
        size_t drawsUsed;
    };
    const Case cases[] = {
        {MWC_FIXED_POINT_Z, {0, MWC_FIXED_POINT_Z, 0, 5}, 5, 4},
        {MWC_FIXED_POINT_W, {MWC_FIXED_POINT_W, 0, 7}, 7, 3},
        // Each word refuses only its own fixed point.
        {MWC_FIXED_POINT_W, {MWC_FIXED_POINT_Z}, MWC_FIXED_POINT_Z, 1},
        {MWC_FIXED_POINT_Z, {MWC_FIXED_POINT_W}, MWC_FIXED_POINT_W, 1},
        {MWC_FIXED_POINT_Z, {0xFFFFFFFFU}, 0xFFFFFFFFU, 1},
    };
    for (const Case& c : cases) {
        size_t used = 0;
        const uint32_t word = DrawMwcSeedWord(c.fixedPoint, [&] { return c.draws.at(used++); });
        EXPECT_EQ(word, c.expected);
        EXPECT_EQ(used, c.drawsUsed);
    }
}

TEST(RandomTest, NonDeterministicMwcGeneratorsDiffer)
{
    MwcRandom a(false), b(false);
    EXPECT_FALSE(a.IsDeterministic());
    std::vector<uint32_t> fromA, fromB;
    for (int i = 0; i < 4; ++i) {
        fromA.push_back(a.Next32());
        fromB.push_back(b.Next32());
    }
    EXPECT_NE(fromA, fromB);
    EXPECT_NE(fromA, DETERMINISTIC_MWC_START);

    SeedGlobalMwcRandom(false);
    EXPECT_NE(NextGlobalMwcRandom(), DETERMINISTIC_MWC_START[0]);
}

TEST(RandomTest, RandomBelowRejectsTheBiasedTail)
{
    constexpr uint64_t TWO63 = uint64_t{1} << 63;
    struct Case {
        uint64_t max;
        std::vector<uint64_t> draws;
        uint64_t expected;
        size_t drawsUsed;
    };
    const Case cases[] = {
        {1, {UINT64_MAX - 1}, 0, 1},
        {1, {UINT64_MAX, 3}, 0, 2}, // the range for 1 is 2^64 - 1: the top value is refused
        {10, {18446744073709551610ULL, 18446744073709551609ULL}, 9, 2},
        {10, {12345}, 5, 1},
        {TWO63 + 1, {TWO63 + 1, UINT64_MAX, TWO63}, TWO63, 3},
        {TWO63 + 1, {5}, 5, 1},
        {UINT64_MAX, {UINT64_MAX, UINT64_MAX - 1}, UINT64_MAX - 1, 2},
    };
    for (const Case& c : cases) {
        std::deque<uint64_t> draws(c.draws.begin(), c.draws.end());
        size_t used = 0;
        const uint64_t value = RandomBelowFromDraws(c.max, [&] {
            ++used;
            const uint64_t v = draws.front();
            draws.pop_front();
            return v;
        });
        EXPECT_EQ(value, c.expected) << "max " << c.max;
        EXPECT_EQ(used, c.drawsUsed) << "max " << c.max;
    }

    bool drew = false;
    EXPECT_EQ(RandomBelowFromDraws(0, [&] { drew = true; return uint64_t{7}; }), 0u);
    EXPECT_FALSE(drew);
    EXPECT_EQ(RandomBelow(0), 0u);
}

TEST(RandomTest, StrongDrawsCoverTheirRange)
{
    std::set<uint64_t> seenBelow;
    std::set<int> seenInt;
    for (int i = 0; i < 2000; ++i) {
        const uint64_t v = RandomBelow(10);
        ASSERT_LT(v, 10u);
        seenBelow.insert(v);
        const int n = RandomIntBelow(10);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 10);
        seenInt.insert(n);
    }
    EXPECT_EQ(seenBelow.size(), 10u);
    EXPECT_EQ(seenInt.size(), 10u);
    EXPECT_EQ(RandomBelow(1), 0u);
}

TEST(RandomTest, StrongBytesAreFilled)
{
    std::vector<unsigned char> a(64, 0), b(64, 0);
    GetRandBytes(a.data(), static_cast<int>(a.size()));
    GetRandBytes(b.data(), static_cast<int>(b.size()));
    EXPECT_NE(a, b);
    EXPECT_NE(a, std::vector<unsigned char>(64, 0));
}

/** Which of a series of calls at the given mocked times read the system statistics, e.g. " 0 1". */
std::string SystemStatisticsReadPattern(const std::vector<int64_t>& times)
{
    std::string pattern;
    for (int64_t t : times) {
        SetMockedTime(t);
        CConsoleLogCapture capture({"rand"});
        RandAddSeedPerfmon();
        const std::string text = capture.Finish();
        pattern += " " + std::to_string(CountOccurrences(text, "RandAddSeedPerfmon: "));
        if (text.find("Warning") != std::string::npos) pattern += "!";
    }
    SetMockedTime(0);
    return pattern;
}

void ReportSystemStatisticsReadsAndExit()
{
    const std::string pattern = SystemStatisticsReadPattern({1, 599, 599, 600, 600, 1199, 1200, 1200});
    std::fprintf(stderr, "reads%s\n", pattern.c_str());
    std::exit(0);
}

// The read state lives as long as the process, so this runs in a fresh one.
TEST(RandomDeathTest, SystemStatisticsAreReadAtMostEvery600Seconds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportSystemStatisticsReadsAndExit(), testing::ExitedWithCode(0), "reads 0 0 0 1 0 0 1 0\n");
}

TEST(RandomTest, SystemStatisticsReadIsLoggedWithItsSize)
{
    // A mocked time far beyond the real clock and 600 s past this test's last run: past any earlier read.
    static int64_t mockedTime = int64_t{1} << 40;
    mockedTime += 600;
    SetMockedTime(mockedTime);
    CConsoleLogCapture capture({"rand"});
    RandAddSeedPerfmon();
    const std::string text = capture.Finish();
    SetMockedTime(0);
    const size_t pos = text.find("RandAddSeedPerfmon: ");
    ASSERT_NE(pos, std::string::npos) << text;
    const unsigned long bytes = std::strtoul(text.c_str() + pos + 20, nullptr, 10);
    EXPECT_GT(bytes, 1000u) << "the system statistics were hardly read";
    EXPECT_NE(text.find(" bytes\n", pos), std::string::npos);
}

} // namespace
