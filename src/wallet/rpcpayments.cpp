// The commands that pay out of the wallet, and move between its accounts.

#include <wallet/rpcwallet.h>

#include <key/base58.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <util/logging.h>
#include <util/timedata.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>
#include <wallet/walletlocks.h>
#include <zaplock/zaplock.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

CAmount ParseSendAmount(const UniValue& value)
{
    const CAmount nAmount = ParseRPCAmount(value);
    if (nAmount <= 0) throw BuildJSONRPCError(RPCERR_TYPE_ERROR, "Invalid amount for send");
    return nAmount;
}

/** A text parameter kept in the wallet transaction's values when given and not empty. */
void SetValueIfGiven(const UniValue& params, size_t pos, CWalletTx& wtx, const std::string& key)
{
    if (params.size() > pos && !params[pos].isNull() && !params[pos].get_str().empty())
        wtx.mapValue[key] = params[pos].get_str();
}

} // namespace

UniValue sendtoaddress(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 2 || params.size() > 7)
        throw std::runtime_error(
            "sendtoaddress \"veskaddress\" amount ( \"comment\" \"comment-to\" subtractfeefromamount use_zl use_qx )\n"
            "\nSend an amount to a given address.\n" +
            PassphraseHelpNote() +
            "\nArguments:\n"
            "1. \"veskaddress\"  (string, required) The vesk address to send to.\n"
            "2. \"amount\"      (numeric or string, required) The amount in " +
            CURRENCY_UNIT +
            " to send. eg 0.1\n"
            "3. \"comment\"     (string, optional) A comment used to store what the transaction is for. \n"
            "                             This is not part of the transaction, just kept in your wallet.\n"
            "4. \"comment-to\"  (string, optional) A comment to store the name of the person or organization \n"
            "                             to which you're sending the transaction. This is not part of the \n"
            "                             transaction, just kept in your wallet.\n"
            "5. subtractfeefromamount  (boolean, optional, default=false) The fee will be deducted from the amount being sent.\n"
            "                             The recipient will receive less amount of vesk than you enter in the amount field.\n"
            "6. \"use_zl\"      (bool, optional, default=false) Send this transaction as Zaplock\n"
            "7. \"use_qx\"      (bool, optional, default=false) Use mixed funds only\n"
            "\nResult:\n"
            "\"transactionid\"  (string) The transaction id.\n"
            "\nExamples:\n" +
            FormatCliHelpExample("sendtoaddress", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" 0.1") +
            FormatCliHelpExample("sendtoaddress", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" 0.1 \"donation\" \"seans outpost\"") +
            FormatCliHelpExample("sendtoaddress", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" 0.1 \"\" \"\" true") +
            FormatRpcHelpExample("sendtoaddress", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\", 0.1, \"donation\", \"seans outpost\""));

    WalletLocks walletLocks(*pwalletMain);
    const CBase58Address address = ParseVeskAddress(params[0]);
    const CAmount nAmount = ParseSendAmount(params[1]);
    CWalletTx wtx;
    SetValueIfGiven(params, 2, wtx, "comment");
    SetValueIfGiven(params, 3, wtx, "to");
    const bool fSubtractFeeFromAmount = BoolParam(params, 4);
    const bool fUseZaplock = BoolParam(params, 5);
    const bool fUseMixing = BoolParam(params, 6);
    // After the arguments: a wrong one is told at once, not only once the sync is through.
    RequireBlockDataSynced();

    RequireUnlockedWallet();
    SendPayment(address.GetDestination(), nAmount, fSubtractFeeFromAmount, wtx, fUseZaplock, fUseMixing);
    return wtx.GetHash().ToHex();
}

