// The commands that steer the wallet's own outputs and transactions without paying anyone:
// freezing outputs, abandoning and resending transactions, and funding raw transactions.

#include <wallet/rpcwallet.h>

#include <net/net.h>
#include <node/chainstate.h>
#include <primitives/transaction.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/core_io.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>
#include <zaplock/zaplock.h>

#include <stdexcept>
#include <string>
#include <vector>

UniValue freezeunspent(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "freezeunspent unfreeze [{\"txid\":\"txid\",\"vout\":n},...]\n"
            "\nUpdates list of temporarily unspendable outputs.\n"
            "Temporarily freeze (unfreeze=false) or unfreeze (unfreeze=true) specified transaction outputs.\n"
            "A frozen transaction output will not be chosen by automatic coin selection, when spending vesks.\n"
            "Freezes are stored in memory only. Nodes start with zero frozen outputs, and the frozen output list\n"
            "is always cleared (by virtue of process exit) when a node stops or fails.\n"
            "Also see the listunspent call\n"
            "\nArguments:\n"
            "1. unfreeze            (boolean, required) Whether to unfreeze (true) or freeze (false) the specified transactions\n"
            "2. \"transactions\"  (string, required) A json array of objects. Each object the txid (string) vout (numeric)\n"
            "     [           (json array of json objects)\n"
            "       {\n"
            "         \"txid\":\"id\",    (string) The transaction id\n"
            "         \"vout\": n         (numeric) The output number\n"
            "       }\n"
            "       ,...\n"
            "     ]\n"
            "\nResult:\n"
            "true|false    (boolean) Whether the command was successful or not\n"
            "\nExamples:\n"
            "\nList the unspent transactions\n" +
            FormatCliHelpExample("listunspent", "") + "\nFreeze an unspent transaction\n" +
            FormatCliHelpExample("freezeunspent", "false \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72f463568df1aadf0\\\",\\\"vout\\\":1}]\"") +
            "\nList the frozen transactions\n" + FormatCliHelpExample("listfrozenunspent", "") +
            "\nUnfreeze the transaction again\n" +
            FormatCliHelpExample("freezeunspent", "true \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72f463568df1aadf0\\\",\\\"vout\\\":1}]\"") +
            "\nAs a json rpc call\n" +
            FormatRpcHelpExample("freezeunspent", "false, \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72f463568df1aadf0\\\",\\\"vout\\\":1}]\""));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);
    if (params.size() == 1) {
        CheckRPCParamTypes(params, {UniValue::VBOOL});
    } else {
        CheckRPCParamTypes(params, {UniValue::VBOOL, UniValue::VARR});
    }
    const bool fUnfreeze = params[0].get_bool();
    if (params.size() == 1) {
        if (fUnfreeze) wallet.UnfreezeAllCoins();
        return true;
    }
    // Not all at once: the elements before a bad one have taken effect.
    const UniValue& outputs = params[1].get_array();
    for (size_t i = 0; i < outputs.size(); i++) {
        const UniValue& output = outputs[i];
        if (!output.isObject()) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected object");
        CheckRPCObjectTypes(output, {{"txid", UniValue::VSTR}, {"vout", UniValue::VNUM}});
        const std::string txid = find_value(output, "txid").get_str();
        if (!IsHexString(txid)) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected hex txid");
        const int nOutput = find_value(output, "vout").get_int();
        if (nOutput < 0) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, vout must be positive");
        uint256 hash;
        hash.SetHexString(txid);
        const COutPoint outpoint(hash, static_cast<uint32_t>(nOutput));
        if (fUnfreeze) {
            wallet.UnfreezeCoin(outpoint);
        } else {
            wallet.FreezeCoin(outpoint);
        }
    }
    return true;
}

UniValue listfrozenunspent(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 0)
        throw std::runtime_error(
            "listfrozenunspent\n"
            "\nReturns list of temporarily unspendable outputs.\n"
            "See the freezeunspent call to freeze and unfreeze transactions for spending.\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"txid\" : \"transactionid\",     (string) The transaction id frozen\n"
            "    \"vout\" : n                      (numeric) The vout value\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n"
            "\nList the unspent transactions\n" +
            FormatCliHelpExample("listunspent", "") + "\nFreeze an unspent transaction\n" +
            FormatCliHelpExample("freezeunspent", "false \"[{\\\"txid\\\":\\\"a08e6907dbbd3d809776dbfc5d82e371b764ed838b5655e72f463568df1aadf0\\\",\\\"vout\\\":1}]\"") +
            "\nList the frozen transactions\n" + FormatCliHelpExample("listfrozenunspent", "") +
            "\nAs a json rpc call\n" + FormatRpcHelpExample("listfrozenunspent", ""));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);
    std::vector<COutPoint> outpoints;
    wallet.ListFrozenCoins(outpoints);
    UniValue ret(UniValue::VARR);
    for (const COutPoint& outpoint : outpoints) {
        UniValue entry(UniValue::VOBJ);
        entry.pushKV("txid", outpoint.hash.ToHex());
        entry.pushKV("vout", static_cast<int>(outpoint.n));
        ret.push_back(entry);
    }
    return ret;
}

