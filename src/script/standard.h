#ifndef VESK_SCRIPT_STANDARD_H
#define VESK_SCRIPT_STANDARD_H

#include <key/destination.h>
#include <key/pubkey.h>
#include <primitives/script.h>
#include <primitives/uint256.h>

#include <cstdint>
#include <variant>
#include <vector>

/** The standard output templates; the values are fixed, RPC shows their names. */
enum OutputType {
    OUTPUT_NONSTANDARD = 0,
    OUTPUT_PUBKEY = 1,
    OUTPUT_PUBKEYHASH = 2,
    OUTPUT_SCRIPTHASH = 3,
    OUTPUT_MULTISIG = 4,
    OUTPUT_NULLDATA = 5,
};

/** "nonstandard", "pubkey", "pubkeyhash", "scripthash", "multisig", "nulldata"; null for
 *  any other value. */
const char* GetOutputTypeName(OutputType type);

static constexpr bool DEFAULT_ACCEPT_DATACARRIER = true;
/** Default of "-datacarriersize": the largest data-carrier output script the policy relays. */
static constexpr unsigned int DEFAULT_DATACARRIER_SIZE = 83;
/** Set once during start-up ("-datacarrier", "-datacarriersize"), read by the policy. The
 *  solver itself applies no size limit. */
extern bool fDataCarrierAllowed;
extern unsigned int nDataCarrierMaxBytes;

/**
 * Which template the script follows, with its parameters: the key (pubkey), the 20-byte hash
 * (pubkeyhash, scripthash), or m, the keys and n, each count as one byte (multisig). Key pushes
 * are checked for length only. A multisig shape with inconsistent counts returns false with the
 * type left OUTPUT_MULTISIG.
 */
bool SolveScriptTemplate(const CScript& script, OutputType& typeRet, std::vector<std::vector<unsigned char>>& solutionsRet);

/** The one destination of a pubkey, pubkeyhash or scripthash script; dest is only written on
 *  success. */
bool ExtractScriptDestination(const CScript& script, CTxDestination& dest);

/**
 * Every destination of the script and the number of signatures it requires. typeRet is always
 * set. False for scripts without a template, for data carriers, and for a pubkey or multisig
 * script whose keys are all malformed.
 */
bool ExtractScriptDestinations(const CScript& script, OutputType& typeRet, std::vector<CTxDestination>& destinations,
                               int& nRequiredRet);

CScript BuildScriptForPubKey(const CPubKey& key);
/** OP_m, the keys, OP_n, OP_CHECKMULTISIG. Counts outside 0..16 stop the program: callers
 *  check them first. */
CScript BuildScriptForMultisig(int nRequired, const std::vector<CPubKey>& keys);
/** Pay to key hash or to script hash; the empty script for no destination. */
CScript BuildScriptForDestination(const CTxDestination& dest);

#endif // VESK_SCRIPT_STANDARD_H
