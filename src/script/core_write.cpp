/*
 * Renders scripts and transactions as text, JSON and hex. TransactionToJson is the top of the call
 * tree: it builds inputs through TxInToJson and outputs through ScriptToJson, which in turn use
 * ScriptToAsmText for their "asm" fields. The assembly text is for reading and drops how a push
 * was encoded, while the short text keeps enough to rebuild the exact bytes. JSON results are
 * appended to objects the caller owns.
 */
#include <script/core_io.h>

#include <key/base58.h>
#include <primitives/moneystr.h>
#include <primitives/script.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <primitives/uint256.h>
#include <script/standard.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>

#include <univalue.h>

#include <script/interpreter.h>

const std::map<unsigned char, std::string>& SigHashTypeNames()
{
    static const std::map<unsigned char, std::string> names = {
        {0x01, "ALL"},
        {0x81, "ALL|ANYONECANPAY"},
        {0x02, "NONE"},
        {0x82, "NONE|ANYONECANPAY"},
        {0x03, "SINGLE"},
        {0x83, "SINGLE|ANYONECANPAY"},
    };
    return names;
}

namespace {

// A strict DER signature followed by a defined hash type, as the strict-encoding rule of script
// verification demands.
bool IsSignatureWithHashType(const std::vector<unsigned char>& vch)
{
    // The check also accepts an empty vector, so the caller must pass a non-empty one before
    // reading its last byte; ScriptToAsmText only asks about pushes longer than 4 bytes.
    return CheckSignatureEncoding(vch, SCRIPT_VERIFY_STRICT_ENCODING, nullptr);
}

std::string AddressText(const CTxDestination& dest)
{
    CBase58Address address;
    if (const CKeyID* id = std::get_if<CKeyID>(&dest)) {
        address.SetKeyId(*id);
    } else if (const CScriptID* sid = std::get_if<CScriptID>(&dest)) {
        address.SetScriptHash(*sid);
    }
    return address.ToString();
}

} // namespace

std::string ScriptToAsmText(const CScript& script, bool fAttemptSighashDecode)
{
    std::string str;
    OpcodeType op;
    std::vector<unsigned char> data;
    CScript::const_iterator pc = script.begin();
    // The data of a data carrier is never taken for a signature.
    const bool decodeSighash = fAttemptSighashDecode && !(script.size() > 0 && script[0] == OP_RETURN);
    while (pc < script.end()) {
        if (!str.empty()) str += " ";
        if (!script.ReadOpcode(pc, op, data)) {
            str += "[error]";
            return str;
        }
        if (op > OP_PUSHDATA4) {
            str += GetOpcodeName(op);
        } else if (data.size() <= 4) {
            // Minimal encoding is not demanded here, so different pushes can print alike: 0a and
            // 0a 00 both show as 10, and an empty push shows as 0.
            str += FormatToString("%d", CScriptNumber(data, false).GetInt64());
        } else {
            std::string suffix;
            if (decodeSighash && IsSignatureWithHashType(data)) {
                const auto it = SigHashTypeNames().find(data.back());
                if (it != SigHashTypeNames().end()) {
                    suffix = "[" + it->second + "]";
                    // The suffix already names the hash type, so its byte leaves the hex: a
                    // signature ending in 01 prints as its DER part followed by "[ALL]".
                    data.pop_back();
                }
            }
            str += ToHex(data) + suffix;
        }
    }
    return str;
}

std::string ScriptToShortText(const CScript& script)
{
    std::string ret;
    OpcodeType op;
    std::vector<unsigned char> data;
    CScript::const_iterator pc = script.begin();
    while (pc < script.end()) {
        // Remembers where the operation begins, because ReadOpcode moves pc and the branches below
        // need the raw opcode and length bytes.
        const CScript::const_iterator start = pc;
        if (!script.ReadOpcode(pc, op, data)) {
            // The unreadable tail becomes one raw word, which the parser copies back unchanged.
            ret += "0x" + ToHex(start, script.end()) + " ";
            break;
        }
        if (op == OP_0) {
            ret += "0 ";
        } else if (op == OP_1NEGATE || (op >= OP_1 && op <= OP_16)) {
            // OP_RESERVED lies just below OP_1 and just above OP_1NEGATE, so the difference is the
            // pushed number: 1 for OP_1, 16 for OP_16, -1 for OP_1NEGATE.
            ret += FormatToString("%i ", int(op) - int(OP_RESERVED));
        } else if (op >= OP_NOP && op <= OP_NOP10) {
            std::string name = GetOpcodeName(op);
            if (name.compare(0, 3, "OP_") == 0) name.erase(0, 3);
            ret += name + " ";
        } else if (!data.empty()) {
            // Splits a push into its opcode with any length bytes and its data, so a push of ab cd
            // reads "0x02 0xabcd". Keeping the prefix raw preserves a push made with a longer
            // opcode than needed.
            const CScript::const_iterator dataStart = pc - data.size();
            ret += "0x" + ToHex(start, dataStart) + " 0x" + ToHex(dataStart, pc) + " ";
        } else {
            ret += "0x" + ToHex(start, pc) + " ";
        }
    }
    // Each branch ends its word with a blank; the last one is dropped.
    if (!ret.empty()) ret.pop_back();
    return ret;
}

