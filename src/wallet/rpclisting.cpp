// The commands that list the wallet's history and coins: listtransactions, listsinceblock,
// gettransaction and listunspent.

#include <wallet/rpcwallet.h>

#include <key/base58.h>
#include <mempool/txmempool.h>
#include <node/chainstate.h>
#include <policy/rbf.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/core_io.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <util/strencodings.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>
#include <zaplock/zaplock.h>

#include <algorithm>
#include <list>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

/** "yes", "no" or "unknown": whether the sender may still replace an unconfirmed transaction. */
std::string Replaceability(const CTransaction& tx)
{
    // Held across both the membership test and the ancestor check, so the transaction cannot leave
    // the pool between them.
    LockGuard<RecursiveMutex> poolLock(g_txMemPool.poolLock);
    // Outside the pool the ancestors are unknown: only the transaction's own signal answers.
    if (!g_txMemPool.HasTransaction(tx.GetHash())) return SignalsOptInRBF(tx) ? "yes" : "unknown";
    // In the pool the answer is definite, and "no" is only given here: a transaction outside it
    // that does not signal gets "unknown".
    return IsRBFOptIn(tx, g_txMemPool) ? "yes" : "no";
}

/** The depth with the instant-lock bonus as the listings count it: 0, not the core's -1, for a transaction in no block. */
int ListingDepth(const CWalletTx& wtx) REQUIRES(g_chainLock)
{
    const CBlockIndex* pindex = nullptr;
    const int nDepth = wtx.ChainDepth(pindex, true);
    // Only a negative depth without a block is raised to 0. A positive depth without a block is
    // kept, and a negative one that comes with a block stays negative, which makes
    // AppendTxListEntries drop the received entries.
    return pindex == nullptr && nDepth < 0 ? 0 : nDepth;
}

bool IsCoinbaseShape(const CTransaction& tx)
{
    // A coinbase spends no earlier output: its single input has a null hash and the highest 32-bit
    // index. All three parts are needed, and the size test comes first so that vin[0] exists.
    return tx.vin.size() == 1 && tx.vin[0].prevout.hash.IsNull() && tx.vin[0].prevout.n == 0xffffffff;
}

/** The per-transaction fields of the listings. The caller holds the chain and the wallet lock. */
void AppendWalletTxFields(const CWalletTx& wtx, UniValue& entry) REQUIRES(g_chainLock)
{
    // This one number picks the set of fields: block details from one confirmation up, "trusted"
    // below that. Callers of the RPC therefore never see both in one entry.
    const int nConfirms = DisplayedConfirmations(wtx);
    entry.pushKV("confirmations", nConfirms);
    entry.pushKV("instantlock", IsTxFullyLockedForWallet(wtx.GetHash()));
    if (wtx.IsCoinbaseTx()) entry.pushKV("generated", true);
    if (nConfirms > 0) {
        entry.pushKV("blockhash", wtx.hashBlock.ToHex());
        entry.pushKV("blockindex", wtx.nIndex);
        const auto it = mapBlockIndex.find(wtx.hashBlock);
        // A block hash missing from the index gives a block time of 0 instead of dereferencing the
        // end iterator.
        entry.pushKV("blocktime", it != mapBlockIndex.end() ? it->second->GetBlockTime() : int64_t(0));
    } else {
        entry.pushKV("trusted", wtx.IsTrustedForSpend());
    }
    entry.pushKV("txid", wtx.GetHash().ToHex());
    UniValue conflicts(UniValue::VARR);
    // The array is pushed even when it is empty, so a reader can rely on the key being there.
    for (const uint256& conflict : wtx.GetConflictingTxids()) conflicts.push_back(conflict.ToHex());
    entry.pushKV("walletconflicts", conflicts);
    entry.pushKV("time", wtx.GetDisplayTime());
    entry.pushKV("timereceived", static_cast<int64_t>(wtx.nTimeReceived));
    // A transaction in a block can no longer be replaced in the pool, so the answer is "no"
    // without taking the pool lock. Only at zero or fewer confirmations is Replaceability asked.
    entry.pushKV("bip125-replaceable", nConfirms > 0 ? std::string("no") : Replaceability(wtx.tx));
    // The wallet's stored notes go out under their own keys, so an entry can hold fields that no
    // line above names, such as the comment in the help text.
    for (const auto& item : wtx.mapValue) entry.pushKV(item.first, item.second);
}

