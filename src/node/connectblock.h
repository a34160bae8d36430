#ifndef VESK_NODE_CONNECTBLOCK_H
#define VESK_NODE_CONNECTBLOCK_H

#include <node/chainstate.h>
#include <primitives/block.h>
#include <primitives/transaction.h>
#include <storage/blocktree.h>
#include <util/hookslot.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CBlockIndex;
class CCoinsViewCache;
class CValidationState;
struct ConsensusParams;

// ---- Checks other subsystems answer ---------------------------------------------------------
//
// Block connection calls the application-layer rules and the masternode reward and payee
// checks through this table; the wiring fills it at start-up. An empty entry answers its
// neutral value (the rule passes, the value and the payee are accepted, no change entry is
// queued), which only a unit test of the bare chain state sees: start-up refuses to run
// without them.

/** The application-layer rules of a transaction (tx, state, view, the block's claims, with the pool). */
typedef std::function<bool(const CTransaction&, CValidationState&, const CCoinsViewCache&, CandyClaimMap&, bool)>
    AppTransactionCheck;
/** Whether the coinbase creates no more than the block may (block, height, reward, error out). */
typedef std::function<bool(const CBlock&, int, int64_t, std::string&)> BlockValueCheck;
/** Whether the coinbase pays the masternode and superblock payees (coinbase, height, reward). */
typedef std::function<bool(const CTransaction&, int, int64_t)> BlockPayeeCheck;
/**
 * Hands a block's coin balance changes to the candy tables' writer (entry, block reward less
 * fees, whether the block puts up candy, address -> net change); false is fatal. The writer
 * waits for room in its queue itself.
 */
typedef std::function<bool(const CBlockIndex&, int64_t, bool, const std::map<std::string, int64_t>&)> ChangeInfoQueue;
/** Whether the masternode synchronisation is past its waiting stage; empty: not yet. */
typedef std::function<bool()> MasternodeSyncQuery;

struct CConnectBlockHooks {
    AppTransactionCheck appTransaction;
    BlockValueCheck blockValue;
    BlockPayeeCheck blockPayee;
    ChangeInfoQueue changeInfoQueue;
    MasternodeSyncQuery masternodeSyncPastWaiting;
};
extern CHookSlot<CConnectBlockHooks> g_connectBlockHooks;

// ---- Connecting a block ------------------------------------------------------------------------

/**
 * Checks the block in its place (inputs, scripts, signature operations, relative locks, the
 * application rules, asset inputs, forbidden inputs, the coinbase's reward and payees) and
 * applies it to the view, whose best block must be the block's parent. Unless fCheckOnly it
 * also writes the undo record and the block's index entries. On false the view may hold
 * partial changes: the caller drops it.
 */
bool ConnectBlock(const CBlock& block, CValidationState& state, CBlockIndex* pindex, CCoinsViewCache& view,
                  bool fCheckOnly = false) REQUIRES(g_chainLock);

/**
 * Reads at start-up what connecting the block after the tip reads first, so that block is not
 * the one to pay for it: the tip's majority window counts (a walk of the window, which every
 * later block's counts follow from), a look for index journals above the tip (its seek opens
 * the block index database's tables, and when it finds none the block looks no more) and a coin
 * look-up that misses (the first opens every coin database table a look-up reads: the newest,
 * which overlap, and one of each older level).
 */
void WarmNextBlockReads() EXCLUDES(g_chainLock);

/** Whether a block may not repeat the hash of a transaction that still has unspent outputs. */
bool IsOverwriteRuleEnforced(const CBlockIndex* pindex, const ConsensusParams& params);
/** Fees plus the subsidy the block on pindex->pprev may create. */
int64_t GetConnectBlockReward(const CBlock& block, const CBlockIndex& index, int64_t nFees, const ConsensusParams& params)
    REQUIRES(g_chainLock);

/** An input spending an asset output needs an asset output in the same transaction. */
bool CheckAssetTxInputAndOutput(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view);

/** Whether the relative locks let the transaction into the block of pindex (which must have a parent). */
bool AreSequenceLocksMet(const CTransaction& tx, int flags, std::vector<int32_t>& vPrevHeights, const CBlockIndex& block);


#endif // VESK_NODE_CONNECTBLOCK_H
