#ifndef VESK_WALLET_RPCWALLET_H
#define VESK_WALLET_RPCWALLET_H

#include <key/base58.h>
#include <key/destination.h>
#include <node/chainstate.h>
#include <primitives/amount.h>
#include <rpc/server.h>
#include <util/sync.h>

#include <univalue.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class CAccountingEntry;
class CWallet;
class CWalletDB;
class CWalletTx;

/** True with a wallet loaded. Without one: false when fAvoidException is set, else throws -32601. */
bool RequireWalletAvailable(bool fAvoidException);
/** Throws -13 while the loaded wallet is encrypted and locked, or unlocked for mixing only. */
void RequireUnlockedWallet();
/** The help texts' note for commands that need the passphrase: empty unless the wallet is encrypted. */
std::string WalletPassphraseHelpNote();
inline std::string PassphraseHelpNote() { return WalletPassphraseHelpNote(); }
/** The account name of a parameter; "*" (every account, in the listings) is refused with -11. */
std::string ParseAccountName(const UniValue& value);

/** The unit the help texts name amounts in. */
extern const std::string CURRENCY_UNIT;
/** The help line of the addlockconf parameters, with the current -zaplockdepth. */
std::string AddLockConfHelp();
/** An optional boolean parameter: false when absent. */
bool BoolParam(const UniValue& params, size_t pos);
/** An optional minimum depth ("minconf"): 1 when absent. */
int MinDepthParam(const UniValue& params, size_t pos);
/** An address parameter; -5 "Invalid Vesk address" when it is none. */
CBase58Address ParseVeskAddress(const UniValue& value);
/**
 * A file-name parameter: a relative name is taken inside the chain's data directory, beside the
 * wallet file, wherever the node was started from. RELATIVE_PATH_HELP says so in the help texts.
 */
std::string ParseWalletSidePath(const UniValue& value);
extern const std::string RELATIVE_PATH_HELP;
/** Throws -527 before the masternode sync has passed its block-chain stage: the wallet's coins may be old. */
void RequireBlockDataSynced();
/** Throws -31 when the wallet broadcasts and there is no peer-to-peer layer to do it. */
void RequirePeerToPeer(const CWallet& wallet);
/** The create failure's text when the fee on top of the amount is what the balance lacks. */
std::string FeeRequiredText(CAmount nFeeRequired);
/** text, followed in brackets by the reason a commit was refused when there is one. */
std::string WithRefusalReason(const std::string& text, const std::string& strRefusal);
/** The text of a refused payment: its first sentence names the reason; only inputs spent
 *  elsewhere point to a copied wallet file. */
std::string RejectedPaymentText(const std::string& strRefusal);
/** The error of a refused CreateTransaction (or funding): -6 for a balance that cannot pay, as
 *  every insufficient-funds answer, else -4. */
[[noreturn]] void ThrowPaymentNotCreated(const std::string& strFailReason);
/** The -4 of a commit the pool or the manager refused, when no sealed input explains it, with the refusal's reason. */
[[noreturn]] void ThrowTransactionRejected(const std::string& strRefusal);

/**
 * What an account holds: for each final, mature wallet transaction not in conflict, what its
 * labels received (only at depth >= nMinDepth), less what it sent and paid as fee, plus the
 * account's accounting entries of the file (of memory for a wallet without a file).
 */
CAmount AccountBalance(CWalletDB* db, const std::string& strAccount, int nMinDepth, int filter, bool fAddLocked)
    REQUIRES(g_chainLock);
/** The same on a handle the call opens on the wallet's file. */
CAmount AccountBalance(const std::string& strAccount, int nMinDepth, int filter, bool fAddLocked) REQUIRES(g_chainLock);

/** Appends the entry as a "move" record when the filter is "*" or its account. */
void AccountingEntryToJSON(const CAccountingEntry& entry, const std::string& strAccount, UniValue& ret);
/** Adds "address" when the destination has an address form. */
void PushAddressIfValid(UniValue& entry, const CTxDestination& dest);
/**
 * A transaction's "confirmations": its depth (with the instant-lock bonus when asked), negative
 * when in conflict with a block, and 0 where the core says -1 (unconfirmed out of the pool,
 * abandoned).
 */
int DisplayedConfirmations(const CWalletTx& wtx, bool fLockSwitch = false) REQUIRES(g_chainLock);
/** The ownership filter of an "includeWatchonly" parameter: spendable, plus watch-only when true. */
int OwnershipFilter(const UniValue& params, size_t pos);

/**
 * Creates, signs and commits one transaction of the loaded wallet paying nValue to the
 * destination, filling wtxNew; throws the error object of the first failure. The caller holds
 * the chain, instant-lock and wallet locks.
 */
void SendPayment(const CTxDestination& address, CAmount nValue, bool fSubtractFeeFromAmount, CWalletTx& wtxNew,
                 bool fUseZaplock, bool fUseMixing) REQUIRES(g_chainLock);

/**
 * The "lockwallet" timer's action: forgets the master key and the unlock time; with an unlock id,
 * only while that unlock is the latest.
 */
void RelockWallet(CWallet* wallet, std::optional<uint64_t> nUnlockId = std::nullopt);

/** The account's receiving address: its stored key while unused, else a new key from the pool. */
CBase58Address AccountReceivingAddress(const std::string& strAccount, bool fForceNew);

