/*
 * Pins down how scripts are read, classified and built, by comparing the library with tables of
 * literal scripts and expected results. The byte reader is tested first, since the solver walks
 * scripts with it. SolveScriptTemplate then sorts scripts into output types, the extract functions
 * turn scripts into destinations, and the builders go the other way, from destinations and keys
 * back to scripts. Output arguments are often filled with junk before a call, so a row also proves
 * what the function clears, writes or leaves alone. The keys and the hash shared by the tests are
 * constants, so the tests can run in any order.
 */
#include <script/standard.h>

#include <key/pubkey.h>
#include <primitives/script.h>
#include <primitives/uint256.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

// The same byte vector serves as script, key, hash and pushed data, so table rows can mix them
// freely.
typedef std::vector<unsigned char> Bytes;

// Copies a script into plain bytes, so that rows built with the << operator and rows written as
// raw bytes fit the same table column.
Bytes B(const CScript& s) { return Bytes(s.begin(), s.end()); }

// Keys are checked for their length and header only, so any bytes of the right shape do.
Bytes Key(unsigned char header, size_t size, unsigned char fill)
{
    // Parentheses matter here: braces would make a two-byte vector holding size and fill. The size
    // must be at least 1, because the next step overwrites the first byte.
    Bytes k(size, fill);
    k[0] = header;
    return k;
}

// Headers 0x02 and 0x03 go with 33 bytes and 0x04 with 65. The different fill bytes keep the keys
// distinct, so a swapped or lost key shows up in a comparison.
const Bytes K33 = Key(0x02, 33, 0x11);
const Bytes K33b = Key(0x03, 33, 0x22);
const Bytes K65 = Key(0x04, 65, 0x33);
const Bytes H20(20, 0x44);

blob160 Hash160(const Bytes& b) { return Hash160OfBytes(b); }

} // namespace

// --- reading operations (the script byte reader the solver walks with) -------------------------

TEST(ScriptReading, ReadOpcode)
{
    // On failure the opcode is OP_INVALIDOPCODE, the data is empty, and endPos tells how far the
    // cursor got. It passes the opcode and a complete length field, but not a cut one:
    // OP_PUSHDATA1 promising 5 bytes with 4 left stops at 2, while OP_PUSHDATA2 with one length
    // byte stops at 1. The last row claims 0xffffffff bytes with one left, and must fail at 5
    // without the huge length upsetting the bounds check.
    const struct {
        Bytes script;
        bool ok;
        unsigned int opcode;
        size_t dataSize;
        size_t endPos;
    } cases[] = {
        {{}, false, OP_INVALIDOPCODE, 0, 0},
        {{OP_DUP}, true, OP_DUP, 0, 1},
        {{OP_0}, true, OP_0, 0, 1},
        {{0x02, 0xaa, 0xbb}, true, 0x02, 2, 3},
        {{0x02, 0xaa}, false, OP_INVALIDOPCODE, 0, 1},
        {{OP_PUSHDATA1}, false, OP_INVALIDOPCODE, 0, 1},
        {{OP_PUSHDATA1, 0x00}, true, OP_PUSHDATA1, 0, 2},
        {{OP_PUSHDATA1, 0x05, 1, 2, 3, 4}, false, OP_INVALIDOPCODE, 0, 2},
        {{OP_PUSHDATA2, 0x01}, false, OP_INVALIDOPCODE, 0, 1},
        {{OP_PUSHDATA2, 0x01, 0x00, 0x77}, true, OP_PUSHDATA2, 1, 4},
        {{OP_PUSHDATA4, 0x01, 0x00, 0x00}, false, OP_INVALIDOPCODE, 0, 1},
        {{OP_PUSHDATA4, 0x02, 0x00, 0x00, 0x00, 0x01, 0x02}, true, OP_PUSHDATA4, 2, 7},
        {{OP_PUSHDATA4, 0xff, 0xff, 0xff, 0xff, 0x01}, false, OP_INVALIDOPCODE, 0, 5},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const CScript s(cases[i].script);
        CScript::const_iterator pc = s.begin();
        OpcodeType op;
        // Two stale bytes go in, so an expected size of 0 proves that the reader empties the
        // vector, on failure as well.
        Bytes data{9, 9};
        EXPECT_EQ(s.ReadOpcode(pc, op, data), cases[i].ok) << i;
        EXPECT_EQ(unsigned(op), cases[i].opcode) << i;
        EXPECT_EQ(data.size(), cases[i].dataSize) << i;
        EXPECT_EQ(size_t(pc - s.begin()), cases[i].endPos) << i;
        // The form without data moves the same way.
        CScript::const_iterator pc2 = s.begin();
        OpcodeType op2;
        EXPECT_EQ(s.ReadOpcode(pc2, op2), cases[i].ok) << i;
        EXPECT_EQ(pc2, pc) << i;
        EXPECT_EQ(op2, op) << i;
    }

    // 0x4b and 75 bytes: one push of 75 bytes.
    Bytes big{0x4b};
    // 0x4b is 75, the longest push whose opcode is itself the length; one byte more needs
    // OP_PUSHDATA1.
    big.insert(big.end(), 75, 0x01);
    const CScript s(big);
    CScript::const_iterator pc = s.begin();
    OpcodeType op;
    Bytes data;
    ASSERT_TRUE(s.ReadOpcode(pc, op, data));
    EXPECT_EQ(data, Bytes(75, 0x01));
    EXPECT_EQ(pc, s.end());
}

