#ifndef VESK_P2P_PEERSTATE_H
#define VESK_P2P_PEERSTATE_H

// The protocol state message processing keeps per connected peer (what it has, what was
// asked of it, how it misbehaved) and the block download bookkeeping built on it. All of it
// is guarded by the chain lock.

#include <net/bloom.h>
#include <net/netaddress.h>
#include <node/chainstate.h>
#include <primitives/uint256.h>
#include <util/sync.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CBlockIndex;
class CConnman;
class CNode;

static constexpr int MAX_BLOCKS_REQUESTED_PER_PEER = 16;
static constexpr int BLOCK_REQUEST_WINDOW = 1024;
static constexpr int BLOCK_FETCH_CHUNK = 128;
static constexpr int64_t BLOCK_STALL_TIMEOUT = 2 * 1000000;
static constexpr int64_t BLOCK_TIMEOUT_BASE = 250000;
static constexpr int64_t BLOCK_TIMEOUT_PER_PEER = 125000;
static constexpr int64_t HEADERS_SYNC_TIMEOUT_BASE = 15 * 60 * 1000000LL;
static constexpr int64_t HEADERS_SYNC_TIMEOUT_PER_HEADER = 1000;
static constexpr int64_t HEADERS_RECENT_AGE = 6 * 60 * 60;
// How long a getheaders counts as unanswered: a peer in its initial download ignores them.
static constexpr int64_t HEADERS_REPLY_TIMEOUT = 2 * 60 * 1000000LL;
static constexpr int DIRECT_FETCH_SPACINGS = 20;
// Blocks on parents the node does not know that one peer may send in a row: a peer passing blocks
// on before their parents sends a few, one that sends more is feeding the node what it cannot use.
static constexpr int MAX_UNPLACED_BLOCKS = 500;

struct CBlockRejectNotice {
    unsigned char nRejectCode;
    std::string strReason;
    uint256 hashBlock;
};

struct CRequestedBlock {
    uint256 hash;
    const CBlockIndex* pindex;
    bool fHeaderValidated;
};

/** A peer's run of blocks the node could not place (their parent unknown). Only the first of a run
 *  and its length are worth a line: the rest would let a peer push the node's own lines out of
 *  its bounded log. */
class CUnplacedBlocks
{
public:
    enum class Step {
        LOG_FIRST, // the first of a run
        COUNT,     // counted only
        DROP,      // the run reached MAX_UNPLACED_BLOCKS: the peer goes
    };
    Step Note()
    {
        ++nCount;
        if (nCount == MAX_UNPLACED_BLOCKS) return Step::DROP;
        return nCount == 1 ? Step::LOG_FIRST : Step::COUNT;
    }
    /** Ends the run (a block of the peer was placed); its length, for a line when it was more
     *  than the one already logged. */
    int End()
    {
        const int n = nCount;
        nCount = 0;
        return n;
    }
    int Count() const { return nCount; }

private:
    int nCount = 0;
};

struct CPeerState {
    CNetworkEndpoint addrPeer;
    bool fConnectionEstablished = false;
    int nMisbehaviourScore = 0;
    bool fBanPending = false;
    std::string strPeerName;
    std::vector<CBlockRejectNotice> vPendingRejects;
    const CBlockIndex* pindexBestAnnounced = nullptr;
    uint256 hashLastUnknownAnnounced;
    const CBlockIndex* pindexLastCommon = nullptr;
    const CBlockIndex* pindexLastHeaderSent = nullptr;
    bool fHeadersSyncStarted = false;
    int64_t nHeadersSyncDeadline = 0;
    int64_t nStallStart = 0;
    std::list<CRequestedBlock> listRequestedBlocks;
    int64_t nFirstRequestStart = 0;
    int nRequestedBlocks = 0;
    int nRequestedValidatedBlocks = 0;
    bool fPreferredDownloadPeer = false;
    bool fAnnounceByHeaders = false;
    // When the last getheaders went out (microseconds, 0 once answered), and the best block
    // announced meanwhile, asked for when the answer is in.
    int64_t nHeadersRequestTime = 0;
    uint256 hashHeadersAfterReply;
    CUnplacedBlocks unplacedBlocks;

