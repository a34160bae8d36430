// The wallet's asset commands: issue, add issue, transfer (to one or many) and destruction. They
// share one skeleton: wallet, help, locks, sync, their own argument checks, unlock, peers, funds,
// then the asset builder and the commit.

#include <wallet/rpcwallet.h>
#include <wallet/rpcforktx.h>

#include <app/identifiers.h>
#include <app/names.h>
#include <app/registry.h>
#include <appchain/appregistry.h>
#include <consensus/forkconsensus.h>
#include <key/base58.h>
#include <net/net.h>
#include <node/chainstate.h>
#include <primitives/moneystr.h>
#include <rpc/forkquery.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <util/tinyformat.h>
#include <wallet/coincontrol.h>
#include <wallet/wallet.h>
#include <wallet/walletapp.h>
#include <wallet/walletlocks.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The refusal in ParseLockMonths spells out this number, so both have to change together.
constexpr int32_t MAX_TRANSFER_LOCK_MONTHS = 120;

// Shared by transferasset and transfermanyasset, so that both accept the same range. Both ends are
// included: 0 and 120 pass, -1 and 121 are refused.
int32_t ParseLockMonths(int nMonths)
{
    if (nMonths < 0 || nMonths > MAX_TRANSFER_LOCK_MONTHS) {
        throw BuildJSONRPCError(RPCERR_INVALID_LOCK_MONTHS, "Invalid locked month (min: 0, max: 120)");
    }
    return nMonths;
}

// The length test guards name[0] and the range that starts at the second byte. It allows 21 bytes,
// one more than asset names may have; the callers add the limit of 20.
bool MatchesNamePattern(const std::string& name)
{
    if (name.size() < 2 || name.size() > 21 || !IsNameLeadByte(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin() + 1, name.end(), [](char c) { return IsNameByte(static_cast<unsigned char>(c)); });
}

// Each byte must be one that could start a name, so digits are refused here although a name may
// hold them after its first byte: "g" passes, "g1" doesn't. Length is left to IsValidAssetUnit.
bool MatchesUnitPattern(const std::string& unit)
{
    return !unit.empty() && std::all_of(unit.begin(), unit.end(), [](char c) { return IsNameLeadByte(static_cast<unsigned char>(c)); });
}

// Told in the help and in the refusals, which would otherwise leave the user guessing.
const std::string NAME_RULE = "2 to 20 bytes, a letter first, then letters or digits; no spaces or other signs";
// This wording mirrors the checks in IsValidAssetUnit and doesn't drive them, so a change of limit
// has to be made in both places.
const std::string UNIT_RULE = "1 to 10 letters; no digits, spaces or other signs";

// Sizes are in bytes. In UTF-8, six three-byte characters take 18 bytes and fit, while seven take
// 21, which the pattern would accept but this limit refuses.
bool IsValidAssetName(const std::string& name) { return !name.empty() && name.size() <= 20 && MatchesNamePattern(name); }
// The limit of 10 bytes leaves room for three characters of three bytes each in UTF-8.
bool IsValidAssetUnit(const std::string& unit) { return !unit.empty() && unit.size() <= 10 && MatchesUnitPattern(unit); }

} // namespace

