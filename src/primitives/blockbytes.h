#ifndef VESK_PRIMITIVES_BLOCKBYTES_H
#define VESK_PRIMITIVES_BLOCKBYTES_H

// A serialized block read in place: where its transactions lie, without building them. A
// caller that only passes the bytes on, or hashes each transaction, spares the block's
// thousands of allocations and its second serialization.

#include <primitives/block.h>
#include <primitives/uint256.h>

#include <cstddef>
#include <vector>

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