/** One wallet transaction as history entries, send entries first. The caller holds the chain and the wallet lock. */
void AppendTxListEntries(const CWalletTx& wtx, const std::string& strAccount, int nMinDepth, bool fLong, UniValue& ret,
                         int filter) REQUIRES(g_chainLock)
{
    CWallet& wallet = *pwalletMain;
    CAmount nFee = 0;
    std::string strSentAccount;
    std::list<COutputEntry> listReceived, listSent;
    // Splits the transaction into outputs sent and outputs received, under the given ownership
    // filter. The fee and the sending account belong to the transaction as a whole and are shared
    // by all its send entries.
    wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, filter);
    const bool fAllAccounts = strAccount == "*";
    // Tested once per transaction: if any watch-only coin was spent, every entry is marked as
    // involving watch-only, whatever its own destination is.
    const bool fWatchDebit = wtx.GetCachedDebit(OWNERSHIP_FILTER_WATCH) > 0;
    const auto involvesWatchonly = [&](const CTxDestination& dest) {
        return fWatchDebit || (IsMineDestination(wallet, dest) & OWNERSHIP_FILTER_WATCH) != 0;
    };

    // The sending side is matched on strSentAccount as one unit, whereas received outputs are
    // matched one by one below. The minimum depth does not apply here, so sends are listed at any
    // depth.
    if ((!listSent.empty() || nFee != 0) && (fAllAccounts || strAccount == strSentAccount)) {
        const auto mixed = wtx.mapValue.find("MX");
        // The note must be present and exactly "1"; any other value leaves the category at "send".
        const bool fMixed = mixed != wtx.mapValue.end() && mixed->second == "1";
        for (const COutputEntry& s : listSent) {
            UniValue entry(UniValue::VOBJ);
            if (involvesWatchonly(s.destination)) entry.pushKV("involvesWatchonly", true);
            entry.pushKV("account", strSentAccount);
            PushAddressIfValid(entry, s.destination);
            entry.pushKV("category", fMixed ? "quelmix" : "send");
            // Sent amounts are stored positive and shown negative: an output of 5 coins is listed
            // as -5.
            entry.pushKV("amount", FormatAmountValue(-s.amount));
            CAddressBookRecord book;
            if (wallet.GetAddressBookEntry(s.destination, book)) entry.pushKV("label", book.name);
            entry.pushKV("vout", s.vout);
            // The fee is that of the whole transaction and is repeated on each send entry. With
            // two outputs and a fee of 0.01 both entries show -0.01, so adding up the entries
            // would count it twice.
            entry.pushKV("fee", FormatAmountValue(-nFee));
            // The per-transaction fields are wanted when the entry stands alone in a list;
            // gettransaction passes false because it has them one level up.
            if (fLong) AppendWalletTxFields(wtx, entry);
            entry.pushKV("abandoned", wtx.IsAbandoned());
            ret.push_back(entry);
        }
    }

    const int nDepth = ListingDepth(wtx);
    // Send entries already added stay in ret; only the received side is held to nMinDepth. The
    // commands here pass 0, which lets in transactions in no block, as ListingDepth reports those
    // as 0 rather than -1.
    if (listReceived.empty() || nDepth < nMinDepth) return;
    for (const COutputEntry& r : listReceived) {
        CAddressBookRecord book;
        const bool fInBook = wallet.GetAddressBookEntry(r.destination, book);
        // A received output belongs to the account named by its address book record. Without a
        // record the name is empty, so asking for account "" also finds outputs to unlabelled
        // addresses.
        const std::string label = fInBook ? book.name : "";
        if (!fAllAccounts && label != strAccount) continue;
        UniValue entry(UniValue::VOBJ);
        if (involvesWatchonly(r.destination)) entry.pushKV("involvesWatchonly", true);
        entry.pushKV("account", label);
        PushAddressIfValid(entry, r.destination);
        if (IsCoinbaseShape(wtx.tx)) {
            // A coinbase is worth something only inside a block. Below depth 1 it is an orphan,
            // then immature while blocks are still missing, and "generate" once it can be spent.
            // The depth must be tested before the maturity, or an orphan could be shown as
            // immature.
            if (nDepth < 1) {
                entry.pushKV("category", "orphan");
            } else if (wtx.BlocksUntilMature() > 0) {
                entry.pushKV("category", "immature");
            } else {
                entry.pushKV("category", "generate");
            }
        } else {
            entry.pushKV("category", "receive");
        }
        entry.pushKV("amount", FormatAmountValue(r.amount));
        // "account" is present even when empty, while "label" appears only for an address that has
        // a record, so the two can be told apart.
        if (fInBook) entry.pushKV("label", label);
        entry.pushKV("vout", r.vout);
        if (fLong) AppendWalletTxFields(wtx, entry);
        ret.push_back(entry);
    }
}

