/*
 * Handles the announcing and requesting of inventory: it decides what to ask for after an inv, and
 * what to offer for getdata, getblocks, getheaders and mempool messages. Items in an inv are
 * checked against what the node has, and the unknown blocks among them lead to at most one
 * getheaders for the whole message. SendHeadersRequest, RequestHeadersUpTo and NoteHeadersReply
 * pace these requests through a request time and a single waiting hash in the peer state. Messages
 * are parsed before g_chainLock is taken; the index and the peer state are used under it.
 */
#include <p2p/invrelay.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <mempool/txmempool.h>
#include <p2p/getdata.h>
#include <p2p/messages.h>
#include <p2p/orphans.h>
#include <p2p/registry.h>
#include <p2p/peerstate.h>
#include <node/validationinterface.h>
#include <storage/coins.h>
#include <p2p/peersettings.h>
#include <util/logging.h>
#include <util/timedata.h>

#include <mutex>
#include <utility>
#include <vector>

namespace {
// The first "inv" after start-up with masternode announcements asks for all of them, so a
// restarted node refills its list even from announcements it had seen before.
std::atomic<bool> fFirstAnnounceInv{true};

// Looks in four places: recent rejects, the pool, the waiting orphans and the coins cache, which
// is skipped while it does not exist.
bool HaveTransaction(const uint256& hash) REQUIRES(g_chainLock)
{
    assert(recentRejects);
    const CBlockIndex* tip = chainActive.Tip();
    const uint256 tipHash = tip ? tip->GetBlockHash() : uint256();
    // A transaction rejected at one tip may be valid at the next, so the reject filter is emptied
    // once the tip differs from the one it was filled under. Otherwise a transaction rejected for
    // a passing reason would keep counting as known.
    if (tipHash != hashRejectsTip) {
        hashRejectsTip = tipHash;
        recentRejects->Reset();
    }
    if (recentRejects->ContainsHash(hash)) return true;
    {
        // The pool lock nests inside g_chainLock here, so code that holds the pool lock must not
        // go on to take g_chainLock.
        LockGuard<RecursiveMutex> lock(g_txMemPool.poolLock);
        if (g_txMemPool.HasTransaction(hash)) return true;
    }
    if (mapOrphansByTxid.count(hash)) return true;
    return g_pChainStateCache && g_pChainStateCache->HasCoins(hash);
}

// Asks for the block itself besides its header, if direct fetching is possible and the peer is
// below its limit. The caller sends the collected list, but the block is marked as requested here,
// with a null index entry because its header is not known yet.
void FetchAnnouncedBlock(CNode* pnode, const CInv& inv, std::vector<CInv>& fetch) REQUIRES(g_chainLock)
{
    if (HeadersDelayed()) return;
    CPeerState* state = GetPeerState(pnode->nPeerId);
    if (CanFetchDirectly() && state && state->nRequestedBlocks < MAX_BLOCKS_REQUESTED_PER_PEER) {
        fetch.push_back(inv);
        MarkBlockRequested(pnode->nPeerId, inv.hash, nullptr);
    }
}
} // namespace

bool HeadersDelayed()
{
    const int64_t delay = Params().HeadersDelay();
    // A delay of 0 turns the check off, and without a best header it is false. With a delay of
    // 3600 and an adjusted time of 10000, a best header at 6399 is too old and one at 6400 is not.
    return delay != 0 && pindexBestHeader && pindexBestHeader->GetBlockTime() < GetAdjustedTime() - delay;
}

void SendHeadersRequest(CNode* pnode, const CBlockLocator& locator, const uint256& hashStop, CConnman& connman)
{
    SendLocatorMessage(connman, pnode, 0, 0, NetMsgType::GETHEADERS, locator, hashStop);
    // A nonzero time marks the request as open: RequestHeadersUpTo holds back while it is recent,
    // and NoteHeadersReply sets it back to 0.
    if (CPeerState* state = GetPeerState(pnode->nPeerId)) state->nHeadersRequestTime = PeerLogicMicros();
}

