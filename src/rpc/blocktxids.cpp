/*
 * Keeps recently asked transaction id lists in order of use, so that a hit moves to the front and
 * the entry dropped for space is the one at the back.
 */
#include <rpc/blocktxids.h>

#include <iterator>

CBlockTxidCache::Txids CBlockTxidCache::Find(const uint256& blockHash)
{
    LockGuard<Mutex> lock(m_mutex);
    for (auto it = m_recent.begin(); it != m_recent.end(); ++it) {
        if (it->first != blockHash) continue;
        // Splicing relinks the node without copying it, and returning at once ends the walk over a
        // list whose order has just changed.
        m_recent.splice(m_recent.begin(), m_recent, it);
        return m_recent.front().second;
    }
    return nullptr;
}

void CBlockTxidCache::Insert(const uint256& blockHash, Txids txids)
{
    if (m_maxBlocks == 0 || !txids) return;
    // The ids are freed outside the lock: the last reference to a large list may be this one.
    std::list<std::pair<uint256, Txids>> aside;
    {
        LockGuard<Mutex> lock(m_mutex);
        for (auto it = m_recent.begin(); it != m_recent.end(); ++it) {
            if (it->first == blockHash) {
                // Taking out the older entry first keeps each hash in the list once.
                aside.splice(aside.begin(), m_recent, it);
                break;
            }
        }
        m_recent.emplace_front(blockHash, std::move(txids));
        while (m_recent.size() > m_maxBlocks) aside.splice(aside.begin(), m_recent, std::prev(m_recent.end()));
    }
}
