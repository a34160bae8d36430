#ifndef VESK_MASTERNODE_PAYMENTHOOKS_H
#define VESK_MASTERNODE_PAYMENTHOOKS_H

// What the payment votes, the payee store and the block checks ask of the masternode list, the
// masternode sync, the sporks, the superblocks and the local masternode. Each owner installs its
// answers at start-up; until then every question gets its neutral answer: no masternode is
// known, nothing is synced, every spork is off, no superblock is triggered and its limit is 0.

#include <key/key.h>
#include <key/pubkey.h>
#include <primitives/amount.h>
#include <primitives/script.h>
#include <primitives/transaction.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CConnman;
class CNode;

/** The sporks the payment code reads. */
enum class PaymentSpork {
    PaymentEnforcement, // SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT
    SuperblocksEnabled, // SPORK_9_SUPERBLOCKS_ENABLED
    PayUpdatedNodes,    // SPORK_10_MASTERNODE_PAY_UPDATED_NODES
    OldSuperblockFlag,  // SPORK_13_OLD_SUPERBLOCK_FLAG
};

/** The parts of a listed masternode's information record that payments use. */
struct CPaymentMasternodeInfo {
    COutPoint outpoint;
    int nProtocolVersion = 0;
    CPubKey pubKeyCollateralAddress;
    CPubKey pubKeyMasternode;
};

struct PaymentHooks {
    /** The sync stage (0 initial, 1 waiting, 2 list, 3 payment votes, 4 governance, 999 finished, -1 failed). */
    std::function<int()> syncStage;
    std::function<bool(PaymentSpork)> sporkActive;
    /** The list's information record of a collateral outpoint. */
    std::function<bool(const COutPoint&, CPaymentMasternodeInfo&)> lookupMasternode;
    /** Rank (1 best) of a collateral outpoint at a height among masternodes of a minimum protocol. */
    std::function<bool(const COutPoint&, int& nRank, int nHeight, int nMinProtocol)> masternodeRank;
    /** Asks the peer for the announcement of a missing masternode. */
    std::function<void(CNode*, const COutPoint&, CConnman&)> askForMasternode;
    /** Number of listed masternodes, readable without the list's lock. */
    std::function<int()> masternodeCount;
    /** The list's choice of the next masternode to pay (height, filter by signing time, count out, info out). */
    std::function<bool(int, bool, int&, CPaymentMasternodeInfo&)> nextMasternodeInQueue;
    /** The listed masternode whose collateral key pays to the script. */
    std::function<bool(const CScript&, CPaymentMasternodeInfo&)> masternodeByPayee;
    /** The local masternode's key pair. */
    std::function<bool(CKey&, CPubKey&)> localMasternodeKeys;
    /** The local masternode's collateral outpoint; false while it has none. */
    std::function<bool(COutPoint&)> localMasternodeOutpoint;
    /** (rank, collateral outpoint) of every masternode of a minimum protocol at a height, best first. */
    std::function<bool(int nHeight, int nMinProtocol, std::vector<std::pair<int, COutPoint>>&)> masternodeRanks;
    /** Tells the masternode sync that its current stage made progress. */
    std::function<void(const std::string&)> bumpSyncAssetTime;
    /** Whether the fee deployment is locked in or active for the block after the tip. */
    std::function<bool()> feeDeploymentLockedIn;
    std::function<bool(int)> superblockTriggered;
    std::function<bool(const CTransaction&, int, CAmount)> superblockValid;
    std::function<CAmount(int)> superblockPaymentsLimit;
    std::function<bool(int)> isSuperblockHeight;
    std::function<void(CMutableTransaction&, int, std::vector<CTxOut>&)> createSuperblock;
    std::function<std::string(int)> superblockPaymentsString;
};

/** Lets an owner set its own members; the others stay as they are. */
void UpdatePaymentHooks(const std::function<void(PaymentHooks&)>& update);
/** Back to the neutral answers (tests). */
void ResetPaymentHooks();

namespace payhooks {
bool IsBlockchainSynced();
bool IsMasternodeListSynced();
bool IsWinnersListSynced();
bool IsSynced();
bool IsSporkActive(PaymentSpork spork);
bool LookupMasternode(const COutPoint& outpoint, CPaymentMasternodeInfo& info);
bool GetMasternodeRank(const COutPoint& outpoint, int& nRank, int nHeight, int nMinProtocol);
void AskForMasternode(CNode* pnode, const COutPoint& outpoint, CConnman& connman);
int MasternodeCount();
bool GetNextMasternodeInQueue(int nHeight, bool fFilterSigTime, int& nCount, CPaymentMasternodeInfo& info);
bool GetMasternodeByPayee(const CScript& payee, CPaymentMasternodeInfo& info);
bool GetLocalMasternodeKeys(CKey& key, CPubKey& pubKey);
bool GetLocalMasternodeOutpoint(COutPoint& outpoint);
bool GetMasternodeRanks(int nHeight, int nMinProtocol, std::vector<std::pair<int, COutPoint>>& ranks);
void BumpSyncAssetTime(const std::string& strFuncName);
/** Neutral answer: the version-bits state of the fee deployment at the tip. */
bool IsFeeDeploymentLockedIn();
bool IsSuperblockTriggered(int nHeight);
bool IsSuperblockValid(const CTransaction& tx, int nHeight, CAmount blockReward);
CAmount GetSuperblockPaymentsLimit(int nHeight);
bool IsSuperblockHeight(int nHeight);
void CreateSuperblock(CMutableTransaction& txNew, int nHeight, std::vector<CTxOut>& voutSuperblock);
std::string GetSuperblockPaymentsString(int nHeight);
} // namespace payhooks

#endif // VESK_MASTERNODE_PAYMENTHOOKS_H
