/*
 * Checks ComputeSignatureHash in two ways: against a plain second computation, and against tables
 * that state which edits of a transaction may change the hash. ReferenceSignatureHash edits a
 * copy, serializes it and hashes the result, and the random test runs both forms on the same
 * transactions, codes, types and input indexes. The later tests call ComputeSignatureHash on small
 * hand-built transactions, so each rule fails under its own name and not only as a random
 * mismatch. One() is the shared expected value for a request that has no input or no matching
 * output.
 */
#include <script/interpreter.h>

#include <primitives/hash.h>
#include <primitives/script.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

uint256 One()
{
    // Only the first byte is written, so the result relies on a default uint256 being all zero.
    uint256 v;
    *v.begin() = 1;
    return v;
}

/**
 * The signature hash the slow way: edit a copy of the transaction the way the hash type says,
 * serialize it and append the type. Sharing no code with the streaming form, it catches a
 * field that one of them writes and the other does not.
 */
uint256 ReferenceSignatureHash(const CScript& scriptCode, const CTransaction& txIn, unsigned int nIn, int nHashType)
{
    // This has to come before tx.vin[nIn] is touched. An index equal to the input count already
    // counts as out of range, and the random test draws that index on purpose.
    if (nIn >= txIn.vin.size()) return One();
    CMutableTransaction tx(txIn);

    CScript code;
    {
        // Copies the code in runs between separators. After a read, pc stands one past the opcode,
        // and a separator has no operand, so pc - 1 is the separator itself. For DUP, separator,
        // CHECKSIG it is found with pc at 2: bytes [0,1) are copied, from becomes 2, and the tail
        // copy adds [2,3).
        CScript::const_iterator pc = scriptCode.begin();
        CScript::const_iterator from = pc;
        OpcodeType op;
        while (scriptCode.ReadOpcode(pc, op)) {
            if (op == OP_CODESEPARATOR) {
                code.insert(code.end(), from, pc - 1);
                from = pc;
            }
        }
        // If an opcode cannot be read the loop ends early and this copies all that is left, bytes
        // that do not parse included. The form pinned in TruncatedCodeWritesUpToWhereParsingStops
        // stops sooner, so the two can be compared only on code that parses to its end.
        code.insert(code.end(), from, scriptCode.end());
    }
    for (CTxIn& in : tx.vin) in.scriptSig = CScript();
    tx.vin[nIn].scriptSig = code;

    // Only the low five bits choose the branch: 0x83 and 0x23 both give 3, SINGLE. Values such as
    // 0 and 4 match neither branch and leave all inputs and outputs in place, as ALL does.
    const int base = nHashType & 0x1f;
    if (base == SIGHASH_NONE) {
        tx.vout.clear();
        for (size_t i = 0; i < tx.vin.size(); i++)
            if (i != nIn) tx.vin[i].nSequence = 0;
    } else if (base == SIGHASH_SINGLE) {
        // Must precede the resize, which would otherwise grow the list and invent an output. With
        // two outputs, input 2 ends here.
        if (nIn >= tx.vout.size()) return One();
        // The matching output keeps its index. For input 1 of a transaction with three outputs,
        // two remain: a blank one at 0 and the real one at 1.
        tx.vout.resize(nIn + 1);
        for (size_t i = 0; i < nIn; i++) tx.vout[i] = CTxOut();
        for (size_t i = 0; i < tx.vin.size(); i++)
            if (i != nIn) tx.vin[i].nSequence = 0;
    }
    // Comes last because the steps above index tx.vin by nIn, which no longer fits once a single
    // input is left.
    if (nHashType & SIGHASH_ANYONECANPAY) {
        // A copy is needed: assign must not be given a reference to an element of the vector it
        // replaces.
        const CTxIn only = tx.vin[nIn];
        tx.vin.assign(1, only);
    }

    CDataStream ss(SER_GETHASH, 0);
    ss << tx.nVersion << tx.vin;
    // The outputs are written one by one, count first, because SerializeFields needs to be told
    // whether to include the fork fields. They count from version 102 on.
    WriteCompactSize(ss, tx.vout.size());
    for (const CTxOut& out : tx.vout) out.SerializeFields(ss, tx.nVersion >= 102);
    // The full type goes in as four bytes, not the masked base, so types that cover the same
    // fields still hash differently.
    ss << tx.nLockTime << int32_t(nHashType);
    return DoubleSha256(ss.begin(), ss.end());
}

