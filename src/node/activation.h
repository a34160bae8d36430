#ifndef VESK_NODE_ACTIVATION_H
#define VESK_NODE_ACTIVATION_H

#include <node/chainstate.h>

class CBlock;
class CChainParams;
class CValidationState;
struct CBlockDiskPosition;

// Moving the active chain to the best tip candidate. Each step holds the chain lock for at most
// 32 connected blocks, and ends as soon as the node is better off than before it, so other
// threads get the lock during a long catch-up.

/** Most blocks connected in one hold of the chain lock. */
static constexpr int MAX_BLOCKS_PER_ACTIVATION_STEP = 32;

/**
 * The best candidate whose branch down to the active chain is valid and stored. Candidates
 * met on a failed branch are dropped and their descendants marked failed; those on a branch
 * with missing data wait in the unlinked map for it. Null when no candidate is left.
 */
CBlockIndex* FindBestValidCandidate() REQUIRES(g_chainLock);

/**
 * Connects the entry, whose parent must be the tip, on a throw-away view of the coins cache,
 * and makes it the tip. pblock, when given, is the entry's block, which then is not read back.
 * A block that fails its checks is marked failed (unless a damaged copy could be the cause).
 */
bool ConnectTip(CValidationState& state, const CChainParams& chainParams, CBlockIndex* pindexNew, const CBlock* pblock)
    REQUIRES(g_chainLock);

/**
 * One step towards pindexTarget: back to the fork point, then forward, lowest first, until the
 * tip weighs more than it did before, the target is reached or a block fails (fInvalidFound).
 * False only for an error that is not an invalid block.
 */
bool ActivateChainStep(CValidationState& state, const CChainParams& chainParams, CBlockIndex* pindexTarget,
                       const CBlock* pblock, bool& fInvalidFound) REQUIRES(g_chainLock);

/**
 * Makes the best valid candidate the tip, step by step, telling the listeners after each step.
 * pblock, when given, is used for the entry with its hash instead of reading it back. False
 * only for a system error (disk, database, fatal); an invalid block is marked and skipped.
 */
bool ActivateBestChain(CValidationState& state, const CChainParams& chainParams, const CBlock* pblock = nullptr);

/**
 * Reconsiders the blocks rejected for a lock conflict within the last n x 300 seconds, rewinds n
 * blocks and activates the best chain again (the spork manager's call when the reconsider-blocks
 * spork changes). Takes the chain lock itself.
 */
void ReprocessBlocks(int nBlocks);

/**
 * A block from a peer, an RPC call or the local producer: stored through block acceptance,
 * then the best chain activated. The acceptance result reaches listeners through
 * BlockValidated. fNewBlock: the block was checked for storing.
 */
bool ProcessNewBlock(const CChainParams& chainParams, const CBlock* pblock, bool fForceProcessing,
                     const CBlockDiskPosition* dbp, bool* fNewBlock);

/**
 * ProcessNewBlock for a block this node made (submitblock, the miners): its files and
 * index entries are on disk before the call returns, so a crash right after cannot lose a block
 * a peer may already have. Without fSync (a run of blocks, synced at its end) the entries only
 * reach the system, which a killed process does not take back. False also when that write failed.
 */
bool ProcessOwnBlock(const CChainParams& chainParams, const CBlock* pblock, bool fSync = true);

#endif // VESK_NODE_ACTIVATION_H
