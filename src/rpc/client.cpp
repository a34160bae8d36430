/*
 * Turns the words of a command line into the JSON parameter array an RPC method receives. The rows
 * below name the positions that hold JSON; at start-up they are loaded into a set, which
 * ConvertRPCParams asks about each word in turn. A listed word is parsed as one JSON value, and an
 * unlisted one is passed on as a string. Nothing here knows the methods themselves, so the rows
 * have to be kept in step with what the handlers read.
 */
#include <rpc/client.h>

#include <stdexcept>

// A position belongs here when its handler reads something other than a string. For
// getaddressamountbyheight the row 0 turns 700 into a number, while the address at position 1 has
// no row and stays text. Without a row a number arrives as a string and get_int throws; with a row
// too many, a bare word such as an address fails to parse. Methods that take only strings need no
// row.
const RPCParamConversion rpcParamConversions[] = {
    {"stop", 0},
    {"setmocktime", 0},
    {"getaddednodeinfo", 0},
    {"setgenerate", 0},
    {"setgenerate", 1},
    {"generate", 0},
    {"getnetworkhashps", 0},
    {"getnetworkhashps", 1},
    {"sendtoaddress", 1},
    {"sendtoaddress", 4},
    {"sendtoaddress", 5},
    {"sendtoaddress", 6},
    {"sendwithlock", 1},
    {"sendwithlock", 2},
    {"zaplocktoaddress", 1},
    {"zaplocktoaddress", 4},
    {"settxfee", 0},
    {"getreceivedbyaddress", 1},
    {"getreceivedbyaddress", 2},
    {"getreceivedbyaccount", 1},
    {"getreceivedbyaccount", 2},
    {"listreceivedbyaddress", 0},
    {"listreceivedbyaddress", 1},
    {"listreceivedbyaddress", 2},
    {"listreceivedbyaddress", 3},
    {"listreceivedbyaccount", 0},
    {"listreceivedbyaccount", 1},
    {"listreceivedbyaccount", 2},
    {"listreceivedbyaccount", 3},
    {"getbalance", 1},
    {"getbalance", 2},
    {"getbalance", 3},
    {"getchaintips", 0},
    {"getchaintips", 1},
    {"getblockhash", 0},
    {"getsuperblockbudget", 0},
    {"move", 2},
    {"move", 3},
    {"sendfrom", 2},
    {"sendfrom", 3},
    {"sendfrom", 4},
    {"listtransactions", 1},
    {"listtransactions", 2},
    {"listtransactions", 3},
    {"listaccounts", 0},
    {"listaccounts", 1},
    {"listaccounts", 2},
    {"walletpassphrase", 1},
    {"walletpassphrase", 2},
    {"getblocktemplate", 0},
    {"listsinceblock", 1},
    {"listsinceblock", 2},
    {"sendmany", 1},
    {"sendmany", 2},
    {"sendmany", 3},
    {"sendmany", 5},
    {"sendmany", 6},
    {"sendmany", 7},
    {"addmultisigaddress", 0},
    {"addmultisigaddress", 1},
    {"createmultisig", 0},
    {"createmultisig", 1},
    {"listunspent", 0},
    {"listunspent", 1},
    {"listunspent", 2},
    {"getblock", 1},
    {"getblockheader", 1},
    {"getblockheaders", 1},
    {"getblockheaders", 2},
    {"gettransaction", 1},
    {"getrawtransaction", 1},
    {"createrawtransaction", 0},
    {"createrawtransaction", 1},
    {"createrawtransaction", 2},
    {"signrawtransaction", 1},
    {"signrawtransaction", 2},
    {"sendrawtransaction", 1},
    {"sendrawtransaction", 2},
    {"fundrawtransaction", 1},
    {"gettxout", 1},
    {"gettxout", 2},
    {"gettxoutproof", 0},
    {"freezeunspent", 0},
    {"freezeunspent", 1},
    {"importprivkey", 2},
    {"importelectrumwallet", 1},
    {"importaddress", 2},
    {"importaddress", 3},
    {"importpubkey", 2},
    {"verifychain", 0},
    {"verifychain", 1},
    {"keypoolrefill", 0},
    {"getrawmempool", 0},
    {"estimatefee", 0},
    {"estimatepriority", 0},
    {"estimatesmartfee", 0},
    {"estimatesmartpriority", 0},
    {"prioritisetransaction", 1},
    {"prioritisetransaction", 2},
    {"setban", 2},
    {"setban", 3},
    {"setnetworkactive", 0},
    {"spork", 1},
    {"voteraw", 1},
    {"voteraw", 5},
    {"getblockhashes", 0},
    {"getblockhashes", 1},
    {"getspentinfo", 0},
    {"getaddresstxids", 0},
    {"getaddressbalance", 0},
    {"getaddressdeltas", 0},
    {"getaddressutxos", 0},
    {"getaddressmempool", 0},
    {"registerapp", 2},
    {"setappauth", 0},
    {"setappauth", 3},
    {"createextenddatatx", 0},
    {"createextenddatatx", 3},
    {"issueasset", 4},
    {"issueasset", 5},
    {"issueasset", 6},
    {"issueasset", 7},
    {"issueasset", 8},
    {"issueasset", 9},
    {"issueasset", 10},
    {"addissueasset", 1},
    {"transferasset", 2},
    {"transferasset", 3},
    {"destoryasset", 1},
    {"putcandy", 1},
    {"putcandy", 2},
    {"getassetidtxids", 1},
    {"getaddrassettxids", 2},
    {"getaddrassetbalance", 2},
    {"getaddressapptxids", 2},
    {"getaddressapptxids", 3},
    {"getapptxids", 1},
    {"getapptxids", 2},
    {"getaddressamountbyheight", 0},
    {"sendmanywithlock", 0},
    {"transfermanyasset", 1},
    {"getassetlocaltxlist", 1},
};

