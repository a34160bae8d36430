// The commands that act on the wallet as a whole: its passphrase, its state, its fee rate, and
// the KeePass client.

#include <wallet/rpcwallet.h>

#include <wallet/fees.h>
#include <wallet/keepass.h>
#include <wallet/rebuildmark.h>
#include <wallet/wallet.h>
#include <wallet/walletbackup.h>
#include <wallet/walletencrypt.h>
#include <wallet/walletlocks.h>

#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/shutdown.h>
#include <util/time.h>
#include <util/tinyformat.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

/** The longest walletpassphrase keeps a wallet unlocked: a bit over three years. */
constexpr int64_t MAX_UNLOCK_SECONDS = 100000000;
/** The RPC timer that relocks the wallet after walletpassphrase. */
const std::string RELOCK_TIMER = "lockwallet";

/**
 * A passphrase parameter in wiped storage: up to its first NUL character, reserved large enough
 * that it never lives in the string object's own buffer.
 */
SecureString PassphraseParam(const UniValue& value)
{
    SecureString strPassphrase;
    strPassphrase.reserve(100);
    strPassphrase = value.get_str().c_str();
    return strPassphrase;
}

std::string SecureText(const SecureString& text)
{
    return std::string(text.begin(), text.end());
}

} // namespace

UniValue encryptwallet(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    CWallet& wallet = *pwalletMain;
    if (!wallet.IsEncrypted() && (fHelp || params.size() != 1))
        throw std::runtime_error(
            "encryptwallet \"passphrase\"\n"
            "\nEncrypts the wallet with 'passphrase'. This is for first time encryption.\n"
            "After this, any calls that interact with private keys such as sending or signing \n"
            "will require the passphrase to be set prior the making these calls.\n"
            "Use the walletpassphrase call for this, and then walletlock call.\n"
            "If the wallet is already encrypted, use the walletpassphrasechange call.\n"
            "Note that this will shutdown the server.\n"
            "\nArguments:\n"
            "1. \"passphrase\"    (string) The pass phrase to encrypt the wallet with. It must be at least 1 character, "
            "but should be long.\n"
            "\nExamples:\n"
            "\nEncrypt you wallet\n" +
            FormatCliHelpExample("encryptwallet", "\"go lamp tundra\"") +
            "\nNow set the passphrase to use the wallet, such as for signing or sending vesk\n" +
            FormatCliHelpExample("walletpassphrase", "\"go lamp tundra\" 60") + "\nNow we can so something like sign\n" +
            FormatCliHelpExample("signmessage", "\"veskaddress\" \"test message\"") +
            "\nNow lock the wallet again by removing the passphrase\n" + FormatCliHelpExample("walletlock", "") +
            "\nAs a json rpc call\n" + FormatRpcHelpExample("encryptwallet", "\"go lamp tundra\""));

    WalletLocks walletLocks(wallet);
    if (fHelp) return true;
    std::string why;
    if (wallet.IsEncrypted()) {
        if (!WalletRebuildMark::IsDue(wallet.DbEnv(), wallet.WalletFile()))
            throw BuildJSONRPCError(RPCERR_WALLET_WRONG_ENC_STATE,
                                    "Error: running with an encrypted wallet, but encryptwallet was called.");
        // An encryption whose file still holds the plain keys: its rebuild is tried again.
        if (!wallet.FinishDueRebuild(why)) throw BuildJSONRPCError(RPCERR_WALLET_ENCRYPTION_FAILED, "Error: " + why);
        return "The wallet file is rebuilt: the plain keys its encryption replaced are cleared from it. You need to "
               "make a new backup.";
    }
    const SecureString strPassphrase = PassphraseParam(params[0]);
    if (strPassphrase.empty())
        throw std::runtime_error("encryptwallet <passphrase>\nEncrypts the wallet with <passphrase>.");
    if (!wallet.EncryptWallet(strPassphrase, &why)) {
        if (!wallet.IsEncrypted())
            throw BuildJSONRPCError(RPCERR_WALLET_ENCRYPTION_FAILED, "Error: Failed to encrypt the wallet: " + why + ".");
        // Encrypted in memory and in the file's live records: the node runs on, copying nothing of
        // the file, until this command or the next start gets the rebuild through.
        throw BuildJSONRPCError(RPCERR_WALLET_ENCRYPTION_FAILED,
                                "Error: the wallet is encrypted, but its keys are not yet cleared from its file. " + why +
                                    " Once there is room, encryptwallet again rebuilds it without stopping.");
    }

    RequestShutdown();
    return "Wallet encrypted; Vesk Core server stopping, restart to run with encrypted wallet. The keypool has been "
           "flushed and a new HD seed was generated (if you are using HD). You need to make a new backup.";
}

