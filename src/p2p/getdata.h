#ifndef VESK_P2P_GETDATA_H
#define VESK_P2P_GETDATA_H

// Answers a peer's queued data requests from the front of its queue: at most one block per
// call, nothing more once its send buffer is full; what could not be found goes back in one
// "notfound".

#include <net/net.h>

#include <atomic>

struct ConsensusParams;

void ProcessGetData(CNode* pnode, const ConsensusParams& consensus, CConnman& connman, std::atomic<bool>& interrupt);

#endif // VESK_P2P_GETDATA_H
