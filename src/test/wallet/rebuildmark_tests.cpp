#include <wallet/rebuildmark.h>

#include <test/fixtures/environment.h>
#include <util/warnings.h>
#include <wallet/db.h>
#include <wallet/walletdb.h>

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
