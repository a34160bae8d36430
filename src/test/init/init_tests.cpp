/*
 * Exercises what a node does at start-up and how it is undone: reading options and fee amounts,
 * setting the log switches, locking the data directory, opening and closing the chain-state
 * databases, wiring hooks and refusing commands in safe mode. Many tests walk a table: a case sets
 * the command line, runs the start-up function and compares its results or the globals it changed.
 * The lock, log switches and database pointers are shared by the whole process, so the fixtures
 * undo them in TearDown. The database tests depend on order: open, seed the cache, close, then
 * open again to see what reached the disk.
 */
#include <init/init.h>
#include <init/options.h>
#include <init/wiring.h>

#include <node/chainstate.h>
#include <p2p/registry.h>
#include <rpc/server.h>
#include <storage/blocktree.h>
#include <storage/coins.h>
#include <test/fixtures/environment.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/hookslot.h>
#include <util/logging.h>
#include <util/time.h>
#include <util/ui_interface.h>
#include <util/warnings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

class InitTest : public UtilEnvironmentTest
{
protected:
    // Undoes the process-wide state a test may have left, even when an assertion ended it early.
    // The base class is torn down last, so the lock and the databases are already released by
    // then.
    void TearDown() override
    {
        ReleaseDataDirectoryLock();
        ResetLogSwitches();
        CloseChainStateDatabases();
        UtilEnvironmentTest::TearDown();
    }
};

TEST_F(InitTest, FeeAmountOptions)
{
    const struct {
        std::vector<std::string> args;
        bool ok;
        std::string error;
        // Compared only when the options are accepted; the refused cases leave it zeroed.
        StartupFeeAmounts expected;
    } cases[] = {
        {{}, true, "", {10000, 10000, 20000, 0, 0}},
        {{"-minrelaytxfee=0.0002", "-mintxfee=0.00001", "-fallbackfee=0.001", "-paytxfee=0.5", "-maxtxfee=1"},
         true, "", {20000, 1000, 100000, 50000000, 100000000}},
        {{"-minrelaytxfee=0"}, true, "", {0, 10000, 20000, 0, 0}},
        {{"-minrelaytxfee=abc"}, false, "Invalid amount for -minrelaytxfee=<amount>: 'abc'", {}},
        {{"-mintxfee=-1"}, false, "Invalid amount for -mintxfee=<amount>: '-1'", {}},
        {{"-fallbackfee=0.000000001"}, false, "Invalid amount for -fallbackfee=<amount>: '0.000000001'", {}},
        {{"-minrelaytxfee="}, true, "", {0, 10000, 20000, 0, 0}}, // the coin-text reader reads nothing as 0
        {{"-maxtxfee=1e3"}, false, "Invalid amount for -maxtxfee=<amount>: '1e3'", {}},
        // The first refused option is reported, in the order the options are read.
        {{"-maxtxfee=x", "-minrelaytxfee=y"}, false, "Invalid amount for -minrelaytxfee=<amount>: 'y'", {}},
    };
    for (const auto& c : cases) {
        SetCommandLine(c.args);
        StartupFeeAmounts fees;
        std::string error;
        const bool ok = ReadFeeAmountOptions(fees, error);
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        ASSERT_EQ(ok, c.ok) << label;
        // After a refusal the error text is the whole result, so the amounts are not looked at.
        if (!ok) {
            EXPECT_EQ(error, c.error) << label;
            continue;
        }
        EXPECT_EQ(fees.minRelayTxFee, c.expected.minRelayTxFee) << label;
        EXPECT_EQ(fees.minTxFee, c.expected.minTxFee) << label;
        EXPECT_EQ(fees.fallbackFee, c.expected.fallbackFee) << label;
        EXPECT_EQ(fees.payTxFee, c.expected.payTxFee) << label;
        EXPECT_EQ(fees.maxTxFee, c.expected.maxTxFee) << label;
    }
}

