/*
 * Answers RPC commands about the node, addresses, signed messages and the address index, throwing
 * the help text when help is asked for or the parameter count is wrong. Wallet data arrives
 * through two lookup functions that may be absent, so the node and address answers shrink when
 * there is no wallet. The address index commands share one path: ParseAddressIndexAddresses turns
 * address text into hash and type pairs, an index or the mempool is read with them, and
 * AddressFromIndexKey turns keys back into text where the answer names an address. getinfo,
 * validateaddress and setmocktime take g_chainLock themselves; the index commands do not take it
 * here.
 */
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <key/messagesigner.h>
#include <key/pubkey.h>
#include <mempool/txmempool.h>
#include <net/net.h>
#include <net/netbase.h>
#include <node/chainstate.h>
#include <node/indexqueries.h>
#include <node/txlookup.h>
#include <policy/policy.h>
#include <primitives/script.h>
#include <rpc/blockchain.h>
#include <rpc/commands.h>
#include <rpc/multisig.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <rpc/walletview.h>
#include <script/standard.h>
#include <storage/blocktree.h>
#include <storage/forkrecords.h>
#include <util/args.h>
#include <util/clientversion.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/timedata.h>
#include <util/tinyformat.h>
#include <util/warnings.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace {

constexpr int GETINFO_CLIENT_VERSION = NODE_CLIENT_VERSION;
constexpr int GETINFO_PROTOCOL_VERSION = PEER_PROTOCOL_VERSION;

// The debug command replaces the category list and the switch together, so a reader sees one
// consistent pair.
Mutex g_debugCommandMutex;

// Builds the part of the validateaddress answer that depends on the kind of address; the caller
// merges it into its own object. A null wallet is allowed and leaves just "isscript". A
// destination that is neither a key hash nor a script hash gives an empty object, so the merge
// then adds nothing.
UniValue AddressDetailsToJSON(const CTxDestination& dest, const CWalletAddressInfo* wallet)
{
    UniValue obj(UniValue::VOBJ);
    // Without a wallet no key or redeem script is known, so only the kind is told.
    if (std::get_if<CKeyID>(&dest)) {
        obj.pushKV("isscript", false);
        // The pointer is tested before the flag, since it is null when no wallet answered. The
        // flag matters too: a wallet can answer for an address without having its public key, and
        // the address itself holds just a hash of that key, from which the key cannot be
        // recovered.
        if (wallet && wallet->fHavePubKey) {
            obj.pushKV("pubkey", ToHex(wallet->pubkey.begin(), wallet->pubkey.end()));
            obj.pushKV("iscompressed", wallet->pubkey.IsCompressed());
        }
    } else if (std::get_if<CScriptID>(&dest)) {
        obj.pushKV("isscript", true);
        // A script address carries just the hash of its redeem script, so the script, its type and
        // its addresses can be shown when the wallet holds the script itself and not otherwise.
        if (wallet && wallet->fHaveRedeemScript) {
            const CScript& script = wallet->redeemScript;
            OutputType type;
            std::vector<CTxDestination> addresses;
            int nRequired = 0;
            (void)ExtractScriptDestinations(script, type, addresses, nRequired);
            obj.pushKV("script", GetOutputTypeName(type));
            obj.pushKV("hex", ToHex(script.begin(), script.end()));
            UniValue a(UniValue::VARR);
            for (const CTxDestination& addr : addresses) a.push_back(CBase58Address(addr).ToString());
            obj.pushKV("addresses", a);
            // The number of required signatures is told for a multisig script alone. For a 2-of-3
            // script the three keys appear under "addresses" and this field is 2, which the
            // address list by itself could not tell.
            if (type == OUTPUT_MULTISIG) obj.pushKV("sigsrequired", nRequired);
        }
    }
    return obj;
}

} // namespace

