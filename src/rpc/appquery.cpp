// The read-only application commands: the payload decoder and the queries over the registry and
// the application-transaction index, the memory pool always included.

#include <app/codec.h>
#include <app/names.h>
#include <app/payload.h>
#include <appchain/appregistry.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <node/chainstate.h>
#include <node/txlookup.h>
#include <rpc/commands.h>
#include <rpc/forkquery.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <spork/spork.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char EXAMPLE_APP_ID[] = "\"5a3ce45c51a9a8cb1c7d2e8b0f3a6d7e9b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e\"";

UniValue AuthList(const uint256& appId, const std::string& user, int nChainHeight)
{
    std::vector<uint32_t> pending;
    GetAuthByAppIdAddressFromMempool(appId, user, pending);
    std::map<uint32_t, int> stored;
    GetAuthByAppIdAddress(appId, user, stored);
    std::vector<uint32_t> auths;
    for (const auto& entry : stored) {
        if (entry.second <= nChainHeight) auths.push_back(entry.first);
    }
    for (uint32_t auth : pending) {
        if (std::find(auths.begin(), auths.end(), auth) == auths.end()) auths.push_back(auth);
    }
    UniValue list(UniValue::VARR);
    for (uint32_t auth : auths) list.push_back(static_cast<uint64_t>(auth));
    return list;
}

/** Whether an output of the transaction carries the command for the application. */
bool CarriesAppCommand(const CTransaction& tx, const uint256& appId, uint32_t nCmd)
{
    for (const CTxOut& out : tx.vout) {
        if (!HasPayloadCommandIn(out.vReserve, REGISTER_APP_CMD, CREATE_EXTEND_TX_CMD)) continue;
        CAppHeader header;
        std::vector<unsigned char> body;
        if (ParseReserve(out.vReserve, header, body) && header.nAppCmd == nCmd && header.appId == appId) return true;
    }
    return false;
}

const char OPER_TYPE_HELP[] = "\"appOperType\"          (numeric, optional) The app operator type, 1=all, 2=register, 3=setauth, 4=createextendatatx\n";
const char SET_TYPE_HELP[] = "\"setType\"              (numeric, optional) The set auth type, it is valid when appOperType is 3\n";

/** The shared part of getaddressapptxids and getapptxids from the operation type on; a bad type
 *  is refused before a missing list. */
UniValue AppTxList(const UniValue& params, size_t nTypePos, const uint256& appId, bool fFound,
                   const std::vector<COutPoint>& outs, const char* noneMessage)
{
    int nOperType = 1;
    int64_t nSetType = 0;
    if (params.size() > nTypePos) {
        nOperType = params[nTypePos].get_int();
        if (params.size() == nTypePos + 1) {
            if (nOperType < 1 || nOperType > 4) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid type of app transaction");
        } else {
            if (nOperType != 3) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid type of app transaction");
            nSetType = params[nTypePos + 1].get_int();
            if (nSetType < 1 || nSetType > g_sporkManager.GetSporkValue(SPORK_102_SET_TYPE_MAX_VALUE))
                throw BuildJSONRPCError(RPCERR_INVALID_SET_TYPE, "Invalid set auth type");
        }
    }
    if (!fFound) throw BuildJSONRPCError(RPCERR_NO_TRANSACTIONS, noneMessage);
    const std::vector<uint256> txids = DistinctTxids(outs);
    uint32_t nCmd = 0;
    switch (nOperType) {
    case 1:
        return TxListReply(txids);
    case 2:
        nCmd = REGISTER_APP_CMD;
        break;
    case 3:
        if (nSetType == 1) {
            nCmd = ADD_AUTH_CMD;
        } else if (nSetType == 2) {
            nCmd = DELETE_AUTH_CMD;
        } else {
            return UniValue(UniValue::VOBJ);
        }
        break;
    default:
        nCmd = CREATE_EXTEND_TX_CMD;
    }
    CTxLoader loader;
    std::vector<uint256> kept;
    for (const uint256& txid : txids) {
        const CTransaction* tx = loader.Get(txid);
        if (tx && CarriesAppCommand(*tx, appId, nCmd)) kept.push_back(txid);
    }
    return TxListReply(kept);
}

} // namespace

