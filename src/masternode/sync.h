#ifndef VESK_MASTERNODE_SYNC_H
#define VESK_MASTERNODE_SYNC_H

// The masternode data sync: after the block chain, fetch the sporks, the masternode list,
// the payment votes and the governance objects from peers, one asset after the other, and
// tell the other masternode components which stage has been reached.

#include <util/hookslot.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/** Peers older than this are neither asked for governance records nor told of them. */
static constexpr int MIN_GOVERNANCE_PEER_PROTO_VERSION = 70206;

class CBlockIndex;
class CConnman;
class CDataStream;
class CNode;

static constexpr int MASTERNODE_SYNC_FAILED = -1;
static constexpr int MASTERNODE_SYNC_INITIAL = 0;
static constexpr int MASTERNODE_SYNC_WAITING = 1;
static constexpr int MASTERNODE_SYNC_LIST = 2;
static constexpr int MASTERNODE_SYNC_MNW = 3;
static constexpr int MASTERNODE_SYNC_GOVERNANCE = 4;
static constexpr int MASTERNODE_SYNC_FINISHED = 999;

static constexpr int MASTERNODE_SYNC_TICK_SECONDS = 6;
static constexpr int64_t MASTERNODE_SYNC_TIMEOUT_SECONDS = 30;
static constexpr int64_t MASTERNODE_SYNC_FAILURE_RETRY_SECONDS = 60;

/**
 * What the sync asks of the masternode list, payment and governance components and of the
 * local masternode. Each member may be left empty: the sync then skips that call (a count or
 * limit reads as 0, the minimum payment protocol as 70206, enough data as false).
 */
struct CMasternodeSyncHooks {
    std::function<void(CNode*, CConnman&)> mxegUpdate;
    std::function<int()> countAtMinPaymentProtocol;
    std::function<int()> minPaymentProtocol;
    std::function<int()> paymentStorageLimit;
    std::function<bool()> hasEnoughPaymentData;
    std::function<void(CNode*, CConnman&)> syncLowDataPaymentBlocks;
    /** Objects still to ask of the peers given; 0 when everything was asked. */
    std::function<int(const std::vector<CNode*>&, CConnman&)> requestGovernanceObjectVotes;
    std::function<int()> governanceVoteCount;
    std::function<void(CConnman&)> manageActiveMasternode;
};

/**
 * One process-wide object. Every field is atomic: the tick thread, the validation
 * notifications, the message handler, RPC workers and the user interface all read and write
 * them; an operation that reads and writes several fields may interleave with another one,
 * which costs at worst one tick of delay.
 */
/** Filled by the wiring: what the sync asks of payments, governance, the list and the local masternode. */
extern CHookSlot<CMasternodeSyncHooks> g_masternodeSyncHooks;

class CMasternodeSync
{
public:
    CMasternodeSync();

    void Reset();
    /** The RPC command's name for Reset. */
    void ResetToInitial() { Reset(); }

    int GetAssetID() const { return nRequestedMasternodeAssets; }
    int GetAttempt() const { return nRequestedMasternodeAttempt; }
    int64_t GetAssetStartTime() const { return nTimeAssetStarted; }

    bool IsFailed() const { return nRequestedMasternodeAssets == MASTERNODE_SYNC_FAILED; }
    bool IsBlockchainSynced() const { return nRequestedMasternodeAssets > MASTERNODE_SYNC_WAITING; }
    bool IsMasternodeListSynced() const { return nRequestedMasternodeAssets > MASTERNODE_SYNC_LIST; }
    bool IsWinnersListSynced() const { return nRequestedMasternodeAssets > MASTERNODE_SYNC_MNW; }
    bool IsSynced() const { return nRequestedMasternodeAssets == MASTERNODE_SYNC_FINISHED; }

    std::string AssetName() const { return AssetNameOf(nRequestedMasternodeAssets); }
    std::string GetAssetName() const { return AssetName(); }
    std::string StatusText() const;
    static std::string AssetNameOf(int nAsset);

    void BumpAssetLastTime(const std::string& strFuncName);
    /** Throws std::runtime_error from the failed asset. */
    void SwitchToNextAsset(CConnman& connman);

    void AcceptedBlockHeader(const CBlockIndex* pindexNew);
    void NotifyHeaderTip(const CBlockIndex* pindexNew, bool fInitialDownload);
    void UpdatedBlockTip(const CBlockIndex* pindexNew, bool fInitialDownload, CConnman& connman);

    /** Handles "ssc"; every other command is ignored. */
    void HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
    void ProcessTick(CConnman& connman);

    void ForgetSyncRequests(CConnman& connman);
    void RequestGovernanceSync(CNode* pnode, CConnman& connman);

    /** Whether this node runs as a masternode (its inbound peers are then not asked). */
    void SetMasternodeMode(bool fMasternode) { fMasternodeMode = fMasternode; }

    /** Back to the state of a fresh process, the process-wide counters included (tests). */
    void ResetForTesting();

private:
    void Fail();
    void NotifyProgress(double progress);

    std::atomic<int> nRequestedMasternodeAssets{MASTERNODE_SYNC_INITIAL};
    std::atomic<int> nRequestedMasternodeAttempt{0};
    std::atomic<int64_t> nTimeAssetStarted{0};
    std::atomic<int64_t> nTimeLastBumped{0};
    std::atomic<int64_t> nTimeFailed{0};
    std::atomic<bool> fMasternodeMode{false};
};

extern CMasternodeSync g_masternodeSync;

/** Set once the sync's progress reached one half; never cleared. */
extern std::atomic<bool> fMasternodeSyncHalfway;

#endif // VESK_MASTERNODE_SYNC_H
