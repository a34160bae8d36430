#ifndef VESK_NET_NET_H
#define VESK_NET_NET_H

// The connection manager and its peers: sockets, framing, the ban list, traffic counters and
// the network threads. Message contents are the peer logic's; it is reached through the peer
// signal hub, and calls back in for sending, bans and the address book.

#include <net/addrdb.h>
#include <net/addrman.h>
#include <net/bloom.h>
#include <net/connhelpers.h>
#include <net/localaddr.h>
#include <net/netaddress.h>
#include <net/netbase.h>
#include <net/protocol.h>
#include <primitives/saltedhasher.h>
#include <primitives/streams.h>
#include <primitives/uint256.h>
#include <util/hookslot.h>
#include <util/sync.h>
#include <util/thread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/signals2/signal.hpp>

class CConnman;
class CNode;
class CScheduler;
class CTransaction;
class ClientNotifier;

/** Version of a new peer's streams until the handshake says otherwise. */
static constexpr int INIT_PROTO_VERSION = 209;
/** The newest protocol version this node speaks; a peer's send version is capped by it. */
static constexpr int PEER_PROTOCOL_VERSION = 70210;
/** A payload larger than this disconnects the peer. */
static constexpr uint32_t MAX_PROTOCOL_MESSAGE_LENGTH = 3 * 1024 * 1024;
/** Send-queue size at which a peer is disconnected: room for the largest message beyond the pause limit. */
inline uint64_t SendQueueHardLimit(uint64_t nSendBufferLimit) { return nSendBufferLimit + 2 * uint64_t{MAX_PROTOCOL_MESSAGE_LENGTH}; }
/** A header announcing more than this is refused while it is parsed. */
static constexpr uint32_t MAX_HEADER_PAYLOAD_SIZE = 32 * 1024 * 1024;
/** The payload buffer grows at most this far beyond the bytes in hand. */
static constexpr uint32_t PAYLOAD_READ_AHEAD = 256 * 1024;
/** Bytes read from one socket per pass of the socket thread. */
static constexpr size_t RECEIVE_CHUNK_SIZE = 64 * 1024;

static constexpr uint64_t NODE_NETWORK = 1;

static constexpr int DEFAULT_MAX_PEER_CONNECTIONS = 125;
static constexpr int MAX_OUTBOUND_CONNECTIONS = 8;
static constexpr int MAX_FEELER_CONNECTIONS = 1;
static constexpr int MASTERNODE_CONNECTION_SLOTS = 20;
static constexpr unsigned int DEFAULT_MAX_SEND_BUFFER = 1000;    // times 1000 bytes
static constexpr unsigned int DEFAULT_MAX_RECEIVE_BUFFER = 5000; // times 1000 bytes
static constexpr int64_t DEFAULT_BANTIME = 60 * 60 * 24;
static constexpr int DEFAULT_BANSCORE = 100;
static constexpr bool DEFAULT_LISTEN = true;
static constexpr bool DEFAULT_DISCOVER = true;
static constexpr bool DEFAULT_LOGIPS = false;

/** Seconds a new connection may go without traffic in both directions. */
static constexpr int64_t PEER_FIRST_MESSAGE_TIMEOUT = 60;
static constexpr int64_t PEER_SEND_TIMEOUT = 20 * 60;
static constexpr int64_t PEER_RECEIVE_TIMEOUT = 20 * 60;
/** Receive silence allowed to peers of protocol 60000 and below (or not yet known). */
static constexpr int64_t PEER_OLD_RECEIVE_TIMEOUT = 90 * 60;
static constexpr int64_t PING_TIMEOUT_MICROS = 20 * 60 * 1000000LL;

static constexpr size_t SETASKFOR_MAX_SZ = 2 * MAPASKFOR_MAX_SZ;
static constexpr int64_t RELAY_MEMORY_SECONDS = 15 * 60;

/** -logips: peers' addresses in the connection log lines. */
extern std::atomic<bool> fLogIPs;
/** -masternode; the inbound gate refuses connections while such a node is not synced. */
extern std::atomic<bool> fRunAsMasternode;

