// X11 block-hash speed: whole 80-byte headers per second on one core, each stage on its own, and each
// stage's share of the chain's time, on each code path (the earlier choice beside the dispatched one:
// test/bench/x11_dispatch.py runs them interleaved and takes medians).
#include <crypto/cubehash512.h>
#include <crypto/echo512.h>
#include <crypto/luffa512.h>
#include <crypto/shavite512.h>
#include <crypto/simd512.h>
#include <crypto/x11.h>
#include <crypto/x11_aes.h>
#include <crypto/x11_vector.h>
#include <primitives/hash.h>

#include <crypto/blake512.h>
#include <crypto/bmw512.h>
#include <crypto/groestl512.h>
#include <crypto/jh512.h>
#include <crypto/keccak512.h>
#include <crypto/skein512.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

template <typename Ctx, auto INIT, auto UPDATE, auto FINISH>
void RunStage(const unsigned char* in, size_t len, unsigned char* out)
{
    Ctx c;
    INIT(c);
    UPDATE(c, in, len);
    FINISH(c, out);
}

struct Stage {
    const char* name;
    size_t in_len; // the chain hands stage 1 the 80 header bytes, every later stage 64 bytes
    void (*run)(const unsigned char*, size_t, unsigned char*);
};

const std::vector<Stage>& Stages()
{
    static const std::vector<Stage> stages = {
        {"blake", 80, RunStage<Blake512Context, Blake512Init, Blake512Update, Blake512Finish>},
        {"bmw", 64, RunStage<Bmw512Context, Bmw512Init, Bmw512Update, Bmw512Finish>},
        {"groestl", 64, RunStage<Groestl512Context, Groestl512Init, Groestl512Update, Groestl512Finish>},
        {"skein", 64, RunStage<Skein512Context, Skein512Init, Skein512Update, Skein512Finish>},
        {"jh", 64, RunStage<JhContext, Jh512Init, Jh512Update, Jh512Finish>},
        {"keccak", 64, RunStage<KeccakContext, Keccak512Init, Keccak512Update, Keccak512Finish>},
        {"luffa", 64, RunStage<Luffa512Context, Luffa512Init, Luffa512Update, Luffa512Finish>},
        {"cubehash", 64, RunStage<CubeHash512Context, CubeHash512Init, CubeHash512Update, CubeHash512Finish>},
        {"shavite", 64, RunStage<Shavite512Context, Shavite512Init, Shavite512Update, Shavite512Finish>},
        {"simd", 64, RunStage<Simd512Context, Simd512Init, Simd512Update, Simd512Finish>},
        {"echo", 64, RunStage<Echo512Context, Echo512Init, Echo512Update, Echo512Finish>},
    };
    return stages;
}

void RestoreAutomaticPaths()
{
    x11::SelectAesPath(x11::AesPath::Auto);
    x11::SelectVectorPath(x11::VectorPath::Auto);
    GroestlSelectImpl(GroestlAesniAvailable() ? GroestlImpl::AESNI : GroestlImpl::PORTABLE);
}

// Argument 0: portable code only; 1: AES-NI for Groestl, SHAvite-3 and ECHO; 2: AES-NI and every
// stage's AVX2 code (Keccak's with BMI, Groestl's with VAES); 3: the earlier choice (AES-NI; the earlier
// AVX2 code of Luffa, CubeHash and SIMD; the complemented-lane Keccak; JH's SSE2 build; Groestl's P and
// Q one after the other); 4: what the node runs, chosen per stage. A path the processor lacks is skipped.
constexpr int kDispatched = 4;

bool SelectPath(benchmark::State& state)
{
    static const char* const kLabels[] = {"portable", "aes-ni", "aes-ni+avx2", "earlier", "dispatched"};
    const int path = static_cast<int>(state.range(0));
    state.SetLabel(kLabels[path]);
    if (path == kDispatched) {
        RestoreAutomaticPaths();
        return true;
    }
    const bool aesni = path >= 1;
    if (!x11::SelectAesPath(aesni ? x11::AesPath::AesNi : x11::AesPath::Portable) ||
        !GroestlSelectImpl(aesni ? GroestlImpl::AESNI : GroestlImpl::PORTABLE)) {
        state.SkipWithError("no AES-NI on this processor");
        return false;
    }
    const x11::VectorPath vector = path == 0 || path == 1 ? x11::VectorPath::Portable
                                   : path == 2            ? x11::VectorPath::Avx2
                                                          : x11::VectorPath::Previous;
    if (!x11::SelectVectorPath(vector)) {
        state.SkipWithError("no AVX2 on this processor");
        return false;
    }
    return true;
}

void BM_X11Stage(benchmark::State& state, const Stage* stage)
{
    if (!SelectPath(state)) return;
    unsigned char in[80], out[64];
    for (int i = 0; i < 80; ++i) in[i] = static_cast<unsigned char>(7 * i + 3);
    for (auto _ : state) {
        stage->run(in, stage->in_len, out);
        in[0] ^= out[0]; // keeps every call dependent on the one before
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    RestoreAutomaticPaths();
}

// Each stage timed on its own inside one pass over all of them; the counters give its share in percent.
void BM_X11StageShares(benchmark::State& state)
{
    if (!SelectPath(state)) return;
    const std::vector<Stage>& stages = Stages();
    std::vector<double> ns(stages.size(), 0.0);
    unsigned char buf[80], out[64];
    for (int i = 0; i < 80; ++i) buf[i] = static_cast<unsigned char>(7 * i + 3);
    constexpr int kReps = 64;
    for (auto _ : state) {
        for (size_t s = 0; s < stages.size(); ++s) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int r = 0; r < kReps; ++r) {
                stages[s].run(buf, stages[s].in_len, out);
                std::memcpy(buf, out, 64);
            }
            ns[s] += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        }
    }
    double total = 0;
    for (double v : ns) total += v;
    for (size_t s = 0; s < stages.size(); ++s) {
        state.counters[std::string(stages[s].name) + "%"] = 100.0 * ns[s] / total;
    }
    state.counters["ns_per_pass"] = total / (double(state.iterations()) * kReps);
    RestoreAutomaticPaths();
}

void BM_X11ChainHash80(benchmark::State& state)
{
    if (!SelectPath(state)) return;
    unsigned char header[80];
    for (int i = 0; i < 80; ++i) header[i] = static_cast<unsigned char>(7 * i + 3);
    uint32_t nonce = 0;
    for (auto _ : state) {
        std::memcpy(header + 76, &nonce, 4);
        ++nonce;
        benchmark::DoNotOptimize(X11ChainHash(header, header + 80));
    }
    state.SetItemsProcessed(state.iterations());
    RestoreAutomaticPaths();
}
BENCHMARK(BM_X11ChainHash80)->DenseRange(0, kDispatched);

const int kRegistered = [] {
    for (const Stage& s : Stages()) {
        benchmark::RegisterBenchmark((std::string("BM_X11Stage/") + s.name).c_str(), BM_X11Stage, &s)
            ->DenseRange(0, kDispatched);
    }
    return 0;
}();

BENCHMARK(BM_X11StageShares)->DenseRange(0, kDispatched);

} // namespace
