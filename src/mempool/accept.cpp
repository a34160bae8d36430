/*
 * Decides whether a transaction may enter the pool and, if so, enters it. Public entry points lead
 * to one wrapper, which takes the chain lock, asks the instant-lock hooks, takes the pool lock and
 * runs a worker that goes through the checks and then changes the pool. Spent outputs are read
 * through a temporary view over pool and coins tip, which is detached once the inputs are cached.
 * Hooks installed at run time supply the instant-lock, application and sync answers. Separate
 * helpers verify signatures ahead of the locks, test whether the tip can hold a transaction's own
 * coins, and drop coins pulled into the tip's cache.
 */
#include <mempool/accept.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <consensus/txcheck.h>
#include <node/blockcheck.h>
#include <node/flush.h>
#include <node/scriptcheck.h>
#include <node/txverify.h>
#include <node/validationinterface.h>
#include <policy/policy.h>
#include <policy/rbf.h>
#include <primitives/moneystr.h>
#include <storage/coins.h>
#include <util/hookslot.h>
#include <util/logging.h>
#include <util/sync.h>
#include <util/time.h>

#include <cmath>
#include <set>
#include <string>

std::atomic<bool> g_fPoolReplacement{false};

namespace {

CHookSlot<CPoolInstantLocks> g_instantLocks{"PoolInstantLocks", {
    RequiredHook("hasLockRequest", &CPoolInstantLocks::hasLockRequest),
    RequiredHook("isLockRequestValid", &CPoolInstantLocks::isLockRequestValid),
    RequiredHook("getLockingTx", &CPoolInstantLocks::getLockingTx),
}};
CHookSlot<CPoolAppChecks> g_appChecks{"PoolAppChecks", {
    RequiredHook("assetInputsHaveAssetOutputs", &CPoolAppChecks::assetInputsHaveAssetOutputs),
    RequiredHook("appTransaction", &CPoolAppChecks::appTransaction),
}};

// Returned by value, so a caller keeps the functions it got even if another set is installed
// meanwhile. Members may be empty and are tested before each call.
CPoolInstantLocks InstantLocks() { return g_instantLocks.Get(); }
CPoolAppChecks AppChecks() { return g_appChecks.Get(); }
bool MasternodeSyncStarted()
{
    // With no hook installed the answer is false, the same as a sync that has not started.
    const std::function<bool()> query = g_poolMasternodeSync.Get();
    return query && query();
}

// The free-transaction limiter: a byte count that decays by 1/600 per second.
Mutex g_freeLimiterMutex;
// Decay is applied only when a free transaction arrives, from the seconds since the last one. A
// count of 100000 left alone for 60 seconds becomes 100000 * (599/600)^60, about 90476.
double g_dFreeCount GUARDED_BY(g_freeLimiterMutex) = 0;
// Starts at zero, so the first decay spans the whole clock value. This does no harm because the
// count it multiplies is zero as well.
int64_t g_nLastFreeTime GUARDED_BY(g_freeLimiterMutex) = 0;

// Records a refusal in the state and hands back the result, so that a check can refuse and return
// in one statement. The score stays 0 unless the caller names one.
bool RejectTx(CValidationState& state, unsigned int code, const std::string& reason, int score = 0,
            const std::string& debug = std::string())
{
    return state.SetInvalid(score, false, code, reason, false, debug);
}

// The comparator fixes the order in which conflicts are walked, and so which of several failing
// conflicts gives the refusal its reason.
typedef std::set<uint256, CompareIdBytes> TxidSet;

} // namespace

void SetPoolInstantLocks(const CPoolInstantLocks& locks) { g_instantLocks.Set(locks); }

void SetPoolAppChecks(const CPoolAppChecks& checks) { g_appChecks.Set(checks); }

void UpdatePoolAppChecks(const std::function<void(CPoolAppChecks&)>& update) { g_appChecks.Update(update); }

CHookSlot<std::function<bool()>> g_poolMasternodeSync{"PoolMasternodeSync",
                                                    {RequiredHook<std::function<bool()>>("masternodeSyncPastWaiting")}};

// Both values go back together under the limiter's lock: a zero time with a count left over would
// decay that count over the whole clock value.
void ResetFreeRateLimiter()
{
    LockGuard<Mutex> lock(g_freeLimiterMutex);
    g_dFreeCount = 0;
    g_nLastFreeTime = 0;
}