// Validates the whole description of a new asset, derives its id from it, and then sends two
// outputs: the cancelled amount to a fixed address and the first issue to whoever pays it. Later
// commands read the decimals, the totals and the destruction flag recorded here, so a bad value
// has to be stopped at this point.
UniValue issueasset(const UniValue& params, bool fHelp)
{
    // A null reply is given when there is no wallet, before pwalletMain is dereferenced for the
    // locks.
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 9 || params.size() > 12)
        throw std::runtime_error(
            "issueasset \"assetShortName\" \"assetName\" \"assetDesc\" \"assetUnit\" assetTotalAmount firstIssueAmount "
            "assetDecimals isDestory isPayCandy assetCandyAmount candyExpired \"remarks\"\n"
            "\nIssue asset.\n"
            "\nArguments:\n"
            "1. \"assetShortName\"    (string, required) The asset short name: " + NAME_RULE + "\n"
            "2. \"assetName\"         (string, required) The asset name: " + NAME_RULE + "\n"
            "3. \"assetDesc\"         (string, required) The asset description\n"
            "4. \"assetUnit\"         (string, required) The asset unit: " + UNIT_RULE + "\n"
            "5. assetTotalAmount     (numeric, required) The total asset amount\n"
            "6. firstIssueAmount     (numeric, required) The first issued asset amount\n"
            "7. assetDecimals        (numeric, required) The asset deciamls\n"
            "8. isDestory            (bool, required) Can destory asset or not\n"
            "9. isPayCandy           (bool, required) Pay candy or not\n"
            "10. assetCandyAmount    (numeric, optional) The asset's candy amount\n"
            "11. candyExpired        (numeric, optional) The candy's expired month start from issued time\n"
            "12. \"remarks\"          (string, optional) The remarks\n"
            "\nResult:\n"
            "{\n"
            "  \"assetId\": \"xxxxx\",  (string) The asset id\n"
            "  \"txId\": \"xxxxx\"      (string) The transaction id\n"
            "}\n"
            "\nExamples:\n" +
            FormatCliHelpExample("issueasset", "\"gold\" \"gold\" \"A gold coin.\" \"g\" 100000 30000 4 false false") +
            FormatCliHelpExample("issueasset", "\"gold\" \"gold\" \"A gold coin.\" \"g\" 100000 30000 4 false false 0 0") +
            FormatCliHelpExample("issueasset", "\"gold\" \"gold\" \"A gold coin.\" \"g\" 100000 30000 4 false true 10000 1") +
            FormatCliHelpExample("issueasset",
                                 "\"gold\" \"gold\" \"A gold coin.\" \"g\" 100000 30000 4 false true 10000 1 \"This is a test\"") +
            FormatRpcHelpExample("issueasset", "\"gold\", \"gold\", \"A gold coin.\", \"g\", 100000, 30000, 4, false, true, 10000, 1"));

    // Stays in scope to the end, so that the existence checks and the send happen under the same
    // hold of the locks.
    WalletLocks walletLocks(*pwalletMain);
    RequireBlockDataSynced();

    CAssetData asset;
    asset.shortName = TrimSpaces(params[0].get_str());
    // The same bounds as IsValidAssetName, with spaces and tabs also tested by name. The tests for
    // reserved words and for existing names follow the form check, so a malformed name never
    // reaches a lookup.
    if (asset.shortName.empty() || asset.shortName.size() > 20 || HasSpaceOrTab(asset.shortName) ||
        !MatchesNamePattern(asset.shortName)) {
        throw BuildJSONRPCError(RPCERR_INVALID_SHORT_NAME, "Invalid asset short name (" + NAME_RULE + ")");
    }
    if (IsReservedWord(asset.shortName)) {
        throw BuildJSONRPCError(RPCERR_INVALID_SHORT_NAME, "Asset short name is internal reserved words, not allowed to use");
    }
    if (AssetShortNameExists(asset.shortName, true)) throw BuildJSONRPCError(RPCERR_SHORT_NAME_EXISTS, "Existent asset short name");

    asset.assetName = TrimSpaces(params[1].get_str());
    if (!IsValidAssetName(asset.assetName)) throw BuildJSONRPCError(RPCERR_INVALID_ASSET_NAME, "Invalid asset name (" + NAME_RULE + ")");
    if (IsReservedWord(asset.assetName)) {
        throw BuildJSONRPCError(RPCERR_INVALID_ASSET_NAME, "Asset name is internal reserved words, not allowed to use");
    }
    if (AssetNameExists(asset.assetName, true)) throw BuildJSONRPCError(RPCERR_ASSET_NAME_EXISTS, "Existent asset name");

    asset.assetDesc = TrimSpaces(params[2].get_str());
    if (asset.assetDesc.empty() || asset.assetDesc.size() > 300) {
        throw BuildJSONRPCError(RPCERR_INVALID_ASSET_DESC, "Invalid asset description");
    }

    asset.assetUnit = TrimSpaces(params[3].get_str());
    if (!IsValidAssetUnit(asset.assetUnit)) throw BuildJSONRPCError(RPCERR_INVALID_ASSET_UNIT, "Invalid asset unit (" + UNIT_RULE + ")");
    if (IsReservedWord(asset.assetUnit)) {
        throw BuildJSONRPCError(RPCERR_INVALID_ASSET_UNIT, "Asset unit is internal reserved words, not allowed to use");
    }

    // The seventh argument is read before the fifth and sixth because both amounts are parsed with
    // these decimals. The range is checked on the int, before it is narrowed to a byte.
    const int nDecimals = params[6].get_int();
    if (nDecimals < 4 || nDecimals > 10) throw BuildJSONRPCError(RPCERR_INVALID_DECIMALS, "Invalid asset decimals");
    asset.decimals = static_cast<uint8_t>(nDecimals);

    asset.totalAmount = ParseRPCAmount(params[4], asset.decimals, true);
    asset.firstIssueAmount = ParseRPCAmount(params[5], asset.decimals, true);
    // Zero is refused separately, since it would pass the comparison with the total. A first issue
    // equal to the total is allowed and leaves nothing for addissueasset.
    if (asset.firstIssueAmount == 0) throw BuildJSONRPCError(RPCERR_INVALID_FIRST_ISSUE_AMOUNT, "Invalid first issue amount");
    if (asset.firstIssueAmount > asset.totalAmount) {
        throw BuildJSONRPCError(RPCERR_FIRST_ISSUE_EXCEEDS_TOTAL, "First issue amount exceed total amount");
    }

    asset.destory = params[7].get_bool();
    asset.payCandy = params[8].get_bool();
    if (asset.payCandy) {
        // Both candy arguments are read below, up to index 10, so at least eleven must be there;
        // the remarks stay optional. When payCandy is false the two are ignored, even if given.
        if (params.size() < 11) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Need candy information");
        // With 4 decimals, a total of 100000 is 1000000000 in the smallest units. Candy may then
        // run from 1000000 to 100000000, which is 100 to 10000 whole units, both ends included.
        asset.candyAmount = ParseRPCAmount(params[9], asset.decimals, true);
        // Between a thousandth and a tenth of the total, each bound's integer part.
        if (asset.candyAmount < asset.totalAmount / 1000 || asset.candyAmount > asset.totalAmount / 10) {
            throw BuildJSONRPCError(RPCERR_INVALID_CANDY_AMOUNT, "Candy amount out of range (min: 0.001 * total, max: 0.1 * total)");
        }
        // Candy is taken out of the first issue, so it has to be strictly smaller or nothing would
        // be left for the issuer.
        if (asset.candyAmount >= asset.firstIssueAmount) {
            throw BuildJSONRPCError(RPCERR_CANDY_EXCEEDS_FIRST_ISSUE, "Candy amout exceed first issue amount");
        }
        // Checked as an int from 1 to 3, so the cast to uint16_t below loses nothing.
        const int nExpiry = params[10].get_int();
        if (nExpiry < 1 || nExpiry > 3) throw BuildJSONRPCError(RPCERR_INVALID_CANDY_EXPIRY, "Invalid candy expired (min: 1, max: 3)");
        asset.candyExpired = static_cast<uint16_t>(nExpiry);
    }

    // What the issuer receives. A first issue of 30000 with 10000 of candy leaves 20000, and that
    // is the amount on the asset output below, not the full first issue.
    asset.firstActualAmount = asset.firstIssueAmount - asset.candyAmount;
    // Builds ten to the power of the decimals, one whole unit expressed in the smallest ones. At
    // the maximum of 10 decimals the bound of 100 units is 1000000000000, well inside 64 bits.
    CAmount nUnit = 1;
    for (int i = 0; i < nDecimals; i++) nUnit *= 10;
    // The minimum applies after candy is deducted: a first issue of 150 with 60 of candy leaves 90
    // and is refused.
    if (asset.firstActualAmount < 100 * nUnit) {
        throw BuildJSONRPCError(RPCERR_INVALID_FIRST_ACTUAL_AMOUNT, "Invalid first actual amount (min: 100)");
    }
    asset.remarks = ParseRemarksParam(params, 11);

    CAssetTxBody body;
    body.issue = asset;
    // The id is a hash over the issue data, so it is taken once all fields are set, the remarks
    // included. Changing asset after this line would make the reported id differ from the one that
    // the data gives.
    const uint256 assetId = HashAssetIssue(asset, ID_HASH_TYPE, ID_HASH_VERSION);
    if (AssetIdExists(assetId, true)) throw BuildJSONRPCError(RPCERR_ASSET_EXISTS, "Existent asset");

    RequireUnlockedWallet();
    RequirePeerToPeer(*pwalletMain);
    // The amount is fetched once and used for the funds check, the burn output and the send, which
    // keeps the three equal.
    const CAmount nCancelled = RequireCancelledAmount();
    RequireFunds(nCancelled);

    // The issue output has no script: the builder pays it to the address whose coins pay the burn.
    const std::vector<CTxRecipient> recipients = {CTxRecipient(FixedAddressScript(g_strCancelledAddress), nCancelled),
                                                  AssetRecipient(CScript(), asset.firstActualAmount)};
    // The cancelled amount is passed on as the coin amount being paid. The other asset commands
    // pass 0 there, as they burn no coins.
    const std::string txId = SendAssetTransaction(ISSUE_ASSET_CMD, body, recipients, nCancelled,
                                                  "Error: Issue asset failed, please check your wallet and try again later!");
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("assetId", assetId.ToHex());
    reply.pushKV("txId", txId);
    return reply;
}

