#include <http/httpserver.h>

#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/sync.h>
#include <util/threadnames.h>
#include <util/time.h>
#include <util/translation.h>
#include <util/ui_interface.h>

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>
#include <event2/listener.h>
#include <event2/thread.h>
#include <event2/util.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

struct HTTPPathRoute {
    std::string prefix;
    bool exactMatch;
    HTTPRequestHandler routeHandler;
    HTTPRequestGate gate;
};

/** A request and the handler of its route, waiting for a worker. */
class HTTPWorkItem : public HTTPClosure
{
public:
    HTTPWorkItem(std::unique_ptr<HTTPRequest> requestIn, const std::string& pathRestIn, const HTTPRequestHandler& handlerIn)
        : request(std::move(requestIn)), pathRest(pathRestIn), routeHandler(handlerIn)
    {
    }
    void Run() override { routeHandler(request.get(), pathRest); }

private:
    // Declared first so it is destroyed last, after the handler: an unanswered request answers itself.
    std::unique_ptr<HTTPRequest> request;
    std::string pathRest;
    HTTPRequestHandler routeHandler;
};

std::vector<CHTTPSubnet> rpcAllowSubnets;
// Routes are added and removed on the start-up and shutdown threads while the event thread
// looks them up.
Mutex routesMutex;
std::vector<HTTPPathRoute> pathRoutes GUARDED_BY(routesMutex);
// Changed on the event thread once its loop runs (libevent's listeners are not to be touched
// from another thread then); read by any thread.
Mutex listenMutex;
std::vector<evhttp_bound_socket*> listenSockets GUARDED_BY(listenMutex);
event_base* serverEventBase = nullptr;
evhttp* serverHandle = nullptr;
std::unique_ptr<WorkQueue<HTTPClosure>> workQueue;
std::thread eventThread;
std::function<void()> eventLoopEntryHook;
// Ends the event loop. event_base_loopbreak alone is not enough: the loop clears its break flag
// when it starts, so a break asked for before the event thread reaches the loop is lost and the
// join waits for ever. An active event stays queued in the base until a loop runs it, and its
// break then comes from inside the loop.
event* stopEvent = nullptr;
// Stops listening and answers new requests with 503, on the event thread; HaltHTTPServer waits
// until it has run.
event* haltEvent = nullptr;
Mutex haltMutex;
std::condition_variable haltDone;
bool haltRan GUARDED_BY(haltMutex) = false;
// Requests taken in and not yet fully written out. The loop is kept running until this drops to
// zero at teardown: a connection waiting for its reply has no pending event, so a loop left to
// end by itself would stop with replies (that of "stop" among them) never sent.
std::atomic<int> requestsInFlight{0};
std::vector<std::thread> workerThreads;

// Replies written on any thread and waiting for the event thread to send them. One event
// carries them all: it is activated only when the list turns non-empty, so replies finished
// while the event thread is busy cost it one wake-up for the lot, and no event is made and
// freed per reply.
//
// A worker's reply reaches evhttp only on the event thread, which makes its headers and body
// buffer itself: evhttp frees them there, and memory taken on one thread and given back on
// another makes the allocator lock the other thread's heap, where that thread is allocating
// (the event thread met such a lock taken, and had to sleep or wake, in one request of four).
// For the same reason the texts a worker wrote are freed by a worker: the event thread hands
// them back as spent.
struct PendingReply {
    evhttp_request* req;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent as head, body, tail: a large body keeps its own memory, and the two short texts
    // around it spare it a copy into one text.
    std::string body;
    std::string head;
    std::string tail;
};
Mutex replyMutex;
std::vector<PendingReply> pendingReplies GUARDED_BY(replyMutex);
std::vector<PendingReply> spentReplies GUARDED_BY(replyMutex);
// Large bodies evhttp wrote out from the worker's own memory, for a worker to free.
std::vector<std::string> spentBodies GUARDED_BY(replyMutex);
event* replyEvent = nullptr;

// Below this a body is copied into the connection's buffer; from it on the buffer refers to the
// body's own memory until it has been written, which spares a copy and a fresh mapping of as
// many pages.
constexpr size_t REFERENCED_BODY_SIZE = 16384;
// Most bytes one write to a connection hands the kernel.
constexpr size_t MAX_SINGLE_WRITE = 4 << 20;

void ReturnWrittenBody(const void*, size_t, void* arg)
{
    std::unique_ptr<std::string> body(static_cast<std::string*>(arg));
    LockGuard<Mutex> lock(replyMutex);
    spentBodies.push_back(std::move(*body));
}

void SendPendingReplies(int, short, void*)
{
    // Only the event thread runs this; swapping with kept lists reuses the lists' storage.
    static std::vector<PendingReply> batch;
    {
        LockGuard<Mutex> lock(replyMutex);
        batch.swap(pendingReplies);
    }
    // Not const: a large body is moved into the buffer's keeping; a const one would be copied.
    for (PendingReply& reply : batch) {
        // A client that went away leaves a request without connection, which libevent frees
        // at once without reporting completion.
        if (!evhttp_request_get_connection(reply.req)) --requestsInFlight;
        evkeyvalq* headers = evhttp_request_get_output_headers(reply.req);
        for (const auto& header : reply.headers) evhttp_add_header(headers, header.first.c_str(), header.second.c_str());
        evbuffer* out = evhttp_request_get_output_buffer(reply.req);
        evbuffer_add(out, reply.head.data(), reply.head.size());
        if (reply.body.size() >= REFERENCED_BODY_SIZE) {
            std::string* held = new std::string(std::move(reply.body));
            if (evbuffer_add_reference(out, held->data(), held->size(), &ReturnWrittenBody, held) != 0) {
                evbuffer_add(out, held->data(), held->size());
                delete held;
            }
        } else {
            evbuffer_add(out, reply.body.data(), reply.body.size());
        }
        evbuffer_add(out, reply.tail.data(), reply.tail.size());
        evhttp_send_reply(reply.req, reply.status, nullptr, nullptr);
    }
    LockGuard<Mutex> lock(replyMutex);
    if (spentReplies.empty()) {
        spentReplies.swap(batch);
    } else {
        for (PendingReply& reply : batch) spentReplies.push_back(std::move(reply));
        batch.clear();
    }
}

const char* MethodText(HTTPMethod m)
{
    switch (m) {
    case HTTPMethod::Get: return "GET";
    case HTTPMethod::Post: return "POST";
    case HTTPMethod::Head: return "HEAD";
    case HTTPMethod::Put: return "PUT";
    default: return "unknown";
    }
}

