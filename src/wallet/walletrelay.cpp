// The wallet's unconfirmed transactions: the history walk the listings page through, conflicts,
// abandoning, offering them to the pool again, resending them to the peers, and counting how often
// the peers asked for what the wallet sent or mined.

#include <wallet/wallet.h>
#include <wallet/walletdb.h>
#include <wallet/walletlocks.h>

#include <mempool/accept.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <node/txverify.h>
#include <script/ismine.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/time.h>
#include <zaplock/zaplock.h>

#include <algorithm>
#include <deque>
#include <set>

namespace {

/** Resends wait a random 5 to 30 minutes, so that the timing does not single out the wallet's own transactions. */
constexpr int64_t RESEND_MIN_WAIT = 5 * 60;
constexpr int64_t RESEND_MAX_WAIT = 30 * 60;
/** Only what the wallet had this long before the newest block came in, and the block still missed, is resent. */
constexpr int64_t RESEND_BLOCK_MARGIN = 5 * 60;

} // namespace

void CWallet::WalkHistoryNewestFirst(const std::function<bool(const CWalletTx*, const CAccountingEntry*)>& visit) const
{
    // Two ordered maps share the order positions: merged from their ends.
    auto tx = mapTxOrdered.rbegin();
    auto entry = wtxOrdered.rbegin();
    while (tx != mapTxOrdered.rend() || entry != wtxOrdered.rend()) {
        const bool fTx = entry == wtxOrdered.rend() || (tx != mapTxOrdered.rend() && tx->first >= entry->first);
        const bool fGoOn = fTx ? visit(tx->second, nullptr) : visit(nullptr, entry->second);
        if (fTx) {
            ++tx;
        } else {
            ++entry;
        }
        if (!fGoOn) return;
    }
}

std::set<uint256> CWalletTx::GetConflictingTxids() const
{
    std::set<uint256> result;
    if (pwallet == nullptr || IsCoinbaseTx()) return result;
    LockGuard<RecursiveMutex> lock(pwallet->cs_wallet);
    const uint256& hash = GetHash();
    for (const CTxIn& txin : tx.vin) {
        const auto range = pwallet->mapTxSpends.equal_range(txin.prevout);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second != hash) result.insert(it->second);
        }
    }
    return result;
}

bool CWallet::AbandonWalletTransaction(const uint256& hashTx)
{
    const auto found = mapWallet.find(hashTx);
    if (found == mapWallet.end()) return false;
    if (found->second.ChainDepth(false) > 0 || found->second.InMempool()) return false;

    // The transaction and everything in the wallet that spends its outputs, breadth first.
    std::deque<uint256> todo = {hashTx};
    std::set<uint256> done;
    while (!todo.empty()) {
        const uint256 hash = todo.front();
        todo.pop_front();
        if (!done.insert(hash).second) continue;
        const auto it = mapWallet.find(hash);
        if (it == mapWallet.end()) continue;
        CWalletTx& wtx = it->second;
        const CBlockIndex* pindex = nullptr;
        const int nDepth = wtx.ChainDepth(pindex, false);
        // In a block (confirmed or conflicted there) or pooled: the chain decides, not the user.
        if (pindex != nullptr || nDepth == 0) continue;
        if (!wtx.IsAbandoned()) {
            wtx.SetAbandoned();
            wtx.MarkDirty();
            if (!FileWrite([&](CWalletDB& db) { return db.WriteWalletTx(hash, wtx); })) {
                LogError("%s: could not write abandoned transaction %s", __func__, hash.ToString());
            }
            MarkInputsDirty(wtx.tx);
            ReleaseInputs(wtx.tx);
            NotifyTransactionChanged(this, hash, CT_UPDATED);
        }
        for (unsigned int i = 0; i < wtx.tx.vout.size(); i++) {
            const auto range = mapTxSpends.equal_range(COutPoint(hash, i));
            for (auto spender = range.first; spender != range.second; ++spender) todo.push_back(spender->second);
        }
    }
    ClearTallies();
    return true;
}

void CWallet::ResubmitUnconfirmedToMempool()
{
    {
        // The offer is of what the wallet holds now: what it makes later, its commit sends (or,
        // not broadcasting, keeps out of the pool).
        LockGuard<RecursiveMutex> lock(cs_wallet);
        nOfferOrderLimit = nOrderPosNext;
        setOfferAwaitsBlocks.clear();
        if (!bestBlockLocator.IsNull()) setOfferAwaitsBlocks.insert(bestBlockLocator.vHave.front());
        for (const auto& item : mapTxOrdered) {
            if (item.first >= nOfferOrderLimit) break;
            if (!item.second->IsBlockHashUnset()) setOfferAwaitsBlocks.insert(item.second->hashBlock);
        }
    }
    fOfferPutOff = true;
    OfferPutOffUnconfirmed();
}

