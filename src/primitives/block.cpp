/*
 * Computes a header's block hash by serializing it into a stack buffer and asking the header's
 * memo for those exact bytes before running X11. Threads share the memo through one atomic state:
 * Store writes bytes and hash only after moving it from EMPTY to WRITING, and readers touch them
 * only once it is READY.
 */
#include <primitives/block.h>

#include <primitives/hash.h>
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

bool CHeaderHashMemo::Find(const unsigned char* bytes, uint256& hash) const
{
    // The acquire load pairs with the release store of READY, so the bytes and hash read here are
    // completely written.
    if (m_state.load(std::memory_order_acquire) != READY || std::memcmp(m_bytes, bytes, SIZE) != 0) return false;
    hash = m_hash;
    return true;
}

void CHeaderHashMemo::Store(const unsigned char* bytes, const uint256& hash) const
{
    int expected = EMPTY;
    // One thread wins the move out of EMPTY; the others return without storing, and GetHash still
    // gives them the hash they computed.
    if (!m_state.compare_exchange_strong(expected, WRITING, std::memory_order_acquire)) return;
    std::memcpy(m_bytes, bytes, SIZE);
    m_hash = hash;
    m_state.store(READY, std::memory_order_release);
}

void CHeaderHashMemo::CopyFrom(const CHeaderHashMemo& other)
{
    // A source still in WRITING may be half filled, so the copy starts empty and is hashed afresh
    // when asked.
    if (other.m_state.load(std::memory_order_acquire) != READY) {
        m_state.store(EMPTY, std::memory_order_relaxed);
        return;
    }
    std::memcpy(m_bytes, other.m_bytes, SIZE);
    m_hash = other.m_hash;
    m_state.store(READY, std::memory_order_release);
}

uint256 CBlockHead::GetHash() const
{
    HeaderBytes h;
    ::Serialize(h, *this);
    assert(h.pos == sizeof(h.bytes));
    uint256 hash;
    if (m_hashMemo.Find(h.bytes, hash)) return hash;
    hash = X11ChainHash(h.bytes, h.bytes + h.pos);
    m_hashMemo.Store(h.bytes, hash);
    return hash;
}

void CBlockHead::AdoptHash(const uint256& hash) const
{
    HeaderBytes h;
    ::Serialize(h, *this);
    m_hashMemo.Store(h.bytes, hash);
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
