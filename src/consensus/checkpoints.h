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

/**
 * Share of the chain connected, 0 to 1, for a chain without transaction-rate data: the tip's
 * height against the larger of the best header's height and the height the tip's age suggests
 * (one block per spacing since the tip's time). It is 1 only with the tip at the best header and
 * no block's spacing old, so a node that is behind never reports it.
 */
double EstimateProgressFromHeaders(int nTipHeight, int64_t nTipTime, int nHeaderHeight, int64_t nNow, int64_t nSpacing);

#endif // VESK_CONSENSUS_CHECKPOINTS_H
