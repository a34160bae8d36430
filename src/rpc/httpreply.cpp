/*
 * Turns one finished libevent request into a plain status and body in the HttpReply behind ctx.
 */
#include <rpc/httpreply.h>

#include <event2/buffer.h>
#include <event2/http.h>

void OnHttpRequestDone(evhttp_request* req, void* ctx)
{
    HttpReply* reply = static_cast<HttpReply*>(ctx);
    // No request: the connection failed or timed out.
    if (!req) {
        reply->status = 0;
        return;
    }
    reply->status = evhttp_request_get_response_code(req);
    evbuffer* buf = evhttp_request_get_input_buffer(req);
    if (buf) {
        const size_t size = evbuffer_get_length(buf);
        // The input buffer may be a chain of separate blocks; the pullup joins them so one assign
        // copies everything.
        const char* data = reinterpret_cast<const char*>(evbuffer_pullup(buf, static_cast<ev_ssize_t>(size)));
        if (data) reply->body.assign(data, size);
        evbuffer_drain(buf, size);
    }
}
