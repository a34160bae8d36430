/*
 * Drives the conversation with each peer, from the handshake to the dispatch of its messages. The
 * signals connected here call InitializePeer for a new peer and ProcessMessages to take one
 * message off its queue, check it and pass it to HandlePeerMessage, which looks up the handler
 * registered for its command. An accepted "version" sets nPeerVersion, and until then other
 * commands are refused. PeerLogicValidation carries results the other way: new tips become
 * announcements on the peers' queues, and failed blocks become rejects and penalties for their
 * senders. Chain and peer state are guarded by g_chainLock.
 */
#include <p2p/peerlogic.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <p2p/alert.h>
#include <p2p/addrrelay.h>
#include <p2p/blockrelay.h>
#include <p2p/controlmsgs.h>
#include <p2p/getdata.h>
#include <p2p/invrelay.h>
#include <p2p/messages.h>
#include <p2p/sendstep.h>
#include <p2p/txrelay.h>
#include <net/netbase.h>
#include <p2p/orphans.h>
#include <p2p/peersettings.h>
#include <p2p/peerstate.h>
#include <net/timeoffset.h>
#include <node/blockaccept.h>
#include <primitives/block.h>
#include <primitives/hash.h>
#include <util/clientversion.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/strencodings.h>
#include <util/sync.h>
#include <util/time.h>
#include <util/timedata.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

std::unique_ptr<PeerLogicValidation> g_peerLogic;

