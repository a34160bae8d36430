#ifndef VESK_PRIMITIVES_SCRIPT_H
#define VESK_PRIMITIVES_SCRIPT_H

#include <primitives/prevector.h>
#include <primitives/serialize.h>
#include <primitives/uint256.h>

#include <cassert>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

/** Script opcodes. The underlying type is wider than a byte so that out-of-range values can be
 *  represented and refused by the builders. */
enum OpcodeType : unsigned int {
    // push value
    OP_0 = 0x00,
    OP_FALSE = OP_0,
    OP_PUSHDATA1 = 0x4c,
    OP_PUSHDATA2 = 0x4d,
    OP_PUSHDATA4 = 0x4e,
    OP_1NEGATE = 0x4f,
    OP_RESERVED = 0x50,
    OP_1 = 0x51,
    OP_TRUE = OP_1,
    OP_2 = 0x52,
    OP_3 = 0x53,
    OP_4 = 0x54,
    OP_5 = 0x55,
    OP_6 = 0x56,
    OP_7 = 0x57,
    OP_8 = 0x58,
    OP_9 = 0x59,
    OP_10 = 0x5a,
    OP_11 = 0x5b,
    OP_12 = 0x5c,
    OP_13 = 0x5d,
    OP_14 = 0x5e,
    OP_15 = 0x5f,
    OP_16 = 0x60,

    // control
    OP_NOP = 0x61,
    OP_VER = 0x62,
    OP_IF = 0x63,
    OP_NOTIF = 0x64,
    OP_VERIF = 0x65,
    OP_VERNOTIF = 0x66,
    OP_ELSE = 0x67,
    OP_ENDIF = 0x68,
    OP_VERIFY = 0x69,
    OP_RETURN = 0x6a,

    // stack
    OP_TOALTSTACK = 0x6b,
    OP_FROMALTSTACK = 0x6c,
    OP_2DROP = 0x6d,
    OP_2DUP = 0x6e,
    OP_3DUP = 0x6f,
    OP_2OVER = 0x70,
    OP_2ROT = 0x71,
    OP_2SWAP = 0x72,
    OP_IFDUP = 0x73,
    OP_DEPTH = 0x74,
    OP_DROP = 0x75,
    OP_DUP = 0x76,
    OP_NIP = 0x77,
    OP_OVER = 0x78,
    OP_PICK = 0x79,
    OP_ROLL = 0x7a,
    OP_ROT = 0x7b,
    OP_SWAP = 0x7c,
    OP_TUCK = 0x7d,

    // splice
    OP_CAT = 0x7e,
    OP_SUBSTR = 0x7f,
    OP_LEFT = 0x80,
    OP_RIGHT = 0x81,
    OP_SIZE = 0x82,

    // bit logic
    OP_INVERT = 0x83,
    OP_AND = 0x84,
    OP_OR = 0x85,
    OP_XOR = 0x86,
    OP_EQUAL = 0x87,
    OP_EQUALVERIFY = 0x88,
    OP_RESERVED1 = 0x89,
    OP_RESERVED2 = 0x8a,

    // arithmetic
    OP_1ADD = 0x8b,
    OP_1SUB = 0x8c,
    OP_2MUL = 0x8d,
    OP_2DIV = 0x8e,
    OP_NEGATE = 0x8f,
    OP_ABS = 0x90,
    OP_NOT = 0x91,
    OP_0NOTEQUAL = 0x92,
    OP_ADD = 0x93,
    OP_SUB = 0x94,
    OP_MUL = 0x95,
    OP_DIV = 0x96,
    OP_MOD = 0x97,
    OP_LSHIFT = 0x98,
    OP_RSHIFT = 0x99,
    OP_BOOLAND = 0x9a,
    OP_BOOLOR = 0x9b,
    OP_NUMEQUAL = 0x9c,
    OP_NUMEQUALVERIFY = 0x9d,
    OP_NUMNOTEQUAL = 0x9e,
    OP_LESSTHAN = 0x9f,
    OP_GREATERTHAN = 0xa0,
    OP_LESSTHANOREQUAL = 0xa1,
    OP_GREATERTHANOREQUAL = 0xa2,
    OP_MIN = 0xa3,
    OP_MAX = 0xa4,
    OP_WITHIN = 0xa5,

