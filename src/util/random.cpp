/*
 * Feeds OpenSSL's random pool and turns its output into integers, and runs a separate fast
 * generator for values that need no secrecy. Clock readings and system statistics go in through
 * RAND_add, and strong output here comes out through GetRandBytes, which the bounded draws and the
 * random seeds reach by way of the DrawStrongWord helpers. Once seeded, the multiply-with-carry
 * generators step on their own words and no longer touch the pool. The global generator and the
 * statistics timer live in atomics shared by all threads, while MwcRandom keeps its state in the
 * object.
 */
#include <util/random.h>

#include <crypto/common.h>
#include <util/cleanse.h>
#include <util/logging.h>
#include <util/time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <openssl/err.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

[[noreturn]] void RandomAssertionFailed(const char* expression, int line)
{
    std::fprintf(stderr, "random:%d: Assertion `%s' failed.\n", line, expression);
    std::abort();
}

constexpr int64_t SYSTEM_STATS_INTERVAL = 600;
constexpr size_t SYSTEM_STATS_MAX_BYTES = 10000000;

std::atomic<int64_t> g_lastSystemStatsRead{0};
std::atomic<bool> g_systemStatsFailureReported{false};

// Until SeedGlobalMwcRandom(false) runs, the global generator yields the deterministic sequence.
std::atomic<uint32_t> g_mwcZ{MWC_DETERMINISTIC_SEED};
std::atomic<uint32_t> g_mwcW{MWC_DETERMINISTIC_SEED};

uint64_t ReadHighResolutionCounter()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}

// The system state that changes all the time: scheduler, memory, interrupt, disk and network
// counters. Appends to buf, never past the cap; returns the errno of the last failure, 0 when
// at least one source was read.
int AppendSystemStatistics(std::vector<unsigned char>& buf)
{
    static const char* const sources[] = {
        "/proc/stat", "/proc/meminfo", "/proc/vmstat", "/proc/interrupts", "/proc/diskstats",
        "/proc/net/dev", "/proc/loadavg", "/proc/self/stat", "/proc/self/status", "/proc/uptime",
    };
    int lastError = 0;
    bool anyRead = false;
    for (const char* path : sources) {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        unsigned char chunk[4096];
        for (;;) {
            // Once the cap is reached, the remaining sources are still opened but not read.
            if (buf.size() >= SYSTEM_STATS_MAX_BYTES) break;
            const ssize_t n = read(fd, chunk, sizeof(chunk));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            const size_t take = std::min(static_cast<size_t>(n), SYSTEM_STATS_MAX_BYTES - buf.size());
            buf.insert(buf.end(), chunk, chunk + take);
            anyRead = true;
        }
        WipeMemory(chunk, sizeof(chunk));
        close(fd);
    }
    unsigned char kernelBytes[32];
    // GRND_NONBLOCK makes the call fail rather than wait when the kernel's pool is not ready yet.
    if (getrandom(kernelBytes, sizeof(kernelBytes), GRND_NONBLOCK) == static_cast<ssize_t>(sizeof(kernelBytes))) {
        buf.insert(buf.end(), kernelBytes, kernelBytes + sizeof(kernelBytes));
        anyRead = true;
    } else {
        lastError = errno;
    }
    WipeMemory(kernelBytes, sizeof(kernelBytes));
    // 0 means success to the caller, so EIO stands in when no errno was recorded.
    return anyRead ? 0 : (lastError != 0 ? lastError : EIO);
}

// The low half of each word is multiplied and the high half is the carry added in. The largest
// result, 36969 * 65535 + 65535, still fits 32 bits, so no carry is lost.
void MwcStep(uint32_t& z, uint32_t& w)
{
    z = 36969 * (z & 0xFFFF) + (z >> 16);
    w = 18000 * (w & 0xFFFF) + (w >> 16);
}

uint32_t DrawStrongWord32()
{
    unsigned char bytes[4];
    GetRandBytes(bytes, sizeof(bytes));
    return ReadLE32(bytes);
}

uint64_t DrawStrongWord64()
{
    unsigned char bytes[8];
    GetRandBytes(bytes, sizeof(bytes));
    return ReadLE64(bytes);
}

} // namespace

void GetRandBytes(unsigned char* buf, int num)
{
    if (RAND_bytes(buf, num) != 1) {
        char text[256];
        ERR_error_string_n(ERR_get_error(), text, sizeof(text));
        LogPrintCategory(nullptr, "%s: OpenSSL RAND_bytes() failed with error: %s\n", "GetRandBytes", text);
        RandomAssertionFailed("false", __LINE__);
    }
}