// Gathers the answer from the wallet summary, the chain tip, the network and the fee settings.
// Fields that depend on a wallet or on the connection manager are left out when these are absent,
// so a caller must not count on them being there; "paytxfee" stays and reads zero without a
// wallet.
UniValue getinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getinfo\n"
                                 "Returns an object containing various state info.\n"
                                 "\nResult:\n"
                                 "{\n"
                                 "  \"version\": xxxxx,           (numeric) the server version\n"
                                 "  \"protocolversion\": xxxxx,   (numeric) the protocol version\n"
                                 "  \"walletversion\": xxxxx,     (numeric) the wallet version\n"
                                 "  \"balance\": xxxxxxx,         (numeric) the total vesk balance of the wallet\n"
                                 "  \"locked_balance\": xxxxxxx,  (numeric) the vesk of the wallet still time-locked\n"
                                 "  \"quelmix_balance\": xxxxxx,  (numeric) the mixed vesk of the wallet\n"
                                 "  \"blocks\": xxxxxx,           (numeric) the current number of blocks processed in the server\n"
                                 "  \"timeoffset\": xxxxx,        (numeric) the time offset\n"
                                 "  \"connections\": xxxxx,       (numeric) the number of connections\n"
                                 "  \"proxy\": \"host:port\",     (string, optional) the proxy used by the server\n"
                                 "  \"difficulty\": xxxxxx,       (numeric) the current difficulty\n"
                                 "  \"testnet\": true|false,      (boolean) if the server is using testnet or not\n"
                                 "  \"keypoololdest\": xxxxxx,    (numeric) the timestamp of the oldest pre-generated key in the key pool\n"
                                 "  \"keypoolsize\": xxxx,        (numeric) how many new keys are pre-generated\n"
                                 "  \"paytxfee\": x.xxxx,         (numeric) the transaction fee set in VESK/kB\n"
                                 "  \"relayfee\": x.xxxx,         (numeric) minimum relay fee for non-free transactions in VESK/kB\n"
                                 "  \"errors\": \"...\"           (string) any error messages\n"
                                 "}\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("getinfo", "") + FormatRpcHelpExample("getinfo", ""));
    // Held until the answer is complete, so that "blocks" and "difficulty" describe the same tip.
    // Taken block by block around the single reads, a new block could arrive between them and the
    // two would disagree.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CProxySetting proxy;
    GetNetworkProxy(NET_IPV4, proxy);
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("version", GETINFO_CLIENT_VERSION);
    obj.pushKV("protocolversion", GETINFO_PROTOCOL_VERSION);
    CWalletInfoSummary wallet;
    // The lookup is fetched once into a local, so the function tested for being set is the same
    // one that is called. Reading the global twice could test one value and call another if it
    // changed in between. fWallet is true when a lookup exists and reports success; the fields of
    // the summary are read under that condition alone.
    const WalletInfoLookup walletLookup = g_walletInfoLookup.Get();
    const bool fWallet = walletLookup && walletLookup(wallet);
    if (fWallet) {
        obj.pushKV("walletversion", wallet.nWalletVersion);
        obj.pushKV("balance", FormatAmountValue(wallet.nBalance));
        obj.pushKV("locked_balance", FormatAmountValue(wallet.nLockedBalance));
        // In lite mode the key is left out altogether, not reported as zero, so a client should
        // test whether it is present.
        if (!GetBoolOption("-litemode", false)) obj.pushKV("quelmix_balance", FormatAmountValue(wallet.nMixedBalance));
    }
    obj.pushKV("blocks", chainActive.Height());
    obj.pushKV("timeoffset", GetNetworkTimeOffset());
    // Without a connection manager the key is missing. A count of 0 therefore means that
    // networking is set up but has no peers.
    if (g_connman) obj.pushKV("connections", static_cast<int>(g_connman->GetNodeCount(PEERS_ALL)));
    // The key is present in either case and holds an empty string when no valid IPv4 proxy is set.
    // The return value of GetNetworkProxy is not looked at; IsValid on the setting decides.
    obj.pushKV("proxy", proxy.IsValid() ? proxy.endpoint.ToStringHostPort() : std::string());
    obj.pushKV("difficulty", GetBlockDifficulty(chainActive.Tip()));
    obj.pushKV("testnet", Params().ReportTestnetField());
    if (fWallet) {
        obj.pushKV("keypoololdest", wallet.nKeyPoolOldest);
        obj.pushKV("keypoolsize", wallet.nKeyPoolSize);
    }
    // The pay fee rate is the wallet's; a node without one pays nothing.
    obj.pushKV("paytxfee", FormatAmountValue(fWallet ? wallet.nPayTxFeePerKb : 0));
    // The fee for 1000 bytes is the rate per kB, which is the unit the help text promises.
    obj.pushKV("relayfee", FormatAmountValue(g_minRelayFeeRate.FeeForSize(1000)));
    obj.pushKV("errors", GetWarnings("statusbar"));
    return obj;
}

