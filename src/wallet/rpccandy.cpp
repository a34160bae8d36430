// The wallet's candy commands: putting candy up and claiming this wallet's shares.

#include <wallet/rpcforktx.h>
#include <wallet/rpcwallet.h>

#include <app/identifiers.h>
#include <app/payload.h>
#include <candy/candyrules.h>
#include <candy/candyscan.h>
#include <mempool/txmempool.h>
#include <node/txlookup.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/standard.h>
#include <util/logging.h>
#include <util/tinyformat.h>
#include <wallet/walletcandy.h>
#include <wallet/walletlocks.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Upper limit on the recipients of one claim transaction; getcandy splits a longer list. With 450
// shares the batches hold 200, 200 and 50, and each is built and committed as a transaction of its
// own.
constexpr size_t CLAIM_BATCH_SIZE = 200;

/** The candies of an asset, candy output to (amount, expiry months). */
typedef std::map<COutPoint, std::pair<int64_t, uint16_t>> CandyMap;

/** The reply element for each payload output of a committed claim. */
void AppendClaimOutputs(const CTransaction& tx, uint8_t decimals, UniValue& reply)
{
    // The number in "txId" is the output's place in the transaction, not in the reply: if output 0
    // carries no payload and output 1 does, the first element ends in "-1".
    for (uint32_t j = 0; j < tx.vout.size(); j++) {
        CAppHeader header;
        std::vector<unsigned char> body;
        if (!ParseReserve(tx.vout[j].vReserve, header, body)) continue;
        // Both ends are included and the test relies on the numeric order of the commands:
        // whatever lies between the two constants is reported, not GET_CANDY_CMD alone.
        if (header.nAppCmd < ISSUE_ASSET_CMD || header.nAppCmd > GET_CANDY_CMD) continue;
        UniValue entry(UniValue::VOBJ);
        entry.pushKV("txId", FormatToString("%s-%u", tx.GetHash().ToHex(), j));
        entry.pushKV("assetAmount", FormatAmountString(tx.vout[j].nValue, decimals));
        reply.push_back(entry);
    }
}

/** Claims already sent stay reported: a later failure becomes the reply's last element. */
UniValue FailClaim(UniValue& reply, int code, const std::string& message)
{
    // Throwing is possible only while nothing has been reported. With claims already in the reply,
    // an exception would lose the ids of transactions that were sent, so the array is returned
    // with an object holding "error" at its end.
    if (reply.empty()) throw BuildJSONRPCError(code, message);
    UniValue error(UniValue::VOBJ);
    error.pushKV("code", code);
    error.pushKV("message", message);
    UniValue entry(UniValue::VOBJ);
    entry.pushKV("error", error);
    reply.push_back(entry);
    return reply;
}

void ForgetClaimedCandy(const CCandy_BlockTime_Info& claimed)
{
    // One hold of the mutex covers both the search and the erase. The erase invalidates the
    // iterator, so the function returns right after it and removes at most one entry per call.
    LockGuard<Mutex> lock(cs_availableCandy);
    for (auto it = g_vAvailableCandy.begin(); it != g_vAvailableCandy.end(); ++it) {
        if (it->assetId == claimed.assetId && it->nCandyAmount == claimed.nCandyAmount &&
            it->nCandyExpired == claimed.nCandyExpired && it->outpoint == claimed.outpoint && it->nHeight == claimed.nHeight) {
            g_vAvailableCandy.erase(it);
            return;
        }
    }
    // A missing entry is logged and nothing more, since getcandy calls this after the claims were
    // committed and there is nothing left to undo.
    LogPrintCategory(nullptr, "erase candy not found,height:%d,assetId:%s\n", claimed.nHeight, claimed.assetId.ToHex());
}

} // namespace

