/*
 * Answers the RPC commands about peers, traffic, bans and the node's own network state. A handler
 * first checks its parameters and throws its help text as a runtime error if they do not fit, then
 * takes the connection manager from RequireConnman and turns what it reports into JSON. Checking
 * in that order keeps the help available on a node without P2P. getnetworkinfo is the exception:
 * it reads g_connman directly and leaves members out when there is none.
 */
#include <net/addrdb.h>
#include <net/localaddr.h>
#include <net/net.h>
#include <net/netbase.h>
#include <node/chainstate.h>
#include <p2p/peersettings.h>
#include <p2p/peerstate.h>
#include <policy/policy.h>
#include <rpc/commands.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/clientversion.h>
#include <util/time.h>
#include <util/timedata.h>
#include <util/tinyformat.h>
#include <util/warnings.h>

#include <stdexcept>

// Turns a missing connection manager into an RPC error, so callers need no null check. The
// reference is borrowed from the global, so it is meant for the length of one command and not for
// keeping.
CConnman& RequireConnman()
{
    if (!g_connman) throw BuildJSONRPCError(RPCERR_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
    return *g_connman;
}

namespace {

// Help for commands that take no arguments, which is why both examples are made with an empty
// argument text.
std::string HelpOf(const std::string& usage, const std::string& text, const std::string& method)
{
    return usage + "\n\n" + text + "\n\nExamples:\n" + FormatCliHelpExample(method, "") + FormatRpcHelpExample(method, "");
}

// Commands with a zero count are dropped, so a missing name means no bytes. The names come out in
// the map's sorted order.
UniValue BytesPerCommand(const std::map<std::string, uint64_t>& counts)
{
    UniValue obj(UniValue::VOBJ);
    for (const auto& entry : counts) {
        if (entry.second > 0) obj.pushKV(entry.first, entry.second);
    }
    return obj;
}

} // namespace

UniValue getconnectioncount(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(HelpOf("getconnectioncount", "Returns the number of connections to other nodes.", "getconnectioncount"));
    // The fixed width settles which number type UniValue receives, whatever type the count has.
    return static_cast<uint64_t>(RequireConnman().GetNodeCount(PEERS_ALL));
}

// Does not wait for an answer, nor send anything itself: it sets a flag on each fully connected
// peer and returns null. The measured times appear later in getpeerinfo.
UniValue ping(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(HelpOf("ping",
                                        "Requests that a ping be sent to all other nodes, to measure ping time.\n"
                                        "Results provided in getpeerinfo, pingtime and pingwait fields are decimal seconds.\n"
                                        "Ping command is handled in queue with all other commands, so it measures processing backlog, not just network ping.",
                                        "ping"));
    CConnman& connman = RequireConnman();
    const std::vector<CNode*> nodes = connman.SnapshotNodes();
    for (CNode* pnode : nodes) {
        // Peers that are not yet, or no longer, fully connected are passed over.
        if (CConnman::IsNodeFullyConnected(pnode)) pnode->fPingRequested = true;
    }
    // Each snapshot must be handed back, or its nodes would stay held. The pointers must not be
    // used after this line.
    connman.ReleaseNodeSnapshot(nodes);
    return NullUniValue;
}

// Works in two stages: the connection manager copies its figures for the peers into a vector, then
// each peer's protocol state is looked up by id. The two are not read at one moment, so a peer may
// be gone by the second stage and its entry then has fewer members.
UniValue getpeerinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(HelpOf("getpeerinfo", "Returns data about each connected network node as a json array of objects.",
                                        "getpeerinfo"));
    std::vector<CPeerStats> stats;
    RequireConnman().CollectPeerStats(stats);
    UniValue ret(UniValue::VARR);
    for (const CPeerStats& s : stats) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("id", s.nPeerId);
        obj.pushKV("addr", s.strConnectName);
        if (!s.strLocalSeen.empty()) obj.pushKV("addrlocal", s.strLocalSeen);
        // Sixteen hex digits with leading zeros, the full width of a 64-bit flag field: the value
        // 5 is shown as 0000000000000005.
        obj.pushKV("services", FormatToString("%016x", s.nPeerServices));
        obj.pushKV("relaytxes", s.fRelayTransactions);
        obj.pushKV("lastsend", s.nLastSendTime);
        obj.pushKV("lastrecv", s.nLastReceiveTime);
        obj.pushKV("bytessent", s.nTotalBytesSent);
        obj.pushKV("bytesrecv", s.nTotalBytesReceived);
        obj.pushKV("conntime", s.nConnectedSince);
        obj.pushKV("timeoffset", s.nPeerTimeOffset);
        // Left out until there is a measured time, so that a reader does not take 0 for a very
        // fast peer.
        if (s.dLastPingSeconds > 0) obj.pushKV("pingtime", s.dLastPingSeconds);
        // The bound is the largest 64-bit microsecond count expressed in seconds, about 9.2
        // trillion. A value that high is no real measurement, and the member is left out.
        if (s.dBestPingSeconds < static_cast<double>(INT64_MAX) / 1e6) obj.pushKV("minping", s.dBestPingSeconds);
        // Present only while a ping is waiting for its answer.
        if (s.dPingWaitSeconds > 0) obj.pushKV("pingwait", s.dPingWaitSeconds);
        obj.pushKV("version", s.nPeerVersion);
        obj.pushKV("subver", s.strPrintableSubVer);
        obj.pushKV("inbound", s.fInbound);
        obj.pushKV("startingheight", s.nPeerStartHeight);
        // A peer whose protocol record is gone (or not made yet) has none of these four.
        CPeerStateStats state;
        if (GetPeerStateStats(s.nPeerId, state)) {
            obj.pushKV("banscore", state.nMisbehaviourScore);
            obj.pushKV("synced_headers", state.nSyncHeight);
            obj.pushKV("synced_blocks", state.nCommonHeight);
            UniValue heights(UniValue::VARR);
            // Heights of the blocks now being fetched from this peer; the array is empty, not
            // absent, when there are none.
            for (int height : state.vHeightInFlight) heights.push_back(height);
            obj.pushKV("inflight", heights);
        }
        obj.pushKV("whitelisted", s.fIsWhitelisted);
        obj.pushKV("bytessent_per_msg", BytesPerCommand(s.mapSentBytesPerMsgCmd));
        obj.pushKV("bytesrecv_per_msg", BytesPerCommand(s.mapRecvBytesPerMsgCmd));
        ret.push_back(obj);
    }
    return ret;
}

