// The masternodebroadcast command: announcements made on an offline wallet (through the wallet's
// entry), and their decoding and relay on any node.

#include <rpc/mnbroadcastrpc.h>

#include <key/base58.h>
#include <masternode/masternode.h>
#include <masternode/mnbroadcast.h>
#include <masternode/mnman.h>
#include <net/net.h>
#include <primitives/streams.h>
#include <rpc/commands.h>
#include <rpc/mnwallet.h>
#include <rpc/protocol.h>
#include <util/strencodings.h>
#include <util/tinyformat.h>

#include <stdexcept>
#include <string>
#include <vector>

// Turns lists of signed masternode announcements into hex and back, and serves the
// masternodebroadcast command on top of that. The command's entry point picks a branch by its
// first parameter: decode and relay are answered here, while the two create commands go to the
// wallet's hook. Decode and relay both start from DecodeAnnouncementsHex, check the signature of
// each announcement and build one result object per announcement plus an "overall" summary. Relay
// also changes the shared masternode list and needs the connection manager. Encoding and decoding
// must use the same stream type and protocol version, or the bytes would not read back.
std::string EncodeAnnouncementsHex(const std::vector<CMasternodeBroadcast>& vecMnb)
{
    CDataStream ss(SER_NETWORK, MASTERNODE_PROTOCOL_VERSION);
    ss << vecMnb;
    return ToHex(ss.begin(), ss.end());
}

