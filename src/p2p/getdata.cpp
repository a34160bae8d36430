/*
 * Works off the queue of data requests a peer has built up, sending blocks, filtered blocks,
 * transactions and other inventory objects. ProcessGetData takes requests from the front under
 * g_chainLock: blocks go to ServeBlock, which first decides whether the peer may have them, and
 * other known types go to ServeObject. Objects that cannot be found are gathered for one reply,
 * while a refused or missing block gets no such answer. Handled requests are erased together after
 * the loop, and the rest wait for a later call.
 */
#include <p2p/getdata.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/pow.h>
#include <mempool/txmempool.h>
#include <p2p/messages.h>
#include <p2p/registry.h>
#include <node/blockstorage.h>
#include <node/chainstate.h>
#include <node/validationinterface.h>
#include <primitives/merkleproof.h>
#include <util/logging.h>

#include <set>
#include <utility>
#include <vector>

namespace {
constexpr int64_t ONE_MONTH = 30 * 24 * 60 * 60;
constexpr int64_t ONE_WEEK = 7 * 24 * 60 * 60;
constexpr int OBJECT_STREAM_RESERVE = 1000;

// Decides on a block off the active chain: its scripts must have been checked and it must lie less
// than 30 days behind the best header. A block 29 days behind passes this test, one exactly 30
// days behind does not. While the best header is below g_nStartVPOSHeight, the work between the
// two, expressed as time, must also stay under that limit.
bool MayServeOffChain(const CBlockIndex& block) REQUIRES(g_chainLock)
{
    if (!block.IsValidUpTo(BLOCK_VALID_SCRIPTS_CHECKED) || !pindexBestHeader) return false;
    if (pindexBestHeader->GetBlockTime() - block.GetBlockTime() >= ONE_MONTH) return false;
    if (pindexBestHeader->nHeight >= g_nStartVPOSHeight) return true;
    return GetProofEquivalentTime(*pindexBestHeader, block, *pindexBestHeader, Params().GetConsensus()) < ONE_MONTH;
}

void SendFilteredBlock(CNode* pnode, const CBlock& block, CConnman& connman)
{
    // Held across the whole scan, so the filter cannot be replaced halfway. Matching may also
    // update the filter, which is why transactions are tested in block order.
    LockGuard<RecursiveMutex> lock(pnode->cs_bloom);
    if (!pnode->pBloomFilter) return;
    std::set<uint256> matched;
    std::vector<size_t> positions;
    for (size_t i = 0; i < block.vtx.size(); i++) {
        if (pnode->pBloomFilter->MatchesTransactionAndUpdate(block.vtx[i])) {
            matched.insert(block.vtx[i].GetHash());
            positions.push_back(i);
        }
    }
    const CTxProofBlock proof(block, matched);
    // The proof goes first, so the peer knows which transactions belong to the block before they
    // arrive.
    SendTypedMessage(connman, pnode, 0, 0, NetMsgType::MERKLEBLOCK, proof);
    // The peer may have some of them already; it cannot tell from the proof which.
    for (size_t i : positions) SendTypedMessage(connman, pnode, 0, 0, NetMsgType::TX, block.vtx[i]);
}

void ServeBlock(CNode* pnode, const CInv& inv, const ConsensusParams& consensus, CConnman& connman)
    REQUIRES(g_chainLock)
{
    auto it = mapBlockIndex.find(inv.hash);
    if (it == mapBlockIndex.end()) return;
    const CBlockIndex* pindex = it->second;
    if (!chainActive.HasBlock(pindex) && !MayServeOffChain(*pindex)) {
        LogPrintCategory(nullptr, "%s: ignoring request from peer=%i for old block that isn't in the main chain\n",
                         "ProcessGetData", pnode->nPeerId);
        return;
    }
    // Strictly more than a week behind the best header. Once the upload target is reached,
    // filtered blocks are refused at any age, and whitelisted peers are exempt.
    const bool historical = pindexBestHeader && pindexBestHeader->GetBlockTime() - pindex->GetBlockTime() > ONE_WEEK;
    if (connman.IsUploadTargetReached(true) && (historical || inv.type == MSG_FILTERED_BLOCK) && !pnode->fIsWhitelisted) {
        LogPrintCategory("net", "historical block serving limit reached, disconnect peer=%d\n", pnode->nPeerId);
        pnode->fDisconnectPending = true;
        return;
    }
    // The index can hold a block without its data, for instance when only the header has arrived
    // or the data was pruned. The request then ends without an answer.
    if (!(pindex->nStatus & BLOCK_HAVE_DATA)) return;
    CBlock block;
    if (!ReadBlockFromDisk(block, pindex, consensus)) {
        // The index says the block is stored: the block files are damaged, and going on would
        // serve and build on a chain this node can no longer read.
        ReportFatalError("cannot load block from disk");
        return;
    }
    if (inv.type == MSG_BLOCK) {
        SendTypedMessage(connman, pnode, 0, 0, NetMsgType::BLOCK, block);
    } else {
        SendFilteredBlock(pnode, block, connman);
    }
    // HandleGetBlocks sets hashContinueBlock to the last block of a full reply. When the peer
    // fetches that block, the tip is announced to make it ask for the next stretch. Clearing the
    // hash makes this happen once per reply.
    if (inv.hash == pnode->hashContinueBlock) {
        SendInvListMessage(connman, pnode, 0, 0, NetMsgType::INV,
                           std::vector<CInv>{CInv(MSG_BLOCK, chainActive.Tip()->GetBlockHash())});
        pnode->hashContinueBlock = uint256();
    }
}

// Tries the relayed items first, then the pool for transactions, then the registered handlers. A
// false result puts the request on the notfound list.
bool ServeObject(CNode* pnode, const CInv& inv, CConnman& connman)
{
    CDataStream stream(SER_NETWORK, PEER_PROTOCOL_VERSION);
    if (connman.FindRelayedItem(inv, stream)) {
        SendStreamMessage(connman, pnode, 0, 0, inv.GetCommand(), stream);
        return true;
    }
    if (inv.type == MSG_TX) {
        CTransaction tx;
        if (!g_txMemPool.GetTxByHash(inv.hash, tx)) return false;
        stream.reserve(OBJECT_STREAM_RESERVE);
        stream << tx;
        SendStreamMessage(connman, pnode, 0, 0, NetMsgType::TX, stream);
        return true;
    }
    bool answered = false;
    // A handler that takes the type but does not answer still counts as not found.
    return PeerMessages().ServeInventory(inv, pnode, connman, answered) && answered;
}
} // namespace

