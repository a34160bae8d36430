#include <http/httprpc.h>

#include <crypto/hmac_sha256.h>
#include <http/httpserver.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/tinyformat.h>
#include <util/translation.h>

#include <univalue.h>

#include <cassert>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

/** Runs one RPC timer's function on the HTTP event thread; destroying it cancels a pending one. */
class HTTPRPCTimer : public RPCTimerBase
{
public:
    HTTPRPCTimer(event_base* base, const std::function<void()>& func, int64_t millis) : ev(base, false, func)
    {
        ev.Schedule(static_cast<int32_t>(millis / 1000), (millis % 1000) * 1000);
    }

private:
    HTTPLoopEvent ev;
};

class HTTPRPCTimerInterface : public RPCTimerInterface
{
public:
    explicit HTTPRPCTimerInterface(event_base* baseIn) : base(baseIn) {}
    const char* GetName() override { return "HTTP"; }
    RPCTimerBase* CreateTimer(const std::function<void()>& func, int64_t millis) override
    {
        return new HTTPRPCTimer(base, func, millis);
    }

private:
    event_base* base;
};

// Written once by SetupHTTPRPC before the workers start; only read afterwards.
std::string rpcAuthUserPass;
// The header value a client sends for rpcAuthUserPass, encoded once: most requests present
// exactly this text and need no decoding.
std::string rpcAuthHeader;
std::unique_ptr<HTTPRPCTimerInterface> loopTimerInterface;

void SendJSONRPCErrorReply(HTTPRequest* req, const UniValue& error, const UniValue& id)
{
    int status = 500;
    const int code = error["code"].isNum() ? error["code"].get_int() : 0;
    if (code == RPCERR_INVALID_REQUEST)
        status = 400;
    else if (code == RPCERR_METHOD_NOT_FOUND)
        status = 404;
    const std::string body = FormatJSONRPCReply(NullUniValue, error, id);
    req->AddReplyHeader("Content-Type", "application/json");
    req->SendReply(status, body);
}

