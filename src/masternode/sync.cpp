/*
 * Drives the node through a ladder of stages, from the block chain over the masternode list and
 * payments to governance, and keeps the stage in an atomic integer. Block and header notifications
 * steer the early stages; later ProcessTick sends requests to peers and advances through
 * SwitchToNextAsset when data stops arriving. BumpAssetLastTime holds back the timeout, while
 * g_fulfilledRequests remembers which peer was asked for what. A list or payments stage that times
 * out without a request sent ends in the failed state, which ProcessTick leaves through Reset
 * after a pause.
 */
#include <masternode/sync.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <net/fulfilled.h>
#include <p2p/messages.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/chainstate.h>
#include <primitives/streams.h>
#include <util/hookslot.h>
#include <util/logging.h>
#include <util/sync.h>
#include <util/time.h>
#include <util/translation.h>
#include <util/ui_interface.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>


// Constructed before the file-level counters below. That works because the constructor's Reset
// writes members only and none of those counters.
CMasternodeSync g_masternodeSync;
std::atomic<bool> fMasternodeSyncHalfway{false};

// ProcessTick and SwitchToNextAsset take one copy with Get() and test each member before calling
// it.
CHookSlot<CMasternodeSyncHooks> g_masternodeSyncHooks{"MasternodeSyncHooks", {
    RequiredHook("mxegUpdate", &CMasternodeSyncHooks::mxegUpdate),
    RequiredHook("countAtMinPaymentProtocol", &CMasternodeSyncHooks::countAtMinPaymentProtocol),
    RequiredHook("minPaymentProtocol", &CMasternodeSyncHooks::minPaymentProtocol),
    RequiredHook("paymentStorageLimit", &CMasternodeSyncHooks::paymentStorageLimit),
    RequiredHook("hasEnoughPaymentData", &CMasternodeSyncHooks::hasEnoughPaymentData),
    RequiredHook("syncLowDataPaymentBlocks", &CMasternodeSyncHooks::syncLowDataPaymentBlocks),
    RequiredHook("requestGovernanceObjectVotes", &CMasternodeSyncHooks::requestGovernanceObjectVotes),
    RequiredHook("governanceVoteCount", &CMasternodeSyncHooks::governanceVoteCount),
    RequiredHook("manageActiveMasternode", &CMasternodeSyncHooks::manageActiveMasternode),
}};

namespace {

// Process-wide values beside the object.
std::atomic<int> nTick{0};
// 0 means that no tick has acted yet; ProcessTick then measures the gap from the current time.
std::atomic<int64_t> nTimeLastTick{0};
// Whether the tip last judged by UpdatedBlockTip was the best header. Falling behind after that
// restarts the sync.
std::atomic<bool> fReachedBestHeader{false};
std::atomic<int> nTipResetCount{0};
std::atomic<int64_t> nTimeLastTipReset{GetTime()};
// When a peer first had no governance objects left to ask for; 0 while that has not happened.
std::atomic<int64_t> nTimeAllObjectsAsked{0};
// Value of nTick at the last vote comparison, so that several peers walked in one tick lead to one
// comparison.
std::atomic<int> nLastVoteCheckTick{0};
std::atomic<int> nLastVoteCount{0};

// Keys in g_fulfilledRequests, used together with a peer's address. A new key must join the list
// in ForgetSyncRequests too, or its marks would survive a restart of the sync.
const char* const SPORK_SYNC = "spork-sync";
const char* const LIST_SYNC = "masternode-list-sync";
const char* const PAYMENT_SYNC = "masternode-payment-sync";
const char* const GOVERNANCE_SYNC = "governance-sync";
const char* const FULL_SYNC = "full-sync";

constexpr int DEFAULT_MIN_PAYMENT_PROTOCOL = 70206;
constexpr int GOVERNANCE_FILTER_PROTO_VERSION = 70206;

/** Walks a snapshot of the peers and releases it on every way out. */
class CNodeSnapshot
{
public:
    explicit CNodeSnapshot(CConnman& connmanIn) : connman(connmanIn), nodes(connmanIn.SnapshotNodes()) {}
    // Runs on early returns as well, and ProcessTick leaves its peer loop in many places. Copying
    // is deleted because a second object would release the same nodes again.
    ~CNodeSnapshot() { connman.ReleaseNodeSnapshot(nodes); }
    CNodeSnapshot(const CNodeSnapshot&) = delete;
    CNodeSnapshot& operator=(const CNodeSnapshot&) = delete;
    const std::vector<CNode*>& Nodes() const { return nodes; }

private:
    CConnman& connman;
    std::vector<CNode*> nodes;
};

} // namespace

