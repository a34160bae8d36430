/*
 * Runs the node's peer connections on up to six threads: one polls the sockets, one runs the
 * message handlers, the rest open outbound links or seed the address book. Received bytes are
 * framed by ReceiveBytes, moved to the peer's process queue and given to the handlers on the peer
 * signals. Outgoing messages are sealed, queued by EnqueueMessage and sent at once or when poll
 * reports room. Ending a peer means setting fDisconnectPending; the socket thread then takes it
 * out of vPeers and deletes it once nobody holds a reference. StopNetworking joins all threads
 * before it frees anything.
 */
#include <net/net.h>

#include <consensus/chainparams.h>
#include <crypto/sha256.h>
#include <net/localaddr.h>
#include <primitives/hash.h>
#include <primitives/transaction.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/scheduler.h>
#include <util/strencodings.h>
#include <util/threadnames.h>
#include <util/time.h>
#include <util/timedata.h>
#include <util/translation.h>
#include <util/ui_interface.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

std::atomic<bool> fLogIPs{DEFAULT_LOGIPS};
std::atomic<bool> fRunAsMasternode{false};
std::atomic<bool> fForkDeploymentActive{false};

std::unique_ptr<CConnman> g_connman;

namespace {

CPeerSignals g_peerSignals;

/** Set once the fixed seeds entered the address book; they do so at most once per process. */
std::atomic<bool> g_fFixedSeedsAdded{false};

/** When each item was last scheduled to be requested from any peer; the oldest go first past the limit. */
class CItemRequestTimes
{
public:
    int64_t Get(const uint256& hash) const EXCLUDES(cs)
    {
        LockGuard<Mutex> lock(cs);
        auto it = byHash.find(hash);
        // Zero means never scheduled, which AskFor turns into a request that is due at once.
        return it == byHash.end() ? 0 : it->second;
    }
    void Set(const uint256& hash, int64_t time) EXCLUDES(cs)
    {
        LockGuard<Mutex> lock(cs);
        auto it = byHash.find(hash);
        if (it != byHash.end()) {
            // Several hashes can share one time, so the entry is searched by hash within that
            // time's range. byHash and byTime must hold exactly one entry each per item; a stale
            // one left in byTime would later evict the wrong record.
            auto range = byTime.equal_range(it->second);
            auto pos = std::find_if(range.first, range.second, [&](const auto& e) { return e.second == hash; });
            assert(pos != range.second);
            byTime.erase(pos);
            it->second = time;
        } else {
            byHash.emplace(hash, time);
        }
        byTime.emplace(time, hash);
        // The smallest time goes first, which can be the entry just added if it is older than all
        // the others.
        while (byHash.size() > MAPASKFOR_MAX_SZ) {
            auto oldest = byTime.begin();
            byHash.erase(oldest->second);
            byTime.erase(oldest);
        }
    }
    void Erase(const uint256& hash) EXCLUDES(cs)
    {
        LockGuard<Mutex> lock(cs);
        auto it = byHash.find(hash);
        if (it == byHash.end()) return;
        auto range = byTime.equal_range(it->second);
        auto pos = std::find_if(range.first, range.second, [&](const auto& e) { return e.second == hash; });
        if (pos != range.second) byTime.erase(pos);
        byHash.erase(it);
    }
    /** Keeps the base times of requests strictly increasing across all calls. */
    int64_t NextBaseTime(int64_t now) EXCLUDES(cs)
    {
        LockGuard<Mutex> lock(cs);
        // Three calls with now at 5000 return 5000, 5001 and 5002, so requests made within one
        // clock tick still keep their order.
        nLastUsed = std::max(now, nLastUsed + 1);
        return nLastUsed;
    }

private:
    mutable Mutex cs;
    std::map<uint256, int64_t> byHash GUARDED_BY(cs);
    std::multimap<int64_t, uint256> byTime GUARDED_BY(cs);
    int64_t nLastUsed GUARDED_BY(cs) = 0;
};

CItemRequestTimes g_itemRequestTimes;

// Errors after which the socket stays usable: the operation is tried again on a later poll pass,
// where any other error ends the connection.
bool IsTransientTransferError(int err)
{
    return err == EWOULDBLOCK || err == EAGAIN || err == EMSGSIZE || err == EINTR || err == EINPROGRESS;
}

CNetworkAddress LoopbackAddress()
{
    CNetworkAddress addr;
    ResolveHostAddress("127.0.0.1", addr, false);
    return addr;
}

} // namespace

CPeerSignals& GetPeerSignals()
{
    return g_peerSignals;
}

int64_t NextPoissonTime(int64_t nowMicros, int meanSeconds)
{
    // Draws an exponentially distributed delay. The factor is just under 2^-48 in size, so the
    // argument of log1p stays above -1 and the logarithm stays finite. With r at 2^47 the
    // logarithm is about -0.693, and a mean of 120 seconds gives a time about 83 seconds after
    // now; r at 0 gives now itself.
    const double r = static_cast<double>(RandomBelow(uint64_t(1) << 48));
    return nowMicros + static_cast<int64_t>(std::log1p(r * -3.5527136788e-15) * meanSeconds * -1000000.0 + 0.5);
}

// ---- Received messages ----------------------------------------------------------------------

CReceivedMessage::CReceivedMessage(const CMessageHeader::MessageStartChars& messageStart, int type, int version)
    : headerBuffer(type, version), header(messageStart), payload(type, version)
{
    headerBuffer.resize(CMessageHeader::HEADER_SIZE);
}

// Copies at most the bytes the header still lacks and returns how many were used, or -1 if the
// header cannot be accepted. If 10 bytes are lacking and 50 arrive, 10 are used and ReceiveBytes
// passes the other 40 on as payload; if only 4 arrive, the next call continues behind them.
int CReceivedMessage::TakeHeaderBytes(const char* bytes, unsigned int count)
{
    const unsigned int remaining = CMessageHeader::HEADER_SIZE - nHeaderBytes;
    const unsigned int n = std::min(remaining, count);
    std::memcpy(headerBuffer.data() + nHeaderBytes, bytes, n);
    nHeaderBytes += n;
    if (nHeaderBytes < CMessageHeader::HEADER_SIZE) return static_cast<int>(n);
    try {
        // A parse failure becomes -1 here, since the exception would otherwise leave the socket
        // thread's receive path.
        headerBuffer >> header;
    } catch (const std::exception&) {
        return -1;
    }
    // The announced size is bounded before any payload buffer is allocated for it.
    if (header.nMessageSize > MAX_HEADER_PAYLOAD_SIZE) return -1;
    fReadingPayload = true;
    return static_cast<int>(n);
}

int CReceivedMessage::TakePayloadBytes(const char* bytes, unsigned int count)
{
    const unsigned int n = std::min(header.nMessageSize - nPayloadBytes, count);
    // An empty payload has no buffer yet; copying zero bytes to it would pass a null pointer.
    if (n == 0) return 0;
    // The buffer grows with the data that has really arrived plus a read-ahead, so a large
    // announced size alone costs little memory. The cap at nMessageSize makes the buffer exactly
    // as long as the payload once it is complete, and the 64-bit sum cannot wrap.
    if (payload.size() < nPayloadBytes + n) {
        payload.resize(std::min<uint64_t>(header.nMessageSize, uint64_t(nPayloadBytes) + n + PAYLOAD_READ_AHEAD));
    }
    std::memcpy(payload.data() + nPayloadBytes, bytes, n);
    nPayloadBytes += n;
    return static_cast<int>(n);
}

// ---- Peer record ----------------------------------------------------------------------------

std::vector<unsigned char> ComputeNetGroupKey(const CNetworkAddress& address)
{
    // The secret is drawn once per process. Equal groups therefore give equal keys during one run,
    // while the order of the keys differs between runs and cannot be worked out from the
    // addresses. SelectPeerToEvict sorts by this order.
    static std::once_flag once;
    static unsigned char secret[32];
    std::call_once(once, [] { GetRandBytes(secret, sizeof(secret)); });
    const std::vector<unsigned char> group = address.GetGroupBytes();
    std::vector<unsigned char> key(CSha256Hasher::OUTPUT_SIZE);
    CSha256Hasher().Update(group.data(), group.size()).Update(secret, sizeof(secret)).Finish(key.data());
    return key;
}

namespace {
uint64_t RandomNonce()
{
    uint64_t nonce = 0;
    GetRandBytes(reinterpret_cast<unsigned char*>(&nonce), sizeof(nonce));
    return nonce;
}
} // namespace

// Takes over the socket, which the destructor closes. An empty connect name is replaced by the
// address as text, so a lookup by name also finds peers that were reached by address.
CNode::CNode(int idIn, uint64_t offeredServices, int ownStartHeight, SOCKET socketIn, const CPeerAddress& addrIn,
             const std::string& connectNameIn, bool fInboundIn, bool fNetworkNodeIn)
    : hPeerSocket(socketIn), addrPeer(addrIn), strConnectName(connectNameIn.empty() ? addrIn.ToStringHostPort() : connectNameIn),
      fInbound(fInboundIn), fNetworkNode(fNetworkNodeIn), nPeerId(idIn), filterKnownAddrs(5000, 0.001),
      filterKnownInventory(50000, 0.000001), vchNetGroupKey(ComputeNetGroupKey(addrIn)), nSelfConnectNonce(RandomNonce()),
      nOfferedServices(offeredServices), nOwnStartHeight(ownStartHeight)
{
    nConnectedSince = GetClockSeconds();
    {
        LockGuard<RecursiveMutex> lock(cs_bloom);
        pBloomFilter = std::make_unique<CTxBloomFilter>();
    }
    {
        LockGuard<RecursiveMutex> lock(cs_inventoryQueue);
        filterKnownInventory.Reset();
    }
    {
        LockGuard<Mutex> lock(cs_recvStats);
        // Every known command gets its counter up front and all others share the one for
        // NET_MESSAGE_COMMAND_OTHER. ReceiveBytes then only looks names up, so made-up commands
        // cannot enlarge the map.
        for (const std::string& name : AllMessageTypeNames()) mapRecvBytesPerMsgCmd[name] = 0;
        mapRecvBytesPerMsgCmd[NET_MESSAGE_COMMAND_OTHER] = 0;
    }
    // This first reference stands for membership in vPeers, and RetireMarkedPeers gives it back
    // under the same condition. The local host peer is neither inbound nor a network node: it
    // starts at zero, stays out of vPeers and is deleted directly at stop.
    if (fNetworkNode || fInbound) {
        LockGuard<Mutex> lock(cs_references);
        nRefCount = 1;
    }
    if (fLogIPs) {
        LogPrintCategory("net", "Added connection to %s peer=%d\n", strConnectName, nPeerId);
    } else {
        LogPrintCategory("net", "Added connection peer=%d\n", nPeerId);
    }
}

CNode::~CNode()
{
    {
        LockGuard<Mutex> lock(cs_socket);
        CloseSocketHandle(hPeerSocket);
    }
    // Peers retired by the socket thread gave their slots back earlier; for peers deleted straight
    // from vPeers at stop this is where it happens, so the semaphores must still exist then.
    masternodeOutboundSlot.Release();
    outboundSlot.Release();
}

// While the count is above zero DeleteRetiredPeers leaves the record alone, so the pointer may be
// used without cs_peers. Take the reference while cs_peers is held or before the peer is
// published, or the record may already be gone.
CNode* CNode::AcquireReference()
{
    LockGuard<Mutex> lock(cs_references);
    nRefCount++;
    return this;
}

// Reaching zero deletes nothing by itself; the socket thread finds the idle record on a later
// pass.
void CNode::ReleaseReference()
{
    LockGuard<Mutex> lock(cs_references);
    nRefCount--;
    assert(nRefCount >= 0);
}

int CNode::GetReferenceCount() const
{
    LockGuard<Mutex> lock(cs_references);
    assert(nRefCount >= 0);
    return nRefCount;
}

int CNode::GetSendProtoVersion() const
{
    const int version = nSendProtoVersion;
    // Zero marks a version that has not been set yet. Messages built before that point use the
    // initial protocol version.
    if (version == 0) {
        LogError("Requesting unset send version for node: %i. Using %i", nPeerId, INIT_PROTO_VERSION);
        return INIT_PROTO_VERSION;
    }
    return version;
}

void CNode::SetSendProtoVersion(int version)
{
    int expected = 0;
    // The version can be set once. When the exchange fails, it stores the current value in
    // expected, which is how the log line can name the version already in force.
    if (!nSendProtoVersion.compare_exchange_strong(expected, version)) {
        LogError("Send version already set for node: %i. Refusing to change from %i to %i", nPeerId, expected, version);
    }
}

