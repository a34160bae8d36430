/*
 * Pins down the user agent text built from a name, a version number and comments, and the fixed
 * version texts of this release, which have to change here whenever the release does.
 */
#include <util/clientversion.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

TEST(ClientVersionTest, UserAgent)
{
    struct Case {
        std::string name;
        int version;
        std::vector<std::string> comments;
        std::string expected;
    };
    // Each part after the first takes two decimal digits: 2060299 reads as 2, 06, 02, 99 and gives
    // 2.6.2.99. A last part of zero is left out, and empty comments still get their separator.
    const std::vector<Case> cases{
        {"Vesk Core", 2060200, {}, "/Vesk Core:2.6.2/"},
        {"Vesk Core", 2060200, {"a", "b c"}, "/Vesk Core:2.6.2(a; b c)/"},
        {"Vesk Core", 2060201, {}, "/Vesk Core:2.6.2.1/"},
        {"Vesk Core", 2060299, {"x"}, "/Vesk Core:2.6.2.99(x)/"},
        {"n", 10203, {}, "/n:0.1.2.3/"},
        {"n", 12345678, {}, "/n:12.34.56.78/"},
        {"n", 3000000, {"", ""}, "/n:3.0.0(; )/"},
        {"", 0, {"(;)"}, "/:0.0.0((;))/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatUserAgent(c.name, c.version, c.comments), c.expected);
    }
}

TEST(ClientVersionTest, VersionTexts)
{
    EXPECT_EQ(NODE_CLIENT_VERSION, 2060200);
    EXPECT_EQ(g_clientName, "Vesk Core");
    EXPECT_EQ(g_clientBuild, "v2.6.2");
    EXPECT_EQ(g_clientDate, "2024-05-11 17:36:29 +0800");
    EXPECT_EQ(GetFullVersionString(), "v2.6.2");
    EXPECT_TRUE(std::regex_match(GetBuildInfo(), std::regex(R"([0-9]{7}@\[2024-05-11 17:36:29 \+0800\])")))
        << GetBuildInfo();
    // The network identity and the version text describe the same release.
    EXPECT_EQ(FormatUserAgent(g_clientName, NODE_CLIENT_VERSION, {}), "/Vesk Core:" + GetFullVersionString().substr(1) + "/");
}
