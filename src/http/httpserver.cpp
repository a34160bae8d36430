#include <http/httpserver.h>

#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/logging.h>
#include <util/sync.h>
#include <util/threadnames.h>
#include <util/time.h>
#include <util/ui_interface.h>

#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>
#include <event2/thread.h>
#include <event2/util.h>

#include <sys/socket.h>
#include <netinet/in.h>

#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

struct HTTPPathRoute {
    std::string prefix;
    bool exactMatch;
    HTTPRequestHandler routeHandler;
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
Mutex replyMutex;
std::vector<std::pair<evhttp_request*, int>> pendingReplies GUARDED_BY(replyMutex);
event* replyEvent = nullptr;

void SendPendingReplies(int, short, void*)
{
    // Only the event thread runs this; swapping with a kept list reuses both lists' storage.
    static std::vector<std::pair<evhttp_request*, int>> batch;
    {
        LockGuard<Mutex> lock(replyMutex);
        batch.swap(pendingReplies);
    }
    for (const auto& reply : batch) {
        // A client that went away leaves a request without connection, which libevent frees
        // at once without reporting completion.
        if (!evhttp_request_get_connection(reply.first)) --requestsInFlight;
        evhttp_send_reply(reply.first, reply.second, nullptr, nullptr);
    }
    batch.clear();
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

void HandleHTTPRequest(evhttp_request* req, void*)
{
    ++requestsInFlight;
    evhttp_request_set_on_complete_cb(req, &OnRequestComplete, nullptr);
    std::unique_ptr<HTTPRequest> hreq(new HTTPRequest(req));
    const CHTTPEndpoint peer = hreq->PeerEndpoint();
    if (IsLogCategoryEnabled("http")) {
        LogPrintCategory("http", "Received a %s request for %s from %s\n", MethodText(hreq->Method()), hreq->RequestUri(),
                         peer.ToString());
    }

    if (!IsPeerAllowed(peer.address)) {
        hreq->SendReply(403);
        return;
    }
    if (hreq->Method() == HTTPMethod::Other) {
        hreq->SendReply(405);
        return;
    }

    const std::string uri = hreq->RequestUri();
    bool found = false;
    HTTPPathRoute route;
    {
        LockGuard<Mutex> lock(routesMutex);
        for (const HTTPPathRoute& candidate : pathRoutes) {
            const bool match = candidate.exactMatch ? uri == candidate.prefix
                                                    : uri.compare(0, candidate.prefix.size(), candidate.prefix) == 0;
            if (!match) continue;
            route = candidate;
            found = true;
            break;
        }
    }
    if (found) {
        HTTPRequest* raw = hreq.get();
        std::unique_ptr<HTTPClosure> item(new HTTPWorkItem(std::move(hreq), uri.substr(route.prefix.size()), route.routeHandler));
        assert(workQueue);
        if (!workQueue->TryPush(item)) {
            // The refused item still owns the request: answer it, then let both go.
            raw->SendReply(500, "Work queue depth exceeded");
            item.reset();
        }
        return;
    }
    hreq->SendReply(404);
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

/** The endpoints to listen on, or false after telling the user why none can be chosen. */
bool ChooseEndpoints(std::vector<std::pair<std::string, uint16_t>>& endpoints)
{
    const int64_t port = GetInt64Option("-rpcport", CurrentBaseParams().nRpcPort);
    if (port < 1 || port > 65535) {
        ShowHTTPStartupError(FormatToString("Invalid port specified in -rpcport: '%s' (valid ports are 1 to 65535)",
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
                ShowHTTPStartupError(FormatToString("Invalid port in -rpcbind: '%s' (valid ports are 1 to 65535)", value));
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
    return true;
}

bool BindEndpoints(const std::vector<std::pair<std::string, uint16_t>>& endpoints)
{
    LockGuard<Mutex> lock(listenMutex);
    for (const auto& ep : endpoints) {
        LogPrintCategory("http", "Binding RPC on address %s port %i\n", ep.first, ep.second);
        evhttp_bound_socket* bind =
            evhttp_bind_socket_with_handle(serverHandle, ep.first.empty() ? nullptr : ep.first.c_str(), ep.second);
        if (bind) {
            listenSockets.push_back(bind);
        } else {
            LogPrintCategory(nullptr, "Binding RPC on address %s port %i failed.\n", ep.first, ep.second);
        }
    }
    return !listenSockets.empty();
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
    if (!ChooseEndpoints(endpoints)) return false;

    event_set_log_callback(&ForwardLibeventLog);
    event_enable_debug_logging(IsLogCategoryEnabled("libevent") ? EVENT_DBG_ALL : EVENT_DBG_NONE);
    EnableLibeventThreads();

    event_base* base = event_base_new();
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
    evhttp_set_timeout(http, static_cast<int>(GetInt64Option("-rpcservertimeout", DEFAULT_HTTP_SERVER_TIMEOUT)));
    evhttp_set_max_headers_size(http, MAX_HTTP_HEADERS_SIZE);
    evhttp_set_max_body_size(http, MAX_HTTP_BODY_SIZE);
    evhttp_set_gencb(http, &HandleHTTPRequest, nullptr);

    serverHandle = http;
    if (!BindEndpoints(endpoints)) {
        LogPrintCategory(nullptr, "Unable to bind any endpoint for RPC server\n");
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

    int depth = static_cast<int>(GetInt64Option("-rpcworkqueue", DEFAULT_HTTP_WORKQUEUE));
    if (depth < 1) depth = 1;
    LogPrintCategory(nullptr, "HTTP: creating work queue of depth %d\n", depth);
    workQueue.reset(new WorkQueue<HTTPClosure>(static_cast<size_t>(depth)));

    serverEventBase = base;
    return true;
}

bool LaunchHTTPServer()
{
    LogPrintCategory("http", "Starting HTTP server\n");
    int threads = static_cast<int>(GetInt64Option("-rpcthreads", DEFAULT_HTTP_THREADS));
    if (threads < 1) threads = 1;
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
    if (serverHandle) {
        evhttp_free(serverHandle);
        serverHandle = nullptr;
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

void AddHTTPRoute(const std::string& prefix, bool exactMatch, const HTTPRequestHandler& handler)
{
    LogPrintCategory("http", "Registering HTTP handler for %s (exactmatch %d)\n", prefix, exactMatch ? 1 : 0);
    LockGuard<Mutex> lock(routesMutex);
    pathRoutes.push_back(HTTPPathRoute{prefix, exactMatch, handler});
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

HTTPRequest::HTTPRequest(evhttp_request* reqIn) : req(reqIn), replySent(false) {}

HTTPRequest::~HTTPRequest()
{
    if (!replySent) {
        LogPrintCategory(nullptr, "%s: Unhandled request\n", "~HTTPRequest");
        SendReply(500, "Unhandled request");
    }
}

std::string HTTPRequest::ConsumeBody()
{
    evbuffer* buf = evhttp_request_get_input_buffer(req);
    if (!buf) return "";
    const size_t size = evbuffer_get_length(buf);
    if (size == 0) return "";
    const char* data = reinterpret_cast<const char*>(evbuffer_pullup(buf, static_cast<ev_ssize_t>(size)));
    std::string body(data, size);
    evbuffer_drain(buf, size);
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
    evkeyvalq* headers = evhttp_request_get_output_headers(req);
    assert(headers);
    evhttp_add_header(headers, name.c_str(), value.c_str());
}

void HTTPRequest::SendReply(int status, const std::string& body)
{
    assert(!replySent && req);
    evbuffer* out = evhttp_request_get_output_buffer(req);
    assert(out);
    evbuffer_add(out, body.data(), body.size());
    assert(replyEvent);
    bool first;
    {
        LockGuard<Mutex> lock(replyMutex);
        first = pendingReplies.empty();
        pendingReplies.emplace_back(req, status);
    }
    // Also on the event thread itself: the reply leaves at the loop's next turn.
    if (first) event_active(replyEvent, 0, 0);
    replySent = true;
    req = nullptr;
}