/** now (microseconds) plus an exponentially distributed delay of the given mean in seconds. */
int64_t NextPoissonTime(int64_t nowMicros, int meanSeconds);

/** One message as it is read off a socket: header first, then payload. */
class CReceivedMessage
{
public:
    CReceivedMessage(const CMessageHeader::MessageStartChars& messageStart, int type, int version);

    bool IsComplete() const { return fReadingPayload && nPayloadBytes == header.nMessageSize; }
    /** Bytes taken, or -1 when the header is refused. */
    int TakeHeaderBytes(const char* bytes, unsigned int count);
    int TakePayloadBytes(const char* bytes, unsigned int count);

    bool fReadingPayload = false;
    CDataStream headerBuffer;
    CMessageHeader header;
    uint32_t nHeaderBytes = 0;
    CDataStream payload;
    uint32_t nPayloadBytes = 0;
    int64_t nReceivedMicros = 0;
};

/** The record of one connection. */
class CNode
{
public:
    CNode(int idIn, uint64_t offeredServices, int ownStartHeight, SOCKET socketIn, const CPeerAddress& addrIn,
          const std::string& connectNameIn, bool fInboundIn, bool fNetworkNodeIn);
    ~CNode();
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    CNode* AcquireReference() EXCLUDES(cs_references);
    void ReleaseReference() EXCLUDES(cs_references);
    int GetReferenceCount() const EXCLUDES(cs_references);

    int GetSendProtoVersion() const;
    void SetSendProtoVersion(int version);

    /** Cuts bytes read from the socket into messages; false when the peer must go. */
    bool ReceiveBytes(const char* bytes, unsigned int count, bool& complete) EXCLUDES(cs_recvStats);

    /** What the peer's "version" told of itself and of us; the statistics read it from other threads. */
    void SetVersionDetails(const CNetworkEndpoint& seen, const std::string& userAgent) EXCLUDES(cs_peerInfo);
    CNetworkEndpoint LocalSeen() const EXCLUDES(cs_peerInfo);
    std::string PeerSubVersion() const EXCLUDES(cs_peerInfo);
    std::string PrintableSubVersion() const EXCLUDES(cs_peerInfo);
    std::map<std::string, uint64_t> ReceivedBytesByCommand() const EXCLUDES(cs_recvStats);
    /** Marks the peer for disconnection and closes its socket. */
    void CloseAndMarkDisconnect() EXCLUDES(cs_socket);
    bool IsSocketOpen() const EXCLUDES(cs_socket);

    void PushInventory(const CInv& inv) EXCLUDES(cs_inventoryQueue);
    /** Schedules a data request for an item this peer announced. */
    void AskFor(const CInv& inv) EXCLUDES(cs_inventoryQueue);

    std::atomic<uint64_t> nPeerServices{0};
    uint64_t nRequiredServices = 0;

    mutable Mutex cs_socket;
    SOCKET hPeerSocket GUARDED_BY(cs_socket);

    RecursiveMutex cs_sendQueue;
    size_t nSendSize GUARDED_BY(cs_sendQueue) = 0;
    size_t nSendOffset GUARDED_BY(cs_sendQueue) = 0;
    uint64_t nTotalBytesSent GUARDED_BY(cs_sendQueue) = 0;
    std::deque<CSerializeData> vSendQueue GUARDED_BY(cs_sendQueue);
    std::map<std::string, uint64_t> mapSentBytesPerMsgCmd GUARDED_BY(cs_sendQueue);

    RecursiveMutex cs_processQueue;
    std::list<CReceivedMessage> vProcessQueue GUARDED_BY(cs_processQueue);
    size_t nProcessQueueBytes GUARDED_BY(cs_processQueue) = 0;