// The payment commands.
UniValue sendtoaddress(const UniValue& params, bool fHelp);
UniValue zaplocktoaddress(const UniValue& params, bool fHelp);
UniValue sendfrom(const UniValue& params, bool fHelp);
UniValue sendmany(const UniValue& params, bool fHelp);
UniValue movecmd(const UniValue& params, bool fHelp);

// The asset commands (rpcasset.cpp).
UniValue issueasset(const UniValue& params, bool fHelp);
UniValue addissueasset(const UniValue& params, bool fHelp);
UniValue transferasset(const UniValue& params, bool fHelp);
UniValue transfermanyasset(const UniValue& params, bool fHelp);
UniValue destoryasset(const UniValue& params, bool fHelp);
// The wallet's asset queries (rpcassetinfo.cpp).
UniValue getlocalassetinfo(const UniValue& params, bool fHelp);
UniValue getlocalassetlist(const UniValue& params, bool fHelp);
UniValue getassetlocaltxlist(const UniValue& params, bool fHelp);

// The candy commands (rpccandy.cpp) and the application commands (rpcapp.cpp).
UniValue putcandy(const UniValue& params, bool fHelp);
UniValue getcandy(const UniValue& params, bool fHelp);
UniValue registerapp(const UniValue& params, bool fHelp);
UniValue setappauth(const UniValue& params, bool fHelp);
UniValue createextenddatatx(const UniValue& params, bool fHelp);

// The address and account commands.
UniValue getnewaddress(const UniValue& params, bool fHelp);
UniValue getaccountaddress(const UniValue& params, bool fHelp);
UniValue getrawchangeaddress(const UniValue& params, bool fHelp);
UniValue setaccount(const UniValue& params, bool fHelp);
UniValue getaccount(const UniValue& params, bool fHelp);
UniValue getaddressesbyaccount(const UniValue& params, bool fHelp);
UniValue addmultisigaddress(const UniValue& params, bool fHelp);
UniValue listaddressgroupings(const UniValue& params, bool fHelp);
UniValue keypoolrefill(const UniValue& params, bool fHelp);
UniValue signmessage(const UniValue& params, bool fHelp);

// The balance and receipt commands.
UniValue getbalance(const UniValue& params, bool fHelp);
UniValue getunconfirmedbalance(const UniValue& params, bool fHelp);
UniValue getreceivedbyaddress(const UniValue& params, bool fHelp);
UniValue getreceivedbyaccount(const UniValue& params, bool fHelp);
UniValue listreceivedbyaddress(const UniValue& params, bool fHelp);
UniValue listreceivedbyaccount(const UniValue& params, bool fHelp);
UniValue listaccounts(const UniValue& params, bool fHelp);
UniValue getlockedtxinfo(const UniValue& params, bool fHelp);

// The time-locked payment commands.
UniValue sendwithlock(const UniValue& params, bool fHelp);
UniValue sendmanywithlock(const UniValue& params, bool fHelp);

// The listing commands (wallet/rpclisting.cpp) and the output control and funding ones (wallet/rpcoutputs.cpp).
UniValue listtransactions(const UniValue& params, bool fHelp);
UniValue listsinceblock(const UniValue& params, bool fHelp);
UniValue gettransaction(const UniValue& params, bool fHelp);
UniValue listunspent(const UniValue& params, bool fHelp);
UniValue freezeunspent(const UniValue& params, bool fHelp);
UniValue listfrozenunspent(const UniValue& params, bool fHelp);
UniValue abandontransaction(const UniValue& params, bool fHelp);
UniValue resendwallettransactions(const UniValue& params, bool fHelp);
UniValue fundrawtransaction(const UniValue& params, bool fHelp);

// The key export and import commands (wallet/rpcdump.cpp).
UniValue dumpprivkey(const UniValue& params, bool fHelp);
UniValue dumphdinfo(const UniValue& params, bool fHelp);
UniValue dumpwallet(const UniValue& params, bool fHelp);
UniValue importprivkey(const UniValue& params, bool fHelp);
UniValue importaddress(const UniValue& params, bool fHelp);
UniValue importpubkey(const UniValue& params, bool fHelp);
UniValue importwallet(const UniValue& params, bool fHelp);
UniValue importelectrumwallet(const UniValue& params, bool fHelp);

// The encryption and wallet-control commands (wallet/rpcencrypt.cpp).
UniValue encryptwallet(const UniValue& params, bool fHelp);
UniValue walletpassphrase(const UniValue& params, bool fHelp);
UniValue walletpassphrasechange(const UniValue& params, bool fHelp);
UniValue walletlock(const UniValue& params, bool fHelp);
UniValue backupwallet(const UniValue& params, bool fHelp);
UniValue getwalletinfo(const UniValue& params, bool fHelp);
UniValue settxfee(const UniValue& params, bool fHelp);
UniValue keepass(const UniValue& params, bool fHelp);

// The mixing, pool and watchdog commands (wallet/rpcquelmix.cpp).
UniValue quelmix(const UniValue& params, bool fHelp);
UniValue getpoolinfo(const UniValue& params, bool fHelp);
UniValue vigilorping(const UniValue& params, bool fHelp);

/** The wallet's rows of the command table. */
const CRPCCommand* WalletRPCCommands(size_t& count);
/**
 * Adds them to the table while it is still being put together; the start-up does so with or
 * without a wallet, since without one they answer "Method not found (disabled)". False when the
 * table refused them.
 */
bool RegisterWalletRPCCommands(CRPCCommandTable& table);

#endif // VESK_WALLET_RPCWALLET_H