namespace {

// What the instant-lock manager says of a candidate. It is asked before the pool lock is taken:
// the manager takes the pool lock under its own (and the wallet asks the pool under it), so
// asking it with the pool lock held would invert that order. The chain lock, held from the
// asking to the insertion, keeps the pool's spenders as they were asked about: the pool only
// grows under it.
struct CInstantLockAnswers {
    bool fHasLockRequest = false;
    /** An input held by another transaction's completed lock, and that transaction. */
    bool fInputLocked = false;
    // Meaningful only when fInputLocked is set, as is lockingTxid.
    COutPoint lockedInput;
    uint256 lockingTxid;
    /** The pooled spenders of the candidate's inputs when asked, and those with a lock request. */
    std::set<uint256> pooledSpenders;
    // A subset of pooledSpenders. The worker needs both sets: a spender missing here but present
    // there was asked about and has no request, while one missing from both was never asked about.
    std::set<uint256> spendersWithLockRequest;
};

// Works in three steps: the hooks are asked about the candidate and its inputs, the pooled
// spenders are copied out under a short hold of the pool lock, and the hooks are then asked about
// those spenders with the pool lock released again.
CInstantLockAnswers AskInstantLocks(CTxMemPool& pool, const CTransaction& tx) REQUIRES(g_chainLock) EXCLUDES(pool.poolLock)
{
    const CPoolInstantLocks locks = InstantLocks();
    const uint256& hash = tx.GetHash();
    CInstantLockAnswers answers;
    answers.fHasLockRequest = locks.hasLockRequest && locks.hasLockRequest(hash);
    if (locks.getLockingTx) {
        for (const CTxIn& in : tx.vin) {
            uint256 lockingTxid;
            // An outpoint locked by the candidate itself is no conflict; that is the normal case
            // for a transaction whose own lock completed before it reached the pool.
            if (locks.getLockingTx(in.prevout, lockingTxid) && lockingTxid != hash) {
                answers.fInputLocked = true;
                answers.lockedInput = in.prevout;
                answers.lockingTxid = lockingTxid;
                // One foreign lock is enough to refuse, so the remaining inputs are not asked
                // about.
                break;
            }
        }
    }
    {
        // Ids are copied, not iterators or references, because the entries may be looked at by
        // others once this scope ends.
        LockGuard<RecursiveMutex> poolLock(pool.poolLock);
        for (const CTxIn& in : tx.vin) {
            const auto spender = pool.mapNextTx.find(in.prevout);
            if (spender != pool.mapNextTx.end()) answers.pooledSpenders.insert(spender->second.ptx->GetHash());
        }
    }
    if (locks.hasLockRequest) {
        for (const uint256& spender : answers.pooledSpenders) {
            if (locks.hasLockRequest(spender)) answers.spendersWithLockRequest.insert(spender);
        }
    }
    return answers;
}

/**
 * The pool-backed view of a candidate's parents. A parent the tip holds is lent to the reading
 * cache as it stands in the tip (LendTipEntry), so that a parent of a thousand outputs is
 * neither copied nor filled for each of its spenders; the chain lock, held for the whole
 * acceptance, keeps the tip's entry in place. A parent from the pool keeps here only the
 * outputs the candidate spends (and the entry's own fields). Whether the whole entry still had
 * an output, which is what tells a missing input from a spent one, is kept apart.
 */
class CSpentOutputsView : public CCoinsView
{
    CCoinsViewCache& m_tip;
    const CTxMemPool& m_pool;
    const CCoinsViewMemPool m_poolView;
    const CTransaction& m_spender;
    // Filled by ReadCoins and LendTipEntry, which are const, hence mutable. Holds the parents
    // whose whole entry still had outputs, even if the output the candidate wants is gone.
    mutable std::set<uint256> m_withOutputs;

public:
    CSpentOutputsView(CCoinsViewCache& tip, const CTxMemPool& pool, const CTransaction& spender)
        : m_tip(tip), m_pool(pool), m_poolView(&tip, pool), m_spender(spender) {}

    // Finds the parent's full entry in the pool or the tip, then builds a sparse copy in coins.
    // Returns false when the parent is unknown or fully spent in the tip. True does not mean that
    // the wanted outputs exist: the caller must still check them.
    bool ReadCoins(const uint256& txid, CCoinsEntry& coins) const override
    {
        CCoinsEntry fromPool;
        const CCoinsEntry* full = nullptr;
        // The pool is asked before the tip, and LendTipEntry keeps the same precedence by leaving
        // pooled parents to this method.
        if (m_pool.HasTransaction(txid)) {
            if (!m_poolView.ReadCoins(txid, fromPool)) return false;
            full = &fromPool;
        } else {
            full = m_tip.PeekCoins(txid);
            if (!full || full->IsFullySpent()) return false;
        }
        // An entry with no outputs left is still read, but not recorded here, so the worker treats
        // that parent as missing.
        if (!full->vout.empty()) m_withOutputs.insert(txid);
        coins.Reset();
        coins.fCoinbaseTx = full->fCoinbaseTx;
        coins.nTxHeight = full->nTxHeight;
        coins.nTxVersion = full->nTxVersion;
        // The skipped slots are copies of a null output without reserve bytes: a new output
        // allocates its reserve, and a thousand of them per parent cost more than the checks.
        CTxOut hollow;
        // Swapping with an empty temporary releases the reserved memory, which clear() would not
        // promise to do.
        std::vector<unsigned char>().swap(hollow.vReserve);
        for (const CTxIn& in : m_spender.vin) {
            const uint32_t n = in.prevout.n;
            // IsAvailable must come before the resize and the index below: it keeps n within the
            // parent's outputs. An unavailable output is left out of the copy, which HasAllInputs
            // later finds.
            if (in.prevout.hash != txid || !full->IsAvailable(n)) continue;
            // Slots keep their original index. If the candidate spends outputs 3 and 0 of a
            // parent, the vector grows to 4 and slots 1 and 2 stay hollow; the second input finds
            // it large enough already.
            if (coins.vout.size() <= n) coins.vout.resize(size_t(n) + 1, hollow);
            coins.vout[n] = full->vout[n];
        }
        return true;
    }
    uint256 GetBestBlock() const override { return m_tip.GetBestBlock(); }

    /** Before the reader first reads txid: when the tip answers for it, the reader reads the tip's entry in place. */
    void LendTipEntry(CCoinsViewCache& reader, const uint256& txid) const
    {
        // Does nothing when the reader already has the entry or when the pool holds the parent; in
        // the latter case the reader falls back to ReadCoins.
        if (reader.IsCached(txid) || m_pool.HasTransaction(txid)) return;
        const CCoinsEntry* full = m_tip.PeekCoins(txid);
        if (!full || full->IsFullySpent()) return;
        m_withOutputs.insert(txid);
        reader.LendEntry(txid, *full);
    }

