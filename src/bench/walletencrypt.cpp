// What the passphrase costs a user. The first unlock of an encrypted wallet of 10,000 keys, as
// loaded from its file, decrypts and checks every key; the second checks one: both include the
// one derivation of the passphrase. Then one derivation at the round count the wallet picks on this machine (aimed at
// about 100 ms), beside one at the least round count.

#include <bench/elliptic_curve.h>
#include <util/time.h>
#include <wallet/crypter.h>
#include <wallet/wallet.h>
#include <wallet/db.h>
#include <wallet/walletdb.h>
#include <wallet/walletencrypt.h>

#include <boost/filesystem/operations.hpp>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int WALLET_KEYS = 10000;

const SecureString PASSPHRASE("a passphrase of ordinary length");
const std::vector<unsigned char> SALT{8, 7, 6, 5, 4, 3, 2, 1};

/** A file of WALLET_KEYS keys, encrypted at the least round count, in a folder of its own. */
class EncryptedWalletFile
{
public:
    EncryptedWalletFile()
        : dir(boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("vesk-bench-%%%%%%%%"))
    {
        boost::filesystem::create_directories(dir);
        env.Open(dir);
        CWallet wallet(env, "w.dat");
        {
            CWalletDB db(env, "w.dat", "cr+");
            db.LoadWallet(wallet);
        }
        wallet.SetKeyPoolTarget(1);
        for (int i = 0; i < WALLET_KEYS; ++i) {
            CKey key;
            key.GenerateNew(true);
            wallet.AddKeyPair(key, key.DerivePubKey());
        }
        SetDeriveTimerOverride([](uint32_t) { return int64_t{100}; });
        wallet.EncryptWallet(PASSPHRASE);
        SetDeriveTimerOverride(DeriveTimer());
    }
    ~EncryptedWalletFile()
    {
        env.Flush(true);
        boost::system::error_code ec;
        boost::filesystem::remove_all(dir, ec);
    }

    /** The wallet as a start loads it: locked, no key checked yet. */
    std::unique_ptr<CWallet> Load()
    {
        auto wallet = std::make_unique<CWallet>(env, "w.dat");
        CWalletDB db(env, "w.dat", "r+");
        db.LoadWallet(*wallet);
        return wallet;
    }

private:
    boost::filesystem::path dir;
    CDBEnv env;
};

void WalletUnlock_First10000Keys(benchmark::State& state)
{
    EnsureEllipticCurve();
    EncryptedWalletFile file;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CWallet> wallet = file.Load();
        state.ResumeTiming();
        if (!wallet->UnlockWithPassphrase(PASSPHRASE)) state.SkipWithError("unlock failed");
        state.PauseTiming();
        wallet.reset();
        state.ResumeTiming();
    }
}

void WalletUnlock_Second10000Keys(benchmark::State& state)
{
    EnsureEllipticCurve();
    EncryptedWalletFile file;
    std::unique_ptr<CWallet> wallet = file.Load();
    if (!wallet->UnlockWithPassphrase(PASSPHRASE)) state.SkipWithError("unlock failed");
    for (auto _ : state) {
        wallet->Lock();
        if (!wallet->UnlockWithPassphrase(PASSPHRASE)) state.SkipWithError("unlock failed");
    }
}

uint32_t ChosenRounds()
{
    static const uint32_t nRounds = CalibrateDeriveIterations(DEFAULT_DERIVE_ITERATIONS, [](uint32_t n) {
        CWalletCrypter crypter;
        const int64_t nStart = GetClockMilliseconds();
        (void)crypter.DeriveKeyFromPassphrase(PASSPHRASE, SALT, n, 0);
        return GetClockMilliseconds() - nStart;
    });
    return nRounds;
}

void Derivation(benchmark::State& state, uint32_t nRounds)
{
    for (auto _ : state) {
        CWalletCrypter crypter;
        benchmark::DoNotOptimize(crypter.DeriveKeyFromPassphrase(PASSPHRASE, SALT, nRounds, 0));
    }
    state.counters["rounds"] = nRounds;
}

void Derivation_ChosenRounds(benchmark::State& state) { Derivation(state, ChosenRounds()); }
void Derivation_LeastRounds(benchmark::State& state) { Derivation(state, DEFAULT_DERIVE_ITERATIONS); }

} // namespace

BENCHMARK(WalletUnlock_First10000Keys)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WalletUnlock_Second10000Keys)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Derivation_ChosenRounds)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Derivation_LeastRounds)->Unit(benchmark::kMillisecond)->Iterations(5);
