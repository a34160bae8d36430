/*
 * Runs issueasset, addissueasset, transferasset, transfermanyasset and destoryasset against a test
 * wallet and an asset registry held in memory. A test funds the wallet at chosen heights, passes
 * JSON argument text through Outcome or Call, and checks the error or the outputs of the committed
 * transaction. The fixture stores two assets first, so known ids and name clashes come from the
 * database the commands read. Amounts have two scales: arguments are decimal units, while outputs
 * and records hold integers with 4 decimals, so 1 in an argument is 10000 in an output. The tip's
 * height decides the burn and the length of a lock.
 */
#include <wallet/rpcwallet.h>
#include <wallet/wallet.h>

#include <app/codec.h>
#include <app/identifiers.h>
#include <app/registry.h>
#include <appchain/appregistry.h>
#include <storage/blocktree.h>
#include <test/fixtures/wallet_rpc_fixture.h>

#include <test/fixtures/asset_registry_fixture.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using test_wallet::Json;

constexpr CAmount COIN = ZELLS_PER_COIN;
/** The first height whose issues burn coins (500 of them). */
constexpr int BURN_HEIGHT = 943809;

/**
 * The wallet commands' fixture with a block-tree database in memory holding two mined assets of
 * 4 decimals whose admin is key 0: "gold", which may be destroyed, and "lead", which may not.
 */
class RpcAssetTest : public test_wallet::WalletRPCTest
{
protected:
    void SetUp() override
    {
        WalletRPCTest::SetUp();
        // The scope must exist before the assets are written, because WriteAsset goes through the
        // db pointer taken from it. That pointer is borrowed: the scope owns the database, so db
        // must not be used after registry is reset.
        registry = std::make_unique<AssetRegistryScope>("rpcasset-memory");
        db = registry->db.get();
        gold = WriteAsset("gold", true);
        lead = WriteAsset("lead", false);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, so the registry goes while the wallet fixture
        // below it still stands.
        registry.reset();
        WalletRPCTest::TearDown();
    }

    // Stores the asset under its id, its short name and its asset name. The id is a hash of the
    // asset data, so the fields must be final before it is taken. The checks are EXPECT because
    // googletest's ASSERT macros need a function that returns void.
    uint256 WriteAsset(const std::string& name, bool fDestory)
    {
        CAssetData asset;
        asset.shortName = name;
        asset.assetName = name;
        asset.decimals = 4;
        // With 4 decimals this is a total of 100000 units, of which 30000 are issued at first;
        // 70000 remain for later issues.
        asset.totalAmount = 1000000000;
        asset.firstIssueAmount = 300000000;
        asset.destory = fDestory;
        const uint256 id = HashAssetIssue(asset, SER_GETHASH, TX_PROTOCOL_VERSION);
        EXPECT_TRUE(db->WriteAssetInfoIndex({{id, CAssetId_AssetInfo_IndexValue(Address(0), asset, 10)}}));
        EXPECT_TRUE(db->WriteShortNameIndex({{name, CNameIndexValue(id, 10)}}));
        EXPECT_TRUE(db->WriteAssetNameIndex({{name, CNameIndexValue(id, 10)}}));
        return id;
    }
    /** Coins and, when nAssetUnits is given, an output of the asset, mined at nHeight. */
    void Fund(CAmount nCoins, int nHeight, const uint256* assetId = nullptr, CAmount nAssetUnits = 0)
    {
        // The first output is plain coin to key 0, there to pay the burn or the fee of a later
        // command. The asset output, when asked for, goes to key 1.
        std::vector<CTxOut> outs{CTxOut(nCoins, Mine(0))};
        if (assetId != nullptr) {
            CCommonData common;
            common.assetId = *assetId;
            common.amount = nAssetUnits;
            // The value of an asset output is the asset amount in its smallest units, not coin,
            // and it repeats the amount in the payload. The transfer command in the reserve is
            // what marks the output as an asset's.
            CTxOut out(nAssetUnits, Mine(1));
            out.vReserve = FillCommonData(CAppHeader(1, AssetAppId(), TRANSFER_ASSET_CMD), common);
            outs.push_back(out);
        }
        Add(outs, nHeight);
    }
    /** The unlock height of the committed transfer's output paying the address. */
    int64_t UnlockHeightTo(const UniValue& reply, const std::string& address)
    {
        const CWalletTx* wtx = wallet->LookupWalletTx(uint256S(find_value(reply, "txId").get_str()));
        EXPECT_NE(wtx, nullptr);
        // EXPECT_NE does not leave the function, so a missing transaction has to return here
        // before it is dereferenced. The -1 cannot be mistaken for a height.
        if (wtx == nullptr) return -1;
        const CScript script = BuildScriptForDestination(CBase58Address(address).GetDestination());
        for (const CTxOut& out : wtx->tx.vout) {
            if (out.scriptPubKey == script) return out.nUnlockedHeight;
        }
        return -1;
    }

