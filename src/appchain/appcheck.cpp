/*
 * Judges a transaction whose outputs carry application or asset payloads. CheckAppTransaction is
 * the frame: it gathers the ids in the outputs, judges the fee, gathers the assets in the inputs,
 * then hands each payload output to the check for its command. One CAppTxContext runs through all
 * of it; the passes fill in ids, input assets and claim addresses for the later checks, so they
 * must come first. The command checks judge their own output and also walk the sibling outputs for
 * what may stand beside it. Limits and candy rules that live elsewhere arrive through g_env.
 */
#include <appchain/appcheck.h>

#include <app/codec.h>
#include <app/decimal.h>
#include <app/identifiers.h>
#include <app/names.h>
#include <app/registry.h>
#include <consensus/forkconsensus.h>
#include <consensus/txcheck.h>
#include <key/base58.h>
#include <appchain/appregistry.h>
#include <node/txlookup.h>
#include <node/txverify.h>
#include <policy/policy.h>
#include <primitives/amount.h>
#include <storage/coins.h>
#include <util/hookslot.h>
#include <util/sync.h>
#include <util/tinyformat.h>

#include <algorithm>
#include <limits>

std::string AddressPairText(const std::string& a, const std::string& b) { return a + " != " + b; }

namespace {

// The hooks are handed in from outside through SetAppCheckEnvironment. The code below copes with a
// member that is unset: the two maxima fall back to 2, the sync counts as still waiting, and a
// candy payload ends in an error.
CHookSlot<CAppCheckEnvironment> g_env{"AppCheckEnvironment", {
    RequiredHook("devTypeMax", &CAppCheckEnvironment::devTypeMax),
    RequiredHook("setTypeMax", &CAppCheckEnvironment::setTypeMax),
    RequiredHook("masternodeSyncPastWaiting", &CAppCheckEnvironment::masternodeSyncPastWaiting),
    RequiredHook("putCandyRule", &CAppCheckEnvironment::putCandyRule),
    RequiredHook("getCandyRule", &CAppCheckEnvironment::getCandyRule),
}};

CAppCheckEnvironment Environment() { return g_env.Get(); }

constexpr CAmount APP_TXOUT_VALUE = 10000;
// Outer bounds of a burn whatever the height: BurnScan::Finish tests them first and then the
// amount required at the transaction's height.
constexpr CAmount MIN_BURN = 50 * ZELLS_PER_COIN;
constexpr CAmount MAX_BURN = 500 * ZELLS_PER_COIN;
// Numbers below this cannot label stored data. Among them are 0 and 1, which CheckExtendPermission
// reads as everything denied and everything allowed.
constexpr uint32_t MIN_EXTEND_AUTH = 1000;
constexpr size_t MAX_EXTEND_DATA = 2956;
constexpr size_t MAX_REMARK_TX_SIZE_WITHOUT_FEE = 1000;

enum class OutKind { PLAIN, REMARK, PAYLOAD };

/** Plain coins, a coin transfer with a remark, or an application payload with its command. */
OutKind ClassifyOutput(const CTxOut& out, uint32_t& command)
{
    // Callers read command after a PAYLOAD answer as well, so it is set before the call and holds
    // 0 if IsPlainCoinOutput writes nothing. Plain coins that carry TRANSFER_VESK_CMD are the
    // remark case.
    command = 0;
    if (out.IsPlainCoinOutput(&command)) return command == TRANSFER_VESK_CMD ? OutKind::REMARK : OutKind::PLAIN;
    return OutKind::PAYLOAD;
}

std::string TxPosition(const uint256& hash, unsigned int n) { return FormatToString("%s-%d", hash.ToString(), n); }

// An unset std::function converts to false; calling it would throw std::bad_function_call, so the
// fallback takes its place.
int64_t SporkOr(const std::function<int64_t()>& f, int64_t fallback) { return f ? f() : fallback; }

/** 10^n held at the largest amount once it would leave the range. */
int64_t PowerOfTenClamped(unsigned int n)
{
    int64_t v = 1;
    for (unsigned int i = 0; i < n; i++) {
        // Tested before the multiplication, because signed overflow is undefined. For n = 18 the
        // result is 10^18; for n = 19 the test sees 10^18 above 922337203685477580 and the largest
        // int64_t is returned. CheckIssueAsset relies on this, as it calls with decimals it has
        // not judged yet.
        if (v > std::numeric_limits<int64_t>::max() / 10) return std::numeric_limits<int64_t>::max();
        v *= 10;
    }
    return v;
}

int64_t ClampedSum(int64_t a, int64_t b)
{
    // Guards the upper end only; CheckAddAsset has by then tested that b lies in
    // 1..MAX_ASSET_AMOUNT. A sum held at the maximum stays large, where an overflowing one could
    // come out negative and pass for a small amount.
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) return std::numeric_limits<int64_t>::max();
    return a + b;
}

bool IsAmountInRange(int64_t amount) { return amount >= 1 && amount <= MAX_ASSET_AMOUNT; }

/** The output the input spends; the frame has made sure it is there and unspent. */
const CTxOut& SpentOutput(const CAppTxContext& ctx, const CTxIn& in)
{
    // Valid only once HasAllInputs and CollectInputAssets have passed in CheckAppTransaction; a
    // caller placed before them could dereference a null pointer or read past vout.
    return ctx.view.PeekCoins(in.prevout.hash)->vout[in.prevout.n];
}

/** Sibling outputs that pay the burn address: one, of an allowed value. */
class BurnScan
{
public:
    // One scan serves one command check: Add for each plain sibling, then Finish once after the
    // loop. The prefix begins the messages with the command's name.
    explicit BurnScan(const std::string& prefix) : m_prefix(prefix) {}

    /** For a plain sibling paying address. */
    bool Add(CAppTxContext& ctx, const CTxOut& out, const std::string& address)
    {
        // Payments to other addresses pass unrecorded. A second output to the burn address is
        // refused even if the sum would fit: two of 250 coins do not make one of 500.
        if (address != g_strCancelledAddress) return true;
        if (m_fFound) return ctx.Reject(10, m_prefix + "cancel vesk repeatedly");
        m_fFound = true;
        m_nValue = out.nValue;
        return true;
    }