// Builds one to four inputs and, drawn apart, one to four outputs, so an input without a matching
// output turns up and the SINGLE rule gets exercised.
CMutableTransaction RandomTransaction(std::mt19937& rng, int32_t version)
{
    auto bytes = [&rng](size_t n) {
        Bytes b(n);
        for (auto& c : b) c = uint8_t(rng());
        return b;
    };
    // Separators are in the list so that they also land in output scripts, where they must be
    // hashed like any other byte. Only the script code loses them.
    static const unsigned char ops[] = {OP_DUP, OP_HASH160, OP_CHECKSIG, OP_CODESEPARATOR, OP_1, OP_RETURN, OP_EQUAL};
    auto script = [&]() {
        CScript s;
        const int n = int(rng() % 8);
        for (int i = 0; i < n; i++) {
            if (rng() % 2)
                s << bytes(rng() % 80);
            else
                s << static_cast<OpcodeType>(ops[rng() % sizeof(ops)]);
        }
        return s;
    };
    CMutableTransaction tx;
    tx.nVersion = version;
    tx.nLockTime = (rng() % 2) ? rng() : 0;
    const int ins = 1 + int(rng() % 4), outs = 1 + int(rng() % 4);
    for (int i = 0; i < ins; i++) {
        CTxIn in;
        const Bytes h = bytes(32);
        std::copy(h.begin(), h.end(), in.prevout.hash.begin());
        in.prevout.n = rng() % 4;
        in.scriptSig = script();
        in.nSequence = (rng() % 2) ? CTxIn::SEQUENCE_FINAL : rng();
        tx.vin.push_back(in);
    }
    for (int i = 0; i < outs; i++) {
        // C++ does not fix the order in which these arguments draw from rng, so nothing may rest
        // on the exact transaction a seed gives. The height is 0, 1000 or 2000 and the reserve
        // holds zero to five bytes, so empty and filled fork fields both occur.
        CTxOut out(int64_t(rng() % 100000000), script(), int64_t(rng() % 3) * 1000);
        out.vReserve = bytes(rng() % 6);
        tx.vout.push_back(out);
    }
    return tx;
}

} // namespace

TEST(SignatureHash, MatchesEditedCopyOverRandomTransactions)
{
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 rng(20231221);
    // These lie on both sides of 102, where the fork fields start to count. Each version gets 80
    // of the 400 rounds.
    const int32_t versions[] = {1, 2, 101, 102, 103};
    int compared = 0;
    for (int round = 0; round < 400; round++) {
        const CTransaction tx(RandomTransaction(rng, versions[round % 5]));
        CScript code;
        const int n = int(rng() % 6);
        for (int i = 0; i < n; i++) {
            if (rng() % 3 == 0)
                code << OP_CODESEPARATOR;
            else
                code << Bytes(rng() % 40, uint8_t(rng()));
        }
        // The fixed entries cover each base type with and without ANYONECANPAY, plus 0 and 4,
        // which are no named type. The last two are random, one within a byte and one over the
        // full width of an int, negative values included.
        const int hashTypes[] = {0, 1, 2, 3, 4, 0x81, 0x82, 0x83, int(rng() % 256), int(rng())};
        for (int type : hashTypes) {
            // The added 1 lets the index equal the input count, so the result One is compared too.
            const unsigned int nIn = rng() % (tx.vin.size() + 1);
            EXPECT_EQ(ComputeSignatureHash(code, tx, nIn, type), ReferenceSignatureHash(code, tx, nIn, type))
                << "round " << round << " type " << type << " input " << nIn;
            compared++;
        }
    }
    // 400 rounds of 10 types; a loop that quietly ran less often would fail here.
    EXPECT_EQ(compared, 4000);
}

TEST(SignatureHash, RequestsWithoutMeaningGiveOne)
{
    // Three inputs against two outputs leave input 2 without a partner: SINGLE has no meaning for
    // it while ALL and NONE still do.
    CMutableTransaction m;
    m.vin.resize(3);
    m.vout.resize(2);
    m.vout[0] = CTxOut(5, CScript() << OP_1);
    m.vout[1] = CTxOut(6, CScript() << OP_2);
    const CTransaction tx(m);
    const CScript code = CScript() << OP_CHECKSIG;

    struct Case {
        unsigned int nIn;
        int type;
        bool one;
    };
    const Case cases[] = {
        {3, SIGHASH_ALL, true},     // input index equal to the input count
        {100, SIGHASH_NONE, true},  // far past the inputs
        {2, SIGHASH_SINGLE, true},  // SINGLE past the outputs
        {2, 0x83, true},            // with ANYONECANPAY too
        {2, 0x23, true},            // only the low five bits make the base type
        {1, SIGHASH_SINGLE, false}, // a matching output exists
        {2, SIGHASH_ALL, false},
        {2, SIGHASH_NONE, false},
    };
    for (const auto& c : cases) {
        const uint256 h = ComputeSignatureHash(code, tx, c.nIn, c.type);
        EXPECT_EQ(h == One(), c.one) << c.nIn << " " << c.type;
    }
    // One is the byte 01 followed by 31 zero bytes.
    const uint256 one = ComputeSignatureHash(code, tx, 3, SIGHASH_ALL);
    EXPECT_EQ(one.begin()[0], 1);
    for (int i = 1; i < 32; i++) EXPECT_EQ(one.begin()[i], 0) << i;
}

