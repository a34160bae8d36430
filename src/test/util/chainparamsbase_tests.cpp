/*
 * Checks the way from the command line to the base parameters: options give a chain name, and the
 * name gives an RPC port and a data subfolder. The table tests go through BaseParams,
 * SelectBaseChain and CurrentBaseParams in turn, and the last test compares the chain help text
 * character for character. The selected chain, the options and the translation hook are shared by
 * the whole process, so a test sets up the chain or options it relies on.
 */
#include <util/chainparamsbase.h>

#include <test/fixtures/environment.h>
#include <util/translation.h>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

class ChainParamsBaseTest : public UtilEnvironmentTest {};

TEST_F(ChainParamsBaseTest, KnownChains)
{
    struct Case {
        const std::string& name;
        int port;
        const char* subdir;
    };
    const Case cases[] = {
        {g_chainNameMain, 5554, ""},
        {g_chainNameTest, 15554, "testnet3"},
        {g_chainNameRegtest, 25554, "regtest"},
    };
    EXPECT_EQ(g_chainNameMain, "main");
    EXPECT_EQ(g_chainNameTest, "test");
    EXPECT_EQ(g_chainNameRegtest, "regtest");
    for (const Case& c : cases) {
        EXPECT_EQ(BaseParams(c.name).nRpcPort, c.port) << c.name;
        EXPECT_EQ(BaseParams(c.name).strDataSubdir, c.subdir) << c.name;
        SelectBaseChain(c.name);
        EXPECT_TRUE(IsBaseChainSelected());
        // Addresses are compared, so selecting a chain must hand out the very object BaseParams
        // returns, not an equal copy.
        EXPECT_EQ(&CurrentBaseParams(), &BaseParams(c.name)) << c.name;
    }
}

TEST_F(ChainParamsBaseTest, UnknownChainsThrowAndKeepSelection)
{
    SelectBaseChain(g_chainNameRegtest);
    // Names match exactly: "testnet" is the option's spelling while the chain is "test", and a
    // capital or a trailing blank is enough to be refused.
    for (const char* name : {"testnet", "Main", "", "main "}) {
        try {
            BaseParams(name);
            ADD_FAILURE() << "no error for '" << name << "'";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("BaseParams: Unknown chain ") + name + ".");
        }
        EXPECT_THROW(SelectBaseChain(name), std::runtime_error);
        // 25554 is the regtest port, so the selection made before the loop outlives each failed
        // one.
        EXPECT_EQ(CurrentBaseParams().nRpcPort, 25554);
    }
}

TEST_F(ChainParamsBaseTest, ChainFromOptions)
{
    struct Case {
        std::vector<std::string> args;
        const char* expected; // null: the combination is refused
    };
    // The value decides, not the presence of the option: -testnet=0 leaves room for -regtest,
    // while -regtest=2 counts as on and clashes with -testnet=1.
    const Case cases[] = {
        {{}, "main"},
        {{"-testnet"}, "test"},
        {{"-regtest"}, "regtest"},
        {{"-testnet=0", "-regtest"}, "regtest"},
        {{"-notestnet"}, "main"},
        {{"-regtest=0"}, "main"},
        {{"-testnet", "-regtest"}, nullptr},
        {{"-regtest=2", "-testnet=1"}, nullptr},
    };
    for (const Case& c : cases) {
        SetCommandLine(c.args);
        const std::string label = ::testing::PrintToString(c.args);
        if (c.expected) {
            EXPECT_EQ(ChainNameFromOptions(), c.expected) << label;
        } else {
            try {
                ChainNameFromOptions();
                ADD_FAILURE() << "accepted " << label;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Invalid combination of -regtest and -testnet.");
            }
        }
    }
}

TEST_F(ChainParamsBaseTest, HelpText)
{
    const std::string head = "Chain selection options:\n\n  -testnet\n       Use the test chain\n\n";
    const std::string regtest =
        "  -regtest\n"
        "       Enter regression test mode, which uses a special chain in which blocks\n"
        "       can be solved instantly. This is intended for regression testing tools\n"
        "       and app development.\n\n";
    // Text already in the string has to stay, as the help is appended to it.
    std::string help = "before\n";
    AppendChainHelpText(help, false);
    EXPECT_EQ(help, "before\n" + head);
    help.clear();
    AppendChainHelpText(help, true);
    EXPECT_EQ(help, head + regtest);

    // The heading and the -testnet line are translated, the -regtest line is not.
    boost::signals2::scoped_connection c =
        g_translationHook.connect([](const char* psz) { return std::string("T:") + psz; });
    // The scoped connection drops the hook when the test ends, so later tests get untranslated
    // text again.
    help.clear();
    AppendChainHelpText(help, true);
    EXPECT_EQ(help, "T:Chain selection options:\n\n  -testnet\n       T:Use the test chain\n\n" + regtest);
}

} // namespace
