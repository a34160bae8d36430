/*
 * Checks the fixed-size byte values uint256 and blob160: hex parsing and printing, ordering,
 * construction from vectors, salted hashing and random filling. Expected results come from literal
 * bytes, from memcmp or from a second hash routine in the anonymous namespace. Byte 0 is the
 * lowest byte in hex text and in GetUint64 words, but the first to decide in comparisons, so
 * several tests use values on which the two readings disagree. Each test builds its own values and
 * shares no state with the others.
 */
#include <primitives/uint256.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Starts from n zero bytes and then writes the listed index and value pairs, so {{0, 0xbc}, {1,
// 0x0a}} gives bc 0a and 30 zeros. Indexes are not range-checked, so each must be below n.
std::vector<unsigned char> Bytes(std::initializer_list<std::pair<int, unsigned char>> set, size_t n = 32)
{
    std::vector<unsigned char> v(n, 0);
    for (const auto& [i, b] : set) v[i] = b;
    return v;
}

// lookup3's hashword2 written as the published loop over a word array, to check the
// unrolled fixed-size version against an independently structured one.
uint32_t rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
// The length counts 32-bit words, not bytes; the shift by two turns it into bytes for the seed, 32
// for the eight words passed here. The result carries b in its high half and c in its low half.
uint64_t ReferenceHashword2(const uint32_t* k, size_t length)
{
    uint32_t a, b, c;
    a = b = c = 0xdeadbeef + uint32_t(length << 2);
    // The strict comparison leaves one to three words for the switch, which holds the final
    // mixing. Eight words go 8, 5, 2, so two rounds run here and the switch is entered at case 2,
    // with k[0] being word 6.
    while (length > 3) {
        a += k[0]; b += k[1]; c += k[2];
        a -= c; a ^= rot(c, 4); c += b;
        b -= a; b ^= rot(a, 6); a += c;
        c -= b; c ^= rot(b, 8); b += a;
        a -= c; a ^= rot(c, 16); c += b;
        b -= a; b ^= rot(a, 19); a += c;
        c -= b; c ^= rot(b, 4); b += a;
        length -= 3;
        k += 3;
    }
    switch (length) {
    case 3: c += k[2]; [[fallthrough]];
    case 2: b += k[1]; [[fallthrough]];
    case 1:
        a += k[0];
        c ^= b; c -= rot(b, 14);
        a ^= c; a -= rot(c, 11);
        b ^= a; b -= rot(a, 25);
        c ^= b; c -= rot(b, 16);
        a ^= c; a -= rot(c, 4);
        b ^= a; b -= rot(a, 14);
        c ^= b; c -= rot(b, 24);
        break;
    }
    return (uint64_t(b) << 32) | c;
}

// Assembles each word by shifts, so the reference gives the same result whatever the byte order of
// the host.
uint64_t ReferenceSalted(const uint256& v, const uint256& salt)
{
    uint32_t w[8];
    for (int i = 0; i < 8; i++) {
        uint32_t x = 0, y = 0;
        // Going from j = 3 down to 0 leaves the first byte lowest: bytes 01 02 03 04 become
        // 0x04030201.
        for (int j = 3; j >= 0; j--) {
            x = (x << 8) | v.begin()[4 * i + j];
            y = (y << 8) | salt.begin()[4 * i + j];
        }
        w[i] = x ^ y;
    }
    return ReferenceHashword2(w, 8);
}

} // namespace

TEST(Uint256, DefaultIsNullAndResetClears)
{
    uint256 v;
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(v.ToString(), std::string(64, '0'));
    // A byte in the middle, so a null check that looks only at the ends would not pass.
    v.begin()[17] = 1;
    EXPECT_FALSE(v.IsNull());
    v.Reset();
    EXPECT_TRUE(v.IsNull());
    blob160 k;
    EXPECT_TRUE(k.IsNull());
    EXPECT_EQ(k.size(), 20u);
    EXPECT_EQ(k.ToHex(), std::string(40, '0'));
}

