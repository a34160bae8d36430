#include <governance/manager.h>
#include <governance/object.h>
#include <key/base58.h>
#include <masternode/masternode.h>
#include <masternode/mnconf.h>
#include <masternode/mnman.h>
#include <net/net.h>
#include <rpc/commands.h>
#include <test/governance/trigger_fixture.h>

#include <univalue.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

/** The governance manager over the fake list, the real masternode list and masternode.conf, a peer layer to relay on. */
class GobjectStoreTest : public GovernanceManagerTest
{
protected:
    void SetUp() override
    {
        GovernanceManagerTest::SetUp();
        SelectChainParams("regtest");
        mnodeman.Clear();
        masternodeConfFile.Clear();
        g_connman = std::make_unique<CConnman>();
    }
    void TearDown() override
    {
        g_connman.reset();
        masternodeConfFile.Clear();
        mnodeman.Clear();
        GovernanceManagerTest::TearDown();
    }

    static UniValue Call(const std::string& params)
    {
        UniValue value;
        EXPECT_TRUE(value.read(params)) << params;
        return gobject(value, false);
    }
    static std::set<std::string> Keys(const UniValue& obj)
    {
        const std::vector<std::string>& keys = obj.getKeys();
        return {keys.begin(), keys.end()};
    }
    /** The fixture's masternode in the masternode list too, as the vote commands look it up there. */
    void ListFixtureMasternode()
    {
        CMasternode entry;
        entry.vin = CTxIn(mn);
        entry.fTestEntry = true;
        ASSERT_TRUE(mnodeman.Add(entry));
    }
};

TEST_F(GobjectStoreTest, ListDiffAndGetDescribeStoredObjects)
{
    const CGovernanceObject trigger = Trigger(mn, 1500, AddressOf(41), "1", NOW - 20);
    const CGovernanceObject watchdog = Watchdog(mn, NOW - 10);
    ASSERT_TRUE(Add(trigger));
    ASSERT_TRUE(Add(watchdog));
    const std::string th = trigger.ComputeHash().ToString();
    const std::string wh = watchdog.ComputeHash().ToString();
    VoteFunding(trigger.ComputeHash(), 2, 0x21);

    EXPECT_EQ(Keys(Call("[\"list\", \"all\", \"all\"]")), (std::set<std::string>{th, wh}));
    const UniValue triggers = Call("[\"list\", \"all\", \"triggers\"]");
    ASSERT_EQ(Keys(triggers), std::set<std::string>{th});
    const UniValue& summary = find_value(triggers, th);
    EXPECT_EQ(summary.getKeys(),
              (std::vector<std::string>{"DataHex", "DataString", "Hash", "CollateralHash", "ObjectType", "CreationTime",
                                        "SigningMasternode", "AbsoluteYesCount", "YesCount", "NoCount", "AbstainCount",
                                        "fBlockchainValidity", "IsValidReason", "fCachedValid", "fCachedFunding",
                                        "fCachedDelete", "fCachedEndorsed"}));
    EXPECT_EQ(find_value(summary, "SigningMasternode").get_str(), mn.ToHashIndexString());
    EXPECT_EQ(find_value(summary, "CollateralHash").get_str(), std::string(64, '0'));
    EXPECT_EQ(find_value(summary, "ObjectType").get_int(), GOVERNANCE_OBJECT_TRIGGER);
    EXPECT_EQ(find_value(summary, "CreationTime").get_int64(), NOW - 20);
    EXPECT_EQ(find_value(summary, "YesCount").get_int(), 2);
    EXPECT_EQ(find_value(summary, "AbsoluteYesCount").get_int(), 2);
    EXPECT_TRUE(find_value(summary, "fBlockchainValidity").get_bool());
    EXPECT_EQ(find_value(summary, "IsValidReason").get_str(), "");

    // The list just now set the diff's start: the older objects are not in it, a newer one is.
    EXPECT_EQ(Call("[\"diff\", \"all\", \"all\"]").write(), "{}");
    const CGovernanceObject later = Trigger(mn, 1500, AddressOf(42), "1", NOW);
    ASSERT_TRUE(Add(later));
    EXPECT_EQ(Keys(Call("[\"diff\", \"all\", \"all\"]")), std::set<std::string>{later.ComputeHash().ToString()});

    const UniValue got = Call("[\"get\", \"" + th + "\"]");
    EXPECT_EQ(got.getKeys(),
              (std::vector<std::string>{"DataHex", "DataString", "Hash", "CollateralHash", "ObjectType", "CreationTime",
                                        "SigningMasternode", "FundingResult", "ValidResult", "DeleteResult",
                                        "EndorsedResult", "fLocalValidity", "IsValidReason", "fCachedValid",
                                        "fCachedFunding", "fCachedDelete", "fCachedEndorsed"}));
    EXPECT_EQ(find_value(got, "DataString").get_str(), trigger.GetDataString());
    EXPECT_EQ(find_value(got, "FundingResult").write(),
              "{\"AbsoluteYesCount\":2,\"YesCount\":2,\"NoCount\":0,\"AbstainCount\":0}");
    EXPECT_EQ(find_value(got, "ValidResult").write(),
              "{\"AbsoluteYesCount\":0,\"YesCount\":0,\"NoCount\":0,\"AbstainCount\":0}");

    const UniValue votes = Call("[\"getvotes\", \"" + th + "\"]");
    EXPECT_EQ(votes.size(), 2u);
    const COutPoint voter = TestOutpoint(100, 0x21);
    const UniValue one =
        Call("[\"getcurrentvotes\", \"" + th + "\", \"" + voter.hash.ToString() + "\", \"" + std::to_string(voter.n) + "\"]");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NE(one[0].get_str().find(":YES:FUNDING"), std::string::npos) << one[0].get_str();
    EXPECT_EQ(Call("[\"getcurrentvotes\", \"" + th + "\"]").size(), 2u);
}

