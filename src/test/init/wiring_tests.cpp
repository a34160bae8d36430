#include <init/wiring.h>

#include <appchain/appregistry.h>
#include <masternode/masternode.h>
#include <masternode/mnhooks.h>
#include <masternode/mnman.h>
#include <masternode/sync.h>
#include <mining/powminer.h>
#include <net/net.h>
#include <net/netbase.h>
#include <net/protocol.h>
#include <node/activation.h>
#include <node/chainstate.h>
#include <node/connectblock.h>
#include <node/txverify.h>
#include <p2p/registry.h>
#include <quelmix/mixhooks.h>
#include <spork/spork.h>
#include <storage/blocktree.h>
#include <storage/forkrecords.h>
#include <test/fixtures/chainstate_fixture.h>
#include <test/fixtures/fake_peers.h>
#include <util/hookslot.h>
#include <wallet/quelmixclient.h>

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

// The answers that the miner, the masternode records, the list and the maintenance get from
// the wiring come from their real owners.
TEST_F(WiringTest, MinerRecordListAndMaintenanceAnswersComeFromTheirOwners)
{
    ASSERT_TRUE(WireNode());
    CConnman connman;
    g_masternodeSync.ResetForTesting();
    g_sporkManager.Clear();

    // The miner on main and test builds a block only with a peer, past the initial download and
    // with the masternode data synced; regtest mines alone.
    const auto fSynced = g_powMinerHooks.Get(&CPowMinerHooks::masternodeSynced);
    ASSERT_TRUE(fSynced);
    CConnman withPeer;
    CNode* peer = NewFakePeer(withPeer, "10.0.0.1", false);
    withPeer.AddPeerForTesting(peer);
    struct Case {
        const char* name;
        bool fPeer;
        bool fInitialDownload;
        bool fSynced;
        bool fMainOrTestMay;
    } cases[] = {
        {"no peer", false, false, true, false},
        {"initial download", true, true, true, false},
        {"masternode data not synced", true, false, false, false},
        {"peer, chain and masternode data", true, false, true, true},
    };
    for (const Case& c : cases) {
        g_masternodeSync.ResetForTesting();
        while (c.fSynced && !g_masternodeSync.IsSynced()) g_masternodeSync.SwitchToNextAsset(connman);
        EXPECT_EQ(fSynced(), c.fSynced) << c.name;
        // The regtest genesis tip is old: without the latch the node is in its initial download.
        fIbdLatchedOff = !c.fInitialDownload;
        CConnman* pConnman = c.fPeer ? &withPeer : &connman;
        EXPECT_EQ(MinerMayBuildBlock(Params("test"), pConnman), c.fMainOrTestMay) << c.name;
        EXPECT_EQ(MinerMayBuildBlock(Params("main"), pConnman), c.fMainOrTestMay) << c.name;
        EXPECT_TRUE(MinerMayBuildBlock(Params("regtest"), pConnman)) << c.name;
    }
    fIbdLatchedOff = false;
    bool fUpdate = false;
    FinalizePeer(peer->nPeerId, fUpdate);

    // A watchdog-expired masternode is paid until the spork that requires the watchdog is on.
    CMasternode mn;
    mn.nState = CMasternode::MASTERNODE_WATCHDOG_EXPIRED;
    EXPECT_TRUE(mn.IsPayable());
    ASSERT_TRUE(g_sporkManager.SetPrivKey(std::string("cVmmRa8UB6pvAwNN9eVXps15enbs4dd4euteBAmQcBNnWWKm4wTd")));
    ASSERT_TRUE(g_sporkManager.SignAndRelaySpork(SPORK_14_REQUIRE_VIGILOR_FLAG, 0, connman));
    EXPECT_TRUE(mnhooks::IsSporkActive(SPORK_14_REQUIRE_VIGILOR_FLAG));
    EXPECT_FALSE(mn.IsPayable());

    // Without a mixing session no masternode connection is kept for one; with one, its masternode's.
    const auto fMixing = mnodeman.listHooks.Get().mixingMasternode;
    ASSERT_TRUE(fMixing);
    CNetworkEndpoint addr;
    EXPECT_FALSE(fMixing(addr));
    const CNetworkEndpoint session = ParseEndpointNumeric("10.1.2.3:9999", 0);
    g_quelmixClient.SetMixingMasternode(true, session);
    EXPECT_TRUE(fMixing(addr));
    EXPECT_EQ(addr, session);
    g_quelmixClient.ClearSession();
    EXPECT_FALSE(fMixing(addr));

    // The maintenance's instant-lock clean-up is the lock manager's (ZaplockManagerTest shows it
    // removing a candidate).
    EXPECT_TRUE(GetQuelmixHooks().instantLockCleanUp);

    g_sporkManager.Clear();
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
