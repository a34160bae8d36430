#include <crypto/x11_vector.h>

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace x11 {

namespace {
// 0: not yet decided, 1: portable, 2: per stage, 3: AVX2 everywhere, 4: the earlier code; relaxed, as
// for the AES path.
std::atomic<int> g_vector_path{0};

// Auto on a processor with AVX2, by stage: each entry is true only while the stage's AVX2 code
// measures faster than its portable code in bench_vesk (BM_X11Stage, medians of interleaved runs).
constexpr bool kAutoAvx2[] = {
    true,  // Luffa
    true,  // CubeHash
    true,  // SIMD
    true,  // Keccak, where the processor has BMI as well
    true,  // JH
    true,  // Groestl, where the processor has VAES as well
};

// VectorPath::Previous, by stage: the stages that had AVX2 code before the choice went per stage.
constexpr bool kPreviousAvx2[] = {true, true, true, false, false, false};

static_assert(sizeof(kAutoAvx2) == sizeof(kPreviousAvx2) && sizeof(kAutoAvx2) == size_t(VectorStage::Groestl) + 1,
              "one entry per stage");

int Path()
{
    int p = g_vector_path.load(std::memory_order_relaxed);
    if (p == 0) {
        p = CpuHasAvx2() ? 2 : 1;
        g_vector_path.store(p, std::memory_order_relaxed);
    }
    return p;
}
} // namespace

bool CpuHasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool osxsave = (c >> 27) & 1;
    const bool avx = (c >> 28) & 1;
    if (!osxsave || !avx) return false;
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6) != 6) return false; // the OS saves XMM and YMM registers
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b >> 5) & 1;
#else
    return false;
#endif
}

bool CpuHasBmi()
{
#if defined(__x86_64__) || defined(__i386__)
    if (!CpuHasAvx2()) return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(7, 0, a, b, c, d);
    return ((b >> 3) & 1) && ((b >> 8) & 1);
#else
    return false;
#endif
}

bool CpuHasVaes()
{
#if defined(__x86_64__) || defined(__i386__)
    if (!CpuHasAvx2()) return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(7, 0, a, b, c, d);
    return (c >> 9) & 1;
#else
    return false;
#endif
}

bool SelectVectorPath(VectorPath path)
{
    int p = 0;
    switch (path) {
    case VectorPath::Auto: p = CpuHasAvx2() ? 2 : 1; break;
    case VectorPath::Portable: p = 1; break;
    case VectorPath::Avx2: p = 3; break;
    case VectorPath::Previous: p = 4; break;
    }
    if (p == 0 || (p > 2 && !CpuHasAvx2())) return false;
    g_vector_path.store(p, std::memory_order_relaxed);
    return true;
}

bool UseAvx2(VectorStage stage)
{
    const int p = Path();
    if (stage == VectorStage::Keccak) {
        static const bool bmi = CpuHasBmi();
        if (!bmi) return false;
    }
    if (stage == VectorStage::Groestl) {
        static const bool vaes = CpuHasVaes();
        if (!vaes) return false;
    }
    const int i = static_cast<int>(stage);
    return p == 3 || (p == 2 && kAutoAvx2[i]) || (p == 4 && kPreviousAvx2[i]);
}

bool UsePreviousCode() { return Path() == 4; }

} // namespace x11