    std::deque<CInv> vGetDataQueue;
    std::atomic<uint64_t> nTotalBytesReceived{0};
    std::atomic<int> nReceiveVersion{INIT_PROTO_VERSION};
    std::atomic<int64_t> nLastSendTime{0};
    std::atomic<int64_t> nLastReceiveTime{0};
    std::atomic<int64_t> nConnectedSince{0};
    std::atomic<int64_t> nPeerTimeOffset{0};
    int64_t nLastAskWarningTime = 0;
    const CPeerAddress addrPeer;
    std::string strConnectName;
    mutable Mutex cs_peerInfo;
    CNetworkEndpoint addrLocalSeen GUARDED_BY(cs_peerInfo);
    int nNumAskWarningsSkipped = 0;
    std::atomic<int> nPeerVersion{0};
    std::string strPeerSubVer GUARDED_BY(cs_peerInfo);
    std::string strPrintableSubVer GUARDED_BY(cs_peerInfo);
    bool fIsWhitelisted = false;
    bool fFeelerLink = false;
    bool fOneShotLink = false;
    bool fLightClient = false;
    const bool fInbound;
    const bool fNetworkNode;
    std::atomic<bool> fHandshakeDone{false};
    std::atomic<bool> fDisconnectPending{false};
    std::atomic<bool> fMasternode{false};
    CSlotGrant outboundSlot;
    CSlotGrant masternodeOutboundSlot;

    RecursiveMutex cs_bloom;
    bool fRelayTransactions GUARDED_BY(cs_bloom) = false;
    std::unique_ptr<CTxBloomFilter> pBloomFilter GUARDED_BY(cs_bloom);

    const int nPeerId;
    std::atomic<bool> fReceivePaused{false};
    std::atomic<bool> fSendPaused{false};
    bool fMnListRetryAllowed = true;
    bool fMnEntryRetryAllowed = true;
    /** Message thread only: the once-per-expiry requests this connection made (see IsRepeatedRequest). */
    std::set<std::string> setRequestsMadeHere;

    /** Written by the socket thread, copied by the statistics. */
    mutable Mutex cs_recvStats;
    std::map<std::string, uint64_t> mapRecvBytesPerMsgCmd GUARDED_BY(cs_recvStats);
    uint256 hashContinueBlock;
    std::atomic<int> nPeerStartHeight{-1};
    std::vector<CPeerAddress> vAddrQueue;
    CRollingTxFilter filterKnownAddrs;
    bool fAddrRequested = false;
    std::set<uint256> setKnownAlerts;
    int64_t nNextAddrFlush = 0;
    int64_t nNextLocalAdvert = 0;

    RecursiveMutex cs_inventoryQueue;
    CRollingTxFilter filterKnownInventory GUARDED_BY(cs_inventoryQueue);
    std::vector<CInv> vInventoryQueue GUARDED_BY(cs_inventoryQueue);
    std::set<uint256> setAskFor GUARDED_BY(cs_inventoryQueue);
    std::multimap<int64_t, CInv> mapAskFor GUARDED_BY(cs_inventoryQueue);
    int64_t nNextInventoryFlush = 0;
    std::vector<uint256> vBlockAnnouncements GUARDED_BY(cs_inventoryQueue);
    std::vector<uint256> vDelayedHeaderHashes GUARDED_BY(cs_inventoryQueue);

    std::atomic<int64_t> nLastNewBlockTime{0};
    std::atomic<int64_t> nLastNewTxTime{0};
    std::atomic<uint64_t> nPendingPingNonce{0};
    std::atomic<int64_t> nPingSentMicros{0};
    std::atomic<int64_t> nLastPingMicros{0};
    std::atomic<int64_t> nBestPingMicros{std::numeric_limits<int64_t>::max()};
    std::atomic<bool> fPingRequested{false};
    const std::vector<unsigned char> vchNetGroupKey;

    const uint64_t nSelfConnectNonce;
    const uint64_t nOfferedServices;
    const int nOwnStartHeight;