namespace {
Mutex g_signalsMutex;
// Filled by ConnectPeerSignals and emptied by DisconnectPeerSignals; not being empty is what marks
// the signals as connected.
std::vector<boost::signals2::connection> g_peerConnections GUARDED_BY(g_signalsMutex);

constexpr uint64_t NODE_BLOOM_SERVICE = 4;
constexpr int NO_BLOOM_VERSION = 70201;

std::string NodeUserAgent()
{
    // Empty until start-up sets it: the client name is another file's static and may not be built yet.
    const std::shared_ptr<const CPeerSettings> settings = GetPeerSettings();
    if (settings->userAgent.empty()) return FormatUserAgent(g_clientName, NODE_CLIENT_VERSION, {});
    return settings->userAgent;
}

bool IsRelayEnabled() { return !GetPeerSettings()->fBlocksOnly; }

// Reads the message in stages, since a peer may end it after addrMe, after the nonce, after the
// user agent or after the height; what is absent keeps its default. Returning false only gets the
// message logged as failed, so each refusal that is to end the link also sets fDisconnectPending.
bool HandleVersion(CNode* pnode, CDataStream& vRecv, CConnman& connman)
{
    // A feeler link is marked to close at once, yet the message is still worked through, so the
    // address's services are recorded first.
    if (pnode->fFeelerLink) pnode->fDisconnectPending = true;
    // nPeerVersion is set only once a version has passed the checks below, so a nonzero value here
    // means a repeat.
    if (pnode->nPeerVersion != 0) {
        SendRejectMessage(connman, pnode, INIT_PROTO_VERSION, 0, NetMsgType::VERSION, REJECT_REPEATED,
                          "Duplicate version message");
        LockGuard<RecursiveMutex> lock(g_chainLock);
        Misbehaving(pnode->nPeerId, 1);
        return false;
    }
    int32_t nVersion = 0;
    uint64_t nServices = 0;
    int64_t nTime = 0;
    CPeerAddress addrMe;
    vRecv >> nVersion >> nServices >> nTime >> addrMe;
    // Only an address we dialled ourselves has its services updated from the peer's claim.
    if (!pnode->fInbound) connman.SetAddressServices(pnode->addrPeer, nServices);
    // Leaves the required bits that were not offered: required 5 and offered 1 give 5 & ~1 = 4, so
    // the peer is refused; offered 7 gives 0 and passes.
    if (pnode->nRequiredServices & ~nServices) {
        LogPrintCategory("net", "peer=%d does not offer the expected services (%08x offered, %08x expected); disconnecting\n",
                         pnode->nPeerId, nServices, pnode->nRequiredServices);
        SendRejectMessage(connman, pnode, INIT_PROTO_VERSION, 0, NetMsgType::VERSION, REJECT_NOT_STANDARD,
                          FormatToString("Expected to offer services %08x", pnode->nRequiredServices));
        pnode->fDisconnectPending = true;
        return false;
    }
    if (nVersion < PEER_PROTOCOL_VERSION) {
        LogPrintCategory(nullptr, "peer=%d using obsolete version %i; disconnecting\n", pnode->nPeerId, nVersion);
        SendRejectMessage(connman, pnode, INIT_PROTO_VERSION, 0, NetMsgType::VERSION, REJECT_OUTDATED,
                          FormatToString("Version must be %d or greater", PEER_PROTOCOL_VERSION));
        pnode->fDisconnectPending = true;
        return false;
    }
    uint64_t nNonce = 1;
    std::string userAgent;
    if (!vRecv.empty()) {
        CPeerAddress addrFrom;
        vRecv >> addrFrom >> nNonce;
        if (!vRecv.empty()) vRecv >> LIMITED_STRING<MAX_USER_AGENT_LENGTH>(userAgent);
    }
    int chainHeight;
    {
        // The chain lock covers only the read of the height; the rejects below are sent without
        // it.
        LockGuard<RecursiveMutex> lock(g_chainLock);
        chainHeight = chainActive.Height();
    }
    if (chainHeight >= REFUSED_SUBVERSION_HEIGHT) {
        const std::shared_ptr<const CPeerSettings> settings = GetPeerSettings();
        for (const std::string& fragment : settings->refusedSubVersions) {
            // A fragment matches anywhere in the user agent, and an empty one would match every
            // peer.
            if (userAgent.find(fragment) == std::string::npos) continue;
            LogPrintCategory(nullptr, "peer=%d using sub version %s; disconnecting\n", pnode->nPeerId, userAgent);
            SendRejectMessage(connman, pnode, INIT_PROTO_VERSION, 0, NetMsgType::VERSION, REJECT_OUTDATED,
                              FormatToString("Sub version(%s) must be %s or greater", userAgent, GetFullVersionString()));
            pnode->fDisconnectPending = true;
            return false;
        }
    }
    // Stays -1 when the peer states no height; UpdatedBlockTip then counts it as height 0.
    int32_t nStartHeight = -1;
    bool fRelay = true;
    if (!vRecv.empty()) {
        vRecv >> nStartHeight;
        if (!vRecv.empty()) vRecv >> fRelay;
    }
    if (pnode->fInbound) {
        // An inbound peer that presents a nonce of our own is this node calling itself. The
        // message was well formed, so the result is true although the link is closed.
        if (!connman.IsSelfConnectNonceUnused(nNonce)) {
            LogPrintCategory(nullptr, "connected to self at %s, disconnecting\n", pnode->addrPeer.ToString());
            pnode->fDisconnectPending = true;
            return true;
        }
        if (addrMe.IsPublicRoutable()) RecordLocalSighting(addrMe);
        // An inbound peer hears our version only after its own has passed the checks; an outbound
        // one was sent it by InitializePeer.
        SendVersionMessage(pnode, connman, GetAdjustedTime());
    }

    pnode->nPeerServices = nServices;
    pnode->SetVersionDetails(addrMe, userAgent);
    pnode->nPeerStartHeight = nStartHeight;
    pnode->fLightClient = !(nServices & NODE_NETWORK);
    {
        LockGuard<RecursiveMutex> lock(pnode->cs_bloom);
        pnode->fRelayTransactions = fRelay;
    }
    // Both sides speak the lower of the two versions; HandleVerack applies the same minimum to
    // what we receive.
    pnode->SetSendProtoVersion(std::min<int>(nVersion, PEER_PROTOCOL_VERSION));
    // Set after the peer's details, because a nonzero value is what lets HandlePeerMessage accept
    // its other commands.
    pnode->nPeerVersion = nVersion;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        CPeerState* state = GetPeerState(pnode->nPeerId);
        if (state) {
            // The peer's old share is taken out before the flag is worked out again, so that
            // nPreferredDownload stays the number of peers with the flag set. Changing the flag
            // without both steps would leave the count wrong for good.
            nPreferredDownload -= state->fPreferredDownloadPeer;
            state->fPreferredDownloadPeer =
                (!pnode->fInbound || pnode->fIsWhitelisted) && !pnode->fOneShotLink && !pnode->fLightClient;
            nPreferredDownload += state->fPreferredDownloadPeer;
        }
    }
    // Only now: a peer that has our "verack" may ask about itself (getpeerinfo) and must find
    // its agent, version and services recorded.
    SendEmptyMessage(connman, pnode, INIT_PROTO_VERSION, 0, NetMsgType::VERACK);
    // Only a peer we dialled is asked for addresses and told ours. fAddrRequested notes that the
    // answer was asked for.
    if (!pnode->fInbound) {
        AdvertiseAddressOnHandshake(*pnode);
        SendEmptyMessage(connman, pnode, 0, 0, NetMsgType::GETADDR);
        pnode->fAddrRequested = true;
        connman.ConfirmAddress(pnode->addrPeer);
    }
    RelayAlertsToPeer(pnode, connman);
    LogPrintCategory(nullptr, "receive version message: %s: version %d, blocks=%d, us=%s, peer=%d%s\n",
                     pnode->PrintableSubVersion(), nVersion, nStartHeight, addrMe.ToString(), pnode->nPeerId,
                     fLogIPs ? ", peeraddr=" + pnode->addrPeer.ToString() : std::string());
    // Positive when the peer's clock is ahead: its 1010 against our 1000 gives 10. This is
    // measured against the plain local clock, not the adjusted one.
    const int64_t offset = nTime - GetTime();
    pnode->nPeerTimeOffset = offset;
    AddTimeOffsetSample(pnode->addrPeer, offset);
    return true;
}

