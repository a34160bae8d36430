#include <net/netbase.h>

#include <util/logging.h>
#include <util/random.h>
#include <util/strencodings.h>
#include <util/sync.h>
#include <util/time.h>
#include <util/tinyformat.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

int nConnectTimeoutMs = DEFAULT_CONNECT_TIMEOUT;
bool fAllowNameLookup = DEFAULT_NAME_LOOKUP;

namespace {
// A leaf: held only while an entry is copied, never during a connect or a lookup.
RecursiveMutex g_proxyMutex;
CProxySetting g_proxies[NET_MAX] GUARDED_BY(g_proxyMutex);
CProxySetting g_nameProxy GUARDED_BY(g_proxyMutex);

std::atomic<bool> g_socks5Interrupted{false};

// The platform's codes for "try again later" on a non-blocking socket.
bool IsTransientSocketError(int code)
{
    return code == EWOULDBLOCK || code == EAGAIN || code == EINPROGRESS || code == EINVAL;
}

int LastSocketError() { return errno; }

// Waits until the socket is ready (POLLIN or POLLOUT); 1 ready, 0 timeout, -1 failure.
// poll has no limit on descriptor numbers, unlike select.
int WaitForSocket(SOCKET socket, short events, int64_t timeoutMs)
{
    const int64_t end = GetClockMilliseconds() + std::max<int64_t>(timeoutMs, 0);
    while (true) {
        pollfd pfd{socket, events, 0};
        const int64_t left = std::max<int64_t>(end - GetClockMilliseconds(), 0);
        const int rc = poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left, 1 << 30)));
        if (rc >= 0) return rc > 0 ? 1 : 0;
        if (errno != EINTR) return -1;
    }
}

bool SendAll(SOCKET socket, const std::string& data)
{
    const ssize_t sent = send(socket, data.data(), data.size(), MSG_NOSIGNAL);
    return sent >= 0 && static_cast<size_t>(sent) == data.size();
}

/** Fills the buffer or fails; every call has its own time limit, and the interrupt flag ends it early. */
bool ReceiveWithInterrupt(unsigned char* data, size_t len, SOCKET socket)
{
    const int64_t end = GetClockMilliseconds() + SOCKS5_RECV_TIMEOUT;
    int64_t now = GetClockMilliseconds();
    while (len > 0 && now < end) {
        const ssize_t got = recv(socket, reinterpret_cast<char*>(data), len, 0);
        if (got > 0) {
            data += got;
            len -= static_cast<size_t>(got);
        } else if (got == 0) {
            return false; // the proxy closed the connection
        } else {
            const int err = LastSocketError();
            if (!IsTransientSocketError(err) && err != EINTR) return false;
            if (WaitForSocket(socket, POLLIN, std::min<int64_t>(end - now, 1000)) < 0) return false;
        }
        if (g_socks5Interrupted) return false;
        now = GetClockMilliseconds();
    }
    return len == 0;
}

bool FailSocks5(SOCKET& socket, const std::string& message)
{
    CloseSocketHandle(socket);
    return LogError("%s", message);
}

std::string SocksReplyText(unsigned char reply)
{
    switch (reply) {
    case 0x01: return "Proxy error: general failure";
    case 0x02: return "Proxy error: connection not allowed";
    case 0x03: return "Proxy error: network unreachable";
    case 0x04: return "Proxy error: host unreachable";
    case 0x05: return "Proxy error: connection refused";
    case 0x06: return "Proxy error: TTL expired";
    case 0x07: return "Proxy error: protocol error";
    case 0x08: return "Proxy error: address type not supported";
    default: return "Proxy error: unknown";
    }
}

// glibc's strerror_r comes in two shapes; both end here.
[[maybe_unused]] const char* ErrorTextOf(int rc, const char* buf) { return rc == 0 ? buf : nullptr; }
[[maybe_unused]] const char* ErrorTextOf(const char* text, const char*) { return text; }

// Whether the system would take the text as one of the old IPv4 shorthands rather than the
// four decimal parts.
bool IsShorthandIPv4(const std::string& host)
{
    if (host.find(':') != std::string::npos) return false;
    unsigned char buf[4];
    if (inet_pton(AF_INET, host.c_str(), buf) == 1) return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0) return false;
    freeaddrinfo(res);
    return true;
}
} // namespace

