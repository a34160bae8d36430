#include <net/torcontrol.h>

#include <crypto/hmac_sha256.h>
#include <net/localaddr.h>
#include <net/netbase.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/files.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/strencodings.h>
#include <util/thread.h>

#include <algorithm>
#include <cassert>
#include <limits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include <boost/thread/thread.hpp>

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/thread.h>
#include <event2/util.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- connection ----

namespace {

/** A status line starts with three decimal digits. */
bool HasStatusCode(const std::string& line)
{
    return line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

TorControlConnection::TorControlConnection(event_base* base) : eventBase(base) {}

TorControlConnection::~TorControlConnection()
{
    if (socketBuffer != nullptr) bufferevent_free(socketBuffer);
}

void TorControlConnection::HandleReadable(bufferevent* bev, void* ctx)
{
    TorControlConnection* self = static_cast<TorControlConnection*>(ctx);
    evbuffer* input = bufferevent_get_input(bev);
    size_t length = 0;
    char* raw;
    while ((raw = evbuffer_readln(input, &length, EVBUFFER_EOL_CRLF)) != nullptr) {
        std::string line(raw, length);
        std::free(raw);
        const bool fDataLine = self->inDataBlock;
        if (fDataLine) {
            // Data lines carry text, not codes, up to a lone "."; none of them ends the reply.
            if (line == ".") {
                self->inDataBlock = false;
                continue;
            }
        } else if (!HasStatusCode(line)) {
            // Whatever sent this is not speaking the control protocol; nothing after it can be trusted.
            LogPrintCategory(nullptr, "tor: Disconnecting because a reply line has no status code\n");
            self->pendingReply.Reset();
            self->pendingReplySize = 0;
            self->Close();
            return;
        }
        if (line.size() < 4) continue;
        if (!fDataLine) self->pendingReply.code = std::atoi(line.substr(0, 3).c_str());
        self->pendingReply.lines.push_back(line.substr(4));
        self->pendingReplySize += line.size() - 4;
        if (self->pendingReplySize > MAX_REPLY_SIZE) {
            // Lines that each stay below the line limit must not add up without bound either.
            LogPrintCategory(nullptr, "tor: Disconnecting because a reply exceeded %u bytes\n",
                             static_cast<unsigned int>(MAX_REPLY_SIZE));
            self->pendingReply.Reset();
            self->pendingReplySize = 0;
            self->Close();
            return;
        }
        if (fDataLine) continue;
        if (line[3] == '+') self->inDataBlock = true;
        if (line[3] == ' ') {
            const TorControlReply reply = self->pendingReply;
            self->pendingReply.Reset();
            self->pendingReplySize = 0;
            self->inDataBlock = false;
            if (reply.code >= 600) {
                self->asyncEvents(*self, reply);
            } else if (self->replyHandlers.empty()) {
                LogPrintCategory("tor", "tor: Received unexpected sync reply %i\n", reply.code);
            } else {
                ReplyHandler handler = std::move(self->replyHandlers.front());
                self->replyHandlers.pop_front();
                handler(*self, reply);
            }
            // A handler may have closed the connection (and with it this buffer).
            if (self->socketBuffer != bev) return;
        }
    }
    if (evbuffer_get_length(input) > MAX_LINE_LENGTH) {
        LogPrintCategory(nullptr, "tor: Disconnecting because MAX_LINE_LENGTH exceeded\n");
        self->Close();
    }
}

void TorControlConnection::HandleSocketEvent(bufferevent*, short what, void* ctx)
{
    TorControlConnection* self = static_cast<TorControlConnection*>(ctx);
    if (what & BEV_EVENT_CONNECTED) {
        LogPrintCategory("tor", "tor: Succesfully connected!\n");
        if (self->onConnected) self->onConnected(*self);
    } else if (what & (BEV_EVENT_EOF | BEV_EVENT_ERROR)) {
        if (what & BEV_EVENT_ERROR) {
            LogPrintCategory("tor", "tor: Error connecting to Tor control socket\n");
        } else {
            LogPrintCategory("tor", "tor: End of stream\n");
        }
        self->Close();
        if (self->onDisconnected) self->onDisconnected(*self);
    }
}

bool TorControlConnection::Open(const std::string& target, const ConnectionCallback& connected,
                                const ConnectionCallback& disconnected)
{
    if (socketBuffer != nullptr) Close();
    sockaddr_storage address{};
    int addressLength = sizeof(address);
    if (evutil_parse_sockaddr_port(target.c_str(), reinterpret_cast<sockaddr*>(&address), &addressLength) != 0) {
        LogPrintCategory(nullptr, "tor: Error parsing socket address %s\n", target);
        return false;
    }
    socketBuffer = bufferevent_socket_new(eventBase, -1, BEV_OPT_CLOSE_ON_FREE);
    if (socketBuffer == nullptr) return false;
    bufferevent_setcb(socketBuffer, &HandleReadable, nullptr, &HandleSocketEvent, this);
    bufferevent_enable(socketBuffer, EV_READ | EV_WRITE);
    onConnected = connected;
    onDisconnected = disconnected;
    if (bufferevent_socket_connect(socketBuffer, reinterpret_cast<sockaddr*>(&address), addressLength) < 0) {
        LogPrintCategory(nullptr, "tor: Error connecting to address %s\n", target);
        return false;
    }
    return true;
}

bool TorControlConnection::Close()
{
    inDataBlock = false;
    if (socketBuffer != nullptr) {
        bufferevent_free(socketBuffer);
        socketBuffer = nullptr;
    }
    return true;
}

bool TorControlConnection::Send(const std::string& command, const ReplyHandler& handler)
{
    if (socketBuffer == nullptr) return false;
    evbuffer* output = bufferevent_get_output(socketBuffer);
    if (output == nullptr) return false;
    evbuffer_add(output, command.data(), command.size());
    evbuffer_add(output, "\r\n", 2);
    replyHandlers.push_back(handler);
    return true;
}

// ---- parsers ----

std::pair<std::string, std::string> SplitReplyLine(const std::string& line)
{
    size_t pos = 0;
    while (pos < line.size() && line[pos] != ' ') pos++;
    std::string first = line.substr(0, pos);
    if (pos < line.size() && line[pos] == ' ') pos++;
    return {first, line.substr(pos)};
}

std::map<std::string, std::string> ParseReplyMapping(const std::string& text)
{
    std::map<std::string, std::string> mapping;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t equals = text.find('=', pos);
        if (equals == std::string::npos) return {};
        std::string key = text.substr(pos, equals - pos);
        pos = equals + 1;
        std::string value;
        if (pos < text.size() && text[pos] == '"') {
            pos++;
            bool closed = false;
            while (pos < text.size()) {
                if (text[pos] == '\\') {
                    if (pos + 1 >= text.size()) return {};
                    // Escapes are kept as they stand; no caller needs them undone.
                    value.push_back(text[pos]);
                    value.push_back(text[pos + 1]);
                    pos += 2;
                } else if (text[pos] == '"') {
                    closed = true;
                    pos++;
                    break;
                } else {
                    value.push_back(text[pos++]);
                }
            }
            if (!closed) return {};
        } else {
            while (pos < text.size() && text[pos] != ' ') value.push_back(text[pos++]);
        }
        if (pos < text.size() && text[pos] == ' ') pos++;
        mapping[key] = value;
    }
    return mapping;
}

// ---- controller ----

namespace {

/** The whole file, or only its first maxSize+1 bytes; false when it cannot be opened. */
bool ReadFileBytes(const std::string& path, std::string& out, size_t maxSize = std::numeric_limits<size_t>::max())
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    out.clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
        out.append(buffer, n);
        if (out.size() > maxSize) break;
    }
    std::fclose(f);
    return true;
}

