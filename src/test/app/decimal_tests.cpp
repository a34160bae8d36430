#include <app/decimal.h>
#include <app/vposreserve.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* a;
    const char* b;
    const char* expected;
};

TEST(DecimalTextTest, InsertDecimalPoint)
{
    EXPECT_EQ(InsertDecimalPoint("100000", 3), "100.000");
    EXPECT_EQ(InsertDecimalPoint("12345", 3), "12.345");
    EXPECT_EQ(InsertDecimalPoint("1000", 3), "1.000");
    EXPECT_EQ(InsertDecimalPoint("100", 3), "");
    EXPECT_EQ(InsertDecimalPoint("", 0), "");
    EXPECT_EQ(InsertDecimalPoint("7", 0), "7.");
}

TEST(DecimalTextTest, Comparisons)
{
    EXPECT_EQ(CompareDecimalTexts("0100", "99"), 1); // leading zeros are digits
    EXPECT_EQ(CompareDecimalTexts("99", "100"), -1);
    EXPECT_EQ(CompareDecimalTexts("123", "124"), -1);
    EXPECT_EQ(CompareDecimalTexts("124", "123"), 1);
    EXPECT_EQ(CompareDecimalTexts("123", "123"), 0);
    EXPECT_EQ(CompareDecimalTexts("", ""), 0);

    EXPECT_EQ(CompareDecimalIntegerParts("99.999", "100"), -1);
    EXPECT_EQ(CompareDecimalIntegerParts("100.9", "100"), 0);
    EXPECT_EQ(CompareDecimalIntegerParts("101", "100.999"), 1);
    // A text that begins with the point is its own integer part.
    EXPECT_EQ(CompareDecimalIntegerParts(".5", ".4"), 1);
}

TEST(DecimalTextTest, Arithmetic)
{
    const TextCase sums[] = {
        {"0", "0", ""},          {"1", "9", "10"},     {"999", "1", "1000"},
        {"", "42", "42"},        {"007", "3", "10"},   {"1000000000000000000", "1000000000000000000", "2000000000000000000"},
    };
    for (const TextCase& c : sums) EXPECT_EQ(AddDecimalTexts(c.a, c.b), c.expected) << c.a << " + " << c.b;

    const TextCase differences[] = {
        {"5", "12", "-7"}, {"7", "7", "0"}, {"1000", "1", "999"}, {"100", "99", "1"}, {"12", "5", "7"},
        {"1", "1000000000000000000000", "-999999999999999999999"},
    };
    for (const TextCase& c : differences) EXPECT_EQ(SubtractDecimalTexts(c.a, c.b), c.expected) << c.a << " - " << c.b;

    const TextCase products[] = {
        {"25", "4", "100"},
        {"0", "5", ""},
        {"99", "99", "9801"},
        {"123456789", "987654321", "121932631112635269"},
        {"2000000000000000000", "2000000000000000000", "4000000000000000000000000000000000000"},
    };
    for (const TextCase& c : products) EXPECT_EQ(MultiplyDecimalTexts(c.a, c.b), c.expected) << c.a << " * " << c.b;
}

TEST(DecimalTextTest, OperandsBeyondTheBufferStayInBounds)
{
    const std::string huge(2500, '9');
    // Only the 2000 lowest digits take part; what matters is that nothing runs past the buffers.
    EXPECT_EQ(AddDecimalTexts(huge, "1").size(), 0u);
    EXPECT_LE(MultiplyDecimalTexts(huge, huge).size(), 2000u);
}

std::vector<unsigned char> VposReserve(size_t size)
{
    std::vector<unsigned char> r(size);
    for (size_t i = 0; i < size; i++) r[i] = static_cast<unsigned char>(i);
    const char head[] = "veskvpos";
    for (size_t i = 0; i < 8 && i < size; i++) r[i] = static_cast<unsigned char>(head[i]);
    return r;
}

TEST(VposReserveTest, SplitsTheProducerFields)
{
    std::vector<unsigned char> keyId{0xAA}, sig, tag;
    uint16_t nVersion = 0;
    std::string strSigned = "x";
    std::vector<unsigned char> r = VposReserve(40);
    r[8] = 0x02, r[9] = 0x01;
    ASSERT_TRUE(ParseVposReserve(r, keyId, sig, tag, nVersion, strSigned));
    EXPECT_EQ(std::string(tag.begin(), tag.end()), "vpos");
    EXPECT_EQ(nVersion, 0x0102);
    // Appended, not replaced.
    ASSERT_EQ(keyId.size(), 21u);
    EXPECT_EQ(keyId[0], 0xAA);
    EXPECT_EQ(keyId[1], 10);
    EXPECT_EQ(keyId[20], 29);
    EXPECT_EQ(sig, std::vector<unsigned char>(r.begin() + 30, r.end()));
    EXPECT_EQ(strSigned, "x" + std::string(r.begin(), r.begin() + 30));
}

TEST(VposReserveTest, LengthBoundAndForeignTag)
{
    std::vector<unsigned char> keyId, sig, tag;
    uint16_t nVersion = 7;
    std::string strSigned;
    EXPECT_FALSE(ParseVposReserve(VposReserve(30), keyId, sig, tag, nVersion, strSigned));
    EXPECT_TRUE(keyId.empty() && sig.empty() && tag.empty() && strSigned.empty());
    EXPECT_EQ(nVersion, 7);

    std::vector<unsigned char> r = VposReserve(31);
    r[4] = 'x';
    ASSERT_TRUE(ParseVposReserve(r, keyId, sig, tag, nVersion, strSigned));
    EXPECT_EQ(sig.size(), 1u);
    EXPECT_EQ(std::string(tag.begin(), tag.end()), "xpos");
}

} // namespace
