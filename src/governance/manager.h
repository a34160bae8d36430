#ifndef VESK_GOVERNANCE_MANAGER_H
#define VESK_GOVERNANCE_MANAGER_H

#include <governance/caches.h>
#include <governance/exception.h>
#include <governance/object.h>
#include <governance/vote.h>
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

class CConnman;
class CNode;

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

/** Beside an object waiting for its masternode: when it gives up and who sent it. */
struct COrphanExpiration {
    int64_t nExpirationTime = 0;
    int32_t nPeerId = -1;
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

private:
    void RecordMasternodeRate(const CGovernanceObject& govobj) REQUIRES(cs);
    void ApplyOrphanVotes(CGovernanceObject& govobj, CGovernanceException& exception, CConnman& connman) REQUIRES(cs);
    void EraseObjectAwaitingMasternode(std::map<uint256, std::pair<CGovernanceObject, COrphanExpiration>>::iterator it)
        REQUIRES(cs);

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
};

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
