// Replaces the global allocation functions of the test binary so tests can check that a code
// path does not touch the heap. The array and nothrow forms of the standard library forward to
// these two, so they are counted too.
#include <test/x11_alloc_counter.h>

#include <cstdlib>
#include <new>

namespace {
thread_local size_t g_alloc_count = 0;
} // namespace

size_t X11AllocCount() { return g_alloc_count; }

void* operator new(std::size_t size)
{
    ++g_alloc_count;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t align)
{
    ++g_alloc_count;
    const std::size_t a = static_cast<std::size_t>(align);
    const std::size_t rounded = ((size ? size : 1) + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
