#ifndef VESK_ZAPLOCK_ZAPLOCK_H
#define VESK_ZAPLOCK_ZAPLOCK_H

// The instant-lock manager: turns lock requests into candidates, votes for them on a
// masternode, collects other masternodes' votes (also those that come before their request),
// locks the inputs of a complete candidate and answers what is locked.

#include <node/chainstate.h>
#include <primitives/streams.h>
#include <util/sync.h>
#include <zaplock/txlock.h>

#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

class CBlock;
class CBlockIndex;
class CConnman;
class CNode;

/** "-enablezaplock": when off every query answers that nothing is locked. */
extern std::atomic<bool> fZaplockEnabled;
/** "-zaplockdepth", clamped to 0..60: the confirmations a fully locked transaction shows. */
extern std::atomic<int> nZaplockDepth;
static constexpr int DEFAULT_ZAPLOCK_DEPTH = 5;
/** Locks completed in this process, of any transaction: the window's statuses are stale when it moved. */
extern std::atomic<int> g_nCompletedTxLocks;
static constexpr int MAX_ZAPLOCK_DEPTH = 60;

/** An unmined candidate holding no lock goes after this long; nothing else would ever remove it. */
static constexpr int64_t ZAPLOCK_UNMINED_KEEP_TIME = 3600;
/** Most refused requests remembered; the oldest go first. */
static constexpr size_t ZAPLOCK_MAX_REJECTED_REQUESTS = 1000;
/** Most (vote, signature) pairs remembered as failing their signature check. */
static constexpr size_t ZAPLOCK_MAX_BAD_VOTES = 10000;

class CZaplock
{
public:
    /** Reads "-enablezaplock", "-zaplockdepth" and "-litemode". */
    void ReadSettings();
    void SetLiteMode(bool fLite) { fLiteMode = fLite; }

    // ---- Requests and votes ----
    bool ProcessTxLockRequest(const CTxLockRequest& request, CConnman& connman) EXCLUDES(cs_zaplock);
    bool CreateTxLockCandidate(const CTxLockRequest& request) EXCLUDES(cs_zaplock);
    void Vote(CTxLockCandidate& candidate, CConnman& connman) EXCLUDES(cs_zaplock);
    void VoteForTransaction(const uint256& txHash, CConnman& connman) EXCLUDES(cs_zaplock);
    /** The P2P entry for "txlvote"; other commands are ignored. */
    void HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
        EXCLUDES(cs_zaplock);
    /** A vote not stored yet; stores it once it proved valid. */
    bool ProcessTxLockVote(CNode* pfrom, const CTxLockVote& vote, CConnman& connman) REQUIRES(g_chainLock, cs_zaplock);
    bool HasOrphanQuorum(const CTxLockRequest& request) EXCLUDES(cs_zaplock);
    bool HasOrphanQuorumForInput(const uint256& txHash, const COutPoint& outpoint) EXCLUDES(cs_zaplock);
    int64_t AverageOrphanVoteExpiry() EXCLUDES(cs_zaplock);
    void RecordAcceptedRequest(const CTxLockRequest& request) EXCLUDES(cs_zaplock);
    void RecordRejectedRequest(const CTxLockRequest& request) EXCLUDES(cs_zaplock);

    // ---- Queries, chain bookkeeping and clean-up ----
    void UpdatedBlockTip(const CBlockIndex* pindex);
    void SyncTransaction(const CTransaction& tx, const CBlock* pblock) EXCLUDES(cs_zaplock);
    void CheckAndRemove() EXCLUDES(cs_zaplock);
    std::string ToString() EXCLUDES(cs_zaplock);
    bool IsKnownItem(const uint256& hash) EXCLUDES(cs_zaplock);
    bool GetLockVote(const uint256& hash, CTxLockVote& voteRet) EXCLUDES(cs_zaplock);
    bool GetLockRequest(const uint256& txHash, CTxLockRequest& requestRet) EXCLUDES(cs_zaplock);
    bool HasLockRequest(const uint256& txHash) EXCLUDES(cs_zaplock);
    bool GetLockingTxForOutpoint(const COutPoint& outpoint, uint256& txHashRet) EXCLUDES(cs_zaplock);
    bool IsTxFullyLocked(const uint256& txHash) EXCLUDES(cs_zaplock);
    int GetLockConfirmations(const uint256& txHash) EXCLUDES(cs_zaplock);
    int CountLockSignatures(const uint256& txHash) EXCLUDES(cs_zaplock);
    bool IsLockAttemptTimedOut(const uint256& txHash) EXCLUDES(cs_zaplock);

    int GetLockedCount() const { return nLockedCount; }
    bool HasCandidate(const uint256& txHash) EXCLUDES(cs_zaplock);
    /** Takes back the candidate a request made when the pool then refused its transaction: no
     *  pool holds it, so nothing would ever lock it or vote for it. */
    void RemoveCandidateOf(const uint256& txHash) EXCLUDES(cs_zaplock);
    /** A copy of the candidate (tests and RPC); false when there is none. */
    bool GetCandidate(const uint256& txHash, CTxLockCandidate& candidateRet) EXCLUDES(cs_zaplock);
    /** Every map emptied and the counters back to 0 (tests). */
    void Clear() EXCLUDES(cs_zaplock);

