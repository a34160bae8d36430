#ifndef VESK_CONSENSUS_SUBSIDY_H
#define VESK_CONSENSUS_SUBSIDY_H

#include <consensus/params.h>
#include <primitives/amount.h>

#include <cstdint>

// Fixed points of the reward schedule, the same on every network.
/** From this previous-block height on the larger VPOS-era base applies. */
inline constexpr int32_t g_nVposSubsidyChangeHeight = 1109103;
inline constexpr CAmount g_nVposBaseSubsidyEarly = 310662692;
inline constexpr CAmount g_nVposBaseSubsidy = 345180768;
/** The pre-change height of the next subsidy cut, carried over into the VPOS era. */
inline constexpr int32_t g_nVposCutAnchorHeight = 1261441;
inline constexpr int32_t g_nLastSuperblockBeforeVpos = 1080040;
/** The superblock height that would have followed under the old cycle. */
inline constexpr int32_t g_nNextSuperblockOldCycle = 1096656;

/**
 * The subsidy of the block after nPrevHeight before the interval change. With
 * fSuperblockPartOnly the part set aside for superblocks, otherwise what the block itself may
 * create (the subsidy less that part).
 */
CAmount CalcBlockSubsidy(int32_t nPrevBits, int32_t nPrevHeight, const ConsensusParams& params, bool fSuperblockPartOnly);
/** The same from the interval change (the VPOS start) on. */
CAmount CalcVposBlockSubsidy(int32_t nPrevHeight, const ConsensusParams& params, bool fSuperblockPartOnly);

/** The masternode's share of a block value: from 20% up to 50% in steps by height. */
CAmount GetMasternodePaymentAmount(int32_t nHeight, CAmount nBlockValue);
/** The same with the given parameters. */
CAmount GetMasternodePaymentAmountForParams(int32_t nHeight, CAmount nBlockValue, const ConsensusParams& params);

/** Block spacing before the interval change over the spacing after it (selected network). */
int64_t GetBlockSpacingRatio();
/** 1 below the interval change, the spacing ratio from it on (selected network). */
int64_t GetBlockSpacingRatioAtHeight(int32_t nHeight);
int64_t GetBlockSpacingRatioForParams(int32_t nHeight, const ConsensusParams& params);

/** Confirmations a masternode collateral needs at this height: more blocks once they are shorter. */
int GetMasternodeMinConfirmations(int32_t nHeight, const ConsensusParams& params);
/** The superblock cycle in force at a height (selected network). */
int GetSuperblockCycleAtHeight(int32_t nHeight);
int GetSuperblockCycleAtHeightForParams(int32_t nHeight, const ConsensusParams& params);

#endif // VESK_CONSENSUS_SUBSIDY_H
