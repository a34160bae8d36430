#ifndef VESK_NODE_BLOCKSTORAGE_PENDING_H
#define VESK_NODE_BLOCKSTORAGE_PENDING_H

// What block acceptance needs of the block files and the flush, until those modules are in the
// tree; this file goes when they come.

#include <atomic>
#include <cstdint>

class CBlock;
class CValidationState;

struct CBlockDiskPosition {
    int32_t nFile = -1;
    uint32_t nPos = 0;

    CBlockDiskPosition() = default;
    CBlockDiskPosition(int32_t file, uint32_t pos) : nFile(file), nPos(pos) {}
    bool IsNull() const { return nFile == -1; }
};

extern std::atomic<bool> fCheckForPruneFiles;

bool FindBlockPos(CValidationState& state, CBlockDiskPosition& pos, unsigned int nAddSize, unsigned int nHeight,
                  uint64_t nTime, bool fKnown = false);
bool WriteBlockToDisk(const CBlock& block, CBlockDiskPosition& pos, const unsigned char* pchMessageStart);

enum class FlushMode {
    FLUSH_NONE = 0,
    FLUSH_IF_NEEDED = 1,
    FLUSH_PERIODIC = 2,
    FLUSH_ALWAYS = 3,
};
bool FlushChainState(CValidationState& state, FlushMode mode);

#endif // VESK_NODE_BLOCKSTORAGE_PENDING_H
