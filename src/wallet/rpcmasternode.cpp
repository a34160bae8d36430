// The wallet's part of the masternode and governance commands: the starts from the wallet's
// collateral or the operator's file, the collateral outputs, and the governance fee.

#include <masternode/activemn.h>
#include <masternode/mnbroadcast.h>
#include <masternode/mnconf.h>
#include <masternode/mnman.h>
#include <masternode/sync.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <rpc/mnbroadcastrpc.h>
#include <rpc/mnwallet.h>
#include <rpc/protocol.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>
#include <wallet/coincontrol.h>
#include <wallet/rpcwallet.h>
#include <wallet/wallet.h>
#include <wallet/walletmasternode.h>

#include <string>
#include <vector>

namespace {

void RequireUnlockedUnderWalletLock()
{
    RequireWalletAvailable(false);
    LockGuard<RecursiveMutex> lock(pwalletMain->cs_wallet);
    RequireUnlockedWallet();
}

// Builds and relays the entry's announcement; the status object tells how it went.
bool StartEntry(const CMasternodeConfigEntry& entry, UniValue& statusObj)
{
    std::string strError;
    CMasternodeBroadcast mnb;
    const bool fResult = CMasternodeBroadcast::Create(entry.strAddress, entry.strPrivateKey, entry.strCollateralTxid,
                                                      entry.strCollateralIndex, strError, mnb);
    statusObj.pushKV("result", fResult ? "successful" : "failed");
    if (fResult) {
        if (g_connman) {
            mnodeman.UpdateMasternodeList(mnb, *g_connman);
            mnb.Relay(*g_connman);
        }
    } else {
        statusObj.pushKV("errorMessage", strError);
    }
    return fResult;
}

UniValue Start()
{
    if (!fRunAsMasternode) throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "You must set masternode=1 in the configuration");
    RequireUnlockedUnderWalletLock();
    if (g_activeMasternode.GetState() != CActiveMasternode::ACTIVE_MASTERNODE_STARTED && g_connman) {
        g_activeMasternode.ResetState();
        g_activeMasternode.ManageState(*g_connman);
    }
    return g_activeMasternode.GetStatusText();
}

UniValue StartAlias(const UniValue& params)
{
    if (params.size() < 2) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Please specify an alias");
    RequireUnlockedUnderWalletLock();
    const std::string strAlias = params[1].get_str();
    UniValue statusObj(UniValue::VOBJ);
    statusObj.pushKV("alias", strAlias);
    bool fFound = false;
    for (const CMasternodeConfigEntry& entry : masternodeConfFile.GetEntries()) {
        if (entry.strAlias != strAlias) continue;
        fFound = true;
        StartEntry(entry, statusObj);
        mnodeman.NotifyListChanges();
        break;
    }
    if (!fFound) {
        statusObj.pushKV("result", "failed");
        statusObj.pushKV("errorMessage", "Could not find alias in config. Verify with list-conf.");
    }
    return statusObj;
}

UniValue StartMany(const std::string& strCommand)
{
    RequireUnlockedUnderWalletLock();
    if ((strCommand == "start-missing" || strCommand == "start-disabled") && !g_masternodeSync.IsMasternodeListSynced()) {
        throw BuildJSONRPCError(RPCERR_CLIENT_IN_INITIAL_DOWNLOAD, "You can't use this command until masternode list is synced");
    }
    int nSuccessful = 0;
    int nFailed = 0;
    UniValue detail(UniValue::VOBJ);
    for (const CMasternodeConfigEntry& entry : masternodeConfFile.GetEntries()) {
        const COutPoint outpoint = entry.CollateralOutpoint();
        CMasternode mn;
        const bool fFound = mnodeman.GetMasternodeCopy(outpoint, mn);
        if (strCommand == "start-missing" && fFound) continue;
        if (strCommand == "start-disabled" && fFound && mn.nState == CMasternodeInfo::MASTERNODE_ENABLED) continue;
        UniValue statusObj(UniValue::VOBJ);
        statusObj.pushKV("alias", entry.strAlias);
        if (StartEntry(entry, statusObj)) {
            nSuccessful++;
        } else {
            nFailed++;
        }
        // One member per entry, all under the same key.
        detail.__pushKV("status", statusObj);
    }
    mnodeman.NotifyListChanges();
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("overall", FormatToString("Successfully started %d masternodes, failed to start %d, total %d", nSuccessful,
                                         nFailed, nSuccessful + nFailed));
    ret.pushKV("detail", detail);
    return ret;
}

UniValue Outputs()
{
    RequireWalletAvailable(false);
    std::vector<COutput> vPossibleCoins;
    pwalletMain->CollectAvailableCoins(vPossibleCoins, true, nullptr, false, ONLY_1000);
    UniValue obj(UniValue::VOBJ);
    for (const COutput& out : vPossibleCoins) {
        obj.__pushKV(out.tx->GetHash().ToString(), FormatToString("%d", out.i));
    }
    return obj;
}

void RequireNoImport()
{
    if (fImporting.load() || g_fReindexing.load()) {
        throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "Wait for reindex and/or import to finish");
    }
}