bool IsPeerAllowed(const CHTTPAddress& peer)
{
    if (!peer.IsUsable()) return false;
    for (const CHTTPSubnet& subnet : rpcAllowSubnets)
        if (subnet.Contains(peer)) return true;
    return false;
}

void OnRequestComplete(evhttp_request*, void*)
{
    --requestsInFlight;
}

bool FindRoute(const std::string& uri, HTTPPathRoute& route)
{
    LockGuard<Mutex> lock(routesMutex);
    for (const HTTPPathRoute& candidate : pathRoutes) {
        const bool match = candidate.exactMatch ? uri == candidate.prefix
                                                : uri.compare(0, candidate.prefix.size(), candidate.prefix) == 0;
        if (match) {
            route = candidate;
            return true;
        }
    }
    return false;
}

HTTPMethod MethodFromText(const std::string& text)
{
    if (text == "GET") return HTTPMethod::Get;
    if (text == "POST") return HTTPMethod::Post;
    if (text == "HEAD") return HTTPMethod::Head;
    if (text == "PUT") return HTTPMethod::Put;
    return HTTPMethod::Other;
}

const char* ReasonPhrase(int status)
{
    switch (status) {
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    default: return "Error";
    }
}

// ---- Connections before evhttp has a whole request ----------------------------------------
//
// evhttp reads a request's whole body before it calls us, and its read timeout starts again
// with every byte. So each connection's input is watched as it arrives: once the header block
// of a request is in, its gate (the credentials of JSON-RPC) is asked at once, and a refused
// request is answered and the connection closed without reading its body. Every request must
// also be complete within -rpcservertimeout of its first byte. All of this state belongs to the
// event thread (and to teardown, once that thread has ended).

struct HTTPConnection {
    enum class Stage {
        Head,    // reading a request's header block
        Body,    // skipping the body of a request that was let through
        Trusted, // presented valid credentials: no longer screened
        Passive, // evhttp refuses what follows (malformed, too large) or screening cannot follow it
        Refused, // answered and being closed
    };
    uint64_t id = 0;
    bufferevent* bev = nullptr;
    evhttp_connection* evcon = nullptr;
    CHTTPEndpoint peer;
    Stage stage = Stage::Head;
    std::string head;
    uint64_t bodyLeft = 0;
    event* deadline = nullptr;
    event* refusalTimer = nullptr;
    std::string refusalText;
};

std::map<bufferevent*, std::unique_ptr<HTTPConnection>> connections;
std::atomic<int> openConnections{0};
uint64_t nextConnectionId = 1;
int maxConnections = DEFAULT_HTTP_MAX_CONNECTIONS;
int requestTimeoutSeconds = DEFAULT_HTTP_SERVER_TIMEOUT;
bool listenPaused GUARDED_BY(listenMutex) = false;

void SetListening(bool on)
{
    LockGuard<Mutex> lock(listenMutex);
    if (listenPaused == !on) return;
    listenPaused = !on;
    for (evhttp_bound_socket* socket : listenSockets) {
        evconnlistener* listener = evhttp_bound_socket_get_listener(socket);
        if (on) {
            evconnlistener_enable(listener);
        } else {
            evconnlistener_disable(listener);
        }
    }
}

void ForgetConnection(HTTPConnection* conn)
{
    if (conn->deadline) event_free(conn->deadline);
    if (conn->refusalTimer) event_free(conn->refusalTimer);
    connections.erase(conn->bev);
    openConnections = static_cast<int>(connections.size());
    if (static_cast<int>(connections.size()) < maxConnections) SetListening(true);
}

void OnConnectionClosed(evhttp_connection*, void* arg)
{
    ForgetConnection(static_cast<HTTPConnection*>(arg));
}

/** Makes evhttp drop the connection as on a lost peer; it frees it and we hear of it in OnConnectionClosed. */
void DropConnection(HTTPConnection* conn)
{
    bufferevent_trigger_event(conn->bev, BEV_EVENT_READING | BEV_EVENT_EOF, 0);
}

void OnRequestDeadline(evutil_socket_t, short, void* arg)
{
    HTTPConnection* conn = static_cast<HTTPConnection*>(arg);
    LogPrintCategory("http", "Request from %s not complete within %d seconds: connection closed\n", conn->peer.ToString(),
                     requestTimeoutSeconds);
    DropConnection(conn);
}

void ArmDeadline(HTTPConnection* conn)
{
    if (event_pending(conn->deadline, EV_TIMEOUT, nullptr)) return;
    timeval tv{requestTimeoutSeconds, 0};
    evtimer_add(conn->deadline, &tv);
}

void SendRefusalAndClose(evutil_socket_t, short, void* arg)
{
    HTTPConnection* conn = static_cast<HTTPConnection*>(arg);
    const evutil_socket_t fd = bufferevent_getfd(conn->bev);
    if (fd >= 0) {
        // The socket's send buffer is empty (evhttp writes only once a request is whole), so this
        // short text goes out in one call or not at all.
        (void)send(fd, conn->refusalText.data(), conn->refusalText.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        shutdown(fd, SHUT_WR);
        // Closing with unread input would reset the connection and might discard the reply before
        // the client reads it; what has arrived is thrown away first.
        char scratch[4096];
        while (recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT) > 0) {
        }
    }
    DropConnection(conn);
}

void RefuseOnConnection(HTTPConnection* conn, const HTTPRefusal& refusal)
{
    conn->stage = HTTPConnection::Stage::Refused;
    bufferevent_disable(conn->bev, EV_READ);
    event_del(conn->deadline);
    std::string text = FormatToString("HTTP/1.1 %d %s\r\n", refusal.status, ReasonPhrase(refusal.status));
    for (const auto& header : refusal.headers) text += header.first + ": " + header.second + "\r\n";
    text += FormatToString("Content-Length: %u\r\nConnection: close\r\n\r\n", refusal.body.size()) + refusal.body;
    conn->refusalText = text;
    timeval tv{static_cast<time_t>(refusal.pauseMs / 1000), static_cast<suseconds_t>((refusal.pauseMs % 1000) * 1000)};
    evtimer_add(conn->refusalTimer, &tv);
}