// Splits the parameter at its commas and puts the pieces in place of the whole "-debug" list, so
// categories set earlier do not stay on unless they are named again. The last piece decides the
// switch: "vesk,net" turns logging on with both categories, while "net,0" ends in "0" and turns it
// off.
UniValue debug(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("debug ( 0|1|" + JoinStrings(UngroupedLogCategories(), "|") + "|vesk|" +
                                 JoinStrings(VeskGroupLogCategories(), "|") +
                                 " )\n"
                                 "Change debug category on the fly. Specify single category or use comma to specify many.\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("debug", "vesk") + FormatRpcHelpExample("debug", "\"vesk,net\""));
    const std::string strMode = params[0].get_str();
    std::vector<std::string> categories;
    size_t start = 0;
    // Each round stores the text up to the next comma, and the round that finds no comma stores
    // the rest and ends. For "vesk,net" the comma is at 4, so "vesk" is stored, start becomes 5,
    // and "net" is stored as the rest. A piece is stored before the loop can end, so the list has
    // at least one entry and categories.back() below is valid. Spaces are not trimmed and empty
    // pieces are kept.
    while (true) {
        const size_t comma = strMode.find(',', start);
        categories.push_back(strMode.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    bool fOn;
    {
        // Covers the list, the single option value and the switch, so two debug commands running
        // at once cannot leave the list of one with the switch of the other. g_optionsMutex is
        // taken inside this lock and just around the write to g_options. Code that needs both must
        // take them in the same order, or two threads could wait for each other.
        LockGuard<Mutex> debugLock(g_debugCommandMutex);
        ReplaceMultiOptionValues("-debug", categories);
        {
            LockGuard<Mutex> optionsLock(g_optionsMutex);
            // The single-value map holds one string per option, so it gets the last category, the
            // same one that decides the switch.
            g_options["-debug"] = categories.back();
        }
        fOn = categories.back() != "0";
        g_debugLogging = fOn;
    }
    // fOn is this call's own copy, taken under the lock. Reading g_debugLogging here could report
    // what another debug command set in the meantime.
    return "Debug mode: " + (fOn ? strMode : std::string("off"));
}

// Works in two stages: the text is decoded first, then the chain lock is taken and the wallet, if
// there is one, is asked about the address. An address that does not decode is a normal answer
// with "isvalid" false and no further fields, not an RPC error, so callers must read that field
// before the others.
UniValue validateaddress(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("validateaddress \"veskaddress\"\n"
                                 "\nReturn information about the given vesk address.\n"
                                 "\nArguments:\n"
                                 "1. \"veskaddress\"     (string, required) The vesk address to validate\n"
                                 "\nResult:\n"
                                 "{\n"
                                 "  \"isvalid\" : true|false,       (boolean) If the address is valid or not.\n"
                                 "  \"address\" : \"veskaddress\",  (string) The vesk address validated\n"
                                 "  \"scriptPubKey\" : \"hex\",     (string) The hex encoded scriptPubKey generated by the address\n"
                                 "  \"ismine\" : true|false,        (boolean) If the address is yours or not\n"
                                 "  \"iswatchonly\" : true|false,   (boolean) If the address is watchonly\n"
                                 "  \"isscript\" : true|false,      (boolean) If the key is a script\n"
                                 "}\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("validateaddress", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\"") +
                                 FormatRpcHelpExample("validateaddress", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\""));
    // Decoding needs no chain state: a caller's text must not hold the lock block relay waits for.
    CBase58Address address(params[0].get_str());
    const bool isValid = address.IsValid();
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("isvalid", isValid);
    if (!isValid) return ret;
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CTxDestination dest = address.GetDestination();
    ret.pushKV("address", address.ToString());
    const CScript scriptPubKey = BuildScriptForDestination(dest);
    ret.pushKV("scriptPubKey", ToHex(scriptPubKey.begin(), scriptPubKey.end()));
    CWalletAddressInfo info;
    const WalletAddressLookup lookup = g_walletAddressLookup.Get();
    // A lookup that is not set and one that returns false are treated alike: "ismine" and
    // "iswatchonly" are false, and the fields that need wallet data are left out. The tests below
    // check fWallet before they read info, so a structure that the lookup did not fill is not
    // used.
    const bool fWallet = lookup && lookup(dest, info);
    // nOwnership is a set of bits: mask 4 gives "ismine" and mask 3, either of the two low bits,
    // gives "iswatchonly". The two are independent: 4 gives true and false, 2 gives false and
    // true, and 6 gives true for both.
    ret.pushKV("ismine", fWallet && (info.nOwnership & 4) != 0);
    ret.pushKV("iswatchonly", fWallet && (info.nOwnership & 3) != 0);
    // Merges the fields into this object instead of nesting them, so "isscript" and the rest stand
    // beside "address". The null pointer for a failed lookup is what tells AddressDetailsToJSON to
    // leave out the wallet's part.
    ret.pushKVs(AddressDetailsToJSON(dest, fWallet ? &info : nullptr));
    if (fWallet && info.fHaveLabel) ret.pushKV("account", info.label);
    // The path belongs to one derived key, so it is told for a key address and not for a script
    // address, even if the wallet set the flag.
    if (fWallet && info.fHaveHDKey && std::get_if<CKeyID>(&dest)) {
        ret.pushKV("hdkeypath", info.hdKeyPath);
        ret.pushKV("hdchainid", info.hdChainId.ToHex());
    }
    return ret;
}

