// Replaces every global allocation and deallocation function of the test binary, so tests can
// check that a code path does not touch the heap. All forms are replaced (not only the two that
// the standard library forwards to), so that no block is ever freed by a different allocator
// than the one that made it, also under a sanitizer that brings its own.
#include <test/x11_alloc_counter.h>

#include <cstdlib>
#include <new>

namespace {

thread_local size_t g_alloc_count = 0;

void* Allocate(std::size_t size, std::size_t align)
{
    ++g_alloc_count;
    if (size == 0) size = 1;
    if (align <= alignof(std::max_align_t)) return std::malloc(size);
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

void* AllocateOrThrow(std::size_t size, std::size_t align)
{
    if (void* p = Allocate(size, align)) return p;
    throw std::bad_alloc();
}

constexpr std::size_t PLAIN = alignof(std::max_align_t);

} // namespace

size_t X11AllocCount() { return g_alloc_count; }

void* operator new(std::size_t n) { return AllocateOrThrow(n, PLAIN); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n, PLAIN); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, PLAIN); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, PLAIN); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(n, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
