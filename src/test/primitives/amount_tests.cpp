/*
 * Pins the limits of valid amounts and the arithmetic of CFeePerKb in both directions, from fee
 * and size to a rate and from a rate back to a fee, as well as its text form. The tables
 * concentrate on rounding, zero sizes and negative values.
 */
#include <primitives/amount.h>

#include <gtest/gtest.h>

#include <limits>

TEST(Amount, RangeTests)
{
    struct Case {
        CAmount v;
        // Both ranges start at 0 and include their maximum, but the one for assets reaches
        // further: MAX_MONEY + 1 is no coin amount and still a valid asset amount.
        bool coin, asset;
    };
    const Case cases[] = {
        {0, true, true},
        {1, true, true},
        {-1, false, false},
        {MAX_MONEY, true, true},
        {MAX_MONEY + 1, false, true},
        {MAX_ASSET_AMOUNT, false, true},
        {MAX_ASSET_AMOUNT + 1, false, false},
        {std::numeric_limits<CAmount>::min(), false, false},
        {std::numeric_limits<CAmount>::max(), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidCoinAmount(c.v), c.coin) << c.v;
        EXPECT_EQ(IsValidAssetAmount(c.v), c.asset) << c.v;
    }
    EXPECT_EQ(MAX_MONEY, 37000000 * ZELLS_PER_COIN);
    EXPECT_EQ(ZELLS_PER_CENT * 100, ZELLS_PER_COIN);
}

TEST(FeePerKb, RateFromFeeAndSize)
{
    // The rate is fee * 1000 / size, cut towards zero: 250 * 1000 / 226 = 1106. A size of 0 gives
    // the rate 0 instead of a division by zero.
    struct Case {
        CAmount fee;
        size_t size;
        CAmount rate;
    };
    const Case cases[] = {
        {1000, 0, 0},
        {1000, 250, 4000},
        {1, 1001, 0},
        {999, 1000, 999},
        {250, 226, 1106},
        {0, 500, 0},
        {-1000, 250, -4000},
        {-1, 1001, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFeePerKb(c.fee, c.size).GetFeePerKb(), c.rate) << c.fee << " / " << c.size;
    EXPECT_EQ(CFeePerKb().GetFeePerKb(), 0);
}

TEST(FeePerKb, FeeForSize)
{
    // The fee is rate * size / 1000, cut down, so 999 at 2 bytes costs 1. Where a positive rate
    // gives 0, the whole rate is charged: 999 at 1 byte costs 999. A zero or negative rate never
    // costs anything.
    struct Case {
        CAmount rate;
        size_t size;
        CAmount fee;
    };
    const Case cases[] = {
        {1000, 250, 250},
        {1000, 1, 1},
        {1000, 0, 1000},
        {999, 1, 999},
        {999, 2, 1},
        {999, 1000, 999},
        {123456, 2500, 308640},
        {0, 0, 0},
        {0, 1, 0},
        {0, 1000000, 0},
        {-1, 1, 0},
        {-1000, 5000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFeePerKb(c.rate).FeeForSize(c.size), c.fee) << c.rate << " @ " << c.size;
}

TEST(FeePerKb, ToStringAndCompare)
{
    // The smallest CAmount has no positive counterpart in 64 bits, so simply negating it before
    // printing would overflow.
    struct Case {
        CAmount rate;
        const char* text;
    };
    const Case cases[] = {
        {1000, "0.00001000 VESK/KB"},
        {150000000, "1.50000000 VESK/KB"},
        {100000000, "1.00000000 VESK/KB"},
        {0, "0.00000000 VESK/KB"},
        {1, "0.00000001 VESK/KB"},
        {MAX_MONEY, "37000000.00000000 VESK/KB"},
        {-150000000, "-1.50000000 VESK/KB"},
        {std::numeric_limits<CAmount>::min(), "-92233720368.54775808 VESK/KB"},
    };
    for (const auto& c : cases) EXPECT_EQ(CFeePerKb(c.rate).ToString(), c.text);
    EXPECT_EQ(CURRENCY_TICKER, "VESK");
    EXPECT_TRUE(CFeePerKb(1) < CFeePerKb(2));
    EXPECT_EQ(CFeePerKb(1000, 250), CFeePerKb(4000));
    EXPECT_NE(CFeePerKb(1000, 250), CFeePerKb(4001));
}