// Builds the redeem script from the parameters and derives the address from its hash. This method
// checks just the parameter count; the values go to BuildMultisigRedeemScript as they came.
// Nothing is stored here, so the caller must keep the returned redeemScript: the address holds its
// hash alone, and spending from the address later needs the full script.
UniValue createmultisig(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2)
        throw std::runtime_error("createmultisig nrequired [\"key\",...]\n"
                                 "\nCreates a multi-signature address with n signature of m keys required.\n"
                                 "It returns a json object with the address and redeemScript.\n"
                                 "\nArguments:\n"
                                 "1. nrequired      (numeric, required) The number of required signatures out of the n keys or addresses.\n"
                                 "2. \"keys\"       (string, required) A json array of keys which are vesk addresses or hex-encoded public keys\n"
                                 "\nResult:\n"
                                 "{\n"
                                 "  \"address\":\"multisigaddress\",  (string) The value of the new multisig address.\n"
                                 "  \"redeemScript\":\"script\"       (string) The string value of the hex-encoded redemption script.\n"
                                 "}\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("createmultisig", "2 \"[\\\"key1\\\",\\\"key2\\\"]\"") +
                                 FormatRpcHelpExample("createmultisig", "2, \"[\\\"key1\\\",\\\"key2\\\"]\""));
    const CScript inner = BuildMultisigRedeemScript(params);
    const CScriptID innerID(inner);
    CBase58Address address;
    address.SetScriptId(innerID);
    UniValue result(UniValue::VOBJ);
    result.pushKV("address", address.ToString());
    result.pushKV("redeemScript", ToHex(inner.begin(), inner.end()));
    return result;
}

// Needs no public key from the caller: it recovers one from the compact signature and the hash of
// the message, then compares that key's ID with the one in the address. A changed message or a
// signature by another key normally recovers a different key, so the answer is false. Input that
// cannot be read (a bad address, a script address, bad base64) is an error instead, which keeps
// "wrong signature" apart from "wrong request".
UniValue verifymessage(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 3)
        throw std::runtime_error("verifymessage \"veskaddress\" \"signature\" \"message\"\n"
                                 "\nVerify a signed message\n"
                                 "\nArguments:\n"
                                 "1. \"veskaddress\"  (string, required) The vesk address to use for the signature.\n"
                                 "2. \"signature\"    (string, required) The signature provided by the signer in base 64 encoding (see signmessage).\n"
                                 "3. \"message\"      (string, required) The message that was signed.\n"
                                 "\nResult:\n"
                                 "true|false   (boolean) If the signature is verified or not.\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("verifymessage", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" \"signature\" \"my message\"") +
                                 FormatRpcHelpExample("verifymessage", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\", \"signature\", \"my message\""));
    const std::string strAddress = params[0].get_str();
    const std::string strSign = params[1].get_str();
    const std::string strMessage = params[2].get_str();
    CBase58Address addr(strAddress);
    if (!addr.IsValid()) throw BuildJSONRPCError(RPCERR_TYPE_ERROR, "Invalid address");
    CKeyID keyID;
    // A script address is a valid address but holds the hash of a script, so there is no key ID to
    // compare the recovered key with.
    if (!addr.GetKeyId(keyID)) throw BuildJSONRPCError(RPCERR_TYPE_ERROR, "Address does not refer to key");
    bool fInvalid = false;
    const std::vector<unsigned char> vchSig = DecodeBase64Chars(strSign.c_str(), &fInvalid);
    if (fInvalid) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Malformed base64 encoding");
    CPubKey pubkey;
    // Text that is proper base64 but from which no key can be recovered, for instance because its
    // length is wrong, counts as a failed verification and not as an error.
    if (!pubkey.RecoverFromCompactSignature(CMessageSignature::MessageHash(strMessage), vchSig)) return false;
    return pubkey.GetID() == keyID;
}

