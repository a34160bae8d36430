#ifndef VESK_NODE_BLOCKSTORAGE_H
#define VESK_NODE_BLOCKSTORAGE_H

#include <primitives/blockbytes.h>
#include <storage/blockrecords.h>
#include <util/sync.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

class CBlock;
class CBlockHead;
class CBlockIndex;
class CBlockUndoData;
class CValidationState;
class uint256;
struct ConsensusParams;

// Blocks are appended to "blocks/blkNNNNN.dat"; the undo data of a block goes to the
// "revNNNNN.dat" of the same number. Each record is the network's message start, its size
// (uint32 little-endian) and its bytes; an undo record is followed by a 32-byte checksum.

/** A block file is left when its used bytes plus the new record would reach this. */
static constexpr uint32_t BLOCK_FILE_SIZE_LIMIT = 0x8000000; // 128 MiB
/** Block files grow by reserving space in steps of this size. */
static constexpr uint32_t BLOCK_FILE_CHUNK = 0x1000000; // 16 MiB
static constexpr uint32_t UNDO_FILE_CHUNK = 0x100000; // 1 MiB
/** Free space always left on the data directory's volume. */
static constexpr uint64_t MIN_FREE_DISK_BYTES = 52428800; // 50 MiB

/** Guards the file records; taken after the chain lock. */
extern RecursiveMutex g_blockFileLock;
/** The record of block file n at index n. */
extern std::vector<CBlockFileInfo> vBlockFileInfo GUARDED_BY(g_blockFileLock);
/** The block file new blocks are appended to. */
extern int nLastBlockFileNum GUARDED_BY(g_blockFileLock);
/** Files whose record changed since the block index was last written. */
extern std::set<int> setBlockFileInfoToWrite GUARDED_BY(g_blockFileLock);
/** A file grew by a chunk while pruning is on: the next flush looks for files to prune. */
extern std::atomic<bool> fCheckForPruneFiles;

/** Where an entry's block and undo record lie; the null position when the status has none. */
CBlockDiskPosition GetBlockDataPosition(const CBlockIndex& index);
CBlockDiskPosition GetUndoDataPosition(const CBlockIndex& index);

/** "blocks/<prefix><nFile as %05u>.dat" in the network's data directory; the offset is ignored. */
boost::filesystem::path GetBlockStorePath(const CBlockDiskPosition& pos, const char* prefix);
/**
 * The existing block file of pos, as a stream at pos.nPos, for the readers that scan a file
 * or read one record; null for the null position or when opening or seeking fails. The
 * caller closes the handle. Writes go through the kept handles below.
 */
FILE* OpenBlockFile(const CBlockDiskPosition& pos);

/**
 * Block and undo files are written and read through a few handles kept open (the current
 * files and the ones read lately); what is written reaches the system at once, the disk at
 * the commit. These close the kept handles of file n (it is finished or about to be deleted),
 * or all of them (shutdown, a cleared index).
 */
void CloseBlockStoreFiles(int nFile);
void CloseAllBlockStoreFiles();
size_t CountOpenBlockStoreFiles();

/** Flushes the current block and undo file to disk; fFinalize first cuts them to their used size. */
void CommitCurrentBlockFiles(bool fFinalize = false);
/** Hears the name ("rev00000.dat") of each block or undo file just before it is flushed to disk (tests); empty removes it. */
typedef std::function<void(const std::string&)> StoreFileSyncObserver;
void SetStoreFileSyncObserverForTesting(StoreFileSyncObserver observer);

/**
 * Whether the data directory's volume keeps MIN_FREE_DISK_BYTES after nAdditionalBytes more.
 * When not, the node stops through the fatal-error path with "Disk space is low!".
 */
bool HasEnoughDiskSpace(uint64_t nAdditionalBytes = 0);
/** Answers the free bytes of the data directory's volume in place of the file system (tests); empty restores it. */
typedef std::function<uint64_t()> FreeDiskSpaceQuery;
void SetFreeDiskSpaceQueryForTesting(FreeDiskSpaceQuery query);

/**
 * Chooses where a block of nAddSize bytes (its serialized size plus 8) goes and books it in
 * the file's record. A new block is appended to the current file, or to the next one when it
 * would reach BLOCK_FILE_SIZE_LIMIT; space is reserved in chunks. fKnown: the block already
 * lies at pos (reindex), which is only booked. False with the state's error "out of disk space".
 */
bool FindBlockPos(CValidationState& state, CBlockDiskPosition& pos, unsigned int nAddSize, unsigned int nHeight,
                  uint64_t nTime, bool fKnown = false);
/**
 * A reindex read a block record of file nFile that ends at nEnd: the file's used bytes reach at
 * least that far, whether the block was taken or not, so that no new block is written over it.
 */
void IncludeReadRecord(int nFile, uint32_t nEnd);
/** Chooses where an undo record of nAddSize bytes (its serialized size plus 40) goes in undo file nFile. */
bool FindUndoPos(CValidationState& state, int nFile, CBlockDiskPosition& pos, unsigned int nAddSize);

/** Appends the block's record at pos; pos.nPos becomes the offset of the block's data. A failed write throws. */
bool WriteBlockToDisk(const CBlock& block, CBlockDiskPosition& pos, const unsigned char* pchMessageStart);
/** Appends the undo record and its checksum over the parent's hash; pos.nPos becomes its data offset. */
bool UndoWriteToDisk(const CBlockUndoData& blockundo, CBlockDiskPosition& pos, const uint256& hashParent,
                     const unsigned char* pchMessageStart);
/** Reads the undo record at pos and checks it against the checksum written with hashParent. */
bool UndoReadFromDisk(CBlockUndoData& blockundo, const CBlockDiskPosition& pos, const uint256& hashParent);

/** Reads the block at pos; below the VPOS start height its header must carry its proof of work. */
bool ReadBlockFromDisk(CBlock& block, const CBlockDiskPosition& pos, const ConsensusParams& params);
/** Reads the entry's block and checks that it is that block. */
bool ReadBlockFromDisk(CBlock& block, const CBlockIndex* pindex, const ConsensusParams& params);
/**
 * The stored bytes of the entry's block (its serialized form, as peers and RPC send it), its
 * header and, when spans is given, where its transactions lie: for callers that pass the block
 * on or only hash its transactions. Checked as ReadBlockFromDisk checks the block it builds.
 */
bool ReadBlockBytesFromDisk(BlockBytes& bytes, CBlockHead& header, std::vector<ByteSpan>* spans,
                            const CBlockIndex* pindex, const ConsensusParams& params);

#endif // VESK_NODE_BLOCKSTORAGE_H