/** The fields every transaction entry of a listing help names. */
std::string TxFieldsHelp()
{
    // Shared by the help of listtransactions, listsinceblock and gettransaction. A field added to
    // AppendWalletTxFields has to be described here to show up in all three. The text ends with a
    // newline because the callers append further fields directly after it.
    return "    \"confirmations\": n,       (numeric) The number of confirmations for the transaction; 0 while it is in no block\n"
           "    \"instantlock\" : true|false, (bool) Whether the transaction is fully locked via Zaplock\n"
           "    \"blockhash\": \"hashvalue\", (string) The block hash containing the transaction.\n"
           "    \"blockindex\": n,          (numeric) The index of the transaction in the block that includes it.\n"
           "    \"blocktime\": xxx,         (numeric) The block time in seconds since epoch (1 Jan 1970 GMT).\n"
           "    \"txid\": \"transactionid\", (string) The transaction id.\n"
           "    \"walletconflicts\": [...], (array) Other wallet transactions spending the same outputs.\n"
           "    \"time\": xxx,              (numeric) The transaction time in seconds since epoch (midnight Jan 1 1970 GMT).\n"
           "    \"timereceived\": xxx,      (numeric) The time received in seconds since epoch (midnight Jan 1 1970 GMT).\n"
           "    \"bip125-replaceable\": \"yes|no|unknown\", (string) Whether this transaction may be replaced.\n"
           "    \"comment\": \"...\",       (string) If a comment is associated with the transaction.\n";
}

} // namespace

