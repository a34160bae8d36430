#ifndef VESK_MASTERNODE_MNMAN_H
#define VESK_MASTERNODE_MNMAN_H

#include <key/key.h>
#include <key/pubkey.h>
#include <masternode/masternode.h>
#include <masternode/mnbroadcast.h>
#include <masternode/mnping.h>
#include <masternode/mnverification.h>
#include <net/netaddress.h>
#include <primitives/arith_uint256.h>
#include <primitives/script.h>
#include <primitives/serialize.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <util/hookslot.h>
#include <util/sync.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class CBlockIndex;
class CConnman;
class CDataStream;
class CNode;
class CPeerAddress;

/**
 * What the list asks of the sync, the chain, the payments, governance, the address verification,
 * the announcement handler and the mixing client. An empty function gives the default: the sync
 * and the chain are asked directly; everything else answers as if it were not there (nothing
 * scheduled, nothing to clean up, no mixing masternode).
 */
struct CMasternodeListHooks {
    std::function<bool()> isListSynced;
    std::function<bool()> isWinnersListSynced;
    std::function<bool()> isSynced;
    std::function<bool(uint256& hash, int nHeight)> blockHashAtHeight;
    std::function<int(const COutPoint& outpoint)> outpointConfirmations;
    /** Whether the entry is the voted payee of one of the next blocks other than nNotBlockHeight. */
    std::function<bool(const CMasternode& mn, int nNotBlockHeight)> isScheduled;
    std::function<int()> paymentStorageLimit;
    std::function<void()> recheckOrphanObjects;
    std::function<void()> recheckOrphanVotes;
    std::function<void()> updateCachesAndClean;
    std::function<void()> checkSameAddr;
    /** Hands a recovery reply back to the announcement handler, without a peer. */
    std::function<void(CMasternodeBroadcast& mnb, CConnman* connman)> reprocessAnnouncement;
    /** The endpoint of the masternode the local mixing client uses; false when none. */
    std::function<bool(CNetworkEndpoint& addr)> mixingMasternode;
    std::function<bool()> isBlockchainSynced;
    /** The local masternode's collateral, service address and keys; false when this node runs none. */
    std::function<bool(COutPoint& outpoint, CNetworkEndpoint& service, CKey& key, CPubKey& pubKey)> localMasternode;
    /** Opens or reuses a masternode connection; empty: the connection manager's own. */
    std::function<CNode*(const CPeerAddress& addr, CConnman& connman)> connectToAddress;
};

/** The process-wide masternode list, keyed by collateral outpoint, with its request and seen records. */
class CMasternodeMan
{
public:
    static const std::string SERIALIZATION_VERSION_STRING;

    static constexpr int MAX_RECOVERIES_PER_RUN = 10;
    static constexpr int RECOVERY_QUORUM = 10;
    static constexpr int64_t RECOVERY_WAIT_SECONDS = 60;
    static constexpr int RECOVERY_GOOD_REPLIES = 6;
    static constexpr int64_t RECOVERY_RETRY_SECONDS = 3 * 60 * 60;
    static constexpr int MAX_VERIFICATION_AGE_BLOCKS = 10;
    static constexpr int LAST_PAID_SCAN_BLOCKS = 100;
    /** Scored lists kept for ranks; more distinct blocks than this start the cache afresh. */
    static constexpr size_t RANK_CACHE_MAX = 64;

    // Announcements, pings and list requests.
    static constexpr int64_t LIST_REQUEST_SPACING_SECONDS = 3 * 60 * 60;
    static constexpr int LIST_REQUEST_REPEAT_SCORE = 34;
    static constexpr int64_t ANNOUNCED_ADDRESS_PENALTY = 2 * 60 * 60;
    static constexpr int64_t SEEN_ANNOUNCEMENT_REFRESH_SECONDS = 9600;
    // Address verification.
    static constexpr int VERIFY_TOP_RANKS = 10;
    static constexpr int VERIFY_MIN_PROTOCOL = 70203;
    static constexpr int VERIFY_STRIDE = 10;
    static constexpr int VERIFY_MAX_REQUESTS = 10;
    static constexpr int VERIFY_BAD_REPLY_SCORE = 20;
    static constexpr int VERIFY_SELF_SCORE = 100;

