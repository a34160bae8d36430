// The masternode command: counts, winners, the local masternode's state, keys, the operator's
// file, and (through the wallet) the starts and collateral outputs.

#include <consensus/chainparams.h>
#include <key/base58.h>
#include <key/key.h>
#include <masternode/activemn.h>
#include <masternode/masternode.h>
#include <masternode/mnconf.h>
#include <masternode/mnman.h>
#include <masternode/payments.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <net/netbase.h>
#include <node/chainstate.h>
#include <quelmix/quelmix.h>
#include <rpc/commands.h>
#include <rpc/masternodelist.h>
#include <rpc/mnwallet.h>
#include <rpc/protocol.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>

#include <stdexcept>
#include <string>

// Answers the masternode command and owns the table through which the wallet lends its part of the
// work. The entry point checks the first parameter against a fixed list of words, handles most of
// them with a helper here, and passes the rest to the wallet's hook. The helpers read shared state
// kept elsewhere: the masternode manager's list, the local masternode's state, the sync progress,
// the operator's file and the chain tip. The hooks are registered as optional, so code that uses
// one must first test whether it is filled.
CHookSlot<CMasternodeWalletCommands> g_masternodeWalletCommands{"MasternodeWalletCommands", {
    OptionalHook("masternode", &CMasternodeWalletCommands::masternode),
    OptionalHook("hasCollateral", &CMasternodeWalletCommands::hasCollateral),
    OptionalHook("commitGovernanceFee", &CMasternodeWalletCommands::commitGovernanceFee),
}};

// Returns a copy of the table with the masternode entry known to be filled. The other two entries
// are not tested here, so a caller that wants one of them has to check it before calling.
CMasternodeWalletCommands RequireMasternodeWallet()
{
    CMasternodeWalletCommands commands = g_masternodeWalletCommands.Get();
    if (!commands.masternode) throw BuildJSONRPCError(RPCERR_METHOD_NOT_FOUND, "Method not found (disabled)");
    return commands;
}

namespace {

// The widest count `winners` lists back from the tip: each height is a payee lookup.
constexpr int MAX_WINNERS_COUNT = 1000;

// The words that get past the help text. A word added here without a branch of its own in
// masternode() falls through to the wallet's hook, so both places must change together.
const char* const SUBCOMMANDS[] = {"count",  "current",     "debug",     "genkey",        "outputs",
                                   "start",  "start-alias", "start-all", "start-missing", "start-disabled",
                                   "status", "list",        "list-conf", "winner",        "winners",
                                   "connect"};

// Compares whole words and respects case: "Count" is not "count".
bool IsSubcommand(const std::string& strCommand)
{
    for (const char* command : SUBCOMMANDS) {
        if (strCommand == command) return true;
    }
    return false;
}

std::string MasternodeHelp()
{
    return "masternode \"command\"...\n"
           "Set of commands to execute masternode related actions\n"
           "\nArguments:\n"
           "1. \"command\"        (string or set of strings, required) The command to execute\n"
           "\nAvailable commands:\n"
           "  count        - Print number of all known masternodes (optional: 'qx', 'enabled', 'all', 'qualify')\n"
           "  current      - Print info on current masternode winner to be paid the next block (calculated locally)\n"
           "  debug        - Print masternode status\n"
           "  genkey       - Generate new masternodeprivkey\n"
           "  outputs      - Print masternode compatible outputs\n"
           "  start        - Start local Hot masternode configured in vesk.conf\n"
           "  start-alias  - Start single remote masternode by assigned alias configured in masternode.conf\n"
           "  start-<mode> - Start remote masternodes configured in masternode.conf (<mode>: 'all', 'missing', 'disabled')\n"
           "  status       - Print masternode status information\n"
           "  list         - Print list of all known masternodes (see masternodelist for more info)\n"
           "  list-conf    - Print masternode.conf in JSON format\n"
           "  winner       - Print info on next masternode winner to vote for\n"
           "  winners      - Print list of masternode winners\n";
}

std::string CollateralPayeeText(const CPubKey& pubKeyCollateral)
{
    return CBase58Address(CTxDestination(pubKeyCollateral.GetID())).ToString();
}

// The lock covers only the read of the tip, and the callers go on using the returned entry after
// it is released. The result is null while the chain has no block, which both callers answer with
// a null value.
const CBlockIndex* ReadTip()
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    return chainActive.Tip();
}

