#ifndef VESK_NODE_BLOCKINDEXLOAD_H
#define VESK_NODE_BLOCKINDEXLOAD_H

#include <node/blockstorage.h>
#include <node/chainstate.h>

class CChainParams;

// Rebuilding the in-memory block index at start-up from the block-tree database, and the
// first start on an empty data directory (the index flags and the genesis block).

/** Names under which the index options are kept in the block-tree database. */
extern const char* const DB_FLAG_TXINDEX;
extern const char* const DB_FLAG_ADDRESSINDEX;
extern const char* const DB_FLAG_TIMESTAMPINDEX;
extern const char* const DB_FLAG_SPENTINDEX;
extern const char* const DB_FLAG_PRUNEDBLOCKFILES;
/** Set while -reindex-chainstate has wiped the coins but not yet the candy tables derived from them. */
extern const char* const DB_FLAG_CHAINSTATEREBUILD;

/**
 * Reads every entry, rebuilds what is not stored (chain order, transaction counts, skip
 * pointers, candidates, best header), the block-file records and the flags, checks that every
 * block file holding data is there and makes the coins database's best block the tip. False
 * when the records cannot be loaded or such a block file is missing; true without a tip when
 * the coins' best block is unknown.
 */
bool LoadBlockIndexDB() EXCLUDES(g_blockFileLock);
/** True at once while reindexing (the block files are read again), else LoadBlockIndexDB. */
bool LoadBlockIndexAtStartup();
/**
 * On a data directory without an active genesis: writes the index flags from the options and,
 * unless reindexing, stores the genesis block, activates it and writes the chain state.
 */
bool InitBlockIndex(const CChainParams& chainParams);
/** Forgets the whole block index and everything that points into it, for a fresh load. */
void ClearBlockIndex() EXCLUDES(g_blockFileLock);

#endif // VESK_NODE_BLOCKINDEXLOAD_H
