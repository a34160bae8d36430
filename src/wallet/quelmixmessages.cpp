// The mixing client's side of the peer messages: queue announcements from the network, and
// the status, final transaction and completion of its own session's masternode.

#include <wallet/quelmixclient.h>

#include <masternode/sync.h>
#include <net/net.h>
#include <net/protocol.h>
#include <node/chainstate.h>
#include <p2p/peerstate.h>
#include <util/logging.h>
#include <util/timedata.h>

#include <mutex>

namespace {
constexpr uint32_t MAX_POOL_STATE = POOL_STATE_SUCCESS;
constexpr uint32_t MAX_STATUS_UPDATE = STATUS_ACCEPTED;
constexpr uint32_t MAX_MESSAGE_CODE = MSG_ENTRIES_ADDED;
} // namespace

void CQuelmixClient::HandleMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
{
    if (fRunAsMasternode || IsQuelmixLiteMode() || !g_masternodeSync.IsBlockchainSynced()) return;
    if (strCommand == NetMsgType::MIXQUEUE) {
        bool fBadSignature = false;
        {
            std::unique_lock<std::recursive_mutex> lock(cs_quelmix.native(), std::try_to_lock);
            if (!lock.owns_lock()) return;
            cs_quelmix.AssertHeld();
            fBadSignature = HandleQueueLocked(pfrom, vRecv, connman);
        }
        // Scored after the client lock is gone: the chain lock comes first in the lock order.
        if (fBadSignature) {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            Misbehaving(pfrom->nPeerId, QUELMIX_BAD_QUEUE_SCORE);
        }
    } else if (strCommand == NetMsgType::MIXSTATUSUPDATE) {
        HandleStatusUpdate(pfrom, vRecv);
    } else if (strCommand == NetMsgType::MIXFINALTX) {
        HandleFinalTx(pfrom, vRecv, connman);
    } else if (strCommand == NetMsgType::MIXCOMPLETE) {
        HandleComplete(pfrom, vRecv);
    }
}

bool CQuelmixClient::FromMixingPeer(const CNode* pfrom) const
{
    // Only the connection the session went out on: another peer at the same address, or one
    // claiming it, cannot steer the session.
    CNetworkEndpoint addr;
    if (!GetMixingMasternode(addr) || static_cast<const CNetworkEndpoint&>(pfrom->addrPeer) != addr) return false;
    LockGuard<RecursiveMutex> lock(cs_quelmix);
    return pfrom->nPeerId == nMixingPeerId;
}

