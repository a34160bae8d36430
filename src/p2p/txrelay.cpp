/*
 * Takes in plain transactions, mixing broadcasts and lock requests, and decides whether each is
 * pooled, kept as an orphan or refused. The two special kinds pass an output check and an
 * installed handler before the chain lock is taken. The pool's verdict under that lock then picks
 * the path: an accepted transaction is relayed and may release waiting orphans, one with unknown
 * inputs is stored, and a refused one is remembered. Reject messages and penalties come last,
 * based on the same validation state.
 */
#include <p2p/txrelay.h>

#include <consensus/validation.h>
#include <mempool/accept.h>
#include <mempool/txmempool.h>
#include <p2p/invrelay.h>
#include <p2p/messages.h>
#include <p2p/orphans.h>
#include <p2p/peerstate.h>
#include <node/chainstate.h>
#include <p2p/peersettings.h>
#include <util/hookslot.h>
#include <util/logging.h>
#include <util/time.h>

#include <set>
#include <vector>

namespace {
// Before a handler is installed its members are empty, which HandleTx tests before it calls them.
CHookSlot<CTxLockRequestHandler> g_lockRequestHandler{"TxLockRequestHandler", {
    RequiredHook("process", &CTxLockRequestHandler::process),
    RequiredHook("accepted", &CTxLockRequestHandler::accepted),
    RequiredHook("rejected", &CTxLockRequestHandler::rejected),
}};

CTxLockRequestHandler LockRequestHandler() { return g_lockRequestHandler.Get(); }

CHookSlot<MixingBroadcastHandler> g_mixingHandler{"MixingBroadcastHandler", {RequiredHook<MixingBroadcastHandler>("read")}};

MixingBroadcastHandler GetMixingBroadcastHandler() { return g_mixingHandler.Get(); }

void CheckPool() REQUIRES(g_chainLock)
{
    // Checks against the height of the next block, the earliest one that could include the pool's
    // transactions.
    if (g_pChainStateCache) g_txMemPool.CheckConsistency(*g_pChainStateCache, chainActive.Height() + 1);
}

// Orphans never punish the peer that relayed the parent, only their own source.
void AcceptWaitingOrphans(const uint256& parent, CConnman& connman) REQUIRES(g_chainLock)
{
    // A growing work list instead of recursion. If B spends A and C spends B, the list starts as
    // A, accepting B appends it, and C is then found under B.
    std::vector<uint256> work{parent};
    std::vector<uint256> erase;
    // Once a source has sent an invalid orphan, its others are skipped for the rest of this call
    // and stay stored.
    std::set<int> punished;
    for (size_t i = 0; i < work.size(); i++) {
        auto children = mapOrphansByPrevTx.find(work[i]);
        if (children == mapOrphansByPrevTx.end()) continue;
        const std::set<uint256> ids = children->second; // the pool's maps change below
        for (const uint256& id : ids) {
            auto orphan = mapOrphansByTxid.find(id);
            if (orphan == mapOrphansByTxid.end()) continue;
            const CTransaction orphanTx = orphan->second.tx;
            const int source = orphan->second.nFromPeer;
            if (punished.count(source)) continue;
            // Fresh for each orphan, so one verdict cannot carry over to the next.
            CValidationState state;
            bool missing = false;
            if (AcceptToMemoryPool(g_txMemPool, state, orphanTx, true, &missing)) {
                LogPrintCategory("mempool", "   accepted orphan tx %s\n", id.ToString());
                connman.RelayTx(orphanTx);
                work.push_back(id);
                erase.push_back(id);
            } else if (!missing) {
                int score = 0;
                // A refusal with score 0 removes the orphan without penalising its source. An
                // orphan still lacking inputs enters neither branch and keeps waiting.
                if (state.IsInvalid(score) && score > 0) {
                    Misbehaving(source, score);
                    punished.insert(source);
                    LogPrintCategory("mempool", "   invalid orphan tx %s\n", id.ToString());
                }
                LogPrintCategory("mempool", "   removed orphan tx %s\n", id.ToString());
                erase.push_back(id);
                recentRejects->InsertHash(id);
            }
            CheckPool();
        }
    }
    // Removal waits until the walk is over, so accepted orphans can still be looked up by id until
    // then.
    for (const uint256& id : erase) RemoveOrphanTransaction(id);
}

// Remembers the refused hash and, if the settings ask for it, relays a whitelisted peer's
// transaction anyway.
void AnswerTxRefusal(CNode* pnode, const CTransaction& tx, const CValidationState& state,
                   CConnman& connman) REQUIRES(g_chainLock)
{
    const uint256 hash = tx.GetHash();
    recentRejects->InsertHash(hash);
    if (pnode->fIsWhitelisted && GetPeerSettings()->fWhitelistForceRelay) {
        int score = 0;
        // Also true for a transaction this node already had: the pool was not tried, so the state
        // is not invalid. Only a refusal with a penalty score blocks the forced relay.
        if (!state.IsInvalid(score) || score == 0) {
            LogPrintCategory(nullptr, "Force relaying tx %s from whitelisted peer=%d\n", hash.ToString(), pnode->nPeerId);
            connman.RelayTx(tx);
        } else {
            LogPrintCategory(nullptr, "Not relaying invalid transaction %s from whitelisted peer=%d (%s)\n",
                             hash.ToString(), pnode->nPeerId, FormatValidationState(state));
        }
    }
}
} // namespace

