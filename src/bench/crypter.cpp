// What an unlock costs. The passphrase derivation at the wallet's least round count, beside the
// same derivation written out over the tree's own SHA-512 (the reference: the wallet scales its
// round count by the measured time, so both must be in the same range). Then the master-key check
// of a store of 1,000 keys: the first unlock decrypts and checks every key, later ones only one.

#include <bench/elliptic_curve.h>
#include <crypto/sha512.h>
#include <wallet/crypter.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr unsigned int ROUNDS = 25000;
constexpr unsigned int STORE_KEYS = 1000;

const std::vector<unsigned char> SALT{1, 2, 3, 4, 5, 6, 7, 8};
const SecureString PASSPHRASE("a passphrase of ordinary length");

void DerivePassphraseKey_Wallet(benchmark::State& state)
{
    for (auto _ : state) {
        CWalletCrypter crypter;
        benchmark::DoNotOptimize(crypter.DeriveKeyFromPassphrase(PASSPHRASE, SALT, ROUNDS, 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ROUNDS);
}

void DerivePassphraseKey_OwnSha512(benchmark::State& state)
{
    unsigned char digest[CSha512Hasher::OUTPUT_SIZE];
    for (auto _ : state) {
        CSha512Hasher hasher;
        hasher.Update(reinterpret_cast<const unsigned char*>(PASSPHRASE.data()), PASSPHRASE.size());
        hasher.Update(SALT.data(), SALT.size()).Finish(digest);
        for (unsigned int i = 1; i < ROUNDS; ++i) hasher.Restart().Update(digest, sizeof(digest)).Finish(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ROUNDS);
}

/** A locked encrypted store of STORE_KEYS keys under master. */
void FillStore(CCryptoKeyStore& store, const SecureByteVector& master)
{
    for (unsigned int i = 0; i < STORE_KEYS; ++i) {
        CKey key;
        key.GenerateNew(true);
        store.AddPrivateKey(key);
    }
    store.EncryptAllKeys(master);
}

void UnlockStore_First(benchmark::State& state)
{
    EnsureEllipticCurve();
    const SecureByteVector master(32, 0x5c);
    for (auto _ : state) {
        state.PauseTiming();
        CCryptoKeyStore store;
        FillStore(store, master);
        state.ResumeTiming();
        if (!store.UnlockWithMasterKey(master)) state.SkipWithError("unlock failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * STORE_KEYS);
}

void UnlockStore_Later(benchmark::State& state)
{
    EnsureEllipticCurve();
    const SecureByteVector master(32, 0x5c);
    CCryptoKeyStore store;
    FillStore(store, master);
    store.UnlockWithMasterKey(master);
    for (auto _ : state) {
        store.Lock();
        if (!store.UnlockWithMasterKey(master)) state.SkipWithError("unlock failed");
    }
}

} // namespace

BENCHMARK(DerivePassphraseKey_Wallet)->Unit(benchmark::kMillisecond);
BENCHMARK(DerivePassphraseKey_OwnSha512)->Unit(benchmark::kMillisecond);
BENCHMARK(UnlockStore_First)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(UnlockStore_Later)->Unit(benchmark::kMicrosecond);
