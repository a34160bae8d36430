#include <init/wiring.h>

#include <masternode/masternode.h>
#include <masternode/mnhooks.h>
#include <masternode/mnman.h>
#include <masternode/sync.h>
#include <mining/powminer.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/chainstate.h>
#include <p2p/registry.h>
#include <quelmix/mixhooks.h>
#include <spork/spork.h>
#include <test/fixtures/chainstate_fixture.h>
#include <test/fixtures/fake_peers.h>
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

    // Without a mixing client no masternode connection is kept for one.
    const auto fMixing = mnodeman.listHooks.Get().mixingMasternode;
    ASSERT_TRUE(fMixing);
    CNetworkEndpoint addr;
    EXPECT_FALSE(fMixing(addr));

    // The maintenance's instant-lock clean-up is the lock manager's (ZaplockManagerTest shows it
    // removing a candidate).
    EXPECT_TRUE(GetQuelmixHooks().instantLockCleanUp);

    g_sporkManager.Clear();
    g_masternodeSync.ResetForTesting();
}
