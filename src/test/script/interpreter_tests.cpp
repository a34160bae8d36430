/*
 * Drives the script interpreter through whole scripts and single checks, comparing the exact error
 * code or the resulting stack with hand-written expectations. Table rows build scripts with S and
 * Push. Verify runs a signature script and a public key script together, while Evaluated and
 * direct EvaluateScript calls expose the stack itself. Stub checkers either refuse or accept, so
 * failures can be traced to the interpreter rather than to cryptography. Later tests use the
 * SignedScriptTest fixture, whose Sign and Run must agree on the script code being hashed, and the
 * last tables call the transaction checkers directly for lock rules.
 */
#include <script/interpreter.h>

#include <key/key.h>
#include <key/pubkey.h>
#include <script/core_io.h>
#include <script/script_error.h>
#include <test/fixtures/key_fixture.h>
#include <util/strencodings.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

/** Accepts signatures only; the lock checks stay the refusing defaults. */
class SignatureOnlyChecker : public BaseSignatureChecker
{
public:
    // Returns true whatever the signature, key and code are, so a script that still fails at a
    // signature opcode under this checker was stopped by the interpreter's own encoding rules.
    bool CheckScriptSignature(const std::vector<unsigned char>&, const std::vector<unsigned char>&, const CScript&) const override
    {
        return true;
    }
};

} // namespace

TEST(InterpreterTest, BaseCheckerRefusesEverything)
{
    // One signature is empty and the other is structurally complete DER with a hash type byte; the
    // keys are likewise one empty and one of compressed length and prefix. The refusal therefore
    // does not depend on malformed input.
    const std::vector<std::vector<unsigned char>> sigs = {{}, {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01}};
    const std::vector<std::vector<unsigned char>> keys = {{}, std::vector<unsigned char>(33, 0x02)};
    const CScript code = CScript() << OP_DUP << OP_CHECKSIG;
    const std::unique_ptr<BaseSignatureChecker> base = std::make_unique<BaseSignatureChecker>();
    for (const auto& sig : sigs)
        for (const auto& key : keys) EXPECT_FALSE(base->CheckScriptSignature(sig, key, code));
    // 499999999 and 500000000 sit on either side of the boundary between block heights and times,
    // so the refusal is checked for both kinds of lock.
    for (int64_t n : {int64_t(0), int64_t(1), int64_t(499999999), int64_t(500000000), int64_t(0x7fffffff)}) {
        EXPECT_FALSE(base->CheckScriptLockTime(CScriptNumber(n))) << n;
        EXPECT_FALSE(base->CheckScriptSequence(CScriptNumber(n))) << n;
    }

    // A derived checker inherits the refusals it does not override.
    const std::unique_ptr<BaseSignatureChecker> derived = std::make_unique<SignatureOnlyChecker>();
    EXPECT_TRUE(derived->CheckScriptSignature(sigs[1], keys[1], code));
    EXPECT_FALSE(derived->CheckScriptLockTime(CScriptNumber(1)));
    EXPECT_FALSE(derived->CheckScriptSequence(CScriptNumber(1)));
}

namespace {

typedef std::vector<unsigned char> Bytes;
// The last element is the top of the stack. Items are raw bytes, so two encodings of the same
// number compare as different.
typedef std::vector<Bytes> Stack;

// Words are opcode names without their prefix, decimal numbers or quoted strings, while a 0x word
// is inserted as raw script bytes. "0x0105" is thus the opcode that pushes one byte followed by
// the byte 5, not a push of two bytes. Tests use this to write non-minimal or truncated pushes.
CScript S(const std::string& text) { return ParseScriptText(text); }

std::string Repeat(const std::string& word, int n)
{
    // A space follows each copy, including the last, so the result can be joined directly with the
    // next word: Repeat("NOP", 2) + "ENDIF" gives "NOP NOP ENDIF". A count of zero gives an empty
    // string.
    std::string out;
    for (int i = 0; i < n; i++) out += word + " ";
    return out;
}

// The stream operator picks the push opcode from the length, so the script is longer than n: 58
// bytes of data take 59 bytes of script, and 520 bytes take 523.
CScript Push(size_t n, unsigned char fill = 0x42) { return CScript() << Bytes(n, fill); }

/** Accepts every lock and sequence and counts the questions. */
class LockAcceptingChecker : public BaseSignatureChecker
{
public:
    // Mutable because the overridden checks are const. The counters are not reset between runs, so
    // expectations on a shared checker depend on the order of the calls before them.
    mutable int lockCalls = 0;
    mutable int sequenceCalls = 0;
    bool CheckScriptLockTime(const CScriptNumber&) const override
    {
        lockCalls++;
        return true;
    }
    bool CheckScriptSequence(const CScriptNumber&) const override
    {
        sequenceCalls++;
        return true;
    }
};

// Runs both scripts and returns the error code for the caller to compare. The agreement between
// result and code is checked here with EXPECT, since the ASSERT macros cannot be used in a
// function that returns a value.
ScriptError Verify(const CScript& sig, const CScript& pub, unsigned int flags, const BaseSignatureChecker& checker)
{
    // Starts at a value other than SCRIPT_ERROR_NONE, so a success that forgot to write the code
    // would fail the agreement check below.
    ScriptError err = SCRIPT_ERROR_COUNT;
    const bool ok = VerifyScript(sig, pub, flags, checker, &err);
    // The result and the code always agree.
    EXPECT_EQ(ok, err == SCRIPT_ERROR_NONE) << ScriptErrorText(err);
    return err;
}

// Builds the output script that commits to the 20-byte hash of the serialized redeem script. To
// spend it, the signature script must push those same serialized bytes last, as they have to be on
// top when HASH160 runs.
CScript PayToScriptHash(const CScript& redeem)
{
    const blob160 id = Hash160OfBytes(redeem);
    return CScript() << OP_HASH160 << Bytes(id.begin(), id.end()) << OP_EQUAL;
}

// Starts from an empty stack with the checker that refuses signatures and locks. A failed
// evaluation is recorded as a test failure, yet whatever was left on the stack is still returned,
// so the caller's comparison may report a second failure.
Stack Evaluated(const CScript& script, unsigned int flags = 0)
{
    Stack stack;
    ScriptError err;
    EXPECT_TRUE(EvaluateScript(stack, script, flags, BaseSignatureChecker(), &err)) << ScriptErrorText(err);
    return stack;
}

} // namespace

