#ifndef VESK_NODE_CONNECTBLOCK_H
#define VESK_NODE_CONNECTBLOCK_H

#include <appchain/appcheck.h>
#include <node/chainstate.h>
#include <primitives/block.h>
#include <primitives/transaction.h>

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
// checks through these hooks. Their owners install them at start-up; until then each answers
// its neutral value (the rule passes, the value and the payee are accepted, no change entry is
// queued), so a chain without applications or masternodes connects as before.


/** The application-layer rules of a transaction (tx, state, view, the block's claims, with the pool). */
typedef std::function<bool(const CTransaction&, CValidationState&, const CCoinsViewCache&, CandyClaimMap&, bool)>
    AppTransactionCheck;
void SetAppTransactionCheck(AppTransactionCheck check);

/** Whether the coinbase creates no more than the block may (block, height, reward, error out). */
typedef std::function<bool(const CBlock&, int, int64_t, std::string&)> BlockValueCheck;
/** Whether the coinbase pays the masternode and superblock payees (coinbase, height, reward). */
typedef std::function<bool(const CTransaction&, int, int64_t)> BlockPayeeCheck;
void SetBlockValueCheck(BlockValueCheck check);
void SetBlockPayeeCheck(BlockPayeeCheck check);

/**
 * Hands a block's coin balance changes to the candy tables' writer (entry, block reward less
 * fees, whether the block puts up candy, address -> net change); false is fatal. The writer
 * waits for room in its queue itself. With none installed nothing is queued.
 */
typedef std::function<bool(const CBlockIndex&, int64_t, bool, const std::map<std::string, int64_t>&)> ChangeInfoQueue;
void SetChangeInfoQueue(ChangeInfoQueue queue);
/** Whether the masternode synchronisation is past its waiting stage; none installed: not yet. */
typedef std::function<bool()> MasternodeSyncQuery;
void SetMasternodeSyncQuery(MasternodeSyncQuery query);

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