NetworkClass ParseNetworkName(const std::string& nameIn)
{
    std::string name = nameIn;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (name == "ipv4") return NET_IPV4;
    if (name == "ipv6") return NET_IPV6;
    if (name == "onion" || name == "tor") return NET_ONION;
    return NET_UNROUTABLE;
}

std::string NetworkClassName(NetworkClass net)
{
    switch (net) {
    case NET_IPV4: return "ipv4";
    case NET_IPV6: return "ipv6";
    case NET_ONION: return "onion";
    default: return "";
    }
}

void SplitHostAndPort(const std::string& in, int& portOut, std::string& hostOut)
{
    std::string host = in;
    const size_t colon = in.rfind(':');
    if (colon != std::string::npos) {
        const bool bracketed = in[0] == '[' && colon > 0 && in[colon - 1] == ']';
        const bool otherColon = colon > 0 && in.rfind(':', colon - 1) != std::string::npos;
        // A bare IPv6 address has several colons and no port.
        if (colon == 0 || bracketed || !otherColon) {
            int32_t n;
            if (ParseInt32Decimal(in.substr(colon + 1), &n) && n > 0 && n < 0x10000) {
                host = in.substr(0, colon);
                portOut = n;
            }
        }
    }
    if (!host.empty() && host.front() == '[' && host.back() == ']') {
        hostOut = host.substr(1, host.size() - 2);
    } else {
        hostOut = host;
    }
}

bool ResolveNameInternal(const std::string& host, std::vector<CNetworkAddress>& out, unsigned int maxCount,
                         bool fAllowLookup)
{
    out.clear();
    {
        CNetworkAddress onion;
        if (onion.SetOnionName(host)) {
            out.push_back(onion);
            return true;
        }
    }
    if (host.find('\0') != std::string::npos || IsShorthandIPv4(host)) return false;

    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = fAllowLookup ? 0 : AI_NUMERICHOST;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0) return false;

    for (addrinfo* ai = res; ai != nullptr && (maxCount == 0 || out.size() < maxCount); ai = ai->ai_next) {
        if (ai->ai_family == AF_INET) {
            assert(ai->ai_addrlen >= sizeof(sockaddr_in));
            out.emplace_back(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr);
        } else if (ai->ai_family == AF_INET6) {
            assert(ai->ai_addrlen >= sizeof(sockaddr_in6));
            out.emplace_back(reinterpret_cast<const sockaddr_in6*>(ai->ai_addr)->sin6_addr);
        }
    }
    freeaddrinfo(res);
    return !out.empty();
}

bool ResolveHostAddresses(const std::string& hostIn, std::vector<CNetworkAddress>& out, unsigned int maxCount,
                          bool fAllowLookup)
{
    if (hostIn.empty()) return false;
    std::string host = hostIn;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return ResolveNameInternal(host, out, maxCount, fAllowLookup);
}

bool ResolveHostAddress(const std::string& host, CNetworkAddress& out, bool fAllowLookup)
{
    std::vector<CNetworkAddress> found;
    if (!ResolveHostAddresses(host, found, 1, fAllowLookup)) return false;
    out = found.front();
    return true;
}

bool ResolveEndpoints(const std::string& text, std::vector<CNetworkEndpoint>& out, int defaultPort, bool fAllowLookup,
                      unsigned int maxCount)
{
    if (text.empty()) return false;
    int port = defaultPort;
    std::string host;
    SplitHostAndPort(text, port, host);
    std::vector<CNetworkAddress> found;
    if (!ResolveNameInternal(host, found, maxCount, fAllowLookup)) return false;
    out.resize(found.size());
    for (size_t i = 0; i < found.size(); ++i) out[i] = CNetworkEndpoint(found[i], static_cast<uint16_t>(port));
    return true;
}

bool ResolveEndpoint(const std::string& text, CNetworkEndpoint& out, int defaultPort, bool fAllowLookup)
{
    std::vector<CNetworkEndpoint> found;
    if (!ResolveEndpoints(text, found, defaultPort, fAllowLookup, 1)) return false;
    out = found.front();
    return true;
}

