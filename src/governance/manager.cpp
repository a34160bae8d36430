/*
 * Keeps the governance objects and votes known to the node, decides which newcomers to accept, and
 * answers lookups about them. A new object passes validity, duplicate and, for watchdogs,
 * freshness tests before it enters mapGovernanceObjects; it is then relayed, counted against its
 * masternode's rate and given the votes that came before it. A vote goes to its parent object, or
 * waits in cacheOrphanVotes until the parent arrives or the wait runs out. cacheVoteObjects holds
 * raw pointers into mapGovernanceObjects, so the two must change together. Where both locks are
 * held, g_chainLock is taken before cs.
 */
#include <governance/manager.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/subsidy.h>
#include <governance/masternodeview.h>
#include <masternode/sync.h>
#include <net/bloom.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/chainstate.h>
#include <primitives/arith_uint256.h>
#include <util/logging.h>
#include <util/timedata.h>
#include <util/time.h>
#include <util/tinyformat.h>

#include <algorithm>

CGovernanceManager g_governanceManager;

namespace {
std::string VoteText(const char* head, const CGovernanceVote& vote)
{
    return std::string(head) + ", MN outpoint = " + vote.vinMasternode.prevout.ToHashIndexString() +
           ", governance object hash = " + vote.nParentHash.ToString();
}

// Takes and frees the chain lock within the call, so a caller that wants cs next need not hold the
// two nested.
int ActiveHeight() EXCLUDES(g_chainLock)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return chainActive.Height();
}

} // namespace

CGovernanceManager::CGovernanceManager() = default;

// Multiplies the blocks in a superblock cycle by the block spacing in force at nHeight. The height
// g_nStartVPOSHeight itself already uses the VPOS spacing. A cycle of 100 blocks at 60 seconds,
// for example, gives 6000.
int64_t CGovernanceManager::GetCycleSeconds(int nHeight)
{
    const ConsensusParams& consensus = Params().GetConsensus();
    const int64_t nSpacing = nHeight < g_nStartVPOSHeight ? consensus.nPowBlockSpacing : consensus.nVposBlockSpacing;
    return static_cast<int64_t>(GetSuperblockCycleAtHeight(nHeight)) * nSpacing;
}

