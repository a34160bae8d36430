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
/** Keeps the block for one getheaders once the headers delay is over; only the latest counts. */
void PushBlockHashFromInv(CNode& peer, const uint256& hash);

/** Sends a getheaders and notes it as the peer's one unanswered request. */
void SendHeadersRequest(CNode* pnode, const CBlockLocator& locator, const uint256& hashStop, CConnman& connman)
    REQUIRES(g_chainLock);
/**
 * Headers up to the announced block: at once, or once the peer has answered its unanswered
 * getheaders, so that a peer's announcements keep at most one request in flight.
 */
void RequestHeadersUpTo(CNode* pnode, const uint256& hash, CConnman& connman) REQUIRES(g_chainLock);
/** A headers message came: the request is answered; an announcement that waited is asked for. */
void NoteHeadersReply(CNode* pnode, bool fFullBatch, CConnman& connman) REQUIRES(g_chainLock);
/** While the best header is older than the chain's headers delay, announced blocks wait for it. */
bool HeadersDelayed() REQUIRES(g_chainLock);

bool HandleInv(CNode* pnode, CDataStream& vRecv, CConnman& connman, std::atomic<bool>& interrupt);
bool HandleGetData(CNode* pnode, CDataStream& vRecv, CConnman& connman, std::atomic<bool>& interrupt);
bool HandleGetBlocks(CNode* pnode, CDataStream& vRecv);
bool HandleGetHeaders(CNode* pnode, CDataStream& vRecv, CConnman& connman);
bool HandleMempool(CNode* pnode, CConnman& connman);

/** Reads a compact count and refuses one above the limit before anything is allocated for it. */
bool ReadBoundedCount(CDataStream& vRecv, size_t limit, uint64_t& count);

#endif // VESK_P2P_INVRELAY_H
