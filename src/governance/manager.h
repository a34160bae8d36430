#ifndef VESK_GOVERNANCE_MANAGER_H
#define VESK_GOVERNANCE_MANAGER_H

#include <governance/caches.h>
#include <governance/exception.h>
#include <governance/object.h>
#include <governance/vote.h>
#include <net/netaddress.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <util/sync.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBlockIndex;
class CConnman;
class CInv;
class CNode;
class CTxBloomFilter;

/** Capacity of each of the manager's bounded caches. */
static constexpr uint32_t GOVERNANCE_CACHE_CAPACITY = 1000000;
/** Objects one unknown masternode may have waiting at most. */
static constexpr int GOVERNANCE_MAX_AWAITING_PER_MASTERNODE = 10;
/** Watchdog creation-time tolerance (either way) and lifetime. */
static constexpr int64_t GOVERNANCE_WATCHDOG_MAX_SECONDS = 7200;
/** How long the current watchdog counts as fresh; how far ahead a rate-checked object may be dated. */
static constexpr int64_t GOVERNANCE_WATCHDOG_FRESH_SECONDS = 3600;
/** Triggers and watchdogs dated further ahead than this are relayed once more later. */
static constexpr int64_t GOVERNANCE_RELAY_AGAIN_SECONDS = 3540;
/** How long a deleted or expired object is kept before it is erased. */
static constexpr int64_t GOVERNANCE_DELETION_DELAY = 600;
/** Peers asked for one object's votes at most, and how long before one is asked again. */
static constexpr int GOVERNANCE_MAX_PEERS_PER_OBJECT = 3;
static constexpr int64_t GOVERNANCE_ASK_AGAIN_SECONDS = 3600;
/** A peer with more pending requests than this is given no more. */
static constexpr size_t GOVERNANCE_MAX_PEER_ASK_FOR = 48000;
/** Peers of this protocol or older get no vote filter and no governance answers. */
static constexpr int GOVERNANCE_OLD_PEER_PROTO_VERSION = 70205;
/** The "ssc" item ids of governance objects and votes. */
static constexpr int32_t GOVERNANCE_SYNC_ITEM_OBJECTS = 10;
static constexpr int32_t GOVERNANCE_SYNC_ITEM_VOTES = 11;
/** The version text at the head of the cache file; any other loads to an empty manager. */
extern const char* const GOVERNANCE_CACHE_VERSION;

/** Beside an object waiting for its masternode: when it gives up and who sent it. */
struct COrphanExpiration {
    int64_t nExpirationTime = 0;
    int32_t nPeerId = -1;
};

/** Switches the rate checks off for a scope and puts the previous value back. */
class CRateChecksOff
{
public:
    explicit CRateChecksOff(bool& fFlag) : rfFlag(fFlag), fSaved(fFlag) { rfFlag = false; }
    ~CRateChecksOff() { rfFlag = fSaved; }
    CRateChecksOff(const CRateChecksOff&) = delete;
    CRateChecksOff& operator=(const CRateChecksOff&) = delete;

private:
    bool& rfFlag;
    bool fSaved;
};

/** The node's store of governance objects and their votes. */
class CGovernanceManager
{
public:
    using OrphanVoteByParent = CBoundedCacheMultiMap<uint256, std::pair<CGovernanceVote, int64_t>, OrphanVoteLess>;

    CGovernanceManager();
    virtual ~CGovernanceManager() = default;
    CGovernanceManager(const CGovernanceManager&) = delete;
    CGovernanceManager& operator=(const CGovernanceManager&) = delete;

    /**
     * Guards every member; taken after the chain lock and before the masternode list's. It is
     * recursive: the operations call each other, and the trigger records call back, under it.
     */
    mutable RecursiveMutex cs;

    void AddGovernanceObject(CGovernanceObject& govobj, CConnman& connman, CNode* pfrom = nullptr);
    bool UpdateCurrentWatchdog(CGovernanceObject& watchdogNew);
    bool ProcessVote(CNode* pfrom, const CGovernanceVote& vote, CGovernanceException& exception, CConnman& connman);
    bool MasternodeRateCheck(const CGovernanceObject& govobj, bool fRecordFailure, bool fAlwaysCompute,
                             bool& fPassedOnStatus);
    bool MasternodeRateCheck(const CGovernanceObject& govobj, bool fRecordFailure = false);
    void RetryObjectsAwaitingMasternode(CConnman& connman);
    void RetryVotesAwaitingMasternode(CConnman& connman);
    void ExpireOrphanVotes();
    void PostponeObject(const CGovernanceObject& govobj);
    void AddRejectedVote(const CGovernanceVote& vote);
    /** Holds an object whose signing masternode is not listed yet; false when that masternode has too many waiting. */
    bool AddObjectAwaitingMasternode(const CGovernanceObject& govobj, int32_t nPeerId);