// Reports no status: a refused object is only logged. The validity and duplicate tests must come
// before the watchdog step, because that step changes which watchdog is current.
void CGovernanceManager::AddGovernanceObject(CGovernanceObject& govobj, CConnman& connman, CNode* pfrom)
{
    const uint256 nHash = govobj.ComputeHash();
    const std::string strHash = nHash.ToString();
    govobj.UpdateCachedFlags();

    LockGuard<RecursiveMutex> lockMain(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs);

    std::string strError;
    if (!govobj.CheckLocalValidity(strError, true)) {
        LogPrintCategory(nullptr, "CGovernanceManager::AddGovernanceObject -- invalid governance object - %s - (nCachedBlockHeight %d) \n",
                         strError, nCachedBlockHeight.load());
        return;
    }
    if (mapGovernanceObjects.count(nHash)) {
        LogPrintCategory(nullptr, "CGovernanceManager::AddGovernanceObject -- already have governance object %s\n", strHash);
        return;
    }
    LogPrintCategory("gobject", "CGovernanceManager::AddGovernanceObject -- Adding object: hash = %s, type = %d\n", strHash,
                     govobj.GetObjectType());

    // A watchdog stamped more than GOVERNANCE_WATCHDOG_MAX_SECONDS before or after the adjusted
    // time is refused; one exactly on either edge still passes.
    if (govobj.GetObjectType() == GOVERNANCE_OBJECT_WATCHDOG) {
        const int64_t nTime = govobj.GetCreationTime();
        if (nTime < GetAdjustedTime() - GOVERNANCE_WATCHDOG_MAX_SECONDS ||
            nTime > GetAdjustedTime() + GOVERNANCE_WATCHDOG_MAX_SECONDS) {
            LogPrintCategory("gobject", "CGovernanceManager::AddGovernanceObject -- CreationTime is out of bounds: hash = %s\n",
                             strHash);
            return;
        }
        // Success makes this object the current watchdog before it is in the map, so no early
        // return may be put between this call and the insertion.
        if (!UpdateCurrentWatchdog(govobj)) {
            // A peer that sent a losing watchdog is offered the hash of the current one.
            if (pfrom && !hashCurrentWatchdog.IsNull()) {
                pfrom->PushInventory(CInv(MSG_GOVERNANCE_OBJECT, hashCurrentWatchdog));
            }
            LogPrintCategory("gobject", "CGovernanceManager::AddGovernanceObject -- Watchdog not better than current: hash = %s\n",
                             strHash);
            return;
        }
    }

    auto inserted = mapGovernanceObjects.emplace(std::piecewise_construct, std::forward_as_tuple(nHash),
                                                 std::forward_as_tuple(govobj));
    // The later steps must use the map's copy, not govobj: ApplyOrphanVotes puts this address into
    // cacheVoteObjects, and a pointer to the caller's object would dangle once that object is
    // gone. Nodes of a std::map do not move, so the address holds as long as the entry exists.
    CGovernanceObject& stored = inserted.first->second;

    switch (govobj.GetObjectType()) {
    case GOVERNANCE_OBJECT_TRIGGER:
        // The trigger records read their objects back from the single manager.
        if (this == &g_governanceManager) {
            g_governanceManager.cs.AssertHeld();
            AddGovernanceTrigger(nHash);
        }
        break;
    case GOVERNANCE_OBJECT_WATCHDOG:
        // Expiry runs from the creation time, not from arrival: a watchdog that is 600 seconds old
        // when it gets here has 600 seconds less left.
        mapWatchdogExpiry[nHash] = govobj.GetCreationTime() + GOVERNANCE_WATCHDOG_MAX_SECONDS;
        LogPrintCategory("gobject", "CGovernanceManager::AddGovernanceObject -- Added watchdog to map: hash = %s\n", strHash);
        break;
    default: break;
    }

    LogPrintCategory(nullptr, "AddGovernanceObject -- %s new, received form %s\n", strHash,
                     pfrom ? pfrom->strConnectName : std::string("NULL"));
    stored.Relay(connman);
    RecordMasternodeRate(stored);
    g_masternodeSync.BumpAssetLastTime("CGovernanceManager::AddGovernanceObject");

    CGovernanceException exception;
    // Runs last because the waiting votes need the stored object. A vote that fails here does not
    // undo the addition.
    ApplyOrphanVotes(stored, exception, connman);
}

// Decides whether a watchdog replaces the current one, and if so retires the old one. With no
// current watchdog the newcomer wins at once. Otherwise it must be younger than
// GOVERNANCE_WATCHDOG_FRESH_SECONDS, and either the current one is older than that or the
// newcomer's hash is the larger number. So against a current watchdog aged exactly that limit the
// hash still decides; one second later any fresh newcomer wins.
bool CGovernanceManager::UpdateCurrentWatchdog(CGovernanceObject& watchdogNew)
{
    LockGuard<RecursiveMutex> lock(cs);
    const uint256 nHashNew = watchdogNew.ComputeHash();
    const int64_t nNow = GetAdjustedTime();
    const bool fBetter = hashCurrentWatchdog.IsNull() ||
                         (nNow - watchdogNew.GetCreationTime() < GOVERNANCE_WATCHDOG_FRESH_SECONDS &&
                          (nNow - nCurrentWatchdogTime > GOVERNANCE_WATCHDOG_FRESH_SECONDS ||
                           ArithFromUint256(nHashNew) > ArithFromUint256(hashCurrentWatchdog)));
    if (!fBetter) return false;

    // Must run before hashCurrentWatchdog is overwritten, since the old hash is the only link to
    // the object being retired. The first watchdog finds nothing to expire.
    auto it = mapGovernanceObjects.find(hashCurrentWatchdog);
    if (it != mapGovernanceObjects.end()) {
        LogPrintCategory("gobject", "CGovernanceManager::UpdateCurrentWatchdog -- Expiring previous current watchdog, hash = %s\n",
                         hashCurrentWatchdog.ToString());
        it->second.SetExpired();
        // A deletion time that is already set is kept, so being replaced does not restart the
        // clock.
        if (it->second.GetDeletionTime() == 0) it->second.SetDeletionTime(nNow);
    }
    hashCurrentWatchdog = nHashNew;
    nCurrentWatchdogTime = watchdogNew.GetCreationTime();
    LogPrintCategory("gobject", "CGovernanceManager::UpdateCurrentWatchdog -- Current watchdog updated to: hash = %s\n",
                     nHashNew.ToString());
    return true;
}

