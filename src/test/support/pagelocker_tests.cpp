/*
 * Tests the counting of locked memory pages, the allocators built on it and the wiping of memory.
 * The registry tests use a fake locker and made-up addresses, so each lock and unlock call can be
 * compared exactly. The later tests use the process-wide registry with real memory, where a
 * recording allocator beneath the secure ones looks at each block just before it is freed. That
 * registry is shared by the whole process, so these tests compare its page count with the value at
 * their start. The last test runs in a child process in which the system refuses page locks.
 */
#include <support/allocators/secure.h>
#include <support/allocators/zeroafterfree.h>
#include <support/pagelocker.h>
#include <util/cleanse.h>

#include <util/logging.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr uintptr_t PAGE = 4096;
constexpr uintptr_t BASE = 0x10000000; // fake addresses: the registry only does arithmetic on them

void* At(uintptr_t address) { return reinterpret_cast<void*>(address); }

// Takes the place of the operating system: it notes each page address in call order and can be
// told to refuse. The page is noted even when the call is refused.
struct RecordingLocker {
    std::vector<uintptr_t> locked;
    std::vector<uintptr_t> unlocked;
    bool refuse = false;
    int reports = 0;
    bool Lock(const void* address, size_t size)
    {
        // The registry has to ask for one whole page at a time, whatever the size of the range.
        EXPECT_EQ(size, PAGE);
        locked.push_back(reinterpret_cast<uintptr_t>(address));
        return !refuse;
    }
    bool Unlock(const void* address, size_t size)
    {
        EXPECT_EQ(size, PAGE);
        unlocked.push_back(reinterpret_cast<uintptr_t>(address));
        return !refuse;
    }
    // Called when locks were refused; the count shows how often the registry reports, not how many
    // pages were refused.
    void ReportRefusedLock() { ++reports; }
};
typedef LockedPageRegistryT<RecordingLocker> TestRegistry;

TEST(PageRegistryTest, RangesCountTheirPages)
{
    // Each case lists the pages a range must touch, in rising order. For 5000 bytes at offset 100
    // the last byte is at 5099, past 4096, so two pages are expected.
    const struct {
        uintptr_t address;
        size_t size;
        std::vector<uintptr_t> pages;
    } cases[] = {
        {BASE + PAGE - 16, 32, {BASE, BASE + PAGE}},         // straddles a boundary
        {BASE, 32, {BASE}},                                  // at a page base
        {BASE + 100, 5000, {BASE, BASE + PAGE}},             // last byte at offset 5099
        {BASE + 4000, 96, {BASE}},                           // ends exactly at a boundary
        {BASE, PAGE, {BASE}},
        {BASE, PAGE + 1, {BASE, BASE + PAGE}},
        {BASE + PAGE - 1, PAGE + 2, {BASE, BASE + PAGE, BASE + 2 * PAGE}},
        {BASE + 123, 0, {}},                                 // zero length touches nothing
    };
    for (const auto& c : cases) {
        TestRegistry registry(PAGE);
        registry.LockRange(At(c.address), c.size);
        EXPECT_EQ(registry.GetLocker().locked, c.pages) << c.address - BASE << "+" << c.size;
        EXPECT_EQ(registry.GetLockedPageCount(), c.pages.size());
        // The count can be asked for with an address inside the page, not just its base, hence the
        // + 7.
        for (uintptr_t page : c.pages) EXPECT_EQ(registry.GetPageCount(At(page + 7)), 1);
        EXPECT_TRUE(registry.GetLocker().unlocked.empty());

        registry.UnlockRange(At(c.address), c.size);
        // A full release gives back the same pages in the same order, with none left over.
        EXPECT_EQ(registry.GetLocker().unlocked, c.pages);
        EXPECT_EQ(registry.GetLockedPageCount(), 0u);
        EXPECT_EQ(registry.GetLocker().reports, 0);
    }
}

