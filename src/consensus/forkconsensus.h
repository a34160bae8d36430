#ifndef VESK_CONSENSUS_FORKCONSENSUS_H
#define VESK_CONSENSUS_FORKCONSENSUS_H

#include <primitives/amount.h>
#include <primitives/block.h>
#include <primitives/script.h>
#include <primitives/transaction.h>

#include <atomic>
#include <cstdint>

// Fixed points of the fork, the same on every network.
inline constexpr int32_t g_nForkHeight = 807085;
inline constexpr int64_t g_nForkBlockAmount = 2100000000000000LL;
inline constexpr int32_t g_nForkRetargetWindow = 100;
inline constexpr int32_t g_nProtocolV1Height = 809220;
inline constexpr int32_t g_nForbidStartHeight = 943809;
inline constexpr int32_t g_nSaveMasternodePayeeHeight = 1088804;
inline constexpr int32_t g_nStartVPOSHeight = 1092826;
inline constexpr int32_t g_nMasternodeVPosCount = 9;
/** Argument value that leaves a field of the producer selection unchanged. */
inline constexpr int32_t VPOS_KEEP_CURRENT = -999;
inline constexpr int32_t g_nMasternodeCanBeSelectedTime = 259200;

/** Heights below the first block of protocol v1 of the transaction checks. */
inline bool IsProtocolV0Height(int32_t nHeight) { return nHeight < g_nProtocolV1Height; }

/** Height of the active tip, -1 before the block index is loaded. Written under the chain
 *  lock, read from any thread. */
extern std::atomic<int32_t> g_nChainHeight;

/** Blocks of one lock month in the old (150 s) and the new (30 s) interval. */
inline constexpr int64_t LOCK_MONTH_BLOCKS_OLD = 17280;
inline constexpr int64_t LOCK_MONTH_BLOCKS_NEW = 86400;

/** Allowed lock length in blocks for the version (below 103: 16129..2073600; from 103: 80641..10368000). */
bool IsValidLockDuration(int32_t nTxVersion, int64_t nLockBlocks);

/**
 * Lock test of one output from plain numbers: unlock height, the height and version of its
 * transaction, the chain height and the block-spacing ratio. Computed without overflow for
 * any unlock height.
 */
bool IsUnlockHeightLocked(int64_t nUnlockedHeight, int32_t nTxHeight, int32_t nTxVersion, int32_t nChainHeight,
                          int64_t nSpacingRatio);
/** Lock months of one output; 0 when not locked; throws std::runtime_error outside 1..120. */
int32_t LockMonthsOf(int64_t nUnlockedHeight, int32_t nTxHeight, int32_t nTxVersion, int64_t nSpacingRatio);

/** Extra fee of one output's reserve bytes: 0 up to 4, 10000 per started 300 bytes, -1 above 3000. */
CAmount GetReserveExtraFeeForSize(size_t nReserveBytes);

CAmount GetCancelledAmountBeforeVpos(int32_t nHeight);
CAmount GetCancelledAmountFromVpos(int32_t nHeight);
/** What an application registration or asset issue burns at this height. */
CAmount GetCancelledAmount(int32_t nHeight);

/** Lock test of an output of a transaction mined (or to be mined) at nTxHeight, against the
 *  current chain height and the selected network's spacing ratio. */
bool IsTxOutLocked(int32_t nTxHeight, const CTxOut& out, int32_t nTxVersion);
/** Lock months of an output; throws std::runtime_error "GetLockMonth() : locked month out of range". */
int32_t GetLockMonth(int32_t nTxHeight, const CTxOut& out, int32_t nTxVersion);
/** Extra fee for the payload bytes of all outputs; -1 when an output's reserve exceeds 3000 bytes. */
CAmount GetReserveExtraFee(const CTransaction& tx);

class CBlockIndex;

/**
 * The fork's first block on pindexPrev with the given header version, time and bits (nonce 0),
 * paying g_nForkBlockAmount to payeeScript. A null parent gives a reset block.
 */
CBlock CreateForkFirstBlock(const CBlockIndex* pindexPrev, int32_t nVersion, uint32_t nTime, uint32_t nBits,
                            const CScript& payeeScript);
/** Time and bits of the fork block on a parent: the parent's time + 30 s and 0x1e0ffff0. */
uint32_t ForkFirstBlockTime(const CBlockIndex& parent);
inline constexpr uint32_t FORK_FIRST_BLOCK_BITS = 0x1e0ffff0;

/**
 * Whether the header, built on the given parent entry (the caller's lookup of its previous
 * hash; null when unknown), is the fork's first block with the version the parent calls for.
 * The version is the caller's: taking the header's own would let any version pass, and this
 * block carries no proof of work to hold a competing one back.
 */
bool IsForkFirstBlockOn(const CBlockHead& header, const CBlockIndex* pindexParent, int32_t nVersion,
                        const CScript& payeeScript);

#endif // VESK_CONSENSUS_FORKCONSENSUS_H
