#ifndef VESK_P2P_SENDSTEP_H
#define VESK_P2P_SENDSTEP_H

// The send half of the message loop: everything said to a peer on this node's own initiative
// (pings, addresses, bans, block rejects, the headers sync, announcements, the inventory
// trickle, the block download and the data requests).

#include <net/net.h>

#include <atomic>
#include <vector>

/** More queued block hashes than this are announced by one "inv" of the newest. */
static constexpr int MAX_BLOCKS_TO_ANNOUNCE = 8;

/** Always true. A busy chain lock lets only the ping out for this pass. */
bool SendMessages(CNode* pnode, CConnman& connman, std::atomic<bool>& interrupt);

/** Sends "addr" messages of at most 1000 of the queued addresses the peer does not know yet. */
void FlushAddressQueue(CNode* pnode, CConnman& connman);

#endif // VESK_P2P_SENDSTEP_H