// Returns true only if the parent object accepted the vote. A repeat of a rejected vote yields a
// permanent error with penalty 20, and an unknown parent a warning with penalty 0. For an expired
// or deleted parent, exception is left as the caller passed it, so pass in a fresh one.
bool CGovernanceManager::ProcessVote(CNode* pfrom, const CGovernanceVote& vote, CGovernanceException& exception,
                                     CConnman& connman)
{
    const uint256 nHashVote = vote.ComputeHash();
    const uint256 nHashParent = vote.nParentHash;
    {
        LockGuard<RecursiveMutex> lock(cs);
        // The vote hash leaves the signature out: only the very copy found invalid is refused,
        // so a forged signature cannot shut out the genuine vote.
        CGovernanceVote rejected;
        if (cacheRejectedVotes.Lookup(nHashVote, rejected) && rejected.vchSig == vote.vchSig) {
            const std::string strText = VoteText("CGovernanceManager::ProcessVote -- Old invalid vote ", vote);
            LogPrintCategory(nullptr, "%s\n", strText);
            exception = CGovernanceException(strText, GOVERNANCE_EXCEPTION_PERMANENT_ERROR, 20);
            return false;
        }

        auto it = mapGovernanceObjects.find(nHashParent);
        if (it == mapGovernanceObjects.end()) {
            const std::string strText = VoteText("CGovernanceManager::ProcessVote -- Unknown parent object ", vote);
            exception = CGovernanceException(strText, GOVERNANCE_EXCEPTION_WARNING, 0);
            const bool fInserted =
                cacheOrphanVotes.Insert(nHashParent, std::make_pair(vote, GetAdjustedTime() + GOVERNANCE_ORPHAN_EXPIRATION_TIME));
            // If the vote was not newly stored, the function leaves here and the parent is not
            // requested again on its account.
            if (!fInserted) {
                LogPrintCategory("gobject", "%s\n", strText);
                return false;
            }
            // Asked below, once the lock is released.
            LogPrintCategory(nullptr, "%s\n", strText);
        } else {
            CGovernanceObject& govobj = it->second;
            if (govobj.IsSetCachedDelete() || govobj.IsSetExpired()) {
                LogPrintCategory("gobject", "CGovernanceObject::ProcessVote -- ignoring vote for expired or deleted object, hash = %s\n",
                                 nHashParent.ToString());
                return false;
            }
            const bool fOk = govobj.ProcessVote(pfrom, vote, exception, connman);
            if (fOk) {
                // Indexed only after the object has taken the vote, because HoldsVote and
                // WriteVoteTo follow this pointer and then look in the object's own vote file.
                cacheVoteObjects.Insert(nHashVote, &govobj);
                if (govobj.GetObjectType() == GOVERNANCE_OBJECT_WATCHDOG) {
                    governance::NoteWatchdogVote(vote.vinMasternode.prevout, 0);
                    LogPrintCategory("gobject", "CGovernanceObject::ProcessVote -- GOVERNANCE_OBJECT_WATCHDOG vote for %s\n",
                                     nHashParent.ToString());
                }
            }
            return fOk;
        }
    }
    RequestGovernanceObject(pfrom, nHashParent, connman);
    return false;
}

