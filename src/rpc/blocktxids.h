#ifndef VESK_RPC_BLOCKTXIDS_H
#define VESK_RPC_BLOCKTXIDS_H

#include <primitives/uint256.h>
#include <util/sync.h>

#include <cstddef>
#include <list>
#include <memory>
#include <utility>
#include <vector>

/**
 * The transaction ids of the blocks answered last. A stored block's ids are fixed by its hash
 * (its header commits to them through the merkle root, and a block whose list repeats itself is
 * never stored), and hashing every transaction again is most of the work of a verbose answer for
 * a large block that many callers ask for in turn.
 */
class CBlockTxidCache
{
public:
    using Txids = std::shared_ptr<const std::vector<uint256>>;

    explicit CBlockTxidCache(size_t maxBlocks) : m_maxBlocks(maxBlocks) {}
    CBlockTxidCache(const CBlockTxidCache&) = delete;
    CBlockTxidCache& operator=(const CBlockTxidCache&) = delete;

    /** The ids kept for the block, or null; a block found becomes the most recent. */
    Txids Find(const uint256& blockHash);
    /** Keeps the ids as the most recent, putting aside the least recent beyond the bound. */
    void Insert(const uint256& blockHash, Txids txids);

private:
    const size_t m_maxBlocks;
    Mutex m_mutex;
    std::list<std::pair<uint256, Txids>> m_recent GUARDED_BY(m_mutex); // most recent first
};

#endif // VESK_RPC_BLOCKTXIDS_H
