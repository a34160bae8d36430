/*
 * Runs transaction scripts and decides whether an input may spend an output. VerifyScript is the
 * entry: it evaluates the input's script, then the output's script on the same stack, then for
 * pay-to-script-hash the redeem script on a saved copy. EvaluateScript is the stack machine; its
 * signature and lock-time opcodes ask a BaseSignatureChecker, whose transaction-bound form hashes
 * the transaction with ComputeSignatureHash. Failure is a false return plus an optional
 * ScriptError. Nodes must agree on each outcome, so limits, order of checks and odd cases are
 * rules, not details to tidy.
 */
#include <script/interpreter.h>

#include <consensus/assert.h>
#include <crypto/ripemd160.h>
#include <crypto/sha1.h>
#include <crypto/sha256.h>
#include <key/pubkey.h>
#include <primitives/streams.h>

#include <algorithm>
#include <stdexcept>

typedef std::vector<unsigned char> valtype;

namespace {

inline bool SetSuccess(ScriptError* ret)
{
    if (ret) *ret = SCRIPT_ERROR_NONE;
    return true;
}

// Returning false lets a failing branch record its reason and leave in one statement; ret may be
// null when the caller does not want the reason.
inline bool SetError(ScriptError* ret, ScriptError serror)
{
    if (ret) *ret = serror;
    return false;
}

// The constant items; function-local statics so that their construction is thread-safe.
const valtype& True()
{
    static const valtype v(1, 1);
    return v;
}
const valtype& False()
{
    // Script numbers encode zero as no bytes at all, so false is the empty item and not a zero
    // byte.
    static const valtype v;
    return v;
}

bool IsDefinedHashtypeSignature(const valtype& sig)
{
    if (sig.empty()) return false;
    // Dropping the ANYONECANPAY bit leaves the mode, which must be 1 to 3: 0x83 becomes 0x03 and
    // passes, while 0x00, 0x04 and 0x41 fail.
    const unsigned char base = sig.back() & ~SIGHASH_ANYONECANPAY;
    return base >= SIGHASH_ALL && base <= SIGHASH_SINGLE;
}

// True when opcode is the shortest way to push data. The byte 05 must come from OP_5, so the push
// 01 05 fails; 80 bytes must use OP_PUSHDATA1, so OP_PUSHDATA2 fails.
bool CheckMinimalPush(const valtype& data, OpcodeType opcode)
{
    if (data.empty()) return opcode == OP_0;
    if (data.size() == 1 && data[0] >= 1 && data[0] <= 16) return false; // OP_1..OP_16
    if (data.size() == 1 && data[0] == 0x81) return false;                // OP_1NEGATE
    // Up to 75 bytes the opcode is itself the length, so a 20-byte push must have opcode 20.
    if (data.size() <= 75) return opcode == data.size();
    if (data.size() <= 255) return opcode == OP_PUSHDATA1;
    if (data.size() <= 65535) return opcode == OP_PUSHDATA2;
    return true;
}

// EvaluateScript asks this before it looks at the branch state, so one of these opcodes fails the
// script even inside an IF that is not taken.
bool IsDisabledOpcode(OpcodeType opcode)
{
    switch (opcode) {
    case OP_CAT:
    case OP_SUBSTR:
    case OP_LEFT:
    case OP_RIGHT:
    case OP_INVERT:
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_2MUL:
    case OP_2DIV:
    case OP_MUL:
    case OP_DIV:
    case OP_MOD:
    case OP_LSHIFT:
    case OP_RSHIFT:
        return true;
    default:
        return false;
    }
}

/** The script code with every OP_CODESEPARATOR left out. The length counts every byte but the
 *  separators; the bytes stop where parsing stops, so a script that ends inside an operation
 *  is written short of its announced length, as signers have always hashed it. */
template <typename S>
void WriteScriptCodeWithoutSeparators(S& s, const CScript& code)
{
    // Two passes are needed because the length goes out ahead of the bytes, and it depends on how
    // many separators there are.
    OpcodeType opcode;
    unsigned int separators = 0;
    CScript::const_iterator pc = code.begin();
    while (code.ReadOpcode(pc, opcode))
        if (opcode == OP_CODESEPARATOR) separators++;
    WriteCompactSize(s, code.size() - separators);

    CScript::const_iterator from = code.begin();
    pc = code.begin();
    while (code.ReadOpcode(pc, opcode)) {
        if (opcode == OP_CODESEPARATOR) {
            // pc already stands behind the separator, hence the minus one. For A B SEP C the
            // separator is met with from 0 and pc 3: two bytes are written and the next run starts
            // at C.
            s.write(reinterpret_cast<const char*>(&*from), size_t(pc - from - 1));
            from = pc;
        }
    }
    // Writes the run after the last separator. If the code ends with a separator, or is empty,
    // from equals pc and nothing is dereferenced.
    if (pc > from) s.write(reinterpret_cast<const char*>(&*from), size_t(pc - from));
}

/** Version from which the outputs' unlock height and reserve enter the signature hash. */
constexpr int32_t SIGHASH_FORK_FIELDS_VERSION = 102;

} // namespace