UniValue listtransactions(const UniValue& params, bool fHelp)
{
    // Comes before the usage check, so when the wallet is not available the command answers null,
    // even with wrong arguments.
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 4)
        throw std::runtime_error(
            "listtransactions ( \"account\" count from includeWatchonly)\n"
            "\nReturns up to 'count' most recent transactions skipping the first 'from' transactions for account 'account'.\n"
            "\nArguments:\n"
            "1. \"account\"    (string, optional) DEPRECATED. The account name. Should be \"*\".\n"
            "2. count          (numeric, optional, default=10) The number of transactions to return\n"
            "3. from           (numeric, optional, default=0) The number of transactions to skip\n"
            "4. includeWatchonly (bool, optional, default=false) Include transactions to watchonly addresses (see 'importaddress')\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"account\":\"accountname\",       (string) DEPRECATED. The account name associated with the transaction.\n"
            "    \"address\":\"veskaddress\",    (string) The vesk address of the transaction. Not present for move transactions.\n"
            "    \"category\":\"send|quelmix|receive|generate|immature|orphan|move\", (string) The transaction category.\n"
            "    \"amount\": x.xxx,          (numeric) The amount in " + CURRENCY_UNIT + ". Negative for the send category.\n"
            "    \"label\": \"label\",       (string) A comment for the address/transaction, if any\n"
            "    \"vout\": n,                (numeric) the vout value\n"
            "    \"fee\": x.xxx,             (numeric) The amount of the fee in " + CURRENCY_UNIT + "; negative, send category only.\n" +
            TxFieldsHelp() +
            "    \"otheraccount\": \"accountname\",  (string) DEPRECATED. For the 'move' category of transactions.\n"
            "    \"abandoned\": xxx          (bool) 'true' if the transaction has been abandoned (inputs are respendable).\n"
            "  }\n"
            "]\n"
            "\nExamples:\n"
            "\nList the most recent 10 transactions in the systems\n" +
            FormatCliHelpExample("listtransactions", "") + "\nList transactions 100 to 120\n" +
            FormatCliHelpExample("listtransactions", "\"*\" 20 100") + "\nAs a json rpc call\n" +
            FormatRpcHelpExample("listtransactions", "\"*\", 20, 100"));

    // Without arguments this means all accounts, ten entries and no skip. The "*" is compared
    // literally in AppendTxListEntries.
    const std::string strAccount = params.size() > 0 ? params[0].get_str() : "*";
    const int nCount = params.size() > 1 ? params[1].get_int() : 10;
    const int nFrom = params.size() > 2 ? params[2].get_int() : 0;
    const int filter = OwnershipFilter(params, 3);
    // Both numbers are turned into size_t below, where -1 would become a huge count, so negatives
    // have to be stopped here.
    if (nCount < 0) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Negative count");
    if (nFrom < 0) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Negative from");

    CWallet& wallet = *pwalletMain;
    // Taken only after the arguments are read, so a bad request fails without locking. The locks
    // must last until the walk is done, since the entry builders read chain and wallet state.
    WalletLocks walletLocks(wallet);

    // Newest first, only as far as the page reaches: the cost follows count + from, not the history's length.
    UniValue collected(UniValue::VARR);
    // Each number is widened before the addition: 2147483647 + 2147483647 would overflow an int,
    // but the sum 4294967294 fits in size_t.
    const size_t nWanted = static_cast<size_t>(nCount) + static_cast<size_t>(nFrom);
    // With nothing wanted the walk is skipped altogether, because the callback checks the count
    // only after it has added a record.
    if (nWanted > 0) {
        // The history mixes wallet transactions with accounting entries. The callback gets one of
        // them per call, and a null wtx means that entry is the one to read.
        wallet.WalkHistoryNewestFirst([&](const CWalletTx* wtx, const CAccountingEntry* entry) REQUIRES(g_chainLock) {
            if (wtx != nullptr) {
                AppendTxListEntries(*wtx, strAccount, 0, true, collected, filter);
            } else {
                AccountingEntryToJSON(*entry, strAccount, collected);
            }
            // Returning false ends the walk. The test runs after a whole transaction, which can
            // add several entries or, when the account does not match, none. So collected may end
            // up longer than nWanted, and the page is cut to size below.
            return collected.size() < nWanted;
        });
    }

    const size_t n = collected.size();
    // Both numbers are limited to what was found. With from 100 and count 20, 110 entries give a
    // skip of 100 and a take of 10, while 30 entries give a skip of 30 and a take of 0, hence an
    // empty array. Limiting the skip first keeps n - nSkip from wrapping below zero.
    const size_t nSkip = std::min(static_cast<size_t>(nFrom), n);
    const size_t nTake = std::min(static_cast<size_t>(nCount), n - nSkip);
    // Kept newest first from the skip on, shown oldest first.
    UniValue ret(UniValue::VARR);
    // With a skip of 2 and a take of 3, i runs 5, 4, 3 and entries 4, 3, 2 are pushed. Using i - 1
    // lets the unsigned counter stop at a skip of 0 without wrapping. The reversal also turns
    // round the entries of a single transaction, so its received outputs come before its sends.
    for (size_t i = nSkip + nTake; i > nSkip; i--) ret.push_back(collected[i - 1]);
    return ret;
}