void AddPerformanceCounterSeed()
{
    uint64_t counter = ReadHighResolutionCounter();
    // The last argument is the entropy credited in bytes: 1.5 for an 8-byte reading, as most of
    // its bits are predictable.
    RAND_add(&counter, sizeof(counter), 1.5);
    WipeMemory(&counter, sizeof(counter));
}

void RandAddSeedPerfmon()
{
    AddPerformanceCounterSeed();

    const int64_t now = GetTime();
    if (now <= g_lastSystemStatsRead.load(std::memory_order_relaxed) + (SYSTEM_STATS_INTERVAL - 1)) return;
    // Stored before reading, so a failed attempt also waits out the interval. After a read at
    // 1000, a call at 1599 returns above and one at 1600 reads again.
    g_lastSystemStatsRead.store(now, std::memory_order_relaxed);

    std::vector<unsigned char> buf;
    buf.reserve(250000);
    const int result = AppendSystemStatistics(buf);
    if (result == 0) {
        // Credits one byte of entropy per hundred collected, so 250000 bytes count as 2500.
        RAND_add(buf.data(), static_cast<int>(buf.size()), buf.size() / 100.0);
        WipeMemory(buf.data(), buf.size());
        LogPrintCategory("rand", "%s: %lu bytes\n", "RandAddSeedPerfmon", static_cast<unsigned long>(buf.size()));
    } else if (!g_systemStatsFailureReported.exchange(true)) {
        LogPrintCategory(nullptr, "%s: Warning: reading the system statistics failed with code %i\n",
                         "RandAddSeedPerfmon", result);
    }
}

uint64_t RandomBelowFromDraws(uint64_t max, const std::function<uint64_t()>& draw)
{
    if (max == 0) return 0;
    // For max 10 the range ends at 18446744073709551610, so the six highest 64-bit values are
    // redrawn. The range always covers more than half of all draws, which keeps retries few.
    const uint64_t range = (UINT64_MAX / max) * max;
    uint64_t v;
    do {
        v = draw();
    } while (v >= range);
    return v % max;
}

uint64_t RandomBelow(uint64_t max)
{
    return RandomBelowFromDraws(max, DrawStrongWord64);
}

int RandomIntBelow(int max)
{
    return static_cast<int>(RandomBelow(static_cast<uint64_t>(static_cast<int64_t>(max))));
}

// A rejected word would freeze its half of the generator: 0 steps to 0, and 0x464FFFFF steps to
// 18000 * 65535 + 17999, which is 0x464FFFFF again. The loop ends only when the source delivers
// some other word.
uint32_t DrawMwcSeedWord(uint32_t fixedPoint, const std::function<uint32_t()>& draw)
{
    uint32_t word;
    do {
        word = draw();
    } while (word == 0 || word == fixedPoint);
    return word;
}

void SeedGlobalMwcRandom(bool deterministic)
{
    if (deterministic) {
        g_mwcZ.store(MWC_DETERMINISTIC_SEED, std::memory_order_relaxed);
        g_mwcW.store(MWC_DETERMINISTIC_SEED, std::memory_order_relaxed);
        return;
    }
    g_mwcZ.store(DrawMwcSeedWord(MWC_FIXED_POINT_Z, DrawStrongWord32), std::memory_order_relaxed);
    g_mwcW.store(DrawMwcSeedWord(MWC_FIXED_POINT_W, DrawStrongWord32), std::memory_order_relaxed);
}

uint32_t NextGlobalMwcRandom()
{
    uint32_t z = g_mwcZ.load(std::memory_order_relaxed);
    uint32_t w = g_mwcW.load(std::memory_order_relaxed);
    MwcStep(z, w);
    g_mwcZ.store(z, std::memory_order_relaxed);
    g_mwcW.store(w, std::memory_order_relaxed);
    return (w << 16) + z;
}

MwcRandom::MwcRandom(bool deterministic)
    : z(MWC_DETERMINISTIC_SEED), w(MWC_DETERMINISTIC_SEED), fDeterministic(deterministic)
{
    if (!deterministic) {
        z = DrawMwcSeedWord(MWC_FIXED_POINT_Z, DrawStrongWord32);
        w = DrawMwcSeedWord(MWC_FIXED_POINT_W, DrawStrongWord32);
    }
}

uint32_t MwcRandom::Next32()
{
    MwcStep(z, w);
    // The shift drops the high half of w, and the sum wraps at 32 bits. From the seeds 11 and 11,
    // z becomes 406659 and w 198000, giving 91632771.
    return (w << 16) + z;
}