// Creates further units of an existing asset within the total fixed at issue, and pays them to the
// admin's own address. Nothing is taken from an existing asset balance.
UniValue addissueasset(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 2 || params.size() > 3)
        throw std::runtime_error(
            "addissueasset \"assetId\" addAmount \"remarks\"\n"
            "\nAdd issue.\n"
            "\nArguments:\n"
            "1. \"assetId\"     (string, required) The asset id\n"
            "2. addAmount      (numeric, required) The amount\n"
            "3. \"remarks\"     (string, optional) The remarks\n" +
            TXID_RESULT_HELP +
            FormatCliHelpExample("addissueasset", "\"assetId\" 400") +
            FormatCliHelpExample("addissueasset", "\"assetId\" 400 \"This is a test\"") +
            FormatRpcHelpExample("addissueasset", "\"assetId\", 400"));

    WalletLocks walletLocks(*pwalletMain);
    RequireBlockDataSynced();

    const NamedAsset asset = ParseAssetIdParam(params[0]);
    // Serves twice: it stops a caller who can't act as the asset's admin, and the returned address
    // receives the new units below.
    const CBase58Address admin = RequireAdminAddress(asset.info.adminAddress);
    // A reference into asset, which lives until the function returns, so it stays valid for the
    // checks.
    const CAssetData& record = asset.info.assetData;
    const CAmount nAmount = ParseAssetAmountParam(params[1], record.decimals);
    const int64_t nAdded = RequireAddedIssueAmount(asset.id);
    // Compares with what is left, not with a sum that might overflow. With a total of 100000, a
    // first issue of 30000 and 20000 added since, 50000 remain: adding 50000 passes and adding
    // 50001 is refused. The first issue counts in full, candy included.
    if (nAmount > record.totalAmount - record.firstIssueAmount - nAdded) {
        throw BuildJSONRPCError(RPCERR_ADD_ISSUE_EXCEEDS_TOTAL, "Added amount exceed total amount");
    }

    CAssetTxBody body;
    body.common.assetId = asset.id;
    body.common.amount = nAmount;
    body.common.remarks = ParseRemarksParam(params, 2);
    // No asset or asset amount is named, because this command creates units and spends none. The
    // transfers and the destruction name both.
    RequireSendable(0);
    return TxIdReply(SendAssetTransaction(ADD_ASSET_CMD, body, {AssetRecipient(BuildScriptForDestination(admin.GetDestination()), nAmount)},
                                          0, "Error: Add-issue asset failed, please check your wallet and try again later!"));
}