    std::unique_ptr<AssetRegistryScope> registry;
    CBlockIndexDB* db = nullptr;
    uint256 gold, lead;
};

// The sync test pairs this array with its someArgs by index, so a command added or moved here
// needs the same change there and in that loop's bound of 5.
const char* const ASSET_COMMANDS[] = {"issueasset", "addissueasset", "transferasset", "transfermanyasset", "destoryasset"};

// Without a wallet each of these answers as every wallet command does (the payment tests go over the whole table).
TEST_F(RpcAssetTest, WhileSyncingEveryCommandRefusesAfterCountingItsArguments)
{
    SetSyncStage(MASTERNODE_SYNC_WAITING);
    // The argument counts are right, but values such as the asset id "x" are nonsense. That they
    // get -527 shows the sync stage is judged before the values are.
    const std::string someArgs[] = {
        R"(["gold","gold","d","g",100000,30000,4,false,false])", R"(["x",1])", R"(["x","y",1])", R"(["x",[]])", R"(["x",1])"};
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(ASSET_COMMANDS[i]);
        EXPECT_EQ(Outcome(ASSET_COMMANDS[i], someArgs[i]), std::make_pair(-527, std::string("Synchronizing block data")));
        // A wrong number of arguments, or the help flag whatever the arguments, gets the help text.
        const auto help = Outcome(ASSET_COMMANDS[i], "[]");
        EXPECT_EQ(help.first, -1);
        // With position 0, rfind can match only at the very start, so the help text must begin
        // with the command's name and a space.
        EXPECT_EQ(help.second.rfind(std::string(ASSET_COMMANDS[i]) + " ", 0), 0u) << help.second;
        EXPECT_NE(help.second.find("\nExamples:\n"), std::string::npos);
        // The same arguments that got -527 above now throw the help text, so the help flag is
        // looked at before the sync stage.
        EXPECT_THROW(table->Find(ASSET_COMMANDS[i])->handler(Json(someArgs[i]), true), std::runtime_error);
    }
}

