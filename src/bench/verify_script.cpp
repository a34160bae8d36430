// Pay-to-key-hash input checks per second through VerifyScript, beside the library's own
// verification of the same signature, so the cost of the script path shows in one run.

#include <bench/elliptic_curve.h>
#include <key/key.h>
#include <key/pubkey.h>
#include <node/scriptcheck.h>
#include <script/interpreter.h>
#include <script/sigcache.h>

#include <benchmark/benchmark.h>
#include <secp256k1.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// The node's standard and mandatory flag sets.
constexpr unsigned int STANDARD_FLAGS = 0x7DF;
constexpr unsigned int MANDATORY_FLAGS = SCRIPT_VERIFY_P2SH;

struct Fixture {
    CKey key;
    CPubKey pub;
    CScript scriptPubKey;
    std::unique_ptr<CTransaction> tx;
    uint256 hash;
    std::vector<unsigned char> der; // without the hash type

    Fixture()
    {
        key.GenerateNew(true);
        pub = key.DerivePubKey();
        const CKeyID id = pub.GetID();
        scriptPubKey = CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(id.begin(), id.end())
                                 << OP_EQUALVERIFY << OP_CHECKSIG;

        CMutableTransaction m;
        m.vin.resize(1);
        m.vin[0].prevout = COutPoint(uint256S("7f3e000000000000000000000000000000000000000000000000000000000009"), 1);
        m.vout.push_back(CTxOut(150000000, scriptPubKey, 0));
        m.vout.push_back(CTxOut(49990000, scriptPubKey, 2000000));
        hash = ComputeSignatureHash(scriptPubKey, CTransaction(m), 0, SIGHASH_ALL);
        key.SignDer(hash, der);
        std::vector<unsigned char> sig = der;
        sig.push_back(SIGHASH_ALL);
        m.vin[0].scriptSig = CScript() << sig << std::vector<unsigned char>(pub.begin(), pub.end());
        tx = std::make_unique<CTransaction>(m);
    }

    bool VerifyInput(unsigned int flags) const
    {
        return VerifyScript(tx->vin[0].scriptSig, scriptPubKey, flags, TransactionSignatureChecker(tx.get(), 0));
    }
};

Fixture& Shared()
{
    EnsureEllipticCurve();
    static Fixture fixture;
    return fixture;
}

/** The library alone: key and signature parsed once, then only secp256k1_ecdsa_verify. */
class RawVerifier
{
public:
    explicit RawVerifier(const Fixture& f) : ctx(secp256k1_context_create(SECP256K1_CONTEXT_NONE)), fixture(f)
    {
        ok = secp256k1_ec_pubkey_parse(ctx, &pubkey, f.pub.begin(), f.pub.size()) &&
             secp256k1_ecdsa_signature_parse_der(ctx, &sig, f.der.data(), f.der.size());
    }
    ~RawVerifier() { secp256k1_context_destroy(ctx); }
    bool Verify() const { return secp256k1_ecdsa_verify(ctx, &sig, fixture.hash.begin(), &pubkey) == 1; }
    /** From bytes, as a caller holding only a key and a DER signature must do it. */
    bool ParseAndVerify() const
    {
        secp256k1_pubkey p;
        secp256k1_ecdsa_signature s;
        return secp256k1_ec_pubkey_parse(ctx, &p, fixture.pub.begin(), fixture.pub.size()) &&
               secp256k1_ecdsa_signature_parse_der(ctx, &s, fixture.der.data(), fixture.der.size()) &&
               secp256k1_ecdsa_verify(ctx, &s, fixture.hash.begin(), &p) == 1;
    }
    bool ok;

private:
    secp256k1_context* ctx;
    const Fixture& fixture;
    secp256k1_pubkey pubkey;
    secp256k1_ecdsa_signature sig;
};

