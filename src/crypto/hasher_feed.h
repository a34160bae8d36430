#ifndef VESK_CRYPTO_HASHER_FEED_H
#define VESK_CRYPTO_HASHER_FEED_H

// The buffering shared by the block hashers: the bytes waiting in the buffer are always
// the byte count modulo the block size, so no separate fill level is kept.

#include <cstddef>
#include <cstdint>
#include <cstring>

template <size_t B, typename CompressFn>
inline void FeedBlocks(unsigned char* buf, uint64_t& bytes, const unsigned char* data, size_t len,
                       CompressFn&& compress)
{
    size_t fill = bytes % B;
    if (fill != 0 && fill + len >= B) {
        const size_t take = B - fill;
        std::memcpy(buf + fill, data, take);
        bytes += take;
        data += take;
        len -= take;
        compress(buf, size_t{1});
        fill = 0;
    }
    if (len >= B) {
        // Whole blocks straight from the caller's memory.
        const size_t blocks = len / B;
        compress(data, blocks);
        bytes += uint64_t(blocks) * B;
        data += blocks * B;
        len -= blocks * B;
    }
    if (len > 0) {
        std::memcpy(buf + fill, data, len);
        bytes += len;
    }
}

#endif // VESK_CRYPTO_HASHER_FEED_H