UniValue putcandy(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 3 || params.size() > 4)
        throw std::runtime_error(
            "putcandy \"assetId\" assetCandyAmount candyExpired \"remarks\"\n"
            "\nPut candy of an asset for the holders of vesk to claim.\n"
            "\nArguments:\n"
            "1. \"assetId\"          (string, required) The asset id\n"
            "2. assetCandyAmount    (numeric, required) The asset candy amount\n"
            "3. candyExpired        (numeric, required) The candy expired month (1 to 3)\n"
            "4. \"remarks\"          (string, optional) The remarks\n" +
            TXID_RESULT_HELP +
            FormatCliHelpExample("putcandy", "\"assetId\" 600 1") +
            FormatCliHelpExample("putcandy", "\"assetId\" 600 1 \"This is a test\"") +
            FormatRpcHelpExample("putcandy", "\"assetId\", 600, 1"));

    // Taken before any state is read and held until the return, so the checks and the sending run
    // under one hold of the locks.
    WalletLocks walletLocks(*pwalletMain);
    RequireBlockDataSynced();

    const NamedAsset asset = ParseAssetIdParam(params[0]);
    const CBase58Address admin = RequireAdminAddress(asset.info.adminAddress);
    const CAssetData& record = asset.info.assetData;
    // Parsed with the asset's own decimals, which makes it comparable with totalAmount. For a
    // total of 12345 units the integer divisions below give 12 and 1234, and both bounds are
    // themselves accepted.
    const CAmount nAmount = ParseRPCAmount(params[1], record.decimals, true);
    // Between a thousandth and a tenth of the total, each bound's integer part.
    if (nAmount < record.totalAmount / 1000 || nAmount > record.totalAmount / 10) {
        throw BuildJSONRPCError(RPCERR_INVALID_CANDY_AMOUNT, "Candy amount out of range (min: 0.001 * total, max: 0.1 * total)");
    }
    // Kept as an int until the range check is done; the later cast to uint16_t would otherwise
    // turn a negative number into a large positive one.
    const int nExpiry = params[2].get_int();
    if (nExpiry < 1 || nExpiry > 3) throw BuildJSONRPCError(RPCERR_INVALID_CANDY_EXPIRY, "Invalid candy expired (min: 1, max: 3)");

    CAssetTxBody body;
    body.putCandy.assetId = asset.id;
    body.putCandy.amount = nAmount;
    body.putCandy.expired = static_cast<uint16_t>(nExpiry);
    body.putCandy.remarks = ParseRemarksParam(params, 3);

    CandyMap candies;
    // A false answer from the index counts as no puts so far, not as an error, so the first put of
    // an asset passes.
    const size_t nMined = GetPutCandyIndexByAssetId(asset.id, candies) ? candies.size() : 0;
    // Puts still waiting in the pool count along with the mined ones; without them several puts
    // sent before the next block could pass the limit together.
    if (nMined + g_txMemPool.CountPutCandyTx(asset.id) >= MAX_CANDY_PUTS) {
        throw BuildJSONRPCError(RPCERR_INVALID_CANDY_AMOUNT, "put candy times used up");
    }

    RequireUnlockedWallet();
    RequirePeerToPeer(*pwalletMain);
    RequireFunds(0);
    // Only the asset balance of the admin address counts here. The same asset held on the wallet's
    // other addresses does not help, and the same address is handed to the sending call below.
    if (pwalletMain->GetAvailableBalance(true, &asset.id, &admin) < nAmount) {
        throw BuildJSONRPCError(RPCERR_INSUFFICIENT_ASSET_FUNDS, "Insufficient admin's asset funds");
    }
    return TxIdReply(SendAssetTransaction(PUT_CANDY_CMD, body, {AssetRecipient(FixedAddressScript(g_strCandyAddress), nAmount)}, 0,
                                          "Error: Put candy failed, please check your wallet and try again later!", &admin));
}