void VerifyScript_P2PKH_Standard(benchmark::State& state)
{
    const Fixture& f = Shared();
    if (!f.VerifyInput(STANDARD_FLAGS)) {
        state.SkipWithError("input does not verify");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(f.VerifyInput(STANDARD_FLAGS));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(VerifyScript_P2PKH_Standard);

void VerifyScript_P2PKH_Mandatory(benchmark::State& state)
{
    const Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(f.VerifyInput(MANDATORY_FLAGS));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(VerifyScript_P2PKH_Mandatory);

void Secp256k1_Verify(benchmark::State& state)
{
    const RawVerifier raw(Shared());
    if (!raw.ok || !raw.Verify()) {
        state.SkipWithError("setup failed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(raw.Verify());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Secp256k1_Verify);

void Secp256k1_ParseAndVerify(benchmark::State& state)
{
    const RawVerifier raw(Shared());
    for (auto _ : state) benchmark::DoNotOptimize(raw.ParseAndVerify());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Secp256k1_ParseAndVerify);

/** The signature hash alone: what the script path adds besides parsing. */
void SignatureHash_P2PKH(benchmark::State& state)
{
    const Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(ComputeSignatureHash(f.scriptPubKey, *f.tx, 0, SIGHASH_ALL));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SignatureHash_P2PKH);

/** Block connection after memory-pool acceptance: every check is a cache hit. */
void VerifyScript_P2PKH_CacheHit(benchmark::State& state)
{
    const Fixture& f = Shared();
    const CachingTransactionSignatureChecker storing(f.tx.get(), 0, true);
    VerifyScript(f.tx->vin[0].scriptSig, f.scriptPubKey, STANDARD_FLAGS, storing);
    for (auto _ : state)
        benchmark::DoNotOptimize(VerifyScript(f.tx->vin[0].scriptSig, f.scriptPubKey, STANDARD_FLAGS, storing));
    state.SetItemsProcessed(state.iterations());
    GetSignatureCache().Clear();
}
BENCHMARK(VerifyScript_P2PKH_CacheHit);

/**
 * Both paths timed in alternating rounds, so that a busy machine slows them alike; reports
 * each rate and how much more the script path costs per input.
 */
void VerifyScript_P2PKH_VersusSecp256k1(benchmark::State& state)
{
    const Fixture& f = Shared();
    const RawVerifier raw(f);
    using Clock = std::chrono::steady_clock;
    Clock::duration scriptTime{}, rawTime{}, parseTime{}, jobTime{};
    int64_t rounds = 0;
    constexpr int per = 50;
    GetSignatureCache().Clear();
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < per; i++) benchmark::DoNotOptimize(f.VerifyInput(STANDARD_FLAGS));
        auto t1 = Clock::now();
        for (int i = 0; i < per; i++) benchmark::DoNotOptimize(raw.Verify());
        auto t2 = Clock::now();
        for (int i = 0; i < per; i++) benchmark::DoNotOptimize(raw.ParseAndVerify());
        auto t3 = Clock::now();
        // The job block connection queues: the caching checker, nothing stored, so every
        // round misses the cache as a block's first sight of a signature does.
        for (int i = 0; i < per; i++) {
            InputScriptCheck job(f.scriptPubKey, *f.tx, 0, STANDARD_FLAGS, false);
            benchmark::DoNotOptimize(job());
        }
        auto t4 = Clock::now();
        scriptTime += t1 - t0;
        rawTime += t2 - t1;
        parseTime += t3 - t2;
        jobTime += t4 - t3;
        rounds++;
    }
    const double n = double(rounds) * per;
    const double s = std::chrono::duration<double>(scriptTime).count();
    const double r = std::chrono::duration<double>(rawTime).count();
    const double p = std::chrono::duration<double>(parseTime).count();
    const double j = std::chrono::duration<double>(jobTime).count();
    state.counters["script_per_s"] = n / s;
    state.counters["queue_job_per_s"] = n / j;
    state.counters["secp_verify_per_s"] = n / r;
    state.counters["secp_parse_verify_per_s"] = n / p;
    state.counters["extra_vs_verify_pct"] = (s / r - 1.0) * 100.0;
    state.counters["extra_vs_parse_verify_pct"] = (s / p - 1.0) * 100.0;
    // Speed relative to the library's parse and verify (1.0 = as fast).
    state.counters["script_vs_parse_verify"] = p / s;
    state.counters["queue_job_vs_parse_verify"] = p / j;
}
BENCHMARK(VerifyScript_P2PKH_VersusSecp256k1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
