#include <wallet/rebuildmark.h>

#include <test/fixtures/environment.h>
#include <util/warnings.h>
#include <wallet/db.h>
#include <wallet/walletdb.h>
#include <wallet/walletstartup.h>

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

bool Copyable(CDBEnv& env, const std::string& strFile)
{
    std::string why;
    return WalletRebuildMark::AllowsCopy(env, strFile, why);
}

} // namespace

TEST(WalletRebuildMarkTest, CopiesAreRefusedFromTheMarkUntilARebuildSucceedsAndAFailureWarnsMeanwhile)
{
    ScopedTempDir dir;
    CDBEnv env;
    ASSERT_TRUE(env.Open(dir.Path()));
    {
        CWalletDB db(env, "w.dat", "cr+");
        ASSERT_TRUE(db.WriteRebuildDue());
    }
    const std::string strFile = "w.dat";
    EXPECT_TRUE(Copyable(env, strFile));
    // A commit that failed leaves nothing due.
    WalletRebuildMark::Due(env, strFile);
    EXPECT_FALSE(Copyable(env, strFile));
    WalletRebuildMark::Withdrawn(env, strFile);
    EXPECT_TRUE(Copyable(env, strFile));

    // A failed rebuild: refused and warned, and a later change that fails before its commit
    // takes neither back, nor does a passing warning of another kind hide it.
    WalletRebuildMark::Due(env, strFile);
    WalletRebuildMark::Failed(env, strFile, "no room");
    std::string why;
    EXPECT_FALSE(WalletRebuildMark::AllowsCopy(env, strFile, why));
    EXPECT_NE(why.find("no room"), std::string::npos) << why;
    WalletRebuildMark::Due(env, strFile);
    WalletRebuildMark::Withdrawn(env, strFile);
    EXPECT_FALSE(Copyable(env, strFile));
    SetMiscWarning("a passing warning");
    EXPECT_NE(GetWarnings("statusbar").find("no room"), std::string::npos) << GetWarnings("statusbar");
    // Nothing of it makes safe mode: the node's commands go on.
    EXPECT_EQ(GetWarnings("rpc").find("no room"), std::string::npos);

    // The rebuild goes through: copies again, the warning gone, the mark erased from the file.
    ASSERT_TRUE(WalletRebuildMark::Finish(env, strFile, why)) << why;
    EXPECT_TRUE(Copyable(env, strFile));
    EXPECT_EQ(GetWarnings("statusbar"), "a passing warning");
    EXPECT_EQ(CWalletDB::IsRebuildDue(env, strFile, why), std::optional<bool>(false)) << why;
    SetMiscWarning("");
    env.Flush(true);
}

TEST(WalletRebuildMarkTest, AStartCopiesAFileOnlyOnceItKnowsNoRebuildIsDue)
{
    using Path = boost::filesystem::path;
    const auto walletFile = [](const Path& dir, bool fMark) {
        CDBEnv env;
        if (!env.Open(dir)) return false;
        {
            CWalletDB db(env, "w.dat", "cr+");
            if (!db.WriteNextOrderPosition(1) || (fMark && !db.WriteRebuildDue())) return false;
        }
        env.Flush(true);
        return true;
    };
    struct Case {
        const char* what;
        std::function<bool(const Path&)> make;
        bool fCopies;
        const char* warning; // empty: none
    };
    const Case cases[] = {
        {"no file: a new wallet", [](const Path&) { return true; }, true, ""},
        {"a file without the mark", [&](const Path& dir) { return walletFile(dir, false); }, true, ""},
        {"a marked file: rebuilt first", [&](const Path& dir) { return walletFile(dir, true); }, true, ""},
        {"a marked file whose environment does not open",
         [&](const Path& dir) {
             if (!walletFile(dir, true)) return false;
             // The log folder replaced by a file: the environment cannot open its log.
             boost::filesystem::remove_all(dir / "database");
             WriteWholeFile(dir / "database", "not a folder");
             return true;
         },
         false, "whether it is due for a rebuild cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir dir;
        ASSERT_TRUE(c.make(dir.Path()));
        std::string warning, why;
        {
            CDBEnv env;
            FinishDueWalletRebuild(env, dir.Path(), "w.dat", warning);
            EXPECT_EQ(WalletRebuildMark::AllowsCopy(dir.Path().string(), "w.dat", why), c.fCopies) << why;
            if (env.IsOpen()) {
                EXPECT_EQ(CWalletDB::IsRebuildDue(env, "w.dat", why), std::optional<bool>(false)) << why;
                env.Flush(true);
            }
        }
        if (*c.warning == '\0') {
            EXPECT_EQ(warning, "");
            continue;
        }
        EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
        EXPECT_NE(GetWarnings("statusbar").find(c.warning), std::string::npos) << GetWarnings("statusbar");
        // Once the file reads, a rebuild takes the refusal and the warning back.
        boost::filesystem::remove(dir.Path() / "database");
        CDBEnv env;
        ASSERT_TRUE(env.Open(dir.Path()));
        ASSERT_TRUE(WalletRebuildMark::Finish(env, "w.dat", why)) << why;
        EXPECT_TRUE(WalletRebuildMark::AllowsCopy(dir.Path().string(), "w.dat", why));
        EXPECT_EQ(GetWarnings("statusbar").find(c.warning), std::string::npos) << GetWarnings("statusbar");
        env.Flush(true);
    }
}
