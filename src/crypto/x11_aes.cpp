#include <crypto/x11_aes.h>

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace x11 {

namespace {
// 0: not yet decided, 1: portable, 2: AES-NI. A relaxed atomic, so that hashing never takes a lock and
// threads racing on the first decision all store the same answer.
std::atomic<int> g_aes_path{0};
} // namespace

bool CpuHasAesNi()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_AES) && (ecx & bit_SSE4_1);
#else
    return false;
#endif
}

bool SelectAesPath(AesPath path)
{
    switch (path) {
    case AesPath::Auto:
        g_aes_path.store(CpuHasAesNi() ? 2 : 1, std::memory_order_relaxed);
        return true;
    case AesPath::Portable:
        g_aes_path.store(1, std::memory_order_relaxed);
        return true;
    case AesPath::AesNi:
        if (!CpuHasAesNi()) return false;
        g_aes_path.store(2, std::memory_order_relaxed);
        return true;
    }
    return false;
}

bool UseAesNi()
{
    int p = g_aes_path.load(std::memory_order_relaxed);
    if (p == 0) {
        p = CpuHasAesNi() ? 2 : 1;
        g_aes_path.store(p, std::memory_order_relaxed);
    }
    return p == 2;
}

} // namespace x11