UniValue walletpassphrase(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    CWallet& wallet = *pwalletMain;
    if (wallet.IsEncrypted() && (fHelp || params.size() < 2 || params.size() > 3))
        throw std::runtime_error(
            "walletpassphrase \"passphrase\" timeout ( mixingonly )\n"
            "\nStores the wallet decryption key in memory for 'timeout' seconds.\n"
            "This is needed prior to performing transactions related to private keys such as sending vesks\n"
            "\nArguments:\n"
            "1. \"passphrase\"        (string, required) The wallet passphrase\n"
            "2. timeout             (numeric, required) The time to keep the decryption key in seconds.\n"
            "3. mixingonly          (boolean, optional, default=false) If is true sending functions are disabled.\n"
            "Note:\n"
            "Issuing the walletpassphrase command while the wallet is already unlocked will set a new unlock\n"
            "time that overrides the old one.\n"
            "An unlock that derives keys of the HD chain again (their records were lost) stores them before it\n"
            "answers, and rescans the chain for their transactions after it, in the background: until\n"
            "getwalletinfo shows no rescan_height, the balance may lack what they were paid.\n"
            "\nExamples:\n"
            "\nUnlock the wallet for 60 seconds\n" +
            FormatCliHelpExample("walletpassphrase", "\"go lamp tundra\" 60") +
            "\nUnlock the wallet for 60 seconds but allow Quelmix mixing only\n" +
            FormatCliHelpExample("walletpassphrase", "\"go lamp tundra\" 60 true") +
            "\nLock the wallet again (before 60 seconds)\n" + FormatCliHelpExample("walletlock", "") +
            "\nAs json rpc call\n" + FormatRpcHelpExample("walletpassphrase", "\"go lamp tundra\", 60"));

    if (fHelp) {
        WalletLocks walletLocks(wallet);
        return true;
    }
    if (!wallet.IsEncrypted())
        throw BuildJSONRPCError(RPCERR_WALLET_WRONG_ENC_STATE,
                                "Error: running with an unencrypted wallet, but walletpassphrase was called.");
    const SecureString strGiven = PassphraseParam(params[0]);
    // A timer of more than a few years is a mistake, and a negative one would relock at once anyway.
    const int64_t nTimeout = std::clamp<int64_t>(params[1].get_int64(), 0, MAX_UNLOCK_SECONDS);
    const bool fForMixingOnly = params.size() > 2 && params[2].get_bool();

    // A passphrase kept in KeePass is fetched over the network: before the wallet lock is taken.
    SecureString strPassphrase;
    // A stored "keepass" would only send the wallet back to KeePass, under its lock.
    const bool fResolved = ResolveWalletPassphrase(strGiven, strPassphrase, "CWallet::Unlock") &&
                           !IsReservedWalletPassphrase(strPassphrase);

    uint64_t nUnlockId = 0;
    {
        WalletLocks walletLocks(wallet);
        if (fForMixingOnly && !wallet.IsLocked(true) && wallet.IsLocked())
            throw BuildJSONRPCError(RPCERR_WALLET_ALREADY_UNLOCKED, "Error: Wallet is already unlocked for mixing only.");
        if (!wallet.IsLocked())
            throw BuildJSONRPCError(RPCERR_WALLET_ALREADY_UNLOCKED, "Error: Wallet is already fully unlocked.");
        bool fOtherMasterKey = false;
        if (!fResolved ||
            !wallet.UnlockWithPassphrase(strPassphrase, fForMixingOnly, GetTime() + nTimeout, &nUnlockId, &fOtherMasterKey)) {
            if (fOtherMasterKey)
                throw BuildJSONRPCError(RPCERR_WALLET_PASSPHRASE_INCORRECT,
                                        "Error: The wallet passphrase entered was incorrect: it opens a master key "
                                        "under which only a few of the wallet's keys decrypt (the file holds keys "
                                        "under another master key).");
            throw BuildJSONRPCError(RPCERR_WALLET_PASSPHRASE_INCORRECT, "Error: The wallet passphrase entered was incorrect.");
        }

        (void)wallet.TopUpKeyPool();
    }
    // Armed without the wallet's locks: replacing the previous relock timer waits for it when it
    // is firing on the HTTP thread, and the status handlers it calls may take them.
    CWallet* pwallet = &wallet;
    try {
        ScheduleRPCTimer(RELOCK_TIMER, [pwallet, nUnlockId] { RelockWallet(pwallet, nUnlockId); }, nTimeout);
    } catch (...) {
        // An unlock without its relock would last until the node stops: the caller is told it failed,
        // so the wallet is as locked as that says.
        RelockWallet(pwallet, nUnlockId);
        throw;
    }
    return NullUniValue;
}

