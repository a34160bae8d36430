/*
 * Answers lookups in the timestamp, spent-output and address indexes out of the block index
 * database. Each query tests its index's flag first, then the database pointer, so a disabled
 * index costs no read. Results go into the caller's out parameter and count only when the call
 * returns true.
 */
#include <node/indexqueries.h>

#include <node/chainstate.h>
#include <util/logging.h>

CHookSlot<PoolSpentLookup> g_poolSpentLookup{"PoolSpentLookup", {RequiredHook<PoolSpentLookup>("spender")}};

bool GetBlockHashesByTimestamp(uint32_t high, uint32_t low, std::vector<uint256>& hashes)
{
    if (!g_fTimestampIndexEnabled) return LogError("Timestamp index not enabled");
    if (!g_pBlockIndexDB || !g_pBlockIndexDB->ReadBlockHashesByTime(high, low, hashes)) {
        return LogError("Unable to get hashes for timestamps");
    }
    return true;
}

// Unlike the other queries this one fails without logging: false covers a disabled index, a
// missing database and an output with no spend found.
bool GetSpentInfo(const CSpentOutputKey& key, CSpentOutputValue& value)
{
    if (!g_fSpentIndexEnabled) return false;
    const PoolSpentLookup lookup = g_poolSpentLookup.Get();
    // The hook is asked first and its answer wins; an empty slot or a miss falls through to the
    // database.
    if (lookup && lookup(key, value)) return true;
    return g_pBlockIndexDB && g_pBlockIndexDB->ReadSpentOutput(key, value);
}

// start and end reach the database read unchanged.
bool GetAddressIndexEntries(const blob160& addressHash, int type,
                            std::vector<std::pair<CAddressIndexEntryKey, CAmount>>& entries, int start, int end)
{
    if (!g_fAddressIndexEnabled) return LogError("address index not enabled");
    if (!g_pBlockIndexDB || !g_pBlockIndexDB->ReadAddressIndexEntries(addressHash, type, entries, start, end)) {
        return LogError("unable to get txids for address");
    }
    return true;
}

bool GetAddressUnspentEntries(const blob160& addressHash, int type,
                              std::vector<std::pair<CAddressUnspentEntryKey, CAddressUnspentEntryValue>>& entries)
{
    // One flag governs both address queries, so they are available or refused together.
    if (!g_fAddressIndexEnabled) return LogError("address index not enabled");
    if (!g_pBlockIndexDB || !g_pBlockIndexDB->ReadAddressUnspentEntries(addressHash, type, entries)) {
        return LogError("unable to get txids for address");
    }
    return true;
}
