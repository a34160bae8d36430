/*
 * Keeps the node's picture of the block chain in memory: the block entries, the active chain, the
 * blocks that could become its tip, and the warnings raised when another branch looks stronger.
 * mapBlockIndex owns the entries; the chain, the sets and the pindex globals only borrow them.
 * Candidates are judged against the current tip, so the tip has to be moved before the worse ones
 * are dropped. UpdateTip passes a new tip on to the log, to waiting threads and to the version-bit
 * checks. Invalid chains and new forks both feed the fork warnings, which are not evaluated during
 * the initial download.
 */
#include <node/chainstate.h>

#include <consensus/assert.h>
#include <consensus/chainparams.h>
#include <consensus/checkpoints.h>
#include <consensus/forkconsensus.h>
#include <consensus/pow.h>
#include <consensus/validation.h>
#include <node/alertnotify.h>
#include <consensus/checkpoints.h>
#include <primitives/transaction.h>
#include <storage/coinentry.h>
#include <storage/coins.h>
#include <util/hookslot.h>
#include <util/logging.h>
#include <util/shutdown.h>
#include <util/time.h>
#include <util/tinyformat.h>
#include <util/translation.h>
#include <util/ui_interface.h>
#include <util/warnings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

// Has to be recursive: GetUnspentConfirmations holds it while GetUnspentHeight takes it again
// through GetUnspentCoins, and UnknownBitState needs it held while its callback enters
// GetNextBlockVersion.
RecursiveMutex g_chainLock;
BlockMap mapBlockIndex;
CChain chainActive;
CBlockIndex* pindexBestHeader = nullptr;
CBlockIndex* pindexMostWorkInvalid = nullptr;
std::multimap<CBlockIndex*, CBlockIndex*> mapBlocksUnlinked;
std::set<CBlockIndex*> setBlockIndexToWrite;
BlockIndexCandidateSet setBlockIndexCandidates;
const CBlockIndex* pindexHeaderTipAnnounced = nullptr;

RecursiveMutex g_blockSequenceLock;
// Starts at 1 because entries loaded from disk have id 0. The lower id wins a tie in work, so a
// loaded entry beats one numbered from here.
uint32_t g_nNextBlockSequence = 1;

Mutex g_tipChangeMutex;
std::condition_variable g_tipChangeCondition;

CHookSlot<PoolUpdateCounter> g_poolUpdateCounter{"PoolUpdateCounter", {RequiredHook<PoolUpdateCounter>("addUpdateCount")}};

// Shared by the known deployments and, through its summaries, by the checks for unknown bits. Each
// unknown bit also has its own cache in the array below.
DeploymentStateCaches g_deploymentStateCache;
DeploymentStateCache g_unknownBitsWarningCache[VERSIONBITS_NUM_BITS];
std::map<uint256, int64_t> g_mapLockConflictBlocks;
uint256 g_assumedValidBlockHash;

// Set as a pair by CheckForkWarningOnNewFork, but only the tip is dropped when the fork gets old,
// so a base without a tip is a normal state.
CBlockIndex* pindexForkWarningTip = nullptr;
CBlockIndex* pindexForkWarningBase = nullptr;
// Shared by both version warnings in UpdateTip: whichever comes first runs the alert command, and
// the other then only sets its text.
bool fUnknownRulesWarned = false;

CBlockIndexDB* g_pBlockIndexDB = nullptr;
CCoinsViewCache* g_pChainStateCache = nullptr;
std::atomic<uint64_t> g_nCoinsCacheBytes{1500000};

std::atomic<bool> g_fReindexing{false};
std::atomic<bool> fImporting{false};
std::atomic<bool> g_fImportingAndConnecting{false};
std::atomic<bool> fIbdLatchedOff{false};
std::atomic<bool> g_fTxIndexEnabled{true};
std::atomic<bool> g_fAddressIndexEnabled{false};
std::atomic<bool> g_fTimestampIndexEnabled{false};
std::atomic<bool> g_fSpentIndexEnabled{false};
std::atomic<bool> g_fPruneEnabled{false};
std::atomic<uint64_t> g_nPruneTargetBytes{0};
std::atomic<bool> fHavePruned{false};
std::atomic<bool> g_fCheckBlockIndexEnabled{false};
std::atomic<bool> g_fUseCheckpoints{true};

