#include <rpc/forkquery.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/payload.h>
#include <key/base58.h>
#include <node/txlookup.h>
#include <rpc/commands.h>
#include <script/standard.h>
#include <test/fixtures/app_fixture.h>
#include <test/fixtures/rpc_outcome.h>

#include <univalue.h>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

uint256 Id(unsigned char b) { return uint256::FromBytes(std::vector<unsigned char>(32, b)).value(); }

CScript KeyScript(unsigned char b) { return BuildScriptForDestination(CKeyID(blob160::FromBytes(std::vector<unsigned char>(20, b)).value())); }
std::string KeyAddress(unsigned char b) { return CBase58Address(CKeyID(blob160::FromBytes(std::vector<unsigned char>(20, b)).value())).ToString(); }

CTxOut Out(CAmount value, const CScript& script, std::vector<unsigned char> reserve = {}, int64_t nUnlock = 0)
{
    CTxOut out(value, script, nUnlock);
    if (!reserve.empty()) out.vReserve = std::move(reserve);
    return out;
}

std::vector<unsigned char> Common(uint32_t nCmd, const uint256& assetId, int64_t amount)
{
    CCommonData data;
    data.assetId = assetId;
    data.amount = amount;
    return FillCommonData(CAppHeader(1, AssetAppId(), nCmd), data);
}

/** A reserve whose command field says nCmd, of the given length, without a parsable body. */
std::vector<unsigned char> RawReserve(size_t size, uint32_t nCmd, const char* flag = "vesk")
{
    std::vector<unsigned char> v(size, 0);
    for (size_t i = 0; flag[i] != 0 && i < size; i++) v[i] = flag[i];
    for (size_t i = 0; i < 4 && APP_COMMAND_OFFSET + i < size; i++) v[APP_COMMAND_OFFSET + i] = (nCmd >> (8 * i)) & 0xff;
    return v;
}

TEST(ForkQueryTexts, BalanceDigitsBecomeAmountTexts)
{
    const struct {
        const char* digits;
        uint8_t decimals;
        const char* text;
    } cases[] = {
        {"5", 8, "0.00000005"},
        {"123456789", 8, "1.23456789"},
        {"12345678", 8, "0.12345678"},
        {"2500000000", 10, "0.2500000000"},
        {"", 8, "0.00000000"},
        {"0", 8, "0.00000000"},
        {"-12345678", 8, "-0.12345678"},
        {"-123456789", 8, "-1.23456789"},
        {"-5", 4, "-0.0005"},
        // Sums past the 64-bit range keep every digit.
        {"123456789012345678901234", 8, "1234567890123456.78901234"},
    };
    for (const auto& c : cases) EXPECT_EQ(DigitsToAmountText(c.digits, c.decimals), c.text) << c.digits;
}

TEST(ForkQueryTexts, OnChainBytesBecomeValidUtf8)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"Fixture Ledger", "Fixture Ledger"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8d\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8d\x80"},
        {"a\xff" "b", "a\xc3\xbf" "b"},
        {"\x80", "\xc2\x80"},
        {"\xe2\x82", "\xc3\xa2\xc2\x82"},          // cut short
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},          // overlong
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"}, // surrogate
        {std::string("\0x", 2), std::string("\0x", 2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonSafeText(c.in), c.out);
        // What comes out is kept as it is: it is valid already.
        EXPECT_EQ(JsonSafeText(c.out), c.out);
    }
}

