#ifndef VESK_CONSENSUS_MERKLE_H
#define VESK_CONSENSUS_MERKLE_H

#include <primitives/uint256.h>

#include <cstdint>
#include <vector>

class CBlock;

/** Double SHA-256 of the two children's stored bytes, left first. */
uint256 MerkleNodeHash(const uint256& left, const uint256& right);

/**
 * One pass over the leaves that yields the root, whether the list has the duplicated-subtree
 * shape that lets two lists share a root, and the branch of the leaf at branchPos. Each output
 * is optional. No leaves give the zero root.
 */
void MerkleTreeWalk(const std::vector<uint256>& leaves, uint256* pRoot, bool* pMutated, uint32_t branchPos,
                    std::vector<uint256>* pBranch);

uint256 MerkleRootOfLeaves(const std::vector<uint256>& leaves, bool* pMutated = nullptr);
/** Sibling hashes from the leaf up; empty for a position outside the list. */
std::vector<uint256> MerkleBranchOfLeaf(const std::vector<uint256>& leaves, uint32_t position);
uint256 MerkleRootFromBranch(const uint256& leaf, const std::vector<uint256>& branch, uint32_t position);

/** Root over the transaction ids of the block, in block order. */
uint256 ComputeBlockMerkleRoot(const CBlock& block, bool* pMutated = nullptr);
std::vector<uint256> ComputeBlockMerkleBranch(const CBlock& block, uint32_t position);

#endif // VESK_CONSENSUS_MERKLE_H