    using ScoredList = std::vector<std::pair<arith_uint256, const CMasternode*>>;
    using RankList = std::vector<std::pair<int, CMasternode>>;

    mutable RecursiveMutex cs;

    std::atomic<int> nCachedBlockHeight{0};
    /** The list's size, readable without cs: the payments ask for it under their own locks, which come after cs. */
    std::atomic<int> nEntryCount{0};
    std::map<COutPoint, CMasternode> mapMasternodeEntries GUARDED_BY(cs);
    std::map<CNetworkAddress, int64_t> mListRequestsFromPeers GUARDED_BY(cs);
    std::map<CNetworkAddress, int64_t> mListRequestsToPeers GUARDED_BY(cs);
    std::map<COutPoint, std::map<CNetworkAddress, int64_t>> mEntryRequestsToPeers GUARDED_BY(cs);
    std::map<CNetworkAddress, CAddressVerification> mPendingVerifications GUARDED_BY(cs);
    std::map<uint256, std::pair<int64_t, std::set<CNetworkAddress>>> mRecoveryRequests GUARDED_BY(cs);
    std::map<uint256, std::vector<CMasternodeBroadcast>> mMnbRecoveryGoodReplies GUARDED_BY(cs);
    std::list<std::pair<CNetworkEndpoint, uint256>> listScheduledRecoveryConnections GUARDED_BY(cs);
    bool fEntriesAdded GUARDED_BY(cs) = false;
    bool fEntriesRemoved GUARDED_BY(cs) = false;
    std::vector<uint256> vecDirtyGovernanceObjects GUARDED_BY(cs);
    int64_t nLastWatchdogVoteTime GUARDED_BY(cs) = 0;
    std::map<uint256, std::pair<int64_t, CMasternodeBroadcast>> mapSeenAnnouncements GUARDED_BY(cs);
    std::map<uint256, CMasternodePing> mapSeenPings GUARDED_BY(cs);
    std::map<uint256, CAddressVerification> mapSeenVerifications GUARDED_BY(cs);
    int64_t nMxqCount GUARDED_BY(cs) = 0;
    /** Connections whose unlimited whole-list request was answered (by peer id); not stored. */
    std::set<int> setListAnsweredPeers GUARDED_BY(cs);

    CMasternodeMan() = default;
    CMasternodeMan(const CMasternodeMan&) = delete;
    CMasternodeMan& operator=(const CMasternodeMan&) = delete;

    /** What the list asks of the sync, payments, governance, mixing and the local masternode; each list its own. */
    CHookSlot<CMasternodeListHooks> listHooks{"MasternodeListHooks", {
        // Empty, these ask the sync, the chain and the connection manager themselves.
        OptionalHook("isListSynced", &CMasternodeListHooks::isListSynced),
        OptionalHook("isWinnersListSynced", &CMasternodeListHooks::isWinnersListSynced),
        OptionalHook("isSynced", &CMasternodeListHooks::isSynced),
        OptionalHook("isBlockchainSynced", &CMasternodeListHooks::isBlockchainSynced),
        OptionalHook("blockHashAtHeight", &CMasternodeListHooks::blockHashAtHeight),
        OptionalHook("outpointConfirmations", &CMasternodeListHooks::outpointConfirmations),
        OptionalHook("connectToAddress", &CMasternodeListHooks::connectToAddress),
        RequiredHook("isScheduled", &CMasternodeListHooks::isScheduled),
        RequiredHook("paymentStorageLimit", &CMasternodeListHooks::paymentStorageLimit),
        RequiredHook("recheckOrphanObjects", &CMasternodeListHooks::recheckOrphanObjects),
        RequiredHook("recheckOrphanVotes", &CMasternodeListHooks::recheckOrphanVotes),
        RequiredHook("updateCachesAndClean", &CMasternodeListHooks::updateCachesAndClean),
        RequiredHook("checkSameAddr", &CMasternodeListHooks::checkSameAddr),
        RequiredHook("reprocessAnnouncement", &CMasternodeListHooks::reprocessAnnouncement),
        RequiredHook("mixingMasternode", &CMasternodeListHooks::mixingMasternode),
        RequiredHook("localMasternode", &CMasternodeListHooks::localMasternode),
    }};
    /** Start-up's -masternode and -litemode. */
    void SetNodeMode(bool fMasternode, bool fLite)
    {
        fMasternodeMode = fMasternode;
        fLiteMode = fLite;
    }
    /** The rank cache on or off (the benchmark compares both). */
    void SetRankCacheEnabled(bool fEnabled);