UniValue zaplocktoaddress(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 2 || params.size() > 5)
        throw std::runtime_error(
            "zaplocktoaddress \"veskaddress\" amount ( \"comment\" \"comment-to\" subtractfeefromamount )\n"
            "\nSend an amount to a given address. The amount is a real and is rounded to the nearest 0.00000001\n"
            "Only coins whose value an instant lock counts pay: an output whose reserve carries a payload other\n"
            "than an application's or a remark's is left out, and named when the rest does not reach the amount.\n" +
            PassphraseHelpNote() +
            "\nArguments:\n"
            "1. \"veskaddress\"  (string, required) The vesk address to send to.\n"
            "2. \"amount\"      (numeric, required) The amount in vesk to send. eg 0.1\n"
            "3. \"comment\"     (string, optional) A comment used to store what the transaction is for. \n"
            "                             This is not part of the transaction, just kept in your wallet.\n"
            "4. \"comment-to\"  (string, optional) A comment to store the name of the person or organization \n"
            "                             to which you're sending the transaction. This is not part of the \n"
            "                             transaction, just kept in your wallet.\n"
            "5. subtractfeefromamount  (boolean, optional, default=false) The fee will be deducted from the amount being sent.\n"
            "                             The recipient will receive less amount of vesk than you enter in the amount field.\n"
            "\nResult:\n"
            "\"transactionid\"  (string) The transaction id.\n"
            "\nExamples:\n" +
            FormatCliHelpExample("zaplocktoaddress", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" 0.1") +
            FormatCliHelpExample("zaplocktoaddress", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" 0.1 \"donation\" \"seans outpost\"") +
            FormatCliHelpExample("zaplocktoaddress", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" 0.1 \"\" \"\" true") +
            FormatRpcHelpExample("zaplocktoaddress", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\", 0.1, \"donation\", \"seans outpost\""));

    WalletLocks walletLocks(*pwalletMain);
    // No sync check here: the wallet's create step refuses while the block data is synchronising.
    const CBase58Address address = ParseVeskAddress(params[0]);
    const CAmount nAmount = ParseSendAmount(params[1]);
    CWalletTx wtx;
    SetValueIfGiven(params, 2, wtx, "comment");
    SetValueIfGiven(params, 3, wtx, "to");
    const bool fSubtractFeeFromAmount = BoolParam(params, 4);

    RequireUnlockedWallet();
    SendPayment(address.GetDestination(), nAmount, fSubtractFeeFromAmount, wtx, true, false);
    return wtx.GetHash().ToHex();
}

UniValue sendfrom(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 3 || params.size() > 7)
        throw std::runtime_error(
            "sendfrom \"fromaccount\" \"toveskaddress\" amount ( minconf addlockconf \"comment\" \"comment-to\" )\n"
            "\nDEPRECATED (use sendtoaddress). Sent an amount from an account to a vesk address.\n" +
            PassphraseHelpNote() +
            "\nArguments:\n"
            "1. \"fromaccount\"       (string, required) The name of the account to send funds from. May be the default account using \"\".\n"
            "2. \"toveskaddress\"  (string, required) The vesk address to send funds to.\n"
            "3. amount                (numeric or string, required) The amount in " +
            CURRENCY_UNIT +
            " (transaction fee is added on top).\n"
            "4. minconf               (numeric, optional, default=1) Only use funds with at least this many confirmations.\n"
            "5. addlockconf           (bool, optional, default=false) " +
            AddLockConfHelp() +
            "\n"
            "6. \"comment\"           (string, optional) A comment used to store what the transaction is for. \n"
            "                                     This is not part of the transaction, just kept in your wallet.\n"
            "7. \"comment-to\"        (string, optional) An optional comment to store the name of the person or organization \n"
            "                                     to which you're sending the transaction. This is not part of the transaction, \n"
            "                                     it is just kept in your wallet.\n"
            "\nResult:\n"
            "\"transactionid\"        (string) The transaction id.\n"
            "\nExamples:\n"
            "\nSend 0.01 " +
            CURRENCY_UNIT + " from the default account to the address, must have at least 1 confirmation\n" +
            FormatCliHelpExample("sendfrom", "\"\" \"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" 0.01") +
            "\nSend 0.01 from the tabby account to the given address, funds must have at least 6 confirmations\n" +
            FormatCliHelpExample("sendfrom", "\"tabby\" \"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" 0.01 6 false \"donation\" \"seans outpost\"") +
            "\nAs a json rpc call\n" +
            FormatRpcHelpExample("sendfrom", "\"tabby\", \"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\", 0.01, 6, false, \"donation\", \"seans outpost\""));

    WalletLocks walletLocks(*pwalletMain);
    const std::string strAccount = ParseAccountName(params[0]);
    const CBase58Address address = ParseVeskAddress(params[1]);
    const CAmount nAmount = ParseSendAmount(params[2]);
    const int nMinDepth = MinDepthParam(params, 3);
    const bool fAddLocked = BoolParam(params, 4);
    CWalletTx wtx;
    wtx.strFromAccount = strAccount;
    SetValueIfGiven(params, 5, wtx, "comment");
    SetValueIfGiven(params, 6, wtx, "to");
    RequireBlockDataSynced();

    RequireUnlockedWallet();
    if (nAmount > AccountBalance(strAccount, nMinDepth, OWNERSHIP_SPENDABLE, fAddLocked))
        throw BuildJSONRPCError(RPCERR_WALLET_INSUFFICIENT_FUNDS, "Account has insufficient funds");
    SendPayment(address.GetDestination(), nAmount, false, wtx, false, false);
    return wtx.GetHash().ToHex();
}

