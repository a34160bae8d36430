/*
 * Runs small tables of input and expected output through the name helpers: trimming, ASCII
 * lower-casing, blank detection and URL checks. The reserved-word test instead loops over the
 * production word lists, so a word added there is covered without an edit here; MixCase produces
 * the spellings to try and ContainsAContainedWord works out the expected answer for lengthened
 * names. The lower-casing test changes the process-wide C locale and puts it back before it ends.
 */
#include <app/names.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(AppNames, TrimSpaces)
{
    // Spaces go from both ends and nothing else does: " \tname\n " loses its outer spaces but
    // keeps the tab and the newline, and a string of spaces becomes empty.
    const std::pair<std::string, std::string> cases[] = {
        {"  my app  ", "my app"},
        {"    ", ""},
        {"", ""},
        {"\tname", "\tname"},
        {" \tname\n ", "\tname\n"},
        {"x", "x"},
        {" x", "x"},
        {"x ", "x"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TrimSpaces(in), out) << "[" << in << "]";
}

TEST(AppNames, LowerCaseTouchesOnlyAsciiLetters)
{
    EXPECT_EQ(LowerCaseCopy("AZaz09@[`{"), "azaz09@[`{");
    // UTF-8 sequences, capital letters of other scripts included, stay as they are.
    EXPECT_EQ(LowerCaseCopy("\xC3\x84\xCE\xBC\xE4\xBA\xBA"), "\xC3\x84\xCE\xBC\xE4\xBA\xBA");
    // Bytes of a single-byte locale's capitals too, whatever locale the process runs in.
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    // A later setlocale call may overwrite the string behind the returned pointer, so the name is
    // copied before the locale changes.
    const std::string saved = previous ? previous : "C";
    // On a machine with neither locale these checks are skipped, not failed.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") || std::setlocale(LC_CTYPE, "en_US.UTF-8")) {
        EXPECT_EQ(LowerCaseCopy("\xC4"), "\xC4");
        EXPECT_EQ(LowerCaseCopy("ABC"), "abc");
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

std::string MixCase(const std::string& s, bool upperFirst)
{
    std::string out = s;
    // The flag flips on every character, letter or not: "my app" with upperFirst gives "My aPp".
    bool upper = upperFirst;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z' && upper) c = static_cast<char>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z' && !upper) c = static_cast<char>(c - 'A' + 'a');
        upper = !upper;
    }
    return out;
}

bool ContainsAContainedWord(const std::string& name)
{
    // The search is in a lower-cased copy, so the contained words must be lower case themselves;
    // the ReservedWords test checks that they are.
    const std::string lower = LowerCaseCopy(name);
    for (const char* word : RESERVED_CONTAINED_WORDS)
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

TEST(AppNames, ReservedWords)
{
    for (const char* word : RESERVED_EXACT_WORDS) {
        const std::string w(word);
        EXPECT_TRUE(IsReservedWord(w)) << w;
        EXPECT_TRUE(IsReservedWord(LowerCaseCopy(w))) << w;
        EXPECT_TRUE(IsReservedWord(MixCase(w, true))) << w;
        EXPECT_TRUE(IsReservedWord(MixCase(w, false))) << w;
        // One more character makes another name, unless a contained part is in it.
        EXPECT_EQ(IsReservedWord(w + "2"), ContainsAContainedWord(w)) << w;
        EXPECT_EQ(IsReservedWord("my " + w), ContainsAContainedWord(w)) << w;
    }
    for (const char* word : RESERVED_CONTAINED_WORDS) {
        const std::string w(word);
        EXPECT_EQ(w, LowerCaseCopy(w)) << "contained words are kept in lower case";
        // The word alone, at the end, at the start, and in mixed case in the middle.
        for (const std::string& name : {w, "x" + w, w + "x", "My " + MixCase(w, true) + " Token"})
            EXPECT_TRUE(IsReservedWord(name)) << name;
    }
    const char* free[] = {"", " ", "gold", "Gold Token", "zell", "vpo", "ves k", "candyland", "assets2"};
    for (const char* name : free) EXPECT_FALSE(IsReservedWord(name)) << name;
    // Reserved forms with bytes outside ASCII: the micro sign is compared byte for byte.
    EXPECT_TRUE(IsReservedWord("\xCE\xBCVESK"));
    EXPECT_TRUE(IsReservedWord("\xCE\xBCtvesk"));

    // Every entry is distinct, ignoring case, so none was lost to a copy of another.
    for (size_t i = 0; i < std::size(RESERVED_EXACT_WORDS); ++i)
        for (size_t j = i + 1; j < std::size(RESERVED_EXACT_WORDS); ++j)
            EXPECT_NE(LowerCaseCopy(RESERVED_EXACT_WORDS[i]), LowerCaseCopy(RESERVED_EXACT_WORDS[j]));
}

TEST(AppNames, SpaceOrTab)
{
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"name", false}, {"my name", true}, {"\tname", true}, {"name\t", true},
        {" ", true}, {"line\nbreak", false}, {"a\rb", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(HasSpaceOrTab(text), expected) << "[" << text << "]";
}

TEST(AppNames, Urls)
{
    const std::pair<const char*, bool> cases[] = {
        {"http://", false},  {"https://", false}, {"https://a", true},  {"http://a", true},
        {"HTTP://a", false}, {"Https://a", false}, {" http://a", false}, {"ftp://a", false},
        {"", false},         {"http:/a", false},  {"https:/", false},   {"http://https://", true},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(IsValidUrl(text), expected) << "[" << text << "]";
}

} // namespace
