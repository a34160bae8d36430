#ifndef VESK_PRIMITIVES_BLOCK_H
#define VESK_PRIMITIVES_BLOCK_H

#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

/**
 * The last hash of a header with the bytes it was computed from. One block passes through many
 * checks that each need its hash; X11 is costly, comparing 80 bytes is not. Filled once by the
 * first hash of a header (any thread may be first), emptied only by changes that have the
 * object to themselves (reading it in, Reset). A field changed in place only makes the stored
 * bytes differ, so a stale hash is never handed out.
 */
class CHeaderHashMemo
{
public:
    static constexpr size_t SIZE = 80;

    CHeaderHashMemo() = default;
    CHeaderHashMemo(const CHeaderHashMemo& other) { CopyFrom(other); }
    CHeaderHashMemo& operator=(const CHeaderHashMemo& other)
    {
        if (this != &other) CopyFrom(other);
        return *this;
    }

    /** The stored hash when it was computed from exactly these bytes. */
    bool Find(const unsigned char* bytes, uint256& hash) const;
    /** Keeps the hash of the bytes unless a hash is stored or being stored already. */
    void Store(const unsigned char* bytes, const uint256& hash) const;
    void Clear() { m_state.store(EMPTY, std::memory_order_relaxed); }

private:
    enum : int { EMPTY, WRITING, READY };
    void CopyFrom(const CHeaderHashMemo& other);

    mutable std::atomic<int> m_state{EMPTY};
    mutable unsigned char m_bytes[SIZE] = {};
    mutable uint256 m_hash;
};

/** The 80-byte block header; its X11 hash names the block. */
class CBlockHead
{
public:
    static constexpr size_t SERIALIZED_SIZE = CHeaderHashMemo::SIZE;

    int32_t nVersion;
    uint256 hashPrevBlock;
    uint256 hashMerkleRoot;
    uint32_t nTime;
    uint32_t nBits;
    uint32_t nNonce;

    CBlockHead() { Reset(); }

    SERIALIZE_METHODS(CBlockHead, obj)
    {
        READWRITE(obj.nVersion, obj.hashPrevBlock, obj.hashMerkleRoot, obj.nTime, obj.nBits, obj.nNonce);
        SER_READ(obj, obj.m_hashMemo.Clear());
    }

    void Reset()
    {
        m_hashMemo.Clear();
        nVersion = 0;
        hashPrevBlock = uint256();
        hashMerkleRoot = uint256();
        nTime = 0;
        nBits = 0;
        nNonce = 0;
    }

    /** X11 over the 80 serialized header bytes; a second call on the unchanged header answers
     *  from the memo. */
    uint256 GetHash() const;
    /** Takes hash as this header's without hashing, for a caller holding the hash of a header
     *  it found equal to this one field by field. */
    void AdoptHash(const uint256& hash) const;

    int64_t GetBlockTime() const { return int64_t(nTime); }

private:
    CHeaderHashMemo m_hashMemo;
};

/** A header and its transactions, with the payments block assembly chose (memory only). */
class CBlock : public CBlockHead
{
public:
    std::vector<CTransaction> vtx;

    // Memory only: never serialized and never part of the hash.
    CTxOut txoutMasternodePayee;
    std::vector<CTxOut> voutSuperblockPayees;
    /** Set once the full block check passed with proof of work and merkle root checked; the
     *  check sets it on the block it was given, which callers hold as const. */
    mutable bool fBlockChecked;

    CBlock() : fBlockChecked(false) {}
    explicit CBlock(const CBlockHead& header) : fBlockChecked(false)
    {
        *static_cast<CBlockHead*>(this) = header;
    }

    SERIALIZE_METHODS(CBlock, obj)
    {
        using Head = std::conditional_t<std::is_const<Type>::value, const CBlockHead, CBlockHead>;
        READWRITE(static_cast<Head&>(obj), obj.vtx);
    }

    void Reset()
    {
        CBlockHead::Reset();
        std::vector<CTransaction>().swap(vtx);
        txoutMasternodePayee.Reset();
        std::vector<CTxOut>().swap(voutSuperblockPayees);
        fBlockChecked = false;
    }

    CBlockHead GetBlockHeader() const { return *this; }

    std::string ToString() const;
};

#endif // VESK_PRIMITIVES_BLOCK_H
