/*
 * Checks how command-line options are parsed, looked up, changed and forgotten, and how help text
 * is laid out. The option tests load arguments through SetCommandLine into state that the lookups
 * share, then compare either whole snapshots or single lookups with expected values. Two views are
 * held against each other throughout: one value per name, and the list of values given for a name.
 * Some calls change only one of them, so a test often asserts both. The help test at the end needs
 * no option state.
 */
#include <util/args.h>

#include <test/fixtures/environment.h>

#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace {

using OptionMap = std::map<std::string, std::string>;
using MultiMap = std::map<std::string, std::vector<std::string>>;

using OptionMap = std::map<std::string, std::string>;
using MultiMap = std::map<std::string, std::vector<std::string>>;

class OptionsTest : public UtilEnvironmentTest {};

TEST_F(OptionsTest, CommandLineRules)
{
    // The expected state after parsing args: options holds the one value a lookup finds, multi
    // holds each value in the order given. Both are keyed by the folded name with its leading
    // dash.
    struct Case {
        std::vector<std::string> args;
        OptionMap options;
        MultiMap multi;
    };
    // A name starting with "-no" is taken as a negation whatever word it belongs to: "-node=5"
    // becomes "-de", and the non-zero 5 gives "0". A bare "-no" leaves no name to negate, so it
    // stays as it is. Only one of several leading dashes is dropped, so "---foo" is stored as
    // "--foo".
    const Case cases[] = {
        {{"-Foo=Bar"}, {{"-foo", "Bar"}}, {{"-foo", {"Bar"}}}},
        {{"/foo"}, {{"-foo", ""}}, {{"-foo", {""}}}},
        {{"--foo=1"}, {{"-foo", "1"}}, {{"-foo", {"1"}}}},
        {{"---foo"}, {{"--foo", ""}}, {{"--foo", {""}}}},
        // Parsing ends at the first argument that is no option, an empty one included.
        {{"-foo", "-x", "a", "-y"}, {{"-foo", ""}, {"-x", ""}}, {{"-foo", {""}}, {"-x", {""}}}},
        {{"-foo", "", "-y"}, {{"-foo", ""}}, {{"-foo", {""}}}},
        {{"a", "-foo"}, {}, {}},
        {{"-foo=a=b"}, {{"-foo", "a=b"}}, {{"-foo", {"a=b"}}}},
        {{"-=x"}, {{"-", "x"}}, {{"-", {"x"}}}},
        // Negation: no value or non-zero gives "0", zero gives "1"; names fold before negation.
        {{"-nofoo"}, {{"-foo", "0"}}, {{"-foo", {"0"}}}},
        {{"-nofoo=1"}, {{"-foo", "0"}}, {{"-foo", {"0"}}}},
        {{"-nofoo=0"}, {{"-foo", "1"}}, {{"-foo", {"1"}}}},
        {{"-NoFoo=0"}, {{"-foo", "1"}}, {{"-foo", {"1"}}}},
        {{"-node=5"}, {{"-de", "0"}}, {{"-de", {"0"}}}},
        {{"-no"}, {{"-no", ""}}, {{"-no", {""}}}},
        // The last repeat wins the lookup; every value is kept in order.
        {{"-foo=1", "-foo=2"}, {{"-foo", "2"}}, {{"-foo", {"1", "2"}}}},
        {{"-foo=1", "-nofoo", "-FOO=3"}, {{"-foo", "3"}}, {{"-foo", {"1", "0", "3"}}}},
    };
    for (const Case& c : cases) {
        SetCommandLine(c.args);
        // The rows share the same assertions, so the label tells which arguments failed.
        std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(OptionsSnapshot(), c.options) << label;
        EXPECT_EQ(MultiOptionsSnapshot(), c.multi) << label;
    }
}

TEST_F(OptionsTest, ParsingReplacesEarlierContent)
{
    // This option must vanish from both views; the table-driven tests rely on that when they load
    // one case after another without a reset.
    SetCommandLine({"-a=1"});
    SetCommandLine({"-b=2"});
    EXPECT_EQ(OptionsSnapshot(), (OptionMap{{"-b", "2"}}));
    EXPECT_EQ(MultiOptionsSnapshot(), (MultiMap{{"-b", {"2"}}}));
}