    /** Past the masternode sync's waiting stage a pool check wants exactly the required burn. */
    bool Finish(CAppTxContext& ctx) const
    {
        const CAppCheckEnvironment env = Environment();
        const bool fSyncPastWaiting = env.masternodeSyncPastWaiting && env.masternodeSyncPastWaiting();
        if (!m_fFound) return ctx.Reject(50, m_prefix + "need cancel vesk");
        const std::string invalid = m_prefix + "invalid vesk cancelld amount";
        if (m_nValue < MIN_BURN || m_nValue > MAX_BURN) return ctx.Reject(10, invalid);
        const CAmount nRequired = GetCancelledAmount(ctx.nTxHeight);
        // A block check takes any burn from the required amount up to MAX_BURN, while a pool check
        // past the waiting stage takes the exact amount. With 400 coins required, a burn of 450
        // passes in a block and is refused by the pool. A pool check during the waiting stage
        // applies the outer bounds alone.
        if (!ctx.fWithMempool) {
            if (m_nValue < nRequired) return ctx.Reject(10, invalid);
        } else if (fSyncPastWaiting && m_nValue != nRequired) {
            return ctx.Reject(10, invalid);
        }
        return true;
    }

private:
    std::string m_prefix;
    bool m_fFound = false;
    CAmount m_nValue = 0;
};

/** Siblings may only be plain coin outputs (no remark): "<prefix>tx can contain <what> only, " + output. */
bool CheckOnlyPlainSiblings(CAppTxContext& ctx, const CAppTxOutput& output, const std::string& reason)
{
    for (unsigned int i = 0; i < ctx.tx.vout.size(); i++) {
        // The output under check is itself a payload and would fail its own test. Since every
        // other payload is refused, a transaction that passes holds exactly one.
        if (i == output.n) continue;
        uint32_t command;
        if (ClassifyOutput(ctx.tx.vout[i], command) != OutKind::PLAIN) {
            return ctx.Reject(10, reason + ctx.tx.vout[i].ToString());
        }
    }
    return true;
}

/** The transaction's inputs spend exactly its one asset and no candy. */
bool CheckInputAssets(CAppTxContext& ctx, const std::string& prefix)
{
    // CollectInputAssets has filled the maps. Size 0 is refused too, so the transfer, destruction
    // and change checks, which call this, demand at least one asset input. The short-circuit keeps
    // begin() away from an empty map.
    if (ctx.inputAssets.size() != 1 || ctx.inputAssets.begin()->first != ctx.assetId) {
        return ctx.Reject(50, prefix + "asset id must be same between vin and vout");
    }
    if (!ctx.inputCandyAssets.empty()) return ctx.Reject(50, prefix + "vin cannot be destory-asset and put-candy txout");
    return true;
}

/**
 * The body of an added issue, a transfer, a destruction or a change, and the record of the asset
 * it names, which must be in the chain.
 */
bool ReadCommonAssetBody(CAppTxContext& ctx, const CAppTxOutput& output, const std::string& prefix, CCommonData& data,
                         CAssetId_AssetInfo_IndexValue& assetInfo)
{
    if (!ParseCommonData(output.body, data)) return ctx.Reject(50, prefix + "parse reserve failed");
    // The lookup leaves the pool out: an asset whose issue is still unconfirmed counts as
    // non-existent, even for a pool check.
    if (!GetAssetInfoByAssetId(data.assetId, assetInfo, false)) return ctx.Reject(10, prefix + "non-existent asset");
    return true;
}

/** Asset value in equals asset value out. */
bool CheckAssetBalance(CAppTxContext& ctx, const std::string& prefix)
{
    // The flag true selects asset values; CheckAppFee sums the coin side with false. An asset
    // surplus is no fee: inputs of 500 need outputs of exactly 500, such as 300 transferred and
    // 200 change.
    if (ctx.view.SumInputValues(ctx.tx, true) != ctx.tx.GetValueOut(true)) {
        return ctx.Reject(50, prefix + "vin amount is different from vout amount");
    }
    return true;
}

// ---- Applications ---------------------------------------------------------------------------

bool CheckRegisterApp(CAppTxContext& ctx, const CAppTxOutput& output)
{
    const std::string p = "register_app: ";
    if (!CheckUnlockedOutput(ctx, output, p)) return false;
    if (output.out->nValue != APP_TXOUT_VALUE) return ctx.Reject(50, p + "invalid txout value");
    CAppData app;
    std::string admin;
    if (!ParseRegisterData(output.body, app, &admin)) return ctx.Reject(50, p + "parse reserve failed");
    // The body names the admin, and both this output and the first input must belong to that
    // address, so the registration is tied to someone who can spend from it.
    if (output.address != admin) {
        return ctx.Reject(50, p + "txout address is different from admin address, " + AddressPairText(output.address, admin));
    }
    std::string inAddress;
    // Only the first input is tied to the admin; for the others CheckPlainInputs, at the end,
    // refuses asset outputs but compares no address. The empty test must stand before vin[0] is
    // read.
    if (ctx.tx.vin.empty() || !GetTxOutAddress(SpentOutput(ctx, ctx.tx.vin[0]), &inAddress)) {
        return ctx.Reject(50, p + "invalid txin address: " + (ctx.tx.vin.empty() ? std::string() : ctx.tx.vin[0].ToString()));
    }
    if (inAddress != admin) return ctx.Reject(50, p + "txin address is different from admin address, " + AddressPairText(inAddress, admin));
    // The id is the hash of the registration data, so it cannot be chosen freely, and a repeated
    // registration with the same data meets AppIdExists below.
    if (HashAppRegistration(app, ID_HASH_TYPE, ID_HASH_VERSION) != output.header.appId) {
        return ctx.Reject(50, p + "app id is conflicted with app data");
    }
    if (AppIdExists(output.header.appId, ctx.fWithMempool)) return ctx.Reject(10, p + "existent app, " + output.header.appId.ToString());
    if (app.appName.empty() || app.appName.size() > MAX_APP_NAME || IsReservedWord(app.appName)) {
        return ctx.Reject(10, p + "invalid app name or contain keyword, " + app.appName);
    }
    if (AppNameExists(app.appName, ctx.fWithMempool)) return ctx.Reject(10, p + "existent app name, " + app.appName);
    if (app.appDesc.empty() || app.appDesc.size() > MAX_APP_DESC) return ctx.Reject(10, p + "invalid app desc");
    const CAppCheckEnvironment env = Environment();
    if (app.devType == 0 || app.devType > SporkOr(env.devTypeMax, 2)) {
        return ctx.Reject(10, p + FormatToString("invalid developer type, %d", int(app.devType)));
    }
    if (app.devName.empty() || app.devName.size() > MAX_APP_DEV_NAME || IsReservedWord(app.devName)) {
        return ctx.Reject(10, p + "invalid developer name or contain keyword, " + app.devName);
    }
    auto badUrl = [](const std::string& url) { return url.empty() || url.size() > MAX_APP_URL || !IsValidUrl(url); };
    // Type 1 must give all three addresses, each valid; any other type must leave all three empty,
    // so a stray logo address alone is enough for a refusal.
    if (app.devType == 1) {
        if (badUrl(app.webUrl)) return ctx.Reject(10, p + "invalid web url, " + app.webUrl);
        if (badUrl(app.logoUrl)) return ctx.Reject(10, p + "invalid app logo url, " + app.logoUrl);
        if (badUrl(app.coverUrl)) return ctx.Reject(10, p + "invalid app cover url, " + app.coverUrl);
    } else {
        if (!app.webUrl.empty()) return ctx.Reject(10, p + "personal web url must be empty, " + app.webUrl);
        if (!app.logoUrl.empty()) return ctx.Reject(10, p + "personal app logo url, " + app.logoUrl);
        if (!app.coverUrl.empty()) return ctx.Reject(10, p + "personal app cover url, " + app.coverUrl);
    }
    BurnScan burn(p);
    for (unsigned int i = 0; i < ctx.tx.vout.size(); i++) {
        if (i == output.n) continue;
        const CTxOut& sibling = ctx.tx.vout[i];
        uint32_t command;
        if (ClassifyOutput(sibling, command) != OutKind::PLAIN) {
            return ctx.Reject(10, p + "tx can contain register txout and simple vesk txout only, " + sibling.ToString());
        }
        std::string address;
        // An output without a readable address is refused and not skipped, since BurnScan could
        // not tell whether it pays the burn address.
        if (!GetTxOutAddress(sibling, &address)) return ctx.Reject(10, p + "cannot parse txout address, " + sibling.ToString());
        if (!burn.Add(ctx, sibling, address)) return false;
    }
    if (!burn.Finish(ctx)) return false;
    return CheckPlainInputs(ctx, p);
}

