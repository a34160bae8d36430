#include <candy/candyrules.h>

#include <app/codec.h>
#include <app/decimal.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <consensus/forkconsensus.h>
#include <appchain/appregistry.h>
#include <node/txlookup.h>
#include <node/txverify.h>
#include <node/chainstate.h>
#include <storage/coins.h>
#include <util/logging.h>
#include <util/tinyformat.h>

#include <cmath>
#include <limits>

namespace {

constexpr int64_t MAX_CANDY_CLAIM = 2000000000000000000LL;
constexpr int64_t MIN_CLAIM_BALANCE = 100000000LL;          // 1 coin
constexpr int64_t MAX_CANDY_BALANCE = 3700000000000000LL;   // 37,000,000 coins
constexpr size_t MAX_CANDY_REMARKS = 500;
constexpr unsigned int MAX_PUT_CANDY_TIMES = 5;
// One day and thirty days of blocks in each era; the spacing changes from 150 s to 30 s.
constexpr int32_t DAY_BLOCKS_OLD = 576;
constexpr int32_t DAY_BLOCKS_NEW = 2880;
constexpr int32_t MONTH_BLOCKS_OLD = 17280;
constexpr int32_t MONTH_BLOCKS_NEW = 86400;
constexpr int32_t LAST_DAYS_NEW = 8640;
constexpr int32_t SPACING_RATIO = 5;

bool InCandyRange(int64_t amount, int64_t total)
{
    const std::string text = FormatToString("%lld", amount);
    const std::string totalText = FormatToString("%lld", total);
    return amount >= 0 && CompareDecimalIntegerParts(text, InsertDecimalPoint(totalText, 3)) >= 0 &&
           CompareDecimalIntegerParts(text, InsertDecimalPoint(totalText, 1)) <= 0;
}

const CTxOut* SpentOf(const CAppTxContext& ctx, const CTxIn& in)
{
    const CCoinsEntry* coins = ctx.view.PeekCoins(in.prevout.hash);
    if (!coins || in.prevout.n >= coins->vout.size()) return nullptr;
    return &coins->vout[in.prevout.n];
}

/** Rows shared by both kinds of put candy: the siblings. fIssue/issue are set by an issue sibling. */
bool ScanPutCandySiblings(CAppTxContext& ctx, const CAppTxOutput& output, bool& fIssue, CAssetData& issue)
{
    const std::string p = "put_candy: ";
    bool fIssueOrChange = false;
    for (unsigned int i = 0; i < ctx.tx.vout.size(); i++) {
        if (i == output.n) continue;
        const CTxOut& sibling = ctx.tx.vout[i];
        uint32_t command = 0;
        if (sibling.IsPlainCoinOutput(&command)) {
            if (command == TRANSFER_VESK_CMD) return ctx.Reject(10, p + "tx cannot contain complex vesk txout, " + sibling.ToString());
            continue;
        }
        CAppHeader header;
        std::vector<unsigned char> body;
        if (!ParseReserve(sibling.vReserve, header, body)) {
            return ctx.Reject(10, p + "tx can contain put candy txout, issue/change txout and simple vesk txout only, " +
                                      sibling.ToString());
        }
        if (header.nAppCmd == ISSUE_ASSET_CMD) {
            if (!ParseIssueData(body, issue)) return ctx.Reject(50, p + "parse issue reserve failed");
            if (fIssueOrChange) return ctx.Reject(10, p + "repeated issue txout or change txout");
            if (!GetTxOutAddress(sibling)) return ctx.Reject(10, p + "cannot parse issue txout address");
            fIssueOrChange = true;
            fIssue = true;
        } else if (header.nAppCmd == CHANGE_ASSET_CMD) {
            if (fIssueOrChange) return ctx.Reject(10, p + "repeated change txout or issue txout");
            fIssueOrChange = true;
        } else if (header.nAppCmd != PUT_CANDY_CMD) {
            return ctx.Reject(10, p + "tx can contain put candy txout, issue/change txout and simple vesk txout only, " +
                                      sibling.ToString());
        }
    }
    return true;
}

bool CheckPutCandyOfIssue(CAppTxContext& ctx, const CPutCandyData& data, const CAssetData& issue)
{
    const std::string p = "put_candy: ";
    if (!issue.payCandy) return ctx.Reject(10, p + "put candy is closed when issue asset");
    if (data.amount != issue.candyAmount) return ctx.Reject(10, p + "candy amount is different from candy amount of asset data");
    if (!InCandyRange(data.amount, issue.totalAmount)) {
        return ctx.Reject(10, p + "candy amount out of range (min: 0.001 * total, max: 0.1 * total)");
    }
    if (data.amount != issue.firstIssueAmount - issue.firstActualAmount) {
        return ctx.Reject(10, p + "candy amount is conflicted with first issue amount and first actual amount");
    }
    if (data.expired != issue.candyExpired) return ctx.Reject(10, p + "candy expired is different from candy expired of asset data");
    for (const CTxIn& in : ctx.tx.vin) {
        const CTxOut* spent = SpentOf(ctx, in);
        if (!spent) return ctx.Reject(10, p + "missing txin, " + in.ToString());
        if (IsAssetTxOut(*spent)) return ctx.Reject(10, p + "txin must be vesk txout when tx is an issue record, " + in.ToString());
    }
    return true;
}

bool CheckPutCandyOfAsset(CAppTxContext& ctx, const CPutCandyData& data)
{
    const std::string p = "put_candy: ";
    CAssetId_AssetInfo_IndexValue info;
    if (!GetAssetInfoByAssetId(data.assetId, info, false)) return ctx.Reject(10, p + "non-existent asset");
    if (!InCandyRange(data.amount, info.assetData.totalAmount)) {
        return ctx.Reject(10, p + "candy amount out of range (min: 0.001 * total, max: 0.1 * total)");
    }
    int64_t nIn = 0, nOut = 0;
    for (const CTxOut& out : ctx.tx.vout) {
        if (IsAssetTxOut(out)) nOut += out.nValue;
    }
    for (const CTxIn& in : ctx.tx.vin) {
        const CTxOut* spent = SpentOf(ctx, in);
        if (spent && IsAssetTxOut(*spent)) nIn += spent->nValue;
    }
    if (nIn != nOut) return ctx.Reject(50, p + "vin amount is different from vout amount");
    if (ctx.inputAssets.size() != 1 || ctx.inputAssets.begin()->first != ctx.assetId) {
        return ctx.Reject(50, p + "asset id must be same between vin and vout");
    }
    for (const CTxIn& in : ctx.tx.vin) {
        const CTxOut* spent = SpentOf(ctx, in);
        if (!spent) return ctx.Reject(10, p + "missing txin, " + in.ToString());
        if (!IsAssetTxOut(*spent)) continue;
        CAppHeader header;
        std::vector<unsigned char> body;
        if (ParseReserve(spent->vReserve, header, body) &&
            (header.nAppCmd == DESTORY_ASSET_CMD || header.nAppCmd == PUT_CANDY_CMD)) {
            return ctx.Reject(50, p + "txin cannot be destory-asset and put-candy txout, " + in.ToString());
        }
        std::string address;
        if (!GetTxOutAddress(*spent, &address)) return ctx.Reject(10, p + "cannot parse txin address");
        if (address != info.adminAddress) {
            return ctx.Reject(10, p + "txin address is different from admin address, " + AddressPairText(address, info.adminAddress));
        }
    }
    return true;
}

/** The input scan of a claim: exactly one put-candy input of the asset, the last one. */
bool ScanGetCandyInputs(CAppTxContext& ctx, const CGetCandyData& data)
{
    const std::string p = "get_candy: ";
    int nPutCandyIndex = -1;
    for (unsigned int i = 0; i < ctx.tx.vin.size(); i++) {
        const CTxIn& in = ctx.tx.vin[i];
        const CTxOut* spent = SpentOf(ctx, in);
        if (!spent) return ctx.Reject(10, p + "missing txin, " + in.ToString());
        if (!IsAssetTxOut(*spent)) continue;
        CAppHeader header;
        std::vector<unsigned char> body;
        if (!ParseReserve(spent->vReserve, header, body)) return ctx.Reject(50, p + "parse txin reserve failed, " + in.ToString());
        if (header.nAppCmd != PUT_CANDY_CMD) return ctx.Reject(50, p + "txin must be put-candy, " + in.ToString());
        CPutCandyData put;
        if (!ParsePutCandyData(body, put)) return ctx.Reject(50, p + "parse put-candy txin failed, " + in.ToString());
        if (put.assetId != data.assetId) return ctx.Reject(50, p + "asset id must be same between vin and vout, " + in.ToString());
        if (nPutCandyIndex >= 0) return ctx.Reject(50, p + "txin contain put candy repeatedlly");
        std::string address;
        if (!GetTxOutAddress(*spent, &address)) return ctx.Reject(50, p + "cannot parse txin address");
        if (address != g_strCandyAddress) {
            return ctx.Reject(50, p + "txin address is different from put candy address, " + AddressPairText(address, g_strCandyAddress));
        }
        nPutCandyIndex = static_cast<int>(i);
    }
    if (nPutCandyIndex < 0) return ctx.Reject(50, p + "missing put candy txin");
    if (nPutCandyIndex != static_cast<int>(ctx.tx.vin.size()) - 1) return ctx.Reject(50, p + "index of put candy in vin is error");
    return true;
}

} // namespace

