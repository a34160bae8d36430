// The wallet's asset queries: one asset's record with this wallet's amounts of it, the assets the
// wallet holds, and the asset's transactions that are the wallet's.

#include <wallet/rpcassetinfo.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <appchain/appregistry.h>
#include <rpc/forkquery.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/ismine.h>
#include <wallet/rpcwallet.h>
#include <wallet/wallet.h>
#include <wallet/walletlocks.h>

#include <stdexcept>
#include <string>
#include <unordered_set>

namespace {

// The quotes are part of the text, so the id reads as a JSON string in both help examples. Being a
// char array, it has to be wrapped in std::string before a further argument can be appended.
const char EXAMPLE_ID[] = "\"ea324e969faf0c6f7422ef10df49680028dfd4e8438fbbb7459ab6df5e826d00\"";

/** Calls visit(header, body) for each own, unspent asset-payload output of a trusted wallet
 *  transaction, until it answers true; whether one did. */
template <typename Visit>
bool VisitOwnedAssetOutputs(const CWallet& wallet, Visit visit) REQUIRES(g_chainLock)
{
    // The mutex is recursive, so a caller that already holds cs_wallet can take it again here. It
    // keeps the transaction map steady for the whole walk, the visitor's calls included.
    LockGuard<RecursiveMutex> lock(wallet.cs_wallet);
    for (const auto& entry : wallet.WalletTxMap()) {
        const CWalletTx& wtx = entry.second;
        if (!wtx.IsTrustedForSpend() || wtx.tx.vout.empty()) continue;
        for (unsigned int i = 0; i < wtx.tx.vout.size(); ++i) {
            const CTxOut& out = wtx.tx.vout[i];
            CAppHeader header;
            std::vector<unsigned char> body;
            // An output whose reserve field does not split into header and body carries no asset
            // payload and is passed over.
            if (!SplitAssetPayload(out.vReserve, header, body)) continue;
            // Ownership is a bit mask: an output that is only watched lacks the spendable bit and
            // is not reported.
            if (!(wallet.IsMineOutput(out) & OWNERSHIP_SPENDABLE) || wallet.IsOutputSpent(entry.first, i)) continue;
            if (visit(header, body)) return true;
        }
    }
    return false;
}

} // namespace

std::vector<uint256> OwnedAssetIds(const CWallet& wallet)
{
    std::vector<uint256> ids;
    // The set only answers whether an id was met before, while the vector keeps the order. Outputs
    // naming A, B, A give A, B.
    std::unordered_set<uint256, BlockHasher> seen;
    VisitOwnedAssetOutputs(wallet, [&](const CAppHeader& header, const std::vector<unsigned char>& body) {
        uint256 id;
        // The insert stands last, so only a decoded, non-null id enters the set, and its second
        // value is false for a repeat.
        if (AssetIdOfPayload(header, body, id) && !id.IsNull() && seen.insert(id).second) ids.push_back(id);
        // Answering false keeps the walk going, since every owned output has to be looked at.
        return false;
    });
    return ids;
}

bool OwnsAssetOutput(const CWallet& wallet, const uint256& assetId, const CAssetData& asset)
{
    // Issue outputs are matched by the hash of the asset's own data, computed once here rather
    // than for each output.
    const uint256 issueHash = HashAssetIssue(asset, ID_HASH_TYPE, ID_HASH_VERSION);
    return VisitOwnedAssetOutputs(wallet, [&](const CAppHeader& header, const std::vector<unsigned char>& body) {
        uint256 id;
        // Put-candy outputs are refused before their id is read, and a payload without a readable
        // id never reaches the comparison below.
        if (header.nAppCmd == PUT_CANDY_CMD || !AssetIdOfPayload(header, body, id)) return false;
        // An issue payload is compared with the recomputed hash, and every other command with the
        // asset id asked for. The first match ends the walk.
        return header.nAppCmd == ISSUE_ASSET_CMD ? id == issueHash : id == assetId;
    });
}

