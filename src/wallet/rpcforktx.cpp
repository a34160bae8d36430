/*
 * Reads the arguments of the wallet's payload commands, checks that the wallet can pay, and builds
 * and commits one transaction, with failures raised as JSON-RPC errors. A ForkTx carries the
 * transaction and its change key from the build step to the commit step, so both must be given the
 * same object. SendAssetTransaction joins the two steps for asset payloads, while an application
 * transaction is built with BuildAppTx and committed by a separate call. Neither path runs
 * RequireSendable, which is a call of its own taking the same nPaidOut. Balance checks, builds and
 * commits all work on the global pwalletMain.
 */
#include <wallet/rpcforktx.h>

#include <app/identifiers.h>
#include <app/names.h>
#include <consensus/forkconsensus.h>
#include <net/net.h>
#include <primitives/moneystr.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/ismine.h>
#include <script/standard.h>
#include <wallet/rpcwallet.h>

namespace {

constexpr size_t MAX_REMARKS_BYTES = 500;

/** The builder's reason, unless the balance cannot pay the fee on top of what goes out. */
void ExplainBuildFailure(CAmount nFeeRequired, CAmount nPaidOut, std::string& strError)
{
    // Both amounts count together: with 100 available, 95 paid out and a fee of 10, 100 < 105 and
    // the fee text replaces the builder's reason. With 105 or more available strError is left as
    // the builder set it.
    if (pwalletMain->GetAvailableBalance() < nFeeRequired + nPaidOut) {
        strError = "Error: Insufficient vesk funds, this transaction requires a transaction fee of at least " +
                   FormatCoinAmount(nFeeRequired);
    }
}

} // namespace

NamedAsset ParseAssetIdParam(const UniValue& value)
{
    NamedAsset asset;
    asset.id.SetHexString(TrimSpaces(value.get_str()));
    // The null test comes first, so the index is never asked for a null id.
    if (asset.id.IsNull() || !GetAssetInfoByAssetId(asset.id, asset.info, false)) {
        throw BuildJSONRPCError(RPCERR_ASSET_ID_NOT_EXIST, "Non-existent asset id");
    }
    return asset;
}

CAmount ParseAssetAmountParam(const UniValue& value, uint8_t decimals)
{
    const CAmount nAmount = ParseRPCAmount(value, decimals, true);
    // Amounts are in smallest units here, so this turns away zero as well as negatives.
    if (nAmount < 1) throw BuildJSONRPCError(RPCERR_INVALID_ASSET_AMOUNT, "Invalid asset amount");
    return nAmount;
}

std::string ParseRemarksParam(const UniValue& params, size_t pos)
{
    if (params.size() <= pos) return std::string();
    const std::string remarks = TrimSpaces(params[pos].get_str());
    // The limit counts bytes after trimming, not characters: 166 three-byte UTF-8 characters make
    // 498 bytes and pass, 167 make 501 and fail.
    if (remarks.size() > MAX_REMARKS_BYTES) throw BuildJSONRPCError(RPCERR_INVALID_REMARKS, "Invalid remarks");
    return remarks;
}

CBase58Address RequireAdminAddress(const std::string& adminAddress)
{
    const CBase58Address admin(adminAddress);
    // Validity is tested first so that ownership is only looked up for a destination taken from a
    // valid address.
    if (!admin.IsValid() || IsMineDestination(*pwalletMain, admin.GetDestination()) == OWNERSHIP_NO) {
        throw BuildJSONRPCError(RPCERR_NOT_ADMIN, "You are not the admin");
    }
    return admin;
}

CTxRecipient AssetRecipient(const CScript& script, CAmount nAmount, int32_t nLockMonths, const std::string& remarks)
{
    CTxRecipient recipient(script, nAmount, false, nLockMonths, remarks);
    recipient.fAsset = true;
    return recipient;
}

CScript FixedAddressScript(const std::string& address) { return BuildScriptForDestination(CBase58Address(address).GetDestination()); }

void RequireFunds(CAmount nPaidOut, const uint256* assetId, CAmount nAssetSpent)
{
    // Equality fails too, because the fee comes on top: a balance of 500 cannot pay out 500. With
    // nPaidOut at 0 this still demands some coin.
    if (pwalletMain->GetAvailableBalance() <= nPaidOut) {
        throw BuildJSONRPCError(RPCERR_INSUFFICIENT_COIN_FUNDS, "Insufficient vesk funds");
    }
    // Here equality passes, since the fee is not taken from the asset: 40 units held can all be
    // spent. A null assetId skips the check for commands that spend no asset.
    if (assetId != nullptr && pwalletMain->GetAvailableBalance(true, assetId) < nAssetSpent) {
        throw BuildJSONRPCError(RPCERR_INSUFFICIENT_ASSET_FUNDS, "Insufficient asset funds");
    }
}