    /** Messages being received; the socket thread's alone. */
    std::list<CReceivedMessage> vReceiveQueue;

private:
    mutable Mutex cs_references;
    int nRefCount GUARDED_BY(cs_references) = 0;
    std::atomic<int> nSendProtoVersion{0};
};

/** 32 bytes naming the peer's network group under a secret of this run. */
std::vector<unsigned char> ComputeNetGroupKey(const CNetworkAddress& address);

/** Calls the handlers in order and stops at the first one that answers false. */
struct CombinerAll {
    typedef bool result_type;
    template <typename I>
    bool operator()(I first, I last) const
    {
        while (first != last) {
            if (!(*first)) return false;
            ++first;
        }
        return true;
    }
};

/** How the connection manager reaches the peer logic. */
class CPeerSignals
{
public:
    boost::signals2::signal<bool(CNode*, CConnman&, std::atomic<bool>&), CombinerAll> ProcessPeerMessages;
    boost::signals2::signal<bool(CNode*, CConnman&, std::atomic<bool>&), CombinerAll> SendPeerMessages;
    boost::signals2::signal<void(CNode*, CConnman&)> InitializePeer;
    boost::signals2::signal<void(int peerId, bool& fMarkConnected)> FinalizePeer;
};

CPeerSignals& GetPeerSignals();

enum PeerCountKind {
    PEERS_INBOUND = 1,
    PEERS_OUTBOUND = 2,
    PEERS_ALL = 3,
};

/** A snapshot of one peer for the RPC commands and the GUI's peer table. */
struct CPeerStats {
    int nPeerId = 0;
    uint64_t nPeerServices = 0;
    bool fRelayTransactions = false;
    int64_t nLastSendTime = 0;
    int64_t nLastReceiveTime = 0;
    int64_t nConnectedSince = 0;
    int64_t nPeerTimeOffset = 0;
    std::string strConnectName;
    int nPeerVersion = 0;
    std::string strPrintableSubVer;
    bool fInbound = false;
    int nPeerStartHeight = -1;
    uint64_t nTotalBytesSent = 0;
    std::map<std::string, uint64_t> mapSentBytesPerMsgCmd;
    uint64_t nTotalBytesReceived = 0;
    std::map<std::string, uint64_t> mapRecvBytesPerMsgCmd;
    bool fIsWhitelisted = false;
    double dLastPingSeconds = 0;
    double dPingWaitSeconds = 0;
    double dBestPingSeconds = 0;
    std::string strLocalSeen;
    CPeerAddress addrPeer;
};

/** One added-node text and whether a peer stands for it. */
struct CAddedNodeStatus {
    std::string strAddedNode;
    CNetworkEndpoint endpoint;
    bool fIsConnected = false;
    bool fIsInbound = false;
};

/** What the eviction looks at of an inbound peer. */
struct CEvictionCandidate {
    int nPeerId = 0;
    int64_t nConnectedSince = 0;
    int64_t nBestPingMicros = 0;
    int64_t nLastNewBlockTime = 0;
    int64_t nLastNewTxTime = 0;
    bool fNetworkNode = false;
    bool fRelayTransactions = false;
    bool fHasBloomFilter = false;
    std::vector<unsigned char> vchNetGroup;
    std::vector<unsigned char> vchNetGroupKey;
};

/** The peer to evict among the candidates, or -1: protects the diverse, fast, useful and long-standing. */
int SelectPeerToEvict(std::vector<CEvictionCandidate> candidates);

/** The first inactivity rule that a peer breaks at the given clock readings, with its log line; "" when none. */
std::string CheckPeerInactivity(const CNode& peer, int64_t nowSeconds, int64_t nowMicros);

/** Where the relay finds the special forms of a transaction (mixing broadcast, lock request). */
struct CRelayFormSources {
    /** Writes the mixing broadcast record of the hash; false when there is none. */
    std::function<bool(const uint256&, CDataStream&)> writeMixingBroadcast;
    /** Writes the instant-lock request of the hash; false when there is none. */
    std::function<bool(const uint256&, CDataStream&)> writeLockRequest;
};

