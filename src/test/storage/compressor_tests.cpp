/*
 * Pins the compact disk form of amounts, scripts and outputs byte for byte, and checks that it
 * reads back to the same values. StoredScript writes a script through CCompressedScript and
 * returns the hex; ReadScriptError goes the other way and turns a stream failure into its text, so
 * round trips and refusals are checked through the same pair. The expected hex is spelled out
 * because a round trip alone would still pass if writer and reader changed together, and data
 * already on disk would then no longer read.
 */
#include <storage/compressor.h>

#include <key/pubkey.h>
#include <primitives/streams.h>
#include <util/clientversion.h>
#include <util/strencodings.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// x and y of one curve point, 32 bytes each as 64 hex digits. y ends in b8 and so is even, which
// is why the key 04 + GX + GY is stored with code 04 and not 05.
const std::string GX = "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
const std::string GY = "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
/** x = 5 has no point on the curve. */
const std::string OFF_CURVE_X = "0000000000000000000000000000000000000000000000000000000000000005";

// The bytes go in as they are, with no push opcode added, so a test has to spell out the whole
// script, such as the 14 before a 20-byte hash or the 21 before a 33-byte key.
CScript ScriptFromHex(const std::string& hex)
{
    const std::vector<unsigned char> b = DecodeHexString(hex);
    return CScript(b.begin(), b.end());
}

std::string Hex(const CDataStream& s) { return ToHex(s.GetBytes(), false); }
std::string Hex(const CScript& script) { return ToHex(std::vector<unsigned char>(script.begin(), script.end()), false); }

std::string StoredScript(const CScript& script)
{
    CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
    // CCompressedScript takes a non-const reference because a read fills the script through it, as
    // in ReadScriptError; the cast lets a write use the same wrapper.
    s << CCompressedScript(const_cast<CScript&>(script));
    return Hex(s);
}

// Returns an empty string when the read succeeds and the exception's text when it fails. Only
// stream failures are caught; another exception type would leave the helper and fail the test.
std::string ReadScriptError(const std::string& hex, CScript& script)
{
    CDataStream s(DecodeHexString(hex), SER_DISK, NODE_CLIENT_VERSION);
    CCompressedScript compressed(script);
    try {
        s >> compressed;
    } catch (const std::ios_base::failure& e) {
        return e.what();
    }
    return "";
}

class CompressorTest : public ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so a handle exists before the test body
    // starts and lives until it has ended.
    CVerifyContextHandle m_context;
};

} // namespace

TEST_F(CompressorTest, AmountCodes)
{
    // The pairs fit one rule: strip up to nine trailing zeros (e), then for e below 9 split off
    // the last digit d and take 1 + 10 * (9 * rest + d - 1) + e. So 50 has e = 1, d = 5, rest 0
    // and gives 42. With e = 9 no digit is split off: 5000000000 leaves 5 and gives 1 + 10 * 4 + 9
    // = 50. Zero has its own code, 0.
    const std::vector<std::pair<uint64_t, uint64_t>> cases = {
        {0, 0}, {1, 1}, {9, 81}, {10, 2}, {50, 42}, {100000000, 9}, {5000000000ULL, 50},
        {123456789, 1111111101}, {3700000000000000ULL, 37000000}, {1000000000, 10}, {10000000000ULL, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeCompactAmount(c.first), c.second) << c.first;
        EXPECT_EQ(DecodeCompactAmount(c.second), c.first) << c.first;
    }
    // Every amount decodes back, and every code is made by exactly one amount.
    for (uint64_t n = 0; n < 200000; n++) ASSERT_EQ(DecodeCompactAmount(EncodeCompactAmount(n)), n) << n;
    for (uint64_t x = 0; x < 200000; x++) ASSERT_EQ(EncodeCompactAmount(DecodeCompactAmount(x)), x) << x;
    const uint64_t maxMoney = 2100000000000000ULL * 10;
    // Steps through amounts of irregular digits. n is below 2.1e16 before each step, so n * 3 + 7
    // stays far from overflowing 64 bits.
    for (uint64_t n = 1; n < maxMoney; n = n * 3 + 7) ASSERT_EQ(DecodeCompactAmount(EncodeCompactAmount(n)), n) << n;
    // Powers of ten up to 1e16 cover amounts with more than nine trailing zeros.
    for (uint64_t n = 1; n <= maxMoney; n *= 10) ASSERT_EQ(DecodeCompactAmount(EncodeCompactAmount(n)), n) << n;
}

