#ifndef VESK_POLICY_POLICY_H
#define VESK_POLICY_POLICY_H

#include <primitives/amount.h>
#include <primitives/transaction.h>
#include <script/interpreter.h>
#include <script/standard.h>
#include <util/hookslot.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/** A transaction of this many serialized bytes or more is not relayed. */
static constexpr unsigned int MAX_STANDARD_TX_SIZE = 100000;
/** Room for a 15-of-15 multisig redeem script with its signatures in a signature script. */
static constexpr unsigned int MAX_STANDARD_SCRIPTSIG_SIZE = 1650;
/** Default of "-minrelaytxfee", in zells per 1000 bytes. */
static constexpr CAmount DEFAULT_MIN_RELAY_TX_FEE = 10000;
static constexpr bool DEFAULT_PERMIT_BAREMULTISIG = true;
/** Versions 1 to this one are relayed. */
static constexpr int32_t MAX_STANDARD_TX_VERSION = 103;

// STANDARD_SCRIPT_VERIFY_FLAGS, what pool acceptance verifies inputs with first, is in
// script/interpreter.h: the signer checks its own scripts against it.
/** What an input must pass again after the standard flags; a failure here is a consensus fault. */
static constexpr unsigned int MANDATORY_SCRIPT_VERIFY_FLAGS = SCRIPT_VERIFY_P2SH;
/** A script that fails only under these flags is non-standard, not invalid. */
static constexpr unsigned int SCRIPT_VERIFY_STANDARD_NOT_MANDATORY = STANDARD_SCRIPT_VERIFY_FLAGS & ~MANDATORY_SCRIPT_VERIFY_FLAGS;
static_assert(SCRIPT_VERIFY_STANDARD_NOT_MANDATORY == 0x7DE, "the non-mandatory standard flags are fixed");
/** Default of "-bytespersigop": the virtual size one signature operation counts as. */
static constexpr unsigned int DEFAULT_BYTES_PER_SIGOP = 20;

/** Set once at start-up ("-permitbaremultisig", "-minrelaytxfee"), read afterwards. */
extern bool fBareMultisigPermitted;
extern CFeePerKb g_minRelayFeeRate;
/** Only standard transactions are relayed and pooled; start-up clears it for chains that accept
 *  others ("-acceptnonstdtxn"). */
extern bool g_fRequireStandard;
/** "-bytespersigop". */
extern unsigned int g_nBytesPerSigOp;

/** Reads "-permitbaremultisig", "-datacarrier", "-datacarriersize" and "-bytespersigop" (each
 *  size clamped to 0..2^32-1) into the settings; start-up calls it once, before any transaction is checked. */
void ApplyStandardnessOptions();

/**
 * Tells whether an output's reserve bytes are an asset payload that the application-layer codec
 * decodes. Only such outputs may carry a value below the dust threshold: their value counts
 * asset units, not zells. Until a codec registers itself nothing is accepted.
 */
typedef bool (*AssetPayloadRecogniser)(const std::vector<unsigned char>& reserve);
/** Filled with the codec's test at start-up, before any transaction is checked. */
extern CHookSlot<AssetPayloadRecogniser> g_assetPayloadRecogniser;
/** True when the output's reserve names an asset command and the registered codec accepts it. */
bool IsDustExemptAssetOutput(const CTxOut& txout);

/** The smallest standard value: three times the relay fee of spending the output; 0 for OP_RETURN. */
CAmount GetDustThreshold(const CTxOut& txout, const CFeePerKb& minRelayFeeRate);
inline CAmount GetDustThreshold(const CTxOut& txout) { return GetDustThreshold(txout, g_minRelayFeeRate); }

bool IsStandardOutputScript(const CScript& scriptPubKey, OutputType& typeRet);

/** On false, reason is one of "version", "tx-size", "scriptsig-size", "scriptsig-not-pushonly",
 *  "scriptpubkey", "bare-multisig", "dust", "multi-op-return". */
bool IsStandardTransaction(const CTransaction& tx, std::string& reason);

/** The output an input spends; every input's output must be there. */
typedef std::function<const CTxOut&(const CTxIn&)> PrevOutputLookup;

/** Spends of known templates only, and pay-to-script-hash redeem scripts of at most 15 sigops. */
bool AreInputsStandard(const CTransaction& tx, const PrevOutputLookup& prevOutput);
/** Over a coins view that holds every output the transaction spends (any type with GetPrevOutput). */
template <typename CoinsView>
bool AreInputsStandard(const CTransaction& tx, const CoinsView& view)
{
    return AreInputsStandard(tx, PrevOutputLookup([&view](const CTxIn& in) -> const CTxOut& { return view.GetPrevOutput(in); }));
}

#endif // VESK_POLICY_POLICY_H