    /** Read, and its whole entry had an unspent output. */
    bool HadOutputs(const uint256& txid) const { return m_withOutputs.count(txid) != 0; }
};

// Runs the checks roughly from cheap to costly and leaves the pool's entries alone until all have
// passed, so a refusal before that point needs no undoing there. Tip entries that its lookups may
// have cached are listed in coinsToUncache for the caller to drop. Both locks must be held, and
// lockAnswers must come from the same hold of the chain lock.
bool AcceptToMemoryPoolWorker(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fRateLimitFree,
                              bool* pfInputsMissing, bool fSkipTrim, bool fRejectHighFee, std::vector<uint256>& coinsToUncache,
                              bool fCheckOnly, const CInstantLockAnswers& lockAnswers, bool fTipLacksOwnCoins,
                              const CPassedScripts* pPassed) REQUIRES(g_chainLock, pool.poolLock)
{
    const uint256& hash = tx.GetHash();
    const CChainParams& chainparams = Params();
    const CBlockIndex* pTip = chainActive.Tip();
    const int32_t nHeight = chainActive.Height();
    const int32_t nSpendHeight = nHeight + 1;
    // Cleared first, so that true afterwards can only come from the missing-parent exit.
    if (pfInputsMissing) *pfInputsMissing = false;
    if (!pTip || !g_pChainStateCache) return state.SetError("no chain state");
    CCoinsViewCache& coinsTip = *g_pChainStateCache;

    CTxPlacement placement;
    // A pooled transaction can be mined in the next block at the earliest, so it is judged at tip
    // height plus one. With the tip at 1000, the spend height is 1001.
    placement.nTxHeight = nSpendHeight;
    placement.fMasternodeSyncStarted = MasternodeSyncStarted();
    if (!CheckTransaction(tx, state, CHECK_TX_NEW, -1, placement)) return false;
    if (!CheckTxSizeForNextBlock(tx, state, pTip, chainparams.GetConsensus(), g_deploymentStateCache)) return false;
    // A coinbase is valid only as part of a block, never on its own.
    if (tx.IsCoinbaseTx()) return RejectTx(state, REJECT_INVALID_DATA, "coinbase", 100);

    std::string reason;
    if (g_fRequireStandard && !IsStandardTransaction(tx, reason)) return RejectTx(state, REJECT_NOT_STANDARD, reason);
    // New transactions are held to version 102 and up by the context-free check already; this
    // keeps the relay rule for the versions below, should that floor ever move.
    if (g_fRequireStandard && tx.nVersion >= 2 && tx.nVersion <= 101 &&
        GetDeploymentStateAtTip(chainparams.GetConsensus(), DEPLOYMENT_CSV) != THRESHOLD_ACTIVE) {
        return RejectTx(state, REJECT_NOT_STANDARD, "premature-version2-tx");
    }
    if (!IsFinalForNextBlock(tx, pTip, POOL_LOCKTIME_FLAGS)) return RejectTx(state, REJECT_NOT_STANDARD, "non-final");
    if (pool.mapTx.count(hash) != 0) return RejectTx(state, REJECT_ALREADY_KNOWN, "txn-already-in-mempool");

    // Instant locks: a lock request must be valid, and no input may be held by another's lock.
    const CPoolInstantLocks locks = InstantLocks();
    // Taken from the answers collected earlier, not asked again, because the pool lock is now
    // held.
    const bool fHasLockRequest = lockAnswers.fHasLockRequest;
    if (fHasLockRequest && locks.isLockRequestValid && !locks.isLockRequestValid(tx)) {
        LogError("AcceptToMemoryPool : CTxLockRequest %s is invalid", hash.ToString());
        return RejectTx(state, REJECT_INVALID_DATA, "bad-txlockrequest", 10);
    }
    if (lockAnswers.fInputLocked) {
        LogError("AcceptToMemoryPool : Transaction %s conflicts with completed Transaction Lock %s", hash.ToString(),
                 lockAnswers.lockingTxid.ToString());
        return RejectTx(state, REJECT_INVALID_DATA, "tx-txlock-conflict", 10);
    }

    // Conflicts with pooled transactions: only opted-in ones may be replaced, never a locked one.
    TxidSet setConflicts;
    for (const CTxIn& in : tx.vin) {
        // mapNextTx leads from an outpoint to the pooled transaction spending it, so no hit means
        // that this input has no conflict in the pool.
        const auto spender = pool.mapNextTx.find(in.prevout);
        if (spender == pool.mapNextTx.end()) continue;
        const CTransaction& ptxConflicting = *spender->second.ptx;
        const uint256& conflictHash = ptxConflicting.GetHash();
        // One pooled transaction may spend several of the same outputs; it is judged once.
        if (setConflicts.count(conflictHash) != 0) continue;
        // A spender that came after the asking was never asked about: refused as a plain conflict.
        if (lockAnswers.pooledSpenders.count(conflictHash) == 0) return RejectTx(state, REJECT_CONFLICT, "txn-mempool-conflict");
        if (lockAnswers.spendersWithLockRequest.count(conflictHash) != 0) {
            LogError("AcceptToMemoryPool : Transaction %s conflicts with Transaction Lock Request %s", hash.ToString(),
                     conflictHash.ToString());
            return RejectTx(state, REJECT_INVALID_DATA, "tx-txlockreq-mempool-conflict");
        }
        // A lock request never replaces a pooled transaction. This and the test above come before
        // the opt-in test, so signalling replaceability does not get round a lock.
        if (fHasLockRequest) {
            LogError("AcceptToMemoryPool : Transaction Lock Request %s conflicts with transaction %s", hash.ToString(),
                     conflictHash.ToString());
            return RejectTx(state, REJECT_INVALID_DATA, "txlockreq-tx-mempool-conflict");
        }
        // Both are needed: replacement switched on for the node, and the pooled transaction itself
        // signalling that it may be replaced.
        if (g_fPoolReplacement && SignalsOptInRBF(ptxConflicting)) {
            setConflicts.insert(conflictHash);
            continue;
        }
        return RejectTx(state, REJECT_CONFLICT, "txn-mempool-conflict");
    }

    // The inputs through the pool-backed view, then the view detached: later steps read only
    // what it cached here.
    CCoinsView dummy;
    // The cache outlives the pool-backed view it reads through, so it begins and ends on an empty
    // base.
    CCoinsViewCache view(&dummy);
    CAmount nValueIn = 0;
    CRelativeLockCache lockCache;
    {
        CSpentOutputsView spentView(coinsTip, pool, tx);
        view.SetBaseView(&spentView);
        const auto hasCoins = [&](const uint256& txid) {
            // Lending must precede the peek: the peek would otherwise go through ReadCoins and
            // build a copy of an entry that could have been read in place.
            spentView.LendTipEntry(view, txid);
            return view.PeekCoins(txid) && spentView.HadOutputs(txid);
        };

        // Noted before the lookup, since the lookup itself may bring the entry into the tip's
        // cache. Only an entry this attempt pulled in is dropped later.
        const bool fHadOwnCoins = coinsTip.IsCached(hash);
        // The pool was asked above; the tip, when the caller asked it under this hold of the
        // chain lock, answers the same: asking again would be a second database miss.
        if (!fTipLacksOwnCoins && hasCoins(hash)) {
            if (!fHadOwnCoins) coinsToUncache.push_back(hash);
            return RejectTx(state, REJECT_ALREADY_KNOWN, "txn-already-known");
        }
        for (const CTxIn& in : tx.vin) {
            // Again noted before the lookup. A parent the tip did not have cached is listed even
            // if it turns out to be pooled or unknown.
            if (!coinsTip.IsCached(in.prevout.hash)) coinsToUncache.push_back(in.prevout.hash);
            if (!hasCoins(in.prevout.hash)) {
                // The state is left untouched here, so a caller can tell a parent it has not seen
                // yet from a transaction that broke a rule.
                if (pfInputsMissing) *pfInputsMissing = true;
                view.SetBaseView(&dummy);
                return false;
            }
        }
        // Each parent is known at this point, so an input that fails here names an output that is
        // spent or does not exist.
        if (!view.HasAllInputs(tx)) {
            view.SetBaseView(&dummy);
            return RejectTx(state, REJECT_REPEATED, "bad-txns-inputs-spent");
        }
        // The result is not used. The call is made while the view still has a base that knows the
        // tip; after the detachment only the empty base would be left to answer.
        view.GetBestBlock();
        nValueIn = view.SumInputValues(tx, false);
        // spentView ends with this scope, so the view must not keep pointing at it.
        view.SetBaseView(&dummy);
    }
    // Fills lockCache as well, which is stored in the pool entry further down.
    if (!CheckSequenceLocks(tx, POOL_LOCKTIME_FLAGS, pTip, view, &lockCache, false)) {
        return RejectTx(state, REJECT_NOT_STANDARD, "non-BIP68-final");
    }
    if (g_fRequireStandard && !AreInputsStandard(tx, view)) {
        return RejectTx(state, REJECT_NOT_STANDARD, "1-bad-txns-nonstandard-inputs");
    }

    const unsigned int nSigOps = CountLegacySigOps(tx) + CountP2SHSigOps(tx, view);
    const CAmount nValueOut = tx.GetValueOut(false);
    const CAmount nFees = nValueIn - nValueOut;
    // Starts as the real fee and may be shifted by deltas registered for this id. The minimum,
    // relay and replacement tests use the modified fee; the absurd-fee test uses the real one. The
    // priority delta is collected into a dummy and dropped.
    CAmount nModifiedFees = nFees;
    double nPriorityDummy = 0;
    pool.ApplyTxDeltas(hash, nPriorityDummy, nModifiedFees);
    CAmount inChainInputValue = 0;
    const double dPriority = view.GetInputPriority(tx, nHeight, inChainInputValue);

    bool fSpendsCoinbase = false;
    for (const CTxIn& in : tx.vin) {
        const CCoinsEntry* coins = view.PeekCoins(in.prevout.hash);
        if (coins && coins->fCoinbaseTx) {
            fSpendsCoinbase = true;
            break;
        }
    }

    // Runs parallel to tx.vin: entry i is the height of the transaction that created input i.
    std::vector<int32_t> vInputHeights;
    vInputHeights.reserve(tx.vin.size());
    for (const CTxIn& in : tx.vin) {
        const CCoinsEntry* coins = view.PeekCoins(in.prevout.hash);
        // The order matters: the entry must exist and the index be in range before the slot is
        // read. Hollow slots from the sparse copy count as spent.
        if (!coins || in.prevout.n >= coins->vout.size() || coins->vout[in.prevout.n].IsNull()) {
            return RejectTx(state, REJECT_REPEATED, "2-bad-txns-inputs-spent");
        }
        vInputHeights.push_back(coins->nTxHeight);
        // The same rule as in blocks: the creating transaction's version sets the window.
        if (IsSpentOutputLocked(*coins, coins->vout[in.prevout.n], nSpendHeight)) {
            return RejectTx(state, REJECT_NOT_STANDARD, "invalid-txin-locked", 100);
        }
    }
    // The rule applies from its start height on, measured at the spend height, so a transaction is
    // already held to it when the next block is the first one under it.
    if (nSpendHeight >= g_nForbidStartHeight && ContainsForbiddenInput(vInputHeights)) {
        LogError("%s: contain forbidden transaction(%s) txin", "AcceptToMemoryPoolWorker", hash.ToString());
        return RejectTx(state, REJECT_INVALID_DATA, "bad-txns-forbid", 50);
    }

    const CPoolAppChecks appChecks = AppChecks();
    // These hooks write their own reason into the state, so nothing is added here. They get the
    // detached view and so see only the inputs cached above.
    if (appChecks.assetInputsHaveAssetOutputs && !appChecks.assetInputsHaveAssetOutputs(tx, state, view)) return false;
    if (appChecks.appTransaction && !appChecks.appTransaction(tx, state, view)) return false;

    const CTxPoolEntry entry(tx, nFees, GetTime(), dPriority, static_cast<uint32_t>(nHeight), pool.HasNoPoolInputs(tx),
                             inChainInputValue, fSpendsCoinbase, nSigOps, lockCache);
    const uint64_t nSize = entry.GetTxSize();

    // Two limits: a fixed maximum and one that grows with size. At 20 bytes per operation a
    // 400-byte transaction may carry 20, and 21 are refused. A setting of zero turns the second
    // off and must be tested before the division.
    if (nSigOps > MAX_STANDARD_TX_SIGOPS || (g_nBytesPerSigOp != 0 && nSigOps > nSize / g_nBytesPerSigOp)) {
        return RejectTx(state, REJECT_NOT_STANDARD, "bad-txns-too-many-sigops", 0, FormatToString("%d", nSigOps));
    }

    const CMempoolSettings settings = pool.GetSettings();
    // Decimal megabytes: a setting of 300 gives 300000000 bytes.
    const int64_t nMaxPoolBytes = settings.nMaxSizeMB * 1000000;
    const CAmount nPoolMinFee = pool.GetMinFeeRate(static_cast<size_t>(nMaxPoolBytes)).FeeForSize(nSize);
    if (nPoolMinFee > 0 && nModifiedFees < nPoolMinFee) {
        return RejectTx(state, REJECT_FEE_TOO_LOW, "mempool min fee not met", 0, FormatToString("%d < %d", nFees, nPoolMinFee));
    }

    const CAmount nRelayFee = g_minRelayFeeRate.FeeForSize(nSize);
    // A transaction below the relay fee can still pass on priority, which must be above the
    // threshold; a priority equal to it is refused.
    if (settings.fRelayPriority && nModifiedFees < nRelayFee &&
        !(entry.GetPriorityAtHeight(static_cast<uint32_t>(nHeight + 1)) > FREE_PRIORITY_THRESHOLD)) {
        return RejectTx(state, REJECT_FEE_TOO_LOW, "insufficient priority");
    }

    // Only transactions below the relay fee are counted. The count is first decayed to the
    // present, then tested, then charged, all under one hold of the limiter's lock so that no
    // other arrival gets in between.
    if (fRateLimitFree && nModifiedFees < nRelayFee) {
        LockGuard<Mutex> lock(g_freeLimiterMutex);
        const int64_t nNow = GetTime();
        g_dFreeCount *= std::pow(1.0 - 1.0 / 600.0, static_cast<double>(nNow - g_nLastFreeTime));
        g_nLastFreeTime = nNow;
        // The test comes before the new bytes are added, so the last transaction let through may
        // carry the count over the limit. With a setting of 15 the limit is 150000: at 149999 one
        // more is admitted whatever its size.
        if (g_dFreeCount >= static_cast<double>(settings.nLimitFreeRelayKB * 10 * 1000)) {
            return RejectTx(state, REJECT_FEE_TOO_LOW, "rate limited free transaction");
        }
        LogPrintCategory(LOG_MEMPOOL, "Rate limit dFreeCount: %g => %g\n", g_dFreeCount, g_dFreeCount + double(nSize));
        g_dFreeCount += static_cast<double>(nSize);
    }

    // The relay fee already scales with size, so this is in effect a limit on the rate. With a
    // relay fee of 1000 a fee of 10000000 still passes and 10000001 is refused.
    if (fRejectHighFee && nFees > nRelayFee * ABSURD_FEE_RELAY_FACTOR) {
        return RejectTx(state, REJECT_HIGHFEE, "absurdly-high-fee", 0,
                      FormatToString("%d > %d", nFees, nRelayFee * ABSURD_FEE_RELAY_FACTOR));
    }

    EntrySet setAncestors;
    std::string errString;
    const uint64_t nLimitAncestors = static_cast<uint64_t>(settings.nAncestorCount);
    // Kilobytes are taken as 1000 bytes, here and for the descendants.
    const uint64_t nLimitAncestorSize = static_cast<uint64_t>(settings.nAncestorSizeKB) * 1000;
    const uint64_t nLimitDescendants = static_cast<uint64_t>(settings.nDescendantCount);
    const uint64_t nLimitDescendantSize = static_cast<uint64_t>(settings.nDescendantSizeKB) * 1000;
    if (!pool.CollectAncestors(entry, setAncestors, nLimitAncestors, nLimitAncestorSize, nLimitDescendants,
                               nLimitDescendantSize, errString)) {
        return RejectTx(state, REJECT_NOT_STANDARD, "too-long-mempool-chain", 0, errString);
    }
    // Replacing a conflict would remove the very output the candidate depends on. This also keeps
    // setAncestors and setReplaced apart: a descendant of a conflict among the ancestors would
    // bring the conflict itself into the set.
    for (const CTxMemPool::txiter& ancestor : setAncestors) {
        if (setConflicts.count(ancestor->GetTxid()) != 0) {
            LogError("AcceptToMemoryPool: %s spends conflicting transaction %s", hash.ToString(), ancestor->GetTxid().ToString());
            return RejectTx(state, REJECT_INVALID_DATA, "bad-txns-spends-conflicting-tx", 10);
        }
    }

    // Replacement: a higher rate than each conflict, more fees than all it evicts, and the
    // relay fee on top for its own bytes.
    EntrySet setReplaced;
    CAmount nConflictingFees = 0;
    uint64_t nConflictingSize = 0;
    if (!setConflicts.empty()) {
        const CFeePerKb newFeeRate(nModifiedFees, nSize);
        TxidSet setConflictsParents;
        uint64_t nConflictingCount = 0;
        // The iterators stay usable because the pool lock is held and nothing is removed before
        // RemoveStagedSet.
        std::vector<CTxMemPool::txiter> conflictEntries;
        for (const uint256& conflictHash : setConflicts) {
            const CTxMemPool::txiter mi = pool.mapTx.find(conflictHash);
            if (mi == pool.mapTx.end()) continue;
            conflictEntries.push_back(mi);
            // A zero count means that the descendants are not tracked; adding it to the sum would
            // understate what the replacement evicts.
            if (mi->GetCountWithDescendants() == 0) {
                LogError("AcceptToMemoryPool: rejecting replacement %s; cannot replace tx %s with untracked descendants",
                         hash.ToString(), conflictHash.ToString());
                return RejectTx(state, REJECT_NOT_STANDARD, "too many potential replacements");
            }
            const CFeePerKb oldFeeRate(mi->GetModifiedFee(), mi->GetTxSize());
            // An equal rate is refused too. Each direct conflict must be beaten on its own, so one
            // cheap conflict cannot offset a dear one.
            if (!(oldFeeRate < newFeeRate)) {
                LogError("AcceptToMemoryPool: rejecting replacement %s; new feerate %s <= old feerate %s", hash.ToString(),
                         newFeeRate.ToString(), oldFeeRate.ToString());
                return RejectTx(state, REJECT_FEE_TOO_LOW, "insufficient fee");
            }
            for (const CTxIn& in : mi->GetTx().vin) setConflictsParents.insert(in.prevout.hash);
            nConflictingCount += mi->GetCountWithDescendants();
        }
        // Checked before the descendants are walked, to bound that work. The sum counts shared
        // descendants more than once: two conflicts of 60 each that share 40 give 120 and are
        // refused, though only 80 distinct transactions would go.
        if (nConflictingCount > MAX_REPLACEMENT_CANDIDATES) {
            LogError("AcceptToMemoryPool: rejecting replacement %s; too many potential replacements (%d > %d)\n", hash.ToString(),
                     nConflictingCount, MAX_REPLACEMENT_CANDIDATES);
            return RejectTx(state, REJECT_NOT_STANDARD, "too many potential replacements");
        }
        // The set removes duplicates, so a descendant shared by two conflicts adds its fee and
        // size once below.
        for (const CTxMemPool::txiter& it : conflictEntries) pool.CollectDescendants(it, setReplaced);
        for (const CTxMemPool::txiter& it : setReplaced) {
            nConflictingFees += it->GetModifiedFee();
            nConflictingSize += it->GetTxSize();
        }
        for (unsigned int j = 0; j < tx.vin.size(); j++) {
            const uint256& parent = tx.vin[j].prevout.hash;
            // An unconfirmed parent is allowed only if a replaced conflict already spent from it.
            // Confirmed parents are not in mapTx and pass freely.
            if (setConflictsParents.count(parent) == 0 && pool.mapTx.count(parent) != 0) {
                LogError("AcceptToMemoryPool: replacement %s adds unconfirmed input, idx %d", hash.ToString(), j);
                return RejectTx(state, REJECT_NOT_STANDARD, "replacement-adds-unconfirmed");
            }
        }
        if (nModifiedFees < nConflictingFees) {
            LogError("AcceptToMemoryPool: rejecting replacement %s, less fees than conflicting txs; %s < %s", hash.ToString(),
                     FormatCoinAmount(nModifiedFees), FormatCoinAmount(nConflictingFees));
            return RejectTx(state, REJECT_FEE_TOO_LOW, "insufficient fee");
        }
        const CAmount nDeltaFees = nModifiedFees - nConflictingFees;
        // If the evicted transactions paid 5000 and the relay fee for the new size is 300, then
        // 5299 leaves 299 and is refused, while 5300 is enough.
        if (nRelayFee > nDeltaFees) {
            LogError("AcceptToMemoryPool: rejecting replacement %s, not enough additional fees to relay; %s < %s", hash.ToString(),
                     FormatCoinAmount(nDeltaFees), FormatCoinAmount(nRelayFee));
            return RejectTx(state, REJECT_FEE_TOO_LOW, "insufficient fee");
        }
    }

    // A check-only call ends here, before the scripts are run and before the pool is touched, so
    // its answer covers the steps above.
    if (fCheckOnly) return true;

    // The costliest step, kept until the cheaper ones have passed. Inputs listed in pPassed have
    // been run already by PrecheckPoolSignatures.
    if (!CheckInputs(tx, state, view, nSpendHeight, true, STANDARD_SCRIPT_VERIFY_FLAGS, true, nullptr, pPassed)) return false;
    // Expected to pass whenever the run above did. A failure means that the two flag sets
    // disagree, so it is logged as an internal error.
    if (!CheckInputs(tx, state, view, nSpendHeight, true, MANDATORY_SCRIPT_VERIFY_FLAGS, true, nullptr, pPassed)) {
        return LogError("%s: BUG! PLEASE REPORT THIS! ConnectInputs failed against MANDATORY but not STANDARD flags %s, %s",
                        "AcceptToMemoryPoolWorker", hash.ToString(), FormatValidationState(state));
    }

    // Logged before the removal, which ends the life of these iterators.
    for (const CTxMemPool::txiter& it : setReplaced) {
        LogPrintCategory(LOG_MEMPOOL, "replacing tx %s with %s for %s VESK additional fees, %d delta bytes\n",
                         it->GetTxid().ToString(), hash.ToString(), FormatCoinAmount(nModifiedFees - nConflictingFees),
                         static_cast<int32_t>(nSize - nConflictingSize));
    }
    // The old spenders must leave first, since the new entry claims the same outpoints. With no
    // conflicts the set is empty.
    pool.RemoveStagedSet(setReplaced);
    pool.AddEntryUnchecked(hash, entry, view, setAncestors, !InInitialBlockDownload());

    // The index steps read the spent outputs from the view, so they run before its loans end. Only
    // the address and spent-output indexes depend on a switch.
    if (g_fAddressIndexEnabled) pool.AddAddressDeltas(entry, view);
    if (g_fSpentIndexEnabled) pool.AddSpentOutputs(entry, view);
    pool.AddAppRegistrations(entry, view);
    pool.AddAppTxs(entry, view);
    pool.AddAuths(entry, view);
    pool.AddAssetIssues(entry, view);
    pool.AddAssetTxs(entry, view);
    pool.AddGetCandies(entry, view);
    pool.AddGetCandyCounts(entry, view);

    // The trim may drop tip entries the view still has lent.
    view.EndLoans();
    if (!fSkipTrim) {
        TrimPoolToLimits(pool, static_cast<size_t>(nMaxPoolBytes), settings.nExpiryHours * 3600);
        // The trim may evict the transaction just entered if it is among the least worth keeping,
        // so its presence is looked up again before success is reported.
        if (pool.mapTx.count(hash) == 0) return RejectTx(state, REJECT_FEE_TOO_LOW, "mempool full");
    }
    return true;
}

// Shared body of both public entry points. The order is fixed: chain lock, questions to the
// instant-lock hooks, then pool lock. The coin cleanup runs under both locks, the notification
// under the chain lock alone, and the periodic flush after this function has released both.
bool AcceptToMemoryPoolAs(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fRateLimitFree,
                          bool* pfInputsMissing, bool fSkipTrim, bool fRejectHighFee, bool fCheckOnly, bool fTipLacksOwnCoins,
                          const CPassedScripts* pPassed)
{
    bool fAccepted = false;
    {
        // One hold of both locks from the first check to the insertion: two transactions
        // spending the same output cannot both pass the conflict test.
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        const CInstantLockAnswers lockAnswers = AskInstantLocks(pool, tx);
        {
            LockGuard<RecursiveMutex> poolLock(pool.poolLock);
            std::vector<uint256> coinsToUncache;
            fAccepted = AcceptToMemoryPoolWorker(pool, state, tx, fRateLimitFree, pfInputsMissing, fSkipTrim, fRejectHighFee,
                                                 coinsToUncache, fCheckOnly, lockAnswers, fTipLacksOwnCoins, pPassed);
            // A check-only success is cleaned up like a refusal: the coins it read serve no pooled
            // transaction. After a real acceptance they stay cached for the block that will spend
            // them.
            if (!fAccepted || fCheckOnly) {
                if (!fAccepted) {
                    LogPrintCategory(LOG_MEMPOOL, "%s: %s %s\n", "AcceptToMemoryPool", tx.GetHash().ToString(),
                                     state.GetRejectReason());
                }
                UncacheTipCoins(coinsToUncache);
            }
        }
        // Sent after the pool lock is released, so listeners are not called under this function's
        // hold of it, but still under the chain lock.
        if (fAccepted && !fCheckOnly) GetValidationSignals().SyncTransaction(tx, nullptr);
    }
    // A state of its own, so that a flush problem neither overwrites the reason given to the
    // caller nor changes the result.
    CValidationState flushState;
    FlushChainState(flushState, FlushMode::FLUSH_PERIODIC);
    return fAccepted;
}

} // namespace