// Goes through issueasset calls whose refusals also pin the order of the checks. A case that ends
// in -503 has passed the argument checks, and a neighbour differing in one value shows where the
// limit lies. The -503 serves as this marker only while the chain stays below BURN_HEIGHT, so the
// tip must not be moved up here.
TEST_F(RpcAssetTest, IssueArgumentsAreCheckedInOrder)
{
    // Every case that passes the argument checks stops at the burn: below its height there is none.
    const std::string seven = "一二三四五六七", six = "一二三四五六";
    // Name length is counted in bytes: each character of the two names above takes 3 bytes in
    // UTF-8, so seven make 21 and are refused, while six make 18 and pass. The remarks lie on
    // either side of the limit of 500.
    const std::string remark500(500, 'r'), remark501(501, 'r');
    // The refusals of a name say the rule it broke.
    const std::string badShort = "Invalid asset short name (2 to 20 bytes, a letter first, then letters or digits; no spaces or other signs)";
    const std::string badName = "Invalid asset name (2 to 20 bytes, a letter first, then letters or digits; no spaces or other signs)";
    const std::string badUnit = "Invalid asset unit (1 to 10 letters; no digits, spaces or other signs)";
    // For a total of 100000 the candy may be 100 to 10000, both ends included. It must also be
    // less than the first issue (5000 of 5000 is refused), and at least 100 must remain: 1000 -
    // 950 = 50 fails, 1000 - 900 = 100 passes. Decimals pass at 4 and 10 and fail at 3 and 11.
    // "GOLD" clashes with the stored "gold", so case does not tell short names apart. The
    // 500-character remark passes with spaces around it because those are not counted.
    const struct {
        std::string args;
        int code;
        std::string message;
    } cases[] = {
        {R"("g","gold","d","g",100000,30000,4,false,false)", -600, badShort},
        {"\"" + seven + R"(","gold","d","g",100000,30000,4,false,false)", -600, badShort},
        {"\"" + six + R"(","gold2","d","g",100000,30000,4,false,false)", -503, "Invalid cancelled vesk amount"},
        {R"("go ld","gold","d","g",100000,30000,4,false,false)", -600, badShort},
        {R"("GOLD","gold2","d","g",100000,30000,4,false,false)", -601, "Existent asset short name"},
        {R"("silver","go ld","d","g",100000,30000,4,false,false)", -602, badName},
        {R"("silver","silver","","g",100000,30000,4,false,false)", -604, "Invalid asset description"},
        {R"("silver","silver","d","g1",100000,30000,4,false,false)", -605, badUnit},
        {R"("silver","silver","d","g",100000,30000,3,false,false)", -610, "Invalid asset decimals"},
        {R"("silver","silver","d","g",100000,30000,11,false,false)", -610, "Invalid asset decimals"},
        {R"("silver","silver","d","g",100000,30000,10,false,false)", -503, "Invalid cancelled vesk amount"},
        {R"("silver","silver","d","g",100000,0,4,false,false)", -607, "Invalid first issue amount"},
        {R"("silver","silver","d","g",100000,100001,4,false,false)", -608, "First issue amount exceed total amount"},
        {R"("silver","silver","d","g",100000,30000,4,false,true)", -8, "Need candy information"},
        {R"("silver","silver","d","g",100000,30000,4,false,true,99.9999,1)", -611,
         "Candy amount out of range (min: 0.001 * total, max: 0.1 * total)"},
        {R"("silver","silver","d","g",100000,30000,4,false,true,10000.0001,1)", -611,
         "Candy amount out of range (min: 0.001 * total, max: 0.1 * total)"},
        {R"("silver","silver","d","g",100000,30000,4,false,true,100,1)", -503, "Invalid cancelled vesk amount"},
        {R"("silver","silver","d","g",100000,30000,4,false,true,10000,3)", -503, "Invalid cancelled vesk amount"},
        {R"("silver","silver","d","g",100000,5000,4,false,true,5000,1)", -612, "Candy amout exceed first issue amount"},
        {R"("silver","silver","d","g",100000,30000,4,false,true,100,4)", -613, "Invalid candy expired (min: 1, max: 3)"},
        {R"("silver","silver","d","g",100000,1000,4,false,true,950,1)", -609, "Invalid first actual amount (min: 100)"},
        {R"("silver","silver","d","g",100000,1000,4,false,true,900,1)", -503, "Invalid cancelled vesk amount"},
        {R"("silver","silver","d","g",100000,99,4,false,false)", -609, "Invalid first actual amount (min: 100)"},
        {R"("silver","silver","d","g",100000,30000,4,false,false,0,0,")" + remark501 + "\"", -614, "Invalid remarks"},
        {R"("silver","silver","d","g",100000,30000,4,false,false,0,0,"  )" + remark500 + "  \"", -503,
         "Invalid cancelled vesk amount"},
        {R"(1,"silver","d","g",100000,30000,4,false,false)", -1, "JSON value is not a string as expected"},
    };
    for (const auto& c : cases) {
        // The trace is cut to 80 characters, or the remark cases would print their 500.
        SCOPED_TRACE(c.args.substr(0, 80));
        const auto outcome = Outcome("issueasset", "[" + c.args + "]");
        EXPECT_EQ(outcome.first, c.code) << outcome.second;
        EXPECT_EQ(outcome.second, c.message);
    }

    // Argument faults come before the locked wallet; a sound call meets the lock first.
    test_wallet::EncryptAndLock(*wallet);
    EXPECT_EQ(Outcome("issueasset", R"(["silver","silver","d","g",100000,30000,4,false,false,0,0,")" + remark501 + "\"]").first,
              -614);
    // The chain is still below the burn height, yet the answer is -13 and not -503: the lock is
    // judged before the burn.
    EXPECT_EQ(Outcome("issueasset", R"(["silver","silver","d","g",100000,30000,4,false,false])").first, -13);
}

