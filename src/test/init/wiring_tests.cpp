#include <init/wiring.h>

#include <appchain/appregistry.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/activation.h>
#include <node/connectblock.h>
#include <node/txverify.h>
#include <p2p/registry.h>
#include <storage/blocktree.h>
#include <storage/forkrecords.h>
#include <test/fixtures/chainstate_fixture.h>
#include <util/hookslot.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class WiringTest : public ChainStateFixture
{
protected:
    void TearDown() override
    {
        ClearAllHookTablesForTesting();
        PeerMessages().Clear();
        ChainStateFixture::TearDown();
    }
};

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// The node's one wiring function leaves no required answer empty on a regtest node.
TEST_F(WiringTest, FillsEveryRequiredEntry)
{
    ClearAllHookTablesForTesting();
    ASSERT_FALSE(MissingRequiredHooks().empty());
    EXPECT_TRUE(WireNode()) << "no peer message has two owners";
    EXPECT_EQ(MissingRequiredHooks(), std::vector<std::string>{});
    // The peer logic's own commands and the subsystems' come from the same wiring.
    EXPECT_FALSE(PeerMessages().CommandOwner("version").empty());
    EXPECT_FALSE(PeerMessages().CommandOwner("spork").empty());
    EXPECT_FALSE(PeerMessages().InventoryOwner(MSG_MASTERNODE_PING).empty());
}

// Each not-yet-wired name is a real entry that is still empty after the wiring: once an entry
// is installed, its line on the list must go.
TEST_F(WiringTest, NotYetWiredListNamesEmptyEntries)
{
    ASSERT_TRUE(WireNode());
    const std::vector<std::string> entries = ListHookEntries();
    const std::vector<std::string> empty = ListEmptyRequiredHooks();
    for (const std::string& name : NotYetWiredHooks()) {
        EXPECT_TRUE(Contains(entries, name)) << name << " is no entry of any table";
        EXPECT_TRUE(Contains(empty, name)) << name << " is installed: take it off the not-yet list";
    }
}

namespace {

class WiringChainTxTest : public WiringTest, public ::testing::WithParamInterface<bool>
{
protected:
    void TearDown() override
    {
        g_fTxIndexEnabled = true;
        WiringTest::TearDown();
    }
};

} // namespace

// The registry reads a mined transaction, with its block's height, while that block is on the
// active chain: through the transaction index or, without it, through the unspent coins.
TEST_P(WiringChainTxTest, RegistryReadsMinedTransactionsOfTheActiveChainOnly)
{
    g_fTxIndexEnabled = GetParam();
    ASSERT_TRUE(WireNode());
    const TestChainBuilder::Entry* a1 = m_builder->Extend(m_builder->Genesis(), {}, 1);
    const TestChainBuilder::Entry* a2 = m_builder->Extend(a1, {}, 1);
    for (const TestChainBuilder::Entry* entry : {a1, a2}) {
        ASSERT_TRUE(ProcessNewBlock(Params(), &entry->block, true, nullptr, nullptr));
    }
    const uint256 mined = a2->block.vtx[0].GetHash();
    CTransaction tx;
    int32_t nHeight = -1;
    ASSERT_TRUE(GetAppTransaction(mined, tx, &nHeight, false));
    EXPECT_EQ(tx.GetHash(), mined);
    EXPECT_EQ(nHeight, 2);
    EXPECT_FALSE(GetAppTransaction(uint256S("01"), tx, &nHeight, false));

    // A longer branch takes the block off the chain, and its transactions with it.
    const TestChainBuilder::Entry* b = m_builder->Genesis();
    for (int i = 0; i < 3; i++) {
        b = m_builder->Extend(b, {}, 2);
        ASSERT_TRUE(ProcessNewBlock(Params(), &b->block, true, nullptr, nullptr));
    }
    ASSERT_EQ(Tip(), Known(b));
    EXPECT_FALSE(GetAppTransaction(mined, tx, &nHeight, false));
}

INSTANTIATE_TEST_SUITE_P(TxIndex, WiringChainTxTest, ::testing::Bool());

// Without the transaction index, an add issue whose outputs are all spent is read from the block
// the asset index names: the sum of earlier add issues never fails for want of it.
TEST_F(WiringChainTxTest, SpentAddIssueIsReadFromItsBlockWithoutTheTransactionIndex)
{
    g_fTxIndexEnabled = false;
    ASSERT_TRUE(WireNode());
    std::vector<const TestChainBuilder::Entry*> chain{m_builder->Genesis()};
    for (int h = 1; h <= COINBASE_MATURITY; h++) chain.push_back(m_builder->Extend(chain.back()));
    const CTransaction spent(m_builder->Spend(chain[1]->block.vtx[0], 0));
    chain.push_back(m_builder->Extend(chain.back(), {CMutableTransaction(spent)}));
    const int32_t nSpentHeight = static_cast<int32_t>(chain.size()) - 1;
    chain.push_back(m_builder->Extend(chain.back(), {m_builder->Spend(spent, 0)}));
    for (size_t i = 1; i < chain.size(); i++) ASSERT_TRUE(ProcessNewBlock(Params(), &chain[i]->block, true, nullptr, nullptr));
    ASSERT_EQ(Tip(), Known(chain.back()));
    CTransaction tx;
    ASSERT_FALSE(GetAppTransaction(spent.GetHash(), tx, nullptr, false)) << "the coins still find it: the test shows nothing";

    uint256 assetId;
    assetId.begin()[0] = 0xad;
    const CAssetTx_IndexKey key(assetId, "admin", ASSET_TX_CLASS_ADD_ISSUE, COutPoint(spent.GetHash(), 0));
    int64_t nAmount = -1;
    ASSERT_TRUE(g_pBlockIndexDB->WriteAssetTxIndex({{key, nSpentHeight}}));
    EXPECT_TRUE(GetAddedIssueAmount(assetId, false, nAmount));
    EXPECT_EQ(nAmount, 0) << "the transaction carries no add issue";
    // An entry naming a block that does not hold the transaction still fails.
    ASSERT_TRUE(g_pBlockIndexDB->WriteAssetTxIndex({{key, nSpentHeight - 1}}));
    EXPECT_FALSE(GetAddedIssueAmount(assetId, false, nAmount));
}

// A block's new assets are announced once the masternode sync is past its waiting stage.
TEST_F(WiringTest, AssetNoticeWaitsForTheMasternodeSync)
{
    ASSERT_TRUE(WireNode());
    g_masternodeSync.ResetForTesting();
    const MasternodeSyncQuery pastWaiting = g_connectBlockHooks.Get(&CConnectBlockHooks::masternodeSyncPastWaiting);
    ASSERT_TRUE(pastWaiting);
    CConnman connman;
    EXPECT_FALSE(pastWaiting()) << "initial stage";
    g_masternodeSync.SwitchToNextAsset(connman);
    EXPECT_FALSE(pastWaiting()) << "waiting stage";
    g_masternodeSync.SwitchToNextAsset(connman);
    EXPECT_TRUE(pastWaiting()) << "masternode list stage";
    g_masternodeSync.ResetForTesting();
}