bool HandleVerack(CNode* pnode, CConnman& connman)
{
    // ProcessMessages gives this version to each later payload before a handler parses it, so the
    // new format starts with the message after "verack".
    pnode->nReceiveVersion = std::min<int>(pnode->nPeerVersion, PEER_PROTOCOL_VERSION);
    if (pnode->fNetworkNode) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        // The state may be gone, in which case there is nothing to mark.
        if (CPeerState* state = GetPeerState(pnode->nPeerId)) state->fConnectionEstablished = true;
    }
    SendEmptyMessage(connman, pnode, 0, 0, NetMsgType::SENDHEADERS);
    pnode->fHandshakeDone = true;
    return true;
}

} // namespace

// Fills the registry that HandlePeerMessage looks commands up in. An entry that is refused makes
// the result false but does not stop the ones after it, as &= evaluates AddCommand each time.
bool RegisterPeerLogicMessages(CPeerMessageRegistry& registry)
{
    // Shared by the transaction commands below; the command is passed on so that HandleTx can tell
    // them apart.
    const PeerMessageHandler tx = [](const CPeerMessage& m) {
        return HandleTx(m.pnode, m.command, m.payload, m.connman);
    };
    const std::pair<const char*, PeerMessageHandler> entries[] = {
        {NetMsgType::VERSION, [](const CPeerMessage& m) { return HandleVersion(m.pnode, m.payload, m.connman); }},
        {NetMsgType::VERACK, [](const CPeerMessage& m) { return HandleVerack(m.pnode, m.connman); }},
        {NetMsgType::SENDHEADERS,
         [](const CPeerMessage& m) {
             LockGuard<RecursiveMutex> lock(g_chainLock);
             if (CPeerState* state = GetPeerState(m.pnode->nPeerId)) state->fAnnounceByHeaders = true;
             return true;
         }},
        {NetMsgType::REJECT, [](const CPeerMessage& m) { return HandleReject(m.payload); }},
        {NetMsgType::PING, [](const CPeerMessage& m) { return HandlePing(m.pnode, m.payload, m.connman); }},
        {NetMsgType::PONG, [](const CPeerMessage& m) { return HandlePong(m.pnode, m.payload, m.nReceivedMicros); }},
        {NetMsgType::ADDR, [](const CPeerMessage& m) { return HandleAddr(m.pnode, m.payload, m.connman, m.interrupt); }},
        {NetMsgType::GETADDR, [](const CPeerMessage& m) { return HandleGetAddr(m.pnode, m.connman); }},
        {NetMsgType::INV, [](const CPeerMessage& m) { return HandleInv(m.pnode, m.payload, m.connman, m.interrupt); }},
        {NetMsgType::GETDATA,
         [](const CPeerMessage& m) { return HandleGetData(m.pnode, m.payload, m.connman, m.interrupt); }},
        {NetMsgType::GETBLOCKS, [](const CPeerMessage& m) { return HandleGetBlocks(m.pnode, m.payload); }},
        {NetMsgType::GETHEADERS, [](const CPeerMessage& m) { return HandleGetHeaders(m.pnode, m.payload, m.connman); }},
        {NetMsgType::MEMPOOL, [](const CPeerMessage& m) { return HandleMempool(m.pnode, m.connman); }},
        {NetMsgType::TX, tx},
        {NetMsgType::MIXTX, tx},
        {NetMsgType::TXLOCKREQUEST, tx},
        {NetMsgType::FILTERLOAD, [](const CPeerMessage& m) { return HandleFilterLoad(m.pnode, m.payload); }},
        {NetMsgType::FILTERADD, [](const CPeerMessage& m) { return HandleFilterAdd(m.pnode, m.payload); }},
        {NetMsgType::FILTERCLEAR, [](const CPeerMessage& m) { return HandleFilterClear(m.pnode); }},
        {NetMsgType::HEADERS,
         [](const CPeerMessage& m) {
             // During an import or reindex the message counts as handled and its payload is left
             // unread, so the peer is neither penalised nor logged as failing.
             if (fImporting || g_fReindexing) return true;
             return HandleHeaders(m.pnode, m.payload, m.connman);
         }},
        {NetMsgType::BLOCK,
         [](const CPeerMessage& m) {
             if (fImporting || g_fReindexing) return true;
             return HandleBlock(m.pnode, m.payload);
         }},
        // Signed network alerts have their own module.
        {NetMsgType::ALERT,
         [](const CPeerMessage& m) {
             if (!GetPeerSettings()->fAlerts) return true;
             return ProcessAlertMessage(m.pnode, m.payload, m.connman);
         }},
    };
    bool ok = true;
    for (const auto& [command, handler] : entries) ok &= registry.AddCommand(PEER_LOGIC_MESSAGE_OWNER, command, handler);
    return ok;
}

