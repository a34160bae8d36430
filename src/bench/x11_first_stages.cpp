// The first six X11 stages on the input sizes the header hash gives them: 80 bytes for BLAKE,
// the 64-byte digest of the previous stage for the others.
#include <crypto/blake512.h>
#include <crypto/bmw512.h>
#include <crypto/groestl512.h>
#include <crypto/jh512.h>
#include <crypto/keccak512.h>
#include <crypto/skein512.h>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// The stage's three functions are template arguments, so they are fixed at compile time and each
// instantiation times a single hash. N is the number of bytes hashed per call and must not exceed
// the 80 bytes of buf.
template <class C, void (*I)(C&), void (*U)(C&, const void*, size_t), void (*F)(C&, void*), size_t N>
void BenchStage(benchmark::State& state)
{
    unsigned char buf[80];
    for (size_t i = 0; i < sizeof(buf); ++i) buf[i] = static_cast<unsigned char>(i * 7 + 3);
    for (auto _ : state) {
        C ctx;
        I(ctx);
        U(ctx, buf, N);
        // The digest overwrites bytes 0 to 63. With N = 80 the last 16 input bytes therefore keep
        // their starting pattern, while with N = 64 the whole input is the previous digest.
        F(ctx, buf); // feed each digest back in, so no call can be skipped
        benchmark::DoNotOptimize(buf);
    }
    // One item is one complete init, update and finish, so the reported rate is hashes per second.
    state.SetItemsProcessed(state.iterations());
}

void X11Blake512_80(benchmark::State& s) { BenchStage<Blake512Context, Blake512Init, Blake512Update, Blake512Finish, 80>(s); }
void X11Bmw512_64(benchmark::State& s) { BenchStage<Bmw512Context, Bmw512Init, Bmw512Update, Bmw512Finish, 64>(s); }
void X11Skein512_64(benchmark::State& s) { BenchStage<Skein512Context, Skein512Init, Skein512Update, Skein512Finish, 64>(s); }
void X11Jh512_64(benchmark::State& s) { BenchStage<JhContext, Jh512Init, Jh512Update, Jh512Finish, 64>(s); }
void X11Keccak512_64(benchmark::State& s) { BenchStage<KeccakContext, Keccak512Init, Keccak512Update, Keccak512Finish, 64>(s); }

// The choice of Groestl code is shared by the whole program, so the one in force is saved first
// and put back after the timing, for whatever benchmark runs next.
void GroestlWith(benchmark::State& s, GroestlImpl impl)
{
    const GroestlImpl saved = GroestlActiveImpl();
    if (!GroestlSelectImpl(impl)) {
        s.SkipWithError("code path not available on this processor");
        return;
    }
    BenchStage<Groestl512Context, Groestl512Init, Groestl512Update, Groestl512Finish, 64>(s);
    GroestlSelectImpl(saved);
}

void X11Groestl512_64_Portable(benchmark::State& s) { GroestlWith(s, GroestlImpl::PORTABLE); }
void X11Groestl512_64_Aesni(benchmark::State& s) { GroestlWith(s, GroestlImpl::AESNI); }

} // namespace

BENCHMARK(X11Blake512_80);
BENCHMARK(X11Bmw512_64);
BENCHMARK(X11Groestl512_64_Portable);
BENCHMARK(X11Groestl512_64_Aesni);
BENCHMARK(X11Skein512_64);
BENCHMARK(X11Jh512_64);
BENCHMARK(X11Keccak512_64);