CMasternodeSync::CMasternodeSync() { Reset(); }

// Goes back to the first stage but leaves the peers' request marks and the file-level counters
// alone. The marks of connected peers go with the next SwitchToNextAsset, which calls
// ForgetSyncRequests when it leaves the initial stage.
void CMasternodeSync::Reset()
{
    nRequestedMasternodeAssets = MASTERNODE_SYNC_INITIAL;
    nRequestedMasternodeAttempt = 0;
    const int64_t now = GetTime();
    nTimeAssetStarted = now;
    nTimeLastBumped = now;
    nTimeFailed = 0;
}

// Clears the file-level counters too, which would otherwise carry over between tests: with nTick
// left at 3, the next test's first ProcessTick would return without doing anything.
void CMasternodeSync::ResetForTesting()
{
    Reset();
    nTick = 0;
    nTimeLastTick = 0;
    fReachedBestHeader = false;
    nTipResetCount = 0;
    nTimeLastTipReset = GetTime();
    nTimeAllObjectsAsked = 0;
    nLastVoteCheckTick = 0;
    nLastVoteCount = 0;
    fMasternodeSyncHalfway = false;
    fMasternodeMode = false;
}

std::string CMasternodeSync::AssetNameOf(int nAsset)
{
    switch (nAsset) {
    case MASTERNODE_SYNC_INITIAL: return "MASTERNODE_SYNC_INITIAL";
    case MASTERNODE_SYNC_WAITING: return "MASTERNODE_SYNC_WAITING";
    case MASTERNODE_SYNC_LIST: return "MASTERNODE_SYNC_LIST";
    case MASTERNODE_SYNC_MNW: return "MASTERNODE_SYNC_MNW";
    case MASTERNODE_SYNC_GOVERNANCE: return "MASTERNODE_SYNC_GOVERNANCE";
    case MASTERNODE_SYNC_FINISHED: return "MASTERNODE_SYNC_FINISHED";
    case MASTERNODE_SYNC_FAILED: return "MASTERNODE_SYNC_FAILED";
    default: return "UNKNOWN";
    }
}

// The status bar shows these texts: in the window's language.
std::string CMasternodeSync::StatusText() const
{
    switch (nRequestedMasternodeAssets) {
    case MASTERNODE_SYNC_INITIAL: return WindowText("Synchroning blockchain...");
    case MASTERNODE_SYNC_WAITING: return WindowText("Synchronization pending...");
    case MASTERNODE_SYNC_LIST: return WindowText("Synchronizing masternodes...");
    case MASTERNODE_SYNC_MNW: return WindowText("Synchronizing masternode payments...");
    case MASTERNODE_SYNC_GOVERNANCE: return WindowText("Synchronizing governance objects...");
    case MASTERNODE_SYNC_FINISHED: return WindowText("Synchronization finished");
    case MASTERNODE_SYNC_FAILED: return WindowText("Synchronization failed");
    default: return "";
    }
}




void CMasternodeSync::NotifyProgress(double progress) { g_clientNotifier.AdditionalSyncProgressChanged(progress); }

void CMasternodeSync::Fail()
{
    // The time goes in before the state, so a thread that sees the failed state finds the time
    // that belongs to it.
    nTimeFailed = GetTime();
    nRequestedMasternodeAssets = MASTERNODE_SYNC_FAILED;
}

