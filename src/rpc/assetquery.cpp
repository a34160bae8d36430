// The read-only asset commands: an asset's record and chain figures, the asset lists, the
// transaction lists by class, the payload decoder and an address's balance of one asset.

#include <app/codec.h>
#include <app/names.h>
#include <app/payload.h>
#include <appchain/appregistry.h>
#include <consensus/chainparams.h>
#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <node/chainstate.h>
#include <node/txlookup.h>
#include <rpc/commands.h>
#include <rpc/forkquery.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/standard.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The quote marks are part of the text, so the id shows up in the help examples as a quoted string
// argument. Commands with several arguments join further text around it with spaces or commas.
const char EXAMPLE_ASSET_ID[] = "\"ea324e969faf0c6f7422ef10df49680028dfd4e8438fbbb7459ab6df5e826d00\"";
// Continues the "txClass" argument line of two help texts, which is why it starts in the middle of
// a line and ends with the line break.
const char TX_CLASS_HELP[] = "(numeric, required) The transaction type (1=all, 2=normal, 3=locked)\n";
// Shared by getassetlist and getassetlistbyaddress, which both reply with an "assetList" array; a
// change here alters both help texts.
const char ASSET_LIST_RESULT[] = "\nResult:\n{\n  \"assetList\":\n  [\n    \"assetId\"   (string) The asset id\n    ,...\n  ]\n}\n";

/** The asset's record when an id argument names one, mined or pooled. */
bool FindAsset(const uint256& assetId, CAssetId_AssetInfo_IndexValue& info)
{
    return !assetId.IsNull() && GetAssetInfoByAssetId(assetId, info, true);
}

// Candy total in the asset's smallest units. The put-candy index decides when it has entries; the
// amount stored in the asset record is used only when the index has none for this asset.
CAmount CandyPutUp(const uint256& assetId, const CAssetData& asset)
{
    // Keyed by the output that put the candy up, so several puts in one transaction stay separate
    // entries. Only the first half of the value, the amount, is used here.
    std::map<COutPoint, std::pair<int64_t, uint16_t>> candies;
    GetPutCandyIndexByAssetId(assetId, candies);
    if (candies.empty()) return asset.candyAmount;
    CAmount nTotal = 0;
    for (const auto& candy : candies) {
        // Amounts of zero or below are left out: entries of 500, 0 and 300 give 800. If no entry
        // is positive the result is 0, because the record's amount is used only for an empty
        // index.
        if (candy.second.first > 0) nTotal += candy.second.first;
    }
    return nTotal;
}

// Sums the destroyed units from the transactions themselves: the index only says which
// transactions to read, and the amounts come from their payloads.
CAmount AmountDestroyed(const uint256& assetId)
{
    std::vector<COutPoint> outs;
    // Having nothing listed is a normal state for an asset, so it counts as 0 here, whereas
    // AssetTxids turns the same result into an RPC error.
    if (!GetAssetTxsByAssetId(assetId, ASSET_TX_CLASS_DESTORY, outs, true)) return 0;
    CTxLoader loader;
    CAmount nTotal = 0;
    // Works by transaction, not by listed output, because the inner loop already scans every
    // output. With two destroying outputs of 10 and 15 in one transaction, one visit gives 25; a
    // visit per listed output would give 50.
    for (const uint256& txid : DistinctTxids(outs)) {
        const CTransaction* tx = loader.Get(txid);
        // A transaction the loader can't supply adds nothing to the sum, and the remaining ones
        // are still counted.
        if (!tx) continue;
        for (const CTxOut& out : tx->vout) {
            CAppHeader header;
            std::vector<unsigned char> body;
            CCommonData data;
            if (!SplitAssetPayload(out.vReserve, header, body) || header.nAppCmd != DESTORY_ASSET_CMD) continue;
            // The id is compared again for each output, since a transaction listed for this asset
            // may also have outputs that concern another one.
            if (ParseCommonData(body, data) && data.assetId == assetId) nTotal += data.amount;
        }
    }
    return nTotal;
}

/** The signed decimal digits of a number, "0" for zero. */
std::string DecimalText(__int128 value)
{
    const bool fNegative = value < 0;
    // The negation is done on the unsigned type, where it wraps with a defined result. Negating
    // the signed value first would overflow for the lowest 128-bit number.
    unsigned __int128 magnitude = fNegative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
    std::string digits;
    // Takes digits from the low end and puts each in front: 120 builds "0", "20", "120", and -120
    // then gets its sign. The test comes after the body so that zero still yields one digit.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    return fNegative ? "-" + digits : digits;
}