UniValue AppPayloadEntries(const CTransaction& tx)
{
    UniValue entries(UniValue::VARR);
    for (const CTxOut& out : tx.vout) {
        if (!HasPayloadCommandIn(out.vReserve, REGISTER_APP_CMD, CREATE_EXTEND_TX_CMD)) continue;
        CAppHeader header;
        std::vector<unsigned char> body;
        if (!ParseReserve(out.vReserve, header, body)) continue;
        std::string address;
        if (!OutputAddressText(out, address)) continue;
        UniValue entry(UniValue::VOBJ);
        if (header.nAppCmd == REGISTER_APP_CMD) {
            CAppData app;
            if (!ParseRegisterData(body, app)) continue;
            entry.pushKV("appName", JsonSafeText(app.appName));
            entry.pushKV("appDesc", JsonSafeText(app.appDesc));
            entry.pushKV("devType", static_cast<int>(app.devType));
            entry.pushKV("devName", JsonSafeText(app.devName));
            entry.pushKV("webUrl", JsonSafeText(app.webUrl));
            entry.pushKV("appLogoUrl", JsonSafeText(app.logoUrl));
            entry.pushKV("appCoverUrl", JsonSafeText(app.coverUrl));
            entry.pushKV("adminVeskAddress", address);
        } else if (header.nAppCmd == ADD_AUTH_CMD || header.nAppCmd == DELETE_AUTH_CMD) {
            CAuthData auth;
            if (!ParseAuthData(body, auth)) continue;
            entry.pushKV("setType", static_cast<int>(auth.setType));
            entry.pushKV("appId", header.appId.ToHex());
            entry.pushKV("userVeskAddress", JsonSafeText(auth.userAddress));
            entry.pushKV("appAuthCmd", static_cast<uint64_t>(auth.auth));
        } else {
            CExtendData extend;
            if (!ParseExtendData(body, extend)) continue;
            entry.pushKV("userVeskAddress", address);
            entry.pushKV("appId", header.appId.ToHex());
            entry.pushKV("appAuthCmd", static_cast<uint64_t>(extend.auth));
            entry.pushKV("extendData", JsonSafeText(extend.extendData));
        }
        entries.push_back(entry);
    }
    return entries;
}

UniValue getappdetails(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getappdetails \"txId\"\n"
            "\nReturns transaction details by specified transaction id.\n"
            "\nArguments:\n"
            "1. \"txId\"                 (string, required) The transaction id\n"
            "\nResult:\n"
            "{\n  \"txData\":\n  [\n"
            "    {\n      \"appName\": \"xxxxx\",\n      \"appDesc\": \"xxxxx\",\n      \"devType\": xxxxx,\n"
            "      \"devName\": \"xxxxx\",\n      \"webUrl\": \"xxxxx\",\n      \"appLogoUrl\": \"xxxxx\",\n"
            "      \"appCoverUrl\": \"xxxxx\",\n      \"adminVeskAddress\": \"xxxxx\"\n    },\n"
            "    {\n      \"setType\": xxxxx,\n      \"appId\": \"xxxxx\",\n      \"userVeskAddress\": \"xxxxx\",\n"
            "      \"appAuthCmd\": xxxxx\n    },\n"
            "    {\n      \"userVeskAddress\": \"xxxxx\",\n      \"appId\": \"xxxxx\",\n      \"appAuthCmd\": xxxxx,\n"
            "      \"extendData\": \"xxxxx\"\n    },\n    ,...\n  ]\n}\n" +
            HelpExamples("getappdetails", EXAMPLE_APP_ID, EXAMPLE_APP_ID));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const CTransaction tx = RequireTransaction(params[0]);
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("txData", AppPayloadEntries(tx));
    return reply;
}