bool CheckSetAuth(CAppTxContext& ctx, const CAppTxOutput& output)
{
    const std::string p = "set_auth: ";
    if (!CheckUnlockedOutput(ctx, output, p)) return false;
    if (output.out->nValue != APP_TXOUT_VALUE) return ctx.Reject(50, p + "invalid vesk amount");
    CAppId_AppInfo_IndexValue appInfo;
    if (!GetAppInfoByAppId(output.header.appId, appInfo, false)) return ctx.Reject(10, p + "non-existent app");
    const std::string& admin = appInfo.adminAddress;
    if (output.address != admin) {
        return ctx.Reject(50, p + "txout address is different from admin address" + AddressPairText(output.address, admin));
    }
    CAuthData auth;
    if (!ParseAuthData(output.body, auth)) return ctx.Reject(50, p + "parse reserve failed");
    const CAppCheckEnvironment env = Environment();
    if (auth.setType == 0 || auth.setType > SporkOr(env.setTypeMax, 2)) return ctx.Reject(10, p + "invalid set type");
    // The set type in the body and the command in the header state the same thing twice and must
    // agree: 1 goes with ADD_AUTH_CMD, 2 with DELETE_AUTH_CMD.
    if ((auth.setType == 1 && output.header.nAppCmd == DELETE_AUTH_CMD) ||
        (auth.setType == 2 && output.header.nAppCmd == ADD_AUTH_CMD)) {
        return ctx.Reject(10, p + "set type is conflicted with app cmd");
    }
    if (auth.userAddress != ALL_USER && !CBase58Address(auth.userAddress).IsValid()) {
        return ctx.Reject(10, p + "invalid user address");
    }
    if (auth.userAddress == admin) return ctx.Reject(10, p + "admin don't need to set auth");
    if (ctx.fWithMempool) {
        std::vector<uint32_t> pending;
        GetAuthByAppIdAddressFromMempool(output.header.appId, auth.userAddress, pending);
        // 0 and 1 are treated as one switch for all permissions, so a pending change to either
        // blocks a new change to either. Other numbers block only themselves: with 1 pending, 0 is
        // refused and 1000 passes; with 1000 pending, a second 1000 is refused.
        const bool fAllOrNone = auth.auth == 0 || auth.auth == 1;
        const bool fPendingAllOrNone = std::any_of(pending.begin(), pending.end(), [](uint32_t a) { return a == 0 || a == 1; });
        if (fAllOrNone && fPendingAllOrNone) {
            return ctx.Reject(10, p + "don't set auth(0 or 1) repeatedlly util next block is comming");
        }
        if (!fAllOrNone && std::find(pending.begin(), pending.end(), auth.auth) != pending.end()) {
            return ctx.Reject(10, p + "don't set auth repeatedlly util next block is comming");
        }
    }
    std::map<uint32_t, int> stored;
    GetAuthByAppIdAddress(output.header.appId, auth.userAddress, stored);
    const int32_t nChainHeight = g_nChainHeight.load();
    // The map gives a height for each permission number held. One above the current chain height
    // means the stored permissions already reflect later blocks than the chain has now, so they
    // cannot tell whether the permission was held at this point. The held test is then left out.
    // Pool checks take the map as it is.
    const bool fAhead = !ctx.fWithMempool &&
                        std::any_of(stored.begin(), stored.end(), [&](const auto& e) { return e.second > nChainHeight; });
    if (!fAhead) {
        const bool fHeld = stored.count(auth.auth) > 0;
        if (output.header.nAppCmd == ADD_AUTH_CMD && fHeld) return ctx.Reject(10, p + "existent auth, don't need to add it");
        if (output.header.nAppCmd == DELETE_AUTH_CMD && !fHeld) return ctx.Reject(10, p + "non-existent auth, cann't delete it");
    }
    if (!CheckOnlyPlainSiblings(ctx, output, p + "tx can contain set_auth txout and simple vesk txout only, ")) return false;
    // Here every input, not just the first, must spend from the admin address; that ties the whole
    // transaction to the admin.
    return CheckPlainInputs(ctx, p, &admin, "admin address");
}