// Tells whether the masternode behind a trigger or watchdog stays under its allowed rate.
// Timestamps are tested first, then the rate is worked out as if the object had been accepted.
// Nothing is recorded but the failure mark, and that only when fRecordFailure is set; the
// timestamps themselves are added by RecordMasternodeRate. A caller that already holds cs must
// hold g_chainLock as well, or the lock order is reversed.
bool CGovernanceManager::MasternodeRateCheck(const CGovernanceObject& govobj, bool fRecordFailure, bool fAlwaysCompute,
                                             bool& fPassedOnStatus)
{
    // The cycle seconds need the chain, whose lock comes first.
    const int nHeight = ActiveHeight();
    LockGuard<RecursiveMutex> lock(cs);
    fPassedOnStatus = false;
    const int32_t nType = govobj.GetObjectType();
    // Until masternode sync has finished, or while the checks are switched off, everything passes,
    // even objects with timestamps that would be refused below.
    if (!governance::IsMasternodeSyncFinished() || !fRateChecksOn) return true;
    if (nType != GOVERNANCE_OBJECT_TRIGGER && nType != GOVERNANCE_OBJECT_WATCHDOG) return true;

    const int64_t nTime = govobj.GetCreationTime();
    const int64_t nNow = GetAdjustedTime();
    const int64_t nCycleSeconds = GetCycleSeconds(nHeight);
    const std::string strHash = govobj.ComputeHash().ToString();
    const COutPoint& outpoint = govobj.GetMasternodeVin().prevout;

    // Two full cycles back is the limit: with a cycle of 6000 seconds, an object aged 12000
    // seconds passes and one aged 12001 is refused.
    if (nTime < nNow - 2 * nCycleSeconds) {
        LogPrintCategory(nullptr,
                         "CGovernanceManager::MasternodeRateCheck -- object %s rejected due to too old timestamp, masternode vin = %s, timestamp = %d, current time = %d\n",
                         strHash, outpoint.ToHashIndexString(), nTime, nNow);
        return false;
    }
    if (nTime > nNow + GOVERNANCE_WATCHDOG_FRESH_SECONDS) {
        LogPrintCategory(nullptr,
                         "CGovernanceManager::MasternodeRateCheck -- object %s rejected due to too new (future) timestamp, masternode vin = %s, timestamp = %d, current time = %d\n",
                         strHash, outpoint.ToHashIndexString(), nTime, nNow);
        return false;
    }

    auto it = mapMasternodeRates.find(outpoint);
    // A masternode with no accepted trigger or watchdog on record has no rate to exceed.
    if (it == mapMasternodeRates.end()) return true;
    // The shortcut trusts the last recorded status and skips the calculation; fPassedOnStatus
    // tells the caller so, who can then ask again with fAlwaysCompute set.
    if (it->second.fWithinRate && !fAlwaysCompute) {
        fPassedOnStatus = true;
        return true;
    }

    // This is a copy, so adding the candidate's time does not touch the record. Working on a
    // reference would count an object once per check and again on acceptance.
    CTimestampRing ring = nType == GOVERNANCE_OBJECT_TRIGGER ? it->second.triggerBuffer : it->second.watchdogBuffer;
    // Triggers are measured per superblock cycle and watchdogs per hour. The factor 2.2 leaves a
    // little slack above two: two watchdogs an hour are about 0.00056 per second and pass under
    // the limit of 0.00061, while three are about 0.00083 and fail.
    const double dMaxRate = nType == GOVERNANCE_OBJECT_TRIGGER ? 2.2 / static_cast<double>(nCycleSeconds) : 2.2 / 3600.0;
    ring.Add(nTime);
    const double dRate = ring.Rate();
    if (dRate < dMaxRate) return true;

    LogPrintCategory(nullptr,
                     "CGovernanceManager::MasternodeRateCheck -- Rate too high: object hash = %s, masternode vin = %s, object timestamp = %d, rate = %f, max rate = %f\n",
                     strHash, outpoint.ToHashIndexString(), nTime, dRate, dMaxRate);
    // Clearing the status closes the shortcut above, so later checks compute the rate until
    // RecordMasternodeRate sets the status again.
    if (fRecordFailure) it->second.fWithinRate = false;
    return false;
}

// Forces the calculation, so the shortcut cannot be taken and its flag can be dropped.
bool CGovernanceManager::MasternodeRateCheck(const CGovernanceObject& govobj, bool fRecordFailure)
{
    bool fPassedOnStatus = false;
    return MasternodeRateCheck(govobj, fRecordFailure, true, fPassedOnStatus);
}