// Streams a reduced view of txTo into the hash instead of editing a copy; nHashType decides which
// inputs, sequences and outputs appear. Order, counts and placeholders must stay the same byte for
// byte, because a signature verifies only against the identical hash.
uint256 ComputeSignatureHash(const CScript& scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType)
{
    static const uint256 one = [] {
        uint256 v;
        *v.begin() = 1;
        return v;
    }();
    // Fills the places of the outputs before nIn under SIGHASH_SINGLE, so its default field values
    // are part of that hash.
    static const CTxOut blank;

    // An input index out of range yields the constant one and not an error; the caller cannot tell
    // it from a computed hash.
    if (nIn >= txTo.vin.size()) return one;
    // Only the low five bits choose the mode, and just NONE and SINGLE are treated specially;
    // other values are hashed in the manner of ALL. 0x81 gives base 1 with anyoneCanPay set.
    const int base = nHashType & 0x1f;
    const bool anyoneCanPay = (nHashType & SIGHASH_ANYONECANPAY) != 0;
    // SINGLE signs the output with the input's own index. With 3 inputs and 2 outputs, input 2 has
    // no such output and gets the constant as well.
    if (base == SIGHASH_SINGLE && nIn >= txTo.vout.size()) return one;

    CHashStream ss(SER_GETHASH, 0);
    ss << txTo.nVersion;

    // With ANYONECANPAY the hash covers one input and announces a count of 1, so inputs added
    // later do not disturb the signature.
    const size_t inputs = anyoneCanPay ? 1 : txTo.vin.size();
    WriteCompactSize(ss, inputs);
    for (size_t k = 0; k < inputs; k++) {
        const size_t i = anyoneCanPay ? nIn : k;
        const CTxIn& in = txTo.vin[i];
        ss << in.prevout;
        if (i == nIn) {
            // The signed input carries the script code in place of its signature script; the
            // others carry an empty one. Inputs can therefore be signed in any order without
            // changing each other's hashes.
            WriteScriptCodeWithoutSeparators(ss, scriptCode);
            ss << in.nSequence;
        } else {
            WriteCompactSize(ss, 0);
            // Under NONE and SINGLE the other inputs' sequences are hashed as zero, so their
            // owners may still change them.
            ss << ((base == SIGHASH_NONE || base == SIGHASH_SINGLE) ? uint32_t(0) : in.nSequence);
        }
    }

    // SINGLE keeps the outputs up to nIn so that the signed one stays at its index: for nIn 2 the
    // count is 3, outputs 0 and 1 are blank and output 2 is real.
    const size_t outputs = base == SIGHASH_NONE ? 0 : base == SIGHASH_SINGLE ? nIn + 1 : txTo.vout.size();
    const bool forkFields = txTo.nVersion >= SIGHASH_FORK_FIELDS_VERSION;
    WriteCompactSize(ss, outputs);
    for (size_t o = 0; o < outputs; o++) {
        const CTxOut& out = (base == SIGHASH_SINGLE && o != nIn) ? blank : txTo.vout[o];
        out.SerializeFields(ss, forkFields);
    }

    // The whole hash type is hashed as four bytes, including bits the mode ignores: 0x01 and 0x21
    // select the same fields yet give different hashes.
    ss << txTo.nLockTime << int32_t(nHashType);
    return ss.GetHash();
}

bool TransactionSignatureChecker::VerifySignature(const std::vector<unsigned char>& sig, const CPubKey& pubkey,
                                                  const uint256& hash) const
{
    // sig arrives without its hash-type byte, which CheckScriptSignature has cut off.
    return pubkey.VerifySignature(hash, sig);
}

bool TransactionSignatureChecker::CheckScriptSignature(const std::vector<unsigned char>& sigIn,
                                                       const std::vector<unsigned char>& pubKeyIn,
                                                       const CScript& scriptCode) const
{
    const CPubKey pubkey(pubKeyIn);
    // A malformed key or empty signature is an ordinary false here, not a script error, so a
    // script can go on and branch on the result.
    if (!pubkey.IsValid()) return false;
    if (sigIn.empty()) return false;
    // The last byte is the hash type and the rest is the DER signature. The empty test has to come
    // first, since back() on an empty vector is undefined.
    const int nHashType = sigIn.back();
    const std::vector<unsigned char> sig(sigIn.begin(), sigIn.end() - 1);
    const uint256 hash = ComputeSignatureHash(scriptCode, *txTo, nIn, nHashType);
    return VerifySignature(sig, pubkey, hash);
}

// Compares the operand with the transaction's own lock time and does not consult the chain. Both
// must be heights or both times, and the operand must not be larger: with nLockTime 120, operand
// 100 passes and 130 fails.
bool TransactionSignatureChecker::CheckScriptLockTime(const CScriptNumber& nLockTime) const
{
    // A lock by height cannot be compared with one by time.
    const int64_t txLockTime = int64_t(txTo->nLockTime);
    if (!((txLockTime < LOCKTIME_THRESHOLD && nLockTime < LOCKTIME_THRESHOLD) ||
          (txLockTime >= LOCKTIME_THRESHOLD && nLockTime >= LOCKTIME_THRESHOLD)))
        return false;
    if (nLockTime > txLockTime) return false;
    // A final input would let the transaction in whatever its lock time says.
    if (nIn >= txTo->vin.size() || txTo->vin[nIn].nSequence == CTxIn::SEQUENCE_FINAL) return false;
    return true;
}

// The relative counterpart of CheckScriptLockTime: the operand is held against the sequence of the
// input being checked. With both in blocks, sequence 12 satisfies operand 10 but not operand 13.
bool TransactionSignatureChecker::CheckScriptSequence(const CScriptNumber& nSequence) const
{
    if (nIn >= txTo->vin.size()) return false;
    const int64_t txSequence = int64_t(txTo->vin[nIn].nSequence);
    // Version 1 predates relative locks; the fork's versions can use them.
    if (static_cast<uint32_t>(txTo->nVersion) < 2) return false;
    // An input with this flag has opted out of relative locks, so its sequence proves no waiting
    // time.
    if (txSequence & SEQUENCE_LOCKTIME_DISABLE_FLAG) return false;

    // Keeps only the unit flag and the value bits, so other bits of either number do not affect
    // the result. The flag lies above the value bits, which is why comparing with it tells the
    // unit and why, once the units agree, a plain comparison of the masked numbers is enough.
    const uint32_t mask = SEQUENCE_LOCKTIME_TYPE_FLAG | SEQUENCE_LOCKTIME_MASK;
    const int64_t txMasked = txSequence & mask;
    const CScriptNumber masked = nSequence & mask;
    if (!((txMasked < SEQUENCE_LOCKTIME_TYPE_FLAG && masked < SEQUENCE_LOCKTIME_TYPE_FLAG) ||
          (txMasked >= SEQUENCE_LOCKTIME_TYPE_FLAG && masked >= SEQUENCE_LOCKTIME_TYPE_FLAG)))
        return false;
    if (masked > txMasked) return false;
    return true;
}