UniValue getlocalassetinfo(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getlocalassetinfo \"assetId\"\n"
            "\nReturns asset information by specified asset id.\n"
            "\nArguments:\n"
            "1. \"assetId\"              (string, required) The asset id for information lookup\n"
            "\nResult:\n"
            "{\n  \"assetShortName\": \"xxxxx\",\n  \"assetName\": \"xxxxx\",\n  \"assetDesc\": \"xxxxx\",\n"
            "  \"assetUnit\": \"xxxxx\",\n  \"assetDecimals\": xxxxx,\n  \"issueTime\": xxxxx,\n"
            "  \"assetAvailAmount\": \"xxxxx\",\n  \"assetWaitAmount\": \"xxxxx\",\n  \"assetLockAmount\": \"xxxxx\",\n"
            "  \"assetLocalTotalAmount\": \"xxxxx\"\n}\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getlocalassetinfo", EXAMPLE_ID) + FormatRpcHelpExample("getlocalassetinfo", EXAMPLE_ID));
    // Held until the reply is built, so that the ownership check and the amounts describe the same
    // wallet state, and because OwnsAssetOutput requires the chain lock.
    WalletLocks locks(*pwalletMain);
    const uint256 assetId = ParseTrimmedId(params[0]);
    CAssetId_AssetInfo_IndexValue info;
    // A null id is refused without a lookup and gives the same error as an unknown one.
    if (assetId.IsNull() || !GetAssetInfoByAssetId(assetId, info, true))
        throw BuildJSONRPCError(RPCERR_NO_ASSET_INFO, "No asset available about asset id");
    const CAssetData& asset = info.assetData;
    // Ownership means an unspent output now. A wallet that has spent all it had of a known asset
    // gets this error, not a record with zero amounts.
    if (!OwnsAssetOutput(*pwalletMain, assetId, asset)) throw BuildJSONRPCError(RPCERR_ASSET_NOT_OWNED, "Not own this asset");
    CAmount nAvailable = 0, nPending = 0, nLocked = 0;
    pwalletMain->GetAssetBalance(assetId, true, nAvailable, nPending, nLocked);
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("assetShortName", JsonSafeText(asset.shortName));
    reply.pushKV("assetName", JsonSafeText(asset.assetName));
    reply.pushKV("assetDesc", JsonSafeText(asset.assetDesc));
    reply.pushKV("assetUnit", JsonSafeText(asset.assetUnit));
    reply.pushKV("assetDecimals", static_cast<int>(asset.decimals));
    reply.pushKV("issueTime", AssetIssueTime(assetId));
    reply.pushKV("assetAvailAmount", FormatAmountString(nAvailable, asset.decimals));
    reply.pushKV("assetWaitAmount", FormatAmountString(nPending, asset.decimals));
    reply.pushKV("assetLockAmount", FormatAmountString(nLocked, asset.decimals));
    // The integers are added before formatting, so the total is exact: 5 available, 2 pending and
    // 1 locked units make 8.
    reply.pushKV("assetLocalTotalAmount", FormatAmountString(nAvailable + nPending + nLocked, asset.decimals));
    return reply;
}

UniValue getlocalassetlist(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getlocalassetlist\n"
                                 "Returns an object that contains a local asset list.\n"
                                 "\nResult:\n"
                                 "{\n  \"assetList\":\n  [\n    \"assetId\"   (string) The asset id\n    ,...\n  ]\n}\n" +
                                 FormatCliHelpExample("getlocalassetlist", "") + FormatRpcHelpExample("getlocalassetlist", ""));
    WalletLocks locks(*pwalletMain);
    return IdListReply("assetList", OwnedAssetIds(*pwalletMain));
}

UniValue getassetlocaltxlist(const UniValue& params, bool fHelp)
{
    if (!RequireWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 2)
        throw std::runtime_error(
            "getassetlocaltxlist \"assetId\" txClass\n"
            "\nReturns list of local transactions by specified asset id and transaction type.\n"
            "\nArguments:\n"
            "1. \"assetId\"              (string, required) The asset id for transaction lookup\n"
            "2. txClass                (numeric, required) The transaction type (1=all, 2=normal, 3=locked,4=issue,5=addissue,6=destory)\n"
            "\nResult:\n"
            "{\n  \"txList\":\n  [\n    \"txId\"   (string) The transaction id\n    ,...\n  ]\n}\n"
            "\nExamples:\n" +
            FormatCliHelpExample("getassetlocaltxlist", std::string(EXAMPLE_ID) + " 1") +
            FormatRpcHelpExample("getassetlocaltxlist", std::string(EXAMPLE_ID) + ", 3"));
    WalletLocks locks(*pwalletMain);
    const uint256 assetId = ParseTrimmedId(params[0]);
    const uint8_t nClass = ParseAssetTxClass(params[1]);
    std::vector<uint256> kept;
    // The index supplies all transactions of the class and the wallet only filters them, so the
    // reply keeps the index's order. Whether the outputs are spent or trusted plays no part here,
    // unlike in OwnedAssetIds.
    for (const uint256& txid : AssetTxidsByClass(assetId, nClass)) {
        if (pwalletMain->LookupWalletTx(txid)) kept.push_back(txid);
    }
    return TxListReply(kept);
}
