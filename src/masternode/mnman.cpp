/*
 * Keeps the list of known masternodes, keyed by collateral outpoint, and answers lookups, counts,
 * ranks for a block and the next masternode to pay. UpdatedBlockTip supplies the cached height
 * that the queue and the maintenance work with. CheckAndRemove is the periodic pass: it refreshes
 * states, drops spent entries, queues recovery requests that PopScheduledConnection hands out, and
 * prunes old bookkeeping. The shared maps are guarded by cs; where several locks are needed the
 * order is g_chainLock, then cs, then an entry's own cs. InstallMasternodeListAnswers connects the
 * list to the records and the sync at start-up.
 */
#include <masternode/mnman.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <masternode/mnhooks.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <script/standard.h>
#include <spork/spork.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/time.h>
#include <util/timedata.h>
#include <util/tinyformat.h>

#include <algorithm>
#include <cstring>

const std::string CMasternodeMan::SERIALIZATION_VERSION_STRING = "CMasternodeMan-Version-7";

CMasternodeMan mnodeman;

namespace {

// -1 stands for the payments' current minimum; other values pass through unchanged. With no
// payments hook installed, -1 becomes 70206.
int ResolveProtocol(int nProtocolVersion)
{
    return nProtocolVersion == -1 ? mnhooks::MinPaymentProtocol() : nProtocolVersion;
}

} // namespace

// ---- Hooks ---------------------------------------------------------------------------------

bool CMasternodeMan::IsListSynced() const
{
    // An installed hook overrides the global sync object, which answers only when the hook is
    // empty. The next three methods work the same way.
    const auto f = listHooks.Get().isListSynced;
    return f ? f() : g_masternodeSync.IsMasternodeListSynced();
}

bool CMasternodeMan::IsWinnersListSynced() const
{
    const auto f = listHooks.Get().isWinnersListSynced;
    return f ? f() : g_masternodeSync.IsWinnersListSynced();
}

bool CMasternodeMan::IsSynced() const
{
    const auto f = listHooks.Get().isSynced;
    return f ? f() : g_masternodeSync.IsSynced();
}

bool CMasternodeMan::IsBlockchainSynced() const
{
    const auto f = listHooks.Get().isBlockchainSynced;
    return f ? f() : g_masternodeSync.IsBlockchainSynced();
}

bool CMasternodeMan::LocalMasternode(COutPoint& outpoint, CNetworkEndpoint& service, CKey& key, CPubKey& pubKey) const
{
    const auto f = listHooks.Get().localMasternode;
    // There is no fallback here: without a hook the answer is false and the output parameters keep
    // their values.
    return f && f(outpoint, service, key, pubKey);
}

bool CMasternodeMan::BlockHashAtHeight(uint256& hash, int nHeight) const
{
    const auto f = listHooks.Get().blockHashAtHeight;
    return f ? f(hash, nHeight) : GetBlockHashAtHeight(hash, nHeight);
}

void CMasternodeMan::SetRankCacheEnabled(bool fEnabled)
{
    LockGuard<RecursiveMutex> lock(cs);
    fRankCacheEnabled = fEnabled;
    // Dropped on every switch, so that turning the cache on again starts empty.
    DropRankCache();
}

// ---- Lookups, counts, updates --------------------------------------------------------------

bool CMasternodeMan::Add(const CMasternode& mn)
{
    LockGuard<RecursiveMutex> lock(cs);
    const COutPoint outpoint = mn.vin.prevout;
    // The first entry for an outpoint wins; a second one is refused, not merged, and changes
    // neither count nor flags.
    if (mapMasternodeEntries.count(outpoint)) return false;
    LogPrintCategory("masternode", "CMasternodeMan::Add -- Adding new Masternode: addr=%s, %i now\n", mn.addr.ToString(),
                     mapMasternodeEntries.size() + 1);
    mapMasternodeEntries.emplace(outpoint, mn);
    // nEntryCount mirrors the map's size and must be set wherever entries are added or erased.
    nEntryCount = static_cast<int>(mapMasternodeEntries.size());
    // Remembered until NotifyListChanges has told the governance hooks.
    fEntriesAdded = true;
    DropRankCache();
    return true;
}

bool CMasternodeMan::HasMasternode(const COutPoint& outpoint) const
{
    LockGuard<RecursiveMutex> lock(cs);
    return mapMasternodeEntries.count(outpoint) > 0;
}

// Takes no lock itself. The pointer leads into the map, so the caller must hold cs for as long as
// it uses it and must not erase the entry meanwhile.
CMasternode* CMasternodeMan::FindEntry(const COutPoint& outpoint)
{
    const auto it = mapMasternodeEntries.find(outpoint);
    return it == mapMasternodeEntries.end() ? nullptr : &it->second;
}

bool CMasternodeMan::GetMasternodeCopy(const COutPoint& outpoint, CMasternode& mnRet) const
{
    LockGuard<RecursiveMutex> lock(cs);
    const auto it = mapMasternodeEntries.find(outpoint);
    if (it == mapMasternodeEntries.end()) return false;
    // Handing out a copy lets the caller go on after cs is released, even if the entry is removed.
    mnRet = it->second;
    return true;
}

bool CMasternodeMan::LookupMasternodeInfo(const COutPoint& outpoint, CMasternodeInfo& infoRet) const
{
    LockGuard<RecursiveMutex> lock(cs);
    const auto it = mapMasternodeEntries.find(outpoint);
    if (it == mapMasternodeEntries.end()) return false;
    infoRet = it->second.GetInfo();
    return true;
}

bool CMasternodeMan::LookupMasternodeInfoByKey(const CPubKey& pubKeyMasternode, CMasternodeInfo& infoRet) const
{
    LockGuard<RecursiveMutex> lock(cs);
    // The map is ordered by outpoint, not by this key, hence the linear scan. If several entries
    // share the key, the first in map order is returned.
    for (const auto& item : mapMasternodeEntries) {
        if (item.second.pubKeyMasternode == pubKeyMasternode) {
            infoRet = item.second.GetInfo();
            return true;
        }
    }
    return false;
}