int32_t CandyClaimOpenHeight(int32_t H)
{
    const int32_t V = g_nStartVPOSHeight;
    if (H >= V) return H + DAY_BLOCKS_NEW;
    return H + DAY_BLOCKS_OLD < V ? H + DAY_BLOCKS_OLD : V + SPACING_RATIO * (H + DAY_BLOCKS_OLD - V);
}

CandyWindow GetCandyClaimWindow(int32_t H, int32_t N, int32_t m)
{
    const int32_t V = g_nStartVPOSHeight;
    if (H >= V) {
        if (N < CandyClaimOpenHeight(H)) return CandyWindow::WAIT;
        if (N > H + m * MONTH_BLOCKS_NEW - LAST_DAYS_NEW) return CandyWindow::EXPIRED;
        return CandyWindow::OPEN;
    }
    if (N < CandyClaimOpenHeight(H)) return CandyWindow::WAIT;
    const int32_t end = H + m * MONTH_BLOCKS_OLD;
    const int32_t close = end < V ? end : V + SPACING_RATIO * (end - V);
    if (N > close) return CandyWindow::EXPIRED;
    return CandyWindow::OPEN;
}

int64_t ComputeCandyClaim(int64_t nBalance, int64_t nTotal, int64_t nCandyAmount)
{
    if (nTotal <= 0) return 0;
    const double share = static_cast<double>(nBalance) / static_cast<double>(nTotal) * static_cast<double>(nCandyAmount);
    if (!(share < 9.2e18) || share < 0) return 0;
    return static_cast<int64_t>(std::trunc(share));
}