// Gives its result through vecMnb, which means something only when true is returned: a read that
// fails halfway may leave it partly filled.
bool DecodeAnnouncementsHex(const std::string& strHex, std::vector<CMasternodeBroadcast>& vecMnb)
{
    // The text is tested before it is converted, so a typing error is a plain false here and not a
    // shorter run of bytes that happens to parse.
    if (!IsHexString(strHex)) return false;
    CDataStream ss(DecodeHexString(strHex), SER_NETWORK, MASTERNODE_PROTOCOL_VERSION);
    try {
        // The stream throws when the bytes end before the list does. Catching it here lets callers
        // test a bool and choose their own RPC error.
        ss >> vecMnb;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

namespace {

// An address holds the hash of a public key, so the key is reduced to its id first.
std::string KeyAddress(const CPubKey& pubKey) { return CBase58Address(CTxDestination(pubKey.GetID())).ToString(); }

std::string BroadcastHelp()
{
    return "masternodebroadcast \"command\"...\n"
           "Set of commands to create and relay masternode broadcast messages\n"
           "\nArguments:\n"
           "1. \"command\"        (string or set of strings, required) The command to execute\n"
           "\nAvailable commands:\n"
           "  create-alias  - Create single remote masternode broadcast message by assigned alias configured in masternode.conf\n"
           "  create-all    - Create remote masternode broadcast messages for all masternodes configured in masternode.conf\n"
           "  decode        - Decode masternode broadcast message\n"
           "  relay         - Relay masternode broadcast message to the network\n";
}

// A bad signature does not stop the command: that announcement gets an error message in its own
// entry and the loop goes on. Only a wrong parameter count or unreadable hex fails the whole call.
UniValue Decode(const UniValue& params)
{
    // params[0] is the word "decode" itself, so two parameters mean exactly one hex string.
    if (params.size() != 2) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Correct usage is 'masternodebroadcast decode \"hexstring\"'");
    }
    std::vector<CMasternodeBroadcast> vecMnb;
    if (!DecodeAnnouncementsHex(params[1].get_str(), vecMnb)) {
        throw BuildJSONRPCError(RPCERR_DESERIALIZATION_ERROR, "Masternode broadcast message decode failed");
    }
    int nSuccessful = 0;
    int nFailed = 0;
    UniValue ret(UniValue::VOBJ);
    for (const CMasternodeBroadcast& mnb : vecMnb) {
        UniValue obj(UniValue::VOBJ);
        // CheckSignature needs this out parameter for a penalty score. There is no peer to
        // penalise here, so the value is dropped.
        int nDos = 0;
        if (mnb.CheckSignature(nDos)) {
            nSuccessful++;
            obj.pushKV("outpoint", mnb.vin.prevout.ToHashIndexString());
            obj.pushKV("addr", mnb.addr.ToString());
            obj.pushKV("pubKeyCollateralAddress", KeyAddress(mnb.pubKeyCollateralAddress));
            obj.pushKV("pubKeyMasternode", KeyAddress(mnb.pubKeyMasternode));
            obj.pushKV("vchSig", EncodeBase64Bytes(mnb.vchSig.data(), mnb.vchSig.size()));
            obj.pushKV("sigTime", mnb.sigTime);
            obj.pushKV("protocolVersion", mnb.nProtocolVersion);
            // A fixed 0, not a value read from the announcement.
            obj.pushKV("nLastMxq", 0);
            UniValue ping(UniValue::VOBJ);
            ping.pushKV("outpoint", mnb.lastPing.vin.prevout.ToHashIndexString());
            ping.pushKV("blockHash", mnb.lastPing.blockHash.ToString());
            ping.pushKV("sigTime", mnb.lastPing.sigTime);
            ping.pushKV("vchSig", EncodeBase64Bytes(mnb.lastPing.vchSig.data(), mnb.lastPing.vchSig.size()));
            obj.pushKV("lastPing", ping);
        } else {
            nFailed++;
            obj.pushKV("errorMessage", "Masternode broadcast signature verification failed");
        }
        // __pushKV appends without looking for an equal key, so an announcement listed twice shows
        // up twice and the entries agree with the totals.
        ret.__pushKV(mnb.GetHash().ToString(), obj);
    }
    // With three announcements of which one has a bad signature, this reads 2 decoded, 1 failed,
    // total 3.
    ret.pushKV("overall", FormatToString("Successfully decoded broadcast messages for %d masternodes, failed to decode "
                                         "%d, total %d",
                                         nSuccessful, nFailed, nSuccessful + nFailed));
    return ret;
}

// Checks each announcement's signature, then takes one of two paths: the default one lets the
// masternode manager judge the announcement, the "fast" one puts it in the list and sends it out
// directly. Announcements handled before a failing one stay applied.
UniValue Relay(const UniValue& params)
{
    if (params.size() < 2 || params.size() > 3) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "masternodebroadcast relay \"hexstring\" ( fast )\n"
                                                          "\nArguments:\n"
                                                          "1. \"hex\"      (string, required) Broadcast messages hex string\n"
                                                          "2. fast       (string, optional) If none, using safe method\n");
    }
    std::vector<CMasternodeBroadcast> vecMnb;
    if (!DecodeAnnouncementsHex(params[1].get_str(), vecMnb)) {
        throw BuildJSONRPCError(RPCERR_DESERIALIZATION_ERROR, "Masternode broadcast message decode failed");
    }
    // Only the word itself skips the checks: any other third text is a typo, not a request to skip them.
    const bool fSafe = params.size() == 2 || params[2].get_str() != "fast";
    // Tested once before the loop, because both paths dereference g_connman.
    if (!g_connman) {
        throw BuildJSONRPCError(RPCERR_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
    }
    int nSuccessful = 0;
    int nFailed = 0;
    UniValue ret(UniValue::VOBJ);
    for (const CMasternodeBroadcast& mnb : vecMnb) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("outpoint", mnb.vin.prevout.ToHashIndexString());
        obj.pushKV("addr", mnb.addr.ToString());
        int nDos = 0;
        bool fResult = false;
        // The signature is required on the fast path too; "fast" skips only the manager's own
        // checks.
        if (mnb.CheckSignature(nDos)) {
            if (fSafe) {
                // The null first argument fills the place of a peer: this announcement came from
                // the command, not from a connection.
                fResult = mnodeman.CheckMnbAndUpdateMasternodeList(nullptr, mnb, nDos, *g_connman);
            } else {
                // No verdict comes back from these two calls, so this path counts as successful
                // once the signature has passed.
                mnodeman.UpdateMasternodeList(mnb, *g_connman);
                mnb.Relay(*g_connman);
                fResult = true;
            }
            // Runs after either path, even when the manager has refused the announcement.
            mnodeman.NotifyListChanges();
        }
        if (fResult) {
            nSuccessful++;
            obj.pushKV(mnb.GetHash().ToString(), "successful");
        } else {
            nFailed++;
            obj.pushKV("errorMessage", "Masternode broadcast signature verification failed");
        }
        ret.__pushKV(mnb.GetHash().ToString(), obj);
    }
    ret.pushKV("overall", FormatToString("Successfully relayed broadcast messages for %d masternodes, failed to relay %d, "
                                         "total %d",
                                         nSuccessful, nFailed, nSuccessful + nFailed));
    return ret;
}

} // namespace

UniValue masternodebroadcast(const UniValue& params, bool fHelp)
{
    // Without parameters the command is the empty string, which matches no known word and so ends
    // in the help text.
    const std::string strCommand = params.size() >= 1 ? params[0].get_str() : "";
    if (fHelp || (strCommand != "create-alias" && strCommand != "create-all" && strCommand != "decode" &&
                  strCommand != "relay")) {
        throw std::runtime_error(BroadcastHelp());
    }
    if (strCommand == "decode") return Decode(params);
    if (strCommand == "relay") return Relay(params);
    // The prefix keeps these apart from the wallet's plain masternode commands, as both share one
    // hook: "create-all" arrives there as "broadcast-create-all". The parameters are passed on
    // whole, with the command word still at index 0.
    return RequireMasternodeWallet().masternode("broadcast-" + strCommand, params);
}
