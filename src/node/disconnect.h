#ifndef VESK_NODE_DISCONNECT_H
#define VESK_NODE_DISCONNECT_H

#include <node/chainstate.h>

#include <cstdint>
#include <functional>
#include <vector>

class CBlock;
class CBlockIndex;
class CCoinsViewCache;
class CInputUndo;
class COutPoint;
class CTransaction;
class CTransactionUndo;
class CTxMemPool;
class CValidationState;
struct ConsensusParams;

/**
 * Takes the block off the view (whose best block must be the block): its outputs go, the
 * outputs it spent come back from its undo record, and the best block becomes the parent.
 * With pfClean the call only checks: inconsistencies clear *pfClean and nothing is written.
 * Without it any inconsistency fails the call, and the block's index entries are taken back.
 */
bool DisconnectBlock(const CBlock& block, CValidationState& state, const CBlockIndex* pindex, CCoinsViewCache& view,
                     bool* pfClean = nullptr) REQUIRES(g_chainLock);

/**
 * The undo record of each input of tx, in input order; null for an input drawing from a candy
 * pool, which spent nothing and has none. Such inputs are told by the pool outputs unspent at
 * the tip. False when the records do not fit the inputs.
 */
bool MatchInputUndo(const CTransaction& tx, const CTransactionUndo& txUndo, std::vector<const CInputUndo*>& records);

/** Puts one spent output back into the view; false when the view did not look as the undo record expects. */
bool ApplyTxInUndo(const CInputUndo& undo, CCoinsViewCache& view, const COutPoint& out);


/** Takes the tip off the active chain and offers its transactions back to the memory pool. */
bool DisconnectTip(CValidationState& state, const ConsensusParams& params) REQUIRES(g_chainLock);
/**
 * At start-up, before anything listens: a stored chain state on or above a block marked failed
 * (a stop between the invalidation's index write and its coins write) goes back to the highest
 * valid block below it, and is written. False after an error.
 */
bool RewindStoredTipPastFailedBlocks(const ConsensusParams& params) REQUIRES(g_chainLock);
/** Disconnects nBlocks tip blocks; stops at the first failure. */
bool DisconnectBlocks(int nBlocks);

/** Marks the block failed and disconnects the active chain down to and including it. */
bool MarkBlockInvalid(CValidationState& state, const ConsensusParams& params, CBlockIndex* pindex) REQUIRES(g_chainLock);
/** Clears the failure marks of the block, its failed descendants and its ancestors. Always true. */
bool ClearInvalidBlockFlags(CValidationState& state, CBlockIndex* pindex) REQUIRES(g_chainLock);

#endif // VESK_NODE_DISCONNECT_H
