// The read-only commands that report the wallet's money: balances, what addresses and accounts
// received, and whether a payment to an address is still time-locked.

#include <wallet/rpcwallet.h>

#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <node/chainstate.h>
#include <node/txlookup.h>
#include <node/txverify.h>
#include <primitives/transaction.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>
#include <wallet/wallettx.h>
#include <zaplock/zaplock.h>

#include <algorithm>
#include <limits>
#include <list>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

/** The confirmations of a tally that counted nothing yet; written as 0. */
constexpr int NO_CONFIRMATIONS = std::numeric_limits<int>::max();

// What was received by one address or, when merged, by one label. ListReceived fills it output by
// output in its first pass and only reads or merges it in the second.
struct CReceiptTally {
    CAmount nAmount = 0;
    // The lowest depth counted so far. The starting value is the largest int, so std::min replaces
    // it with the first real depth: 12, 3 and 7 leave 3.
    int nConf = NO_CONFIRMATIONS;
    // One entry per paying output, so a transaction that pays the address twice appears twice.
    // Tallies merged by label leave this empty, as that listing prints no txids.
    std::vector<uint256> txids;
    bool fWatchOnly = false;
};

// Without this step an address listed only because empty ones were asked for would show the
// largest int as its confirmations. A real depth of 0 is reported as 0 too, so the amount and
// txids must tell the two cases apart.
int ReportedConfirmations(int nConf)
{
    return nConf == NO_CONFIRMATIONS ? 0 : nConf;
}

