/*
 * Runs instant transaction locks from first request to clean-up. A request becomes a candidate,
 * masternode votes collect on its inputs, and once each input has enough of them
 * TryToFinalizeLockCandidate checks for conflicts, records the inputs as locked and tells
 * listeners. Votes that arrive before their request wait as orphans behind an empty candidate. The
 * maps are shared state under cs_zaplock; where several locks are needed the order is g_chainLock,
 * cs_zaplock, then the mempool lock, and methods ending in Locked expect the caller to hold
 * cs_zaplock. CheckAndRemove drops what expired or failed, and InstallZaplockHooks connects the
 * manager to the mempool, block and relay code.
 */
#include <zaplock/zaplock.h>

#include <consensus/chainparams.h>
#include <masternode/sync.h>
#include <mempool/accept.h>
#include <mempool/txmempool.h>
#include <p2p/getdata.h>
#include <p2p/messages.h>
#include <net/net.h>
#include <net/protocol.h>
#include <p2p/txrelay.h>
#include <node/blockcheck.h>
#include <node/txlookup.h>
#include <node/validationinterface.h>
#include <primitives/block.h>
#include <primitives/hash.h>
#include <spork/spork.h>
#include <storage/coinentry.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/notifyqueue.h>
#include <util/time.h>
#include <util/warnings.h>
#include <zaplock/zaplockview.h>

#include <algorithm>

// These are atomics because queries such as IsQueryable and GetLockConfirmations read them without
// holding cs_zaplock.
std::atomic<bool> fZaplockEnabled{true};
std::atomic<int> nZaplockDepth{DEFAULT_ZAPLOCK_DEPTH};
// Goes up once per completed lock in UpdateLockedTransaction, whether or not a wallet holds the
// transaction; nLockedCount covers the wallet's share.
std::atomic<int> g_nCompletedTxLocks{0};

CZaplock g_zaplock;

namespace {
/** Keys the failed-signature filter: the same vote with another signature is a new attempt. */
uint256 BadVoteKey(const uint256& voteHash, const std::vector<unsigned char>& vchSig)
{
    // The vote hash leaves the signature out, so on its own it would be the same for a forged and
    // a genuine vote. Hashing both together lets the filter refuse one bad signature without
    // refusing the real one that may follow.
    CDataStream s(SER_GETHASH, ZAPLOCK_MIN_PROTOCOL);
    s << voteHash << vchSig;
    return DoubleSha256(s.begin(), s.end());
}

// Replaces from left to right in place. The text to find must not be empty, since an empty string
// matches at each position and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // searched text is not expanded again. With "%s" replaced by "abc", a match at 5 continues at
    // 8.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}
} // namespace

// Defined here rather than with the record: it asks the manager.
bool CTxLockVote::IsFailedAttempt() const
{
    // Takes cs_zaplock through IsTxFullyLocked. Code inside the manager that already holds the
    // lock uses IsFailedAttemptLocked, which applies the same test.
    return GetTime() - nCreatedTime > ZAPLOCK_FAIL_TIMEOUT && !g_zaplock.IsTxFullyLocked(txHash);
}

void CZaplock::ReadSettings()
{
    fZaplockEnabled = GetBoolOption("-enablezaplock", true);
    // The value is clamped as a 64-bit number before it is narrowed, so a huge or negative option
    // ends at a limit instead of wrapping around in the cast to int.
    nZaplockDepth = static_cast<int>(
        std::clamp<int64_t>(GetInt64Option("-zaplockdepth", DEFAULT_ZAPLOCK_DEPTH), 0, MAX_ZAPLOCK_DEPTH));
    fLiteMode = GetBoolOption("-litemode", false);
    const std::string notify = GetStringOption("-zaplocknotify", "");
    // The command is a plain string that UpdateLockedTransaction copies under the same lock, so it
    // must not be replaced while that copy is being made.
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    strNotifyCommand = notify;
}

// ---- Requests ----------------------------------------------------------------------------------

bool CZaplock::ProcessTxLockRequest(const CTxLockRequest& request, CConnman&)
{
    // IsValid takes the chain lock while cs_zaplock is held further down. Taking the chain lock
    // first keeps one order on all paths; the reverse order could deadlock with a thread in Vote
    // or HandleMessage.
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    return ProcessTxLockRequestLocked(request);
}

// Turns a request into a candidate and completes the lock if the votes already suffice. Called for
// a new request and again from ProcessTxLockVote when enough orphan votes have gathered. The
// caller holds g_chainLock and cs_zaplock.
bool CZaplock::ProcessTxLockRequestLocked(const CTxLockRequest& request)
{
    const uint256 txHash = request.GetHash();
    // This loop and the next only log. A request that competes with a finished lock or with
    // another voted transaction still gets its candidate; the decision between them falls in
    // ResolveConflicts.
    for (const CTxIn& in : request.vin) {
        auto it = lockedOutpoints.find(in.prevout);
        if (it != lockedOutpoints.end() && it->second != txHash) {
            LogPrintCategory(nullptr,
                             "CZaplock::ProcessTxLockRequest -- WARNING: Found conflicting completed Transaction Lock, "
                             "txid=%s, completed lock txid=%s\n",
                             txHash.ToString(), it->second.ToString());
        }
    }
    for (const CTxIn& in : request.vin) {
        auto it = votedOutpoints.find(in.prevout);
        if (it == votedOutpoints.end()) continue;
        for (const uint256& other : it->second) {
            if (other != txHash) {
                LogPrintCategory("zaplock", "CZaplock::ProcessTxLockRequest -- Double spend attempt! %s\n",
                                 in.prevout.ToHashIndexString());
            }
        }
    }
    // Validity is tested first, so an invalid request leaves no candidate behind. The second part
    // can also fail for a valid request whose placeholder has already timed out.
    if (!request.IsValid() || !CreateTxLockCandidateLocked(request)) {
        LogPrintCategory(nullptr, "CZaplock::ProcessTxLockRequest -- CreateTxLockCandidate failed, txid=%s\n",
                         txHash.ToString());
        return false;
    }
    LogPrintCategory(nullptr, "CZaplock::ProcessTxLockRequest -- accepted, txid=%s\n", txHash.ToString());
    // Looked up again because creation reports only success, not the entry. A candidate seen
    // before may already hold all the votes it needs, and then no further vote has to arrive to
    // trigger completion.
    auto it = candidatesByTx.find(txHash);
    if (it != candidatesByTx.end()) TryToFinalizeLockCandidate(it->second);
    return true;
}

