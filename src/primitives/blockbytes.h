#ifndef VESK_PRIMITIVES_BLOCKBYTES_H
#define VESK_PRIMITIVES_BLOCKBYTES_H

// A serialized block read in place: where its transactions lie, without building them. A
// caller that only passes the bytes on, or hashes each transaction, spares the block's
// thousands of allocations and its second serialization.

#include <primitives/block.h>
#include <primitives/uint256.h>

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

/** Leaves the elements a container adds unset: a buffer read into is written whole anyway, and a
 *  block's hundred kilobytes were otherwise zeroed before every read. */
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <typename U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

/** A block's stored bytes; resizing does not zero them. */
using BlockBytes = std::vector<unsigned char, UnfilledAllocator<unsigned char>>;

struct ByteSpan {
    size_t begin;
    size_t size;
};

/**
 * Reads the header of the block serialized in [data, data + size) into header, and, when spans
 * is given, where each of its transactions lies. False unless the bytes hold exactly one block
 * as the deserializer would read it (canonical sizes, nothing left over).
 */
bool ReadBlockLayout(const unsigned char* data, size_t size, CBlockHead& header, std::vector<ByteSpan>* spans);

/** The id of the transaction serialized at span of data (double SHA-256 of its bytes). */
uint256 TransactionIdAt(const unsigned char* data, const ByteSpan& span);

#endif // VESK_PRIMITIVES_BLOCKBYTES_H