/** Shared by the two receipt listings: per address-book entry, or merged per label. */
UniValue ListReceived(const UniValue& params, bool fByAccounts) REQUIRES(g_chainLock)
{
    CWallet& wallet = *pwalletMain;
    // The listings take no leading account or address, so the shared options start at index 0
    // here, not at 1 as in getbalance and the getreceivedby commands.
    const int nMinDepth = MinDepthParam(params, 0);
    const bool fAddLocked = BoolParam(params, 1);
    const bool fIncludeEmpty = BoolParam(params, 2);
    const int filter = OwnershipFilter(params, 3);

    LockGuard<RecursiveMutex> walletLock(wallet.cs_wallet);
    // Read once, so that the finality of every transaction is judged against the same tip.
    const CBlockIndex* tip = chainActive.Tip();
    // The first pass tallies by destination over all wallet transactions, and the second walks the
    // address book and looks each entry up here. An own address that is not in the book is tallied
    // but never listed.
    std::map<CTxDestination, CReceiptTally> byAddress;
    for (const auto& item : wallet.WalletTxMap()) {
        const CWalletTx& wtx = item.second;
        // Mined coins do not count as receipts, nor does a transaction that could not yet go into
        // the next block.
        if (wtx.IsCoinbaseTx() || !IsFinalForNextBlock(wtx.tx, tip)) continue;
        const int nDepth = DisplayedConfirmations(wtx, fAddLocked);
        // A negative depth fails even a minimum of 0.
        if (nDepth < nMinDepth) continue;
        for (const CTxOut& out : wtx.tx.vout) {
            // Asset outputs carry asset units, not coin.
            if (IsAssetTxOut(out)) continue;
            CTxDestination dest;
            // A script that yields no destination cannot be credited to an address, so its value
            // is left out.
            if (!ExtractScriptDestination(out.scriptPubKey, dest)) continue;
            const int mine = IsMineDestination(wallet, dest);
            // A watch-only address passes only when the caller's filter includes the watch bit.
            // Testing for any ownership at all would let it in regardless.
            if ((mine & filter) == 0) continue;
            // The lookup creates the tally on the first payment, so an address has an entry
            // exactly when at least one output was counted for it.
            CReceiptTally& tally = byAddress[dest];
            // Amounts add up per output: one transaction paying the address 3 and 4 adds 7 and
            // records its txid twice.
            tally.nAmount += out.nValue;
            tally.nConf = std::min(tally.nConf, nDepth);
            tally.txids.push_back(wtx.GetHash());
            if ((mine & OWNERSHIP_FILTER_WATCH) != 0) tally.fWatchOnly = true;
        }
    }

    UniValue ret(UniValue::VARR);
    // Filled only for the label listing. The map is sorted, so labels come out in name order.
    std::map<std::string, CReceiptTally> byAccount;
    for (const auto& entry : wallet.AddressBook()) {
        const auto it = byAddress.find(entry.first);
        // An entry with no counted receipt is shown only on request. That includes one whose
        // payments all failed the depth test above.
        if (it == byAddress.end() && !fIncludeEmpty) continue;
        // The address book can also name addresses that are not the wallet's. The first pass
        // checks only paid addresses, so without this test such entries would show up as empty
        // ones.
        if ((IsMineDestination(wallet, entry.first) & filter) == 0) continue;
        // One shared, never modified tally stands in for an address without receipts, so the code
        // below needs no separate case for it.
        static const CReceiptTally EMPTY;
        const CReceiptTally& tally = it == byAddress.end() ? EMPTY : it->second;
        const std::string& strAccount = entry.second.name;
        if (fByAccounts) {
            CReceiptTally& merged = byAccount[strAccount];
            // Several addresses can share a label. One with 5 at depth 10 and one with 2 at depth
            // 4 merge to 7 at depth 4, while an empty tally adds 0 and cannot lower the depth.
            merged.nAmount += tally.nAmount;
            merged.nConf = std::min(merged.nConf, tally.nConf);
            // Any watched address of the account makes the account involve watch-only ones.
            merged.fWatchOnly = merged.fWatchOnly || tally.fWatchOnly;
            // In label mode nothing is written per address; the merged results follow after the
            // loop.
            continue;
        }
        UniValue obj(UniValue::VOBJ);
        if (tally.fWatchOnly) obj.pushKV("involvesWatchonly", true);
        obj.pushKV("address", CBase58Address(entry.first).ToString());
        obj.pushKV("account", strAccount);
        obj.pushKV("amount", FormatAmountValue(tally.nAmount));
        obj.pushKV("confirmations", ReportedConfirmations(tally.nConf));
        // The label repeats the account name, as both come from the same address-book entry.
        obj.pushKV("label", strAccount);
        UniValue txids(UniValue::VARR);
        for (const uint256& txid : tally.txids) txids.push_back(txid.ToHex());
        obj.pushKV("txids", txids);
        ret.push_back(obj);
    }
    // In address mode the map is empty and this loop adds nothing.
    for (const auto& account : byAccount) {
        UniValue obj(UniValue::VOBJ);
        if (account.second.fWatchOnly) obj.pushKV("involvesWatchonly", true);
        obj.pushKV("account", account.first);
        obj.pushKV("amount", FormatAmountValue(account.second.nAmount));
        obj.pushKV("confirmations", ReportedConfirmations(account.second.nConf));
        ret.push_back(obj);
    }
    return ret;
}

/**
 * What the whole wallet holds by its transactions: received at depth, less sent and fees. A
 * transaction in conflict, dropped or abandoned moves nothing: it spends none of the coins.
 */
CAmount WholeWalletBalance(int nMinDepth, bool fAddLocked, int filter) REQUIRES(g_chainLock)
{
    CWallet& wallet = *pwalletMain;
    LockGuard<RecursiveMutex> walletLock(wallet.cs_wallet);
    const CBlockIndex* tip = chainActive.Tip();
    CAmount nBalance = 0;
    for (const auto& item : wallet.WalletTxMap()) {
        const CWalletTx& wtx = item.second;
        // The depth argument is fixed at true, so which transactions are dropped here does not
        // depend on the caller's fAddLocked. Immature coinbase value is left out as well.
        if (!IsFinalForNextBlock(wtx.tx, tip) || wtx.BlocksUntilMature() > 0 || wtx.ChainDepth(true) < 0) continue;
        std::list<COutputEntry> listReceived, listSent;
        CAmount nFee = 0;
        std::string strSentAccount;
        // Fills both lists, the fee and the sending account. The account is not used, since the
        // whole wallet is summed as one.
        wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, filter);
        // Only receipts must reach the minimum depth. With a minimum of 6, a receipt of 10 at
        // depth 8, one of 3 at depth 2, and a spend of 4 with fee 0.1 at depth 1 give 10 - 4 - 0.1
        // = 5.9.
        if (wtx.ChainDepth(fAddLocked) >= nMinDepth) {
            for (const COutputEntry& r : listReceived) nBalance += r.amount;
        }
        // Spends and fees are subtracted at any depth that got past the check above. Putting them
        // under the minimum too would show coins as held that have already been sent.
        for (const COutputEntry& s : listSent) nBalance -= s.amount;
        nBalance -= nFee;
    }
    return nBalance;
}

