// SHA-256 beside OpenSSL on the same input in the same run: long messages, and the
// double hash of 64-byte inputs that merkle trees are made of.

#include <crypto/sha256.h>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

namespace {

constexpr size_t MIB = 1 << 20;
// One batch reads 64 KiB of input and writes 32 KiB of digests.
constexpr size_t MERKLE_INPUTS = 1024;

// The bytes follow a fixed pattern (7, 138, 13, ...), so every contender hashes the same data on
// every run. As 131 is odd, all 256 byte values occur before the pattern repeats.
std::vector<unsigned char> Input(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 131 + 7);
    return v;
}

void Sha256_1MiB_Vesk(benchmark::State& state)
{
    const auto in = Input(MIB);
    unsigned char out[32];
    for (auto _ : state) {
        CSha256Hasher().Update(in.data(), in.size()).Finish(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * MIB);
    // The label records which implementation produced the figure, since that depends on the CPU.
    state.SetLabel(Sha256PathDescription());
}

// The benchmark argument is the numeric value of a Sha256Path, given at registration. Choosing a
// path outlasts the call and affects later hashing, so the best path is put back at the end.
void Sha256_1MiB_VeskPinned(benchmark::State& state)
{
    if (!Sha256UsePath(static_cast<Sha256Path>(state.range(0)))) {
        state.SkipWithError("path not supported on this CPU");
        return;
    }
    const auto in = Input(MIB);
    unsigned char out[32];
    for (auto _ : state) {
        CSha256Hasher().Update(in.data(), in.size()).Finish(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * MIB);
    // The label must be taken before the best path is restored, or it would name that path instead
    // of the pinned one.
    state.SetLabel(Sha256PathDescription());
    Sha256UseBestPath();
}

void Sha256_1MiB_OpenSslEvpDigest(benchmark::State& state)
{
    const auto in = Input(MIB);
    unsigned char out[32];
    for (auto _ : state) {
        // The one-shot call sets up and frees its digest context each time. That cost vanishes
        // over 1 MiB but weighs heavily on the 64-byte inputs further down.
        EVP_Digest(in.data(), in.size(), out, nullptr, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * MIB);
}

void Sha256D64_Vesk_Batch(benchmark::State& state)
{
    const auto in = Input(64 * MERKLE_INPUTS);
    std::vector<unsigned char> out(32 * MERKLE_INPUTS);
    for (auto _ : state) {
        // The last argument counts 64-byte inputs, not bytes; each yields 32 bytes of output.
        Sha256D64(out.data(), in.data(), MERKLE_INPUTS);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * MERKLE_INPUTS);
    // Only the 64 input bytes of each item are counted, not the 32-byte digest hashed in the
    // second round, so the double-hash rates share one basis.
    state.SetBytesProcessed(int64_t(state.iterations()) * 64 * MERKLE_INPUTS);
    state.SetLabel(Sha256PathDescription());
}

// The batch helper with one path pinned, to compare the paths on this CPU.
void Sha256D64_Vesk_BatchPinned(benchmark::State& state)
{
    const auto path = static_cast<Sha256Path>(state.range(0));
    if (!Sha256UsePath(path)) {
        state.SkipWithError("path not supported on this CPU");
        return;
    }
    const auto in = Input(64 * MERKLE_INPUTS);
    std::vector<unsigned char> out(32 * MERKLE_INPUTS);
    for (auto _ : state) {
        Sha256D64(out.data(), in.data(), MERKLE_INPUTS);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * MERKLE_INPUTS);
    state.SetLabel(Sha256PathDescription());
    // Without this, benchmarks run afterwards would keep using the pinned path.
    Sha256UseBestPath();
}

// Does the same double hashes one at a time through the general hasher, so the gap to the batch
// version shows what batching gains.
void Sha256D64_Vesk_Hasher(benchmark::State& state)
{
    const auto in = Input(64 * MERKLE_INPUTS);
    std::vector<unsigned char> out(32 * MERKLE_INPUTS);
    for (auto _ : state) {
        for (size_t i = 0; i < MERKLE_INPUTS; ++i) {
            unsigned char mid[32];
            CSha256Hasher h;
            h.Update(in.data() + 64 * i, 64).Finish(mid);
            // Restart lets the same object begin the second hash, over the 32-byte digest of the
            // first.
            h.Restart().Update(mid, 32).Finish(out.data() + 32 * i);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * MERKLE_INPUTS);
    state.SetBytesProcessed(int64_t(state.iterations()) * 64 * MERKLE_INPUTS);
}

// Two one-shot calls per input mean 2,048 context set-ups in each iteration, the cost that the
// reused-context version avoids.
void Sha256D64_OpenSslEvpDigest(benchmark::State& state)
{
    const auto in = Input(64 * MERKLE_INPUTS);
    std::vector<unsigned char> out(32 * MERKLE_INPUTS);
    for (auto _ : state) {
        for (size_t i = 0; i < MERKLE_INPUTS; ++i) {
            unsigned char mid[32];
            EVP_Digest(in.data() + 64 * i, 64, mid, nullptr, EVP_sha256(), nullptr);
            EVP_Digest(mid, 32, out.data() + 32 * i, nullptr, EVP_sha256(), nullptr);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * MERKLE_INPUTS);
    state.SetBytesProcessed(int64_t(state.iterations()) * 64 * MERKLE_INPUTS);
}

// OpenSSL at its fastest: the digest fetched once and one context reused.
void Sha256D64_OpenSslReusedContext(benchmark::State& state)
{
    const auto in = Input(64 * MERKLE_INPUTS);
    std::vector<unsigned char> out(32 * MERKLE_INPUTS);
    // The fetch looks the algorithm up among the providers, which is slow beside a 64-byte hash,
    // so it is done once outside the timed loop. The digest and the context belong to this
    // function and are freed after the loop.
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (auto _ : state) {
        for (size_t i = 0; i < MERKLE_INPUTS; ++i) {
            unsigned char mid[32];
            EVP_DigestInit_ex2(ctx, md, nullptr);
            EVP_DigestUpdate(ctx, in.data() + 64 * i, 64);
            EVP_DigestFinal_ex(ctx, mid, nullptr);
            // A finalised context cannot take more data until it is initialised again, so each of
            // the two rounds starts with its own init.
            EVP_DigestInit_ex2(ctx, md, nullptr);
            EVP_DigestUpdate(ctx, mid, 32);
            EVP_DigestFinal_ex(ctx, out.data() + 32 * i, nullptr);
        }
        benchmark::DoNotOptimize(out.data());
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    state.SetItemsProcessed(int64_t(state.iterations()) * MERKLE_INPUTS);
    state.SetBytesProcessed(int64_t(state.iterations()) * 64 * MERKLE_INPUTS);
}

} // namespace

BENCHMARK(Sha256_1MiB_Vesk);
BENCHMARK(Sha256_1MiB_OpenSslEvpDigest);
// Each Arg registers a separate run, with the enum value passed as range(0). A path the CPU lacks
// is reported as an error for that run alone.
BENCHMARK(Sha256_1MiB_VeskPinned)
    ->Arg(static_cast<int>(Sha256Path::Portable))
    ->Arg(static_cast<int>(Sha256Path::Avx2))
    ->Arg(static_cast<int>(Sha256Path::ShaNi));
BENCHMARK(Sha256D64_Vesk_Batch);
BENCHMARK(Sha256D64_Vesk_Hasher);
BENCHMARK(Sha256D64_OpenSslEvpDigest);
BENCHMARK(Sha256D64_OpenSslReusedContext);
// This list also has Sse41, which the pinned 1 MiB benchmark leaves out.
BENCHMARK(Sha256D64_Vesk_BatchPinned)
    ->Arg(static_cast<int>(Sha256Path::Portable))
    ->Arg(static_cast<int>(Sha256Path::Sse41))
    ->Arg(static_cast<int>(Sha256Path::Avx2))
    ->Arg(static_cast<int>(Sha256Path::ShaNi));