TEST(PageRegistryTest, SharedPageIsLockedOnceAndUnlockedAtLastRelease)
{
    TestRegistry registry(PAGE);
    RecordingLocker& os = registry.GetLocker();
    registry.LockRange(At(BASE + 64), 32);
    registry.LockRange(At(BASE + 512), 32);
    // The second range lies in the same page, so it raises the count to 2 without another system
    // call.
    EXPECT_EQ(os.locked, std::vector<uintptr_t>({BASE}));
    EXPECT_EQ(registry.GetPageCount(At(BASE)), 2);

    registry.UnlockRange(At(BASE + 64), 32);
    // The page must stay locked here, because the second range still relies on it.
    EXPECT_TRUE(os.unlocked.empty());
    EXPECT_EQ(registry.GetPageCount(At(BASE)), 1);

    registry.UnlockRange(At(BASE + 512), 32);
    EXPECT_EQ(os.unlocked, std::vector<uintptr_t>({BASE}));
    EXPECT_EQ(registry.GetPageCount(At(BASE)), 0);
    EXPECT_EQ(registry.GetLockedPageCount(), 0u);

    // A page can go round again.
    registry.LockRange(At(BASE + 8), 8);
    EXPECT_EQ(os.locked, std::vector<uintptr_t>({BASE, BASE}));
    EXPECT_EQ(registry.GetPageCount(At(BASE)), 1);
}

TEST(PageRegistryTest, OverlappingRangesOnlyLockNewPages)
{
    TestRegistry registry(PAGE);
    RecordingLocker& os = registry.GetLocker();
    registry.LockRange(At(BASE + PAGE - 16), 32);      // pages 0, 1
    registry.LockRange(At(BASE + 2 * PAGE - 16), 32);  // pages 1, 2
    EXPECT_EQ(os.locked, std::vector<uintptr_t>({BASE, BASE + PAGE, BASE + 2 * PAGE}));
    // The middle page belongs to both ranges, but its address appears just once in the list of
    // lock calls.
    EXPECT_EQ(registry.GetPageCount(At(BASE + PAGE)), 2);

    registry.UnlockRange(At(BASE + PAGE - 16), 32);
    // Page 0 drops to zero and is unlocked. Page 1 goes from 2 to 1 and stays locked until the
    // second range is released.
    EXPECT_EQ(os.unlocked, std::vector<uintptr_t>({BASE}));
    registry.UnlockRange(At(BASE + 2 * PAGE - 16), 32);
    EXPECT_EQ(os.unlocked, std::vector<uintptr_t>({BASE, BASE + PAGE, BASE + 2 * PAGE}));
}

TEST(PageRegistryTest, RefusedLocksStillCountAndAreReported)
{
    TestRegistry registry(PAGE);
    RecordingLocker& os = registry.GetLocker();
    os.refuse = true;
    registry.LockRange(At(BASE), 3 * PAGE);
    // Pages are counted though no lock took effect. Without that, the release below would find
    // nothing to pair with.
    EXPECT_EQ(registry.GetLockedPageCount(), 3u);
    EXPECT_EQ(os.reports, 1); // once for the range, not per page
    registry.LockRange(At(BASE + 10), 10); // already counted: no OS call, nothing to report
    EXPECT_EQ(os.reports, 1);
    EXPECT_EQ(registry.GetPageCount(At(BASE)), 2);

    registry.UnlockRange(At(BASE + 10), 10);
    registry.UnlockRange(At(BASE), 3 * PAGE);
    EXPECT_EQ(registry.GetLockedPageCount(), 0u);
    // The system is asked to unlock all three pages even though it had refused to lock them.
    EXPECT_EQ(os.unlocked.size(), 3u);
}