// Splits a chunk of the byte stream into messages. One chunk may finish a message, hold several
// and begin another, whose partial state waits at the back of vReceiveQueue for the next call.
// False means the stream can no longer be framed and the caller must close the connection;
// complete reports that at least one message was finished. The queue is used without a lock, so
// all calls for a peer must come from one thread, which is the socket thread here.
bool CNode::ReceiveBytes(const char* bytes, unsigned int count, bool& complete)
{
    complete = false;
    const int64_t nowMicros = GetClockMicroseconds();
    nLastReceiveTime = nowMicros / 1000000;
    nTotalBytesReceived += count;
    const CChainParams& params = Params();
    CMessageHeader::MessageStartChars start;
    std::memcpy(start, params.MessageStart(), sizeof(start));
    while (count > 0) {
        // A finished last message is followed by a fresh one, so each pass has room for at least
        // one byte and the loop ends.
        if (vReceiveQueue.empty() || vReceiveQueue.back().IsComplete()) {
            vReceiveQueue.emplace_back(start, SER_NETWORK, INIT_PROTO_VERSION);
        }
        CReceivedMessage& msg = vReceiveQueue.back();
        const int taken = msg.fReadingPayload ? msg.TakePayloadBytes(bytes, count) : msg.TakeHeaderBytes(bytes, count);
        if (taken < 0) return false;
        // The size field means something only after the header was parsed, hence the test of
        // fReadingPayload. This is a second limit, separate from the one in TakeHeaderBytes.
        if (msg.fReadingPayload && msg.header.nMessageSize > MAX_PROTOCOL_MESSAGE_LENGTH) {
            LogPrintCategory("net", "Oversized message from peer=%i, disconnecting\n", nPeerId);
            return false;
        }
        bytes += taken;
        count -= static_cast<unsigned int>(taken);
        if (msg.IsComplete()) {
            LockGuard<Mutex> lock(cs_recvStats);
            auto it = mapRecvBytesPerMsgCmd.find(msg.header.CommandText());
            if (it == mapRecvBytesPerMsgCmd.end()) it = mapRecvBytesPerMsgCmd.find(NET_MESSAGE_COMMAND_OTHER);
            assert(it != mapRecvBytesPerMsgCmd.end());
            it->second += msg.header.nMessageSize + CMessageHeader::HEADER_SIZE;
            // Messages completed by one chunk all carry the time at which the chunk was processed.
            msg.nReceivedMicros = nowMicros;
            complete = true;
        }
    }
    return true;
}

void CNode::SetVersionDetails(const CNetworkEndpoint& seen, const std::string& userAgent)
{
    LockGuard<Mutex> lock(cs_peerInfo);
    addrLocalSeen = seen;
    // The raw text is kept next to a filtered copy, which is the one for logs and peer statistics.
    // Both change under one lock together with the seen address.
    strPeerSubVer = userAgent;
    strPrintableSubVer = FilterAllowedChars(userAgent);
}

CNetworkEndpoint CNode::LocalSeen() const
{
    LockGuard<Mutex> lock(cs_peerInfo);
    return addrLocalSeen;
}

std::string CNode::PeerSubVersion() const
{
    LockGuard<Mutex> lock(cs_peerInfo);
    return strPeerSubVer;
}

std::string CNode::PrintableSubVersion() const
{
    LockGuard<Mutex> lock(cs_peerInfo);
    return strPrintableSubVer;
}

std::map<std::string, uint64_t> CNode::ReceivedBytesByCommand() const
{
    LockGuard<Mutex> lock(cs_recvStats);
    return mapRecvBytesPerMsgCmd;
}

// The flag goes first so that the message loop stops serving the peer. The socket is closed under
// cs_socket, the lock that send and recv also hold, so the descriptor cannot be closed and reused
// in the middle of either call. The record itself stays in vPeers until RetireMarkedPeers runs.
void CNode::CloseAndMarkDisconnect()
{
    fDisconnectPending = true;
    LockGuard<Mutex> lock(cs_socket);
    if (hPeerSocket != INVALID_SOCKET) {
        LogPrintCategory("net", "disconnecting peer=%d\n", nPeerId);
        CloseSocketHandle(hPeerSocket);
    }
}

bool CNode::IsSocketOpen() const
{
    LockGuard<Mutex> lock(cs_socket);
    return hPeerSocket != INVALID_SOCKET;
}

void CNode::PushInventory(const CInv& inv)
{
    LockGuard<RecursiveMutex> lock(cs_inventoryQueue);
    // Only transactions are checked against the filter of known items; other types are queued even
    // if the peer has them. The filter is probabilistic, so on rare occasions a transaction is
    // held back that the peer does not know.
    if (inv.type == MSG_TX && filterKnownInventory.ContainsHash(inv.hash)) {
        LogPrintCategory("net", "PushInventory --  filtered inv: %s peer=%d\n", inv.ToString(), nPeerId);
        return;
    }
    LogPrintCategory("net", "PushInventory --  inv: %s peer=%d\n", inv.ToString(), nPeerId);
    vInventoryQueue.push_back(inv);
}

// Schedules a request for an item from this peer. g_itemRequestTimes is shared by all peers, so
// announcements of one item by several peers are spread over time instead of being requested from
// all at once.
void CNode::AskFor(const CInv& inv)
{
    LockGuard<RecursiveMutex> lock(cs_inventoryQueue);
    if (mapAskFor.size() > MAPASKFOR_MAX_SZ || setAskFor.size() > SETASKFOR_MAX_SZ) {
        const int64_t now = GetTime();
        // The warning is written at most once in about ten minutes; drops in between are counted
        // and reported with the next one.
        if (now - nLastAskWarningTime > 600) {
            LogPrintCategory(nullptr,
                             "CNode::AskFor -- WARNING: inventory message dropped: mapAskFor.size = %d, setAskFor.size = %d, "
                             "MAPASKFOR_MAX_SZ = %d, SETASKFOR_MAX_SZ = %d, nSkipped = %d, peer=%d\n",
                             mapAskFor.size(), setAskFor.size(), MAPASKFOR_MAX_SZ, SETASKFOR_MAX_SZ, nNumAskWarningsSkipped,
                             nPeerId);
            nNumAskWarningsSkipped = 0;
            nLastAskWarningTime = now;
        } else {
            nNumAskWarningsSkipped++;
        }
        return;
    }
    // An item already scheduled for this peer is not scheduled a second time.
    if (!setAskFor.insert(inv.hash).second) return;

    const int64_t previous = g_itemRequestTimes.Get(inv.hash);
    LogPrintCategory("net", "askfor %s  %d (%s) peer=%d\n", inv.ToString(), previous,
                     FormatDateTime("%H:%M:%S", previous / 1000000), nPeerId);
    // The base lies one second in the past, so an item nobody was asked for is due immediately.
    const int64_t now = g_itemRequestTimes.NextBaseTime(GetClockMicroseconds() - 1000000);
    // Each further peer gets a time at least two minutes after the previous one: if the first
    // request is set for time T, the second peer is due at T + 120 s and the third at T + 240 s.
    // For an item without a record, previous is 0 and now wins.
    const int64_t requestTime = std::max<int64_t>(previous + 2 * 60 * 1000000LL, now);
    g_itemRequestTimes.Set(inv.hash, requestTime);
    mapAskFor.emplace(requestTime, inv);
}

// After this the next AskFor for the item starts from the present again, without the two-minute
// distance to earlier requests.
void ForgetItemRequestTime(const uint256& hash) { g_itemRequestTimes.Erase(hash); }

bool IsPeerSeenAddrUsable(const CNode& peer)
{
    const CNetworkEndpoint seen = peer.LocalSeen();
    return fDiscoverEnabled && peer.addrPeer.IsPublicRoutable() && seen.IsPublicRoutable() && !IsAddressLimited(seen);
}

// Queues one of our addresses for the peer's next address message. The table in localaddr proposes
// it, and what the peer reported seeing may take its place.
void AdvertiseLocal(CNode& peer)
{
    if (!fListenEnabled || !peer.fHandshakeDone) return;
    CPeerAddress addr = GetLocalPeerAddress(&peer.addrPeer, peer.nOfferedServices);
    if (IsPeerSeenAddrUsable(peer)) {
        // An unroutable proposal is replaced whenever the seen address is usable. Otherwise the
        // peer's view wins one time in two, or one in eight once our own entry has scored above
        // LOCAL_SCORE_MANUAL.
        const bool replace = !addr.IsPublicRoutable() ||
                             RandomBelow(GetLocalAddrScore(addr) > LOCAL_SCORE_MANUAL ? 8 : 2) == 0;
        if (replace) {
            const CNetworkEndpoint seen = peer.LocalSeen();
            unsigned char bytes[16];
            std::memcpy(bytes, seen.GetAddressBytes(), 16);
            // Only the address bytes are taken over. The port stays the one from our table,
            // because the port a peer saw on an outbound link is not the listening port.
            addr.SetAddressBytes(bytes);
        }
    }
    if (!addr.IsPublicRoutable()) return;
    LogPrintCategory(nullptr, "AdvertiseLocal: advertising address %s\n", addr.ToString());
    if (!addr.IsUsable() || peer.filterKnownAddrs.Contains(addr.GetKey())) return;
    // A full queue keeps its size: the new address overwrites a random entry.
    if (peer.vAddrQueue.size() >= 1000) {
        peer.vAddrQueue[NextGlobalMwcRandom() % peer.vAddrQueue.size()] = addr;
    } else {
        peer.vAddrQueue.push_back(addr);
    }
}

// ---- Connection manager: start, interrupt, stop ---------------------------------------------

CConnman::CConnman() = default;

CConnman::~CConnman()
{
    // Also runs after an explicit stop. Joined threads are not joinable, the lists are empty and
    // the slot pointers null, so the second pass finds nothing to free.
    InterruptNetworking();
    StopNetworking();
}

// Prepares everything the threads read (limits, address book, bans, slots, wake flags) and starts
// them last. Unreadable data files are not an error: they are replaced and the start goes on.
bool CConnman::StartNetworking(CScheduler& scheduler, std::string& strError, StartOptions options)
{
    (void)strError;
    {
        LockGuard<RecursiveMutex> lock(cs_recvTotals);
        nRecvBytesTotal = 0;
    }
    {
        LockGuard<RecursiveMutex> lock(cs_sendTotals);
        nSendBytesTotal = 0;
        nCycleBytesSent = 0;
        nCycleStartTime = 0;
    }
    nOfferedServices = options.nOfferedServices;
    nWantedServices = options.nWantedServices;
    nMaxPeers = options.nMaxPeers;
    nMaxOutboundPeers = std::min(options.nMaxOutboundPeers, nMaxPeers);
    nMaxFeelerPeers = options.nMaxFeelerPeers;
    nChainHeight = options.nChainHeight;
    pClientNotifier = options.pClientNotifier;
    nSendBufferLimit = options.nSendBufferLimit;
    nReceiveFloodLimit = options.nReceiveFloodLimit;

    if (pClientNotifier) pClientNotifier->ShowInitMessage(WindowText("Loading addresses..."));
    int64_t start = GetClockMilliseconds();
    if (CAddressBookFile().Read(addrBook)) {
        LogPrintCategory(nullptr, "Loaded %i addresses from peers.dat  %dms\n", addrBook.Count(), GetClockMilliseconds() - start);
    } else {
        // Whatever a failed read left behind is discarded, and a new file is written right away.
        addrBook.ResetBook();
        LogPrintCategory(nullptr, "Invalid or missing peers.dat; recreating\n");
        SaveAddressBook();
    }

    if (pClientNotifier) pClientNotifier->ShowInitMessage(WindowText("Loading banlist..."));
    start = GetClockMilliseconds();
    BanMap banned;
    if (CBanListFile().Read(banned)) {
        ReplaceBanList(banned);
        // ReplaceBanList marks the list as changed, although it now equals the file, so the mark
        // is cleared. The sweep must follow, because it sets the mark again if it removes expired
        // entries.
        SetBanListDirty(false);
        SweepBanned();
        LogPrintCategory("net", "Loaded %d banned node ips/subnets from banlist.dat  %dms\n", banned.size(),
                         GetClockMilliseconds() - start);
    } else {
        LogPrintCategory(nullptr, "Invalid or missing banlist.dat; recreating\n");
        // SaveBanList skips a list without changes, so the mark is needed to get a new file
        // written.
        SetBanListDirty(true);
        SaveBanList();
    }
    // StopNetworking writes both files only when this is set. A stop before this point therefore
    // leaves the files on disk alone.
    fAddressesLoaded = true;

    if (!pOutboundSlots) {
        // With 8 outbound peers, 1 feeler and 125 peers in all this makes 9 slots; with a maximum
        // of 0 peers it makes none.
        pOutboundSlots = std::make_unique<CSlotSemaphore>(std::min(nMaxOutboundPeers + nMaxFeelerPeers, nMaxPeers));
    }
    if (!pMasternodeSlots) pMasternodeSlots = std::make_unique<CSlotSemaphore>(MASTERNODE_CONNECTION_SLOTS);

    if (pLocalHostPeer == nullptr) {
        const CPeerAddress local(CNetworkEndpoint(LoopbackAddress(), 0), nOfferedServices);
        pLocalHostPeer = new CNode(NewPeerId(), nOfferedServices, nChainHeight, INVALID_SOCKET, local, "", false, false);
        GetPeerSignals().InitializePeer(pLocalHostPeer, *this);
    }

    // Takes back what an earlier InterruptNetworking set, and must come before the threads start,
    // or they would leave their loops at once.
    SetSocks5Interrupt(false);
    stopNetwork.Reset();
    fStopMessageHandler = false;
    {
        LockGuard<Mutex> lock(mutexHandlerWake);
        fHandlerWakeRequested = false;
    }

    threadSocketLoop = std::thread([this] { RunNamedThread("net", [this] { ThreadSocketHandler(); }); });
    if (GetBoolOption("-dnsseed", true)) {
        threadDnsSeeder = std::thread([this] { RunNamedThread("dnsseed", [this] { ThreadDnsSeeder(); }); });
    } else {
        LogPrintCategory(nullptr, "DNS seeding disabled\n");
    }
    threadAddedNodes = std::thread([this] { RunNamedThread("addcon", [this] { ThreadAddedNodeConnector(); }); });
    threadOutbound = std::thread([this] { RunNamedThread("opencon", [this] { ThreadOutboundConnector(); }); });
    threadMnbRequests = std::thread([this] { RunNamedThread("mnbcon", [this] { ThreadMnbRequestConnections(); }); });
    threadMessageLoop = std::thread([this] { RunNamedThread("msghand", [this] { ThreadMessageLoop(); }); });

    // The task captures this object, so the scheduler must not run it after the object is gone.
    scheduler.ScheduleEvery([this] { SaveAll(); }, 15 * 60);
    return true;
}