void CMasternodeSync::BumpAssetLastTime(const std::string& strFuncName)
{
    // Once finished or failed there is no timeout to hold back. SwitchToNextAsset relies on this
    // check, as it ends with a bump even when it has just entered the finished state.
    if (IsSynced() || IsFailed()) return;
    nTimeLastBumped = GetTime();
    LogPrintCategory("mnsync", "CMasternodeSync::BumpAssetLastTime -- %s\n", strFuncName);
}

// Ends the current stage and enters the next: initial 0, waiting 1, list 2, payments 3, governance
// 4, finished 999. The attempt count returns to 0 and the clocks restart, so ProcessTick judges
// the new stage by its own requests. Called in the finished stage it does not advance, but still
// rewrites the count and the start time.
void CMasternodeSync::SwitchToNextAsset(CConnman& connman)
{
    const int nAsset = nRequestedMasternodeAssets;
    const auto completed = [this, nAsset] {
        LogPrintCategory(nullptr, "CMasternodeSync::SwitchToNextAsset -- Completed %s in %llds\n", AssetNameOf(nAsset),
                         static_cast<long long>(GetTime() - nTimeAssetStarted));
    };
    const auto starting = [this] {
        LogPrintCategory(nullptr, "CMasternodeSync::SwitchToNextAsset -- Starting %s\n", AssetName());
    };
    switch (nAsset) {
    case MASTERNODE_SYNC_FAILED:
        throw std::runtime_error("Can't switch to next asset from failed, should use Reset() first!");
    case MASTERNODE_SYNC_INITIAL:
        // ProcessTick passes over peers already marked for a request and disconnects those marked
        // with a full sync, so marks from an earlier round must go before a new one begins.
        ForgetSyncRequests(connman);
        nRequestedMasternodeAssets = MASTERNODE_SYNC_WAITING;
        starting();
        break;
    case MASTERNODE_SYNC_WAITING:
        // Peers may have been marked for sporks while waiting; dropping that mark lets ProcessTick
        // ask them once more in the list stage.
        ForgetSyncRequests(connman);
        completed();
        nRequestedMasternodeAssets = MASTERNODE_SYNC_LIST;
        starting();
        break;
    case MASTERNODE_SYNC_LIST:
    case MASTERNODE_SYNC_MNW:
        completed();
        // Relies on list, payments and governance being the consecutive numbers 2, 3 and 4.
        nRequestedMasternodeAssets = nAsset + 1;
        starting();
        break;
    case MASTERNODE_SYNC_GOVERNANCE: {
        completed();
        // Set before the hook runs, so that code reached from manageActiveMasternode already gets
        // true from IsSynced.
        nRequestedMasternodeAssets = MASTERNODE_SYNC_FINISHED;
        NotifyProgress(1.0);
        const CMasternodeSyncHooks hooks = g_masternodeSyncHooks.Get();
        if (hooks.manageActiveMasternode) hooks.manageActiveMasternode(connman);
        {
            CNodeSnapshot snapshot(connman);
            // Should a sync run again while this mark stands, ProcessTick disconnects the peer.
            // ForgetSyncRequests removes the mark for peers that are still connected.
            for (CNode* pnode : snapshot.Nodes()) g_fulfilledRequests.MarkFulfilled(pnode->addrPeer, FULL_SYNC);
        }
        LogPrintCategory(nullptr, "CMasternodeSync::SwitchToNextAsset -- Sync has finished\n");
        break;
    }
    default:
        break;
    }
    nRequestedMasternodeAttempt = 0;
    nTimeAssetStarted = GetTime();
    // The payments stage starts at half of the sync's progress; a tick may never see it (a
    // switch by hand on a node without peers goes on to the end, where the tick reckons no
    // progress), and the all-candy scan waits for this flag.
    if (nRequestedMasternodeAssets >= MASTERNODE_SYNC_MNW) fMasternodeSyncHalfway = true;
    BumpAssetLastTime("CMasternodeSync::SwitchToNextAsset");
}