// One option can set others, but only those the user left alone: -listen=0 turns -upnp off, yet
// -listen=0 with -upnp=1 keeps 1. Likewise -liquidityprovider=1 with -quelmixrounds=8 keeps the 8
// and still fills in -quelmixamount.
TEST_F(InitTest, ParameterInteraction)
{
    const struct {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> expected; // empty value with "absent": not set
    } cases[] = {
        {{}, {{"-upnp", "absent"}, {"-enablequelmix", "absent"}}},
        {{"-listen=0"}, {{"-upnp", "0"}}},
        {{"-nolisten"}, {{"-upnp", "0"}}},
        {{"-listen=0", "-upnp=1"}, {{"-upnp", "1"}}},
        {{"-proxy=127.0.0.1:9050"}, {{"-upnp", "0"}}},
        {{"-noproxy"}, {{"-upnp", "absent"}}},
        {{"-listen=1"}, {{"-upnp", "absent"}}},
        {{"-liquidityprovider=3"},
         {{"-enablequelmix", "1"}, {"-quelmixrounds", "99999"}, {"-quelmixamount", "999999"}, {"-quelmixmultisession", "0"}}},
        {{"-liquidityprovider=1", "-quelmixrounds=8", "-enablequelmix=0"},
         {{"-enablequelmix", "0"}, {"-quelmixrounds", "8"}, {"-quelmixamount", "999999"}}},
        {{"-liquidityprovider=0"}, {{"-enablequelmix", "absent"}, {"-quelmixrounds", "absent"}}},
    };
    for (const auto& c : cases) {
        SetCommandLine(c.args);
        InitParameterInteraction();
        for (const auto& [name, value] : c.expected) {
            const std::string label = (c.args.empty() ? "(none)" : c.args.front()) + " " + name;
            // The word "absent" marks an option that must stay unset. Below it is also the
            // fallback passed to GetStringOption, so an option that was wrongly left unset shows
            // up as a mismatch instead of as an empty value.
            if (value == "absent") {
                EXPECT_FALSE(HasOption(name)) << label;
            } else {
                EXPECT_EQ(GetStringOption(name, "absent"), value) << label;
            }
        }
    }
}

