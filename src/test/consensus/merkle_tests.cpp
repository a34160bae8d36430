/*
 * Tests the Merkle root, branch and mutation-flag functions against a slow reference that stores
 * each level of the tree. The reference path goes from numbered leaves through a pairwise hash to
 * full levels, from which a root or a branch is read off. Small trees are also compared with
 * expressions written out by hand, so a mistake in the reference would show up too. The last test
 * feeds transaction ids through the same reference to cover the block-level wrappers. The helpers
 * share no state, so the tests can run in any order.
 */
#include <consensus/merkle.h>

#include <primitives/block.h>
#include <primitives/hash.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Puts the low 16 bits of i in the first two bytes, so leaves differ for i up to 65535: 999
// (0x03e7) gives 0xe7, 0x03. The fixed last byte keeps Leaf(0) from equalling the null hash, which
// is the expected root of an empty list.
uint256 Leaf(unsigned int i)
{
    Bytes v(32, 0);
    v[0] = uint8_t(i);
    v[1] = uint8_t(i >> 8);
    v[31] = 0x5a;
    return uint256(v);
}

std::vector<uint256> Leaves(unsigned int n)
{
    std::vector<uint256> v;
    for (unsigned int i = 0; i < n; i++) v.push_back(Leaf(i));
    return v;
}

// Node hash computed the plain way, through the generic double SHA-256.
uint256 Node(const uint256& a, const uint256& b)
{
    Bytes cat(a.begin(), a.end());
    cat.insert(cat.end(), b.begin(), b.end());
    return DoubleSha256(cat.begin(), cat.end());
}

// The textbook construction: build every level, pairing an odd last node with itself.
std::vector<std::vector<uint256>> Levels(const std::vector<uint256>& leaves)
{
    // An empty input still makes one level, an empty one, so callers must check for it before
    // reading back()[0].
    std::vector<std::vector<uint256>> levels{leaves};
    while (levels.back().size() > 1) {
        // This reference points into levels and is invalid once push_back reallocates, so it is
        // read only before that call.
        const std::vector<uint256>& cur = levels.back();
        std::vector<uint256> next;
        // With three nodes, i = 0 pairs nodes 0 and 1; at i = 2 the index 3 is past the end, so
        // node 2 is hashed with itself.
        for (size_t i = 0; i < cur.size(); i += 2) next.push_back(Node(cur[i], cur[i + 1 < cur.size() ? i + 1 : i]));
        levels.push_back(next);
    }
    return levels;
}

uint256 ReferenceRoot(const std::vector<uint256>& leaves) { return leaves.empty() ? uint256() : Levels(leaves).back()[0]; }

std::vector<uint256> ReferenceBranch(const std::vector<uint256>& leaves, size_t pos)
{
    std::vector<uint256> branch;
    if (pos >= leaves.size()) return branch;
    const auto levels = Levels(leaves);
    for (size_t l = 0; l + 1 < levels.size(); l++) {
        // Flipping the lowest bit gives the sibling. For position 2 of three leaves, sibling 3
        // does not exist and the leaf itself is stored; the position then becomes 1, whose sibling
        // is node 0. The loop bound leaves out the root level.
        const size_t sib = pos ^ 1;
        branch.push_back(levels[l][sib < levels[l].size() ? sib : pos]);
        pos >>= 1;
    }
    return branch;
}

} // namespace

TEST(Merkle, NodeHashIsDoubleSha256OfBothChildren)
{
    EXPECT_EQ(MerkleNodeHash(Leaf(1), Leaf(2)), Node(Leaf(1), Leaf(2)));
    EXPECT_NE(MerkleNodeHash(Leaf(1), Leaf(2)), MerkleNodeHash(Leaf(2), Leaf(1)));
}

