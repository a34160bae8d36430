#include <policy/policy.h>

#include <primitives/serialize.h>
#include <util/args.h>

#include <algorithm>
#include <limits>

bool fBareMultisigPermitted = DEFAULT_PERMIT_BAREMULTISIG;
CFeePerKb g_minRelayFeeRate(DEFAULT_MIN_RELAY_TX_FEE);
bool g_fRequireStandard = true;
unsigned int g_nBytesPerSigOp = DEFAULT_BYTES_PER_SIGOP;

namespace {

// Bytes an input spending the output adds: outpoint, signature script with one signature and
// a compressed key, sequence.
constexpr size_t SPENDING_INPUT_SIZE = 148;

} // namespace

void ApplyStandardnessOptions()
{
    fBareMultisigPermitted = GetBoolOption("-permitbaremultisig", DEFAULT_PERMIT_BAREMULTISIG);
    fDataCarrierAllowed = GetBoolOption("-datacarrier", DEFAULT_ACCEPT_DATACARRIER);
    // A negative size must not wrap into "any size".
    const int64_t nSize = GetInt64Option("-datacarriersize", DEFAULT_DATACARRIER_SIZE);
    nDataCarrierMaxBytes = static_cast<unsigned int>(std::clamp<int64_t>(nSize, 0, std::numeric_limits<uint32_t>::max()));
    const int64_t nSigOpBytes = GetInt64Option("-bytespersigop", DEFAULT_BYTES_PER_SIGOP);
    g_nBytesPerSigOp = static_cast<unsigned int>(std::clamp<int64_t>(nSigOpBytes, 0, std::numeric_limits<uint32_t>::max()));
}

CHookSlot<AssetPayloadRecogniser> g_assetPayloadRecogniser{"AssetPayloadRecogniser", {RequiredHook<AssetPayloadRecogniser>("recogniser")}};

bool IsDustExemptAssetOutput(const CTxOut& txout)
{
    if (!IsAssetTxOut(txout)) return false;
    const AssetPayloadRecogniser recogniser = g_assetPayloadRecogniser.Get();
    return recogniser != nullptr && recogniser(txout.vReserve);
}

CAmount GetDustThreshold(const CTxOut& txout, const CFeePerKb& minRelayFeeRate)
{
    if (txout.scriptPubKey.IsUnspendable()) return 0;
    // The output as an unforked coin would carry it: unlock height and reserve do not count.
    const size_t nSize = sizeof(txout.nValue) + CountScriptSerializedSize(txout.scriptPubKey) + SPENDING_INPUT_SIZE;
    return 3 * minRelayFeeRate.FeeForSize(nSize);
}

bool IsStandardOutputScript(const CScript& scriptPubKey, OutputType& typeRet)
{
    std::vector<std::vector<unsigned char>> vSolutions;
    if (!SolveScriptTemplate(scriptPubKey, typeRet, vSolutions)) return false;
    if (typeRet == OUTPUT_MULTISIG) {
        const unsigned int m = vSolutions.front()[0];
        const unsigned int n = vSolutions.back()[0];
        // Bare multisig beyond 3 keys is a way to store data in the coin set.
        if (n < 1 || n > 3) return false;
        if (m < 1 || m > n) return false;
    } else if (typeRet == OUTPUT_NULLDATA) {
        if (!fDataCarrierAllowed || scriptPubKey.size() > nDataCarrierMaxBytes) return false;
    }
    return true;
}

bool IsStandardTransaction(const CTransaction& tx, std::string& reason)
{
    if (static_cast<uint32_t>(tx.nVersion) - 1u > uint32_t(MAX_STANDARD_TX_VERSION - 1)) {
        reason = "version";
        return false;
    }
    if (tx.SerializedSize() >= MAX_STANDARD_TX_SIZE) {
        reason = "tx-size";
        return false;
    }
    for (const CTxIn& txin : tx.vin) {
        if (txin.scriptSig.size() > MAX_STANDARD_SCRIPTSIG_SIZE) {
            reason = "scriptsig-size";
            return false;
        }
        if (!txin.scriptSig.IsPushOnly()) {
            reason = "scriptsig-not-pushonly";
            return false;
        }
    }
    unsigned int nDataOut = 0;
    OutputType type;
    for (const CTxOut& txout : tx.vout) {
        if (!IsStandardOutputScript(txout.scriptPubKey, type)) {
            reason = "scriptpubkey";
            return false;
        }
        if (type == OUTPUT_NULLDATA) {
            nDataOut++;
            continue;
        }
        if (type == OUTPUT_MULTISIG && !fBareMultisigPermitted) {
            reason = "bare-multisig";
            return false;
        }
        if (IsDustExemptAssetOutput(txout)) continue;
        if (txout.nValue < GetDustThreshold(txout)) {
            reason = "dust";
            return false;
        }
    }
    if (nDataOut > 1) {
        reason = "multi-op-return";
        return false;
    }
    return true;
}

bool AreInputsStandard(const CTransaction& tx, const PrevOutputLookup& prevOutput)
{
    if (tx.vin.empty() || tx.IsCoinbaseTx()) return true;
    for (const CTxIn& txin : tx.vin) {
        const CTxOut& prev = prevOutput(txin);
        std::vector<std::vector<unsigned char>> vSolutions;
        OutputType type;
        if (!SolveScriptTemplate(prev.scriptPubKey, type, vSolutions)) return false;
        if (type == OUTPUT_SCRIPTHASH) {
            std::vector<std::vector<unsigned char>> stack;
            // No signature can pass the plain checker: only the pushed items are wanted.
            if (!EvaluateScript(stack, txin.scriptSig, SCRIPT_VERIFY_NONE, BaseSignatureChecker())) return false;
            if (stack.empty()) return false;
            const CScript redeemScript(stack.back());
            if (redeemScript.CountSigOps(true) > MAX_P2SH_SIGOPS) return false;
        }
    }
    return true;
}