// Funds the wallet in three steps around the burn of 500 coins. Exactly 500 gives -502, since the
// balance must exceed the burn; one zell more gives -4, since that zell cannot pay the fee; a
// whole coin more lets the issue through.
TEST_F(RpcAssetTest, AnIssueBurnsFromTheBalanceAndNamesTheNewAsset)
{
    // The tip has to pass BURN_HEIGHT before the calls, or they would end in -503 as in the test
    // above. The coins are then mined six blocks below the new tip.
    JumpTip(BURN_HEIGHT + 10);
    const std::string args = R"(["silver","silver","Silver coins.","s",100000,30000,4,true,true,1000,2])";

    Fund(500 * COIN, BURN_HEIGHT + 4);
    EXPECT_EQ(Outcome("issueasset", args), std::make_pair(-502, std::string("Insufficient vesk funds")));

    // One zell above the burn passes the balance check, but cannot pay the fee; the refusal
    // leaves the change keys in the pool and the coins unspent.
    Fund(1, BURN_HEIGHT + 4);
    // Read before the failing call, so that a change key reserved and not given back would show as
    // a smaller pool.
    const size_t nInternalKeys = wallet->InternalKeyPoolSize();
    const auto short1 = Outcome("issueasset", args);
    EXPECT_EQ(wallet->InternalKeyPoolSize(), nInternalKeys);
    EXPECT_EQ(wallet->GetAvailableBalance(), 500 * COIN + 1);
    EXPECT_EQ(short1.first, -4);
    EXPECT_EQ(short1.second.rfind("Error: Insufficient vesk funds, this transaction requires a transaction fee of at least ", 0), 0u)
        << short1.second;
    EXPECT_NE(short1.second.back(), '!');

    Fund(COIN, BURN_HEIGHT + 4);
    const UniValue reply = Call("issueasset", args);
    ASSERT_EQ(reply.getKeys(), (std::vector<std::string>{"assetId", "txId"}));
    const CWalletTx* wtx = wallet->LookupWalletTx(uint256S(find_value(reply, "txId").get_str()));
    ASSERT_NE(wtx, nullptr);
    // The first issue of 30000 units is split: 1000 go out as candy and 29000 as the issue itself,
    // which are 10000000 and 290000000 in smallest units.
    bool fBurn = false, fIssue = false, fCandy = false;
    for (const CTxOut& out : wtx->tx.vout) {
        uint256 id;
        CAmount amount = 0;
        if (out.scriptPubKey == BuildScriptForDestination(CBase58Address(g_strCancelledAddress).GetDestination())) {
            // Assigned rather than or-ed like the other two flags: a later output to the same
            // address with a different value would turn it false again.
            fBurn = out.nValue == 500 * COIN;
        } else if (ReadAssetOutput(out, id, amount)) {
            EXPECT_EQ(id.ToHex(), find_value(reply, "assetId").get_str());
            fIssue |= amount == 290000000;
            fCandy |= amount == 10000000;
        }
    }
    EXPECT_TRUE(fBurn && fIssue && fCandy);
}

