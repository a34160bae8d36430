/*
 * Runs one send pass for one peer: a ping without the chain lock, then, if that lock is free, the
 * remaining steps in a fixed order. Addresses, bans and rejects come first, then header requests
 * and block announcements, then the inventory queue, and last the timeouts and data requests.
 * Queues and timers live on the node object, sync and download state in the peer state guarded by
 * the chain lock. Block requests and announced items share one getdata list, sent whenever it
 * fills up and once more at the end. Steps that decide to drop the peer just set its disconnect
 * flag, which later request steps test.
 */
#include <p2p/sendstep.h>

#include <consensus/chainparams.h>
#include <p2p/addrrelay.h>
#include <p2p/invrelay.h>
#include <p2p/messages.h>
#include <p2p/peerstate.h>
#include <node/chainstate.h>
#include <node/validationinterface.h>
#include <primitives/hash.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/time.h>
#include <util/timedata.h>

#include <cassert>
#include <limits>
#include <mutex>
#include <vector>

namespace {
// Two minutes, in microseconds to match the clock it is added to.
constexpr int64_t PING_INTERVAL_MICROS = 120 * 1000000LL;
constexpr int BIP0031_VERSION = 60000;
// 34560 seconds, so a peer hears this node's own address every 9.6 hours on average.
constexpr int LOCAL_ADVERT_MEAN_SECONDS = 24 * 60 * 24;
constexpr int ADDR_RELAY_MEAN_SECONDS = 30;
constexpr int INV_TRICKLE_MEAN_SECONDS = 5;
// Shared limit for the "inv", "getdata" and "addr" batches built here.
constexpr size_t MAX_ENTRIES_PER_MESSAGE = 1000;

std::once_flag g_trickleSaltOnce;
uint256 g_trickleSalt;
// One flag for the whole process, not per peer: it lets the first batch holding masternode
// announcements be requested even if they are already known.
std::atomic<bool> fFirstAnnounceRequest{true};

// A ping goes out on request, or when no nonce is outstanding and the last one is over two minutes
// old. An unanswered nonce thus holds back the timer, but not a request, which replaces the
// pending nonce.
void SendPingIfDue(CNode* pnode, CConnman& connman)
{
    const bool due = pnode->fPingRequested ||
                     (pnode->nPendingPingNonce == 0 && pnode->nPingSentMicros + PING_INTERVAL_MICROS < GetClockMicroseconds());
    if (!due) return;
    // Zero means "no ping outstanding" in nPendingPingNonce, so the draw repeats until it gives
    // another value.
    uint64_t nonce = 0;
    while (nonce == 0) GetRandBytes(reinterpret_cast<unsigned char*>(&nonce), sizeof(nonce));
    pnode->fPingRequested = false;
    pnode->nPingSentMicros = GetClockMicroseconds();
    // Peers at version 60000 or below get a ping without a nonce. Nothing is marked as pending for
    // them, so the two-minute timer keeps running.
    if (pnode->nPeerVersion > BIP0031_VERSION) {
        pnode->nPendingPingNonce = nonce;
        SendUint64Message(connman, pnode, 0, 0, NetMsgType::PING, nonce);
    } else {
        pnode->nPendingPingNonce = 0;
        SendEmptyMessage(connman, pnode, 0, 0, NetMsgType::PING);
    }
}

// Three in four transactions wait for the next trickle; which ones is fixed per item for the
// life of the process, so announcements cannot be timed to tell their origin.
bool WaitsForTrickle(const uint256& hash)
{
    // Drawn once even if several threads arrive together; a new salt would change which items
    // wait.
    std::call_once(g_trickleSaltOnce, [] { g_trickleSalt = RandomHash256(); });
    uint256 mixed = hash;
    for (size_t i = 0; i < 32; i++) mixed.begin()[i] ^= g_trickleSalt.begin()[i];
    const uint256 digest = DoubleSha256(mixed.begin(), mixed.end());
    // Looks at the low two bits of the first byte: 0x1c gives 0 and goes at once, 0x1d gives 1 and
    // waits.
    return (digest.begin()[0] & 3) != 0;
}

// Carries out a ban that was flagged earlier. A whitelisted peer stays connected, a loopback or
// onion peer is disconnected without an address ban, and others get both.
void ApplyBan(CNode* pnode, CPeerState* state, CConnman& connman)
{
    if (!state->fBanPending) return;
    // Cleared before the exceptions are tested, so one flagged ban leads to one warning or one
    // ban, not one per pass.
    state->fBanPending = false;
    if (pnode->fIsWhitelisted) {
        LogPrintCategory(nullptr, "Warning: not punishing whitelisted peer %s!\n", pnode->addrPeer.ToString());
        return;
    }
    pnode->fDisconnectPending = true;
    // Loopback carries every local peer and every inbound onion peer; an onion address is not one host.
    if (pnode->addrPeer.IsLoopback() || pnode->addrPeer.IsOnion()) {
        LogPrintCategory(nullptr, "Warning: not banning local peer %s!\n", pnode->addrPeer.ToString());
    } else {
        connman.BanAddress(pnode->addrPeer, BAN_REASON_MISBEHAVING);
    }
}

void StartHeadersSync(CNode* pnode, CPeerState* state, bool fFetch, CConnman& connman) REQUIRES(g_chainLock)
{
    if (state->fHeadersSyncStarted || pnode->fLightClient || fImporting || g_fReindexing) return;
    // While the best header is old, a single fetch peer is used for the sync. Once it is recent,
    // the sync starts with each eligible peer, whatever the count.
    if (!((nHeadersSyncPeers == 0 && fFetch) ||
          pindexBestHeader->GetBlockTime() >= GetAdjustedTime() - (HEADERS_RECENT_AGE - 1))) {
        return;
    }
    state->fHeadersSyncStarted = true;
    // The allowance grows with the number of headers expected. With a best header 6000 seconds old
    // and a spacing of 60, it is the base plus 100 times the per-header time. Multiplying before
    // dividing keeps the fraction.
    state->nHeadersSyncDeadline =
        PeerLogicMicros() + HEADERS_SYNC_TIMEOUT_BASE +
        (GetAdjustedTime() - pindexBestHeader->GetBlockTime()) * HEADERS_SYNC_TIMEOUT_PER_HEADER / GetEraBlockSpacing();
    // Must move together with fHeadersSyncStarted; the timeout check relies on the count to see
    // whether this is the sole sync peer.
    nHeadersSyncPeers++;
    // Starting one block back lets a peer with the same best header still answer with one header
    // instead of an empty reply. The first block has no parent and is used itself.
    const CBlockIndex* start = pindexBestHeader->pprev ? pindexBestHeader->pprev : pindexBestHeader;
    LogPrintCategory("net", "initial getheaders (%d) to peer=%d (startheight:%d)\n", start->nHeight, pnode->nPeerId,
                     pnode->nPeerStartHeight.load());
    // Not noted as in flight: a peer in its own initial download ignores it, and the sync has its
    // own deadline; announcements from the peer must still ask at once.
    SendLocatorMessage(connman, pnode, 0, 0, NetMsgType::GETHEADERS, chainActive.MakeLocator(start), uint256());
}

void SendDelayedHeaderRequests(CNode* pnode, CConnman& connman) REQUIRES(g_chainLock)
{
    // While headers are still being held back the queue is left untouched, to be sent by a later
    // pass.
    if (Params().HeadersDelay() == 0 || HeadersDelayed()) return;
    std::vector<uint256> hashes;
    {
        LockGuard<RecursiveMutex> lock(pnode->cs_inventoryQueue);
        // Swapped out under the lock so that the requests are sent after it is released.
        hashes.swap(pnode->vDelayedHeaderHashes);
    }
    for (const uint256& hash : hashes) {
        LogPrintCategory("net", "process delayed getheaders (%d) to peer=%d\n", pindexBestHeader->nHeight,
                         pnode->nPeerId);
        RequestHeadersUpTo(pnode, hash, connman);
    }
}

// A block announced while a headers request was out waits for the reply; a peer that never
// replies must not hold it back past the reply timeout.
void SendParkedHeadersRequest(CNode* pnode, CPeerState* state, CConnman& connman) REQUIRES(g_chainLock)
{
    if (state->hashHeadersAfterReply.IsNull()) return;
    // A request time of 0 means no reply is awaited, so the parked hash goes out at once.
    if (state->nHeadersRequestTime != 0 && PeerLogicMicros() - state->nHeadersRequestTime < HEADERS_REPLY_TIMEOUT) return;
    const uint256 hash = state->hashHeadersAfterReply;
    state->hashHeadersAfterReply = uint256();
    // The slot is already empty by now; if the block became known during the wait, there is
    // nothing left to ask for.
    if (!mapBlockIndex.count(hash)) RequestHeadersUpTo(pnode, hash, connman);
}

// The hash must already be in the block index; an unknown one stops the process instead of
// returning null.
const CBlockIndex* LookUpAnnounced(const uint256& hash) REQUIRES(g_chainLock)
{
    auto mi = mapBlockIndex.find(hash);
    assert(mi != mapBlockIndex.end());
    return mi->second;
}

// Announces the queued blocks as one "headers" message, or as an "inv" of the newest one, or not
// at all if the peer already knows them. Headers are used only if they form a connected run on the
// active chain that attaches to something the peer has.
void AnnounceBlocks(CNode* pnode, CPeerState* state, CConnman& connman) REQUIRES(g_chainLock)
{
    // Taken out whole: the queue empties either way, and an "inv" is queued without the lock.
    std::vector<uint256> queued;
    {
        LockGuard<RecursiveMutex> lock(pnode->cs_inventoryQueue);
        queued.swap(pnode->vBlockAnnouncements);
    }
    // A queue of 8 may go as headers; 9 falls back to the "inv".
    bool revertToInv = !state->fAnnounceByHeaders || queued.size() > static_cast<size_t>(MAX_BLOCKS_TO_ANNOUNCE);
    RefreshPeerBestBlock(pnode->nPeerId);
    std::vector<CBlock> headers;
    const CBlockIndex* best = nullptr;
    bool found = false;
    for (size_t i = 0; !revertToInv && i < queued.size(); i++) {
        const CBlockIndex* pindex = LookUpAnnounced(queued[i]);
        // After a reorganisation the queue can hold blocks off the active chain or with gaps
        // between them; such a list would not connect for the peer.
        if (!chainActive.HasBlock(pindex) || (best && pindex->pprev != best)) {
            revertToInv = true;
            break;
        }
        best = pindex;
        if (!found) {
            // Skips the known start of the run. With A, B, C queued and A known, A is passed over,
            // B attaches to A, and B and C are sent; after the first unknown header no further
            // lookups are made.
            if (PeerKnowsHeader(state, pindex)) continue;
            // The peer could not attach a header whose parent it lacks, so the "inv" is used and
            // headers gathered so far are dropped.
            if (pindex->pprev && !PeerKnowsHeader(state, pindex->pprev)) {
                revertToInv = true;
                break;
            }
            found = true;
        }
        CBlock header;
        static_cast<CBlockHead&>(header) = BlockHeaderOfIndex(*pindex);
        headers.push_back(header);
    }
    if (!revertToInv && !headers.empty()) {
        if (headers.size() > 1) {
            LogPrintCategory("net", "%s: %u headers, range (%s, %s), to peer=%d\n", "SendMessages", headers.size(),
                             headers.front().GetHash().ToString(), headers.back().GetHash().ToString(), pnode->nPeerId);
        } else {
            LogPrintCategory("net", "%s: sending header %s to peer=%d\n", "SendMessages",
                             headers.front().GetHash().ToString(), pnode->nPeerId);
        }
        SendHeadersMessage(connman, pnode, 0, 0, NetMsgType::HEADERS, headers);
        // Here best is the last header in the message.
        state->pindexLastHeaderSent = best;
    } else if (revertToInv && !queued.empty()) {
        const uint256& hash = queued.back();
        const CBlockIndex* pindex = LookUpAnnounced(hash);
        // Only logged: the block is still announced below unless the peer knows it.
        if (!chainActive.HasBlock(pindex)) {
            LogPrintCategory("net", "Announcing block %s not on main chain (tip=%s)\n", hash.ToString(),
                             chainActive.Tip()->GetBlockHash().ToString());
        }
        if (!PeerKnowsHeader(state, pindex)) {
            pnode->PushInventory(CInv(MSG_BLOCK, hash));
            LogPrintCategory("net", "%s: sending inv peer=%d hash=%s\n", "SendMessages", pnode->nPeerId, hash.ToString());
        }
    }
}

// Sends the queued inventory and puts back transactions that have to wait. Items other than
// transactions go out in the current pass.
void TrickleInventory(CNode* pnode, int64_t now, CConnman& connman)
{
    // For a whitelisted peer nothing waits, whatever the timer says.
    bool trickle = pnode->fIsWhitelisted;
    if (pnode->nNextInventoryFlush < now) {
        pnode->nNextInventoryFlush = NextPoissonTime(now, INV_TRICKLE_MEAN_SECONDS);
        trickle = true;
    }
    std::vector<CInv> send;
    {
        LockGuard<RecursiveMutex> lock(pnode->cs_inventoryQueue);
        std::vector<CInv> keep;
        for (const CInv& inv : pnode->vInventoryQueue) {
            // Known transactions leave the queue for good; other types are sent even if the filter
            // has them.
            if (inv.type == MSG_TX && pnode->filterKnownInventory.ContainsHash(inv.hash)) continue;
            if (inv.type == MSG_TX && !trickle && WaitsForTrickle(inv.hash)) {
                LogPrintCategory("net", "SendMessages -- queued inv(vInvWait): %s  index=%d peer=%d\n", inv.ToString(),
                                 keep.size(), pnode->nPeerId);
                keep.push_back(inv);
                continue;
            }
            // Inserted while the queue is walked, so a second entry for the same transaction is
            // caught by the test above.
            pnode->filterKnownInventory.InsertHash(inv.hash);
            LogPrintCategory("net", "SendMessages -- queued inv: %s  index=%d peer=%d\n", inv.ToString(), send.size(),
                             pnode->nPeerId);
            send.push_back(inv);
            // 2300 items go out as 1000 and 1000 here, with the last 300 sent after the loop.
            if (send.size() == MAX_ENTRIES_PER_MESSAGE) {
                LogPrintCategory("net", "SendMessages -- pushing inv's: count=%d peer=%d\n", send.size(), pnode->nPeerId);
                SendInvListMessage(connman, pnode, 0, 0, NetMsgType::INV, send);
                send.clear();
            }
        }
        // What remains queued is exactly the waiting transactions.
        pnode->vInventoryQueue.swap(keep);
    }
    if (!send.empty()) {
        LogPrintCategory("net", "SendMessages -- pushing tailing inv's: count=%d peer=%d\n", send.size(), pnode->nPeerId);
        SendInvListMessage(connman, pnode, 0, 0, NetMsgType::INV, send);
    }
}

/** False when the peer missed its headers-sync deadline and must go now. */
bool CheckHeadersSyncTimeout(CNode* pnode, CPeerState* state, int64_t now) REQUIRES(g_chainLock)
{
    // The largest value marks a sync that has caught up; from then on this check passes at once.
    if (!state->fHeadersSyncStarted || state->nHeadersSyncDeadline == std::numeric_limits<int64_t>::max()) return true;
    if (pindexBestHeader->GetBlockTime() > GetAdjustedTime() - HEADERS_RECENT_AGE) {
        state->nHeadersSyncDeadline = std::numeric_limits<int64_t>::max();
        return true;
    }
    // The peer is dropped only if it is the sole sync peer and another preferred one exists to
    // take over. With 2 preferred including this one, 2 - 1 = 1 and the drop goes ahead; with 1 -
    // 1 = 0 the peer is kept.
    if (now <= state->nHeadersSyncDeadline || nHeadersSyncPeers != 1 ||
        nPreferredDownload - state->fPreferredDownloadPeer < 1) {
        return true;
    }
    if (pnode->fIsWhitelisted) {
        LogPrintCategory(nullptr, "Timeout downloading headers from whitelisted peer=%d, not disconnecting\n",
                         pnode->nPeerId);
        // Undoes what StartHeadersSync set, so a later pass can start the sync again with this or
        // another peer.
        state->fHeadersSyncStarted = false;
        nHeadersSyncPeers--;
        state->nHeadersSyncDeadline = 0;
        return true;
    }
    LogPrintCategory(nullptr, "Timeout downloading headers from peer=%d, disconnecting\n", pnode->nPeerId);
    pnode->fDisconnectPending = true;
    return false;
}

void RequestBlocks(CNode* pnode, CPeerState* state, bool fFetch, int64_t now, std::vector<CInv>& getdata)
    REQUIRES(g_chainLock)
{
    // During the initial download blocks are asked for only from fetch peers; afterwards from
    // other full peers as well. A peer with no free request slots is left alone.
    if (pnode->fDisconnectPending || pnode->fLightClient || !(fFetch || !InInitialBlockDownload()) ||
        state->nRequestedBlocks >= MAX_BLOCKS_REQUESTED_PER_PEER) {
        return;
    }
    std::vector<const CBlockIndex*> blocks;
    int staller = -1;
    // Asks for no more than the free slots. The staller stays -1 unless a peer is found to be
    // holding up the download.
    SelectBlocksToRequest(pnode->nPeerId, MAX_BLOCKS_REQUESTED_PER_PEER - state->nRequestedBlocks, blocks, staller);
    for (const CBlockIndex* pindex : blocks) {
        getdata.emplace_back(MSG_BLOCK, pindex->GetBlockHash());
        MarkBlockRequested(pnode->nPeerId, pindex->GetBlockHash(), pindex);
        LogPrintCategory("net", "Requesting block %s (%d) peer=%d\n", pindex->GetBlockHash().ToString(), pindex->nHeight,
                         pnode->nPeerId);
    }
    if (state->nRequestedBlocks == 0 && staller != -1) {
        CPeerState* stalling = GetPeerState(staller);
        // The first time is kept; restarting the clock on each pass would postpone the stall
        // timeout.
        if (stalling && stalling->nStallStart == 0) {
            stalling->nStallStart = now;
            LogPrintCategory("net", "Stall started peer=%d\n", staller);
        }
    }
}

// Leaves the list empty so the caller can go on filling it. Callers make sure it is not empty.
void PushGetData(CNode* pnode, std::vector<CInv>& getdata, CConnman& connman)
{
    SendInvListMessage(connman, pnode, 0, 0, NetMsgType::GETDATA, getdata);
    LogPrintCategory("net", "SendMessages -- GETDATA -- pushed size = %lu peer=%d\n", getdata.size(), pnode->nPeerId);
    getdata.clear();
}

// The due items are taken out under the inventory lock and tested after it is released: the
// test takes the pool's lock, which comes before a peer's inventory lock.
void RequestAnnouncedItems(CNode* pnode, int64_t now, std::vector<CInv>& getdata, CConnman& connman)
    REQUIRES(g_chainLock)
{
    std::vector<CInv> due;
    {
        LockGuard<RecursiveMutex> lock(pnode->cs_inventoryQueue);
        // The map is ordered by due time, so the loop can stop at the first entry still in the
        // future.
        while (!pnode->mapAskFor.empty() && pnode->mapAskFor.begin()->first <= now) {
            due.push_back(pnode->mapAskFor.begin()->second);
            pnode->mapAskFor.erase(pnode->mapAskFor.begin());
        }
    }
    bool forcedAny = false;
    for (const CInv& inv : due) {
        const bool forced = inv.type == MSG_MASTERNODE_ANNOUNCE && fFirstAnnounceRequest;
        forcedAny = forcedAny || forced;
        if (forced || !HaveInventory(inv)) {
            LogPrintCategory("net", "SendMessages -- GETDATA -- requesting inv = %s peer=%d\n", inv.ToString(),
                             pnode->nPeerId);
            getdata.push_back(inv);
            // The list may already hold block requests, which count towards the limit too.
            if (getdata.size() >= MAX_ENTRIES_PER_MESSAGE) PushGetData(pnode, getdata, connman);
        } else {
            LogPrintCategory("net", "SendMessages -- GETDATA -- already have inv = %s peer=%d\n", inv.ToString(),
                             pnode->nPeerId);
            LockGuard<RecursiveMutex> lock(pnode->cs_inventoryQueue);
            // Only items not requested are released here; HandleTx releases a transaction when it
            // arrives.
            pnode->setAskFor.erase(inv.hash);
        }
    }
    // Reset after the loop, so all masternode announcements in this batch were forced, not just
    // the first.
    if (forcedAny) fFirstAnnounceRequest = false;
}

void SendMessagesLocked(CNode* pnode, CConnman& connman) REQUIRES(g_chainLock)
{
    int64_t now = GetClockMicroseconds();
    if (!InInitialBlockDownload() && now > pnode->nNextLocalAdvert) {
        AdvertiseLocal(*pnode);
        pnode->nNextLocalAdvert = NextPoissonTime(now, LOCAL_ADVERT_MEAN_SECONDS);
    }
    if (now > pnode->nNextAddrFlush) {
        pnode->nNextAddrFlush = NextPoissonTime(now, ADDR_RELAY_MEAN_SECONDS);
        FlushAddressQueue(pnode, connman);
    }
    CPeerState* state = GetPeerState(pnode->nPeerId);
    // The address steps above need no peer state and have been done; everything below does.
    if (!state) return;
    ApplyBan(pnode, state, connman);
    // Rejects are still sent after ApplyBan has set the disconnect flag, so the peer is told why.
    for (const CBlockRejectNotice& notice : state->vPendingRejects) {
        SendRejectWithHashMessage(connman, pnode, 0, 0, NetMsgType::BLOCK, notice.nRejectCode, notice.strReason,
                                  notice.hashBlock);
    }
    state->vPendingRejects.clear();
    // With neither a best header nor a chain tip there is nothing to sync from or announce, and
    // the pass ends.
    if (!pindexBestHeader) pindexBestHeader = chainActive.Tip();
    if (!pindexBestHeader) return;
    // If no preferred peer exists at all, full peers that are not one-shot links stand in.
    const bool fFetch = state->fPreferredDownloadPeer ||
                        (nPreferredDownload == 0 && !pnode->fLightClient && !pnode->fOneShotLink);
    StartHeadersSync(pnode, state, fFetch, connman);
    SendDelayedHeaderRequests(pnode, connman);
    SendParkedHeadersRequest(pnode, state, connman);
    if (!g_fReindexing && !fImporting && !InInitialBlockDownload()) {
        GetValidationSignals().ResendWalletTransactions(nTimeTipUpdated, &connman);
    }
    AnnounceBlocks(pnode, state, connman);
    TrickleInventory(pnode, now, connman);

    // Read again because the steps above may have taken a while, and due items are measured
    // against it.
    now = GetClockMicroseconds();
    if (!pnode->fDisconnectPending && CheckBlockDownloadTimeouts(pnode->nPeerId, PeerLogicMicros())) {
        pnode->fDisconnectPending = true;
    }
    if (!CheckHeadersSyncTimeout(pnode, state, PeerLogicMicros())) return;
    std::vector<CInv> getdata;
    // Block requests go into the list ahead of announced items.
    RequestBlocks(pnode, state, fFetch, PeerLogicMicros(), getdata);
    if (!pnode->fDisconnectPending) RequestAnnouncedItems(pnode, now, getdata, connman);
    if (!getdata.empty()) PushGetData(pnode, getdata, connman);
}
} // namespace