/** Whether a user who is not the admin may store extend data under the permission number. */
bool CheckExtendPermission(CAppTxContext& ctx, const CAppTxOutput& output, uint32_t nAuth)
{
    const std::string p = "extenddata: ";
    const uint256& appId = output.header.appId;
    if (ctx.fWithMempool) {
        // A grant still in the pool does not yet permit anything, and a pending denial or removal
        // may be about to take effect. So any unconfirmed change to 0, 1 or nAuth, for all users
        // or for this address, makes the data wait. A pending change to another number, say 1001
        // when nAuth is 1000, does not matter.
        const std::pair<const char*, std::string> users[] = {{"all users's", ALL_USER}, {"current user's", output.address}};
        for (const auto& user : users) {
            std::vector<uint32_t> pending;
            GetAuthByAppIdAddressFromMempool(appId, user.second, pending);
            auto has = [&](uint32_t a) { return std::find(pending.begin(), pending.end(), a) != pending.end(); };
            for (uint32_t a : {0u, 1u, nAuth}) {
                if (has(a)) {
                    return ctx.Reject(10, p + FormatToString("%s permission (%u) are unconfirmed in memory pool", user.first, a));
                }
            }
        }
    }
    std::map<uint32_t, int> all, mine;
    GetAuthByAppIdAddress(appId, ALL_USER, all);
    GetAuthByAppIdAddress(appId, output.address, mine);
    // As in CheckSetAuth, records above the chain height mean that the stored permissions are
    // newer than the chain, so a block check does not judge by them.
    if (!ctx.fWithMempool) {
        const int32_t nChainHeight = g_nChainHeight.load();
        auto ahead = [&](const std::map<uint32_t, int>& m) {
            return std::any_of(m.begin(), m.end(), [&](const auto& e) { return e.second > nChainHeight; });
        };
        if (ahead(all) || ahead(mine)) return true;
    }
    // The order decides which entry wins. A denial for all users beats everything, and a blanket
    // grant for all users is tested before the user's own denial: all {0} with mine {1} is
    // refused, all {1} with mine {0} is permitted. Without a blanket entry, nAuth itself must be
    // in one of the maps; holding nothing is a refusal.
    if (all.count(0)) return ctx.Reject(10, p + "all users's all permissions are denied");
    if (all.count(1)) return true;
    if (mine.count(0)) return ctx.Reject(10, p + "current user's all permissions are denied");
    if (mine.count(1) || all.count(nAuth) || mine.count(nAuth)) return true;
    return ctx.Reject(10, p + "current user's permission is denied");
}

bool CheckExtendData(CAppTxContext& ctx, const CAppTxOutput& output)
{
    const std::string p = "extenddata: ";
    if (!CheckUnlockedOutput(ctx, output, p)) return false;
    if (output.out->nValue != APP_TXOUT_VALUE) return ctx.Reject(50, p + "invalid vesk amount");
    CAppId_AppInfo_IndexValue appInfo;
    if (!GetAppInfoByAppId(output.header.appId, appInfo, false)) return ctx.Reject(10, p + "non-existent app");
    CExtendData data;
    if (!ParseExtendData(output.body, data)) return ctx.Reject(50, p + "parse reserve failed");
    if (data.auth < MIN_EXTEND_AUTH) return ctx.Reject(10, p + "invalid auth");
    // The admin needs no permission. The && matters: CheckExtendPermission runs for others only,
    // and has given its reason when it returns false.
    if (output.address != appInfo.adminAddress && !CheckExtendPermission(ctx, output, data.auth)) return false;
    if (data.extendData.empty() || data.extendData.size() > MAX_EXTEND_DATA) return ctx.Reject(10, p + "invalid extend data");
    if (!CheckOnlyPlainSiblings(ctx, output, p + "tx can contain extenddata txout and simple vesk txout only, ")) return false;
    // The output address counts as the author of the data; demanding that every input spends from
    // it keeps one address from using the permissions of another.
    return CheckPlainInputs(ctx, p, &output.address, "txout address");
}

// ---- Assets ---------------------------------------------------------------------------------

bool CheckIssueAsset(CAppTxContext& ctx, const CAppTxOutput& output)
{
    const std::string p = "issue_asset: ";
    if (!CheckUnlockedOutput(ctx, output, p)) return false;
    if (!CheckAssetAppHeader(ctx, output, p)) return false;
    std::string inAddress;
    if (ctx.tx.vin.empty() || !GetTxOutAddress(SpentOutput(ctx, ctx.tx.vin[0]), &inAddress)) {
        return ctx.Reject(50, p + "cannot parse txin address, " + (ctx.tx.vin.empty() ? std::string() : ctx.tx.vin[0].ToString()));
    }
    if (inAddress != output.address) {
        return ctx.Reject(50, p + "txin address is different from txout address, " + AddressPairText(inAddress, output.address));
    }
    CAssetData asset;
    if (!ParseIssueData(output.body, asset)) return ctx.Reject(50, p + "parse reserve failed");
    // The id is the hash of the issue data, computed as in CollectOutputIds, so a second issue
    // with identical data is found here. The name tests below catch issues that differ elsewhere.
    if (AssetIdExists(HashAssetIssue(asset, ID_HASH_TYPE, ID_HASH_VERSION), ctx.fWithMempool)) {
        return ctx.Reject(10, p + "existent asset");
    }
    if (asset.shortName.empty() || asset.shortName.size() > MAX_ASSET_SHORT_NAME || IsReservedWord(asset.shortName) ||
        HasSpaceOrTab(asset.shortName)) {
        return ctx.Reject(10, p + "invalid asset short name");
    }
    if (AssetShortNameExists(asset.shortName, ctx.fWithMempool)) return ctx.Reject(10, p + "existent asset short name");
    if (asset.assetName.empty() || asset.assetName.size() > MAX_ASSET_NAME || IsReservedWord(asset.assetName)) {
        return ctx.Reject(10, p + "invalid asset name");
    }
    if (AssetNameExists(asset.assetName, ctx.fWithMempool)) return ctx.Reject(10, p + "existent asset name");
    if (asset.assetDesc.empty() || asset.assetDesc.size() > MAX_ASSET_DESC) return ctx.Reject(10, p + "invalid asset description");
    if (asset.assetUnit.empty() || asset.assetUnit.size() > MAX_ASSET_UNIT || IsReservedWord(asset.assetUnit)) {
        return ctx.Reject(10, p + "invalid asset unit");
    }
    // Computed before the decimals are judged, so it must work for all 256 values of that byte;
    // the clamp provides for that. The result is at least 1, which keeps the division in the
    // message below defined.
    const int64_t nUnit = PowerOfTenClamped(asset.decimals);
    if (asset.totalAmount > MAX_ASSET_AMOUNT) {
        return ctx.Reject(10, p + FormatToString("invalid asset total amount (min: 100, max: %lld)", MAX_ASSET_AMOUNT / nUnit));
    }
    // Together with the next test this orders the amounts: minimum, first actual, first issue,
    // total, none larger than the one after it. The total therefore has a lower bound too, though
    // only its upper one is tested directly. With 4 decimals the minimum is 100 * 10000 = 1000000.
    if (asset.firstIssueAmount <= 0 || asset.firstIssueAmount > asset.totalAmount) {
        return ctx.Reject(10, p + "invalid asset first issue amount");
    }
    // 100 whole units; beyond the range of amounts no first actual amount reaches it.
    const int64_t nMinActual = nUnit > std::numeric_limits<int64_t>::max() / 100 ? std::numeric_limits<int64_t>::max() : 100 * nUnit;
    if (asset.firstActualAmount < nMinActual || asset.firstActualAmount > asset.firstIssueAmount) {
        return ctx.Reject(10, p + "invalid asset first actual amount (min: 100)");
    }
    if (asset.decimals < 4 || asset.decimals > 10) return ctx.Reject(10, p + "invalid asset decimals");
    if (asset.payCandy) {
        // Against the truncated thousandth and tenth of the total, on decimal texts.
        const std::string total = FormatToString("%lld", asset.totalAmount);
        const std::string candy = FormatToString("%lld", asset.candyAmount);
        // Whole parts are compared: for a total of 1234567 the bounds are 1234.567 and 123456.7,
        // so candy from 1234 to 123456 passes. The negative test comes first and keeps a minus
        // sign out of the comparison.
        if (asset.candyAmount < 0 || CompareDecimalIntegerParts(candy, InsertDecimalPoint(total, 3)) < 0 ||
            CompareDecimalIntegerParts(candy, InsertDecimalPoint(total, 1)) > 0) {
            return ctx.Reject(10, p + "candy amount out of range (min: 0.001 * total, max: 0.1 * total)");
        }
        if (asset.candyAmount >= asset.firstIssueAmount) return ctx.Reject(10, p + "candy amount exceed first issue amount");
        // The candy is the gap between the two first amounts: a first issue of 5000000 with
        // 4950000 actual needs candy of exactly 50000. The put-candy output is compared with the
        // same figure further down.
        if (asset.candyAmount != asset.firstIssueAmount - asset.firstActualAmount) {
            return ctx.Reject(10, p + "candy amount is conflicted with first issue amount and first actual amount");
        }
        if (asset.candyExpired < 1 || asset.candyExpired > 3) {
            return ctx.Reject(10, p + "invalid candy expired (min: 1, max: 3)");
        }
    } else {
        if (asset.candyAmount != 0) return ctx.Reject(10, p + "candy is disabled, don't need candy amount");
        if (asset.candyExpired != 0) return ctx.Reject(10, p + "candy is disabled, don't need candy expired");
    }
    if (asset.remarks.size() > MAX_ASSET_REMARKS) return ctx.Reject(10, p + "invalid remarks");
    // An issue creates value instead of moving it, so CheckAssetBalance does not apply and no
    // asset value may come in.
    if (ctx.view.SumInputValues(ctx.tx, true) != 0) return ctx.Reject(50, p + "vin asset amount must be 0");

    BurnScan burn(p);
    bool fPutCandy = false;
    for (unsigned int i = 0; i < ctx.tx.vout.size(); i++) {
        if (i == output.n) continue;
        const CTxOut& sibling = ctx.tx.vout[i];
        uint32_t command;
        const OutKind kind = ClassifyOutput(sibling, command);
        if (kind == OutKind::REMARK) return ctx.Reject(10, p + "tx cannot contain complex vesk txout, " + sibling.ToString());
        if (kind == OutKind::PLAIN) {
            std::string address;
            if (!GetTxOutAddress(sibling, &address)) return ctx.Reject(10, p + "cannot parse txout address, " + sibling.ToString());
            if (!burn.Add(ctx, sibling, address)) return false;
        } else if (command == PUT_CANDY_CMD) {
            if (!asset.payCandy) continue;
            if (fPutCandy) return ctx.Reject(10, p + "put candy txout repeatedly");
            fPutCandy = true;
            if (sibling.nValue != asset.candyAmount) return ctx.Reject(10, p + "candy amount is different put candy txout value");
        } else {
            return ctx.Reject(10, p + "tx can contain issue txout, put candy txout and simple vesk txout only, " + sibling.ToString());
        }
    }
    if (!burn.Finish(ctx)) return false;
    // A put-candy output may stand at any position, so its absence is known only after the loop.
    if (asset.payCandy && !fPutCandy) return ctx.Reject(10, p + "tx need put candy txout when paycandy is opened");
    return CheckPlainInputs(ctx, p);
}

