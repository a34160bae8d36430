// The list's network side: the whole-list answer to "mxeg" over 5,000 entries (two inventory
// items per entry and the count), and the intake of "mnb" messages up to the collateral
// lookup (read, address and time checks, the signature, the coins lookup), which every new
// announcement costs before it can be listed.

#include <bench/elliptic_curve.h>
#include <bench/mnlist_fixture.h>
#include <key/key.h>
#include <masternode/mnman.h>
#include <net/net.h>
#include <net/netbase.h>
#include <net/protocol.h>
#include <primitives/streams.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {
using namespace mnlist_fixture;

constexpr int ANNOUNCEMENTS = 64;

CNode* AddPeer(CConnman& connman)
{
    CNode* node = new CNode(connman.NewPeerId(), NODE_NETWORK, 0, INVALID_SOCKET,
                            CPeerAddress(ParseEndpointNumeric("10.20.30.40", 5555), NODE_NETWORK), "", true, false);
    node->nPeerVersion = 70210;
    node->fHandshakeDone = true;
    connman.AddPeerForTesting(node);
    return node;
}

void Masternode_ListAnswer5000(benchmark::State& state)
{
    auto man = MakeManager("main");
    AddEntries(*man, LIST_SIZE);
    CConnman connman;
    CNode* peer = AddPeer(connman);
    CDataStream request(SER_NETWORK, 70210);
    request << CTxIn();
    for (auto _ : state) {
        {
            // A private peer may ask once per connection; each round stands for a new one.
            LockGuard<RecursiveMutex> lock(man->cs);
            man->setListAnsweredPeers.clear();
        }
        CDataStream payload = request;
        man->HandleMessage(peer, NetMsgType::MNLISTGET, payload, connman);
        LockGuard<RecursiveMutex> lock(peer->cs_inventoryQueue);
        if (peer->vInventoryQueue.size() != 2 * LIST_SIZE) state.SkipWithError("not two items per entry");
        peer->vInventoryQueue.clear();
    }
    state.SetItemsProcessed(state.iterations() * LIST_SIZE);
}

void Masternode_AnnouncementIntake(benchmark::State& state)
{
    EnsureEllipticCurve();
    // Every address is usable on regtest, so each round reaches the signature.
    auto man = MakeManager("regtest");
    std::vector<std::string> payloads;
    for (int i = 0; i < ANNOUNCEMENTS; i++) {
        CKey keyCollateral;
        keyCollateral.GenerateNew(true);
        CKey keyMasternode;
        keyMasternode.GenerateNew(true);
        CMasternodeBroadcast mnb(ParseEndpointNumeric("1.2.3." + std::to_string(i + 1), 19999),
                                 COutPoint(HashOf("unlisted", i), 0), keyCollateral.DerivePubKey(),
                                 keyMasternode.DerivePubKey(), 70210);
        if (!mnb.Sign(keyCollateral)) {
            state.SkipWithError("signing failed");
            return;
        }
        CDataStream ss(SER_NETWORK, 70210);
        ss << mnb;
        payloads.push_back(ss.str());
    }
    CConnman connman;
    CNode* peer = AddPeer(connman);
    size_t n = 0;
    for (auto _ : state) {
        const std::string& bytes = payloads[n++ % payloads.size()];
        CDataStream payload(bytes.data(), bytes.data() + bytes.size(), SER_NETWORK, 70210);
        man->HandleMessage(peer, NetMsgType::MNANNOUNCE, payload, connman);
    }
    if (man->size() != 0) state.SkipWithError("an announcement without collateral was listed");
    {
        // Refused announcements are not remembered: each round did the whole intake again.
        LockGuard<RecursiveMutex> lock(man->cs);
        if (!man->mapSeenAnnouncements.empty()) state.SkipWithError("a refused announcement was kept as seen");
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(Masternode_ListAnswer5000)->Unit(benchmark::kMillisecond);
BENCHMARK(Masternode_AnnouncementIntake)->Unit(benchmark::kMicrosecond);

} // namespace
