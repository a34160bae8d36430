// Copyright (c) The Vesk developers
// Distributed under the MIT software license.

#include <util.h>

#include <chainparamsbase.h>
#include <logging.h>
#include <test/util_test_fixture.h>

#include <cstdio>
#include <thread>

#include <boost/program_options/errors.hpp>
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using OptionMap = std::map<std::string, std::string>;
using MultiMap = std::map<std::string, std::vector<std::string>>;

// SetUp and TearDown both parse a command line without arguments, so each test begins with empty
// option maps.
class OptionsTest : public UtilEnvironmentTest {};

TEST_F(OptionsTest, CommandLineRules)
{
    struct Case {
        std::vector<std::string> args;
        OptionMap options;
        MultiMap multi;
    };
    // Whole maps are compared, so a surplus entry fails a case just as a missing one does. In
    // "-node=5" the leading "no" counts as a negation: the name becomes "-de", and the non-zero 5
    // turns into "0". "-no" has nothing left to negate and stays as it is.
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
        // The maps alone would not tell which row failed, so the arguments are added to the
        // message.
        std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(g_options, c.options) << label;
        EXPECT_EQ(g_multiOptions, c.multi) << label;
    }
}

TEST_F(OptionsTest, ParsingReplacesEarlierContent)
{
    SetCommandLine({"-a=1"});
    SetCommandLine({"-b=2"});
    // A second parse clears both maps first: "-a" is gone instead of being merged with "-b".
    EXPECT_EQ(g_options, (OptionMap{{"-b", "2"}}));
    EXPECT_EQ(g_multiOptions, (MultiMap{{"-b", {"2"}}}));
}

TEST_F(OptionsTest, TypedLookups)
{
    SetCommandLine({"-flag", "-zero=0", "-word=true", "-two=2", "-n=12abc", "-abc=abc", "-neg=-7", "-s=text"});
    struct BoolCase {
        const char* name;
        bool fDefault;
        bool expected;
    };
    // The default counts only for an absent option. A present one with an empty value is true;
    // otherwise its value is read as an integer, so "2" is true while "true" reads as 0 and is
    // false, even against a default of true.
    const BoolCase bools[] = {
        {"-flag", false, true}, {"-zero", true, false}, {"-word", true, false},
        {"-two", false, true}, {"-absent", true, true}, {"-absent", false, false},
    };
    for (const BoolCase& c : bools) EXPECT_EQ(GetBoolOption(c.name, c.fDefault), c.expected) << c.name;

    struct IntCase {
        const char* name;
        int64_t expected;
    };
    // Reading stops at the first character that is no digit, so "12abc" gives 12 and "abc" gives
    // 0. The empty value of "-flag" also gives 0, not the default 42.
    const IntCase ints[] = {{"-n", 12}, {"-abc", 0}, {"-neg", -7}, {"-flag", 0}, {"-absent", 42}};
    for (const IntCase& c : ints) EXPECT_EQ(GetInt64Option(c.name, 42), c.expected) << c.name;

    EXPECT_EQ(GetStringOption("-s", "d"), "text");
    EXPECT_EQ(GetStringOption("-absent", "d"), "d");
    EXPECT_TRUE(HasOption("-flag"));
    // Lookups never insert the names they miss.
    EXPECT_FALSE(HasOption("-absent"));
    // An entry inserted by a lookup would hold an empty value, which later boolean lookups would
    // read as true.
    EXPECT_EQ(g_options.count("-absent"), 0u);
    EXPECT_TRUE(GetMultiOptionValues("-absent").empty());
}

TEST_F(OptionsTest, SoftSetLeavesUserValuesAndMultiList)
{
    SetCommandLine({"-x=0"});
    // An option given as 0 is still set by the user, so the soft set refuses and changes nothing.
    EXPECT_FALSE(SetOptionIfUnset("-x", "1"));
    EXPECT_EQ(GetStringOption("-x", ""), "0");
    EXPECT_TRUE(SetOptionIfUnset("-y", "1"));
    EXPECT_EQ(GetStringOption("-y", ""), "1");
    // Soft-set values reach the single-value map alone; code that reads the list of values will
    // not see them.
    EXPECT_EQ(g_multiOptions.count("-y"), 0u);
    EXPECT_TRUE(SetBoolOptionIfUnset("-b", false));
    EXPECT_EQ(GetStringOption("-b", ""), "0");
    // A value from an earlier soft set counts as set too, so the second attempt is refused.
    EXPECT_FALSE(SetBoolOptionIfUnset("-b", true));
    EXPECT_TRUE(SetBoolOptionIfUnset("-c", true));
    EXPECT_EQ(GetStringOption("-c", ""), "1");
}

