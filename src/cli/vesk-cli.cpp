// vesk-cli: sends one JSON-RPC command to a running node and prints the reply.

#include <rpc/client.h>
#include <rpc/httpreply.h>
#include <rpc/protocol.h>
#include <util/args.h>
#include <util/chainparamsbase.h>
#include <util/clientversion.h>
#include <util/config.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/process.h>
#include <util/strencodings.h>
#include <util/time.h>
#include <util/translation.h>

#include <univalue.h>

#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>

#include <boost/filesystem/operations.hpp>
#include <boost/thread/exceptions.hpp>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const DEFAULT_RPCCONNECT = "127.0.0.1";
constexpr int DEFAULT_HTTP_CLIENT_TIMEOUT = 900;
const char* const CONFIG_FILE_NAME = "vesk.conf";

/** A failure that -rpcwait retries: the node is not there yet, or still warming up. */
class CConnectionFailed : public std::runtime_error
{
public:
    explicit CConnectionFailed(const std::string& msg, bool fNoCookieIn = false)
        : std::runtime_error(msg), fNoCookie(fNoCookieIn)
    {
    }
    /** No cookie file to read yet. */
    bool fNoCookie;
};

std::string BuildClientHelpText()
{
    std::string usage = FormatHelpGroup(TranslateText("Options:"));
    usage += FormatHelpOption("-?", TranslateText("This help message"));
    usage += FormatHelpOption("-conf=<file>",
                              FormatToString(TranslateText("Specify configuration file (default: %s)").c_str(), CONFIG_FILE_NAME));
    usage += FormatHelpOption("-datadir=<dir>", TranslateText("Specify data directory"));
    usage += FormatHelpOption("-rpcconnect=<ip>",
                              FormatToString(TranslateText("Send commands to node running on <ip> (default: %s)").c_str(),
                                             DEFAULT_RPCCONNECT));
    usage += FormatHelpOption("-rpcport=<port>",
                              FormatToString(TranslateText("Connect to JSON-RPC on <port> (%s)").c_str(), RpcPortDefaultsText()));
    usage += FormatHelpOption("-rpcwait", TranslateText("Wait for RPC server to start"));
    usage += FormatHelpOption("-rpcuser=<user>", TranslateText("Username for JSON-RPC connections"));
    usage += FormatHelpOption("-rpcpassword=<pw>", TranslateText("Password for JSON-RPC connections"));
    usage += FormatHelpOption("-rpcclienttimeout=<n>",
                              FormatToString(TranslateText("Timeout during HTTP requests (default: %d)").c_str(),
                                             DEFAULT_HTTP_CLIENT_TIMEOUT));
    // Last, so that its heading does not take in the options above.
    AppendChainHelpText(usage, true);
    return usage;
}