// Moves units of one asset to a single receiver, with an optional lock in months. The asset is
// resolved before the amount, because the amount can't be read without its decimals.
UniValue transferasset(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 3 || params.size() > 5)
        throw std::runtime_error(
            "transferasset \"veskAddress\" \"assetId\" assetAmount lockTime \"remarks\"\n"
            "\nTransfer asset to someone.\n"
            "\nArguments:\n"
            "1. \"veskAddress\"  (string, required) The receiver's address\n"
            "2. \"assetId\"      (string, required) The asset id\n"
            "3. assetAmount     (numeric, required) The asset amount\n"
            "4. lockTime        (numeric, optional) The locked monthes\n"
            "5. \"remarks\"      (string, optional) The remarks\n" +
            TXID_RESULT_HELP +
            FormatCliHelpExample("transferasset", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" \"assetId\" 400 1") +
            FormatCliHelpExample("transferasset", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\" \"assetId\" 400 1 \"This is a test\"") +
            FormatRpcHelpExample("transferasset", "\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\", \"assetId\", 400, 0"));

    WalletLocks walletLocks(*pwalletMain);
    RequireBlockDataSynced();

    const CBase58Address receiver(params[0].get_str());
    if (!receiver.IsValid()) throw BuildJSONRPCError(RPCERR_INVALID_USER_ADDRESS, "Invalid receiver's address");
    const NamedAsset asset = ParseAssetIdParam(params[1]);
    const CAmount nAmount = ParseAssetAmountParam(params[2], asset.info.assetData.decimals);
    // An omitted lock counts as 0 months. To give remarks without a lock the caller still has to
    // pass 0 as the fourth argument, since arguments go by position.
    const int32_t nMonths = params.size() > 3 ? ParseLockMonths(params[3].get_int()) : 0;
    // Kept in a variable because it is used twice, in the transaction's body and on the receiver's
    // output.
    const std::string remarks = ParseRemarksParam(params, 4);

    CAssetTxBody body;
    body.common.assetId = asset.id;
    body.common.amount = nAmount;
    body.common.remarks = remarks;
    // Naming the asset makes this check cover its amount as well as the state of the wallet. The
    // coin amount is 0, as no coins are paid to the receiver.
    RequireSendable(0, &asset.id, nAmount);
    return TxIdReply(SendAssetTransaction(TRANSFER_ASSET_CMD, body,
                                          {AssetRecipient(BuildScriptForDestination(receiver.GetDestination()), nAmount, nMonths, remarks)},
                                          0, "Error: Transfer asset failed, please check your wallet and try again later!"));
}