// Replaces the whole list rather than adding to it. HandleVersion works on the settings it
// fetched, so a change reaches the versions handled after it.
void SetRefusedSubVersions(std::vector<std::string> fragments)
{
    UpdatePeerSettings([&fragments](CPeerSettings& settings) { settings.refusedSubVersions = std::move(fragments); });
}

void InstallRefusedSubVersions()
{
    UpdatePeerSettings([](CPeerSettings& settings) {
        // A list that is already set wins, so the built-in one must be installed after any
        // configured one. Setting an empty list first does not turn the check off, as the defaults
        // then fill it.
        if (!settings.refusedSubVersions.empty()) return;
        for (int version : {2050000, 2050100}) {
            settings.refusedSubVersions.push_back(FormatUserAgent(g_clientName, version, {}));
        }
    });
}

void SetNodeUserAgent(const std::string& userAgent)
{
    UpdatePeerSettings([&userAgent](CPeerSettings& settings) { settings.userAgent = userAgent; });
}

// The arguments go out in this order and HandleVersion reads them in the same one. The int32_t
// casts fix those fields at four bytes. The caller picks the clock: local time when we open the
// link, adjusted time when we answer an inbound peer.
void SendVersionMessage(CNode* pnode, CConnman& connman, int64_t nTime)
{
    const uint64_t services = pnode->nOfferedServices;
    const int startHeight = pnode->nOwnStartHeight;
    const CPeerAddress& addrPeer = pnode->addrPeer;
    // A peer that is not publicly routable, or is reached through a proxy, is told a blank
    // endpoint instead of its address; the services are kept.
    CPeerAddress addrYou = (addrPeer.IsPublicRoutable() && !IsProxyAddress(addrPeer))
                               ? addrPeer
                               : CPeerAddress(CNetworkEndpoint(), addrPeer.nServices);
    CPeerAddress addrMe(CNetworkEndpoint(), services);
    SendTypedMessage(connman, pnode, INIT_PROTO_VERSION, 0, NetMsgType::VERSION, int32_t(PEER_PROTOCOL_VERSION),
                     services, nTime, addrYou, addrMe, pnode->nSelfConnectNonce, NodeUserAgent(),
                     int32_t(startHeight), IsRelayEnabled());
    // The peer's address reaches the log only when fLogIPs is set.
    if (fLogIPs) {
        LogPrintCategory("net", "send version message: version %d, blocks=%d, us=%s, them=%s, peer=%d\n",
                         PEER_PROTOCOL_VERSION, startHeight, addrMe.ToString(), addrYou.ToString(), pnode->nPeerId);
    } else {
        LogPrintCategory("net", "send version message: version %d, blocks=%d, us=%s, peer=%d\n", PEER_PROTOCOL_VERSION,
                         startHeight, addrMe.ToString(), pnode->nPeerId);
    }
}

