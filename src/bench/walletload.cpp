// Loading a wallet file: 2,000 HD keys with 100,000 unconfirmed transactions (seconds and the
// process's peak memory), and 10,000 plain keys read with their stored check hash beside the same
// keys without it, where every pair goes through the full key-pair check.

#include <bench/elliptic_curve.h>
#include <bench/wallet_fixture.h>
#include <consensus/chainparams.h>
#include <key/key.h>
#include <wallet/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using namespace wallet_fixture;

constexpr int TRANSACTIONS = 100000;
constexpr int PLAIN_KEYS = 10000;

/** The files, made once for the run in a folder of their own and removed at exit. */
class WalletFiles : public WalletEnvDir
{
public:
    // The base class has already opened the environment and set fOk; the chain stops at the first
    // failure, and Load reads the outcome from fOk.
    WalletFiles() { fOk = fOk && MakeHDFile() && MakePlainFiles(); }

private:
    bool MakeHDFile()
    {
        CWallet wallet(env, "hd.dat");
        {
            // This handle lives in its own block, so it is closed before the file is opened again
            // for the batch.
            CWalletDB db(env, "hd.dat", "cr+");
            if (db.LoadWallet(wallet) != LOAD_OK) return false;
        }
        std::string error;
        if (!wallet.GenerateNewHDChain(SecureString(), Phrase(), SecureString(),
                                       error)) {
            return false;
        }
        // The target applies to the external and the internal pool, which together make the 2,000
        // keys.
        wallet.SetKeyPoolTarget(1000);
        if (!wallet.TopUpKeyPool()) return false;
        CWalletDB db(env, "hd.dat");
        // One batch spans all the transaction records and the order position; an early return
        // leaves it uncommitted.
        if (!db.BeginBatch()) return false;
        for (uint32_t i = 0; i < TRANSACTIONS; ++i) {
            CMutableTransaction m;
            m.nVersion = 1;
            uint256 prev;
            // The counter goes into the first four bytes of the previous hash, so each transaction
            // spends a different outpoint and gets its own hash, the key of its record.
            std::memcpy(prev.begin(), &i, sizeof(i));
            m.vin.emplace_back(prev, 0);
            m.vout.emplace_back(1000 + i, CScript(std::vector<unsigned char>{0x51}));
            CWalletTx wtx(nullptr, CTransaction(m));
            wtx.nTimeReceived = 1700000000 + i;
            // Positions run from 0 to 99,999, which is why the next position written below is
            // TRANSACTIONS.
            wtx.nOrderPos = i;
            if (!db.WriteWalletTx(wtx.GetHash(), wtx)) return false;
        }
        return db.WriteNextOrderPosition(TRANSACTIONS) && db.CommitBatch();
    }

    // Writes the same keys and metadata to both files, so that a difference in load time comes
    // from the form of the key records and not from the keys.
    bool MakePlainFiles()
    {
        CWalletDB hashed(env, "plain_hash.dat", "cr+");
        CWalletDB bare(env, "plain_nohash.dat", "cr+");
        if (!hashed.BeginBatch() || !bare.BeginBatch()) return false;
        for (int i = 0; i < PLAIN_KEYS; ++i) {
            CKey key;
            key.GenerateNew(true);
            const CPubKey pub = key.DerivePubKey();
            const CKeyMetaEntry meta(1700000000);
            if (!hashed.WritePlainKey(pub, key.ExportDer(), meta)) return false;
            // The older form: the private key alone, so the loader checks the pair itself.
            if (!bare.Write(std::make_pair(std::string("keymeta"), pub), meta) ||
                !bare.Write(std::make_pair(std::string("key"), pub), key.ExportDer())) {
                return false;
            }
        }
        return hashed.CommitBatch() && bare.CommitBatch();
    }
};

// Built on the first call and shared by the three benchmarks. Load must have set up the curve and
// the chain parameters before that call, as making the files derives keys.
WalletFiles& Files()
{
    static WalletFiles files;
    return files;
}

// On Linux ru_maxrss is in KiB: 204,800 gives 200 MiB. It is a high-water mark of the whole
// process and never falls, so it also covers making the files and whatever benchmarks ran earlier.
double PeakRssMiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Times opening and loading one file, then checks with the clock stopped that the records arrived.
// The wallet and database objects are destroyed at the end of the loop body, after timing resumes,
// so their teardown is counted too.
void Load(benchmark::State& state, const std::string& file, size_t nExpectKeys, size_t nExpectTx)
{
    EnsureEllipticCurve();
    SelectChainParams("regtest");
    WalletFiles& files = Files();
    if (!files.fOk) {
        state.SkipWithError("wallet files could not be made");
        return;
    }
    for (auto _ : state) {
        CWallet wallet(files.env, file);
        CWalletDB db(files.env, file);
        if (db.LoadWallet(wallet) != LOAD_OK) {
            state.SkipWithError("the load failed");
            return;
        }
        state.PauseTiming();
        std::set<CKeyID> keys;
        wallet.ListKeyIds(keys);
        // Pool keys are counted apart from the listed ones. The key count is tested as a lower
        // bound, the transaction count exactly.
        const size_t nKeys = keys.size() + wallet.ExternalKeyPoolSize() + wallet.InternalKeyPoolSize();
        if (nKeys < nExpectKeys || wallet.WalletTxs().size() != nExpectTx) state.SkipWithError("the load missed records");
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

// One iteration per repetition makes each sample a single load; only aggregates over the five
// samples are printed. The samples are never empty, so dereferencing the minimum and maximum is
// valid.
void Stats(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

void LoadWallet_2000HDKeys100000Tx(benchmark::State& state)
{
    Load(state, "hd.dat", 1999, TRANSACTIONS);
}
BENCHMARK(LoadWallet_2000HDKeys100000Tx)->Apply(Stats);

void LoadWallet_10000PlainKeysStoredHash(benchmark::State& state)
{
    Load(state, "plain_hash.dat", PLAIN_KEYS, 0);
}
BENCHMARK(LoadWallet_10000PlainKeysStoredHash)->Apply(Stats);

void LoadWallet_10000PlainKeysFullCheck(benchmark::State& state)
{
    Load(state, "plain_nohash.dat", PLAIN_KEYS, 0);
}
BENCHMARK(LoadWallet_10000PlainKeysFullCheck)->Apply(Stats);

} // namespace
