#ifndef VESK_P2P_ADDRRELAY_H
#define VESK_P2P_ADDRRELAY_H

// Addresses of other nodes: the "addr" and "getaddr" messages, the per-peer address queue and
// the relay of fresh addresses to a choice of peers that holds for a day per address.

#include <net/net.h>
#include <primitives/streams.h>

#include <atomic>
#include <cstddef>

static constexpr size_t MAX_ADDR_PER_MESSAGE = 1000;

/** Queues an address for the peer unless it is unusable or known to it; a full queue overwrites a random slot. */
void PushAddress(CNode& peer, const CPeerAddress& addr);
/** Queues the address to the first 2 (reachable network) or 1 of the fully connected peers by the day's relay key. */
void RelayAddress(const CPeerAddress& addr, bool fReachable, CConnman& connman);
/** After the handshake with an outbound peer: our best address for it, when there is one worth telling. */
void AdvertiseAddressOnHandshake(CNode& peer);

bool HandleAddr(CNode* pnode, CDataStream& vRecv, CConnman& connman, std::atomic<bool>& interrupt);
bool HandleGetAddr(CNode* pnode, CConnman& connman);

#endif // VESK_P2P_ADDRRELAY_H
