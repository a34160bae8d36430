#ifndef VESK_NODE_BLOCKINDEXES_H
#define VESK_NODE_BLOCKINDEXES_H

#include <node/chainstate.h>
#include <primitives/transaction.h>
#include <storage/blocktree.h>

#include <cstdint>
#include <map>
#include <string>

class CScript;

// The block-tree index entries of a block: what connecting it writes and disconnecting it
// takes back, shared by both directions.

/** The masternode payee records in memory (payee key text -> record), beside the database's. */
extern Mutex g_masternodePayeeMutex;
extern std::map<std::string, CMasternodePayee_IndexValue> g_mapMasternodePayee GUARDED_BY(g_masternodePayeeMutex);
/** First height from which this node recorded payees; 0 until a payee is recorded. */
extern int g_nLocalStartSavePayeeHeight GUARDED_BY(g_chainLock);

/**
 * Start-up: replaces the payee map and the local start height with what the block-tree
 * database holds, so that a restarted node selects producers as it did before the stop and its
 * first connected block does not record a new start height. Without a stored start height it is
 * 0. A damaged record throws (the database's damage report).
 */
void LoadMasternodePayeeState(const CBlockIndexDB& db) REQUIRES(g_chainLock) EXCLUDES(g_masternodePayeeMutex);

/** Address type (1 key hash, 2 script hash, 0 not indexed) and 20-byte hash of a script. */
uint32_t GetIndexAddress(const CScript& script, blob160& hash);

/** The payee key of the coinbase when its second output carries the masternode share at nHeight. */
bool GetCoinbasePayeeKey(const CTransaction& coinbase, int nHeight, std::string& key);

/**
 * Puts back what the journal's block replaced and erases what it wrote, all through the
 * database's held batch when one is held; the payee map follows. Takes the journal away.
 * False with the state's fatal error when a write fails.
 */
bool RollBackBlockJournal(const CBlockJournalKey& key, const CBlockIndexJournal& journal, CValidationState& state)
    REQUIRES(g_chainLock);

/**
 * Rolls back, highest first, every journal at nHeight or above: blocks whose index writes went
 * in but whose coins never reached the chain state (a crash between the two), so that the
 * block now connected at nHeight starts from the state below it.
 */
bool RollBackJournalsFrom(int nHeight, CValidationState& state) REQUIRES(g_chainLock);

#endif // VESK_NODE_BLOCKINDEXES_H