int64_t SmallestCandyClaim(uint8_t decimals)
{
    int64_t v = 1;
    for (int i = 4; i < decimals; i++) {
        if (v > std::numeric_limits<int64_t>::max() / 10) return std::numeric_limits<int64_t>::max();
        v *= 10;
    }
    return v;
}

bool IsCandyClaimWithinTotal(const CandyClaimMap& claims, const CPutCandy_IndexKey& key, int64_t nDbAmount, int64_t nCandyAmount,
                             int64_t nClaim, int64_t& nSum)
{
    auto it = claims.find(key);
    nSum = (it == claims.end() ? 0 : it->second) + nClaim;
    return nSum + nDbAmount <= nCandyAmount;
}

bool AddCandyClaim(CandyClaimMap& claims, const CPutCandy_IndexKey& key, int64_t nAlready, int64_t nCandyAmount, int64_t nClaim,
                   int64_t& nSum)
{
    auto it = claims.find(key);
    nSum = (it == claims.end() ? 0 : it->second) + nClaim;
    if (nSum + nAlready > nCandyAmount) return false;
    claims[key] = nSum;
    return true;
}

bool CheckPutCandy(CAppTxContext& ctx, const CAppTxOutput& output, const CCandyRuleSources& sources)
{
    const std::string p = "put_candy: ";
    if (!CheckUnlockedOutput(ctx, output, p)) return false;
    if (!CheckAssetAppHeader(ctx, output, p)) return false;
    if (output.address != g_strCandyAddress) return ctx.Reject(10, p + "invalid candy put address, " + output.address);
    CPutCandyData data;
    if (!ParsePutCandyData(output.body, data)) return ctx.Reject(50, p + "parse reserve failed");
    if (data.expired < 1 || data.expired > 3) return ctx.Reject(10, p + "invalid candy expired");
    if (data.remarks.size() > MAX_CANDY_REMARKS) return ctx.Reject(10, p + "invalid remarks");
    std::map<COutPoint, std::pair<int64_t, uint16_t>> stored;
    GetPutCandyIndexByAssetId(data.assetId, stored);
    unsigned int nTimes = static_cast<unsigned int>(stored.size());
    if (ctx.fWithMempool && sources.poolPutCandyCount) nTimes += sources.poolPutCandyCount(data.assetId);
    if (nTimes >= MAX_PUT_CANDY_TIMES) return ctx.Reject(10, p + "put candy times used up");
    bool fIssue = false;
    CAssetData issue;
    if (!ScanPutCandySiblings(ctx, output, fIssue, issue)) return false;
    return fIssue ? CheckPutCandyOfIssue(ctx, data, issue) : CheckPutCandyOfAsset(ctx, data);
}