// Adds an accepted object's time to its masternode's record, creating the record on first use, and
// restores the good status. Takes no lock itself, so the caller must hold cs.
void CGovernanceManager::RecordMasternodeRate(const CGovernanceObject& govobj)
{
    const int32_t nType = govobj.GetObjectType();
    if (nType != GOVERNANCE_OBJECT_TRIGGER && nType != GOVERNANCE_OBJECT_WATCHDOG) return;
    CMasternodeObjectRates& rates = mapMasternodeRates[govobj.GetMasternodeVin().prevout];
    const int64_t nTime = govobj.GetCreationTime();
    if (nType == GOVERNANCE_OBJECT_TRIGGER) {
        rates.triggerBuffer.Add(nTime);
    } else {
        rates.watchdogBuffer.Add(nTime);
    }
    // Objects stamped this far in the future are remembered by hash; IsScheduledForRelay reads the
    // same set.
    if (nTime > GetTime() + GOVERNANCE_RELAY_AGAIN_SECONDS) setScheduledRelays.insert(govobj.ComputeHash());
    rates.fWithinRate = true;
}

// Hands a newly stored object the votes that arrived before it. Accepted votes are indexed,
// relayed and removed from the waiting list, and expired ones are removed unprocessed. A vote that
// fails stays until ExpireOrphanVotes drops it. govobj must be the entry in mapGovernanceObjects,
// since its address is kept.
void CGovernanceManager::ApplyOrphanVotes(CGovernanceObject& govobj, CGovernanceException& exception, CConnman& connman)
{
    (void)exception;
    const uint256 nHash = govobj.ComputeHash();
    std::vector<std::pair<CGovernanceVote, int64_t>> pairs;
    // The votes are copied out first, which lets the loop erase from the cache while it walks
    // them.
    cacheOrphanVotes.ValuesOf(nHash, pairs);
    // MasternodeRateCheck reads this same flag under cs, so the caller must hold cs for the whole
    // call.
    CRateChecksOff off(fRateChecksOn);
    const int64_t nNow = GetAdjustedTime();
    for (const auto& pair : pairs) {
        if (pair.second < nNow) {
            cacheOrphanVotes.Erase(nHash, pair);
            continue;
        }
        CGovernanceException voteException;
        if (govobj.ProcessVote(nullptr, pair.first, voteException, connman)) {
            cacheVoteObjects.Insert(pair.first.ComputeHash(), &govobj);
            pair.first.Relay(connman);
            cacheOrphanVotes.Erase(nHash, pair);
        }
    }
}

// Parks an object whose masternode is not known, with a deadline and the peer that sent it.
// Returns false once the masternode has GOVERNANCE_MAX_AWAITING_PER_MASTERNODE objects waiting;
// below that limit, an object already waiting gives true and is not counted twice.
bool CGovernanceManager::AddObjectAwaitingMasternode(const CGovernanceObject& govobj, int32_t nPeerId)
{
    LockGuard<RecursiveMutex> lock(cs);
    const COutPoint& outpoint = govobj.GetMasternodeVin().prevout;
    int& nCount = mapAwaitingCountByMasternode[outpoint];
    if (nCount >= GOVERNANCE_MAX_AWAITING_PER_MASTERNODE) return false;
    const uint256 nHash = govobj.ComputeHash();
    if (mapObjectsAwaitingMasternode.count(nHash)) return true;
    ++nCount;
    COrphanExpiration expiration;
    expiration.nExpirationTime = GetAdjustedTime() + GOVERNANCE_ORPHAN_EXPIRATION_TIME;
    expiration.nPeerId = nPeerId;
    mapObjectsAwaitingMasternode.emplace(std::piecewise_construct, std::forward_as_tuple(nHash),
                                         std::forward_as_tuple(govobj, expiration));
    return true;
}

// Keeps the count per masternode equal to the number of its waiting objects and drops the counter
// at zero, so the map does not fill with idle entries. The count comes first because the outpoint
// is read from the entry about to be erased. The caller holds cs.
void CGovernanceManager::EraseObjectAwaitingMasternode(
    std::map<uint256, std::pair<CGovernanceObject, COrphanExpiration>>::iterator it)
{
    auto itCount = mapAwaitingCountByMasternode.find(it->second.first.GetMasternodeVin().prevout);
    if (itCount != mapAwaitingCountByMasternode.end() && --itCount->second <= 0) mapAwaitingCountByMasternode.erase(itCount);
    mapObjectsAwaitingMasternode.erase(it);
}