UniValue getauthlist(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2)
        throw std::runtime_error(
            "getauthlist \"appId\" \"address\"\n"
            "\nReturns auth list by specified app id and address.\n"
            "\nArguments:\n"
            "1. \"appId\"                (string, required) The app id for information lookup\n"
            "2. \"address\"              (string, required) The user's Vesk address, or \"ALL_USER\"\n"
            "\nResult:\n"
            "{\n  \"ALL_USER\":\n  [\n    auth   (numeric) The auth\n    ,...\n  ],\n"
            "  \"CURRENT_USER\":\n  [\n    auth   (numeric) The auth\n    ,...\n  ]\n}\n" +
            HelpExamples("getauthlist", std::string(EXAMPLE_APP_ID) + " " + EXAMPLE_ADDRESS,
                     std::string(EXAMPLE_APP_ID) + ", " + EXAMPLE_ADDRESS));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const int nChainHeight = g_nChainHeight.load();
    const uint256 appId = ParseTrimmedId(params[0]);
    if (appId.IsNull()) throw BuildJSONRPCError(RPCERR_APP_ID_NOT_EXIST, "Non-existent app id");
    const std::string user = TrimSpaces(params[1].get_str());
    UniValue reply(UniValue::VOBJ);
    if (user == ALL_USER) {
        reply.pushKV(ALL_USER, AuthList(appId, ALL_USER, nChainHeight));
        return reply;
    }
    ParseAddressParam(params[1]);
    reply.pushKV(ALL_USER, AuthList(appId, ALL_USER, nChainHeight));
    reply.pushKV("CURRENT_USER", AuthList(appId, user, nChainHeight));
    return reply;
}

UniValue getaddressapptxids(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 2 || params.size() > 4)
        throw std::runtime_error(
            std::string("getaddressapptxids \"veskAddress\" \"appId\"\n"
                        "\nReturns list of transactions by specified address and app id.\n"
                        "\nArguments:\n"
                        "1. \"veskAddress\"          (string, required) The Vesk address for transaction lookup\n"
                        "2. \"appId\"                (string, required) The app id for transaction lookup\n"
                        "3. ") + OPER_TYPE_HELP + "4. " + SET_TYPE_HELP + TX_LIST_RESULT +
            HelpExamples("getaddressapptxids", std::string(EXAMPLE_ADDRESS) + " " + EXAMPLE_APP_ID,
                     std::string(EXAMPLE_ADDRESS) + ", " + EXAMPLE_APP_ID));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const std::string address = ParseAddressParam(params[0]);
    const uint256 appId = ParseTrimmedId(params[1]);
    std::vector<COutPoint> outs;
    const bool fHas = GetAppTxsByAddress(appId, address, outs, true);
    return AppTxList(params, 2, appId, fHas, outs, "No transaction available about app with specified address");
}

UniValue getapptxids(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 3)
        throw std::runtime_error(std::string("getapptxids \"appId\"\n"
                                             "\nReturns list of transactions by specified app id.\n"
                                             "\nArguments:\n"
                                             "1. \"appId\"                (string, required) The app id for transaction lookup\n"
                                             "2. ") +
                                 OPER_TYPE_HELP + "3. " + SET_TYPE_HELP + TX_LIST_RESULT +
                                 HelpExamples("getapptxids", EXAMPLE_APP_ID, EXAMPLE_APP_ID));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const uint256 appId = ParseTrimmedId(params[0]);
    std::vector<COutPoint> outs;
    const bool fHas = GetAppTxsByAppId(appId, outs, true);
    return AppTxList(params, 1, appId, fHas, outs, "No transaction available about app");
}