/** Hooks of the masternode subsystem that the connection layer consults; empty until it registers. */
struct CMasternodeHooks {
    /** Whether the masternode sync is finished (the inbound gate of a masternode). */
    std::function<bool()> isSynced;
    /** The next scheduled announcement request: an endpoint and the announcement hashes. */
    std::function<std::pair<CNetworkEndpoint, std::set<uint256>>()> popNextMnbRequest;
};

struct CRelayInvHasher {
    SaltedTxidHasher id;
    size_t operator()(const CInv& inv) const noexcept { return id(inv.hash) + static_cast<size_t>(inv.type); }
};

class CConnman
{
public:
    struct StartOptions {
        uint64_t nOfferedServices = 0;
        uint64_t nWantedServices = NODE_NETWORK;
        int nMaxPeers = 0;
        int nMaxOutboundPeers = 0;
        int nMaxFeelerPeers = 0;
        int nChainHeight = 0;
        ClientNotifier* pClientNotifier = nullptr;
        unsigned int nSendBufferLimit = 0;
        unsigned int nReceiveFloodLimit = 0;
    };

    struct CAllNodes {
        bool operator()(const CNode*) const { return true; }
    };
    struct CFullyConnectedOnly {
        bool operator()(const CNode* pnode) const;
    };

    CConnman();
    ~CConnman();
    CConnman(const CConnman&) = delete;
    CConnman& operator=(const CConnman&) = delete;

    bool StartNetworking(CScheduler& scheduler, std::string& strError, StartOptions options);
    void InterruptNetworking();
    void StopNetworking() NO_THREAD_SAFETY_ANALYSIS;
    bool BindListenPort(const CNetworkEndpoint& endpoint, std::string& strError, bool fWhitelisted = false);
    void SetNetworkActive(bool active);
    bool IsNetworkActive() const { return fNetworkEnabled; }
    void PokeMessageHandler();

    int NewPeerId() { return nNextPeerId.fetch_add(1); }
    size_t CountBookAddresses() const { return addrBook.Count(); }
    uint64_t GetOfferedServices() const { return nOfferedServices; }
    int GetChainHeight() const { return nChainHeight; }
    void SetChainHeight(int height) { nChainHeight = height; }
    unsigned int GetReceiveFloodLimit() const { return nReceiveFloodLimit; }
    unsigned int GetSendBufferLimit() const { return nSendBufferLimit; }

    // Framing and sending.
    CDataStream CreateMessageStream(CNode* pnode, int version, int flags, const std::string& command) const;
    static void SealMessageHeader(CDataStream& stream);
    void EnqueueMessage(CNode* pnode, CDataStream& stream, const std::string& command);
    size_t SendQueuedData(CNode* pnode) REQUIRES(pnode->cs_sendQueue);
    template <typename... Args>
    void PushMessage(CNode* pnode, const std::string& command, const Args&... args)
    {
        CDataStream stream = CreateMessageStream(pnode, 0, 0, command);
        (void)std::initializer_list<int>{(stream << args, 0)...};
        SealMessageHeader(stream);
        EnqueueMessage(pnode, stream, command);
    }

    // The ban list.
    /** -bantime (the length of a ban given without one) and -banscore (kept with the ban time; the score rule itself reads -banscore). */
    void SetBanSettings(int64_t nDefaultBanTimeIn, int nBanScoreIn);
    void BanSubnet(const CNetworkSubnet& subnet, const BanReason& reason, int64_t bantime = 0, bool fAbsolute = false)
        EXCLUDES(cs_banned, cs_peers);
    void BanAddress(const CNetworkAddress& address, const BanReason& reason, int64_t bantime = 0, bool fAbsolute = false)
        EXCLUDES(cs_banned, cs_peers);
    bool LiftBan(const CNetworkSubnet& subnet) EXCLUDES(cs_banned);
    bool LiftAddressBan(const CNetworkAddress& address) EXCLUDES(cs_banned);
    void ClearBans() EXCLUDES(cs_banned);
    bool IsAddressBanned(const CNetworkAddress& address) const EXCLUDES(cs_banned);
    bool IsSubnetBanned(const CNetworkSubnet& subnet) const EXCLUDES(cs_banned);
    void SweepBanned() EXCLUDES(cs_banned);
    void SaveBanList() EXCLUDES(cs_banned);
    void SaveAll() EXCLUDES(cs_banned);
    void CopyBanList(BanMap& out) const EXCLUDES(cs_banned);
    void ReplaceBanList(const BanMap& bans) EXCLUDES(cs_banned);
    bool IsBanListDirty() const EXCLUDES(cs_banned);
    void SetBanListDirty(bool dirty) EXCLUDES(cs_banned);