CNetworkEndpoint ParseEndpointNumeric(const std::string& text, int defaultPort)
{
    CNetworkEndpoint result;
    if (!ResolveEndpoint(text, result, defaultPort, false)) return CNetworkEndpoint();
    return result;
}

bool ParseSubnet(const std::string& text, CNetworkSubnet& out)
{
    const size_t slash = text.rfind('/');
    CNetworkAddress network;
    if (!ResolveHostAddress(text.substr(0, slash), network, false)) return false;
    if (slash == std::string::npos) {
        out = CNetworkSubnet(network);
        return out.IsValid();
    }
    const std::string rest = text.substr(slash + 1);
    int32_t prefix;
    if (ParseInt32Decimal(rest, &prefix)) {
        out = CNetworkSubnet(network, prefix);
        return out.IsValid();
    }
    CNetworkAddress mask;
    if (!ResolveHostAddress(rest, mask, false)) return false;
    out = CNetworkSubnet(network, mask);
    return out.IsValid();
}

bool SetNetworkProxy(NetworkClass net, const CProxySetting& proxy)
{
    assert(net >= 0 && net < NET_MAX);
    if (!proxy.IsValid()) return false;
    LockGuard<RecursiveMutex> lock(g_proxyMutex);
    g_proxies[net] = proxy;
    return true;
}

bool GetNetworkProxy(NetworkClass net, CProxySetting& proxyOut)
{
    assert(net >= 0 && net < NET_MAX);
    LockGuard<RecursiveMutex> lock(g_proxyMutex);
    if (!g_proxies[net].IsValid()) return false;
    proxyOut = g_proxies[net];
    return true;
}

bool SetNameResolutionProxy(const CProxySetting& proxy)
{
    if (!proxy.IsValid()) return false;
    LockGuard<RecursiveMutex> lock(g_proxyMutex);
    g_nameProxy = proxy;
    return true;
}

bool GetNameResolutionProxy(CProxySetting& proxyOut)
{
    LockGuard<RecursiveMutex> lock(g_proxyMutex);
    if (!g_nameProxy.IsValid()) return false;
    proxyOut = g_nameProxy;
    return true;
}

bool HasNameResolutionProxy()
{
    LockGuard<RecursiveMutex> lock(g_proxyMutex);
    return g_nameProxy.IsValid();
}

bool IsProxyAddress(const CNetworkAddress& address)
{
    LockGuard<RecursiveMutex> lock(g_proxyMutex);
    for (const CProxySetting& proxy : g_proxies) {
        if (address == static_cast<const CNetworkAddress&>(proxy.endpoint)) return true;
    }
    return false;
}

void ClearProxySettings()
{
    LockGuard<RecursiveMutex> lock(g_proxyMutex);
    for (CProxySetting& proxy : g_proxies) proxy = CProxySetting();
    g_nameProxy = CProxySetting();
}

std::string DescribeNetworkError(int code)
{
    char buf[256];
    buf[0] = 0;
    const char* text = ErrorTextOf(strerror_r(code, buf, sizeof(buf)), buf);
    if (text == nullptr || *text == 0) return FormatToString("Unknown error (%d)", code);
    std::string message(text);
    message.erase(std::remove_if(message.begin(), message.end(), [](char c) { return c == '\r' || c == '\n'; }),
                  message.end());
    return FormatToString("%s (%d)", message, code);
}

bool CloseSocketHandle(SOCKET& socket)
{
    if (socket == INVALID_SOCKET) return false;
    const int rc = close(socket);
    socket = INVALID_SOCKET;
    return rc == 0;
}

bool SetSocketBlockingMode(SOCKET& socket, bool fNonBlocking)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    const int wanted = flags < 0 ? -1 : (fNonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
    if (wanted < 0 || fcntl(socket, F_SETFL, wanted) == -1) {
        const int err = errno;
        CloseSocketHandle(socket);
        errno = err;
        return false;
    }
    return true;
}

timeval MillisecondsToTimeval(int64_t milliseconds)
{
    timeval tv;
    tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
    tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return tv;
}

void SetSocks5Interrupt(bool interrupt)
{
    g_socks5Interrupted = interrupt;
}