/** The sum over the non-coinbase, final wallet transactions of the coin outputs that pays() accepts, at depth. */
template <typename Pays>
CAmount SumReceived(int nMinDepth, bool fAddLocked, const Pays& pays) REQUIRES(g_chainLock)
{
    CWallet& wallet = *pwalletMain;
    LockGuard<RecursiveMutex> walletLock(wallet.cs_wallet);
    const CBlockIndex* tip = chainActive.Tip();
    CAmount nAmount = 0;
    for (const auto& item : wallet.WalletTxMap()) {
        const CWalletTx& wtx = item.second;
        if (wtx.IsCoinbaseTx() || !IsFinalForNextBlock(wtx.tx, tip)) continue;
        // Summed per transaction first, so the depth is worked out only for transactions that pay
        // something. Outputs of 1.5 and 0.5 are then added together as 2, or not at all.
        CAmount nPaid = 0;
        for (const CTxOut& out : wtx.tx.vout) {
            // The asset test comes first, so pays() never sees an output whose value counts asset
            // units and not coin.
            if (!IsAssetTxOut(out) && pays(out)) nPaid += out.nValue;
        }
        if (nPaid != 0 && DisplayedConfirmations(wtx, fAddLocked) >= nMinDepth) nAmount += nPaid;
    }
    return nAmount;
}

} // namespace

UniValue getbalance(const UniValue& params, bool fHelp)
{
    // Comes before any use of pwalletMain. When it answers false, the command returns null without
    // showing help or reading its arguments.
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 4)
        throw std::runtime_error(
            "getbalance ( \"account\" minconf addlockconf includeWatchonly )\n"
            "\nIf account is not specified, returns the server's total available balance.\n"
            "If account is specified (DEPRECATED), returns the balance in the account.\n"
            "Note that the account \"\" is not the same as leaving the parameter out.\n"
            "The server total may be different to the balance in the default \"\" account.\n"
            "\nArguments:\n"
            "1. \"account\"      (string, optional) DEPRECATED. The selected account, or \"*\" for entire wallet. It may be the default account using \"\".\n"
            "2. minconf          (numeric, optional, default=1) Only include transactions confirmed at least this many times.\n"
            "3. addlockconf      (bool, optional, default=false) " +
            AddLockConfHelp() +
            "\n"
            "4. includeWatchonly (bool, optional, default=false) Also include balance in watchonly addresses (see 'importaddress')\n"
            "\nResult:\n"
            "amount              (numeric) The total amount in " +
            CURRENCY_UNIT +
            " received for this account.\n"
            "\nExamples:\n"
            "\nThe total amount in the wallet\n" +
            FormatCliHelpExample("getbalance", "") +
            "\nThe total amount in the wallet at least 5 blocks confirmed\n" +
            FormatCliHelpExample("getbalance", "\"*\" 6") + "\nAs a json rpc call\n" +
            FormatRpcHelpExample("getbalance", "\"*\", 6"));

    // Taken before any balance is read and held to the end. The helpers above require the chain
    // lock from their caller and take only the wallet lock themselves.
    WalletLocks walletLocks(*pwalletMain);
    // A call without arguments asks the wallet for its available balance, while "*" sums the
    // transaction history. These are separate calculations, so a change to one does not carry over
    // to the other.
    if (params.empty()) return FormatAmountValue(pwalletMain->GetAvailableBalance());

    const std::string strAccount = params[0].get_str();
    const int nMinDepth = MinDepthParam(params, 1);
    const bool fAddLocked = BoolParam(params, 2);
    const int filter = OwnershipFilter(params, 3);
    // The star is picked out before ParseAccountName sees the argument, so it stands for the whole
    // wallet and not for an account of that name.
    if (strAccount == "*") return FormatAmountValue(WholeWalletBalance(nMinDepth, fAddLocked, filter));
    // AccountBalance takes the filter before the lock flag, the reverse of WholeWalletBalance. An
    // int and a bool convert to each other silently, so a swapped pair would still compile.
    return FormatAmountValue(AccountBalance(ParseAccountName(params[0]), nMinDepth, filter, fAddLocked));
}