    // crypto
    OP_RIPEMD160 = 0xa6,
    OP_SHA1 = 0xa7,
    OP_SHA256 = 0xa8,
    OP_HASH160 = 0xa9,
    OP_HASH256 = 0xaa,
    OP_CODESEPARATOR = 0xab,
    OP_CHECKSIG = 0xac,
    OP_CHECKSIGVERIFY = 0xad,
    OP_CHECKMULTISIG = 0xae,
    OP_CHECKMULTISIGVERIFY = 0xaf,

    // expansion
    OP_NOP1 = 0xb0,
    OP_CHECKLOCKTIMEVERIFY = 0xb1,
    OP_NOP2 = OP_CHECKLOCKTIMEVERIFY,
    OP_CHECKSEQUENCEVERIFY = 0xb2,
    OP_NOP3 = OP_CHECKSEQUENCEVERIFY,
    OP_NOP4 = 0xb3,
    OP_NOP5 = 0xb4,
    OP_NOP6 = 0xb5,
    OP_NOP7 = 0xb6,
    OP_NOP8 = 0xb7,
    OP_NOP9 = 0xb8,
    OP_NOP10 = 0xb9,

    OP_INVALIDOPCODE = 0xff,
};

/** Largest data item one push may carry, in bytes. */
static constexpr unsigned int MAX_PUSH_SIZE = 520;
/** Most non-push operations one script may count; the 202nd fails. */
static constexpr int MAX_OPS_PER_SCRIPT = 201;
/** Most keys of one multisignature check; also its weight when counted the inexact way. */
static constexpr int MAX_MULTISIG_KEYS = 20;
/** Largest script that is evaluated, in bytes. */
static constexpr unsigned int MAX_SCRIPT_SIZE = 10000;
/** Most items on the main and the alternate stack together. */
static constexpr unsigned int MAX_STACK_ITEMS = 1000;
/** Most signature operations a standard redeem script may have. */
static constexpr unsigned int MAX_P2SH_SIGOPS = 15;
/** Lock times below this are block heights, at or above it times. */
static constexpr unsigned int LOCKTIME_THRESHOLD = 500000000;

/** Text name of an opcode; "OP_UNKNOWN" for values without one. */
const char* GetOpcodeName(OpcodeType opcode);

class scriptnum_error : public std::runtime_error
{
public:
    explicit scriptnum_error(const std::string& msg) : std::runtime_error(msg) {}
};

/** Number of the script language: little-endian magnitude, sign in the top bit of the last byte. */
class CScriptNumber
{
public:
    static constexpr size_t DEFAULT_MAX_SIZE = 4;

    explicit CScriptNumber(int64_t value) : m_value(value) {}
    /** Decodes a number; refuses more than maxSize bytes and, with requireMinimal, any
     *  encoding longer than needed (including negative zero). */
    CScriptNumber(const std::vector<unsigned char>& bytes, bool requireMinimal, size_t maxSize = DEFAULT_MAX_SIZE);

    static std::vector<unsigned char> Serialize(int64_t value);
    std::vector<unsigned char> GetBytes() const { return Serialize(m_value); }