// One request for headers up to the best unknown block of an "inv" covers all of them: the peer
// answers with the whole range, so a request per item only multiplies the replies a peer can trigger.
void RequestHeadersUpTo(CNode* pnode, const uint256& hash, CConnman& connman)
{
    // A true result implies that pindexBestHeader is not null, which the log line below relies on.
    if (HeadersDelayed()) {
        LogPrintCategory("net", "delaying getheaders (%d) %s to peer=%d\n", pindexBestHeader->nHeight,
                         hash.ToString(), pnode->nPeerId);
        PushBlockHashFromInv(*pnode, hash);
        return;
    }
    CPeerState* state = GetPeerState(pnode->nPeerId);
    // Only a request younger than HEADERS_REPLY_TIMEOUT holds this one back, so a peer that did
    // not answer is asked again later.
    if (state && state->nHeadersRequestTime != 0 && PeerLogicMicros() - state->nHeadersRequestTime < HEADERS_REPLY_TIMEOUT) {
        // Its answer may already hold the block; if not, the block is asked for then.
        state->hashHeadersAfterReply = hash;
        return;
    }
    // The locator starts from the best header, which can be ahead of the active chain, so headers
    // already held are not asked for again.
    SendHeadersRequest(pnode, chainActive.MakeLocator(pindexBestHeader), hash, connman);
    LogPrintCategory("net", "getheaders (%d) %s to peer=%d\n", pindexBestHeader ? pindexBestHeader->nHeight : -1,
                     hash.ToString(), pnode->nPeerId);
}

void NoteHeadersReply(CNode* pnode, bool fFullBatch, CConnman& connman)
{
    CPeerState* state = GetPeerState(pnode->nPeerId);
    if (!state) return;
    // Cleared before the new request below: with a recent time still set, RequestHeadersUpTo would
    // only store the hash again instead of sending.
    state->nHeadersRequestTime = 0;
    // A full batch is followed by a request for the rest, which may reach the waiting block.
    if (fFullBatch || state->hashHeadersAfterReply.IsNull()) return;
    // Copied and cleared first, because the waiting hash must be used up before the call below,
    // which may store one itself.
    const uint256 hash = state->hashHeadersAfterReply;
    state->hashHeadersAfterReply = uint256();
    if (!mapBlockIndex.count(hash)) RequestHeadersUpTo(pnode, hash, connman);
}

// The caller must hold g_chainLock, which HaveTransaction requires. A block counts as known once
// it is in the index, even if its data has not arrived.
bool HaveInventory(const CInv& inv)
{
    switch (inv.type) {
    case MSG_TX:
        return HaveTransaction(inv.hash);
    case MSG_BLOCK:
        return mapBlockIndex.count(inv.hash) != 0;
    default:
        break;
    }
    // A type no one answers for counts as known: it is never asked for.
    bool fHave = true;
    // A handler that takes the type and sets fHave to false gives false, so the item can be asked
    // for.
    return !PeerMessages().HaveInventory(inv, fHave) || fHave;
}

void AddInventoryKnown(CNode& peer, const CInv& inv)
{
    // HandleInv gets here with g_chainLock held, so this lock comes after g_chainLock and must not
    // be held while taking it.
    LockGuard<RecursiveMutex> lock(peer.cs_inventoryQueue);
    peer.filterKnownInventory.InsertHash(inv.hash);
}

void PushBlockHashFromInv(CNode& peer, const uint256& hash)
{
    LockGuard<RecursiveMutex> lock(peer.cs_inventoryQueue);
    // Announcements come in chain order: headers up to the latest cover the earlier ones too.
    peer.vDelayedHeaderHashes.assign(1, hash);
}