// Reaches the peers connected at this moment; marks of addresses outside the snapshot stay.
void CMasternodeSync::ForgetSyncRequests(CConnman& connman)
{
    CNodeSnapshot snapshot(connman);
    for (CNode* pnode : snapshot.Nodes()) {
        for (const char* name : {SPORK_SYNC, LIST_SYNC, PAYMENT_SYNC, GOVERNANCE_SYNC, FULL_SYNC}) {
            g_fulfilledRequests.UnmarkFulfilled(pnode->addrPeer, name);
        }
    }
}

void CMasternodeSync::AcceptedBlockHeader(const CBlockIndex* pindexNew)
{
    LogPrintCategory("mnsync", "CMasternodeSync::AcceptedBlockHeader -- pindexNew->nHeight: %d\n", pindexNew->nHeight);
    // The failed state, -1, passes this comparison as well, but BumpAssetLastTime returns in that
    // state.
    if (nRequestedMasternodeAssets < MASTERNODE_SYNC_LIST) BumpAssetLastTime("CMasternodeSync::AcceptedBlockHeader");
}

void CMasternodeSync::NotifyHeaderTip(const CBlockIndex* pindexNew, bool fInitialDownload)
{
    LogPrintCategory("mnsync", "CMasternodeSync::NotifyHeaderTip -- pindexNew->nHeight: %d fInitialDownload=%d\n",
                     pindexNew->nHeight, fInitialDownload);
    if (IsFailed() || IsSynced()) return;
    bool fHaveBestHeader = false;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // Reduced to a flag under g_chainLock, so the chain lock is not held while the sync timer
        // is changed.
        fHaveBestHeader = pindexBestHeader != nullptr;
    }
    if (fHaveBestHeader && nRequestedMasternodeAssets < MASTERNODE_SYNC_LIST) {
        BumpAssetLastTime("CMasternodeSync::NotifyHeaderTip");
    }
}

// Judges from the new tip whether the chain has caught up. While the stage is still initial or
// waiting, a tip equal to the best header advances it by one, so two such tips in a row lead to
// the list stage without waiting for ProcessTick's timeout.
void CMasternodeSync::UpdatedBlockTip(const CBlockIndex* pindexNew, bool fInitialDownload, CConnman& connman)
{
    LogPrintCategory("mnsync", "CMasternodeSync::UpdatedBlockTip -- pindexNew->nHeight: %d fInitialDownload=%d\n",
                     pindexNew->nHeight, fInitialDownload);
    if (IsFailed() || IsSynced()) return;
    uint256 hashBestHeader;
    int nBestHeaderHeight = 0;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        if (!pindexBestHeader) return;
        // Hash and height are copied under the lock, since pindexBestHeader may point elsewhere as
        // soon as it is released.
        hashBestHeader = pindexBestHeader->GetBlockHash();
        nBestHeaderHeight = pindexBestHeader->nHeight;
    }
    if (nRequestedMasternodeAssets < MASTERNODE_SYNC_LIST) BumpAssetLastTime("CMasternodeSync::UpdatedBlockTip");

    if (fInitialDownload) {
        // Switched too early: the chain is still downloading.
        if (IsBlockchainSynced()) Reset();
        return;
    }

    const bool fReached = pindexNew->GetBlockHash() == hashBestHeader;
    // The tip had matched the best header and no longer does, so the headers have run ahead of the
    // blocks and the sync starts over. Clearing fReachedBestHeader keeps the next lagging tip from
    // causing another reset. The logged count is the value before the increment: 0 for the first
    // reset.
    if (fReachedBestHeader && !fReached) {
        const int nCount = nTipResetCount++;
        LogPrintCategory(nullptr, "VPOS_Message:update block Reset:%d times,retTime:%d\n", nCount,
                         GetTime() - nTimeLastTipReset);
        Reset();
        nTimeLastTipReset = GetTime();
        fReachedBestHeader = false;
        return;
    }
    fReachedBestHeader = fReached;
    LogPrintCategory("mnsync",
                     "CMasternodeSync::UpdatedBlockTip -- pindexNew->nHeight: %d pindexBestHeader->nHeight: %d "
                     "fInitialDownload=%d fReachedBestHeader=%d\n",
                     pindexNew->nHeight, nBestHeaderHeight, fInitialDownload, fReached);
    if (!IsBlockchainSynced() && fReached) SwitchToNextAsset(connman);
}