bool CheckGetCandy(CAppTxContext& ctx, const CAppTxOutput& output, const CCandyRuleSources& sources)
{
    const std::string p = "get_candy: ";
    if (!CheckUnlockedOutput(ctx, output, p)) return false;
    if (!CheckAssetAppHeader(ctx, output, p)) return false;
    const CTxIn& last = ctx.tx.vin.back();
    const CTxOut* lastSpent = SpentOf(ctx, last);
    std::string lastAddress;
    if (!lastSpent || !GetTxOutAddress(*lastSpent, &lastAddress)) {
        return ctx.Reject(50, p + "cannot parse last txin address, " + last.ToString());
    }
    if (lastAddress != g_strCandyAddress) return ctx.Reject(10, p + "invalid candy put address, " + lastAddress);
    CGetCandyData data;
    if (!ParseGetCandyData(output.body, data)) return ctx.Reject(50, p + "parse reserve failed");
    CAssetId_AssetInfo_IndexValue info;
    if (!GetAssetInfoByAssetId(data.assetId, info, false)) return ctx.Reject(10, p + "non-existent asset");
    if (data.amount < 1 || data.amount > MAX_CANDY_CLAIM) return ctx.Reject(10, p + "invalid candy amount");
    if (data.amount != output.out->nValue) return ctx.Reject(10, p + "candy amount is different from txout value");

    const COutPoint& candyOut = last.prevout;
    int64_t nCandyAmount = 0;
    uint16_t nExpired = 0;
    bool fStored = false;
    {
        LockGuard<RecursiveMutex> lock(g_chainLock);
        fStored = g_pBlockIndexDB && g_pBlockIndexDB->ReadPutCandyIndex(data.assetId, candyOut, nCandyAmount, nExpired);
    }
    if (!fStored) return ctx.Reject(10, p + FormatToString("non-existent candy, out: %s", candyOut.ToString()));
    int64_t nClaimed = 0;
    if (GetGetCandyIndexValue(data.assetId, candyOut, output.address, nClaimed, ctx.fWithMempool)) {
        return ctx.Reject(10, p + "current user got candy already, " + candyOut.ToString());
    }
    uint256 hashCandyBlock;
    const int32_t H = GetTransactionBlockHeight(candyOut.hash, &hashCandyBlock);
    if (hashCandyBlock.IsNull() || H >= ctx.nTxHeight) {
        return ctx.Reject(10, p + "invalid candy txin");
    }
    switch (GetCandyClaimWindow(H, ctx.nTxHeight, nExpired)) {
    case CandyWindow::WAIT: return ctx.Reject(10, p + "get candy need wait");
    case CandyWindow::EXPIRED: return ctx.Reject(10, p + "candy is expired");
    case CandyWindow::OPEN: break;
    }

    const std::string& address = output.address;
    int64_t B = 0;
    if (!sources.balanceAt || !sources.balanceAt(H, address, B)) {
        LogPrintCategory("asset", "check-getcandy: cannot get vesk amount of address[%s] at %d\n", address, H);
        if (!ctx.fWithMempool && sources.tablesReach && !sources.tablesReach(H)) {
            // The tables are still catching up here; the block is not to blame.
            return ctx.state.SetError(p + FormatToString("candy tables have not reached height %d yet", H));
        }
        return ctx.Reject(10, p + FormatToString("cannot get vesk amount of address[%s] at %d", address, H));
    }
    if (B < MIN_CLAIM_BALANCE || B > MAX_CANDY_BALANCE) {
        LogPrintCategory("asset", "check-getcandy: invalid vesk amount(at least 1 vesk) of address[%s] at %d\n", address, H);
        return ctx.Reject(10, p + FormatToString("invalid vesk amount of address[%s] at %d", address, H));
    }
    int64_t T = 0;
    // A block check may compute a missing total from the tables instead of sleeping on the chain lock.
    if (!sources.totalAt || !sources.totalAt(H, T, !ctx.fWithMempool)) {
        LogPrintCategory("asset", "check-getcandy: get total vesk amount failed at %d\n", H);
        if (!ctx.fWithMempool) {
            // Not the block's fault: the tables have not reached the candy height here yet.
            return ctx.state.SetError(p + FormatToString("candy total of height %d is not available yet", H));
        }
        return ctx.Reject(10, p + FormatToString("get total vesk amount failed at %d\n", H));
    }
    if (T < 1 || T > MAX_CANDY_BALANCE) {
        LogPrintCategory("asset", "check-getcandy: invalid total vesk amount at %d\n", H);
        return ctx.Reject(10, p + FormatToString("invalid total vesk amount at %d", H));
    }
    if (T < B) {
        LogPrintCategory("asset", "check-getcandy: vesk amount of address[%s] is more than total vesk amount at %d\n", address, H);
        return ctx.Reject(10, p + FormatToString("vesk amount of address[%s] is more than total vesk amount at %d\n", address, H));
    }
    const int64_t nClaim = ComputeCandyClaim(B, T, nCandyAmount);
    const std::string claimLog = FormatToString(
        "check-getcandy: candy-height: %d, address: %s, total_vesk: %lld, user_vesk: %lld, total_candy_amount: %lld, "
        "can_get_candy_amount: %lld, out: %s\n",
        H, address, T, B, nCandyAmount, nClaim, candyOut.ToString());
    if (nClaim < SmallestCandyClaim(info.assetData.decimals)) {
        LogPrintCategory("asset", "%s", claimLog);
        return ctx.Reject(10, p + "candy amount which can be gotten is too little");
    }
    int64_t nDbAmount = 0, nPoolAmount = 0;
    if (!GetGetCandyTotalAmount(data.assetId, candyOut, nDbAmount, nPoolAmount, ctx.fWithMempool)) {
        return ctx.Reject(10, p + "failed to get the number of candy already received");
    }
    const CPutCandy_IndexKey key(data.assetId, candyOut, nCandyAmount, nExpired);
    int64_t nSum = 0;
    if (!IsCandyClaimWithinTotal(ctx.candyClaims, key, nDbAmount, nCandyAmount, nClaim, nSum)) {
        LogPrintCategory("asset",
                         "check-getcandy: get_candy_this_time_total_amount: %lld, already_get_candy_dbtotal_amount: %lld, "
                         "total_candy_amount: %lld\n",
                         nClaim, nDbAmount, nCandyAmount);
        return ctx.Reject(10, p + "more than the total number of candy issued");
    }
    const int64_t nAlready = nDbAmount + (ctx.fWithMempool ? nPoolAmount : 0);
    if (!AddCandyClaim(ctx.candyClaims, key, nAlready, nCandyAmount, nClaim, nSum)) {
        LogPrintCategory("asset",
                         "check-getcandy: get_candy_this_time_total_amount: %lld, already_get_candy_total_amount: %lld, "
                         "total_candy_amount: %lld\n",
                         nClaim, nAlready, nCandyAmount);
        return ctx.state.SetInvalid(10, REJECT_CANDY_EXHAUSTED, p + "more than the candy left once pending claims count");
    }
    if (nClaim != output.out->nValue) {
        LogPrintCategory("asset", "%s", claimLog);
        return ctx.Reject(10, p + "candy amount which can get is different from txout value");
    }
    if (data.remarks.size() > MAX_CANDY_REMARKS) return ctx.Reject(10, p + "invalid remarks");
    int64_t nAssetIn = 0, nAssetOut = 0;
    for (const CTxIn& in : ctx.tx.vin) {
        const CTxOut* spent = SpentOf(ctx, in);
        if (spent && IsAssetTxOut(*spent)) nAssetIn += spent->nValue;
    }
    for (const CTxOut& out : ctx.tx.vout) {
        if (IsAssetTxOut(out)) nAssetOut += out.nValue;
    }
    if (nAssetIn < nAssetOut) return ctx.Reject(100, p + "invalid get candy tx");
    for (unsigned int i = 0; i < ctx.tx.vout.size(); i++) {
        if (i == output.n) continue;
        const CTxOut& sibling = ctx.tx.vout[i];
        uint32_t command = 0;
        if (sibling.IsPlainCoinOutput(&command)) {
            if (command == TRANSFER_VESK_CMD) return ctx.Reject(10, p + "tx cannot contain complex vesk txout, " + sibling.ToString());
            continue;
        }
        CAppHeader header;
        std::vector<unsigned char> body;
        if (!ParseReserve(sibling.vReserve, header, body) || header.nAppCmd != GET_CANDY_CMD) {
            return ctx.Reject(10, p + "tx can contain get candy txout and simple vesk txout only, " + sibling.ToString());
        }
    }
    return ScanGetCandyInputs(ctx, data);
}