// Lets the callers refuse a count before they size a vector by it. The limit itself is still
// accepted, and count is set on failure too because the callers log it.
bool ReadBoundedCount(CDataStream& vRecv, size_t limit, uint64_t& count)
{
    count = ReadCompactSize(vRecv);
    return count <= limit;
}

bool HandleInv(CNode* pnode, CDataStream& vRecv, CConnman& connman, std::atomic<bool>& interrupt)
{
    uint64_t count = 0;
    if (!ReadBoundedCount(vRecv, MAX_INV_PER_MESSAGE, count)) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        Misbehaving(pnode->nPeerId, 20);
        return LogError("message inv size() = %u", count);
    }
    std::vector<CInv> vInv(count);
    // Reading the items before g_chainLock is taken keeps a long message from holding up other
    // threads.
    for (CInv& inv : vInv) vRecv >> inv;
    const bool blocksOnly = IsBlocksOnlyFor(*pnode);
    const bool importing = fImporting || g_fReindexing;

    LockGuard<RecursiveMutex> lock(g_chainLock);
    std::vector<CInv> fetch;
    bool usedFirstAnnounce = false;
    uint256 bestUnknownBlock;
    for (const CInv& inv : vInv) {
        if (!inv.HasKnownType()) {
            LogPrintCategory("net", "got inv of unknown type %d: %s peer=%d\n", inv.type, inv.hash.ToString(),
                             pnode->nPeerId);
            continue;
        }
        if (interrupt) return true;
        AddInventoryKnown(*pnode, inv);
        bool have = HaveInventory(inv);
        // The shared flag is cleared only after the loop, so all announcements in this message
        // count as new and not just the first.
        if (inv.type == MSG_MASTERNODE_ANNOUNCE && fFirstAnnounceInv) {
            have = false;
            usedFirstAnnounce = true;
        }
        LogPrintCategory("net", "got inv: %s  %s peer=%d\n", inv.ToString(), have ? "have" : "new", pnode->nPeerId);
        if (inv.type == MSG_BLOCK) {
            NotePeerBlockAnnounce(pnode->nPeerId, inv.hash);
            // A block in flight needs neither another fetch nor headers. bestUnknownBlock is set
            // even when FetchAnnouncedBlock declines, so the headers are still asked for.
            if (!have && !importing && !mapBlocksInFlight.count(inv.hash)) {
                FetchAnnouncedBlock(pnode, inv, fetch);
                // Announcements come in chain order, so the last unknown one is the best.
                bestUnknownBlock = inv.hash;
            }
        } else if (blocksOnly) {
            // Such an item is only logged: it costs the peer no score and nothing is fetched.
            LogPrintCategory("net", "transaction (%s) inv sent in violation of protocol peer=%d\n", inv.hash.ToString(),
                             pnode->nPeerId);
        } else if (!have && !importing && !InInitialBlockDownload()) {
            pnode->AskFor(inv);
        }
        GetValidationSignals().InventorySeen(inv.hash);
    }
    if (usedFirstAnnounce) fFirstAnnounceInv = false;
    // The headers request goes out ahead of the getdata, so the header can arrive before the block
    // that needs it. If three unknown blocks are announced and the last is in flight, the request
    // runs up to the second.
    if (!bestUnknownBlock.IsNull()) RequestHeadersUpTo(pnode, bestUnknownBlock, connman);
    if (!fetch.empty()) SendInvListMessage(connman, pnode, 0, 0, NetMsgType::GETDATA, fetch);
    return true;
}

