// The floor that the node's RPC server is measured against: libevent's HTTP server answering
// every request at once on its own loop with a fixed JSON reply, no queue, no workers, and
// Nagle's rule off on every connection, as the node has it.
// Usage: http_responder <port> <reply-file>

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

static std::string g_reply;
static bool g_checked = false;

static void Answer(evhttp_request* req, void*)
{
    if (!g_checked) {
        // Accepted sockets inherit the option from the listening one on Linux; said once if not.
        g_checked = true;
        const int fd = bufferevent_getfd(evhttp_connection_get_bufferevent(evhttp_request_get_connection(req)));
        int on = 0;
        socklen_t len = sizeof(on);
        if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) != 0 || !on) std::fprintf(stderr, "TCP_NODELAY is off\n");
    }
    evbuffer* in = evhttp_request_get_input_buffer(req);
    evbuffer_drain(in, evbuffer_get_length(in));
    evhttp_add_header(evhttp_request_get_output_headers(req), "Content-Type", "application/json");
    evbuffer* out = evhttp_request_get_output_buffer(req);
    evbuffer_add(out, g_reply.data(), g_reply.size());
    evhttp_send_reply(req, 200, nullptr, nullptr);
}

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <port> <reply-file>\n", argv[0]);
        return 2;
    }
    std::ifstream f(argv[2], std::ios::binary);
    g_reply.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    event_base* base = event_base_new();
    evhttp* http = evhttp_new(base);
    evhttp_set_gencb(http, &Answer, nullptr);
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
