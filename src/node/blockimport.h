#ifndef VESK_NODE_BLOCKIMPORT_H
#define VESK_NODE_BLOCKIMPORT_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include <boost/filesystem/path.hpp>

class CChainParams;
struct CBlockDiskPosition;

/** A framed size outside these bounds is not a block. */
static constexpr uint32_t MIN_IMPORT_BLOCK_SIZE = 80;
static constexpr uint32_t MAX_IMPORT_BLOCK_SIZE = 2000000;

/**
 * Feeds every framed block of the file to block acceptance. The file is not trusted: the
 * network's message start is searched byte by byte and implausible frames are skipped. With
 * dbp (a reindex of block file dbp->nFile) each block is booked where it lies, and a block read
 * before its parent is remembered until the parent arrives, also from a later file; without it
 * the blocks are written to the node's own block files. Takes the file and closes it. True when
 * at least one block was accepted.
 */
bool LoadExternalBlockFile(const CChainParams& chainParams, FILE* fileIn, CBlockDiskPosition* dbp = nullptr);

/**
 * The block-import thread's work: during a reindex every block file in order, then
 * "bootstrap.dat" (moved to "bootstrap.dat.old" after), then each of the given files, then the
 * best chain. Requests shutdown after a failure (and returns false then).
 */
bool ImportBlockFiles(const std::vector<boost::filesystem::path>& vImportFiles);

/** Waits until the active chain has its genesis block; false when shutdown came first. */
bool WaitForGenesisBlock();

#endif // VESK_NODE_BLOCKIMPORT_H
