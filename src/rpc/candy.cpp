// The candy queries, which need no wallet (the candy scanner keeps the wallet's list), and the
// candy-table reset.

#include <appchain/appregistry.h>
#include <app/names.h>
#include <candy/candyscan.h>
#include <candy/candystartup.h>
#include <candy/candywriter.h>
#include <key/base58.h>
#include <node/chainstate.h>
#include <node/txlookup.h>
#include <rpc/commands.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <storage/blocktree.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

/** The height of the block holding the candy; false while it is in none. */
bool CandyBlockHeight(const COutPoint& candyOut, int32_t& nHeight)
{
    // The block hash decides the answer, not the height: nHeight is overwritten even when the
    // result is false, so a caller must test the result before using it.
    uint256 hashBlock;
    nHeight = GetTransactionBlockHeight(candyOut.hash, &hashBlock);
    return !hashBlock.IsNull();
}

// The amount is a count of the asset's smallest units, so the caller has to pass that same asset's
// decimals for the string to come out right.
UniValue ClaimEntry(const std::string& address, int64_t nAmount, uint8_t decimals)
{
    UniValue entry(UniValue::VOBJ);
    entry.pushKV("veskAddress", address);
    entry.pushKV("candyAmount", FormatAmountString(nAmount, decimals));
    return entry;
}

/** A candy's block time and the claims of the addresses, for a candy below the tip. */
void AppendCandyClaims(const uint256& assetId, uint8_t decimals, const COutPoint& candyOut, const std::vector<std::string>& addresses,
                       UniValue& reply) REQUIRES(g_chainLock)
{
    int32_t h = 0;
    // CandyBlockHeight must run first because it fills h for the two range tests, which in turn
    // keep the index into chainActive within the chain. A candy in the tip block itself is left
    // out: with the tip at 1000, one at 999 is reported and one at 1000 is not. Returning here
    // leaves the reply untouched.
    if (!CandyBlockHeight(candyOut, h) || h >= chainActive.Height() || h < 0) return;
    // __pushKV appends without looking for an existing name. With pushKV a second candy would
    // overwrite the time and details of the first, since all candies of one call write into the
    // same object.
    reply.__pushKV("candyBlockTime", chainActive[h]->GetBlockTime());
    UniValue details(UniValue::VARR);
    for (const std::string& address : addresses) {
        int64_t nAmount = 0;
        // An address without a claim on this candy is passed over, so details may be an empty
        // array while the block time is still given.
        if (GetGetCandyIndexValue(assetId, candyOut, address, nAmount, true)) details.push_back(ClaimEntry(address, nAmount, decimals));
    }
    reply.__pushKV("details", details);
}

} // namespace

// Lists the candy heights from the block index database in ascending order. No heights at all is a
// normal answer with an empty heightList; a missing database or a read that throws is an error.
UniValue getallcandyheight(const UniValue& params, bool fHelp)
{
    // Help and a wrong argument count share one exit, which throws the help text before any lock
    // is taken or data read. The other handlers below begin the same way.
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getallcandyheight\n"
                                 "\nReturns all candy height.\n"
                                 "\nResult:\n"
                                 "{\n"
                                 "  \"heightList\": [xxxxx,...]  (array) The candy heights\n"
                                 "}\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("getallcandyheight", "") + FormatRpcHelpExample("getallcandyheight", ""));

    LockGuard<RecursiveMutex> lock(g_chainLock);
    std::vector<int> heights;
    // False only says there is none; a failed read throws, and a part of the list would pass for all of it.
    bool fRead = g_pBlockIndexDB != nullptr;
    // The exception is only noted here and the RPC error is thrown after the block, so a missing
    // database and a failed read end in the same reply.
    try {
        if (fRead) (void)g_pBlockIndexDB->ReadCandyHeightTotalAmounts(heights);
    } catch (const std::exception&) {
        fRead = false;
    }
    if (!fRead) throw BuildJSONRPCError(RPCERR_INTERNAL_ERROR, "Cannot read the candy heights");
    // Sorting makes the reply independent of the order in which the database yields the heights;
    // equal heights would stay side by side, as nothing removes them.
    std::sort(heights.begin(), heights.end());
    UniValue list(UniValue::VARR);
    for (int h : heights) list.push_back(h);
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("heightList", list);
    return reply;
}

