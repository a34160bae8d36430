#include <rpc/protocol.h>

#include <util/args.h>
#include <util/cleanse.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/strencodings.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

UniValue BuildJSONRPCError(int code, const std::string& message)
{
    UniValue error(UniValue::VOBJ);
    error.pushKV("code", code);
    error.pushKV("message", message);
    return error;
}

std::string FormatJSONRPCRequest(const std::string& method, const UniValue& params, const UniValue& id)
{
    UniValue request(UniValue::VOBJ);
    request.pushKV("method", method);
    request.pushKV("params", params);
    request.pushKV("id", id);
    return request.write() + "\n";
}

UniValue BuildJSONRPCReply(const UniValue& result, const UniValue& error, const UniValue& id)
{
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("result", error.isNull() ? result : NullUniValue);
    reply.pushKV("error", error);
    reply.pushKV("id", id);
    return reply;
}

std::string FormatJSONRPCReply(const UniValue& result, const UniValue& error, const UniValue& id)
{
    return BuildJSONRPCReply(result, error, id).write() + "\n";
}

UniValue ReadJSONRPCBody(const std::string& body)
{
    UniValue value;
    if (!value.read(body) || !(value.isObject() || value.isArray()))
        throw BuildJSONRPCError(RPCERR_PARSE_ERROR, "Parse error");
    return value;
}

const char* const COOKIE_USER_NAME = "__cookie__";
const char* const COOKIE_FILE_NAME = ".cookie";

namespace {
bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

boost::filesystem::path GetCookieFilePath()
{
    boost::filesystem::path path(GetStringOption("-rpccookiefile", COOKIE_FILE_NAME));
    if (!path.is_absolute()) path = GetDataDirectory(true) / path;
    return path;
}

bool CreateAuthCookie(std::string* cookieOut)
{
    unsigned char secret[32];
    GetRandBytes(secret, sizeof(secret));
    std::string cookie = std::string(COOKIE_USER_NAME) + ":" + ToHex(secret, secret + sizeof(secret));
    WipeMemory(secret, sizeof(secret));

    // A fresh file made owner-only and renamed over the old one: truncating in place would keep
    // an existing file's mode and follow a link planted at that name.
    const boost::filesystem::path path = GetCookieFilePath();
    const std::string tmp = path.string() + ".tmp";
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        LogPrintCategory(nullptr, "Unable to open cookie authentication file %s for writing\n", path.string());
        return false;
    }
    const bool written = WriteAll(fd, cookie);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(tmp.c_str(), path.string().c_str()) != 0) {
        ::unlink(tmp.c_str());
        LogPrintCategory(nullptr, "Unable to open cookie authentication file %s for writing\n", path.string());
        return false;
    }
    LogPrintCategory(nullptr, "Generated RPC authentication cookie %s\n", path.string());
    if (cookieOut) *cookieOut = cookie;
    return true;
}

bool ReadAuthCookie(std::string* cookieOut)
{
    std::ifstream file(GetCookieFilePath().string());
    if (!file.is_open()) return false;
    std::string line;
    std::getline(file, line);
    if (cookieOut) *cookieOut = line;
    return true;
}
