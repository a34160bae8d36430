// The floor that the node's RPC server is measured against: libevent's HTTP server answering
// every request at once on its own loop with a fixed JSON reply, no queue, no workers, and
// Nagle's rule off on every connection, as the node has it.
// With a number of workers, each request instead goes through the node's shape of server: queued
// for a pool of worker threads, its reply made there and handed back to the loop, which sends it.
// Usage: http_responder <port> <reply-file> [workers]

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>
#include <event2/thread.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

static std::string g_reply;
static bool g_checked = false;

// Worker mode: requests one way, made replies the other, each under its own lock.
static std::mutex g_workLock;
static std::condition_variable g_workReady;
static std::deque<evhttp_request*> g_work;
static std::mutex g_replyLock;
static std::vector<evhttp_request*> g_replies;
static event* g_replyEvent = nullptr;

static void CheckNoDelay(evhttp_request* req)
{
    if (!g_checked) {
        // Accepted sockets inherit the option from the listening one on Linux; said once if not.
        g_checked = true;
        const int fd = bufferevent_getfd(evhttp_connection_get_bufferevent(evhttp_request_get_connection(req)));
        int on = 0;
        socklen_t len = sizeof(on);
        if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) != 0 || !on) std::fprintf(stderr, "TCP_NODELAY is off\n");
    }
}

static void MakeReply(evhttp_request* req)
{
    evbuffer* in = evhttp_request_get_input_buffer(req);
    evbuffer_drain(in, evbuffer_get_length(in));
    evhttp_add_header(evhttp_request_get_output_headers(req), "Content-Type", "application/json");
    evbuffer* out = evhttp_request_get_output_buffer(req);
    evbuffer_add(out, g_reply.data(), g_reply.size());
}

static void Answer(evhttp_request* req, void*)
{
    CheckNoDelay(req);
    MakeReply(req);
    evhttp_send_reply(req, 200, nullptr, nullptr);
}

static void Enqueue(evhttp_request* req, void*)
{
    CheckNoDelay(req);
    {
        std::lock_guard<std::mutex> lock(g_workLock);
        g_work.push_back(req);
    }
    g_workReady.notify_one();
}

static void Work()
{
    for (;;) {
        evhttp_request* req;
        {
            std::unique_lock<std::mutex> lock(g_workLock);
            g_workReady.wait(lock, [] { return !g_work.empty(); });
            req = g_work.front();
            g_work.pop_front();
        }
        MakeReply(req);
        bool wake;
        {
            std::lock_guard<std::mutex> lock(g_replyLock);
            wake = g_replies.empty();
            g_replies.push_back(req);
        }
        if (wake) event_active(g_replyEvent, 0, 0);
    }
}

static void SendReplies(evutil_socket_t, short, void*)
{
    std::vector<evhttp_request*> ready;
    {
        std::lock_guard<std::mutex> lock(g_replyLock);
        ready.swap(g_replies);
    }
    for (evhttp_request* req : ready) evhttp_send_reply(req, 200, nullptr, nullptr);
}

int main(int argc, char* argv[])
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <port> <reply-file> [workers]\n", argv[0]);
        return 2;
    }
    const int workers = argc == 4 ? std::atoi(argv[3]) : 0;
    if (workers > 0) evthread_use_pthreads();
    std::ifstream f(argv[2], std::ios::binary);
    g_reply.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    event_base* base = event_base_new();
    evhttp* http = evhttp_new(base);
    evhttp_set_gencb(http, workers > 0 ? &Enqueue : &Answer, nullptr);
    std::vector<std::thread> pool;
    if (workers > 0) {
        g_replyEvent = event_new(base, -1, EV_PERSIST, &SendReplies, nullptr);
        for (int i = 0; i < workers; i++) pool.emplace_back(&Work);
        for (std::thread& t : pool) t.detach();
    }
    evhttp_bound_socket* bound = evhttp_bind_socket_with_handle(http, "127.0.0.1", static_cast<uint16_t>(std::atoi(argv[1])));
    if (!bound) {
        std::fprintf(stderr, "bind failed\n");
        return 1;
    }
    const int one = 1;
    setsockopt(evhttp_bound_socket_get_fd(bound), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    std::printf("ready\n");
    std::fflush(stdout);
    event_base_dispatch(base);
    return 0;
}
