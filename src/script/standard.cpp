/*
 * Recognises the standard output script shapes, turns them into destinations, and builds such
 * scripts from keys and destinations. SolveScriptTemplate is the centre: it tests the script-hash
 * and data-carrier shapes directly, then tries the table from Templates() through MatchTemplate,
 * which collects the parameters in script order. Both Extract functions start from that solver and
 * read its solutions by position, so the order in which MatchTemplate pushes them is a contract
 * between them. The Build functions go the other way and share small helpers for counts and key
 * pushes.
 */
#include <script/standard.h>

#include <cstdio>
#include <cstdlib>

typedef std::vector<unsigned char> valtype;

bool fDataCarrierAllowed = DEFAULT_ACCEPT_DATACARRIER;
unsigned int nDataCarrierMaxBytes = DEFAULT_DATACARRIER_SIZE;

const char* GetOutputTypeName(OutputType type)
{
    // There is no default case, so a compiler can warn when an enumerator is added without a name;
    // values outside the enum fall through to the null return.
    switch (type) {
    case OUTPUT_NONSTANDARD: return "nonstandard";
    case OUTPUT_PUBKEY: return "pubkey";
    case OUTPUT_PUBKEYHASH: return "pubkeyhash";
    case OUTPUT_SCRIPTHASH: return "scripthash";
    case OUTPUT_MULTISIG: return "multisig";
    case OUTPUT_NULLDATA: return "nulldata";
    }
    return nullptr;
}

namespace {

// Marker bytes of the template scripts; no real script uses them as opcodes.
constexpr OpcodeType TEMPLATE_SMALL_INTEGER = static_cast<OpcodeType>(0xfa);
constexpr OpcodeType TEMPLATE_PUBKEYS = static_cast<OpcodeType>(0xfb);
constexpr OpcodeType TEMPLATE_PUBKEY_HASH = static_cast<OpcodeType>(0xfd);
constexpr OpcodeType TEMPLATE_PUBKEY = static_cast<OpcodeType>(0xfe);

constexpr size_t PUBKEY_MIN_SIZE = 33;
constexpr size_t PUBKEY_MAX_SIZE = 65;

// A length of 40 passes too, since this looks at size alone. The Extract functions reject
// malformed keys later through CPubKey::IsValid.
bool IsKeySizedPush(const valtype& data) { return data.size() >= PUBKEY_MIN_SIZE && data.size() <= PUBKEY_MAX_SIZE; }

struct CScriptTemplate {
    OutputType type;
    CScript script;
};

// Built on first use; the static initialisation is thread-safe, so concurrent first calls
// see one finished table.
const std::vector<CScriptTemplate>& Templates()
{
    static const std::vector<CScriptTemplate> templates = [] {
        std::vector<CScriptTemplate> t;
        t.push_back({OUTPUT_PUBKEY, CScript() << TEMPLATE_PUBKEY << OP_CHECKSIG});
        t.push_back({OUTPUT_PUBKEYHASH,
                     CScript() << OP_DUP << OP_HASH160 << TEMPLATE_PUBKEY_HASH << OP_EQUALVERIFY << OP_CHECKSIG});
        t.push_back({OUTPUT_MULTISIG,
                     CScript() << TEMPLATE_SMALL_INTEGER << TEMPLATE_PUBKEYS << TEMPLATE_SMALL_INTEGER << OP_CHECKMULTISIG});
        return t;
    }();
    return templates;
}

// Walks script and template in step; true when both end together with every pair matched.
bool MatchTemplate(const CScript& script, const CScript& tmpl, std::vector<valtype>& solutions)
{
    CScript::const_iterator pc1 = script.begin();
    CScript::const_iterator pc2 = tmpl.begin();
    OpcodeType op1, op2;
    valtype data1, data2;
    while (true) {
        if (pc1 == script.end() && pc2 == tmpl.end()) return true;
        // A script that ends before its template, or whose push is cut short, fails here; one with
        // operations left over fails at the template read below.
        if (!script.ReadOpcode(pc1, op1, data1)) return false;
        if (!tmpl.ReadOpcode(pc2, op2, data2)) return false;

        // One marker stands for a run of keys of any length, including none. The loop stops at the
        // first push that is not key-sized, which stays in op1 and data1 and is compared with the
        // template operation read next, so the script must not be advanced again.
        if (op2 == TEMPLATE_PUBKEYS) {
            while (IsKeySizedPush(data1)) {
                solutions.push_back(data1);
                // A cut operation after the keys can match nothing that follows.
                if (!script.ReadOpcode(pc1, op1, data1)) return false;
            }
            if (!tmpl.ReadOpcode(pc2, op2, data2)) return false;
        }

        if (op2 == TEMPLATE_PUBKEY) {
            if (!IsKeySizedPush(data1)) return false;
            solutions.push_back(data1);
        } else if (op2 == TEMPLATE_PUBKEY_HASH) {
            if (data1.size() != 20) return false;
            solutions.push_back(data1);
        } else if (op2 == TEMPLATE_SMALL_INTEGER) {
            // A count becomes a one-byte solution: OP_3 is 0x53, OP_1 - 1 is 0x50, so 3 is stored.
            // OP_0 matches as well and gives 0, which SolveScriptTemplate then refuses as m or n.
            if (op1 == OP_0) {
                solutions.push_back(valtype(1, 0));
            } else if (op1 >= OP_1 && op1 <= OP_16) {
                solutions.push_back(valtype(1, static_cast<unsigned char>(op1 - (OP_1 - 1))));
            } else {
                return false;
            }
        } else if (op1 != op2 || data1 != data2) {
            return false;
        }
    }
}

} // namespace