// Replaces the node's clock for tests. The chain must be one that mines on demand; this is checked
// before the type of the parameter, so on other chains even a well-formed call is refused and the
// clock stays as it was.
UniValue setmocktime(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("setmocktime timestamp\n"
                                 "\nSet the local time to given timestamp (-regtest only)\n"
                                 "\nArguments:\n"
                                 "1. timestamp  (integer, required) Unix seconds-since-epoch timestamp\n"
                                 "   Pass 0 to go back to using the system time.");
    if (!Params().MineOnDemand()) throw std::runtime_error("setmocktime for regression testing (-regtest mode) only");
    // The clock changes under the chain lock, so work that holds this lock does not see the time
    // jump halfway through because of this command.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    CheckRPCParamTypes(params, {UniValue::VNUM});
    SetMockedTime(params[0].get_int64());
    return NullUniValue;
}

// ---- Address index ------------------------------------------------------------------------------

namespace {

// The hash alone does not say which address is meant, since key hashes and script hashes have the
// same 160-bit size. The number beside it tells them apart: 1 for a key hash, 2 for a script hash,
// as IndexKeyOf assigns them.
typedef std::vector<std::pair<blob160, int32_t>> AddressList;

// Turns address text into the pair the index lookups take. Returns false for text that does not
// decode and for a destination that is neither a key nor a script hash; hash and type are then
// left untouched. The numbers 1 and 2 must match those in AddressFromIndexKey, which goes the
// other way, and those the index entries are stored with.
bool IndexKeyOf(const std::string& text, blob160& hash, int32_t& type)
{
    CBase58Address address(text);
    if (!address.IsValid()) return false;
    const CTxDestination dest = address.GetDestination();
    if (const CKeyID* id = std::get_if<CKeyID>(&dest)) {
        hash = *id;
        type = 1;
        return true;
    }
    if (const CScriptID* id = std::get_if<CScriptID>(&dest)) {
        hash = *id;
        type = 2;
        return true;
    }
    return false;
}

// The reverse of IndexKeyOf. A type other than 1 or 2 returns false and leaves text unchanged; the
// callers turn that into an "Unknown address type" error instead of showing an entry with an empty
// address.
bool AddressFromIndexKey(int32_t type, const blob160& hash, std::string& text)
{
    CBase58Address address;
    if (type == 1)
        address.SetDestination(CKeyID(hash));
    else if (type == 2)
        address.SetDestination(CScriptID(hash));
    else
        return false;
    text = address.ToString();
    return true;
}

// Accepts either one address as a plain string or an object with an "addresses" array, and returns
// the pairs in the order given. The index flag is checked first, so a node without the index says
// so even when the addresses are wrong as well. An empty array is accepted and gives an empty
// list.
AddressList ParseAddressIndexAddresses(const UniValue& param)
{
    // The index is built as blocks connect; the flag is kept with the block index, so turning it on
    // later takes a rebuild.
    if (!g_fAddressIndexEnabled) {
        throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY,
                                "The address index is off on this node: restart it with -addressindex (and -reindex "
                                "when its data directory already holds blocks)");
    }
    AddressList addresses;
    // The first address that fails throws, so a caller gets the full list or an error, but not a
    // list with some addresses dropped.
    auto add = [&addresses](const std::string& text) {
        blob160 hash;
        int32_t type = 0;
        if (!IndexKeyOf(text, hash, type)) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid address");
        addresses.emplace_back(hash, type);
    };
    if (param.isStr()) {
        add(param.get_str());
    } else if (param.isObject()) {
        // find_value gives a null value when the key is missing. That is not an array, so a
        // missing "addresses" and one of the wrong type end in the same error.
        const UniValue& list = find_value(param.get_obj(), "addresses");
        if (!list.isArray()) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Addresses is expected to be an array");
        for (size_t i = 0; i < list.size(); i++) add(list[i].get_str());
    } else {
        throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid address");
    }
    return addresses;
}