UniValue listsinceblock(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp)
        throw std::runtime_error(
            "listsinceblock ( \"blockhash\" target-confirmations includeWatchonly)\n"
            "\nGet all transactions in blocks since block [blockhash], or all transactions if omitted\n"
            "\nArguments:\n"
            "1. \"blockhash\"   (string, optional) The block hash to list transactions since\n"
            "2. target-confirmations:    (numeric, optional) The confirmations required, must be 1 or more\n"
            "3. includeWatchonly:        (bool, optional, default=false) Include transactions to watchonly addresses (see 'importaddress')"
            "\nResult:\n"
            "{\n"
            "  \"transactions\": [\n"
            "    \"account\":\"accountname\",       (string) DEPRECATED. The account name associated with the transaction. Will be \"\" for the default account.\n"
            "    \"address\":\"veskaddress\",    (string) The vesk address of the transaction. Not present for move transactions.\n"
            "    \"category\":\"send|receive\",     (string) The transaction category. 'send' has negative amounts, 'receive' has positive amounts.\n"
            "    \"amount\": x.xxx,          (numeric) The amount in " + CURRENCY_UNIT + ". This is negative for the 'send' category, and for the 'move' category for moves \n"
            "                                          outbound. It is positive for the 'receive' category, and for the 'move' category for inbound funds.\n"
            "    \"vout\" : n,               (numeric) the vout value\n"
            "    \"fee\": x.xxx,             (numeric) The amount of the fee in " + CURRENCY_UNIT + ". This is negative and only available for the 'send' category of transactions.\n" +
            TxFieldsHelp() +
            "    \"abandoned\": xxx,         (bool) 'true' if the transaction has been abandoned (inputs are respendable).\n"
            "  ],\n"
            "  \"lastblock\": \"lastblockhash\"     (string) The hash of the last block\n"
            "}\n"
            "\nExamples:\n" +
            FormatCliHelpExample("listsinceblock", "") +
            FormatCliHelpExample("listsinceblock", "\"000000000000000bacf66f7497b7dc45ef753ee9a7d38571037cdb1a57f663ad\" 6") +
            FormatRpcHelpExample("listsinceblock", "\"000000000000000bacf66f7497b7dc45ef753ee9a7d38571037cdb1a57f663ad\", 6"));

    CWallet& wallet = *pwalletMain;
    // Needed before the arguments are read here, because the block hash is looked up in the shared
    // block index and the tip height must stay the same through the whole reply.
    WalletLocks walletLocks(wallet);

    const CBlockIndex* pindex = nullptr;
    int nTarget = 1;
    // A JSON null counts as omitted, which lets a caller leave out the block hash and still give
    // the later arguments.
    if (params.size() > 0 && !params[0].isNull()) {
        uint256 hash;
        hash.SetHexString(params[0].get_str());
        const auto it = mapBlockIndex.find(hash);
        // An empty string is an error and not the same as leaving the argument out, just like a
        // hash that is not in the block index.
        if (params[0].get_str().empty() || it == mapBlockIndex.end())
            throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid blockhash");
        pindex = it->second;
    }
    if (params.size() > 1 && !params[1].isNull()) {
        nTarget = params[1].get_int();
        // Zero would ask for the block after the tip, so at least one confirmation is required.
        if (nTarget < 1) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter");
    }
    const int filter = OwnershipFilter(params, 2);
    const int nTipHeight = chainActive.Height();
    // The confirmations of the start block itself: with the tip at 100 and the start at 95 this is
    // 6, and a start at the tip gives 1. The value -1 stands for no start block.
    const int nDepth = pindex != nullptr ? 1 + nTipHeight - pindex->nHeight : -1;

    UniValue transactions(UniValue::VARR);
    for (const CWalletTx& wtx : wallet.WalletTxs()) {
        // Strictly less leaves out the start block's own transactions. In the example with depth
        // 6, one in block 96 has depth 5 and is listed, one in block 95 has depth 6 and is not.
        // Transactions in no block lie below any start depth and are included.
        if (nDepth == -1 || wtx.ChainDepth(false) < nDepth) AppendTxListEntries(wtx, "*", 0, true, transactions, filter);
    }
    // The newest block that has nTarget confirmations: with the tip at 100, a target of 1 gives
    // 100 and a target of 6 gives 95. Passing that hash to the next call lists again everything
    // that had fewer than 6 confirmations, so late changes are not missed.
    const int nLastHeight = nTipHeight + 1 - nTarget;
    // A target beyond the chain's length has no such block: tip 3 and target 5 give height -1, and
    // the reply then carries the null hash instead of indexing the chain out of range.
    const uint256 lastblock = nLastHeight >= 0 && nLastHeight <= nTipHeight ? chainActive[nLastHeight]->GetBlockHash() : uint256();

    UniValue ret(UniValue::VOBJ);
    ret.pushKV("transactions", transactions);
    ret.pushKV("lastblock", lastblock.ToHex());
    return ret;
}