UniValue addnode(const UniValue& params, bool fHelp)
{
    std::string strCommand;
    // Read only when there are exactly two parameters. In other cases the word stays empty and the
    // condition below leads to the help.
    if (params.size() == 2) strCommand = params[1].get_str();
    if (fHelp || params.size() != 2 || (strCommand != "onetry" && strCommand != "add" && strCommand != "remove"))
        throw std::runtime_error("addnode \"node\" \"add|remove|onetry\"\n"
                                 "\nAttempts add or remove a node from the addnode list.\n"
                                 "Or try a connection to a node once.\n"
                                 "\nArguments:\n"
                                 "1. \"node\"     (string, required) The node (see getpeerinfo for nodes)\n"
                                 "2. \"command\"  (string, required) 'add' to add a node to the list, 'remove' to remove a node from the list, 'onetry' to try a connection to the node once\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("addnode", "\"192.168.0.6:9999\" \"onetry\"") +
                                 FormatRpcHelpExample("addnode", "\"192.168.0.6:9999\", \"onetry\""));
    CConnman& connman = RequireConnman();
    const std::string strNode = params[0].get_str();
    // "onetry" leaves the list of added nodes alone. The node goes in by name with an empty
    // address object, and null is returned whether or not the connection comes about.
    if (strCommand == "onetry") {
        CPeerAddress addr;
        connman.OpenOutboundConnection(addr, nullptr, strNode.c_str());
        return NullUniValue;
    }
    // The word has been checked above, so what is not "add" here is "remove". Both report a call
    // that changes nothing: adding a node already listed, or removing one that is not.
    if (strCommand == "add") {
        if (!connman.AddAddedNode(strNode)) throw BuildJSONRPCError(RPCERR_CLIENT_NODE_ALREADY_ADDED, "Error: Node already added");
    } else if (!connman.DropAddedNode(strNode)) {
        throw BuildJSONRPCError(RPCERR_CLIENT_NODE_NOT_ADDED, "Error: Node has not been added.");
    }
    return NullUniValue;
}

