/*
 * Checks the commands registerapp, setappauth and createextenddatatx by the code and message they
 * answer and by transactions they build. Confirmed state is written straight into the application
 * indexes; pending state is made by building a transaction with a command and putting it in the
 * memory pool. The commands' answers depend on both, so each step relies on the records and pool
 * entries that earlier steps left behind. Success appears as code 0 with an empty message.
 */
#include <test/wallet/forkrpc_fixture.h>

#include <app/codec.h>
#include <app/payload.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** The first height whose registrations burn coins (500 of them). */
constexpr int BURN_HEIGHT = 943809;

/** An application "gold" in the chain whose admin is key 0; coins at keys 0 and 1. */
class RpcAppTest : public ForkRPCTest
{
protected:
    void SetUp() override
    {
        ForkRPCTest::SetUp();
        gold = WriteApp("gold", Address(0));
        // The commands spend only confirmed coins of their address: one each.
        for (int i = 0; i < 10; i++) {
            // Ten separate outputs at each address let a test build several transactions in a row,
            // even while earlier ones hold their inputs.
            Fund(COIN, 150, nullptr, 0, 0);
            Fund(COIN, 150, nullptr, 0, 1);
        }
    }

    // Registers an application as if at height 10, without a transaction. Both indexes are needed:
    // one leads from the id to the admin and details, the other from the name to the id. The id is
    // a hash over the registration.
    uint256 WriteApp(const std::string& name, const std::string& admin)
    {
        CAppData app;
        app.appName = name;
        app.appDesc = "d";
        app.devType = 2;
        app.devName = "dev";
        const uint256 id = HashAppRegistration(app, SER_GETHASH, TX_PROTOCOL_VERSION);
        EXPECT_TRUE(db->WriteAppInfoIndex({{id, CAppId_AppInfo_IndexValue(admin, app, 10)}}));
        EXPECT_TRUE(db->WriteAppNameIndex({{name, CNameIndexValue(id, 10)}}));
        return id;
    }
    // Grants a permission for "gold" directly in the confirmed index. Records add up during a
    // test, as nothing here removes them. A failed ASSERT leaves this helper alone, so the calling
    // test goes on.
    void Record(const std::string& user, uint32_t nPermission)
    {
        ASSERT_TRUE(db->UpdateAuthIndex({{CAuth_IndexKey(gold, user, nPermission), 10}}));
    }
    // The permission goes into the JSON without quotes, so cases can pass numbers that do not fit
    // 32 unsigned bits, such as 4294967296 or -1.
    std::pair<int, std::string> Auth(int nSetType, const std::string& user, const std::string& permission)
    {
        return Outcome("setappauth", "[" + std::to_string(nSetType) + ",\"" + gold.ToHex() + "\",\"" + user + "\"," + permission + "]");
    }
    std::pair<int, std::string> Extend(const std::string& user, const std::string& permission, const std::string& data = "data",
                                       int nType = 1)
    {
        return Outcome("createextenddatatx",
                       "[" + std::to_string(nType) + ",\"" + user + "\",\"" + gold.ToHex() + "\"," + permission + ",\"" + data + "\"]");
    }

    uint256 gold;
};