namespace {
CHookSlot<PayeeProtocolLookup> g_payeeLookup{"PayeeProtocolLookup", {RequiredHook<PayeeProtocolLookup>("protocolOfPayee")}};

// log2 of the work for the log lines; an entry without work prints the logarithm of 0.
double Log2Work(const CBlockIndex* pindex) { return std::log(pindex->nChainWork.ToDouble()) / std::log(2.0); }

std::string BlockTimeText(const CBlockIndex* pindex)
{
    return FormatDateTimeText(pindex->GetBlockTime());
}
} // namespace

// Returns the entry of hash, adding a blank one if there is none, so an entry can be linked to a
// predecessor that has not been filled in yet. A null hash, as the predecessor of a first block,
// gives nullptr and adds nothing.
CBlockIndex* FindOrAddBlockIndex(const uint256& hash)
{
    if (hash.IsNull()) return nullptr;
    BlockMap::iterator mi = mapBlockIndex.find(hash);
    if (mi != mapBlockIndex.end()) return mi->second;
    CBlockIndex* pindexNew = new CBlockIndex();
    mi = mapBlockIndex.emplace(hash, pindexNew).first;
    // The entry points at the map's own key instead of holding a copy of the hash, so it must not
    // outlive its map element, and the map must keep its keys at fixed addresses.
    pindexNew->pBlockHash = &mi->first;
    return pindexNew;
}

void ClearBlockIndexEntries()
{
    // The borrowed pointers go first and the entries last; deleting first would leave the sets and
    // the active chain pointing at freed memory in between.
    setBlockIndexCandidates.clear();
    mapBlocksUnlinked.clear();
    setBlockIndexToWrite.clear();
    chainActive.SetTipIndex(nullptr);
    pindexBestHeader = nullptr;
    pindexHeaderTipAnnounced = nullptr;
    pindexMostWorkInvalid = nullptr;
    pindexForkWarningTip = nullptr;
    pindexForkWarningBase = nullptr;
    for (auto& item : mapBlockIndex) delete item.second;
    mapBlockIndex.clear();
}

// Compares nChainNonceSum, not a time. fOrEqual decides a tie: with sums 5 and 5 the result is
// true when it is set and false when it is not.
bool CompareBestChainActiveTime(const CBlockIndex* a, const CBlockIndex* b, bool fOrEqual)
{
    return fOrEqual ? a->nChainNonceSum >= b->nChainNonceSum : a->nChainNonceSum > b->nChainNonceSum;
}

// True when a is the worse of the two. With equal work, ids 3 and 7 put 7 below 3. The last step
// compares addresses, so two different entries never count as equal and a set ordered this way
// keeps both; that final order can differ from run to run.
bool CBlockIndexWorkComparator::operator()(const CBlockIndex* a, const CBlockIndex* b) const
{
    if (a->nChainWork != b->nChainWork) return a->nChainWork < b->nChainWork;
    // Data that arrived first wins a tie.
    if (a->nSequenceId != b->nSequenceId) return a->nSequenceId > b->nSequenceId;
    // Entries from disk all have id 0.
    return std::less<const CBlockIndex*>()(b, a);
}

// From the VPOS start height on, an entry that is both higher and has the larger nonce sum wins
// whatever its work; if only one of the two holds, or the heights are equal, work decides. This
// can go in a circle: with (height, sum, work) of x (10, 10, 1), y (9, 9, 3) and z (11, 5, 2), x
// beats y, y beats z and z beats x. It must therefore not be used to order a container.
bool CandidateRanksBelow(const CBlockIndex* a, const CBlockIndex* b)
{
    if ((a->nHeight >= g_nStartVPOSHeight || b->nHeight >= g_nStartVPOSHeight) && a->nHeight != b->nHeight) {
        if (a->nHeight > b->nHeight && a->nChainNonceSum > b->nChainNonceSum) return false;
        if (b->nHeight > a->nHeight && a->nChainNonceSum < b->nChainNonceSum) return true;
    }
    return CBlockIndexWorkComparator()(a, b);
}

// Scans the whole set instead of taking its last element, because the set's order can differ from
// the ranking. Returns nullptr for an empty set.
CBlockIndex* FindBestCandidate()
{
    CBlockIndex* best = nullptr;
    for (CBlockIndex* candidate : setBlockIndexCandidates) {
        if (!best || CandidateRanksBelow(best, candidate)) best = candidate;
    }
    return best;
}

