#ifndef VESK_NODE_TXLOOKUP_H
#define VESK_NODE_TXLOOKUP_H

#include <util/hookslot.h>

#include <cstdint>
#include <functional>

class CTransaction;
class CTxOut;
class uint256;
struct ConsensusParams;

/**
 * Answers whether the memory pool holds a transaction with the txid, filling it. The pool
 * installs it; with none installed the pool is taken to be empty.
 */
typedef std::function<bool(const uint256& txid, CTransaction& tx)> PoolTransactionLookup;
extern CHookSlot<PoolTransactionLookup> g_poolTransactionLookup;

/**
 * Finds a transaction by its txid: in the memory pool first (hashBlock untouched), then by
 * the transaction index, and with fAllowSlow in the active block at the height of its unspent
 * outputs (hashBlock set for both). Takes the chain lock for the whole lookup.
 */
bool GetTransaction(const uint256& txid, CTransaction& txOut, const ConsensusParams& params, uint256& hashBlock,
                    bool fAllowSlow = false);

/**
 * The height a transaction counts from: that of the block holding it, or the next block's
 * (g_nChainHeight + 1) when it is in none the block index knows. Found in the memory pool (in
 * no block), by the transaction index, or by the height of its unspent outputs in the coins,
 * which needs no block file: a pruned node tells the height of a block it no longer holds. The
 * block hash and the version are written only for a transaction found in a known block.
 */
int32_t GetTransactionBlockHeight(const uint256& txid, uint256* pHashBlock = nullptr, int32_t* pVersion = nullptr);
/** The same height for a transaction already looked up, from the block hash the lookup gave
 *  (null for the memory pool). */
int32_t GetTransactionBlockHeightIn(const uint256& hashBlock);

/** Whether the output of the transaction is still time-locked; false when it is not found. */
bool IsTxOutLockedByTxid(const uint256& txid, const CTxOut& out);
/** Lock months of the output of the transaction (0 when it is not found or not locked);
 *  throws std::runtime_error "GetLockMonth() : locked month out of range". */
int32_t GetLockMonth(const uint256& txid, const CTxOut& out);

#endif // VESK_NODE_TXLOOKUP_H
