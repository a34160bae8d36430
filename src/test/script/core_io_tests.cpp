/*
 * Checks the conversions between text or JSON and hashes, scripts, transactions and blocks, in
 * both directions. Reading tests feed in good and bad text and expect a value, a thrown message or
 * a false return with the target left as it was. Writing tests compare output with literal text
 * and, for short script text and transaction hex, read it back to prove that no byte was lost.
 * Expected transaction hex comes straight from the stream serializer, so an encoder and decoder
 * that share the same mistake still fail. The script and transaction JSON tests select the main
 * chain before they convert.
 */
#include <script/core_io.h>

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <primitives/block.h>
#include <primitives/script.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <script/standard.h>
#include <util/strencodings.h>

#include <univalue.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;


// Serializes through the stream rather than through EncodeTransactionHex, which gives the tests of
// both decoder and encoder an independent reference.
std::string HexOf(const CTransaction& tx)
{
    CDataStream ss(SER_NETWORK, TX_PROTOCOL_VERSION);
    ss << tx;
    return ToHex(ss.begin(), ss.end());
}

// Builds the same one-input, one-output transaction on each call, varying only the version.
// Versions above 100 serialize the output's unlock height and reserve bytes; at 100 both stay out
// of the hex, so a decoded copy shows defaults in their place.
CTransaction SampleTx(int32_t version)
{
    CMutableTransaction mtx;
    mtx.nVersion = version;
    mtx.vin.emplace_back(uint256S("ab"), 2, CScript() << OP_1, 7);
    mtx.vout.emplace_back(300, CScript() << OP_DUP, 11);
    // These two bytes take three in the serialized form, 02 01 02, because a length byte goes
    // first.
    mtx.vout[0].vReserve = {0x01, 0x02};
    mtx.nLockTime = 5;
    return CTransaction(mtx);
}

