#ifndef VESK_GOVERNANCE_MASTERNODEVIEW_H
#define VESK_GOVERNANCE_MASTERNODEVIEW_H

#include <key/pubkey.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <functional>
#include <vector>

class CConnman;
class CNode;
class CGovernanceVote;

/** How a masternode collateral outpoint stands against the coins. */
enum class GovernanceCollateralStatus {
    OK,
    UTXO_NOT_FOUND,
    INVALID_AMOUNT,
    NOT_LOCKED,
};

/**
 * What governance asks of the masternode list, the masternode sync, the instant locks and the
 * governance manager. The owners install their answers at start-up; until then every answer is
 * the neutral one: no masternode is listed, none is enabled, the sync has not started (nothing
 * is relayed or served), no transaction is locked, rate checks are off.
 */
struct CGovernanceMasternodeView {
    /** Whether the list holds the collateral outpoint. */
    std::function<bool(const COutPoint&)> hasMasternode;
    /** The masternode's key by its collateral outpoint; false when not listed. */
    std::function<bool(const COutPoint&, CPubKey&)> lookupMasternodeKey;
    /** Enabled masternodes of at least the minimum payment protocol. */
    std::function<int()> countEnabled;
    /** Counts a vote on the object hash on the masternode's entry; false when not listed. */
    std::function<bool(const COutPoint&, const uint256&)> noteGovernanceVote;
    /** Asks the peer for the masternode's announcement. */
    std::function<void(CNode*, const COutPoint&, CConnman&)> askForMasternode;
    /** The outpoint tested as a masternode collateral. */
    std::function<GovernanceCollateralStatus(const COutPoint&)> checkCollateral;
    /** The masternode sync has finished. */
    std::function<bool()> isSyncFinished;
    /** Instant-lock confirmations of a transaction. */
    std::function<int(const uint256&)> getLockConfirmations;
    /** The governance manager's rate checks are on (read under its lock). */
    std::function<bool()> rateChecksOn;
    /** Records a vote that failed its checks in the manager's rejected-vote cache. */
    std::function<void(const uint256&, const CGovernanceVote&)> addRejectedVote;
    /** Notes a watchdog vote of the masternode at the time (0: now). */
    std::function<void(const COutPoint&, int64_t)> noteWatchdogVote;
    /** The collateral outpoints of every listed masternode. */
    std::function<std::vector<COutPoint>()> listMasternodes;
    /** The masternode sync's stage (MASTERNODE_SYNC_*). */
    std::function<int()> syncAsset;
    /** Entries of the masternode list, whatever their state. */
    std::function<int()> countMasternodes;
    /** Takes, and empties, the list of objects whose votes the list wants recounted. */
    std::function<std::vector<uint256>()> takeDirtyObjectHashes;
    /** Forgets the object on every masternode entry. */
    std::function<void(const uint256&)> forgetObject;
};

/**
 * The governance manager's own answers (rate checks, rejected votes). Kept apart from the view
 * so that installing the list's answers does not drop them; they win over the view's.
 */
struct CGovernanceManagerAnswers {
    std::function<bool()> rateChecksOn;
    std::function<void(const uint256&, const CGovernanceVote&)> addRejectedVote;
};
void SetGovernanceManagerAnswers(const CGovernanceManagerAnswers& answers);

/** Installs the answers; an empty function keeps the neutral answer. */
void SetGovernanceMasternodeView(const CGovernanceMasternodeView& view);
/** The answers installed so far, for an owner that fills in its own part. */
CGovernanceMasternodeView GetGovernanceMasternodeView();
/** Back to the neutral answers. */
void ResetGovernanceMasternodeView();

namespace governance {
bool HasMasternode(const COutPoint& outpoint);
bool LookupMasternodeKey(const COutPoint& outpoint, CPubKey& pubKeyRet);
int CountEnabledMasternodes();
bool NoteGovernanceVote(const COutPoint& outpoint, const uint256& nParentHash);
void AskForMasternode(CNode* pfrom, const COutPoint& outpoint, CConnman& connman);
GovernanceCollateralStatus CheckMasternodeCollateral(const COutPoint& outpoint);
bool IsMasternodeSyncFinished();
int GetLockConfirmations(const uint256& txid);
bool RateChecksOn();
void AddRejectedVote(const uint256& nHash, const CGovernanceVote& vote);
void NoteWatchdogVote(const COutPoint& outpoint, int64_t nTime);
std::vector<COutPoint> ListMasternodes();
/** MASTERNODE_SYNC_INITIAL (0) until answered. */
int MasternodeSyncAsset();
int CountMasternodes();
std::vector<uint256> TakeDirtyObjectHashes();
void ForgetObject(const uint256& nHash);
} // namespace governance

#endif // VESK_GOVERNANCE_MASTERNODEVIEW_H