/** The three id-list commands' shared lookup: -525 when nothing is listed. */
std::vector<uint256> AssetTxids(const uint256& assetId, const std::string* address, uint8_t nClass)
{
    std::vector<COutPoint> outs;
    // A null address means the whole asset; otherwise the lookup is narrowed to that address. Both
    // branches throw the same error code and differ only in the message.
    if (address) {
        if (!GetAssetTxsByAddress(assetId, *address, nClass, outs, true))
            throw BuildJSONRPCError(RPCERR_NO_TRANSACTIONS, "No transaction available about asset with specified address");
    } else if (!GetAssetTxsByAssetId(assetId, nClass, outs, true)) {
        throw BuildJSONRPCError(RPCERR_NO_TRANSACTIONS, "No transaction available about asset");
    }
    // The index lists outputs, so a transaction with several matching outputs appears more than
    // once until it is reduced to its id here. AddressAssetBalance relies on this, as it counts a
    // repeated id twice.
    return DistinctTxids(outs);
}

} // namespace

// Gives code outside this file the lookup without an address. Callers must expect the JSON-RPC
// error when nothing is listed, not an empty vector.
std::vector<uint256> AssetTxidsByClass(const uint256& assetId, uint8_t nClass) { return AssetTxids(assetId, nullptr, nClass); }

// Decodes each output into one JSON object whose fields depend on the payload's command. Outputs
// that carry no readable asset payload, have no address text or name an asset that can't be found
// are skipped, so an entry's position in the array is not its output index.
UniValue AssetPayloadEntries(const CTransaction& tx, int32_t nTxHeight)
{
    UniValue entries(UniValue::VARR);
    for (const CTxOut& out : tx.vout) {
        CAppHeader header;
        std::vector<unsigned char> body;
        if (!ParseReserve(out.vReserve, header, body)) continue;
        std::string address;
        if (!OutputAddressText(out, address)) continue;
        UniValue entry(UniValue::VOBJ);
        // An issue payload describes the asset itself, including its decimals, so it is written
        // out without an index lookup. The other commands carry only an id and an amount and take
        // the longer path below.
        if (header.nAppCmd == ISSUE_ASSET_CMD) {
            CAssetData asset;
            if (!ParseIssueData(body, asset)) continue;
            entry.pushKV("adminVeskAddress", address);
            entry.pushKV("assetShortName", JsonSafeText(asset.shortName));
            entry.pushKV("assetName", JsonSafeText(asset.assetName));
            entry.pushKV("asetDesc", JsonSafeText(asset.assetDesc));
            entry.pushKV("assetUnit", JsonSafeText(asset.assetUnit));
            entry.pushKV("assetTotalAmount", FormatAmountString(asset.totalAmount, asset.decimals));
            entry.pushKV("firstIssueAmount", FormatAmountString(asset.firstIssueAmount, asset.decimals));
            entry.pushKV("assetDecimals", static_cast<int>(asset.decimals));
            entry.pushKV("isDestory", asset.destory);
            entry.pushKV("isPayCandy", asset.payCandy);
            entry.pushKV("assetCandyAmount", FormatAmountString(asset.candyAmount, asset.decimals));
            entry.pushKV("candyExpired", static_cast<int>(asset.candyExpired));
            entry.pushKV("remarks", JsonSafeText(asset.remarks));
            entries.push_back(entry);
            continue;
        }
        uint256 assetId;
        CAmount nAmount = 0;
        std::string remarks;
        uint16_t nExpired = 0;
        // The commands in this range share one payload layout, so the test depends on the numeric
        // order of the command constants. A command with a different layout must not be given a
        // value between these two.
        if (header.nAppCmd >= ADD_ASSET_CMD && header.nAppCmd <= CHANGE_ASSET_CMD) {
            CCommonData data;
            if (!ParseCommonData(body, data)) continue;
            assetId = data.assetId;
            nAmount = data.amount;
            remarks = data.remarks;
        } else if (header.nAppCmd == PUT_CANDY_CMD) {
            CPutCandyData data;
            if (!ParsePutCandyData(body, data)) continue;
            assetId = data.assetId;
            nAmount = data.amount;
            remarks = data.remarks;
            // Only a put-candy payload sets the expiry; for the other commands it stays 0 and is
            // not written to the entry.
            nExpired = data.expired;
        } else if (header.nAppCmd == GET_CANDY_CMD) {
            CGetCandyData data;
            if (!ParseGetCandyData(body, data)) continue;
            assetId = data.assetId;
            nAmount = data.amount;
            remarks = data.remarks;
        } else {
            continue;
        }
        CAssetId_AssetInfo_IndexValue info;
        // The asset record is needed for its decimals: the payload's amount is a bare count of
        // smallest units and can't be formatted without them.
        if (!FindAsset(assetId, info)) continue;
        const uint8_t decimals = info.assetData.decimals;
        switch (header.nAppCmd) {
        case ADD_ASSET_CMD:
            entry.pushKV("adminVeskAddress", address);
            entry.pushKV("assetId", assetId.ToHex());
            entry.pushKV("addAmount", FormatAmountString(nAmount, decimals));
            break;
        case TRANSFER_ASSET_CMD:
            entry.pushKV("veskAddress", address);
            entry.pushKV("assetId", assetId.ToHex());
            entry.pushKV("assetAmount", FormatAmountString(nAmount, decimals));
            // The only use of nTxHeight: the lock time is worked out from the height of the block
            // holding the transaction, together with the output and the transaction version.
            entry.pushKV("lockTime", GetLockMonth(nTxHeight, out, tx.nVersion));
            break;
        case DESTORY_ASSET_CMD:
            entry.pushKV("assetId", assetId.ToHex());
            entry.pushKV("destory-assetAmount", FormatAmountString(nAmount, decimals));
            break;
        case CHANGE_ASSET_CMD:
            entry.pushKV("assetId", assetId.ToHex());
            entry.pushKV("change-assetAmount", FormatAmountString(nAmount, decimals));
            break;
        case PUT_CANDY_CMD:
            entry.pushKV("assetId", assetId.ToHex());
            entry.pushKV("assetCandyAmount", FormatAmountString(nAmount, decimals));
            entry.pushKV("candyExpired", static_cast<int>(nExpired));
            break;
        // Reached by get-candy payloads, which write the same amount field as put-candy but no
        // expiry.
        default:
            entry.pushKV("assetId", assetId.ToHex());
            entry.pushKV("assetCandyAmount", FormatAmountString(nAmount, decimals));
        }
        entry.pushKV("remarks", JsonSafeText(remarks));
        entries.push_back(entry);
    }
    return entries;
}

