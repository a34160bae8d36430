// Feeds arbitrary bytes to the block reader. Whatever it accepts must write back to exactly the
// bytes it consumed, keep the 80-byte header, and compute its merkle root and hash.
#include <consensus/merkle.h>
#include <primitives/block.h>
#include <primitives/serialize.h>
#include <primitives/streams.h>
#include <script/core_io.h>
#include <util/strencodings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void Fail() { std::abort(); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDataStream ss(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, SER_NETWORK,
                   TX_PROTOCOL_VERSION);
    CBlock block;
    try {
        ss >> block;
    } catch (const std::ios_base::failure&) {
        // A stream failure is the one accepted way to refuse input; another kind of exception
        // would escape and end the run.
        return 0;
    }
    // ss.size() counts the unread bytes, so trailing data is allowed: 100 bytes in with 10 left
    // gives 90 consumed.
    const size_t consumed = size - ss.size();
    if (consumed < CBlockHead::SERIALIZED_SIZE) Fail();

    CDataStream out(SER_NETWORK, TX_PROTOCOL_VERSION);
    out << block;
    // Sizes are compared first so that memcmp stays inside out.
    if (out.size() != consumed || std::memcmp(out.data(), data, consumed) != 0) Fail();
    if (GetSerializeSize(block, SER_NETWORK, TX_PROTOCOL_VERSION) != consumed) Fail();

    CDataStream header(SER_NETWORK, TX_PROTOCOL_VERSION);
    header << block.GetBlockHeader();
    if (header.size() != CBlockHead::SERIALIZED_SIZE || std::memcmp(header.data(), data, header.size()) != 0) Fail();

    CBlock fromHex;
    // The hex covers the whole input, so the decoder must also accept any bytes trailing the
    // block.
    if (!DecodeBlockHex(fromHex, ToHex(data, data + size))) Fail();
    if (fromHex.GetHash() != block.GetHash() || fromHex.vtx.size() != block.vtx.size()) Fail();

    bool mutated = false;
    const uint256 root = ComputeBlockMerkleRoot(block, &mutated);
    if (!block.vtx.empty()) {
        // The guard above keeps size() - 1 from wrapping on an empty block. With 3 transactions
        // last is 2, and the branch from that leaf must lead to the root of the whole block.
        const uint32_t last = uint32_t(block.vtx.size() - 1);
        const std::vector<uint256> branch = ComputeBlockMerkleBranch(block, last);
        if (MerkleRootFromBranch(block.vtx[last].GetHash(), branch, last) != root) Fail();
    } else if (!root.IsNull() || mutated) {
        // Without transactions the root must be null and mutated must stay false.
        Fail();
    }
    (void)block.ToString();
    return 0;
}
