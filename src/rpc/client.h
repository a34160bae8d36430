#ifndef VESK_RPC_CLIENT_H
#define VESK_RPC_CLIENT_H

#include <univalue.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

/** One parameter position of one method that the command line gives as JSON, not as a string. */
struct RPCParamConversion {
    const char* methodName;
    int paramIdx; // 0-based, over the words after the method name
};

/** The rows in registration order. */
extern const RPCParamConversion rpcParamConversions[];
extern const size_t rpcParamConversionCount;

/** The set of (method, position) pairs built from a list of rows. */
class CRPCParamConversionTable
{
public:
    CRPCParamConversionTable(const RPCParamConversion* rows, size_t count);
    bool Contains(const std::string& method, int idx) const;
    size_t Size() const { return members.size(); }

private:
    std::set<std::pair<std::string, int>> members;
};

extern const CRPCParamConversionTable rpcParamConversionTable;

bool IsJSONParam(const std::string& method, int idx);

/** Any single JSON value, scalars included; throws std::runtime_error "Error parsing JSON:<text>". */
UniValue ParseBareJSONValue(const std::string& text);

/** One element per word: JSON where the table says so, the word as a string elsewhere. */
UniValue ConvertRPCParams(const std::string& method, const std::vector<std::string>& words);

#endif // VESK_RPC_CLIENT_H
