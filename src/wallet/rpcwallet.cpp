#include <wallet/rpcwallet.h>

#include <consensus/chainparams.h>
#include <consensus/txcheck.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <node/txlookup.h>
#include <node/txverify.h>
#include <primitives/moneystr.h>
#include <rpc/protocol.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <util/datadir.h>
#include <util/tinyformat.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>
#include <zaplock/zaplock.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <stdexcept>
#include <vector>


bool RequireWalletAvailable(bool fAvoidException)
{
    if (pwalletMain) return true;
    if (fAvoidException) return false;
    throw BuildJSONRPCError(RPCERR_METHOD_NOT_FOUND, "Method not found (disabled)");
}

void RequireUnlockedWallet()
{
    // IsLocked without the mixing flag also answers true for a wallet unlocked for mixing only.
    if (pwalletMain && pwalletMain->IsEncrypted() && pwalletMain->IsLocked())
        throw BuildJSONRPCError(RPCERR_WALLET_UNLOCK_NEEDED,
                                "Error: Please enter the wallet passphrase with walletpassphrase first.");
}

std::string WalletPassphraseHelpNote()
{
    return pwalletMain && pwalletMain->IsEncrypted() ? "\nRequires wallet passphrase to be set with walletpassphrase call."
                                                     : "";
}

std::string ParseAccountName(const UniValue& value)
{
    const std::string strAccount = value.get_str();
    if (strAccount == "*") throw BuildJSONRPCError(RPCERR_WALLET_INVALID_ACCOUNT_NAME, "Invalid account name");
    return strAccount;
}

const std::string CURRENCY_UNIT = "VESK";

std::string AddLockConfHelp()
{
    return "Whether to add " + std::to_string(nZaplockDepth.load()) + " confirmations to transactions locked via Zaplock.";
}

bool BoolParam(const UniValue& params, size_t pos)
{
    return params.size() > pos && params[pos].get_bool();
}

int MinDepthParam(const UniValue& params, size_t pos)
{
    return params.size() > pos ? params[pos].get_int() : 1;
}

CBase58Address ParseVeskAddress(const UniValue& value)
{
    CBase58Address address(value.get_str());
    if (!address.IsValid()) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Vesk address");
    return address;
}

const std::string RELATIVE_PATH_HELP = "   A relative path is taken inside the data directory, beside the wallet file.\n";

std::string ParseWalletSidePath(const UniValue& value) { return ResolveInChainDataDirectory(value.get_str()).string(); }

void RequireBlockDataSynced()
{
    if (g_masternodeSync.GetAssetID() < MASTERNODE_SYNC_LIST)
        throw BuildJSONRPCError(RPCERR_SYNCING_BLOCKS, "Synchronizing block data");
}