std::string EncodeTransactionHex(const CTransaction& tx)
{
    CDataStream ss(SER_NETWORK, TX_PROTOCOL_VERSION);
    ss << tx;
    return ToHex(ss.begin(), ss.end());
}

void ScriptToJson(const CScript& script, UniValue& out, bool fIncludeHex)
{
    out.pushKV("asm", ScriptToAsmText(script));
    if (fIncludeHex) out.pushKV("hex", ToHex(script));

    OutputType type;
    std::vector<CTxDestination> destinations;
    int nRequired;
    // type is also read on the failure path, so ExtractScriptDestinations has to set it before it
    // returns false.
    if (!ExtractScriptDestinations(script, type, destinations, nRequired)) {
        out.pushKV("type", GetOutputTypeName(type));
        return;
    }
    out.pushKV("reqSigs", nRequired);
    out.pushKV("type", GetOutputTypeName(type));
    UniValue addresses(UniValue::VARR);
    for (const CTxDestination& dest : destinations) addresses.push_back(AddressText(dest));
    out.pushKV("addresses", addresses);
}

void TxInToJson(const CTxIn& txin, bool coinbase, UniValue& in)
{
    if (coinbase) {
        in.pushKV("coinbase", ToHex(txin.scriptSig));
        return;
    }
    in.pushKV("txid", txin.prevout.hash.ToString());
    in.pushKV("vout", uint64_t(txin.prevout.n));
    UniValue sig(UniValue::VOBJ);
    // Signature scripts are where signatures normally appear, so hash types are decoded here;
    // ScriptToJson leaves them as plain hex.
    sig.pushKV("asm", ScriptToAsmText(txin.scriptSig, true));
    sig.pushKV("hex", ToHex(txin.scriptSig));
    in.pushKV("scriptSig", sig);
}

void TransactionToJson(const CTransaction& tx, const uint256& hashBlock, UniValue& entry)
{
    entry.pushKV("txid", tx.GetHash().ToString());
    entry.pushKV("version", int64_t(tx.nVersion));
    entry.pushKV("locktime", uint64_t(tx.nLockTime));

    const bool coinbase = tx.IsCoinbaseTx();
    UniValue vin(UniValue::VARR);
    for (const CTxIn& txin : tx.vin) {
        UniValue in(UniValue::VOBJ);
        TxInToJson(txin, coinbase, in);
        // Added here rather than in TxInToJson, whose coinbase path returns early, so both kinds
        // of input carry it.
        in.pushKV("sequence", uint64_t(txin.nSequence));
        vin.push_back(in);
    }
    entry.pushKV("vin", vin);

    const bool forkFields = TxVersionHasForkFields(tx.nVersion);
    UniValue vout(UniValue::VARR);
    for (size_t i = 0; i < tx.vout.size(); i++) {
        const CTxOut& txout = tx.vout[i];
        UniValue out(UniValue::VOBJ);
        UniValue value(UniValue::VNUM);
        // Set as number text so that the decimal amount reaches the JSON exactly, with no rounding
        // through a double.
        value.setNumStr(FormatCoinAmount(txout.nValue));
        out.pushKV("value", value);
        out.pushKV("n", uint64_t(i));
        UniValue script(UniValue::VOBJ);
        ScriptToJson(txout.scriptPubKey, script, true);
        out.pushKV("scriptPubKey", script);
        if (forkFields) {
            out.pushKV("unlockedHeight", int64_t(txout.nUnlockedHeight));
            out.pushKV("reserve", ToHex(txout.vReserve));
        }
        vout.push_back(out);
    }
    entry.pushKV("vout", vout);

    if (!hashBlock.IsNull()) entry.pushKV("blockhash", hashBlock.ToString());
    entry.pushKV("hex", EncodeTransactionHex(tx));
}
