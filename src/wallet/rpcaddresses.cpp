// The commands that hand out, label and sign with the wallet's addresses.

#include <wallet/rpcwallet.h>

#include <key/base58.h>
#include <key/messagesigner.h>
#include <node/chainstate.h>
#include <rpc/multisig.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/ismine.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>
#include <zaplock/zaplock.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Serves wallet RPC commands that all act on the one global pwalletMain. Each command first checks
// that a wallet is available, then throws its help text as a runtime_error, and only then takes
// WalletLocks, which it holds until it returns. New addresses come from the key pool, and their
// account names live in the address book, which the account commands read and rewrite. Failures
// met after the help check are thrown with an RPC error code through BuildJSONRPCError. The two
// commands that need secrets, keypoolrefill and signmessage, also call RequireUnlockedWallet
// before they touch any key.
const std::string EXAMPLE_KEY_ADDRESS = "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\"";

// Marked noreturn because callers go on to use the key straight after the call: control must not
// come back with an unfilled CPubKey.
[[noreturn]] void ThrowKeypoolRanOut()
{
    throw BuildJSONRPCError(RPCERR_WALLET_KEYPOOL_RAN_OUT, "Error: Keypool ran out, please call keypoolrefill first");
}

/** Tops the pool up first while it can: a locked wallet still hands out the keys left in it. */
void TopUpIfUnlocked(CWallet& wallet)
{
    // The result of the top-up is dropped on purpose. What counts is whether a key can be taken
    // afterwards, and the caller checks that itself and throws when none is left.
    if (!wallet.IsLocked(true)) (void)wallet.TopUpKeyPool();
}

} // namespace

// Takes a key from the pool, files its hash in the address book under the account with the purpose
// "receive", and returns that hash as a Base58 address. The private key is neither needed nor
// shown, so this also works on a locked wallet while the pool lasts.
UniValue getnewaddress(const UniValue& params, bool fHelp)
{
    // This check must stay first: everything below it, in some commands even the help text, may
    // dereference pwalletMain. A false result ends the command with a null answer.
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getnewaddress ( \"account\" )\n"
            "\nReturns a new Vesk address for receiving payments.\n"
            "If 'account' is specified (DEPRECATED), it is added to the address book \n"
            "so payments received with the address will be credited to 'account'.\n"
            "\nArguments:\n"
            "1. \"account\"        (string, optional) DEPRECATED. The account name for the address to be linked to. If not "
            "provided, the default account \"\" is used. It can also be set to the empty string \"\" to represent the default "
            "account. The account does not need to exist, it will be created if there is no account by the given name.\n"
            "\nResult:\n"
            "\"veskaddress\"    (string) The new vesk address\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getnewaddress", "") + FormatRpcHelpExample("getnewaddress", ""));

    CWallet& wallet = *pwalletMain;
    // The lock object needs its name: an unnamed temporary would be destroyed at the end of this
    // statement, and the pool and address book would then be used without the locks.
    WalletLocks walletLocks(wallet);

    // Parsed before the pool is touched, so an error thrown over the account name costs no key. A
    // missing argument becomes the empty string, the default account.
    const std::string strAccount = params.size() > 0 ? ParseAccountName(params[0]) : std::string();
    TopUpIfUnlocked(wallet);
    CPubKey newKey;
    // The false asks for a receiving key, where getrawchangeaddress passes true for change. With
    // the wallet locked and three keys left, three calls succeed and the fourth ends in the
    // keypool error.
    if (!wallet.TakeKeyFromPool(newKey, false)) ThrowKeypoolRanOut();
    const CKeyID keyID = newKey.GetID();
    // The entry is what tells a receiving address from change, so when it cannot be written the
    // caller gets an error and not the address.
    if (!wallet.SetAddressBookEntry(keyID, strAccount, "receive"))
        throw BuildJSONRPCError(RPCERR_DATABASE_ERROR, "database error");
    return CBase58Address(CTxDestination(keyID)).ToString();
}