/** Equal texts when ASCII letters are compared without regard to case. */
bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string_view TrimView(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string TrimText(const std::string& text)
{
    return std::string(TrimView(text));
}

/** Request line and headers of a header block; false when it is not one evhttp would take. */
bool ParseRequestHead(const std::string& block, HTTPRequestHead& head)
{
    size_t pos = 0;
    bool first = true;
    while (pos < block.size()) {
        size_t end = block.find('\n', pos);
        if (end == std::string::npos) end = block.size();
        std::string line = block.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = end + 1;
        if (line.empty()) break;
        if (first) {
            const size_t sp1 = line.find(' ');
            const size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
            if (sp2 == std::string::npos) return false;
            head.method = MethodFromText(line.substr(0, sp1));
            head.uri = line.substr(sp1 + 1, sp2 - sp1 - 1);
            first = false;
        } else if ((line[0] == ' ' || line[0] == '\t') && !head.headers.empty()) {
            head.headers.back().second += " " + TrimText(line);
        } else {
            const size_t colon = line.find(':');
            if (colon == std::string::npos) return false;
            head.headers.emplace_back(line.substr(0, colon), TrimText(line.substr(colon + 1)));
        }
    }
    return !first;
}

/** The refusal of a request from its head, or status 0; trusted is set when its credentials were checked and good. */
HTTPRefusal ScreenRequest(const HTTPRequestHead& head, bool& trusted);

/** How a request's body is delimited: the first Content-Length and Transfer-Encoding headers. */
struct BodyFraming {
    // A continuation line in the block: a value may go on there, so only the full parse may tell.
    bool folded = false;
    bool hasLength = false;
    std::string_view length;
    bool hasEncoding = false;
    bool chunked = false;

    void Note(std::string_view name, std::string_view value)
    {
        if (!hasLength && EqualIgnoringCase(name, "content-length")) {
            hasLength = true;
            length = TrimView(value);
        } else if (!hasEncoding && EqualIgnoringCase(name, "transfer-encoding")) {
            hasEncoding = true;
            static const std::string_view word("chunked");
            for (size_t i = 0; !chunked && i + word.size() <= value.size(); ++i)
                chunked = EqualIgnoringCase(value.substr(i, word.size()), word);
        }
    }
};

/** Read off a header block where it lies, without parsing or copying it. */
BodyFraming ScanBodyFraming(std::string_view block)
{
    BodyFraming framing;
    // The request line comes first and is no header.
    size_t pos = block.find('\n');
    while (pos != std::string_view::npos && pos + 1 < block.size()) {
        ++pos;
        size_t end = block.find('\n', pos);
        if (end == std::string_view::npos) end = block.size();
        std::string_view line = block.substr(pos, end - pos);
        pos = end;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;
        if (line[0] == ' ' || line[0] == '\t') {
            framing.folded = true;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) framing.Note(line.substr(0, colon), line.substr(colon + 1));
    }
    return framing;
}

/** A header block is in: decide before the body is read. `following` bytes of the body already came with it. */
void OnRequestHead(HTTPConnection* conn, std::string_view block, size_t following)
{
    HTTPRequestHead head;
    head.peer = conn->peer;
    bool parsed = false;
    BodyFraming framing = ScanBodyFraming(block);
    if (framing.folded) {
        if (!ParseRequestHead(std::string(block), head)) {
            conn->stage = HTTPConnection::Stage::Passive;
            return;
        }
        parsed = true;
        framing = BodyFraming();
        for (const auto& header : head.headers) framing.Note(header.first, header.second);
    }
    int64_t bodyLength = 0;
    if (!framing.chunked && framing.hasLength && !ParseInt64Decimal(std::string(framing.length), &bodyLength)) {
        conn->stage = HTTPConnection::Stage::Passive;
        return;
    }
    if (!framing.chunked && static_cast<uint64_t>(bodyLength) <= following) {
        // The whole request is here (most come whole in one read): evhttp hands it over at once
        // and it is screened there, where it can be answered the ordinary way.
        conn->bodyLeft = static_cast<uint64_t>(bodyLength);
        conn->stage = conn->bodyLeft > 0 ? HTTPConnection::Stage::Body : HTTPConnection::Stage::Head;
        return;
    }
    if (!parsed && !ParseRequestHead(std::string(block), head)) {
        conn->stage = HTTPConnection::Stage::Passive;
        return;
    }
    bool trusted = false;
    const HTTPRefusal refusal = ScreenRequest(head, trusted);
    if (refusal.status != 0) {
        RefuseOnConnection(conn, refusal);
        return;
    }
    if (trusted) {
        // This request's deadline still runs until evhttp hands it over.
        conn->stage = HTTPConnection::Stage::Trusted;
    } else if (framing.chunked) {
        // A route that takes no credentials is anyone's anyway; the body limit bounds it.
        conn->stage = HTTPConnection::Stage::Passive;
    } else {
        conn->bodyLeft = static_cast<uint64_t>(bodyLength);
        conn->stage = HTTPConnection::Stage::Body;
    }
}

void ScanConnectionBytes(HTTPConnection* conn, const char* data, size_t size)
{
    // Room for the request line beside the header limit evhttp applies.
    const size_t headLimit = MAX_HTTP_HEADERS_SIZE + 8192;
    while (size > 0) {
        if (conn->stage == HTTPConnection::Stage::Body) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(conn->bodyLeft, size));
            conn->bodyLeft -= take;
            data += take;
            size -= take;
            if (conn->bodyLeft == 0) conn->stage = HTTPConnection::Stage::Head;
            continue;
        }
        if (conn->stage != HTTPConnection::Stage::Head) return;
        if (conn->head.empty()) {
            // Blank lines between requests are no request.
            while (size > 0 && (*data == '\r' || *data == '\n')) {
                ++data;
                --size;
            }
            if (size == 0) return;
            ArmDeadline(conn);
        }
        const size_t before = conn->head.size();
        conn->head.append(data, std::min(size, headLimit - std::min(headLimit, before)));
        const size_t from = before >= 2 ? before - 2 : 0;
        size_t end = std::string::npos;
        for (size_t i = conn->head.find('\n', from); i != std::string::npos; i = conn->head.find('\n', i + 1)) {
            if (i + 1 < conn->head.size() && conn->head[i + 1] == '\n') {
                end = i + 2;
                break;
            }
            if (i + 2 < conn->head.size() && conn->head[i + 1] == '\r' && conn->head[i + 2] == '\n') {
                end = i + 3;
                break;
            }
        }
        if (end == std::string::npos) {
            // Too long: evhttp refuses it itself.
            if (conn->head.size() >= headLimit) conn->stage = HTTPConnection::Stage::Passive;
            return;
        }
        const size_t used = end - before;
        data += used;
        size -= used;
        OnRequestHead(conn, std::string_view(conn->head.data(), end), size);
        // Cleared, not freed: the next request's head reuses the room.
        conn->head.clear();
    }
}