TEST_F(CompressorTest, ScriptForms)
{
    const std::string hash(40, 'a');
    struct Case {
        const char* name;
        std::string script;
        std::string stored;
    };
    // A raw script is preceded by its size plus 6, since codes 0 to 5 mark the special forms: 26
    // bytes give 0x20, 67 give 0x49, and the empty script is just 06. A compressed key only needs
    // its x copied, so even x = 5 takes the short form. An uncompressed key is shortened only if
    // the same bytes can be rebuilt from x: a y off the curve would be lost, and a hybrid key
    // would come back starting with 04 instead of 06.
    const std::vector<Case> cases = {
        {"empty", "", "06"},
        {"pay to key hash", "76a914" + hash + "88ac", "00" + hash},
        {"pay to key hash with one byte more", "76a914" + hash + "88ac00", "20" "76a914" + hash + "88ac00"},
        {"pay to script hash", "a914" + hash + "87", "01" + hash},
        {"compressed key, even", "2102" + GX + "ac", "02" + GX},
        {"compressed key, odd", "2103" + GX + "ac", "03" + GX},
        {"compressed key off the curve", "2102" + OFF_CURVE_X + "ac", "02" + OFF_CURVE_X},
        {"uncompressed key", "4104" + GX + GY + "ac", "04" + GX},
        {"uncompressed key not on the curve", "4104" + GX + GX + "ac", "49" "4104" + GX + GX + "ac"},
        {"hybrid key", "4106" + GX + GY + "ac", "49" "4106" + GX + GY + "ac"},
        {"30 bytes", std::string(60, 'e'), "24" + std::string(60, 'e')},
        {"60 bytes", std::string(120, 'e'), "42" + std::string(120, 'e')},
    };
    for (const Case& c : cases) {
        const CScript script = ScriptFromHex(c.script);
        EXPECT_EQ(StoredScript(script), c.stored) << c.name;
        // Starts from a non-empty script, so a read that appends, or leaves the target alone for
        // the empty case, is noticed.
        CScript back = ScriptFromHex("51");
        EXPECT_EQ(ReadScriptError(c.stored, back), "") << c.name;
        EXPECT_EQ(Hex(back), c.script) << c.name;
    }
}

TEST_F(CompressorTest, OddUncompressedKeyRoundTrips)
{
    // y of -G is odd: code 5.
    CPubKey g(DecodeHexString("02" + GX));
    ASSERT_TRUE(g.MakeUncompressed());
    CPubKey minusG(DecodeHexString("03" + GX));
    ASSERT_TRUE(minusG.MakeUncompressed());
    // Streaming the vector adds its push opcode: 1 + 65 key bytes + 1 for OP_CHECKSIG make the 67
    // bytes checked next.
    const CScript script = CScript() << std::vector<unsigned char>(minusG.begin(), minusG.end()) << OP_CHECKSIG;
    ASSERT_EQ(script.size(), 67u);
    EXPECT_EQ(StoredScript(script), "05" + GX);
    CScript back;
    EXPECT_EQ(ReadScriptError("05" + GX, back), "");
    EXPECT_EQ(back, script);
}

TEST_F(CompressorTest, DecodingFailures)
{
    // Codes 4 and 5 store x only and need a y computed from it. No y exists for x = 5, so decoding
    // must return false and leave the caller's script as it was.
    for (unsigned int code : {4u, 5u}) {
        CScript script = ScriptFromHex("51");
        EXPECT_FALSE(DecodeCompactScript(code, DecodeHexString(OFF_CURVE_X), script)) << code;
        EXPECT_EQ(Hex(script), "51") << code;
    }
    CScript script = ScriptFromHex("51");
    // 6 is the first code of the raw range, so it names no special form; code 0 needs exactly the
    // 20 bytes that GetCompactScriptSize reports, and 19 are refused.
    EXPECT_FALSE(DecodeCompactScript(6, {}, script));
    EXPECT_FALSE(DecodeCompactScript(0, std::vector<unsigned char>(19, 0), script));
    EXPECT_EQ(Hex(script), "51");
    EXPECT_EQ(GetCompactScriptSize(0), 20u);
    EXPECT_EQ(GetCompactScriptSize(1), 20u);
    for (unsigned int code = 2; code <= 5; code++) EXPECT_EQ(GetCompactScriptSize(code), 32u);
    EXPECT_EQ(GetCompactScriptSize(6), 0u);
}