UniValue sendmany(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 2 || params.size() > 8)
        throw std::runtime_error(
            "sendmany \"fromaccount\" {\"address\":amount,...} ( minconf addlockconf \"comment\" [\"address\",...] "
            "subtractfeefromamount use_zl use_qx )\n"
            "\nSend multiple times. Amounts are double-precision floating point numbers.\n" +
            PassphraseHelpNote() +
            "\nArguments:\n"
            "1. \"fromaccount\"         (string, required) DEPRECATED. The account to send the funds from. Should be \"\" for the default account\n"
            "2. \"amounts\"             (string, required) A json object with addresses and amounts\n"
            "    {\n"
            "      \"address\":amount   (numeric or string) The vesk address is the key, the numeric amount (can be string) in " +
            CURRENCY_UNIT +
            " is the value\n"
            "      ,...\n"
            "    }\n"
            "3. minconf                 (numeric, optional, default=1) Only use the balance confirmed at least this many times.\n"
            "4. addlockconf             (bool, optional, default=false) " +
            AddLockConfHelp() +
            "\n"
            "5. \"comment\"             (string, optional) A comment\n"
            "6. subtractfeefromamount   (string, optional) A json array with addresses.\n"
            "                           The fee will be equally deducted from the amount of each selected address.\n"
            "                           Those recipients will receive less vesk than you enter in their corresponding amount field.\n"
            "                           If no addresses are specified here, the sender pays the fee.\n"
            "    [\n"
            "      \"address\"            (string) Subtract fee from this address\n"
            "      ,...\n"
            "    ]\n"
            "7. \"use_zl\"                (bool, optional, default=false) Send this transaction as Zaplock\n"
            "8. \"use_qx\"                (bool, optional, default=false) Use mixed funds only\n"
            "\nResult:\n"
            "\"transactionid\"          (string) The transaction id for the send. Only 1 transaction is created regardless of \n"
            "                                    the number of addresses.\n"
            "\nExamples:\n"
            "\nSend two amounts to two different addresses:\n" +
            FormatCliHelpExample("sendmany", "\"tabby\" \"{\\\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\\\":0.01,"
                                             "\\\"yhqPodbPcsDXtpXBZMAhrUvaCVU3UJYsaQ\\\":0.02}\"") +
            "\nSend two amounts to two different addresses setting the confirmation and comment:\n" +
            FormatCliHelpExample("sendmany", "\"tabby\" \"{\\\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\\\":0.01,"
                                             "\\\"yhqPodbPcsDXtpXBZMAhrUvaCVU3UJYsaQ\\\":0.02}\" 6 false \"testing\"") +
            "\nAs a json rpc call\n" +
            FormatRpcHelpExample("sendmany", "\"tabby\", \"{\\\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\\\":0.01,"
                                             "\\\"yhqPodbPcsDXtpXBZMAhrUvaCVU3UJYsaQ\\\":0.02}\", 6, false, \"testing\""));

    WalletLocks walletLocks(*pwalletMain);
    const std::string strAccount = ParseAccountName(params[0]);
    const UniValue& sendTo = params[1].get_obj();
    const int nMinDepth = MinDepthParam(params, 2);
    const bool fAddLocked = BoolParam(params, 3);
    CWalletTx wtx;
    wtx.strFromAccount = strAccount;
    SetValueIfGiven(params, 4, wtx, "comment");
    const UniValue subtractFeeFrom = params.size() > 5 ? params[5].get_array() : UniValue(UniValue::VARR);

    std::set<std::string> seen;
    std::vector<CTxRecipient> vecSend;
    CAmount nTotal = 0;
    for (const std::string& name : sendTo.getKeys()) {
        const CBase58Address address(name);
        if (!address.IsValid())
            throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Vesk address: " + name);
        // The same address twice would be two outputs the user did not mean.
        if (!seen.insert(name).second)
            throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, duplicated address: " + name);
        const CScript scriptPubKey = BuildScriptForDestination(address.GetDestination());
        const CAmount nAmount = ParseSendAmount(sendTo[name]);
        nTotal += nAmount;
        bool fSubtractFee = false;
        for (size_t i = 0; i < subtractFeeFrom.size(); ++i) fSubtractFee = fSubtractFee || subtractFeeFrom[i].get_str() == name;
        CTxRecipient recipient;
        recipient.scriptPubKey = scriptPubKey;
        recipient.nAmount = nAmount;
        recipient.nLockMonths = 0;
        recipient.fSubtractFeeFromAmount = fSubtractFee;
        recipient.fAsset = false;
        vecSend.push_back(recipient);
    }
    RequireBlockDataSynced();
    RequirePeerToPeer(*pwalletMain);

    RequireUnlockedWallet();
    if (nTotal > AccountBalance(strAccount, nMinDepth, OWNERSHIP_SPENDABLE, fAddLocked))
        throw BuildJSONRPCError(RPCERR_WALLET_INSUFFICIENT_FUNDS, "Account has insufficient funds");

    CReserveKey keyChange(pwalletMain);
    const bool fUseZaplock = BoolParam(params, 6);
    const int nCoinKind = BoolParam(params, 7) ? ONLY_DENOMINATED : ALL_COINS;
    CAmount nFeeRequired = 0;
    int nChangePos = -1;
    std::string strFailReason;
    if (!pwalletMain->CreateTransaction(vecSend, wtx, keyChange, nFeeRequired, nChangePos, strFailReason, nullptr, true,
                                        nCoinKind, fUseZaplock))
        throw BuildJSONRPCError(RPCERR_WALLET_INSUFFICIENT_FUNDS, strFailReason);
    std::string strRefusal;
    if (!pwalletMain->CommitTransaction(wtx, keyChange, g_connman.get(), fUseZaplock ? "zx" : "tx", &strRefusal))
        throw BuildJSONRPCError(RPCERR_WALLET_ERROR, WithRefusalReason("Transaction commit failed", strRefusal));
    return wtx.GetHash().ToHex();
}