bool CheckAddAsset(CAppTxContext& ctx, const CAppTxOutput& output)
{
    const std::string p = "add_asset: ";
    if (!CheckUnlockedOutput(ctx, output, p)) return false;
    if (!CheckAssetAppHeader(ctx, output, p)) return false;
    CCommonData data;
    CAssetId_AssetInfo_IndexValue assetInfo;
    if (!ReadCommonAssetBody(ctx, output, p, data, assetInfo)) return false;
    const std::string& admin = assetInfo.adminAddress;
    if (output.address != admin) {
        return ctx.Reject(10, p + "txout address is different from admin address, " + AddressPairText(output.address, admin));
    }
    if (!IsAmountInRange(data.amount)) return ctx.Reject(10, p + "invalid add amount");
    int64_t nAdded = 0;
    if (!GetAddedIssueAmount(data.assetId, ctx.fWithMempool, nAdded)) {
        // Not the sender's fault, and not a verdict on the block: the node cannot read its own chain.
        return ctx.state.SetError(p + "earlier add issues cannot be read");
    }
    const CAssetData& asset = assetInfo.assetData;
    // The room is what the first issue left of the total, less earlier added issues. With a total
    // of 1000, a first issue of 400 and 500 added since, 100 more passes and 101 is refused.
    // CheckIssueAsset has kept the first issue within the total, so the difference is not
    // negative.
    if (asset.totalAmount - asset.firstIssueAmount < ClampedSum(nAdded, data.amount)) {
        return ctx.Reject(10, p + "added amount exceed total amount");
    }
    if (data.remarks.size() > MAX_ASSET_REMARKS) return ctx.Reject(10, p + "invalid remarks");
    if (ctx.view.SumInputValues(ctx.tx, true) != 0) return ctx.Reject(50, p + "vin asset amount must be 0");
    if (!CheckOnlyPlainSiblings(ctx, output, p + "tx can contain add txout and simple vesk txout only, ")) return false;
    return CheckPlainInputs(ctx, p, &admin, "admin address");
}

bool CheckTransferAsset(CAppTxContext& ctx, const CAppTxOutput& output)
{
    const std::string p = "transfer_asset: ";
    // Unlike the other asset checks in this file, this one does not call CheckUnlockedOutput, so a
    // transfer output may have an unlock height above 0.
    if (!CheckAssetAppHeader(ctx, output, p)) return false;
    CCommonData data;
    CAssetId_AssetInfo_IndexValue assetInfo;
    if (!ReadCommonAssetBody(ctx, output, p, data, assetInfo)) return false;
    if (!IsAmountInRange(data.amount)) return ctx.Reject(10, p + "invalid transfer amount");
    if (data.remarks.size() > MAX_ASSET_REMARKS) return ctx.Reject(10, p + "invalid remarks");
    if (!CheckAssetBalance(ctx, p)) return false;
    bool fChange = false;
    for (unsigned int i = 0; i < ctx.tx.vout.size(); i++) {
        if (i == output.n) continue;
        const CTxOut& sibling = ctx.tx.vout[i];
        uint32_t command;
        const OutKind kind = ClassifyOutput(sibling, command);
        if (kind == OutKind::REMARK) return ctx.Reject(10, p + "tx cannot contain complex vesk txout, " + sibling.ToString());
        // Any number of transfer outputs may stand side by side, each judged in its own call from
        // the frame; change is limited to one.
        if (kind == OutKind::PLAIN || command == TRANSFER_ASSET_CMD) continue;
        if (command == CHANGE_ASSET_CMD) {
            if (fChange) return ctx.Reject(10, p + "change txout repeatedly");
            fChange = true;
            continue;
        }
        return ctx.Reject(10, p + "tx can contain transfer txout, change asset and simple vesk txout only, " + sibling.ToString());
    }
    return CheckInputAssets(ctx, p);
}