// Unlike getnewaddress, this asks AccountReceivingAddress for the account's current address: the
// false means no new one is forced. setaccount passes true to the same function when it has to
// move an account on to a fresh address.
UniValue getaccountaddress(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getaccountaddress \"account\"\n"
            "\nDEPRECATED. Returns the current Vesk address for receiving payments to this account.\n"
            "\nArguments:\n"
            "1. \"account\"       (string, required) The account name for the address. It can also be set to the empty "
            "string \"\" to represent the default account. The account does not need to exist, it will be created and a new "
            "address created  if there is no account by the given name.\n"
            "\nResult:\n"
            "\"veskaddress\"   (string) The account vesk address\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getaccountaddress", "") + FormatCliHelpExample("getaccountaddress", "\"\"") +
            FormatCliHelpExample("getaccountaddress", "\"myaccount\"") +
            FormatRpcHelpExample("getaccountaddress", "\"myaccount\""));

    WalletLocks walletLocks(*pwalletMain);
    return AccountReceivingAddress(ParseAccountName(params[0]), false).ToString();
}

// Hands out a key from the change side of the pool and leaves the address book alone, so the
// wallet goes on treating the address as change.
UniValue getrawchangeaddress(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getrawchangeaddress\n"
            "\nReturns a new Vesk address, for receiving change.\n"
            "This is for use with raw transactions, NOT normal use.\n"
            "\nResult:\n"
            "\"address\"    (string) The address\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getrawchangeaddress", "") + FormatRpcHelpExample("getrawchangeaddress", ""));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);

    TopUpIfUnlocked(wallet);
    // The key is taken in two steps, reserved here and made permanent by KeepReserved below. If no
    // key can be reserved, the throw comes before anything is kept.
    CReserveKey reserveKey(&wallet);
    CPubKey changeKey;
    if (!reserveKey.GetReservedKey(changeKey, true)) ThrowKeypoolRanOut();
    // Kept for good, with no address-book entry: change is told apart by having none.
    reserveKey.KeepReserved();
    return CBase58Address(CTxDestination(changeKey.GetID())).ToString();
}

// Moves one of the wallet's own addresses to another account. The old account is looked after
// first and the new name is written last, because the write replaces the name the first step
// depends on.
UniValue setaccount(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "setaccount \"veskaddress\" \"account\"\n"
            "\nDEPRECATED. Sets the account associated with the given address.\n"
            "\nArguments:\n"
            "1. \"veskaddress\"  (string, required) The vesk address to be associated with an account.\n"
            "2. \"account\"      (string, required) The account to assign the address to.\n"
            "\nExamples:\n" +
            FormatCliHelpExample("setaccount", EXAMPLE_KEY_ADDRESS + " \"tabby\"") +
            FormatRpcHelpExample("setaccount", EXAMPLE_KEY_ADDRESS + ", \"tabby\""));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);

    // No validity check follows, so this relies on ParseVeskAddress to throw on a malformed
    // address.
    const CBase58Address address = ParseVeskAddress(params[0]);
    const std::string strAccount = params.size() > 1 ? ParseAccountName(params[1]) : std::string();
    const CTxDestination dest = address.GetDestination();
    // Only OWNERSHIP_NO is refused; any other degree of ownership may be given an account. An
    // address the wallet does not own at all cannot be labelled through this command.
    if (IsMineDestination(wallet, dest) == OWNERSHIP_NO)
        throw BuildJSONRPCError(RPCERR_MISC_ERROR, "setaccount can only be used with own address");

    CAddressBookRecord entry;
    // Must run before the entry is overwritten, since entry.name still holds the old account here.
    // Say address A is the current one of "shop" and is moved to "rent": "shop" is given a new
    // receiving address, then A is written under "rent". An address with no entry yet has no old
    // account, so the step is skipped.
    if (wallet.GetAddressBookEntry(dest, entry)) {
        // The old account must not keep receiving on an address that now belongs to another.
        if (AccountReceivingAddress(entry.name, false).ToString() == address.ToString())
            (void)AccountReceivingAddress(entry.name, true);
    }
    if (!wallet.SetAddressBookEntry(dest, strAccount, "receive"))
        throw BuildJSONRPCError(RPCERR_DATABASE_ERROR, "database error");
    return NullUniValue;
}