TEST_F(OptionsTest, TypedLookups)
{
    SetCommandLine({"-flag", "-zero=0", "-word=true", "-two=2", "-n=12abc", "-abc=abc", "-neg=-7", "-s=text"});
    struct BoolCase {
        const char* name;
        bool fDefault;
        bool expected;
    };
    // A bare flag counts as true, while "true" has no leading digits and reads as false. The
    // absent name is tried with both defaults to show that the default itself comes back.
    const BoolCase bools[] = {
        {"-flag", false, true}, {"-zero", true, false}, {"-word", true, false},
        {"-two", false, true}, {"-absent", true, true}, {"-absent", false, false},
    };
    for (const BoolCase& c : bools) EXPECT_EQ(GetBoolOption(c.name, c.fDefault), c.expected) << c.name;

    struct IntCase {
        const char* name;
        int64_t expected;
    };
    // The lenient reading takes leading digits and ignores the rest, so "12abc" gives 12. The
    // default 42 is for absent names only: a present value without digits, even an empty one,
    // gives 0.
    const IntCase ints[] = {{"-n", 12}, {"-abc", 0}, {"-neg", -7}, {"-flag", 0}, {"-absent", 42}};
    for (const IntCase& c : ints) EXPECT_EQ(GetInt64Option(c.name, 42), c.expected) << c.name;

    EXPECT_EQ(GetStringOption("-s", "d"), "text");
    EXPECT_EQ(GetStringOption("-absent", "d"), "d");
    EXPECT_TRUE(HasOption("-flag"));
    // Lookups never insert the names they miss.
    EXPECT_FALSE(HasOption("-absent"));
    EXPECT_EQ(OptionsSnapshot().count("-absent"), 0u);
    EXPECT_TRUE(GetMultiOptionValues("-absent").empty());
}