// Checks the two shape predicates side by side, since a script can satisfy one, the other or
// neither.
TEST(ScriptReading, ShapeTests)
{
    // The fourth row has 19 hash bytes and a trailing OP_NOP, so it is 23 bytes long like a real
    // pay-to-script-hash script (1 + 1 + 20 + 1). It must fail on its contents, not its size.
    // OP_RESERVED counts as a push because its opcode lies below OP_16. An empty script is
    // push-only, but one whose last push is cut short is not.
    const struct {
        Bytes script;
        bool p2sh;
        bool pushOnly;
    } cases[] = {
        {{}, false, true},
        {B(CScript() << OP_HASH160 << H20 << OP_EQUAL), true, false},
        {B(CScript() << OP_HASH160 << H20 << OP_EQUAL << OP_NOP), false, false},
        {B(CScript() << OP_HASH160 << Bytes(19, 1) << OP_EQUAL << OP_NOP), false, false},
        {B(CScript() << OP_1NEGATE << OP_RESERVED << OP_16 << K33), false, true},
        {B(CScript() << OP_1 << OP_NOP), false, false},
        {{0x05, 0x01}, false, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const CScript s(cases[i].script);
        EXPECT_EQ(s.IsPayToScriptHash(), cases[i].p2sh) << i;
        EXPECT_EQ(s.IsPushOnly(), cases[i].pushOnly) << i;
    }
    const CScript carrier = CScript() << OP_RETURN << OP_1;
    EXPECT_FALSE(carrier.IsPushOnly());
    // Starting one byte in skips OP_RETURN, so only the data after it is judged.
    EXPECT_TRUE(carrier.IsPushOnly(carrier.begin() + 1));
}

// --- the solver ---------------------------------------------------------------------------------

TEST(ScriptStandard, OutputTypeNames)
{
    // Types are written as plain numbers so that the enumerator values are pinned along with the
    // names, and so that values outside the enum can be tried below.
    const struct {
        int type;
        const char* name;
    } cases[] = {
        {0, "nonstandard"}, {1, "pubkey"}, {2, "pubkeyhash"}, {3, "scripthash"}, {4, "multisig"}, {5, "nulldata"},
    };
    // EXPECT_STREQ compares the text; EXPECT_EQ on two char pointers would compare addresses.
    for (const auto& c : cases) EXPECT_STREQ(GetOutputTypeName(OutputType(c.type)), c.name);
    // One past either end of the range gives a null pointer rather than a fallback name, so
    // callers have to allow for it.
    EXPECT_EQ(GetOutputTypeName(OutputType(6)), nullptr);
    EXPECT_EQ(GetOutputTypeName(OutputType(-1)), nullptr);
}

// For every template, checks a matching script and near misses, including what is left in the
// outputs when solving fails.
TEST(ScriptStandard, Templates)
{
    // 0x21 announces 33 more bytes and none follow, so the reader fails in the middle of the key
    // list.
    Bytes cutKeys = B(CScript() << OP_1 << K33);
    cutKeys.push_back(0x21); // a key push that runs past the end
    // A false result does not imply OUTPUT_NONSTANDARD. A script with the multisig shape but
    // impossible counts, such as 2-of-1, fails with type OUTPUT_MULTISIG and its solutions filled
    // in. Multisig solutions hold the required count as one byte, the keys in script order, then
    // the key count. Three keys closed by OP_2 fail because the counts disagree. Key pushes are
    // matched by length, so a 33-byte key with header 0x04 still solves, while 32 and 66 bytes do
    // not. The 200-byte OP_RETURN row solves too: the solver applies no carrier size limit.
    const struct {
        const char* what;
        CScript script;
        bool solved;
        OutputType type;
        std::vector<Bytes> solutions;
    } cases[] = {
        {"p2sh", CScript() << OP_HASH160 << H20 << OP_EQUAL, true, OUTPUT_SCRIPTHASH, {H20}},
        {"p2sh + 1 byte", CScript() << OP_HASH160 << H20 << OP_EQUAL << OP_NOP, false, OUTPUT_NONSTANDARD, {}},
        {"p2pkh", CScript() << OP_DUP << OP_HASH160 << H20 << OP_EQUALVERIFY << OP_CHECKSIG, true, OUTPUT_PUBKEYHASH, {H20}},
        {"p2pkh 21-byte hash", CScript() << OP_DUP << OP_HASH160 << Bytes(21, 1) << OP_EQUALVERIFY << OP_CHECKSIG, false,
         OUTPUT_NONSTANDARD, {}},
        {"p2pkh + 1 byte", CScript() << OP_DUP << OP_HASH160 << H20 << OP_EQUALVERIFY << OP_CHECKSIG << OP_CHECKSIG, false,
         OUTPUT_NONSTANDARD, {}},
        {"p2pk 33", CScript() << K33 << OP_CHECKSIG, true, OUTPUT_PUBKEY, {K33}},
        {"p2pk 65", CScript() << K65 << OP_CHECKSIG, true, OUTPUT_PUBKEY, {K65}},
        {"p2pk malformed header", CScript() << Key(0x04, 33, 1) << OP_CHECKSIG, true, OUTPUT_PUBKEY, {Key(0x04, 33, 1)}},
        {"p2pk 32 bytes", CScript() << Bytes(32, 2) << OP_CHECKSIG, false, OUTPUT_NONSTANDARD, {}},
        {"p2pk 66 bytes", CScript() << Bytes(66, 2) << OP_CHECKSIG, false, OUTPUT_NONSTANDARD, {}},
        {"1-of-2", CScript() << OP_1 << K33 << K65 << OP_2 << OP_CHECKMULTISIG, true, OUTPUT_MULTISIG,
         {{1}, K33, K65, {2}}},
        {"3-of-3", CScript() << OP_3 << K33 << K33b << K65 << OP_3 << OP_CHECKMULTISIG, true, OUTPUT_MULTISIG,
         {{3}, K33, K33b, K65, {3}}},
        {"2 keys of 3 declared", CScript() << OP_2 << K33 << K33b << K65 << OP_2 << OP_CHECKMULTISIG, false, OUTPUT_MULTISIG,
         {{2}, K33, K33b, K65, {2}}},
        {"0-of-1", CScript() << OP_0 << K33 << OP_1 << OP_CHECKMULTISIG, false, OUTPUT_MULTISIG, {{0}, K33, {1}}},
        {"2-of-1", CScript() << OP_2 << K33 << OP_1 << OP_CHECKMULTISIG, false, OUTPUT_MULTISIG, {{2}, K33, {1}}},
        {"no keys", CScript() << OP_1 << OP_0 << OP_CHECKMULTISIG, false, OUTPUT_MULTISIG, {{1}, {0}}},
        {"multisig count not small", CScript() << OP_1 << K33 << OP_1NEGATE << OP_CHECKMULTISIG, false, OUTPUT_NONSTANDARD, {}},
        {"multisig cut key", CScript(cutKeys), false, OUTPUT_NONSTANDARD, {}},
        {"op_return", CScript() << OP_RETURN, true, OUTPUT_NULLDATA, {}},
        {"op_return pushes", CScript() << OP_RETURN << OP_1 << OP_16 << OP_1NEGATE << H20, true, OUTPUT_NULLDATA, {}},
        {"op_return 200 bytes", CScript() << OP_RETURN << Bytes(200, 7), true, OUTPUT_NULLDATA, {}},
        {"op_return dup", CScript() << OP_RETURN << OP_DUP, false, OUTPUT_NONSTANDARD, {}},
        {"op_return cut push", CScript(Bytes{OP_RETURN, 0x05, 0x01}), false, OUTPUT_NONSTANDARD, {}},
        {"empty", CScript(), false, OUTPUT_NONSTANDARD, {}},
        {"lone checksig", CScript() << OP_CHECKSIG, false, OUTPUT_NONSTANDARD, {}},
    };
    for (const auto& c : cases) {
        OutputType type = OUTPUT_NULLDATA;
        // A leftover entry shows that old solutions are dropped even when nothing matches.
        std::vector<Bytes> solutions{{1, 2, 3}};
        EXPECT_EQ(SolveScriptTemplate(c.script, type, solutions), c.solved) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(solutions, c.solutions) << c.what;
    }
}

// --- destinations -------------------------------------------------------------------------------

TEST(ScriptStandard, ExtractDestination)
{
    CTxDestination dest;
    // A public key script yields the hash of its key, so it gives the same kind of destination as
    // a key hash script. Solving is not enough here: the key with the bad header solves as
    // OUTPUT_PUBKEY above, yet has no destination. Multisig is refused because it has no single
    // one.
    const struct {
        const char* what;
        CScript script;
        bool ok;
        CTxDestination dest;
    } cases[] = {
        {"p2pkh", CScript() << OP_DUP << OP_HASH160 << H20 << OP_EQUALVERIFY << OP_CHECKSIG, true, CKeyID(blob160(H20))},
        {"p2sh", CScript() << OP_HASH160 << H20 << OP_EQUAL, true, CScriptID(blob160(H20))},
        {"p2pk", CScript() << K33 << OP_CHECKSIG, true, CKeyID(Hash160(K33))},
        {"p2pk 65", CScript() << K65 << OP_CHECKSIG, true, CKeyID(Hash160(K65))},
        {"p2pk bad header", CScript() << Key(0x04, 33, 1) << OP_CHECKSIG, false, CNoDestination()},
        {"multisig", CScript() << OP_1 << K33 << OP_1 << OP_CHECKMULTISIG, false, CNoDestination()},
        {"nulldata", CScript() << OP_RETURN, false, CNoDestination()},
        {"nonstandard", CScript() << OP_DUP, false, CNoDestination()},
    };
    for (const auto& c : cases) {
        // Reset for each row, or a failing row would still hold the destination of the row before
        // it.
        dest = CNoDestination();
        EXPECT_EQ(ExtractScriptDestination(c.script, dest), c.ok) << c.what;
        EXPECT_TRUE(dest == c.dest) << c.what;
    }
    // A failure leaves the destination as it was.
    dest = CKeyID(blob160(H20));
    EXPECT_FALSE(ExtractScriptDestination(CScript() << OP_RETURN, dest));
    EXPECT_TRUE(dest == CTxDestination(CKeyID(blob160(H20))));
}

// Covers the variant that returns a list of destinations together with the type and the number of
// signatures needed.
TEST(ScriptStandard, ExtractDestinations)
{
    // The length suits a public key but the header does not, so the solver accepts it and the key
    // check rejects it.
    const Bytes bad33 = Key(0x05, 33, 0x55);
    // Malformed keys are left out of the list without lowering the required count: 2-of-3 with one
    // bad key still reports 2, with two destinations. If no key is usable the call fails, but type
    // and required have been written by then. When solving itself fails, or the script is
    // OUTPUT_NULLDATA, required stays untouched.
    const struct {
        const char* what;
        CScript script;
        bool ok;
        OutputType type;
        int required; // -1: not written
        std::vector<CTxDestination> dests;
    } cases[] = {
        {"p2pkh", CScript() << OP_DUP << OP_HASH160 << H20 << OP_EQUALVERIFY << OP_CHECKSIG, true, OUTPUT_PUBKEYHASH, 1,
         {CKeyID(blob160(H20))}},
        {"p2sh", CScript() << OP_HASH160 << H20 << OP_EQUAL, true, OUTPUT_SCRIPTHASH, 1, {CScriptID(blob160(H20))}},
        {"p2pk", CScript() << K33 << OP_CHECKSIG, true, OUTPUT_PUBKEY, 1, {CKeyID(Hash160(K33))}},
        {"p2pk malformed", CScript() << bad33 << OP_CHECKSIG, false, OUTPUT_PUBKEY, 1, {}},
        {"2-of-3 one malformed", CScript() << OP_2 << K33 << bad33 << K65 << OP_3 << OP_CHECKMULTISIG, true, OUTPUT_MULTISIG,
         2, {CKeyID(Hash160(K33)), CKeyID(Hash160(K65))}},
        {"1-of-1 header 03", CScript() << OP_1 << K33b << OP_1 << OP_CHECKMULTISIG, true, OUTPUT_MULTISIG, 1,
         {CKeyID(Hash160(K33b))}},
        {"1-of-1 all malformed", CScript() << OP_1 << bad33 << OP_1 << OP_CHECKMULTISIG, false, OUTPUT_MULTISIG, 1, {}},
        {"bad multisig", CScript() << OP_2 << K33 << OP_1 << OP_CHECKMULTISIG, false, OUTPUT_MULTISIG, -1, {}},
        {"nulldata", CScript() << OP_RETURN << H20, false, OUTPUT_NULLDATA, -1, {}},
        {"nonstandard", CScript() << OP_NOP, false, OUTPUT_NONSTANDARD, -1, {}},
    };
    for (const auto& c : cases) {
        OutputType type = OUTPUT_NULLDATA;
        // The stale entry must disappear in the rows that expect an empty list.
        std::vector<CTxDestination> dests{CKeyID()};
        int required = -1;
        EXPECT_EQ(ExtractScriptDestinations(c.script, type, dests, required), c.ok) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(required, c.required) << c.what;
        EXPECT_TRUE(dests == c.dests) << c.what;
    }
}

// --- builders -------------------------------------------------------------------------------------

TEST(ScriptStandard, BuildForDestination)
{
    const CKeyID id{blob160(H20)};
    const CScriptID sid(blob160(Bytes(20, 0x66)));
    // The hex spells OP_DUP (76), OP_HASH160 (a9), a 20-byte push (14), the hash, OP_EQUALVERIFY
    // (88) and OP_CHECKSIG (ac).
    EXPECT_EQ(ToHex(BuildScriptForDestination(id)), "76a914" + ToHex(H20) + "88ac");
    EXPECT_EQ(ToHex(BuildScriptForDestination(sid)), "a914" + ToHex(Bytes(20, 0x66)) + "87");
    // There is no error signal for a missing destination: the caller gets an empty script and has
    // to notice it.
    EXPECT_TRUE(BuildScriptForDestination(CNoDestination()).empty());

    // Building and extracting must be inverse for both kinds, so a key hash never comes back as a
    // script hash.
    for (const CTxDestination& d : {CTxDestination(id), CTxDestination(sid)}) {
        CTxDestination back;
        ASSERT_TRUE(ExtractScriptDestination(BuildScriptForDestination(d), back));
        EXPECT_TRUE(back == d);
    }
    EXPECT_FALSE(IsValidDestination(CNoDestination()));
    EXPECT_TRUE(IsValidDestination(id));
}

// Checks the key-based builders byte by byte, in hex.
TEST(ScriptStandard, BuildForKeys)
{
    EXPECT_EQ(ToHex(BuildScriptForPubKey(CPubKey(K33))), "21" + ToHex(K33) + "ac");
    EXPECT_EQ(ToHex(BuildScriptForPubKey(CPubKey(K65))), "41" + ToHex(K65) + "ac");
    // An invalid key is not refused; it becomes an empty push (00) before OP_CHECKSIG.
    EXPECT_EQ(ToHex(BuildScriptForPubKey(CPubKey())), "00ac");

    // The mixed order K33, K65, K33b shows that keys are written as given, not sorted. Sorting
    // would change the script and therefore its hash.
    const CScript ms = BuildScriptForMultisig(2, {CPubKey(K33), CPubKey(K65), CPubKey(K33b)});
    EXPECT_EQ(ToHex(ms), "52" "21" + ToHex(K33) + "41" + ToHex(K65) + "21" + ToHex(K33b) + "53" "ae");
    OutputType type;
    std::vector<Bytes> solutions;
    EXPECT_TRUE(SolveScriptTemplate(ms, type, solutions));
    EXPECT_EQ(type, OUTPUT_MULTISIG);
    // Zero of zero is within the builder's range, although the solver rejects a multisig without
    // keys.
    EXPECT_EQ(ToHex(BuildScriptForMultisig(0, {})), "0000ae");
    // Small numbers are encoded as 0x50 + n, so 16 gives 0x60, the last opcode of that kind.
    EXPECT_EQ(ToHex(BuildScriptForMultisig(16, std::vector<CPubKey>(16, CPubKey(K33)))).substr(0, 2), "60");
}

// Counts outside 0 to 16 abort the process instead of returning an error, so callers must check
// them first. The DeathTest suffix makes GoogleTest run this suite ahead of the ordinary ones.
TEST(ScriptStandardDeathTest, MultisigCountsOutOfRangeStop)
{
    const std::vector<CPubKey> seventeen(17, CPubKey(K33));
    // The first call has too many keys, the other two a bad required count. All must stop with the
    // same condition in the error output.
    EXPECT_DEATH(BuildScriptForMultisig(1, seventeen), "n >= 0 && n <= 16");
    EXPECT_DEATH(BuildScriptForMultisig(17, {CPubKey(K33)}), "n >= 0 && n <= 16");
    EXPECT_DEATH(BuildScriptForMultisig(-1, {CPubKey(K33)}), "n >= 0 && n <= 16");
}

TEST(ScriptStandard, ScriptIdAndDataCarrierSettings)
{
    const CScript s = CScript() << OP_2 << OP_EQUAL;
    const CScriptID id(s);
    // A script id is the Hash160 of the raw script bytes, without a length prefix.
    EXPECT_EQ(id, CScriptID(Hash160(B(s))));
    EXPECT_EQ(BuildScriptForDestination(id), CScript() << OP_HASH160 << Bytes(id.begin(), id.end()) << OP_EQUAL);
    // These are process-wide settings read at their defaults, so a test that changes them has to
    // put them back.
    EXPECT_TRUE(fDataCarrierAllowed);
    EXPECT_EQ(nDataCarrierMaxBytes, 83u);
}