bool HandleGetData(CNode* pnode, CDataStream& vRecv, CConnman& connman, std::atomic<bool>& interrupt)
{
    uint64_t count = 0;
    if (!ReadBoundedCount(vRecv, MAX_INV_PER_MESSAGE, count)) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        Misbehaving(pnode->nPeerId, 20);
        return LogError("message getdata size() = %u", count);
    }
    std::vector<CInv> vInv(count);
    for (CInv& inv : vInv) vRecv >> inv;
    if (g_debugLogging || vInv.size() != 1) {
        LogPrintCategory("net", "received getdata (%u invsz) peer=%d\n", vInv.size(), pnode->nPeerId);
    }
    // Both alternatives imply at least one entry, which vInv[0] needs.
    if ((g_debugLogging && !vInv.empty()) || vInv.size() == 1) {
        LogPrintCategory("net", "received getdata for: %s peer=%d\n", vInv[0].ToString(), pnode->nPeerId);
    }
    // New requests go behind those still waiting from earlier messages, so they are handled in the
    // order asked. What ProcessGetData does not reach stays queued.
    pnode->vGetDataQueue.insert(pnode->vGetDataQueue.end(), vInv.begin(), vInv.end());
    ProcessGetData(pnode, Params().GetConsensus(), connman, interrupt);
    return true;
}

bool HandleGetBlocks(CNode* pnode, CDataStream& vRecv)
{
    CBlockLocator locator;
    uint256 hashStop;
    vRecv >> locator >> hashStop;
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CBlockIndex* pindex = FindLocatorFork(chainActive, locator);
    // The fork is a block both sides have, so the announcements start one after it. A null result,
    // as when the fork is the tip, leaves nothing to announce.
    if (pindex) pindex = chainActive.Next(pindex);
    LogPrintCategory("net", "getblocks %d to %s limit %d from peer=%d\n", pindex ? pindex->nHeight : -1,
                     hashStop.IsNull() ? "end" : hashStop.ToString(), MAX_BLOCKS_PER_GETBLOCKS, pnode->nPeerId);
    const CBlockIndex* tip = chainActive.Tip();
    int limit = MAX_BLOCKS_PER_GETBLOCKS;
    for (; pindex; pindex = chainActive.Next(pindex)) {
        // The stop block itself is not announced, whereas HandleGetHeaders includes it.
        if (pindex->GetBlockHash() == hashStop) {
            LogPrintCategory("net", "  getblocks stopping at %d %s\n", pindex->nHeight, pindex->GetBlockHash().ToString());
            break;
        }
        // With pruning on, blocks too far below the tip are not offered. The margin is 288 - 3600
        // / 150 = 264 blocks before g_nStartVPOSHeight and 288 - 3600 / 30 = 168 from there on.
        // With the tip at 10000, the walk thus stops at heights up to 9736 or 9832.
        const int spacing = pindex->nHeight < g_nStartVPOSHeight ? 150 : 30;
        if (g_fPruneEnabled && (!(pindex->nStatus & BLOCK_HAVE_DATA) ||
                                pindex->nHeight <= tip->nHeight - (288 - 3600 / spacing))) {
            LogPrintCategory("net", " getblocks stopping, pruned or too old block at %d %s\n", pindex->nHeight,
                             pindex->GetBlockHash().ToString());
            break;
        }
        pnode->PushInventory(CInv(MSG_BLOCK, pindex->GetBlockHash()));
        if (--limit <= 0) {
            LogPrintCategory("net", "  getblocks stopping at limit %d %s\n", pindex->nHeight,
                             pindex->GetBlockHash().ToString());
            // When the peer fetches this block, ServeBlock announces the tip, which prompts the
            // peer to ask for more.
            pnode->hashContinueBlock = pindex->GetBlockHash();
            break;
        }
    }
    return true;
}