// Applies the checks that hold whatever the command is, then hands over to its handler. A command
// without a handler gives true, so an unknown message costs the peer nothing.
bool HandlePeerMessage(CNode* pnode, const std::string& command, CDataStream& vRecv, int64_t nReceivedMicros,
                       CConnman& connman, std::atomic<bool>& interrupt)
{
    RandAddSeedPerfmon();
    LogPrintCategory("net", "received: %s (%u bytes) peer=%d\n", FilterAllowedChars(command), vRecv.size(),
                     pnode->nPeerId);
    const std::shared_ptr<const CPeerSettings> settings = GetPeerSettings();
    if (settings->nDropMessagesOneIn > 0) {
        // A setting of 10 draws from 0 to 9 and drops about one message in ten; 1 drops them all,
        // and 0 or less turns the test off. A dropped message counts as handled.
        if (RandomBelow(static_cast<uint64_t>(settings->nDropMessagesOneIn)) == 0) {
            LogPrintCategory(nullptr, "dropmessagestest DROPPING RECV MESSAGE\n");
            return true;
        }
    }
    // Filter commands while we do not offer the bloom service: a peer from version 70201 on gets
    // 100 points, an older one is disconnected only if fEnforceNodeBloom is set and otherwise goes
    // on to the handler.
    if (!(connman.GetOfferedServices() & NODE_BLOOM_SERVICE) &&
        (command == NetMsgType::FILTERLOAD || command == NetMsgType::FILTERADD || command == NetMsgType::FILTERCLEAR)) {
        if (pnode->nPeerVersion >= NO_BLOOM_VERSION) {
            LockGuard<RecursiveMutex> lock(g_chainLock);
            Misbehaving(pnode->nPeerId, 100);
            return false;
        }
        if (settings->fEnforceNodeBloom) {
            pnode->fDisconnectPending = true;
            return false;
        }
    }

    // Only "version" is taken from a peer that has not sent one.
    if (command != NetMsgType::VERSION && pnode->nPeerVersion == 0) {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        Misbehaving(pnode->nPeerId, 1);
        return false;
    }
    if (const PeerMessageHandler handler = PeerMessages().FindCommand(command)) {
        // The payload is passed by reference and the handler reads it in place; a parse error
        // leaves as an exception and is caught in ProcessMessages.
        return handler(CPeerMessage{pnode, command, vRecv, nReceivedMicros, connman, interrupt});
    }
    // A known message nothing here answers (a mixing client's, say) is dropped quietly.
    const std::vector<std::string>& known = AllMessageTypeNames();
    if (std::find(known.begin(), known.end(), command) != known.end()) return true;
    LogPrintCategory("net", "Unknown command \"%s\" from peer=%d\n", FilterAllowedChars(command), pnode->nPeerId);
    return true;
}