// Replays the listed transactions: outputs that qualify add to received, and inputs that spend a
// qualifying output add to sent. Say one transaction pays the address 100, and a second spends it,
// sending 30 away and 70 back: received is 170, sent 100, total 70. The list must therefore
// include the spending transactions and hold no id twice.
CAssetBalance AddressAssetBalance(const std::string& address, const uint256& assetId, const std::vector<uint256>& txids,
                                  int nChainHeight, CTxLoader& loader)
{
    // Only outputs paying the address with a payload of this very asset count. The payee is
    // compared as a destination: the same test as comparing address texts, without encoding one
    // per output.
    const CBase58Address base58(address);
    // For an address that doesn't decode, the payee is only a placeholder. The lambda tests
    // validity first, so no output qualifies and all four figures come out as "0".
    const CTxDestination payee = base58.IsValid() ? base58.GetDestination() : CTxDestination();
    // The same test serves new outputs and spent ones. That keeps the two sums consistent: an
    // output counted as received is judged in the same way when it is later spent.
    auto qualifies = [&](const CTxOut& out) {
        CTxDestination dest;
        if (!base58.IsValid() || !ExtractScriptDestination(out.scriptPubKey, dest) || !(dest == payee)) return false;
        CAppHeader header;
        std::vector<unsigned char> body;
        uint256 id;
        return SplitAssetPayload(out.vReserve, header, body) && AssetIdOfPayload(header, body, id) && id == assetId;
    };
    // 128 bits hold any sum of 64-bit values a chain can list (the text sums cost far more).
    __int128 received = 0, sent = 0, locked = 0;
    for (const uint256& txid : txids) {
        const CTransaction* tx = loader.Get(txid);
        if (!tx) continue;
        for (const CTxOut& out : tx->vout) {
            if (!qualifies(out)) continue;
            received += out.nValue;
            // An output is locked while its unlock height lies above the chain height: with unlock
            // height 1000 it counts at height 999 and no longer at 1000. It is part of received as
            // well, so locked is a share of the figures and not an extra amount.
            if (out.nUnlockedHeight > nChainHeight) locked += out.nValue;
        }
        // A coinbase input spends no earlier output, so there is nothing to add to sent. The check
        // comes after the output loop so that coinbase outputs still count as received.
        if (tx->IsCoinbaseTx()) continue;
        // The loader's entries stay where they are as it grows, so tx outlives these lookups.
        for (const CTxIn& in : tx->vin) {
            const CTransaction* prev = loader.Get(in.prevout.hash);
            // The output number comes from the spending transaction, so it is checked against the
            // earlier transaction's size before it is used as an index.
            if (!prev || in.prevout.n >= prev->vout.size()) continue;
            const CTxOut& out = prev->vout[in.prevout.n];
            if (qualifies(out)) sent += out.nValue;
        }
    }
    CAssetBalance balance;
    balance.received = DecimalText(received);
    balance.sent = DecimalText(sent);
    balance.locked = DecimalText(locked);
    // The difference is taken on the 128-bit numbers before conversion to text. Locked units are
    // not deducted from it.
    balance.total = DecimalText(received - sent);
    return balance;
}