// Offline: the machine that holds the keys need not be synced, nor on the network.
bool CreateOffline(const CMasternodeConfigEntry& entry, CMasternodeBroadcast& mnb, std::string& strError)
{
    return CMasternodeBroadcast::Create(entry.strAddress, entry.strPrivateKey, entry.strCollateralTxid,
                                        entry.strCollateralIndex, strError, mnb, true);
}

UniValue CreateAlias(const UniValue& params)
{
    RequireNoImport();
    if (params.size() < 2) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Please specify an alias");
    RequireUnlockedUnderWalletLock();
    const std::string strAlias = params[1].get_str();
    UniValue statusObj(UniValue::VOBJ);
    statusObj.pushKV("alias", strAlias);
    for (const CMasternodeConfigEntry& entry : masternodeConfFile.GetEntries()) {
        if (entry.strAlias != strAlias) continue;
        CMasternodeBroadcast mnb;
        std::string strError;
        if (CreateOffline(entry, mnb, strError)) {
            statusObj.pushKV("result", "successful");
            statusObj.pushKV("hex", EncodeAnnouncementsHex({mnb}));
        } else {
            statusObj.pushKV("result", "failed");
            statusObj.pushKV("errorMessage", strError);
        }
        return statusObj;
    }
    statusObj.pushKV("result", "not found");
    statusObj.pushKV("errorMessage", "Could not find alias in config. Verify with list-conf.");
    return statusObj;
}

UniValue CreateAll()
{
    RequireNoImport();
    RequireUnlockedUnderWalletLock();
    std::vector<CMasternodeBroadcast> vecMnb;
    int nFailed = 0;
    UniValue detail(UniValue::VOBJ);
    for (const CMasternodeConfigEntry& entry : masternodeConfFile.GetEntries()) {
        CMasternodeBroadcast mnb;
        std::string strError;
        UniValue statusObj(UniValue::VOBJ);
        statusObj.pushKV("alias", entry.strAlias);
        if (CreateOffline(entry, mnb, strError)) {
            statusObj.pushKV("result", "successful");
            vecMnb.push_back(mnb);
        } else {
            statusObj.pushKV("result", "failed");
            statusObj.pushKV("errorMessage", strError);
            nFailed++;
        }
        detail.__pushKV("status", statusObj);
    }
    const int nSuccessful = static_cast<int>(vecMnb.size());
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("overall", FormatToString("Successfully created broadcast messages for %d masternodes, failed to create %d, "
                                         "total %d",
                                         nSuccessful, nFailed, nSuccessful + nFailed));
    ret.pushKV("detail", detail);
    ret.pushKV("hex", EncodeAnnouncementsHex(vecMnb));
    return ret;
}

UniValue WalletMasternodeCommand(const std::string& strCommand, const UniValue& params)
{
    if (strCommand == "start") return Start();
    if (strCommand == "start-alias") return StartAlias(params);
    if (strCommand == "start-all" || strCommand == "start-missing" || strCommand == "start-disabled") {
        return StartMany(strCommand);
    }
    if (strCommand == "outputs") return Outputs();
    if (strCommand == "broadcast-create-alias") return CreateAlias(params);
    if (strCommand == "broadcast-create-all") return CreateAll();
    throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Unknown wallet masternode command");
}

bool WalletHasCollateral()
{
    if (!RequireWalletAvailable(true)) return false;
    COutPoint outpoint;
    CPubKey pubKey;
    CKey key; // wiped when it goes
    return pwalletMain->GetMasternodeOutpointAndKeys(outpoint, pubKey, key);
}

uint256 CommitGovernanceFee(const uint256& hashObject, CAmount nFee)
{
    RequireWalletAvailable(false);
    const char* const strMakeError = "Error making collateral transaction for governance object. Please check your "
                                     "wallet balance and make sure your wallet is unlocked.";
    bool fLocked = false;
    {
        LockGuard<RecursiveMutex> lock(pwalletMain->cs_wallet);
        fLocked = pwalletMain->IsEncrypted() && pwalletMain->IsLocked();
    }
    CWalletTx wtx;
    if (fLocked || !pwalletMain->GetBudgetSystemCollateralTX(wtx, hashObject, nFee, false)) {
        throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, strMakeError);
    }
    CReserveKey reservekey(pwalletMain);
    std::string strRefusal;
    if (!pwalletMain->CommitTransaction(wtx, reservekey, g_connman.get(), "tx", &strRefusal)) {
        throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "CommitTransaction failed! Reason given: " +
                                                           (strRefusal.empty() ? std::string("the transaction was refused") : strRefusal));
    }
    return wtx.GetHash();
}

} // namespace

void InstallWalletMasternodeCommands(bool fWallet)
{
    if (!fWallet) {
        g_masternodeWalletCommands.Reset();
        return;
    }
    CMasternodeWalletCommands commands;
    commands.masternode = &WalletMasternodeCommand;
    commands.hasCollateral = &WalletHasCollateral;
    commands.commitGovernanceFee = &CommitGovernanceFee;
    g_masternodeWalletCommands.Set(commands);
}