TEST(SignatureHash, ForkFieldsCommitFromVersion102)
{
    const CScript code = CScript() << OP_DUP << OP_CHECKSIG;
    struct Case {
        int32_t version;
        bool commits;
    };
    const Case cases[] = {{1, false}, {2, false}, {101, false}, {102, true}, {103, true}};
    for (const auto& c : cases) {
        CMutableTransaction m;
        m.nVersion = c.version;
        m.vin.resize(1);
        m.vout.push_back(CTxOut(1000, CScript() << OP_1, 0));
        m.vout.push_back(CTxOut(2000, CScript() << OP_2, 0));
        const uint256 base = ComputeSignatureHash(code, CTransaction(m), 0, SIGHASH_ALL);

        // Each copy changes one fork field and nothing else. The last one appends a single zero
        // byte, so it shows that the length of the reserve counts and not just its nonzero
        // content.
        CMutableTransaction height = m;
        height.vout[1].nUnlockedHeight = 12345;
        CMutableTransaction reserve = m;
        reserve.vout[0].vReserve = Bytes{'v', 'e', 's', 'x'};
        CMutableTransaction longer = m;
        longer.vout[0].vReserve.push_back(0);

        for (const CMutableTransaction* changed : {&height, &reserve, &longer}) {
            const uint256 h = ComputeSignatureHash(code, CTransaction(*changed), 0, SIGHASH_ALL);
            EXPECT_EQ(h != base, c.commits) << "version " << c.version;
        }
        // The value always counts.
        CMutableTransaction value = m;
        value.vout[0].nValue++;
        EXPECT_NE(ComputeSignatureHash(code, CTransaction(value), 0, SIGHASH_ALL), base) << c.version;
    }
}

TEST(SignatureHash, WhatEachHashTypeCovers)
{
    CMutableTransaction m;
    // From version 102 on the fork fields are hashed. With an older version the ownOutput edit,
    // which changes only nUnlockedHeight, would go unseen and the SINGLE own output case would
    // fail.
    m.nVersion = 103;
    m.vin.resize(2);
    m.vin[0].prevout.n = 0;
    m.vin[1].prevout.n = 1;
    m.vin[0].nSequence = 7;
    m.vin[1].nSequence = 8;
    m.vout.push_back(CTxOut(1, CScript() << OP_1));
    m.vout.push_back(CTxOut(2, CScript() << OP_2));
    const CScript code = CScript() << OP_CHECKSIG;
    // Input 1 has an output before it to blank and one of its own to keep, so both halves of the
    // SINGLE rule can be seen.
    const unsigned int nIn = 1;

    // Each edit touches something other than input 1 and its own output.
    auto otherSequence = [](CMutableTransaction& t) { t.vin[0].nSequence = 99; };
    auto otherPrevout = [](CMutableTransaction& t) { t.vin[0].prevout.n = 5; };
    auto otherOutput = [](CMutableTransaction& t) { t.vout[0].nValue = 77; };
    auto ownOutput = [](CMutableTransaction& t) { t.vout[1].nUnlockedHeight = 9; };
    auto extraOutput = [](CMutableTransaction& t) { t.vout.push_back(CTxOut(3, CScript())); };
    auto otherScriptSig = [](CMutableTransaction& t) { t.vin[0].scriptSig = CScript() << OP_5; };

    struct Case {
        const char* what;
        int type;
        // A plain function pointer, which works because none of the edits captures anything.
        void (*edit)(CMutableTransaction&);
        bool changes;
    };
    const Case cases[] = {
        {"ALL other sequence", SIGHASH_ALL, otherSequence, true},
        {"NONE other sequence", SIGHASH_NONE, otherSequence, false},
        {"SINGLE other sequence", SIGHASH_SINGLE, otherSequence, false},
        {"ALL other prevout", SIGHASH_ALL, otherPrevout, true},
        {"ALL|ACP other prevout", 0x81, otherPrevout, false},
        {"NONE other prevout", SIGHASH_NONE, otherPrevout, true},
        {"ALL other output", SIGHASH_ALL, otherOutput, true},
        {"NONE other output", SIGHASH_NONE, otherOutput, false},
        {"NONE own output", SIGHASH_NONE, ownOutput, false},
        {"SINGLE earlier output is blank", SIGHASH_SINGLE, otherOutput, false},
        {"SINGLE own output", SIGHASH_SINGLE, ownOutput, true},
        {"SINGLE later output", SIGHASH_SINGLE, extraOutput, false},
        {"ALL later output", SIGHASH_ALL, extraOutput, true},
        {"type 0 is ALL", 0, otherOutput, true},
        {"type 4 is ALL", 4, otherSequence, true},
        {"other signature scripts never count", SIGHASH_ALL, otherScriptSig, false},
    };
    for (const auto& c : cases) {
        CMutableTransaction changed = m;
        c.edit(changed);
        const uint256 before = ComputeSignatureHash(code, CTransaction(m), nIn, c.type);
        const uint256 after = ComputeSignatureHash(code, CTransaction(changed), nIn, c.type);
        EXPECT_EQ(before != after, c.changes) << c.what;
    }

    // The type is hashed as given: 0 and 4 cover what ALL covers, yet differ from it.
    const CTransaction tx(m);
    const uint256 all = ComputeSignatureHash(code, tx, nIn, SIGHASH_ALL);
    EXPECT_NE(ComputeSignatureHash(code, tx, nIn, 0), all);
    EXPECT_NE(ComputeSignatureHash(code, tx, nIn, 4), all);
    EXPECT_NE(ComputeSignatureHash(code, tx, nIn, 0), ComputeSignatureHash(code, tx, nIn, 4));
}

