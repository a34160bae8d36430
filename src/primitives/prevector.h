#ifndef VESK_PRIMITIVES_PREVECTOR_H
#define VESK_PRIMITIVES_PREVECTOR_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

/**
 * A vector of trivially copyable elements that keeps up to N of them inside the object and
 * moves to the heap beyond that. Short scripts (the common output scripts) therefore never
 * allocate, and the object is only the size field plus N elements of storage.
 *
 * The size field doubles as the mode: 0..N means inline with that many elements; N+1 or more
 * means heap mode with (field - N - 1) elements. A heap-mode vector may hold N or fewer
 * elements (shrinking does not move the data back), so the mode is always read from the field.
 */
#pragma pack(push, 1)
template <unsigned int N, typename T>
class InlineVector
{
    static_assert(std::is_trivially_copyable<T>::value, "elements are moved with memcpy");
    static_assert(N * sizeof(T) >= sizeof(uint32_t) + sizeof(T*), "inline area must hold the heap header");

public:
    typedef T value_type;
    typedef uint32_t size_type;
    typedef int32_t difference_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef T& reference;
    typedef const T& const_reference;

private:
    uint32_t m_size = 0;
    struct HeapPart {
        uint32_t capacity;
        T* heap;
    };
    union Storage {
        HeapPart h;
        unsigned char inline_bytes[N * sizeof(T)];
    } m_store{{0, nullptr}};

    bool IsHeap() const { return m_size > N; }
    T* Ptr() { return IsHeap() ? m_store.h.heap : reinterpret_cast<T*>(m_store.inline_bytes); }
    const T* Ptr() const { return IsHeap() ? m_store.h.heap : reinterpret_cast<const T*>(m_store.inline_bytes); }
    void SetCount(uint32_t n) { m_size = IsHeap() ? n + N + 1 : n; }

