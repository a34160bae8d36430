/*
 * Turns text from users and JSON callers into hashes, byte vectors, scripts, transactions and
 * blocks. Hex is checked with IsHexString before it is decoded, and failure is reported in two
 * ways: the Parse functions throw std::runtime_error, while the Decode functions return false and
 * touch their target only after a complete read. Shared state is limited to function-local
 * constants such as the opcode name table, which is built on first use and then only read.
 */
#include <script/core_io.h>

#include <primitives/block.h>
#include <primitives/script.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <util/strencodings.h>

#include <univalue.h>

#include <stdexcept>

namespace {

[[noreturn]] void ThrowNotHex(const std::string& name, const std::string& text)
{
    throw std::runtime_error(name + " must be hexadecimal string (not '" + text + "')");
}

// Returns a reference into value or to the static, so the result must not outlive value. A number,
// null or object gives the empty text instead of the exception get_str would throw.
const std::string& JsonText(const UniValue& value)
{
    static const std::string empty;
    return value.isStr() ? value.get_str() : empty;
}

// Words of ParseScriptText: every named opcode that is not a push, with and without "OP_".
// Built once; the static initialisation makes concurrent first calls wait for it.
const std::map<std::string, OpcodeType>& OpcodeNameTable()
{
    static const std::map<std::string, OpcodeType> table = [] {
        std::map<std::string, OpcodeType> t;
        for (unsigned int op = 0; op <= OP_NOP10; op++) {
            // Leaves out the pushes, which ParseScriptText writes as numbers, raw bytes or quoted
            // data; OP_RESERVED sits among them by value but pushes nothing.
            if (op != OP_RESERVED && op <= OP_16) continue;
            const std::string name = GetOpcodeName(static_cast<OpcodeType>(op));
            if (name == "OP_UNKNOWN") continue;
            t[name] = static_cast<OpcodeType>(op);
            if (name.compare(0, 3, "OP_") == 0) t[name.substr(3)] = static_cast<OpcodeType>(op);
        }
        return t;
    }();
    return table;
}

bool IsDecimalWord(const std::string& w)
{
    size_t i = (!w.empty() && w[0] == '-') ? 1 : 0;
    if (w.empty()) return false;
    for (; i < w.size(); i++) {
        if (w[i] < '0' || w[i] > '9') return false;
    }
    return true;
}

bool IsScriptWordSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

} // namespace

uint256 ParseHashText(const std::string& text, const std::string& name)
{
    if (!IsHexString(text)) ThrowNotHex(name, text);
    uint256 result;
    result.SetHexString(text);
    return result;
}

uint256 ParseHashFromJson(const UniValue& value, const std::string& name)
{
    return ParseHashText(JsonText(value), name);
}

std::vector<unsigned char> ParseHexFromJson(const UniValue& value, const std::string& name)
{
    const std::string& text = JsonText(value);
    if (!IsHexString(text)) ThrowNotHex(name, text);
    return DecodeHexString(text);
}

CScript ParseScriptText(const std::string& text)
{
    const std::map<std::string, OpcodeType>& names = OpcodeNameTable();
    CScript result;

    size_t pos = 0;
    // The bound includes text.size() because pos moves one past the separator: for "1 2" it goes
    // 0, 2, 4 and stops, and a trailing blank costs one empty word.
    while (pos <= text.size()) {
        size_t stop = pos;
        while (stop < text.size() && !IsScriptWordSeparator(text[stop])) stop++;
        const std::string w = text.substr(pos, stop - pos);
        pos = stop + 1;

        if (w.empty()) continue;
        if (IsDecimalWord(w)) {
            result.PushInt64(StringToInt64(w));
        } else if (w.size() > 2 && w.compare(0, 2, "0x") == 0 && IsHexString(w.substr(2))) {
            // Raw bytes are appended with no push opcode added, so the text must carry its own
            // length: "0x02 0xabcd" gives the bytes 02 ab cd.
            const std::vector<unsigned char> raw = DecodeHexString(w.substr(2));
            result.insert(result.end(), raw.begin(), raw.end());
        } else if (w.size() >= 2 && w.front() == '\'' && w.back() == '\'') {
            // Quoted data is pushed without its quotes. It cannot hold a blank, because the text
            // was split into words first.
            const std::vector<unsigned char> data(w.begin() + 1, w.end() - 1);
            result.PushBytes(data);
        } else {
            const auto it = names.find(w);
            if (it == names.end()) throw std::runtime_error("script parse error");
            result << it->second;
        }
    }
    return result;
}

bool DecodeTransactionHex(CTransaction& tx, const std::string& hexText)
{
    if (!IsHexString(hexText)) return false;
    const std::vector<unsigned char> bytes = DecodeHexString(hexText);
    CDataStream ss(bytes, SER_NETWORK, TX_PROTOCOL_VERSION);
    // Read into a copy so that a failed read never leaves fields behind that disagree with the
    // cached id.
    CTransaction decoded;
    try {
        ss >> decoded;
    } catch (const std::exception&) {
        return false;
    }
    tx = std::move(decoded);
    return true;
}

bool DecodeBlockHex(CBlock& block, const std::string& hexText)
{
    if (!IsHexString(hexText)) return false;
    const std::vector<unsigned char> bytes = DecodeHexString(hexText);
    CDataStream ss(bytes, SER_NETWORK, TX_PROTOCOL_VERSION);
    CBlockHead header;
    std::vector<CTransaction> vtx;
    try {
        ss >> header >> vtx;
    } catch (const std::exception&) {
        return false;
    }
    // The cast selects the base-class assignment. Header and transactions were both read into
    // locals, so a good header before a broken list changes nothing.
    static_cast<CBlockHead&>(block) = header;
    block.vtx = std::move(vtx);
    return true;
}
