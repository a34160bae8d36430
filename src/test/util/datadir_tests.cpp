/*
 * Checks where the program keeps its files: the data directory, the chain subfolders, the
 * configuration files and the wallet backups. The paths come from the options, the selected chain,
 * the HOME variable and the working folder, all of them state of the whole process.
 * GetDataDirectory caches its answer, so a test that changes the options calls
 * ResetDataDirectoryCache before it expects a new one. The backups folder has no such reset here
 * and is checked in a child process.
 */
#include <util/datadir.h>

#include <test/fixtures/environment.h>
#include <util/backups.h>
#include <util/chainparamsbase.h>
#include <util/logging.h>
#include <util/warnings.h>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// ---- Data directory and configuration file ----------------------------------------------

class DataDirTest : public UtilEnvironmentTest {};

TEST_F(DataDirTest, MissingDataDirIsRefusedAndCreatesNothing)
{
    const boost::filesystem::path missing = m_dir.Path() / "missing";
    SetCommandLine({"-datadir=" + missing.string(), "-testnet"});
    SelectBaseChain(g_chainNameTest);
    ResetDataDirectoryCache();
    // The second round shows that a refusal is repeated, and that the first call left no path in
    // the cache.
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
        SelectBaseChain(c.chain);
        // An empty subfolder means that the main chain uses the data directory itself.
        const boost::filesystem::path expectedChain = *c.subdir ? m_dir.Path() / c.subdir : m_dir.Path();
        EXPECT_EQ(GetDataDirectory(false), m_dir.Path()) << c.chain;
        EXPECT_EQ(GetDataDirectory(true), expectedChain) << c.chain;
        // Asking for the chain's path is enough to have the folder there; the test makes no
        // subfolder itself.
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
    // The working folder belongs to the process, so it is put back before the checks; a result
    // still relative would now name another place.
    boost::filesystem::current_path(cwd);
    EXPECT_TRUE(result.is_absolute());
    // equivalent compares the folders themselves, not their spelling, so a symbolic link in the
    // temporary path does no harm.
    EXPECT_TRUE(boost::filesystem::equivalent(result, m_dir.Path() / "rel"));
}

TEST_F(DataDirTest, RelativeDataDirKeepsNamingItsFolderOnceTheWorkingFolderIsGone)
{
    const boost::filesystem::path cwd = boost::filesystem::current_path();
    const boost::filesystem::path work = m_dir.Path() / "work";
    boost::filesystem::create_directories(work / "sub");
    boost::filesystem::create_directory(m_dir.Path() / "data");
    boost::filesystem::current_path(work / "sub");
    // Seen from work/sub, the two ".." lead to work and then to the test folder, so the option
    // names its "data" folder.
    SetCommandLine({"-datadir=./../../data/."});
    ResetDataDirectoryCache();
    const boost::filesystem::path result = GetDataDirectory(false);
    // Once work is gone, a path spelled through work/sub/../.. no longer resolves, even though the
    // data folder still exists. The dots must therefore be worked out when the path is made
    // absolute.
    boost::filesystem::remove_all(work);
    boost::filesystem::current_path(cwd);
    for (const boost::filesystem::path& part : result) {
        EXPECT_TRUE(part != "." && part != "..") << result;
    }
    EXPECT_TRUE(result.is_absolute()) << result;
    EXPECT_TRUE(boost::filesystem::is_directory(result)) << result;
    EXPECT_TRUE(boost::filesystem::equivalent(result, m_dir.Path() / "data")) << result;
}

TEST_F(DataDirTest, CacheHoldsUntilReset)
{
    ScopedTempDir other;
    UseDataDir();
    EXPECT_EQ(GetDataDirectory(false), m_dir.Path());
    SetCommandLine({"-datadir=" + other.Path().string()});
    // The options already name the other folder, but the cached answer stands until the reset.
    EXPECT_EQ(GetDataDirectory(false), m_dir.Path());
    ResetDataDirectoryCache();
    EXPECT_EQ(GetDataDirectory(false), other.Path());
}