UniValue getassetinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getassetinfo \"assetId\"\n"
            "\nReturns asset information by specified asset id.\n"
            "\nArguments:\n"
            "1. \"assetId\"              (string, required) The asset id for information lookup\n"
            "\nResult:\n"
            "{\n  \"assetShortName\": \"xxxxx\",\n  \"assetName\": \"xxxxx\",\n  \"assetDesc\": \"xxxxx\",\n"
            "  \"assetUnit\": \"xxxxx\",\n  \"assetTotalAmount\": \"xxxxx\",\n  \"firstIssueAmount\": \"xxxxx\",\n"
            "  \"firstActualAmount\": \"xxxxx\",\n  \"alreadyIssueAmount\": \"xxxxx\",\n  \"assetDecimals\": xxxxx,\n"
            "  \"isDestory\": true or false,\n  \"isPayCandy\": true or false,\n  \"candyTotalAmount\": \"xxxxx\",\n"
            "  \"destoryTotalAmout\": \"xxxxx\",\n  \"candyExpired\": xxxxx,\n  \"remarks\": \"xxxxx\",\n"
            "  \"issueTime\": xxxxx,\n  \"adminVeskAddress\": \"xxxxx\"\n}\n" +
            HelpExamples("getassetinfo", EXAMPLE_ASSET_ID, EXAMPLE_ASSET_ID));
    // Taken after the help check, so help needs no lock, and held until the reply is built, so
    // that the record and the separately computed totals are read under the same lock.
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const uint256 assetId = ParseTrimmedId(params[0]);
    CAssetId_AssetInfo_IndexValue info;
    if (!FindAsset(assetId, info)) throw BuildJSONRPCError(RPCERR_NO_ASSET_INFO, "No asset available about asset id");
    const CAssetData& asset = info.assetData;
    const int64_t nAdded = RequireAddedIssueAmount(assetId);
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("assetShortName", JsonSafeText(asset.shortName));
    reply.pushKV("assetName", JsonSafeText(asset.assetName));
    reply.pushKV("assetDesc", JsonSafeText(asset.assetDesc));
    reply.pushKV("assetUnit", JsonSafeText(asset.assetUnit));
    reply.pushKV("assetTotalAmount", FormatAmountString(asset.totalAmount, asset.decimals));
    reply.pushKV("firstIssueAmount", FormatAmountString(asset.firstIssueAmount, asset.decimals));
    reply.pushKV("firstActualAmount", FormatAmountString(asset.firstActualAmount, asset.decimals));
    // Added in smallest units and formatted afterwards: a first issue of 1000 with 500 added gives
    // 1500. Destroyed units are not deducted; they have their own field below.
    reply.pushKV("alreadyIssueAmount", FormatAmountString(asset.firstIssueAmount + nAdded, asset.decimals));
    reply.pushKV("assetDecimals", static_cast<int>(asset.decimals));
    reply.pushKV("isDestory", asset.destory);
    reply.pushKV("isPayCandy", asset.payCandy);
    reply.pushKV("candyTotalAmount", FormatAmountString(CandyPutUp(assetId, asset), asset.decimals));
    // The costliest field of the reply, as it loads every transaction listed as destroying units
    // of this asset.
    reply.pushKV("destoryTotalAmout", FormatAmountString(AmountDestroyed(assetId), asset.decimals));
    reply.pushKV("candyExpired", static_cast<int>(asset.candyExpired));
    reply.pushKV("remarks", JsonSafeText(asset.remarks));
    reply.pushKV("issueTime", AssetIssueTime(assetId));
    reply.pushKV("adminVeskAddress", JsonSafeText(info.adminAddress));
    return reply;
}

