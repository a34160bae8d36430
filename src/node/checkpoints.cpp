/*
 * Finds two floors below which a header may not fork: the highest checkpoint already in the block
 * index, and an active-chain entry 100 blocks below the tip.
 */
#include <node/checkpoints.h>

#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <util/logging.h>

CBlockIndex* GetLastCheckpointIndex(const CCheckpointTable& data)
{
    // Walks the table from its greatest key down, so the first hash with an entry wins.
    for (auto it = data.mapCheckpointHashes.rbegin(); it != data.mapCheckpointHashes.rend(); ++it) {
        BlockMap::const_iterator mi = mapBlockIndex.find(it->second);
        if (mi != mapBlockIndex.end() && mi->second) return mi->second;
    }
    return nullptr;
}

bool CheckIndexAgainstCheckpoint(const CBlockIndex* pindexPrev, CValidationState& state, const CChainParams& chainParams)
{
    if (pindexPrev->GetBlockHash() == chainParams.GetConsensus().hashGenesisBlock) return true;
    const int nHeight = pindexPrev->nHeight + 1;
    const CBlockIndex* pcheckpoint = GetLastCheckpointIndex(chainParams.Checkpoints());
    // With a checkpoint at 500, a header at 499 is refused and one at 500 passes.
    if (pcheckpoint && nHeight < pcheckpoint->nHeight) {
        LogError("%s: forked chain older than last checkpoint (height %d)", "CheckIndexAgainstCheckpoint", nHeight);
        return state.SetInvalid(100, 0, "");
    }
    return true;
}

CBlockIndex* GetVposSyncIndex()
{
    // Needs a tip. With the tip at 1000 the walk stops at 900, since 900 + 99 is below 1000.
    CBlockIndex* pindex = chainActive.Tip();
    const int nChainHeight = chainActive.Height();
    while (pindex->pprev && pindex->nHeight + 99 >= nChainHeight) pindex = pindex->pprev;
    return pindex;
}

bool CheckVposSyncHeight(int nHeight)
{
    const CBlockIndex* pindexSync = GetVposSyncIndex();
    if (pindexSync->nHeight >= nHeight) {
        LogPrintCategory(nullptr, "VPOS_ERROR:nHeight:%d, pindexSync->nHeight:%d, chain active height:%d\n", nHeight,
                         pindexSync->nHeight, chainActive.Height());
        return false;
    }
    return true;
}
