/*
 * Checks the conversion between integer amounts and decimal coin text, where one coin is 100000000
 * units. Formatting and parsing are first tested apart against tables, then chained to show that a
 * formatted amount parses back to itself.
 */
#include <primitives/moneystr.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Trailing zeros are dropped down to two decimals, so 10 gives 0.0000001 but 150000000 gives 1.50.
// The minimum is included because its magnitude does not fit in a CAmount.
TEST(CoinAmountTest, Format)
{
    const struct {
        CAmount amount;
        const char* text;
    } cases[] = {
        {0, "0.00"},
        {1, "0.00000001"},
        {-1, "-0.00000001"},
        {10, "0.0000001"},
        {1000, "0.00001"},
        {1000000, "0.01"},
        {100000000, "1.00"},
        {150000000, "1.50"},
        {-150000000, "-1.50"},
        {123456789, "1.23456789"},
        {1000000000, "10.00"},
        {10000000000, "100.00"},
        {2500000000000000, "25000000.00"},
        {MAX_MONEY, "37000000.00"},
        {std::numeric_limits<CAmount>::max(), "92233720368.54775807"},
        {std::numeric_limits<CAmount>::min(), "-92233720368.54775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatCoinAmount(c.amount), c.text) << c.amount;
}

TEST(CoinAmountTest, ParseAccepted)
{
    // The text is a std::string with an explicit length, since a plain C string would already end
    // at the embedded NUL. Amounts above MAX_MONEY are accepted here.
    const struct {
        std::string text;
        CAmount amount;
    } cases[] = {
        {"1", 100000000},
        {"1.", 100000000},
        {".5", 50000000},
        {" 12.34 ", 1234000000},
        {"01", 100000000},
        {"1.12345678", 112345678},
        {"1234567890.99999999", 123456789099999999LL},
        {"9999999999.99999999", 999999999999999999LL},
        {"\t3\n", 300000000},
        {"", 0},
        {" ", 0},
        {"0.00000001", 1},
        {"37000000", MAX_MONEY},
        {std::string("2\0" "junk", 6), 200000000}, // an embedded NUL ends the text
    };
    for (const auto& c : cases) {
        // No case expects -7, so a parser that returned true without writing would be noticed,
        // even for the empty text.
        CAmount amount = -7;
        EXPECT_TRUE(ParseCoinAmount(c.text, amount)) << '"' << c.text << '"';
        EXPECT_EQ(amount, c.amount) << '"' << c.text << '"';
    }
}

TEST(CoinAmountTest, ParseRefused)
{
    // Nine decimals or eleven whole digits are too many, and blanks may not stand inside the
    // number.
    for (const char* text : {"1.123456789", "1 2", "-1", "+1", "12345678901", "abc", "1,5", "1.2.3", "1e5", "0x10",
                             "1. 5", ". 5", "1.5a", "1-"}) {
        CAmount amount = -7;
        EXPECT_FALSE(ParseCoinAmount(text, amount)) << '"' << text << '"';
        EXPECT_EQ(amount, -7) << "refused text wrote the out-value: " << text;
    }
}

TEST(CoinAmountTest, FormatThenParseRoundTrips)
{
    // No negative amounts, because the parser refuses the minus sign.
    for (CAmount n : {CAmount{0}, CAmount{1}, CAmount{99999999}, CAmount{100000000}, CAmount{123456789}, MAX_MONEY,
                      CAmount{999999999999999999LL}}) {
        CAmount back = -1;
        ASSERT_TRUE(ParseCoinAmount(FormatCoinAmount(n), back)) << n;
        EXPECT_EQ(back, n);
    }
}

} // namespace
