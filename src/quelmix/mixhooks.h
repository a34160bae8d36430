#ifndef VESK_QUELMIX_MIXHOOKS_H
#define VESK_QUELMIX_MIXHOOKS_H

// What mixing asks of the masternode list, the local masternode and the periodic work of the
// other masternode components. Owners install their parts at start-up; an empty function
// answers as a node without them: no local masternode, an empty list, nothing to clean up.

#include <key/key.h>
#include <key/pubkey.h>
#include <net/netaddress.h>
#include <primitives/transaction.h>

#include <cstdint>
#include <functional>
#include <vector>

class CConnman;
class CNode;

/** A listed masternode as mixing sees it. */
struct CQuelmixMasternodeInfo {
    COutPoint outpoint;
    int nProtocolVersion = 0;
    CPubKey pubKeyMasternode;
    CNetworkEndpoint addr;
    int64_t nLastMxq = 0;
    bool fAllowMixingTx = false;
};

struct CQuelmixHooks {
    // The local masternode: its collateral outpoint and signing key pair; false when none runs.
    std::function<bool(COutPoint& outpoint, CPubKey& pubKeyMasternode, CKey& keyMasternode)> localMasternode;

    // The masternode list.
    std::function<bool(const COutPoint& outpoint, CQuelmixMasternodeInfo& info)> lookupMasternode;
    std::function<int(int nProtocolVersion)> countEnabledAtProtocol;
    std::function<int64_t()> mxqCount;
    /** The manager's counter grows by one and becomes the masternode's last queue mark. */
    std::function<void(const COutPoint& outpoint)> markMixingAllowed;
    std::function<void(const COutPoint& outpoint)> disallowMixing;
    std::function<void(CNode* pnode, const COutPoint& outpoint, CConnman& connman)> askForMasternode;
    /** An enabled masternode at the protocol, drawn at random among those not excluded; false when none. */
    std::function<bool(const std::vector<COutPoint>& vecExclude, int nProtocolVersion, CQuelmixMasternodeInfo& info)>
        findRandomNotInVec;
    std::function<int()> masternodeCount;

    // Periodic work driven by the maintenance thread.
    std::function<void()> checkMasternodeList;
    std::function<void(CConnman& connman)> closeMasternodeConnections;
    std::function<void(CConnman& connman)> masternodeListCleanUp;
    std::function<void()> paymentVoteCleanUp;
    std::function<void()> instantLockCleanUp;
    std::function<void(CConnman& connman)> addressVerificationStep;
    std::function<void(CConnman& connman)> governanceMaintenance;
};

/** Installs the hooks (all at once; an owner copies the current set and fills its part). */
void SetQuelmixHooks(const CQuelmixHooks& hooks);
CQuelmixHooks GetQuelmixHooks();

namespace quelmixhooks {
bool GetLocalMasternode(COutPoint& outpoint, CPubKey& pubKeyMasternode, CKey& keyMasternode);
bool LookupMasternode(const COutPoint& outpoint, CQuelmixMasternodeInfo& info);
int CountEnabledAtProtocol(int nProtocolVersion);
int64_t MxqCount();
void MarkMixingAllowed(const COutPoint& outpoint);
void DisallowMixing(const COutPoint& outpoint);
void AskForMasternode(CNode* pnode, const COutPoint& outpoint, CConnman& connman);
bool FindRandomNotInVec(const std::vector<COutPoint>& vecExclude, int nProtocolVersion, CQuelmixMasternodeInfo& info);
int MasternodeCount();
} // namespace quelmixhooks

#endif // VESK_QUELMIX_MIXHOOKS_H