    // ---- Lookups, counts, updates --------------------------------------------------------
    bool Add(const CMasternode& mn);
    bool HasMasternode(const COutPoint& outpoint) const;
    /** The collateral outpoints of every entry, in order. */
    std::vector<COutPoint> GetOutpoints() const;
    /** Valid only while the caller holds cs. */
    CMasternode* FindEntry(const COutPoint& outpoint) REQUIRES(cs);
    bool GetMasternodeCopy(const COutPoint& outpoint, CMasternode& mnRet) const;
    bool LookupMasternodeInfo(const COutPoint& outpoint, CMasternodeInfo& infoRet) const;
    bool LookupMasternodeInfoByKey(const CPubKey& pubKeyMasternode, CMasternodeInfo& infoRet) const;
    bool LookupMasternodeInfoByPayee(const CScript& payee, CMasternodeInfo& infoRet) const;
    void CheckMasternodeByKey(const CPubKey& pubKeyMasternode, bool fForce);
    /** -1: the minimum payment protocol. */
    int CountAtProtocol(int nProtocolVersion) const;
    int CountEnabledAtProtocol(int nProtocolVersion) const;
    bool MarkMixingAllowed(const COutPoint& outpoint);
    /** The counter of mixing queues seen, the mark MarkMixingAllowed hands out last. */
    int64_t GetMxqCount() const;
    bool DisallowMixing(const COutPoint& outpoint);
    /** Proof-of-service ban score to the maximum; false when not listed. */
    bool BanByPoSe(const COutPoint& outpoint);
    void RecordWatchdogVote(const COutPoint& outpoint, int64_t nVoteTime);
    bool RecordGovernanceVote(const COutPoint& outpoint, const uint256& hashObject);
    void ForgetGovernanceObject(const uint256& hashObject);
    bool IsWatchdogActive() const;
    /** -1: the network-adjusted time. */
    bool IsPingedWithin(const COutPoint& outpoint, int nSeconds, int64_t nTimeToCheckAt = -1) const;
    void SetLastPing(const COutPoint& outpoint, const CMasternodePing& ping);
    void ClearList();
    void Clear() { ClearList(); }
    std::string SummaryString() const REQUIRES(cs);
    /** The summary the cache file logs. */
    std::string ToString() const EXCLUDES(cs)
    {
        LockGuard<RecursiveMutex> lock(cs);
        return SummaryString();
    }
    /** Without the lock. */
    int size() const { return nEntryCount; }

    // What the records ask through their hooks.
    void ForgetSeenAnnouncement(const uint256& hashAnnouncement);
    void UpdateSeenAnnouncementPing(const uint256& hashAnnouncement, const CMasternodePing& ping);
    void AddSeenPing(const uint256& hashPing, const CMasternodePing& ping);
    void AddDirtyGovernanceObject(const uint256& hashObject);
    /** Copied and emptied, for the governance clean-up. */
    std::vector<uint256> TakeDirtyGovernanceObjectHashes();