void CWallet::BlockImportFinished()
{
    if (fOfferPutOff) OfferPutOffUnconfirmed();
}

void CWallet::OfferPutOffUnconfirmed()
{
    // Until the chain has caught up, a transaction whose block is not connected yet is refused as
    // not final, or, final just below its block, taken into the pool and confirmed again after it.
    // The flag is set before the import's state is read here, and the import clears its state
    // before it calls in: one of the two sees the other.
    if (g_fImportingAndConnecting || !fOfferPutOff) return;
    WalletLocks walletLocks(*this);
    // An old tip alone is no reason to wait (a node off for hours, a test chain): only a chain
    // still coming up to what the wallet has seen. Out of the initial download, a block it still
    // lacks is on no chain the node follows.
    if (InInitialBlockDownload() && ChainBehindWallet()) return;
    if (!fOfferPutOff.exchange(false)) return;
    std::vector<const CWalletTx*> vPending;
    for (const auto& item : mapTxOrdered) {
        if (item.first >= nOfferOrderLimit) break;
        const CWalletTx& wtx = *item.second;
        if (wtx.IsCoinbaseTx() || wtx.IsAbandoned()) continue;
        const CBlockIndex* pindex = nullptr;
        if (wtx.ChainDepth(pindex, false) == -1 && pindex == nullptr) vPending.push_back(&wtx);
    }
    LogPrintCategory(nullptr, "ResubmitUnconfirmedToMempool: offering %u unconfirmed transactions at height %d\n",
                     static_cast<unsigned int>(vPending.size()), chainActive.Height());
    OfferToPool(vPending);
}

bool CWallet::ChainBehindWallet()
{
    // Each look drops what the chain has reached: a catch-up's tips look only at what is left.
    for (auto it = setOfferAwaitsBlocks.begin(); it != setOfferAwaitsBlocks.end(); it = setOfferAwaitsBlocks.erase(it)) {
        const auto found = mapBlockIndex.find(*it);
        if (found == mapBlockIndex.end()) return true;
        // One the chain's own ranking puts no higher than the tip (on the chain, or a branch left
        // behind), or failed, is no block the chain is coming up to. Work alone would not do: the
        // VPOS era fills none.
        const CBlockIndex* pindex = found->second;
        const CBlockIndex* pTip = chainActive.Tip();
        if ((pTip == nullptr || CandidateRanksBelow(pTip, pindex)) && (pindex->nStatus & BLOCK_FAILED_MASK) == 0) {
            return true;
        }
    }
    return false;
}

void CWallet::OfferToPool(const std::vector<const CWalletTx*>& vOffer)
{
    const CBlockIndex* pTip = chainActive.Tip();
    std::vector<AwaitingFinal> vAwaiting;
    std::set<uint256> setAwaiting;
    for (const CWalletTx* wtx : vOffer) {
        const uint256 hash = wtx->GetHash();
        // One that waits for a parent still waiting is not offered: it would only be refused.
        const bool fSpendsAwaiting = std::any_of(wtx->tx.vin.begin(), wtx->tx.vin.end(),
                                                 [&](const CTxIn& in) { return setAwaiting.count(in.prevout.hash) > 0; });
        const bool fNotFinal = !IsFinalForNextBlock(wtx->tx, pTip, POOL_LOCKTIME_FLAGS);
        if (fSpendsAwaiting || fNotFinal) {
            vAwaiting.push_back({hash, fNotFinal});
            setAwaiting.insert(hash);
            continue;
        }
        // The pool tells the wallet of each accepted one (recursively under the locks held here);
        // the copy keeps the offer apart from that.
        const CTransaction tx = wtx->tx;
        CValidationState state;
        if (!AcceptToMemoryPool(g_txMemPool, state, tx, false, nullptr)) {
            LogPrintCategory(nullptr, "ResubmitUnconfirmedToMempool: %s not accepted: %s\n", hash.ToString(),
                             state.GetRejectReason());
        }
    }
    if (!vAwaiting.empty()) {
        LogPrintCategory(nullptr, "ResubmitUnconfirmedToMempool: %u transactions wait for a tip that makes them final\n",
                         static_cast<unsigned int>(vAwaiting.size()));
    }
    vAwaitingFinal = std::move(vAwaiting);
    fAwaitingFinal = !vAwaitingFinal.empty();
}

