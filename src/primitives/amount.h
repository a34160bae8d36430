#ifndef VESK_PRIMITIVES_AMOUNT_H
#define VESK_PRIMITIVES_AMOUNT_H

#include <cstddef>
#include <cstdint>
#include <string>

/** A count of zells, the smallest unit; asset amounts use the asset's own smallest unit. */
typedef int64_t CAmount;

static constexpr CAmount ZELLS_PER_COIN = 100000000;
static constexpr CAmount ZELLS_PER_CENT = 1000000;
static constexpr CAmount MAX_MONEY = 3700000000000000LL;
static constexpr CAmount MAX_ASSET_AMOUNT = 2000000000000000000LL;

// One unsigned comparison: negative amounts wrap above the bound and fail too.
inline bool IsValidCoinAmount(CAmount amount) { return static_cast<uint64_t>(amount) <= static_cast<uint64_t>(MAX_MONEY); }
inline bool IsValidAssetAmount(CAmount amount) { return static_cast<uint64_t>(amount) <= static_cast<uint64_t>(MAX_ASSET_AMOUNT); }

extern const std::string CURRENCY_TICKER;

/** A fee rate in zells per 1000 bytes. */
class CFeePerKb
{
    CAmount nZellsPerKb;

public:
    CFeePerKb() : nZellsPerKb(0) {}
    explicit CFeePerKb(CAmount zellsPerKb) : nZellsPerKb(zellsPerKb) {}
    /** The rate that paying feePaid for nBytes amounts to; 0 for an empty size. */
    CFeePerKb(CAmount feePaid, size_t nBytes);

    /** Fee for nBytes; a positive rate never yields a zero fee. */
    CAmount FeeForSize(size_t nBytes) const;
    CAmount GetFeePerKb() const { return nZellsPerKb; }
    std::string ToString() const;

    friend bool operator==(const CFeePerKb& a, const CFeePerKb& b) { return a.nZellsPerKb == b.nZellsPerKb; }
    friend bool operator!=(const CFeePerKb& a, const CFeePerKb& b) { return a.nZellsPerKb != b.nZellsPerKb; }
    friend bool operator<(const CFeePerKb& a, const CFeePerKb& b) { return a.nZellsPerKb < b.nZellsPerKb; }

    template <typename Stream>
    void Serialize(Stream& s) const { s << nZellsPerKb; }
    template <typename Stream>
    void Unserialize(Stream& s) { s >> nZellsPerKb; }
};

#endif // VESK_PRIMITIVES_AMOUNT_H