TEST_F(OptionsTest, IntegerOptionsAreCheckedWhole)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
        const char* error;
    };
    // Unlike the lookups, this check refuses trailing text, leading spaces, empty values and
    // numbers beyond 64 bits. It looks only at the names passed to it.
    const Case cases[] = {
        {{}, true, ""},
        {{"-a=12", "-b=-7", "-c=0"}, true, ""},
        {{"-nob"}, true, ""},      // negated: "0"
        {{"-other=abc"}, true, ""}, // not a number option
        {{"-a=abc"}, false, "Invalid number for -a: 'abc'"},
        {{"-a=12abc"}, false, "Invalid number for -a: '12abc'"},
        {{"-a= 12"}, false, "Invalid number for -a: ' 12'"},
        {{"-a=1.5"}, false, "Invalid number for -a: '1.5'"},
        {{"-a"}, false, "Invalid number for -a: ''"},
        {{"-a=99999999999999999999"}, false, "Invalid number for -a: '99999999999999999999'"},
        {{"-a=1", "-c=x", "-b=y"}, false, "Invalid number for -b: 'y'"}, // in the order of the names
    };
    for (const Case& c : cases) {
        SetCommandLine(c.args);
        std::string error;
        EXPECT_EQ(CheckIntegerOptions({"-a", "-b", "-c"}, error), c.ok) << error;
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(OptionsTest, SoftSetLeavesUserValuesAndMultiList)
{
    // A value of "0" still counts as set, so the soft set must refuse to replace it.
    SetCommandLine({"-x=0"});
    EXPECT_FALSE(SetOptionIfUnset("-x", "1"));
    EXPECT_EQ(GetStringOption("-x", ""), "0");
    EXPECT_TRUE(SetOptionIfUnset("-y", "1"));
    EXPECT_EQ(GetStringOption("-y", ""), "1");
    // A soft-set value reaches the single-value view but never the list.
    EXPECT_EQ(MultiOptionsSnapshot().count("-y"), 0u);
    // False is stored as "0", which makes the option present; the later attempt to set it to true
    // therefore fails.
    EXPECT_TRUE(SetBoolOptionIfUnset("-b", false));
    EXPECT_EQ(GetStringOption("-b", ""), "0");
    EXPECT_FALSE(SetBoolOptionIfUnset("-b", true));
    EXPECT_TRUE(SetBoolOptionIfUnset("-c", true));
    EXPECT_EQ(GetStringOption("-c", ""), "1");
}

TEST_F(OptionsTest, ReplaceMultiOptionValuesKeepsSingleValue)
{
    SetCommandLine({"-debug=net"});
    ReplaceMultiOptionValues("-debug", {"mempool", "rpc"});
    EXPECT_EQ(GetMultiOptionValues("-debug"), (std::vector<std::string>{"mempool", "rpc"}));
    // Replacing the list leaves the single value from the command line untouched.
    EXPECT_EQ(GetStringOption("-debug", ""), "net");
}

TEST_F(OptionsTest, SecretOptionsAreReadInPlaceAndForgotten)
{
    // The repeated option shows that the last value is the one read, and that forgetting clears
    // the list as well.
    SetCommandLine({"-mnemonic=first words", "-mnemonic=second words", "-keypool=5"});
    // Soft-set options exist without having come from the command line, which is the difference
    // checked next.
    EXPECT_TRUE(SetOptionIfUnset("-hdseed", "00ff"));
    EXPECT_TRUE(IsCommandLineOption("-mnemonic"));
    EXPECT_FALSE(IsCommandLineOption("-hdseed"));
    EXPECT_FALSE(IsCommandLineOption("-absent"));

    // Too small a buffer is left alone; the length is told either way.
    std::string buffer(4, '.');
    // The result is the full length, 12 for "second words", even though only 4 bytes are offered;
    // a caller can use it to size the buffer.
    EXPECT_EQ(ReadSecretOption("-mnemonic", &buffer[0], buffer.size()), 12u);
    EXPECT_EQ(buffer, "....");
    buffer.assign(12, '.');
    EXPECT_EQ(ReadSecretOption("-mnemonic", &buffer[0], buffer.size()), 12u);
    EXPECT_EQ(buffer, "second words");
    EXPECT_EQ(ReadSecretOption("-absent", &buffer[0], buffer.size()), 0u);

    // Forgetting has to work for both origins: this option came from the command line, the next
    // from a soft set.
    ForgetSecretOption("-mnemonic");
    ForgetSecretOption("-hdseed");
    EXPECT_FALSE(HasOption("-mnemonic"));
    EXPECT_FALSE(HasOption("-hdseed"));
    EXPECT_TRUE(GetMultiOptionValues("-mnemonic").empty());
    EXPECT_EQ(ReadSecretOption("-mnemonic", nullptr, 0), 0u);
    // Other options stay.
    EXPECT_EQ(GetInt64Option("-keypool", 0), 5);
    // A new command line starts a new record of where options came from.
    SetCommandLine({"-keypool=5"});
    EXPECT_FALSE(IsCommandLineOption("-mnemonic"));
}

TEST(HelpFormatTest, GroupAndOption)
{
    EXPECT_EQ(FormatHelpGroup("Options:"), "Options:\n\n");
    EXPECT_EQ(FormatHelpOption("-x", "Text"), "  -x\n       Text\n\n");
    // The description wraps at 72 columns; continuation lines are indented by seven spaces.
    const std::string word9 = "abcdefgh ";
    std::string description;
    for (int i = 0; i < 9; ++i) description += word9; // 81 characters with the spaces
    const std::string line8 = "abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh";
    // Eight words with their separating spaces take 8 * 8 + 7 = 71 columns; a ninth would make 80,
    // so it wraps. The width counts the text without its indent, and the description's trailing
    // space is dropped.
    EXPECT_EQ(FormatHelpOption("-long", description), "  -long\n       " + line8 + "\n       abcdefgh\n\n");
}

} // namespace
