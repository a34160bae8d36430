#include <node/mixlisthooks.h>

#include <masternode/masternode.h>
#include <masternode/mnman.h>
#include <net/netbase.h>
#include <quelmix/mixhooks.h>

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

class MixListHooksTest : public ::testing::Test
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
        InstallMixingListHooks(man);
    }
    void TearDown() override { SetQuelmixHooks(CQuelmixHooks()); }

    CMasternodeMan man;
    int m_paymentCleanUps = 0;
};

} // namespace

// A session's accept request and a received mixing broadcast both look their masternode up:
// without the list behind the hook every one of them was refused as unlisted.
TEST_F(MixListHooksTest, LookupsAndMixingMarksReachTheList)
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
