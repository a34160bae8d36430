#ifndef VESK_NODE_PRUNE_H
#define VESK_NODE_PRUNE_H

#include <node/blockstorage.h>
#include <node/chainstate.h>

#include <cstdint>
#include <set>

// In prune mode the block and undo files are deleted in pairs, oldest first, to keep their
// total near -prune's target. The files that may hold one of the last PRUNE_KEEP_BLOCKS blocks
// of the active chain, and the file being appended to, always stay.

/** A file holding a block above tip height - this stays. */
static constexpr unsigned int PRUNE_KEEP_BLOCKS = 288;
/** The smallest -prune target start-up accepts, in MiB. */
static constexpr unsigned int MIN_PRUNE_TARGET_MIB = 945;
/** Files go while their usage plus this still reaches the target: room for the next chunks. */
static constexpr uint64_t PRUNE_BUFFER_BYTES = BLOCK_FILE_CHUNK + UNDO_FILE_CHUNK;

/** Bytes of all block and undo files by their records. */
uint64_t GetBlockStoreUsage() REQUIRES(g_blockFileLock);

/**
 * Chooses the files to delete into setFilesToPrune and makes the block index forget them at
 * once; the flush writes the changed index and only then deletes the files. Nothing happens
 * without a tip, without a target, or with the tip not above nPruneAfterHeight.
 */
void SelectFilesToPrune(std::set<int>& setFilesToPrune, uint64_t nPruneAfterHeight);

/** Entries of the file lose their data and undo data; the file's record is cleared. */
void ForgetBlockFile(int nFile) REQUIRES(g_chainLock, g_blockFileLock);

/** Deletes block and undo file of each number; a file already gone is no error, other failures throw. */
void UnlinkPrunedFiles(const std::set<int>& setFilesToPrune);

#endif // VESK_NODE_PRUNE_H
