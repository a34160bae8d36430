#ifndef VESK_CONSENSUS_CHAIN_H
#define VESK_CONSENSUS_CHAIN_H

#include <primitives/arith_uint256.h>
#include <primitives/serialize.h>
#include <primitives/uint256.h>

#include <consensus/assert.h>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum BlockStatus : uint32_t {
    BLOCK_VALID_NONE = 0,
    BLOCK_VALID_HEADER_CHECKED = 1,
    BLOCK_VALID_LINKED = 2,
    BLOCK_VALID_TRANSACTIONS = 3,
    BLOCK_VALID_CONNECTABLE = 4,
    BLOCK_VALID_SCRIPTS_CHECKED = 5,
    BLOCK_VALID_MASK = 7,

    BLOCK_HAVE_DATA = 8,
    BLOCK_HAVE_UNDO_DATA = 16,
    BLOCK_FAILED_SELF = 32,
    BLOCK_FAILED_ANCESTOR = 64,
    BLOCK_FAILED_MASK = BLOCK_FAILED_SELF | BLOCK_FAILED_ANCESTOR,
};

/** Height the skip pointer of an entry at this height jumps to. */
int SkipHeight(int height);

/**
 * One known block header. Entries never move once created: sets, maps and other entries
 * hold plain pointers to them.
 */
class CBlockIndex
{
public:
    /** Points at the key under which the entry is stored in the block index map. */
    const uint256* pBlockHash = nullptr;
    CBlockIndex* pprev = nullptr;
    CBlockIndex* pskip = nullptr;
    int nHeight = 0;
    int nFile = 0;
    uint32_t nBlockDataPos = 0;
    uint32_t nUndoDataPos = 0;
    /** Accumulated work; kept only below the VPOS start height. */
    arith_uint256 nChainWork;
    /** Accumulated nonces of the VPOS-era blocks; kept only from the VPOS start height on. */
    arith_uint256 nChainNonceSum;
    uint32_t nTx = 0;
    uint32_t nChainTx = 0;
    uint32_t nStatus = 0;
    int32_t nVersion = 0;
    uint256 hashMerkleRoot;
    uint32_t nTime = 0;
    uint32_t nBits = 0;
    uint32_t nNonce = 0;
    uint32_t nSequenceId = 0;
    /**
     * How many of the last nMajorityWindow entries up to this one carry version 2, 3 and 4 or
     * more, carried from the parent by IsSuperMajority (node/blockcheck.cpp) under its lock;
     * a window of 0 when not counted.
     */
    mutable int32_t nMajorityWindow = 0;
    mutable uint16_t nMajorityAtLeast[3] = {};
    /**
     * Memory only: the hash was computed in this process from these very fields and the parent's
     * hash, so a stored header equal to them field by field has it too. Entries loaded from the
     * database are not vouched for.
     */
    bool fHashOfOwnFields = false;

    CBlockIndex() = default;

    uint256 GetBlockHash() const { return pBlockHash ? *pBlockHash : uint256(); }
    int64_t GetBlockTime() const { return static_cast<int64_t>(nTime); }

    static constexpr int MEDIAN_TIME_SPAN = 11;
    /** Median of the times of this block and up to ten ancestors. */
    int64_t ComputeMedianTime() const;

    std::string ToString() const;

    bool IsValidUpTo(uint32_t nUpTo = BLOCK_VALID_TRANSACTIONS) const
    {
        CONSENSUS_ASSERT(!(nUpTo & ~BLOCK_VALID_MASK));
        if (nStatus & BLOCK_FAILED_MASK) return false;
        return (nStatus & BLOCK_VALID_MASK) >= nUpTo;
    }
    bool RaiseValidityTo(uint32_t nUpTo)
    {
        CONSENSUS_ASSERT(!(nUpTo & ~BLOCK_VALID_MASK));
        if (nStatus & BLOCK_FAILED_MASK) return false;
        if ((nStatus & BLOCK_VALID_MASK) < nUpTo) {
            nStatus = (nStatus & ~static_cast<uint32_t>(BLOCK_VALID_MASK)) | nUpTo;
            return true;
        }
        return false;
    }

    void SetSkipPointer();
    /** Null for a negative height or one above this entry's. */
    CBlockIndex* GetAncestorAtHeight(int height);
    const CBlockIndex* GetAncestorAtHeight(int height) const;
};

/**
 * A chain described to a peer or stored with the chain state: block hashes newest first, the
 * last ten one by one, then at doubling distances, ending with the genesis block.
 */
struct CBlockLocator {
    std::vector<uint256> vHave;

    CBlockLocator() = default;
    explicit CBlockLocator(std::vector<uint256> have) : vHave(std::move(have)) {}

    // The stream's version leads the hashes; a hash of the locator leaves it out.
    SERIALIZE_METHODS(CBlockLocator, obj)
    {
        int nVersion = s.GetVersion();
        if (!(s.GetType() & SER_GETHASH)) READWRITE(nVersion);
        READWRITE(obj.vHave);
    }

    void SetNull() { vHave.clear(); }
    bool IsNull() const { return vHave.empty(); }
};

/** The active chain: position h holds the entry at height h. */
class CChain
{
    std::vector<CBlockIndex*> vChain;

public:
    CBlockIndex* Genesis() const { return vChain.empty() ? nullptr : vChain[0]; }
    CBlockIndex* Tip() const { return vChain.empty() ? nullptr : vChain.back(); }
    int Height() const { return static_cast<int>(vChain.size()) - 1; }
    CBlockIndex* AtHeight(int nHeight) const
    {
        if (nHeight < 0 || nHeight >= static_cast<int>(vChain.size())) return nullptr;
        return vChain[nHeight];
    }
    CBlockIndex* operator[](int nHeight) const { return AtHeight(nHeight); }
    bool HasBlock(const CBlockIndex* pindex) const { return pindex && AtHeight(pindex->nHeight) == pindex; }
    CBlockIndex* Next(const CBlockIndex* pindex) const
    {
        return HasBlock(pindex) ? AtHeight(pindex->nHeight + 1) : nullptr;
    }

    /** Null empties the chain. */
    void SetTipIndex(CBlockIndex* pindex);
    /** Last entry both in this chain and an ancestor of (or equal to) the given one. */
    const CBlockIndex* FindForkPoint(const CBlockIndex* pindex) const;
    /** Locator of the entry, or of the tip when it is null. */
    CBlockLocator MakeLocator(const CBlockIndex* pindex = nullptr) const;
};

#endif // VESK_CONSENSUS_CHAIN_H