    // ---- Ranks and payment queue ---------------------------------------------------------
    bool ScoreMasternodes(const uint256& blockHash, ScoredList& scoredRet, int nMinProtocol) REQUIRES(cs);
    bool GetMasternodeRank(const COutPoint& outpoint, int& nRankRet, int nBlockHeight, int nMinProtocol);
    bool GetMasternodeRanks(RankList& ranksRet, int nBlockHeight, int nMinProtocol);
    bool GetMasternodeByRank(int nRank, CMasternodeInfo& infoRet, int nBlockHeight, int nMinProtocol);
    bool GetNextMasternodeInQueueForPayment(int nBlockHeight, bool fFilterSigTime, int& nCountRet,
                                            CMasternodeInfo& infoRet);
    bool GetNextMasternodeInQueueForPayment(bool fFilterSigTime, int& nCountRet, CMasternodeInfo& infoRet);
    /** -1: the minimum payment protocol. */
    CMasternodeInfo FindRandomNotInVec(const std::vector<COutPoint>& vecToExclude, int nProtocolVersion);
    void GetFullMasternodeData(std::map<COutPoint, CMasternode>& mapResult, const std::map<std::string, struct CMasternodePayee_IndexValue>& mapPayees, int nHeight, bool fOfficial) EXCLUDES(cs);

    // ---- Maintenance ---------------------------------------------------------------------
    void Check();
    void CheckAndRemove(CConnman* connman);
    void UpdatedBlockTip(const CBlockIndex* pindex);
    void UpdateLastPaidBlocks(const CBlockIndex* pindex);
    void NotifyListChanges();
    void CloseMasternodeConnections(CConnman& connman);
    std::pair<CNetworkEndpoint, std::set<uint256>> PopScheduledConnection();

    // ---- Announcements, pings, list requests (mnmessages.cpp) ----------------------------
    void HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman);
    /**
     * A received "mnp": the record's own checks, then this list's entry and seen maps take it,
     * all under one hold of the chain lock; a refused ping costs the sender its ban score.
     */
    void ProcessPing(CNode* pfrom, const CMasternodePing& mnp, CConnman& connman) EXCLUDES(cs);
    /** True when the announcement was taken or was already known; nDos is the sender's penalty otherwise. */
    bool CheckMnbAndUpdateMasternodeList(CNode* pfrom, CMasternodeBroadcast mnb, int& nDos, CConnman& connman);
    void UpdateMasternodeList(CMasternodeBroadcast mnb, CConnman& connman);
    void MxegUpdate(CNode* pnode, CConnman& connman);
    void AskForMN(CNode* pnode, const COutPoint& outpoint, CConnman& connman);
    /** Whether a data request for the item can be answered from the seen records. */
    bool HaveInventory(int nType, const uint256& hash) const;
    /** Writes the seen record of the item into the stream; false when none is held. */
    bool WriteInventory(int nType, const uint256& hash, CDataStream& stream) const;

    // ---- Address verification (mnverifier.cpp) -----------------------------------------
    void DoFullVerificationStep(CConnman& connman);
    /** The addresses a masternode at its rank asks, best first: every tenth below it, skipping verified and banned. */
    std::vector<CNetworkEndpoint> VerificationTargets(const RankList& ranks, const COutPoint& outpointLocal) const;
    bool SendVerifyRequest(const CPeerAddress& addr, CConnman& connman);
    void SendVerifyReply(CNode* pnode, CAddressVerification& mnv, CConnman& connman);
    void ProcessVerifyReply(CNode* pnode, CAddressVerification& mnv, CConnman& connman);
    void ProcessVerifyBroadcast(CNode* pnode, const CAddressVerification& mnv, CConnman& connman);
    void CheckSameAddr();

    // ---- Cache form ----------------------------------------------------------------------
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        LockGuard<RecursiveMutex> lock(cs);
        ::Serialize(s, SERIALIZATION_VERSION_STRING);
        ::Serialize(s, mapMasternodeEntries);
        ::Serialize(s, mListRequestsFromPeers);
        ::Serialize(s, mListRequestsToPeers);
        ::Serialize(s, mEntryRequestsToPeers);
        ::Serialize(s, mRecoveryRequests);
        ::Serialize(s, mMnbRecoveryGoodReplies);
        ::Serialize(s, nLastWatchdogVoteTime);
        ::Serialize(s, nMxqCount);
        ::Serialize(s, mapSeenAnnouncements);
        ::Serialize(s, mapSeenPings);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        LockGuard<RecursiveMutex> lock(cs);
        DropRankCache();
        std::string strVersion;
        ::Unserialize(s, strVersion);
        ::Unserialize(s, mapMasternodeEntries);
        nEntryCount = static_cast<int>(mapMasternodeEntries.size());
        ::Unserialize(s, mListRequestsFromPeers);
        ::Unserialize(s, mListRequestsToPeers);
        ::Unserialize(s, mEntryRequestsToPeers);
        ::Unserialize(s, mRecoveryRequests);
        ::Unserialize(s, mMnbRecoveryGoodReplies);
        ::Unserialize(s, nLastWatchdogVoteTime);
        ::Unserialize(s, nMxqCount);
        ::Unserialize(s, mapSeenAnnouncements);
        ::Unserialize(s, mapSeenPings);
        if (strVersion != SERIALIZATION_VERSION_STRING) ClearListLocked();
        nEntryCount = static_cast<int>(mapMasternodeEntries.size());
    }