void OnConnectionInput(evbuffer* buffer, const evbuffer_cb_info* info, void* arg)
{
    HTTPConnection* conn = static_cast<HTTPConnection*>(arg);
    if (info->n_added == 0) return;
    if (conn->stage != HTTPConnection::Stage::Head && conn->stage != HTTPConnection::Stage::Body) return;
    evbuffer_ptr pos;
    if (evbuffer_ptr_set(buffer, &pos, info->orig_size, EVBUFFER_PTR_SET) != 0) return;
    // The new bytes are scanned where they lie; a read fills a few chains at most.
    evbuffer_iovec fixed[8];
    std::vector<evbuffer_iovec> more;
    evbuffer_iovec* vecs = fixed;
    int count = evbuffer_peek(buffer, static_cast<ev_ssize_t>(info->n_added), &pos, fixed, 8);
    if (count > 8) {
        more.resize(static_cast<size_t>(count));
        count = evbuffer_peek(buffer, static_cast<ev_ssize_t>(info->n_added), &pos, more.data(), count);
        vecs = more.data();
    }
    size_t left = info->n_added;
    for (int i = 0; i < count && left > 0; ++i) {
        const size_t take = std::min(left, vecs[i].iov_len);
        ScanConnectionBytes(conn, static_cast<const char*>(vecs[i].iov_base), take);
        left -= take;
    }
}

/** Right after evhttp has taken the connection on: learn its evhttp object and its peer. */
void AttachConnection(evutil_socket_t, short, void* arg)
{
    HTTPConnection* conn = static_cast<HTTPConnection*>(arg);
    bufferevent* bev = conn->bev;
    bufferevent_data_cb readcb = nullptr;
    bufferevent_data_cb writecb = nullptr;
    bufferevent_event_cb eventcb = nullptr;
    void* cbarg = nullptr;
    bufferevent_getcb(bev, &readcb, &writecb, &eventcb, &cbarg);
    if (!readcb || !cbarg) {
        // evhttp let it go already; our reference is the last one.
        ForgetConnection(conn);
        bufferevent_decref(bev);
        return;
    }
    conn->evcon = static_cast<evhttp_connection*>(cbarg);
    assert(evhttp_connection_get_bufferevent(conn->evcon) == bev);
    // A reply larger than the socket takes at once goes in pieces: with Nagle's rule the last
    // piece waits for the client's delayed acknowledgement of the one before, 40 ms each time. The socket
    // is the accepted one by now, and no reply has been written to it yet.
    const evutil_socket_t fd = bufferevent_getfd(bev);
    if (fd >= 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }
    evhttp_connection_set_closecb(conn->evcon, &OnConnectionClosed, conn);
    char* address = nullptr;
    uint16_t port = 0;
    evhttp_connection_get_peer(conn->evcon, &address, &port);
    if (address) conn->peer = ParseHTTPEndpoint(address, port);
    // The first request's time runs from the accept.
    ArmDeadline(conn);
    bufferevent_decref(bev);
}

bufferevent* NewConnection(event_base* base, void*)
{
    bufferevent* bev = bufferevent_socket_new(base, -1, BEV_OPT_CLOSE_ON_FREE);
    if (!bev) return nullptr;
    // In pieces of 16 KiB, libevent's own, a block in hex took a dozen writes, each with its
    // turn of the loop and the client's wake-up; a reply goes out in one as far as the socket
    // takes it.
    bufferevent_set_max_single_write(bev, MAX_SINGLE_WRITE);
    std::unique_ptr<HTTPConnection> conn(new HTTPConnection());
    conn->id = nextConnectionId++;
    conn->bev = bev;
    conn->deadline = evtimer_new(base, &OnRequestDeadline, conn.get());
    conn->refusalTimer = evtimer_new(base, &SendRefusalAndClose, conn.get());
    assert(conn->deadline && conn->refusalTimer);
    evbuffer_add_cb(bufferevent_get_input(bev), &OnConnectionInput, conn.get());
    // Held until AttachConnection runs, so the object is still there then whatever evhttp did.
    bufferevent_incref(bev);
    const timeval now{0, 0};
    event_base_once(base, -1, EV_TIMEOUT, &AttachConnection, conn.get(), &now);
    connections[bev] = std::move(conn);
    openConnections = static_cast<int>(connections.size());
    if (static_cast<int>(connections.size()) >= maxConnections) SetListening(false);
    return bev;
}

void DropConnectionById(evutil_socket_t, short, void* arg)
{
    const uint64_t id = reinterpret_cast<uintptr_t>(arg);
    for (const auto& entry : connections) {
        if (entry.second->id == id) {
            DropConnection(entry.second.get());
            return;
        }
    }
}

/** evhttp keeps a tunnel request's connection open after the reply; this one is closed once it is sent. */
void OnTunnelRefusalComplete(evhttp_request*, void* arg)
{
    --requestsInFlight;
    // Not from inside evhttp's completion, which still uses the connection.
    const timeval now{0, 0};
    event_base_once(serverEventBase, -1, EV_TIMEOUT, &DropConnectionById, arg, &now);
}

HTTPConnection* ConnectionOf(evhttp_request* req)
{
    evhttp_connection* evcon = evhttp_request_get_connection(req);
    if (!evcon) return nullptr;
    auto it = connections.find(evhttp_connection_get_bufferevent(evcon));
    return it == connections.end() ? nullptr : it->second.get();
}

HTTPRefusal ScreenRequest(const HTTPRequestHead& head, bool& trusted)
{
    trusted = false;
    HTTPRefusal refusal;
    if (!IsPeerAllowed(head.peer.address)) {
        refusal.status = 403;
        return refusal;
    }
    if (head.method == HTTPMethod::Other) {
        refusal.status = 405;
        return refusal;
    }
    HTTPPathRoute route;
    if (!FindRoute(head.uri, route)) {
        refusal.status = 404;
        return refusal;
    }
    if (!route.gate) return refusal;
    refusal = route.gate(head);
    trusted = refusal.status == 0;
    return refusal;
}

/** A refusal answered after its pause on the event thread; the request waits here, not in the queue. */
struct DelayedRefusal {
    std::unique_ptr<HTTPRequest> request;
    HTTPRefusal refusal;
    event* timer = nullptr;
};
std::vector<DelayedRefusal*> delayedRefusals;

void AnswerRefusal(HTTPRequest& request, const HTTPRefusal& refusal)
{
    for (const auto& header : refusal.headers) request.AddReplyHeader(header.first, header.second);
    request.SendReply(refusal.status, refusal.body);
}

void FireDelayedRefusal(evutil_socket_t, short, void* arg)
{
    DelayedRefusal* delayed = static_cast<DelayedRefusal*>(arg);
    AnswerRefusal(*delayed->request, delayed->refusal);
    delayedRefusals.erase(std::find(delayedRefusals.begin(), delayedRefusals.end(), delayed));
    event_free(delayed->timer);
    delete delayed;
}