bool CMasternodeMan::LookupMasternodeInfoByPayee(const CScript& payee, CMasternodeInfo& infoRet) const
{
    LockGuard<RecursiveMutex> lock(cs);
    for (const auto& item : mapMasternodeEntries) {
        // The payee script is rebuilt from the collateral key's ID for each entry, so only that
        // exact form of script matches.
        const CScript script = BuildScriptForDestination(item.second.pubKeyCollateralAddress.GetID());
        if (script == payee) {
            infoRet = item.second.GetInfo();
            return true;
        }
    }
    return false;
}

void CMasternodeMan::CheckMasternodeByKey(const CPubKey& pubKeyMasternode, bool fForce)
{
    LockGuard<RecursiveMutex> lock(cs);
    for (auto& item : mapMasternodeEntries) {
        if (item.second.pubKeyMasternode == pubKeyMasternode) {
            item.second.Check(fForce);
            // Stops at the first entry with the key; further entries sharing it are not checked.
            return;
        }
    }
}

// Counts entries in whatever state, unlike CountEnabledAtProtocol. The caller holds cs.
int CMasternodeMan::CountAtProtocolLocked(int nProtocolVersion) const
{
    const int nProtocol = ResolveProtocol(nProtocolVersion);
    int nCount = 0;
    for (const auto& item : mapMasternodeEntries) {
        if (item.second.nProtocolVersion >= nProtocol) ++nCount;
    }
    return nCount;
}

int CMasternodeMan::CountAtProtocol(int nProtocolVersion) const
{
    LockGuard<RecursiveMutex> lock(cs);
    return CountAtProtocolLocked(nProtocolVersion);
}

int CMasternodeMan::CountEnabledAtProtocol(int nProtocolVersion) const
{
    // FindRandomNotInVec calls this with cs already held, which works because the mutex is
    // recursive.
    LockGuard<RecursiveMutex> lock(cs);
    const int nProtocol = ResolveProtocol(nProtocolVersion);
    int nCount = 0;
    for (const auto& item : mapMasternodeEntries) {
        if (item.second.nProtocolVersion >= nProtocol && item.second.nState == CMasternode::MASTERNODE_ENABLED) ++nCount;
    }
    return nCount;
}

bool CMasternodeMan::MarkMixingAllowed(const COutPoint& outpoint)
{
    LockGuard<RecursiveMutex> lock(cs);
    CMasternode* pmn = FindEntry(outpoint);
    if (!pmn) return false;
    // The counter moves only for a listed masternode, and the entry is stamped with the new value:
    // from 41 it goes to 42 and nLastMxq becomes 42. A higher nLastMxq thus means a more recent
    // turn.
    nMxqCount++;
    LockGuard<RecursiveMutex> lockEntry(pmn->cs);
    pmn->nLastMxq = nMxqCount;
    pmn->fMixingAllowed = true;
    return true;
}

int64_t CMasternodeMan::GetMxqCount() const
{
    LockGuard<RecursiveMutex> lock(cs);
    return nMxqCount;
}

bool CMasternodeMan::DisallowMixing(const COutPoint& outpoint)
{
    LockGuard<RecursiveMutex> lock(cs);
    CMasternode* pmn = FindEntry(outpoint);
    if (!pmn) return false;
    LockGuard<RecursiveMutex> lockEntry(pmn->cs);
    // Only the permission is withdrawn; nLastMxq keeps the entry's place in the order.
    pmn->fMixingAllowed = false;
    return true;
}

bool CMasternodeMan::BanByPoSe(const COutPoint& outpoint)
{
    LockGuard<RecursiveMutex> lock(cs);
    CMasternode* pmn = FindEntry(outpoint);
    if (!pmn) return false;
    LockGuard<RecursiveMutex> lockEntry(pmn->cs);
    // Raises the score straight to the ban level; nState is not changed by this call.
    pmn->nPoSeScore = CMasternode::POSE_BAN_SCORE;
    return true;
}

std::vector<COutPoint> CMasternodeMan::GetOutpoints() const
{
    LockGuard<RecursiveMutex> lock(cs);
    std::vector<COutPoint> outpoints;
    outpoints.reserve(mapMasternodeEntries.size());
    for (const auto& entry : mapMasternodeEntries) outpoints.push_back(entry.first);
    return outpoints;
}

void CMasternodeMan::RecordWatchdogVote(const COutPoint& outpoint, int64_t nVoteTime)
{
    LockGuard<RecursiveMutex> lock(cs);
    CMasternode* pmn = FindEntry(outpoint);
    if (!pmn) return;
    pmn->SetWatchdogVoteTime(nVoteTime);
    // Two times are kept: the entry gets the vote's own time, the list gets this node's clock at
    // the moment of recording. IsWatchdogActive uses the second, so it measures how long ago a
    // vote arrived here.
    nLastWatchdogVoteTime = GetTime();
}

bool CMasternodeMan::RecordGovernanceVote(const COutPoint& outpoint, const uint256& hashObject)
{
    LockGuard<RecursiveMutex> lock(cs);
    CMasternode* pmn = FindEntry(outpoint);
    if (!pmn) return false;
    pmn->RecordGovernanceVote(hashObject);
    return true;
}

void CMasternodeMan::ForgetGovernanceObject(const uint256& hashObject)
{
    LockGuard<RecursiveMutex> lock(cs);
    // Runs over the whole list, since the votes are stored per masternode and any entry may hold
    // the object.
    for (auto& item : mapMasternodeEntries) item.second.ForgetGovernanceObject(hashObject);
}

bool CMasternodeMan::IsWatchdogActive() const
{
    LockGuard<RecursiveMutex> lock(cs);
    return MasternodeSecondsBetween(nLastWatchdogVoteTime, GetTime()) <= CMasternode::WATCHDOG_MAX_SECONDS;
}

bool CMasternodeMan::IsPingedWithin(const COutPoint& outpoint, int nSeconds, int64_t nTimeToCheckAt) const
{
    LockGuard<RecursiveMutex> lock(cs);
    const auto it = mapMasternodeEntries.find(outpoint);
    if (it == mapMasternodeEntries.end()) return false;
    // -1 means now, in network-adjusted time.
    return it->second.PingedWithin(nSeconds, nTimeToCheckAt == -1 ? GetAdjustedTime() : nTimeToCheckAt);
}