bool CZaplock::CreateTxLockCandidate(const CTxLockRequest& request)
{
    // Checked before cs_zaplock is taken, because IsValid takes the chain lock and that one has to
    // come first.
    if (!request.IsValid()) return false;
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    return CreateTxLockCandidateLocked(request);
}

// Handles three cases: no candidate yet, a candidate that already has its request, and a
// placeholder left by an early vote. A repeated request returns true and changes nothing, so votes
// already collected are kept.
bool CZaplock::CreateTxLockCandidateLocked(const CTxLockRequest& request)
{
    const uint256 txHash = request.GetHash();
    auto it = candidatesByTx.find(txHash);
    if (it == candidatesByTx.end()) {
        LogPrintCategory(nullptr, "CZaplock::CreateTxLockCandidate -- new, txid=%s\n", txHash.ToString());
        // Each input gets its own vote collection up front. Completion asks that all of them be
        // ready, so an input left out would not be counted.
        CTxLockCandidate candidate(request);
        for (const CTxIn& in : request.vin) candidate.AddOutpoint(in.prevout);
        candidatesByTx.emplace(txHash, candidate);
        return true;
    }
    CTxLockCandidate& candidate = it->second;
    if (candidate.request.IsSet()) {
        LogPrintCategory("zaplock", "CZaplock::CreateTxLockCandidate -- seen, txid=%s\n", txHash.ToString());
        return true;
    }
    // Fills the placeholder in place instead of making a new candidate. Its creation time stays
    // that of the first early vote, so the timeout tested next is measured from then and not from
    // the arrival of the request.
    candidate.request = request;
    if (candidate.IsPastLockTimeout()) {
        LogPrintCategory(nullptr, "CZaplock::CreateTxLockCandidate -- timed out, txid=%s\n", txHash.ToString());
        return false;
    }
    LogPrintCategory(nullptr, "CZaplock::CreateTxLockCandidate -- update empty, txid=%s\n", txHash.ToString());
    for (const CTxIn& in : request.vin) candidate.AddOutpoint(in.prevout);
    return true;
}

// Starts the clock for a transaction known only through a vote. The request stays unset, which is
// how the other methods tell a placeholder from a full candidate.
void CZaplock::CreateEmptyTxLockCandidate(const uint256& txHash)
{
    if (candidatesByTx.count(txHash)) return;
    LogPrintCategory(nullptr, "CZaplock::CreateEmptyTxLockCandidate -- new, txid=%s\n", txHash.ToString());
    // The map key is the one place that holds the transaction's hash for now: GetHash on the
    // placeholder would hash an empty request.
    candidatesByTx.emplace(txHash, CTxLockCandidate());
}

void CZaplock::RecordAcceptedRequest(const CTxLockRequest& request)
{
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    // VoteLocked refuses transactions that are not in this map, so this has to run before
    // VoteForTransaction, as the accepted hook does.
    acceptedRequests.emplace(request.GetHash(), request);
}

void CZaplock::RecordRejectedRequest(const CTxLockRequest& request)
{
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    RecordRejectedRequestLocked(request);
}

// Keeps refused requests so that ProcessTxLockVote can try them again if enough votes for them
// turn up.
void CZaplock::RecordRejectedRequestLocked(const CTxLockRequest& request)
{
    const uint256 txHash = request.GetHash();
    // A request already remembered keeps its first copy and its place in the queue; pushing the
    // hash again would give it two turns at eviction.
    if (!rejectedRequests.emplace(txHash, request).second) return;
    rejectedOrder.push_back(txHash);
    // Peers choose what is refused, so the memory of refusals is bounded; the oldest go first.
    while (rejectedRequests.size() > ZAPLOCK_MAX_REJECTED_REQUESTS && !rejectedOrder.empty()) {
        rejectedRequests.erase(rejectedOrder.front());
        rejectedOrder.pop_front();
    }
}

// ---- Votes -------------------------------------------------------------------------------------

void CZaplock::Vote(CTxLockCandidate& candidate, CConnman& connman)
{
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    VoteLocked(candidate, connman);
}

// Casts this node's vote on each input it is entitled to. Does nothing unless the node runs as a
// masternode, the spork is on and the request was accepted. The caller holds g_chainLock and
// cs_zaplock.
void CZaplock::VoteLocked(CTxLockCandidate& candidate, CConnman& connman)
{
    if (!fRunAsMasternode || !g_sporkManager.IsSporkActive(SPORK_2_ZAPLOCK_ENABLED)) return;
    const uint256 txHash = candidate.GetHash();
    if (!acceptedRequests.count(txHash)) return;

    COutPoint localOutpoint;
    CKey localKey;
    CPubKey localPubKey;
    if (!zaplockview::GetLocalMasternode(localOutpoint, localKey, localPubKey)) return;

    // Inputs are voted on one by one, and the node may be among the voters for some and not for
    // others. Hence a rank problem skips just that input, while a missing output or a signing
    // failure ends the whole round.
    for (auto& entry : candidate.inputVotes) {
        const COutPoint& outpoint = entry.first;
        const int nHeight = GetUnspentHeight(outpoint);
        if (nHeight == -1) {
            LogPrintCategory("zaplock", "CZaplock::Vote -- Failed to find UTXO %s\n", outpoint.ToHashIndexString());
            return;
        }
        int nRank = 0;
        // Rank is taken at a height fixed by the input, not at the current tip, so nodes on the
        // same chain arrive at the same voters. An input mined at height 1000 uses the ranking of
        // height 1004.
        if (!zaplockview::GetMasternodeRank(localOutpoint, nHeight + ZAPLOCK_RANK_HEIGHT_OFFSET, ZAPLOCK_MIN_PROTOCOL, nRank)) {
            LogPrintCategory("zaplock", "CZaplock::Vote -- Can't calculate rank for masternode %s\n",
                             localOutpoint.ToHashIndexString());
            continue;
        }
        // Rank 10 still votes, rank 11 does not.
        if (nRank > ZAPLOCK_VOTERS) {
            LogPrintCategory("zaplock", "CZaplock::Vote -- Masternode not in the top %d (%d)\n", ZAPLOCK_VOTERS, nRank);
            continue;
        }
        LogPrintCategory("zaplock", "CZaplock::Vote -- In the top %d (%d)\n", ZAPLOCK_VOTERS, nRank);

        // Looks for this node's own vote on the outpoint under any transaction, the current one
        // included. That stops it from voting for two competing spends, which other nodes punish
        // as conflicting votes, and makes a second call for the same transaction harmless.
        bool fAlreadyVoted = false;
        auto voted = votedOutpoints.find(outpoint);
        if (voted != votedOutpoints.end()) {
            for (const uint256& other : voted->second) {
                auto otherCandidate = candidatesByTx.find(other);
                if (otherCandidate != candidatesByTx.end() && otherCandidate->second.HasVoteFrom(outpoint, localOutpoint)) {
                    LogPrintCategory(nullptr,
                                     "CZaplock::Vote -- WARNING: We already voted for this outpoint, skipping: txHash=%s, "
                                     "outpoint=%s\n",
                                     txHash.ToString(), outpoint.ToHashIndexString());
                    fAlreadyVoted = true;
                    break;
                }
            }
        }
        if (fAlreadyVoted) continue;

        CTxLockVote vote(txHash, outpoint, localOutpoint);
        if (!vote.Sign()) {
            LogPrintCategory(nullptr, "CZaplock::Vote -- Failed to sign consensus vote\n");
            return;
        }
        // The fresh signature is verified with the same check that peers apply, so a key that does
        // not fit is noticed before the vote is stored or sent.
        if (!vote.CheckSignature()) {
            LogPrintCategory(nullptr, "CZaplock::Vote -- Signature invalid\n");
            return;
        }
        const uint256 voteHash = vote.GetHash();
        // Stored under its hash before it is relayed, so that GetLockVote can already supply it
        // when a peer asks for the announced vote.
        votesByHash.emplace(voteHash, vote);
        if (!entry.second.AddMasternodeVote(vote)) continue;
        LogPrintCategory(nullptr, "CZaplock::Vote -- Vote created successfully, relaying: txHash=%s, outpoint=%s, vote=%s\n",
                         txHash.ToString(), outpoint.ToHashIndexString(), voteHash.ToString());
        std::set<uint256>& txids = votedOutpoints[outpoint];
        txids.insert(txHash);
        // More than one entry after the insert means that another transaction spending this output
        // has votes too. Those came from other masternodes, as the check above ruled out our own,
        // so this is logged and the vote still goes out.
        if (txids.size() > 1) {
            LogPrintCategory(nullptr,
                             "CZaplock::Vote -- WARNING: Vote conflicts with some existing votes: txHash=%s, outpoint=%s, "
                             "vote=%s\n",
                             txHash.ToString(), outpoint.ToHashIndexString(), voteHash.ToString());
        }
        vote.Relay(connman);
    }
}