UniValue walletpassphrasechange(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    CWallet& wallet = *pwalletMain;
    if (wallet.IsEncrypted() && (fHelp || params.size() != 2))
        throw std::runtime_error(
            "walletpassphrasechange \"oldpassphrase\" \"newpassphrase\"\n"
            "\nChanges the wallet passphrase from 'oldpassphrase' to 'newpassphrase'.\n"
            "\nArguments:\n"
            "1. \"oldpassphrase\"      (string) The current passphrase\n"
            "2. \"newpassphrase\"      (string) The new passphrase\n"
            "\nExamples:\n" +
            FormatCliHelpExample("walletpassphrasechange", "\"old one\" \"new one\"") +
            FormatRpcHelpExample("walletpassphrasechange", "\"old one\", \"new one\""));

    if (fHelp) {
        WalletLocks walletLocks(wallet);
        return true;
    }
    if (!wallet.IsEncrypted())
        throw BuildJSONRPCError(RPCERR_WALLET_WRONG_ENC_STATE,
                                "Error: running with an unencrypted wallet, but walletpassphrasechange was called.");
    const SecureString strGivenOld = PassphraseParam(params[0]);
    const SecureString strNew = PassphraseParam(params[1]);
    if (strGivenOld.empty() || strNew.empty())
        throw std::runtime_error("walletpassphrasechange <oldpassphrase> <newpassphrase>\n"
                                 "Changes the wallet passphrase from <oldpassphrase> to <newpassphrase>.");

    SecureString strOld;
    const bool fResolved = ResolveWalletPassphrase(strGivenOld, strOld, "CWallet::ChangeWalletPassphrase --") &&
                           !IsReservedWalletPassphrase(strOld);

    WalletLocks walletLocks(wallet);
    std::string why;
    if (!fResolved || !wallet.ChangeWalletPassphrase(strOld, strNew, &why)) {
        if (!why.empty()) throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "Error: " + why);
        throw BuildJSONRPCError(RPCERR_WALLET_PASSPHRASE_INCORRECT, "Error: The wallet passphrase entered was incorrect.");
    }
    return NullUniValue;
}

UniValue walletlock(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    CWallet& wallet = *pwalletMain;
    if (wallet.IsEncrypted() && (fHelp || params.size() != 0))
        throw std::runtime_error(
            "walletlock\n"
            "\nRemoves the wallet encryption key from memory, locking the wallet.\n"
            "After calling this method, you will need to call walletpassphrase again\n"
            "before being able to call any methods which require the wallet to be unlocked.\n"
            "\nExamples:\n"
            "\nSet the passphrase for 2 minutes to perform a transaction\n" +
            FormatCliHelpExample("walletpassphrase", "\"go lamp tundra\" 120") +
            "\nPerform a send (requires passphrase set)\n" +
            FormatCliHelpExample("sendtoaddress", "\"XwnLY9Tf7Zsef8gMGL2fhWA9ZmMjt4KPwg\" 1.0") +
            "\nClear the passphrase since we are done before 2 minutes is up\n" + FormatCliHelpExample("walletlock", "") +
            "\nAs json rpc call\n" + FormatRpcHelpExample("walletlock", ""));

    WalletLocks walletLocks(wallet);
    if (fHelp) return true;
    if (!wallet.IsEncrypted())
        throw BuildJSONRPCError(RPCERR_WALLET_WRONG_ENC_STATE,
                                "Error: running with an unencrypted wallet, but walletlock was called.");
    // The pending relock stays: the lock ends its unlock, so when it fires it finds a later unlock
    // (or none) and leaves it alone. Cancelling it here could take a later unlock's relock instead.
    wallet.Lock(false);
    return NullUniValue;
}