TEST(ForkQueryPayloads, CheapTestsBeforeTheSplit)
{
    const struct {
        std::vector<unsigned char> reserve;
        bool appRange, assetSplit;
    } cases[] = {
        {RawReserve(30, 100), false, false},
        {RawReserve(41, 100), false, false},
        {RawReserve(42, 100), true, false}, // the split needs a body byte
        {RawReserve(43, 100), true, false},
        {RawReserve(43, 200), false, true},
        {RawReserve(43, 206), false, true},
        {RawReserve(43, 207), false, false},
        {RawReserve(43, 99), false, false},
        {RawReserve(43, 101, "xxxxvpos"), false, false},
        {RawReserve(43, 203, "xxxxvpos"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reserve.size());
        EXPECT_EQ(HasPayloadCommandIn(c.reserve, REGISTER_APP_CMD, CREATE_EXTEND_TX_CMD), c.appRange);
        CAppHeader header;
        std::vector<unsigned char> body;
        EXPECT_EQ(SplitAssetPayload(c.reserve, header, body), c.assetSplit);
    }
}

TEST(ForkQueryPayloads, AssetIdOfEachCommand)
{
    CAssetData asset;
    asset.shortName = "FXL";
    asset.decimals = 8;
    CPutCandyData put;
    put.assetId = Id(2);
    CGetCandyData get;
    get.assetId = Id(3);
    const struct {
        std::vector<unsigned char> reserve;
        uint256 id;
    } cases[] = {
        {FillIssueData(CAppHeader(1, AssetAppId(), ISSUE_ASSET_CMD), asset), HashAssetIssue(asset, SER_GETHASH, TX_PROTOCOL_VERSION)},
        {Common(DESTORY_ASSET_CMD, Id(1), 5), Id(1)},
        {FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), put), Id(2)},
        {FillGetCandyData(CAppHeader(1, AssetAppId(), GET_CANDY_CMD), get), Id(3)},
    };
    for (const auto& c : cases) {
        CAppHeader header;
        std::vector<unsigned char> body;
        ASSERT_TRUE(SplitAssetPayload(c.reserve, header, body));
        uint256 id;
        ASSERT_TRUE(AssetIdOfPayload(header, body, id)) << header.nAppCmd;
        EXPECT_EQ(id, c.id) << header.nAppCmd;
    }
    // A body of another command's message does not give an id.
    CAppHeader header(1, AssetAppId(), TRANSFER_ASSET_CMD);
    uint256 id;
    EXPECT_FALSE(AssetIdOfPayload(header, std::vector<unsigned char>{0xff, 0xff, 0xff}, id));
}

TEST(ForkQueryLists, TxidsKeepTheirFirstPlace)
{
    const std::vector<COutPoint> outs{{Id(3), 0}, {Id(1), 2}, {Id(3), 1}, {Id(2), 0}, {Id(1), 0}};
    EXPECT_EQ(DistinctTxids(outs), (std::vector<uint256>{Id(3), Id(1), Id(2)}));
    EXPECT_EQ(TxListReply({Id(1)}).write(), "{\"txList\":[\"" + Id(1).ToHex() + "\"]}");
}

/** The registry over a database in memory and a fake pool; the pool's transactions are also
 *  what GetTransaction finds, counted per lookup. */
class ForkQueryChainTest : public ::testing::Test, public AppRegistryFixture
{
protected:
    void SetUp() override
    {
        g_poolTransactionLookup.Set([this](const uint256& txid, CTransaction& tx) {
            ++lookups[txid];
            auto it = poolTxs.find(txid);
            if (it == poolTxs.end()) return false;
            tx = it->second;
            return true;
        });
    }
    void TearDown() override { g_poolTransactionLookup.Reset(); }

    const CTransaction& AddTx(const std::vector<CTxOut>& outs, const std::vector<COutPoint>& prevouts)
    {
        CMutableTransaction m;
        m.nVersion = 103;
        if (prevouts.empty()) m.vin.resize(1); // a coinbase: nothing spent
        for (const COutPoint& p : prevouts) m.vin.emplace_back(p);
        m.vout = outs;
        m.nLockTime = nextLockTime++;
        CTransaction tx(m);
        return poolTxs.emplace(tx.GetHash(), tx).first->second;
    }
    void AddAsset(const uint256& id, uint8_t decimals)
    {
        CAssetData asset;
        asset.decimals = decimals;
        pool.assets[id] = CAssetId_AssetInfo_IndexValue("admin", asset, 0);
    }

    std::map<uint256, CTransaction> poolTxs;
    std::map<uint256, int> lookups;
    uint32_t nextLockTime = 1;
};

