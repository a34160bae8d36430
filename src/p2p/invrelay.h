#ifndef VESK_P2P_INVRELAY_H
#define VESK_P2P_INVRELAY_H

// Inventory: announcements received ("inv"), requests for data ("getdata"), the chain walks
// answered from a peer's locator ("getblocks", "getheaders"), the pool's announcement
// ("mempool"), and whether an announced item is already known here.

#include <net/net.h>
#include <node/chainstate.h>
#include <primitives/streams.h>

#include <atomic>
#include <cstddef>

static constexpr size_t MAX_INV_PER_MESSAGE = 50000;
static constexpr int MAX_BLOCKS_PER_GETBLOCKS = 500;
static constexpr size_t MAX_HEADERS_PER_MESSAGE = 2000;

/** Whether the item is known here; a tip change first forgets the recent rejects. */
bool HaveInventory(const CInv& inv) REQUIRES(g_chainLock);

void AddInventoryKnown(CNode& peer, const CInv& inv);
void PushBlockHashFromInv(CNode& peer, const uint256& hash);

bool HandleInv(CNode* pnode, CDataStream& vRecv, CConnman& connman, std::atomic<bool>& interrupt);
bool HandleGetData(CNode* pnode, CDataStream& vRecv, CConnman& connman, std::atomic<bool>& interrupt);
bool HandleGetBlocks(CNode* pnode, CDataStream& vRecv);
bool HandleGetHeaders(CNode* pnode, CDataStream& vRecv, CConnman& connman);
bool HandleMempool(CNode* pnode, CConnman& connman);

/** Reads a compact count and refuses one above the limit before anything is allocated for it. */
bool ReadBoundedCount(CDataStream& vRecv, size_t limit, uint64_t& count);

#endif // VESK_P2P_INVRELAY_H