UniValue getunconfirmedbalance(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || !params.empty())
        throw std::runtime_error("getunconfirmedbalance\n"
                                 "Returns the server's total unconfirmed balance\n");

    WalletLocks walletLocks(*pwalletMain);
    return FormatAmountValue(pwalletMain->GetPendingBalance());
}

UniValue getreceivedbyaddress(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.empty() || params.size() > 3)
        throw std::runtime_error(
            "getreceivedbyaddress \"veskaddress\" ( minconf addlockconf )\n"
            "\nReturns the total amount received by the given veskaddress in transactions with specified minimum number of confirmations.\n"
            "\nArguments:\n"
            "1. \"veskaddress\"  (string, required) The vesk address for transactions.\n"
            "2. minconf          (numeric, optional, default=1) Only include transactions confirmed at least this many times.\n"
            "3. addlockconf      (bool, optional, default=false) " +
            AddLockConfHelp() +
            "\n"
            "\nResult:\n"
            "amount   (numeric) The total amount in " +
            CURRENCY_UNIT +
            " received at this address.\n"
            "\nExamples:\n"
            "\nThe amount from transactions with at least 1 confirmation\n" +
            FormatCliHelpExample("getreceivedbyaddress", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\"") +
            "\nThe amount including unconfirmed transactions, zero confirmations\n" +
            FormatCliHelpExample("getreceivedbyaddress", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" 0") +
            "\nThe amount with at least 6 confirmation, very safe\n" +
            FormatCliHelpExample("getreceivedbyaddress", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" 6") +
            "\nAs a json rpc call\n" +
            FormatRpcHelpExample("getreceivedbyaddress", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\", 6"));

    WalletLocks walletLocks(*pwalletMain);
    const CBase58Address address = ParseVeskAddress(params[0]);
    // Receipts are matched by the exact script of the address. An output paying the same key
    // through another script form is not counted here, while getreceivedbyaccount compares
    // extracted destinations.
    const CScript script = BuildScriptForDestination(address.GetDestination());
    // An address the wallet does not know gives 0, not an error, and returns before the remaining
    // arguments are read. A watch-only address passes, as any ownership is enough.
    if (IsMineScript(*pwalletMain, script) == OWNERSHIP_NO) return FormatAmountValue(0);
    const int nMinDepth = MinDepthParam(params, 1);
    const bool fAddLocked = BoolParam(params, 2);
    // The lambda holds the script by reference, which is sound because SumReceived uses it only
    // during this call.
    return FormatAmountValue(
        SumReceived(nMinDepth, fAddLocked, [&script](const CTxOut& out) { return out.scriptPubKey == script; }));
}