void DropWorseCandidates()
{
    CBlockIndex* tip = chainActive.Tip();
    // From the VPOS era on the set's order is not the ranking, so every candidate is tested. Below
    // it no candidate ordered after the tip ranks below it (the VPOS step only lets a higher entry
    // win), so the test stops at the tip: an import keeps every stored block as a candidate, and a
    // scan of them all per connected block made it quadratic.
    const BlockIndexCandidateSet::iterator stop = tip && tip->nHeight < g_nStartVPOSHeight
                                                      ? setBlockIndexCandidates.lower_bound(tip)
                                                      : setBlockIndexCandidates.end();
    // The tip is never erased, and without a tip nothing is. Erasing goes through the returned
    // iterator, and stop stays valid because it lies behind every erased element.
    for (BlockIndexCandidateSet::iterator it = setBlockIndexCandidates.begin(); it != stop;) {
        if (tip && *it != tip && CandidateRanksBelow(*it, tip)) {
            it = setBlockIndexCandidates.erase(it);
        } else {
            ++it;
        }
    }
    // The tip, or an entry that does not rank below it, must already be in the set on entry;
    // otherwise the loop can empty it and this fires.
    CONSENSUS_ASSERT(!setBlockIndexCandidates.empty());
}

// Needs an active tip, since CandidateRanksBelow reads its height as soon as an entry passes the
// first two tests. The tip does not rank below itself, so it is added too when it passes them.
void AddCandidatesNotBelowTip()
{
    for (const auto& item : mapBlockIndex) {
        CBlockIndex* e = item.second;
        if (e->IsValidUpTo(BLOCK_VALID_TRANSACTIONS) && e->nChainTx != 0 && !CandidateRanksBelow(e, chainActive.Tip())) {
            setBlockIndexCandidates.insert(e);
        }
    }
}

// The first listed hash on the chain wins, so the result is the highest common block only if the
// locator runs from newest to oldest. Unknown hashes and blocks on other branches are skipped; if
// none fits, the answer is the chain's first block.
CBlockIndex* FindLocatorFork(const CChain& chain, const CBlockLocator& locator)
{
    for (const uint256& hash : locator.vHave) {
        BlockMap::const_iterator mi = mapBlockIndex.find(hash);
        if (mi != mapBlockIndex.end() && mi->second && chain.HasBlock(mi->second)) return mi->second;
    }
    return chain.Genesis();
}

// The tip is passed as the previous block, so this is the state that applies to the next block. It
// takes no lock although it reads the chain and the shared cache: the caller holds g_chainLock.
ThresholdState GetDeploymentStateAtTip(const ConsensusParams& params, DeploymentPos pos)
{
    return GetVersionBitsState(chainActive.Tip(), params, pos, g_deploymentStateCache);
}

bool InInitialBlockDownload()
{
    // Once the latch is set the answer stays false without taking the lock, even if the tip grows
    // old again later. An import or a reindex that starts afterwards does not change it either.
    if (fIbdLatchedOff.load(std::memory_order_relaxed)) return false;
    if (fImporting || g_fReindexing) return true;
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CChainParams& chainParams = Params();
    const CBlockIndex* tip = chainActive.Tip();
    if (!tip) return true;
    // The work floor counts only below the VPOS start height; from there on the tip's age alone
    // decides.
    if (tip->nHeight < g_nStartVPOSHeight && tip->nChainWork < ArithFromUint256(chainParams.GetConsensus().nChainWorkFloor)) {
        return true;
    }
    // With a limit of 600 seconds and the clock at 10000, a tip timed 9400 ends the download state
    // and one timed 9399 does not.
    if (tip->GetBlockTime() < GetTime() - chainParams.TipAgeLimit()) return true;
    fIbdLatchedOff = true;
    return false;
}

void SetPayeeProtocolLookup(PayeeProtocolLookup lookup)
{
    g_payeeLookup.Set(std::move(lookup));
}

