#ifndef VESK_P2P_ORPHANS_H
#define VESK_P2P_ORPHANS_H

// Transactions whose parents are not known yet, kept with the peer that sent them until a
// parent arrives, they are evicted or their peer goes. Guarded by the chain lock.

#include <node/chainstate.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <util/sync.h>

#include <cstddef>
#include <map>
#include <set>

/** Largest orphan kept, in network-form bytes; with -maxorphantx this bounds the pool's memory. */
static constexpr unsigned int MAX_ORPHAN_TX_SIZE = 5000;

struct COrphanEntry {
    CTransaction tx;
    int nFromPeer;
};

extern std::map<uint256, COrphanEntry> mapOrphansByTxid GUARDED_BY(g_chainLock);
extern std::map<uint256, std::set<uint256>> mapOrphansByPrevTx GUARDED_BY(g_chainLock);

/** The network-form size of the transaction, outputs' unlock height and reserve counted above version 100. */
unsigned int OrphanTxSize(const CTransaction& tx);
bool AddOrphanTransaction(const CTransaction& tx, int peerId) REQUIRES(g_chainLock);
void RemoveOrphanTransaction(const uint256& txid) REQUIRES(g_chainLock);
/** Evicts random orphans until at most limit remain; the number evicted. */
unsigned int TrimOrphanPool(unsigned int limit) REQUIRES(g_chainLock);
void RemoveOrphansOfPeer(int peerId) REQUIRES(g_chainLock);
/** Adds the orphan and trims the pool to -maxorphantx, logging an overflow. */
bool StoreOrphanTransaction(const CTransaction& tx, int peerId) REQUIRES(g_chainLock);
void ClearOrphanPool() REQUIRES(g_chainLock);

#endif // VESK_P2P_ORPHANS_H