UniValue getcandy(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getcandy \"assetId\"\n"
            "\nGet candy by specified asset id.\n"
            "\nArguments:\n"
            "1. \"assetId\"          (string, required) The asset id\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"txId\": \"xxxxx\",         (string) The transaction id and the output's index\n"
            "    \"assetAmount\": \"xxxxx\"   (string) The asset amount claimed by the output\n"
            "  },...\n"
            "]\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getcandy", "\"46a4bf0e6e5ab1d88e1fc3c0e8d63ea5cf2e5aa8c4bd7f4c0e59b8d3c7a0a1c2\"") +
            FormatRpcHelpExample("getcandy", "\"46a4bf0e6e5ab1d88e1fc3c0e8d63ea5cf2e5aa8c4bd7f4c0e59b8d3c7a0a1c2\""));

    WalletLocks walletLocks(*pwalletMain);
    RequireBlockDataSynced();

    const NamedAsset asset = ParseAssetIdParam(params[0]);
    const uint8_t decimals = asset.info.assetData.decimals;
    CandyMap candies;
    // An index that answers but holds no entry is treated like one that finds nothing, so an empty
    // reply further down means that candy exists but none of it was claimable by this wallet.
    if (!GetPutCandyIndexByAssetId(asset.id, candies) || candies.empty()) {
        throw BuildJSONRPCError(RPCERR_CANDY_NOT_EXIST, "Non-existent asset candy");
    }
    RequireUnlockedWallet();
    RequirePeerToPeer(*pwalletMain);

    const std::vector<std::string> addresses = WalletCandyAddresses(*pwalletMain);
    // Read once, so that every candy of this call is measured against the same chain height.
    const int32_t nChainHeight = chainActive.Height();
    UniValue reply(UniValue::VARR);
    for (const auto& item : candies) {
        CCandy_BlockTime_Info candy;
        candy.assetId = asset.id;
        candy.assetData = asset.info.assetData;
        candy.outpoint = item.first;
        candy.nCandyAmount = item.second.first;
        candy.nCandyExpired = item.second.second;
        if (candy.nCandyAmount <= 0) continue;
        uint256 hashCandyBlock;
        // The height decides both the claim window and the balances the shares are taken from. A
        // null block hash means no block was found for the transaction, and the candy is passed
        // over without an error.
        candy.nHeight = GetTransactionBlockHeight(candy.outpoint.hash, &hashCandyBlock);
        if (hashCandyBlock.IsNull()) continue;
        if (GetCandyClaimWindow(candy.nHeight, nChainHeight, candy.nCandyExpired) != CandyWindow::OPEN) continue;

        int64_t nTotal = 0;
        if (!GetCandyHeightTotalAmount(candy.nHeight, nTotal)) {
            return FailClaim(reply, RPCERR_ADDRESS_BALANCES_FAILED, "Error: get all address vesk amount failed");
        }
        // The total goes into the share computation below, so zero or less is refused before any
        // address is tried.
        if (nTotal <= 0) return FailClaim(reply, RPCERR_TOTAL_BALANCE_FAILED, "Error: get total vesk amount failed");

        int64_t nChainClaimed = 0, nPoolClaimed = 0;
        if (!GetGetCandyTotalAmount(asset.id, candy.outpoint, nChainClaimed, nPoolClaimed, true)) {
            return FailClaim(reply, RPCERR_CANDY_COUNT_FAILED, "Error: Failed to get the number of candy already received");
        }
        // What is left once the claims in the chain and the pool and those of this call are counted.
        int64_t nLeft = candy.nCandyAmount - nChainClaimed - nPoolClaimed;
        std::vector<CTxRecipient> recipients;
        for (const std::string& address : addresses) {
            int64_t nShare = 0, nBalance = 0;
            if (!GetWalletCandyShare(candy, nTotal, address, nShare, &nBalance)) continue;
            // A share the rest cannot pay is left out; the other keys still claim theirs.
            if (nShare > nLeft) continue;
            // Shares are taken in address order. With 100 left and shares of 60, 50 and 30, the
            // first leaves 40, the second is passed over, and the third still fits and leaves 10.
            nLeft -= nShare;
            LogPrintCategory("asset",
                             "rpc-getcandy: candy-height: %d, address: %s, total_vesk: %lld, user_vesk: %lld, total_candy_amount: %lld, "
                             "can_get_candy_amount: %lld, out: %s\n",
                             candy.nHeight, address, nTotal, nBalance, candy.nCandyAmount, nShare, candy.outpoint.ToString());
            recipients.push_back(AssetRecipient(BuildScriptForDestination(CBase58Address(address).GetDestination()), nShare));
        }
        if (recipients.empty()) continue;

        CAssetTxBody body;
        // The same asset id and candy outpoint go into every batch; the batches of one candy
        // differ only in their recipients.
        body.claim.assetId = asset.id;
        body.claim.candyOut = candy.outpoint;
        const CAppHeader header(g_nAppPayloadVersion, AssetAppId(), GET_CANDY_CMD);
        for (size_t first = 0; first < recipients.size(); first += CLAIM_BATCH_SIZE) {
            const std::vector<CTxRecipient> batch(recipients.begin() + first,
                                                  recipients.begin() + std::min(recipients.size(), first + CLAIM_BATCH_SIZE));
            ForkTx tx;
            std::string strError;
            // Each batch is committed before the next is built. If the third fails, the first two
            // stay sent and their outputs are already in the reply that FailClaim returns.
            if (!BuildAssetTx(tx, header, body, batch, nullptr, 0, strError)) return FailClaim(reply, RPCERR_WALLET_ERROR, strError);
            std::string strRefusal;
            if (!TryCommitForkTx(tx, "tx", strRefusal)) {
                return FailClaim(reply, RPCERR_WALLET_ERROR,
                                 WithRefusalReason("Error: Get candy failed, please check your wallet and try again later!",
                                                   strRefusal));
            }
            AppendClaimOutputs(tx.wtx.tx, decimals, reply);
        }
        // Reached only when every batch of this candy was committed. A failure returns earlier and
        // leaves the candy in the shared list.
        ForgetClaimedCandy(candy);
    }
    return reply;
}