// Checks the switches that ConfigureLogging derives from the options. Turning the console on turns
// the file off unless told otherwise, and -debug=0 wins over -debug=net given beside it.
TEST_F(InitTest, LoggingSwitches)
{
    const struct {
        std::vector<std::string> args;
        bool console, file, timestamps, micros, threadNames, debug;
    } cases[] = {
        {{}, false, true, true, false, false, false},
        {{"-printtoconsole"}, true, false, true, false, false, false},
        {{"-printtoconsole=0", "-printtodebuglog=0"}, false, false, true, false, false, false},
        {{"-logtimestamps=0", "-logtimemicros", "-logthreadnames=1"}, false, true, false, true, true, false},
        {{"-debug"}, false, true, true, false, false, true},
        {{"-debug=net"}, false, true, true, false, false, true},
        {{"-debug=0"}, false, true, true, false, false, false},
        {{"-nodebug"}, false, true, true, false, false, false},
        {{"-debug=net", "-debug=0"}, false, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        UseDataDir(c.args);
        // With the console on, the start lines go to the standard output.
        ::testing::internal::CaptureStdout();
        // The capture ends right after this call, before the checks, so that their failure
        // messages still reach the real standard output.
        ConfigureLogging();
        ::testing::internal::GetCapturedStdout();
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(g_logToConsole.load(), c.console) << label;
        EXPECT_EQ(g_logToFile.load(), c.file) << label;
        EXPECT_EQ(g_logTimestamps.load(), c.timestamps) << label;
        EXPECT_EQ(g_logMicroseconds.load(), c.micros) << label;
        EXPECT_EQ(g_logThreadNames.load(), c.threadNames) << label;
        EXPECT_EQ(g_debugLogging.load(), c.debug) << label;
    }
}

TEST_F(InitTest, HelpTextStartsWithAHeadingAndHidesDebugOptions)
{
    // The same text is built without and with -help-debug; the flag doubles as the expected answer
    // to whether the debug options appear.
    for (const bool debug : {false, true}) {
        SetCommandLine(debug ? std::vector<std::string>{"-help-debug"} : std::vector<std::string>{});
        const std::string help = BuildOptionsHelpText(HelpMessageMode::DAEMON);
        // The GUI's help table takes the first line as a group heading.
        ASSERT_FALSE(help.empty());
        EXPECT_NE(help[0], ' ');
        // Two line breaks at the first line end mean that an empty line follows the heading.
        EXPECT_EQ(help.substr(help.find('\n'), 2), "\n\n");
        // The line break in each needle makes the option stand alone on its line, so a longer
        // option name or a description that mentions it cannot match.
        for (const char* option : {"  -regtest\n", "  -mocktime=<n>\n", "  -logtimemicros\n"}) {
            EXPECT_EQ(help.find(option) != std::string::npos, debug) << option;
        }
        for (const char* option : {"  -datadir=<dir>\n", "  -testnet\n", "  -paytxfee=<amt>\n", "  -minrelaytxfee=<amt>\n"}) {
            EXPECT_NE(help.find(option), std::string::npos) << option;
        }
    }
}

// Every option the help shows with a number is checked at start-up.
TEST_F(InitTest, NumberOptionsOfTheHelpAreChecked)
{
    SetCommandLine({"-help-debug"});
    const std::string help = BuildOptionsHelpText(HelpMessageMode::DAEMON);
    const std::vector<std::string>& checked = NodeIntegerOptions();
    size_t found = 0;
    // Walks the value placeholders and steps back from each to the option in front of it. Resuming
    // at pos + 1 moves past the current hit, so the loop ends.
    for (size_t pos = help.find("=<n>"); pos != std::string::npos; pos = help.find("=<n>", pos + 1)) {
        // The search finds the two spaces of the indent, and adding 2 lands on the dash: "
        // -mocktime=<n>" gives "-mocktime".
        const size_t start = help.rfind("  -", pos) + 2;
        const std::string name = help.substr(start, pos - start);
        EXPECT_NE(std::find(checked.begin(), checked.end(), name), checked.end()) << name;
        found++;
    }
    // Without a minimum count, a change in the help's layout could leave the loop with nothing to
    // check and the test would still pass.
    EXPECT_GE(found, 4u);
}

TEST_F(InitTest, LicenseTextIsWrappedAndSeparated)
{
    const std::string text = BuildLicenseText();
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Must stop the test: with no line break found, end + 1 would wrap around to 0 and the
        // loop would start over for ever.
        ASSERT_NE(end, std::string::npos);
        // The length leaves out the line break, so a line may hold 79 characters plus its ending.
        EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
        start = end + 1;
    }
    EXPECT_NE(text.find("\n\n"), std::string::npos);
    EXPECT_NE(text.find("<https://"), std::string::npos);
}