bool AcceptToMemoryPool(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fRateLimitFree,
                        bool* pfInputsMissing, bool fSkipTrim, bool fRejectHighFee, bool fCheckOnly, const CPassedScripts* pPassed)
{
    return AcceptToMemoryPoolAs(pool, state, tx, fRateLimitFree, pfInputsMissing, fSkipTrim, fRejectHighFee, fCheckOnly, false,
                                pPassed);
}

bool AcceptTipUnknownToMemoryPool(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool* pfInputsMissing,
                                  bool fRejectHighFee, const CPassedScripts* pPassed)
{
    // The last true makes the worker skip the lookup of the transaction's own id in the tip. A
    // caller that passes on an untested claim would lose the "txn-already-known" refusal.
    return AcceptToMemoryPoolAs(pool, state, tx, false, pfInputsMissing, false, fRejectHighFee, false, true, pPassed);
}

// Works in two phases: under the locks it copies the outputs being spent, then it runs the scripts
// on those copies with the locks released. An empty result can mean that nothing was checked or
// that nothing new was cached.
std::vector<uint256> PrecheckPoolSignatures(CTxMemPool& pool, const CTransaction& tx, CPassedScripts* pPassed)
{
    std::vector<uint256> pulledIn;
    // Input index and a copy of the output it spends. Copies are needed because the pool and the
    // tip may change as soon as the locks are gone.
    std::vector<std::pair<unsigned int, CTxOut>> spent;
    {
        LockGuard<RecursiveMutex> chainLock(g_chainLock);
        const CBlockIndex* pTip = chainActive.Tip();
        if (!pTip || !g_pChainStateCache) return pulledIn;
        CCoinsViewCache& coinsTip = *g_pChainStateCache;
        // Only what passes the context-free checks has its signatures checked early.
        CValidationState state;
        CTxPlacement placement;
        placement.nTxHeight = chainActive.Height() + 1;
        placement.fMasternodeSyncStarted = MasternodeSyncStarted();
        std::string reason;
        if (!CheckTransaction(tx, state, CHECK_TX_NEW, -1, placement) || tx.IsCoinbaseTx() ||
            (g_fRequireStandard && !IsStandardTransaction(tx, reason))) {
            return pulledIn;
        }
        LockGuard<RecursiveMutex> poolLock(pool.poolLock);
        if (pool.mapTx.count(tx.GetHash()) != 0) return pulledIn;
        spent.reserve(tx.vin.size());
        for (unsigned int i = 0; i < tx.vin.size(); i++) {
            const COutPoint& prevout = tx.vin[i].prevout;
            const auto parent = pool.mapTx.find(prevout.hash);
            // A pooled parent supplies the output directly. An index beyond its outputs is
            // skipped, leaving the refusal to the acceptance.
            if (parent != pool.mapTx.end()) {
                const CTransaction& ptx = parent->GetTx();
                if (prevout.n < ptx.vout.size()) spent.emplace_back(i, ptx.vout[prevout.n]);
                continue;
            }
            // Asked before the peek, which may itself cache the entry; otherwise each parent would
            // look as if it had been there already.
            const bool fCached = coinsTip.IsCached(prevout.hash);
            const CCoinsEntry* coins = coinsTip.PeekCoins(prevout.hash);
            if (!fCached && coins) pulledIn.push_back(prevout.hash);
            if (coins && coins->IsAvailable(prevout.n)) spent.emplace_back(i, coins->vout[prevout.n]);
        }
    }
    // With no such hook installed, no input is exempt and each collected one is checked.
    const auto isUncheckedClaim = g_candyClaimTests.Get(&CCandyClaimTests::IsUncheckedClaimInput);
    for (const auto& [nIn, out] : spent) {
        if (isUncheckedClaim && isUncheckedClaim(tx, nIn, out)) continue;
        // Both flag sets the acceptance runs: the second finds the signature cached, and neither
        // is then run under the locks. A failing input is left for the acceptance to refuse,
        // with its reason.
        bool fPassed = true;
        for (const unsigned int flags : {STANDARD_SCRIPT_VERIFY_FLAGS, MANDATORY_SCRIPT_VERIFY_FLAGS}) {
            InputScriptCheck check(out.scriptPubKey, tx, nIn, flags, true);
            if (!check()) {
                fPassed = false;
                break;
            }
            // One record for each flag set passed, so a fully checked input appears twice. Skipped
            // claims are not listed.
            if (pPassed) pPassed->inputs.push_back({nIn, out.scriptPubKey, flags});
        }
        // One bad input is enough for the acceptance to refuse, so work on the rest would be
        // wasted.
        if (!fPassed) break;
    }
    return pulledIn;
}