TEST(SignatureHash, CodeSeparatorsLeaveTheHashedCode)
{
    CMutableTransaction m;
    m.vin.resize(1);
    m.vout.push_back(CTxOut(1, CScript()));
    const CTransaction tx(m);

    struct Case {
        CScript with;
        CScript without;
    };
    const Case cases[] = {
        {CScript() << OP_DUP << OP_CODESEPARATOR << OP_CHECKSIG, CScript() << OP_DUP << OP_CHECKSIG},
        {CScript() << OP_CODESEPARATOR << OP_CODESEPARATOR, CScript()},
        // A separator byte inside pushed data is data, not a separator.
        {CScript() << Bytes{OP_CODESEPARATOR} << OP_CODESEPARATOR, CScript() << Bytes{OP_CODESEPARATOR}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeSignatureHash(c.with, tx, 0, SIGHASH_ALL), ComputeSignatureHash(c.without, tx, 0, SIGHASH_ALL));
    // And the separator does matter to a code that keeps it as data.
    EXPECT_NE(ComputeSignatureHash(CScript() << Bytes{OP_CODESEPARATOR}, tx, 0, SIGHASH_ALL),
              ComputeSignatureHash(CScript(), tx, 0, SIGHASH_ALL));
}

TEST(SignatureHash, TruncatedCodeWritesUpToWhereParsingStops)
{
    // DUP, a separator, then PUSHDATA1 announcing 5 bytes of which 2 are present: the length
    // counts all bytes but the separator; the bytes stop after the length field.
    CMutableTransaction m;
    m.nVersion = 1;
    m.vin.resize(1);
    const CTransaction tx(m);
    // Six bytes, less the separator, give the announced length of 5, though only three of the
    // remaining bytes are then written.
    const CScript code(Bytes{OP_DUP, OP_CODESEPARATOR, OP_PUSHDATA1, 0x05, 0xaa, 0xbb});

    CDataStream ss(SER_GETHASH, 0);
    ss << tx.nVersion;
    WriteCompactSize(ss, 1);
    ss << tx.vin[0].prevout;
    const Bytes written = {5, OP_DUP, OP_PUSHDATA1, 0x05};
    // Written raw because the length 5 is already the first byte; streaming the vector would put
    // its own length in front.
    ss.write(reinterpret_cast<const char*>(written.data()), written.size());
    ss << tx.vin[0].nSequence;
    WriteCompactSize(ss, 0);
    ss << tx.nLockTime << int32_t(SIGHASH_ALL);
    EXPECT_EQ(ComputeSignatureHash(code, tx, 0, SIGHASH_ALL), DoubleSha256(ss.begin(), ss.end()));
}