HTTPRequestHead HeadOf(evhttp_request* req, HTTPMethod method, const std::string& uri, const CHTTPEndpoint& peer)
{
    HTTPRequestHead head;
    head.method = method;
    head.uri = uri;
    head.peer = peer;
    head.inputHeaders = evhttp_request_get_input_headers(req);
    return head;
}

void HandleHTTPRequest(evhttp_request* req, void*)
{
    HTTPConnection* conn = ConnectionOf(req);
    // Already answered and being closed; evhttp frees the request with the connection.
    if (conn && conn->stage == HTTPConnection::Stage::Refused) return;
    if (conn) event_del(conn->deadline);

    ++requestsInFlight;
    evhttp_request_set_on_complete_cb(req, &OnRequestComplete, nullptr);
    std::unique_ptr<HTTPRequest> hreq(new HTTPRequest(req));
    // Parsed once when the connection was attached: parsing it per request is a resolver call.
    const CHTTPEndpoint peer = conn && conn->evcon ? conn->peer : hreq->PeerEndpoint();
    if (IsLogCategoryEnabled("http")) {
        LogPrintCategory("http", "Received a %s request for %s from %s\n", MethodText(hreq->Method()), hreq->RequestUri(),
                         peer.ToString());
    }

    if (!IsPeerAllowed(peer.address)) {
        hreq->SendReply(403);
        return;
    }
    if (hreq->Method() == HTTPMethod::Other) {
        // A tunnel request would have the client send raw bytes next: never keep that connection.
        if (evhttp_request_get_command(req) == EVHTTP_REQ_CONNECT) {
            hreq->AddReplyHeader("Connection", "close");
            if (conn) {
                evhttp_request_set_on_complete_cb(req, &OnTunnelRefusalComplete,
                                                  reinterpret_cast<void*>(static_cast<uintptr_t>(conn->id)));
            }
        }
        hreq->SendReply(405);
        return;
    }

    const std::string uri = hreq->RequestUri();
    HTTPPathRoute route;
    if (!FindRoute(uri, route)) {
        hreq->SendReply(404);
        return;
    }
    if (route.gate) {
        const HTTPRefusal refusal = route.gate(HeadOf(req, hreq->Method(), uri, peer));
        if (refusal.status != 0) {
            if (refusal.pauseMs <= 0) {
                AnswerRefusal(*hreq, refusal);
                return;
            }
            DelayedRefusal* delayed = new DelayedRefusal{std::move(hreq), refusal, nullptr};
            delayed->timer = evtimer_new(serverEventBase, &FireDelayedRefusal, delayed);
            assert(delayed->timer);
            delayedRefusals.push_back(delayed);
            timeval tv{static_cast<time_t>(refusal.pauseMs / 1000), static_cast<suseconds_t>((refusal.pauseMs % 1000) * 1000)};
            evtimer_add(delayed->timer, &tv);
            return;
        }
        if (conn && conn->stage != HTTPConnection::Stage::Refused) conn->stage = HTTPConnection::Stage::Trusted;
    }
    HTTPRequest* raw = hreq.get();
    std::unique_ptr<HTTPClosure> item(new HTTPWorkItem(std::move(hreq), uri.substr(route.prefix.size()), route.routeHandler));
    assert(workQueue);
    if (!workQueue->TryPush(item)) {
        // The refused item still owns the request: answer it, then let both go.
        raw->SendReply(500, "Work queue depth exceeded");
        item.reset();
    }
}

void RejectHTTPRequest(evhttp_request* req, void*)
{
    LogPrintCategory("http", "Rejecting request while shutting down\n");
    evhttp_send_error(req, HTTP_SERVUNAVAIL, nullptr);
}

void ForwardLibeventLog(int severity, const char* msg)
{
    const char* category = severity >= EVENT_LOG_WARN ? nullptr : "libevent";
    LogPrintCategory(category, "libevent: %s\n", msg ? msg : "");
}

void StopAccepting()
{
    LockGuard<Mutex> lock(listenMutex);
    for (evhttp_bound_socket* socket : listenSockets) evhttp_del_accept_socket(serverHandle, socket);
    listenSockets.clear();
    evhttp_set_gencb(serverHandle, &RejectHTTPRequest, nullptr);
}

void HaltOnEventThread(int, short, void*)
{
    StopAccepting();
    {
        LockGuard<Mutex> lock(haltMutex);
        haltRan = true;
    }
    haltDone.notify_all();
}

void BreakEventLoop(int, short, void* base)
{
    event_base_loopbreak(static_cast<event_base*>(base));
}

void RunHTTPEventLoop(event_base* base, const std::function<void()>& entryHook)
{
    SetCurrentThreadName("vesk-http");
    if (entryHook) entryHook();
    LogPrintCategory("http", "Entering http event loop\n");
    // Asleep in the kernel whenever there is nothing to do: a reply written on a worker wakes the
    // loop through its event, and the stop breaks it from inside.
    event_base_loop(base, EVLOOP_NO_EXIT_ON_EMPTY);
    LogPrintCategory("http", "Exited http event loop\n");
}

void RunHTTPWorker(WorkQueue<HTTPClosure>* queue)
{
    SetCurrentThreadName("vesk-httpworker");
    queue->WorkerLoop();
}

/** "localhost" and loopback numbers; a name that resolves elsewhere, or the empty host, does not count. */
bool IsLoopbackHost(const std::string& host)
{
    if (host == "localhost") return true;
    CHTTPAddress addr;
    return CHTTPAddress::ParseNumeric(host, addr) && addr.IsLoopback();
}

/**
 * The endpoints to listen on, or false after telling the user why none can be chosen; fDefaults
 * tells whether they are the loopback addresses taken for want of -rpcbind.
 */