UniValue Connect(const UniValue& params)
{
    if (params.size() < 2) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Masternode address required");
    const std::string strAddress = params[1].get_str();
    CNetworkEndpoint addr;
    // Without a port, the network's own: port 0 reaches nobody.
    if (!ResolveEndpoint(strAddress, addr, Params().GetDefaultPort(), false)) {
        throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, FormatToString("Incorrect masternode address %s", strAddress));
    }
    // The test for g_connman comes first because the call after it dereferences the pointer. A
    // node without P2P therefore gives the same error as a peer that cannot be reached.
    if (!g_connman || g_connman->ConnectToAddress(CPeerAddress(addr, NODE_NETWORK), nullptr) == nullptr) {
        throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, FormatToString("Couldn't connect to masternode %s", strAddress));
    }
    return "successfully connected";
}

// The type of the answer depends on the mode: a number for the plain count, "qx", "enabled" and
// "qualify", a line of text for "all", and null for a word that is none of these.
UniValue Count(const UniValue& params)
{
    if (params.size() > 2) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Too many parameters");
    // A single parameter is the word "count" itself, so no mode was given and the size of the
    // whole list is the answer.
    if (params.size() == 1) return mnodeman.size();
    const std::string strMode = params[1].get_str();
    if (strMode == "qx") return mnodeman.CountEnabledAtProtocol(MIXING_MIN_PEER_PROTO);
    // Passes -1 where "qx" passes a minimum protocol version.
    if (strMode == "enabled") return mnodeman.CountEnabledAtProtocol(-1);
    int nCount = 0;
    CMasternodeInfo info;
    // Called for nCount alone; the masternode it selects in info is not used. The simpler modes
    // have returned by now and skip this queue walk.
    mnodeman.GetNextMasternodeInQueueForPayment(true, nCount, info);
    if (strMode == "qualify") return nCount;
    if (strMode == "all") {
        return FormatToString("Total: %d (QX Compatible: %d / Enabled: %d / Qualify: %d)", mnodeman.size(),
                              mnodeman.CountEnabledAtProtocol(MIXING_MIN_PEER_PROTO), mnodeman.CountEnabledAtProtocol(-1),
                              nCount);
    }
    return NullUniValue;
}

// Looks ahead from the tip: with the tip at height 1000, "current" asks about 1001, the next
// block, and "winner" about 1010.
UniValue Winner(bool fCurrent)
{
    const CBlockIndex* pindex = ReadTip();
    if (pindex == nullptr) return NullUniValue;
    const int nHeight = pindex->nHeight + (fCurrent ? 1 : 10);
    // Must come before the queue is asked, so that the choice rests on payments recorded up to
    // this same tip.
    mnodeman.UpdateLastPaidBlocks(pindex);
    int nCount = 0;
    CMasternodeInfo info;
    // No candidate is an ordinary outcome, reported as the text "unknown" in place of the object.
    if (!mnodeman.GetNextMasternodeInQueueForPayment(nHeight, true, nCount, info)) return "unknown";
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("height", nHeight);
    obj.pushKV("IP:port", info.addr.ToString());
    obj.pushKV("protocol", info.nProtocolVersion);
    obj.pushKV("outpoint", info.vin.prevout.ToHashIndexString());
    obj.pushKV("payee", CollateralPayeeText(info.pubKeyCollateralAddress));
    obj.pushKV("lastseen", info.nLastPingTime);
    // The span from the announcement's signing to the last ping, not to the present: signed at
    // 5000 and last pinged at 8600 gives 3600, however long ago that ping was.
    obj.pushKV("activeseconds", info.nLastPingTime - info.sigTime);
    return obj;
}

// Normally returns the local masternode's status text. Only a masternode still in its initial
// state on a node past the waiting stage of the sync is looked at further, by asking the wallet
// for a collateral.
UniValue Debug()
{
    const int nAsset = g_masternodeSync.GetAssetID();
    const bool fChainSynced = nAsset > MASTERNODE_SYNC_WAITING;
    if (g_activeMasternode.GetState() != CActiveMasternode::ACTIVE_MASTERNODE_INITIAL || !fChainSynced) {
        return g_activeMasternode.GetStatusText();
    }
    const CMasternodeWalletCommands wallet = g_masternodeWalletCommands.Get();
    // The hook is tested before the call, since calling an empty std::function throws. No wallet
    // and a wallet without collateral end in the same error below.
    if (wallet.hasCollateral && wallet.hasCollateral()) return g_activeMasternode.GetStatusText();
    throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER,
                            "Missing masternode input, please look at the documentation for instructions on masternode creation");
}

// Nothing here stores the key. The returned text is the one result, and it must be copied to the
// configuration by the user.
UniValue GenKey()
{
    CKey secret;
    secret.GenerateNew(false);
    return CBase58Secret(secret).ToString();
}

// The key stays in the operator's file: the listing shows only that one is there.
const char* const MASKED_KEY = "****";