/** Holds ".lock" of the directory on its own open file, as another process would. */
class Competitor
{
public:
    // A flock lock belongs to the open file description, not to the process. Opening the file anew
    // therefore conflicts with a lock held through another descriptor, even inside this one
    // process.
    explicit Competitor(const boost::filesystem::path& dir)
    {
        fd = open((dir / ".lock").string().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // LOCK_NB makes a held lock fail at once instead of blocking the test; the outcome is kept
        // in "locked".
        locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~Competitor() { Release(); }
    // Closing the only descriptor drops the lock. Setting fd to -1 lets the destructor run after
    // an explicit release without closing a number that may by then belong to another file.
    void Release()
    {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    // Tells whether the lock was obtained on construction; Release does not reset it.
    bool locked = false;

private:
    int fd = -1;
};

/** The messages shown while it lives. */
struct Told {
    // Connects a slot that records text and style and returns false. The slot holds "this", so the
    // object must stay where it was built.
    Told()
        : shown(g_clientNotifier.ShowMessageBox.connect([this](const std::string& text, const std::string&, unsigned int style) {
              texts.push_back(text);
              styles.push_back(style);
              return false;
          }))
    {
    }
    std::vector<std::string> texts;
    std::vector<unsigned int> styles;
    // Declared last on purpose: members are built in order and destroyed in reverse, so the
    // vectors exist before the slot can be called and the slot is disconnected before they go.
    boost::signals2::scoped_connection shown;
};

TEST_F(InitTest, DataDirectoryLockIsRefusedWhileHeldElsewhere)
{
    Competitor other(m_dir.Path());
    ASSERT_TRUE(other.locked);
    // The wait is told of once, as it begins, without waiting for an answer.
    Told told;
    std::string error;
    const int64_t start = GetClockMilliseconds();
    EXPECT_FALSE(LockDataDirectory(m_dir.Path(), 2000, error));
    // The refusal may come only after the full 2000 ms have passed, since the holder never lets
    // go.
    EXPECT_GE(GetClockMilliseconds() - start, 2000);
    EXPECT_NE(error.find(m_dir.Path().string()), std::string::npos) << error;
    EXPECT_EQ(told.texts, std::vector<std::string>{"The data directory " + m_dir.Path().string() +
                                                   " is in use by another Vesk Core process; waiting up to 2 seconds "
                                                   "for it to be free."});
    // The style is the warning style with the modal bit cleared, which is what keeps the message
    // from waiting for an answer.
    EXPECT_EQ(told.styles, std::vector<unsigned int>{ClientNotifier::MSG_WARNING & ~ClientNotifier::MODAL});
}

TEST_F(InitTest, DataDirectoryLockWaitsForTheHolder)
{
    Competitor other(m_dir.Path());
    ASSERT_TRUE(other.locked);
    Told told;
    // Frees the lock from a second thread after 300 ms, while the main thread is waiting inside
    // LockDataDirectory.
    std::thread releaser([&other] {
        SleepMilliseconds(300);
        other.Release();
    });
    std::string error;
    const int64_t start = GetClockMilliseconds();
    const bool ok = LockDataDirectory(m_dir.Path(), 5000, error);
    const int64_t waited = GetClockMilliseconds() - start;
    // Joined before the first assertion that can leave the test, because destroying a std::thread
    // that is still joinable ends the process.
    releaser.join();
    ASSERT_TRUE(ok) << error;
    // The bound lies below the 300 ms sleep because the releaser may start sleeping shortly before
    // the clock is read here.
    EXPECT_GE(waited, 250);
    EXPECT_LT(waited, 5000);
    EXPECT_EQ(told.texts.size(), 1u);

    // Held now: nobody else gets it until it is released.
    Competitor late(m_dir.Path());
    EXPECT_FALSE(late.locked);
    late.Release();
    ReleaseDataDirectoryLock();
    Competitor after(m_dir.Path());
    EXPECT_TRUE(after.locked);
}

TEST_F(InitTest, DataDirectoryLockNeedsTheDirectory)
{
    const boost::filesystem::path missing = m_dir.Path() / "missing";
    std::string error;
    // The lock file cannot be created in a folder that does not exist, so the call fails and names
    // the lock file's path; it does not create the folder.
    EXPECT_FALSE(LockDataDirectory(missing, 100, error));
    EXPECT_NE(error.find((missing / ".lock").string()), std::string::npos) << error;
}


// The budget in MiB is split into one eighth for the block tree, one quarter for the coins
// database and the rest for the coins cache. For 100 MiB, 104857600 bytes, that gives 13107200,
// 26214400 and 65536000, which add up to the whole. Budgets outside 4 to 16384 MiB are clamped
// first.
TEST_F(InitTest, DatabaseCacheShareOut)
{
    const struct {
        int64_t mib;
        size_t blockTree, coinsDB, coinsCache;
    } cases[] = {
        {100, 13107200, 26214400, 65536000},
        {7, 917504, 1835008, 4587520},
        // Below the floor, zero and negative all mean the floor of 4 MiB.
        {3, 524288, 1048576, 2621440},
        {0, 524288, 1048576, 2621440},
        {-50, 524288, 1048576, 2621440},
        // Above the ceiling: 16384 MiB, beyond 32-bit sizes.
        {16384, 2147483648ULL, 4294967296ULL, 10737418240ULL},
        {1000000, 2147483648ULL, 4294967296ULL, 10737418240ULL},
    };
    for (const auto& c : cases) {
        const DatabaseCacheSizes sizes = ComputeDatabaseCacheSizes(c.mib);
        EXPECT_EQ(sizes.blockTreeDB, c.blockTree) << c.mib;
        EXPECT_EQ(sizes.coinsDB, c.coinsDB) << c.mib;
        EXPECT_EQ(sizes.coinsCache, c.coinsCache) << c.mib;
    }
}

namespace {

const uint256 kTxid = uint256S("5c0ffee5c0ffee5c0ffee5c0ffee5c0ffee5c0ffee5c0ffee5c0ffee5c0ffee5");
const uint256 kBestBlock = uint256S("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b");

// The smallest budget the share-out grants, which is plenty for one coin.
const DatabaseCacheSizes kSmallCaches = ComputeDatabaseCacheSizes(4);

/** A coin and the best block in the tip cache only, and a flag in the block-tree database. */
void SeedChainState()
{
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(g_pChainStateCache, nullptr);
    {
        // The inner scope ends the edit handle before the best block is set.
        CCoinsEditHandle coins = g_pChainStateCache->EditNewCoins(kTxid);
        coins->vout.push_back(CTxOut(4200, CScript() << OP_TRUE));
        coins->nTxHeight = 7;
        coins->nTxVersion = 1;
    }
    g_pChainStateCache->SetBestBlock(kBestBlock);
    ASSERT_TRUE(g_pBlockIndexDB->WriteNamedFlag("txindex", true));
}

} // namespace

TEST_F(InitTest, ClosingWritesTheCoinsCacheAndOpeningWipesOnRequest)
{
    UseDataDir();
    // The four combinations show that each wipe request affects its own database and leaves the
    // other one alone.
    const struct {
        bool wipeBlockTree, wipeCoins;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "wipe block tree " << c.wipeBlockTree << ", wipe coins " << c.wipeCoins);
        std::string error;
        ASSERT_TRUE(OpenChainStateDatabases(kSmallCaches, false, false, error)) << error;
        EXPECT_TRUE(boost::filesystem::is_directory(m_dir.Path() / "blocks" / "index"));
        EXPECT_TRUE(boost::filesystem::is_directory(m_dir.Path() / "chainstate"));
        SeedChainState();
        // Nothing has flushed the cache so far, so what the next opening finds of the coin and
        // best block was written by this call.
        CloseChainStateDatabases();
        EXPECT_EQ(g_pChainStateCache, nullptr);
        EXPECT_EQ(g_pBlockIndexDB, nullptr);

        ASSERT_TRUE(OpenChainStateDatabases(kSmallCaches, c.wipeBlockTree, c.wipeCoins, error)) << error;
        CCoinsEntry coins;
        EXPECT_EQ(g_pChainStateCache->ReadCoins(kTxid, coins), !c.wipeCoins);
        if (!c.wipeCoins) {
            ASSERT_EQ(coins.vout.size(), 1u);
            EXPECT_EQ(coins.vout[0].nValue, 4200);
            EXPECT_EQ(coins.nTxHeight, 7);
        }
        // A wiped coins database has no best block and answers with the null hash.
        EXPECT_EQ(g_pChainStateCache->GetBestBlock(), c.wipeCoins ? uint256() : kBestBlock);
        bool flag = false;
        EXPECT_EQ(g_pBlockIndexDB->ReadNamedFlag("txindex", flag), !c.wipeBlockTree);
        // A wiped block index is marked for the reindex before anything else can happen to it.
        bool fReindexMarked = false;
        ASSERT_TRUE(g_pBlockIndexDB->GetReindexFlag(fReindexMarked));
        EXPECT_EQ(fReindexMarked, c.wipeBlockTree);
        if (fReindexMarked) {
            // All cases share one data directory, so the mark would outlive this one: set by the
            // second case, it would still be there in the third, which does not wipe the block
            // tree and expects no mark.
            ASSERT_TRUE(g_pBlockIndexDB->SetReindexFlag(false));
        }
        CloseChainStateDatabases();
    }
}

TEST_F(InitTest, OpeningTwiceClosesTheFirstDatabasesWithTheirCache)
{
    UseDataDir();
    std::string error;
    ASSERT_TRUE(OpenChainStateDatabases(kSmallCaches, false, false, error)) << error;
    SeedChainState();
    // LevelDB refuses a second handle on the same folder, so this only works when the first is gone.
    ASSERT_TRUE(OpenChainStateDatabases(kSmallCaches, false, false, error)) << error;
    // The best block was only in the first cache, so finding it here proves that the second
    // opening wrote that cache out before replacing it.
    EXPECT_EQ(g_pChainStateCache->GetBestBlock(), kBestBlock);
}

// For tests that call WireNode: the hook tables and the peer message registry outlive a test and
// are emptied before the usual clean-up.
class InitWiringTest : public InitTest
{
protected:
    void TearDown() override
    {
        ClearAllHookTablesForTesting();
        // The wiring entered the peer messages too; a later suite registers its own.
        PeerMessages().Clear();
        InitTest::TearDown();
    }
};

// The wiring runs before the databases open; opening them (again) must not empty what it filled,
// such as the pool's application lookups.
TEST_F(InitWiringTest, OpeningTheDatabasesKeepsTheWiredAnswers)
{
    UseDataDir();
    WireNode();
    // Taken as the baseline: some required hooks may be empty after wiring alone, and opening the
    // databases must not change that list.
    const std::vector<std::string> emptyAfterWiring = ListEmptyRequiredHooks();
    // Guards the comparison below, which would also hold if the pool lookup had been empty from
    // the beginning.
    ASSERT_EQ(std::count(emptyAfterWiring.begin(), emptyAfterWiring.end(), "AppPoolLookup.pool"), 0);
    std::string error;
    // The second round opens over databases that are already open, so the replacement path is
    // covered as well.
    for (int open = 0; open < 2; ++open) {
        ASSERT_TRUE(OpenChainStateDatabases(kSmallCaches, false, false, error)) << error;
        EXPECT_EQ(ListEmptyRequiredHooks(), emptyAfterWiring) << "opening " << open + 1;
    }
}

TEST_F(InitTest, AFailedOpenReportsTheErrorAndOpensNoCache)
{
    const struct {
        const char* name;
        // A plain function pointer suffices because the lambdas capture nothing.
        void (*sabotage)(const boost::filesystem::path& chainstate);
        const char* expected;
    } cases[] = {
        {"damaged CURRENT", [](const boost::filesystem::path& dir) { WriteWholeFile(dir / "CURRENT", "no newline"); },
         "Error opening block database: Database corrupted"},
        // Opened as new, the folder would give an empty coin set under a block index that has a tip.
        {"no CURRENT", [](const boost::filesystem::path& dir) { boost::filesystem::remove(dir / "CURRENT"); },
         "Error opening block database: Database corrupted"},
        {"a file in the folder's place",
         [](const boost::filesystem::path& dir) {
             boost::filesystem::remove_all(dir);
             WriteWholeFile(dir, "x");
         },
         "chainstate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case keeps one kind of damage from reaching the next.
        ScopedTempDir dir;
        SetCommandLine({"-datadir=" + dir.Path().string()});
        // Drops the remembered path so that the new -datadir takes effect.
        ResetDataDirectoryCache();
        std::string error;
        ASSERT_TRUE(OpenChainStateDatabases(kSmallCaches, false, false, error)) << error;
        // The databases are created properly and closed first, so the damage is done to a complete
        // folder that nobody has open.
        CloseChainStateDatabases();
        c.sabotage(dir.Path() / "chainstate");

        error.clear();
        EXPECT_FALSE(OpenChainStateDatabases(kSmallCaches, false, false, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(g_pChainStateCache, nullptr);
        // The block-tree database opened first and stays open until shutdown closes it.
        EXPECT_NE(g_pBlockIndexDB, nullptr);
        CloseChainStateDatabases();
        EXPECT_EQ(g_pBlockIndexDB, nullptr);
    }
}

} // namespace

TEST_F(InitTest, SafeModeRefusesUnsafeCommandsWhileTheChainWarns)
{
    // The two commands differ in the last field, which marks a command as allowed in safe mode.
    // The handler is null because only the check is run.
    const CRPCCommand unsafe{"control", "unsafe", nullptr, false};
    const CRPCCommand safe{"control", "safe", nullptr, true};
    // Turns the outcome into text: the thrown error's code and message, or an empty string when
    // the command may run.
    auto refusal = [](const CRPCCommand& command) -> std::string {
        try {
            CheckRPCSafeMode(command);
        } catch (const UniValue& error) {
            return std::to_string(error["code"].get_int()) + " " + error["message"].get_str();
        }
        return "";
    };
    SetCommandLine({});
    fInvalidChainWarning = false;
    SetMiscWarning("clock off"); // not an rpc warning
    EXPECT_EQ(refusal(unsafe), "");

    fInvalidChainWarning = true;
    EXPECT_EQ(refusal(unsafe), "-2 Safe mode: " + GetWarnings("rpc"));
    EXPECT_EQ(refusal(safe), "");
    SetCommandLine({"-disablesafemode"});
    EXPECT_EQ(refusal(unsafe), "");
    // The warning flag and text are globals that the fixture does not reset, so the test puts them
    // back itself.
    fInvalidChainWarning = false;
    SetMiscWarning("");
}

// The help and the known-option check come from one table: whatever the help lists is accepted,
// and what it does not know is refused with one line.
TEST_F(InitTest, OptionTableDrivesHelpAndNameCheck)
{
    SetCommandLine({"-help-debug"});
    const std::string help = BuildOptionsHelpText(HelpMessageMode::DAEMON);
    std::vector<std::string> listed;
    // Searching for the line break with the indent finds options only at the start of a line.
    // Adding 3 skips the break and both spaces, and the name ends at "=" or the line end, so a
    // value placeholder is cut off.
    for (size_t pos = help.find("\n  -"); pos != std::string::npos; pos = help.find("\n  -", pos + 1)) {
        const size_t start = pos + 3;
        const size_t end = help.find_first_of("=\n", start);
        listed.push_back(help.substr(start, end - start));
    }
    std::string error;
    // The same names are passed as command line and as configuration, so each listed option must
    // be accepted in both places.
    EXPECT_TRUE(CheckKnownOptions(listed, listed, error)) << error;
    for (const char* rpc : {"-server", "-rpcport", "-rpcbind", "-rpcallowip", "-rpcuser", "-rpcpassword", "-rpcauth",
                            "-rpccookiefile", "-rpcthreads", "-rpcworkqueue", "-rpcservertimeout", "-rpcmaxconnections"}) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), rpc), listed.end()) << rpc;
    }
    EXPECT_NE(help.find("RPC server options:\n\n"), std::string::npos);

