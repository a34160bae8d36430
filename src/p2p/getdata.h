#ifndef VESK_P2P_GETDATA_H
#define VESK_P2P_GETDATA_H

// Answers a peer's queued data requests from the front of its queue: at most one block per
// call, nothing more once its send buffer is full; what could not be found goes back in one
// "notfound".

#include <net/net.h>

#include <atomic>
#include <functional>
#include <vector>

struct ConsensusParams;

/**
 * What the masternode, payment, instant-lock, spork, mixing and governance components know and
 * serve of their own inventory types. Each returns false when the type is not its own; an
 * unregistered or unclaimed type counts as known (never requested) and is not served.
 */
struct CFeatureInventory {
    std::function<bool(const CInv& inv, bool& fHave)> have;
    /** Queues the answer to a data request; fAnswered tells whether one was sent. */
    std::function<bool(const CInv& inv, CNode* pnode, CConnman& connman, bool& fAnswered)> serve;
};
void SetFeatureInventory(std::vector<CFeatureInventory> handlers);
std::vector<CFeatureInventory> GetFeatureInventory();

void ProcessGetData(CNode* pnode, const ConsensusParams& consensus, CConnman& connman, std::atomic<bool>& interrupt);

#endif // VESK_P2P_GETDATA_H