TEST(PageRegistryTest, ConcurrentRangesOnSharedPages)
{
    // Every thread works on the same two pages, so a lost update shows as a wrong count or an unpaired release.
    TestRegistry registry(PAGE);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&registry, t] {
            for (int i = 0; i < 20000; ++i) {
                // The offset cycles through 4080, 4088, 4096 and 4104. The first two ranges cross
                // into the second page, the last two lie wholly inside it, and t shifts the cycle
                // between threads.
                void* a = At(BASE + PAGE - 16 + 8 * ((i + t) % 4));
                // Offsets 64 to 512, so each thread has its own place in the first page but shares
                // that page's count.
                void* b = At(BASE + 64 * (t + 1));
                registry.LockRange(a, 32);
                registry.LockRange(b, 16);
                registry.UnlockRange(a, 32);
                registry.UnlockRange(b, 16);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(registry.GetLockedPageCount(), 0u);
    // The totals depend on timing, but each lock needs its unlock. The fake locker's vectors have
    // no guard of their own, so the registry must make these calls one at a time.
    EXPECT_EQ(registry.GetLocker().locked.size(), registry.GetLocker().unlocked.size());
}

TEST(PageRegistryDeathTest, BrokenInvariantsEndTheProcess)
{
    // This style starts the test program afresh for the child instead of only forking, which
    // matters since other tests here start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Releasing a page that was never counted must hit the assertion. The pattern leaves the
    // number after the file name open, so code can move without breaking the test.
    EXPECT_DEATH(
        {
            TestRegistry registry(PAGE);
            registry.LockRange(At(BASE), 16);
            registry.UnlockRange(At(BASE + PAGE), 16); // never counted
        },
        "support/pagelocker:[0-9]+: Assertion `it != histogram.end\\(\\)' failed");
    // The page size must be a power of two: 4096 & 4095 is 0, but 3000 & 2999 is 2992.
    EXPECT_DEATH({ TestRegistry registry(3000); }, "Assertion `!\\(page_size & \\(page_size - 1\\)\\)' failed");
}

/** Supplies memory and records, at release, whether the whole block came back wiped. */
struct WipeRecord {
    size_t bytes = 0;
    bool allZero = false;
    int releases = 0;
};
// Global because the containers create their allocators themselves, and the result has to outlive
// the container whose release it describes.
WipeRecord g_wipeRecord;

// Sits beneath the allocator under test, so its deallocate sees the block after the wipe and
// before the memory goes back.
template <typename T>
struct RecordingBase {
    using value_type = T;
    RecordingBase() = default;
    // Lets a container convert the allocator to another element type, as the standard library
    // requires.
    template <typename U>
    RecordingBase(const RecordingBase<U>&) {}
    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* block, size_t n)
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(block);
        // n is the number of elements allocated, not the number in use, so the check covers the
        // container's whole capacity.
        g_wipeRecord.bytes = n * sizeof(T);
        g_wipeRecord.allZero = true;
        for (size_t i = 0; i < n * sizeof(T); ++i) {
            if (bytes[i] != 0) g_wipeRecord.allZero = false;
        }
        ++g_wipeRecord.releases;
        std::allocator<T>().deallocate(block, n);
    }
};

// Reads how much memory the kernel says this process has locked. stol skips the blanks after the
// label and stops at the unit; -1 means that there is no such line.
long LockedKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "VmLck:") == 0) return std::stol(line.substr(6));
    }
    return -1;
}

/** A page of our own, so no other secret shares it. */
struct OwnPage {
    // aligned_alloc takes the alignment first and then the size, which should be a multiple of it;
    // one page for both satisfies that.
    void* base = std::aligned_alloc(GetSystemPageSize(), GetSystemPageSize());
    ~OwnPage() { std::free(base); }
};

TEST(PageLockerTest, ObjectLockIsRealAndReleaseWipes)
{
    LockedPageRegistry& registry = LockedPageRegistry::Instance();
    const size_t pageSize = registry.GetPageSize();
    EXPECT_EQ(pageSize, static_cast<size_t>(sysconf(_SC_PAGESIZE)));

    OwnPage page;
    ASSERT_NE(page.base, nullptr);
    // Built inside the page, which OwnPage frees. The array needs no destructor call, so nothing
    // else has to be done at the end.
    auto* secret = new (page.base) std::array<unsigned char, 32>;
    secret->fill(0x5a);
    // Taken before the lock, since other memory in the process may already be locked; just the
    // difference counts.
    const long lockedBefore = LockedKilobytes();

    LockObjectInMemory(*secret);
    EXPECT_EQ(registry.GetPageCount(secret), 1);
    // Has to be read while the object is still locked, as the next step releases it.
    const long lockedWhileHeld = LockedKilobytes();

    WipeAndUnlockObject(*secret);
    EXPECT_EQ(registry.GetPageCount(secret), 0);
    // The page still belongs to this test after the release, so its bytes can be read to confirm
    // the wipe.
    for (unsigned char b : *secret) EXPECT_EQ(b, 0);
    // If the kernel's figure did not move, the lock was refused. The registry and wipe checks are
    // done by then, so just the kernel figures are skipped.
    if (lockedWhileHeld == lockedBefore) GTEST_SKIP() << "this environment refuses page locks";
    // The kernel reports kilobytes, so a page of 4096 bytes adds 4.
    EXPECT_EQ(lockedWhileHeld, lockedBefore + static_cast<long>(pageSize / 1024));
    EXPECT_EQ(LockedKilobytes(), lockedBefore);
}

