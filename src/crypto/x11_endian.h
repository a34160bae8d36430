// Byte-order helpers shared by the X11 stage hashes.
#ifndef VESK_CRYPTO_X11_ENDIAN_H
#define VESK_CRYPTO_X11_ENDIAN_H

#include <cstdint>
#include <cstring>

namespace x11 {

inline uint32_t ReadLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t ReadBE32(const unsigned char* p)
{
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

inline uint64_t ReadLE64(const unsigned char* p)
{
    return uint64_t(ReadLE32(p)) | uint64_t(ReadLE32(p + 4)) << 32;
}

inline void WriteLE32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void WriteBE32(unsigned char* p, uint32_t v)
{
    p[3] = uint8_t(v);
    p[2] = uint8_t(v >> 8);
    p[1] = uint8_t(v >> 16);
    p[0] = uint8_t(v >> 24);
}

inline void WriteLE64(unsigned char* p, uint64_t v)
{
    WriteLE32(p, uint32_t(v));
    WriteLE32(p + 4, uint32_t(v >> 32));
}

inline uint32_t Rotl32(uint32_t x, unsigned n)
{
    return (x << (n & 31)) | (x >> ((32 - n) & 31));
}

// The padding byte of the bit-oriented finishes: the n high bits of `extra`, then a 1 bit.
inline unsigned char PadByte(unsigned extra, unsigned n)
{
    unsigned z = 0x80u >> n;
    return static_cast<unsigned char>(((extra & (0u - z)) | z) & 0xFF);
}

} // namespace x11

#endif // VESK_CRYPTO_X11_ENDIAN_H
