// The superblock queries a block check and a block template make, with 1,000 governance objects
// held: 990 triggers for other heights and 10 competing triggers for the height asked, each
// with funding votes.

#include <bench/elliptic_curve.h>
#include <consensus/chainparams.h>
#include <governance/manager.h>
#include <governance/masternodeview.h>
#include <governance/superblock.h>
#include <key/base58.h>
#include <key/key.h>
#include <net/net.h>
#include <script/standard.h>
#include <util/strencodings.h>
#include <util/time.h>

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {
// This is 38 times 16,616, the step used below to space the other triggers' heights.
constexpr int HEIGHT = 631408;
constexpr int64_t NOW = 1700000000;

CKey BenchKey()
{
    unsigned char secret[32];
    for (int i = 0; i < 32; i++) secret[i] = static_cast<unsigned char>(i + 9);
    CKey key;
    key.SetSecret(secret, secret + 32, true);
    return key;
}

// All outpoints share one hash and differ only in the index, which alone tells the masternodes
// apart.
COutPoint Outpoint(uint32_t n)
{
    uint256 hash;
    for (unsigned char* p = hash.begin(); p != hash.end(); ++p) *p = 0x33;
    return COutPoint(hash, n);
}

// Fills the global governance state on construction and empties it on destruction. The view's
// lambdas capture this, so the object must stay in place and alive while the view is installed.
struct Setup {
    CKey key = BenchKey();
    std::map<COutPoint, CPubKey> masternodes;
    CConnman connman;
    std::string address;

    Setup()
    {
        EnsureEllipticCurve();
        SelectChainParams("main");
        SetMockedTime(NOW);
        // All 30 masternodes share one key, so that key can sign the triggers and every vote.
        for (uint32_t i = 0; i < 30; ++i) masternodes[Outpoint(i)] = key.DerivePubKey();
        CGovernanceMasternodeView view;
        view.hasMasternode = [this](const COutPoint& o) { return masternodes.count(o) != 0; };
        view.lookupMasternodeKey = [this](const COutPoint& o, CPubKey& k) {
            auto it = masternodes.find(o);
            if (it == masternodes.end()) return false;
            k = it->second;
            return true;
        };
        view.countEnabled = [this] { return static_cast<int>(masternodes.size()); };
        view.noteGovernanceVote = [](const COutPoint&, const uint256&) { return true; };
        SetGovernanceMasternodeView(view);
        address = CBase58Address(key.DerivePubKey().GetID()).ToString();

        for (int i = 0; i < 1000; ++i) {
            // The first ten triggers compete for HEIGHT. The other 990 are spread over 20 later
            // heights and can never land on it, since the multiplier is at least 1: trigger 10
            // gets 631408 + 16616 * 11 = 814184.
            const int nHeight = i < 10 ? HEIGHT : HEIGHT + 16616 * (1 + i % 20);
            // Each trigger pays the same address twice, 1 and i + 1 coins, so the amounts differ
            // from trigger to trigger and the winner yields two outputs.
            const std::string json = "[[\"trigger\",{\"type\":2,\"event_block_height\":" + std::to_string(nHeight) +
                                     ",\"payment_addresses\":\"" + address + "|" + address + "\",\"payment_amounts\":\"1|" +
                                     std::to_string(i + 1) + "\"}]]";
            CGovernanceObject trigger(uint256(), 1, NOW + i, uint256(), ToHex(json.begin(), json.end()));
            trigger.SetMasternodeOutpoint(Outpoint(0));
            trigger.Sign(key, key.DerivePubKey());
            g_governanceManager.AddGovernanceObject(trigger, connman);
            if (i >= 10) continue;
            // Trigger i gets i + 11 votes, from 11 for the first to 20 for the last, so no two
            // tie. The 30 masternodes are enough for one vote each.
            for (uint32_t v = 0; v <= static_cast<uint32_t>(i) + 10; ++v) {
                CGovernanceVote vote(Outpoint(v), trigger.ComputeHash(), VOTE_SIGNAL_FUNDING, VOTE_OUTCOME_YES);
                vote.Sign(key, key.DerivePubKey());
                CGovernanceException exception;
                g_governanceManager.ProcessVote(nullptr, vote, exception, connman);
            }
        }
    }
    ~Setup()
    {
        {
            // The triggers are cleared under the governance manager's lock, and the inner block
            // releases it before the manager itself is cleared.
            LockGuard<RecursiveMutex> lock(g_governanceManager.cs);
            g_triggerManager.Clear();
        }
        g_governanceManager.Clear();
        // The view must go before the members are destroyed, because its lambdas read the
        // masternodes map.
        ResetGovernanceMasternodeView();
        SetMockedTime(0);
    }
};

void Governance_SuperblockQueriesPerBlock(benchmark::State& state)
{
    Setup setup;
    CMutableTransaction base;
    // A single input with a null outpoint marks the transaction as a coinbase.
    base.vin.emplace_back(COutPoint());
    base.vout.emplace_back(50 * ZELLS_PER_COIN, BuildScriptForDestination(setup.key.DerivePubKey().GetID()));
    bool fAllValid = true;
    for (auto _ : state) {
        // Block template: is it triggered, and its outputs; block check: the same question and the coinbase.
        CMutableTransaction mtx = base;
        std::vector<CTxOut> vout;
        const bool fTriggered = CSuperblockManager::IsSuperblockTriggered(HEIGHT);
        CSuperblockManager::CreateSuperblock(mtx, HEIGHT, vout);
        // The coinbase is checked only if the height is triggered, and it is the one
        // CreateSuperblock has just worked on, so the calls must keep this order.
        const bool fValid = CSuperblockManager::IsSuperblockTriggered(HEIGHT) &&
                            CSuperblockManager::IsSuperblockValid(CTransaction(mtx), HEIGHT, 50 * ZELLS_PER_COIN);
        // Failures are gathered here and reported once after the loop. The two outputs expected
        // are the two payments of a trigger.
        fAllValid = fAllValid && fTriggered && fValid && vout.size() == 2;
        benchmark::DoNotOptimize(fValid);
    }
    if (!fAllValid) state.SkipWithError("the superblock was not triggered or not valid");
}
} // namespace

BENCHMARK(Governance_SuperblockQueriesPerBlock)->Unit(benchmark::kMicrosecond);
