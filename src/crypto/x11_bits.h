// Bit helpers of the X11 stages that the common byte-order helpers do not cover.
#ifndef VESK_CRYPTO_X11_BITS_H
#define VESK_CRYPTO_X11_BITS_H

#include <cstdint>

namespace x11 {

// Rotation that stays defined for a count of 0 (Luffa rotates lanes by their index).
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

#endif // VESK_CRYPTO_X11_BITS_H