TEST_F(OptionsTest, ReplaceMultiOptionValuesKeepsSingleValue)
{
    SetCommandLine({"-debug=net"});
    ReplaceMultiOptionValues("-debug", {"mempool", "rpc"});
    EXPECT_EQ(GetMultiOptionValues("-debug"), (std::vector<std::string>{"mempool", "rpc"}));
    // The two maps may disagree after a replacement: the single lookup still answers with the
    // command line's value. Code that needs the new values has to read the list.
    EXPECT_EQ(GetStringOption("-debug", ""), "net");
}

TEST(HelpFormatTest, GroupAndOption)
{
    EXPECT_EQ(FormatHelpGroup("Options:"), "Options:\n\n");
    EXPECT_EQ(FormatHelpOption("-x", "Text"), "  -x\n       Text\n\n");
    // The description wraps at 72 columns; continuation lines are indented by seven spaces.
    const std::string word9 = "abcdefgh ";
    std::string description;
    for (int i = 0; i < 9; ++i) description += word9; // 81 characters with the spaces
    // Eight words take 8 * 8 + 7 = 71 columns. The ninth would need 71 + 1 + 8 = 80, more than 72,
    // so it moves to the next line, and the space at the break is dropped.
    const std::string line8 = "abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh";
    EXPECT_EQ(FormatHelpOption("-long", description), "  -long\n       " + line8 + "\n       abcdefgh\n\n");
}

// ---- Data directory and configuration file ----------------------------------------------

class DataDirTest : public UtilEnvironmentTest {};

TEST_F(DataDirTest, MissingDataDirIsRefusedAndCreatesNothing)
{
    const boost::filesystem::path missing = m_dir.Path() / "missing";
    SetCommandLine({"-datadir=" + missing.string(), "-testnet"});
    // Selecting a chain with a subfolder makes the lookup with true differ from the one with
    // false, so both forms are tested against the missing base.
    SelectBaseChain(g_chainNameTest);
    ResetDataDirectoryCache();
    // The second round checks that a failed lookup neither leaves a usable path in the cache nor
    // creates the folder for the next call.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(GetDataDirectory(false).empty());
        EXPECT_TRUE(GetDataDirectory(true).empty());
    }
    EXPECT_FALSE(boost::filesystem::exists(missing));
}

TEST_F(DataDirTest, ChainSubdirectories)
{
    struct Case {
        const std::string& chain;
        const char* subdir;
    };
    const Case cases[] = {{g_chainNameMain, ""}, {g_chainNameTest, "testnet3"}, {g_chainNameRegtest, "regtest"}};
    for (const Case& c : cases) {
        UseDataDir();
        // The chain must be chosen before the first lookup, because lookups fill the cache that
        // later ones answer from.
        SelectBaseChain(c.chain);
        // An empty subdir stands for the base folder itself, so on the main chain both lookups
        // give the same path.
        const boost::filesystem::path expectedChain = *c.subdir ? m_dir.Path() / c.subdir : m_dir.Path();
        EXPECT_EQ(GetDataDirectory(false), m_dir.Path()) << c.chain;
        EXPECT_EQ(GetDataDirectory(true), expectedChain) << c.chain;
        // Nothing in the test makes the subfolder, so its presence shows that the lookup created
        // it.
        EXPECT_TRUE(boost::filesystem::is_directory(expectedChain)) << c.chain;
        ResetDataDirectoryCache();
    }
}

TEST_F(DataDirTest, RelativeDataDirIsMadeAbsolute)
{
    const boost::filesystem::path cwd = boost::filesystem::current_path();
    boost::filesystem::current_path(m_dir.Path());
    boost::filesystem::create_directory(m_dir.Path() / "rel");
    SetCommandLine({"-datadir=rel"});
    ResetDataDirectoryCache();
    const boost::filesystem::path result = GetDataDirectory(false);
    // The working directory belongs to the whole process, so it is put back before any check and
    // before the temporary folder is removed.
    boost::filesystem::current_path(cwd);
    EXPECT_TRUE(result.is_absolute());
    // Compares the folders themselves, not their spelling: the temporary path may run through a
    // symbolic link, which the current directory would show resolved.
    EXPECT_TRUE(boost::filesystem::equivalent(result, m_dir.Path() / "rel"));
}

