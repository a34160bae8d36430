#ifndef VESK_NET_NETBASE_H
#define VESK_NET_NETBASE_H

// Text to addresses (numerically or through the system resolver), the process-wide proxy
// settings, and addresses to connected sockets, directly or through a SOCKS5 proxy.

#include <net/netaddress.h>

#include <cstdint>
#include <string>
#include <vector>

#include <sys/time.h>

typedef int SOCKET;
constexpr SOCKET INVALID_SOCKET = -1;

/** Connect timeout of -timeout in milliseconds. */
static constexpr int DEFAULT_CONNECT_TIMEOUT = 5000;
static constexpr bool DEFAULT_NAME_LOOKUP = true;
/** Every read of a SOCKS5 negotiation gives up after this long. */
static constexpr int SOCKS5_RECV_TIMEOUT = 20 * 1000;

class CProxySetting
{
public:
    CProxySetting() = default;
    explicit CProxySetting(const CNetworkEndpoint& endpointIn, bool randomizeCredentials = false)
        : endpoint(endpointIn), fRandomizeCredentials(randomizeCredentials)
    {
    }
    bool IsValid() const { return endpoint.IsUsable(); }

    CNetworkEndpoint endpoint;
    /** A fresh user name and password per connection, so the proxy keeps the streams apart. */
    bool fRandomizeCredentials = false;
};
// Names other modules know the proxy record by.
typedef CProxySetting ProxySetting;
typedef CProxySetting ProxyRecord;

struct CProxyCredentials {
    std::string username;
    std::string password;
};

extern int nConnectTimeoutMs;
extern bool fAllowNameLookup;

/** "ipv4", "ipv6", "onion" or "tor" in any case; NET_UNROUTABLE for anything else. */
NetworkClass ParseNetworkName(const std::string& name);
/** "ipv4", "ipv6", "onion"; "" for other classes. */
std::string NetworkClassName(NetworkClass net);

/**
 * Cuts a port off "host:port", "[v6]:port" or ":port" when it is a number 1-65535; a bare IPv6
 * address keeps its colons. A port that does not parse stays in the host and portOut is kept.
 * Square brackets around what is left are removed.
 */
void SplitHostAndPort(const std::string& in, int& portOut, std::string& hostOut);

/**
 * The addresses a host text names, in the resolver's order, at most maxCount (0: all). An
 * onion name maps without a lookup; without fAllowLookup only numeric text resolves. IPv4
 * shorthands the system would take ("1.2.3", "127.1", "0x7f.1", octal "010.1.1.1") are refused:
 * written into an access list or a ban they almost never mean what they select.
 */
bool ResolveNameInternal(const std::string& host, std::vector<CNetworkAddress>& out, unsigned int maxCount,
                         bool fAllowLookup);
bool ResolveHostAddresses(const std::string& host, std::vector<CNetworkAddress>& out, unsigned int maxCount,
                          bool fAllowLookup);
bool ResolveHostAddress(const std::string& host, CNetworkAddress& out, bool fAllowLookup);
bool ResolveEndpoints(const std::string& text, std::vector<CNetworkEndpoint>& out, int defaultPort, bool fAllowLookup,
                      unsigned int maxCount);
/** The endpoint is unchanged when nothing resolves. */
bool ResolveEndpoint(const std::string& text, CNetworkEndpoint& out, int defaultPort, bool fAllowLookup);
/** Without any lookup; the all-zero endpoint (port 0) when the text is no address. */
CNetworkEndpoint ParseEndpointNumeric(const std::string& text, int defaultPort);
/** "address", "address/prefix" or "address/mask", numeric only; true when the subnet is valid. */
bool ParseSubnet(const std::string& text, CNetworkSubnet& out);

/** Each takes the proxy lock for the call only. */
bool SetNetworkProxy(NetworkClass net, const CProxySetting& proxy);
bool GetNetworkProxy(NetworkClass net, CProxySetting& proxyOut);
bool SetNameResolutionProxy(const CProxySetting& proxy);
bool GetNameResolutionProxy(CProxySetting& proxyOut);
bool HasNameResolutionProxy();
/** Whether the address is that of one of the per-network proxies (the name proxy not included). */
bool IsProxyAddress(const CNetworkAddress& address);
/** Forgets every proxy setting; start-up fills them once, tests more often. */
void ClearProxySettings();

/** "%s (%d)" with the system's text for the code, or "Unknown error (%d)". */
std::string DescribeNetworkError(int code);
/** False for a handle that is already invalid; the handle is invalid afterwards. */
bool CloseSocketHandle(SOCKET& socket);
/** On failure the socket is closed. */
bool SetSocketBlockingMode(SOCKET& socket, bool fNonBlocking);
timeval MillisecondsToTimeval(int64_t milliseconds);
/** Makes every SOCKS5 read in progress give up within a second, and every later one at once. */
void SetSocks5Interrupt(bool interrupt);

/** On success a connected, non-blocking TCP socket with no delay; else the invalid handle. */
bool ConnectSocketDirectly(const CNetworkEndpoint& endpoint, SOCKET& socketOut, int timeoutMs);
/** On a socket connected to the proxy; any failure closes it. */
bool NegotiateSocks5(const std::string& destination, int port, const CProxyCredentials* credentials, SOCKET& socket);
/** proxyFailed is set when the proxy itself could not be reached. */
bool ConnectViaProxy(const CProxySetting& proxy, const std::string& destination, int port, SOCKET& socketOut,
                     int timeoutMs, bool* proxyFailed = nullptr);
/** Through the proxy of the endpoint's network when there is one, else directly. */
bool ConnectToEndpoint(const CNetworkEndpoint& endpoint, SOCKET& socketOut, int timeoutMs, bool* proxyFailed = nullptr);
/**
 * Resolves the text (DNS only when allowed and no name proxy is set), connects to one of the
 * results chosen at random; when nothing resolves, hands the name to the name proxy if any.
 */
bool ConnectToName(CNetworkEndpoint& endpointOut, SOCKET& socketOut, const std::string& text, int defaultPort,
                   int timeoutMs, bool* proxyFailed = nullptr);

// Names other modules know these by.
inline bool HasNameProxy() { return HasNameResolutionProxy(); }
inline bool SetSocketNonBlocking(SOCKET& socket, bool fNonBlocking) { return SetSocketBlockingMode(socket, fNonBlocking); }
inline std::string NetworkErrorText(int code) { return DescribeNetworkError(code); }
inline timeval ToTimeval(int64_t milliseconds) { return MillisecondsToTimeval(milliseconds); }
inline bool ConnectToNamedHost(CNetworkEndpoint& endpointOut, SOCKET& socketOut, const std::string& text,
                               int defaultPort, int timeoutMs, bool* proxyFailed)
{
    return ConnectToName(endpointOut, socketOut, text, defaultPort, timeoutMs, proxyFailed);
}

#endif // VESK_NET_NETBASE_H
