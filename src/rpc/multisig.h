#ifndef VESK_RPC_MULTISIG_H
#define VESK_RPC_MULTISIG_H

#include <key/pubkey.h>
#include <primitives/script.h>

#include <univalue.h>

#include <functional>

/** The full public key of a key id, when a wallet knows one. */
using MultisigPubKeyLookup = std::function<bool(const CKeyID& id, CPubKey& pubkeyRet)>;

/**
 * The nrequired-of-n redeem script of params[0] (nrequired) and params[1] (the keys, in order),
 * at most 16 keys and 520 bytes; each key a hex public key, or, with a lookup (a wallet), also
 * the address of a key the lookup knows. Throws plain runtime errors the user can read.
 */
CScript BuildMultisigRedeemScript(const UniValue& params, const MultisigPubKeyLookup& lookup = MultisigPubKeyLookup());

#endif // VESK_RPC_MULTISIG_H