// Handles at most one queued message per call and returns whether the caller should come back for
// more. A failed message does not change that answer by itself; only a flagged disconnect, a
// pause, an interrupt or an empty queue ends the work early.
bool ProcessMessages(CNode* pnode, CConnman& connman, std::atomic<bool>& interrupt)
{
    // Requests left over from an earlier getdata get their turn before the next message is taken.
    if (!pnode->vGetDataQueue.empty()) ProcessGetData(pnode, Params().GetConsensus(), connman, interrupt);
    if (pnode->fDisconnectPending) return false;
    // While sending is paused the message stays queued, so no further replies are piled up for a
    // peer that is not draining them.
    if (pnode->fSendPaused) return false;

    std::list<CReceivedMessage> taken;
    bool more = false;
    {
        LockGuard<RecursiveMutex> lock(pnode->cs_processQueue);
        if (pnode->vProcessQueue.empty()) return false;
        // Splicing moves the list node without copying the payload, so the queue lock is held only
        // briefly and the message is handled outside it.
        taken.splice(taken.begin(), pnode->vProcessQueue, pnode->vProcessQueue.begin());
        // The count covers header and payload: a 100-byte payload takes off 124. The pause is
        // worked out again from the new total, so taking a message can let receiving resume.
        pnode->nProcessQueueBytes -= taken.front().header.nMessageSize + CMessageHeader::HEADER_SIZE;
        pnode->fReceivePaused = pnode->nProcessQueueBytes > connman.GetReceiveFloodLimit();
        more = !pnode->vProcessQueue.empty();
    }
    CReceivedMessage& msg = taken.front();
    msg.payload.SetVersion(pnode->nReceiveVersion);
    const CMessageHeader& header = msg.header;
    const std::string rawCommand = header.CommandText();
    // The raw command is used for the lookup and in rejects, the filtered one only for logging, so
    // that a peer cannot put odd characters in the log.
    const std::string command = FilterAllowedChars(rawCommand);
    // Wrong start bytes mean the stream is not this network's, and the link is closed. A bad
    // header or checksum below costs only that one message.
    if (std::memcmp(header.pchMessageStart, Params().MessageStart(), CMessageHeader::MESSAGE_START_SIZE) != 0) {
        LogPrintCategory(nullptr, "PROCESSMESSAGE: INVALID MESSAGESTART %s peer=%d\n", command, pnode->nPeerId);
        pnode->fDisconnectPending = true;
        return false;
    }
    // The header is given its own start bytes, since they were already compared with the network's
    // above.
    if (!header.IsValid(header.pchMessageStart)) {
        LogPrintCategory(nullptr, "PROCESSMESSAGE: ERRORS IN HEADER %s peer=%d\n", command, pnode->nPeerId);
        return more;
    }
    const unsigned int size = header.nMessageSize;
    const uint256 hash = DoubleSha256(msg.payload.begin(), msg.payload.begin() + size);
    // Only the first CHECKSUM_SIZE bytes of the double SHA-256 are carried in the header and
    // compared.
    if (std::memcmp(hash.begin(), header.pchChecksum, CMessageHeader::CHECKSUM_SIZE) != 0) {
        LogPrintCategory(nullptr, "%s(%s, %u bytes): CHECKSUM ERROR expected %s was %s\n", "ProcessMessages", command, size,
                         ToHex(hash.begin(), hash.begin() + CMessageHeader::CHECKSUM_SIZE),
                         ToHex(header.pchChecksum, header.pchChecksum + CMessageHeader::CHECKSUM_SIZE));
        return more;
    }
    bool ok = false;
    // Starts true and is cleared only once the handler has returned, so each catch branch leaves
    // it set without having to say so.
    bool threw = true;
    try {
        ok = HandlePeerMessage(pnode, rawCommand, msg.payload, msg.nReceivedMicros, connman, interrupt);
        threw = false;
    } catch (const std::ios_base::failure& e) {
        // Only a stream error is answered with a reject; other exceptions are just reported. None
        // of them closes the link here.
        SendRejectMessage(connman, pnode, INIT_PROTO_VERSION, 0, rawCommand, REJECT_MALFORMED, "error parsing message");
        const std::string what = e.what();
        // The text of the exception only decides how it is logged.
        if (what.find("end of data") != std::string::npos) {
            LogPrintCategory(nullptr,
                             "%s(%s, %u bytes): Exception '%s' caught, normally caused by a message being shorter "
                             "than its stated length\n",
                             "ProcessMessages", command, size, what);
        } else if (what.find("size too large") != std::string::npos) {
            LogPrintCategory(nullptr, "%s(%s, %u bytes): Exception '%s' caught\n", "ProcessMessages", command, size, what);
        } else {
            ReportExceptionAndContinue(&e, "ProcessMessages()");
        }
    } catch (const std::exception& e) {
        ReportExceptionAndContinue(&e, "ProcessMessages()");
    } catch (...) {
        ReportExceptionAndContinue(nullptr, "ProcessMessages()");
    }
    if (!threw) {
        if (interrupt) return false;
        // A getdata that could not be served in full leaves entries behind, and these count as
        // work even when no message is waiting.
        if (!pnode->vGetDataQueue.empty()) more = true;
    }
    if (threw || !ok) {
        LogPrintCategory(nullptr, "%s(%s, %u bytes) FAILED peer=%d\n", "ProcessMessages", command, size, pnode->nPeerId);
    }
    return more;
}