bool CheckDestoryAsset(CAppTxContext& ctx, const CAppTxOutput& output)
{
    const std::string p = "destory_asset: ";
    if (!CheckUnlockedOutput(ctx, output, p)) return false;
    if (!CheckAssetAppHeader(ctx, output, p)) return false;
    // Destroying is sending to one fixed address. CollectInputAssets refuses an output with this
    // command as an input, so the amount cannot come back.
    if (output.address != g_strDestroyAddress) return ctx.Reject(50, p + "invalid asset cancelled address");
    CCommonData data;
    CAssetId_AssetInfo_IndexValue assetInfo;
    if (!ReadCommonAssetBody(ctx, output, p, data, assetInfo)) return false;
    if (!assetInfo.assetData.destory) return ctx.Reject(10, p + "disable to destory asset");
    if (!IsAmountInRange(data.amount)) return ctx.Reject(10, p + "invalid destory amount");
    if (data.remarks.size() > MAX_ASSET_REMARKS) return ctx.Reject(10, p + "invalid remarks");
    if (!CheckAssetBalance(ctx, p)) return false;
    bool fChange = false;
    for (unsigned int i = 0; i < ctx.tx.vout.size(); i++) {
        if (i == output.n) continue;
        const CTxOut& sibling = ctx.tx.vout[i];
        uint32_t command;
        const OutKind kind = ClassifyOutput(sibling, command);
        if (kind == OutKind::REMARK) return ctx.Reject(10, p + "tx cannot contain complex vesk txout, " + sibling.ToString());
        if (kind == OutKind::PLAIN) continue;
        // A second destruction output fails here too: apart from the output under check, change is
        // the one payload allowed.
        if (command != CHANGE_ASSET_CMD) {
            return ctx.Reject(10, p + "tx can contain destory txout, change txout and simple vesk txout only, " + sibling.ToString());
        }
        if (fChange) return ctx.Reject(10, p + "change txout repeatedly");
        fChange = true;
    }
    return CheckInputAssets(ctx, p);
}

bool CheckChangeAsset(CAppTxContext& ctx, const CAppTxOutput& output)
{
    const std::string p = "change_asset: ";
    if (!CheckUnlockedOutput(ctx, output, p)) return false;
    if (!CheckAssetAppHeader(ctx, output, p)) return false;
    CCommonData data;
    CAssetId_AssetInfo_IndexValue assetInfo;
    if (!ReadCommonAssetBody(ctx, output, p, data, assetInfo)) return false;
    if (!IsAmountInRange(data.amount)) return ctx.Reject(10, p + "invalid destory amount");
    if (data.remarks.size() > MAX_ASSET_REMARKS) return ctx.Reject(10, p + "invalid remarks");
    if (!CheckAssetBalance(ctx, p)) return false;
    bool fTransfer = false, fDestoryOrCandy = false;
    for (unsigned int i = 0; i < ctx.tx.vout.size(); i++) {
        if (i == output.n) continue;
        const CTxOut& sibling = ctx.tx.vout[i];
        uint32_t command;
        const OutKind kind = ClassifyOutput(sibling, command);
        if (kind == OutKind::REMARK) return ctx.Reject(10, p + "tx cannot contain complex vesk txout, " + sibling.ToString());
        if (kind == OutKind::PLAIN) continue;
        if (command == DESTORY_ASSET_CMD || command == PUT_CANDY_CMD) {
            // Transfers may repeat, while destruction and put-candy share one flag and so allow
            // one output between them. A second change output lands in the last branch and is
            // refused.
            if (fDestoryOrCandy) return ctx.Reject(10, p + "invalid other txouts");
            fDestoryOrCandy = true;
        } else if (command == TRANSFER_ASSET_CMD) {
            fTransfer = true;
        } else {
            return ctx.Reject(10, p + "tx can contain change txout, transfer/destory/putcandy txout and simple vesk txout only, " +
                                      sibling.ToString());
        }
    }
    // Change exists only as the rest of another move. Change with two transfers passes, change
    // with one put-candy passes, change alone fails, and change with a transfer and a destruction
    // fails.
    if (!fTransfer && !fDestoryOrCandy) {
        return ctx.Reject(50, p + "tx must contain transfer/destory/putcandy txout at least, " + output.out->ToString());
    }
    if (fTransfer && fDestoryOrCandy) {
        return ctx.Reject(50, p + "tx contain change txout, transfer txout and destory/putcandy txout in same time");
    }
    return CheckInputAssets(ctx, p);
}

bool RunCandyRule(CAppTxContext& ctx, const CAppTxOutput& output, const AppGroupRule& rule, const std::string& prefix)
{
    // An absent rule is the node's own state, not a fault of the transaction, so it is recorded
    // with SetError and not through Reject. The check still fails: candy is not let through
    // unjudged.
    if (!rule) return ctx.state.SetError(prefix + "candy rules are not available");
    return rule(ctx, output);
}

// ---- The frame ------------------------------------------------------------------------------

