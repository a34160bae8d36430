/*
 * Keeps a protocol record per peer and the block download accounting that spans them.
 * Announcements move a peer's best block, SelectBlocksToRequest walks toward it from the last
 * common block, MarkBlockRequested books a block to one peer and MarkBlockArrived releases it. The
 * global counters summarise the records, so both must change together. Creating or finalizing a
 * peer and the stats queries take the chain lock themselves; the other functions that touch this
 * state expect it held.
 */
#include <p2p/peerstate.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <net/net.h>
#include <p2p/orphans.h>
#include <primitives/arith_uint256.h>
#include <p2p/peersettings.h>
#include <util/logging.h>
#include <util/time.h>
#include <util/timedata.h>

#include <cassert>

std::map<int, CPeerState> mapPeerStates;
// Each hash leads to the one peer it is booked to and to its entry in that peer's list. List
// iterators survive changes to other entries, so the entry can be erased without a search.
std::map<uint256, std::pair<int, std::list<CRequestedBlock>::iterator>> mapBlocksInFlight;
int nPreferredDownload = 0;
int nPeersWithValidatedDownloads = 0;
int nHeadersSyncPeers = 0;
std::map<uint256, int> mapBlockSenders;
std::unique_ptr<CRollingTxFilter> recentRejects;
uint256 hashRejectsTip;
std::atomic<int64_t> nTimeTipUpdated{0};

namespace {
std::atomic<MicrosClock> g_microsClock{&GetClockMicroseconds};
} // namespace

// Null restores the default clock, which lets a test undo its replacement.
void SetPeerLogicClock(MicrosClock clock) { g_microsClock = clock ? clock : &GetClockMicroseconds; }
int64_t PeerLogicMicros() { return g_microsClock.load()(); }

CPeerState* GetPeerState(int peerId)
{
    auto it = mapPeerStates.find(peerId);
    return it == mapPeerStates.end() ? nullptr : &it->second;
}

void CreatePeerState(const CNode& node)
{
    const CNetworkEndpoint endpoint = node.addrPeer;
    const std::string name = node.strConnectName.empty() ? node.addrPeer.ToString() : node.strConnectName;
    LockGuard<RecursiveMutex> lock(g_chainLock);
    mapPeerStates.emplace(node.nPeerId, CPeerState(endpoint, name));
}

void FinalizePeer(int peerId, bool& fUpdateConnectionTime)
{
    fUpdateConnectionTime = false;
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CPeerState* state = GetPeerState(peerId);
    if (!state) return;
    if (state->fHeadersSyncStarted) nHeadersSyncPeers--;
    if (state->nMisbehaviourScore == 0 && state->fConnectionEstablished) fUpdateConnectionTime = true;
    // These entries hold iterators into this peer's list, so they must go before the record is
    // erased.
    for (const CRequestedBlock& entry : state->listRequestedBlocks) mapBlocksInFlight.erase(entry.hash);
    RemoveOrphansOfPeer(peerId);
    // The flag subtracts as 0 or 1, as does the comparison below.
    nPreferredDownload -= state->fPreferredDownloadPeer;
    nPeersWithValidatedDownloads -= (state->nRequestedValidatedBlocks != 0);
    assert(nPeersWithValidatedDownloads >= 0);
    mapPeerStates.erase(peerId);
    // With the last peer gone these totals must be back at zero; a failed assert means a record
    // changed without its counter.
    if (mapPeerStates.empty()) {
        assert(mapBlocksInFlight.empty());
        assert(nPreferredDownload == 0);
        assert(nPeersWithValidatedDownloads == 0);
    }
}

void Misbehaving(int peerId, int nPoints)
{
    if (nPoints == 0) return;
    CPeerState* state = GetPeerState(peerId);
    if (!state) return;
    state->nMisbehaviourScore += nPoints;
    const int threshold = GetPeerSettings()->nBanScore;
    const int before = state->nMisbehaviourScore - nPoints;
    // True only on the call that crosses the threshold: with 100, going from 90 to 110 marks the
    // ban, and a later 110 to 120 is just logged.
    if (state->nMisbehaviourScore >= threshold && before < threshold) {
        LogPrintCategory(nullptr, "%s: %s (%d -> %d) BAN THRESHOLD EXCEEDED\n", "Misbehaving", state->strPeerName, before,
                         state->nMisbehaviourScore);
        state->fBanPending = true;
    } else {
        LogPrintCategory(nullptr, "%s: %s (%d -> %d)\n", "Misbehaving", state->strPeerName, before,
                         state->nMisbehaviourScore);
    }
}