// The throw is a last resort. Opcodes check the depth themselves so that they can report a
// specific error; inside EvaluateScript the exception would end as SCRIPT_ERROR_UNKNOWN.
void popstack(std::vector<valtype>& stack)
{
    if (stack.empty()) throw std::runtime_error("popstack(): stack empty");
    stack.pop_back();
}

// An item is false when it is empty, all zero, or zero with only the sign bit of its last byte
// set: 00 80 is false, while 80 00 is 128 and true.
bool IsTrueStackItem(const valtype& item)
{
    for (size_t i = 0; i < item.size(); i++) {
        if (item[i] != 0) {
            // Negative zero is still zero.
            return !(i == item.size() - 1 && item[i] == 0x80);
        }
    }
    return false;
}

bool IsStrictDerSignature(const valtype& sig)
{
    // 0x30 [total-length] 0x02 [R-length] [R] 0x02 [S-length] [S] [hash-type]
    if (sig.size() < 9 || sig.size() > 73) return false;
    if (sig[0] != 0x30) return false;
    // The DER length leaves out the 0x30, the length byte itself and the hash type, so a 71-byte
    // item must say 68.
    if (sig[1] != sig.size() - 3) return false;
    const size_t lenR = sig[3];
    // The S length is read at index 5 + lenR, so that index must be shown to exist first. Keep the
    // length checks ahead of the content checks, which index by lenR.
    if (5 + lenR >= sig.size()) return false;
    const size_t lenS = sig[5 + lenR];
    // Seven bytes are not R or S: the 0x30, the total length, two 0x02 markers, two lengths and
    // the hash type.
    if (lenR + lenS + 7 != sig.size()) return false;

    if (sig[2] != 0x02) return false;
    if (lenR == 0) return false;
    if (sig[4] & 0x80) return false; // negative
    // A leading zero is allowed only where it keeps the number positive: 00 80 is needed, 00 7f is
    // padding and fails. The same rule applies to S below.
    if (lenR > 1 && sig[4] == 0x00 && !(sig[5] & 0x80)) return false;

    if (sig[lenR + 4] != 0x02) return false;
    if (lenS == 0) return false;
    if (sig[lenR + 6] & 0x80) return false;
    if (lenS > 1 && sig[lenR + 6] == 0x00 && !(sig[lenR + 7] & 0x80)) return false;
    return true;
}

// Flags add rules one by one, and with none of the three set any bytes pass. Each of them requires
// the DER shape first, because the low-S test works on parsed content.
bool CheckSignatureEncoding(const valtype& sig, unsigned int flags, ScriptError* serror)
{
    // An empty signature is a compact way to fail a check on purpose (e.g. in multisig).
    if (sig.empty()) return true;
    if ((flags & (SCRIPT_VERIFY_STRICT_ENCODING | SCRIPT_VERIFY_DER_SIGNATURES | SCRIPT_VERIFY_LOW_S)) != 0 &&
        !IsStrictDerSignature(sig))
        return SetError(serror, SCRIPT_ERROR_SIG_DER);
    // The hash-type byte is cut off because it is not part of the DER signature.
    if ((flags & SCRIPT_VERIFY_LOW_S) != 0 && !CPubKey::IsLowSSignature(valtype(sig.begin(), sig.end() - 1)))
        return SetError(serror, SCRIPT_ERROR_SIG_HIGH_S);
    if ((flags & SCRIPT_VERIFY_STRICT_ENCODING) != 0 && !IsDefinedHashtypeSignature(sig))
        return SetError(serror, SCRIPT_ERROR_SIG_HASHTYPE);
    return true;
}

bool CheckPubKeyEncoding(const valtype& pubkey, unsigned int flags, ScriptError* serror)
{
    if ((flags & SCRIPT_VERIFY_STRICT_ENCODING) == 0) return true;
    // Accepts 65 bytes starting with 04, or 33 bytes starting with 02 or 03. The size test comes
    // first so that pubkey[0] exists.
    const bool ok = pubkey.size() >= 33 &&
                    ((pubkey[0] == 0x04 && pubkey.size() == 65) ||
                     ((pubkey[0] == 0x02 || pubkey[0] == 0x03) && pubkey.size() == 33));
    return ok ? true : SetError(serror, SCRIPT_ERROR_PUBKEY_TYPE);
}

