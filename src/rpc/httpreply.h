#ifndef VESK_RPC_HTTPREPLY_H
#define VESK_RPC_HTTPREPLY_H

// What the program's HTTP clients (the command-line client, the KeePass client) keep of one
// outgoing libevent request.

#include <string>

struct evhttp_request;

struct HttpReply {
    int status = 0; // 0: no answer at all
    std::string body;
};

/** The completion callback of an outgoing request; ctx is the HttpReply to fill. */
void OnHttpRequestDone(evhttp_request* req, void* ctx);

#endif // VESK_RPC_HTTPREPLY_H