TEST_F(ForkQueryChainTest, BalanceCountsOnlyTheAskedAssetPaidToTheAddress)
{
    const uint256 asset = Id(1), other = Id(2);
    const std::string address = KeyAddress(0xa1);
    const CScript mine = KeyScript(0xa1), theirs = KeyScript(0xb2);
    const CTransaction& first = AddTx({Out(100, mine, Common(TRANSFER_ASSET_CMD, asset, 100)),
                                       Out(50, mine, Common(TRANSFER_ASSET_CMD, other, 50)), Out(1000, mine),
                                       Out(7, theirs, Common(TRANSFER_ASSET_CMD, asset, 7))},
                                      {});
    // Spends the asset output and the other asset's; pays the address a locked output back.
    const CTransaction& second = AddTx({Out(30, mine, Common(TRANSFER_ASSET_CMD, asset, 30), CHAIN_HEIGHT + 1),
                                        Out(60, theirs, Common(TRANSFER_ASSET_CMD, asset, 60)),
                                        Out(40, mine, Common(TRANSFER_ASSET_CMD, asset, 40), CHAIN_HEIGHT)},
                                       {COutPoint(first.GetHash(), 0), COutPoint(first.GetHash(), 1)});
    CTxLoader loader;
    const CAssetBalance both = AddressAssetBalance(address, asset, {first.GetHash(), second.GetHash()}, CHAIN_HEIGHT, loader);
    EXPECT_EQ(both.received, "170");
    EXPECT_EQ(both.sent, "100");
    EXPECT_EQ(both.total, "70");
    EXPECT_EQ(both.locked, "30"); // an unlock height at the chain's height is no longer locked
    // The first transaction is asked for once, though it is listed and also spent.
    EXPECT_EQ(loader.Lookups(), 2u);
    EXPECT_EQ(lookups[first.GetHash()], 1);
    CTxLoader uncached(false);
    const CAssetBalance again = AddressAssetBalance(address, asset, {first.GetHash(), second.GetHash()}, CHAIN_HEIGHT, uncached);
    EXPECT_EQ(std::make_tuple(again.received, again.sent, again.locked), std::make_tuple(both.received, both.sent, both.locked));
    EXPECT_EQ(uncached.Lookups(), 4u); // the first again for each of the two inputs

    CTxLoader secondOnly;
    const CAssetBalance spent = AddressAssetBalance(address, asset, {second.GetHash()}, CHAIN_HEIGHT, secondOnly);
    EXPECT_EQ(spent.total, "-30");
    EXPECT_EQ(DigitsToAmountText(spent.total, 8), "-0.00000030");
    const CAssetBalance none = AddressAssetBalance(address, other, {second.GetHash()}, CHAIN_HEIGHT, secondOnly);
    EXPECT_EQ(none.total, "-50");
}

TEST_F(ForkQueryChainTest, BalanceSumsPassThe64BitRange)
{
    const uint256 asset = Id(3);
    const int64_t nMax = std::numeric_limits<int64_t>::max();
    const CTransaction& tx = AddTx({Out(nMax, KeyScript(0xa1), Common(TRANSFER_ASSET_CMD, asset, nMax)),
                                    Out(nMax, KeyScript(0xa1), Common(TRANSFER_ASSET_CMD, asset, nMax))},
                                   {});
    CTxLoader loader;
    const CAssetBalance balance = AddressAssetBalance(KeyAddress(0xa1), asset, {tx.GetHash()}, CHAIN_HEIGHT, loader);
    EXPECT_EQ(balance.received, "18446744073709551614");
    EXPECT_EQ(balance.total, "18446744073709551614");
    EXPECT_EQ(DigitsToAmountText(balance.sent, 8), "0.00000000");
}

TEST_F(ForkQueryChainTest, AssetDecoderSkipsWhatItCannotName)
{
    SelectFixedAddresses("main");
    const uint256 known = Id(4), unknown = Id(5);
    AddAsset(known, 4);
    CAssetData issue;
    issue.shortName = "FXL";
    issue.assetDesc = "desc";
    issue.decimals = 8;
    issue.totalAmount = 123456789;
    CPutCandyData put;
    put.assetId = known;
    put.amount = 25;
    put.expired = 3;
    CMutableTransaction m;
    m.vin.resize(1);
    m.vout = {Out(1, KeyScript(1)),
              Out(1, KeyScript(1), FillIssueData(CAppHeader(1, AssetAppId(), ISSUE_ASSET_CMD), issue)),
              Out(1, KeyScript(1), Common(DESTORY_ASSET_CMD, known, 12345)),
              Out(1, KeyScript(1), Common(DESTORY_ASSET_CMD, unknown, 1)),
              Out(1, CScript() << OP_RETURN, Common(DESTORY_ASSET_CMD, known, 1)),
              Out(1, KeyScript(1), FillPutCandyData(CAppHeader(1, AssetAppId(), PUT_CANDY_CMD), put)),
              Out(1, KeyScript(1), Common(TRANSFER_ASSET_CMD, known, 5))};
    const UniValue entries = AssetPayloadEntries(CTransaction(m), CHAIN_HEIGHT);
    ASSERT_EQ(entries.size(), 4u) << entries.write();
    EXPECT_EQ(entries[0].getKeys(),
              (std::vector<std::string>{"adminVeskAddress", "assetShortName", "assetName", "asetDesc", "assetUnit",
                                        "assetTotalAmount", "firstIssueAmount", "assetDecimals", "isDestory", "isPayCandy",
                                        "assetCandyAmount", "candyExpired", "remarks"}));
    EXPECT_EQ(entries[0]["assetTotalAmount"].get_str(), "1.23456789");
    EXPECT_EQ(entries[0]["adminVeskAddress"].get_str(), KeyAddress(1));
    EXPECT_EQ(entries[1].write(), "{\"assetId\":\"" + known.ToHex() + "\",\"destory-assetAmount\":\"1.2345\",\"remarks\":\"\"}");
    EXPECT_EQ(entries[2]["assetCandyAmount"].get_str(), "0.0025");
    EXPECT_EQ(entries[2]["candyExpired"].get_int(), 3);
    EXPECT_EQ(entries[3]["lockTime"].get_int(), 0);
    EXPECT_EQ(entries[3]["veskAddress"].get_str(), KeyAddress(1));
}

