#ifndef VESK_CANDY_CANDYRULES_H
#define VESK_CANDY_CANDYRULES_H

#include <appchain/appcheck.h>

#include <cstdint>
#include <functional>
#include <string>

/**
 * What the candy rules read besides the registry: the pool's put-candy count of an asset, the
 * coin balance of an address at a candy height, and the candy total of a candy height. With
 * fCompute the total may be computed from the candy tables when it is not stored yet (a block
 * check); without it only a stored total counts (a pool check).
 */
struct CCandyRuleSources {
    std::function<unsigned int(const uint256& assetId)> poolPutCandyCount;
    std::function<bool(int nHeight, const std::string& address, int64_t& nAmount)> balanceAt;
    std::function<bool(int nHeight, int64_t& nTotal, bool fCompute)> totalAt;
    /** Whether the tables have recorded the block at this height (they lag the chain). */
    std::function<bool(int nHeight)> tablesReach;
};

/** Installs the two candy rules into the application-layer check, keeping its other settings. */
/** How many times candy may be put for one asset: the wallet offers and builds no more. */
inline constexpr unsigned int MAX_CANDY_PUTS = 5;

void InstallCandyRules(const CCandyRuleSources& sources);

/** The put-candy rules (command 205) of one output. */
bool CheckPutCandy(CAppTxContext& ctx, const CAppTxOutput& output, const CCandyRuleSources& sources);
/** The get-candy rules (command 206) of one output; a claim that passes is added to the claim map. */
bool CheckGetCandy(CAppTxContext& ctx, const CAppTxOutput& output, const CCandyRuleSources& sources);

enum class CandyWindow { OPEN, WAIT, EXPIRED };
/** Where a claim at height nTxHeight stands for a candy put at nCandyHeight for nMonths months. */
CandyWindow GetCandyClaimWindow(int32_t nCandyHeight, int32_t nTxHeight, int32_t nMonths);
/** The first height at which a candy put at nCandyHeight may be claimed: a day of blocks later. */
int32_t CandyClaimOpenHeight(int32_t nCandyHeight);

/** The share of an address: trunc(balance / total * candy), in double precision. */
int64_t ComputeCandyClaim(int64_t nBalance, int64_t nTotal, int64_t nCandyAmount);
/** 0.0001 whole units of an asset with these decimals, in its smallest units (at least 1). */
int64_t SmallestCandyClaim(uint8_t decimals);

/** Whether map amount + claim + claimed in the database stays within the candy; nSum gets map amount + claim. */
bool IsCandyClaimWithinTotal(const CandyClaimMap& claims, const CPutCandy_IndexKey& key, int64_t nDbAmount,
                             int64_t nCandyAmount, int64_t nClaim, int64_t& nSum);
/** Stores map amount + claim when that plus nAlready stays within the candy; nSum gets map amount + claim. */
bool AddCandyClaim(CandyClaimMap& claims, const CPutCandy_IndexKey& key, int64_t nAlready, int64_t nCandyAmount, int64_t nClaim,
                   int64_t& nSum);

/** Reject code of a claim that no longer fits once the pending claims count. */
static constexpr unsigned int REJECT_CANDY_EXHAUSTED = 0x61;

/**
 * Input nIn of tx claims candy from the put-candy output it spends: that output pays the candy
 * address with a put-candy payload of the asset application, and every output of tx that carries a
 * claim claims the same asset. Such an input is not script-checked.
 */
bool IsUncheckedCandyClaimInput(const CTransaction& tx, unsigned int nIn, const CTxOut& spent);
/** The input spends a put-candy output of the candy address with an empty signature script: applying it leaves the output unspent. */
bool IsCandyPoolClaimSpend(const CTxIn& in, const CTxOut& spent);

#endif // VESK_CANDY_CANDYRULES_H