    int64_t GetInt64() const { return m_value; }
    /** The value clamped to the 32-bit range. */
    int GetInt() const
    {
        if (m_value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
        if (m_value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
        return int(m_value);
    }

    CScriptNumber& operator+=(int64_t rhs)
    {
        assert(rhs == 0 || (rhs > 0 && m_value <= std::numeric_limits<int64_t>::max() - rhs) ||
               (rhs < 0 && m_value >= std::numeric_limits<int64_t>::min() - rhs));
        m_value += rhs;
        return *this;
    }
    CScriptNumber& operator-=(int64_t rhs)
    {
        assert(rhs == 0 || (rhs > 0 && m_value >= std::numeric_limits<int64_t>::min() + rhs) ||
               (rhs < 0 && m_value <= std::numeric_limits<int64_t>::max() + rhs));
        m_value -= rhs;
        return *this;
    }
    CScriptNumber& operator+=(const CScriptNumber& rhs) { return *this += rhs.m_value; }
    CScriptNumber& operator-=(const CScriptNumber& rhs) { return *this -= rhs.m_value; }
    CScriptNumber& operator&=(int64_t rhs)
    {
        m_value &= rhs;
        return *this;
    }
    CScriptNumber operator+(int64_t rhs) const { return CScriptNumber(*this) += rhs; }
    CScriptNumber operator-(int64_t rhs) const { return CScriptNumber(*this) -= rhs; }
    CScriptNumber operator+(const CScriptNumber& rhs) const { return CScriptNumber(*this) += rhs; }
    CScriptNumber operator-(const CScriptNumber& rhs) const { return CScriptNumber(*this) -= rhs; }
    CScriptNumber operator&(int64_t rhs) const { return CScriptNumber(m_value & rhs); }
    CScriptNumber operator-() const
    {
        assert(m_value != std::numeric_limits<int64_t>::min());
        return CScriptNumber(-m_value);
    }

    friend bool operator==(const CScriptNumber& a, int64_t b) { return a.m_value == b; }
    friend bool operator!=(const CScriptNumber& a, int64_t b) { return a.m_value != b; }
    friend bool operator<(const CScriptNumber& a, int64_t b) { return a.m_value < b; }
    friend bool operator<=(const CScriptNumber& a, int64_t b) { return a.m_value <= b; }
    friend bool operator>(const CScriptNumber& a, int64_t b) { return a.m_value > b; }
    friend bool operator>=(const CScriptNumber& a, int64_t b) { return a.m_value >= b; }
    friend bool operator==(const CScriptNumber& a, const CScriptNumber& b) { return a.m_value == b.m_value; }
    friend bool operator!=(const CScriptNumber& a, const CScriptNumber& b) { return a.m_value != b.m_value; }
    friend bool operator<(const CScriptNumber& a, const CScriptNumber& b) { return a.m_value < b.m_value; }
    friend bool operator<=(const CScriptNumber& a, const CScriptNumber& b) { return a.m_value <= b.m_value; }
    friend bool operator>(const CScriptNumber& a, const CScriptNumber& b) { return a.m_value > b.m_value; }
    friend bool operator>=(const CScriptNumber& a, const CScriptNumber& b) { return a.m_value >= b.m_value; }

private:
    int64_t m_value;
};

typedef InlineVector<28, unsigned char> CScriptBase;

/** A script: its bytes, with builders that emit the shortest standard pushes. */
class CScript : public CScriptBase
{
public:
    CScript() {}
    CScript(const CScript&) = default;
    CScript(CScript&&) = default;
    CScript& operator=(const CScript&) = default;
    CScript& operator=(CScript&&) = default;
    CScript(const_iterator first, const_iterator last) : CScriptBase(first, last) {}
    CScript(std::vector<unsigned char>::const_iterator first, std::vector<unsigned char>::const_iterator last)
        : CScriptBase(first, last) {}
    explicit CScript(const std::vector<unsigned char>& bytes) : CScriptBase(bytes.begin(), bytes.end()) {}

    /** Appends one opcode byte; values above 255 throw and leave the script unchanged. */
    CScript& operator<<(OpcodeType opcode);
    CScript& operator<<(int64_t n) { return PushInt64(n); }
    CScript& operator<<(const CScriptNumber& n) { return PushBytes(n.GetBytes()); }
    CScript& operator<<(const std::vector<unsigned char>& bytes) { return PushBytes(bytes); }

    CScript& PushInt64(int64_t n);
    CScript& PushBytes(const std::vector<unsigned char>& bytes) { return PushBytes(bytes.data(), bytes.size()); }
    CScript& PushBytes(const unsigned char* bytes, size_t len);

    CScript& operator+=(const CScript& other)
    {
        insert(end(), other.begin(), other.end());
        return *this;
    }
    friend CScript operator+(const CScript& a, const CScript& b)
    {
        CScript r = a;
        r += b;
        return r;
    }

    /** Reads the operation at pc and moves pc past it; data gets a push's bytes and is emptied
     *  for other opcodes. False when the bytes left do not hold a whole operation: pc has then
     *  moved past what was taken, the opcode is OP_INVALIDOPCODE and data is empty. */
    bool ReadOpcode(const_iterator& pc, OpcodeType& opcodeRet, std::vector<unsigned char>& data) const;
    bool ReadOpcode(const_iterator& pc, OpcodeType& opcodeRet) const;

    /** Exactly OP_HASH160, a 20-byte push and OP_EQUAL (23 bytes). */
    bool IsPayToScriptHash() const
    {
        return size() == 23 && (*this)[0] == OP_HASH160 && (*this)[1] == 0x14 && (*this)[22] == OP_EQUAL;
    }
    /** Exactly OP_DUP OP_HASH160, a 20-byte push, OP_EQUALVERIFY OP_CHECKSIG (25 bytes). */
    bool IsPayToKeyHash() const
    {
        return size() == 25 && (*this)[0] == OP_DUP && (*this)[1] == OP_HASH160 && (*this)[2] == 0x14 &&
               (*this)[23] == OP_EQUALVERIFY && (*this)[24] == OP_CHECKSIG;
    }
    /** A key and OP_CHECKSIG by its header and length; the push byte itself is not looked at. */
    bool IsPayToPubKey() const
    {
        if (size() == 35) return ((*this)[1] == 0x02 || (*this)[1] == 0x03) && (*this)[34] == OP_CHECKSIG;
        if (size() == 67) return (*this)[1] == 0x04 && (*this)[66] == OP_CHECKSIG;
        return false;
    }
    /** Starts with OP_RETURN: no input can ever spend it. */
    bool IsUnspendable() const { return !empty() && (*this)[0] == OP_RETURN; }

    /** Signature operations up to the first operation that cannot be read. A multisignature
     *  check weighs 20, or, when accurate, the key count pushed right before it by OP_1..OP_16. */
    unsigned int CountSigOps(bool fAccurate) const;
    /** Called on an output script: for pay-to-script-hash the accurate count of the redeem
     *  script that scriptSig pushes last (0 when scriptSig is not all pushes); otherwise this
     *  script's own accurate count. */
    unsigned int CountP2SHSigOps(const CScript& scriptSig) const;
    /** Only pushes (OP_RESERVED and OP_1NEGATE included) from pc to the end. */
    bool IsPushOnly(const_iterator pc) const;
    bool IsPushOnly() const { return IsPushOnly(begin()); }

    /** Removes every occurrence of pattern that starts at an opcode boundary (or right after a
     *  removed occurrence); never inside pushed data. Returns the number removed. */
    int EraseOccurrences(const CScript& pattern);
    int RemovePushOccurrences(const CScript& pattern) { return EraseOccurrences(pattern); }

    /** Empties the script and gives back any heap buffer at once. */
    void Clear()
    {
        CScript empty;
        swap(empty);
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        SerializeByteRange(s, data(), size());
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        UnserializeByteContainer(s, static_cast<CScriptBase&>(*this));
    }
};

/** RIPEMD-160 of the SHA-256 of a byte range: key ids and script ids. */
blob160 Hash160OfBytes(const unsigned char* first, const unsigned char* last);
inline blob160 Hash160OfBytes(const std::vector<unsigned char>& bytes) { return Hash160OfBytes(bytes.data(), bytes.data() + bytes.size()); }
inline blob160 Hash160OfBytes(const CScript& script) { return Hash160OfBytes(script.data(), script.data() + script.size()); }

/** Serialized size of a script: compact size of its length plus the length. */
inline size_t CountScriptSerializedSize(const CScript& script)
{
    return GetCompactSizeLength(script.size()) + script.size();
}

#endif // VESK_PRIMITIVES_SCRIPT_H