TEST(PageLockerTest, SecureAllocatorCountsAndWipesWholeCapacity)
{
    LockedPageRegistry& registry = LockedPageRegistry::Instance();
    {
        std::vector<unsigned char, SecureAllocator<unsigned char, RecordingBase<unsigned char>>> bytes(1000, 0xaa);
        EXPECT_GE(registry.GetPageCount(bytes.data()), 1);
        // 1000 bytes may cross a page boundary, so the page of the last byte is checked as well as
        // that of the first.
        EXPECT_GE(registry.GetPageCount(bytes.data() + 999), 1);
        bytes.resize(10); // capacity stays 1000, the tail still holds 0xaa
        // Reset as the last step in the scope, so that the record describes the final release
        // alone.
        g_wipeRecord = WipeRecord();
    }
    EXPECT_EQ(g_wipeRecord.releases, 1);
    EXPECT_EQ(g_wipeRecord.bytes, 1000u);
    EXPECT_TRUE(g_wipeRecord.allZero);

    {
        // Wider elements: the wipe covers elements times their size.
        std::vector<uint32_t, SecureAllocator<uint32_t, RecordingBase<uint32_t>>> words(300, 0xdeadbeef);
        g_wipeRecord = WipeRecord();
    }
    // 300 elements of 4 bytes each.
    EXPECT_EQ(g_wipeRecord.bytes, 1200u);
    EXPECT_TRUE(g_wipeRecord.allZero);
}

TEST(PageLockerTest, SecureBlocksUncountWhenReleased)
{
    LockedPageRegistry& registry = LockedPageRegistry::Instance();
    const size_t pageSize = registry.GetPageSize();
    const size_t countedBefore = registry.GetLockedPageCount();
    {
        SecureByteVector big(4 * pageSize, 1);
        // A block four pages long touches at least four pages, and a fifth when it does not start
        // at a page boundary.
        EXPECT_GE(registry.GetLockedPageCount(), countedBefore + 4);
        SecureString text(200, 'p'); // beyond any short-string buffer
        EXPECT_GE(registry.GetPageCount(text.data()), 1);
        SecureByteVector copy = big; // copies are secure too
        EXPECT_GE(registry.GetPageCount(copy.data()), 1);
        EXPECT_EQ(copy, big);
    }
    // All three blocks are gone here, so their counts must be too, including those of pages they
    // shared.
    EXPECT_EQ(registry.GetLockedPageCount(), countedBefore);
}