TEST_F(RpcAssetTest, AddIssueNeedsTheAdminAndStaysWithinTheTotal)
{
    const std::string id = gold.ToHex();
    Fund(COIN, 150);
    // The total leaves 70000 units after the first issue, so 70000.0001 is one smallest unit too
    // many and 70000 succeeds. The id with spaces around it gets as far as the amount error -617,
    // so the spaces do no harm. Code 0 means success; that case comes last because it spends the
    // only coin funded here.
    const struct {
        std::string args;
        int code;
    } cases[] = {
        {"\"" + std::string(64, '0') + "\",1", -616},
        {"\"xyz\",1", -616},
        {"\" " + id + " \",0", -617},
        {"\"" + id + "\",70000.0001", -618},
        {"\"" + id + "\",1,\"" + std::string(501, 'r') + "\"", -614},
        {"\"" + id + "\",70000", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.substr(0, 80));
        EXPECT_EQ(Outcome("addissueasset", "[" + c.args + "]").first, c.code);
    }
    // Another wallet's asset is not this one's to add to.
    CAssetData other;
    other.shortName = "tin";
    other.decimals = 4;
    other.totalAmount = 1000000000;
    const uint256 tin = HashAssetIssue(other, SER_GETHASH, TX_PROTOCOL_VERSION);
    // The record by id is enough, since the command names the asset by its id. The amount given
    // below is no number, yet the answer is -520: the admin is compared before the amount is
    // parsed.
    ASSERT_TRUE(db->WriteAssetInfoIndex({{tin, CAssetId_AssetInfo_IndexValue(Foreign(), other, 10)}}));
    EXPECT_EQ(Outcome("addissueasset", "[\"" + tin.ToHex() + "\",\"not an amount\"]"),
              std::make_pair(-520, std::string("You are not the admin")));
}

// A month adds 17280 blocks at the lower tip and 86400 at the higher one, counted from the block
// after the tip: 1000000 + 17280 + 1 = 1017281 and 1100000 + 86400 + 1 = 1186401.
TEST_F(RpcAssetTest, TransfersLockByTheMonthOfTheirHeight)
{
    const struct {
        int nTip;
        int64_t nUnlock;
    } cases[] = {{1000000, 1017281}, {1100000, 1186401}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nTip);
        BuildChain(TIP_HEIGHT);
        JumpTip(c.nTip);
        // Mined relative to the case's own tip, so this must follow the jump. The 10000 smallest
        // units are exactly the 1 unit sent below.
        Fund(COIN, c.nTip - 6, &gold, 10000);
        const UniValue reply = Call("transferasset", "[\"" + Foreign() + "\",\"" + gold.ToHex() + "\",1,1,\"rent\"]");
        EXPECT_EQ(UnlockHeightTo(reply, Foreign()), c.nUnlock);
    }
}

