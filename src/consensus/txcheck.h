#ifndef VESK_CONSENSUS_TXCHECK_H
#define VESK_CONSENSUS_TXCHECK_H

#include <consensus/params.h>
#include <consensus/validation.h>
#include <consensus/versionbits.h>
#include <primitives/script.h>
#include <primitives/transaction.h>

#include <cstdint>
#include <vector>

class CBlockIndex;

/** Who asks CheckTransaction: it decides the version and unlock-height rules and the message prefix. */
enum TxCheckMode : int32_t {
    CHECK_TX_BLOCK = 0,
    CHECK_TX_WALLET = 1,
    CHECK_TX_NEW = 2,
};

/** Largest transaction any block may hold, in serialized bytes. */
static constexpr uint64_t MAX_TX_SERIALIZED_SIZE = 1000000;
/** Largest transaction the memory pool takes once "zom0001" is active. */
static constexpr uint64_t MAX_TX_SIZE_ZOM0001 = 100000;
/** Length bounds of a coinbase's signature script. */
static constexpr size_t MIN_COINBASE_SCRIPT_SIZE = 2;
static constexpr size_t MAX_COINBASE_SCRIPT_SIZE = 100;
/** Length bounds of the reserve of an output of version 102 or later. */
static constexpr size_t MIN_TXOUT_RESERVE_SIZE = 4;
static constexpr size_t MAX_TXOUT_RESERVE_SIZE = 3000;

/**
 * Where a transaction outside a block being checked sits, as the caller found it: the wallet
 * and the memory pool look the transaction up in the chain and ask the masternode sync.
 */
struct CTxPlacement {
    /** Height of the indexed block that holds it, else the chain height + 1. */
    int32_t nTxHeight = 0;
    /** It was found in a block of the block index. */
    bool fInBlock = false;
    /** The masternode sync has moved past its waiting stage. */
    bool fMasternodeSyncStarted = false;
};

/**
 * The checks that need the transaction alone: sizes, amounts, duplicate inputs, coinbase form,
 * version by height, lock windows and reserve form. In CHECK_TX_BLOCK mode nHeight is the
 * block's height and placement is not read; the wallet and the pool pass -1 and the placement.
 * Failures set the state (code REJECT_INVALID_DATA); nothing is logged.
 */
bool CheckTransaction(const CTransaction& tx, CValidationState& state, int32_t nMode, int32_t nHeight,
                      const CTxPlacement& placement = CTxPlacement());

/** Adds the network-serialized size of the transaction to nBytes. */
void ComputeTxSerializedSize(const CTransaction& tx, uint64_t& nBytes);

// Relative lock times; the sequence flags are the script engine's (script/interpreter.h), the
// lock-time threshold is the script's (primitives/script.h).
/** A time lock counts units of 2^9 = 512 seconds. */
static constexpr int SEQUENCE_LOCKTIME_GRANULARITY = 9;
static constexpr int LOCKTIME_VERIFY_SEQUENCE = 1 << 0;
static constexpr int LOCKTIME_MEDIAN_TIME_PAST = 1 << 1;

bool AllSequencesFinal(const CTransaction& tx);
/** Lock time 0, or one already passed at this block height and time, or every sequence final. */
bool IsTransactionFinal(const CTransaction& tx, int32_t nBlockHeight, int64_t nBlockTime);

/** Whether an input was created below the fork height; logs the first such input. */
bool ContainsForbiddenInput(const std::vector<int32_t>& vInputHeights);
/** From g_nForbidStartHeight on, whether the inputs (their creation heights) are forbidden. */
bool IsForbiddenTxAtHeight(int32_t nHeight, const std::vector<int32_t>& vInputHeights);

/**
 * The pool's size limit for the block after pindexPrev, in force while "zom0001" is active
 * there; the caller holds the lock that guards the state caches.
 */
bool CheckTxSizeForNextBlock(const CTransaction& tx, CValidationState& state, const CBlockIndex* pindexPrev,
                             const ConsensusParams& params, DeploymentStateCaches& caches);

#endif // VESK_CONSENSUS_TXCHECK_H