    // Peer queries.
    size_t GetNodeCount(PeerCountKind kind) const EXCLUDES(cs_peers);
    void CollectPeerStats(std::vector<CPeerStats>& out) const EXCLUDES(cs_peers);
    CNode* FindPeerByAddress(const CNetworkAddress& address) const REQUIRES(cs_peers);
    CNode* FindPeerBySubnet(const CNetworkSubnet& subnet) const REQUIRES(cs_peers);
    CNode* FindPeerByName(const std::string& name) const REQUIRES(cs_peers);
    CNode* FindPeerByEndpoint(const CNetworkEndpoint& endpoint) const REQUIRES(cs_peers);
    bool IsSelfConnectNonceUnused(uint64_t nonce) const EXCLUDES(cs_peers);
    bool DisconnectPeerById(int id) EXCLUDES(cs_peers);
    bool DisconnectPeerByName(const std::string& name) EXCLUDES(cs_peers);
    bool ApplyToNodeAt(const CNetworkEndpoint& endpoint, const std::function<bool(const CNode*)>& condition,
                       const std::function<bool(CNode*)>& action) EXCLUDES(cs_peers);
    bool ApplyToNodeWithId(int id, const std::function<bool(const CNode*)>& condition,
                           const std::function<bool(CNode*)>& action) EXCLUDES(cs_peers);
    bool IsInWhitelist(const CNetworkAddress& address) const EXCLUDES(cs_whitelist);
    void AddWhitelistSubnet(const CNetworkSubnet& subnet) EXCLUDES(cs_whitelist);
    void ConfirmAddress(const CNetworkEndpoint& endpoint);
    std::vector<CNode*> SnapshotNodes() const EXCLUDES(cs_peers);
    void ReleaseNodeSnapshot(const std::vector<CNode*>& nodes) const EXCLUDES(cs_peers);
    static bool IsNodeFullyConnected(const CNode* pnode);

    // Traffic and the upload target.
    void CountBytesReceived(uint64_t bytes) EXCLUDES(cs_recvTotals);
    void CountBytesSent(uint64_t bytes) EXCLUDES(cs_sendTotals);
    uint64_t GetBytesReceivedTotal() const EXCLUDES(cs_recvTotals);
    uint64_t GetBytesSentTotal() const EXCLUDES(cs_sendTotals);
    void SetUploadTarget(uint64_t bytes) EXCLUDES(cs_sendTotals);
    uint64_t GetUploadTarget() const EXCLUDES(cs_sendTotals);
    uint64_t GetUploadTimeframe() const EXCLUDES(cs_sendTotals);
    uint64_t GetUploadBytesLeft() const EXCLUDES(cs_sendTotals);
    uint64_t GetUploadTimeLeftInCycle() const;
    bool IsUploadTargetReached(bool fForHistoricalBlocks) const EXCLUDES(cs_sendTotals);

    // Relay.
    void RelayTx(const CTransaction& tx);
    void RelayTxStream(const CTransaction& tx, const CDataStream& stream);
    void AnnounceInventory(const CInv& inv, int minVersion) EXCLUDES(cs_peers);
    /** The stored form of a relayed item, for answering a data request; false when forgotten. */
    bool FindRelayedItem(const CInv& inv, CDataStream& out) const EXCLUDES(cs_relayMemory);
    /** Sets some of the sources and keeps the others: each owner installs its own. */
    void UpdateRelayFormSources(const std::function<void(CRelayFormSources&)>& update);
    bool AddLearnedAddresses(const std::vector<CPeerAddress>& addrs, const CNetworkAddress& source, int64_t penalty);

