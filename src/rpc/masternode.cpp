// The masternode sync and spork commands.

#include <masternode/sync.h>
#include <net/net.h>
#include <rpc/commands.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <spork/spork.h>
#include <node/vposstate.h>

#include <stdexcept>
#include <string>

UniValue mnsync(const UniValue& params, bool fHelp)
{
    (void)fHelp;
    if (params.size() != 1)
        throw std::runtime_error("mnsync [status|next|reset]\n"
                                 "Returns the sync status, updates to the next step or resets it entirely.\n");

    const std::string strMode = params[0].get_str();
    if (strMode == "status") {
        // The stage is read once, so the name and all the flags below describe the same stage even
        // if the sync moves on meanwhile.
        const int nAsset = g_masternodeSync.GetAssetID();
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("AssetID", nAsset);
        obj.pushKV("AssetName", CMasternodeSync::AssetNameOf(nAsset));
        obj.pushKV("AssetStartTime", g_masternodeSync.GetAssetStartTime());
        obj.pushKV("Attempt", g_masternodeSync.GetAttempt());
        // These flags compare stage numbers by order, so they depend on the constants rising from
        // waiting through list to winners. A new stage has to be numbered with that in mind.
        obj.pushKV("IsBlockchainSynced", nAsset > MASTERNODE_SYNC_WAITING);
        obj.pushKV("IsMasternodeListSynced", nAsset > MASTERNODE_SYNC_LIST);
        obj.pushKV("IsWinnersListSynced", nAsset > MASTERNODE_SYNC_MNW);
        obj.pushKV("IsSynced", nAsset == MASTERNODE_SYNC_FINISHED);
        obj.pushKV("IsFailed", nAsset == MASTERNODE_SYNC_FAILED);
        return obj;
    }
    if (strMode == "next" || strMode == "reset") {
        // Both commands step the sync with SwitchToNextAsset, which takes the connection manager
        // by reference. The status mode above works without it.
        if (!g_connman)
            throw BuildJSONRPCError(RPCERR_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
        if (strMode == "next") {
            g_masternodeSync.SwitchToNextAsset(*g_connman);
            return "sync updated to " + g_masternodeSync.GetAssetName();
        }
        g_masternodeSync.ResetToInitial();
        // The reset alone would leave the sync in its initial stage; this step starts it again
        // within the same call.
        g_masternodeSync.SwitchToNextAsset(*g_connman);
        return "success";
    }
    // An unknown mode is answered with a plain string, not with an RPC error.
    return "failure";
}

namespace {

// The listed sporks: every named id from the first to SPORK_104; SPORK_105 is settable only.
UniValue ListSporks(bool fActivity)
{
    UniValue ret(UniValue::VOBJ);
    for (int nSporkID = SPORK_2_ZAPLOCK_ENABLED; nSporkID <= SPORK_104_APP_TX_TYPE_MAX_VALUE; nSporkID++) {
        // Jumps over the gap between the two numbered ranges. Unnamed ids inside a range are
        // caught by the "Unknown" test below.
        if (nSporkID > SPORK_14_REQUIRE_VIGILOR_FLAG && nSporkID < SPORK_101_DEV_TYPE_MAX_VALUE) continue;
        const std::string strName = CSporkManager::GetSporkNameByID(nSporkID);
        if (strName == "Unknown") continue;
        if (fActivity) {
            ret.pushKV(strName, g_sporkManager.IsSporkActive(nSporkID));
        } else {
            ret.pushKV(strName, g_sporkManager.GetSporkValue(nSporkID));
        }
    }
    return ret;
}

} // namespace

UniValue spork(const UniValue& params, bool fHelp)
{
    (void)fHelp;
    const std::string strHelp =
        "spork <name> [<value>]\n"
        "<name> is the corresponding spork name, or 'show' to show all current spork settings, 'active' to show which "
        "sporks are active.\n"
        "<value> is an epoch datetime to enable or disable the spork.";

    if (params.size() == 1) {
        const std::string strCommand = params[0].get_str();
        if (strCommand == "show") return ListSporks(false);
        if (strCommand == "active") return ListSporks(true);
        throw std::runtime_error(strHelp);
    }
    if (params.size() != 2) throw std::runtime_error(strHelp);

    const int nSporkID = CSporkManager::GetSporkIDByName(params[0].get_str());
    // A wrong name is an ordinary string result, given before the connection manager is needed.
    if (nSporkID == -1) return "Invalid spork name";
    if (!g_connman)
        throw BuildJSONRPCError(RPCERR_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");

    const int64_t nValue = params[1].get_int64();
    std::string strError;
    bool fMalformed = false;
    // Two kinds of refusal come back: a malformed value becomes an RPC error, while one refused
    // for another reason is returned as result text.
    if (!CSporkManager::CheckVposSporkValue(nSporkID, nValue, strError, &fMalformed)) {
        if (fMalformed) throw std::runtime_error(strError);
        return strError;
    }
    // The local effect follows only when signing and relaying succeeded, so a refused spork
    // changes nothing through ExecuteSpork.
    if (!g_sporkManager.SignAndRelaySpork(nSporkID, nValue, *g_connman)) return "failure";
    // The signed value keeps its 64 bits, but execution gets just the low 32, read as signed:
    // 4294967297 becomes 1 and 4294967295 becomes -1.
    g_sporkManager.ExecuteSpork(nSporkID, static_cast<int>(static_cast<int32_t>(nValue & 0xffffffff)));
    return "success";
}
