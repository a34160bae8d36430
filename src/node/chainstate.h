#ifndef VESK_NODE_CHAINSTATE_H
#define VESK_NODE_CHAINSTATE_H

#include <consensus/chain.h>
#include <consensus/params.h>
#include <consensus/versionbits.h>
#include <primitives/uint256.h>
#include <util/hookslot.h>
#include <util/sync.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

class CBlockIndexDB;
class CCoinsEntry;
class CCoinsViewCache;
class COutPoint;
class CValidationState;

// ---- The chain lock and what it guards ---------------------------------------------------

/**
 * The chain lock. Guards the block index and every entry's fields, the active chain, the best
 * header, the tip candidates, the fork-warning state, the coins cache and the block-tree
 * database. Taken before the block-sequence lock, the block-file lock and the pool's lock.
 */
extern RecursiveMutex g_chainLock;

/** Block hashes are digests already: their first 8 bytes hash the map well enough. */
struct BlockHasher {
    size_t operator()(const uint256& hash) const noexcept { return static_cast<size_t>(hash.GetCheapHash()); }
};
typedef std::unordered_map<uint256, CBlockIndex*, BlockHasher> BlockMap;
/** Every known block header by hash; the entries are owned through it and never removed while the node runs. */
extern BlockMap mapBlockIndex GUARDED_BY(g_chainLock);

/** The entry of the hash, created empty when it is new; null for the null hash. */
CBlockIndex* FindOrAddBlockIndex(const uint256& hash) REQUIRES(g_chainLock);
/** Deletes every entry and empties the map, the active chain and the sets that point into it. */
void ClearBlockIndexEntries() REQUIRES(g_chainLock);

extern CChain chainActive GUARDED_BY(g_chainLock);
/** Best known header: most work below the VPOS start height, the greater nonce sum from it on. */
extern CBlockIndex* pindexBestHeader GUARDED_BY(g_chainLock);
/** Best entry known to be invalid. */
extern CBlockIndex* pindexMostWorkInvalid GUARDED_BY(g_chainLock);
/** Children whose data arrived while an ancestor's data was missing, by parent. */
extern std::multimap<CBlockIndex*, CBlockIndex*> mapBlocksUnlinked GUARDED_BY(g_chainLock);
/** Entries changed since the block index was last written. */
extern std::set<CBlockIndex*> setBlockIndexToWrite GUARDED_BY(g_chainLock);

/** The best header announced last on the hubs; header acceptance compares it with the best header. */
extern const CBlockIndex* pindexHeaderTipAnnounced GUARDED_BY(g_chainLock);

/** Guards the next sequence id; taken after the chain lock. */
extern RecursiveMutex g_blockSequenceLock;
/** Next nSequenceId to give; 0 is kept for entries loaded from disk. */
extern uint32_t g_nNextBlockSequence GUARDED_BY(g_blockSequenceLock);

/** Notified after every tip change; block-template long polls wait on it. */
extern Mutex g_tipChangeMutex;
extern std::condition_variable g_tipChangeCondition;

extern DeploymentStateCaches g_deploymentStateCache GUARDED_BY(g_chainLock);
/** One cache per version bit, for the unknown-rules warning. */
extern DeploymentStateCache g_unknownBitsWarningCache[VERSIONBITS_NUM_BITS] GUARDED_BY(g_chainLock);
/** Blocks rejected for conflicting with transaction locks or for wrong payees, with the time of rejection. */
extern std::map<uint256, int64_t> g_mapLockConflictBlocks GUARDED_BY(g_chainLock);
/** -assumevalid; null means none. */
extern uint256 g_assumedValidBlockHash GUARDED_BY(g_chainLock);

// The fork-warning state; the two warning flags themselves are in util/warnings.h.
extern CBlockIndex* pindexForkWarningTip GUARDED_BY(g_chainLock);
extern CBlockIndex* pindexForkWarningBase GUARDED_BY(g_chainLock);
/** The unknown-rules warning went to the alert command once; never reset. */
extern bool fUnknownRulesWarned GUARDED_BY(g_chainLock);

