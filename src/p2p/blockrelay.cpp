/*
 * Takes in the headers and blocks a peer sends and decides what to ask of that peer next. A
 * headers message is checked for size and continuity, handed to validation, and then leads either
 * to a request for the following batch or, near the tip, to direct requests for the missing
 * blocks. A block message is checked against the requests in flight, passed to validation and then
 * counted for or against the peer's run of blocks on unknown parents. That run lives in the peer
 * state under g_chainLock, which neither handler holds itself while validation runs.
 */
#include <p2p/blockrelay.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/validation.h>
#include <p2p/invrelay.h>
#include <p2p/messages.h>
#include <p2p/peerstate.h>
#include <node/activation.h>
#include <node/blockaccept.h>
#include <node/chainstate.h>
#include <util/logging.h>
#include <util/time.h>
#include <util/timedata.h>

#include <algorithm>
#include <vector>

namespace {
constexpr size_t DIRECT_FETCH_WALK = MAX_BLOCKS_REQUESTED_PER_PEER;

// Below g_nStartVPOSHeight total chain work decides, and a tie is enough: a header with exactly
// the tip's work passes. From that height on the choice is left to CompareBestChainActiveTime.
bool HasTipWork(const CBlockIndex* last) REQUIRES(g_chainLock)
{
    const CBlockIndex* tip = chainActive.Tip();
    if (last->nHeight < g_nStartVPOSHeight) return tip->nChainWork <= last->nChainWork;
    return CompareBestChainActiveTime(last, tip, true);
}

// Walks back from last to the active chain, collecting blocks that are neither stored nor in
// flight, then requests them oldest first so that parents tend to arrive before their children.
void FetchDirectly(CNode* pnode, const CBlockIndex* last, CConnman& connman) REQUIRES(g_chainLock)
{
    std::vector<const CBlockIndex*> toFetch;
    const CBlockIndex* walk = last;
    while (walk && !chainActive.HasBlock(walk) && toFetch.size() <= DIRECT_FETCH_WALK) {
        if (!(walk->nStatus & BLOCK_HAVE_DATA) && !mapBlocksInFlight.count(walk->GetBlockHash())) {
            toFetch.push_back(walk);
        }
        walk = walk->pprev;
    }
    // The walk also ends once it has collected DIRECT_FETCH_WALK + 1 blocks. If it has not met the
    // active chain by then, the branch is too long for this path and nothing is requested.
    if (walk && !chainActive.HasBlock(walk)) {
        LogPrintCategory("net", "Large reorg, won't direct fetch to %s (%d)\n", last->GetBlockHash().ToString(),
                         last->nHeight);
        return;
    }
    CPeerState* state = GetPeerState(pnode->nPeerId);
    std::vector<CInv> request;
    for (auto it = toFetch.rbegin(); it != toFetch.rend(); ++it) {
        // The peer's count is read again for each block, after the one before it was marked as
        // requested. At the limit it is the newer blocks that are left out.
        if (!state || state->nRequestedBlocks >= MAX_BLOCKS_REQUESTED_PER_PEER) break;
        const uint256 hash = (*it)->GetBlockHash();
        request.emplace_back(MSG_BLOCK, hash);
        MarkBlockRequested(pnode->nPeerId, hash, *it);
        LogPrintCategory("net", "Requesting block %s from  peer=%d\n", hash.ToString(), pnode->nPeerId);
    }
    if (request.size() > 1) {
        LogPrintCategory("net", "Downloading blocks toward %s (%d) via headers direct fetch\n",
                         last->GetBlockHash().ToString(), last->nHeight);
    }
    if (!request.empty()) SendInvListMessage(connman, pnode, 0, 0, NetMsgType::GETDATA, request);
}

// The peer gave a block or headers the node could place: its run of blocks on unknown parents ends.
void EndUnplacedRun(CNode* pnode) REQUIRES(g_chainLock)
{
    CPeerState* state = GetPeerState(pnode->nPeerId);
    if (!state) return;
    const int run = state->unplacedBlocks.End();
    // End() gives the length of the run it closed: a run of 3 is logged here, a single stray block
    // is not.
    if (run > 1) {
        LogPrintCategory(nullptr, "peer=%d sent %d blocks on unknown parents before one the node could place\n",
                         pnode->nPeerId, run);
    }
}

void NoteUnplacedBlock(CNode* pnode, const CBlock& block) REQUIRES(g_chainLock)
{
    CPeerState* state = GetPeerState(pnode->nPeerId);
    if (!state) return;
    switch (state->unplacedBlocks.Note()) {
    case CUnplacedBlocks::Step::LOG_FIRST:
        LogPrintCategory(nullptr, "peer=%d sent block %s on an unknown parent %s; more like it are counted\n",
                         pnode->nPeerId, block.GetHash().ToString(), block.hashPrevBlock.ToString());
        break;
    case CUnplacedBlocks::Step::COUNT:
        break;
    case CUnplacedBlocks::Step::DROP:
        LogPrintCategory(nullptr, "peer=%d sent %d blocks in a row on unknown parents, disconnecting\n", pnode->nPeerId,
                         state->unplacedBlocks.Count());
        // Only a flag is set; the connection is not closed here, so the caller can go on using
        // pnode.
        pnode->fDisconnectPending = true;
        break;
    }
}
} // namespace