UniValue backupwallet(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    CWallet& wallet = *pwalletMain;
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "backupwallet \"destination\"\n"
            "\nSafely copies wallet.dat to destination, which can be a directory or a path with filename.\n"
            "\nArguments:\n"
            "1. \"destination\"   (string) The destination directory or file\n" +
            RELATIVE_PATH_HELP +
            "\nExamples:\n" +
            FormatCliHelpExample("backupwallet", "\"backup.dat\"") + FormatRpcHelpExample("backupwallet", "\"backup.dat\""));

    WalletLocks walletLocks(wallet);
    const std::string strDest = ParseWalletSidePath(params[0]);
    std::string why;
    if (!BackupWalletFile(wallet, strDest, DEFAULT_BACKUP_WAIT, &why))
        throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "Error: Wallet backup failed! (" + why + ")");
    return NullUniValue;
}

UniValue getwalletinfo(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "getwalletinfo\n"
            "Returns an object containing various wallet state info.\n"
            "\nResult:\n"
            "{\n"
            "  \"walletversion\": xxxxx,     (numeric) the wallet version\n"
            "  \"balance\": xxxxxxx,         (numeric) the total confirmed balance of the wallet in " +
            CURRENCY_UNIT +
            "\n"
            "  \"unconfirmed_balance\": xxx, (numeric) the total unconfirmed balance of the wallet in " +
            CURRENCY_UNIT +
            "\n"
            "  \"immature_balance\": xxxxxx, (numeric) the total immature balance of the wallet in " +
            CURRENCY_UNIT +
            "\n"
            "  \"locked_balance\": xxxxxx,   (numeric) the total locked balance of the wallet in " +
            CURRENCY_UNIT +
            "\n"
            "  \"txcount\": xxxxxxx,         (numeric) the total number of transactions in the wallet\n"
            "  \"keypoololdest\": xxxxxx,    (numeric) the timestamp (seconds since GMT epoch) of the oldest "
            "pre-generated key in the key pool\n"
            "  \"keypoolsize\": xxxx,        (numeric) how many new keys are pre-generated (only counts external keys)\n"
            "  \"keypoolsize_hd_internal\": xxxx, (numeric) how many new keys are pre-generated for internal use (used "
            "for change outputs, only appears if the wallet is using this feature, otherwise external keys are used)\n"
            "  \"keys_left\": xxxx,          (numeric) how many new keys are left since last automatic backup\n"
            "  \"unlocked_until\": ttt,      (numeric) the timestamp in seconds since epoch (midnight Jan 1 1970 GMT) "
            "at which the wallet's unlock ends, whatever it allows (unlocked_for says what: a mixing-only unlock "
            "allows no transfers), or 0 if the wallet is locked\n"
            "  \"unlocked_for\": \"xxx\",    (string) what the unlock allows: \"all\" (spending, signing and key "
            "export), \"mixing\" (mixing only: spending, signing and key export are refused as while locked) or "
            "\"none\" (locked); present, like unlocked_until, only when the wallet is encrypted\n"
            "  \"rescan_height\": xxxx,      (numeric) the next block the rescan for keys an unlock derived again "
            "reads; present only while it runs, and until then the balance may lack what those keys were paid\n"
            "  \"paytxfee\": x.xxxx,         (numeric) the transaction fee configuration, set in " +
            CURRENCY_UNIT +
            "/KB\n"
            "  \"hdchainid\": \"<hash>\",      (string) the ID of the HD chain\n"
            "  \"hdaccountcount\": xxx,      (numeric) how many accounts of the HD chain are in this wallet\n"
            "    [\n"
            "      {\n"
            "      \"hdaccountindex\": xxx,         (numeric) the index of the account\n"
            "      \"hdexternalkeyindex\": xxxx,    (numeric) current external childkey index\n"
            "      \"hdinternalkeyindex\": xxxx,    (numeric) current internal childkey index\n"
            "      }\n"
            "      ,...\n"
            "    ]\n"
            "}\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getwalletinfo", "") + FormatRpcHelpExample("getwalletinfo", ""));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);
    CHDChain hdChainCurrent;
    const bool fHD = wallet.GetHDChain(hdChainCurrent);
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("walletversion", wallet.GetWalletVersion());
    obj.pushKV("balance", FormatAmountValue(wallet.GetAvailableBalance()));
    obj.pushKV("unconfirmed_balance", FormatAmountValue(wallet.GetPendingBalance()));
    obj.pushKV("immature_balance", FormatAmountValue(wallet.GetImmatureTotal()));
    obj.pushKV("locked_balance", FormatAmountValue(wallet.GetLockedBalance()));
    obj.pushKV("txcount", static_cast<int64_t>(wallet.WalletTxCount()));
    obj.pushKV("keypoololdest", wallet.OldestKeyPoolTime());
    obj.pushKV("keypoolsize", static_cast<int64_t>(wallet.ExternalKeyPoolSize()));
    if (fHD) obj.pushKV("keypoolsize_hd_internal", static_cast<int64_t>(wallet.InternalKeyPoolSize()));
    obj.pushKV("keys_left", wallet.nKeysLeftSinceAutoBackup.load());
    if (wallet.IsEncrypted()) {
        obj.pushKV("unlocked_until", wallet.GetUnlockTerm().nUntil);
        // A mixing-only unlock has a term too, yet refuses what a script unlocks for.
        obj.pushKV("unlocked_for", wallet.IsLocked(true) ? "none" : wallet.IsLocked() ? "mixing" : "all");
    }
    if (const CBlockIndex* pindexNext = wallet.KeyRescanNext(); pindexNext != nullptr && wallet.IsKeyRescanRunning())
        obj.pushKV("rescan_height", pindexNext->nHeight);
    obj.pushKV("paytxfee", FormatAmountValue(userFeeRate.load().FeeForSize(1000)));
    if (fHD) {
        obj.pushKV("hdchainid", hdChainCurrent.GetID().ToHex());
        const size_t nAccounts = hdChainCurrent.CountAccounts();
        obj.pushKV("hdaccountcount", static_cast<int64_t>(nAccounts));
        UniValue accounts(UniValue::VARR);
        for (size_t i = 0; i < nAccounts; ++i) {
            CHDAccount acc;
            UniValue account(UniValue::VOBJ);
            account.pushKV("hdaccountindex", static_cast<int64_t>(i));
            if (hdChainCurrent.GetAccount(static_cast<uint32_t>(i), acc)) {
                account.pushKV("hdexternalkeyindex", static_cast<int64_t>(acc.nExternalChainCounter));
                account.pushKV("hdinternalkeyindex", static_cast<int64_t>(acc.nInternalChainCounter));
            } else {
                account.pushKV("error", FormatToString("account %d is missing", i));
            }
            accounts.push_back(account);
        }
        obj.pushKV("hdaccounts", accounts);
    }
    return obj;
}