static bool FillPeerStateStats(int peerId, CPeerStateStats& stats) REQUIRES(g_chainLock)
{
    const CPeerState* state = GetPeerState(peerId);
    if (!state) return false;
    stats.nMisbehaviourScore = state->nMisbehaviourScore;
    stats.nSyncHeight = state->pindexBestAnnounced ? state->pindexBestAnnounced->nHeight : -1;
    stats.nCommonHeight = state->pindexLastCommon ? state->pindexLastCommon->nHeight : -1;
    stats.vHeightInFlight.clear();
    for (const CRequestedBlock& entry : state->listRequestedBlocks) {
        // A block requested without an index entry has no known height and is left out.
        if (entry.pindex) stats.vHeightInFlight.push_back(entry.pindex->nHeight);
    }
    return true;
}

bool GetPeerStateStats(int peerId, CPeerStateStats& stats)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return FillPeerStateStats(peerId, stats);
}

bool TryGetPeerStateStats(std::vector<PeerStateQuery>& queries)
{
    if (!g_chainLock.try_lock()) return false;
    // One lock hold covers all queries, so the answers describe the same moment.
    for (PeerStateQuery& query : queries) query.fFound = FillPeerStateStats(query.nPeerId, query.stats);
    g_chainLock.unlock();
    return true;
}

int64_t GetEraBlockSpacing()
{
    const ConsensusParams& params = Params().GetConsensus();
    return chainActive.Height() < g_nStartVPOSHeight ? params.nPowBlockSpacing : params.nVposBlockSpacing;
}

// The height of b alone picks the measure, so swapping the arguments can change the rule applied.
// An a whose own measure is zero fails, even against an equal b.
bool IsEraWorkAtLeast(const CBlockIndex* a, const CBlockIndex* b)
{
    if (b->nHeight < g_nStartVPOSHeight) return a->nChainWork > arith_uint256(0) && a->nChainWork >= b->nChainWork;
    return a->nChainNonceSum > arith_uint256(0) && CompareBestChainActiveTime(a, b, true);
}

bool MarkBlockArrived(const uint256& hash)
{
    auto it = mapBlocksInFlight.find(hash);
    if (it == mapBlocksInFlight.end()) return false;
    CPeerState* state = GetPeerState(it->second.first);
    assert(state != nullptr);
    const auto entry = it->second.second;
    state->nRequestedValidatedBlocks -= entry->fHeaderValidated;
    // Testing the entry too matters: an unvalidated arrival may find the count already at 0 and
    // must not lower the peer total again.
    if (state->nRequestedValidatedBlocks == 0 && entry->fHeaderValidated) nPeersWithValidatedDownloads--;
    // The timeout runs against the oldest request. When that one arrives, the next in line starts
    // from now instead of inheriting the time already spent.
    if (entry == state->listRequestedBlocks.begin()) {
        state->nFirstRequestStart = std::max(state->nFirstRequestStart, PeerLogicMicros());
    }
    state->listRequestedBlocks.erase(entry);
    state->nRequestedBlocks--;
    state->nStallStart = 0;
    mapBlocksInFlight.erase(it);
    return true;
}

void MarkBlockRequested(int peerId, const uint256& hash, const CBlockIndex* pindex)
{
    CPeerState* state = GetPeerState(peerId);
    assert(state != nullptr);
    // Releases any earlier booking, even one to this same peer, so a hash never sits in two lists.
    MarkBlockArrived(hash);
    auto entry = state->listRequestedBlocks.insert(state->listRequestedBlocks.end(),
                                                   CRequestedBlock{hash, pindex, pindex != nullptr});
    state->nRequestedBlocks++;
    state->nRequestedValidatedBlocks += entry->fHeaderValidated;
    if (state->nRequestedBlocks == 1) state->nFirstRequestStart = PeerLogicMicros();
    // The pindex test keeps a peer from being counted twice: with one validated block booked,
    // adding an unvalidated one leaves the count at 1.
    if (state->nRequestedValidatedBlocks == 1 && pindex) nPeersWithValidatedDownloads++;
    mapBlocksInFlight[hash] = std::make_pair(peerId, entry);
}