// Reads the optional "start" and "end" heights. Both must be numbers; if one is missing or of
// another type, both stay 0, which CollectIndexEntries takes as no range. A plain string parameter
// has no place for a range and also gives 0 and 0.
void ReadHeightRange(const UniValue& param, int& start, int& end)
{
    // Set before any return, because the callers pass in variables they have not initialised.
    start = end = 0;
    if (!param.isObject()) return;
    const UniValue& s = find_value(param.get_obj(), "start");
    const UniValue& e = find_value(param.get_obj(), "end");
    if (s.isNum() && e.isNum()) {
        start = s.get_int();
        end = e.get_int();
    }
}

typedef std::vector<std::pair<CAddressIndexEntryKey, CAmount>> IndexEntries;

// Reads the index entries of all listed addresses into one vector, counting on each lookup to add
// to what is already there. The result is therefore grouped by address, in list order, and not
// sorted by height across addresses. One failed lookup throws and drops what was collected, so no
// partial history is taken for a full one.
IndexEntries CollectIndexEntries(const AddressList& addresses, int start, int end)
{
    IndexEntries entries;
    for (const auto& address : addresses) {
        // The range applies when both ends are above zero. With 100 and 200 the lookup is limited
        // to those heights; with 0 and 200 the whole history is read.
        bool ok = start > 0 && end > 0 ? GetAddressIndexEntries(address.first, address.second, entries, start, end)
                                       : GetAddressIndexEntries(address.first, address.second, entries);
        if (!ok) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "No information available for address");
    }
    return entries;
}

// Shared by the address commands so that their argument text and examples stay the same. It
// returns the text, and the caller throws it.
std::string AddressHelp(const std::string& method, const std::string& summary)
{
    return method + "\n\n" + summary +
           "\n\nArguments:\n{\n  \"addresses\"\n    [\n      \"address\"  (string) The base58check encoded address\n      ,...\n    ]\n}\n"
           "\nAmounts are in zells.\n\nExamples:\n" +
           FormatCliHelpExample(method, "'{\"addresses\": [\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\"]}'") +
           FormatRpcHelpExample(method, "{\"addresses\": [\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\"]}");
}

} // namespace

// Returns each transaction once, although the index can hold several entries for it, for example
// when one transaction both spends from an address and pays back to it. The order depends on the
// request: for one address it is the order in which the index gave the entries, for several it is
// by height.
UniValue getaddresstxids(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(AddressHelp("getaddresstxids", "Returns the txids for an address(es) (requires addressindex to be enabled)."));
    const AddressList addresses = ParseAddressIndexAddresses(params[0]);
    int start, end;
    ReadHeightRange(params[0], start, end);
    const IndexEntries entries = CollectIndexEntries(addresses, start, end);
    UniValue result(UniValue::VARR);
    // The height comes first in the pair, so the set sorts by number of the block and then by txid
    // text. With several addresses, entries (120, "ab"), (100, "ff"), (120, "aa") and a second
    // (120, "ab") give "ff", "aa", "ab".
    std::set<std::pair<int, std::string>> seen;
    if (addresses.size() == 1) {
        for (const auto& entry : entries) {
            const std::string txid = entry.first.txHash.ToHex();
            // insert reports true just for a pair that was not there yet, so here the set filters
            // repeats while the output keeps the order of the entries.
            if (seen.insert({entry.first.blockHeight, txid}).second) result.push_back(txid);
        }
    } else {
        for (const auto& entry : entries) seen.insert({entry.first.blockHeight, entry.first.txHash.ToHex()});
        for (const auto& item : seen) result.push_back(item.second);
    }
    return result;
}