TEST(InterpreterTest, ErrorCodeTable)
{
    // Text for S: 0x21 is the opcode that pushes 33 bytes, and the 66 hex digits after it are
    // those bytes, with the first one replaced by the compressed key prefix 02.
    const std::string key = "0x21" + std::string(66, '2').replace(0, 2, "02");
    const Bytes keyBytes(33, 0x22);
    CScript keys20;
    // Twenty keys are the most a multisig check takes. The rows using them ask for zero
    // signatures, so the key contents are not tested and only their effect on the operation count
    // matters.
    for (int i = 0; i < 20; i++) keys20 << keyBytes;

    // 0 IF <19 pushes of 520 bytes> <58 or 59 bytes> ENDIF 1: exactly 10000 or 10001 bytes.
    CScript big = S("0 IF");
    // The opening takes 2 bytes and each push 3 + 520, giving 2 + 19 * 523 = 9939. Push(58) adds
    // 59 and the ending 2, which makes 10000. Padding sits in a dead branch so that the result on
    // the stack stays a single 1.
    for (int i = 0; i < 19; i++) big += Push(520);
    const CScript size10000 = big + Push(58) + S("ENDIF 1");
    const CScript size10001 = big + Push(59) + S("ENDIF 1");
    // Stops the test if an encoding length changes, because the two size rows would then no longer
    // sit on the limit.
    ASSERT_EQ(size10000.size(), 10000u);
    ASSERT_EQ(size10001.size(), 10001u);

    const CScript redeemTrue = S("1");
    const Bytes redeemTrueBytes(redeemTrue.begin(), redeemTrue.end());
    const CScript redeemFalse = S("0");
    const Bytes redeemFalseBytes(redeemFalse.begin(), redeemFalse.end());

    const unsigned int P2SH = SCRIPT_VERIFY_P2SH;
    const unsigned int MIN = SCRIPT_VERIFY_MINIMAL_DATA;
    const unsigned int CLTV = SCRIPT_VERIFY_LOCK_TIME;
    const unsigned int CSV = SCRIPT_VERIFY_SEQUENCE;
    const unsigned int NOPS = SCRIPT_VERIFY_DISCOURAGE_NOPS;

    // One run of both scripts against the refusing checker, with the exact code it must end in.
    // The description is what identifies a failing row.
    struct Case {
        const char* what;
        // Runs first and hands its main stack to the public key script. Open conditions, the
        // altstack and the operation count do not carry over, which the rows "IF across scripts",
        // "altstack is not kept between scripts" and "signature script counts apart" pin down.
        CScript sig;
        CScript pub;
        // Several scripts appear twice, with and without one flag, to show that the rule applies
        // only on request: the push 0x0105 fails under MIN and passes with 0.
        unsigned int flags;
        // Bad numeric operands end in SCRIPT_ERROR_UNKNOWN, not in a minimal data error. In
        // "0x0100 1ADD" under MIN the push itself is minimal, since no shorter opcode pushes a
        // single zero byte; the script fails only when 1ADD reads that byte as a number.
        ScriptError error;
    };
    // Limits are tested at the last passing and first failing value. 199 NOPs with IF and ENDIF
    // make 201 operations, and 180 NOPs with CHECKMULTISIG and its 20 keys make 201 too. Of 999
    // ones, one moves to the altstack and another is pushed: 998 + 1 + 1 = 1000 items. The two
    // scripts share the stack limit, so 500 and 501 items fail together. When adding a row, make
    // sure no earlier check can fail first.
    const Case cases[] = {
        // Sizes and counts
        {"10000-byte script", CScript(), size10000, 0, SCRIPT_ERROR_NONE},
        {"10001-byte script", CScript(), size10001, 0, SCRIPT_ERROR_SCRIPT_SIZE},
        {"520-byte push", CScript(), Push(520) + S("DROP 1"), 0, SCRIPT_ERROR_NONE},
        {"521-byte push", CScript(), Push(521) + S("DROP 1"), 0, SCRIPT_ERROR_PUSH_SIZE},
        {"521-byte push in a dead branch", CScript(), S("0 IF") + Push(521) + S("ENDIF 1"), 0, SCRIPT_ERROR_PUSH_SIZE},
        {"201 operations", CScript(), S("1 " + Repeat("NOP", 201)), 0, SCRIPT_ERROR_NONE},
        {"202 operations", CScript(), S("1 " + Repeat("NOP", 202)), 0, SCRIPT_ERROR_OP_COUNT},
        {"dead branch counts: 201", CScript(), S("0 IF " + Repeat("NOP", 199) + "ENDIF 1"), 0, SCRIPT_ERROR_NONE},
        {"dead branch counts: 202", CScript(), S("0 IF " + Repeat("NOP", 200) + "ENDIF 1"), 0, SCRIPT_ERROR_OP_COUNT},
        {"pushes and small numbers do not count", CScript(), S(Repeat("1", 300) + Repeat("0x0101", 300) + Repeat("NOP", 201)), 0,
         SCRIPT_ERROR_NONE},
        {"signature script counts apart", S(Repeat("NOP", 201)), S("1 " + Repeat("NOP", 201)), 0, SCRIPT_ERROR_NONE},
        {"multisig keys count: 201", CScript(), S(Repeat("NOP", 180) + "0 0") + keys20 + S("20 CHECKMULTISIG"), 0,
         SCRIPT_ERROR_NONE},
        {"multisig keys count: 202", CScript(), S(Repeat("NOP", 181) + "0 0") + keys20 + S("20 CHECKMULTISIG"), 0,
         SCRIPT_ERROR_OP_COUNT},
        {"1000 stack items", CScript(), S(Repeat("1", 1000)), 0, SCRIPT_ERROR_NONE},
        {"1001 stack items", CScript(), S(Repeat("1", 1001)), 0, SCRIPT_ERROR_STACK_SIZE},
        {"1000 across both stacks", CScript(), S(Repeat("1", 999) + "TOALTSTACK 1"), 0, SCRIPT_ERROR_NONE},
        {"1001 across both stacks", CScript(), S(Repeat("1", 1000) + "TOALTSTACK 1"), 0, SCRIPT_ERROR_STACK_SIZE},
        {"1001 across the two scripts", S(Repeat("1", 500)), S(Repeat("1", 501)), 0, SCRIPT_ERROR_STACK_SIZE},
        {"21 multisig keys", CScript(), S("0 0 21 CHECKMULTISIG"), 0, SCRIPT_ERROR_PUBKEY_COUNT},
        {"negative key count", CScript(), S("0 0 -1 CHECKMULTISIG"), 0, SCRIPT_ERROR_PUBKEY_COUNT},
        {"3 signatures, 2 keys", CScript(), S("0 0 0 0 3 " + key + " " + key + " 2 CHECKMULTISIG"), 0, SCRIPT_ERROR_SIG_COUNT},
        {"negative signature count", CScript(), S("0 -1 " + key + " 1 CHECKMULTISIG"), 0, SCRIPT_ERROR_SIG_COUNT},
        {"keys missing", CScript(), S(key + " 2 CHECKMULTISIG"), 0, SCRIPT_ERROR_STACK_OPERATION},
        {"dummy missing", CScript(), S("0 " + key + " 1 CHECKMULTISIG"), 0, SCRIPT_ERROR_STACK_OPERATION},

        // Opcodes that fail
        {"undefined byte in a dead branch", CScript(), S("0 IF 0xba ENDIF 1"), 0, SCRIPT_ERROR_NONE},
        {"undefined byte executed", CScript(), S("1 0xba"), 0, SCRIPT_ERROR_BAD_OPCODE},
        {"0xff executed", CScript(), S("1 0xff"), 0, SCRIPT_ERROR_BAD_OPCODE},
        {"VERIF in a dead branch", CScript(), S("0 IF VERIF ENDIF 1"), 0, SCRIPT_ERROR_BAD_OPCODE},
        {"VERNOTIF in a dead branch", CScript(), S("0 IF VERNOTIF ENDIF 1"), 0, SCRIPT_ERROR_BAD_OPCODE},
        {"RESERVED in a dead branch", CScript(), S("0 IF RESERVED ENDIF 1"), 0, SCRIPT_ERROR_NONE},
        {"RESERVED executed", CScript(), S("1 RESERVED"), 0, SCRIPT_ERROR_BAD_OPCODE},
        {"VER executed", CScript(), S("1 VER"), 0, SCRIPT_ERROR_BAD_OPCODE},
        {"RESERVED1 executed", CScript(), S("1 RESERVED1"), 0, SCRIPT_ERROR_BAD_OPCODE},
        {"RESERVED2 executed", CScript(), S("1 RESERVED2"), 0, SCRIPT_ERROR_BAD_OPCODE},
        {"truncated push", CScript(), S("1 0x4c05aabb"), 0, SCRIPT_ERROR_BAD_OPCODE},
        {"truncated push in a dead branch", CScript(), S("0 IF 0x02aa"), 0, SCRIPT_ERROR_BAD_OPCODE},
        {"RETURN", CScript(), S("1 RETURN"), 0, SCRIPT_ERROR_OP_RETURN},
        {"RETURN in a dead branch", CScript(), S("0 IF RETURN ENDIF 1"), 0, SCRIPT_ERROR_NONE},

        // Results
        {"false result", CScript(), S("0"), 0, SCRIPT_ERROR_EVAL_FALSE},
        {"negative zero result", CScript(), S("0x0180"), 0, SCRIPT_ERROR_EVAL_FALSE},
        {"empty stack", CScript(), CScript(), 0, SCRIPT_ERROR_EVAL_FALSE},
        {"VERIFY false", CScript(), S("0 VERIFY 1"), 0, SCRIPT_ERROR_VERIFY},
        {"EQUALVERIFY unequal", CScript(), S("1 2 EQUALVERIFY 1"), 0, SCRIPT_ERROR_EQUALVERIFY},
        {"NUMEQUALVERIFY unequal", CScript(), S("1 2 NUMEQUALVERIFY 1"), 0, SCRIPT_ERROR_NUMEQUALVERIFY},
        {"NUMEQUALVERIFY equal", CScript(), S("2 0x0102 NUMEQUALVERIFY 1"), 0, SCRIPT_ERROR_NONE},
        {"CHECKSIGVERIFY refused", CScript(), S("0 0 CHECKSIGVERIFY 1"), 0, SCRIPT_ERROR_CHECKSIGVERIFY},
        {"CHECKMULTISIGVERIFY refused", CScript(), S("0 0 1 " + key + " 1 CHECKMULTISIGVERIFY 1"), 0,
         SCRIPT_ERROR_CHECKMULTISIGVERIFY},
        {"CHECKSIG refused pushes false", CScript(), S("0 0 CHECKSIG NOT"), 0, SCRIPT_ERROR_NONE},

        // Stack shape
        {"DROP on empty stack", CScript(), S("DROP 1"), 0, SCRIPT_ERROR_STACK_OPERATION},
        {"FROMALTSTACK on empty altstack", CScript(), S("1 FROMALTSTACK"), 0, SCRIPT_ERROR_ALTSTACK_OPERATION},
        {"PICK past the stack", CScript(), S("1 1 PICK"), 0, SCRIPT_ERROR_STACK_OPERATION},
        {"ROLL negative", CScript(), S("1 -1 ROLL"), 0, SCRIPT_ERROR_STACK_OPERATION},
        {"altstack is not kept between scripts", S("1 TOALTSTACK"), S("FROMALTSTACK"), 0, SCRIPT_ERROR_ALTSTACK_OPERATION},

        // Conditions
        {"IF on empty stack", CScript(), S("IF 1 ENDIF 1"), 0, SCRIPT_ERROR_UNBALANCED_IF},
        {"ENDIF without IF", CScript(), S("1 ENDIF"), 0, SCRIPT_ERROR_UNBALANCED_IF},
        {"ELSE without IF", CScript(), S("1 ELSE"), 0, SCRIPT_ERROR_UNBALANCED_IF},
        {"unclosed IF", CScript(), S("1 IF 1"), 0, SCRIPT_ERROR_UNBALANCED_IF},
        {"IF across scripts", S("1 IF"), S("ENDIF 1"), 0, SCRIPT_ERROR_UNBALANCED_IF},
        {"nested dead IF on empty stack", CScript(), S("0 IF IF ENDIF ENDIF 1"), 0, SCRIPT_ERROR_NONE},

        // Minimal data
        {"one-byte 5 by direct push, minimal", CScript(), S("0x0105"), MIN, SCRIPT_ERROR_MINIMAL_DATA},
        {"one-byte 5 by direct push", CScript(), S("0x0105"), 0, SCRIPT_ERROR_NONE},
        {"empty by PUSHDATA1, minimal", CScript(), S("0x4c00 NOT"), MIN, SCRIPT_ERROR_MINIMAL_DATA},
        {"-1 by direct push, minimal", CScript(), S("0x0181"), MIN, SCRIPT_ERROR_MINIMAL_DATA},
        {"75 bytes by PUSHDATA1, minimal", CScript(), S("0x4c4b" + std::string(150, 'a')), MIN, SCRIPT_ERROR_MINIMAL_DATA},
        {"76 bytes by PUSHDATA1, minimal", CScript(), S("0x4c4c" + std::string(152, 'a')), MIN, SCRIPT_ERROR_NONE},
        {"256 bytes by PUSHDATA4, minimal", CScript(), S("0x4e00010000" + std::string(512, 'a')), MIN,
         SCRIPT_ERROR_MINIMAL_DATA},
        {"minimal push in a dead branch is not checked", CScript(), S("0 IF 0x0105 ENDIF 1"), MIN, SCRIPT_ERROR_NONE},
        {"operand 0x00, minimal", CScript(), S("0x0100 1ADD"), MIN, SCRIPT_ERROR_UNKNOWN},
        {"operand 0x00", CScript(), S("0x0100 1ADD"), 0, SCRIPT_ERROR_NONE},
        {"5-byte operand of ADD", CScript(), S("0x050000000001 1 ADD"), 0, SCRIPT_ERROR_UNKNOWN},
        {"5-byte operand of ADD, minimal", CScript(), S("0x050000000001 1 ADD"), MIN, SCRIPT_ERROR_UNKNOWN},
        {"5-byte result is fine", CScript(), S("0x04ffffff7f 0x04ffffff7f ADD"), 0, SCRIPT_ERROR_NONE},
        {"5-byte result as operand", CScript(), S("0x04ffffff7f 0x04ffffff7f ADD 1ADD"), 0, SCRIPT_ERROR_UNKNOWN},

        // Lock times
        {"CLTV negative", CScript(), S("-1 CHECKLOCKTIMEVERIFY"), CLTV, SCRIPT_ERROR_NEGATIVE_LOCKTIME},
        {"CLTV refused", CScript(), S("1 CHECKLOCKTIMEVERIFY"), CLTV, SCRIPT_ERROR_UNSATISFIED_LOCKTIME},
        {"CLTV empty stack", CScript(), S("CHECKLOCKTIMEVERIFY"), CLTV, SCRIPT_ERROR_STACK_OPERATION},
        {"CLTV without its flag", CScript(), S("1 CHECKLOCKTIMEVERIFY"), 0, SCRIPT_ERROR_NONE},
        {"CLTV without its flag, discouraged", CScript(), S("1 CHECKLOCKTIMEVERIFY"), NOPS, SCRIPT_ERROR_UPGRADABLE_NOPS},
        {"CLTV 6-byte operand", CScript(), S("0x06000000000001 CHECKLOCKTIMEVERIFY"), CLTV, SCRIPT_ERROR_UNKNOWN},
        {"CSV negative", CScript(), S("-1 CHECKSEQUENCEVERIFY"), CSV, SCRIPT_ERROR_NEGATIVE_LOCKTIME},
        {"CSV refused", CScript(), S("1 CHECKSEQUENCEVERIFY"), CSV, SCRIPT_ERROR_UNSATISFIED_LOCKTIME},
        {"CSV disable bit skips the checker", CScript(), S("0x050000008000 CHECKSEQUENCEVERIFY"), CSV, SCRIPT_ERROR_NONE},
        {"CSV without its flag, discouraged", CScript(), S("1 CHECKSEQUENCEVERIFY"), NOPS, SCRIPT_ERROR_UPGRADABLE_NOPS},
        {"discouraged NOP in a dead branch", CScript(), S("0 IF NOP10 ENDIF 1"), NOPS, SCRIPT_ERROR_NONE},
        {"plain NOP never discouraged", CScript(), S("1 NOP"), NOPS, SCRIPT_ERROR_NONE},

        // Multisig dummy, push-only, P2SH, clean stack
        {"non-empty dummy, checked", CScript(), S("1 0 0 CHECKMULTISIG"), SCRIPT_VERIFY_EMPTY_DUMMY, SCRIPT_ERROR_SIG_NULL_DUMMY},
        {"non-empty dummy, unchecked", CScript(), S("1 0 0 CHECKMULTISIG"), 0, SCRIPT_ERROR_NONE},
        {"non-push signature script, checked", S("1 NOP"), S("1"), SCRIPT_VERIFY_SIG_PUSH_ONLY, SCRIPT_ERROR_SIG_PUSH_ONLY},
        {"non-push signature script, unchecked", S("1 NOP"), S("1"), 0, SCRIPT_ERROR_NONE},
        {"P2SH spend", CScript() << redeemTrueBytes, PayToScriptHash(redeemTrue), P2SH, SCRIPT_ERROR_NONE},
        {"P2SH spend with non-push signature script", S("NOP") << redeemTrueBytes, PayToScriptHash(redeemTrue), P2SH,
         SCRIPT_ERROR_SIG_PUSH_ONLY},
        {"same without the P2SH flag", S("NOP") << redeemTrueBytes, PayToScriptHash(redeemTrue), 0, SCRIPT_ERROR_NONE},
        {"false redeem script", CScript() << redeemFalseBytes, PayToScriptHash(redeemFalse), P2SH, SCRIPT_ERROR_EVAL_FALSE},
        {"false redeem script unseen without P2SH", CScript() << redeemFalseBytes, PayToScriptHash(redeemFalse), 0,
         SCRIPT_ERROR_NONE},
        {"failing redeem script keeps its code", CScript() << Bytes{OP_RETURN}, PayToScriptHash(CScript() << OP_RETURN), P2SH,
         SCRIPT_ERROR_OP_RETURN},
        {"P2SH spend leaving two items", S("1") << redeemTrueBytes, PayToScriptHash(redeemTrue),
         P2SH | SCRIPT_VERIFY_CLEAN_STACK, SCRIPT_ERROR_CLEAN_STACK},
        {"P2SH spend leaving two items, unchecked", S("1") << redeemTrueBytes, PayToScriptHash(redeemTrue), P2SH,
         SCRIPT_ERROR_NONE},
        {"plain spend leaving two items", S("1"), S("1"), P2SH | SCRIPT_VERIFY_CLEAN_STACK, SCRIPT_ERROR_CLEAN_STACK},
        {"plain spend leaving one item", S("1"), S("NOP"), P2SH | SCRIPT_VERIFY_CLEAN_STACK, SCRIPT_ERROR_NONE},
    };
    // Refuses signatures and locks, so a row with a signature opcode can pass only if zero
    // signatures are required or the false result is inverted, as in "0 0 CHECKSIG NOT".
    const BaseSignatureChecker refusing;
    for (const auto& c : cases) {
        const ScriptError err = Verify(c.sig, c.pub, c.flags, refusing);
        EXPECT_EQ(err, c.error) << c.what << ": got " << ScriptErrorText(err);
    }

    // Checker-dependent cases.
    LockAcceptingChecker accepting;
    // The operand is little-endian and equals 4294967296, five bytes long. The lock opcode accepts
    // that length, while ADD rejects the same bytes in the table above.
    EXPECT_EQ(Verify(CScript(), S("0x050000000001 CHECKLOCKTIMEVERIFY"), CLTV, accepting), SCRIPT_ERROR_NONE);
    EXPECT_EQ(accepting.lockCalls, 1);
    // These bytes encode 0x80000000, where bit 31 is the disable bit. The fifth byte is a zero
    // that keeps the number positive; without it the top bit would be read as a sign.
    EXPECT_EQ(Verify(CScript(), S("0x050000008000 CHECKSEQUENCEVERIFY"), CSV, accepting), SCRIPT_ERROR_NONE);
    EXPECT_EQ(accepting.sequenceCalls, 0); // the disable bit: the checker is not asked
    // Without bit 31 the same opcode does reach the checker, so the zero count above is not due to
    // the opcode being inactive.
    EXPECT_EQ(Verify(CScript(), S("5 CHECKSEQUENCEVERIFY"), CSV, accepting), SCRIPT_ERROR_NONE);
    EXPECT_EQ(accepting.sequenceCalls, 1);
    EXPECT_EQ(Verify(CScript(), S("1 CHECKLOCKTIMEVERIFY"), 0, accepting), SCRIPT_ERROR_NONE);
    EXPECT_EQ(accepting.lockCalls, 1); // a no-op without its flag
}

