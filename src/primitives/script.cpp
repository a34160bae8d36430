/*
 * Builds and walks script bytes, converts script numbers to and from their byte form, and names
 * opcodes. Builders append to the script they are called on and return it, so calls chain. Walking
 * rests on one rule: a byte up to OP_PUSHDATA4 brings operand bytes with it, a higher byte stands
 * alone. That rule is coded twice, in SkipOperation, which copies nothing, and in the
 * three-argument ReadOpcode, which also returns the pushed bytes. Both must find the same
 * boundaries, because erasing, push-only tests and signature operation counts step through scripts
 * with one or the other.
 */
#include <primitives/script.h>

#include <crypto/ripemd160.h>
#include <crypto/sha256.h>

#include <algorithm>
#include <cstring>

// Returns static text that the caller must not free. OP_1 to OP_16 come out as plain numbers and
// OP_1NEGATE as "-1"; direct push lengths 0x01..0x4b have no name and give "OP_UNKNOWN". Aliases
// share a value, so OP_NOP2 prints as "OP_CHECKLOCKTIMEVERIFY".
const char* GetOpcodeName(OpcodeType opcode)
{
    // Names of 0x61..0xb9 in order.
    static const char* const named[] = {
        "OP_NOP", "OP_VER", "OP_IF", "OP_NOTIF", "OP_VERIF", "OP_VERNOTIF", "OP_ELSE", "OP_ENDIF", "OP_VERIFY",
        "OP_RETURN", "OP_TOALTSTACK", "OP_FROMALTSTACK", "OP_2DROP", "OP_2DUP", "OP_3DUP", "OP_2OVER", "OP_2ROT",
        "OP_2SWAP", "OP_IFDUP", "OP_DEPTH", "OP_DROP", "OP_DUP", "OP_NIP", "OP_OVER", "OP_PICK", "OP_ROLL",
        "OP_ROT", "OP_SWAP", "OP_TUCK", "OP_CAT", "OP_SUBSTR", "OP_LEFT", "OP_RIGHT", "OP_SIZE", "OP_INVERT",
        "OP_AND", "OP_OR", "OP_XOR", "OP_EQUAL", "OP_EQUALVERIFY", "OP_RESERVED1", "OP_RESERVED2", "OP_1ADD",
        "OP_1SUB", "OP_2MUL", "OP_2DIV", "OP_NEGATE", "OP_ABS", "OP_NOT", "OP_0NOTEQUAL", "OP_ADD", "OP_SUB",
        "OP_MUL", "OP_DIV", "OP_MOD", "OP_LSHIFT", "OP_RSHIFT", "OP_BOOLAND", "OP_BOOLOR", "OP_NUMEQUAL",
        "OP_NUMEQUALVERIFY", "OP_NUMNOTEQUAL", "OP_LESSTHAN", "OP_GREATERTHAN", "OP_LESSTHANOREQUAL",
        "OP_GREATERTHANOREQUAL", "OP_MIN", "OP_MAX", "OP_WITHIN", "OP_RIPEMD160", "OP_SHA1", "OP_SHA256",
        "OP_HASH160", "OP_HASH256", "OP_CODESEPARATOR", "OP_CHECKSIG", "OP_CHECKSIGVERIFY", "OP_CHECKMULTISIG",
        "OP_CHECKMULTISIGVERIFY", "OP_NOP1", "OP_CHECKLOCKTIMEVERIFY", "OP_CHECKSEQUENCEVERIFY", "OP_NOP4",
        "OP_NOP5", "OP_NOP6", "OP_NOP7", "OP_NOP8", "OP_NOP9", "OP_NOP10",
    };
    // Catches a missing or extra name (0xb9 - 0x61 + 1 = 89 entries) but not two swapped ones; the
    // order has to be kept by hand.
    static_assert(sizeof(named) / sizeof(named[0]) == OP_NOP10 - OP_NOP + 1, "one name per opcode");
    static const char* const small[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"};

    switch (opcode) {
    case OP_0: return "0";
    case OP_PUSHDATA1: return "OP_PUSHDATA1";
    case OP_PUSHDATA2: return "OP_PUSHDATA2";
    case OP_PUSHDATA4: return "OP_PUSHDATA4";
    case OP_1NEGATE: return "-1";
    case OP_RESERVED: return "OP_RESERVED";
    case OP_INVALIDOPCODE: return "OP_INVALIDOPCODE";
    default: break;
    }
    if (opcode >= OP_1 && opcode <= OP_16) return small[opcode - OP_1];
    if (opcode >= OP_NOP && opcode <= OP_NOP10) return named[opcode - OP_NOP];
    return "OP_UNKNOWN";
}

CScriptNumber::CScriptNumber(const std::vector<unsigned char>& bytes, bool requireMinimal, size_t maxSize)
{
    if (bytes.size() > maxSize) throw scriptnum_error("script number overflow");
    // A last byte without magnitude bits is justified only if the byte before it has its top bit
    // set: ff 00 is 255 and passes, while 01 00 and a lone 80 (negative zero) are refused.
    if (requireMinimal && !bytes.empty()) {
        // The last byte may only be 00 or 80 when it is needed to carry the sign bit.
        if ((bytes.back() & 0x7f) == 0 && (bytes.size() == 1 || (bytes[bytes.size() - 2] & 0x80) == 0))
            throw scriptnum_error("non-minimally encoded script number");
    }
    if (bytes.empty()) {
        m_value = 0;
        return;
    }
    // Callers limit numbers to at most 5 bytes; beyond 8 the high bytes cannot be represented.
    const size_t n = std::min<size_t>(bytes.size(), 8);
    // Assembled unsigned, so that a byte shifted into bit 63 does not touch a signed sign bit.
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) v |= uint64_t(bytes[i]) << (8 * i);
    if (bytes.back() & 0x80) {
        // Takes the sign bit out of the magnitude: 81 becomes 01 and then -1. With nine bytes the
        // sign byte was not read into v, so there is nothing to clear; this is how the lowest
        // int64_t, which Serialize writes as nine bytes, reads back.
        if (bytes.size() <= 8) v &= ~(uint64_t(0x80) << (8 * (n - 1)));
        m_value = int64_t(uint64_t(0) - v);
    } else {
        m_value = int64_t(v);
    }
}