void CZaplock::VoteForTransaction(const uint256& txHash, CConnman& connman)
{
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    auto it = candidatesByTx.find(txHash);
    if (it == candidatesByTx.end()) return;
    VoteLocked(it->second, connman);
    // The candidate is looked up afresh instead of trusting the earlier iterator across the vote.
    // Completion is tried at once because our own vote may be the sixth and last one needed, with
    // no later message to trigger it.
    it = candidatesByTx.find(txHash);
    if (it != candidatesByTx.end()) TryToFinalizeLockCandidate(it->second);
}

// Entry point for votes from peers. Cheap refusals come first and the signature check last, after
// both the known and the known-bad filters had their chance to drop the vote.
void CZaplock::HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
{
    if (fLiteMode || strCommand != NetMsgType::TXLOCKVOTE) return;
    if (!g_sporkManager.IsSporkActive(SPORK_2_ZAPLOCK_ENABLED)) return;
    if (pfrom->nPeerVersion < ZAPLOCK_MIN_PROTOCOL) return;

    CTxLockVote vote;
    vRecv >> vote;
    const uint256 voteHash = vote.GetHash();
    {
        LockGuard<RecursiveMutex> inventoryLock(pfrom->cs_inventoryQueue);
        // Clears the outstanding request for this item even if the vote is dropped below. The
        // inventory lock is released again before the chain lock is taken, so the two are not
        // nested.
        pfrom->setAskFor.erase(voteHash);
    }
    // Without the masternode list a voter cannot be looked up or ranked, so the vote is dropped
    // without being marked as bad.
    if (!g_masternodeSync.IsMasternodeListSynced()) return;

    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    // A vote is stored under its hash only once it proved valid: the hash leaves the signature
    // out, so a forged copy stored first would shut the real vote out.
    if (votesByHash.count(voteHash)) return;
    // Spares a second signature check for a copy that has already failed. The key includes the
    // signature, so the same vote with a good signature gets through.
    if (IsKnownBadVote(BadVoteKey(voteHash, vote.vchSig))) return;
    ProcessTxLockVote(pfrom, vote, connman);
}

bool CZaplock::IsKnownBadVote(const uint256& badKey) const
{
    return badVotes.count(badKey) != 0;
}

// A first-in, first-out filter: the set answers lookups and the queue remembers the order. Once
// the limit is passed the oldest key goes, and a vote with that key would be verified again.
void CZaplock::RememberBadVote(const uint256& badKey)
{
    if (!badVotes.insert(badKey).second) return;
    badVoteOrder.push_back(badKey);
    while (badVotes.size() > ZAPLOCK_MAX_BAD_VOTES && !badVoteOrder.empty()) {
        badVotes.erase(badVoteOrder.front());
        badVoteOrder.pop_front();
    }
}

