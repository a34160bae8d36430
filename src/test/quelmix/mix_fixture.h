/*
 * Lets mixing code run in one process as a masternode, with its outgoing messages recorded for the
 * test to inspect. SetUp installs a local-masternode callback and a message observer that both
 * point into the fixture; tests then add peers with NewPeer, build spends with MakeCollateral and
 * look at the replies in sent or through Count. TearDown detaches the observer before it takes
 * down the peers and the base chain.
 */
#ifndef VESK_TEST_QUELMIX_MIX_FIXTURE_H
#define VESK_TEST_QUELMIX_MIX_FIXTURE_H

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/txcheck.h>
#include <consensus/versionbits.h>
#include <mempool/accept.h>
#include <mempool/txmempool.h>
#include <p2p/messages.h>
#include <net/net.h>
#include <net/netbase.h>
#include <p2p/peerstate.h>
#include <node/flush.h>
#include <node/chainstate.h>
#include <policy/policy.h>
#include <quelmix/mixhooks.h>
#include <quelmix/quelmix.h>
#include <script/standard.h>
#include <storage/coins.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/fake_peers.h>
#include <test/fixtures/index_chain_fixture.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/policy_fixture.h>
#include <util/time.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

/**
 * The shared index chain with the node's pool, fake peers without sockets whose sent messages
 * are captured, and a local masternode of key 50 on the outpoint LocalOutpoint().
 */
class MixFixture : public IndexChainTest
{
protected:
    struct Sent {
        int peer;
        std::string command;
        std::string payload;
    };

    void SetUp() override
    {
        // Set ahead of the base setup, so whatever that runs already sees the masternode flag.
        fRunAsMasternode = true;
        IndexChainTest::SetUp();
        CQuelmix::InitDenominations();
        CQuelmix::ClearBroadcastTxes();
        CQuelmixHooks hooks;
        hooks.localMasternode = [this](COutPoint& outpoint, CPubKey& pubKey, CKey& key) {
            outpoint = LocalOutpoint();
            key = m_mnKey;
            pubKey = m_mnKey.DerivePubKey();
            return true;
        };
        // Fake mixing answers, not the wiring: the cases count and steer each call.
        SetQuelmixHooks(hooks);
        SetSentMessageObserver([this](const CNode& node, const std::string& cmd, int, const std::string& p) {
            sent.push_back(Sent{node.nPeerId, cmd, p});
        });
    }
    void TearDown() override
    {
        // Detached first, so nothing sent while the peers end reaches the record through this
        // fixture's pointer.
        SetSentMessageObserver(nullptr);
        // Needs the live connection manager, so it comes before the reset below.
        EndPeerStates(*connman);
        connman.reset();
        SetQuelmixHooks({});
        CQuelmix::ClearBroadcastTxes();
        g_txMemPool.Clear();
        IndexChainTest::TearDown();
        SetCommandLine({});
        fRunAsMasternode = false;
    }

    static COutPoint LocalOutpoint() { return COutPoint(NumberedHash(0xabcdef), 1); }
    static CScript PayToKey(unsigned char seed) { return BuildScriptForDestination(FixedKey(seed).DerivePubKey().GetID()); }

    /** A collateral spending a fresh free coin to one key-hash output, paying the fee. */
    CTransaction MakeCollateral(CAmount fee, unsigned char seed = 9)
    {
        // The fee is what the output leaves out: a fee of one MIXING_COLLATERAL pays three back. A
        // fee above four would make the output negative.
        const CAmount value = 4 * MIXING_COLLATERAL;
        CMutableTransaction m;
        m.nVersion = 103;
        m.vin.push_back(FreeInput(AddCoin(value)));
        m.vout.emplace_back(value - fee, PayToKey(seed));
        return CTransaction(m);
    }

    CNode* NewPeer(int version = PEER_PROTOCOL_VERSION)
    {
        // The counter is raised before use, so the first peer's address ends in 1; past 255 peers
        // in a test the text is no longer a valid IPv4 address.
        CNode* node = NewFakePeer(*connman, "10.9.0." + std::to_string(++nPeers), false);
        node->nPeerVersion = version;
        // No version messages are exchanged, so the peer's version and finished handshake are set
        // by hand before it is added.
        node->fHandshakeDone = true;
        connman->AddPeerForTesting(node);
        return node;
    }
    size_t Count(const std::string& command) const
    {
        size_t n = 0;
        // The comparison adds 0 or 1. The total covers all peers since the record was last empty,
        // so a test of one step compares counts before and after.
        for (const Sent& s : sent) n += s.command == command;
        return n;
    }

    const CKey m_mnKey = FixedKey(50);
    std::unique_ptr<CConnman> connman = std::make_unique<CConnman>();
    std::vector<Sent> sent;
    int nPeers = 0;
};

#endif // VESK_TEST_QUELMIX_MIX_FIXTURE_H