void CWallet::UpdatedBlockTip(const CBlockIndex*, const CBlockIndex*, bool)
{
    if (fOfferPutOff) OfferPutOffUnconfirmed();
    if (!fAwaitingFinal) return;
    WalletLocks walletLocks(*this);
    // Its lock time is ahead of the tip: the chain is catching up (after a crash, its own last
    // blocks). Only a tip that makes one of them final, or takes one into a block, offers them
    // again, with the ones that spend them.
    const CBlockIndex* pTip = chainActive.Tip();
    std::vector<const CWalletTx*> vOffer;
    bool fChanged = false;
    for (const AwaitingFinal& entry : vAwaitingFinal) {
        const auto it = mapWallet.find(entry.hash);
        const CBlockIndex* pindex = nullptr;
        if (it == mapWallet.end() || it->second.IsAbandoned() || it->second.ChainDepth(pindex, false) != -1 ||
            pindex != nullptr) {
            fChanged = true;
            continue;
        }
        vOffer.push_back(&it->second);
        fChanged = fChanged || (entry.fNotFinal && IsFinalForNextBlock(it->second.tx, pTip, POOL_LOCKTIME_FLAGS));
    }
    if (fChanged) OfferToPool(vOffer);
}

std::vector<uint256> CWallet::ResendTransactionsBefore(int64_t nTime, CConnman* connman)
{
    std::vector<std::pair<uint32_t, const CWalletTx*>> vSorted;
    for (const auto& item : mapWallet) {
        const CWalletTx& wtx = item.second;
        if (wtx.nTimeReceived > nTime || wtx.IsCoinbaseTx() || wtx.IsAbandoned()) continue;
        // Only the wallet's own: resending someone else's payment would tell the peers whose it is.
        if (!wtx.fFromMe && wtx.GetCachedDebit(OWNERSHIP_FILTER_ALL) <= 0) continue;
        const CBlockIndex* pindex = nullptr;
        wtx.ChainDepth(pindex, false);
        if (pindex != nullptr) continue;
        vSorted.emplace_back(wtx.nTimeReceived, &wtx);
    }
    std::stable_sort(vSorted.begin(), vSorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint256> vRelayed;
    for (const auto& item : vSorted) {
        const CTransaction tx = item.second->tx;
        if (!g_txMemPool.HasTransaction(tx.GetHash())) {
            CValidationState state;
            if (!AcceptToMemoryPool(g_txMemPool, state, tx, false, nullptr)) continue;
        }
        StartRelayRequestCount(tx.GetHash());
        if (connman != nullptr) connman->RelayTx(tx);
        vRelayed.push_back(tx.GetHash());
    }
    return vRelayed;
}

void CWallet::ResendWalletTransactions(int64_t nBestBlockTime, CConnman* connman)
{
    if (!GetBroadcastTransactions()) return;
    const int64_t nNow = GetTime();
    if (nNow < nNextResend) return;
    const bool fFirst = nNextResend == 0;
    nNextResend = nNow + RESEND_MIN_WAIT + RandomIntBelow(static_cast<int>(RESEND_MAX_WAIT - RESEND_MIN_WAIT + 1));
    // The first pass only starts the schedule: the start-up has just offered everything to the pool.
    if (fFirst) return;
    // Nothing came in since the last resend: the peers have had no block to leave them out of.
    if (nBestBlockTime < nLastResend) return;
    nLastResend = nNow;
    WalletLocks walletLocks(*this);
    const std::vector<uint256> vRelayed = ResendTransactionsBefore(nBestBlockTime - RESEND_BLOCK_MARGIN, connman);
    if (!vRelayed.empty()) LogPrintCategory(nullptr, "ResendWalletTransactions: %u transactions\n", vRelayed.size());
}

int CWallet::GetRelayRequestCount(const CWalletTx& wtx) const
{
    LockGuard<Mutex> lock(cs_requestCounts);
    const auto it = mapRequestCount.find(wtx.IsCoinbaseTx() ? wtx.hashBlock : wtx.GetHash());
    return it == mapRequestCount.end() ? -1 : it->second;
}

void CWallet::StartRelayRequestCount(const uint256& hash)
{
    LockGuard<Mutex> lock(cs_requestCounts);
    mapRequestCount.emplace(hash, 0);
}

void CWallet::InventorySeen(const uint256& hash)
{
    LockGuard<Mutex> lock(cs_requestCounts);
    const auto it = mapRequestCount.find(hash);
    if (it != mapRequestCount.end()) it->second++;
}

void CWallet::MinedBlockFound(const uint256& hash)
{
    StartRelayRequestCount(hash);
}