// Validates, stores and relays a vote, then either counts it for its candidate or keeps it as an
// orphan until the request is known. May remove candidates through completion. The caller holds
// g_chainLock and cs_zaplock.
bool CZaplock::ProcessTxLockVote(CNode* pfrom, const CTxLockVote& vote, CConnman& connman)
{
    const uint256 txHash = vote.txHash;
    const uint256 voteHash = vote.GetHash();
    bool fBadSignature = false;
    if (!vote.IsValid(pfrom, &connman, &fBadSignature)) {
        // Only a signature failure is final. An unknown masternode or input may be known a moment
        // later, so those failures leave no mark and the same vote can be tried again.
        if (fBadSignature) RememberBadVote(BadVoteKey(voteHash, vote.vchSig));
        LogPrintCategory("zaplock", "CZaplock::ProcessTxLockVote -- Vote is invalid, txid=%s\n", txHash.ToString());
        return false;
    }
    // From now on HandleMessage drops further copies. Relaying comes before the checks for
    // lateness and conflict, so peers also see a vote that this node does not count, and can
    // detect a double vote themselves.
    votesByHash.emplace(voteHash, vote);
    vote.Relay(connman);

    auto it = candidatesByTx.find(txHash);
    // A placeholder exists but has no request, so its votes take the orphan path below.
    if (it != candidatesByTx.end() && it->second.request.IsSet()) {
        CTxLockCandidate& candidate = it->second;
        if (candidate.IsPastLockTimeout()) {
            LogPrintCategory("zaplock", "CZaplock::ProcessTxLockVote -- too late, Transaction Lock timed out, txid=%s\n",
                             txHash.ToString());
            return false;
        }
        LogPrintCategory("zaplock", "CZaplock::ProcessTxLockVote -- Transaction Lock Vote, txid=%s\n", txHash.ToString());

        auto voted = votedOutpoints.find(vote.outpoint);
        if (voted == votedOutpoints.end()) {
            votedOutpoints[vote.outpoint].insert(txHash);
        } else {
            // Searches the other transactions voted on for this output for a vote by the same
            // masternode. Different masternodes backing different spends is no offence; one
            // masternode backing two of them is.
            for (const uint256& other : voted->second) {
                if (other == txHash) continue;
                auto otherCandidate = candidatesByTx.find(other);
                if (otherCandidate == candidatesByTx.end()) continue;
                if (otherCandidate->second.HasVoteFrom(vote.outpoint, vote.masternodeOutpoint)) {
                    LogPrintCategory(nullptr, "CZaplock::ProcessTxLockVote -- masternode sent conflicting votes! %s\n",
                                     vote.masternodeOutpoint.ToHashIndexString());
                    // Both sides are marked, as neither vote can be preferred. A conflicted input
                    // counts 0 votes and is not ready: if one transaction had 5 votes on it and
                    // the other 3, both now show 0 and cannot complete through this input.
                    candidate.MarkOutpointConflicted(vote.outpoint);
                    otherCandidate->second.MarkOutpointConflicted(vote.outpoint);
                    zaplockview::BanByPoSe(vote.masternodeOutpoint);
                }
            }
            voted->second.insert(txHash);
        }

        if (!candidate.AddMasternodeVote(vote)) return false;
        LogPrintCategory("zaplock", "CZaplock::ProcessTxLockVote -- Transaction Lock signatures count: %d/%d, vote hash=%s\n",
                         candidate.CountValidVotes(), candidate.request.MaxSignatureCount(), voteHash.ToString());
        // Completion may remove the candidate from the map, so the reference must not be used
        // after this call. The count is logged beforehand for that reason.
        TryToFinalizeLockCandidate(candidate);
        return true;
    }

    const std::string strMasternode = vote.masternodeOutpoint.ToHashIndexString();
    if (!orphanVotesByHash.count(voteHash)) {
        // The placeholder has to exist by the time the request arrives, so that the timeout counts
        // from the first vote.
        CreateEmptyTxLockCandidate(txHash);
        AddOrphanVote(voteHash, vote);
        LogPrintCategory("zaplock", "CZaplock::ProcessTxLockVote -- Orphan vote: txid=%s  masternode=%s new\n",
                         txHash.ToString(), strMasternode);
        // Refused requests are searched as well: a quorum of votes shows that other nodes accepted
        // the transaction, which earns it another attempt.
        const CTxLockRequest* request = nullptr;
        auto accepted = acceptedRequests.find(txHash);
        if (accepted != acceptedRequests.end()) {
            request = &accepted->second;
        } else {
            auto rejected = rejectedRequests.find(txHash);
            if (rejected != rejectedRequests.end()) request = &rejected->second;
        }
        if (request && HasOrphanQuorumLocked(*request)) {
            LogPrintCategory("zaplock",
                             "CZaplock::ProcessTxLockVote -- Found enough orphan votes, reprocessing Transaction Lock "
                             "Request: txid=%s\n",
                             txHash.ToString());
            // A copy is needed because processing can reach RemoveCandidate, which erases the
            // entry in the accepted or rejected map that the pointer refers to.
            const CTxLockRequest copy = *request;
            ProcessTxLockRequestLocked(copy);
            return true;
        }
    } else {
        LogPrintCategory("zaplock", "CZaplock::ProcessTxLockVote -- Orphan vote: txid=%s  masternode=%s seen\n",
                         txHash.ToString(), strMasternode);
    }

    const int64_t now = GetTime();
    const int64_t nExpiry = now + ZAPLOCK_ORPHAN_EXPIRY;
    auto expiry = orphanVoteExpiryByMasternode.find(vote.masternodeOutpoint);
    if (expiry != orphanVoteExpiryByMasternode.end()) {
        // A masternode whose running expiry lies above the average sent orphans more recently than
        // its peers, and its expiry is not extended. With expiries 1600 and 1580 the average is
        // 1590, so at time 1010 the first is refused and the second moves to 1610. A masternode
        // alone in the map equals its own average and passes.
        const int64_t prev = expiry->second;
        if (prev > now && prev > AverageOrphanVoteExpiryLocked()) {
            LogPrintCategory("zaplock",
                             "CZaplock::ProcessTxLockVote -- masternode is spamming orphan Transaction Lock Votes: "
                             "txid=%s  masternode=%s\n",
                             txHash.ToString(), strMasternode);
            return false;
        }
    }
    SetOrphanExpiry(vote.masternodeOutpoint, nExpiry);
    return true;
}

void CZaplock::AddOrphanVote(const uint256& hash, const CTxLockVote& vote)
{
    // The counter moves only when the vote is new. The hash covers transaction, input and
    // masternode (32 + 36 + 36 = 104 bytes), so a masternode counts once per input however often
    // it sends.
    if (orphanVotesByHash.emplace(hash, vote).second) ++orphanVoteCount[{vote.txHash, vote.outpoint}];
}

void CZaplock::EraseOrphanVote(std::map<uint256, CTxLockVote>::iterator it)
{
    // The counter is adjusted first, because its key is read from the vote that the last line
    // destroys. Counters that reach zero are erased, so the map does not fill up with finished
    // transactions.
    auto count = orphanVoteCount.find({it->second.txHash, it->second.outpoint});
    if (count != orphanVoteCount.end() && --count->second <= 0) orphanVoteCount.erase(count);
    orphanVotesByHash.erase(it);
}

// Sets an expiry and keeps nOrphanExpirySum equal to the sum of the map, so the average needs no
// walk over it. Replacing 1600 by 1610 takes off 1600 and adds 1610. Code that changes the map
// directly has to adjust the sum too.
void CZaplock::SetOrphanExpiry(const COutPoint& masternode, int64_t nExpiry)
{
    auto it = orphanVoteExpiryByMasternode.find(masternode);
    if (it != orphanVoteExpiryByMasternode.end()) {
        nOrphanExpirySum -= it->second;
        it->second = nExpiry;
    } else {
        orphanVoteExpiryByMasternode.emplace(masternode, nExpiry);
    }
    nOrphanExpirySum += nExpiry;
}