TEST(PageLockerTest, ThreadsShareTheRegistry)
{
    // Small secrets from several threads land on shared pages; the counts must come back exactly.
    LockedPageRegistry& registry = LockedPageRegistry::Instance();
    const size_t countedBefore = registry.GetLockedPageCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::vector<SecureByteVector> held;
            for (int i = 0; i < 2000; ++i) {
                // Sizes run from 32 to 128 bytes in steps of 16, small enough for many blocks to
                // share a page.
                held.emplace_back(32 + (i % 7) * 16, static_cast<unsigned char>(t));
                // At 51 blocks the oldest 25 go, so releases mix with new blocks in every thread.
                // The rest are freed when held goes out of scope.
                if (held.size() > 50) held.erase(held.begin(), held.begin() + 25);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(registry.GetLockedPageCount(), countedBefore);
}

TEST(PageLockerTest, NullReleaseDoesNothing)
{
    const size_t countedBefore = LockedPageRegistry::Instance().GetLockedPageCount();
    g_wipeRecord = WipeRecord();
    // A null block reaching the registry would fail its unpaired-release check and end the test binary.
    SecureAllocator<unsigned char, RecordingBase<unsigned char>>().Deallocate(nullptr, 64);
    ZeroAfterFreeAllocator<unsigned char, RecordingBase<unsigned char>>().Deallocate(nullptr, 64);
    // The null block must not reach the allocator beneath either.
    EXPECT_EQ(g_wipeRecord.releases, 0);
    EXPECT_EQ(LockedPageRegistry::Instance().GetLockedPageCount(), countedBefore);
}

TEST(PageLockerTest, ZeroAfterFreeWipesButNeverLocks)
{
    LockedPageRegistry& registry = LockedPageRegistry::Instance();
    const size_t countedBefore = registry.GetLockedPageCount();
    {
        std::vector<char, ZeroAfterFreeAllocator<char, RecordingBase<char>>> buffer;
        buffer.reserve(3 * registry.GetPageSize());
        buffer.assign(3 * registry.GetPageSize(), 'z');
        // The size drops to 1 but the capacity stays at three pages still filled with 'z', so a
        // wipe of the size alone would be caught.
        buffer.resize(1);
        EXPECT_EQ(registry.GetLockedPageCount(), countedBefore);
        g_wipeRecord = WipeRecord();
    }
    EXPECT_EQ(g_wipeRecord.bytes, 3 * registry.GetPageSize());
    EXPECT_TRUE(g_wipeRecord.allZero);
}

TEST(WipeMemoryTest, ZeroesExactlyTheRange)
{
    unsigned char buffer[64];
    std::memset(buffer, 0xcc, sizeof(buffer));
    WipeMemory(buffer + 8, 40);
    // Offsets 8 to 47 must be zero; the bytes just before and after must still hold 0xcc.
    for (size_t i = 0; i < sizeof(buffer); ++i) EXPECT_EQ(buffer[i], (i >= 8 && i < 48) ? 0 : 0xcc) << i;
    // A length of zero must leave even the first byte alone.
    WipeMemory(buffer, 0);
    EXPECT_EQ(buffer[0], 0xcc);
}

// With this capability a process may lock memory beyond its limit, so it is removed from the
// effective set. Version 3 of the call uses two 32-bit words: the division picks the word and the
// remainder the bit. The current sets are read first so that the others stay as they were.
bool DropIpcLockCapability()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_IPC_LOCK / 32].effective &= ~(1u << (CAP_IPC_LOCK % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

/** Runs in a child with no locked-memory allowance; its exit code names the first failed check. */
void RunWithLocksRefused()
{
    // The refusal goes to the log; here the log writes to the console, which is the error stream.
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) _exit(9);
    // Without time and thread name the line starts with the message itself, which the parent's
    // anchored pattern needs.
    g_logTimestamps = false;
    g_logThreadNames = false;
    g_logToConsole = true;
    const rlimit none{0, 0};
    // The zero limit and the dropped capability are needed together, as either one alone could
    // still leave locking possible.
    if (setrlimit(RLIMIT_MEMLOCK, &none) != 0) _exit(10);
    if (!DropIpcLockCapability()) _exit(11);
    OwnPage probe;
    // Calls the system directly, past the registry, so this trial refusal is neither counted nor
    // logged.
    if (syscall(SYS_mlock, probe.base, GetSystemPageSize()) == 0) _exit(12); // the system must really refuse now

    LockedPageRegistry& registry = LockedPageRegistry::Instance();
    const size_t pageSize = registry.GetPageSize();
    const size_t countedBefore = registry.GetLockedPageCount();
    {
        std::vector<SecureByteVector> secrets;
        for (int i = 0; i < 8; ++i) secrets.emplace_back(3 * pageSize, static_cast<unsigned char>(i + 1));
        // Eight separate blocks of three pages each fill 24 pages' worth of memory, so at least 24
        // pages must be counted, wherever the blocks start.
        if (registry.GetLockedPageCount() < countedBefore + 8 * 3) _exit(13);
        for (int i = 0; i < 8; ++i) {
            if (registry.GetPageCount(secrets[i].data()) == 0) _exit(14);
            for (unsigned char b : secrets[i]) {
                // Block i is filled with i + 1; the refusal must not harm what the memory holds.
                if (b != i + 1) _exit(15);
            }
        }
        // The registry counts pages while the kernel has locked none, which shows the two are kept
        // apart.
        if (LockedKilobytes() != 0) _exit(16);

        std::vector<unsigned char, SecureAllocator<unsigned char, RecordingBase<unsigned char>>> recorded(500, 0x77);
        g_wipeRecord = WipeRecord();
    }
    // The wipe at release must not depend on whether the lock took effect.
    if (!g_wipeRecord.allZero || g_wipeRecord.bytes != 500) _exit(17);
    if (registry.GetLockedPageCount() != countedBefore) _exit(18);
    // _exit does not flush the standard streams, so a buffered warning would be lost to the parent
    // without this.
    std::fflush(nullptr);
    _exit(0);
}

// The parent matches the child's whole error output: the pattern is anchored at both ends and
// allows a single line break, at the end. Eight blocks, the recorded one and their many refused
// pages must therefore share one warning.
TEST(PageLockerDeathTest, RefusedLocksAreLoggedOnceAndIgnored)
{
    // Exactly one line on the child's error stream, although every one of its locks was refused.
    EXPECT_EXIT(RunWithLocksRefused(), ::testing::ExitedWithCode(0),
                "^Warning: locking secret memory in RAM failed \\([^)]+\\); secrets may be written to swap[^\n]*\n$");
}

} // namespace
