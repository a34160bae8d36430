/*
 * Gives standard containers an allocator that overwrites each block before handing it back to the
 * base allocator. Containers enter through the lower-case calls, which forward to Allocate and
 * Deallocate. No state is kept, so a block obtained through one instance can be released through
 * another.
 */
#ifndef VESK_SUPPORT_ALLOCATORS_ZEROAFTERFREE_H
#define VESK_SUPPORT_ALLOCATORS_ZEROAFTERFREE_H

#include <util/cleanse.h>

#include <cstddef>
#include <memory>
#include <type_traits>

/** Allocator of serialization buffers: ordinary memory, wiped (whole capacity) when released, never locked. */
template <typename T, typename Base = std::allocator<T>>
struct ZeroAfterFreeAllocator {
    using value_type = T;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    template <typename U>
    struct rebind {
        using other = ZeroAfterFreeAllocator<U, typename std::allocator_traits<Base>::template rebind_alloc<U>>;
    };

    ZeroAfterFreeAllocator() noexcept = default;
    // Containers convert the allocator when they rebind it to another element type; there is no
    // state to carry over.
    template <typename U, typename B>
    ZeroAfterFreeAllocator(const ZeroAfterFreeAllocator<U, B>&) noexcept {}

    T* Allocate(size_t n)
    {
        Base base;
        return std::allocator_traits<Base>::allocate(base, n);
    }

    void Deallocate(T* block, size_t n)
    {
        if (block == nullptr) return;
        // Wiping has to come before the release, because the block may not be touched afterwards.
        WipeMemory(block, sizeof(T) * n);
        Base base;
        std::allocator_traits<Base>::deallocate(base, block, n);
    }

    T* allocate(size_t n) { return Allocate(n); }
    void deallocate(T* block, size_t n) { Deallocate(block, n); }
};

template <typename T, typename B, typename U, typename C>
bool operator==(const ZeroAfterFreeAllocator<T, B>&, const ZeroAfterFreeAllocator<U, C>&) noexcept { return true; }
template <typename T, typename B, typename U, typename C>
bool operator!=(const ZeroAfterFreeAllocator<T, B>&, const ZeroAfterFreeAllocator<U, C>&) noexcept { return false; }

#endif // VESK_SUPPORT_ALLOCATORS_ZEROAFTERFREE_H