TEST(Uint256, SetFromHexTable)
{
    struct Case {
        const char* text;
        std::vector<unsigned char> bytes;
    };
    std::vector<unsigned char> sixty_four(32);
    // The values run from 0x11 to 0xff and start again at index 15, so no byte is zero and a digit
    // lost from the long text shows up.
    for (int i = 0; i < 32; i++) sixty_four[i] = uint8_t(0x11 * ((i % 15) + 1));
    // Text for sixty_four: byte 31 first; prefixed with "ab" that must be ignored.
    std::string long_run = "ab";
    // Makes 66 digits with the prefix, two more than a uint256 can hold.
    for (int i = 31; i >= 0; i--) {
        static const char* d = "0123456789abcdef";
        long_run += d[sixty_four[i] >> 4];
        long_run += d[sixty_four[i] & 15];
    }
    // The rows fix the parsing rule: skip leading whitespace, skip one 0x or 0X, take hex digits
    // up to the first other character, then fill from the last digit backwards. An odd count
    // leaves a half-filled top byte, as "abc" gives bc 0a. In "00x12" the run is just "00", and in
    // " 0x 12" the blank after the prefix ends it at once, so both give zero.
    const Case cases[] = {
        {"  0x00ff", Bytes({{0, 0xff}})},
        {"FF", Bytes({{0, 0xff}})},
        {"abc", Bytes({{0, 0xbc}, {1, 0x0a}})},
        {"12zz34", Bytes({{0, 0x12}})},
        {"x12", Bytes({})},
        {"", Bytes({})},
        {"0x", Bytes({})},
        {"0X1", Bytes({{0, 0x01}})},
        {"\t\n\v\f\r 0102", Bytes({{0, 0x02}, {1, 0x01}})},
        {"00x12", Bytes({})},
        {" 0x 12", Bytes({})},
        {long_run.c_str(), sixty_four},
    };
    for (const auto& c : cases) {
        uint256 v;
        v.begin()[5] = 0x77; // must be cleared first
        v.SetFromHex(c.text);
        EXPECT_EQ(std::vector<unsigned char>(v.begin(), v.end()), c.bytes) << "text '" << c.text << "'";
        // The other two ways of reading hex must agree with SetFromHex on each row, malformed text
        // included.
        uint256 s;
        s.SetHexString(std::string(c.text));
        EXPECT_EQ(s, v);
        EXPECT_EQ(uint256S(c.text), v);
    }
}

TEST(Uint256, ToHexIsReversedBytes)
{
    uint256 v;
    v.SetFromHex("  0x00ff");
    EXPECT_EQ(v.ToHex(), std::string(62, '0') + "ff");
    EXPECT_EQ(v.ToString(), v.ToHex());

    std::vector<unsigned char> b(32);
    // Each byte holds its own index, so the printed text shows directly where every byte went.
    for (int i = 0; i < 32; i++) b[i] = uint8_t(i);
    uint256 w(b);
    EXPECT_EQ(w.ToHex(), "1f1e1d1c1b1a191817161514131211100f0e0d0c0b0a09080706050403020100");
    uint256 back;
    back.SetFromHex(w.ToHex().c_str());
    EXPECT_EQ(back, w);

    std::vector<unsigned char> k(20);
    for (int i = 0; i < 20; i++) k[i] = uint8_t(0xa0 + i);
    blob160 id(k);
    EXPECT_EQ(id.ToString(), "b3b2b1b0afaeadacabaaa9a8a7a6a5a4a3a2a1a0");
    blob160 id2;
    id2.SetFromHex(("0x" + id.ToHex()).c_str());
    EXPECT_EQ(id2, id);
    // A 160-bit value takes only the last 40 digits.
    blob160 id3;
    id3.SetFromHex(("ffff" + id.ToHex()).c_str());
    EXPECT_EQ(id3, id);
}

