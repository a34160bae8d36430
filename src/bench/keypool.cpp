// Filling a new wallet's two key pools of 1000 keys each from its HD chain, beside the bare
// derivation of the same 2,000 children: the difference is the pool's own bookkeeping.

#include <bench/elliptic_curve.h>
#include <bench/wallet_fixture.h>
#include <consensus/chainparams.h>
#include <key/hdchain.h>
#include <key/key.h>
#include <wallet/wallet.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace wallet_fixture;

constexpr unsigned int POOL = 1000;

void KeyPool_TopUp2x1000(benchmark::State& state)
{
    EnsureEllipticCurve();
    SelectChainParams("regtest");
    for (auto _ : state) {
        state.PauseTiming();
        auto wallet = std::make_unique<CWallet>();
        std::string error;
        if (!wallet->GenerateNewHDChain(SecureString(), Phrase(), SecureString(), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.ResumeTiming();
        bool ok = wallet->TopUpKeyPool(POOL);
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        if (!ok || wallet->ExternalKeyPoolSize() != POOL || wallet->InternalKeyPoolSize() != POOL) {
            state.SkipWithError("top-up failed");
            return;
        }
        wallet.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2 * POOL);
}
BENCHMARK(KeyPool_TopUp2x1000)->Unit(benchmark::kMillisecond);

void KeyPool_BareDerivation2x1000(benchmark::State& state)
{
    EnsureEllipticCurve();
    SelectChainParams("regtest");
    CHDChain chain;
    chain.SetMnemonic(Phrase(), SecureString(), true);
    for (auto _ : state) {
        for (unsigned int i = 0; i < 2 * POOL; ++i) {
            CExtendedKey key;
            chain.DeriveChildExtendedKey(0, i >= POOL, i % POOL, key);
            CPubKey pubkey = key.key.DerivePubKey();
            benchmark::DoNotOptimize(pubkey);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * POOL);
}
BENCHMARK(KeyPool_BareDerivation2x1000)->Unit(benchmark::kMillisecond);

} // namespace