// Tests each parked object again. A valid one is added and unparked, one that fails for a reason
// other than a missing masternode is dropped, and one still lacking its masternode waits until its
// deadline.
void CGovernanceManager::RetryObjectsAwaitingMasternode(CConnman& connman)
{
    LockGuard<RecursiveMutex> lockMain(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs);
    const int64_t nNow = GetAdjustedTime();
    CRateChecksOff off(fRateChecksOn);
    for (auto it = mapObjectsAwaitingMasternode.begin(); it != mapObjectsAwaitingMasternode.end();) {
        // Fetched in advance because erasing an entry invalidates its own iterator, while the
        // iterators of other map entries stay good.
        auto itNext = std::next(it);
        // An object whose masternode never showed up is dropped without charging its relayer:
        // our own list may be the incomplete one.
        if (it->second.second.nExpirationTime < nNow) {
            EraseObjectAwaitingMasternode(it);
            it = itNext;
            continue;
        }
        std::string strError;
        bool fMissingMasternode = false;
        bool fMissingConfirmations = false;
        CGovernanceObject& govobj = it->second.first;
        if (govobj.CheckLocalValidity(strError, fMissingMasternode, fMissingConfirmations, true)) {
            // govobj refers into the parked entry, so the entry may be erased only after this
            // call.
            AddGovernanceObject(govobj, connman, nullptr);
            EraseObjectAwaitingMasternode(it);
        } else if (!fMissingMasternode) {
            EraseObjectAwaitingMasternode(it);
        }
        it = itNext;
    }
}

// Covers votes held inside the stored objects themselves, unlike cacheOrphanVotes, whose votes
// have no known parent object.
void CGovernanceManager::RetryVotesAwaitingMasternode(CConnman& connman)
{
    LockGuard<RecursiveMutex> lockMain(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs);
    CRateChecksOff off(fRateChecksOn);
    for (auto& entry : mapGovernanceObjects) entry.second.CheckOrphanVotes(connman);
}

void CGovernanceManager::ExpireOrphanVotes()
{
    LockGuard<RecursiveMutex> lock(cs);
    const int64_t nNow = GetAdjustedTime();
    // Works from a copy of the list, because Erase changes the list that would otherwise be
    // walked.
    const std::vector<OrphanVoteByParent::Item> items(cacheOrphanVotes.GetItemList().begin(),
                                                      cacheOrphanVotes.GetItemList().end());
    for (const auto& item : items) {
        // The whole item is passed, not just the parent hash, as several votes can wait under one
        // parent with different deadlines.
        if (item.second.second < nNow) cacheOrphanVotes.Erase(item.first, item.second);
    }
}

// Stores a copy; if the hash is already postponed, emplace keeps the earlier entry.
void CGovernanceManager::PostponeObject(const CGovernanceObject& govobj)
{
    LockGuard<RecursiveMutex> lock(cs);
    mapObjectsAwaitingConfirmations.emplace(std::piecewise_construct, std::forward_as_tuple(govobj.ComputeHash()),
                                            std::forward_as_tuple(govobj));
}

// Keeps the whole vote rather than its hash alone, because ProcessVote also compares the signature
// before it refuses a repeat.
void CGovernanceManager::AddRejectedVote(const CGovernanceVote& vote)
{
    LockGuard<RecursiveMutex> lock(cs);
    cacheRejectedVotes.Insert(vote.ComputeHash(), vote);
}

// Returns null for an unknown hash. The pointer leads into the map and outlives the lock taken
// here, so it is good only until that entry is erased.
CGovernanceObject* CGovernanceManager::FindObject(const uint256& nHash)
{
    LockGuard<RecursiveMutex> lock(cs);
    auto it = mapGovernanceObjects.find(nHash);
    return it == mapGovernanceObjects.end() ? nullptr : &it->second;
}