int64_t CZaplock::AverageOrphanVoteExpiry()
{
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    return AverageOrphanVoteExpiryLocked();
}

int64_t CZaplock::AverageOrphanVoteExpiryLocked() const
{
    // An empty map gives 0, which also avoids a division by zero.
    if (orphanVoteExpiryByMasternode.empty()) return 0;
    return nOrphanExpirySum / static_cast<int64_t>(orphanVoteExpiryByMasternode.size());
}

bool CZaplock::HasOrphanQuorumForInput(const uint256& txHash, const COutPoint& outpoint)
{
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    auto it = orphanVoteCount.find({txHash, outpoint});
    return it != orphanVoteCount.end() && it->second >= ZAPLOCK_VOTES_REQUIRED;
}

bool CZaplock::HasOrphanQuorum(const CTxLockRequest& request)
{
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    return HasOrphanQuorumLocked(request);
}

// Needs 6 orphan votes on each input, not 6 in total: with two inputs, 11 votes split 6 and 5 are
// not enough.
bool CZaplock::HasOrphanQuorumLocked(const CTxLockRequest& request) const
{
    const uint256 txHash = request.GetHash();
    for (const CTxIn& in : request.vin) {
        auto it = orphanVoteCount.find({txHash, in.prevout});
        if (it == orphanVoteCount.end() || it->second < ZAPLOCK_VOTES_REQUIRED) return false;
    }
    return true;
}

// ---- Completing a lock -------------------------------------------------------------------------

void CZaplock::TryToFinalizeLockCandidate(CTxLockCandidate& candidate)
{
    if (!g_sporkManager.IsSporkActive(SPORK_2_ZAPLOCK_ENABLED)) return;
    const uint256 txHash = candidate.GetHash();
    // The second test stops a vote that arrives after completion, such as the seventh, from
    // raising the counters and notifying listeners again.
    if (!candidate.AreAllOutpointsReady() || IsTxFullyLockedLocked(txHash)) return;
    LogPrintCategory("zaplock", "CZaplock::TryToFinalizeLockCandidate -- Transaction Lock is ready to complete, txid=%s\n",
                     txHash.ToString());
    // ResolveConflicts may remove the candidate; work from a copy.
    const CTxLockCandidate copy = candidate;
    // The order matters: UpdateLockedTransaction first asks whether the transaction is fully
    // locked, and that becomes true only through the entries LockTransactionInputs writes.
    if (ResolveConflicts(copy)) {
        LockTransactionInputs(copy);
        UpdateLockedTransaction(copy);
    }
}

// Decides whether a candidate with enough votes may lock its inputs. It fails on a competing
// finished lock, a competing mempool spend or a missing output. A clash between two locks can
// remove both, so callers must hold a copy and no reference into candidatesByTx.
bool CZaplock::ResolveConflicts(const CTxLockCandidate& candidate)
{
    const uint256 txHash = candidate.GetHash();
    if (!candidate.AreAllOutpointsReady()) return false;

    // Held to the end, so the mempool cannot take a competing spend between the check of one input
    // and the result.
    LockGuard<RecursiveMutex> poolLock(g_txMemPool.poolLock);
    for (const CTxIn& in : candidate.request.vin) {
        auto locked = lockedOutpoints.find(in.prevout);
        if (locked != lockedOutpoints.end() && locked->second != txHash) {
            const uint256 conflictHash = locked->second;
            auto mine = candidatesByTx.find(txHash);
            auto theirs = candidatesByTx.find(conflictHash);
            if (mine == candidatesByTx.end() || theirs == candidatesByTx.end()) {
                LogPrintCategory(nullptr,
                                 "CZaplock::ResolveConflicts -- ERROR: Found conflicting completed Transaction Lock, but "
                                 "one of txLockCandidate-s is missing, txid=%s, conflicting txid=%s\n",
                                 txHash.ToString(), conflictHash.ToString());
                return false;
            }
            LogPrintCategory(nullptr,
                             "CZaplock::ResolveConflicts -- WARNING: Found conflicting completed Transaction Lock, dropping "
                             "both, txid=%s, conflicting txid=%s\n",
                             txHash.ToString(), conflictHash.ToString());
            // Both requests are copied now, since the clean-up below can destroy the candidates
            // and leaves these iterators unusable.
            const CTxLockRequest myRequest = mine->second.request;
            const CTxLockRequest theirRequest = theirs->second.request;
            // Height 0 replaces -1, the mark for unmined, and makes both look mined at the very
            // start of the chain. That is the value the expiry test in CheckAndRemoveLocked works
            // with.
            mine->second.nHeight = 0;
            theirs->second.nHeight = 0;
            CheckAndRemoveLocked();
            // Recorded after the clean-up, because RemoveCandidate also erases a transaction's
            // rejected entry and would undo this step if it came later.
            RecordRejectedRequestLocked(myRequest);
            RecordRejectedRequestLocked(theirRequest);
            return false;
        }
        auto spender = g_txMemPool.mapNextTx.find(in.prevout);
        // Finding the transaction itself as the spender is the normal case; only a different one
        // blocks the lock.
        if (spender != g_txMemPool.mapNextTx.end() && spender->second.ptx && spender->second.ptx->GetHash() != txHash) {
            LogPrintCategory(nullptr,
                             "CZaplock::ResolveConflicts -- ERROR: Failed to complete Transaction Lock, conflicts with "
                             "mempool, txid=%s\n",
                             txHash.ToString());
            return false;
        }
    }

    CTransaction tx;
    uint256 hashBlock;
    // A mined transaction has already spent its inputs, so the search for unspent outputs below
    // would wrongly fail it. Being in a block settles the matter.
    if (GetTransaction(txHash, tx, Params().GetConsensus(), hashBlock, true) && !hashBlock.IsNull()) {
        LogPrintCategory("zaplock", "CZaplock::ResolveConflicts -- Done, %s is included in block %s\n", txHash.ToString(),
                         hashBlock.ToString());
        return true;
    }
    for (const CTxIn& in : candidate.request.vin) {
        CCoinsEntry coins;
        if (!GetUnspentCoins(in.prevout, coins)) {
            LogPrintCategory(nullptr,
                             "CZaplock::ResolveConflicts -- ERROR: Failed to find UTXO %s, can't complete Transaction Lock\n",
                             in.prevout.ToHashIndexString());
            return false;
        }
    }
    LogPrintCategory("zaplock", "CZaplock::ResolveConflicts -- Done, txid=%s\n", txHash.ToString());
    return true;
}

