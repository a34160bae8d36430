/*
 * Turns an in-memory block index entry into its stored form, rebuilds the header from that form,
 * and formats file positions and file statistics as text.
 */
#include <storage/blockrecords.h>

#include <util/time.h>
#include <util/tinyformat.h>

// A block without a parent gets the null hash as its parent's hash.
CStoredBlockIndex::CStoredBlockIndex(const CBlockIndex& index)
    : hashBlock(index.GetBlockHash()),
      hashPrevBlock(index.pprev ? index.pprev->GetBlockHash() : uint256()),
      nHeight(index.nHeight),
      nStatus(index.nStatus),
      nTx(index.nTx),
      nFile(index.nFile),
      nBlockDataPos(index.nBlockDataPos),
      nUndoDataPos(index.nUndoDataPos),
      nVersion(index.nVersion),
      hashMerkleRoot(index.hashMerkleRoot),
      nTime(index.nTime),
      nBits(index.nBits),
      nNonce(index.nNonce)
{
}

// Fills the header fields alone; the block-tree loader hashes the result when a record has a null
// hashBlock.
CBlockHead CStoredBlockIndex::GetBlockHeader() const
{
    CBlockHead header;
    header.nVersion = nVersion;
    header.hashPrevBlock = hashPrevBlock;
    header.hashMerkleRoot = hashMerkleRoot;
    header.nTime = nTime;
    header.nBits = nBits;
    header.nNonce = nNonce;
    return header;
}

std::string CBlockDiskPosition::ToString() const
{
    return FormatToString("CBlockDiskPos(nFile=%i, nPos=%i)", nFile, nPos);
}

std::string CBlockFileInfo::ToString() const
{
    // The undo size is left out of the text.
    return FormatToString("CBlockFileInfo(blocks=%u, size=%u, heights=%u...%u, time=%s...%s)", nBlockCount, nBlockBytes,
                          nFirstHeight, nLastHeight, FormatDateTime("%Y-%m-%d", int64_t(nFirstTime)),
                          FormatDateTime("%Y-%m-%d", int64_t(nLastTime)));
}