bool SolveScriptTemplate(const CScript& script, OutputType& typeRet, std::vector<valtype>& solutionsRet)
{
    const std::vector<CScriptTemplate>& templates = Templates();
    solutionsRet.clear();

    // Pay to script hash first: its exact 23 bytes are never read as another shape.
    if (script.IsPayToScriptHash()) {
        typeRet = OUTPUT_SCRIPTHASH;
        // Byte 0 is OP_HASH160, byte 1 the push length and byte 22 OP_EQUAL, which leaves bytes 2
        // to 21 as the hash.
        solutionsRet.emplace_back(script.begin() + 2, script.begin() + 22);
        return true;
    }

    // Data carrier: OP_RETURN and pushes only. The size limit is the relay policy's.
    if (!script.empty() && script[0] == OP_RETURN && script.IsPushOnly(script.begin() + 1)) {
        typeRet = OUTPUT_NULLDATA;
        return true;
    }

    for (const CScriptTemplate& t : templates) {
        // A failed match can leave parameters behind, so each attempt starts with an empty list.
        solutionsRet.clear();
        if (!MatchTemplate(script, t.script, solutionsRet)) continue;
        typeRet = t.type;
        if (t.type == OUTPUT_MULTISIG) {
            // A multisig match has pushed at least m and n, one byte each, so front, back and the
            // subtraction of 2 are in range. For 2-of-3 the list is m, three keys, n: size 5, and
            // 5 - 2 equals n.
            const unsigned int m = solutionsRet.front()[0];
            const unsigned int n = solutionsRet.back()[0];
            if (m < 1 || n < 1 || m > n || solutionsRet.size() - 2 != n) return false;
        }
        return true;
    }

    solutionsRet.clear();
    typeRet = OUTPUT_NONSTANDARD;
    return false;
}