    /** The stored object; the pointer stays valid until the clean-up removes the object. */
    CGovernanceObject* FindObject(const uint256& nHash);
    bool HoldsObject(const uint256& nHash) const;
    bool HoldsVote(const uint256& nHash) const;
    bool WriteObjectTo(const uint256& nHash, CDataStream& ss) const;
    bool WriteVoteTo(const uint256& nHash, CDataStream& ss) const;
    std::vector<const CGovernanceObject*> ListObjectsSince(int64_t nMoreThanTime) const;
    std::vector<CGovernanceVote> ListVotes(const uint256& nParentHash) const;
    std::vector<CGovernanceVote> ListCurrentVotes(const uint256& nParentHash,
                                                  const COutPoint& mnCollateralOutpointFilter) const;
    int CountIndexedVotes() const;
    std::string SummaryString() const;

    // The names the peer logic and the masternode side use.
    bool HasObject(const uint256& nHash) const { return HoldsObject(nHash); }
    bool HasVote(const uint256& nHash) const { return HoldsVote(nHash); }
    bool WriteObject(const uint256& nHash, CDataStream& ss) const { return WriteObjectTo(nHash, ss); }
    bool WriteVote(const uint256& nHash, CDataStream& ss) const { return WriteVoteTo(nHash, ss); }
    int CountVotes() const { return CountIndexedVotes(); }
    void RecheckOrphanObjects(CConnman& connman) { RetryObjectsAwaitingMasternode(connman); }
    void RecheckOrphanVotes(CConnman& connman) { RetryVotesAwaitingMasternode(connman); }

    bool AreRateChecksEnabled() const;
    int GetCachedBlockHeight() const { return nCachedBlockHeight; }
    void SetCachedBlockHeight(int nHeight) { nCachedBlockHeight = nHeight; }
    uint256 GetCurrentWatchdogHash() const;
    bool IsAwaitingMasternode(const uint256& nHash) const;
    bool IsPostponed(const uint256& nHash) const;
    bool IsScheduledForRelay(const uint256& nHash) const;
    /** Empties the manager (start-up before a load, tests). */
    void Clear();

    /** Cycle seconds: the superblock cycle at the active chain's height times the block spacing there. */
    static int64_t GetCycleSeconds(int nHeight);

    // Peers, maintenance and the cache file (sync.cpp).

    /** Whether this node runs as a masternode and whether it is in lite mode (start-up). */
    void SetNodeMode(bool fMasternodeIn, bool fLiteModeIn);
    /** "govsync", "govobj" and "govobjvote"; every other command passes. */
    void HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman);
    /** Answers a peer's request for the object list (zero hash) or for one object and its votes. */
    void Sync(CNode* pnode, const uint256& nProp, const CTxBloomFilter& filter, CConnman& connman);
    void RequestGovernanceObject(CNode* pfrom, const uint256& nHash, CConnman& connman, bool fUseFilter = false);
    void RequestOrphanObjects(CConnman& connman);
    /** -1 no peers, -2 no objects; otherwise the objects whose votes are still to be asked for. */
    int RequestGovernanceObjectVotes(const std::vector<CNode*>& vNodesCopy, CConnman& connman);
    /** -3 for a peer too old for vote filters. */
    int RequestGovernanceObjectVotes(CNode* pnode, CConnman& connman);
    /** Whether an announced item is to be requested; true also records that it was. */
    bool ConfirmInventoryRequest(const CInv& inv);
    bool ConsumeObjectRequest(const uint256& nHash);
    bool ConsumeVoteRequest(const uint256& nHash);
    void CheckPostponedObjects(CConnman& connman);
    void UpdatedBlockTip(const CBlockIndex* pindex, CConnman& connman);
    /** The periodic work: orphan votes, missing objects, clean-up. */
    void RunMaintenance(CConnman& connman);
    void UpdateCachesAndClean();
    /** After the cache file was read: the vote index and the trigger records. */
    void PrepareAfterLoad();
    void RebuildVoteIndex();
    void RegisterLoadedTriggers();
    /** What a cache file of another version leaves: no objects, votes, watchdogs or rates. */
    void ClearStoredState();
    /** The time until which an erased object's hash is refused; false when it is not erased. */
    bool GetErasedExpiry(const uint256& nHash, int64_t& nExpiryRet) const;
    /** Objects that have an entry in the vote-request memory (tests, benchmarks). */
    size_t CountAskedRecently() const;
    /** Forgets the remembered vote signature checks (benchmarks). */
    void ClearVoteSignatureCache();

    void Serialize(CDataStream& s) const;
    void Unserialize(CDataStream& s);
    std::string ToString() const { return SummaryString(); }

