#include <init/listviews.h>

#include <governance/masternodeview.h>

#include <masternode/masternode.h>
#include <masternode/mnman.h>
#include <net/netbase.h>
#include <quelmix/mixhooks.h>
#include <zaplock/zaplockview.h>

#include <gtest/gtest.h>

namespace {

COutPoint Outpoint(unsigned char b)
{
    uint256 hash;
    hash.begin()[0] = b;
    return COutPoint(hash, 1);
}

CPubKey SomePubKey()
{
    std::vector<unsigned char> bytes(33, 0x11);
    bytes[0] = 0x02;
    return CPubKey(bytes.begin(), bytes.end());
}

class FeatureListViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CMasternode mn;
        mn.vin = CTxIn(Outpoint(7));
        mn.addr = ParseEndpointNumeric("10.0.0.7", 18333);
        mn.pubKeyMasternode = SomePubKey();
        mn.fTestEntry = true;
        ASSERT_TRUE(man.Add(mn));
        // A hook of another owner, installed before the list's.
        CQuelmixHooks hooks;
        hooks.paymentVoteCleanUp = [this] { m_paymentCleanUps++; };
        SetQuelmixHooks(hooks);
        InstallFeatureListViews(man);
    }
    void TearDown() override
    {
        SetQuelmixHooks(CQuelmixHooks());
        ResetGovernanceMasternodeView();
        ResetZaplockMasternodeView();
    }

    CMasternodeMan man;
    int m_paymentCleanUps = 0;
};

} // namespace

// A session's accept request and a received mixing broadcast both look their masternode up:
// without the list behind the hook every one of them was refused as unlisted.
TEST_F(FeatureListViewsTest, LookupsAndMixingMarksReachTheList)
{
    CQuelmixMasternodeInfo info;
    EXPECT_FALSE(quelmixhooks::LookupMasternode(Outpoint(8), info));
    ASSERT_TRUE(quelmixhooks::LookupMasternode(Outpoint(7), info));
    EXPECT_EQ(info.pubKeyMasternode, SomePubKey());
    EXPECT_EQ(info.addr.ToString(), "10.0.0.7:18333");
    EXPECT_EQ(info.nLastMxq, 0);
    EXPECT_TRUE(info.fAllowMixingTx);

    quelmixhooks::MarkMixingAllowed(Outpoint(7));
    quelmixhooks::MarkMixingAllowed(Outpoint(8)); // unlisted: no mark, no count
    EXPECT_EQ(quelmixhooks::MxqCount(), 1);
    ASSERT_TRUE(quelmixhooks::LookupMasternode(Outpoint(7), info));
    EXPECT_EQ(info.nLastMxq, 1);

    quelmixhooks::DisallowMixing(Outpoint(7));
    ASSERT_TRUE(quelmixhooks::LookupMasternode(Outpoint(7), info));
    EXPECT_FALSE(info.fAllowMixingTx);

    const CQuelmixHooks hooks = GetQuelmixHooks();
    ASSERT_TRUE(hooks.paymentVoteCleanUp);
    hooks.paymentVoteCleanUp();
    EXPECT_EQ(m_paymentCleanUps, 1);
}

// Governance and the instant locks ask the same list: answers never installed had watchdog
// votes go uncounted and a masternode voting both ways for an input never banned.
TEST_F(FeatureListViewsTest, GovernanceAndInstantLocksAskTheSameList)
{
    CPubKey key;
    EXPECT_TRUE(governance::HasMasternode(Outpoint(7)));
    EXPECT_FALSE(governance::HasMasternode(Outpoint(8)));
    ASSERT_TRUE(governance::LookupMasternodeKey(Outpoint(7), key));
    EXPECT_EQ(key, SomePubKey());
    EXPECT_EQ(governance::CountMasternodes(), 1);
    EXPECT_EQ(governance::ListMasternodes(), std::vector<COutPoint>{Outpoint(7)});
    const uint256 object = Outpoint(9).hash;
    EXPECT_TRUE(governance::NoteGovernanceVote(Outpoint(7), object));
    EXPECT_FALSE(governance::NoteGovernanceVote(Outpoint(8), object));
    governance::NoteWatchdogVote(Outpoint(7), 1234567);

    EXPECT_TRUE(zaplockview::HasMasternode(Outpoint(7)));
    EXPECT_FALSE(zaplockview::HasMasternode(Outpoint(8)));
    key = CPubKey();
    ASSERT_TRUE(zaplockview::LookupMasternodeKey(Outpoint(7), key));
    EXPECT_EQ(key, SomePubKey());
    zaplockview::BanByPoSe(Outpoint(7));
    CMasternode mn;
    ASSERT_TRUE(man.GetMasternodeCopy(Outpoint(7), mn));
    EXPECT_EQ(mn.nPoSeScore, CMasternode::POSE_BAN_SCORE);
    EXPECT_EQ(mn.nTimeLastWatchdogVote, 1234567);
}
