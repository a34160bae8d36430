// Signature checks per second: the library's own verification of a parsed key and signature,
// beside CPubKey::VerifySignature, which also parses the key, parses the DER leniently and
// normalises S on every call.

#include <bench/elliptic_curve.h>
#include <key/key.h>
#include <key/pubkey.h>

#include <benchmark/benchmark.h>
#include <secp256k1.h>

#include <memory>
#include <vector>

namespace {

struct Fixture {
    CKey key;
    CPubKey pub;
    uint256 hash;
    std::vector<unsigned char> sig;

    Fixture()
    {
        key.GenerateNew(true);
        pub = key.DerivePubKey();
        hash = uint256S("5a1d0b4d6e0f0c3fe1a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f607");
        key.SignDer(hash, sig);
    }
};

// The contexts live for the whole program, as in the node between start-up and shutdown.
Fixture& Shared()
{
    EnsureEllipticCurve();
    static Fixture fixture;
    return fixture;
}

void Verify_Libsecp256k1(benchmark::State& state)
{
    Fixture& f = Shared();
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    secp256k1_pubkey pubkey;
    secp256k1_ecdsa_signature sig;
    if (!secp256k1_ec_pubkey_parse(ctx, &pubkey, f.pub.begin(), f.pub.size()) ||
        !secp256k1_ecdsa_signature_parse_der(ctx, &sig, f.sig.data(), f.sig.size())) {
        state.SkipWithError("setup failed");
        return;
    }
    for (auto _ : state) {
        int ok = secp256k1_ecdsa_verify(ctx, &sig, f.hash.begin(), &pubkey);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
    secp256k1_context_destroy(ctx);
}
BENCHMARK(Verify_Libsecp256k1);

void Verify_CPubKey(benchmark::State& state)
{
    Fixture& f = Shared();
    if (!f.pub.VerifySignature(f.hash, f.sig)) {
        state.SkipWithError("signature does not verify");
        return;
    }
    for (auto _ : state) {
        bool ok = f.pub.VerifySignature(f.hash, f.sig);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Verify_CPubKey);

} // namespace