// The two numbers are read for the log alone. No stage, counter or timer changes, so this message
// neither advances nor prolongs the sync.
void CMasternodeSync::HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
{
    if (strCommand != NetMsgType::SYNCSTATUSCOUNT) return;
    if (IsSynced() || IsFailed()) return;
    int32_t nItemID = 0;
    int32_t nCount = 0;
    vRecv >> nItemID >> nCount;
    LogPrintCategory(nullptr, "SYNCSTATUSCOUNT -- got inventory count: nItemID=%d  nCount=%d  peer=%d\n", nItemID,
                     nCount, pfrom->nPeerId);
}

// Peers from version 70206 on get the filter after the hash, as raw fields of 1 + 4 + 4 + 1 = 10
// bytes, the first being the length of an empty byte vector. Older peers get the hash alone.
// Marking the peer as asked is left to the caller.
void CMasternodeSync::RequestGovernanceSync(CNode* pnode, CConnman& connman)
{
    CDataStream payload(SER_NETWORK, INIT_PROTO_VERSION);
    payload << uint256();
    if (pnode->nPeerVersion >= GOVERNANCE_FILTER_PROTO_VERSION) {
        // An empty filter: no bits, no hash functions, tweak 0, flags 0.
        payload << uint8_t(0) << uint32_t(0) << uint32_t(0) << uint8_t(0);
    }
    SendStreamMessage(connman, pnode, 0, 0, NetMsgType::MNGOVERNANCESYNC, payload);
}

