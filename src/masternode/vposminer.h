#ifndef VESK_MASTERNODE_VPOSMINER_H
#define VESK_MASTERNODE_VPOSMINER_H

#include <masternode/masternode.h>
#include <primitives/block.h>

#include <cstddef>
#include <cstdint>

class CBlockIndex;
class CChainParams;
class CConnman;

// The masternode's block producer ("vesk-vpos-miner") and the re-selection thread every node
// runs ("vpos-autoreselect").

/** A producer only starts a block this close (milliseconds) to the start of its window. */
static constexpr int64_t VPOS_PRODUCE_WINDOW_MS = 500;

/** Where a block time falls on the producer loop's slot grid. */
struct VposSlot {
    /** False before the first producing window of the loop. */
    bool fValid = false;
    /** Seconds from one window before the shifted loop start to the block time. */
    int64_t nInterval = 0;
    int32_t nIndex = -1;
    /** Start of the 30-second window that holds the block time, in milliseconds. */
    int64_t nSlotStartMs = 0;
};
/** The grid the block check uses, seen from the producer: same index for the same block time. */
VposSlot ComputeVposSlot(uint32_t nBlockTime, int64_t nStartMs, int32_t nPushSeconds, size_t nProducers);

/**
 * Whether the local producer may produce now in its window: within the first 500 ms of it, or
 * anywhere in it for the first block of a new loop (previous index -2).
 */
bool IsInProduceWindow(int64_t nSlotStartMs, int64_t nNowMs, int32_t nPreviousIndex);

/**
 * Writes the producer record (tag, version, key id of the slot's masternode key) into the
 * coinbase reserve, signs it with the local masternode key and appends the signature; the
 * coinbase input becomes height and OP_0 and the merkle root is recomputed. False when there
 * is no local key or it does not belong to the slot's masternode.
 */
bool SignVposCoinbase(CBlock& block, const CBlockIndex* pindexPrev, const CMasternode& mn);

/** Stops the producer threads, then starts nThreads of them when fGenerate (a negative count: one per core). */
void GeneratePelorinsByVPOS(bool fGenerate, int nThreads, const CChainParams& chainParams, CConnman* connman);

/** The producer thread's body. */
void ConsensusUseVPos(const CChainParams& chainParams, CConnman* connman);

/** What one pass of the re-selection thread did. */
enum class VposReselectOutcome {
    NoTip,
    BelowStart,
    OnTime,
    AlreadyHandled,
    MissingBlocks,
    RefusedSpork,
    Selected,
};
/** The thread's memory between passes. */
struct VposReselectMemory {
    int32_t nLastTimeoutHeight = 0;
    int32_t nLastLoggedCount = -1;
};
/** One pass at the clock nNow (seconds): a new loop for every further 600 seconds without a block. */
VposReselectOutcome VposReselectPass(VposReselectMemory& memory, int64_t nNow);

/** The re-selection thread's body; ends by interruption. */
void ThreadVPOSAutoReselect(const CChainParams& chainParams, CConnman* connman);

#endif // VESK_MASTERNODE_VPOSMINER_H