// ---- Databases and flags set at start-up --------------------------------------------------

/** The block-tree database ("blocks/index"); null outside start-up..shutdown. */
extern CBlockIndexDB* g_pBlockIndexDB;
/** The coins cache of the chain tip, over the error catcher over the coin database. */
extern CCoinsViewCache* g_pChainStateCache;
/** Memory budget of the coins cache in bytes; start-up sets it from -dbcache. */
extern std::atomic<uint64_t> g_nCoinsCacheBytes;

/** Set by -reindex or the database's reindex marker; the block-import thread clears it. */
extern std::atomic<bool> g_fReindexing;
/** Set while the import thread reads block files. */
extern std::atomic<bool> fImporting;
/** Set while the import thread reads block files and connects what they brought: the log then shows progress once a second. */
extern std::atomic<bool> g_fImportingAndConnecting;
/** Latches once the node has caught up; never goes back. */
extern std::atomic<bool> fIbdLatchedOff;
extern std::atomic<bool> g_fTxIndexEnabled;
extern std::atomic<bool> g_fAddressIndexEnabled;
extern std::atomic<bool> g_fTimestampIndexEnabled;
extern std::atomic<bool> g_fSpentIndexEnabled;
extern std::atomic<bool> g_fPruneEnabled;
extern std::atomic<uint64_t> g_nPruneTargetBytes;
/** Set once a block file was deleted. */
extern std::atomic<bool> fHavePruned;
extern std::atomic<bool> g_fCheckBlockIndexEnabled;
extern std::atomic<bool> g_fUseCheckpoints;

// ---- Tip candidates ------------------------------------------------------------------------

/** True when a's nonce sum is greater than b's (or equal, with fOrEqual): the VPOS era's weight. */
bool CompareBestChainActiveTime(const CBlockIndex* a, const CBlockIndex* b, bool fOrEqual);

/**
 * Whether candidate a ranks below candidate b. Where at least one is in the VPOS era and their
 * heights differ, the higher one wins outright when its nonce sum is also the greater; otherwise
 * more work ranks higher, then the smaller sequence id, then the lower address.
 *
 * The VPOS step makes this relation intransitive (A<B, B<C and C<A can all hold), so it cannot
 * order a container: the candidate set is ordered by CBlockIndexWorkComparator and the best
 * candidate is found by a scan with this rule.
 */
bool CandidateRanksBelow(const CBlockIndex* a, const CBlockIndex* b);

/** Total order of the candidate set: work, then the smaller sequence id, then the lower address rank higher. */
struct CBlockIndexWorkComparator {
    bool operator()(const CBlockIndex* a, const CBlockIndex* b) const;
};
typedef std::set<CBlockIndex*, CBlockIndexWorkComparator> BlockIndexCandidateSet;
/** Entries that could become the tip: valid up to their transactions, with all ancestors' data. */
extern BlockIndexCandidateSet setBlockIndexCandidates GUARDED_BY(g_chainLock);

/** The candidate no other ranks above under CandidateRanksBelow, scanning in set order; null for an empty set. */
CBlockIndex* FindBestCandidate() REQUIRES(g_chainLock);
/** Erases the candidates that rank below the tip; the tip or a better one always stays. Below the
 *  VPOS era it looks only at the candidates the set orders before the tip. */
void DropWorseCandidates() REQUIRES(g_chainLock);
/** Adds every entry valid up to its transactions, with all ancestors' data, that does not rank
 *  below the tip: after the tip went down, blocks dropped or never taken may outrank it. */
void AddCandidatesNotBelowTip() REQUIRES(g_chainLock);

// ---- Queries -------------------------------------------------------------------------------