UniValue getreceivedbyaccount(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.empty() || params.size() > 3)
        throw std::runtime_error(
            "getreceivedbyaccount \"account\" ( minconf addlockconf )\n"
            "\nDEPRECATED. Returns the total amount received by addresses with <account> in transactions with specified minimum number of confirmations.\n"
            "\nArguments:\n"
            "1. \"account\"      (string, required) The selected account, may be the default account using \"\".\n"
            "2. minconf          (numeric, optional, default=1) Only include transactions confirmed at least this many times.\n"
            "3. addlockconf      (bool, optional, default=false) " +
            AddLockConfHelp() +
            "\n"
            "\nResult:\n"
            "amount              (numeric) The total amount in " +
            CURRENCY_UNIT +
            " received for this account.\n"
            "\nExamples:\n"
            "\nAmount received by the default account with at least 1 confirmation\n" +
            FormatCliHelpExample("getreceivedbyaccount", "\"\"") +
            "\nAmount received at the tabby account including unconfirmed amounts with zero confirmations\n" +
            FormatCliHelpExample("getreceivedbyaccount", "\"tabby\" 0") +
            "\nThe amount with at least 6 confirmation, very safe\n" +
            FormatCliHelpExample("getreceivedbyaccount", "\"tabby\" 6") + "\nAs a json rpc call\n" +
            FormatRpcHelpExample("getreceivedbyaccount", "\"tabby\", 6"));

    WalletLocks walletLocks(*pwalletMain);
    const int nMinDepth = MinDepthParam(params, 1);
    const bool fAddLocked = BoolParam(params, 2);
    const std::string strAccount = ParseAccountName(params[0]);
    // Collected once before the walk, so each output needs only a set lookup. With no addresses in
    // the set nothing matches and the result is 0.
    const std::set<CTxDestination> addresses = pwalletMain->AddressesOfAccount(strAccount);
    const CWallet& wallet = *pwalletMain;
    return FormatAmountValue(SumReceived(nMinDepth, fAddLocked, [&](const CTxOut& out) {
        CTxDestination dest;
        // The destination is meaningful only if extraction succeeded, hence the order. The
        // ownership test is needed besides the set, because an address-book name can also belong
        // to somebody else's address. Watch-only destinations count, as there is no filter
        // argument.
        return ExtractScriptDestination(out.scriptPubKey, dest) && IsMineDestination(wallet, dest) != OWNERSHIP_NO &&
               addresses.count(dest) != 0;
    }));
}

UniValue listreceivedbyaddress(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 4)
        throw std::runtime_error(
            "listreceivedbyaddress ( minconf addlockconf includeempty includeWatchonly)\n"
            "\nList balances by receiving address.\n"
            "\nArguments:\n"
            "1. minconf          (numeric, optional, default=1) The minimum number of confirmations before payments are included.\n"
            "2. addlockconf      (bool, optional, default=false) " +
            AddLockConfHelp() +
            "\n"
            "3. includeempty     (bool, optional, default=false) Whether to include addresses that haven't received any payments.\n"
            "4. includeWatchonly (bool, optional, default=false) Whether to include watchonly addresses (see 'importaddress').\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"involvesWatchonly\" : true,        (bool) Only returned if imported addresses were involved in transaction\n"
            "    \"address\" : \"receivingaddress\",  (string) The receiving address\n"
            "    \"account\" : \"accountname\",       (string) DEPRECATED. The account of the receiving address. The default account is \"\".\n"
            "    \"amount\" : x.xxx,                  (numeric) The total amount in " +
            CURRENCY_UNIT +
            " received by the address\n"
            "    \"confirmations\" : n,               (numeric) The number of confirmations of the most recent transaction included.\n"
            "                                                 If 'addlockconf' is true, the minimum number of confirmations is calculated\n"
            "                                                 including additional " +
            std::to_string(nZaplockDepth.load()) +
            " confirmations for transactions locked via Zaplock\n"
            "    \"label\" : \"label\",               (string) A comment for the address/transaction, if any\n"
            "    \"txids\" : [ \"txid\", ... ]        (array) The ids of the transactions that paid the address, one per output\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            FormatCliHelpExample("listreceivedbyaddress", "") + FormatCliHelpExample("listreceivedbyaddress", "6 false true") +
            FormatRpcHelpExample("listreceivedbyaddress", "6, false, true, true"));

    // ListReceived requires the chain lock, so the locks are taken here and kept until its result
    // is complete.
    WalletLocks walletLocks(*pwalletMain);
    // The flag selects one object per address-book entry, with its address and txids.
    return ListReceived(params, false);
}

