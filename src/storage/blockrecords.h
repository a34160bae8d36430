#ifndef VESK_STORAGE_BLOCKRECORDS_H
#define VESK_STORAGE_BLOCKRECORDS_H

#include <consensus/chain.h>
#include <primitives/block.h>
#include <primitives/serialize.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <string>

/** Key prefixes of the block-tree records. */
static constexpr char DB_BLOCK_INDEX = 'b';
static constexpr char DB_BLOCK_FILES = 'f';
static constexpr char DB_LAST_BLOCK = 'l';

/**
 * The stored form of a block index entry: the entry's own fields with its hash and its
 * parent's hash. The last 112 bytes are the block hash and the header fields, so the header
 * can be rebuilt from the record alone. Positions are stored only when the status says the
 * block or its undo data is on disk.
 */
class CStoredBlockIndex
{
public:
    uint256 hashBlock;
    uint256 hashPrevBlock;
    int32_t nHeight = 0;
    uint32_t nStatus = 0;
    uint32_t nTx = 0;
    int32_t nFile = 0;
    uint32_t nBlockDataPos = 0;
    uint32_t nUndoDataPos = 0;
    int32_t nVersion = 0;
    uint256 hashMerkleRoot;
    uint32_t nTime = 0;
    uint32_t nBits = 0;
    uint32_t nNonce = 0;

    CStoredBlockIndex() = default;
    explicit CStoredBlockIndex(const CBlockIndex& index);

    /** The 80-byte header as the record describes it. */
    CBlockHead GetBlockHeader() const;

    SERIALIZE_METHODS(CStoredBlockIndex, obj)
    {
        // Hashing streams leave the writer's version out; stored records always carry it.
        int32_t nSerVersion = s.GetVersion();
        if (!(s.GetType() & SER_GETHASH)) READWRITE(VARINT(nSerVersion));
        READWRITE(VARINT(obj.nHeight), VARINT(obj.nStatus), VARINT(obj.nTx));
        if (obj.nStatus & (BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA)) READWRITE(VARINT(obj.nFile));
        if (obj.nStatus & BLOCK_HAVE_DATA) READWRITE(VARINT(obj.nBlockDataPos));
        if (obj.nStatus & BLOCK_HAVE_UNDO_DATA) READWRITE(VARINT(obj.nUndoDataPos));
        READWRITE(obj.hashBlock, obj.nVersion, obj.hashPrevBlock, obj.hashMerkleRoot, obj.nTime, obj.nBits, obj.nNonce);
    }
};

/** Where a stored block or undo record starts: its file number and the offset of its data. */
struct CBlockDiskPosition {
    int32_t nFile = -1;
    uint32_t nPos = 0;

    CBlockDiskPosition() = default;
    CBlockDiskPosition(int32_t file, uint32_t pos) : nFile(file), nPos(pos) {}

    void SetNull()
    {
        nFile = -1;
        nPos = 0;
    }
    bool IsNull() const { return nFile == -1; }
    /** "CBlockDiskPos(nFile=%i, nPos=%i)". */
    std::string ToString() const;

    friend bool operator==(const CBlockDiskPosition& a, const CBlockDiskPosition& b) { return a.nFile == b.nFile && a.nPos == b.nPos; }
    friend bool operator!=(const CBlockDiskPosition& a, const CBlockDiskPosition& b) { return !(a == b); }
};

/** What one block file and its undo file hold. All seven fields are VarInts when stored. */
class CBlockFileInfo
{
public:
    uint32_t nBlockCount = 0;
    uint32_t nBlockBytes = 0;
    uint32_t nUndoBytes = 0;
    uint32_t nFirstHeight = 0;
    uint32_t nLastHeight = 0;
    uint64_t nFirstTime = 0;
    uint64_t nLastTime = 0;

    void Clear() { *this = CBlockFileInfo(); }
    /** Counts one more block of this height and time in the file. */
    void IncludeBlock(uint32_t nHeight, uint64_t nTime)
    {
        if (nBlockCount == 0 || nHeight < nFirstHeight) nFirstHeight = nHeight;
        if (nBlockCount == 0 || nTime < nFirstTime) nFirstTime = nTime;
        nBlockCount++;
        if (nHeight > nLastHeight) nLastHeight = nHeight;
        if (nTime > nLastTime) nLastTime = nTime;
    }
    /** "CBlockFileInfo(blocks=%u, size=%u, heights=%u...%u, time=%s...%s)" with UTC dates. */
    std::string ToString() const;

    SERIALIZE_METHODS(CBlockFileInfo, obj)
    {
        READWRITE(VARINT(obj.nBlockCount), VARINT(obj.nBlockBytes), VARINT(obj.nUndoBytes), VARINT(obj.nFirstHeight),
                  VARINT(obj.nLastHeight), VARINT(obj.nFirstTime), VARINT(obj.nLastTime));
    }
};

#endif // VESK_STORAGE_BLOCKRECORDS_H