// Builds the version a block after pindexPrev should carry: the top bits plus one bit for each
// deployment that is started or locked in. pindexPrev may be null, which stands for a block at
// height 0.
int32_t GetNextBlockVersion(const CBlockIndex* pindexPrev, const ConsensusParams& params, bool fSkipPayeeCheck)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    int32_t nVersion = VERSIONBITS_TOP_BITS;
    for (int i = 0; i < static_cast<int>(MAX_VERSION_BITS_DEPLOYMENTS); i++) {
        const DeploymentPos pos = static_cast<DeploymentPos>(i);
        const ThresholdState state = GetVersionBitsState(pindexPrev, params, pos, g_deploymentStateCache);
        // Only a started deployment depends on the payee; once locked in, its bit is set
        // regardless. A missing lookup, a payee that is not found and a protocol that is too old
        // all leave the bit unset.
        if (VersionBitsDeploymentInfo[i].fCheckMnUpgrade && state == THRESHOLD_STARTED && !fSkipPayeeCheck) {
            const int nextHeight = pindexPrev ? pindexPrev->nHeight + 1 : 0;
            int protocol = 0;
            const PayeeProtocolLookup lookup = g_payeeLookup.Get();
            const bool found = lookup && lookup(nextHeight, protocol);
            if (!found || protocol < MIN_UPGRADED_PAYEE_PROTOCOL) continue;
        }
        if (state == THRESHOLD_STARTED || state == THRESHOLD_LOCKED_IN) {
            nVersion |= static_cast<int32_t>(GetVersionBitsMask(params, pos));
        }
    }
    return nVersion;
}

// Height -1 asks for the tip. Anything lower, anything above the tip, or an empty chain returns
// false and leaves hash as it was.
bool GetBlockHashAtHeight(uint256& hash, int nHeight)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CBlockIndex* tip = chainActive.Tip();
    if (!tip || nHeight < -1 || nHeight > tip->nHeight) return false;
    if (nHeight == -1) nHeight = tip->nHeight;
    hash = chainActive.AtHeight(nHeight)->GetBlockHash();
    return true;
}

// The cache is read by transaction hash and output n is checked afterwards, so coins may already
// be filled in when this returns false for a spent output.
bool GetUnspentCoins(const COutPoint& outpoint, CCoinsEntry& coins)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    if (!g_pChainStateCache || !g_pChainStateCache->ReadCoins(outpoint.hash, coins)) return false;
    return coins.IsAvailable(outpoint.n);
}

int GetUnspentHeight(const COutPoint& outpoint)
{
    CCoinsEntry coins;
    if (!GetUnspentCoins(outpoint, coins)) return -1;
    return coins.nTxHeight;
}

// A coin in the tip block has one confirmation: tip 100 and height 100 give 1, height 91 gives 10.
// The lock spans both reads, so the height and the tip belong to the same chain state; -1 means no
// such coin or no tip.
int GetUnspentConfirmations(const COutPoint& outpoint)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const int height = GetUnspentHeight(outpoint);
    const CBlockIndex* tip = chainActive.Tip();
    if (height < 0 || !tip) return -1;
    return tip->nHeight + 1 - height;
}

// ---- Tip update and warnings -------------------------------------------------------------

namespace {
// The last entry whose tip line was written, so that the end of a bulk run can add its tip's.
const CBlockIndex* g_pindexLastTipLine GUARDED_BY(g_chainLock) = nullptr;

void LogTipLine(const CBlockIndex* tip) REQUIRES(g_chainLock)
{
    const double cacheMiB = g_pChainStateCache ? g_pChainStateCache->GetMemoryUsage() * (1.0 / (1 << 20)) : 0.0;
    const unsigned int cacheEntries = g_pChainStateCache ? g_pChainStateCache->GetEntryCount() : 0;
    LogPrintCategory(nullptr, "%s: new best=%s  height=%d  log2_work=%.8g  tx=%lu  date=%s progress=%f  cache=%.1fMiB(%utx)\n",
                     "UpdateTip", tip->GetBlockHash().ToString(), tip->nHeight, Log2Work(tip),
                     static_cast<unsigned long>(tip->nChainTx), BlockTimeText(tip),
                     EstimateVerificationProgress(Params().Checkpoints(), tip, true), cacheMiB, cacheEntries);
    g_pindexLastTipLine = tip;
}

// While blocks come from files (an import or a reindex) the tip line and one line saying how far
// it has come are written once a second: a line per block is more than anybody reads, and the
// writing costs more than connecting the chain's small blocks.
void LogBulkProgress(const CBlockIndex* tip) REQUIRES(g_chainLock)
{
    // Kept between calls and protected by g_chainLock, which the caller holds. Tips that arrive
    // within the same second get no line, so the last one of a run may be left out until
    // LogTipAfterBulkWork.
    static std::chrono::steady_clock::time_point s_lastLine;
    const auto now = std::chrono::steady_clock::now();
    if (now - s_lastLine < std::chrono::seconds(1)) return;
    s_lastLine = now;
    LogTipLine(tip);
    // The best header can be missing or behind the tip; the larger height is used so that the line
    // never reads like "height 100 of 90".
    const int nHeaders = pindexBestHeader ? pindexBestHeader->nHeight : tip->nHeight;
    LogPrintCategory(nullptr, "%s blocks: height %d of %d\n", g_fReindexing ? "Reindexing" : "Importing", tip->nHeight,
                     std::max(nHeaders, tip->nHeight));
}
/** The state of an unknown version bit for the block after tip. */
ThresholdState UnknownBitState(int bit, const CBlockIndex* tip, const ConsensusParams& consensus) REQUIRES(g_chainLock)
{
    // The checker compares blocks with the version this node would itself give them, payee check
    // included, so a bit the node sets itself is not taken for an unknown one.
    const WarningBitsConditionChecker checker(bit, [](const CBlockIndex* pindexPrev, const ConsensusParams& params) {
        return GetNextBlockVersion(pindexPrev, params, false);
    });
    return checker.ComputeState(tip, consensus, g_unknownBitsWarningCache[bit], g_deploymentStateCache.summaries);
}
} // namespace