// Lists index entries one by one, without merging those of the same transaction. Unlike the other
// address commands it takes the object form alone; a plain string gets the help text.
UniValue getaddressdeltas(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1 || !params[0].isObject())
        throw std::runtime_error(AddressHelp("getaddressdeltas", "Returns all changes for an address (requires addressindex to be enabled)."));
    int start, end;
    ReadHeightRange(params[0], start, end);
    // A request without a range arrives as 0 and 0 and passes, as does a range of a single block
    // such as 150 to 150. A start of 200 with an end of 100 is refused before the index is read.
    if (end < start) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "End value is expected to be greater than start");
    const AddressList addresses = ParseAddressIndexAddresses(params[0]);
    const IndexEntries entries = CollectIndexEntries(addresses, start, end);
    UniValue result(UniValue::VARR);
    for (const auto& entry : entries) {
        std::string address;
        // The address is rebuilt from the entry's own key, because entries of several addresses
        // share one list and the reader must be able to tell them apart.
        if (!AddressFromIndexKey(static_cast<int32_t>(entry.first.type), entry.first.hashBytes, address))
            throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Unknown address type");
        UniValue delta(UniValue::VOBJ);
        delta.pushKV("mirels", entry.second);
        delta.pushKV("txid", entry.first.txHash.ToHex());
        delta.pushKV("index", static_cast<int64_t>(entry.first.index));
        delta.pushKV("blockindex", static_cast<int64_t>(entry.first.txIndex));
        delta.pushKV("height", entry.first.blockHeight);
        delta.pushKV("address", address);
        result.push_back(delta);
    }
    return result;
}

// Reads the separate index of unspent outputs, so spent ones need not be filtered out here.
// "start" and "end" are not read by this command.
UniValue getaddressutxos(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(AddressHelp("getaddressutxos", "Returns all unspent outputs for an address (requires addressindex to be enabled)."));
    const AddressList addresses = ParseAddressIndexAddresses(params[0]);
    std::vector<std::pair<CAddressUnspentEntryKey, CAddressUnspentEntryValue>> entries;
    for (const auto& address : addresses) {
        if (!GetAddressUnspentEntries(address.first, address.second, entries))
            throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "No information available for address");
    }
    // The entries arrive grouped by address; the sort puts them in ascending height across all
    // addresses. It is stable, so outputs at the same height keep the order in which they were
    // read and the answer does not shuffle between calls on the same data.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.blockHeight < b.second.blockHeight; });
    UniValue result(UniValue::VARR);
    for (const auto& entry : entries) {
        std::string address;
        if (!AddressFromIndexKey(static_cast<int32_t>(entry.first.type), entry.first.hashBytes, address))
            throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Unknown address type");
        UniValue output(UniValue::VOBJ);
        output.pushKV("address", address);
        output.pushKV("txid", entry.first.txhash.ToHex());
        output.pushKV("outputIndex", static_cast<int64_t>(entry.first.index));
        output.pushKV("script", ToHex(entry.second.script.begin(), entry.second.script.end()));
        output.pushKV("mirels", entry.second.amount);
        output.pushKV("height", entry.second.blockHeight);
        result.push_back(output);
    }
    return result;
}

// Shows the changes that transactions in the mempool would make to the addresses. The pool is
// asked once for the whole list, not address by address, and what it returns is then put in order
// of time.
UniValue getaddressmempool(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(AddressHelp("getaddressmempool", "Returns all mempool deltas for an address (requires addressindex to be enabled)."));
    const AddressList addresses = ParseAddressIndexAddresses(params[0]);
    std::vector<std::pair<CPoolAddressDeltaKey, CPoolAddressDelta>> entries;
    if (!g_txMemPool.FindAddressDeltas(addresses, entries))
        throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "No information available for address");
    // Oldest first. Entries with the same time keep the order the pool gave them, as the sort is
    // stable.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second.time < b.second.time; });
    UniValue result(UniValue::VARR);
    for (const auto& entry : entries) {
        std::string address;
        if (!AddressFromIndexKey(entry.first.type, entry.first.hash, address))
            throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Unknown address type");
        UniValue delta(UniValue::VOBJ);
        delta.pushKV("address", address);
        delta.pushKV("txid", entry.first.txid.ToHex());
        delta.pushKV("index", static_cast<int64_t>(entry.first.index));
        delta.pushKV("mirels", entry.second.amount);
        delta.pushKV("timestamp", entry.second.time);
        // A negative amount is a spend, and just then do prevtxid and prevout name the output
        // being spent. A positive or zero amount is shown without them.
        if (entry.second.amount < 0) {
            delta.pushKV("prevtxid", entry.second.prevTxid.ToHex());
            delta.pushKV("prevout", static_cast<int64_t>(entry.second.prevIndex));
        }
        result.push_back(delta);
    }
    return result;
}