bool ExtractScriptDestination(const CScript& script, CTxDestination& dest)
{
    std::vector<valtype> solutions;
    OutputType type;
    if (!SolveScriptTemplate(script, type, solutions)) return false;

    switch (type) {
    case OUTPUT_PUBKEY: {
        const CPubKey key(solutions[0]);
        // A push of acceptable length can still be no public key, so the solver's success is not
        // enough to form a destination.
        if (!key.IsValid()) return false;
        dest = key.GetID();
        return true;
    }
    case OUTPUT_PUBKEYHASH:
        dest = CKeyID(blob160(solutions[0]));
        return true;
    case OUTPUT_SCRIPTHASH:
        dest = CScriptID(blob160(solutions[0]));
        return true;
    // Multisig and data-carrier scripts are solved successfully but have no single destination, so
    // they end here.
    default:
        return false;
    }
}

// nRequiredRet is written only after a template other than a data carrier was solved; after an
// earlier false it still holds the caller's value.
bool ExtractScriptDestinations(const CScript& script, OutputType& typeRet, std::vector<CTxDestination>& destinations,
                               int& nRequiredRet)
{
    destinations.clear();
    typeRet = OUTPUT_NONSTANDARD;
    std::vector<valtype> solutions;
    if (!SolveScriptTemplate(script, typeRet, solutions)) return false;
    if (typeRet == OUTPUT_NULLDATA) return false;

    if (typeRet == OUTPUT_MULTISIG) {
        nRequiredRet = solutions.front()[0];
        // The bounds skip m at the front and n at the back: with 5 solutions, i runs over 1, 2 and
        // 3.
        for (size_t i = 1; i + 1 < solutions.size(); i++) {
            const CPubKey key(solutions[i]);
            // Malformed keys are left out while the required count stays as written, so a 2-of-3
            // script with one bad key reports two destinations and two signatures.
            if (!key.IsValid()) continue;
            destinations.push_back(key.GetID());
        }
        return !destinations.empty();
    }

    nRequiredRet = 1;
    CTxDestination dest;
    if (!ExtractScriptDestination(script, dest)) return false;
    destinations.push_back(dest);
    return true;
}

namespace {

[[noreturn]] void SmallIntegerOutOfRange()
{
    std::fprintf(stderr, "%s:%d: Assertion `n >= 0 && n <= 16' failed.\n", __FILE__, __LINE__);
    std::abort();
}

OpcodeType EncodeSmallInteger(int n)
{
    // An explicit test instead of assert keeps the range check in builds that define NDEBUG.
    // Without it, 17 would be encoded as the opcode after OP_16.
    if (!(n >= 0 && n <= 16)) SmallIntegerOutOfRange();
    return n == 0 ? OP_0 : static_cast<OpcodeType>(OP_1 + n - 1);
}

CScript& PushKey(CScript& script, const CPubKey& key)
{
    return script.PushBytes(key.begin(), key.size());
}

} // namespace

CScript BuildScriptForPubKey(const CPubKey& key)
{
    CScript script;
    PushKey(script, key) << OP_CHECKSIG;
    return script;
}

// Keys are pushed in the order given, and another order makes a different script.
// SolveScriptTemplate recognises the result only if nRequired is between 1 and the number of keys.
CScript BuildScriptForMultisig(int nRequired, const std::vector<CPubKey>& keys)
{
    CScript script;
    script << EncodeSmallInteger(nRequired);
    for (const CPubKey& key : keys) PushKey(script, key);
    script << EncodeSmallInteger(int(keys.size())) << OP_CHECKMULTISIG;
    return script;
}

CScript BuildScriptForDestination(const CTxDestination& dest)
{
    CScript script;
    // Both shapes must stay in step with SolveScriptTemplate, which reads the 20 pushed bytes back
    // as the hash.
    if (const CKeyID* id = std::get_if<CKeyID>(&dest)) {
        script << OP_DUP << OP_HASH160;
        script.PushBytes(id->begin(), 20);
        script << OP_EQUALVERIFY << OP_CHECKSIG;
    } else if (const CScriptID* sid = std::get_if<CScriptID>(&dest)) {
        script << OP_HASH160;
        script.PushBytes(sid->begin(), 20);
        script << OP_EQUAL;
    }
    return script;
}