// With the asset id alone it reports every candy of the asset with its claiming addresses; with an
// address too, only the candies indexed for that address. Both paths hand each candy to
// AppendCandyClaims, which adds its part to one shared reply.
UniValue getaddresscandylist(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "getaddresscandylist \"assetId\" \"veskAddress\"\n"
            "\nReturns candy list by specified address, asset id .\n"
            "\nArguments:\n"
            "1. \"assetId\"      (string, required) The asset id\n"
            "2. \"veskAddress\"  (string, optional) The address\n"
            "\nResult:\n"
            "{\n"
            "  \"candyBlockTime\": xxxxx,     (numeric) The time of the candy block\n"
            "  \"details\": [\n"
            "    {\n"
            "      \"veskAddress\": \"xxxxx\",  (string) The address that claimed\n"
            "      \"candyAmount\": \"xxxxx\"   (string) The amount it claimed\n"
            "    },...\n"
            "  ],...\n"
            "}\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getaddresscandylist",
                                 "\"46a4bf0e6e5ab1d88e1fc3c0e8d63ea5cf2e5aa8c4bd7f4c0e59b8d3c7a0a1c2\" \"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\"") +
            FormatRpcHelpExample("getaddresscandylist",
                                 "\"46a4bf0e6e5ab1d88e1fc3c0e8d63ea5cf2e5aa8c4bd7f4c0e59b8d3c7a0a1c2\", \"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\""));

    // Held until the return, because AppendCandyClaims requires the chain lock and the heights it
    // looks up must belong to the same chain as the blocks it reads.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    uint256 assetId;
    assetId.SetHexString(TrimSpaces(params[0].get_str()));
    CAssetId_AssetInfo_IndexValue info;
    // The null test stands first, so a null id is refused without a lookup. Past this point info
    // is filled, and its decimals serve every amount in the reply.
    if (assetId.IsNull() || !GetAssetInfoByAssetId(assetId, info, true)) {
        throw BuildJSONRPCError(RPCERR_ASSET_ID_NOT_EXIST, "Non-existent asset id");
    }
    const uint8_t decimals = info.assetData.decimals;
    // Per candy the two members follow each other; with several candies their names repeat.
    UniValue reply(UniValue::VOBJ);
    if (params.size() == 1) {
        // The map groups the claiming addresses by candy and is walked in outpoint order, so the
        // candies in the reply do not follow block time.
        std::map<COutPoint, std::vector<std::string>> claims;
        (void)GetGetCandyIndexByAssetId(assetId, claims);
        for (const auto& item : claims) AppendCandyClaims(assetId, decimals, item.first, item.second, reply);
        // An asset for which no candy was appended gives an empty object, not an error.
        return reply;
    }
    const std::string address = TrimSpaces(params[1].get_str());
    if (!CBase58Address(address).IsValid()) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid address");
    std::vector<COutPoint> outs;
    (void)GetGetCandyIndexByAddress(assetId, address, outs);
    // The one-element list lets the same helper serve a single address, so each details array here
    // holds at most one claim. If no candy is found for the address, the reply is again an empty
    // object.
    for (const COutPoint& out : outs) AppendCandyClaims(assetId, decimals, out, {address}, reply);
    return reply;
}