UniValue disconnectnode(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("disconnectnode \"node\"\n"
                                 "\nImmediately disconnects from the specified node.\n"
                                 "\nArguments:\n"
                                 "1. \"node\"     (string, required) The node (see getpeerinfo for nodes)\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("disconnectnode", "\"192.168.0.6:9999\"") +
                                 FormatRpcHelpExample("disconnectnode", "\"192.168.0.6:9999\""));
    CConnman& connman = RequireConnman();
    // The text must name a connected peer; if none matches, the caller gets an error and not a
    // silent null.
    if (!connman.DisconnectPeerByName(params[0].get_str()))
        throw BuildJSONRPCError(RPCERR_CLIENT_NODE_NOT_CONNECTED, "Node not found in connected nodes");
    return NullUniValue;
}

UniValue getaddednodeinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error("getaddednodeinfo dummy ( \"node\" )\n"
                                 "\nReturns information about the given added node, or all added nodes\n"
                                 "(note that onetry addnodes are not listed here)\n"
                                 "\nArguments:\n"
                                 "1. dummy      (boolean, required) Kept for historical purposes but ignored\n"
                                 "2. \"node\"   (string, optional) If provided, return information about this specific node, otherwise all nodes are returned.\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("getaddednodeinfo", "true") + FormatRpcHelpExample("getaddednodeinfo", "true"));
    // A list of this command's own, so it can be cut down below without touching the connection
    // manager's.
    std::vector<CAddedNodeStatus> infos = RequireConnman().ListAddedNodes();
    if (params.size() == 2) {
        const std::string strNode = params[1].get_str();
        bool found = false;
        for (const CAddedNodeStatus& info : infos) {
            if (info.strAddedNode == strNode) {
                // The braces copy the element before the vector is overwritten, which matters
                // because info refers into that vector. The break must follow at once: the loop's
                // iterators are no longer valid.
                infos = {info};
                found = true;
                break;
            }
        }
        if (!found) throw BuildJSONRPCError(RPCERR_CLIENT_NODE_NOT_ADDED, "Error: Node has not been added.");
    }
    UniValue ret(UniValue::VARR);
    for (const CAddedNodeStatus& info : infos) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("addednode", info.strAddedNode);
        obj.pushKV("connected", info.fIsConnected);
        // Stays an empty array for a node that is not connected, so the member is there in either
        // case. A connected node has one address in it.
        UniValue addresses(UniValue::VARR);
        if (info.fIsConnected) {
            UniValue address(UniValue::VOBJ);
            address.pushKV("address", info.endpoint.ToString());
            address.pushKV("connected", info.fIsInbound ? "inbound" : "outbound");
            addresses.push_back(address);
        }
        obj.pushKV("addresses", addresses);
        ret.push_back(obj);
    }
    return ret;
}

// Combines the running byte totals with the state of the upload limit. The values are fetched by
// separate calls, so traffic in between can make them differ slightly from one another.
UniValue getnettotals(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(HelpOf("getnettotals",
                                        "Returns information about network traffic, including bytes in, bytes out,\n"
                                        "and current time.",
                                        "getnettotals"));
    CConnman& connman = RequireConnman();
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("totalbytesrecv", connman.GetBytesReceivedTotal());
    obj.pushKV("totalbytessent", connman.GetBytesSentTotal());
    obj.pushKV("timemillis", GetClockMilliseconds());
    UniValue target(UniValue::VOBJ);
    target.pushKV("timeframe", connman.GetUploadTimeframe());
    target.pushKV("target", connman.GetUploadTarget());
    target.pushKV("target_reached", connman.IsUploadTargetReached(false));
    // The same question as the line above, but asked for historical blocks and then negated: true
    // here means such blocks are still served.
    target.pushKV("serve_historical_blocks", !connman.IsUploadTargetReached(true));
    target.pushKV("bytes_left_in_cycle", connman.GetUploadBytesLeft());
    target.pushKV("time_left_in_cycle", connman.GetUploadTimeLeftInCycle());
    obj.pushKV("uploadtarget", target);
    return obj;
}

