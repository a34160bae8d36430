#ifndef VESK_NODE_TXLOOKUP_H
#define VESK_NODE_TXLOOKUP_H

#include <util/hookslot.h>

#include <functional>

class CTransaction;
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

#endif // VESK_NODE_TXLOOKUP_H
