#ifndef VESK_CONSENSUS_CHECKPOINTS_H
#define VESK_CONSENSUS_CHECKPOINTS_H

class CBlockIndex;
struct CCheckpointTable;

/**
 * Share of the chain's transactions verified up to the entry, 0 to 1. Transactions after the
 * last checkpoint weigh 5 with fSigchecks (their signatures are checked), 1 without.
 */
double EstimateVerificationProgress(const CCheckpointTable& data, const CBlockIndex* pindex, bool fSigchecks);

#endif // VESK_CONSENSUS_CHECKPOINTS_H
