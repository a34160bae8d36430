// Bit helpers of the X11 stages that the common byte-order helpers do not cover.
#ifndef VESK_CRYPTO_X11_BITS_H
#define VESK_CRYPTO_X11_BITS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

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

namespace {

/**
 * Hands each whole block of B input bytes to `compress`: straight from the caller's memory
 * when nothing waits in `buf`, else once `buf` (holding `fill` bytes) is full. Internal
 * linkage, so no translation unit built with other instruction flags can lend its copy.
 */
template <size_t B, typename CompressFn>
inline void FeedBlocks(unsigned char* buf, size_t& fill, const unsigned char* p, size_t len, CompressFn&& compress)
{
    while (len) {
        size_t take = B - fill;
        if (take > len) take = len;
        if (fill == 0 && take == B) {
            compress(p);
        } else {
            std::memcpy(buf + fill, p, take);
            fill += take;
            if (fill == B) {
                compress(buf);
                fill = 0;
            }
        }
        p += take;
        len -= take;
    }
}

} // namespace

} // namespace x11

#endif // VESK_CRYPTO_X11_BITS_H