// Gives one address's amount and the total at a height, and answers only when both can be read.
UniValue getaddressamountbyheight(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2)
        throw std::runtime_error(
            "getaddressamountbyheight height address\n"
            "\nReturns list of address and amount by specified height.\n"
            "\nArguments:\n"
            "1. height     (numeric, required) The candy height\n"
            "2. address    (string, required) The address\n"
            "\nResult:\n"
            "{\n"
            "  \"amount\": xxxxx,       (numeric) The address's vesk amount at the height\n"
            "  \"totalAmount\": xxxxx   (numeric) The total vesk amount at the height\n"
            "}\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getaddressamountbyheight", "700 \"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\"") +
            FormatRpcHelpExample("getaddressamountbyheight", "700, \"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\""));

    LockGuard<RecursiveMutex> lock(g_chainLock);
    // get_int throws unless the value is a JSON number. On the command line that depends on the
    // row for this method and position 0 in the client's conversion table, which turns the word
    // 700 into the number 700.
    const int nHeight = params[0].get_int();
    // Zero is refused along with negative heights, so the lowest height accepted is 1.
    if (nHeight <= 0) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid height");
    const std::string address = TrimSpaces(params[1].get_str());
    if (!CBase58Address(address).IsValid()) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid address");
    int64_t nAmount = 0, nTotal = 0;
    bool fRead = false;
    try {
        // The total is read only if the address's amount was found. A false result and an
        // exception from either read both leave fRead false, so the caller gets one error for
        // missing data and for a failed read.
        fRead = GetAddressAmountByHeight(nHeight, address, nAmount) && GetCandyHeightTotalAmount(nHeight, nTotal);
    } catch (const std::exception&) {
        fRead = false;
    }
    if (!fRead) {
        throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "No vesk or total vesk available about specified address and height");
    }
    UniValue reply(UniValue::VOBJ);
    // These are vesk amounts, so no asset decimals are passed, unlike the candy amounts of the
    // other queries.
    reply.pushKV("amount", FormatAmountValue(nAmount));
    reply.pushKV("totalAmount", FormatAmountValue(nTotal));
    return reply;
}

// Answers from the list in memory that the candy scan maintains, without reading the chain or
// taking its lock.
UniValue getavailablecandylist(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getavailablecandylist\n"
                                 "\nReturns available candy list which can be gotten.\n"
                                 "\nResult:\n"
                                 "{\n"
                                 "  \"candyList\": [\n"
                                 "    {\n"
                                 "      \"putTime\": xxxxx,           (numeric) The block time of the candy\n"
                                 "      \"assetId\": \"xxxxx\",         (string) The asset id\n"
                                 "      \"assetCandyAmount\": \"xxxxx\",(string) The candy amount\n"
                                 "      \"candyExpired\": xxxxx       (numeric) The candy expired month\n"
                                 "    },...\n"
                                 "  ]\n"
                                 "}\n"
                                 "\nExamples:\n" +
                                 FormatCliHelpExample("getavailablecandylist", "") + FormatRpcHelpExample("getavailablecandylist", ""));

    CCandy_BlockTime_InfoVec candies;
    {
        // The list is copied so that the scan's mutex is held only for the copy and not while the
        // JSON is built.
        LockGuard<Mutex> lock(cs_availableCandy);
        candies = g_vAvailableCandy;
    }
    // Before the first pass of the all-candy scan has walked every candy the list is a part, or
    // nothing, of what it will be; after it, the list is the answer, empty or not.
    // The same code for both waits: callers rely on it; only the text tells the sync's wait apart.
    if (IsAllCandyScanWaitingForSync()) {
        // This test comes before the general one below so that its more specific text is not
        // hidden when both conditions hold.
        throw BuildJSONRPCError(RPCERR_CANDY_LIST_BUSY, "Collecting available candy list, please wait... (waiting for the "
                                                        "masternode sync to come halfway: see mnsync status)");
    }
    if (IsAllCandyScanPending()) throw BuildJSONRPCError(RPCERR_CANDY_LIST_BUSY, "Collecting available candy list, please wait...");
    UniValue list(UniValue::VARR);
    for (const CCandy_BlockTime_Info& candy : candies) {
        UniValue entry(UniValue::VOBJ);
        entry.pushKV("putTime", candy.nBlockTime);
        entry.pushKV("assetId", candy.assetId.ToHex());
        entry.pushKV("assetCandyAmount", FormatAmountString(candy.nCandyAmount, candy.assetData.decimals));
        // The cast fixes the JSON value as a plain integer, whatever the width of the field.
        entry.pushKV("candyExpired", static_cast<int>(candy.nCandyExpired));
        list.push_back(entry);
    }
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("candyList", list);
    return reply;
}

// Leaves the work to ResetCandyHeight and takes no lock of its own. The text that function puts in
// error becomes the message of the RPC error.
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