namespace {
void UpdateBestAnnounced(CPeerState* state, const CBlockIndex* found)
{
    if (!state->pindexBestAnnounced || IsEraWorkAtLeast(found, state->pindexBestAnnounced)) {
        state->pindexBestAnnounced = found;
    }
}
} // namespace

// Retries the remembered hash the index did not have when it was announced. It stays remembered
// until the index has it, then is cleared.
void RefreshPeerBestBlock(int peerId)
{
    CPeerState* state = GetPeerState(peerId);
    assert(state != nullptr);
    if (state->hashLastUnknownAnnounced.IsNull()) return;
    auto it = mapBlockIndex.find(state->hashLastUnknownAnnounced);
    if (it == mapBlockIndex.end()) return;
    UpdateBestAnnounced(state, it->second);
    state->hashLastUnknownAnnounced = uint256();
}

void NotePeerBlockAnnounce(int peerId, const uint256& hash)
{
    CPeerState* state = GetPeerState(peerId);
    assert(state != nullptr);
    // Only one unknown hash is kept per peer, so the old one gets its chance before it may be
    // overwritten below.
    RefreshPeerBestBlock(peerId);
    auto it = mapBlockIndex.find(hash);
    if (it != mapBlockIndex.end()) {
        UpdateBestAnnounced(state, it->second);
    } else {
        state->hashLastUnknownAnnounced = hash;
    }
}

bool PeerKnowsHeader(const CPeerState* state, const CBlockIndex* pindex)
{
    // Comparing the ancestor at the same height tests whether the block lies on that chain, not
    // merely below its tip.
    if (state->pindexBestAnnounced && state->pindexBestAnnounced->GetAncestorAtHeight(pindex->nHeight) == pindex) {
        return true;
    }
    return state->pindexLastHeaderSent && state->pindexLastHeaderSent->GetAncestorAtHeight(pindex->nHeight) == pindex;
}

// Levels the heights first, then steps both back together: for heights 10 and 7, a drops to 7
// before the paired walk. Without levelling the two could pass each other. Chains with no shared
// block both end at null, which is returned.
const CBlockIndex* FindLastCommonAncestor(const CBlockIndex* a, const CBlockIndex* b)
{
    if (a->nHeight > b->nHeight) {
        a = a->GetAncestorAtHeight(b->nHeight);
    } else if (b->nHeight > a->nHeight) {
        b = b->GetAncestorAtHeight(a->nHeight);
    }
    while (a != b && a && b) {
        a = a->pprev;
        b = b->pprev;
    }
    assert(a == b);
    return a;
}

bool CanFetchDirectly()
{
    const CBlockIndex* tip = chainActive.Tip();
    // With a spacing of 60, the tip's time must be less than 20 * 60 = 1200 seconds behind the
    // adjusted time.
    return tip && tip->GetBlockTime() > GetAdjustedTime() - DIRECT_FETCH_SPACINGS * GetEraBlockSpacing();
}

