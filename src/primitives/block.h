#ifndef VESK_PRIMITIVES_BLOCK_H
#define VESK_PRIMITIVES_BLOCK_H

#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

/** The 80-byte block header; its X11 hash names the block. */
class CBlockHead
{
public:
    static constexpr size_t SERIALIZED_SIZE = 80;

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
    }

    void Reset()
    {
        nVersion = 0;
        hashPrevBlock = uint256();
        hashMerkleRoot = uint256();
        nTime = 0;
        nBits = 0;
        nNonce = 0;
    }

    /** X11 over the 80 serialized header bytes, computed afresh on every call: eleven 512-bit
     *  hashes, so callers that need it twice keep the value. */
    uint256 GetHash() const;

    int64_t GetBlockTime() const { return int64_t(nTime); }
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