bool HandleHeaders(CNode* pnode, CDataStream& vRecv, CConnman& connman)
{
    uint64_t count = 0;
    // The count is checked before the vector is sized by it, so a peer cannot make the node
    // allocate more than MAX_HEADERS_PER_MESSAGE entries.
    if (!ReadBoundedCount(vRecv, MAX_HEADERS_PER_MESSAGE, count)) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        Misbehaving(pnode->nPeerId, 20);
        return LogError("headers message size = %u", count);
    }
    std::vector<CBlockHead> headers(count);
    for (CBlockHead& header : headers) {
        vRecv >> header;
        ReadCompactSize(vRecv); // the transaction count, always 0
    }
    size_t nKnownHeaders = 0;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // Each header must name the one before it as its parent. One broken link discards the
        // whole message before validation sees any of it.
        for (size_t i = 1; i < headers.size(); i++) {
            if (headers[i].hashPrevBlock != headers[i - 1].GetHash()) {
                Misbehaving(pnode->nPeerId, 20);
                return LogError("non-continuous headers sequence");
            }
        }
        nKnownHeaders = mapBlockIndex.size();
    }
    CBlockIndex* last = nullptr;
    CValidationState state;
    if (!headers.empty() && !ProcessBlockHeaders(headers, state, Params(), &last)) {
        int score = 0;
        // Only a failure marked as invalid ends the handling here. Its score may be 0, and then
        // the peer is not charged.
        if (state.IsInvalid(score)) {
            if (score > 0) {
                LockGuard<RecursiveMutex> lock(g_chainLock);
                Misbehaving(pnode->nPeerId, score);
            }
            return LogError("invalid header received");
        }
    }
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // Only headers new to the node end a run: known ones would let a peer restart it for nothing.
    if (mapBlockIndex.size() > nKnownHeaders) EndUnplacedRun(pnode);
    if (last) NotePeerBlockAnnounce(pnode->nPeerId, last->GetBlockHash());
    // A full batch suggests that the peer has more headers. last must be set too, because the next
    // locator is built from it.
    const bool fFullBatch = headers.size() == MAX_HEADERS_PER_MESSAGE && last;
    // This has to come before SendHeadersRequest: it clears the request time, which the follow-up
    // request then sets anew.
    NoteHeadersReply(pnode, fFullBatch, connman);
    if (fFullBatch) {
        LogPrintCategory("net", "more getheaders (%d) to end to peer=%d (startheight:%d)\n", last->nHeight,
                         pnode->nPeerId, pnode->nPeerStartHeight.load());
        SendHeadersRequest(pnode, chainActive.MakeLocator(last), uint256(), connman);
    } else {
        // A batch that is not full is the end of what the peer offers. If the best header is still
        // too old by then, this peer cannot bring the node up to date.
        if (HeadersDelayed()) {
            pnode->fDisconnectPending = true;
            return LogError("detected bad peer for initial headers sync, disconnecting %d", pnode->nPeerId);
        }
        if (headers.empty()) return true;
    }
    if (CanFetchDirectly() && last && last->IsValidUpTo(BLOCK_VALID_LINKED) && HasTipWork(last)) {
        FetchDirectly(pnode, last, connman);
    }
    return true;
}

bool HandleBlock(CNode* pnode, CDataStream& vRecv)
{
    CBlock block;
    vRecv >> block;
    const uint256 hash = block.GetHash();
    LogPrintCategory("net", "received block %s peer=%d\n", hash.ToString(), pnode->nPeerId);
    AddInventoryKnown(*pnode, CInv(MSG_BLOCK, hash));
    bool force = pnode->fIsWhitelisted && !InInitialBlockDownload();
    bool fPlaceable = false;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        if (MarkBlockArrived(hash)) force = true;
        // Noted before validation, so the sender is on record while the block is judged. emplace
        // keeps an existing entry: a second peer sending the same block does not replace the
        // first.
        mapBlockSenders.emplace(hash, pnode->nPeerId);
        // Must be read before ProcessNewBlock, which may itself add the block to the index.
        fPlaceable = mapBlockIndex.count(block.hashPrevBlock) != 0 || mapBlockIndex.count(hash) != 0;
        LogPrintCategory(fPlaceable ? nullptr : "net",
                         "VPOS_Message:received block from:%s,chainActive height:%d,blockHash:%s\n",
                         pnode->addrPeer.ToStringHost(), chainActive.Height(), hash.ToString());
    }
    bool fNewBlock = false;
    ProcessNewBlock(Params(), &block, force, nullptr, &fNewBlock);
    if (fNewBlock) pnode->nLastNewBlockTime = GetTime();
    // A copy of a block the node has does not end a run: anyone can send one.
    if (fPlaceable && !fNewBlock) return true;
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // Two cases are left: a new block with a known place ends the run, and one without a place
    // lengthens it.
    if (fPlaceable) {
        EndUnplacedRun(pnode);
    } else {
        NoteUnplacedBlock(pnode, block);
    }
    return true;
}