    // Outbound connections.
    bool OpenOutboundConnection(const CPeerAddress& addrConnect, CSlotGrant* grant, const char* destination,
                                bool fOneShot = false, bool fFeeler = false) EXCLUDES(cs_peers);
    CNode* ConnectToAddress(CPeerAddress addrConnect, const char* destination, bool fMasternode = false)
        EXCLUDES(cs_peers);
    void QueueOneShot(const std::string& destination) EXCLUDES(cs_oneShots);
    void TryNextOneShot() EXCLUDES(cs_oneShots);
    bool AddAddedNode(const std::string& node) EXCLUDES(cs_addedNodeNames);
    bool DropAddedNode(const std::string& node) EXCLUDES(cs_addedNodeNames);
    std::vector<CAddedNodeStatus> ListAddedNodes() const EXCLUDES(cs_addedNodeNames, cs_peers);
    void SetMasternodeHooks(const CMasternodeHooks& hooks);

    // The address book.
    void AddPeerAddress(const CPeerAddress& addr, const CNetworkAddress& source, int64_t penalty);
    std::vector<CPeerAddress> SampleAddresses();
    void SetAddressServices(const CNetworkEndpoint& endpoint, uint64_t services);
    void SaveAddressBook();

    // Exposed for tests of the threads' single steps.
    void AcceptConnectionFrom(SOCKET hSocket, const CNetworkEndpoint& addr, bool fWhitelistedBind) EXCLUDES(cs_peers);
    bool EvictInboundPeer() EXCLUDES(cs_peers);
    /** Adds a peer record made elsewhere (tests); it takes the list's reference of a network or inbound link. */
    void AddPeerForTesting(CNode* pnode) EXCLUDES(cs_peers);
    void DeletePeer(CNode* pnode);

private:
    struct ListenSocketEntry {
        SOCKET hListenSocket;
        bool fWhitelistedBind;
    };

    void ThreadSocketHandler();
    void ThreadMessageLoop();
    void ThreadOutboundConnector();
    void ThreadAddedNodeConnector();
    void ThreadMnbRequestConnections();
    void ThreadDnsSeeder();
    void AcceptConnection(const ListenSocketEntry& entry);
    void RetireMarkedPeers() EXCLUDES(cs_peers);
    void DeleteRetiredPeers();
    void ServeReceive(CNode* pnode);
    void HandOverCompleteMessages(CNode* pnode);
    bool IsMasternodeSynced() const;

    mutable RecursiveMutex cs_recvTotals;
    mutable RecursiveMutex cs_sendTotals;
    uint64_t nRecvBytesTotal GUARDED_BY(cs_recvTotals) = 0;
    uint64_t nSendBytesTotal GUARDED_BY(cs_sendTotals) = 0;
    uint64_t nCycleBytesSent GUARDED_BY(cs_sendTotals) = 0;
    uint64_t nCycleStartTime GUARDED_BY(cs_sendTotals) = 0;
    uint64_t nUploadTarget GUARDED_BY(cs_sendTotals) = 0;
    uint64_t nUploadTimeframe GUARDED_BY(cs_sendTotals) = 60 * 60 * 24;

    std::vector<CNetworkSubnet> vWhitelistSubnets GUARDED_BY(cs_whitelist);
    mutable RecursiveMutex cs_whitelist;

    std::atomic<unsigned int> nSendBufferLimit{0};
    std::atomic<unsigned int> nReceiveFloodLimit{0};
    std::atomic<int64_t> nDefaultBanTime{DEFAULT_BANTIME};
    std::atomic<int> nBanScore{DEFAULT_BANSCORE};
    std::vector<ListenSocketEntry> vListenSockets;
    std::atomic<bool> fNetworkEnabled{true};