// Computes the states for the block after the tip and throws the results away; what counts is the
// filled caches, which spare a later UpdateTip that work. Without a tip it does nothing.
void WarmVersionBitsStates()
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CBlockIndex* tip = chainActive.Tip();
    if (!tip) return;
    const ConsensusParams& consensus = Params().GetConsensus();
    (void)GetNextBlockVersion(tip, consensus, false);
    for (int bit = 0; bit < VERSIONBITS_NUM_BITS; bit++) (void)UnknownBitState(bit, tip, consensus);
}

void LogTipAfterBulkWork()
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CBlockIndex* tip = chainActive.Tip();
    if (tip != nullptr && tip != g_pindexLastTipLine) LogTipLine(tip);
}

// The caller holds g_chainLock, which the logging and version-bit helpers require. pindexNew may
// be null: the chain is then empty, the counter and the waiting threads still hear of it, and the
// rest is skipped.
void UpdateTip(CBlockIndex* pindexNew)
{
    const CChainParams& chainParams = Params();
    chainActive.SetTipIndex(pindexNew);
    const PoolUpdateCounter countChange = g_poolUpdateCounter.Get();
    // Runs after the chain has moved but before g_nChainHeight follows, so a hook that reads the
    // height there still sees the old one.
    if (countChange) countChange(1);
    g_nChainHeight = chainActive.Height();

    const CBlockIndex* tip = chainActive.Tip();
    if (tip) {
        if (g_fImportingAndConnecting || g_fReindexing) {
            LogBulkProgress(tip);
        } else {
            LogTipLine(tip);
        }
    }

    {
        // Taken although no data changes under it: a thread that checks the tip while holding this
        // mutex and then waits cannot miss the signal, because the notification has to wait until
        // that thread is asleep.
        LockGuard<Mutex> lock(g_tipChangeMutex);
        g_tipChangeCondition.notify_all();
    }

    if (!tip || InInitialBlockDownload()) return;

    const ConsensusParams& consensus = chainParams.GetConsensus();
    for (int bit = 0; bit < VERSIONBITS_NUM_BITS; bit++) {
        const ThresholdState state = UnknownBitState(bit, tip, consensus);
        // The warning text is set again at each new tip while the bit is active; only the alert
        // command is limited to one run.
        if (state == THRESHOLD_ACTIVE) {
            const std::string warning = FormatToString(TranslateText("Warning: unknown new rules activated (versionbit %i)").c_str(), bit);
            SetMiscWarning(warning);
            if (!fUnknownRulesWarned) {
                RunAlertNotifyCommand(warning, true);
                fUnknownRulesWarned = true;
            }
        } else if (state == THRESHOLD_LOCKED_IN) {
            LogPrintCategory(nullptr, "%s: unknown new rules are about to activate (versionbit %i)\n", "UpdateTip", bit);
        }
    }

    int nUpgraded = 0;
    const CBlockIndex* pindex = tip;
    for (int i = 0; i < 100 && pindex; i++, pindex = pindex->pprev) {
        // Each block is measured against the version expected after its own parent. Skipping the
        // payee check includes every started bit, so a block that signals a known deployment is
        // not counted, whatever its payee was.
        const int32_t nExpected = GetNextBlockVersion(pindex->pprev, consensus, true);
        // Only bits outside the expected set count. If bits 0 and 1 are expected, a block that
        // sets just bit 0 passes, and one that sets bit 2 is counted.
        if (pindex->nVersion > 4 && (pindex->nVersion & ~nExpected) != 0) nUpgraded++;
    }
    if (nUpgraded > 0) {
        LogPrintCategory(nullptr, "%s: %d of last 100 blocks have unexpected version\n", "UpdateTip", nUpgraded);
    }
    // 50 such blocks out of 100 are only logged; the 51st raises the warning.
    if (nUpgraded > 100 / 2) {
        const std::string warning =
            TranslateText("Warning: Unknown block versions being mined! It's possible unknown rules are in effect");
        SetMiscWarning(warning);
        if (!fUnknownRulesWarned) {
            RunAlertNotifyCommand(warning, true);
            fUnknownRulesWarned = true;
        }
    }
}