TEST_F(CompressorTest, StoredScriptThatDoesNotRebuildFailsTheRead)
{
    // An empty script here would hand the output to anyone.
    for (const char* code : {"04", "05"}) {
        // The same x reads without error behind 02 in ScriptForms, where it is only copied. Behind
        // 04 and 05 the point has to be rebuilt, and the failure must reach the caller as an
        // exception.
        CScript script;
        EXPECT_EQ(ReadScriptError(code + OFF_CURVE_X, script), "CCompressedScript::Unserialize(): undecodable special script") << code;
    }
}

TEST_F(CompressorTest, RawLengthIsBoundedBeforeAllocation)
{
    // Thirty million bytes announced, ten there: the end of the data comes first.
    CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
    // The stored number is the size plus 6, so this announces a raw script of exactly 30000000
    // bytes.
    WriteVarInt<CDataStream, uint64_t>(s, 30000000 + 6);
    for (int i = 0; i < 10; i++) s << uint8_t(0x51);
    CScript script;
    EXPECT_EQ(ReadScriptError(Hex(s), script), "CDataStream::read(): end of data");
    // The capacity shows that memory follows the data that arrives and not the announced size.
    EXPECT_LE(script.capacity(), 65536u);

    CDataStream huge(SER_DISK, NODE_CLIENT_VERSION);
    // This size is refused by its value: the error is about the size, although the stream holds no
    // script bytes either.
    WriteVarInt<CDataStream, uint64_t>(huge, 0xFFFFFFFFFFULL);
    EXPECT_EQ(ReadScriptError(Hex(huge), script), "CCompressedScript::Unserialize(): script size too large");

    // A long raw script still reads in several steps.
    const std::string longHex(2 * 200000, 'e');
    CScript longScript = ScriptFromHex(longHex);
    CScript back;
    EXPECT_EQ(ReadScriptError(StoredScript(longScript), back), "");
    EXPECT_EQ(back, longScript);
}

TEST_F(CompressorTest, OutputForm)
{
    CTxOut out(50 * 100000000LL, ScriptFromHex("76a914" + std::string(40, 'b') + "88ac"));
    CDataStream s(SER_DISK, NODE_CLIENT_VERSION);
    s << CCompressedTxOut(out);
    // Amount code 50, the key hash form, unlock height 0, the default reserve "vesk".
    EXPECT_EQ(Hex(s), "32" "00" + std::string(40, 'b') + "0000000000000000" "04" "7665736b");

    out.nUnlockedHeight = -2;
    out.vReserve = {1, 2, 3};
    CDataStream t(SER_DISK, NODE_CLIENT_VERSION);
    t << CCompressedTxOut(out);
    // Amount, form code and hash take 1 + 1 + 20 bytes, so the height starts at hex digit 44. It
    // is a signed 64-bit number, low byte first, which makes -2 an fe followed by seven ff.
    EXPECT_EQ(Hex(t).substr(44), "feffffffffffffff" "03" "010203");
    CTxOut back;
    CCompressedTxOut wrapped(back);
    // Hex works on a copy of the bytes, so t is still unread here.
    t >> wrapped;
    EXPECT_EQ(back.nValue, out.nValue);
    EXPECT_EQ(back.scriptPubKey, out.scriptPubKey);
    EXPECT_EQ(back.nUnlockedHeight, -2);
    EXPECT_EQ(back.vReserve, out.vReserve);

    // Ending inside the reserve fails.
    std::vector<unsigned char> cut = DecodeHexString(Hex(s));
    // The length byte still says 4 while only three reserve bytes remain.
    cut.pop_back();
    CDataStream shortStream(cut, SER_DISK, NODE_CLIENT_VERSION);
    CTxOut partial;
    CCompressedTxOut partialWrapped(partial);
    EXPECT_THROW(shortStream >> partialWrapped, std::ios_base::failure);
}