    mutable RecursiveMutex cs_zaplock ACQUIRED_AFTER(g_chainLock);

private:
    bool ProcessTxLockRequestLocked(const CTxLockRequest& request) REQUIRES(g_chainLock, cs_zaplock);
    bool CreateTxLockCandidateLocked(const CTxLockRequest& request) REQUIRES(cs_zaplock);
    void CreateEmptyTxLockCandidate(const uint256& txHash) REQUIRES(cs_zaplock);
    void VoteLocked(CTxLockCandidate& candidate, CConnman& connman) REQUIRES(g_chainLock, cs_zaplock);
    bool HasOrphanQuorumLocked(const CTxLockRequest& request) const REQUIRES(cs_zaplock);
    int64_t AverageOrphanVoteExpiryLocked() const REQUIRES(cs_zaplock);
    void TryToFinalizeLockCandidate(CTxLockCandidate& candidate) REQUIRES(g_chainLock, cs_zaplock);
    bool ResolveConflicts(const CTxLockCandidate& candidate) REQUIRES(g_chainLock, cs_zaplock);
    void LockTransactionInputs(const CTxLockCandidate& candidate) REQUIRES(cs_zaplock);
    void UpdateLockedTransaction(const CTxLockCandidate& candidate) REQUIRES(g_chainLock, cs_zaplock);
    void CheckAndRemoveLocked() REQUIRES(cs_zaplock);
    bool IsTxFullyLockedLocked(const uint256& txHash) const REQUIRES(cs_zaplock);
    bool IsFailedAttemptLocked(const CTxLockVote& vote) const REQUIRES(cs_zaplock);
    void RecordRejectedRequestLocked(const CTxLockRequest& request) REQUIRES(cs_zaplock);
    void RemoveCandidate(std::map<uint256, CTxLockCandidate>::iterator it, bool fWholeInputs) REQUIRES(cs_zaplock);
    void AddOrphanVote(const uint256& hash, const CTxLockVote& vote) REQUIRES(cs_zaplock);
    void EraseOrphanVote(std::map<uint256, CTxLockVote>::iterator it) REQUIRES(cs_zaplock);
    void SetOrphanExpiry(const COutPoint& masternode, int64_t nExpiry) REQUIRES(cs_zaplock);
    bool IsQueryable() const;
    std::string ToStringLocked() const REQUIRES(cs_zaplock);
    bool IsKnownBadVote(const uint256& badKey) const REQUIRES(cs_zaplock);
    void RememberBadVote(const uint256& badKey) REQUIRES(cs_zaplock);

    std::atomic<int> nCachedBlockHeight{0};
    std::map<uint256, CTxLockRequest> acceptedRequests GUARDED_BY(cs_zaplock);
    std::map<uint256, CTxLockRequest> rejectedRequests GUARDED_BY(cs_zaplock);
    std::deque<uint256> rejectedOrder GUARDED_BY(cs_zaplock);
    std::map<uint256, CTxLockVote> votesByHash GUARDED_BY(cs_zaplock);
    std::map<uint256, CTxLockVote> orphanVotesByHash GUARDED_BY(cs_zaplock);
    /** Orphan votes per (txid, input): the quorum test reads a count instead of scanning. */
    std::map<std::pair<uint256, COutPoint>, int> orphanVoteCount GUARDED_BY(cs_zaplock);
    std::map<uint256, CTxLockCandidate> candidatesByTx GUARDED_BY(cs_zaplock);
    std::map<COutPoint, std::set<uint256>> votedOutpoints GUARDED_BY(cs_zaplock);
    std::map<COutPoint, uint256> lockedOutpoints GUARDED_BY(cs_zaplock);
    std::map<COutPoint, int64_t> orphanVoteExpiryByMasternode GUARDED_BY(cs_zaplock);
    int64_t nOrphanExpirySum GUARDED_BY(cs_zaplock) = 0;
    std::set<uint256> badVotes GUARDED_BY(cs_zaplock);
    std::deque<uint256> badVoteOrder GUARDED_BY(cs_zaplock);
    std::atomic<int> nLockedCount{0};
    std::atomic<bool> fLiteMode{false};
    /** -zaplocknotify, read with the other settings: run (with %s the txid) for each lock the wallet holds. */
    std::string strNotifyCommand GUARDED_BY(cs_zaplock);
};

extern CZaplock g_zaplock;

/**
 * Hands the manager's answers to the block check, the memory pool, the transaction relay
 * ("zx" in, the "zx" form out) and the message and inventory lists' owners. Start-up calls it once.
 */
void InstallZaplockHooks(CConnman* connman);

#endif // VESK_ZAPLOCK_ZAPLOCK_H
