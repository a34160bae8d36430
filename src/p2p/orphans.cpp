/*
 * Keeps orphans in a map by txid, which owns them, and indexes them in a second map by the
 * transactions they spend from. StoreOrphanTransaction adds to both and then trims; eviction and
 * peer removal go through RemoveOrphanTransaction, which keeps the maps in step. The caller holds
 * the chain lock for each change.
 */
#include <p2p/orphans.h>

#include <p2p/peersettings.h>
#include <util/logging.h>
#include <util/random.h>

std::map<uint256, COrphanEntry> mapOrphansByTxid;
std::map<uint256, std::set<uint256>> mapOrphansByPrevTx;

namespace {
// Emptied at exit so leak checkers see a clean pool.
struct COrphanPoolCleanup {
    // Defined after the maps in the same file, so it is destroyed before them.
    ~COrphanPoolCleanup() NO_THREAD_SAFETY_ANALYSIS
    {
        mapOrphansByPrevTx.clear();
        mapOrphansByTxid.clear();
    }
} g_orphanPoolCleanup;
} // namespace

// Adds up the serialised fields without serialising. Version 1 with one input of a 100-byte script
// and one output of a 25-byte script: 4 + 1 + 141 + 1 + 34 + 4 = 185.
unsigned int OrphanTxSize(const CTransaction& tx)
{
    size_t size = 4 + GetCompactSizeLength(tx.vin.size());
    for (const CTxIn& in : tx.vin) size += 36 + GetCompactSizeLength(in.scriptSig.size()) + in.scriptSig.size() + 4;
    size += GetCompactSizeLength(tx.vout.size());
    for (const CTxOut& out : tx.vout) {
        size += 8 + GetCompactSizeLength(out.scriptPubKey.size()) + out.scriptPubKey.size();
        if (tx.nVersion > 100) size += 8 + GetCompactSizeLength(out.vReserve.size()) + out.vReserve.size();
    }
    size += 4;
    return static_cast<unsigned int>(size);
}

bool AddOrphanTransaction(const CTransaction& tx, int peerId)
{
    const uint256& txid = tx.GetHash();
    if (mapOrphansByTxid.count(txid)) return false;
    const unsigned int size = OrphanTxSize(tx);
    if (size > MAX_ORPHAN_TX_SIZE) {
        LogPrintCategory("mempool", "ignoring large orphan tx (size: %u, hash: %s)\n", size, txid.ToString());
        return false;
    }
    mapOrphansByTxid.emplace(txid, COrphanEntry{tx, peerId});
    for (const CTxIn& in : tx.vin) mapOrphansByPrevTx[in.prevout.hash].insert(txid);
    LogPrintCategory("mempool", "stored orphan tx %s (mapsz %u prevsz %u)\n", txid.ToString(), mapOrphansByTxid.size(),
                     mapOrphansByPrevTx.size());
    return true;
}

void RemoveOrphanTransaction(const uint256& txid)
{
    auto it = mapOrphansByTxid.find(txid);
    if (it == mapOrphansByTxid.end()) return;
    for (const CTxIn& in : it->second.tx.vin) {
        auto prev = mapOrphansByPrevTx.find(in.prevout.hash);
        // A second input of the same parent finds the index entry already gone when this orphan
        // was its last.
        if (prev == mapOrphansByPrevTx.end()) continue;
        prev->second.erase(txid);
        if (prev->second.empty()) mapOrphansByPrevTx.erase(prev);
    }
    mapOrphansByTxid.erase(it);
}

unsigned int TrimOrphanPool(unsigned int limit)
{
    unsigned int evicted = 0;
    while (mapOrphansByTxid.size() > limit) {
        const uint256 pick = RandomHash256();
        // Takes the first txid not below the random one and wraps to the start when there is none.
        auto it = mapOrphansByTxid.lower_bound(pick);
        if (it == mapOrphansByTxid.end()) it = mapOrphansByTxid.begin();
        RemoveOrphanTransaction(uint256(it->first));
        ++evicted;
    }
    return evicted;
}

void RemoveOrphansOfPeer(int peerId)
{
    int removed = 0;
    for (auto it = mapOrphansByTxid.begin(); it != mapOrphansByTxid.end();) {
        const uint256 txid = it->first;
        const bool fromPeer = it->second.nFromPeer == peerId;
        // Step on before the removal, which invalidates only the erased entry's iterator.
        ++it;
        if (fromPeer) {
            RemoveOrphanTransaction(txid);
            ++removed;
        }
    }
    if (removed > 0) LogPrintCategory("mempool", "Erased %d orphan tx from peer %d\n", removed, peerId);
}

bool StoreOrphanTransaction(const CTransaction& tx, int peerId)
{
    if (!AddOrphanTransaction(tx, peerId)) return false;
    const int64_t limit = std::max<int64_t>(0, GetPeerSettings()->nMaxOrphanTx);
    // A negative setting becomes 0 and empties the pool; the cap keeps the cast in range. The new
    // orphan may itself be evicted, and the result is still true.
    const unsigned int evicted = TrimOrphanPool(static_cast<unsigned int>(std::min<int64_t>(limit, 1 << 30)));
    if (evicted > 0) LogPrintCategory("mempool", "mapOrphan overflow, removed %u tx\n", evicted);
    return true;
}

void ClearOrphanPool()
{
    mapOrphansByPrevTx.clear();
    mapOrphansByTxid.clear();
}