void CZaplock::LockTransactionInputs(const CTxLockCandidate& candidate)
{
    if (!g_sporkManager.IsSporkActive(SPORK_2_ZAPLOCK_ENABLED)) return;
    if (!candidate.AreAllOutpointsReady()) return;
    const uint256 txHash = candidate.GetHash();
    // An existing entry is left as it is by emplace, so a lock owned by another transaction is not
    // overwritten. ResolveConflicts has ruled that case out just before.
    for (const auto& entry : candidate.inputVotes) lockedOutpoints.emplace(entry.first, txHash);
    LogPrintCategory("zaplock", "CZaplock::LockTransactionInputs -- done, txid=%s\n", txHash.ToString());
}

void CZaplock::UpdateLockedTransaction(const CTxLockCandidate& candidate)
{
    const uint256 txHash = candidate.GetHash();
    // Also false while SPORK_3_ZAPLOCK_BLOCK_FILTERING is off: the inputs are then recorded, but
    // nothing is counted or announced.
    if (!IsTxFullyLockedLocked(txHash)) return;
    ++g_nCompletedTxLocks;
    const auto walletHolds = GetValidationSignals().TransactionUpdated(txHash);
    // The result can be empty, so it is tested before its value. Only a transaction the wallet
    // holds raises nLockedCount and runs the command; TransactionLocked below goes out for each
    // lock.
    if (walletHolds && *walletHolds) {
        ++nLockedCount;
        // Works on a copy, so the stored command keeps its "%s" for the next lock.
        std::string strCmd = strNotifyCommand;
        if (!strCmd.empty()) {
            ReplaceAll(strCmd, "%s", txHash.ToString());
            // One worker with a bounded queue, so a burst of locks cannot start a burst of shells.
            QueueNotifyCommand(strCmd);
        }
    }
    GetValidationSignals().TransactionLocked(candidate.request);
    LogPrintCategory("zaplock", "CZaplock::UpdateLockedTransaction -- done, txid=%s\n", txHash.ToString());
}

// ---- Chain bookkeeping and clean-up ------------------------------------------------------------

void CZaplock::UpdatedBlockTip(const CBlockIndex* pindex)
{
    // A null index keeps the last known height. CheckAndRemoveLocked compares against this value
    // and so does not need the chain lock.
    if (pindex) nCachedBlockHeight = pindex->nHeight;
}

// Records the height at which a transaction was mined in its candidate and stored votes, which
// lets them expire by block depth. Without a block the height goes back to -1, the mark for
// unmined.
void CZaplock::SyncTransaction(const CTransaction& tx, const CBlock* pblock)
{
    if (tx.IsCoinbaseTx()) return;
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    const uint256 txHash = tx.GetHash();
    int nHeightNew = -1;
    if (pblock) {
        const uint256 blockHash = pblock->GetHash();
        auto mi = mapBlockIndex.find(blockHash);
        if (mi == mapBlockIndex.end() || !mi->second) {
            LogPrintCategory("zaplock", "CTxLockRequest::SyncTransaction -- Failed to find block %s\n", blockHash.ToString());
            // Leaves the old heights alone: writing -1 would make a mined transaction look
            // unmined.
            return;
        }
        nHeightNew = mi->second->nHeight;
    }
    LogPrintCategory("zaplock", "CZaplock::SyncTransaction -- txid=%s nHeightNew=%d\n", txHash.ToString(), nHeightNew);

    auto it = candidatesByTx.find(txHash);
    if (it != candidatesByTx.end()) {
        LogPrintCategory("zaplock", "CZaplock::SyncTransaction -- txid=%s nHeightNew=%d lock candidate updated\n",
                         txHash.ToString(), nHeightNew);
        it->second.nHeight = nHeightNew;
        for (const auto& input : it->second.inputVotes) {
            for (const auto& entry : input.second.votesByMasternode) {
                // The height is not part of the hash, so the candidate's copy of a vote leads to
                // its entry in votesByHash, and it is that entry which is updated.
                const uint256 voteHash = entry.second.GetHash();
                LogPrintCategory("zaplock", "CZaplock::SyncTransaction -- txid=%s nHeightNew=%d vote %s updated\n",
                                 txHash.ToString(), nHeightNew, voteHash.ToString());
                auto stored = votesByHash.find(voteHash);
                if (stored != votesByHash.end()) stored->second.nHeight = nHeightNew;
            }
        }
    }
    // Orphan votes are not in the candidate's collections, so they are searched separately by
    // transaction hash.
    for (const auto& orphan : orphanVotesByHash) {
        if (orphan.second.txHash != txHash) continue;
        LogPrintCategory("zaplock", "CZaplock::SyncTransaction -- txid=%s nHeightNew=%d vote %s updated\n",
                         txHash.ToString(), nHeightNew, orphan.first.ToString());
        auto stored = votesByHash.find(orphan.first);
        if (stored != votesByHash.end()) stored->second.nHeight = nHeightNew;
    }
}

void CZaplock::CheckAndRemove()
{
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    CheckAndRemoveLocked();
}

// Removes a candidate with its locks, vote marks and requests; the iterator is invalid afterwards.
// With fWholeInputs the vote marks of competing transactions on the same inputs go as well, as
// suits an expired candidate. Otherwise only this transaction's own mark is taken out.
void CZaplock::RemoveCandidate(std::map<uint256, CTxLockCandidate>::iterator it, bool fWholeInputs)
{
    const uint256 txHash = it->first;
    for (const auto& input : it->second.inputVotes) {
        auto locked = lockedOutpoints.find(input.first);
        // The owner is compared because a competing transaction may hold the lock on this input,
        // and that lock must survive.
        if (locked != lockedOutpoints.end() && locked->second == txHash) lockedOutpoints.erase(locked);
        auto voted = votedOutpoints.find(input.first);
        if (voted == votedOutpoints.end()) continue;
        if (!fWholeInputs) voted->second.erase(txHash);
        if (fWholeInputs || voted->second.empty()) votedOutpoints.erase(voted);
    }
    acceptedRequests.erase(txHash);
    rejectedRequests.erase(txHash);
    candidatesByTx.erase(it);
}