void CConnman::InterruptNetworking()
{
    {
        LockGuard<Mutex> lock(mutexHandlerWake);
        // The message thread reads this flag between handler calls and after each wait, and a wait
        // lasts at most about 100 ms.
        fStopMessageHandler = true;
    }
    cvHandlerWake.notify_all();
    stopNetwork.Raise();
    SetSocks5Interrupt(true);
    // The connector threads may wait for a slot that only deleted peers give back, and the stop
    // joins them before any peer is deleted; with -maxconnections=0 there are no slots at all.
    if (pOutboundSlots) pOutboundSlots->Interrupt();
    if (pMasternodeSlots) pMasternodeSlots->Interrupt();
}

// Frees in order of dependence: first the threads, then the saved files, sockets and peers, and
// the slots only after the peers. InterruptNetworking has to come first, or the joins would wait
// for loops that nobody told to end.
void CConnman::StopNetworking()
{
    // The threads are gone once joined, so the lists are touched without their locks.
    for (std::thread* t : {&threadMessageLoop, &threadMnbRequests, &threadOutbound, &threadAddedNodes, &threadDnsSeeder,
                           &threadSocketLoop}) {
        if (t->joinable()) t->join();
    }
    // The flag is cleared afterwards, so a second stop does not write the files again.
    if (fAddressesLoaded) {
        SaveAddressBook();
        SaveBanList();
        fAddressesLoaded = false;
    }
    for (CNode* pnode : vPeers) {
        LockGuard<Mutex> lock(pnode->cs_socket);
        CloseSocketHandle(pnode->hPeerSocket);
    }
    for (ListenSocketEntry& entry : vListenSockets) {
        if (entry.hListenSocket != INVALID_SOCKET && !CloseSocketHandle(entry.hListenSocket)) {
            LogPrintCategory(nullptr, "CloseSocket(hListenSocket) failed with error %s\n", NetworkErrorText(errno));
        }
    }
    std::vector<CNode*> peers = vPeers;
    // Reference counts are not consulted here: the threads that took node snapshots have ended.
    for (CNode* pnode : peers) DeletePeer(pnode);
    for (CNode* pnode : listDisconnectedPeers) DeletePeer(pnode);
    vPeers.clear();
    listDisconnectedPeers.clear();
    vListenSockets.clear();
    // A deleted peer gives its slots back to these semaphores, so they must outlive every peer.
    pOutboundSlots.reset();
    pMasternodeSlots.reset();
    if (pLocalHostPeer) {
        DeletePeer(pLocalHostPeer);
        pLocalHostPeer = nullptr;
    }
}

