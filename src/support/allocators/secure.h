#ifndef VESK_SUPPORT_ALLOCATORS_SECURE_H
#define VESK_SUPPORT_ALLOCATORS_SECURE_H

#include <support/pagelocker.h>
#include <util/cleanse.h>

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

/**
 * Allocator of containers that hold secrets: a block is counted and locked in memory while it is
 * allocated, and wiped (whole capacity), uncounted and freed when released.
 * Base is the allocator that supplies the memory.
 */
template <typename T, typename Base = std::allocator<T>>
struct SecureAllocator {
    using value_type = T;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    template <typename U>
    struct rebind {
        using other = SecureAllocator<U, typename std::allocator_traits<Base>::template rebind_alloc<U>>;
    };

    SecureAllocator() noexcept = default;
    template <typename U, typename B>
    SecureAllocator(const SecureAllocator<U, B>&) noexcept {}

    T* Allocate(size_t n)
    {
        Base base;
        T* block = std::allocator_traits<Base>::allocate(base, n);
        if (block != nullptr) LockedPageRegistry::Instance().LockRange(block, sizeof(T) * n);
        return block;
    }

    void Deallocate(T* block, size_t n)
    {
        if (block == nullptr) return;
        WipeMemory(block, sizeof(T) * n);
        LockedPageRegistry::Instance().UnlockRange(block, sizeof(T) * n);
        Base base;
        std::allocator_traits<Base>::deallocate(base, block, n);
    }

    // The names the standard containers call.
    T* allocate(size_t n) { return Allocate(n); }
    void deallocate(T* block, size_t n) { Deallocate(block, n); }
};

template <typename T, typename B, typename U, typename C>
bool operator==(const SecureAllocator<T, B>&, const SecureAllocator<U, C>&) noexcept { return true; }
template <typename T, typename B, typename U, typename C>
bool operator!=(const SecureAllocator<T, B>&, const SecureAllocator<U, C>&) noexcept { return false; }

/** Text whose storage is locked and wiped (short texts live inside the object itself). */
typedef std::basic_string<char, std::char_traits<char>, SecureAllocator<char>> SecureString;
/** Bytes whose storage is locked and wiped. */
typedef std::vector<unsigned char, SecureAllocator<unsigned char>> SecureByteVector;

#endif // VESK_SUPPORT_ALLOCATORS_SECURE_H