    struct Case {
        std::vector<std::string> commandLine, config;
        const char* error; // nullptr: accepted
    };
    const Case cases[] = {
        {{"-rpcport", "-regtest", "-testnet", "-h", "-help"}, {"-rpcssl"}, nullptr},
        {{"-rpcprot"}, {}, "unknown option -rpcprot"},
        {{}, {"-rpcprot"}, "unknown option -rpcprot in the configuration file"},
        // The other programs' options belong in the shared file, not on the node's command line.
        {{}, {"-rpcconnect", "-rpcwait", "-lang"}, nullptr},
        {{"-rpcconnect"}, {}, "unknown option -rpcconnect"},
        {{"-"}, {}, "unknown option -"},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_EQ(CheckKnownOptions(c.commandLine, c.config, error), c.error == nullptr) << error;
        if (c.error) {
            EXPECT_EQ(error, c.error);
        }
    }
    // The error quotes the name as typed: a negated unknown option is stored without its "no".
    for (const auto& typed : std::vector<std::pair<std::string, std::string>>{{"-nosuchoption=1", "-nosuchoption"},
                                                                               {"--nosuchoption", "-nosuchoption"},
                                                                               {"-NoRpcProt", "-norpcprot"}}) {
        // Goes through the real parser, so the names checked are those GivenOptionNames rebuilds:
        // a double dash is reduced to one and capitals become small letters, while the "no" is
        // kept.
        SetCommandLine({typed.first});
        error.clear();
        EXPECT_FALSE(CheckKnownOptions(GivenOptionNames(), {}, error)) << typed.first;
        EXPECT_EQ(error, "unknown option " + typed.second);
    }
}