std::vector<unsigned char> CScriptNumber::Serialize(int64_t value)
{
    std::vector<unsigned char> out;
    // Zero is the empty vector; returning here also guarantees that out.back() below has a byte to
    // look at.
    if (value == 0) return out;
    const bool negative = value < 0;
    // Negated as unsigned because the magnitude of the lowest int64_t, 2^63, does not fit a signed
    // value.
    uint64_t mag = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    while (mag) {
        out.push_back(uint8_t(mag & 0xff));
        mag >>= 8;
    }
    // If the magnitude already uses the top bit, the sign needs a byte of its own: 128 gives 80 00
    // and -128 gives 80 80, whereas -127 fits in one byte, ff.
    if (out.back() & 0x80)
        out.push_back(negative ? 0x80 : 0x00);
    else if (negative)
        out.back() |= 0x80;
    return out;
}

CScript& CScript::operator<<(OpcodeType opcode)
{
    if (opcode > 0xff) throw std::runtime_error("CScript::operator<<(): invalid opcode");
    push_back(static_cast<unsigned char>(opcode));
    return *this;
}

CScript& CScript::PushInt64(int64_t n)
{
    // One formula serves both cases, since OP_1 - 1 is 0x50: 5 gives 0x55 (OP_5) and -1 gives 0x4f
    // (OP_1NEGATE).
    if (n == -1 || (n >= 1 && n <= 16)) {
        push_back(static_cast<unsigned char>(n + (OP_1 - 1)));
    } else if (n == 0) {
        push_back(OP_0);
    } else {
        PushBytes(CScriptNumber::Serialize(n));
    }
    return *this;
}

// Chooses the prefix by length alone: 75 bytes take a single length byte, 76 take 4c 4c, and 300
// take 4d 2c 01. The content is not examined, so the single byte 05 becomes 01 05 and not OP_5,
// and MAX_PUSH_SIZE is not enforced.
CScript& CScript::PushBytes(const unsigned char* bytes, size_t len)
{
    unsigned char head[5];
    size_t headLen;
    if (len < OP_PUSHDATA1) {
        head[0] = uint8_t(len);
        headLen = 1;
    } else if (len <= 0xff) {
        head[0] = OP_PUSHDATA1;
        head[1] = uint8_t(len);
        headLen = 2;
    } else if (len <= 0xffff) {
        head[0] = OP_PUSHDATA2;
        head[1] = uint8_t(len);
        head[2] = uint8_t(len >> 8);
        headLen = 3;
    } else {
        head[0] = OP_PUSHDATA4;
        for (int i = 0; i < 4; i++) head[1 + i] = uint8_t(len >> (8 * i));
        headLen = 5;
    }
    insert(end(), head, head + headLen);
    insert(end(), bytes, bytes + len);
    return *this;
}

namespace {

// Moves pc past one operation; false when the script ends inside it (or at pc).
bool SkipOperation(const unsigned char* data, size_t size, size_t& pc)
{
    if (pc >= size) return false;
    const unsigned int op = data[pc++];
    if (op > OP_PUSHDATA4) return true;
    size_t len;
    if (op < OP_PUSHDATA1) {
        len = op;
    } else {
        const size_t width = op == OP_PUSHDATA1 ? 1 : op == OP_PUSHDATA2 ? 2 : 4;
        // Compares against the bytes left, which cannot underflow as pc never exceeds size;
        // testing pc + len against size could wrap for a huge announced length.
        if (size - pc < width) return false;
        len = 0;
        for (size_t i = 0; i < width; i++) len |= size_t(data[pc + i]) << (8 * i);
        pc += width;
    }
    if (size - pc < len) return false;
    pc += len;
    return true;
}

} // namespace

