// The wallet's mixing views of a large wallet: the round counts of 10,000 denominated outputs
// from an empty cache beside the same counts memoised, and the per-address tally of 10,000
// mixable coins computed beside the same tally served from its cache.

#include <bench/elliptic_curve.h>
#include <bench/wallet_fixture.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <quelmix/quelmix.h>
#include <script/standard.h>
#include <wallet/wallet.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace wallet_fixture;

/** This benchmark's made-up hashes. */
constexpr unsigned char HASH_FILL = 0x6d;
constexpr int BLOCKS = 1000;
constexpr int OUTPUTS = 10000;
constexpr int OUTPUTS_PER_TX = 10;
constexpr int KEYS = 100;
constexpr CAmount DENOMINATION = 100001000;

/** An active regtest chain of index entries and a wallet of KEYS keys on it. */
class MixingSetting
{
public:
    MixingSetting()
    {
        EnsureEllipticCurve();
        SelectChainParams("regtest");
        CQuelmix::InitDenominations();
        {
            BuildIndexChain(BLOCKS, HASH_FILL);
        }
        wallet = std::make_unique<CWallet>();
        std::string error;
        const SecureString phrase = Phrase();
        fReady = wallet->GenerateNewHDChain(SecureString(), phrase, SecureString(), error);
        wallet->SetKeyPoolTarget(KEYS);
        fReady = fReady && wallet->TopUpKeyPool();
        for (int i = 0; fReady && i < KEYS; i++) {
            CPubKey key;
            fReady = wallet->TakeKeyFromPool(key, false);
            scripts.push_back(BuildScriptForDestination(key.GetID()));
        }
    }
    ~MixingSetting()
    {
        wallet.reset();
        ClearIndexChain();
    }

    /** A confirmed wallet transaction of the outputs; it spends prevout, or a foreign input when null. */
    CTransaction Add(const COutPoint& prevout, const std::vector<CAmount>& values, int n)
    {
        CMutableTransaction m;
        m.nVersion = 103;
        m.vin.emplace_back(prevout.IsNull() ? COutPoint(NumberedHash(0x2000000 + n, HASH_FILL), 0) : prevout);
        for (size_t i = 0; i < values.size(); i++) m.vout.emplace_back(values[i], scripts[(n + i) % KEYS]);
        const CTransaction tx(m);
        CWalletTx wtx(wallet.get(), tx);
        {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            wtx.hashBlock = chainActive[1 + n % (BLOCKS - 1)]->GetBlockHash();
        }
        wtx.nIndex = 1;
        fReady = fReady && wallet->AddToWallet(wtx, true);
        return tx;
    }

    std::unique_ptr<CWallet> wallet;
    std::vector<CScript> scripts;
    bool fReady = false;
};

/** 1,000 transactions of ten denominations each, every one spending one output of the one before. */
std::vector<COutPoint> DenominatedChain(MixingSetting& setting)
{
    std::vector<COutPoint> outputs;
    COutPoint prev;
    for (int n = 0; n < OUTPUTS / OUTPUTS_PER_TX; n++) {
        const CTransaction tx = setting.Add(prev, std::vector<CAmount>(OUTPUTS_PER_TX, DENOMINATION), n);
        for (int i = 0; i < OUTPUTS_PER_TX; i++) outputs.emplace_back(tx.GetHash(), i);
        prev = COutPoint(tx.GetHash(), n % OUTPUTS_PER_TX);
    }
    return outputs;
}

void RoundCounts10000(benchmark::State& state, bool fCold)
{
    MixingSetting setting;
    const std::vector<COutPoint> outputs = DenominatedChain(setting);
    if (!setting.fReady) {
        state.SkipWithError("wallet set-up failed");
        return;
    }
    for (const COutPoint& out : outputs) benchmark::DoNotOptimize(setting.wallet->GetOutpointQuelmixRounds(out));
    for (auto _ : state) {
        // What a wallet change does to the cache.
        if (fCold) setting.wallet->MarkAllDirty();
        int nSum = 0;
        for (const COutPoint& out : outputs) nSum += setting.wallet->GetOutpointQuelmixRounds(out);
        benchmark::DoNotOptimize(nSum);
    }
    state.SetItemsProcessed(state.iterations() * OUTPUTS);
}

void Rounds_Cold10000(benchmark::State& state) { RoundCounts10000(state, true); }
BENCHMARK(Rounds_Cold10000)->Unit(benchmark::kMillisecond);

void Rounds_Memoised10000(benchmark::State& state) { RoundCounts10000(state, false); }
BENCHMARK(Rounds_Memoised10000)->Unit(benchmark::kMillisecond);

/** The reference of the cold count: marking the wallet dirty alone. */
void Rounds_MarkDirtyAlone10000(benchmark::State& state)
{
    MixingSetting setting;
    (void)DenominatedChain(setting);
    if (!setting.fReady) {
        state.SkipWithError("wallet set-up failed");
        return;
    }
    for (auto _ : state) setting.wallet->MarkAllDirty();
    state.SetItemsProcessed(state.iterations() * OUTPUTS);
}
BENCHMARK(Rounds_MarkDirtyAlone10000)->Unit(benchmark::kMillisecond);

void Tally10000(benchmark::State& state, bool fCold)
{
    MixingSetting setting;
    for (int n = 0; n < OUTPUTS; n++) setting.Add(COutPoint(), {ZELLS_PER_COIN + 1000 * (n % 997)}, n);
    if (!setting.fReady) {
        state.SkipWithError("wallet set-up failed");
        return;
    }
    for (auto _ : state) {
        if (fCold) setting.wallet->MarkAllDirty();
        std::vector<CAddressTally> tally;
        if (!setting.wallet->SelectCoinsGrouppedByAddresses(tally, true, true, true) || tally.size() != KEYS) {
            state.SkipWithError("no tally");
            return;
        }
        benchmark::DoNotOptimize(tally.data());
    }
    state.SetItemsProcessed(state.iterations() * OUTPUTS);
}

void Tally_Cold10000(benchmark::State& state) { Tally10000(state, true); }
BENCHMARK(Tally_Cold10000)->Unit(benchmark::kMillisecond);

void Tally_Cached10000(benchmark::State& state) { Tally10000(state, false); }
BENCHMARK(Tally_Cached10000)->Unit(benchmark::kMillisecond);

} // namespace