namespace {

bool PaysCandyAddress(const CTxOut& out)
{
    std::string address;
    return GetTxOutAddress(out, &address) && address == g_strCandyAddress;
}

} // namespace

bool IsUncheckedCandyClaimInput(const CTransaction& tx, unsigned int nIn, const CTxOut& spent)
{
    (void)nIn;
    CAppHeader header;
    std::vector<unsigned char> body;
    if (!ParseReserve(spent.vReserve, header, body) || header.nAppCmd != PUT_CANDY_CMD) return false;
    if (header.appId.ToHex() != g_strAssetAppId || !PaysCandyAddress(spent)) return false;
    CPutCandyData put;
    if (!ParsePutCandyData(body, put) || put.assetId.IsNull()) return false;
    // Every output that claims must claim this asset; anything else makes it an ordinary spend.
    int claims = 0;
    for (const CTxOut& out : tx.vout) {
        uint32_t command = 0;
        if (!ReservePayloadCommand(out.vReserve, command)) continue;
        if (command != GET_CANDY_CMD) return false;
        CAppHeader claimHeader;
        std::vector<unsigned char> claimBody;
        CGetCandyData get;
        if (!ParseReserve(out.vReserve, claimHeader, claimBody) || claimHeader.nAppCmd != GET_CANDY_CMD ||
            !ParseGetCandyData(claimBody, get) || get.assetId != put.assetId) {
            return false;
        }
        ++claims;
    }
    return claims > 0;
}

bool IsCandyPoolClaimSpend(const CTxIn& in, const CTxOut& spent)
{
    uint32_t command = 0;
    return ReservePayloadCommand(spent.vReserve, command) && command == PUT_CANDY_CMD && in.scriptSig.empty() &&
           PaysCandyAddress(spent);
}

void InstallCandyRules(const CCandyRuleSources& sources)
{
    CCandyClaimTests claimTests;
    claimTests.IsUncheckedClaimInput = &IsUncheckedCandyClaimInput;
    claimTests.IsCandyPoolClaim = &IsCandyPoolClaimSpend;
    g_candyClaimTests.Set(claimTests);
    CAppCheckEnvironment env = GetAppCheckEnvironment();
    env.putCandyRule = [sources](CAppTxContext& ctx, const CAppTxOutput& output) { return CheckPutCandy(ctx, output, sources); };
    env.getCandyRule = [sources](CAppTxContext& ctx, const CAppTxOutput& output) { return CheckGetCandy(ctx, output, sources); };
    SetAppCheckEnvironment(env);
}
