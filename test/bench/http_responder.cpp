// The floor that the node's RPC server is measured against: libevent's HTTP server answering
// every request at once on its own loop with a fixed JSON reply, no queue, no workers.
// Usage: http_responder <port> <reply-file>

#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

static std::string g_reply;

static void Answer(evhttp_request* req, void*)
{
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
    if (evhttp_bind_socket(http, "127.0.0.1", static_cast<uint16_t>(std::atoi(argv[1]))) != 0) {
        std::fprintf(stderr, "bind failed\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    event_base_dispatch(base);
    return 0;
}