TEST_F(GobjectStoreTest, VoteManySignsWithTheFileKeysAndReportsTheManagersRefusal)
{
    const CGovernanceObject watchdog = Watchdog(mn, NOW - 10);
    ASSERT_TRUE(Add(watchdog));
    const std::string wh = watchdog.ComputeHash().ToString();
    ListFixtureMasternode();
    masternodeConfFile.AddEntry("mn1", "10.0.0.1:19999", CBase58Secret(key).ToString(), mn.hash.ToString(),
                                std::to_string(mn.n));

    EXPECT_EQ(Call("[\"vote-many\", \"" + wh + "\", \"funding\", \"yes\"]").write(),
              "{\"overall\":\"Voted successfully 1 time(s) and failed 0 time(s).\",\"detail\":{\"mn1\":{\"result\":"
              "\"success\"}}}");
    {
        LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
        EXPECT_EQ(g_governanceManager.FindObject(watchdog.ComputeHash())->GetYesCount(VOTE_SIGNAL_FUNDING), 1);
    }

    // A second vote on the signal too soon after the first, and a custom signal the manager does not take.
    list.fRateChecks = true;
    const struct {
        const char* signal;
        const char* reason; // part of the manager's message
    } cases[] = {{"funding", "Masternode voting too often"}, {"17", "Unsupported vote signal"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const UniValue reply = Call("[\"vote-alias\", \"" + wh + "\", \"" + c.signal + "\", \"no\", \"mn1\"]");
        EXPECT_EQ(find_value(reply, "overall").get_str(), "Voted successfully 0 time(s) and failed 1 time(s).");
        const UniValue& status = find_value(find_value(reply, "detail"), "mn1");
        EXPECT_EQ(find_value(status, "result").get_str(), "failed");
        EXPECT_NE(find_value(status, "errorMessage").get_str().find(c.reason), std::string::npos)
            << find_value(status, "errorMessage").get_str();
    }
    LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
    EXPECT_EQ(g_governanceManager.FindObject(watchdog.ComputeHash())->GetYesCount(VOTE_SIGNAL_FUNDING), 1);
    EXPECT_EQ(g_governanceManager.FindObject(watchdog.ComputeHash())->GetNoCount(VOTE_SIGNAL_FUNDING), 0);
}

} // namespace
