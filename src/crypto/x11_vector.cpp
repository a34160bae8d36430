#include <crypto/x11_vector.h>

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace x11 {

namespace {
// 0: not yet decided, 1: portable, 2: AVX2; relaxed, as for the AES path.
std::atomic<int> g_vector_path{0};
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

bool SelectVectorPath(VectorPath path)
{
    switch (path) {
    case VectorPath::Auto:
        g_vector_path.store(CpuHasAvx2() ? 2 : 1, std::memory_order_relaxed);
        return true;
    case VectorPath::Portable:
        g_vector_path.store(1, std::memory_order_relaxed);
        return true;
    case VectorPath::Avx2:
        if (!CpuHasAvx2()) return false;
        g_vector_path.store(2, std::memory_order_relaxed);
        return true;
    }
    return false;
}

bool UseAvx2()
{
    int p = g_vector_path.load(std::memory_order_relaxed);
    if (p == 0) {
        p = CpuHasAvx2() ? 2 : 1;
        g_vector_path.store(p, std::memory_order_relaxed);
    }
    return p == 2;
}

} // namespace x11
