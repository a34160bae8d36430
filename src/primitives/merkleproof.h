#ifndef VESK_PRIMITIVES_MERKLEPROOF_H
#define VESK_PRIMITIVES_MERKLEPROOF_H

#include <primitives/block.h>
#include <primitives/serialize.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

/**
 * A partial merkle tree over a block's transaction ids: the hashes and depth-first flag bits
 * needed to recompute the root from the matched ids alone (the filtered-block form of BIP 37).
 */
class CTxProofTree
{
    uint32_t nTransactions = 0;
    std::vector<bool> vBits;
    std::vector<uint256> vHash;
    bool fBad = false;

    unsigned int CalcTreeWidth(int height) const { return (nTransactions + (1u << height) - 1) >> height; }
    uint256 CalcHash(int height, unsigned int pos, const std::vector<uint256>& vTxid) const;
    void TraverseAndBuild(int height, unsigned int pos, const std::vector<uint256>& vTxid, const std::vector<bool>& vMatch);
    uint256 TraverseAndExtract(int height, unsigned int pos, unsigned int& nBitsUsed, unsigned int& nHashUsed,
                               std::vector<uint256>& vMatch);

public:
    /** Transactions of the largest block (2,000,000 bytes) at the least transaction size of 60. */
    static constexpr uint32_t MAX_TRANSACTIONS = 2000000 / 60;

    CTxProofTree() = default;
    CTxProofTree(const std::vector<uint256>& vTxid, const std::vector<bool>& vMatch);

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        std::vector<unsigned char> vBytes((vBits.size() + 7) / 8);
        for (size_t p = 0; p < vBits.size(); p++) vBytes[p / 8] |= vBits[p] << (p % 8);
        ::Serialize(s, nTransactions);
        ::Serialize(s, vHash);
        ::Serialize(s, vBytes);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        std::vector<unsigned char> vBytes;
        ::Unserialize(s, nTransactions);
        ::Unserialize(s, vHash);
        ::Unserialize(s, vBytes);
        vBits.resize(vBytes.size() * 8);
        for (size_t p = 0; p < vBits.size(); p++) vBits[p] = (vBytes[p / 8] & (1 << (p % 8))) != 0;
        fBad = false;
    }

    /** The root the tree commits to, the matched ids appended in tree order; null when malformed. */
    uint256 ExtractMatches(std::vector<uint256>& vMatch);
    uint32_t GetTransactionCount() const { return nTransactions; }
};

/** A block header with the partial merkle tree of some of its transactions. */
class CTxProofBlock
{
public:
    CBlockHead header;
    CTxProofTree txn;
    /** Positions and ids of the matches, for the peer-to-peer filtered-block path; not serialized. */
    std::vector<std::pair<unsigned int, uint256>> vMatchedTxn;

    CTxProofBlock() = default;
    CTxProofBlock(const CBlock& block, const std::set<uint256>& txids);

    SERIALIZE_METHODS(CTxProofBlock, obj) { READWRITE(obj.header, obj.txn); }
};

#endif // VESK_PRIMITIVES_MERKLEPROOF_H
