#include <util/translation.h>



#include <gtest/gtest.h>

namespace {

TEST(TranslationTest, HookAnswersWhenConnected)
{
    EXPECT_EQ(TranslateText("Use the test chain"), "Use the test chain");
    boost::signals2::scoped_connection c =
        g_translationHook.connect([](const char* psz) { return std::string("[") + psz + "]"; });
    EXPECT_EQ(TranslateText("Use the test chain"), "[Use the test chain]");
    c.disconnect();
    EXPECT_EQ(TranslateText("x"), "x");
}

} // namespace