void CMasternodeMan::SetLastPing(const COutPoint& outpoint, const CMasternodePing& ping)
{
    LockGuard<RecursiveMutex> lock(cs);
    CMasternode* pmn = FindEntry(outpoint);
    if (!pmn) return;
    // The ping lives in up to three places: the entry, the seen pings and the stored copy of the
    // announcement. All are brought up to date here, and the hash taken under the entry's lock
    // finds the third.
    uint256 hashAnnouncement;
    {
        LockGuard<RecursiveMutex> lockEntry(pmn->cs);
        pmn->lastPing = ping;
        hashAnnouncement = pmn->GetAnnouncementHash();
    }
    if (ping.fWatchdogCurrent) RecordWatchdogVote(ping.vin.prevout, ping.sigTime);
    // emplace leaves a ping with the same hash as it is.
    mapSeenPings.emplace(ping.GetHash(), ping);
    const auto it = mapSeenAnnouncements.find(hashAnnouncement);
    if (it != mapSeenAnnouncements.end()) it->second.second.lastPing = ping;
}

// The caller holds cs. The counters and the rank cache go together with the maps, because they
// describe entries that no longer exist.
void CMasternodeMan::ClearListLocked()
{
    mapMasternodeEntries.clear();
    nEntryCount = 0;
    mListRequestsFromPeers.clear();
    mListRequestsToPeers.clear();
    mEntryRequestsToPeers.clear();
    mapSeenAnnouncements.clear();
    mapSeenPings.clear();
    nMxqCount = 0;
    nLastWatchdogVoteTime = 0;
    DropRankCache();
}

void CMasternodeMan::ClearList()
{
    LockGuard<RecursiveMutex> lock(cs);
    ClearListLocked();
}

std::string CMasternodeMan::SummaryString() const
{
    // Takes no lock itself, so a caller should hold cs, as CheckAndRemove does.
    return FormatToString("Masternodes: %d, peers who asked us for Masternode list: %d, peers we asked for Masternode "
                          "list: %d, entries in Masternode list we asked for: %d, nMxqCount: %d",
                          mapMasternodeEntries.size(), mListRequestsFromPeers.size(), mListRequestsToPeers.size(),
                          mEntryRequestsToPeers.size(), nMxqCount);
}

void CMasternodeMan::ForgetSeenAnnouncement(const uint256& hashAnnouncement)
{
    LockGuard<RecursiveMutex> lock(cs);
    mapSeenAnnouncements.erase(hashAnnouncement);
}

void CMasternodeMan::UpdateSeenAnnouncementPing(const uint256& hashAnnouncement, const CMasternodePing& ping)
{
    LockGuard<RecursiveMutex> lock(cs);
    // An announcement that is not held is not created; the ping is then dropped.
    const auto it = mapSeenAnnouncements.find(hashAnnouncement);
    if (it != mapSeenAnnouncements.end()) it->second.second.lastPing = ping;
}

void CMasternodeMan::AddSeenPing(const uint256& hashPing, const CMasternodePing& ping)
{
    LockGuard<RecursiveMutex> lock(cs);
    mapSeenPings.emplace(hashPing, ping);
}

void CMasternodeMan::AddDirtyGovernanceObject(const uint256& hashObject)
{
    LockGuard<RecursiveMutex> lock(cs);
    // Hashes are appended without looking for duplicates, so one object may appear several times.
    vecDirtyGovernanceObjects.push_back(hashObject);
}

std::vector<uint256> CMasternodeMan::TakeDirtyGovernanceObjectHashes()
{
    LockGuard<RecursiveMutex> lock(cs);
    std::vector<uint256> vecResult;
    // Swapping with an empty vector hands over the hashes and clears the list in one step under
    // the lock, so none is lost or delivered twice.
    vecResult.swap(vecDirtyGovernanceObjects);
    return vecResult;
}

// ---- Ranks and payment queue ---------------------------------------------------------------

bool CMasternodeMan::ScoreMasternodes(const uint256& blockHash, ScoredList& scoredRet, int nMinProtocol)
{
    // The caller holds cs and must keep it while using the result, which points at entries inside
    // the map.
    scoredRet.clear();
    if (!IsListSynced() || mapMasternodeEntries.empty()) return false;
    for (const auto& item : mapMasternodeEntries) {
        // Left out before ranking, so the same masternode can have different ranks under different
        // protocol floors.
        if (item.second.nProtocolVersion < nMinProtocol) continue;
        scoredRet.emplace_back(item.second.CalculateScore(blockHash), &item.second);
    }
    // Highest score first; on equal scores the larger outpoint comes first. The tie rule makes the
    // order depend only on the entries themselves: scores 7, 9, 9 give the 9 with the larger
    // outpoint, the other 9, then 7.
    std::sort(scoredRet.begin(), scoredRet.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return b.first < a.first;
        return b.second->vin.prevout < a.second->vin.prevout;
    });
    return !scoredRet.empty();
}

// Takes a snapshot of the per-entry values that the rank cache treats as deciding a ranking.
// Comparing snapshots shows a change inside an entry, which does not call DropRankCache as adding
// or removing one does.
CMasternodeMan::ScoreInputs CMasternodeMan::CurrentScoreInputs() const
{
    ScoreInputs inputs;
    inputs.reserve(mapMasternodeEntries.size());
    for (const auto& item : mapMasternodeEntries) {
        LockGuard<RecursiveMutex> lockEntry(item.second.cs);
        inputs.emplace_back(item.first, item.second.nProtocolVersion, item.second.hashCollateralConfirmedBlock);
    }
    return inputs;
}

bool CMasternodeMan::RankedOutpoints(const uint256& blockHash, int nMinProtocol,
                                     std::vector<std::pair<arith_uint256, COutPoint>>& rankedRet)
{
    rankedRet.clear();
    // With the cache off, the ranking is computed afresh and nothing is stored.
    if (!fRankCacheEnabled) {
        ScoredList scored;
        if (!ScoreMasternodes(blockHash, scored, nMinProtocol)) return false;
        rankedRet.reserve(scored.size());
        // Outpoints replace the pointers, so the result stays usable after cs is released.
        for (const auto& s : scored) rankedRet.emplace_back(s.first, s.second->vin.prevout);
        return true;
    }
    if (!IsListSynced() || mapMasternodeEntries.empty()) return false;

    // The score also follows the deployment flag, so it is part of the key.
    const RankCacheKey key{blockHash, nMinProtocol, fFeeDeploymentLockedIn.load()};
    // Taken before scoring and under the same hold of cs, so the stored inputs belong to the
    // stored ranking.
    ScoreInputs inputs = CurrentScoreInputs();
    const auto it = mapRankCache.find(key);
    // The key alone is not enough: a hit counts only if the entries still have the values they
    // were ranked with. Otherwise the ranking is redone and replaces the old one under the same
    // key.
    if (it != mapRankCache.end() && it->second.inputs == inputs) {
        rankedRet = it->second.scored;
        return !rankedRet.empty();
    }

    ScoredList scored;
    if (!ScoreMasternodes(blockHash, scored, nMinProtocol)) return false;
    rankedRet.reserve(scored.size());
    for (const auto& s : scored) rankedRet.emplace_back(s.first, s.second->vin.prevout);
    // Bounds the memory by emptying the whole cache once it is full, so no record of age is
    // needed.
    if (mapRankCache.size() >= RANK_CACHE_MAX) mapRankCache.clear();
    mapRankCache[key] = CachedScores{std::move(inputs), rankedRet};
    return true;
}

