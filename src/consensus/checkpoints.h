#ifndef VESK_CONSENSUS_CHECKPOINTS_H
#define VESK_CONSENSUS_CHECKPOINTS_H

class CBlockIndex;
#include <cstdint>

struct CCheckpointTable;

/**
 * Share of the chain's transactions verified up to the entry, 0 to 1. Transactions after the
 * last checkpoint weigh 5 with fSigchecks (their signatures are checked), 1 without.
 */
double EstimateVerificationProgress(const CCheckpointTable& data, const CBlockIndex* pindex, bool fSigchecks);

/** The seconds between blocks: nBefore for heights below nChangeHeight, nAfter from it on. */
struct BlockSpacing {
    int64_t nBefore;
    int64_t nAfter;
    int32_t nChangeHeight;
};

struct ConsensusParams;
/** The network's spacings, the change at the first block-production height. */
BlockSpacing BlockSpacingOf(const ConsensusParams& params);

/** Blocks expected after the tip in nSeconds, each height at its own spacing; 0 without spacings. */
double ExpectedBlocksSince(int nTipHeight, int64_t nSeconds, const BlockSpacing& spacing);

/**
 * Share of the chain connected, 0 to 1, for a chain without transaction-rate data: the tip's
 * height against the larger of the best header's height and the height the tip's age suggests
 * (each block since the tip's time at its own height's spacing). It is 1 only with the tip at
 * the best header and no block's spacing old, so a node that is behind never reports it. The
 * node's chain report and the GUI's progress both read it.
 */
double EstimateProgressFromHeaders(int nTipHeight, int64_t nTipTime, int nHeaderHeight, int64_t nNow,
                                   const BlockSpacing& spacing);

#endif // VESK_CONSENSUS_CHECKPOINTS_H