// Works directly on the caller's stack and leaves it as it stands on return, even after a failure;
// VerifyScript relies on this to pass items from one script to the next. The alternate stack, open
// conditions and operation count are local, so each script starts them afresh.
bool EvaluateScript(std::vector<valtype>& stack, const CScript& script, unsigned int flags,
                    const BaseSignatureChecker& checker, ScriptError* serror)
{
    SetError(serror, SCRIPT_ERROR_UNKNOWN);
    if (script.size() > MAX_SCRIPT_SIZE) return SetError(serror, SCRIPT_ERROR_SCRIPT_SIZE);

    CScript::const_iterator pc = script.begin();
    const CScript::const_iterator pend = script.end();
    // Start of the code that signatures commit to; an executed OP_CODESEPARATOR moves it forward.
    CScript::const_iterator pbegincodehash = script.begin();
    OpcodeType opcode;
    valtype vchPushValue;
    // One entry per open IF, telling whether its current branch is taken.
    std::vector<bool> vfExec;
    std::vector<valtype> altstack;
    int nOpCount = 0;
    const bool fRequireMinimal = (flags & SCRIPT_VERIFY_MINIMAL_DATA) != 0;

    // Items counted from the top: -1 is the top.
    auto stacktop = [&stack](int i) -> valtype& { return stack[stack.size() + i]; };

    try {
        while (pc < pend) {
            // Operations run only if every enclosing branch is taken: with true, false, true the
            // innermost branch is still skipped.
            const bool fExec = std::find(vfExec.begin(), vfExec.end(), false) == vfExec.end();

            // Skipped branches are parsed as well, so a truncated push or an oversized item fails
            // the script wherever it stands.
            if (!script.ReadOpcode(pc, opcode, vchPushValue)) return SetError(serror, SCRIPT_ERROR_BAD_OPCODE);
            if (vchPushValue.size() > MAX_PUSH_SIZE) return SetError(serror, SCRIPT_ERROR_PUSH_SIZE);

            // Counted whether executed or not.
            if (opcode > OP_16 && ++nOpCount > MAX_OPS_PER_SCRIPT) return SetError(serror, SCRIPT_ERROR_OP_COUNT);

            if (IsDisabledOpcode(opcode)) return SetError(serror, SCRIPT_ERROR_DISABLED_OPCODE);

            if (fExec && opcode <= OP_PUSHDATA4) {
                // Checked for executed pushes only; a longer encoding in a skipped branch is
                // accepted.
                if (fRequireMinimal && !CheckMinimalPush(vchPushValue, opcode))
                    return SetError(serror, SCRIPT_ERROR_MINIMAL_DATA);
                stack.push_back(vchPushValue);
            } else if (fExec || (OP_IF <= opcode && opcode <= OP_ENDIF)) {
                // The IF to ENDIF range gets here in skipped branches too, to keep the nesting
                // matched. Opcodes in that range without a case of their own reach the default and
                // fail even when skipped.
                switch (opcode) {
                // Constants
                case OP_1NEGATE:
                case OP_1:
                case OP_2:
                case OP_3:
                case OP_4:
                case OP_5:
                case OP_6:
                case OP_7:
                case OP_8:
                case OP_9:
                case OP_10:
                case OP_11:
                case OP_12:
                case OP_13:
                case OP_14:
                case OP_15:
                case OP_16: {
                    // OP_1 - 1 is the zero point: OP_1 gives 1 and OP_16 gives 16, while
                    // OP_1NEGATE, two places below OP_1, gives -1.
                    stack.push_back(CScriptNumber::Serialize(int64_t(opcode) - int64_t(OP_1 - 1)));
                    break;
                }

                // Control
                case OP_NOP:
                    break;

                case OP_CHECKLOCKTIMEVERIFY: {
                    // Without the flag the opcode does nothing, as the rules before it had it; the
                    // discourage flag turns that case into a refusal.
                    if (!(flags & SCRIPT_VERIFY_LOCK_TIME)) {
                        if (flags & SCRIPT_VERIFY_DISCOURAGE_NOPS) return SetError(serror, SCRIPT_ERROR_UPGRADABLE_NOPS);
                        break;
                    }
                    // The operand is read but not popped, so the stack is the same whether or not
                    // the rule is enforced. A script that no longer needs it must drop it.
                    if (stack.size() < 1) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    // Five bytes: times beyond 2^31 stay expressible.
                    const CScriptNumber nLockTime(stacktop(-1), fRequireMinimal, 5);
                    if (nLockTime < 0) return SetError(serror, SCRIPT_ERROR_NEGATIVE_LOCKTIME);
                    if (!checker.CheckScriptLockTime(nLockTime)) return SetError(serror, SCRIPT_ERROR_UNSATISFIED_LOCKTIME);
                    break;
                }

                case OP_CHECKSEQUENCEVERIFY: {
                    if (!(flags & SCRIPT_VERIFY_SEQUENCE)) {
                        if (flags & SCRIPT_VERIFY_DISCOURAGE_NOPS) return SetError(serror, SCRIPT_ERROR_UPGRADABLE_NOPS);
                        break;
                    }
                    if (stack.size() < 1) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    // Five bytes are needed for the disable flag in bit 31: a four-byte script
                    // number spends its top bit on the sign and ends at 2^31 - 1.
                    const CScriptNumber nSequence(stacktop(-1), fRequireMinimal, 5);
                    if (nSequence < 0) return SetError(serror, SCRIPT_ERROR_NEGATIVE_LOCKTIME);
                    // The disable bit leaves room for other meanings of the operand later.
                    if ((nSequence & SEQUENCE_LOCKTIME_DISABLE_FLAG) != 0) break;
                    if (!checker.CheckScriptSequence(nSequence)) return SetError(serror, SCRIPT_ERROR_UNSATISFIED_LOCKTIME);
                    break;
                }

                case OP_NOP1:
                case OP_NOP4:
                case OP_NOP5:
                case OP_NOP6:
                case OP_NOP7:
                case OP_NOP8:
                case OP_NOP9:
                case OP_NOP10: {
                    // These opcodes succeed without effect unless the flag asks for refusal, which
                    // keeps them free to gain a meaning.
                    if (flags & SCRIPT_VERIFY_DISCOURAGE_NOPS) return SetError(serror, SCRIPT_ERROR_UPGRADABLE_NOPS);
                    break;
                }

                case OP_IF:
                case OP_NOTIF: {
                    // In a skipped branch the condition is not read and the stack stays untouched;
                    // the false entry is there so that the matching ENDIF has something to remove.
                    bool fValue = false;
                    if (fExec) {
                        if (stack.size() < 1) return SetError(serror, SCRIPT_ERROR_UNBALANCED_IF);
                        fValue = IsTrueStackItem(stacktop(-1));
                        if (opcode == OP_NOTIF) fValue = !fValue;
                        popstack(stack);
                    }
                    vfExec.push_back(fValue);
                    break;
                }

                case OP_ELSE: {
                    if (vfExec.empty()) return SetError(serror, SCRIPT_ERROR_UNBALANCED_IF);
                    // Flips the innermost condition each time, so a second ELSE in the same IF is
                    // legal and switches back to the first branch's state. Inside a skipped outer
                    // branch the flip has no effect, as the outer false still blocks execution.
                    vfExec.back() = !vfExec.back();
                    break;
                }

                case OP_ENDIF: {
                    if (vfExec.empty()) return SetError(serror, SCRIPT_ERROR_UNBALANCED_IF);
                    vfExec.pop_back();
                    break;
                }

                case OP_VERIFY: {
                    if (stack.size() < 1) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    if (!IsTrueStackItem(stacktop(-1))) return SetError(serror, SCRIPT_ERROR_VERIFY);
                    popstack(stack);
                    break;
                }

                case OP_RETURN:
                    // Fails the script as soon as it executes, so an output whose script begins
                    // with it cannot be spent.
                    return SetError(serror, SCRIPT_ERROR_OP_RETURN);

                // Stack
                case OP_TOALTSTACK: {
                    if (stack.size() < 1) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    // The move leaves an emptied item on the main stack, and the pop then removes
                    // it.
                    altstack.push_back(std::move(stacktop(-1)));
                    popstack(stack);
                    break;
                }

                case OP_FROMALTSTACK: {
                    if (altstack.size() < 1) return SetError(serror, SCRIPT_ERROR_ALTSTACK_OPERATION);
                    stack.push_back(std::move(altstack.back()));
                    popstack(altstack);
                    break;
                }

                case OP_2DROP: {
                    if (stack.size() < 2) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    popstack(stack);
                    popstack(stack);
                    break;
                }

                case OP_2DUP: {
                    // x1 x2 -> x1 x2 x1 x2
                    if (stack.size() < 2) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    // Both copies are made before the first push, because that push changes which
                    // item stacktop(-1) means.
                    valtype v1 = stacktop(-2);
                    valtype v2 = stacktop(-1);
                    stack.push_back(std::move(v1));
                    stack.push_back(std::move(v2));
                    break;
                }

                case OP_3DUP: {
                    // x1 x2 x3 -> x1 x2 x3 x1 x2 x3
                    if (stack.size() < 3) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    valtype v1 = stacktop(-3);
                    valtype v2 = stacktop(-2);
                    valtype v3 = stacktop(-1);
                    stack.push_back(std::move(v1));
                    stack.push_back(std::move(v2));
                    stack.push_back(std::move(v3));
                    break;
                }

                case OP_2OVER: {
                    // x1 x2 x3 x4 -> x1 x2 x3 x4 x1 x2
                    if (stack.size() < 4) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    valtype v1 = stacktop(-4);
                    valtype v2 = stacktop(-3);
                    stack.push_back(std::move(v1));
                    stack.push_back(std::move(v2));
                    break;
                }

                case OP_2ROT: {
                    // x1 x2 x3 x4 x5 x6 -> x3 x4 x5 x6 x1 x2
                    if (stack.size() < 6) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    valtype v1 = std::move(stacktop(-6));
                    valtype v2 = std::move(stacktop(-5));
                    // Removes the two emptied slots at the bottom of the six, after which the
                    // saved items go on top in their old order.
                    stack.erase(stack.end() - 6, stack.end() - 4);
                    stack.push_back(std::move(v1));
                    stack.push_back(std::move(v2));
                    break;
                }

                case OP_2SWAP: {
                    // x1 x2 x3 x4 -> x3 x4 x1 x2
                    if (stack.size() < 4) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    std::swap(stacktop(-4), stacktop(-2));
                    std::swap(stacktop(-3), stacktop(-1));
                    break;
                }

                case OP_IFDUP: {
                    if (stack.size() < 1) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    if (IsTrueStackItem(stacktop(-1))) {
                        valtype v = stacktop(-1);
                        stack.push_back(std::move(v));
                    }
                    break;
                }

                case OP_DEPTH: {
                    // The size is taken before the push, so three items give 3 and the new item is
                    // not counted.
                    stack.push_back(CScriptNumber::Serialize(int64_t(stack.size())));
                    break;
                }

                case OP_DROP: {
                    if (stack.size() < 1) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    popstack(stack);
                    break;
                }

                case OP_DUP: {
                    if (stack.size() < 1) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    valtype v = stacktop(-1);
                    stack.push_back(std::move(v));
                    break;
                }

                case OP_NIP: {
                    if (stack.size() < 2) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    stack.erase(stack.end() - 2);
                    break;
                }

                case OP_OVER: {
                    if (stack.size() < 2) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    valtype v = stacktop(-2);
                    stack.push_back(std::move(v));
                    break;
                }

                case OP_PICK:
                case OP_ROLL: {
                    // xn ... x2 x1 x0 n -> xn ... x2 x1 x0 xn (ROLL removes xn from its place)
                    if (stack.size() < 2) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    const int n = CScriptNumber(stacktop(-1), fRequireMinimal).GetInt();
                    popstack(stack);
                    // Tested after n itself was popped, so the valid range is 0 to size - 1 of
                    // what remains.
                    if (n < 0 || size_t(n) >= stack.size()) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    // n = 0 names the top item, which makes 0 OP_PICK a plain duplicate. The value
                    // is copied out before ROLL erases its place.
                    valtype v = stacktop(-n - 1);
                    if (opcode == OP_ROLL) stack.erase(stack.end() - n - 1);
                    stack.push_back(std::move(v));
                    break;
                }

                case OP_ROT: {
                    // x1 x2 x3 -> x2 x3 x1
                    if (stack.size() < 3) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    // Two neighbour swaps make the rotation: x1 x2 x3 becomes x2 x1 x3, then x2 x3
                    // x1.
                    std::swap(stacktop(-3), stacktop(-2));
                    std::swap(stacktop(-2), stacktop(-1));
                    break;
                }

                case OP_SWAP: {
                    if (stack.size() < 2) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    std::swap(stacktop(-2), stacktop(-1));
                    break;
                }

                case OP_TUCK: {
                    // x1 x2 -> x2 x1 x2
                    if (stack.size() < 2) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    valtype v = stacktop(-1);
                    stack.insert(stack.end() - 2, std::move(v));
                    break;
                }

                // Splice
                case OP_SIZE: {
                    if (stack.size() < 1) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    // Pushes the length in bytes and leaves the measured item in place.
                    stack.push_back(CScriptNumber::Serialize(int64_t(stacktop(-1).size())));
                    break;
                }

                // Bit logic
                case OP_EQUAL:
                case OP_EQUALVERIFY: {
                    if (stack.size() < 2) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    // Compares bytes, not numbers: an empty item and a single 00 are both zero in
                    // value but not equal here.
                    const bool fEqual = stacktop(-2) == stacktop(-1);
                    popstack(stack);
                    popstack(stack);
                    stack.push_back(fEqual ? True() : False());
                    if (opcode == OP_EQUALVERIFY) {
                        if (!fEqual) return SetError(serror, SCRIPT_ERROR_EQUALVERIFY);
                        popstack(stack);
                    }
                    break;
                }

                // Numeric
                case OP_1ADD:
                case OP_1SUB:
                case OP_NEGATE:
                case OP_ABS:
                case OP_NOT:
                case OP_0NOTEQUAL: {
                    if (stack.size() < 1) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    // Operands are limited to four bytes, and a longer one throws and fails the
                    // script. Results are not limited: 2147483647 plus 1 is pushed as five bytes,
                    // but a later arithmetic opcode cannot read it.
                    CScriptNumber bn(stacktop(-1), fRequireMinimal);
                    switch (opcode) {
                    case OP_1ADD: bn += 1; break;
                    case OP_1SUB: bn -= 1; break;
                    case OP_NEGATE: bn = -bn; break;
                    case OP_ABS:
                        if (bn < 0) bn = -bn;
                        break;
                    case OP_NOT: bn = CScriptNumber(bn == 0); break;
                    case OP_0NOTEQUAL: bn = CScriptNumber(bn != 0); break;
                    default: break;
                    }
                    popstack(stack);
                    stack.push_back(bn.GetBytes());
                    break;
                }

                case OP_ADD:
                case OP_SUB:
                case OP_BOOLAND:
                case OP_BOOLOR:
                case OP_NUMEQUAL:
                case OP_NUMEQUALVERIFY:
                case OP_NUMNOTEQUAL:
                case OP_LESSTHAN:
                case OP_GREATERTHAN:
                case OP_LESSTHANOREQUAL:
                case OP_GREATERTHANOREQUAL:
                case OP_MIN:
                case OP_MAX: {
                    if (stack.size() < 2) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    // The deeper item is the left operand, so 5 3 OP_SUB leaves 2 and 5 3
                    // OP_LESSTHAN leaves false.
                    const CScriptNumber bn1(stacktop(-2), fRequireMinimal);
                    const CScriptNumber bn2(stacktop(-1), fRequireMinimal);
                    CScriptNumber bn(0);
                    switch (opcode) {
                    case OP_ADD: bn = bn1 + bn2; break;
                    case OP_SUB: bn = bn1 - bn2; break;
                    case OP_BOOLAND: bn = CScriptNumber(bn1 != 0 && bn2 != 0); break;
                    case OP_BOOLOR: bn = CScriptNumber(bn1 != 0 || bn2 != 0); break;
                    case OP_NUMEQUAL: bn = CScriptNumber(bn1 == bn2); break;
                    case OP_NUMEQUALVERIFY: bn = CScriptNumber(bn1 == bn2); break;
                    case OP_NUMNOTEQUAL: bn = CScriptNumber(bn1 != bn2); break;
                    case OP_LESSTHAN: bn = CScriptNumber(bn1 < bn2); break;
                    case OP_GREATERTHAN: bn = CScriptNumber(bn1 > bn2); break;
                    case OP_LESSTHANOREQUAL: bn = CScriptNumber(bn1 <= bn2); break;
                    case OP_GREATERTHANOREQUAL: bn = CScriptNumber(bn1 >= bn2); break;
                    case OP_MIN: bn = bn1 < bn2 ? bn1 : bn2; break;
                    case OP_MAX: bn = bn1 > bn2 ? bn1 : bn2; break;
                    default: break;
                    }
                    popstack(stack);
                    popstack(stack);
                    stack.push_back(bn.GetBytes());
                    if (opcode == OP_NUMEQUALVERIFY) {
                        if (!IsTrueStackItem(stacktop(-1))) return SetError(serror, SCRIPT_ERROR_NUMEQUALVERIFY);
                        popstack(stack);
                    }
                    break;
                }

                case OP_WITHIN: {
                    // x min max -> min <= x < max
                    if (stack.size() < 3) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    const CScriptNumber bn1(stacktop(-3), fRequireMinimal);
                    const CScriptNumber bn2(stacktop(-2), fRequireMinimal);
                    const CScriptNumber bn3(stacktop(-1), fRequireMinimal);
                    // The lower bound is included and the upper one is not: with 5 and 10 as
                    // bounds, 5 is within and 10 is not.
                    const bool fValue = bn2 <= bn1 && bn1 < bn3;
                    popstack(stack);
                    popstack(stack);
                    popstack(stack);
                    stack.push_back(fValue ? True() : False());
                    break;
                }

                // Crypto
                case OP_RIPEMD160:
                case OP_SHA1:
                case OP_SHA256:
                case OP_HASH160:
                case OP_HASH256: {
                    if (stack.size() < 1) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    // A reference into the stack, so the hash must be finished before the item is
                    // popped.
                    const valtype& vch = stacktop(-1);
                    valtype vchHash((opcode == OP_SHA256 || opcode == OP_HASH256) ? 32 : 20);
                    if (opcode == OP_RIPEMD160) {
                        CRipemd160Hasher().Update(vch.data(), vch.size()).Finish(vchHash.data());
                    } else if (opcode == OP_SHA1) {
                        CSha1Hasher().Update(vch.data(), vch.size()).Finish(vchHash.data());
                    } else if (opcode == OP_SHA256) {
                        CSha256Hasher().Update(vch.data(), vch.size()).Finish(vchHash.data());
                    } else if (opcode == OP_HASH160) {
                        // HASH160 is RIPEMD-160 over the SHA-256 digest, and HASH256 below is
                        // SHA-256 applied twice.
                        unsigned char sha[CSha256Hasher::OUTPUT_SIZE];
                        CSha256Hasher().Update(vch.data(), vch.size()).Finish(sha);
                        CRipemd160Hasher().Update(sha, sizeof(sha)).Finish(vchHash.data());
                    } else {
                        unsigned char sha[CSha256Hasher::OUTPUT_SIZE];
                        CSha256Hasher().Update(vch.data(), vch.size()).Finish(sha);
                        CSha256Hasher().Update(sha, sizeof(sha)).Finish(vchHash.data());
                    }
                    popstack(stack);
                    stack.push_back(std::move(vchHash));
                    break;
                }

                case OP_CODESEPARATOR: {
                    // pc is already behind the separator, so later signature checks in this script
                    // hash only what follows it. A separator in a skipped branch does not get
                    // here.
                    pbegincodehash = pc;
                    break;
                }

                case OP_CHECKSIG:
                case OP_CHECKSIGVERIFY: {
                    if (stack.size() < 2) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);
                    const valtype& vchSig = stacktop(-2);
                    const valtype& vchPubKey = stacktop(-1);

                    // A signature cannot sign itself: its push leaves the hashed code.
                    CScript scriptCode(pbegincodehash, pend);
                    // Looks for the signature as operator<< would push it, and removes it before
                    // the code is hashed.
                    scriptCode.EraseOccurrences(CScript() << vchSig);

                    // Bad encoding ends the whole script with an error, whereas a well-formed
                    // signature that does not verify only leaves false on the stack.
                    if (!CheckSignatureEncoding(vchSig, flags, serror) || !CheckPubKeyEncoding(vchPubKey, flags, serror))
                        return false;
                    const bool fSuccess = checker.CheckScriptSignature(vchSig, vchPubKey, scriptCode);

                    popstack(stack);
                    popstack(stack);
                    stack.push_back(fSuccess ? True() : False());
                    if (opcode == OP_CHECKSIGVERIFY) {
                        if (!fSuccess) return SetError(serror, SCRIPT_ERROR_CHECKSIGVERIFY);
                        popstack(stack);
                    }
                    break;
                }

                case OP_CHECKMULTISIG:
                case OP_CHECKMULTISIGVERIFY: {
                    // dummy [sig ...] nSigs [pubkey ...] nKeys
                    int i = 1;
                    if (stack.size() < size_t(i)) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);

                    // i walks down from the top. For a 2-of-3 check with dummy s1 s2 2 k1 k2 k3 3,
                    // the key count is at 1, k3 at 2, the signature count at 5, s2 at 6 and the
                    // dummy at 8.
                    int nKeysCount = CScriptNumber(stacktop(-i), fRequireMinimal).GetInt();
                    if (nKeysCount < 0 || nKeysCount > MAX_MULTISIG_KEYS) return SetError(serror, SCRIPT_ERROR_PUBKEY_COUNT);
                    // Each listed key counts as an operation, used or not, and this happens before
                    // any signature is checked.
                    nOpCount += nKeysCount;
                    if (nOpCount > MAX_OPS_PER_SCRIPT) return SetError(serror, SCRIPT_ERROR_OP_COUNT);
                    // ikey is the depth of the last key, and i moves past the keys to the
                    // signature count.
                    int ikey = ++i;
                    i += nKeysCount;
                    if (stack.size() < size_t(i)) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);

                    int nSigsCount = CScriptNumber(stacktop(-i), fRequireMinimal).GetInt();
                    if (nSigsCount < 0 || nSigsCount > nKeysCount) return SetError(serror, SCRIPT_ERROR_SIG_COUNT);
                    int isig = ++i;
                    i += nSigsCount;
                    // i now points at the dummy, so this test covers the signatures and the extra
                    // item together.
                    if (stack.size() < size_t(i)) return SetError(serror, SCRIPT_ERROR_STACK_OPERATION);

                    CScript scriptCode(pbegincodehash, pend);
                    // All signatures are removed before the first check, so each one is verified
                    // against the same script code.
                    for (int k = 0; k < nSigsCount; k++) scriptCode.EraseOccurrences(CScript() << stacktop(-isig - k));

                    bool fSuccess = true;
                    // Walks both lists from their last entries. A key that does not match is
                    // passed over for good while the signature stays, so signatures must follow
                    // the order of the keys: with s1 from k1 and s2 from k3, k3 matches, k2 is
                    // skipped and k1 matches. Zero signatures succeed without a check. Keys not
                    // reached before the loop ends are not tested for encoding.
                    while (fSuccess && nSigsCount > 0) {
                        const valtype& vchSig = stacktop(-isig);
                        const valtype& vchPubKey = stacktop(-ikey);
                        if (!CheckSignatureEncoding(vchSig, flags, serror) || !CheckPubKeyEncoding(vchPubKey, flags, serror))
                            return false;
                        if (checker.CheckScriptSignature(vchSig, vchPubKey, scriptCode)) {
                            isig++;
                            nSigsCount--;
                        }
                        ikey++;
                        nKeysCount--;
                        // More signatures left than keys: the order cannot be met any more.
                        if (nSigsCount > nKeysCount) fSuccess = false;
                    }

                    while (i-- > 1) popstack(stack);
                    // The extra item every multisignature check has always consumed; the
                    // depth check above made sure it is there.
                    if ((flags & SCRIPT_VERIFY_EMPTY_DUMMY) && !stacktop(-1).empty())
                        return SetError(serror, SCRIPT_ERROR_SIG_NULL_DUMMY);
                    // The loop above popped i - 1 items, 7 in the 2-of-3 case, which leaves the
                    // dummy on top for this pop.
                    popstack(stack);

                    stack.push_back(fSuccess ? True() : False());
                    if (opcode == OP_CHECKMULTISIGVERIFY) {
                        if (!fSuccess) return SetError(serror, SCRIPT_ERROR_CHECKMULTISIGVERIFY);
                        popstack(stack);
                    }
                    break;
                }

                default:
                    // An opcode with no case fails only when it is reached, so outside the IF to
                    // ENDIF range it may stand in a branch that is not taken.
                    return SetError(serror, SCRIPT_ERROR_BAD_OPCODE);
                }
            }

            // Both stacks count together and the test runs after each operation, so moving items
            // to the alternate stack gains no room.
            if (stack.size() + altstack.size() > MAX_STACK_ITEMS) return SetError(serror, SCRIPT_ERROR_STACK_SIZE);
        }
    } catch (...) {
        // Number parsing and popstack report trouble by throwing; here that becomes an ordinary
        // failed script instead of escaping to the caller.
        return SetError(serror, SCRIPT_ERROR_UNKNOWN);
    }

    // A script may not end inside an open IF.
    if (!vfExec.empty()) return SetError(serror, SCRIPT_ERROR_UNBALANCED_IF);
    return SetSuccess(serror);
}