UniValue abandontransaction(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "abandontransaction \"txid\"\n"
            "\nMark in-wallet transaction <txid> as abandoned\n"
            "This will mark this transaction and all its in-wallet descendants as abandoned which will allow\n"
            "for their inputs to be respent.  It can be used to replace \"stuck\" or evicted transactions.\n"
            "It only works on transactions which are not included in a block and are not currently in the mempool.\n"
            "It has no effect on transactions which are already conflicted or abandoned.\n"
            "\nArguments:\n"
            "1. \"txid\"    (string, required) The transaction id\n"
            "\nResult:\n"
            "\nExamples:\n" +
            FormatCliHelpExample("abandontransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\"") +
            FormatRpcHelpExample("abandontransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\""));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);
    uint256 hash;
    hash.SetHexString(params[0].get_str());
    if (wallet.LookupWalletTx(hash) == nullptr)
        throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid or non-wallet transaction id");
    if (!wallet.AbandonWalletTransaction(hash))
        throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Transaction not eligible for abandonment");
    return NullUniValue;
}

UniValue resendwallettransactions(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "resendwallettransactions\n"
            "Immediately re-broadcast unconfirmed wallet transactions to all peers.\n"
            "Intended only for testing; the wallet code periodically re-broadcasts\n"
            "automatically.\n"
            "Returns array of transaction ids that were re-broadcast.\n");
    if (!g_connman) throw BuildJSONRPCError(RPCERR_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);
    UniValue result(UniValue::VARR);
    for (const uint256& txid : wallet.ResendTransactionsBefore(GetTime(), g_connman.get())) result.push_back(txid.ToHex());
    return result;
}

UniValue fundrawtransaction(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "fundrawtransaction \"hexstring\" includeWatching\n"
            "\nAdd inputs to a transaction until it has enough in value to meet its out value.\n"
            "This will not modify existing inputs, and will add one change output to the outputs.\n"
            "Note that inputs which were signed may need to be resigned after completion since in/outputs have been added.\n"
            "The inputs added will not be signed, use signrawtransaction for that.\n"
            "Note that all existing inputs must have their previous output transaction be in the wallet.\n"
            "Note that all inputs selected must be of standard form and P2SH scripts must be "
            "in the wallet using importaddress or addmultisigaddress (to calculate fees).\n"
            "Only pay-to-pubkey, multisig, and P2SH versions thereof are currently supported for watch-only\n"
            "\nArguments:\n"
            "1. \"hexstring\"     (string, required) The hex string of the raw transaction\n"
            "2. includeWatching (boolean, optional, default false) Also select inputs which are watch only\n"
            "\nResult:\n"
            "{\n"
            "  \"hex\":       \"value\", (string)  The resulting raw transaction (hex-encoded string)\n"
            "  \"fee\":       n,         (numeric) The fee added to the transaction\n"
            "  \"changepos\": n          (numeric) The position of the added change output, or -1\n"
            "}\n"
            "\"hex\"             \n"
            "\nExamples:\n"
            "\nCreate a transaction with no inputs\n" +
            FormatCliHelpExample("createrawtransaction", "\"[]\" \"{\\\"myaddress\\\":0.01}\"") +
            "\nAdd sufficient unsigned inputs to meet the output value\n" +
            FormatCliHelpExample("fundrawtransaction", "\"rawtransactionhex\"") + "\nSign the transaction\n" +
            FormatCliHelpExample("signrawtransaction", "\"fundedtransactionhex\"") + "\nSend the transaction\n" +
            FormatCliHelpExample("sendrawtransaction", "\"signedtransactionhex\""));

    CheckRPCParamTypes(params, {UniValue::VSTR, UniValue::VBOOL});
    CTransaction decoded;
    if (!DecodeTransactionHex(decoded, params[0].get_str()))
        throw BuildJSONRPCError(RPCERR_DESERIALIZATION_ERROR, "TX decode failed");
    if (decoded.vout.empty()) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "TX must have at least one output");
    const bool fIncludeWatching = params.size() > 1 && params[1].get_bool();

    CMutableTransaction tx(decoded);
    CAmount nFee = 0;
    int nChangePos = -1;
    std::string strFailReason;
    // The wallet's own refusal, which the user can act on (more coins, another amount).
    if (!pwalletMain->FundRawTransaction(tx, nFee, nChangePos, strFailReason, fIncludeWatching))
        ThrowPaymentNotCreated(strFailReason);

    UniValue result(UniValue::VOBJ);
    result.pushKV("hex", EncodeTransactionHex(CTransaction(tx)));
    result.pushKV("changepos", nChangePos);
    result.pushKV("fee", FormatAmountValue(nFee));
    return result;
}