bool CMasternodeMan::RankedAtHeight(const char* strFunc, int nBlockHeight, int nMinProtocol,
                                    std::vector<std::pair<arith_uint256, COutPoint>>& rankedRet)
{
    // Common front part of the three rank queries: checks the sync, turns the height into a block
    // hash and ranks by it. strFunc only names the caller in the log.
    rankedRet.clear();
    if (!IsListSynced()) return false;
    // On a chain shorter than the callers' look-back the height is negative: no block there, nothing to report.
    if (nBlockHeight < 0) return false;
    uint256 blockHash;
    // Looked up before cs is taken, so this method does not hold the list's lock while it asks for
    // the block.
    if (!BlockHashAtHeight(blockHash, nBlockHeight)) {
        LogPrintCategory(nullptr, "CMasternodeMan::%s -- ERROR: GetBlockHash() failed at nBlockHeight %d\n", strFunc,
                         nBlockHeight);
        return false;
    }
    LockGuard<RecursiveMutex> lock(cs);
    return RankedOutpoints(blockHash, nMinProtocol, rankedRet);
}

bool CMasternodeMan::GetMasternodeRank(const COutPoint& outpoint, int& nRankRet, int nBlockHeight, int nMinProtocol)
{
    nRankRet = -1;
    std::vector<std::pair<arith_uint256, COutPoint>> ranked;
    if (!RankedAtHeight("GetMasternodeRank", nBlockHeight, nMinProtocol, ranked)) return false;
    for (size_t i = 0; i < ranked.size(); ++i) {
        if (ranked[i].second == outpoint) {
            // Ranks count from 1: index 0 is rank 1. An outpoint that is not ranked leaves -1 and
            // gives false.
            nRankRet = static_cast<int>(i) + 1;
            return true;
        }
    }
    return false;
}

bool CMasternodeMan::GetMasternodeRanks(RankList& ranksRet, int nBlockHeight, int nMinProtocol)
{
    ranksRet.clear();
    std::vector<std::pair<arith_uint256, COutPoint>> ranked;
    if (!RankedAtHeight("GetMasternodeRanks", nBlockHeight, nMinProtocol, ranked)) return false;
    // cs was released after the ranking, so each outpoint is looked up again instead of being
    // assumed present.
    LockGuard<RecursiveMutex> lock(cs);
    int nRank = 0;
    for (const auto& r : ranked) {
        const auto it = mapMasternodeEntries.find(r.second);
        if (it == mapMasternodeEntries.end()) continue; // removed since it was ranked
        // The number grows only for entries still listed, so a removal leaves no gap: if the
        // second of three is gone, the third is reported as rank 2.
        ranksRet.emplace_back(++nRank, it->second);
    }
    return true;
}

bool CMasternodeMan::GetMasternodeByRank(int nRank, CMasternodeInfo& infoRet, int nBlockHeight, int nMinProtocol)
{
    infoRet = CMasternodeInfo();
    std::vector<std::pair<arith_uint256, COutPoint>> ranked;
    if (!RankedAtHeight("GetMasternodeByRank", nBlockHeight, nMinProtocol, ranked)) return false;
    // Valid ranks run from 1 to the number ranked. The test must come before the index below,
    // where rank 1 reads element 0.
    if (nRank < 1 || static_cast<size_t>(nRank) > ranked.size()) return false;
    LockGuard<RecursiveMutex> lock(cs);
    const auto it = mapMasternodeEntries.find(ranked[nRank - 1].second);
    if (it == mapMasternodeEntries.end()) return false;
    infoRet = it->second.GetInfo();
    return true;
}

bool CMasternodeMan::GetNextMasternodeInQueueForPayment(bool fFilterSigTime, int& nCountRet, CMasternodeInfo& infoRet)
{
    // Uses the height of the last tip given to UpdatedBlockTip.
    return GetNextMasternodeInQueueForPayment(nCachedBlockHeight, fFilterSigTime, nCountRet, infoRet);
}

bool CMasternodeMan::GetNextMasternodeInQueueForPayment(int nBlockHeight, bool fFilterSigTime, int& nCountRet,
                                                        CMasternodeInfo& infoRet)
{
    infoRet = CMasternodeInfo();
    nCountRet = 0;
    if (!IsWinnersListSynced()) return false;
    // The chain lock is taken before cs, as in CheckAndRemove and UpdateLastPaidBlocks; the
    // opposite order could deadlock with them.
    LockGuard<RecursiveMutex> lockMain(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs);
    return NextInQueueLocked(nBlockHeight, fFilterSigTime, nCountRet, infoRet);
}

