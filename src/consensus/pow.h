#ifndef VESK_CONSENSUS_POW_H
#define VESK_CONSENSUS_POW_H

#include <consensus/params.h>
#include <primitives/arith_uint256.h>

#include <cstdint>
#include <string>

class CBlockHead;
class CBlockIndex;
class uint256;

enum class RetargetRule { INTERVAL, KIMOTO_GRAVITY_WELL, DARK_GRAVITY_WAVE };

/** Which rule sets the target of the block after one at lastHeight on the named network. */
RetargetRule SelectRetargetRule(const std::string& strNetwork, int lastHeight);

/** The target the block after pindexLast must carry on the selected network. */
uint32_t GetNextWorkRequired(const CBlockIndex* pindexLast, const CBlockHead* pblock, const ConsensusParams& params);
/** The same for a named network and a candidate block time, for callers without a header. */
uint32_t GetNextWorkRequiredOn(const std::string& strNetwork, const CBlockIndex* pindexLast, int64_t nCandidateTime,
                               const ConsensusParams& params);

uint32_t GetNextWorkRequiredByInterval(const CBlockIndex* pindexLast, int64_t nCandidateTime, const ConsensusParams& params);
uint32_t CalculateIntervalTarget(const CBlockIndex* pindexLast, int64_t nFirstBlockTime, const ConsensusParams& params);
uint32_t DarkGravityWave(const CBlockIndex* pindexLast, const ConsensusParams& params);
uint32_t KimotoGravityWell(const CBlockIndex* pindexLast, const ConsensusParams& params);

enum class ProofOfWorkResult { VALID, BAD_BITS, HIGH_HASH };
/** The proof-of-work test without a log line: a nonce search fails it for most nonces it tries. */
ProofOfWorkResult TestProofOfWork(const uint256& hash, uint32_t nBits, const ConsensusParams& params);
/** TestProofOfWork with an error line for a failure. */
bool CheckProofOfWork(const uint256& hash, uint32_t nBits, const ConsensusParams& params);
/** 2^256 / (target + 1); zero for a target that is negative, overflows or is zero. */
arith_uint256 GetBlockWork(const CBlockIndex& block);
/** Seconds that the work between two entries represents at the tip's difficulty, saturated. */
int64_t GetProofEquivalentTime(const CBlockIndex& to, const CBlockIndex& from, const CBlockIndex& tip,
                               const ConsensusParams& params);
int64_t GetBlockTimeDifference(const CBlockIndex& a, const CBlockIndex& b);

#endif // VESK_CONSENSUS_POW_H