// The same transfer for a list of receivers, sent as one transaction. The list is read completely
// before anything is sent, so one bad entry refuses the whole transfer. Unlike in transferasset,
// the lock and the remarks belong to each receiver and are set per output.
UniValue transfermanyasset(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 2)
        throw std::runtime_error(
            "transfermanyasset \"assetId\" [{\"veskAddress\":\"xxx\",\"assetAmount\":xxxx, \"lockTime\":xxxx, \"remarks\":xxx},...]\n"
            "\nTransfer asset to multiple people.\n"
            "\nArguments:\n"
            "1. \"assetId\"          (string, required) The asset id for transfer\n"
            "2. \"receiveinfo\"      (string, required) A json array of json objects\n"
            "     [\n"
            "       {\n"
            "         \"veskAddress\":\"xxx\",  (string, required) The receiver's address\n"
            "         \"assetAmount\":xxxx,   (numeric, required) The asset amount\n"
            "         \"lockTime\":xxxx,      (numeric, optional) The locked monthes\n"
            "         \"remarks\":\"xxx\"       (string, optional) The remarks\n"
            "       },...\n"
            "     ]\n" +
            TXID_RESULT_HELP +
            FormatCliHelpExample("transfermanyasset",
                                 "\"assetId\" '[{\"veskAddress\":\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\",\"assetAmount\":1000,"
                                 "\"lockTime\":6,\"remarks\":\"This is a test\"},{\"veskAddress\":\"yTqfsKZDZaXRTQmFXnJyzQFA9aquZNPwWA\","
                                 "\"assetAmount\":1000,\"lockTime\":6,\"remarks\":\"This is a test\"}]'") +
            FormatCliHelpExample("transfermanyasset",
                                 "\"assetId\" '[{\"veskAddress\":\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\",\"assetAmount\":1000},"
                                 "{\"veskAddress\":\"yTqfsKZDZaXRTQmFXnJyzQFA9aquZNPwWA\",\"assetAmount\":1000}]'") +
            FormatRpcHelpExample("transfermanyasset",
                                 "\"assetId\", [{\"veskAddress\":\"yhaiowukyt5D5b7wqA5uJDYNpMza13RFz7\",\"assetAmount\":1000,"
                                 "\"lockTime\":6,\"remarks\":\"This is a test\"},{\"veskAddress\":\"yTqfsKZDZaXRTQmFXnJyzQFA9aquZNPwWA\","
                                 "\"assetAmount\":1000,\"lockTime\":6,\"remarks\":\"This is a test\"}]"));

    WalletLocks walletLocks(*pwalletMain);
    RequireBlockDataSynced();

    // One asset serves the entire list, so each amount below is parsed with the same decimals.
    const NamedAsset asset = ParseAssetIdParam(params[0]);
    const UniValue& receivers = params[1].get_array();
    std::vector<CTxRecipient> recipients;
    CAmount nTotal = 0;
    for (size_t i = 0; i < receivers.size(); i++) {
        const UniValue& receiver = receivers[i].get_obj();
        const UniValue& addressValue = find_value(receiver, "veskAddress");
        // find_value gives a null value for a missing key, so this one test catches an absent
        // address as well as one that isn't a string.
        if (!addressValue.isStr()) throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter, missing veskAddress key");
        const CBase58Address address(addressValue.get_str());
        if (!address.IsValid()) throw BuildJSONRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Invalid Vesk address");
        const CAmount nAmount = ParseAssetAmountParam(find_value(receiver, "assetAmount"), asset.info.assetData.decimals);
        // Each amount is in range; their sum must be too, or the balance check would compare a wrapped total.
        nTotal += nAmount;
        // The test runs after each addition, not once at the end, so the sum is known to be in
        // range before the next amount is added to it.
        if (!IsValidAssetAmount(nTotal)) throw BuildJSONRPCError(RPCERR_INVALID_ASSET_AMOUNT, "Invalid asset amount");
        const UniValue& lockValue = find_value(receiver, "lockTime");
        int32_t nMonths = 0;
        // Three cases: a number is range-checked, a missing or null value leaves 0 months, and
        // anything else is refused. The string "6" is therefore an error and isn't read as six
        // months.
        if (lockValue.isNum()) {
            nMonths = ParseLockMonths(lockValue.get_int());
        } else if (!lockValue.isNull()) {
            throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter:lockTime");
        }
        const UniValue& remarksValue = find_value(receiver, "remarks");
        std::string remarks;
        // Follows the pattern of the lock: a missing or null value gives empty remarks, while a
        // number or an object is refused instead of being converted.
        if (remarksValue.isStr()) {
            remarks = remarksValue.get_str();
        } else if (!remarksValue.isNull()) {
            throw BuildJSONRPCError(RPCERR_INVALID_PARAMETER, "Invalid parameter:remarks");
        }
        // Outputs keep the order of the list. An address that appears twice gets two outputs,
        // which lets one receiver have parts with different locks.
        recipients.push_back(AssetRecipient(BuildScriptForDestination(address.GetDestination()), nAmount, nMonths, remarks));
    }

    CAssetTxBody body;
    body.common.assetId = asset.id;
    // The body carries the sum while each output carries its share: two receivers of 1000 give a
    // body amount of 2000. The remarks are on the outputs, so the body's are not set here.
    body.common.amount = nTotal;
    RequireSendable(0, &asset.id, nTotal);
    return TxIdReply(SendAssetTransaction(TRANSFER_ASSET_CMD, body, recipients, 0,
                                          "Error: Transfer asset failed, please check your wallet and try again later!"));
}