    static T* AllocArray(size_t n)
    {
        void* p = std::malloc(n * sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    // Room for `needed` elements, growing by half again for amortised appends.
    void Grow(size_t needed)
    {
        if (needed > capacity()) ChangeCapacity(needed + needed / 2);
    }

public:
    InlineVector() {}
    explicit InlineVector(size_type n) { Resize(n); }
    InlineVector(size_type n, const T& value) { assign(n, value); }
    template <typename InputIt, typename = typename std::iterator_traits<InputIt>::iterator_category>
    InlineVector(InputIt first, InputIt last)
    {
        assign(first, last);
    }
    InlineVector(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    InlineVector(const InlineVector& other)
    {
        const uint32_t n = other.size();
        if (n > N) ChangeCapacity(n);
        if (n) std::memcpy(Ptr(), other.Ptr(), n * sizeof(T));
        SetCount(n);
    }
    InlineVector(InlineVector&& other) noexcept
    {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(*this));
        other.m_size = 0;
    }
    ~InlineVector()
    {
        if (IsHeap()) std::free(m_store.h.heap);
    }

    InlineVector& operator=(const InlineVector& other)
    {
        if (&other == this) return *this;
        SetCount(0);
        ChangeCapacity(other.size());
        if (other.size()) std::memcpy(Ptr(), other.Ptr(), other.size() * sizeof(T));
        SetCount(other.size());
        return *this;
    }
    InlineVector& operator=(InlineVector&& other) noexcept
    {
        if (&other == this) return *this;
        if (IsHeap()) std::free(m_store.h.heap);
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(*this));
        other.m_size = 0;
        return *this;
    }

    /** Sets the capacity; c <= N moves a heap-mode vector back inline (c must not be below the count). */
    void ChangeCapacity(size_t c)
    {
        if (c <= N) {
            if (IsHeap()) {
                T* heap = m_store.h.heap;
                const uint32_t n = size();
                std::memcpy(m_store.inline_bytes, heap, n * sizeof(T));
                std::free(heap);
                m_size = n;
            }
            return;
        }
        if (IsHeap()) {
            void* p = std::realloc(m_store.h.heap, c * sizeof(T));
            if (p == nullptr) throw std::bad_alloc();
            m_store.h.heap = static_cast<T*>(p);
            m_store.h.capacity = uint32_t(c);
        } else {
            T* heap = AllocArray(c);
            const uint32_t n = m_size;
            std::memcpy(heap, m_store.inline_bytes, n * sizeof(T));
            m_store.h.heap = heap;
            m_store.h.capacity = uint32_t(c);
            m_size = n + N + 1;
        }
    }

    size_type size() const { return IsHeap() ? m_size - (N + 1) : m_size; }
    bool empty() const { return size() == 0; }
    size_type capacity() const { return IsHeap() ? m_store.h.capacity : N; }
    /** The raw size field; exposes the mode for tests and diagnostics. */
    uint32_t RawSizeField() const { return m_size; }
    bool IsInline() const { return !IsHeap(); }

    iterator begin() { return Ptr(); }
    iterator end() { return Ptr() + size(); }
    const_iterator begin() const { return Ptr(); }
    const_iterator end() const { return Ptr() + size(); }
    T* data() { return Ptr(); }
    const T* data() const { return Ptr(); }
    T& operator[](size_type i) { return Ptr()[i]; }
    const T& operator[](size_type i) const { return Ptr()[i]; }
    T& front() { return Ptr()[0]; }
    const T& front() const { return Ptr()[0]; }
    T& back() { return Ptr()[size() - 1]; }
    const T& back() const { return Ptr()[size() - 1]; }

    void reserve(size_type n)
    {
        if (n > capacity()) ChangeCapacity(n);
    }
    void shrink_to_fit() { ChangeCapacity(size()); }

    /** Drops the tail or appends zero-valued elements; growing past the capacity allocates exactly n. */
    void Resize(size_type n)
    {
        const uint32_t cur = size();
        if (cur > n) {
            SetCount(n);
            return;
        }
        T* p;
        if (n > capacity()) {
            ChangeCapacity(n); // n > N here, so the vector is now on the heap
            p = m_store.h.heap;
        } else {
            p = Ptr();
        }
        std::fill(p + cur, p + n, T());
        SetCount(n);
    }
    void resize(size_type n) { Resize(n); }

    void clear() { SetCount(0); }

    template <typename InputIt>
    void assign(InputIt first, InputIt last)
    {
        const size_t n = size_t(std::distance(first, last));
        SetCount(0);
        if (n > capacity()) ChangeCapacity(n);
        T* p = Ptr();
        for (; first != last; ++first) *p++ = *first;
        SetCount(uint32_t(n));
    }
    void assign(size_type n, const T& value)
    {
        SetCount(0);
        if (n > capacity()) ChangeCapacity(n);
        std::fill_n(Ptr(), n, value);
        SetCount(n);
    }

    void push_back(const T& value)
    {
        const T v = value; // the argument may live inside this vector
        const uint32_t n = size();
        Grow(size_t(n) + 1);
        Ptr()[n] = v;
        SetCount(n + 1);
    }
    void pop_back() { SetCount(size() - 1); }

    /** Inserts one element before pos and returns the position of the new element. */
    iterator InsertByte(iterator pos, const T& value)
    {
        const T v = value;
        const size_t at = size_t(pos - begin());
        const uint32_t n = size();
        Grow(size_t(n) + 1);
        T* p = Ptr();
        std::memmove(static_cast<void*>(p + at + 1), p + at, (n - at) * sizeof(T));
        p[at] = v;
        SetCount(n + 1);
        return p + at;
    }
    iterator insert(iterator pos, const T& value) { return InsertByte(pos, value); }

    iterator insert(iterator pos, size_type count, const T& value)
    {
        const T v = value;
        const size_t at = size_t(pos - begin());
        const uint32_t n = size();
        Grow(size_t(n) + count);
        T* p = Ptr();
        std::memmove(static_cast<void*>(p + at + count), p + at, (n - at) * sizeof(T));
        std::fill_n(p + at, count, v);
        SetCount(n + count);
        return p + at;
    }

    template <typename InputIt, typename = typename std::iterator_traits<InputIt>::iterator_category>
    iterator insert(iterator pos, InputIt first, InputIt last)
    {
        const size_t at = size_t(pos - begin());
        const size_t count = size_t(std::distance(first, last));
        if (count == 0) return begin() + at;
        const uint32_t n = size();
        // Copy the source first: it may be a range of this very vector.
        T* tmp = AllocArray(count);
        std::copy(first, last, tmp);
        try {
            Grow(size_t(n) + count);
        } catch (...) {
            std::free(tmp);
            throw;
        }
        T* p = Ptr();
        std::memmove(static_cast<void*>(p + at + count), p + at, (n - at) * sizeof(T));
        std::memcpy(static_cast<void*>(p + at), tmp, count * sizeof(T));
        std::free(tmp);
        SetCount(uint32_t(n + count));
        return p + at;
    }

    iterator erase(iterator first, iterator last)
    {
        const size_t at = size_t(first - begin());
        const size_t count = size_t(last - first);
        const uint32_t n = size();
        T* p = Ptr();
        std::memmove(static_cast<void*>(p + at), p + at + count, (n - at - count) * sizeof(T));
        SetCount(uint32_t(n - count));
        return p + at;
    }
    iterator erase(iterator pos) { return erase(pos, pos + 1); }

    void swap(InlineVector& other) noexcept
    {
        unsigned char tmp[sizeof(InlineVector)];
        std::memcpy(tmp, static_cast<void*>(this), sizeof(InlineVector));
        std::memcpy(static_cast<void*>(this), static_cast<void*>(&other), sizeof(InlineVector));
        std::memcpy(static_cast<void*>(&other), tmp, sizeof(InlineVector));
    }

    friend bool operator==(const InlineVector& a, const InlineVector& b)
    {
        return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
    }
    friend bool operator!=(const InlineVector& a, const InlineVector& b) { return !(a == b); }
    /** Shorter sorts first; equal lengths compare element-wise. */
    friend bool operator<(const InlineVector& a, const InlineVector& b)
    {
        if (a.size() != b.size()) return a.size() < b.size();
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    }
};
#pragma pack(pop)

#endif // VESK_PRIMITIVES_PREVECTOR_H