/** Output pass: ids of the payloads, their asset ids, the claimers' addresses. */
bool CollectOutputIds(CAppTxContext& ctx, std::map<uint256, int>& appIds, std::map<uint256, int>& assetIds)
{
    const CTransaction& tx = ctx.tx;
    for (unsigned int n = 0; n < tx.vout.size(); n++) {
        const CTxOut& out = tx.vout[n];
        CAppHeader header;
        // Fresh for each output, since ParseReserve appends to the body and would otherwise join
        // it to the previous one.
        std::vector<unsigned char> body;
        if (!ParseReserve(out.vReserve, header, body)) continue;
        if (header.appId.IsNull()) return ctx.Reject(50, "app_tx/asset_tx: app id is null");
        appIds[header.appId]++;
        const std::string where = TxPosition(tx.GetHash(), n);
        uint256 assetId;
        switch (header.nAppCmd) {
        case ISSUE_ASSET_CMD: {
            CAssetData asset;
            if (!ParseIssueData(body, asset)) return ctx.Reject(50, "asset_tx: parse issue txout reserve failed");
            // An issue has no id in its body; the hash of its data is the id that later payloads
            // name.
            assetId = HashAssetIssue(asset, ID_HASH_TYPE, ID_HASH_VERSION);
            break;
        }
        case ADD_ASSET_CMD:
        case TRANSFER_ASSET_CMD:
        case DESTORY_ASSET_CMD:
        case CHANGE_ASSET_CMD: {
            // at() throws for a command missing from this table, so a case label added above needs
            // an entry here as well.
            static const std::map<uint32_t, const char*> kWords = {
                {ADD_ASSET_CMD, "add"}, {TRANSFER_ASSET_CMD, "transfer"}, {DESTORY_ASSET_CMD, "destory"}, {CHANGE_ASSET_CMD, "change"}};
            CCommonData data;
            if (!ParseCommonData(body, data)) {
                return ctx.Reject(50, FormatToString("asset_tx: parse %s txout reserve failed", kWords.at(header.nAppCmd)));
            }
            assetId = data.assetId;
            break;
        }
        case PUT_CANDY_CMD: {
            CPutCandyData data;
            if (!ParsePutCandyData(body, data)) return ctx.Reject(50, "asset_tx: parse putcandy txout reserve failed");
            assetId = data.assetId;
            break;
        }
        case GET_CANDY_CMD: {
            std::string address;
            if (!GetTxOutAddress(out, &address)) return ctx.Reject(10, "invalid txout address, " + out.ToString());
            // Each claiming output in a transaction needs its own address. The list stays in the
            // context, where the candy rule can read it.
            if (std::find(ctx.getCandyAddresses.begin(), ctx.getCandyAddresses.end(), address) != ctx.getCandyAddresses.end()) {
                return ctx.Reject(50, "get_candy: the output address already exists.");
            }
            ctx.getCandyAddresses.push_back(address);
            CGetCandyData data;
            if (!ParseGetCandyData(body, data)) return ctx.Reject(50, "asset_tx: parse getcandy txout reserve failed");
            assetId = data.assetId;
            break;
        }
        // Application commands and remark transfers carry no asset id; their application id has
        // been counted above.
        default:
            continue;
        }
        if (assetId.IsNull()) return ctx.Reject(50, GetAppCommandName(header.nAppCmd) + ": asset id is null, " + where);
        assetIds[assetId]++;
    }
    return true;
}

/** Fee rule; fDone is set when the transaction is judged by it alone (remark transfers). */
bool CheckAppFee(CAppTxContext& ctx, bool& fDone)
{
    const CTransaction& tx = ctx.tx;
    const CAmount nFee = ctx.view.SumInputValues(tx, false) - tx.GetValueOut(false);
    uint64_t nSize = 0;
    ComputeTxSerializedSize(tx, nSize);
    const CAmount nMinFee = g_minRelayFeeRate.FeeForSize(nSize);
    const CAmount nExtraFee = GetReserveExtraFee(tx);
    const bool fRemarkTransfer = ctx.appId == TransferAppId();
    fDone = fRemarkTransfer;
    if (fRemarkTransfer) {
        // A remark transfer of 1000 bytes may go without a fee, one of 1001 may not. Once it pays
        // something it is held to the full rule below.
        if (nSize > MAX_REMARK_TX_SIZE_WITHOUT_FEE && nFee == 0) return ctx.Reject(50, "veskpay_tx: must have fees in the tx");
        if (nFee <= 0) return true;
    }
    // The fee must cover both the relay minimum for the size and the extra charge for the reserve:
    // with 1000 and 500 asked for, 1499 fails and 1500 passes.
    if (nFee < nExtraFee + nMinFee) {
        return ctx.Reject(50, FormatToString("%s: invalid tx(size: %u) fee, need additional fee, %ld < %ld + %ld",
                                             fRemarkTransfer ? "veskpay_tx" : "app_tx/asset_tx", nSize, nFee, nMinFee, nExtraFee));
    }
    return true;
}

/** Input pass: every spent output is there; the assets it spends, of the asset application only. */
bool CollectInputAssets(CAppTxContext& ctx)
{
    const CTransaction& tx = ctx.tx;
    for (unsigned int i = 0; i < tx.vin.size(); i++) {
        const COutPoint& prevout = tx.vin[i].prevout;
        const CCoinsEntry* coins = ctx.view.PeekCoins(prevout.hash);
        if (!coins || !coins->IsAvailable(prevout.n)) {
            return ctx.state.SetInvalid(0, REJECT_REPEATED, "3-bad-txns-inputs-spent");
        }
        const CTxOut& spent = coins->vout[prevout.n];
        CAppHeader header;
        std::vector<unsigned char> body;
        // Inputs that spend no asset output are passed over; they may stand beside asset inputs,
        // for instance to pay the fee.
        if (!IsAssetTxOut(spent) || !ParseReserve(spent.vReserve, header, body)) continue;
        if (header.appId != AssetAppId()) {
            return ctx.Reject(50, "asset_tx: invalid vesk-asset app id in header, " + header.appId.ToString());
        }
        const std::string nullId = "asset_tx: txin asset id is null, " + TxPosition(tx.GetHash(), i);
        uint256 assetId;
        // Put-candy inputs go to a map of their own by redirecting this pointer, because
        // CheckInputAssets accepts the one kind and refuses the other.
        std::map<uint256, int>* target = &ctx.inputAssets;
        switch (header.nAppCmd) {
        case ISSUE_ASSET_CMD: {
            CAssetData asset;
            if (!ParseIssueData(body, asset)) return ctx.Reject(50, "asset_tx: parse txin reserve failed");
            assetId = HashAssetIssue(asset, ID_HASH_TYPE, ID_HASH_VERSION);
            break;
        }
        case ADD_ASSET_CMD:
        case TRANSFER_ASSET_CMD:
        case CHANGE_ASSET_CMD: {
            static const std::map<uint32_t, const char*> kWords = {
                {ADD_ASSET_CMD, "add"}, {TRANSFER_ASSET_CMD, "transfer"}, {CHANGE_ASSET_CMD, "change"}};
            CCommonData data;
            if (!ParseCommonData(body, data)) {
                return ctx.Reject(50, FormatToString("asset_tx: parse %s txin reserve failed", kWords.at(header.nAppCmd)));
            }
            assetId = data.assetId;
            break;
        }
        case GET_CANDY_CMD: {
            CGetCandyData data;
            if (!ParseGetCandyData(body, data)) return ctx.Reject(50, "asset_tx: parse getcandy txin reserve failed");
            assetId = data.assetId;
            break;
        }
        case DESTORY_ASSET_CMD:
            return ctx.Reject(50, "asset_tx: destoried asset cannot be a txin");
        case PUT_CANDY_CMD: {
            CPutCandyData data;
            if (!ParsePutCandyData(body, data)) return ctx.Reject(50, "asset_tx: parse putcandy txin reserve failed");
            assetId = data.assetId;
            target = &ctx.inputCandyAssets;
            break;
        }
        default:
            continue;
        }
        if (assetId.IsNull()) return ctx.Reject(50, nullId);
        (*target)[assetId]++;
    }
    // None at all is allowed here, because an issue or an added issue brings no asset in; the
    // command checks decide whether one is needed. The two maps are limited separately, so an
    // asset and candy can both get this far.
    if (ctx.inputAssets.size() > 1 || ctx.inputCandyAssets.size() > 1) {
        return ctx.Reject(50, "asset_tx: vin can contain 1 asset only, " + tx.GetHash().ToString());
    }
    return true;
}

} // namespace