bool CMasternodeMan::NextInQueueLocked(int nBlockHeight, bool fFilterSigTime, int& nCountRet, CMasternodeInfo& infoRet)
{
    // Picks the payee in two stages: the eligible entries are ordered by how long ago they were
    // paid, then a block hash chooses among the first tenth. The caller holds g_chainLock and cs.
    // The outputs are reset here too, because the method may call itself.
    infoRet = CMasternodeInfo();
    nCountRet = 0;
    const CMasternodeListHooks h = listHooks.Get();
    // Counts entries at the minimum payment protocol in any state. This number scales the age
    // filter, the confirmations needed and the size of the final group.
    const int nMnCount = CountAtProtocolLocked(-1);
    const int nMinProtocol = mnhooks::MinPaymentProtocol();
    const int64_t nNow = GetAdjustedTime();

    std::vector<std::pair<int, const CMasternode*>> candidates;
    for (const auto& item : mapMasternodeEntries) {
        const CMasternode& mn = item.second;
        // Enabled entries qualify, and those with an expired watchdog as well while spork 14 is
        // off.
        if (mn.nState != CMasternode::MASTERNODE_ENABLED &&
            !(mn.nState == CMasternode::MASTERNODE_WATCHDOG_EXPIRED && !mnhooks::IsSporkActive(SPORK_14_REQUIRE_VIGILOR_FLAG))) {
            continue;
        }
        if (mn.nProtocolVersion < nMinProtocol) continue;
        // Skips a masternode already scheduled for payment, when the hook is there to tell.
        if (h.isScheduled && h.isScheduled(mn, nBlockHeight)) continue;
        // Asks for an announcement age of 2.6 minutes per counted masternode: with 1000 of them,
        // 1000 * 2.6 * 60 = 156000 seconds, a little over 43 hours. Newer entries wait.
        if (fFilterSigTime && static_cast<double>(mn.sigTime) + nMnCount * 2.6 * 60 > static_cast<double>(nNow)) continue;
        const int nConfirmations =
            h.outpointConfirmations ? h.outpointConfirmations(item.first) : GetUnspentConfirmations(item.first);
        // The collateral needs at least as many confirmations as there are counted masternodes:
        // with 1000, an output 999 deep is passed over.
        if (nConfirmations < nMnCount) continue;
        candidates.emplace_back(mn.nLastPaidHeight, &mn);
    }
    // With 90 counted masternodes, fewer than 30 candidates trigger a second pass without the age
    // filter, which sets the count again. Passing false there means the method calls itself at
    // most once.
    nCountRet = static_cast<int>(candidates.size());

    // Too few old enough: the age filter would starve the queue.
    if (fFilterSigTime && nCountRet < nMnCount / 3) return NextInQueueLocked(nBlockHeight, false, nCountRet, infoRet);

    // Lowest last paid height first; equal heights are ordered by the smaller outpoint, so that
    // the order does not depend on the sort.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second->vin.prevout < b.second->vin.prevout;
    });

    uint256 blockHash;
    // Below height 101 there is no block to score with: the result is false, though nCountRet
    // already holds the number of candidates.
    if (nBlockHeight - 101 < 0) return false;
    if (!BlockHashAtHeight(blockHash, nBlockHeight - 101)) {
        LogPrintCategory(nullptr, "CMasternode::GetNextMasternodeInQueueForPayment -- ERROR: GetBlockHash() failed at nBlockHeight %d\n",
                         nBlockHeight - 101);
        return false;
    }

    // A tenth of the list, but never none: below ten masternodes N / 10 is 0.
    const int nTenth = std::max(1, nMnCount / 10);
    int nExamined = 0;
    arith_uint256 nHighest = 0;
    const CMasternode* pBest = nullptr;
    // With 250 counted masternodes the first 25 candidates are scored, or all if there are fewer.
    // The strict comparison keeps the earlier candidate on a tie and never picks a score of 0.
    for (const auto& c : candidates) {
        const arith_uint256 nScore = c.second->CalculateScore(blockHash);
        if (nScore > nHighest) {
            nHighest = nScore;
            pBest = c.second;
        }
        if (++nExamined >= nTenth) break;
    }
    if (pBest) infoRet = pBest->GetInfo();
    // Without a winner infoRet is still the default one set at the start, and its own flag is the
    // answer.
    return infoRet.fValid;
}

CMasternodeInfo CMasternodeMan::FindRandomNotInVec(const std::vector<COutPoint>& vecToExclude, int nProtocolVersion)
{
    LockGuard<RecursiveMutex> lock(cs);
    // Resolved once, so the count and the loop below use the same floor even if the payments'
    // minimum changes in between.
    const int nProtocol = ResolveProtocol(nProtocolVersion);
    const int nEnabled = CountEnabledAtProtocol(nProtocol);
    // Simple arithmetic on sizes: 10 enabled and 3 excluded give 7. Whether an excluded outpoint
    // is really among the enabled is only seen in the loop below.
    const int nChoices = nEnabled - static_cast<int>(vecToExclude.size());
    LogPrintCategory(nullptr, "CMasternodeMan::FindRandomNotInVec -- %d enabled masternodes, %d masternodes to choose from\n",
                     nEnabled, nChoices);
    if (nChoices < 1) return CMasternodeInfo();

    std::vector<const CMasternode*> shuffled;
    shuffled.reserve(mapMasternodeEntries.size());
    for (const auto& item : mapMasternodeEntries) shuffled.push_back(&item.second);
    MwcRandom rng(false);
    // A Fisher-Yates shuffle: element i changes place with one from 0 to i, itself included. For i
    // = 1, j is 0 or 1.
    for (size_t i = 1; i < shuffled.size(); ++i) {
        const size_t j = rng.Next32() % (i + 1);
        if (i != j) std::swap(shuffled[i], shuffled[j]);
    }
    // The first entry in shuffled order that is enabled, recent enough and not excluded is the
    // random choice.
    for (const CMasternode* pmn : shuffled) {
        if (pmn->nState != CMasternode::MASTERNODE_ENABLED || pmn->nProtocolVersion < nProtocol) continue;
        if (std::find(vecToExclude.begin(), vecToExclude.end(), pmn->vin.prevout) != vecToExclude.end()) continue;
        LogPrintCategory("masternode", "CMasternodeMan::FindRandomNotInVec -- found, masternode=%s\n",
                         pmn->vin.prevout.ToHashIndexString());
        return pmn->GetInfo();
    }
    LogPrintCategory("masternode", "CMasternodeMan::FindRandomNotInVec -- failed\n");
    return CMasternodeInfo();
}

// ---- Maintenance ---------------------------------------------------------------------------

void CMasternodeMan::Check()
{
    LockGuard<RecursiveMutex> lock(cs);
    // IsWatchdogActive locks cs again, which the recursive mutex allows.
    LogPrintCategory("masternode", "CMasternodeMan::Check -- nLastWatchdogVoteTime=%d, IsWatchdogActive()=%d\n",
                     nLastWatchdogVoteTime, IsWatchdogActive() ? 1 : 0);
    for (auto& item : mapMasternodeEntries) item.second.Check(false);
}

