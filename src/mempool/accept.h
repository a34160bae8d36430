#ifndef VESK_MEMPOOL_ACCEPT_H
#define VESK_MEMPOOL_ACCEPT_H

#include <consensus/validation.h>
#include <mempool/txmempool.h>
#include <node/chainstate.h>
#include <node/txverify.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <util/hookslot.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class CCoinsViewCache;

/** Priority a free transaction must exceed: one coin a day old in a 250-byte transaction. */
static constexpr double FREE_PRIORITY_THRESHOLD = 57600000.0;
/** A fee above this many times the relay fee is refused when the caller asks. */
static constexpr int64_t ABSURD_FEE_RELAY_FACTOR = 10000;
/** Most pooled transactions one replacement may evict, its conflicts' descendants included. */
static constexpr uint64_t MAX_REPLACEMENT_CANDIDATES = 100;
/** Most signature operations one pooled transaction may carry. */
static constexpr unsigned int MAX_STANDARD_TX_SIGOPS = 4000;
/** Lock-time flags of the next block that pooled transactions must meet. */
static constexpr int POOL_LOCKTIME_FLAGS = 3;

/** "-mempoolreplacement": conflicting transactions that opt in may be replaced. Set at start-up. */
extern std::atomic<bool> g_fPoolReplacement;

/**
 * What acceptance asks of the instant-lock manager. The manager installs it; with none (or an
 * empty member) no transaction has a lock request and no outpoint is locked.
 */
struct CPoolInstantLocks {
    std::function<bool(const uint256& txid)> hasLockRequest;
    /** The lock request built from this transaction is acceptable. */
    std::function<bool(const CTransaction& tx)> isLockRequestValid;
    /** The transaction whose completed lock holds the outpoint. */
    std::function<bool(const COutPoint& outpoint, uint256& lockingTxid)> getLockingTx;
};
void SetPoolInstantLocks(const CPoolInstantLocks& locks);

/**
 * The application layer's checks of a candidate against the pool's view of its inputs. The
 * application layer installs them; an empty member passes every transaction.
 */
typedef std::function<bool(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view)> PoolTxCheck;
struct CPoolAppChecks {
    /** Asset inputs may be spent only by a transaction with an asset output. */
    PoolTxCheck assetInputsHaveAssetOutputs;
    /** Application, asset and candy rules, looking into the pool as well. */
    PoolTxCheck appTransaction;
};
void SetPoolAppChecks(const CPoolAppChecks& checks);
/** Changes some of the checks and keeps the others. */
void UpdatePoolAppChecks(const std::function<void(CPoolAppChecks&)>& update);

/**
 * Whether the masternode sync has passed its waiting stage: from then on the lock windows of
 * new transactions' outputs are checked. Empty: not yet.
 */
extern CHookSlot<std::function<bool()>> g_poolMasternodeSync;

/**
 * The one door into the pool. True when the transaction was accepted (with fCheckOnly: would
 * be). Holds the chain lock and the pool's lock for the whole decision and the insertion, so
 * no other transaction can change the pool between the checks and the entry. On refusal the
 * state says why; an input whose transaction is unknown sets *pfInputsMissing and leaves the
 * state valid. Coins the attempt pulled into the coins tip are dropped again after a refusal
 * or a check-only call. pPassed: input scripts of tx already run and passed (see
 * PrecheckPoolSignatures), not run again.
 */
bool AcceptToMemoryPool(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool fRateLimitFree,
                        bool* pfInputsMissing, bool fSkipTrim = false, bool fRejectHighFee = false, bool fCheckOnly = false,
                        const CPassedScripts* pPassed = nullptr) EXCLUDES(pool.poolLock);

/**
 * AcceptToMemoryPool for a caller that, under the hold of the chain lock it still has, found
 * no coins of the transaction's own id in the coins tip: that lookup, a database miss for every
 * new transaction, is not made again. Free transactions are not rate-limited, the pool is
 * trimmed, and the transaction is entered.
 */
bool AcceptTipUnknownToMemoryPool(CTxMemPool& pool, CValidationState& state, const CTransaction& tx, bool* pfInputsMissing,
                                  bool fRejectHighFee, const CPassedScripts* pPassed = nullptr) REQUIRES(g_chainLock)
    EXCLUDES(pool.poolLock);

/**
 * Verifies the signatures of a transaction that passes the context-free checks into the
 * signature cache, with neither the chain lock nor the pool's held while the curve works, so
 * that acceptances from several callers overlap. Only for callers that may make the node spend
 * processor time (the authenticated RPC): a peer could send transactions the cheaper checks
 * refuse and have their signatures checked for nothing. Decides nothing: the acceptance checks
 * everything again, but with pPassed the inputs that passed, under the standard and the
 * mandatory flags, are listed for the acceptance (pPassed of AcceptToMemoryPool), which then
 * does not run their scripts again under the locks. Returns the ids whose coins it pulled into
 * the coins tip; a caller whose transaction is then not accepted drops them with UncacheTipCoins.
 */
std::vector<uint256> PrecheckPoolSignatures(CTxMemPool& pool, const CTransaction& tx, CPassedScripts* pPassed = nullptr)
    EXCLUDES(g_chainLock, pool.poolLock);

/**
 * Whether the coins tip surely holds no coins of the transaction's own id, without asking the
 * database: a transaction in the chain has spent its inputs, so one of them still unspent in the
 * cached tip shows that it is not there. False means not known.
 */
bool TipHasNoCoinsOf(const CTransaction& tx) REQUIRES(g_chainLock);

/** Drops unmodified entries of the coins tip again. */
void UncacheTipCoins(const std::vector<uint256>& txids) REQUIRES(g_chainLock);

/** Forgets the free-transaction limiter's count (tests and a fresh start). */
void ResetFreeRateLimiter();

#endif // VESK_MEMPOOL_ACCEPT_H
