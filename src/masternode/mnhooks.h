#ifndef VESK_MASTERNODE_MNHOOKS_H
#define VESK_MASTERNODE_MNHOOKS_H

#include <key/key.h>
#include <key/pubkey.h>
#include <primitives/script.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>

#include <functional>
#include <string>

class CConnman;
class CMasternodePing;

/** Pings' and announcements' protocol floor while the payments know nothing better. */
static constexpr int MASTERNODE_MIN_PAYMENT_PROTOCOL_DEFAULT = 70206;

/**
 * What the masternode records ask of the list manager, the sync, the payments, the sporks and
 * the local masternode. Each owner installs its part when it starts; an empty function answers
 * as a node that has none of them: an empty list, a sync not yet past its first stage, the lower payment
 * protocol, every spork off, no local masternode and no wallet.
 */
struct CMasternodeRecordHooks {
    // The list manager.
    std::function<int()> listSize;
    std::function<void(const uint256& hashAnnouncement)> forgetSeenAnnouncement;
    /** Replaces the ping of the seen announcement with that hash, when it is held. */
    std::function<void(const uint256& hashAnnouncement, const CMasternodePing& ping)> updateSeenAnnouncementPing;
    /** Adds the ping to the seen pings unless its hash is there already. */
    std::function<void(const uint256& hashPing, const CMasternodePing& ping)> addSeenPing;
    std::function<void(const uint256& hashObject)> markGovernanceObjectDirty;
    std::function<bool()> isWatchdogActive;

    // The sync: past its list stage, and finished.
    std::function<bool()> isListSynced;
    std::function<bool()> isSyncFinished;
    std::function<void(const std::string& caller)> bumpSyncActivity;

    // The payments.
    std::function<int()> minPaymentProtocol;
    /** Whether the height's payee record gives the script at least nVotes votes. */
    std::function<bool(int nHeight, const CScript& payee, int nVotes)> hasPayeeWithVotes;

    // The sporks.
    std::function<bool(int nSporkId)> isSporkActive;

    // The local masternode: false when this node runs none.
    std::function<bool(COutPoint& outpoint, CPubKey& pubKeyMasternode)> localMasternode;
    std::function<void(CConnman& connman)> manageLocalMasternode;

    // The wallet: the collateral named by the texts (an empty hash text: the first usable one).
    std::function<bool(const std::string& strTxHash, const std::string& strOutputIndex, COutPoint& outpoint,
                       CPubKey& pubKeyCollateral, CKey& keyCollateral)>
        findCollateral;
};

/** Installs the hooks (all at once; a later owner copies the current set and fills its part). */
void SetMasternodeRecordHooks(const CMasternodeRecordHooks& hooks);
CMasternodeRecordHooks GetMasternodeRecordHooks();

/** The records' calls; each gives the neutral answer when its hook is missing. */
namespace mnhooks {
int ListSize();
void ForgetSeenAnnouncement(const uint256& hashAnnouncement);
void UpdateSeenAnnouncementPing(const uint256& hashAnnouncement, const CMasternodePing& ping);
void AddSeenPing(const uint256& hashPing, const CMasternodePing& ping);
void MarkGovernanceObjectDirty(const uint256& hashObject);
bool IsWatchdogActive();
bool IsListSynced();
bool IsSyncFinished();
void BumpSyncActivity(const std::string& caller);
int MinPaymentProtocol();
bool PayeeHasVotes(int nHeight, const CScript& payee, int nVotes);
bool IsSporkActive(int nSporkId);
/** Our own masternode's key and collateral; false when this node runs no masternode. */
bool GetLocalMasternode(COutPoint& outpoint, CPubKey& pubKeyMasternode);
void ManageLocalMasternode(CConnman& connman);
/** Whether a wallet is there to answer FindMasternodeCollateral. */
bool HasCollateralSource();
bool FindCollateral(const std::string& strTxHash, const std::string& strOutputIndex, COutPoint& outpoint,
                    CPubKey& pubKeyCollateral, CKey& keyCollateral);
} // namespace mnhooks

#endif // VESK_MASTERNODE_MNHOOKS_H