bool HandleGetHeaders(CNode* pnode, CDataStream& vRecv, CConnman& connman)
{
    CBlockLocator locator;
    uint256 hashStop;
    vRecv >> locator >> hashStop;
    LockGuard<RecursiveMutex> lock(g_chainLock);
    if (InInitialBlockDownload() && !pnode->fIsWhitelisted) {
        LogPrintCategory("net", "Ignoring getheaders from peer=%d because node is in initial block download\n",
                         pnode->nPeerId);
        return true;
    }
    const CBlockIndex* pindex = nullptr;
    // Without a locator the peer wants the one header named by hashStop. The loop below ends after
    // it, because its hash equals hashStop.
    if (locator.IsNull()) {
        auto it = mapBlockIndex.find(hashStop);
        if (it == mapBlockIndex.end()) return true;
        pindex = it->second;
    } else {
        pindex = FindLocatorFork(chainActive, locator);
        if (pindex) pindex = chainActive.Next(pindex);
    }
    LogPrintCategory("net", "getheaders %d to %s from peer=%d\n", pindex ? pindex->nHeight : -1, hashStop.ToString(),
                     pnode->nPeerId);
    std::vector<CBlock> headers;
    const CBlockIndex* last = nullptr;
    for (; pindex; pindex = chainActive.Next(pindex)) {
        CBlock block;
        // Only the header part is filled in. The block keeps an empty transaction list, in line
        // with the count of 0 that follows each header in this message.
        static_cast<CBlockHead&>(block) = BlockHeaderOfIndex(*pindex);
        headers.push_back(block);
        last = pindex;
        if (headers.size() >= MAX_HEADERS_PER_MESSAGE || pindex->GetBlockHash() == hashStop) break;
    }
    if (CPeerState* state = GetPeerState(pnode->nPeerId)) {
        // pindex is null when the walk ran past the tip or had nothing to send, and the peer is
        // then taken to have the headers up to the tip. After a break, the last header sent is
        // recorded.
        state->pindexLastHeaderSent = pindex ? last : chainActive.Tip();
    }
    // Sent even when empty, so the peer learns that there is nothing more and its request is
    // settled.
    SendHeadersMessage(connman, pnode, 0, 0, NetMsgType::HEADERS, headers);
    return true;
}

bool HandleMempool(CNode* pnode, CConnman& connman)
{
    if (connman.IsUploadTargetReached(false) && !pnode->fIsWhitelisted) {
        LogPrintCategory("net", "mempool request with bandwidth limit reached, disconnect peer=%d\n", pnode->nPeerId);
        pnode->fDisconnectPending = true;
        return true;
    }
    LockGuard<RecursiveMutex> lock(g_chainLock);
    std::vector<uint256> hashes;
    g_txMemPool.ListTxHashes(hashes);
    bool filtered;
    {
        LockGuard<RecursiveMutex> filterLock(pnode->cs_bloom);
        filtered = pnode->pBloomFilter != nullptr;
    }
    // The pool is read before the peer's filter lock is taken: the pool's lock comes first.
    std::vector<CTransaction> txs;
    if (filtered) {
        txs.reserve(hashes.size());
        for (const uint256& hash : hashes) {
            // A transaction can leave the pool after its hash was listed; its unused slot is then
            // removed again.
            if (g_txMemPool.GetTxByHash(hash, txs.emplace_back())) continue;
            txs.pop_back();
        }
        hashes.clear();
        LockGuard<RecursiveMutex> filterLock(pnode->cs_bloom);
        for (const CTransaction& tx : txs) {
            // The filter lock was released after the first look, so the pointer is tested again.
            // Without a filter each transaction passes.
            if (!pnode->pBloomFilter || pnode->pBloomFilter->MatchesTransactionAndUpdate(tx)) hashes.push_back(tx.GetHash());
        }
    }
    std::vector<CInv> reply;
    for (const uint256& hash : hashes) {
        reply.emplace_back(MSG_TX, hash);
        // Full batches go out inside the loop and the rest after it. Two and a half times the
        // limit gives three messages, and an exact multiple leaves no empty one at the end.
        if (reply.size() == MAX_INV_PER_MESSAGE) {
            SendInvListMessage(connman, pnode, 0, 0, NetMsgType::INV, reply);
            reply.clear();
        }
    }
    if (!reply.empty()) SendInvListMessage(connman, pnode, 0, 0, NetMsgType::INV, reply);
    return true;
}
