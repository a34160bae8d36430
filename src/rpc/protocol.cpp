#include <rpc/protocol.h>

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
