#ifndef VESK_NODE_INDEXQUERIES_H
#define VESK_NODE_INDEXQUERIES_H

#include <primitives/amount.h>
#include <primitives/uint256.h>
#include <storage/blocktree.h>
#include <util/hookslot.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Reads of the optional explorer indexes. Each fails (false) while its index is off.

/** Hashes of the blocks with low <= time <= high, by time then hash; false with the timestamp index off. */
bool GetBlockHashesByTimestamp(uint32_t high, uint32_t low, std::vector<uint256>& hashes);

/**
 * Answers whether a transaction in the memory pool spends the output, filling the spender.
 * The pool installs it; with none installed the pool spends nothing.
 */
typedef std::function<bool(const CSpentOutputKey& key, CSpentOutputValue& value)> PoolSpentLookup;
extern CHookSlot<PoolSpentLookup> g_poolSpentLookup;

/** The spender of an output, from the memory pool first, then from the spent index. */
bool GetSpentInfo(const CSpentOutputKey& key, CSpentOutputValue& value);

/** The address's entries within [start, end] when both are above 0, all of them otherwise. */
bool GetAddressIndexEntries(const blob160& addressHash, int type,
                            std::vector<std::pair<CAddressIndexEntryKey, CAmount>>& entries, int start = 0, int end = 0);
bool GetAddressUnspentEntries(const blob160& addressHash, int type,
                              std::vector<std::pair<CAddressUnspentEntryKey, CAddressUnspentEntryValue>>& entries);

#endif // VESK_NODE_INDEXQUERIES_H