void RequirePeerToPeer(const CWallet& wallet)
{
    if (wallet.GetBroadcastTransactions() && !g_connman)
        throw BuildJSONRPCError(RPCERR_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
}

std::string FeeRequiredText(CAmount nFeeRequired)
{
    return FormatToString("Error: This transaction requires a transaction fee of at least %s because of its amount, "
                          "complexity, or use of recently received funds!",
                          FormatCoinAmount(nFeeRequired));
}

void ThrowPaymentNotCreated(const std::string& strFailReason)
{
    throw BuildJSONRPCError(IsInsufficientFundsRefusal(strFailReason) ? RPCERR_WALLET_INSUFFICIENT_FUNDS : RPCERR_WALLET_ERROR,
                            strFailReason);
}

std::string WithRefusalReason(const std::string& text, const std::string& strRefusal)
{
    return strRefusal.empty() ? text : text + " (" + strRefusal + ")";
}

std::string RejectedPaymentText(const std::string& strRefusal)
{
    // Only a refusal for inputs spent elsewhere can come of a copied wallet file.
    static const char* const SPENT_ELSEWHERE[] = {"missing inputs", "inputs-spent", "mempool-conflict", "txlock-conflict",
                                                  "spends-conflicting-tx"};
    const bool fSpentElsewhere = std::any_of(std::begin(SPENT_ELSEWHERE), std::end(SPENT_ELSEWHERE),
                                             [&](const char* reason) { return strRefusal.find(reason) != std::string::npos; });
    if (fSpentElsewhere) {
        return "Error: The transaction was rejected: some of its coins were already spent (" + strRefusal +
               "). This might happen if you used a copy of wallet.dat and coins were spent in the copy but not marked "
               "as spent here.";
    }
    return strRefusal.empty() ? "Error: The transaction was rejected." : "Error: The transaction was rejected (" + strRefusal + ").";
}

void ThrowTransactionRejected(const std::string& strRefusal)
{
    throw BuildJSONRPCError(RPCERR_WALLET_ERROR, RejectedPaymentText(strRefusal));
}

CAmount AccountBalance(CWalletDB* db, const std::string& strAccount, int nMinDepth, int filter, bool fAddLocked)
{
    CWallet& wallet = *pwalletMain;
    LockGuard<RecursiveMutex> zaplockLock(g_zaplock.cs_zaplock);
    LockGuard<RecursiveMutex> walletLock(wallet.cs_wallet);
    const CBlockIndex* tip = chainActive.Tip();
    CAmount nBalance = 0;
    // No pause inside the walk: it holds the chain lock, which block relay waits for.
    for (const CWalletTx& wtx : wallet.WalletTxs()) {
        if (!IsFinalForNextBlock(wtx.tx, tip) || wtx.BlocksUntilMature() > 0) continue;
        const CBlockIndex* pindex = nullptr;
        const int nDepth = wtx.ConfirmationDepth(pindex, fAddLocked);
        if (nDepth < 0) continue;
        CAmount nReceived, nSent, nFee;
        wallet.AccountAmounts(wtx, strAccount, nReceived, nSent, nFee, filter);
        if (nReceived != 0 && nDepth >= nMinDepth) nBalance += nReceived;
        nBalance -= nSent + nFee;
    }
    if (db) {
        nBalance += db->SumAccountCreditDebit(strAccount);
    } else {
        for (const CAccountingEntry& entry : wallet.AccountingEntries()) {
            if (entry.strAccount == strAccount) nBalance += entry.nCreditDebit;
        }
    }
    return nBalance;
}

CAmount AccountBalance(const std::string& strAccount, int nMinDepth, int filter, bool fAddLocked)
{
    LockGuard<RecursiveMutex> zaplockLock(g_zaplock.cs_zaplock);
    LockGuard<RecursiveMutex> lock(pwalletMain->cs_wallet);
    if (!pwalletMain->IsFileBacked()) return AccountBalance(nullptr, strAccount, nMinDepth, filter, fAddLocked);
    CWalletDB db(pwalletMain->DbEnv(), pwalletMain->WalletFile(), "r+");
    return AccountBalance(&db, strAccount, nMinDepth, filter, fAddLocked);
}

void AccountingEntryToJSON(const CAccountingEntry& entry, const std::string& strAccount, UniValue& ret)
{
    if (strAccount != "*" && strAccount != entry.strAccount) return;
    UniValue item(UniValue::VOBJ);
    item.pushKV("account", entry.strAccount);
    item.pushKV("category", "move");
    item.pushKV("time", entry.nTime);
    item.pushKV("amount", FormatAmountValue(entry.nCreditDebit));
    item.pushKV("otheraccount", entry.strOtherAccount);
    item.pushKV("comment", entry.strComment);
    ret.push_back(item);
}

void PushAddressIfValid(UniValue& entry, const CTxDestination& dest)
{
    CBase58Address address;
    if (address.SetDestination(dest)) entry.pushKV("address", address.ToString());
}

int DisplayedConfirmations(const CWalletTx& wtx, bool fLockSwitch)
{
    const CBlockIndex* pindex = nullptr;
    const int nDepth = wtx.ChainDepth(pindex, fLockSwitch);
    return pindex == nullptr && nDepth < 0 ? 0 : nDepth;
}

int OwnershipFilter(const UniValue& params, size_t pos)
{
    return BoolParam(params, pos) ? OWNERSHIP_SPENDABLE | OWNERSHIP_FILTER_WATCH : OWNERSHIP_SPENDABLE;
}

void SendPayment(const CTxDestination& address, CAmount nValue, bool fSubtractFeeFromAmount, CWalletTx& wtxNew,
                 bool fUseZaplock, bool fUseMixing)
{
    CWallet& wallet = *pwalletMain;
    const CAmount nBalance = wallet.GetAvailableBalance();
    if (nValue <= 0) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid amount");
    if (nValue > nBalance) throw BuildJSONRPCError(RPCERR_WALLET_INSUFFICIENT_FUNDS, "Insufficient funds");
    RequirePeerToPeer(wallet);

    CReserveKey reserveKey(&wallet);
    const std::vector<CTxRecipient> recipients = {CTxRecipient(BuildScriptForDestination(address), nValue, fSubtractFeeFromAmount)};
    CAmount nFeeRequired = 0;
    int nChangePos = -1;
    std::string strError;
    if (!wallet.CreateTransaction(recipients, wtxNew, reserveKey, nFeeRequired, nChangePos, strError, nullptr, true,
                                  fUseMixing ? ONLY_DENOMINATED : ALL_COINS, fUseZaplock)) {
        if (!fSubtractFeeFromAmount && nValue + nFeeRequired > wallet.GetAvailableBalance())
            strError = FeeRequiredText(nFeeRequired);
        ThrowPaymentNotCreated(strError);
    }
    std::string strRefusal;
    if (!wallet.CommitTransaction(wtxNew, reserveKey, g_connman.get(), fUseZaplock ? "zx" : "tx", &strRefusal)) {
        std::vector<int32_t> vInputHeights;
        for (const CTxIn& txin : wtxNew.tx.vin) vInputHeights.push_back(GetTransactionBlockHeight(txin.prevout.hash));
        if (IsForbiddenTxAtHeight(chainActive.Height() + 1, vInputHeights))
            throw BuildJSONRPCError(RPCERR_WALLET_ERROR,
                                    WithRefusalReason("Error: The transaction was rejected! The transaction (partial) "
                                                      "amount has been sealed.",
                                                      strRefusal));
        ThrowTransactionRejected(strRefusal);
    }
}

void RelockWallet(CWallet* wallet, std::optional<uint64_t> nUnlockId)
{
    // A timer that was firing as a later unlock replaced it would lock that unlock out early.
    if (nUnlockId) {
        (void)wallet->RelockUnlock(*nUnlockId);
    } else {
        wallet->Lock(false);
    }
}

CBase58Address AccountReceivingAddress(const std::string& strAccount, bool fForceNew)
{
    CWallet& wallet = *pwalletMain;
    LockGuard<RecursiveMutex> lock(wallet.cs_wallet);
    CAccountRecord account;
    if (wallet.IsFileBacked()) {
        CWalletDB db(wallet.DbEnv(), wallet.WalletFile(), "r+");
        if (!db.ReadAccountRecord(strAccount, account)) account = CAccountRecord();
    }

    bool fUsed = false;
    if (!fForceNew && account.vchPubKey.IsValid()) {
        const CScript script = BuildScriptForDestination(account.vchPubKey.GetID());
        for (const CWalletTx& wtx : wallet.WalletTxs()) {
            for (const CTxOut& out : wtx.tx.vout) fUsed = fUsed || out.scriptPubKey == script;
            if (fUsed) break;
        }
    }

    if (fForceNew || !account.vchPubKey.IsValid() || fUsed) {
        if (!wallet.TakeKeyFromPool(account.vchPubKey, false))
            throw BuildJSONRPCError(RPCERR_WALLET_KEYPOOL_RAN_OUT, "Error: Keypool ran out, please call keypoolrefill first");
        if (!wallet.SetAddressBookEntry(account.vchPubKey.GetID(), strAccount, "receive"))
            throw BuildJSONRPCError(RPCERR_DATABASE_ERROR, "database error");
        if (wallet.IsFileBacked()) {
            CWalletDB db(wallet.DbEnv(), wallet.WalletFile(), "r+");
            if (!db.WriteAccountRecord(strAccount, account))
                throw BuildJSONRPCError(RPCERR_DATABASE_ERROR, "database error");
        }
    }
    return CBase58Address(CTxDestination(account.vchPubKey.GetID()));
}

namespace {

const CRPCCommand walletCommands[] = {
    // category  name               handler             allowedInSafeMode
    {"wallet", "sendtoaddress", &sendtoaddress, false},
    {"wallet", "zaplocktoaddress", &zaplocktoaddress, false},
    {"wallet", "sendfrom", &sendfrom, false},
    {"wallet", "sendmany", &sendmany, false},
    {"wallet", "move", &movecmd, false},
    {"wallet", "getnewaddress", &getnewaddress, true},
    {"wallet", "getaccountaddress", &getaccountaddress, true},
    {"wallet", "getrawchangeaddress", &getrawchangeaddress, true},
    {"wallet", "setaccount", &setaccount, true},
    {"wallet", "getaccount", &getaccount, true},
    {"wallet", "getaddressesbyaccount", &getaddressesbyaccount, true},
    {"wallet", "addmultisigaddress", &addmultisigaddress, true},
    {"wallet", "listaddressgroupings", &listaddressgroupings, false},
    {"wallet", "keypoolrefill", &keypoolrefill, true},
    {"wallet", "signmessage", &signmessage, true},
    {"wallet", "getbalance", &getbalance, false},
    {"wallet", "getunconfirmedbalance", &getunconfirmedbalance, false},
    {"wallet", "getreceivedbyaddress", &getreceivedbyaddress, false},
    {"wallet", "getreceivedbyaccount", &getreceivedbyaccount, false},
    {"wallet", "listreceivedbyaddress", &listreceivedbyaddress, false},
    {"wallet", "listreceivedbyaccount", &listreceivedbyaccount, false},
    {"wallet", "listaccounts", &listaccounts, false},
    {"wallet", "getlockedtxinfo", &getlockedtxinfo, false},
    {"wallet", "sendwithlock", &sendwithlock, false},
    {"wallet", "sendmanywithlock", &sendmanywithlock, false},
    {"wallet", "listtransactions", &listtransactions, false},
    {"wallet", "listsinceblock", &listsinceblock, false},
    {"wallet", "gettransaction", &gettransaction, false},
    {"wallet", "listunspent", &listunspent, false},
    {"wallet", "freezeunspent", &freezeunspent, true},
    {"wallet", "listfrozenunspent", &listfrozenunspent, false},
    {"wallet", "abandontransaction", &abandontransaction, false},
    {"hidden", "resendwallettransactions", &resendwallettransactions, true},
    {"rawtransactions", "fundrawtransaction", &fundrawtransaction, false},
    {"wallet", "dumpprivkey", &dumpprivkey, true},
    {"wallet", "dumphdinfo", &dumphdinfo, true},
    {"wallet", "dumpwallet", &dumpwallet, true},
    {"wallet", "importprivkey", &importprivkey, true},
    {"wallet", "importaddress", &importaddress, true},
    {"wallet", "importpubkey", &importpubkey, true},
    {"wallet", "importwallet", &importwallet, true},
    {"wallet", "importelectrumwallet", &importelectrumwallet, true},
    {"wallet", "encryptwallet", &encryptwallet, true},
    {"wallet", "walletpassphrase", &walletpassphrase, true},
    {"wallet", "walletpassphrasechange", &walletpassphrasechange, true},
    {"wallet", "walletlock", &walletlock, true},
    {"wallet", "backupwallet", &backupwallet, true},
    {"wallet", "getwalletinfo", &getwalletinfo, false},
    {"wallet", "settxfee", &settxfee, true},
    {"wallet", "keepass", &keepass, true},
    {"asset", "issueasset", &issueasset, true},
    {"asset", "addissueasset", &addissueasset, true},
    {"asset", "transferasset", &transferasset, true},
    {"asset", "transfermanyasset", &transfermanyasset, true},
    {"asset", "destoryasset", &destoryasset, true},
    {"asset", "getlocalassetinfo", &getlocalassetinfo, true},
    {"asset", "getlocalassetlist", &getlocalassetlist, true},
    {"asset", "getassetlocaltxlist", &getassetlocaltxlist, true},
    {"asset", "putcandy", &putcandy, true},
    {"asset", "getcandy", &getcandy, true},
    {"app", "registerapp", &registerapp, true},
    {"app", "setappauth", &setappauth, true},
    {"app", "createextenddatatx", &createextenddatatx, true},
    {"vesk", "quelmix", &quelmix, false},
    {"vesk", "getpoolinfo", &getpoolinfo, true},
    {"vesk", "vigilorping", &vigilorping, true},
};

} // namespace

const CRPCCommand* WalletRPCCommands(size_t& count)
{
    count = sizeof(walletCommands) / sizeof(walletCommands[0]);
    return walletCommands;
}

bool RegisterWalletRPCCommands(CRPCCommandTable& table)
{
    size_t count = 0;
    const CRPCCommand* commands = WalletRPCCommands(count);
    return table.AppendCommands(commands, count);
}