// Looks the address up in the address book with no test of ownership, so a labelled address of
// someone else is answered too.
UniValue getaccount(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getaccount \"veskaddress\"\n"
            "\nDEPRECATED. Returns the account associated with the given address.\n"
            "\nArguments:\n"
            "1. \"veskaddress\"  (string, required) The vesk address for account lookup.\n"
            "\nResult:\n"
            "\"accountname\"        (string) the account address\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getaccount", EXAMPLE_KEY_ADDRESS) + FormatRpcHelpExample("getaccount", EXAMPLE_KEY_ADDRESS));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);

    const CBase58Address address = ParseVeskAddress(params[0]);
    CAddressBookRecord entry;
    if (wallet.GetAddressBookEntry(address.GetDestination(), entry)) return entry.name;
    // An address with no entry gives the same empty string as one in the default account; a caller
    // cannot tell the two apart from this answer.
    return std::string();
}

// Lists the address-book destinations filed under exactly one account. When there are none the
// result is an empty array, not an error.
UniValue getaddressesbyaccount(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getaddressesbyaccount \"account\"\n"
            "\nDEPRECATED. Returns the list of addresses for the given account.\n"
            "\nArguments:\n"
            "1. \"account\"  (string, required) The account name.\n"
            "\nResult:\n"
            "[                     (json array of string)\n"
            "  \"veskaddress\"  (string) a vesk address associated with the given account\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getaddressesbyaccount", "\"tabby\"") +
            FormatRpcHelpExample("getaddressesbyaccount", "\"tabby\""));

    WalletLocks walletLocks(*pwalletMain);

    const std::string strAccount = ParseAccountName(params[0]);
    UniValue result(UniValue::VARR);
    for (const CTxDestination& dest : pwalletMain->AddressesOfAccount(strAccount))
        result.push_back(CBase58Address(dest).ToString());
    return result;
}

// Builds the redeem script from the required count and the keys, stores it in the wallet, and
// labels the address derived from its hash. Storing the script matters because the address holds
// only the hash, from which the script cannot be recovered.
UniValue addmultisigaddress(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 2 || params.size() > 3)
        throw std::runtime_error(
            "addmultisigaddress nrequired [\"key\",...] ( \"account\" )\n"
            "\nAdd a nrequired-to-sign multisignature address to the wallet.\n"
            "Each key is a Vesk address or hex-encoded public key.\n"
            "If 'account' is specified (DEPRECATED), assign address to that account.\n"
            "\nArguments:\n"
            "1. nrequired        (numeric, required) The number of required signatures out of the n keys or addresses.\n"
            "2. \"keysobject\"   (string, required) A json array of vesk addresses or hex-encoded public keys\n"
            "     [\n"
            "       \"address\"  (string) vesk address or hex-encoded public key\n"
            "       ...,\n"
            "     ]\n"
            "3. \"account\"      (string, optional) DEPRECATED. An account to assign the addresses to.\n"
            "\nResult:\n"
            "\"veskaddress\"  (string) A vesk address associated with the keys.\n"
            "\nExamples:\n"
            "\nAdd a multisig address from 2 addresses\n" +
            FormatCliHelpExample("addmultisigaddress",
                                 "2 \"[\\\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\\\",\\\"yNSZ9Y4Nxh13oJB3G8EHZtkZt249yRV3rJ\\\"]\"") +
            "\nAs json rpc call\n" +
            FormatRpcHelpExample("addmultisigaddress",
                                 "2, \"[\\\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\\\",\\\"yNSZ9Y4Nxh13oJB3G8EHZtkZt249yRV3rJ\\\"]\""));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);

    const std::string strAccount = params.size() > 2 ? ParseAccountName(params[2]) : std::string();
    // A key given as an address is only a hash, so its full public key has to be found in this
    // wallet; one given in hex already carries it. For a 2-of-2 made from two addresses, the
    // wallet must therefore know both public keys.
    const CScript inner = BuildMultisigRedeemScript(
        params, [&wallet](const CKeyID& id, CPubKey& pubkey) { return wallet.LookupPubKey(id, pubkey); });
    // The identifier is a hash of the whole redeem script, so building the same script again leads
    // to the same address.
    const CScriptID innerID(inner);
    // A script the store already holds is no failure: the address is the same.
    (void)wallet.AddCScript(inner);
    // Filed with the purpose "send", where getnewaddress and setaccount use "receive". The name is
    // passed on repeated calls too: leaving the account out passes the empty name.
    if (!wallet.SetAddressBookEntry(innerID, strAccount, "send"))
        throw BuildJSONRPCError(RPCERR_DATABASE_ERROR, "database error");
    return CBase58Address(CTxDestination(innerID)).ToString();
}