// Works with P2P disabled too: the members that need the connection manager are then absent, while
// version, networks, fees and warnings are still given.
UniValue getnetworkinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(HelpOf("getnetworkinfo", "Returns an object containing various state info regarding P2P networking.",
                                        "getnetworkinfo"));
    // Held until the whole answer is built. The mutex is recursive, so a function called below may
    // take it again on this thread.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("version", NODE_CLIENT_VERSION);
    // One shared pointer to the settings serves the whole answer, so the user agent and the relay
    // flag come from the same set even if the settings are replaced meanwhile.
    const std::shared_ptr<const CPeerSettings> peerSettings = GetPeerSettings();
    // Start-up sets the user agent with the -uacomment words; before that it is the plain name.
    obj.pushKV("subversion", peerSettings->userAgent.empty() ? FormatUserAgent(g_clientName, NODE_CLIENT_VERSION, {})
                                                             : peerSettings->userAgent);
    obj.pushKV("protocolversion", PEER_PROTOCOL_VERSION);
    if (g_connman) obj.pushKV("localservices", FormatToString("%016x", g_connman->GetOfferedServices()));
    // The setting says "blocks only" and the member says "relays transactions", hence the
    // negation.
    obj.pushKV("localrelay", !peerSettings->fBlocksOnly);
    obj.pushKV("timeoffset", GetNetworkTimeOffset());
    if (g_connman) {
        obj.pushKV("networkactive", g_connman->IsNetworkActive());
        obj.pushKV("connections", static_cast<uint64_t>(g_connman->GetNodeCount(PEERS_ALL)));
    }
    UniValue networks(UniValue::VARR);
    // Walks the enum by number, so the classes to be reported must lie without gaps between these
    // two ends.
    for (int n = NET_IPV4; n <= NET_ONION; ++n) {
        const NetworkClass network = static_cast<NetworkClass>(n);
        CProxySetting proxy;
        // proxy has meaning only if this returns true, which is why the uses below test fProxy
        // first. Without a usable proxy the text is empty and the credentials flag false.
        const bool fProxy = GetNetworkProxy(network, proxy);
        UniValue entry(UniValue::VOBJ);
        entry.pushKV("name", NetworkClassName(network));
        entry.pushKV("limited", IsNetworkLimited(network));
        entry.pushKV("reachable", IsNetworkReachable(network));
        entry.pushKV("proxy", fProxy && proxy.IsValid() ? proxy.endpoint.ToStringHostPort() : std::string());
        entry.pushKV("proxy_randomize_credentials", fProxy && proxy.IsValid() && proxy.fRandomizeCredentials);
        networks.push_back(entry);
    }
    obj.pushKV("networks", networks);
    // The fee for 1000 bytes, so the figure is a rate per kilobyte.
    obj.pushKV("relayfee", FormatAmountValue(g_minRelayFeeRate.FeeForSize(1000)));
    UniValue localAddresses(UniValue::VARR);
    for (const auto& entry : CopyLocalAddresses()) {
        UniValue rec(UniValue::VOBJ);
        rec.pushKV("address", entry.first.ToString());
        rec.pushKV("port", entry.second.nAddrPort);
        rec.pushKV("score", entry.second.nAddrScore);
        localAddresses.push_back(rec);
    }
    obj.pushKV("localaddresses", localAddresses);
    obj.pushKV("warnings", GetWarnings("statusbar"));
    return obj;
}

