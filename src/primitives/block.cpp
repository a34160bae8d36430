#include <primitives/block.h>

#include <crypto/x11.h>
#include <primitives/serialize.h>
#include <util/tinyformat.h>

#include <cassert>
#include <cstring>

namespace {

// The header has a fixed size, so it is hashed from the stack.
struct HeaderBytes {
    unsigned char bytes[CBlockHead::SERIALIZED_SIZE];
    size_t pos = 0;
    int GetType() const { return SER_GETHASH; }
    int GetVersion() const { return TX_PROTOCOL_VERSION; }
    void write(const char* p, size_t n)
    {
        assert(n <= sizeof(bytes) - pos);
        std::memcpy(bytes + pos, p, n);
        pos += n;
    }
};

} // namespace

uint256 CBlockHead::GetHash() const
{
    HeaderBytes h;
    ::Serialize(h, *this);
    assert(h.pos == sizeof(h.bytes));
    return X11ChainHash(h.bytes, h.bytes + h.pos);
}

std::string CBlock::ToString() const
{
    std::string str = FormatToString(
        "CBlock(hash=%s, ver=%d, hashPrevBlock=%s, hashMerkleRoot=%s, nTime=%u, nBits=%08x, nNonce=%u, vtx=%u)\n",
        GetHash().ToString(), nVersion, hashPrevBlock.ToString(), hashMerkleRoot.ToString(), nTime, nBits, nNonce,
        vtx.size());
    for (const CTransaction& tx : vtx) str += "  " + tx.ToString() + "\n";
    return str;
}
