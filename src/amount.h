#ifndef VESK_AMOUNT_H
#define VESK_AMOUNT_H

#include <cstdint>

/** A count of zells, the smallest unit; asset amounts use the asset's own smallest unit. */
typedef int64_t CAmount;

static constexpr CAmount ZELLS_PER_COIN = 100000000;
static constexpr CAmount ZELLS_PER_CENT = 1000000;
static constexpr CAmount MAX_MONEY = 3700000000000000LL;
static constexpr CAmount MAX_ASSET_AMOUNT = 2000000000000000000LL;

// One unsigned comparison: negative amounts wrap above the bound and fail too.
inline bool IsValidCoinAmount(CAmount amount) { return static_cast<uint64_t>(amount) <= static_cast<uint64_t>(MAX_MONEY); }
inline bool IsValidAssetAmount(CAmount amount) { return static_cast<uint64_t>(amount) <= static_cast<uint64_t>(MAX_ASSET_AMOUNT); }

#endif // VESK_AMOUNT_H