UniValue setban(const UniValue& params, bool fHelp)
{
    std::string strCommand;
    // Needs only two parameters, since the ban time and the absolute flag are optional.
    if (params.size() >= 2) strCommand = params[1].get_str();
    if (fHelp || params.size() < 2 || (strCommand != "add" && strCommand != "remove"))
        throw std::runtime_error("setban \"ip(/netmask)\" \"add|remove\" (bantime) (absolute)\n"
                                 "\nAttempts add or remove a IP/Subnet from the banned list.\n"
                                 "\nArguments:\n"
                                 "1. \"ip(/netmask)\" (string, required) The IP/Subnet (see getpeerinfo for nodes ip) with an optional netmask (default is /32 = single ip)\n"
                                 "2. \"command\"      (string, required) 'add' to add a IP/Subnet to the list, 'remove' to remove a IP/Subnet from the list\n"
                                 "3. \"bantime\"      (numeric, optional) time in seconds how long (or until when if [absolute] is set) the ip is banned (0 or empty means using the default time of 24h which can also be overwritten by the -bantime startup argument)\n"
                                 "4. \"absolute\"     (boolean, optional) If set, the bantime must be a absolute timestamp in seconds since epoch (Jan 1 1970 GMT)\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("setban", "\"192.168.0.6\" \"add\" 86400") +
                                 FormatCliHelpExample("setban", "\"192.168.0.0/24\" \"add\"") +
                                 FormatRpcHelpExample("setban", "\"192.168.0.6\", \"add\", 86400"));
    CConnman& connman = RequireConnman();
    const std::string text = params[0].get_str();
    const bool isSubnet = text.find('/') != std::string::npos;
    CNetworkSubnet subnet;
    CNetworkAddress address;
    // Only one of subnet and address is filled, so later code must keep choosing by isSubnet. The
    // text is parsed before the command word is acted on, which means that "remove" also refuses
    // an invalid address.
    if (isSubnet) {
        if (!ParseSubnet(text, subnet) || !subnet.IsValid())
            throw BuildJSONRPCError(RPCERR_CLIENT_NODE_ALREADY_ADDED, "Error: Invalid IP/Subnet");
    } else if (!ResolveHostAddress(text, address, false) || !address.IsUsable()) {
        throw BuildJSONRPCError(RPCERR_CLIENT_NODE_ALREADY_ADDED, "Error: Invalid IP/Subnet");
    }
    if (strCommand == "add") {
        // A second ban is refused, not used to extend the first: to change the time, the ban has
        // to be removed and added again.
        if (isSubnet ? connman.IsSubnetBanned(subnet) : connman.IsAddressBanned(address))
            throw BuildJSONRPCError(RPCERR_CLIENT_NODE_ALREADY_ADDED, "Error: IP/Subnet already banned");
        // A null is accepted in this place and counts as 0, which according to the help means the
        // default ban time.
        const int64_t banTime = params.size() >= 3 && !params[2].isNull() ? params[2].get_int64() : 0;
        // Changes how banTime is read: 86400 is a day from now when this is false, and a moment on
        // 2 January 1970 when it is true. A value other than the JSON true counts as false.
        const bool absolute = params.size() == 4 && params[3].isTrue();
        if (isSubnet)
            connman.BanSubnet(subnet, BAN_REASON_MANUAL, banTime, absolute);
        else
            connman.BanAddress(address, BAN_REASON_MANUAL, banTime, absolute);
    } else if (!(isSubnet ? connman.LiftBan(subnet) : connman.LiftAddressBan(address))) {
        throw BuildJSONRPCError(RPCERR_MISC_ERROR, "Error: Unban failed");
    }
    return NullUniValue;
}

UniValue listbanned(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(HelpOf("listbanned", "List all banned IPs/Subnets.", "listbanned"));
    // A copy is listed, so bans added or lifted while the answer is built do not disturb the loop.
    BanMap bans;
    RequireConnman().CopyBanList(bans);
    UniValue ret(UniValue::VARR);
    for (const auto& entry : bans) {
        UniValue rec(UniValue::VOBJ);
        rec.pushKV("address", entry.first.ToString());
        // A point in time and not a duration, as is the creation time: the length of a ban is the
        // difference of the two.
        rec.pushKV("banned_until", entry.second.nBannedUntil);
        rec.pushKV("ban_created", entry.second.nCreatedTime);
        rec.pushKV("ban_reason", entry.second.BanReasonToString());
        ret.push_back(rec);
    }
    return ret;
}

// Lifts bans on addresses and subnets together and returns null, even if there were none.
UniValue clearbanned(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(HelpOf("clearbanned", "Clear all banned IPs.", "clearbanned"));
    RequireConnman().ClearBans();
    return NullUniValue;
}

UniValue setnetworkactive(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("setnetworkactive true|false\n"
                                 "Disable/enable all p2p network activity.");
    CConnman& connman = RequireConnman();
    // get_bool throws for anything but a JSON boolean, so the text "true" is refused and the
    // network state is left as it was.
    connman.SetNetworkActive(params[0].get_bool());
    // Read back from the connection manager instead of repeating the parameter, so the caller sees
    // the state that is really in force.
    return connman.IsNetworkActive();
}