void ProcessGetData(CNode* pnode, const ConsensusParams& consensus, CConnman& connman, std::atomic<bool>& interrupt)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    std::vector<CInv> notFound;
    auto it = pnode->vGetDataQueue.begin();
    while (it != pnode->vGetDataQueue.end() && !pnode->fSendPaused) {
        const CInv inv = *it;
        LogPrintCategory("net", "ProcessGetData -- inv = %s\n", inv.ToString());
        if (interrupt) return;
        ++it;
        // Unknown types and MSG_ERROR fit neither branch below: they leave the queue without an
        // answer.
        const bool isBlock = inv.type == MSG_BLOCK || inv.type == MSG_FILTERED_BLOCK;
        if (isBlock) {
            ServeBlock(pnode, inv, consensus, connman);
        } else if (inv.HasKnownType() && inv.type != MSG_ERROR) {
            if (!ServeObject(pnode, inv, connman)) notFound.push_back(inv);
        }
        GetValidationSignals().InventorySeen(inv.hash);
        // The iterator is already past the block. With a transaction, a block and another
        // transaction queued, the first two are handled now and the third stays for the next call.
        if (isBlock) break;
    }
    pnode->vGetDataQueue.erase(pnode->vGetDataQueue.begin(), it);
    if (!notFound.empty()) SendInvListMessage(connman, pnode, 0, 0, NetMsgType::NOTFOUND, notFound);
}