TEST(Merkle, SmallTrees)
{
    const uint256 a = Leaf(1), b = Leaf(2), c = Leaf(3);
    const struct {
        std::vector<uint256> leaves;
        uint256 root;
        bool mutated;
    } cases[] = {
        {{}, uint256(), false},
        {{a}, a, false},
        {{a, b}, Node(a, b), false},
        {{a, a}, Node(a, a), true},
        {{a, b, c}, Node(Node(a, b), Node(c, c)), false},
        {{a, b, c, c}, Node(Node(a, b), Node(c, c)), true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        // Starting from the opposite of the expected value makes the check fail if the function
        // leaves the flag unwritten.
        bool mutated = !cases[i].mutated;
        EXPECT_EQ(MerkleRootOfLeaves(cases[i].leaves, &mutated), cases[i].root) << i;
        EXPECT_EQ(mutated, cases[i].mutated) << i;
        EXPECT_EQ(MerkleRootOfLeaves(cases[i].leaves), cases[i].root) << i;
    }
}

TEST(Merkle, BranchesOfSmallTrees)
{
    const uint256 a = Leaf(1), b = Leaf(2), c = Leaf(3);
    const struct {
        std::vector<uint256> leaves;
        uint32_t pos;
        std::vector<uint256> branch;
    } cases[] = {
        {{}, 0, {}},
        {{a}, 0, {}},
        {{a, b}, 0, {b}},
        {{a, b}, 1, {a}},
        {{a, b, c}, 2, {c, Node(a, b)}},
        {{a, b, c}, 0, {b, Node(c, c)}},
        {{a, b, c}, 3, {}},
        {{a, b, c}, 0xFFFFFFFF, {}},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        EXPECT_EQ(MerkleBranchOfLeaf(cases[i].leaves, cases[i].pos), cases[i].branch) << i;
    }
}

TEST(Merkle, MatchesPlainConstructionForEveryPosition)
{
    for (unsigned int n = 1; n <= 70; n++) {
        const std::vector<uint256> leaves = Leaves(n);
        const uint256 root = ReferenceRoot(leaves);
        bool mutated = true;
        ASSERT_EQ(MerkleRootOfLeaves(leaves, &mutated), root) << n;
        EXPECT_FALSE(mutated) << n;
        // The range includes pos == n, one past the last leaf, where the reference branch is
        // empty. Rebuilding the root is tried only for real positions.
        for (uint32_t pos = 0; pos <= n; pos++) {
            const std::vector<uint256> branch = MerkleBranchOfLeaf(leaves, pos);
            ASSERT_EQ(branch, ReferenceBranch(leaves, pos)) << n << " " << pos;
            if (pos < n) {
                ASSERT_EQ(MerkleRootFromBranch(leaves[pos], branch, pos), root) << n << " " << pos;
            }
        }
        // One walk can give root, flag and branch together.
        uint256 walkRoot;
        // The stale entry shows that the walk replaces the old contents of the branch and does not
        // append to them.
        std::vector<uint256> branch{Leaf(999)};
        MerkleTreeWalk(leaves, &walkRoot, nullptr, n - 1, &branch);
        EXPECT_EQ(walkRoot, root);
        EXPECT_EQ(branch, ReferenceBranch(leaves, n - 1));
    }
}

TEST(Merkle, DuplicatedTailsShareTheRootAndAreFlagged)
{
    // Six leaves and the same six with the last two repeated: one root, only the longer flagged.
    std::vector<uint256> six = Leaves(6);
    // Leaves 4 and 5 form the third node of the next level. Six leaves pair that node with itself,
    // while eight supply an equal fourth node, hence the same root. The equal siblings are one
    // level above the leaves, so comparing leaves alone would miss them.
    std::vector<uint256> eight = six;
    eight.push_back(six[4]);
    eight.push_back(six[5]);
    bool m6 = true, m8 = false;
    EXPECT_EQ(MerkleRootOfLeaves(six, &m6), MerkleRootOfLeaves(eight, &m8));
    EXPECT_FALSE(m6);
    EXPECT_TRUE(m8);

    // Equal neighbours anywhere in the list are flagged, not only at the end.
    std::vector<uint256> inner = Leaves(5);
    inner[3] = inner[2];
    bool m = false;
    MerkleRootOfLeaves(inner, &m);
    EXPECT_TRUE(m);
    // Equal leaves that are not siblings are not.
    std::vector<uint256> apart = Leaves(5);
    // Positions 1 and 2 belong to the pairs (0, 1) and (2, 3), so the equal values are never
    // hashed together.
    apart[2] = apart[1];
    m = true;
    MerkleRootOfLeaves(apart, &m);
    EXPECT_FALSE(m);
}

TEST(Merkle, BranchRootWithEmptyBranchIsTheLeaf)
{
    EXPECT_EQ(MerkleRootFromBranch(Leaf(7), {}, 5), Leaf(7));
    // The position's bits pick the side at each level.
    EXPECT_EQ(MerkleRootFromBranch(Leaf(1), {Leaf(2)}, 0), Node(Leaf(1), Leaf(2)));
    EXPECT_EQ(MerkleRootFromBranch(Leaf(1), {Leaf(2)}, 1), Node(Leaf(2), Leaf(1)));
}

TEST(Merkle, BlockRootUsesTransactionIdsInOrder)
{
    CBlock block;
    bool mutated = true;
    EXPECT_TRUE(ComputeBlockMerkleRoot(block, &mutated).IsNull());
    EXPECT_FALSE(mutated);

    std::vector<uint256> ids;
    for (int i = 0; i < 3; i++) {
        CMutableTransaction mtx;
        // Different lock times give the otherwise identical transactions different ids.
        mtx.nLockTime = uint32_t(i);
        block.vtx.emplace_back(mtx);
        ids.push_back(block.vtx.back().GetHash());
    }
    EXPECT_EQ(ComputeBlockMerkleRoot(block), ReferenceRoot(ids));
    EXPECT_EQ(ComputeBlockMerkleBranch(block, 2), ReferenceBranch(ids, 2));

    // Repeating the third transaction spells out the self-pairing of an odd last node, so the root
    // still matches the three ids collected above, but now the flag must be set.
    block.vtx.push_back(block.vtx.back());
    mutated = false;
    EXPECT_EQ(ComputeBlockMerkleRoot(block, &mutated), ReferenceRoot(ids));
    EXPECT_TRUE(mutated);
}
