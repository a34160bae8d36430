#ifndef VESK_NET_TORCONTROL_H
#define VESK_NET_TORCONTROL_H

// Client of a local Tor daemon's control port: publishes the node as an onion service and
// advertises its onion address as one of the node's own addresses.

#include <net/connhelpers.h>
#include <net/netaddress.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/signals2/signal.hpp>

struct event;
struct event_base;
struct bufferevent;

/** An unfinished line longer than this closes the connection. */
static constexpr size_t MAX_LINE_LENGTH = 100000;
/** A reply whose lines add up to more than this closes the connection. */
static constexpr size_t MAX_REPLY_SIZE = 1000000;

static constexpr size_t TOR_COOKIE_SIZE = 32;
static constexpr size_t TOR_NONCE_SIZE = 32;

class TorControlReply
{
public:
    int code = 0;
    std::vector<std::string> lines;
    void Reset()
    {
        code = 0;
        lines.clear();
    }
};

/** One control connection; everything runs on the thread of its event loop. */
class TorControlConnection
{
public:
    using ConnectionCallback = std::function<void(TorControlConnection&)>;
    using ReplyHandler = std::function<void(TorControlConnection&, const TorControlReply&)>;

    explicit TorControlConnection(event_base* base);
    ~TorControlConnection();
    TorControlConnection(const TorControlConnection&) = delete;
    TorControlConnection& operator=(const TorControlConnection&) = delete;

    bool Open(const std::string& target, const ConnectionCallback& connected, const ConnectionCallback& disconnected);
    bool Close();
    bool Send(const std::string& command, const ReplyHandler& handler);

    /** Replies of code 600 and above. */
    boost::signals2::signal<void(TorControlConnection&, const TorControlReply&)> asyncEvents;

private:
    static void HandleReadable(bufferevent* bev, void* ctx);
    static void HandleSocketEvent(bufferevent* bev, short what, void* ctx);

    ConnectionCallback onConnected;
    ConnectionCallback onDisconnected;
    event_base* eventBase;
    bufferevent* socketBuffer = nullptr;
    TorControlReply pendingReply;
    size_t pendingReplySize = 0;
    /** Inside the data block that a "+" line opened: lines up to a lone "." need no code. */
    bool inDataBlock = false;
    std::deque<ReplyHandler> replyHandlers;
};

/** First word of a line and the rest after one space. */
std::pair<std::string, std::string> SplitReplyLine(const std::string& line);
/** key=value pairs with optional quoted values; an empty map when the text is malformed. */
std::map<std::string, std::string> ParseReplyMapping(const std::string& text);

/** Publishes and keeps up the onion service over one control connection. */
class TorController
{
public:
    TorController(event_base* base, const std::string& target);
    ~TorController();
    TorController(const TorController&) = delete;
    TorController& operator=(const TorController&) = delete;

    std::string PrivateKeyFilePath() const;
    /** Timer callback: opens the control connection again. */
    void ReconnectNow();
    /** The delay of the last reconnect that was armed, in milliseconds; -1 before the first. */
    int64_t LastReconnectDelayMs() const { return lastReconnectDelayMs; }
    const CNetworkEndpoint& Service() const { return service; }

private:
    void OnConnected(TorControlConnection& conn);
    void OnDisconnected(TorControlConnection& conn);
    void OnProtocolInfo(TorControlConnection& conn, const TorControlReply& reply);
    void OnAuthChallenge(TorControlConnection& conn, const TorControlReply& reply);
    void OnAuthenticate(TorControlConnection& conn, const TorControlReply& reply);
    void OnAddOnion(TorControlConnection& conn, const TorControlReply& reply);
    static void ReconnectCallback(int fd, short what, void* arg);

    event_base* eventBase;
    std::string target;
    TorControlConnection connection;
    std::string privateKey;
    std::string serviceId;
    event* reconnectTimer = nullptr;
    float reconnectDelay = 1.0f;
    int64_t lastReconnectDelayMs = -1;
    CNetworkEndpoint service;
    std::vector<unsigned char> cookie;
    std::vector<unsigned char> clientNonce;
};

/** HMAC-SHA256 of cookie, client nonce and server nonce under one of the two keys above. */
std::vector<unsigned char> ComputeSafeCookieResponse(const std::string& key, const std::vector<unsigned char>& cookie,
                                                     const std::vector<unsigned char>& clientNonce,
                                                     const std::vector<unsigned char>& serverNonce);

void TorControlStart();
void TorControlInterrupt();
void TorControlStop();

#endif // VESK_NET_TORCONTROL_H
