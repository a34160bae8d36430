#include <candy/candystartup.h>
#include <rpc/commands.h>
#include <rpc/protocol.h>
#include <rpc/server.h>

#include <stdexcept>
#include <string>

UniValue resetcandyheight(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("resetcandyheight\n"
                                 "\nRestore address information of latest candy.\n"
                                 "\nResult:\n"
                                 "true: successfully, false: failed\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("resetcandyheight", "") + FormatRpcHelpExample("resetcandyheight", ""));
    std::string error;
    // Every failure is an error reply: the command never answers false.
    if (!ResetCandyHeight(error)) throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, error);
    return true;
}
