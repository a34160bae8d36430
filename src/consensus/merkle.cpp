#include <consensus/merkle.h>

#include <crypto/sha256.h>
#include <primitives/block.h>

#include <cassert>
#include <cstring>

uint256 MerkleNodeHash(const uint256& left, const uint256& right)
{
    unsigned char in[64];
    std::memcpy(in, left.begin(), 32);
    std::memcpy(in + 32, right.begin(), 32);
    uint256 result;
    Sha256D64(result.begin(), in, 1);
    return result;
}

void MerkleTreeWalk(const std::vector<uint256>& leaves, uint256* pRoot, bool* pMutated, uint32_t branchPos,
                    std::vector<uint256>* pBranch)
{
    if (pBranch) pBranch->clear();
    if (leaves.empty()) {
        if (pMutated) *pMutated = false;
        if (pRoot) *pRoot = uint256();
        return;
    }
    assert(leaves.size() < (uint64_t(1) << 32));
    // inner[level] holds the root of the last complete subtree of 2^level leaves not yet
    // combined with a right neighbour. The count is kept in 64 bits so that rounding the
    // right edge up to a power of two cannot wrap.
    uint256 inner[32];
    bool mutated = false;
    uint64_t count = 0;
    int matchlevel = -1;
    const auto bit = [](uint64_t v, int level) { return (v >> level) & 1; };

    for (const uint256& leaf : leaves) {
        uint256 h = leaf;
        bool matchh = count == branchPos;
        count++;
        int level = 0;
        for (; !bit(count, level); level++) {
            if (pBranch) {
                if (matchh) {
                    pBranch->push_back(inner[level]);
                } else if (matchlevel == level) {
                    pBranch->push_back(h);
                    matchh = true;
                }
            }
            // A right subtree equal to its left neighbour: the list has a twin with one
            // subtree fewer and the same root.
            if (inner[level] == h) mutated = true;
            h = MerkleNodeHash(inner[level], h);
        }
        inner[level] = h;
        if (matchh) matchlevel = level;
    }

    // Close the right edge: an odd node at a level is paired with itself.
    int level = 0;
    while (!bit(count, level)) level++;
    uint256 h = inner[level];
    bool matchh = matchlevel == level;
    while (count != (uint64_t(1) << level)) {
        if (pBranch && matchh) pBranch->push_back(h);
        h = MerkleNodeHash(h, h);
        count += uint64_t(1) << level;
        level++;
        for (; !bit(count, level); level++) {
            if (pBranch) {
                if (matchh) {
                    pBranch->push_back(inner[level]);
                } else if (matchlevel == level) {
                    pBranch->push_back(h);
                    matchh = true;
                }
            }
            h = MerkleNodeHash(inner[level], h);
        }
    }
    if (pMutated) *pMutated = mutated;
    if (pRoot) *pRoot = h;
}

uint256 MerkleRootOfLeaves(const std::vector<uint256>& leaves, bool* pMutated)
{
    uint256 root;
    MerkleTreeWalk(leaves, &root, pMutated, 0xFFFFFFFF, nullptr);
    return root;
}

std::vector<uint256> MerkleBranchOfLeaf(const std::vector<uint256>& leaves, uint32_t position)
{
    std::vector<uint256> branch;
    MerkleTreeWalk(leaves, nullptr, nullptr, position, &branch);
    return branch;
}

uint256 MerkleRootFromBranch(const uint256& leaf, const std::vector<uint256>& branch, uint32_t position)
{
    uint256 h = leaf;
    for (const uint256& sibling : branch) {
        h = (position & 1) ? MerkleNodeHash(sibling, h) : MerkleNodeHash(h, sibling);
        position >>= 1;
    }
    return h;
}

namespace {

std::vector<uint256> BlockLeaves(const CBlock& block)
{
    std::vector<uint256> leaves;
    leaves.reserve(block.vtx.size());
    for (const CTransaction& tx : block.vtx) leaves.push_back(tx.GetHash());
    return leaves;
}

} // namespace

uint256 ComputeBlockMerkleRoot(const CBlock& block, bool* pMutated)
{
    return MerkleRootOfLeaves(BlockLeaves(block), pMutated);
}

std::vector<uint256> ComputeBlockMerkleBranch(const CBlock& block, uint32_t position)
{
    return MerkleBranchOfLeaf(BlockLeaves(block), position);
}
