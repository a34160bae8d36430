/*
 * Builds and checks partial merkle trees. Building walks depth first from the root, writing one
 * flag bit per visited node and a hash wherever the walk stops. Extraction repeats the same walk,
 * consuming bits and hashes in that order, so both traversals must visit nodes identically. The
 * caller compares the returned root with the header's merkle root.
 */
#include <primitives/merkleproof.h>

#include <primitives/hash.h>

namespace {

uint256 HashPair(const uint256& left, const uint256& right)
{
    unsigned char buf[64];
    std::copy(left.begin(), left.end(), buf);
    std::copy(right.begin(), right.end(), buf + 32);
    return DoubleSha256(buf, buf + sizeof(buf));
}

} // namespace

uint256 CTxProofTree::CalcHash(int height, unsigned int pos, const std::vector<uint256>& vTxid) const
{
    if (height == 0) return vTxid[pos];
    const uint256 left = CalcHash(height - 1, pos * 2, vTxid);
    // A node without a right sibling is paired with itself, as in the block's merkle tree.
    const uint256 right = pos * 2 + 1 < CalcTreeWidth(height - 1) ? CalcHash(height - 1, pos * 2 + 1, vTxid) : left;
    return HashPair(left, right);
}

void CTxProofTree::TraverseAndBuild(int height, unsigned int pos, const std::vector<uint256>& vTxid,
                                    const std::vector<bool>& vMatch)
{
    // With 3 transactions and only index 2 matched, the walk writes bits 1, 0, 1, 1 and two
    // hashes: the parent of leaves 0 and 1, then leaf 2.
    bool fParentOfMatch = false;
    // The node covers leaves pos << height up to the next node's first, cut at the transaction
    // count: height 2, pos 1 covers 4 to 7.
    for (unsigned int p = pos << height; p < (pos + 1) << height && p < nTransactions; p++) fParentOfMatch |= vMatch[p];
    vBits.push_back(fParentOfMatch);
    if (height == 0 || !fParentOfMatch) {
        vHash.push_back(CalcHash(height, pos, vTxid));
        return;
    }
    TraverseAndBuild(height - 1, pos * 2, vTxid, vMatch);
    if (pos * 2 + 1 < CalcTreeWidth(height - 1)) TraverseAndBuild(height - 1, pos * 2 + 1, vTxid, vMatch);
}

uint256 CTxProofTree::TraverseAndExtract(int height, unsigned int pos, unsigned int& nBitsUsed, unsigned int& nHashUsed,
                                         std::vector<uint256>& vMatch)
{
    if (nBitsUsed >= vBits.size()) {
        fBad = true;
        return uint256();
    }
    const bool fParentOfMatch = vBits[nBitsUsed++];
    if (height == 0 || !fParentOfMatch) {
        if (nHashUsed >= vHash.size()) {
            fBad = true;
            return uint256();
        }
        const uint256& hash = vHash[nHashUsed++];
        if (height == 0 && fParentOfMatch) vMatch.push_back(hash);
        return hash;
    }
    const uint256 left = TraverseAndExtract(height - 1, pos * 2, nBitsUsed, nHashUsed, vMatch);
    uint256 right;
    if (pos * 2 + 1 < CalcTreeWidth(height - 1)) {
        right = TraverseAndExtract(height - 1, pos * 2 + 1, nBitsUsed, nHashUsed, vMatch);
        // Equal halves would let a forged tree stand for a duplicated transaction.
        if (right == left) fBad = true;
    } else {
        right = left;
    }
    return HashPair(left, right);
}

CTxProofTree::CTxProofTree(const std::vector<uint256>& vTxid, const std::vector<bool>& vMatch)
    : nTransactions(static_cast<uint32_t>(vTxid.size()))
{
    if (vTxid.empty()) return;
    int height = 0;
    while (CalcTreeWidth(height) > 1) height++;
    TraverseAndBuild(height, 0, vTxid, vMatch);
}

uint256 CTxProofTree::ExtractMatches(std::vector<uint256>& vMatch)
{
    vMatch.clear();
    // The count is bounded before the height loop, because a huge one would overflow the sum in
    // CalcTreeWidth.
    if (nTransactions == 0 || nTransactions > MAX_TRANSACTIONS) return uint256();
    if (vHash.size() > nTransactions) return uint256();
    // Each hash the walk consumes follows a flag bit of its own, so fewer bits than hashes cannot
    // be valid.
    if (vBits.size() < vHash.size()) return uint256();
    int height = 0;
    while (CalcTreeWidth(height) > 1) height++;
    unsigned int nBitsUsed = 0, nHashUsed = 0;
    const uint256 root = TraverseAndExtract(height, 0, nBitsUsed, nHashUsed, vMatch);
    // Ids may already be in vMatch when a null root is returned, so callers must test the root
    // before using them.
    if (fBad) return uint256();
    // Bits travel padded to whole bytes, so usage is compared in bytes: 10 used of 16 read passes,
    // 8 used of 16 does not.
    if ((nBitsUsed + 7) / 8 != (vBits.size() + 7) / 8) return uint256();
    if (nHashUsed != vHash.size()) return uint256();
    return root;
}

CTxProofBlock::CTxProofBlock(const CBlock& block, const std::set<uint256>& txids) : header(block.GetBlockHeader())
{
    std::vector<uint256> vTxid;
    std::vector<bool> vMatch;
    vTxid.reserve(block.vtx.size());
    vMatch.reserve(block.vtx.size());
    for (const CTransaction& tx : block.vtx) {
        vTxid.push_back(tx.GetHash());
        vMatch.push_back(txids.count(tx.GetHash()) != 0);
    }
    txn = CTxProofTree(vTxid, vMatch);
}