UniValue getapplistbyaddress(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getapplistbyaddress \"veskAddress\"\n"
            "\nArguments:\n"
            "1. \"veskAddress\"          (string, required) The Vesk address for transaction lookup\n"
            "\nReturns an object that contains an app list.\n"
            "\nResult:\n"
            "{\n  \"appList\":\n  [\n    \"appId\"   (string) The app id\n    ,...\n  ]\n}\n" +
            HelpExamples("getapplistbyaddress", EXAMPLE_ADDRESS, EXAMPLE_ADDRESS));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const std::string address = ParseAddressParam(params[0]);
    std::vector<uint256> ids;
    GetAppIdListByAddress(address, ids, true);
    return IdListReply("appList", ids);
}

UniValue getapplist(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getapplist\n"
                                 "Returns an object that contains an app list.\n"
                                 "\nResult:\n"
                                 "{\n  \"appList\":\n  [\n    \"appId\"   (string) The app id\n    ,...\n  ]\n}\n" +
                                 FormatCliHelpExample("getapplist", "") + FormatRpcHelpExample("getapplist", ""));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    std::vector<uint256> ids;
    GetAppIdList(ids, true);
    return IdListReply("appList", ids);
}

UniValue getextenddata(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getextenddata \"txId\"\n"
            "\nReturns list of extend data by specified transaction id.\n"
            "\nArguments:\n"
            "1. \"txId\"                 (string, required) The transaction id for extend data lookup\n"
            "\nResult:\n"
            "{\n  \"extendDataList\":\n  [\n    {\n      \"appId\": \"xxxxx\",\n      \"appData\": \"xxxxx\"\n    },\n"
            "    ,...\n  ]\n}\n" +
            HelpExamples("getextenddata", EXAMPLE_APP_ID, EXAMPLE_APP_ID));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const uint256 txid = ParseTrimmedId(params[0]);
    std::vector<std::pair<uint256, std::string>> extendData;
    if (!GetExtendDataFromTx(txid, extendData))
        throw BuildJSONRPCError(RPCERR_NO_EXTEND_DATA, "No extend data available about transaction");
    UniValue list(UniValue::VARR);
    for (const auto& data : extendData) {
        UniValue entry(UniValue::VOBJ);
        entry.pushKV("appId", data.first.ToHex());
        entry.pushKV("appData", JsonSafeText(data.second));
        list.push_back(entry);
    }
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("extendDataList", list);
    return reply;
}

UniValue getappinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getappinfo \"appId\"\n"
            "\nReturns app information by specified app id.\n"
            "\nArguments:\n"
            "1. \"appId\"                (string, required) The app id for information lookup\n"
            "\nResult:\n"
            "{\n  \"appName\": \"xxxxx\",\n  \"appDesc\": \"xxxxx\",\n  \"devType\": xxxxx,\n  \"devName\": \"xxxxx\",\n"
            "  \"webUrl\": \"xxxxx\",\n  \"appLogoUrl\": \"xxxxx\",\n  \"appCoverUrl\": \"xxxxx\",\n"
            "  \"adminVeskAddress\": \"xxxxx\"\n}\n" +
            HelpExamples("getappinfo", EXAMPLE_APP_ID, EXAMPLE_APP_ID));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const uint256 appId = ParseTrimmedId(params[0]);
    CAppId_AppInfo_IndexValue info;
    if (!GetAppInfoByAppId(appId, info, true)) throw BuildJSONRPCError(RPCERR_NO_APP_INFO, "No app available about app id");
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("appName", JsonSafeText(info.appData.appName));
    reply.pushKV("appDesc", JsonSafeText(info.appData.appDesc));
    reply.pushKV("devType", static_cast<int>(info.appData.devType));
    reply.pushKV("devName", JsonSafeText(info.appData.devName));
    reply.pushKV("webUrl", JsonSafeText(info.appData.webUrl));
    reply.pushKV("appLogoUrl", JsonSafeText(info.appData.logoUrl));
    reply.pushKV("appCoverUrl", JsonSafeText(info.appData.coverUrl));
    reply.pushKV("adminVeskAddress", JsonSafeText(info.adminAddress));
    return reply;
}