private:
    void RecordMasternodeRate(const CGovernanceObject& govobj) REQUIRES(cs);
    void ApplyOrphanVotes(CGovernanceObject& govobj, CGovernanceException& exception, CConnman& connman) REQUIRES(cs);
    void EraseObjectAwaitingMasternode(std::map<uint256, std::pair<CGovernanceObject, COrphanExpiration>>::iterator it)
        REQUIRES(cs);
    /** The full vote check, with the signature outcome remembered per vote hash, key and signature. */
    bool IsVoteValidCached(const CGovernanceVote& vote, const uint256& nHashVote) REQUIRES(cs);
    void HandleObject(CNode* pfrom, CDataStream& vRecv, CConnman& connman);
    void HandleVote(CNode* pfrom, CDataStream& vRecv, CConnman& connman);

    std::atomic<bool> fMasternodeMode{false};
    std::atomic<bool> fLiteMode{false};

    /** Only log texts read it, so it is kept outside the lock. */
    std::atomic<int> nCachedBlockHeight{0};
    std::map<uint256, CGovernanceObject> mapGovernanceObjects GUARDED_BY(cs);
    std::map<uint256, int64_t> mapErasedObjectExpiry GUARDED_BY(cs);
    std::map<uint256, std::pair<CGovernanceObject, COrphanExpiration>> mapObjectsAwaitingMasternode GUARDED_BY(cs);
    std::map<COutPoint, int> mapAwaitingCountByMasternode GUARDED_BY(cs);
    std::map<uint256, CGovernanceObject> mapObjectsAwaitingConfirmations GUARDED_BY(cs);
    std::set<uint256> setScheduledRelays GUARDED_BY(cs);
    std::map<uint256, int64_t> mapWatchdogExpiry GUARDED_BY(cs);
    uint256 hashCurrentWatchdog GUARDED_BY(cs);
    int64_t nCurrentWatchdogTime GUARDED_BY(cs) = 0;
    CBoundedCacheMap<uint256, CGovernanceObject*> cacheVoteObjects GUARDED_BY(cs){GOVERNANCE_CACHE_CAPACITY};
    CBoundedCacheMap<uint256, CGovernanceVote> cacheRejectedVotes GUARDED_BY(cs){GOVERNANCE_CACHE_CAPACITY};
    OrphanVoteByParent cacheOrphanVotes GUARDED_BY(cs){GOVERNANCE_CACHE_CAPACITY};
    std::map<COutPoint, CMasternodeObjectRates> mapMasternodeRates GUARDED_BY(cs);
    std::set<uint256> setAwaitedObjects GUARDED_BY(cs);
    std::set<uint256> setAwaitedVotes GUARDED_BY(cs);
    bool fRateChecksOn GUARDED_BY(cs) = true;
    /** Vote hash -> digest of the key and signature that passed; spares a repeated check. */
    CBoundedCacheMap<uint256, uint256> cacheVoteSignatures GUARDED_BY(cs){GOVERNANCE_CACHE_CAPACITY};

    /** Object hash -> peer -> time until which that peer is not asked again for the object's votes. */
    std::map<uint256, std::map<CNetworkEndpoint, int64_t>> mapAskedRecently GUARDED_BY(cs);
};

/** "governance.dat": false only for a file that must not be replaced (start-up stops). */
bool LoadGovernanceCache();
/** Its start-up check without taking its objects: damage is moved aside as by the load. */
bool CheckGovernanceCache();
bool DumpGovernanceCache();

extern CGovernanceManager g_governanceManager;

/**
 * Registers a stored trigger with the trigger manager; false when it is known already or its
 * record cannot be built. Lives beside the trigger manager (superblock.cpp), which reads the
 * objects back through this manager.
 */
bool AddGovernanceTrigger(const uint256& nHash) REQUIRES(g_governanceManager.cs);

/** Installs the manager's answers in the governance masternode view (rate checks, rejected votes). */
void InstallGovernanceManagerView();

#endif // VESK_GOVERNANCE_MANAGER_H
