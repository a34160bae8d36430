#ifndef VESK_CRYPTO_COMMON_H
#define VESK_CRYPTO_COMMON_H

// Fixed-width loads and stores in a stated byte order, and rotations. They go through
// memcpy so that unaligned pointers are fine and the compiler turns them into single moves
// (plus a byte swap where the host order differs).
//
// Every helper has internal linkage: a file built with extra instruction sets (the
// _shani/_sse41/_avx2/_aesni files) that included this header would otherwise emit shared
// out-of-line copies that the linker could pick for the portable callers as well.

#include <cstdint>
#include <cstring>

static inline uint16_t ReadLE16(const unsigned char* p)
{
    return uint16_t(p[0]) | uint16_t(uint16_t(p[1]) << 8);
}

static inline uint32_t ReadLE32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

static inline uint64_t ReadLE64(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

static inline void WriteLE16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

static inline void WriteLE32(unsigned char* p, uint32_t v)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    std::memcpy(p, &v, 4);
}

static inline void WriteLE64(unsigned char* p, uint64_t v)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    std::memcpy(p, &v, 8);
}

static inline uint32_t ReadBE32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

static inline uint64_t ReadBE64(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

static inline void WriteBE32(unsigned char* p, uint32_t v)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    std::memcpy(p, &v, 4);
}

static inline void WriteBE64(unsigned char* p, uint64_t v)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    std::memcpy(p, &v, 8);
}

// Counts must be in 1..width-1.
static inline uint32_t RotL32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
static inline uint32_t RotR32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
static inline uint64_t RotL64(uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }
static inline uint64_t RotR64(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

#endif // VESK_CRYPTO_COMMON_H