bool CScript::ReadOpcode(const_iterator& pc, OpcodeType& opcodeRet, std::vector<unsigned char>& data) const
{
    // Set up front so that each early false return already leaves the invalid opcode and empty
    // data.
    opcodeRet = OP_INVALIDOPCODE;
    data.clear();
    const const_iterator last = end();
    if (pc >= last) return false;
    const unsigned int op = *pc++;
    if (op > OP_PUSHDATA4) {
        opcodeRet = static_cast<OpcodeType>(op);
        return true;
    }
    size_t len;
    if (op < OP_PUSHDATA1) {
        len = op;
    } else {
        const size_t width = op == OP_PUSHDATA1 ? 1 : op == OP_PUSHDATA2 ? 2 : 4;
        if (size_t(last - pc) < width) return false;
        len = 0;
        for (size_t i = 0; i < width; i++) len |= size_t(pc[i]) << (8 * i);
        pc += width;
    }
    if (size_t(last - pc) < len) return false;
    data.assign(pc, pc + len);
    pc += len;
    opcodeRet = static_cast<OpcodeType>(op);
    return true;
}

bool CScript::ReadOpcode(const_iterator& pc, OpcodeType& opcodeRet) const
{
    size_t pos = size_t(pc - begin());
    const bool ok = SkipOperation(data(), size(), pos);
    // The opcode is read through pc before pc is moved; on failure pc may be at the end and is not
    // dereferenced.
    opcodeRet = ok ? static_cast<OpcodeType>(*pc) : OP_INVALIDOPCODE;
    pc = begin() + pos;
    return ok;
}

bool CScript::IsPushOnly(const_iterator pc) const
{
    while (pc < end()) {
        OpcodeType op;
        if (!ReadOpcode(pc, op)) return false;
        if (op > OP_16) return false;
    }
    return true;
}

// Works operation by operation: erasing ab from 01 ab ab keeps the pushed ab, removes the last
// byte and returns 1. An empty pattern matches nothing, which also keeps the inner loop from
// running forever.
int CScript::EraseOccurrences(const CScript& pattern)
{
    const size_t plen = pattern.size();
    if (plen == 0) return 0;
    const unsigned char* s = data();
    const size_t n = size();
    CScript result;
    size_t pc = 0, copied = 0;
    int found = 0;
    while (true) {
        // Copies the operation skipped in the previous round; on the first round the range is
        // empty.
        result.insert(result.end(), s + copied, s + pc);
        while (n - pc >= plen && std::memcmp(s + pc, pattern.data(), plen) == 0) {
            pc += plen;
            ++found;
        }
        copied = pc;
        // A truncated last operation ends the walk. pc may have moved into it, but copied still
        // marks its start, so the tail is kept whole.
        if (!SkipOperation(s, n, pc)) break;
    }
    if (found > 0) {
        result.insert(result.end(), s + copied, s + n);
        *this = std::move(result);
    }
    return found;
}

unsigned int CScript::CountSigOps(bool fAccurate) const
{
    unsigned int n = 0;
    const_iterator pc = begin();
    OpcodeType lastOpcode = OP_INVALIDOPCODE;
    while (pc < end()) {
        OpcodeType opcode;
        if (!ReadOpcode(pc, opcode)) break;
        if (opcode == OP_CHECKSIG || opcode == OP_CHECKSIGVERIFY) {
            n++;
        } else if (opcode == OP_CHECKMULTISIG || opcode == OP_CHECKMULTISIGVERIFY) {
            // OP_3 directly before the check adds 0x53 - 0x50 = 3. Any other predecessor, OP_0 or
            // a one-byte push of the count included, adds the full MAX_MULTISIG_KEYS.
            if (fAccurate && lastOpcode >= OP_1 && lastOpcode <= OP_16)
                n += lastOpcode - (OP_1 - 1);
            else
                n += MAX_MULTISIG_KEYS;
        }
        lastOpcode = opcode;
    }
    return n;
}

unsigned int CScript::CountP2SHSigOps(const CScript& scriptSig) const
{
    if (!IsPayToScriptHash()) return CountSigOps(true);

    // Each read overwrites data, so after the loop it holds what the last operation pushed. It is
    // empty, and the count 0, if scriptSig is empty or ends in an opcode such as OP_1 that carries
    // no bytes.
    const_iterator pc = scriptSig.begin();
    std::vector<unsigned char> data;
    while (pc < scriptSig.end()) {
        OpcodeType opcode;
        if (!scriptSig.ReadOpcode(pc, opcode, data)) return 0;
        if (opcode > OP_16) return 0;
    }
    return CScript(data).CountSigOps(true);
}

blob160 Hash160OfBytes(const unsigned char* first, const unsigned char* last)
{
    unsigned char sha[CSha256Hasher::OUTPUT_SIZE];
    // The intermediate digest is hashed as its raw bytes, and the order of the two hashes
    // determines the resulting id.
    CSha256Hasher().Update(first, size_t(last - first)).Finish(sha);
    blob160 out;
    CRipemd160Hasher().Update(sha, sizeof(sha)).Finish(out.begin());
    return out;
}