private:
    // What a score depends on, per entry in list order: a cached scored list is used only while
    // the list still matches it.
    using ScoreInputs = std::vector<std::tuple<COutPoint, int32_t, uint256>>;
    struct CachedScores {
        ScoreInputs inputs;
        std::vector<std::pair<arith_uint256, COutPoint>> scored;
    };
    using RankCacheKey = std::tuple<uint256, int, bool>;

    std::atomic<bool> fMasternodeMode{false};
    std::atomic<bool> fLiteMode{false};
    std::atomic<bool> fFirstLastPaidRun{true};
    bool fRankCacheEnabled GUARDED_BY(cs) = true;
    std::map<RankCacheKey, CachedScores> mapRankCache GUARDED_BY(cs);

    bool IsListSynced() const;
    bool IsWinnersListSynced() const;
    bool IsSynced() const;
    bool BlockHashAtHeight(uint256& hash, int nHeight) const;
    bool IsBlockchainSynced() const;
    bool LocalMasternode(COutPoint& outpoint, CNetworkEndpoint& service, CKey& key, CPubKey& pubKey) const;

    void DropRankCache() REQUIRES(cs) { mapRankCache.clear(); }
    ScoreInputs CurrentScoreInputs() const REQUIRES(cs);
    /** The list's outpoints best first for the block hash, cached when allowed; false when nothing scores. */
    bool RankedOutpoints(const uint256& blockHash, int nMinProtocol, std::vector<std::pair<arith_uint256, COutPoint>>& rankedRet)
        REQUIRES(cs);
    /** Shared head of the rank operations: the hash at the height and the ranked outpoints. */
    bool RankedAtHeight(const char* strFunc, int nBlockHeight, int nMinProtocol,
                        std::vector<std::pair<arith_uint256, COutPoint>>& rankedRet);
    bool NextInQueueLocked(int nBlockHeight, bool fFilterSigTime, int& nCountRet, CMasternodeInfo& infoRet) REQUIRES(cs);
    int CountAtProtocolLocked(int nProtocolVersion) const REQUIRES(cs);
    void ClearListLocked() REQUIRES(cs);
    void PruneLocked(int64_t nNow) REQUIRES(cs);
};

extern CMasternodeMan mnodeman;

/** Installs the list's answers into the records', the list's and the sync's hooks (start-up). */
void InstallMasternodeListAnswers(CMasternodeMan& man);

#endif // VESK_MASTERNODE_MNMAN_H
