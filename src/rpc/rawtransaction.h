#ifndef VESK_RPC_RAWTRANSACTION_H
#define VESK_RPC_RAWTRANSACTION_H

#include <univalue.h>
#include <util/hookslot.h>

#include <functional>
#include <string>
#include <vector>

class CScript;
class CTransaction;
class CTxIn;
class CTxOut;
class CValidationState;
class uint256;

/** Appends the JSON keys of a transaction; block keys only for a non-zero hashBlock. The caller holds the chain lock. */
void TransactionToJSON(const CTransaction& tx, const uint256& hashBlock, UniValue& entry);
/** Appends {"txid", "vout", "scriptSig", "sequence", "error"} for one input to the array. */
void InputErrorToJSON(const CTxIn& txin, UniValue& vErrorsRet, const std::string& strMessage);

/** Classification of an output by its reserve bytes: 1 coin, 2 asset, 3 application. */
int OutputKindOfReserve(const CTxOut& out);

/**
 * Relay to peers, which lands with the connection manager. Until the node installs it,
 * sendrawtransaction answers -31 ("Error: Peer-to-peer functionality missing or disabled") after
 * the transaction was accepted to the pool, as a node without networking does.
 */
struct RPCTransactionServices {
    std::function<void(const CTransaction& tx)> relayTransaction;
};
extern CHookSlot<RPCTransactionServices> g_rpcTransactionServices;

#endif // VESK_RPC_RAWTRANSACTION_H