// Remembers the strongest invalid entry: by work if the new one lies below the VPOS start height,
// by nonce sum otherwise. An equal one does not replace it. The chain must have a tip, as the
// assertion demands.
void InvalidChainFound(CBlockIndex* pindexNew)
{
    if (pindexNew->nHeight < g_nStartVPOSHeight) {
        if (!pindexMostWorkInvalid || pindexNew->nChainWork > pindexMostWorkInvalid->nChainWork) {
            pindexMostWorkInvalid = pindexNew;
        }
    } else if (!pindexMostWorkInvalid || CompareBestChainActiveTime(pindexNew, pindexMostWorkInvalid, false)) {
        pindexMostWorkInvalid = pindexNew;
    }
    LogPrintCategory(nullptr, "%s: invalid block=%s  height=%d  log2_work=%.8g  date=%s\n", "InvalidChainFound",
                     pindexNew->GetBlockHash().ToString(), pindexNew->nHeight, Log2Work(pindexNew), BlockTimeText(pindexNew));
    const CBlockIndex* tip = chainActive.Tip();
    CONSENSUS_ASSERT(tip);
    LogPrintCategory(nullptr, "%s:  current best=%s  height=%d  log2_work=%.8g  date=%s\n", "InvalidChainFound",
                     tip->GetBlockHash().ToString(), chainActive.Height(), Log2Work(tip), BlockTimeText(tip));
    CheckForkWarningConditions();
}

void CheckForkWarningConditions()
{
    // Nothing can be trusted while the node is still catching up.
    if (InInitialBlockDownload()) return;
    const CBlockIndex* tip = chainActive.Tip();
    if (!tip) return;

    // A fork that ended at height 1000 is forgotten once the active chain reaches 1072.
    if (pindexForkWarningTip && chainActive.Height() - pindexForkWarningTip->nHeight >= 72) pindexForkWarningTip = nullptr;

    bool fInvalidWeighsMore = false;
    if (pindexMostWorkInvalid) {
        if (pindexMostWorkInvalid->nHeight < g_nStartVPOSHeight) {
            // Example: with a tip work of 1000 and 10 for the tip block, the invalid chain must
            // exceed 1060. From the VPOS start height on, heights are compared instead: with the
            // tip at 5000 it must reach 5007.
            fInvalidWeighsMore = pindexMostWorkInvalid->nChainWork > tip->nChainWork + GetBlockWork(*tip) * 6;
        } else {
            fInvalidWeighsMore = pindexMostWorkInvalid->nHeight > tip->nHeight + 6;
        }
    }

    // Neither reason holds any more, so both flags go down; this is how a warning ends by itself
    // as the chain moves on.
    if (!pindexForkWarningTip && !fInvalidWeighsMore) {
        fLargeForkWarning = false;
        fInvalidChainWarning = false;
        return;
    }

    // While fLargeForkWarning is up the command is not run again; after the flags have been
    // cleared, a new fork can trigger it once more.
    if (!fLargeForkWarning && pindexForkWarningBase && pindexForkWarningBase->pBlockHash) {
        RunAlertNotifyCommand("'Warning: Large-work fork detected, forking after block " +
                                  pindexForkWarningBase->GetBlockHash().ToString() + "'",
                              true);
    }
    if (pindexForkWarningTip && pindexForkWarningBase) {
        if (pindexForkWarningBase->pBlockHash) {
            LogPrintCategory(nullptr,
                             "%s: Warning: Large valid fork found\n  forking the chain at height %d (%s)\n  lasting to height %d (%s).\nChain state database corruption likely.\n",
                             "CheckForkWarningConditions", pindexForkWarningBase->nHeight,
                             pindexForkWarningBase->GetBlockHash().ToString(), pindexForkWarningTip->nHeight,
                             pindexForkWarningTip->GetBlockHash().ToString());
            fLargeForkWarning = true;
        }
    } else {
        // Chooses only the wording, by length or by work; the flag is raised either way.
        if (pindexMostWorkInvalid && pindexMostWorkInvalid->nHeight > chainActive.Height() + 6) {
            LogPrintCategory(nullptr,
                             "%s: Warning: Found invalid chain at least ~6 blocks longer than our best chain.\nChain state database corruption likely.\n",
                             "CheckForkWarningConditions");
        } else {
            LogPrintCategory(nullptr,
                             "%s: Warning: Found invalid chain which has higher work (at least ~6 blocks worth of work) than our best chain.\nChain state database corruption likely.\n",
                             "CheckForkWarningConditions");
        }
        fInvalidChainWarning = true;
    }
}