void CMasternodeMan::CheckAndRemove(CConnman* connman)
{
    // Before the list is synced nothing is removed or asked for, since the entries held are not
    // yet complete.
    if (!IsListSynced()) return;
    // Runs on a timer, also on an idle node: its lines are for those who follow the list.
    LogPrintCategory("masternode", "CMasternodeMan::CheckAndRemove\n");
    const CMasternodeListHooks h = listHooks.Get();
    {
        // The chain lock comes first and is held for the whole pass over the entries and the
        // recovery replies.
        LockGuard<RecursiveMutex> lockMain(g_chainLock);
        LockGuard<RecursiveMutex> lock(cs);
        // States are refreshed first, so the loop below acts on current ones.
        Check();

        // Limits how many recoveries one run may start; the remaining masternodes get their turn
        // in later runs.
        int nAsksLeft = MAX_RECOVERIES_PER_RUN;
        RankList vecRanks;
        const bool fSynced = IsSynced();
        auto it = mapMasternodeEntries.begin();
        while (it != mapMasternodeEntries.end()) {
            CMasternode& mn = it->second;
            // Computed while the entry exists; it is the key for both the seen announcements and
            // the recovery requests.
            const uint256 hash = mn.GetAnnouncementHash();
            if (mn.nState == CMasternode::MASTERNODE_OUTPOINT_SPENT) {
                LogPrintCategory("masternode", "CMasternodeMan::CheckAndRemove -- Removing Masternode: %s  addr=%s  %i now\n",
                                 mn.GetStateString(), mn.addr.ToString(), mapMasternodeEntries.size() - 1);
                mapSeenAnnouncements.erase(hash);
                mEntryRequestsToPeers.erase(it->first);
                // What the entry's MarkGovernanceItemsDirty does, but into this list rather than the process-wide one.
                {
                    LockGuard<RecursiveMutex> lockEntry(mn.cs);
                    for (const auto& vote : mn.mapVotedGovernanceObjects) vecDirtyGovernanceObjects.push_back(vote.first);
                }
                // From here on mn is gone, so everything that needed it, the voted objects
                // included, has been dealt with above. erase returns the next entry, which is why
                // the loop continues without advancing.
                it = mapMasternodeEntries.erase(it);
                nEntryCount = static_cast<int>(mapMasternodeEntries.size());
                fEntriesRemoved = true;
                DropRankCache();
                continue;
            }
            // A masternode that needs a new start may have been announced anew without this node
            // hearing of it, so other masternodes are asked. A request already recorded for this
            // announcement blocks another until PruneLocked removes it.
            if (nAsksLeft > 0 && fSynced && mn.nState == CMasternode::MASTERNODE_NEW_START_REQUIRED &&
                !mRecoveryRequests.count(hash)) {
                // Ranked at most once per run if the result is not empty, and only when needed.
                // The random past height varies who is asked, and protocol 0 keeps out no version
                // that is 0 or higher.
                if (vecRanks.empty()) {
                    const int nHeight = nCachedBlockHeight;
                    const int nRandomHeight = nHeight > 0 ? RandomIntBelow(nHeight) : 0;
                    GetMasternodeRanks(vecRanks, nRandomHeight, 0);
                }
                // Collects up to RECOVERY_QUORUM different addresses in rank order, passing over
                // peers already asked about this entry.
                std::set<CNetworkAddress> setChosen;
                const auto itAsked = mEntryRequestsToPeers.find(it->first);
                for (const auto& rank : vecRanks) {
                    if (setChosen.size() >= static_cast<size_t>(RECOVERY_QUORUM)) break;
                    const CNetworkAddress addrCandidate = rank.second.addr;
                    if (itAsked != mEntryRequestsToPeers.end() && itAsked->second.count(addrCandidate)) continue;
                    setChosen.insert(addrCandidate);
                    // Only queued here; PopScheduledConnection later hands out the address with
                    // its hashes.
                    listScheduledRecoveryConnections.emplace_back(rank.second.addr, hash);
                }
                // Only a request that reached someone waits out the retry time; one that asked
                // nobody is tried again at the next run.
                if (!setChosen.empty()) {
                    LogPrintCategory("masternode", "CMasternodeMan::CheckAndRemove -- Recovery initiated, masternode=%s\n",
                                     it->first.ToHashIndexString());
                    --nAsksLeft;
                    // The stored time is the end of the wait for replies, not the time of asking.
                    // PruneLocked counts the retry time from it.
                    mRecoveryRequests[hash] = std::make_pair(GetTime() + RECOVERY_WAIT_SECONDS, setChosen);
                }
            }
            ++it;
        }

        LogPrintCategory("masternode", "CMasternodeMan::CheckAndRemove -- mMnbRecoveryGoodReplies size=%d\n",
                         mMnbRecoveryGoodReplies.size());
        const int64_t nNow = GetTime();
        auto itReply = mMnbRecoveryGoodReplies.begin();
        while (itReply != mMnbRecoveryGoodReplies.end()) {
            // The index operator adds an empty request when none is held. Its time is 0, so the
            // replies are then handled at once.
            auto& request = mRecoveryRequests[itReply->first];
            // Replies go on being collected until the waiting time is over.
            if (request.first >= nNow) {
                ++itReply;
                continue;
            }
            const std::string strOutpoint =
                itReply->second.empty() ? std::string() : itReply->second.front().vin.prevout.ToHashIndexString();
            // Too few replies are dropped without effect; with enough of them the first one stands
            // for all.
            if (itReply->second.size() >= static_cast<size_t>(RECOVERY_GOOD_REPLIES)) {
                LogPrintCategory("masternode", "CMasternodeMan::CheckAndRemove -- reprocessing mnb, masternode=%s\n",
                                 strOutpoint);
                // Works on a copy, because the flag is set on it and the hook takes a changeable
                // reference.
                CMasternodeBroadcast mnb = itReply->second.front();
                mnb.fRecoveryReply = true;
                if (h.reprocessAnnouncement) h.reprocessAnnouncement(mnb, connman);
            }
            LogPrintCategory("masternode", "CMasternodeMan::CheckAndRemove -- removing mnb recovery reply, masternode=%s, size=%d\n",
                             strOutpoint, itReply->second.size());
            itReply = mMnbRecoveryGoodReplies.erase(itReply);
        }
    }
    // The connected peers are collected between the two locked blocks, so neither g_chainLock nor
    // cs is held by this method while the connection manager is asked.
    std::set<int> setConnected;
    if (connman) {
        const std::vector<CNode*> nodes = connman->SnapshotNodes();
        for (const CNode* pnode : nodes) setConnected.insert(pnode->nPeerId);
        // Each snapshot must be given back, which is why the ids are copied out first.
        connman->ReleaseNodeSnapshot(nodes);
    }
    bool fRemoved = false;
    {
        LockGuard<RecursiveMutex> lock(cs);
        PruneLocked(GetTime());
        // Peer ids are never reused: a closed connection's mark is of no further use.
        for (auto it = setListAnsweredPeers.begin(); it != setListAnsweredPeers.end();) {
            // Without a connection manager the set of connected peers is empty for lack of
            // knowledge, so all marks are kept.
            it = connman && !setConnected.count(*it) ? setListAnsweredPeers.erase(it) : std::next(it);
        }
        LogPrintCategory("masternode", "CMasternodeMan::CheckAndRemove -- %s\n", SummaryString());
        fRemoved = fEntriesRemoved;
    }
    // Called after cs is released, because it runs hooks of other parts.
    if (fRemoved) NotifyListChanges();
}