void SelectBlocksToRequest(int peerId, unsigned int count, std::vector<const CBlockIndex*>& blocks, int& staller)
{
    blocks.clear();
    staller = -1;
    if (count == 0) return;
    CPeerState* state = GetPeerState(peerId);
    assert(state != nullptr);
    RefreshPeerBestBlock(peerId);

    const CBlockIndex* best = state->pindexBestAnnounced;
    const CBlockIndex* tip = chainActive.Tip();
    if (!best || !tip) return;
    if (best->nHeight < g_nStartVPOSHeight) {
        // Below the start height, a peer whose best chain has less work than the tip or the
        // configured floor gets no requests; equal work is enough.
        if (best->nChainWork < tip->nChainWork ||
            best->nChainWork < ArithFromUint256(Params().GetConsensus().nChainWorkFloor)) {
            return;
        }
    } else if (CompareBestChainActiveTime(tip, best, false)) {
        return;
    }
    // Only a first guess from the active chain. The next line turns it into a real ancestor of
    // best, which is also needed when the peer has moved to another branch.
    if (!state->pindexLastCommon) state->pindexLastCommon = chainActive[std::min(best->nHeight, chainActive.Height())];
    state->pindexLastCommon = FindLastCommonAncestor(state->pindexLastCommon, best);
    if (state->pindexLastCommon == best) return;

    const int windowEnd = state->pindexLastCommon->nHeight + BLOCK_REQUEST_WINDOW;
    // The one height past the window is never requested; reaching it shows that the window is used
    // up. From a common block at 5000 the window ends at 6024 and the walk may reach 6025.
    const int maxHeight = std::min(best->nHeight, windowEnd + 1);
    int waitingFor = -1;
    const CBlockIndex* walk = state->pindexLastCommon;
    std::vector<const CBlockIndex*> chunk;
    while (walk->nHeight < maxHeight) {
        const int want = std::max<int>(static_cast<int>(count - blocks.size()), BLOCK_FETCH_CHUNK);
        const int nToFetch = std::min(maxHeight - walk->nHeight, want);
        // One ancestor lookup jumps to the chunk's end, then the pprev links fill it backwards, so
        // it reads in rising height.
        walk = best->GetAncestorAtHeight(walk->nHeight + nToFetch);
        chunk.assign(nToFetch, nullptr);
        const CBlockIndex* fill = walk;
        for (int i = nToFetch - 1; i >= 0; i--) {
            chunk[i] = fill;
            fill = fill->pprev;
        }
        for (const CBlockIndex* pindex : chunk) {
            // Everything further on descends from this block, so the search ends with what was
            // picked so far.
            if (!pindex->IsValidUpTo(BLOCK_VALID_LINKED)) return;
            if ((pindex->nStatus & BLOCK_HAVE_DATA) || chainActive.HasBlock(pindex)) {
                if (pindex->nChainTx) state->pindexLastCommon = pindex;
            } else if (mapBlocksInFlight.count(pindex->GetBlockHash()) == 0) {
                if (pindex->nHeight > windowEnd) {
                    // Nothing could be picked inside the window, so the peer holding the first
                    // in-flight block met on the walk is what keeps it from moving. A peer is not
                    // reported as its own staller.
                    if (blocks.empty() && waitingFor != peerId) staller = waitingFor;
                    return;
                }
                blocks.push_back(pindex);
                if (blocks.size() == count) return;
            } else if (waitingFor == -1) {
                waitingFor = mapBlocksInFlight[pindex->GetBlockHash()].first;
            }
        }
    }
}

bool CheckBlockDownloadTimeouts(int peerId, int64_t now)
{
    CPeerState* state = GetPeerState(peerId);
    if (!state) return false;
    if (state->nStallStart != 0 && state->nStallStart < now - BLOCK_STALL_TIMEOUT) {
        LogPrintCategory(nullptr, "Peer=%d is stalling block download, disconnecting\n", peerId);
        return true;
    }
    if (!state->listRequestedBlocks.empty()) {
        // This peer is taken out of the total, so only other downloading peers lengthen its limit.
        const int others = nPeersWithValidatedDownloads - (state->nRequestedValidatedBlocks > 0 ? 1 : 0);
        // Spacing in seconds times microseconds per second of spacing: 60 with two other peers
        // gives 60 * (250000 + 2 * 125000) = 30000000, or 30 seconds.
        const int64_t limit = state->nFirstRequestStart +
                              GetEraBlockSpacing() * (BLOCK_TIMEOUT_BASE + BLOCK_TIMEOUT_PER_PEER * others);
        if (limit < now) {
            LogPrintCategory(nullptr, "Timeout downloading block %s from peer=%d, disconnecting\n",
                             state->listRequestedBlocks.front().hash.ToString(), peerId);
            return true;
        }
    }
    return false;
}