TEST(InterpreterTest, DisabledOpcodesFailEverywhere)
{
    const OpcodeType disabled[] = {OP_CAT, OP_SUBSTR, OP_LEFT, OP_RIGHT, OP_INVERT, OP_AND, OP_OR, OP_XOR,
                                   OP_2MUL, OP_2DIV, OP_MUL, OP_DIV, OP_MOD, OP_LSHIFT, OP_RSHIFT};
    // Unlike RETURN or RESERVED, these opcodes fail merely by being present. Each is tried
    // executed, in an IF branch not taken and in an ELSE branch not taken.
    for (OpcodeType op : disabled) {
        // Two items are on the stack so that a missing operand cannot be the reason for the
        // failure.
        const CScript executed = S("1 1") << op;
        const CScript dead = (S("0 IF") << op) + S("ENDIF 1");
        // The IF branch is taken here, so the opcode lands in the skipped ELSE part, and the 1
        // pushed before it would otherwise make the script succeed.
        const CScript deadElse = (S("1 IF 1 ELSE") << op) + S("ENDIF");
        for (const CScript* s : {&executed, &dead, &deadElse})
            EXPECT_EQ(Verify(CScript(), *s, 0, BaseSignatureChecker()), SCRIPT_ERROR_DISABLED_OPCODE) << GetOpcodeName(op);
    }
}