// Empties the whole queue: known addresses are dropped, the rest are sent in batches, for instance
// 2500 as 1000, 1000 and 500.
void FlushAddressQueue(CNode* pnode, CConnman& connman)
{
    std::vector<CPeerAddress> batch;
    batch.reserve(std::min(pnode->vAddrQueue.size(), MAX_ENTRIES_PER_MESSAGE));
    for (const CPeerAddress& addr : pnode->vAddrQueue) {
        const std::vector<unsigned char> key = addr.GetKey();
        if (pnode->filterKnownAddrs.Contains(key)) continue;
        // Marked as known before sending, so a duplicate later in the queue is skipped.
        pnode->filterKnownAddrs.Insert(key);
        batch.push_back(addr);
        if (batch.size() == MAX_ENTRIES_PER_MESSAGE) {
            SendTypedMessage(connman, pnode, 0, 0, NetMsgType::ADDR, batch);
            batch.clear();
        }
    }
    pnode->vAddrQueue.clear();
    if (!batch.empty()) SendTypedMessage(connman, pnode, 0, 0, NetMsgType::ADDR, batch);
}

bool SendMessages(CNode* pnode, CConnman& connman, std::atomic<bool>& interrupt)
{
    (void)interrupt;
    // Nothing is said before the handshake is done or once the peer is to be dropped.
    if (!pnode->fHandshakeDone || pnode->fDisconnectPending) return true;
    SendPingIfDue(pnode, connman);
    // Never wait for the chain lock here: a busy lock skips the rest for this pass.
    if (!g_chainLock.try_lock()) return true;
    // Early returns inside this call still come back to the unlock below.
    SendMessagesLocked(pnode, connman);
    g_chainLock.unlock();
    return true;
}