bool CQuelmixClient::HandleQueueLocked(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    if (pfrom->nPeerVersion < MIXING_MIN_PEER_PROTO) {
        LogPrintCategory("quelmix", "MXQUEUE -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        return false;
    }
    CMurmsendQueue queue;
    vRecv >> queue;
    for (const CMurmsendQueue& known : vecQueue) {
        if (known == queue) return false;
    }
    LogPrintCategory("quelmix", "MXQUEUE -- %s new\n", queue.ToString());
    if (queue.HasExpired()) return false;

    CQuelmixMasternodeInfo info;
    if (!quelmixhooks::LookupMasternode(queue.vin.prevout, info)) return false;
    if (!queue.CheckSignature(info.pubKeyMasternode)) {
        // Our record of the masternode may be old: ask for it, but not once per relayed copy.
        const int64_t nNow = clockSeconds ? clockSeconds() : 0;
        const auto asked = mapAskedForMasternode.find(queue.vin.prevout);
        if (asked == mapAskedForMasternode.end() || nNow - asked->second >= QUELMIX_ASK_FOR_MN_SECONDS) {
            mapAskedForMasternode[queue.vin.prevout] = nNow;
            quelmixhooks::AskForMasternode(pfrom, queue.vin.prevout, connman);
        }
        return true;
    }

    if (queue.fReady) {
        CNetworkEndpoint addr;
        if (!GetMixingMasternode(addr)) return false;
        if (addr != info.addr) {
            LogPrintCategory(nullptr, "MXQUEUE -- message doesn't match current Masternode: infoMixingMasternode=%s, addr=%s\n",
                             addr.ToString(), info.addr.ToString());
            return false;
        }
        if (nState == POOL_STATE_QUEUE) {
            LogPrintCategory("quelmix", "MXQUEUE -- Quelmix queue (%s) is ready on masternode %s\n", queue.ToString(),
                             info.addr.ToString());
            SubmitDenominate(connman);
        }
        return false;
    }

    for (const CMurmsendQueue& known : vecQueue) {
        if (known.vin == queue.vin) {
            LogPrintCategory("quelmix", "MXQUEUE -- Masternode %s is sending WAY too many mxq messages\n", info.addr.ToString());
            return false;
        }
    }
    const int64_t nThreshold = info.nLastMxq + quelmixhooks::CountEnabledAtProtocol(MIXING_MIN_PEER_PROTO) / 5;
    LogPrintCategory("quelmix", "MXQUEUE -- nLastMxq: %d  threshold: %d  nMxqCount: %d\n", info.nLastMxq, nThreshold,
                     quelmixhooks::MxqCount());
    if (info.nLastMxq != 0 && nThreshold > quelmixhooks::MxqCount()) {
        LogPrintCategory("quelmix", "MXQUEUE -- Masternode %s is sending too many mxq messages\n", info.addr.ToString());
        return false;
    }
    quelmixhooks::MarkMixingAllowed(queue.vin.prevout);
    if (!quelmixhooks::LookupMasternode(queue.vin.prevout, info)) return false;
    LogPrintCategory("quelmix", "MXQUEUE -- new Quelmix queue (%s) from masternode %s\n", queue.ToString(), info.addr.ToString());
    CNetworkEndpoint addr;
    // The session's own masternode is not joined a second time.
    if (GetMixingMasternode(addr) && infoMixingMasternode.outpoint == queue.vin.prevout) queue.fTried = true;
    vecQueue.push_back(queue);
    queue.RelayToPeers(connman);
    return false;
}

void CQuelmixClient::HandleStatusUpdate(CNode* pfrom, CDataStream& vRecv)
{
    if (pfrom->nPeerVersion < MIXING_MIN_PEER_PROTO) {
        LogPrintCategory(nullptr, "MXSTATUSUPDATE -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        return;
    }
    if (!FromMixingPeer(pfrom)) return;

    int32_t nMsgSessionID = 0, nMsgState = 0, nMsgEntriesCount = 0, nMsgStatusUpdate = 0, nMsgMessageID = 0;
    vRecv >> nMsgSessionID >> nMsgState >> nMsgEntriesCount >> nMsgStatusUpdate >> nMsgMessageID;
    {
        LockGuard<RecursiveMutex> lock(cs_quelmix);
        LogPrintCategory("quelmix",
                         "MXSTATUSUPDATE -- nMsgSessionID %d  nMsgState: %d  nEntriesCount: %d  nMsgStatusUpdate: %d  "
                         "nMsgMessageID %d\n",
                         nMsgSessionID, nMsgState, nEntriesCount, nMsgStatusUpdate, nMsgMessageID);
    }
    if (static_cast<uint32_t>(nMsgState) > MAX_POOL_STATE) {
        LogPrintCategory("quelmix", "MXSTATUSUPDATE -- nMsgState is out of bounds: %d\n", nMsgState);
        return;
    }
    if (static_cast<uint32_t>(nMsgStatusUpdate) > MAX_STATUS_UPDATE) {
        LogPrintCategory("quelmix", "MXSTATUSUPDATE -- nMsgStatusUpdate is out of bounds: %d\n", nMsgStatusUpdate);
        return;
    }
    if (static_cast<uint32_t>(nMsgMessageID) > MAX_MESSAGE_CODE) {
        LogPrintCategory("quelmix", "MXSTATUSUPDATE -- nMsgMessageID is out of bounds: %d\n", nMsgMessageID);
        return;
    }
    LogPrintCategory("quelmix", "MXSTATUSUPDATE -- GetMessageByID: %s\n", CQuelmix::MessageTextForCode(nMsgMessageID));
    if (!CheckPoolStateUpdate(static_cast<PoolSessionState>(nMsgState), nMsgEntriesCount,
                              static_cast<PoolStatusUpdate>(nMsgStatusUpdate), nMsgMessageID, nMsgSessionID)) {
        LogPrintCategory("quelmix", "MXSTATUSUPDATE -- CheckPoolStateUpdate failed\n");
    }
}

void CQuelmixClient::HandleFinalTx(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    if (pfrom->nPeerVersion < MIXING_MIN_PEER_PROTO) {
        LogPrintCategory(nullptr, "MXFINALTX -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        return;
    }
    if (!FromMixingPeer(pfrom)) return;

    int32_t nMsgSessionID = 0;
    CMutableTransaction mtx;
    vRecv >> nMsgSessionID >> mtx;
    const CTransaction txNew(mtx);
    {
        LockGuard<RecursiveMutex> lock(cs_quelmix);
        if (nSessionID != nMsgSessionID) {
            LogPrintCategory("quelmix", "MXFINALTX -- message doesn't match current Quelmix session: nSessionID: %d  nMsgSessionID: %d\n",
                             nSessionID, nMsgSessionID);
            return;
        }
    }
    LogPrintCategory("quelmix", "MXFINALTX -- txNew %s", txNew.ToString());
    SignFinalTransaction(txNew, pfrom, connman);
}

void CQuelmixClient::HandleComplete(CNode* pfrom, CDataStream& vRecv)
{
    if (pfrom->nPeerVersion < MIXING_MIN_PEER_PROTO) {
        LogPrintCategory(nullptr, "MXCOMPLETE -- incompatible version! nVersion: %d\n", pfrom->nPeerVersion.load());
        return;
    }
    CNetworkEndpoint addr;
    if (!GetMixingMasternode(addr)) return;
    if (!FromMixingPeer(pfrom)) {
        LogPrintCategory("quelmix", "MXCOMPLETE -- message doesn't match current Masternode: infoMixingMasternode=%s  addr=%s\n",
                         addr.ToString(), pfrom->addrPeer.ToString());
        return;
    }

    int32_t nMsgSessionID = 0, nMsgMessageID = 0;
    vRecv >> nMsgSessionID >> nMsgMessageID;
    if (static_cast<uint32_t>(nMsgMessageID) > MAX_MESSAGE_CODE) {
        LogPrintCategory("quelmix", "MXCOMPLETE -- nMsgMessageID is out of bounds: %d\n", nMsgMessageID);
        return;
    }
    {
        LockGuard<RecursiveMutex> lock(cs_quelmix);
        if (nSessionID != nMsgSessionID) {
            LogPrintCategory("quelmix", "MXCOMPLETE -- message doesn't match current Quelmix session: nSessionID: %d  nMsgSessionID: %d\n",
                             nSessionID, nMsgSessionID);
            return;
        }
    }
    LogPrintCategory("quelmix", "MXCOMPLETE -- nMsgSessionID %d  nMsgMessageID %d (%s)\n", nMsgSessionID, nMsgMessageID,
                     CQuelmix::MessageTextForCode(nMsgMessageID));
    CompletedTransaction(nMsgMessageID);
}