UniValue getassetlist(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(std::string("getassetlist\n"
                                             "Returns an object that contains an asset list.\n") +
                                 ASSET_LIST_RESULT + FormatCliHelpExample("getassetlist", "") +
                                 FormatRpcHelpExample("getassetlist", ""));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    std::vector<uint256> ids;
    // The outcome is not checked, so when no asset is listed the reply is built from an empty id
    // list instead of an error.
    GetAssetIdList(ids, true);
    return IdListReply("assetList", ids);
}

UniValue getassetlistbyaddress(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(std::string("getassetlistbyaddress \"veskAddress\"\n"
                                             "\nArguments:\n"
                                             "1. \"veskAddress\"          (string, required) The Vesk address for transaction lookup\n"
                                             "Returns an object that contains an asset list.\n") +
                                 ASSET_LIST_RESULT + HelpExamples("getassetlistbyaddress", EXAMPLE_ADDRESS, EXAMPLE_ADDRESS));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const std::string address = ParseAddressParam(params[0]);
    std::vector<uint256> ids;
    // As in getassetlist, an address without assets leads to an empty list and not to an error.
    GetAssetIdListByAddress(address, ids, true);
    return IdListReply("assetList", ids);
}

UniValue getaddrassetbalance(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2)
        throw std::runtime_error(
            "getaddrassetbalance \"veskAddress\" \"assetId\"\n"
            "\nReturns balance by specified address, asset id andy transaction type.\n"
            "\nArguments:\n"
            "1. \"veskAddress\"          (string, required) The Vesk address for transaction lookup\n"
            "2. \"assetId\"              (string, required) The asset id for transaction lookup\n"
            "\nResult:\n"
            "{\n  \"ReceiveAmount\": \"xxxxx\",\n  \"SendAmount\": \"xxxxx\",\n  \"totalAmount\": \"xxxxx\",\n"
            "  \"lockAmount\": \"xxxxx\"\n}\n" +
            HelpExamples("getaddrassetbalance", std::string(EXAMPLE_ADDRESS) + " " + EXAMPLE_ASSET_ID,
                     std::string(EXAMPLE_ADDRESS) + ", " + EXAMPLE_ASSET_ID));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const std::string address = ParseAddressParam(params[0]);
    const uint256 assetId = ParseTrimmedId(params[1]);
    CAssetId_AssetInfo_IndexValue info;
    // Checked before the transaction lookup so that an unknown asset gets its own error code,
    // distinct from the one for an address without transactions.
    if (!FindAsset(assetId, info)) throw BuildJSONRPCError(RPCERR_ASSET_ID_NOT_EXIST, "Non-existent asset id");
    // Throws when the address has no listed transactions for the asset, so such an address gets an
    // error and not a reply full of zeros. All classes are requested because the balance needs
    // normal and locked transactions alike.
    const std::vector<uint256> txids = AssetTxids(assetId, &address, ASSET_TX_CLASS_ALL);
    CTxLoader loader;
    // The chain height is read once and passed in, so every output is tested for its lock against
    // the same height.
    const CAssetBalance balance = AddressAssetBalance(address, assetId, txids, g_nChainHeight.load(), loader);
    const uint8_t decimals = info.assetData.decimals;
    UniValue reply(UniValue::VOBJ);
    // The sums arrive as digit strings because they may exceed 64 bits, so the decimal point is
    // placed in the text instead of going through FormatAmountString.
    reply.pushKV("ReceiveAmount", DigitsToAmountText(balance.received, decimals));
    reply.pushKV("SendAmount", DigitsToAmountText(balance.sent, decimals));
    reply.pushKV("totalAmount", DigitsToAmountText(balance.total, decimals));
    reply.pushKV("lockAmount", DigitsToAmountText(balance.locked, decimals));
    return reply;
}

UniValue getassetidtxids(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 2)
        throw std::runtime_error(std::string("getassetidtxids \"assetId\" txClass\n"
                                             "\nReturns list of transactions by specified asset id and transaction type.\n"
                                             "\nArguments:\n"
                                             "1. \"assetId\"              (string, required) The asset id for transaction lookup\n"
                                             "2. txClass                ") +
                                 TX_CLASS_HELP + TX_LIST_RESULT +
                                 HelpExamples("getassetidtxids", std::string(EXAMPLE_ASSET_ID) + " 1", std::string(EXAMPLE_ASSET_ID) + ", 3"));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const uint256 assetId = ParseTrimmedId(params[0]);
    const uint8_t nClass = ParseAssetTxClass(params[1]);
    // The asset's record is not looked up here, so an id with nothing listed ends in the "no
    // transaction" error from AssetTxids.
    return TxListReply(AssetTxids(assetId, nullptr, nClass));
}

