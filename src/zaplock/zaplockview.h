#ifndef VESK_ZAPLOCK_ZAPLOCKVIEW_H
#define VESK_ZAPLOCK_ZAPLOCKVIEW_H

#include <key/key.h>
#include <key/pubkey.h>
#include <primitives/transaction.h>

#include <functional>

class CConnman;
class CNode;

/**
 * What the instant locks ask of the masternode list, the local masternode and the notification
 * adapter. The owners install their answers at start-up; until then every answer is the
 * neutral one: no masternode is listed, no rank can be computed, this node runs no masternode
 * and the fee deployment is not active.
 */
struct CZaplockMasternodeView {
    /** Whether the list holds the collateral outpoint. */
    std::function<bool(const COutPoint&)> hasMasternode;
    /** The masternode's signing key by its collateral outpoint; false when not listed. */
    std::function<bool(const COutPoint&, CPubKey&)> lookupMasternodeKey;
    /** Rank at the height among masternodes of at least the protocol; false when none can be computed. */
    std::function<bool(const COutPoint&, int nHeight, int nMinProtocol, int& nRankRet)> getMasternodeRank;
    /** Asks the peer for the masternode's announcement. */
    std::function<void(CNode*, const COutPoint&, CConnman&)> askForMasternode;
    /** Raises the masternode's proof-of-service ban score to the maximum. */
    std::function<void(const COutPoint&)> banByPoSe;
    /** The local masternode's collateral and keys; false when this node runs none. */
    std::function<bool(COutPoint&, CKey&, CPubKey&)> localMasternode;
    /** Version-bits deployment 2 is active for the block after the tip. */
    std::function<bool()> isFeeDeploymentActive;
};

/** Installs the answers; an empty function keeps the neutral answer. */
void SetZaplockMasternodeView(const CZaplockMasternodeView& view);
/** The answers installed so far, for an owner that fills in its own part. */
CZaplockMasternodeView GetZaplockMasternodeView();
/** Back to the neutral answers. */
void ResetZaplockMasternodeView();

namespace zaplockview {
bool HasMasternode(const COutPoint& outpoint);
bool LookupMasternodeKey(const COutPoint& outpoint, CPubKey& pubKeyRet);
bool GetMasternodeRank(const COutPoint& outpoint, int nHeight, int nMinProtocol, int& nRankRet);
void AskForMasternode(CNode* pfrom, const COutPoint& outpoint, CConnman& connman);
void BanByPoSe(const COutPoint& outpoint);
bool GetLocalMasternode(COutPoint& outpoint, CKey& key, CPubKey& pubKey);
bool IsFeeDeploymentActive();
} // namespace zaplockview

#endif // VESK_ZAPLOCK_ZAPLOCKVIEW_H