void InitializePeer(CNode* pnode, CConnman& connman)
{
    // The state comes first, so that it exists before the peer can answer our version. An inbound
    // peer has to speak first.
    CreatePeerState(*pnode);
    if (!pnode->fInbound) SendVersionMessage(pnode, connman, GetTime());
}

void ConnectPeerSignals()
{
    LockGuard<Mutex> lock(g_signalsMutex);
    // A second call while connected does nothing; connecting twice would run each handler twice
    // per signal.
    if (!g_peerConnections.empty()) return;
    CPeerSignals& signals = GetPeerSignals();
    g_peerConnections.push_back(signals.ProcessPeerMessages.connect(&ProcessMessages));
    g_peerConnections.push_back(signals.SendPeerMessages.connect(&SendMessages));
    g_peerConnections.push_back(signals.InitializePeer.connect(&InitializePeer));
    g_peerConnections.push_back(signals.FinalizePeer.connect(&FinalizePeer));
}

// Call it only after the message thread has stopped. It also drops the registered commands, so
// RegisterPeerLogicMessages must run again before peers are served anew.
void DisconnectPeerSignals()
{
    LockGuard<Mutex> lock(g_signalsMutex);
    for (auto& connection : g_peerConnections) connection.disconnect();
    g_peerConnections.clear();
    // The connection manager has joined the message thread: nothing reads the entries any more.
    PeerMessages().Clear();
}

