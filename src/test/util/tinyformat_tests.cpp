#include <util/tinyformat.h>

#include <support/allocators/secure.h>

#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Formatted = std::pair<std::string, std::function<std::string()>>;

void CheckAll(const std::vector<Formatted>& cases)
{
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i) + ", expecting '" + cases[i].first + "'");
        EXPECT_EQ(cases[i].second(), cases[i].first);
    }
}

// Runs a stream-form call that must fail; returns what it left in the stream.
std::string FailingRun(const std::function<void(std::ostream&)>& run, const std::string& message)
{
    std::ostringstream os;
    try {
        run(os);
        ADD_FAILURE() << "no exception, wrote '" << os.str() << "'";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
    return os.str();
}

const std::string TOO_MANY = "tinyformat: Too many conversion specifiers in format string";
const std::string NOT_ENOUGH = "tinyformat: Not enough conversion specifiers in format string";
const std::string BAD_END = "tinyformat: Conversion spec incorrectly terminated by end of string";
const std::string NO_A = "tinyformat: the %a and %A conversion specs are not supported";
const std::string NO_N = "tinyformat: %n conversion spec not supported";
const std::string NOT_INT = "tinyformat: Cannot convert from argument type to integer for use as variable width or precision";

enum ServiceFlags : uint64_t { SERVICE_NETWORK = 1, SERVICE_BLOOM = 4 };
enum class PoolState { IDLE = 0, QUEUE = 3 };
enum Feature { FEATURE_BASE = 10500 };
struct BlockIndexStandIn {
};

template <typename T>
std::string CString(const T& value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

} // namespace

TEST(TinyformatTest, LiteralsAndPercent)
{
    CheckAll({
        {"100%", [] { return FormatToString("100%%"); }},
        {"%d", [] { return FormatToString("%%d"); }},
        {"   42", [] { return FormatToString("%5%", 42); }},
        {"7%", [] { return FormatToString("%d%%", 7); }},
        {"   ab|cd   |", [] { return FormatToString("%5s|%-5s|", "ab", "cd"); }},
        {"", [] { return FormatToString(""); }},
        {"a%b%%c", [] { return FormatToString("a%%b%%%%c"); }},
    });
}

TEST(TinyformatTest, Integers)
{
    CheckAll({
        {"-0042", [] { return FormatToString("%05d", -42); }},
        {"00042", [] { return FormatToString("%.5d", 42); }},
        {"-0042", [] { return FormatToString("%.5d", -42); }},
        {"       5", [] { return FormatToString("%8.3d", 5); }},
        {"+5", [] { return FormatToString("%+d", 5); }},
        {" 5", [] { return FormatToString("% d", 5); }},
        {"-5", [] { return FormatToString("% d", -5); }},
        {"+5", [] { return FormatToString("%+ d", 5); }},
        {"+5", [] { return FormatToString("% +d", 5); }},
        {"   42", [] { return FormatToString("% 5d", 42); }},
        {" 0042", [] { return FormatToString("% 05d", 42); }},
        {"42   |", [] { return FormatToString("%-05d|", 42); }},
        {"42   |", [] { return FormatToString("%0-5d|", 42); }},
        {"ff", [] { return FormatToString("%x", 255); }},
        {"FF", [] { return FormatToString("%X", 255); }},
        {"0xff", [] { return FormatToString("%#x", 255); }},
        {"0x00ff", [] { return FormatToString("%#06x", 255); }},
        {"0XFF", [] { return FormatToString("%#X", 255); }},
        {"010", [] { return FormatToString("%#o", 8); }},
        {"ffffffff", [] { return FormatToString("%x", -1); }},
        {"-1", [] { return FormatToString("%u", -1); }},
        {"42", [] { return FormatToString("%s", 42); }},
        {"42", [] { return FormatToString("%y", 42); }},
        {"ff", [] { return FormatToString("%p", 255); }},
    });
}

TEST(TinyformatTest, FloatingPoint)
{
    CheckAll({
        {"  3.1", [] { return FormatToString("%5.1f", 3.14159); }},
        {"1.234568e+04", [] { return FormatToString("%e", 12345.678); }},
        {"0.0001", [] { return FormatToString("%g", 0.0001); }},
        {"1E-10", [] { return FormatToString("%G", 1e-10); }},
        {"-0003.14", [] { return FormatToString("%08.2f", -3.14159); }},
        {"3.14159", [] { return FormatToString("%s", 3.14159265); }},
        {" 1.234500e 04", [] { return FormatToString("% e", 12345.0); }},
        {"2.5", [] { return FormatToString("%d", 2.5); }},
        {"2.5", [] { return FormatToString("%x", 2.5); }},
        {"1.5", [] { return FormatToString("%s", 1.5f); }},
        {"INF", [] { return FormatToString("%F", std::numeric_limits<double>::infinity()); }},
    });
}

TEST(TinyformatTest, LengthModifiersCarryNoMeaning)
{
    CheckAll({
        {"-9000000000", [] { return FormatToString("%lld", int64_t{-9000000000}); }},
        {"7", [] { return FormatToString("%zu", std::size_t{7}); }},
        {"-3", [] { return FormatToString("%hhd", -3); }},
        {"12", [] { return FormatToString("%jd", 12); }},
        {"13", [] { return FormatToString("%td", 13); }},
        {"1.500000", [] { return FormatToString("%Lf", 1.5); }},
        {"-1", [] { return FormatToString("%hu", -1); }},
        {"564d", [] { return FormatToString("%I64d", 5); }},
    });
}

TEST(TinyformatTest, StarWidthAndPrecision)
{
    CheckAll({
        {"   42", [] { return FormatToString("%*d", 5, 42); }},
        {"42   ", [] { return FormatToString("%*d", -5, 42); }},
        {"3.14", [] { return FormatToString("%.*f", 2, 3.14159); }},
        {"    3.14", [] { return FormatToString("%*.*f", 8, 2, 3.14159); }},
        {"   42", [] { return FormatToString("%*d", 5.9, 42); }},
        {"42", [] { return FormatToString("%*d", true, 42); }},
        {"   42", [] { return FormatToString("%*d", 'A' - 60, 42); }},
        {"   42", [] { return FormatToString("%*d", uint64_t{0x100000005}, 42); }},
        {"  ab|", [] { return FormatToString("%*.*s|", 4, 2, "abcdef"); }},
        {"ab  |", [] { return FormatToString("%*.*s|", -4, 2, std::string("abcdef")); }},
        {"[  7] [8]", [] { return FormatToString("[%*d] [%d]", 3, 7, 8); }},
        // A negative "*" precision is as if none was given.
        {"abcdef", [] { return FormatToString("%.*s", -1, "abcdef"); }},
    });
}

TEST(TinyformatTest, PrecisionCut)
{
    const char* text = "abcdef";
    const std::string str = "abcdef";
    CheckAll({
        {"abc", [&] { return FormatToString("%.3s", text); }},
        {"   abc", [&] { return FormatToString("%6.3s", text); }},
        {"abc   |", [&] { return FormatToString("%-6.3s|", text); }},
        {"abc", [&] { return FormatToString("%.3s", str); }},
        {"   abc", [&] { return FormatToString("%6.3s", str); }},
        {"abc   |", [&] { return FormatToString("%-6.3s|", str); }},
        {"abc", [] { return FormatToString("%.3s", "abcdef"); }},
        {"123", [] { return FormatToString("%.3s", 123456); }},
        {"   123", [] { return FormatToString("%6.3s", 123456); }},
        {"3.1", [] { return FormatToString("%.3s", 3.14159); }},
        {"tr", [] { return FormatToString("%.2s", true); }},
        {"", [] { return FormatToString("%.0s", "abc"); }},
        {"", [] { return FormatToString("%.s", "abc"); }},
        {"", [] { return FormatToString("%.-3s", "abc"); }},
        {"ab", [] { return FormatToString("%.10s", "ab"); }},
        {" a b", [] { return FormatToString("% s", "+a+b"); }},
    });
}

TEST(TinyformatTest, CharacterKinds)
{
    const char byte255 = static_cast<char>(0xff);
    const unsigned char ubyte255 = 0xff;
    CheckAll({
        {"65", [] { return FormatToString("%d", 'A'); }},
        {"A", [] { return FormatToString("%c", 'A'); }},
        {"A", [] { return FormatToString("%s", 'A'); }},
        {"    A", [] { return FormatToString("%5c", 'A'); }},
        {"0a", [] { return FormatToString("%02x", static_cast<unsigned char>(10)); }},
        {"-1", [&] { return FormatToString("%d", byte255); }},
        {"ffffffff", [&] { return FormatToString("%x", byte255); }},
        {"255", [&] { return FormatToString("%d", ubyte255); }},
        {"ff", [&] { return FormatToString("%x", ubyte255); }},
        {"A", [] { return FormatToString("%c", 65); }},
        {"A", [] { return FormatToString("%c", 321); }},
        {"A", [] { return FormatToString("%c", 65.9); }},
        {"A", [] { return FormatToString("%p", 'A'); }},
        {"05", [] { return FormatToString("%02x", static_cast<char>(5)); }},
        {"A", [] { return FormatToString("%c", SERVICE_NETWORK + 64); }},
    });
}

TEST(TinyformatTest, Booleans)
{
    CheckAll({
        {"true", [] { return FormatToString("%s", true); }},
        {"1", [] { return FormatToString("%d", true); }},
        {" false", [] { return FormatToString("%6s", false); }},
        {std::string(1, '\1'), [] { return FormatToString("%c", true); }},
        {"0", [] { return FormatToString("%x", false); }},
        {"true false", [] { return FormatToString("%s %s", true, false); }},
    });
}

TEST(TinyformatTest, WideAndEnumeratedIntegers)
{
    std::atomic<int> counter{17};
    CheckAll({
        {"-1", [] { return FormatToString("%d", int64_t{-1}); }},
        {"ffffffffffffffff", [] { return FormatToString("%x", int64_t{-1}); }},
        {"18446744073709551615", [] { return FormatToString("%u", std::numeric_limits<uint64_t>::max()); }},
        {"00000005", [] { return FormatToString("%08x", static_cast<ServiceFlags>(SERVICE_NETWORK | SERVICE_BLOOM)); }},
        {"3", [] { return FormatToString("%s", PoolState::QUEUE); }},
        {"10500", [] { return FormatToString("%d", FEATURE_BASE); }},
        {"17", [&] { return FormatToString("%d", counter); }},
        {"  17", [&] { return FormatToString("%*d", 4, counter); }},
        {"    11", [&] { return FormatToString("%*x", counter.load() - 11, counter); }},
        {"65535", [] { return FormatToString("%u", static_cast<unsigned short>(65535)); }},
        {"ffff", [] { return FormatToString("%04x", static_cast<unsigned short>(65535)); }},
        {"42", [] { return FormatToString("%+u", 42u); }},
        {"42", [] { return FormatToString("% u", 42u); }},
    });
}

TEST(TinyformatTest, TextsAndPointers)
{
    char buffer[8] = "ab";
    char unterminated[3] = {'x', 'y', 'z'};
    char* mutableText = buffer;
    const BlockIndexStandIn block{};
    const BlockIndexStandIn* blockPtr = &block;
    const BlockIndexStandIn* nullBlock = nullptr;
    CheckAll({
        {"abc", [] { return FormatToString("%s", "abc"); }},
        {"ab", [&] { return FormatToString("%s", buffer); }},
        {"xyz", [&] { return FormatToString("%s", unterminated); }},
        {"ab", [&] { return FormatToString("%s", mutableText); }},
        {"xy", [&] { return FormatToString("%.2s", unterminated); }},
        {"abc", [] { return FormatToString("%c", "abc"); }},
        {std::string("a\0b", 3), [] { return FormatToString("%s", std::string("a\0b", 3)); }},
        {"0", [&] { return FormatToString("%p", nullBlock); }},
        {CString(static_cast<const void*>(blockPtr)), [&] { return FormatToString("%p", blockPtr); }},
        {CString(static_cast<const void*>(blockPtr)), [&] { return FormatToString("%d", blockPtr); }},
        {CString(static_cast<const void*>(buffer)), [&] { return FormatToString("%p", buffer); }},
        {CString(static_cast<const void*>(mutableText)), [&] { return FormatToString("%p", mutableText); }},
        {"\"ab\"", [] { return FormatToString("%s", boost::filesystem::path("ab")); }},
        {"\"a&&b\"", [] { return FormatToString("%s", boost::filesystem::path("a&b")); }},
        {"\"a&\"b\"", [] { return FormatToString("%s", boost::filesystem::path("a\"b")); }},
    });
}

TEST(TinyformatTest, NullText)
{
    const char* none = nullptr;
    std::ostringstream os;
    FormatToStream(os, "a%sb%d", none, 5);
    EXPECT_EQ(os.str(), "a");
    EXPECT_TRUE(os.bad());

    // Through the scratch stream only that stream fails.
    std::ostringstream cut;
    FormatToStream(cut, "a%.2sb|% 3s|", none, none);
    EXPECT_EQ(cut.str(), "ab|   |");
    EXPECT_TRUE(cut.good());
}

TEST(TinyformatTest, FormatErrors)
{
    struct Case {
        std::string message;
        std::string written;
        std::function<void(std::ostream&)> run;
    };
    const std::vector<Case> cases{
        {TOO_MANY, "1 ", [](std::ostream& o) { FormatToStream(o, "%d %d", 1); }},
        {NOT_ENOUGH, "1", [](std::ostream& o) { FormatToStream(o, "%d", 1, 2); }},
        {BAD_END, "abc", [](std::ostream& o) { FormatToStream(o, "abc%", 1); }},
        {TOO_MANY, "abc", [](std::ostream& o) { FormatToStream(o, "abc%"); }},
        {BAD_END, "x", [](std::ostream& o) { FormatToStream(o, "x%-08.3l", 1); }},
        {TOO_MANY, "", [](std::ostream& o) { FormatToStream(o, "%*d", 5); }},
        {TOO_MANY, "", [](std::ostream& o) { FormatToStream(o, "%*.*d", 5, 2); }},
        {NO_A, "", [](std::ostream& o) { FormatToStream(o, "%a", 1.0); }},
        {NO_A, "v=", [](std::ostream& o) { FormatToStream(o, "v=%A", 1.0); }},
        {NO_N, "", [](std::ostream& o) { FormatToStream(o, "%5n", 1); }},
        {NOT_INT, "w", [](std::ostream& o) { FormatToStream(o, "w%*d", "x", 42); }},
        {NOT_INT, "", [](std::ostream& o) { FormatToStream(o, "%*d", std::string("5"), 42); }},
        {NOT_INT, "", [](std::ostream& o) { FormatToStream(o, "%*d", boost::filesystem::path("5"), 42); }},
        {NOT_INT, "", [](std::ostream& o) { const int* p = nullptr; FormatToStream(o, "%.*d", p, 42); }},
        {NOT_INT, "  7", [](std::ostream& o) { FormatToStream(o, "%*d%.*f", 3, 7, "2", 1.0); }},
        {NO_A, "1,2,", [](std::ostream& o) { FormatToStream(o, "%d,%d,%a", 1, 2, 3.0); }},
        {NOT_ENOUGH, "5", [](std::ostream& o) { FormatToStream(o, std::string("%d\0%d", 5).c_str(), 5, 6); }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(FailingRun(cases[i].run, cases[i].message), cases[i].written);
    }
}

TEST(TinyformatTest, CharacterConversionNeverThrows)
{
    CheckAll({
        {"x", [] { return FormatToString("%c", 'x'); }},
        {"str", [] { return FormatToString("%c", std::string("str")); }},
        {"\"p\"", [] { return FormatToString("%c", boost::filesystem::path("p")); }},
    });
}

TEST(TinyformatTest, StringFormsFailWithoutText)
{
    std::string result = "untouched";
    try {
        result = FormatToString("%s %s %s", std::string("a"), std::string("b"));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), TOO_MANY);
    }
    EXPECT_EQ(result, "untouched");

    try {
        result = FormatToString(std::string("%d"), 1, 2);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), NOT_ENOUGH);
    }
    EXPECT_EQ(result, "untouched");
}

