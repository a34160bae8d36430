#ifndef VESK_MINING_POWMINER_H
#define VESK_MINING_POWMINER_H

#include <util/hookslot.h>

#include <functional>

class CBlock;
class CChainParams;
class CConnman;

/** What the miner asks of the masternode layer above it; the wiring installs it. */
struct CPowMinerHooks {
    /** Whether the masternode data sync has finished. */
    std::function<bool()> masternodeSynced;
};
extern CHookSlot<CPowMinerHooks> g_powMinerHooks;

/**
 * Whether a miner on a network that needs peers may build a block now: with a peer, past the
 * initial block download and with the masternode data synced (a block built earlier could pay
 * the wrong masternode). Networks that mine alone may always.
 */
bool MinerMayBuildBlock(const CChainParams& chainParams, CConnman* connman);

/**
 * Stops the running miner threads, then, when fGenerate and nThreads is not 0, starts nThreads
 * of them (one per core for a negative count). Calls are serialised among themselves.
 */
void GeneratePelorinsByPow(bool fGenerate, int nThreads, const CChainParams& chainParams, CConnman* connman);

/** Hands a mined block to validation; false when it is stale or refused. */
bool ProcessBlockFound(const CBlock& block, const CChainParams& chainParams);

#endif // VESK_MINING_POWMINER_H