// Counts its calls and acts on the first, the seventh, the thirteenth and so on. Long gaps,
// failure and the finished state are dealt with before the walk over the peers. In that walk a
// stage request ends the tick by returning, which spreads the requests over one peer per acting
// tick, while continue passes on to the next peer.
void CMasternodeSync::ProcessTick(CConnman& connman)
{
    const int nTickBefore = nTick++;
    if (nTickBefore % MASTERNODE_SYNC_TICK_SECONDS != 0) return;
    const int nTickNow = nTickBefore + 1;

    const int64_t now = GetTime();
    if (nTimeLastTick == 0) nTimeLastTick = now;
    // After more than an hour without an acting tick the data gathered may be stale, so the sync
    // starts over, even from the finished state. The switch after Reset moves it straight on to
    // waiting.
    if (now - nTimeLastTick > 60 * 60) {
        LogPrintCategory(nullptr, "CMasternodeSync::HasSyncFailures -- WARNING: no actions for too long, restarting sync...\n");
        Reset();
        SwitchToNextAsset(connman);
        nTimeLastTick = now;
        return;
    }
    nTimeLastTick = now;

    if (IsFailed()) {
        // Strictly more than 60 seconds: after a failure at 1000 the retry can start at 1061, not
        // at 1060.
        if (nTimeFailed + MASTERNODE_SYNC_FAILURE_RETRY_SECONDS < now) {
            LogPrintCategory(nullptr, "CMasternodeSync::HasSyncFailures -- WARNING: failed to sync, trying again...\n");
            Reset();
            SwitchToNextAsset(connman);
        }
        return;
    }

    const CMasternodeSyncHooks hooks = g_masternodeSyncHooks.Get();
    if (IsSynced()) {
        CNodeSnapshot snapshot(connman);
        // A finished node goes on asking its peers for governance votes, but no stage logic runs
        // for it.
        if (hooks.requestGovernanceObjectVotes) hooks.requestGovernanceObjectVotes(snapshot.Nodes(), connman);
        return;
    }

    // Four stages of eight steps, as a fraction of 32. The list stage starts at (0 + 1 * 8) / 32 =
    // 0.25, payments at 0.5 and governance at 0.75; five requests into the list give 13 / 32,
    // about 0.41. The initial stage gives -0.25.
    const double nSyncProgress =
        static_cast<double>(nRequestedMasternodeAttempt + (nRequestedMasternodeAssets - 1) * 8) / (8 * 4);
    // Every six seconds for as long as the node runs: for those who debug the sync only.
    LogPrintCategory("mnsync",
                     "CMasternodeSync::ProcessTick -- nTick %d nRequestedMasternodeAssets %d nRequestedMasternodeAttempt "
                     "%d nSyncProgress %f\n",
                     nTickNow, nRequestedMasternodeAssets.load(), nRequestedMasternodeAttempt.load(), nSyncProgress);
    if (nSyncProgress >= 0.5) fMasternodeSyncHalfway = true;
    NotifyProgress(nSyncProgress);

    const int nMinPaymentProto = hooks.minPaymentProtocol ? hooks.minPaymentProtocol() : DEFAULT_MIN_PAYMENT_PROTOCOL;
    const bool fRegtest = Params().NetworkName() == "regtest";

    CNodeSnapshot snapshot(connman);
    for (CNode* pnode : snapshot.Nodes()) {
        // A peer that has not finished the handshake would take any request as misbehaviour.
        if (!pnode->fHandshakeDone || pnode->fDisconnectPending) continue;
        if (pnode->fMasternode || (fMasternodeMode && pnode->fInbound)) continue;

        // On regtest the attempt count picks the request and the stage is written directly:
        // attempts 0 to 2 ask for sporks, 3 for the list, 4 and 5 for payments and governance, and
        // 6 finishes. Seven acting ticks with a usable peer therefore complete the sync, unless a
        // stage switch elsewhere sets the count back. SwitchToNextAsset is not called here, so
        // neither manageActiveMasternode nor the full-sync marks follow.
        if (fRegtest) {
            const int nAttempt = nRequestedMasternodeAttempt;
            if (nAttempt <= 2) {
                SendEmptyMessage(connman, pnode, INIT_PROTO_VERSION, 0, NetMsgType::GETSPORKS);
            } else if (nAttempt < 4) {
                // Announcements and pings are taken from the list stage on, and a node still
                // waiting for its chain stays below it: the entries sent in reply would be dropped,
                // and the peer sends the whole list only once per connection.
                if (nRequestedMasternodeAssets < MASTERNODE_SYNC_LIST) nRequestedMasternodeAssets = MASTERNODE_SYNC_LIST;
                if (hooks.mxegUpdate) hooks.mxegUpdate(pnode, connman);
            } else if (nAttempt < 6) {
                // Governance answers are taken from the governance stage on: enter it before asking,
                // or every object announced in reply would be dropped and never asked for again.
                if (nRequestedMasternodeAssets < MASTERNODE_SYNC_GOVERNANCE) {
                    nRequestedMasternodeAssets = MASTERNODE_SYNC_GOVERNANCE;
                }
                // Once per peer, as on the other networks: a peer charges a repeated request within
                // its expiry, and two attempts would cost a syncing node 40 points with every peer.
                if (!g_fulfilledRequests.IsFulfilled(pnode->addrPeer, PAYMENT_SYNC)) {
                    g_fulfilledRequests.MarkFulfilled(pnode->addrPeer, PAYMENT_SYNC);
                    const int nCount = hooks.countAtMinPaymentProtocol ? hooks.countAtMinPaymentProtocol() : 0;
                    SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MASTERNODEPAYMENTSYNC, int32_t(nCount));
                }
                if (!g_fulfilledRequests.IsFulfilled(pnode->addrPeer, GOVERNANCE_SYNC)) {
                    g_fulfilledRequests.MarkFulfilled(pnode->addrPeer, GOVERNANCE_SYNC);
                    RequestGovernanceSync(pnode, connman);
                }
            } else {
                nRequestedMasternodeAssets = MASTERNODE_SYNC_FINISHED;
            }
            nRequestedMasternodeAttempt++;
            return;
        }

        // The mark dates from an earlier finished sync. The connection is merely flagged for
        // closing, and the walk goes on to the next peer.
        if (g_fulfilledRequests.IsFulfilled(pnode->addrPeer, FULL_SYNC)) {
            pnode->fDisconnectPending = true;
            LogPrintCategory(nullptr, "CMasternodeSync::ProcessTick -- disconnecting from recently synced peer %d\n",
                             pnode->nPeerId);
            continue;
        }

        // Sporks do not depend on the stage and do not count as an attempt, so the same tick may
        // go on to send this peer a stage request.
        if (!g_fulfilledRequests.IsFulfilled(pnode->addrPeer, SPORK_SYNC)) {
            g_fulfilledRequests.MarkFulfilled(pnode->addrPeer, SPORK_SYNC);
            SendEmptyMessage(connman, pnode, INIT_PROTO_VERSION, 0, NetMsgType::GETSPORKS);
            LogPrintCategory(nullptr,
                             "CMasternodeSync::ProcessTick -- nTick %d nRequestedMasternodeAssets %d -- requesting sporks "
                             "from peer %d\n",
                             nTickNow, nRequestedMasternodeAssets.load(), pnode->nPeerId);
        }

        if (nRequestedMasternodeAssets == MASTERNODE_SYNC_WAITING) {
            // More than 30 seconds without a header or tip notification is taken as the chain
            // having settled. Using continue here still lets the remaining peers get their spork
            // request.
            if (GetTime() - nTimeLastBumped <= MASTERNODE_SYNC_TIMEOUT_SECONDS) continue;
            SwitchToNextAsset(connman);
        }

        // Read after the possible switch above, so the list can be requested in the very tick that
        // ends the waiting.
        const int nAsset = nRequestedMasternodeAssets;
        if (nAsset != MASTERNODE_SYNC_LIST && nAsset != MASTERNODE_SYNC_MNW && nAsset != MASTERNODE_SYNC_GOVERNANCE) continue;

        const char* category = nAsset == MASTERNODE_SYNC_LIST ? "masternode"
                               : nAsset == MASTERNODE_SYNC_MNW ? "mnpayments"
                                                               : "gobject";
        const int64_t nNow = GetTime();
        LogPrintCategory(category,
                         "CMasternodeSync::ProcessTick -- nTick %d nRequestedMasternodeAssets %d nTimeLastBumped %lld "
                         "GetTime() %lld diff %lld\n",
                         nTickNow, nAsset, static_cast<long long>(nTimeLastBumped.load()), static_cast<long long>(nNow),
                         static_cast<long long>(nNow - nTimeLastBumped));

        if (nNow - nTimeLastBumped > MASTERNODE_SYNC_TIMEOUT_SECONDS) {
            LogPrintCategory(nullptr, "CMasternodeSync::ProcessTick -- nTick %d nRequestedMasternodeAssets %d -- timeout\n",
                             nTickNow, nAsset);
            // Attempt 0 means that no request was counted in this stage. For the list and the
            // payments that is a failure, for governance merely a warning. Once something was
            // asked, 30 seconds of silence count as the end of the data.
            if (nRequestedMasternodeAttempt == 0) {
                if (nAsset == MASTERNODE_SYNC_GOVERNANCE) {
                    LogPrintCategory(nullptr, "CMasternodeSync::ProcessTick -- WARNING: failed to sync %s\n", AssetName());
                    SwitchToNextAsset(connman);
                } else {
                    LogPrintCategory(nullptr, "CMasternodeSync::ProcessTick -- ERROR: failed to sync %s\n", AssetName());
                    Fail();
                }
            } else {
                SwitchToNextAsset(connman);
            }
            return;
        }

        if (nAsset == MASTERNODE_SYNC_LIST) {
            if (g_fulfilledRequests.IsFulfilled(pnode->addrPeer, LIST_SYNC)) continue;
            // Marked before the version check, so a peer that is too old is looked at once and
            // then passed over.
            g_fulfilledRequests.MarkFulfilled(pnode->addrPeer, LIST_SYNC);
            if (pnode->nPeerVersion < nMinPaymentProto) continue;
            nRequestedMasternodeAttempt++;
            if (hooks.mxegUpdate) hooks.mxegUpdate(pnode, connman);
            return;
        }

        if (nAsset == MASTERNODE_SYNC_MNW) {
            // A shortcut: after at least two requests, enough local data ends the stage without
            // waiting for the silence.
            if (nRequestedMasternodeAttempt > 1 && hooks.hasEnoughPaymentData && hooks.hasEnoughPaymentData()) {
                LogPrintCategory(nullptr,
                                 "CMasternodeSync::ProcessTick -- nTick %d nRequestedMasternodeAssets %d -- found enough "
                                 "data\n",
                                 nTickNow, nAsset);
                SwitchToNextAsset(connman);
                return;
            }
            if (g_fulfilledRequests.IsFulfilled(pnode->addrPeer, PAYMENT_SYNC)) continue;
            g_fulfilledRequests.MarkFulfilled(pnode->addrPeer, PAYMENT_SYNC);
            if (pnode->nPeerVersion < nMinPaymentProto) continue;
            nRequestedMasternodeAttempt++;
            const int nLimit = hooks.paymentStorageLimit ? hooks.paymentStorageLimit() : 0;
            SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MASTERNODEPAYMENTSYNC, int32_t(nLimit));
            if (hooks.syncLowDataPaymentBlocks) hooks.syncLowDataPaymentBlocks(pnode, connman);
            return;
        }

        // Governance.
        if (g_fulfilledRequests.IsFulfilled(pnode->addrPeer, GOVERNANCE_SYNC)) {
            // This peer was already asked for its objects and is now asked for their votes, as a
            // list of one peer. An empty hook reads as nothing left to ask.
            const int nObjsLeft =
                hooks.requestGovernanceObjectVotes ? hooks.requestGovernanceObjectVotes({pnode}, connman) : 0;
            if (nObjsLeft == 0) {
                if (nTimeAllObjectsAsked == 0) nTimeAllObjectsAsked = GetTime();
                // Without this test a second peer in the same tick would compare the vote count
                // with the value just stored, see hardly any growth and could end the stage too
                // soon.
                if (nLastVoteCheckTick != nTick) {
                    const int nVotes = hooks.governanceVoteCount ? hooks.governanceVoteCount() : 0;
                    // The growth that still counts as activity: one vote in ten thousand, but at
                    // least 6. With 200,000 votes the threshold is 20; with 50,000 it would be 5,
                    // so 6 applies.
                    const int nThreshold = std::max(6, static_cast<int>(0.0001 * nLastVoteCount));
                    if (GetTime() - nTimeAllObjectsAsked > MASTERNODE_SYNC_TIMEOUT_SECONDS &&
                        nVotes - nLastVoteCount < nThreshold) {
                        LogPrintCategory(nullptr,
                                         "CMasternodeSync::ProcessTick -- nTick %d nRequestedMasternodeAssets %d -- asked "
                                         "for all objects, nothing to do\n",
                                         nTickNow, nAsset);
                        // Back to 0, so that a later sync measures its own wait.
                        nTimeAllObjectsAsked = 0;
                        SwitchToNextAsset(connman);
                        return;
                    }
                    nLastVoteCheckTick = nTick.load();
                    nLastVoteCount = nVotes;
                }
            }
            continue;
        }
        g_fulfilledRequests.MarkFulfilled(pnode->addrPeer, GOVERNANCE_SYNC);
        if (pnode->nPeerVersion < MIN_GOVERNANCE_PEER_PROTO_VERSION) continue;
        nRequestedMasternodeAttempt++;
        RequestGovernanceSync(pnode, connman);
        return;
    }
}