bool ChooseEndpoints(std::vector<std::pair<std::string, uint16_t>>& endpoints, bool& fDefaults)
{
    fDefaults = false;
    const int64_t port = GetInt64Option("-rpcport", CurrentBaseParams().nRpcPort);
    if (port < 1 || port > 65535) {
        ShowHTTPStartupError(FormatToString(WindowText("Invalid port specified in -rpcport: '%s' (valid ports are 1 to 65535)"),
                                            GetStringOption("-rpcport", "")));
        return false;
    }
    const uint16_t defaultPort = static_cast<uint16_t>(port);
    const bool allowGiven = HasOption("-rpcallowip");
    const bool bindGiven = HasOption("-rpcbind");

    if (allowGiven && bindGiven) {
        for (const std::string& value : GetMultiOptionValues("-rpcbind")) {
            int bindPort = defaultPort;
            std::string host;
            if (!SplitBindHostPort(value, bindPort, host)) {
                ShowHTTPStartupError(FormatToString(WindowText("Invalid port in -rpcbind: '%s' (valid ports are 1 to 65535)"), value));
                return false;
            }
            if (!IsLoopbackHost(host)) {
                LogPrintCategory(nullptr,
                                 "WARNING: RPC listens on %s, which is not a loopback address: credentials and replies "
                                 "cross the network unencrypted\n",
                                 host.empty() ? std::string("every local address") : host);
            }
            endpoints.emplace_back(host, static_cast<uint16_t>(bindPort));
        }
        return true;
    }
    if (bindGiven) {
        LogPrintCategory(nullptr, "WARNING: option -rpcbind was ignored because -rpcallowip was not specified, refusing "
                                  "to allow everyone to connect\n");
    } else if (allowGiven) {
        // Listening on every interface would put the credentials and the replies on the wire
        // in clear without the user having asked for any address.
        LogPrintCategory(nullptr, "WARNING: -rpcallowip was given without -rpcbind: RPC listens on the loopback "
                                  "addresses only; use -rpcbind to choose the addresses to listen on\n");
    }
    endpoints.emplace_back("::1", defaultPort);
    endpoints.emplace_back("127.0.0.1", defaultPort);
    fDefaults = true;
    return true;
}

/**
 * Binds what it can. With fDefaults (the loopback addresses chosen for want of -rpcbind) a failure
 * other than a machine without that address is also told on the console once some other bind
 * held: vesk-cli asks 127.0.0.1, and a node that lost it to another program looks started.
 */
bool BindEndpoints(const std::vector<std::pair<std::string, uint16_t>>& endpoints, bool fDefaults)
{
    std::vector<std::string> lost;
    {
        LockGuard<Mutex> lock(listenMutex);
        for (const auto& ep : endpoints) {
            LogPrintCategory("http", "Binding RPC on address %s port %i\n", ep.first, ep.second);
            evhttp_bound_socket* bind =
                evhttp_bind_socket_with_handle(serverHandle, ep.first.empty() ? nullptr : ep.first.c_str(), ep.second);
            if (bind) {
                listenSockets.push_back(bind);
                continue;
            }
            const int nError = EVUTIL_SOCKET_ERROR();
            const std::string reason = evutil_socket_error_to_string(nError);
            LogPrintCategory(nullptr, "Binding RPC on address %s port %i failed: %s\n", ep.first, ep.second, reason);
            if (fDefaults && nError != EADDRNOTAVAIL && nError != EAFNOSUPPORT) {
                lost.push_back(FormatToString("%s port %i (%s)", ep.first, ep.second, reason));
            }
        }
        if (listenSockets.empty()) return false;
    }
    for (const std::string& endpoint : lost) {
        g_clientNotifier.ShowMessageBox(
            FormatToString(WindowText("RPC does not listen on %s: clients that ask that address do not reach this node"), endpoint),
            "", ClientNotifier::MSG_WARNING & ~ClientNotifier::MODAL);
    }
    return true;
}

void EnableLibeventThreads()
{
    static std::once_flag once;
    std::call_once(once, [] { evthread_use_pthreads(); });
}

} // namespace

void ShowHTTPStartupError(const std::string& message)
{
    g_clientNotifier.ShowMessageBox(message, "", ClientNotifier::MSG_ERROR);
}

bool SetupHTTPServer()
{
    rpcAllowSubnets.clear();
    CHTTPAddress localhost4, localhost6;
    CHTTPAddress::ParseNumeric("127.0.0.1", localhost4);
    CHTTPAddress::ParseNumeric("::1", localhost6);
    rpcAllowSubnets.push_back(CHTTPSubnet(localhost4, 8));
    rpcAllowSubnets.push_back(CHTTPSubnet(localhost6));
    for (const std::string& entry : GetMultiOptionValues("-rpcallowip")) {
        CHTTPSubnet subnet;
        if (!ParseHTTPSubnet(entry, subnet)) {
            ShowHTTPStartupError(FormatToString(
                "Invalid -rpcallowip subnet specification: %s. Valid are a single IP (e.g. 1.2.3.4), a network/netmask "
                "(e.g. 1.2.3.4/255.255.255.0) or a network/CIDR (e.g. 1.2.3.4/24).",
                entry));
            return false;
        }
        rpcAllowSubnets.push_back(subnet);
    }
    std::string allowed;
    for (const CHTTPSubnet& subnet : rpcAllowSubnets) allowed += subnet.ToString() + " ";
    LogPrintCategory("http", "Allowing HTTP connections from: %s\n", allowed);

    if (GetBoolOption("-rpcssl", false)) {
        ShowHTTPStartupError("SSL mode for RPC (-rpcssl) is no longer supported.");
        return false;
    }

    std::vector<std::pair<std::string, uint16_t>> endpoints;
    bool fDefaultEndpoints = false;
    if (!ChooseEndpoints(endpoints, fDefaultEndpoints)) return false;

    event_set_log_callback(&ForwardLibeventLog);
    event_enable_debug_logging(IsLogCategoryEnabled("libevent") ? EVENT_DBG_ALL : EVENT_DBG_NONE);
    EnableLibeventThreads();

    // Timers on the fine monotonic clock: on the coarse one a refusal's pause could end up to a
    // clock tick before its time.
    event_config* config = event_config_new();
    event_base* base = nullptr;
    if (config) {
        event_config_set_flag(config, EVENT_BASE_FLAG_PRECISE_TIMER);
        base = event_base_new_with_config(config);
        event_config_free(config);
    }
    if (!base) {
        LogPrintCategory(nullptr, "Couldn't create an event_base: exiting\n");
        return false;
    }
    evhttp* http = evhttp_new(base);
    if (!http) {
        LogPrintCategory(nullptr, "couldn't create evhttp. Exiting.\n");
        event_base_free(base);
        return false;
    }
    requestTimeoutSeconds = static_cast<int>(
        std::clamp<int64_t>(GetInt64Option("-rpcservertimeout", DEFAULT_HTTP_SERVER_TIMEOUT), 1, 24 * 3600));
    maxConnections = static_cast<int>(std::clamp<int64_t>(
        GetInt64Option("-rpcmaxconnections", DEFAULT_HTTP_MAX_CONNECTIONS), 1, MAX_HTTP_MAX_CONNECTIONS));
    {
        LockGuard<Mutex> lock(listenMutex);
        listenPaused = false;
    }
    evhttp_set_timeout(http, requestTimeoutSeconds);
    evhttp_set_max_headers_size(http, MAX_HTTP_HEADERS_SIZE);
    evhttp_set_max_body_size(http, MAX_HTTP_BODY_SIZE);
    // Every method reaches the callback, which answers those it does not serve with 405.
    evhttp_set_allowed_methods(http, EVHTTP_REQ_GET | EVHTTP_REQ_POST | EVHTTP_REQ_HEAD | EVHTTP_REQ_PUT |
                                         EVHTTP_REQ_DELETE | EVHTTP_REQ_OPTIONS | EVHTTP_REQ_TRACE |
                                         EVHTTP_REQ_CONNECT | EVHTTP_REQ_PATCH);
    evhttp_set_gencb(http, &HandleHTTPRequest, nullptr);
    evhttp_set_bevcb(http, &NewConnection, nullptr);

    serverHandle = http;
    if (!BindEndpoints(endpoints, fDefaultEndpoints)) {
        LogPrintCategory(nullptr, "Unable to bind any endpoint for RPC server\n");
        // The log may be nowhere the user looks: the addresses go to the error stream too.
        std::string tried;
        for (const auto& ep : endpoints) {
            if (!tried.empty()) tried += ", ";
            tried += ep.first.find(':') != std::string::npos ? "[" + ep.first + "]" : ep.first.empty() ? "*" : ep.first;
            tried += ":" + std::to_string(ep.second);
        }
        ShowHTTPStartupError(FormatToString(WindowText("Cannot listen for RPC on %s (is another node using the port? "
                                                       "-rpcport and -rpcbind choose others)"),
                                            tried));
        evhttp_free(http);
        event_base_free(base);
        serverHandle = nullptr;
        return false;
    }
    replyEvent = event_new(base, -1, 0, &SendPendingReplies, nullptr);
    assert(replyEvent);
    stopEvent = event_new(base, -1, 0, &BreakEventLoop, base);
    assert(stopEvent);
    haltEvent = event_new(base, -1, 0, &HaltOnEventThread, nullptr);
    assert(haltEvent);
    LogPrintCategory("http", "Initialized HTTP server\n");

    const int depth = static_cast<int>(std::clamp<int64_t>(GetInt64Option("-rpcworkqueue", DEFAULT_HTTP_WORKQUEUE), 1, MAX_HTTP_WORKQUEUE));
    LogPrintCategory(nullptr, "HTTP: creating work queue of depth %d\n", depth);
    workQueue.reset(new WorkQueue<HTTPClosure>(static_cast<size_t>(depth)));

    serverEventBase = base;
    return true;
}