TEST(InterpreterTest, DiscouragedNops)
{
    // Plain NOP is left out because it is never discouraged. The two lock opcodes also act as
    // no-ops without their flags, and their discouraged form is covered in ErrorCodeTable.
    const OpcodeType nops[] = {OP_NOP1, OP_NOP4, OP_NOP5, OP_NOP6, OP_NOP7, OP_NOP8, OP_NOP9, OP_NOP10};
    for (OpcodeType op : nops) {
        // The 1 beneath must still be on top afterwards, so success without the flag also shows
        // that the opcode left the result true.
        const CScript s = S("1") << op;
        EXPECT_EQ(Verify(CScript(), s, 0, BaseSignatureChecker()), SCRIPT_ERROR_NONE) << GetOpcodeName(op);
        EXPECT_EQ(Verify(CScript(), s, SCRIPT_VERIFY_DISCOURAGE_NOPS, BaseSignatureChecker()), SCRIPT_ERROR_UPGRADABLE_NOPS)
            << GetOpcodeName(op);
    }
}

TEST(InterpreterTest, OperationResults)
{
    // The expectation is a script too: it is evaluated by the same interpreter and the two stacks
    // are compared byte by byte. Negative zero therefore has to be written 0x0180, because 0 would
    // give an empty item.
    struct Case {
        const char* script;
        const char* expected; // the stack the script must leave, written as pushes
    };
    // Some results need working out. Every ELSE flips the branch, so "1 IF 2 ELSE 3 ELSE 4 ENDIF"
    // leaves 2 4. WITHIN includes its lower bound and excludes the upper. 0x04ffffff7f is
    // 2147483647; adding 1 sets the top bit of the fourth byte, so a fifth byte is needed for the
    // sign, giving 0x050000008000. On the negative side -2147483647 less 1 becomes 0x050000008080,
    // with the sign in the last byte.
    const Case cases[] = {
        // Stack
        {"1 2 3 ROT", "2 3 1"},
        {"1 2 SWAP", "2 1"},
        {"1 2 TUCK", "2 1 2"},
        {"1 2 NIP", "2"},
        {"1 2 OVER", "1 2 1"},
        {"1 2 2DUP", "1 2 1 2"},
        {"1 2 3 3DUP", "1 2 3 1 2 3"},
        {"1 2 3 4 2OVER", "1 2 3 4 1 2"},
        {"1 2 3 4 5 6 2ROT", "3 4 5 6 1 2"},
        {"1 2 3 4 2SWAP", "3 4 1 2"},
        {"1 2 3 2DROP", "1"},
        {"5 IFDUP", "5 5"},
        {"0 IFDUP", "0"},
        {"0x0180 IFDUP", "0x0180"},
        {"7 8 9 2 PICK", "7 8 9 7"},
        {"7 8 9 0 PICK", "7 8 9 9"},
        {"7 8 9 2 ROLL", "8 9 7"},
        {"7 8 9 0 ROLL", "7 8 9"},
        {"DEPTH 9 DEPTH", "0 9 2"},
        {"1 TOALTSTACK 2 FROMALTSTACK", "2 1"},
        {"'abcd' SIZE", "'abcd' 4"},
        {"0 SIZE", "0 0"},
        {"1 DUP", "1 1"},
        // Conditions
        {"1 IF 2 ELSE 3 ENDIF", "2"},
        {"0 IF 2 ELSE 3 ENDIF", "3"},
        {"0 NOTIF 2 ELSE 3 ENDIF", "2"},
        {"1 IF 2 ELSE 3 ELSE 4 ENDIF", "2 4"},
        {"1 0 IF 2 ELSE 1 IF 5 ENDIF ENDIF", "1 5"},
        {"0x0180 IF 2 ELSE 3 ENDIF", "3"},
        {"0x020080 IF 2 ELSE 3 ENDIF", "3"},
        {"0x028000 IF 2 ELSE 3 ENDIF", "2"},
        // Comparisons
        {"'ab' 'ab' EQUAL", "1"},
        {"'ab' 'ac' EQUAL", "0"},
        {"0 0x0100 EQUAL", "0"},
        // Arithmetic
        {"5 1ADD", "6"},
        {"5 1SUB", "4"},
        {"-1 1ADD", "0"},
        {"5 NEGATE", "-5"},
        {"-5 ABS", "5"},
        {"5 ABS", "5"},
        {"0 NOT", "1"},
        {"7 NOT", "0"},
        {"0 0NOTEQUAL", "0"},
        {"-3 0NOTEQUAL", "1"},
        {"2 3 ADD", "5"},
        {"2 3 SUB", "-1"},
        {"0 7 BOOLAND", "0"},
        {"3 7 BOOLAND", "1"},
        {"0 7 BOOLOR", "1"},
        {"0 0 BOOLOR", "0"},
        {"3 3 NUMEQUAL", "1"},
        {"0x0180 0 NUMEQUAL", "1"},
        {"3 4 NUMNOTEQUAL", "1"},
        {"3 4 LESSTHAN", "1"},
        {"4 3 LESSTHAN", "0"},
        {"4 3 GREATERTHAN", "1"},
        {"3 3 LESSTHANOREQUAL", "1"},
        {"2 3 GREATERTHANOREQUAL", "0"},
        {"-2 3 MIN", "-2"},
        {"-2 3 MAX", "3"},
        {"2 2 5 WITHIN", "1"},
        {"5 2 5 WITHIN", "0"},
        {"1 2 5 WITHIN", "0"},
        {"0x04ffffff7f 1 ADD", "0x050000008000"},
        {"0x04ffffffff 1 SUB", "0x050000008080"},
        {"0x04ffffff7f NEGATE", "0x04ffffffff"},
        // Hashes of "abc"
        {"'abc' RIPEMD160", "0x148eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"'abc' SHA1", "0x14a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"'abc' SHA256", "0x20ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"'abc' HASH160", "0x14bb1be98c142444d7a56aa3981c3942a978e4dc33"},
        {"'abc' HASH256", "0x204f8b42c22dd3729b519ba6f68d2da7cc5b2d606d05daed5ad5128cc03e6c6358"},
        {"0 SHA256", "0x20e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        // No-ops
        {"1 NOP NOP1 NOP4 NOP10 CHECKLOCKTIMEVERIFY CHECKSEQUENCEVERIFY", "1"},
        {"1 CODESEPARATOR", "1"},
    };
    // EvaluateScript is called directly rather than through Verify, because many of these scripts
    // rightly leave a false item on top, and Verify would report that as an error.
    for (const auto& c : cases) {
        Stack got;
        ScriptError err;
        ASSERT_TRUE(EvaluateScript(got, S(c.script), 0, BaseSignatureChecker(), &err)) << c.script << ": " << ScriptErrorText(err);
        EXPECT_EQ(err, SCRIPT_ERROR_NONE);
        EXPECT_EQ(got, Evaluated(S(c.expected))) << c.script;
    }
}

TEST(InterpreterTest, StackStaysWithTheCaller)
{
    // The caller's items are the script's starting stack, and whatever a failure leaves stays.
    Stack stack{{7}};
    ScriptError err;
    // RETURN stops the script after 1 and 2 were pushed. There is no rollback, so callers must not
    // treat the stack as unchanged after a failure.
    EXPECT_FALSE(EvaluateScript(stack, S("1 2 RETURN"), 0, BaseSignatureChecker(), &err));
    EXPECT_EQ(err, SCRIPT_ERROR_OP_RETURN);
    // The parentheses keep the commas inside the braces from being read as extra macro arguments.
    EXPECT_EQ(stack, (Stack{{7}, {1}, {2}}));

    // The 3 comes from the caller and the 4 from the script, so ADD finds its two operands and
    // leaves 7.
    Stack numbers{{3}};
    EXPECT_TRUE(EvaluateScript(numbers, S("4 ADD"), 0, BaseSignatureChecker(), nullptr));
    EXPECT_EQ(numbers, Stack{{7}});

    // Without an error output nothing is written anywhere; the result alone tells.
    Stack s;
    // One failure comes from a stack that is too short and the other from a false final result, so
    // the null error pointer is exercised in both functions.
    EXPECT_FALSE(EvaluateScript(s, S("DROP"), 0, BaseSignatureChecker(), nullptr));
    EXPECT_FALSE(VerifyScript(CScript(), S("0"), 0, BaseSignatureChecker(), nullptr));
}

TEST(InterpreterTest, TruthOfItems)
{
    struct Case {
        Bytes item;
        bool truth;
    };
    // An item is false when all its bytes are zero, except that the last may be 0x80, the sign bit
    // of a little-endian negative zero. Hence 00 00 80 is false, while 80 00 is true because its
    // 0x80 is not in the last place. Length does not matter.
    const Case cases[] = {
        {{}, false}, {{0x00}, false}, {{0x80}, false}, {{0x00, 0x00, 0x80}, false}, {{0x00, 0x00, 0x00}, false},
        {{0x01}, true}, {{0x80, 0x00}, true}, {{0x00, 0x80, 0x00}, true}, {{0x81}, true}, {{0x00, 0x01}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTrueStackItem(c.item), c.truth) << ToHex(c.item);

    Stack stack{{1}};
    popstack(stack);
    EXPECT_TRUE(stack.empty());
    // The failure line is reached only if popstack returns normally. An exception of an unrelated
    // type is not caught here and fails the test through the framework.
    try {
        popstack(stack);
        ADD_FAILURE() << "popped an empty stack";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "popstack(): stack empty");
    }
}

TEST(InterpreterTest, ScriptErrorTexts)
{
    struct Case {
        // Plain numbers rather than enumerator names: inserting or reordering an enumerator shifts
        // the texts against these codes and fails the test.
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, "No error"},
        {1, "unknown error"},
        {2, "Script evaluated without error but finished with a false/empty top stack element"},
        {3, "OP_RETURN was encountered"},
        {4, "Script is too big"},
        {5, "Push value size limit exceeded"},
        {6, "Operation limit exceeded"},
        {7, "Stack size limit exceeded"},
        {8, "Signature count negative or greater than pubkey count"},
        {9, "Pubkey count negative or limit exceeded"},
        {10, "Script failed an OP_VERIFY operation"},
        {11, "Script failed an OP_EQUALVERIFY operation"},
        {12, "Script failed an OP_CHECKMULTISIGVERIFY operation"},
        {13, "Script failed an OP_CHECKSIGVERIFY operation"},
        {14, "Script failed an OP_NUMEQUALVERIFY operation"},
        {15, "Opcode missing or not understood"},
        {16, "Attempted to use a disabled opcode"},
        {17, "Operation not valid with the current stack size"},
        {18, "Operation not valid with the current altstack size"},
        {19, "Invalid OP_IF construction"},
        {20, "Negative locktime"},
        {21, "Locktime requirement not satisfied"},
        {22, "Signature hash type missing or not understood"},
        {23, "Non-canonical DER signature"},
        {24, "Data push larger than necessary"},
        {25, "Only non-push operators allowed in signatures"},
        {26, "Non-canonical signature: S value is unnecessarily high"},
        {27, "Dummy CHECKMULTISIG argument must be zero"},
        {28, "Public key is neither compressed or uncompressed"},
        {29, "unknown error"},
        {30, "NOPx reserved for soft-fork upgrades"},
        {31, "unknown error"},
        {255, "unknown error"},
        {-1, "unknown error"},
    };
    for (const auto& c : cases) EXPECT_STREQ(ScriptErrorText(static_cast<ScriptError>(c.code)), c.text) << c.code;
    // The text for 29 is the generic one, so the table alone cannot tell which error holds that
    // number. These two checks tie the numbers to their names.
    EXPECT_EQ(int(SCRIPT_ERROR_CLEAN_STACK), 29);
    EXPECT_EQ(int(SCRIPT_ERROR_UPGRADABLE_NOPS), 30);
}

// Asking for a clean stack without P2SH is a caller error that ends the process instead of
// returning a code, which is why the clean stack rows in ErrorCodeTable set both flags. The
// statement runs in a child process, so the abort does not end the test run. The pattern matches
// the printed condition, with its parentheses escaped for the regular expression.
TEST(InterpreterDeathTest, CleanStackNeedsP2sh)
{
    EXPECT_DEATH(VerifyScript(S("1"), S("1"), SCRIPT_VERIFY_CLEAN_STACK, BaseSignatureChecker(), nullptr),
                 "\\(flags & SCRIPT_VERIFY_P2SH\\) != 0");
}

namespace {
// The low-S test asks the library, which needs the verification context the node always holds.
class EncodingCheckTest : public EllipticCurveTest {};
} // namespace

TEST_F(EncodingCheckTest, SignatureAndKeyEncodings)
{
    // A strict DER signature: 0x30 len 0x02 lenR R 0x02 lenS S, then the hash type.
    const Bytes good = DecodeHexString("3006020101020101" "01");
    // The bytes include the trailing hash type, which the DER length does not count: the minimal
    // form has 9 bytes and a length byte of 6, leaving out the tag, the length byte itself and the
    // hash type.
    struct Case {
        const char* what;
        Bytes sig;
        bool strictDer;
    };
    // Malformed rows mostly differ from the minimal one in a single respect. The empty R row gives
    // S two bytes, so the total stays 6 and the lengths still add up. Padding is judged by the
    // byte after it: 00 81 is needed because 81 alone would read as negative, while 00 01 is
    // refused.
    const Case cases[] = {
        {"minimal", good, true},
        {"too short", DecodeHexString("30050201010201"), false},
        {"wrong sequence tag", DecodeHexString("3106020101020101" "01"), false},
        {"wrong total length", DecodeHexString("3007020101020101" "01"), false},
        {"R length past the end", DecodeHexString("3006020901020101" "01"), false},
        {"lengths do not add up", DecodeHexString("3006020101020201" "01"), false},
        {"R tag", DecodeHexString("3006030101020101" "01"), false},
        {"empty R", DecodeHexString("300602000202010101"), false},
        {"negative R", DecodeHexString("3006020181020101" "01"), false},
        {"R padded without need", DecodeHexString("300702020001020101" "01"), false},
        {"R padded for the sign", DecodeHexString("300702020081020101" "01"), true},
        {"S tag", DecodeHexString("3006020101030101" "01"), false},
        {"empty S", DecodeHexString("300602020101020001"), false},
        {"negative S", DecodeHexString("3006020101020181" "01"), false},
        {"S padded without need", DecodeHexString("300702010102020001" "01"), false},
        {"S padded for the sign", DecodeHexString("300702010102020081" "01"), true},
        {"74 bytes", [] {
             // Builds 5 + 32 bytes up to the end of R, 3 + 33 for S and one hash type byte, 74 in
             // all. The length byte 0x47 is 71, which is 74 - 3, and the inner lengths 33 and 34
             // agree with it. Two 33-byte integers, the largest a 256-bit value needs, would give
             // 73.
             Bytes b = DecodeHexString("3047022100");
             b.resize(5 + 32, 0x11);
             const Bytes s = DecodeHexString("022200");
             b.insert(b.end(), s.begin(), s.end());
             b.resize(b.size() + 33, 0x11);
             b.push_back(0x01);
             return b;
         }(),
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsStrictDerSignature(c.sig), c.strictDer) << c.what;

    // Which flag asks for what.
    Bytes badType = good;
    // 4 is not a defined base type; only 1, 2 and 3 are.
    badType.back() = 0x04;
    Bytes acpSingle = good;
    // 0x83 is the base type 3 combined with the 0x80 modifier bit. It must pass, which shows that
    // the modifier is masked off before the base type is checked.
    acpSingle.back() = 0x83;
    // Only the leading tag differs from the good signature.
    const Bytes notDer = DecodeHexString("3106020101020101" "01");
    struct FlagCase {
        const char* what;
        Bytes sig;
        unsigned int flags;
        bool ok;
        ScriptError error;
    };
    // Any one of the three signature flags brings in the DER check; the low S rule needs it
    // because S has to be located first. The hash type is examined only under strict encoding, so
    // the same bad type passes with the DER flag alone. An empty signature is exempt even with all
    // flag bits set.
    const FlagCase flagCases[] = {
        {"empty passes under every flag", {}, 0xffffffff, true, SCRIPT_ERROR_NONE},
        {"not DER, no flag", notDer, 0, true, SCRIPT_ERROR_NONE},
        {"not DER, strict", notDer, SCRIPT_VERIFY_STRICT_ENCODING, false, SCRIPT_ERROR_SIG_DER},
        {"not DER, DER", notDer, SCRIPT_VERIFY_DER_SIGNATURES, false, SCRIPT_ERROR_SIG_DER},
        {"not DER, low S", notDer, SCRIPT_VERIFY_LOW_S, false, SCRIPT_ERROR_SIG_DER},
        {"hash type 4, DER only", badType, SCRIPT_VERIFY_DER_SIGNATURES, true, SCRIPT_ERROR_NONE},
        {"hash type 4, strict", badType, SCRIPT_VERIFY_STRICT_ENCODING, false, SCRIPT_ERROR_SIG_HASHTYPE},
        {"hash type 0x83, strict", acpSingle, SCRIPT_VERIFY_STRICT_ENCODING, true, SCRIPT_ERROR_NONE},
        {"low S", good, SCRIPT_VERIFY_LOW_S, true, SCRIPT_ERROR_NONE},
    };
    for (const auto& c : flagCases) {
        // Set to success beforehand, so the comparison for passing rows holds whether or not the
        // call writes a code on success.
        ScriptError err = SCRIPT_ERROR_NONE;
        EXPECT_EQ(CheckSignatureEncoding(c.sig, c.flags, &err), c.ok) << c.what;
        EXPECT_EQ(err, c.error) << c.what;
    }

    struct KeyCase {
        Bytes key;
        bool strictOk;
    };
    // Strict encoding ties the length to the first byte: 02 or 03 needs 33 bytes and 04 needs 65.
    // The variants below break one part of that pairing, and the first bytes are set before
    // copying so the copies inherit them.
    Bytes k33(33, 0x11), k65(65, 0x11);
    k33[0] = 0x02;
    k65[0] = 0x04;
    Bytes k33odd = k33, k65hybrid = k65, k33as65 = k33, k65short = k65;
    k33odd[0] = 0x03;
    k65hybrid[0] = 0x06;
    k33as65[0] = 0x04;
    k65short.pop_back();
    const KeyCase keys[] = {{k33, true},        {k33odd, true}, {k65, true}, {k65hybrid, false},
                            {k33as65, false}, {k65short, false}, {{}, false}, {{0x02}, false}};
    for (const auto& k : keys) {
        ScriptError err = SCRIPT_ERROR_NONE;
        EXPECT_EQ(CheckPubKeyEncoding(k.key, SCRIPT_VERIFY_STRICT_ENCODING, &err), k.strictOk) << ToHex(k.key);
        EXPECT_EQ(err, k.strictOk ? SCRIPT_ERROR_NONE : SCRIPT_ERROR_PUBKEY_TYPE) << ToHex(k.key);
        // The signature flags place no demand on keys, so even an empty key passes here.
        EXPECT_TRUE(CheckPubKeyEncoding(k.key, SCRIPT_VERIFY_DER_SIGNATURES | SCRIPT_VERIFY_LOW_S, &err));
    }

    // The checks run inside CHECKSIG before the checker is asked.
    const CScript sig = CScript() << notDer;
    // The checker would accept anything, so this error can only come from the encoding check in
    // front of it. The next run drops the flag and the same scripts succeed.
    EXPECT_EQ(Verify(sig, CScript() << k33 << OP_CHECKSIG, SCRIPT_VERIFY_DER_SIGNATURES, SignatureOnlyChecker()),
              SCRIPT_ERROR_SIG_DER);
    EXPECT_EQ(Verify(sig, CScript() << k33 << OP_CHECKSIG, 0, SignatureOnlyChecker()), SCRIPT_ERROR_NONE);
    // The signature is well formed here, which leaves the hybrid key prefix as the only possible
    // cause of failure.
    EXPECT_EQ(Verify(CScript() << good, CScript() << k65hybrid << OP_CHECKSIG, SCRIPT_VERIFY_STRICT_ENCODING,
                     SignatureOnlyChecker()),
              SCRIPT_ERROR_PUBKEY_TYPE);
}

// --- with real keys and transactions ------------------------------------------------------------

namespace {

// Supplies fresh key pairs for each test and helpers to sign input 0 of a small transaction and
// run it. Sign and Run both work on index 0, so a test with more inputs would need both extended.
class SignedScriptTest : public EllipticCurveTest
{
protected:
    // Index i pairs a private key with its public key in pubs. Mixing compressed and uncompressed
    // forms sends both public key lengths through the scripts.
    CKey keys[3];
    CPubKey pubs[3];

    void SetUp() override
    {
        for (int i = 0; i < 3; i++) {
            keys[i].GenerateNew(i != 2); // the last one uncompressed
            pubs[i] = keys[i].DerivePubKey();
        }
    }

    static Bytes PubBytes(const CPubKey& p) { return Bytes(p.begin(), p.end()); }

    /** A transaction spending one output, its input unsigned. */
    static CMutableTransaction Spending(int32_t version = 103)
    {
        CMutableTransaction m;
        // The version affects what a signature covers: with 103 the outputs' unlock height is
        // signed, with 101 it is not.
        m.nVersion = version;
        m.vin.resize(1);
        // Any outpoint will do, because the script being spent is passed to Run directly and no
        // coin is looked up.
        m.vin[0].prevout = COutPoint(uint256S("aa00000000000000000000000000000000000000000000000000000000000001"), 0);
        m.vout.push_back(CTxOut(50000, CScript() << OP_1, 0));
        return m;
    }

    // Hashes the transaction with the given code, signs the hash and appends the type byte the
    // interpreter will read back. The code must be exactly what the interpreter hashes: the redeem
    // script for P2SH, or only the part after an executed code separator.
    static Bytes Sign(const CKey& key, const CScript& code, const CMutableTransaction& m, int type = SIGHASH_ALL)
    {
        const uint256 hash = ComputeSignatureHash(code, CTransaction(m), 0, type);
        Bytes sig;
        EXPECT_TRUE(key.SignDer(hash, sig));
        sig.push_back(uint8_t(type));
        return sig;
    }

    static ScriptError Run(const CScript& sig, const CScript& pub, const CMutableTransaction& m,
                           unsigned int flags = SCRIPT_VERIFY_P2SH | SCRIPT_VERIFY_STRICT_ENCODING)
    {
        // Works on a copy so the caller can reuse the transaction. Installing the signature script
        // after signing is harmless, since the signature hash does not cover it.
        CMutableTransaction withSig = m;
        withSig.vin[0].scriptSig = sig;
        const CTransaction tx(withSig);
        // The checker is given a pointer, so the transaction is kept in a local that lives until
        // Verify returns.
        return Verify(sig, pub, flags, TransactionSignatureChecker(&tx, 0));
    }
};

} // namespace

TEST_F(SignedScriptTest, PayToKeyHashAndKey)
{
    for (int i = 0; i < 3; i++) {
        const blob160 id = pubs[i].GetID();
        const CScript p2pkh = CScript() << OP_DUP << OP_HASH160 << Bytes(id.begin(), id.end()) << OP_EQUALVERIFY << OP_CHECKSIG;
        const CMutableTransaction m = Spending();
        const Bytes sig = Sign(keys[i], p2pkh, m);
        EXPECT_EQ(Run(CScript() << sig << PubBytes(pubs[i]), p2pkh, m), SCRIPT_ERROR_NONE) << i;

        // Another key's signature, a changed transaction, another hash type byte.
        const Bytes other = Sign(keys[(i + 1) % 3], p2pkh, m);
        // The key hash matches, so the script gets as far as CHECKSIG, which pushes false instead
        // of aborting; hence the error is a false result.
        EXPECT_EQ(Run(CScript() << other << PubBytes(pubs[i]), p2pkh, m), SCRIPT_ERROR_EVAL_FALSE) << i;
        CMutableTransaction changed = m;
        changed.vout[0].nValue--;
        EXPECT_EQ(Run(CScript() << sig << PubBytes(pubs[i]), p2pkh, changed), SCRIPT_ERROR_EVAL_FALSE) << i;
        CMutableTransaction relocked = m;
        // Breaks the signature at version 103, whereas the same change at version 101 further down
        // leaves it valid.
        relocked.vout[0].nUnlockedHeight = 1000;
        EXPECT_EQ(Run(CScript() << sig << PubBytes(pubs[i]), p2pkh, relocked), SCRIPT_ERROR_EVAL_FALSE) << i;
        Bytes retyped = sig;
        // The new type is still a defined one, so it passes strict encoding. The interpreter then
        // computes a different hash from the one that was signed, and the check simply yields
        // false.
        retyped.back() = SIGHASH_NONE;
        EXPECT_EQ(Run(CScript() << retyped << PubBytes(pubs[i]), p2pkh, m), SCRIPT_ERROR_EVAL_FALSE) << i;
        // The wrong key fails EQUALVERIFY before any signature check.
        EXPECT_EQ(Run(CScript() << sig << PubBytes(pubs[(i + 1) % 3]), p2pkh, m), SCRIPT_ERROR_EQUALVERIFY) << i;

        // Needs its own signature: the script code is part of the signed hash, so the one made for
        // the key hash script would not verify here.
        const CScript p2pk = CScript() << PubBytes(pubs[i]) << OP_CHECKSIG;
        EXPECT_EQ(Run(CScript() << Sign(keys[i], p2pk, m), p2pk, m), SCRIPT_ERROR_NONE) << i;
    }

    // Version 101 signatures do not commit to the unlock height.
    const CScript p2pk = CScript() << PubBytes(pubs[0]) << OP_CHECKSIG;
    const CMutableTransaction m101 = Spending(101);
    const Bytes sig101 = Sign(keys[0], p2pk, m101);
    CMutableTransaction relocked = m101;
    relocked.vout[0].nUnlockedHeight = 1000;
    EXPECT_EQ(Run(CScript() << sig101, p2pk, relocked), SCRIPT_ERROR_NONE);
}

TEST_F(SignedScriptTest, MultisigOrderAndPayToScriptHash)
{
    const CScript redeem = CScript() << OP_2 << PubBytes(pubs[0]) << PubBytes(pubs[1]) << PubBytes(pubs[2]) << OP_3
                                     << OP_CHECKMULTISIG;
    const CScript p2sh = PayToScriptHash(redeem);
    const CMutableTransaction m = Spending();
    const Bytes redeemBytes(redeem.begin(), redeem.end());
    // All three sign the redeem script, which is the code hashed both when it is spent directly
    // and when it is reached through its hash. That lets the same signatures serve both runs.
    const Bytes s0 = Sign(keys[0], redeem, m), s1 = Sign(keys[1], redeem, m), s2 = Sign(keys[2], redeem, m);

    struct Case {
        const char* what;
        std::vector<Bytes> sigs;
        // Expected for the direct spend and also for the P2SH run.
        ScriptError bare;
    };
    // Signatures must follow the order of the keys, and a key can serve only one of them. {s1, s0}
    // fails although both are valid, and {s0, s0} leaves the second copy without a matching key.
    // The empty signature passes the encoding check but matches no key, so it gives a false result
    // rather than an encoding error.
    const Case cases[] = {
        {"keys 0 and 1", {s0, s1}, SCRIPT_ERROR_NONE},
        {"keys 0 and 2", {s0, s2}, SCRIPT_ERROR_NONE},
        {"keys 1 and 2", {s1, s2}, SCRIPT_ERROR_NONE},
        {"reverse order", {s1, s0}, SCRIPT_ERROR_EVAL_FALSE},
        {"same signature twice", {s0, s0}, SCRIPT_ERROR_EVAL_FALSE},
        {"one empty signature", {s0, {}}, SCRIPT_ERROR_EVAL_FALSE},
    };
    for (const auto& c : cases) {
        // CHECKMULTISIG takes one extra item below the signatures; without this placeholder it
        // fails for lack of stack items.
        CScript sig = CScript() << OP_0;
        for (const Bytes& s : c.sigs) sig << s;
        EXPECT_EQ(Run(sig, redeem, m), c.bare) << c.what;
        // Extends the script just used, so the direct run has to come first: there the serialized
        // redeem script would be a stray top item taken for a signature.
        sig << redeemBytes;
        EXPECT_EQ(Run(sig, p2sh, m), c.bare) << c.what << " through P2SH";
    }
    // The dummy rule under EMPTY_DUMMY.
    const CScript oneDummy = CScript() << OP_1 << s0 << s1;
    EXPECT_EQ(Run(oneDummy, redeem, m, SCRIPT_VERIFY_EMPTY_DUMMY), SCRIPT_ERROR_SIG_NULL_DUMMY);
    EXPECT_EQ(Run(oneDummy, redeem, m, 0), SCRIPT_ERROR_NONE);
}

TEST_F(SignedScriptTest, SignatureCodeStartsAfterTheLastSeparator)
{
    // The code signed is what follows the last executed OP_CODESEPARATOR.
    const CScript pub = CScript() << OP_NOP << OP_CODESEPARATOR << PubBytes(pubs[0]) << OP_CHECKSIG;
    // The same bytes that follow the separator in the script above, which is what the signer has
    // to hash.
    const CScript tail = CScript() << PubBytes(pubs[0]) << OP_CHECKSIG;
    const CMutableTransaction m = Spending();
    EXPECT_EQ(Run(CScript() << Sign(keys[0], tail, m), pub, m), SCRIPT_ERROR_NONE);
    EXPECT_EQ(Run(CScript() << Sign(keys[0], pub, m), pub, m), SCRIPT_ERROR_EVAL_FALSE);

    // A separator in a dead branch does not move the start.
    const CScript dead = CScript() << OP_0 << OP_IF << OP_CODESEPARATOR << OP_ENDIF << PubBytes(pubs[0]) << OP_CHECKSIG;
    // The signature covers the script from its very beginning, including the skipped branch.
    EXPECT_EQ(Run(CScript() << Sign(keys[0], dead, m), dead, m), SCRIPT_ERROR_NONE);

    // The signature's own push is taken out of the signed code when it appears there.
    const CMutableTransaction m2 = Spending();
    const CScript withoutSig = CScript() << OP_DROP << PubBytes(pubs[0]) << OP_CHECKSIG;
    // A signature cannot cover a script that contains itself, so it is made over the script
    // without it. That matches only because the interpreter deletes the push before hashing.
    const Bytes sig = Sign(keys[0], withoutSig, m2);
    const CScript withSig = CScript() << sig << OP_DROP << PubBytes(pubs[0]) << OP_CHECKSIG;
    // The signature script's copy is the one checked; the copy inside the public key script is
    // pushed and then dropped.
    EXPECT_EQ(Run(CScript() << sig, withSig, m2, 0), SCRIPT_ERROR_NONE);

    // Likewise every signature of a multisignature check.
    const CScript msWithout = CScript() << OP_DROP << OP_1 << PubBytes(pubs[1]) << OP_1 << OP_CHECKMULTISIG;
    const Bytes msSig = Sign(keys[1], msWithout, m2);
    const CScript msWith = CScript() << msSig << OP_DROP << OP_1 << PubBytes(pubs[1]) << OP_1 << OP_CHECKMULTISIG;
    EXPECT_EQ(Run(CScript() << OP_0 << msSig, msWith, m2, 0), SCRIPT_ERROR_NONE);
    // Signed over the code with its own push kept, it fails.
    const Bytes msKept = Sign(keys[1], msWith, m2);
    // The interpreter removes the push of msKept and hashes the equivalent of msWithout, but this
    // signature was made over msWith, which still held a signature push. The hashes differ and the
    // check is false.
    EXPECT_EQ(Run(CScript() << OP_0 << msKept, CScript() << msKept << OP_DROP << OP_1 << PubBytes(pubs[1]) << OP_1
                                                          << OP_CHECKMULTISIG,
                  m2, 0),
              SCRIPT_ERROR_EVAL_FALSE);
}

TEST_F(SignedScriptTest, HighSAndHashTypeFlags)
{
    const CScript p2pk = CScript() << PubBytes(pubs[0]) << OP_CHECKSIG;
    const CMutableTransaction m = Spending();
    const Bytes sig = Sign(keys[0], p2pk, m);

    // Mirror S to n - S: still valid on the curve, no longer low.
    static const unsigned char order[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                            0xff, 0xff, 0xff, 0xff, 0xfe, 0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48,
                                            0xa0, 0x3b, 0xbf, 0xd2, 0x5e, 0x8c, 0xd0, 0x36, 0x41, 0x41};
    // The layout is tag, total length, tag, length of R, R, tag, length of S, S. The length of S
    // is therefore at 5 + lenR and its first byte at 6 + lenR; for a 32-byte R these are offsets
    // 37 and 38.
    const size_t lenR = sig[3];
    const size_t lenS = sig[5 + lenR];
    Bytes s(32, 0);
    // Right-aligns S in 32 big-endian bytes, because DER drops leading zeros. This relies on lenS
    // being at most 32, which holds for a low S since it never needs a sign byte.
    std::copy(sig.begin() + 6 + lenR, sig.begin() + 6 + lenR + lenS, s.begin() + (32 - lenS));
    Bytes high(32);
    int borrow = 0;
    // Subtracts byte by byte from the least significant end. If the order byte is 0x41 and the S
    // byte 0x50, d is 65 - 80 = -15, so 241 is stored and 1 is borrowed from the next byte. S is
    // below the order, so no borrow remains at the end.
    for (int i = 31; i >= 0; i--) {
        int d = int(order[i]) - int(s[i]) - borrow;
        borrow = d < 0;
        high[i] = uint8_t(d + (borrow ? 256 : 0));
    }
    // Keeps the header and R unchanged, 4 + lenR bytes; only the S part is rebuilt. The total
    // length copied here is stale until it is rewritten below.
    Bytes highS(sig.begin(), sig.begin() + 4 + lenR);
    highS.push_back(0x02);
    // A set top bit would read as negative: DER puts a zero byte in front.
    const auto first = std::find_if(high.begin(), high.end(), [](unsigned char b) { return b != 0; });
    const bool pad = (*first & 0x80) != 0;
    // Counts the sign byte too: 32 significant bytes with the top bit set give a length of 33.
    highS.push_back(uint8_t((high.end() - first) + (pad ? 1 : 0)));
    if (pad) highS.push_back(0x00);
    highS.insert(highS.end(), first, high.end());
    // Must be set before the hash type is appended, since DER does not count that byte. The 2
    // subtracted are the outer tag and the length byte itself.
    highS[1] = uint8_t(highS.size() - 2);
    highS.push_back(SIGHASH_ALL);
    // Ensures that the outcomes below are about the size of S and not about a badly built
    // encoding.
    ASSERT_TRUE(IsStrictDerSignature(highS));

    EXPECT_EQ(Run(CScript() << highS, p2pk, m, 0), SCRIPT_ERROR_NONE);
    EXPECT_EQ(Run(CScript() << highS, p2pk, m, SCRIPT_VERIFY_STRICT_ENCODING), SCRIPT_ERROR_NONE);
    EXPECT_EQ(Run(CScript() << highS, p2pk, m, SCRIPT_VERIFY_LOW_S), SCRIPT_ERROR_SIG_HIGH_S);
    EXPECT_EQ(Run(CScript() << sig, p2pk, m, SCRIPT_VERIFY_LOW_S), SCRIPT_ERROR_NONE);

    // An undefined hash type signs fine but is refused under strict encoding.
    const Bytes type5 = Sign(keys[0], p2pk, m, 5);
    // The type is hashed as given on both sides, so an undefined value still verifies when no
    // encoding flag is set.
    EXPECT_EQ(Run(CScript() << type5, p2pk, m, 0), SCRIPT_ERROR_NONE);
    EXPECT_EQ(Run(CScript() << type5, p2pk, m, SCRIPT_VERIFY_STRICT_ENCODING), SCRIPT_ERROR_SIG_HASHTYPE);
}

TEST(TransactionCheckerTest, LockTimeTable)
{
    struct Case {
        uint32_t txLockTime;
        uint32_t sequence;
        int64_t n;
        bool ok;
    };
    // A lock holds when both values are of the same kind, the operand does not exceed the
    // transaction's lock time and the input is not final. Values below 500000000 are heights, the
    // rest times. With a lock time of 500, the operand 500 passes and 501 fails.
    const Case cases[] = {
        {500, 0, 400, true},
        {500, 0, 500, true},
        {500, 0, 501, false},
        {500, 0xffffffff, 400, false},           // final input
        {500, 0xfffffffe, 400, true},
        {500, 0, 500000000, false},              // height against time
        {500000000, 0, 499999999, false},        // time against height
        {600000000, 0, 500000000, true},
        {600000000, 0, 600000001, false},
        {0xffffffff, 0, 0xffffffffLL, true},
    };
    // In the script form the opcode leaves its operand on the stack, where it becomes the final
    // result. The operands are all non-zero, so a satisfied lock also ends in success.
    for (const auto& c : cases) {
        CMutableTransaction m;
        m.nLockTime = c.txLockTime;
        m.vin.resize(1);
        m.vin[0].nSequence = c.sequence;
        const CTransaction tx(m);
        EXPECT_EQ(TransactionSignatureChecker(&tx, 0).CheckScriptLockTime(CScriptNumber(c.n)), c.ok)
            << c.txLockTime << " " << c.sequence << " " << c.n;
        // The same through the script.
        EXPECT_EQ(Verify(CScript(), CScript() << c.n << OP_CHECKLOCKTIMEVERIFY, SCRIPT_VERIFY_LOCK_TIME,
                         TransactionSignatureChecker(&tx, 0)),
                  c.ok ? SCRIPT_ERROR_NONE : SCRIPT_ERROR_UNSATISFIED_LOCKTIME);
    }
}

TEST(TransactionCheckerTest, SequenceTable)
{
    struct Case {
        int32_t version;
        uint32_t sequence;
        int64_t n;
        bool ok;
    };
    // Bit 22 selects time units instead of blocks and the low 16 bits hold the amount. 0x00400010
    // offers 16 time units, enough for 8 required. Masking 0x7fbf0010 leaves 16 because bit 22 is
    // clear in it, and 16 is still met. Version -1 read as unsigned is 4294967295, above the
    // minimum of 2, while 0 is below it.
    const Case cases[] = {
        {1, 0x00400010, 0x00400008, false},  // version 1 has no relative locks
        {2, 0x00400010, 0x00400008, true},   // time type, 8 units of 16
        {103, 0x00400010, 0x00400008, true},
        {101, 0x00400010, 8, false},         // time against height
        {103, 0x00000010, 0x00400008, false},
        {103, 0x00000010, 16, true},
        {103, 0x00000010, 17, false},
        {103, 0x80000010, 1, false},         // the input disabled its lock
        {103, 0x00000010, 0x7fbf0010, true}, // bits outside the mask are ignored
        {-1, 0x00000010, 1, true},           // the version is taken unsigned
        {0, 0x00000010, 1, false},
    };
    for (const auto& c : cases) {
        CMutableTransaction m;
        m.nVersion = c.version;
        m.vin.resize(1);
        m.vin[0].nSequence = c.sequence;
        const CTransaction tx(m);
        // Only the checker is asked here. The disable bit in the operand is handled by the
        // interpreter beforehand, so the rows set that bit only on the input.
        EXPECT_EQ(TransactionSignatureChecker(&tx, 0).CheckScriptSequence(CScriptNumber(c.n)), c.ok)
            << c.version << " " << std::hex << c.sequence << " " << c.n;
    }
}

TEST_F(SignedScriptTest, MutableCheckerVerifiesItsOwnCopy)
{
    const CScript p2pk = CScript() << PubBytes(pubs[0]) << OP_CHECKSIG;
    CMutableTransaction m = Spending();
    const Bytes sig = Sign(keys[0], p2pk, m);
    m.vin[0].scriptSig = CScript() << sig;
    const MutableTransactionSignatureChecker checker(&m, 0);
    // Changing the caller's transaction afterwards does not reach the checker's copy.
    m.vout[0].nValue = 1;
    EXPECT_EQ(Verify(CScript() << sig, p2pk, 0, checker), SCRIPT_ERROR_NONE);
    // A checker built now copies the changed amount, 1 instead of 50000, so the hash no longer
    // matches. This confirms that the success above came from the earlier copy.
    EXPECT_EQ(Verify(CScript() << sig, p2pk, 0, MutableTransactionSignatureChecker(&m, 0)), SCRIPT_ERROR_EVAL_FALSE);
}