TEST_F(ForkQueryChainTest, AppDecoderEntriesAndUnsignedPermissions)
{
    CAppData app;
    app.appName = "Fixture \xff Ledger";
    app.devType = 2;
    CAuthData auth;
    auth.setType = 2;
    auth.userAddress = "ALL_USER";
    auth.auth = 2147483648u;
    CExtendData extend;
    extend.auth = 1000;
    extend.extendData = "x\x01y";
    const uint256 appId = Id(6);
    CMutableTransaction m;
    m.vin.resize(1);
    m.vout = {Out(1, KeyScript(1)),
              Out(1, KeyScript(2), FillRegisterData(KeyAddress(2), CAppHeader(1, appId, REGISTER_APP_CMD), app)),
              Out(1, KeyScript(1), Common(TRANSFER_ASSET_CMD, Id(1), 1)),
              Out(1, KeyScript(2), RawReserve(42, REGISTER_APP_CMD)),
              Out(1, KeyScript(2), FillAuthData(KeyAddress(2), CAppHeader(1, appId, DELETE_AUTH_CMD), auth)),
              Out(1, KeyScript(3), FillExtendData(CAppHeader(1, appId, CREATE_EXTEND_TX_CMD), extend))};
    const UniValue entries = AppPayloadEntries(CTransaction(m));
    ASSERT_EQ(entries.size(), 3u) << entries.write();
    EXPECT_EQ(entries[0]["devType"].getValStr(), "2");
    EXPECT_TRUE(entries[0]["devType"].isNum());
    EXPECT_EQ(entries[0]["appName"].get_str(), "Fixture \xc3\xbf Ledger");
    EXPECT_EQ(entries[0]["adminVeskAddress"].get_str(), KeyAddress(2));
    EXPECT_EQ(entries[1].write(), "{\"setType\":2,\"appId\":\"" + appId.ToHex() +
                                      "\",\"userVeskAddress\":\"ALL_USER\",\"appAuthCmd\":2147483648}");
    EXPECT_EQ(entries[2]["userVeskAddress"].get_str(), KeyAddress(3));
    EXPECT_EQ(entries[2]["appAuthCmd"].getValStr(), "1000");
    EXPECT_EQ(entries[2]["extendData"].get_str(), "x\x01y");
}

TEST_F(ForkQueryChainTest, ClassAndTypeArgumentsAreCheckedFirst)
{
    const uint256 asset = Id(7);
    pool.assetTxs[asset] = {COutPoint(Id(8), 0), COutPoint(Id(9), 1), COutPoint(Id(8), 2)};
    const std::string id = "\"" + asset.ToHex() + "\"";
    const struct {
        std::string params;
        int code;
    } cases[] = {
        {"[" + id + ",0]", -8}, {"[" + id + ",256]", -8}, {"[" + id + ",10]", -8}, {"[" + id + ",-1]", -8},
        {"[" + id + ",257]", 0}, {"[" + id + ",9]", 0}, {"[\"zz\",1]", -525},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallOutcome([&] { getassetidtxids(JsonParams(c.params), false); }).first, c.code) << c.params;
    }
    EXPECT_EQ(getassetidtxids(JsonParams("[" + id + ",1]"), false).write(),
              TxListReply({Id(8), Id(9)}).write());

    const std::string app = "\"" + Id(10).ToHex() + "\"";
    const struct {
        std::string params;
        std::pair<int, std::string> outcome;
    } appCases[] = {
        {"[" + app + ",0]", {-8, "Invalid type of app transaction"}},
        {"[" + app + ",5]", {-8, "Invalid type of app transaction"}},
        {"[" + app + ",1,1]", {-8, "Invalid type of app transaction"}},
        {"[" + app + ",3,3]", {-513, "Invalid set auth type"}},
        {"[" + app + ",3,1]", {-525, "No transaction available about app"}},
    };
    for (const auto& c : appCases) {
        EXPECT_EQ(CallOutcome([&] { getapptxids(JsonParams(c.params), false); }), c.outcome) << c.params;
    }
}