UniValue listreceivedbyaccount(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 4)
        throw std::runtime_error(
            "listreceivedbyaccount ( minconf addlockconf includeempty includeWatchonly)\n"
            "\nDEPRECATED. List balances by account.\n"
            "\nArguments:\n"
            "1. minconf          (numeric, optional, default=1) The minimum number of confirmations before payments are included.\n"
            "2. addlockconf      (bool, optional, default=false) " +
            AddLockConfHelp() +
            "\n"
            "3. includeempty     (bool, optional, default=false) Whether to include accounts that haven't received any payments.\n"
            "4. includeWatchonly (bool, optional, default=false) Whether to include watchonly addresses (see 'importaddress').\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"involvesWatchonly\" : true,   (bool) Only returned if imported addresses were involved in transaction\n"
            "    \"account\" : \"accountname\",  (string) The account name of the receiving account\n"
            "    \"amount\" : x.xxx,             (numeric) The total amount received by addresses with this account\n"
            "    \"confirmations\" : n,          (numeric) The number of confirmations of the most recent transaction included\n"
            "    \"label\" : \"label\"           (string) A comment for the address/transaction, if any\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            FormatCliHelpExample("listreceivedbyaccount", "") + FormatCliHelpExample("listreceivedbyaccount", "6 false true") +
            FormatRpcHelpExample("listreceivedbyaccount", "6, false, true, true"));

    WalletLocks walletLocks(*pwalletMain);
    // The same walk with entries merged by label, so depth, ownership and asset rules stay
    // identical in the two listings. The merged objects carry no address, label or txids.
    return ListReceived(params, true);
}

UniValue listaccounts(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 3)
        throw std::runtime_error(
            "listaccounts ( minconf addlockconf includeWatchonly)\n"
            "\nDEPRECATED. Returns Object that has account names as keys, account balances as values.\n"
            "\nArguments:\n"
            "1. minconf          (numeric, optional, default=1) Only include transactions with at least this many confirmations\n"
            "2. addlockconf      (bool, optional, default=false) " +
            AddLockConfHelp() +
            "\n"
            "3. includeWatchonly (bool, optional, default=false) Include balances in watchonly addresses (see 'importaddress')\n"
            "\nResult:\n"
            "{                      (json object where keys are account names, and values are numeric balances\n"
            "  \"account\": x.xxx,  (numeric) The property name is the account name, and the value is the total balance for the account.\n"
            "  ...\n"
            "}\n"
            "\nExamples:\n"
            "\nList account balances where there at least 1 confirmation\n" +
            FormatCliHelpExample("listaccounts", "") +
            "\nList account balances including zero confirmation transactions\n" +
            FormatCliHelpExample("listaccounts", "0") + "\nList account balances for 6 or more confirmations\n" +
            FormatCliHelpExample("listaccounts", "6") + "\nAs json rpc call\n" + FormatRpcHelpExample("listaccounts", "6"));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);
    const int nMinDepth = MinDepthParam(params, 0);
    const bool fAddLocked = BoolParam(params, 1);
    const int filter = OwnershipFilter(params, 2);

    std::map<std::string, CAmount> balances;
    const std::map<CTxDestination, CAddressBookRecord>& book = wallet.AddressBook();
    for (const auto& entry : book) {
        // Each own label starts at 0, so that an account without any movement is still listed.
        // This is an assignment, so it has to run before the transactions are added or it would
        // wipe their amounts. Two addresses sharing a label merely set 0 twice.
        if ((IsMineDestination(wallet, entry.first) & filter) != 0) balances[entry.second.name] = 0;
    }
    for (const auto& item : wallet.WalletTxMap()) {
        const CWalletTx& wtx = item.second;
        // One depth serves both tests below: a negative one drops the transaction entirely, and
        // one under the minimum drops only its receipts.
        const int nDepth = wtx.ChainDepth(fAddLocked);
        if (wtx.BlocksUntilMature() > 0 || nDepth < 0) continue;
        std::list<COutputEntry> listReceived, listSent;
        CAmount nFee = 0;
        std::string strSentAccount;
        wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, filter);
        // The subscript creates the account if the address book did not seed it. Since this line
        // runs for every transaction kept, the sending account gets an entry even when the fee is
        // 0.
        balances[strSentAccount] -= nFee;
        for (const COutputEntry& s : listSent) balances[strSentAccount] -= s.amount;
        // Must stay below the debits: spends and fees count whatever their depth, receipts only
        // from the minimum up. At a minimum of 6, a transaction at depth 2 still lowers its
        // sending account but raises none.
        if (nDepth < nMinDepth) continue;
        for (const COutputEntry& r : listReceived) {
            const auto entry = book.find(r.destination);
            // A receipt at a destination missing from the address book goes to the default
            // account, whose name is the empty string.
            balances[entry != book.end() ? entry->second.name : std::string()] += r.amount;
        }
    }
    // Accounting entries carry a signed amount and are applied without regard to the minimum depth
    // or the ownership filter.
    for (const CAccountingEntry& entry : wallet.AccountingEntries()) balances[entry.strAccount] += entry.nCreditDebit;

    UniValue ret(UniValue::VOBJ);
    // The map gives each account name once and in sorted order, so no key is written twice.
    for (const auto& balance : balances) ret.pushKV(balance.first, FormatAmountValue(balance.second));
    return ret;
}

