#ifndef VESK_NODE_BLOCKINDEXCHECK_H
#define VESK_NODE_BLOCKINDEXCHECK_H

struct ConsensusParams;

/**
 * Walks the whole block tree under the chain lock and stops the program at the first broken
 * invariant of the block index, the active chain, the tip candidates or the unlinked blocks.
 * A debugging aid: does nothing unless -checkblockindex switched it on.
 */
void CheckBlockIndexConsistency(const ConsensusParams& params);

#endif // VESK_NODE_BLOCKINDEXCHECK_H