TEST(Uint256, OrderIsByStoredBytesNotNumeric)
{
    // Read as a number a is the larger, since byte 31 is the top one and holds 0xff. It still
    // sorts first, because byte 0 decides with 1 against 2.
    uint256 a(Bytes({{0, 0x01}, {31, 0xff}}));
    uint256 b(Bytes({{0, 0x02}, {31, 0x00}}));
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a < a);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, uint256(Bytes({{0, 0x01}, {31, 0xff}})));
    // Bytes compare unsigned.
    uint256 hi(Bytes({{0, 0x80}}));
    uint256 lo(Bytes({{0, 0x7f}}));
    EXPECT_TRUE(lo < hi);
    // Inserted out of order on purpose; the set has to return first bytes 01, 02, 7f, 80.
    std::set<uint256> s{b, a, hi, lo};
    std::vector<uint256> order(s.begin(), s.end());
    EXPECT_EQ(order, (std::vector<uint256>{a, b, lo, hi}));
}

TEST(Uint256, CompareAgreesWithMemcmpAtEveryByte)
{
    // Pairs that first differ at each position, with the later bytes set against the first
    // difference: a word read in the wrong byte order or the words taken in the wrong order
    // would let a later byte decide.
    auto sign = [](int c) { return (c > 0) - (c < 0); };
    for (int i = 0; i < 32; i++) {
        // The pair 0x7f and 0x80 changes order if bytes are compared as signed; the other two
        // pairs sit at the ends of the byte range.
        for (const auto& [lower, higher] : {std::pair<int, int>{0x00, 0x01}, {0x7f, 0x80}, {0xfe, 0xff}}) {
            std::vector<unsigned char> a(32, 0x5a), b(32, 0x5a);
            a[i] = uint8_t(lower);
            b[i] = uint8_t(higher);
            for (int j = i + 1; j < 32; j++) {
                a[j] = 0xff;
                b[j] = 0x00;
            }
            const uint256 x(a), y(b);
            // Only the sign of memcmp is specified, so both results are reduced to -1, 0 or 1
            // before they are compared.
            EXPECT_EQ(sign(x.Compare(y)), sign(std::memcmp(a.data(), b.data(), 32))) << "byte " << i;
            EXPECT_TRUE(x < y) << "byte " << i;
            EXPECT_FALSE(y < x) << "byte " << i;
            EXPECT_EQ(x.Compare(x), 0);
        }
    }
    // 20 bytes: two whole words and a tail of four.
    for (int i = 0; i < 20; i++) {
        std::vector<unsigned char> a(20, 0x33), b(20, 0x33);
        a[i] = 0x10;
        b[i] = 0x20;
        // From i = 16 on, the first difference lies in the four-byte tail, which the whole words
        // cannot decide.
        for (int j = i + 1; j < 20; j++) a[j] = 0xee;
        const blob160 x(a), y(b);
        EXPECT_LT(x.Compare(y), 0) << "byte " << i;
        EXPECT_GT(y.Compare(x), 0) << "byte " << i;
        EXPECT_TRUE(x != y);
        EXPECT_TRUE(x == blob160(a));
    }
}

TEST(Uint256, CheckedConstructionRejectsWrongLength)
{
    // Besides the lengths next to 32, this tries 20, the size of the other type, and 64, exactly
    // twice the right size.
    for (size_t n : {0, 1, 20, 31, 33, 64}) {
        std::vector<unsigned char> bytes(n, 0x5a);
        EXPECT_FALSE(uint256::FromBytes(bytes).has_value()) << n;
    }
    for (size_t n : {0, 19, 21, 32}) {
        std::vector<unsigned char> bytes(n, 0x5a);
        EXPECT_FALSE(blob160::FromBytes(bytes).has_value()) << n;
    }
    std::vector<unsigned char> good(32);
    for (int i = 0; i < 32; i++) good[i] = uint8_t(3 * i + 1);
    auto v = uint256::FromBytes(good);
    // A fatal check, because the next line dereferences the optional.
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(std::vector<unsigned char>(v->begin(), v->end()), good);
    auto k = blob160::FromBytes(std::vector<unsigned char>(good.begin(), good.begin() + 20));
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(std::vector<unsigned char>(k->begin(), k->end()), std::vector<unsigned char>(good.begin(), good.begin() + 20));
}