TEST(TinyformatTest, StringFormatStopsAtNul)
{
    const std::string format("%d-\0%d", 6);
    EXPECT_EQ(FormatToString(format, 1), "1-");
    EXPECT_THROW(FormatToString(format, 1, 2), std::runtime_error);
    EXPECT_EQ(FormatToString(std::string("%s|%5d"), "x", 3), "x|    3");
}

TEST(TinyformatTest, CallsDoNotInfluenceEachOther)
{
    EXPECT_EQ(FormatToString("%08.3f", 1.0), "0001.000");
    EXPECT_EQ(FormatToString("%s", 1.0), "1");
    EXPECT_EQ(FormatToString("%#x", 255), "0xff");
    EXPECT_EQ(FormatToString("%d", 255), "255");
    // Within a run, every conversion starts from the reset state too.
    EXPECT_EQ(FormatToString("%-#8x|%d|%s|%f", 255, 255, true, 1.5), "0xff    |255|true|1.500000");
}

TEST(TinyformatTest, StreamStateIsRestored)
{
    const std::vector<std::function<void(std::ostream&)>> runs{
        [](std::ostream& o) { FormatToStream(o, "%-+#10.2e|% 05d|%s", 1.5, 3, true); },
        [](std::ostream& o) { FormatToStream(o, "%05d %d", 1); },
        [](std::ostream& o) { FormatToStream(o, "%*d", "bad", 1); },
        [](std::ostream& o) { FormatToStream(o, "%#o%a", 8, 1.0); },
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        std::ostringstream os;
        os.setf(std::ios_base::hex, std::ios_base::basefield);
        os.width(8);
        os.precision(3);
        os.fill('*');
        const std::ios_base::fmtflags flags = os.flags();
        try {
            runs[i](os);
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(os.flags(), flags);
        EXPECT_EQ(os.width(), 8);
        EXPECT_EQ(os.precision(), 3);
        EXPECT_EQ(os.fill(), '*');
    }
}

TEST(TinyformatTest, StreamFormKeepsWhatWasWritten)
{
    std::ostringstream os;
    os << "pre:";
    FormatToStream(os, "%s=%d;", "a", 1);
    FormatToStream(os, "%s=%d;", "b", 2);
    EXPECT_EQ(os.str(), "pre:a=1;b=2;");
}

TEST(TinyformatTest, CursorDrivenDirectly)
{
    std::ostringstream os;
    {
        FormatCursor cursor(os, "[%*d|%s]");
        cursor.PutArg(4);
        cursor.PutArg(9);
        cursor.PutArg(std::string("x"));
        cursor.PutTail();
    }
    EXPECT_EQ(os.str(), "[   9|x]");

    std::ostringstream lit;
    const char* format = "ab%%cd%5d";
    const char* next = FormatCursor::PutLiteral(lit, format);
    EXPECT_EQ(lit.str(), "ab%cd");
    EXPECT_EQ(next, format + 6);

    uint32_t extras = 0;
    std::ostringstream spec;
    const char* spaced = "% .4s!";
    EXPECT_EQ(FormatCursor::ApplyConversionSpec(spec, extras, spaced, 0, 0), spaced + 5);
    EXPECT_EQ(extras, uint32_t{FormatCursor::SpaceForPlus | FormatCursor::CutToPrecision});
    EXPECT_EQ(spec.precision(), 4);
    EXPECT_TRUE(spec.flags() & std::ios_base::boolalpha);

    const char* star = "%-*.*x";
    EXPECT_EQ(FormatCursor::ApplyConversionSpec(spec, extras, star, -7, 3), star + 6);
    EXPECT_EQ(extras, uint32_t{FormatCursor::WidthFromArgument | FormatCursor::PrecisionFromArgument});
    EXPECT_EQ(spec.width(), 7);
    EXPECT_EQ(spec.precision(), 3);
    EXPECT_TRUE(spec.flags() & std::ios_base::left);
    EXPECT_TRUE(spec.flags() & std::ios_base::hex);
}

TEST(TinyformatTest, LongOutputGrowsTheString)
{
    const std::string big(5000, 'q');
    const std::string out = FormatToString("<%s|%6000s|%.4500s>", big, big, big);
    EXPECT_EQ(out, "<" + big + "|" + std::string(1000, ' ') + big + "|" + big.substr(0, 4500) + ">");
    const std::string spaced = FormatToString("% 3000d", 7);
    EXPECT_EQ(spaced, std::string(2999, ' ') + "7");
}

// For the numeric conversions where it keeps printf's meaning, the engine must agree with
// the C library exactly.
namespace {

template <typename T>
std::string CFormat(const std::string& format, T value)
{
    char buf[512];
    const int n = std::snprintf(buf, sizeof(buf), format.c_str(), value);
    return std::string(buf, n < 0 ? 0 : std::min<int>(n, sizeof(buf) - 1));
}

template <typename T>
void CompareWithC(const std::vector<std::string>& flagSets, const std::vector<std::string>& widths,
                  const std::vector<std::string>& precisions, const std::string& modifier,
                  const std::string& letters, const std::vector<T>& values, bool skipSpaceWithExponent)
{
    int compared = 0;
    for (const std::string& flags : flagSets)
        for (const std::string& width : widths)
            for (const std::string& precision : precisions)
                for (char letter : letters) {
                    // The space flag turns an exponent's '+' into a space too, unlike printf.
                    if (skipSpaceWithExponent && flags.find(' ') != std::string::npos && std::string("eEgG").find(letter) != std::string::npos) continue;
                    // '#' has no defined meaning on decimal conversions.
                    if (flags.find('#') != std::string::npos && std::string("diu").find(letter) != std::string::npos) continue;
                    const std::string format = "%" + flags + width + precision + modifier + letter;
                    for (const T& value : values) {
                        EXPECT_EQ(FormatToString(format, value), CFormat(format, value)) << "format " << format << " value " << value;
                        ++compared;
                    }
                }
    EXPECT_GT(compared, 0);
}

const std::vector<std::string> FLAG_SETS{"", "-", "+", " ", "#", "0", "-0", "+0", " 0", "#0", "+ ", "-+", "#-"};
const std::vector<std::string> WIDTHS{"", "1", "8", "14"};

} // namespace

TEST(TinyformatTest, SignedIntegersMatchC)
{
    CompareWithC<int>(FLAG_SETS, WIDTHS, {""}, "", "dixXo", {0, 1, -1, 42, -42, 255, 4096, INT_MAX, INT_MIN}, false);
    CompareWithC<long long>(FLAG_SETS, WIDTHS, {""}, "ll", "dxXo",
                            {0LL, -1LL, 9000000000LL, -9000000000LL, LLONG_MAX, LLONG_MIN}, false);
}

TEST(TinyformatTest, UnsignedIntegersMatchC)
{
    CompareWithC<unsigned>(FLAG_SETS, WIDTHS, {""}, "", "uxXo", {0u, 1u, 255u, 65535u, UINT_MAX}, false);
    CompareWithC<unsigned long long>(FLAG_SETS, WIDTHS, {""}, "ll", "uxXo", {0ULL, 1ULL << 40, ULLONG_MAX}, false);
}

TEST(TinyformatTest, FloatingMatchesC)
{
    const std::vector<double> values{0.0, -0.0, 0.5, 1.5, 2.5, -3.14159, 12345.678, 1e-10, 0.0001, 1e20,
                                     123456789.0, -987.654321, 1e300, 5e-324};
    CompareWithC<double>(FLAG_SETS, WIDTHS, {"", ".0", ".1", ".3", ".", ".10"}, "", "feEgGF", values, true);
    const std::vector<double> special{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN()};
    // No '0' flag here: printf never zero-pads infinities and NaNs, the stream would.
    CompareWithC<double>({"", "-", "+", "#"}, WIDTHS, {"", ".2"}, "", "feEgGF", special, true);
}

namespace {

// Stand-in for the secure allocator: a string type whose allocator is not std::allocator.
struct AllocCounts {
    static inline long live = 0;
    static inline long total = 0;
};

template <typename T>
struct CountingAllocator {
    using value_type = T;
    CountingAllocator() = default;
    template <typename U>
    CountingAllocator(const CountingAllocator<U>&) {}
    T* allocate(std::size_t n)
    {
        ++AllocCounts::live;
        ++AllocCounts::total;
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n)
    {
        --AllocCounts::live;
        std::allocator<T>().deallocate(p, n);
    }
    bool operator==(const CountingAllocator&) const { return true; }
    bool operator!=(const CountingAllocator&) const { return false; }
};

using TestSecret = std::basic_string<char, std::char_traits<char>, CountingAllocator<char>>;

template <typename, typename = void>
struct PlainStringAccepts : std::false_type {
};
template <typename T>
struct PlainStringAccepts<T, std::void_t<decltype(FormatToString("%s", std::declval<const T&>()))>> : std::true_type {
};

template <typename, typename = void>
struct PlainStringFormatAccepts : std::false_type {
};
template <typename T>
struct PlainStringFormatAccepts<T, std::void_t<decltype(FormatToString(std::string("%s"), 1, std::declval<const T&>()))>>
    : std::true_type {
};

} // namespace

TEST(TinyformatTest, SecretsStayOutOfPlainStrings)
{
    EXPECT_TRUE(PlainStringAccepts<std::string>::value);
    EXPECT_TRUE(PlainStringAccepts<const char*>::value);
    EXPECT_TRUE(PlainStringAccepts<int>::value);
    EXPECT_FALSE(PlainStringAccepts<TestSecret>::value);
    EXPECT_FALSE(PlainStringAccepts<SecureString>::value);
    EXPECT_FALSE(PlainStringFormatAccepts<SecureString>::value);
    EXPECT_FALSE(PlainStringFormatAccepts<TestSecret>::value);
    EXPECT_TRUE(PlainStringFormatAccepts<std::string>::value);
}

TEST(TinyformatTest, SecureStringForm)
{
    const long liveBefore = AllocCounts::live;
    {
        const TestSecret pass("correct horse battery staple");
        const std::string longTail(300, 'z');
        const long totalBefore = AllocCounts::total;
        const TestSecret out = FormatToSecureString<TestSecret>("pass=%s cut=%.7s spaced=[% s] n=%d %s", pass, pass, pass, 5, longTail);
        EXPECT_EQ(std::string(out.data(), out.size()),
                  "pass=correct horse battery staple cut=correct spaced=[correct horse battery staple] n=5 " + longTail);
        // The result grew through the secret allocator.
        EXPECT_GT(AllocCounts::total, totalBefore);

        const TestSecret viaString = FormatToSecureString<TestSecret>(std::string("%s!"), pass);
        EXPECT_EQ(std::string(viaString.data(), viaString.size()), "correct horse battery staple!");

        std::ostringstream os;
        FormatToStream(os, "%.7s", pass);
        EXPECT_EQ(os.str(), "correct");
    }
    {
        const TestSecret pass("x");
        EXPECT_THROW(FormatToSecureString<TestSecret>("%s %s", pass), std::runtime_error);
    }
    EXPECT_EQ(AllocCounts::live, liveBefore);
}

namespace {

// Takes the result where it was returned: a copy of a short string would sit in the copy's
// own buffer, which says nothing about the engine.
void CheckSecureResult(const SecureString& out, const std::string& expected)
{
    EXPECT_EQ(std::string(out.data(), out.size()), expected);
    // Not in the string object's own short buffer, which the allocator never wipes.
    const char* object = reinterpret_cast<const char*>(&out);
    EXPECT_TRUE(out.data() < object || out.data() >= object + sizeof(out)) << expected;
}

} // namespace

TEST(TinyformatTest, SecureStringResultLivesInWipedStorage)
{
    const SecureString pass("hunter2");
    CheckSecureResult(FormatToSecureString<SecureString>("%s", pass), "hunter2");
    CheckSecureResult(FormatToSecureString<SecureString>("%.3s", pass), "hun");
    CheckSecureResult(FormatToSecureString<SecureString>("[% 9s]", pass), "[  hunter2]");
    CheckSecureResult(FormatToSecureString<SecureString>("%s:%s:%s:%s", pass, pass, pass, pass), "hunter2:hunter2:hunter2:hunter2");
    CheckSecureResult(FormatToSecureString<SecureString>(std::string("%d"), 1), "1");
}