/** 0 or 1 to exit with, or -1 to go on and send the command. */
int AppInitRPC(int argc, char* argv[])
{
    ParseCommandLineOptions(argc, argv);
    if (argc < 2 || HasOption("-?") || HasOption("-h") || HasOption("-help") || HasOption("-version")) {
        std::string text = TranslateText("Vesk Core RPC client version") + " " + GetFullVersionString() +
                           " | build info: " + GetBuildInfo() + "\n";
        if (!HasOption("-version")) {
            text += "\n" + TranslateText("Usage:") + "\n" + "  vesk-cli [options] <command> [params]  " +
                    TranslateText("Send command to Vesk Core") + "\n" + "  vesk-cli [options] help                " +
                    TranslateText("List commands") + "\n" + "  vesk-cli [options] help <command>      " +
                    TranslateText("Get help for a command") + "\n";
            text += "\n" + BuildClientHelpText();
        }
        std::fprintf(stdout, "%s", text.c_str());
        if (argc < 2) {
            std::fprintf(stderr, "Error: too few parameters\n");
            return 1;
        }
        return 0;
    }
    // A misspelt option would otherwise be dropped and the command sent on the defaults.
    static const std::set<std::string> known{"-?", "-h", "-help", "-version", "-conf", "-datadir", "-testnet", "-regtest",
                                             "-rpcconnect", "-rpcport", "-rpcwait", "-rpcuser", "-rpcpassword",
                                             "-rpccookiefile", "-rpcclienttimeout", "-rpcssl"};
    for (const std::string& name : GivenOptionNames()) {
        if (!known.count(name)) {
            std::fprintf(stderr, "Error: unknown option %s\n", TypedOptionName(name).c_str());
            return 1;
        }
    }
    const bool datadirOnCommandLine = HasOption("-datadir");
    if (datadirOnCommandLine && !boost::filesystem::is_directory(GetDataDirectory(false))) {
        const std::string given = GetStringOption("-datadir", "");
        std::fprintf(stderr, "Error: Specified data directory \"%s\" %s.\n", given.c_str(),
                     UnusableDataDirectoryReason(given).c_str());
        return 1;
    }
    try {
        ReadConfigurationFile();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error reading configuration file: %s\n", e.what());
        return 1;
    }
    if (!datadirOnCommandLine && !boost::filesystem::is_directory(GetDataDirectory(false))) {
        const std::string given = GetStringOption("-datadir", "");
        std::fprintf(stderr, "Error: Specified data directory \"%s\" from config file %s.\n", given.c_str(),
                     UnusableDataDirectoryReason(given).c_str());
        return 1;
    }
    try {
        SelectBaseChain(ChainNameFromOptions());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
    if (GetBoolOption("-rpcssl", false)) {
        std::fprintf(stderr, "Error: SSL mode for RPC (-rpcssl) is no longer supported.\n");
        return 1;
    }
    std::string optionError;
    if (!CheckIntegerOptions({"-rpcport", "-rpcclienttimeout"}, optionError)) {
        std::fprintf(stderr, "Error: %s\n", optionError.c_str());
        return 1;
    }
    return -1;
}

/** Frees the libevent objects of one exchange whichever way it ends. */
struct HttpExchange {
    event_base* base = nullptr;
    evhttp_connection* conn = nullptr;
    ~HttpExchange()
    {
        if (conn) evhttp_connection_free(conn);
        if (base) event_base_free(base);
    }
};

uint16_t RpcPortFromOptions()
{
    const int64_t port = GetInt64Option("-rpcport", CurrentBaseParams().nRpcPort);
    // Taking the low 16 bits would quietly talk to some other port.
    if (port < 1 || port > 65535)
        throw std::runtime_error(FormatToString("Invalid port specified in -rpcport: '%s' (valid ports are 1 to 65535)",
                                                GetStringOption("-rpcport", "")));
    return static_cast<uint16_t>(port);
}

UniValue PostRPCRequest(const std::string& method, const UniValue& params)
{
    const std::string host = GetStringOption("-rpcconnect", DEFAULT_RPCCONNECT);
    const uint16_t port = RpcPortFromOptions();

    HttpExchange ex;
    ex.base = event_base_new();
    if (!ex.base) throw std::runtime_error("cannot create event_base");
    ex.conn = evhttp_connection_base_new(ex.base, nullptr, host.c_str(), port);
    if (!ex.conn) throw std::runtime_error("create connection failed");
    evhttp_connection_set_timeout(ex.conn, static_cast<int>(GetInt64Option("-rpcclienttimeout", DEFAULT_HTTP_CLIENT_TIMEOUT)));

    HttpReply reply;
    evhttp_request* req = evhttp_request_new(&OnHttpRequestDone, &reply);
    if (!req) throw std::runtime_error("create http request failed");

    std::string credentials;
    const bool fromCookie = GetStringOption("-rpcpassword", "").empty();
    if (fromCookie) {
        if (!ReadAuthCookie(&credentials)) {
            evhttp_request_free(req);
            // A node that is starting writes its cookie as its RPC server comes up: waited for like the server.
            if (GetBoolOption("-rpcwait", false)) throw CConnectionFailed("no authentication cookie yet", true);
            throw std::runtime_error(FormatToString(
                TranslateText("Could not locate RPC credentials. No authentication cookie could be found, and no "
                              "rpcpassword is set in the configuration file (%s)")
                    .c_str(),
                GetConfigFilePath().string()));
        }
    } else {
        credentials = GetStringOption("-rpcuser", "") + ":" + GetStringOption("-rpcpassword", "");
    }

    evkeyvalq* headers = evhttp_request_get_output_headers(req);
    evhttp_add_header(headers, "Host", host.c_str());
    evhttp_add_header(headers, "Connection", "close");
    evhttp_add_header(headers, "Authorization", ("Basic " + EncodeBase64String(credentials)).c_str());

    const std::string body = FormatJSONRPCRequest(method, params, UniValue(1));
    evbuffer_add(evhttp_request_get_output_buffer(req), body.data(), body.size());

    // On failure libevent has freed the request itself.
    if (evhttp_make_request(ex.conn, req, EVHTTP_REQ_POST, "/") != 0)
        throw CConnectionFailed("send http request failed");
    event_base_dispatch(ex.base);

    if (reply.status == 0) throw CConnectionFailed(FormatToString("couldn't connect to server at %s:%u", host, port));
    if (reply.status == 401) {
        // A node that has just started replaced the cookie after this one was read (a stopped
        // node leaves its own behind): -rpcwait tries again with the new one.
        std::string current;
        if (fromCookie && ReadAuthCookie(&current) && current != credentials && GetBoolOption("-rpcwait", false))
            throw CConnectionFailed("the cookie was replaced");
        throw std::runtime_error("incorrect rpcuser or rpcpassword (authorization failed)");
    }
    if (reply.status > 400 && reply.status != 404 && reply.status != 500)
        throw std::runtime_error(FormatToString("server returned HTTP error %d", reply.status));
    if (reply.body.empty()) throw std::runtime_error("no response from server");

    UniValue value;
    if (!value.read(reply.body)) throw std::runtime_error("couldn't parse reply from server");
    const UniValue& object = value.get_obj();
    if (object.empty()) throw std::runtime_error("expected reply to have result, error and id properties");
    return object;
}

/**
 * The node's error code as an exit status. Only the low eight bits of a status reach the
 * caller, so a code that is a multiple of 256 would read as success: those exit with 1.
 */
int ExitCodeForError(int64_t code)
{
    const int64_t magnitude = code < 0 ? -code : code;
    if (magnitude == 0) return 0;
    if (magnitude % 256 == 0 || magnitude > 0x7fffffff) return 1;
    return static_cast<int>(magnitude);
}

int CommandLineRPC(int argc, char* argv[])
{
    std::string text;
    int exitCode = 0;
    try {
        while (argc > 1 && (argv[1][0] == '-' || argv[1][0] == '/')) {
            --argc;
            ++argv;
        }
        if (argc < 2) throw std::runtime_error("too few parameters");
        const std::string method = argv[1];
        const std::vector<std::string> words(&argv[2], &argv[argc]);
        const UniValue params = ConvertRPCParams(method, words);
        const bool wait = GetBoolOption("-rpcwait", false);
        bool fToldCookie = false;

        while (true) {
            try {
                const UniValue reply = PostRPCRequest(method, params);
                const UniValue& result = find_value(reply, "result");
                const UniValue& error = find_value(reply, "error");
                if (!error.isNull()) {
                    const int64_t code = error["code"].get_int64();
                    if (wait && code == RPCERR_IN_WARMUP) throw CConnectionFailed("server in warmup");
                    text = "error: " + error.write();
                    exitCode = ExitCodeForError(code);
                    if (error.isObject()) {
                        const UniValue& codeValue = find_value(error, "code");
                        const UniValue& message = find_value(error, "message");
                        text = codeValue.isNull() ? std::string() : "error code: " + codeValue.getValStr() + "\n";
                        if (message.isStr()) text += "error message:\n" + message.get_str();
                    }
                } else if (result.isNull()) {
                    text = "";
                } else if (result.isStr()) {
                    text = result.get_str();
                } else {
                    text = result.write(2);
                }
                break;
            } catch (const CConnectionFailed& e) {
                if (!wait) throw;
                // A node on another data directory, or one that died starting, never writes it.
                if (e.fNoCookie && !fToldCookie) {
                    std::fprintf(stderr, "Waiting for the node's authentication cookie %s\n",
                                 GetCookieFilePath().string().c_str());
                    fToldCookie = true;
                }
                SleepMilliseconds(1000);
            }
        }
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const std::exception& e) {
        text = std::string("error: ") + e.what();
        exitCode = 1;
    } catch (...) {
        ReportExceptionAndContinue(nullptr, "CommandLineRPC()");
        throw;
    }
    if (!text.empty()) std::fprintf(exitCode == 0 ? stdout : stderr, "%s\n", text.c_str());
    return exitCode;
}

} // namespace

int main(int argc, char* argv[])
{
    PrepareRuntimeEnvironment();
    if (!InitSocketLibrary()) {
        std::fprintf(stderr, "Error: Initializing networking failed\n");
        std::exit(1);
    }

    int ret;
    try {
        ret = AppInitRPC(argc, argv);
    } catch (const std::exception& e) {
        ReportExceptionAndContinue(&e, "AppInitRPC()");
        return 1;
    } catch (...) {
        ReportExceptionAndContinue(nullptr, "AppInitRPC()");
        return 1;
    }
    if (ret != -1) return ret;
    try {
        ret = CommandLineRPC(argc, argv);
    } catch (const std::exception& e) {
        ReportExceptionAndContinue(&e, "CommandLineRPC()");
        ret = 1;
    } catch (...) {
        ReportExceptionAndContinue(nullptr, "CommandLineRPC()");
        ret = 1;
    }
    return ret;
}