// Joins the operator's file with the live masternode list by collateral outpoint. An entry whose
// outpoint the list does not know is still shown, with the status "MISSING".
UniValue ListConf()
{
    UniValue obj(UniValue::VOBJ);
    for (const CMasternodeConfigEntry& entry : masternodeConfFile.GetEntries()) {
        const COutPoint outpoint = entry.CollateralOutpoint();
        CMasternode mn;
        const bool fFound = mnodeman.GetMasternodeCopy(outpoint, mn);
        UniValue mnObj(UniValue::VOBJ);
        mnObj.pushKV("alias", entry.strAlias);
        mnObj.pushKV("address", entry.strAddress);
        // An entry without a key shows an empty text, so the mask also tells whether a key was
        // set.
        mnObj.pushKV("privateKey", entry.strPrivateKey.empty() ? "" : MASKED_KEY);
        mnObj.pushKV("txHash", entry.strCollateralTxid);
        mnObj.pushKV("outputIndex", entry.strCollateralIndex);
        mnObj.pushKV("status", fFound ? mn.StatusText() : "MISSING");
        // One member per entry, all under the same key.
        obj.__pushKV("masternode", mnObj);
    }
    return obj;
}

UniValue Status()
{
    // The fields below describe the local masternode, so a node not run as one gets an error
    // instead of empty values.
    if (!fRunAsMasternode) throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "This is not a masternode");
    const COutPoint outpoint = g_activeMasternode.GetCollateral();
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("outpoint", outpoint.ToHashIndexString());
    obj.pushKV("service", g_activeMasternode.GetLocalAddress().ToString());
    CMasternode mn;
    // The payee comes from the network's list, not from local state, so the member is absent until
    // the list holds this collateral.
    if (mnodeman.GetMasternodeCopy(outpoint, mn)) obj.pushKV("payee", CollateralPayeeText(mn.pubKeyCollateralAddress));
    obj.pushKV("status", g_activeMasternode.GetStatusText());
    return obj;
}

// Lists required payments from count blocks below the tip to 19 above it. With the tip at 1000 and
// the default of 10, the heights run from 990 to 1019, 30 in all.
UniValue Winners(const UniValue& params)
{
    const CBlockIndex* pindex = ReadTip();
    if (pindex == nullptr) return NullUniValue;
    const int nCount = params.size() >= 2 ? StringToInt(params[1].get_str()) : 10;
    // Read only at exactly three parameters; a longer call is refused just below, before the
    // filter is used.
    const std::string strFilter = params.size() == 3 ? params[2].get_str() : "";
    if (params.size() > 3) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Correct usage is 'masternode winners ( \"count\" \"filter\" )'");
    }
    // Only the upper side is limited. A negative count starts above the tip, and from -20 down the
    // loop has nothing to list.
    if (nCount > MAX_WINNERS_COUNT) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, FormatToString("Count must be at most %d", MAX_WINNERS_COUNT));
    }
    UniValue obj(UniValue::VOBJ);
    // In 64 bits: a count near the bottom of its type would overflow the first height.
    const int64_t nEnd = int64_t{pindex->nHeight} + 20;
    for (int64_t h = int64_t{pindex->nHeight} - nCount; h < nEnd; h++) {
        const std::string strPayments = GetRequiredPaymentsString(static_cast<int>(h));
        // The filter is a case-sensitive substring of the payments text, so part of a payee
        // address is enough. Heights that do not match are left out of the object.
        if (!strFilter.empty() && strPayments.find(strFilter) == std::string::npos) continue;
        obj.pushKV(FormatToString("%d", h), strPayments);
    }
    return obj;
}

} // namespace

UniValue masternode(const UniValue& params, bool fHelp)
{
    const std::string strCommand = params.size() >= 1 ? params[0].get_str() : "";
    // Tested before the table of words, which does not contain it; otherwise the user would get
    // the general help and not the name of the replacement.
    if (strCommand == "start-many") {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "DEPRECATED, please use start-all instead");
    }
    if (fHelp || !IsSubcommand(strCommand)) throw std::runtime_error(MasternodeHelp());

    if (strCommand == "list") {
        // masternodelist expects its own arguments from index 0, so the word "list" is dropped:
        // ["list", "a", "b"] becomes ["a", "b"].
        UniValue newParams(UniValue::VARR);
        for (size_t i = 1; i < params.size(); i++) newParams.push_back(params[i]);
        return masternodelist(newParams, false);
    }
    if (strCommand == "connect") return Connect(params);
    if (strCommand == "count") return Count(params);
    if (strCommand == "current" || strCommand == "winner") return Winner(strCommand == "current");
    if (strCommand == "debug") return Debug();
    if (strCommand == "genkey") return GenKey();
    if (strCommand == "list-conf") return ListConf();
    if (strCommand == "status") return Status();
    if (strCommand == "winners") return Winners(params);
    // start, start-alias, start-all, start-missing, start-disabled and outputs.
    return RequireMasternodeWallet().masternode(strCommand, params);
}