bool ConnectSocketDirectly(const CNetworkEndpoint& endpoint, SOCKET& socketOut, int timeoutMs)
{
    socketOut = INVALID_SOCKET;
    sockaddr_storage ss;
    socklen_t len = sizeof(ss);
    if (!endpoint.ToSocketAddress(reinterpret_cast<sockaddr*>(&ss), &len)) {
        LogPrintCategory(nullptr, "Cannot connect to %s: unsupported network\n", endpoint.ToString());
        return false;
    }
    SOCKET sock = socket(reinterpret_cast<sockaddr*>(&ss)->sa_family, SOCK_STREAM, IPPROTO_TCP);
    if (sock == INVALID_SOCKET) return false;

    const int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (!SetSocketBlockingMode(sock, true)) {
        return LogError("ConnectSocketDirectly: Setting socket to non-blocking failed, error %s",
                        DescribeNetworkError(LastSocketError()));
    }

    if (connect(sock, reinterpret_cast<sockaddr*>(&ss), len) == -1) {
        const int err = LastSocketError();
        if (IsTransientSocketError(err)) {
            const int ready = WaitForSocket(sock, POLLOUT, timeoutMs);
            if (ready == 0) {
                LogPrintCategory("net", "connection to %s timeout\n", endpoint.ToString());
                CloseSocketHandle(sock);
                return false;
            }
            if (ready < 0) {
                LogPrintCategory(nullptr, "select() for %s failed: %s\n", endpoint.ToString(),
                                 DescribeNetworkError(LastSocketError()));
                CloseSocketHandle(sock);
                return false;
            }
            int pending = 0;
            socklen_t pendingLen = sizeof(pending);
            if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &pending, &pendingLen) == -1) {
                LogPrintCategory(nullptr, "getsockopt() for %s failed: %s\n", endpoint.ToString(),
                                 DescribeNetworkError(LastSocketError()));
                CloseSocketHandle(sock);
                return false;
            }
            if (pending != 0) {
                LogPrintCategory(nullptr, "connect() to %s failed after select(): %s\n", endpoint.ToString(),
                                 DescribeNetworkError(pending));
                CloseSocketHandle(sock);
                return false;
            }
        } else if (err != EISCONN) {
            LogPrintCategory(nullptr, "connect() to %s failed: %s\n", endpoint.ToString(), DescribeNetworkError(err));
            CloseSocketHandle(sock);
            return false;
        }
    }
    socketOut = sock;
    return true;
}

bool NegotiateSocks5(const std::string& destination, int port, const CProxyCredentials* credentials, SOCKET& socket)
{
    LogPrintCategory(nullptr, "SOCKS5 connecting %s\n", destination);
    if (destination.size() > 255) return FailSocks5(socket, "Hostname too long");

    std::string greeting = credentials ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
    if (!SendAll(socket, greeting)) return FailSocks5(socket, "Error sending to proxy");

    unsigned char answer[2];
    if (!ReceiveWithInterrupt(answer, 2, socket)) return FailSocks5(socket, "Error reading proxy response");
    if (answer[0] != 0x05) return FailSocks5(socket, "Proxy failed to initialize");

    if (answer[1] == 0x02 && credentials) {
        if (credentials->username.size() > 255 || credentials->password.size() > 255) {
            return FailSocks5(socket, "Proxy username or password too long");
        }
        std::string auth;
        auth.push_back(0x01);
        auth.push_back(static_cast<char>(credentials->username.size()));
        auth += credentials->username;
        auth.push_back(static_cast<char>(credentials->password.size()));
        auth += credentials->password;
        if (!SendAll(socket, auth)) return FailSocks5(socket, "Error sending authentication to proxy");
        // Only the random per-connection isolation values ever come here, never a user's secret.
        LogPrintCategory("proxy", "SOCKS5 sending proxy authentication %s:%s\n", credentials->username,
                         credentials->password);
        unsigned char authAnswer[2];
        if (!ReceiveWithInterrupt(authAnswer, 2, socket)) {
            return FailSocks5(socket, "Error reading proxy authentication response");
        }
        if (authAnswer[0] != 0x01 || authAnswer[1] != 0x00) return FailSocks5(socket, "Proxy authentication unsuccessful");
    } else if (answer[1] != 0x00) {
        return FailSocks5(socket, FormatToString("Proxy requested wrong authentication method %02x", unsigned(answer[1])));
    }

    std::string request("\x05\x01\x00\x03", 4);
    request.push_back(static_cast<char>(destination.size()));
    request += destination;
    request.push_back(static_cast<char>((port >> 8) & 0xFF));
    request.push_back(static_cast<char>(port & 0xFF));
    if (!SendAll(socket, request)) return FailSocks5(socket, "Error sending to proxy");

    unsigned char reply[4];
    if (!ReceiveWithInterrupt(reply, 4, socket)) return FailSocks5(socket, "Error reading proxy response");
    if (reply[0] != 0x05) return FailSocks5(socket, "Proxy failed to accept request");
    if (reply[1] != 0x00) return FailSocks5(socket, SocksReplyText(reply[1]));
    if (reply[2] != 0x00) return FailSocks5(socket, "Error: malformed proxy response");

    unsigned char bound[256];
    bool ok;
    switch (reply[3]) {
    case 0x01: ok = ReceiveWithInterrupt(bound, 4, socket); break;
    case 0x04: ok = ReceiveWithInterrupt(bound, 16, socket); break;
    case 0x03: {
        ok = ReceiveWithInterrupt(bound, 1, socket);
        if (ok) ok = ReceiveWithInterrupt(bound, bound[0], socket);
        break;
    }
    default: return FailSocks5(socket, "Error: malformed proxy response");
    }
    if (!ok) return FailSocks5(socket, "Error reading from proxy");
    if (!ReceiveWithInterrupt(bound, 2, socket)) return FailSocks5(socket, "Error reading from proxy");
    LogPrintCategory(nullptr, "SOCKS5 connected %s\n", destination);
    return true;
}