// Joins three wallet views: the address groupings, the balance of each address and the address
// book. The answer nests three levels deep: the list, its groups, and one small array per address.
UniValue listaddressgroupings(const UniValue& params, bool fHelp)
{
    (void)params;
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp)
        throw std::runtime_error(
            "listaddressgroupings\n"
            "\nLists groups of addresses which have had their common ownership\n"
            "made public by common use as inputs or as the resulting change\n"
            "in past transactions\n"
            "\nResult:\n"
            "[\n"
            "  [\n"
            "    [\n"
            "      \"veskaddress\",     (string) The vesk address\n"
            "      amount,                 (numeric) The amount in VESK\n"
            "      \"account\"             (string, optional) The account (DEPRECATED)\n"
            "    ]\n"
            "    ,...\n"
            "  ]\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            FormatCliHelpExample("listaddressgroupings", "") + FormatRpcHelpExample("listaddressgroupings", ""));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);

    // Computed once before the loops and reused for every address. The locks stay held throughout,
    // so the balances and the groupings describe the same wallet state.
    const std::map<CTxDestination, CAmount> balances = wallet.GetAddressBalances();
    UniValue result(UniValue::VARR);
    for (const std::set<CTxDestination>& grouping : wallet.GetAddressGroupings()) {
        UniValue group(UniValue::VARR);
        for (const CTxDestination& dest : grouping) {
            UniValue entry(UniValue::VARR);
            entry.push_back(CBase58Address(dest).ToString());
            const auto balance = balances.find(dest);
            // An address without an entry in the balance map is listed with an amount of 0 rather
            // than left out.
            entry.push_back(FormatAmountValue(balance == balances.end() ? 0 : balance->second));
            CAddressBookRecord book;
            // The third element appears only when the address has an address-book entry, so a row
            // has two or three elements and readers must check its length. An entry with an empty
            // name still adds an empty string.
            if (wallet.GetAddressBookEntry(dest, book)) entry.push_back(book.name);
            group.push_back(entry);
        }
        result.push_back(group);
    }
    return result;
}

