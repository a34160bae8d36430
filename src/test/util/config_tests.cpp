/*
 * Checks how vesk.conf is found, parsed and merged into the options given on the command line. The
 * tests write files into temporary folders, set a command line, call ReadConfigurationFile and
 * then look at the process-wide options. That order matters: the command line decides which file
 * is read, and its values rank before those of the file. Missing files, bad lines and a data
 * directory named by the file itself have tests of their own.
 */
#include <util/config.h>

#include <test/fixtures/environment.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/datadir.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/program_options/errors.hpp>
#include <gtest/gtest.h>

namespace {

using OptionMap = std::map<std::string, std::string>;
using MultiMap = std::map<std::string, std::vector<std::string>>;

class ConfigFileTest : public UtilEnvironmentTest
{
protected:
    // Runs one whole load: the file has to be on disk and the command line in place before the
    // read, which merges the two.
    void Read(const std::string& content, std::vector<std::string> cmdline = {})
    {
        WriteWholeFile(m_dir.Path() / "vesk.conf", content);
        UseDataDir(cmdline);
        ReadConfigurationFile();
    }
};

TEST_F(ConfigFileTest, LinesAndPrecedence)
{
    struct Case {
        const char* content;
        std::vector<std::string> cmdline;
        OptionMap expected; // entries that must be present (besides -datadir)
        MultiMap expectedMulti;
        std::vector<std::string> absent;
    };
    // The first value wins for a single lookup, while the multi-value list keeps them all, command
    // line first: -foo=3 with foo=1 and foo=2 gives 3, and the list 3, 1, 2. A "no" prefix is
    // stored as the opposite value under the plain name, and a section name becomes part of the
    // key.
    const Case cases[] = {
        {"foo=1\nfoo=2\n", {}, {{"-foo", "1"}}, {{"-foo", {"1", "2"}}}, {}},
        {"foo=1\nfoo=2\n", {"-foo=3"}, {{"-foo", "3"}}, {{"-foo", {"3", "1", "2"}}}, {}},
        {"Foo=1\n", {}, {{"-Foo", "1"}}, {{"-Foo", {"1"}}}, {"-foo"}},
        {"nofoo=1\n", {}, {{"-foo", "0"}}, {{"-foo", {"0"}}}, {"-nofoo"}},
        {"nofoo=0\n", {}, {{"-foo", "1"}}, {{"-foo", {"1"}}}, {}},
        {"[test]\nfoo=1\n", {}, {{"-test.foo", "1"}}, {{"-test.foo", {"1"}}}, {"-foo"}},
        {"  bar = x y  # note\n\n# comment only\nempty=\n", {}, {{"-bar", "x y"}, {"-empty", ""}},
         {{"-bar", {"x y"}}, {"-empty", {""}}}, {}},
    };
    for (const Case& c : cases) {
        Read(c.content, c.cmdline);
        // The fallback text tells a missing option from one set to an empty value, as "empty=" is.
        for (const auto& kv : c.expected) EXPECT_EQ(GetStringOption(kv.first, "<absent>"), kv.second) << c.content;
        for (const auto& kv : c.expectedMulti) EXPECT_EQ(GetMultiOptionValues(kv.first), kv.second) << c.content;
        for (const std::string& name : c.absent) EXPECT_FALSE(HasOption(name)) << c.content << name;
    }
}

TEST_F(ConfigFileTest, BadLineThrowsAndKeepsEarlierEntries)
{
    WriteWholeFile(m_dir.Path() / "vesk.conf", "a=1\njustaname\nb=2\n");
    UseDataDir();
    EXPECT_EQ(GetDataDirectory(false), m_dir.Path());
    // Entries are stored as the lines are parsed: a=1 is kept, the bare name throws, and b=2 is
    // never reached.
    EXPECT_THROW(ReadConfigurationFile(), boost::program_options::invalid_config_file_syntax);
    EXPECT_EQ(GetStringOption("-a", ""), "1");
    EXPECT_FALSE(HasOption("-b"));
}

TEST_F(ConfigFileTest, MissingDefaultFileIsNoErrorAndNotCreated)
{
    UseDataDir();
    const OptionMap before = OptionsSnapshot();
    ReadConfigurationFile();
    // Comparing whole snapshots also catches an entry added under an unexpected name.
    EXPECT_EQ(OptionsSnapshot(), before);
    EXPECT_FALSE(boost::filesystem::exists(m_dir.Path() / "vesk.conf"));
}

TEST_F(ConfigFileTest, MissingNamedFileIsAnError)
{
    // Relative and absolute names, also one that spells the default name.
    for (const std::string& name : {std::string("other.conf"), std::string("vesk.conf"), (m_dir.Path() / "abs.conf").string()}) {
        // Naming the file makes it required: even "vesk.conf", whose absence is accepted by
        // default, is an error once -conf asks for it.
        UseDataDir({"-conf=" + name});
        try {
            ReadConfigurationFile();
            ADD_FAILURE() << name << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("given by -conf"), std::string::npos) << e.what();
            // The message has to show the resolved path, so that a relative name tells the user
            // where the file was looked for.
            EXPECT_NE(std::string(e.what()).find(GetConfigFilePath().string()), std::string::npos) << e.what();
        }
        EXPECT_FALSE(boost::filesystem::exists(GetConfigFilePath())) << name;
    }
}

TEST_F(ConfigFileTest, ReadFromBaseDirectoryOnTestChain)
{
    // vesk.conf lives beside the chain subfolders, not inside them.
    WriteWholeFile(m_dir.Path() / "vesk.conf", "fromfile=1\n");
    boost::filesystem::create_directories(m_dir.Path() / "testnet3");
    WriteWholeFile(m_dir.Path() / "testnet3" / "vesk.conf", "wrongfile=1\n");
    UseDataDir({"-testnet"});
    // With the test chain selected, a lookup in the chain's own folder would find the decoy and
    // set -wrongfile.
    SelectBaseChain(g_chainNameTest);
    ReadConfigurationFile();
    EXPECT_TRUE(GetBoolOption("-fromfile", false));
    EXPECT_FALSE(HasOption("-wrongfile"));
}

TEST_F(ConfigFileTest, ConfOptionPicksTheFile)
{
    // Two folders tell the cases apart: a relative name is looked up in the data directory, an
    // absolute one is taken as it stands.
    ScopedTempDir elsewhere;
    WriteWholeFile(m_dir.Path() / "other.conf", "rel=1\n");
    WriteWholeFile(elsewhere.Path() / "abs.conf", "abs=1\n");
    UseDataDir({"-conf=other.conf"});
    ReadConfigurationFile();
    EXPECT_TRUE(HasOption("-rel"));
    UseDataDir({"-conf=" + (elsewhere.Path() / "abs.conf").string()});
    ReadConfigurationFile();
    EXPECT_TRUE(HasOption("-abs"));
    EXPECT_FALSE(boost::filesystem::exists(m_dir.Path() / "vesk.conf"));
}

TEST_F(ConfigFileTest, FileMaySetDataDirectory)
{
    ScopedTempDir second;
    WriteWholeFile(m_dir.Path() / "vesk.conf", "datadir=" + second.Path().string() + "\n");
    // The command line has no -datadir here, so the value in the file decides. The absolute -conf
    // path lets the file be found without knowing that value.
    SetCommandLine({"-conf=" + (m_dir.Path() / "vesk.conf").string()});
    // A directory cached by an earlier call would be returned instead of the one the file names.
    ResetDataDirectoryCache();
    ReadConfigurationFile();
    EXPECT_EQ(GetDataDirectory(false), second.Path());
}

} // namespace