TEST_F(DataDirTest, DefaultDataDirectoryFollowsHome)
{
    const char* saved = std::getenv("HOME");
    // The value is copied because the pointer from getenv may not survive the setenv below.
    const std::string savedHome = saved ? saved : "";
    setenv("HOME", "/some/home", 1);
    EXPECT_EQ(GetDefaultDataDirectory(), boost::filesystem::path("/some/home/.vesk"));
    unsetenv("HOME");
    // Without HOME there is no folder to build on, and the default is a relative path.
    EXPECT_EQ(GetDefaultDataDirectory(), boost::filesystem::path("Vesk"));
    // If HOME was not set at the start, the unsetenv above has already restored that state.
    if (saved) setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(DataDirTest, ConfigAndMasternodeFilePaths)
{
    UseDataDir({"-testnet"});
    SelectBaseChain(g_chainNameTest);
    EXPECT_EQ(GetConfigFilePath(), m_dir.Path() / "vesk.conf");
    // The masternode file belongs to the chain and lies in its subfolder, unlike vesk.conf, which
    // lies in the base directory.
    EXPECT_EQ(GetMasternodeConfigFilePath(), m_dir.Path() / "testnet3" / "masternode.conf");
    UseDataDir({"-conf=other.conf", "-mnconf=/abs/mn.conf"});
    SelectBaseChain(g_chainNameTest);
    EXPECT_EQ(GetConfigFilePath(), m_dir.Path() / "other.conf");
    EXPECT_EQ(GetMasternodeConfigFilePath(), boost::filesystem::path("/abs/mn.conf"));
}

/** The checks of the backups folder; returns what went wrong, empty when all held. */
std::string CheckBackupsDirFallback(const boost::filesystem::path& dir)
{
    // "nowhere" is never created, so the option is refused and the fallback has to serve.
    SetCommandLine({"-datadir=" + dir.string(), "-walletbackupsdir=" + (dir / "nowhere").string(), "-testnet"});
    ResetDataDirectoryCache();
    SelectBaseChain(g_chainNameTest);
    // Cleared first, so that the text compared below can only come from the calls in between.
    SetMiscWarning("");
    g_logToConsole = true;
    ::testing::internal::CaptureStdout();
    const boost::filesystem::path first = GetBackupsDir();
    // This folder does exist, so a fresh lookup would accept it; getting the first path again
    // shows that the answer is cached.
    SetCommandLine({"-walletbackupsdir=" + dir.string()});
    const boost::filesystem::path second = GetBackupsDir();
    const std::string logged = ::testing::internal::GetCapturedStdout();
    g_logToConsole = false;

    const std::string line = "GetBackupsDir: Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path.\n";
    const std::string warning = "Warning: incorrect parameter -walletbackupsdir, path must exist! Using default path.";
    std::string errors;
    if (first != dir / "testnet3" / "backups") errors += "wrong fallback " + first.string() + "\n";
    if (second != first) errors += "not cached: " + second.string() + "\n";
    if (boost::filesystem::exists(first)) errors += "fallback folder was created\n";
    if (logged.find(line) == std::string::npos) errors += "no warning line in: " + logged + "\n";
    // The first and the last match are at the same place if the line occurs once. If it is
    // missing, both are npos, and only the check above reports it.
    if (logged.find(line) != logged.rfind(line)) errors += "warning logged more than once\n";
    if (GetMiscWarning() != warning) errors += "misc warning is: " + GetMiscWarning() + "\n";
    return errors;
}

TEST_F(DataDirTest, BackupsDirFallsBackOnceWithWarning)
{
    // The backups folder is cached for the life of the process: check it in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The "threadsafe" style starts the test program anew for the child, so the cache is empty
    // there. Failures recorded in the child would not reach the parent's results; the exit code
    // carries the verdict, and stderr carries the details that are printed when it is not 0.
    EXPECT_EXIT(
        {
            const std::string errors = CheckBackupsDirFallback(m_dir.Path());
            std::fputs(errors.c_str(), stderr);
            std::_Exit(errors.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
