#include <rpc/protocol.h>

#include <cstdint>
#include <cstring>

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

namespace {
/** True when the JSON writer copies every byte of the text as it is: none below 0x20, none from
 *  0x7f on, no quote and no backslash. Eight bytes at a time, as hex texts run to megabytes. */
bool NeedsNoEscape(const std::string& text)
{
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    const char* p = text.data();
    size_t left = text.size();
    for (; left >= 8; left -= 8, p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        // A high bit in (x - k) & ~x marks a byte below k (for bytes under 0x80); a zero byte
        // of w ^ c marks a byte equal to c.
        const uint64_t below20 = (w - ones * 0x20) & ~w;
        const uint64_t from7f = (w + ones * 0x01) | w; // 0x7f turns 0x80; 0x80 and up have it set
        const uint64_t q = w ^ (ones * '"');
        const uint64_t b = w ^ (ones * '\\');
        const uint64_t isQuote = (q - ones) & ~q;
        const uint64_t isBackslash = (b - ones) & ~b;
        if ((below20 | from7f | isQuote | isBackslash) & highs) return false;
    }
    for (; left > 0; --left, ++p) {
        const unsigned char u = static_cast<unsigned char>(*p);
        if (u < 0x20 || u == '"' || u == '\\' || u >= 0x7f) return false;
    }
    return true;
}
} // namespace

std::string FormatJSONRPCReply(const UniValue& result, const UniValue& error, const UniValue& id)
{
    // A text result (a block or transaction in hex, hundreds of kilobytes) would be copied into
    // the reply object and then escaped byte by byte; plain text goes straight into the same bytes.
    if (error.isNull() && result.isStr() && NeedsNoEscape(result.get_str())) {
        const std::string& text = result.get_str();
        const std::string idText = id.write();
        static const char head[] = "{\"result\":\"";
        static const char middle[] = "\",\"error\":null,\"id\":";
        std::string reply;
        reply.reserve(sizeof(head) + text.size() + sizeof(middle) + idText.size() + 2);
        reply.append(head).append(text).append(middle).append(idText).append("}\n");
        return reply;
    }
    std::string reply = BuildJSONRPCReply(result, error, id).write();
    reply += '\n';
    return reply;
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
