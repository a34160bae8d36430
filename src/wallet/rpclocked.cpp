// The commands that pay into time-locked outputs: plain transactions, no fee taken from the
// amounts, no instant lock, no mixed coins.

#include <wallet/rpcwallet.h>

#include <key/base58.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <primitives/amount.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/standard.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>
#include <zaplock/zaplock.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

/** A payment of no lock is sendtoaddress's: these commands take at least one month. */
constexpr int32_t MIN_COMMAND_LOCK_MONTHS = 1;

CAmount ParseLockedAmount(const UniValue& value)
{
    const CAmount nAmount = ParseRPCAmount(value);
    if (nAmount < 1 || nAmount > MAX_MONEY)
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                "Invalid locked amount, minimum: 0.00000001 VESK, maximum: 37000000 VESK");
    return nAmount;
}

int32_t CheckLockMonths(int nMonths)
{
    if (nMonths < MIN_COMMAND_LOCK_MONTHS || nMonths > MAX_LOCK_MONTHS)
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid locked month, minimum: 1 month, maximum: 120 months");
    return nMonths;
}

CTxRecipient LockedRecipient(const CBase58Address& address, CAmount nAmount, int32_t nMonths)
{
    return CTxRecipient(BuildScriptForDestination(address.GetDestination()), nAmount, false, nMonths);
}

/**
 * Creates, signs and commits one plain transaction paying the recipients, and returns its id.
 * The caller holds the chain, instant-lock and wallet locks and has checked the balance.
 */
std::string CommitLockedPayment(const std::vector<CTxRecipient>& recipients, CAmount nTotal) REQUIRES(g_chainLock)
{
    CWallet& wallet = *pwalletMain;
    RequirePeerToPeer(wallet);
    CWalletTx wtx;
    CReserveKey keyChange(&wallet);
    CAmount nFeeRequired = 0;
    int nChangePos = -1;
    std::string strError;
    if (!wallet.CreateTransaction(recipients, wtx, keyChange, nFeeRequired, nChangePos, strError, nullptr, true, ALL_COINS,
                                  false)) {
        if (nTotal + nFeeRequired > wallet.GetAvailableBalance()) strError = FeeRequiredText(nFeeRequired);
        ThrowPaymentNotCreated(strError);
    }
    std::string strRefusal;
    if (!wallet.CommitTransaction(wtx, keyChange, g_connman.get(), "tx", &strRefusal)) ThrowTransactionRejected(strRefusal);
    return wtx.GetHash().ToHex();
}

} // namespace

UniValue sendwithlock(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 3)
        throw std::runtime_error(
            "sendwithlock \"veskaddress\" amount month\n"
            "\nTry to send an amount to a given address with locked monthe(s)\n" +
            PassphraseHelpNote() +
            "\nArguments:\n"
            "1. \"veskaddress\"  (string, required) The vesk address to send to.\n"
            "2. \"amount\"      (numeric or string, required) The amount in " +
            CURRENCY_UNIT +
            " to send. eg 0.1\n"
            "3. \"month\"       (numeric or string, required) The lokced month(s), minimum: 1 month, maximum: 120 months\n"
            "\nResult:\n"
            "\"transactionid\"  (string) The locked transaction id.\n"
            "\nExamples:\n" +
            FormatCliHelpExample("sendwithlock", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" 0.1 6") +
            FormatRpcHelpExample("sendwithlock", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\", 0.1, 6"));

    WalletLocks walletLocks(*pwalletMain);
    const CBase58Address address = ParseVeskAddress(params[0]);
    const CAmount nAmount = ParseLockedAmount(params[1]);
    const int32_t nMonths = CheckLockMonths(params[2].get_int());
    // After the arguments: a wrong one is told at once, not only once the sync is through.
    RequireBlockDataSynced();
    RequireUnlockedWallet();
    if (pwalletMain->GetAvailableBalance() < nAmount)
        throw BuildJSONRPCError(RPCERR_WALLET_INSUFFICIENT_FUNDS, "Insufficient funds");
    return CommitLockedPayment({LockedRecipient(address, nAmount, nMonths)}, nAmount);
}

UniValue sendmanywithlock(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "sendmanywithlock [{\"veskaddress\":\"xxx\",\"amount\":xxxx, \"month\":xxxx},...] \n"
            "\nTry to send an amount to many given address with locked monthe(s)\n" +
            PassphraseHelpNote() +
            "\nArguments:\n"
            "1. \"receiveinfo\"  (string, required) A json array of objects, one per recipient\n"
            "    [\n"
            "      {\n"
            "        \"veskaddress\":\"address\",  (string, required) The vesk address to send to.\n"
            "        \"amount\":x.xxx,           (numeric or string, required) The amount in " +
            CURRENCY_UNIT +
            " to send. eg 0.1\n"
            "        \"month\":n                 (numeric or string, required) The lokced month(s), minimum: 1 month, maximum: 120 months\n"
            "      }\n"
            "      ,...\n"
            "    ]\n"
            "\nResult:\n"
            "\"transactionid\"  (string) The locked transaction id.\n"
            "\nExamples:\n" +
            FormatCliHelpExample("sendmanywithlock",
                                 "\"[{\\\"veskaddress\\\":\\\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\\\",\\\"amount\\\":0.1,"
                                 "\\\"month\\\":6},{\\\"veskaddress\\\":\\\"yhqPodbPcsDXtpXBZMAhrUvaCVU3UJYsaQ\\\","
                                 "\\\"amount\\\":0.1,\\\"month\\\":6}]\"") +
            FormatRpcHelpExample("sendmanywithlock",
                                 "[{\"veskaddress\":\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\",\"amount\":0.1,\"month\":6},"
                                 "{\"veskaddress\":\"yhqPodbPcsDXtpXBZMAhrUvaCVU3UJYsaQ\",\"amount\":0.1,\"month\":6}]"));

    WalletLocks walletLocks(*pwalletMain);
    if (params[0].isNull())
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, arguments 1 must be non-null");
    const UniValue& entries = params[0].get_array();
    std::vector<CTxRecipient> recipients;
    CAmount nTotal = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const UniValue& entry = entries[i].get_obj();
        const UniValue& address = find_value(entry, "veskaddress");
        if (!address.isStr()) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, missing veskaddress key");
        const CBase58Address destination = ParseVeskAddress(address);
        const CAmount nAmount = ParseLockedAmount(find_value(entry, "amount"));
        // Capped just past the money range, which no balance reaches: a long list cannot overflow.
        nTotal = std::min(nTotal + nAmount, MAX_MONEY + 1);
        // A month in quotes is refused: the client converts only the whole list, as JSON.
        const UniValue& month = find_value(entry, "month");
        if (!month.isNum()) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, missing month key");
        recipients.push_back(LockedRecipient(destination, nAmount, CheckLockMonths(month.get_int())));
    }
    // After the arguments, as in sendwithlock. Each amount is positive, so the total covers each one.
    RequireBlockDataSynced();
    RequireUnlockedWallet();
    if (pwalletMain->GetAvailableBalance() < nTotal) throw BuildJSONRPCError(RPCERR_WALLET_INSUFFICIENT_FUNDS, "Insufficient funds");
    return CommitLockedPayment(recipients, nTotal);
}
