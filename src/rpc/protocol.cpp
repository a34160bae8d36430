#include <rpc/protocol.h>

#include <cstdint>
#include <cstring>

#include <util/args.h>
#include <util/cleanse.h>
#include <util/datadir.h>
#include <util/files.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/strencodings.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fstream>
#include <utility>
#include <vector>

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
 *  0x7f on, no quote and no backslash. Sixty-four bytes at a time, as hex texts run to megabytes. */
bool NeedsNoEscape(const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
#if defined(__SSE2__)
    // Plus one and taken as signed, 0x7f and the bytes from 0x80 on fall below 0x21 with those
    // below 0x20: one comparison for the three.
    const __m128i one = _mm_set1_epi8(1);
    const __m128i limit = _mm_set1_epi8(0x21);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const auto bad = [&](const char* at) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_or_si128(_mm_cmpgt_epi8(limit, _mm_add_epi8(w, one)),
                            _mm_or_si128(_mm_cmpeq_epi8(w, quote), _mm_cmpeq_epi8(w, backslash)));
    };
    for (; left >= 64; left -= 64, p += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(bad(p), bad(p + 16)), _mm_or_si128(bad(p + 32), bad(p + 48)));
        if (_mm_movemask_epi8(any) != 0) return false;
    }
    for (; left >= 16; left -= 16, p += 16) {
        if (_mm_movemask_epi8(bad(p)) != 0) return false;
    }
#endif
    for (; left > 0; --left, ++p) {
        const unsigned char u = static_cast<unsigned char>(*p);
        if (u < 0x20 || u == '"' || u == '\\' || u >= 0x7f) return false;
    }
    return true;
}

/** The text PlainTextValue vouched for last on this thread, by its memory and length. */
struct VouchedText {
    const char* data = nullptr;
    size_t size = 0;
};
thread_local VouchedText vouchedText;

/** Whether the text is the one vouched for; the vouching is used up either way. */
bool TakeVouching(const std::string& text)
{
    const bool same = vouchedText.data == text.data() && vouchedText.size == text.size();
    vouchedText = VouchedText();
    return same;
}

/** A text as the library writes it: plain text as it is, any other through the library. */
void AppendJSONText(std::string& out, const std::string& text)
{
    if (NeedsNoEscape(text)) {
        out += '"';
        out += text;
        out += '"';
    } else {
        out += UniValue(text).write();
    }
}
} // namespace

void AppendCompactJSON(std::string& out, const UniValue& value)
{
    switch (value.getType()) {
    case UniValue::VNULL: out += "null"; return;
    case UniValue::VBOOL: out += value.isTrue() ? "true" : "false"; return;
    case UniValue::VNUM: out += value.getValStr(); return;
    case UniValue::VSTR: AppendJSONText(out, value.getValStr()); return;
    case UniValue::VARR: {
        out += '[';
        bool first = true;
        for (const UniValue& element : value.getValues()) {
            if (!first) out += ',';
            first = false;
            AppendCompactJSON(out, element);
        }
        out += ']';
        return;
    }
    case UniValue::VOBJ: {
        out += '{';
        const std::vector<std::string>& keys = value.getKeys();
        const std::vector<UniValue>& values = value.getValues();
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i > 0) out += ',';
            AppendJSONText(out, keys[i]);
            out += ':';
            AppendCompactJSON(out, values[i]);
        }
        out += '}';
        return;
    }
    }
}

bool FrameJSONRPCTextReply(const UniValue& result, const UniValue& id, std::string& head, std::string& tail)
{
    if (!result.isStr()) return false;
    // Checked before the scan, so that the vouching is used up on every framing.
    const bool vouched = TakeVouching(result.get_str());
    if (!vouched && !NeedsNoEscape(result.get_str())) return false;
    head = "{\"result\":\"";
    tail = "\",\"error\":null,\"id\":" + id.write() + "}\n";
    return true;
}

std::string FormatJSONRPCReply(const UniValue& result, const UniValue& error, const UniValue& id)
{
    // A text result (a block or transaction in hex, hundreds of kilobytes) would be copied into
    // the reply object and then escaped byte by byte; plain text goes straight into the same bytes.
    std::string head, tail;
    if (error.isNull() && FrameJSONRPCTextReply(result, id, head, tail)) {
        const std::string& text = result.get_str();
        std::string reply;
        reply.reserve(head.size() + text.size() + tail.size());
        reply.append(head).append(text).append(tail);
        return reply;
    }
    if (error.isNull()) {
        // The reply object would hold a copy of the whole result (every transaction of a verbose
        // block); the same text is written around the result's own.
        std::string reply = "{\"result\":";
        AppendCompactJSON(reply, result);
        reply.append(",\"error\":null,\"id\":").append(id.write()).append("}\n");
        return reply;
    }
    std::string reply = BuildJSONRPCReply(result, error, id).write();
    reply += '\n';
    return reply;
}

std::string TakeText(UniValue& value)
{
    std::string text;
    // The value is not const; only its accessor is.
    if (value.isStr()) text.swap(const_cast<std::string&>(value.get_str()));
    return text;
}

UniValue TextValue(std::string&& text)
{
    UniValue value(UniValue::VSTR);
    // The value is not const; only its accessor is.
    const_cast<std::string&>(value.get_str()).swap(text);
    return value;
}

UniValue PlainTextValue(std::string&& text)
{
    UniValue value = TextValue(std::move(text));
    // A short text lives inside the value: a move may take it elsewhere, which costs only the scan.
    vouchedText = VouchedText{value.get_str().data(), value.get_str().size()};
    return value;
}

void ForgetPlainText()
{
    vouchedText = VouchedText();
}

// The containers are not const; only their accessors are. A null value costs no allocation to
// copy in, and is then replaced.
void PushMovedValue(UniValue& array, UniValue&& value)
{
    if (!array.push_back(NullUniValue)) return;
    const_cast<UniValue&>(array.getValues().back()) = std::move(value);
}

void PushMovedKV(UniValue& object, const std::string& key, UniValue&& value)
{
    if (!object.pushKV(key, NullUniValue)) return;
    const_cast<UniValue&>(object[key]) = std::move(value);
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

boost::filesystem::path GetCookieFilePath()
{
    boost::filesystem::path path(GetStringOption("-rpccookiefile", COOKIE_FILE_NAME));
    if (!path.is_absolute()) path = GetDataDirectory(true) / path;
    return path;
}

bool CreateAuthCookie(std::string* cookieOut, std::string* errorOut)
{
    unsigned char secret[32];
    GetRandBytes(secret, sizeof(secret));
    std::string cookie = std::string(COOKIE_USER_NAME) + ":" + ToHex(secret, secret + sizeof(secret));
    WipeMemory(secret, sizeof(secret));

    // A fresh owner-only file, synced and renamed over the old one: truncating in place would keep
    // an existing file's mode and follow a link planted at that name.
    const boost::filesystem::path path = GetCookieFilePath();
    std::vector<char> bytes(cookie.begin(), cookie.end());
    std::string strError;
    const bool fWritten = ReplaceFileDurably(path, bytes, strError);
    WipeMemory(bytes.data(), bytes.size());
    if (!fWritten) {
        LogPrintCategory(nullptr, "%s\n", strError);
        LogPrintCategory(nullptr, "Unable to open cookie authentication file %s for writing\n", path.string());
        if (errorOut) *errorOut = strError;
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