void RequireSendable(CAmount nPaidOut, const uint256* assetId, CAmount nAssetSpent)
{
    RequireUnlockedWallet();
    RequirePeerToPeer(*pwalletMain);
    RequireFunds(nPaidOut, assetId, nAssetSpent);
}

CAmount RequireCancelledAmount()
{
    // The burn of the block the transaction goes into, the one the pool asks for: at the tip's
    // height the last block of a period would build a transaction the pool refuses.
    const CAmount nCancelled = GetCancelledAmount(chainActive.Height() + 1);
    // Both bounds are allowed values, so exactly 50 and exactly 500 coins pass.
    if (nCancelled < MIN_CANCELLED_AMOUNT || nCancelled > MAX_CANCELLED_AMOUNT) {
        throw BuildJSONRPCError(RPCERR_INVALID_CANCELLED_AMOUNT, "Invalid cancelled vesk amount");
    }
    return nCancelled;
}

bool BuildAssetTx(ForkTx& tx, const CAppHeader& header, const CAssetTxBody& body, const std::vector<CTxRecipient>& recipients,
                  const CBase58Address* assetSource, CAmount nPaidOut, std::string& strError)
{
    CAmount nFeeRequired = 0;
    int nChangePos = -1;
    // Cleared so that a reason left from an earlier attempt cannot be reported for this one.
    strError.clear();
    if (pwalletMain->CreateAssetTransaction(header, body, recipients, nullptr, assetSource, tx.wtx, tx.reserveKey, nFeeRequired,
                                            nChangePos, strError, nullptr, true, ALL_COINS)) {
        return true;
    }
    ExplainBuildFailure(nFeeRequired, nPaidOut, strError);
    return false;
}

bool BuildAppTx(ForkTx& tx, const CAppHeader& header, const CAppTxBody& body, const std::vector<CTxRecipient>& recipients,
                const CBase58Address* source, bool fInstantLock, CAmount nPaidOut, std::string& strError)
{
    CAmount nFeeRequired = 0;
    int nChangePos = -1;
    strError.clear();
    if (pwalletMain->CreateAppTransaction(header, body, recipients, source, tx.wtx, tx.reserveKey, nFeeRequired, nChangePos,
                                          strError, nullptr, true, ALL_COINS, fInstantLock)) {
        return true;
    }
    ExplainBuildFailure(nFeeRequired, nPaidOut, strError);
    return false;
}

bool FirstInputDestination(const CWallet& wallet, const CWalletTx& wtx, CTxDestination& dest)
{
    // A transaction without inputs has no first coin, and vin[0] below would be out of range.
    if (wtx.tx.vin.empty()) return false;
    const COutPoint& prevout = wtx.tx.vin[0].prevout;
    const CWalletTx* prev = wallet.LookupWalletTx(prevout.hash);
    // The previous transaction must be in the wallet, and the index is checked against its outputs
    // before it is used. A script that yields no destination also gives false.
    return prev != nullptr && prevout.n < prev->tx.vout.size() && ExtractScriptDestination(prev->tx.vout[prevout.n].scriptPubKey, dest);
}

void ThrowWalletError(const std::string& text) { throw BuildJSONRPCError(RPCERR_WALLET_ERROR, text); }

bool TryCommitForkTx(ForkTx& tx, const std::string& relayCommand, std::string& strRefusal)
{
    return pwalletMain->CommitTransaction(tx.wtx, tx.reserveKey, g_connman.get(), relayCommand, &strRefusal);
}

void CommitForkTx(ForkTx& tx, const std::string& relayCommand, const char* failText)
{
    std::string strRefusal;
    // strRefusal is filled by the commit and joined to failText, so the caller sees both the
    // failed action and the cause.
    if (!TryCommitForkTx(tx, relayCommand, strRefusal)) ThrowWalletError(WithRefusalReason(failText, strRefusal));
}

std::string SendAssetTransaction(uint32_t nAppCmd, const CAssetTxBody& body, const std::vector<CTxRecipient>& recipients,
                                 CAmount nPaidOut, const char* failText, const CBase58Address* assetSource)
{
    ForkTx tx;
    std::string strError;
    // ThrowWalletError does not return, so the commit below is reached only with a fully built
    // transaction.
    if (!BuildAssetTx(tx, CAppHeader(g_nAppPayloadVersion, AssetAppId(), nAppCmd), body, recipients, assetSource, nPaidOut, strError)) {
        ThrowWalletError(strError);
    }
    CommitForkTx(tx, "tx", failText);
    return tx.wtx.GetHash().ToHex();
}

const std::string TXID_RESULT_HELP = "\nResult:\n"
                                     "{\n"
                                     "  \"txId\": \"xxxxx\"  (string) The transaction id\n"
                                     "}\n"
                                     "\nExamples:\n";

UniValue TxIdReply(const std::string& txId)
{
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("txId", txId);
    return reply;
}