UniValue gettransaction(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "gettransaction \"txid\" ( includeWatchonly )\n"
            "\nGet detailed information about in-wallet transaction <txid>\n"
            "\nArguments:\n"
            "1. \"txid\"    (string, required) The transaction id\n"
            "2. \"includeWatchonly\"    (bool, optional, default=false) Whether to include watchonly addresses in balance calculation and details[]\n"
            "\nResult:\n"
            "{\n"
            "  \"amount\" : x.xxx,        (numeric) The transaction amount in " + CURRENCY_UNIT + "\n"
            "  \"fee\": x.xxx,            (numeric) The amount of the fee in " + CURRENCY_UNIT + "; only for transactions the wallet paid for\n" +
            TxFieldsHelp() +
            "  \"details\" : [\n"
            "    {\n"
            "      \"account\" : \"accountname\",  (string) DEPRECATED. The account name involved in the transaction, can be \"\" for the default account.\n"
            "      \"address\" : \"veskaddress\",   (string) The vesk address involved in the transaction\n"
            "      \"category\" : \"send|receive\",    (string) The category, either 'send' or 'receive'\n"
            "      \"amount\" : x.xxx,                 (numeric) The amount in " + CURRENCY_UNIT + "\n"
            "      \"label\" : \"label\",              (string) A comment for the address/transaction, if any\n"
            "      \"vout\" : n,                       (numeric) the vout value\n"
            "      \"fee\": x.xxx,                     (numeric) The amount of the fee in " + CURRENCY_UNIT + "; send category only\n"
            "      \"abandoned\": xxx                  (bool) 'true' if the transaction has been abandoned (inputs are respendable).\n"
            "    }\n"
            "    ,...\n"
            "  ],\n"
            "  \"hex\" : \"data\"         (string) Raw data for transaction\n"
            "}\n"
            "\nExamples:\n" +
            FormatCliHelpExample("gettransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\"") +
            FormatCliHelpExample("gettransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\" true") +
            FormatRpcHelpExample("gettransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\""));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);

    uint256 hash;
    hash.SetHexString(params[0].get_str());
    const int filter = OwnershipFilter(params, 1);
    const CWalletTx* found = wallet.LookupWalletTx(hash);
    // Only transactions the wallet holds are found, so one that exists in the chain but does not
    // concern the wallet ends in this error.
    if (found == nullptr) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid or non-wallet transaction id");
    // The record belongs to the wallet and is not owned here, so it may be used only while
    // walletLocks is in scope.
    const CWalletTx& wtx = *found;

    const CAmount nCredit = wtx.GetCachedCredit(filter);
    const CAmount nDebit = wtx.GetCachedDebit(filter);
    const CAmount nNet = nCredit - nDebit;
    // A fee is worked out only if the wallet spent something, and it comes out negative. Spending
    // 10 into outputs of 7 to someone else and 2.9 change gives 9.9 - 10 = -0.1. For a plain
    // receipt it is 0.
    const CAmount nFee = nDebit > 0 ? wtx.tx.GetValueOut(false) - nDebit : 0;
    UniValue entry(UniValue::VOBJ);
    // Takes the fee back out of the net change, so the amount is what went to others. In the
    // example credit 2.9 less debit 10 is -7.1, and -7.1 - (-0.1) gives -7. For a plain receipt it
    // is simply the credit.
    entry.pushKV("amount", FormatAmountValue(nNet - nFee));
    if (nDebit > 0) entry.pushKV("fee", FormatAmountValue(nFee));
    AppendWalletTxFields(wtx, entry);
    UniValue details(UniValue::VARR);
    // With false the details leave out the per-transaction fields that entry already has from the
    // call above. Account "*" and depth 0 keep the listing from narrowing by account, or by depth
    // for a transaction in no block.
    AppendTxListEntries(wtx, "*", 0, false, details, filter);
    entry.pushKV("details", details);
    entry.pushKV("hex", EncodeTransactionHex(wtx.tx));
    return entry;
}