    CPeerState(const CNetworkEndpoint& addr, const std::string& name) : addrPeer(addr), strPeerName(name) {}
};

struct CPeerStateStats {
    int nMisbehaviourScore = 0;
    int nSyncHeight = -1;
    int nCommonHeight = -1;
    std::vector<int> vHeightInFlight;
};

extern std::map<int, CPeerState> mapPeerStates GUARDED_BY(g_chainLock);
extern std::map<uint256, std::pair<int, std::list<CRequestedBlock>::iterator>> mapBlocksInFlight GUARDED_BY(g_chainLock);
extern int nPreferredDownload GUARDED_BY(g_chainLock);
extern int nPeersWithValidatedDownloads GUARDED_BY(g_chainLock);
extern int nHeadersSyncPeers GUARDED_BY(g_chainLock);
extern std::map<uint256, int> mapBlockSenders GUARDED_BY(g_chainLock);
extern std::unique_ptr<CRollingTxFilter> recentRejects GUARDED_BY(g_chainLock);
extern uint256 hashRejectsTip GUARDED_BY(g_chainLock);
extern std::atomic<int64_t> nTimeTipUpdated;

/** The microsecond clock of the download rules; tests replace it. */
using MicrosClock = int64_t (*)();
void SetPeerLogicClock(MicrosClock clock);
int64_t PeerLogicMicros();

CPeerState* GetPeerState(int peerId) REQUIRES(g_chainLock);
/** Creates the record of a new connection; an existing record of the id stays. */
void CreatePeerState(const CNode& node) EXCLUDES(g_chainLock);
/** Removes the record; fUpdateConnectionTime tells whether the address book should refresh the peer. */
void FinalizePeer(int peerId, bool& fUpdateConnectionTime) EXCLUDES(g_chainLock);
void Misbehaving(int peerId, int nPoints) REQUIRES(g_chainLock);
bool GetPeerStateStats(int peerId, CPeerStateStats& stats) EXCLUDES(g_chainLock);
/** One peer asked for by TryGetPeerStateStats; fFound tells whether it has a protocol state. */
struct PeerStateQuery {
    int nPeerId = 0;
    CPeerStateStats stats;
    bool fFound = false;
};
/** Fills every query under one attempt at the chain lock that never waits (a holder gets it
 *  again); false, with the queries untouched, when another thread holds it. */
bool TryGetPeerStateStats(std::vector<PeerStateQuery>& queries);

// Block download scheduling.
int64_t GetEraBlockSpacing() REQUIRES(g_chainLock);
bool IsEraWorkAtLeast(const CBlockIndex* a, const CBlockIndex* b);
bool MarkBlockArrived(const uint256& hash) REQUIRES(g_chainLock);
void MarkBlockRequested(int peerId, const uint256& hash, const CBlockIndex* pindex) REQUIRES(g_chainLock);
void RefreshPeerBestBlock(int peerId) REQUIRES(g_chainLock);
void NotePeerBlockAnnounce(int peerId, const uint256& hash) REQUIRES(g_chainLock);
bool PeerKnowsHeader(const CPeerState* state, const CBlockIndex* pindex);
const CBlockIndex* FindLastCommonAncestor(const CBlockIndex* a, const CBlockIndex* b);
bool CanFetchDirectly() REQUIRES(g_chainLock);
void SelectBlocksToRequest(int peerId, unsigned int count, std::vector<const CBlockIndex*>& blocks, int& staller)
    REQUIRES(g_chainLock);
/** The stall and download-timeout rules of the send step; true when the peer must go. */
bool CheckBlockDownloadTimeouts(int peerId, int64_t now) REQUIRES(g_chainLock);

#endif // VESK_P2P_PEERSTATE_H