// Counts postponed objects as held, which matches what WriteObjectTo can serve. Objects waiting
// for their masternode are not counted.
bool CGovernanceManager::HoldsObject(const uint256& nHash) const
{
    LockGuard<RecursiveMutex> lock(cs);
    return mapGovernanceObjects.count(nHash) != 0 || mapObjectsAwaitingConfirmations.count(nHash) != 0;
}

bool CGovernanceManager::HoldsVote(const uint256& nHash) const
{
    LockGuard<RecursiveMutex> lock(cs);
    CGovernanceObject* pObj = nullptr;
    // The index only says which object took the vote; the object's vote file has the last word on
    // whether it is still there.
    return cacheVoteObjects.Lookup(nHash, pObj) && pObj->GetVoteFile().HasVote(nHash);
}

// Looks among accepted objects first, then postponed ones. On false, nothing has been written to
// the stream.
bool CGovernanceManager::WriteObjectTo(const uint256& nHash, CDataStream& ss) const
{
    LockGuard<RecursiveMutex> lock(cs);
    auto it = mapGovernanceObjects.find(nHash);
    if (it != mapGovernanceObjects.end()) {
        ss << it->second;
        return true;
    }
    auto itPostponed = mapObjectsAwaitingConfirmations.find(nHash);
    if (itPostponed == mapObjectsAwaitingConfirmations.end()) return false;
    ss << itPostponed->second;
    return true;
}

// Fetches the vote completely before writing, so a miss in either the index or the vote file
// leaves the stream untouched.
bool CGovernanceManager::WriteVoteTo(const uint256& nHash, CDataStream& ss) const
{
    LockGuard<RecursiveMutex> lock(cs);
    CGovernanceObject* pObj = nullptr;
    if (!cacheVoteObjects.Lookup(nHash, pObj)) return false;
    CGovernanceVote vote;
    if (!pObj->GetVoteFile().GetVote(nHash, vote)) return false;
    ss << vote;
    return true;
}

// The bound is inclusive, so an object created exactly at nMoreThanTime is listed. The pointers
// lead into the map and must not be used after their entries are gone.
std::vector<const CGovernanceObject*> CGovernanceManager::ListObjectsSince(int64_t nMoreThanTime) const
{
    LockGuard<RecursiveMutex> lock(cs);
    std::vector<const CGovernanceObject*> result;
    for (const auto& entry : mapGovernanceObjects) {
        if (entry.second.GetCreationTime() >= nMoreThanTime) result.push_back(&entry.second);
    }
    return result;
}

std::vector<CGovernanceVote> CGovernanceManager::ListVotes(const uint256& nParentHash) const
{
    LockGuard<RecursiveMutex> lock(cs);
    auto it = mapGovernanceObjects.find(nParentHash);
    if (it == mapGovernanceObjects.end()) return {};
    return it->second.GetVoteFile().GetVotes();
}

// Rebuilds votes from each masternode's record, one per signal, instead of returning the stored
// votes as ListVotes does. Outpoint, parent, signal, outcome and time are filled in here, but no
// signature is copied.
std::vector<CGovernanceVote> CGovernanceManager::ListCurrentVotes(const uint256& nParentHash,
                                                                  const COutPoint& mnCollateralOutpointFilter) const
{
    LockGuard<RecursiveMutex> lock(cs);
    std::vector<CGovernanceVote> result;
    auto it = mapGovernanceObjects.find(nParentHash);
    if (it == mapGovernanceObjects.end()) return result;

    std::vector<COutPoint> outpoints;
    // A null filter means all listed masternodes. A filter naming an unknown masternode leaves the
    // list empty, and so the result too.
    if (mnCollateralOutpointFilter.IsNull()) {
        outpoints = governance::ListMasternodes();
    } else if (governance::HasMasternode(mnCollateralOutpointFilter)) {
        outpoints.push_back(mnCollateralOutpointFilter);
    }
    // Sorting makes the output order depend on the outpoints, not on the order of the masternode
    // list.
    std::sort(outpoints.begin(), outpoints.end());
    for (const COutPoint& outpoint : outpoints) {
        GovernanceVoteRecord record;
        if (!it->second.GetVoteRecord(outpoint, record)) continue;
        for (const auto& signal : record) {
            CGovernanceVote vote(outpoint, nParentHash, signal.first, signal.second.nOutcome);
            vote.nTime = signal.second.nCreationTime;
            result.push_back(vote);
        }
    }
    return result;
}