TEST(Uint256DeathTest, UncheckedConstructionOfWrongLengthStops)
{
    // In this style the child process runs the test binary afresh instead of continuing from a
    // plain fork. The empty pattern below matches whatever is printed, so only the death itself is
    // checked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH({ uint256 v(std::vector<unsigned char>(31)); (void)v; }, "");
    EXPECT_DEATH({ blob160 v(std::vector<unsigned char>(32)); (void)v; }, "");
}

TEST(Uint256, SaltedHash)
{
    uint256 zero;
    const uint64_t h0 = zero.GetSaltedHash(zero);
    EXPECT_EQ(h0, ReferenceSalted(zero, zero));

    std::vector<unsigned char> vb(32), sb(32);
    for (int i = 0; i < 32; i++) {
        vb[i] = uint8_t(i * 37 + 11);
        sb[i] = uint8_t(i * 91 + 5);
    }
    uint256 v(vb), salt(sb);
    // Only value XOR salt enters, so a value equal to its salt hashes like zero with zero.
    EXPECT_EQ(v.GetSaltedHash(v), h0);
    EXPECT_EQ(v.GetSaltedHash(salt), ReferenceSalted(v, salt));
    // XOR is symmetric, so value and salt can change places.
    EXPECT_EQ(v.GetSaltedHash(salt), salt.GetSaltedHash(v));

    // Every byte position influences the result.
    std::set<uint64_t> seen{v.GetSaltedHash(salt)};
    for (int i = 0; i < 32; i++) {
        uint256 w = v;
        w.begin()[i] ^= 1;
        uint64_t h = w.GetSaltedHash(salt);
        EXPECT_EQ(h, ReferenceSalted(w, salt)) << i;
        seen.insert(h);
    }
    // The unchanged value and its 32 one-bit variants make 33 hashes; two equal ones would shrink
    // the set.
    EXPECT_EQ(seen.size(), 33u);
}

TEST(Uint256, AbandonMarker)
{
    const uint256 marker = uint256S(std::string(63, '0') + "1");
    // The last hex digit lands in byte 0, so the marker is a one followed by 31 zero bytes in
    // storage.
    EXPECT_EQ(marker.begin()[0], 1);
    EXPECT_EQ(std::count(marker.begin(), marker.end(), 0), 31);
    EXPECT_EQ(marker.ToString(), std::string(63, '0') + "1");
    EXPECT_EQ(marker.GetCheapHash(), 1u);
}

TEST(Uint256, GetUint64IsLittleEndianWords)
{
    std::vector<unsigned char> b(32);
    for (int i = 0; i < 32; i++) b[i] = uint8_t(i);
    uint256 v(b);
    // The argument counts eight-byte words, so 3 covers bytes 24 to 31, with byte 24 (0x18)
    // lowest.
    EXPECT_EQ(v.GetUint64(0), 0x0706050403020100ULL);
    EXPECT_EQ(v.GetUint64(3), 0x1f1e1d1c1b1a1918ULL);
}

TEST(Uint256, RandomHashesAreFilled)
{
    const uint256 h1 = RandomHash256(), h2 = RandomHash256();
    EXPECT_FALSE(h1.IsNull());
    EXPECT_NE(h1, h2);
    // The last bytes are filled too, not just a prefix.
    int zeroTailBytes = 0;
    for (int i = 0; i < 64; ++i) {
        const uint256 h = RandomHash256();
        if (h.begin()[31] == 0) ++zeroTailBytes;
    }
    // Uniform bytes give about 64 / 256 = 0.25 zeros on average, while a tail left at zero would
    // give 64, so the limit leaves ample room for chance.
    EXPECT_LT(zeroTailBytes, 10);
}