// Opens one listening socket and adds it to vListenSockets. The socket thread walks that list
// without a lock, so binding belongs before StartNetworking. On failure the new socket is closed,
// strError holds the reason and earlier bindings stay.
bool CConnman::BindListenPort(const CNetworkEndpoint& endpoint, std::string& strError, bool fWhitelisted)
{
    strError = "";
    sockaddr_storage sockaddr;
    socklen_t len = sizeof(sockaddr);
    if (!endpoint.ToSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &len)) {
        strError = FormatToString("Error: Bind address family for %s not supported", endpoint.ToString());
        LogPrintCategory(nullptr, "%s\n", strError);
        return false;
    }
    SOCKET hListen = socket(reinterpret_cast<struct sockaddr*>(&sockaddr)->sa_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (hListen == INVALID_SOCKET) {
        strError = FormatToString("Error: Couldn't open socket for incoming connections (socket returned error %s)",
                                  NetworkErrorText(errno));
        LogPrintCategory(nullptr, "%s\n", strError);
        return false;
    }
    int one = 1;
    // Lets a restarted node bind again while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(hListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    setsockopt(hListen, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // A pending connection can vanish between poll and accept; on a blocking socket the accept
    // would then hold up the whole socket thread.
    if (!SetSocketNonBlocking(hListen, true)) {
        strError = FormatToString("BindListenPort: Setting listening socket to non-blocking failed, error %s\n",
                                  NetworkErrorText(errno));
        LogPrintCategory(nullptr, "%s\n", strError);
        CloseSocketHandle(hListen);
        return false;
    }
    // Limits the socket to IPv6, so that an IPv4 socket can be bound to the same port beside it.
    if (endpoint.IsIPv6()) setsockopt(hListen, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
    if (bind(hListen, reinterpret_cast<struct sockaddr*>(&sockaddr), len) == -1) {
        // Saved at once, because the formatting and logging calls below may change errno.
        const int err = errno;
        if (err == EADDRINUSE) {
            strError = FormatToString(WindowText("Unable to bind to %s on this computer. Vesk Core is probably already running."),
                                      endpoint.ToString());
        } else {
            strError = FormatToString(WindowText("Unable to bind to %s on this computer (bind returned error %s)"),
                                      endpoint.ToString(), NetworkErrorText(err));
        }
        LogPrintCategory(nullptr, "%s\n", strError);
        CloseSocketHandle(hListen);
        return false;
    }
    LogPrintCategory(nullptr, "Bound to %s\n", endpoint.ToString());
    if (listen(hListen, SOMAXCONN) == -1) {
        strError = FormatToString(TranslateText("Error: Listening for incoming connections failed (listen returned error %s)"),
                                  NetworkErrorText(errno));
        LogPrintCategory(nullptr, "%s\n", strError);
        CloseSocketHandle(hListen);
        return false;
    }
    vListenSockets.push_back(ListenSocketEntry{hListen, fWhitelisted});
    // A whitelisted binding is left out of the table, so its address is not advertised to peers
    // through it.
    if (endpoint.IsPublicRoutable() && fDiscoverEnabled && !fWhitelisted) AddLocal(endpoint, LOCAL_SCORE_BIND);
    return true;
}

void CConnman::SetNetworkActive(bool active)
{
    LogPrintCategory("net", "SetNetworkActive: %s\n", active ? 1 : 0);
    if (!active) {
        // New connections are refused before the existing ones are closed. The socket thread
        // removes the closed peers on its next pass.
        fNetworkEnabled = false;
        LockGuard<RecursiveMutex> lock(cs_peers);
        for (CNode* pnode : vPeers) {
            pnode->fDisconnectPending = true;
            pnode->CloseAndMarkDisconnect();
        }
    } else {
        fNetworkEnabled = true;
    }
    g_clientNotifier.NetworkActiveChanged(fNetworkEnabled.load());
}

void CConnman::PokeMessageHandler()
{
    {
        LockGuard<Mutex> lock(mutexHandlerWake);
        // The flag keeps a wake-up that arrives while the message thread is busy: its next wait
        // sees the flag and returns immediately. A bare notify would be lost.
        fHandlerWakeRequested = true;
    }
    cvHandlerWake.notify_one();
}

// ---- Framing ---------------------------------------------------------------------------------

CDataStream CConnman::CreateMessageStream(CNode* pnode, int version, int flags, const std::string& command) const
{
    CMessageHeader::MessageStartChars start;
    std::memcpy(start, Params().MessageStart(), sizeof(start));
    // Size zero and the checksum are placeholders. The payload is appended behind this header and
    // SealMessageHeader fills both in afterwards.
    const CMessageHeader header(start, command.c_str(), 0);
    // Version 0 asks for the version agreed with the peer. A message sent before that is settled
    // should name its version, or GetSendProtoVersion logs an error.
    const int chosen = version != 0 ? version : pnode->GetSendProtoVersion();
    CDataStream stream(SER_NETWORK, chosen | flags);
    // The header's fields in one buffer from the start: growing it field by field is what
    // gcc's overflow check at -O3 misreads as a write past the first field's four bytes.
    stream.reserve(CMessageHeader::HEADER_SIZE);
    stream << header;
    return stream;
}

// Must run after the last payload byte was written, since size and checksum cover everything
// behind the header. Bytes added later would make the receiver reject the message.
void CConnman::SealMessageHeader(CDataStream& stream)
{
    assert(stream.size() >= CMessageHeader::HEADER_SIZE);
    const uint32_t size = static_cast<uint32_t>(stream.size() - CMessageHeader::HEADER_SIZE);
    unsigned char* p = reinterpret_cast<unsigned char*>(stream.data());
    // Writes the size in little-endian order whatever the host uses: 300 becomes the bytes 2c 01
    // 00 00.
    for (int i = 0; i < 4; i++) p[CMessageHeader::MESSAGE_SIZE_OFFSET + i] = static_cast<unsigned char>(size >> (8 * i));
    const uint256 hash = DoubleSha256(p + CMessageHeader::HEADER_SIZE, p + stream.size());
    std::memcpy(p + CMessageHeader::CHECKSUM_OFFSET, hash.begin(), CMessageHeader::CHECKSUM_SIZE);
}

// Queues a sealed message and, if nothing was waiting, tries to send it straight away. Two limits
// apply: above nSendBufferLimit the peer is marked as paused, and above the hard limit it is
// disconnected and the message dropped.
void CConnman::EnqueueMessage(CNode* pnode, CDataStream& stream, const std::string& command)
{
    if (stream.empty()) return;
    LogPrintCategory("net", "sending %s (%d bytes) peer=%d\n", FilterAllowedChars(command),
                     stream.size() - CMessageHeader::HEADER_SIZE, pnode->nPeerId);
    size_t sent = 0;
    {
        LockGuard<RecursiveMutex> lock(pnode->cs_sendQueue);
        if (!pnode->IsSocketOpen()) return;
        // Pausing stops the peer logic, not every sender: past the hard bound a peer that does not read is
        // dropped rather than buffered for ever.
        if (pnode->nSendSize + stream.size() > SendQueueHardLimit(nSendBufferLimit)) {
            if (!pnode->fDisconnectPending) {
                LogPrintCategory(nullptr, "send queue of peer=%d over %u bytes, disconnecting\n", pnode->nPeerId,
                                 SendQueueHardLimit(nSendBufferLimit));
            }
            pnode->fDisconnectPending = true;
            return;
        }
        const bool wasEmpty = pnode->vSendQueue.empty();
        pnode->vSendQueue.emplace_back(stream.begin(), stream.end());
        pnode->mapSentBytesPerMsgCmd[command] += stream.size();
        pnode->nSendSize += stream.size();
        if (pnode->nSendSize > nSendBufferLimit) pnode->fSendPaused = true;
        // Sending at once is right only for an empty queue. Otherwise older data goes first, and
        // the socket thread sends it when poll reports room.
        if (wasEmpty) sent = SendQueuedData(pnode);
    }
    if (sent > 0) CountBytesSent(sent);
}

// Sends from the front of the queue until it is empty or the socket takes no more, and returns the
// bytes sent. The caller must hold cs_sendQueue, which guards the queue, nSendOffset and
// nSendSize.
size_t CConnman::SendQueuedData(CNode* pnode)
{
    size_t total = 0;
    auto it = pnode->vSendQueue.begin();
    while (it != pnode->vSendQueue.end()) {
        const CSerializeData& data = *it;
        assert(data.size() > pnode->nSendOffset);
        ssize_t n;
        int err = 0;
        {
            LockGuard<Mutex> lock(pnode->cs_socket);
            if (pnode->hPeerSocket == INVALID_SOCKET) break;
            // MSG_NOSIGNAL: a peer that has gone must not raise SIGPIPE in the whole process.
            n = send(pnode->hPeerSocket, data.data() + pnode->nSendOffset, data.size() - pnode->nSendOffset,
                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) err = errno;
        }
        if (n > 0) {
            pnode->nLastSendTime = GetClockSeconds();
            pnode->nTotalBytesSent += n;
            // nSendOffset marks the progress within the front entry. After 60 of 100 bytes it is
            // 60, while nSendSize still counts the whole 100 until the entry is finished; the next
            // call goes on at byte 60.
            pnode->nSendOffset += n;
            total += n;
            if (pnode->nSendOffset == data.size()) {
                pnode->nSendOffset = 0;
                pnode->nSendSize -= data.size();
                pnode->fSendPaused = pnode->nSendSize > nSendBufferLimit;
                ++it;
            } else {
                // A short send means the kernel buffer is full, so another attempt now would bring
                // nothing.
                break;
            }
        } else {
            // An error such as EAGAIN leaves the data queued for later. Others mark the peer, and
            // the socket thread does the clean-up.
            if (n < 0 && !IsTransientTransferError(err)) {
                LogPrintCategory(nullptr, "socket send error %s\n", NetworkErrorText(err));
                pnode->fDisconnectPending = true;
            }
            break;
        }
    }
    if (it == pnode->vSendQueue.end()) {
        assert(pnode->nSendOffset == 0);
        assert(pnode->nSendSize == 0);
    }
    // Drops the finished entries in one go; a partly sent entry stays at the front.
    pnode->vSendQueue.erase(pnode->vSendQueue.begin(), it);
    return total;
}

// ---- Socket thread and inbound connections --------------------------------------------------

std::string CheckPeerInactivity(const CNode& peer, int64_t nowSeconds, int64_t nowMicros)
{
    // Returns the reason to drop the peer, or an empty string. A new connection gets a grace
    // period in which none of the limits apply. ThreadSocketHandler picks the log category by the
    // leading words "socket no", so that text must change in both places together.
    if (nowSeconds - peer.nConnectedSince <= PEER_FIRST_MESSAGE_TIMEOUT) return "";
    const int64_t lastReceive = peer.nLastReceiveTime;
    const int64_t lastSend = peer.nLastSendTime;
    if (lastReceive == 0 || lastSend == 0) {
        return FormatToString("socket no message in first 60 seconds, %d %d from %d\n", lastReceive != 0 ? 1 : 0,
                              lastSend != 0 ? 1 : 0, peer.nPeerId);
    }
    if (nowSeconds - lastSend > PEER_SEND_TIMEOUT) {
        return FormatToString("socket sending timeout: %is\n", nowSeconds - lastSend);
    }
    // The peer's protocol version selects the limit. It also applies to a peer whose version is
    // still unset, as long as that is not above 60000.
    const int64_t receiveLimit = peer.nPeerVersion > 60000 ? PEER_RECEIVE_TIMEOUT : PEER_OLD_RECEIVE_TIMEOUT;
    if (nowSeconds - lastReceive > receiveLimit) {
        return FormatToString("socket receive timeout: %is\n", nowSeconds - lastReceive);
    }
    // A nonce other than zero means a ping is unanswered. Ping times are in microseconds, the
    // other times here in seconds.
    if (peer.nPendingPingNonce != 0 && peer.nPingSentMicros + PING_TIMEOUT_MICROS < nowMicros) {
        return FormatToString("ping timeout: %fs\n", 0.000001 * (nowMicros - peer.nPingSentMicros));
    }
    return "";
}

// First of two steps in removing peers: out of vPeers, socket closed, list references dropped. The
// record survives on listDisconnectedPeers while another thread still holds a reference.
void CConnman::RetireMarkedPeers()
{
    LockGuard<RecursiveMutex> lock(cs_peers);
    // The loop walks a copy because it erases from vPeers.
    const std::vector<CNode*> copy = vPeers;
    for (CNode* pnode : copy) {
        if (!pnode->fDisconnectPending) continue;
        LogPrintCategory(nullptr,
                         "ThreadSocketHandler -- removing node: peer=%d addr=%s nRefCount=%d fNetworkNode=%d fInbound=%d "
                         "fMasternode=%d\n",
                         pnode->nPeerId, pnode->addrPeer.ToString(), pnode->GetReferenceCount(), pnode->fNetworkNode ? 1 : 0,
                         pnode->fInbound ? 1 : 0, pnode->fMasternode ? 1 : 0);
        vPeers.erase(std::remove(vPeers.begin(), vPeers.end(), pnode), vPeers.end());
        // Slots go back now and not on deletion, so a connector thread can find a replacement
        // while somebody still refers to the old record.
        pnode->outboundSlot.Release();
        pnode->masternodeOutboundSlot.Release();
        pnode->CloseAndMarkDisconnect();
        // Each release answers one acquisition: the constructor's for vPeers, and
        // ConnectToAddress's for the masternode role. An outbound masternode peer starts with two
        // references and ends here at zero if no snapshot holds it.
        if (pnode->fNetworkNode || pnode->fInbound) pnode->ReleaseReference();
        if (pnode->fMasternode) pnode->ReleaseReference();
        listDisconnectedPeers.push_back(pnode);
    }
}

// Second step: deletes the retired peers nobody uses any more. They are out of vPeers, so
// SnapshotNodes cannot give out new references to them.
void CConnman::DeleteRetiredPeers()
{
    const std::list<CNode*> copy = listDisconnectedPeers;
    for (CNode* pnode : copy) {
        if (pnode->GetReferenceCount() > 0) continue;
        bool free = false;
        // The locks are only tried, so the socket thread does not wait here. If another thread is
        // still inside one of the queues, the peer is looked at again on the next pass.
        if (pnode->cs_sendQueue.try_lock()) {
            if (pnode->cs_inventoryQueue.try_lock()) {
                free = true;
                pnode->cs_inventoryQueue.unlock();
            }
            pnode->cs_sendQueue.unlock();
        }
        if (!free) continue;
        listDisconnectedPeers.remove(pnode);
        DeletePeer(pnode);
    }
}

// Moves the finished messages from the socket thread's private queue to the shared one. Only the
// leading complete entries go; a partial message at the end stays, with its read position, for the
// next ReceiveBytes.
void CConnman::HandOverCompleteMessages(CNode* pnode)
{
    size_t bytes = 0;
    auto end = pnode->vReceiveQueue.begin();
    while (end != pnode->vReceiveQueue.end() && end->IsComplete()) {
        bytes += end->header.nMessageSize + CMessageHeader::HEADER_SIZE;
        ++end;
    }
    {
        LockGuard<RecursiveMutex> lock(pnode->cs_processQueue);
        // Splicing relinks the list nodes, so payloads are not copied while the lock is held.
        pnode->vProcessQueue.splice(pnode->vProcessQueue.end(), pnode->vReceiveQueue, pnode->vReceiveQueue.begin(), end);
        pnode->nProcessQueueBytes += bytes;
        // Over the limit the socket thread stops polling this peer for input. The kernel buffer
        // then fills and TCP slows the sender, until TakeQueuedMessage has brought the sum down
        // again.
        pnode->fReceivePaused = pnode->nProcessQueueBytes > nReceiveFloodLimit;
    }
    PokeMessageHandler();
}

// Reads one chunk per call. The peer's other data waits for the next poll pass, so one busy peer
// cannot hold up the rest.
void CConnman::ServeReceive(CNode* pnode)
{
    char buffer[RECEIVE_CHUNK_SIZE];
    ssize_t n;
    int err = 0;
    {
        LockGuard<Mutex> lock(pnode->cs_socket);
        if (pnode->hPeerSocket == INVALID_SOCKET) return;
        n = recv(pnode->hPeerSocket, buffer, sizeof(buffer), MSG_DONTWAIT);
        // errno is read before the lock is released, since later calls may overwrite it.
        if (n < 0) err = errno;
    }
    if (n > 0) {
        bool complete = false;
        if (!pnode->ReceiveBytes(buffer, static_cast<unsigned int>(n), complete)) {
            // Unframable bytes end this connection only: bans come from misbehaviour scores alone, and the
            // address may be shared (loopback carries every local and inbound onion peer).
            pnode->CloseAndMarkDisconnect();
        }
        CountBytesReceived(static_cast<uint64_t>(n));
        // Messages finished before unframable bytes are still handed over, but the message loop
        // passes over the peer, because fDisconnectPending is already set.
        if (complete) HandOverCompleteMessages(pnode);
    } else if (n == 0) {
        if (!pnode->fDisconnectPending) LogPrintCategory("net", "socket closed\n");
        pnode->CloseAndMarkDisconnect();
    } else if (!IsTransientTransferError(err)) {
        if (!pnode->fDisconnectPending) LogPrintCategory(nullptr, "socket recv error %s\n", NetworkErrorText(err));
        pnode->CloseAndMarkDisconnect();
    }
}

// Each pass retires marked peers, polls all sockets, accepts, then serves every peer. Only this
// thread deletes peers while the node runs, and it does so at the top of the pass, so the plain
// pointers collected below stay valid until the pass ends.
void CConnman::ThreadSocketHandler()
{
    size_t previousCount = 0;
    while (!stopNetwork.IsSet()) {
        RetireMarkedPeers();
        DeleteRetiredPeers();

        size_t count;
        {
            LockGuard<RecursiveMutex> lock(cs_peers);
            count = vPeers.size();
        }
        if (count != previousCount) {
            previousCount = count;
            if (pClientNotifier) pClientNotifier->ConnectionCountChanged(static_cast<int>(count));
        }

        // poll() has no limit on descriptor numbers, unlike select's fixed sets.
        std::vector<pollfd> fds;
        std::vector<CNode*> fdPeers; // null for listening sockets
        for (const ListenSocketEntry& entry : vListenSockets) {
            if (entry.hListenSocket == INVALID_SOCKET) continue;
            fds.push_back(pollfd{entry.hListenSocket, POLLIN, 0});
            fdPeers.push_back(nullptr);
        }
        {
            LockGuard<RecursiveMutex> lock(cs_peers);
            for (CNode* pnode : vPeers) {
                SOCKET h;
                {
                    LockGuard<Mutex> socketLock(pnode->cs_socket);
                    h = pnode->hPeerSocket;
                }
                if (h == INVALID_SOCKET) continue;
                short events = 0;
                bool sending = false;
                // If another thread has the send queue, the peer is polled for input this time and
                // looked at again on the next pass.
                if (pnode->cs_sendQueue.try_lock()) {
                    sending = !pnode->vSendQueue.empty();
                    pnode->cs_sendQueue.unlock();
                }
                if (sending) {
                    events = POLLOUT; // nothing is read from a peer that has data waiting to go out
                } else if (!pnode->fReceivePaused) {
                    events = POLLIN;
                }
                // A paused peer is polled with no events on purpose: poll still reports errors and
                // hang-ups, so its disconnection is noticed.
                fds.push_back(pollfd{h, events, 0});
                fdPeers.push_back(pnode);
            }
        }

        // The 50 ms limit is also the delay until newly queued data, lifted pauses and disconnect
        // flags are seen, as nothing interrupts the poll for them.
        const int ready = poll(fds.data(), fds.size(), 50);
        if (stopNetwork.IsSet()) return;
        std::unordered_map<const CNode*, short> readiness;
        if (ready < 0) {
            if (!fds.empty()) {
                LogPrintCategory(nullptr, "socket select error %s\n", NetworkErrorText(errno));
                for (size_t i = 0; i < fds.size(); i++) {
                    // A failed poll says nothing about single sockets, so each peer is treated as
                    // readable. ServeReceive reads without blocking and finds the broken one by
                    // its error.
                    if (fdPeers[i]) readiness[fdPeers[i]] = POLLIN;
                }
            }
            if (!stopNetwork.SleepFor(std::chrono::milliseconds(50))) return;
        } else {
            for (size_t i = 0; i < fds.size(); i++) {
                if (fdPeers[i]) readiness[fdPeers[i]] = fds[i].revents;
            }
            for (size_t i = 0; i < fds.size(); i++) {
                if (fdPeers[i] == nullptr && (fds[i].revents & POLLIN)) {
                    for (const ListenSocketEntry& entry : vListenSockets) {
                        if (entry.hListenSocket == fds[i].fd) AcceptConnection(entry);
                    }
                }
            }
        }

        // The snapshot may hold peers added since the poll. They have no entry in readiness and
        // count as having no events.
        const std::vector<CNode*> snapshot = SnapshotNodes();
        for (CNode* pnode : snapshot) {
            if (stopNetwork.IsSet()) {
                ReleaseNodeSnapshot(snapshot);
                return;
            }
            auto it = readiness.find(pnode);
            const short revents = it == readiness.end() ? 0 : it->second;
            // Errors and hang-ups also go through recv, which returns the reason and closes the
            // connection.
            if (revents & (POLLIN | POLLERR | POLLHUP)) ServeReceive(pnode);
            if ((revents & POLLOUT) && pnode->IsSocketOpen() && pnode->cs_sendQueue.try_lock()) {
                // IsSocketOpen was asked again before this, since ServeReceive may just have
                // closed the connection.
                const size_t sent = SendQueuedData(pnode);
                pnode->cs_sendQueue.unlock();
                if (sent > 0) CountBytesSent(sent);
            }
            if (!pnode->IsSocketOpen()) continue;
            const std::string reason = CheckPeerInactivity(*pnode, GetClockSeconds(), GetClockMicroseconds());
            if (!reason.empty()) {
                LogPrintCategory(reason.compare(0, 9, "socket no") == 0 ? "net" : nullptr, "%s", reason);
                pnode->fDisconnectPending = true;
            }
        }
        ReleaseNodeSnapshot(snapshot);
    }
}

void CConnman::AcceptConnection(const ListenSocketEntry& entry)
{
    sockaddr_storage sockaddr;
    socklen_t len = sizeof(sockaddr);
    SOCKET hSocket = accept(entry.hListenSocket, reinterpret_cast<struct sockaddr*>(&sockaddr), &len);
    if (hSocket == INVALID_SOCKET) {
        const int err = errno;
        if (err != EWOULDBLOCK && err != EAGAIN) LogPrintCategory(nullptr, "socket error accept failed: %s\n", NetworkErrorText(err));
        return;
    }
    CNetworkEndpoint addr;
    if (!addr.FromSockAddr(reinterpret_cast<const struct sockaddr*>(&sockaddr))) {
        LogPrintCategory(nullptr, "Warning: Unknown socket family\n");
    }
    AcceptConnectionFrom(hSocket, addr, entry.fWhitelistedBind);
}

// Owns hSocket from here on: each refusal has to close it, and a success hands it to the new peer.
void CConnman::AcceptConnectionFrom(SOCKET hSocket, const CNetworkEndpoint& addr, bool fWhitelistedBind)
{
    // Room for outbound peers and feelers is set aside: 125 peers with 8 outbound and 1 feeler
    // leave 116 inbound.
    const int maxInbound = nMaxPeers - (nMaxOutboundPeers + nMaxFeelerPeers);
    const bool whitelisted = fWhitelistedBind || IsInWhitelist(addr);
    int inbound = 0;
    {
        LockGuard<RecursiveMutex> lock(cs_peers);
        for (const CNode* pnode : vPeers) inbound += pnode->fInbound ? 1 : 0;
    }
    if (!fNetworkEnabled) {
        LogPrintCategory(nullptr, "connection from %s dropped: not accepting new connections\n", addr.ToString());
        CloseSocketHandle(hSocket);
        return;
    }
    // The listening socket's mode is inherited on some systems only; never rely on it.
    if (!SetSocketNonBlocking(hSocket, true)) {
        LogPrintCategory(nullptr, "connection from %s dropped: cannot make its socket non-blocking\n", addr.ToString());
        CloseSocketHandle(hSocket);
        return;
    }
    int one = 1;
    setsockopt(hSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // Being whitelisted, by address or by the binding used, overrides a ban.
    if (IsAddressBanned(addr) && !whitelisted) {
        LogPrintCategory(nullptr, "connection from %s dropped (banned)\n", addr.ToString());
        CloseSocketHandle(hSocket);
        return;
    }
    if (inbound >= maxInbound) {
        // Eviction only marks a peer, and the new one is taken in at once, so the number of
        // inbound peers may exceed the maximum until the next retire pass.
        if (!EvictInboundPeer()) {
            LogPrintCategory("net", "failed to find an eviction candidate - connection dropped (full)\n");
            CloseSocketHandle(hSocket);
            return;
        }
    }
    if (fRunAsMasternode && !IsMasternodeSynced()) {
        LogPrintCategory(nullptr, "AcceptConnection -- masternode is not synced yet, skipping inbound connection attempt\n");
        CloseSocketHandle(hSocket);
        return;
    }
    CNode* pnode = new CNode(NewPeerId(), nOfferedServices, nChainHeight, hSocket, CPeerAddress(addr, 0), "", true, false);
    pnode->fIsWhitelisted = whitelisted;
    // Runs before the peer enters vPeers, so the handlers know it before the message thread can
    // pass it to them.
    GetPeerSignals().InitializePeer(pnode, *this);
    LogPrintCategory("net", "connection from %s accepted\n", addr.ToString());
    LockGuard<RecursiveMutex> lock(cs_peers);
    vPeers.push_back(pnode);
}

namespace {
// Sorts the best candidates to the end and removes up to count of them, which protects them from
// eviction. A count above the number of candidates empties the list.
template <typename Less>
void ProtectLast(std::vector<CEvictionCandidate>& candidates, Less less, size_t count)
{
    std::sort(candidates.begin(), candidates.end(), less);
    candidates.erase(candidates.end() - std::min(count, candidates.size()), candidates.end());
}
} // namespace

// Protects peers by several independent merits and picks the victim among the rest; -1 means all
// are protected. Of 30 candidates, 26, 18, 14 and 10 remain after the fixed rounds, and the round
// for long connections leaves 5. With 20 or fewer the fixed rounds protect everybody.
int SelectPeerToEvict(std::vector<CEvictionCandidate> c)
{
    if (c.empty()) return -1;
    // The keys contain a per-process secret, so a peer cannot tell which address groups are
    // protected here.
    ProtectLast(c, [](const auto& a, const auto& b) { return a.vchNetGroupKey < b.vchNetGroupKey; }, 4);
    if (c.empty()) return -1;
    // Sorted by falling ping time, which puts the eight quickest peers at the protected end.
    ProtectLast(c, [](const auto& a, const auto& b) { return a.nBestPingMicros > b.nBestPingMicros; }, 8);
    if (c.empty()) return -1;
    ProtectLast(c,
                [](const auto& a, const auto& b) {
                    // The latest new transaction counts most. On a tie, peers that relay
                    // transactions are preferred, then those without a bloom filter, then the
                    // longer connection.
                    if (a.nLastNewTxTime != b.nLastNewTxTime) return a.nLastNewTxTime < b.nLastNewTxTime;
                    if (a.fRelayTransactions != b.fRelayTransactions) return b.fRelayTransactions;
                    if (a.fHasBloomFilter != b.fHasBloomFilter) return a.fHasBloomFilter;
                    return a.nConnectedSince > b.nConnectedSince;
                },
                4);
    if (c.empty()) return -1;
    ProtectLast(c,
                [](const auto& a, const auto& b) {
                    // The same idea for blocks, so a peer that delivered one recently survives
                    // even if it is weak by the other measures.
                    if (a.nLastNewBlockTime != b.nLastNewBlockTime) return a.nLastNewBlockTime < b.nLastNewBlockTime;
                    if (a.fNetworkNode != b.fNetworkNode) return b.fNetworkNode;
                    return a.nConnectedSince > b.nConnectedSince;
                },
                4);
    if (c.empty()) return -1;
    // Half of the rest, rounded down, is protected for its long connection. A single remaining
    // candidate stays, as 1 / 2 is 0. This sort also puts the youngest connection first, which the
    // grouping below relies on.
    ProtectLast(c, [](const auto& a, const auto& b) { return a.nConnectedSince > b.nConnectedSince; }, c.size() / 2);
    if (c.empty()) return -1;

    std::map<std::vector<unsigned char>, std::vector<const CEvictionCandidate*>> groups;
    const std::vector<const CEvictionCandidate*>* chosen = nullptr;
    for (const CEvictionCandidate& candidate : c) {
        std::vector<const CEvictionCandidate*>& group = groups[candidate.vchNetGroup];
        group.push_back(&candidate);
        // The largest address group loses a member. Between groups of equal size, the one with the
        // youngest connection is chosen. References into the map stay valid while further groups
        // are inserted.
        if (chosen == nullptr || group.size() > chosen->size() ||
            (group.size() == chosen->size() && group.front()->nConnectedSince > chosen->front()->nConnectedSince)) {
            chosen = &group;
        }
    }
    // The first member is the most recently connected one of the group.
    return chosen->front()->nPeerId;
}

bool CConnman::EvictInboundPeer()
{
    std::vector<CEvictionCandidate> candidates;
    {
        LockGuard<RecursiveMutex> lock(cs_peers);
        for (CNode* pnode : vPeers) {
            // Outbound and whitelisted peers are not up for eviction, and a peer already on its
            // way out would free no further place.
            if (!pnode->fInbound || pnode->fIsWhitelisted || pnode->fDisconnectPending) continue;
            CEvictionCandidate c;
            c.nPeerId = pnode->nPeerId;
            c.nConnectedSince = pnode->nConnectedSince;
            c.nBestPingMicros = pnode->nBestPingMicros;
            c.nLastNewBlockTime = pnode->nLastNewBlockTime;
            c.nLastNewTxTime = pnode->nLastNewTxTime;
            c.fNetworkNode = pnode->fNetworkNode;
            {
                LockGuard<RecursiveMutex> bloomLock(pnode->cs_bloom);
                c.fRelayTransactions = pnode->fRelayTransactions;
                c.fHasBloomFilter = pnode->pBloomFilter != nullptr;
            }
            c.vchNetGroup = pnode->addrPeer.GetGroupBytes();
            c.vchNetGroupKey = pnode->vchNetGroupKey;
            candidates.push_back(std::move(c));
        }
    }
    const int id = SelectPeerToEvict(std::move(candidates));
    if (id < 0) return false;
    // cs_peers was released during the selection, so the peer is searched again by its id. If it
    // has gone meanwhile, the answer is false and the caller refuses the new connection.
    LockGuard<RecursiveMutex> lock(cs_peers);
    for (CNode* pnode : vPeers) {
        if (pnode->nPeerId == id) {
            pnode->fDisconnectPending = true;
            return true;
        }
    }
    return false;
}

void CConnman::AddPeerForTesting(CNode* pnode)
{
    LockGuard<RecursiveMutex> lock(cs_peers);
    vPeers.push_back(pnode);
}

void CConnman::DeletePeer(CNode* pnode)
{
    assert(pnode != nullptr);
    bool fMarkConnected = false;
    // The handlers drop their state for this id before the record is freed. They may also ask for
    // the address to be marked as connected, which needs addrPeer and so must come before the
    // delete.
    GetPeerSignals().FinalizePeer(pnode->nPeerId, fMarkConnected);
    if (fMarkConnected) addrBook.MarkConnected(pnode->addrPeer, GetAdjustedTime());
    delete pnode;
}

// ---- Message handler ------------------------------------------------------------------------

std::vector<CNode*> CConnman::SnapshotNodes() const
{
    LockGuard<RecursiveMutex> lock(cs_peers);
    std::vector<CNode*> copy = vPeers;
    // Each peer gets a reference under the same lock as the copy, so the caller can work through
    // the list without cs_peers. Every snapshot must go back through ReleaseNodeSnapshot, or its
    // peers are not deleted while the node runs.
    for (CNode* pnode : copy) pnode->AcquireReference();
    return copy;
}

void CConnman::ReleaseNodeSnapshot(const std::vector<CNode*>& nodes) const
{
    LockGuard<RecursiveMutex> lock(cs_peers);
    for (CNode* pnode : nodes) pnode->ReleaseReference();
}

// Goes round all peers, calling the receive handler once and then the send handler for each. With
// TakeQueuedMessage connected, that is one message per peer and round, so a full queue does not
// starve the others.
void CConnman::ThreadMessageLoop()
{
    SetCurrentThreadPriority(THREAD_PRIORITY_BELOW_NORMAL);
    CPeerSignals& signals = GetPeerSignals();
    while (!fStopMessageHandler) {
        const std::vector<CNode*> snapshot = SnapshotNodes();
        bool moreWork = false;
        for (CNode* pnode : snapshot) {
            if (pnode->fDisconnectPending) continue;
            const bool more = signals.ProcessPeerMessages(pnode, *this, fStopMessageHandler);
            // Waiting messages of a peer whose send queue is full do not count as work; otherwise
            // the loop would spin until that queue drains.
            if (more && !pnode->fSendPaused) moreWork = true;
            if (fStopMessageHandler) break;
            // While another thread is using the send queue, the send handler is left out for this
            // round instead of waiting.
            if (pnode->cs_sendQueue.try_lock()) {
                signals.SendPeerMessages(pnode, *this, fStopMessageHandler);
                pnode->cs_sendQueue.unlock();
            }
            if (fStopMessageHandler) break;
        }
        ReleaseNodeSnapshot(snapshot);
        if (fStopMessageHandler) return;

        UniqueLock lock(mutexHandlerWake);
        // With work left the next round starts at once. Otherwise the wait ends on
        // PokeMessageHandler or after 100 ms, so the send handlers run regularly even without
        // incoming data.
        if (!moreWork) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            lock.WaitUntil(cvHandlerWake, deadline, [this]() NO_THREAD_SAFETY_ANALYSIS { return fHandlerWakeRequested; });
        }
        fHandlerWakeRequested = false;
    }
}

bool CConnman::CFullyConnectedOnly::operator()(const CNode* pnode) const
{
    return IsNodeFullyConnected(pnode);
}

bool CConnman::IsNodeFullyConnected(const CNode* pnode)
{
    // Null is accepted and counts as not connected.
    return pnode && pnode->fHandshakeDone && !pnode->fDisconnectPending;
}

// ---- Ban list --------------------------------------------------------------------------------

void CConnman::SetBanSettings(int64_t nDefaultBanTimeIn, int nBanScoreIn)
{
    nDefaultBanTime = nDefaultBanTimeIn;
    nBanScore = nBanScoreIn;
}

// Adds or prolongs a ban and marks every connected peer inside the subnet for disconnection. The
// locks are taken one after the other, and the notifier is called with neither held by this
// method.
void CConnman::BanSubnet(const CNetworkSubnet& subnet, const BanReason& reason, int64_t bantime, bool fAbsolute)
{
    const int64_t now = GetTime();
    CBanRecord record(now, 0, reason);
    // Zero or less selects the default duration. That is a length and not a point in time, so the
    // absolute flag is dropped: at time 1000 with a default of 86400, the ban ends at 87400.
    if (bantime <= 0) {
        bantime = nDefaultBanTime;
        fAbsolute = false;
    }
    constexpr int64_t nForever = std::numeric_limits<int64_t>::max();
    if (fAbsolute)
        record.nBannedUntil = bantime;
    else // saturated: wrapped, a time near the top of its type would end the ban before it began
        record.nBannedUntil = bantime > nForever - now ? nForever : now + bantime;
    {
        LockGuard<RecursiveMutex> lock(cs_banned);
        CBanRecord& listed = mapBanned[subnet];
        // A ban already listed is replaced only by one that ends later, so a short automatic ban
        // cannot cut a long manual one.
        if (listed.nBannedUntil >= record.nBannedUntil) return;
        listed = record;
        fBanListDirty = true;
    }
    if (pClientNotifier) pClientNotifier->BannedListChanged();
    {
        LockGuard<RecursiveMutex> lock(cs_peers);
        for (CNode* pnode : vPeers) {
            if (subnet.Contains(pnode->addrPeer)) pnode->fDisconnectPending = true;
        }
    }
    // Manual bans are written at once; others wait for the next SaveBanList, at the latest the
    // periodic one or the stop.
    if (reason == BAN_REASON_MANUAL) SaveBanList();
}

void CConnman::BanAddress(const CNetworkAddress& address, const BanReason& reason, int64_t bantime, bool fAbsolute)
{
    BanSubnet(CNetworkSubnet(address), reason, bantime, fAbsolute);
}

// The entry must match exactly. Lifting a single address does not remove a wider subnet that
// contains it, and the address then stays banned.
bool CConnman::LiftBan(const CNetworkSubnet& subnet)
{
    {
        LockGuard<RecursiveMutex> lock(cs_banned);
        if (mapBanned.erase(subnet) == 0) return false;
        // The change is recorded in the same locked section as the erase, so the save below cannot
        // overlook it.
        fBanListDirty = true;
    }
    if (pClientNotifier) pClientNotifier->BannedListChanged();
    SaveBanList();
    return true;
}

bool CConnman::LiftAddressBan(const CNetworkAddress& address)
{
    return LiftBan(CNetworkSubnet(address));
}

void CConnman::ClearBans()
{
    {
        LockGuard<RecursiveMutex> lock(cs_banned);
        mapBanned.clear();
        fBanListDirty = true;
    }
    SaveBanList();
    if (pClientNotifier) pClientNotifier->BannedListChanged();
}

bool CConnman::IsAddressBanned(const CNetworkAddress& address) const
{
    const int64_t now = GetTime();
    LockGuard<RecursiveMutex> lock(cs_banned);
    for (const auto& entry : mapBanned) {
        // All entries are walked, since any of several overlapping subnets may hold the address.
        // An expired entry that was not swept yet has no effect.
        if (entry.first.Contains(address) && now < entry.second.nBannedUntil) return true;
    }
    return false;
}

bool CConnman::IsSubnetBanned(const CNetworkSubnet& subnet) const
{
    const int64_t now = GetTime();
    LockGuard<RecursiveMutex> lock(cs_banned);
    auto it = mapBanned.find(subnet);
    // Asks for this very subnet only; a wider ban covering it is not considered.
    return it != mapBanned.end() && now < it->second.nBannedUntil;
}

void CConnman::SweepBanned()
{
    const int64_t now = GetTime();
    LockGuard<RecursiveMutex> lock(cs_banned);
    for (auto it = mapBanned.begin(); it != mapBanned.end();) {
        // A ban ending at 500 stops counting at 500, while its entry is removed from 501 on.
        if (now > it->second.nBannedUntil) {
            fBanListDirty = true;
            LogPrintCategory("net", "%s: Removed banned node ip/subnet from banlist.dat: %s\n", "SweepBanned",
                             it->first.ToString());
            it = mapBanned.erase(it);
        } else {
            ++it;
        }
    }
}

// Writes the list if it changed. The copy is taken under the lock and written outside it, so peers
// can be checked during the disk access.
void CConnman::SaveBanList()
{
    SweepBanned();
    BanMap copy;
    {
        LockGuard<RecursiveMutex> lock(cs_banned);
        if (!fBanListDirty) return;
        // Cleared together with taking the copy: a ban added during the write sets the mark again
        // and is saved next time.
        fBanListDirty = false;
        copy = mapBanned;
    }
    const int64_t start = GetClockMilliseconds();
    // After a failed write the mark returns, and a later save tries again.
    if (!CBanListFile().Write(copy)) SetBanListDirty(true);
    LogPrintCategory("net", "Flushed %d banned node ips/subnets to banlist.dat  %dms\n", copy.size(),
                     GetClockMilliseconds() - start);
}

void CConnman::SaveAll()
{
    SaveAddressBook();
    SaveBanList();
}

void CConnman::CopyBanList(BanMap& out) const
{
    LockGuard<RecursiveMutex> lock(cs_banned);
    out = mapBanned;
}

void CConnman::ReplaceBanList(const BanMap& bans)
{
    LockGuard<RecursiveMutex> lock(cs_banned);
    mapBanned = bans;
    // Counts as a change even when the new list equals the saved one; StartNetworking clears the
    // mark itself after loading.
    fBanListDirty = true;
}

bool CConnman::IsBanListDirty() const
{
    LockGuard<RecursiveMutex> lock(cs_banned);
    return fBanListDirty;
}

void CConnman::SetBanListDirty(bool dirty)
{
    LockGuard<RecursiveMutex> lock(cs_banned);
    fBanListDirty = dirty;
}

bool LiftBanByText(CConnman& connman, const std::string& target, std::string& error)
{
    CNetworkSubnet subnet;
    // A slash decides between subnet and single address. Text that gives neither is caught by the
    // IsValid check below.
    if (target.find('/') != std::string::npos) {
        ParseSubnet(target, subnet);
    } else {
        CNetworkAddress address;
        if (ResolveHostAddress(target, address, false)) subnet = CNetworkSubnet(address);
    }
    if (!subnet.IsValid()) {
        error = "Error: Invalid IP/Subnet";
        return false;
    }
    if (!connman.LiftBan(subnet)) {
        error = "Error: Unban failed";
        return false;
    }
    return true;
}

// ---- Peer queries and traffic ----------------------------------------------------------------

size_t CConnman::GetNodeCount(PeerCountKind kind) const
{
    LockGuard<RecursiveMutex> lock(cs_peers);
    if (kind == PEERS_ALL) return vPeers.size();
    size_t n = 0;
    for (const CNode* pnode : vPeers) {
        // The kind is a set of flags, and a peer counts if its direction is among them.
        if (((kind & PEERS_INBOUND) && pnode->fInbound) || ((kind & PEERS_OUTBOUND) && !pnode->fInbound)) n++;
    }
    return n;
}

void CConnman::CollectPeerStats(std::vector<CPeerStats>& out) const
{
    out.clear();
    LockGuard<RecursiveMutex> lock(cs_peers);
    out.reserve(vPeers.size());
    for (CNode* pnode : vPeers) {
        CPeerStats s;
        s.nPeerId = pnode->nPeerId;
        s.nPeerServices = pnode->nPeerServices;
        {
            LockGuard<RecursiveMutex> bloomLock(pnode->cs_bloom);
            s.fRelayTransactions = pnode->fRelayTransactions;
        }
        s.nLastSendTime = pnode->nLastSendTime;
        s.nLastReceiveTime = pnode->nLastReceiveTime;
        s.nConnectedSince = pnode->nConnectedSince;
        s.nPeerTimeOffset = pnode->nPeerTimeOffset;
        s.strConnectName = pnode->strConnectName;
        s.nPeerVersion = pnode->nPeerVersion;
        s.strPrintableSubVer = pnode->PrintableSubVersion();
        s.fInbound = pnode->fInbound;
        s.nPeerStartHeight = pnode->nPeerStartHeight;
        {
            // Taken inside cs_peers. Code that holds a peer's cs_sendQueue must therefore not go
            // on to wait for cs_peers, or the two could block each other.
            LockGuard<RecursiveMutex> sendLock(pnode->cs_sendQueue);
            s.nTotalBytesSent = pnode->nTotalBytesSent;
            s.mapSentBytesPerMsgCmd = pnode->mapSentBytesPerMsgCmd;
        }
        s.nTotalBytesReceived = pnode->nTotalBytesReceived;
        s.mapRecvBytesPerMsgCmd = pnode->ReceivedBytesByCommand();
        s.fIsWhitelisted = pnode->fIsWhitelisted;
        s.dLastPingSeconds = pnode->nLastPingMicros / 1e6;
        const int64_t sent = pnode->nPingSentMicros;
        // The time an unanswered ping has been waiting, in seconds; 250000 microseconds give 0.25.
        // Without a pending ping it is 0.
        s.dPingWaitSeconds = (pnode->nPendingPingNonce != 0 && sent != 0) ? (GetClockMicroseconds() - sent) / 1e6 : 0;
        s.dBestPingSeconds = pnode->nBestPingMicros / 1e6;
        const CNetworkEndpoint seen = pnode->LocalSeen();
        s.strLocalSeen = seen.IsUsable() ? seen.ToString() : "";
        s.addrPeer = pnode->addrPeer;
        out.push_back(std::move(s));
    }
}

// This and the next three lookups take no lock: the caller must hold cs_peers, and may keep the
// pointer beyond that only with a reference. This one compares the host without the port, so it
// also finds a peer connected from another port.
CNode* CConnman::FindPeerByAddress(const CNetworkAddress& address) const
{
    for (CNode* pnode : vPeers) {
        if (static_cast<const CNetworkAddress&>(pnode->addrPeer) == address) return pnode;
    }
    return nullptr;
}

CNode* CConnman::FindPeerBySubnet(const CNetworkSubnet& subnet) const
{
    for (CNode* pnode : vPeers) {
        if (subnet.Contains(pnode->addrPeer)) return pnode;
    }
    return nullptr;
}

CNode* CConnman::FindPeerByName(const std::string& name) const
{
    for (CNode* pnode : vPeers) {
        if (pnode->strConnectName == name) return pnode;
    }
    return nullptr;
}

CNode* CConnman::FindPeerByEndpoint(const CNetworkEndpoint& endpoint) const
{
    for (CNode* pnode : vPeers) {
        // Compares address and port, unlike the lookup by address.
        if (static_cast<const CNetworkEndpoint&>(pnode->addrPeer) == endpoint) return pnode;
    }
    return nullptr;
}

// Recognises a connection to ourselves: false means the nonce belongs to one of our own outbound
// connections whose handshake is not finished. connectingNonces covers the time before such a peer
// is in vPeers.
bool CConnman::IsSelfConnectNonceUnused(uint64_t nonce) const
{
    LockGuard<RecursiveMutex> lock(cs_peers);
    if (connectingNonces.count(nonce)) return false;
    for (const CNode* pnode : vPeers) {
        if (!pnode->fInbound && !pnode->fHandshakeDone && pnode->nSelfConnectNonce == nonce) return false;
    }
    return true;
}

bool CConnman::DisconnectPeerById(int id)
{
    LockGuard<RecursiveMutex> lock(cs_peers);
    for (CNode* pnode : vPeers) {
        if (pnode->nPeerId == id) {
            // Only marks the peer; the socket thread closes and removes it shortly after.
            pnode->fDisconnectPending = true;
            return true;
        }
    }
    return false;
}

bool CConnman::DisconnectPeerByName(const std::string& name)
{
    LockGuard<RecursiveMutex> lock(cs_peers);
    CNode* pnode = FindPeerByName(name);
    if (pnode == nullptr) return false;
    pnode->fDisconnectPending = true;
    return true;
}

bool CConnman::ApplyToNodeAt(const CNetworkEndpoint& endpoint, const std::function<bool(const CNode*)>& condition,
                             const std::function<bool(CNode*)>& action)
{
    // Both callbacks run with cs_peers held, so the peer cannot be retired meanwhile; they should
    // be short. The result is false if there is no such peer, the condition fails or the action
    // itself returns false.
    LockGuard<RecursiveMutex> lock(cs_peers);
    CNode* pnode = FindPeerByEndpoint(endpoint);
    return pnode != nullptr && condition(pnode) && action(pnode);
}

bool CConnman::ApplyToNodeWithId(int id, const std::function<bool(const CNode*)>& condition,
                                 const std::function<bool(CNode*)>& action)
{
    LockGuard<RecursiveMutex> lock(cs_peers);
    for (CNode* pnode : vPeers) {
        if (pnode->nPeerId == id) return condition(pnode) && action(pnode);
    }
    return false;
}

bool CConnman::IsInWhitelist(const CNetworkAddress& address) const
{
    LockGuard<RecursiveMutex> lock(cs_whitelist);
    for (const CNetworkSubnet& subnet : vWhitelistSubnets) {
        if (subnet.Contains(address)) return true;
    }
    return false;
}

void CConnman::AddWhitelistSubnet(const CNetworkSubnet& subnet)
{
    LockGuard<RecursiveMutex> lock(cs_whitelist);
    vWhitelistSubnets.push_back(subnet);
}

void CConnman::ConfirmAddress(const CNetworkEndpoint& endpoint)
{
    addrBook.MarkGood(endpoint, GetAdjustedTime());
}

void CConnman::CountBytesReceived(uint64_t bytes)
{
    LockGuard<RecursiveMutex> lock(cs_recvTotals);
    nRecvBytesTotal += bytes;
}

void CConnman::CountBytesSent(uint64_t bytes)
{
    LockGuard<RecursiveMutex> lock(cs_sendTotals);
    nSendBytesTotal += bytes;
    const uint64_t now = static_cast<uint64_t>(GetTime());
    // A new cycle begins with the first bytes sent after the old one has run out, not at fixed
    // times. The start value of 0 makes the first call open a cycle.
    if (nCycleStartTime + nUploadTimeframe < now) {
        nCycleStartTime = now;
        nCycleBytesSent = 0;
    }
    nCycleBytesSent += bytes;
}

uint64_t CConnman::GetBytesReceivedTotal() const
{
    LockGuard<RecursiveMutex> lock(cs_recvTotals);
    return nRecvBytesTotal;
}

uint64_t CConnman::GetBytesSentTotal() const
{
    LockGuard<RecursiveMutex> lock(cs_sendTotals);
    return nSendBytesTotal;
}

void CConnman::SetUploadTarget(uint64_t bytes)
{
    LockGuard<RecursiveMutex> lock(cs_sendTotals);
    nUploadTarget = bytes;
    // The recommendation allows 2,000,000 bytes for every 600 seconds; a timeframe of 86400
    // seconds would give 288,000,000. It only triggers a warning, and the smaller target still
    // applies. A target of 0 means no limit.
    const uint64_t recommended = (nUploadTimeframe / 600) * 2000000;
    if (bytes > 0 && bytes < recommended) {
        LogPrintCategory(nullptr, "Max outbound target is very small (%s bytes) and will be overshot. Recommended minimum is %s bytes.\n",
                         bytes, recommended);
    }
}

uint64_t CConnman::GetUploadTarget() const
{
    LockGuard<RecursiveMutex> lock(cs_sendTotals);
    return nUploadTarget;
}

uint64_t CConnman::GetUploadTimeframe() const
{
    LockGuard<RecursiveMutex> lock(cs_sendTotals);
    return nUploadTimeframe;
}

uint64_t CConnman::GetUploadBytesLeft() const
{
    LockGuard<RecursiveMutex> lock(cs_sendTotals);
    // Zero is returned both without a target and with a used-up one, so a caller who needs the
    // difference must also ask GetUploadTarget.
    if (nUploadTarget == 0) return 0;
    return nCycleBytesSent >= nUploadTarget ? 0 : nUploadTarget - nCycleBytesSent;
}

uint64_t CConnman::GetUploadTimeLeftInCycle() const
{
    LockGuard<RecursiveMutex> lock(cs_sendTotals);
    if (nUploadTarget == 0) return 0;
    // Nothing was sent yet, so the whole timeframe still lies ahead.
    if (nCycleStartTime == 0) return nUploadTimeframe;
    const uint64_t end = nCycleStartTime + nUploadTimeframe;
    const uint64_t now = static_cast<uint64_t>(GetTime());
    return end <= now ? 0 : end - now;
}

// Tells whether uploads should stop. For historical blocks the limit comes earlier, because part
// of the target is held back for the rest of the cycle.
bool CConnman::IsUploadTargetReached(bool fForHistoricalBlocks) const
{
    LockGuard<RecursiveMutex> lock(cs_sendTotals);
    if (nUploadTarget == 0) return false;
    if (!fForHistoricalBlocks) return nCycleBytesSent >= nUploadTarget;
    const uint64_t allowance = fForkDeploymentActive ? 2000000 : 1000000;
    // With 43200 seconds left and 2,000,000 bytes per 600 seconds, 144,000,000 bytes are reserved,
    // so a target of 500,000,000 ends historical blocks at 356,000,000 sent. The call locks
    // cs_sendTotals again, which works because the mutex is recursive.
    const uint64_t reserve = (GetUploadTimeLeftInCycle() / 600) * allowance;
    // Answers early where the unsigned subtraction below would wrap round to a huge limit.
    if (reserve >= nUploadTarget) return true;
    return nCycleBytesSent >= nUploadTarget - reserve;
}

// ---- Relay -----------------------------------------------------------------------------------

void CConnman::UpdateRelayFormSources(const std::function<void(CRelayFormSources&)>& update)
{
    relayFormSources.Update(update);
}

void CConnman::RelayTx(const CTransaction& tx)
{
    // No reserve: the stream's whole capacity is wiped when it is freed.
    CDataStream stream(SER_NETWORK, PEER_PROTOCOL_VERSION);
    const CRelayFormSources sources = relayFormSources.Get();
    const uint256 hash = tx.GetHash();
    // The first source that knows the transaction writes its own form. If neither does, the stream
    // is cleared of anything they left and the plain transaction is written.
    if (!(sources.writeMixingBroadcast && sources.writeMixingBroadcast(hash, stream)) &&
        !(sources.writeLockRequest && sources.writeLockRequest(hash, stream))) {
        stream.clear();
        stream << tx;
    }
    RelayTxStream(tx, stream);
}

// Stores the bytes for later requests and announces the item to the peers that want it.
void CConnman::RelayTxStream(const CTransaction& tx, const CDataStream& stream)
{
    const uint256 hash = tx.GetHash();
    int type = MSG_TX;
    {
        const CRelayFormSources sources = relayFormSources.Get();
        CDataStream scratch(SER_NETWORK, PEER_PROTOCOL_VERSION);
        // Asks the sources in the same order as RelayTx, so the announced type fits the stored
        // form. What they write to scratch is not used.
        if (sources.writeMixingBroadcast && sources.writeMixingBroadcast(hash, scratch)) {
            type = MSG_MIXTX;
        } else if (sources.writeLockRequest && sources.writeLockRequest(hash, scratch)) {
            type = MSG_TXLOCK_REQUEST;
        }
    }
    const CInv inv(type, hash);
    {
        LockGuard<Mutex> lock(cs_relayMemory);
        const int64_t now = GetTime();
        // Every entry gets the same lifetime, so the queue is ordered by expiry as long as the
        // clock does not go back, and the clean-up can stop at the first entry still valid.
        while (!dequeRelayExpiry.empty() && dequeRelayExpiry.front().first < now) {
            mapRelayMemory.erase(dequeRelayExpiry.front().second);
            dequeRelayExpiry.pop_front();
        }
        // For an item already stored, emplace keeps the earlier bytes.
        mapRelayMemory.emplace(inv, stream);
        dequeRelayExpiry.emplace_back(now + RELAY_MEMORY_SECONDS, inv);
    }
    LockGuard<RecursiveMutex> lock(cs_peers);
    for (CNode* pnode : vPeers) {
        LockGuard<RecursiveMutex> bloomLock(pnode->cs_bloom);
        if (!pnode->fRelayTransactions) continue;
        // A peer without a filter gets every transaction, one with a filter only those that match.
        // The match may update the filter, which is why cs_bloom is held around it.
        if (!pnode->pBloomFilter || pnode->pBloomFilter->MatchesTransactionAndUpdate(tx)) pnode->PushInventory(inv);
    }
}

bool CConnman::FindRelayedItem(const CInv& inv, CDataStream& out) const
{
    LockGuard<Mutex> lock(cs_relayMemory);
    auto it = mapRelayMemory.find(inv);
    if (it == mapRelayMemory.end()) return false;
    // Copied out under the lock, since the entry can expire as soon as the lock is gone.
    out = it->second;
    return true;
}

void CConnman::AnnounceInventory(const CInv& inv, int minVersion)
{
    LockGuard<RecursiveMutex> lock(cs_peers);
    for (CNode* pnode : vPeers) {
        if (pnode->nPeerVersion >= minVersion) pnode->PushInventory(inv);
    }
}

bool CConnman::AddLearnedAddresses(const std::vector<CPeerAddress>& addrs, const CNetworkAddress& source, int64_t penalty)
{
    return addrBook.AddAddresses(addrs, source, penalty);
}

// ---- Outbound connections --------------------------------------------------------------------

void CConnman::SetMasternodeHooks(const CMasternodeHooks& hooks) { masternodeHooks.Set(hooks); }

bool CConnman::IsMasternodeSynced() const
{
    const std::function<bool()> isSynced = masternodeHooks.Get(&CMasternodeHooks::isSynced);
    // Without a hook the answer is no, and a node running as a masternode then refuses inbound
    // connections.
    return isSynced && isSynced();
}

// Opens a connection for the connector threads, either to an address or to a destination given by
// name. An address is checked against our own, banned and connected hosts first, a name only
// against the names of connected peers.
bool CConnman::OpenOutboundConnection(const CPeerAddress& addrConnect, CSlotGrant* grant, const char* destination,
                                      bool fOneShot, bool fFeeler)
{
    if (stopNetwork.IsSet() || !fNetworkEnabled) return false;
    if (destination == nullptr) {
        if (IsLocalEndpoint(addrConnect)) return false;
        if (IsAddressBanned(addrConnect)) return false;
        LockGuard<RecursiveMutex> lock(cs_peers);
        // One connection per host is enough here, so a peer on any port of it rules the address
        // out. The lock ends with this block, because connecting may take as long as the timeout.
        if (FindPeerByAddress(addrConnect) || FindPeerByName(addrConnect.ToStringHostPort())) return false;
    } else {
        LockGuard<RecursiveMutex> lock(cs_peers);
        if (FindPeerByName(destination)) return false;
    }
    CNode* pnode = ConnectToAddress(addrConnect, destination, false);
    if (pnode == nullptr) return false;
    // The slot passes to the peer only on success. After a failure it stays in the caller's grant,
    // which gives it back when it goes out of scope.
    if (grant) pnode->outboundSlot.MoveFrom(*grant);
    if (fOneShot) pnode->fOneShotLink = true;
    if (fFeeler) pnode->fFeelerLink = true;
    return true;
}

// Returns a connected peer, new or existing, or null. The pointer carries no reference for the
// caller, so it can go stale once the socket thread retires and deletes the peer.
CNode* CConnman::ConnectToAddress(CPeerAddress addrConnect, const char* destination, bool fMasternode)
{
    if (!fNetworkEnabled) return nullptr;
    if (destination == nullptr) {
        if (IsLocalEndpoint(addrConnect) && !fMasternode) return nullptr;
        // Callers outside the connector threads (masternode, mixing) bypass their checks, so
        // the same refusals apply here: no banned host and nothing unroutable.
        if (!addrConnect.IsUsable() || IsAddressBanned(addrConnect)) return nullptr;
        if (fMasternode && !addrConnect.IsPublicRoutable() && Params().NetworkName() != "regtest") return nullptr;
        LockGuard<RecursiveMutex> lock(cs_peers);
        CNode* existing = FindPeerByEndpoint(addrConnect);
        if (existing) {
            if (fMasternode && !existing->fMasternode) {
                // An existing peer taken over as masternode gets a second reference together with
                // the flag; RetireMarkedPeers releases it by that flag, so the two must change
                // together.
                existing->AcquireReference();
                existing->fMasternode = true;
            }
            return existing;
        }
    }
    LogPrintCategory("net", "trying connection %s lastseen=%.1fhrs\n",
                     destination ? std::string(destination) : addrConnect.ToStringHostPort(),
                     destination ? 0.0 : (GetAdjustedTime() - static_cast<int64_t>(addrConnect.nTime)) / 3600.0);

    SOCKET hSocket = INVALID_SOCKET;
    bool proxyFailed = false;
    CNetworkEndpoint endpoint = addrConnect;
    const bool connected = destination ? ConnectToNamedHost(endpoint, hSocket, destination, Params().GetDefaultPort(),
                                                            nConnectTimeoutMs, &proxyFailed)
                                       : ConnectToEndpoint(endpoint, hSocket, nConnectTimeoutMs, &proxyFailed);
    CPeerAddress addr(endpoint, addrConnect.nServices);
    addr.nTime = addrConnect.nTime;
    if (!connected) {
        // If the proxy itself failed, that says nothing about the address, so no attempt is
        // recorded against it.
        if (!proxyFailed) addrBook.RecordAttempt(addr, GetAdjustedTime());
        return nullptr;
    }
    // Only now is it known which endpoint the name led to. If that peer is connected already, the
    // new socket is closed and the existing peer returned.
    if (destination && addr.IsUsable()) {
        if (IsAddressBanned(addr) && fMasternode) {
            CloseSocketHandle(hSocket);
            return nullptr;
        }
        LockGuard<RecursiveMutex> lock(cs_peers);
        CNode* existing = FindPeerByEndpoint(addr);
        if (existing) {
            if (fMasternode && !existing->fMasternode) {
                existing->AcquireReference();
                existing->fMasternode = true;
            }
            if (existing->strConnectName.empty()) existing->strConnectName = destination;
            CloseSocketHandle(hSocket);
            return existing;
        }
    }
    addrBook.RecordAttempt(addr, GetAdjustedTime());

    CNode* pnode = new CNode(NewPeerId(), nOfferedServices, nChainHeight, hSocket, addr, destination ? destination : "",
                             false, true);
    // Of the services wanted, only those the address was said to offer are required from the peer.
    pnode->nRequiredServices = addr.nServices & nWantedServices;
    pnode->nConnectedSince = GetClockSeconds();
    if (fMasternode) {
        pnode->AcquireReference();
        pnode->fMasternode = true;
    }
    {
        // Our version may leave in InitializePeer, before the node is in vPeers, and the other end
        // of a connection to ourselves may read it at once: its nonce must be known by then.
        LockGuard<RecursiveMutex> lock(cs_peers);
        connectingNonces.insert(pnode->nSelfConnectNonce);
    }
    GetPeerSignals().InitializePeer(pnode, *this);
    LockGuard<RecursiveMutex> lock(cs_peers);
    // The nonce leaves this set and the peer enters vPeers under one lock, so
    // IsSelfConnectNonceUnused finds it in one place or the other at any time.
    connectingNonces.erase(connectingNonces.find(pnode->nSelfConnectNonce));
    vPeers.push_back(pnode);
    return pnode;
}

void CConnman::QueueOneShot(const std::string& destination)
{
    LockGuard<RecursiveMutex> lock(cs_oneShots);
    dequeOneShots.push_back(destination);
}

void CConnman::TryNextOneShot()
{
    std::string destination;
    {
        LockGuard<RecursiveMutex> lock(cs_oneShots);
        if (dequeOneShots.empty()) return;
        destination = dequeOneShots.front();
        dequeOneShots.pop_front();
    }
    if (!pOutboundSlots) return;
    CSlotGrant grant(*pOutboundSlots, true);
    if (!grant) return;
    // A destination that could not be reached goes to the end of the queue and is tried again
    // after the others.
    if (!OpenOutboundConnection(CPeerAddress(), &grant, destination.c_str(), true, false)) QueueOneShot(destination);
}

// With -connect, only the named targets and one-shots are tried, for as long as the node runs.
// Otherwise peers are picked from the address book, one attempt per round, until the outbound
// places are taken; after that the spare slot serves occasional feelers.
void CConnman::ThreadOutboundConnector()
{
    const std::vector<std::string> connect = GetMultiOptionValues("-connect");
    if (!connect.empty()) {
        for (int64_t pass = 0;; pass++) {
            TryNextOneShot();
            for (const std::string& target : connect) {
                OpenOutboundConnection(CPeerAddress(), nullptr, target.c_str(), false, false);
                // The pause after each target grows with the passes: none on pass 0, 1.5 seconds
                // on pass 3 and 5 seconds from pass 10 on.
                for (int64_t i = 0; i < std::min<int64_t>(pass, 10); i++) {
                    if (!stopNetwork.SleepFor(std::chrono::milliseconds(500))) return;
                }
            }
            if (!stopNetwork.SleepFor(std::chrono::milliseconds(500))) return;
        }
    }

    const int64_t start = GetTime();
    int64_t nextFeeler = NextPoissonTime(start * 1000000, 120);
    while (!stopNetwork.IsSet()) {
        TryNextOneShot();
        if (!stopNetwork.SleepFor(std::chrono::milliseconds(500))) return;
        // Waits for a free slot. Interrupting the semaphores ends the wait too, hence the check
        // that follows. A grant that was not moved to a peer returns its slot at the end of the
        // round.
        CSlotGrant grant(*pOutboundSlots);
        if (stopNetwork.IsSet()) return;

        // The built-in seeds are a last resort, used when the book is still empty after a minute.
        if (addrBook.Count() == 0 && GetTime() - start > 60 && !g_fFixedSeedsAdded) {
            LogPrintCategory(nullptr, "Adding fixed seed nodes as DNS doesn't seem to be available.\n");
            const CNetworkAddress source = LoopbackAddress();
            std::vector<CPeerAddress> seeds;
            for (const CFixedSeed& seed : Params().FixedSeeds()) {
                unsigned char bytes[16];
                std::memcpy(bytes, seed.addr, 16);
                CPeerAddress addr(CNetworkEndpoint(CNetworkAddress(bytes), seed.port), NODE_NETWORK);
                // Dates each seed at random between one and two weeks back, as 604800 seconds are
                // seven days.
                addr.nTime = static_cast<uint32_t>(GetTime() - static_cast<int64_t>(RandomBelow(604800)) - 604800);
                seeds.push_back(addr);
            }
            addrBook.AddAddresses(seeds, source, 0);
            g_fFixedSeedsAdded = true;
        }

        std::set<std::vector<unsigned char>> groups;
        int outbound = 0;
        {
            LockGuard<RecursiveMutex> lock(cs_peers);
            for (const CNode* pnode : vPeers) {
                // Masternode links use slots of their own and do not count against the outbound
                // limit. The groups collected here keep the next peer out of address ranges
                // already in use.
                if (pnode->fInbound || pnode->fMasternode) continue;
                groups.insert(pnode->addrPeer.GetGroupBytes());
                outbound++;
            }
        }
        bool feeler = false;
        if (outbound >= nMaxOutboundPeers) {
            const int64_t now = GetClockMicroseconds();
            // With all places taken, a feeler goes out at random intervals averaging 120 seconds;
            // in between, the round ends and gives its slot back.
            if (now > nextFeeler) {
                nextFeeler = NextPoissonTime(now, 120);
                feeler = true;
            } else {
                continue;
            }
        }

        const int64_t now = GetAdjustedTime();
        CPeerAddress chosen;
        bool found = false;
        for (int tries = 0; !stopNetwork.IsSet();) {
            const CKnownAddress entry = addrBook.PickAddress(feeler);
            // Leaves the search instead of trying another pick. The next round starts half a
            // second later with a fresh view of the groups.
            if (!entry.IsUsable() || groups.count(entry.GetGroupBytes()) || IsLocalEndpoint(entry)) break;
            if (++tries > 100) break;
            if (IsAddressLimited(entry)) continue;
            if (!(entry.nServices & NODE_NETWORK)) continue;
            // The demands relax as tries add up: addresses attempted within the last 600 seconds
            // are passed over for the first 29 tries, ports other than the default for the first
            // 49. After 100 the round gives up.
            if (now - entry.nLastAttemptTime < 600 && tries < 30) continue;
            if (entry.GetPortNumber() != Params().GetDefaultPort() && tries < 50) continue;
            chosen = entry;
            found = true;
            break;
        }
        if (!found) continue;
        if (feeler) {
            // A random delay of up to a second keeps feelers from following a fixed rhythm.
            if (!stopNetwork.SleepFor(std::chrono::milliseconds(RandomIntBelow(1000)))) return;
            LogPrintCategory("net", "Making feeler connection to %s\n", chosen.ToStringHostPort());
        }
        OpenOutboundConnection(chosen, &grant, nullptr, false, feeler);
    }
}

// Matches the configured names against the connected peers. The names are copied first, so the two
// locks are not held together.
std::vector<CAddedNodeStatus> CConnman::ListAddedNodes() const
{
    std::vector<std::string> names;
    {
        LockGuard<RecursiveMutex> lock(cs_addedNodeNames);
        names = vAddedNodeNames;
    }
    std::vector<CAddedNodeStatus> result;
    result.reserve(names.size());
    std::map<CNetworkEndpoint, bool> byEndpoint;
    std::map<std::string, std::pair<bool, CNetworkEndpoint>> byName;
    {
        LockGuard<RecursiveMutex> lock(cs_peers);
        for (const CNode* pnode : vPeers) {
            if (pnode->addrPeer.IsUsable()) byEndpoint[pnode->addrPeer] = pnode->fInbound;
            if (!pnode->strConnectName.empty()) byName[pnode->strConnectName] = {pnode->fInbound, pnode->addrPeer};
        }
    }
    for (const std::string& name : names) {
        CAddedNodeStatus status;
        status.strAddedNode = name;
        const CNetworkEndpoint endpoint = ParseEndpointNumeric(name, Params().GetDefaultPort());
        // A numeric address is compared by endpoint, which also finds inbound connections from it.
        // A host name can only be compared with the name the connection was opened under.
        if (endpoint.IsUsable()) {
            auto it = byEndpoint.find(endpoint);
            if (it != byEndpoint.end()) {
                status.endpoint = endpoint;
                status.fIsConnected = true;
                status.fIsInbound = it->second;
            }
        } else {
            auto it = byName.find(name);
            if (it != byName.end()) {
                status.endpoint = it->second.second;
                status.fIsConnected = true;
                status.fIsInbound = it->second.first;
            }
        }
        result.push_back(status);
    }
    return result;
}

bool CConnman::AddAddedNode(const std::string& node)
{
    LockGuard<RecursiveMutex> lock(cs_addedNodeNames);
    // Compared as plain text, so two spellings of one address count as two nodes.
    if (std::find(vAddedNodeNames.begin(), vAddedNodeNames.end(), node) != vAddedNodeNames.end()) return false;
    vAddedNodeNames.push_back(node);
    return true;
}

bool CConnman::DropAddedNode(const std::string& node)
{
    LockGuard<RecursiveMutex> lock(cs_addedNodeNames);
    auto it = std::find(vAddedNodeNames.begin(), vAddedNodeNames.end(), node);
    if (it == vAddedNodeNames.end()) return false;
    vAddedNodeNames.erase(it);
    return true;
}

void CConnman::ThreadAddedNodeConnector()
{
    {
        LockGuard<RecursiveMutex> lock(cs_addedNodeNames);
        vAddedNodeNames = GetMultiOptionValues("-addnode");
    }
    while (true) {
        for (const CAddedNodeStatus& status : ListAddedNodes()) {
            if (status.fIsConnected) continue;
            // Takes an ordinary outbound slot and waits until one is free, so added nodes share
            // the limit with the peers from the address book.
            CSlotGrant grant(*pOutboundSlots);
            if (stopNetwork.IsSet()) return;
            const CPeerAddress addr(ParseEndpointNumeric(status.strAddedNode, Params().GetDefaultPort()), 0);
            OpenOutboundConnection(addr, &grant, status.strAddedNode.c_str(), false, false);
            // Half a second lies between two attempts and two minutes between rounds, which is
            // also how long a lost added node may wait for its next attempt.
            if (!stopNetwork.SleepFor(std::chrono::milliseconds(500))) return;
        }
        if (!stopNetwork.SleepFor(std::chrono::minutes(2))) return;
    }
}

void CConnman::ThreadMnbRequestConnections()
{
    // With -connect the user named all peers, so no further connections are opened here.
    if (!GetMultiOptionValues("-connect").empty()) return;
    while (!stopNetwork.IsSet()) {
        if (!stopNetwork.SleepFor(std::chrono::milliseconds(1000))) return;
        CSlotGrant grant(*pMasternodeSlots);
        if (stopNetwork.IsSet()) return;

        const auto pop = masternodeHooks.Get(&CMasternodeHooks::popNextMnbRequest);
        if (!pop) continue;
        const std::pair<CNetworkEndpoint, std::set<uint256>> request = pop();
        // An unset endpoint or an empty set means that nothing is queued; the slot returns with
        // the grant.
        if (request.first == CNetworkEndpoint() || request.second.empty()) continue;

        ConnectToAddress(CPeerAddress(request.first, NODE_NETWORK), nullptr, true);
        LockGuard<RecursiveMutex> lock(cs_peers);
        // The peer is looked up again under cs_peers instead of using the pointer returned above,
        // which may be stale by now. Holding the lock until the request is queued keeps the peer
        // from being retired.
        CNode* pnode = FindPeerByEndpoint(request.first);
        if (pnode == nullptr || pnode->fDisconnectPending) continue;
        // The slot now belongs to the peer and comes back when it is retired, which bounds the
        // number of these connections.
        pnode->masternodeOutboundSlot.MoveFrom(grant);
        std::vector<CInv> invs;
        for (const uint256& hash : request.second) {
            if (hash.IsNull()) continue;
            invs.emplace_back(MSG_MASTERNODE_ANNOUNCE, hash);
            LogPrintCategory("masternode", "ThreadMnbRequestConnections -- asking for mnb %s from addr=%s\n", hash.ToString(),
                             request.first.ToStringHostPort());
        }
        PushMessage(pnode, NetMsgType::GETDATA, invs);
    }
}

// ---- DNS seeding and the address book ----------------------------------------------------------

void CConnman::ThreadDnsSeeder()
{
    // With known addresses the seeds are asked only if fewer than two peers are connected after 11
    // seconds. An empty book or -forcednsseed skips the wait.
    if (addrBook.Count() > 0 && !GetBoolOption("-forcednsseed", false)) {
        if (!stopNetwork.SleepFor(std::chrono::seconds(11))) return;
        LockGuard<RecursiveMutex> lock(cs_peers);
        if (vPeers.size() >= 2) {
            LogPrintCategory(nullptr, "P2P peers available. Skipped DNS seeding.\n");
            return;
        }
    }
    LogPrintCategory(nullptr, "Loading addresses from DNS seeds (could take a while)\n");
    int found = 0;
    for (const CSeedHost& seed : Params().SeedHosts()) {
        if (HasNameProxy()) {
            // With a name proxy the host is not resolved here. Connecting to it by name leaves the
            // lookup to the proxy.
            QueueOneShot(seed.strHost);
            continue;
        }
        std::vector<CNetworkAddress> resolved;
        std::vector<CPeerAddress> addrs;
        if (ResolveHostAddresses(seed.strHost, resolved, 0, true)) {
            for (const CNetworkAddress& ip : resolved) {
                CPeerAddress addr(CNetworkEndpoint(ip, Params().GetDefaultPort()), NODE_NETWORK);
                // Dates the address at random between three and seven days back.
                addr.nTime = static_cast<uint32_t>(GetTime() - 3 * 24 * 60 * 60 - static_cast<int64_t>(RandomBelow(4 * 24 * 60 * 60)));
                addrs.push_back(addr);
                found++;
            }
        }
        if (!addrs.empty()) {
            CNetworkEndpoint source;
            // The addresses are booked under a source derived from the seed's name; if that does
            // not resolve, the source stays unset and they are added all the same.
            if (!ResolveEndpoint(seed.strName, source, 0, true)) source = CNetworkEndpoint();
            addrBook.AddAddresses(addrs, source, 0);
        }
    }
    LogPrintCategory(nullptr, "%d addresses found from DNS seeds\n", found);
    // A network without seeds finds no peers on its own: say how to give it some.
    if (Params().SeedHosts().empty() && Params().FixedSeeds().empty() && addrBook.Count() == 0) {
        LogPrintCategory(nullptr, "This network has no seed nodes: name peers with -addnode=<ip> or -connect=<ip>\n");
    }
}

void CConnman::AddPeerAddress(const CPeerAddress& addr, const CNetworkAddress& source, int64_t penalty)
{
    if (addrBook.AddAddress(addr, source, penalty)) {
        LogPrintCategory("addrman", "Added %s from %s: %i tried, %i new\n", addr.ToStringHostPort(), source.ToString(),
                         addrBook.CountTried(), addrBook.CountNew());
    }
}

std::vector<CPeerAddress> CConnman::SampleAddresses()
{
    std::vector<CPeerAddress> out;
    addrBook.GetSample(out);
    return out;
}

void CConnman::SetAddressServices(const CNetworkEndpoint& endpoint, uint64_t services)
{
    addrBook.SetServices(endpoint, services);
}

void CConnman::SaveAddressBook()
{
    const int64_t start = GetClockMilliseconds();
    CAddressBookFile().Write(addrBook);
    LogPrintCategory("net", "Flushed %d addresses to peers.dat  %dms\n", addrBook.Count(), GetClockMilliseconds() - start);
}
