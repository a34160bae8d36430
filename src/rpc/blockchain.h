#ifndef VESK_RPC_BLOCKCHAIN_H
#define VESK_RPC_BLOCKCHAIN_H

#include <node/chainstate.h>

#include <univalue.h>

#include <cstdint>
#include <string>

class CBlock;
class CBlockIndex;
class CCoinsEntry;
class CValidationState;
struct ConsensusParams;

/** Most headers one getblockheaders call answers, and its default count. */
static constexpr int MAX_HEADERS_PER_CALL = 2000;

/** Difficulty as a multiple of the minimum; null means the tip (1.0 without one), bits 0 gives 0.0. */
/** verifychain's defaults: -checklevel and -checkblocks, which start-up passes here. */
void SetVerifyChainDefaults(int nCheckLevel, int nCheckDepth);

double GetBlockDifficulty(const CBlockIndex* pindex = nullptr);
/** Difficulty of compact bits; a zero mantissa gives 0.0 rather than an infinite quotient. */
double DifficultyFromBits(uint32_t nBits);

UniValue BlockHeaderToJSON(const CBlockIndex* pindex) REQUIRES(g_chainLock);
/** What the index and the active chain say of a block at one moment: the parts of its JSON
 *  that are not in the block's own bytes. Taken under the chain lock; the block is then read and
 *  rendered without it. */
struct BlockChainPlace {
    int confirmations = -1;
    int height = 0;
    int64_t medianTime = 0;
    double difficulty = 0.0;
    std::string chainWork;
    std::string previousHash; // empty for a block without parent
    std::string nextHash;     // empty off the active chain and at its tip
};
BlockChainPlace BlockChainPlaceOf(const CBlockIndex* pindex) REQUIRES(g_chainLock);
/** Reads, hashes and renders; takes no lock. */
UniValue BlockToJSON(const CBlock& block, const BlockChainPlace& place, bool fTxDetails);
/** Lower-case hex of the 80-byte header rebuilt from the entry. */
std::string BlockHeaderHexFromIndex(const CBlockIndex* pindex);

UniValue MempoolToJSON(bool fVerbose);
UniValue MempoolInfoToJSON();

/** The gettxout object of output n of a coins record, with the best block entry the cache is current to. */
UniValue CoinsOutputToJSON(const CCoinsEntry& coins, uint32_t n, const CBlockIndex* pindexBest);


#endif // VESK_RPC_BLOCKCHAIN_H