/** The first locator hash that is known and on the chain; the chain's genesis when none is. */
CBlockIndex* FindLocatorFork(const CChain& chain, const CBlockLocator& locator) REQUIRES(g_chainLock);
/** State of a deployment for the block after the tip. */
ThresholdState GetDeploymentStateAtTip(const ConsensusParams& params, DeploymentPos pos) REQUIRES(g_chainLock);
/** Whether the node is still catching up; false for good once it has answered false. */
bool InInitialBlockDownload();

/**
 * Answers the protocol version of the masternode voted to be paid at a height; false when the
 * height has no payee or the payee no masternode. The masternode code installs it; with none
 * installed every payee is unknown.
 */
typedef std::function<bool(int nHeight, int& nProtocolVersion)> PayeeProtocolLookup;
void SetPayeeProtocolLookup(PayeeProtocolLookup lookup);
/** Our own blocks signal a deployment that needs upgraded masternodes only behind a payee above this protocol. */
static constexpr int MIN_UPGRADED_PAYEE_PROTOCOL = 70208;
/** Header version for a block on pindexPrev: the version-bits base and every started or locked-in deployment. */
int32_t GetNextBlockVersion(const CBlockIndex* pindexPrev, const ConsensusParams& params, bool fSkipPayeeCheck);

// These take the chain lock themselves, for callers in other subsystems.
/** Hash of the active block at the height; -1 means the tip. False outside the chain. */
bool GetBlockHashAtHeight(uint256& hash, int nHeight);
/** The coins record of the outpoint's transaction when that output is unspent. */
bool GetUnspentCoins(const COutPoint& outpoint, CCoinsEntry& coins);
/** Height of the block that created the unspent output; -1 when unknown or spent. */
int GetUnspentHeight(const COutPoint& outpoint);
/** Tip height + 1 - the creating height (1 in the tip block); -1 when unknown, spent or without a tip. */
int GetUnspentConfirmations(const COutPoint& outpoint);

// ---- Tip update, fork warnings and fatal errors --------------------------------------------

/**
 * Counts a change of the tip in the memory pool, which sits above: templates and miners built
 * on the old tip start again. The pool installs it; with none installed nothing is counted.
 */
typedef std::function<void(uint32_t nChanges)> PoolUpdateCounter;
extern CHookSlot<PoolUpdateCounter> g_poolUpdateCounter;

/**
 * Makes the entry the tip, logs it (during an import or a reindex at most once a second) and,
 * past the initial download, raises the unknown-rules warnings.
 */
void UpdateTip(CBlockIndex* pindexNew) REQUIRES(g_chainLock);
/**
 * Computes the deployment and unknown-bit states for the block after the tip, once the start-up
 * has loaded what they read: after a start their caches are empty, and filling them walks the
 * whole chain, which the first block after the start would otherwise pay for under the chain lock.
 */
void WarmVersionBitsStates() EXCLUDES(g_chainLock);
/** At the end of an import or a reindex: the tip's line, unless it was the last one written. */
void LogTipAfterBulkWork() EXCLUDES(g_chainLock);
/** Records a block that failed validation and re-checks the fork warnings. Needs a tip. */
void InvalidChainFound(CBlockIndex* pindexNew) REQUIRES(g_chainLock);
void CheckForkWarningConditions() REQUIRES(g_chainLock);
/** Remembers a failed branch that forks recently and weighs more than 7 blocks over its base. */
void CheckForkWarningOnNewFork(CBlockIndex* pindexNewForkTip) REQUIRES(g_chainLock);

/**
 * A failure that leaves the chain state untrustworthy: stored as the warning, logged, shown to
 * the user (the generic text when userMessage is empty) and turned into a shutdown request.
 * The caller goes on and returns its failure.
 */
void ReportFatalError(const std::string& strMessage, const std::string& userMessage = std::string());
/** ReportFatalError, then the state becomes an error (its reason strMessage unless it had failed already). Always false. */
bool ReportFatalErrorToState(CValidationState& state, const std::string& strMessage,
                             const std::string& userMessage = std::string());

#endif // VESK_NODE_CHAINSTATE_H