TEST_F(DataDirTest, CacheHoldsUntilReset)
{
    ScopedTempDir other;
    UseDataDir();
    EXPECT_EQ(GetDataDirectory(false), m_dir.Path());
    // A new command line does not touch the cached folder. This is why UseDataDir resets the cache
    // after it parses.
    SetCommandLine({"-datadir=" + other.Path().string()});
    EXPECT_EQ(GetDataDirectory(false), m_dir.Path());
    ResetDataDirectoryCache();
    EXPECT_EQ(GetDataDirectory(false), other.Path());
}

TEST_F(DataDirTest, DefaultDataDirectoryFollowsHome)
{
    const char* saved = std::getenv("HOME");
    // Copied at once, because setenv and unsetenv may invalidate the pointer that getenv returned.
    const std::string savedHome = saved ? saved : "";
    setenv("HOME", "/some/home", 1);
    EXPECT_EQ(GetDefaultDataDirectory(), boost::filesystem::path("/some/home/.vesk"));
    unsetenv("HOME");
    // Without HOME the result is a relative path, and its name has no leading dot.
    EXPECT_EQ(GetDefaultDataDirectory(), boost::filesystem::path("Vesk"));
    // If HOME was not set at the start, the unsetenv above has already restored that state.
    if (saved) setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(DataDirTest, ConfigAndMasternodeFilePaths)
{
    UseDataDir({"-testnet"});
    SelectBaseChain(g_chainNameTest);
    // On the test chain the two files live apart: vesk.conf in the base folder, masternode.conf in
    // the chain's subfolder.
    EXPECT_EQ(GetConfigFilePath(), m_dir.Path() / "vesk.conf");
    EXPECT_EQ(GetMasternodeConfigFilePath(), m_dir.Path() / "testnet3" / "masternode.conf");
    UseDataDir({"-conf=other.conf", "-mnconf=/abs/mn.conf"});
    SelectBaseChain(g_chainNameTest);
    // A relative -conf is taken from the base data directory, while an absolute -mnconf is used as
    // given.
    EXPECT_EQ(GetConfigFilePath(), m_dir.Path() / "other.conf");
    EXPECT_EQ(GetMasternodeConfigFilePath(), boost::filesystem::path("/abs/mn.conf"));
}

class ConfigFileTest : public UtilEnvironmentTest
{
protected:
    void Read(const std::string& content, std::vector<std::string> cmdline = {})
    {
        WriteWholeFile(m_dir.Path() / "vesk.conf", content);
        // Parsing the command line empties both maps, so it has to come before the file is read;
        // the file's entries are then added to those of the command line.
        UseDataDir(cmdline);
        ReadConfigurationFile(g_options, g_multiOptions);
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
    // Within the file the first value wins the lookup, the reverse of the command line. With
    // "-foo=3" given as well, the lookup gives 3 and the list reads 3, 1, 2, since the file's
    // values are appended. Names from the file keep their case, and a section becomes a prefix of
    // the name, so foo under [test] does not set "-foo".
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
        // The odd default tells a missing option from one that is present with an empty value, as
        // "empty=" needs.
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
    EXPECT_THROW(ReadConfigurationFile(g_options, g_multiOptions), boost::program_options::invalid_config_file_syntax);
    // Entries are stored as their lines are read, so "a" from before the bad line remains and "b"
    // after it is never reached. A caller that catches the exception is left with a partly read
    // configuration.
    EXPECT_EQ(GetStringOption("-a", ""), "1");
    EXPECT_FALSE(HasOption("-b"));
}

TEST_F(ConfigFileTest, MissingFileIsCreatedEmpty)
{
    UseDataDir();
    const OptionMap before = g_options;
    ReadConfigurationFile(g_options, g_multiOptions);
    // Creating the file adds no option, so a first start behaves as with the command line alone.
    EXPECT_EQ(g_options, before);
    EXPECT_TRUE(boost::filesystem::is_regular_file(m_dir.Path() / "vesk.conf"));
    EXPECT_EQ(boost::filesystem::file_size(m_dir.Path() / "vesk.conf"), 0u);
}

TEST_F(ConfigFileTest, ReadFromBaseDirectoryOnTestChain)
{
    // vesk.conf lives beside the chain subfolders, not inside them.
    WriteWholeFile(m_dir.Path() / "vesk.conf", "fromfile=1\n");
    boost::filesystem::create_directories(m_dir.Path() / "testnet3");
    // The two files set different names, so the options show which of them was read.
    WriteWholeFile(m_dir.Path() / "testnet3" / "vesk.conf", "wrongfile=1\n");
    UseDataDir({"-testnet"});
    SelectBaseChain(g_chainNameTest);
    ReadConfigurationFile(g_options, g_multiOptions);
    EXPECT_TRUE(GetBoolOption("-fromfile", false));
    EXPECT_FALSE(HasOption("-wrongfile"));
}

TEST_F(ConfigFileTest, ConfOptionPicksTheFile)
{
    ScopedTempDir elsewhere;
    WriteWholeFile(m_dir.Path() / "other.conf", "rel=1\n");
    WriteWholeFile(elsewhere.Path() / "abs.conf", "abs=1\n");
    UseDataDir({"-conf=other.conf"});
    ReadConfigurationFile(g_options, g_multiOptions);
    EXPECT_TRUE(HasOption("-rel"));
    UseDataDir({"-conf=" + (elsewhere.Path() / "abs.conf").string()});
    ReadConfigurationFile(g_options, g_multiOptions);
    EXPECT_TRUE(HasOption("-abs"));
    // Neither read created the default file, though a read without -conf does so when it is
    // missing.
    EXPECT_FALSE(boost::filesystem::exists(m_dir.Path() / "vesk.conf"));
}

TEST_F(ConfigFileTest, FileMaySetDataDirectory)
{
    ScopedTempDir second;
    WriteWholeFile(m_dir.Path() / "vesk.conf", "datadir=" + second.Path().string() + "\n");
    // There is no -datadir on the command line, so the folder can only come from the file. The
    // absolute -conf lets the file be found without it.
    SetCommandLine({"-conf=" + (m_dir.Path() / "vesk.conf").string()});
    ResetDataDirectoryCache();
    ReadConfigurationFile(g_options, g_multiOptions);
    EXPECT_EQ(GetDataDirectory(false), second.Path());
}

/** The checks of the backups folder; returns what went wrong, empty when all held. */
std::string CheckBackupsDirFallback(const boost::filesystem::path& dir)
{
    SetCommandLine({"-datadir=" + dir.string(), "-walletbackupsdir=" + (dir / "nowhere").string(), "-testnet"});
    ResetDataDirectoryCache();
    SelectBaseChain(g_chainNameTest);
    // Cleared first, so that the text checked below can only come from this call.
    SetMiscWarning("");
    // Console output is what the capture sees, so the warning has to be logged there.
    g_logToConsole = true;
    ::testing::internal::CaptureStdout();
    const boost::filesystem::path first = GetBackupsDir();
    // This time the option names a folder that exists. Getting the earlier path again proves that
    // the answer came from the cache and not from the option.
    SetCommandLine({"-walletbackupsdir=" + dir.string()});
    const boost::filesystem::path second = GetBackupsDir();
    const std::string logged = ::testing::internal::GetCapturedStdout();
    g_logToConsole = false;

    const std::string line = "GetBackupsDir: Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path.\n";
    const std::string warning = "Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path.";
    // Faults are gathered as text because this runs in a child process, where a failed expectation
    // would not reach the parent's result.
    std::string errors;
    if (first != dir / "testnet3" / "backups") errors += "wrong fallback " + first.string() + "\n";
    if (second != first) errors += "not cached: " + second.string() + "\n";
    // The fallback path is only named; a caller that writes there has to create the folder.
    if (boost::filesystem::exists(first)) errors += "fallback folder was created\n";
    if (logged.find(line) == std::string::npos) errors += "no warning line in: " + logged + "\n";
    // The first and last match are at the same place only if the line occurs once. When it is
    // missing, both searches give npos, which the check before has already reported.
    if (logged.find(line) != logged.rfind(line)) errors += "warning logged more than once\n";
    if (GetMiscWarning() != warning) errors += "misc warning is: " + GetMiscWarning() + "\n";
    return errors;
}

TEST_F(DataDirTest, BackupsDirFallsBackOnceWithWarning)
{
    // The backups folder is cached for the life of the process: check it in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew for the child, so its cache is empty. The
    // child writes the faults to stderr and reports by exit code: 0 for none, 1 otherwise.
    EXPECT_EXIT(
        {
            const std::string errors = CheckBackupsDirFallback(m_dir.Path());
            std::fputs(errors.c_str(), stderr);
            std::_Exit(errors.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- File operations -------------------------------------------------------------------

class FileOpsTest : public ::testing::Test
{
protected:
    ScopedTempDir m_dir;
    static uintmax_t Size(const boost::filesystem::path& p) { return boost::filesystem::file_size(p); }
};

TEST_F(FileOpsTest, MakeDirectory)
{
    const boost::filesystem::path d = m_dir.Path() / "d";
    EXPECT_TRUE(MakeDirectory(d));
    EXPECT_TRUE(boost::filesystem::is_directory(d));
    // False means that the directory was already there, which is no error; real obstacles throw.
    EXPECT_FALSE(MakeDirectory(d));
    WriteWholeFile(m_dir.Path() / "f", "x");
    EXPECT_THROW(MakeDirectory(m_dir.Path() / "f"), boost::filesystem::filesystem_error);
    // Only the last part of the path is created, so a missing parent is a failure.
    EXPECT_THROW(MakeDirectory(m_dir.Path() / "no" / "parent"), boost::filesystem::filesystem_error);
}

TEST_F(FileOpsTest, RenameReplacing)
{
    const boost::filesystem::path src = m_dir.Path() / "src", dst = m_dir.Path() / "dst";
    WriteWholeFile(src, "new");
    // Longer than the new content, so leftover bytes would show if the file were overwritten in
    // place.
    WriteWholeFile(dst, "old contents");
    EXPECT_TRUE(RenameReplacing(src, dst));
    EXPECT_EQ(ReadWholeFile(dst), "new");
    EXPECT_FALSE(boost::filesystem::exists(src));
    // The source is gone after the first rename. The second fails without harming the destination.
    EXPECT_FALSE(RenameReplacing(src, dst));
    EXPECT_EQ(ReadWholeFile(dst), "new");
}

TEST_F(FileOpsTest, ReserveFileSpaceNeverShrinks)
{
    struct Case {
        size_t initial;
        unsigned offset, length;
        uintmax_t expected;
    };
    // The reservation ends at 4000 + 96 = 4096, and the file ends up as long as the larger of that
    // and its initial size: 100 grows to 4096, 5000 stays.
    const Case cases[] = {
        {0, 4000, 96, 4096},
        {100, 4000, 96, 4096},
        {4096, 4000, 96, 4096},
        {5000, 4000, 96, 5000}, // a longer file keeps the data past the reservation
        {10, 0, 0, 10},
    };
    for (const Case& c : cases) {
        const boost::filesystem::path p = m_dir.Path() / "blk.dat";
        std::string content(c.initial, '\0');
        // A running pattern reveals bytes that were moved or zeroed, which a uniform fill would
        // hide.
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
        WriteWholeFile(p, content);
        // "rb+" opens for writing and keeps the content; "wb+" would empty the file first.
        FILE* f = std::fopen(p.string().c_str(), "rb+");
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(ReserveFileSpace(f, c.offset, c.length)) << c.initial;
        std::fclose(f);
        EXPECT_EQ(Size(p), c.expected) << c.initial;
        // Only the initial bytes are compared, because the content of the reserved part is not
        // fixed here.
        EXPECT_EQ(ReadWholeFile(p).substr(0, c.initial), content) << c.initial;
    }
}

TEST_F(FileOpsTest, ReserveFileSpaceCountsPendingWrites)
{
    // Bytes still in the stream's buffer belong to the file: a reservation below them must not cut them off.
    const boost::filesystem::path p = m_dir.Path() / "rev.dat";
    FILE* f = std::fopen(p.string().c_str(), "wb+");
    ASSERT_NE(f, nullptr);
    const std::string data(200, 'z');
    std::fwrite(data.data(), 1, data.size(), f);
    // The size on disk may still be 0 while the 200 bytes wait in the buffer. Judged by that size
    // alone, 100 would look like growth and not like a cut.
    EXPECT_TRUE(ReserveFileSpace(f, 0, 100));
    std::fclose(f);
    EXPECT_EQ(ReadWholeFile(p), data);
}

TEST_F(FileOpsTest, SetFileSizeCutsAndExtends)
{
    const boost::filesystem::path p = m_dir.Path() / "f";
    FILE* f = std::fopen(p.string().c_str(), "wb+");
    ASSERT_NE(f, nullptr);
    // Unflushed bytes must not reappear after the cut.
    std::fwrite("0123456789", 1, 10, f);
    EXPECT_TRUE(SetFileSize(f, 4));
    std::fclose(f);
    EXPECT_EQ(ReadWholeFile(p), "0123");

    f = std::fopen(p.string().c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(SetFileSize(f, 8));
    std::fclose(f);
    // The explicit length is needed, since a string built from the literal alone would end at the
    // first zero byte. Growing from 4 to 8 adds four zero bytes.
    EXPECT_EQ(ReadWholeFile(p), std::string("0123\0\0\0\0", 8));
}

TEST_F(FileOpsTest, FlushFileToDiskReportsFailure)
{
    const boost::filesystem::path p = m_dir.Path() / "f";
    FILE* f = std::fopen(p.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("abc", 1, 3, f);
    EXPECT_TRUE(FlushFileToDisk(f));
    // The stream is still open, so the three bytes are in the file because of the flush and not
    // because of a close.
    EXPECT_EQ(Size(p), 3u);

    // With its descriptor gone, neither the buffer nor the disk flush can succeed.
    std::fwrite("def", 1, 3, f);
    close(fileno(f));
    EXPECT_FALSE(FlushFileToDisk(f));
    std::fclose(f);
}

TEST_F(FileOpsTest, ReserveAndResizeReportFailure)
{
    const boost::filesystem::path p = m_dir.Path() / "ro";
    WriteWholeFile(p, "abc");
    // A read-only stream cannot change the file's length, so both calls have to report failure.
    FILE* f = std::fopen(p.string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(ReserveFileSpace(f, 0, 4096));
    EXPECT_FALSE(SetFileSize(f, 1));
    std::fclose(f);
    // The failed calls must leave the content as it was.
    EXPECT_EQ(ReadWholeFile(p), "abc");
}

TEST(TempDirectoryTest, IsAnExistingDirectory)
{
    EXPECT_TRUE(boost::filesystem::is_directory(GetTempDirectory()));
}

// ---- Threads and translation -----------------------------------------------------------

TEST(ThreadTest, NamesArePerThreadAndReachTheSystem)
{
    std::string before, after, systemName;
    std::thread t([&] {
        before = GetCurrentThreadName();
        SetCurrentThreadName("vesk-a-rather-long-name");
        after = GetCurrentThreadName();
        char buf[32] = {0};
        pthread_getname_np(pthread_self(), buf, sizeof(buf));
        systemName = buf;
    });
    t.join();
    EXPECT_EQ(before, "");
    EXPECT_EQ(after, "vesk-a-rather-long-name");
    // Linux keeps at most 15 characters of a thread name, so the system sees a shortened one,
    // while GetCurrentThreadName returns the full name.
    EXPECT_EQ(systemName, "vesk-a-rather-l");
    // The non-empty start value shows that the second thread really stored an empty name.
    std::string other = "unset";
    std::thread([&] { other = GetCurrentThreadName(); }).join();
    EXPECT_EQ(other, "");
}

TEST(ThreadTest, LowestPriorityLowersThisThreadOnly)
{
    // On Linux the nice value belongs to the thread, so it is queried with the thread's own id.
    const int mainNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    int workerNice = 0;
    bool ok = false;
    // Done in a short-lived thread, because an unprivileged process usually cannot raise its
    // priority again, and the later tests would then run at the lowered one.
    std::thread([&] {
        ok = SetCurrentThreadPriority(THREAD_PRIORITY_LOWEST);
        workerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    }).join();
    EXPECT_TRUE(ok);
    // 19 is the weakest nice value on Linux.
    EXPECT_EQ(workerNice, 19);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))), mainNice);
}

TEST(TranslationTest, HookAnswersWhenConnected)
{
    EXPECT_EQ(TranslateText("Use the test chain"), "Use the test chain");
    // The brackets make the hook's answer differ from the input, so a pass-through cannot be
    // mistaken for a translation.
    boost::signals2::scoped_connection c =
        g_translationHook.connect([](const char* psz) { return std::string("[") + psz + "]"; });
    EXPECT_EQ(TranslateText("Use the test chain"), "[Use the test chain]");
    c.disconnect();
    // With the slot gone the input comes back unchanged, so the hook leaves nothing behind for
    // other tests.
    EXPECT_EQ(TranslateText("x"), "x");
}

} // namespace