UniValue movecmd(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 3 || params.size() > 5)
        throw std::runtime_error(
            "move \"fromaccount\" \"toaccount\" amount ( minconf \"comment\" )\n"
            "\nDEPRECATED. Move a specified amount from one account in your wallet to another.\n"
            "\nArguments:\n"
            "1. \"fromaccount\"   (string, required) The name of the account to move funds from. May be the default account using \"\".\n"
            "2. \"toaccount\"     (string, required) The name of the account to move funds to. May be the default account using \"\".\n"
            "3. amount            (numeric or string, required) Quantity of " +
            CURRENCY_UNIT +
            " to move between accounts.\n"
            "4. minconf           (numeric, optional, default=1) Only use funds with at least this many confirmations.\n"
            "5. \"comment\"       (string, optional) An optional comment, stored in the wallet only.\n"
            "\nResult:\n"
            "true|false           (boolean) true if successful.\n"
            "\nExamples:\n"
            "\nMove 0.01 " +
            CURRENCY_UNIT + " from the default account to the account named tabby\n" +
            FormatCliHelpExample("move", "\"\" \"tabby\" 0.01") + "\nMove 0.01 " + CURRENCY_UNIT +
            " timotei to akiko with a comment and funds have 6 confirmations\n" +
            FormatCliHelpExample("move", "\"timotei\" \"akiko\" 0.01 6 \"happy birthday!\"") + "\nAs a json rpc call\n" +
            FormatRpcHelpExample("move", "\"timotei\", \"akiko\", 0.01, 6, \"happy birthday!\""));

    WalletLocks walletLocks(*pwalletMain);

    const std::string strFrom = ParseAccountName(params[0]);
    const std::string strTo = ParseAccountName(params[1]);
    const CAmount nAmount = ParseSendAmount(params[2]);
    // Read for its type only: an account balance may go negative, so no depth is asked.
    if (params.size() > 3) (void)params[3].get_int();
    const std::string strComment = params.size() > 4 ? params[4].get_str() : "";

    const int64_t nNow = GetAdjustedTime();
    CAccountingEntry debit;
    debit.strAccount = strFrom;
    debit.nCreditDebit = -nAmount;
    debit.nTime = nNow;
    debit.strOtherAccount = strTo;
    debit.strComment = strComment;
    CAccountingEntry credit;
    credit.strAccount = strTo;
    credit.nCreditDebit = nAmount;
    credit.nTime = nNow;
    credit.strOtherAccount = strFrom;
    credit.strComment = strComment;
    CWallet& wallet = *pwalletMain;
    if (!wallet.IsFileBacked()) {
        for (CAccountingEntry* entry : {&debit, &credit}) {
            entry->nOrderPos = wallet.NextOrderPosition();
            wallet.AddAccountingEntry(*entry);
        }
        return true;
    }
    // Both entries in one database transaction, and into memory only once it is committed, so a
    // failure leaves the wallet as the file has it.
    try {
        CWalletDB db(wallet.DbEnv(), wallet.WalletFile(), "r+");
        if (!db.BeginBatch()) throw BuildJSONRPCError(RPCERR_DATABASE_ERROR, "database error");
        for (CAccountingEntry* entry : {&debit, &credit}) {
            entry->nOrderPos = wallet.NextOrderPosition(db);
            if (!wallet.WriteAccountingEntry(*entry, db)) {
                db.AbortBatch();
                throw BuildJSONRPCError(RPCERR_DATABASE_ERROR, "database error");
            }
        }
        if (!db.CommitBatch()) throw BuildJSONRPCError(RPCERR_DATABASE_ERROR, "database error");
    } catch (const std::exception& e) {
        LogError("move: %s", e.what());
        throw BuildJSONRPCError(RPCERR_DATABASE_ERROR, "database error");
    }
    wallet.AddAccountingEntry(debit);
    wallet.AddAccountingEntry(credit);
    return true;
}