// Fills the key pool up to a requested size, then judges success by counting the keys in the pool
// rather than by what the top-up returns.
UniValue keypoolrefill(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    // The help text prints the wallet's own pool target as the default, so even asking for help
    // needs a loaded wallet here.
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "keypoolrefill ( newsize )\n"
            "\nFills the keypool." +
            PassphraseHelpNote() +
            "\nArguments\n"
            "1. newsize     (numeric, optional, default=" +
            std::to_string(pwalletMain->KeyPoolTarget()) +
            ") The new keypool size\n"
            "\nExamples:\n" +
            FormatCliHelpExample("keypoolrefill", "") + FormatRpcHelpExample("keypoolrefill", ""));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);

    // The size is judged before the lock state, so a bad size says so on a locked wallet too.
    unsigned int nSize = 0;
    // Without an argument nSize stays 0, and the choice of size is left to TopUpKeyPool.
    if (params.size() > 0) {
        const int nParam = params[0].get_int();
        // Negative values must go before the conversion to unsigned below: -1 would turn into
        // 4294967295.
        if (nParam < 0) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, expected valid size.");
        // Each key is derived and written while the wallet is locked for everyone else.
        if (nParam > static_cast<int>(MAX_KEYPOOL_SIZE))
            throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                                    FormatToString("Invalid parameter, size must be at most %d.", MAX_KEYPOOL_SIZE));
        // The value is now between 0 and MAX_KEYPOOL_SIZE. As it came from an int, doubling it
        // further down still fits in 32 unsigned bits.
        nSize = static_cast<unsigned int>(nParam);
    }
    // Has to come before the top-up, whose result is ignored: a locked wallet is thus reported as
    // locked and not as a failed refill.
    RequireUnlockedWallet();
    (void)wallet.TopUpKeyPool(nSize);
    // A deterministic wallet fills its receiving and its change pool.
    const unsigned int nNeeded = wallet.HasHDChain() ? nSize * 2 : nSize;
    // Both pools are counted together. With newsize 100 a deterministic wallet must end with at
    // least 200 keys and any other with 100; a pool that already holds more passes as well.
    if (static_cast<unsigned int>(wallet.ExternalKeyPoolSize() + wallet.InternalKeyPoolSize()) < nNeeded)
        throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "Error refreshing keypool.");
    return NullUniValue;
}

// Goes from address to key hash to private key to signature, with a separate error for each step
// so the caller can tell which one failed. Only the signature leaves the command, never the key.
UniValue signmessage(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 2)
        throw std::runtime_error(
            "signmessage \"veskaddress\" \"message\"\n"
            "\nSign a message with the private key of an address" +
            PassphraseHelpNote() +
            "\n"
            "\nArguments:\n"
            "1. \"veskaddress\"  (string, required) The vesk address to use for the private key.\n"
            "2. \"message\"         (string, required) The message to create a signature of.\n"
            "\nResult:\n"
            "\"signature\"          (string) The signature of the message encoded in base 64\n"
            "\nExamples:\n"
            "\nUnlock the wallet for 30 seconds\n" +
            FormatCliHelpExample("walletpassphrase", "\"mypassphrase\" 30") +
            "\nCreate the signature\n" +
            FormatCliHelpExample("signmessage", EXAMPLE_KEY_ADDRESS + " \"my message\"") +
            "\nVerify the signature\n" +
            FormatCliHelpExample("verifymessage", EXAMPLE_KEY_ADDRESS + " \"signature\" \"my message\"") +
            "\nAs json rpc\n" +
            FormatRpcHelpExample("signmessage", EXAMPLE_KEY_ADDRESS + ", \"my message\""));

    CWallet& wallet = *pwalletMain;
    WalletLocks walletLocks(wallet);

    // Checked before the arguments are read, the reverse of keypoolrefill: on a locked wallet a
    // bad address is reported only after unlocking.
    RequireUnlockedWallet();
    const std::string strAddress = params[0].get_str();
    const std::string strMessage = params[1].get_str();
    const CBase58Address address(strAddress);
    if (!address.IsValid()) throw BuildJSONRPCError(RPCERR_TYPE_ERROR, "Invalid address");
    CKeyID keyID;
    // A valid address may still stand for a script, such as one from addmultisigaddress. That has
    // no single key to sign with, so it is refused here.
    if (!address.GetKeyId(keyID)) throw BuildJSONRPCError(RPCERR_TYPE_ERROR, "Address does not refer to key");
    CKey key;
    // Reached with a well-formed key address whose private key the wallet cannot supply, for
    // example an address that belongs to someone else.
    if (!wallet.GetKey(keyID, key)) throw BuildJSONRPCError(RPCERR_WALLET_ERROR, "Private key not available");
    std::vector<unsigned char> vchSig;
    if (!CMessageSignature::SignMessage(strMessage, vchSig, key))
        throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Sign failed");
    // The signature is raw bytes, so it is encoded as Base64 to travel as a JSON string and be
    // pasted into verifymessage.
    return EncodeBase64Bytes(vchSig.data(), vchSig.size());
}