// Returns the complaint about the first unsuitable output, or an empty string if all pass. Any
// command other than a lock request is judged by the mixing rules.
std::string CheckSpecialTxOutputs(const std::string& command, const CTransaction& tx)
{
    const bool lockRequest = command == NetMsgType::TXLOCKREQUEST;
    const std::string who = lockRequest ? "zaplock" : "quelmix";
    for (const CTxOut& out : tx.vout) {
        if (out.nUnlockedHeight > 0) return who + " tx is conflicted with locked txout";
        uint32_t app = 0;
        if (IsAppTxOut(out, &app)) {
            if (!lockRequest) return "quelmix tx is conflicted with app txout";
            // Lock requests may carry this one kind of app output; mixing broadcasts may carry
            // none.
            if (app != 103) return "zaplock tx is conflicted with app txout (beyond create extend txout)";
        }
        if (IsAssetTxOut(out)) return who + " tx is conflicted with asset txout";
    }
    return "";
}

void SetMixingBroadcastHandler(MixingBroadcastHandler handler)
{
    g_mixingHandler.Set(std::move(handler));
}

void SetTxLockRequestHandler(const CTxLockRequestHandler& handler)
{
    g_lockRequestHandler.Set(handler);
}

// Returns true for ignored and refused transactions as well; false comes from the checks made
// before the pool is tried.
bool HandleTx(CNode* pnode, const std::string& command, CDataStream& vRecv, CConnman& connman)
{
    if (IsBlocksOnlyFor(*pnode)) {
        LogPrintCategory("net", "transaction sent in violation of protocol peer=%d\n", pnode->nPeerId);
        return true;
    }
    CTransaction tx;
    // Read first, as a mixing handler goes on reading from the same stream.
    vRecv >> tx;
    const bool fMixing = command == NetMsgType::MIXTX;
    const bool fLockRequest = command == NetMsgType::TXLOCKREQUEST;
    // Fetched once per message, so the handler tested below is also the one called later.
    const MixingBroadcastHandler mixing = fMixing ? GetMixingBroadcastHandler() : MixingBroadcastHandler();
    const CTxLockRequestHandler lockHandler = fLockRequest ? LockRequestHandler() : CTxLockRequestHandler();
    if (command != NetMsgType::TX) {
        const std::string violation = CheckSpecialTxOutputs(command, tx);
        if (!violation.empty()) return LogError("%s", violation);
        // Lock requests and mixing broadcasts need their managers' checks before the pool
        // may see them; without those managers they are not taken.
        if ((fMixing && !mixing) || (fLockRequest && !lockHandler.process)) {
            LogPrintCategory("net", "%s %s from peer=%d ignored: its manager is not running\n", command,
                             tx.GetHash().ToString(), pnode->nPeerId);
            return true;
        }
    }
    const uint256 hash = tx.GetHash();
    const CInv inv(fMixing ? MSG_MIXTX : fLockRequest ? MSG_TXLOCK_REQUEST : MSG_TX, hash);
    AddInventoryKnown(*pnode, inv);
    {
        LockGuard<RecursiveMutex> lock(pnode->cs_inventoryQueue);
        // The awaited item has arrived, whatever becomes of it next.
        pnode->setAskFor.erase(hash);
    }
    // Filled in by the mixing handler and run only if the pool accepts the transaction.
    std::function<void(int)> onMixingAccepted;
    if (fMixing) {
        bool fSkip = false;
        if (!mixing(tx, vRecv, fSkip, onMixingAccepted)) return false;
        // The handler may end processing without an error; the pool is then not tried.
        if (fSkip) return true;
    }
    if (fLockRequest && !lockHandler.process(tx, connman)) {
        LogPrintCategory("zaplock", "TXLOCKREQUEST -- failed %s\n", hash.ToString());
        return false;
    }

    // Held to the end, so the pool's verdict and the orphan handling see one chain state. The
    // handler checks above run before it is taken.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    ForgetItemRequestTime(hash);
    CValidationState state;
    bool missing = false;
    // For an item already known the pool is not tried: state stays untouched, missing stays false,
    // and the refusal branch below is taken.
    const bool fAccepted = !HaveInventory(inv) && AcceptToMemoryPool(g_txMemPool, state, tx, true, &missing);
    // A refused broadcast keeps no priority in the pool.
    if (fMixing && !fAccepted) g_txMemPool.ForgetTxDeltas(hash);
    if (fAccepted) {
        if (onMixingAccepted) onMixingAccepted(pnode->nPeerId);
        if (fLockRequest) {
            LogPrintCategory(nullptr, "TXLOCKREQUEST -- Transaction Lock Request accepted, txid=%s, peer=%d\n",
                             hash.ToString(), pnode->nPeerId);
            if (lockHandler.accepted) lockHandler.accepted(tx, connman);
        }
        CheckPool();
        connman.RelayTx(tx);
        pnode->nLastNewTxTime = GetTime();
        LogPrintCategory("mempool", "AcceptToMemoryPool: peer=%d: accepted %s (poolsz %u txn, %u kB)\n", pnode->nPeerId,
                         hash.ToString(), g_txMemPool.Size(), g_txMemPool.GetMemoryUsage() / 1000);
        // Comes after the relay above, so the parent is handed on before its children.
        AcceptWaitingOrphans(hash, connman);
    } else if (missing) {
        // The peer is recorded as the source, which is who pays if the orphan later proves
        // invalid.
        StoreOrphanTransaction(tx, pnode->nPeerId);
    } else {
        AnswerTxRefusal(pnode, tx, state, connman);
        // Other nodes may still lock it; knowing the request keeps it from being asked for again.
        if (fLockRequest && !HaveInventory(inv)) {
            if (lockHandler.rejected) lockHandler.rejected(tx);
            connman.RelayTx(tx);
        }
    }
    // Reached from all three outcomes, but takes effect only when validation marked the state
    // invalid.
    int score = 0;
    if (state.IsInvalid(score)) {
        LogPrintCategory("mempoolrej", "%s from peer=%d was not accepted: %s\n", hash.ToString(), pnode->nPeerId,
                         FormatValidationState(state));
        // Codes from REJECT_INTERNAL upwards are for local use and are not sent to the peer.
        if (state.GetRejectCode() < REJECT_INTERNAL) {
            SendRejectWithHashMessage(connman, pnode, 0, 0, command, static_cast<unsigned char>(state.GetRejectCode()),
                                      state.GetRejectReason().substr(0, MAX_REJECT_MESSAGE_LENGTH), hash);
        }
        if (score > 0) Misbehaving(pnode->nPeerId, score);
    }
    return true;
}
