#ifndef VESK_TEST_QUELMIX_MIX_FIXTURE_H
#define VESK_TEST_QUELMIX_MIX_FIXTURE_H

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/txcheck.h>
#include <consensus/versionbits.h>
#include <mempool/accept.h>
#include <mempool/txmempool.h>
#include <net/messages.h>
#include <net/net.h>
#include <net/netbase.h>
#include <net/peerstate.h>
#include <node/flush.h>
#include <node/validation.h>
#include <policy/policy.h>
#include <quelmix/mixhooks.h>
#include <quelmix/quelmix.h>
#include <script/standard.h>
#include <storage/coins.h>
#include <test/fixtures/environment.h>
#include <test/fixtures/key_fixture.h>
#include <test/fixtures/policy_fixture.h>
#include <util/time.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

/**
 * A regtest chain of 200 entries as the active chain, a coins tip over an empty stand-in for
 * the coin database, the node's pool, fake peers without sockets whose sent messages are
 * captured, and a local masternode of key 50 on the outpoint LocalOutpoint().
 */
class MixFixture : public EllipticCurveTest
{
protected:
    static constexpr int64_t NOW = 1700000000;
    static constexpr int TIP_HEIGHT = 199;

    struct Sent {
        int peer;
        std::string command;
        std::string payload;
    };

    void SetUp() override
    {
        SetCommandLine({"-masternode"});
        SelectChainParams("regtest");
        SetMockedTime(NOW);
        BuildChain();
        g_pChainStateCache = &m_tip;
        g_minRelayFeeRate = CFeePerKb(DEFAULT_MIN_RELAY_TX_FEE);
        ResetFreeRateLimiter();
        ResetFlushState();
        CQuelmix::InitDenominations();
        CQuelmix::ClearBroadcastTxes();
        CQuelmixHooks hooks;
        hooks.localMasternode = [this](COutPoint& outpoint, CPubKey& pubKey, CKey& key) {
            outpoint = LocalOutpoint();
            key = m_mnKey;
            pubKey = m_mnKey.DerivePubKey();
            return true;
        };
        SetQuelmixHooks(hooks);
        SetSentMessageObserver([this](const CNode& node, const std::string& cmd, int, const std::string& p) {
            sent.push_back(Sent{node.nPeerId, cmd, p});
        });
    }
    void TearDown() override
    {
        SetSentMessageObserver(nullptr);
        connman.reset();
        SetQuelmixHooks({});
        CQuelmix::ClearBroadcastTxes();
        g_txMemPool.Clear();
        g_pChainStateCache = nullptr;
        ResetFreeRateLimiter();
        ResetFlushState();
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            ClearBlockIndexEntries();
            g_deploymentStateCache.Clear();
        }
        g_nChainHeight = -1;
        SetMockedTime(0);
        SelectChainParams("main");
        SetCommandLine({});
    }

    static uint256 NumberedHash(uint32_t n)
    {
        uint256 h;
        for (int i = 0; i < 4; i++) h.begin()[i] = static_cast<unsigned char>(n >> (8 * i));
        h.begin()[31] = 0x5a;
        return h;
    }
    static COutPoint LocalOutpoint() { return COutPoint(NumberedHash(0xabcdef), 1); }

    void BuildChain()
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        ClearBlockIndexEntries();
        g_deploymentStateCache.Clear();
        CBlockIndex* prev = nullptr;
        for (int h = 0; h <= TIP_HEIGHT; h++) {
            CBlockIndex* p = FindOrAddBlockIndex(NumberedHash(h + 1));
            p->pprev = prev;
            p->nHeight = h;
            p->nTime = static_cast<uint32_t>(NOW - 60 * (TIP_HEIGHT - h) - 60);
            p->nBits = 0x207fffff;
            p->nVersion = VERSIONBITS_TOP_BITS;
            p->SetSkipPointer();
            prev = p;
        }
        chainActive.SetTipIndex(prev);
        g_nChainHeight = TIP_HEIGHT;
        m_tip.SetBestBlock(prev->GetBlockHash());
    }

    /** A chain transaction at height 10 with the outputs, in the coin database. */
    CTransaction AddChainTx(const std::vector<CTxOut>& outs)
    {
        CMutableTransaction m;
        m.nVersion = 103;
        m.vin.emplace_back(NumberedHash(0x100000 + m_nextId++), 0);
        m.vout = outs;
        const CTransaction tx(m);
        CCoinsEditHandle h = m_db.EditNewCoins(tx.GetHash());
        h->FromTransaction(tx, 10);
        return tx;
    }
    /** A coin anyone can spend (pay to the script hash of OP_TRUE). */
    COutPoint AddFreeCoin(CAmount value) { return COutPoint(AddChainTx({CTxOut(value, p2sh)}).GetHash(), 0); }
    CTxIn FreeInput(const COutPoint& prevout) const
    {
        return CTxIn(prevout, CScript() << std::vector<unsigned char>(redeem.begin(), redeem.end()));
    }
    static CScript PayToKey(unsigned char seed) { return BuildScriptForDestination(FixedKey(seed).DerivePubKey().GetID()); }

    /** A collateral spending a fresh free coin to one key-hash output, paying the fee. */
    CTransaction MakeCollateral(CAmount fee, unsigned char seed = 9)
    {
        const CAmount value = 4 * MIXING_COLLATERAL;
        CMutableTransaction m;
        m.nVersion = 103;
        m.vin.push_back(FreeInput(AddFreeCoin(value)));
        m.vout.emplace_back(value - fee, PayToKey(seed));
        return CTransaction(m);
    }

    CNode* NewPeer(int version = PEER_PROTOCOL_VERSION)
    {
        CNetworkAddress a;
        EXPECT_TRUE(ResolveHostAddress("10.9.0." + std::to_string(++nPeers), a, false));
        CNode* node = new CNode(connman->NewPeerId(), NODE_NETWORK, 0, INVALID_SOCKET,
                                CPeerAddress(CNetworkEndpoint(a, 5555), NODE_NETWORK), "", false, true);
        node->nPeerVersion = version;
        node->fHandshakeDone = true;
        CreatePeerState(*node);
        connman->AddPeerForTesting(node);
        return node;
    }
    size_t Count(const std::string& command) const
    {
        size_t n = 0;
        for (const Sent& s : sent) n += s.command == command;
        return n;
    }

    CCoinsView m_empty;
    CCoinsViewCache m_db{&m_empty};
    CCoinsViewCache m_tip{&m_db};
    const CScript redeem = CScript() << OP_TRUE;
    const CScript p2sh = BuildScriptForDestination(CScriptID(redeem));
    const CKey m_mnKey = FixedKey(50);
    std::unique_ptr<CConnman> connman = std::make_unique<CConnman>();
    std::vector<Sent> sent;
    unsigned int m_nextId = 1;
    int nPeers = 0;
};

#endif // VESK_TEST_QUELMIX_MIX_FIXTURE_H