bool ConnectViaProxy(const CProxySetting& proxy, const std::string& destination, int port, SOCKET& socketOut,
                     int timeoutMs, bool* proxyFailed)
{
    SOCKET sock = INVALID_SOCKET;
    if (!ConnectSocketDirectly(proxy.endpoint, sock, timeoutMs)) {
        if (proxyFailed) *proxyFailed = true;
        return false;
    }
    const int port16 = port & 0xFFFF;
    if (proxy.fRandomizeCredentials) {
        CProxyCredentials random;
        random.username = FormatToString("%i", NextGlobalMwcRandom());
        random.password = FormatToString("%i", NextGlobalMwcRandom());
        if (!NegotiateSocks5(destination, port16, &random, sock)) return false;
    } else {
        if (!NegotiateSocks5(destination, port16, nullptr, sock)) return false;
    }
    socketOut = sock;
    return true;
}

bool ConnectToEndpoint(const CNetworkEndpoint& endpoint, SOCKET& socketOut, int timeoutMs, bool* proxyFailed)
{
    if (proxyFailed) *proxyFailed = false;
    CProxySetting proxy;
    if (GetNetworkProxy(endpoint.GetNetworkClass(), proxy)) {
        return ConnectViaProxy(proxy, endpoint.ToStringHost(true), endpoint.GetPortNumber(), socketOut, timeoutMs,
                               proxyFailed);
    }
    return ConnectSocketDirectly(endpoint, socketOut, timeoutMs);
}

bool ConnectToName(CNetworkEndpoint& endpointOut, SOCKET& socketOut, const std::string& text, int defaultPort,
                   int timeoutMs, bool* proxyFailed)
{
    if (proxyFailed) *proxyFailed = false;
    int port = defaultPort;
    std::string host;
    SplitHostAndPort(text, port, host);
    CProxySetting nameProxy;
    const bool haveNameProxy = GetNameResolutionProxy(nameProxy);

    std::vector<CNetworkEndpoint> found;
    if (ResolveEndpoints(host, found, port, fAllowNameLookup && !haveNameProxy, 256)) {
        endpointOut = found[RandomBelow(found.size())];
        return ConnectToEndpoint(endpointOut, socketOut, timeoutMs);
    }
    endpointOut = CNetworkEndpoint();
    if (!haveNameProxy) return false;
    return ConnectViaProxy(nameProxy, host, port, socketOut, timeoutMs, proxyFailed);
}