// Takes units out of use by sending them to a fixed address. In form it is a transfer whose
// receiver can't be chosen, allowed just for assets that were issued with the destruction flag.
UniValue destoryasset(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 2 || params.size() > 3)
        throw std::runtime_error(
            "destoryasset \"assetId\" assetAmount \"remarks\"\n"
            "\nDestory asset.\n"
            "\nArguments:\n"
            "1. \"assetId\"     (string, required) The asset id\n"
            "2. assetAmount    (numeric, required) The asset amount\n"
            "3. \"remarks\"     (string, optional) The remarks\n" +
            TXID_RESULT_HELP +
            FormatCliHelpExample("destoryasset", "\"assetId\" 600") +
            FormatCliHelpExample("destoryasset", "\"assetId\" 600 \"This is a test\"") +
            FormatRpcHelpExample("destoryasset", "\"assetId\", 600"));

    WalletLocks walletLocks(*pwalletMain);
    RequireBlockDataSynced();

    const NamedAsset asset = ParseAssetIdParam(params[0]);
    // The flag comes from the eighth argument of issueasset. It is tested before the amount is
    // read, so an asset without it gives this error whatever amount was passed.
    if (!asset.info.assetData.destory) throw BuildJSONRPCError(RPCERR_DESTROY_DISABLED, "Disable to destory asset");
    const CAmount nAmount = ParseAssetAmountParam(params[1], asset.info.assetData.decimals);

    CAssetTxBody body;
    body.common.assetId = asset.id;
    body.common.amount = nAmount;
    body.common.remarks = ParseRemarksParam(params, 2);
    // The units are spent from this wallet, so its balance of the asset has to cover the amount,
    // as in a transfer.
    RequireSendable(0, &asset.id, nAmount);
    // The output amount matches the one in the body. It carries no lock or remarks arguments; the
    // remarks travel in the body.
    return TxIdReply(SendAssetTransaction(DESTORY_ASSET_CMD, body, {AssetRecipient(FixedAddressScript(g_strDestroyAddress), nAmount)},
                                          0, "Error: Destory asset failed, please check your wallet and try again later!"));
}