// Drops bookkeeping that has run out; the caller holds cs. Each loop takes the next position from
// erase, since the erased iterator can no longer be advanced.
void CMasternodeMan::PruneLocked(int64_t nNow)
{
    for (auto it = mRecoveryRequests.begin(); it != mRecoveryRequests.end();) {
        // A request outlives its reply deadline by RECOVERY_RETRY_SECONDS. While it stays,
        // CheckAndRemove does not ask about the same announcement again.
        it = nNow - it->second.first > RECOVERY_RETRY_SECONDS ? mRecoveryRequests.erase(it) : std::next(it);
    }
    for (auto* pmap : {&mListRequestsFromPeers, &mListRequestsToPeers}) {
        // The values are expiry times; one equal to nNow is still kept.
        for (auto it = pmap->begin(); it != pmap->end();) it = it->second < nNow ? pmap->erase(it) : std::next(it);
    }
    for (auto it = mEntryRequestsToPeers.begin(); it != mEntryRequestsToPeers.end();) {
        auto& inner = it->second;
        for (auto itInner = inner.begin(); itInner != inner.end();) {
            itInner = itInner->second < nNow ? inner.erase(itInner) : std::next(itInner);
        }
        // The outer entry goes once no peer is left in it, or empty maps would pile up.
        it = inner.empty() ? mEntryRequestsToPeers.erase(it) : std::next(it);
    }
    const int nHeight = nCachedBlockHeight;
    for (auto it = mPendingVerifications.begin(); it != mPendingVerifications.end();) {
        // If the limit were 10 blocks, at height 500 a verification from 489 would go and one from
        // 490 would stay.
        it = it->second.nBlockHeight < nHeight - MAX_VERIFICATION_AGE_BLOCKS ? mPendingVerifications.erase(it) : std::next(it);
    }
    // Pings are aged by the time their sender signed, so they are compared with network-adjusted
    // time. The announcements below use the time stored beside them and the local clock.
    const int64_t nAdjusted = GetAdjustedTime();
    for (auto it = mapSeenPings.begin(); it != mapSeenPings.end();) {
        if (MasternodeSecondsBetween(it->second.sigTime, nAdjusted) > RECOVERY_RETRY_SECONDS) {
            LogPrintCategory("masternode", "CMasternodeMan::CheckAndRemove -- Removing expired Masternode ping: hash=%s\n",
                             it->first.ToString());
            it = mapSeenPings.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = mapSeenVerifications.begin(); it != mapSeenVerifications.end();) {
        if (it->second.nBlockHeight < nHeight - MAX_VERIFICATION_AGE_BLOCKS) {
            LogPrintCategory("masternode",
                             "CMasternodeMan::CheckAndRemove -- Removing expired Masternode verification: hash=%s\n",
                             it->first.ToString());
            it = mapSeenVerifications.erase(it);
        } else {
            ++it;
        }
    }
    // Seen announcements would otherwise grow for ever, and with them the cache file: one kept
    // three hours for a masternode that is no longer listed has done its work.
    for (auto it = mapSeenAnnouncements.begin(); it != mapSeenAnnouncements.end();) {
        const bool fOld = MasternodeSecondsBetween(it->second.first, nNow) > RECOVERY_RETRY_SECONDS;
        const bool fListed = mapMasternodeEntries.count(it->second.second.vin.prevout) > 0;
        // Both conditions are needed: the announcement of a listed masternode stays however old it
        // is, because SetLastPing and the recovery look it up by hash.
        it = fOld && !fListed ? mapSeenAnnouncements.erase(it) : std::next(it);
    }
}

void CMasternodeMan::UpdatedBlockTip(const CBlockIndex* pindex)
{
    if (!pindex) return;
    // Stored before the hook and the payment scan run, so that they already see the new height.
    nCachedBlockHeight = pindex->nHeight;
    LogPrintCategory("masternode", "CMasternodeMan::UpdatedBlockTip -- nCachedBlockHeight=%d\n", pindex->nHeight);
    const auto f = listHooks.Get().checkSameAddr;
    if (f) f();
    // Only a node running as a masternode keeps the last paid heights current from here.
    if (fMasternodeMode) UpdateLastPaidBlocks(pindex);
}

void CMasternodeMan::UpdateLastPaidBlocks(const CBlockIndex* pindex)
{
    // Before the winners list is synced the scan would lack the votes it is meant to rely on, so
    // it waits.
    if (fLiteMode || !IsWinnersListSynced()) return;
    // The scan reads blocks, which takes the chain lock: taken first, in its place before the
    // list's lock, or the block producer (chain lock, then the list) and this wait for each other.
    LockGuard<RecursiveMutex> chainLock(g_chainLock);
    LockGuard<RecursiveMutex> lock(cs);
    if (mapMasternodeEntries.empty()) return;
    const auto fStorageLimit = listHooks.Get().paymentStorageLimit;
    const int nStorageLimit = fStorageLimit ? fStorageLimit() : 0;
    // The first scan reaches back as far as payments are stored; later ones on a masternode look
    // only at the latest LAST_PAID_SCAN_BLOCKS. Without the hook the long depth is 0.
    const int nDepth = (fFirstLastPaidRun || !fMasternodeMode) ? nStorageLimit : LAST_PAID_SCAN_BLOCKS;
    // Pointers into the map, valid because cs is held until the scan has finished.
    std::vector<CMasternode*> vEntries;
    for (auto& item : mapMasternodeEntries) vEntries.push_back(&item.second);
    CMasternode::UpdateLastPaidBlocks(vEntries, pindex, nDepth);
    // Cleared only after a scan has run: the early returns above leave it set, so the deep first
    // scan is put off, not lost.
    fFirstLastPaidRun = false;
}

void CMasternodeMan::NotifyListChanges()
{
    // The flags are copied under the lock and the hooks run without it, so they are free to take
    // their own locks or call back into the list.
    bool fAdded = false;
    bool fRemoved = false;
    {
        LockGuard<RecursiveMutex> lock(cs);
        fAdded = fEntriesAdded;
        fRemoved = fEntriesRemoved;
    }
    const CMasternodeListHooks h = listHooks.Get();
    if (fAdded) {
        if (h.recheckOrphanObjects) h.recheckOrphanObjects();
        if (h.recheckOrphanVotes) h.recheckOrphanVotes();
    }
    if (fRemoved && h.updateCachesAndClean) h.updateCachesAndClean();
    LockGuard<RecursiveMutex> lock(cs);
    fEntriesAdded = false;
    fEntriesRemoved = false;
}

void CMasternodeMan::CloseMasternodeConnections(CConnman& connman)
{
    // Regression test networks keep their masternode connections.
    if (Params().NetworkName() == "regtest") return;
    const auto fMixing = listHooks.Get().mixingMasternode;
    CNetworkEndpoint addrMixing;
    const bool fHasMixing = fMixing && fMixing(addrMixing);
    const std::vector<CNode*> nodes = connman.SnapshotNodes();
    for (CNode* pnode : nodes) {
        if (!pnode->fMasternode) continue;
        // Spares the masternode this node is mixing with. The cast reduces the peer's address to
        // its endpoint, so only that part is compared.
        if (fHasMixing && static_cast<const CNetworkEndpoint&>(pnode->addrPeer) == addrMixing) continue;
        LogPrintCategory(nullptr, "Closing Masternode connection: peer=%d, addr=%s\n", pnode->nPeerId,
                         pnode->addrPeer.ToString());
        // Marks the connection for closing; this method does not close it itself.
        pnode->fDisconnectPending = true;
    }
    connman.ReleaseNodeSnapshot(nodes);
}

// Hands out one address together with all announcement hashes to ask it for, so that a single
// connection serves several recoveries.
std::pair<CNetworkEndpoint, std::set<uint256>> CMasternodeMan::PopScheduledConnection()
{
    LockGuard<RecursiveMutex> lock(cs);
    // Nothing queued: the empty set of hashes tells the caller so.
    if (listScheduledRecoveryConnections.empty()) return {CNetworkEndpoint(), std::set<uint256>()};
    // Sorting brings equal addresses together, which the loop below relies on; hashes only settle
    // ties. From (A, h1), (B, h2), (A, h3) the first call returns A with h1 and h3 and leaves B
    // for the next.
    listScheduledRecoveryConnections.sort([](const auto& a, const auto& b) {
        if (a.first < b.first) return true;
        if (b.first < a.first) return false;
        return std::memcmp(a.second.begin(), b.second.begin(), 32) < 0;
    });
    const CNetworkEndpoint addr = listScheduledRecoveryConnections.front().first;
    std::set<uint256> setHashes;
    while (!listScheduledRecoveryConnections.empty() && listScheduledRecoveryConnections.front().first == addr) {
        setHashes.insert(listScheduledRecoveryConnections.front().second);
        listScheduledRecoveryConnections.pop_front();
    }
    return {addr, setHashes};
}

// ---- Start-up wiring -----------------------------------------------------------------------

void InstallMasternodeListAnswers(CMasternodeMan& man)
{
    // Starts from the current set, so parts installed earlier by others survive. The functions
    // hold man by reference, so it must outlive them.
    CMasternodeRecordHooks hooks = GetMasternodeRecordHooks();
    hooks.listSize = [&man] { return man.size(); };
    hooks.forgetSeenAnnouncement = [&man](const uint256& hash) { man.ForgetSeenAnnouncement(hash); };
    hooks.updateSeenAnnouncementPing = [&man](const uint256& hash, const CMasternodePing& ping) {
        man.UpdateSeenAnnouncementPing(hash, ping);
    };
    hooks.addSeenPing = [&man](const uint256& hash, const CMasternodePing& ping) { man.AddSeenPing(hash, ping); };
    hooks.markGovernanceObjectDirty = [&man](const uint256& hash) { man.AddDirtyGovernanceObject(hash); };
    hooks.isWatchdogActive = [&man] { return man.IsWatchdogActive(); };
    // The sync's answers to the records: without them no announcement or ping is ever relayed.
    hooks.isListSynced = [] { return g_masternodeSync.IsMasternodeListSynced(); };
    hooks.isSyncFinished = [] { return g_masternodeSync.IsSynced(); };
    hooks.bumpSyncActivity = [](const std::string& caller) { g_masternodeSync.BumpAssetLastTime(caller); };
    // Installed in one go after all fields are filled, so no caller sees a half-filled set.
    SetMasternodeRecordHooks(hooks);

    // Update changes only the fields named here and leaves the list's other hooks to their owners.
    man.listHooks.Update([&man](CMasternodeListHooks& h) {
        h.checkSameAddr = [&man] { man.CheckSameAddr(); };
        h.reprocessAnnouncement = [&man](CMasternodeBroadcast& mnb, CConnman* connman) {
            // Reprocessing needs the connection manager, so without one the recovered announcement
            // is passed over.
            if (!connman) return;
            // No peer is given for a recovered announcement, so the penalty score has nobody to be
            // charged to and is discarded.
            int nDos = 0;
            man.CheckMnbAndUpdateMasternodeList(nullptr, mnb, nDos, *connman);
        };
    });
    // Lets the sync ask peers for the list through this manager.
    g_masternodeSyncHooks.Update([&man](CMasternodeSyncHooks& h) {
        h.mxegUpdate = [&man](CNode* pnode, CConnman& connman) { man.MxegUpdate(pnode, connman); };
    });
}