int CGovernanceManager::CountIndexedVotes() const
{
    LockGuard<RecursiveMutex> lock(cs);
    return static_cast<int>(cacheVoteObjects.GetCount());
}

std::string CGovernanceManager::SummaryString() const
{
    LockGuard<RecursiveMutex> lock(cs);
    int nProposals = 0, nTriggers = 0, nWatchdogs = 0, nOther = 0;
    for (const auto& entry : mapGovernanceObjects) {
        switch (entry.second.GetObjectType()) {
        case GOVERNANCE_OBJECT_PROPOSAL: ++nProposals; break;
        case GOVERNANCE_OBJECT_TRIGGER: ++nTriggers; break;
        case GOVERNANCE_OBJECT_WATCHDOG: ++nWatchdogs; break;
        default: ++nOther; break;
        }
    }
    // Watchdogs are shown as stored objects over entries in the expiry map; the two figures are
    // counted separately and may differ.
    return FormatToString("Governance Objects: %d (Proposals: %d, Triggers: %d, Watchdogs: %d/%d, Other: %d; Erased: %d), Votes: %d",
                     static_cast<int>(mapGovernanceObjects.size()), nProposals, nTriggers, nWatchdogs,
                     static_cast<int>(mapWatchdogExpiry.size()), nOther, static_cast<int>(mapErasedObjectExpiry.size()),
                     static_cast<int>(cacheVoteObjects.GetCount()));
}

bool CGovernanceManager::AreRateChecksEnabled() const
{
    LockGuard<RecursiveMutex> lock(cs);
    return fRateChecksOn;
}

uint256 CGovernanceManager::GetCurrentWatchdogHash() const
{
    LockGuard<RecursiveMutex> lock(cs);
    return hashCurrentWatchdog;
}

bool CGovernanceManager::IsAwaitingMasternode(const uint256& nHash) const
{
    LockGuard<RecursiveMutex> lock(cs);
    return mapObjectsAwaitingMasternode.count(nHash) != 0;
}

bool CGovernanceManager::IsPostponed(const uint256& nHash) const
{
    LockGuard<RecursiveMutex> lock(cs);
    return mapObjectsAwaitingConfirmations.count(nHash) != 0;
}

bool CGovernanceManager::IsScheduledForRelay(const uint256& nHash) const
{
    LockGuard<RecursiveMutex> lock(cs);
    return setScheduledRelays.count(nHash) != 0;
}

// Resets the manager to its starting state under one lock, so no other thread sees it half
// emptied.
void CGovernanceManager::Clear()
{
    LockGuard<RecursiveMutex> lock(cs);
    // Goes before mapGovernanceObjects, whose entries these raw pointers lead to.
    cacheVoteObjects.Clear();
    cacheRejectedVotes.Clear();
    cacheOrphanVotes.Clear();
    mapGovernanceObjects.clear();
    mapErasedObjectExpiry.clear();
    mapObjectsAwaitingMasternode.clear();
    mapAwaitingCountByMasternode.clear();
    mapObjectsAwaitingConfirmations.clear();
    setScheduledRelays.clear();
    mapWatchdogExpiry.clear();
    hashCurrentWatchdog = uint256();
    nCurrentWatchdogTime = 0;
    mapMasternodeRates.clear();
    setAwaitedObjects.clear();
    setAwaitedVotes.clear();
    fRateChecksOn = true;
    cacheVoteSignatures.Clear();
    mapAskedRecently.clear();
    nCachedBlockHeight = 0;
}

// Connects the shared view to the global manager through callbacks that take cs inside the methods
// they call. The hash given to addRejectedVote is ignored, since AddRejectedVote computes it from
// the vote.
void InstallGovernanceManagerView()
{
    CGovernanceManagerAnswers answers;
    answers.rateChecksOn = [] { return g_governanceManager.AreRateChecksEnabled(); };
    answers.addRejectedVote = [](const uint256&, const CGovernanceVote& vote) { g_governanceManager.AddRejectedVote(vote); };
    SetGovernanceManagerAnswers(answers);
}