/** The key takes the file's name only whole, owner-only: never a half-written nor a readable key left behind. */
bool WritePrivateKeyFile(const std::string& path, const std::string& data)
{
    std::string strError;
    return ReplaceFileDurably(path, std::vector<char>(data.begin(), data.end()), strError);
}

bool ConstantTimeEquals(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); i++) diff |= a[i] ^ b[i];
    return diff == 0;
}

} // namespace

std::vector<unsigned char> ComputeSafeCookieResponse(const std::string& key, const std::vector<unsigned char>& cookie,
                                                     const std::vector<unsigned char>& clientNonce,
                                                     const std::vector<unsigned char>& serverNonce)
{
    CHmacSha256Hasher hmac(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    hmac.Update(cookie.data(), cookie.size());
    hmac.Update(clientNonce.data(), clientNonce.size());
    hmac.Update(serverNonce.data(), serverNonce.size());
    std::vector<unsigned char> out(CHmacSha256Hasher::OUTPUT_SIZE);
    hmac.Finish(out.data());
    return out;
}

TorController::TorController(event_base* base, const std::string& targetIn)
    : eventBase(base), target(targetIn), connection(base)
{
    reconnectTimer = event_new(eventBase, -1, 0, &ReconnectCallback, this);
    if (reconnectTimer == nullptr) {
        LogPrintCategory(nullptr, "tor: Failed to create event for reconnection: out of memory?\n");
    }
    if (!connection.Open(target, [this](TorControlConnection& c) { OnConnected(c); },
                         [this](TorControlConnection& c) { OnDisconnected(c); })) {
        LogPrintCategory(nullptr, "tor: Initiating connection to Tor control port %s failed\n", target);
    }
    std::string key;
    if (ReadFileBytes(PrivateKeyFilePath(), key)) {
        LogPrintCategory("tor", "tor: Reading cached private key from %s\n", PrivateKeyFilePath());
        privateKey = key;
    }
}

TorController::~TorController()
{
    if (reconnectTimer != nullptr) {
        event_free(reconnectTimer);
        reconnectTimer = nullptr;
    }
    if (service.IsUsable()) RemoveLocal(service);
}

std::string TorController::PrivateKeyFilePath() const
{
    return (GetDataDirectory() / "onion_private_key").string();
}

void TorController::OnConnected(TorControlConnection& conn)
{
    reconnectDelay = 1.0f;
    if (!conn.Send("PROTOCOLINFO 1", [this](TorControlConnection& c, const TorControlReply& r) { OnProtocolInfo(c, r); })) {
        LogPrintCategory(nullptr, "tor: Error sending initial protocolinfo command\n");
    }
}

void TorController::OnProtocolInfo(TorControlConnection& conn, const TorControlReply& reply)
{
    if (reply.code != 250) {
        LogPrintCategory(nullptr, "tor: Requesting protocol info failed\n");
        return;
    }
    std::set<std::string> methods;
    std::string cookieFile;
    for (const std::string& line : reply.lines) {
        const std::pair<std::string, std::string> split = SplitReplyLine(line);
        if (split.first == "AUTH") {
            const std::map<std::string, std::string> m = ParseReplyMapping(split.second);
            auto it = m.find("METHODS");
            if (it != m.end()) {
                methods.clear();
                size_t start = 0;
                while (true) {
                    const size_t comma = it->second.find(',', start);
                    methods.insert(it->second.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            }
            it = m.find("COOKIEFILE");
            if (it != m.end()) cookieFile = it->second;
        } else if (split.first == "VERSION") {
            const std::map<std::string, std::string> m = ParseReplyMapping(split.second);
            const auto it = m.find("Tor");
            if (it != m.end()) LogPrintCategory("tor", "tor: Connected to Tor version %s\n", it->second);
        }
    }
    for (const std::string& method : methods) {
        LogPrintCategory("tor", "tor: Supported authentication method: %s\n", method);
    }
    const std::string password = GetStringOption("-torpassword", "");
    const auto onAuthenticate = [this](TorControlConnection& c, const TorControlReply& r) { OnAuthenticate(c, r); };
    if (methods.count("NULL")) {
        LogPrintCategory("tor", "tor: Using NULL authentication\n");
        conn.Send("AUTHENTICATE", onAuthenticate);
    } else if (methods.count("SAFECOOKIE")) {
        LogPrintCategory("tor", "tor: Using SAFECOOKIE authentication, reading cookie authentication from %s\n", cookieFile);
        std::string data;
        if (ReadFileBytes(cookieFile, data, TOR_COOKIE_SIZE)) {
            if (data.size() == TOR_COOKIE_SIZE) {
                cookie.assign(data.begin(), data.end());
                clientNonce.assign(TOR_NONCE_SIZE, 0);
                GetRandBytes(clientNonce.data(), static_cast<int>(clientNonce.size()));
                conn.Send("AUTHCHALLENGE SAFECOOKIE " + ToHex(clientNonce),
                          [this](TorControlConnection& c, const TorControlReply& r) { OnAuthChallenge(c, r); });
            } else {
                LogPrintCategory(nullptr, "tor: Authentication cookie %s is not exactly %i bytes, as the control protocol requires\n",
                                 cookieFile, static_cast<int>(TOR_COOKIE_SIZE));
            }
        } else {
            LogPrintCategory(nullptr, "tor: Authentication cookie %s could not be opened (check permissions)\n", cookieFile);
        }
    } else if (methods.count("HASHEDPASSWORD")) {
        if (!password.empty()) {
            LogPrintCategory("tor", "tor: Using HASHEDPASSWORD authentication\n");
            std::string escaped;
            for (char c : password) {
                if (c == '"') escaped.push_back('\\');
                escaped.push_back(c);
            }
            conn.Send("AUTHENTICATE \"" + escaped + "\"", onAuthenticate);
        } else {
            LogPrintCategory(nullptr, "tor: Password authentication required, but no password provided with -torpassword\n");
        }
    } else {
        LogPrintCategory(nullptr, "tor: No supported authentication method\n");
    }
}

void TorController::OnAuthChallenge(TorControlConnection& conn, const TorControlReply& reply)
{
    if (reply.code != 250) {
        LogPrintCategory(nullptr, "tor: SAFECOOKIE authentication challenge failed\n");
        return;
    }
    LogPrintCategory("tor", "tor: SAFECOOKIE authentication challenge succesful\n");
    const std::pair<std::string, std::string> split = SplitReplyLine(reply.lines.empty() ? "" : reply.lines.front());
    if (split.first != "AUTHCHALLENGE") {
        LogPrintCategory(nullptr, "tor: Invalid reply to AUTHCHALLENGE\n");
        return;
    }
    const std::map<std::string, std::string> m = ParseReplyMapping(split.second);
    const auto value = [&m](const char* key) {
        const auto it = m.find(key);
        return it == m.end() ? std::vector<unsigned char>() : DecodeHexString(it->second);
    };
    const std::vector<unsigned char> serverHash = value("SERVERHASH");
    const std::vector<unsigned char> serverNonce = value("SERVERNONCE");
    LogPrintCategory("tor", "tor: AUTHCHALLENGE ServerHash %s ServerNonce %s\n", ToHex(serverHash), ToHex(serverNonce));
    if (serverNonce.size() != TOR_NONCE_SIZE) {
        LogPrintCategory(nullptr, "tor: ServerNonce is not 32 bytes, as the control protocol requires\n");
        return;
    }
    const std::vector<unsigned char> expected = ComputeSafeCookieResponse(TOR_SAFE_SERVERKEY, cookie, clientNonce, serverNonce);
    if (!ConstantTimeEquals(serverHash, expected)) {
        LogPrintCategory(nullptr, "tor: ServerHash %s does not match expected ServerHash %s\n", ToHex(serverHash),
                         ToHex(expected));
        return;
    }
    const std::vector<unsigned char> clientHash = ComputeSafeCookieResponse(TOR_SAFE_CLIENTKEY, cookie, clientNonce, serverNonce);
    conn.Send("AUTHENTICATE " + ToHex(clientHash),
              [this](TorControlConnection& c, const TorControlReply& r) { OnAuthenticate(c, r); });
}

void TorController::OnAuthenticate(TorControlConnection& conn, const TorControlReply& reply)
{
    if (reply.code != 250) {
        LogPrintCategory(nullptr, "tor: Authentication failed\n");
        return;
    }
    LogPrintCategory("tor", "tor: Authentication succesful\n");
    if (GetStringOption("-onion", "").empty()) {
        SetNetworkProxy(NET_ONION, CProxySetting(ParseEndpointNumeric("127.0.0.1", 9050), true));
        SetNetworkLimited(NET_ONION, false);
    }
    if (privateKey.empty()) privateKey = "NEW:RSA1024";
    const int port = GetListenPortNumber();
    conn.Send(FormatToString("ADD_ONION %s Port=%i,127.0.0.1:%i", privateKey, port, port),
              [this](TorControlConnection& c, const TorControlReply& r) { OnAddOnion(c, r); });
}

void TorController::OnAddOnion(TorControlConnection&, const TorControlReply& reply)
{
    if (reply.code == 250) {
        LogPrintCategory("tor", "tor: ADD_ONION succesful\n");
        for (const std::string& line : reply.lines) {
            const std::map<std::string, std::string> m = ParseReplyMapping(line);
            auto it = m.find("ServiceID");
            if (it != m.end()) serviceId = it->second;
            it = m.find("PrivateKey");
            if (it != m.end()) privateKey = it->second;
        }
        service = ParseEndpointNumeric(serviceId + ".onion", GetListenPortNumber());
        if (!service.IsUsable() || service.GetNetworkClass() != NET_ONION) {
            // Nothing to advertise, and no key worth keeping.
            service = CNetworkEndpoint();
            LogPrintCategory(nullptr, "tor: ADD_ONION reply has no usable service ID\n");
            return;
        }
        LogPrintCategory(nullptr, "tor: Got service ID %s, advertising service %s\n", serviceId, service.ToString());
        if (privateKey.rfind("NEW:", 0) == 0) {
            // Tor kept the key to itself: the request is asked for again on the next run.
        } else if (WritePrivateKeyFile(PrivateKeyFilePath(), privateKey)) {
            LogPrintCategory("tor", "tor: Cached service private key to %s\n", PrivateKeyFilePath());
        } else {
            LogPrintCategory(nullptr, "tor: Error writing service private key to %s\n", PrivateKeyFilePath());
        }
        AddLocal(service, LOCAL_SCORE_MANUAL);
    } else if (reply.code == 510) {
        LogPrintCategory(nullptr, "tor: Add onion failed with unrecognized command (You probably need to upgrade Tor)\n");
    } else {
        LogPrintCategory(nullptr, "tor: Add onion failed; error code %d\n", reply.code);
    }
}

void TorController::OnDisconnected(TorControlConnection&)
{
    if (service.IsUsable()) RemoveLocal(service);
    service = CNetworkEndpoint();
    LogPrintCategory("tor", "tor: Not connected to Tor control port %s, trying to reconnect\n", target);
    const int64_t delayMs = static_cast<int64_t>(static_cast<double>(reconnectDelay) * 1000.0);
    if (reconnectTimer != nullptr) {
        const timeval tv = ToTimeval(delayMs);
        event_add(reconnectTimer, &tv);
        lastReconnectDelayMs = delayMs;
    }
    reconnectDelay *= 1.5f;
}

void TorController::ReconnectNow()
{
    if (!connection.Open(target, [this](TorControlConnection& c) { OnConnected(c); },
                         [this](TorControlConnection& c) { OnDisconnected(c); })) {
        LogPrintCategory(nullptr, "tor: Re-initiating connection to Tor control port %s failed\n", target);
    }
}

void TorController::ReconnectCallback(int, short, void* arg)
{
    static_cast<TorController*>(arg)->ReconnectNow();
}

// ---- service ----

namespace {
event_base* g_torEventBase = nullptr;
boost::thread g_torControlThread;
} // namespace

void TorControlStart()
{
    assert(g_torEventBase == nullptr);
    evthread_use_pthreads();
    g_torEventBase = event_base_new();
    if (g_torEventBase == nullptr) {
        LogPrintCategory(nullptr, "tor: Unable to create event_base\n");
        return;
    }
    event_base* base = g_torEventBase;
    g_torControlThread = boost::thread([base] {
        RunNamedThread("torcontrol", [base] {
            TorController controller(base, GetStringOption("-torcontrol", DEFAULT_TOR_CONTROL));
            event_base_dispatch(base);
        });
    });
}

void TorControlInterrupt()
{
    if (g_torEventBase != nullptr) {
        LogPrintCategory(nullptr, "tor: Thread interrupt\n");
        event_base_loopbreak(g_torEventBase);
    }
}

void TorControlStop()
{
    if (g_torEventBase == nullptr) return;
    // A break asked for before the loop began is forgotten by libevent, and freeing the base
    // under a running loop would be fatal: after the first second, ask again until it ends.
    if (!g_torControlThread.try_join_for(boost::chrono::milliseconds(1000))) {
        LogPrintCategory(nullptr, "tor: Control thread still running, waiting for it\n");
        do {
            event_base_loopbreak(g_torEventBase);
        } while (!g_torControlThread.try_join_for(boost::chrono::milliseconds(100)));
    }
    event_base_free(g_torEventBase);
    g_torEventBase = nullptr;
}
