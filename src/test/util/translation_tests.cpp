/*
 * Checks that TranslateText gives back its input unless a slot is connected to the process-wide
 * g_translationHook, and that a living UntranslatedTexts bypasses the hook on its own thread. Each
 * test holds its slot in a scoped_connection, so the hook is released when the test ends, however
 * it ends.
 */
#include <util/translation.h>



#include <string>
#include <thread>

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

std::string Bracketed(const char* psz) { return std::string("[") + psz + "]"; }

TEST(TranslationTest, UntranslatedWhileAScopeLivesOnItsThreadOnly)
{
    boost::signals2::scoped_connection c = g_translationHook.connect(&Bracketed);
    {
        const UntranslatedTexts english;
        EXPECT_EQ(TranslateText("Insufficient funds."), "Insufficient funds.");
        EXPECT_EQ(WindowText("Insufficient funds."), "Insufficient funds.");
        {
            const UntranslatedTexts nested;
            EXPECT_EQ(TranslateText("a"), "a");
        }
        // The inner scope's end leaves the outer one in force.
        EXPECT_EQ(TranslateText("a"), "a");
        std::string other;
        // Joining before the comparison ensures that the other thread has finished writing the
        // string.
        std::thread([&other] { other = TranslateText("a"); }).join();
        EXPECT_EQ(other, "[a]");
    }
    EXPECT_EQ(TranslateText("a"), "[a]");
}

} // namespace
