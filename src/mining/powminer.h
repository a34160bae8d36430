#ifndef VESK_MINING_POWMINER_H
#define VESK_MINING_POWMINER_H

class CBlock;
class CChainParams;
class CConnman;

/**
 * Stops the running miner threads, then, when fGenerate and nThreads is not 0, starts nThreads
 * of them (one per core for a negative count). Calls are serialised among themselves.
 */
void GeneratePelorinsByPow(bool fGenerate, int nThreads, const CChainParams& chainParams, CConnman* connman);

/** Hands a mined block to validation; false when it is stale or refused. */
bool ProcessBlockFound(const CBlock& block, const CChainParams& chainParams);

#endif // VESK_MINING_POWMINER_H