TEST_F(RpcAssetTest, TransferRefusals)
{
    Fund(COIN, 150, &gold, 10000); // 1 unit of the asset
    const std::string id = gold.ToHex();
    const std::string to = "\"" + Foreign() + "\"";
    // One funding serves the whole table because a refused call spends nothing. 1.0001 units are
    // 10001 smallest units against the 10000 held, and 0.00001 is finer than 4 decimals. Two
    // payments of 0.6 each fit, but together need 12000. The two huge payments get -617 and not
    // -620, so the size of the amount is judged before the balance. For lead, text that is no
    // amount still gives -619: whether the asset may be destroyed is asked first.
    const struct {
        const char* method;
        std::string args;
        int code;
        const char* message;
    } cases[] = {
        {"transferasset", "\"not an address\",\"" + id + "\",1", -514, "Invalid receiver's address"},
        {"transferasset", to + ",\"" + id + "\",1,121", -621, "Invalid locked month (min: 0, max: 120)"},
        {"transferasset", to + ",\"" + id + "\",1,-1", -621, "Invalid locked month (min: 0, max: 120)"},
        {"transferasset", to + ",\"" + id + "\",1.0001", -620, "Insufficient asset funds"},
        {"transferasset", to + ",\"" + id + "\",0.00001", -3, "Invalid amount"},
        {"transferasset", to + ",\"" + id + "\",1,0,\"" + std::string(600, 'r') + "\"", -614, "Invalid remarks"},
        {"transfermanyasset", "\"" + id + "\",[]", -4, "Transaction amounts must be positive"},
        {"transfermanyasset", "\"" + id + "\",[{\"assetAmount\":1}]", -8, "Invalid parameter, missing veskAddress key"},
        {"transfermanyasset", "\"" + id + "\",[{\"veskAddress\":5,\"assetAmount\":1}]", -8,
         "Invalid parameter, missing veskAddress key"},
        {"transfermanyasset", "\"" + id + "\",[{\"veskAddress\":\"bad\",\"assetAmount\":1}]", -5, "Invalid Vesk address"},
        {"transfermanyasset", "\"" + id + "\",[{\"veskAddress\":" + to + "}]", -3, "Amount is not a number or string"},
        {"transfermanyasset", "\"" + id + "\",[{\"veskAddress\":" + to + ",\"assetAmount\":1,\"lockTime\":\"6\"}]", -8,
         "Invalid parameter:lockTime"},
        {"transfermanyasset", "\"" + id + "\",[{\"veskAddress\":" + to + ",\"assetAmount\":1,\"remarks\":5}]", -8,
         "Invalid parameter:remarks"},
        {"transfermanyasset", "\"" + id + "\",[{\"veskAddress\":" + to + ",\"assetAmount\":1,\"lockTime\":121}]", -621,
         "Invalid locked month (min: 0, max: 120)"},
        {"transfermanyasset",
         "\"" + id + "\",[{\"veskAddress\":" + to + ",\"assetAmount\":0.6},{\"veskAddress\":" + to + ",\"assetAmount\":0.6}]", -620,
         "Insufficient asset funds"},
        {"transfermanyasset",
         "\"" + id + "\",[{\"veskAddress\":" + to + ",\"assetAmount\":150000000000000},{\"veskAddress\":" + to +
             ",\"assetAmount\":150000000000000}]",
         -617, "Invalid asset amount"},
        {"destoryasset", "\"" + lead.ToHex() + "\",\"not an amount\"", -619, "Disable to destory asset"},
        {"destoryasset", "\"" + id + "\",1.0001", -620, "Insufficient asset funds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.args.substr(0, 90));
        EXPECT_EQ(Outcome(c.method, "[" + c.args + "]"), std::make_pair(c.code, std::string(c.message)));
    }
}

// Starts with 3 units in outputs of 2 and 1, sends 2 of them in two payments and destroys the
// last. Asset change would have to be mined before it could be spent, so the outputs are sized to
// let the payments use up the first and leave the second whole.
TEST_F(RpcAssetTest, ManyTransfersAndADestructionSpendTheBalance)
{
    Fund(COIN, 150, &gold, 20000);
    Fund(COIN, 150, &gold, 10000);
    Fund(COIN, 150); // the changes of the sends are not spent before they are mined
    const std::string id = gold.ToHex();
    const std::string to = "\"" + Foreign() + "\"";
    // A long remark inside an element is the element's own and is not refused; null lock and remark are none.
    const UniValue many = Call("transfermanyasset", ("[\"" + id + "\",[{\"veskAddress\":" + to +
                                                         ",\"assetAmount\":1,\"lockTime\":null,\"remarks\":\"" +
                                                         std::string(600, 'r') + "\"},{\"veskAddress\":" + to +
                                                         ",\"assetAmount\":1,\"remarks\":null}]]"));
    const CWalletTx* wtx = wallet->LookupWalletTx(uint256S(find_value(many, "txId").get_str()));
    ASSERT_NE(wtx, nullptr);
    // Both payments go to one address and must remain two outputs; merged into one they would
    // count 1.
    int nPaid = 0;
    for (const CTxOut& out : wtx->tx.vout) {
        if (out.scriptPubKey != BuildScriptForDestination(CBase58Address(Foreign()).GetDestination())) continue;
        EXPECT_EQ(out.nUnlockedHeight, 0);
        nPaid++;
    }
    EXPECT_EQ(nPaid, 2);
    // What is left, exactly, can be destroyed.
    EXPECT_EQ(Outcome("destoryasset", "[\"" + id + "\",1]"), std::make_pair(0, std::string()));
    // Even one smallest unit is refused now, which shows that the call before took the whole
    // remainder.
    EXPECT_EQ(Outcome("destoryasset", "[\"" + id + "\",0.0001]"), std::make_pair(-620, std::string("Insufficient asset funds")));
}

} // namespace
