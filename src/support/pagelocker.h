#ifndef VESK_SUPPORT_PAGELOCKER_H
#define VESK_SUPPORT_PAGELOCKER_H

#include <util/cleanse.h>
#include <util/sync.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>

/** Ends the process with the failed expression; the registry's invariants are checked in every build type. */
[[noreturn]] void PageLockerAssertionFailed(const char* expression, int line);
#define PAGELOCKER_ASSERT(expression) ((expression) ? (void)0 : PageLockerAssertionFailed(#expression, __LINE__))

/** The operating system's page locking. */
class PageLocker
{
public:
    /** Lock the pages of the range into physical memory; true on success. */
    bool Lock(const void* address, size_t size);
    /** Undo Lock over the range; true on success. */
    bool Unlock(const void* address, size_t size);
    /** Called outside the registry's mutex after one or more refused locks: logs the first refusal of the process. */
    void ReportRefusedLock();
};

/** The memory page size of the system, in bytes. */
size_t GetSystemPageSize();

/**
 * Counts, per memory page, how many live secret ranges touch it. A page is locked when its count
 * becomes 1 and unlocked when it falls back to 0, so many small secrets on one page cost one lock.
 * The locker is a parameter so the counting can be checked against a recording locker; the process
 * uses LockedPageRegistry.
 */
template <class Locker>
class LockedPageRegistryT
{
public:
    explicit LockedPageRegistryT(size_t pageSize) : page_size(pageSize)
    {
        PAGELOCKER_ASSERT(!(page_size & (page_size - 1)));
        page_mask = ~(page_size - 1);
    }

    LockedPageRegistryT(const LockedPageRegistryT&) = delete;
    LockedPageRegistryT& operator=(const LockedPageRegistryT&) = delete;

    void LockRange(void* address, size_t size)
    {
        bool refused = false;
        {
            LockGuard<Mutex> lock(mutex);
            if (size == 0) return;
            const uint64_t first = reinterpret_cast<uintptr_t>(address) & page_mask;
            const uint64_t last = (reinterpret_cast<uintptr_t>(address) + size - 1) & page_mask;
            for (uint64_t page = first;; page += page_size) {
                auto it = histogram.find(page);
                if (it == histogram.end()) {
                    // The page is counted even when the lock is refused; the secret is still wiped on release.
                    if (!locker.Lock(reinterpret_cast<const void*>(static_cast<uintptr_t>(page)), page_size)) refused = true;
                    histogram.emplace(page, 1);
                } else {
                    ++it->second;
                }
                if (page == last) break;
            }
        }
        // Reported after the mutex is released, so the registry's mutex stays the innermost lock.
        if (refused) locker.ReportRefusedLock();
    }

    void UnlockRange(void* address, size_t size)
    {
        LockGuard<Mutex> lock(mutex);
        if (size == 0) return;
        const uint64_t first = reinterpret_cast<uintptr_t>(address) & page_mask;
        const uint64_t last = (reinterpret_cast<uintptr_t>(address) + size - 1) & page_mask;
        for (uint64_t page = first;; page += page_size) {
            auto it = histogram.find(page);
            PAGELOCKER_ASSERT(it != histogram.end());
            if (--it->second == 0) {
                locker.Unlock(reinterpret_cast<const void*>(static_cast<uintptr_t>(page)), page_size);
                histogram.erase(it);
            }
            if (page == last) break;
        }
    }

    /** Number of pages currently counted (and locked). */
    size_t GetLockedPageCount()
    {
        LockGuard<Mutex> lock(mutex);
        return histogram.size();
    }

    /** Count of the page that holds the address; 0 when the page is not counted. */
    int GetPageCount(const void* address)
    {
        LockGuard<Mutex> lock(mutex);
        auto it = histogram.find(reinterpret_cast<uintptr_t>(address) & page_mask);
        return it == histogram.end() ? 0 : it->second;
    }

    size_t GetPageSize() const { return page_size; }
    Locker& GetLocker() { return locker; }

    /** Creation step: builds the process-wide registry on its first run. */
    static void InitInstance()
    {
        // Never destroyed: a secret released during static destruction still finds its registry.
        alignas(LockedPageRegistryT) static unsigned char storage[sizeof(LockedPageRegistryT)];
        instance = new (storage) LockedPageRegistryT(GetSystemPageSize());
    }

    static LockedPageRegistryT& Instance()
    {
        std::call_once(init_flag, InitInstance);
        return *instance;
    }

private:
    Locker locker;
    Mutex mutex;
    uint64_t page_size;
    uint64_t page_mask;
    std::map<uint64_t, int32_t> histogram GUARDED_BY(mutex);

    static inline std::once_flag init_flag;
    static inline LockedPageRegistryT* instance = nullptr;
};

using LockedPageRegistry = LockedPageRegistryT<PageLocker>;

/** Count and lock the pages of one fixed-size secret object. */
template <typename T>
void LockObjectInMemory(const T& object)
{
    LockedPageRegistry::Instance().LockRange(const_cast<T*>(&object), sizeof(T));
}

/** Wipe one fixed-size secret object, then uncount (and possibly unlock) its pages. */
template <typename T>
void WipeAndUnlockObject(T& object)
{
    WipeMemory(&object, sizeof(T));
    LockedPageRegistry::Instance().UnlockRange(&object, sizeof(T));
}

#endif // VESK_SUPPORT_PAGELOCKER_H