bool LaunchHTTPServer()
{
    LogPrintCategory("http", "Starting HTTP server\n");
    const int threads = static_cast<int>(std::clamp<int64_t>(GetInt64Option("-rpcthreads", DEFAULT_HTTP_THREADS), 1, MAX_HTTP_THREADS));
    LogPrintCategory(nullptr, "HTTP: starting %d worker threads\n", threads);
    eventThread = std::thread(&RunHTTPEventLoop, serverEventBase, eventLoopEntryHook);
    for (int i = 0; i < threads; ++i) workerThreads.emplace_back(&RunHTTPWorker, workQueue.get());
    return true;
}

void HaltHTTPServer()
{
    LogPrintCategory("http", "Interrupting HTTP server\n");
    if (serverHandle) {
        if (eventThread.joinable()) {
            // The loop may not have started yet: the event waits in the base until it does.
            UniqueLock lock(haltMutex);
            haltRan = false;
            event_active(haltEvent, 0, 0);
            while (!haltRan) lock.Wait(haltDone);
        } else {
            StopAccepting();
        }
    }
    if (workQueue) workQueue->StopRunning();
}

void TearDownHTTPServer()
{
    LogPrintCategory("http", "Stopping HTTP server\n");
    if (workQueue) {
        LogPrintCategory("http", "Waiting for HTTP worker threads to exit\n");
        workQueue->WaitForWorkers();
        for (std::thread& t : workerThreads) t.join();
        workerThreads.clear();
        workQueue.reset();
    }
    if (serverEventBase) {
        LogPrintCategory("http", "Waiting for HTTP event thread to exit\n");
        if (eventThread.joinable()) {
            // The workers are gone, so every reply is scheduled; give them time to be written.
            const int64_t deadline = GetClockMilliseconds() + 2000;
            while (requestsInFlight > 0 && GetClockMilliseconds() < deadline) SleepMilliseconds(5);
            if (requestsInFlight > 0)
                LogPrintCategory(nullptr, "HTTP event loop did not exit within allotted time, sending loopbreak\n");
            event_active(stopEvent, 0, 0);
            eventThread.join();
        }
        requestsInFlight = 0;
    }
    // Refusals still waiting for their pause are answered now; their requests belong to connections
    // that evhttp_free is about to close.
    for (DelayedRefusal* delayed : delayedRefusals) {
        AnswerRefusal(*delayed->request, delayed->refusal);
        event_free(delayed->timer);
        delete delayed;
    }
    delayedRefusals.clear();
    if (serverHandle) {
        // Closes every connection; each one's close callback forgets it.
        evhttp_free(serverHandle);
        serverHandle = nullptr;
    }
    // Left only by connections evhttp let go of before they were attached.
    while (!connections.empty()) {
        HTTPConnection* conn = connections.begin()->second.get();
        bufferevent* bev = conn->bev;
        ForgetConnection(conn);
        bufferevent_decref(bev);
    }
    if (replyEvent) {
        event_free(replyEvent);
        replyEvent = nullptr;
    }
    if (stopEvent) {
        event_free(stopEvent);
        stopEvent = nullptr;
    }
    if (haltEvent) {
        event_free(haltEvent);
        haltEvent = nullptr;
    }
    {
        LockGuard<Mutex> lock(replyMutex);
        pendingReplies.clear();
        spentReplies.clear();
        spentBodies.clear();
    }
    if (serverEventBase) {
        event_base_free(serverEventBase);
        serverEventBase = nullptr;
    }
    LogPrintCategory("http", "Stopped HTTP server\n");
}

void SetHTTPEventLoopEntryHook(const std::function<void()>& hook)
{
    eventLoopEntryHook = hook;
}

void AddHTTPRoute(const std::string& prefix, bool exactMatch, const HTTPRequestHandler& handler, const HTTPRequestGate& gate)
{
    LogPrintCategory("http", "Registering HTTP handler for %s (exactmatch %d)\n", prefix, exactMatch ? 1 : 0);
    LockGuard<Mutex> lock(routesMutex);
    pathRoutes.push_back(HTTPPathRoute{prefix, exactMatch, handler, gate});
}

int HTTPOpenConnections()
{
    return openConnections;
}