// Adds up the index entries of the listed addresses. Entries of +50, +30 and -50 give a "balance"
// of 30 and a "received" of 80, since the spend lowers the first sum and is not counted in the
// second. "lockamount" is told beside the balance and is not subtracted from it.
UniValue getaddressbalance(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(AddressHelp("getaddressbalance", "Returns the balance for an address(es) (requires addressindex to be enabled)."));
    const AddressList addresses = ParseAddressIndexAddresses(params[0]);
    // The zeros ask for no height range: a balance is right only when summed over the whole
    // history, so any "start" and "end" in the request are not used.
    const IndexEntries entries = CollectIndexEntries(addresses, 0, 0);
    // The answer comes from the indexes and the chain only: what this node's wallet holds or
    // has spent does not change an address's balance.
    CAmount balance = 0, received = 0, lockamount = 0;
    const ConsensusParams& consensus = Params().GetConsensus();
    for (const auto& entry : entries) {
        const CAmount amount = entry.second;
        balance += amount;
        if (amount > 0) received += amount;
        // The sums above come before this and the following skips, so an entry skipped here still
        // counts in the balance. Just the lock check is left out: below, index is used as a
        // position in tx.vout, which fits an entry that creates an output and not one that spends.
        if (entry.first.spending) continue;
        CTransaction tx;
        uint256 hashBlock;
        if (!GetTransaction(entry.first.txHash, tx, consensus, hashBlock, true)) continue;
        // Keeps the access to vout on the next line within bounds if the index entry and the
        // transaction found do not match.
        if (entry.first.index >= tx.vout.size()) continue;
        const CTxOut& out = tx.vout[entry.first.index];
        // An output without a positive unlock height has no lock, so the block height lookup is
        // spared.
        if (out.nUnlockedHeight <= 0) continue;
        // Whether the lock still holds is judged from the height of the block that contains the
        // transaction, the output and the transaction's version.
        if (IsTxOutLocked(GetTransactionBlockHeightIn(hashBlock), out, tx.nVersion)) lockamount += amount;
    }
    UniValue result(UniValue::VOBJ);
    result.pushKV("balance", balance);
    result.pushKV("received", received);
    result.pushKV("lockamount", lockamount);
    return result;
}

// Looks up which input spent a given output. The request and the answer use the same key names for
// different things: the request names the output, while "txid" and "index" in the answer are the
// spending transaction and the position of its input, and "height" is the block of that spend.
UniValue getspentinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1 || !params[0].isObject())
        throw std::runtime_error("getspentinfo\n\nReturns the txid and index where an output is spent.\n"
                                 "\nArguments:\n{\n  \"txid\" (string) The hex string of the txid\n  \"index\" (number) The start block height\n}\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("getspentinfo", "'{\"txid\": \"0437cd7f8525ceed2324359c2d0ba26006d92d856a9c20fa0241106ee5a597c9\", \"index\": 0}'") +
                                 FormatRpcHelpExample("getspentinfo", "{\"txid\": \"0437cd7f8525ceed2324359c2d0ba26006d92d856a9c20fa0241106ee5a597c9\", \"index\": 0}"));
    const UniValue& txidValue = find_value(params[0].get_obj(), "txid");
    const UniValue& indexValue = find_value(params[0].get_obj(), "index");
    // A missing key comes back from find_value as null and fails these type tests, so absent and
    // mistyped values give the same error.
    if (!txidValue.isStr() || !indexValue.isNum()) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid txid or index");
    const uint256 txid = ParseRPCHash(txidValue, "txid");
    const int outputIndex = indexValue.get_int();
    CSpentOutputValue value;
    // A failed lookup is an error, not an empty answer, so a caller asking about an output with no
    // recorded spend must expect this error as an ordinary outcome.
    if (!GetSpentInfo(CSpentOutputKey(txid, static_cast<uint32_t>(outputIndex)), value))
        throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Unable to get spent info");
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("txid", value.txid.ToHex());
    obj.pushKV("index", value.inputIndex);
    obj.pushKV("height", value.blockHeight);
    return obj;
}