UniValue getlockedtxinfo(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 2)
        throw std::runtime_error("getlockedtxinfo <txid> <veskaddress>\n"
                                 "get locked information of veskaddress from txid.");

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);
    uint256 hash;
    hash.SetHexString(params[0].get_str());
    // Parsed and written back as text, so that the comparison below sets the same encoding against
    // each output's address.
    const std::string strAddress = ParseVeskAddress(params[1]).ToString();

    // These values are the answer when nothing matches: exist 0, n -1, locked 0, height 0. A
    // transaction that is not found and one that does not pay the address therefore give the same
    // reply.
    int nExist = 0, nOutput = -1, nLocked = 0;
    int64_t nUnlockedHeight = 0;
    CTransaction tx;
    bool fFound = false;
    // The wallet's own copy is preferred, and the general lookup is made only if there is none.
    // Either way the transaction ends up in tx, so the scan below does not depend on its source.
    if (const CWalletTx* wtx = wallet.LookupWalletTx(hash)) {
        tx = wtx->tx;
        fFound = true;
    } else {
        // Needed only as an output argument of the lookup; the reply does not use the block.
        uint256 hashBlock;
        fFound = GetTransaction(hash, tx, Params().GetConsensus(), hashBlock, true);
    }
    if (fFound) {
        for (size_t i = 0; i < tx.vout.size(); ++i) {
            const CTxOut& out = tx.vout[i];
            CTxDestination dest;
            if (!ExtractScriptDestination(out.scriptPubKey, dest) || CBase58Address(dest).ToString() != strAddress) continue;
            nExist = 1;
            // Overwritten by each match until a locked one ends the loop. If outputs 0 and 2 pay
            // the address and neither is locked, n is 2; if output 0 is locked, n is 0.
            nOutput = static_cast<int>(i);
            if (IsTxOutLockedByTxid(hash, out)) {
                nLocked = 1;
                nUnlockedHeight = out.nUnlockedHeight;
                // Stopping here keeps n, the locked flag and the height describing the same
                // output. A later match would otherwise move n away from the locked one.
                break;
            }
        }
    }

    UniValue ret(UniValue::VOBJ);
    ret.pushKV("txid", hash.ToHex());
    ret.pushKV("address", strAddress);
    ret.pushKV("exist", nExist);
    ret.pushKV("n", nOutput);
    ret.pushKV("locked", nLocked);
    // Set only for an output found to be locked, so an output that names a height but is no longer
    // locked reports 0.
    ret.pushKV("unlockedHeight", nUnlockedHeight);
    return ret;
}
