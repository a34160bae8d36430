// Filling a new wallet's two key pools of 1000 keys each from its HD chain into its file, beside the
// bare derivation of the same 2,000 children from their chains' keys: the difference is what the
// pool adds to the derivation (its records, their one transaction and flush, its bookkeeping).

#include <bench/elliptic_curve.h>
#include <bench/wallet_fixture.h>
#include <consensus/chainparams.h>
#include <key/hdchain.h>
#include <key/key.h>
#include <wallet/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace wallet_fixture;

constexpr unsigned int POOL = 1000;

/** A new wallet file with its HD chain and empty pools, as a first start has it before the fill. */
std::unique_ptr<CWallet> NewWalletFile(CDBEnv& env, const std::string& file)
{
    auto wallet = std::make_unique<CWallet>(env, file);
    {
        CWalletDB db(env, file, "cr+");
        if (db.LoadWallet(*wallet) != LOAD_OK) return nullptr;
    }
    std::string error;
    if (!wallet->GenerateNewHDChain(SecureString(), Phrase(), SecureString(), error)) return nullptr;
    return wallet;
}

void KeyPool_TopUp2x1000(benchmark::State& state)
{
    EnsureEllipticCurve();
    SelectChainParams("regtest");
    WalletEnvDir files;
    if (!files.fOk) {
        state.SkipWithError("the wallet environment could not be opened");
        return;
    }
    int nFile = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = "w" + std::to_string(nFile++) + ".dat";
        std::unique_ptr<CWallet> wallet = NewWalletFile(files.env, file);
        if (!wallet) {
            state.SkipWithError("the wallet file could not be made");
            return;
        }
        state.ResumeTiming();
        const bool ok = wallet->TopUpKeyPool(POOL);
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        if (!ok || wallet->ExternalKeyPoolSize() != POOL || wallet->InternalKeyPoolSize() != POOL) {
            state.SkipWithError("top-up failed");
            return;
        }
        wallet.reset();
        (void)files.env.RemoveFile(file);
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
        for (const bool fInternal : {false, true}) {
            CExtendedKey chainKey;
            chain.DeriveChainExtendedKey(0, fInternal, chainKey);
            const CPubKey chainPubKey = chainKey.key.DerivePubKey();
            for (unsigned int i = 0; i < POOL; ++i) {
                CExtendedKey key;
                chainKey.DeriveChild(key, i, chainPubKey);
                CPubKey pubkey = key.key.DerivePubKey();
                benchmark::DoNotOptimize(pubkey);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * POOL);
}
BENCHMARK(KeyPool_BareDerivation2x1000)->Unit(benchmark::kMillisecond);

} // namespace