// The count is taken here because sizeof needs the complete array, and the header declares it
// without a bound.
const size_t rpcParamConversionCount = sizeof(rpcParamConversions) / sizeof(rpcParamConversions[0]);

CRPCParamConversionTable::CRPCParamConversionTable(const RPCParamConversion* rows, size_t count)
{
    // Each name is copied into a std::string, so methodName must not be null. A repeated row is
    // ignored by the set, and Size() may then be smaller than count.
    for (size_t i = 0; i < count; ++i)
        members.emplace(rows[i].methodName, rows[i].paramIdx);
}

// The match is exact, letter case included; an unknown method or a position outside the rows is
// simply false.
bool CRPCParamConversionTable::Contains(const std::string& method, int idx) const
{
    return members.count(std::make_pair(method, idx)) != 0;
}

// Filled during static initialization, after the rows above, so static initializers in other
// source files cannot count on it being ready.
const CRPCParamConversionTable rpcParamConversionTable(rpcParamConversions, rpcParamConversionCount);

bool IsJSONParam(const std::string& method, int idx)
{
    return rpcParamConversionTable.Contains(method, idx);
}

UniValue ParseBareJSONValue(const std::string& text)
{
    // Wrapping in brackets lets the reader take scalars and makes "1,2" two elements, which we refuse.
    UniValue wrapper;
    // The size test also refuses an empty word, which reads as an array of no elements. A string
    // must carry its own quotes: abc fails, "abc" in quotes passes.
    if (!wrapper.read(std::string("[") + text + "]") || !wrapper.isArray() || wrapper.size() != 1)
        throw std::runtime_error(std::string("Error parsing JSON:") + text);
    return wrapper[0];
}

UniValue ConvertRPCParams(const std::string& method, const std::vector<std::string>& words)
{
    UniValue params(UniValue::VARR);
    // The index is the position looked up, so words must not include the method name. One word
    // that fails to parse throws out of the loop and no parameters are returned.
    for (size_t i = 0; i < words.size(); ++i) {
        if (IsJSONParam(method, static_cast<int>(i)))
            params.push_back(ParseBareJSONValue(words[i]));
        else
            params.push_back(words[i]);
    }
    return params;
}