// Candidates go first, which affects the votes: a transaction without a candidate no longer counts
// as locked, so its votes older than 60 seconds fall in the later pass of the same run. Does
// nothing until the masternode list is synced. The caller holds cs_zaplock.
void CZaplock::CheckAndRemoveLocked()
{
    if (!g_masternodeSync.IsMasternodeListSynced()) return;
    const int nHeight = nCachedBlockHeight;
    const int64_t now = GetTime();

    for (auto it = candidatesByTx.begin(); it != candidatesByTx.end();) {
        // The successor is fetched before the entry may be erased. Erasing from a map invalidates
        // only the iterator of the erased element.
        auto next = std::next(it);
        if (it->second.IsExpiredAt(nHeight)) {
            LogPrintCategory(nullptr, "CZaplock::CheckAndRemove -- Removing expired Transaction Lock Candidate: txid=%s\n",
                             it->second.GetHash().ToString());
            RemoveCandidate(it, true);
        } else if (it->second.nHeight == -1 && now - it->second.nCreatedTime > ZAPLOCK_UNMINED_KEEP_TIME) {
            // Nothing else removes a candidate that is never mined; one that holds a lock stays.
            const uint256 txHash = it->first;
            // A single locked input is enough to keep the candidate, since removing it would also
            // release that input.
            bool fHoldsLock = false;
            for (const auto& input : it->second.inputVotes) {
                auto locked = lockedOutpoints.find(input.first);
                if (locked != lockedOutpoints.end() && locked->second == txHash) fHoldsLock = true;
            }
            if (!fHoldsLock) {
                LogPrintCategory("zaplock", "CZaplock::CheckAndRemove -- Removing unmined Transaction Lock Candidate: txid=%s\n",
                                 txHash.ToString());
                RemoveCandidate(it, false);
            }
        }
        it = next;
    }

    for (auto it = votesByHash.begin(); it != votesByHash.end();) {
        if (it->second.IsExpiredAt(nHeight)) {
            LogPrintCategory("zaplock", "CZaplock::CheckAndRemove -- Removing expired vote: txid=%s  masternode=%s\n",
                             it->second.txHash.ToString(), it->second.masternodeOutpoint.ToHashIndexString());
            it = votesByHash.erase(it);
        } else {
            ++it;
        }
    }

    for (auto it = orphanVotesByHash.begin(); it != orphanVotesByHash.end();) {
        auto next = std::next(it);
        if (it->second.IsPastLockTimeout()) {
            LogPrintCategory("zaplock", "CZaplock::CheckAndRemove -- Removing timed out orphan vote: txid=%s  masternode=%s\n",
                             it->second.txHash.ToString(), it->second.masternodeOutpoint.ToHashIndexString());
            // The main entry goes first: the key is a reference into the orphan entry, which
            // EraseOrphanVote destroys.
            votesByHash.erase(it->first);
            EraseOrphanVote(it);
        }
        it = next;
    }

    for (auto it = votesByHash.begin(); it != votesByHash.end();) {
        // Clears votes that did not lead to a lock. A vote created at time 1000 is still kept at
        // 1060 and goes at 1061, unless its transaction is fully locked.
        if (IsFailedAttemptLocked(it->second)) {
            LogPrintCategory("zaplock",
                             "CZaplock::CheckAndRemove -- Removing vote for failed lock attempt: txid=%s  masternode=%s\n",
                             it->second.txHash.ToString(), it->second.masternodeOutpoint.ToHashIndexString());
            it = votesByHash.erase(it);
        } else {
            ++it;
        }
    }

    for (auto it = orphanVoteExpiryByMasternode.begin(); it != orphanVoteExpiryByMasternode.end();) {
        if (it->second < now) {
            LogPrintCategory("zaplock", "CZaplock::CheckAndRemove -- Removing timed out orphan masternode vote: masternode=%s\n",
                             it->first.ToHashIndexString());
            // This loop erases directly, so it takes the expiry off the running sum itself;
            // otherwise the average would be too high from then on.
            nOrphanExpirySum -= it->second;
            it = orphanVoteExpiryByMasternode.erase(it);
        } else {
            ++it;
        }
    }

    // Runs every minute, also on an idle node.
    LogPrintCategory("zaplock", "CZaplock::CheckAndRemove -- %s\n", ToStringLocked());
}

bool CZaplock::IsFailedAttemptLocked(const CTxLockVote& vote) const
{
    // Counterpart of CTxLockVote::IsFailedAttempt for callers that hold cs_zaplock; it asks this
    // object instead of the global one.
    return GetTime() - vote.nCreatedTime > ZAPLOCK_FAIL_TIMEOUT && !IsTxFullyLockedLocked(vote.txHash);
}

// ---- Queries -----------------------------------------------------------------------------------

bool CZaplock::IsQueryable() const
{
    // Lock answers are withheld while the node doubts its own chain, because a lock judged on a
    // wrong fork could mislead whoever relies on it.
    return fZaplockEnabled && !fLargeForkWarning && !fInvalidChainWarning;
}

std::string CZaplock::ToString()
{
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    return ToStringLocked();
}

std::string CZaplock::ToStringLocked() const
{
    return FormatToString("Lock Candidates: %llu, Votes %llu", static_cast<unsigned long long>(candidatesByTx.size()),
                          static_cast<unsigned long long>(votesByHash.size()));
}

bool CZaplock::IsKnownItem(const uint256& hash)
{
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    // The hash may name a transaction or a vote. Orphan votes are found through votesByHash. A bad
    // vote is not reported as known, since its hash is also that of the genuine vote.
    return acceptedRequests.count(hash) || rejectedRequests.count(hash) || votesByHash.count(hash);
}

bool CZaplock::GetLockVote(const uint256& hash, CTxLockVote& voteRet)
{
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    auto it = votesByHash.find(hash);
    if (it == votesByHash.end()) return false;
    voteRet = it->second;
    return true;
}

bool CZaplock::GetLockRequest(const uint256& txHash, CTxLockRequest& requestRet)
{
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    auto it = candidatesByTx.find(txHash);
    if (it == candidatesByTx.end()) return false;
    // A placeholder also gives true, with an unset request. Callers that need the content have to
    // test IsSet, as the relay hook does.
    requestRet = it->second.request;
    return true;
}

bool CZaplock::HasLockRequest(const uint256& txHash)
{
    CTxLockRequest scratch;
    return GetLockRequest(txHash, scratch);
}

// Tells which transaction locked an output. False means no lock or no answer at present, and
// txHashRet is then left untouched.
bool CZaplock::GetLockingTxForOutpoint(const COutPoint& outpoint, uint256& txHashRet)
{
    if (!IsQueryable()) return false;
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    auto it = lockedOutpoints.find(outpoint);
    if (it == lockedOutpoints.end()) return false;
    txHashRet = it->second;
    return true;
}