// The scripts are evaluated one after the other and not joined, so an unfinished push or open IF
// in scriptSig cannot absorb part of scriptPubKey; only the main stack passes between them.
bool VerifyScript(const CScript& scriptSig, const CScript& scriptPubKey, unsigned int flags,
                  const BaseSignatureChecker& checker, ScriptError* serror)
{
    SetError(serror, SCRIPT_ERROR_UNKNOWN);
    if ((flags & SCRIPT_VERIFY_SIG_PUSH_ONLY) != 0 && !scriptSig.IsPushOnly())
        return SetError(serror, SCRIPT_ERROR_SIG_PUSH_ONLY);

    std::vector<valtype> stack, stackCopy;
    if (!EvaluateScript(stack, scriptSig, flags, checker, serror)) return false;
    // Must be taken between the two runs: the output script consumes the serialized redeem script,
    // which is needed again below.
    if (flags & SCRIPT_VERIFY_P2SH) stackCopy = stack;
    if (!EvaluateScript(stack, scriptPubKey, flags, checker, serror)) return false;
    // Only the top item decides. Items beneath it are tolerated unless the clean-stack flag is
    // set.
    if (stack.empty() || !IsTrueStackItem(stack.back())) return SetError(serror, SCRIPT_ERROR_EVAL_FALSE);

    if ((flags & SCRIPT_VERIFY_P2SH) && scriptPubKey.IsPayToScriptHash()) {
        // Anything but pushes would let a third party change the redeem script's inputs.
        if (!scriptSig.IsPushOnly()) return SetError(serror, SCRIPT_ERROR_SIG_PUSH_ONLY);

        std::swap(stack, stackCopy);
        // The output script's OP_EQUAL on a hash of the top item has already run, so the
        // copied stack cannot be empty here.
        CONSENSUS_ASSERT(!stack.empty());
        const valtype& serialized = stack.back();
        // Copies the bytes out of the stack item; serialized refers into the stack and is dangling
        // after the pop.
        const CScript redeemScript(serialized.begin(), serialized.end());
        popstack(stack);
        // Runs on the items scriptSig pushed before the redeem script, with a fresh operation
        // count. Its result, not the hash comparison alone, decides the spend.
        if (!EvaluateScript(stack, redeemScript, flags, checker, serror)) return false;
        if (stack.empty() || !IsTrueStackItem(stack.back())) return SetError(serror, SCRIPT_ERROR_EVAL_FALSE);
    }

    if ((flags & SCRIPT_VERIFY_CLEAN_STACK) != 0) {
        // Without the redeem-script step the item count would mean something else.
        CONSENSUS_ASSERT((flags & SCRIPT_VERIFY_P2SH) != 0);
        // The one item allowed is the true result already checked. For pay-to-script-hash this
        // stack is the one the redeem script left.
        if (stack.size() != 1) return SetError(serror, SCRIPT_ERROR_CLEAN_STACK);
    }

    return SetSuccess(serror);
}
