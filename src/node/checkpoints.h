#ifndef VESK_NODE_CHECKPOINTS_H
#define VESK_NODE_CHECKPOINTS_H

#include <node/chainstate.h>

#include <cstdint>

class CChainParams;
class CValidationState;
struct CCheckpointTable;

/** The entry of the highest checkpoint whose block is known; null when none is. */
CBlockIndex* GetLastCheckpointIndex(const CCheckpointTable& data) REQUIRES(g_chainLock);
/** Refuses (DoS 100) a header on pindexPrev that would fork below the highest known checkpoint. */
bool CheckIndexAgainstCheckpoint(const CBlockIndex* pindexPrev, CValidationState& state, const CChainParams& chainParams)
    REQUIRES(g_chainLock);

/** In the VPOS era no header may fork more than 100 blocks below the tip: the active entry 100 below it, or the genesis. */
CBlockIndex* GetVposSyncIndex() REQUIRES(g_chainLock);
/** Whether a new header at the height lies above the sync entry; logs when it does not. */
bool CheckVposSyncHeight(int nHeight) REQUIRES(g_chainLock);

#endif // VESK_NODE_CHECKPOINTS_H