UniValue getaddrassettxids(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 3)
        throw std::runtime_error(
            std::string("getaddrassettxids \"veskAddress\" \"assetId\" txClass\n"
                        "\nReturns list of transactions by specified address, asset id and transaction type.\n"
                        "\nArguments:\n"
                        "1. \"veskAddress\"          (string, required) The Vesk address for transaction lookup\n"
                        "2. \"assetId\"              (string, required) The asset id for transaction lookup\n"
                        "3. txClass                ") +
            TX_CLASS_HELP + TX_LIST_RESULT +
            HelpExamples("getaddrassettxids", std::string(EXAMPLE_ADDRESS) + " " + EXAMPLE_ASSET_ID + " 1",
                     std::string(EXAMPLE_ADDRESS) + ", " + EXAMPLE_ASSET_ID + ", 3"));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    const std::string address = TrimSpaces(params[0].get_str());
    const uint256 assetId = ParseTrimmedId(params[1]);
    const uint8_t nClass = ParseAssetTxClass(params[2]);
    // Passing the address narrows the lookup to it; apart from that, the reply is built as in
    // getassetidtxids.
    return TxListReply(AssetTxids(assetId, &address, nClass));
}

UniValue getassetdetails(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getassetdetails \"txId\"\n"
            "\nReturns transaction details by specified transaction id.\n"
            "\nArguments:\n"
            "1. \"txId\"                 (string, required) The transaction id\n"
            "\nResult:\n"
            "{\n  \"txData\":\n  [\n"
            "    {\n      \"adminVeskAddress\": \"xxxxx\",\n      \"assetShortName\": \"xxxxx\",\n"
            "      \"assetName\": \"xxxxx\",\n      \"assetDesc\": \"xxxxx\",\n      \"assetUnit\": \"xxxxx\",\n"
            "      \"assetTotalAmount\": \"xxxxx\",\n      \"firstIssueAmount\": \"xxxxx\",\n      \"assetDecimals\": xxxxx,\n"
            "      \"isDestory\": true or false,\n      \"isPayCandy\": true or false,\n"
            "      \"assetCandyAmount\": \"xxxxx\",\n      \"candyExpired\": xxxxx,\n      \"remarks\": \"xxxxx\"\n    },\n"
            "    {\n      \"adminVeskAddress\": \"xxxxx\",\n      \"assetId\": \"xxxxx\",\n      \"addAmount\": \"xxxxx\",\n"
            "      \"remarks\": \"xxxxx\"\n    },\n"
            "    {\n      \"veskAddress\": \"xxxxx\",\n      \"assetId\": \"xxxxx\",\n      \"assetAmount\": \"xxxxx\",\n"
            "      \"lockTime\": xxxxx,\n      \"remarks\": \"xxxxx\"\n    },\n"
            "    {\n      \"assetId\": \"xxxxx\",\n      \"assetAmount\": \"xxxxx\",\n      \"remarks\": \"xxxxx\"\n    },\n"
            "    {\n      \"assetId\": \"xxxxx\",\n      \"assetCandyAmount\": \"xxxxx\",\n      \"candyExpired\": xxxxx,\n"
            "      \"remarks\": \"xxxxx\"\n    },\n"
            "    {\n      \"assetId\": \"xxxxx\",\n      \"assetAmount\": \"xxxxx\",\n      \"remarks\": \"xxxxx\"\n    }\n"
            "    ,...\n  ]\n}\n" +
            HelpExamples("getassetdetails", EXAMPLE_ASSET_ID, EXAMPLE_ASSET_ID));
    LockGuard<RecursiveMutex> lock(g_chainLock);
    uint256 hashBlock;
    // Also fills hashBlock, which the height lookup below needs, so this call has to come first.
    const CTransaction tx = RequireTransaction(params[0], &hashBlock);
    UniValue reply(UniValue::VOBJ);
    // A transaction without decodable asset outputs still succeeds and yields an empty "txData"
    // array.
    reply.pushKV("txData", AssetPayloadEntries(tx, GetTransactionBlockHeightIn(hashBlock)));
    return reply;
}