/** Splits at every ':' and '$', keeping empty fields. */
std::vector<std::string> SplitAuthEntry(const std::string& entry)
{
    std::vector<std::string> fields(1);
    for (char c : entry) {
        if (c == ':' || c == '$')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

/** How long a client that presented wrong credentials waits for its 401: it slows guessing. */
constexpr int64_t FAILED_AUTH_PAUSE_MS = 250;

HTTPRefusal Unauthorized(int64_t pauseMs)
{
    HTTPRefusal refusal;
    refusal.status = 401;
    refusal.headers.emplace_back("WWW-Authenticate", "Basic realm=\"jsonrpc\"");
    refusal.pauseMs = pauseMs;
    return refusal;
}

} // namespace

/**
 * Method and credentials, checked on the event thread before the body is read, so that a client
 * without the password holds neither memory nor a worker nor a place in the queue. The pause after
 * a wrong password runs on a timer there; it costs the guesser time and the node nothing.
 */
HTTPRefusal ScreenJSONRPCRequest(const HTTPRequestHead& head)
{
    if (head.method != HTTPMethod::Post) {
        HTTPRefusal refusal;
        refusal.status = 405;
        refusal.body = "JSONRPC server handles only POST requests";
        return refusal;
    }
    const std::pair<bool, std::string> auth = head.FindHeader("authorization");
    if (!auth.first) return Unauthorized(0);
    if (!CheckRPCAuthorization(auth.second)) {
        LogPrintCategory(nullptr, "ThreadRPCServer incorrect password attempt from %s\n", head.peer.ToString());
        return Unauthorized(FAILED_AUTH_PAUSE_MS);
    }
    return HTTPRefusal();
}

namespace {

bool HandleJSONRPCRequest(HTTPRequest* req, const std::string&)
{
    // The gate has checked the method and the credentials already; these checks stay for a request
    // that reaches the handler some other way.
    if (req->Method() != HTTPMethod::Post) {
        req->SendReply(405, "JSONRPC server handles only POST requests");
        return false;
    }
    const std::pair<bool, std::string> auth = req->FindHeader("authorization");
    if (!auth.first) {
        req->AddReplyHeader("WWW-Authenticate", "Basic realm=\"jsonrpc\"");
        req->SendReply(401);
        return false;
    }
    if (!CheckRPCAuthorization(auth.second)) {
        LogPrintCategory(nullptr, "ThreadRPCServer incorrect password attempt from %s\n", req->PeerEndpoint().ToString());
        req->AddReplyHeader("WWW-Authenticate", "Basic realm=\"jsonrpc\"");
        req->SendReply(401);
        return false;
    }

    RPCRequest jreq;
    jreq.id = NullUniValue;
    // Scripts parse the answers: English as the daemon gives them, whatever the window's language.
    const UntranslatedTexts english;
    try {
        const std::string body = req->ConsumeBody();
        // Reading a batch into values costs many times its text: too many calls are refused unread.
        const size_t calls = CountBatchElements(body, MAX_RPC_BATCH_CALLS);
        if (calls > MAX_RPC_BATCH_CALLS) {
            throw BuildJSONRPCError(RPCERR_INVALID_REQUEST,
                                    FormatToString("Batch of more than %u calls is too large", MAX_RPC_BATCH_CALLS));
        }
        const UniValue value = ReadJSONRPCBody(body);
        std::string reply;
        if (value.isObject()) {
            jreq.Parse(value);
            UniValue result = rpcCommandTable.Execute(jreq.method, jreq.params);
            std::string head, tail;
            if (FrameJSONRPCTextReply(result, jreq.id, head, tail)) {
                // A large text (a block in hex) leaves as the command wrote it, between the two.
                req->AddReplyHeader("Content-Type", "application/json");
                req->SendFramedReply(200, std::move(head), TakeText(result), std::move(tail));
                return true;
            }
            reply = FormatJSONRPCReply(result, NullUniValue, jreq.id);
        } else if (value.isArray()) {
            reply = ExecuteRPCBatch(value);
        } else {
            throw BuildJSONRPCError(RPCERR_PARSE_ERROR, "Top-level object parse error");
        }
        req->AddReplyHeader("Content-Type", "application/json");
        req->SendReply(200, std::move(reply));
        return true;
    } catch (const UniValue& error) {
        SendJSONRPCErrorReply(req, error, jreq.id);
    } catch (const std::exception& e) {
        SendJSONRPCErrorReply(req, BuildJSONRPCError(RPCERR_PARSE_ERROR, e.what()), jreq.id);
    }
    return false;
}

} // namespace

bool ConstantTimeTextEquals(const std::string& a, const std::string& b)
{
    if (b.empty()) return a.empty();
    size_t acc = a.size() ^ b.size();
    for (size_t i = 0; i < a.size(); ++i) acc |= static_cast<unsigned char>(a[i] ^ b[i % b.size()]);
    return acc == 0;
}

bool CheckRPCAuthEntries(const std::string& user, const std::string& password)
{
    if (!HasOption("-rpcauth")) return false;
    for (const std::string& entry : GetMultiOptionValues("-rpcauth")) {
        const std::vector<std::string> fields = SplitAuthEntry(entry);
        if (fields.size() != 3) continue;
        if (!ConstantTimeTextEquals(fields[0], user)) continue;
        const std::string& salt = fields[1];
        unsigned char mac[CHmacSha256Hasher::OUTPUT_SIZE];
        CHmacSha256Hasher(reinterpret_cast<const unsigned char*>(salt.data()), salt.size())
            .Update(reinterpret_cast<const unsigned char*>(password.data()), password.size())
            .Finish(mac);
        if (ConstantTimeTextEquals(ToHex(mac, mac + sizeof(mac)), fields[2])) return true;
    }
    return false;
}

bool CheckRPCAuthorization(const std::string& headerValue)
{
    if (rpcAuthUserPass.empty()) return false;
    if (ConstantTimeTextEquals(headerValue, rpcAuthHeader)) return true;
    if (headerValue.compare(0, 6, "Basic ") != 0) return false;
    std::string encoded = headerValue.substr(6);
    const size_t first = encoded.find_first_not_of(" \t\r\n\f\v");
    const size_t last = encoded.find_last_not_of(" \t\r\n\f\v");
    encoded = first == std::string::npos ? std::string() : encoded.substr(first, last - first + 1);
    const std::string userPass = DecodeBase64String(encoded);
    if (ConstantTimeTextEquals(userPass, rpcAuthUserPass)) return true;
    const size_t colon = userPass.find(':');
    if (colon == std::string::npos) return false;
    return CheckRPCAuthEntries(userPass.substr(0, colon), userPass.substr(colon + 1));
}

bool SetupHTTPRPC()
{
    LogPrintCategory("rpc", "Starting HTTP RPC server\n");
    if (GetStringOption("-rpcpassword", "").empty()) {
        LogPrintCategory(nullptr, "No rpcpassword set - using random cookie authentication\n");
        std::string strError;
        if (!CreateAuthCookie(&rpcAuthUserPass, &strError)) {
            // The log may be on the same full disk: the reason is in the message itself.
            ShowHTTPStartupError(FormatToString(
                TranslateText("Error: the RPC authentication cookie cannot be written (%s): the RPC server cannot start."),
                strError));
            return false;
        }
    } else {
        LogPrintCategory(nullptr, "Config options rpcuser and rpcpassword will soon be deprecated. Locally-run instances "
                                  "may remove rpcuser to use cookie-based auth, or may be replaced with rpcauth. Please "
                                  "see share/rpcuser for rpcauth auth generation.\n");
        rpcAuthUserPass = GetStringOption("-rpcuser", "") + ":" + GetStringOption("-rpcpassword", "");
    }
    rpcAuthHeader = "Basic " + EncodeBase64String(rpcAuthUserPass);
    AddHTTPRoute("/", true, &HandleJSONRPCRequest, &ScreenJSONRPCRequest);
    assert(EventBase());
    loopTimerInterface.reset(new HTTPRPCTimerInterface(EventBase()));
    AddRPCTimerInterface(loopTimerInterface.get());
    return true;
}

void HaltHTTPRPC()
{
    LogPrintCategory("rpc", "Interrupting HTTP RPC server\n");
}

void TearDownHTTPRPC()
{
    LogPrintCategory("rpc", "Stopping HTTP RPC server\n");
    RemoveHTTPRoute("/", true);
    if (loopTimerInterface) {
        RemoveRPCTimerInterface(loopTimerInterface.get());
        loopTimerInterface.reset();
    }
}