PeerLogicValidation::PeerLogicValidation(CConnman* connman) : m_connman(connman)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    // Starts with an empty filter and frees an earlier one, so rejects remembered before are
    // forgotten.
    recentRejects.reset(new CRollingTxFilter(120000, 0.000001));
}

// Queues the blocks new since the fork for each peer that is likely to want them. During the
// initial download only the height and the time of the tip are updated.
void PeerLogicValidation::UpdatedBlockTip(const CBlockIndex* newTip, const CBlockIndex* forkPoint, bool initialDownload)
{
    const int height = newTip->nHeight;
    if (m_connman) m_connman->SetChainHeight(height);
    if (!initialDownload && m_connman) {
        std::vector<uint256> hashes;
        // Walks back from the tip, so when the limit cuts the list short it is the oldest blocks
        // that are left out.
        for (const CBlockIndex* p = newTip; p && p != forkPoint && hashes.size() < MAX_BLOCKS_TO_ANNOUNCE; p = p->pprev) {
            hashes.push_back(p->GetBlockHash());
        }
        std::vector<CNode*> nodes = m_connman->SnapshotNodes();
        for (CNode* pnode : nodes) {
            if (!CConnman::IsNodeFullyConnected(pnode)) continue;
            const int announced = pnode->nPeerStartHeight;
            // Allows for a peer that has fallen behind its stated height. One that stated 5000
            // counts as 3000: a tip at 3000 is not announced to it, a tip at 3001 is. An unstated
            // height counts as 0.
            const int estimate = announced == -1 ? 0 : announced - 2000;
            if (estimate >= height) continue;
            // The list is newest first, so it is read backwards: with a fork at 100 and a tip at
            // 103 the peer gets 101, 102, 103, each after its parent.
            for (auto it = hashes.rbegin(); it != hashes.rend(); ++it) {
                LockGuard<RecursiveMutex> lock(pnode->cs_inventoryQueue);
                pnode->vBlockAnnouncements.push_back(*it);
            }
        }
        // Hands the snapshot back after the last use of its nodes; a return added to the loop
        // above would skip this.
        m_connman->ReleaseNodeSnapshot(nodes);
    }
    nTimeTipUpdated = GetTime();
}

// Settles the account of the peer that sent the block. A failure queues a reject on that peer's
// state and may add to its misbehaviour score.
void PeerLogicValidation::BlockValidated(const CBlock& block, const CValidationState& state)
{
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const uint256 hash = block.GetHash();
    auto it = mapBlockSenders.find(hash);
    int score = 0;
    // A block that passed its header's checks and waits for its parent says nothing of the
    // block: a peer that passes blocks on as it gets them sends some before their parents.
    // One that failed its work or time is judged as any other.
    const bool fAwaitsParent = AwaitsParent(block, state);
    // IsInvalid also fills in score, so it has to run before score is read below.
    if (state.IsInvalid(score) && it != mapBlockSenders.end() && !fAwaitsParent) {
        // The sender may have left since it sent the block; then there is nobody to tell or
        // penalise.
        if (GetPeerState(it->second)) {
            // Codes from REJECT_INTERNAL up are for this node's own use and must not reach a peer.
            // The notice holds the code in a single byte.
            assert(state.GetRejectCode() < REJECT_INTERNAL);
            CPeerState* sender = GetPeerState(it->second);
            sender->vPendingRejects.push_back(CBlockRejectNotice{static_cast<unsigned char>(state.GetRejectCode()),
                                                                 state.GetRejectReason().substr(0, MAX_REJECT_MESSAGE_LENGTH),
                                                                 hash});
            // A score of 0 still sends the reject but costs the peer nothing.
            if (score > 0) Misbehaving(it->second, score);
        }
    }
    // Dropped whatever the verdict, also for a block that awaits its parent, so that the map does
    // not keep senders of blocks already judged.
    if (it != mapBlockSenders.end()) mapBlockSenders.erase(it);
}
