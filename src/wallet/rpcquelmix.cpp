// The mixing switch, the mixing pool's state and the watchdog's report to the node.

#include <masternode/activemn.h>
#include <net/net.h>
#include <quelmix/server.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/process.h>
#include <wallet/quelmixclient.h>
#include <wallet/rpcwallet.h>
#include <wallet/wallet.h>

#include <stdexcept>
#include <typeinfo>
#include <string>

UniValue quelmix(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1)
        throw std::runtime_error("quelmix \"command\"\n"
                                 "\nArguments:\n"
                                 "1. \"command\"        (string or set of strings, required) The command to execute\n"
                                 "\nAvailable commands:\n"
                                 "  start       - Start mixing\n"
                                 "  stop        - Stop mixing\n"
                                 "  reset       - Reset mixing\n");
    const std::string strCommand = params[0].get_str();
    if (strCommand == "start") {
        {
            LockGuard<RecursiveMutex> lock(pwalletMain->cs_wallet);
            RequireUnlockedWallet();
        }
        if (fRunAsMasternode) return "Mixing is not supported from masternodes";
        g_quelmixClient.fEnableQuelmix = true;
        // The step needs the peer-to-peer layer to reach a masternode; without it the flag stays for later.
        const bool fResult = g_connman && g_quelmixClient.DoAutomaticDenominating(*g_connman);
        return "Mixing " + (fResult ? std::string("started successfully")
                                    : "start failed: " + g_quelmixClient.GetStatusText() + ", will retry");
    }
    if (strCommand == "stop") {
        g_quelmixClient.StopMixing();
        return "Mixing was stopped";
    }
    if (strCommand == "reset") {
        g_quelmixClient.ResetSession();
        return "Mixing was reset";
    }
    return "Unknown command, please see \"help quelmix\"";
}

UniValue getpoolinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getpoolinfo\n"
                                 "Returns an object containing mixing pool related information.\n");

    std::string strState;
    size_t nQueue = 0;
    size_t nEntries = 0;
    if (fRunAsMasternode) {
        LockGuard<RecursiveMutex> lock(g_quelmixServer.cs_session);
        strState = g_quelmixServer.StateName();
        nQueue = g_quelmixServer.vecQueue.size();
        nEntries = g_quelmixServer.vecSessionEntries.size();
    } else {
        LockGuard<RecursiveMutex> lock(g_quelmixClient.cs_quelmix);
        strState = g_quelmixClient.StateName();
        nQueue = g_quelmixClient.vecQueue.size();
        nEntries = g_quelmixClient.vecSessionEntries.size();
    }
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("state", strState);
    obj.pushKV("mixing_mode", !fRunAsMasternode && g_quelmixClient.fQuelmixMultiSession ? "multi-session" : "normal");
    obj.pushKV("queue", static_cast<int64_t>(nQueue));
    obj.pushKV("entries", static_cast<int64_t>(nEntries));
    obj.pushKV("status", g_quelmixClient.GetStatusText());
    CNetworkEndpoint addr;
    COutPoint outpoint;
    if (g_quelmixClient.GetMixingMasternode(addr, outpoint)) {
        obj.pushKV("outpoint", outpoint.ToHashIndexString());
        obj.pushKV("addr", addr.ToString());
    }
    if (pwalletMain) {
        const int64_t nKeysLeft = pwalletMain->nKeysLeftSinceAutoBackup;
        obj.pushKV("keys_left", nKeysLeft);
        obj.pushKV("warnings", nKeysLeft < QUELMIX_KEYS_THRESHOLD_WARNING ? "WARNING: keypool is almost depleted!" : "");
    }
    return obj;
}

UniValue vigilorping(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("vigilorping version\n"
                                 "\nVigilor ping.\n"
                                 "\nArguments:\n"
                                 "1. version         (string, required) Vigilor version in the form \"x.x.x\"\n"
                                 "\nResult:\n"
                                 "state                (boolean) Ping result\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("vigilorping", "1.0.2") + FormatRpcHelpExample("vigilorping", "1.0.2"));
    uint32_t nVersion = 0;
    try {
        nVersion = ParseVersionNumber(params[0].get_str());
    } catch (const std::bad_cast&) {
        // The parser's own exception texts ("std::bad_cast") tell a caller nothing.
        throw BuildJSONRPCError(RPCERR_TYPE_ERROR, "Invalid version, expected \"x.x.x\" with each part from 0 to 255");
    }
    g_activeMasternode.RecordWatchdogPing(nVersion);
    return true;
}