TEST_F(ForkQueryChainTest, AssetFiguresComeFromItsTransactions)
{
    CAssetData asset;
    asset.shortName = "gold";
    asset.decimals = 4;
    asset.totalAmount = 100000000;
    asset.firstIssueAmount = 30000000;
    asset.candyAmount = 777;
    const uint256 id = Id(12), other = Id(13);
    ASSERT_TRUE(db->WriteAssetInfoIndex({{id, CAssetId_AssetInfo_IndexValue("admin", asset, CHAIN_HEIGHT - 20)}}));
    const std::string params = "[\"" + id.ToHex() + "\"]";
    // Without candy entries the record's candy amount stands; nothing destroyed or added yet.
    UniValue info = getassetinfo(JsonParams(params), false);
    EXPECT_EQ(info["candyTotalAmount"].get_str(), "0.0777");
    EXPECT_EQ(info["destoryTotalAmout"].get_str(), "0.0000");
    EXPECT_EQ(info["alreadyIssueAmount"].get_str(), "3000.0000");
    EXPECT_EQ(info["issueTime"].get_int(), 0);
    EXPECT_EQ(info.getKeys().back(), "adminVeskAddress");

    // A destruction beside another asset's, and an add issue, both still pooled.
    const CTransaction& destroy = AddTx({Out(0, KeyScript(1), Common(DESTORY_ASSET_CMD, id, 2500)),
                                         Out(0, KeyScript(1), Common(DESTORY_ASSET_CMD, other, 9999)),
                                         Out(0, KeyScript(1), Common(DESTORY_ASSET_CMD, id, 500))},
                                        {});
    const CTransaction& add = AddTx({Out(40000, KeyScript(1), Common(ADD_ASSET_CMD, id, 40000))}, {});
    pool.txs.emplace(destroy.GetHash(), destroy);
    pool.txs.emplace(add.GetHash(), add);
    pool.assetTxs[id] = {COutPoint(destroy.GetHash(), 0), COutPoint(destroy.GetHash(), 2), COutPoint(add.GetHash(), 0)};
    // Candy entries replace the record's amount; only positive ones count.
    ASSERT_TRUE(db->WritePutCandyIndex({{CPutCandy_IndexKey(id, COutPoint(Id(14), 0), 1200, 1), CPutCandy_IndexValue(CHAIN_HEIGHT - 5, Id(15), 1)},
                                        {CPutCandy_IndexKey(id, COutPoint(Id(14), 1), 0, 1), CPutCandy_IndexValue(CHAIN_HEIGHT - 5, Id(15), 1)}}));
    info = getassetinfo(JsonParams(params), false);
    EXPECT_EQ(info["candyTotalAmount"].get_str(), "0.1200");
    EXPECT_EQ(info["destoryTotalAmout"].get_str(), "0.3000");
    EXPECT_EQ(info["alreadyIssueAmount"].get_str(), "3004.0000");

    EXPECT_EQ(CallOutcome([&] { getassetinfo(JsonParams("[\"" + Id(16).ToHex() + "\"]"), false); }),
              std::make_pair(-625, std::string("No asset available about asset id")));

    // A listed add issue that cannot be read: the first issue alone would understate the asset.
    pool.assetTxs[id].push_back(COutPoint(Id(17), 0));
    EXPECT_EQ(CallOutcome([&] { getassetinfo(JsonParams(params), false); }),
              std::make_pair(-20, std::string("Cannot read the amounts added to the asset")));
}

TEST_F(ForkQueryChainTest, AuthListHidesAboveTheTipAndListsPendingOnce)
{
    const uint256 appId = Id(11);
    ASSERT_TRUE(db->UpdateAuthIndex({{CAuth_IndexKey(appId, "ALL_USER", 2147483648u), CHAIN_HEIGHT - 5},
                                     {CAuth_IndexKey(appId, "ALL_USER", 1000), CHAIN_HEIGHT - 5},
                                     {CAuth_IndexKey(appId, "ALL_USER", 1), CHAIN_HEIGHT + 1}}));
    pool.pendingAuths[{appId, "ALL_USER"}] = {1001, 1000};
    const std::string params = "[\"" + appId.ToHex() + "\",\"ALL_USER\"]";
    EXPECT_EQ(getauthlist(JsonParams(params), false).write(), "{\"ALL_USER\":[1000,2147483648,1001]}");
    EXPECT_EQ(CallOutcome([&] { getauthlist(JsonParams("[\"" + appId.ToHex() + "\",\"all_user\"]"), false); }),
              std::make_pair(-8, std::string("Invalid address")));
}

} // namespace