// Turns a throw into a comparable string. Only std::runtime_error is caught, so an exception of an
// unrelated type escapes and fails the test. The marker for a call that did not throw differs from
// every message expected here.
template <typename F>
std::string ErrorOf(F f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

// --- hashes and hex -------------------------------------------------------------------------

TEST(CoreRead, ParseHashText)
{
    // Short text is padded with zeros on the left, so "ab" is the number 0xab and not a prefix of
    // the hash.
    EXPECT_EQ(ParseHashText("ab", "h").ToString(), std::string(62, '0') + "ab");
    EXPECT_EQ(ParseHashText("AB", "h").ToString(), std::string(62, '0') + "ab");
    const std::string full = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    EXPECT_EQ(ParseHashText(full, "h").ToString(), full);
    // Only the last 64 digits count.
    EXPECT_EQ(ParseHashText("99" + full, "h").ToString(), full);
    // The last two digits are the lowest stored byte.
    EXPECT_EQ(ParseHashText("0102", "h").begin()[0], 0x02);
    EXPECT_EQ(ParseHashText("0102", "h").begin()[1], 0x01);

    // Text is refused when it is empty, has an odd number of digits, carries a 0x prefix or holds
    // a space. The message quotes both the caller's name for the field and the text as given.
    const struct {
        std::string text;
        std::string name;
        std::string error;
    } bad[] = {
        {"xyz", "txid", "txid must be hexadecimal string (not 'xyz')"},
        {"", "hash", "hash must be hexadecimal string (not '')"},
        {"abc", "x", "x must be hexadecimal string (not 'abc')"},
        {"0xab", "x", "x must be hexadecimal string (not '0xab')"},
        {"ab cd", "x", "x must be hexadecimal string (not 'ab cd')"},
        {" ab", "x", "x must be hexadecimal string (not ' ab')"},
    };
    for (const auto& c : bad) EXPECT_EQ(ErrorOf([&] { ParseHashText(c.text, c.name); }), c.error);
}

TEST(CoreRead, ParseFromJson)
{
    EXPECT_EQ(ParseHashFromJson(UniValue("0a"), "h").ToString(), std::string(62, '0') + "0a");
    // A JSON value that is not a string is handled as empty text, so the message quotes '' and not
    // 5.
    EXPECT_EQ(ErrorOf([] { ParseHashFromJson(UniValue(5), "blockhash"); }),
              "blockhash must be hexadecimal string (not '')");
    EXPECT_EQ(ErrorOf([] { ParseHashFromJson(UniValue(UniValue::VOBJ), "b"); }), "b must be hexadecimal string (not '')");

    // Plain data keeps its bytes in the order written, unlike a hash, whose last two digits become
    // the first stored byte.
    EXPECT_EQ(ParseHexFromJson(UniValue("00ff10"), "data"), Bytes({0x00, 0xff, 0x10}));
    EXPECT_EQ(ErrorOf([] { ParseHexFromJson(UniValue("0g"), "data"); }), "data must be hexadecimal string (not '0g')");
    EXPECT_EQ(ErrorOf([] { ParseHexFromJson(UniValue(), "data"); }), "data must be hexadecimal string (not '')");
}

// --- script text ----------------------------------------------------------------------------

TEST(CoreRead, ParseScriptTextWords)
{
    // Numbers become the shortest push: -1 and 1 to 16 have opcodes of their own, 17 is 01 11, and
    // -2 is 01 82 with the top bit as sign. 128 needs 02 80 00, since a lone 80 would carry the
    // sign bit. Values beyond 64 bits are clamped: 99999999999999999999 gives 2^63-1, and the
    // lowest value takes nine bytes to make room for its sign. A 0x word is copied in raw with no
    // push opcode added, which is why 0x14 stands before the 20 bytes it pushes.
    const struct {
        std::string text;
        std::string hex;
    } cases[] = {
        {"", ""},
        {"   \t\n ", ""},
        {"0", "00"},
        {"-0", "00"},
        {"-", "00"},
        {"-1", "4f"},
        {"1", "51"},
        {"16", "60"},
        {"17", "0111"},
        {"-2", "0182"},
        {"127", "017f"},
        {"128", "028000"},
        {"-128", "028080"},
        {"255", "02ff00"},
        {"256", "020001"},
        {"007", "57"},
        {"99999999999999999999", "08ffffffffffffff7f"},
        {"-99999999999999999999", "09000000000000008080"},
        {"-9223372036854775808", "09000000000000008080"},
        {"0x00", "00"},
        {"0x5176", "5176"},
        {"0xAbCd", "abcd"},
        {"'abc'", "03616263"},
        {"''", "00"},
        {"DUP", "76"},
        {"OP_DUP", "76"},
        {"CHECKLOCKTIMEVERIFY", "b1"},
        {"OP_CHECKSEQUENCEVERIFY", "b2"},
        {"RESERVED", "50"},
        {"OP_RESERVED", "50"},
        {"1ADD", "8b"},
        {"NOP10", "b9"},
        {"NOP", "61"},
        {"DUP  HASH160\t0x14 0x0102030405060708090a0b0c0d0e0f1011121314\nEQUALVERIFY CHECKSIG",
         "76a9140102030405060708090a0b0c0d0e0f101112131488ac"},
        {" 1 2 ", "5152"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToHex(ParseScriptText(c.text)), c.hex) << "'" << c.text << "'";

    // Quoted data of 80 bytes goes out as OP_PUSHDATA1.
    EXPECT_EQ(ToHex(ParseScriptText("'" + std::string(80, 'z') + "'")), "4c50" + ToHex(Bytes(80, 'z')));
}

TEST(CoreRead, ParseScriptTextRefusals)
{
    // One bad word refuses the whole script, as "1 2 x" shows. Words are split at white space
    // before quotes are looked at, so 'a b' becomes two halves with unmatched quotes. A carriage
    // return does not separate words, though tab and newline do. Small numbers are written as
    // digits, so OP_0 and OP_1 are unknown names.
    for (const char* text : {"+5", "--5", "0x", "0x0", "0X00", "0xzz", "'", "'a b'", "'a", "dup", "NOP2", "OP_NOP2",
                                   "NOP3", "OP_0", "OP_1", "TRUE", "OP_PUSHDATA1", "PUSHDATA1", "OP_INVALIDOPCODE",
                                   "OP_UNKNOWN", "OP_DUP\r", "1 2 x", "5a", "1.5"}) {
        EXPECT_EQ(ErrorOf([&] { ParseScriptText(text); }), "script parse error") << text;
    }
}

// --- transactions and blocks from hex -------------------------------------------------------

TEST(CoreRead, DecodeTransactionHex)
{
    for (int32_t version : {100, 101, 103}) {
        const CTransaction tx = SampleTx(version);
        const std::string hex = HexOf(tx);
        CTransaction out;
        ASSERT_TRUE(DecodeTransactionHex(out, hex)) << version;
        EXPECT_EQ(out.GetHash(), tx.GetHash());
        EXPECT_EQ(HexOf(out), hex);
        // At version 100 the 11 set by SampleTx never reaches the hex, so the decoder reports 0
        // and the default reserve bytes.
        EXPECT_EQ(out.vout[0].nUnlockedHeight, version > 100 ? 11 : 0);
        EXPECT_EQ(out.vout[0].vReserve, version > 100 ? Bytes({0x01, 0x02}) : Bytes({'v', 'e', 's', 'k'}));

        // Trailing bytes are ignored; upper-case digits are hex too.
        CTransaction extra;
        ASSERT_TRUE(DecodeTransactionHex(extra, hex + "deadbeef"));
        EXPECT_EQ(extra.GetHash(), tx.GetHash());
        CTransaction upper;
        std::string up = hex;
        for (char& c : up) c = char(toupper(c));
        ASSERT_TRUE(DecodeTransactionHex(upper, up));
        EXPECT_EQ(upper.GetHash(), tx.GetHash());
    }

    const CTransaction original = SampleTx(103);
    const std::string hex = HexOf(original);
    // In order: nothing at all, an odd digit count, a missing last byte, a leading space, a space
    // inside, and a stop after five bytes. In the forged case 67000000 is version 103, 00 means no
    // inputs, and fe announces a four-byte little-endian count, 00 00 00 02, or 33554432 outputs
    // with just two bytes behind it.
    for (const std::string& bad : {std::string(), hex.substr(1), hex.substr(0, hex.size() - 2), " " + hex,
                                  hex.substr(0, 20) + " " + hex.substr(20), hex.substr(0, 10),
                                  // a forged output count of 2^25 after the inputs
                                  std::string("67000000") + "00" + "fe00000002" + "0000"}) {
        // The target starts as a valid transaction so that a partial write by a failed decode
        // would show, both in its hash and in its serialized bytes.
        CTransaction target = SampleTx(101);
        const uint256 before = target.GetHash();
        EXPECT_FALSE(DecodeTransactionHex(target, bad)) << bad;
        EXPECT_EQ(target.GetHash(), before);
        EXPECT_EQ(HexOf(target), HexOf(SampleTx(101)));
    }
}

TEST(CoreRead, DecodeBlockHex)
{
    CBlock block;
    block.nVersion = 7;
    block.nNonce = 3;
    block.vtx = {SampleTx(103), SampleTx(100)};
    CDataStream ss(SER_NETWORK, TX_PROTOCOL_VERSION);
    ss << block;
    const std::string hex = ToHex(ss.begin(), ss.end());

    CBlock out;
    // Neither this flag nor the payee below is part of the block's hex, so they are set here to
    // show whether decoding disturbs them.
    out.fBlockChecked = true;
    out.txoutMasternodePayee = CTxOut(5, CScript());
    ASSERT_TRUE(DecodeBlockHex(out, hex + "00"));
    EXPECT_EQ(out.GetHash(), block.GetHash());
    ASSERT_EQ(out.vtx.size(), 2u);
    EXPECT_EQ(out.vtx[0].GetHash(), block.vtx[0].GetHash());
    EXPECT_EQ(out.vtx[1].GetHash(), block.vtx[1].GetHash());
    // Only the header and the transactions are replaced.
    EXPECT_TRUE(out.fBlockChecked);
    EXPECT_EQ(out.txoutMasternodePayee.nValue, 5);

    // A header is 80 bytes, hence 160 digits. On its own it is refused because the transaction
    // count is missing; with one 00 byte added it is a complete block of zero transactions.
    const std::string header = hex.substr(0, 160);
    CBlock headerOnly;
    EXPECT_FALSE(DecodeBlockHex(headerOnly, header));
    CBlock noTx;
    // The block starts with a transaction so that the empty list read from the hex has something
    // to replace.
    noTx.vtx.push_back(SampleTx(103));
    ASSERT_TRUE(DecodeBlockHex(noTx, header + "00"));
    EXPECT_TRUE(noTx.vtx.empty());
    EXPECT_EQ(noTx.nNonce, 3u);

    CBlock target;
    target.nNonce = 77;
    // Cutting the last byte damages the final transaction while the header, with its nonce of 3,
    // is still readable. The nonce staying at 77 shows that a readable header is not handed over
    // when a later part fails.
    EXPECT_FALSE(DecodeBlockHex(target, hex.substr(0, hex.size() - 2)));
    EXPECT_FALSE(DecodeBlockHex(target, "zz"));
    EXPECT_EQ(target.nNonce, 77u);
}

// --- script text ----------------------------------------------------------------------------

namespace {

// Takes the bytes as the script itself, with no push opcode added, so truncated pushes and
// unassigned opcodes can be built.
CScript S(const std::string& hex)
{
    const std::vector<unsigned char> b = DecodeHexString(hex);
    return CScript(b);
}

// A strict DER signature with one-byte R and S, then the hash type.
std::string DerSig(const std::string& hashType) { return "3006020101020101" + hashType; }

} // namespace

TEST(CoreWrite, AsmAndShortText)
{
    const std::string h20 = "0102030405060708090a0b0c0d0e0f1011121314";
    // Asm text reads pushes of up to four bytes as little-endian numbers with a sign bit: ffffffff
    // is -2147483647, and aa is -42 because 0x2a is 42. Longer pushes appear as hex. Short text
    // must keep the exact encoding instead, so the empty push 4c00 stays raw, as "0" would read
    // back as 00. In 5103aabb the push asks for three bytes and finds two: asm says [error], short
    // text dumps the rest raw.
    const struct {
        std::string script;
        std::string asmText;
        std::string shortText;
    } cases[] = {
        {"", "", ""},
        {"004f5160", "0 -1 1 16", "0 -1 1 16"},
        {"04ffffffff", "-2147483647", "0x04 0xffffffff"},
        {"04ffffff7f", "2147483647", "0x04 0xffffff7f"},
        {"0180", "0", "0x01 0x80"},
        {"0181", "-1", "0x01 0x81"},
        {"0100", "0", "0x01 0x00"},
        {"050102030405", "0102030405", "0x05 0x0102030405"},
        {"4c00", "0", "0x4c00"},
        {"4d0000", "0", "0x4d0000"},
        {"4e00000000", "0", "0x4e00000000"},
        {"4c0101", "1", "0x4c01 0x01"},
        {"4d0100aa", "-42", "0x4d0100 0xaa"},
        {"764c", "OP_DUP [error]", "DUP 0x4c"},
        {"4c", "[error]", "0x4c"},
        {"5103aabb", "1 [error]", "1 0x03aabb"},
        {"b1", "OP_CHECKLOCKTIMEVERIFY", "CHECKLOCKTIMEVERIFY"},
        {"b2", "OP_CHECKSEQUENCEVERIFY", "CHECKSEQUENCEVERIFY"},
        {"b0b9", "OP_NOP1 OP_NOP10", "NOP1 NOP10"},
        {"61", "OP_NOP", "NOP"},
        {"ba", "OP_UNKNOWN", "0xba"},
        {"ff", "OP_INVALIDOPCODE", "0xff"},
        {"50", "OP_RESERVED", "0x50"},
        {"89", "OP_RESERVED1", "RESERVED1"},
        {"76a914" + h20 + "88ac", "OP_DUP OP_HASH160 " + h20 + " OP_EQUALVERIFY OP_CHECKSIG",
         "DUP HASH160 0x14 0x" + h20 + " EQUALVERIFY CHECKSIG"},
    };
    for (const auto& c : cases) {
        const CScript s = S(c.script);
        EXPECT_EQ(ScriptToAsmText(s), c.asmText) << c.script;
        // No push in the table is a signature, so asking for hash type decoding must change
        // nothing.
        EXPECT_EQ(ScriptToAsmText(s, true), c.asmText) << c.script;
        EXPECT_EQ(ScriptToShortText(s), c.shortText) << c.script;
        // The short text has to give back the same bytes, including broken tails and pushes that
        // are longer than they need to be.
        EXPECT_EQ(ToHex(ParseScriptText(ScriptToShortText(s))), c.script) << c.script;
    }
}

TEST(CoreWrite, ShortTextReadsBackForAnyScript)
{
    // A fixed pseudo-random walk over scripts of every shape, unreadable tails included.
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    // An xorshift generator: the fixed seed makes a failure repeatable. The state must not start
    // at zero, because shifts and xors would then leave it at zero forever.
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 3000; i++) {
        // Lengths run from 0 to 39, so the empty script is covered too.
        std::vector<unsigned char> bytes(next() % 40);
        for (unsigned char& b : bytes) {
            // One draw decides both things from separate bits: the low two pick a push opcode, 4c
            // to 4e, about one time in four, and higher bits supply the byte.
            const uint64_t r = next();
            // Bias towards the push opcodes, where the text forms differ most.
            b = (r & 3) == 0 ? uint8_t(0x4c + (r >> 8) % 3) : uint8_t(r >> 16);
        }
        const CScript s(bytes);
        const std::string text = ScriptToShortText(s);
        ASSERT_EQ(ToHex(ParseScriptText(text)), ToHex(bytes)) << text;
        (void)ScriptToAsmText(s, true);
    }
}

TEST(CoreWrite, SighashDecodingNeverTouchesNonSignatures)
{
    // Every case asks for decoding and fails one condition for it. The prefix 09 pushes eight
    // signature bytes and one hash type byte. The last case ends in 01, a valid hash type, but its
    // four bytes are still shown as the number 0x01030201, which is 16974337.
    const struct {
        std::string script;
        std::string decoded;
    } cases[] = {
        // The last byte is no hash type.
        {"09" + DerSig("04"), DerSig("04")},
        // Not DER: the leading byte is not 0x30.
        {"09" "3106020101020101" "81", "3106020101020101" "81"},
        // A data carrier's pushes are data.
        {"6a09" + DerSig("01"), "OP_RETURN " + DerSig("01")},
        // Only pushes of more than four bytes are candidates.
        {"0401020301", "16974337"},
    };
    for (const auto& c : cases) EXPECT_EQ(ScriptToAsmText(S(c.script), true), c.decoded) << c.script;
}

TEST(CoreWrite, SighashDecodingOfSignatures)
{
    // The last byte is taken off the hex and shown as a name. Bit 0x80 adds ANYONECANPAY to the
    // base type, so 0x83 is SINGLE with that flag.
    const struct {
        std::string hashType;
        std::string suffix;
    } cases[] = {
        {"01", "[ALL]"}, {"81", "[ALL|ANYONECANPAY]"}, {"02", "[NONE]"}, {"82", "[NONE|ANYONECANPAY]"},
        {"03", "[SINGLE]"}, {"83", "[SINGLE|ANYONECANPAY]"},
    };
    for (const auto& c : cases) {
        const CScript s = S("09" + DerSig(c.hashType));
        EXPECT_EQ(ScriptToAsmText(s, true), "3006020101020101" + c.suffix) << c.hashType;
        // Without the flag the same push stays plain hex, with the hash type byte in place.
        EXPECT_EQ(ScriptToAsmText(s, false), DerSig(c.hashType)) << c.hashType;
    }
    // Ties the number of known names to the six cases above, so a name added later also calls for
    // a case here.
    EXPECT_EQ(SigHashTypeNames().size(), 6u);
}

TEST(CoreWrite, TransactionHex)
{
    for (int32_t version : {100, 101}) {
        const CTransaction tx = SampleTx(version);
        EXPECT_EQ(EncodeTransactionHex(tx), HexOf(tx));
        CTransaction back;
        ASSERT_TRUE(DecodeTransactionHex(back, EncodeTransactionHex(tx)));
        EXPECT_EQ(back.GetHash(), tx.GetHash());
    }
    // Version 101 adds the 8 unlock-height bytes and the 3 reserve bytes of its one output.
    EXPECT_EQ(EncodeTransactionHex(SampleTx(101)).size(), EncodeTransactionHex(SampleTx(100)).size() + 2 * 11);
    // A default transaction has version 103, which is 0x67, then a zero input count, a zero output
    // count and a zero lock time: ten bytes.
    EXPECT_EQ(EncodeTransactionHex(CTransaction()), "67000000" "00" "00" "00000000");
}

// --- JSON --------------------------------------------------------------------------------------

namespace {

// Gives the expected address for a key hash. A chain must be selected first, since the prefix of
// an address belongs to its chain.
std::string AddressOf(const CKeyID& id)
{
    CBase58Address a;
    a.SetKeyId(id);
    return a.ToString();
}

// Keys come back in the order they were added, so comparing the lists pins the order of the JSON
// fields as well as their presence.
std::vector<std::string> Keys(const UniValue& obj) { return obj.getKeys(); }

} // namespace

TEST(CoreWrite, ScriptJson)
{
    SelectChainParams("main");
    const std::vector<unsigned char> h20(20, 0x42);
    const CScript p2pkh = CScript() << OP_DUP << OP_HASH160 << h20 << OP_EQUALVERIFY << OP_CHECKSIG;
    UniValue o(UniValue::VOBJ);
    ScriptToJson(p2pkh, o, true);
    EXPECT_EQ(Keys(o), std::vector<std::string>({"asm", "hex", "reqSigs", "type", "addresses"}));
    EXPECT_EQ(o["asm"].get_str(), ScriptToAsmText(p2pkh));
    EXPECT_EQ(o["hex"].get_str(), ToHex(p2pkh));
    EXPECT_EQ(o["reqSigs"].get_int(), 1);
    EXPECT_EQ(o["type"].get_str(), "pubkeyhash");
    ASSERT_EQ(o["addresses"].size(), 1u);
    EXPECT_EQ(o["addresses"][0].get_str(), AddressOf(CKeyID(blob160(h20))));
    CKeyID back;
    // Reading the address back proves that it carries the original 20 bytes, beyond matching text
    // built by the same class.
    ASSERT_TRUE(CBase58Address(o["addresses"][0].get_str()).GetKeyId(back));
    EXPECT_EQ(back, CKeyID(blob160(h20)));

    // The keys reqSigs and addresses appear only when addresses can be extracted. A multisig whose
    // 33-byte keys start with 05 still has the multisig shape, but 05 is no valid prefix for a
    // compressed key, so both keys are left out. Without its leading OP_1 the same script is
    // nonstandard. Passing false drops the hex key alone.
    const struct {
        CScript script;
        bool hex;
        std::vector<std::string> keys;
        std::string type;
    } cases[] = {
        {CScript() << OP_RETURN << h20, true, {"asm", "hex", "type"}, "nulldata"},
        {CScript() << OP_RETURN << h20, false, {"asm", "type"}, "nulldata"},
        {CScript() << OP_NOP, true, {"asm", "hex", "type"}, "nonstandard"},
        {CScript() << std::vector<unsigned char>(33, 0x05) << OP_1 << OP_CHECKMULTISIG, true, {"asm", "hex", "type"},
         "nonstandard"},
        {CScript() << OP_1 << std::vector<unsigned char>(33, 0x05) << OP_1 << OP_CHECKMULTISIG, true,
         {"asm", "hex", "type"}, "multisig"},
        {CScript() << OP_HASH160 << h20 << OP_EQUAL, false, {"asm", "reqSigs", "type", "addresses"}, "scripthash"},
    };
    for (const auto& c : cases) {
        UniValue j(UniValue::VOBJ);
        ScriptToJson(c.script, j, c.hex);
        EXPECT_EQ(Keys(j), c.keys) << ToHex(c.script);
        EXPECT_EQ(j["type"].get_str(), c.type) << ToHex(c.script);
    }
}

TEST(CoreWrite, TransactionJson)
{
    SelectChainParams("main");
    CMutableTransaction mtx;
    mtx.nVersion = 101;
    mtx.vin.emplace_back(uint256S("ab"), 2, CScript() << OP_1, 7);
    mtx.vout.emplace_back(100000000, CScript() << OP_RETURN, 11);
    mtx.vout.emplace_back(123456789, CScript() << OP_TRUE);
    // A default output has the value -1, which prints as -0.00000001 and shows that the sign
    // survives when the whole part is zero.
    mtx.vout.emplace_back();
    // This is above 2147483647, so a writer that went through a signed 32-bit integer would print
    // a negative number.
    mtx.nLockTime = 4000000000u;
    const CTransaction tx(mtx);

    UniValue j(UniValue::VOBJ);
    // A null block hash means no block is known, and the blockhash key is then left out rather
    // than written as zeros.
    TransactionToJson(tx, uint256(), j);
    EXPECT_EQ(Keys(j), std::vector<std::string>({"txid", "version", "locktime", "vin", "vout", "hex"}));
    EXPECT_EQ(j["txid"].get_str(), tx.GetHash().ToString());
    EXPECT_EQ(j["hex"].get_str(), EncodeTransactionHex(tx));
    EXPECT_EQ(j["locktime"].write(), "4000000000");
    EXPECT_EQ(j["vin"].write(), "[{\"txid\":\"" + uint256S("ab").ToString() +
                                    "\",\"vout\":2,\"scriptSig\":{\"asm\":\"1\",\"hex\":\"51\"},\"sequence\":7}]");
    ASSERT_EQ(j["vout"].size(), 3u);
    // 100000000 units are 1.00: trailing zeros are cut, but two decimals stay. The reserve was
    // never set here, so its hex is the default bytes v, e, s, k.
    EXPECT_EQ(j["vout"][0].write(), "{\"value\":1.00,\"n\":0,\"scriptPubKey\":{\"asm\":\"OP_RETURN\",\"hex\":\"6a\","
                                    "\"type\":\"nulldata\"},\"unlockedHeight\":11,\"reserve\":\"7665736b\"}");
    EXPECT_EQ(j["vout"][1]["value"].write(), "1.23456789");
    EXPECT_EQ(j["vout"][2]["value"].write(), "-0.00000001");
    EXPECT_EQ(j["vout"][2]["unlockedHeight"].write(), "0");

    // Version 100: the same outputs without the fork keys.
    mtx.nVersion = 100;
    UniValue old(UniValue::VOBJ);
    TransactionToJson(CTransaction(mtx), uint256(), old);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(Keys(old["vout"][i]), std::vector<std::string>({"value", "n", "scriptPubKey"})) << i;
    }
    EXPECT_EQ(old["version"].write(), "100");

    UniValue withBlock(UniValue::VOBJ);
    TransactionToJson(tx, uint256S("01"), withBlock);
    // With a block given, blockhash goes in before hex, which stays last.
    EXPECT_EQ(Keys(withBlock), std::vector<std::string>({"txid", "version", "locktime", "vin", "vout", "blockhash", "hex"}));
    EXPECT_EQ(withBlock["blockhash"].get_str(), uint256S("01").ToString());
}

TEST(CoreWrite, CoinbaseInputJson)
{
    CMutableTransaction mtx;
    mtx.vin.emplace_back(COutPoint(), CScript() << OP_4 << OP_5);
    UniValue j(UniValue::VOBJ);
    TransactionToJson(CTransaction(mtx), uint256(), j);
    // The script of a coinbase input is arbitrary data, so it is written as bare hex, 54 for OP_4
    // and 55 for OP_5, with no asm text and no previous output. The default sequence is the
    // largest unsigned 32-bit value.
    EXPECT_EQ(j["vin"].write(), "[{\"coinbase\":\"5455\",\"sequence\":4294967295}]");
    EXPECT_EQ(j["vout"].write(), "[]");

    // Two null outpoints make no coinbase.
    mtx.vin.push_back(mtx.vin[0]);
    UniValue two(UniValue::VOBJ);
    TransactionToJson(CTransaction(mtx), uint256(), two);
    ASSERT_EQ(two["vin"].size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(Keys(two["vin"][i]), std::vector<std::string>({"txid", "vout", "scriptSig", "sequence"}));
        // The index of a null outpoint is 0xffffffff and must print as unsigned, not as -1.
        EXPECT_EQ(two["vin"][i]["vout"].write(), "4294967295");
    }
}
