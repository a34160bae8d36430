/*
 * Sends signed mixing broadcasts through HandleTx and checks that the pool, the broadcast store,
 * the fee deltas and the inventory answers agree afterwards. A broadcast first passes the
 * installed handler, which uses the masternode hooks, and then the pool; only one that the pool
 * accepts is stored and can be served. The reject filter, the handler, the message owners and the
 * fee deltas are global, so each test resets or removes them.
 */
#include <init/peermessages.h>
#include <p2p/registry.h>
#include <p2p/peerstate.h>
#include <p2p/txrelay.h>
#include <quelmix/quelmix.h>
#include <test/quelmix/mix_fixture.h>

#include <gtest/gtest.h>

namespace {

/** The peer logic's transaction handler with the mixing broadcast checks and the subsystems' inventory installed. */
class MixingRelayTest : public MixFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the hooks copied below are the ones it installed.
        MixFixture::SetUp();
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            if (!recentRejects) recentRejects.reset(new CRollingTxFilter(1000, 0.000001));
            // The filter outlives a test. Without the reset, a transaction refused earlier could
            // still be remembered when the next test builds the same one.
            recentRejects->Reset();
        }
        SetMixingBroadcastHandler(ReadIncomingMixingBroadcast);
        ASSERT_TRUE(RegisterPeerMessageOwners(PeerMessages()));
        CQuelmixHooks hooks = GetQuelmixHooks();
        hooks.lookupMasternode = [this](const COutPoint& o, CQuelmixMasternodeInfo& info) {
            if (o != LocalOutpoint()) return false;
            info.pubKeyMasternode = m_mnKey.DerivePubKey();
            // The flag is read at each lookup, so a test can change the masternode's permission
            // between two messages.
            info.fAllowMixingTx = fAllowMixing;
            return true;
        };
        hooks.disallowMixing = [this](const COutPoint&) { fAllowMixing = false; };
        SetQuelmixHooks(hooks);
        peer = NewPeer();
    }
    void TearDown() override
    {
        SetMixingBroadcastHandler(nullptr);
        PeerMessages().Clear();
        // The pool's priorities outlive its entries; the next test builds the same transactions.
        for (const uint256& hash : made) g_txMemPool.ForgetTxDeltas(hash);
        MixFixture::TearDown();
    }
    // Builds a signed broadcast that spends a coin of DENOM and pays DENOM - fee. A negative fee
    // overspends: -1 pays 1000011 from 1000010. The hash is noted so that TearDown can drop its
    // priority.
    CMurmsendBroadcastTx Broadcast(CAmount fee)
    {
        CMutableTransaction m;
        m.nVersion = 103;
        m.vin.push_back(FreeInput(AddCoin(DENOM)));
        m.vout.emplace_back(DENOM - fee, PayToKey(5));
        CMurmsendBroadcastTx b(CTransaction(m), LocalOutpoint(), NOW);
        EXPECT_TRUE(b.Sign());
        made.push_back(b.tx.GetHash());
        return b;
    }
    bool Receive(const CMurmsendBroadcastTx& b)
    {
        CDataStream s(SER_NETWORK, PEER_PROTOCOL_VERSION);
        s << b;
        return HandleTx(peer, NetMsgType::MIXTX, s, *connman);
    }
    static CAmount FeeDelta(const uint256& hash)
    {
        double dPriority = 0;
        CAmount nFee = 0;
        g_txMemPool.ApplyTxDeltas(hash, dPriority, nFee);
        return nFee;
    }
    static constexpr CAmount DENOM = 1000010;
    bool fAllowMixing = true;
    CNode* peer = nullptr;
    std::vector<uint256> made;
};

TEST_F(MixingRelayTest, AcceptedBroadcastIsPooledStoredAndServed)
{
    const CMurmsendBroadcastTx b = Broadcast(10000);
    EXPECT_TRUE(Receive(b));
    EXPECT_EQ(g_txMemPool.Size(), 1u);
    const CMurmsendBroadcastTx stored = CQuelmix::FindBroadcastTx(b.tx.GetHash());
    ASSERT_TRUE(stored.IsKnown());
    EXPECT_EQ(stored.vchSig, b.vchSig);
    EXPECT_FALSE(fAllowMixing) << "its masternode may not send the next one yet";
    EXPECT_EQ(FeeDelta(b.tx.GetHash()), MIXING_FEE_DELTA);

    const CInv item(MSG_MIXTX, b.tx.GetHash());
    bool fHave = false;
    EXPECT_TRUE(PeerMessages().HaveInventory(item, fHave));
    EXPECT_TRUE(fHave);
    bool fAnswered = false;
    EXPECT_TRUE(PeerMessages().ServeInventory(item, peer, *connman, fAnswered));
    EXPECT_TRUE(fAnswered);
    ASSERT_EQ(Count(NetMsgType::MIXTX), 1u);
    CDataStream relayed(SER_NETWORK, PEER_PROTOCOL_VERSION);
    EXPECT_TRUE(WriteMixingBroadcast(b.tx.GetHash(), relayed));
    EXPECT_EQ(std::string(relayed.begin(), relayed.end()), sent.back().payload) << "relayed in its stored form";
    // The return value says that the item type has an owner, and fAnswered whether the item was
    // found. It is still true from the call before, so the owner must clear it.
    EXPECT_TRUE(PeerMessages().ServeInventory(CInv(MSG_MIXTX, uint256S("77")), peer, *connman, fAnswered));
    EXPECT_FALSE(fAnswered);

    EXPECT_TRUE(Receive(b)) << "a known one is skipped";
    EXPECT_EQ(g_txMemPool.Size(), 1u);
}

TEST_F(MixingRelayTest, RefusedBroadcastsLeaveNothingBehind)
{
    CMurmsendBroadcastTx forged = Broadcast(10000);
    forged.sigTime++;
    EXPECT_FALSE(Receive(forged));
    EXPECT_EQ(g_txMemPool.Size(), 0u);
    // A zero delta shows that the signature is checked before any priority is given.
    EXPECT_EQ(FeeDelta(forged.tx.GetHash()), 0);

    // Spends more than it has: the pool refuses it, and its priority goes again.
    const CMurmsendBroadcastTx overspent = Broadcast(-1);
    // True here does not mean pooled: the broadcast passed its own checks, and the pool refused
    // the transaction afterwards.
    EXPECT_TRUE(Receive(overspent));
    EXPECT_EQ(g_txMemPool.Size(), 0u);
    EXPECT_FALSE(CQuelmix::FindBroadcastTx(overspent.tx.GetHash()).IsKnown());
    EXPECT_EQ(FeeDelta(overspent.tx.GetHash()), 0);

    // Its masternode already sent one: skipped before the pool sees it.
    fAllowMixing = false;
    const CMurmsendBroadcastTx early = Broadcast(10000);
    EXPECT_TRUE(Receive(early));
    EXPECT_EQ(g_txMemPool.Size(), 0u);

    // A locked output is refused by the fork's rules whatever the checks would say.
    fAllowMixing = true;
    CMurmsendBroadcastTx locked = Broadcast(10000);
    CMutableTransaction m(locked.tx);
    m.vout[0].nUnlockedHeight = 500;
    locked.tx = CTransaction(m);
    EXPECT_FALSE(Receive(locked));
    // The flag would be false if disallowMixing had run, so a broadcast refused this way does not
    // use up its masternode's turn.
    EXPECT_TRUE(fAllowMixing);
}

} // namespace