// Hands out a copy: changing a hook in it has no effect until it is passed to
// SetAppCheckEnvironment.
CAppCheckEnvironment GetAppCheckEnvironment() { return Environment(); }

void SetAppCheckEnvironment(const CAppCheckEnvironment& env) { g_env.Set(env); }

bool CheckUnlockedOutput(CAppTxContext& ctx, const CAppTxOutput& output, const std::string& prefix)
{
    if (output.out->nUnlockedHeight > 0) return ctx.Reject(50, prefix + "conflict with locked txout");
    return true;
}

bool CheckAssetAppHeader(CAppTxContext& ctx, const CAppTxOutput& output, const std::string& prefix)
{
    if (output.header.appId != AssetAppId()) {
        return ctx.Reject(50, prefix + "invalid vesk-asset app id in header, " + output.header.appId.ToString());
    }
    return true;
}

// With no required address the inputs need only exist, be unspent and not be asset outputs;
// registration and issue use that form, having tied their first input themselves. With an address,
// every input must spend from it.
bool CheckPlainInputs(CAppTxContext& ctx, const std::string& prefix, const std::string* pRequiredAddress,
                      const std::string& addressWhat)
{
    for (const CTxIn& in : ctx.tx.vin) {
        const CCoinsEntry* coins = ctx.view.PeekCoins(in.prevout.hash);
        if (!coins) return ctx.Reject(10, prefix + "missing txin, " + in.ToString());
        if (!coins->IsAvailable(in.prevout.n)) return ctx.state.SetInvalid(0, REJECT_REPEATED, "3-bad-txns-inputs-spent");
        const CTxOut& spent = coins->vout[in.prevout.n];
        // Stops asset value from entering a transaction whose checks do not balance it.
        if (IsAssetTxOut(spent)) return ctx.Reject(50, prefix + "txin cannot be asset txout, " + in.ToString());
        if (!pRequiredAddress) continue;
        std::string address;
        if (!GetTxOutAddress(spent, &address)) return ctx.Reject(10, prefix + "cannot parse txin address");
        if (address != *pRequiredAddress) {
            return ctx.Reject(10, prefix + "txin address is different from " + addressWhat + ", " + AddressPairText(address, *pRequiredAddress));
        }
    }
    return true;
}

// The order of the steps matters. The ids come first, since they choose the fee rule and say which
// assets may appear; then the inputs' existence, the fee, the input assets, and last the outputs
// one by one. The first failure ends the check.
bool CheckAppTransaction(const CTransaction& tx, CValidationState& state, const CCoinsViewCache& view,
                         CandyClaimMap& mapCandyClaims, const bool& fWithMempool)
{
    // A coinbase spends no earlier output, and its reserve may hold a block producer's marker and
    // not a payload.
    if (tx.IsCoinbaseTx()) return true;
    CAppTxContext ctx(tx, state, view, mapCandyClaims, fWithMempool);

    std::map<uint256, int> appIds, assetIds;
    if (!CollectOutputIds(ctx, appIds, assetIds)) return false;
    if (appIds.empty()) return true;
    // The context has room for one application id and one asset id, so all payloads must agree on
    // both.
    if (appIds.size() > 1) return ctx.Reject(50, "tx contain different app id");
    if (assetIds.size() > 1) return ctx.Reject(50, "tx contain different asset id");
    ctx.appId = appIds.begin()->first;
    if (ctx.appId == AssetAppId()) {
        // Sizes above 1 are gone by now, so this catches 0: the asset application's id with no
        // asset command.
        if (assetIds.size() != 1) return ctx.Reject(50, "asset_tx: need 1 asset at least");
        ctx.assetId = assetIds.begin()->first;
    } else if (!assetIds.empty()) {
        return ctx.Reject(50, "app_tx: cannot contain asset txout");
    }

    // Before the fee is summed: summing over an input the view lacks would stop the node.
    if (!view.HasAllInputs(tx)) return state.SetInvalid(0, REJECT_REPEATED, "3-bad-txns-inputs-spent");
    bool fDone = false;
    if (!CheckAppFee(ctx, fDone)) return false;
    // A remark transfer ends here; the input and output checks below do not apply to it.
    if (fDone) return true;

    if (!CollectInputAssets(ctx)) return false;
    if (tx.vout.empty()) return true;
    // Looked up once for the transaction and needed before the loop, as BurnScan::Finish derives
    // the required burn from it.
    ctx.nTxHeight = GetTransactionBlockHeight(tx.GetHash());

    const CAppCheckEnvironment env = Environment();
    for (unsigned int n = 0; n < tx.vout.size(); n++) {
        // A new object each round, because ParseReserve appends to body.
        CAppTxOutput output;
        output.out = &tx.vout[n];
        output.n = n;
        if (!ParseReserve(output.out->vReserve, output.header, output.body)) continue;
        if (!GetTxOutAddress(*output.out, &output.address)) return ctx.Reject(10, "invalid txout address, " + output.out->ToString());
        bool fOk = true;
        switch (output.header.nAppCmd) {
        case REGISTER_APP_CMD: fOk = CheckRegisterApp(ctx, output); break;
        case ADD_AUTH_CMD:
        case DELETE_AUTH_CMD: fOk = CheckSetAuth(ctx, output); break;
        case CREATE_EXTEND_TX_CMD: fOk = CheckExtendData(ctx, output); break;
        case ISSUE_ASSET_CMD: fOk = CheckIssueAsset(ctx, output); break;
        case ADD_ASSET_CMD: fOk = CheckAddAsset(ctx, output); break;
        case TRANSFER_ASSET_CMD: fOk = CheckTransferAsset(ctx, output); break;
        case DESTORY_ASSET_CMD: fOk = CheckDestoryAsset(ctx, output); break;
        case CHANGE_ASSET_CMD: fOk = CheckChangeAsset(ctx, output); break;
        case PUT_CANDY_CMD: fOk = RunCandyRule(ctx, output, env.putCandyRule, "put_candy: "); break;
        case GET_CANDY_CMD: fOk = RunCandyRule(ctx, output, env.getCandyRule, "get_candy: "); break;
        default: break;
        }
        if (!fOk) return false;
    }
    return true;
}