bool TipHasNoCoinsOf(const CTransaction& tx)
{
    // A coinbase spends no earlier output, so its input can prove nothing; like an absent tip,
    // this gives "not known".
    if (!g_pChainStateCache || tx.IsCoinbaseTx()) return false;
    const CCoinsViewCache& coinsTip = *g_pChainStateCache;
    for (const CTxIn& in : tx.vin) {
        // Only entries already cached: one read here would be what the shortcut saves.
        if (!coinsTip.IsCached(in.prevout.hash)) continue;
        const CCoinsEntry* coins = coinsTip.PeekCoins(in.prevout.hash);
        // A spent or unknown output proves nothing either way: this transaction may have spent it,
        // or another one may have.
        if (!coins || !coins->IsAvailable(in.prevout.n)) continue;
        // A candy claim leaves the output it spends in place.
        if (IsCandyPoolClaimInput(in, coins->vout[in.prevout.n])) continue;
        // A single unspent input settles it, since a transaction in the chain would have spent
        // them all.
        return true;
    }
    return false;
}

// Takes the ids gathered by the worker or by PrecheckPoolSignatures, both of which list parents
// that were not cached before they looked, so entries others had already brought in are left
// alone.
void UncacheTipCoins(const std::vector<uint256>& txids)
{
    if (!g_pChainStateCache) return;
    for (const uint256& txid : txids) g_pChainStateCache->RemoveFromCache(txid);
}