// The arguments before the tested one are valid, so the code tells how far the call got. Code -503
// therefore marks a row whose arguments were all accepted, not a bad argument.
TEST_F(RpcAppTest, RegistrationArgumentsAreCheckedInOrder)
{
    // Every case that passes the argument checks stops at the burn: below its height there is none.
    const std::string url = "\"http://www.gold.com/\"";
    const std::string urls = "," + url + "," + url + "," + url;
    // The name limit counts UTF-8 bytes, not characters: at 3 bytes each, 16 of these make 48 and
    // stay within 50, while 17 make 51 and are refused.
    const std::string ideographs16 = "一二三四五六七八九十一二三四五六", ideographs17 = ideographs16 + "七";
    const struct {
        std::string args;
        int code;
        const char* message;
    } cases[] = {
        {R"("g","d",2,"dev")", -504, "Invalid app name"},
        {R"("ab","d",2,"dev")", -503, "Invalid cancelled vesk amount"},
        {"\"" + std::string(51, 'a') + "\",\"d\",2,\"dev\"", -504, "Invalid app name"},
        {"\"" + std::string(50, 'a') + "\",\"d\",2,\"dev\"", -503, "Invalid cancelled vesk amount"},
        {R"("a-b","d",2,"dev")", -504, "Invalid app name"},
        {R"("a_b","d",2,"dev")", -504, "Invalid app name"},
        {R"("1ab","d",2,"dev")", -504, "Invalid app name"},
        {R"("  my app  ","d",2,"dev")", -503, "Invalid cancelled vesk amount"},
        {"\"" + ideographs16 + "\",\"d\",2,\"dev\"", -503, "Invalid cancelled vesk amount"},
        {"\"" + ideographs17 + "\",\"d\",2,\"dev\"", -504, "Invalid app name"},
        {R"("Vesk","d",2,"dev")", -504, "Application name is internal reserved words, not allowed to use"},
        {R"("GOLD","d",2,"dev")", -505, "Existent app name"},
        {R"("silver","",2,"dev")", -506, "Invalid app description"},
        {"\"silver\",\"" + std::string(601, 'd') + "\",2,\"dev\"", -506, "Invalid app description"},
        {R"("silver","d",0,"dev")", -507, "Invalid developer type"},
        {R"("silver","d",3,"dev")", -507, "Invalid developer type"},
        {R"("silver","d",256,"dev")", -507, "Invalid developer type"},
        {R"("silver","d",258,"dev")", -503, "Invalid cancelled vesk amount"},
        {R"("silver","d",2,"")", -508, "Invalid developer name"},
        {R"("silver","d",2,"Vesk")", -508, "Invalid developer name"},
        // A company gives its three addresses; 257 is type 1.
        {R"("silver","d",1,"co")", -32602, "Need more company information"},
        {R"("silver","d",257,"co")", -32602, "Need more company information"},
        {R"("silver","d",1,"co",)" + url + "," + url, -32602, "Need more company information"},
        {R"("silver","d",1,"co","HTTP://x",)" + url + "," + url, -509, "Invalid web url"},
        {R"("silver","d",1,"co","http://",)" + url + "," + url, -509, "Invalid web url"},
        {R"("silver","d",1,"co",)" + url + R"(,"ftp://x",)" + url, -510, "Invalid app logo url"},
        {R"("silver","d",1,"co",)" + url + "," + url + ",\"http://" + std::string(294, 'x') + "\"", -511, "Invalid app cover url"},
        {R"("silver","d",1,"co",)" + url + "," + url + ",\"http://" + std::string(293, 'x') + "\"", -503,
         "Invalid cancelled vesk amount"},
        {R"("silver","d",1,"co")" + urls, -503, "Invalid cancelled vesk amount"},
        // Anyone else's addresses are not read.
        {R"("silver","d",2,"me","x","y","z")", -503, "Invalid cancelled vesk amount"},
        {R"(1,"d",2,"dev")", -1, "JSON value is not a string as expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.substr(0, 80));
        EXPECT_EQ(Outcome("registerapp", "[" + c.args + "]"), std::make_pair(c.code, std::string(c.message)));
    }
    // Three arguments are one short of the four that a registration needs, so the answer is the
    // help, beginning with the usage line.
    const auto help = Outcome("registerapp", R"(["a","b","c"])");
    EXPECT_EQ(help.first, -1);
    EXPECT_EQ(help.second.rfind("registerapp \"appName\" \"appDesc\" devType \"devName\" \"webUrl\" \"appLogoUrl\" \"appCoverUrl\"\n", 0), 0u);
}

TEST_F(RpcAppTest, ARegistrationBurnsAndNamesTheAdminOfItsFirstInput)
{
    // At a fork-era tip the coins of the set-up do not count: the balance is what is funded here.
    JumpTip(BURN_HEIGHT + 10);
    const std::string args = R"(["silver","Silver is an app",2,"Jack"])";
    // The burn and the admin output exactly: nothing would be left for the fee.
    Fund(500 * COIN + 10000, BURN_HEIGHT + 4, nullptr, 0, 1);
    // Confirms that the coins from set-up are left out; if they counted, the shortage tested next
    // would not occur.
    ASSERT_EQ(wallet->GetAvailableBalance(), 500 * COIN + 10000);
    EXPECT_EQ(Outcome("registerapp", args), std::make_pair(-502, std::string("Insufficient vesk funds")));
    // One more coin covers the fee. It goes to key 1 as well, so whichever output becomes the
    // first input, the admin is the same.
    Fund(COIN, BURN_HEIGHT + 4, nullptr, 0, 1);
    const UniValue reply = Call("registerapp", args);
    ASSERT_EQ(reply.getKeys(), (std::vector<std::string>{"adminVeskAddress", "appId", "txId"}));
    const CWalletTx* wtx = ReplyTx(reply);
    ASSERT_NE(wtx, nullptr);
    // Finds the admin independently of the reply: follow the first input to the transaction it
    // spends, take the output it names, and turn that script into an address.
    const CWalletTx* first = wallet->LookupWalletTx(wtx->tx.vin[0].prevout.hash);
    ASSERT_NE(first, nullptr);
    CTxDestination dest;
    ASSERT_TRUE(ExtractScriptDestination(first->tx.vout[wtx->tx.vin[0].prevout.n].scriptPubKey, dest));
    EXPECT_EQ(find_value(reply, "adminVeskAddress").get_str(), CBase58Address(dest).ToString());
    // Key 1 funded this registration, while key 0 is the admin of "gold"; the admin thus comes
    // from the coins spent, not from a fixed key.
    EXPECT_EQ(find_value(reply, "adminVeskAddress").get_str(), Address(1));
    bool fBurn = false, fAdmin = false;
    for (const CTxOut& out : wtx->tx.vout) {
        fBurn |= out.scriptPubKey == FixedAddressScript(g_strCancelledAddress) && out.nValue == 500 * COIN;
        CAppHeader header;
        std::vector<unsigned char> body;
        // Outputs without a registration payload are passed over. The one that has it must pay
        // 10000 to the funder and carry the id given in the reply.
        if (ParseReserve(out.vReserve, header, body) && header.nAppCmd == REGISTER_APP_CMD) {
            fAdmin = out.nValue == 10000 && out.scriptPubKey == Mine(1) && header.appId.ToHex() == find_value(reply, "appId").get_str();
        }
    }
    EXPECT_TRUE(fBurn && fAdmin);
    // Pending, the name is taken whatever its case.
    Pool(wtx->tx);
    // No index entry was written for "silver", so this refusal rests on the pending transaction.
    EXPECT_EQ(Outcome("registerapp", R"(["SILVER","Silver is an app",2,"Jack"])"), std::make_pair(-505, std::string("Existent app name")));
}

TEST_F(RpcAppTest, PermissionArgumentsAndRepeats)
{
    // Set type 1 grants and 2 removes. The permissions 2 and 999 fall in the gap between 1 and
    // 1000, and 4294967296 must be refused instead of wrapping to 0, which is a valid permission.
    // "ALL_USER" is case-sensitive, so "all_user" is read as a bad address.
    const struct {
        int nSetType;
        std::string user, permission;
        int code;
        const char* message;
    } cases[] = {
        {0, Address(1), "1000", -513, "Invalid set type"},
        {3, Address(1), "1000", -513, "Invalid set type"},
        {1, "all_user", "1000", -514, "Invalid user's address"},
        {1, Address(0), "1000", -514, "Invalid user's address: user address is app owner"},
        {1, Address(1), "2", -516, "Invalid app authority command"},
        {1, Address(1), "999", -516, "Invalid app authority command"},
        {1, Address(1), "4294967296", -516, "Invalid app authority command"},
        {1, Address(1), "-1", -516, "Invalid app authority command"},
        // 258 is set type 2: a removal of what was never granted.
        {258, Address(1), "1000", -519, "Non-existent authority"},
        {1, "ALL_USER", "1000", 0, ""},
        {1, Address(1), "4294967295", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nSetType) + " " + c.user + " " + c.permission);
        EXPECT_EQ(Auth(c.nSetType, c.user, c.permission), std::make_pair(c.code, std::string(c.message)));
    }
    EXPECT_EQ(Outcome("setappauth", "[1,\"" + std::string(64, '0') + "\",\"ALL_USER\",1000]"),
              std::make_pair(-500, std::string("Non-existent app id")));
    const uint256 other = WriteApp("other", Foreign());
    EXPECT_EQ(Outcome("setappauth", "[1,\"" + other.ToHex() + "\",\"ALL_USER\",1000]"),
              std::make_pair(-520, std::string("You are not the admin")));

    // 1000 twice: refused while the first waits in the pool, and once it is mined.
    const UniValue first = Call("setappauth", "[1,\"" + gold.ToHex() + "\",\"" + Address(1) + "\",1000]");
    const CWalletTx* wtx = ReplyTx(first);
    ASSERT_NE(wtx, nullptr);
    // The admin pays from its own address and gets the payload output back.
    bool fPayload = false;
    for (const CTxOut& out : wtx->tx.vout) fPayload |= out.nValue == 10000 && out.scriptPubKey == Mine(0);
    EXPECT_TRUE(fPayload);
    Pool(wtx->tx);
    EXPECT_EQ(Auth(1, Address(1), "1000"), std::make_pair(-517, std::string("Disable set app authority command repeatedlly")));
    EXPECT_EQ(Auth(1, Address(1), "1001").first, 0);
    // The pool is emptied before the grant is recorded as mined, so the refusal expected next can
    // come from the index alone.
    g_txMemPool.Clear();
    Record(Address(1), 1000);
    EXPECT_EQ(Auth(1, Address(1), "1000"), std::make_pair(-518, std::string("Existent authority")));
    // Removal needs a confirmed grant, so it passes now, while the removal in the table above got
    // -519.
    EXPECT_EQ(Auth(2, Address(1), "1000").first, 0);

    // A pending 0 blocks a 1 for the same user, not a 1000.
    Pool(ReplyTx(Call("setappauth", "[1,\"" + gold.ToHex() + "\",\"" + Address(2) + "\",0]"))->tx);
    // 0 denies everything and 1 allows everything, so one blocks the other while pending although
    // the numbers differ. Permissions from 1000 up clash just with the same number, as 1001 showed
    // above.
    EXPECT_EQ(Auth(1, Address(2), "1"), std::make_pair(-517, std::string("Disable set app authority(0 or 1) command repeatedlly")));
    EXPECT_EQ(Auth(1, Address(2), "1000").first, 0);
}

// After the argument checks, permission records are added step by step and stay. A later answer
// reflects all of them: once key 1 holds 1000, 1 and 0, the 0 wins over the others.
TEST_F(RpcAppTest, ExtendDataFollowsThePermissions)
{
    const std::string data2956(2956, 'x');
    const std::string outsideRange =
        "Invalid app authority command (one of the application's own permissions, 1000 to 4294967295)";
    // Code -4 comes from building the transaction, a later stage than the argument checks, so 2956
    // bytes and 2957 bytes fail with different codes. Three blanks count as no data.
    const struct {
        std::string user, permission, data;
        int nType;
        int code;
        std::string message;
    } cases[] = {
        {Address(1), "1000", "data", 0, -522, "Invalid app transaction type"},
        {Address(1), "1000", "data", 3, -522, "Invalid app transaction type"},
        {"bad", "1000", "data", 1, -514, "Invalid user's address"},
        {Foreign(), "1000", "data", 1, -515, "You don't have user address"},
        // The system's own permissions carry no extend data, and the refusal names the range.
        {Address(1), "0", "data", 1, -516, outsideRange},
        {Address(1), "1", "data", 1, -516, outsideRange},
        {Address(1), "999", "data", 1, -516, outsideRange},
        {Address(1), "4294967296", "data", 1, -516, outsideRange},
        {Address(1), "1000", "data", 1, -521, "Current User's permission is denied"},
        // The admin needs no permission. 2,956 bytes pass the length test, but with the payload's
        // header they would pass the 3,000 bytes an output's reserve may hold; 2,948 fit.
        {Address(0), "1000", "  " + std::string(2948, 'x') + "  ", 1, 0, ""},
        {Address(0), "1000", data2956, 1, -4, "Transaction reserver is too large"},
        {Address(0), "1000", data2956 + "x", 1, -523, "Invalid extend data"},
        {Address(0), "1000", "   ", 1, -523, "Invalid extend data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user + " " + c.permission + " " + std::to_string(c.data.size()));
        EXPECT_EQ(Extend(c.user, c.permission, c.data, c.nType), std::make_pair(c.code, std::string(c.message)));
    }
    EXPECT_EQ(Outcome("createextenddatatx", "[1,\"" + Address(1) + "\",\"" + std::string(64, '0') + "\",1000,\"d\"]"),
              std::make_pair(-500, std::string("Non-existent app id")));

    // The user's own permissions: 1000 lets it write under 1000 only; 1 under any; 0 under none.
    Record(Address(1), 1000);
    EXPECT_EQ(Extend(Address(1), "1000").first, 0);
    EXPECT_EQ(Extend(Address(1), "1001"), std::make_pair(-521, std::string("Current User's permission is denied")));
    Record(Address(1), 1);
    EXPECT_EQ(Extend(Address(1), "1001").first, 0);
    Record(Address(1), 0);
    // The plural wording belongs to an explicit 0, the singular to a permission the user lacks, so
    // the message shows which rule refused.
    EXPECT_EQ(Extend(Address(1), "1001"), std::make_pair(-521, std::string("Current User's permissions are denied")));

    // Everyone's: 1 lets any user write, 0 denies all, whatever a user holds itself.
    // Key 2 may then write, but its address holds no coins of its own to pay with.
    Record("ALL_USER", 1);
    // Key 2 has no permission of its own, so it depends on everyone's 1. Failing for lack of
    // coins, and not with -521, shows that the permission check was passed.
    const auto noCoins = Extend(Address(2), "5000");
    EXPECT_EQ(noCoins.first, -4);
    EXPECT_EQ(noCoins.second.rfind("Please transfer at least 0.01 VESK to address(" + Address(2) + ")", 0), 0u) << noCoins.second;
    Record("ALL_USER", 0);
    // Key 1 also holds its own 0, yet the message names all users: the rule for everyone takes
    // precedence over the user's own.
    EXPECT_EQ(Extend(Address(1), "1000"), std::make_pair(-521, std::string("All user's permissions are denied")));
}

TEST_F(RpcAppTest, PendingPermissionChangesHoldBackExtendData)
{
    // Gives the user a confirmed 1000, so the refusals below are due to the pool and not to a lack
    // of permission. The removal further down needs it too, as a permission not granted cannot be
    // removed.
    Record(Address(1), 1000);
    Pool(ReplyTx(Call("setappauth", "[1,\"" + gold.ToHex() + "\",\"ALL_USER\",1000]"))->tx);
    EXPECT_EQ(Extend(Address(1), "1000"),
              std::make_pair(-516, std::string("extenddata: all users's permission (1000) are unconfirmed in memory pool")));
    // Drops the grant to everyone, so the next refusal can stem from the user's own pending
    // removal alone.
    g_txMemPool.Clear();
    Pool(ReplyTx(Call("setappauth", "[2,\"" + gold.ToHex() + "\",\"" + Address(1) + "\",1000]"))->tx);
    EXPECT_EQ(Extend(Address(1), "1000"),
              std::make_pair(-516, std::string("extenddata: current user's permission (1000) are unconfirmed in memory pool")));
    // An instant-lock request (type 2) is built as well; the admin writes without any test.
    EXPECT_EQ(Extend(Address(0), "1000", "data", 2).first, 0);
}

} // namespace
