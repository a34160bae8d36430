#ifndef VESK_NODE_BLOCKCHECK_H
#define VESK_NODE_BLOCKCHECK_H

#include <node/chainstate.h>
#include <primitives/block.h>
#include <primitives/transaction.h>

#include <cstdint>
#include <functional>
#include <vector>

class CScript;
class CValidationState;
struct CLockPoints;

// ---- Limits ---------------------------------------------------------------------------------

/** How far past the network-adjusted time a header's time may lie. */
static constexpr int64_t MAX_FUTURE_BLOCK_TIME = 2 * 60 * 60;
/** Main only: below this height the header's bits need only lie near the required ones. */
static constexpr int DGW_TOLERANCE_END_HEIGHT = 68590;

/** Block limits of the context-free check; the "zom0001" deployment brings the contextual check up to them. */
static constexpr uint64_t MAX_BLOCK_SIZE_LARGE = 2000000;
static constexpr uint64_t MAX_BLOCK_SIGOPS_LARGE = 40000;
/** Block limits of the contextual check while "zom0001" is not active. */
static constexpr uint64_t MAX_BLOCK_SIZE_LEGACY = 1000000;
static constexpr uint64_t MAX_BLOCK_SIGOPS_LEGACY = 20000;

// ---- Helpers the checks share ----------------------------------------------------------------

/** Height of the block in the block index; -1 when it is not there. */
int GetBlockHeightByHash(const uint256& hash) REQUIRES(g_chainLock);

/**
 * The payee script of the fork's first block. Until one is set (the application layer owns the
 * fork's addresses) no block is recognised as the fork's first block, so it is checked like any
 * other instead of being let through without proof of work.
 */
void SetForkFirstBlockPayee(const CScript& payeeScript);
/** The payee script set last; empty before start-up sets it. */
CScript GetForkFirstBlockPayee();
/** Whether the header is the fork's fixed first block on its parent in the block index. */
bool IsForkFirstBlock(const CBlockHead& header) REQUIRES(g_chainLock);

/**
 * Whether, walking back from pstart over at most nWindow entries, nRequired of them carry a
 * version of at least minVersion. For versions 2 to 4 the counts are kept on the entries and
 * carried from parent to child.
 */
bool IsSuperMajority(int minVersion, const CBlockIndex* pstart, unsigned int nRequired, int nWindow);

/** The difficulty of a compact target: 65535 over the mantissa, scaled by 256 per exponent step below 29. */
double GetDifficultyOfBits(uint32_t nBits);

/** Serialized size of the block in the network format. */
uint64_t ComputeBlockSerializedSize(const CBlock& block);
/** Adds the size of the list (its count prefix and every transaction) to nBytes. */
void ComputeTxListSerializedSize(const std::vector<CTransaction>& vtx, uint64_t& nBytes);
/** Signature operations of the input and output scripts, every multisig counted as 20. */
unsigned int CountLegacySigOps(const CTransaction& tx);

/** Whether the cached lock points still hold: their highest input block is on the active chain. */
bool AreLockPointsValid(const CLockPoints* lp) REQUIRES(g_chainLock);

// ---- Checks the masternode code answers ------------------------------------------------------

/**
 * The producer check of a block at or above the VPOS start height (block, state, height,
 * proof-of-work flag). The masternode code installs it and takes its rotation lock inside; with
 * none installed every block passes it (no VPOS height is reached before masternodes exist).
 */
typedef std::function<bool(const CBlock&, CValidationState&, int, bool)> VposBlockCheck;
void SetVposBlockCheck(VposBlockCheck check);

/**
 * The instant-lock view of the block check: whether lock filtering is on (the spork), and the
 * transaction that holds a lock on an outpoint. With none installed no lock exists.
 */
struct InstantLockView {
    std::function<bool()> isFilteringActive;
    std::function<bool(const COutPoint&, uint256&)> getLockingTx;
};
void SetInstantLockView(InstantLockView view);

// ---- Header and block checks -----------------------------------------------------------------

/** Whether a header of this time lies further past the network-adjusted time than MAX_FUTURE_BLOCK_TIME. */
bool IsBlockTimeTooNew(int64_t nBlockTime);
/**
 * Whether the state is the future-time refusal: the block is not invalid, only early, and is
 * taken once the clock allows (nothing marks it failed).
 */
bool IsRefusedForTheClock(const CValidationState& state);

/** Proof of work below the VPOS start height and the future-time limit. */
bool CheckBlockHeader(const CBlockHead& header, CValidationState& state, bool fCheckPOW = true) REQUIRES(g_chainLock);
/** Required bits, median time past and outdated versions against the parent; pindexPrev must not be null. */
bool ContextualCheckBlockHeader(const CBlockHead& header, CValidationState& state, const CBlockIndex* pindexPrev)
    REQUIRES(g_chainLock);

/**
 * Everything the block and its height decide: coinbase placement, the header's proof of work
 * (its time was checked when the header was accepted), the producer
 * check from the VPOS start height on, the merkle root, size, instant-lock conflicts, each
 * transaction and the signature operations. A pass with both flags marks the block checked.
 */
bool CheckBlock(const CBlock& block, const int& nHeight, CValidationState& state, bool fCheckPOW = true,
                bool fCheckMerkleRoot = true) REQUIRES(g_chainLock);
/** The limits of "zom0001", finality, the transaction size cap and the coinbase height; pindexPrev may be null. */
bool ContextualCheckBlock(const CBlock& block, CValidationState& state, const CBlockIndex* pindexPrev)
    REQUIRES(g_chainLock);

#endif // VESK_NODE_BLOCKCHECK_H