UniValue listunspent(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 3)
        throw std::runtime_error(
            "listunspent ( minconf maxconf  [\"address\",...] )\n"
            "\nReturns array of unspent transaction outputs\n"
            "with between minconf and maxconf (inclusive) confirmations.\n"
            "Optionally filter to only include txouts paid to specified addresses.\n"
            "Only coin that a payment can spend is listed: an output whose reserve carries an asset,\n"
            "or a payload whose value no spend counts as coin, is left out (as it is of the balance).\n"
            "Results are an array of Objects, each of which has:\n"
            "{txid, vout, scriptPubKey, amount, confirmations}\n"
            "\nArguments:\n"
            "1. minconf          (numeric, optional, default=1) The minimum confirmations to filter\n"
            "2. maxconf          (numeric, optional, default=9999999) The maximum confirmations to filter\n"
            "3. \"addresses\"    (string) A json array of vesk addresses to filter\n"
            "    [\n"
            "      \"address\"   (string) vesk address\n"
            "      ,...\n"
            "    ]\n"
            "\nResult\n"
            "[                   (array of json object)\n"
            "  {\n"
            "    \"txid\" : \"txid\",        (string) the transaction id \n"
            "    \"vout\" : n,               (numeric) the vout value\n"
            "    \"address\" : \"address\",  (string) the vesk address\n"
            "    \"account\" : \"account\",  (string) DEPRECATED. The associated account, or \"\" for the default account\n"
            "    \"scriptPubKey\" : \"key\", (string) the script key\n"
            "    \"redeemScript\" : \"script\", (string) the redeem script of a pay-to-script-hash output the wallet holds\n"
            "    \"amount\" : x.xxx,         (numeric) the transaction amount in " + CURRENCY_UNIT + "\n"
            "    \"confirmations\" : n,      (numeric) The number of confirmations\n"
            "    \"qx_rounds\" : n,          (numeric) The number of mixing rounds\n"
            "    \"spendable\" : xxx,        (bool) Whether we have the private keys to spend this output\n"
            "    \"solvable\" : xxx          (bool) Whether we know how to spend this output, ignoring the lack of keys\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples\n" +
            FormatCliHelpExample("listunspent", "") +
            FormatCliHelpExample("listunspent", "6 9999999 \"[\\\"yLmzWJqV8AR2dhcEhtzJzTCnAXCU3kZN8s\\\",\\\"yjHGCz9P3m2LQS3WUnSq8ZPHt7BzFsYArg\\\"]\"") +
            FormatRpcHelpExample("listunspent", "6, 9999999 \"[\\\"yLmzWJqV8AR2dhcEhtzJzTCnAXCU3kZN8s\\\",\\\"yjHGCz9P3m2LQS3WUnSq8ZPHt7BzFsYArg\\\"]\""));

    // Checks the JSON types up front, so a string given for a depth or a single address given
    // without an array fails here, before any value is used.
    CheckRPCParamTypes(params, {UniValue::VNUM, UniValue::VNUM, UniValue::VARR});
    const int nMinDepth = MinDepthParam(params, 0);
    // The default upper limit is high enough to act as no limit in practice.
    const int nMaxDepth = params.size() > 1 ? params[1].get_int() : 9999999;
    const bool fFilter = params.size() > 2;
    std::set<CTxDestination> destinations;
    if (fFilter) {
        const UniValue& addresses = params[2].get_array();
        for (size_t i = 0; i < addresses.size(); i++) {
            // The text is kept for the error messages, which name the exact address at fault.
            const std::string text = addresses[i].get_str();
            const CBase58Address address(text);
            if (!address.IsValid()) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Vesk address: " + text);
            // Insertion fails when the destination is already in the set, so repeats are found by
            // what the address decodes to.
            if (!destinations.insert(address.GetDestination()).second)
                throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, duplicated address: " + text);
        }
    }

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);
    std::vector<COutput> vCoins;
    // Neither the depth limits nor the addresses are passed on: the wallet gives its whole list of
    // available coins and the loop below narrows it.
    wallet.CollectAvailableCoins(vCoins, false, nullptr, true, ALL_COINS, false, false, nullptr, false);
    UniValue results(UniValue::VARR);
    for (const COutput& coin : vCoins) {
        // Both limits are inclusive: with 1 and 6, coins at depth 1 and depth 6 are both kept.
        if (coin.nDepth < nMinDepth || coin.nDepth > nMaxDepth) continue;
        const CTxOut& out = coin.tx->tx.vout[coin.i];
        CTxDestination dest;
        // dest means something only when this is true. A script without a destination is still
        // listed if no address filter is set, but then it has no "address" or "account"; with a
        // filter it can match nothing and is skipped.
        const bool fHaveDest = ExtractScriptDestination(out.scriptPubKey, dest);
        // An empty list filters nothing.
        if (fFilter && !destinations.empty() && (!fHaveDest || destinations.count(dest) == 0)) continue;
        UniValue entry(UniValue::VOBJ);
        entry.pushKV("txid", coin.tx->GetHash().ToHex());
        entry.pushKV("vout", coin.i);
        if (fHaveDest) {
            entry.pushKV("address", CBase58Address(dest).ToString());
            CAddressBookRecord book;
            // Unlike the history listings, the account is left out when the address has no record,
            // rather than shown as empty.
            if (wallet.GetAddressBookEntry(dest, book)) entry.pushKV("account", book.name);
        }
        entry.pushKV("scriptPubKey", ToHex(out.scriptPubKey.begin(), out.scriptPubKey.end()));
        if (out.scriptPubKey.IsPayToScriptHash()) {
            // The script itself holds only a hash of the redeem script, so the destination must be
            // a script id to look it up by. The field appears only if the wallet has that script,
            // which someone needs to sign for the output elsewhere.
            if (const CScriptID* scriptId = std::get_if<CScriptID>(&dest)) {
                CScript redeemScript;
                if (wallet.LookupCScript(*scriptId, redeemScript))
                    entry.pushKV("redeemScript", ToHex(redeemScript.begin(), redeemScript.end()));
            }
        }
        entry.pushKV("amount", FormatAmountValue(out.nValue));
        entry.pushKV("confirmations", coin.nDepth);
        entry.pushKV("qx_rounds", wallet.GetOutpointQuelmixRounds(coin.Outpoint()));
        // Shown as a flag and not used as a filter, so a coin the wallet lists but cannot sign for
        // is still returned and the caller has to check it.
        entry.pushKV("spendable", coin.fSpendable);
        entry.pushKV("solvable", coin.fSolvable);
        results.push_back(entry);
    }
    return results;
}