    BanMap mapBanned GUARDED_BY(cs_banned);
    mutable RecursiveMutex cs_banned;
    bool fBanListDirty GUARDED_BY(cs_banned) = false;
    bool fAddressesLoaded = false;
    CAddrMan addrBook;

    std::deque<std::string> dequeOneShots GUARDED_BY(cs_oneShots);
    RecursiveMutex cs_oneShots;
    std::vector<std::string> vAddedNodeNames GUARDED_BY(cs_addedNodeNames);
    mutable RecursiveMutex cs_addedNodeNames;

    std::vector<CNode*> vPeers GUARDED_BY(cs_peers);
    /** Self-connection nonces of outbound peers being set up, not yet in vPeers. */
    std::multiset<uint64_t> connectingNonces GUARDED_BY(cs_peers);
    std::list<CNode*> listDisconnectedPeers;
    mutable RecursiveMutex cs_peers;
    std::atomic<int> nNextPeerId{0};

    std::atomic<uint64_t> nOfferedServices{0};
    std::atomic<uint64_t> nWantedServices{0};
    std::unique_ptr<CSlotSemaphore> pOutboundSlots;
    std::unique_ptr<CSlotSemaphore> pMasternodeSlots;
    int nMaxPeers = 0;
    int nMaxOutboundPeers = 0;
    int nMaxFeelerPeers = 0;
    std::atomic<int> nChainHeight{0};
    ClientNotifier* pClientNotifier = nullptr;

    Mutex mutexHandlerWake;
    std::condition_variable cvHandlerWake;
    bool fHandlerWakeRequested GUARDED_BY(mutexHandlerWake) = false;
    std::atomic<bool> fStopMessageHandler{false};
    CStopSignal stopNetwork;

    mutable Mutex cs_relayMemory;
    // Hashed: it holds every transaction relayed in the last quarter hour, and each relay from
    // the RPC path inserts one under the chain lock, where a walk down a tree of that size is a
    // cache miss a level.
    std::unordered_map<CInv, CDataStream, CRelayInvHasher> mapRelayMemory GUARDED_BY(cs_relayMemory);
    std::deque<std::pair<int64_t, CInv>> dequeRelayExpiry GUARDED_BY(cs_relayMemory);
    CHookSlot<CRelayFormSources> relayFormSources{"RelayFormSources", {
        RequiredHook("writeMixingBroadcast", &CRelayFormSources::writeMixingBroadcast),
        RequiredHook("writeLockRequest", &CRelayFormSources::writeLockRequest),
    }};

    CHookSlot<CMasternodeHooks> masternodeHooks{"ConnmanMasternodeHooks", {
        RequiredHook("isSynced", &CMasternodeHooks::isSynced),
        RequiredHook("popNextMnbRequest", &CMasternodeHooks::popNextMnbRequest),
    }};

    std::thread threadDnsSeeder;
    std::thread threadSocketLoop;
    std::thread threadAddedNodes;
    std::thread threadOutbound;
    std::thread threadMnbRequests;
    std::thread threadMessageLoop;

    CNode* pLocalHostPeer = nullptr;
};

/**
 * The removal of a ban as the operator asks for it: an address, or a subnet with "/", is
 * lifted exactly; false with "Error: Unban failed" (or the parse error) when that fails.
 */
bool LiftBanByText(CConnman& connman, const std::string& target, std::string& error);

/** Forgets when an item was last requested (it arrived): a later announcement is asked for without delay. */
void ForgetItemRequestTime(const uint256& hash);

/** Whether the peer's view of our address may be advertised to it. */
bool IsPeerSeenAddrUsable(const CNode& peer);
/** Queues our best address for the peer (the peer logic calls it when nNextLocalAdvert passes). */
void AdvertiseLocal(CNode& peer);

extern std::unique_ptr<CConnman> g_connman;

#endif // VESK_NET_NET_H