bool CZaplock::IsTxFullyLocked(const uint256& txHash)
{
    // The same conditions are tested again in IsTxFullyLockedLocked; testing them first avoids
    // taking the lock when the answer is already no.
    if (!IsQueryable() || !g_sporkManager.IsSporkActive(SPORK_3_ZAPLOCK_BLOCK_FILTERING)) return false;
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    return IsTxFullyLockedLocked(txHash);
}

bool CZaplock::IsTxFullyLockedLocked(const uint256& txHash) const
{
    if (!IsQueryable() || !g_sporkManager.IsSporkActive(SPORK_3_ZAPLOCK_BLOCK_FILTERING)) return false;
    auto it = candidatesByTx.find(txHash);
    // A placeholder has no inputs, and without this test the loop below would find nothing wrong
    // and call it locked.
    if (it == candidatesByTx.end() || it->second.inputVotes.empty()) return false;
    for (const auto& input : it->second.inputVotes) {
        auto locked = lockedOutpoints.find(input.first);
        // One input that is free or locked by another transaction is enough to say no.
        if (locked == lockedOutpoints.end() || locked->second != txHash) return false;
    }
    return true;
}

int CZaplock::GetLockConfirmations(const uint256& txHash)
{
    // A full lock is worth the configured depth in confirmations, and a partly voted one is worth
    // none.
    return IsTxFullyLocked(txHash) ? static_cast<int>(nZaplockDepth) : 0;
}

// Negative results are reasons, not counts: -1 for switched off or no candidate, -2 for a chain
// warning, -3 for the spork being off. A candidate without votes gives 0.
int CZaplock::CountLockSignatures(const uint256& txHash)
{
    if (!fZaplockEnabled) return -1;
    if (fLargeForkWarning || fInvalidChainWarning) return -2;
    if (!g_sporkManager.IsSporkActive(SPORK_2_ZAPLOCK_ENABLED)) return -3;
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    auto it = candidatesByTx.find(txHash);
    if (it == candidatesByTx.end()) return -1;
    return it->second.CountValidVotes();
}

bool CZaplock::IsLockAttemptTimedOut(const uint256& txHash)
{
    if (!fZaplockEnabled) return false;
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    auto it = candidatesByTx.find(txHash);
    if (it == candidatesByTx.end()) return false;
    // Having enough votes on all inputs outranks the clock, so an old candidate that is ready is
    // not reported as timed out. An unknown transaction gives false as well.
    return !it->second.AreAllOutpointsReady() && it->second.IsPastLockTimeout();
}

bool CZaplock::HasCandidate(const uint256& txHash)
{
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    return candidatesByTx.count(txHash) != 0;
}

void CZaplock::RemoveCandidateOf(const uint256& txHash)
{
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    auto it = candidatesByTx.find(txHash);
    // Passes false, so the vote marks of other transactions on the same inputs stay and
    // conflicting votes can still be detected.
    if (it != candidatesByTx.end()) RemoveCandidate(it, false);
}

bool CZaplock::GetCandidate(const uint256& txHash, CTxLockCandidate& candidateRet)
{
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    auto it = candidatesByTx.find(txHash);
    if (it == candidatesByTx.end()) return false;
    candidateRet = it->second;
    return true;
}

// Forgets all lock data but keeps the settings. Maps and their companions must be emptied
// together: a sum left over without its expiries would distort the next average, and old queue
// entries would evict keys added later.
void CZaplock::Clear()
{
    LockGuard<RecursiveMutex> lock(cs_zaplock);
    acceptedRequests.clear();
    rejectedRequests.clear();
    rejectedOrder.clear();
    votesByHash.clear();
    orphanVotesByHash.clear();
    orphanVoteCount.clear();
    candidatesByTx.clear();
    votedOutpoints.clear();
    lockedOutpoints.clear();
    orphanVoteExpiryByMasternode.clear();
    nOrphanExpirySum = 0;
    badVotes.clear();
    badVoteOrder.clear();
    nCachedBlockHeight = 0;
    nLockedCount = 0;
}

// ---- Hooks -------------------------------------------------------------------------------------

void InstallZaplockHooks(CConnman* connman)
{
    // The hooks hand over plain callbacks, so the code that uses them works through these types.
    // The lambdas capture nothing and reach the manager through g_zaplock.
    InstantLockView view;
    view.isFilteringActive = [] { return g_sporkManager.IsSporkActive(SPORK_3_ZAPLOCK_BLOCK_FILTERING); };
    view.getLockingTx = [](const COutPoint& outpoint, uint256& txHash) {
        return g_zaplock.GetLockingTxForOutpoint(outpoint, txHash);
    };
    SetInstantLockView(view);

    CPoolInstantLocks locks;
    locks.hasLockRequest = [](const uint256& txHash) { return g_zaplock.HasLockRequest(txHash); };
    locks.isLockRequestValid = [](const CTransaction& tx) { return CTxLockRequest(tx).IsValid(); };
    locks.getLockingTx = [](const COutPoint& outpoint, uint256& txHash) {
        return g_zaplock.GetLockingTxForOutpoint(outpoint, txHash);
    };
    SetPoolInstantLocks(locks);

    CTxLockRequestHandler handler;
    handler.process = [](const CTransaction& tx, CConnman& cm) { return g_zaplock.ProcessTxLockRequest(CTxLockRequest(tx), cm); };
    handler.accepted = [](const CTransaction& tx, CConnman& cm) {
        // Recorded first, because VoteForTransaction casts no vote for a transaction that is
        // missing from the accepted requests.
        g_zaplock.RecordAcceptedRequest(CTxLockRequest(tx));
        g_zaplock.VoteForTransaction(tx.GetHash(), cm);
    };
    handler.rejected = [](const CTransaction& tx) { g_zaplock.RecordRejectedRequest(CTxLockRequest(tx)); };
    SetTxLockRequestHandler(handler);

    // Only the relay hook needs a connection manager; the others are already installed when it is
    // null.
    if (connman) {
        connman->UpdateRelayFormSources([](CRelayFormSources& sources) {
            sources.writeLockRequest = [](const uint256& txHash, CDataStream& stream) {
                CTxLockRequest request;
                // The second test turns away a placeholder, for which GetLockRequest succeeds with
                // an empty request. Returning false leaves the stream untouched.
                if (!g_zaplock.GetLockRequest(txHash, request) || !request.IsSet()) return false;
                stream << request;
                return true;
            };
        });
    }
}