UniValue settxfee(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1)
        throw std::runtime_error("settxfee amount\n"
                                 "\nSet the transaction fee per kB. Overwrites the paytxfee parameter.\n"
                                 "\nArguments:\n"
                                 "1. amount         (numeric or sting, required) The transaction fee in " +
                                 CURRENCY_UNIT +
                                 "/KB\n"
                                 "\nResult\n"
                                 "true|false        (boolean) Returns true if successful\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("settxfee", "0.00001") + FormatRpcHelpExample("settxfee", "0.00001"));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);
    const CAmount nAmount = ParseRPCAmount(params[0]);
    userFeeRate = CFeePerKb(nAmount, 1000);
    return true;
}

UniValue keepass(const UniValue& params, bool fHelp)
{
    std::string strCommand;
    if (params.size() >= 1) strCommand = params[0].get_str();
    if (fHelp || (strCommand != "genkey" && strCommand != "init" && strCommand != "setpassphrase"))
        throw std::runtime_error("keepass <genkey|init|setpassphrase>\n");

    if (strCommand == "genkey") {
        SecureString result("Generated Key: ");
        result += CKeePassIntegrator::newKeyBase64();
        return SecureText(result);
    }
    if (strCommand == "init") {
        std::string strId;
        SecureString strKeyText;
        theKeePassIntegrator.rpcAssociate(strId, strKeyText);
        SecureString result("Association successful. Id: ");
        result += SecureString(strId.begin(), strId.end());
        result += " - Key: ";
        result += strKeyText;
        return SecureText(result);
    }
    if (params.size() != 2) return "setlogin: invalid number of parameters. Requires a passphrase";
    const SecureString strPassphrase(params[1].get_str().c_str());
    theKeePassIntegrator.storePassphrase(strPassphrase);
    return "setlogin: Updated credentials.";
}