std::pair<bool, std::string> HTTPRequestHead::FindHeader(const std::string& name) const
{
    for (const auto& header : headers)
        if (EqualIgnoringCase(header.first, name)) return std::make_pair(true, header.second);
    if (inputHeaders) {
        if (const char* value = evhttp_find_header(inputHeaders, name.c_str())) return std::make_pair(true, std::string(value));
    }
    return std::make_pair(false, std::string());
}

void RemoveHTTPRoute(const std::string& prefix, bool exactMatch)
{
    LockGuard<Mutex> lock(routesMutex);
    for (auto it = pathRoutes.begin(); it != pathRoutes.end(); ++it) {
        if (it->prefix == prefix && it->exactMatch == exactMatch) {
            LogPrintCategory("http", "Unregistering HTTP handler for %s (exactmatch %d)\n", prefix, exactMatch ? 1 : 0);
            pathRoutes.erase(it);
            return;
        }
    }
}

event_base* EventBase()
{
    return serverEventBase;
}

std::vector<CHTTPEndpoint> HTTPListenEndpoints()
{
    std::vector<CHTTPEndpoint> result;
    LockGuard<Mutex> lock(listenMutex);
    for (evhttp_bound_socket* socket : listenSockets) {
        sockaddr_storage ss;
        socklen_t len = sizeof(ss);
        if (getsockname(evhttp_bound_socket_get_fd(socket), reinterpret_cast<sockaddr*>(&ss), &len) != 0) continue;
        char host[64];
        uint16_t port = 0;
        if (ss.ss_family == AF_INET) {
            const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(&ss);
            evutil_inet_ntop(AF_INET, &sin->sin_addr, host, sizeof(host));
            port = ntohs(sin->sin_port);
        } else if (ss.ss_family == AF_INET6) {
            const sockaddr_in6* sin6 = reinterpret_cast<const sockaddr_in6*>(&ss);
            evutil_inet_ntop(AF_INET6, &sin6->sin6_addr, host, sizeof(host));
            port = ntohs(sin6->sin6_port);
        } else {
            continue;
        }
        result.push_back(ParseHTTPEndpoint(host, port));
    }
    return result;
}

// ---- HTTPLoopEvent ---------------------------------------------------------------------

HTTPLoopEvent::HTTPLoopEvent(event_base* base, bool deleteAfterFireIn, const std::function<void()>& handlerIn)
    : deleteAfterFire(deleteAfterFireIn), handler(handlerIn)
{
    ev = event_new(base, -1, 0, &HTTPLoopEvent::Fire, this);
    assert(ev);
}

HTTPLoopEvent::~HTTPLoopEvent()
{
    event_free(ev);
}

void HTTPLoopEvent::Schedule(int64_t seconds, int64_t microseconds)
{
    if (seconds == 0 && microseconds == 0) {
        event_active(ev, 0, 0);
    } else {
        timeval tv;
        tv.tv_sec = static_cast<time_t>(seconds);
        tv.tv_usec = static_cast<suseconds_t>(microseconds);
        evtimer_add(ev, &tv);
    }
}

void HTTPLoopEvent::Fire(int, short, void* self)
{
    HTTPLoopEvent* e = static_cast<HTTPLoopEvent*>(self);
    e->handler();
    if (e->deleteAfterFire) delete e;
}

// ---- HTTPRequest -----------------------------------------------------------------------

HTTPRequest::HTTPRequest(evhttp_request* reqIn) : req(reqIn), replySent(false), bodyConsumed(false) {}

HTTPRequest::~HTTPRequest()
{
    if (!replySent) {
        LogPrintCategory(nullptr, "%s: Unhandled request\n", "~HTTPRequest");
        SendReply(500, "Unhandled request");
    }
}

std::string HTTPRequest::ConsumeBody()
{
    if (bodyConsumed || !req) return "";
    bodyConsumed = true;
    evbuffer* buf = evhttp_request_get_input_buffer(req);
    if (!buf) return "";
    const size_t size = evbuffer_get_length(buf);
    if (size == 0) return "";
    // Copied, not drained: the buffer's memory came from the event thread and goes back there
    // with the request, instead of being freed here into that thread's heap while it allocates.
    std::string body(size, '\0');
    evbuffer_copyout(buf, &body[0], size);
    return body;
}

std::pair<bool, std::string> HTTPRequest::FindHeader(const std::string& name) const
{
    const evkeyvalq* headers = evhttp_request_get_input_headers(req);
    assert(headers);
    const char* value = evhttp_find_header(headers, name.c_str());
    if (value) return std::make_pair(true, std::string(value));
    return std::make_pair(false, std::string());
}

std::string HTTPRequest::RequestUri() const
{
    return evhttp_request_get_uri(req);
}

CHTTPEndpoint HTTPRequest::PeerEndpoint() const
{
    evhttp_connection* con = evhttp_request_get_connection(req);
    if (!con) return CHTTPEndpoint();
    char* address = nullptr;
    uint16_t port = 0;
    evhttp_connection_get_peer(con, &address, &port);
    if (!address) return CHTTPEndpoint();
    return ParseHTTPEndpoint(address, port);
}

HTTPMethod HTTPRequest::Method() const
{
    switch (evhttp_request_get_command(req)) {
    case EVHTTP_REQ_GET: return HTTPMethod::Get;
    case EVHTTP_REQ_POST: return HTTPMethod::Post;
    case EVHTTP_REQ_HEAD: return HTTPMethod::Head;
    case EVHTTP_REQ_PUT: return HTTPMethod::Put;
    default: return HTTPMethod::Other;
    }
}

void HTTPRequest::AddReplyHeader(const std::string& name, const std::string& value)
{
    assert(!replySent);
    replyHeaders.emplace_back(name, value);
}

void HTTPRequest::SendReply(int status, const std::string& body)
{
    SendReply(status, std::string(body));
}

void HTTPRequest::SendReply(int status, std::string&& body)
{
    SendFramedReply(status, std::string(), std::move(body), std::string());
}

void HTTPRequest::SendFramedReply(int status, std::string&& head, std::string&& text, std::string&& tail)
{
    assert(!replySent && req);
    assert(replyEvent);
    PendingReply reply{req, status, std::move(replyHeaders), std::move(text), std::move(head), std::move(tail)};
    replyHeaders.clear();
    bool first;
    std::vector<PendingReply> spent;
    std::vector<std::string> spentText;
    {
        LockGuard<Mutex> lock(replyMutex);
        first = pendingReplies.empty();
        pendingReplies.push_back(std::move(reply));
        spent.swap(spentReplies);
        spentText.swap(spentBodies);
    }
    // Also on the event thread itself: the reply leaves at the loop's next turn.
    if (first) event_active(replyEvent, 0, 0);
    replySent = true;
    req = nullptr;
}