void CheckForkWarningOnNewFork(CBlockIndex* pindexNewForkTip)
{
    // The fork point: walk the new branch down until it meets the active chain.
    CBlockIndex* pfork = pindexNewForkTip;
    CBlockIndex* plonger = chainActive.Tip();
    // Each round lowers the active side to the branch's height and then takes the branch one block
    // down. For a branch from 100 to 105 and a tip at 110, the active side drops to 105, then both
    // descend until they meet at 100. pfork ends up null if they share no block.
    while (pfork && pfork != plonger) {
        while (plonger && plonger->nHeight > pfork->nHeight) plonger = plonger->pprev;
        if (pfork == plonger) break;
        pfork = pfork->pprev;
    }

    // A fork already remembered is replaced only by one that reaches higher.
    if (pfork && (!pindexForkWarningTip || pindexNewForkTip->nHeight > pindexForkWarningTip->nHeight)) {
        const bool fRecent = chainActive.Height() - pindexNewForkTip->nHeight < 72;
        bool fHeavy;
        if (pindexNewForkTip->nHeight < g_nStartVPOSHeight) {
            fHeavy = pindexNewForkTip->nChainWork - pfork->nChainWork > GetBlockWork(*pfork) * 7;
        } else {
            // A branch off block 1000 counts from height 1008 on, as 1007 is just 7 above. It is
            // also recent only while the active chain is below 1080.
            fHeavy = pindexNewForkTip->nHeight - pfork->nHeight > 7;
        }
        if (fHeavy && fRecent) {
            pindexForkWarningTip = pindexNewForkTip;
            pindexForkWarningBase = pfork;
        }
    }
    // Evaluated even when this fork was not recorded, so that an outdated warning can still be
    // withdrawn.
    CheckForkWarningConditions();
}

// The warning and the log line come before the message box, so the reason is on record even if
// showing it fails. The exception for a signal without listeners is caught because it would
// otherwise skip the shutdown request.
void ReportFatalError(const std::string& strMessage, const std::string& userMessage)
{
    SetMiscWarning(strMessage);
    LogPrintCategory(nullptr, "*** %s\n", strMessage);
    // The log may be on a full disk and empty: the reason is in the message itself.
    const std::string shown =
        userMessage.empty()
            ? FormatToString(TranslateText("Error: A fatal internal error occurred (%s), see debug.log for details"), strMessage)
            : userMessage;
    try {
        g_clientNotifier.ShowMessageBox(shown, "", ClientNotifier::MSG_ERROR);
    } catch (const boost::signals2::no_slots_error&) {
        // Nobody to show it to; the log line and the shutdown carry it.
    }
    RequestShutdownAfterFailure();
}

// Lets a caller report and leave in one return statement. The state gets strMessage, not the text
// meant for the user, and the result is whatever SetError returns.
bool ReportFatalErrorToState(CValidationState& state, const std::string& strMessage, const std::string& userMessage)
{
    ReportFatalError(strMessage, userMessage);
    return state.SetError(strMessage);
}
